/*
 * Decodes the rows of a Data Pump table one row piece at a time and turns each value into a field.
 * walk reads a row's pieces, checks each flag, declared size and value count, and either decodes a
 * value straight from the source or skips it. A value split over pieces is collected in m_pending
 * and decoded by decode_buffered once its last part arrives. LONG and LOB bytes become text or
 * binary through lob_value, which get_blob_value also uses for a LOB given as its own pieces. walk
 * records its end in m_rows_end, which check_for_eof falls back on when given no limit.
 */
#include "dumpreader/pump/ora_dump_pump_reader_th.h"

#include <algorithm>
#include <cstdio>

#include "dumpreader/io/ora_byte_source.h"
#include "dumpreader/io/ora_memory_source.h"
#include "dumpreader/ora_text_codec.h"
#include "dumpreader/pump/ora_pump_format.h"
#include "toolkit/tk_exception.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_thread.h"

namespace f = ora_pump_fmt;

ora_dump_pump_reader_th::ora_dump_pump_reader_th() { m_no_lob_tail = 1; }

ora_dump_pump_reader_th::~ora_dump_pump_reader_th() = default;

// The copy gets rows_end 0, so check_for_eof without a limit is true at once (every position is at
// least 0) until the copy walks a row.
std::unique_ptr<ora_dump_reader_th> ora_dump_pump_reader_th::twin() const {
    auto other = std::make_unique<ora_dump_pump_reader_th>();
    copy_setup_to(*other);
    // As the open leaves a dump's decoder: no row walked yet.
    other->set_rows_end(0);
    return other;
}

// Two passes keep each group's own order: columns A (LOB), B, C (LOB), D give B, D, A, C.
ora_column_list ora_dump_pump_reader_th::row_order(
    const std::vector<std::unique_ptr<ora_dump_column>>& columns) {
    ora_column_list order;
    for (const auto& c : columns) {
        if (!ora_is_lob(c->kind()))
            order.push_back(c.get());
    }
    for (const auto& c : columns) {
        if (ora_is_lob(c->kind()))
            order.push_back(c.get());
    }
    return order;
}

// Rejects any unknown flag bit, requires the first-piece bit and refuses a piece that continues a
// value.
bool ora_dump_pump_reader_th::can_start_row(uint8_t flag) {
    return (flag & ~f::piece_known_flags) == 0 && (flag & f::piece_first) != 0 &&
           (flag & f::piece_continues_previous) == 0;
}

// The text is traced before the throw; snprintf cuts anything past 255 characters.
void ora_dump_pump_reader_th::fail(const char* what, uint64_t position) {
    char text[256];
    std::snprintf(text, sizeof text, "Can't read record. %s (position %llu).", what,
                  static_cast<unsigned long long>(position));
    tk_trace(3, "%s", text);
    throw tk_exception(text, 0);
}

// Any of the three ends counts; without a limit the end of the latest walked row stands in for it.
bool ora_dump_pump_reader_th::check_for_eof(ora_byte_source& source, uint64_t limit) {
    tk_trace(1, "ora_dump_reader_th::check_for_eof");
    const uint64_t pos = source.position();
    return pos >= (limit != no_limit ? limit : m_rows_end) || pos >= source.size() ||
           pos >= file_length();
}

void ora_dump_pump_reader_th::walk(ora_byte_source& source, const ora_column_list& columns,
                                   uint64_t limit, udb_record* record,
                                   const std::vector<uint32_t>* slots) {
    // The smallest of the three ends bounds this row; it is kept in m_rows_end for later
    // check_for_eof calls.
    const uint64_t end = std::min({limit, file_length(), source.size()});
    m_rows_end = end;
    limit_scope bound(*this, end);
    const size_t count = columns.size();
    size_t next_value = 0;
    bool first = true;
    bool pending = false;  // the last value read goes on in the next piece
    size_t pending_index = 0;
    m_pending.clear();
    for (;;) {
        tk_thread::check_stop();
        const uint64_t piece_start = source.position();
        const uint8_t flag = need_u8(source);
        // The first piece must carry the first-piece bit and every later piece must not.
        if ((flag & ~f::piece_known_flags) != 0 || first != ((flag & f::piece_first) != 0)) {
            char what[64];
            std::snprintf(what, sizeof what, "Unexpected row piece flag 0x%02X", flag);
            fail(what, piece_start);
        }
        // A piece must say it continues a value exactly when the previous piece left one open.
        if (pending != ((flag & f::piece_continues_previous) != 0)) {
            fail(pending ? "A value that goes on over row pieces is not continued"
                         : "A row piece continues a value that did not go on",
                 piece_start);
        }
        uint64_t piece_end = 0;
        if (flag & f::piece_sized) {
            // The size is big-endian and counts from the flag byte, so it is checked against the
            // reader's position after the values.
            uint16_t size = static_cast<uint16_t>(need_u8(source) << 8);
            size = static_cast<uint16_t>(size | need_u8(source));
            piece_end = piece_start + size;
        }
        const uint8_t values = need_u8(source);
        // A piece that holds no values is accepted only when no value is open.
        if (values == 0 && pending) fail("A row piece continues a value but holds none", piece_start);
        for (uint32_t j = 0; j < values; ++j) {
            const uint64_t value_start = source.position();
            // A long length is 254 and then two big-endian bytes: 254, 0x01, 0x2C gives 300.
            uint32_t length = need_u8(source);
            if (length == f::value_long_length) {
                length = static_cast<uint32_t>(need_u8(source)) << 8;
                length |= need_u8(source);
            }
            if (record != nullptr) {
                tk_trace(1, "GOT FIELD SIZE: %d", static_cast<int>(length));
            } else {
                tk_trace(1, "Field #%d has size=%d", static_cast<int>(next_value),
                         static_cast<int>(length));
            }
            // Only a piece's first value can continue and only its last can go on; a piece holding
            // one value can do both, as the middle part of a long value.
            const bool continuing = j == 0 && pending;
            const bool goes_on = j + 1 == values && (flag & f::piece_continues_next) != 0;
            // A NULL uses up a column but no bytes, and it can never be split.
            if (length == f::value_null) {
                tk_trace(1, "Got NULL-value");
                if (continuing || goes_on) fail("A NULL value goes on over row pieces", value_start);
                if (next_value >= count) {
                    fail("The row holds more values than the table has columns", value_start);
                }
                ++next_value;
                continue;
            }
            size_t index;
            // A continued part belongs to the column its first part took; no new column is used.
            if (continuing) {
                index = pending_index;
            } else {
                if (next_value >= count) {
                    fail("The row holds more values than the table has columns", value_start);
                }
                index = next_value++;
            }
            const uint32_t slot = slot_of(record, slots, index);
            const bool decode = slot != no_slot;
            // Split parts are appended to m_pending, or read past when the value is not wanted,
            // and decoded only once the part that does not go on has been read.
            if (continuing || goes_on) {
                need_bytes(source, decode ? &m_pending : nullptr, length);
                pending = goes_on;
                pending_index = index;
                if (!goes_on) {
                    if (decode) decode_buffered(*columns[index], (*record)[slot]);
                    m_pending.clear();
                }
            } else if (decode) {
                decode_direct(source, *columns[index], length, (*record)[slot]);
            } else {
                need_skip(source, length);
            }
        }
        // Only a piece that declared a size is checked.
        if (piece_end != 0 && source.position() != piece_end) {
            fail("The row piece does not have the size it declares", piece_start);
        }
        first = false;
        // A last piece may not leave a value open.
        if (flag & f::piece_last) {
            if (pending) fail("The row ends inside a value", piece_start);
            break;
        }
    }
    tk_trace(1, ">>> iterate through possible blobs");
}

// CLOB bytes are decoded in the column's character set, LONG bytes as text and anything else is
// kept as binary; m_text is reused between calls.
ole_variant ora_dump_pump_reader_th::lob_value(const ora_dump_column& column,
                                               const std::string& bytes) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    ole_variant value;
    switch (column.kind()) {
        case ora_kind_clob:
            m_text.clear();
            codec().decode_clob(data, bytes.size(), column.charset_id(), m_text);
            value.attach_wstring(std::u16string_view(m_text));
            break;
        case ora_kind_long:
            m_text.clear();
            codec().decode_text(data, bytes.size(), false, m_text);
            value.attach_wstring(std::u16string_view(m_text));
            break;
        default:
            value.attach_binary(bytes.size(), data);
            break;
    }
    return value;
}

void ora_dump_pump_reader_th::decode_direct(ora_byte_source& source, const ora_dump_column& column,
                                            uint32_t length, udb_field& field) {
    const int32_t kind = column.kind();
    // LONG and LOB bytes are read whole into m_bytes and converted by lob_value; other types are
    // read straight from the source.
    if (ora_is_lob(kind) || ora_is_long(kind)) {
        // LONG and LOB values are taken whole; their lengths carry no chunk markers here.
        m_bytes.clear();
        need_read(source, m_bytes, length);
        static_cast<ole_variant&>(field) = lob_value(column, m_bytes);
        if (ora_is_lob(kind)) field.set_size(0);
        return;
    }
    store_value(field, get_ole_value(column.vartype(), kind, source,
                                     static_cast<uint16_t>(length), column.charset_id()));
}

// Text types are decoded from the joined bytes; numbers and dates are re-read from an in-memory
// source.
void ora_dump_pump_reader_th::decode_buffered(const ora_dump_column& column, udb_field& field) {
    const int32_t kind = column.kind();
    if (ora_is_lob(kind) || ora_is_long(kind)) {
        static_cast<ole_variant&>(field) = lob_value(column, m_pending);
        if (ora_is_lob(kind)) field.set_size(0);
        return;
    }
    if (column.vartype() == VT_BSTR) {
        ole_variant value;
        decode_text_bytes(reinterpret_cast<const uint8_t*>(m_pending.data()), m_pending.size(),
                          kind, value);
        static_cast<ole_variant&>(field) = std::move(value);
        return;
    }
    // A number or date split over pieces: decoded from its assembled bytes.
    if (m_pending.size() > UINT16_MAX) fail("A value is longer than its type allows", 0);
    const uint16_t size = static_cast<uint16_t>(m_pending.size());
    ora_memory_source bytes(m_pending);
    // The walk's file bound is lifted while the value is read from the in-memory bytes.
    limit_scope bound(*this, no_limit);
    store_value(field, get_ole_value(column.vartype(), kind, bytes, size, column.charset_id()));
}

ole_variant ora_dump_pump_reader_th::get_blob_value(ora_byte_source& source, VARTYPE tag,
                                                    uint16_t charset_id) {
    tk_trace(1, "ora_dump_reader_th::get_blob_value");
    m_pending.clear();
    bool is_null = false;
    for (bool more = true; more;) {
        const uint64_t piece_start = source.position();
        const uint8_t flag = need_u8(source);
        // Each LOB piece must lack the first-piece and size bits and hold exactly one value; the
        // count byte is read only when the flag passes.
        if ((flag & (f::piece_first | f::piece_sized | ~f::piece_known_flags)) != 0 ||
            need_u8(source) != 1) {
            fail("Unexpected LOB piece", piece_start);
        }
        uint32_t length = need_u8(source);
        if (length == f::value_long_length) {
            length = static_cast<uint32_t>(need_u8(source)) << 8;
            length |= need_u8(source);
        }
        more = (flag & f::piece_continues_next) != 0;
        if (length == f::value_null) {
            // A NULL is accepted only as the one and only piece.
            if (more || !m_pending.empty()) fail("A NULL value goes on over row pieces", piece_start);
            is_null = true;
            break;
        }
        need_read(source, m_pending, length);
    }
    if (is_null) return ole_variant();
    // A temporary column gives lob_value the kind and character set: VT_BSTR reads as CLOB text,
    // any other tag as BLOB bytes.
    ora_dump_column column(0, tag == VT_BSTR ? ora_kind_clob : ora_kind_blob, std::u16string(),
                           tag == VT_BSTR ? VT_BSTR : VT_BLOB, false, 0);
    column.set_charset_id(charset_id);
    return lob_value(column, m_pending);
}

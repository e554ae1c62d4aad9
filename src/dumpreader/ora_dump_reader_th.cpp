/*
 * Decodes the rows of a classic export: bounded reads of the byte source, one walk over a row's
 * columns, and the decoding of each value by its value type and kind, including LONG and LOB chunk
 * lists. get_record and read_record clear the record and call walk, which sets the row's read
 * bound, reads each length word, decodes or passes over the value, and then reads the LOB entries
 * after the row; skip_row is the same walk with no record. The scratch buffers m_scratch, m_lob
 * and m_text are reused by every value, so a pointer into them lasts only until the next read.
 * m_unmapped carries a date's text from get_ole_value to store_value, so store_value must come
 * straight after.
 */
#include "dumpreader/ora_dump_reader_th.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "dumpreader/io/ora_byte_source.h"
#include "dumpreader/ora_dump_format.h"
#include "dumpreader/ora_number.h"
#include "dumpreader/ora_object_image.h"
#include "dumpreader/ora_text_codec.h"
#include "toolkit/tk_exception.h"
#include "toolkit/tk_log.h"

namespace {

// Handed out for a zero-length value so that a caller never gets a null pointer.
const uint8_t k_no_bytes[1] = {0};

}  // namespace

// A default codec from the start, so codec() and the text decoding always have one to dereference.
ora_dump_reader_th::ora_dump_reader_th() : m_codec(std::make_unique<ora_text_codec>()) {}

ora_dump_reader_th::~ora_dump_reader_th() = default;

void ora_dump_reader_th::set_context(std::unique_ptr<ora_text_codec> codec, uint64_t file_length) {
    // A null codec is replaced by a fresh default one, which keeps *m_codec valid.
    m_codec = codec ? std::move(codec) : std::make_unique<ora_text_codec>();
    m_file_length = file_length;
}

void ora_dump_reader_th::copy_context_to(ora_dump_reader_th& other) const {
    // The twin gets a clone of the codec, since m_codec is owned by this decoder alone.
    other.set_context(m_codec ? m_codec->clone() : nullptr, m_file_length);
}

ora_text_codec& ora_dump_reader_th::codec() { return *m_codec; }

void ora_dump_reader_th::throw_eof() { throw tk_exception("Can't read record. EOF reached", 0); }

uint16_t ora_dump_reader_th::need_u16(ora_byte_source& source) {
    uint16_t v = 0;
    // The bound is checked before the read: with m_limit 100, a read at 98 ends at 100 and passes,
    // one at 99 would end at 101 and throws even when the source holds the bytes.
    if (source.position() + 2 > m_limit || !source.read_u16le(v)) throw_eof();
    return v;
}

uint8_t ora_dump_reader_th::need_u8(ora_byte_source& source) {
    uint8_t v = 0;
    if (source.position() + 1 > m_limit || !source.read_byte(v)) throw_eof();
    return v;
}

void ora_dump_reader_th::need_skip(ora_byte_source& source, uint64_t count) {
    uint64_t pos = source.position();
    // The count is tested against m_limit first so that m_limit - count cannot wrap; once both
    // pass, pos + count is at most m_limit and cannot overflow against size().
    if (count > m_limit || pos > m_limit - count || pos + count > source.size()) throw_eof();
    source.skip(count);
}

void ora_dump_reader_th::need_read(ora_byte_source& source, std::string& out, size_t count) {
    uint64_t pos = source.position();
    if (count > m_limit || pos > m_limit - count) throw_eof();
    // A short append means the data ended before count bytes.
    if (source.read_append(out, count) != count) throw_eof();
}

const uint8_t* ora_dump_reader_th::value_bytes(ora_byte_source& source, size_t size) {
    // A zero-size value never touches the source.
    if (size == 0) return k_no_bytes;
    uint64_t pos = source.position();
    if (size > m_limit || pos > m_limit - size) throw_eof();
    // A view into the source's window avoids a copy; only bytes that the window does not hold are
    // copied into m_scratch, which the next value overwrites.
    if (const uint8_t* p = source.view(size)) return p;
    m_scratch.resize(size);
    if (source.read(m_scratch.data(), size) != size) throw_eof();
    return reinterpret_cast<const uint8_t*>(m_scratch.data());
}

std::unique_ptr<udb_record> ora_dump_reader_th::get_record(ora_byte_source& source,
                                                           const ora_column_list& columns,
                                                           uint64_t limit) {
    auto record = std::make_unique<udb_record>();
    record->reserve(columns.size());
    std::vector<uint32_t> slots(columns.size());
    // Fields are built in column order with slot i for column i, so read_record fills field i from
    // column i.
    for (size_t i = 0; i < columns.size(); ++i) {
        TK_ASSERT(columns[i] != nullptr);
        record->add(std::make_unique<udb_field>(columns[i]->name(), columns[i]->size(),
                                                ole_variant()));
        slots[i] = static_cast<uint32_t>(i);
    }
    read_record(source, columns, limit, *record, slots);
    return record;
}

void ora_dump_reader_th::need_bytes(ora_byte_source& source, std::string* out, uint64_t count) {
    if (out != nullptr) {
        need_read(source, *out, static_cast<size_t>(count));
    } else {
        need_skip(source, count);
    }
}

uint32_t ora_dump_reader_th::slot_of(const udb_record* record, const std::vector<uint32_t>* slots,
                                     size_t index) {
    if (record == nullptr || slots == nullptr) return no_slot;
    const uint32_t slot = (*slots)[index];
    // A slot past the record's end counts as no_slot rather than indexing out of range.
    return slot < record->size() ? slot : no_slot;
}

void ora_dump_reader_th::read_record(ora_byte_source& source, const ora_column_list& columns,
                                     uint64_t limit, udb_record& record,
                                     const std::vector<uint32_t>& slots) {
    tk_trace(1, "ora_dump_reader_th::get_record");
    tk_trace(1, "Reading at position: %lld", static_cast<long long>(source.position()));
    TK_ASSERT(slots.size() == columns.size());
    // walk writes only the fields it decodes, so clearing first is what leaves NULL columns and
    // passed-over columns empty.
    for (size_t i = 0; i < record.size(); ++i) record[i].clear();
    walk(source, columns, limit, &record, &slots);
}

void ora_dump_reader_th::skip_row(ora_byte_source& source, const ora_column_list& columns,
                                  uint64_t limit) {
    tk_trace(1, "ora_dump_reader_th::skip_row");
    walk(source, columns, limit, nullptr, nullptr);
}

void ora_dump_reader_th::walk(ora_byte_source& source, const ora_column_list& columns,
                              uint64_t limit, udb_record* record,
                              const std::vector<uint32_t>* slots) {
    // The row is bounded by the smaller of the table's limit and the dump's length (limit no_limit
    // with a 1000-byte dump gives 1000); the scope restores the previous bound however walk ends.
    limit_scope bound(*this, std::min(limit, m_file_length));
    // Positions of the row's non-NULL LOB columns, in row order, for read_lob_values.
    m_lob_list.clear();
    for (size_t i = 0; i < columns.size(); ++i) {
        const ora_dump_column& column = *columns[i];
        uint16_t size = need_u16(source);
        if (record != nullptr) {
            tk_trace(1, "GOT FIELD SIZE: %d", size);
        } else {
            tk_trace(1, "Field #%d has size=%d", static_cast<int>(i), size);
        }
        // A NULL has no data bytes after its length word; its field stays cleared.
        if (size == ora_fmt::null_length) {
            tk_trace(1, "Got NULL-value");
            continue;
        }
        if (ora_is_lob(column.kind())) {
            // The in-row bytes are the LOB's locator; its data follows the row.
            need_skip(source, size);
            m_lob_list.push_back(i);
            continue;
        }
        const uint32_t slot = slot_of(record, slots, i);
        // Object images are decoded only for a requested field; a passed-over object column is
        // plain bytes for need_skip.
        if (slot != no_slot && ora_is_object(column.kind())) {
            read_object_value(source, column, size, (*record)[slot]);
        } else if (slot != no_slot) {
            store_value((*record)[slot],
                        get_ole_value(column.vartype(), column.kind(), source, size, 0));
        } else if (ora_is_long(column.kind())) {
            // A passed-over LONG cannot be skipped by its length word alone, because 0xFFFD
            // announces chunks rather than a byte count.
            read_long_bytes(source, size, nullptr);
        } else {
            need_skip(source, size);
        }
    }
    tk_trace(1, ">>> iterate through possible blobs");
    tk_trace(1, "blbs_count=%d", static_cast<int>(m_lob_list.size()));
    read_lob_values(source, columns, record, slots, m_lob_list);
}

void ora_dump_reader_th::read_object_value(ora_byte_source& source, const ora_dump_column& column,
                                           uint16_t size, udb_field& field) {
    const uint8_t* bytes = value_bytes(source, size);
    ora_object_decoder decoder(*m_codec);
    ole_variant value;
    const ora_object_decoder::outcome outcome =
        decoder.decode(column.kind(), column.object_type().get(),
                       std::string_view(reinterpret_cast<const char*>(bytes), size), value);
    // Assigned through the variant base, so the field keeps its name and size.
    static_cast<ole_variant&>(field) = std::move(value);
    field.set_cut(outcome.cut);
    if (!outcome.unmapped.empty())
        field.set_unmapped(outcome.unmapped);
}

void ora_dump_reader_th::read_lob_values(ora_byte_source& source, const ora_column_list& columns,
                                         udb_record* record, const std::vector<uint32_t>* slots,
                                         const std::vector<size_t>& lobs) {
    // With the header's flag word set, rows carry no trailer; their LOB entries follow all the
    // same.
    if (has_row_trailer() && m_no_lob_tail == 0) need_skip(source, ora_fmt::row_trailer_size);
    for (size_t i : lobs) read_lob_field(source, *columns[i], record, slot_of(record, slots, i));
}

void ora_dump_reader_th::read_lob_field(ora_byte_source& source, const ora_dump_column& column,
                                        udb_record* record, uint32_t slot) {
    if (slot == no_slot) {
        tk_trace(1, "ora_dump_reader_th::skip_blob_data");
        read_lob_entry(source, nullptr);
        return;
    }
    udb_field& field = (*record)[slot];
    // Only ora_kind_clob becomes text; every other LOB kind is returned as bytes.
    VARTYPE tag = column.kind() == ora_kind_clob ? VT_BSTR : VT_EMPTY;
    static_cast<ole_variant&>(field) = get_blob_value(source, tag, column.charset_id());
    field.set_size(0);
}

bool ora_dump_reader_th::check_for_eof(ora_byte_source& source, uint64_t) {
    tk_trace(1, "ora_dump_reader_th::check_for_eof");
    uint64_t pos = source.position();
    uint8_t b[2] = {0, 0};
    // Peeks at two bytes and goes back; fewer than two left counts as the end of the table. The
    // limit parameter plays no part in this layout.
    size_t n = source.read(b, 2);
    source.seek(pos);
    if (n < 2) return true;
    return b[0] == 0xFF && b[1] == 0xFF;
}

// The classic base layout has the trailer; a layout without one overrides this.
bool ora_dump_reader_th::has_row_trailer() const { return true; }

void ora_dump_reader_th::read_long_bytes(ora_byte_source& source, uint16_t length,
                                         std::string* out) {
    if (length != ora_fmt::long_chunked) {
        need_bytes(source, out, length);
    } else {
        read_long_chunks(source, out);
    }
}

void ora_dump_reader_th::read_long_chunks(ora_byte_source& source, std::string* out) {
    // After the last chunk a 2-byte terminator, unless the last chunk has length 0: that zero
    // length is its own terminator.
    if (read_lob_chunks(source, out) != 0) need_skip(source, ora_fmt::long_terminator_size);
}

ole_variant ora_dump_reader_th::get_long_raw_value(ora_byte_source& source, uint16_t length) {
    // Cleared because read_long_bytes appends.
    m_lob.clear();
    read_long_bytes(source, length, &m_lob);
    return ole_variant(m_lob.size(), reinterpret_cast<const uint8_t*>(m_lob.data()));
}

void ora_dump_reader_th::skip_lob_header(ora_byte_source& source, uint16_t marker) {
    if (marker == ora_fmt::lob_chunked) {
        // The 0xFFFC form has a fixed-size header.
        need_skip(source, ora_fmt::lob_chunked_header);
        return;
    }
    uint64_t repeats = 0;
    while (need_u16(source) == ora_fmt::lob_chunked_ext) ++repeats;
    need_skip(source, 2 * repeats);
}

uint16_t ora_dump_reader_th::read_lob_chunks(ora_byte_source& source, std::string* out) {
    uint16_t length = need_u16(source);
    for (;;) {
        // The first chunk is always read. Lengths 8000, 8000, 120 read two chunks of 8000, then
        // stop at 120, read those 120 bytes and return 120.
        need_bytes(source, out, length);
        uint16_t next = need_u16(source);
        if (next != length) {
            length = next;
            break;
        }
    }
    need_bytes(source, out, length);
    return length;
}

bool ora_dump_reader_th::is_chunked_lob_marker(uint16_t marker) const {
    return marker == ora_fmt::lob_chunked || marker == ora_fmt::lob_chunked_ext;
}

void ora_dump_reader_th::read_lob_entry(ora_byte_source& source, std::string* out) {
    uint16_t marker = need_u16(source);
    if (is_chunked_lob_marker(marker)) {
        skip_lob_header(source, marker);
        read_lob_chunks(source, out);
    } else {
        // A plain entry's first word is its byte length, so 0 gives an empty entry.
        need_bytes(source, out, marker);
    }
}

ole_variant ora_dump_reader_th::get_blob_value(ora_byte_source& source, VARTYPE tag,
                                               uint16_t charset_id) {
    tk_trace(1, "ora_dump_reader_th::get_blob_value");
    // Cleared because read_lob_entry appends.
    m_lob.clear();
    read_lob_entry(source, &m_lob);
    ole_variant value;
    if (tag == VT_BSTR) {
        // An empty entry (length 0) is an empty CLOB, not NULL.
        m_text.clear();
        m_codec->decode_clob(reinterpret_cast<const uint8_t*>(m_lob.data()), m_lob.size(),
                             charset_id, m_text);
        value.attach_wstring(std::u16string_view(m_text));
    } else {
        value.attach_binary(m_lob.size(), reinterpret_cast<const uint8_t*>(m_lob.data()));
    }
    return value;
}

void ora_dump_reader_th::store_value(udb_field& field, ole_variant&& value) {
    // The value's text from get_ole_value, if any, goes with it; clearing after the move leaves
    // the member empty so the next value does not inherit it.
    static_cast<ole_variant&>(field) = std::move(value);
    if (!m_unmapped.empty()) {
        field.set_unmapped(std::move(m_unmapped));
        m_unmapped.clear();
    }
}

ole_variant ora_dump_reader_th::get_datetime_value(ora_byte_source& source, uint16_t size) {
    tk_trace(1, "ora_dump_reader_th::get_datetime_value (size=%d)", size);
    const uint8_t* bytes = value_bytes(source, size);
    // The bytes are consumed before the size is checked; the level-1 exception ends the row.
    if (size != ora_fmt::date_bytes) throw tk_exception("Can't read record. Date error.", 1);
    ole_systemtime time;
    if (!ora_date_to_systemtime(bytes, size, time)) {
        // A date with no systemtime form becomes an empty value whose text store_value keeps.
        m_unmapped = ora_date_text(bytes, size);
        return ole_variant();
    }
    return ole_variant(time);
}

ole_variant ora_dump_reader_th::decode_number(VARTYPE vartype, const uint8_t* bytes, size_t size) {
    // A zero-length value (not NULL) holds no number.
    if (size == 0) return ole_variant();
    int64_t n = 0;
    switch (vartype) {
        // An integer column's values are integers of its range: straight to that integer.
        case VT_I1:
            // The integer is used only when it fits the column's type: 300 in a VT_I1 column
            // misses the range and falls through to the exact numeric.
            if (ora_number_to_int64(bytes, size, n) && n >= INT8_MIN && n <= INT8_MAX) {
                return ole_variant(static_cast<signed char>(n));
            }
            break;
        case VT_I2:
            if (ora_number_to_int64(bytes, size, n) && n >= INT16_MIN && n <= INT16_MAX) {
                return ole_variant(static_cast<short>(n));
            }
            break;
        case VT_I4:
            if (ora_number_to_int64(bytes, size, n) && n >= INT32_MIN && n <= INT32_MAX) {
                return ole_variant(static_cast<int>(n));
            }
            break;
        case VT_I8:
            // VT_I8 needs only a successful conversion; a value outside int64 falls through to the
            // exact numeric.
            if (ora_number_to_int64(bytes, size, n)) return ole_variant(static_cast<long long>(n));
            break;
        default:
            break;
    }
    // Every other number, and one that does not fit its integer column, keeps its digits: the
    // destination decides what it can hold, and says so when it cannot.
    ole_numeric exact;
    // A digit byte out of range is a level-1 error, not an empty value.
    if (!ora_number_to_numeric(bytes, size, exact)) {
        tk_trace(3, "A NUMBER value has a digit byte out of range");
        throw tk_exception("Can't read record. A NUMBER value is damaged (a digit byte out of range).",
                           1);
    }
    return ole_variant(exact);
}

ole_variant ora_dump_reader_th::decode_binary_number(int32_t kind, ora_byte_source& source,
                                                     uint16_t size) {
    // A zero-length value (not NULL) holds no number, as for NUMBER.
    if (size == 0) return ole_variant();
    const bool single = kind == ora_kind_binary_float;
    const int expected = single ? ora_fmt::binary_float_bytes : ora_fmt::binary_double_bytes;
    // The size is checked before any byte is read: a BINARY_DOUBLE of size 4 gives "... has 4
    // bytes instead of 8."
    if (size != expected) {
        char text[128];
        std::snprintf(text, sizeof text,
                      "Can't read record. A %s value has %d bytes instead of %d.",
                      ora_kind_name(kind), static_cast<int>(size), expected);
        tk_trace(3, "%s", text);
        throw tk_exception(text, 0);
    }
    const uint8_t* bytes = value_bytes(source, size);
    if (single) return ole_variant(ora_binary_float_value(bytes));
    return ole_variant(ora_binary_double_value(bytes));
}

void ora_dump_reader_th::decode_text_bytes(const uint8_t* bytes, size_t size, int32_t kind,
                                           ole_variant& out) {
    m_text.clear();
    if (kind == ora_kind_raw) {
        static constexpr char16_t digits[] = u"0123456789ABCDEF";
        // Two characters per byte, high nibble first: 0x3C becomes "3C".
        m_text.resize(2 * size);
        for (size_t i = 0; i < size; ++i) {
            m_text[2 * i] = digits[bytes[i] >> 4];
            m_text[2 * i + 1] = digits[bytes[i] & 15];
        }
    } else {
        // NCHAR and NVARCHAR2 select the national character set.
        m_codec->decode_text(bytes, size, kind == ora_kind_nchar || kind == ora_kind_nvarchar2,
                             m_text);
    }
    out.attach_wstring(std::u16string_view(m_text));
}

ole_variant ora_dump_reader_th::get_ole_value(VARTYPE vartype, int32_t kind,
                                              ora_byte_source& source, uint16_t size,
                                              uint16_t charset_id) {
    (void)charset_id;
    tk_trace(1, "ora_dump_reader_th::get_ole_value(%d,%d,%d)", vartype, kind, size);
    TK_ASSERT((vartype >= VT_I2 && vartype <= VT_BLOB) || vartype == VT_NUMERIC);
    ole_variant value;
    switch (vartype) {
        case VT_R4:
        case VT_R8:
            if (kind == ora_kind_binary_float || kind == ora_kind_binary_double) {
                return decode_binary_number(kind, source, size);
            }
            // A VT_R4 or VT_R8 column of any other kind is a NUMBER; decode_number keeps it as an
            // exact numeric, since only the integer types have a direct case there.
            [[fallthrough]];
        case VT_I1:
        case VT_I2:
        case VT_I4:
        case VT_I8:
        case VT_DECIMAL:
        case VT_NUMERIC:
            return decode_number(vartype, value_bytes(source, size), size);
        case VT_DATE:
            if (kind == ora_kind_date) return get_datetime_value(source, size);
            // TIMESTAMP keeps its nanoseconds; a value without a systemtime form leaves its text
            // in m_unmapped, like get_datetime_value.
            if (kind == ora_kind_timestamp) {
                const uint8_t* bytes = value_bytes(source, size);
                ole_systemtime time;
                uint32_t nanoseconds = 0;
                if (!ora_date_to_systemtime(bytes, size, time, &nanoseconds)) {
                    m_unmapped = ora_date_text(bytes, size);
                    return value;
                }
                return ole_variant(time, nanoseconds);
            }
            // Other kinds of a VT_DATE column are handled as VT_BLOB below.
            [[fallthrough]];
        case VT_BLOB:
            // get_long_raw_value handles the chunked form itself.
            if (kind == ora_kind_long_raw) return get_long_raw_value(source, size);
            if (kind == ora_kind_long) {
                // A LONG of `size` bytes becomes text in the database character set.
                decode_text_bytes(value_bytes(source, size), size, kind, value);
                return value;
            }
            // Any other kind is passed over and gives an empty value.
            need_skip(source, size);
            return value;
        case VT_BSTR:
            // A chunked LONG is gathered whole into m_lob first, then decoded as one text.
            if (kind == ora_kind_long && size == ora_fmt::long_chunked) {
                m_lob.clear();
                read_long_chunks(source, &m_lob);
                decode_text_bytes(reinterpret_cast<const uint8_t*>(m_lob.data()), m_lob.size(),
                                  kind, value);
                return value;
            }
            decode_text_bytes(value_bytes(source, size), size, kind, value);
            return value;
        default:
            // Reached only for a value type the assertion above already rejects.
            TK_FAIL();
    }
}

/*
 * Version 7 form of the table header reader. twin makes a new reader and hands it to
 * copy_context_to. read_column_header reads a column count and a type and length pair per column,
 * then one fixed block when any column has the version 7 extra type. read_lob_values reads each
 * LOB column after a 2-byte prefix, or skips the row trailer when there are none.
 */
#include "dumpreader/classic/ora_dump_reader_th7.h"

#include "dumpreader/io/ora_byte_source.h"
#include "dumpreader/ora_dump_format.h"

ora_dump_reader_th7::ora_dump_reader_th7() = default;

ora_dump_reader_th7::~ora_dump_reader_th7() = default;

std::unique_ptr<ora_dump_reader_th> ora_dump_reader_th7::twin() const {
    auto other = std::make_unique<ora_dump_reader_th7>();
    copy_context_to(*other);
    return other;
}

void ora_dump_reader_th7::read_column_header(ora_byte_source& source, const ora_column_list&) {
    uint16_t count = need_u16(source);
    m_header_columns = count;
    int extra = 0;
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t type = need_u16(source);
        need_u16(source);  // column length
        if (type == ora_fmt::type_v7_extra) ++extra;
    }
    // The block is skipped once however many such columns there are: three of them still skip
    // v7_extra_bytes a single time.
    if (extra != 0) need_skip(source, ora_fmt::v7_extra_bytes);
}

void ora_dump_reader_th7::read_lob_values(ora_byte_source& source, const ora_column_list& columns,
                                          udb_record* record,
                                          const std::vector<uint32_t>* slots,
                                          const std::vector<size_t>& lobs) {
    // The row trailer is skipped only when the row has no LOB columns; with LOBs, each field is
    // read after its 2-byte prefix instead.
    if (lobs.empty()) {
        need_skip(source, ora_fmt::row_trailer_size);
        return;
    }
    for (size_t i : lobs) {
        need_skip(source, 2);
        read_lob_field(source, *columns[i], record, slot_of(record, slots, i));
    }
}

bool ora_dump_reader_th7::is_chunked_lob_marker(uint16_t marker) const {
    return marker == ora_fmt::lob_chunked_ext;
}

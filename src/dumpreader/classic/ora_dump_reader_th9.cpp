/*
 * Decodes the column header of version 9 and later exports with the version 8 readers, passing
 * true so CLOB columns receive their character-set ids, and always reading the flag word from the
 * stream.
 */
#include "dumpreader/classic/ora_dump_reader_th9.h"

#include "dumpreader/io/ora_byte_source.h"

ora_dump_reader_th9::ora_dump_reader_th9() = default;

ora_dump_reader_th9::~ora_dump_reader_th9() = default;

std::unique_ptr<ora_dump_reader_th> ora_dump_reader_th9::twin() const {
    auto other = std::make_unique<ora_dump_reader_th9>();
    copy_setup_to(*other);
    return other;
}

void ora_dump_reader_th9::read_column_header(ora_byte_source& source,
                                             const ora_column_list& columns) {
    read_columns(source, columns, true);
    uint16_t entries = need_u16(source);
    if (header_has_objects()) {
        read_object_entries(source, entries);
        return;
    }
    m_no_lob_tail = need_u16(source);
    skip_entries(source, entries);
}

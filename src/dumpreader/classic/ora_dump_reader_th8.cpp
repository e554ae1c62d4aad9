/*
 * Decodes the column header of version 8 exports and keeps the export's major, minor and patch
 * numbers, which set_version fills from the version word. read_column_header reads the column
 * descriptions through read_columns, which also marks object columns. With object columns,
 * read_object_entries reads the entries and the flag word; without them the flag word is read, or
 * fixed for 8.0.5 and 8.0.6, before skip_entries. twin copies the context and version into a fresh
 * decoder.
 */
#include "dumpreader/classic/ora_dump_reader_th8.h"

#include <cstdio>

#include "dumpreader/io/ora_byte_source.h"
#include "dumpreader/ora_dump_format.h"

ora_dump_reader_th8::ora_dump_reader_th8() = default;

ora_dump_reader_th8::~ora_dump_reader_th8() = default;

void ora_dump_reader_th8::copy_setup_to(ora_dump_reader_th8& other) const {
    copy_context_to(other);
    other.m_major = m_major;
    other.m_minor = m_minor;
    other.m_patch = m_patch;
}

std::unique_ptr<ora_dump_reader_th> ora_dump_reader_th8::twin() const {
    auto other = std::make_unique<ora_dump_reader_th8>();
    copy_setup_to(*other);
    return other;
}

void ora_dump_reader_th8::set_version(const std::string& version_word) {
    // Resetting first means an empty word, or one that sscanf only partly matches, leaves the
    // unmatched fields at 0: "EXPORT:V08.00" gives 8.0.0.
    m_major = m_minor = m_patch = 0;
    if (version_word.empty()) return;
    std::sscanf(version_word.c_str(), "EXPORT:V%02d.%02d.%02d", &m_major, &m_minor, &m_patch);
}

bool ora_dump_reader_th8::has_row_trailer() const {
    return !(m_major == 8 && m_minor == 0 && m_patch == 6);
}

void ora_dump_reader_th8::read_columns(ora_byte_source& source, const ora_column_list& columns,
                                       bool lob_charsets) {
    uint16_t count = need_u16(source);
    m_header_columns = count;
    // Reset on every header, because header_has_objects and read_object_entries must see only the
    // latest column header.
    m_object_columns.assign(count, false);
    m_object_count = 0;
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t type = need_u16(source);
        need_u16(source);  // column length
        if (type == ora_fmt::type_object) {
            m_object_columns[i] = true;
            ++m_object_count;
        } else if (type == ora_fmt::type_varchar2 || type == ora_fmt::type_char) {
            need_skip(source, ora_fmt::charset_field_bytes);
        } else if (lob_charsets && type == ora_fmt::type_clob) {
            uint16_t charset = need_u16(source);
            // A column missing from `columns`, or null there, still has its two bytes read, so the
            // stream stays aligned.
            if (i < columns.size() && columns[i] != nullptr) columns[i]->set_charset_id(charset);
            need_skip(source, ora_fmt::clob_charset_tail);
        }
    }
}

void ora_dump_reader_th8::skip_entries(ora_byte_source& source, uint16_t count) {
    // Each entry: a length byte, then that many bytes and two more (a LOB column's name, or
    // nothing for other columns). Names of long identifiers need the byte unsigned.
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t length = need_u8(source);
        need_skip(source, static_cast<uint64_t>(length) + 2);
    }
}

void ora_dump_reader_th8::read_object_entries(ora_byte_source& source, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) {
        const bool object = i < m_object_columns.size() && m_object_columns[i];
        if (!object)
            need_skip(source, 2);
        // An object column has three length-prefixed names and no word, so names of 3, 4 and 5
        // bytes take 15 bytes.
        for (int name = 0; name < (object ? 3 : 1); ++name) need_skip(source, need_u8(source));
    }
    m_no_lob_tail = need_u16(source);
}

void ora_dump_reader_th8::read_column_header(ora_byte_source& source,
                                             const ora_column_list& columns) {
    read_columns(source, columns, false);
    uint16_t entries = need_u16(source);
    if (header_has_objects()) {
        read_object_entries(source, entries);
        return;
    }
    // These two releases write no flag word, so its value is fixed here and the entries follow the
    // count at once.
    if (m_major == 8 && m_minor == 0 && m_patch == 5) {
        m_no_lob_tail = 0;
    } else if (m_major == 8 && m_minor == 0 && m_patch == 6) {
        m_no_lob_tail = 1;
    } else {
        m_no_lob_tail = need_u16(source);
    }
    skip_entries(source, entries);
}

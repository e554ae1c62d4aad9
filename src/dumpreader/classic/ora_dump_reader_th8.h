// ora_dump_reader_th8: the row decoder of version 8 exports.
//
// Knows the export's major, minor and patch numbers: 8.0.5 and 8.0.6 carry no flag word in the
// column header (8.0.6 rows have no trailer and no LOB tail), later 8.x releases do. The column
// header lists type and length per column, 4 character-set bytes after character columns, then a
// count of entries and the flag word. Base of ora_dump_reader_th9. Owned by the dump facade; one
// thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dumpreader/ora_dump_reader_th.h"

class ora_dump_reader_th8 : public ora_dump_reader_th {
public:
    ora_dump_reader_th8();
    ~ora_dump_reader_th8() override;

    // Reads major, minor and patch from "EXPORT:Vnn.nn.nn" (fields that do not match stay 0).
    void set_version(const std::string& version_word);
    int32_t major() const { return m_major; }
    int32_t minor() const { return m_minor; }
    int32_t patch() const { return m_patch; }

    std::unique_ptr<ora_dump_reader_th> twin() const override;
    void read_column_header(ora_byte_source& source, const ora_column_list& columns) override;
    // False only for exports of version 8.0.6.
    bool has_row_trailer() const override;

protected:
    // Reads the column descriptions; `lob_charsets`: type-112 columns carry their character set.
    void read_columns(ora_byte_source& source, const ora_column_list& columns, bool lob_charsets);
    // Reads the W entries after the flag word.
    void skip_entries(ora_byte_source& source, uint16_t count);
    // A header with object columns (type 121) frames its W entries otherwise: per column a 2-byte
    // word, a length byte and a name, or for an object column three names (type owner, type
    // name, column name) and no word; the flag word follows the last entry. Reads the entries
    // and the flag word.
    void read_object_entries(ora_byte_source& source, uint16_t count);
    // Whether the latest column header described an object column, and which columns are.
    bool header_has_objects() const { return m_object_count > 0; }
    // Gives `other` this decoder's set-up: the context and the export version (twin()).
    void copy_setup_to(ora_dump_reader_th8& other) const;

    int32_t m_major = 0;
    int32_t m_minor = 0;
    int32_t m_patch = 0;
    std::vector<bool> m_object_columns;  // of the latest column header
    size_t m_object_count = 0;
};

// ora_pump_objects: a Data Pump table's indexes and comments from their own metadata documents.
//
// Beside a table's full description (TABLE_T, which holds its keys and checks), the export job
// writes each secondary index as an INDEX_T document and the comments as COMMENT_T documents;
// the master table names each of them with the unit of the dump that holds it (pump_object).
// With expdp's default COMPRESSION=METADATA_ONLY, and with ALL, those units are Oracle's
// compressed blocks ("KGC"), which cannot be read: each such index and comment is then noted as
// "not read: compressed metadata". Exported with COMPRESSION=NONE (or DATA_ONLY) a unit holds the
// document as text and the index or comment arrives: an index under its name (a bitmap index as
// an ordinary one, a function-based one as a functional index whose parts are the expressions),
// a comment on the table or its column.
//
// ora_pump_object_reader is the SAX handler over such a document (one or more ROWs of INDEX_T
// and COMMENT_T); ora_pump_read_objects reads a table's units. One thread at a time.
#pragma once

#include <cstddef>
#include <string>
#include <vector>
#include <xercesc/sax/HandlerBase.hpp>

#include "dumpreader/dump_table_entry.h"

class ora_byte_source;
class ora_dump_reader_th;
class udb_database;
class udb_recordset;

class ora_pump_object_reader : public xercesc::HandlerBase {
public:
    struct index_doc {
        std::u16string name;
        std::u16string table;
        bool b_unique = false;  // PROPERTY bit 1
        bool b_bitmap = false;  // TYPE_NUM 2
        bool b_functional = false;
        // Column names, or for a function-based index the parts' expressions (DEFAULT_VAL).
        std::vector<std::u16string> parts;
    };
    struct comment_doc {
        std::u16string table;
        std::u16string column;  // empty: the table's comment
        std::u16string text;
    };

    // Parses a document given as UTF-8 text; what it held adds to indexes() and comments().
    // A document that is not well-formed gives what came before the damage.
    void read(const char* document, size_t length);

    const std::vector<index_doc>& indexes() const { return m_indexes; }
    const std::vector<comment_doc>& comments() const { return m_comments; }

    void startElement(const XMLCh* const name, xercesc::AttributeList& attributes) override;
    void endElement(const XMLCh* const name) override;
    void characters(const XMLCh* const chars, const XMLSize_t length) override;
    void fatalError(const xercesc::SAXParseException& error) override;

private:
    // Whether the open elements end with `suffix` (element names, innermost last).
    bool path_ends(std::initializer_list<std::u16string_view> suffix) const;

    std::vector<std::u16string> m_path;  // upper-cased names of the open elements
    std::u16string m_text;
    index_doc m_index;
    comment_doc m_comment;
    std::u16string m_part_name;
    std::u16string m_part_expression;
    std::vector<bool> m_part_is_column;
    std::vector<index_doc> m_indexes;
    std::vector<comment_doc> m_comments;
};

// Reads the units of `objects` (a table's, from the master table) and adds their indexes and
// comments to `table`; notes in `notes` each index or comment whose document cannot be read
// (compressed, or damaged). An index the table has already (a key's index, under the key's name)
// is neither added again nor noted. The source is left anywhere.
void ora_pump_read_objects(ora_byte_source& source, ora_dump_reader_th& decoder,
                           const std::vector<pump_object>& objects, udb_recordset& table,
                           udb_database& notes);

/*
 * Presents a MySQL table or query as a record set and writes rows into a table. Reading uses
 * blocks from sql_limited_query, with m_row as the row number and m_position as the place inside
 * m_block. Writing packs appended rows into one multi-row INSERT in m_buffer. send_batch moves
 * that statement into m_flight, where a background sender delivers it as LOAD DATA LOCAL INFILE
 * when the table allows, and as INSERT otherwise. A refused batch stays in m_flight with
 * m_rejected set until it is sent again or send_rejected_rows sends its rows one by one, along
 * with any row set aside. settle must come before m_flight is reused.
 */
#include "mysql/sql_recordset.h"

#include <mysql.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "mysql/sql_engine.h"
#include "mysql/sql_exception.h"
#include "mysql/sql_geometry.h"
#include "mysql/sql_tmp_recordset.h"
#include "mysql/sql_type_map.h"
#include "mysql/sql_util.h"
#include "toolkit/error_handler.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_text.h"

namespace {

// Thrown when a record's fields cannot be matched by name to the table's columns.
const char k_structure_text[] =
    "The structure of data source does not conform to the destination table: the row has "
    "another number of values than the table has columns. See \"Troubleshooting\" in the README "
    "of Veltrane.";

// What the server needs beyond the statement in its packet, with room to spare.
constexpr uint32_t k_packet_margin = 1024;
// ER_NET_PACKET_TOO_LARGE: the number the server itself gives a statement that is too large.
constexpr uint32_t k_packet_too_large = 1153;

// The server refuses LOAD DATA LOCAL INFILE: ER_NOT_ALLOWED_COMMAND (MySQL before 8.0, MariaDB
// before 10.5), ER_CLIENT_LOCAL_FILES_DISABLED (MySQL 8.0), ER_LOAD_INFILE_CAPABILITY_DISABLED
// (MariaDB 10.5 on); Connector/C's own refusal (CR_LOAD_DATA_LOCAL_INFILE_REJECTED).
constexpr unsigned k_local_infile_refused[] = {1148, 3948, 4166, 2068};
// LOAD DATA ... CHARACTER SET: the rows are read in the character set the statement names.
constexpr uint32_t k_load_data_charset = sql_version(5, 0, 38);

// The integer of a result cell, whether the server sent it as a number or as text.
int32_t cell_long(const udb_field& field) {
    // A cell sent as text is read with strtol: "42" gives 42 and text that is not a number gives
    // 0. A binary cell gives 0.
    if (field.vartype() == VT_BSTR) {
        return static_cast<int32_t>(std::strtol(tk_to_utf8(field.bstr()).c_str(), nullptr, 10));
    }
    if (field.is_binary()) {
        return 0;
    }
    return field.to_long();
}

// The text of a result cell (empty for SQL NULL).
std::u16string cell_text(const udb_field& field) {
    // Text cells are returned as they are. Any other type is formatted by the field itself.
    return field.vartype() == VT_BSTR ? field.bstr() : field.to_wstring();
}

bool is_zero_date(const std::u16string& text) {
    // The empty text counts as a zero date too, so a date column with no default reported is
    // skipped like one with a zero date.
    return text.empty() || text == u"0000-00-00" || text == u"0000-00-00 00:00:00" ||
           text == u"00000000000000";
}

}  // namespace

// A batch's LOAD DATA text, handed to the client library as it asks.
class sql_recordset::batch_infile : public sql_infile_source {
public:
    // The view does not own the text. The batch whose lines it shows must outlive the reader, as
    // it does in send_infile.
    explicit batch_infile(std::string_view lines) : m_lines(lines) {}

    int read(char* buffer, unsigned int size) override {
        // Hands out at most `size` bytes per call and moves past them. With 10 bytes left and a
        // size of 4, the calls return 4, 4, 2 and then 0 once everything is handed out.
        const size_t n = std::min<size_t>(size, m_lines.size());
        std::copy_n(m_lines.data(), n, buffer);
        m_lines.remove_prefix(n);
        return static_cast<int>(n);
    }

private:
    std::string_view m_lines;
};

sql_recordset::sql_recordset(sql_database& database, std::u16string name,
                             const std::vector<udb_relationship>& relationships)
    : sql_recordset(database, std::move(name), std::u16string(), relationships) {}

sql_recordset::sql_recordset(sql_database& database, std::u16string name, std::u16string query,
                             const std::vector<udb_relationship>& relationships)
    : udb_recordset(std::move(name), std::move(query), true),
      m_database(database),
      m_relationships(relationships) {
    tk_trace(2, "sql_recordset::sql_recordset");
    // The head for rows that match the table column for column: "INSERT INTO `t` VALUES(". It is
    // stored as UTF-8 bytes, while m_table_head_chars counts UTF-16 units.
    const std::u16string head =
        u"INSERT INTO " + sql_engine::instance().quote_name(this->name()) + u" VALUES(";
    tk_append_utf8(m_table_head, head);
    m_table_head_chars = head.size();
    // The statement's default format (TAB between fields, LF after each row, backslash escapes)
    // is the one append_infile_line writes. The rows are read in the connection's character set,
    // as INSERT text is: text reaches a column of another character set (latin1, say) converted,
    // while binary columns take the bytes as they are.
    m_infile_statement = std::string("LOAD DATA LOCAL INFILE '") + sql_connection::infile_name +
                         "' INTO TABLE ";
    tk_append_utf8(m_infile_statement, sql_engine::instance().quote_name(this->name()));
    m_infile_statement += " CHARACTER SET ";
    m_infile_statement += sql_engine::instance().text_charset();
    // initialize must run before the next line, because infile_geometry_clause reads the schema
    // that it builds.
    initialize();
    m_infile_statement += infile_geometry_clause(schema());
}

// For columns a, g (geometry) and b the result is " (`a`, @velt_g1, `b`) SET " followed by what
// sql_geometry_infile_set builds for `g` from @velt_g1. The variable is named after the column's
// index.
std::string sql_recordset::infile_geometry_clause(const udb_schema& columns) {
    // Geometry fields go to user variables; the SET clause builds each geometry from its field.
    bool any = false;
    for (const udb_column* column : columns.columns()) any = any || column->b_geometry();
    // With no geometry column the statement adds no column list, and the fields load in table
    // order.
    if (!any)
        return std::string();
    const sql_engine& engine = sql_engine::instance();
    std::string list = " (";
    std::string set;
    for (size_t i = 0; i < columns.size(); ++i) {
        std::string quoted;
        engine.append_quoted_name(quoted, columns[i].name());
        if (i > 0)
            list += ", ";
        if (!columns[i].b_geometry()) {
            list += quoted;
            continue;
        }
        const std::string variable = "@velt_g" + std::to_string(i);
        list += variable;
        set += set.empty() ? " SET " : ", ";
        set += sql_geometry_infile_set(quoted, variable);
    }
    return list + ")" + set;
}

sql_recordset::~sql_recordset() {
    // A destructor must not throw: a batch the server refuses now is sent row by row and every
    // refused row is reported, so nothing is lost without a word.
    try {
        // clean sends the pending batch and waits for the sender, so a refusal or a lost
        // connection shows here as an exception.
        clean();
    } catch (const sql_exception& error) {
        if (error.b_connection_lost()) {
            tk_trace(3, "sql_recordset: %zu rows were not sent, the connection is lost: %s",
                     m_rows.size() + m_flight.rows.size(), error.text().c_str());
            return;
        }
        try {
            // Sends the refused batch and the pending rows one at a time, with each refusal
            // reported as final.
            send_rejected_rows(true);
        } catch (const std::exception& e) {
            tk_trace(3, "sql_recordset: the last rows could not be reported: %s", e.what());
        }
    } catch (const std::exception& e) {
        tk_trace(3, "sql_recordset: the last batch could not be sent: %s", e.what());
    }
}

void sql_recordset::initialize() {
    tk_trace(2, "sql_recordset::initialize");
    // The rows of any earlier block are released, and the cursor goes back to the first row.
    release_block();
    m_row = 0;
    m_position = 0;
    // The count is read first; is_eof compares m_row against it.
    set_record_count(get_rec_count());
    tk_trace(1, "get_rec_count returns %d", record_count());
    {
        // The first block is fetched from offset 0. Its result metadata gives the schema, and its
        // rows become the first block.
        sql_database::sql_limited_query first(m_database, is_query() ? query() : name(), 0,
                                              sql_database::sql_limited_query::block_size,
                                              is_query());
        MYSQL_RES* result = first.result();
        const unsigned int n_fields = mysql_num_fields(result);
        const MYSQL_FIELD* fields = mysql_fetch_fields(result);
        // The schema is cleared, so calling initialize again replaces the columns rather than
        // adding to them.
        schema().clear();
        for (unsigned int i = 0; i < n_fields; ++i) {
            const MYSQL_FIELD& field = fields[i];
            tk_trace(1, "Processing field #%d", static_cast<int>(i + 1));
            tk_trace(2, "GOT FIELD: name=%s, type=%d, size=%d", field.name,
                     static_cast<int>(field.type), static_cast<int>(field.length));
            VARTYPE vartype = mysql_type_to_vartype(field.type, field.flags);
            int32_t flags = 0;
            // DATETIME(n) and TIME(n) report n as their decimals.
            const int32_t fraction = std::min(static_cast<int32_t>(field.decimals), 6);
            switch (field.type) {
                case MYSQL_TYPE_DATETIME:
                    flags = udb_column::date_flags(udb_column::date_and_time, fraction);
                    break;
                case MYSQL_TYPE_DATE:
                case MYSQL_TYPE_NEWDATE:
                    flags = udb_column::date_only;
                    break;
                case MYSQL_TYPE_TIME:
                    flags = udb_column::date_flags(udb_column::time_only, fraction);
                    break;
                case MYSQL_TYPE_LONGLONG:
                    flags = (field.flags & UNSIGNED_FLAG) != 0 ? udb_column::i8_unsigned
                                                               : udb_column::i8_signed;
                    break;
                case MYSQL_TYPE_DECIMAL:
                case MYSQL_TYPE_NEWDECIMAL: {
                    const int32_t decimals = static_cast<int32_t>(field.decimals);
                    const int32_t length = static_cast<int32_t>(field.length);
                    tk_trace(1, "Scale/precision: (%d,%d)", decimals, length);
                    // The length includes one character besides the digits, plus the decimal point
                    // when there are decimals. A length of 12 with 2 decimals gives precision 10
                    // and flags 2 + 10 * 256 = 2562. A length of 11 with no decimals gives
                    // precision 10 and flags 2560.
                    const int32_t precision = decimals != 0 ? length - 2 : length - 1;
                    flags = decimals + precision * 256;
                    break;
                }
                case MYSQL_TYPE_GEOMETRY:
                    flags = udb_column::blob_geometry;
                    break;
                default:
                    break;
            }
            // A BLOB type without the BINARY flag is a TEXT column, so it is read as a string.
            if (is_mysql_blob_type(field.type) && (field.flags & BINARY_FLAG) == 0) {
                tk_trace(2, "Change type from BLOB to TEXT");
                vartype = VT_BSTR;
            }
            // Each column starts with no default value. For a table, read_structure then refines
            // the size and type and sets the default.
            schema().add(std::make_unique<udb_column>(
                static_cast<int32_t>(field.length),
                tk_from_utf8(std::string_view(field.name, field.name_length)), vartype,
                (field.flags & NOT_NULL_FLAG) != 0, (field.flags & AUTO_INCREMENT_FLAG) != 0,
                ole_variant(), flags));
        }
        // The block's rows are stored before the query object goes out of scope at the closing
        // brace.
        first.store_to(m_block);
    }
    // A query has no table to describe, so its columns keep what the result metadata gave.
    if (!is_query()) {
        read_structure();
    }
}

void sql_recordset::read_structure() {
    const sql_engine& engine = sql_engine::instance();
    const std::u16string table = engine.quote_name(name());
    // The rows of SHOW COLUMNS are matched to the schema by position, the i-th row to the i-th
    // column. The loop stops at whichever list ends first.
    if (auto columns = m_database.query_records(u"SHOW COLUMNS FROM " + table)) {
        size_t i = 0;
        for (columns->reset(); !columns->is_eof() && i < schema().size(); columns->next(), ++i) {
            const udb_record& row = *columns->get_item();
            udb_column& column = schema()[i];
            if (row.size() < 3) {
                continue;
            }
            const std::string type = tk_to_utf8(cell_text(row[1]));
            tk_trace(2, "Got type: %s", type.c_str());
            int first = 0, second = 0;
            // "varchar(40)" sets the size to 40, in place of the length the result metadata
            // reported.
            if (std::sscanf(type.c_str(), "varchar(%d)", &first) == 1) {
                tk_trace(2, "Refining size for varchar: %d", first);
                column.set_size(first);
            } else if (std::sscanf(type.c_str(), "float(%d,%d)", &first, &second) == 2) {
                tk_trace(2, "Refining type for FLOAT(%d,%d)", first, second);
                if (first != 0 && second != 0 && second < first) {
                    column.set_vartype(VT_DECIMAL);
                    column.set_flags(second + first * 256);
                }
            }
            // The default is read from the second-to-last cell of the row, which is where SHOW
            // COLUMNS puts it, just before its last column.
            const udb_field& default_cell = row[row.size() - 2];
            const std::u16string text = cell_text(default_cell);
            tk_wtrace(2, u"Got default value: %s", text.c_str());
            // A nullable column whose default reads empty, which includes a NULL default, keeps no
            // default.
            if (!column.b_not_null() && text.empty()) {
                continue;
            }
            tk_trace(2, "Default value's type: %08X",
                     static_cast<unsigned>(default_cell.vartype()));
            if (column.vartype() == VT_DATE && is_zero_date(text)) {
                // No default, or the zero date old servers give a NOT NULL date column: no
                // default to keep. The column stays NOT NULL as the server reports it.
                tk_trace(2, "Skip empty def.values for date column");
                continue;
            }
            // Dates are parsed from their text like strings. Every other column parses its default
            // as its own value type.
            const VARTYPE as = column.vartype() == VT_BSTR || column.vartype() == VT_DATE
                                   ? VT_BSTR
                                   : column.vartype();
            try {
                column.set_default_value(get_variant(as, std::u16string_view(text)));
            } catch (const ole_type_exception&) {
                // A default the value type cannot read (an expression of a newer server, say)
                // is no default for us.
                tk_wtrace(2, u"Default value '%s' is not used", text.c_str());
            }
        }
    }
    // SHOW INDEX gives one row per column of each index. Cell 1 tells whether the index is
    // non-unique, cell 2 holds the index name and cell 4 the column name.
    if (auto index_rows = m_database.query_records(u"SHOW INDEX FROM " + table)) {
        for (index_rows->reset(); !index_rows->is_eof(); index_rows->next()) {
            const udb_record& row = *index_rows->get_item();
            if (row.size() < 5) {
                continue;
            }
            // The server reports non-uniqueness, so a value of 0 means the index is unique.
            const bool unique = cell_long(row[1]) == 0;
            const std::u16string key = cell_text(row[2]);
            const bool primary = key == u"PRIMARY";
            const std::u16string column = cell_text(row[4]);
            tk_wtrace(2, u"Got index '%s' (primary=%d, unique=%d)", key.c_str(), primary ? 1 : 0,
                      unique ? 1 : 0);
            // While the name is still acceptable as a new index name, the row starts an index.
            // Once it is taken, the row's column is added to the index of that name: a two-column
            // key gives two rows, and the second one adds the second column.
            if (indexes().is_acceptable_name(key)) {
                udb_index index;
                index.name = key;
                index.b_unique = unique;
                index.b_primary = primary;
                index.fields.push_back(column);
                indexes().add(std::move(index));
            } else {
                indexes().get_index(key).fields.push_back(column);
            }
        }
    }
}

int32_t sql_recordset::get_rec_count() {
    tk_trace(2, "sql_recordset::get_rec_count");
    // A query is counted as a derived table, which SQL requires to have an alias.
    const std::u16string statement =
        is_query() ? u"SELECT COUNT(*) FROM (" + query() + u") as query"
                   : u"SELECT COUNT(*) FROM " + sql_engine::instance().quote_name(name());
    const std::unique_ptr<udb_recordset> result = m_database.query_records(statement);
    if (result == nullptr) {
        // Both the missing result and the missing row throw, so record_count is never set from
        // nothing.
        throw std::out_of_range("SELECT COUNT(*) returned no result");
    }
    result->reset();
    const udb_record* row = result->get_item();
    if (row == nullptr) {
        throw std::out_of_range("SELECT COUNT(*) returned no row");
    }
    return cell_long(row->at(0));
}

void sql_recordset::load_block(int32_t offset) {
    // The block starts at row number `offset` and replaces the rows of m_block.
    sql_database::sql_limited_query block(m_database, is_query() ? query() : name(), offset,
                                          sql_database::sql_limited_query::block_size, is_query());
    block.store_to(m_block);
}

void sql_recordset::release_block() {
    for (auto& row : m_block) {
        row.reset();
    }
}

udb_record* sql_recordset::get_item() {
    // A position outside the loaded block gives nullptr rather than a record.
    if (m_position < 0 || static_cast<size_t>(m_position) >= m_block.size()) {
        return nullptr;
    }
    return m_block[static_cast<size_t>(m_position)].get();
}

bool sql_recordset::is_eof() {
    // The end is decided by the row number against the count, not by the block, so an empty block
    // before the end does not stop a reader.
    return m_row >= record_count();
}

void sql_recordset::next() {
    // The cursor moves within the block while rows are left. At the block's last row, the next
    // block is loaded starting at the following row number.
    if (m_position < static_cast<int32_t>(m_block.size()) - 1) {
        ++m_position;
    } else {
        // clean first sends and settles any pending batch of written rows, then releases the old
        // block.
        clean();
        load_block(m_row + 1);
        m_position = 0;
    }
    ++m_row;
}

void sql_recordset::prev() {
    // At the first row, prev does nothing.
    if (m_row == 0) {
        return;
    }
    if (m_position != 0) {
        --m_position;
    } else {
        // The previous row lies in the block before this one.
        load_block(m_row - 1);
    }
    --m_row;
}

void sql_recordset::reset() {
    m_row = 0;
    m_position = 0;
    // Unlike initialize, reset neither counts the rows nor reads the schema again.
    load_block(0);
}

sql_recordset::shape sql_recordset::shape_of(const udb_record& record) const {
    // The shape is decided by the number of fields alone; make_head checks the names.
    if (record.size() == schema().size()) {
        tk_trace(1, "Sizes of schema and record are equal");
        return shape::equal;
    }
    if (record.size() > schema().size()) {
        tk_trace(1, "Size of schema is less than size of record");
        return shape::more_fields;
    }
    tk_trace(1, "Size of record is less than size of schema");
    return shape::fewer_fields;
}

// For more_fields, the column list holds every schema column in schema order, and each must be
// present in the record. Otherwise it holds the record's fields in their own order, each written
// as the schema spells it. head_chars counts UTF-16 units, while head holds UTF-8 bytes.
void sql_recordset::make_head(std::string& head, size_t& head_chars, const udb_record& record,
                              shape kind) const {
    const sql_engine& engine = sql_engine::instance();
    std::u16string text = u"INSERT INTO " + engine.quote_name(name()) + u"(";
    // A missing name throws, so no head is built for a record that cannot be matched.
    auto missing = [](const std::u16string& field) {
        tk_wtrace(1, u"Field %s not found", field.c_str());
        throw tk_exception(k_structure_text, 0);
    };
    if (kind == shape::more_fields) {
        for (size_t i = 0; i < schema().size(); ++i) {
            const std::u16string& column = schema()[i].name();
            if (!record.find_field(column)) {
                missing(column);
            }
            text += (i > 0 ? u", " : u"") + engine.quote_name(column);
        }
    } else {
        for (size_t i = 0; i < record.size(); ++i) {
            const std::u16string& field = record[i].name();
            if (!schema().find_field(field)) {
                missing(field);
            }
            text += (i > 0 ? u", " : u"") + engine.quote_name(schema().get_field(field).name());
        }
    }
    text += u")";
    text += u" VALUES( ";
    head.clear();
    tk_append_utf8(head, text);
    head_chars = text.size();
}

// Returns the number of characters written, which append_record adds to m_chars. For the equal
// shape, values are matched to columns by position with no conversion, because append_record has
// already converted the whole record.
size_t sql_recordset::write_values(std::string& out, udb_record& record, shape kind) {
    size_t chars = 0;
    if (kind == shape::equal) {
        for (size_t i = 0; i < record.size(); ++i) {
            if (i > 0) {
                out.append(", ", 2);
                chars += 2;
            }
            chars += append_fld_literal(out, record[i], schema()[i]);
        }
        return chars;
    }
    // With a column list, each value is matched to its column by name (make_head checked that
    // every name is there) and converted to that column's type.
    auto write = [&](udb_field& field, const udb_column& column, size_t i) {
        tk_wtrace(1, u"from=%s, to=%s", field.name().c_str(), column.name().c_str());
        convert_value(field, column);
        if (i > 0) {
            out.append(", ", 2);
            chars += 2;
        }
        chars += append_fld_literal(out, field, column);
    };
    if (kind == shape::more_fields) {
        for (size_t i = 0; i < schema().size(); ++i) {
            const udb_column& column = schema()[i];
            udb_field* field = record.get_field(column.name());
            if (field == nullptr) {
                throw tk_exception(k_structure_text, 0);
            }
            write(*field, column, i);
        }
    } else {
        for (size_t i = 0; i < record.size(); ++i) {
            const udb_column* column = schema().find_column(record[i].name());
            if (column == nullptr) {
                throw tk_exception(k_structure_text, 0);
            }
            write(record[i], *column, i);
        }
    }
    return chars;
}

// Adds one converted row to the pending INSERT and sends the batch once it is large enough. If
// anything throws, either the statement is left as it was before the row, or the row is set aside
// for send_rejected_rows.
void sql_recordset::append_record(udb_record& record) {
    tk_trace(1, "sql_recordset::append_record");
    // The record set aside by a refused batch comes back now (after a repair) or the owner has
    // moved on; either way it is no longer ours to send.
    m_has_set_aside = false;

    const shape kind = shape_of(record);
    // Only a record that matches column for column is converted as a whole. The other shapes are
    // converted field by field in write_values.
    if (kind == shape::equal) {
        convert_record(record);
    }
    std::string list_head;
    size_t list_head_chars = 0;
    if (kind != shape::equal) {
        make_head(list_head, list_head_chars, record, kind);
    }
    const std::string& head = kind == shape::equal ? m_table_head : list_head;
    const size_t head_chars = kind == shape::equal ? m_table_head_chars : list_head_chars;
    const int32_t number = m_next_record;

    // After a repair the refused batch goes again before this record joins the rows after it;
    // a row with another column list cannot join the pending statement: that one goes first.
    const bool head_changes = !m_buffer.empty() && head != m_head;
    if (m_rejected || head_changes) {
        // The values are written to m_scratch before settle. If the earlier batch is refused, the
        // row is then kept as set aside with its values. A conversion error thrown here leaves
        // nothing set aside.
        m_scratch.clear();
        write_values(m_scratch, record, kind);
        try {
            // When only m_rejected is set, settle sends the refused batch again. When the head
            // changes, the pending statement is sent too, before this row starts a new one.
            settle();
            if (head_changes) send_batch();
        } catch (const sql_exception&) {
            m_has_set_aside = true;
            m_set_aside_head = head;
            m_set_aside_values = m_scratch;
            m_set_aside_record = number;
            throw;
        }
    }

    const bool joins = !m_buffer.empty();
    // mark and mark_chars are where the statement stood before this row, the point it is cut back
    // to on failure.
    const size_t mark = m_buffer.size();
    const size_t mark_chars = m_chars;
    if (joins) {
        m_buffer.append(", (", 3);
        m_chars += 3;
    } else {
        tk_trace(1, "Initialize new query...");
        // Reserving 1.25 times the threshold at once means the buffer rarely grows in the middle
        // of a batch. Because the buffers are swapped, the capacity comes back in later batches.
        if (m_buffer.capacity() < batch_threshold) {
            m_buffer.reserve(batch_threshold + batch_threshold / 4);
        }
        m_head = head;
        m_head_chars = head_chars;
        m_buffer = head;
        m_chars = head_chars;
    }
    const size_t begin = m_buffer.size();
    size_t value_chars = 0;
    try {
        value_chars = write_values(m_buffer, record, kind);
    } catch (...) {
        // A value that cannot be converted or a record that does not fit: the statement stays
        // as it was before this row.
        m_buffer.resize(mark);
        m_chars = mark_chars;
        // A mark of 0 means this row started the statement, so the head is cleared as well.
        if (mark == 0) {
            clear_batch();
        }
        m_scratch.clear();
        throw;
    }
    m_scratch.clear();
    const size_t end = m_buffer.size();
    m_buffer.push_back(')');
    m_chars += value_chars + 1;
    // The row is kept as the byte range of its values, without the parentheses, together with its
    // record number.
    m_rows.push_back({begin, end, number});
    // The row's own size, used for the threshold test: with a head of 30 and values of 20
    // characters, a first row counts 51 and a joining row counts 22.
    const size_t row_chars = (joins ? 1 : head_chars) + value_chars + 1;
    if (tk_log::wants(1)) {
        tk_trace(1, "*** FAST INSERT MODE ***");
        const std::string row_text =
            (joins ? std::string("(") : head) + m_buffer.substr(begin, end - begin) + ")";
        tk_trace(1, "sql_query=[%s]", row_text.c_str());
    }

    // Sets the current row aside (out of the statement) when the server refuses the batch.
    auto set_aside_current = [&]() {
        // The set-aside row keeps the head of the statement it was in, so it can be sent alone
        // later.
        m_has_set_aside = true;
        m_set_aside_head = m_head;
        m_set_aside_values.assign(m_buffer, begin, end - begin);
        m_set_aside_record = number;
        m_rows.pop_back();
        // When this was the only row, the whole statement goes, head included. Otherwise the
        // statement is cut back to where it was before the row.
        if (m_rows.empty()) {
            clear_batch();
        } else {
            m_buffer.resize(mark);
            m_chars = mark_chars;
        }
    };

    const uint32_t packet = sql_engine::instance().max_allowed_packet();
    // A packet of 4194304 bytes gives a limit of 4193280. A packet of 2048 bytes or less gives
    // half of itself, for example 750 for 1500.
    const size_t limit = packet > 2 * k_packet_margin ? packet - k_packet_margin : packet / 2;
    if (m_buffer.size() > limit) {
        if (m_rows.size() > 1) {
            // The statement would be too large with this row: send it without the row, and let
            // the row start the next one.
            std::string values(m_buffer, begin, end - begin);
            m_rows.pop_back();
            m_buffer.resize(mark);
            m_chars = mark_chars;
            try {
                send_batch();
            } catch (const sql_exception&) {
                m_has_set_aside = true;
                m_set_aside_head = head;
                m_set_aside_values = std::move(values);
                m_set_aside_record = number;
                throw;
            }
            m_head = head;
            m_head_chars = head_chars;
            m_buffer = head;
            m_buffer += values;
            m_buffer.push_back(')');
            m_chars = head_chars + value_chars + 1;
            // In the new statement the values start right after the head, so begin is head.size().
            m_rows.push_back({head.size(), head.size() + values.size(), number});
        }
        // At this point the statement holds only this row, so clearing the batch drops only this
        // row, and the error carries the number the server would give.
        if (m_buffer.size() > limit) {
            const size_t bytes = m_buffer.size();
            clear_batch();
            char text[256];
            std::snprintf(text, sizeof text,
                          "The row is %zu bytes long, more than the server accepts in one "
                          "statement (max_allowed_packet = %u): it was not written. Raise "
                          "max_allowed_packet on the server and convert the table again.",
                          bytes, packet);
            throw sql_exception(text, k_packet_too_large);
        }
    }

    // The threshold is tested after the row is already in the statement, so a batch can go over
    // batch_threshold by one row.
    if (m_chars + row_chars > batch_threshold) {
        try {
            send_batch();
        } catch (const sql_exception&) {
            // An exception here comes from settle inside send_batch, which means the batch sent
            // before was refused, so this statement never left. The current row is taken out and
            // set aside, and the rest stays pending.
            set_aside_current();
            throw;
        }
    }
    // The count grows with each row appended. The rows of a batch refused later are taken off
    // again in send_rejected_rows.
    set_record_count(record_count() + 1);
    m_next_record = number + 1;
}

bool sql_recordset::send(const std::string& statement) {
    // A false result leaves the error on the connection, where the caller reads it.
    return mysql_real_query(m_database.connection(), statement.data(), statement.size()) == 0;
}

void sql_recordset::take_path(path way, const std::string& reason) {
    // The path is traced only when it changes, once per change and table.
    if (way == m_path) {
        return;
    }
    m_path = way;
    if (way == path::infile) {
        tk_wtrace(3, u"Table %s: rows through LOAD DATA LOCAL INFILE", name().c_str());
    } else {
        tk_wtrace(3, u"Table %s: rows through INSERT (%s)", name().c_str(),
                  tk_from_utf8(reason).c_str());
    }
}

// Returns an empty text when LOAD DATA can be used. Otherwise it returns the reason INSERT must be
// used, checking a query, the connection's refusal and the server version before asking for the
// table's engine.
std::string sql_recordset::infile_obstacle() {
    const sql_engine& engine = sql_engine::instance();
    if (is_query()) {
        return "a query";
    }
    if (!m_database.link().b_local_infile()) {
        return "the server refuses LOCAL INFILE";
    }
    if (engine.server_version() < k_load_data_charset) {
        return "a server before 5.0.38";
    }
    // A refused batch must be taken back whole before it goes again as INSERT: only a
    // transactional table can.
    std::string statement =
        "SELECT ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
        "TABLE_NAME = '";
    // The table name is escaped as a string literal inside the statement.
    append_escaped_text(statement, name());
    statement += "'";
    std::string kind;
    try {
        if (auto rows = m_database.query_records(tk_from_utf8(statement))) {
            rows->reset();
            if (const udb_record* row = rows->get_item(); row != nullptr && row->size() > 0) {
                kind = tk_to_utf8(cell_text(row->at(0)));
            }
        }
    } catch (const tk_exception& error) {
        // Unknown: INSERT is right for every engine. A lost connection shows at the send.
        return "the table's engine cannot be read: " + error.text();
    }
    // An engine that cannot be read, or a missing row, leaves the text empty, and the table is
    // then treated as non-transactional.
    if (!tk_equal_nocase(tk_from_utf8(kind), u"InnoDB")) {
        return "a " + (kind.empty() ? std::string("non-transactional") : kind) +
               " table cannot take a refused batch back";
    }
    return std::string();
}

void sql_recordset::prepare_infile(batch& rows) {
    rows.lines.clear();
    // The path is decided once per record set, on the first batch with the plain table head.
    // Batches with a column list are always sent as INSERT.
    if (m_path == path::undecided && rows.head == m_table_head) {
        const std::string obstacle = infile_obstacle();
        take_path(obstacle.empty() ? path::infile : path::insert, obstacle);
    }
    if (m_path != path::infile || rows.head != m_table_head) {
        return;
    }
    try {
        make_infile_lines(rows);
    } catch (const std::exception& error) {
        // The batch goes as its INSERT; nothing of it is lost.
        rows.lines.clear();
        take_path(path::insert, std::string("the LOAD DATA text could not be made: ") +
                                    error.what());
    }
}

void sql_recordset::make_infile_lines(batch& rows) {
    for (const batch_row& row : rows.rows) {
        // Each row's values are taken from the batch text by their byte range. One row with no
        // LOAD DATA form sends the whole batch, and every later batch, as INSERT.
        if (!append_infile_line(rows.lines, std::string_view(rows.text).substr(
                                                row.begin, row.end - row.begin))) {
            char reason[80];
            std::snprintf(reason, sizeof reason, "record #%d has no LOAD DATA form", row.record);
            take_path(path::insert, reason);
            rows.lines.clear();
            return;
        }
    }
}

// A false result tells deliver to send the INSERT text instead. The load runs inside a transaction
// so that a partial load can be taken back whole.
bool sql_recordset::send_infile(const batch& rows) {
    if (m_path != path::infile || rows.lines.empty()) {
        return false;
    }
    sql_connection& link = m_database.link();
    MYSQL* connection = link.handle();
    if (!link.execute(std::string_view("START TRANSACTION"))) {
        take_path(path::insert, mysql_error(connection));
        return false;
    }
    tk_trace(2, "Run SQL query: [%s] (%zu rows)", m_infile_statement.c_str(), rows.rows.size());
    batch_infile lines(rows.lines);
    if (link.execute_infile(m_infile_statement, lines)) {
        const my_ulonglong loaded = mysql_affected_rows(connection);
        const unsigned int warnings = mysql_warning_count(connection);
        // A short count or any warning is taken as a failure. The batch is rolled back and sent
        // again as INSERT, which refuses rows one statement at a time.
        if (loaded == rows.rows.size() && warnings == 0 &&
            link.execute(std::string_view("COMMIT"))) {
            return true;
        }
        char reason[160];
        std::snprintf(reason, sizeof reason,
                      "LOAD DATA took %llu of %zu rows with %u warnings: the batch went again",
                      static_cast<unsigned long long>(loaded), rows.rows.size(), warnings);
        link.execute(std::string_view("ROLLBACK"));
        take_path(path::insert, reason);
        return false;
    }
    const unsigned int number = mysql_errno(connection);
    const std::string error = mysql_error(connection);
    // The error is read before the ROLLBACK, which would otherwise replace it on the connection.
    link.execute(std::string_view("ROLLBACK"));
    if (std::find(std::begin(k_local_infile_refused), std::end(k_local_infile_refused), number) !=
        std::end(k_local_infile_refused)) {
        // Refused for the connection: no other table tries again.
        link.set_local_infile(false);
        take_path(path::insert, "the server refuses LOCAL INFILE: " + error);
    } else {
        take_path(path::insert, "LOAD DATA failed: " + error);
    }
    return false;
}

// Runs on the sender thread. Only a failed INSERT throws; a failed LOAD DATA falls back to INSERT
// inside the same call.
void sql_recordset::deliver(const batch& rows) {
    if (send_infile(rows)) {
        return;
    }
    tk_trace(2, "Run SQL query: [%s]", rows.text.c_str());
    if (!send(rows.text)) {
        throw sql_exception(m_database.connection());
    }
}

void sql_recordset::launch() {
    // deliver reads m_flight while the sender runs, so m_flight must not change until settle has
    // waited.
    m_sender.start([this] { deliver(m_flight); });
}

void sql_recordset::settle() {
    // After a refusal, settle sends the same m_flight again. It comes before the wait, so a
    // repaired batch goes out before anything else.
    if (m_rejected) {
        m_rejected = false;
        launch();
    }
    if (!m_sender.busy()) {
        return;
    }
    try {
        m_sender.wait();
    } catch (...) {
        // Kept whole, with the rows appended after it, until a repair sends it again or
        // send_rejected_rows sends its rows one by one.
        m_rejected = true;
        throw;
    }
    // Only a delivered batch is counted and cleared; a refused one stays in m_flight.
    m_rows_sent += static_cast<int64_t>(m_flight.rows.size());
    m_flight.rows.clear();
    m_flight.text.clear();
}

void sql_recordset::send_batch() {
    settle();
    if (m_buffer.empty()) {
        return;
    }
    tk_trace(1, "Cleaning append_buffer...");
    // The buffers trade places, so that both keep their capacity from batch to batch.
    std::swap(m_flight.text, m_buffer);
    m_flight.head = m_head;
    std::swap(m_flight.rows, m_rows);
    // After the swap, m_buffer holds the old flight text. Clearing it keeps its capacity for the
    // next statement.
    clear_batch();
    // The LOAD DATA text is made here, beside the decoding, so that the sender thread only waits
    // for the server.
    prepare_infile(m_flight);
    // The sender is started only after prepare_infile, so the LOAD DATA lines are ready before
    // deliver reads them.
    launch();
}

void sql_recordset::clear_batch() {
    m_buffer.clear();
    m_chars = 0;
    m_head.clear();
    m_head_chars = 0;
    m_rows.clear();
}

// Sends the pending batch and waits for it, so that every appended row is delivered or refused
// before the block is released.
void sql_recordset::clean() {
    tk_trace(2, "sql_recordset::clean");
    send_batch();
    settle();
    // The set-aside row is dropped here, and only here and in append_record.
    m_has_set_aside = false;
    release_block();
}

void sql_recordset::report_row(const tk_exception& error, int32_t record, bool final) {
    // With an error handler, the table name and record number give the report its context. Without
    // one, the refusal is only traced.
    if (error_handler* handler = error_handler::instance_if_any()) {
        handler->set_context(name(), record);
        handler->handle(error, final);
        return;
    }
    tk_trace(3, "Record #%d refused: %s", record, error.text().c_str());
}

// Returns the number of rows refused and corrects record_count. Rows appended earlier are
// subtracted when refused, and the set-aside row is added when it is written.
int32_t sql_recordset::send_rejected_rows(bool final) {
    tk_trace(2, "sql_recordset::send_rejected_rows");
    // A batch still on its way ends first: sent, it counts; refused, its rows join the others.
    try {
        if (m_sender.busy()) settle();
    } catch (const sql_exception&) {
    }
    // Take the rows over first, so that the cursor is clean whatever happens below (the user
    // may stop the run while a refused row is reported).
    const batch kept = m_rejected ? std::move(m_flight) : batch();
    m_flight = batch();
    m_rejected = false;
    const std::string buffer = std::move(m_buffer);
    const std::string head = std::move(m_head);
    const std::vector<batch_row> rows = std::move(m_rows);
    const bool has_set_aside = m_has_set_aside;
    const std::string set_aside_head = std::move(m_set_aside_head);
    const std::string set_aside_values = std::move(m_set_aside_values);
    const int32_t set_aside_record = m_set_aside_record;
    clear_batch();
    m_buffer = std::string();
    m_has_set_aside = false;

    // The rows of the statement were counted when they were appended, the row set aside not.
    struct single {
        const std::string* head;
        std::string_view values;
        int32_t record;
        bool counted;
    };
    std::vector<single> singles;
    singles.reserve(kept.rows.size() + rows.size() + 1);
    auto add = [&singles](const std::string& statement_head, std::string_view text,
                          const std::vector<batch_row>& of) {
        for (const batch_row& row : of) {
            singles.push_back(
                {&statement_head, text.substr(row.begin, row.end - row.begin), row.record, true});
        }
    };
    // The refused flight comes first, then the pending statement, then the set-aside row, which
    // keeps the rows in the order they were appended.
    add(kept.head, kept.text, kept.rows);
    add(head, buffer, rows);
    if (has_set_aside) {
        singles.push_back({&set_aside_head, set_aside_values, set_aside_record, false});
    }
    int32_t count = record_count();

    int32_t refused = 0;
    int32_t sent = 0;
    std::string statement;
    for (size_t i = 0; i < singles.size(); ++i) {
        const single& row = singles[i];
        // Each row goes as its own statement: its head, its values and the closing parenthesis.
        statement.assign(*row.head);
        statement.append(row.values);
        statement.push_back(')');
        if (send(statement)) {
            ++sent;
            ++m_rows_sent;
            // A counted row that is sent changes nothing. The set-aside row, counted only now,
            // adds one.
            count += row.counted ? 0 : 1;
            continue;
        }
        const sql_exception error(m_database.connection());
        ++refused;
        count -= row.counted ? 1 : 0;
        const size_t left = singles.size() - i - 1;
        // Client errors (2000 and up) mean the connection itself failed: the other rows would
        // only fail the same way, one report each.
        const bool connection_lost = error.error_number() >= 2000;
        report_row(error, row.record, final);
        // After a lost connection the remaining rows are counted as refused and reported once, as
        // a group, rather than one by one.
        if (connection_lost && left > 0) {
            refused += static_cast<int32_t>(left);
            for (size_t j = i + 1; j < singles.size(); ++j) {
                count -= singles[j].counted ? 1 : 0;
            }
            char text[200];
            std::snprintf(text, sizeof text,
                          "The connection to the MySQL server failed: %zu more rows of this "
                          "batch were not written.",
                          left);
            if (error_handler* handler = error_handler::instance_if_any()) {
                handler->set_context(name());
                handler->handle(tk_exception(text, 0), final);
            } else {
                tk_trace(3, "%s", text);
            }
            break;
        }
    }
    tk_trace(2, "Rows sent one by one: %d written, %d refused", sent, refused);
    // The corrected count replaces the old one only after every row has been tried.
    set_record_count(count);
    return refused;
}

// udb_recordset: a cursor over one table, or over the result of a query, and on the destination
// side the appender of its rows.
//
// It carries the table name, the query text (empty for a table), the record count (0 until the
// implementation sets it), the table's schema, its indexes, its CHECK constraints and its comment.
// The dump reader implements it as ora_dump_table, the MySQL server as sql_recordset /
// sql_tmp_recordset, the MySQL script as dmp_recordset. Whoever asked the database for the cursor
// owns it (std::unique_ptr); a cursor refers to its database and must not outlive it.
//
// Reading: reset() goes to the first record; while !is_eof(), get_item() gives the current record
// (owned by the cursor, valid until the cursor moves or is destroyed) and next() moves on.
// Writing: convert_record() brings a source record to the schema's column types, append_record()
// writes it.
//
// Used by one thread at a time. Not copyable.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/udb_check.h"
#include "model/udb_column.h"
#include "model/udb_index.h"
#include "model/udb_record.h"
#include "model/udb_schema.h"

class udb_recordset {
public:
    // b_owner: whether the embedded schema owns its columns.
    udb_recordset(std::u16string name, std::u16string query, bool b_owner);
    udb_recordset(std::u16string name, bool b_owner);
    udb_recordset(const udb_recordset&) = delete;
    udb_recordset& operator=(const udb_recordset&) = delete;
    virtual ~udb_recordset();

    // Appends one row at the destination. The record's values may be converted in place. Throws
    // what the destination throws (sql_exception, tk_exception). The dump source ignores it.
    virtual void append_record(udb_record& record) = 0;
    // The current record, owned by the cursor and valid until the cursor moves or is destroyed;
    // nullptr when there is none. Default: nullptr.
    virtual udb_record* get_item();
    // Default: true.
    virtual bool is_eof();
    // Move to the next / previous record, back to the first. Defaults do nothing.
    virtual void next();
    virtual void prev();
    virtual void reset();

    // Which columns get_item decodes from now on: those whose entry is true, by schema position
    // (positions past the list count as false); the others stay empty. An empty list asks for
    // every column again. A source that reads every column at the same cost may ignore it (the
    // default does).
    virtual void set_wanted_columns(const std::vector<bool>& wanted);

    // True when the cursor runs over a query (the query text is not empty).
    bool is_query() const { return !m_query.empty(); }

    // Appends a column to the schema (which takes it over), renaming it while its name is taken:
    // the suffixes "_", "1", "_", "2", "_", "3", ... are appended one by one and accumulate
    // (ID, ID_, ID_1, ID_1_, ID_1_2, ...). Trace "udb_recordset::add_column (%s)".
    void add_column(std::unique_ptr<udb_column> column);
    // Changes the i-th value of the record to the vartype of the i-th schema column, in place,
    // for every field of the record: matching is by position, names are only traced. A record with
    // more fields than the schema has columns is an assertion failure. Exact numbers (VT_NUMERIC)
    // stay as they are for DECIMAL, currency and floating-point columns, whose writers print
    // their digits and whose server rounds them once, and become an integer column's integer only
    // when they are one of its range; a date column kept as text (date_as_text) takes text as it
    // is. A value that does not convert throws tk_exception (level 1)
    // naming the column and the value; the failing value is then left in an unspecified but
    // destructible state.
    void convert_record(udb_record& record) const;
    // convert_record for one value and its column.
    static void convert_value(ole_variant& value, const udb_column& column);

    const std::u16string& name() const { return m_name; }
    const std::u16string& query() const { return m_query; }
    int32_t record_count() const { return m_record_count; }
    void set_record_count(int32_t count) { m_record_count = count; }
    udb_schema& schema() { return m_schema; }
    const udb_schema& schema() const { return m_schema; }
    udb_indexes& indexes() { return m_indexes; }
    const udb_indexes& indexes() const { return m_indexes; }
    // The CHECK constraints the source keeps enabled, in its order.
    std::vector<udb_check>& checks() { return m_checks; }
    const std::vector<udb_check>& checks() const { return m_checks; }
    // The table's comment; empty when it has none.
    const std::u16string& comment() const { return m_comment; }
    void set_comment(std::u16string comment) { m_comment = std::move(comment); }

protected:
    void set_name(std::u16string name) { m_name = std::move(name); }
    void set_query(std::u16string query) { m_query = std::move(query); }

private:
    std::u16string m_name;
    std::u16string m_query;
    int32_t m_record_count = 0;
    udb_schema m_schema;
    udb_indexes m_indexes;
    std::vector<udb_check> m_checks;
    std::u16string m_comment;
};

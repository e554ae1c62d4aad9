// sql_indexes_initializer: the index clauses of one CREATE TABLE.
//
// Built for one table from the columns sql_schema_initializer made (MySQL names), the source's
// indexes, the auto-increment column's name and the source -> MySQL column-name mapping. The
// source's indexes are taken without repeats (udb_indexes::without_repeats: one index per column
// list, so no UNIQUE twin of the primary key). Index names MySQL would refuse get safe names.
// get_init_chunks writes PRIMARY KEY, UNIQUE and INDEX clauses within MySQL's limits (index
// count, at most 16 columns, no BLOB columns, the key length: text columns that pass it are
// indexed by their first characters, a prefix key), noting every index the server would refuse
// and every prefix key, and adds the index that MySQL demands for an auto-increment column when
// no written index starts with it. A functional index (an Oracle function-based one)
// becomes an index with functional key parts on servers that have them (MySQL 8.0.13 on) when
// its expressions translate; otherwise it is left out and noted for the run's report (notes()).
// An Oracle spatial index becomes a SPATIAL INDEX where the server can take it, else a note.
// Index clauses never fail.
//
// Owned by the table creator for one CREATE TABLE (server and script writers alike); the schema
// must outlive it. One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/t_names_map.h"
#include "model/udb_index.h"
#include "model/udb_object_note.h"
#include "model/udb_schema.h"
#include "model/udb_validator.h"

// One column of a key as the server gets it: its MySQL name and, for text, its length in
// characters (0 for other columns), whether it becomes TEXT, and the characters the key holds.
struct sql_key_part {
    std::u16string column;
    int64_t chars = 0;
    bool b_text = false;
    int64_t prefix = 0;
    // The key holds only the first `prefix` characters (a TEXT column is always written so).
    bool b_cut() const;
};
// The key parts of an index over `columns` (MySQL names) of `schema` within the server's key
// length (sql_limits): text columns cut to a prefix where their bytes pass what one column or the
// whole key may take. Empty, with the reason in `refusal`, when no such key can exist (a column
// not in the table, a BLOB, numbers that alone pass the key's length).
std::vector<sql_key_part> sql_key_parts(const udb_schema& schema,
                                        const std::vector<std::u16string>& columns,
                                        std::u16string& refusal);

class sql_indexes_initializer {
public:
    // `table` names the table in the notes.
    sql_indexes_initializer(const udb_schema& schema, const udb_indexes& indexes,
                            std::u16string auto_name, const t_names_map& column_map,
                            std::u16string table = {});
    sql_indexes_initializer(const sql_indexes_initializer&) = delete;
    sql_indexes_initializer& operator=(const sql_indexes_initializer&) = delete;
    virtual ~sql_indexes_initializer();

    // Appends one clause per index written, then the auto-increment index when needed.
    virtual void get_init_chunks(std::vector<std::u16string>& chunks);

    // The indexes with their MySQL index and column names, in source order.
    const udb_indexes& indexes() const { return m_indexes; }
    // What the table does not get as declared: the indexes left out (with the reason), the
    // prefix keys, the functional indexes the server cannot take.
    const std::vector<udb_object_note>& notes() const { return m_notes; }
    // The indexes get_init_chunks wrote whole, without a prefix (a foreign key can use them), and
    // the one it added for the auto-increment column; MySQL column names.
    const udb_indexes& written() const { return m_written; }

private:
    // The clause of an Oracle spatial index: SPATIAL INDEX over its geometry column when the
    // column is NOT NULL (as MySQL and MariaDB require); otherwise "" and a note saying why.
    std::u16string spatial_clause(const udb_index& index);
    // The key part of a functional index: a column's (true for `column`) or an expression's
    // clause; "" when the server cannot take it.
    std::u16string functional_part(const std::u16string& part, bool& column) const;

    udb_indexes m_indexes;
    const udb_schema& m_schema;
    std::u16string m_auto_name;
    std::unique_ptr<udb_validator> m_validator;
    const t_names_map& m_column_map;
    std::u16string m_table;
    std::vector<udb_object_note> m_notes;
    udb_indexes m_written;
};

// fixture_table and its parts: one table of a fixture dump as a test describes it: columns with
// their Oracle type texts, defaults and comments, INSERT INTO blocks of rows, indexes (plain,
// unique, bitmap, function-based), constraints (primary keys, unique keys, checks, foreign keys)
// and the table's comment.
//
// Plain records with a few chaining helpers, filled by a test and read by classic_dump_encoder.
// Rows hold one fixture_value per column in CREATE TABLE order, whatever order the INSERT INTO
// statement lists the columns in. Copyable; used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/fixture_value.h"

struct fixture_column {
    std::u16string name;
    // The type as the CREATE TABLE statement spells it: "NUMBER(4, 0)", "VARCHAR2(30 BYTE)",
    // "TIMESTAMP (6)", "LONG RAW", "NCLOB"...
    std::string type;
    // Text written after the type ("DEFAULT 0 NOT NULL ENABLE").
    std::string attributes;
    // A default written as exp does, in ALTER TABLE ... MODIFY ("C" DEFAULT <text>) after the
    // CREATE TABLE line ("SYSDATE", "'N'", "0").
    std::string default_text;
    // COMMENT ON COLUMN, in the session's character set.
    std::u16string comment;
    // Column header type code and length; -1: derived from the type text.
    int header_type = -1;
    int header_length = -1;
};

struct fixture_index {
    std::u16string name;
    std::vector<std::u16string> columns;
    bool unique = false;
    // CREATE BITMAP INDEX.
    bool bitmap = false;
    // When set, written in place of the quoted column list ("UPPER(\"ENAME\")").
    std::string expression;
    // An Oracle Spatial index: INDEXTYPE IS "MDSYS"."SPATIAL_INDEX" PARAMETERS (...).
    bool spatial = false;
};

// An ALTER TABLE ... ADD statement: keys after the table's rows, checks as CALTER TABLE with
// the statement in pieces, foreign keys in their own section after the last table. An enabled
// check or foreign key is written ENABLE NOVALIDATE and enabled again in the closing section
// (ALTER TABLE ... ENABLE CONSTRAINT), as exp does; a disabled one is written DISABLE.
struct fixture_constraint {
    enum class kind { primary_key, unique, foreign_key, check };
    kind type = kind::primary_key;
    std::u16string name;  // empty: ADD PRIMARY KEY (or CHECK) without a constraint name
    std::vector<std::u16string> columns;
    std::u16string referenced_table;
    std::vector<std::u16string> referenced_columns;
    std::string check_text;
    std::string on_delete;  // foreign keys: "CASCADE" or "SET NULL"
    bool disabled = false;
    // Primary keys: the statement stops after "PRIMARY KEY", as exp writes the key of an identity
    // column.
    bool without_columns = false;
};

// One INSERT INTO statement and the rows that follow it.
struct fixture_block {
    std::vector<std::vector<fixture_value>> rows;
    // The flag word after the column header's entry count (th8 and th9 layouts); 1 means rows
    // without the 2-byte trailer.
    uint16_t no_lob_tail = 0;
};

struct fixture_table {
    std::u16string name;
    // Empty: the CREATE TABLE statement has no TABLESPACE clause.
    std::u16string tablespace;
    // The types of other schemas the table uses, as FOREIGNTYPE groups before CREATE TABLE
    // ("\"MDSYS\".\"SDO_GEOMETRY\"").
    std::vector<std::string> foreign_types;
    std::vector<fixture_column> columns;
    // Column pieces of CREATE TABLE written verbatim after the columns (constraint clauses such as
    // "PRIMARY KEY (\"ID\")" or "CONSTRAINT \"C\" CHECK (...)"); they carry no row data.
    std::vector<std::string> extra_pieces;
    // Replaces the whole CREATE TABLE line when set (without its line end); for broken texts.
    std::string create_line_override;
    // The column order of the INSERT INTO statement and of the row data; empty: CREATE TABLE
    // order.
    std::vector<std::u16string> insert_order;
    std::vector<fixture_block> blocks;
    // No INSERT INTO statement at all.
    bool without_insert = false;
    std::vector<fixture_index> indexes;
    std::vector<fixture_constraint> constraints;
    // COMMENT ON TABLE, in the session's character set.
    std::u16string comment;
    // ORGANIZATION INDEX after the column list (the primary key then stands in extra_pieces).
    bool index_organized = false;

    fixture_table& column(std::u16string name, std::string type, std::string attributes = {});
    // Appends a row to the last block, opening the first block when there is none.
    fixture_table& row(std::vector<fixture_value> values);
    // Opens a new INSERT INTO block.
    fixture_table& block(uint16_t no_lob_tail = 0);
    fixture_table& index(std::u16string name, std::vector<std::u16string> columns,
                         bool unique = false);
    fixture_table& primary_key(std::u16string constraint_name, std::vector<std::u16string> columns);
    fixture_table& foreign_key(std::u16string constraint_name, std::vector<std::u16string> columns,
                               std::u16string referenced_table,
                               std::vector<std::u16string> referenced_columns,
                               std::string on_delete = {}, bool disabled = false);
    fixture_table& unique_key(std::u16string constraint_name, std::vector<std::u16string> columns);
    fixture_table& check(std::u16string constraint_name, std::string condition,
                         bool disabled = false);
    fixture_table& insert_columns(std::vector<std::u16string> order);

    // Index of the named column in `columns`; an unknown name is an assertion failure.
    size_t column_index(const std::u16string& column_name) const;
    // `columns` indexes in INSERT INTO order.
    std::vector<size_t> written_order() const;
    size_t row_count() const;
};

// sql_column_choice: the MySQL column type and collation of a source column, decided in one place
// for the server and the script.
//
// Types. Most source columns carry their MySQL type already (sql_type_map writes it). Two kinds
// are decided here, before the table is created:
// - numbers whose declaration bounds nothing useful (VT_NUMERIC: NUMBER, NUMBER(*,0), FLOAT(b)):
//   from what their values showed, the narrowest of INT, BIGINT and DECIMAL(p,s) (p <= 65,
//   s <= 30) that holds every value exactly; DOUBLE only when a value is beyond DECIMAL's reach.
//   Without values (no rows, --tab_def) the declaration decides: the widest exact DECIMAL it
//   allows (DECIMAL(65,30) when it allows any number), DOUBLE where none holds it.
// - dates (VT_DATE): the kind the values showed (DATE, TIME, DATETIME or CHAR(19), from the same
//   statistics the date post-processing used) and the fraction digits of a TIMESTAMP(n), n cut
//   to 6, on targets that keep fractions (sql_engine::b_fractional_seconds).
// - text (VT_BSTR): VARCHAR(n) up to the destination's limit (16,383 characters of utf8mb4) while
//   the row stays within 65,535 bytes; where it would not, the widest columns that no key uses
//   become TEXT (sql_fit_row, which the table creator runs).
// Collation. Text columns of a primary key or unique index, and the columns that refer to such
// keys (or are referred to) through a foreign key, compare exactly, as Oracle compares them:
// utf8mb4_bin from 4.1 on, VARCHAR ... BINARY before.
//
// Free functions over the model; they read sql_engine's version and capabilities. The
// conversion thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/udb_column.h"
#include "model/udb_index.h"
#include "model/udb_relationship.h"
#include "model/udb_schema.h"

// What the rows of a table showed about one column (filled by the driver's statistics pass).
struct sql_column_profile {
    int64_t values = 0;  // non-empty values seen
    // Numbers: whether every value is an integer of 32 / 64 bits, and the most digits before
    // and after the point of any value.
    bool b_int32 = true;
    bool b_int64 = true;
    int32_t integer_digits = 0;
    int32_t fraction_digits = 0;
    // Dates: the date kind the values need (udb_column::date_as_text, date_and_time, date_only,
    // time_only).
    int32_t date_kind = udb_column::date_and_time;

    // Takes the statistics of another column's values in, as if they were this column's.
    void merge(const sql_column_profile& other);
};

// The destination form of `source`: a copy whose type is decided as above (`profile` null: no
// values were looked at). Other columns come back unchanged.
udb_column sql_destination_column(const udb_column& source, const sql_column_profile* profile);
// Whether a destination column of type `type` holds every value of a column whose own
// destination type is `own` and whose values showed `profile` (null: no values were looked at,
// judged from `own`'s range). Used to give both ends of a foreign key one type, which MySQL requires.
bool sql_type_holds(const udb_column& type, const udb_column& own,
                    const sql_column_profile* profile);
// One column of a group of number columns that foreign keys join: the type it takes alone
// (sql_destination_column) and what its values showed (null: they were not looked at; it then
// counts with every value its own type holds).
struct sql_key_member {
    const udb_column* type = nullptr;
    const sql_column_profile* profile = nullptr;
};
// The one type of such a group, which MySQL requires at both ends of a foreign key: the narrowest
// of the members' own types and of the type learned from all their values together that holds
// the values of every member exactly (an integer type before a DECIMAL of as many digits; DOUBLE
// only where some value is beyond DECIMAL's reach). A reference learned alone may be narrower
// than the column it refers to, or wider (DECIMAL(65,30) for a NUMBER without values): the group
// gives both the type their values need. An empty group gives DECIMAL(65,30).
udb_column sql_shared_key_type(const std::vector<sql_key_member>& members);
// The same for a group of date columns: the kind all their values need (DATE, TIME, DATETIME, or
// CHAR(19) where times of day meet dates, as in one column) and the most fraction digits any of
// them keeps. A member without values counts with its own type.
udb_column sql_shared_date_type(const std::vector<sql_key_member>& members);
// True for the destination types of numbers (integers, DECIMAL, DOUBLE, FLOAT).
bool sql_is_number_type(VARTYPE type);
// True when the destination form of a learned number column is DOUBLE: some value (or the
// declaration) is beyond DECIMAL's reach.
bool sql_is_inexact_number(const udb_column& source, const udb_column& destination);

// The names of the columns of `table` that compare exactly: the columns of its primary-key and
// unique indexes, and its columns on either side of a foreign key in `relationships`.
std::vector<std::u16string> sql_key_columns(const std::u16string& table,
                                            const udb_indexes& indexes,
                                            const std::vector<udb_relationship>& relationships);

// One column at the other end of a foreign key: its table (and the table's owner, when the
// relationship names one) and its name.
struct sql_key_partner {
    std::u16string table;
    std::u16string owner;
    std::u16string column;
    bool b_parent = false;  // the other end is the referenced (parent) column
};
// The other ends of the foreign keys that `column` of `table` takes part in, as child or parent.
std::vector<sql_key_partner> sql_key_partners(const std::u16string& table,
                                              const std::u16string& column,
                                              const std::vector<udb_relationship>& relationships);

// The limits of a table on the destination (InnoDB), from sql_engine's version and capabilities.
struct sql_table_limits {
    int32_t bytes_per_char = 4;    // of text columns: 4 utf8mb4, 3 utf8, 1 before 4.1
    int32_t varchar_chars = 255;   // the longest VARCHAR(n)
    int64_t row_bytes = 65535;     // a row's columns, TEXT and BLOB counting their pointer only
    int64_t key_part_bytes = 767;  // one column of a key
    int64_t key_bytes = 3072;      // a whole key
    size_t indexes = 64;           // indexes of a table
    size_t key_columns = 16;       // columns of one index
};
sql_table_limits sql_limits();

// Whether a text column becomes VARCHAR(n) (else TEXT, MEDIUMTEXT or LONGTEXT by its size): its
// size is known and within VARCHAR's limit, and it is not marked udb_column::text_long.
bool sql_is_varchar(const udb_column& column);
// The most bytes a value of the column takes in a row, for the row limit: a VARCHAR its
// characters and its length bytes, TEXT and BLOB their pointer.
int64_t sql_row_bytes(const udb_column& column);
// Makes the columns fit one row: while the row would pass the limit, the text column that takes
// the most bytes and is no key column (`is_key`) becomes TEXT (udb_column::text_long). Key columns
// stay VARCHAR, so that their keys stay. False when the row still does not fit.
bool sql_fit_row(udb_schema& columns, const std::function<bool(const udb_column&)>& is_key);

// The text after a text column's type: " CHARACTER SET utf8mb4 " from 4.1 on, with
// "COLLATE utf8mb4_bin " for a column marked udb_column::text_binary; nothing before 4.1 or for
// other columns.
std::u16string sql_text_clause(const udb_column& column);
// The table option that makes the text columns' character set the table's own default:
// " DEFAULT CHARSET=utf8mb4" from 4.1 on, nothing before. Without it a table takes the
// database's default (often latin1), and a CHECK or a default with text beyond that character
// set is refused.
std::u16string sql_table_charset_clause();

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
// Collation. Text columns of a primary key or unique index, and the columns that refer to such
// keys (or are referred to) through a foreign key, compare exactly, as Oracle compares them:
// utf8mb4_bin from 4.1 on, VARCHAR ... BINARY before.
//
// Free functions over the model; they read sql_engine's version and capabilities. The
// conversion thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/udb_column.h"
#include "model/udb_index.h"
#include "model/udb_relationship.h"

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
};

// The destination form of `source`: a copy whose type is decided as above (`profile` null: no
// values were looked at). Other columns come back unchanged.
udb_column sql_destination_column(const udb_column& source, const sql_column_profile* profile);
// Whether a destination column of type `type` holds every value of a column whose own
// destination type is `own` and whose values showed `profile` (null: no values were looked at,
// judged from `own`'s range). Used to give both ends of a foreign key one type, which MySQL requires.
bool sql_type_holds(const udb_column& type, const udb_column& own,
                    const sql_column_profile* profile);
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

// The text after a text column's type: " CHARACTER SET utf8mb4 " from 4.1 on, with
// "COLLATE utf8mb4_bin " for a column marked udb_column::text_binary; nothing before 4.1 or for
// other columns.
std::u16string sql_text_clause(const udb_column& column);
// The table option that makes the text columns' character set the table's own default:
// " DEFAULT CHARSET=utf8mb4" from 4.1 on, nothing before. Without it a table takes the
// database's default (often latin1), and a CHECK or a default with text beyond that character
// set is refused.
std::u16string sql_table_charset_clause();

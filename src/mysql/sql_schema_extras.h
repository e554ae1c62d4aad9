// sql_schema_extras: the parts of a table's structure beyond columns, types and plain keys, as
// MySQL and MariaDB take them: comments, a default that is the time of the insert, CHECK
// constraints and the key parts of functional indexes; and which server versions take each.
//
// The server writer and the script writer use the same functions, so that a table looks the same
// on a server and after a script was replayed. A script targets "MySQL 4.1 or later" without
// knowing the server: what only newer servers take is written inside a versioned comment
// (/*!50605 DEFAULT CURRENT_TIMESTAMP */), which a server older than that version passes over.
// MariaDB passes over MySQL's versioned comments of versions from 5.7 on and has comments of its
// own (/*M!100201 ... */): what both take from different versions is written twice.
//
// Versions are sql_engine's numbers (major * 65536 + minor * 256 + patch). MariaDB numbers its
// versions from 10.0 on, above every MySQL version; MariaDB 5.5 stands with MySQL 5.5.
//
// Free functions without state: usable from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "model/udb_check.h"
#include "model/udb_column.h"
#include "mysql/sql_engine.h"

namespace sql_features {
// DEFAULT CURRENT_TIMESTAMP on a DATETIME column: MySQL 5.6.5, MariaDB 10.0.1.
constexpr uint32_t datetime_default_now = sql_version(5, 6, 5);
// Column and table comments of the new limits (1,024 and 2,048 characters): MySQL 5.5.3.
constexpr uint32_t long_comments = sql_version(5, 5, 3);
// CHECK constraints enforced: MySQL 8.0.16; MariaDB 10.2.1 (MariaDB 10.0 and 10.1 parse and
// ignore them).
constexpr uint32_t mysql_checks = sql_version(8, 0, 16);
constexpr uint32_t mariadb_first = sql_version(10, 0, 0);
constexpr uint32_t mariadb_checks = sql_version(10, 2, 1);
// Functional key parts (INDEX ((expression))): MySQL 8.0.13; no MariaDB version has them.
constexpr uint32_t functional_key_parts = sql_version(8, 0, 13);

bool enforces_checks(uint32_t version);
bool has_functional_key_parts(uint32_t version);
// The longest column and table comments the server keeps, in characters.
size_t column_comment_limit(uint32_t version);
size_t table_comment_limit(uint32_t version);
}  // namespace sql_features

// The version whose limits a script's comments follow: a new-syntax script keeps comments as
// long as current servers take them (an old server cuts them itself); the old syntax has none.
uint32_t sql_script_version(uint32_t script_version);

// " DEFAULT CURRENT_TIMESTAMP" (versioned for a script) for a column whose default is the time of
// the insert, when the column's MySQL type takes it (a DATETIME column, on a server that takes it
// there); "" when it does not (the caller reports the default as left out).
std::u16string sql_default_now_clause(const udb_column& column, uint32_t version, bool script);

// " COMMENT '...'" for a column (4.1 and later), "" for a column without a comment or a server
// without column comments; `cut` tells that the comment was cut to the server's limit.
std::u16string sql_column_comment_clause(const udb_column& column, uint32_t version, bool& cut);
// " COMMENT='...'" as an option of a table, cut to the server's limit (then `cut`).
std::u16string sql_table_comment_clause(std::u16string_view comment, uint32_t version, bool& cut);

// Translates an Oracle expression (a CHECK condition, a function-based index's expression) into
// MySQL: double-quoted names and unquoted words that are no keyword (AND, IN, NULL, ...) become
// the MySQL names of the columns (`column_name` maps a source column's name, and answers "" for a
// name that is no column of the table), quoted with backquotes; string literals are written as
// MySQL literals; numbers and operators stay; NVL becomes IFNULL. False for an expression that
// would not mean the same or that the server would refuse: a word that is no column, Oracle's ||
// concatenation, calls of any function but the few both sides share (UPPER, LOWER, TRIM, SUBSTR,
// ABS, ROUND, MOD, COALESCE, ...), and comment marks (a script writes the expression inside a
// versioned comment).
bool sql_translate_expression(
    std::u16string_view oracle,
    const std::function<std::u16string(const std::u16string&)>& column_name, std::u16string& mysql);

// "ADD CONSTRAINT `N` CHECK (...)" (or "ADD CHECK (...)" for a check without a name) for
// ALTER TABLE; "" when the condition does not translate. `condition` (when given) receives the
// translated condition.
std::u16string sql_check_clause(
    const udb_check& check, const std::function<std::u16string(const std::u16string&)>& column_name,
    std::u16string* condition = nullptr);

// exact_cells: one canonical text per value, so that a cell the server stores and the value the
// dump reader decoded compare as text, whatever the column's MySQL type prints. DECIMAL loses the
// zeros its scale adds ("12.500" is 12.5), DOUBLE and FLOAT become the 17 (9) digits of the binary
// number, DATETIME and TIME keep the fraction of a second their column keeps, a date in a
// CHAR(19) column is its 19 characters; integers, text and bytes are compared as they are.
//
// Helpers for the end-to-end tests of VELTAGENT against the private server; one thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/mysql/sql_test_server.h"
#include "values/ole_variant.h"

namespace exact_cells {

using cell = std::optional<std::string>;
using row = std::vector<cell>;

// A column as the server describes it.
struct server_column {
    std::string name;
    std::string type;  // information_schema DATA_TYPE: int, decimal, double, datetime, ...
    int fraction = 0;  // DATETIME_PRECISION
};

std::vector<server_column> server_columns(sql_test::probe& probe, const std::string& database,
                                          const std::string& table);
// The canonical text of what the server printed for a cell of `column`.
cell from_server(const cell& text, const server_column& column);
// The canonical text of a value the reader decoded, as a cell of `column` must hold it.
cell from_value(const ole_variant& value, const server_column& column);
// Every row of the table, canonical, in sorted order (the server's order is its key's).
std::vector<row> server_rows(sql_test::probe& probe, const std::string& database,
                             const std::string& table);
// The canonical text of an exact decimal number ("12.50" -> "12.5", "-0" -> "0").
std::string plain_number(std::string text);
// The canonical text of a double ("%.17g").
std::string double_text(double value);

}  // namespace exact_cells

/*
 * Turns table cells into one canonical text form, so that rows read back from a MySQL server and
 * ole_variant values can be compared cell by cell. from_server normalizes the server's text by
 * column type, and from_value prints a value the same way. server_columns reads each column's
 * name, data type and datetime precision from information_schema. server_rows reads every row,
 * normalizes each cell by its column position and sorts the rows so that server row order does not
 * matter.
 */
#include "tests/apps/exact_cells.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "toolkit/tk_text.h"
#include "values/ole_date.h"

namespace exact_cells {

namespace {

bool is_float(const server_column& c) { return c.type == "float"; }
bool is_floating(const server_column& c) { return c.type == "double" || is_float(c); }
bool is_exact_number(const server_column& c) {
    return c.type == "decimal" || c.type == "int" || c.type == "bigint" ||
           c.type == "smallint" || c.type == "tinyint" || c.type == "mediumint";
}

// Nine significant digits are enough for a float to survive a round trip, so server text and
// values print the same float identically.
std::string float_text(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

// "2022-06-02 08:45:40.346900" -> "2022-06-02 08:45:40.3469"; no fraction left: no point.
std::string without_fraction_zeros(std::string text) {
    const size_t point = text.find('.');
    if (point == std::string::npos) return text;
    while (text.size() > point + 1 && text.back() == '0') text.pop_back();
    // Once the trailing zeros are gone, a point with nothing after it is dropped too: "10.000"
    // becomes "10." and then "10".
    if (text.size() == point + 1) text.pop_back();
    return text;
}

std::string two(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "%02u", v);
    return text;
}

}  // namespace

// Worked example: "1.50" becomes "1.5", and "-0.00" becomes "-0", which is returned as "0".
std::string plain_number(std::string text) {
    if (text.find('.') != std::string::npos) text = without_fraction_zeros(text);
    if (text == "-0") return "0";
    return text;
}

// Seventeen significant digits let any double survive a round trip through text.
std::string double_text(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::vector<server_column> server_columns(sql_test::probe& probe, const std::string& database,
                                          const std::string& table) {
    std::vector<server_column> out;
    for (const auto& r : probe.query(
             "SELECT COLUMN_NAME, DATA_TYPE, IFNULL(DATETIME_PRECISION, 0) FROM "
             "information_schema.COLUMNS WHERE TABLE_SCHEMA='" +
             database + "' AND TABLE_NAME='" + table + "' ORDER BY ORDINAL_POSITION")) {
        // IFNULL makes non-temporal columns come back with fraction 0.
        out.push_back({*r[0], *r[1], std::atoi(r[2]->c_str())});
    }
    return out;
}

cell from_server(const cell& text, const server_column& column) {
    if (!text) return std::nullopt;
    // Float columns are parsed as float before printing, so they match from_value's float_text
    // output.
    if (is_float(column)) return float_text(std::strtof(text->c_str(), nullptr));
    if (is_floating(column)) return double_text(std::strtod(text->c_str(), nullptr));
    if (column.type == "decimal") return plain_number(*text);
    if (column.type == "datetime" || column.type == "timestamp" || column.type == "time") {
        return without_fraction_zeros(*text);
    }
    return text;
}

cell from_value(const ole_variant& value, const server_column& column) {
    if (value.is_empty()) return std::nullopt;
    const VARTYPE type = value.vartype();
    if (is_floating(column)) {
        double d = 0;
        if (type == VT_NUMERIC) {
            d = ole_numeric_to_r8(value.numeric());
            // A float column converts the number straight to float, so it is rounded only once.
            if (is_float(column)) return float_text(ole_numeric_to_r4(value.numeric()));
        } else if (type == VT_R4) {
            if (is_float(column)) return float_text(value.r4());
            d = static_cast<double>(value.r4());
        } else if (type == VT_R8) {
            d = value.r8();
        } else {
            // Other tags are compared through the number their to_string text parses to.
            d = std::strtod(value.to_string().c_str(), nullptr);
        }
        return is_float(column) ? float_text(static_cast<float>(d)) : double_text(d);
    }
    if (is_exact_number(column)) return plain_number(value.to_string());
    if (type == VT_DATE) {
        const ole_systemtime& t = value.systemtime();
        // Adding 10000 and dropping the first digit pads the year to four digits: 5 gives "10005",
        // which becomes "0005".
        const std::string date = std::to_string(t.year + 10000).substr(1) + "-" + two(t.month) +
                                 "-" + two(t.day);
        const std::string time = two(t.hour) + ":" + two(t.minute) + ":" + two(t.second);
        // The fraction the column keeps: cut, never rounded.
        std::string fraction;
        if (column.fraction > 0) {
            char digits[16];
            // With 346,900,000 ns and a fraction of 4, the first four of "346900000" give ".3469";
            // a fraction of 6 gives ".346900", which is trimmed to ".3469", as from_server trims
            // server text.
            std::snprintf(digits, sizeof digits, "%09u", value.nanoseconds());
            fraction = without_fraction_zeros("." + std::string(digits, column.fraction));
        }
        if (column.type == "date") return date;
        if (column.type == "time") return time + fraction;
        return date + " " + time + fraction;
    }
    // Text is compared as UTF-8, and byte arrays as their raw bytes.
    if (type == VT_BSTR) return tk_to_utf8(value.bstr());
    if (value.is_binary()) {
        const auto bytes = value.binary();
        return std::string(bytes.begin(), bytes.end());
    }
    return value.to_string();
}

std::vector<row> server_rows(sql_test::probe& probe, const std::string& database,
                             const std::string& table) {
    const std::vector<server_column> columns = server_columns(probe, database, table);
    std::vector<row> out;
    for (const auto& r : probe.query("SELECT * FROM `" + database + "`.`" + table + "`")) {
        row canonical;
        // Cells past the shorter of the row and the column list are dropped.
        for (size_t i = 0; i < r.size() && i < columns.size(); ++i) {
            canonical.push_back(from_server(r[i], columns[i]));
        }
        out.push_back(std::move(canonical));
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace exact_cells

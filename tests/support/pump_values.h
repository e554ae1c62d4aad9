// Values in the form Oracle stores them, for the Data Pump fixtures: NUMBER from decimal text,
// text in a character set, DATE and TIMESTAMP from calendar fields.
#pragma once

#include <string>
#include <vector>

#include "tests/support/oracle_value_encoding.h"
#include "tests/support/pump_dump_writer.h"
#include "toolkit/tk_text.h"

namespace pump_values {

inline pump_value num(const std::string& decimal) {
    return ora_number_bytes(decimal);
}
inline pump_value text(const std::string& utf8, uint16_t charset = 873) {
    std::string b = ora_encode_text(tk_from_utf8(utf8), charset);
    return std::vector<uint8_t>(b.begin(), b.end());
}
inline ora_moment moment(int y, int m, int d, int hh = 0, int mi = 0, int ss = 0,
                         uint32_t nanoseconds = 0) {
    ora_moment t;
    t.year = y;
    t.month = m;
    t.day = d;
    t.hour = hh;
    t.minute = mi;
    t.second = ss;
    t.nanoseconds = nanoseconds;
    return t;
}
inline pump_value date(int y, int m, int d, int hh = 0, int mi = 0, int ss = 0) {
    return ora_date_bytes(moment(y, m, d, hh, mi, ss));
}
inline pump_value timestamp(const ora_moment& t) {
    return ora_timestamp_bytes(t);
}

// A column of a table's descriptions.
inline pump_fixture_column column(const std::string& name, int type, int length = 22,
                                  int precision = -1, int scale = -1, std::string not_null = "0",
                                  int charset = 0) {
    pump_fixture_column c;
    c.name = name;
    c.type_num = type;
    c.length = length;
    c.precision = precision;
    c.scale = scale;
    c.not_null = std::move(not_null);
    c.charset_id = charset;
    return c;
}

}  // namespace pump_values

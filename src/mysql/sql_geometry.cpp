/*
 * Decides how geometry and JSON columns are written for the connected server, reading its version
 * and capabilities from the sql_engine singleton on every call. append_geometry_literal turns the
 * internal SRID-plus-WKB form into an INSERT literal. append_geometry_infile_field later parses
 * such a literal back into the "srid:hex" field of a LOAD DATA file. sql_geometry_infile_set
 * writes the SET item that rebuilds the geometry from that field.
 */
#include "mysql/sql_geometry.h"

#include "mysql/sql_engine.h"

namespace {

constexpr char k_hex[] = "0123456789ABCDEF";
constexpr uint32_t k_spatial = sql_version(4, 1, 0);
constexpr uint32_t k_st_names = sql_version(5, 6, 1);
constexpr std::string_view k_st_call = "ST_GeomFromWKB(0x";
constexpr std::string_view k_old_call = "GeomFromWKB(0x";

// True for servers from 4.1 on, which have spatial types.
bool spatial() {
    return sql_engine::instance().server_version() >= k_spatial;
}

// The ST_ names, which MySQL 8 keeps alone: servers from 5.6.1, and new-syntax scripts (for MySQL
// 5.6.4 and MariaDB on, the targets that keep fractions of a second).
bool st_names() {
    const sql_engine& engine = sql_engine::instance();
    return engine.server_version() >= k_st_names ||
           (engine.server_version() >= k_spatial && engine.b_fractional_seconds());
}

// Grows the string once, then writes two upper-case hex digits per byte, high half first: byte
// 0x3C gives "3" (from b >> 4) and "C" (from b & 15).
void append_hex_digits(std::string& out, std::span<const uint8_t> bytes) {
    const size_t start = out.size();
    out.resize(start + 2 * bytes.size());
    char* p = out.data() + start;
    for (uint8_t b : bytes) {
        *p++ = k_hex[b >> 4];
        *p++ = k_hex[b & 15];
    }
}

}  // namespace

std::u16string sql_geometry_type() {
    return spatial() ? u"GEOMETRY" : u"LONGBLOB";
}

std::u16string sql_json_type() {
    return sql_engine::instance().b_json() ? u"JSON" : u"LONGTEXT";
}

size_t append_geometry_literal(std::string& out, std::span<const uint8_t> value) {
    const size_t start = out.size();
    // Four bytes or fewer hold at most the SRID and no WKB, so the value becomes NULL; the 4
    // returned is the length of that word.
    if (value.size() <= 4) {
        out += "NULL";
        return 4;
    }
    // The SRID is little-endian: bytes E6 10 00 00 give 0xE6 + 0x10 * 256 = 4326.
    const uint32_t srid = static_cast<uint32_t>(value[0]) | (static_cast<uint32_t>(value[1]) << 8) |
                          (static_cast<uint32_t>(value[2]) << 16) |
                          (static_cast<uint32_t>(value[3]) << 24);
    const std::span<const uint8_t> wkb = value.subspan(4);
    // Without spatial types the column is a LONGBLOB, so only the WKB goes in, as a hex literal,
    // and the SRID is dropped.
    if (!spatial()) {
        out += "0x";
        append_hex_digits(out, wkb);
        return out.size() - start;
    }
    out += st_names() ? k_st_call : k_old_call;
    append_hex_digits(out, wkb);
    out += ", ";
    out += std::to_string(srid);
    out += ")";
    return out.size() - start;
}

size_t append_geometry_infile_field(std::string& out, std::string_view literal) {
    size_t at = 0;
    // Only a call literal is converted; a plain "0x..." or NULL literal returns 0 and appends
    // nothing.
    if (literal.substr(0, k_st_call.size()) == k_st_call) {
        at = k_st_call.size();
    } else if (literal.substr(0, k_old_call.size()) == k_old_call) {
        at = k_old_call.size();
    } else {
        return 0;
    }
    const size_t comma = literal.find(", ", at);
    const size_t close = literal.find(')', at);
    if (comma == std::string_view::npos || close == std::string_view::npos || close < comma) {
        return 0;
    }
    const std::string_view hex = literal.substr(at, comma - at);
    const std::string_view srid = literal.substr(comma + 2, close - comma - 2);
    for (char c : srid) {
        if (c < '0' || c > '9')
            return 0;
    }
    for (char c : hex) {
        const bool digit =
            (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        if (!digit)
            return 0;
    }
    out += srid;
    out.push_back(':');
    out += hex;
    // Example: "ST_GeomFromWKB(0x0101, 4326)" appends "4326:0101" and returns the index just past
    // ')', which is the literal's length; text after it stays with the caller.
    return close + 1;
}

std::string sql_geometry_infile_set(std::string_view quoted_column, std::string_view variable) {
    const char* call = st_names() ? "ST_GeomFromWKB" : "GeomFromWKB";
    std::string v(variable);
    // For "`g`" and "@v3": SUBSTRING_INDEX(@v3, ':', -1) is the hex after the colon and
    // SUBSTRING_INDEX(@v3, ':', 1) the SRID before it, cast to a number.
    return std::string(quoted_column) + " = " + call + "(UNHEX(SUBSTRING_INDEX(" + v +
           ", ':', -1)), CAST(SUBSTRING_INDEX(" + v + ", ':', 1) AS UNSIGNED))";
}

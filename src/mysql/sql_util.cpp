#include "mysql/sql_util.h"

#include <mysql.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "model/udb_column.h"
#include "model/udb_field.h"
#include "mysql/sql_geometry.h"
#include "mysql/sql_type_map.h"
#include "toolkit/tk_exception.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_text.h"
#include "values/ole_date.h"
#include "values/ole_number.h"

namespace {

const char16_t k_empty_literal[] = u"\"\"";
constexpr char k_hex_digits[] = "0123456789ABCDEF";

// Wide text of a view for the traces (which take zero-terminated text).
std::u16string trace_text(std::u16string_view text) {
    return std::u16string(text);
}

bool is_hex_digit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
bool is_digit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// The letter after the backslash that a character takes inside a quoted MySQL string, or 0 when
// it stands for itself. Backslash and apostrophe would end or change the string, a NUL would cut
// the statement for any C-string API. CR, LF and tab are escaped so that a script keeps them as
// they are: the command-line client that replays it drops a CR before a line end. Ctrl-Z ends a
// file read in text mode on Windows.
char escape_letter(char16_t c) {
    switch (c) {
        case u'\\':
            return '\\';
        case u'\'':
            return '\'';
        case 0:
            return '0';
        case u'\r':
            return 'r';
        case u'\n':
            return 'n';
        case u'\t':
            return 't';
        case 0x1A:
            return 'Z';
        default:
            return 0;
    }
}

void escape_into(std::u16string& out, std::u16string_view text) {
    for (char16_t c : text) {
        if (const char letter = escape_letter(c)) {
            out.push_back(u'\\');
            out.push_back(static_cast<char16_t>(letter));
        } else {
            out.push_back(c);
        }
    }
}

std::u16string quoted(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size() + 2);
    out.push_back(u'\'');
    escape_into(out, text);
    out.push_back(u'\'');
    return out;
}

// "0x" and two hexadecimal digits per byte, every byte (the value's own printed form stops at
// 327,680 bytes, which would cut large binary values).
void append_hex(std::string& out, std::span<const uint8_t> bytes) {
    const size_t start = out.size();
    out.resize(start + 2 + bytes.size() * 2);
    char* p = out.data() + start;
    *p++ = '0';
    *p++ = 'x';
    for (uint8_t b : bytes) {
        *p++ = k_hex_digits[b >> 4];
        *p++ = k_hex_digits[b & 15];
    }
}

// MySQL has no literal for an infinite or NaN double: its printed form ("inf", "nan") would read
// as a column name and the server would refuse the whole statement. Such a value is written as a
// missing one, and the loss is traced.
bool has_no_literal(const ole_variant& value) {
    const VARTYPE type = value.vartype();
    if ((type == VT_R8 && !std::isfinite(value.r8())) ||
        (type == VT_R4 && !std::isfinite(value.r4()))) {
        tk_trace(3, "The floating-point value %s has no MySQL literal: written as NULL",
                 value.to_string().c_str());
        return true;
    }
    return false;
}

// The whole text of a value, as the literals need it: every code unit of a text and every byte
// of a binary value; the value's printed form otherwise; no text for a double without a literal.
std::u16string full_text(const ole_variant& value) {
    if (has_no_literal(value)) {
        return std::u16string();
    }
    if (value.vartype() == VT_BSTR) {
        return value.bstr();
    }
    if (value.is_binary()) {
        if (value.binary_size() == 0) {
            return std::u16string();
        }
        std::string hex;
        append_hex(hex, value.binary());
        return tk_widen_ascii(hex);
    }
    return value.to_wstring();
}

// The literal of an empty value in `column`: the column's default for a NOT NULL column, NULL
// otherwise.
std::u16string null_literal(const udb_column& column) {
    tk_trace(1, "Put NULL-field");
    if (column.b_not_null()) {
        return to_mysql_str(full_text(column.default_value()), column.vartype());
    }
    return u"NULL";
}

size_t append_wide(std::string& out, const std::u16string& text) {
    tk_append_utf8(out, text);
    return text.size();
}

size_t append_null_literal(std::string& out, const udb_column& column) {
    if (!column.b_not_null()) {
        tk_trace(1, "Put NULL-field");
        out.append("NULL", 4);
        return 4;
    }
    return append_wide(out, null_literal(column));
}

// The text reads as a number, as a whole (white space around it allowed).
bool read_double(const std::u16string& text, double& value) {
    std::string narrow;
    for (char16_t c : text) {
        if (c >= 0x80) {
            return false;
        }
        narrow.push_back(static_cast<char>(c));
    }
    const char* begin = narrow.c_str();
    char* end = nullptr;
    errno = 0;
    value = std::strtod(begin, &end);
    if (end == begin) {
        return false;
    }
    while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n') {
        ++end;
    }
    return *end == 0;
}

// The text as the C library's atoi reads it (white space, sign, digits), held to 32 bits.
int32_t read_int32(const std::u16string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int64_t value = 0;
    for (; i < text.size() && is_digit(text[i]); ++i) {
        value = value * 10 + (text[i] - u'0');
        if (value > 0x80000000ll) {
            value = 0x80000000ll;
        }
    }
    value = negative ? -value : value;
    if (value > 0x7FFFFFFFll) {
        value = 0x7FFFFFFFll;
    }
    return static_cast<int32_t>(value);
}

}  // namespace

size_t append_escaped_text(std::string& out, std::u16string_view text) {
    // Most text needs no escape: copy runs between the characters that do.
    size_t run = 0;
    size_t extra = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (const char letter = escape_letter(text[i])) {
            tk_append_utf8(out, text.substr(run, i - run));
            out.push_back('\\');
            out.push_back(letter);
            ++extra;
            run = i + 1;
        }
    }
    tk_append_utf8(out, text.substr(run));
    return text.size() + extra;
}

namespace {

// One byte of a value in LOAD DATA text: the escape character, NUL and the separators escaped.
void append_infile_byte(std::string& out, char c) {
    switch (c) {
        case '\\': out.append("\\\\", 2); break;
        case '\0': out.append("\\0", 2); break;
        case '\t': out.append("\\t", 2); break;
        case '\n': out.append("\\n", 2); break;
        case '\r': out.append("\\r", 2); break;
        default: out.push_back(c); break;
    }
}

// Whether a byte inside a literal quoted by `quote` is more than itself: the quote, the escape
// character, or a byte LOAD DATA text escapes.
inline bool needs_care(char c, char quote) {
    return c == quote || c == '\\' || c == '\0' || c == '\t' || c == '\n' || c == '\r';
}

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool is_number_char(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// One literal starting at values[i] as a LOAD DATA field; i moves past it. False for a form this
// function does not know.
bool append_infile_field(std::string& out, std::string_view values, size_t& i) {
    const size_t n = values.size();
    const char c = values[i];
    if (c == '\'' || c == '"') {
        for (++i;;) {
            // Bytes that need nothing go in runs.
            const size_t run = i;
            while (i < n && !needs_care(values[i], c)) ++i;
            out.append(values.data() + run, i - run);
            if (i >= n) return false;
            const char d = values[i];
            if (d == c) {
                if (i + 1 < n && values[i + 1] == c) {
                    out.push_back(c);
                    i += 2;
                    continue;
                }
                ++i;
                return true;
            }
            if (d != '\\') {
                append_infile_byte(out, d);
                ++i;
                continue;
            }
            if (i + 1 >= n) return false;
            const char e = values[i + 1];
            i += 2;
            switch (e) {
                // The escapes both read alike.
                case '\\': case '0': case 'n': case 'r': case 't': case 'b': case 'Z':
                    out.push_back('\\');
                    out.push_back(e);
                    break;
                case '\'': case '"':
                    out.push_back(e);
                    break;
                // "\%" and "\_" keep their backslash in SQL text, not in LOAD DATA.
                default:
                    return false;
            }
        }
    }
    if (c == '0' && i + 1 < n && (values[i + 1] == 'x' || values[i + 1] == 'X')) {
        for (i += 2; i + 1 < n && hex_digit_value(values[i]) >= 0; i += 2) {
            const int high = hex_digit_value(values[i]);
            const int low = hex_digit_value(values[i + 1]);
            if (low < 0) return false;
            append_infile_byte(out, static_cast<char>(high * 16 + low));
        }
        return i == n || values[i] == ',';
    }
    if (c == 'S' || c == 'G') {
        // A geometry: its SRID and WKB as one field, which the statement's SET clause reads.
        const size_t length = append_geometry_infile_field(out, values.substr(i));
        i += length;
        return length > 0;
    }
    if (values.substr(i, 4) == "NULL") {
        out.append("\\N", 2);
        i += 4;
        return true;
    }
    const size_t begin = i;
    while (i < n && is_number_char(values[i])) ++i;
    out.append(values.substr(begin, i - begin));
    return i > begin;
}

}  // namespace

bool append_infile_line(std::string& out, std::string_view values) {
    const size_t start = out.size();
    size_t i = 0;
    for (;;) {
        if (i >= values.size() || !append_infile_field(out, values, i)) {
            out.resize(start);
            return false;
        }
        if (i == values.size()) break;
        if (values.compare(i, 2, ", ") != 0) {
            out.resize(start);
            return false;
        }
        i += 2;
        out.push_back('\t');
    }
    out.push_back('\n');
    return true;
}

std::u16string to_mysql_str(std::u16string_view text, VARTYPE vartype) {
    if (tk_log::wants(1)) {
        tk_wtrace(1, u"to_mysql_str(%s)", trace_text(text).c_str());
    }
    if (text.empty()) {
        return k_empty_literal;
    }
    if (!ole_is_binary_type(vartype)) {
        if (vartype == VT_DATE) {
            const std::u16string canonical = ole_date(text).to_wstring();
            return quoted(canonical);
        }
        if (vartype == VT_BSTR) {
            return quoted(text);
        }
        std::u16string out;
        out.reserve(text.size());
        escape_into(out, text);
        return out;
    }

    tk_trace(1, "GOT BLOB");
    if (text.size() == 1) {
        return quoted(text);
    }
    if (text.size() >= 45) {
        ole_guid_extractor guid(text);
        std::u16string digits = guid.get_guid();
        if (guid.found() && !digits.empty()) {
            tk_trace(1, "BLOB IS AN GUID");
            return u"0x" + digits;
        }
    }
    bool valid = false;
    if (text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        valid = true;
        for (size_t i = 2; i < text.size() && valid; ++i) {
            valid = is_hex_digit(text[i]);
        }
    } else if (is_digit(text[0]) && is_digit(text[1])) {
        valid = true;
        for (size_t i = 2; i < text.size() && valid; ++i) {
            valid = is_digit(text[i]);
        }
    }
    if (valid) {
        tk_trace(1, "BLOB IS VALID");
        return std::u16string(text);
    }
    // Escaped like any text: an apostrophe inside must not end the literal.
    return quoted(text);
}

size_t append_fld_literal(std::string& out, const udb_field& field, const udb_column& column) {
    const VARTYPE type = field.get_type();
    switch (type) {
        case VT_EMPTY:
        case VT_NULL:
            return append_null_literal(out, column);
        case VT_BSTR: {
            const std::u16string& text = field.bstr();
            if (text.empty()) {
                out.append("\"\"", 2);
                return 2;
            }
            out.push_back('\'');
            const size_t n = append_escaped_text(out, text);
            out.push_back('\'');
            return n + 2;
        }
        case VT_ARRAY_UI1: {
            if (column.b_geometry())
                return append_geometry_literal(out, field.binary());
            const size_t size = field.binary_size();
            if (size == 0) {
                // An empty BLOB is a value of no bytes, not a missing one.
                out.append("\"\"", 2);
                return 2;
            }
            append_hex(out, field.binary());
            return 2 + 2 * size;
        }
        case VT_R4:
        case VT_R8: {
            if (has_no_literal(field)) {
                return append_null_literal(out, column);
            }
            // The shortest text that reads back as the same double, in exponent form so that the
            // server reads it as a double too (a plain literal would be an exact DECIMAL first).
            // A float is written as its double, which the server stores back as that float.
            char text[ole_float_text_max];
            const double value = type == VT_R4 ? static_cast<double>(field.r4()) : field.r8();
            const auto end = std::to_chars(text, text + sizeof text, value,
                                           std::chars_format::scientific);
            out.append(text, end.ptr);
            return static_cast<size_t>(end.ptr - text);
        }
        case VT_NUMERIC: {
            // Exact digits: plain for DECIMAL and integer columns, exponent form (a DOUBLE the
            // server rounds once) for floating-point columns, whose plain literal of more than
            // 65 digits the server would cut.
            char text[ole_numeric::text_max];
            const VARTYPE to = column.vartype();
            const size_t n = to == VT_R8 || to == VT_R4
                                 ? ole_numeric_to_sci_chars(field.numeric(), text)
                                 : ole_numeric_to_chars(field.numeric(), text);
            out.append(text, n);
            return n;
        }
        case VT_DATE: {
            // The fraction of a second as the column keeps it: cut to its digits, never rounded
            // into the next second.
            const int digits = column.vartype() == VT_DATE ? column.fraction_digits() : 0;
            char text[ole_date::text_max];
            const size_t n =
                ole_date::to_chars(field.systemtime(), field.nanoseconds(), digits, text);
            if (n == 0) {
                return append_null_literal(out, column);
            }

            out.push_back('\'');
            out.append(text, n);
            out.push_back('\'');
            // Printed dates are digits, dashes, colons, dots and spaces: one byte per character.
            return n + 2;
        }
        default:
            break;
    }
    // Numbers and the other scalar types: their printed form, unquoted.
    const size_t start = out.size();
    field.append_string(out);
    if (out.size() == start) {
        // The empty-text literal, which only text and binary columns keep as it is.
        if (type == VT_BLOB) {
            out.append("\"\"", 2);
            return 2;
        }
        return append_null_literal(out, column);
    }
    bool plain = true;
    for (size_t i = start; i < out.size() && plain; ++i) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        plain = c != '\\' && c != '\'' && c != 0 && c < 0x80;
    }
    if (plain) {
        return out.size() - start;
    }
    const std::u16string text = tk_from_utf8(std::string_view(out).substr(start));
    out.resize(start);
    return append_wide(out, to_mysql_str(text, type));
}

std::u16string make_mysql_def_val(const udb_column& column) {
    const std::u16string text = full_text(column.default_value());
    if (tk_log::wants(1)) {
        tk_wtrace(1, u"make_mysql_def_val(%d,%s)", static_cast<int>(column.vartype()),
                  text.c_str());
    }
    if (text.empty()) {
        tk_trace(1, "Got empty def value");
        return std::u16string();
    }
    const VARTYPE type = column.vartype();
    if (ole_is_small_integer_type(type) || type == VT_BOOL) {
        // Kept only as the decimal form of its own 32-bit value ("042" and "4.0" are not).
        char digits[16];
        const auto result = std::to_chars(digits, digits + sizeof digits, read_int32(text));
        if (tk_widen_ascii(std::string_view(digits, result.ptr - digits)) == text) {
            tk_trace(1, "Int/long default value is correct");
            return text;
        }
        return std::u16string();
    }
    switch (type) {
        case VT_I8: {
            // A BIGINT keeps the decimal form of its own 64-bit value, as the smaller integers do.
            const std::string narrow = tk_to_utf8(text);
            int64_t value = 0;
            const auto parsed =
                std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
            if (parsed.ec != std::errc() || parsed.ptr != narrow.data() + narrow.size()) {
                return std::u16string();
            }
            char digits[24];
            const auto written = std::to_chars(digits, digits + sizeof digits, value);
            return std::string_view(digits, written.ptr - digits) == narrow ? text
                                                                            : std::u16string();
        }
        case VT_BSTR:
            tk_wtrace(1, u"Got BSTR def value: %s", text.c_str());
            return to_mysql_str(text, VT_BSTR);
        case VT_R4:
        case VT_R8:
        case VT_CY:
        case VT_DECIMAL: {
            double value = 0;
            // An infinite default ("inf", "1e999") is refused by MySQL like any other text.
            if (!read_double(text, value) || !std::isfinite(value)) {
                return std::u16string();
            }
            if (value != 0) {
                return text;
            }
            if (text == u"0") {
                return text;
            }
            for (char16_t c : text) {
                if (std::u16string_view(u"eE-+.,0").find(c) == std::u16string_view::npos) {
                    return std::u16string();
                }
            }
            return text;
        }
        case VT_DATE: {
            tk_trace(1, "Got DATE def value");
            const std::u16string canonical = ole_date(text).to_wstring();
            tk_wtrace(1, u"After canonization: %s", canonical.c_str());
            if (canonical.empty()) {
                return std::u16string();
            }
            return u"\"" + canonical + u"\"";
        }
        default:
            return std::u16string();
    }
}

ole_variant get_variant(VARTYPE vartype, const char* text, size_t length) {
    tk_trace(1, "get_variant(char)");
    if (text == nullptr) {
        return ole_variant();
    }
    if (tk_log::wants(1)) {
        const std::string src(text, length);
        tk_trace(1, "Type=%d, src=%s", static_cast<int>(vartype), src.c_str());
    }
    if (vartype == VT_BOOL) {
        return ole_variant(length != 0);
    }
    return ole_variant::from_string(std::string_view(text, length), vartype);
}

ole_variant get_variant(VARTYPE vartype, const char16_t* text, size_t length) {
    tk_trace(1, "get_variant(wchar_t)");
    if (text == nullptr) {
        return ole_variant();
    }
    if (tk_log::wants(1)) {
        const std::u16string src(text, length);
        tk_wtrace(1, u"Type=%d, src=%s", static_cast<int>(vartype), src.c_str());
    }
    if (vartype == VT_BOOL) {
        return ole_variant(length != 0);
    }
    if (vartype == VT_BSTR) {
        // Every code unit of the cell's text, NULs included.
        return ole_variant(std::u16string_view(text, length));
    }
    return ole_variant::from_wstring(std::u16string_view(text, length), vartype);
}

ole_variant get_variant(int mysql_type, unsigned long length, unsigned int flags,
                        const char* cell) {
    tk_trace(1, "get_variant(2), type=%d, lenght=%lu", mysql_type, length);
    if (cell == nullptr) {
        tk_trace(1, "process NULL-values");
        return ole_variant();
    }
    if (is_mysql_blob_type(mysql_type)) {
        if ((flags & BINARY_FLAG) != 0) {
            tk_trace(1, "Extract BINARY value");
            return ole_variant(static_cast<size_t>(length), reinterpret_cast<const uint8_t*>(cell));
        }
        tk_trace(1, "Extract TEXT value");
        return ole_variant(tk_from_utf8(std::string_view(cell, length)));
    }
    return get_variant(mysql_type_to_vartype(mysql_type, flags), cell, length);
}

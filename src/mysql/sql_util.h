// sql_util: the SQL literals of values and the values of result cells.
//
// append_fld_literal writes a record field as an INSERT literal, deciding what a NULL becomes:
// the one literal writer of both destinations, so a value reads the same on a server and in a
// script. to_mysql_str writes one text as the literal of a value type (defaults, NULLs of NOT NULL
// columns); make_mysql_def_val writes a column's default as a DEFAULT literal, or nothing when
// MySQL would refuse it; get_variant makes a value from the text or bytes of a cell the server
// sent back.
//
// Text literals are enclosed in apostrophes with every backslash, apostrophe and NUL escaped
// ("\\", "\'", "\0"); exact numbers (VT_NUMERIC, DECIMAL, integers) are written unquoted in plain
// notation with every digit, or in exponent form for a DOUBLE column; BINARY_FLOAT and
// BINARY_DOUBLE values as the shortest exponent text that reads back as the same value; dates
// with the fraction of a second their column keeps, cut, never rounded; binary values whole as
// "0x" and two hexadecimal digits per byte; the empty text and the empty byte array are the
// literal "" (two double quotes), which MySQL reads as an empty string. An infinite or NaN double, for which MySQL has no
// literal, is written as a missing value (NULL, or the default of a NOT NULL column) and traced.
//
// append_fld_literal is the loading hot path: it writes straight into a UTF-8 statement buffer,
// with no wide temporary.
//
// Free functions without state: usable from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "values/ole_types.h"
#include "values/ole_variant.h"

class udb_column;
class udb_field;

// The literal of `text` read as a value of `vartype`.
std::u16string to_mysql_str(std::u16string_view text, VARTYPE vartype);
// The DEFAULT literal of the column's default value, or an empty string when the column should
// get no DEFAULT clause.
std::u16string make_mysql_def_val(const udb_column& column);

// Appends the literal of the field in an INSERT into `column`, in UTF-8, to `out`: NULL for an
// empty value in a nullable column, the column's default for an empty value in a NOT NULL column,
// the field's literal otherwise. Returns the length of the literal in UTF-16 code units (what a
// wide statement of the same text would count).
size_t append_fld_literal(std::string& out, const udb_field& field, const udb_column& column);
// Appends the text in UTF-8 with backslash, apostrophe, NUL, CR, LF, tab and Ctrl-Z escaped (no
// enclosing quotes), as every literal of both destinations is.
// Returns the number of UTF-16 code units written.
size_t append_escaped_text(std::string& out, std::u16string_view text);

// Appends one line of LOAD DATA INFILE text (the statement's default format: fields separated by
// TAB, the line ended by LF, backslash the escape; read in the connection's character set) that
// holds the
// same values as `values`, the literals of one INSERT row as append_fld_literal writes them,
// separated by ", ". NULL becomes \N, quoted text and dates lose their quotes, a 0x literal
// becomes its bytes, and backslash, NUL, TAB, LF and CR inside a value are escaped. Returns
// false, with `out` as it was, for a literal of another form (the row then goes by INSERT).
bool append_infile_line(std::string& out, std::string_view values);

// A value of `vartype` made from the text of a cell; a null text gives an empty value. VT_BOOL is
// true exactly when the text is not empty; every other type is parsed by ole_variant.
ole_variant get_variant(VARTYPE vartype, const char* text, size_t length);
ole_variant get_variant(VARTYPE vartype, const char16_t* text, size_t length);
inline ole_variant get_variant(VARTYPE vartype, std::u16string_view text) {
    return get_variant(vartype, text.data(), text.size());
}
// A value made from a result cell (null for SQL NULL) of the MySQL column type `mysql_type`
// (enum_field_types) with the column's flags: binary BLOB columns give byte arrays, text BLOB
// columns VT_BSTR (the cell decoded from UTF-8), every other column the type of the read-back
// type map.
ole_variant get_variant(int mysql_type, unsigned long length, unsigned int flags, const char* cell);

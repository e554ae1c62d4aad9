// The SQL literals of values (sql_util) and the type maps, without a server.
#include <gtest/gtest.h>
#include <mysql.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/udb_column.h"
#include "model/udb_field.h"
#include "mysql/sql_engine.h"
#include "mysql/sql_type_map.h"
#include "mysql/sql_util.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_text.h"
#include "values/ole_variant.h"

namespace {

class literal_test : public ::testing::Test {
protected:
    // Every test starts against a 5.0.51 server. The functions under test are never passed this
    // engine, yet their output follows the version and case setting made on it. A test that
    // changes them, such as the type map or geometry tests, therefore sees the new setting in each
    // later call it makes.
    literal_test() { engine.set_server_version(sql_version(5, 0, 51)); }
    // The engine whose server version and case setting the literal writers and the type map
    // follow; the tests change it only through its setters.
    sql_engine engine;
};

// Builds a one-column description for append_fld_literal, make_mysql_def_val and the type map. The
// defaults give a nullable column of size 20 with no default value and flags 0. The flags carry
// the date kind, the decimal precision or the blob and text kind, as the cases below show.
udb_column column_of(VARTYPE type, bool not_null = false, const ole_variant& def = ole_variant(),
                     int32_t size = 20, int32_t flags = 0) {
    return udb_column(size, u"C", type, not_null, false, def, flags);
}

// One row of the to_mysql_str table: the source text, the type it is written for, and the exact
// literal expected.
struct text_case {
    std::u16string text;
    VARTYPE type;
    std::u16string literal;
};

TEST_F(literal_test, to_mysql_str_writes_each_kind_of_literal) {
    // The type picks the form. Text is quoted with backslash escapes, and an empty text is the
    // double-quoted empty literal whatever the type. Numbers pass as they are. A DATE text,
    // compact or dashed, is quoted as a full date and time, or as a date alone at midnight. Binary
    // text keeps a 0x or 0X hex form and plain digits, quotes anything else, and turns a braced
    // GUID inside a text into its 32 hex digits.
    const text_case cases[] = {
        {u"O'Brien\\x", VT_BSTR, u"'O\\'Brien\\\\x'"},
        {u"", VT_BSTR, u"\"\""},
        {u"", VT_I4, u"\"\""},
        {u"42", VT_I4, u"42"},
        {u"1.5", VT_R8, u"1.5"},
        {u"2004-05-06 07:08:09", VT_DATE, u"'2004-05-06 07:08:09'"},
        {u"20040506070809", VT_DATE, u"'2004-05-06 07:08:09'"},
        {u"2004-05-06 00:00:00", VT_DATE, u"'2004-05-06'"},
        {u"0x0A1B", VT_ARRAY_UI1, u"0x0A1B"},
        {u"0X0a1b", VT_BLOB, u"0X0a1b"},
        {u"1234", VT_BLOB, u"1234"},
        {u"12ab", VT_BLOB, u"'12ab'"},
        {u"x", VT_BLOB, u"'x'"},
        {u"blob guid={12345678-1234-5678-9ABC-DEF012345678}", VT_BLOB,
         u"0x12345678123456789ABCDEF012345678"},
        // An apostrophe inside a quoted binary text must not end the literal.
        {u"it's", VT_BLOB, u"'it\\'s'"},
        // A NUL is written as the escape \0, so the statement keeps every character after it.
        {std::u16string(u"a\0b", 3), VT_BSTR, u"'a\\0b'"},
        // Line ends and tabs as escapes: the client replaying a script drops a CR before a LF.
        {u"one\r\ntwo\tthree\x1A", VT_BSTR, u"'one\\r\\ntwo\\tthree\\Z'"},
    };
    // Compared as UTF-8 so that a failure prints readably, with the source text and type beside
    // it.
    for (const text_case& c : cases) {
        EXPECT_EQ(tk_to_utf8(to_mysql_str(c.text, c.type)), tk_to_utf8(c.literal))
            << tk_to_utf8(c.text) << " type " << c.type;
    }
}

// The literal the one writer of both destinations gives the field in `column`.
std::string literal_of(const ole_variant& value, const udb_column& column) {
    // The field's name and the 0 are passed as given; only the value and the column shape the
    // literal here.
    const udb_field field(u"C", 0, value);
    // Starting from a non-empty string checks that the writer appends after what the statement
    // already holds. The six characters of "prefix" are removed before comparing, so the returned
    // count must cover only the appended text.
    std::string out = "prefix";
    const size_t chars = append_fld_literal(out, field, column);
    out.erase(0, 6);
    // The count is of UTF-16 code units, as a wide statement of the same text would have.
    EXPECT_EQ(chars, tk_from_utf8(out).size()) << out;
    return out;
}

TEST_F(literal_test, empty_values_become_null_or_the_columns_default) {
    // With no value, a nullable column gets NULL while a NOT NULL column gets its default as a
    // literal of the column's type: the number 0 bare, the text n/a quoted.
    EXPECT_EQ(literal_of(ole_variant(), column_of(VT_I4)), "NULL");
    EXPECT_EQ(literal_of(ole_variant(), column_of(VT_I4, true, ole_variant(0))), "0");
    EXPECT_EQ(literal_of(ole_variant(), column_of(VT_BSTR, true, ole_variant(u"n/a"))), "'n/a'");
    // An empty text stays the empty-text literal, which MySQL reads as an empty string.
    EXPECT_EQ(literal_of(ole_variant(u""), column_of(VT_BSTR)), "\"\"");
    // An empty byte array (an empty BLOB) is no NULL either.
    EXPECT_EQ(literal_of(ole_variant(std::vector<uint8_t>()), column_of(VT_BLOB)), "\"\"");
}

TEST_F(literal_test, a_large_binary_value_is_written_whole) {
    // The printed form of a byte array stops at 327,680 bytes; the literal must not.
    std::vector<uint8_t> bytes(400000);
    // The bytes cycle through i * 7 modulo 256, so the start reads 00, 07, 0E and the end can be
    // checked by arithmetic.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    const std::string literal = literal_of(ole_variant(bytes), column_of(VT_BLOB));
    // "0x" plus two hex digits per byte: 2 + 2 × 400000 = 800002 characters, so no byte past the
    // printed form's limit was dropped.
    ASSERT_EQ(literal.size(), 2 + 2 * bytes.size());
    EXPECT_EQ(literal.substr(0, 8), "0x00070E");
    EXPECT_EQ(literal.substr(literal.size() - 2), "79");  // 399999 * 7 mod 256 = 0x79
}

// Parses a decimal text into an exact numeric. A text the parser refuses fails the calling test
// here instead of silently yielding a default value.
ole_numeric numeric(const char* text) {
    ole_numeric n;
    EXPECT_EQ(ole_numeric_from_str(text, n), OLE_S_OK) << text;
    return n;
}

TEST_F(literal_test, every_kind_of_value_has_its_literal) {
    const ole_systemtime when = ole_make_systemtime(2004, 5, 6, 7, 8, 9);
    const ole_systemtime date_only = ole_make_systemtime(2004, 5, 6);
    // Flags 1 make a DATETIME column and 2 a DATE column, as the type map test shows. The
    // date_flags forms add how many digits of a second the column keeps, here 6 and 3.
    const udb_column datetime = column_of(VT_DATE, false, ole_variant(), 0, 1);
    const udb_column datetime6 =
        column_of(VT_DATE, false, ole_variant(), 0, udb_column::date_flags(1, 6));
    const udb_column datetime3 =
        column_of(VT_DATE, false, ole_variant(), 0, udb_column::date_flags(1, 3));
    // A DECIMAL(65,30) column, wide enough for the 40 significant digits of the second exact case.
    const udb_column decimal =
        column_of(VT_DECIMAL, false, ole_variant(), 0, udb_column::decimal_flags(65, 30));
    // 1e-130 written without an exponent: "0.", then 129 zeros, then a 1 as the 130th digit after
    // the point.
    const std::string tiny = "0." + std::string(129, '0') + "1";
    // Each value is paired with its column because one value takes different forms in different
    // columns, as 1e-130 does in DECIMAL and DOUBLE. The currency 123456 prints with four decimals
    // as 12.3456. A float is widened to double, so 0.1f shows its double digits. The nanosecond
    // fraction is cut to the column's digits with trailing zeros dropped: 999999999 gives .999999,
    // .999 or nothing, and 500000 gives .0005.
    const struct {
        ole_variant value;
        udb_column column;
        std::string literal;
    } cases[] = {
        {ole_variant(42), column_of(VT_I4), "42"},
        {ole_variant(-7), column_of(VT_I4), "-7"},
        {ole_variant(static_cast<long long>(-9000000000ll)), column_of(VT_I8), "-9000000000"},
        // Exact numbers: every digit, plain in a DECIMAL or integer column, in exponent form
        // (a DOUBLE the server rounds once) in a DOUBLE column.
        {ole_variant(numeric("800")), decimal, "800"},
        {ole_variant(numeric("-1234567890.1234567890123456789012345678")), decimal,
         "-1234567890.1234567890123456789012345678"},
        {ole_variant(numeric("1e-130")), decimal, tiny},
        {ole_variant(numeric("1e-130")), column_of(VT_R8), "1E-130"},
        {ole_variant(numeric("-9.99e125")), column_of(VT_R8), "-9.99E125"},
        {ole_variant(numeric("91022806116")), column_of(VT_I8), "91022806116"},
        // Binary floating point: the shortest text of the same double.
        {ole_variant(1.25), column_of(VT_R8), "1.25e+00"},
        {ole_variant(1.7199999935925006), column_of(VT_R8), "1.7199999935925006e+00"},
        {ole_variant(0.1f), column_of(VT_R4), "1.0000000149011612e-01"},
        {ole_variant(true), column_of(VT_BOOL), "1"},
        {ole_variant(ole_currency{123456}), column_of(VT_CY), "12.3456"},
        // Dates with the fraction their column keeps: cut, never rounded.
        {ole_variant(when), datetime, "'2004-05-06 07:08:09'"},
        {ole_variant(date_only), column_of(VT_DATE, false, ole_variant(), 0, 2), "'2004-05-06'"},
        {ole_variant(when, 346906000), datetime6, "'2004-05-06 07:08:09.346906'"},
        {ole_variant(when, 999999999), datetime6, "'2004-05-06 07:08:09.999999'"},
        {ole_variant(when, 999999999), datetime3, "'2004-05-06 07:08:09.999'"},
        {ole_variant(when, 999999999), datetime, "'2004-05-06 07:08:09'"},
        {ole_variant(date_only, 500000), datetime6, "'2004-05-06 00:00:00.0005'"},
        {ole_variant(u"plain"), column_of(VT_BSTR), "'plain'"},
        {ole_variant(u"O'Brien\\x"), column_of(VT_BSTR), "'O\\'Brien\\\\x'"},
        {ole_variant(u"Zähler 数据 \U0001F600"), column_of(VT_BSTR), "'Zähler 数据 \U0001F600'"},
        {ole_variant(std::u16string_view(u"nul\0inside", 10)), column_of(VT_BSTR),
         std::string("'nul\\0inside'")},
        {ole_variant(), column_of(VT_I4, true, ole_variant(5)), "5"},
        {ole_variant(std::vector<uint8_t>{0x00, 0xFF, 0x10}), column_of(VT_BLOB), "0x00FF10"},
    };
    // The value's printed form is attached to each failure to tell the cases apart.
    for (const auto& c : cases) {
        EXPECT_EQ(literal_of(c.value, c.column), c.literal) << c.value.to_string();
    }
}

TEST_F(literal_test, text_is_escaped_and_keeps_what_follows_a_nul_or_a_line_end) {
    // Ten code units: a, NUL, b, apostrophe, c, CR, LF, tab, d and a backslash. Each of the
    // special ones needs its own escape.
    const udb_field field(u"C", 0, ole_variant(std::u16string_view(u"a\0b'c\r\n\td\\", 10)));
    std::string out;
    append_fld_literal(out, field, column_of(VT_BSTR));
    EXPECT_EQ(out, "'a\\0b\\'c\\r\\n\\td\\\\'");
    // Beyond the exact match, none of NUL, CR, LF or tab may appear raw anywhere in the literal;
    // the four-character search set includes the NUL.
    EXPECT_EQ(out.find_first_of(std::string("\0\r\n\t", 4)), std::string::npos);
}

// MySQL has no literal for an infinite or NaN double ("inf" reads as a column name): such a value
// is written as a missing one, the loss is traced, and it never becomes a DEFAULT clause.
TEST_F(literal_test, a_double_without_a_literal_is_written_as_null) {
    // The process id in the name keeps concurrent test runs from sharing one trace file.
    const std::filesystem::path trace =
        std::filesystem::temp_directory_path() / ("velt_literal_" + std::to_string(getpid()));
    // Both signs of infinity and a NaN, in double and in float, so the float path is covered as
    // well.
    constexpr double inf = std::numeric_limits<double>::infinity();
    const ole_variant values[] = {ole_variant(inf), ole_variant(-inf), ole_variant(std::nan("")),
                                  ole_variant(std::numeric_limits<float>::infinity()),
                                  ole_variant(std::nanf(""))};
    {
        // The enclosing block ends the log's lifetime before the file is read back below.
        tk_log log(trace.string(), true, 3, false);
        for (const ole_variant& value : values) {
            SCOPED_TRACE(value.to_string());
            const udb_field field(u"C", 8, value);
            const struct {
                udb_column column;
                std::u16string literal;
            } cases[] = {
                {column_of(value.vartype()), u"NULL"},
                // A NOT NULL column takes its default, as for any missing value.
                {column_of(value.vartype(), true, ole_variant(u"2.5")), u"2.5"},
            };
            // Each value is written once into a nullable column, expecting NULL. It is written
            // once more into a NOT NULL column, whose default text 2.5 is written instead. The
            // returned count must equal the literal's length.
            for (const auto& c : cases) {
                std::string fast;
                EXPECT_EQ(append_fld_literal(fast, field, c.column), c.literal.size());
                EXPECT_EQ(fast, tk_to_utf8(c.literal));
            }
            // Used as a column's default, the same value yields an empty result, which means no
            // DEFAULT clause at all.
            EXPECT_EQ(make_mysql_def_val(column_of(value.vartype(), false, value)), u"");
        }
    }
    // The trace is read whole and deleted before the checks, so a failed expectation leaves no
    // file behind.
    std::ifstream in(trace);
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::remove(trace);
    // The infinity message is matched with its CR LF line end; for NaN only the opening words are
    // required.
    EXPECT_NE(text.str().find("The floating-point value inf has no MySQL literal: written as "
                              "NULL\r\n"),
              std::string::npos)
        << text.str();
    EXPECT_NE(text.str().find("The floating-point value nan has no MySQL literal"),
              std::string::npos)
        << text.str();
}

// One row of the default table: the column type, the default text, and the clause text expected,
// empty where no default may be given.
struct default_case {
    VARTYPE type;
    std::u16string text;
    std::u16string literal;
};

TEST_F(literal_test, make_mysql_def_val_keeps_only_defaults_mysql_accepts) {
    // Integer defaults must be plain digits with an optional minus, so 042, 05 and 4.0 are
    // dropped. A BIGINT default is kept down to -9223372036854775808 and dropped at
    // 9223372036854775808, one past the largest value. Floating defaults are kept only when the
    // whole text is a finite number. Text is quoted and escaped unless empty, a parsable date is
    // double-quoted, and a BLOB gets no default.
    const default_case cases[] = {
        {VT_I4, u"42", u"42"},
        {VT_I4, u"-7", u"-7"},
        {VT_I4, u"042", u""},
        {VT_I4, u"4.0", u""},
        {VT_UI1, u"3", u"3"},
        {VT_BOOL, u"1", u"1"},
        {VT_R8, u"0.00", u"0.00"},
        {VT_R8, u"abc", u""},
        {VT_R8, u"1.5e3", u"1.5e3"},
        {VT_R8, u"0", u"0"},
        {VT_DECIMAL, u"2.50", u"2.50"},
        {VT_R8, u"1.5abc", u""},
        {VT_R8, u"inf", u""},
        {VT_R8, u"1e999", u""},
        {VT_R4, u"nan", u""},
        {VT_BSTR, u"it's", u"'it\\'s'"},
        {VT_BSTR, u"", u""},
        {VT_I8, u"5", u"5"},
        {VT_I8, u"-9223372036854775808", u"-9223372036854775808"},
        {VT_I8, u"9223372036854775808", u""},
        {VT_I8, u"05", u""},
        {VT_BLOB, u"0x00", u""},
        {VT_DATE, u"2004-05-06 07:08:09", u"\"2004-05-06 07:08:09\""},
        {VT_DATE, u"nonsense", u""},
    };
    for (const default_case& c : cases) {
        // Each default is given as text whatever the column's type, so parsing for that type is
        // what decides the clause.
        const udb_column column = column_of(c.type, false, ole_variant(c.text));
        EXPECT_EQ(tk_to_utf8(make_mysql_def_val(column)), tk_to_utf8(c.literal))
            << tk_to_utf8(c.text) << " type " << c.type;
    }
}

struct native_case {
    VARTYPE type;
    int32_t size;
    int32_t flags;
    std::u16string mysql;
};

TEST_F(literal_test, the_type_map_gives_every_mysql_type) {
    // Text sizes count characters. At 3 bytes each, 21844 is the largest size kept as VARCHAR, and
    // 21845 (65535 bytes) still fits TEXT. MEDIUMTEXT holds 16777215 bytes, or 5592405 characters,
    // so 5592406 and size 0 need LONGTEXT. BLOB sizes count bytes: TINYBLOB up to 255, BLOB from
    // 256, MEDIUMBLOB from 65536, LONGBLOB for 0 and 16777216. A DECIMAL without flags becomes
    // DOUBLE, and a DATE without flags becomes CHAR(19).
    const native_case cases[] = {
        {VT_I1, 0, 0, u"TINYINT"},
        {VT_UI1, 0, 0, u"TINYINT UNSIGNED"},
        {VT_BOOL, 0, 0, u"TINYINT"},
        {VT_I2, 0, 0, u"SMALLINT"},
        {VT_UI2, 0, 0, u"SMALLINT UNSIGNED"},
        {VT_I4, 0, 0, u"INT"},
        {VT_INT, 0, 0, u"INT"},
        {VT_UI4, 0, 0, u"INT UNSIGNED"},
        {VT_UINT, 0, 0, u"INT UNSIGNED"},
        {VT_I8, 0, 0, u"BIGINT"},
        {VT_UI8, 0, 0, u"BIGINT UNSIGNED"},
        {VT_R4, 0, 0, u"FLOAT"},
        {VT_R8, 0, 0, u"DOUBLE"},
        {VT_CY, 0, 0, u"DECIMAL(19,4)"},
        {VT_DECIMAL, 0, udb_column::decimal_flags(10, 2), u"DECIMAL(10,2)"},
        {VT_DECIMAL, 0, 0, u"DOUBLE"},
        {VT_DATE, 0, 0, u"CHAR(19)"},
        {VT_DATE, 0, 1, u"DATETIME"},
        {VT_DATE, 0, 2, u"DATE"},
        {VT_DATE, 0, 3, u"TIME"},
        // Text on a 5.0.51 server (utf8, 3 bytes a character): VARCHAR up to 65,535 bytes,
        // then TEXT by its bytes; TEXT also where the row asked for it.
        {VT_BSTR, 1, 0, u"VARCHAR(1)"},
        {VT_BSTR, 256, 0, u"VARCHAR(256)"},
        {VT_BSTR, 21844, 0, u"VARCHAR(21844)"},
        {VT_BSTR, 21845, 0, u"TEXT"},
        {VT_BSTR, 256, udb_column::text_long, u"TEXT"},
        {VT_BSTR, 21846, 0, u"MEDIUMTEXT"},
        {VT_BSTR, 5592405, 0, u"MEDIUMTEXT"},
        {VT_BSTR, 5592406, 0, u"LONGTEXT"},
        {VT_BSTR, 0, 0, u"LONGTEXT"},
        {VT_BLOB, 1, 0, u"TINYBLOB"},
        {VT_BLOB, 255, 0, u"TINYBLOB"},
        {VT_BLOB, 256, 0, u"BLOB"},
        {VT_BLOB, 65536, 0, u"MEDIUMBLOB"},
        {VT_BLOB, 0, 0, u"LONGBLOB"},
        {VT_BLOB, 16777216, 0, u"LONGBLOB"},
    };
    for (const native_case& c : cases) {
        EXPECT_EQ(tk_to_utf8(get_native_type(c.type, c.size, c.flags)), tk_to_utf8(c.mysql))
            << "type " << c.type << " size " << c.size;
    }
    // Case sensitivity adds BINARY to a VARCHAR but leaves TEXT as it is.
    engine.set_case_sensitive(true);
    EXPECT_EQ(get_native_type(VT_BSTR, 255, 0), u"VARCHAR(255) BINARY");
    EXPECT_EQ(get_native_type(VT_BSTR, 21845, 0), u"TEXT");
    // Before 5.0.3 a VARCHAR holds 255 characters.
    engine.set_case_sensitive(false);
    // The calls after this read the older version without being passed it.
    engine.set_server_version(sql_version(4, 1, 22));
    EXPECT_EQ(get_native_type(VT_BSTR, 255, 0), u"VARCHAR(255)");
    EXPECT_EQ(get_native_type(VT_BSTR, 256, 0), u"TEXT");
    // Date flag 4, VT_ERROR and VT_BLOB_OBJECT have no MySQL type, and the map throws
    // tk_mail_assertion for each.
    EXPECT_THROW(get_native_type(VT_DATE, 0, 4), tk_mail_assertion);
    EXPECT_THROW(get_native_type(VT_ERROR, 0, 0), tk_mail_assertion);
    EXPECT_THROW(get_native_type(VT_BLOB_OBJECT, 0, 0), tk_mail_assertion);
}

TEST_F(literal_test, the_read_back_type_map_follows_the_unsigned_flag) {
    // Each integer type follows UNSIGNED_FLAG except MYSQL_TYPE_INT24. It stays VT_I4 because an
    // unsigned 24-bit value, at most 16777215, fits a signed 32-bit one. YEAR reads as VT_UI2 and
    // BIT as VT_BOOL.
    EXPECT_EQ(mysql_type_to_vartype(MYSQL_TYPE_TINY, 0), VT_I1);
    EXPECT_EQ(mysql_type_to_vartype(MYSQL_TYPE_TINY, UNSIGNED_FLAG), VT_UI1);
    EXPECT_EQ(mysql_type_to_vartype(MYSQL_TYPE_LONGLONG, UNSIGNED_FLAG), VT_UI8);
    EXPECT_EQ(mysql_type_to_vartype(MYSQL_TYPE_INT24, UNSIGNED_FLAG), VT_I4);
    EXPECT_EQ(mysql_type_to_vartype(MYSQL_TYPE_NEWDECIMAL, 0), VT_DECIMAL);
    EXPECT_EQ(mysql_type_to_vartype(MYSQL_TYPE_TIMESTAMP, 0), VT_DATE);
    EXPECT_EQ(mysql_type_to_vartype(MYSQL_TYPE_YEAR, 0), VT_UI2);
    EXPECT_EQ(mysql_type_to_vartype(MYSQL_TYPE_BIT, 0), VT_BOOL);
    EXPECT_EQ(mysql_type_to_vartype(MYSQL_TYPE_MEDIUM_BLOB, 0), VT_BLOB);
    EXPECT_EQ(mysql_type_to_vartype(MYSQL_TYPE_ENUM, 0), VT_BSTR);
}

TEST_F(literal_test, get_variant_makes_values_from_cells) {
    // A null cell gives an empty variant, not a zero.
    EXPECT_EQ(get_variant(VT_I4, static_cast<const char*>(nullptr), 0).vartype(), VT_EMPTY);
    // An empty cell for VT_BOOL is false, 0.
    EXPECT_EQ(get_variant(VT_BOOL, "", 0).boolean(), 0);
    EXPECT_EQ(get_variant(VT_BOOL, "0", 1).boolean(), -1);  // true whenever there is text
    EXPECT_EQ(get_variant(VT_I4, "17", 2).i4(), 17);
    // The length passed, not a NUL, ends the text, so all three units of a, NUL, b are kept.
    EXPECT_EQ(get_variant(VT_BSTR, std::u16string_view(u"a\0b", 3)).bstr().size(), 3u);

    const char bytes[] = {'\x00', '\x01', '\xFF'};
    // With BINARY_FLAG a BLOB cell stays bytes. Without it, the same type is read as UTF-8 text,
    // so C3 A4 become one character and the value has three.
    const ole_variant blob = get_variant(MYSQL_TYPE_BLOB, 3, BINARY_FLAG, bytes);
    ASSERT_TRUE(blob.is_binary());
    EXPECT_EQ(blob.binary_size(), 3u);
    const ole_variant text = get_variant(MYSQL_TYPE_BLOB, 4, 0, "\xC3\xA4x!");
    EXPECT_EQ(text.bstr(), u"äx!");
    // Here too a null pointer gives an empty variant; with text, the MySQL type decides the kind
    // of value.
    EXPECT_EQ(get_variant(MYSQL_TYPE_LONG, 0, 0, nullptr).vartype(), VT_EMPTY);
    EXPECT_EQ(get_variant(MYSQL_TYPE_LONG, 2, 0, "-5").i4(), -5);
    EXPECT_EQ(get_variant(MYSQL_TYPE_DATETIME, 19, 0, "2004-05-06 07:08:09").vartype(), VT_DATE);
}

}  // namespace

namespace {

// The LOAD DATA line of an INSERT row's literals: every form the literal writer makes, escapes
// that read alike in both, the bytes LOAD DATA would take for separators escaped; and the forms
// it does not know, which leave the output as it was.
TEST(infile_line, each_literal_becomes_the_same_value_in_load_data_text) {
    // Each case's values are a row's literals joined by a comma and a space; the expected line has
    // them in order, tab-separated, ending in a newline. NULL becomes \N, while an empty text in
    // either quote becomes an empty field. The quoted word NULL and an escaped backslash before N
    // stay text. A doubled apostrophe is one apostrophe inside single quotes but stays two inside
    // double quotes.
    const struct {
        const char* label;
        std::string values;
        std::string line;
    } cases[] = {
        {"numbers", "1, -2.50, 1.5e+300, 0", "1\t-2.50\t1.5e+300\t0\n"},
        {"NULL against empty text", "NULL, \"\", ''", "\\N\t\t\n"},
        {"the word NULL as text", "'NULL', '\\\\N'", "NULL\t\\\\N\n"},
        {"quotes", "'O\\'Brien', '\"x\"', \"a''b\", 'it''s'", "O'Brien\t\"x\"\ta''b\tit's\n"},
        {"escapes that read alike", "'a\\0b\\\\c\\nd\\re\\tf\\Zg\\bh'",
         "a\\0b\\\\c\\nd\\re\\tf\\Zg\\bh\n"},
        {"raw separators inside text", std::string("'t\tn\nr\r'"), "t\\tn\\nr\\r\n"},
        {"dates with fractions", "'2024-02-29 23:59:59.999999', \"2001-01-01\"",
         "2024-02-29 23:59:59.999999\t2001-01-01\n"},
        {"UTF-8 text", "'\xF0\x9F\x98\x80 \xC3\xA4'", "\xF0\x9F\x98\x80 \xC3\xA4\n"},
        {"binary bytes", "0x005C090A0D41FF, 0x", std::string("\\0\\\\\\t\\n\\rA\xFF\t\n")},
        {"geometries: the SRID and the WKB's digits", "1, ST_GeomFromWKB(0x0101, 4326), NULL",
         "1\t4326:0101\t\\N\n"},
        {"geometries of older servers", "GeomFromWKB(0xAB, 0)", "0:AB\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string out = "kept";
        // The line is appended after "kept", which must stay in front untouched.
        EXPECT_TRUE(append_infile_line(out, c.values));
        EXPECT_EQ(out, "kept" + c.line);
    }
    // Inputs the converter does not take, each of which must return false: an empty row, an
    // unclosed quote, a trailing separator, odd-length or non-hex digits, bare words, a geometry
    // without a numeric SRID, and a geometry given as text.
    for (const char* refused : {"", "'open", "1, ", "1,2", "0x123", "0xZZ", "abc", "'50\\%'",
                                "TRUE", "1 2", "ST_GeomFromWKB(0x01)", "ST_GeomFromWKB(0x01, x)",
                                "ST_GeomFromWKB(0x0G, 1)", "ST_GeomFromText('POINT(1 2)')"}) {
        SCOPED_TRACE(refused);
        std::string out = "kept";
        // A refused row must leave the output exactly as it was, with no half-written line.
        EXPECT_FALSE(append_infile_line(out, refused));
        EXPECT_EQ(out, "kept");
    }
}

// A geometry value (SRID, then WKB) is built on the server from its WKB and SRID, by the name the
// server knows; a server without spatial types keeps the WKB alone. JSON columns are JSON where
// the target has the type.
TEST_F(literal_test, geometry_literals_and_types_follow_the_server) {
    // The first four bytes are the SRID, low byte first: 0xE6 + 0x10 × 256 = 4326. The rest, 01
    // 02, is the WKB the literals carry.
    const ole_variant value(std::vector<uint8_t>{0xE6, 0x10, 0, 0, 0x01, 0x02});
    // A BLOB column of size 0 marked as a geometry by its flags.
    const udb_column geometry =
        column_of(VT_BLOB, false, ole_variant(), 0, udb_column::blob_geometry);
    const struct {
        uint32_t version;
        const char* literal;
        const char16_t* type;
    } cases[] = {
        {sql_version(8, 0, 36), "ST_GeomFromWKB(0x0102, 4326)", u"GEOMETRY"},
        {sql_version(5, 6, 1), "ST_GeomFromWKB(0x0102, 4326)", u"GEOMETRY"},
        {sql_version(5, 5, 8), "GeomFromWKB(0x0102, 4326)", u"GEOMETRY"},
        {sql_version(3, 23, 58), "0x0102", u"LONGBLOB"},
    };
    // For each server both the literal and the column type are checked. The function's name
    // changes at 5.6.1, and the oldest server gets the WKB bytes alone in a LONGBLOB, without the
    // SRID.
    for (const auto& c : cases) {
        engine.set_server_version(c.version);
        std::string out;
        append_fld_literal(out, udb_field(u"G", 0, value), geometry);
        EXPECT_EQ(out, c.literal) << c.version;
        EXPECT_EQ(get_native_type(VT_BLOB, 0, udb_column::blob_geometry), c.type) << c.version;
    }
    engine.set_server_version(sql_version(5, 6, 1));
    std::string out;
    // A missing geometry is written as NULL, with no function call around it.
    append_fld_literal(out, udb_field(u"G", 0, ole_variant()), geometry);
    EXPECT_EQ(out, "NULL");
    // JSON is the type from 5.7.8; one release earlier the same column is LONGTEXT.
    engine.set_server_version(sql_version(5, 7, 8));
    EXPECT_EQ(get_native_type(VT_BSTR, 0, udb_column::text_json), u"JSON");
    engine.set_server_version(sql_version(5, 7, 7));
    EXPECT_EQ(get_native_type(VT_BSTR, 0, udb_column::text_json), u"LONGTEXT");
}

// Every value the literal writer makes for a row reaches LOAD DATA text: a row of each kind.
TEST_F(literal_test, the_literals_of_a_row_always_have_a_load_data_line) {
    // Set before the literals are written, since the writers follow the engine's version.
    engine.set_server_version(sql_version(10, 11, 0));
    std::vector<uint8_t> all_bytes(256);
    for (size_t i = 0; i < all_bytes.size(); ++i) all_bytes[i] = static_cast<uint8_t>(i);
    std::u16string all_chars;
    // Every ASCII code unit from NUL to 0x7F, so quotes, backslashes, tabs, line ends and NUL all
    // pass through the text path.
    for (char16_t c = 0; c < 0x80; ++c) all_chars.push_back(c);
    // Nine values, each written into its column: text, binary, NULL, a NOT NULL default, a date,
    // an exact decimal, a tiny double, a short and an empty BLOB.
    const std::vector<std::pair<ole_variant, udb_column>> values = {
        {ole_variant(all_chars), column_of(VT_BSTR, false, ole_variant(), 0)},
        {ole_variant(all_bytes), column_of(VT_BLOB, false, ole_variant(), 0)},
        {ole_variant(), column_of(VT_I4)},
        {ole_variant(), column_of(VT_BSTR, true, ole_variant(u"d'ef"))},
        {ole_variant(ole_make_systemtime(2004, 5, 6, 7, 8, 9)), column_of(VT_DATE)},
        {ole_variant::from_string("-1234.50", VT_DECIMAL), column_of(VT_DECIMAL)},
        {ole_variant(1.5e-300), column_of(VT_R8)},
        {ole_variant(static_cast<short>(-7)), column_of(VT_I2)},
        {ole_variant(std::vector<uint8_t>{}), column_of(VT_BLOB, false, ole_variant(), 0)},
    };
    std::string row;
    for (const auto& [value, column] : values) {
        // Literals are joined by a comma and a space, the separator the converter reads between
        // values.
        if (!row.empty()) row += ", ";
        udb_field field(u"F", 0, value);
        append_fld_literal(row, field, column);
    }
    std::string line;
    // The whole row must convert; when it does not, the row is printed.
    ASSERT_TRUE(append_infile_line(line, row)) << row;
    // Nine fields; only escaped separators inside them.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 8);
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
    // A NUL byte from the text or the bytes must come out escaped, never raw.
    EXPECT_EQ(line.find('\0'), std::string::npos);
}

}  // namespace

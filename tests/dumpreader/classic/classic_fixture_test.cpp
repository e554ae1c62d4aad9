// End-to-end tests of the classic dump reader on dumps made by the fixture writer: every layout
// the writer produces is opened through the reader's public API (open, the table list,
// get_table, the cursor, the records) and compared with the values that were written.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <string>
#include <vector>

#include "dumpreader/ora_dump_column.h"
#include "tests/dumpreader/binary_number_cases.h"
#include "tests/dumpreader/dump_test_harness.h"
#include "tests/dumpreader/stop_probe.h"
#include "tests/support/classic_dump_writer.h"
#include "tests/support/dump_damage.h"
#include "tests/support/fixture_temp_dir.h"

namespace {

using fv = fixture_value;

// Expected texts; one ending in '*' matches by prefix (timestamps keep their seconds, and a
// reader may add the milliseconds).
void expect_row(const row_texts& got, const std::vector<std::string>& want,
                const std::string& where) {
    // The sizes are checked first with ASSERT, which returns from the helper, so the indexing
    // below stays in range.
    ASSERT_EQ(got.size(), want.size()) << where;
    for (size_t i = 0; i < want.size(); ++i) {
        const std::string& w = want[i];
        // A trailing '*' makes the expectation a prefix. "2022-06-02 08:45:40*" compares only the
        // first 19 characters, so milliseconds added after them do not matter. An empty
        // expectation is never taken as a pattern.
        if (!w.empty() && w.back() == '*') {
            EXPECT_EQ(got[i].substr(0, w.size() - 1), w.substr(0, w.size() - 1))
                << where << " column " << i;
        } else {
            EXPECT_EQ(got[i], w) << where << " column " << i;
        }
    }
}

void expect_rows(const table_read& r, const std::vector<std::vector<std::string>>& want,
                 const std::string& where) {
    // The rows are compared even when the read failed, so both the error text and the rows that
    // did come back show up.
    EXPECT_FALSE(r.failed) << where << ": " << r.error;
    ASSERT_EQ(r.rows.size(), want.size()) << where << ": " << r.error;
    for (size_t i = 0; i < want.size(); ++i)
        expect_row(r.rows[i], want[i], where + " row " + std::to_string(i + 1));
}

// Schema entries are cast down to ora_dump_column to read their kind. Any other column class
// throws runtime_error, so the test fails instead of dereferencing a null pointer.
const ora_dump_column& column_of(udb_recordset& t, size_t i) {
    const auto* c = dynamic_cast<const ora_dump_column*>(&t.schema().at(i));
    if (!c)
        throw std::runtime_error("not an ora_dump_column");
    return *c;
}

// Keeps the version word from its ninth character on; that part becomes the version in test names.
std::string version_name(const export_version& v) {
    return v.word().substr(8);
}

std::string param_version_name(const testing::TestParamInfo<export_version>& i) {
    std::string s = "v" + version_name(i.param);
    // gtest parameter names take only letters, digits and underscores, so every dot becomes an
    // underscore.
    for (char& c : s)
        if (c == '.')
            c = '_';
    return s;
}

// ---- Every type keyword, every version --------------------------------------------------------

struct charset_set {
    // The three ids handed to the writer's charsets(), in the same order: session, database,
    // national.
    uint16_t session, database, national;
};

struct version_case {
    export_version version;
    charset_set charsets;
};

// The name joins the version with the database id, so the two v11_2 cases (cp1252 and utf8
// databases) get distinct names.
std::string case_name(const testing::TestParamInfo<version_case>& info) {
    std::string s = "v" + version_name(info.param.version) + "_db" +
                    std::to_string(info.param.charsets.database);
    for (char& c : s)
        if (c == '.')
            c = '_';
    return s;
}

class all_types : public testing::TestWithParam<version_case> {};

// The table of every type keyword the table parser knows (LONG and LONG RAW have tables of their
// own: Oracle allows one of them per table).
fixture_table& add_all_types(classic_dump_writer& w) {
    // One table of 20 columns with four rows: ordinary values, all NULL but the key, zero-length
    // and edge values, then values at the top of their precisions. all_types_expected lists what
    // each must read back as.
    auto& t = w.add_table(u"ALLTYPES");
    t.column(u"ID", "NUMBER(4, 0)", "NOT NULL ENABLE")
        .column(u"SMALL", "NUMBER(2)")
        .column(u"MID", "NUMBER(*,0)")
        .column(u"BIG", "NUMBER(19, 0)")
        .column(u"AMOUNT", "NUMBER(12, 2)")
        .column(u"RATIO", "NUMBER")
        .column(u"F", "FLOAT(126)")
        .column(u"NAME", "VARCHAR2(30 BYTE)")
        .column(u"NNAME", "NVARCHAR2(20)")
        .column(u"CODE", "CHAR(5)")
        .column(u"NCODE", "NCHAR(3)")
        .column(u"OLDV", "VARCHAR(10)")
        .column(u"HIRED", "DATE", "DEFAULT SYSDATE NOT NULL ENABLE")
        .column(u"STAMP", "TIMESTAMP (6)")
        .column(u"STAMPTZ", "TIMESTAMP(6) WITH TIME ZONE")
        .column(u"BIN", "RAW(16)")
        .column(u"RID", "ROWID")
        .column(u"NOTE", "CLOB")
        .column(u"NNOTE", "NCLOB")
        .column(u"PIC", "BLOB");
    // Row 1 gives every column a value, including a two-byte-character NVARCHAR2, a CHAR padded
    // with spaces and a BLOB holding bytes 0 and 255.
    t.row({fv::number("1"),
           fv::number("5"),
           fv::number("123456"),
           fv::number("1234567890123456789"),
           fv::number("12.5"),
           fv::number("-0.001"),
           fv::number("3.56789"),
           fv::text(u"Smith"),
           fv::text(u"\u00D1and\u00FA"),
           fv::text(u"AB   "),
           fv::text(u"xyz"),
           fv::text(u"v"),
           fv::date(2004, 5, 6, 7, 8, 9),
           fv::timestamp(2022, 6, 2, 8, 45, 40, 346906000),
           fv::timestamp_tz({2020, 1, 1, 0, 0, 0, 0}, 5, 30),
           fv::bytes({'A', 'B', 'C'}),
           fv::text(u"AAAB"),
           fv::text(u"note one"),
           fv::text(u"gr\u00F6\u00DFe"),
           fv::bytes({0, 1, 2, 255})});
    // ID is NOT NULL, so the all-NULL row still needs a key; every other column is set to NULL.
    std::vector<fv> nulls(t.columns.size(), fv::null());
    nulls[0] = fv::number("2");
    t.row(nulls);
    // Zero-length values that are not NULL, negative and zero numbers, a date before the common
    // era, a timestamp without fraction, empty LOBs.
    t.row({fv::number("3"),
           fv::number("-5"),
           fv::number("0"),
           fv::number("-922337203685477580"),
           fv::number("-1234.56"),
           fv::number("0"),
           fv::number("100000000000000000000"),
           fv::text(u""),
           fv::text(u""),
           fv::text(u"Z    "),
           fv::text(u"n  "),
           fv::text(u""),
           fv::date(-4712, 1, 1),
           fv::timestamp(1999, 12, 31, 23, 59, 59, 0),
           fv::null(),
           fv::null(),
           fv::null(),
           fv::text(u""),
           fv::text(u""),
           fv::bytes({})});
    // Row 4 pushes each column to the end of its range: 9999 in NUMBER(4), 99 in NUMBER(2), the
    // year 9999 and a leap day.
    t.row({fv::number("9999"),
           fv::number("99"),
           fv::number("999999999"),
           fv::number("999999999999999999"),
           fv::number("9999999999.99"),
           fv::number("0.000000123"),
           fv::number("-3.5"),
           fv::text(u"x"),
           fv::text(u"y"),
           fv::text(u"12345"),
           fv::text(u"abc"),
           fv::text(u"0123456789"),
           fv::date(9999, 12, 31, 23, 59, 59),
           fv::timestamp(2000, 2, 29, 12, 0, 0, 500000000),
           fv::null(),
           fv::bytes({'0', '1'}),
           fv::null(),
           fv::null(),
           fv::null(),
           fv::null()});
    return t;
}

// The texts come in the order the columns were written. RAW comes back as bare hexadecimal
// ("414243"), while the BLOB carries the 0x prefix, so an empty BLOB reads "0x". Empty texts stay
// "" rather than NULL. The date before the common era reads as "NULL unmapped -4712-01-01".
std::vector<std::vector<std::string>> all_types_expected() {
    return {
        {"1",
         "5",
         "123456",
         "1234567890123456789",
         "12.5",
         "-0.001",
         "3.56789",
         "Smith",
         "\u00D1and\u00FA",
         "AB   ",
         "xyz",
         "v",
         "2004-05-06 07:08:09",
         "2022-06-02 08:45:40*",
         "2020-01-01 00:00:00*",
         "414243",
         "AAAB",
         "note one",
         "gr\u00F6\u00DFe",
         "0x000102FF"},
        {"2",    "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL",
         "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL"},
        {"3",   "-5", "0",    "-922337203685477580", "-1234.56", "0",    "100000000000000000000", "", "", "Z    ",
         "n  ", "",   "NULL unmapped -4712-01-01", "1999-12-31 23:59:59", "NULL",     "NULL", "NULL",  "", "", "0x"},
        {"9999",
         "99",
         "999999999",
         "999999999999999999",
         "9999999999.99",
         "0.000000123",
         "-3.5",
         "x",
         "y",
         "12345",
         "abc",
         "0123456789",
         "9999-12-31 23:59:59",
         "2000-02-29 12:00:00*",
         "NULL",
         "3031",
         "NULL",
         "NULL",
         "NULL",
         "NULL"},
    };
}

// Each parameter writes ALLTYPES with its version and sets, then checks what the header reports,
// how each keyword maps to a column type, and that all four rows come back as written.
TEST_P(all_types, values_come_back_as_written) {
    const version_case& p = GetParam();
    classic_dump_writer w(p.version);
    w.charsets(p.charsets.session, p.charsets.database, p.charsets.national);
    add_all_types(w);
    dump_harness h;
    h.open_bytes(w.build());
    // version() reports only the major number of the export version.
    EXPECT_EQ(h.reader().version(), p.version.major);
    EXPECT_EQ(h.reader().charset_id(), p.charsets.database);
    EXPECT_EQ(h.reader().ncharset_id(), p.charsets.national);
    EXPECT_EQ(h.reader().session_charset_id(), p.charsets.session);
    EXPECT_EQ(h.table_names(), std::vector<std::string>{"ALLTYPES"});

    auto t = h.table(u"ALLTYPES");
    ASSERT_TRUE(t);
    ASSERT_EQ(t->schema().size(), 20u);
    // Small integer NUMBERs narrow to integer types: NUMBER(4, 0) to VT_I2 and NUMBER(2) to VT_I1.
    EXPECT_EQ(t->schema()[0].vartype(), VT_I2);
    EXPECT_TRUE(t->schema()[0].b_not_null());
    EXPECT_EQ(t->schema()[0].flags(), 0);
    EXPECT_EQ(t->schema()[1].vartype(), VT_I1);
    EXPECT_EQ(t->schema()[2].vartype(), VT_NUMERIC);  // NUMBER(*,0): learned from the values
    // NUMBER(19, 0) can exceed 64-bit range in digits, so it stays VT_DECIMAL rather than an
    // integer type.
    EXPECT_EQ(t->schema()[3].vartype(), VT_DECIMAL);  // NUMBER(19,0)
    EXPECT_EQ(t->schema()[4].vartype(), VT_DECIMAL);
    // The flags hold scale 2 plus precision 12 times 256, which is 3074.
    EXPECT_EQ(t->schema()[4].flags(), 2 + 256 * 12);
    EXPECT_EQ(t->schema()[5].vartype(), VT_NUMERIC);
    EXPECT_EQ(column_of(*t, 6).kind(), ora_kind_float);
    EXPECT_EQ(column_of(*t, 8).kind(), ora_kind_nvarchar2);
    EXPECT_EQ(column_of(*t, 10).kind(), ora_kind_nchar);
    EXPECT_EQ(column_of(*t, 11).kind(), ora_kind_char);
    EXPECT_EQ(t->schema()[12].vartype(), VT_DATE);
    EXPECT_TRUE(t->schema()[12].b_not_null());
    // TIMESTAMP (6) puts its 6 fraction digits times 256 above a low byte of 1, which is 1537.
    EXPECT_EQ(t->schema()[13].flags(), 1 + 256 * 6);
    EXPECT_EQ(column_of(*t, 14).kind(), ora_kind_timestamp);
    EXPECT_EQ(column_of(*t, 16).kind(), ora_kind_rowid);
    EXPECT_EQ(column_of(*t, 17).kind(), ora_kind_clob);
    // NCLOB has the same kind as CLOB; the difference lies in its national character set.
    EXPECT_EQ(column_of(*t, 18).kind(), ora_kind_clob);
    EXPECT_EQ(t->schema()[19].vartype(), VT_BLOB);
    // RAW(16): hexadecimal text of up to 32 characters.
    EXPECT_EQ(t->schema()[15].vartype(), VT_BSTR);
    EXPECT_EQ(t->schema()[15].size(), 32);
    // The handle is dropped before h.read opens the table again below.
    t = nullptr;

    table_read r = h.read(u"ALLTYPES");
    expect_rows(r, all_types_expected(), "ALLTYPES");
}

// Each set is {session, database, national}: 178 is cp1252 and 873 the UTF-8 set, with 2000 for
// national text. For version 8 Latin-1 (31) is used for all three.
const charset_set k_cp1252 = {178, 178, 2000};
const charset_set k_utf8 = {873, 873, 2000};
const charset_set k_latin1_v8 = {31, 31, 31};

// Versions with no named constructor are built from their numbers; v11_2 runs with both database
// sets.
INSTANTIATE_TEST_SUITE_P(versions, all_types,
                         testing::Values(version_case{export_version::v8_0_5(), k_latin1_v8},
                                         version_case{export_version::v8_0_6(), k_latin1_v8},
                                         version_case{export_version::v8_1_7(), k_latin1_v8},
                                         version_case{export_version::v9_2(), k_cp1252},
                                         version_case{export_version::v10_2(), k_utf8},
                                         version_case{export_version::v11_2(), k_cp1252},
                                         version_case{export_version::v11_2(), k_utf8},
                                         version_case{export_version::v12_1(), k_cp1252},
                                         version_case{export_version{12, 2, 0}, k_utf8},
                                         version_case{export_version{18, 0, 0}, k_cp1252},
                                         version_case{export_version::v19(), k_utf8},
                                         version_case{export_version{21, 0, 0}, k_cp1252},
                                         version_case{export_version{23, 0, 0}, k_utf8}),
                         case_name);

// ---- Version 7 --------------------------------------------------------------------------------

TEST(version_7, one_character_set_in_the_lead_bytes) {
    // Version 7 keeps one character set, so all three ids are 31. The table name holds É, which
    // must survive in the table list.
    classic_dump_writer w(export_version::v7());
    w.charsets(31, 31, 31);
    auto& t = w.add_table(u"CAF\u00C9");
    t.column(u"ID", "NUMBER(6)")
        .column(u"NOM", "VARCHAR2(20)")
        .column(u"CODE", "CHAR(3)")
        .column(u"JOUR", "DATE")
        .column(u"RID", "ROWID")
        .column(u"TXT", "LONG");
    t.row({fv::number("1"), fv::text(u"cr\u00E8me"), fv::text(u"abc"), fv::date(1995, 3, 4),
           fv::text(u"AAAA"), fv::text(u"long text of version 7")});
    t.row({fv::number("2"), fv::null(), fv::text(u"d  "), fv::null(), fv::null(),
           fv::text(std::u16string(100, u'L')).chunked(30)});
    t.row({fv::number("-3"), fv::text(u"\u00E9t\u00E9"), fv::null(), fv::date(1900, 1, 1),
           fv::null(), fv::null()});
    auto& l = w.add_table(u"BIN7");
    l.column(u"ID", "NUMBER").column(u"DATA", "LONG RAW").column(u"R", "RAW(4)");
    l.row({fv::number("1"), fv::bytes({1, 2, 3, 0, 5}), fv::bytes({'x'})});
    // 64 bytes in chunks of 16 make four full chunks.
    l.row({fv::number("2"), fv::bytes(std::vector<uint8_t>(64, 9)).chunked(16), fv::null()});

    dump_harness h;
    h.open_bytes(w.build());
    EXPECT_EQ(h.reader().version(), 7);
    EXPECT_EQ(h.reader().charset_id(), 31);
    // The table list is sorted by name, so BIN7 comes before CAFÉ.
    EXPECT_EQ(h.table_names(), (std::vector<std::string>{"BIN7", "CAF\u00C9"}));
    expect_rows(
        h.read(u"CAF\u00C9"),
        {{"1", "cr\u00E8me", "abc", "1995-03-04 00:00:00", "AAAA", "long text of version 7"},
         {"2", "NULL", "d  ", "NULL", "NULL", std::string(100, 'L')},
         {"-3", "\u00E9t\u00E9", "NULL", "1900-01-01 00:00:00", "NULL", "NULL"}},
        "CAFE");
    table_read bin = h.read(u"BIN7");
    ASSERT_EQ(bin.rows.size(), 2u) << bin.error;
    // LONG RAW comes back as 0x-prefixed hexadecimal, and the zero byte inside it is kept.
    EXPECT_EQ(bin.rows[0][1], "0x0102030005");
    std::string nines = "0x";
    for (int i = 0; i < 64; ++i) nines += "09";
    EXPECT_EQ(bin.rows[1][1], nines);
}

TEST(version_7, lob_list_after_the_row) {
    // Version 7 LOB entries: two bytes, then the length (or the 0xFFFA form) and the data.
    classic_dump_writer w(export_version::v7());
    // Set id 1 is single-byte, so the 0xFFFC characters below take exactly 0xFFFC bytes.
    w.charsets(1, 1, 1);
    auto& t = w.add_table(u"DOCS");
    t.column(u"ID", "NUMBER").column(u"BODY", "CLOB");
    t.row({fv::number("1"), fv::text(u"plain body")});
    t.row(
        {fv::number("2"), fv::text(u"chunked body of version seven").lob(lob_layout::fffa, 8, 1)});
    t.row({fv::number("3"), fv::text(u"x")});
    // A plain entry of 65,532 bytes: its length word is 0xFFFC, which only later versions read
    // as the start of a chunked entry.
    const std::u16string long_body(0xFFFC, u'q');
    t.row({fv::number("4"), fv::text(long_body)});
    // Row 5 after the long body checks that the reader resumed right after the 65,532 bytes rather
    // than reading them as a chunk list.
    t.row({fv::number("5"), fv::text(u"after")});
    dump_harness h;
    h.open_bytes(w.build());
    expect_rows(h.read(u"DOCS"),
                {{"1", "plain body"},
                 {"2", "chunked body of version seven"},
                 {"3", "x"},
                 {"4", std::string(0xFFFC, 'q')},
                 {"5", "after"}},
                "DOCS");
}

// ---- LONG and LONG RAW chunks -----------------------------------------------------------------

class long_chunks : public testing::TestWithParam<export_version> {};

// Each chunked LONG ends differently: a short last chunk then the terminator, a zero-length last
// chunk after full ones, or one chunk then zero. The trailing VARCHAR2 checks where each ends.
TEST_P(long_chunks, terminator_and_zero_length_last_chunk) {
    classic_dump_writer w(GetParam());
    w.charsets(178, 178, 2000);
    auto& t = w.add_table(u"LONGS");
    t.column(u"ID", "NUMBER").column(u"TXT", "LONG").column(u"AFTER", "VARCHAR2(5)");
    const std::u16string ten = u"0123456789";
    t.row({fv::number("1"), fv::text(ten).chunked(4), fv::text(u"a")});  // 4, 4, 2, terminator
    t.row({fv::number("2"), fv::text(u"01234567").chunked(4), fv::text(u"b")});  // 4, 4, 0
    t.row({fv::number("3"), fv::text(u"012").chunked(4), fv::text(u"c")});       // 3, 0
    t.row({fv::number("4"), fv::text(u"plain"), fv::text(u"d")});                // not chunked
    t.row({fv::number("5"), fv::null(), fv::text(u"e")});
    std::u16string big;
    // 3000 characters cycling a to z.
    for (int i = 0; i < 3000; ++i) big += static_cast<char16_t>(u'a' + i % 26);
    // A chunk size of 32767 exceeds the 3000 characters, so the value fits in one chunk; row 7
    // needs three full chunks of 1000 and a zero one.
    t.row({fv::number("6"), fv::text(big).chunked(32767), fv::text(u"f")});
    t.row({fv::number("7"), fv::text(big).chunked(1000), fv::text(u"g")});  // 3 full, 0
    auto& r = w.add_table(u"RAWS");
    r.column(u"DATA", "LONG RAW").column(u"ID", "NUMBER");
    std::vector<uint8_t> bin(10);
    // The bytes are i × 25, from 0 to 225, which gives the expected 00 19 32 ... E1.
    for (int i = 0; i < 10; ++i) bin[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 25);
    r.row({fv::bytes(bin).chunked(4), fv::number("1")});
    r.row({fv::bytes({1, 2, 3, 4, 5, 6, 7, 8}).chunked(4), fv::number("2")});
    r.row({fv::bytes({0, 0, 0, 0, 0}), fv::number("3")});

    dump_harness h;
    h.open_bytes(w.build());
    // `big` holds only ASCII letters, so narrowing each char16_t to char gives its UTF-8 text.
    std::string big8(big.begin(), big.end());
    expect_rows(h.read(u"LONGS"),
                {{"1", "0123456789", "a"},
                 {"2", "01234567", "b"},
                 {"3", "012", "c"},
                 {"4", "plain", "d"},
                 {"5", "NULL", "e"},
                 {"6", big8, "f"},
                 {"7", big8, "g"}},
                "LONGS");
    // LONG RAW as the first column with the NUMBER after it checks that the chunk end is found
    // before a later column.
    expect_rows(
        h.read(u"RAWS"),
        {{"0x0019324B647D96AFC8E1", "1"}, {"0x0102030405060708", "2"}, {"0x0000000000", "3"}},
        "RAWS");
}

INSTANTIATE_TEST_SUITE_P(versions, long_chunks,
                         testing::Values(export_version::v8_1_7(), export_version::v9_2(),
                                         export_version::v11_2(), export_version::v19()),
                         param_version_name);

// ---- RAW and binary floating-point numbers ----------------------------------------------------

class raw_values : public testing::TestWithParam<export_version> {};

// RAW is binary: its bytes come back as upper-case hexadecimal text, whatever the character set
// (bytes that are no UTF-8 in a UTF-8 database included), in a column twice the declared size.
TEST_P(raw_values, bytes_become_upper_case_hexadecimal_text) {
    classic_dump_writer w(GetParam());
    w.charsets(873, 873, 2000);
    auto& t = w.add_table(u"RAWS");
    t.column(u"ID", "NUMBER").column(u"R", "RAW(4)").column(u"WIDE", "RAW(2000)");
    std::vector<uint8_t> wide(2000);
    std::string wide_hex;
    for (size_t i = 0; i < wide.size(); ++i) {
        // Bytes run down from 255 and wrap every 256, so all byte values occur, 0x80 to 0xFF
        // included.
        wide[i] = static_cast<uint8_t>(255 - i % 256);
        // Two hexadecimal digits plus the terminator; %02X gives the upper-case form the reader
        // must match.
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", wide[i]);
        wide_hex += digits;
    }
    t.row({fv::number("1"), fv::bytes({0x00, 0xFF, 0x7F, 0x80}), fv::bytes(wide)});
    t.row({fv::number("2"), fv::null(), fv::null()});
    // C3 28 is no valid UTF-8, yet as RAW it must come back unchanged as hexadecimal.
    t.row({fv::number("3"), fv::bytes({}), fv::bytes({0xC3, 0x28, 0x0A})});
    dump_harness h;
    h.open_bytes(w.build());
    {
        auto table = h.table(u"RAWS");
        ASSERT_TRUE(table);
        EXPECT_EQ(column_of(*table, 1).kind(), ora_kind_raw);
        EXPECT_EQ(table->schema()[1].vartype(), VT_BSTR);
        // Two hexadecimal characters per byte: RAW(4) gives 8 and RAW(2000) gives 4000.
        EXPECT_EQ(table->schema()[1].size(), 8);
        EXPECT_EQ(table->schema()[2].size(), 4000);
    }
    expect_rows(h.read(u"RAWS"),
                {{"1", "00FF7F80", wide_hex}, {"2", "NULL", "NULL"}, {"3", "", "C3280A"}}, "RAWS");
}

INSTANTIATE_TEST_SUITE_P(versions, raw_values,
                         testing::Values(export_version::v7(), export_version::v8_0_6(),
                                         export_version::v9_2(), export_version::v11_2(),
                                         export_version::v19()),
                         param_version_name);

class binary_numbers : public testing::TestWithParam<export_version> {};

// BINARY_FLOAT and BINARY_DOUBLE come back bit for bit as VT_R4 and VT_R8 (not as NUMBER bytes,
// which the FLOAT keyword inside BINARY_FLOAT would make of them).
TEST_P(binary_numbers, come_back_bit_for_bit) {
    // No charsets call here, so the writer's default sets apply.
    classic_dump_writer w(GetParam());
    auto& t = w.add_table(u"BINNUM");
    t.column(u"ID", "NUMBER(4)").column(u"F", "BINARY_FLOAT").column(u"D", "BINARY_DOUBLE");
    int id = 0;
    for (const binary_number& n : k_binary_numbers)
        t.row({fv::number(std::to_string(++id)), fv::floating(n.single), fv::floating(n.wide)});
    t.row({fv::number(std::to_string(++id)), fv::null(), fv::null()});
    dump_harness h;
    h.open_bytes(w.build());
    auto table = h.table(u"BINNUM");
    ASSERT_TRUE(table);
    EXPECT_EQ(column_of(*table, 1).kind(), ora_kind_binary_float);
    EXPECT_EQ(table->schema()[1].vartype(), VT_R4);
    EXPECT_EQ(table->schema()[1].size(), 4);
    EXPECT_EQ(column_of(*table, 2).kind(), ora_kind_binary_double);
    EXPECT_EQ(table->schema()[2].vartype(), VT_R8);
    EXPECT_EQ(table->schema()[2].size(), 8);
    // The cursor is read by hand so each value's variant type and bits can be checked.
    table->reset();
    for (const binary_number& n : k_binary_numbers) {
        SCOPED_TRACE(n.name);
        ASSERT_FALSE(table->is_eof());
        udb_record* r = table->get_item();
        ASSERT_TRUE(r);
        ASSERT_EQ((*r)[1].vartype(), VT_R4);
        // Comparing bit patterns keeps -0.0 apart from 0.0, and lets NaN, which never equals
        // itself under ==, be matched.
        EXPECT_EQ(std::bit_cast<uint32_t>((*r)[1].r4()), std::bit_cast<uint32_t>(n.single));
        ASSERT_EQ((*r)[2].vartype(), VT_R8);
        EXPECT_EQ(std::bit_cast<uint64_t>((*r)[2].r8()), std::bit_cast<uint64_t>(n.wide));
        table->next();
    }
    ASSERT_FALSE(table->is_eof());
    udb_record* nulls = table->get_item();
    ASSERT_TRUE(nulls);
    // A NULL binary number reads as VT_EMPTY.
    EXPECT_EQ((*nulls)[1].vartype(), VT_EMPTY);
    EXPECT_EQ((*nulls)[2].vartype(), VT_EMPTY);
    table->next();
    EXPECT_TRUE(table->is_eof());
}

// Only versions from 10.2 on are used for these types.
INSTANTIATE_TEST_SUITE_P(versions, binary_numbers,
                         testing::Values(export_version::v10_2(), export_version::v11_2(),
                                         export_version::v19()),
                         param_version_name);

// ---- LOB entries ------------------------------------------------------------------------------

struct lob_case {
    const char* name;
    export_version version;
    charset_set charsets;
};

class lob_forms : public testing::TestWithParam<lob_case> {};

TEST_P(lob_forms, every_entry_form) {
    const lob_case& p = GetParam();
    classic_dump_writer w(p.version);
    w.charsets(p.charsets.session, p.charsets.database, p.charsets.national);
    auto& t = w.add_table(u"LOBS");
    t.column(u"ID", "NUMBER(5)")
        .column(u"DOC", "CLOB")
        .column(u"IMG", "BLOB")
        .column(u"TAIL", "VARCHAR2(4)");
    // 3292 bytes of i × 7 + 1, wrapping at 256.
    std::vector<uint8_t> png(3292);
    for (size_t i = 0; i < png.size(); ++i) png[i] = static_cast<uint8_t>(i * 7 + 1);
    const std::u16string text = u"Caf\u00E9 cr\u00E8me, ligne une et ligne deux.";
    std::string text8;
    // The reader's text is compared as UTF-8, so the expected CLOB text is converted once here.
    tk_append_utf8(text8, text);
    std::string png_hex = "0x";
    for (uint8_t b : png) {
        char buf[3];
        std::snprintf(buf, sizeof buf, "%02X", b);
        png_hex += buf;
    }
    t.row({fv::number("1"), fv::text(text), fv::bytes(png), fv::text(u"a")});
    // Rows 1 to 3 hold the same values as a plain entry, in the 0xFFFC form and in the 0xFFFA
    // form, with chunk sizes that do and do not divide the data. All three must decode to the same
    // text.
    t.row({fv::number("2"), fv::text(text).lob(lob_layout::fffc, 8),
           fv::bytes(png).lob(lob_layout::fffc, 1024), fv::text(u"b")});
    t.row({fv::number("3"), fv::text(text).lob(lob_layout::fffa, 5, 0),
           fv::bytes(png).lob(lob_layout::fffa, 4096, 2), fv::text(u"c")});
    t.row({fv::number("4"), fv::text(u""), fv::bytes({}), fv::text(u"d")});  // empty, not NULL
    t.row({fv::number("5"), fv::null(), fv::null(), fv::text(u"e")});
    // A chunk list whose data fills whole chunks ends with a chunk of length 0.
    t.row({fv::number("6"), fv::text(u"abcdefgh").lob(lob_layout::fffc, 4),
           fv::bytes({1, 2, 3, 4}).lob(lob_layout::fffc, 2), fv::text(u"f")});
    // A NULL CLOB beside a one-byte BLOB checks that NULL in one LOB column does not shift the
    // entry of the next.
    t.row({fv::number("7"), fv::null(), fv::bytes({9}), fv::text(u"g")});
    dump_harness h;
    h.open_bytes(w.build());
    expect_rows(h.read(u"LOBS"),
                {{"1", text8, png_hex, "a"},
                 {"2", text8, png_hex, "b"},
                 {"3", text8, png_hex, "c"},
                 {"4", "", "0x", "d"},
                 {"5", "NULL", "NULL", "e"},
                 {"6", "abcdefgh", "0x01020304", "f"},
                 {"7", "NULL", "0x09", "g"}},
                p.name);
}

// Several cases take a session set other than the database set (852, and 1 with cp1252), which
// changes how names are read but not the LOB data.
INSTANTIATE_TEST_SUITE_P(
    layouts, lob_forms,
    testing::Values(lob_case{"v8_1_7_latin1", export_version::v8_1_7(), {31, 31, 31}},
                    lob_case{"v9_2_cp1252", export_version::v9_2(), k_cp1252},
                    lob_case{"v10_2_utf8", export_version::v10_2(), {852, 873, 2000}},
                    lob_case{"v11_2_cp1252", export_version::v11_2(), k_cp1252},
                    lob_case{"v11_2_utf8", export_version::v11_2(), k_utf8},
                    lob_case{"v12_1_cp1252", export_version::v12_1(), {1, 178, 2000}},
                    lob_case{"v19_utf8", export_version::v19(), {852, 873, 2000}}),
    [](const testing::TestParamInfo<lob_case>& i) { return std::string(i.param.name); });

// ---- INSERT INTO blocks, column order, the flag word ------------------------------------------

TEST(insert_blocks, two_blocks_of_one_table_read_in_file_order) {
    // The default writer, as used by the tests that name no version.
    classic_dump_writer w;
    auto& t = w.add_table(u"PARTS");
    t.column(u"ID", "NUMBER").column(u"S", "VARCHAR2(10)");
    t.block();  // an empty block first: it begins with the end-of-table marker
    t.block();
    t.row({fv::number("1"), fv::text(u"one")});
    t.row({fv::number("2"), fv::text(u"two")});
    t.block();
    t.row({fv::number("3"), fv::text(u"three")});
    t.block();
    // Two block() calls in a row leave an empty block between the rows of 3 and of 4.
    t.block();
    t.row({fv::number("4"), fv::text(u"four")});
    auto& after = w.add_table(u"QUEUE");
    after.column(u"N", "NUMBER");
    after.row({fv::number("42")});
    dump_harness h;
    h.open_bytes(w.build());
    // The rows come back in file order across all blocks, with the empty ones adding nothing;
    // QUEUE after the last block must still be found.
    expect_rows(h.read(u"PARTS"), {{"1", "one"}, {"2", "two"}, {"3", "three"}, {"4", "four"}},
                "PARTS");
    expect_rows(h.read(u"QUEUE"), {{"42"}}, "QUEUE");
}

TEST(insert_blocks, insert_column_order_differs_from_create_table) {
    classic_dump_writer w(export_version::v10_2());
    auto& t = w.add_table(u"ORDERED");
    t.column(u"A", "NUMBER")
        .column(u"B", "VARCHAR2(10)")
        .column(u"C", "DATE")
        .column(u"D", "CLOB")
        .column(u"E", "LONG");
    // The INSERT lists C, D, A, B, E while the CREATE TABLE order is A to E. Values are given in
    // CREATE order and must come back in schema order.
    t.insert_columns({u"C", u"D", u"A", u"B", u"E"});
    t.row({fv::number("1"), fv::text(u"bee"), fv::date(2001, 2, 3), fv::text(u"dee"),
           fv::text(u"long e")});
    t.row({fv::number("2"), fv::null(), fv::date(2002, 3, 4), fv::null(),
           fv::text(u"chunked long e value").chunked(6)});
    t.row({fv::null(), fv::text(u"b3"), fv::null(), fv::text(u"d3"), fv::null()});
    dump_harness h;
    h.open_bytes(w.build());
    auto tab = h.table(u"ORDERED");
    ASSERT_TRUE(tab);
    ASSERT_EQ(tab->schema().size(), 5u);
    EXPECT_EQ(tab->schema()[0].name(), u"A");
    EXPECT_EQ(tab->schema()[4].name(), u"E");
    table_read r;
    // read_cursor reads through the handle already open instead of opening the table again.
    dump_harness::read_cursor(*tab, r);
    expect_rows(r,
                {{"1", "bee", "2001-02-03 00:00:00", "dee", "long e"},
                 {"2", "NULL", "2002-03-04 00:00:00", "NULL", "chunked long e value"},
                 {"NULL", "b3", "NULL", "d3", "NULL"}},
                "ORDERED");
    // The fields carry the names of the schema columns, in schema order.
    tab->reset();
    udb_record* rec = tab->get_item();
    ASSERT_TRUE(rec);
    ASSERT_EQ(rec->size(), 5u);
    EXPECT_EQ((*rec)[0].name(), u"A");
    EXPECT_EQ((*rec)[3].name(), u"D");
}

// Blocks with flag word 1 hold rows without a trailer, a block with 0 holds rows with one, and the
// reader must follow each switch.
TEST(insert_blocks, flag_word_one_means_rows_without_trailer) {
    classic_dump_writer w(export_version::v11_2());
    auto& t = w.add_table(u"NOTAIL");
    t.column(u"ID", "NUMBER").column(u"S", "VARCHAR2(10)").column(u"L", "LONG");
    t.block(1);
    t.row({fv::number("1"), fv::text(u"a"), fv::text(u"x")});
    // The chunked LONG in a row without a trailer checks that the chunk end alone marks where the
    // next row starts.
    t.row({fv::number("2"), fv::null(), fv::text(u"long long long").chunked(5)});
    t.block(0);
    t.row({fv::number("3"), fv::text(u"c"), fv::null()});
    t.block(1);
    t.row({fv::number("4"), fv::text(u"d"), fv::text(u"y")});
    dump_harness h;
    h.open_bytes(w.build());
    expect_rows(
        h.read(u"NOTAIL"),
        {{"1", "a", "x"}, {"2", "NULL", "long long long"}, {"3", "c", "NULL"}, {"4", "d", "y"}},
        "NOTAIL");
}

TEST(insert_blocks, flag_word_one_with_lob_entries) {
    // Without the trailer the LOB entries still follow the row: decoding a row and skipping it
    // must land on the same next row.
    classic_dump_writer w(export_version::v11_2());
    auto& t = w.add_table(u"NOTAILLOB");
    t.column(u"ID", "NUMBER").column(u"C", "CLOB").column(u"S", "VARCHAR2(3)");
    t.block(1);
    t.row({fv::number("1"), fv::text(u"first"), fv::text(u"a")});
    t.row({fv::number("2"), fv::null(), fv::text(u"b")});
    t.row({fv::number("3"), fv::text(u"third").lob(lob_layout::fffc, 2), fv::text(u"c")});
    dump_harness h;
    h.open_bytes(w.build());
    expect_rows(h.read(u"NOTAILLOB"),
                {{"1", "first", "a"}, {"2", "NULL", "b"}, {"3", "third", "c"}}, "NOTAILLOB");
}

// EMPTY has an INSERT block with no rows, NOINSERT has none at all, and FULL one row. Both empty
// tables are listed and open at EOF.
TEST(insert_blocks, tables_without_rows) {
    classic_dump_writer w;
    auto& e = w.add_table(u"EMPTY");
    e.column(u"ID", "NUMBER");
    e.block();
    auto& n = w.add_table(u"NOINSERT");
    n.column(u"ID", "NUMBER");
    n.without_insert = true;
    auto& f = w.add_table(u"FULL");
    f.column(u"ID", "NUMBER");
    f.row({fv::number("7")});
    dump_harness h;
    h.open_bytes(w.build());
    // The list is sorted by name whatever the order the tables were written in.
    EXPECT_EQ(h.table_names(), (std::vector<std::string>{"EMPTY", "FULL", "NOINSERT"}));
    for (const char16_t* name : {u"EMPTY", u"NOINSERT"}) {
        auto t = h.table(name);
        ASSERT_TRUE(t);
        t->reset();
        EXPECT_TRUE(t->is_eof());
        // get_item at EOF throws a tk_exception of level 1 rather than returning null.
        thrown x = catch_thrown([&] { t->get_item(); });
        EXPECT_EQ(x.type, "tk_exception");
        EXPECT_EQ(x.level, 1);
        EXPECT_EQ(x.text, "Out of recordset range.");
    }
    expect_rows(h.read(u"FULL"), {{"7"}}, "FULL");
}

// ---- Character sets ---------------------------------------------------------------------------

struct charset_case {
    const char* name;
    export_version version;
    charset_set charsets;
    std::u16string table;
    std::u16string column;
    std::u16string value;
    std::u16string national_value;
};

class charsets : public testing::TestWithParam<charset_case> {};

// The table and column names are in the session set, VARCHAR2 and CLOB values in the database set,
// and NVARCHAR2 values in the national set; each case changes one of these.
TEST_P(charsets, names_in_the_session_set_rows_in_the_database_set) {
    const charset_case& p = GetParam();
    classic_dump_writer w(p.version);
    w.charsets(p.charsets.session, p.charsets.database, p.charsets.national);
    auto& t = w.add_table(p.table);
    t.column(p.column, "VARCHAR2(60)").column(u"N", "NVARCHAR2(30)").column(u"C", "CLOB");
    // An index on the column checks that names in the index section are decoded with the same set
    // as the table's.
    t.index(p.column + u"_IX", {p.column});
    t.row({fv::text(p.value), fv::text(p.national_value), fv::text(p.value)});
    dump_harness h;
    h.open_bytes(w.build());
    std::string table8, value8, national8;
    tk_append_utf8(table8, p.table);
    tk_append_utf8(value8, p.value);
    tk_append_utf8(national8, p.national_value);
    // table_names gives UTF-8 texts, so the expected name is converted first.
    EXPECT_EQ(h.table_names(), std::vector<std::string>{table8});
    auto tab = h.table(p.table);
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->schema().at(0).name(), p.column);
    ASSERT_EQ(tab->indexes().size(), 1u);
    EXPECT_EQ(tab->indexes()[0].name, p.column + u"_IX");
    EXPECT_EQ(tab->indexes()[0].fields, std::vector<std::u16string>{p.column});
    table_read r;
    dump_harness::read_cursor(*tab, r);
    expect_rows(r, {{value8, national8, value8}}, p.name);
}

// Cases with a session set unlike the database set check that names and row values are decoded
// with their own sets.
INSTANTIATE_TEST_SUITE_P(sets, charsets,
                         testing::Values(
                             // A cp1252 session exporting an AL32UTF8 database.
                             charset_case{"cp1252_session_utf8_database",
                                          export_version::v11_2(),
                                          {178, 873, 2000},
                                          u"LUOGHI",
                                          u"CITT\u00C0",
                                          u"Citt\u00E0 di Castello \u20AC",
                                          u"\u00C0 bient\u00F4t"},
                             charset_case{"gbk",
                                          export_version::v11_2(),
                                          {852, 852, 2000},
                                          u"\u5B66\u751F",
                                          u"\u59D3\u540D",
                                          u"\u5168\u56FD\u96C6\u56E2",
                                          u"\u5F20\u4E09"},
                             charset_case{"gbk_session_utf8_database",
                                          export_version::v10_2(),
                                          {852, 873, 2000},
                                          u"BOOK",
                                          u"\u4E66\u540D",
                                          u"\u9655\u897F\u7701\u897F\u5B89\u5E02",
                                          u"\u5973"},
                             charset_case{"cp949",
                                          export_version::v11_2(),
                                          {846, 846, 2000},
                                          u"\uC0AC\uC6D0",
                                          u"\uC774\uB984",
                                          u"\uD64D\uAE38\uB3D9",
                                          u"\uD55C\uAD6D"},
                             charset_case{"cp949_session_utf8_database",
                                          export_version::v11_2(),
                                          {846, 873, 2000},
                                          u"EMPLOYEES",
                                          u"\uC131",
                                          u"Steven \uD64D",
                                          u"\uAE38"},
                             charset_case{"sjis_session_utf8_database",
                                          export_version::v10_2(),
                                          {838, 873, 2000},
                                          u"\u793E\u54E1",
                                          u"\u6C0F\u540D",
                                          u"\u6C34\u6238\u5BDB\u6A39",
                                          u"\u7BA1\u7406\u8005"},
                             charset_case{"dec_session_latin1_database",
                                          export_version::v9_2(),
                                          {2, 31, 2000},
                                          u"\u0152UVRES",
                                          u"TITRE",
                                          u"caf\u00E9 \u00E0 la cr\u00E8me",
                                          u"\u0152uvre"},
                             charset_case{"arabic",
                                          export_version::v12_1(),
                                          {560, 36, 2000},
                                          u"PROFILE",
                                          u"\u0627\u0633\u0645",
                                          u"\u0645\u0631\u062D\u0628\u0627",
                                          u"\u0634\u0643\u0631\u0627"}),
                         [](const testing::TestParamInfo<charset_case>& i) {
                             // The case name becomes the test name; each is already made of
                             // letters, digits and underscores.
                             return std::string(i.param.name);
                         });

// ---- Indexes and constraints ------------------------------------------------------------------

TEST(indexes, create_index_unique_index_and_primary_keys) {
    // EMP gets two CREATE INDEX lines, a function-based index, a primary key, a foreign key and a
    // check. DEPT gets a primary key with no name.
    classic_dump_writer w;
    auto& t = w.add_table(u"EMP");
    t.column(u"EMPNO", "NUMBER(4, 0)")
        .column(u"ENAME", "VARCHAR2(10)")
        .column(u"DEPTNO", "NUMBER(2, 0)");
    t.row({fv::number("7369"), fv::text(u"SMITH"), fv::number("20")});
    t.index(u"EMP_NAME", {u"ENAME"});
    t.index(u"EMP_UK", {u"DEPTNO", u"ENAME"}, true);
    fixture_index fn;
    fn.name = u"EMP_UPPER";
    fn.expression = "UPPER(\"ENAME\")";
    // A function-based index is set up by hand, with an expression in place of column names.
    t.indexes.push_back(fn);
    t.primary_key(u"PK_EMP", {u"EMPNO", u"DEPTNO"});
    t.foreign_key(u"FK_DEPT", {u"DEPTNO"}, u"DEPT", {u"DEPTNO"});
    fixture_constraint check;
    check.type = fixture_constraint::kind::check;
    check.name = u"CK_SAL";
    check.check_text = "EMPNO > 0";
    t.constraints.push_back(check);
    auto& d = w.add_table(u"DEPT");
    d.column(u"DEPTNO", "NUMBER(2, 0)");
    d.row({fv::number("20")});
    d.primary_key(u"", {u"DEPTNO"});
    dump_harness h;
    h.open_bytes(w.build());

    auto emp = h.table(u"EMP");
    ASSERT_TRUE(emp);
    // Four entries: the two indexes, the function index and the primary key. The foreign key does
    // not show among them.
    ASSERT_EQ(emp->indexes().size(), 4u);
    EXPECT_EQ(emp->indexes()[0].name, u"EMP_NAME");
    EXPECT_FALSE(emp->indexes()[0].b_unique);
    EXPECT_FALSE(emp->indexes()[0].b_primary);
    EXPECT_EQ(emp->indexes()[0].fields, std::vector<std::u16string>{u"ENAME"});
    EXPECT_EQ(emp->indexes()[1].name, u"EMP_UK");
    EXPECT_TRUE(emp->indexes()[1].b_unique);
    EXPECT_EQ(emp->indexes()[1].fields, (std::vector<std::u16string>{u"DEPTNO", u"ENAME"}));
    // The function-based index stands in the section after the last table.
    EXPECT_EQ(emp->indexes()[2].name, u"EMP_UPPER");
    EXPECT_TRUE(emp->indexes()[2].b_functional);
    // The expression stands as the only field, keeping its quotes.
    EXPECT_EQ(emp->indexes()[2].fields, std::vector<std::u16string>{u"UPPER(\"ENAME\")"});
    EXPECT_EQ(emp->indexes()[3].name, u"PK_EMP");
    EXPECT_TRUE(emp->indexes()[3].b_primary);
    EXPECT_EQ(emp->indexes()[3].fields, (std::vector<std::u16string>{u"EMPNO", u"DEPTNO"}));
    ASSERT_EQ(emp->checks().size(), 1u);
    EXPECT_EQ(emp->checks()[0].condition, u"EMPNO > 0");
    emp = nullptr;

    auto dept = h.table(u"DEPT");
    ASSERT_TRUE(dept);
    ASSERT_EQ(dept->indexes().size(), 1u);
    EXPECT_TRUE(dept->indexes()[0].b_primary);
    // The unnamed primary key keeps an empty name.
    EXPECT_EQ(dept->indexes()[0].name, u"");
    EXPECT_EQ(dept->indexes()[0].fields, std::vector<std::u16string>{u"DEPTNO"});
    dept = nullptr;
    expect_rows(h.read(u"EMP"), {{"7369", "SMITH", "20"}}, "EMP");
}

// ---- Tablespaces and the table list -----------------------------------------------------------

TEST(table_list, sorted_by_name_and_qualified_only_when_ambiguous) {
    // ZETA, ALPHA and MID sit in USERS, ELSEWHERE in DATA and NOSPACE in no tablespace. EMP
    // follows twice, in USERS and in DATA.
    classic_dump_writer w;
    for (const char16_t* n : {u"ZETA", u"ALPHA", u"MID"}) {
        auto& t = w.add_table(n, u"USERS");
        t.column(u"ID", "NUMBER");
        t.row({fv::number("1")});
    }
    auto& other = w.add_table(u"ELSEWHERE", u"DATA");
    other.column(u"ID", "NUMBER");
    other.row({fv::number("2")});
    auto& plain = w.add_table(u"NOSPACE", u"");
    plain.column(u"ID", "NUMBER");
    plain.row({fv::number("3")});
    // add_raw puts its text between the sections as it stands.
    w.add_raw("CONNECT OTHER\n");
    auto& e1 = w.add_table(u"EMP", u"USERS");
    e1.column(u"ID", "NUMBER");
    e1.row({fv::number("10")});
    e1.index(u"EMP_IX", {u"ID"});
    auto& e2 = w.add_table(u"EMP", u"DATA");
    e2.column(u"ID", "NUMBER").column(u"X", "VARCHAR2(2)");
    e2.row({fv::number("20"), fv::text(u"b")});
    e2.row({fv::number("21"), fv::text(u"c")});
    // After both sections the name is ambiguous: an index on it belongs to neither.
    w.add_raw("TABLE \"EMP\"\nCREATE INDEX \"LATE_IX\" ON \"EMP\" (\"ID\" )  PCTFREE 10 LOGGING\n");
    dump_harness h;
    h.open_bytes(w.build());
    // Unique names stay bare; only EMP, which occurs twice, is qualified by its tablespace.
    EXPECT_EQ(h.table_names(), (std::vector<std::string>{"ALPHA", "DATA.EMP", "ELSEWHERE", "MID",
                                                         "NOSPACE", "USERS.EMP", "ZETA"}));
    expect_rows(h.read(u"USERS.EMP"), {{"10"}}, "USERS.EMP");
    expect_rows(h.read(u"DATA.EMP"), {{"20", "b"}, {"21", "c"}}, "DATA.EMP");
    expect_rows(h.read(u"ELSEWHERE"), {{"2"}}, "ELSEWHERE");
    // Lookups ignore case: "nospace" finds NOSPACE.
    expect_rows(h.read(u"nospace"), {{"3"}}, "NOSPACE (any case)");
    // An index that follows the first section belongs to it: the name was still unique then.
    auto u = h.table(u"USERS.EMP");
    ASSERT_TRUE(u);
    ASSERT_EQ(u->indexes().size(), 1u);
    EXPECT_EQ(u->indexes()[0].name, u"EMP_IX");
    u = nullptr;
    auto d = h.table(u"DATA.EMP");
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->indexes().empty());
    d = nullptr;
    // An unknown name gives an empty handle rather than throwing.
    EXPECT_FALSE(h.table(u"NOPE"));
}

// The name occurs twice, so it stays qualified by its tablespace; the first section counts.
TEST(table_list, duplicate_section_keeps_the_first_table) {
    // Two DUP sections in the writer's default tablespace: the name stays qualified as USERS.DUP,
    // and its rows are those of the first section.
    classic_dump_writer w;
    auto& a = w.add_table(u"DUP");
    a.column(u"ID", "NUMBER");
    a.row({fv::number("1")});
    auto& b = w.add_table(u"DUP");
    b.column(u"ID", "NUMBER");
    b.row({fv::number("2")});
    dump_harness h;
    h.open_bytes(w.build());
    EXPECT_EQ(h.table_names(), std::vector<std::string>{"USERS.DUP"});
    expect_rows(h.read(u"USERS.DUP"), {{"1"}}, "DUP");
}

// UDT has a column of a user-defined type, BROKEN a CREATE line cut off without its closing
// parenthesis, NOLEN a CHAR with no length, and GOOD is plain. Only the bad tables must fail.
TEST(table_list, bad_definitions_fail_alone) {
    classic_dump_writer w;
    auto& udt = w.add_table(u"UDT");
    udt.column(u"ID", "NUMBER").column(u"P", "\"SCOTT\".\"POINT_T\"");
    // encoded() writes the two bytes as they are, since the dump defines no such type.
    udt.row({fv::number("1"), fv::encoded({1, 2})});
    auto& broken = w.add_table(u"BROKEN");
    broken.column(u"ID", "NUMBER");
    broken.create_line_override = "CREATE TABLE \"BROKEN\" (\"ID\" NUMBER  PCTFREE 10";
    broken.row({fv::number("1")});
    auto& nolen = w.add_table(u"NOLEN");
    nolen.column(u"C", "CHAR");
    nolen.row({fv::text(u"x")});
    auto& good = w.add_table(u"GOOD");
    good.column(u"ID", "NUMBER");
    good.row({fv::number("5")});
    dump_harness h;
    h.open_bytes(w.build());
    // A column of a type the dump does not define reads as its bytes (hexadecimal JSON text).
    expect_rows(h.read(u"UDT"), {{"1", "\"0102\""}}, "UDT");
    // The bad definitions leave no table to open, while the tables around them still read.
    EXPECT_FALSE(h.table(u"BROKEN"));
    EXPECT_FALSE(h.table(u"NOLEN"));
    expect_rows(h.read(u"GOOD"), {{"5"}}, "GOOD");
}

// Constraint pieces inside the column list add no column, wherever they stand: they become the
// table's check and keys.
TEST(table_list, constraint_pieces_of_the_column_list) {
    // extra_pieces adds a check and a primary key to the column list; the UROWID column reads as
    // the rowid kind.
    classic_dump_writer w;
    auto& a = w.add_table(u"PIECES");
    a.column(u"ID", "NUMBER").column(u"S", "VARCHAR2(5)").column(u"U", "UROWID");
    a.extra_pieces = {"CONSTRAINT \"CK\" CHECK (ID > 0) ENABLE", "PRIMARY KEY (\"ID\")"};
    a.row({fv::number("1"), fv::text(u"x"), fv::text(u"AAAQ")});
    auto& k = w.add_table(u"KEYED");
    k.column(u"ID", "NUMBER").column(u"S", "VARCHAR2(5)");
    // In KEYED the key piece stands between two columns, so the columns must not be counted by
    // position.
    k.create_line_override =
        "CREATE TABLE \"KEYED\" (\"ID\" NUMBER, PRIMARY KEY (\"ID\"), \"S\" VARCHAR2(5))  "
        "PCTFREE 10 TABLESPACE \"USERS\" LOGGING";
    k.row({fv::number("2"), fv::text(u"y")});
    dump_harness h;
    h.open_bytes(w.build());
    auto p = h.table(u"PIECES");
    ASSERT_TRUE(p);
    ASSERT_EQ(p->schema().size(), 3u);
    EXPECT_EQ(column_of(*p, 2).kind(), ora_kind_rowid);
    ASSERT_EQ(p->checks().size(), 1u);
    EXPECT_EQ(p->checks()[0].name, u"CK");
    EXPECT_EQ(p->checks()[0].condition, u"ID > 0");
    ASSERT_EQ(p->indexes().size(), 1u);
    EXPECT_TRUE(p->indexes()[0].b_primary);
    p = nullptr;
    expect_rows(h.read(u"PIECES"), {{"1", "x", "AAAQ"}}, "PIECES");
    auto t = h.table(u"KEYED");
    ASSERT_TRUE(t);
    ASSERT_EQ(t->schema().size(), 2u);
    ASSERT_EQ(t->indexes().size(), 1u);
    EXPECT_TRUE(t->indexes()[0].b_primary);
    EXPECT_EQ(t->indexes()[0].fields, std::vector<std::u16string>{u"ID"});
    t = nullptr;
    expect_rows(h.read(u"KEYED"), {{"2", "y"}}, "KEYED");
}

// ---- Header: part marker, declared size -------------------------------------------------------

fixture_table& add_small_table(classic_dump_writer& w, const std::u16string& name, int rows) {
    // A table of ID and "row N" text, numbered from 1.
    auto& t = w.add_table(name);
    t.column(u"ID", "NUMBER").column(u"S", "VARCHAR2(20)");
    for (int i = 1; i <= rows; ++i)
        t.row({fv::number(std::to_string(i)), fv::text(u"row " + tk_from_utf8(std::to_string(i)))});
    return t;
}

TEST(header, part_marker_32_is_a_single_dump) {
    classic_dump_writer w(export_version::v9_2());
    // Part marker 32 declares a dump that is neither compound nor the first of several files.
    w.header().part_marker = 32;
    add_small_table(w, u"T", 3);
    dump_harness h;
    h.open_bytes(w.build());
    EXPECT_EQ(h.reader().part_marker(), 32);
    EXPECT_FALSE(h.reader().b_compound());
    EXPECT_FALSE(h.reader().b_multifile_first());
    EXPECT_EQ(h.read(u"T").rows.size(), 3u);
}

TEST(header, first_part_of_a_multifile_dump) {
    classic_dump_writer w;
    add_small_table(w, u"T", 300);
    // The 300 rows are cut at 4000 bytes into two parts; `whole` is both joined.
    auto parts = w.build_two_parts(4000);
    dump_harness h;
    h.open_bytes(parts.first);
    EXPECT_TRUE(h.reader().b_multifile_first());
    EXPECT_FALSE(h.reader().b_compound());
    // file_length is the size of the bytes given, with no later part joined.
    EXPECT_EQ(h.reader().file_length(), parts.first.size());
    // The rows up to the cut come back, then the end of the data is reported.
    table_read r = h.read(u"T");
    EXPECT_TRUE(r.failed);
    // The end of the first part is reported as EOF of level 0, after the rows before the cut.
    EXPECT_EQ(r.error, "Can't read record. EOF reached");
    EXPECT_EQ(r.level, 0);
    EXPECT_GT(r.rows.size(), 10u);
    EXPECT_LT(r.rows.size(), 300u);
    // The rows that did come back are numbered from 1 without a gap.
    for (size_t i = 0; i < r.rows.size(); ++i) EXPECT_EQ(r.rows[i][0], std::to_string(i + 1));
}

TEST(header, later_part_is_refused) {
    classic_dump_writer w;
    add_small_table(w, u"T", 300);
    auto parts = w.build_two_parts(4000);
    dump_harness h;
    // Opening a later part throws non_leading_part_text, and progress stays -1.
    thrown x = catch_thrown([&] { h.open_bytes(parts.second); });
    EXPECT_EQ(x.type, "tk_exception");
    EXPECT_EQ(x.level, 1);
    EXPECT_EQ(x.text, ora_dump_reader::non_leading_part_text);
    EXPECT_EQ(h.reader().progress(), -1);
}

TEST(header, merged_parts_read_as_one_dump) {
    classic_dump_writer w;
    add_small_table(w, u"T", 300);
    add_small_table(w, u"U", 2);
    auto parts = w.build_two_parts(4000);
    dump_harness h;
    h.open_bytes(parts.whole);
    EXPECT_FALSE(h.reader().b_multifile_first());
    EXPECT_EQ(h.read(u"T").rows.size(), 300u);
    EXPECT_EQ(h.read(u"U").rows.size(), 2u);
}

TEST(header, compound_dump_reads_only_the_first) {
    classic_dump_writer a;
    // declared_size_is_length makes the first dump declare its own length, so the reader stops
    // there and never sees the second dump appended after it.
    a.declared_size_is_length = true;
    add_small_table(a, u"FIRST", 4);
    classic_dump_writer b;
    add_small_table(b, u"SECOND", 5);
    std::vector<uint8_t> both = a.build();
    const uint64_t first_size = both.size();
    std::vector<uint8_t> tail = b.build();
    both.insert(both.end(), tail.begin(), tail.end());
    dump_harness h;
    h.open_bytes(both);
    EXPECT_TRUE(h.reader().b_compound());
    // file_length is the first dump's size, not that of the joined bytes.
    EXPECT_EQ(h.reader().file_length(), first_size);
    EXPECT_EQ(h.table_names(), std::vector<std::string>{"FIRST"});
    EXPECT_EQ(h.read(u"FIRST").rows.size(), 4u);
}

// Rows read with the whole dump in one window are the reference. Windows of 1, 2, 3 and 7 bytes
// are smaller than most fields, so values must be joined across window edges.
TEST(header, windows_of_any_size_give_the_same_rows) {
    classic_dump_writer w;
    add_all_types(w);
    add_small_table(w, u"T", 40);
    std::vector<uint8_t> d = w.build();
    table_read a1, b1;
    {
        dump_harness whole;
        whole.open_bytes(d);
        a1 = whole.read(u"ALLTYPES");
        b1 = whole.read(u"T");
    }
    ASSERT_EQ(a1.rows.size(), 4u);
    ASSERT_EQ(b1.rows.size(), 40u);
    for (size_t window : {1, 2, 3, 7, 64, 4096}) {
        dump_harness h;
        h.open_bytes(d, window);
        EXPECT_EQ(h.read(u"ALLTYPES").rows, a1.rows) << window;
        EXPECT_EQ(h.read(u"T").rows, b1.rows) << window;
    }
}

// The cursor puts the source back where it found it after every row; that must not make the
// source read its window again for every row (it once cost two 1 MB reads per row).
TEST(header, reading_rows_does_not_reload_the_window_per_row) {
    classic_dump_writer w;
    add_small_table(w, u"T", 20000);
    std::vector<uint8_t> d = w.build();
    const size_t window = 64 * 1024;
    dump_harness h;
    h.open_bytes(d, window);
    // The memory source counts its window loads, so reloads show up as a number.
    auto* source = dynamic_cast<ora_memory_source*>(&h.file().source());
    ASSERT_TRUE(source);
    const uint64_t before = source->load_count();
    EXPECT_EQ(h.read(u"T").rows.size(), 20000u);
    const uint64_t loads = source->load_count() - before;
    // Passing over the section once to find its blocks and once for the rows, plus a few.
    EXPECT_LT(loads, 4 * (d.size() / window + 1) + 16) << loads;
}

// ---- The cursor -------------------------------------------------------------------------------

class cursor : public testing::Test {
protected:
    // Each cursor test starts from a dump with table T of 12 rows.
    void SetUp() override {
        classic_dump_writer w;
        add_small_table(w, u"T", 12);
        h.open_bytes(w.build());
    }
    // Text of the first column (ID) of the current row.
    std::string current(udb_recordset& t) { return value_text((*t.get_item())[0]); }
    dump_harness h;
};

TEST_F(cursor, three_steps_forward_three_back) {
    auto t = h.table(u"T");
    ASSERT_TRUE(t);
    t->reset();
    for (int i = 0; i < 3; ++i) t->next();
    EXPECT_EQ(current(*t), "4");
    // prev() steps back over rows read before: from row 4 three steps reach row 1, and one more
    // throws.
    for (int i = 0; i < 3; ++i) ASSERT_NO_THROW(t->prev()) << i;
    EXPECT_EQ(current(*t), "1");
    thrown x = catch_thrown([&] { t->prev(); });
    EXPECT_EQ(x.type, "tk_exception");
    EXPECT_EQ(x.level, 1);
    EXPECT_EQ(x.text, "Out of recordset range.");
}

TEST_F(cursor, five_rows_remembered_four_steps_back) {
    auto t = h.table(u"T");
    ASSERT_TRUE(t);
    t->reset();
    // After 10 steps the current row is 11; four steps back reach 7 and a fifth throws, so only
    // rows 7 to 11 are kept.
    for (int i = 0; i < 10; ++i) t->next();
    EXPECT_EQ(current(*t), "11");
    for (int i = 0; i < 4; ++i) ASSERT_NO_THROW(t->prev()) << i;
    EXPECT_EQ(current(*t), "7");
    thrown x = catch_thrown([&] { t->prev(); });
    EXPECT_EQ(x.text, "Out of recordset range.");
    EXPECT_EQ(x.level, 1);
    // Forward again over the remembered rows, then on to new ones.
    for (int want = 8; want <= 12; ++want) {
        t->next();
        EXPECT_EQ(current(*t), std::to_string(want));
    }
    t->next();
    EXPECT_TRUE(t->is_eof());
    thrown past = catch_thrown([&] { t->next(); });
    EXPECT_EQ(past.text, "Out of recordset range.");
    EXPECT_EQ(past.level, 1);
    thrown item = catch_thrown([&] { t->get_item(); });
    EXPECT_EQ(item.text, "Out of recordset range.");
}

TEST_F(cursor, get_item_twice_and_retry_after_prev) {
    auto t = h.table(u"T");
    ASSERT_TRUE(t);
    t->reset();
    t->next();
    // get_item and current both read row 2 from the same cursor position.
    udb_record* a = t->get_item();
    ASSERT_TRUE(a);
    EXPECT_EQ(value_text((*a)[1]), "row 2");
    EXPECT_EQ(current(*t), "2");
    t->next();
    // next then prev returns to row 2, and the next step goes on to row 3.
    t->prev();  // the driver's retry of a rejected row
    EXPECT_EQ(current(*t), "2");
    t->next();
    EXPECT_EQ(current(*t), "3");
}

// A and B are read in turn, and B's CLOB sends its reads to the LOB entries. Each cursor must keep
// its own place.
TEST(cursors, tables_of_one_dump_do_not_disturb_each_other) {
    classic_dump_writer w;
    add_small_table(w, u"A", 8);
    auto& b = w.add_table(u"B");
    b.column(u"ID", "NUMBER").column(u"C", "CLOB");
    for (int i = 1; i <= 8; ++i)
        b.row({fv::number(std::to_string(100 + i)),
               fv::text(u"clob " + tk_from_utf8(std::to_string(i)))});
    dump_harness h;
    h.open_bytes(w.build());
    auto ta = h.table(u"A");
    auto tb = h.table(u"B");
    ASSERT_TRUE(ta && tb);
    ta->reset();
    tb->reset();
    for (int i = 1; i <= 8; ++i) {
        EXPECT_EQ(value_text((*ta->get_item())[0]), std::to_string(i));
        EXPECT_EQ(value_text((*tb->get_item())[1]), "clob " + std::to_string(i));
        // A second get_item on the same row of A after B has read must give that row again.
        EXPECT_EQ(value_text((*ta->get_item())[1]), "row " + std::to_string(i));
        tb->next();
        ta->next();
    }
    EXPECT_TRUE(ta->is_eof());
    EXPECT_TRUE(tb->is_eof());
}

// ---- Where next() lands ----------------------------------------------------------------------
//
// A row is walked once: get_item() learns where the row it decodes ends and next() moves there,
// while next() without get_item() (the statistics pass, a row that failed) passes the row over.
// Both must land on the row starts the writer laid out, in every layout of LONG and LOB data.

struct walk_case {
    const char* name;
    export_version version;
    // Builds the table of the case: its columns, blocks and rows.
    void (*fill)(fixture_table&);
};

std::vector<uint8_t> sample_bytes(size_t n, uint8_t seed) {
    std::vector<uint8_t> out(n);
    // i × 7 + seed, wrapping at 256, so each seed gives its own byte pattern.
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(i * 7 + seed);
    return out;
}

std::u16string sample_text(size_t n) {
    std::u16string out;
    for (size_t i = 0; i < n; ++i) out += static_cast<char16_t>(u'a' + i % 26);
    return out;
}

void fill_long_text(fixture_table& t) {
    t.column(u"ID", "NUMBER").column(u"L", "LONG").column(u"S", "VARCHAR2(5)");
    t.row({fv::number("1"), fv::text(u"0123456789").chunked(4), fv::text(u"a")});  // 4, 4, 2
    t.row({fv::number("2"), fv::text(u"01234567").chunked(4), fv::text(u"b")});    // 4, 4, 0
    t.row({fv::number("3"), fv::text(u"012").chunked(4), fv::null()});             // 3, 0
    t.row({fv::number("4"), fv::text(u"plain"), fv::text(u"d")});
    t.row({fv::null(), fv::null(), fv::null()});
    // 3000 characters in chunks of 1000: three full chunks and a zero-length one.
    t.row({fv::number("6"), fv::text(sample_text(3000)).chunked(1000), fv::text(u"f")});
    t.row({fv::number("7"), fv::text(u""), fv::text(u"")});
}

void fill_long_raw(fixture_table& t) {
    t.column(u"DATA", "LONG RAW").column(u"ID", "NUMBER");
    t.row({fv::bytes(sample_bytes(10, 1)).chunked(4), fv::number("1")});
    t.row({fv::bytes(sample_bytes(8, 2)).chunked(4), fv::number("2")});
    t.row({fv::bytes(sample_bytes(5, 3)), fv::number("3")});
    t.row({fv::null(), fv::number("4")});
    // 40000 bytes in chunks of 32767: 32767, then 7233.
    t.row({fv::bytes(sample_bytes(40000, 4)).chunked(32767), fv::number("5")});
    // An empty LONG RAW with a NULL number: both zero-length, but one is NULL.
    t.row({fv::bytes({}), fv::null()});
}

void fill_lobs(fixture_table& t) {
    t.column(u"ID", "NUMBER(5)")
        .column(u"DOC", "CLOB")
        .column(u"IMG", "BLOB")
        .column(u"TAIL", "VARCHAR2(4)");
    const std::u16string text = sample_text(700);
    const std::vector<uint8_t> img = sample_bytes(3292, 5);
    t.row({fv::number("1"), fv::text(text), fv::bytes(img), fv::text(u"a")});
    // 700 characters in chunks of 64 leave a short last chunk; 3292 bytes in chunks of 1024 give
    // three full ones and 220.
    t.row({fv::number("2"), fv::text(text).lob(lob_layout::fffc, 64),
           fv::bytes(img).lob(lob_layout::fffc, 1024), fv::text(u"b")});
    t.row({fv::number("3"), fv::text(text).lob(lob_layout::fffa, 5, 0),
           fv::bytes(img).lob(lob_layout::fffa, 4096, 2), fv::text(u"c")});
    t.row({fv::number("4"), fv::text(u""), fv::bytes({}), fv::text(u"d")});
    t.row({fv::number("5"), fv::null(), fv::null(), fv::null()});
    t.row({fv::number("6"), fv::text(u"abcdefgh").lob(lob_layout::fffc, 4),
           fv::bytes({1, 2, 3, 4}).lob(lob_layout::fffc, 2), fv::text(u"f")});
    t.row({fv::number("7"), fv::null(), fv::bytes({9}), fv::text(u"g")});
}

void fill_v7_lobs(fixture_table& t) {
    t.column(u"ID", "NUMBER").column(u"BODY", "CLOB").column(u"S", "VARCHAR2(3)");
    t.row({fv::number("1"), fv::text(u"plain body"), fv::text(u"a")});
    t.row({fv::number("2"), fv::text(u"chunked body of version seven").lob(lob_layout::fffa, 8, 1),
           fv::text(u"b")});
    // Row 3's CLOB is NULL, so no LOB data follows.
    t.row({fv::number("3"), fv::null(), fv::text(u"c")});  // no LOB data: the 2-byte word
    // Plain data whose length word is 0xFFFC, which only later versions read as a chunk marker.
    t.row({fv::number("4"), fv::text(sample_text(0xFFFC)), fv::text(u"d")});
    t.row({fv::number("5"), fv::text(u""), fv::null()});
}

// Blocks with and without the flag word: rows without a trailer, LOB entries all the same.
void fill_flag_blocks(fixture_table& t) {
    t.column(u"ID", "NUMBER").column(u"C", "CLOB").column(u"L", "LONG");
    t.block(1);
    t.row({fv::number("1"), fv::text(u"first"), fv::text(u"long long long").chunked(5)});
    t.row({fv::number("2"), fv::null(), fv::null()});
    t.block(0);
    t.row({fv::number("3"), fv::text(u"third").lob(lob_layout::fffc, 2), fv::text(u"x")});
    t.block(1);
    // 0123456789 in chunks of 4 gives chunks of 4, 4 and 2 in a block without trailers.
    t.row({fv::number("4"), fv::text(u"fourth").lob(lob_layout::fffa, 3, 1),
           fv::text(u"0123456789").chunked(4)});
}

// Empty blocks between full ones, a column order of its own, NULLs.
void fill_blocks_and_nulls(fixture_table& t) {
    t.column(u"A", "NUMBER").column(u"B", "VARCHAR2(10)").column(u"C", "DATE").column(u"D", "CLOB");
    // The INSERT order D, C, A, B puts the CLOB first.
    t.insert_columns({u"D", u"C", u"A", u"B"});
    t.block();
    t.block();
    t.row({fv::number("1"), fv::text(u"one"), fv::date(2001, 2, 3), fv::text(u"d1")});
    t.row({fv::null(), fv::null(), fv::null(), fv::null()});
    t.block();
    t.block();
    t.row({fv::number("3"), fv::text(u""), fv::date(2003, 4, 5), fv::text(u"")});
    t.block();
}

// Each case pairs a fill function with the versions whose layouts of LONG and LOB data differ.
std::vector<walk_case> walk_cases() {
    return {
        {"long_v8_1_7", export_version::v8_1_7(), fill_long_text},
        {"long_v19", export_version::v19(), fill_long_text},
        {"long_raw_v9_2", export_version::v9_2(), fill_long_raw},
        {"long_raw_v7", export_version::v7(), fill_long_raw},
        {"lobs_v8_1_7", export_version::v8_1_7(), fill_lobs},
        {"lobs_v8_0_6", export_version::v8_0_6(), fill_lobs},
        {"lobs_v11_2", export_version::v11_2(), fill_lobs},
        {"lobs_v7", export_version::v7(), fill_v7_lobs},
        {"flag_blocks_v11_2", export_version::v11_2(), fill_flag_blocks},
        {"blocks_and_nulls_v10_2", export_version::v10_2(), fill_blocks_and_nulls},
    };
}

// The starts of a table's rows in reading order, as the writer laid them out.
std::vector<uint64_t> laid_out_starts(const table_layout& t) {
    // Every row start of every block, in file order; empty blocks add none.
    std::vector<uint64_t> out;
    for (const block_layout& b : t.blocks)
        for (const row_layout& r : b.rows) out.push_back(r.start);
    return out;
}

// next_only never decodes; every_row decodes each row; every_other_row decodes rows 1, 3, 5 ...;
// first_column_only decodes each row with only column 0 wanted.
enum class visit { next_only, every_row, every_other_row, first_column_only };

// Walks the cursor from the first row to the end, decoding the rows `how` says; returns where the
// byte source stood at each row (the cursor leaves it at its current row).
std::vector<uint64_t> cursor_starts(dump_harness& h, udb_recordset& t, visit how) {
    std::vector<uint64_t> starts;
    std::vector<bool> wanted;
    // Only the first column is wanted. The other modes pass an empty list, the same list the
    // function sets back after the walk.
    if (how == visit::first_column_only) {
        wanted.assign(t.schema().size(), false);
        wanted[0] = true;
    }
    t.set_wanted_columns(wanted);
    t.reset();
    for (size_t i = 0; !t.is_eof(); ++i) {
        // The position is taken before get_item; the cursor leaves the source at the start of its
        // current row.
        starts.push_back(h.file().source().position());
        if (how == visit::every_row || how == visit::first_column_only ||
            (how == visit::every_other_row && i % 2 == 1)) {
            EXPECT_NE(t.get_item(), nullptr);
        }
        t.next();
    }
    t.set_wanted_columns({});
    return starts;
}

// Each case is read in all visit modes and must land on the same row starts. Table U after T
// checks that the end of T is found.
TEST(one_walk, next_lands_on_the_same_row_starts_with_and_without_get_item) {
    for (const walk_case& c : walk_cases()) {
        SCOPED_TRACE(c.name);
        classic_dump_writer w(c.version);
        c.fill(w.add_table(u"T"));
        add_small_table(w, u"U", 3);
        dump_layout layout;
        dump_harness h;
        h.open_bytes(w.build(&layout));
        const std::vector<uint64_t> want = laid_out_starts(layout.tables.at(0));
        auto t = h.table(u"T");
        ASSERT_TRUE(t);
        for (visit how : {visit::next_only, visit::every_row, visit::every_other_row,
                          visit::first_column_only, visit::next_only}) {
            // catch_thrown keeps any exception as a record; type "none" means nothing was thrown.
            thrown x = catch_thrown([&] {
                EXPECT_EQ(cursor_starts(h, *t, how), want) << "visit " << static_cast<int>(how);
            });
            EXPECT_EQ(x.type, "none") << "visit " << static_cast<int>(how) << ": " << x.text;
        }
        // Rows decoded after rows passed over are the rows written.
        table_read whole;
        dump_harness::read_cursor(*t, whole);
        EXPECT_FALSE(whole.failed) << whole.error;
        // Stride 3 decodes rows 0, 3, 6 ... and passes over the two rows between without decoding
        // them; stride 2 does the same with one row.
        for (size_t stride : {2u, 3u}) {
            t->reset();
            for (size_t i = 0; !t->is_eof(); i += stride) {
                udb_record* r = t->get_item();
                ASSERT_NE(r, nullptr);
                ASSERT_LT(i, whole.rows.size());
                row_texts got;
                for (size_t k = 0; k < r->size(); ++k) got.push_back(value_text((*r)[k]));
                EXPECT_EQ(got, whole.rows[i]) << "row " << i << " stride " << stride;
                // The EOF check ends the inner steps early when the last row is reached.
                for (size_t k = 0; k < stride && !t->is_eof(); ++k) t->next();
            }
        }
        // U is read after T's walks, which shows that T's walk left the dump readable.
        expect_rows(h.read(u"U"), {{"1", "row 1"}, {"2", "row 2"}, {"3", "row 3"}}, c.name);
    }
}

// A row whose value cannot be decoded is still passed over by next(); a row whose lengths lead
// out of the table cannot be, and ends it.
TEST(one_walk, next_after_a_row_that_failed_in_get_item) {
    struct failure_case {
        const char* name;
        std::vector<fv> bad_row;
        bool damage_length;  // the S length word of the bad row points past the file
        const char* error;
        int32_t level;
    };
    // The bad rows hold an eight-byte date, a NUMBER with a digit byte out of range, and an intact
    // row whose S length word is later set past the file.
    const std::vector<failure_case> cases = {
        {"date_of_eight_bytes",
         {fv::number("2"), fv::encoded({120, 104, 5, 6, 8, 9, 10, 1}), fv::text(u"clob 2"),
          fv::text(u"b")},
         false, "Can't read record. Date error.", 1},
        {"number_digit_out_of_range",
         {fv::encoded({0xC1, 0xF0}), fv::date(2002, 1, 1), fv::text(u"clob 2"), fv::text(u"b")},
         false, "Can't read record. A NUMBER value is damaged (a digit byte out of range).", 1},
        {"length_past_the_file",
         {fv::number("2"), fv::date(2002, 1, 1), fv::text(u"clob 2"), fv::text(u"b")}, true,
         "Can't read record. EOF reached", 0},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        classic_dump_writer w(export_version::v11_2());
        auto& t = w.add_table(u"T");
        t.column(u"ID", "NUMBER(5)")
            .column(u"D", "DATE")
            .column(u"C", "CLOB")
            .column(u"S", "VARCHAR2(3)");
        t.row({fv::number("1"), fv::date(2001, 1, 1), fv::text(u"clob 1"), fv::text(u"a")});
        t.row(c.bad_row);
        t.row({fv::number("3"), fv::date(2003, 1, 1), fv::text(u"clob 3"), fv::text(u"c")});
        dump_layout layout;
        dump_bytes d = w.build(&layout);
        const block_layout& block = layout.tables.at(0).blocks.at(0);
        // length_words[3] is the length word of S, the fourth column; 0xF000 leads past the end of
        // the dump.
        if (c.damage_length) damage_set_word(d, block.rows.at(1).length_words.at(3), 0xF000);
        dump_harness h;
        h.open_bytes(d);
        auto tab = h.table(u"T");
        ASSERT_TRUE(tab);
        tab->reset();
        // Row 1 decodes before the bad row is reached.
        EXPECT_EQ(value_text((*tab->get_item())[0]), "1");
        tab->next();
        thrown x = catch_thrown([&] { tab->get_item(); });
        EXPECT_EQ(x.type, "tk_exception");
        EXPECT_EQ(x.text, c.error);
        EXPECT_EQ(x.level, c.level);
        // After the failed get_item, next() must still move. A row with a value that cannot be
        // decoded is passed over; a length leading out of the file throws the same error and ends
        // the table.
        thrown moved = catch_thrown([&] { tab->next(); });
        if (c.damage_length) {
            EXPECT_EQ(moved.text, c.error);
            EXPECT_TRUE(tab->is_eof());
            continue;
        }
        ASSERT_EQ(moved.type, "none") << moved.text;
        // next() lands on row 3 as the writer laid it out, so the bad row was passed over by its
        // lengths.
        EXPECT_EQ(h.file().source().position(), block.rows.at(2).start);
        udb_record* r = tab->get_item();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(value_text((*r)[0]), "3");
        EXPECT_EQ(value_text((*r)[2]), "clob 3");
        tab->next();
        EXPECT_TRUE(tab->is_eof());
    }
}

// ---- Stop requests -------------------------------------------------------------------------

TEST(stop_request, ends_the_open_of_a_classic_dump_and_of_its_tables) {
    // Larger than the stretch of bytes between two checks of the open.
    classic_dump_writer w;
    auto& t = w.add_table(u"T");
    t.column(u"ID", "NUMBER").column(u"TXT", "VARCHAR2(200)");
    // 2000 rows of 120 characters make well over 200000 bytes.
    for (int i = 1; i <= 2000; ++i) {
        t.row({fv::number(std::to_string(i)), fv::text(std::u16string(120, u'x'))});
    }
    const std::vector<uint8_t> bytes = w.build();
    ASSERT_GT(bytes.size(), 200000u);
    {
        dump_harness h;
        // The probe runs the open on the thread, which is started and then stopped; the outcome
        // must be "stopped", so the open ended on the stop request.
        stop_probe probe([&] { h.open_bytes(bytes); });
        probe_thread thread(probe);
        thread.start();
        thread.stop();
        EXPECT_EQ(probe.outcome, "stopped");
    }
    {
        // Opening a table scans its data for the INSERT INTO blocks; rows are read one at a
        // time, and the conversion checks between them.
        dump_harness h;
        h.open_bytes(bytes);
        // The table is opened while the other thread is stopped, so its scan for INSERT INTO
        // blocks must also end on the request.
        stop_probe probe([&] { h.table(u"T"); });
        probe_thread thread(probe);
        thread.start();
        thread.stop();
        EXPECT_EQ(probe.outcome, "stopped");
    }
}

}  // namespace

// A loader of a parallel load reads its table through a second view of the dump file (its own
// descriptor and decoder) while the first view reads on: neither disturbs the other.
TEST(second_view, reads_a_table_on_another_thread_while_the_first_view_reads_on) {
    classic_dump_writer w;
    for (const char16_t* name : {u"ONE", u"TWO"}) {
        fixture_table& t = w.add_table(name);
        t.column(u"ID", "NUMBER(6, 0)").column(u"S", "VARCHAR2(40 BYTE)").column(u"B", "BLOB");
        // Each row has a text of 1 to 40 characters and a BLOB of i % 300 bytes of 0xA5, so row
        // lengths vary.
        for (int i = 1; i <= 3000; ++i) {
            t.row({fv::number(std::to_string(i)), fv::text(std::u16string(1 + i % 40, u'x')),
                   fv::bytes(std::vector<uint8_t>(static_cast<size_t>(i % 300), 0xA5))});
        }
    }
    // The dump is written to a file under a temporary directory and opened by path.
    fixture_temp_dir dir("velt_second_view");
    const std::string path = dir.file("two.dmp");
    w.write_file(path);
    dump_harness h;
    h.open_path(path);
    // The reference rows come from reads on one view only.
    const table_read expected_one = h.read(u"ONE");
    const table_read expected_two = h.read(u"TWO");
    ASSERT_FALSE(expected_one.failed) << expected_one.error;
    ASSERT_EQ(expected_one.rows.size(), 3000u);

    table_read here;
    // read_on_another_thread reads ONE there while the lambda reads TWO on this thread; both must
    // match the reference rows.
    const table_read there = h.read_on_another_thread(u"ONE", [&] { here = h.read(u"TWO"); });
    EXPECT_FALSE(there.failed) << there.error;
    EXPECT_EQ(there.rows, expected_one.rows);
    EXPECT_EQ(here.rows, expected_two.rows);
}

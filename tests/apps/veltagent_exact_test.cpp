// Values at the edges of what Oracle stores, written by the fixture writers into a classic and a
// Data Pump dump, converted by VELTAGENT into the server and into a script that the mariadb client
// replays: both databases must hold exactly the values written, cell by cell. Numbers of 38
// digits and at the ends of NUMBER's range, integers beyond 32 and 64 bits, FLOAT(126) of 17 and
// 38 digits, TIMESTAMP(9), NaN and infinities, a 300 KB BLOB, and keys that differ only in case.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "tests/apps/exact_cells.h"
#include "tests/apps/veltagent_run.h"
#include "tests/dumpreader/pump/pump_test_fixtures.h"
#include "tests/mysql/sql_test_server.h"
#include "tests/support/classic_dump_writer.h"
#include "tests/support/oracle_value_encoding.h"
#include "tests/support/pump_dump_writer.h"

namespace {

using exact_cells::cell;
using exact_cells::row;
using fv = fixture_value;

// Thirty-eight significant digits, the most a NUMBER keeps, so N must arrive without rounding in a
// DECIMAL wide enough for them.
const std::string k_38_digits = "12345678901234567890123456789012345678";
// A plain integer string of 126 digits that the writers store as NUMBER; no DECIMAL holds it, so
// expected_nums reads it back through strtod as a double.
const std::string k_largest = std::string(38, '9') + std::string(88, '0');  // 9.99...E125
const std::string k_smallest = "0." + std::string(129, '0') + "1";      // 1E-130

// One row of the NUMS table as text: exact decimals, or "" for NULL.
struct nums_row {
    // Any field may be "" for NULL, but n being empty also marks the whole row as NULL: the
    // writers and expected_nums use it to decide BF, BD and TS, which have no text form.
    std::string id, n, big, tiny, n5m3, i1, i2, f17, f38;
    // Row 3 holds 0 here, but the value is never written, because its n is empty.
    double bf, bd;  // BINARY_FLOAT, BINARY_DOUBLE
    // Expected_nums does not read it: it spells out the microsecond text for each ID, so a changed
    // moment must be changed there too.
    ora_moment ts;
};

// Row 1 holds the positive edges and row 2 the negative ones. I1 needs more than 32 bits, I2 is
// 9223372036854775808, one above the int64 maximum, and row 2's -2147483649 and
// -9223372036854775809 sit one below the int32 and int64 minimums. Row 3 is NULL in every column
// but ID.
const nums_row k_nums[] = {
    {"1", k_38_digits, k_largest, k_smallest, "12000", "91022806116", "9223372036854775808",
     "1.7199999935925006", "1234567890.1234567890123456789012345678", 1.5, 0.1,
     {2022, 6, 2, 8, 45, 40, 123456789}},
    {"2", "-12345678901234567890.123456789012345678", "-1", "-" + k_smallest, "-99999000",
     "-2147483649", "-9223372036854775809", "-35.99", "0.0000000000000000000000000001",
     std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
     {1999, 12, 31, 23, 59, 59, 999999999}},
    {"3", "", "", "", "", "", "", "", "", 0, 0, {}},
};

// What both databases must hold, canonical (exact_cells), sorted by ID.
std::vector<row> expected_nums() {
    // Exact columns: empty text gives NULL, and any other text is canonicalised by plain_number so
    // that the comparison sees the same spelling the server returns.
    auto number = [](const std::string& text) -> cell {
        if (text.empty()) return std::nullopt;
        return exact_cells::plain_number(text);
    };
    // BIG and TINY become doubles in MySQL, so the expectation is the double nearest the text, as
    // strtod parses it, printed by double_text.
    auto as_double = [](const std::string& text) -> cell {
        if (text.empty()) return std::nullopt;
        return exact_cells::double_text(std::strtod(text.c_str(), nullptr));
    };
    std::vector<row> rows;
    for (const nums_row& r : k_nums) {
        const bool empty = r.n.empty();
        char bf[32];
        // BF is first narrowed to float, as both writers narrow it, then printed with 9
        // significant digits, enough to round-trip any float: 1.5 gives "1.5".
        std::snprintf(bf, sizeof bf, "%.9g", static_cast<double>(static_cast<float>(r.bf)));
        // NaN in BF and infinity in BD have no MySQL form and are expected as NULL. TS keeps six
        // of the nine fraction digits by truncation: 123456789 ns gives .123456, and 999999999
        // gives .999999 rather than rolling over into 2000-01-01.
        rows.push_back({r.id, number(r.n), as_double(r.big), as_double(r.tiny), number(r.n5m3),
                        number(r.i1), number(r.i2), number(r.f17), number(r.f38),
                        empty || std::isnan(r.bf) ? cell() : cell(bf),
                        empty || std::isinf(r.bd) ? cell() : cell(exact_cells::double_text(r.bd)),
                        empty ? cell() : cell(r.id == "1" ? "2022-06-02 08:45:40.123456"
                                                          : "1999-12-31 23:59:59.999999")});
    }
    // Rows compare by their first cell, the ID text; with single-digit IDs this is also numeric
    // order.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The MySQL types the values call for (information_schema COLUMN_TYPE).
const std::map<std::string, std::string> k_nums_types = {
    {"N", "decimal(56,18)"},  {"BIG", "double"},          {"TINY", "double"},
    {"N5M3", "decimal(8,0)"}, {"I1", "bigint(20)"},       {"I2", "decimal(19,0)"},
    {"F17", "decimal(18,16)"}, {"F38", "decimal(38,28)"}, {"BF", "float"},
    {"BD", "double"},          {"TS", "datetime(6)"}};

// Two pairs differ only in letter case, and a third spelling adds non-ASCII UTF-8 letters. A case-
// or accent-insensitive collation would treat some of them as duplicates under PK_KEYS, so
// utf8mb4_bin is expected.
const std::vector<std::string> k_codes = {"9!0002A", "9!0002a", "\xC3\xA9t\xC3\xA9",
                                          "ETE", "ete"};

// Fills the BLOB both when writing it and when checking it. Byte i is (i*131 + i/256) mod 256: i=1
// gives 131, i=2 gives 6, and i=256 gives 1 rather than 0, so the pattern does not repeat every
// 256 bytes.
std::vector<uint8_t> pattern(size_t size) {
    std::vector<uint8_t> out(size);
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>((i * 131 + (i >> 8)) & 0xFF);
    return out;
}

fv number_or_null(const std::string& text) { return text.empty() ? fv::null() : fv::number(text); }

// The classic dump carries only NUMS and KEYS; REFS and BLOBS exist only in the pump dump, so the
// classic test calls expect_everything(false).
void add_classic_tables(classic_dump_writer& w) {
    fixture_table& t = w.add_table(u"NUMS");
    // Column order must match the value order in t.row below. NUMBER(5,-3) holds multiples of 1000
    // of up to five digits: 12000 fits, and so does -99999000 (-99999 × 1000).
    t.column(u"ID", "NUMBER(4, 0)", "NOT NULL ENABLE")
        .column(u"N", "NUMBER")
        .column(u"BIG", "NUMBER")
        .column(u"TINY", "NUMBER")
        .column(u"N5M3", "NUMBER(5,-3)")
        .column(u"I1", "NUMBER(*,0)")
        .column(u"I2", "NUMBER(*,0)")
        .column(u"F17", "FLOAT(126)")
        .column(u"F38", "FLOAT(126)")
        .column(u"BF", "BINARY_FLOAT")
        .column(u"BD", "BINARY_DOUBLE")
        .column(u"TS", "TIMESTAMP (9)");
    for (const nums_row& r : k_nums) {
        const bool empty = r.n.empty();
        const ora_moment& m = r.ts;
        // BF and BD are written as floats, not through number_or_null, so their NULLs follow the
        // row's empty flag.
        t.row({fv::number(r.id), number_or_null(r.n), number_or_null(r.big),
               number_or_null(r.tiny), number_or_null(r.n5m3), number_or_null(r.i1),
               number_or_null(r.i2), number_or_null(r.f17), number_or_null(r.f38),
               empty ? fv::null() : fv::floating(r.bf), empty ? fv::null() : fv::floating(r.bd),
               empty ? fv::null()
                     : fv::timestamp(m.year, m.month, m.day, m.hour, m.minute, m.second,
                                     m.nanoseconds)});
    }
    // The key is added after the rows have been written.
    t.primary_key(u"PK_NUMS", {u"ID"});
    fixture_table& k = w.add_table(u"KEYS");
    k.column(u"CODE", "VARCHAR2(10 BYTE)", "NOT NULL ENABLE");
    // Each UTF-8 code is converted by tk_from_utf8 to the writer's text form before it is stored.
    for (const std::string& code : k_codes) k.row({fv::text(tk_from_utf8(code))});
    k.primary_key(u"PK_KEYS", {u"CODE"});
}

using pump_test::col;
using pump_test::num;
using pump_test::text;
using pump_test::text_col;

pump_value pv(const std::vector<uint8_t>& bytes) { return bytes; }
// Empty text gives a default pump_value, which the pump writer takes as NULL; BLOBS row 3 uses the
// same default for its NULL.
pump_value pnum(const std::string& text) { return text.empty() ? pump_value() : num(text); }

// Builds a one-column constraint of type 2, the type this file gives its primary keys; the foreign
// key on REFS uses 4.
pump_fixture_constraint primary_key(const char* name, const char* column) {
    pump_fixture_constraint c;
    c.name = name;
    c.type = 2;
    c.columns = {column};
    return c;
}

std::vector<uint8_t> pump_dump() {
    pump_dump_writer w;
    pump_fixture_table nums;
    nums.name = "NUMS";
    // The column order matches nums_row and the row vectors below, and the precisions and scales
    // follow the classic declarations, such as 5 and -3 for N5M3 and 126 for the FLOAT columns.
    nums.columns = {col("ID", 2, 22, 4, 0),       col("N", 2),
                    col("BIG", 2),                col("TINY", 2),
                    col("N5M3", 2, 22, 5, -3),    col("I1", 2, 22, -1, 0),
                    col("I2", 2, 22, -1, 0),      col("F17", 2, 22, 126, -127),
                    col("F38", 2, 22, 126, -127), col("BF", 100, 4),
                    col("BD", 101, 8),            col("TS", 180, 11, -1, 9)};
    nums.constraints.push_back(primary_key("PK_NUMS", "ID"));
    for (const nums_row& r : k_nums) {
        const bool empty = r.n.empty();
        // BF is narrowed to float before it is encoded, the same narrowing expected_nums applies,
        // so both dumps should produce the same expected cell.
        nums.rows.push_back({pnum(r.id), pnum(r.n), pnum(r.big), pnum(r.tiny), pnum(r.n5m3),
                             pnum(r.i1), pnum(r.i2), pnum(r.f17), pnum(r.f38),
                             empty ? pump_value()
                                   : pv(ora_binary_float_bytes(static_cast<float>(r.bf))),
                             empty ? pump_value() : pv(ora_binary_double_bytes(r.bd)),
                             empty ? pump_value() : pv(ora_timestamp_bytes(r.ts))});
    }
    w.add_table(nums);
    pump_fixture_table keys;
    keys.name = "KEYS";
    keys.columns = {col("CODE", 1, 10, -1, -1, "1", 873)};
    keys.constraints.push_back(primary_key("PK_KEYS", "CODE"));
    for (const std::string& code : k_codes) keys.rows.push_back({text(code)});
    w.add_table(keys);
    // The child of KEYS: its references compare as the keys do, or MySQL refuses the key.
    pump_fixture_table refs;
    refs.name = "REFS";
    refs.columns = {col("ID", 2, 22, 4, 0), text_col("CODE", 10)};
    // Foreign key from REFS.CODE to SCOTT.KEYS(CODE).
    refs.constraints.push_back({"FK_REFS_KEYS", 4, {"CODE"}, "SCOTT", "KEYS", {"CODE"}});
    // Each child points at the key of the opposite case from its partner, so both case-variant
    // keys must exist and stay distinct.
    refs.rows = {{num("1"), text("9!0002a")}, {num("2"), text("9!0002A")}};
    w.add_table(refs);
    pump_fixture_table blobs;
    blobs.name = "BLOBS";
    blobs.columns = {col("ID", 2, 22, 4, 0), col("B", 113, 4000)};
    // Three BLOB cases: 300 KB of pattern bytes, an empty non-NULL value (pv of no bytes), and
    // NULL (a default pump_value). expect_everything checks them as the pattern text, "" and
    // nullopt.
    blobs.rows = {{num("1"), pv(pattern(300 * 1024))}, {num("2"), pv({})}, {num("3"), {}}};
    w.add_table(blobs);
    return w.build();
}

class agent_exact : public testing::Test {
protected:
    void SetUp() override {
        const auto s = sql_test::test_server();
        // GTEST_SKIP leaves settings default-constructed, with an empty host; TearDown tests the
        // host to avoid dropping databases on a server that does not exist.
        if (!s) GTEST_SKIP() << "VELT_TEST_MYSQL_* not set: no test server";
        settings = *s;
        server_db = sql_test::unique_name("exact_srv");
        script_db = sql_test::unique_name("exact_dmp");
        // Clears any database already holding these names before the test converts into them.
        drop();
    }
    void TearDown() override {
        if (!settings.host.empty()) drop();
    }
    void drop() {
        sql_test::probe admin(settings, "");
        admin.query("DROP DATABASE IF EXISTS `" + server_db + "`");
        admin.query("DROP DATABASE IF EXISTS `" + script_db + "`");
    }

    // Converts the dump into the server and into a replayed script; returns the server run.
    agent_run convert_both(const std::string& dump) {
        agent_run run = convert_into_server(settings, dump, server_db, home);
        const std::string script = dir.file("out.sql");
        // The agent runs a second time with --dump and writes a script to a file instead of the
        // server; the script is replayed below.
        const agent_run written = run_agent({"--src=" + dump, "--dump", "--dest=" + script}, home);
        // The script run reports the NaN and the infinity too.
        EXPECT_NE(written.err.find("Error:"), std::string::npos) << written.err;
        sql_test::probe admin(settings, "");
        // Replay_script needs the target database to exist, so it is created first.
        admin.query("CREATE DATABASE `" + script_db + "`");
        const agent_run played = replay_script(settings, script, script_db, home);
        EXPECT_EQ(played.status, 0) << played.out << played.err;
        // The server run is returned so that each test can search its stderr for the messages
        // about individual values.
        return run;
    }
    std::string column_type(const std::string& db, const std::string& table,
                            const std::string& column) {
        sql_test::probe p(settings, "");
        return p.scalar("SELECT COLUMN_TYPE FROM information_schema.COLUMNS WHERE "
                        "TABLE_SCHEMA='" + db + "' AND TABLE_NAME='" + table +
                        "' AND COLUMN_NAME='" + column + "'");
    }
    // Pump selects the REFS and BLOBS checks, which only the pump dump can satisfy. Every check
    // runs against both databases, and SCOPED_TRACE names the one that failed.
    void expect_everything(bool pump) {
        sql_test::probe p(settings, "");
        for (const std::string& db : {server_db, script_db}) {
            SCOPED_TRACE(db);
            EXPECT_EQ(exact_cells::server_rows(p, db, "NUMS"), expected_nums());
            for (const auto& [column, type] : k_nums_types) {
                EXPECT_EQ(column_type(db, "NUMS", column), type) << column;
            }
            std::vector<row> codes;
            for (const std::string& c : k_codes) codes.push_back({c});
            std::sort(codes.begin(), codes.end());
            EXPECT_EQ(exact_cells::server_rows(p, db, "KEYS"), codes);
            // No COLUMN_NAME filter is needed because KEYS has a single column.
            EXPECT_EQ(p.scalar("SELECT COLLATION_NAME FROM information_schema.COLUMNS WHERE "
                               "TABLE_SCHEMA='" + db + "' AND TABLE_NAME='KEYS'"),
                      "utf8mb4_bin");
            if (!pump) continue;
            // Exactly one foreign key is expected, FK_REFS_KEYS; MySQL refuses it if REFS.CODE and
            // KEYS.CODE use different collations.
            EXPECT_EQ(p.scalar("SELECT COUNT(*) FROM information_schema.REFERENTIAL_CONSTRAINTS "
                               "WHERE CONSTRAINT_SCHEMA='" + db + "'"),
                      "1");
            EXPECT_EQ(p.scalar("SELECT COLLATION_NAME FROM information_schema.COLUMNS WHERE "
                               "TABLE_SCHEMA='" + db + "' AND TABLE_NAME='REFS' AND "
                               "COLUMN_NAME='CODE'"),
                      "utf8mb4_bin");
            const std::vector<uint8_t> blob = pattern(300 * 1024);
            EXPECT_EQ(exact_cells::server_rows(p, db, "BLOBS"),
                      (std::vector<row>{{"1", std::string(blob.begin(), blob.end())},
                                        {"2", std::string()},
                                        {"3", std::nullopt}}));
            // The BLOB column is expected as longblob; the value above checks all 300 KB byte for
            // byte.
            EXPECT_EQ(column_type(db, "BLOBS", "B"), "longblob");
        }
    }

    sql_test::server_settings settings;
    std::string server_db, script_db;
    fixture_temp_dir dir{"velt_agent_exact"};
    // One agent home directory inside the temporary directory, passed to every agent run of the
    // test.
    std::string home = dir.file("home");
};

TEST_F(agent_exact, classic_dump_values_arrive_identical_in_the_server_and_in_a_script) {
    classic_dump_writer w;
    w.charsets(873, 873, 2000);
    add_classic_tables(w);
    const std::string dump = dir.file("edges.dmp");
    w.write_file(dump);
    const agent_run run = convert_both(dump);
    // NaN and infinity have no MySQL counterpart: they arrive as NULL, and each is reported with
    // its table, record and column.
    EXPECT_NE(run.err.find("NUMS, record #2: The value NaN of column \"BF\" has no MySQL "
                           "counterpart: it is written as NULL."),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("NUMS, record #2: The value Infinity of column \"BD\""),
              std::string::npos)
        << run.err;
    expect_everything(false);

    // Merged into the existing, emptied tables, whose types stand (read back from the server):
    // the same values arrive, as exact.
    sql_test::probe p(settings, "");
    // KEYS is emptied too; otherwise PK_KEYS would refuse the same codes when they arrive a second
    // time.
    p.query("DELETE FROM `" + server_db + "`.`NUMS`");
    p.query("DELETE FROM `" + server_db + "`.`KEYS`");
    std::vector<std::string> args{"--src=" + dump, "--dest=" + server_db, "--mode=3"};
    for (const std::string& o : agent_server_options(settings)) args.push_back(o);
    // The run's status is not checked; only the contents of NUMS are compared afterwards.
    run_agent(args, home);
    EXPECT_EQ(exact_cells::server_rows(p, server_db, "NUMS"), expected_nums());
}

TEST_F(agent_exact, data_pump_values_arrive_identical_in_the_server_and_in_a_script) {
    const std::string dump = dir.file("edges_pump.dmp");
    write_bytes_file(dump, pump_dump());
    const agent_run run = convert_both(dump);
    // Only the NaN message is checked here; the classic test also checks the infinity message.
    EXPECT_NE(run.err.find("NUMS, record #2: The value NaN of column \"BF\""), std::string::npos)
        << run.err;
    expect_everything(true);
}

}  // namespace

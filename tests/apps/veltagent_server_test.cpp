// VELTAGENT end to end against the private MariaDB server: generated dumps of every column type
// converted into a database and into a script that the mariadb client replays, the
// existing-destination modes (an existing database kept unless --mode=0 names it), table
// definitions only, skipped indexes, table lists, profiles, a row the server refuses in the
// middle of a batch, an unreadable dump that must not cost the old database, every exit status
// with the summary's counts, the password from an option file and from the prompt, and Ctrl-C
// or SIGTERM during a large conversion.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/apps/veltagent_run.h"
#include "tests/mysql/sql_test_server.h"
#include "tests/support/classic_dump_writer.h"
#include "toolkit/tk_text.h"

namespace {

using fv = fixture_value;
using sql_test::cell;
using sql_test::rows;

// Builds a byte sequence of any length where byte i is (i * 7 + 3) & 0xFF. For example, bytes 0, 1
// and 37 are 3, 10 and 6 (262 & 0xFF). Because 7 is odd, every byte value occurs once in each run
// of 256. The same size therefore always gives the same bytes, so an expected value can be rebuilt
// for comparison.
std::vector<uint8_t> pattern(size_t size) {
    std::vector<uint8_t> out(size);
    // The mask keeps the product inside one byte before the cast, so large indexes wrap instead of
    // overflowing the uint8_t.
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>((i * 7 + 3) & 0xFF);
    return out;
}

// Copies raw bytes into a std::string so they can be compared with a cell the server returns as
// text. The range constructor keeps embedded zero bytes, which a C-string conversion would cut
// off.
std::string as_text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Repeats a 9-unit piece of German, Latin-1 and CJK text until the text is at least `size` code
// units long, then cuts it to exactly `size`. For example, 100000 takes 11112 pieces (100008
// units) and drops the last 8. Every character in the piece lies in the basic plane, so the cut
// never splits a surrogate pair.
std::u16string long_text(size_t size) {
    std::u16string out;
    const std::u16string piece = u"Zeile \u00FC\u4E2D ";
    while (out.size() < size) out += piece;
    // Without the resize the text would overshoot by up to 8 units, and the expected row in
    // k_all_types would no longer match what the dump holds.
    out.resize(size);
    return out;
}

// Expected values are written as UTF-16 literals but the server returns UTF-8, so both sides go
// through the toolkit's converter before they are compared.
std::string utf8(const std::u16string& text) { return tk_to_utf8(text); }

// A DATE value of year, month and day zero: Oracle itself never writes one, but the bytes read
// as a time of day, which is how a column ends as TIME.
fv time_of_day(int hour, int minute, int second) {
    // fv::encoded takes the seven bytes as they stand. Hour, minute and second are each stored one
    // above their value, so 10:20:30 becomes 11, 21, 31, and 23:59:59 becomes 24, 60, 60.
    return fv::encoded({100, 100, 0, 0, static_cast<uint8_t>(hour + 1),
                        static_cast<uint8_t>(minute + 1), static_cast<uint8_t>(second + 1)});
}

// The dump with every column type and the names that need care.
void add_all_types(classic_dump_writer& w) {
    // The table holds columns that need a reserved word (SELECT) or a character MySQL rejects in
    // names (NET#) handled. Its later rows cover NULLs, negatives, empty strings and large
    // objects, one aspect per row.
    fixture_table& t = w.add_table(u"ALLTYPES");
    t.column(u"ID", "NUMBER(4, 0)", "NOT NULL ENABLE")
        .column(u"SMALL", "NUMBER(2, 0)")
        .column(u"BIG", "NUMBER(19, 0)")
        .column(u"AMOUNT", "NUMBER(12, 2)")
        .column(u"RATIO", "NUMBER")
        .column(u"F", "FLOAT(126)")
        .column(u"NAME", "VARCHAR2(30 BYTE)")
        .column(u"NNAME", "NVARCHAR2(20)")
        .column(u"CODE", "CHAR(5)")
        .column(u"STAMP", "TIMESTAMP (6)")
        .column(u"BIN", "RAW(16)")
        .column(u"NOTE", "CLOB")
        .column(u"NNOTE", "NCLOB")
        .column(u"PIC", "BLOB")
        .column(u"SELECT", "VARCHAR2(10 BYTE)")
        .column(u"NET#", "NUMBER(5, 0)");
    // Row 1 covers one ordinary value per type. CODE keeps its trailing blanks ("AB   "). The
    // nanosecond timestamp 346906000 arrives as the six-digit fraction .346906. The RAW bytes 'A',
    // 'B', 'C' arrive as the hexadecimal text 414243.
    t.row({fv::number("1"), fv::number("5"), fv::number("1234567890123456789"),
           fv::number("12.5"), fv::number("-0.001"), fv::number("3.5"), fv::text(u"Smith"),
           fv::text(u"\u00D1and\u00FA"), fv::text(u"AB   "),
           fv::timestamp(2022, 6, 2, 8, 45, 40, 346906000), fv::bytes({'A', 'B', 'C'}),
           fv::text(u"note one"), fv::text(u"gr\u00F6\u00DFe"), fv::bytes({0, 1, 2, 255}),
           fv::text(u"sel"), fv::number("42")});
    // Row 2 is NULL in every column except ID. ID is NOT NULL and the primary key, so it must
    // carry a value (2).
    std::vector<fv> nulls(t.columns.size(), fv::null());
    nulls[0] = fv::number("2");
    t.row(nulls);
    // Row 3 holds negatives and a zero RATIO, which prints as "0.000" at scale 3. It also has
    // empty VARCHAR2, CLOB and BLOB values that must arrive as empty strings, and a value with a
    // quote and a backslash that any generated script has to escape.
    t.row({fv::number("3"), fv::number("-5"), fv::number("-922337203685477580"),
           fv::number("-1234.56"), fv::number("0"), fv::number("-3.25"), fv::text(u""),
           fv::text(u"\u4E2D\u6587"), fv::text(u"Z    "), fv::timestamp(1999, 12, 31, 23, 59, 59, 0),
           fv::null(), fv::text(u""), fv::text(u""), fv::bytes({}), fv::text(u"O'Brien\\x"),
           fv::number("-7")});
    // Row 4 carries a 100,000-character CLOB and a 70,000-byte BLOB in the lob layout, so the
    // large-object path is exercised. The small values 0.5, 100000 and 0x0A show up as "0.500",
    // "100000.00" and "0A".
    t.row({fv::number("4"), fv::number("99"), fv::number("999999999999999999"),
           fv::number("9999999999.99"), fv::number("0.5"), fv::number("100000"),
           fv::text(u"x"), fv::null(), fv::text(u"12345"),
           fv::timestamp(2000, 2, 29, 12, 0, 0, 0), fv::bytes({0x0A}),
           fv::text(long_text(100000)).lob(lob_layout::fffc, 8132), fv::null(),
           fv::bytes(pattern(70000)).lob(lob_layout::fffc, 8132), fv::null(),
           fv::null()});
    // The key and the index are checked later through SHOW INDEX as PRIMARY:ID and
    // ALLTYPES_NAME:NAME, in that order.
    t.primary_key(u"PK_ALLTYPES", {u"ID"});
    t.index(u"ALLTYPES_NAME", {u"NAME"});

    // The DATES columns steer type choice. DT has dates with times, DO only midnight dates, TM
    // only time-of-day values, MX mixes a plain date with a time of day, and NN holds nothing but
    // NULL. The main test expects datetime, date, time, char(19) and datetime respectively.
    fixture_table& d = w.add_table(u"DATES");
    d.column(u"ID", "NUMBER(4, 0)")
        .column(u"DT", "DATE")
        .column(u"DO", "DATE")
        .column(u"TM", "DATE")
        .column(u"MX", "DATE")
        .column(u"NN", "DATE");
    // MX gets a date here and a time of day in row 2. That mix is what keeps the column from
    // becoming DATE or TIME.
    d.row({fv::number("1"), fv::date(2001, 2, 3, 4, 5, 6), fv::date(2001, 2, 3),
           time_of_day(10, 20, 30), fv::date(2001, 2, 3), fv::null()});
    d.row({fv::number("2"), fv::date(1999, 12, 31, 23, 59, 59), fv::date(1999, 12, 31),
           time_of_day(23, 59, 59), time_of_day(10, 20, 30), fv::null()});
    // A row of NULLs in every column, ID included; DATES declares no NOT NULL constraint.
    d.row({fv::number("3"), fv::null(), fv::null(), fv::null(), fv::null(), fv::null()});

    // ORDER is a reserved SQL word and COL;X contains a semicolon. The test expects the table to
    // keep its name when quoted and the column to arrive as COL_X.
    fixture_table& o = w.add_table(u"ORDER");
    o.column(u"ID", "NUMBER(4, 0)").column(u"COL;X", "VARCHAR2(5 BYTE)");
    o.row({fv::number("1"), fv::text(u"a")});
    // The dot in ORDER.LINES cannot stand inside a MySQL table name; the test expects the table as
    // ORDER_LINES.
    fixture_table& l = w.add_table(u"ORDER.LINES");
    l.column(u"ID", "NUMBER(4, 0)").column(u"QTY", "NUMBER(6, 0)");
    l.row({fv::number("1"), fv::number("10")});
    l.row({fv::number("2"), fv::number("20")});
}

// What the server holds. An empty BLOB and an empty CLOB arrive empty, not NULL. RAW values
// arrive as hexadecimal text.
// RATIO (NUMBER) and F (FLOAT(126)) take the narrowest DECIMAL their values need, which the server
// prints with its scale; STAMP keeps its microseconds.
const rows k_all_types = {
    {"1", "5", "1234567890123456789", "12.50", "-0.001", "3.50", "Smith", utf8(u"\u00D1and\u00FA"),
     "AB   ", "2022-06-02 08:45:40.346906", "414243", "note one", utf8(u"gr\u00F6\u00DFe"),
     std::string("\0\1\2\xFF", 4), "sel", "42"},
    {"2", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
     std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
     std::nullopt, std::nullopt, std::nullopt},
    {"3", "-5", "-922337203685477580", "-1234.56", "0.000", "-3.25", "", utf8(u"\u4E2D\u6587"),
     "Z    ", "1999-12-31 23:59:59.000000", std::nullopt, "", "", "", "O'Brien\\x",
     "-7"},
    {"4", "99", "999999999999999999", "9999999999.99", "0.500", "100000.00", "x", std::nullopt,
     "12345", "2000-02-29 12:00:00.000000", "0A", utf8(long_text(100000)), std::nullopt,
     as_text(pattern(70000)), std::nullopt, std::nullopt},
};

// The fixture gives each test its own two database names and drops both before and after the test.
// It builds an agent command line aimed at the test server, and its helpers read tables, column
// types and query results back through sql_test::probe. Without a configured server every test in
// it is skipped.
class agent_srv : public testing::Test {
protected:
    void SetUp() override {
        const auto s = sql_test::test_server();
        // GTEST_SKIP returns from SetUp. `settings` then stays default-constructed, which TearDown
        // relies on.
        if (!s) GTEST_SKIP() << "VELT_TEST_MYSQL_* not set: no test server";
        settings = *s;
        const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
        // The first 24 characters of the test name seed unique_name. db2, with the suffix _r, is
        // the second database that comparison tests fill in another way.
        db = sql_test::unique_name(test.substr(0, 24));
        db2 = db + "_r";
        // Dropping first means a database with the same name, left behind by a run that never
        // reached TearDown, cannot change the result.
        drop_databases();
    }
    void TearDown() override {
        // A skipped SetUp leaves the host empty, so no connection is attempted to a server that is
        // not configured.
        if (!settings.host.empty()) drop_databases();
    }
    // Both drops go through a probe opened without a default database. One of the databases may
    // not exist, and IF EXISTS keeps that from failing.
    void drop_databases() {
        sql_test::probe admin(settings, "");
        admin.query("DROP DATABASE IF EXISTS `" + db + "`");
        admin.query("DROP DATABASE IF EXISTS `" + db2 + "`");
    }

    // VELTAGENT into the server database `database`.
    agent_run convert(const std::string& dump, std::vector<std::string> extra = {},
                      const std::string& database = {}) {
        // --dest defaults to the fixture's db. The server options come next and the test's extra
        // options last, so a test can append to the agent's command line.
        std::vector<std::string> args{"--src=" + dump, "--dest=" + (database.empty() ? db : database)};
        for (const std::string& o : agent_server_options(settings)) args.push_back(o);
        args.insert(args.end(), extra.begin(), extra.end());
        // Each run gets the fixture's home folder, which lets tests place option files and stored
        // settings where the agent looks for them.
        return run_agent(args, home);
    }
    // The default file name is t.dmp, so two calls without a name overwrite each other. Tests that
    // need two dumps at once pass distinct names.
    std::string write_dump(const classic_dump_writer& w, const std::string& name = "t.dmp") {
        const std::string path = dir.file(name);
        w.write_file(path);
        return path;
    }
    // A new connection to the test's main database for each call. Results therefore reflect every
    // committed change up to that point.
    sql_test::probe check() { return sql_test::probe(settings, db); }
    std::vector<std::string> tables(const std::string& database) {
        sql_test::probe p(settings, database);
        std::vector<std::string> out;
        // SHOW TABLES returns one column; the names keep the server's order, and tests compare
        // them against vectors in that same order.
        for (const auto& r : p.query("SHOW TABLES")) out.push_back(*r[0]);
        return out;
    }
    // Column name -> lower-case type as the server reports it.
    std::map<std::string, std::string> column_types(const std::string& database,
                                                    const std::string& table) {
        // The lookup goes through information_schema with no default database, so it works for
        // either db or db2. Because the result is a std::map, two lookups compare equal whatever
        // order the columns were created in.
        sql_test::probe p(settings, "");
        std::map<std::string, std::string> out;
        for (const auto& r : p.query("SELECT COLUMN_NAME, COLUMN_TYPE FROM "
                                     "information_schema.COLUMNS WHERE TABLE_SCHEMA='" +
                                     database + "' AND TABLE_NAME='" + table + "'")) {
            out[*r[0]] = *r[1];
        }
        return out;
    }
    agent_run replay(const std::string& script, const std::string& database) {
        // --no-defaults keeps any option file in the home folder out of the client's settings.
        // utf8mb4 makes the client send the script's UTF-8 text unchanged. The script arrives on
        // standard input.
        return run_program("/usr/bin/mariadb",
                           {"--no-defaults", "--default-character-set=utf8mb4",
                            "-h" + settings.host, "-P" + std::to_string(settings.port),
                            "-u" + settings.user, "-p" + settings.password, database},
                           home, read_text_file(script));
    }

    // Filled from sql_test::test_server in SetUp; its host stays empty when the test is skipped.
    sql_test::server_settings settings;
    // Name of the database each test converts into; derived from the test name in SetUp.
    std::string db;
    // db with the suffix _r; comparison tests fill it by a second route and compare it with db.
    std::string db2;
    // Temporary folder for dumps, table lists, profiles, logs and the home folder of each run.
    fixture_temp_dir dir{"velt_agent_srv"};
    // Only a path inside the temporary folder. Tests that write option files into it create it
    // themselves with mkdir first.
    std::string home = dir.file("home");
};

// Converts the all-types dump and reads the result back. It compares every cell with k_all_types,
// then checks the server's column types, the indexes and the names the converter had to change.
TEST_F(agent_srv, every_type_arrives_whole_under_safe_names) {
    classic_dump_writer w;
    w.charsets(873, 873, 2000);
    add_all_types(w);
    const agent_run run = convert(write_dump(w));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // Status 0 alone would not show a refused value, so the error stream must also hold no
    // "Error:" report.
    EXPECT_EQ(run.err.find("Error:"), std::string::npos) << run.err;

    sql_test::probe p = check();
    EXPECT_EQ(tables(db), (std::vector<std::string>{"ALLTYPES", "DATES", "ORDER", "ORDER_LINES"}));
    const rows got = p.query("SELECT * FROM `ALLTYPES` ORDER BY `ID`");
    ASSERT_EQ(got.size(), k_all_types.size());
    // Cells are compared one at a time so that a mismatch names its row and column instead of
    // printing two whole tables.
    for (size_t r = 0; r < got.size(); ++r) {
        ASSERT_EQ(got[r].size(), k_all_types[r].size());
        for (size_t c = 0; c < got[r].size(); ++c) {
            EXPECT_EQ(got[r][c], k_all_types[r][c]) << "row " << r + 1 << " column " << c;
        }
    }
    const auto types = column_types(db, "ALLTYPES");
    EXPECT_EQ(types.count("SELECT"), 1u);
    EXPECT_EQ(types.count("NET_"), 1u) << "NET# is no MySQL column name";
    EXPECT_EQ(types.at("AMOUNT"), "decimal(12,2)");
    EXPECT_EQ(types.at("BIG"), "decimal(19,0)");
    // RATIO holds -0.001, 0 and 0.5. These need three fraction digits and no integer digits, hence
    // decimal(3,3).
    EXPECT_EQ(types.at("RATIO"), "decimal(3,3)");
    // F holds 3.5, -3.25 and 100000. Six integer digits plus two fraction digits give
    // decimal(8,2).
    EXPECT_EQ(types.at("F"), "decimal(8,2)");
    EXPECT_EQ(types.at("STAMP"), "datetime(6)");
    // Large objects take the longest types, whatever their declared length.
    EXPECT_EQ(types.at("NOTE"), "longtext");
    EXPECT_EQ(types.at("PIC"), "longblob");
    // RAW(16) arrives as its hexadecimal text.
    EXPECT_EQ(types.at("BIN"), "varchar(32)");
    // In SHOW INDEX output, field 2 is Key_name and field 4 is Column_name. The joined pairs list
    // the primary key before the secondary index.
    const rows keys = p.query("SHOW INDEX FROM `ALLTYPES`");
    std::vector<std::string> key_names;
    for (const auto& k : keys) key_names.push_back(*k[2] + ":" + *k[4]);
    EXPECT_EQ(key_names, (std::vector<std::string>{"PRIMARY:ID", "ALLTYPES_NAME:NAME"}));

    const auto date_types = column_types(db, "DATES");
    EXPECT_EQ(date_types.at("DT"), "datetime");
    EXPECT_EQ(date_types.at("DO"), "date");
    EXPECT_EQ(date_types.at("TM"), "time");
    // A column that mixes a date with a time of day fits neither DATE nor TIME. It becomes 19
    // characters of text, so the time of day shows as 0000-00-00 10:20:30.
    EXPECT_EQ(date_types.at("MX"), "char(19)");
    // A column that is NULL in every row has no values to narrow its type, so it keeps datetime.
    EXPECT_EQ(date_types.at("NN"), "datetime");
    EXPECT_EQ(p.query("SELECT DT, DO, TM, MX, NN FROM DATES ORDER BY ID"),
              (rows{{"2001-02-03 04:05:06", "2001-02-03", "10:20:30", "2001-02-03 00:00:00",
                     std::nullopt},
                    {"1999-12-31 23:59:59", "1999-12-31", "23:59:59", "0000-00-00 10:20:30",
                     std::nullopt},
                    {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}}));
    EXPECT_EQ(p.query("SELECT * FROM `ORDER`"), (rows{{"1", "a"}}));
    EXPECT_EQ(column_types(db, "ORDER").count("COL_X"), 1u);
    EXPECT_EQ(p.query("SELECT * FROM ORDER_LINES ORDER BY ID"), (rows{{"1", "10"}, {"2", "20"}}));
}

// Converts characters outside the basic plane, a NUL character inside a CLOB, and a BLOB larger
// than the printed form of a byte array can hold. All three must come back unchanged.
TEST_F(agent_srv, text_beyond_the_basic_plane_nul_characters_and_large_blobs_arrive_whole) {
    classic_dump_writer w;
    w.charsets(873, 873, 2000);
    fixture_table& t = w.add_table(u"WIDE");
    t.column(u"ID", "NUMBER(4, 0)")
        .column(u"NAME", "NVARCHAR2(20)")
        .column(u"NOTE", "CLOB")
        .column(u"PIC", "BLOB");
    // U+1D11E and U+1F600 each take a surrogate pair in UTF-16 and four bytes in UTF-8. The
    // std::u16string(1, 0) inserts a real NUL that must not end the text.
    const std::u16string note = u"clef \U0001D11E, smile \U0001F600, a NUL " + std::u16string(1, 0) +
                                u" inside";
    // Past the 327,680 bytes at which the printed form of a byte array stops.
    const std::vector<uint8_t> pic = pattern(400000);
    t.row({fv::number("1"), fv::text(u"\U0001F600x"), fv::text(note).lob(lob_layout::fffc, 8132),
           fv::bytes(pic).lob(lob_layout::fffc, 8132)});
    // Row 2 follows the large row, so its values show that reading carried on correctly after both
    // large objects.
    t.row({fv::number("2"), fv::text(u"plain"), fv::text(u"after"), fv::bytes({1, 2})});
    const agent_run run = convert(write_dump(w));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err.find("Error:"), std::string::npos) << run.err;

    const rows got =
        check().query("SELECT `ID`, `NAME`, `NOTE`, `PIC` FROM `WIDE` ORDER BY `ID`");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(*got[0][1], utf8(u"\U0001F600x"));
    EXPECT_EQ(*got[0][2], utf8(note));
    EXPECT_EQ(*got[0][3], as_text(pic));
    EXPECT_EQ(*got[1][2], "after");
}

// Fills db directly as the reference, then writes a script of the same dump and replays it into
// db2 with the mariadb client. Tables, column types and every row must match.
TEST_F(agent_srv, a_script_replayed_by_the_client_gives_the_same_tables_and_values) {
    classic_dump_writer w;
    w.charsets(873, 873, 2000);
    add_all_types(w);
    const std::string dump = write_dump(w);
    ASSERT_EQ(convert(dump).status, 0);
    const std::string script = dir.file("out.sql");
    // With --dump, --dest names the script file instead of a database, and no server options are
    // passed.
    const agent_run run = run_agent({"--src=" + dump, "--dump", "--dest=" + script}, home);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    sql_test::probe admin(settings, "");
    // The script is replayed into db2, which is named on the client's command line, so the
    // database must exist beforehand.
    admin.query("CREATE DATABASE `" + db2 + "`");
    const agent_run played = replay(script, db2);
    ASSERT_EQ(played.status, 0) << played.err;

    // ORDER BY 1 sorts every table by its first column, which keeps the comparison independent of
    // insertion order.
    ASSERT_EQ(tables(db2), tables(db));
    for (const std::string& table : tables(db)) {
        EXPECT_EQ(column_types(db2, table), column_types(db, table)) << table;
        sql_test::probe a(settings, db);
        sql_test::probe b(settings, db2);
        const std::string select = "SELECT * FROM `" + table + "` ORDER BY 1";
        EXPECT_EQ(b.query(select), a.query(select)) << table;
    }
}

// VELTAGENT loads by LOAD DATA LOCAL INFILE, and by INSERT where the server refuses it
// (local_infile off): the same tables and values either way, and the trace says which way each
// table took.
TEST_F(agent_srv, load_data_and_the_insert_fallback_give_the_same_database) {
    // One dump goes into db by LOAD DATA and into db2 with local_infile turned off on the server.
    // The trace of each run must name the route ALLTYPES took, and the two databases must hold the
    // same rows.
    classic_dump_writer w;
    w.charsets(873, 873, 2000);
    add_all_types(w);
    const std::string dump = write_dump(w);
    const std::string log = dir.file("infile.log");
    agent_run run = convert(dump, {"--logfile=" + log});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(read_text_file(log).find("Table ALLTYPES: rows through LOAD DATA LOCAL INFILE"),
              std::string::npos);

    sql_test::probe admin(settings, "");
    // The setting is global and affects the whole server until it is switched back on.
    admin.query("SET GLOBAL local_infile = 0");
    const std::string fallback_log = dir.file("insert.log");
    run = convert(dump, {"--logfile=" + fallback_log}, db2);
    // It is switched back on before the ASSERT, because a failing ASSERT returns at once and would
    // otherwise leave the server refusing LOCAL INFILE for later tests.
    admin.query("SET GLOBAL local_infile = 1");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("Error:"), std::string::npos) << run.out;
    EXPECT_NE(read_text_file(fallback_log)
                  .find("Table ALLTYPES: rows through INSERT (the server refuses LOCAL INFILE"),
              std::string::npos);

    ASSERT_EQ(tables(db2), tables(db));
    for (const std::string& table : tables(db)) {
        sql_test::probe a(settings, db);
        sql_test::probe b(settings, db2);
        const std::string select = "SELECT * FROM `" + table + "` ORDER BY 1";
        EXPECT_EQ(b.query(select), a.query(select)) << table;
    }
}

// Several tables loaded at once (--jobs) give the database that one table after another gives:
// tables, types, rows, keys, foreign keys, comments and checks, the same refused row reported
// under its table, and the same summary and status.
TEST_F(agent_srv, tables_loaded_at_once_give_the_database_that_one_at_a_time_gives) {
    // One dump goes into db one table at a time and into db2 with --jobs=3. The test then compares
    // statuses, progress text, error reports, summaries and the resulting schema and data.
    classic_dump_writer w;
    w.charsets(873, 873, 2000);
    add_all_types(w);
    fixture_table& parent = w.add_table(u"PARENT");
    parent.column(u"ID", "NUMBER(6, 0)", "NOT NULL ENABLE").column(u"S", "VARCHAR2(20 BYTE)");
    parent.primary_key(u"PK_PARENT", {u"ID"});
    parent.comment = u"the parents";
    parent.check(u"CK_PARENT", "ID > 0");
    fixture_table& child = w.add_table(u"CHILD");
    child.column(u"ID", "NUMBER(6, 0)").column(u"PARENT_ID", "NUMBER(6, 0)");
    child.foreign_key(u"FK_CHILD", {u"PARENT_ID"}, u"PARENT", {u"ID"});
    // Child i points at parent 1 + i % 50. For example, i = 50 and i = 100 both point at parent 1,
    // so every reference names one of the first 50 parents, and all of those exist.
    for (int i = 1; i <= 2000; ++i) {
        parent.row({fv::number(std::to_string(i)), fv::text(u"p" + tk_from_utf8(std::to_string(i)))});
        child.row({fv::number(std::to_string(i)), fv::number(std::to_string(1 + i % 50))});
    }
    // Rows over several batches, one of them longer than its column: refused and reported.
    fixture_table& wide = w.add_table(u"WIDE");
    wide.column(u"ID", "NUMBER(6, 0)").column(u"S", "VARCHAR2(200 BYTE)");
    for (int i = 1; i <= 3000; ++i) {
        // Every row gets 200 copies of one letter ('a' + i % 26) except row 1500, which gets 300
        // and overflows VARCHAR2(200). With 3000 rows this puts the refused row in the middle, as
        // in the single-table test further on.
        std::u16string text(i == 1500 ? 300 : 200, u'a' + static_cast<char16_t>(i % 26));
        wide.row({fv::number(std::to_string(i)), fv::text(text)});
    }
    // Keys that hold for Oracle and not for MySQL: the repair makes them plain indexes.
    fixture_table& spaced = w.add_table(u"SPACED");
    // 'a' and 'a ' differ only by a trailing blank. The final count of 2 shows that both rows
    // arrived despite the primary key.
    spaced.column(u"K", "VARCHAR2(10 BYTE)", "NOT NULL ENABLE");
    spaced.primary_key(u"PK_SPACED", {u"K"});
    spaced.row({fv::text(u"a")});
    spaced.row({fv::text(u"a ")});
    const std::string dump = write_dump(w);

    const agent_run one = convert(dump);
    const std::string log = dir.file("jobs.log");
    agent_run three = convert(dump, {"--jobs=3", "--logfile=" + log}, db2);
    // Status 1 comes from the refused WIDE row. The parallel run must end with the same status for
    // the same reason.
    ASSERT_EQ(one.status, 1) << one.out << one.err;
    EXPECT_EQ(three.status, one.status) << three.out << three.err;
    EXPECT_NE(read_text_file(log).find("Loading the rows of up to 3 tables at once"),
              std::string::npos);
    // The same words, but for the database's name and the time taken.
    for (std::string* text : {&three.out, &three.err}) {
        // db2 starts with db, so replacing each db2 with db in the output leaves text that no
        // longer contains db2, and the loop ends. Time is handled separately in summary().
        for (size_t at; (at = text->find(db2)) != std::string::npos;) text->replace(at, db2.size(), db);
    }
    EXPECT_EQ(three.out, one.out);
    // The reports may come in another order; each names its table, and the summary is the same.
    auto reports = [](const std::string& err) {
        std::vector<std::string> lines;
        size_t at = 0;
        while ((at = err.find("Error:\n", at)) != std::string::npos) {
            at += 7;
            lines.push_back(err.substr(at, err.find('\n', at) - at));
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    EXPECT_EQ(reports(three.err), reports(one.err)) << three.err;
    EXPECT_NE(one.err.find("WIDE, record #1500: Data too long for column 'S'"), std::string::npos)
        << one.err;
    // Compares from the summary line onward, because progress before it interleaves differently.
    // The "  Time:" line is cut out since its value differs between runs. Without a summary the
    // whole stream is compared.
    auto summary = [](const std::string& err) {
        const size_t at = err.find("The conversion ");
        std::string text = at == std::string::npos ? err : err.substr(at);
        const size_t time = text.find("  Time:");
        if (time != std::string::npos) text.erase(time, text.find('\n', time) + 1 - time);
        return text;
    };
    EXPECT_EQ(summary(three.err), summary(one.err));

    ASSERT_EQ(tables(db2), tables(db));
    sql_test::probe a(settings, db);
    sql_test::probe b(settings, db2);
    for (const std::string& table : tables(db)) {
        EXPECT_EQ(column_types(db2, table), column_types(db, table)) << table;
        const std::string select = "SELECT * FROM `" + table + "` ORDER BY 1";
        EXPECT_EQ(b.query(select), a.query(select)) << table;
        // Key_name, Seq_in_index, Column_name, Non_unique of every index.
        const std::string keys = "SELECT INDEX_NAME, SEQ_IN_INDEX, COLUMN_NAME, NON_UNIQUE FROM "
                                 "information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() "
                                 "AND TABLE_NAME = '" + table + "' ORDER BY 1, 2";
        EXPECT_EQ(b.query(keys), a.query(keys)) << table;
        const std::string comment = "SELECT TABLE_COMMENT FROM information_schema.TABLES WHERE "
                                    "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = '" + table + "'";
        EXPECT_EQ(b.query(comment), a.query(comment)) << table;
    }
    const std::string constraints =
        "SELECT TABLE_NAME, CONSTRAINT_NAME, CONSTRAINT_TYPE FROM "
        "information_schema.TABLE_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = DATABASE() ORDER BY 1, 2";
    EXPECT_EQ(b.query(constraints), a.query(constraints));
    // The one foreign key, CHILD to PARENT, must exist in the parallel database as well.
    EXPECT_EQ(b.scalar("SELECT COUNT(*) FROM information_schema.REFERENTIAL_CONSTRAINTS WHERE "
                       "CONSTRAINT_SCHEMA = DATABASE()"),
              "1");
    // 3000 rows minus the one refused row 1500.
    EXPECT_EQ(b.count("WIDE"), 2999);
    EXPECT_EQ(b.count("SPACED"), 2);
}

// One existing-database case. A run with `mode` must leave the hand-made table X present or absent
// as extra_table_stays says, and leave A with rows_of_a rows.
struct mode_case {
    int mode;
    bool extra_table_stays;
    long long rows_of_a;  // A held 3 rows, a 4th was added by hand
};

class agent_modes : public agent_srv, public testing::WithParamInterface<mode_case> {};

// A first run fills A with 3 rows and B with 1. The test then adds a fourth row to A and an extra
// table X by hand, so a second run with the chosen mode can show what it drops, replaces, skips or
// merges.
TEST_P(agent_modes, treat_an_existing_database_as_the_mode_says) {
    classic_dump_writer w;
    fixture_table& a = w.add_table(u"A");
    a.column(u"ID", "NUMBER(4, 0)").column(u"D", "DATE");
    for (int i = 1; i <= 3; ++i) a.row({fv::number(std::to_string(i)), fv::date(2020, 1, i)});
    fixture_table& b = w.add_table(u"B");
    b.column(u"ID", "NUMBER(4, 0)");
    b.row({fv::number("1")});
    const std::string dump = write_dump(w);
    ASSERT_EQ(convert(dump).status, 0);
    {
        sql_test::probe p = check();
        p.query("INSERT INTO A VALUES (4, '2020-02-02')");
        p.query("CREATE TABLE X (I INT)");
    }
    const agent_run run = convert(dump, {"--mode=" + std::to_string(GetParam().mode)});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err.find("Error:"), std::string::npos) << run.err;
    sql_test::probe p = check();
    const std::vector<std::string> t = tables(db);
    EXPECT_EQ(std::find(t.begin(), t.end(), "X") != t.end(), GetParam().extra_table_stays);
    EXPECT_EQ(p.count("A"), GetParam().rows_of_a);
    // Only the merge (mode 3) adds B's row a second time, giving 2; every other mode leaves B with
    // 1.
    EXPECT_EQ(p.count("B"), GetParam().mode == 3 ? 2 : 1);
}

// Mode 0 drops everything, so X is gone and A has its 3 rows. Mode 1 recreates A (3 rows) and
// keeps X. Mode 2 skips the existing A, which keeps its 4 rows. Mode 3 merges, 4 + 3 = 7.
INSTANTIATE_TEST_SUITE_P(all, agent_modes,
                         testing::Values(mode_case{0, false, 3}, mode_case{1, true, 3},
                                         mode_case{2, true, 4}, mode_case{3, true, 7}),
                         [](const testing::TestParamInfo<mode_case>& i) {
                             return "mode" + std::to_string(i.param.mode);
                         });

// P has two rows, a primary key on ID and an index on S. SHOW INDEX therefore lists two entries
// when keys are kept and none when they are skipped.
classic_dump_writer keyed_dump() {
    classic_dump_writer w;
    fixture_table& p = w.add_table(u"P");
    p.column(u"ID", "NUMBER(4, 0)", "NOT NULL ENABLE").column(u"S", "VARCHAR2(20 BYTE)");
    p.row({fv::number("1"), fv::text(u"one")});
    p.row({fv::number("2"), fv::text(u"two")});
    p.primary_key(u"PK_P", {u"ID"});
    p.index(u"P_S", {u"S"});
    return w;
}

// --tab_def creates P without rows, but both of its indexes are still expected.
TEST_F(agent_srv, table_definitions_only_create_empty_tables_with_their_keys) {
    const agent_run run = convert(write_dump(keyed_dump()), {"--tab_def"});
    ASSERT_EQ(run.status, 0) << run.out;
    sql_test::probe p = check();
    EXPECT_EQ(p.count("P"), 0);
    EXPECT_EQ(p.query("SHOW INDEX FROM P").size(), 2u);
}

// --skip_idx loads the rows and creates neither key, and the test expects MyISAM as the table's
// engine.
TEST_F(agent_srv, skipped_indexes_give_plain_myisam_tables) {
    const agent_run run = convert(write_dump(keyed_dump()), {"--skip_idx"});
    ASSERT_EQ(run.status, 0) << run.out;
    sql_test::probe p = check();
    EXPECT_EQ(p.count("P"), 2);
    EXPECT_TRUE(p.query("SHOW INDEX FROM P").empty());
    EXPECT_EQ(p.scalar("SELECT ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA='" + db +
                       "' AND TABLE_NAME='P'"),
              "MyISAM");
}

// Three one-row tables. The third name ends in a non-ASCII letter, so table lists and progress
// lines must carry UTF-8.
classic_dump_writer three_tables() {
    classic_dump_writer w;
    w.charsets(873, 873, 2000);
    for (const char16_t* name : {u"A", u"B", u"CAF\u00C9"}) {
        fixture_table& t = w.add_table(name);
        t.column(u"ID", "NUMBER(4, 0)");
        t.row({fv::number("1")});
    }
    return w;
}

// One table-list case: the file's text, the tables expected in the database, the exit status and
// the start expected on the error stream.
struct list_case {
    const char* name;
    std::string file;
    std::vector<std::string> tables;
    int status;
    std::string missing;  // the start of the error stream: the names the dump lacks
};

class agent_table_lists : public agent_srv, public testing::WithParamInterface<list_case> {};

// Writes the list file and converts the three-table dump with it. The error stream must begin with
// `missing`, and the test checks the status and which tables exist.
TEST_P(agent_table_lists, choose_the_tables_to_convert) {
    const std::string list = dir.file("tables.txt");
    write_text_file(list, GetParam().file);
    const agent_run run = convert(write_dump(three_tables()), {"--tab_file=" + list});
    ASSERT_EQ(run.status, GetParam().status) << run.out << run.err;
    // rfind with a start of 0 matches only at position 0, so this is a starts-with test.
    EXPECT_EQ(run.err.rfind(GetParam().missing, 0), 0u) << run.err;
    // A table missing from the dump is reported in its own words, not as an "Error:" report, even
    // when the status is 1.
    EXPECT_EQ(run.err.find("Error:"), std::string::npos) << run.err;
    EXPECT_EQ(tables(db), GetParam().tables);
}

// The cases cover blank lines, a UTF-8 byte order mark with CRLF line ends, lower-case names,
// owner-qualified names, a name with a trailing blank, and an empty file. Table order follows SHOW
// TABLES, not the list.
INSTANTIATE_TEST_SUITE_P(
    all, agent_table_lists,
    testing::Values(
        list_case{"plain_lines", "B\n\nA\n", {"A", "B"}, 0, "The conversion is complete."},
        list_case{"utf8_after_a_byte_order_mark", "\xEF\xBB\xBF" "CAF\xC3\x89\r\n\r\nA\r\n",
                  {"A", "CAF\xC3\x89"}, 0, "The conversion is complete."},
        // The dump's spelling is kept whatever the letter case of the list.
        list_case{"names_in_another_letter_case", "b\ncaf\xC3\xA9\n", {"B", "CAF\xC3\x89"}, 0,
                  "The conversion is complete."},
        list_case{"owner_and_table", "SCOTT.A\nscott.b\n", {"A", "B"}, 0,
                  "The conversion is complete."},
        // What the dump lacks is named, and the run ends with status 1.
        list_case{"a_name_with_a_trailing_space_is_not_found", "B \nA\n", {"A"}, 1,
                  "Table B  does not exist\nThe conversion ended, but not everything arrived.\n"
                  "  Tables:        1 converted, 0 skipped, 0 failed\n"
                  "  Not in the dump: B \n"},
        list_case{"an_empty_file_converts_every_table", "", {"A", "B", "CAF\xC3\x89"}, 0,
                  "The conversion is complete."}),
    [](const testing::TestParamInfo<list_case>& i) { return std::string(i.param.name); });

// The profile sets definitions only, mode 2 and the table B, and names a server that cannot be
// reached. The run still succeeds, so the server options that convert() passes are the ones that
// connect.
TEST_F(agent_srv, a_profile_applies_its_settings_but_the_command_line_connects) {
    const std::string profile = dir.file("p.vlt");
    write_text_file(profile,
                    "[Generic settings]\r\nonly definitions=1\r\nmode=2\r\n"
                    "[MySQL settings]\r\nhost=nowhere.invalid\r\nuser=nobody\r\npassword=x\r\n"
                    "[Selected Tables]\r\nB\r\n");
    const agent_run run = convert(write_dump(three_tables()), {"--profile=" + profile});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // Only B arrives, chosen by the profile's [Selected Tables] section, and without rows because
    // of "only definitions=1".
    EXPECT_EQ(tables(db), std::vector<std::string>{"B"});
    EXPECT_EQ(check().count("B"), 0) << "the profile asked for definitions only";
    // A later list of tables replaces the profile's.
    const std::string list = dir.file("tables.txt");
    write_text_file(list, "A\n");
    const agent_run again =
        convert(write_dump(three_tables()), {"--profile=" + profile, "--tab_file=" + list});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(tables(db), (std::vector<std::string>{"A", "B"}));
}

// Checks the exact progress text of a plain run, then shows that --silent writes nothing to either
// stream.
TEST_F(agent_srv, progress_goes_to_the_output_and_silent_keeps_it_quiet) {
    const std::string dump = write_dump(three_tables());
    const agent_run run = convert(dump);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Converting the Oracle dump " + dump + " into the MySQL database " + db +
                           " on 127.0.0.1:" + std::to_string(settings.port) + "\nReading file " +
                           dump +
                           "\nConverting Oracle dump file (3 tables)\nConverting table A\n"
                           "Converting table B\nConverting table CAF\xC3\x89\n");
    // --mode=0 is needed because db now holds three tables, and a run without a mode would stop
    // with status 255.
    const agent_run quiet = convert(dump, {"--silent", "--mode=0"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out + quiet.err, "");
    EXPECT_EQ(tables(db).size(), 3u);
}

// One overlong row among 3000 must be reported once, by its record number, while every other row
// arrives and the summary counts 2,999 written and 1 refused.
TEST_F(agent_srv, a_row_the_server_refuses_mid_batch_is_reported_and_the_others_arrive) {
    classic_dump_writer w;
    fixture_table& t = w.add_table(u"T");
    t.column(u"ID", "NUMBER(6, 0)").column(u"S", "VARCHAR2(200 BYTE)");
    // About 3,000 rows of 200 characters: the rows fill two full batches and a rest. Row 1,500
    // is longer than its column, which a strict server refuses for the whole statement.
    const int total = 3000;
    const int bad = 1500;
    for (int i = 1; i <= total; ++i) {
        std::u16string s(i == bad ? 300 : 200, u'a' + static_cast<char16_t>(i % 26));
        t.row({fv::number(std::to_string(i)), fv::text(s)});
    }
    const agent_run run = convert(write_dump(w));
    ASSERT_EQ(run.status, 1) << run.out << run.err;
    // The record number counts rows in the dump; "at row 1" is the server's own wording.
    EXPECT_NE(run.err.find("Error:\nT, record #1500: Data too long for column 'S' at row 1\n"),
              std::string::npos)
        << run.err;
    size_t errors = 0;
    // Each found position is stepped past by ++p, so overlapping searches cannot count one report
    // twice.
    for (size_t p = 0; (p = run.err.find("Error:", p)) != std::string::npos; ++p) ++errors;
    EXPECT_EQ(errors, 1u);
    // The counts appear with a thousands separator, 2,999.
    EXPECT_NE(run.err.find("  Rows:          2,999 written, 1 refused\n"), std::string::npos)
        << run.err;
    sql_test::probe p = check();
    EXPECT_EQ(p.count("T"), total - 1);
    // The rows beside the refused one and the first and last rows all arrived, so the statement
    // that held row 1500 did not lose its other rows.
    EXPECT_EQ(p.scalar("SELECT COUNT(*) FROM T WHERE ID IN (1499, 1501, 1, 3000)"), "4");
    EXPECT_EQ(p.scalar("SELECT COUNT(*) FROM T WHERE ID = 1500"), "0");
}

// A parent and a child table named with `prefix`, the child's foreign key named `key`.
classic_dump_writer parent_child_dump(const std::u16string& prefix, const std::u16string& key) {
    classic_dump_writer w;
    fixture_table& p = w.add_table(prefix + u"_PARENT");
    p.column(u"ID", "NUMBER(4, 0)", "NOT NULL ENABLE");
    p.row({fv::number("1")});
    p.primary_key(u"PK_" + prefix + u"_PARENT", {u"ID"});
    fixture_table& c = w.add_table(prefix + u"_CHILD");
    c.column(u"ID", "NUMBER(4, 0)", "NOT NULL ENABLE").column(u"PARENT_ID", "NUMBER(4, 0)");
    c.row({fv::number("1"), fv::number("1")});
    c.primary_key(u"PK_" + prefix + u"_CHILD", {u"ID"});
    c.foreign_key(key, {u"PARENT_ID"}, prefix + u"_PARENT", {u"ID"});
    return w;
}

// A foreign key the server itself refuses (a second dump into the same database whose key has
// the name of one there: MySQL names constraints per database) is reported with its name and the
// server's reason, counted as failed, and the run exits 1; the tables and rows stay.
TEST_F(agent_srv, a_foreign_key_the_server_refuses_is_reported_and_the_run_exits_1) {
    // The first dump creates A_PARENT and A_CHILD with the key SHARED_FK.
    ASSERT_EQ(convert(write_dump(parent_child_dump(u"A", u"SHARED_FK"), "a.dmp")).status, 0);
    const agent_run run =
        convert(write_dump(parent_child_dump(u"B", u"SHARED_FK"), "b.dmp"), {"--mode=2"});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    // The server's own words, whatever its version says.
    const std::string error =
        "Error:\nForeign key 'SHARED_FK' of table B_CHILD: The foreign key "
        "could not be created (";
    const size_t at = run.err.find(error);
    ASSERT_NE(at, std::string::npos) << run.err;
    const size_t from = at + error.size();
    // The server's reason is whatever lies between the fixed prefix and the next "). ", so the
    // check does not depend on the server version's wording.
    const std::string reason = run.err.substr(from, run.err.find("). ", from) - from);
    EXPECT_NE(reason.find("SHARED_FK"), std::string::npos) << reason;
    // The summary must name the refused key once, together with the same reason the report gave.
    EXPECT_EQ(
        summary_table_parts(run.err),
        std::set<std::string>{"FOREIGN KEY B_CHILD.SHARED_FK: refused by the server: " + reason})
        << run.err;
    EXPECT_NE(run.err.find("  Foreign keys:  0 made, 1 failed\n"), std::string::npos) << run.err;
    sql_test::probe p = check();
    EXPECT_EQ(p.count("B_CHILD"), 1);
    // Only A_CHILD holds a foreign key. B_CHILD's table and row exist without one.
    EXPECT_EQ(p.scalar("SELECT GROUP_CONCAT(TABLE_NAME) FROM "
                       "information_schema.REFERENTIAL_CONSTRAINTS WHERE CONSTRAINT_SCHEMA='" +
                       db + "'"),
              "A_CHILD");
}

// A file the agent cannot read as a dump, run in mode 0, must fail with status 255 and leave the
// existing database untouched. A readable dump in mode 0 does replace that database.
TEST_F(agent_srv, an_unreadable_dump_leaves_the_old_database_in_place) {
    ASSERT_EQ(convert(write_dump(keyed_dump())).status, 0);
    const std::string bad = dir.file("bad.dmp");
    // 8192 bytes of 'z' make a file that is no dump at all.
    write_text_file(bad, std::string(8192, 'z'));
    const agent_run run = convert(bad, {"--mode=0"});
    EXPECT_EQ(run.status, 255);
    EXPECT_NE(run.err.find("Error:\n"), std::string::npos);
    EXPECT_EQ(check().count("P"), 2) << "mode 0 drops the database only after the dump was read";
    // A readable dump in mode 0 does replace it.
    classic_dump_writer w;
    w.add_table(u"Q").column(u"ID", "NUMBER(4, 0)").row({fv::number("1")});
    ASSERT_EQ(convert(write_dump(w, "q.dmp"), {"--mode=0"}).status, 0);
    // Only Q remains: P from the first run was dropped together with the old database.
    EXPECT_EQ(tables(db), std::vector<std::string>{"Q"});
}

TEST_F(agent_srv, a_database_the_server_cannot_create_ends_the_run_with_a_failure) {
    // 70 characters is longer than the 64 the server allows in a database name, so creating it
    // fails.
    const std::string name(70, 'd');
    const agent_run run = convert(write_dump(three_tables()), {}, name);
    EXPECT_EQ(run.status, 255);
    EXPECT_NE(run.err.find("Error:\nIncorrect database name"), std::string::npos) << run.err;
}

// Passes every connection option on the command line with a wrong password. Nothing appears on
// standard output, and the error names the server and the refused user.
TEST_F(agent_srv, a_wrong_password_ends_with_the_advice_text) {
    std::vector<std::string> args{"--src=" + write_dump(three_tables()), "--dest=" + db,
                                  "--mysqlh=" + settings.host,
                                  "--port=" + std::to_string(settings.port),
                                  "--mysqlu=" + settings.user, "--mysqlp=wrong"};
    const agent_run run = run_agent(args, home);
    EXPECT_EQ(run.status, 255);
    // The progress line that names the server is not printed when the connection fails.
    EXPECT_EQ(run.out, "");
    // The server and the user are named: the client library's own words say who was refused.
    EXPECT_EQ(run.err.rfind("Error:\nMySQL server at 127.0.0.1:" + std::to_string(settings.port) +
                                " (Access denied for user '" + settings.user + "'@",
                            0),
              0u)
        << run.err;
    EXPECT_NE(run.err.find("): Access denied. Verify the user name and password are correct, and "
                           "you have the necessary privileges to connect to the target MySQL "
                           "server.\n"),
              std::string::npos)
        << run.err;
}

// ---- Exit statuses and the summary's counts ---------------------------------------------------

// What a case may prepare with: the test's folder, database and server.
struct status_context {
    // References into the fixture: the temporary folder, the main database name and the server
    // settings. They are valid only while the test that built the context runs.
    const fixture_temp_dir& dir;
    const std::string& db;
    const sql_test::server_settings& settings;
};

struct status_case {
    const char* name;
    // Writes the dump (and prepares the server); returns the extra options of the run.
    std::function<std::vector<std::string>(const status_context&, classic_dump_writer&)> prepare;
    int status;
    // Each fragment is searched for after the end of the previous match, so they must occur in
    // this order. Text between them is not checked.
    std::vector<std::string> err;  // fragments of the error stream, in this order
};

class agent_statuses : public agent_srv, public testing::WithParamInterface<status_case> {};

// Lets the case fill the dump writer and prepare the server, runs the agent on the resulting dump,
// then checks the status and the ordered fragments of the error stream.
TEST_P(agent_statuses, tell_what_happened_in_words_and_status) {
    const status_case& c = GetParam();
    classic_dump_writer w;
    std::vector<std::string> extra = c.prepare({dir, db, settings}, w);
    // A case that names a dump of its own converts that one instead of the one written: a second
    // --src would name a second file of a Data Pump dump set.
    std::string dump;
    // The loop stops right after erase, because erase invalidates the iterator.
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        if (it->rfind("--src=", 0) == 0) {
            dump = it->substr(6);
            extra.erase(it);
            break;
        }
    }
    const agent_run run = convert(dump.empty() ? write_dump(w) : dump, extra);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    // `at` only moves past a fragment that was found, so one missing fragment does not stop the
    // search for those after it.
    size_t at = 0;
    for (const std::string& fragment : c.err) {
        const size_t found = run.err.find(fragment, at);
        EXPECT_NE(found, std::string::npos) << "missing, in order: " << fragment << "\n" << run.err;
        if (found != std::string::npos) at = found + fragment.size();
    }
}

// VARCHAR2(5) holds "one" and "two". A case that needs a refused row adds a longer value such as
// "threefold" (9 characters).
fixture_table& two_rows(classic_dump_writer& w, const char16_t* name) {
    fixture_table& t = w.add_table(name);
    t.column(u"ID", "NUMBER(4, 0)").column(u"S", "VARCHAR2(5 BYTE)");
    t.row({fv::number("1"), fv::text(u"one")});
    t.row({fv::number("2"), fv::text(u"two")});
    return t;
}

INSTANTIATE_TEST_SUITE_P(
    all, agent_statuses,
    testing::Values(
        status_case{
            "everything_arrives",
            [](const status_context&, classic_dump_writer& w) {
                two_rows(w, u"A");
                two_rows(w, u"B");
                return std::vector<std::string>{};
            },
            0,
            {"The conversion is complete.\n", "  Tables:        2 converted, 0 skipped, 0 failed\n",
             "  Rows:          4 written, 0 refused\n", "  Values:        0 cut, 0 made NULL\n",
             "  Not converted: ", "  Foreign keys:  ", "  Time:          0:0",
             "  Database:      "}},
        status_case{"a_row_the_server_refuses",
                    [](const status_context&, classic_dump_writer& w) {
                        // Longer than its column: a strict server refuses the row.
                        two_rows(w, u"A").row({fv::number("3"), fv::text(u"threefold")});
                        return std::vector<std::string>{};
                    },
                    1,
                    {"Error:\nA, record #3: Data too long for column 'S' at row 1\n",
                     "The conversion ended, but not everything arrived.\n",
                     "  Tables:        1 converted, 0 skipped, 0 failed\n",
                     "  Rows:          2 written, 1 refused\n"}},
        status_case{
            "a_listed_table_the_dump_lacks",
            [](const status_context& t, classic_dump_writer& w) {
                two_rows(w, u"A");
                const std::string list = t.dir.file("list.txt");
                write_text_file(list, "A\nNOPE\n");
                return std::vector<std::string>{"--tab_file=" + list};
            },
            1,
            {"Table NOPE does not exist\n", "The conversion ended, but not everything arrived.\n",
             "  Not in the dump: NOPE\n", "  Rows:          2 written, 0 refused\n"}},
        status_case{"a_table_that_cannot_be_converted",
                    [](const status_context&, classic_dump_writer& w) {
                        w.add_table(u"ODD")
                            .column(u"ID", "NUMBER(4, 0)")
                            .column(u"DOC", "BFILE")
                            .row({fv::number("1"), fv::null()});
                        two_rows(w, u"B");
                        return std::vector<std::string>{};
                    },
                    1,
                    {"Error:\nODD: ", "The conversion ended, but not everything arrived.\n",
                     "  Tables:        1 converted, 0 skipped, 1 failed\n"}},
        status_case{"skipped_tables_are_no_failure",
                    [](const status_context& t, classic_dump_writer& w) {
                        two_rows(w, u"A");
                        two_rows(w, u"B");
                        sql_test::probe admin(t.settings, "");
                        admin.query("CREATE DATABASE `" + t.db + "`");
                        admin.query("CREATE TABLE `" + t.db + "`.`A` (ID INT)");
                        return std::vector<std::string>{"--mode=2"};
                    },
                    0,
                    {"The conversion is complete.\n",
                     "  Tables:        1 converted, 1 skipped, 0 failed\n"}},
        status_case{"a_dump_that_cannot_be_read",
                    [](const status_context& t, classic_dump_writer& w) {
                        two_rows(w, u"A");
                        const std::string bad = t.dir.file("bad.dmp");
                        write_text_file(bad, std::string(8192, 'z'));
                        return std::vector<std::string>{"--src=" + bad};
                    },
                    255,
                    {"Error:\nThe program cannot read Oracle dumpfile. It may be corrupted or "
                     "does not comply with Oracle dump file format.\n",
                     "The conversion failed.\n"}},
        status_case{"an_existing_database_without_a_mode",
                    [](const status_context& t, classic_dump_writer& w) {
                        two_rows(w, u"A");
                        sql_test::probe admin(t.settings, "");
                        admin.query("CREATE DATABASE `" + t.db + "`");
                        admin.query("CREATE TABLE `" + t.db + "`.`KEEP1` (ID INT)");
                        admin.query("CREATE TABLE `" + t.db + "`.`KEEP2` (ID INT)");
                        return std::vector<std::string>{};
                    },
                    255,
                    {"already exists and holds 2 tables.\nNothing was changed.",
                     "   --mode=0  overwrite the entire database (drops it with all its tables)\n",
                     "   --mode=3  merge"}}),
    [](const testing::TestParamInfo<status_case>& i) { return std::string(i.param.name); });

// ---- An existing database -----------------------------------------------------------------

struct existing_case {
    // One case for a database that exists before the run: the options to pass, whether it already
    // holds the table MINE, the status expected, and whether MINE must survive.
    const char* name;
    std::vector<std::string> options;  // {PROFILE} is a profile whose mode is 0
    bool b_own_tables;                 // the database holds a table of its own before the run
    int status;
    bool b_kept;  // the table of its own is still there afterwards
};

class agent_existing : public agent_srv, public testing::WithParamInterface<existing_case> {};

// Creates the database, with MINE if the case asks for it, then converts a dump holding table A.
// MINE must survive or not as the case says, and A must exist only when the run succeeded.
TEST_P(agent_existing, is_dropped_only_when_the_command_line_says_mode_0) {
    const existing_case& c = GetParam();
    {
        sql_test::probe admin(settings, "");
        admin.query("CREATE DATABASE `" + db + "`");
        if (c.b_own_tables) admin.query("CREATE TABLE `" + db + "`.`MINE` (ID INT)");
    }
    const std::string profile = dir.file("mode0.vlt");
    // The profile sets only mode=0. The cases show that mode 0 drops a database only when the
    // command line itself says --mode=0.
    write_text_file(profile, "[Generic settings]\r\nmode=0\r\n");
    std::vector<std::string> options;
    // The "{PROFILE}" placeholder becomes the real --profile option, because the profile's path is
    // known only once the fixture exists.
    for (const std::string& o : c.options) options.push_back(o == "{PROFILE}" ? "--profile=" + profile : o);
    classic_dump_writer w;
    two_rows(w, u"A");
    const agent_run run = convert(write_dump(w), options);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    const std::vector<std::string> t = tables(db);
    EXPECT_EQ(std::find(t.begin(), t.end(), "MINE") != t.end(), c.b_kept);
    EXPECT_EQ(std::find(t.begin(), t.end(), "A") != t.end(), c.status == 0);
    // On a stop, the first line names the database and its single table. Only cases that created
    // MINE expect status 255.
    if (c.status == 255) {
        EXPECT_EQ(run.err.rfind("The MySQL database " + db + " already exists and holds 1 table.\n",
                                0),
                  0u)
            << run.err;
    }
}

// A profile alone does not drop anything, while the same profile followed by --mode=0 does. An
// empty existing database is used without any mode.
INSTANTIATE_TEST_SUITE_P(
    all, agent_existing,
    testing::Values(existing_case{"no_mode_stops", {}, true, 255, true},
                    existing_case{"mode_0_from_a_profile_stops", {"{PROFILE}"}, true, 255, true},
                    existing_case{"mode_0_after_a_profile_drops", {"{PROFILE}", "--mode=0"},
                                  true, 0, false},
                    existing_case{"mode_0_on_the_command_line_drops", {"--mode=0"}, true, 0,
                                  false},
                    existing_case{"mode_1_keeps_the_rest", {"--mode=1"}, true, 0, true},
                    existing_case{"a_database_without_tables_is_used", {}, false, 0, false}),
    [](const testing::TestParamInfo<existing_case>& i) { return std::string(i.param.name); });

// ---- Where the password comes from ------------------------------------------------------------

TEST_F(agent_srv, the_client_group_of_my_cnf_supplies_what_the_command_line_lacks) {
    // Creates the home folder and a ~/.my.cnf with host, port, user and password in its [client]
    // group, readable only by its owner. The command line then names only the dump and the
    // destination.
    mkdir(home.c_str(), 0700);
    write_text_file(home + "/.my.cnf", "[client]\nhost=" + settings.host + "\nport=" +
                                           std::to_string(settings.port) + "\nuser=" +
                                           settings.user + "\npassword=" + settings.password +
                                           "\n");
    chmod((home + "/.my.cnf").c_str(), 0600);
    classic_dump_writer w;
    two_rows(w, u"A");
    const std::string dump = write_dump(w);
    const agent_run run = run_agent({"--src=" + dump, "--dest=" + db}, home);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(check().count("A"), 2);
    // The first line names the server the option file pointed at.
    EXPECT_EQ(run.out.rfind("Converting the Oracle dump " + dump + " into the MySQL database " +
                                db + " on " + settings.host + ":" +
                                std::to_string(settings.port) + "\n",
                            0),
              0u)
        << run.out;
    // The command line still wins over the file.
    const agent_run wrong = run_agent({"--src=" + dump, "--dest=" + db + "_x", "--mysqlp=wrong"},
                                      home);
    EXPECT_EQ(wrong.status, 255);
    EXPECT_NE(wrong.err.find("Access denied for user"), std::string::npos) << wrong.err;
}

TEST_F(agent_srv, the_option_files_come_before_the_wizards_stored_connection) {
    // As the mysql client orders them: the command line, then ~/.my.cnf, then what the wizard
    // stored, which fills only what neither gives (never the dump or the destination). The
    // wizard stored a wrong password; ~/.my.cnf holds the right one, and it wins.
    mkdir(home.c_str(), 0700);
    mkdir((home + "/.config").c_str(), 0700);
    mkdir((home + "/.config/Quillmark").c_str(), 0700);
    // This path is where the test places the stored connection settings of the setup wizard.
    const std::string settings_file = home + "/.config/Quillmark/Veltrane.settings";
    write_text_file(home + "/.my.cnf", "[client]\npassword=" + settings.password + "\n");
    chmod((home + "/.my.cnf").c_str(), 0600);
    // Writes the stored host, port, user and password in the format the agent reads, with only the
    // password changing between calls.
    auto store = [&](const std::string& password) {
        write_text_file(settings_file, "# Software\\Quillmark\\Veltrane\nhost=sz:" +
                                           settings.host + "\nport=sz:" +
                                           std::to_string(settings.port) + "\nuser=sz:" +
                                           settings.user + "\npswd=sz:" + password + "\n");
    };
    classic_dump_writer w;
    two_rows(w, u"A");
    const std::string dump = write_dump(w);
    // The stored password is wrong while ~/.my.cnf holds the right one, so success shows that the
    // option file takes precedence.
    store("wrong");
    const agent_run run = run_agent({"--src=" + dump, "--dest=" + db}, home);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(check().count("A"), 2);
    // The stored host, port and user arrived: ~/.my.cnf names none of them.
    EXPECT_NE(run.out.find(" on " + settings.host + ":" + std::to_string(settings.port) + "\n"),
              std::string::npos)
        << run.out;
    // Without a password in ~/.my.cnf the stored one applies, and the command line wins over
    // both.
    write_text_file(home + "/.my.cnf", "[client]\n");
    // --mode=1 because db already holds A from the run before.
    const agent_run refused = run_agent({"--src=" + dump, "--dest=" + db, "--mode=1"}, home);
    EXPECT_EQ(refused.status, 255) << refused.err;
    EXPECT_NE(refused.err.find("Access denied"), std::string::npos) << refused.err;
    // A password on the command line wins over the stored wrong one.
    const agent_run given = run_agent(
        {"--src=" + dump, "--dest=" + db, "--mode=1", "--mysqlp=" + settings.password}, home);
    EXPECT_EQ(given.status, 0) << given.err;
}

// The wizard stores how many tables it loads at once; the console starts from one whatever it
// stored, and loads several only when its command line or a profile says so.
TEST_F(agent_srv, tables_at_once_come_from_the_command_line_or_a_profile_not_the_wizard) {
    mkdir(home.c_str(), 0700);
    mkdir((home + "/.config").c_str(), 0700);
    mkdir((home + "/.config/Quillmark").c_str(), 0700);
    // The stored settings ask for 4 tables at once; the runs show the console ignores that value.
    write_text_file(home + "/.config/Quillmark/Veltrane.settings",
                    "# Software\\Quillmark\\Veltrane\njobs=dword:4\n");
    classic_dump_writer w;
    two_rows(w, u"A");
    two_rows(w, u"B");
    const std::string dump = write_dump(w);
    const std::string profile = dir.file("jobs.vlt");
    // The profile asks for 2 tables at once, which the console must honour.
    write_text_file(profile, "[Generic settings]\r\ntables at once=2\r\n");
    struct jobs_case {
        const char* name;
        std::vector<std::string> options;
        const char* log_has;  // nullptr: one table after another
    };
    for (const jobs_case& c :
         {jobs_case{"the stored settings alone", {}, nullptr},
          jobs_case{"a profile", {"--profile=" + profile}, "up to 2 tables at once"}}) {
        SCOPED_TRACE(c.name);
        const std::string log = dir.file("jobs.log");
        // Connection options are all on the command line. --mode=1 lets the second case run into
        // the database the first case filled.
        std::vector<std::string> args = {"--src=" + dump,
                                         "--dest=" + db,
                                         "--mode=1",
                                         "--mysqlh=" + settings.host,
                                         "--port=" + std::to_string(settings.port),
                                         "--mysqlu=" + settings.user,
                                         "--mysqlp=" + settings.password,
                                         "--logfile=" + log};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const agent_run run = run_agent(args, home);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const std::string trace = read_text_file(log);
        if (c.log_has == nullptr) {
            // With no request from the command line or a profile, the trace must not mention
            // tables at once at all.
            EXPECT_EQ(trace.find("tables at once"), std::string::npos) << c.name;
        } else {
            EXPECT_NE(trace.find(c.log_has), std::string::npos) << c.name;
        }
    }
}

// One password-prompt case: the option that asks for the prompt (given without a value), whether
// the typed answer is right, and the status expected.
struct prompt_case {
    const char* name;
    std::string option;
    bool b_right_password;
    int status;
};

class agent_prompt : public agent_srv, public testing::WithParamInterface<prompt_case> {};

// Runs the agent on a terminal with a bare -p or --password, types the answer when "Enter
// password: " appears, and checks the status and that the answer was not echoed.
TEST_P(agent_prompt, asks_on_the_terminal_without_echo) {
    const prompt_case& c = GetParam();
    classic_dump_writer w;
    two_rows(w, u"A");
    // A wrong answer is the right password with "not-" in front, so it can never match by
    // accident.
    const std::string answer = c.b_right_password ? settings.password : "not-" + settings.password;
    const terminal_run run = run_agent_on_terminal(
        {"--src=" + write_dump(w), "--dest=" + db, "--mysqlh=" + settings.host,
         "--port=" + std::to_string(settings.port), "--mysqlu=" + settings.user, c.option},
        home,
        {{"Enter password: ", [&answer](pid_t, int master) {
              const std::string line = answer + "\n";
              ASSERT_EQ(write(master, line.data(), line.size()),
                        static_cast<ssize_t>(line.size()));
          }}});
    // Exactly one prompt was seen and answered.
    EXPECT_EQ(run.steps_done, 1u) << run.output;
    EXPECT_EQ(run.status, c.status) << run.output;
    // Not echoed.
    EXPECT_EQ(run.output.find(answer), std::string::npos) << run.output;
    if (c.b_right_password) {
        EXPECT_EQ(check().count("A"), 2);
    } else {
        EXPECT_NE(run.output.find("Access denied. Verify the user name and password"),
                  std::string::npos)
            << run.output;
    }
}

INSTANTIATE_TEST_SUITE_P(
    all, agent_prompt,
    testing::Values(prompt_case{"short_p", "-p", true, 0},
                    prompt_case{"long_password", "--password", true, 0},
                    prompt_case{"a_wrong_answer", "-p", false, 255}),
    [](const testing::TestParamInfo<prompt_case>& i) { return std::string(i.param.name); });

// ---- Stopping a large conversion --------------------------------------------------------------

struct stop_case {
    const char* name;
    bool b_terminal;  // Ctrl-C typed on the terminal, else SIGTERM from another process
};

class agent_stop : public agent_srv, public testing::WithParamInterface<stop_case> {};

// Converts a dump of two 400,000-row tables and stops the agent during the second table, either by
// Ctrl-C on the terminal or by SIGTERM. The run must end with status 130, and the summary must
// report how many WIDE rows were sent, matching the table exactly.
TEST_P(agent_stop, stops_at_the_next_row_sends_what_it_holds_and_says_where) {
    const std::string dump = dir.file("large.dmp");
    write_rows_dump(dump, {u"SMALL", u"WIDE"}, 400000);
    const std::string secret = settings.password;
    std::string cmdline;
    auto stop = [&](pid_t pid, int master) {
        // The password given on the command line is no longer in the process list.
        cmdline = read_text_file("/proc/" + std::to_string(pid) + "/cmdline");
        if (GetParam().b_terminal) {
            // Byte 0x03 is Ctrl-C. The terminal turns it into SIGINT for the foreground process.
            ASSERT_EQ(write(master, "\x03", 1), 1);
        } else {
            kill(pid, SIGTERM);
        }
    };
    // The second progress line of the second table (a quarter of a second into its rows): time
    // to stop, with rows sent and rows still held.
    const auto nothing = [](pid_t, int) {};
    const terminal_run run = run_agent_on_terminal(
        {"--src=" + dump, "--dest=" + db, "--mysqlh=" + settings.host,
         "--port=" + std::to_string(settings.port), "--mysqlu=" + settings.user,
         "--mysqlp=" + secret},
        home, {{"Converting table WIDE", nothing}, {"WIDE: ", nothing}, {"WIDE: ", stop}});
    ASSERT_EQ(run.steps_done, 3u) << run.output;
    EXPECT_EQ(run.status, 130) << run.output;
    EXPECT_EQ(cmdline.find(secret), std::string::npos);
    // The password is overwritten by as many 'x' characters as it has, so the length of the
    // command line stays the same.
    EXPECT_NE(cmdline.find("--mysqlp=" + std::string(secret.size(), 'x')), std::string::npos);

    EXPECT_NE(run.output.find("The conversion was interrupted."), std::string::npos)
        << run.output;
    const std::string cut = "  Interrupted:   table WIDE was cut after ";
    const size_t at = run.output.find(cut);
    ASSERT_NE(at, std::string::npos) << run.output;
    // The row count runs up to the next blank and may carry thousands separators. For example,
    // "123,456" becomes the digits "123456".
    const std::string figure = run.output.substr(at + cut.size(), run.output.find(' ', at + cut.size()) - at - cut.size());
    std::string digits;
    for (char ch : figure) {
        if (ch != ',') digits += ch;
    }
    // What it held was sent: the table holds exactly the rows the summary names, the first
    // table all of its own.
    sql_test::probe p = check();
    EXPECT_EQ(p.count("WIDE"), std::atoll(digits.c_str())) << run.output;
    EXPECT_GT(p.count("WIDE"), 0);
    EXPECT_LT(p.count("WIDE"), 400000);
    // SMALL finished before the stop, so all 400,000 of its rows are there.
    EXPECT_EQ(p.count("SMALL"), 400000);
    // Only SMALL counts as converted; the cut WIDE counts neither as converted nor as failed.
    EXPECT_NE(run.output.find("  Tables:        1 converted, 0 skipped, 0 failed"),
              std::string::npos)
        << run.output;
}

// Ctrl-C while two tables load at once: each loader sends what it holds, and the summary names
// both tables with the rows each holds.
TEST_F(agent_srv, a_stop_while_tables_load_at_once_names_every_table_it_cut) {
    const std::string dump = dir.file("large.dmp");
    write_rows_dump(dump, {u"SMALL", u"WIDE"}, 400000);
    const auto nothing = [](pid_t, int) {};
    // Ctrl-C typed on the terminal, in contrast with the SIGTERM case above.
    const auto stop = [](pid_t, int master) { ASSERT_EQ(write(master, "\x03", 1), 1); };
    const terminal_run run = run_agent_on_terminal(
        {"--src=" + dump, "--dest=" + db, "--mysqlh=" + settings.host,
         "--port=" + std::to_string(settings.port), "--mysqlu=" + settings.user,
         "--mysqlp=" + settings.password, "--jobs=2"},
        home, {{"SMALL, WIDE: ", nothing}, {"SMALL, WIDE: ", stop}});
    ASSERT_EQ(run.steps_done, 2u) << run.output;
    EXPECT_EQ(run.status, 130) << run.output;
    EXPECT_NE(run.output.find("The conversion was interrupted."), std::string::npos)
        << run.output;
    // "table SMALL was cut after N rows, table WIDE after M rows" (in the order the loads ended).
    auto rows_after = [&](const std::string& table) -> long long {
        for (const std::string& lead : {"table " + table + " was cut after ", "table " + table + " after "}) {
            const size_t at = run.output.find(lead);
            if (at == std::string::npos) continue;
            std::string digits;
            for (size_t i = at + lead.size(); i < run.output.size() && run.output[i] != ' '; ++i) {
                if (run.output[i] != ',') digits += run.output[i];
            }
            return std::atoll(digits.c_str());
        }
        ADD_FAILURE() << table << " is not named as cut:\n" << run.output;
        return -1;
    };
    sql_test::probe p = check();
    for (const std::string table : {"SMALL", "WIDE"}) {
        EXPECT_EQ(p.count(table), rows_after(table)) << table;
        EXPECT_LT(p.count(table), 400000) << table;
    }
    // Both tables were cut, so neither counts as converted.
    EXPECT_NE(run.output.find("  Tables:        0 converted, 0 skipped, 0 failed"),
              std::string::npos)
        << run.output;
}

INSTANTIATE_TEST_SUITE_P(all, agent_stop,
                         testing::Values(stop_case{"ctrl_c_on_the_terminal", true},
                                         stop_case{"sigterm", false}),
                         [](const testing::TestParamInfo<stop_case>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace

namespace {

// ---- Dry run, refused rows, a script that creates its database ---------------------------------

// A dry run into a database with tables: the plan names what --mode=0 would drop, or what a mode
// would replace, and the database stays as it was, its rows included.
TEST_F(agent_srv, a_dry_run_names_what_would_be_dropped_and_changes_nothing) {
    {
        // The database exists before the run with tables A and OTHER. A is also in the dump but
        // has other columns and a row of its own; OTHER is not in the dump.
        sql_test::probe admin(settings, "");
        admin.query("CREATE DATABASE `" + db + "`");
    }
    {
        sql_test::probe p(settings, db);
        p.query("CREATE TABLE A (ID INT, OLD VARCHAR(9))");
        p.query("INSERT INTO A VALUES (7, 'kept')");
        p.query("CREATE TABLE OTHER (X INT)");
    }
    const std::string dump = write_dump(three_tables());
    struct plan_case {
        std::vector<std::string> options;
        std::string says;
    };
    // Without a mode, the plan says the run would stop and what --mode=0 would drop. With a mode
    // it names what that mode drops, recreates or skips. Only A is both in the dump and in the
    // database.
    const plan_case cases[] = {
        {{}, "A run would stop here and change nothing"},
        {{}, "With --mode=0 it would drop all 2 tables: A, OTHER."},
        {{"--mode=0"}, "--mode=0: the database would be dropped with all 2 tables: A, OTHER."},
        {{"--mode=1"}, "--mode=1: these would be dropped and created again: A."},
        {{"--mode=2"}, "--mode=2: these tables of the dump would be skipped: A."},
    };
    for (const plan_case& c : cases) {
        std::vector<std::string> options = c.options;
        // --dry-run is appended to each case, and the run must succeed while changing nothing.
        options.push_back("--dry-run");
        const agent_run run = convert(dump, options);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << c.says << "\n" << run.out;
        EXPECT_NE(run.out.find("The types are those for this server"), std::string::npos);
        // The plan lists the column types chosen for this server: a NUMBER(4) ID becomes SMALLINT.
        EXPECT_NE(run.out.find("  column ID NUMBER(4) -> SMALLINT"), std::string::npos) << run.out;
    }
    // After five dry runs the database still has its two tables, and A keeps its single row with
    // 'kept' in the column the dump does not have.
    EXPECT_EQ(tables(db), (std::vector<std::string>{"A", "OTHER"}));
    EXPECT_EQ(check().count("A"), 1);
    EXPECT_EQ(*check().query("SELECT OLD FROM A")[0][0], "kept");
}

// A merge into rows that are there already refuses every row: the console names the first 20 of
// each table, then how many more; the trace file keeps them all.
TEST_F(agent_srv, refused_rows_are_named_twenty_to_a_table) {
    // Loads 35 keyed rows, then merges the same dump with --mode=3, so every row is a duplicate.
    // The console shows 20 reports and a count of the rest, while the trace file keeps all 35.
    classic_dump_writer w;
    fixture_table& t = w.add_table(u"T");
    t.column(u"ID", "NUMBER(4, 0)", "NOT NULL ENABLE");
    for (int i = 1; i <= 35; ++i) t.row({fv::number(std::to_string(i))});
    t.index(u"T_PK", {u"ID"}, true).primary_key(u"T_PK", {u"ID"});
    const std::string dump = write_dump(w);
    // The first run fills T with all 35 IDs. The merge below then collides on every key.
    ASSERT_EQ(convert(dump).status, 0);
    const std::string trace = dir.file("merge.log");
    const agent_run run = convert(dump, {"--mode=3", "--logfile=" + trace});
    EXPECT_EQ(run.status, 1) << run.err;
    size_t shown = 0;
    // Each search starts one character after the previous match, so each report is counted once.
    for (size_t at = run.err.find("Error:\nT, record #"); at != std::string::npos;
         at = run.err.find("Error:\nT, record #", at + 1)) {
        ++shown;
    }
    EXPECT_EQ(shown, 20u) << run.err;
    // 35 refused minus 20 shown leaves 15 named only by this line.
    EXPECT_NE(run.err.find("\xE2\x80\xA6 and 15 more in table T\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("35 refused"), std::string::npos) << run.err;
    const std::string log = read_text_file(trace);
    // Record #35 lies beyond the first 20, so only the trace file shows it.
    EXPECT_NE(log.find("T, record #35"), std::string::npos);
}

// --create-db: the script creates its database and selects it, so that the client replays it
// without one on its command line.
TEST_F(agent_srv, a_script_made_with_create_db_replays_without_naming_a_database) {
    // With --dump and --create-db the script creates its own database and selects it. The client
    // below replays it without naming a database, and the three tables must appear in db.
    const std::string script = dir.file("made.sql");
    const agent_run made = run_agent(
        {"--src=" + write_dump(three_tables()), "--dump", "--dest=" + script, "--create-db=" + db},
        home);
    ASSERT_EQ(made.status, 0) << made.err;
    // The script carries a hint for replaying it, which names the script's own file name.
    EXPECT_NE(read_text_file(script).find("# Replay it with: mariadb -u USER -p < made.sql"),
              std::string::npos);
    // Unlike replay(), no database is named here, so the tables can only reach db through the
    // script's own CREATE DATABASE and selection.
    const agent_run replayed =
        run_program("/usr/bin/mariadb",
                    {"--no-defaults", "-h" + settings.host, "-P" + std::to_string(settings.port),
                     "-u" + settings.user, "-p" + settings.password},
                    home, read_text_file(script));
    ASSERT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_EQ(tables(db).size(), 3u);
    EXPECT_EQ(check().count("A"), 1);
    // Into a server --dest names the database: the option is refused there.
    const agent_run refused = convert(write_dump(three_tables()), {"--create-db"});
    EXPECT_EQ(refused.status, 255);
    EXPECT_NE(refused.err.find("--create-db writes CREATE DATABASE into a MySQL dump file"),
              std::string::npos)
        << refused.err;
}

}  // namespace

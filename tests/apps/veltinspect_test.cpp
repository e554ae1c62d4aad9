// veltinspect, run as the built program (VELTINSPECT_PATH) on small dumps made by the fixture
// writers: files it must refuse, the text and JSON forms, --table and --rows (the row count stays
// that of every row), rows that cannot be read, the foreign keys of Data Pump tables, keys and
// indexes printed once each with the Oracle types as declared, and the arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "dumpreader/ora_dump_reader.h"
#include "tests/dumpreader/dump_test_harness.h"
#include "tests/dumpreader/mini_json.h"
#include "tests/dumpreader/pump/pump_test_fixtures.h"
#include "tests/support/classic_dump_writer.h"
#include "tests/support/dump_damage.h"
#include "tests/support/fixture_temp_dir.h"
#include "tests/support/program_run.h"
#include "tests/support/schema_fixture_dumps.h"

namespace {

using fv = fixture_value;

using inspect_run = program_run;

// Runs veltinspect with `args`; its output channels go through files in `dir`.
inspect_run run_inspect(const fixture_temp_dir& dir, const std::vector<std::string>& args) {
    // The returned status, out and err are compared whole by most tests below, so any extra output
    // line from the program makes them fail.
    return run_program_in(dir.path(), VELTINSPECT_PATH, args);
}

// std::getline drops each '\n', so "x\ny\n" gives {"x", "y"} with no empty last element, while a
// blank line in the middle stays as an empty string.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The lines of the text form from "TABLE name" up to the next table (or the end).
std::vector<std::string> table_section(const std::string& out, const std::string& name) {
    std::vector<std::string> section;
    bool inside = false;
    for (const std::string& line : lines_of(out)) {
        // Every "TABLE " line resets the flag, which is what ends one table's section at the next
        // table's header.
        if (line.rfind("TABLE ", 0) == 0) inside = line == "TABLE " + name;
        // Empty lines are skipped, so blank separators between tables never count toward the
        // section sizes asserted below; a line of only spaces is kept.
        if (inside && !line.empty()) section.push_back(line);
    }
    return section;
}

// A failed parse is reported but does not stop the test, which then goes on with whatever the
// document holds, so the later ASSERTs on its fields fail as well.
mini_json parse_json(const std::string& text) {
    mini_json doc;
    std::string error;
    EXPECT_TRUE(mini_json::parse(text, doc, error)) << error << "\n" << text;
    return doc;
}

// Two tables, written EMP first: the catalogue lists DEPT first. EMP holds a NULL, a text that
// JSON must escape and a unique index.
const char* const k_tricky = "say \"hi\"\tand \\ go";

// EMP's NULLs sit in ENAME (row 2) and in HIRED (row 4), so a NULL is checked in both a text and a
// DATE column.
classic_dump_writer small_writer() {
    // The version chosen here is what the tests read back as the version word "EXPORT:V11.02.00".
    classic_dump_writer w(export_version::v11_2());
    auto& emp = w.add_table(u"EMP");
    // Declared as "NUMBER(4, 0)" with "NOT NULL ENABLE", the column is expected back as "NUMBER(4)
    // NOT NULL": the zero scale and ENABLE do not appear.
    emp.column(u"EMPNO", "NUMBER(4, 0)", "NOT NULL ENABLE")
        .column(u"ENAME", "VARCHAR2(40)")
        .column(u"HIRED", "DATE");
    emp.row({fv::number("7369"), fv::text(u"SMITH"), fv::date(1980, 12, 17)});
    emp.row({fv::number("7499"), fv::null(), fv::date(1981, 2, 20)});
    // tk_from_utf8 turns the UTF-8 literal into the same text type that the u"" literals give the
    // other rows.
    emp.row({fv::number("7521"), fv::text(tk_from_utf8(k_tricky)), fv::date(1981, 2, 22)});
    emp.row({fv::number("7566"), fv::text(u"JONES"), fv::null()});
    emp.row({fv::number("7654"), fv::text(u"MARTIN"), fv::date(1981, 9, 28)});
    // The true flag makes the index unique: the text form prints "unique index EMP_NAME (ENAME)"
    // and the JSON form sets "unique".
    emp.index(u"EMP_NAME", {u"ENAME"}, true);
    auto& dept = w.add_table(u"DEPT");
    dept.column(u"DEPTNO", "NUMBER(2, 0)").column(u"DNAME", "VARCHAR2(14)");
    dept.row({fv::number("10"), fv::text(u"ACCOUNTING")});
    dept.row({fv::number("20"), fv::text(u"RESEARCH")});
    dept.row({fv::number("30"), fv::text(u"SALES")});
    return w;
}

// Each row is indented by two spaces and its values are joined by " | ". NULL is printed as the
// word NULL, the tricky text is printed raw, and a DATE with no time of day shows only year, month
// and day.
const std::vector<std::string> k_emp_rows = {
    "  7369 | SMITH | 1980-12-17",
    "  7499 | NULL | 1981-02-20",
    std::string("  7521 | ") + k_tricky + " | 1981-02-22",
    "  7566 | JONES | NULL",
    "  7654 | MARTIN | 1981-09-28",
};

// Each test gets its own temporary directory holding a freshly written small.dmp, so no run can
// see another test's files.
class veltinspect : public ::testing::Test {
protected:
    void SetUp() override { small_writer().write_file(dump); }
    inspect_run run(std::vector<std::string> args) {
        // The dump path always comes first, ahead of whatever options the test passes, in the
        // order the test gives them.
        args.insert(args.begin(), dump);
        return run_inspect(dir, args);
    }
    // dir must stay declared before dump: members are built in declaration order, and dump's
    // initializer calls dir.file().
    fixture_temp_dir dir{"velt_inspect"};
    const std::string dump = dir.file("small.dmp");
};

// ---- Files that cannot be opened --------------------------------------------------------------

TEST(veltinspect_refused, prints_the_readers_message_and_nothing_else) {
    fixture_temp_dir dir("velt_inspect");
    const dump_bytes good = small_writer().build();
    // A fixed seed makes the garbage bytes the same on every run, so a failure can be reproduced.
    std::mt19937 rng(20260101);
    dump_bytes garbage(8192);
    // Each byte takes the low 8 bits of one draw from the 32-bit generator.
    for (auto& b : garbage) b = static_cast<uint8_t>(rng());
    // Cut inside the version word, and inside the header lines that follow it.
    dump_bytes in_version = good;
    // Both cut files come from the same good dump and differ only in where they end.
    damage_truncate(in_version, 10);
    dump_bytes in_header = good;
    damage_truncate(in_header, 40);

    // A zero-byte file is still written, so this case tests an empty file and not a missing one.
    const dump_bytes empty;

    struct refused {
        const char* name;
        const dump_bytes* bytes;  // nullptr: no file at all
    };
    const refused cases[] = {
        {"empty", &empty},
        {"garbage", &garbage},
        {"cut_in_the_version_word", &in_version},
        {"cut_in_the_header_lines", &in_header},
    };
    for (const refused& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string(c.name) + ".dmp");
        if (c.bytes != nullptr) write_bytes_file(path, *c.bytes);
        // Both forms must refuse in the same way: the JSON form may not start a document it cannot
        // finish.
        for (const bool json : {false, true}) {
            std::vector<std::string> args{path};
            if (json) args.push_back("--json");
            const inspect_run r = run_inspect(dir, args);
            EXPECT_EQ(r.status, 255) << json;
            EXPECT_EQ(r.out, "") << json;
            // The message is the reader's own text plus a newline, with no "veltinspect: " prefix,
            // unlike the missing-file and directory messages below.
            EXPECT_EQ(r.err, std::string(ora_dump_reader::open_error_text) + "\n") << json;
        }
    }
}

// A missing path or a directory gets a message that names the path, instead of the reader's
// generic open error.
TEST(veltinspect_refused, a_file_that_is_not_there_is_called_missing_not_corrupted) {
    fixture_temp_dir dir("velt_inspect");
    const std::string missing = dir.file("missing.dmp");
    struct refused {
        std::string path;
        std::string message;
    };
    const refused cases[] = {
        {missing, "veltinspect: Dump file does not exist: " + missing + "\n"},
        {dir.path(), "veltinspect: Dump file is a directory, not a file: " + dir.path() + "\n"},
    };
    for (const refused& c : cases) {
        const inspect_run r = run_inspect(dir, {c.path});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.message);
    }
}

// ---- The text form ----------------------------------------------------------------------------

TEST_F(veltinspect, text_form_lists_the_header_and_every_table_in_catalogue_order) {
    const inspect_run r = run({});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = lines_of(r.out);
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[0], "Version word: EXPORT:V11.02.00");
    // Only the prefix is compared, since the character set name depends on the writer's defaults.
    EXPECT_EQ(lines[1].rfind("Database character set: ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[7], "Tables (2): DEPT EMP");
    // The surrounding newlines make each find match a whole line. If EMP's header were missing,
    // find would give npos and this check could still pass, but the section checks below would
    // catch it.
    EXPECT_LT(r.out.find("\nTABLE DEPT\n"), r.out.find("\nTABLE EMP\n"));

    const std::vector<std::string> emp = table_section(r.out, "EMP");
    ASSERT_GE(emp.size(), 4u);
    EXPECT_EQ(emp[0], "TABLE EMP");
    // The Oracle types as declared, without the reader's codes.
    EXPECT_EQ(emp[1], "  column EMPNO NUMBER(4) NOT NULL");
    EXPECT_EQ(emp[2], "  column ENAME VARCHAR2(40)");
    EXPECT_EQ(emp[3], "  column HIRED DATE");
    // 4 lines (header and three columns), plus 1 index line, plus 1 count line, plus 5 rows, gives
    // 11.
    ASSERT_EQ(emp.size(), 4u + 1u + 1u + k_emp_rows.size());
    EXPECT_EQ(emp[4], "  unique index EMP_NAME (ENAME)");
    EXPECT_EQ(emp[5], "  rows: 5");
    EXPECT_EQ(std::vector<std::string>(emp.begin() + 6, emp.end()), k_emp_rows);

    // DEPT has no index, so its count line directly follows its columns, and "NUMBER(2, 0)"
    // shrinks to "NUMBER(2)".
    EXPECT_EQ(table_section(r.out, "DEPT"),
              (std::vector<std::string>{"TABLE DEPT", "  column DEPTNO NUMBER(2)",
                                        "  column DNAME VARCHAR2(14)", "  rows: 3",
                                        "  10 | ACCOUNTING", "  20 | RESEARCH", "  30 | SALES"}));
}

// --table picks one table (its name in any case of A-Z); --rows limits the rows printed, never
// the count. Both forms.
TEST_F(veltinspect, table_and_rows_choose_what_is_printed_but_not_the_count) {
    struct selection {
        std::vector<std::string> args;
        std::vector<std::string> tables;  // printed, in order
        long limit;                       // rows printed per table at most; -1: all
    };
    const selection cases[] = {
        {{}, {"DEPT", "EMP"}, -1},
        {{"--table", "EMP"}, {"EMP"}, -1},
        {{"--table", "emp"}, {"EMP"}, -1},
        {{"--rows", "0"}, {"DEPT", "EMP"}, 0},
        {{"--rows", "2"}, {"DEPT", "EMP"}, 2},
        {{"--rows", "4"}, {"DEPT", "EMP"}, 4},
        {{"--table", "EMP", "--rows", "1"}, {"EMP"}, 1},
        {{"--rows", "5", "--table", "Emp"}, {"EMP"}, 5},
        {{"--rows", "99999999999999999999999"}, {"DEPT", "EMP"}, -1},
    };
    for (const selection& c : cases) {
        std::string trace;
        for (const std::string& a : c.args) trace += a + " ";
        SCOPED_TRACE(trace);

        const inspect_run text = run(c.args);
        ASSERT_EQ(text.status, 0) << text.err;
        // DEPT's header must appear exactly when the case prints DEPT, which is when DEPT is
        // listed first.
        EXPECT_EQ(text.out.find("TABLE DEPT") != std::string::npos, c.tables.front() == "DEPT");
        // --rows 4 gives 4 rows, --rows 0 gives 0, and -1 (no limit) gives all 5.
        const size_t emp_rows = c.limit < 0 ? 5 : std::min<size_t>(c.limit, 5);
        const std::vector<std::string> emp = table_section(text.out, "EMP");
        // The fixed 6 lines are the header, three columns, the unique index and the count line.
        ASSERT_EQ(emp.size(), 6u + emp_rows);
        // The count line still says 5 whatever --rows is, including --rows 0.
        EXPECT_EQ(emp[5], "  rows: 5");
        EXPECT_EQ(std::vector<std::string>(emp.begin() + 6, emp.end()),
                  std::vector<std::string>(k_emp_rows.begin(), k_emp_rows.begin() + emp_rows));

        std::vector<std::string> args = c.args;
        args.push_back("--json");
        const inspect_run json = run(args);
        ASSERT_EQ(json.status, 0) << json.err;
        const mini_json doc = parse_json(json.out);
        // The header still lists every table.
        ASSERT_EQ(doc["table_names"].items.size(), 2u);
        const std::vector<mini_json>& tables = doc["tables"].items;
        ASSERT_EQ(tables.size(), c.tables.size());
        for (size_t t = 0; t < tables.size(); ++t) {
            EXPECT_EQ(tables[t]["name"].s, c.tables[t]);
            // DEPT holds 3 rows and EMP holds 5; row_count is compared as a double.
            const size_t all = c.tables[t] == "EMP" ? 5 : 3;
            EXPECT_EQ(tables[t]["row_count"].n, static_cast<double>(all));
            const size_t printed = c.limit < 0 ? all : std::min<size_t>(c.limit, all);
            EXPECT_EQ(tables[t]["rows"].items.size(), printed) << c.tables[t];
            // A dump with no damage must not carry a row_errors key at all, not even an empty one.
            EXPECT_FALSE(tables[t].has("row_errors"));
        }
    }
}

// A table far longer than the rows a cursor remembers: the rows printed are still its first ones.
TEST(veltinspect_long_table, rows_start_at_the_first_row) {
    fixture_temp_dir dir("velt_inspect");
    // 300 rows of one NUMBER column each, holding the values 1 to 300 in order.
    classic_dump_writer w;
    auto& t = w.add_table(u"LONGTAB");
    t.column(u"ID", "NUMBER(6, 0)");
    for (int i = 1; i <= 300; ++i) t.row({fv::number(std::to_string(i))});
    const std::string path = dir.file("long.dmp");
    w.write_file(path);
    // "3" checks that printing starts at the first row, and "300" checks that every row comes back
    // in order.
    for (const char* limit : {"3", "300"}) {
        SCOPED_TRACE(limit);
        const inspect_run text = run_inspect(dir, {path, "--rows", limit});
        ASSERT_EQ(text.status, 0) << text.err;
        const std::vector<std::string> section = table_section(text.out, "LONGTAB");
        const size_t want = std::stoul(limit);
        // 3 = header, the single column and the count line; LONGTAB has no index.
        ASSERT_EQ(section.size(), 3u + want);
        EXPECT_EQ(section[2], "  rows: 300");
        for (size_t i = 0; i < want; ++i) EXPECT_EQ(section[3 + i], "  " + std::to_string(i + 1));

        const inspect_run json = run_inspect(dir, {path, "--rows", limit, "--json"});
        ASSERT_EQ(json.status, 0) << json.err;
        const mini_json doc = parse_json(json.out);
        ASSERT_EQ(doc["tables"].items.size(), 1u);
        EXPECT_EQ(doc["tables"].items[0]["row_count"].n, 300.0);
        const std::vector<mini_json>& rows = doc["tables"].items[0]["rows"].items;
        ASSERT_EQ(rows.size(), want);
        for (size_t i = 0; i < want; ++i) {
            ASSERT_EQ(rows[i].items.size(), 1u);
            // JSON row values are strings even for NUMBER columns, so row i holds the text of i +
            // 1.
            EXPECT_EQ(rows[i].items[0].s, std::to_string(i + 1));
        }
    }
}

TEST_F(veltinspect, json_form_holds_the_same_facts) {
    const inspect_run r = run({"--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const mini_json doc = parse_json(r.out);
    EXPECT_EQ(doc["version"].s, "EXPORT:V11.02.00");
    EXPECT_EQ(doc["charset_id"].type, mini_json::kind::number);
    EXPECT_EQ(doc["ncharset_id"].type, mini_json::kind::number);
    ASSERT_EQ(doc["tables"].items.size(), 2u);
    // items[1] is EMP because the tables come in catalogue order, DEPT first.
    const mini_json& emp = doc["tables"].items[1];
    EXPECT_EQ(emp["name"].s, "EMP");
    ASSERT_EQ(emp["columns"].items.size(), 3u);
    EXPECT_EQ(emp["columns"].items[0]["name"].s, "EMPNO");
    EXPECT_EQ(emp["columns"].items[0]["type"].s, "NUMBER(4)");
    EXPECT_EQ(emp["columns"].items[1]["type"].s, "VARCHAR2(40)");
    // Column objects carry the declared type text and no "vartype" field.
    EXPECT_FALSE(emp["columns"].items[0].has("vartype"));
    EXPECT_TRUE(emp["columns"].items[0]["not_null"].b);
    EXPECT_FALSE(emp["columns"].items[1]["not_null"].b);
    ASSERT_EQ(emp["indexes"].items.size(), 1u);
    EXPECT_EQ(emp["indexes"].items[0]["name"].s, "EMP_NAME");
    EXPECT_TRUE(emp["indexes"].items[0]["unique"].b);
    // foreign_keys is present as an empty array even for a table with no keys.
    EXPECT_EQ(emp["foreign_keys"].type, mini_json::kind::array);
    EXPECT_TRUE(emp["foreign_keys"].items.empty());

    // Each row as the text form prints it; NULL becomes null, text comes back unescaped.
    const std::vector<mini_json>& rows = emp["rows"].items;
    ASSERT_EQ(rows.size(), k_emp_rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        // The line starts with one space, the first value adds another, and each later value adds
        // " | ". Row 1 thus builds "  7369", then "  7369 | SMITH", and so on, matching
        // k_emp_rows.
        std::string line = " ";
        for (const mini_json& v : rows[i].items) {
            line += line.size() > 1 ? " | " : " ";
            // A JSON null is turned back into "NULL", so it must sit exactly where the text form
            // prints NULL.
            line += v.type == mini_json::kind::null ? "NULL" : v.s;
        }
        EXPECT_EQ(line, k_emp_rows[i]);
    }
    EXPECT_EQ(rows[1].items[1].type, mini_json::kind::null);
    // After parsing, the string equals the original quote, tab and backslash characters, which
    // shows they were escaped and then read back.
    EXPECT_EQ(rows[2].items[1].s, k_tricky);
}

// ---- Rows that cannot be read -----------------------------------------------------------------

// Row 3 of EMP claims an 8-byte DATE: rows 1 and 2 come back, row 3 prints empty, and the
// errors follow the rows printed. The count is that of the rows the reader's cursor passes over
// (a row it cannot pass over ends the table with an "after row" error), whatever --rows says.
TEST(veltinspect_damaged, errors_follow_the_rows_printed) {
    fixture_temp_dir dir("velt_inspect");
    dump_layout layout;
    // Passing layout makes build record where each length word lies in the bytes it produces.
    dump_bytes d = small_writer().build(&layout);
    // tables[0] is EMP, the table written first. rows[2] is its third row, and length_words[2] is
    // the length word of its third column, HIRED.
    damage_set_word(d, layout.tables[0].blocks[0].rows[2].length_words[2], 8);
    const std::string path = dir.file("damaged.dmp");
    write_bytes_file(path, d);

    long count = 0;
    std::string stop;
    {
        // The expected count comes from running the reader's own cursor over the damaged bytes,
        // not from a fixed number.
        dump_harness h;
        h.open_bytes(d);
        std::unique_ptr<udb_recordset> t = h.table(u"EMP");
        ASSERT_TRUE(t);
        try {
            t->reset();
            while (!t->is_eof()) {
                // The count is raised before next(), so when next() throws on leaving row k, count
                // is k and stop reads "after row k: ...".
                ++count;
                t->next();
            }
        } catch (const tk_exception& e) {
            stop = "after row " + std::to_string(count) + ": " + e.text();
        }
    }
    // Row 3 must be among the rows counted for the row-3 checks below to mean anything.
    ASSERT_GE(count, 3);
    const std::string row3 = "row 3: Can't read record. Date error.";

    // Without --rows every counted row is printed, so every error line is expected.
    const inspect_run all = run_inspect(dir, {path, "--table", "EMP"});
    ASSERT_EQ(all.status, 0) << all.err;
    const std::vector<std::string> raw = lines_of(all.out);
    // The lines are taken from EMP's header to the end of the output; with --table EMP no other
    // table follows.
    const auto at = std::find(raw.begin(), raw.end(), "TABLE EMP");
    ASSERT_NE(at, raw.end());
    const std::vector<std::string> emp(at, raw.end());
    // At least one line beyond the header, columns, index, count and rows must be present: row 3's
    // error.
    ASSERT_GT(emp.size(), 6u + static_cast<size_t>(count)) << all.out;
    EXPECT_EQ(emp[5], "  rows: " + std::to_string(count));
    EXPECT_EQ(emp[6], k_emp_rows[0]);
    EXPECT_EQ(emp[7], k_emp_rows[1]);
    // The unreadable row prints as its two-space indent with no values.
    EXPECT_EQ(emp[8], "  ");
    // After the rows, only errors: row 3's first, the one that stopped the cursor last.
    const std::vector<std::string> errors(emp.begin() + 6 + count, emp.end());
    for (const std::string& e : errors) EXPECT_EQ(e.rfind("  error: ", 0), 0u) << e;
    EXPECT_EQ(errors.front(), "  error: " + row3);
    // If the cursor reached the end without throwing, there is no "after row" error to expect.
    if (!stop.empty()) {
        EXPECT_EQ(errors.back(), "  error: " + stop);
    }

    // The limits 0, 2, 3 and 4 fall before, just after and beyond the damaged row 3.
    for (const long limit : {0L, 2L, 3L, 4L}) {
        SCOPED_TRACE(limit);
        const inspect_run r = run_inspect(
            dir, {path, "--table", "EMP", "--rows", std::to_string(limit), "--json"});
        ASSERT_EQ(r.status, 0) << r.err;
        const mini_json doc = parse_json(r.out);
        ASSERT_EQ(doc["tables"].items.size(), 1u);
        const mini_json& t = doc["tables"].items[0];
        EXPECT_EQ(t["row_count"].n, static_cast<double>(count));
        // With a count of 5, limit 4 prints 4 rows, limit 3 prints rows 1 to 3, and so on.
        const long printed = std::min(limit, count);
        const std::vector<mini_json>& rows = t["rows"].items;
        ASSERT_EQ(rows.size(), static_cast<size_t>(printed));
        // A row printed empty has its error, in row order, and only rows printed have one; the
        // error that stopped the cursor comes last.
        std::vector<std::string> want;
        for (long i = 0; i < printed; ++i) {
            // Only rows printed with no values expect an error, under the prefix "row N: ". Limit
            // 2 thus expects none, and limit 3 expects "row 3: ".
            if (rows[i].items.empty()) want.push_back("row " + std::to_string(i + 1) + ": ");
        }
        if (!stop.empty()) want.push_back(stop);
        std::vector<std::string> got;
        for (const mini_json& e : t["row_errors"].items) got.push_back(e.s);
        ASSERT_EQ(got.size(), want.size());
        // Prefixes are compared here; the exact message of row 3 is checked below.
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].rfind(want[i], 0), 0u) << got[i];
        if (printed >= 3) {
            EXPECT_TRUE(rows[2].items.empty());
            EXPECT_EQ(got.front(), row3);
        }
        // The row_errors key must be absent when nothing is expected, for example at --rows 0 when
        // the cursor finished cleanly.
        EXPECT_EQ(t.has("row_errors"), !want.empty());
    }
}

// ---- Foreign keys (Data Pump) -----------------------------------------------------------------

// EMP's description holds FK_DEPTNO: it is printed with EMP, also when EMP is the only table
// read, and with no other table.
TEST(veltinspect_foreign_keys, each_table_prints_its_own) {
    fixture_temp_dir dir("velt_inspect");
    const std::string path = dir.file("pump.dmp");
    pump_dump_writer w = pump_test::standard_writer();
    write_bytes_file(path, w.build());
    for (const bool only_emp : {false, true}) {
        SCOPED_TRACE(only_emp);
        // --rows 0 keeps the output to the schema; the row data plays no part in the keys.
        std::vector<std::string> args{path, "--json", "--rows", "0"};
        // Reading EMP alone must still print its key, even though the parent DEPT is not printed.
        if (only_emp) args.insert(args.end(), {"--table", "EMP"});
        const inspect_run r = run_inspect(dir, args);
        ASSERT_EQ(r.status, 0) << r.err;
        const mini_json doc = parse_json(r.out);
        size_t seen = 0;
        for (const mini_json& t : doc["tables"].items) {
            const std::vector<mini_json>& keys = t["foreign_keys"].items;
            if (t["name"].s != "EMP") {
                EXPECT_TRUE(keys.empty()) << t["name"].s;
                continue;
            }
            ++seen;
            ASSERT_EQ(keys.size(), 1u);
            EXPECT_EQ(keys[0]["name"].s, "FK_DEPTNO");
            EXPECT_EQ(keys[0]["parent_table"].s, "DEPT");
            ASSERT_EQ(keys[0]["columns"].items.size(), 1u);
            EXPECT_EQ(keys[0]["columns"].items[0].s, "DEPTNO");
            ASSERT_EQ(keys[0]["parent_columns"].items.size(), 1u);
            EXPECT_EQ(keys[0]["parent_columns"].items[0].s, "DEPTNO");
        }
        // EMP must be found exactly once among the tables printed.
        EXPECT_EQ(seen, 1u);

        // Index 1 holds "--json", since the path is at index 0, so erasing it leaves the text form
        // with the same other options.
        args.erase(args.begin() + 1);  // the text form
        const inspect_run text = run_inspect(dir, args);
        ASSERT_EQ(text.status, 0) << text.err;
        const std::vector<std::string> emp = table_section(text.out, "EMP");
        EXPECT_NE(std::find(emp.begin(), emp.end(),
                            "  foreign key FK_DEPTNO (DEPTNO) REFERENCES DEPT (DEPTNO)"),
                  emp.end())
            << text.out;
        // find and rfind agree only if "foreign key" appears at most once; together with the check
        // above, it appears exactly once in the whole output.
        EXPECT_EQ(text.out.find("foreign key"), text.out.rfind("foreign key"));
    }
}

// What of the dump is not converted: the other objects after the header (text) or as
// "not_converted" (JSON), each table's checks, comment, defaults and the parts left out.
TEST(veltinspect_schema, lists_what_is_not_converted_and_the_tables_extras) {
    fixture_temp_dir dir("velt_inspect");
    const std::string path = dir.file("schema.dmp");
    write_bytes_file(path, schema_fixture::classic_writer().build());
    const inspect_run r = run_inspect(dir, {path, "--json", "--rows", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    const mini_json doc = parse_json(r.out);
    std::vector<std::pair<std::string, std::string>> objects;
    for (const mini_json& o : doc["not_converted"].items) {
        objects.emplace_back(o["kind"].s, o["name"].s);
    }
    // The list of other objects must match the fixture's list, including its order.
    EXPECT_EQ(objects, schema_fixture::other_objects_classic());
    // items[1] is EMP, after DEPT in catalogue order.
    const mini_json& emp = doc["tables"].items[1];
    ASSERT_EQ(emp["name"].s, "EMP");
    ASSERT_EQ(emp["checks"].items.size(), 3u);
    EXPECT_EQ(emp["checks"].items[0]["name"].s, "EMP_SAL_CK");
    EXPECT_EQ(emp["checks"].items[0]["condition"].s, "SAL >= 0");
    EXPECT_TRUE(emp["columns"].items[3]["default_now"].b);
    EXPECT_EQ(emp["columns"].items[5]["default"].s, "N");
    EXPECT_EQ(emp["columns"].items[1]["comment"].s, schema_fixture::ename_comment);
    // The table's own not_converted list holds three entries; the first is a DEFAULT named as
    // table, column and expression.
    ASSERT_EQ(emp["not_converted"].items.size(), 3u);
    EXPECT_EQ(emp["not_converted"].items[0]["kind"].s, "DEFAULT");
    EXPECT_EQ(emp["not_converted"].items[0]["name"].s, "EMP.OWNER: USER");
    EXPECT_EQ(doc["tables"].items[0]["comment"].s, schema_fixture::dept_comment);

    const inspect_run text = run_inspect(dir, {path, "--rows", "0"});
    ASSERT_EQ(text.status, 0) << text.err;
    // The header's list reports 8 objects and starts with the sequence EMP_SEQ.
    EXPECT_NE(text.out.find("Not converted (8):\n  SEQUENCE EMP_SEQ\n"), std::string::npos)
        << text.out;
    const std::vector<std::string> section = table_section(text.out, "EMP");
    // Each line must occur somewhere in EMP's section; their order is not checked.
    for (const char* line : {"  check EMP_SAL_CK (SAL >= 0)",
                             "  foreign key EMP_DEPT_FK (DEPTNO) REFERENCES DEPT (DEPTNO) ON "
                             "DELETE CASCADE",
                             "  not converted: FOREIGN KEY (disabled) EMP.EMP_OLD_FK"}) {
        EXPECT_NE(std::find(section.begin(), section.end(), line), section.end()) << line;
    }
}

// ---- As a DBA reads it ------------------------------------------------------------------------

// Each Oracle type as the dump declares it, and each key once: exp writes the index behind a
// primary key or unique constraint as its own CREATE UNIQUE INDEX as well.
TEST(veltinspect_dba, types_as_declared_and_each_key_once) {
    fixture_temp_dir dir("velt_inspect");
    classic_dump_writer w(export_version::v11_2());
    auto& t = w.add_table(u"T");
    t.column(u"ID", "NUMBER(8, 0)", "NOT NULL ENABLE")
        .column(u"NAME", "VARCHAR2(30 CHAR)")
        .column(u"CODE", "CHAR(2)")
        .column(u"PRICE", "NUMBER(8, 2)")
        .column(u"ANY_NUMBER", "NUMBER")
        .column(u"WHOLE", "NUMBER(*, 0)")
        .column(u"RATE", "FLOAT(126)")
        .column(u"AT", "TIMESTAMP (6) WITH TIME ZONE")
        .column(u"BIG", "CLOB")
        .column(u"KEY_BYTES", "RAW(16)");
    t.row({fv::number("1"), fv::text(u"a"), fv::text(u"xy"), fv::number("1.5"), fv::number("2"),
           fv::number("3"), fv::number("4"), fv::null(), fv::null(), fv::null()});
    // The primary key and its unique index share the name T_PK, and the text form prints only
    // "primary key T_PK (ID)".
    t.index(u"T_PK", {u"ID"}, true).primary_key(u"T_PK", {u"ID"});
    // The unique key prints once, as "unique index T_CODE_UK (CODE)", not also as a key line.
    t.index(u"T_CODE_UK", {u"CODE"}, true).unique_key(u"T_CODE_UK", {u"CODE"});
    t.index(u"T_NAME_IX", {u"NAME", u"PRICE"}, false);
    const std::string path = dir.file("dba.dmp");
    w.write_file(path);

    const inspect_run r = run_inspect(dir, {path, "--rows", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The spaces after commas go ("NUMBER(8, 2)" becomes "NUMBER(8,2)", "NUMBER(*, 0)" becomes
    // "NUMBER(*,0)"), and the space before "(6)" in the timestamp goes. "NUMBER(8, 0)" becomes
    // "NUMBER(8)", while "30 CHAR" is kept.
    EXPECT_EQ(
        table_section(r.out, "T"),
        (std::vector<std::string>{
            "TABLE T", "  column ID NUMBER(8) NOT NULL", "  column NAME VARCHAR2(30 CHAR)",
            "  column CODE CHAR(2)", "  column PRICE NUMBER(8,2)", "  column ANY_NUMBER NUMBER",
            "  column WHOLE NUMBER(*,0)", "  column RATE FLOAT(126)",
            "  column AT TIMESTAMP(6) WITH TIME ZONE", "  column BIG CLOB",
            "  column KEY_BYTES RAW(16)", "  primary key T_PK (ID)",
            "  unique index T_CODE_UK (CODE)", "  index T_NAME_IX (NAME, PRICE)", "  rows: 1"}))
        << r.out;

    const inspect_run json = run_inspect(dir, {path, "--rows", "0", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const mini_json doc = parse_json(json.out);
    const mini_json& table = doc["tables"].items[0];
    EXPECT_EQ(table["columns"].items[1]["type"].s, "VARCHAR2(30 CHAR)");
    EXPECT_EQ(table["columns"].items[7]["type"].s, "TIMESTAMP(6) WITH TIME ZONE");
    std::vector<std::string> keys;
    for (const mini_json& index : table["indexes"].items) keys.push_back(index["name"].s);
    // The JSON form still lists all three indexes, T_PK included, in the order they were declared.
    EXPECT_EQ(keys, (std::vector<std::string>{"T_PK", "T_CODE_UK", "T_NAME_IX"}));
}

// A Data Pump table's types come from its description's type numbers: the same text.
TEST(veltinspect_dba, data_pump_types_read_as_declared) {
    fixture_temp_dir dir("velt_inspect");
    const std::string path = dir.file("pump.dmp");
    write_bytes_file(path, pump_test::standard_writer().build());
    const inspect_run r = run_inspect(dir, {path, "--table", "EMP", "--rows", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    // At least the header and one column line are required before the lines are scanned.
    const std::vector<std::string> emp = table_section(r.out, "EMP");
    ASSERT_GE(emp.size(), 2u) << r.out;
    for (const std::string& line : emp) {
        // No line may show the reader's internal codes ("kind " or "vartype"), only declared type
        // text.
        EXPECT_EQ(line.find("kind "), std::string::npos) << line;
        EXPECT_EQ(line.find("vartype"), std::string::npos) << line;
    }
    // Only the start of the line is compared, so a NOT NULL may follow the type.
    EXPECT_EQ(emp[1].rfind("  column EMPNO NUMBER(4)", 0), 0u) << r.out;
}

// ---- Arguments --------------------------------------------------------------------------------

TEST(veltinspect_values, print_in_their_natural_text) {
    fixture_temp_dir dir("velt_inspect");
    classic_dump_writer w(export_version::v11_2());
    auto& t = w.add_table(u"V");
    t.column(u"PLAIN", "NUMBER")
        .column(u"FRACTION", "NUMBER")
        .column(u"MONEY", "NUMBER(12, 2)")
        .column(u"F", "FLOAT(126)")
        .column(u"WHEN", "DATE")
        .column(u"DAY", "DATE");
    // The first row mixes a DATE with a time of day and one at midnight; the second a negative
    // number, a number of 21 digits and a NULL DATE.
    t.row({fv::number("800"), fv::number("0.25"), fv::number("1234.5"), fv::number("3.5"),
           fv::date(2024, 3, 1, 9, 30, 0), fv::date(1980, 12, 17)});
    t.row({fv::number("-7"), fv::number("100000000000000000000"), fv::number("0"), fv::number("0.001"),
           fv::date(1999, 12, 31, 23, 59, 59), fv::null()});
    const std::string path = dir.file("values.dmp");
    w.write_file(path);
    const inspect_run r = run_inspect(dir, {path, "--table", "V"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> section = table_section(r.out, "V");
    ASSERT_GE(section.size(), 2u);
    // The two rows are the last two lines of the section, after the header, six columns and the
    // count line.
    const std::vector<std::string> rows(section.end() - 2, section.end());
    // Expected: "1234.5" is not padded to two decimals, the large number keeps every digit,
    // "0.001" keeps its leading zero, and only the midnight DATE drops its time.
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "  800 | 0.25 | 1234.5 | 3.5 | 2024-03-01 09:30:00 | 1980-12-17",
                        "  -7 | 100000000000000000000 | 0 | 0.001 | 1999-12-31 23:59:59 | NULL"}))
        << r.out;
}

TEST_F(veltinspect, a_table_the_dump_lacks_fails_with_a_message) {
    for (const bool json : {false, true}) {
        std::vector<std::string> args{"--table", "NOSUCH"};
        if (json) args.push_back("--json");
        const inspect_run r = run(args);
        // Both forms fail with status 255 and no output at all, and the message quotes the name as
        // given.
        EXPECT_EQ(r.status, 255) << json;
        EXPECT_EQ(r.out, "") << json;
        EXPECT_NE(r.err.find("no table named \"NOSUCH\""), std::string::npos) << r.err;
    }
}

TEST_F(veltinspect, bad_arguments_are_named_and_exit_with_255) {
    struct bad {
        std::vector<std::string> args;
        std::string says;  // besides the usage
    };
    // Each bad --rows value is echoed back inside quotes, including the empty value.
    auto rows_says = [](const std::string& value) {
        return "--rows needs a whole number of rows (0 or more), not \"" + value + "\"";
    };
    const bad cases[] = {
        {{"--rows", "abc"}, rows_says("abc")},
        {{"--rows", "-1"}, rows_says("-1")},
        {{"--rows", ""}, rows_says("")},
        {{"--rows", "2x"}, rows_says("2x")},
        {{"--rows", "+2"}, rows_says("+2")},
        {{"--rows", " 2"}, rows_says(" 2")},
        {{"--rows"}, "option '--rows' needs a value; see --help"},
        {{"--table"}, "option '--table' needs a value; see --help"},
        {{"--bogus"}, "unknown option '--bogus'; see --help"},
    };
    for (const bad& c : cases) {
        std::string trace;
        for (const std::string& a : c.args) trace += "[" + a + "] ";
        SCOPED_TRACE(trace);
        const inspect_run r = run(c.args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");
        // The message must appear as a whole line with the program's prefix; the usage text comes
        // along with it on the error channel.
        EXPECT_NE(r.err.find(std::string("veltinspect: ") + c.says + "\n"), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("usage: veltinspect DUMP"), std::string::npos) << r.err;
    }
    // Running with no arguments at all also exits with 255 and prints the usage.
    const inspect_run none = run_inspect(dir, {});
    EXPECT_EQ(none.status, 255);
    EXPECT_NE(none.err.find("usage: veltinspect DUMP"), std::string::npos) << none.err;
}

// Help and version as every program of Veltrane gives them: on the standard output, status 0,
// whatever else the command line holds.
TEST_F(veltinspect, help_and_version_go_to_the_output) {
    for (const char* option : {"--help", "-?"}) {
        // --bogus comes first, so help must win over an unknown option and still exit with 0.
        const inspect_run r = run_inspect(dir, {"--bogus", option});
        EXPECT_EQ(r.status, 0) << option;
        EXPECT_EQ(r.out.rfind("usage: veltinspect DUMP", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("--version"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
    }
    for (const char* option : {"--version", "-V"}) {
        const inspect_run r = run_inspect(dir, {option});
        EXPECT_EQ(r.status, 0) << option;
        // The version line is compared exactly, newline included.
        EXPECT_EQ(r.out, "veltinspect v4.1\n");
        EXPECT_EQ(r.err, "");
    }
}

}  // namespace

// The Data Pump dumps written by Oracle's expdp (../shared/fixtures/datapump): every user table
// is listed with the row count the fixtures' README gives and every row reads (the 23ai dump's
// too); the HR dump holds the same rows and column types as the classic HR export; the foreign
// keys of SCOTT and HR arrive; the compressed dump, the second file of a set and the mangled dump
// fail with their messages; the six files of the 12.2 set are one whole set in any order and
// through a template, and each of them left out is named. Skips when the fixtures are absent.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "tests/dumpreader/dump_test_harness.h"
#include "tests/support/fixture_temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Looks for the fixtures under ../shared/fixtures, relative to the directory named in
// VELT_SOURCE_DIR. An unset variable and a missing directory both give an empty string, which
// NEED_FIXTURES turns into a skip.
std::string fixtures_dir() {
    const char* src = std::getenv("VELT_SOURCE_DIR");
    if (src == nullptr) return std::string();
    fs::path p = fs::path(src) / ".." / "shared" / "fixtures";
    return fs::is_directory(p) ? p.string() : std::string();
}

// Declares the directory variable inside the calling test, so it can appear only once per test
// body, and leaves the test through GTEST_SKIP when the directory is empty.
#define NEED_FIXTURES(dir)                                                     \
    const std::string dir = fixtures_dir();                                    \
    if (dir.empty()) GTEST_SKIP() << "no ../shared/fixtures beside the source"

// rows is a std::map, so iterating it gives the table names sorted, and that is the order the
// listing test expects from the harness.
struct dump_case {
    const char* file;
    std::map<std::string, size_t> rows;
};

// Row counts for each dump's tables. A table with 0 must still be listed and must read without
// rows.
const dump_case k_dumps[] = {
    {"datapump/dp11-02_win64_5tables.dmp",
     {{"AEREO", 60},
      {"AEROPORTO", 90},
      {"CLIENTE", 200},
      {"COMPAGNIA_AEREA", 20},
      {"VOLO", 69},
      {"PRENOTAZIONE", 0},
      {"STATISTICHE", 0}}},
    {"datapump/dp12-01_linux_scott.dmp", {{"DEPT", 4}, {"EMP", 14}, {"SALGRADE", 5}, {"BONUS", 0}}},
    {"datapump/dp12-02_linux_hr.dmp",
     {{"COUNTRIES", 25},
      {"DEPARTMENTS", 27},
      {"EMPLOYEES", 107},
      {"JOBS", 19},
      {"JOB_HISTORY", 10},
      {"LOCATIONS", 23},
      {"REGIONS", 4}}},
    {"datapump/dp21_win64_job_tables.dmp",
     {{"SYS_EXPORT_SCHEMA_01", 1611},
      {"SYS_EXPORT_SCHEMA_02", 1609},
      {"TAAABB_CUSERI", 5},
      {"TAAABB_CPRJTM", 1},
      {"TAAABB_CORGNI", 0}}},
    // 23ai: segments whose row size is left open, the statistics in a compressed one.
    {"datapump/dp23_music_schema.dmp",
     {{"ALBUMS", 2},
      {"RELEASES", 3},
      {"ARTISTS", 5},
      {"TRACKS", 3},
      {"ARTIST_MEMBERS", 4},
      {"LABELS", 4},
      {"MEMBERS", 4},
      {"TRACK_FEATURES", 1}}},
};

// The six files of one 12.2 set in numbered order; the set test reorders them and leaves each one
// out in turn.
const char* const k_set_files[] = {
    "datapump/dp12-02_file1_of_6.dmp", "datapump/dp12-02_file2_of_6.dmp",
    "datapump/dp12-02_file3_of_6.dmp", "datapump/dp12-02_file4_of_6.dmp",
    "datapump/dp12-02_file5_of_6.dmp", "datapump/dp12-02_file6_of_6.dmp"};
// The job name quoted in the set's missing-file messages.
const std::string k_set_job = "job ISA.EXP_SD_2606-16_25_49";

// Renders each relationship as NAME CHILD(fields)->PARENT(fields), with a comma after every field,
// into a set so the order keys arrive in does not matter. The key from EMP to DEPT becomes
// FK_DEPTNO EMP(DEPTNO,)->DEPT(DEPTNO,).
std::set<std::string> key_names(const ora_dump_file& file) {
    std::set<std::string> out;
    for (const udb_relationship& k : file.relationships()) {
        std::string s = tk_to_utf8(k.name) + " " + tk_to_utf8(k.child_table) + "(";
        for (const auto& c : k.child_fields) s += tk_to_utf8(c) + ",";
        s += ")->" + tk_to_utf8(k.parent_table) + "(";
        for (const auto& c : k.parent_fields) s += tk_to_utf8(c) + ",";
        out.insert(s + ")");
    }
    return out;
}

}  // namespace

// For each dump, the table list must equal the sorted names from k_dumps, and each table must read
// without failure and with exactly its row count.
TEST(pump_real_dumps, every_user_table_lists_and_reads_with_the_readme_counts) {
    NEED_FIXTURES(dir);
    for (const dump_case& c : k_dumps) {
        SCOPED_TRACE(c.file);
        dump_harness h;
        h.open_path(dir + "/" + c.file);
        EXPECT_TRUE(h.reader().b_pump());
        std::vector<std::string> expected;
        for (const auto& [name, rows] : c.rows) expected.push_back(name);
        EXPECT_EQ(h.table_names(), expected);
        for (const auto& [name, rows] : c.rows) {
            SCOPED_TRACE(name);
            table_read r = h.read(tk_from_utf8(name));
            EXPECT_FALSE(r.failed) << r.error;
            EXPECT_EQ(r.rows.size(), rows);
        }
    }
}

TEST(pump_real_dumps, hr_rows_and_types_equal_the_classic_export) {
    NEED_FIXTURES(dir);
    // Per table name: the columns as name:vartype strings, plus the rows. The first pass fills
    // pump and the second fills classic.
    std::map<std::string, std::pair<std::vector<std::string>, std::vector<row_texts>>> pump, classic;
    for (int i = 0; i < 2; ++i) {
        dump_harness h;
        h.open_path(dir + (i == 0 ? "/datapump/dp12-02_linux_hr.dmp"
                                  : "/classic/v11-02_ko16mswin949_al32utf8_hr.dmp"));
        auto& out = i == 0 ? pump : classic;
        for (const std::string& name : h.table_names()) {
            auto t = h.table(tk_from_utf8(name));
            ASSERT_TRUE(t) << name;
            std::vector<std::string> columns;
            for (const udb_column* c : t->schema().columns()) {
                columns.push_back(tk_to_utf8(c->name()) + ":" + std::to_string(c->vartype()));
            }
            table_read r;
            dump_harness::read_cursor(*t, r);
            EXPECT_FALSE(r.failed) << name << ": " << r.error;
            // Rows are sorted before they are stored, so the two exports may hold them in any
            // order.
            std::sort(r.rows.begin(), r.rows.end());
            out[name] = {columns, r.rows};
        }
    }
    ASSERT_EQ(pump.size(), 7u);
    // Every table of the classic export must appear in the pump export with equal columns and
    // rows. The total then checks the pump side alone: 25+27+107+19+10+23+4 = 215 rows.
    for (const auto& [name, facts] : classic) {
        SCOPED_TRACE(name);
        ASSERT_EQ(pump.count(name), 1u);
        EXPECT_EQ(pump[name].first, facts.first);
        EXPECT_EQ(pump[name].second, facts.second);
    }
    size_t rows = 0;
    for (const auto& [name, facts] : pump) rows += facts.second.size();
    EXPECT_EQ(rows, 215u);
}

// Spot checks against known first rows. Dates come out as text with a time, and nulls as the text
// NULL. The 23ai dump reports its version word and a named check constraint's condition, and the
// accented column name checks that the 11.2 dump's names decode to UTF-8.
TEST(pump_real_dumps, known_values) {
    NEED_FIXTURES(dir);
    {
        dump_harness h;
        h.open_path(dir + "/datapump/dp12-01_linux_scott.dmp");
        table_read dept = h.read(u"DEPT");
        ASSERT_FALSE(dept.rows.empty());
        EXPECT_EQ(dept.rows[0], (row_texts{"10", "ACCOUNTING", "NEW YORK"}));
        table_read emp = h.read(u"EMP");
        ASSERT_FALSE(emp.rows.empty());
        EXPECT_EQ(emp.rows[0], (row_texts{"7369", "SMITH", "CLERK", "7902",
                                          "1980-12-17 00:00:00", "800", "NULL", "20"}));
    }
    {
        dump_harness h;
        h.open_path(dir + "/datapump/dp12-02_linux_hr.dmp");
        table_read e = h.read(u"EMPLOYEES");
        ASSERT_FALSE(e.rows.empty());
        EXPECT_EQ(e.rows[0], (row_texts{"100", "Steven", "King", "SKING", "515.123.4567",
                                        "2003-06-17 00:00:00", "AD_PRES", "24000", "NULL",
                                        "NULL", "90"}));
    }
    {
        dump_harness h;
        h.open_path(dir + "/datapump/dp23_music_schema.dmp");
        EXPECT_EQ(h.reader().version_word(), "23.06.00.00.00");
        table_read albums = h.read(u"ALBUMS");
        ASSERT_FALSE(albums.rows.empty());
        EXPECT_EQ(albums.rows[0],
                  (row_texts{"1", "Abbey Road", "Studio", "1", "1969", "George Martin"}));
        table_read releases = h.read(u"RELEASES");
        ASSERT_FALSE(releases.rows.empty());
        EXPECT_EQ(releases.rows[0],
                  (row_texts{"1", "1", "1", "1969-09-26 00:00:00", "LP", "PCS 7088"}));
        auto artists = h.table(u"ARTISTS");
        ASSERT_TRUE(artists);
        bool found = false;
        for (const udb_check& c : artists->checks()) {
            if (c.name == u"SYS_C008689")
                found = c.condition == u"is_active IN ('Y', 'N')";
        }
        EXPECT_TRUE(found);
    }
    {
        dump_harness h;
        h.open_path(dir + "/datapump/dp11-02_win64_5tables.dmp");
        auto t = h.table(u"AEROPORTO");
        ASSERT_TRUE(t);
        EXPECT_EQ(tk_to_utf8(t->schema()[2].name()), "CITTÀ");
    }
}

// Opening every table is what hands each table's foreign keys to the file; key_names reads them
// afterwards. SCOTT has one key and HR ten, including one from EMPLOYEES to itself.
TEST(pump_real_dumps, foreign_keys_arrive_after_the_tables_are_opened) {
    NEED_FIXTURES(dir);
    {
        dump_harness h;
        h.open_path(dir + "/datapump/dp12-01_linux_scott.dmp");
        for (const std::string& name : h.table_names()) h.table(tk_from_utf8(name));
        EXPECT_EQ(key_names(h.file()),
                  (std::set<std::string>{"FK_DEPTNO EMP(DEPTNO,)->DEPT(DEPTNO,)"}));
    }
    {
        dump_harness h;
        h.open_path(dir + "/datapump/dp12-02_linux_hr.dmp");
        for (const std::string& name : h.table_names()) h.table(tk_from_utf8(name));
        std::set<std::string> keys = key_names(h.file());
        EXPECT_EQ(keys.size(), 10u);
        EXPECT_EQ(keys.count("EMP_DEPT_FK EMPLOYEES(DEPARTMENT_ID,)->DEPARTMENTS(DEPARTMENT_ID,)"),
                  1u);
        EXPECT_EQ(keys.count("EMP_MANAGER_FK EMPLOYEES(MANAGER_ID,)->EMPLOYEES(EMPLOYEE_ID,)"), 1u);
        auto employees = h.table(u"EMPLOYEES");
        ASSERT_TRUE(employees);
        // EMPLOYEES must carry exactly two indexes built from its constraints.
        ASSERT_EQ(employees->indexes().size(), 2u);
    }
}

// Each file must throw a tk_exception at level 1 whose text contains the given fragment, and must
// leave the reader's progress at -1.
TEST(pump_real_dumps, unreadable_dumps_fail_with_their_messages) {
    NEED_FIXTURES(dir);
    struct failure_case {
        const char* file;
        std::string fragment;
    };
    const failure_case cases[] = {
        {"datapump/dp12-02_compression_all.dmp", "COMPRESSION=METADATA_ONLY"},
        {"datapump/dp12-02_file2_of_6.dmp",
         "is file 2 of a Data Pump dump set (job ISA.EXP_SD_2606-16_25_49)"},
        {"corrupt/dp12-02_mangled_utf8.dmp", ora_dump_reader::open_error_text},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.file);
        dump_harness h;
        // catch_thrown runs the open and captures the type, level and text of what it throws.
        thrown t = catch_thrown([&] { h.open_path(dir + "/" + c.file); });
        EXPECT_EQ(t.type, "tk_exception");
        EXPECT_EQ(t.level, 1);
        EXPECT_NE(t.text.find(c.fragment), std::string::npos) << t.text;
        EXPECT_EQ(h.reader().progress(), -1);
    }
}

// The set's tables are compressed (COMPRESSION=ALL), which is refused until its streams can be
// decoded; the checks of the set come first, so a whole set reaches that refusal and a set that
// is not whole names what is missing.
TEST(pump_real_dumps, the_six_files_of_a_set_are_one_whole_set_in_any_order) {
    NEED_FIXTURES(dir);
    std::vector<std::string> files;
    for (const char* f : k_set_files) files.push_back(dir + "/" + f);
    // Named as expdp's template numbers them, for a template to find.
    fixture_temp_dir links("velt_real_set");
    // Links exp01.dmp through exp06.dmp point at the set's files, so the template exp%U.dmp in the
    // last case must find all six. The names are two digits because 0 is put in front of 1 through
    // 6.
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string link = links.file("exp0" + std::to_string(i + 1) + ".dmp");
        ASSERT_EQ(::symlink(files[i].c_str(), link.c_str()), 0);
    }
    const std::vector<std::vector<std::string>> whole = {
        files,
        {files[5], files[4], files[3], files[2], files[1], files[0]},
        {files[2], files[5], files[0], files[4], files[1], files[3]},
        {links.file("exp%U.dmp")},
    };
    // In order, reversed, shuffled and through the template: each is a whole set, so each must
    // pass the set checks and reach the COMPRESSION=ALL refusal.
    for (const auto& given : whole) {
        SCOPED_TRACE(given.front());
        dump_harness h;
        thrown t = catch_thrown([&] { h.open_files(given); });
        EXPECT_EQ(t.level, 1);
        EXPECT_NE(t.text.find("COMPRESSION=ALL"), std::string::npos) << t.text;
    }
    // Each file is left out in turn. With left_out 2, the message reads file 3 of 6 (job ...) is
    // missing. Leaving out file 6 loses the set's size, so the message can only say the files
    // after file 5 are missing.
    for (size_t left_out = 0; left_out < files.size(); ++left_out) {
        SCOPED_TRACE(left_out + 1);
        std::vector<std::string> given = files;
        given.erase(given.begin() + static_cast<long>(left_out));
        dump_harness h;
        thrown t = catch_thrown([&] { h.open_files(given); });
        EXPECT_EQ(t.level, 1);
        // The last file holds the master table and with it the set's size: without it, what
        // is known.
        const std::string expected =
            left_out + 1 < files.size()
                ? "file " + std::to_string(left_out + 1) + " of 6 (" + k_set_job + ") is missing"
                : "the files after file 5 (" + k_set_job + ") are missing";
        EXPECT_NE(t.text.find(expected), std::string::npos) << t.text;
        EXPECT_EQ(h.reader().progress(), -1);
    }
}

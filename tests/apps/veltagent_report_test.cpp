// VELTAGENT's account of a run (--report, JSON and HTML) and its plan (--dry-run), into scripts,
// so that no server is needed: every table, column mapping and foreign key of the dump is in the
// report, the HTML escapes the dump's names, a report that cannot be written is refused before
// the run, a dry run prints the plan and writes nothing; on the real HR dump, the report holds
// what the reader holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/apps/veltagent_run.h"
#include "tests/dumpreader/dump_test_harness.h"
#include "tests/dumpreader/mini_json.h"
#include "tests/support/classic_dump_writer.h"

namespace fs = std::filesystem;

namespace {

using fv = fixture_value;

mini_json parse_json(const std::string& text) {
    mini_json doc;
    std::string error;
    EXPECT_TRUE(mini_json::parse(text, doc, error)) << error << "\n" << text;
    return doc;
}

const mini_json* find_named(const mini_json& list, const std::string& name) {
    for (const mini_json& item : list.items) {
        if (item["name"].s == name)
            return &item;
    }
    return nullptr;
}

// DEPT and EMP: a primary key (with the index exp writes behind it), a unique key, an index, a
// foreign key, a check, numbers whose type is learned from the rows, dates without a time, and a
// table whose name HTML must escape.
classic_dump_writer report_writer() {
    classic_dump_writer w(export_version::v11_2());
    auto& dept = w.add_table(u"DEPT");
    dept.column(u"DEPTNO", "NUMBER(2, 0)", "NOT NULL ENABLE").column(u"DNAME", "VARCHAR2(14)");
    dept.row({fv::number("10"), fv::text(u"ACCOUNTING")});
    dept.row({fv::number("20"), fv::text(u"RESEARCH")});
    dept.index(u"PK_DEPT", {u"DEPTNO"}, true).primary_key(u"PK_DEPT", {u"DEPTNO"});
    auto& emp = w.add_table(u"EMP");
    emp.column(u"EMPNO", "NUMBER(4, 0)", "NOT NULL ENABLE")
        .column(u"ENAME", "VARCHAR2(10 CHAR)")
        .column(u"SAL", "NUMBER")
        .column(u"HIRED", "DATE")
        .column(u"DEPTNO", "NUMBER(2, 0)");
    emp.row({fv::number("7369"), fv::text(u"SMITH"), fv::number("800"), fv::date(1980, 12, 17),
             fv::number("20")});
    emp.row({fv::number("7499"), fv::text(u"ALLEN"), fv::number("1600.5"), fv::date(1981, 2, 20),
             fv::number("10")});
    emp.index(u"PK_EMP", {u"EMPNO"}, true).primary_key(u"PK_EMP", {u"EMPNO"});
    emp.index(u"EMP_ENAME_UK", {u"ENAME"}, true).unique_key(u"EMP_ENAME_UK", {u"ENAME"});
    emp.index(u"EMP_HIRED_IX", {u"HIRED"}, false);
    emp.foreign_key(u"FK_DEPTNO", {u"DEPTNO"}, u"DEPT", {u"DEPTNO"});
    emp.check(u"EMP_SAL_CK", "SAL >= 0");
    auto& odd = w.add_table(u"R&D<1>");
    odd.column(u"ID", "NUMBER(4, 0)");
    odd.row({fv::number("1")});
    return w;
}

class agent_report : public testing::Test {
protected:
    fixture_temp_dir dir{"velt_report"};
    const std::string home = dir.file("home");
    const std::string dump = dir.file("r.dmp");
    void SetUp() override { report_writer().write_file(dump); }
};

TEST_F(agent_report, json_holds_every_table_column_mapping_and_foreign_key) {
    const std::string report = dir.file("run.json");
    const agent_run run = run_agent(
        {"--src=" + dump, "--dump", "--dest=" + dir.file("r.sql"), "--report=" + report}, home);
    ASSERT_EQ(run.status, 0) << run.err;
    const mini_json doc = parse_json(read_text_file(report));
    ASSERT_EQ(doc["tables"].items.size(), 3u);
    const mini_json* emp = find_named(doc["tables"], "EMP");
    ASSERT_NE(emp, nullptr);
    EXPECT_EQ((*emp)["outcome"].s, "converted");
    EXPECT_EQ((*emp)["rows"]["written"].n, 2.0);
    EXPECT_EQ((*emp)["rows"]["refused"].n, 0.0);

    struct mapping {
        const char* column;
        const char* oracle;
        const char* mysql;
        const char* why;  // the start of it
    };
    const mapping mappings[] = {
        {"EMPNO", "NUMBER(4)", "SMALLINT", "the type map"},
        {"ENAME", "VARCHAR2(10 CHAR)", "VARCHAR(10) COLLATE utf8mb4_bin",
         "the type map; compares exactly"},
        {"SAL", "NUMBER", "DECIMAL(5,1)", "learned from the rows"},
        {"HIRED", "DATE", "DATE", "learned from the rows: no time of day"},
        {"DEPTNO", "NUMBER(2)", "TINYINT", "the type map"},
    };
    const std::vector<mini_json>& columns = (*emp)["columns"].items;
    ASSERT_EQ(columns.size(), std::size(mappings));
    for (size_t i = 0; i < columns.size(); ++i) {
        SCOPED_TRACE(mappings[i].column);
        EXPECT_EQ(columns[i]["name"].s, mappings[i].column);
        EXPECT_EQ(columns[i]["oracle_type"].s, mappings[i].oracle);
        EXPECT_EQ(columns[i]["mysql_type"].s, mappings[i].mysql);
        EXPECT_EQ(columns[i]["why"].s.rfind(mappings[i].why, 0), 0u) << columns[i]["why"].s;
    }

    // Each key once, the foreign key and the check made, in the order of the table.
    std::vector<std::string> objects;
    for (const mini_json& o : (*emp)["objects"].items) {
        objects.push_back(o["kind"].s + " " + o["name"].s + (o["made"].b ? "" : " (not made)"));
    }
    EXPECT_EQ(objects, (std::vector<std::string>{"PRIMARY KEY PK_EMP", "UNIQUE EMP_ENAME_UK",
                                                 "INDEX EMP_HIRED_IX", "FOREIGN KEY FK_DEPTNO",
                                                 "CHECK EMP_SAL_CK"}));
    // The status and the timings close the report.
    EXPECT_EQ(doc["status"]["result"].s, "complete");
    EXPECT_EQ(doc["status"]["exit_status"].n, 0.0);
    EXPECT_EQ(doc["totals"]["foreign_keys_made"].n, 1.0);
    EXPECT_GE(doc["timings"]["seconds"].n, 0.0);
    const std::string text = read_text_file(report);
    EXPECT_LT(text.find("\"not_converted\""), text.find("\"status\""));
    EXPECT_LT(text.find("\"status\""), text.find("\"timings\""));
}

TEST_F(agent_report, html_is_one_self_contained_page_with_the_names_escaped) {
    const std::string report = dir.file("run.HTML");
    const agent_run run = run_agent(
        {"--src=" + dump, "--dump", "--dest=" + dir.file("r.sql"), "--report=" + report}, home);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string page = read_text_file(report);
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(page.find("<style>"), std::string::npos);
    // Nothing runs and nothing is fetched.
    for (const char* outside : {"<script", "src=", "http:", "https:", "<link"}) {
        EXPECT_EQ(page.find(outside), std::string::npos) << outside;
    }
    EXPECT_NE(page.find("R&amp;D&lt;1&gt;"), std::string::npos);
    EXPECT_EQ(page.find("R&D<1>"), std::string::npos);
    for (const char* shown : {"Table EMP", "VARCHAR2(10 CHAR)", "FK_DEPTNO",
                              "learned from the rows", "The conversion is complete."}) {
        EXPECT_NE(page.find(shown), std::string::npos) << shown;
    }
}

TEST_F(agent_report, a_report_that_cannot_be_written_stops_before_the_run) {
    const std::string script = dir.file("r.sql");
    const agent_run run = run_agent(
        {"--src=" + dump, "--dump", "--dest=" + script, "--report=" + dir.file("no/such/run.json")},
        home);
    EXPECT_EQ(run.status, 255);
    EXPECT_NE(run.err.find("The report cannot be written to " + dir.file("no/such/run.json")),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(file_exists(script));
}

// A dry run reads the dump and prints the plan: the types the run would choose, learned ones
// included, what an existing script would become; it writes no file.
TEST_F(agent_report, a_dry_run_prints_the_plan_and_writes_nothing) {
    const std::string script = dir.file("r.sql");
    write_text_file(script, "old script\n");
    const agent_run run =
        run_agent({"--src=" + dump, "--dump", "--dest=" + script, "--dry-run"}, home);
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* line :
         {"Table EMP\n", "  column SAL NUMBER -> DECIMAL(5,1) (learned from the rows",
          "  column HIRED DATE -> DATE (learned from the rows: no time of day)\n",
          "  FOREIGN KEY FK_DEPTNO\n", "The script ", " exists: a run would replace it.\n",
          "Nothing was changed."}) {
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    }
    EXPECT_EQ(read_text_file(script), "old script\n");
    const agent_run with_report = run_agent({"--src=" + dump, "--dump", "--dest=" + script,
                                             "--dry-run", "--report=" + dir.file("x.json")},
                                            home);
    EXPECT_EQ(with_report.status, 255);
    EXPECT_FALSE(file_exists(dir.file("x.json")));
}

// The real HR dump: the report names every table the reader lists, every column of each with its
// Oracle and MySQL types, and every foreign key the dump holds, made.
TEST(agent_report_real, the_hr_dump_report_holds_what_the_reader_holds) {
    const char* source = std::getenv("VELT_SOURCE_DIR");
    const fs::path path = fs::path(source ? source : ".") / ".." / "shared" / "fixtures" /
                          "classic" / "v11-02_ko16mswin949_al32utf8_hr.dmp";
    if (!fs::exists(path))
        GTEST_SKIP() << "no real dump at " << path;
    fixture_temp_dir dir("velt_report");
    const std::string report = dir.file("hr.json");
    const agent_run run = run_agent(
        {"--src=" + path.string(), "--dump", "--dest=" + dir.file("hr.sql"), "--report=" + report},
        dir.file("home"));
    ASSERT_NE(run.status, 255) << run.err;
    const mini_json doc = parse_json(read_text_file(report));

    dump_harness reader;
    ora_dump_file& file = reader.open_path(path.string());
    std::set<std::string> keys_expected;
    std::set<std::string> keys_reported;
    ASSERT_EQ(doc["tables"].items.size(), file.table_names().size());
    for (const std::u16string& name : file.table_names()) {
        SCOPED_TRACE(tk_to_utf8(name));
        const mini_json* table = find_named(doc["tables"], tk_to_utf8(name));
        ASSERT_NE(table, nullptr);
        std::unique_ptr<udb_recordset> t = file.get_table(name, udb_database::open_structure);
        ASSERT_TRUE(t);
        const std::vector<mini_json>& columns = (*table)["columns"].items;
        ASSERT_EQ(columns.size(), t->schema().size());
        for (size_t i = 0; i < columns.size(); ++i) {
            EXPECT_EQ(columns[i]["name"].s, tk_to_utf8(t->schema()[i].name()));
            EXPECT_FALSE(columns[i]["oracle_type"].s.empty());
            EXPECT_FALSE(columns[i]["mysql_type"].s.empty());
            EXPECT_FALSE(columns[i]["why"].s.empty());
        }
        for (const mini_json& o : (*table)["objects"].items) {
            if (o["kind"].s != "FOREIGN KEY")
                continue;
            EXPECT_TRUE(o["made"].b) << o["name"].s;
            keys_reported.insert(o["name"].s);
        }
    }
    for (const udb_relationship& key : file.relationships())
        keys_expected.insert(tk_to_utf8(key.name));
    EXPECT_FALSE(keys_expected.empty());
    EXPECT_EQ(keys_reported, keys_expected);
}

}  // namespace

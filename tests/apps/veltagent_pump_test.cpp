// The Data Pump dumps of the shared collection of real exports convert through VELTAGENT into the
// server and into a script that the mariadb client replays: every user table with the row count
// of the fixtures' README, and the foreign keys the dumps describe as constraints of the tables;
// what the reader cannot read of a table (documents in compressed metadata) is named, and the run
// then exits 1. A dump set the fixture writer cut into files converts from its files however
// they are given.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/apps/veltagent_run.h"
#include "tests/dumpreader/pump/pump_test_fixtures.h"
#include "tests/mysql/sql_test_server.h"
#include "tests/support/classic_dump_writer.h"
#include "tests/support/oracle_value_encoding.h"
#include "tests/support/pump_dump_writer.h"

namespace {

namespace fs = std::filesystem;

fs::path datapump_folder() {
    const char* source = std::getenv("VELT_SOURCE_DIR");
    return fs::path(source ? source : ".") / ".." / "shared" / "fixtures" / "datapump";
}

struct pump_case {
    const char* file;
    std::map<std::string, long long> rows;
    std::vector<std::string> foreign_keys;  // "TABLE.CONSTRAINT"; empty: none to check by name
    size_t foreign_key_count;
    // A query of one value and the value (empty: none).
    std::string query = {};
    std::string value = {};
};

const pump_case k_cases[] = {
    {"dp11-02_win64_5tables.dmp",
     {{"AEREO", 60},
      {"AEROPORTO", 90},
      {"CLIENTE", 200},
      {"COMPAGNIA_AEREA", 20},
      {"VOLO", 69},
      {"PRENOTAZIONE", 0},
      {"STATISTICHE", 0}},
     {},
     0},
    {"dp12-01_linux_scott.dmp",
     {{"DEPT", 4}, {"EMP", 14}, {"SALGRADE", 5}, {"BONUS", 0}},
     {"EMP.FK_DEPTNO"},
     1},
    {"dp12-02_linux_hr.dmp",
     {{"COUNTRIES", 25},
      {"DEPARTMENTS", 27},
      {"EMPLOYEES", 107},
      {"JOBS", 19},
      {"JOB_HISTORY", 10},
      {"LOCATIONS", 23},
      {"REGIONS", 4}},
     {"EMPLOYEES.EMP_DEPT_FK", "EMPLOYEES.EMP_MANAGER_FK", "DEPARTMENTS.DEPT_LOC_FK",
      "JOB_HISTORY.JHIST_EMP_FK"},
     10},
    {"dp21_win64_job_tables.dmp",
     {{"SYS_EXPORT_SCHEMA_01", 1611},
      {"SYS_EXPORT_SCHEMA_02", 1609},
      {"TAAABB_CUSERI", 5},
      {"TAAABB_CPRJTM", 1},
      {"TAAABB_CORGNI", 0}},
     {},
     0},
    // 23ai: header family 6, segments whose row size is left open.
    {"dp23_music_schema.dmp",
     {{"ALBUMS", 2},
      {"RELEASES", 3},
      {"ARTISTS", 5},
      {"TRACKS", 3},
      {"ARTIST_MEMBERS", 4},
      {"LABELS", 4},
      {"MEMBERS", 4},
      {"TRACK_FEATURES", 1}},
     {"ALBUMS.FK_ALBUM_ARTIST"},
     9,
     "SELECT CONCAT_WS('|', ALBUM_ID, TITLE, ALBUM_TYPE, CAST(PRIMARY_ARTIST_ID AS SIGNED), "
     "RELEASE_YEAR, PRODUCER) FROM ALBUMS ORDER BY ALBUM_ID LIMIT 1",
     "1|Abbey Road|Studio|1|1969|George Martin"},
};

}  // namespace

TEST(agent_pump, data_pump_dumps_convert_with_rows_and_foreign_keys) {
    const auto server = sql_test::test_server();
    if (!server) GTEST_SKIP() << "VELT_TEST_MYSQL_* not set: no test server";
    if (!fs::is_directory(datapump_folder())) GTEST_SKIP() << "no " << datapump_folder();
    const sql_test::server_settings settings = *server;
    fixture_temp_dir dir("velt_agent_pump");
    const std::string home = dir.file("home");
    int n = 0;
    for (const pump_case& c : k_cases) {
        SCOPED_TRACE(c.file);
        const std::string dump = (datapump_folder() / c.file).string();
        const std::string db = sql_test::unique_name("pump" + std::to_string(++n));
        sql_test::probe admin(settings, "");
        admin.query("DROP DATABASE IF EXISTS `" + db + "`");

        // The foreign keys the dump describes, as the reader's inspection tool lists them.
        const agent_run inspect = run_program(VELTINSPECT_PATH, {dump, "--json", "--rows", "0"},
                                              home);
        ASSERT_EQ(inspect.status, 0) << inspect.err;
        size_t described = 0;
        for (size_t at = inspect.out.find("\"parent_table\""); at != std::string::npos;
             at = inspect.out.find("\"parent_table\"", at + 1)) {
            ++described;
        }
        if (c.foreign_key_count != 0) {
            EXPECT_EQ(described, c.foreign_key_count);
        }

        // The parts of tables the reader names as not read: nothing else is lost.
        const std::set<std::string> lost = reader_table_parts(inspect.out);
        const int status = lost.empty() ? 0 : 1;
        std::vector<std::string> args{"--src=" + dump, "--dest=" + db};
        for (const std::string& o : agent_server_options(settings)) args.push_back(o);
        const agent_run run = run_agent(args, home);
        EXPECT_EQ(run.status, status) << run.out << run.err;
        EXPECT_EQ(summary_table_parts(run.err), lost) << run.err;
        EXPECT_EQ(run.err.find("Error:"), std::string::npos) << run.err;

        sql_test::probe p(settings, db);
        for (const auto& [table, rows] : c.rows) EXPECT_EQ(p.count(table), rows) << table;
        if (!c.query.empty())
            EXPECT_EQ(p.scalar(c.query), c.value);
        EXPECT_EQ(p.scalar("SELECT COUNT(*) FROM information_schema.TABLES WHERE "
                           "TABLE_SCHEMA='" + db + "'"),
                  std::to_string(c.rows.size()));
        EXPECT_EQ(p.scalar("SELECT COUNT(*) FROM information_schema.TABLE_CONSTRAINTS WHERE "
                           "TABLE_SCHEMA='" + db + "' AND CONSTRAINT_TYPE='FOREIGN KEY'"),
                  std::to_string(described));
        for (const std::string& key : c.foreign_keys) {
            const std::string table = key.substr(0, key.find('.'));
            const std::string name = key.substr(key.find('.') + 1);
            EXPECT_EQ(p.scalar("SELECT COUNT(*) FROM information_schema.REFERENTIAL_CONSTRAINTS "
                               "WHERE CONSTRAINT_SCHEMA='" + db + "' AND TABLE_NAME='" + table +
                               "' AND CONSTRAINT_NAME='" + name + "'"),
                      "1")
                << key;
        }

        // The same dump as a script: the client's replay gives the same rows and keys.
        const std::string db2 = db + "_script";
        const std::string script = dir.file(db2 + ".sql");
        const agent_run scripted =
            run_agent({"--src=" + dump, "--dump", "--dest=" + script}, home);
        EXPECT_EQ(scripted.status, status) << scripted.out << scripted.err;
        EXPECT_EQ(summary_table_parts(scripted.err), lost) << scripted.err;
        EXPECT_EQ(scripted.err.find("Error:"), std::string::npos) << scripted.err;
        admin.query("DROP DATABASE IF EXISTS `" + db2 + "`");
        admin.query("CREATE DATABASE `" + db2 + "`");
        const agent_run played = run_program(
            "/usr/bin/mariadb",
            {"--no-defaults", "-h" + settings.host, "-P" + std::to_string(settings.port),
             "-u" + settings.user, "-p" + settings.password, db2},
            home, read_text_file(script));
        EXPECT_EQ(played.status, 0) << played.err;
        sql_test::probe q(settings, db2);
        for (const auto& [table, rows] : c.rows) EXPECT_EQ(q.count(table), rows) << table;
        if (!c.query.empty())
            EXPECT_EQ(q.scalar(c.query), c.value);
        EXPECT_EQ(q.scalar("SELECT COUNT(*) FROM information_schema.TABLE_CONSTRAINTS WHERE "
                           "TABLE_SCHEMA='" + db2 + "' AND CONSTRAINT_TYPE='FOREIGN KEY'"),
                  std::to_string(described));
        admin.query("DROP DATABASE IF EXISTS `" + db2 + "`");
        admin.query("DROP DATABASE IF EXISTS `" + db + "`");
    }
}

// The files of a Data Pump dump set written by the fixture writer: given in a shuffled order with
// one --src each, loaded two tables at a time, and through expdp's template into a script that the
// client replays; both give every row, and a set without its second file converts nothing.
TEST(agent_pump, a_dump_set_converts_from_its_files_in_any_order) {
    const auto server = sql_test::test_server();
    if (!server)
        GTEST_SKIP() << "VELT_TEST_MYSQL_* not set: no test server";
    const sql_test::server_settings settings = *server;
    fixture_temp_dir dir("velt_agent_pump_set");
    const std::string home = dir.file("home");

    pump_dump_writer w;
    w.add_table(pump_test::dept());
    pump_fixture_table emp = pump_test::emp();
    const std::vector<pump_value> first = emp.rows.front();
    for (int i = 0; i < 1000; ++i) {
        std::vector<pump_value> row = first;
        row[0] = pump_value(ora_number_bytes(std::to_string(9000 + i)));
        row[1] = pump_test::text("E" + std::to_string(i));  // its unique key
        emp.rows.push_back(row);
    }
    w.add_table(emp);
    w.set_file_size(6 * 4096);
    const std::vector<std::vector<uint8_t>> files = w.build_set();
    ASSERT_GE(files.size(), 3u);
    std::vector<std::string> paths;
    for (size_t i = 0; i < files.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "exp%02zu.dmp", i + 1);
        paths.push_back(dir.file(name));
        write_bytes_file(paths.back(), files[i]);
    }
    const long long emp_rows = static_cast<long long>(emp.rows.size());

    const std::string db = sql_test::unique_name("pumpset");
    sql_test::probe admin(settings, "");
    admin.query("DROP DATABASE IF EXISTS `" + db + "`");
    std::vector<std::string> args{"--dest=" + db, "--jobs=2"};
    for (size_t i = paths.size(); i-- > 0;)
        args.push_back("--src=" + paths[(i + 1) % paths.size()]);
    for (const std::string& o : agent_server_options(settings)) args.push_back(o);
    const agent_run run = run_agent(args, home);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    {
        sql_test::probe p(settings, db);
        EXPECT_EQ(p.count("DEPT"), 3);
        EXPECT_EQ(p.count("EMP"), emp_rows);
    }

    const std::string script = dir.file("set.sql");
    const agent_run scripted =
        run_agent({"--src=" + dir.file("exp%U.dmp"), "--dump", "--dest=" + script}, home);
    EXPECT_EQ(scripted.status, 0) << scripted.out << scripted.err;
    const std::string db2 = db + "_script";
    admin.query("DROP DATABASE IF EXISTS `" + db2 + "`");
    admin.query("CREATE DATABASE `" + db2 + "`");
    const agent_run played =
        run_program("/usr/bin/mariadb",
                    {"--no-defaults", "-h" + settings.host, "-P" + std::to_string(settings.port),
                     "-u" + settings.user, "-p" + settings.password, db2},
                    home, read_text_file(script));
    EXPECT_EQ(played.status, 0) << played.err;
    {
        sql_test::probe q(settings, db2);
        EXPECT_EQ(q.count("DEPT"), 3);
        EXPECT_EQ(q.count("EMP"), emp_rows);
    }

    // Without its second file the set is refused before the destination is touched.
    const std::string db3 = db + "_missing";
    std::vector<std::string> missing{"--dest=" + db3};
    for (size_t i = 0; i < paths.size(); ++i) {
        if (i != 1)
            missing.push_back("--src=" + paths[i]);
    }
    for (const std::string& o : agent_server_options(settings)) missing.push_back(o);
    const agent_run refused = run_agent(missing, home);
    EXPECT_EQ(refused.status, 255);
    EXPECT_NE(refused.err.find("not a whole Data Pump dump set: file 2 "), std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("(job SYSTEM.SYS_EXPORT_SCHEMA_01) is missing"), std::string::npos)
        << refused.err;
    EXPECT_EQ(admin.scalar("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE "
                           "SCHEMA_NAME='" +
                           db3 + "'"),
              "0");
    admin.query("DROP DATABASE IF EXISTS `" + db2 + "`");
    admin.query("DROP DATABASE IF EXISTS `" + db + "`");
}

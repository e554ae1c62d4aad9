// Every classic dump of the shared collection of real exports converts into the server, each
// table with the row count the reader's own inspection tool reports, without an error but for
// the one export that stops before its end; what does not arrive of a table is named, and only
// then does the run exit 1; every dump gives the same database with tables
// loaded at once; the six files of the real Data Pump set are checked as one set.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/apps/veltagent_run.h"
#include "tests/mysql/sql_test_server.h"

namespace {

namespace fs = std::filesystem;

fs::path fixtures_folder(const char* kind) {
    const char* source = std::getenv("VELT_SOURCE_DIR");
    return fs::path(source ? source : ".") / ".." / "shared" / "fixtures" / kind;
}

fs::path classic_folder() {
    return fixtures_folder("classic");
}

// The MySQL name of a table: the characters a table name cannot hold become "_".
std::string mysql_table_name(std::string name) {
    const std::string forbidden = "`\"'^*#\\;+|:<>?./";
    for (char& c : name) {
        if (forbidden.find(c) != std::string::npos) c = '_';
    }
    return name;
}

std::vector<fs::path> real_dumps(const fs::path& folder = classic_folder()) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().extension() == ".dmp") out.push_back(entry.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// What the test server (MariaDB) cannot take of each dump's tables, beside what the reader names
// itself: a function-based index (MySQL takes it from 8.0.13), checks whose conditions call Oracle
// functions.
const std::map<std::string, std::set<std::string>> k_destination_parts = {
    {"v11-01_we8mswin1252_emp.dmp", {"FUNCTION-BASED INDEX EMP.JUP"}},
    {"v19_zhs16gbk_al32utf8_blob_png.dmp",
     {"CHECK refused by the server REPORTTABLE.(ReportDate> to_date('1900-01-01','YYYY-MM-DD') "
      "and ReportDate < to_date('2100-01-01','YYYY-MM-DD')): the condition does not translate",
      "CHECK refused by the server STUDENTFILE.CK_BIRTHDAY: the condition does not translate"}},
};

TEST(agent_real, every_classic_dump_converts_with_the_row_counts_the_reader_reports) {
    const auto server = sql_test::test_server();
    if (!server) GTEST_SKIP() << "VELT_TEST_MYSQL_* not set: no test server";
    const std::vector<fs::path> dumps = real_dumps();
    if (dumps.empty()) GTEST_SKIP() << "no real dumps at " << classic_folder();
    const sql_test::server_settings settings = *server;
    fixture_temp_dir dir("velt_agent_real");
    const std::string home = dir.file("home");
    const std::regex table_entry("\\{\"name\": \"((?:[^\"\\\\]|\\\\.)*)\", \"row_count\": (\\d+)");

    int n = 0;
    for (const fs::path& dump : dumps) {
        SCOPED_TRACE(dump.filename().string());
        const std::string db = sql_test::unique_name("real" + std::to_string(++n));
        sql_test::probe admin(settings, "");
        admin.query("DROP DATABASE IF EXISTS `" + db + "`");

        const agent_run inspect = run_program(VELTINSPECT_PATH, {dump.string(), "--json",
                                                                 "--rows", "0"}, home);
        ASSERT_EQ(inspect.status, 0) << inspect.err;
        std::vector<std::string> args{"--src=" + dump.string(), "--dest=" + db};
        for (const std::string& o : agent_server_options(settings)) args.push_back(o);
        const agent_run run = run_agent(args, home);
        // What does not arrive of the tables: what the reader names (a default that is an
        // expression, a disabled check, a constraint it cannot read) and what the server refuses.
        std::set<std::string> lost = reader_table_parts(inspect.out);
        const auto refused = k_destination_parts.find(dump.filename().string());
        if (refused != k_destination_parts.end()) {
            lost.insert(refused->second.begin(), refused->second.end());
        }
        EXPECT_EQ(summary_table_parts(run.err), lost) << run.err;
        // One export of the collection stops inside its last statement, without the end of the
        // export: its tables are all there, but the run says it was cut short and exits 1.
        const bool clipped = dump.filename() == "v19_al32utf8_blob_timestamp.dmp";
        const bool whole = !clipped && lost.empty();
        EXPECT_EQ(run.status, whole ? 0 : 1) << run.out << run.err;
        if (clipped) {
            EXPECT_NE(run.err.find("Error:\nThe dump file " + dump.string() +
                                   " ends before the end of the export: it was cut short"),
                      std::string::npos)
                << run.err;
        } else {
            EXPECT_EQ(run.err.find("Error:"), std::string::npos) << run.err;
        }

        sql_test::probe p(settings, db);
        int tables = 0;
        long long rows = 0;
        for (auto it = std::sregex_iterator(inspect.out.begin(), inspect.out.end(), table_entry);
             it != std::sregex_iterator(); ++it) {
            const std::string name = mysql_table_name((*it)[1].str());
            EXPECT_EQ(p.count(name), std::stoll((*it)[2].str())) << name;
            rows += std::stoll((*it)[2].str());
            ++tables;
        }
        // The summary counts what arrived.
        auto grouped = [](long long value) {
            std::string digits = std::to_string(value);
            for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
                digits.insert(static_cast<size_t>(at), ",");
            }
            return digits;
        };
        const std::string summary =
            std::string(whole ? "The conversion is complete."
                              : "The conversion ended, but not everything arrived.") +
            "\n  Tables:        " + std::to_string(tables) +
            " converted, 0 skipped, 0 failed\n  Rows:          " + grouped(rows) +
            " written, 0 refused\n";
        if (clipped) {
            EXPECT_NE(run.err.find(summary), std::string::npos) << run.err;
        } else {
            EXPECT_EQ(run.err.rfind(summary, 0), 0u) << run.err;
        }
        const std::string listed = p.scalar(
            "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA='" + db + "'");
        EXPECT_EQ(listed, std::to_string(tables));
        admin.query("DROP DATABASE IF EXISTS `" + db + "`");
    }
}

// The same tables in databases `a` and `b`, as the server declares them (keys, foreign keys,
// checks and comments included), with the same rows (CHECKSUM TABLE).
void expect_same_databases(const sql_test::server_settings& settings, const std::string& a,
                           const std::string& b) {
    sql_test::probe pa(settings, a);
    sql_test::probe pb(settings, b);
    const sql_test::rows tables = pa.query("SHOW TABLES");
    EXPECT_EQ(pb.query("SHOW TABLES"), tables);
    for (const auto& row : tables) {
        const std::string table = "`" + *row[0] + "`";
        auto cell = [&](sql_test::probe& p, const std::string& statement) {
            const sql_test::rows r = p.query(statement + table);
            return r.empty() || !r[0][1] ? std::string() : *r[0][1];
        };
        EXPECT_EQ(cell(pb, "SHOW CREATE TABLE "), cell(pa, "SHOW CREATE TABLE ")) << table;
        EXPECT_EQ(cell(pb, "CHECKSUM TABLE "), cell(pa, "CHECKSUM TABLE ")) << table;
    }
}

std::vector<fs::path> every_real_dump() {
    std::vector<fs::path> dumps = real_dumps();
    for (const fs::path& dump : real_dumps(fixtures_folder("datapump"))) dumps.push_back(dump);
    return dumps;
}

// Every real dump, classic and Data Pump, gives the same tables through a script the mariadb
// client replays as straight into the server, with the same status and the same parts of tables
// named as not converted. A dump that cannot be read (compressed data) fails both ways alike and
// leaves no table either way.
TEST(agent_real, a_replayed_script_gives_the_database_the_server_path_gives_for_every_real_dump) {
    const auto server = sql_test::test_server();
    if (!server)
        GTEST_SKIP() << "VELT_TEST_MYSQL_* not set: no test server";
    const std::vector<fs::path> dumps = every_real_dump();
    if (dumps.empty())
        GTEST_SKIP() << "no real dumps at " << fixtures_folder("");
    const sql_test::server_settings settings = *server;
    fixture_temp_dir dir("velt_agent_real_script");
    const std::string home = dir.file("home");
    sql_test::probe admin(settings, "");

    int n = 0;
    for (const fs::path& dump : dumps) {
        SCOPED_TRACE(dump.filename().string());
        const std::string direct = sql_test::unique_name("direct_" + std::to_string(++n));
        const std::string replayed = direct + "_s";
        admin.query("DROP DATABASE IF EXISTS `" + direct + "`");
        const agent_run run = convert_into_server(settings, dump.string(), direct, home);

        const std::string script = dir.file("real" + std::to_string(n) + ".sql");
        const agent_run scripted =
            run_agent({"--src=" + dump.string(), "--dump", "--dest=" + script}, home);
        EXPECT_EQ(scripted.status, run.status) << run.err << scripted.err;
        EXPECT_EQ(summary_table_parts(scripted.err), summary_table_parts(run.err)) << scripted.err;
        admin.query("DROP DATABASE IF EXISTS `" + replayed + "`");
        admin.query("CREATE DATABASE `" + replayed + "`");
        if (fs::exists(script)) {
            const agent_run played = replay_script(settings, script, replayed, home);
            EXPECT_EQ(played.status, 0) << played.err;
        }
        if (run.status == 255) {
            // Nothing was converted: no table on either side.
            EXPECT_EQ(admin.scalar("SELECT COUNT(*) FROM information_schema.TABLES WHERE "
                                   "TABLE_SCHEMA IN ('" +
                                   direct + "', '" + replayed + "')"),
                      "0");
        } else {
            expect_same_databases(settings, direct, replayed);
        }
        admin.query("DROP DATABASE IF EXISTS `" + direct + "`");
        admin.query("DROP DATABASE IF EXISTS `" + replayed + "`");
    }
}

// Every real dump, classic and Data Pump, gives the same database with four tables loading at once
// as with one table after another: the same tables as the server declares them (keys and foreign
// keys included), the same rows (CHECKSUM TABLE), the same words and status.
TEST(agent_real, tables_loaded_at_once_give_the_same_database_from_every_real_dump) {
    const auto server = sql_test::test_server();
    if (!server) GTEST_SKIP() << "VELT_TEST_MYSQL_* not set: no test server";
    const std::vector<fs::path> dumps = every_real_dump();
    if (dumps.empty()) GTEST_SKIP() << "no real dumps at " << fixtures_folder("");
    const sql_test::server_settings settings = *server;
    fixture_temp_dir dir("velt_agent_real_jobs");
    const std::string home = dir.file("home");
    sql_test::probe admin(settings, "");

    int n = 0;
    for (const fs::path& dump : dumps) {
        SCOPED_TRACE(dump.filename().string());
        const std::string one = sql_test::unique_name("jobs1_" + std::to_string(++n));
        const std::string four = sql_test::unique_name("jobs4_" + std::to_string(n));
        auto convert = [&](const std::string& db, const std::string& jobs) {
            admin.query("DROP DATABASE IF EXISTS `" + db + "`");
            std::vector<std::string> args{"--src=" + dump.string(), "--dest=" + db, jobs};
            for (const std::string& o : agent_server_options(settings)) args.push_back(o);
            agent_run run = run_agent(args, home);
            // The same words but for the database's name and the time taken.
            for (std::string* text : {&run.out, &run.err}) {
                for (size_t at; (at = text->find(db)) != std::string::npos;) {
                    text->replace(at, db.size(), "DB");
                }
                const size_t time = text->find("  Time:");
                if (time != std::string::npos) {
                    text->erase(time, text->find('\n', time) + 1 - time);
                }
            }
            return run;
        };
        const agent_run alone = convert(one, "--jobs=1");
        const agent_run at_once = convert(four, "--jobs=4");
        EXPECT_EQ(at_once.status, alone.status) << at_once.out << at_once.err;
        EXPECT_EQ(at_once.out, alone.out);
        EXPECT_EQ(at_once.err, alone.err);
        // A dump that cannot be opened (compressed, a later part) leaves no database behind.
        if (alone.status == 255) continue;

        expect_same_databases(settings, one, four);
        admin.query("DROP DATABASE IF EXISTS `" + one + "`");
        admin.query("DROP DATABASE IF EXISTS `" + four + "`");
    }
}

// The six files of the real 12.2 dump set, through VELTAGENT: given whole in any order they are
// one set, which meets the refusal of its COMPRESSION=ALL data; with a file left out, that file is
// named. Either way nothing is written.
TEST(agent_real, the_real_dump_set_is_checked_as_one_set_before_anything_is_written) {
    const fs::path folder = fixtures_folder("datapump");
    if (!fs::exists(folder / "dp12-02_file1_of_6.dmp"))
        GTEST_SKIP() << "no " << folder;
    fixture_temp_dir dir("velt_agent_real_set");
    const std::string home = dir.file("home");
    const std::string script = dir.file("set.sql");
    auto run_with = [&](const std::vector<int>& numbers) {
        std::vector<std::string> args{"--dump", "--dest=" + script};
        for (int k : numbers) {
            args.push_back("--src=" +
                           (folder / ("dp12-02_file" + std::to_string(k) + "_of_6.dmp")).string());
        }
        return run_agent(args, home);
    };
    const agent_run whole = run_with({4, 6, 1, 3, 5, 2});
    EXPECT_EQ(whole.status, 255);
    EXPECT_NE(whole.err.find("COMPRESSION=ALL"), std::string::npos) << whole.err;
    const agent_run missing = run_with({4, 6, 1, 5, 2});
    EXPECT_EQ(missing.status, 255);
    EXPECT_NE(missing.err.find("file 3 of 6 (job ISA.EXP_SD_2606-16_25_49) is missing"),
              std::string::npos)
        << missing.err;
    EXPECT_FALSE(fs::exists(script));
}

}  // namespace

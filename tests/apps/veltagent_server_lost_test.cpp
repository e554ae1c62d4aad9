// VELTAGENT when its server dies in the middle of a load: a MariaDB server of the test's own (never
// the shared test server) is killed while a large table goes in. The program must stop with one
// error that names the server, the table and the rows of it that arrived, exit with status 255,
// and leave the tables it finished before as they were; after the server is started again (and has
// recovered), the database holds the finished table whole and exactly the rows the error counted.
#include <gtest/gtest.h>
#include <mysql.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "mysql/sql_recordset.h"
#include "tests/apps/veltagent_run.h"
#include "tests/support/classic_dump_encoder.h"
#include "tests/support/dump_byte_sink.h"
#include "tests/support/fixture_temp_dir.h"
#include "tests/support/private_mariadb.h"
#include "toolkit/tk_text.h"

namespace {

using fv = fixture_value;

constexpr int k_small_rows = 50;
constexpr int k_large_rows = 300000;

// A_DONE (small), B_LARGE (large enough that the load takes seconds), C_AFTER (small): the
// console converts them in this order.
void write_large_dump(const std::string& path) {
    dump_file_sink sink(path);
    dump_header_options options;
    options.session_charset = 873;
    options.database_charset = 873;
    classic_dump_encoder encoder(sink, options);
    encoder.write_header();
    const std::u16string note(90, u'n');
    for (const auto& [name, rows] :
         {std::pair{u"A_DONE", k_small_rows}, std::pair{u"B_LARGE", k_large_rows},
          std::pair{u"C_AFTER", k_small_rows}}) {
        fixture_table table;
        table.name = name;
        table.tablespace = u"USERS";
        table.column(u"ID", "NUMBER(10, 0)", "NOT NULL ENABLE")
            .column(u"NAME", "VARCHAR2(40 BYTE)")
            .column(u"NOTE", "VARCHAR2(100 BYTE)");
        table.primary_key(u"PK_" + std::u16string(name), {u"ID"});
        encoder.begin_table(table);
        encoder.begin_block();
        std::vector<fv> row(3);
        for (int id = 1; id <= rows; ++id) {
            row[0] = fv::number(std::to_string(id));
            row[1] = fv::text(u"row " + tk_widen_ascii(std::to_string(id)));
            row[2] = fv::text(note);
            encoder.write_row(row);
        }
        encoder.end_block();
        encoder.end_table();
    }
    encoder.finish();
}

// A connection of the test's own; queries that fail give nothing (the table may not exist yet,
// the server may be gone).
class watcher {
public:
    explicit watcher(const private_mariadb& server) : m_mysql(mysql_init(nullptr)) {
        m_ok = mysql_real_connect(m_mysql, server.host().c_str(), server.user().c_str(),
                                  server.password().c_str(), nullptr, server.port(), nullptr,
                                  0) != nullptr;
    }
    ~watcher() { mysql_close(m_mysql); }
    watcher(const watcher&) = delete;
    watcher& operator=(const watcher&) = delete;

    bool connected() const { return m_ok; }
    bool exec(const std::string& statement) {
        return mysql_real_query(m_mysql, statement.data(), statement.size()) == 0;
    }
    std::optional<long long> count(const std::string& table) {
        const std::string statement = "SELECT COUNT(*) FROM `lost`.`" + table + "`";
        if (mysql_query(m_mysql, statement.c_str()) != 0)
            return std::nullopt;
        MYSQL_RES* result = mysql_store_result(m_mysql);
        if (result == nullptr)
            return std::nullopt;
        std::optional<long long> value;
        if (MYSQL_ROW row = mysql_fetch_row(result); row != nullptr && row[0] != nullptr) {
            value = std::atoll(row[0]);
        }
        mysql_free_result(result);
        return value;
    }

private:
    MYSQL* m_mysql;
    bool m_ok = false;
};

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// One table after another, or two at once: then the small tables around the large one load
// beside it and are done before the server dies.
struct lost_case {
    const char* name;
    int jobs;
    const char* others;    // what the error says of the other tables
    const char* tables;    // the summary's tables line
    int small_tables_done;  // small tables that arrived whole
};

class server_lost : public testing::TestWithParam<lost_case> {};

TEST_P(server_lost, the_run_stops_with_one_error_exits_255_and_keeps_what_arrived) {
    if (!private_mariadb::available())
        GTEST_SKIP() << "mariadbd is not installed";
    fixture_temp_dir dir("velt_server_lost");
    private_mariadb server(VELT_MARIADB_SCRIPT, dir.path());
    const std::string dump = dir.file("large.dmp");
    write_large_dump(dump);

    sql_test::server_settings settings{server.host(), server.user(), server.password(),
                                       server.port()};
    std::vector<std::string> args{"--src=" + dump, "--dest=lost",
                                  "--jobs=" + std::to_string(GetParam().jobs)};
    for (const std::string& option : agent_server_options(settings)) args.push_back(option);
    agent_run run;
    std::thread agent([&] { run = run_agent(args, dir.file("home")); });

    // Kill the server once a few batches of B_LARGE have arrived, well before its end.
    long long seen = 0;
    {
        watcher watch(server);
        ASSERT_TRUE(watch.connected());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
        while (seen < 5000 && std::chrono::steady_clock::now() < deadline) {
            seen = watch.count("B_LARGE").value_or(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        server.kill();
    }
    agent.join();
    ASSERT_GE(seen, 5000) << "B_LARGE did not start loading:\n" << run.out << run.err;
    ASSERT_LT(seen, k_large_rows) << "the table was loaded before the server could be killed";

    EXPECT_EQ(run.status, 255) << run.out << run.err;
    EXPECT_EQ(occurrences(run.out + run.err, "Error:"), 1u) << run.out << run.err;
    const std::regex message(
        "Lost the connection to the MySQL server 127\\.0\\.0\\.1:" + std::to_string(server.port()) +
        " while converting table B_LARGE \\([^)]+\\): ([0-9]+) of its rows had arrived\\. " +
        std::string(GetParam().others));
    std::smatch found;
    ASSERT_TRUE(std::regex_search(run.err, found, message)) << run.out << run.err;
    const long long arrived = std::atoll(found[1].str().c_str());
    std::printf("%s\n", found[0].str().c_str());
    EXPECT_GT(arrived, 0);
    // The summary counts them too, and the cut table as failed.
    EXPECT_NE(run.err.find(GetParam().tables), std::string::npos) << run.err;
    std::smatch written;
    ASSERT_TRUE(std::regex_search(run.err, written, std::regex("([0-9,]+) written"))) << run.err;
    std::string digits = written[1].str();
    std::erase(digits, ',');
    EXPECT_EQ(std::atoll(digits.c_str()), arrived + GetParam().small_tables_done * k_small_rows)
        << run.err;

    // What the server had committed is there after its recovery: A_DONE whole, the rows of
    // B_LARGE the error counted, nothing of C_AFTER.
    server.restart();
    watcher after(server);
    ASSERT_TRUE(after.connected());
    EXPECT_EQ(after.count("A_DONE"), k_small_rows);
    const long long stored = after.count("B_LARGE").value_or(-1);
    // A statement the server committed just before it died, whose answer never came back, is
    // there without being counted: at most one batch more.
    EXPECT_GE(stored, arrived);
    EXPECT_LE(stored - arrived, static_cast<long long>(sql_recordset::batch_threshold / 100))
        << "stored " << stored << ", counted " << arrived;
    if (GetParam().small_tables_done == 1) {
        EXPECT_EQ(after.count("C_AFTER"), std::nullopt) << "no table after the cut one";
    } else {
        EXPECT_EQ(after.count("C_AFTER"), k_small_rows);
    }
}

INSTANTIATE_TEST_SUITE_P(
    all, server_lost,
    testing::Values(lost_case{"one_table_at_a_time", 1,
                              "The tables converted before it are complete\\.",
                              "1 converted, 0 skipped, 1 failed", 1},
                    lost_case{"two_tables_at_once", 2,
                              "The tables loading with it are cut too \\(the summary counts "
                              "them as failed\\); the tables finished before are complete\\.",
                              "2 converted, 0 skipped, 1 failed", 2}),
    [](const testing::TestParamInfo<lost_case>& i) { return std::string(i.param.name); });

// A server that takes no further connection for a loader of a parallel load: the tables that
// loader gets fail, each with the advice, and the others arrive whole.
TEST(server_limits, tables_of_a_loader_the_server_refuses_fail_with_advice) {
    if (!private_mariadb::available())
        GTEST_SKIP() << "mariadbd is not installed";
    fixture_temp_dir dir("velt_server_limits");
    private_mariadb server(VELT_MARIADB_SCRIPT, dir.path());
    const std::string dump = dir.file("large.dmp");
    write_large_dump(dump);
    {
        // The run's connection and one loader's: the second loader is refused.
        watcher admin(server);
        ASSERT_TRUE(admin.connected());
        for (const char* host : {"127.0.0.1", "localhost"}) {
            ASSERT_TRUE(admin.exec("GRANT USAGE ON *.* TO '" + server.user() + "'@'" + host +
                                   "' WITH MAX_USER_CONNECTIONS 2"));
        }
    }
    sql_test::server_settings settings{server.host(), server.user(), server.password(),
                                       server.port()};
    std::vector<std::string> args{"--src=" + dump, "--dest=lost", "--jobs=2"};
    for (const std::string& option : agent_server_options(settings)) args.push_back(option);
    const agent_run run = run_agent(args, dir.file("home"));

    EXPECT_EQ(run.status, 1) << run.out << run.err;
    const std::string advice =
        ": The server refused a further connection to load this table's rows beside the others (";
    const std::string remedy =
        "): load fewer tables at once (--jobs) or let the server take more connections "
        "(max_connections).";
    int failed = 0;
    watcher after(server);
    ASSERT_TRUE(after.connected());
    for (const auto& [table, rows] : {std::pair{"A_DONE", k_small_rows},
                                      std::pair{"B_LARGE", k_large_rows},
                                      std::pair{"C_AFTER", k_small_rows}}) {
        const size_t at = run.err.find("Error:\n" + std::string(table) + advice);
        if (at == std::string::npos) {
            EXPECT_EQ(after.count(table), rows) << table << ": neither refused nor whole\n"
                                                << run.err;
            continue;
        }
        ++failed;
        EXPECT_NE(run.err.find(remedy, at), std::string::npos) << run.err;
        EXPECT_EQ(after.count(table), 0) << table;
    }
    EXPECT_GE(failed, 1) << run.err;
    EXPECT_NE(run.err.find(std::to_string(3 - failed) + " converted, 0 skipped, " +
                           std::to_string(failed) + " failed"),
              std::string::npos)
        << run.err;
}

}  // namespace

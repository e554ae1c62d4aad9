// convert_bench [MEGABYTES] [FOLDER] [keep]: how fast VELTAGENT loads a large classic dump into the
// private MariaDB server, against the server's own speed at the same rows; and what the
// statistics pass that learns column types before CREATE TABLE costs, against the ALTER TABLE
// after the rows that it replaces.
//
// It streams a generated classic dump of about MEGABYTES (default 1024) into FOLDER (default
// $TMPDIR or /tmp), two tables of the same seven columns (numbers, texts, a date with a time of
// day, a date without one, a primary key) and half of the rows each, converts it with VELTAGENT
// into the database veltbench, one table after another (--jobs=1) and then both at once
// (--jobs=2), then writes the same rows as a mysqldump-style script (extended INSERT statements
// of up to 1 MB between LOCK TABLES and DISABLE KEYS, unique and foreign-key checks off) and
// times the mariadb client replaying it into veltbench_replay over the same kind of connection.
// Prints the times, rows per second, the ratios and VELTAGENT's peak resident memory (wait4's
// ru_maxrss).
//
// The script: VELTAGENT also writes the dump as a MySQL script (--dump, its default settings),
// which the mariadb client replays into veltbench_script; printed with its ratio over the replay
// of the mysqldump-style script of the same rows.
//
// The statistics pass: the table's rows read once more through the reader, decoding only the
// columns whose type depends on their values (here the two dates), as VELTAGENT does before it
// creates the table. The ALTER TABLE it replaces: the date-only column, which a conversion used
// to create as DATETIME and narrow to DATE after the rows, narrowed on a copy of the loaded table
// ("ALTER TABLE ... MODIFY `DUE` DATE"). Both are timed and printed.
//
// Needs the server of scripts/lib/mariadb.sh (VELT_TEST_MYSQL_*); removes its files and databases
// at the end, unless "keep" is given (to profile VELTAGENT on the same dump).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "converter/table_profile.h"
#include "dumpreader/ora_dump_file.h"
#include "dumpreader/ora_dump_reader.h"
#include "model/udb_recordset.h"
#include "tests/support/classic_dump_encoder.h"
#include "tests/support/dump_byte_sink.h"
#include "tests/support/oracle_value_encoding.h"
#include "toolkit/tk_text.h"

extern char** environ;

namespace {

struct row_values {
    char id[16];
    char name[48];
    char amount[24];
    ora_moment created;
    char created_text[24];
    char note[160];
    char qty[8];
    ora_moment due;
    char due_text[16];
};

// Row i of the generated table, the same in the dump and in the script.
void make_row(uint64_t i, row_values& r) {
    std::snprintf(r.id, sizeof r.id, "%llu", static_cast<unsigned long long>(i));
    std::snprintf(r.name, sizeof r.name, "customer %08llu", static_cast<unsigned long long>(i));
    const uint64_t cents = (i * 7919) % 100000000;
    std::snprintf(r.amount, sizeof r.amount, "%llu.%02llu",
                  static_cast<unsigned long long>(cents / 100),
                  static_cast<unsigned long long>(cents % 100));
    r.created.year = 2000 + static_cast<int>(i % 24);
    r.created.month = 1 + static_cast<int>(i % 12);
    r.created.day = 1 + static_cast<int>(i % 28);
    r.created.hour = 1 + static_cast<int>(i % 23);
    r.created.minute = static_cast<int>(i % 60);
    r.created.second = static_cast<int>((i * 7) % 60);
    std::snprintf(r.created_text, sizeof r.created_text, "%04d-%02d-%02d %02d:%02d:%02d",
                  r.created.year, r.created.month, r.created.day, r.created.hour,
                  r.created.minute, r.created.second);
    static const char words[] = "order shipped to the warehouse at the north gate, invoice "
                                "attached, customer asked for a call back before noon; ";
    const size_t length = 80 + i % 41;
    const size_t offset = i % 37;
    for (size_t k = 0; k < length; ++k) r.note[k] = words[(offset + k) % (sizeof words - 1)];
    r.note[length] = 0;
    std::snprintf(r.qty, sizeof r.qty, "%llu", static_cast<unsigned long long>(i % 1000));
    r.due = ora_moment{};
    r.due.year = 2020 + static_cast<int>(i % 5);
    r.due.month = 1 + static_cast<int>((i / 7) % 12);
    r.due.day = 1 + static_cast<int>((i / 3) % 28);
    std::snprintf(r.due_text, sizeof r.due_text, "%04d-%02d-%02d", r.due.year, r.due.month,
                  r.due.day);
}

// The tables of the dump, half of the rows each.
const char16_t* const k_tables[] = {u"ORDERS", u"ORDERS_2"};

fixture_table bench_table(const char16_t* name) {
    fixture_table t;
    t.name = name;
    t.tablespace = u"USERS";
    t.column(u"ID", "NUMBER(10, 0)", "NOT NULL ENABLE")
        .column(u"NAME", "VARCHAR2(40 BYTE)")
        .column(u"AMOUNT", "NUMBER(12, 2)")
        .column(u"CREATED", "DATE")
        .column(u"NOTE", "VARCHAR2(200 BYTE)")
        .column(u"QTY", "NUMBER(6, 0)")
        .column(u"DUE", "DATE");
    t.primary_key(u"PK_" + t.name, {u"ID"});
    return t;
}

// The rows of each table of k_tables.
std::vector<uint64_t> write_dump(const std::string& path, uint64_t target_bytes) {
    dump_file_sink sink(path);
    dump_header_options options;
    options.session_charset = options.database_charset = 873;
    classic_dump_encoder encoder(sink, options);
    encoder.write_header();
    std::vector<uint64_t> counts;
    const uint64_t table_count = std::size(k_tables);
    for (uint64_t k = 0; k < table_count; ++k) {
        const fixture_table table = bench_table(k_tables[k]);
        encoder.begin_table(table);
        encoder.begin_block();
        row_values r{};
        dump_cell cells[7];
        uint64_t rows = 0;
        while (sink.position() < target_bytes * (k + 1) / table_count) {
            make_row(++rows, r);
            const std::vector<uint8_t> id = ora_number_bytes(r.id);
            const std::vector<uint8_t> amount = ora_number_bytes(r.amount);
            const std::vector<uint8_t> created = ora_date_bytes(r.created);
            const std::vector<uint8_t> qty = ora_number_bytes(r.qty);
            const std::vector<uint8_t> due = ora_date_bytes(r.due);
            auto text = [](dump_cell& c, const char* s) {
                c = dump_cell{};
                c.data = reinterpret_cast<const uint8_t*>(s);
                c.size = std::strlen(s);
            };
            auto bytes = [](dump_cell& c, const std::vector<uint8_t>& v) {
                c = dump_cell{};
                c.data = v.data();
                c.size = v.size();
            };
            bytes(cells[0], id);
            text(cells[1], r.name);
            bytes(cells[2], amount);
            bytes(cells[3], created);
            text(cells[4], r.note);
            if (rows % 10 == 0) {
                cells[5] = dump_cell{};
                cells[5].null = true;
            } else {
                bytes(cells[5], qty);
            }
            bytes(cells[6], due);
            encoder.write_cells(cells, 7);
    }
    encoder.end_block();
    encoder.end_table();
    counts.push_back(rows);
    }
    encoder.finish();
    sink.close();
    return counts;
}

// The script's shape, for finding out where the time goes: VELT_BENCH_STATEMENT_BYTES sets the
// size of the INSERT statements (default 1,000,000 as mysqldump writes them), VELT_BENCH_PLAIN
// leaves out LOCK TABLES, DISABLE KEYS and the unique-check switch (VELTAGENT sends none).
size_t statement_bytes() {
    const char* v = std::getenv("VELT_BENCH_STATEMENT_BYTES");
    return v && *v ? std::strtoull(v, nullptr, 10) : 1000000;
}

// `create`: the CREATE TABLE statement of ORDERS, which every table of k_tables shares.
void write_script(const std::string& path, const std::string& create,
                  const std::vector<uint64_t>& counts) {
    const bool plain = std::getenv("VELT_BENCH_PLAIN") != nullptr;
    const size_t limit = statement_bytes();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fputs(plain ? "/*!40101 SET NAMES utf8mb4 */;\n/*!40014 SET FOREIGN_KEY_CHECKS=0 */;\n"
                     : "/*!40101 SET NAMES utf8mb4 */;\n"
                       "/*!40014 SET UNIQUE_CHECKS=0 */;\n/*!40014 SET FOREIGN_KEY_CHECKS=0 */;\n",
               f);
    for (size_t k = 0; k < counts.size(); ++k) {
        const std::string name = tk_to_utf8(k_tables[k]);
        const uint64_t rows = counts[k];
        std::fputs(("DROP TABLE IF EXISTS `" + name + "`;\n").c_str(), f);
        std::string statement_of_table = create;
        statement_of_table.replace(statement_of_table.find("`ORDERS`"), 8, "`" + name + "`");
        std::fputs(statement_of_table.c_str(), f);
        std::fputs(plain ? ";\n"
                         : (";\nLOCK TABLES `" + name + "` WRITE;\n/*!40000 ALTER TABLE `" + name +
                            "` DISABLE KEYS */;\n").c_str(),
                   f);
        std::string statement;
        statement.reserve(1 << 21);
        row_values r{};
        for (uint64_t i = 1; i <= rows; ++i) {
            make_row(i, r);
            statement += statement.empty() ? "INSERT INTO `" + name + "` VALUES (" : std::string(",(");
            statement += r.id;
            statement += ",'";
            statement += r.name;
            statement += "',";
            statement += r.amount;
            statement += ",'";
            statement += r.created_text;
            statement += "','";
            statement += r.note;
            statement += "',";
            statement += i % 10 == 0 ? "NULL" : r.qty;
            statement += ",'";
            statement += r.due_text;
            statement += "')";
            if (statement.size() >= limit || i == rows) {
                statement += ";\n";
                std::fwrite(statement.data(), 1, statement.size(), f);
                statement.clear();
            }
        }
        if (!plain) {
            std::fputs(
                ("/*!40000 ALTER TABLE `" + name + "` ENABLE KEYS */;\nUNLOCK TABLES;\n").c_str(), f);
        }
    }
    std::fclose(f);
}

struct run_result {
    int status = -1;
    double seconds = 0;
    long max_rss_kb = 0;
    double cpu_seconds = 0;  // user + system time of the program itself
    std::string out;
};

run_result run(const std::vector<std::string>& args, const std::string& input,
               const std::string& output) {
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.empty() ? "/dev/null" : input.c_str(),
                                     O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    run_result result;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::perror(argv[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.max_rss_kb = usage.ru_maxrss;
    result.cpu_seconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
                         usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    FILE* f = std::fopen(output.c_str(), "rb");
    if (f) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) result.out.append(buffer, n);
        std::fclose(f);
    }
    return result;
}

// The statistics pass VELTAGENT runs before it creates ORDERS, over the same dump: seconds, and
// the rows it read.
double statistics_pass(const std::string& path, int64_t& rows) {
    ora_dump_reader reader;
    std::unique_ptr<ora_dump_file> file = reader.open(tk_from_utf8(path));
    if (!file) {
        std::fprintf(stderr, "the reader cannot open %s\n", path.c_str());
        std::exit(1);
    }
    std::unique_ptr<udb_recordset> table = file->get_table(u"ORDERS", udb_database::open_structure);
    table_profile profile(u"ORDERS", table->schema());
    const auto start = std::chrono::steady_clock::now();
    profile.run(*table);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rows = profile.rows();
    return seconds;
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

}  // namespace

int main(int argc, char** argv) {
    const uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const std::string folder = argc > 2 ? argv[2] : (env("TMPDIR").empty() ? "/tmp" : env("TMPDIR"));
    const std::string host = env("VELT_TEST_MYSQL_HOST"), port = env("VELT_TEST_MYSQL_PORT"),
                      user = env("VELT_TEST_MYSQL_USER"), password = env("VELT_TEST_MYSQL_PASSWORD");
    if (host.empty() || port.empty()) {
        std::fprintf(stderr, "convert_bench needs the private server: source scripts/lib/mariadb.sh "
                             "and run velt_mariadb_start first.\n");
        return 1;
    }
    const bool keep = argc > 3 && std::strcmp(argv[3], "keep") == 0;
    const std::string base = folder + "/convert_bench_" + std::to_string(getpid());
    const std::string dump = base + ".dmp", script = base + ".sql", log = base + ".log";
    const std::vector<std::string> client = {"/usr/bin/mariadb", "--no-defaults",
                                             "--default-character-set=utf8mb4", "-h" + host,
                                             "-P" + port, "-u" + user, "-p" + password};
    auto sql = [&](const std::string& statement, const std::string& db = {}) {
        std::vector<std::string> a = client;
        a.push_back("--batch");
        a.push_back("--skip-column-names");
        a.push_back("-e");
        a.push_back(statement);
        if (!db.empty()) a.push_back(db);
        std::string out = run(a, "", log).out;
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    };

    std::printf("Generating a classic dump of %llu MB...\n", static_cast<unsigned long long>(megabytes));
    std::fflush(stdout);
    const std::vector<uint64_t> counts = write_dump(dump, megabytes * 1024 * 1024);
    uint64_t rows = 0;
    for (uint64_t n : counts) rows += n;
    std::printf("  %llu rows in %zu tables in %s\n", static_cast<unsigned long long>(rows),
                counts.size(), dump.c_str());
    auto row_count = [&](const std::string& database) {
        std::string statement = "SELECT 0";
        for (const char16_t* table : k_tables) {
            statement += " + (SELECT COUNT(*) FROM `" + tk_to_utf8(table) + "`)";
        }
        return sql(statement, database);
    };

    // VELTAGENT into a fresh veltbench, loading `jobs` tables at once.
    auto convert = [&](int jobs) {
        sql("DROP DATABASE IF EXISTS veltbench");
        std::printf("VELTAGENT --jobs=%d into veltbench...\n", jobs);
        std::fflush(stdout);
        const run_result result =
            run({VELTAGENT_PATH, "--src=" + dump, "--dest=veltbench", "--mysqlh=" + host,
                 "--port=" + port, "--mysqlu=" + user, "--mysqlp=" + password,
                 "--jobs=" + std::to_string(jobs)},
                "", log);
        if (result.status != 0 || result.out.find("Error:") != std::string::npos) {
            std::fprintf(stderr, "VELTAGENT failed (status %d):\n%s\n", result.status,
                         result.out.c_str());
            std::exit(1);
        }
        return result;
    };
    const run_result parallel = convert(2);
    const std::string converted_parallel = row_count("veltbench");
    const run_result agent = convert(1);
    const std::string converted = row_count("veltbench");

    std::printf("The statistics pass over the same rows...\n");
    std::fflush(stdout);
    int64_t pass_rows = 0;
    const double pass_seconds = statistics_pass(dump, pass_rows);
    std::printf("The ALTER TABLE it replaces, on a copy of the loaded table...\n");
    std::fflush(stdout);
    sql("CREATE TABLE ORDERS_OLD LIKE ORDERS", "veltbench");
    sql("ALTER TABLE ORDERS_OLD MODIFY `DUE` DATETIME", "veltbench");
    sql("INSERT INTO ORDERS_OLD SELECT * FROM ORDERS", "veltbench");
    const auto alter_start = std::chrono::steady_clock::now();
    sql("ALTER TABLE ORDERS_OLD MODIFY `DUE` DATE", "veltbench");
    const double alter_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - alter_start).count();
    const std::string altered_type = sql(
        "SELECT DATA_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA='veltbench' AND "
        "TABLE_NAME='ORDERS_OLD' AND COLUMN_NAME='DUE'");
    const std::string created_type = sql(
        "SELECT DATA_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA='veltbench' AND "
        "TABLE_NAME='ORDERS' AND COLUMN_NAME='DUE'");
    std::string create = sql("SHOW CREATE TABLE ORDERS", "veltbench");
    // "ORDERS\tCREATE TABLE ..." with the line breaks escaped by --batch.
    create = create.substr(create.find('\t') + 1);
    for (size_t p; (p = create.find("\\n")) != std::string::npos;) create.replace(p, 2, "\n");

    std::printf("VELTAGENT writing its script...\n");
    std::fflush(stdout);
    const std::string agent_script = base + "_agent.sql";
    const run_result scripted =
        run({VELTAGENT_PATH, "--src=" + dump, "--dump", "--dest=" + agent_script}, "", log);
    if (scripted.status != 0 || scripted.out.find("Error:") != std::string::npos) {
        std::fprintf(stderr, "VELTAGENT --dump failed (status %d):\n%s\n", scripted.status,
                     scripted.out.c_str());
        return 1;
    }
    if (!keep) std::remove(dump.c_str());
    // The mariadb client replays a script into a fresh database: the run and the rows it left.
    auto replay_into = [&](const std::string& database, const std::string& path,
                           std::string& rows_left) {
        sql("DROP DATABASE IF EXISTS " + database);
        sql("CREATE DATABASE " + database);
        std::printf("mariadb client replaying %s into %s...\n", path.c_str(), database.c_str());
        std::fflush(stdout);
        std::vector<std::string> args = client;
        args.push_back(database);
        const run_result result = run(args, path, log);
        rows_left = row_count(database);
        if (!keep) std::remove(path.c_str());
        sql("DROP DATABASE IF EXISTS " + database);
        if (result.status != 0) {
            std::fprintf(stderr, "the replay of %s failed (status %d):\n%s\n", path.c_str(),
                         result.status, result.out.c_str());
            std::exit(1);
        }
        return result;
    };
    std::string script_rows;
    const run_result script_replay = replay_into("veltbench_script", agent_script, script_rows);

    std::printf("Writing the same rows as a mysqldump-style script...\n");
    std::fflush(stdout);
    write_script(script, create, counts);
    std::string replayed;
    const run_result replay = replay_into("veltbench_replay", script, replayed);
    sql("DROP DATABASE IF EXISTS veltbench");
    std::remove(log.c_str());

    const double agent_rate = rows / agent.seconds, replay_rate = rows / replay.seconds;
    std::printf("\nrows: %llu (server counts: converted %s, with --jobs=2 %s, replayed %s)\n",
                static_cast<unsigned long long>(rows), converted.c_str(),
                converted_parallel.c_str(), replayed.c_str());
    std::printf("VELTAGENT --jobs=1: %8.1f s  %10.0f rows/s  peak memory %.1f MB  own CPU %.1f s\n",
                agent.seconds, agent_rate, agent.max_rss_kb / 1024.0, agent.cpu_seconds);
    std::printf("VELTAGENT --jobs=2: %8.1f s  %10.0f rows/s  peak memory %.1f MB  own CPU %.1f s\n",
                parallel.seconds, rows / parallel.seconds, parallel.max_rss_kb / 1024.0,
                parallel.cpu_seconds);
    std::printf("mariadb replay:     %8.1f s  %10.0f rows/s  client CPU %.1f s\n", replay.seconds,
                replay_rate, replay.cpu_seconds);
    std::printf("ratio VELTAGENT / replay: --jobs=1 %.2f, --jobs=2 %.2f (aim: at most 0.80; peak "
                "memory under 64 MB with --jobs=1)\n",
                agent.seconds / replay.seconds, parallel.seconds / replay.seconds);
    std::printf("\nVELTAGENT script: written in %.1f s; replayed in %.1f s (%s rows)\n",
                scripted.seconds, script_replay.seconds, script_rows.c_str());
    std::printf("ratio replay of VELTAGENT's script / replay of the mysqldump-style script: %.2f "
                "(aim: at most 1.10)\n",
                script_replay.seconds / replay.seconds);
    std::printf("\nstatistics pass before CREATE TABLE: %8.1f s  %10.0f rows/s  (%lld rows; DUE "
                "created as %s)\n",
                pass_seconds, pass_rows / pass_seconds, static_cast<long long>(pass_rows),
                created_type.c_str());
    std::printf("ALTER TABLE after the rows it replaces: %6.1f s  (DUE DATETIME -> %s)\n",
                alter_seconds, altered_type.c_str());
    std::printf("ratio pass / ALTER TABLE: %.2f (aim: below 1)\n", pass_seconds / alter_seconds);
    return 0;
}

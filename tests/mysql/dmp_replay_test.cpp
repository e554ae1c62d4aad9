// The script writer against a real server: a script replayed with the mariadb command-line client
// must give the same tables, indexes, foreign keys and rows as the server writer loading the same
// schema and records directly. Needs the private MariaDB server (VELT_TEST_MYSQL_*).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "model/udb_column.h"
#include "model/udb_field.h"
#include "model/udb_index.h"
#include "model/udb_record.h"
#include "model/udb_relationship.h"
#include "model/udb_schema.h"
#include "mysql/dmp_database.h"
#include "mysql/sql_database.h"
#include "mysql/sql_engine.h"
#include "mysql/sql_recordset.h"
#include "tests/mysql/sql_test_server.h"
#include "toolkit/error_handler.h"
#include "toolkit/tk_text.h"
#include "values/ole_variant.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using sql_test::server_settings;
using row_set = sql_test::rows;

// Fails the test on anything the writers report to the error handler.
class failing_front_end : public error_front_end {
public:
    void internal_error(const std::string& text) override { ADD_FAILURE() << text; }
    void report(error_handler&, int32_t level, const std::string& message, bool) override {
        ADD_FAILURE() << "level " << level << ": " << message;
    }
};

// Replays a script with the command-line client; returns its exit status and what it printed.
int replay(const server_settings& s, const fs::path& script, const std::vector<std::string>& extra,
           std::string& output) {
    const fs::path log = script.string() + ".log";
    std::vector<std::string> args = {
        "mariadb", "--no-defaults",  "-h", s.host, "-P", std::to_string(s.port), "-u",
        s.user,    "-p" + s.password};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, script.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "mariadb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        output = "cannot start mariadb";
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream in(log);
    std::ostringstream text;
    text << in.rdbuf();
    output = text.str();
    fs::remove(log);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}


// One table of the scenario: its structure and a way to make its records afresh (the server
// writer converts records in place).
struct table_def {
    std::u16string name;
    std::vector<udb_column> columns;
    udb_indexes indexes;
    std::vector<std::vector<ole_variant>> rows;
};

udb_column col(const char16_t* name, VARTYPE type, int32_t size, bool not_null = false,
               int32_t flags = 0, const ole_variant& def = ole_variant()) {
    return udb_column(size, name, type, not_null, false, def, flags);
}

std::vector<uint8_t> big_blob() {
    // Larger than the 327,680 bytes a printed byte array is capped at.
    std::vector<uint8_t> bytes(400000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>((i * 31) ^ (i >> 9));
    return bytes;
}

const std::u16string nul_text(u"a\0b", 3);
const std::u16string non_bmp_text = u"\U0001F600 smile \u00e4\u4e2d";

std::vector<table_def> scenario() {
    std::vector<table_def> tables(2);
    table_def& dept = tables[0];
    dept.name = u"DEPT";
    dept.columns = {col(u"ID", VT_I4, 4, true), col(u"NAME", VT_BSTR, 40),
                    col(u"CODE", VT_BSTR, 10, true, 0, ole_variant(u"n/a"))};
    dept.indexes.add(udb_index{u"PK_DEPT", true, true, {u"ID"}});
    dept.rows = {{ole_variant(10), ole_variant(u"Sales"), ole_variant(u"S")},
                 {ole_variant(20), ole_variant(u"R&D 'lab'"), ole_variant()}};

    table_def& emp = tables[1];
    emp.name = u"EMP";
    emp.columns = {
        col(u"ID", VT_I4, 4, true),
        col(u"DEPT_ID", VT_I4, 4),
        col(u"NAME", VT_BSTR, 100),
        col(u"NOTE", VT_BSTR, 0),
        col(u"PHOTO", VT_BLOB, 0),
        col(u"HIRED", VT_DATE, 0, false, udb_column::date_only),
        col(u"UPDATED", VT_DATE, 0, false, udb_column::date_and_time),
        col(u"SALARY", VT_DECIMAL, 0, false, udb_column::decimal_flags(10, 2)),
        col(u"RATE", VT_R8, 8),
        col(u"X#Y", VT_I2, 2),
        col(u"BOSS", VT_I4, 4),
    };
    emp.indexes.add(udb_index{u"PK_EMP", true, true, {u"ID"}});
    emp.indexes.add(udb_index{u"IX_NAME", false, false, {u"NAME"}});
    emp.indexes.add(udb_index{u"UQ_XY", true, false, {u"X#Y", u"ID"}});
    emp.rows = {
        {ole_variant(1), ole_variant(10), ole_variant(u"O'Brien \\ back"),
         ole_variant(u"note with 'quotes', \\backslashes\\ and \"double\" quotes"),
         ole_variant(big_blob()), ole_variant(ole_make_systemtime(2004, 5, 6)),
         ole_variant(ole_make_systemtime(2004, 5, 6, 7, 8, 9)),
         ole_variant::from_string("1234.50", VT_DECIMAL), ole_variant(1.5),
         ole_variant(static_cast<short>(7)), ole_variant()},
        {ole_variant(2), ole_variant(), ole_variant(nul_text), ole_variant(non_bmp_text),
         ole_variant(std::vector<uint8_t>{0x00, 0xFF, 0x27, 0x5C}), ole_variant(), ole_variant(),
         ole_variant(), ole_variant(), ole_variant(), ole_variant(1)},
        {ole_variant(3), ole_variant(20), ole_variant(u""), ole_variant(), ole_variant(),
         ole_variant(ole_make_systemtime(1999, 12, 31)),
         ole_variant(ole_make_systemtime(2000, 1, 1, 23, 59, 58)),
         ole_variant::from_string("-0.01", VT_DECIMAL), ole_variant(-2.25e10),
         ole_variant(static_cast<short>(-1)), ole_variant(1)},
    };
    return tables;
}

std::vector<udb_relationship> scenario_keys() {
    return {
        {u"FK_EMP_DEPT", u"", u"EMP", u"DEPT", u"", {u"DEPT_ID"}, {u"ID"}},
        {u"FK_EMP_BOSS", u"", u"EMP", u"EMP", u"", {u"BOSS"}, {u"ID"}},
    };
}

// A key over a column that got a safe name (X#Y became X_Y), whose columns already lead the
// unique index UQ_XY.
std::vector<udb_relationship> renamed_column_keys() {
    return {{u"FK_EMP_XY", u"", u"EMP", u"EMP", u"", {u"X#Y", u"ID"}, {u"X#Y", u"ID"}}};
}

void load(udb_database& db, const std::vector<table_def>& tables) {
    for (const table_def& t : tables) {
        udb_schema schema(true);
        for (const udb_column& c : t.columns) schema.add(std::make_unique<udb_column>(c));
        std::unique_ptr<udb_recordset> rs = db.create_table(t.name, schema, t.indexes);
        ASSERT_NE(rs, nullptr);
        for (const std::vector<ole_variant>& values : t.rows) {
            udb_record record;
            for (size_t i = 0; i < values.size(); ++i) {
                record.add(std::make_unique<udb_field>(t.columns[i].name(), t.columns[i].size(),
                                                       values[i]));
            }
            rs->append_record(record);
        }
        if (auto* server = dynamic_cast<sql_recordset*>(rs.get()))
            server->clean();
    }
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

class dmp_replay_test : public sql_test::settings_test {
protected:
    void SetUp() override {
        settings_test::SetUp();
        if (IsSkipped())
            return;
        m_prefix = sql_test::unique_name("");
        m_dir = fs::temp_directory_path() / (m_prefix + "scripts");
        fs::create_directories(m_dir);
        m_probe = std::make_unique<sql_test::probe>(settings, "");
        m_handler = std::make_unique<error_handler>(k_mysql_error_text_count, k_mysql_error_texts,
                                                    m_front_end);
        m_engine = std::make_unique<sql_engine>();
        m_engine->connect(settings.host, settings.user, settings.password, settings.port);
    }
    void TearDown() override {
        if (m_probe) {
            for (const std::string& db : m_databases)
                m_probe->query("DROP DATABASE IF EXISTS `" + db + "`");
        }
        m_engine.reset();
        m_handler.reset();
        m_probe.reset();
        if (!m_dir.empty())
            fs::remove_all(m_dir);
    }

    void load_both(const std::string& server_db, const std::string& script_db,
                   const std::vector<udb_relationship>& keys);

    // A script that creates its database (after dropping it, with `drop_db`) and the table `t`
    // with its rows.
    fs::path write_script(const std::string& script_db, const table_def& t, bool drop_db = false) {
        const fs::path script = m_dir / (script_db + ".sql");
        dmp_settings options;
        options.b_create_db = true;
        options.b_drop_db = drop_db;
        std::unique_ptr<dmp_database> db =
            m_engine->create_dump(tk_from_utf8(script.string()), options);
        load(*db, {t});
        db->close();
        return script;
    }

    std::string database(const std::string& suffix) {
        const std::string name = m_prefix + suffix;
        m_databases.push_back(name);
        m_probe->query("DROP DATABASE IF EXISTS `" + name + "`");
        return name;
    }

    std::string m_prefix;
    fs::path m_dir;
    std::vector<std::string> m_databases;
    failing_front_end m_front_end;
    std::unique_ptr<sql_test::probe> m_probe;
    std::unique_ptr<error_handler> m_handler;
    std::unique_ptr<sql_engine> m_engine;
};

// Loads the tables and keys once through the server writer into `server_db` and once through a
// script (which creates `script_db` itself) replayed with the command-line client.
void dmp_replay_test::load_both(const std::string& server_db, const std::string& script_db,
                                const std::vector<udb_relationship>& keys) {
    const std::vector<table_def> tables = scenario();
    {
        std::unique_ptr<sql_database> db = m_engine->create_db(tk_from_utf8(server_db));
        load(*db, tables);
        db->create_relationships(keys);
    }
    const uint32_t server_version = m_engine->server_version();
    const fs::path script = m_dir / (script_db + ".sql");
    {
        dmp_settings options;
        options.b_create_db = true;
        options.title = "Veltrane 4.1 ";
        std::unique_ptr<dmp_database> db =
            m_engine->create_dump(tk_from_utf8(script.string()), options);
        load(*db, tables);
        db->create_relationships(keys);
        db->close();
    }
    m_engine->set_server_version(server_version);
    std::string output;
    // Replayed as a user would: the client's and the session's character sets as they come (the
    // script sets its own and declares its text utf8mb4).
    ASSERT_EQ(replay(settings, script, {}, output), 0) << output;
}

TEST_F(dmp_replay_test, replayed_script_equals_the_server_writer) {
    const std::string server_db = database("srv");
    const std::string script_db = database("dmp");
    ASSERT_NO_FATAL_FAILURE(load_both(server_db, script_db, scenario_keys()));

    for (const char* table : {"DEPT", "EMP"}) {
        SCOPED_TRACE(table);
        const auto both = [&](const std::string& sql_of_db) {
            return std::make_pair(
                m_probe->query(sql_of_db + "`" + server_db + "`.`" + table + "`"),
                m_probe->query(sql_of_db + "`" + script_db + "`.`" + table + "`"));
        };
        const auto columns = both("SHOW FULL COLUMNS FROM ");
        EXPECT_FALSE(columns.first.empty());
        EXPECT_EQ(columns.first, columns.second);
        auto indexes = both("SHOW INDEX FROM ");
        // The statistics of a fresh table may differ; the definition may not.
        for (auto* side : {&indexes.first, &indexes.second}) {
            for (auto& row : *side) row.at(6) = std::nullopt;
        }
        EXPECT_FALSE(indexes.first.empty());
        EXPECT_EQ(indexes.first, indexes.second);
        EXPECT_EQ(both("SHOW CREATE TABLE ").first, both("SHOW CREATE TABLE ").second);
        const auto data = both("SELECT * FROM ");
        EXPECT_FALSE(data.first.empty());
        EXPECT_EQ(data.first, data.second);
    }
    const auto keys = [&](const std::string& db) {
        return m_probe->query(
            "SELECT CONSTRAINT_NAME, TABLE_NAME, COLUMN_NAME, ORDINAL_POSITION, "
            "REFERENCED_TABLE_NAME, REFERENCED_COLUMN_NAME FROM "
            "information_schema.KEY_COLUMN_USAGE "
            "WHERE TABLE_SCHEMA = '" +
            db +
            "' AND REFERENCED_TABLE_NAME IS NOT NULL "
            "ORDER BY 1, 4");
    };
    EXPECT_EQ(keys(server_db).size(), 2u);
    EXPECT_EQ(keys(server_db), keys(script_db));

    // And both hold what was given, not merely the same thing.
    const row_set values = m_probe->query(
        "SELECT ID, HEX(NAME), NOTE, PHOTO, HIRED, UPDATED, "
        "SALARY, `X_Y` FROM `" +
        script_db + "`.`EMP` ORDER BY ID");
    ASSERT_EQ(values.size(), 3u);
    const std::string blob = [] {
        const std::vector<uint8_t> b = big_blob();
        return std::string(b.begin(), b.end());
    }();
    EXPECT_EQ(values[0][1], hex("O'Brien \\ back"));
    EXPECT_EQ(values[0][3], blob);
    EXPECT_EQ(values[0][4], "2004-05-06");
    EXPECT_EQ(values[0][5], "2004-05-06 07:08:09");
    EXPECT_EQ(values[0][6], "1234.50");
    EXPECT_EQ(values[1][1], std::string("610062"));
    EXPECT_EQ(values[1][2], tk_to_utf8(non_bmp_text));
    EXPECT_EQ(values[1][3], std::string("\x00\xFF\x27\x5C", 4));
    EXPECT_EQ(values[1][4], std::nullopt);
    EXPECT_EQ(values[1][7], std::nullopt);
    EXPECT_EQ(values[2][1], std::string(""));
    EXPECT_EQ(values[2][2], std::nullopt);
    EXPECT_EQ(values[2][6], "-0.01");
    const row_set dept = m_probe->query("SELECT CODE FROM `" + script_db + "`.`DEPT` ORDER BY ID");
    ASSERT_EQ(dept.size(), 2u);
    EXPECT_EQ(dept[1][0], "n/a");  // an empty value in a NOT NULL column takes the default
}

// A script of multi-row INSERTs (several per table under a small bound, MyISAM tables with their
// keys off while the rows arrive) replays into the same rows as the server writer, and the
// session it ran in has its checks and autocommit back afterwards.
TEST_F(dmp_replay_test, multi_row_inserts_replay_and_give_the_session_its_settings_back) {
    const std::string server_db = database("srvmr");
    const std::string script_db = database("dmpmr");
    std::vector<table_def> tables = scenario();
    // Enough rows for several statements per table.
    for (int i = 100; i < 400; ++i) {
        tables[0].rows.push_back({ole_variant(i), ole_variant(std::u16string(i % 40, u'q')),
                                  ole_variant(u"c'\\")});
    }
    {
        std::unique_ptr<sql_database> db = m_engine->create_db(tk_from_utf8(server_db));
        load(*db, tables);
    }
    const uint32_t server_version = m_engine->server_version();
    const int32_t table_type = m_engine->table_type();
    const fs::path script = m_dir / (script_db + ".sql");
    {
        dmp_settings options;
        options.b_create_db = true;
        options.insert_bytes = 4096;
        m_engine->set_table_type(sql_engine::myisam);
        std::unique_ptr<dmp_database> db =
            m_engine->create_dump(tk_from_utf8(script.string()), options);
        load(*db, tables);
        db->create_relationships(scenario_keys());
        db->close();
    }
    m_engine->set_server_version(server_version);
    m_engine->set_table_type(table_type);
    {
        std::ifstream in(script);
        std::string line;
        int inserts = 0;
        while (std::getline(in, line)) inserts += line.rfind("INSERT INTO `DEPT`", 0) == 0;
        EXPECT_GT(inserts, 2);
    }
    // The replay and, in the same session, what its settings are afterwards.
    const fs::path with_probe = m_dir / (script_db + "_probe.sql");
    {
        std::ifstream in(script, std::ios::binary);
        std::ofstream out(with_probe, std::ios::binary);
        out << in.rdbuf()
            << "SELECT @@FOREIGN_KEY_CHECKS, @@UNIQUE_CHECKS, @@AUTOCOMMIT, "
               "@@SESSION.sql_mode = @@GLOBAL.sql_mode;\n";
    }
    std::string output;
    ASSERT_EQ(replay(settings, with_probe, {"-N", "-B"}, output), 0) << output;
    EXPECT_EQ(output, "1\t1\t1\t1\n");
    for (const char* table : {"DEPT", "EMP"}) {
        SCOPED_TRACE(table);
        const std::string select = std::string("SELECT * FROM `%s`.`") + table + "` ORDER BY 1";
        const auto of = [&](const std::string& db) {
            std::string q = select;
            q.replace(q.find("%s"), 2, db);
            return m_probe->query(q);
        };
        const row_set server_rows = of(server_db);
        EXPECT_EQ(server_rows.size(), table == std::string("DEPT") ? 302u : 3u);
        EXPECT_EQ(server_rows, of(script_db));
    }
    EXPECT_EQ(m_probe->query("SELECT ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" +
                             script_db + "' AND TABLE_NAME = 'DEPT'")
                  .at(0)
                  .at(0),
              "MyISAM");
}

// Both writers must see that an index already leads with the key's columns, although the key
// names them by their source names and the table by their MySQL names.
TEST_F(dmp_replay_test, a_key_over_a_renamed_column_gets_no_second_index) {
    const std::string server_db = database("srvfk");
    const std::string script_db = database("dmpfk");
    ASSERT_NO_FATAL_FAILURE(load_both(server_db, script_db, renamed_column_keys()));
    const auto indexes = [&](const std::string& db) {
        return m_probe->query(
            "SELECT INDEX_NAME, SEQ_IN_INDEX, COLUMN_NAME FROM "
            "information_schema.STATISTICS WHERE TABLE_SCHEMA = '" +
            db + "' AND TABLE_NAME = 'EMP' ORDER BY 1, 2");
    };
    EXPECT_EQ(indexes(script_db).size(), 4u);  // PRIMARY, IX_NAME and the two columns of UQ_XY
    EXPECT_EQ(indexes(server_db), indexes(script_db));
    const std::string fk_count =
        "SELECT COUNT(*) FROM information_schema.REFERENTIAL_CONSTRAINTS "
        "WHERE CONSTRAINT_SCHEMA = '";
    EXPECT_EQ(m_probe->query(fk_count + script_db + "'").at(0).at(0), "1");
    EXPECT_EQ(m_probe->query(fk_count + server_db + "'").at(0).at(0), "1");
}

// Replayed with no database selected, a script that creates its database puts its table into
// the database named after the file and leaves the tables the database held already; with the
// drop chosen the old database goes first, its own tables with it.
TEST_F(dmp_replay_test, create_database_keeps_an_existing_database_unless_the_drop_is_chosen) {
    const std::string script_db = database("cdb");
    table_def t;
    t.name = u"T";
    t.columns = {col(u"ID", VT_I4, 4, true)};
    t.rows = {{ole_variant(1)}, {ole_variant(2)}};
    const auto mine_tables = [&] {
        return m_probe
            ->query("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" +
                    script_db + "' AND TABLE_NAME = 'MINE'")
            .at(0)
            .at(0);
    };
    struct replay_case {
        const char* name;
        bool database_before;
        bool drop;
        const char* mine_after;
    };
    for (const replay_case& c : {replay_case{"no database yet", false, false, "0"},
                                 replay_case{"an existing database", true, false, "1"},
                                 replay_case{"an existing database dropped", true, true, "0"}}) {
        SCOPED_TRACE(c.name);
        m_probe->query("DROP DATABASE IF EXISTS `" + script_db + "`");
        if (c.database_before) {
            m_probe->query("CREATE DATABASE `" + script_db + "`");
            m_probe->query("CREATE TABLE `" + script_db + "`.`MINE` (ID INT)");
        }
        const fs::path script = write_script(script_db, t, c.drop);
        std::string output;
        ASSERT_EQ(replay(settings, script, {}, output), 0) << output;
        EXPECT_EQ(m_probe->query("SELECT COUNT(*) FROM `" + script_db + "`.`T`").at(0).at(0),
                  "2");
        EXPECT_EQ(mine_tables(), c.mine_after);
    }
}

// A 4-byte character (beyond the Basic Multilingual Plane) arrives whole from a script, even on a
// server where "utf8" means the 3-byte set: a new-syntax script declares its text utf8mb4.
TEST_F(dmp_replay_test, a_four_byte_character_arrives_where_utf8_is_the_three_byte_set) {
    const std::string script_db = database("mb3");
    table_def t;
    t.name = u"T";
    t.columns = {col(u"ID", VT_I4, 4, true), col(u"TXT", VT_BSTR, 20)};
    t.rows = {{ole_variant(1), ole_variant(u"\u00e4")},
              {ole_variant(2), ole_variant(non_bmp_text)}};
    const fs::path script = write_script(script_db, t);
    std::string output;
    ASSERT_EQ(replay(settings, script,
                     {"--default-character-set=utf8mb4",
                      "--init-command=SET SESSION old_mode='UTF8_IS_UTF8MB3'"},
                     output),
              0)
        << output;
    const row_set stored =
        m_probe->query("SELECT ID, TXT FROM `" + script_db + "`.`T` ORDER BY ID");
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0][1], "\xC3\xA4");
    EXPECT_EQ(stored[1][1], tk_to_utf8(non_bmp_text));
}

// The script names its character set itself: a client whose default is latin1 must not read the
// UTF-8 bytes of the file as latin1 characters, in values, defaults or names.
TEST_F(dmp_replay_test, a_client_defaulting_to_latin1_stores_the_exact_text) {
    const std::string script_db = database("latin1");
    const std::u16string text = u"Zo\u00eb \u00dcnal \u0133 \u20ac";
    table_def t;
    t.name = u"T";
    t.columns = {col(u"ID", VT_I4, 4, true), col(u"NAME", VT_BSTR, 40), col(u"NOTE", VT_BSTR, 0),
                 col(u"GR\u00d6SSE", VT_BSTR, 10, true, 0, ole_variant(u"\u00e9t\u00e9"))};
    t.rows = {{ole_variant(1), ole_variant(text), ole_variant(text), ole_variant()}};
    const fs::path script = write_script(script_db, t);
    std::string output;
    ASSERT_EQ(replay(settings, script, {"--default-character-set=latin1"}, output), 0) << output;
    const row_set stored = m_probe->query(
        "SELECT NAME, NOTE, CHAR_LENGTH(NAME), `GR\xC3\x96SSE` FROM `" + script_db + "`.`T`");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0][0], tk_to_utf8(text));
    EXPECT_EQ(stored[0][1], tk_to_utf8(text));
    EXPECT_EQ(stored[0][2], std::to_string(text.size()));
    EXPECT_EQ(stored[0][3], "\xC3\xA9t\xC3\xA9");
}

}  // namespace

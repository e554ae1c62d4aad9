// The dump-script writer: the exact bytes of small scripts under every option, both syntaxes and
// both line-break styles, the foreign-key section, value literals as they reach the file, and
// the failures of a script that cannot be created or written.
#include "mysql/dmp_database.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "model/udb_column.h"
#include "model/udb_field.h"
#include "model/udb_index.h"
#include "model/udb_record.h"
#include "model/udb_relationship.h"
#include "model/udb_schema.h"
#include "mysql/dmp_recordset.h"
#include "mysql/sql_engine.h"
#include "toolkit/tk_exception.h"
#include "toolkit/tk_text.h"
#include "values/ole_variant.h"

namespace fs = std::filesystem;

namespace {

// Opens in binary mode so CR bytes reach the comparison unchanged; the whole file comes back as
// one string.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Inserts a CR before every LF, so "a\nb\n" becomes "a\r\nb\r\n"; with crlf false the text is
// returned as it is. The input must hold no CR of its own, or the result would carry a doubled CR.
std::string with_line_end(const std::string& lf_text, bool crlf) {
    if (!crlf)
        return lf_text;
    std::string out;
    for (char c : lf_text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// The local date as month/day/year with leading zeros, for example May 6 2004 gives "05/06/2004".
// tm_mon counts from 0 and tm_year from 1900, hence the +1 and +1900.
std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", parts.tm_mon + 1, parts.tm_mday,
                  parts.tm_year + 1900);
    return text;
}

// The header of a script: how to replay it (without a database on the command line when the
// script creates its own); an old-syntax one also says what that syntax cannot carry.
std::string header(const std::string& path, const std::string& date, bool new_ver = true,
                   bool creates_database = false) {
    // Only the last path component goes into the replay command, while the "File name" line
    // carries the full path: "/tmp/x/db.sql" gives "db.sql" for the command.
    const std::string file = fs::path(path).filename().string();
    return "# File name: " + path + "\n# Creation date: " + date +
           "\n# Created by Veltrane 4.1 \n"
           "# --------------------------------------------------\n" +
           (creates_database ? "# Replay it with: mariadb -u USER -p < " + file + "\n"
                             : "# Replay it into a database with: mariadb -u USER -p DATABASE < " +
                                   file + "\n") +
           (new_ver ? ""
                    : "# MySQL syntax before 4.1: no character sets (text is written as UTF-8 "
                      "bytes), no fractions of seconds (they are cut), no foreign keys.\n");
}

// Argument order follows the udb_column constructor: size comes first, then name, type and
// not_null, then a fixed false, the default and the flags.
std::unique_ptr<udb_column> column(const char16_t* name, VARTYPE type, int32_t size,
                                   bool not_null = false, const ole_variant& def = ole_variant(),
                                   int32_t flags = 0) {
    return std::make_unique<udb_column>(size, name, type, not_null, false, def, flags);
}

// Fields are named F0, F1, … by position and keep the order of `values`, which is the order the
// dump writes them in.
std::unique_ptr<udb_record> record(std::vector<ole_variant> values) {
    auto r = std::make_unique<udb_record>();
    for (size_t i = 0; i < values.size(); ++i) {
        r->add(std::make_unique<udb_field>(u"F" + tk_widen_ascii(std::to_string(i)), 0, values[i]));
    }
    return r;
}

// A folder of its own per test, removed at the end.
class dmp_test : public ::testing::Test {
protected:
    // The folder name joins the process id and the test name, so concurrent runs and different
    // tests never share a folder; remove_all first clears whatever an earlier run with the same id
    // left. Each test gets a fresh engine set to InnoDB, which the expected "ENGINE=InnoDB" lines
    // depend on.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = fs::temp_directory_path() /
                ("velt_dmp_" + std::to_string(getpid()) + "_" + info->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_engine = std::make_unique<sql_engine>();
        m_engine->set_table_type(sql_engine::innodb);
    }
    // The engine goes first, so nothing is held on the folder when it is removed. Owner
    // permissions are restored before the removal, and errors are swallowed through the error_code
    // overloads so TearDown itself cannot throw.
    void TearDown() override {
        m_engine.reset();
        std::error_code ignored;
        fs::permissions(m_dir, fs::perms::owner_all, ignored);
        fs::remove_all(m_dir, ignored);
    }

    // insert_bytes and b_one_row_insert keep their defaults unless a test sets them afterwards.
    // The title must match the header's "Created by Veltrane 4.1 " line exactly, trailing space
    // included.
    static dmp_settings settings(bool new_ver, bool lock, bool comments, bool create_db,
                                 bool create_tab, int32_t line_break, bool drop_db = false) {
        dmp_settings s;
        s.line_break = line_break;
        s.b_new_ver = new_ver;
        s.b_add_lock = lock;
        s.b_ins_comments = comments;
        s.b_create_db = create_db;
        s.b_drop_db = drop_db;
        s.b_create_tab = create_tab;
        s.title = "Veltrane 4.1 ";
        return s;
    }

    // The table T of ID (INT NOT NULL) and NAME (VARCHAR(20)) with the row (1, 'x').
    void write_t(dmp_database& db) {
        udb_schema schema(true);
        schema.add(column(u"ID", VT_I4, 4, true));
        schema.add(column(u"NAME", VT_BSTR, 20));
        // No indexes are given, so the expected CREATE TABLE text has no key lines.
        std::unique_ptr<udb_recordset> rs = db.create_table(u"T", schema, udb_indexes());
        // ASSERT_NE in a void helper returns from the helper only; the calling test keeps running
        // and then fails on its comparisons.
        ASSERT_NE(rs, nullptr);
        auto row = record({ole_variant(1), ole_variant(u"x")});
        // This single row becomes the "INSERT INTO T VALUES(1, 'x')" line that rows_of_t expects.
        rs->append_record(*row);
    }

    fs::path m_dir;
    std::unique_ptr<sql_engine> m_engine;
};

// One row of the option table: which of the settings flags are on and the exact text expected
// between the header and the closing session lines.
struct script_case {
    const char* label;
    bool new_ver, lock, comments, create_db, create_tab;
    // What follows the header (present when comments are on), with LF line ends.
    std::string body;
    // Defaults to false, so only the cases that drop the database name it in their initializer.
    bool drop_db = false;
};

// New syntax quotes names with backquotes and gives the text column CHARACTER SET utf8mb4 followed
// by a space before the line end. The ENGINE name comes from the table type set in SetUp.
const std::string new_t_structure =
    "DROP TABLE IF EXISTS `T`;\n"
    "CREATE TABLE `T` (\n"
    "  `ID` INT NOT NULL,\n"
    "  `NAME` VARCHAR(20) CHARACTER SET utf8mb4 \n"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;\n";
// Old syntax writes names bare, gives no character set and always says TYPE=MyISAM, even though
// SetUp chose InnoDB.
const std::string old_t_structure =
    "DROP TABLE IF EXISTS T;\n"
    "CREATE TABLE T (\n"
    "  ID INT NOT NULL,\n"
    "  NAME VARCHAR(20)\n"
    ") TYPE=MyISAM;\n";
// Right after the header, new syntax only: the server reads the script as UTF-8 whatever the
// client's default character set.
const std::string set_names = "/*!40101 SET NAMES utf8 */;\n/*!50503 SET NAMES utf8mb4 */;\n";
// Every script turns the checks and autocommit off at its start and gives the session its own
// settings back at its end.
const std::string session_off =
    "/*!40014 SET @OLD_UNIQUE_CHECKS=@@UNIQUE_CHECKS, UNIQUE_CHECKS=0 */;\n"
    "/*!40014 SET @OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0 */;\n"
    "/*!40014 SET @OLD_AUTOCOMMIT=@@AUTOCOMMIT, AUTOCOMMIT=0 */;\n"
    "/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */;\n";
// Restores the four settings in the reverse order of session_off.
const std::string session_back =
    "/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;\n"
    "/*!40014 SET AUTOCOMMIT=@OLD_AUTOCOMMIT */;\n"
    "/*!40014 SET FOREIGN_KEY_CHECKS=@OLD_FOREIGN_KEY_CHECKS */;\n"
    "/*!40014 SET UNIQUE_CHECKS=@OLD_UNIQUE_CHECKS */;\n";
// A new-syntax script between its opening lines (SET NAMES, the session settings) and its
// closing ones, which must be there.
std::string after_set_names(const std::string& text) {
    // rfind(start, 0) == 0 is a starts-with test: it can only match at position 0.
    const std::string start = set_names + session_off;
    const bool opens = text.rfind(start, 0) == 0;
    EXPECT_TRUE(opens) << text;
    const bool closes = text.size() >= session_back.size() &&
                        text.compare(text.size() - session_back.size(), std::string::npos,
                                     session_back) == 0;
    EXPECT_TRUE(closes) << text;
    // When either end is wrong the whole text is returned, so the caller's EXPECT_EQ prints
    // everything rather than a slice. For a good script only the middle is kept, from just after
    // the opening lines to just before session_back.
    return opens && closes ? text.substr(start.size(),
                                         text.size() - start.size() - session_back.size())
                           : text;
}
// Each comment block opens and closes with an empty line; these appear only when b_ins_comments is
// on.
const std::string structure_comment = "\n#\n# Table structure for table 'T'\n#\n\n";
const std::string data_comment = "\n#\n# Dumping data for table 'T'\n#\n\n";

// The rows of T: with the lock or without, its COMMIT (InnoDB, the new syntax: after its first
// statement, here its only one), and for MyISAM (the old syntax) the keys off while they arrive.
std::string rows_of_t(bool new_ver, bool lock) {
    // rows_of_t(false, true) yields "LOCK TABLES T WRITE;", DISABLE KEYS, the INSERT, ENABLE KEYS,
    // "COMMIT;" and "UNLOCK TABLES;", in that order.
    const std::string t = new_ver ? "`T`" : "T";
    std::string out = lock ? "LOCK TABLES " + t + " WRITE;\n" : "";
    if (!new_ver) out += "/*!40000 ALTER TABLE T DISABLE KEYS */;\n";
    out += "INSERT INTO " + t + " VALUES(1, 'x');\n";
    if (!new_ver) out += "/*!40000 ALTER TABLE T ENABLE KEYS */;\n";
    out += "COMMIT;\n";
    if (lock) out += "UNLOCK TABLES;\n";
    return out;
}

// The database name `db` comes from the script file db.sql. CREATE DATABASE and USE appear only
// when both create_db and create_tab are set, and DROP DATABASE appears only when drop_db is also
// set.
const script_case script_cases[] = {
    {"everything, new syntax", true, true, true, true, true,
     "\nCREATE DATABASE IF NOT EXISTS `db`;\nUSE `db`;\n" + structure_comment + new_t_structure +
         data_comment + rows_of_t(true, true)},
    {"everything, old syntax", false, true, true, true, true,
     "\nCREATE DATABASE IF NOT EXISTS db;\nUSE db;\n" + structure_comment + old_t_structure +
         data_comment + rows_of_t(false, true)},
    {"the database dropped first", true, false, false, true, true,
     "\nDROP DATABASE IF EXISTS `db`;\nCREATE DATABASE IF NOT EXISTS `db`;\nUSE `db`;\n" +
         new_t_structure + rows_of_t(true, false),
     true},
    {"a drop without the database statements drops nothing", true, false, false, false, true,
     new_t_structure + rows_of_t(true, false), true},
    {"nothing but rows", true, false, false, false, false, rows_of_t(true, false)},
    {"nothing but rows, old syntax", false, false, false, false, false, rows_of_t(false, false)},
    {"lock only", true, true, false, false, false, rows_of_t(true, true)},
    {"comments only", true, false, true, false, false, data_comment + rows_of_t(true, false)},
    {"database without tables writes no database statements", true, false, true, true, false,
     data_comment + rows_of_t(true, false)},
    {"tables only", true, false, false, false, true, new_t_structure + rows_of_t(true, false)},
    {"database and tables, old syntax, no comments", false, false, false, true, true,
     "\nCREATE DATABASE IF NOT EXISTS db;\nUSE db;\n" + old_t_structure + rows_of_t(false, false)},
    {"tables with comments and lock", true, true, true, false, true,
     structure_comment + new_t_structure + data_comment + rows_of_t(true, true)},
};

TEST_F(dmp_test, script_bytes_for_each_option_set) {
    for (const script_case& c : script_cases) {
        // line_break 0 asks for CR LF line ends and 1 for LF; the expected text is converted to
        // match with with_line_end.
        for (int32_t line_break : {0, 1}) {
            SCOPED_TRACE(std::string(c.label) + (line_break == 0 ? ", CR LF" : ", LF"));
            const fs::path path = m_dir / "db.sql";
            // The date is taken before the script is created and again after it is closed, so a
            // run that crosses midnight still matches one of the two headers.
            const std::string before = today();
            {
                dmp_database db(tk_from_utf8(path.string()),
                                settings(c.new_ver, c.lock, c.comments, c.create_db, c.create_tab,
                                         line_break, c.drop_db),
                                *m_engine);
                // Constructing the database sets the engine's server version from the chosen
                // syntax, one value for the new syntax and another for the old.
                EXPECT_EQ(m_engine->server_version(), c.new_ver ? 0x40100u : 0x31401u);
                write_t(db);
                // close() flushes the script before the block ends and destroys db, which must
                // happen before the file is read.
                db.close();
            }
            const std::string after = today();
            const std::string text = read_file(path);
            const bool crlf = line_break == 0;
            // The full script without its header: SET NAMES (new syntax only), the session
            // settings, the case body, then the settings given back.
            std::string expected = with_line_end(
                (c.new_ver ? set_names : "") + session_off + c.body + session_back, crlf);
            if (c.comments) {
                const std::string h1 = with_line_end(
                    header(path.string(), before, c.new_ver, c.create_db && c.create_tab), crlf);
                const std::string h2 = with_line_end(
                    header(path.string(), after, c.new_ver, c.create_db && c.create_tab), crlf);
                EXPECT_TRUE(text == h1 + expected || text == h2 + expected) << text;
            } else {
                EXPECT_EQ(text, expected);
            }
        }
    }
}

// Every one of the 64 combinations keeps the rules that hold across options.
TEST_F(dmp_test, every_option_combination_keeps_its_rules) {
    // Bit 0 selects new syntax, bit 1 the lock, bit 2 comments, bit 3 the database statements, bit
    // 4 the tables, and bit 5 LF line ends. For example, bits = 13 means new syntax, comments and
    // create_db without tables, with CR LF: no CREATE DATABASE is expected.
    for (int bits = 0; bits < 64; ++bits) {
        const bool new_ver = bits & 1, lock = bits & 2, comments = bits & 4, create_db = bits & 8,
                   create_tab = bits & 16;
        const int32_t line_break = (bits & 32) ? 1 : 0;
        SCOPED_TRACE("combination " + std::to_string(bits));
        const fs::path path = m_dir / "shop.sql";
        {
            dmp_database db(tk_from_utf8(path.string()),
                            settings(new_ver, lock, comments, create_db, create_tab, line_break),
                            *m_engine);
            write_t(db);
            db.close();
        }
        const std::string text = read_file(path);
        const auto has = [&](const char* what) { return text.find(what) != std::string::npos; };
        // A CR must appear exactly when CR LF was asked for; the loop then checks that no LF
        // stands alone.
        EXPECT_EQ(has("\r"), line_break == 0);
        if (line_break == 0) {
            for (size_t i = 0; i < text.size(); ++i) {
                if (text[i] == '\n') {
                    ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
                }
            }
        }
        EXPECT_EQ(has("/*!40101 SET NAMES utf8 */;"), new_ver);
        EXPECT_EQ(has("/*!50503 SET NAMES utf8mb4 */;"), new_ver);
        EXPECT_EQ(has("LOCK TABLES"), lock);
        EXPECT_EQ(has("UNLOCK TABLES;"), lock);
        // No '#' may appear outside comments, so neither names nor values may produce one.
        EXPECT_EQ(has("#"), comments);
        EXPECT_EQ(has("CREATE DATABASE IF NOT EXISTS"), create_db && create_tab);
        // drop_db is left false by settings(), so no combination may write DROP DATABASE.
        EXPECT_FALSE(has("DROP DATABASE")) << "dropped without being asked";
        EXPECT_EQ(has(new_ver ? "USE `shop`;" : "USE shop;"), create_db && create_tab);
        EXPECT_EQ(has("CREATE TABLE"), create_tab);
        EXPECT_EQ(has("DROP TABLE IF EXISTS"), create_tab);
        EXPECT_EQ(has("TYPE=MyISAM"), create_tab && !new_ver);
        // Only the new syntax quotes names, so any backquote in an old-syntax script is a failure.
        EXPECT_EQ(has("`"), new_ver);
        EXPECT_TRUE(
            has(new_ver ? "INSERT INTO `T` VALUES(1, 'x');" : "INSERT INTO T VALUES(1, 'x');"));
    }
}

TEST_F(dmp_test, storage_engine_follows_the_table_type) {
    // Switching the engine to MyISAM before the database is built is what changes the ENGINE
    // clause of the new syntax.
    m_engine->set_table_type(sql_engine::myisam);
    const fs::path path = m_dir / "t.sql";
    {
        dmp_database db(tk_from_utf8(path.string()), settings(true, false, false, false, true, 1),
                        *m_engine);
        write_t(db);
        db.close();
    }
    EXPECT_NE(read_file(path).find("\n) ENGINE=MyISAM DEFAULT CHARSET=utf8mb4;\n"),
              std::string::npos);
}

TEST_F(dmp_test, two_tables_foreign_keys_and_statements) {
    const fs::path path = m_dir / "fk.sql";
    {
        dmp_database db(tk_from_utf8(path.string()), settings(true, true, false, false, true, 1),
                        *m_engine);
        udb_schema dept(true);
        dept.add(column(u"ID", VT_I4, 4, true));
        dept.add(column(u"NAME", VT_BSTR, 20));
        udb_indexes dept_idx;
        // As the expected text shows, this index becomes the PRIMARY KEY line, while an index
        // built with two false flags becomes a named INDEX line.
        dept_idx.add(udb_index{u"PK_DEPT", true, true, {u"ID"}});
        auto rs = db.create_table(u"DEPT", dept, dept_idx);
        auto row = record({ole_variant(1), ole_variant(u"x")});
        rs->append_record(*row);
        // Releasing the recordset ends DEPT's rows, so its COMMIT and UNLOCK come before EMP's
        // DROP TABLE.
        rs.reset();

        // DEPT#NO gets a safe name; the foreign key must follow it.
        udb_schema emp(true);
        emp.add(column(u"ID", VT_I4, 4, true));
        emp.add(column(u"DEPT#NO", VT_I4, 4));
        emp.add(column(u"BOSS", VT_I4, 4));
        udb_indexes emp_idx;
        emp_idx.add(udb_index{u"PK_EMP", true, true, {u"ID"}});
        emp_idx.add(udb_index{u"IX_BOSS", false, false, {u"BOSS", u"ID"}});
        rs = db.create_table(u"EMP", emp, emp_idx);
        // A default ole_variant is written as NULL. Both EMP rows share one INSERT statement
        // because the multi-row form is the default.
        row = record({ole_variant(7), ole_variant(1), ole_variant()});
        rs->append_record(*row);
        row = record({ole_variant(8), ole_variant(), ole_variant(7)});
        rs->append_record(*row);
        rs.reset();

        // Statements passed to query_records return no recordset and are copied into the script
        // with a semicolon, after the UNLOCK of the table before them.
        EXPECT_EQ(db.query_records(u"ALTER TABLE `EMP` MODIFY `BOSS` INT"), nullptr);
        // query() returns false and writes nothing; "SELECT 1" is absent from the expected text.
        EXPECT_FALSE(db.query(u"SELECT 1"));

        std::vector<udb_relationship> fks;
        // In order, the relationships cover these cases. The column DEPT#NO is written as DEPT_NO
        // and gets an ADD INDEX, since no index starts with it. The table name "emp" is matched to
        // EMP and written with EMP's case. An empty name gives ADD FOREIGN KEY without CONSTRAINT.
        // A referenced table that was never created leaves no line at all.
        fks.push_back({u"FK_EMP_DEPT", u"", u"EMP", u"DEPT", u"", {u"DEPT#NO"}, {u"ID"}});
        fks.push_back({u"FK_EMP_BOSS", u"", u"emp", u"EMP", u"", {u"BOSS"}, {u"ID"}});
        fks.push_back({u"", u"", u"EMP", u"DEPT", u"", {u"ID"}, {u"ID"}});
        fks.push_back({u"FK_LOST", u"", u"EMP", u"NOT_CONVERTED", u"", {u"ID"}, {u"ID"}});
        // The foreign-key section follows the last table after an empty line; any ADD INDEX lines
        // come before all of the ADD CONSTRAINT lines.
        db.create_relationships(fks);
        db.close();
    }
    EXPECT_EQ(after_set_names(read_file(path)),
              "DROP TABLE IF EXISTS `DEPT`;\n"
              "CREATE TABLE `DEPT` (\n"
              "  `ID` INT NOT NULL,\n"
              "  `NAME` VARCHAR(20) CHARACTER SET utf8mb4 ,\n"
              "  PRIMARY KEY (`ID`)\n"
              ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;\n"
              "LOCK TABLES `DEPT` WRITE;\n"
              "INSERT INTO `DEPT` VALUES(1, 'x');\n"
              "COMMIT;\n"
              "UNLOCK TABLES;\n"
              "DROP TABLE IF EXISTS `EMP`;\n"
              "CREATE TABLE `EMP` (\n"
              "  `ID` INT NOT NULL,\n"
              "  `DEPT_NO` INT,\n"
              "  `BOSS` INT,\n"
              "  PRIMARY KEY (`ID`),\n"
              "  INDEX `IX_BOSS` (`BOSS`, `ID`)\n"
              ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;\n"
              "LOCK TABLES `EMP` WRITE;\n"
              "INSERT INTO `EMP` VALUES(7, 1, NULL), (8, NULL, 7);\n"
              "COMMIT;\n"
              "UNLOCK TABLES;\n"
              "ALTER TABLE `EMP` MODIFY `BOSS` INT;\n"
              "\n"
              "ALTER TABLE `EMP` ADD INDEX (`DEPT_NO`);\n"
              "ALTER TABLE `EMP` ADD CONSTRAINT `FK_EMP_DEPT` FOREIGN KEY(`DEPT_NO`) REFERENCES "
              "`DEPT`(`ID`);\n"
              "ALTER TABLE `EMP` ADD CONSTRAINT `FK_EMP_BOSS` FOREIGN KEY(`BOSS`) REFERENCES "
              "`EMP`(`ID`);\n"
              "ALTER TABLE `EMP` ADD FOREIGN KEY(`ID`) REFERENCES `DEPT`(`ID`);\n");
}

TEST_F(dmp_test, old_syntax_writes_no_foreign_keys) {
    const fs::path path = m_dir / "old.sql";
    {
        dmp_database db(tk_from_utf8(path.string()), settings(false, true, false, false, false, 1),
                        *m_engine);
        write_t(db);
        // Old syntax gets no foreign-key section, not even its empty line. With no comments and no
        // tables, only the session lines and the rows are left.
        db.create_relationships({{u"FK", u"", u"T", u"T", u"", {u"ID"}, {u"ID"}}});
        db.close();
    }
    EXPECT_EQ(read_file(path),
              session_off + rows_of_t(false, true) + session_back);
}

TEST_F(dmp_test, the_lock_is_closed_by_whoever_writes_next) {
    const fs::path path = m_dir / "lock.sql";
    {
        dmp_database db(tk_from_utf8(path.string()), settings(true, true, false, false, false, 1),
                        *m_engine);
        write_t(db);
        // After the rows the lock stays open on the engine, so the next write can close it.
        EXPECT_TRUE(m_engine->b_lock_open());
        // The UNLOCK is written before this statement. The second SELECT follows with nothing
        // between them, since the lock is already closed.
        db.query_records(u"SELECT 1");
        EXPECT_FALSE(m_engine->b_lock_open());
        db.query_records(u"SELECT 2");
        udb_schema schema(true);
        schema.add(column(u"A", VT_I2, 2));
        // Without b_create_tab a new table writes no structure, but its LOCK TABLES still opens a
        // lock. Because U gets no rows, only COMMIT and UNLOCK follow it.
        auto rs = db.create_table(u"U", schema, udb_indexes());
        EXPECT_TRUE(m_engine->b_lock_open());
        // Released without close(): the destructor still ends the lock.
    }
    EXPECT_FALSE(m_engine->b_lock_open());
    EXPECT_EQ(after_set_names(read_file(path)),
              rows_of_t(true, true) + "SELECT 1;\nSELECT 2;\nLOCK TABLES `U` WRITE;\nCOMMIT;\n"
              "UNLOCK TABLES;\n");
}

TEST_F(dmp_test, values_reach_the_file_whole) {
    const fs::path path = m_dir / "values.sql";
    // The byte pattern (i*7+3) wraps modulo 256, so every byte value occurs and the hex check
    // covers all of them.
    std::vector<uint8_t> blob(400000);
    for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<uint8_t>(i * 7 + 3);
    const std::u16string with_nul(u"a\0b", 3);
    const ole_systemtime when = ole_make_systemtime(2004, 5, 6, 7, 8, 9);
    {
        dmp_settings one_row = settings(true, false, false, false, true, 1);
        // One statement per row, so each row can be searched for as its own complete line.
        one_row.b_one_row_insert = true;
        dmp_database db(tk_from_utf8(path.string()), one_row, *m_engine);
        udb_schema schema(true);
        schema.add(column(u"TXT", VT_BSTR, 100));
        schema.add(column(u"BIN", VT_BLOB, 0));
        // N is NOT NULL with default 0; the first row's empty value for N is expected to be
        // written as that 0, while the empty D of the other rows is written as NULL.
        schema.add(column(u"N", VT_I4, 4, true, ole_variant(0)));
        schema.add(column(u"D", VT_DATE, 0, false, ole_variant(), 1));
        auto rs = db.create_table(u"V", schema, udb_indexes());
        auto row = record(
            {ole_variant(u"O'Brien\\x"), ole_variant(blob), ole_variant(), ole_variant(when)});
        rs->append_record(*row);
        row = record({ole_variant(with_nul), ole_variant(), ole_variant(5), ole_variant()});
        rs->append_record(*row);
        row = record({ole_variant(u"\U0001F600 \u00e4"), ole_variant(std::vector<uint8_t>{0x0A}),
                      ole_variant(-3), ole_variant()});
        rs->append_record(*row);
        db.close();
    }
    const std::string text = read_file(path);
    // Blobs are expected as 0x followed by two upper-case hex digits per byte, which makes this
    // 400000-byte value 800002 characters long in one statement.
    std::string hex = "0x";
    char digits[3];
    for (uint8_t b : blob) {
        std::snprintf(digits, sizeof digits, "%02X", b);
        hex += digits;
    }
    // Quote and backslash are escaped with a backslash, O'Brien\x becomes 'O\'Brien\\x', and the
    // date is written as 'YYYY-MM-DD hh:mm:ss'.
    EXPECT_NE(text.find("INSERT INTO `V` VALUES('O\\'Brien\\\\x', " + hex +
                        ", 0, '2004-05-06 07:08:09');\n"),
              std::string::npos);
    EXPECT_NE(text.find("INSERT INTO `V` VALUES('a\\0b', NULL, 5, NULL);\n"), std::string::npos);
    // Characters outside ASCII, including one beyond 16 bits, are expected as their UTF-8 bytes.
    EXPECT_NE(text.find("INSERT INTO `V` VALUES('\xF0\x9F\x98\x80 \xC3\xA4', 0x0A, -3, NULL);\n"),
              std::string::npos);
    // Nothing of a value may cut a statement short: no raw NUL byte reaches the file.
    EXPECT_EQ(text.find('\0'), std::string::npos);
}

// Multi-row INSERTs stay within the bound, a row longer than the bound goes alone, every row is
// written once and in order; the one-row form writes one statement per line.
TEST_F(dmp_test, multi_row_inserts_stay_within_their_bound) {
    // The defaults are a bound of 1 MiB per INSERT and the multi-row form.
    const dmp_settings defaults;
    EXPECT_EQ(defaults.insert_bytes, 1024u * 1024u);
    EXPECT_FALSE(defaults.b_one_row_insert);
    struct {
        const char* label;
        bool one_row;
        uint32_t bound;
    } cases[] = {{"small bound", false, 200}, {"default bound", false, defaults.insert_bytes},
                 {"one row per statement", true, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path path = m_dir / "bound.sql";
        dmp_settings s = settings(true, false, false, false, false, 1);
        s.b_one_row_insert = c.one_row;
        s.insert_bytes = c.bound;
        // At the small bound of 200 bytes, rows of up to about 25 bytes make room for several rows
        // per statement, so many statements are needed for 500 rows.
        const int rows = 500;
        {
            dmp_database db(tk_from_utf8(path.string()), s, *m_engine);
            udb_schema schema(true);
            schema.add(column(u"ID", VT_I4, 4));
            schema.add(column(u"TXT", VT_BSTR, 0));
            auto rs = db.create_table(u"B", schema, udb_indexes());
            for (int i = 1; i <= rows; ++i) {
                // Row 250 alone is longer than the small bound.
                auto row = record({ole_variant(i), ole_variant(std::u16string(
                                                       i == 250 ? 300 : i % 17, u'a'))});
                rs->append_record(*row);
            }
            db.close();
        }
        std::istringstream lines(after_set_names(read_file(path)));
        std::string line;
        int next = 1;
        int statements = 0;
        // The loop stops at the final COMMIT; the COMMIT that follows the first statement is read
        // inside the loop, so it never ends the loop early.
        while (std::getline(lines, line) && line != "COMMIT;") {
            ++statements;
            if (statements == 1) {
                // The first statement is committed on its own, the rest after the last row.
                std::string commit;
                ASSERT_TRUE(std::getline(lines, commit));
                ASSERT_EQ(commit, "COMMIT;");
            }
            ASSERT_EQ(line.rfind("INSERT INTO `B` VALUES(", 0), 0u) << line;
            ASSERT_EQ(line.back(), ';');
            // Only a bound under 300 can make row 250 too long, and then its line may hold no
            // other row; every other line must fit the bound.
            const bool holds_long_row =
                c.bound < 300 && line.find(std::string(300, 'a')) != std::string::npos;
            if (holds_long_row) {
                EXPECT_EQ(line.find("), ("), std::string::npos) << "not alone: " << line;
            } else {
                EXPECT_LE(line.size(), c.bound) << line;
            }
            // The rows of the statement, in order.
            for (size_t at = line.find('('); at != std::string::npos; at = line.find("), (", at)) {
                at += line[at] == '(' ? 1 : 4;
                EXPECT_EQ(std::atoi(line.c_str() + at), next) << line;
                ++next;
            }
        }
        EXPECT_EQ(next, rows + 1);
        if (c.one_row) {
            EXPECT_EQ(statements, rows);
        } else if (c.bound == defaults.insert_bytes) {
            EXPECT_EQ(statements, 1);
        } else {
            // With about ten rows per statement, a bound of 200 gives some 50 statements, well
            // between the limits checked.
            EXPECT_GT(statements, 20);
            EXPECT_LT(statements, rows / 4);
        }
    }
}

TEST_F(dmp_test, a_double_without_a_literal_is_written_as_null) {
    const fs::path path = m_dir / "inf.sql";
    {
        dmp_database db(tk_from_utf8(path.string()), settings(true, false, false, false, false, 1),
                        *m_engine);
        udb_schema schema(true);
        schema.add(column(u"D", VT_R8, 8));
        schema.add(column(u"F", VT_R4, 4));
        auto rs = db.create_table(u"R", schema, udb_indexes());
        // Infinity and NaN have no SQL literal, so both the double and the float are expected as
        // NULL. Without b_create_tab no structure is written, which leaves one INSERT and its
        // COMMIT.
        auto row = record(
            {ole_variant(std::numeric_limits<double>::infinity()), ole_variant(std::nanf(""))});
        rs->append_record(*row);
        db.close();
    }
    EXPECT_EQ(after_set_names(read_file(path)), "INSERT INTO `R` VALUES(NULL, NULL);\nCOMMIT;\n");
}

TEST_F(dmp_test, rows_are_written_as_they_come) {
    const fs::path path = m_dir / "stream.sql";
    dmp_database db(tk_from_utf8(path.string()), settings(true, false, false, false, true, 1),
                    *m_engine);
    udb_schema schema(true);
    schema.add(column(u"TXT", VT_BSTR, 200));
    auto rs = db.create_table(u"S", schema, udb_indexes());
    const ole_variant value(std::u16string(150, u'z'));
    auto row = record({value});
    // file().size() counts every byte handed to the file, buffered or not. Rows are added until
    // that count passes three buffers.
    while (db.file().size() < 3 * dmp_file::buffer_size) {
        row->at(0).set_value(value);
        rs->append_record(*row);
    }
    // Before the end of the table most of it is already on disk, not held in memory.
    EXPECT_GT(fs::file_size(path), 2 * dmp_file::buffer_size);
    db.close();
    // After close() the bytes on disk and the counted bytes must agree, so nothing stays buffered.
    EXPECT_EQ(fs::file_size(path), db.file().size());
}

TEST_F(dmp_test, a_record_that_does_not_fit_the_table_is_refused) {
    const fs::path path = m_dir / "fit.sql";
    dmp_database db(tk_from_utf8(path.string()), settings(true, false, false, false, false, 1),
                    *m_engine);
    udb_schema schema(true);
    schema.add(column(u"A", VT_I4, 4));
    schema.add(column(u"B", VT_I4, 4));
    auto rs = db.create_table(u"T", schema, udb_indexes());
    // One field too few and one too many, against two columns; each must throw a level-0 exception
    // before anything of the row is written.
    for (size_t fields : {1u, 3u}) {
        std::vector<ole_variant> values(fields, ole_variant(1));
        auto row = record(values);
        try {
            rs->append_record(*row);
            ADD_FAILURE() << "no error for " << fields << " fields";
        } catch (const tk_exception& e) {
            EXPECT_EQ(e.level(), 0);
            EXPECT_EQ(
                std::string(e.what()).rfind("The structure of data source does not conform", 0),
                0u);
        }
    }
    db.close();
    // Only the COMMIT written at close is left: neither refused row produced any text.
    EXPECT_EQ(after_set_names(read_file(path)), "COMMIT;\n");
}

TEST_F(dmp_test, misuse_is_an_assertion) {
    dmp_database db(tk_from_utf8((m_dir / "a.sql").string()),
                    settings(true, false, false, false, true, 1), *m_engine);
    write_t(db);
    udb_schema schema(true);
    schema.add(column(u"A", VT_I4, 4));
    // "t" differs from the existing "T" only in case, and creating it is refused with an assertion
    // exception.
    EXPECT_THROW(db.create_table(u"t", schema, udb_indexes()), tk_mail_assertion);
    EXPECT_THROW(db.get_table(u"T", 1), tk_mail_assertion);
    // get_query gives no query, rather than throwing.
    EXPECT_EQ(db.get_query(u"Q", u"SELECT 1", 0), nullptr);
    db.close();
    // A second close() must do nothing and throw nothing.
    db.close();
}

TEST(dmp_database_name, from_the_file_name) {
    // Either separator ends the folder part, and only the last extension is removed: "shop.v2.sql"
    // keeps "shop.v2".
    EXPECT_EQ(dmp_database::database_name_of(u"C:\\out\\shop.sql"), u"shop");
    EXPECT_EQ(dmp_database::database_name_of(u"/tmp/out/shop.sql"), u"shop");
    EXPECT_EQ(dmp_database::database_name_of(u"shop"), u"shop");
    EXPECT_EQ(dmp_database::database_name_of(u"/a.b/shop.v2.sql"), u"shop.v2");
}

// The same file name can give different names in the two syntaxes. A dot becomes '_' in both. A
// space survives in backquotes but becomes '_' in the old syntax. A leading digit is replaced by
// '_', not prefixed, so "2024" gives "_024".
TEST_F(dmp_test, a_file_name_that_is_no_database_name_gets_a_safe_one) {
    struct {
        const char* file;
        bool new_ver;
        const char* use;
    } cases[] = {
        {"shop.v2.sql", true, "USE `shop_v2`;"},
        {"my shop.sql", true, "USE `my shop`;"},
        {"my shop.sql", false, "USE my_shop;"},
        {"2024.sql", false, "USE _024;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path path = m_dir / c.file;
        {
            dmp_database db(tk_from_utf8(path.string()),
                            settings(c.new_ver, false, false, true, true, 1), *m_engine);
            // No table is created, yet create_db with create_tab still writes the USE line the
            // check looks for.
            db.close();
        }
        EXPECT_NE(read_file(path).find(std::string("\n") + c.use + "\n"), std::string::npos)
            << read_file(path);
    }
}

// The reason the system gives for opening `path` for writing, or "" when it can be opened.
std::string open_failure(const fs::path& path) {
    // Probes with the flags a script is created with; a file the probe does create is removed
    // again, so the real attempt starts from the same state.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd >= 0) {
        ::close(fd);
        ::unlink(path.c_str());
        return "";
    }
    // The system's text for errno, which the exception message must contain word for word.
    return std::generic_category().message(errno);
}

// A failure to create or write the script is expected at level 1, with the path in single quotes
// and the system's reason in the message.
void expect_level1_naming(const tk_exception& e, const std::string& path,
                          const std::string& reason) {
    EXPECT_EQ(e.level(), 1);
    const std::string text = e.what();
    EXPECT_NE(text.find("'" + path + "'"), std::string::npos) << text;
    EXPECT_NE(text.find(reason), std::string::npos) << text;
}

TEST_F(dmp_test, a_script_that_cannot_be_created_is_reported) {
    // A file in a folder that does not exist, and the folder itself used as a file name.
    std::vector<fs::path> paths = {m_dir / "missing" / "x.sql", m_dir};
    // A folder without write permission; root may write anyway, so the system's answer decides.
    const fs::path locked = m_dir / "locked";
    fs::create_directories(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    paths.push_back(locked / "x.sql");
    // A read-only file system, where there is one.
    paths.push_back("/sys/velt_script_test.sql");
    int tried = 0;
    for (const fs::path& path : paths) {
        SCOPED_TRACE(path.string());
        // Paths the system lets this process open are skipped, since no error can be expected for
        // them.
        const std::string reason = open_failure(path);
        if (reason.empty())
            continue;
        ++tried;
        try {
            dmp_database db(tk_from_utf8(path.string()), settings(true, true, true, true, true, 0),
                            *m_engine);
            ADD_FAILURE() << "no error";
        } catch (const tk_exception& e) {
            expect_level1_naming(e, path.string(), reason);
        }
    }
    // At least two paths must have failed, or the error path was hardly exercised.
    EXPECT_GE(tried, 2);
    fs::permissions(locked, fs::perms::owner_all);
}

TEST_F(dmp_test, a_full_disk_is_reported_at_the_latest_by_close) {
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    // /dev/full fails every write with ENOSPC, and the reported text must contain the system's
    // wording for it.
    const std::string reason = std::generic_category().message(ENOSPC);
    // Small writes stay in the buffer: the failure shows when the script is finished.
    {
        // Opening /dev/full succeeds, so the constructor cannot fail; the error has to surface at
        // a later write.
        dmp_database db(u"/dev/full", settings(true, true, true, false, true, 0), *m_engine);
        write_t(db);
        try {
            db.close();
            ADD_FAILURE() << "close reported success";
        } catch (const tk_exception& e) {
            expect_level1_naming(e, "/dev/full", reason);
        }
        // The failure stays: later writes and closes report it again.
        EXPECT_THROW(db.query_records(u"SELECT 1"), tk_exception);
        EXPECT_THROW(db.close(), tk_exception);
    }
    // A row larger than the buffer fails while it is written.
    {
        dmp_database db(u"/dev/full", settings(true, false, false, false, false, 1), *m_engine);
        udb_schema schema(true);
        schema.add(column(u"BIN", VT_BLOB, 0));
        auto rs = db.create_table(u"B", schema, udb_indexes());
        // As hex this value takes twice the buffer size, so the append has to write to the file
        // and fail right there.
        auto row = record({ole_variant(std::vector<uint8_t>(dmp_file::buffer_size, 0x41))});
        try {
            rs->append_record(*row);
            ADD_FAILURE() << "append reported success";
        } catch (const tk_exception& e) {
            expect_level1_naming(e, "/dev/full", reason);
        }
        // A second append fails as well, since the error is kept.
        EXPECT_THROW(rs->append_record(*row), tk_exception);
        // Released without close(): the destructor must not throw.
    }
}

}  // namespace

// A table's whole structure through VELTAGENT, into the private MariaDB server and into a script
// that the mariadb client replays first: keys, indexes, foreign keys with their delete rules,
// NOT NULL, defaults, comments and CHECK constraints, read back from SHOW CREATE TABLE and
// information_schema, the same from both destinations. The dumps: one schema with every
// construct written as a classic export and as Data Pump exports (index and comment documents as
// text, and compressed), and the shared real HR exports (the counts a DBA checks).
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
#include "tests/support/classic_dump_writer.h"
#include "tests/support/schema_fixture_dumps.h"

namespace {

namespace fs = std::filesystem;

// A database converted both ways: `server` by VELTAGENT into the server, `script` by the mariadb
// client from VELTAGENT's script.
struct converted {
    std::string server;
    std::string script;
    // The parts of tables each run's summary names as not converted.
    std::set<std::string> server_lost;
    std::set<std::string> script_lost;
};

class schema_agent : public ::testing::Test {
public:
    void SetUp() override {
        const auto found = sql_test::test_server();
        if (!found)
            GTEST_SKIP() << "VELT_TEST_MYSQL_* not set: no test server";
        m_server = *found;
    }
    void TearDown() override {
        if (m_server.host.empty())
            return;
        sql_test::probe admin(m_server, "");
        for (const std::string& db : m_made) admin.query("DROP DATABASE IF EXISTS `" + db + "`");
    }

    // Converts the dump into a new database of the server and into a script that is replayed
    // into another one; both runs must end with `status` (1: parts of tables are named as not
    // converted) and no error.
    converted convert(const std::string& dump, const std::string& label, int status = 0) {
        converted out{sql_test::unique_name(label), sql_test::unique_name(label + "_s"), {}, {}};
        m_made.push_back(out.server);
        m_made.push_back(out.script);
        sql_test::probe admin(m_server, "");
        admin.query("DROP DATABASE IF EXISTS `" + out.server + "`");
        std::vector<std::string> args{"--src=" + dump, "--dest=" + out.server};
        for (const std::string& o : agent_server_options(m_server)) args.push_back(o);
        const agent_run run = run_agent(args, home());
        EXPECT_EQ(run.status, status) << run.out << run.err;
        EXPECT_EQ((run.out + run.err).find("Error:"), std::string::npos) << run.out << run.err;
        EXPECT_NE(run.err.find(status == 0 ? "The conversion is complete."
                                           : "The conversion ended, but not everything arrived."),
                  std::string::npos)
            << run.err;

        const std::string script = m_dir.file(label + ".sql");
        const agent_run scripted =
            run_agent({"--src=" + dump, "--dump", "--dest=" + script}, home());
        EXPECT_EQ(scripted.status, status) << scripted.out << scripted.err;
        out.server_lost = summary_table_parts(run.err);
        out.script_lost = summary_table_parts(scripted.err);
        admin.query("DROP DATABASE IF EXISTS `" + out.script + "`");
        admin.query("CREATE DATABASE `" + out.script + "`");
        const agent_run played = run_program(
            "/usr/bin/mariadb",
            {"--no-defaults", "-h" + m_server.host, "-P" + std::to_string(m_server.port),
             "-u" + m_server.user, "-p" + m_server.password, out.script},
            home(), read_text_file(script));
        EXPECT_EQ(played.status, 0) << played.err;
        return out;
    }

    // SHOW CREATE TABLE with the text columns' character set left out: a script names utf8, a
    // server connection utf8mb4, which is no part of the structure checked here.
    std::string create_table(const std::string& db, const std::string& table) {
        sql_test::probe p(m_server, db);
        const sql_test::rows r = p.query("SHOW CREATE TABLE `" + table + "`");
        if (r.empty() || r[0].size() < 2 || !r[0][1])
            return "";
        static const std::regex charset(" CHARACTER SET utf8mb[34] COLLATE utf8mb[34]_general_ci");
        return std::regex_replace(*r[0][1], charset, "");
    }

    void expect_same_tables(const converted& c, const std::vector<std::string>& tables) {
        for (const std::string& t : tables) {
            EXPECT_EQ(create_table(c.server, t), create_table(c.script, t)) << t;
        }
    }

    std::vector<std::string> column_of(const std::string& db, const std::string& sql) {
        sql_test::probe p(m_server, db);
        std::vector<std::string> out;
        for (const auto& row : p.query(sql)) out.push_back(row[0] ? *row[0] : "NULL");
        return out;
    }

    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = m_dir.file(name);
        write_bytes_file(path, bytes);
        return path;
    }
    std::string home() { return m_dir.file("home"); }

    sql_test::server_settings m_server;
    fixture_temp_dir m_dir{"velt_agent_schema"};
    std::vector<std::string> m_made;
};

std::string where(const std::string& db) {
    return " WHERE TABLE_SCHEMA='" + db + "'";
}

// What every destination of the fixture schema holds, from either kind of dump.
void expect_schema(schema_agent& t, const std::string& db, bool documents_read) {
    auto q = [&](const std::string& sql) { return t.column_of(db, sql); };
    SCOPED_TRACE(db);
    // Keys: the index-organized table's key from CREATE TABLE; one index per column list; the
    // foreign keys' columns without an index of their own get one (DEPTNO, MGR).
    EXPECT_EQ(
        q("SELECT CONCAT(TABLE_NAME, '.', INDEX_NAME, ':', NON_UNIQUE, ':', "
          "GROUP_CONCAT(COLUMN_NAME ORDER BY SEQ_IN_INDEX)) FROM information_schema.STATISTICS" +
          where(db) + " GROUP BY TABLE_NAME, INDEX_NAME, NON_UNIQUE ORDER BY 1"),
        documents_read ? (std::vector<std::string>{
                             "DEPT.PRIMARY:0:DEPTNO", "EMP.DEPTNO:1:DEPTNO",
                             "EMP.EMP_EMAIL_UK:0:EMAIL", "EMP.EMP_ENAME_IX:1:ENAME",
                             "EMP.EMP_STATUS_BIX:1:STATUS", "EMP.MGR:1:MGR", "EMP.PRIMARY:0:EMPNO"})
                       : (std::vector<std::string>{"DEPT.PRIMARY:0:DEPTNO", "EMP.DEPTNO:1:DEPTNO",
                                                   "EMP.EMP_EMAIL_UK:0:EMAIL", "EMP.MGR:1:MGR",
                                                   "EMP.PRIMARY:0:EMPNO"}));
    // Foreign keys with their delete rules; the disabled one is not there.
    EXPECT_EQ(q("SELECT CONCAT(TABLE_NAME, '.', CONSTRAINT_NAME, ':', DELETE_RULE) FROM "
                "information_schema.REFERENTIAL_CONSTRAINTS WHERE CONSTRAINT_SCHEMA='" +
                db + "' ORDER BY 1"),
              (std::vector<std::string>{"EMP.EMP_DEPT_FK:CASCADE", "EMP.EMP_MGR_FK:SET NULL"}));
    // The enabled checks the rows keep; the disabled one and the one the rows break are out,
    // and the table with its rows stays.
    EXPECT_EQ(q("SELECT CONCAT(TABLE_NAME, '.', CONSTRAINT_NAME) FROM "
                "information_schema.CHECK_CONSTRAINTS WHERE CONSTRAINT_SCHEMA='" +
                db + "' ORDER BY 1"),
              (std::vector<std::string>{"EMP.EMP_SAL_CK", "EMP.EMP_STATUS_CK"}));
    EXPECT_EQ(q("SELECT COUNT(*) FROM EMP"), std::vector<std::string>{"2"});
    // NOT NULL and defaults; a TIMESTAMP(6) takes the time of the insert with its six digits.
    EXPECT_EQ(
        q("SELECT CONCAT(COLUMN_NAME, ':', IS_NULLABLE, ':', IFNULL(COLUMN_DEFAULT, '-')) "
          "FROM information_schema.COLUMNS" +
          where(db) + " AND TABLE_NAME='EMP' ORDER BY ORDINAL_POSITION"),
        (std::vector<std::string>{
            "EMPNO:NO:-", "ENAME:YES:NULL", "EMAIL:YES:NULL", "HIREDATE:NO:current_timestamp()",
            "SAL:YES:0.00", "STATUS:YES:'N'", "CREATED:YES:'2000-01-01 00:00:00'",
            "STAMP:YES:current_timestamp(6)", "OWNER:YES:NULL", "MGR:YES:NULL", "DEPTNO:YES:NULL"}));
    // Comments in the characters of the dump.
    const std::vector<std::string> comments =
        documents_read ? std::vector<std::string>{schema_fixture::dept_comment}
                       : std::vector<std::string>{""};
    EXPECT_EQ(q("SELECT TABLE_COMMENT FROM information_schema.TABLES" + where(db) +
                " AND TABLE_NAME='DEPT'"),
              comments);
    EXPECT_EQ(q("SELECT CONCAT(COLUMN_NAME, ':', COLUMN_COMMENT) FROM information_schema.COLUMNS" +
                where(db) + " AND COLUMN_COMMENT<>'' ORDER BY 1"),
              documents_read ? (std::vector<std::string>{
                                   std::string("DNAME:") + schema_fixture::dname_comment,
                                   std::string("ENAME:") + schema_fixture::ename_comment})
                             : std::vector<std::string>{});
}

TEST_F(schema_agent, classic_dump_arrives_whole_on_the_server_and_through_a_script) {
    const converted c =
        convert(write("schema.dmp", schema_fixture::classic_writer().build()), "schema_classic", 1);
    expect_schema(*this, c.server, true);
    expect_schema(*this, c.script, true);
    expect_same_tables(c, {"DEPT", "EMP"});
}

TEST_F(schema_agent, data_pump_dump_with_documents_as_text_arrives_whole) {
    const converted c = convert(
        write("schema_none.dmp", schema_fixture::pump_writer(false).build()), "schema_dp", 1);
    expect_schema(*this, c.server, true);
    expect_schema(*this, c.script, true);
    expect_same_tables(c, {"DEPT", "EMP"});
}

TEST_F(schema_agent, data_pump_dump_with_compressed_documents_arrives_without_them) {
    const converted c = convert(write("schema_meta.dmp", schema_fixture::pump_writer(true).build()),
                                "schema_dpc", 1);
    expect_schema(*this, c.server, false);
    expect_schema(*this, c.script, false);
    expect_same_tables(c, {"DEPT", "EMP"});
}

// ---- Keys over wide text and rows too wide for VARCHAR ------------------------------------------

using fv = fixture_value;

// Text of `n` characters: `head`, then `fill` up to the last character, then `last`. Values that
// differ only at their end tell a full key from a prefix.
std::u16string long_text(const std::u16string& head, size_t n, char16_t fill, char16_t last) {
    std::u16string text = head;
    text.resize(n - 1, fill);
    return text + last;
}

// PARENT's primary key is a VARCHAR2(255 CHAR) (1,020 bytes of utf8mb4), its unique keys a
// VARCHAR2(500) and a VARCHAR2(4000 CHAR) (16,000 bytes, past any key length); CHILD refers to all
// three. Two rows each, whose key values differ only in their last character but for the
// VARCHAR2(4000 CHAR) ones.
std::vector<uint8_t> wide_keys_dump() {
    classic_dump_writer w;
    w.charsets(873, 873, 2000);
    fixture_table& parent = w.add_table(u"PARENT");
    parent.column(u"CODE", "VARCHAR2(255 CHAR)", "NOT NULL ENABLE")
        .column(u"LABEL", "VARCHAR2(500 BYTE)")
        .column(u"DOC", "VARCHAR2(4000 CHAR)");
    parent.columns[0].header_length = 1020;
    parent.columns[2].header_length = 4000;
    parent.primary_key(u"PARENT_PK", {u"CODE"});
    parent.unique_key(u"PARENT_LABEL_UK", {u"LABEL"});
    parent.unique_key(u"PARENT_DOC_UK", {u"DOC"});
    fixture_table& child = w.add_table(u"CHILD");
    child.column(u"ID", "NUMBER(10, 0)", "NOT NULL ENABLE")
        .column(u"PARENT_CODE", "VARCHAR2(255 CHAR)")
        .column(u"PARENT_LABEL", "VARCHAR2(500 BYTE)")
        .column(u"PARENT_DOC", "VARCHAR2(4000 CHAR)");
    child.columns[1].header_length = 1020;
    child.columns[3].header_length = 4000;
    child.primary_key(u"CHILD_PK", {u"ID"});
    child.foreign_key(u"CHILD_CODE_FK", {u"PARENT_CODE"}, u"PARENT", {u"CODE"});
    child.foreign_key(u"CHILD_LABEL_FK", {u"PARENT_LABEL"}, u"PARENT", {u"LABEL"});
    child.foreign_key(u"CHILD_DOC_FK", {u"PARENT_DOC"}, u"PARENT", {u"DOC"});
    for (char16_t last : {u'1', u'2'}) {
        const std::u16string code = long_text(u"code ", 255, u'\u00e9', last);
        const std::u16string label = long_text(u"label ", 500, u'x', last);
        const std::u16string doc = long_text(std::u16string(u"document ") + last, 4000, u'd', last);
        parent.row({fv::text(code), fv::text(label), fv::text(doc)});
        child.row(
            {fv::number(last == u'1' ? "1" : "2"), fv::text(code), fv::text(label), fv::text(doc)});
    }
    return w.build();
}

// The keys of 1,020 and 2,000 bytes arrive whole; the one past the server's key length holds a
// prefix and is named; the foreign key onto it, which no index can serve, is named and not made.
// The rows whose keys differ only in their last character all arrive.
TEST_F(schema_agent, keys_over_wide_text_arrive_whole_or_as_named_prefix_keys) {
    const converted c = convert(write("wide_keys.dmp", wide_keys_dump()), "wide_keys", 1);
    for (const std::string& db : {c.server, c.script}) {
        SCOPED_TRACE(db);
        EXPECT_EQ(
            column_of(db,
                      "SELECT CONCAT(TABLE_NAME, '.', INDEX_NAME, ':', NON_UNIQUE, ':', "
                      "GROUP_CONCAT(CONCAT(COLUMN_NAME, IFNULL(CONCAT('(', SUB_PART, "
                      "')'), '')) ORDER BY SEQ_IN_INDEX)) FROM "
                      "information_schema.STATISTICS" +
                          where(db) + " GROUP BY TABLE_NAME, INDEX_NAME, NON_UNIQUE ORDER BY 1"),
            (std::vector<std::string>{"CHILD.PARENT_CODE:1:PARENT_CODE",
                                      "CHILD.PARENT_LABEL:1:PARENT_LABEL", "CHILD.PRIMARY:0:ID",
                                      "PARENT.PARENT_DOC_UK:0:DOC(768)",
                                      "PARENT.PARENT_LABEL_UK:0:LABEL", "PARENT.PRIMARY:0:CODE"}));
        EXPECT_EQ(column_of(db,
                            "SELECT CONCAT(TABLE_NAME, '.', CONSTRAINT_NAME) FROM "
                            "information_schema.REFERENTIAL_CONSTRAINTS WHERE "
                            "CONSTRAINT_SCHEMA='" +
                                db + "' ORDER BY 1"),
                  (std::vector<std::string>{"CHILD.CHILD_CODE_FK", "CHILD.CHILD_LABEL_FK"}));
        EXPECT_EQ(column_of(db,
                            "SELECT CONCAT(COUNT(DISTINCT CODE), ' ', COUNT(DISTINCT LABEL)) "
                            "FROM PARENT"),
                  std::vector<std::string>{"2 2"});
        EXPECT_EQ(column_of(db, "SELECT COUNT(*) FROM CHILD"), std::vector<std::string>{"2"});
    }
    const std::set<std::string> lost = {
        "FOREIGN KEY CHILD.CHILD_DOC_FK: the referenced columns of PARENT are too long for an "
        "index a foreign key can use (DOC would be cut to a prefix)",
        "PREFIX KEY PARENT.PARENT_DOC_UK: UNIQUE KEY over the first 768 characters of DOC: rows "
        "that differ only after them are refused as duplicates"};
    EXPECT_EQ(c.server_lost, lost);
    EXPECT_EQ(c.script_lost, lost);
    expect_same_tables(c, {"PARENT", "CHILD"});
}

// WIDE's text columns take 82,015 bytes of utf8mb4 as VARCHARs, past the 65,535 of a row: the
// widest columns no key uses become TEXT until the row fits (A, then B), while D, as wide as A but
// indexed, stays VARCHAR with its index, a prefix key. One row fills every column.
std::vector<uint8_t> wide_row_dump() {
    classic_dump_writer w;
    w.charsets(873, 873, 2000);
    fixture_table& wide = w.add_table(u"WIDE");
    const std::vector<std::pair<std::u16string, int>> columns = {
        {u"ID", 700}, {u"A", 4000}, {u"B", 3500}, {u"C", 3000},
        {u"D", 4000}, {u"E", 2000}, {u"F", 3300}};
    std::vector<fixture_value> row;
    for (const auto& [name, chars] : columns) {
        wide.column(name, "VARCHAR2(" + std::to_string(chars) + " CHAR)");
        wide.columns.back().header_length = std::min(4 * chars, 4000);
        row.push_back(fv::text(long_text(name + u" ", static_cast<size_t>(chars), u'w', u'.')));
    }
    wide.primary_key(u"WIDE_PK", {u"ID"});
    wide.index(u"WIDE_D_IX", {u"D"});
    wide.row(row);
    return w.build();
}

TEST_F(schema_agent, a_row_too_wide_for_varchar_turns_its_widest_non_key_columns_into_text) {
    const converted c = convert(write("wide_row.dmp", wide_row_dump()), "wide_row", 1);
    for (const std::string& db : {c.server, c.script}) {
        SCOPED_TRACE(db);
        EXPECT_EQ(
            column_of(db,
                      "SELECT CONCAT(COLUMN_NAME, ' ', COLUMN_TYPE) FROM "
                      "information_schema.COLUMNS" +
                          where(db) + " ORDER BY ORDINAL_POSITION"),
            (std::vector<std::string>{"ID varchar(700)", "A text", "B text", "C varchar(3000)",
                                      "D varchar(4000)", "E varchar(2000)", "F varchar(3300)"}));
        EXPECT_EQ(column_of(db,
                            "SELECT CONCAT(INDEX_NAME, ':', COLUMN_NAME, "
                            "IFNULL(CONCAT('(', SUB_PART, ')'), '')) FROM "
                            "information_schema.STATISTICS" +
                                where(db) + " ORDER BY 1"),
                  (std::vector<std::string>{"PRIMARY:ID", "WIDE_D_IX:D(768)"}));
        // Every value whole.
        EXPECT_EQ(column_of(db,
                            "SELECT CONCAT_WS(' ', CHAR_LENGTH(ID), CHAR_LENGTH(A), "
                            "CHAR_LENGTH(B), CHAR_LENGTH(C), CHAR_LENGTH(D), CHAR_LENGTH(E), "
                            "CHAR_LENGTH(F)) FROM WIDE"),
                  std::vector<std::string>{"700 4000 3500 3000 4000 2000 3300"});
    }
    const std::set<std::string> lost = {
        "PREFIX KEY WIDE.WIDE_D_IX: INDEX over the first 768 "
        "characters of D (keys of this server hold 3,072 bytes)"};
    EXPECT_EQ(c.server_lost, lost);
    EXPECT_EQ(c.script_lost, lost);
    expect_same_tables(c, {"WIDE"});
}

// ---- The shared real HR exports ---------------------------------------------------------------

fs::path fixtures() {
    const char* source = std::getenv("VELT_SOURCE_DIR");
    return fs::path(source ? source : ".") / ".." / "shared" / "fixtures";
}

const std::vector<std::string> k_hr_tables = {"COUNTRIES",   "DEPARTMENTS", "EMPLOYEES", "JOBS",
                                              "JOB_HISTORY", "LOCATIONS",   "REGIONS"};

// What both HR exports give: the ten foreign keys, the seven primary keys, EMP_EMAIL_UK under
// its name, HIRE_DATE NOT NULL, the two checks, and no index whose column list another repeats.
void expect_hr(schema_agent& t, const std::string& db) {
    auto q = [&](const std::string& sql) { return t.column_of(db, sql); };
    SCOPED_TRACE(db);
    EXPECT_EQ(q("SELECT COUNT(*) FROM information_schema.REFERENTIAL_CONSTRAINTS WHERE "
                "CONSTRAINT_SCHEMA='" +
                db + "'"),
              std::vector<std::string>{"10"});
    EXPECT_EQ(q("SELECT COUNT(*) FROM information_schema.TABLE_CONSTRAINTS" + where(db) +
                " AND CONSTRAINT_TYPE='PRIMARY KEY'"),
              std::vector<std::string>{"7"});
    EXPECT_EQ(q("SELECT CONCAT(TABLE_NAME, '.', CONSTRAINT_NAME) FROM "
                "information_schema.TABLE_CONSTRAINTS" +
                where(db) + " AND CONSTRAINT_TYPE='UNIQUE'"),
              std::vector<std::string>{"EMPLOYEES.EMP_EMAIL_UK"});
    EXPECT_EQ(q("SELECT IS_NULLABLE FROM information_schema.COLUMNS" + where(db) +
                " AND TABLE_NAME='EMPLOYEES' AND COLUMN_NAME='HIRE_DATE'"),
              std::vector<std::string>{"NO"});
    EXPECT_EQ(q("SELECT CONSTRAINT_NAME FROM information_schema.CHECK_CONSTRAINTS WHERE "
                "CONSTRAINT_SCHEMA='" +
                db + "' ORDER BY 1"),
              (std::vector<std::string>{"EMP_SALARY_MIN", "JHIST_DATE_INTERVAL"}));
    // Both ends of every foreign key have one type, learned from the values of all the columns
    // the keys join: the region numbers, a NUMBER in both tables that COUNTRIES refers to before
    // REGIONS comes, are small integers.
    EXPECT_EQ(q("SELECT CONCAT(K.TABLE_NAME, '.', K.COLUMN_NAME, ' ', C.COLUMN_TYPE, ' -> ', "
                "P.COLUMN_TYPE) FROM information_schema.KEY_COLUMN_USAGE K JOIN "
                "information_schema.COLUMNS C ON C.TABLE_SCHEMA=K.TABLE_SCHEMA AND "
                "C.TABLE_NAME=K.TABLE_NAME AND C.COLUMN_NAME=K.COLUMN_NAME JOIN "
                "information_schema.COLUMNS P ON P.TABLE_SCHEMA=K.REFERENCED_TABLE_SCHEMA AND "
                "P.TABLE_NAME=K.REFERENCED_TABLE_NAME AND P.COLUMN_NAME=K.REFERENCED_COLUMN_NAME "
                "WHERE K.TABLE_SCHEMA='" +
                db + "' AND C.COLUMN_TYPE<>P.COLUMN_TYPE"),
              std::vector<std::string>{});
    EXPECT_EQ(q("SELECT CONCAT(TABLE_NAME, ' ', COLUMN_TYPE) FROM information_schema.COLUMNS" +
                where(db) + " AND COLUMN_NAME='REGION_ID' ORDER BY 1"),
              (std::vector<std::string>{"COUNTRIES int(11)", "REGIONS int(11)"}));
    // Every index a column list of its own.
    EXPECT_EQ(q("SELECT COUNT(*) FROM (SELECT TABLE_NAME, INDEX_NAME, "
                "GROUP_CONCAT(COLUMN_NAME ORDER BY SEQ_IN_INDEX) AS C FROM "
                "information_schema.STATISTICS" +
                where(db) +
                " GROUP BY TABLE_NAME, INDEX_NAME) X GROUP BY TABLE_NAME, C HAVING COUNT(*) > 1"),
              std::vector<std::string>{});
}

TEST_F(schema_agent, classic_hr_export_keeps_keys_indexes_and_comments) {
    const fs::path dump = fixtures() / "classic" / "v11-02_ko16mswin949_al32utf8_hr.dmp";
    if (!fs::exists(dump))
        GTEST_SKIP() << "no " << dump;
    const converted c = convert(dump.string(), "hr_classic");
    for (const std::string& db : {c.server, c.script}) {
        expect_hr(*this, db);
        // The twelve named indexes: eleven secondary ones and EMP_EMAIL_UK; beside them the keys
        // and the indexes MySQL needs for the two foreign keys whose columns HR does not index
        // (named after their column).
        EXPECT_EQ(
            column_of(db,
                      "SELECT DISTINCT CONCAT(TABLE_NAME, '.', INDEX_NAME) FROM "
                      "information_schema.STATISTICS" +
                          where(db) + " AND INDEX_NAME<>'PRIMARY' ORDER BY 1"),
            (std::vector<std::string>{
                "COUNTRIES.REGION_ID", "DEPARTMENTS.DEPT_LOCATION_IX", "DEPARTMENTS.MANAGER_ID",
                "EMPLOYEES.EMP_DEPARTMENT_IX", "EMPLOYEES.EMP_EMAIL_UK", "EMPLOYEES.EMP_JOB_IX",
                "EMPLOYEES.EMP_MANAGER_IX", "EMPLOYEES.EMP_NAME_IX",
                "JOB_HISTORY.JHIST_DEPARTMENT_IX", "JOB_HISTORY.JHIST_EMPLOYEE_IX",
                "JOB_HISTORY.JHIST_JOB_IX", "LOCATIONS.LOC_CITY_IX", "LOCATIONS.LOC_COUNTRY_IX",
                "LOCATIONS.LOC_STATE_PROVINCE_IX"}));
        // 33 column comments and 6 table comments.
        EXPECT_EQ(column_of(db, "SELECT COUNT(*) FROM information_schema.COLUMNS" + where(db) +
                                    " AND COLUMN_COMMENT<>''"),
                  std::vector<std::string>{"33"});
        EXPECT_EQ(column_of(db, "SELECT COUNT(*) FROM information_schema.TABLES" + where(db) +
                                    " AND TABLE_COMMENT<>''"),
                  std::vector<std::string>{"6"});
    }
    expect_same_tables(c, k_hr_tables);
}

// Over an earlier conversion every mode keeps the ten foreign keys: overwriting the tables makes
// them again, skipping or merging leaves them as they were.
TEST_F(schema_agent, every_mode_over_a_converted_hr_keeps_its_ten_foreign_keys) {
    const fs::path dump = fixtures() / "classic" / "v11-02_ko16mswin949_al32utf8_hr.dmp";
    if (!fs::exists(dump))
        GTEST_SKIP() << "no " << dump;
    const std::string db = sql_test::unique_name("hr_modes");
    m_made.push_back(db);
    sql_test::probe admin(m_server, "");
    admin.query("DROP DATABASE IF EXISTS `" + db + "`");
    for (const char* mode : {"0", "1", "2", "3"}) {
        SCOPED_TRACE(std::string("--mode=") + mode);
        std::vector<std::string> args{"--src=" + dump.string(), "--dest=" + db,
                                      std::string("--mode=") + mode};
        for (const std::string& o : agent_server_options(m_server)) args.push_back(o);
        const agent_run run = run_agent(args, home());
        // A merge appends the rows again: the keys refuse them, and the run says so.
        EXPECT_EQ(run.status, std::string(mode) == "3" ? 1 : 0) << run.out << run.err;
        EXPECT_EQ(column_of(db,
                            "SELECT COUNT(*) FROM information_schema.REFERENTIAL_CONSTRAINTS "
                            "WHERE CONSTRAINT_SCHEMA='" +
                                db + "'"),
                  std::vector<std::string>{"10"});
        EXPECT_EQ(column_of(db, "SELECT COUNT(*) FROM EMPLOYEES"), std::vector<std::string>{"107"});
    }
}

// Overwriting only REGIONS (--mode=1 with a table list) keeps COUNTRIES and its key towards the
// new REGIONS: the key holds again, or, where it cannot (REGIONS no longer holds a region
// COUNTRIES refers to, or the two columns differ in type), the run names it and exits 1.
TEST_F(schema_agent, a_kept_tables_key_towards_a_table_created_again_holds_or_is_named) {
    const fs::path dump = fixtures() / "classic" / "v11-02_ko16mswin949_al32utf8_hr.dmp";
    if (!fs::exists(dump))
        GTEST_SKIP() << "no " << dump;
    const std::string db = sql_test::unique_name("hr_kept");
    m_made.push_back(db);
    sql_test::probe(m_server, "").query("DROP DATABASE IF EXISTS `" + db + "`");
    const std::string regions = m_dir.file("regions.txt");
    write_bytes_file(regions, {'R', 'E', 'G', 'I', 'O', 'N', 'S', '\n'});
    auto convert_hr = [&](const std::string& mode, bool regions_only) {
        std::vector<std::string> args{"--src=" + dump.string(), "--dest=" + db, "--mode=" + mode};
        if (regions_only)
            args.push_back("--tab_file=" + regions);
        for (const std::string& o : agent_server_options(m_server)) args.push_back(o);
        return run_agent(args, home());
    };
    // Statements of a client of the user's, with foreign-key checks on.
    auto client = [&](const std::string& statements) {
        return run_program(
            "/usr/bin/mariadb",
            {"--no-defaults", "-h" + m_server.host, "-P" + std::to_string(m_server.port),
             "-u" + m_server.user, "-p" + m_server.password, db, "-e", statements},
            home());
    };
    const std::string key =
        "SELECT COUNT(*) FROM information_schema.REFERENTIAL_CONSTRAINTS WHERE "
        "CONSTRAINT_SCHEMA='" +
        db + "' AND CONSTRAINT_NAME='COUNTR_REG_FK'";
    ASSERT_EQ(convert_hr("0", false).status, 0);

    {
        SCOPED_TRACE("the same types");
        const agent_run run = convert_hr("1", true);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(summary_table_parts(run.err), std::set<std::string>{}) << run.err;
        EXPECT_EQ(column_of(db, key), std::vector<std::string>{"1"});
        // The key refuses a region REGIONS does not hold and takes one it holds.
        const agent_run refused = client("INSERT INTO COUNTRIES VALUES ('ZZ', 'Nowhere', 99)");
        EXPECT_NE(refused.status, 0);
        EXPECT_NE(refused.err.find("1452"), std::string::npos) << refused.err;
        EXPECT_EQ(client("INSERT INTO COUNTRIES VALUES ('ZZ', 'Somewhere', 1)").status, 0);
    }
    {
        SCOPED_TRACE("a region the dump does not hold");
        ASSERT_EQ(client("INSERT INTO REGIONS VALUES (5, 'Antarctica'); "
                         "INSERT INTO COUNTRIES VALUES ('AQ', 'Antarctica', 5)")
                      .status,
                  0);
        const agent_run run = convert_hr("1", true);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(summary_table_parts(run.err),
                  std::set<std::string>{
                      "FOREIGN KEY COUNTRIES.COUNTR_REG_FK: 1 row refers to rows that REGIONS, "
                      "created again, does not hold (convert COUNTRIES in the same run, or drop "
                      "the key)"})
            << run.err;
    }
    {
        // As an earlier conversion, which gave both ends a DECIMAL, left them.
        SCOPED_TRACE("another type");
        const agent_run altered = client(
            "SET FOREIGN_KEY_CHECKS = 0; DELETE FROM COUNTRIES WHERE COUNTRY_ID = 'AQ'; ALTER "
            "TABLE COUNTRIES DROP FOREIGN KEY COUNTR_REG_FK; ALTER TABLE COUNTRIES MODIFY "
            "REGION_ID DECIMAL(10, 0); DROP TABLE REGIONS; CREATE TABLE REGIONS (REGION_ID "
            "DECIMAL(10, 0) NOT NULL PRIMARY KEY, REGION_NAME VARCHAR(25)); ALTER TABLE COUNTRIES "
            "ADD CONSTRAINT COUNTR_REG_FK FOREIGN KEY (REGION_ID) REFERENCES REGIONS (REGION_ID)");
        ASSERT_EQ(altered.status, 0) << altered.err;
        const agent_run run = convert_hr("1", true);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(summary_table_parts(run.err),
                  std::set<std::string>{
                      "FOREIGN KEY COUNTRIES.COUNTR_REG_FK: it refers to REGIONS.REGION_ID, "
                      "created again as int(11), while COUNTRIES.REGION_ID is decimal(10,0): a "
                      "key holds only between columns of one type (convert COUNTRIES in the same "
                      "run, or drop the key)"})
            << run.err;
        // The key stays as it was: COUNTRIES was not the run's to change.
        EXPECT_EQ(column_of(db, key), std::vector<std::string>{"1"});
    }
}

TEST_F(schema_agent, data_pump_hr_export_keeps_its_keys_and_names_what_it_cannot_read) {
    const fs::path dump = fixtures() / "datapump" / "dp12-02_linux_hr.dmp";
    if (!fs::exists(dump))
        GTEST_SKIP() << "no " << dump;
    // Its secondary indexes and comments are compressed: named, and the run exits 1.
    const converted c = convert(dump.string(), "hr_pump", 1);
    for (const std::string& db : {c.server, c.script}) expect_hr(*this, db);
    expect_same_tables(c, k_hr_tables);

    // The secondary indexes and the comments are in compressed documents: the inspection tool
    // names each of them, and the objects the conversion does not take.
    const agent_run inspect =
        run_program(VELTINSPECT_PATH, {dump.string(), "--json", "--rows", "0"}, home());
    ASSERT_EQ(inspect.status, 0) << inspect.err;
    auto count = [&inspect](const std::string& what) {
        size_t n = 0;
        for (size_t at = inspect.out.find(what); at != std::string::npos;
             at = inspect.out.find(what, at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count("\"kind\": \"INDEX not read: compressed metadata"), 11u);
    EXPECT_EQ(count("\"kind\": \"COMMENT not read: compressed metadata"), 39u);
    for (const char* object : {"{\"kind\": \"VIEW\", \"name\": \"EMP_DETAILS_VIEW\"}",
                               "{\"kind\": \"SEQUENCE\", \"name\": \"EMPLOYEES_SEQ\"}",
                               "{\"kind\": \"TRIGGER\", \"name\": \"SECURE_EMPLOYEES\"}",
                               "{\"kind\": \"PROCEDURE\", \"name\": \"ADD_JOB_HISTORY\"}"}) {
        EXPECT_EQ(count(object), 1u) << object;
    }
}

}  // namespace

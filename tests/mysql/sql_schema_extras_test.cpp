// What a table gets beyond columns and plain keys, for each server version (set by hand), without
// a server: one index per column list, functional key parts, DEFAULT CURRENT_TIMESTAMP, comments
// and their limits, CHECK conditions translated from Oracle, and the script's versioned forms.
#include "mysql/sql_schema_extras.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/udb_object_note.h"
#include "mysql/dmp_database.h"
#include "mysql/sql_engine.h"
#include "mysql/sql_indexes_initializer.h"
#include "mysql/sql_schema_initializer.h"
#include "tests/mysql/sql_test_schema.h"
#include "toolkit/tk_text.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t v4_0_23 = sql_version(4, 0, 23);
constexpr uint32_t v5_0_51 = sql_version(5, 0, 51);
constexpr uint32_t v5_5_3 = sql_version(5, 5, 3);
constexpr uint32_t v5_6_4 = sql_version(5, 6, 4);
constexpr uint32_t v5_6_5 = sql_version(5, 6, 5);
constexpr uint32_t v8_0_12 = sql_version(8, 0, 12);
constexpr uint32_t v8_0_13 = sql_version(8, 0, 13);
constexpr uint32_t v8_0_16 = sql_version(8, 0, 16);
constexpr uint32_t v10_1_48 = sql_version(10, 1, 48);
constexpr uint32_t v10_2_1 = sql_version(10, 2, 1);
constexpr uint32_t v10_11 = sql_version(10, 11, 6);

using notes_t = std::vector<std::pair<std::string, std::string>>;

// Turns notes into pairs of UTF-8 kind and name, kept in the order they were made, so lists
// compare with == and print readably.
notes_t as_pairs(const std::vector<udb_object_note>& notes) {
    notes_t out;
    for (const auto& n : notes) out.emplace_back(tk_to_utf8(n.kind), tk_to_utf8(n.name));
    return out;
}

// Gives each test a schema and an index list to fill through the add and index helpers of
// table_definition, plus the engine whose version clauses_for sets.
class extras_test : public ::testing::Test, protected sql_test::table_definition {
protected:
    struct clauses {
        std::vector<std::string> columns;
        std::vector<std::string> indexes;
        notes_t notes;
    };
    // The version is set first because the initializers read it; the script flag reaches only the
    // schema initializer. The index initializer runs second, taking that initializer's schema, its
    // column map and the auto_name it may fill. Column clauses, index clauses and notes come back
    // in UTF-8, schema notes before index notes.
    clauses clauses_for(uint32_t version, bool script = false) {
        engine.set_server_version(version);
        std::u16string auto_name;
        sql_schema_initializer init(u"T", schema, indexes, auto_name, script);
        std::vector<std::u16string> chunks;
        init.get_init_chunks(chunks);
        sql_indexes_initializer idx(init.schema(), indexes, auto_name, init.column_map(), u"T");
        std::vector<std::u16string> index_chunks;
        idx.get_init_chunks(index_chunks);
        clauses out;
        for (const auto& c : chunks) out.columns.push_back(tk_to_utf8(c));
        for (const auto& c : index_chunks) out.indexes.push_back(tk_to_utf8(c));
        out.notes = as_pairs(init.notes());
        for (const auto& n : as_pairs(idx.notes())) out.notes.push_back(n);
        return out;
    }
    // An index whose parts are expressions, not column names, marked by b_functional.
    static udb_index functional(std::u16string name, std::vector<std::u16string> parts) {
        udb_index i = index(std::move(name), std::move(parts));
        i.b_functional = true;
        return i;
    }

    sql_engine engine;
};

// The PRIMARY KEY comes first and stands for both EMP_PK entries, and the repeated EMP_EMAIL_UK
// appears once. ENAME_TOO differs from EMP_ENAME_IX only in case, and BY_EMAIL covers the unique
// key's column; both are dropped. A two-column list is an index of its own.
TEST_F(extras_test, one_index_per_column_list_the_key_first) {
    add(0, u"EMPNO", VT_I4);
    add(30, u"EMAIL", VT_BSTR);
    add(10, u"ENAME", VT_BSTR);
    // As a classic dump gives them: the unique indexes behind the keys, then the keys.
    indexes.add(index(u"EMP_PK", {u"EMPNO"}, true));
    indexes.add(index(u"EMP_EMAIL_UK", {u"EMAIL"}, true));
    indexes.add(index(u"EMP_ENAME_IX", {u"ENAME"}));
    indexes.add(index(u"ENAME_TOO", {u"ename"}));
    // This EMP_PK entry, given after its unique index, is the one the PRIMARY KEY clause comes
    // from.
    indexes.add(index(u"EMP_PK", {u"EMPNO"}, false, true));
    indexes.add(index(u"EMP_EMAIL_UK", {u"EMAIL"}, true));
    indexes.add(index(u"BY_EMAIL", {u"EMAIL"}));
    indexes.add(index(u"EMAIL_ENAME", {u"EMAIL", u"ENAME"}));
    EXPECT_EQ(clauses_for(v10_11).indexes,
              (std::vector<std::string>{"PRIMARY KEY (`EMPNO`)", "UNIQUE `EMP_EMAIL_UK` (`EMAIL`)",
                                        "INDEX `EMP_ENAME_IX` (`ENAME`)",
                                        "INDEX `EMAIL_ENAME` (`EMAIL`, `ENAME`)"}));
}

TEST_F(extras_test, a_function_based_index_needs_functional_key_parts_and_a_shared_function) {
    add(0, u"DEPTNO", VT_I4);
    add(10, u"ENAME", VT_BSTR);
    add(10, u"X#Y", VT_BSTR);  // a column with a safe name of its own
    indexes.add(functional(u"JUP", {u"UPPER(\"ENAME\")"}));
    // Quoted names become backquoted, X#Y becomes its column's name X_Y, and each expression part
    // gets its own parentheses while a plain column part stays bare.
    indexes.add(functional(u"MIX", {u"\"DEPTNO\"", u"lower( \"X#Y\" )"}));
    indexes.add(functional(u"ODD", {u"DECODE(\"ENAME\", 'A', 1, 2)"}));
    indexes.add(functional(u"CAT", {u"\"ENAME\" || 'x'"}));
    // On 8.0.13 the DECODE and || expressions do not translate, so those two indexes become notes,
    // in the order they were added.
    const clauses mysql8 = clauses_for(v8_0_13);
    EXPECT_EQ(mysql8.indexes,
              (std::vector<std::string>{"INDEX `JUP` ((UPPER(`ENAME`)))",
                                        "INDEX `MIX` (`DEPTNO`, (lower( `X_Y` )))"}));
    EXPECT_EQ(mysql8.notes,
              (notes_t{{"FUNCTION-BASED INDEX", "T.ODD"}, {"FUNCTION-BASED INDEX", "T.CAT"}}));
    // 8.0.12, a 10.11 server and 5.0.51 take no functional key parts. None of the four indexes is
    // made, the partly plain MIX included, and each gives a note.
    for (uint32_t version : {v8_0_12, v10_11, v5_0_51}) {
        const clauses older = clauses_for(version);
        EXPECT_TRUE(older.indexes.empty()) << std::hex << version;
        EXPECT_EQ(older.notes.size(), 4u) << std::hex << version;
    }
    // A script targets no particular server: left out there too.
    EXPECT_TRUE(clauses_for(sql_versions::new_syntax, true).indexes.empty());
}

TEST_F(extras_test, the_time_of_the_insert_where_the_column_type_takes_it) {
    // A NOT NULL DATETIME column whose default is the time of the insert; the copies below change
    // only the name and flags and keep that default.
    udb_column datetime(0, u"D", VT_DATE, true, false, ole_variant(), udb_column::date_and_time);
    datetime.set_default_now(true);
    schema.add(std::make_unique<udb_column>(datetime));
    udb_column date_only(datetime);
    date_only.set_name(u"DO");
    date_only.set_flags(udb_column::date_only);
    schema.add(std::make_unique<udb_column>(date_only));
    udb_column text(20, u"S", VT_BSTR, false, false);
    text.set_default_now(true);
    schema.add(std::make_unique<udb_column>(text));
    // A TIMESTAMP(6) of Oracle: the time with the same digits of a second.
    udb_column stamp(datetime);
    stamp.set_name(u"TS");
    stamp.set_flags(udb_column::date_flags(udb_column::date_and_time, 6));
    schema.add(std::make_unique<udb_column>(stamp));

    // From 5.6.5 a DATETIME takes DEFAULT CURRENT_TIMESTAMP, and a column keeping six digits of a
    // second takes it with the same precision.
    EXPECT_EQ(clauses_for(v5_6_5).columns[0], "`D` DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP");
    EXPECT_EQ(clauses_for(v10_11).columns[0], "`D` DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP");
    EXPECT_EQ(clauses_for(v10_11).columns[3],
              "`TS` DATETIME(6) NOT NULL DEFAULT CURRENT_TIMESTAMP(6)");
    // On 5.6.4 no column gets the clause. Each of the four, the DATE and the text column included,
    // is reported in a note instead.
    const clauses old = clauses_for(v5_6_4);
    EXPECT_EQ(old.columns[0], "`D` DATETIME NOT NULL");
    EXPECT_EQ(old.columns[1], "`DO` DATE NOT NULL");
    EXPECT_EQ(old.notes, (notes_t{{"DEFAULT", "T.D: the time of the insert"},
                                  {"DEFAULT", "T.DO: the time of the insert"},
                                  {"DEFAULT", "T.S: the time of the insert"},
                                  {"DEFAULT", "T.TS: the time of the insert"}}));
    // A script wraps the clause in a versioned comment that only servers from 5.6.5 on read.
    EXPECT_EQ(clauses_for(sql_versions::new_syntax, true).columns[0],
              "`D` DATETIME NOT NULL /*!50605 DEFAULT CURRENT_TIMESTAMP */");
    EXPECT_EQ(clauses_for(sql_versions::new_syntax, true).columns[3],
              "`TS` DATETIME(6) NOT NULL /*!50605 DEFAULT CURRENT_TIMESTAMP(6) */");
}

TEST_F(extras_test, comments_are_literals_cut_to_the_servers_limit) {
    udb_column c(0, u"C", VT_I4, false, false);
    // An apostrophe, a backslash and text beyond ASCII, all kept but escaped.
    c.set_comment(u"it's \\ 日本語");
    schema.add(std::make_unique<udb_column>(c));
    udb_column long_one(0, u"L", VT_I4, false, false);
    // 300 characters, the 256th a character beyond the Basic Multilingual Plane.
    long_one.set_comment(std::u16string(255, u'x') + u"\U0001F600" + std::u16string(44, u'y'));
    schema.add(std::make_unique<udb_column>(long_one));

    // 5.5.3 keeps the whole 300-character comment with no note.
    const clauses current = clauses_for(v5_5_3);
    EXPECT_EQ(current.columns[0], "`C` INT COMMENT 'it\\'s \\\\ 日本語'");
    EXPECT_TRUE(current.notes.empty());
    const clauses older = clauses_for(v5_0_51);
    // 5.0.51 keeps 255 characters. The 256th is the two-unit character, left out whole so the cut
    // never splits it, and the cut is noted.
    EXPECT_EQ(older.columns[1], "`L` INT COMMENT '" + std::string(255, 'x') + "'");
    EXPECT_EQ(older.notes, (notes_t{{"COMMENT cut to the server's limit", "T.L"}}));
    // A script keeps what current servers keep.
    EXPECT_TRUE(clauses_for(sql_versions::new_syntax, true).notes.empty());
    // 4.0.23 writes neither a comment nor backquotes around the name.
    EXPECT_EQ(clauses_for(v4_0_23).columns[0], "C INT");

    bool cut = false;
    EXPECT_EQ(tk_to_utf8(sql_table_comment_clause(u"部署", v10_11, cut)), " COMMENT='部署'");
    EXPECT_FALSE(cut);
    // A table comment on 5.0.51 keeps 60 characters, so 61 becomes 60 and cut is set. On 10.11 the
    // whole text is kept and cut stays false.
    EXPECT_EQ(tk_to_utf8(sql_table_comment_clause(std::u16string(61, u'a'), v5_0_51, cut)),
              " COMMENT='" + std::string(60, 'a') + "'");
    EXPECT_TRUE(cut);
    // An empty comment gives no clause at all.
    EXPECT_EQ(sql_table_comment_clause(u"", v10_11, cut), u"");
}

TEST_F(extras_test, check_conditions_and_key_parts_translate_from_oracle) {
    struct expression_case {
        const char16_t* oracle;
        const char16_t* mysql;  // nullptr: does not translate
    };
    const expression_case cases[] = {
        {u"\"SAL\" >= 0", u"`SAL` >= 0"},
        // Unquoted words are the table's columns, or the condition does not translate.
        {u"salary > 0", u"`SALARY` > 0"},
        {u"STATUS IN ('N', 'Y') or status is null", u"`STATUS` IN ('N', 'Y') or `STATUS` is null"},
        {u"version >= 0", nullptr},
        {u"\"VERSION\" >= 0", nullptr},
        {u"\"A\" <> '*/'", nullptr},
        {u"\"NOTE\" <> 'a\\b''c'", u"`NOTE` <> 'a\\\\b\\'c'"},
        {u"NVL(\"A\", 0) > 1", u"IFNULL(`A`, 0) > 1"},
        {u"\"A\" IS NOT NULL\n AND \"B\" > 1", u"`A` IS NOT NULL  AND `B` > 1"},
        {u"\"A\" || 'x' = 'y'", nullptr},
        {u"DECODE(\"A\", 1, 2) = 2", nullptr},
        {u"ROWNUM < 3", nullptr},
        {u"\"A\" > 0 AND (\"B\" < 1 OR NOT (\"C\" = 2))",
         u"`A` > 0 AND (`B` < 1 OR NOT (`C` = 2))"},
        {u"\"UNCLOSED", nullptr},
        {u"'unclosed", nullptr},
        {u"SUBSTR(\"A\", 1, 3)", u"SUBSTR(`A`, 1, 3)"},
        {u"UPPER(ename)", u"UPPER(`ENAME`)"},
        {u"TO_CHAR(\"A\")", nullptr},
        {u"TO_CHAR(\"A\") = 'x'", nullptr},
        {u"MOD(\"A\", 2) = 0 AND \"B\" IN (1, 2)", u"MOD(`A`, 2) = 0 AND `B` IN (1, 2)"},
    };
    // The table's columns: every name but VERSION.
    auto same = [](const std::u16string& name) {
        // Maps a word to the table's column name; the empty result for VERSION stands for no such
        // column.
        return name == u"VERSION" ? std::u16string() : name;
    };
    engine.set_server_version(v10_11);
    for (const expression_case& c : cases) {
        std::u16string mysql;
        const bool ok = sql_translate_expression(c.oracle, same, mysql);
        EXPECT_EQ(ok, c.mysql != nullptr) << tk_to_utf8(c.oracle);
        // The output is compared only when the translation succeeds, since nothing is expected of
        // it otherwise.
        if (ok && c.mysql != nullptr) {
            EXPECT_EQ(tk_to_utf8(mysql), tk_to_utf8(c.mysql));
        }
    }
    // A named condition gives ADD CONSTRAINT with its name and an unnamed one a bare ADD CHECK;
    // one that does not translate gives no clause.
    EXPECT_EQ(tk_to_utf8(sql_check_clause({u"CK", u"\"A\" > 0"}, same)),
              "ADD CONSTRAINT `CK` CHECK (`A` > 0)");
    EXPECT_EQ(tk_to_utf8(sql_check_clause({u"", u"\"A\" > 0"}, same)), "ADD CHECK (`A` > 0)");
    EXPECT_EQ(sql_check_clause({u"CK", u"\"A\" || 'b'"}, same), u"");
}

TEST(sql_features_test, which_servers_enforce_checks_and_take_functional_key_parts) {
    // Checks are enforced from 8.0.16 and from 10.2.1, with 8.0.15 and 10.2.0 just below.
    // Functional key parts start at 8.0.13, and a 10.11 server has none.
    for (uint32_t v : {v5_5_3, sql_version(8, 0, 15), v10_1_48, sql_version(10, 2, 0)}) {
        EXPECT_FALSE(sql_features::enforces_checks(v)) << std::hex << v;
    }
    for (uint32_t v : {v8_0_16, sql_version(9, 1, 0), v10_2_1, v10_11}) {
        EXPECT_TRUE(sql_features::enforces_checks(v)) << std::hex << v;
    }
    EXPECT_FALSE(sql_features::has_functional_key_parts(v8_0_12));
    EXPECT_TRUE(sql_features::has_functional_key_parts(v8_0_13));
    EXPECT_FALSE(sql_features::has_functional_key_parts(v10_11));
}

// The script: the table's comment and checks after its rows, the checks in the versioned
// comments of MySQL and of MariaDB; foreign keys with their ON DELETE action.
TEST(script_extras, comment_checks_and_delete_rules_after_the_rows) {
    // The process id in the name keeps concurrent runs from writing into one directory.
    const fs::path dir = fs::temp_directory_path() / ("velt_extras_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path path = dir / "x.sql";
    sql_engine engine;
    engine.set_table_type(sql_engine::innodb);
    dmp_settings settings;
    settings.b_ins_comments = false;
    // A line break setting of 1 gives LF line ends, as the expected text shows.
    settings.line_break = 1;
    {
        dmp_database db(tk_from_utf8(path.string()), settings, engine);
        udb_schema schema(true);
        schema.add(std::make_unique<udb_column>(4, u"ID", VT_I4, true, false));
        schema.add(std::make_unique<udb_column>(4, u"BOSS", VT_I4, false, false));
        udb_indexes keys;
        keys.add(udb_index{u"PK", false, true, {u"ID"}});
        db.create_table(u"T", schema, keys).reset();
        // The source supplies the column names, the table comment and the two check conditions
        // that finish_table writes.
        sql_test::finish_source source(u"T", {u"ID", u"BOSS"});
        source.set_comment(u"部署 'x'");
        source.checks().push_back({u"CK", u"\"ID\" > 0"});
        // This condition uses ||, which does not translate, so it is reported as left out and
        // never reaches the script.
        source.checks().push_back({u"", u"\"ID\" || 'x' = 'y'"});
        db.finish_table(u"T", source);
        // A foreign key from BOSS to the same table's ID, with ON DELETE SET NULL.
        udb_relationship boss{u"FK_BOSS", u"", u"T", u"T", u"", {u"BOSS"}, {u"ID"}, u"SET NULL"};
        db.create_relationships({boss});
        EXPECT_EQ(db.foreign_keys_made(), 1);
        // take_left_out returns what the script could not hold, here only the untranslatable
        // check.
        EXPECT_EQ(as_pairs(db.take_left_out()),
                  (notes_t{{"CHECK refused by the server",
                            "T.(\"ID\" || 'x' = 'y'): the condition does not translate"}}));
        // The script is closed inside the block; the file is read only after it.
        db.close();
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string script = text.str();
    // Servers that enforce no checks read none of the statements; each kind runs its own.
    std::string checks = "UNLOCK TABLES;\nALTER TABLE `T` COMMENT='部署 \\'x\\'';\n";
    for (const std::string statement :
         {"SET @velt_check = IF(EXISTS(SELECT 1 FROM `T` WHERE NOT (`ID` > 0)), 'DO 0', 'ALTER "
          "TABLE `T` ADD CONSTRAINT `CK` CHECK (`ID` > 0)')",
          "PREPARE velt_check FROM @velt_check", "EXECUTE velt_check",
          "DEALLOCATE PREPARE velt_check"}) {
        // Each statement is written twice: once in a comment only MySQL 8.0.16 and later run, and
        // once in a MariaDB comment only 10.2.1 and later run.
        checks += "/*!80016 " + statement + " */;\n/*M!100201 " + statement + " */;\n";
    }
    EXPECT_NE(script.find(checks), std::string::npos) << script;
    EXPECT_NE(script.find("ALTER TABLE `T` ADD CONSTRAINT `FK_BOSS` FOREIGN KEY(`BOSS`) "
                          "REFERENCES `T`(`ID`) ON DELETE SET NULL;\n"),
              std::string::npos)
        << script;
    // EXPECT failures do not stop the test, so the directory is removed after the checks either
    // way.
    fs::remove_all(dir);
}

}  // namespace

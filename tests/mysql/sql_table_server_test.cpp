// Tables on the private MariaDB server: CREATE TABLE from the type map and read back, index
// clauses within the limits, foreign keys with their child indexes, and the duplicate-key
// recovery on real duplicate-key errors.
#include <gtest/gtest.h>

#include <map>

#include "model/udb_column.h"
#include "model/udb_relationship.h"
#include "mysql/mysql_resolve_duplicates.h"
#include "mysql/sql_exception.h"
#include "mysql/sql_recordset.h"
#include "tests/mysql/sql_test_server.h"

using namespace sql_test;

namespace {

// The fixture adds one helper that reads indexes back over the `check` connection, so each test
// compares what the writer sent with what the server actually keeps.
class table_test : public server_table_test {
protected:
    // Index name -> its columns in order, as the server has them.
    std::map<std::string, std::vector<std::string>> server_indexes(const std::string& table) {
        // The result is keyed by index name, so the columns of a multi-column index gather under
        // one key. The table name is put between backquotes without escaping, so a caller must
        // double any backquote itself, as the backquote test does with "ta``ble".
        std::map<std::string, std::vector<std::string>> out;
        for (const auto& row : check->query("SHOW INDEX FROM `" + table + "`")) {
            // In SHOW INDEX output, cell 2 is Key_name and cell 4 is Column_name. Rows arrive one
            // per indexed column in key order, so push_back keeps each index's column order.
            out[*row[2]].push_back(*row[4]);
        }
        return out;
    }
};

// One line of the type map: the writer's input type, size and flags, the DATA_TYPE the server
// should report, and the type and flags expected when the table is read back.
struct type_row {
    VARTYPE type;
    int32_t size;
    int32_t flags;
    const char* data_type;  // information_schema DATA_TYPE
    VARTYPE back;           // read-back value type
    int32_t back_flags;
};

// Each row becomes column C<n>, and column i is checked against rows[i]. Some rows change type on
// the server: VT_BOOL is a tinyint that reads back as VT_I1, VT_DECIMAL with zero flags becomes
// double, and VT_DATE with flags 0 becomes char and reads back as VT_BSTR.
TEST_F(table_test, every_row_of_the_type_map_makes_a_column_that_reads_back) {
    const type_row rows[] = {
        {VT_I1, 0, 0, "tinyint", VT_I1, 0},
        {VT_UI1, 0, 0, "tinyint", VT_UI1, 0},
        {VT_BOOL, 0, 0, "tinyint", VT_I1, 0},
        {VT_I2, 0, 0, "smallint", VT_I2, 0},
        {VT_UI2, 0, 0, "smallint", VT_UI2, 0},
        {VT_I4, 0, 0, "int", VT_I4, 0},
        {VT_INT, 0, 0, "int", VT_I4, 0},
        {VT_UI4, 0, 0, "int", VT_UI4, 0},
        {VT_UINT, 0, 0, "int", VT_UI4, 0},
        {VT_I8, 0, 0, "bigint", VT_I8, udb_column::i8_signed},
        {VT_UI8, 0, 0, "bigint", VT_UI8, udb_column::i8_unsigned},
        {VT_R4, 0, 0, "float", VT_R4, 0},
        {VT_R8, 0, 0, "double", VT_R8, 0},
        {VT_CY, 0, 0, "decimal", VT_DECIMAL, udb_column::decimal_flags(19, 4)},
        {VT_DECIMAL, 0, udb_column::decimal_flags(10, 2), "decimal", VT_DECIMAL,
         udb_column::decimal_flags(10, 2)},
        {VT_DECIMAL, 0, 0, "double", VT_R8, 0},
        {VT_DATE, 0, 0, "char", VT_BSTR, 0},
        {VT_DATE, 0, 1, "datetime", VT_DATE, 1},
        {VT_DATE, 0, 2, "date", VT_DATE, 2},
        {VT_DATE, 0, 3, "time", VT_DATE, 3},
        {VT_BSTR, 20, 0, "varchar", VT_BSTR, 0},
        {VT_BSTR, 300, 0, "varchar", VT_BSTR, 0},
        {VT_BSTR, 70000, 0, "mediumtext", VT_BSTR, 0},
        {VT_BSTR, 0, 0, "longtext", VT_BSTR, 0},
        {VT_BLOB, 100, 0, "tinyblob", VT_BLOB, 0},
        {VT_BLOB, 300, 0, "blob", VT_BLOB, 0},
        {VT_BLOB, 70000, 0, "mediumblob", VT_BLOB, 0},
        {VT_BLOB, 0, 0, "longblob", VT_BLOB, 0},
    };
    // The running number gives unique names C0..C27 in table order, so ORDINAL_POSITION order
    // lines up with the rows array.
    int n = 0;
    for (const type_row& r : rows) {
        add(r.size, u"C" + tk_widen_ascii(std::to_string(n++)), r.type, false, false, ole_variant(),
            r.flags);
    }
    auto rs = create(u"types");
    const auto info = check->query(
        "SELECT COLUMN_NAME, DATA_TYPE, COLUMN_TYPE, CHARACTER_SET_NAME FROM "
        "information_schema.COLUMNS WHERE TABLE_SCHEMA = '" +
        db_name + "' AND TABLE_NAME = 'types' ORDER BY ORDINAL_POSITION");
    // Both counts are asserted before the loop indexes info and the schema, so a short result
    // stops the test instead of reading past the end.
    ASSERT_EQ(info.size(), std::size(rows));
    ASSERT_EQ(rs->schema().size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const type_row& r = rows[i];
        EXPECT_EQ(*info[i][1], r.data_type) << "column " << i;
        // COLUMN_TYPE must contain "unsigned" for exactly the five unsigned input types. VT_BOOL
        // and all signed types must not have it.
        const bool is_unsigned = r.type == VT_UI1 || r.type == VT_UI2 || r.type == VT_UI4 ||
                                 r.type == VT_UINT || r.type == VT_UI8;
        EXPECT_EQ(info[i][2]->find("unsigned") != std::string::npos, is_unsigned) << "column " << i;
        // The character set is checked only for the four VT_BSTR inputs. Blob and numeric columns
        // have no character set to compare.
        if (r.type == VT_BSTR) {
            EXPECT_EQ(*info[i][3], "utf8mb4") << "column " << i;
        }
        const udb_column& back = rs->schema()[i];
        EXPECT_EQ(back.vartype(), r.back) << "column " << i;
        // Flags are skipped for string read-backs, such as the char column made from a VT_DATE
        // with flags 0.
        if (r.back != VT_BSTR) {
            EXPECT_EQ(back.flags(), r.back_flags) << "column " << i;
        }
    }
    // Index 20 is the {VT_BSTR, 20} row. Its varchar length comes back as the column size.
    EXPECT_EQ(rs->schema()[20].size(), 20);  // varchar(20) refined from SHOW COLUMNS
    // A freshly created table holds no rows, and it is the only table in the database.
    EXPECT_EQ(rs->record_count(), 0);
    EXPECT_EQ(db->table_names(), std::vector<std::u16string>{u"types"});
}

// The add arguments are size, name, type, not_null, b_auto and default. K is declared nullable but
// belongs to the composite primary key.
TEST_F(table_test, defaults_not_null_and_indexes_read_back) {
    add(4, u"ID", VT_I4, true, true);
    // The default is given as the text "42" on an int column. It must read back as the integer 42.
    add(4, u"A", VT_I4, true, false, ole_variant(u"42"));
    // The apostrophe in the default checks that the default clause is quoted so the text survives
    // whole.
    add(20, u"S", VT_BSTR, false, false, ole_variant(u"it's"));
    add(4, u"K", VT_I4);
    add(4, u"U", VT_I4);
    // index() takes name, fields, unique and primary. PK spans ID and K, in that order.
    indexes.add(index(u"PK", {u"ID", u"K"}, false, true));
    indexes.add(index(u"UQ", {u"U"}, true));
    auto rs = create(u"t");
    const udb_schema& back = rs->schema();
    EXPECT_TRUE(back[0].b_auto());
    EXPECT_TRUE(back[0].b_not_null());
    EXPECT_EQ(back[1].default_value().i4(), 42);
    EXPECT_EQ(back[2].default_value().bstr(), u"it's");
    EXPECT_TRUE(back[3].b_not_null());  // in the primary key
    // Exactly two indexes come back, with the primary key listed first.
    ASSERT_EQ(rs->indexes().size(), 2u);
    EXPECT_TRUE(rs->indexes()[0].b_primary);
    EXPECT_EQ(rs->indexes()[0].fields, (std::vector<std::u16string>{u"ID", u"K"}));
    EXPECT_EQ(rs->indexes()[1].name, u"UQ");
    EXPECT_TRUE(rs->indexes()[1].b_unique);
    EXPECT_FALSE(rs->indexes()[1].b_primary);
}

// A NOT NULL date column reads back NOT NULL, with no default to keep whether it has none or the
// zero date: a later ALTER TABLE ... MODIFY of the column keeps NOT NULL.
TEST_F(table_test, a_not_null_date_reads_back_not_null_without_default) {
    // The table is made directly on the server, not through the writer. d has the zero-date
    // default, h has no default, and n may be null.
    check->query(
        "CREATE TABLE z (d DATE NOT NULL DEFAULT '0000-00-00', h DATETIME NOT NULL, n INT)");
    // The database is opened again with mode 0, so the reader sees the table the way the server
    // describes it.
    auto opened = engine->open_db(tk_from_utf8(db_name), 0);
    auto rs = opened->get_table(u"z", 1);
    for (size_t i : {0u, 1u}) {
        EXPECT_TRUE(rs->schema()[i].b_not_null()) << i;
        EXPECT_TRUE(rs->schema()[i].default_value().is_empty()) << i;
    }
    // The plain INT column keeps its nullability, so NOT NULL is not applied to every column.
    EXPECT_FALSE(rs->schema()[2].b_not_null());
}

// After the rows: the table's comment, the checks the rows keep; a check a row breaks is refused
// by the server, noted, and the table stays with its rows. A function-based index is left out on
// a server without functional key parts, and noted.
TEST_F(table_test, comment_checks_and_function_based_indexes_on_the_server) {
    add(4, u"ID", VT_I4, true);
    add(10, u"NAME", VT_BSTR);
    udb_index upper;
    upper.name = u"NAME_UP";
    // The function-based index holds an expression with a double-quoted identifier rather than a
    // column name.
    upper.fields = {u"UPPER(\"NAME\")"};
    upper.b_functional = true;
    indexes.add(upper);
    auto rs = create(u"chk");
    // No index reaches the server: ID is not auto-increment and so has no index of its own, and
    // the function-based index is left out.
    EXPECT_TRUE(server_indexes("chk").empty());
    // The left-out note names the index as table.index, using the table name as created.
    const auto created = db->take_left_out();
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].kind, u"FUNCTION-BASED INDEX");
    EXPECT_EQ(created[0].name, u"chk.NAME_UP");
    // The table gets two rows, IDs 1 and 2, before finish_table runs. The recordset is released
    // first.
    check->query("INSERT INTO chk VALUES (1, 'a'), (2, 'b')");
    rs.reset();

    // The source carries an INT column named ID, so its checks can refer to it.
    sql_test::finish_source source(u"chk", {u"ID"});
    // The comment has a non-ASCII character, to test that text goes to the server and back
    // unchanged.
    source.set_comment(u"Zeilen \u00FC");
    // CK_ID holds for both rows. CK_BIG fails for IDs 1 and 2, so the server must refuse it.
    source.checks().push_back({u"CK_ID", u"\"ID\" > 0"});
    source.checks().push_back({u"CK_BIG", u"\"ID\" > 100"});
    db->finish_table(u"chk", source);
    EXPECT_EQ(check->scalar("SELECT TABLE_COMMENT FROM information_schema.TABLES WHERE "
                            "TABLE_SCHEMA='" +
                            db_name + "' AND TABLE_NAME='chk'"),
              "Zeilen \u00FC");
    // Only CK_ID is in the schema's check constraints, so the refused check left nothing behind.
    EXPECT_EQ(check->scalar("SELECT GROUP_CONCAT(CONSTRAINT_NAME) FROM "
                            "information_schema.CHECK_CONSTRAINTS WHERE CONSTRAINT_SCHEMA='" +
                            db_name + "'"),
              "CK_ID");
    // Both rows remain after the refused check, so the table was neither dropped nor emptied.
    EXPECT_EQ(check->scalar("SELECT COUNT(*) FROM chk"), "2");
    const auto finished = db->take_left_out();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].kind, u"CHECK refused by the server");
    // rfind with position 0 tests for a prefix. The server's reason after "chk.CK_BIG: " is not
    // compared.
    EXPECT_EQ(finished[0].name.rfind(u"chk.CK_BIG: ", 0), 0u);
}

// The 600 rows fill blocks 0-255 and 256-511 and a partial block 512-599, so both reading
// directions cross block edges.
TEST_F(table_test, reading_back_walks_blocks_of_256_rows_both_ways) {
    check->query("CREATE TABLE r (n INT, s VARCHAR(10))");
    std::string insert = "INSERT INTO r VALUES ";
    // This builds one multi-row INSERT. Only the first tuple lacks a leading comma.
    for (int i = 0; i < 600; ++i) {
        insert += (i ? ",(" : "(") + std::to_string(i) + ",'s" + std::to_string(i) + "')";
    }
    check->query(insert);
    auto opened = engine->open_db(tk_from_utf8(db_name), 0);
    auto rs = opened->get_table(u"r", 1);
    EXPECT_EQ(rs->record_count(), 600);
    int seen = 0;
    // seen is both the row counter and the expected value of n, since rows are expected back in
    // insertion order.
    for (rs->reset(); !rs->is_eof(); rs->next(), ++seen) {
        udb_record* row = rs->get_item();
        ASSERT_NE(row, nullptr) << seen;
        ASSERT_EQ((*row)[0].i4(), seen);
        ASSERT_EQ((*row)[1].bstr(), u"s" + tk_widen_ascii(std::to_string(seen)));
    }
    EXPECT_EQ(seen, 600);
    rs->reset();
    // After 256 next() calls from reset(), the cursor is on row 256, the first row of the second
    // block.
    for (int i = 0; i < 256; ++i) rs->next();
    EXPECT_EQ((*rs->get_item())[0].i4(), 256);
    rs->prev();  // back across the block boundary
    EXPECT_EQ((*rs->get_item())[0].i4(), 255);

    // A query's cursor pages through its result the same way.
    auto q = opened->get_query(u"q", u"SELECT n FROM r WHERE n >= 100 ORDER BY n", 0);
    EXPECT_EQ(q->record_count(), 500);
    int expected = 100;
    for (q->reset(); !q->is_eof(); q->next(), ++expected) {
        ASSERT_EQ((*q->get_item())[0].i4(), expected);
    }
    // The loop stops with expected at 100 + 500 = 600.
    EXPECT_EQ(expected, 600);
}

TEST_F(table_test, statements_with_and_without_results) {
    // query_records returns nullptr for a statement that yields no result set.
    EXPECT_EQ(db->query_records(u"CREATE TABLE s (a INT)"), nullptr);
    EXPECT_TRUE(db->query(u"INSERT INTO s VALUES (1), (2)"));
    EXPECT_TRUE(db->query(u"SELECT * FROM s"));  // the rows are read and discarded
    auto result = db->query_records(u"SELECT a FROM s ORDER BY a");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->record_count(), 2);
    // On a failing statement, query() returns false, while query_records throws sql_exception.
    EXPECT_FALSE(db->query(u"SELECT nothing FROM nowhere"));
    try {
        db->query_records(u"SELECT nothing FROM nowhere");
        FAIL() << "no error";
    } catch (const sql_exception& e) {
        // The code is the server's error number 1146 (no such table) combined with
        // mysql_error_flag.
        EXPECT_EQ(e.code(), mysql_error_flag | 1146);
    }
    // A query result accepts no appended records. The attempt throws tk_mail_assertion.
    EXPECT_THROW(result->append_record(*make_record({})), tk_mail_assertion);
}

// The table already exists with two rows and a lower-case name. Creating it again as "A" in append
// mode must find it despite the different case and keep both rows.
TEST_F(table_test, creating_an_existing_table_in_append_mode_reuses_it) {
    check->query("CREATE TABLE a (n INT)");
    check->query("INSERT INTO a VALUES (1), (2)");
    auto appending = engine->open_db(tk_from_utf8(db_name), udb_database::mode_append);
    add(4, u"n", VT_I4);
    auto rs = appending->create_table(u"A", schema, indexes);
    EXPECT_EQ(rs->record_count(), 2);
    EXPECT_EQ(check->count("a"), 2);
    // The existing name "a" is kept; no second table is made under "A".
    EXPECT_EQ(appending->table_names(), std::vector<std::u16string>{u"a"});
}

TEST_F(table_test, delete_tab_drops_the_table) {
    add(4, u"n", VT_I4);
    // The recordset is released right away, so the table can be dropped.
    create(u"gone").reset();
    // The drop also finds the table under a different case. A second drop of a missing table
    // throws.
    EXPECT_TRUE(db->delete_tab(u"GONE"));
    EXPECT_TRUE(check->query("SHOW TABLES").empty());
    EXPECT_THROW(db->delete_tab(u"gone"), tk_mail_assertion);
}

// ID is auto-increment. V1-V3 are varchar(200), TXT and BIN have no size, and C0..C34 give 35
// plain INT columns.
TEST_F(table_test, index_clauses_stay_within_the_servers_limits) {
    add(4, u"ID", VT_I4, false, true);
    add(200, u"V1", VT_BSTR);
    add(200, u"V2", VT_BSTR);
    add(200, u"V3", VT_BSTR);
    add(0, u"TXT", VT_BSTR);
    add(0, u"BIN", VT_BLOB);
    add(4, u"N", VT_I4);
    for (int i = 0; i < 35; ++i) add(4, u"C" + tk_widen_ascii(std::to_string(i)), VT_I4);
    // Three columns of 200 characters at 4 bytes per utf8mb4 character make 2,400 bytes. The
    // server must still end up with an index named WHOLE.
    indexes.add(index(u"WHOLE", {u"V1", u"V2", u"V3"}));  // 2,400 bytes of utf8mb4
    indexes.add(index(u"FITS", {u"V1", u"V2"}));
    // An index on unlimited text goes in as a prefix key and is noted as PREFIX KEY.
    indexes.add(index(u"ON_TEXT", {u"TXT"}));
    // An index that includes a blob is left out entirely and noted as INDEX.
    indexes.add(index(u"ON_BLOB", {u"N", u"BIN"}));
    // Each of the 35 indexes covers a different C column.
    for (int i = 0; i < 35; ++i) {  // one column list each: a repeated list is one index
        const std::u16string n = tk_widen_ascii(std::to_string(i));
        indexes.add(index(u"N" + n, {u"C" + n}));
    }
    create(u"limits").reset();
    const auto server = server_indexes("limits");
    EXPECT_EQ(server.count("WHOLE"), 1u);
    EXPECT_EQ(server.count("ON_TEXT"), 1u);  // its first 768 characters
    EXPECT_EQ(server.count("ON_BLOB"), 0u);
    ASSERT_EQ(server.count("FITS"), 1u);
    EXPECT_EQ(server.at("FITS"), (std::vector<std::string>{"V1", "V2"}));
    // Every index the server can take, then the auto-increment index of its own.
    EXPECT_EQ(server.size(), 3u + 35u + 1u);
    const auto notes = db->take_left_out();
    // The two notes come in the order the indexes were declared.
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].kind + u" " + notes[0].name, u"PREFIX KEY ON_TEXT");
    EXPECT_EQ(notes[1].kind + u" " + notes[1].name, u"INDEX ON_BLOB");
    ASSERT_EQ(server.count("ID"), 1u);
    EXPECT_EQ(server.at("ID"), std::vector<std::string>{"ID"});
    // ID keeps auto_increment, and its own single-column index named ID backs it.
    EXPECT_EQ(check->scalar("SELECT EXTRA FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '" +
                            db_name + "' AND TABLE_NAME = 'limits' AND COLUMN_NAME = 'ID'"),
              "auto_increment");
}

TEST_F(table_test, a_backquote_in_a_name_cannot_end_the_quoting) {
    // The validators replace a backquote in column and index names; a table name reaches the
    // statement as it is and must stay one name.
    add(4, u"we`ird", VT_I4);
    // The index name carries a backquote and statement text. Neither it nor the column name may
    // break out of the quoting.
    indexes.add(index(u"ix`; DROP TABLE x; `", {u"we`ird"}));
    create(u"ta`ble").reset();
    // The table name reaches the server unchanged, backquote included.
    EXPECT_EQ(check->query("SHOW TABLES"), (rows{{cell("ta`ble")}}));
    const auto server = server_indexes("ta``ble");
    ASSERT_EQ(server.size(), 1u);
    // The only index left has the column with its backquote replaced by an underscore.
    EXPECT_EQ(server.begin()->second, std::vector<std::string>{"we_ird"});
}

class foreign_key_test : public table_test {
protected:
    // Makes parent with primary key ID, then child with PID, PID2 and an index I_PID2 led by PID2.
    // schema and indexes are cleared in between because both tables share the fixture members.
    void make_tables() {
        add(4, u"ID", VT_I4, true);
        indexes.add(index(u"PK_P", {u"ID"}, false, true));
        create(u"parent").reset();
        schema.clear();
        indexes.clear();
        add(4, u"ID", VT_I4, true);
        add(4, u"PID", VT_I4);
        add(4, u"PID2", VT_I4);
        indexes.add(index(u"PK_C", {u"ID"}, false, true));
        indexes.add(index(u"I_PID2", {u"PID2", u"ID"}));
        create(u"child").reset();
    }
    // The key names its tables in upper case, while the tables were created in lower case. The
    // single child column references parent.ID.
    static udb_relationship key(std::u16string name, std::u16string child_column) {
        udb_relationship r;
        r.name = std::move(name);
        r.child_table = u"CHILD";
        r.parent_table = u"PARENT";
        r.child_fields = {std::move(child_column)};
        r.parent_fields = {u"ID"};
        return r;
    }
    // Foreign key names in this schema are sorted by name, so the comparison does not depend on
    // creation order.
    std::vector<std::string> constraints() {
        std::vector<std::string> out;
        for (const auto& row : check->query(
                 "SELECT CONSTRAINT_NAME FROM information_schema.REFERENTIAL_CONSTRAINTS WHERE "
                 "CONSTRAINT_SCHEMA = '" +
                 db_name + "' ORDER BY CONSTRAINT_NAME")) {
            out.push_back(*row[0]);
        }
        return out;
    }
};

TEST_F(foreign_key_test, foreign_keys_come_with_their_child_indexes) {
    make_tables();
    // The index count before the keys bounds how many indexes they may add.
    const size_t before = server_indexes("child").size();
    db->create_relationships(
        {key(u"FK_PID", u"PID"), key(u"FK_PID2", u"PID2"), key(u"fk`odd", u"PID")});
    EXPECT_EQ(constraints(), (std::vector<std::string>{"FK_PID", "FK_PID2", "fk`odd"}));
    const auto child = server_indexes("child");
    // PID got an index of its own; PID2 already led I_PID2.
    bool pid_indexed = false;
    for (const auto& [name, columns] : child) pid_indexed |= columns.front() == "PID";
    EXPECT_TRUE(pid_indexed);
    // At most two indexes are added, since PID2 already leads I_PID2.
    EXPECT_LE(child.size(), before + 2);
    EXPECT_EQ(check->scalar("SELECT @@foreign_key_checks"), "1");
    // No report goes to the front end when all keys are made.
    EXPECT_TRUE(front_end.reports.empty());
}

TEST_F(foreign_key_test, a_rejected_foreign_key_is_reported_and_the_next_one_made) {
    make_tables();
    // FK_BAD references a column the parent lacks, FK_GOOD deletes with CASCADE, and FK_LOST
    // points to a parent table that was never converted.
    udb_relationship bad = key(u"FK_BAD", u"PID");
    bad.parent_fields = {u"NO_SUCH_COLUMN"};
    udb_relationship cascade = key(u"FK_GOOD", u"PID2");
    cascade.on_delete = u"CASCADE";
    udb_relationship lost = key(u"FK_LOST", u"PID");
    lost.parent_table = u"NOT_CONVERTED";
    db->create_relationships({bad, cascade, lost});
    // Only FK_GOOD exists, and its DELETE_RULE is CASCADE.
    EXPECT_EQ(constraints(), std::vector<std::string>{"FK_GOOD"});
    EXPECT_EQ(check->scalar("SELECT DELETE_RULE FROM information_schema.REFERENTIAL_CONSTRAINTS "
                            "WHERE CONSTRAINT_SCHEMA='" +
                            db_name + "'"),
              "CASCADE");
    // A key over a column the parent lacks cannot have the index it needs: it is not sent, and
    // it is named with its table and reason, as a script leaves it out.
    EXPECT_EQ(db->foreign_keys_made(), 1);
    // Keys left out before sending do not count as failed.
    EXPECT_EQ(db->foreign_keys_failed(), 0);
    const auto notes = db->take_left_out();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].kind, u"FOREIGN KEY");
    EXPECT_EQ(notes[0].table + u"." + notes[0].name, u"child.FK_BAD");
    EXPECT_EQ(notes[0].reason,
              u"the referenced columns of parent have no index a foreign key can "
              u"use: its column NO_SUCH_COLUMN is not in the table");
    // The note for FK_LOST keeps the table name as the relationship spells it, CHILD.
    EXPECT_EQ(notes[1].kind, u"FOREIGN KEY (table not converted)");
    EXPECT_EQ(notes[1].name, u"CHILD.FK_LOST");
    EXPECT_TRUE(front_end.reports.empty());
}

// A database opened over existing tables makes keys only for the tables it creates itself.
TEST_F(foreign_key_test, no_foreign_keys_for_tables_there_before_or_on_old_servers) {
    make_tables();
    // The appending database sees parent and child as already there, so it makes no key. db is
    // then given server version 3.23.43, and FK_B is not made either.
    auto appending = engine->open_db(tk_from_utf8(db_name), udb_database::mode_append);
    appending->create_relationships({key(u"FK_A", u"PID")});
    const uint32_t real = engine->server_version();
    engine->set_server_version(sql_version(3, 23, 43));
    db->create_relationships({key(u"FK_B", u"PID")});
    // The real version is restored before the checks, so later calls on the engine see it again.
    engine->set_server_version(real);
    EXPECT_TRUE(constraints().empty());
}

// Table d has an auto-increment primary key ID and a unique index U_CODE on CODE.
class duplicates_test : public table_test {
protected:
    std::unique_ptr<sql_recordset> make() {
        add(4, u"ID", VT_I4, true, true);
        add(4, u"CODE", VT_I4);
        indexes.add(index(u"PRIMARY", {u"ID"}, false, true));
        indexes.add(index(u"U_CODE", {u"CODE"}, true));
        return create(u"d");
    }
    static std::unique_ptr<udb_record> row(int id, int code) {
        return make_record({{u"ID", ole_variant(id)}, {u"CODE", ole_variant(code)}});
    }
    // Returns the EXTRA column for ID: "auto_increment" while the attribute is present, empty once
    // it is removed.
    std::string extra() {
        return check->scalar("SELECT EXTRA FROM information_schema.COLUMNS WHERE TABLE_SCHEMA='" +
                             db_name + "' AND TABLE_NAME='d' AND COLUMN_NAME='ID'");
    }
};

// clean() fails with error 1062, handle_if applies the next stage, and clean() is retried. Two
// retries mean stage one dropped AUTO_INCREMENT and stage two replaced the unique index, after
// which both rows go in.
TEST_F(duplicates_test, both_stages_repair_real_duplicate_key_errors) {
    auto rs = make();
    mysql_resolve_duplicates resolver(*db, *rs);
    EXPECT_EQ(resolver.auto_position(), 0);
    rs->append_record(*row(1, 5));
    rs->append_record(*row(2, 5));  // same CODE: the unique index refuses the batch
    int retries = 0;
    for (;;) {
        try {
            rs->clean();
            break;
        } catch (const sql_exception& e) {
            EXPECT_EQ(e.code(), mysql_error_flag | 1062);
            ASSERT_TRUE(resolver.handle_if(e)) << "stage " << resolver.stage();
            ++retries;
        }
    }
    EXPECT_EQ(retries, 2);
    EXPECT_EQ(check->count("d"), 2);
    EXPECT_EQ(extra(), "");  // AUTO_INCREMENT removed at the first stage
    const auto server = server_indexes("d");
    EXPECT_EQ(server.count("U_CODE"), 0u);
    // U_CODE is gone, but CODE is still indexed as non-unique under some other name.
    EXPECT_EQ(
        check->scalar("SELECT COUNT(*) FROM information_schema.STATISTICS WHERE "
                      "TABLE_SCHEMA='" +
                      db_name + "' AND TABLE_NAME='d' AND COLUMN_NAME='CODE' AND NON_UNIQUE=1"),
        "1");
}

// Both rows have ID 1, which neither stage removes. The third failure is not handled, and the
// stage is reset to 0.
TEST_F(duplicates_test, a_third_duplicate_failure_is_not_repaired) {
    auto rs = make();
    mysql_resolve_duplicates resolver(*db, *rs);
    rs->append_record(*row(1, 1));
    rs->append_record(*row(1, 2));  // the primary key holds the auto-increment column: kept
    bool repaired = true;
    int attempts = 0;
    while (repaired) {
        try {
            rs->clean();
            FAIL() << "the duplicate primary key was accepted";
        } catch (const sql_exception& e) {
            repaired = resolver.handle_if(e);
            ++attempts;
        }
    }
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(resolver.stage(), 0);
    // The refused batch stays pending. send_rejected_rows stores the one row that fits and reports
    // record #2 to the front end.
    EXPECT_TRUE(rs->has_rejected_batch());
    EXPECT_EQ(rs->send_rejected_rows(), 1);
    EXPECT_EQ(check->count("d"), 1);
    ASSERT_EQ(front_end.reports.size(), 1u);
    EXPECT_NE(front_end.reports[0].message.find("d, record #2: Duplicate field values"),
              std::string::npos)
        << front_end.reports[0].message;
}

// check_1st_rec sees ID 0 in the first record and removes AUTO_INCREMENT, so the server stores 0
// instead of generating a value.
TEST_F(duplicates_test, a_zero_in_the_first_record_removes_auto_increment) {
    auto rs = make();
    mysql_resolve_duplicates resolver(*db, *rs);
    auto first = row(0, 1);
    resolver.check_1st_rec(*first);
    rs->append_record(*first);
    rs->clean();
    EXPECT_EQ(extra(), "");
    EXPECT_EQ(check->scalar("SELECT ID FROM d"), "0");
}

// Each row carries a 1,000-character PAD so batches fill to their threshold. Row 7 repeats row 3's
// CODE.
TEST_F(duplicates_test, a_batch_refused_at_the_threshold_is_repaired_by_appending_again) {
    schema.add(std::make_unique<udb_column>(4, u"ID", VT_I4, true, true, ole_variant(), 0));
    schema.add(std::make_unique<udb_column>(4, u"CODE", VT_I4, false, false, ole_variant(), 0));
    schema.add(std::make_unique<udb_column>(0, u"PAD", VT_BSTR, false, false, ole_variant(), 0));
    indexes.add(index(u"PRIMARY", {u"ID"}, false, true));
    indexes.add(index(u"U_CODE", {u"CODE"}, true));
    auto rs = create(u"d");
    mysql_resolve_duplicates resolver(*db, *rs);
    const std::u16string pad(1000, u'p');
    int appended = 0;
    // The driver's loop: a repaired failure appends the same record again. The first batch
    // carries the duplicate; its refusal surfaces while the second one is built (the sender
    // thread sends a batch while the next fills), at the second one's threshold.
    for (int i = 1; i <= 800; ++i) {
        auto r = make_record({{u"ID", ole_variant(i)},
                              {u"CODE", ole_variant(i == 7 ? 3 : i)},
                              {u"PAD", ole_variant(pad)}});
        // After a repaired failure, the same record is appended again. appended grows once per
        // record, only when the append succeeds.
        for (;;) {
            try {
                rs->append_record(*r);
                ++appended;
                break;
            } catch (const sql_exception& e) {
                ASSERT_TRUE(resolver.handle_if(e));
            }
        }
    }
    // Both stages ran during appending, before clean() was called.
    EXPECT_EQ(resolver.stage(), 2) << "repaired while appending";
    rs->clean();
    EXPECT_EQ(appended, 800);
    // All 800 rows are present with 800 distinct IDs, so the resent batch neither lost nor doubled
    // any row.
    EXPECT_EQ(check->count("d"), 800);  // every row once: none lost, none twice
    EXPECT_EQ(check->scalar("SELECT COUNT(DISTINCT ID) FROM d"), "800");
}

// The last batch is refused when the table is done: the driver repairs and cleans again.
TEST_F(duplicates_test, a_final_batch_refused_is_repaired_and_sent_again_by_clean) {
    schema.add(std::make_unique<udb_column>(4, u"ID", VT_I4, true, true, ole_variant(), 0));
    schema.add(std::make_unique<udb_column>(4, u"CODE", VT_I4, false, false, ole_variant(), 0));
    indexes.add(index(u"PRIMARY", {u"ID"}, false, true));
    indexes.add(index(u"U_CODE", {u"CODE"}, true));
    auto rs = create(u"d");
    mysql_resolve_duplicates resolver(*db, *rs);
    for (int i = 1; i <= 50; ++i) {
        rs->append_record(
            *make_record({{u"ID", ole_variant(i)}, {u"CODE", ole_variant(i == 9 ? 2 : i)}}));
    }
    for (;;) {
        try {
            rs->clean();
            break;
        } catch (const sql_exception& e) {
            ASSERT_TRUE(rs->has_rejected_batch());
            ASSERT_TRUE(resolver.handle_if(e));
        }
    }
    EXPECT_EQ(resolver.stage(), 2);
    // All 50 rows arrive once the second stage has run.
    EXPECT_EQ(check->count("d"), 50);
}

}  // namespace

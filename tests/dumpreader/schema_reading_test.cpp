// A table's structure beyond its columns, from both kinds of dump: keys inside CREATE TABLE and in
// ALTER TABLE, unique constraints, bitmap and function-based indexes, defaults of each kind,
// comments in a multi-byte set, CHECK constraints, foreign keys with their ON DELETE action,
// disabled constraints, the dump's other objects, and the Data Pump documents that are compressed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dumpreader/classic/ora_classic_statements.h"
#include "dumpreader/io/ora_byte_source.h"
#include "dumpreader/io/ora_memory_source.h"
#include "dumpreader/ora_default_value.h"
#include "model/udb_object_note.h"
#include "tests/dumpreader/dump_test_harness.h"
#include "tests/support/schema_fixture_dumps.h"
#include "toolkit/tk_text.h"

namespace {

using notes_t = std::vector<std::pair<std::string, std::string>>;

// Turns each note into a UTF-8 (kind, name) pair, keeping the order, so one EXPECT_EQ can compare
// a whole list and print it readably when it fails.
notes_t as_pairs(const std::vector<udb_object_note>& notes) {
    notes_t out;
    for (const auto& n : notes) out.emplace_back(tk_to_utf8(n.kind), tk_to_utf8(n.name));
    return out;
}

// Linear search on the exact, case-sensitive name; it throws instead of returning null, so a
// column the reader lost fails the test with its name rather than crashing.
const udb_column& column(const udb_recordset& t, const std::u16string& name) {
    for (const udb_column* c : t.schema().columns()) {
        if (c->name() == name)
            return *c;
    }
    throw std::runtime_error("no column " + tk_to_utf8(name));
}

// A column with no default (VT_EMPTY) gives "", so "no default" and an expression default that was
// not kept, such as OWNER's USER, both compare as empty text.
std::string default_text(const udb_column& c) {
    return c.default_value().vartype() == VT_EMPTY ? ""
                                                   : tk_to_utf8(c.default_value().to_wstring());
}

// One line per index in the table's own order: name, then PRIMARY or UNIQUE (PRIMARY wins because
// it is tested first), then FUNCTIONAL, then the fields, e.g. "EMP_UPPER_IX FUNCTIONAL
// (UPPER(\"ENAME\"))"; a bitmap index carries no marker and prints like a plain one.
std::vector<std::string> index_lines(const udb_recordset& t) {
    std::vector<std::string> out;
    for (const udb_index& ix : t.indexes()) {
        std::string line = tk_to_utf8(ix.name) +
                           (ix.b_primary  ? " PRIMARY"
                            : ix.b_unique ? " UNIQUE"
                                          : "") +
                           (ix.b_functional ? " FUNCTIONAL" : "") + " (";
        for (size_t i = 0; i < ix.fields.size(); ++i) {
            // The separator goes only before the second and later fields, so one field gives
            // "(ID)" and none gives "()".
            line += (i ? ", " : "") + tk_to_utf8(ix.fields[i]);
        }
        out.push_back(line + ")");
    }
    return out;
}

// "NAME: condition" for each check, in the order the table holds them.
std::vector<std::string> check_lines(const udb_recordset& t) {
    std::vector<std::string> out;
    for (const udb_check& c : t.checks()) {
        out.push_back(tk_to_utf8(c.name) + ": " + tk_to_utf8(c.condition));
    }
    return out;
}

// Foreign keys come from the whole file, not from one table: "CHILD.NAME -> PARENT", with " ON
// DELETE action" only when an action was read.
std::vector<std::string> foreign_key_lines(const ora_dump_file& file) {
    std::vector<std::string> out;
    for (const udb_relationship& k : file.relationships()) {
        out.push_back(tk_to_utf8(k.child_table) + "." + tk_to_utf8(k.name) + " -> " +
                      tk_to_utf8(k.parent_table) +
                      (k.on_delete.empty() ? "" : " ON DELETE " + tk_to_utf8(k.on_delete)));
    }
    return out;
}

// What both kinds of dump give for the columns: NOT NULL, defaults, comments.
void expect_columns(const udb_recordset& dept, const udb_recordset& emp) {
    // Comments are compared as UTF-8 with the fixture's own text, so a wrong charset conversion of
    // the multi-byte comments shows up as a mismatch.
    EXPECT_TRUE(column(dept, u"DEPTNO").b_not_null());
    EXPECT_EQ(tk_to_utf8(dept.comment()), schema_fixture::dept_comment);
    EXPECT_EQ(tk_to_utf8(column(dept, u"DNAME").comment()), schema_fixture::dname_comment);
    EXPECT_EQ(tk_to_utf8(column(emp, u"ENAME").comment()), schema_fixture::ename_comment);

    EXPECT_TRUE(column(emp, u"HIREDATE").b_not_null());
    // SYSDATE-like defaults set the "now" flag; they are not kept as default text.
    EXPECT_TRUE(column(emp, u"HIREDATE").b_default_now());
    EXPECT_EQ(default_text(column(emp, u"SAL")), "0");
    EXPECT_EQ(default_text(column(emp, u"STATUS")), "N");
    // A TO_DATE default with an unambiguous format is stored in the normalized "YYYY-MM-DD
    // HH:MM:SS" form, not as the call text.
    EXPECT_EQ(default_text(column(emp, u"CREATED")), "2000-01-01 00:00:00");
    EXPECT_TRUE(column(emp, u"STAMP").b_default_now());
    // USER is an expression default: it gives neither text nor the "now" flag, and it is reported
    // among the left-out notes instead.
    EXPECT_EQ(default_text(column(emp, u"OWNER")), "");
    EXPECT_FALSE(column(emp, u"OWNER").b_default_now());
    // Only enabled checks are listed, in their order; the disabled EMP_OLD_CK appears among the
    // left-out notes.
    EXPECT_EQ(check_lines(emp), (std::vector<std::string>{"EMP_SAL_CK: SAL >= 0",
                                                          "EMP_STATUS_CK: STATUS IN ('N', 'Y')",
                                                          "EMP_BIG_CK: SAL > 100000"}));
}

notes_t other_objects(const ora_dump_file& file) {
    return as_pairs(file.other_objects());
}

TEST(schema_reading, classic_keys_indexes_constraints_defaults_comments_and_objects) {
    dump_harness h;
    h.open_bytes(schema_fixture::classic_writer().build());
    // Everything in the dump that is not a table is listed by kind and name and compared with the
    // fixture's list for the classic writer.
    EXPECT_EQ(other_objects(h.file()), schema_fixture::other_objects_classic());

    auto dept = h.table(u"DEPT");
    auto emp = h.table(u"EMP");
    // ASSERT rather than EXPECT, because the lines below dereference both tables.
    ASSERT_TRUE(dept && emp);
    // The index-organized table's key stands in its CREATE TABLE.
    EXPECT_EQ(index_lines(*dept), std::vector<std::string>{"DEPT_PK PRIMARY (DEPTNO)"});
    // The unique indexes that back the keys stay in the list (the writers drop the repeats); the
    // bitmap index is an ordinary one; the function-based one keeps its expression.
    EXPECT_EQ(index_lines(*emp),
              (std::vector<std::string>{"EMP_PK UNIQUE (EMPNO)", "EMP_EMAIL_UK UNIQUE (EMAIL)",
                                        "EMP_ENAME_IX (ENAME)", "EMP_STATUS_BIX (STATUS)",
                                        "EMP_UPPER_IX FUNCTIONAL (UPPER(\"ENAME\"))",
                                        "EMP_PK PRIMARY (EMPNO)", "EMP_EMAIL_UK UNIQUE (EMAIL)"}));
    // The same column expectations as the Data Pump test, so both readers must agree on NOT NULL,
    // defaults, comments and checks.
    expect_columns(*dept, *emp);
    EXPECT_EQ(foreign_key_lines(h.file()),
              (std::vector<std::string>{"EMP.EMP_DEPT_FK -> DEPT ON DELETE CASCADE",
                                        "EMP.EMP_MGR_FK -> EMP ON DELETE SET NULL"}));
    // In the classic dump the default note comes first, then the disabled foreign key, then the
    // disabled check.
    EXPECT_EQ(as_pairs(h.file().take_left_out()),
              (notes_t{{"DEFAULT", "EMP.OWNER: USER"},
                       {"FOREIGN KEY (disabled)", "EMP.EMP_OLD_FK"},
                       {"CHECK (disabled)", "EMP.EMP_OLD_CK"}}));
    // The row data still decodes after all the DDL above: exactly one EMP row, its values as text,
    // the first and eleventh columns checked.
    const table_read rows = h.read(u"EMP", 1);
    ASSERT_FALSE(rows.failed) << rows.error;
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(rows.rows[0][0], "7369");
    EXPECT_EQ(rows.rows[0][10], "20");
}

// exp writes the key of an identity column as "ALTER TABLE "T" ADD  PRIMARY KEY" and nothing
// more: the key cannot arrive, and the user hears which one.
TEST(schema_reading, a_key_without_its_column_list_is_named_as_not_read) {
    classic_dump_writer w;
    fixture_table& t = w.add_table(u"T");
    t.column(u"ID", "NUMBER(19, 0)", "NOT NULL ENABLE").row({fixture_value::number("1")});
    // An empty key name plus without_columns makes the writer emit the bare "ADD  PRIMARY KEY"
    // described above.
    t.primary_key(u"", {u"ID"});
    t.constraints.back().without_columns = true;
    t.unique_key(u"T_UK", {u"ID"});
    dump_harness h;
    h.open_bytes(w.build());
    auto table = h.table(u"T");
    ASSERT_TRUE(table);
    // Only the unique key becomes an index; the key without columns adds no entry at all.
    EXPECT_EQ(index_lines(*table), std::vector<std::string>{"T_UK UNIQUE (ID)"});
    // Because the key has no name, the note names it by table and kind: "T.PRIMARY KEY".
    EXPECT_EQ(as_pairs(h.file().take_left_out()),
              (notes_t{{tk_to_utf8(udb_note_kind::constraint_unreadable), "T.PRIMARY KEY"}}));
    // A key that cannot be read does not stop the table's rows from being read.
    const table_read rows = h.read(u"T", 1);
    ASSERT_FALSE(rows.failed) << rows.error;
    EXPECT_EQ(rows.rows.size(), 1u);
}

TEST(schema_reading, data_pump_documents_as_text_give_the_indexes_and_comments) {
    dump_harness h;
    // false: the writer stores its metadata documents uncompressed.
    h.open_bytes(schema_fixture::pump_writer(false).build());
    EXPECT_EQ(other_objects(h.file()), schema_fixture::other_objects_pump());

    auto dept = h.table(u"DEPT");
    auto emp = h.table(u"EMP");
    ASSERT_TRUE(dept && emp);
    EXPECT_EQ(index_lines(*dept), std::vector<std::string>{"DEPT_PK PRIMARY (DEPTNO)"});
    // Keys under their own names; the INDEX_T documents after them; the key's own index document
    // adds nothing.
    EXPECT_EQ(index_lines(*emp),
              (std::vector<std::string>{"EMP_PK PRIMARY (EMPNO)", "EMP_EMAIL_UK UNIQUE (EMAIL)",
                                        "EMP_ENAME_IX (ENAME)", "EMP_STATUS_BIX (STATUS)",
                                        "EMP_UPPER_IX FUNCTIONAL (UPPER(\"ENAME\"))"}));
    expect_columns(*dept, *emp);
    EXPECT_EQ(foreign_key_lines(h.file()),
              (std::vector<std::string>{"EMP.EMP_DEPT_FK -> DEPT ON DELETE CASCADE",
                                        "EMP.EMP_MGR_FK -> EMP ON DELETE SET NULL"}));
    // In the description's order: foreign keys, checks, columns.
    EXPECT_EQ(as_pairs(h.file().take_left_out()),
              (notes_t{{"FOREIGN KEY (disabled)", "EMP.EMP_OLD_FK"},
                       {"CHECK (disabled)", "EMP.EMP_OLD_CK"},
                       {"DEFAULT", "EMP.OWNER: USER"}}));
}

TEST(schema_reading, data_pump_compressed_documents_are_named_as_not_read) {
    dump_harness h;
    // true: the metadata documents are compressed, so comments and the non-key index documents
    // cannot be read.
    h.open_bytes(schema_fixture::pump_writer(true).build());
    auto dept = h.table(u"DEPT");
    ASSERT_TRUE(dept);
    // The table's comment lives in a compressed document, so it stays empty and a note is raised
    // instead.
    EXPECT_EQ(dept->comment(), u"");
    const std::string compressed_comment = tk_to_utf8(udb_note_kind::comment_compressed);
    // After only DEPT has been opened, only DEPT's notes come back; the later take after EMP lists
    // only EMP's, so each note is returned once, with the table it belongs to.
    EXPECT_EQ(as_pairs(h.file().take_left_out()),
              (notes_t{{compressed_comment, "DEPT"}, {compressed_comment, "DEPT.DNAME"}}));
    auto emp = h.table(u"EMP");
    ASSERT_TRUE(emp);
    // Only the indexes that come with the keys survive; the three others were in compressed
    // documents.
    EXPECT_EQ(index_lines(*emp),
              (std::vector<std::string>{"EMP_PK PRIMARY (EMPNO)", "EMP_EMAIL_UK UNIQUE (EMAIL)"}));
    const std::string compressed_index = tk_to_utf8(udb_note_kind::index_compressed);
    // The key's own index arrives with the key: it is not named.
    EXPECT_EQ(as_pairs(h.file().take_left_out()),
              (notes_t{{"FOREIGN KEY (disabled)", "EMP.EMP_OLD_FK"},
                       {"CHECK (disabled)", "EMP.EMP_OLD_CK"},
                       {"DEFAULT", "EMP.OWNER: USER"},
                       {compressed_index, "EMP.EMP_ENAME_IX"},
                       {compressed_index, "EMP.EMP_STATUS_BIX"},
                       {compressed_index, "EMP.EMP_UPPER_IX"},
                       {compressed_comment, "EMP.ENAME"}}));
}

// A unit the master table names that holds neither a compressed block nor a document: the dump
// is damaged there, and the index says so.
TEST(schema_reading, data_pump_unit_without_a_document_is_named_as_damaged) {
    pump_dump_writer w = schema_fixture::pump_writer(false);
    // The bytes are built intact, then one byte is damaged in place before the dump is opened.
    std::vector<uint8_t> bytes = w.build();
    const std::string name = "<NAME>EMP_ENAME_IX</NAME>";
    const auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
    ASSERT_NE(at, bytes.end());
    // The segment header one block before the document: its magic is wiped out.
    const size_t block = static_cast<size_t>(at - bytes.begin()) / 4096 - 1;
    bytes[block * 4096] = 0;
    dump_harness h;
    h.open_bytes(bytes);
    auto emp = h.table(u"EMP");
    ASSERT_TRUE(emp);
    // The notes are searched rather than compared whole, since only the damaged index's note
    // matters here.
    const notes_t notes = as_pairs(h.file().take_left_out());
    EXPECT_NE(std::find(notes.begin(), notes.end(),
                        std::make_pair(tk_to_utf8(udb_note_kind::index_unreadable),
                                       std::string("EMP.EMP_ENAME_IX"))),
              notes.end());
    // Four of EMP's five indexes remain; only EMP_ENAME_IX is lost.
    EXPECT_EQ(index_lines(*emp).size(), 4u);
}

// One default text as written in the dump, the kind the reader must choose, and the value text it
// must keep.
struct default_case {
    const char16_t* text;
    ora_default::kind kind;
    const char16_t* value;
};

TEST(schema_reading, defaults_are_constants_the_insert_time_or_expressions) {
    using k = ora_default::kind;
    // Surrounding blanks, a leading "+", parentheses and quotes (with '' becoming ') are removed
    // from constants, and the N prefix is dropped; DATE and TIMESTAMP literals keep their text;
    // TO_DATE is turned into "YYYY-MM-DD HH:MM:SS" only when its format is unambiguous and the
    // date is valid, so RR years and month 13 stay expressions; SYSDATE-like names in any case
    // become "now" with no text; NULL and "" mean no default; anything with an operator stays
    // verbatim.
    const default_case cases[] = {
        {u"0 ", k::constant, u"0"},
        {u"-1.5e3", k::constant, u"-1.5e3"},
        {u"+7", k::constant, u"7"},
        {u"(42)", k::constant, u"42"},
        {u"'N'  ", k::constant, u"N"},
        {u"'it''s'", k::constant, u"it's"},
        {u"''", k::constant, u""},
        {u"N'x'", k::constant, u"x"},
        {u"DATE '2020-02-29'", k::constant, u"2020-02-29"},
        {u"TIMESTAMP '2020-02-29 13:14:15'", k::constant, u"2020-02-29 13:14:15"},
        {u"TO_DATE('31.12.1999', 'DD.MM.YYYY')", k::constant, u"1999-12-31 00:00:00"},
        {u"to_date(' 2000-01-01 00:00:00', 'syyyy-mm-dd hh24:mi:ss', 'NLS_CALENDAR=GREGORIAN')",
         k::constant, u"2000-01-01 00:00:00"},
        {u"SYSDATE", k::now, u""},
        {u"sysdate    ", k::now, u""},
        {u"SYSTIMESTAMP(6)", k::now, u""},
        {u"CURRENT_TIMESTAMP", k::now, u""},
        {u"NULL", k::none, u""},
        {u"", k::none, u""},
        {u"USER", k::expression, u"USER"},
        {u"\"DEMO\".\"ISEQ$$_75749\".nextval", k::expression, u"\"DEMO\".\"ISEQ$$_75749\".nextval"},
        {u"TO_DATE('31-DEC-99', 'DD-MON-RR')", k::expression, u"TO_DATE('31-DEC-99', 'DD-MON-RR')"},
        {u"TO_DATE('2000-13-01', 'YYYY-MM-DD')", k::expression,
         u"TO_DATE('2000-13-01', 'YYYY-MM-DD')"},
        {u"'a' || 'b'", k::expression, u"'a' || 'b'"},
        {u"1 + 2", k::expression, u"1 + 2"},
    };
    // Each failure prints the input text, so the failing case is named.
    for (const default_case& c : cases) {
        const ora_default d = ora_read_default(c.text);
        EXPECT_EQ(d.type, c.kind) << tk_to_utf8(c.text);
        EXPECT_EQ(d.text, c.value) << tk_to_utf8(c.text);
    }
}

TEST(schema_reading, counted_texts_in_both_length_forms_and_cut_short) {
    // Plain form: a 2-byte little-endian length of 5, then "hello"; "rest" must be left unread, so
    // the position ends at 7.
    const std::string plain = std::string("\x05\x00hello", 7) + "rest";
    // Piece form: the two bytes FD FF, then pieces each with a 2-byte little-endian length ("abc",
    // then "de"), ended by a zero length; all 13 bytes are consumed.
    const std::string pieces = std::string(
        "\xFD\xFF\x03\x00"
        "abc\x02\x00"
        "de\x00\x00",
        13);
    std::string text;
    ora_memory_source a(plain, 0);
    ASSERT_TRUE(ora_classic_statements::read_counted_text(a, text));
    EXPECT_EQ(text, "hello");
    EXPECT_EQ(a.position(), 7u);
    ora_memory_source b(pieces, 0);
    ASSERT_TRUE(ora_classic_statements::read_counted_text(b, text));
    EXPECT_EQ(text, "abcde");
    EXPECT_EQ(b.position(), pieces.size());
    // Cut short: nothing is taken and the source stays where it was.
    for (const std::string& cut : {plain.substr(0, 5), pieces.substr(0, 9)}) {
        ora_memory_source c(cut, 0);
        EXPECT_FALSE(ora_classic_statements::read_counted_text(c, text));
        EXPECT_EQ(c.position(), 0u);
    }
    ora_memory_source d(plain, 0);
    // A third argument of 3, below the text's length of 5, makes the read fail.
    EXPECT_FALSE(ora_classic_statements::read_counted_text(d, text, 3));
}

TEST(schema_reading, object_statements_and_the_statements_that_are_no_objects) {
    struct object_case {
        const char* first;
        const char* rest;
        const char* kind;  // "" when the statement creates no such object
        const char* name;
    };
    // The name comes from the quoted identifier with its quotes removed; the TYPE case finds it in
    // the counted text that follows; a GRANT's name is its whole statement without quotes; tables,
    // indexes, the FORMAT92TRIG statement and ALTER TABLE are not objects, so they return false.
    const object_case cases[] = {
        {"CREATE", " SEQUENCE \"S1\" MINVALUE 1\n", "SEQUENCE", "S1"},
        {"CREATE", " FORCE VIEW \"V1\" (\"A\") AS \n", "VIEW", "V1"},
        {"CREATE", " PUBLIC SYNONYM \"SY\" FOR \"SYS\".\"TAB\"\n", "SYNONYM", "SY"},
        {"CREATE", " FORMAT71 PACKAGE BODY \"P\" \n", "PACKAGE BODY", "P"},
        {"CREATE", " FORMAT71 FUNCTION \"F\" \n", "FUNCTION", "F"},
        {"CREATE",
         " TYPE \n\xFD\xFF\x14\x01"
         "CREATE TYPE \"T1\" AS",
         "TYPE", "T1"},
        {"CREATE", " GLOBAL TEMPORARY TABLE \"G\" (\"A\" NUMBER)\n", "TEMPORARY TABLE", "G"},
        {"CREATE", " DATABASE LINK \"L\" CONNECT TO\n", "DATABASE LINK", "L"},
        {"ALTER", " TRIGGER \"TR\"  ENABLE\n", "TRIGGER", "TR"},
        {"GRANT", " UPDATE ON \"EMP\" TO \"HR\" WITH GRANT OPTION\n", "GRANT",
         "UPDATE ON EMP TO HR WITH GRANT OPTION"},
        {"CREATE", " TABLE \"EMP\" (\"A\" NUMBER)\n", "", ""},
        {"CREATE", " UNIQUE INDEX \"I\" ON \"EMP\" (\"A\" )\n", "", ""},
        {"CREATE", " FORMAT92TRIG \n", "", ""},
        {"ALTER", " TABLE \"EMP\" ADD PRIMARY KEY (\"A\")\n", "", ""},
    };
    for (const object_case& c : cases) {
        ora_memory_source source(c.rest, 0);
        std::string kind, name;
        const bool found = ora_classic_statements::read_object(source, c.first, kind, name);
        // A case with an empty kind expects false.
        EXPECT_EQ(found, *c.kind != 0) << c.rest;
        if (found) {
            EXPECT_EQ(kind, c.kind) << c.rest;
            EXPECT_EQ(name, c.name) << c.rest;
        }
        // Found or not, the source is left at 0, so the caller can go on reading the statement
        // from where it started.
        EXPECT_EQ(source.position(), 0u) << c.rest;
    }
}

}  // namespace

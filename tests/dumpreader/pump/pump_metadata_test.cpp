// The Data Pump description reader: name mode on both document kinds, the column types, NOT
// NULL, hidden columns, constraints into indexes and foreign keys, damaged and hostile documents,
// and parses on several threads at once.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "dumpreader/pump/ora_pump_metadata_reader.h"
#include "dumpreader/pump/ora_xml_session.h"
#include "model/udb_database.h"
#include "model/udb_recordset.h"
#include "tests/dumpreader/pump/pump_test_fixtures.h"
#include "tests/support/pump_dump_writer.h"
#include "toolkit/tk_text.h"

namespace {

// Recordset stub that throws away appended records; the reader only fills its schema and indexes,
// and the tests check those.
class test_table : public udb_recordset {
public:
    test_table() : udb_recordset(u"T", true) {}
    void append_record(udb_record&) override {}
};

// Database stub whose table and query factories return nothing. Only create_relationships does
// work: it stores the keys it receives through set_relationships, so relationships() can be
// checked, and it counts its calls in calls.
class test_database : public udb_database {
public:
    test_database() : udb_database(u"db", 0) {}
    std::unique_ptr<udb_recordset> create_table(const std::u16string&, const udb_schema&,
                                                const udb_indexes&) override {
        return nullptr;
    }
    std::unique_ptr<udb_recordset> get_table(const std::u16string&, int32_t) override {
        return nullptr;
    }
    std::unique_ptr<udb_recordset> get_query(const std::u16string&, const std::u16string&,
                                             int32_t) override {
        return nullptr;
    }
    bool query(const std::u16string&) override { return true; }
    void create_relationships(const std::vector<udb_relationship>& keys) override {
        set_relationships(keys);
        ++calls;
    }
    int calls = 0;
};

using pump_test::col;
using pump_test::column_names;

// SCOTT.EMP fixture with four columns and five constraints, one of each kind the keys test tells
// apart. Type 2 becomes the primary index, 3 a unique index, 1 (a check) no index, and 4 a foreign
// key. A precision or scale of -1 means the column declares none.
pump_fixture_table emp() {
    pump_fixture_table t;
    t.owner = "SCOTT";
    t.name = "EMP";
    t.columns = {col("EMPNO", 2, 22, 4, 0, "1"), col("ENAME", 1, 10, -1, -1, "0", 873),
                 col("DEPTNO", 2, 22, 2, 0), col("MGR", 2, 22, 4, 0)};
    t.constraints.push_back({"PK_EMP", 2, {"EMPNO"}, "", "", {}});
    t.constraints.push_back({"UK_ENAME", 3, {"ENAME", "DEPTNO"}, "", "", {}});
    t.constraints.push_back({"CK_SAL", 1, {"MGR"}, "", "", {}});
    // The spaces around DEPTNO in both column lists make sure key column names are trimmed before
    // they reach the relationship.
    t.constraints.push_back({"FK_DEPTNO", 4, {" DEPTNO "}, "SCOTT", "DEPT", {" DEPTNO"}});
    // A key that refers to its own table; it still becomes its own relationship, with EMPNO as the
    // parent field.
    t.constraints.push_back({"FK_MGR", 4, {"MGR"}, "SCOTT", "EMP", {"EMPNO"}});
    return t;
}

}  // namespace

// One reader is reused for three documents, and state() follows the latest one. The third document
// describes an index, not a table, so it gives an empty name and state_none.
TEST(pump_metadata, name_mode_tells_table_owner_and_document_kind) {
    pump_fixture_table t = emp();
    ora_pump_metadata_reader reader;
    // table_description is static and builds the full table document. stream_description needs a
    // writer object and builds the other kind of document.
    const std::string full = pump_dump_writer::table_description(t);
    EXPECT_EQ(reader.read_table_name(full.data(), full.size()), u"EMP");
    EXPECT_EQ(reader.state(), ora_pump_metadata_reader::state_table);
    // The owner is read through table_owner here and through owner_name for the stream document:
    // one accessor for each state.
    EXPECT_EQ(reader.table_owner(), u"SCOTT");

    pump_dump_writer writer;
    const std::string stream = writer.stream_description(t);
    EXPECT_EQ(reader.read_table_name(stream.data(), stream.size()), u"EMP");
    EXPECT_EQ(reader.state(), ora_pump_metadata_reader::state_stream);
    EXPECT_EQ(reader.owner_name(), u"SCOTT");

    const std::string other = "<?xml version=\"1.0\"?><ROWSET><ROW><INDEX_T><SCHEMA_OBJ>"
                              "<NAME>EMP_IX</NAME></SCHEMA_OBJ></INDEX_T></ROW></ROWSET>";
    EXPECT_EQ(reader.read_table_name(other.data(), other.size()), u"");
    EXPECT_EQ(reader.state(), ora_pump_metadata_reader::state_none);
}

TEST(pump_metadata, column_types_by_oracle_type_number) {
    struct type_case {
        pump_fixture_column column;
        int32_t kind;
        VARTYPE vartype;
        int32_t flags;
        int32_t size = -1;  // -1: the column's LENGTH
    };
    // For numbers, the expected flags hold the scale in the low part and the digit count times
    // 256. D2, with precision 10 and scale 2, gives 2 + 256*10. NEG, with precision 5 and scale
    // -3, keeps 5 + 3 = 8 digits, so 256*8. Date and timestamp columns set 1 plus the
    // fractional-second digits times 256, with 6 when none is given.
    const type_case cases[] = {
        {col("V", 1, 30, -1, -1, "0", 873), ora_kind_char, VT_BSTR, 0},
        {col("NV", 1, 30, -1, -1, "0", 2000), ora_kind_nchar, VT_BSTR, 0},
        {col("C", 96, 2, -1, -1, "0", 873), ora_kind_char, VT_BSTR, 0},
        {col("D2", 2, 22, 10, 2), ora_kind_number, VT_DECIMAL, 2 + 256 * 10},
        // The types the classic CREATE TABLE parser gives the same declarations (one map).
        {col("N", 2, 22), ora_kind_number, VT_NUMERIC, 0},
        // INTEGER: scale 0 without precision, 38 digits learned from the values.
        {col("INT", 2, 22, -1, 0), ora_kind_number, VT_NUMERIC, 256 * 38},
        {col("P2", 2, 22, 2, 0), ora_kind_number, VT_I1, 0, 1},
        {col("P4", 2, 22, 4, 0), ora_kind_number, VT_I2, 0, 2},
        {col("P9", 2, 22, 9, 0), ora_kind_number, VT_I4, 0, 4},
        {col("P10", 2, 22, 10, 0), ora_kind_number, VT_I8, 0, 8},
        {col("P19", 2, 22, 19, 0), ora_kind_number, VT_DECIMAL, 256 * 19},
        {col("NEG", 2, 22, 5, -3), ora_kind_number, VT_DECIMAL, 256 * 8},
        {col("FLT", 2, 22, 126, -127), ora_kind_float, VT_NUMERIC, 0},
        // A binary precision without FLOAT's scale is a FLOAT all the same.
        {col("FLT2", 2, 22, 126), ora_kind_number, VT_NUMERIC, 0},
        {col("DT", 12, 7), ora_kind_date, VT_DATE, 1, 8},
        {col("TS", 180, 11), ora_kind_timestamp, VT_DATE, 1 + 256 * 6, 0},
        {col("TS9", 180, 11, -1, 9), ora_kind_timestamp, VT_DATE, 1 + 256 * 9, 0},
        {col("TSTZ", 181, 13, -1, 3), ora_kind_timestamp, VT_DATE, 1 + 256 * 3, 0},
        {col("TSLTZ", 231, 11, -1, 0), ora_kind_timestamp, VT_DATE, 1, 0},
        // LOBs have no size: they become the longest text and binary types.
        {col("CL", 112, 4000, -1, -1, "0", 873), ora_kind_clob, VT_BSTR, 0, 0},
        {col("BL", 113, 4000), ora_kind_blob, VT_BLOB, 0, 0},
        // RAW is read as hexadecimal text: two characters per byte.
        {col("R", 23, 16), ora_kind_raw, VT_BSTR, 0, 32},
        {col("BF", 100, 4), ora_kind_binary_float, VT_R4, 0},
        {col("BD", 101, 8), ora_kind_binary_double, VT_R8, 0},
        {col("LR", 24, 0), ora_kind_long_raw, VT_BLOB, 0},
        {col("L", 8, 0), ora_kind_long, VT_BSTR, 0},
        {col("RID", 69, 10), ora_kind_rowid, VT_BSTR, 0},
    };
    // Each case builds a one-column table T from scratch with a fresh reader and table, so no case
    // sees another's state. Integer precisions 2, 4, 9 and 10 expect 1, 2, 4 and 8 bytes, and 19
    // digits falls past the integer types into VT_DECIMAL.
    for (const type_case& c : cases) {
        SCOPED_TRACE(c.column.name);
        pump_fixture_table t;
        t.name = "T";
        t.columns = {c.column};
        const std::string doc = pump_dump_writer::table_description(t);
        test_table table;
        ora_pump_metadata_reader reader;
        reader.read_table(doc.data(), doc.size(), table, nullptr);
        ASSERT_EQ(table.schema().size(), 1u);
        // The static_cast to reach kind() and charset_id() relies on the reader putting
        // ora_dump_column objects into the schema.
        const auto& column = static_cast<const ora_dump_column&>(table.schema()[0]);
        EXPECT_EQ(column.kind(), c.kind);
        EXPECT_EQ(column.vartype(), c.vartype);
        EXPECT_EQ(column.flags(), c.flags);
        // A negative expected size stands for the fixture column's own LENGTH, as in the text and
        // number cases.
        EXPECT_EQ(column.size(), c.size < 0 ? c.column.length : c.size);
        EXPECT_EQ(column.charset_id(), c.column.charset_id);
    }
}

// Only the texts 1 and 2 count as NOT NULL; 0, Y and the empty text all leave the column nullable.
TEST(pump_metadata, not_null_is_any_positive_count) {
    const std::pair<const char*, bool> cases[] = {{"0", false}, {"1", true}, {"2", true},
                                                  {"Y", false}, {"", false}};
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        pump_fixture_table t;
        t.name = "T";
        t.columns = {col("A", 2, 22, 5, 0, text)};
        const std::string doc = pump_dump_writer::table_description(t);
        test_table table;
        ora_pump_metadata_reader reader;
        reader.read_table(doc.data(), doc.size(), table, nullptr);
        ASSERT_EQ(table.schema().size(), 1u);
        EXPECT_EQ(table.schema()[0].b_not_null(), expected);
    }
}

// Type number 58 is not in the reader's map. Reading stops at that column, so B, which comes after
// it, is lost too, and the reader records the type number and the column name.
TEST(pump_metadata, unknown_type_ends_the_columns_there) {
    pump_fixture_table t;
    t.name = "T";
    t.columns = {col("A", 2, 22, 5, 0), col("XML", 58, 2000), col("B", 2, 22, 5, 0)};
    const std::string doc = pump_dump_writer::table_description(t);
    test_table table;
    ora_pump_metadata_reader reader;
    reader.read_table(doc.data(), doc.size(), table, nullptr);
    EXPECT_TRUE(reader.unknown_type_seen());
    EXPECT_EQ(reader.unknown_type().type_num, 58);
    EXPECT_EQ(tk_to_utf8(reader.unknown_type().name), "XML");
    EXPECT_EQ(column_names(table), (std::vector<std::string>{"A"}));
}

TEST(pump_metadata, hidden_column_is_left_out) {
    pump_fixture_table t;
    t.name = "T";
    // A col_num of 0 marks the column as hidden in the fixture. The reader skips it but reports it
    // through hidden_column_seen, and the visible columns on either side keep their order.
    pump_fixture_column hidden = col("SYS_NC00003$", 2, 22);
    hidden.col_num = 0;
    t.columns = {col("A", 2, 22, 5, 0), hidden, col("B", 1, 10, -1, -1, "0", 873)};
    const std::string doc = pump_dump_writer::table_description(t);
    test_table table;
    ora_pump_metadata_reader reader;
    reader.read_table(doc.data(), doc.size(), table, nullptr);
    EXPECT_TRUE(reader.hidden_column_seen());
    EXPECT_EQ(column_names(table), (std::vector<std::string>{"A", "B"}));
}

// EMP is read with a database so the foreign keys have somewhere to go. Only the primary and
// unique constraints become indexes, in constraint order.
TEST(pump_metadata, keys_become_indexes_and_foreign_keys_reach_the_database) {
    const std::string doc = pump_dump_writer::table_description(emp());
    test_table table;
    test_database db;
    ora_pump_metadata_reader reader;
    reader.read_table(doc.data(), doc.size(), table, &db);
    // Names inside CON, LOBMD and IND do not rename anything.
    EXPECT_EQ(column_names(table), (std::vector<std::string>{"EMPNO", "ENAME", "DEPTNO", "MGR"}));
    ASSERT_EQ(table.indexes().size(), 2u);  // the check constraint is no index
    EXPECT_TRUE(table.indexes()[0].b_primary);
    EXPECT_EQ(table.indexes()[0].fields, (std::vector<std::u16string>{u"EMPNO"}));
    EXPECT_TRUE(table.indexes()[1].b_unique);
    EXPECT_FALSE(table.indexes()[1].b_primary);
    EXPECT_EQ(table.indexes()[1].fields, (std::vector<std::u16string>{u"ENAME", u"DEPTNO"}));

    // Both foreign keys are passed on in constraint order, and each carries the owners in
    // child_info and parent_info.
    ASSERT_EQ(db.relationships().size(), 2u);
    const udb_relationship& fk = db.relationships()[0];
    EXPECT_EQ(fk.name, u"FK_DEPTNO");
    EXPECT_EQ(fk.child_table, u"EMP");
    EXPECT_EQ(fk.parent_table, u"DEPT");
    EXPECT_EQ(fk.child_info, u"SCOTT");
    EXPECT_EQ(fk.parent_info, u"SCOTT");
    EXPECT_EQ(fk.child_fields, (std::vector<std::u16string>{u"DEPTNO"}));  // trimmed
    EXPECT_EQ(fk.parent_fields, (std::vector<std::u16string>{u"DEPTNO"}));
    EXPECT_EQ(db.relationships()[1].parent_fields, (std::vector<std::u16string>{u"EMPNO"}));

    // A second table adds its keys to those held; the same table again adds nothing.
    pump_fixture_table other;
    other.name = "BONUS";
    other.columns = {col("ENAME", 1, 10, -1, -1, "0", 873)};
    other.constraints.push_back({"FK_BONUS", 4, {"ENAME"}, "SCOTT", "EMP", {"ENAME"}});
    // The reader is reused here. BONUS adds FK_BONUS, and reading EMP again into t3 must not add
    // its two keys a second time, so the count stays at 3.
    const std::string doc2 = pump_dump_writer::table_description(other);
    test_table t2, t3;
    reader.read_table(doc2.data(), doc2.size(), t2, &db);
    reader.read_table(doc.data(), doc.size(), t3, &db);
    ASSERT_EQ(db.relationships().size(), 3u);
    EXPECT_EQ(db.relationships()[2].name, u"FK_BONUS");
}

// columns_end is the offset just past </COL_LIST>: the position of the match plus that tag's 11
// characters. Any cut at or beyond it must still yield all four columns.
TEST(pump_metadata, damaged_documents_end_quietly) {
    const std::string doc = pump_dump_writer::table_description(emp());
    // Cut anywhere: never a crash; once the column list is whole, the columns are there.
    const size_t columns_end = doc.find("</COL_LIST></TABLE_T>") + 11;
    // Cuts step by 37 bytes, sampling positions across the whole document without parsing every
    // prefix.
    for (size_t cut = 1; cut < doc.size(); cut += 37) {
        test_table table;
        ora_pump_metadata_reader reader;
        reader.read_table(doc.data(), cut, table, nullptr);
        if (cut >= columns_end) {
            EXPECT_EQ(table.schema().size(), 4u) << cut;
        }
        // Cuts within the last 30 bytes need not report failure; every earlier cut must set
        // parse_failed.
        if (cut < doc.size() - 30) {
            EXPECT_TRUE(reader.parse_failed()) << cut;
        }
    }
    // Bytes that are not a well-formed XML document, and a null pointer with size zero, must both
    // simply return an empty name.
    const std::string garbage = "\xFF\xFE<not xml";
    ora_pump_metadata_reader reader;
    EXPECT_EQ(reader.read_table_name(garbage.data(), garbage.size()), u"");
    EXPECT_EQ(reader.read_table_name(nullptr, 0), u"");
}

// The names contain & and <, which the writer has to escape. The test checks that the text on each
// side of an entity is joined back into one name.
TEST(pump_metadata, text_split_by_entities_stays_whole) {
    pump_fixture_table t;
    t.name = "A&B<C";
    t.columns = {col("X&Y", 2, 22, 5, 0)};
    const std::string doc = pump_dump_writer::table_description(t);
    ora_pump_metadata_reader reader;
    EXPECT_EQ(reader.read_table_name(doc.data(), doc.size()), u"A&B<C");
    test_table table;
    reader.read_table(doc.data(), doc.size(), table, nullptr);
    EXPECT_EQ(column_names(table), (std::vector<std::string>{"X&Y"}));
}

// Entity a holds 10 characters, and each entity from b to i refers to the one before it ten times.
// So b expands to 100 characters, c to 1000, and i to 10^9. The reader must stop far short of
// that: a name under a million characters, a failed parse, and less than 20 seconds.
TEST(pump_metadata, entity_expansion_is_bounded) {
    std::string doc = "<?xml version=\"1.0\"?><!DOCTYPE ROWSET [<!ENTITY a \"aaaaaaaaaa\">";
    const char* prev = "a";
    std::string names[8] = {"b", "c", "d", "e", "f", "g", "h", "i"};
    for (const std::string& n : names) {
        doc += "<!ENTITY " + n + " \"";
        for (int i = 0; i < 10; ++i) doc += std::string("&") + prev + ";";
        doc += "\">";
        // prev points into names, which outlives the loop, so the next entity can refer to this
        // one.
        prev = n.c_str();
    }
    doc += "]><ROWSET><ROW><TABLE_T><SCHEMA_OBJ><NAME>&i;</NAME></SCHEMA_OBJ></TABLE_T></ROW>"
           "</ROWSET>";
    const auto start = std::chrono::steady_clock::now();
    ora_pump_metadata_reader reader;
    std::u16string name = reader.read_table_name(doc.data(), doc.size());
    EXPECT_LT(name.size(), 1000000u);
    EXPECT_TRUE(reader.parse_failed());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// Four threads each parse the EMP document 40 times with their own reader and table. good has one
// slot per thread, so no counter is shared.
TEST(pump_metadata, parses_on_several_threads_at_once) {
    const std::string doc = pump_dump_writer::table_description(emp());
    std::vector<std::thread> threads;
    std::vector<int> good(4, 0);
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&doc, &good, i] {
            for (int n = 0; n < 40; ++n) {
                test_table table;
                ora_pump_metadata_reader reader;
                reader.read_table(doc.data(), doc.size(), table, nullptr);
                if (table.schema().size() == 4 && table.indexes().size() == 2) ++good[i];
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(good, (std::vector<int>{40, 40, 40, 40}));
    // Once every thread has joined, each XML session opened during the parses must have been
    // closed again.
    EXPECT_EQ(ora_xml_session::open_count(), 0);
}

// The CREATE TABLE parser (type texts to column descriptions, column lists) and the index, key
// and constraint parser, on texts and spans of hand-made dumps.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dumpreader/io/ora_memory_source.h"
#include "dumpreader/ora_dump_column.h"
#include "dumpreader/ora_dump_file.h"
#include "dumpreader/ora_dump_reader_th.h"
#include "dumpreader/ora_dump_table.h"
#include "dumpreader/ora_text_codec.h"
#include "toolkit/tk_exception.h"

namespace {

// A facade over `bytes` and a table on it whose parsers can be called directly.
struct table_fixture {
    // Builds a one-table dump file over `bytes`. The codec is configured before it is moved into
    // the decoder, the decoder and the memory source are moved into the file, and only then is the
    // table made on that file and pointed at the file's source and decoder, so the table's parsers
    // read `bytes` through the same codec. The file member is declared before the table, so the
    // table is destroyed first while the file it refers to still exists. `session` is the codec's
    // last setting, and ColumnNamesAreInTheSessionSet relies on its default.
    explicit table_fixture(std::string bytes = std::string(), uint16_t session = 178) {
        auto decoder = create_row_decoder(11, "EXPORT:V11.02.00");
        auto codec = std::make_unique<ora_text_codec>();
        codec->configure(873, 2, 2000, session);
        decoder->set_context(std::move(codec), UINT64_MAX);
        file = std::make_unique<ora_dump_file>(std::make_unique<ora_memory_source>(bytes, 3),
                                               "EXPORT:V11.02.00", "", "", ora_dump_catalogue(),
                                               std::move(decoder));
        table = std::make_unique<ora_dump_table>(*file, u"T");
        table->set_source(file->source(), file->decoder());
    }
    // Casts the schema entry to the reader's column type. The caller must make sure `i` is below
    // the schema size, as ColumnListsWithConstraintsDefaultsAndKeys does with its ASSERT_EQ before
    // indexing.
    const ora_dump_column& column(size_t i) {
        return static_cast<const ora_dump_column&>(table->schema()[i]);
    }
    std::unique_ptr<ora_dump_file> file;
    std::unique_ptr<ora_dump_table> table;
};

// One type text and the column description it must produce. For numbers, `flags` packs scale + 256
// * precision; for example, NUMBER(12,2) gives 2 + 256 * 12 = 3074.
struct type_case {
    const char* text;
    int32_t size;
    uint16_t vartype;
    int32_t kind;
    int32_t flags;
};

// Parameterised over type_case so that each type text reports as its own test.
class TypeText : public ::testing::TestWithParam<type_case> {};

// Each text gets the quoted name "C" in front and is parsed as a whole field into a fresh fixture,
// so the new column is always at index 0.
TEST_P(TypeText, GivesTheColumnDescription) {
    const type_case& c = GetParam();
    table_fixture f;
    ASSERT_TRUE(f.table->add_field(std::string("\"C\" ") + c.text)) << c.text;
    const ora_dump_column& col = f.column(0);
    EXPECT_EQ(col.size(), c.size) << c.text;
    EXPECT_EQ(col.vartype(), c.vartype) << c.text;
    EXPECT_EQ(col.kind(), c.kind) << c.text;
    EXPECT_EQ(col.flags(), c.flags) << c.text;
}

// Integer numbers narrow to the smallest exact type: NUMBER(2) is VT_I1 of size 1, NUMBER(4,0) is
// VT_I2 of size 2, NUMBER(18) is VT_I8 of size 8, and NUMBER(19,0) falls back to VT_DECIMAL of
// size 22. A negative scale widens the precision, so NUMBER(5,-3) is 256 * 8 with scale 0. A scale
// above the precision raises the precision to the scale, so NUMBER(2,5) is 5 + 256 * 5.
INSTANTIATE_TEST_SUITE_P(
    Oracle, TypeText,
    ::testing::Values(type_case{"NUMBER(4, 0) NOT NULL", 2, VT_I2, 1, 0},
                      type_case{"NUMBER(12,2)", 22, VT_DECIMAL, 1, 2 + 256 * 12},
                      // Numbers whose declaration bounds nothing useful: learned from the
                      // values, the flags say what the declaration allows.
                      type_case{"NUMBER", 22, VT_NUMERIC, 1, 0},
                      type_case{"NUMBER(*,0)", 22, VT_NUMERIC, 1, 256 * 38},
                      type_case{"NUMBER(*,2)", 22, VT_NUMERIC, 1, 2 + 256 * 38},
                      type_case{"NUMBER(38,35)", 22, VT_NUMERIC, 1, 35 + 256 * 38},
                      type_case{"FLOAT(126)", 22, VT_NUMERIC, 11, 0},
                      type_case{"NUMBER(2)", 1, VT_I1, 1, 0},
                      type_case{"NUMBER(18)", 8, VT_I8, 1, 0},
                      type_case{"NUMBER(19, 0)", 22, VT_DECIMAL, 1, 256 * 19},
                      type_case{"NUMBER(5,-3)", 22, VT_DECIMAL, 1, 256 * 8},
                      type_case{"NUMBER(2,5)", 22, VT_DECIMAL, 1, 5 + 256 * 5},
                      type_case{"DATE", 8, VT_DATE, 10, 1},
                      // TIMESTAMP(n): date and time with n fraction digits (6 by default).
                      type_case{"TIMESTAMP (6)", 0, VT_DATE, 14, 1 + 256 * 6},
                      type_case{"TIMESTAMP (9) NOT NULL", 0, VT_DATE, 14, 1 + 256 * 9},
                      type_case{"TIMESTAMP", 0, VT_DATE, 14, 1 + 256 * 6},
                      type_case{"TIMESTAMP(3) WITH TIME ZONE", 0, VT_DATE, 14, 1 + 256 * 3},
                      type_case{"TIMESTAMP (0) WITH LOCAL TIME ZONE", 0, VT_DATE, 14, 1},
                      type_case{"LONG RAW", 0, VT_BLOB, 9, 0},
                      type_case{"LONG", 0, VT_BSTR, 12, 0},
                      type_case{"NCLOB", 0, VT_BSTR, 7, 0},
                      type_case{"CLOB", 0, VT_BSTR, 7, 0},
                      type_case{"BLOB", 0, VT_BLOB, 6, 0},
                      type_case{"UROWID", 0, VT_BSTR, 13, 0},
                      type_case{"UROWID(4000)", 4000, VT_BSTR, 13, 0},
                      type_case{"VARCHAR(10)", 10, VT_BSTR, 2, 0},
                      type_case{"VARCHAR2(30 BYTE)", 30, VT_BSTR, 4, 0},
                      type_case{"NVARCHAR2(20)", 20, VT_BSTR, 5, 0},
                      type_case{"NCHAR(3)", 3, VT_BSTR, 3, 0},
                      type_case{"CHAR(1 CHAR)", 1, VT_BSTR, 2, 0},
                      // RAW is read as hexadecimal text: two characters per byte.
                      type_case{"RAW(16)", 32, VT_BSTR, 8, 0},
                      // Not NUMBERs, though FLOAT is part of the keyword.
                      type_case{"BINARY_FLOAT", 4, VT_R4, 16, 0},
                      type_case{"BINARY_DOUBLE", 8, VT_R8, 17, 0}));

// Shows the two kinds of refusal. A CHAR with no length is a plain false, while INTERVAL and BFILE
// throw a tk_exception at level 0. get_typesize returns false when there is no parenthesised size
// and otherwise fills `n` with the numbers it finds.
TEST(TypeText, MissingLengthsAndUnknownTypes) {
    table_fixture f;
    EXPECT_FALSE(f.table->add_field("\"C\" CHAR"));
    for (const char* t : {"INTERVAL DAY(2) TO SECOND(6)", "BFILE"}) {
        try {
            f.table->add_field(std::string("\"C\" ") + t);
            FAIL() << t;
        } catch (const tk_exception& e) {
            EXPECT_EQ(e.text(), "User-defined types are not supported");
            EXPECT_EQ(e.level(), 0);
        }
    }
    std::vector<int32_t> n;
    EXPECT_FALSE(ora_dump_table::get_typesize("NUMBER", n));
    EXPECT_TRUE(ora_dump_table::get_typesize("NUMBER(10, 2)", n));
    EXPECT_EQ(n, (std::vector<int32_t>{10, 2}));
    // "*" is no precision at all (INTEGER is NUMBER(*,0)), not 9.
    EXPECT_TRUE(ora_dump_table::get_typesize("NUMBER(*,0)", n));
    EXPECT_EQ(n, (std::vector<int32_t>{0, 0}));
}

// Object types are quoted names (XMLTYPE may be bare): a geometry, a JSON document or text, with
// the type resolved from the dump's types (the spatial ones without any statement).
TEST(TypeText, ObjectTypes) {
    // `resolved` is the expected answer to whether the column got an object type from the dump's
    // types.
    struct object_case {
        const char* type;
        int32_t kind;
        VARTYPE vartype;
        int32_t flags;
        bool resolved;
    };
    // SDO_GEOMETRY becomes a geometry blob only when it is bare or owned by MDSYS; under any other
    // owner it is an ordinary object read as JSON text and stays unresolved. MDSYS.SDO_POINT_TYPE
    // is resolved but is still JSON text.
    const object_case cases[] = {
        {"\"SDO_GEOMETRY\"", ora_kind_geometry, VT_BLOB, udb_column::blob_geometry, true},
        {"\"MDSYS\".\"SDO_GEOMETRY\"", ora_kind_geometry, VT_BLOB, udb_column::blob_geometry, true},
        {"\"SCOTT\".\"SDO_GEOMETRY\"", ora_kind_object, VT_BSTR, udb_column::text_json, false},
        {"\"SCOTT\".\"ADDRESS_T\"", ora_kind_object, VT_BSTR, udb_column::text_json, false},
        {"\"MDSYS\".\"SDO_POINT_TYPE\"", ora_kind_object, VT_BSTR, udb_column::text_json, true},
        {"XMLTYPE", ora_kind_xmltype, VT_BSTR, 0, false},
        {"\"SYS\".\"XMLTYPE\"", ora_kind_xmltype, VT_BSTR, 0, false},
    };
    // Each case appends NOT NULL to check that the constraint is still seen after an object type
    // name. Every case also expects a size of 0.
    for (const object_case& c : cases) {
        table_fixture f;
        ASSERT_TRUE(f.table->add_field(std::string("\"C\" ") + c.type + " NOT NULL")) << c.type;
        const ora_dump_column& column = f.column(0);
        EXPECT_EQ(column.kind(), c.kind) << c.type;
        EXPECT_EQ(column.vartype(), c.vartype) << c.type;
        EXPECT_EQ(column.flags(), c.flags) << c.type;
        EXPECT_EQ(column.size(), 0) << c.type;
        EXPECT_TRUE(column.b_not_null()) << c.type;
        EXPECT_EQ(column.object_type() != nullptr, c.resolved) << c.type;
    }
}

// The list must be split only at top-level commas outside quotes and strings. The DEFAULT string
// 'a,(b', the nested parentheses of the CHECK and the name "A(B" would each break a naive split.
// Constraint entries and the trailing storage clause add no columns, which leaves three.
TEST(TableDescription, ColumnListsWithConstraintsDefaultsAndKeys) {
    table_fixture f;
    ASSERT_TRUE(f.table->process_table_desc(
        " (\"ID\" NUMBER(4, 0) DEFAULT 0 NOT NULL ENABLE, \"NOTE\" VARCHAR2(20) DEFAULT 'a,(b' "
        "NOT NULL, CONSTRAINT \"CK\" CHECK (ID IN (1,2)) ENABLE, \"A(B\" DATE, "
        "PRIMARY KEY (\"ID\"))  PCTFREE 10 TABLESPACE \"USERS\"\n"));
    ASSERT_EQ(f.table->schema().size(), 3u);
    EXPECT_TRUE(f.column(0).b_not_null());
    EXPECT_EQ(f.column(1).name(), u"NOTE");
    EXPECT_TRUE(f.column(1).b_not_null());
    EXPECT_EQ(f.column(2).name(), u"A(B");
}

// The first text has no opening parenthesis, the second has no closing one, and the third field
// has a name but no type.
TEST(TableDescription, BrokenTextsAreRejected) {
    table_fixture f;
    EXPECT_FALSE(f.table->process_table_desc(" \"ID\" NUMBER\n"));
    EXPECT_FALSE(f.table->process_table_desc(" (\"ID\" NUMBER, \"B\" CHAR(2)\n"));
    EXPECT_FALSE(f.table->add_field("\"ONLY\""));
}

// The raw byte in the name is decoded through the fixture's session setting.
TEST(TableDescription, ColumnNamesAreInTheSessionSet) {
    table_fixture f;  // session cp1252, database AL32UTF8
    ASSERT_TRUE(f.table->process_table_desc(" (\"CITT\xC0\" VARCHAR2(10))\n"));
    EXPECT_EQ(f.column(0).name(), u"CITTÀ");
}

// The table name contains a space and parentheses and must be skipped whole. A column name may
// contain a comma. The names come back in list order, and a statement with no column list is
// refused.
TEST(InsertColumns, QuotedNamesOfTheList) {
    std::vector<std::string> names;
    ASSERT_TRUE(ora_dump_table::parse_insert_columns(
        " \"T (1)\" (\"B\", \"A, x\", \"C\") VALUES (:1, :2, :3)\n", names));
    EXPECT_EQ(names, (std::vector<std::string>{"B", "A, x", "C"}));
    EXPECT_FALSE(ora_dump_table::parse_insert_columns(" \"T\" VALUES (:1)\n", names));
}

// Three index spans are built, one for each CREATE INDEX line, running from just after the keyword
// to the end of the line. The unique flag comes from the six characters that end one byte before
// "INDEX", which read UNIQUE only on the first line.
TEST(IndexParser, IndexesThenKeysFromTheirSpans) {
    const std::string text =
        "CREATE UNIQUE INDEX \"PK_EMP\" ON \"EMP\" (\"EMPNO\" )  PCTFREE 10\n"
        "CREATE INDEX \"JUP\" ON \"EMP\" (UPPER(\"ENAME\") )  PCTFREE 10\n"
        "CREATE INDEX \"I2\" ON \"EMP\" (\"A\" , \"B\" DESC)\n"
        "ALTER TABLE \"EMP\" ADD  CONSTRAINT \"PK_\xC0\" PRIMARY KEY (\"EMPNO\", \"DEPT\") USING\n"
        "ALTER TABLE \"EMP\" ADD CONSTRAINT \"FK\" FOREIGN KEY (\"D\") REFERENCES \"DEPT\" (\"D\")\n"
        "ALTER TABLE \"EMP\" ADD PRIMARY KEY (\"X\")\n";
    // Gives the offset just past the first occurrence of `what` at or after `from`.
    auto after = [&text](const std::string& what, size_t from = 0) {
        return static_cast<uint64_t>(text.find(what, from) + what.size());
    };
    // Gives the offset just past the next newline, which is the start of the following line.
    auto line_end = [&text](uint64_t from) { return static_cast<uint64_t>(text.find('\n', from) + 1); };
    std::vector<index_span> spans;
    for (size_t at = 0; (at = text.find("INDEX", at)) != std::string::npos; at += 5) {
        uint64_t s = at + 5;
        spans.push_back({s, line_end(s), text.compare(at - 7, 6, "UNIQUE") == 0});
    }
    std::vector<alter_span> alters;
    // Stepping `at` by 5 moves the search past the current match. Each of the three ALTER lines
    // yields a span from just after the table name to its line end.
    for (size_t at = 0; (at = text.find("ALTER TABLE \"EMP\"", at)) != std::string::npos; at += 5) {
        uint64_t s = after("ALTER TABLE \"EMP\"", at);
        alters.push_back({s, line_end(s)});
    }
    // The source is moved to 7 before parsing, and the later check at that offset proves that both
    // parsers put the read position back where it was.
    table_fixture f(text);
    f.file->source().seek(7);
    ASSERT_TRUE(f.table->parse_indexes(spans));
    ASSERT_TRUE(f.table->parse_keys(alters));
    EXPECT_EQ(f.file->source().position(), 7u);
    const udb_indexes& idx = f.table->indexes();
    // Five entries are expected: the three CREATE INDEX lines plus the named and unnamed PRIMARY
    // KEY constraints. The FOREIGN KEY does not add an index; it goes to the file's relationships
    // instead.
    ASSERT_EQ(idx.size(), 5u);
    EXPECT_EQ(idx[0].name, u"PK_EMP");
    EXPECT_TRUE(idx[0].b_unique);
    EXPECT_EQ(idx[0].fields, (std::vector<std::u16string>{u"EMPNO"}));
    // A function-based index keeps its expression; a descending part is its column.
    EXPECT_EQ(idx[1].name, u"JUP");
    EXPECT_TRUE(idx[1].b_functional);
    EXPECT_EQ(idx[1].fields, (std::vector<std::u16string>{u"UPPER(\"ENAME\")"}));
    EXPECT_EQ(idx[2].name, u"I2");
    EXPECT_FALSE(idx[2].b_functional);
    EXPECT_EQ(idx[2].fields, (std::vector<std::u16string>{u"A", u"B"}));
    // The constraint name's raw byte is decoded the same way as column names are.
    EXPECT_EQ(idx[3].name, u"PK_À");
    EXPECT_TRUE(idx[3].b_primary);
    EXPECT_EQ(idx[3].fields, (std::vector<std::u16string>{u"EMPNO", u"DEPT"}));
    EXPECT_EQ(idx[4].name, u"");
    EXPECT_EQ(idx[4].fields, (std::vector<std::u16string>{u"X"}));
    ASSERT_EQ(f.file->relationships().size(), 1u);
    EXPECT_EQ(f.file->relationships()[0].name, u"FK");
    EXPECT_EQ(f.file->relationships()[0].parent_table, u"DEPT");
    // A span whose start equals its end holds no index text, so parsing it fails.
    std::vector<index_span> empty_span = {{10, 10, false}};
    EXPECT_FALSE(f.table->parse_indexes(empty_span));
}

}  // namespace

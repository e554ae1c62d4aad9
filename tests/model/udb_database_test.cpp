/*
 * Unit tests for the model layer: the database's list of table names, schemas, columns, records,
 * fields, recordsets and indexes. Two fakes stand in for a real destination: test_database keeps
 * only table names and hands out a test_recordset for any name, and test_recordset runs
 * convert_record on each appended row before storing its fields as text. Name lookups of tables,
 * columns, fields and indexes ignore case, while an index's own column names compare exactly. A
 * missing name throws tk_mail_assertion and a position past the end throws std::out_of_range. Rows
 * convert by position, and a value that does not fit throws a level 1 tk_exception naming its
 * column.
 */
#include "model/udb_database.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "toolkit/tk_exception.h"

namespace {

// A destination cursor that keeps the rows given to it as text, after converting them to its
// schema as the real destinations do.
class test_recordset : public udb_recordset {
public:
    explicit test_recordset(std::u16string name) : udb_recordset(std::move(name), true) {}
    // The record is converted in place before its text is taken, so the stored text shows the
    // column's type and the caller's record keeps the converted values afterwards.
    void append_record(udb_record& record) override {
        convert_record(record);
        std::vector<std::u16string> row;
        for (const auto& field : record.fields()) {
            row.push_back(field->to_wstring());
        }
        rows.push_back(std::move(row));
    }
    // One vector of field texts per appended record, in the order of the calls.
    std::vector<std::vector<std::u16string>> rows;
};

// A database holding a list of table names and nothing else.
class test_database : public udb_database {
public:
    explicit test_database(std::vector<std::u16string> tables) : udb_database(u"test", 0) {
        set_table_names(std::move(tables));
    }
    // Schema and indexes are ignored; registering the name is what lets is_table_exist find the
    // table afterwards.
    std::unique_ptr<udb_recordset> create_table(const std::u16string& name, const udb_schema&,
                                                const udb_indexes&) override {
        add_table_name(name);
        return std::make_unique<test_recordset>(name);
    }
    // Any name, known or not, gets a new empty cursor.
    std::unique_ptr<udb_recordset> get_table(const std::u16string& name, int32_t) override {
        return std::make_unique<test_recordset>(name);
    }
    // No queries: get_query gives null and query reports success without doing anything.
    std::unique_ptr<udb_recordset> get_query(const std::u16string&, const std::u16string&,
                                             int32_t) override {
        return nullptr;
    }
    bool query(const std::u16string&) override { return true; }
};

// Size 0, not null false, auto false and an empty default unless the caller asks otherwise.
std::unique_ptr<udb_column> column(const std::u16string& name, VARTYPE vt = VT_I4,
                                   int32_t size = 0) {
    // A date column is one of dates and times (flags 0 would keep its dates as text).
    return std::make_unique<udb_column>(size, name, vt, false, false, ole_variant(),
                                        vt == VT_DATE ? udb_column::date_and_time : 0);
}

std::unique_ptr<udb_field> field(const std::u16string& name, const ole_variant& value) {
    return std::make_unique<udb_field>(name, 0, value);
}

// b_unique follows b_primary, so a primary index is also unique and any other index is neither.
udb_index index(const std::u16string& name, std::vector<std::u16string> fields,
                bool b_primary = false) {
    udb_index i;
    i.name = name;
    i.b_primary = b_primary;
    i.b_unique = b_primary;
    i.fields = std::move(fields);
    return i;
}

}  // namespace

// The whole name must match: "EMP2" is not found even though "EMP" is.
TEST(udb_database, table_lookup_ignores_case) {
    test_database db({u"EMP", u"DEPT"});
    EXPECT_TRUE(db.is_table_exist(u"emp"));
    EXPECT_TRUE(db.is_table_exist(u"Dept"));
    EXPECT_FALSE(db.is_table_exist(u"EMP2"));
}

// Only the first case-insensitive match ("EMP") goes; the later "emp" stays and the others keep
// their order.
TEST(udb_database, delete_tab_removes_the_first_match_and_keeps_the_order) {
    test_database db({u"A", u"EMP", u"B", u"emp"});
    EXPECT_TRUE(db.delete_tab(u"Emp"));
    EXPECT_EQ(db.table_names(), (std::vector<std::u16string>{u"A", u"B", u"emp"}));
}

TEST(udb_database, delete_tab_of_the_only_table_leaves_an_empty_list) {
    test_database db({u"EMP"});
    EXPECT_TRUE(db.delete_tab(u"emp"));
    EXPECT_TRUE(db.table_names().empty());
    EXPECT_FALSE(db.is_table_exist(u"EMP"));
}

// An unknown name throws and leaves the list as it was.
TEST(udb_database, delete_tab_of_an_unknown_table_is_an_assertion) {
    test_database db({u"EMP"});
    EXPECT_THROW(db.delete_tab(u"DEPT"), tk_mail_assertion);
    EXPECT_EQ(db.table_names().size(), 1u);
}

TEST(udb_database, created_table_is_then_known) {
    test_database db({});
    udb_schema schema;
    auto table = db.create_table(u"NEW", schema, udb_indexes());
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(db.is_table_exist(u"new"));
}

// test_database does not override query_records, so this exercises the base class's default.
TEST(udb_database, cursor_query_is_unsupported_by_default) {
    test_database db({});
    EXPECT_THROW(db.query_records(u"SELECT 1"), tk_mail_assertion);
}

// A recordset that has had no rows is at its end from the start and has no current record.
TEST(udb_database, recordset_defaults) {
    test_recordset table(u"T");
    EXPECT_TRUE(table.is_eof());
    EXPECT_EQ(table.get_item(), nullptr);
    EXPECT_FALSE(table.is_query());
    EXPECT_EQ(table.record_count(), 0);
}

// find_field needs the whole name, so "nam" misses; get_field returns the very column that
// operator[] gives for its position.
TEST(udb_schema, lookups_ignore_case) {
    udb_schema schema;
    schema.add(column(u"Id", VT_I4, 4));
    schema.add(std::make_unique<udb_column>(30, u"NAME", VT_BSTR, true, true));
    EXPECT_TRUE(schema.find_field(u"name"));
    EXPECT_FALSE(schema.find_field(u"nam"));
    EXPECT_EQ(&schema.get_field(u"ID"), &schema[0]);
    EXPECT_EQ(schema.get_field_size(u"name"), 30);
    EXPECT_EQ(schema.get_field_type(u"name"), VT_BSTR);
    EXPECT_TRUE(schema.is_field_auto(u"Name"));
    EXPECT_FALSE(schema.is_field_auto(u"id"));
}

// find_column is the lookup that reports a miss with null instead of throwing.
TEST(udb_schema, missing_column_is_an_assertion) {
    udb_schema schema;
    schema.add(column(u"ID"));
    EXPECT_THROW(schema.get_field(u"X"), tk_mail_assertion);
    EXPECT_THROW(schema.get_field_size(u"X"), tk_mail_assertion);
    EXPECT_THROW(schema.get_field_type(u"X"), tk_mail_assertion);
    EXPECT_THROW(schema.is_field_auto(u"X"), tk_mail_assertion);
    EXPECT_EQ(schema.find_column(u"X"), nullptr);
}

TEST(udb_schema, position_past_the_end_is_out_of_range) {
    udb_schema schema;
    schema.add(column(u"ID"));
    EXPECT_EQ(schema.at(0).name(), u"ID");
    EXPECT_THROW(schema.at(1), std::out_of_range);
}

// A schema built with false borrows: it stores the caller's column itself (same address), refuses
// owned columns, and its destruction leaves the column intact; an owning schema refuses borrowed
// ones.
TEST(udb_schema, borrowing_schema_leaves_the_columns_alone) {
    udb_column id(0, u"ID", VT_I4, false, false);
    {
        udb_schema borrowed(false);
        borrowed.add_borrowed(id);
        EXPECT_EQ(&borrowed[0], &id);
        EXPECT_THROW(borrowed.add(column(u"X")), tk_mail_assertion);
    }
    EXPECT_EQ(id.name(), u"ID");
    udb_schema owner;
    EXPECT_THROW(owner.add_borrowed(id), tk_mail_assertion);
}

// Both move construction and move assignment carry the columns; the assignment drops c's own OLD
// column.
TEST(udb_schema, moved_schema_keeps_its_columns) {
    udb_schema a;
    a.add(column(u"ID"));
    udb_schema b(std::move(a));
    EXPECT_EQ(b.size(), 1u);
    udb_schema c;
    c.add(column(u"OLD"));
    c = std::move(b);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].name(), u"ID");
}

// Precision 10 and scale 2 travel inside the flags from decimal_flags and come back out of the
// copy.
TEST(udb_column, copy_keeps_every_field) {
    udb_column a(12, u"PRICE", VT_DECIMAL, true, false, ole_variant(7),
                 udb_column::decimal_flags(10, 2));
    const udb_column b(a);
    EXPECT_EQ(b.size(), 12);
    EXPECT_EQ(b.name(), u"PRICE");
    EXPECT_EQ(b.vartype(), VT_DECIMAL);
    EXPECT_TRUE(b.b_not_null());
    EXPECT_FALSE(b.b_auto());
    EXPECT_EQ(b.default_value().vartype(), VT_I4);
    EXPECT_EQ(b.default_value().i4(), 7);
    EXPECT_EQ(b.decimal_precision(), 10);
    EXPECT_EQ(b.decimal_scale(), 2);
}

// Unlike schema::get_field, record::get_field reports a miss as null rather than throwing.
TEST(udb_record, field_lookup_ignores_case) {
    udb_record record;
    record.add(field(u"Id", ole_variant(1)));
    record.add(field(u"NAME", ole_variant(u"x")));
    EXPECT_TRUE(record.find_field(u"id"));
    EXPECT_FALSE(record.find_field(u"x"));
    EXPECT_EQ(record.get_field(u"name"), &record[1]);
    EXPECT_EQ(record.get_field(u"other"), nullptr);
    EXPECT_THROW(record.at(2), std::out_of_range);
}

// set_value changes the type but not the name; a default field holds an empty value.
TEST(udb_field, carries_name_size_and_value) {
    udb_field f(u"NAME", 30, ole_variant(u"abc"));
    EXPECT_EQ(f.name(), u"NAME");
    EXPECT_EQ(f.size(), 30);
    EXPECT_EQ(f.get_type(), VT_BSTR);
    f.set_value(ole_variant(5));
    EXPECT_EQ(f.get_type(), VT_I4);
    EXPECT_EQ(f.name(), u"NAME");
    EXPECT_EQ(udb_field().get_type(), VT_EMPTY);
}

// The expected list shows the cycle: each clash appends "_" or the next digit in turn, so the
// seventh ID becomes ID_1_2_3.
TEST(udb_recordset, add_column_renames_duplicates_by_the_suffix_cycle) {
    test_recordset table(u"T");
    for (int i = 0; i < 7; ++i) {
        table.add_column(column(u"ID"));
    }
    std::vector<std::u16string> names;
    for (const udb_column* c : table.schema().columns()) {
        names.push_back(c->name());
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"ID", u"ID_", u"ID_1", u"ID_1_", u"ID_1_2",
                                                  u"ID_1_2_", u"ID_1_2_3"}));
}

// The clash is found ignoring case, and the suffix goes onto the name as given, giving "id_".
TEST(udb_recordset, add_column_sees_a_name_in_other_case_as_taken) {
    test_recordset table(u"T");
    table.add_column(column(u"ID"));
    table.add_column(column(u"id"));
    EXPECT_EQ(table.schema()[1].name(), u"id_");
}

TEST(udb_recordset, add_column_keeps_a_free_name) {
    test_recordset table(u"T");
    table.add_column(column(u"A"));
    table.add_column(column(u"B"));
    EXPECT_EQ(table.schema()[1].name(), u"B");
}

TEST(udb_recordset, convert_record_converts_by_position_not_by_name) {
    test_recordset table(u"T");
    table.add_column(column(u"N", VT_I4));
    table.add_column(column(u"D", VT_DATE));
    udb_record record;
    // Names that match the other column: only positions count.
    record.add(field(u"D", ole_variant(u"42")));
    record.add(field(u"N", ole_variant(u"2004-05-06 07:08:09")));
    // "42" becomes the integer 42, and the text parses as a date because the column carries the
    // date_and_time flag; each field keeps its own name.
    table.convert_record(record);
    EXPECT_EQ(record[0].get_type(), VT_I4);
    EXPECT_EQ(record[0].i4(), 42);
    ASSERT_EQ(record[1].get_type(), VT_DATE);
    EXPECT_EQ(record[1].systemtime().year, 2004);
    EXPECT_EQ(record[1].systemtime().second, 9);
    EXPECT_EQ(record[1].name(), u"N");
}

// The record is shorter than the schema: the missing B is not added, and a null stays VT_EMPTY.
TEST(udb_recordset, convert_record_leaves_nulls_and_extra_columns_alone) {
    test_recordset table(u"T");
    table.add_column(column(u"A", VT_I4));
    table.add_column(column(u"B", VT_BSTR));
    udb_record record;
    record.add(field(u"A", ole_variant()));
    table.convert_record(record);
    EXPECT_EQ(record[0].get_type(), VT_EMPTY);
}

// A record with more fields than the table has columns cannot be matched by position.
TEST(udb_recordset, convert_record_with_more_fields_than_columns_is_an_assertion) {
    test_recordset table(u"T");
    table.add_column(column(u"A", VT_I4));
    udb_record record;
    record.add(field(u"A", ole_variant(u"1")));
    record.add(field(u"B", ole_variant(u"2")));
    EXPECT_THROW(table.convert_record(record), tk_mail_assertion);
}

// An exact number variant from decimal text; a parse failure is reported by EXPECT_EQ but the test
// goes on.
ole_variant exact(const char* text) {
    ole_numeric n;
    EXPECT_EQ(ole_numeric_from_str(text, n), OLE_S_OK);
    return ole_variant(n);
}

TEST(udb_recordset, a_value_that_does_not_fit_names_its_column) {
    const struct {
        ole_variant value;
        VARTYPE column;
    } cases[] = {
        {ole_variant(u"not a number"), VT_I4},
        // Exact numbers are never rounded nor wrapped into an integer column.
        {exact("2.5"), VT_I4},
        {exact("91022806116"), VT_I4},
        {exact("-1"), VT_UI8},
        {exact("9223372036854775808"), VT_I8},
    };
    // A fresh table for each case, so columns from earlier cases do not pile up; ADD_FAILURE marks
    // a value that converted without throwing.
    for (const auto& c : cases) {
        test_recordset table(u"T");
        table.add_column(column(u"A", c.column));
        udb_record record;
        record.add(field(u"A", c.value));
        try {
            table.convert_record(record);
            ADD_FAILURE() << c.value.to_string();
        } catch (const tk_exception& e) {
            EXPECT_EQ(e.level(), 1);
            EXPECT_NE(e.text().find("of column \"A\""), std::string::npos) << e.text();
        }
    }
}

TEST(udb_recordset, exact_numbers_keep_their_digits_where_the_column_takes_them) {
    test_recordset table(u"T");
    for (VARTYPE type : {VT_DECIMAL, VT_R8, VT_R4, VT_CY, VT_I8, VT_UI8, VT_BSTR}) {
        // Each column's name is 'C' followed by 'A' plus its VARTYPE value, which gives distinct
        // names because the types differ.
        table.add_column(column(u"C" + std::u16string(1, static_cast<char16_t>(u'A' + type)), type));
    }
    udb_record record;
    const char* texts[] = {"1234567890.1234567890123456789", "1e-130", "12.5", "3.25",
                           "-91022806116", "18446744073709551615", "0.000001"};
    for (const char* t : texts) record.add(field(u"X", exact(t)));
    table.convert_record(record);
    // The first four columns (DECIMAL, R8, R4, CY) keep the exact value as VT_NUMERIC with
    // unchanged digits, even 1e-130 in a double column and 12.5 in a float one.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(record[i].vartype(), VT_NUMERIC);
        EXPECT_EQ(record[i].to_string(), ole_numeric_to_string(exact(texts[i]).numeric()));
    }
    EXPECT_EQ(record[4].vartype(), VT_I8);
    EXPECT_EQ(record[4].i8(), -91022806116LL);
    EXPECT_EQ(record[5].vartype(), VT_UI8);
    EXPECT_EQ(record[5].ui8(), 18446744073709551615ULL);
    // The text column gets plain decimal notation, not an exponent.
    EXPECT_EQ(record[6].bstr(), u"0.000001");
}

TEST(udb_recordset, appended_rows_arrive_converted) {
    test_database db({});
    udb_schema schema;
    auto table = db.create_table(u"T", schema, udb_indexes());
    table->add_column(column(u"A", VT_I8));
    udb_record record;
    record.add(field(u"A", ole_variant(123)));
    table->append_record(record);
    // The cast holds because test_database::create_table always returns a test_recordset.
    auto& rows = static_cast<test_recordset&>(*table).rows;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], u"123");
    // The caller's record was converted too: the integer 123 now has the column's type, VT_I8.
    EXPECT_EQ(record[0].get_type(), VT_I8);
}

struct starts_case {
    std::vector<std::u16string> list;
    bool expected;
};

class udb_index_starts : public testing::TestWithParam<starts_case> {};

// The list must be a case-insensitive prefix of the index's columns A, B, C: empty matches, B
// alone or A then C does not, and a longer list never matches.
TEST_P(udb_index_starts, starts_with_fields) {
    const udb_index i = index(u"IX", {u"A", u"B", u"C"});
    EXPECT_EQ(i.starts_with_fields(GetParam().list), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(cases, udb_index_starts,
                         testing::Values(starts_case{{}, true}, starts_case{{u"A"}, true},
                                         starts_case{{u"a", u"b"}, true},
                                         starts_case{{u"A", u"B", u"C"}, true},
                                         starts_case{{u"B"}, false},
                                         starts_case{{u"A", u"C"}, false},
                                         starts_case{{u"A", u"B", u"C", u"D"}, false}));

// A name is acceptable only when no index has it in any case.
TEST(udb_indexes, index_names_ignore_case) {
    udb_indexes indexes;
    indexes.add(index(u"PK_EMP", {u"ID"}, true));
    EXPECT_FALSE(indexes.is_acceptable_name(u"pk_emp"));
    EXPECT_TRUE(indexes.is_acceptable_name(u"PK_EMP2"));
    EXPECT_EQ(&indexes.get_index(u"Pk_Emp"), &indexes[0]);
    EXPECT_THROW(indexes.get_index(u"IX"), tk_mail_assertion);
}

// The second argument limits the search to the primary key; DEPT is in an index but not the
// primary key.
TEST(udb_indexes, index_columns_compare_exactly) {
    udb_indexes indexes;
    indexes.add(index(u"PK_EMP", {u"ID"}, true));
    indexes.add(index(u"IX_NAME", {u"NAME", u"DEPT"}));
    EXPECT_TRUE(indexes.is_idx_field(u"ID", false));
    EXPECT_FALSE(indexes.is_idx_field(u"id", false));
    EXPECT_TRUE(indexes.is_idx_field(u"DEPT", false));
    EXPECT_FALSE(indexes.is_idx_field(u"DEPT", true));  // not in the primary key
    EXPECT_TRUE(indexes.is_idx_field(u"ID", true));
}

// Only a leading column counts, so DEPT, the second column, is not enough; an empty set of indexes
// matches nothing, not even an empty list.
TEST(udb_indexes, has_index_on_fields) {
    udb_indexes indexes;
    indexes.add(index(u"IX_NAME", {u"NAME", u"DEPT"}));
    EXPECT_TRUE(indexes.has_index_on_fields({u"name"}));
    EXPECT_FALSE(indexes.has_index_on_fields({u"DEPT"}));
    EXPECT_FALSE(udb_indexes().has_index_on_fields({}));
    EXPECT_THROW(indexes.at(1), std::out_of_range);
}

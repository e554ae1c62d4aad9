// The conversion driver over in-memory doubles of the model: the existing-destination modes,
// table definitions only, skipping indexes, safe table names, the three scopes of failure
// handling, duplicate-key repair, progress and the stop request.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <set>
#include <stdexcept>
#include <thread>

#include "converter/progress_meter.h"
#include "mysql/sql_exception.h"
#include "tests/converter/converter_test_support.h"
#include "toolkit/tk_text.h"
#include "toolkit/tk_thread.h"

using namespace conv_test;

namespace {

std::vector<column_spec> id_name_columns() {
    return {{u"ID", VT_I4, 0, true, false}, {u"NAME", VT_BSTR, 20, false, false}};
}

// ID and a date column D whose values hold dates only (the post-processing narrows it):
// 2001-02-03 in every row but the last of `rows`, which is NULL when `null_last`.
void fill_dated(mem_table_data& t, int rows, bool null_last) {
    t.columns = {{u"ID", VT_I4, 0, true, false}, {u"D", VT_DATE, 0, false, false}};
    ole_systemtime day{};
    day.year = 2001;
    day.month = 2;
    day.day = 3;
    for (int i = 1; i <= rows; ++i) {
        t.rows.push_back(
            {ole_variant(i), null_last && i == rows ? ole_variant() : ole_variant(day)});
    }
}

void fill(mem_table_data& t, int rows) {
    t.columns = id_name_columns();
    for (int i = 1; i <= rows; ++i) {
        t.rows.push_back({ole_variant(i), ole_variant(u"n" + std::u16string(1, u'0' + i % 10))});
    }
}

class driver : public testing::Test {
protected:
    private_settings settings;
    recording_front_end front_end;
    error_handler handler{k_mysql_error_text_count, k_mysql_error_texts, front_end};
    test_convertor conv{velt_program::console};

    void SetUp() override { conv.set_silent(true); }

    const dest_table& table(const std::u16string& name) { return conv.dest->tables.at(name); }
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const report_entry& r : front_end.reports) out.push_back(r.message);
        return out;
    }
};

TEST_F(driver, converts_every_table_and_row_in_selection_order_and_resets_progress) {
    fill(conv.source.add(u"B"), 3);
    fill(conv.source.add(u"A"), 2);
    conv.selected_tables() = {u"B", u"A"};
    conv.run();
    EXPECT_TRUE(conv.done());
    ASSERT_EQ(conv.dest->tables.size(), 2u);
    EXPECT_EQ(table(u"B").rows.size(), 3u);
    EXPECT_EQ(table(u"A").rows.size(), 2u);
    EXPECT_EQ(table(u"B").rows[2], (std::vector<std::u16string>{u"3", u"n3"}));
    EXPECT_EQ(conv.table_count(), 0);
    EXPECT_EQ(conv.tables_done(), 0);
    EXPECT_EQ(conv.current_table(), u"A");
    EXPECT_EQ(conv.rows_done(), 2);
    EXPECT_TRUE(front_end.reports.empty());
    EXPECT_EQ(conv.dest->relationship_calls, 1);
}

TEST_F(driver, the_steps_after_the_rows_are_named_while_they_run) {
    fill_dated(conv.source.add(u"T"), 1, false);
    conv.selected_tables() = {u"T"};
    conv.run();
    const std::vector<std::u16string>& steps = conv.dest->steps;
    ASSERT_GE(steps.size(), 2u);
    // The table's comment and checks after its rows, then the foreign keys.
    EXPECT_EQ(steps[steps.size() - 2], u"adding the comment and checks of T");
    EXPECT_EQ(steps.back(), u"creating foreign keys");
    EXPECT_EQ(conv.current_step(), u"") << "nothing is under way once the run has ended";
}

TEST_F(driver, an_empty_console_selection_converts_every_table_and_missing_names_are_skipped) {
    fill(conv.source.add(u"A"), 1);
    fill(conv.source.add(u"B"), 1);
    conv.run();
    EXPECT_EQ(conv.dest->tables.size(), 2u);

    test_convertor* c = &conv;
    c->dest = std::make_shared<dest_state>();
    c->selected_tables() = {u"NOPE", u"a"};
    c->set_silent(false);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    c->run();
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(err, "Table NOPE does not exist\n");
    // A listed name takes the dump's spelling; a name the dump lacks is left out of the run.
    EXPECT_EQ(out, "Converting Oracle dump file (1 tables)\nConverting table A\n");
    EXPECT_EQ(c->dest->tables.count(u"A"), 1u);
    EXPECT_EQ(c->summary().missing_tables, std::vector<std::u16string>{u"NOPE"});
    EXPECT_EQ(c->summary().exit_status(), run_summary::status_incomplete);
}

struct mode_case {
    int32_t mode;
    bool deleted;
    bool created;
    size_t rows;  // rows of T afterwards (the existing table holds 2)
    int32_t date_kind;  // the kind of T's date column afterwards
};

class modes : public driver, public testing::WithParamInterface<mode_case> {};

TEST_P(modes, an_existing_destination_table_is_treated_as_the_mode_says) {
    const mode_case& c = GetParam();
    fill_dated(conv.source.add(u"T"), 3, true);
    fill(conv.source.add(u"NEW"), 1);
    conv.dest->add_existing(
        u"T", {{u"ID", VT_I4, 0, true, false}, {u"D", VT_DATE, 0, false, false, 1}}, 2);
    conv.set_mode(c.mode);
    conv.selected_tables() = {u"T", u"NEW"};
    conv.run();
    EXPECT_EQ(!conv.dest->deleted.empty(), c.deleted);
    ASSERT_EQ(conv.dest->tables.count(u"T"), 1u);
    EXPECT_EQ(table(u"T").creates, c.created ? 1 : 0);
    EXPECT_EQ(table(u"T").rows.size(), c.rows);
    // No statement follows the rows: a new table is created with the type its dates need, an
    // existing one keeps its own.
    EXPECT_TRUE(conv.dest->statements.empty());
    EXPECT_EQ(table(u"T").columns[1].flags & 0xFF, c.date_kind);
    // A table that does not exist is simply created in every mode.
    EXPECT_EQ(table(u"NEW").rows.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(all, modes,
                         testing::Values(mode_case{0, false, true, 5, 1},
                                         mode_case{1, true, true, 3, 2},
                                         mode_case{2, false, false, 2, 1},
                                         mode_case{3, false, true, 5, 1}),
                         [](const testing::TestParamInfo<mode_case>& i) {
                             return "mode" + std::to_string(i.param.mode);
                         });

TEST_F(driver, table_definitions_only_create_tables_with_indexes_and_foreign_keys_but_no_rows) {
    mem_table_data& t = conv.source.add(u"T");
    fill(t, 4);
    t.indexes.add({u"PK", false, true, {u"ID"}});
    udb_relationship fk;
    fk.name = u"FK";
    fk.child_table = u"T";
    fk.parent_table = u"T";
    conv.source.create_relationships({fk});
    conv.set_tab_def(true);
    conv.run();
    EXPECT_TRUE(table(u"T").rows.empty());
    EXPECT_EQ(table(u"T").indexes.size(), 1u);
    EXPECT_EQ(conv.dest->relationship_calls, 1);
    EXPECT_EQ(conv.dest->foreign_keys.size(), 1u);
    EXPECT_TRUE(conv.dest->statements.empty());
}

ole_variant exact(const char* text) {
    ole_numeric n;
    EXPECT_EQ(ole_numeric_from_str(text, n), OLE_S_OK) << text;
    return ole_variant(n);
}

ole_variant moment(uint32_t nanoseconds) {
    return ole_variant(ole_make_systemtime(2022, 6, 2, 8, 45, 40), nanoseconds);
}

TEST_F(driver, open_ended_numbers_take_their_type_from_the_rows_before_the_table_exists) {
    mem_table_data& t = conv.source.add(u"T");
    t.columns = {{u"SMALL", VT_NUMERIC, 22}, {u"BIG", VT_NUMERIC, 22}, {u"FRACT", VT_NUMERIC, 22},
                 {u"HUGE", VT_NUMERIC, 22}, {u"EMPTY", VT_NUMERIC, 22},
                 {u"STAMP", VT_DATE, 0, false, false, udb_column::date_flags(1, 9)}};
    t.rows = {{exact("7"), exact("91022806116"), exact("35.99"), exact("9.99e125"), ole_variant(),
               moment(123456789)},
              {exact("-7"), exact("-1"), exact("-0.001"), exact("1"), ole_variant(),
               moment(999999000)}};
    conv.run();
    const std::vector<column_spec>& columns = table(u"T").columns;
    EXPECT_EQ(columns[0].type, VT_I4);
    EXPECT_EQ(columns[1].type, VT_I8);
    EXPECT_EQ(columns[2].type, VT_DECIMAL);
    EXPECT_EQ(columns[2].flags, udb_column::decimal_flags(5, 3));
    EXPECT_EQ(columns[3].type, VT_R8);
    // No value: the widest exact type the declaration allows.
    EXPECT_EQ(columns[4].type, VT_DECIMAL);
    EXPECT_EQ(columns[4].flags, udb_column::decimal_flags(65, 30));
    EXPECT_EQ(columns[5].flags, udb_column::date_flags(1, 6));
    EXPECT_TRUE(conv.dest->statements.empty());
    EXPECT_EQ(table(u"T").rows[0][2], u"35.99");
    EXPECT_EQ(table(u"T").rows[1][1], u"-1");
    // The summary: the column that had to become DOUBLE, and the fraction cut to microseconds.
    EXPECT_EQ(conv.summary().double_columns, (std::vector<std::u16string>{u"T.HUGE"}));
    EXPECT_EQ(conv.summary().values_cut, 1);
    // Counted and shown, but the microseconds are what MySQL keeps: the run is complete.
    EXPECT_EQ(conv.summary().exit_status(), run_summary::status_complete);
    EXPECT_TRUE(front_end.reports.empty()) << messages()[0];
}

TEST_F(driver, nan_and_infinities_arrive_as_null_and_each_is_reported) {
    mem_table_data& t = conv.source.add(u"T");
    t.columns = {{u"ID", VT_I4, 4}, {u"D", VT_R8, 8}, {u"F", VT_R4, 4}};
    t.rows = {{ole_variant(1), ole_variant(1.5), ole_variant(2.5f)},
              {ole_variant(2), ole_variant(std::numeric_limits<double>::quiet_NaN()),
               ole_variant(-std::numeric_limits<float>::infinity())}};
    conv.run();
    EXPECT_EQ(table(u"T").rows[1], (std::vector<std::u16string>{u"2", u"NULL", u"NULL"}));
    EXPECT_EQ(conv.summary().values_nulled, 2);
    // Values that did not arrive as they are: the exit status says so.
    EXPECT_EQ(conv.summary().exit_status(), run_summary::status_incomplete);
    EXPECT_EQ(messages(),
              (std::vector<std::string>{
                  "T, record #2: The value NaN of column \"D\" has no MySQL counterpart: it is "
                  "written as NULL.",
                  "T, record #2: The value -Infinity of column \"F\" has no MySQL counterpart: it "
                  "is written as NULL."}));
}

// Geometries: one of an SRID the destination does not know arrives with SRID 0, reported once per
// column and SRID with its table, record and column; a value the reader cut counts as cut.
TEST_F(driver, geometries_of_an_srid_the_destination_lacks_get_srid_0_once_reported) {
    conv.dest->known_srids = std::set<uint32_t>{4326};
    mem_table_data& t = conv.source.add(u"T");
    t.columns = {{u"ID", VT_I4, 4}, {u"G", VT_BLOB, 0, false, false, udb_column::blob_geometry}};
    auto geometry = [](uint32_t srid) {
        return ole_variant(std::vector<uint8_t>{static_cast<uint8_t>(srid),
                                                static_cast<uint8_t>(srid >> 8),
                                                static_cast<uint8_t>(srid >> 16), 0, 0x01, 0x02});
    };
    t.rows = {{ole_variant(1), geometry(4326)},
              {ole_variant(2), geometry(82344)},
              {ole_variant(3), geometry(82344)},
              {ole_variant(4), ole_variant()}};
    t.cut = {{0, 1}};
    conv.run();
    const std::vector<std::vector<std::u16string>>& rows = table(u"T").rows;
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0][1], geometry(4326).to_wstring());
    EXPECT_EQ(rows[1][1], geometry(0).to_wstring());
    EXPECT_EQ(rows[2][1], geometry(0).to_wstring());
    EXPECT_EQ(rows[3][1], u"NULL");
    EXPECT_EQ(messages(),
              (std::vector<std::string>{
                  "T, record #2: The server does not know the spatial reference system 82344 of "
                  "column \"G\": its geometries are stored with SRID 0. Define the system on "
                  "the server (CREATE SPATIAL REFERENCE SYSTEM) and convert the table again to "
                  "keep it."}));
    EXPECT_EQ(conv.summary().values_cut, 1);
    EXPECT_EQ(conv.summary().exit_status(), run_summary::status_incomplete);
}

struct unmapped_case {
    const char* name;
    int32_t flags;     // of the VT_DATE column
    const char* text;  // what the reader marks; empty: an ordinary value
    std::vector<std::string> messages;
};

class driver_unmapped : public driver, public testing::WithParamInterface<unmapped_case> {};

// A value the reader could not give a form (a date before year 1) arrives as NULL, and the run
// names its table, record and column and counts it.
TEST_P(driver_unmapped, values_the_reader_marks_arrive_as_null_and_are_reported) {
    const unmapped_case& c = GetParam();
    const bool marked = *c.text != 0;
    mem_table_data& t = conv.source.add(u"T");
    t.columns = {{u"ID", VT_I4, 4}, {u"D", VT_DATE, 0, false, false, c.flags}};
    ole_systemtime day{};
    day.year = 2001;
    day.month = 2;
    day.day = 3;
    t.rows = {{ole_variant(1), ole_variant(day)}, {ole_variant(2), ole_variant(day)}};
    if (marked) {
        t.rows[1][1] = ole_variant();
        t.unmapped[{1, 1}] = c.text;
    }
    conv.run();
    EXPECT_EQ(messages(), c.messages);
    EXPECT_EQ(table(u"T").rows[1][1] == u"NULL", marked);
    EXPECT_EQ(conv.summary().values_nulled, marked ? 1 : 0);
    EXPECT_EQ(conv.summary().exit_status(),
              marked ? run_summary::status_incomplete : run_summary::status_complete);
}

INSTANTIATE_TEST_SUITE_P(
    dates, driver_unmapped,
    testing::Values(
        unmapped_case{"a_date_before_year_1", udb_column::date_flags(0, 0), "-4712-01-01",
                      {"T, record #2: The value -4712-01-01 of column \"D\" has no MySQL "
                       "counterpart: it is written as NULL."}},
        unmapped_case{"a_timestamp_before_year_1", udb_column::date_flags(1, 6),
                      "-0001-12-31 23:59:59",
                      {"T, record #2: The value -0001-12-31 23:59:59 of column \"D\" has no "
                       "MySQL counterpart: it is written as NULL."}},
        unmapped_case{"an_ordinary_date", udb_column::date_flags(0, 0), "", {}}),
    [](const testing::TestParamInfo<unmapped_case>& i) { return std::string(i.param.name); });

// The columns foreign keys join get one type, learned from the values of all of them before the
// first table is created, whichever end comes first.
class key_types : public driver {
protected:
    void SetUp() override {
        driver::SetUp();
        // DEPT is the parent of EMP, whose references have no rows.
        mem_table_data& dept = conv.source.add(u"DEPT");
        dept.columns = {
            {u"ID", VT_NUMERIC, 22, true}, {u"CODE", VT_BSTR, 10}, {u"NAME", VT_BSTR, 20}};
        dept.rows = {{exact("10"), ole_variant(u"a"), ole_variant(u"x")},
                     {exact("20"), ole_variant(u"A"), ole_variant(u"y")}};
        dept.indexes.add({u"PK_DEPT", false, true, {u"ID"}});
        dept.indexes.add({u"UQ_CODE", true, false, {u"CODE"}});
        dept.indexes.add({u"IX_NAME", false, false, {u"NAME"}});
        mem_table_data& emp = conv.source.add(u"EMP");
        emp.columns = {{u"DEPT_ID", VT_NUMERIC, 22}, {u"DEPT_CODE", VT_BSTR, 10}};
        // BONUS comes before the table it refers to, whose numbers are declared NUMBER(*,0).
        mem_table_data& bonus = conv.source.add(u"BONUS");
        bonus.columns = {
            {u"GRADE", VT_NUMERIC, 22, false, false, udb_column::decimal_flags(38, 0)}};
        bonus.rows = {{exact("1")}};
        mem_table_data& grade = conv.source.add(u"GRADE");
        grade.columns = {{u"ID", VT_NUMERIC, 22, true, false, udb_column::decimal_flags(38, 0)}};
        grade.rows = {{exact("1")}, {exact("2")}};
        // ORDERS refers to customers with small numbers only, but CUSTOMERS, later, holds one
        // past 2^31, and LINES refers to ORDERS' customer numbers in turn: one group of three.
        mem_table_data& orders = conv.source.add(u"ORDERS");
        orders.columns = {{u"CUST_ID", VT_NUMERIC, 22}};
        orders.rows = {{exact("1")}};
        mem_table_data& lines = conv.source.add(u"LINES");
        lines.columns = {{u"CUST_ID", VT_NUMERIC, 22}};
        lines.rows = {{exact("1")}};
        mem_table_data& customers = conv.source.add(u"CUSTOMERS");
        customers.columns = {{u"ID", VT_NUMERIC, 22, true}};
        customers.rows = {{exact("1")}, {exact("9000000000")}};
        // A declared NUMBER(4) key and a NUMBER reference whose values it holds.
        mem_table_data& site = conv.source.add(u"SITE");
        site.columns = {{u"LOC", VT_NUMERIC, 22}};
        site.rows = {{exact("300")}};
        mem_table_data& loc = conv.source.add(u"LOC");
        loc.columns = {{u"ID", VT_I2, 2, true}};
        loc.rows = {{ole_variant(int16_t{300})}};
        // Dates: the referring column holds whole days, the referred one moments.
        ole_systemtime day{};
        day.year = 2001;
        day.month = 2;
        day.day = 3;
        ole_systemtime moment = day;
        moment.hour = 10;
        mem_table_data& logs = conv.source.add(u"LOGS");
        logs.columns = {{u"AT", VT_DATE, 0}};
        logs.rows = {{ole_variant(day)}};
        mem_table_data& events = conv.source.add(u"EVENTS");
        events.columns = {{u"AT", VT_DATE, 0, true}};
        events.rows = {{ole_variant(day)}, {ole_variant(moment)}};
        // A reference inside one table: the bosses' numbers are small, the staff's are not.
        mem_table_data& staff = conv.source.add(u"STAFF");
        staff.columns = {{u"ID", VT_NUMERIC, 22, true}, {u"BOSS", VT_NUMERIC, 22}};
        staff.rows = {{exact("1"), ole_variant()}, {exact("9000000000"), exact("1")}};
        auto key = [](const char16_t* child, const char16_t* child_column, const char16_t* parent,
                      const char16_t* parent_column) {
            return udb_relationship{u"FK",          u"", child, parent, u"", {child_column},
                                    {parent_column}};
        };
        conv.source.create_relationships(
            {key(u"EMP", u"DEPT_ID", u"DEPT", u"ID"), key(u"EMP", u"DEPT_CODE", u"DEPT", u"CODE"),
             key(u"BONUS", u"GRADE", u"GRADE", u"ID"),
             key(u"ORDERS", u"CUST_ID", u"CUSTOMERS", u"ID"),
             key(u"LINES", u"CUST_ID", u"ORDERS", u"CUST_ID"), key(u"SITE", u"LOC", u"LOC", u"ID"),
             key(u"STAFF", u"BOSS", u"STAFF", u"ID"), key(u"LOGS", u"AT", u"EVENTS", u"AT")});
        conv.selected_tables() = {u"DEPT",      u"EMP",  u"BONUS", u"GRADE", u"ORDERS", u"LINES",
                                  u"CUSTOMERS", u"SITE", u"LOC",   u"STAFF", u"LOGS",   u"EVENTS"};
    }

    using typed = std::pair<VARTYPE, int32_t>;  // vartype, flags
    struct column_type {
        const char16_t* table;
        size_t column;
        typed type;
    };
    void expect_types(const std::vector<column_type>& expected) {
        for (const column_type& e : expected) {
            const column_spec& c = table(e.table).columns.at(e.column);
            EXPECT_EQ(typed(c.type, c.flags), e.type) << tk_to_utf8(e.table) << " " << e.column;
        }
    }
};

TEST_F(key_types, come_from_the_values_of_every_joined_column_and_keys_compare_exactly) {
    conv.run();
    const typed int4{VT_I4, 0}, int8{VT_I8, 0}, int2{VT_I2, 0},
        moments{VT_DATE, udb_column::date_flags(udb_column::date_and_time, 0)};
    expect_types({{u"DEPT", 0, int4},
                  {u"EMP", 0, int4},
                  {u"BONUS", 0, int4},
                  {u"GRADE", 0, int4},
                  {u"ORDERS", 0, int8},
                  {u"LINES", 0, int8},
                  {u"CUSTOMERS", 0, int8},
                  {u"SITE", 0, int2},
                  {u"LOC", 0, int2},
                  {u"STAFF", 0, int8},
                  {u"STAFF", 1, int8},
                  {u"LOGS", 0, moments},
                  {u"EVENTS", 0, moments}});
    // Text on either side of a key, or in a primary or unique key, compares exactly.
    EXPECT_EQ(table(u"DEPT").columns[1].flags, udb_column::text_binary);
    EXPECT_EQ(table(u"DEPT").columns[2].flags, 0);
    EXPECT_EQ(table(u"EMP").columns[1].flags, udb_column::text_binary);
    // Every row arrives, the group's reading before them included.
    EXPECT_EQ(table(u"CUSTOMERS").rows.size(), 2u);
    EXPECT_TRUE(front_end.reports.empty());
}

TEST_F(key_types, without_rows_come_from_the_declarations_of_every_joined_column) {
    conv.set_tab_def(true);
    conv.run();
    const typed any{VT_DECIMAL, udb_column::decimal_flags(65, 30)},
        integer{VT_DECIMAL, udb_column::decimal_flags(38, 0)};
    // A NUMBER(4) key referred to by a NUMBER: the type that holds what either declaration allows.
    expect_types({{u"DEPT", 0, any},
                  {u"EMP", 0, any},
                  {u"BONUS", 0, integer},
                  {u"GRADE", 0, integer},
                  {u"LINES", 0, any},
                  {u"SITE", 0, any},
                  {u"LOC", 0, any}});
}

// What does not arrive reaches the summary: the source's other objects, the parts of tables the
// source and the destination left out (a comment cut is a value cut too), and the foreign keys
// made and refused. Every created table is finished after its rows, once.
TEST_F(driver, the_summary_names_what_was_skipped_and_counts_the_foreign_keys) {
    fill(conv.source.add(u"A"), 2);
    fill(conv.source.add(u"B"), 1);
    conv.source.set_other_objects({{u"VIEW", u"V1"}, {u"SEQUENCE", u"S1"}, {u"VIEW", u"V2"}});
    conv.source.note_left_out(u"DEFAULT", u"A.X: USER");
    udb_relationship fk;
    fk.name = u"FK";
    fk.child_table = u"A";
    fk.parent_table = u"B";
    conv.source.create_relationships({fk, fk, fk});
    conv.dest->refuse_foreign_keys = 1;
    conv.run();
    const run_summary& s = conv.summary();
    const auto by_kind = s.names_by_kind();
    EXPECT_EQ(by_kind.at(u"VIEW"), (std::vector<std::u16string>{u"V1", u"V2"}));
    EXPECT_EQ(by_kind.at(u"SEQUENCE"), std::vector<std::u16string>{u"S1"});
    // A note that carries its table and reason in its name has them apart in the summary.
    ASSERT_EQ(s.not_converted.size(), 4u);
    const udb_object_note& def = s.not_converted.back();
    EXPECT_EQ(def.kind, u"DEFAULT");
    EXPECT_EQ(def.table, u"A");
    EXPECT_EQ(def.name, u"X");
    EXPECT_EQ(def.reason, u"USER");
    EXPECT_EQ(s.exit_status(), run_summary::status_incomplete);
    EXPECT_EQ(s.foreign_keys_made, 2);
    EXPECT_EQ(s.foreign_keys_failed, 1);
    EXPECT_EQ(conv.dest->finished, (std::vector<std::u16string>{u"A", u"B"}));

    // A second run starts from an empty summary; in merge mode an existing table keeps its own
    // comment and checks.
    conv.set_mode(3);
    conv.dest->refuse_foreign_keys = 0;
    conv.run();
    EXPECT_EQ(conv.summary().names_by_kind().count(u"DEFAULT"), 0u);
    EXPECT_EQ(conv.summary().foreign_keys_failed, 0);
    EXPECT_EQ(conv.dest->finished, (std::vector<std::u16string>{u"A", u"B"}));
}

TEST_F(driver, skipping_indexes_creates_plain_myisam_tables_and_no_foreign_keys) {
    mem_table_data& t = conv.source.add(u"T");
    fill(t, 2);
    t.indexes.add({u"PK", false, true, {u"ID"}});
    udb_relationship fk;
    fk.name = u"FK";
    conv.source.create_relationships({fk});
    conv.set_skip_idx(true);
    conv.run();
    EXPECT_TRUE(table(u"T").indexes.empty());
    EXPECT_EQ(table(u"T").rows.size(), 2u);
    EXPECT_EQ(conv.dest->relationship_calls, 0);
    EXPECT_EQ(conv.mysql().engine().table_type(), sql_engine::myisam);

    conv.set_skip_idx(false);
    conv.dest = std::make_shared<dest_state>();
    conv.run();
    EXPECT_EQ(conv.mysql().engine().table_type(), sql_engine::innodb);
    EXPECT_EQ(table(u"T").indexes.size(), 1u);
}

TEST_F(driver, an_unsafe_table_name_is_written_under_a_safe_one_and_the_mapping_is_kept) {
    fill(conv.source.add(u"A.B"), 1);
    fill(conv.source.add(u"OK"), 1);
    conv.run();
    EXPECT_EQ(conv.dest->tables.count(u"A.B"), 0u);
    ASSERT_EQ(conv.dest->tables.count(u"A_B"), 1u);
    EXPECT_EQ(table(u"A_B").rows.size(), 1u);
    EXPECT_EQ(conv.dest->tables.count(u"OK"), 1u);
}

TEST_F(driver, a_table_without_columns_is_reported_and_counted_as_failed) {
    conv.source.add(u"EMPTY");
    fill(conv.source.add(u"T"), 1);
    conv.run();
    EXPECT_EQ(messages(), std::vector<std::string>{
                              "EMPTY: The definition of the table cannot be read from the dump: "
                              "the table is not converted."});
    EXPECT_EQ(conv.dest->tables.count(u"EMPTY"), 0u);
    EXPECT_EQ(conv.dest->tables.count(u"T"), 1u);
    EXPECT_EQ(conv.summary().tables_failed, 1);
    EXPECT_EQ(conv.summary().tables_converted, 1);
}

// Row failures: what is reported, and which rows arrive.
struct row_case {
    const char* name;
    std::function<void()> raise;
    bool at_read;  // raised by the source's get_item, else by the destination's append
    std::vector<std::u16string> ids;  // the IDs that arrive (rows 1 to 4, failure at row 2)
    const char* message;                // the one report expected
};

class row_failures : public driver, public testing::WithParamInterface<row_case> {};

TEST_P(row_failures, are_reported_under_the_record_number_and_the_scope_goes_on_as_it_may) {
    const row_case& c = GetParam();
    mem_table_data& t = conv.source.add(u"T");
    fill(t, 4);
    if (c.at_read) {
        t.read_failures.push_back({2, c.raise});
    } else {
        conv.dest->append_failures[u"T"].push_back({2, c.raise});
    }
    fill(conv.source.add(u"U"), 1);
    conv.run();
    std::vector<std::u16string> ids;
    for (const auto& row : table(u"T").rows) ids.push_back(row[0]);
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(messages(), std::vector<std::string>{c.message});
    EXPECT_EQ(table(u"U").rows.size(), 1u) << "the next table is converted";
    EXPECT_EQ(conv.dest->relationship_calls, 1);
    // The summary counts the rows of T and U that arrived and the one that did not; a table the
    // dump could not go on with is a failed table.
    const run_summary& summary = conv.summary();
    EXPECT_EQ(summary.rows_written, static_cast<int64_t>(c.ids.size()) + 1);
    EXPECT_EQ(summary.rows_refused, 1);
    const bool cut = c.ids.size() == 1;
    EXPECT_EQ(summary.tables_failed, cut ? 1 : 0);
    EXPECT_EQ(summary.tables_converted, cut ? 1 : 2);
    EXPECT_EQ(summary.exit_status(), run_summary::status_incomplete);
}

INSTANTIATE_TEST_SUITE_P(
    all, row_failures,
    testing::Values(
        row_case{"server_error",
                 [] { throw sql_exception("Data too long for column 'NAME' at row 1", 1406); },
                 false, {u"1", u"3", u"4"},
                 "T, record #2: Data too long for column 'NAME' at row 1"},
        row_case{"known_server_error_gets_its_advice",
                 [] { throw sql_exception("Access denied", 1044); }, false,
                 {u"1", u"3", u"4"},
                 "T, record #2: Access denied. Ask your system administrator to grant you the "
                 "necessary privileges to write into the database."},
        row_case{"value_that_does_not_convert",
                 [] { throw tk_exception("The operating type is not supported yet", 1); }, false,
                 {u"1", u"3", u"4"}, "T, record #2: The operating type is not supported yet"},
        row_case{"record_that_does_not_fit_ends_the_table",
                 [] { throw tk_exception("The structure of data source does not conform", 0); },
                 false, {u"1"}, "T, record #2: The structure of data source does not conform"},
        row_case{"damaged_row_ends_the_table",
                 [] { throw tk_exception("Can't read record. EOF reached", 0); }, true, {u"1"},
                 "T, record #2: Can't read record. EOF reached"},
        row_case{"internal_error_skips_the_row",
                 [] { throw tk_mail_assertion("unit", 7); }, true, {u"1", u"3", u"4"},
                 "T, record #2: Internal error:  code=756e69745c37"}),
    [](const testing::TestParamInfo<row_case>& i) { return std::string(i.param.name); });

TEST_F(driver, a_duplicate_key_is_repaired_and_the_same_row_appended_again) {
    mem_table_data& t = conv.source.add(u"T");
    fill(t, 3);
    t.columns[0].auto_increment = true;
    conv.dest->append_failures[u"T"].push_back(
        {2, [] { throw sql_exception("Duplicate entry '2' for key 'PRIMARY'", 1062); }});
    conv.run();
    EXPECT_EQ(table(u"T").rows.size(), 3u);
    EXPECT_TRUE(front_end.reports.empty());
    ASSERT_FALSE(conv.dest->statements.empty());
    EXPECT_NE(conv.dest->statements[0].find(u"MODIFY `ID` INT NOT NULL"), std::u16string::npos);
    EXPECT_EQ(conv.rows_done(), 3);
}

TEST_F(driver, a_third_duplicate_key_failure_of_a_row_is_reported_and_the_row_left_out) {
    fill(conv.source.add(u"T"), 3);
    conv.dest->append_failures[u"T"].push_back(
        {2, [] { throw sql_exception("Duplicate entry", 1062); }});
    conv.dest->append_failures[u"T"].push_back(
        {3, [] { throw sql_exception("Duplicate entry", 1062); }});
    conv.dest->append_failures[u"T"].push_back(
        {4, [] { throw sql_exception("Duplicate entry", 1062); }});
    conv.run();
    // Row 2 is tried three times (calls 2, 3 and 4), then reported; row 3 arrives.
    std::vector<std::u16string> ids;
    for (const auto& row : table(u"T").rows) ids.push_back(row[0]);
    EXPECT_EQ(ids, (std::vector<std::u16string>{u"1", u"3"}));
    // First the keys that had to become plain indexes, then the row refused even so.
    ASSERT_EQ(front_end.reports.size(), 2u);
    EXPECT_EQ(front_end.reports[0].message.rfind("T: Rows that Oracle holds apart have equal key "
                                                 "values for MySQL",
                                                 0),
              0u);
    EXPECT_EQ(front_end.reports[1].message.rfind("T, record #2: Duplicate field values", 0), 0u);
}

TEST_F(driver, keys_made_plain_to_let_every_row_arrive_are_reported_and_the_run_is_incomplete) {
    fill(conv.source.add(u"T"), 3);
    conv.dest->append_failures[u"T"].push_back(
        {2, [] { throw sql_exception("Duplicate entry", 1062); }});
    conv.dest->append_failures[u"T"].push_back(
        {3, [] { throw sql_exception("Duplicate entry", 1062); }});
    conv.run();
    EXPECT_EQ(table(u"T").rows.size(), 3u);
    ASSERT_EQ(front_end.reports.size(), 1u);
    EXPECT_NE(front_end.reports[0].message.find("became plain indexes"), std::string::npos);
    EXPECT_EQ(conv.summary().exit_status(), run_summary::status_incomplete);
}

TEST_F(driver, a_failed_table_is_reported_under_its_name_and_the_next_table_follows) {
    fill(conv.source.add(u"A"), 1);
    fill(conv.source.add(u"B"), 1);
    conv.source.open_failures[u"A"] = [] {
        throw tk_exception("User-defined types are not supported", 0);
    };
    conv.dest->create_failures[u"B"] = [] { throw sql_exception("Table is full", 1114); };
    fill(conv.source.add(u"C"), 2);
    conv.run();
    EXPECT_EQ(messages(), (std::vector<std::string>{"A: User-defined types are not supported",
                                                    "B: Table is full"}));
    EXPECT_EQ(table(u"C").rows.size(), 2u);
    EXPECT_TRUE(handler.context().empty()) << "the run clears the context at its end";
    EXPECT_EQ(conv.dest->relationship_calls, 1);
}

// The server dies: whether the table is being created or loaded, the run ends with one level-1
// error that names the server and the table; no later table and no foreign key is tried.
TEST_F(driver, a_lost_connection_ends_the_run_with_one_error_naming_server_and_table) {
    conv.mysql().set_host("db.example.com");
    conv.mysql().set_port("3307");
    const auto gone = [] { throw sql_exception("MySQL server has gone away", 2006); };
    const auto lost = [] { throw sql_exception("Lost connection to server during query", 2013); };
    fill(conv.source.add(u"A"), 2);
    fill(conv.source.add(u"T"), 4);
    fill(conv.source.add(u"U"), 1);
    conv.selected_tables() = {u"A", u"T", u"U"};
    for (const bool at_create : {true, false}) {
        SCOPED_TRACE(at_create ? "at create" : "at a row");
        front_end.reports.clear();
        conv.dest = std::make_shared<dest_state>();
        if (at_create) {
            conv.dest->create_failures[u"T"] = gone;
        } else {
            conv.dest->append_failures[u"T"].push_back({2, lost});
        }
        conv.run();
        ASSERT_EQ(front_end.reports.size(), 1u) << messages()[0];
        EXPECT_EQ(front_end.reports[0].level, 1);
        const std::string cause = at_create ? "MySQL server has gone away"
                                            : "Lost connection to server during query";
        EXPECT_EQ(messages()[0].rfind("Lost the connection to the MySQL server db.example.com:3307 "
                                      "while converting table T (" + cause + "): ",
                                      0),
                  0u)
            << messages()[0];
        EXPECT_NE(messages()[0].find(" of its rows had arrived. The tables converted before it "
                                     "are complete."),
                  std::string::npos);
        EXPECT_EQ(table(u"A").rows.size(), 2u);
        EXPECT_EQ(conv.dest->tables.count(u"U"), 0u);
        EXPECT_EQ(conv.dest->relationship_calls, 0);
        EXPECT_TRUE(conv.run_failed());
        EXPECT_TRUE(conv.summary().b_failed);
        EXPECT_EQ(conv.summary().exit_status(), run_summary::status_failed);
        EXPECT_TRUE(conv.done());
    }
}

TEST_F(driver, a_failure_of_the_whole_run_ends_it_without_foreign_keys_and_raises_done) {
    fill(conv.source.add(u"A"), 1);
    conv.fail_dest = true;
    conv.set_silent(false);
    testing::internal::CaptureStderr();
    conv.run();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "the destination cannot be opened\n");
    EXPECT_TRUE(conv.done());
    EXPECT_TRUE(conv.run_failed());
    EXPECT_TRUE(conv.dest->tables.empty());
    EXPECT_EQ(conv.dest->relationship_calls, 0);

    // A toolkit error is handed to the error handler instead.
    conv.fail_dest = false;
    conv.dest->create_failures[u"A"] = [] { throw tk_final_exception(); };
    conv.run();
    EXPECT_EQ(conv.dest->relationship_calls, 0) << "a stop ends the run before the foreign keys";
    EXPECT_TRUE(conv.done());
    EXPECT_FALSE(conv.run_failed()) << "a stop the user asked for is no failure";
}

TEST_F(driver, the_prepare_step_runs_after_the_source_and_before_the_destination) {
    fill(conv.source.add(u"A"), 1);
    std::vector<std::string> order;
    conv.prepare = [&] {
        order.push_back("prepare");
        EXPECT_TRUE(conv.dest->tables.empty());
    };
    conv.run();
    EXPECT_EQ(order, std::vector<std::string>{"prepare"});
    EXPECT_EQ(conv.dest->tables.size(), 1u);
    EXPECT_FALSE(conv.run_failed());

    // A failing preparation ends the run before anything is written.
    conv.dest = std::make_shared<dest_state>();
    conv.prepare = [] { throw tk_exception("cannot delete", 1); };
    conv.run();
    EXPECT_TRUE(conv.dest->tables.empty());
    EXPECT_EQ(messages().back(), "cannot delete");
    EXPECT_TRUE(conv.run_failed());
}

// A front end that always asks to stop, as the wizard's "Abort" does.
class aborting_front_end : public error_front_end {
public:
    void internal_error(const std::string&) override {}
    void report(error_handler&, int32_t, const std::string&, bool) override {
        throw tk_final_exception();
    }
};

TEST(error_handler_final, a_final_report_never_lets_a_stop_through) {
    aborting_front_end abort;
    error_handler handler(k_mysql_error_text_count, k_mysql_error_texts, abort);
    const tk_exception error("late", 0);
    EXPECT_NO_THROW(handler.handle(error, true));
    EXPECT_THROW(handler.handle(error, false), tk_final_exception);
}

// A source that lets the test hold the conversion between rows.
class slow_thread : public tk_thread {
public:
    explicit slow_thread(velt2sql_convertor& c) : m_converter(c) {}
    ~slow_thread() override { stop_if_running(); }

protected:
    tk_thread_functor* create_functor() override { return &m_converter; }

private:
    velt2sql_convertor& m_converter;
};

TEST_F(driver, a_stop_request_ends_the_run_between_rows_and_raises_done) {
    mem_table_data& t = conv.source.add(u"T");
    fill(t, 400);
    std::atomic<int> reads{0};
    for (int r = 1; r <= 400; ++r) {
        t.read_failures.push_back({r, [&reads] {
                                       ++reads;
                                       std::this_thread::sleep_for(std::chrono::milliseconds(2));
                                   }});
    }
    fill(conv.source.add(u"U"), 1);
    slow_thread worker(conv);
    worker.start();
    while (conv.rows_done() < 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(conv.table_count(), 2);
    EXPECT_EQ(conv.current_table(), u"T");
    worker.stop();
    EXPECT_TRUE(conv.done());
    EXPECT_LT(reads.load(), 400);
    EXPECT_EQ(conv.dest->tables.count(u"U"), 0u);
    EXPECT_EQ(conv.dest->relationship_calls, 0);
    // The summary says where the run was cut, after the rows that arrived.
    const run_summary& summary = conv.summary();
    EXPECT_TRUE(summary.b_interrupted);
    EXPECT_FALSE(summary.b_failed);
    EXPECT_EQ(summary.interrupted_table, u"T");
    EXPECT_EQ(summary.interrupted_rows, static_cast<int64_t>(table(u"T").rows.size()));
    EXPECT_EQ(summary.rows_written, summary.interrupted_rows);
    EXPECT_EQ(summary.exit_status(), run_summary::status_interrupted);
}

// What the wizard's user-interface thread does while the worker converts: every progress accessor
// and the progress meter polled as fast as it can, then a stop, then a run to its end and its
// summary read once `done`. Run under ThreadSanitizer by scripts/test.
TEST_F(driver, progress_read_from_another_thread_while_the_run_goes_on_and_stops) {
    mem_table_data& t = conv.source.add(u"T");
    fill(t, 300);
    for (int r = 1; r <= 300; ++r) {
        t.read_failures.push_back(
            {r, [] { std::this_thread::sleep_for(std::chrono::microseconds(200)); }});
    }
    fill(conv.source.add(u"U"), 3);
    progress_meter meter;
    auto poll = [&] {
        const progress_figures f = meter.sample(conv);
        EXPECT_FALSE(progress_meter::format(f).empty());
        EXPECT_LE(conv.tables_done(), conv.table_count());
        EXPECT_LE(conv.rows_done(), 300);
        (void)conv.table_rows();
        (void)conv.current_step();
    };
    {
        slow_thread worker(conv);
        worker.start();
        while (conv.rows_done() < 20) poll();
        worker.stop();
    }
    EXPECT_TRUE(conv.done());
    EXPECT_EQ(conv.dest->tables.count(u"U"), 0u);

    conv.dest = std::make_shared<dest_state>();
    slow_thread worker(conv);
    conv.done_flag().store(false);
    worker.start();
    while (!conv.done()) poll();
    EXPECT_EQ(conv.summary().exit_status(), run_summary::status_complete);
    EXPECT_EQ(table(u"T").rows.size(), 300u);
    EXPECT_EQ(table(u"U").rows.size(), 3u);
}

}  // namespace

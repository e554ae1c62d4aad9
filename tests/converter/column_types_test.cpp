// The types a table is created with: the statistics pass over its values (dates and open-ended
// numbers), the declarations alone when there are no values, and exact comparison for keys.
#include <gtest/gtest.h>

#include <memory>

#include "converter/dates_map.h"
#include "converter/table_profile.h"
#include "dumpreader/ora_dump_column.h"
#include "dumpreader/ora_type_map.h"
#include "model/udb_record.h"
#include "model/udb_schema.h"
#include "mysql/sql_column_choice.h"
#include "mysql/sql_engine.h"
#include "mysql/sql_type_map.h"
#include "tests/converter/converter_test_support.h"
#include "toolkit/tk_text.h"

using namespace conv_test;

namespace {

// Builds a date-time variant field by field; k_time below leaves year, month and day at zero, and
// the cases expect such values to be taken as times of day.
ole_variant date_time(int y, int mo, int d, int h, int mi, int s, uint32_t ns = 0) {
    ole_systemtime t{};
    t.year = static_cast<uint16_t>(y);
    t.month = static_cast<uint16_t>(mo);
    t.day = static_cast<uint16_t>(d);
    t.hour = static_cast<uint16_t>(h);
    t.minute = static_cast<uint16_t>(mi);
    t.second = static_cast<uint16_t>(s);
    return ole_variant(t, ns);
}

ole_variant number(const char* text) {
    ole_numeric n;
    // A text that does not parse fails the test and names the text, yet a variant is still
    // returned.
    EXPECT_EQ(ole_numeric_from_str(text, n), OLE_S_OK) << text;
    return ole_variant(n);
}

// k_stamp carries a time, while k_day is the same date at midnight.
const ole_variant k_stamp = date_time(2001, 2, 3, 4, 5, 6);
const ole_variant k_day = date_time(2001, 2, 3, 0, 0, 0);
const ole_variant k_time = date_time(0, 0, 0, 10, 20, 30);
// A default variant is the null that the cases count as no value.
const ole_variant k_null;

// The MySQL type of a column of this declaration after the statistics pass saw these values.
std::string chosen_type(const ora_declared_type& declared, const std::vector<ole_variant>& values) {
    // The mapping supplies the size, variant type and flags that the single column is declared
    // with.
    const ora_column_type t = ora_map_type(declared);
    udb_schema schema;
    schema.add(std::make_unique<udb_column>(t.size, u"C", t.vartype, false, false, ole_variant(),
                                            t.flags));
    table_profile profile(u"T", schema);
    for (const ole_variant& v : values) {
        udb_record record;
        // Field index 0 ties each value to column 0, the only column in the schema.
        record.add(std::make_unique<udb_field>(u"C", 0, v));
        profile.add(record);
    }
    // The declared column and the statistics the profile gathered for column 0 together give the
    // destination column.
    const udb_column chosen = sql_destination_column(schema[0], profile.column(0));
    // The native type text is UTF-16, so it is converted before being compared with the expected
    // char strings.
    return tk_to_utf8(get_native_type(chosen.vartype(), chosen.size(), chosen.flags()));
}

// One case: the test name, the declaration, the values in row order and the expected type text.
struct type_case {
    const char* name;
    ora_declared_type declared;
    std::vector<ole_variant> values;
    const char* type;
};

// Cases of type T, decided for a MariaDB 10.11 server.
template <typename T>
class on_mariadb : public testing::TestWithParam<T> {
protected:
    // Setting the version on this engine changes what chosen_type returns, although the engine is
    // never passed to it; the fractions test further down shows this by switching versions between
    // calls.
    on_mariadb() { engine.set_server_version(sql_version(10, 11, 0)); }
    sql_engine engine;
};

using column_types = on_mariadb<type_case>;

TEST_P(column_types, come_from_the_values_before_the_table_is_created) {
    EXPECT_EQ(chosen_type(GetParam().declared, GetParam().values), GetParam().type);
}

// After the kind, as the comments on k_integer and k_float show, come 0, whether a precision is
// given, the precision, whether a scale is given and the scale.
const ora_declared_type k_date{ora_kind_date};
const ora_declared_type k_number{ora_kind_number};
const ora_declared_type k_integer{ora_kind_number, 0, false, 0, true, 0};  // NUMBER(*,0)
const ora_declared_type k_float{ora_kind_number, 0, true, 126, false, 0};  // FLOAT(126)
// Precision 9, one past the 6 fraction digits a DATETIME keeps.
const ora_declared_type k_timestamp9{ora_kind_timestamp, 0, true, 9};

// The kind is decided over all values in any order: days alone give DATE, one moment makes it
// DATETIME, times of day give TIME, and a time mixed with dates or with text of no kind falls back
// to CHAR(19).
INSTANTIATE_TEST_SUITE_P(
    dates, column_types,
    testing::Values(
        type_case{"no_rows", k_date, {}, "DATETIME"},
        type_case{"only_nulls", k_date, {k_null, k_null}, "DATETIME"},
        type_case{"dates_with_times", k_date, {k_stamp, k_null, k_stamp}, "DATETIME"},
        type_case{"dates_without_times", k_date, {k_day, k_null, k_day}, "DATE"},
        type_case{"dates_then_a_date_with_time", k_date, {k_day, k_stamp, k_day}, "DATETIME"},
        type_case{"a_date_with_time_then_dates", k_date, {k_stamp, k_day}, "DATETIME"},
        type_case{"times_of_day", k_date, {k_time, k_null, k_time}, "TIME"},
        type_case{"a_time_among_dates", k_date, {k_day, k_time, k_day}, "CHAR(19)"},
        type_case{"a_time_first", k_date, {k_time, k_stamp}, "CHAR(19)"},
        type_case{"a_time_after_stamps", k_date, {k_stamp, k_stamp, k_time}, "CHAR(19)"},
        type_case{"text_of_no_kind_first", k_date, {ole_variant(u"soon"), k_day}, "CHAR(19)"},
        type_case{"date_texts", k_date,
                  {ole_variant(u"2001-02-03"), ole_variant(u"1999-12-31")}, "DATE"},
        type_case{"empty_texts_are_skipped", k_date, {ole_variant(u""), k_time}, "TIME"},
        // TIMESTAMP(n): the fraction digits, at most 6; midnight with a fraction is a moment.
        type_case{"timestamp_9", k_timestamp9, {date_time(2022, 6, 2, 8, 45, 40, 346906123)},
                  "DATETIME(6)"},
        type_case{"timestamp_3_at_midnight_with_a_fraction",
                  ora_declared_type{ora_kind_timestamp, 0, true, 3},
                  {date_time(2022, 6, 2, 0, 0, 0, 5000000)}, "DATETIME(3)"},
        type_case{"timestamp_of_whole_days", ora_declared_type{ora_kind_timestamp}, {k_day},
                  "DATE"},
        type_case{"timestamp_without_rows", ora_declared_type{ora_kind_timestamp}, {},
                  "DATETIME(6)"}),
    [](const testing::TestParamInfo<type_case>& i) { return std::string(i.param.name); });

INSTANTIATE_TEST_SUITE_P(
    numbers, column_types,
    testing::Values(
        type_case{"int", k_number, {number("1"), number("-2147483648"), k_null}, "INT"},
        type_case{"beyond_2_31", k_integer, {number("91022806116")}, "BIGINT"},
        type_case{"beyond_2_63", k_integer, {number("-9223372036854775809"), number("5")},
                  "DECIMAL(19,0)"},
        type_case{"38_digits", k_integer, {number("12345678901234567890123456789012345678")},
                  "DECIMAL(38,0)"},
        type_case{"fractions", k_number, {number("35.99"), number("-1234.5"), number("0.001")},
                  "DECIMAL(7,3)"},
        type_case{"float_17_digits", k_float, {number("1.7199999935925006"), number("800")},
                  "DECIMAL(19,16)"},
        type_case{"float_38_digits", k_float, {number("0.12345678901234567890123456789012345678")},
                  "DOUBLE"},
        type_case{"scale_30", k_number, {number("1e-30")}, "DECIMAL(30,30)"},
        type_case{"one_e_minus_130", k_number, {number("1e-130"), number("2")}, "DOUBLE"},
        type_case{"nine_e_125", k_number, {number("9.99e125")}, "DOUBLE"},
        type_case{"zero_only", k_number, {number("0")}, "INT"},
        // Without values the declaration decides: the widest exact type it allows.
        type_case{"number_without_rows", k_number, {}, "DECIMAL(65,30)"},
        type_case{"integer_without_rows", k_integer, {k_null}, "DECIMAL(38,0)"},
        type_case{"float_without_rows", k_float, {}, "DECIMAL(65,30)"},
        type_case{"number_38_35_without_rows", ora_declared_type{ora_kind_number, 0, true, 38, true, 35},
                  {}, "DOUBLE"},
        type_case{"number_38_35_with_rows", ora_declared_type{ora_kind_number, 0, true, 38, true, 35},
                  {number("0.125")}, "DECIMAL(3,3)"},
        // Declared types that fit stand, whatever the values.
        type_case{"number_5_minus_3", ora_declared_type{ora_kind_number, 0, true, 5, true, -3},
                  {number("12000")}, "DECIMAL(8,0)"},
        type_case{"number_2_5", ora_declared_type{ora_kind_number, 0, true, 2, true, 5},
                  {number("0.00012")}, "DECIMAL(5,5)"},
        type_case{"number_19", ora_declared_type{ora_kind_number, 0, true, 19, false, 0},
                  {number("1")}, "DECIMAL(19,0)"},
        type_case{"number_18", ora_declared_type{ora_kind_number, 0, true, 18, true, 0},
                  {number("1")}, "BIGINT"},
        type_case{"binary_double", ora_declared_type{ora_kind_binary_double}, {ole_variant(1.5)},
                  "DOUBLE"}),
    [](const testing::TestParamInfo<type_case>& i) { return std::string(i.param.name); });

// One column of a group joined by foreign keys: its own destination type and the numbers its
// rows hold (no_values: they were not looked at).
struct key_member {
    // The member's own destination type and its flags.
    VARTYPE type;
    int32_t flags;
    // The row values as decimal text, parsed by number().
    std::vector<const char*> values;
    // false hands sql_shared_key_type a null profile for this member.
    bool looked_at = true;
};

struct shared_key_case {
    const char* name;
    std::vector<key_member> members;
    const char* type;
};

using shared_key_types = on_mariadb<shared_key_case>;

// Each member becomes a one-column schema whose profile is filled with its values and then copied
// out, since the profile does not outlive the iteration.
TEST_P(shared_key_types, are_the_narrowest_that_holds_every_members_values) {
    std::vector<udb_column> types;
    std::vector<sql_column_profile> profiles;
    for (const key_member& m : GetParam().members) {
        // Size 2 for SMALLINT members, 22 for all others.
        types.emplace_back(m.type == VT_I2 ? 2 : 22, u"C", m.type, false, false, ole_variant(),
                           m.flags);
        udb_schema schema;
        schema.add(std::make_unique<udb_column>(types.back()));
        table_profile profile(u"T", schema, {0});
        for (const char* v : m.values) {
            udb_record record;
            record.add(std::make_unique<udb_field>(u"C", 0, number(v)));
            profile.add(record);
        }
        profiles.push_back(*profile.column(0));
    }
    std::vector<sql_key_member> members;
    // Pointers are taken only after both vectors have stopped growing, since a later emplace_back
    // or push_back could move their elements.
    for (size_t i = 0; i < types.size(); ++i) {
        members.push_back({&types[i], GetParam().members[i].looked_at ? &profiles[i] : nullptr});
    }
    // One type has to hold the values of every member; in a_fraction, 123456 needs 6 integer
    // digits and 1.5 one fraction digit, hence DECIMAL(7,1).
    const udb_column shared = sql_shared_key_type(members);
    EXPECT_EQ(tk_to_utf8(get_native_type(shared.vartype(), shared.size(), shared.flags())),
              GetParam().type);
}

// The flags that a NUMBER column without rows gets (see number_without_rows).
const int32_t k_decimal_65_30 = udb_column::decimal_flags(65, 30);

INSTANTIATE_TEST_SUITE_P(
    groups, shared_key_types,
    testing::Values(
        shared_key_case{"learned_integers", {{VT_I4, 0, {"1", "4"}}, {VT_I4, 0, {"2"}}}, "INT"},
        // A reference learned alone as INT, its parent's values past 2^31.
        shared_key_case{
            "a_wider_parent", {{VT_I4, 0, {"1"}}, {VT_I8, 0, {"1", "9000000000"}}}, "BIGINT"},
        // A declared SMALLINT holds the values of a NUMBER reference: the narrower stands.
        shared_key_case{
            "declared_smallint_holds", {{VT_I2, 0, {"300"}}, {VT_I4, 0, {"7"}}}, "SMALLINT"},
        shared_key_case{
            "declared_smallint_too_narrow", {{VT_I2, 0, {"300"}}, {VT_I4, 0, {"70000"}}}, "INT"},
        // A fraction in one member: the DECIMAL that holds it and the other's integers.
        shared_key_case{
            "a_fraction",
            {{VT_I4, 0, {"123456"}}, {VT_DECIMAL, udb_column::decimal_flags(3, 1), {"1.5"}}},
            "DECIMAL(7,1)"},
        // A reference without rows next to its learned parent; a parent declared NUMBER without
        // rows next to a SMALLINT reference.
        shared_key_case{
            "a_member_without_rows", {{VT_DECIMAL, k_decimal_65_30, {}}, {VT_I4, 0, {"2"}}}, "INT"},
        shared_key_case{
            "no_rows_anywhere", {{VT_DECIMAL, k_decimal_65_30, {}}, {VT_I2, 0, {}}}, "SMALLINT"},
        // Members whose values were not looked at count with all their type holds.
        shared_key_case{
            "declarations_only", {{VT_I2, 0, {}, false}, {VT_I8, 0, {}, false}}, "BIGINT"},
        shared_key_case{
            "an_integer_before_a_decimal_of_as_many_digits",
            {{VT_I8, 0, {}, false}, {VT_DECIMAL, udb_column::decimal_flags(18, 0), {}, false}},
            "BIGINT"},
        shared_key_case{"a_double", {{VT_R8, 0, {"1.5"}, false}, {VT_I4, 0, {"1"}}}, "DOUBLE"},
        shared_key_case{"empty", {}, "DECIMAL(65,30)"}),
    [](const testing::TestParamInfo<shared_key_case>& i) { return std::string(i.param.name); });

// A group of date columns: the kind all their values need, the most fraction digits kept.
struct shared_date_case {
    const char* name;
    // Each member has its fraction digits for the date flags and its values.
    std::vector<std::pair<int32_t, std::vector<ole_variant>>> members;  // fraction digits, values
    const char* type;
};

using shared_date_types = on_mariadb<shared_date_case>;

TEST_P(shared_date_types, are_the_kind_every_members_values_need) {
    std::vector<udb_column> types;
    std::vector<sql_column_profile> profiles;
    // Each member first gets its own destination column from its values; the shared type is then
    // chosen from those columns and the profiles.
    for (const auto& [digits, values] : GetParam().members) {
        udb_schema schema;
        schema.add(std::make_unique<udb_column>(
            8, u"D", VT_DATE, false, false, ole_variant(),
            udb_column::date_flags(udb_column::date_and_time, digits)));
        table_profile profile(u"T", schema, {0});
        for (const ole_variant& v : values) {
            udb_record record;
            record.add(std::make_unique<udb_field>(u"D", 0, v));
            profile.add(record);
        }
        profiles.push_back(*profile.column(0));
        types.push_back(sql_destination_column(schema[0], &profiles.back()));
    }
    std::vector<sql_key_member> members;
    // The pointers here are taken after the loop, once neither vector grows any more.
    for (size_t i = 0; i < types.size(); ++i) members.push_back({&types[i], &profiles[i]});
    const udb_column shared = sql_shared_date_type(members);
    EXPECT_EQ(tk_to_utf8(get_native_type(shared.vartype(), shared.size(), shared.flags())),
              GetParam().type);
}

// Times and days together fit no single date kind, hence CHAR(19); fractions_of_one keeps the 6
// digits of its wider member.
INSTANTIATE_TEST_SUITE_P(
    groups, shared_date_types,
    testing::Values(
        shared_date_case{"days_and_days", {{0, {k_day}}, {0, {k_day, k_null}}}, "DATE"},
        shared_date_case{"days_and_moments", {{0, {k_day}}, {0, {k_stamp}}}, "DATETIME"},
        shared_date_case{"times_and_times", {{0, {k_time}}, {0, {k_time}}}, "TIME"},
        shared_date_case{"times_and_days", {{0, {k_time}}, {0, {k_day}}}, "CHAR(19)"},
        // A member without values says nothing.
        shared_date_case{"days_and_nothing", {{0, {k_day}}, {0, {}}}, "DATE"},
        shared_date_case{"fractions_of_one", {{0, {k_stamp}}, {6, {k_stamp}}}, "DATETIME(6)"},
        shared_date_case{"no_values", {{0, {}}, {0, {k_null}}}, "DATETIME"}),
    [](const testing::TestParamInfo<shared_date_case>& i) { return std::string(i.param.name); });

// A local engine, not the fixture: 5.6.3 drops the fraction to DATETIME, 5.6.4 keeps it as
// DATETIME(6).
TEST(column_types_target, fractions_of_seconds_need_a_target_that_keeps_them) {
    sql_engine engine;
    const ora_declared_type declared{ora_kind_timestamp, 0, true, 6};
    const std::vector<ole_variant> values = {date_time(2022, 6, 2, 8, 45, 40, 346906000)};
    engine.set_server_version(sql_version(5, 6, 3));
    EXPECT_EQ(chosen_type(declared, values), "DATETIME");
    engine.set_server_version(sql_version(5, 6, 4));
    EXPECT_EQ(chosen_type(declared, values), "DATETIME(6)");
    // MariaDB 5.3 has them before MySQL 5.6.4; the connection tells which server it is.
    engine.set_server_version(sql_version(5, 5, 30));
    engine.set_capabilities(true, true, true, true);
    EXPECT_EQ(chosen_type(declared, values), "DATETIME(6)");
}

// With true only the VT_DATE columns at schema positions 1 and 3 are tracked, starting out as
// datetime; with false all four are, and the text column A starts as char19.
TEST(dates_map, only_date_columns_are_tracked_with_their_schema_positions) {
    udb_schema schema;
    schema.add(make_column({u"A", VT_BSTR, 10, false, false}));
    schema.add(make_column({u"B", VT_DATE, 0, false, false}));
    schema.add(make_column({u"C", VT_I4, 0, false, false}));
    schema.add(make_column({u"E", VT_DATE, 0, false, false}));
    dates_map stats(u"T", schema, true);
    ASSERT_EQ(stats.size(), 2u);
    EXPECT_EQ(stats.at(0).column, 1);
    EXPECT_EQ(stats.at(1).column, 3);
    EXPECT_EQ(stats.at(1).name, u"E");
    EXPECT_EQ(stats.at(0).current_kind, types_map::kind_datetime);
    // An index past the tracked columns throws instead of reading out of range.
    EXPECT_THROW(stats.at(2), tk_mail_assertion);
    dates_map all(u"T", schema, false);
    EXPECT_EQ(all.size(), 4u);
    EXPECT_EQ(all.at(0).current_kind, types_map::kind_char19);
}

TEST(table_profile, looks_only_at_dates_and_open_ended_numbers) {
    udb_schema schema;
    schema.add(make_column({u"ID", VT_I4, 0, true, false}));
    schema.add(make_column({u"NAME", VT_BSTR, 20, false, false}));
    // An integer key and a text column give the profile nothing to look at.
    EXPECT_FALSE(table_profile(u"T", schema).needed());
    // An open-ended numeric column makes the profile needed, but only that column gets statistics.
    schema.add(make_column({u"N", VT_NUMERIC, 22, false, false}));
    table_profile profile(u"T", schema);
    EXPECT_TRUE(profile.needed());
    EXPECT_EQ(profile.column(0), nullptr);
    ASSERT_NE(profile.column(2), nullptr);
}

TEST(key_columns, primary_and_unique_keys_and_both_ends_of_foreign_keys_compare_exactly) {
    udb_indexes indexes;
    indexes.add({u"PK", false, true, {u"ID"}});
    indexes.add({u"UQ", true, false, {u"CODE", u"ID"}});
    indexes.add({u"IX", false, false, {u"NAME"}});
    udb_relationship child;
    child.child_table = u"T";
    child.child_fields = {u"DEPT"};
    child.parent_table = u"DEPT";
    child.parent_fields = {u"ID"};
    udb_relationship parent;
    parent.child_info = u"SCOTT";
    parent.child_table = u"OTHER";
    parent.child_fields = {u"T_REF"};
    parent.parent_table = u"T";
    parent.parent_fields = {u"ALT"};
    // Expected: PK's ID, then UQ's CODE with ID not repeated, then DEPT as child of the first
    // relationship and ALT as parent of the second; IX's NAME is left out.
    EXPECT_EQ(sql_key_columns(u"T", indexes, {child, parent}),
              (std::vector<std::u16string>{u"ID", u"CODE", u"DEPT", u"ALT"}));
    // A Data Pump table named with its owner is the same table.
    EXPECT_EQ(sql_key_columns(u"SCOTT.OTHER", udb_indexes(), {child, parent}),
              (std::vector<std::u16string>{u"T_REF"}));

    sql_engine engine;
    // The text_binary flag marks the key column for exact comparison; plain has no flags.
    udb_column key(20, u"ID", VT_BSTR, false, false, ole_variant(), udb_column::text_binary);
    udb_column plain(20, u"NAME", VT_BSTR, false, false);
    engine.set_server_version(sql_version(10, 11, 0));
    // The binary collation makes the key compare exactly; the plain column gets only the character
    // set.
    EXPECT_EQ(sql_text_clause(key), u" CHARACTER SET utf8mb4 COLLATE utf8mb4_bin ");
    EXPECT_EQ(sql_text_clause(plain), u" CHARACTER SET utf8mb4 ");
    engine.set_server_version(sql_version(5, 0, 51));
    EXPECT_EQ(sql_text_clause(key), u" CHARACTER SET utf8 COLLATE utf8_bin ");
    // Before 4.1 there are no collations: BINARY makes the comparison exact.
    engine.set_server_version(sql_version(3, 23, 58));
    // From 3.23 the clause is empty and the type carries BINARY instead, as the next line shows.
    EXPECT_EQ(sql_text_clause(key), u"");
    EXPECT_EQ(get_native_type(VT_BSTR, 20, udb_column::text_binary), u"VARCHAR(20) BINARY");
    EXPECT_EQ(get_native_type(VT_BSTR, 20, 0), u"VARCHAR(20)");
}

}  // namespace

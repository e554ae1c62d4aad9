// The two choices the converter makes for the front ends: what happens to an existing
// destination (the same rule for the console and the wizard), and which dump tables the names a
// user listed stand for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/existing_destination.h"
#include "converter/table_selection.h"

namespace {

using verdict = existing_destination::verdict;

// One row of the decision table: what the destination holds now, the existing-destination mode,
// whether leave to overwrite was given, and the verdict `decide` must return for them.
struct destination_case {
    const char* name;
    existing_destination::state current;
    // Modes 0 to 3 are used below: only mode 0 on a database with tables, or a script in any mode,
    // needs leave before anything is overwritten.
    int32_t mode;
    bool b_allowed;
    verdict expected;
};

class destination_cases : public testing::TestWithParam<destination_case> {};

TEST_P(destination_cases, decide_what_happens_to_it) {
    const destination_case& c = GetParam();
    EXPECT_EQ(existing_destination::decide(c.current, c.mode, c.b_allowed), c.expected);
}

// The first flag marks a script destination, as the file refusal text for k_script shows; the
// second says something exists; the third is the table count. An existing database with 0 tables
// has nothing to lose, so it is used even in mode 0.
const existing_destination::state k_none{false, false, 0};
const existing_destination::state k_empty_database{false, true, 0};
const existing_destination::state k_database{false, true, 3};
const existing_destination::state k_script{true, true, 0};

// The lambda turns each case's name into the test name, so every name must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    all, destination_cases,
    testing::Values(
        destination_case{"nothing_there_is_created", k_none, 0, false, verdict::create},
        destination_case{"a_new_script_is_created", {true, false, 0}, 0, false, verdict::create},
        destination_case{"tables_in_mode_0_need_leave", k_database, 0, false, verdict::ask},
        destination_case{"tables_in_mode_0_with_leave_go", k_database, 0, true, verdict::overwrite},
        destination_case{"mode_1_keeps_the_database", k_database, 1, false, verdict::use},
        destination_case{"mode_2_keeps_the_database", k_database, 2, false, verdict::use},
        destination_case{"mode_3_keeps_the_database", k_database, 3, true, verdict::use},
        destination_case{"an_empty_database_loses_nothing", k_empty_database, 0, false,
                         verdict::use},
        destination_case{"a_script_needs_leave", k_script, 1, false, verdict::ask},
        destination_case{"a_script_with_leave_is_replaced", k_script, 2, true,
                         verdict::overwrite}),
    [](const testing::TestParamInfo<destination_case>& i) { return std::string(i.param.name); });

// What each mode removes, from what the database holds: the names, at most as many as asked,
// then how many more.
struct removal_case {
    const char* name;
    std::vector<std::u16string> tables;
    int32_t mode;
    // The most table names the text lists; the rest are only counted, e.g. 5 tables with a limit
    // of 2 give "A, B and 3 more".
    size_t max_names;
    // Expected UTF-8 text: the UTF-16 names come back encoded, as the one_table case checks.
    const char* expected;
};

class removal_cases : public testing::TestWithParam<removal_case> {};

TEST_P(removal_cases, say_what_goes) {
    const removal_case& c = GetParam();
    // Only the fields removal_text reads are filled: the table names, and a count kept equal to
    // them so both agree.
    existing_destination::state current;
    current.b_exists = true;
    current.tables = c.tables;
    current.table_count = static_cast<int32_t>(c.tables.size());
    EXPECT_EQ(existing_destination::removal_text(current, c.mode, c.max_names), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    all, removal_cases,
    testing::Values(
        removal_case{"the_database_with_every_table",
                     {u"A", u"B", u"C"},
                     0,
                     8,
                     "drops the database with its 3 tables: A, B, C"},
        removal_case{"one_table",
                     {u"\u00C9T\u00C9"},
                     0,
                     8,
                     "drops the database with its 1 table: \xC3\x89T\xC3\x89"},
        removal_case{"names_beyond_the_limit_are_counted",
                     {u"A", u"B", u"C", u"D", u"E"},
                     0,
                     2,
                     "drops the database with its 5 tables: A, B and 3 more"},
        removal_case{"the_tables_converted_again",
                     {u"A", u"B"},
                     1,
                     8,
                     "drops and creates again each of its 2 tables that is converted again (A, "
                     "B); keeps the others"},
        removal_case{"skip_removes_nothing",
                     {u"A"},
                     2,
                     8,
                     "removes nothing: a table the database holds already is left as it is"},
        removal_case{"merge_removes_nothing",
                     {u"A"},
                     3,
                     8,
                     "removes nothing: the rows are added to the tables it holds already"}),
    [](const testing::TestParamInfo<removal_case>& i) { return std::string(i.param.name); });

// Leave is kept for one destination, named by both its kind and its name: the same name as a
// script, or another name, is refused, and clear drops the leave again.
TEST(existing_destination_leave, holds_for_the_destination_it_was_given_only) {
    existing_destination guard;
    EXPECT_FALSE(guard.allowed(false, u"shop"));
    guard.allow_overwrite(false, u"shop");
    EXPECT_TRUE(guard.allowed(false, u"shop"));
    EXPECT_FALSE(guard.allowed(false, u"shop2"));
    EXPECT_FALSE(guard.allowed(true, u"shop")) << "a script of that name is another destination";
    guard.clear();
    EXPECT_FALSE(guard.allowed(false, u"shop"));
}

// The database text counts tables in the singular for 1 and the plural otherwise; for a script it
// names the file path only.
TEST(existing_destination_text, names_the_database_and_its_tables) {
    EXPECT_EQ(existing_destination::refusal_text(u"shop", k_database),
              "The MySQL database shop already exists and holds 3 tables.");
    EXPECT_EQ(existing_destination::refusal_text(u"shop", {false, true, 1}),
              "The MySQL database shop already exists and holds 1 table.");
    EXPECT_EQ(existing_destination::refusal_text(u"/tmp/a.sql", k_script),
              "Destination file already exists: /tmp/a.sql");
}

// What a user listed, the dump tables expected back in the order named and with the dump's
// spelling, and the listed names that matched nothing, kept as typed.
struct selection_case {
    const char* name;
    std::vector<std::u16string> named;
    std::vector<std::u16string> tables;
    std::vector<std::u16string> missing;
};

class selection_cases : public testing::TestWithParam<selection_case> {};

// Holds EMP and Emp that differ only in letter case, a name with a dot in it and a lower-case
// accented name, so the cases can test exact-match precedence, owner prefixes against dotted names
// and case folding beyond ASCII.
const std::vector<std::u16string> k_dump = {u"DEPT", u"EMP", u"Emp", u"ORDER.LINES", u"caf\u00e9"};

TEST_P(selection_cases, match_the_dump_tables) {
    const selection_case& c = GetParam();
    const table_selection got = select_tables(c.named, k_dump);
    EXPECT_EQ(got.tables, c.tables);
    EXPECT_EQ(got.missing, c.missing);
}

// Traced: "SCOTT.DEPT" drops its owner and finds DEPT, while "order.lines" finds the dotted table
// as a whole name; "DEPT", "dept" and "SCOTT.DEPT" all find DEPT, which is listed once; "EMP "
// keeps its trailing space and matches nothing, and ".DEPT" is not read as an empty owner before
// DEPT.
INSTANTIATE_TEST_SUITE_P(
    all, selection_cases,
    testing::Values(
        selection_case{"exact_names_in_the_order_named", {u"EMP", u"DEPT"}, {u"EMP", u"DEPT"}, {}},
        selection_case{"letter_case_ignored_dump_spelling_kept", {u"dept"}, {u"DEPT"}, {}},
        selection_case{"an_exact_match_wins_over_another_case", {u"Emp", u"emp"}, {u"Emp", u"EMP"},
                       {}},
        selection_case{"owner_and_table", {u"SCOTT.DEPT", u"hr.emp"}, {u"DEPT", u"EMP"}, {}},
        selection_case{"a_table_named_with_a_dot_first", {u"order.lines"}, {u"ORDER.LINES"}, {}},
        selection_case{"accents_keep_the_dumps_spelling", {u"CAF\u00c9"}, {u"caf\u00e9"}, {}},
        selection_case{"each_table_once", {u"DEPT", u"dept", u"SCOTT.DEPT"}, {u"DEPT"}, {}},
        selection_case{"what_the_dump_lacks_is_listed", {u"NOPE", u"DEPT", u"X.NONE", u"EMP "},
                       {u"DEPT"}, {u"NOPE", u"X.NONE", u"EMP "}},
        selection_case{"a_leading_dot_is_no_owner", {u".DEPT"}, {}, {u".DEPT"}}),
    [](const testing::TestParamInfo<selection_case>& i) { return std::string(i.param.name); });

}  // namespace

/*
 * Tests for the name maps. A t_names_map pairs a source name with a target name and gives back the
 * name itself when no pair matches. An exact lookup compares code units. An inexact lookup ignores
 * case and takes the first pair in code-unit order. Adding a second pair for a source keeps the
 * first pair. A udb_names_map keeps one map for table names and a copied column map for each
 * table, found by the exact table name. The last test opens a tk_log on a temporary file and reads
 * back the line written when a table has no column map.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "model/t_names_map.h"
#include "model/udb_names_map.h"
#include "toolkit/tk_log.h"

// The fallback does not depend on the exact switch: a name with no pair comes back unchanged
// either way.
TEST(t_names_map, unmapped_name_maps_to_itself) {
    t_names_map map;
    map.add(u"Emp", u"EMP_1");
    EXPECT_EQ(map.get_mapped_name(u"DEPT", false), u"DEPT");
    EXPECT_EQ(map.get_mapped_name(u"DEPT", true), u"DEPT");
}

// With the switch off, "emp" finds the pair added as "Emp". With it on, only the exact spelling
// finds it, and any other spelling comes back as given.
TEST(t_names_map, exact_lookup_ignores_a_name_that_differs_in_case) {
    t_names_map map;
    map.add(u"Emp", u"EMP_1");
    EXPECT_EQ(map.get_mapped_name(u"emp", false), u"EMP_1");
    EXPECT_EQ(map.get_mapped_name(u"emp", true), u"emp");
    EXPECT_EQ(map.get_mapped_name(u"Emp", true), u"EMP_1");
}

// The second add for "A" is ignored rather than replacing the pair, so size stays 1.
TEST(t_names_map, second_pair_for_a_source_keeps_the_first) {
    t_names_map map;
    map.add(u"A", u"first");
    map.add(u"A", u"second");
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(map.get_mapped_name(u"A", true), u"first");
}

TEST(t_names_map, inexact_lookup_takes_the_first_pair_in_code_unit_order) {
    // "ABC" sorts before "abc": the case-insensitive scan meets it first.
    t_names_map map;
    map.add(u"abc", u"lower");
    map.add(u"ABC", u"upper");
    EXPECT_EQ(map.get_mapped_name(u"Abc", false), u"upper");
    EXPECT_EQ(map.get_mapped_name(u"abc", true), u"lower");
}

TEST(udb_names_map, table_names_follow_the_exact_switch) {
    udb_names_map names;
    names.add_tn_mapping(u"Emp", u"EMP_1");
    EXPECT_EQ(names.get_tn_mapped_name(u"emp", false), u"EMP_1");
    EXPECT_EQ(names.get_tn_mapped_name(u"emp", true), u"emp");
    EXPECT_EQ(names.get_tn_mapped_name(u"DEPT", false), u"DEPT");
}

// The column name follows the switch, so "SELECT" finds "select" only when the switch is false.
TEST(udb_names_map, column_names_are_looked_up_under_the_exact_table_name) {
    udb_names_map names;
    t_names_map columns;
    columns.add(u"select", u"select00000");
    names.add_fn_map(u"EMP", columns);
    EXPECT_EQ(names.get_fn_mapped_name(u"EMP", u"select", true), u"select00000");
    EXPECT_EQ(names.get_fn_mapped_name(u"EMP", u"SELECT", true), u"SELECT");
    EXPECT_EQ(names.get_fn_mapped_name(u"EMP", u"SELECT", false), u"select00000");
    // The table key itself is exact, whatever the column switch says.
    EXPECT_EQ(names.get_fn_mapped_name(u"emp", u"select", false), u"select");
}

// A second add_fn_map for "T" is ignored, just as a second pair is in t_names_map.
TEST(udb_names_map, first_column_map_of_a_table_stays) {
    udb_names_map names;
    t_names_map first;
    first.add(u"a", u"a1");
    t_names_map second;
    second.add(u"a", u"a2");
    names.add_fn_map(u"T", first);
    names.add_fn_map(u"T", second);
    EXPECT_EQ(names.get_fn_mapped_name(u"T", u"a", true), u"a1");
}

// Adding "b" to the local map after add_fn_map does not reach the stored map, so "b" comes back
// unmapped.
TEST(udb_names_map, stored_column_map_is_a_copy) {
    udb_names_map names;
    t_names_map columns;
    columns.add(u"a", u"a1");
    names.add_fn_map(u"T", columns);
    columns.add(u"b", u"b1");
    EXPECT_EQ(names.get_fn_mapped_name(u"T", u"b", true), u"b");
}

// The trace of a column lookup in a table without renamed columns, read back from a real log.
TEST(udb_names_map, missing_table_is_traced) {
    // The process id in the file name keeps test processes running at the same time from sharing
    // one log file.
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("velt_model_names_" + std::to_string(getpid()) + ".log");
    {
        // The log lives only in this block, so it is gone before the file is read back below.
        tk_log log(path.string(), true, 1, false);
        udb_names_map names;
        EXPECT_EQ(names.get_fn_mapped_name(u"DEPT", u"LOC", true), u"LOC");
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::remove(path);
    // The trace line ends in CR LF. On failure the whole log text is printed.
    EXPECT_NE(text.str().find("Table 'DEPT' not found\r\n"), std::string::npos) << text.str();
}

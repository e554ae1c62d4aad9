// The checks every test of a damaged compressed stream makes: the error is the item's own
// (tk_exception, level 0), and its message names the file, the object and what is lost.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/dumpreader/dump_test_harness.h"

// The labels the tests give: file /x/exp01.dmp, table ISA.<table>, its rows lost from there on.
inline void expect_item_damage(const thrown& t, const std::string& table,
                               const std::vector<const char*>& fragments) {
    EXPECT_EQ(t.type, "tk_exception");
    EXPECT_EQ(t.level, 0);
    const std::string head =
        "The compressed data of table ISA." + table + " in /x/exp01.dmp is damaged at byte ";
    EXPECT_EQ(t.text.compare(0, head.size(), head), 0) << t.text;
    EXPECT_NE(t.text.find("): its rows from there on are not converted."), std::string::npos)
        << t.text;
    // One of the fragments (any text when none is given) says what was found.
    bool found = fragments.empty();
    for (const char* f : fragments) found = found || t.text.find(f) != std::string::npos;
    EXPECT_TRUE(found) << t.text;
}

// table_selection: the tables a user names (a --tab_file list, a profile's selection) matched
// against the tables of the dump.
//
// A name matches a table of the dump whose name equals it ignoring the case of letters; a name
// OWNER.TABLE that matches no table whole matches by its TABLE part (an Oracle user writes a
// table with its owner; a dump of one schema keeps the names alone). The tables come back in the
// dump's own spelling and in the order they were named, each once; the names that match nothing
// are listed apart. Pure functions, any thread.
#pragma once

#include <string>
#include <vector>

struct table_selection {
    std::vector<std::u16string> tables;   // in the dump's spelling, in the order named
    std::vector<std::u16string> missing;  // the names that match no table, as written
};

table_selection select_tables(const std::vector<std::u16string>& named,
                              const std::vector<std::u16string>& dump_tables);

/*
 * Matches each name a user gave against the dump's table names: first exactly, then ignoring case,
 * then by the part after the first dot. Tables come back in the order named, each only once;
 * unmatched names are kept as written.
 */
#include "converter/table_selection.h"

#include <algorithm>

#include "toolkit/tk_text.h"

namespace {

const std::u16string* find_nocase(const std::vector<std::u16string>& names,
                                  std::u16string_view wanted) {
    // An exact match wins over one that differs in case (a dump may hold both EMP and Emp).
    for (const std::u16string& name : names) {
        if (name == wanted) return &name;
    }
    for (const std::u16string& name : names) {
        if (tk_equal_nocase(name, wanted)) return &name;
    }
    return nullptr;
}

}  // namespace

table_selection select_tables(const std::vector<std::u16string>& named,
                              const std::vector<std::u16string>& dump_tables) {
    table_selection out;
    for (const std::u16string& wanted : named) {
        const std::u16string* found = find_nocase(dump_tables, wanted);
        const size_t dot = wanted.find(u'.');
        // "SCOTT.EMP" falls back to "EMP", and "A.B.C" falls back to "B.C"; a name that starts
        // with a dot gets no fallback.
        if (found == nullptr && dot != std::u16string::npos && dot != 0) {
            found = find_nocase(dump_tables, std::u16string_view(wanted).substr(dot + 1));
        }
        if (found == nullptr) {
            out.missing.push_back(wanted);
        } else if (std::find(out.tables.begin(), out.tables.end(), *found) == out.tables.end()) {
            out.tables.push_back(*found);
        }
    }
    return out;
}

/*
 * Maps source names to destination names, returning the name itself when no mapping matches;
 * lookups are exact or case-insensitive.
 */
#include "model/t_names_map.h"

#include "toolkit/tk_log.h"
#include "toolkit/tk_text.h"

void t_names_map::add(const std::u16string& source, const std::u16string& destination) {
    tk_wtrace(1, u"t_names_map::add(%s,%s)", source.c_str(), destination.c_str());
    // try_emplace keeps the first destination given for a source; a later add with the same source
    // is ignored.
    m_pairs.try_emplace(source, destination);
}

std::u16string t_names_map::get_mapped_name(const std::u16string& name, bool exact) const {
    tk_wtrace(1, u"t_names_map::get_mapped_name(%s)", name.c_str());
    if (exact) {
        // Source names are unique keys, so the exact scan's first match is the key itself.
        const auto it = m_pairs.find(name);
        if (it != m_pairs.end()) {
            tk_wtrace(1, u"Got mapped name: %s", it->second.c_str());
            return it->second;
        }
        return name;
    }
    // The case-insensitive lookup scans every pair and returns the first match in the map's order,
    // so when sources differ only in case that order decides.
    for (const auto& [source, destination] : m_pairs) {
        if (tk_equal_nocase(source, name)) {
            tk_wtrace(1, u"Got mapped name: %s", destination.c_str());
            return destination;
        }
    }
    return name;
}

/*
 * Holds a table's name and its list of date-column entries, checks positions by assertion in both
 * forms of at(), and turns kind numbers into MySQL type words.
 */
#include "converter/types_map.h"

#include "toolkit/tk_exception.h"
#include "toolkit/tk_log.h"

types_map::types_map(std::u16string table) : m_table(std::move(table)) {
    tk_wtrace(2, u"types_map::ctor(%s)", m_table.c_str());
}

types_map::~types_map() = default;

types_map::entry& types_map::at(size_t position) {
    TK_ASSERT(position < m_entries.size());
    return m_entries[position];
}

const types_map::entry& types_map::at(size_t position) const {
    TK_ASSERT(position < m_entries.size());
    return m_entries[position];
}

const char16_t* types_map::type_text(int32_t kind) {
    switch (kind) {
        case kind_datetime: return u"DATETIME";
        case kind_date: return u"DATE";
        case kind_time: return u"TIME";
        // kind_char19 and any number outside the known kinds both give CHAR(19).
        default: return u"CHAR(19)";
    }
}

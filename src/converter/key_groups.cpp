/*
 * Groups the number and date columns that foreign keys join among the run's tables, using
 * union-find, and gives each group one shared type. The constructor reads each table's structure
 * once and maps each key's tables to run names. It then joins matching column pairs; members are
 * created on demand by member_of and indexed by table and column name. run collects the groups by
 * root, reads the values of columns whose type depends on them when asked, and stores the shared
 * type in every member for type_of.
 */
#include "converter/key_groups.h"

#include <algorithm>

#include "converter/table_profile.h"
#include "model/udb_database.h"
#include "model/udb_recordset.h"
#include "toolkit/tk_exception.h"
#include "toolkit/tk_log.h"

namespace {

// The columns of a table's structure, or none when it cannot be opened (the table loop reports
// it).
std::vector<udb_column> columns_of(udb_database& source, const std::u16string& table) {
    // Returns an empty list when the table opens to nullptr or throws tk_exception; any other
    // exception passes through.
    std::vector<udb_column> columns;
    try {
        std::unique_ptr<udb_recordset> from = source.get_table(table, udb_database::open_structure);
        if (from == nullptr)
            return columns;
        for (const udb_column* c : from->schema().columns()) columns.push_back(*c);
    } catch (const tk_exception& error) {
        tk_wtrace(2, u"key_groups: the structure of %s cannot be read", table.c_str());
        tk_trace(2, "%s", error.what());
    }
    return columns;
}

// Returns columns.size() when the name is absent, the value the constructor checks for.
size_t index_of(const std::vector<udb_column>& columns, const std::u16string& name) {
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].name() == name)
            return i;
    }
    return columns.size();
}

}  // namespace

key_groups::key_groups(udb_database& source, const std::vector<std::u16string>& tables)
    : m_tables(tables) {
    // A classic dump names a table's foreign keys in its own statements: the source knows them
    // once it has opened the table.
    std::map<std::u16string, std::vector<udb_column>> structures;
    // Every run table gets an entry, empty when unreadable, so structures.at finds each name that
    // run_table returns.
    for (const std::u16string& table : tables) structures.emplace(table, columns_of(source, table));
    auto structure = [&](const std::u16string& table) -> const std::vector<udb_column>& {
        return structures.at(table);
    };
    for (const udb_relationship& key : source.relationships()) {
        const std::u16string child = run_table(key.child_table, key.child_info);
        const std::u16string parent = run_table(key.parent_table, key.parent_info);
        if (child.empty() || parent.empty())
            continue;
        const std::vector<udb_column>& child_columns = structure(child);
        const std::vector<udb_column>& parent_columns = structure(parent);
        // Fields are paired by position, up to the shorter of the two lists.
        const size_t n = std::min(key.child_fields.size(), key.parent_fields.size());
        for (size_t k = 0; k < n; ++k) {
            const size_t c = index_of(child_columns, key.child_fields[k]);
            const size_t p = index_of(parent_columns, key.parent_fields[k]);
            // A field missing from its table's structure skips only that pair.
            if (c == child_columns.size() || p == parent_columns.size())
                continue;
            const VARTYPE a_type = child_columns[c].vartype(), b_type = parent_columns[p].vartype();
            const bool numbers = sql_is_number_type(a_type) && sql_is_number_type(b_type);
            const bool dates = a_type == VT_DATE && b_type == VT_DATE;
            // Only two numbers or two dates are joined; a number paired with a date joins nothing.
            if (!numbers && !dates)
                continue;
            // Members are created only for joined columns, so size() counts only grouped columns.
            const size_t a = root(member_of(child, c, child_columns[c]));
            const size_t b = root(member_of(parent, p, parent_columns[p]));
            // The larger root is hung under the smaller, so each root stays the lowest index of
            // its group. For example, groups rooted at 0 and 2 merge with parent[2] = 0.
            if (a != b)
                m_parent[std::max(a, b)] = std::min(a, b);
        }
    }
    tk_trace(2, "key_groups: %d columns joined by foreign keys", static_cast<int>(size()));
}

size_t key_groups::member_of(const std::u16string& table, size_t column, const udb_column& source) {
    const auto key = std::make_pair(table, source.name());
    const auto found = m_index.find(key);
    if (found != m_index.end())
        return found->second;
    // The new member starts as its own group: its parent is itself.
    m_members.push_back(member{table, column, source, std::nullopt, std::nullopt});
    m_parent.push_back(m_members.size() - 1);
    m_index.emplace(key, m_members.size() - 1);
    return m_members.size() - 1;
}

size_t key_groups::root(size_t i) {
    while (m_parent[i] != i) {
        // Path halving: each step points a node at its grandparent, which shortens later lookups.
        m_parent[i] = m_parent[m_parent[i]];
        i = m_parent[i];
    }
    return i;
}

std::u16string key_groups::run_table(const std::u16string& name,
                                     const std::u16string& owner) const {
    // Tries the plain name first, then OWNER.NAME. For a key on "EMP" owned by "HR", the result is
    // "EMP" when the run lists it, else "HR.EMP". An empty owner skips the second candidate.
    for (const std::u16string& candidate :
         {name, owner.empty() ? std::u16string() : owner + u"." + name}) {
        if (!candidate.empty() &&
            std::find(m_tables.begin(), m_tables.end(), candidate) != m_tables.end()) {
            return candidate;
        }
    }
    return std::u16string();
}

void key_groups::run(udb_database& source, bool learn,
                     const std::function<void(const std::u16string&)>& reading) {
    std::map<size_t, std::vector<size_t>> groups;
    // Members are pushed in ascending index order, so each group's first element is its root, the
    // key of the map.
    for (size_t i = 0; i < m_members.size(); ++i) groups[root(i)].push_back(i);

    if (learn) {
        // Values are needed where a type depends on them or the declared types differ.
        std::vector<bool> wanted(m_members.size(), false);
        // A group needs values when any member is VT_NUMERIC or VT_DATE, or differs from the root
        // in type or flags. A group of identical declarations is decided without reading rows.
        for (const auto& [first, group] : groups) {
            const udb_column& one = m_members[first].source;
            const bool needed = std::any_of(group.begin(), group.end(), [&](size_t i) {
                const udb_column& c = m_members[i].source;
                // A date's kind depends on its values too.
                return c.vartype() == VT_NUMERIC || c.vartype() == VT_DATE ||
                       c.vartype() != one.vartype() || c.flags() != one.flags();
            });
            if (needed) {
                for (size_t i : group) wanted[i] = true;
            }
        }
        // Tables are read in run order, each only for its wanted columns; reading is told before
        // the table's rows.
        for (const std::u16string& table : m_tables) {
            std::vector<size_t> columns;
            std::vector<size_t> members;
            for (size_t i = 0; i < m_members.size(); ++i) {
                if (wanted[i] && m_members[i].table == table) {
                    columns.push_back(m_members[i].column);
                    members.push_back(i);
                }
            }
            if (columns.empty())
                continue;
            reading(table);
            try {
                std::unique_ptr<udb_recordset> from =
                    source.get_table(table, udb_database::open_structure);
                // A table that opens to nullptr or throws tk_exception leaves its members without
                // values; their type then comes from the declaration alone.
                if (from == nullptr)
                    continue;
                table_profile profile(table, from->schema(), columns);
                profile.run(*from);
                for (size_t i : members) {
                    // A column the profile did not track keeps no values.
                    if (const sql_column_profile* seen = profile.column(m_members[i].column)) {
                        m_members[i].values = *seen;
                    }
                }
            } catch (const tk_exception& error) {
                tk_wtrace(2, u"key_groups: the values of %s cannot be read", table.c_str());
                tk_trace(2, "%s", error.what());
            }
        }
    }

    for (const auto& [first, group] : groups) {
        std::vector<udb_column> own;
        // own is filled completely before keyed takes pointers into it, so those pointers stay
        // valid.
        own.reserve(group.size());
        for (size_t i : group) {
            const member& m = m_members[i];
            own.push_back(sql_destination_column(m.source, m.values ? &*m.values : nullptr));
        }
        std::vector<sql_key_member> keyed;
        for (size_t k = 0; k < group.size(); ++k) {
            const member& m = m_members[group[k]];
            keyed.push_back({&own[k], m.values ? &*m.values : nullptr});
        }
        // The root member's type chooses between the date rule and the number rule for the whole
        // group.
        const udb_column shared = m_members[first].source.vartype() == VT_DATE
                                      ? sql_shared_date_type(keyed)
                                      : sql_shared_key_type(keyed);
        for (size_t i : group) m_members[i].shared = shared;
    }
}

const udb_column* key_groups::type_of(const std::u16string& table,
                                      const std::u16string& column) const {
    const auto found = m_index.find(std::make_pair(table, column));
    // nullptr for a column in no group, and for every column before run() has decided.
    if (found == m_index.end() || !m_members[found->second].shared)
        return nullptr;
    return &*m_members[found->second].shared;
}

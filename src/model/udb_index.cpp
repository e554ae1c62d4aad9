/*
 * Implements the lookups over a table's indexes, each a linear scan in listed order, and the
 * deduplication that keeps one index per column list. has_index_on_fields applies the prefix test
 * starts_with_fields to every index, and the const get_index reuses the mutable one.
 * without_repeats builds a new collection, matching indexes with the file-local same_columns and
 * ranking them with strength.
 */
#include "model/udb_index.h"

#include "toolkit/tk_exception.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_text.h"

bool udb_index::starts_with_fields(const std::vector<std::u16string>& names) const {
    tk_wtrace(1, u"udb_index(%s)::starts_with_fields", name.c_str());
    // Checked first so that fields[i] below never reads past the index's columns when names is
    // longer.
    if (fields.size() < names.size()) {
        return false;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        // For an index on (DEPTNO, ENAME), {"deptno"} matches, while {"ENAME"} fails at position
        // 0.
        if (!tk_equal_nocase(names[i], fields[i])) {
            tk_wtrace(1, u"Field '%s' not found", names[i].c_str());
            return false;
        }
    }
    tk_trace(1, "starts_with_fields returns true");
    return true;
}

bool udb_indexes::is_acceptable_name(const std::u16string& name) const {
    tk_wtrace(1, u"udb_indexes::is_acceptable_name(%s)", name.c_str());
    for (const udb_index& index : m_indexes) {
        if (tk_equal_nocase(index.name, name)) {
            return false;
        }
    }
    return true;
}

udb_index& udb_indexes::get_index(const std::u16string& name) {
    for (udb_index& index : m_indexes) {
        if (tk_equal_nocase(index.name, name)) {
            return index;
        }
    }
    TK_FAIL();
}

const udb_index& udb_indexes::get_index(const std::u16string& name) const {
    // Reuses the mutable lookup, which only searches, so no index is changed through the cast.
    return const_cast<udb_indexes*>(this)->get_index(name);
}

bool udb_indexes::has_index_on_fields(const std::vector<std::u16string>& names) const {
    for (const udb_index& index : m_indexes) {
        if (index.starts_with_fields(names)) {
            return true;
        }
    }
    return false;
}

bool udb_indexes::is_idx_field(const std::u16string& column, bool primary_only) const {
    tk_wtrace(1, u"udb_indexes::is_idx_field(%s)", column.c_str());
    for (const udb_index& index : m_indexes) {
        // With primary_only, a column that is only in a unique or plain index counts as not
        // indexed.
        if (primary_only && !index.b_primary) {
            continue;
        }
        for (const std::u16string& field : index.fields) {
            // Exact on purpose: this is the one case-sensitive lookup of the model.
            if (field == column) {
                tk_trace(1, "index field");
                return true;
            }
        }
    }
    tk_trace(1, "non-index field");
    return false;
}

namespace {

// Primary key over unique index over plain index.
int strength(const udb_index& index) {
    if (index.b_primary) return 2;
    return index.b_unique ? 1 : 0;
}

bool same_columns(const udb_index& a, const udb_index& b) {
    // A functional index never matches a plain one even with equal texts, so an expression index
    // is never folded into a column index.
    if (a.fields.size() != b.fields.size() || a.b_functional != b.b_functional) return false;
    for (size_t i = 0; i < a.fields.size(); ++i) {
        if (!tk_equal_nocase(a.fields[i], b.fields[i])) return false;
    }
    return true;
}

}  // namespace

udb_indexes udb_indexes::without_repeats() const {
    udb_indexes out;
    for (const udb_index& index : m_indexes) {
        bool repeated = false;
        // out never holds two indexes over the same columns, so at most one kept index can match,
        // hence the break below.
        for (udb_index& kept : out.m_indexes) {
            if (!same_columns(kept, index)) continue;
            repeated = true;
            // Strictly greater, so on a tie the earlier index stays. Example: INDEX I1(A), UNIQUE
            // U1(a), PRIMARY P(A): U1 replaces I1, then P replaces U1, leaving only P, in the slot
            // I1 had.
            if (strength(index) > strength(kept)) {
                tk_wtrace(2, u"Index '%s' repeats '%s': one index is kept", kept.name.c_str(),
                          index.name.c_str());
                // The stronger index, name and flags included, takes over the slot of the first
                // one seen.
                kept = index;
            } else {
                tk_wtrace(2, u"Index '%s' repeats '%s': one index is kept", index.name.c_str(),
                          kept.name.c_str());
            }
            break;
        }
        if (!repeated) out.m_indexes.push_back(index);
    }
    return out;
}

/*
 * Keeps a copy of the columns and the whole-column indexes of each table created in the run, and
 * answers for each end of a foreign key what that end needs. add_table fills a new entry or
 * overwrites the one found by a name compared without case. index_for_key looks that entry up and
 * asks sql_key_parts whether the key's columns can form an index. It then records the added index
 * in the entry, so a later key over the same columns finds it already there.
 */
#include "mysql/sql_key_indexes.h"

#include <memory>

#include "mysql/sql_indexes_initializer.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_text.h"

void sql_key_indexes::add_table(const std::u16string& name, const udb_schema& columns,
                                const udb_indexes& written) {
    // A name already known in any case is overwritten in place, so the vector keeps one entry per
    // table name; the new name replaces the old spelling.
    table* known = find(name);
    if (known == nullptr) {
        known = &m_tables.emplace_back();
    }
    known->name = name;
    // The old columns are dropped first, so a second call does not mix the two column lists.
    known->columns.clear();
    for (const udb_column* column : columns.columns()) {
        known->columns.add(std::make_unique<udb_column>(*column));
    }
    known->indexes = written;
}

bool sql_key_indexes::knows(const std::u16string& name) const {
    for (const table& t : m_tables) {
        if (tk_equal_nocase(t.name, name))
            return true;
    }
    return false;
}

sql_key_indexes::table* sql_key_indexes::find(const std::u16string& name) {
    for (table& t : m_tables) {
        if (tk_equal_nocase(t.name, name))
            return &t;
    }
    return nullptr;
}

sql_key_indexes::need sql_key_indexes::index_for_key(const std::u16string& name,
                                                     const std::vector<std::u16string>& columns,
                                                     std::u16string& refusal) {
    table* t = find(name);
    // A table not created in this run gets the same answer as one that already has a leading
    // index: nothing is added for it.
    if (t == nullptr || t->indexes.has_index_on_fields(columns)) {
        tk_wtrace(2, u"Index for a foreign key of table '%s' exists", name.c_str());
        return need::none;
    }
    // When sql_key_parts returns no parts it has put its reason into `refusal`; the text below is
    // placed in front of that reason.
    const std::vector<sql_key_part> parts = sql_key_parts(t->columns, columns, refusal);
    if (parts.empty()) {
        refusal = u"have no index a foreign key can use: " + refusal;
        return need::refused;
    }
    for (const sql_key_part& part : parts) {
        if (part.b_cut()) {
            refusal = u"are too long for an index a foreign key can use (" + part.column +
                      u" would be cut to a prefix)";
            return need::refused;
        }
    }
    // The index is recorded with its columns only. Its later has_index_on_fields test is then met
    // by this entry.
    udb_index added;
    added.fields = columns;
    t->indexes.add(std::move(added));
    return need::add_index;
}

#include "mysql/sql_indexes_initializer.h"

#include "mysql/sql_engine.h"
#include "mysql/sql_schema_extras.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_text.h"

namespace {

// Index limits of the servers: how many indexes a table may have and how long a key may be, in
// the units of the columns' sizes.
struct index_limits {
    size_t count;
    int64_t key_units;
};

index_limits limits_for(uint32_t version) {
    if (version >= sql_versions::new_syntax) {
        return {31, 500};
    }
    return {15, 256};
}

constexpr size_t k_max_index_columns = 16;

// Servers that store text as utf8mb4 (4 bytes a character) but whose InnoDB keys take at most
// 767 bytes of one column: MySQL before 5.7.7, MariaDB 5.5 to 10.2.1. There a text column of
// more than 191 characters cannot be part of a key: the server would refuse the whole table.
constexpr int64_t k_short_key_part_chars = 191;

bool has_short_key_parts(uint32_t version) {
    return version >= sql_versions::utf8mb4 &&
           (version < sql_version(5, 7, 7) ||
            (version >= sql_version(10, 0, 0) && version < sql_version(10, 2, 2)));
}

bool is_unindexable(const udb_column& column) {
    const VARTYPE type = column.vartype();
    return type == VT_BLOB || type == VT_BLOB_OBJECT ||
           (type == VT_BSTR && (column.size() == 0 || column.size() >= 256));
}

}  // namespace

sql_indexes_initializer::sql_indexes_initializer(const udb_schema& schema,
                                                 const udb_indexes& indexes,
                                                 std::u16string auto_name,
                                                 const t_names_map& column_map,
                                                 std::u16string table)
    : m_schema(schema),
      m_auto_name(std::move(auto_name)),
      m_validator(sql_engine::instance().create_in_validator(indexes)),
      m_column_map(column_map),
      m_table(std::move(table)) {
    tk_trace(2, "sql_indexes_initializer::ctor");
    for (const udb_index& source : indexes.without_repeats()) {
        udb_index index;
        index.name = source.name;
        if (!m_validator->is_acceptable(index.name)) {
            index.name = m_validator->get_safe_name(index.name);
            tk_wtrace(2, u"Store generated index name '%s'", index.name.c_str());
            m_validator->add_name_in_use(index.name);
        }
        index.b_unique = source.b_unique;
        index.b_primary = source.b_primary;
        index.b_functional = source.b_functional;
        index.b_spatial = source.b_spatial;
        index.fields.reserve(source.fields.size());
        for (const std::u16string& field : source.fields) {
            // A functional index keeps its parts as the source wrote them (translated later).
            index.fields.push_back(source.b_functional ? field
                                                       : column_map.get_mapped_name(field, true));
        }
        m_indexes.add(std::move(index));
    }
}

sql_indexes_initializer::~sql_indexes_initializer() = default;

void sql_indexes_initializer::get_init_chunks(std::vector<std::u16string>& chunks) {
    tk_trace(2, "sql_indexes_initializer::get_init_chunks(n_indexes=%d)",
             static_cast<int>(m_indexes.size()));
    const sql_engine& engine = sql_engine::instance();
    const index_limits limits = limits_for(engine.server_version());
    const bool short_key_parts = has_short_key_parts(engine.server_version());
    // The auto-increment column must lead some index the server actually gets (InnoDB refuses
    // the table otherwise), so only written indexes that start with it count.
    bool auto_covered = m_auto_name.empty();
    size_t counted = 0;
    for (const udb_index& index : m_indexes) {
        tk_wtrace(2, u"Process index '%s'", index.name.c_str());
        if (index.fields.size() > k_max_index_columns) {
            tk_trace(2, "Max number of indexes has been reached");
            continue;
        }
        if (index.b_spatial) {
            std::u16string spatial = spatial_clause(index);
            if (!spatial.empty())
                chunks.push_back(std::move(spatial));
            if (++counted >= limits.count)
                break;
            continue;
        }
        std::u16string clause;
        if (index.b_primary) {
            clause = u"PRIMARY KEY";
        } else if (index.b_unique) {
            clause = u"UNIQUE " + engine.quote_name(index.name);
        } else {
            clause = u"INDEX " + engine.quote_name(index.name);
        }
        clause += u" (";
        bool usable = !index.fields.empty();
        bool leads_with_auto = false;
        int64_t key_units = 0;
        for (size_t i = 0; i < index.fields.size() && usable; ++i) {
            std::u16string field = index.fields[i];
            tk_wtrace(1, u"Process idx.field %s", field.c_str());
            if (i > 0) {
                clause += u", ";
            }
            if (index.b_functional) {
                bool column_part = false;
                const std::u16string part = functional_part(field, column_part);
                if (part.empty()) {
                    m_notes.push_back(
                        {udb_note_kind::functional_index, m_table + u"." + index.name});
                    usable = false;
                    break;
                }
                if (!column_part) {
                    clause += part;
                    continue;
                }
                field = part;
            }
            if (!m_auto_name.empty() && tk_equal_nocase(field, m_auto_name)) {
                tk_trace(2, "Got index for auto_increment field");
                leads_with_auto = leads_with_auto || i == 0;
            }
            clause += engine.quote_name(field);
            const udb_column* column = m_schema.find_column(field);
            if (column == nullptr) {
                // An index over a column the table does not have: the server would refuse the
                // whole table.
                tk_wtrace(2, u"Index column '%s' is not in the table", field.c_str());
                usable = false;
            } else if (is_unindexable(*column)) {
                tk_trace(2, "Indexes on BLObs are not allowed");
                usable = false;
            } else if (short_key_parts && column->vartype() == VT_BSTR &&
                       column->size() > k_short_key_part_chars) {
                tk_wtrace(2, u"Column '%s' is too long for a key of this server",
                          field.c_str());
                usable = false;
            } else {
                key_units += column->size();
                if (key_units > limits.key_units) {
                    tk_trace(2, "Index is too big");
                    usable = false;
                }
            }
        }
        if (usable) {
            clause += u")";
            chunks.push_back(std::move(clause));
            auto_covered = auto_covered || leads_with_auto;
        }
        if (++counted >= limits.count) {
            break;
        }
    }
    if (!auto_covered) {
        tk_trace(2, "Creating index for auto-field");
        std::u16string name = m_auto_name;
        if (!m_validator->is_acceptable(name) || m_validator->is_duplicated(name)) {
            name = m_validator->get_safe_name(name);
        }
        chunks.push_back(u"INDEX " + engine.quote_name(name) + u" (" +
                         engine.quote_name(m_auto_name) + u")");
    }
}

std::u16string sql_indexes_initializer::spatial_clause(const udb_index& index) {
    const sql_engine& engine = sql_engine::instance();
    const udb_column* column =
        index.fields.size() == 1 ? m_schema.find_column(index.fields[0]) : nullptr;
    std::u16string why;
    if (column == nullptr || !column->b_geometry()) {
        why = u"not over one geometry column";
    } else if (engine.server_version() < sql_version(4, 1, 0)) {
        why = u"the server has no spatial indexes";
    } else if (!column->b_not_null()) {
        // MySQL and MariaDB index only NOT NULL geometry columns.
        why = u"its column " + column->name() + u" allows NULL";
    }
    if (!why.empty()) {
        m_notes.push_back(
            {udb_note_kind::spatial_index, m_table + u"." + index.name + u": " + why});
        return std::u16string();
    }
    return u"SPATIAL INDEX " + engine.quote_name(index.name) + u" (" +
           engine.quote_name(column->name()) + u")";
}

std::u16string sql_indexes_initializer::functional_part(const std::u16string& part,
                                                        bool& column) const {
    // "NAME" alone is a column of the index; anything else an expression.
    column = part.size() > 2 && part.front() == u'"' && part.back() == u'"' &&
             part.find(u'"', 1) == part.size() - 1;
    if (column) return m_column_map.get_mapped_name(part.substr(1, part.size() - 2), true);
    const uint32_t version = sql_engine::instance().server_version();
    std::u16string expression;
    if (!sql_features::has_functional_key_parts(version) ||
        !sql_translate_expression(
            part, sql_expression_use::key_part,
            [this](const std::u16string& name) { return m_column_map.get_mapped_name(name, true); },
            expression)) {
        return {};
    }
    return u"(" + expression + u")";
}

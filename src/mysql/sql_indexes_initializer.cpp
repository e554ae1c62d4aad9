/*
 * Turns one table's source indexes into the index clauses of its CREATE TABLE. The constructor
 * copies the indexes with validated names and MySQL column names. get_init_chunks then writes one
 * clause per acceptable index: sql_key_parts fits ordinary keys into the server's key length by
 * cutting text to prefixes, spatial_clause handles spatial indexes and functional_part handles
 * functional ones. Every index left out or shortened becomes a note, and whole indexes go to
 * written(). An index is added for an auto-increment column that no written clause leads with.
 * Each call rebuilds written() but appends to the notes.
 */
#include "mysql/sql_indexes_initializer.h"

#include <algorithm>

#include "mysql/sql_column_choice.h"
#include "mysql/sql_engine.h"
#include "mysql/sql_schema_extras.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_text.h"

namespace {

// The bytes of a number or date column in a key (text is counted by its characters).
int64_t fixed_key_bytes(const udb_column& column) {
    // Text returns 0 because sql_key_parts measures it in characters and gives it only the room
    // the fixed columns leave.
    return column.vartype() == VT_BSTR ? 0 : sql_row_bytes(column);
}

// "3,072"
std::u16string grouped(int64_t value) {
    // A comma goes in wherever a multiple of three digits remains: for "3072", at i = 1 there are
    // 4 - 1 = 3 left, giving "3,072".
    const std::string digits = std::to_string(value);
    std::u16string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out.push_back(u',');
        out.push_back(static_cast<char16_t>(digits[i]));
    }
    return out;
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
    // Each copy gets a name MySQL accepts and, unless functional, the MySQL names of its columns.
    for (const udb_index& source : indexes.without_repeats()) {
        udb_index index;
        index.name = source.name;
        // The replacement is registered as in use, so later generated names, the auto-increment
        // index's among them, cannot take it again.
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

std::vector<sql_key_part> sql_key_parts(const udb_schema& schema,
                                        const std::vector<std::u16string>& columns,
                                        std::u16string& refusal) {
    // Returns an empty vector and a reason at the first column that cannot be keyed; an empty
    // `columns` gives an empty vector with `refusal` empty.
    const sql_table_limits limits = sql_limits();
    std::vector<sql_key_part> parts;
    refusal.clear();
    int64_t fixed = 0;
    for (const std::u16string& name : columns) {
        const udb_column* column = schema.find_column(name);
        if (column == nullptr) {
            // The server would refuse the whole table.
            refusal = u"its column " + name + u" is not in the table";
            return {};
        }
        const VARTYPE type = column->vartype();
        if (type == VT_BLOB || type == VT_BLOB_OBJECT) {
            refusal = u"its column " + name + u" is binary data (BLOB)";
            return {};
        }
        sql_key_part part{column->name(), 0, false, 0};
        if (type == VT_BSTR) {
            // TEXT of unknown length counts as long as a key part may be.
            part.chars = column->size() > 0 ? column->size() : limits.varchar_chars;
            // A column that becomes TEXT rather than VARCHAR is always cut, even when its prefix
            // covers its whole length.
            part.b_text = !sql_is_varchar(*column);
            // A TEXT column is indexed by a prefix only, whatever its length.
            part.prefix =
                std::min<int64_t>(part.chars, limits.key_part_bytes / limits.bytes_per_char);
        } else {
            // Numbers and dates are summed in bytes and never shortened; only text gives way to
            // them.
            fixed += fixed_key_bytes(*column);
        }
        parts.push_back(part);
    }
    // Tested before the shares, because fixed columns alone over the limit leave the text nothing.
    if (fixed > limits.key_bytes) {
        refusal = u"its columns take more than the " + grouped(limits.key_bytes) +
                  u" bytes of a key on this server";
        return {};
    }
    // The text parts share what the numbers and dates leave of the key's length; a part shorter
    // than its share keeps its whole length and leaves the rest to the others.
    int64_t room = (limits.key_bytes - fixed) / limits.bytes_per_char;
    std::vector<sql_key_part*> text;
    for (sql_key_part& part : parts) {
        if (part.chars > 0)
            text.push_back(&part);
    }
    // Ascending order lets the short parts take less than their share first, so what they leave
    // enlarges the later, longer parts' shares.
    std::sort(text.begin(), text.end(),
              [](const sql_key_part* a, const sql_key_part* b) { return a->prefix < b->prefix; });
    for (size_t i = 0; i < text.size(); ++i) {
        const int64_t share = room / static_cast<int64_t>(text.size() - i);
        // Below one character the text cannot all fit, e.g. 1 character of room split between two
        // parts gives a share of 0.
        if (share < 1) {
            refusal = u"its columns take more than the " + grouped(limits.key_bytes) +
                      u" bytes of a key on this server";
            return {};
        }
        text[i]->prefix = std::min(text[i]->prefix, share);
        room -= text[i]->prefix;
    }
    return parts;
}

bool sql_key_part::b_cut() const {
    // Cut means the part becomes TEXT, which MySQL indexes only by prefix, or its prefix is
    // shorter than its declared length.
    return b_text || (chars > 0 && prefix < chars);
}

void sql_indexes_initializer::get_init_chunks(std::vector<std::u16string>& chunks) {
    tk_trace(2, "sql_indexes_initializer::get_init_chunks(n_indexes=%d)",
             static_cast<int>(m_indexes.size()));
    const sql_engine& engine = sql_engine::instance();
    const sql_table_limits limits = sql_limits();
    // The auto-increment column must lead some index the server actually gets (InnoDB refuses
    // the table otherwise), so only written indexes that start with it count.
    bool auto_covered = m_auto_name.empty();
    // Counts only clauses actually emitted, so indexes left out do not use up limits.indexes.
    size_t written = 0;
    m_written.clear();
    for (const udb_index& index : m_indexes) {
        tk_wtrace(2, u"Process index '%s'", index.name.c_str());
        const char16_t* kind = index.b_primary  ? udb_note_kind::primary_key
                               : index.b_unique ? udb_note_kind::unique_key
                                                : udb_note_kind::index;
        auto left_out = [&](const std::u16string& why) {
            tk_wtrace(2, u"Index '%s' is left out: %s", index.name.c_str(), why.c_str());
            m_notes.push_back({kind, index.name, m_table, why});
        };
        // Width is tested before the table's index count, so an index that is too wide is noted
        // for its width even when the table is also full.
        if (index.fields.size() > limits.key_columns) {
            left_out(u"it has more than " + grouped(static_cast<int64_t>(limits.key_columns)) +
                     u" columns");
            continue;
        }
        if (written >= limits.indexes) {
            left_out(u"the table has more than " + grouped(static_cast<int64_t>(limits.indexes)) +
                     u" indexes");
            continue;
        }
        // A spatial index is never recorded in written() and never covers the auto-increment
        // column.
        if (index.b_spatial) {
            std::u16string spatial = spatial_clause(index);
            if (!spatial.empty()) {
                chunks.push_back(std::move(spatial));
                ++written;
            }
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
        // The loop stops at the first unusable part; the half-built clause is then dropped with
        // only a functional_index note. A functional index neither counts as written nor covers
        // the auto-increment column.
        if (index.b_functional) {
            bool usable = true;
            for (size_t i = 0; i < index.fields.size() && usable; ++i) {
                bool column_part = false;
                const std::u16string part = functional_part(index.fields[i], column_part);
                usable = !part.empty();
                if (i > 0)
                    clause += u", ";
                clause += column_part ? engine.quote_name(part) : part;
            }
            if (!usable) {
                m_notes.push_back({udb_note_kind::functional_index, m_table + u"." + index.name});
                continue;
            }
        } else {
            std::u16string refusal;
            const std::vector<sql_key_part> parts = sql_key_parts(m_schema, index.fields, refusal);
            // Empty parts with an empty refusal come from an index without fields.
            if (parts.empty()) {
                left_out(refusal.empty() ? u"it has no columns" : refusal);
                continue;
            }
            std::u16string cut;
            for (size_t i = 0; i < parts.size(); ++i) {
                const sql_key_part& part = parts[i];
                if (i > 0)
                    clause += u", ";
                clause += engine.quote_name(part.column);
                // A cut part is written as column(prefix), e.g. `name`(650), and listed in the
                // note.
                if (part.b_cut()) {
                    clause += u"(" + tk_widen_ascii(std::to_string(part.prefix)) + u")";
                    if (!cut.empty())
                        cut += u", ";
                    cut += u"the first " + grouped(part.prefix) + u" characters of " + part.column;
                }
                // Only the leading part is compared, ignoring case, and a cut index still counts
                // as covering the column.
                if (i == 0 && !m_auto_name.empty() && tk_equal_nocase(part.column, m_auto_name)) {
                    tk_trace(2, "Got index for auto_increment field");
                    auto_covered = true;
                }
            }
            // A cut index is noted and kept out of written(), which holds only whole indexes.
            if (!cut.empty()) {
                std::u16string why = std::u16string(kind) + u" over " + cut;
                why +=
                    index.b_primary || index.b_unique
                        ? u": rows that differ only after them are refused as duplicates"
                        : u" (keys of this server hold " + grouped(limits.key_bytes) + u" bytes)";
                m_notes.push_back({udb_note_kind::prefix_key, index.name, m_table, why});
            } else {
                m_written.add(index);
            }
        }
        clause += u")";
        chunks.push_back(std::move(clause));
        ++written;
    }
    // Reached only when there is an auto-increment column and no written PRIMARY KEY, UNIQUE or
    // INDEX clause leads with it.
    if (!auto_covered) {
        tk_trace(2, "Creating index for auto-field");
        std::u16string name = m_auto_name;
        // The column's own name serves as the index name unless the validator refuses it or
        // another index already uses it.
        if (!m_validator->is_acceptable(name) || m_validator->is_duplicated(name)) {
            name = m_validator->get_safe_name(name);
        }
        chunks.push_back(u"INDEX " + engine.quote_name(name) + u" (" +
                         engine.quote_name(m_auto_name) + u")");
        udb_index index;
        index.name = name;
        index.fields.push_back(m_auto_name);
        // Recorded in written() like the other whole indexes, over the auto-increment column's
        // name.
        m_written.add(std::move(index));
    }
}

std::u16string sql_indexes_initializer::spatial_clause(const udb_index& index) {
    const sql_engine& engine = sql_engine::instance();
    // Only an index over exactly one column can qualify; any other count gives the first reason
    // below.
    const udb_column* column =
        index.fields.size() == 1 ? m_schema.find_column(index.fields[0]) : nullptr;
    std::u16string why;
    // The reasons are tried in order, and only the first that applies is noted.
    if (column == nullptr || !column->b_geometry()) {
        why = u"not over one geometry column";
    } else if (engine.server_version() < sql_version(4, 1, 0)) {
        why = u"the server has no spatial indexes";
    } else if (!column->b_not_null()) {
        // MySQL and MariaDB index only NOT NULL geometry columns.
        why = u"its column " + column->name() + u" allows NULL";
    }
    if (!why.empty()) {
        m_notes.push_back({udb_note_kind::spatial_index, index.name, m_table, why});
        return std::u16string();
    }
    return u"SPATIAL INDEX " + engine.quote_name(index.name) + u" (" +
           engine.quote_name(column->name()) + u")";
}

// Example: "\"ID\"" is a column part, while "UPPER(\"NAME\")" is an expression, since its quotes
// are not at its two ends alone.
std::u16string sql_indexes_initializer::functional_part(const std::u16string& part,
                                                        bool& column) const {
    // "NAME" alone is a column of the index; anything else an expression.
    column = part.size() > 2 && part.front() == u'"' && part.back() == u'"' &&
             part.find(u'"', 1) == part.size() - 1;
    // The MySQL name of a column of the table, or "" for a name that is none.
    auto column_name = [this](const std::u16string& name) {
        // Maps the source name to its MySQL name, then requires it in the schema; "" for an
        // unknown name makes a lone column part unusable.
        const std::u16string mapped = m_column_map.get_mapped_name(name, true);
        const udb_column* known = m_schema.find_column(mapped);
        return known == nullptr ? std::u16string() : known->name();
    };
    if (column)
        return column_name(part.substr(1, part.size() - 2));
    const uint32_t version = sql_engine::instance().server_version();
    std::u16string expression;
    // Servers without functional key parts get "" before any translation is tried, so the whole
    // index is left out with a note.
    if (!sql_features::has_functional_key_parts(version) ||
        !sql_translate_expression(part, column_name, expression)) {
        return {};
    }
    // MySQL requires each expression key part in its own parentheses.
    return u"(" + expression + u")";
}

/*
 * Builds the column clauses of one CREATE TABLE from a source schema. The constructor copies each
 * source column into m_schema, renaming any column the validator refuses and recording the
 * source-to-MySQL pair, then lets sql_fit_row turn wide text into TEXT where the row is too wide.
 * get_init_chunks walks m_schema and m_source side by side by position and composes each clause;
 * add_extras appends the insert-time default and the comment. Defaults and comments that cannot be
 * kept in full accumulate in m_notes, and m_auto_name is cleared and refilled on each call.
 */
#include "mysql/sql_schema_initializer.h"

#include "mysql/sql_column_choice.h"
#include "mysql/sql_engine.h"
#include "mysql/sql_schema_extras.h"
#include "mysql/sql_type_map.h"
#include "mysql/sql_util.h"
#include "toolkit/tk_exception.h"
#include "toolkit/tk_log.h"

namespace {

// The default the dump gives a column as text, or "" when it gives none (an empty text is NULL
// in Oracle; the time of the insert has a clause of its own).
std::u16string default_text(const udb_column& column) {
    const ole_variant& value = column.default_value();
    // Only a string default gives text here, so a non-string default that make_mysql_def_val
    // rejects is left out without a note.
    if (column.b_default_now() || value.is_empty() || value.vartype() != VT_BSTR) return {};
    return value.bstr();
}

}  // namespace

sql_schema_initializer::sql_schema_initializer(std::u16string table, const udb_schema& source,
                                               const udb_indexes& indexes,
                                               std::u16string& auto_name, bool script)
    : m_table(std::move(table)),
      m_schema(true),
      m_auto_name(auto_name),
      m_indexes(indexes),
      m_validator(sql_engine::instance().create_fn_validator(source)),
      m_source(source),
      m_script(script) {
    tk_trace(2, "sql_schema_initializer::ctor");
    for (const udb_column* column : m_source.columns()) {
        std::u16string name = column->name();
        const bool replaced = !m_validator->is_acceptable(name);
        if (replaced) {
            name = m_validator->get_safe_name(name);
        }
        auto copy = std::make_unique<udb_column>(*column);
        copy->set_name(name);
        tk_wtrace(2, u"GOT FIELD: name=%s, type=%d, flags=%d", name.c_str(),
                  static_cast<int>(copy->vartype()), copy->flags());
        m_schema.add(std::move(copy));
        if (replaced) {
            tk_wtrace(2, u"Store generated column name '%s'", name.c_str());
            m_validator->add_name_in_use(name);
            // This pair is what source_name and column_map read back; columns kept under their own
            // name have no pair.
            m_validator->add_mapped_pair(column->name(), name);
        }
        m_validator->add_reserved_name(name);
    }
    // Text columns of keys (the source's indexes, and the columns compared exactly: keys and the
    // ends of foreign keys) stay VARCHAR; other wide ones become TEXT while the row is too wide.
    sql_fit_row(m_schema, [this](const udb_column& column) {
        // The lambda sees MySQL names, but m_indexes knows source names, so a renamed column is
        // mapped back before the lookup.
        return column.b_text_binary() || m_indexes.is_idx_field(source_name(column.name()), false);
    });
}

std::u16string sql_schema_initializer::source_name(const std::u16string& name) const {
    // Linear scan over the renamed columns: if source X became Y, source_name("Y") gives "X", and
    // a name that was never renamed comes back unchanged.
    for (const auto& [source, mapped] : m_validator->mapped_pairs()) {
        if (mapped == name)
            return source;
    }
    return name;
}

sql_schema_initializer::~sql_schema_initializer() = default;

void sql_schema_initializer::get_init_chunks(std::vector<std::u16string>& chunks) {
    tk_trace(2, "sql_schema_initializer::get_init_chunks(n_columns=%d)",
             static_cast<int>(m_schema.size()));
    m_auto_name.clear();
    const sql_engine& engine = sql_engine::instance();
    const uint32_t version = engine.server_version();
    chunks.reserve(chunks.size() + m_schema.size());
    // Position i matches in both schemas because the constructor added the copies in source order;
    // index lookups below use the source name.
    for (size_t i = 0; i < m_schema.size(); ++i) {
        const udb_column& column = m_schema[i];
        const udb_column& source = *m_source.columns()[i];
        std::u16string chunk = engine.quote_name(column.name());
        chunk += u' ';
        chunk += get_native_type(column.vartype(), column.size(), column.flags());
        chunk += sql_text_clause(column);
        const bool in_primary = m_indexes.is_idx_field(source.name(), true);
        // Servers before not_null_index_columns also need NOT NULL on every indexed column;
        // primary key columns get it on any version.
        const bool in_index = version < sql_versions::not_null_index_columns &&
                              m_indexes.is_idx_field(source.name(), false);
        if (column.b_not_null() || column.b_auto() || in_primary || in_index) {
            chunk += u" NOT NULL";
        }
        // No DEFAULT for auto-increment, binary or TEXT columns; a text default dropped that way
        // is noted just below.
        const std::u16string def = can_have_def_value(column) ? make_mysql_def_val(column)
                                                               : std::u16string();
        tk_wtrace(1, u"got def value: %s", def.c_str());
        if (!def.empty()) {
            chunk += u" DEFAULT ";
            chunk += def;
        } else if (const std::u16string text = default_text(column); !text.empty()) {
            // A default the column type cannot take (a TEXT column, a value out of its range):
            // said, never dropped quietly.
            m_notes.push_back(
                {udb_note_kind::default_value, m_table + u"." + column.name() + u": " + text});
        }
        if (column.b_auto() && can_have_auto_num(column)) {
            // The clearing at the start of this method lets it run again, but a second
            // auto-increment column in one table fails here.
            TK_ASSERT(m_auto_name.empty());
            m_auto_name = column.name();
            chunk += u" AUTO_INCREMENT";
        }
        add_extras(column, chunk);
        chunks.push_back(std::move(chunk));
    }
}

void sql_schema_initializer::add_extras(const udb_column& column, std::u16string& chunk) {
    const uint32_t version = sql_engine::instance().server_version();
    if (column.b_default_now()) {
        // An empty clause means the column type or the server does not take the insert's time,
        // which is noted instead of dropped silently.
        const std::u16string now = sql_default_now_clause(column, version, m_script);
        if (now.empty()) {
            m_notes.push_back({udb_note_kind::default_value,
                               m_table + u"." + column.name() + u": the time of the insert"});
        }
        chunk += now;
    }
    bool cut = false;
    // A script's target server is unknown, so its comment limit follows sql_script_version rather
    // than the connected server.
    chunk += sql_column_comment_clause(column, m_script ? sql_script_version(version) : version,
                                       cut);
    if (cut) m_notes.push_back({udb_note_kind::comment_cut, m_table + u"." + column.name()});
}

bool sql_schema_initializer::can_have_auto_num(const udb_column& column) {
    tk_trace(1, "sql_schema_initializer::can_have_auto_num");
    const VARTYPE type = column.vartype();
    // Small integers, booleans and 64-bit integers; a column of any other type flagged auto gets
    // no AUTO_INCREMENT and leaves m_auto_name empty.
    return ole_is_small_integer_type(type) || type == VT_BOOL || type == VT_I8 || type == VT_UI8;
}

bool sql_schema_initializer::can_have_def_value(const udb_column& column) {
    tk_trace(1, "sql_schema_initializer::can_have_def_value");
    if (column.b_auto()) {
        tk_trace(2, "WARNING: auto_increment columns cannot have default value!");
        return false;
    }
    switch (column.vartype()) {
        case VT_BLOB:
        case VT_BLOB_OBJECT:
            return false;
        case VT_BSTR:
            // A text column takes a DEFAULT only while it stays VARCHAR; one that became TEXT does
            // not.
            return sql_is_varchar(column);
        default:
            return true;
    }
}

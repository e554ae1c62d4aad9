/*
 * Implements the MySQL destination: statements are built as UTF-16 text, turned into UTF-8 and
 * sent with mysql_real_query on the connection of the sql_connection it was made over. The
 * constructor fills the table list that stored_table_name searches for the server's spelling of a
 * name. create_table sends one CREATE TABLE and only then records the table's name, its column map
 * and, in m_key_indexes, its columns and written indexes. m_key_indexes is what marks a table as
 * created in this run: index_for_key and create_relationships use it to decide which foreign keys
 * are made and how their indexes are chosen. sql_limited_query streams a result in blocks of
 * block_size rows, keeping the result handle until it ends.
 */
#include "mysql/sql_database.h"

#include <cstdio>

#include "mysql/sql_column_choice.h"
#include "mysql/sql_engine.h"
#include "mysql/sql_exception.h"
#include "mysql/sql_indexes_initializer.h"
#include "mysql/sql_kept_keys.h"
#include "mysql/sql_recordset.h"
#include "mysql/sql_schema_extras.h"
#include "mysql/sql_schema_initializer.h"
#include "mysql/sql_tmp_recordset.h"
#include "toolkit/error_handler.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_text.h"

namespace {

// Converts a UTF-16 statement to the UTF-8 bytes that mysql_real_query is given; length is passed
// explicitly, so embedded NULs survive.
std::string utf8_of(std::u16string_view text) {
    std::string out;
    tk_append_utf8(out, text);
    return out;
}

// Names joined by ", ", each quoted.
std::u16string quoted_list(const sql_engine& engine, const std::vector<std::u16string>& names) {
    std::u16string out;
    // The separator goes before every name but the first: {a, b} gives quote(a) + ", " + quote(b);
    // an empty list gives an empty string.
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            out += u", ";
        }
        out += engine.quote_name(names[i]);
    }
    return out;
}

}  // namespace

sql_database::sql_database(std::u16string name, int32_t mode, sql_connection& link)
    : udb_database(std::move(name), mode), m_link(link) {
    tk_wtrace(2, u"sql_database::sql_database(%s, mode=%d)", this->name().c_str(), mode);
    // A null wildcard lists every table of the connection's current database; a null result means
    // the call failed, and the handle carries the error.
    MYSQL_RES* result = mysql_list_tables(connection(), nullptr);
    if (result == nullptr) {
        throw sql_exception(connection());
    }
    sql_tmp_recordset tables(result);
    std::vector<std::u16string> names;
    // Only the first column of each non-empty row, the table's name, is kept.
    for (tables.reset(); !tables.is_eof(); tables.next()) {
        udb_record* record = tables.get_item();
        if (record != nullptr && !record->empty()) {
            names.push_back((*record)[0].bstr());
        }
    }
    // This list is the one stored_table_name searches, so later statements use the names exactly
    // as the server reported them.
    set_table_names(std::move(names));
}

sql_database::~sql_database() = default;

std::unique_ptr<udb_recordset> sql_database::create_table(const std::u16string& name,
                                                          const udb_schema& schema,
                                                          const udb_indexes& indexes) {
    tk_wtrace(2, u"sql_database::create_table(%s)", name.c_str());
    TK_ASSERT((mode() & mode_no_new_tables) == 0);
    // In append mode an existing table is reopened under its stored spelling instead of being
    // created.
    if (is_table_exist(name)) {
        TK_ASSERT((mode() & mode_append) != 0);
        return get_table(stored_table_name(name), open_append);
    }
    const sql_engine& engine = sql_engine::instance();
    std::u16string statement = u"CREATE TABLE " + engine.quote_name(name) + u" (";
    std::u16string auto_name;
    // auto_name is an out-value of the column initializer; when it comes back non-empty the index
    // clauses are built even if `indexes` is empty.
    sql_schema_initializer columns(name, schema, indexes, auto_name);
    std::vector<std::u16string> chunks;
    columns.get_init_chunks(chunks);
    // Column chunks are joined by ", ": chunks {A, B} give "CREATE TABLE `t` (A, B".
    for (size_t i = 0; i < chunks.size(); ++i) {
        if (i > 0) {
            statement += u", ";
        }
        statement += chunks[i];
    }
    std::vector<udb_object_note> notes = columns.notes();
    udb_indexes written;
    if (!indexes.empty() || !auto_name.empty()) {
        sql_indexes_initializer index_clauses(columns.schema(), indexes, auto_name,
                                              columns.column_map(), name);
        std::vector<std::u16string> index_chunks;
        index_clauses.get_init_chunks(index_chunks);
        // Each index clause follows the column clauses, so each gets a leading ", ".
        for (const std::u16string& chunk : index_chunks) {
            statement += u", ";
            statement += chunk;
        }
        notes.insert(notes.end(), index_clauses.notes().begin(), index_clauses.notes().end());
        // Only the indexes actually written are recorded, so foreign keys later judge against what
        // the table really has.
        written = index_clauses.written();
    }
    statement += u")";
    // For example a server above engine_keyword asked for InnoDB gets " ENGINE=InnoDB" before the
    // charset clause.
    statement += table_option_clause(engine.server_version(), engine.table_type());
    statement += sql_table_charset_clause();
    const std::string text = utf8_of(statement);
    tk_trace(2, "Run SQL query: %s\n", text.c_str());
    // Throwing here, before any bookkeeping, keeps the table list, names map and key indexes
    // unchanged when the server refuses.
    if (mysql_real_query(connection(), text.data(), text.size()) != 0) {
        throw sql_exception(connection());
    }
    add_table_name(name);
    names_map().add_fn_map(name, columns.column_map());
    // Registering the table in m_key_indexes marks it as created in this run; create_relationships
    // only makes keys for such child tables.
    m_key_indexes.add_table(name, columns.schema(), written);
    // Notes from both initializers are reported only once the table exists.
    for (udb_object_note& note : notes) note_left_out(std::move(note));
    return get_table(name, open_created);
}

void sql_database::finish_table(const std::u16string& table, const udb_recordset& source) {
    tk_wtrace(2, u"sql_database::finish_table(%s)", table.c_str());
    // An unlisted table yields an empty name and nothing is altered.
    const std::u16string stored = stored_table_name(table);
    if (stored.empty()) return;
    const sql_engine& engine = sql_engine::instance();
    const std::u16string alter = u"ALTER TABLE " + engine.quote_name(stored) + u" ";
    bool cut = false;
    const std::u16string comment =
        sql_table_comment_clause(source.comment(), engine.server_version(), cut);
    if (cut) note_left_out(udb_note_kind::comment_cut, table);
    // A refused comment is only traced; the table and the checks below are unaffected.
    if (!comment.empty() && !query(alter + comment.substr(1))) {
        tk_trace(2, "The table's comment was refused: %s", mysql_error(connection()));
    }
    const bool enforced = sql_features::enforces_checks(engine.server_version());
    // Maps a source column to the MySQL name stored for it in this table; a column the source
    // schema does not know gives an empty string.
    auto column_name = [this, &stored, &source](const std::u16string& column) {
        const udb_column* known = source.schema().find_column(column);
        return known == nullptr ? std::u16string()
                                : names_map().get_fn_mapped_name(stored, known->name(), true);
    };
    for (const udb_check& check : source.checks()) {
        // The check is named for notes as "table.name", or "table.(condition)" when unnamed, e.g.
        // orders.(qty > 0).
        const std::u16string what =
            table + u"." + (check.name.empty() ? u"(" + check.condition + u")" : check.name);
        if (!enforced) {
            note_left_out(udb_note_kind::check_not_enforced, what);
            continue;
        }
        const std::u16string clause = sql_check_clause(check, column_name);
        // An empty clause means sql_check_clause could not express the condition; nothing is sent.
        if (clause.empty()) {
            note_left_out(udb_note_kind::check_refused,
                          what + u": the condition does not translate");
        } else if (!query(alter + clause)) {
            // The server's text is copied before tracing so the note carries the same message; the
            // loop goes on with the next check.
            const std::string server_text = mysql_error(connection());
            tk_trace(2, "CHECK refused: %s", server_text.c_str());
            note_left_out(udb_note_kind::check_refused, what + u": " + tk_from_utf8(server_text));
        }
    }
}

std::u16string sql_database::table_option_clause(uint32_t server_version, int32_t table_type) {
    // The keyword test is strictly above engine_keyword while the InnoDB test is at-or-above
    // innodb_tables; any other table_type, or an older server, gives MyISAM.
    std::u16string clause = server_version > sql_versions::engine_keyword ? u" ENGINE=" : u" TYPE=";
    clause += server_version >= sql_versions::innodb_tables && table_type == sql_engine::innodb
                  ? u"InnoDB"
                  : u"MyISAM";
    return clause;
}

bool sql_database::delete_tab(const std::u16string& name) {
    tk_wtrace(2, u"sql_database::delete_tab (%s)", name.c_str());
    TK_ASSERT((mode() & mode_no_new_tables) == 0);
    // The stored spelling is needed because the server may compare table names with case.
    const std::u16string stored = stored_table_name(name);
    TK_ASSERT(!stored.empty());
    const std::string text = utf8_of(u"DROP TABLE " + sql_engine::instance().quote_name(stored));
    if (mysql_real_query(connection(), text.data(), text.size()) != 0) {
        throw sql_exception(connection());
    }
    // The base class forgets the name only after the DROP succeeded; a refusal throws first and
    // the list stays.
    return udb_database::delete_tab(name);
}

std::unique_ptr<udb_recordset> sql_database::get_table(const std::u16string& name,
                                                       int32_t /*open_flags*/) {
    tk_wtrace(2, u"sql_database::get_table (%s)", name.c_str());
    const std::u16string stored = stored_table_name(name);
    TK_ASSERT(!stored.empty());
    return std::make_unique<sql_recordset>(*this, stored, relationships());
}

std::unique_ptr<udb_recordset> sql_database::get_query(const std::u16string& name,
                                                       const std::u16string& query_text,
                                                       int32_t /*reserved*/) {
    return std::make_unique<sql_recordset>(*this, name, query_text, relationships());
}

bool sql_database::query(const std::u16string& statement) {
    tk_wtrace(2, u"sql_database::query(%s)", statement.c_str());
    const std::string text = utf8_of(statement);
    // A failure returns false without reading the error; callers read mysql_error on the
    // connection themselves.
    if (mysql_real_query(connection(), text.data(), text.size()) != 0) {
        return false;
    }
    // A non-zero field count means the statement produced a result set, which must be taken off
    // the connection before the next statement; freeing it discards its rows.
    if (mysql_field_count(connection()) != 0) {
        if (MYSQL_RES* result = mysql_use_result(connection())) {
            mysql_free_result(result);
        }
    }
    return true;
}

std::unique_ptr<udb_recordset> sql_database::query_records(const std::u16string& statement) {
    tk_wtrace(2, u"sql_database::query(%s)", statement.c_str());
    const std::string text = utf8_of(statement);
    if (mysql_real_query(connection(), text.data(), text.size()) != 0) {
        throw sql_exception(connection());
    }
    // mysql_use_result returns null both for a statement without rows and for a failure; only the
    // error number tells them apart.
    MYSQL_RES* result = mysql_use_result(connection());
    if (mysql_errno(connection()) != 0) {
        if (result != nullptr) {
            mysql_free_result(result);
        }
        throw sql_exception(connection());
    }
    // No result and no error: the statement produced no rows, for example an UPDATE.
    if (result == nullptr) {
        return nullptr;
    }
    return std::make_unique<sql_tmp_recordset>(result);
}

void sql_database::create_fk_index_if(const std::u16string& table,
                                      const std::vector<std::u16string>& columns) {
    tk_wtrace(2, u"sql_database::create_fk_index_if(%s)", table.c_str());
    // The key names source columns, the table's indexes hold MySQL names: compare the MySQL
    // names, or a column that got a safe name would get a second index.
    std::vector<std::u16string> mapped;
    mapped.reserve(columns.size());
    for (const std::u16string& column : columns) {
        // Mapped in the order given, so the index and the comparison list the columns in the key's
        // order.
        mapped.push_back(names_map().get_fn_mapped_name(table, column, true));
    }
    {
        // The block ends the structure cursor's life before the ALTER TABLE below is sent on the
        // same connection.
        const std::unique_ptr<udb_recordset> structure = get_table(table, open_structure);
        tk_trace(1, "udb_indexes::has_index_on_fields");
        if (structure->indexes().has_index_on_fields(mapped)) {
            tk_wtrace(2, u"Child index for table '%s' exists", table.c_str());
            return;
        }
    }
    const sql_engine& engine = sql_engine::instance();
    const std::u16string statement = u"ALTER TABLE " + engine.quote_name(table) + u" ADD INDEX (" +
                                     quoted_list(engine, mapped) + u")";
    // A refused index is only traced: the foreign key is still attempted and the server decides.
    if (!query(statement)) {
        tk_trace(2, "Error while creating index for FK:\n%s\n", mysql_error(connection()));
    }
}

bool sql_database::index_for_key(const std::u16string& table,
                                 const std::vector<std::u16string>& source_columns,
                                 const std::vector<std::u16string>& columns,
                                 std::u16string& refusal) {
    // A table not created in this run is asked directly; create_fk_index_if takes source names
    // because it maps them itself.
    if (!m_key_indexes.knows(table)) {
        create_fk_index_if(table, source_columns);
        return true;
    }
    // A table created here is judged from its recorded columns and written indexes, without asking
    // the server; refused fills `refusal`.
    switch (m_key_indexes.index_for_key(table, columns, refusal)) {
        case sql_key_indexes::need::refused:
            tk_wtrace(2, u"No index for a foreign key of table '%s': %s", table.c_str(),
                      refusal.c_str());
            return false;
        case sql_key_indexes::need::add_index: {
            const sql_engine& engine = sql_engine::instance();
            if (!query(u"ALTER TABLE " + engine.quote_name(table) + u" ADD INDEX (" +
                       quoted_list(engine, columns) + u")")) {
                tk_trace(2, "Error while creating index for FK:\n%s\n", mysql_error(connection()));
            }
            return true;
        }
        // Any other outcome needs no statement: a fitting index is already there.
        default:
            return true;
    }
}

std::u16string sql_database::stored_table_name(const std::u16string& name) const {
    // Existence is tested first; the loop then returns the listed spelling, e.g. "Orders" asked
    // while the list holds "orders" returns "orders".
    if (!is_table_exist(name)) {
        return std::u16string();
    }
    for (const std::u16string& table : table_names()) {
        if (tk_equal_nocase(table, name)) {
            return table;
        }
    }
    return std::u16string();
}

void sql_database::create_relationships(const std::vector<udb_relationship>& relationships) {
    tk_trace(2, "sql_database::create_relationships");
    tk_trace(3, "Converting foreign keys");
    const sql_engine& engine = sql_engine::instance();
    // Older servers return before foreign-key checks are touched, so nothing needs restoring.
    if (engine.server_version() < sql_versions::innodb_default) {
        tk_trace(2, "This version of MySQL doesn't support Foreign Keys");
        return;
    }
    // With the checks off the server does not test the rows already loaded when each key is added;
    // a failure to turn them off is only traced.
    if (!query(u"SET FOREIGN_KEY_CHECKS = 0")) {
        tk_trace(2, "Cannot turn OFF foreign key check: %s", mysql_error(connection()));
    }
    // The checks come back on whatever way the loop ends (the user may stop the run).
    struct checks_on {
        // The guard is built after the SET above, so it restores the checks even when turning them
        // off failed.
        sql_database& db;
        ~checks_on() {
            if (!db.query(u"SET FOREIGN_KEY_CHECKS = 1")) {
                tk_trace(2, "Cannot turn ON foreign key check: %s", mysql_error(db.connection()));
            }
        }
    } restore{*this};

    for (const udb_relationship& key : relationships) {
        tk_wtrace(3, u"Processing '%s'", key.name.c_str());
        // The names as the database spells them: table names compare ignoring case, but the
        // server may not (table names are file names on Linux).
        const std::u16string child =
            stored_table_name(names_map().get_tn_mapped_name(key.child_table, false));
        const std::u16string parent =
            stored_table_name(names_map().get_tn_mapped_name(key.parent_table, false));
        // A key whose child or parent table is not in the database is noted and skipped.
        if (child.empty() || parent.empty()) {
            note_left_out(udb_note_kind::foreign_key_without_table,
                          key.child_table + u"." + key.name);
            continue;
        }
        // Over an existing database (overwritten tables, skipped ones, a merge) a table that was
        // there before keeps its own keys, also those that point at a table created again (the
        // server keeps them while foreign-key checks are off): only the keys of the tables this
        // run created are made.
        if (!m_key_indexes.knows(child)) {
            tk_wtrace(2, u"Table '%s' was not created in this run: it keeps its keys",
                      child.c_str());
            continue;
        }
        std::vector<std::u16string> child_columns;
        for (const std::u16string& column : key.child_fields) {
            child_columns.push_back(names_map().get_fn_mapped_name(child, column, true));
        }
        std::vector<std::u16string> parent_columns;
        for (const std::u16string& column : key.parent_fields) {
            parent_columns.push_back(names_map().get_fn_mapped_name(parent, column, true));
        }
        // Each end needs an index that leads with its columns whole: the tables created in this
        // run are decided as a script decides them (a key no index can serve is left out, said);
        // a table that was there before is asked.
        std::u16string refusal;
        // The parent end is settled before the child end; a refusal at either leaves the key out,
        // with a note saying which end could not be indexed.
        if (!index_for_key(parent, key.parent_fields, parent_columns, refusal)) {
            note_left_out({udb_note_kind::foreign_key, key.name.empty() ? u"(unnamed)" : key.name,
                           child, u"the referenced columns of " + parent + u" " + refusal});
            continue;
        }
        if (!index_for_key(child, key.child_fields, child_columns, refusal)) {
            note_left_out({udb_note_kind::foreign_key, key.name.empty() ? u"(unnamed)" : key.name,
                           child, u"its columns " + refusal});
            continue;
        }
        std::u16string statement = u"ALTER TABLE " + engine.quote_name(child) + u" ADD";
        // An unnamed key lets the server choose the name: "CONSTRAINT ``" would be refused.
        if (!key.name.empty()) {
            statement += u" CONSTRAINT " + engine.quote_name(key.name);
        }
        statement += u" FOREIGN KEY(" + quoted_list(engine, child_columns) + u") REFERENCES " +
                     engine.quote_name(parent) + u"(" + quoted_list(engine, parent_columns) + u")";
        // The ON DELETE action is appended as the key carries it.
        if (!key.on_delete.empty()) statement += u" ON DELETE " + key.on_delete;
        if (query(statement)) {
            count_foreign_key(true);
            continue;
        }
        const std::string server_text = mysql_error(connection());
        // No later key can arrive either: the run ends with one report of the lost connection.
        sql_exception failure(server_text, mysql_errno(connection()));
        if (failure.b_connection_lost()) throw failure;
        count_foreign_key(false);
        tk_trace(2, "Error while creating FK:\n%s\n", server_text.c_str());
        note_left_out({udb_note_kind::foreign_key, key.name.empty() ? u"(unnamed)" : key.name,
                       child, u"refused by the server: " + tk_from_utf8(server_text)});
        // Without an error handler the refusal is only counted and noted.
        error_handler* handler = error_handler::instance_if_any();
        if (handler == nullptr) {
            continue;
        }
        std::string detail = "Foreign key '";
        // The context names the key, or the child table when the key is unnamed: "Foreign key
        // 'fk_x' of table orders".
        tk_append_utf8(detail, key.name.empty() ? child : key.name);
        detail += "' of table ";
        tk_append_utf8(detail, child);
        handler->context() = detail;
        handler->handle(
            tk_exception("The foreign key could not be created (" + server_text +
                             "). The table and its rows are in place; add the key by hand once "
                             "the cause is repaired. See \"Troubleshooting\" in the README of "
                             "Veltrane.",
                         0),
            false);
    }
    // The keys the tables kept hold towards the tables created again, or they are named.
    if (engine.server_version() >= sql_version(5, 0, 0)) {
        // The predicate tells sql_broken_kept_keys which tables were created in this run; each key
        // it returns is noted with its table and reason.
        for (sql_kept_key& key : sql_broken_kept_keys(
                 connection(),
                 [this](const std::u16string& t) { return m_key_indexes.knows(t); })) {
            note_left_out({udb_note_kind::foreign_key, std::move(key.name), std::move(key.table),
                           std::move(key.reason)});
        }
    }
}

sql_database::sql_limited_query::sql_limited_query(sql_database& database,
                                                   const std::u16string& name_or_query,
                                                   int32_t offset, int32_t count, bool is_query) {
    tk_trace(1, "sql_database::sql_limited_query::sql_limited_query");
    std::string statement;
    // A query's text is sent whole: count is unused and the offset becomes rows to skip in
    // store_to.
    if (is_query) {
        // A query's own text has no LIMIT of ours: its first rows are skipped while storing.
        tk_append_utf8(statement, name_or_query);
        m_skip = offset;
    } else {
        char limit[64];
        // offset 500 and count 256 give " LIMIT 500,256"; 64 bytes hold two longs with the
        // keywords.
        std::snprintf(limit, sizeof limit, " LIMIT %ld,%ld", static_cast<long>(offset),
                      static_cast<long>(count));
        statement = "SELECT * FROM ";
        sql_engine::instance().append_quoted_name(statement, name_or_query);
        statement += limit;
    }
    MYSQL* connection = database.connection();
    if (mysql_real_query(connection, statement.data(), statement.size()) != 0) {
        throw sql_exception(connection);
    }
    // The result streams from the server, so the connection stays busy with it until the
    // destructor frees it.
    m_result = mysql_use_result(connection);
    if (m_result == nullptr) {
        throw sql_exception(connection);
    }
}

sql_database::sql_limited_query::~sql_limited_query() {
    if (m_result != nullptr) {
        mysql_free_result(m_result);
    }
}

size_t sql_database::sql_limited_query::store_to(block& rows) {
    tk_trace(1, "sql_database::sql_limited_query::store_to");
    // Records of the previous call are released first, so none of them survives a refill.
    for (auto& row : rows) {
        row.reset();
    }
    const unsigned int n_fields = mysql_num_fields(m_result);
    const MYSQL_FIELD* fields = mysql_fetch_fields(m_result);
    // Skipping happens on the first call only, as m_skip stays at zero afterwards; a result with
    // fewer rows than the offset returns 0.
    for (; m_skip > 0; --m_skip) {
        if (mysql_fetch_row(m_result) == nullptr) {
            return 0;
        }
    }
    size_t stored = 0;
    // At most block_size rows per call; a return of 0 means the result is exhausted.
    while (stored < block_size) {
        MYSQL_ROW row = mysql_fetch_row(m_result);
        if (row == nullptr) {
            break;
        }
        // The lengths let each record hold values containing NUL bytes.
        rows[stored++] =
            std::make_unique<sql_record>(row, mysql_fetch_lengths(m_result), fields, n_fields);
    }
    return stored;
}

bool sql_database::known_srids(std::set<uint32_t>& ids) {
    const sql_engine& engine = sql_engine::instance();
    // MariaDB and servers below 8.0 return false with ids untouched.
    if (engine.b_mariadb() || engine.server_version() < sql_version(8, 0, 0))
        return false;
    ids.clear();
    auto rows =
        query_records(u"SELECT SRS_ID FROM INFORMATION_SCHEMA.ST_SPATIAL_REFERENCE_SYSTEMS");
    // A statement that produced no result set also returns false.
    if (!rows)
        return false;
    for (rows->reset(); !rows->is_eof(); rows->next()) {
        const udb_record* row = rows->get_item();
        if (row == nullptr || row->size() == 0)
            continue;
        ole_variant id = (*row)[0];
        // Each value is converted to a 64-bit integer and narrowed to uint32_t; a value that does
        // not convert is skipped.
        try {
            id.change_type(VT_I8);
            ids.insert(static_cast<uint32_t>(id.i8()));
        } catch (const std::exception&) {
            // Not a number: no SRID.
        }
    }
    return true;
}

#include "mysql/dmp_database.h"

#include <cstdio>
#include <ctime>

#include "model/udb_validator.h"
#include "mysql/dmp_recordset.h"
#include "mysql/sql_column_choice.h"
#include "mysql/sql_engine.h"
#include "mysql/sql_indexes_initializer.h"
#include "mysql/sql_key_indexes.h"
#include "mysql/sql_schema_extras.h"
#include "mysql/sql_schema_initializer.h"
#include "mysql/sql_util.h"
#include "toolkit/tk_exception.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_text.h"

namespace {

// The versions the script's two syntaxes stand for.
constexpr uint32_t new_syntax_version = 0x40100;  // 4.1.0
constexpr uint32_t old_syntax_version = 0x31401;  // 3.20.1

// A name inside a comment line: a line break in it would end the comment and turn the rest of
// the name into a statement, so line breaks become spaces.
std::string comment_text(const std::u16string& text) {
    std::string out = tk_to_utf8(text);
    for (char& c : out) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    return out;
}

// Today's local date as month/day/year.
std::string local_date() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    if (localtime_r(&now, &parts) == nullptr) {
        return std::string();
    }
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", parts.tm_mon + 1, parts.tm_mday,
                  parts.tm_year + 1900);
    return text;
}

bool is_path_separator(char16_t c) {
    return c == u'/' || c == u'\\';
}

// The file's name without its folder.
std::u16string base_name_of(const std::u16string& path) {
    for (size_t i = path.size(); i > 0; --i) {
        if (is_path_separator(path[i - 1]))
            return path.substr(i);
    }
    return path;
}

}  // namespace

dmp_database::dmp_database(std::u16string path, const dmp_settings& settings, sql_engine& engine)
    : udb_database(path, mode_no_new_tables),
      m_file(path),
      m_settings(settings),
      m_engine(engine),
      m_line_end(settings.line_end()) {
    tk_wtrace(2, u"dmp_database::ctor(%s)", path.c_str());
    m_engine.set_server_version(m_settings.b_new_ver ? new_syntax_version : old_syntax_version);
    // A new-syntax script keeps every character (utf8mb4) and the fractions of a second: it is
    // for MySQL 5.6.4 and MariaDB 5.3 on. The old syntax keeps the limits of its servers.
    m_engine.set_capabilities(m_settings.b_new_ver, m_settings.b_new_ver, m_settings.b_new_ver,
                              m_settings.b_new_ver);
    tk_trace(1, "b_new_ver=%d", m_settings.b_new_ver ? 1 : 0);
    // A new script has no lock open, whatever an earlier script left behind.
    m_engine.set_lock_open(false);
    if (m_settings.b_ins_comments) {
        write_header();
    }
    if (m_settings.b_new_ver) {
        write_character_set();
    }
    write_session_settings(true);
    if (m_settings.b_create_db && m_settings.b_create_tab) {
        write_create_database();
    }
}

dmp_database::~dmp_database() {
    if (!m_file.is_open()) {
        return;
    }
    try {
        finish();
    } catch (const tk_exception& e) {
        tk_trace(3, "Cannot finish the MySQL script: %s", e.what());
    }
    m_engine.set_lock_open(false);
}

void dmp_database::close() {
    if (m_file.is_open()) {
        finish();
    }
    m_file.close();
}

void dmp_database::finish() {
    close_lock();
    if (!m_finished) {
        m_finished = true;
        write_session_settings(false);
    }
}

void dmp_database::write_header() {
    std::string text = "# File name: ";
    text += comment_text(name());
    line(text);
    line("# Creation date: " + local_date());
    line("# Created by " + comment_text(tk_from_utf8(m_settings.title)));
    line("# --------------------------------------------------");
    // How to replay it: a script that creates its database needs none on the command line.
    line(m_settings.b_create_db && m_settings.b_create_tab
             ? "# Replay it with: mariadb -u USER -p < " + comment_text(base_name_of(name()))
             : "# Replay it into a database with: mariadb -u USER -p DATABASE < " +
                   comment_text(base_name_of(name())));
    if (!m_settings.b_new_ver) {
        line("# MySQL syntax before 4.1: no character sets (text is written as UTF-8 bytes), no "
             "fractions of seconds (they are cut), no foreign keys.");
    }
}

// The script is UTF-8, whatever character set the client that replays it defaults to: without
// these lines a client set to latin1 would store every non-ASCII character as two or three wrong
// ones. 4.1 to 5.5.2 servers run the first line only (they have no utf8mb4); 5.5.3 and later run
// both and end with the 4-byte set.
void dmp_database::write_character_set() {
    line("/*!40101 SET NAMES utf8 */;");
    line("/*!50503 SET NAMES utf8mb4 */;");
}

// As mysqldump does: the replay runs without per-row key checks and commits once per table (and
// once after its first statement, see end_statement), and the session gets its own settings back
// at the end. Servers before 4.0.14 skip the commented statements and run with their defaults.
void dmp_database::write_session_settings(bool at_start) {
    if (at_start) {
        line("/*!40014 SET @OLD_UNIQUE_CHECKS=@@UNIQUE_CHECKS, UNIQUE_CHECKS=0 */;");
        line("/*!40014 SET @OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0 */;");
        line("/*!40014 SET @OLD_AUTOCOMMIT=@@AUTOCOMMIT, AUTOCOMMIT=0 */;");
        // The literals are written with backslash escapes: a server set to NO_BACKSLASH_ESCAPES
        // (or ANSI_QUOTES) would read them otherwise. A 0 in an AUTO_INCREMENT column stays 0.
        line("/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */;");
    } else {
        line("/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;");
        line("/*!40014 SET AUTOCOMMIT=@OLD_AUTOCOMMIT */;");
        line("/*!40014 SET FOREIGN_KEY_CHECKS=@OLD_FOREIGN_KEY_CHECKS */;");
        line("/*!40014 SET UNIQUE_CHECKS=@OLD_UNIQUE_CHECKS */;");
    }
}

std::u16string dmp_database::database_name_of(const std::u16string& path) {
    std::u16string file = base_name_of(path);
    const size_t dot = file.rfind(u'.');
    if (dot != std::u16string::npos) {
        file.resize(dot);
    }
    return file;
}

void dmp_database::write_create_database() {
    std::u16string db =
        m_settings.database.empty() ? database_name_of(name()) : tk_from_utf8(m_settings.database);
    // The file name need not make a valid database name (a space on an old server, a dot on a
    // new one): the replay would stop at the first statement. Such a name gets a safe one.
    const std::unique_ptr<udb_validator> validator = m_engine.create_dn_validator();
    if (!validator->is_acceptable(db)) {
        const std::u16string safe = validator->get_safe_name(db);
        tk_wtrace(2, u"Database name '%s' replaced by '%s'", db.c_str(), safe.c_str());
        db = safe;
    }
    const std::string q = quoted(db);
    line();
    if (m_settings.b_drop_db)
        line("DROP DATABASE IF EXISTS " + q + ";");
    line("CREATE DATABASE IF NOT EXISTS " + q + ";");
    line("USE " + q + ";");
}

void dmp_database::comment_block(const char* title, const std::u16string& table) {
    line();
    line("#");
    line(std::string("# ") + title + " '" + comment_text(table) + "'");
    line("#");
    line();
}

void dmp_database::append_row(std::string_view head, std::string_view values) {
    m_rows_committed = false;
    if (m_settings.b_one_row_insert) {
        m_file.write(head);
        m_file.write(values);
        m_statement_bytes = head.size() + values.size();
        end_statement();
        return;
    }
    // The statement ends before it would pass the bound (";" included); a row longer than the
    // bound on its own still goes whole, alone in its statement.
    if (m_statement_bytes > 0 &&
        m_statement_bytes + 2 + values.size() + 1 > m_settings.insert_bytes) {
        end_statement();
    }
    if (m_statement_bytes == 0) {
        m_file.write(head);
        m_statement_bytes = head.size();
    } else {
        m_file.write(", ");
        m_statement_bytes += 2;
    }
    m_file.write(values);
    m_statement_bytes += values.size();
}

void dmp_database::end_statement() {
    if (m_statement_bytes > 0) {
        m_statement_bytes = 0;
        m_file.write(";");
        m_file.write(m_line_end);
        if (m_first_statement) {
            // The table's first statement is committed on its own. MariaDB (10.6 on) loads a
            // table that is empty when a transaction starts in one sorted pass at the commit while
            // unique and foreign-key checks are off; for a large table that pass takes twice the
            // time of ordinary inserts. Once this commit has made the table non-empty, the rest
            // of its rows go as ordinary inserts in one transaction.
            m_first_statement = false;
            line("COMMIT;");
            m_rows_committed = true;
        }
    }
}

void dmp_database::close_lock() {
    end_statement();
    if (!m_rows_table.empty()) {
        if (m_keys_disabled) {
            line("/*!40000 ALTER TABLE " + m_rows_table + " ENABLE KEYS */;");
        }
        if (!m_rows_committed) line("COMMIT;");
        m_rows_table.clear();
        m_keys_disabled = false;
        m_first_statement = false;
    }
    if (m_engine.b_lock_open()) {
        m_engine.set_lock_open(false);
        line("UNLOCK TABLES;");
    }
}

void dmp_database::line(std::string_view text) {
    m_file.write(text);
    m_file.write(m_line_end);
}

std::string dmp_database::quoted(std::u16string_view name) const {
    std::string out;
    m_engine.append_quoted_name(out, name);
    return out;
}

std::unique_ptr<udb_recordset> dmp_database::create_table(const std::u16string& name,
                                                          const udb_schema& schema,
                                                          const udb_indexes& indexes) {
    tk_wtrace(2, u"dmp_database::create_table(%s)", name.c_str());
    TK_ASSERT(!is_table_exist(name));
    close_lock();
    const std::string q = quoted(name);
    const std::string& le = m_line_end;
    if (m_settings.b_create_tab) {
        if (m_settings.b_ins_comments) {
            comment_block("Table structure for table", name);
        }
        line("DROP TABLE IF EXISTS " + q + ";");
    }

    std::u16string auto_name;
    sql_schema_initializer columns(name, schema, indexes, auto_name, true);
    std::vector<std::u16string> chunks;
    columns.get_init_chunks(chunks);
    std::vector<udb_object_note> notes = columns.notes();
    std::string statement = "CREATE TABLE " + q + " (" + le;
    for (size_t i = 0; i < chunks.size(); ++i) {
        if (i > 0) {
            statement += ",";
            statement += le;
        }
        statement += "  ";
        tk_append_utf8(statement, chunks[i]);
    }
    udb_indexes written;
    if (!columns.schema().empty()) {
        sql_indexes_initializer index_clauses(columns.schema(), indexes, auto_name,
                                              columns.column_map(), name);
        std::vector<std::u16string> index_chunks;
        index_clauses.get_init_chunks(index_chunks);
        notes.insert(notes.end(), index_clauses.notes().begin(), index_clauses.notes().end());
        written = index_clauses.written();
        for (const std::u16string& chunk : index_chunks) {
            statement += ",";
            statement += le;
            statement += "  ";
            tk_append_utf8(statement, chunk);
        }
    }
    tk_trace(1, "Right before inserting CREATE TABLE statement");
    statement += le;
    statement += ")";
    if (m_settings.b_new_ver) {
        tk_trace(1, "New version of dump file");
        statement +=
            m_engine.table_type() == sql_engine::innodb ? " ENGINE=InnoDB" : " ENGINE=MyISAM";
        tk_append_utf8(statement, sql_table_charset_clause());
    } else {
        tk_trace(1, "Old version of dump file");
        statement += " TYPE=MyISAM";
    }
    if (m_settings.b_create_tab) {
        statement += ";";
        line(statement);
    }

    if (m_settings.b_ins_comments) {
        comment_block("Dumping data for table", name);
    }
    if (m_settings.b_add_lock) {
        line("LOCK TABLES " + q + " WRITE;");
        m_engine.set_lock_open(true);
    }
    // MyISAM builds its non-unique indexes once after the rows instead of row by row.
    m_rows_table = q;
    m_keys_disabled = !m_settings.b_new_ver || m_engine.table_type() != sql_engine::innodb;
    m_first_statement = !m_keys_disabled;
    m_rows_committed = false;
    if (m_keys_disabled) {
        line("/*!40000 ALTER TABLE " + q + " DISABLE KEYS */;");
    }

    add_table_name(name);
    names_map().add_fn_map(name, columns.column_map());
    m_key_indexes.add_table(name, columns.schema(), written);
    for (udb_object_note& note : notes) note_left_out(std::move(note));
    tk_wtrace(1, u"dmp_recordset::dmp_recordset(%s)", name.c_str());
    return std::make_unique<dmp_recordset>(*this, name, columns.schema());
}

std::unique_ptr<udb_recordset> dmp_database::get_table(const std::u16string&, int32_t) {
    TK_FAIL();
}

std::unique_ptr<udb_recordset> dmp_database::get_query(const std::u16string&, const std::u16string&,
                                                       int32_t) {
    return nullptr;
}

bool dmp_database::query(const std::u16string&) {
    return false;
}

std::unique_ptr<udb_recordset> dmp_database::query_records(const std::u16string& statement) {
    close_lock();
    std::string out;
    tk_append_utf8(out, statement);
    out += ";";
    out += m_line_end;
    m_file.write(out);
    return nullptr;
}

std::u16string dmp_database::created_name(const std::u16string& table) const {
    for (const std::u16string& name : table_names()) {
        if (tk_equal_nocase(name, table)) {
            return name;
        }
    }
    return std::u16string();
}

void dmp_database::create_relationships(const std::vector<udb_relationship>& relationships) {
    tk_trace(2, "dmp_database::create_relationships");
    if (!m_settings.b_new_ver) {
        tk_trace(2, "This version of MySQL (%08X) doesn't support Foreign Keys",
                 m_engine.server_version());
        return;
    }
    close_lock();
    line();
    for (const udb_relationship& fk : relationships) {
        tk_wtrace(2, u"Processing FK '%s'", fk.name.c_str());
        // The tables as this script spells them: names compare ignoring case here, but a server
        // on a case-sensitive file system would not find EMP under emp.
        const std::u16string child =
            created_name(names_map().get_tn_mapped_name(fk.child_table, false));
        const std::u16string parent =
            created_name(names_map().get_tn_mapped_name(fk.parent_table, false));
        // A key of a table this script does not create would stop the replay at its ALTER TABLE
        // (the table does not exist), losing every key after it.
        if (child.empty() || parent.empty()) {
            tk_wtrace(2, u"Skip FK '%s': its tables are not in the script", fk.name.c_str());
            note_left_out(udb_note_kind::foreign_key_without_table,
                          fk.child_table + u"." + fk.name);
            continue;
        }
        auto mapped = [this](const std::u16string& table,
                             const std::vector<std::u16string>& fields) {
            std::vector<std::u16string> out;
            for (const std::u16string& field : fields) {
                out.push_back(names_map().get_fn_mapped_name(table, field, true));
            }
            return out;
        };
        auto column_list = [this](const std::vector<std::u16string>& columns) {
            std::string out;
            for (size_t i = 0; i < columns.size(); ++i) {
                if (i > 0)
                    out += ", ";
                m_engine.append_quoted_name(out, columns[i]);
            }
            return out;
        };
        const std::vector<std::u16string> child_columns = mapped(child, fk.child_fields);
        const std::vector<std::u16string> parent_columns = mapped(parent, fk.parent_fields);
        // The server refuses a key whose columns lead no index of their table, and the replay
        // would stop there: each end gets its index first when one can hold the columns whole,
        // and a key with an end that cannot is left out, said.
        std::u16string refusal;
        const sql_key_indexes::need for_parent =
            m_key_indexes.index_for_key(parent, parent_columns, refusal);
        if (for_parent == sql_key_indexes::need::refused) {
            tk_wtrace(2, u"Skip FK '%s': %s", fk.name.c_str(), refusal.c_str());
            note_left_out({udb_note_kind::foreign_key, fk.name.empty() ? u"(unnamed)" : fk.name,
                           child, u"the referenced columns of " + parent + u" " + refusal});
            continue;
        }
        if (for_parent == sql_key_indexes::need::add_index) {
            line("ALTER TABLE " + quoted(parent) + " ADD INDEX (" + column_list(parent_columns) +
                 ");");
        }
        const sql_key_indexes::need for_child =
            m_key_indexes.index_for_key(child, child_columns, refusal);
        if (for_child == sql_key_indexes::need::refused) {
            tk_wtrace(2, u"Skip FK '%s': %s", fk.name.c_str(), refusal.c_str());
            note_left_out({udb_note_kind::foreign_key, fk.name.empty() ? u"(unnamed)" : fk.name,
                           child, u"its columns " + refusal});
            continue;
        }
        if (for_child == sql_key_indexes::need::add_index) {
            line("ALTER TABLE " + quoted(child) + " ADD INDEX (" + column_list(child_columns) +
                 ");");
        }
        std::string statement = "ALTER TABLE " + quoted(child);
        // An unnamed key lets the server choose the constraint's name; an empty quoted name
        // would be refused.
        if (fk.name.empty()) {
            statement += " ADD FOREIGN KEY(";
        } else {
            statement += " ADD CONSTRAINT " + quoted(fk.name) + " FOREIGN KEY(";
        }
        statement += column_list(child_columns) + ") REFERENCES " + quoted(parent) + "(" +
                     column_list(parent_columns) + ")";
        if (!fk.on_delete.empty()) statement += " ON DELETE " + tk_to_utf8(fk.on_delete);
        line(statement + ";");
        count_foreign_key(true);
    }
}

void dmp_database::finish_table(const std::u16string& table, const udb_recordset& source) {
    tk_wtrace(2, u"dmp_database::finish_table(%s)", table.c_str());
    const std::u16string created = created_name(table);
    if (created.empty()) return;
    const std::string alter = "ALTER TABLE " + quoted(created) + " ";
    bool cut = false;
    const std::u16string comment = sql_table_comment_clause(
        source.comment(), sql_script_version(m_engine.server_version()), cut);
    if (cut) note_left_out(udb_note_kind::comment_cut, table);
    if (!m_settings.b_create_tab) return;
    std::vector<std::string> statements;
    if (!comment.empty()) statements.push_back(alter + tk_to_utf8(comment.substr(1)) + ";");
    auto column_name = [this, &created, &source](const std::u16string& column) {
        const udb_column* known = source.schema().find_column(column);
        return known == nullptr ? std::u16string()
                                : names_map().get_fn_mapped_name(created, known->name(), true);
    };
    for (const udb_check& check : source.checks()) {
        const std::u16string what =
            table + u"." + (check.name.empty() ? u"(" + check.condition + u")" : check.name);
        std::u16string condition;
        const std::u16string clause = m_settings.b_new_ver
                                          ? sql_check_clause(check, column_name, &condition)
                                          : std::u16string();
        if (!m_settings.b_new_ver) {
            note_left_out(udb_note_kind::check_not_enforced, what);
        } else if (clause.empty()) {
            note_left_out(udb_note_kind::check_refused,
                          what + u": the condition does not translate");
        } else {
            // Only servers that enforce CHECK constraints add it: MySQL from 8.0.16 runs the
            // statements in the first comments, MariaDB from 10.2.1 those in the second (MariaDB
            // passes over MySQL's comments of versions from 5.7 on); older servers neither, so
            // they never read a condition they might not take. A server refuses a check that a
            // row breaks, and its refusal would stop the replay: the check is added only when no
            // row breaks it (a condition that is NULL passes, as in the table).
            const std::string add = alter + tk_to_utf8(clause);
            const std::string block[] = {
                "SET @velt_check = IF(EXISTS(SELECT 1 FROM " + quoted(created) + " WHERE NOT (" +
                    tk_to_utf8(condition) + ")), 'DO 0', " +
                    tk_to_utf8(to_mysql_str(tk_from_utf8(add), VT_BSTR)) + ")",
                "PREPARE velt_check FROM @velt_check", "EXECUTE velt_check",
                "DEALLOCATE PREPARE velt_check"};
            for (const std::string& statement : block) {
                statements.push_back("/*!80016 " + statement + " */;");
                statements.push_back("/*M!100201 " + statement + " */;");
            }
        }
    }
    if (statements.empty()) return;
    close_lock();
    for (const std::string& statement : statements) line(statement);
}

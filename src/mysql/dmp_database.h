// dmp_database: a MySQL dump script as the destination of a conversion.
//
// The udb_database that writes a text file of SQL statements (UTF-8) which the MySQL command-line
// client replays: an optional comment header, for the new syntax the SET NAMES statements that
// make the server read the file as UTF-8, an optional CREATE DATABASE IF NOT EXISTS and USE
// (after DROP DATABASE only when the settings ask for it), and per table an optional
// DROP TABLE / CREATE TABLE, LOCK TABLES ... WRITE, multi-row INSERTs of at
// most insert_bytes each or one INSERT per row (dmp_recordset) with a COMMIT after the first,
// COMMIT and UNLOCK TABLES; after the last table the foreign keys. As in mysqldump's scripts,
// unique and foreign-key checks and autocommit are off during the replay, SQL_MODE is reset, and
// the session's own settings come back at the end. The column and index clauses come from
// sql_schema_initializer and sql_indexes_initializer and the value literals from sql_util,
// exactly as on a server, so a table looks the same in the script as on the server.
// The target syntax ("new" for MySQL 4.1 and later, "old" before) is installed as the engine's
// server_version, so every version switch of the shared code follows it. A new-syntax script
// also keeps every character and the fractions of a second (text columns utf8mb4, DATETIME(n)):
// it replays on MySQL 5.6.4 and MariaDB 5.3 and later. An old-syntax script says its limits in
// its header.
//
// Made by sql_engine::create_dump and owned by the caller; it borrows the engine, which must
// outlive it, and its recordsets borrow it. The open-lock state (a LOCK TABLES not yet followed
// by UNLOCK TABLES) lives in the engine, so that whoever writes next closes the lock first.
//
// Errors: a script that cannot be created or written raises tk_exception of level 1 naming the
// file and the system's reason, from the constructor and from every operation that writes. The
// owner calls close() at the end of the conversion to learn whether the whole script reached the
// disk; the destructor closes quietly.
//
// One thread (the conversion's).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/udb_database.h"
#include "mysql/dmp_file.h"
#include "mysql/dmp_settings.h"
#include "mysql/sql_key_indexes.h"

class sql_engine;

class dmp_database : public udb_database {
public:
    // Creates (truncates) the script file, sets the engine's server_version from the settings
    // (4.1.0 or 3.20.1) and its capabilities (utf8mb4 and fractions of seconds for the new
    // syntax) and writes the header, the character set (new syntax) and the database statements
    // the settings ask for.
    // Throws tk_exception (level 1) when the file cannot be created or written.
    dmp_database(std::u16string path, const dmp_settings& settings, sql_engine& engine);
    // Closes an open lock and the file; failures are only traced (close() reports them).
    ~dmp_database() override;

    // Writes the table's structure (as the settings ask) and opens its rows; returns the
    // dmp_recordset that writes them, owned by the caller. A table written before is an assertion
    // failure. Throws tk_exception (level 1) when the file cannot be written.
    std::unique_ptr<udb_recordset> create_table(const std::u16string& name,
                                                const udb_schema& schema,
                                                const udb_indexes& indexes) override;
    // A script cannot be read: assertion failure.
    std::unique_ptr<udb_recordset> get_table(const std::u16string& name,
                                             int32_t open_flags) override;
    // A script holds no queries: nullptr.
    std::unique_ptr<udb_recordset> get_query(const std::u16string& name,
                                             const std::u16string& query_text,
                                             int32_t reserved) override;
    // Writes nothing and answers false: a statement whose success matters cannot run here.
    bool query(const std::u16string& statement) override;
    // Writes the statement (after closing an open lock) followed by ";" and returns nullptr.
    // Throws tk_exception (level 1) when the file cannot be written.
    std::unique_ptr<udb_recordset> query_records(const std::u16string& statement) override;
    // Writes the foreign keys (new syntax only, with their ON DELETE action), each after an index
    // on its child columns and one on its referenced columns unless the table has one already
    // (written with it, or for an earlier key), as the server path does; keys whose child or
    // parent table is not in this script, or whose columns cannot be indexed whole, are left out
    // and noted (the replay would stop at them). Throws tk_exception (level 1) when the file
    // cannot be written.
    void create_relationships(const std::vector<udb_relationship>& relationships) override;
    // After the table's rows: ALTER TABLE ... COMMENT= for its comment and, for the new syntax,
    // each CHECK constraint as ALTER TABLE `T` /*!80016 ADD ... */ /*M!100201 ADD ... */, which
    // servers that do not enforce checks pass over, run (a prepared statement) only when no row
    // breaks the check, so that the replay never stops on it; an old-syntax script notes the
    // checks as left out. Throws tk_exception (level 1) when the file cannot be written.
    void finish_table(const std::u16string& table, const udb_recordset& source) override;

    // Closes an open lock, writes everything buffered and closes the file. Throws tk_exception
    // (level 1) when any part of the script could not be written. A second call does nothing.
    void close();

    const dmp_settings& settings() const { return m_settings; }
    sql_engine& engine() const { return m_engine; }
    // For the recordsets: the file and the line-break sequence.
    dmp_file& file() { return m_file; }
    std::string_view line_end() const { return m_line_end; }
    // For the recordsets: writes one row, "(" + literals + ")", after `head`
    // ("INSERT INTO name VALUES"), as a statement of its own or joined to the open multi-row
    // INSERT as the settings ask. Throws tk_exception (level 1) when the file cannot be written.
    void append_row(std::string_view head, std::string_view values);

    // The database name a script file implies: its file name without folder and extension.
    static std::u16string database_name_of(const std::u16string& path);

private:
    void write_header();
    // New syntax only: the statements that make the server read the script as UTF-8.
    void write_character_set();
    void write_create_database();
    // The comment block before a table's structure or data: "#", "# <title> '<table>'", "#"
    // between empty lines.
    void comment_block(const char* title, const std::u16string& table);
    // Ends the open INSERT, the open table's rows (ENABLE KEYS, COMMIT) and the open lock.
    void close_lock();
    // The session settings the script changes at its start (saving the old ones) or gives back
    // at its end.
    void write_session_settings(bool at_start);
    // The end of the script: the last table's rows and the saved session settings.
    void finish();
    void end_statement();
    // Writes the text and the line break.
    void line(std::string_view text);
    void line() { m_file.write(m_line_end); }
    // A name as the script's syntax writes it (backquoted for the new syntax), in UTF-8.
    std::string quoted(std::u16string_view name) const;
    // The spelling of a table this script created, or "" (names ignore case).
    std::u16string created_name(const std::u16string& table) const;

    dmp_file m_file;
    dmp_settings m_settings;
    sql_engine& m_engine;
    std::string m_line_end;
    // The quoted name of the table whose rows are being written ("" between tables), whether its
    // keys were disabled, and the bytes of the open multi-row INSERT (0: none open).
    std::string m_rows_table;
    bool m_keys_disabled = false;
    size_t m_statement_bytes = 0;
    // The next statement of rows is an InnoDB table's first (committed on its own); the last
    // line written is that COMMIT.
    bool m_first_statement = false;
    bool m_rows_committed = false;
    bool m_finished = false;
    // The tables this script created with their columns and indexes, for the foreign keys.
    sql_key_indexes m_key_indexes;
};

// sql_engine: the MySQL side's knowledge of its server, and the run's connection to it.
//
// It owns the run's client connection (sql_connection), connects and learns the server's version,
// creates, opens, tests and drops databases, and hands out the name validators that fit the
// version. Every other part of the MySQL side reaches the connection, the version and the name
// quoting through it. server_version() is also the switch between the syntax of servers before
// 4.1 ("old") and from 4.1 on ("new"); the script writer sets it itself so that the same switches
// shape the script.
//
// One instance per process (tk_single_instance): the MySQL converter holds it as a member. It is
// used by one thread at a time (the conversion thread, or the wizard's thread while it tests a
// connection); the connection must not be shared between threads. A parallel load gives each
// table loader a connection of its own (open_loader); the loaders only read the engine's
// settings (version, quoting, character set), which do not change while tables load.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mysql/sql_connection.h"
#include "toolkit/tk_single_instance.h"

struct st_mysql;
struct dmp_settings;
class dmp_database;
class sql_database;
class udb_indexes;
class udb_schema;
class udb_validator;

// major.minor.patch as the engine stores versions: major * 65536 + minor * 256 + patch.
constexpr uint32_t sql_version(uint32_t major, uint32_t minor, uint32_t patch) {
    return major * 65536 + minor * 256 + patch;
}

// The version thresholds of the MySQL side.
namespace sql_versions {
constexpr uint32_t not_null_index_columns = sql_version(3, 23, 2);  // below: index columns NOT NULL
constexpr uint32_t innodb_tables = sql_version(3, 23, 35);   // below: tables are always MyISAM
constexpr uint32_t innodb_default = sql_version(3, 23, 44);  // InnoDB by default, foreign keys
constexpr uint32_t engine_keyword = sql_version(4, 0, 22);   // above: "ENGINE=" not "TYPE="
constexpr uint32_t new_syntax = sql_version(4, 1, 0);        // backquotes, new validators
constexpr uint32_t utf8mb4 = sql_version(5, 5, 3);           // 4-byte UTF-8 character set
constexpr uint32_t fractional_seconds = sql_version(5, 6, 4);  // DATETIME(6), TIME(6)
constexpr uint32_t mariadb_fractional_seconds = sql_version(5, 3, 0);  // the same in MariaDB
constexpr uint32_t json = sql_version(5, 7, 8);                        // the JSON column type
constexpr uint32_t mariadb_json = sql_version(10, 2, 7);               // the same in MariaDB
constexpr uint32_t long_varchar = sql_version(5, 0, 3);  // VARCHAR of up to 65,535 bytes
// InnoDB keys of 3,072 bytes a column (DYNAMIC rows by default): MySQL 5.7.7, MariaDB 10.2.2.
// Before, one column of a key takes at most 767 bytes.
constexpr uint32_t large_keys = sql_version(5, 7, 7);
constexpr uint32_t mariadb_first = sql_version(10, 0, 0);
constexpr uint32_t mariadb_large_keys = sql_version(10, 2, 2);
}  // namespace sql_versions

class sql_engine : public tk_single_instance<sql_engine> {
public:
    // Storage engines of new tables (table_type()).
    static constexpr int32_t myisam = 0;
    static constexpr int32_t innodb = 1;

    // Prepares the connection handle; does not connect.
    sql_engine();
    // When connected: "SET FOREIGN_KEY_CHECKS = 1" (a failure is only traced), then closes.
    virtual ~sql_engine();

    // Connects to the server (closing an earlier connection first), reads the version, sets the
    // connection's character set, switches foreign-key checks off and sets the session's sql_mode
    // (loading_sql_mode). An empty host, user,
    // password or socket and a port of 0 are not given: the [client] group of the usual option
    // files (~/.my.cnf, /etc/mysql/my.cnf, ...) supplies them, else the client library's defaults
    // (the local server, the login name, no password, port 3306). Throws sql_exception when
    // the server refuses (codes 1045, 2003, 2005, ...), sql_auth_not_supported_exception for a
    // 4.1.0 server with a non-empty password (the connection then stays open), and fails an
    // assertion on a version text that does not read as major.minor.patch.
    void connect(const std::string& host, const std::string& user, const std::string& password,
                 uint32_t port, const std::string& socket = {});
    // What applies where neither connect()'s values nor the option files give a value (see
    // sql_login_fallback), for this and every later connection (the loaders' too).
    void set_login_fallback(sql_login_fallback fallback) { m_fallback = std::move(fallback); }
    // Where the connection goes, for messages: "HOST:PORT", or "HOST (socket PATH)" for a local
    // socket, as the client library took it after the option files. Empty before a connection
    // and after a failed connect (the library's error text names what it tried).
    const std::string& server_text() const { return m_server_text; }

    // "CREATE DATABASE" and then open_db(name, 2). Throws sql_exception. The caller owns the
    // result.
    virtual std::unique_ptr<sql_database> create_db(const std::u16string& name);
    // Selects the database and returns a new sql_database over it (which lists its tables).
    // Throws sql_exception. The caller owns the result.
    virtual std::unique_ptr<sql_database> open_db(const std::u16string& name, int32_t mode);
    // "DROP DATABASE" between foreign-key checks off and on. Throws sql_exception when the drop
    // fails.
    virtual void db_delete(const std::u16string& name);
    // True when the database can be selected (and it is then the selected one). Never throws.
    virtual bool is_db_exist(const std::u16string& name);

    // A new dump-script database writing to the file (an existing file is emptied). The caller
    // owns it; it borrows this engine, which must outlive it.
    std::unique_ptr<dmp_database> create_dump(const std::u16string& file,
                                              const dmp_settings& settings);

    // Name validators for the version: the "new" kind from 4.1.0, the "old" kind before. The
    // caller owns the validator.
    std::unique_ptr<udb_validator> create_dn_validator();
    std::unique_ptr<udb_validator> create_tn_validator(const std::vector<std::u16string>& tables,
                                                       const std::vector<std::u16string>& existing);
    std::unique_ptr<udb_validator> create_fn_validator(const udb_schema& schema);
    std::unique_ptr<udb_validator> create_in_validator(const udb_indexes& indexes);

    // The name as a statement writes it: from 4.1.0 enclosed in backquotes, every backquote
    // inside doubled (so no name can end the quoting); unchanged before 4.1.0.
    std::u16string quote_name(std::u16string_view name) const;
    // The same, appended to a UTF-8 statement buffer.
    void append_quoted_name(std::string& out, std::u16string_view name) const;
    // The character set of text columns and of the connection: "utf8mb4" from 5.5.3 (and in
    // new-syntax scripts), "utf8" before (which on those servers holds only the Basic
    // Multilingual Plane).
    const char* text_charset() const;
    // Whether DATETIME and TIME columns keep fractions of a second: MySQL from 5.6.4, MariaDB
    // from 5.3, and new-syntax scripts.
    bool b_fractional_seconds() const { return m_b_fractions; }
    // Whether the target has a JSON column type: MySQL from 5.7.8, MariaDB from 10.2.7 (an alias
    // of LONGTEXT with a JSON check).
    bool b_json() const { return m_b_json; }
    // Whether the connected server is MariaDB (false for scripts).
    bool b_mariadb() const { return m_b_mariadb; }
    // Whether VARCHAR columns may hold 65,535 bytes (255 characters before MySQL 5.0.3) and
    // InnoDB keys 3,072 bytes a column (767 before MySQL 5.7.7 and MariaDB 10.2.2).
    bool b_long_varchar() const { return m_b_long_varchar; }
    bool b_large_keys() const { return m_b_large_keys; }
    // What the target takes beyond what its version number says: connect() sets it from the
    // server's version and kind, set_server_version from the version alone (MySQL's numbering),
    // the script writer for the syntax it writes (a new-syntax script is for current servers).
    void set_capabilities(bool utf8mb4, bool fractional_seconds, bool long_varchar,
                          bool large_keys) {
        m_b_utf8mb4 = utf8mb4;
        m_b_fractions = fractional_seconds;
        m_b_long_varchar = long_varchar;
        m_b_large_keys = large_keys;
    }

    // Sends one statement of `size` bytes whole (NUL bytes included): true on success. Any result
    // it produces is read and discarded. The error stays readable through last_error().
    bool execute(std::string_view statement);
    // The statement in UTF-8, every code unit kept.
    bool execute(std::u16string_view statement);
    // Whether rows may go by LOAD DATA LOCAL INFILE on the run's connection: true from connect()
    // until the server refuses it there.
    bool b_local_infile() const { return m_link->b_local_infile(); }
    // A further connection to the same server, with the same session settings (character set,
    // foreign-key checks off, sql_mode) and database `database` selected: a table loader of a
    // parallel load sends its rows on it. Connects with what the last connect() was given.
    // Throws sql_exception when the server refuses it (too many connections, ...).
    std::unique_ptr<sql_connection> open_loader(const std::u16string& database) const;
    // Throws the connection's last error as sql_exception.
    [[noreturn]] void raise_error() const;
    // The session sql_mode a load runs with, from the server's `mode`: statements are written
    // with backslash escapes and backquoted names, so the modes that read text otherwise
    // (NO_BACKSLASH_ESCAPES, ANSI_QUOTES, ANSI) are dropped; and a value a transactional table
    // cannot hold exactly must be refused (and reported) rather than stored adjusted with a
    // warning, so STRICT_TRANS_TABLES is added when no strict mode is on (and the server knows
    // strict modes: `strict_known`). The rest is kept.
    static std::string loading_sql_mode(std::string_view mode, bool strict_known = true);

    st_mysql* connection() const { return m_link->handle(); }
    bool b_connected() const { return m_b_connected; }
    uint32_t server_version() const { return m_server_version; }
    void set_server_version(uint32_t version) {
        m_server_version = version;
        set_capabilities(
            version >= sql_versions::utf8mb4, version >= sql_versions::fractional_seconds,
            version >= sql_versions::long_varchar,
            version >= sql_versions::mariadb_first ? version >= sql_versions::mariadb_large_keys
                                                   : version >= sql_versions::large_keys);
        m_b_json = version >= sql_versions::json;
        m_b_mariadb = false;
    }
    int32_t table_type() const { return m_table_type; }
    void set_table_type(int32_t type) { m_table_type = type; }
    bool b_case_sensitive() const { return m_b_case_sensitive; }
    void set_case_sensitive(bool on) { m_b_case_sensitive = on; }
    // A "LOCK TABLES" statement is open in the dump script (the script writer's state).
    bool b_lock_open() const { return m_b_lock_open; }
    void set_lock_open(bool open) { m_b_lock_open = open; }
    // The largest statement the server accepts, in bytes (its max_allowed_packet; 1 MiB, the
    // old servers' default, until a connection tells otherwise).
    uint32_t max_allowed_packet() const { return m_max_allowed_packet; }
    void set_max_allowed_packet(uint32_t bytes) { m_max_allowed_packet = bytes; }

private:
    void close();
    // server_text from the client library's view of the connection.
    void describe_server();
    void read_max_allowed_packet();
    // The session settings of every connection, the run's and the loaders': the connection's
    // character set; then foreign-key checks off and the sql_mode of a load. Failures are only
    // traced.
    void set_names(sql_connection& link) const;
    void set_loading_session(sql_connection& link) const;

    bool m_b_lock_open = false;
    bool m_b_connected = false;
    bool m_b_case_sensitive = false;
    bool m_b_utf8mb4 = false;
    bool m_b_fractions = false;
    bool m_b_json = false;
    bool m_b_mariadb = false;
    bool m_b_long_varchar = false;
    bool m_b_large_keys = false;
    uint32_t m_server_version = 0;
    std::unique_ptr<sql_connection> m_link;
    // What connect() was given, for open_loader.
    std::string m_host;
    std::string m_user;
    std::string m_password;
    uint32_t m_port = 0;
    std::string m_socket;
    sql_login_fallback m_fallback;
    int32_t m_table_type = myisam;
    uint32_t m_max_allowed_packet = 1024 * 1024;
    std::string m_server_text;
};

/*
 * Connects the run to a MySQL or MariaDB server and keeps what the rest of the MySQL side needs to
 * know about it. connect() opens the link through sql_connection and records the login for later
 * loader connections. It then describes the endpoint, turns the version text into the version
 * number and capability flags, and prepares the session; open_loader repeats the same session
 * steps on a fresh connection. Opening and probing a database change the run's selected database,
 * and dropping one toggles its foreign-key checks. The validator factories and quote_name pick
 * pre-4.1 or 4.1-and-later behaviour from the stored version, so they rely on connect() or
 * set_server_version having run.
 */
#include "mysql/sql_engine.h"

#include <mysql.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mysql/dmp_database.h"
#include "mysql/sql_database.h"
#include "mysql/sql_exception.h"
#include "mysql/sql_new_validator.h"
#include "mysql/sql_old_validator.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_text.h"

namespace {

// Converts the engine's UTF-16 names and statements to the UTF-8 the client library takes.
std::string utf8_of(std::u16string_view text) {
    std::string out;
    tk_append_utf8(out, text);
    return out;
}

}  // namespace

sql_engine::sql_engine() : m_link(std::make_unique<sql_connection>()) {}

// Turns foreign-key checks back on only while connected, because every session of a load runs with
// them off; a failure is traced, not thrown.
sql_engine::~sql_engine() {
    if (m_b_connected && !execute(std::string_view("SET FOREIGN_KEY_CHECKS = 1"))) {
        tk_trace(2, "Cannot turn ON foreign key check: %s", mysql_error(connection()));
    }
}

// The engine disconnects by replacing the link with a fresh, unconnected sql_connection; the
// version, capabilities and stored login keep their values.
void sql_engine::close() {
    m_link = std::make_unique<sql_connection>();
    m_b_connected = false;
}

void sql_engine::connect(const std::string& host, const std::string& user,
                         const std::string& password, uint32_t port, const std::string& socket) {
    // The password is never traced: a trace file may be read by others.
    tk_trace(2, "sql_engine::connect(%s,%s,%s,%u,%s)", host.c_str(), user.c_str(),
             password.empty() ? "" : "***", port, socket.c_str());
    // A second connect() starts from a clean link instead of reusing the old session.
    if (m_b_connected) {
        tk_trace(2, "Connection was established already - disconnecting...");
        close();
    }
    tk_trace(3, "Connecting to MySQL server...");
    try {
        // On failure the stored login keeps its earlier values, so open_loader still uses those of
        // the last successful connect(); server_text is cleared because it described the old
        // connection.
        m_link->connect(host, user, password, port, socket, m_fallback);
    } catch (const sql_exception&) {
        m_server_text.clear();
        throw;
    }
    m_host = host;
    m_user = user;
    m_password = password;
    m_port = port;
    m_socket = socket;
    m_b_connected = true;
    // describe_server reads the library's view of the live connection, so it must follow a
    // successful connect.
    describe_server();

    // The version decides the connection's character set, so it is read first: servers from
    // 5.5.3 on take the 4-byte form of UTF-8, which holds characters beyond the Basic
    // Multilingual Plane; older ones know only the 3-byte "utf8".
    const char* info = mysql_get_server_info(connection());
    int major = 0, minor = 0, patch = 0;
    const bool has_version = info != nullptr && *info != 0;
    // A text such as "8.0.36-log" parses, since sscanf stops after the third number;
    // "5.5.68-MariaDB" gives 5*65536 + 5*256 + 68 = 0x050544.
    const bool parsed = has_version && std::sscanf(info, "%d.%d.%d", &major, &minor, &patch) == 3;
    if (parsed) {
        // set_server_version resets the capabilities by MySQL numbering and clears m_b_mariadb, so
        // the MariaDB corrections below must come after it.
        set_server_version(sql_version(static_cast<uint32_t>(major), static_cast<uint32_t>(minor),
                                       static_cast<uint32_t>(patch)));
        // MariaDB numbers its versions its own way: 5.3 already keeps fractions of a second.
        m_b_mariadb = std::strstr(info, "MariaDB") != nullptr;
        // Needed for MariaDB 5.3 to 5.5, whose numbers lie below MySQL's 5.6.4; for example
        // 0x050544 is at least 0x050300, so fractions are turned on.
        if (m_b_mariadb && m_server_version >= sql_versions::mariadb_fractional_seconds) {
            m_b_fractions = true;
        }
        // MariaDB 10.0 to 10.2.6 number past MySQL's 5.7.8 without a JSON type.
        if (m_b_mariadb)
            m_b_json = m_server_version >= sql_versions::mariadb_json;
    }

    tk_trace(3, "Setting UTF-8 collation...");
    // Runs even when the version text was empty or unreadable; the character set then follows
    // whatever m_b_utf8mb4 held before.
    set_names(*m_link);

    // Without a version text connect() ends here: the table type and packet limit keep their
    // earlier values, and foreign-key checks and sql_mode are not applied to this session.
    if (!has_version) {
        return;
    }
    tk_trace(2, "Got MySQL server version: %s", info);
    if (!parsed) {
        tk_trace(3, "Invalid MySQL version: %s", info);
        // An unparsable version fails an assertion after the text has been traced.
        TK_FAIL();
    }
    // For example, 5.7.44 traces as 0005072C.
    tk_trace(1, "Hex version: %08X", m_server_version);
    // This only ever raises the type to InnoDB; an older server keeps the type set before, MyISAM
    // by default.
    if (m_server_version >= sql_versions::innodb_default) {
        m_table_type = innodb;
    }
    read_max_allowed_packet();
    // Only exactly 4.1.0 with a password is refused; the connection stays open and m_b_connected
    // stays true, but the session settings below are not applied.
    if (m_server_version == sql_versions::new_syntax && !password.empty()) {
        throw sql_auth_not_supported_exception();
    }
    set_loading_session(*m_link);
}

// Chooses "utf8mb4" from the same flag that text_charset() reads, so the connection and the text
// columns agree.
void sql_engine::set_names(sql_connection& link) const {
    if (!link.execute(std::string_view(m_b_utf8mb4 ? "SET NAMES utf8mb4" : "SET NAMES UTF8"))) {
        tk_trace(2, "Cannot set UTF-8 collation: %s", mysql_error(link.handle()));
    }
}

// Throws as connect() does when the server refuses. If the database cannot be selected, the new
// link is destroyed with the exception, and the error comes from the loader's own handle because
// raise_error() reads the run's connection.
std::unique_ptr<sql_connection> sql_engine::open_loader(const std::u16string& database) const {
    tk_wtrace(2, u"sql_engine::open_loader(%s)", database.c_str());
    auto link = std::make_unique<sql_connection>();
    link->connect(m_host, m_user, m_password, m_port, m_socket, m_fallback);
    set_names(*link);
    set_loading_session(*link);
    if (mysql_select_db(link->handle(), utf8_of(database).c_str()) != 0) {
        throw sql_exception(link->handle());
    }
    return link;
}

// Example: "ANSI,NO_BACKSLASH_ESCAPES,ONLY_FULL_GROUP_BY" drops the first two items, keeps the
// third and, finding no strict mode, gives "STRICT_TRANS_TABLES,ONLY_FULL_GROUP_BY". Matching is
// exact and case-sensitive, and duplicates are kept.
std::string sql_engine::loading_sql_mode(std::string_view mode, bool strict_known) {
    // ANSI stands for a list that includes ANSI_QUOTES; the server shows both.
    static const std::string_view dropped[] = {"NO_BACKSLASH_ESCAPES", "ANSI_QUOTES", "ANSI"};
    std::string out;
    bool strict = false;
    // An empty mode gives "STRICT_TRANS_TABLES" when strict_known is true and an empty string when
    // it is false.
    while (!mode.empty()) {
        const size_t comma = mode.find(',');
        const std::string_view item = mode.substr(0, comma);
        // The last item has no comma after it, so the rest becomes empty and the loop ends.
        mode = comma == std::string_view::npos ? std::string_view() : mode.substr(comma + 1);
        // Empty items, as between two adjacent commas, are skipped.
        if (item.empty() ||
            std::find(std::begin(dropped), std::end(dropped), item) != std::end(dropped)) {
            continue;
        }
        // TRADITIONAL counts as strict because it includes the strict modes.
        strict = strict || item == "STRICT_TRANS_TABLES" || item == "STRICT_ALL_TABLES" ||
                 item == "TRADITIONAL";
        if (!out.empty()) out += ',';
        out += item;
    }
    if (!strict && strict_known) {
        // Prepended, with a comma only when other modes remain.
        out.insert(0, out.empty() ? "STRICT_TRANS_TABLES" : "STRICT_TRANS_TABLES,");
    }
    return out;
}

// Foreign-key checks go off on every server version; the sql_mode steps after this may return
// early without undoing them.
void sql_engine::set_loading_session(sql_connection& link) const {
    MYSQL* connection = link.handle();
    if (!link.execute(std::string_view("SET FOREIGN_KEY_CHECKS = 0"))) {
        tk_trace(2, "Cannot turn off foreign key check: %s", mysql_error(connection));
    }
    // Servers before 4.1.0 get only the foreign-key setting; their sql_mode is neither read nor
    // changed.
    if (m_server_version < sql_versions::new_syntax) {
        return;
    }
    static const char query[] = "SELECT @@SESSION.sql_mode";
    std::string mode;
    // sizeof - 1 leaves the terminating NUL out of the length.
    if (mysql_real_query(connection, query, sizeof query - 1) != 0) {
        tk_trace(2, "Cannot read sql_mode: %s", mysql_error(connection));
        return;
    }
    // A missing result or a NULL value leaves mode empty, which loading_sql_mode still turns into
    // "STRICT_TRANS_TABLES" when strict modes are known.
    if (MYSQL_RES* result = mysql_store_result(connection)) {
        MYSQL_ROW row = mysql_fetch_row(result);
        if (row != nullptr && row[0] != nullptr) mode = row[0];
        mysql_free_result(result);
    }
    // Strict modes came with MySQL 5.0.2.
    const std::string wanted = loading_sql_mode(mode, m_server_version >= sql_version(5, 0, 2));
    // Nothing is sent when the server's mode already matches, for example "STRICT_TRANS_TABLES".
    if (wanted == mode) {
        return;
    }
    tk_trace(2, "Session sql_mode '%s' instead of '%s'", wanted.c_str(), mode.c_str());
    if (!link.execute("SET SESSION sql_mode = '" + wanted + "'")) {
        tk_trace(2, "Cannot set sql_mode: %s", mysql_error(connection));
    }
}

// An empty host shows as "localhost" and a port of 0 as MYSQL_PORT.
void sql_engine::describe_server() {
    // What the library used after the option files: the connection's own host, port and socket.
    const char* host = nullptr;
    const char* socket = nullptr;
    unsigned int port = 0;
    mariadb_get_infov(connection(), MARIADB_CONNECTION_HOST, &host);
    mariadb_get_infov(connection(), MARIADB_CONNECTION_UNIX_SOCKET, &socket);
    mariadb_get_infov(connection(), MARIADB_CONNECTION_PORT, &port);
    const std::string where = host != nullptr && *host != 0 ? host : "localhost";
    // A socket wins over the port: socket "/tmp/mysql.sock" with no host gives "localhost (socket
    // /tmp/mysql.sock)", while host "db1" on port 3307 gives "db1:3307".
    if (socket != nullptr && *socket != 0) {
        m_server_text = where + " (socket " + socket + ")";
    } else {
        m_server_text = where + ":" + std::to_string(port != 0 ? port : MYSQL_PORT);
    }
}

// Failures are traced or ignored, and the previous limit stays in place (1 MiB by default).
void sql_engine::read_max_allowed_packet() {
    // SHOW VARIABLES works on every server version, unlike @@max_allowed_packet.
    static const char statement[] = "SHOW VARIABLES LIKE 'max_allowed_packet'";
    if (mysql_real_query(connection(), statement, sizeof statement - 1) != 0) {
        tk_trace(2, "Cannot read max_allowed_packet: %s", mysql_error(connection()));
        return;
    }
    MYSQL_RES* result = mysql_store_result(connection());
    if (result == nullptr) {
        return;
    }
    MYSQL_ROW row = mysql_fetch_row(result);
    // Each row of this statement holds the variable's name and its value, so the value is the
    // second column.
    if (row != nullptr && mysql_num_fields(result) >= 2 && row[1] != nullptr) {
        // strtoull gives 0 for text without digits, which the next check ignores; "67108864" sets
        // 64 MiB, and anything beyond 4294967295 is capped at that.
        const unsigned long long bytes = std::strtoull(row[1], nullptr, 10);
        if (bytes > 0) {
            m_max_allowed_packet =
                bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
        }
    }
    mysql_free_result(result);
    tk_trace(1, "max_allowed_packet=%u", m_max_allowed_packet);
}

// The name is quoted for the version before it goes into the statement; open_db then selects the
// new database.
std::unique_ptr<sql_database> sql_engine::create_db(const std::u16string& name) {
    tk_wtrace(2, u"sql_engine::create_db (%s)", name.c_str());
    tk_wtrace(3, u"Creating MySQL database '%s'", name.c_str());
    if (!execute(u"CREATE DATABASE " + quote_name(name))) {
        raise_error();
    }
    return open_db(name, 2);
}

// The run's connection switches to this database, and the returned sql_database works on that same
// connection.
std::unique_ptr<sql_database> sql_engine::open_db(const std::u16string& name, int32_t mode) {
    tk_wtrace(2, u"sql_engine::open_db (%s)", name.c_str());
    tk_wtrace(3, u"Opening MySQL database '%s'", name.c_str());
    if (mysql_select_db(connection(), utf8_of(name).c_str()) != 0) {
        raise_error();
    }
    return std::make_unique<sql_database>(name, mode, *m_link);
}

// Selecting the database is the probe, so a success leaves it selected; any failure, not only a
// missing database, gives false.
bool sql_engine::is_db_exist(const std::u16string& name) {
    tk_wtrace(1, u"sql_engine::is_db_exist(%s)", name.c_str());
    return mysql_select_db(connection(), utf8_of(name).c_str()) == 0;
}

void sql_engine::db_delete(const std::u16string& name) {
    tk_wtrace(2, u"sql_engine::db_delete(%s)", name.c_str());
    tk_wtrace(3, u"Deleting MySQL database '%s'", name.c_str());
    // If the drop throws, foreign-key checks stay off, because turning them back on comes after
    // it.
    if (!execute(std::string_view("SET FOREIGN_KEY_CHECKS = 0"))) {
        tk_trace(2, "Cannot turn off foreign key check: %s", mysql_error(connection()));
    }
    if (!execute(u"DROP DATABASE " + quote_name(name))) {
        raise_error();
    }
    if (!execute(std::string_view("SET FOREIGN_KEY_CHECKS = 1"))) {
        tk_trace(2, "Cannot turn on foreign key check: %s", mysql_error(connection()));
    }
}

std::unique_ptr<dmp_database> sql_engine::create_dump(const std::u16string& file,
                                                      const dmp_settings& settings) {
    tk_wtrace(2, u"sql_engine::create_dump (%s)", file.c_str());
    tk_wtrace(3, u"Creating MySQL dump file '%s'", file.c_str());
    // The dump receives this engine by reference, so the engine must outlive it.
    return std::make_unique<dmp_database>(file, settings, *this);
}

// Each factory below splits on new_syntax (4.1.0), the same threshold quote_name uses, so names
// are checked for the quoting the statements will carry.
std::unique_ptr<udb_validator> sql_engine::create_dn_validator() {
    tk_trace(1, "sql_engine::create_dn_validator");
    if (m_server_version >= sql_versions::new_syntax) {
        return std::make_unique<sql_new_validator>(true);
    }
    return std::make_unique<sql_old_dn_validator>();
}

std::unique_ptr<udb_validator> sql_engine::create_tn_validator(
    const std::vector<std::u16string>& tables, const std::vector<std::u16string>& existing) {
    tk_trace(1, "sql_engine::create_tn_validator");
    if (m_server_version >= sql_versions::new_syntax) {
        return std::make_unique<sql_new_tn_validator>(tables, existing);
    }
    return std::make_unique<sql_old_tn_validator>(tables, existing);
}

std::unique_ptr<udb_validator> sql_engine::create_fn_validator(const udb_schema& schema) {
    tk_trace(1, "sql_engine::create_fn_validator");
    if (m_server_version >= sql_versions::new_syntax) {
        return std::make_unique<sql_new_fn_validator>(schema);
    }
    return std::make_unique<sql_old_fn_validator>(schema);
}

std::unique_ptr<udb_validator> sql_engine::create_in_validator(const udb_indexes& indexes) {
    tk_trace(1, "sql_engine::create_in_validator");
    if (m_server_version >= sql_versions::new_syntax) {
        return std::make_unique<sql_new_in_validator>(indexes);
    }
    return std::make_unique<sql_old_in_validator>(indexes);
}

// Example: a`b becomes `a``b`; before 4.1.0 the name goes out unquoted, as it is.
std::u16string sql_engine::quote_name(std::u16string_view name) const {
    if (m_server_version < sql_versions::new_syntax) {
        return std::u16string(name);
    }
    std::u16string quoted;
    // The reserve covers the two enclosing backquotes; each doubled backquote grows the string
    // beyond it.
    quoted.reserve(name.size() + 2);
    quoted.push_back(u'`');
    for (char16_t c : name) {
        if (c == u'`') {
            quoted.push_back(u'`');
        }
        quoted.push_back(c);
    }
    quoted.push_back(u'`');
    return quoted;
}

void sql_engine::append_quoted_name(std::string& out, std::u16string_view name) const {
    tk_append_utf8(out, quote_name(name));
}

// Reads the same flag as set_names, so the columns match the connection.
const char* sql_engine::text_charset() const {
    return m_b_utf8mb4 ? "utf8mb4" : "utf8";
}

bool sql_engine::execute(std::string_view statement) {
    return m_link->execute(statement);
}

// The whole statement is converted, and execute(string_view) then sends its full byte length.
bool sql_engine::execute(std::u16string_view statement) {
    return execute(utf8_of(statement));
}

// Always reads the run's connection, never a loader's.
void sql_engine::raise_error() const {
    throw sql_exception(connection());
}

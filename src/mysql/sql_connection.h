// sql_connection: one client connection to a MySQL server (a MariaDB Connector/C handle).
//
// It owns the handle from mysql_init to mysql_close, with the options every connection of the
// program takes (the option files' group, the connect timeout, LOCAL INFILE served from memory by
// its own callbacks), connects, runs statements and LOAD DATA LOCAL INFILE statements, and
// remembers whether the server takes LOCAL INFILE on it. The session's settings (character set,
// foreign-key checks, sql_mode) are sql_engine's business: it sets them on each connection it
// opens.
//
// sql_engine holds the connection of the run; each table loader of a parallel load holds one of
// its own (sql_engine::open_loader). A connection serves one thread at a time.
#pragma once

#include <string>
#include <string_view>

struct st_mysql;

// Connection values that apply only where neither the values given to connect() nor the option
// files' [client] group give one, as the mysql client orders its sources: the console takes what
// the wizard stored last this way. Empty (and 0) are none.
struct sql_login_fallback {
    std::string host;
    std::string user;
    std::string password;
    unsigned int port = 0;
};

// The rows that one LOAD DATA LOCAL INFILE statement sends, read while the statement runs
// (sql_recordset hands over its batch's LOAD DATA text). Used on the thread that runs the
// statement.
class sql_infile_source {
public:
    virtual ~sql_infile_source() = default;
    // Fills up to `size` bytes: returns how many, 0 at the end, -1 when the rows cannot be
    // produced (the statement then fails). Must not throw.
    virtual int read(char* buffer, unsigned int size) = 0;
};

class sql_connection {
public:
    // The file name LOAD DATA LOCAL INFILE statements give for the rows of execute_infile. The
    // connection serves nothing else: no file of the disk is read for a server that asks.
    static constexpr const char* infile_name = "veltrane:rows";

    // A handle with the options set; not connected.
    sql_connection();
    sql_connection(const sql_connection&) = delete;
    sql_connection& operator=(const sql_connection&) = delete;
    ~sql_connection();

    // mysql_real_connect with the values given, on a connection not connected yet (an empty one is
    // not given: the option files' [client] group or the library's default supplies it). Throws
    // sql_exception when the server refuses; a server that does not answer is reported as error
    // 2003 (CR_CONN_HOST_ERROR), which the advice texts know. The handle is then fresh again for
    // another attempt. `fallback` gives what neither the values nor the option files give.
    void connect(const std::string& host, const std::string& user, const std::string& password,
                 unsigned int port, const std::string& socket,
                 const sql_login_fallback& fallback = {});
    bool b_connected() const { return m_b_connected; }

    // Sends one statement whole (NUL bytes included): true on success. Any result it produces is
    // read and discarded. The error stays readable on the handle.
    bool execute(std::string_view statement);
    // Sends one LOAD DATA LOCAL INFILE statement that names infile_name; the client library reads
    // its rows from `source`. True on success; the error stays readable on the handle.
    bool execute_infile(std::string_view statement, sql_infile_source& source);
    // Whether rows may go by LOAD DATA LOCAL INFILE: true from connect() until the server refuses
    // it on this connection (set_local_infile(false)).
    bool b_local_infile() const { return m_b_local_infile; }
    void set_local_infile(bool on) { m_b_local_infile = on; }

    st_mysql* handle() const { return m_handle; }

private:
    void open_handle();
    void close_handle();
    // Connector/C's local-infile callbacks: they serve m_infile_source and nothing else.
    static int infile_init(void** state, const char* file_name, void* connection);
    static int infile_read(void* state, char* buffer, unsigned int size);
    static void infile_end(void* state);
    static int infile_error(void* state, char* message, unsigned int size);

    st_mysql* m_handle = nullptr;
    bool m_b_connected = false;
    bool m_b_local_infile = false;
    sql_infile_source* m_infile_source = nullptr;
};

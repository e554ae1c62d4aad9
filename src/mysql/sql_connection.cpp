#include "mysql/sql_connection.h"

#include <errmsg.h>
#include <mysql.h>

#include <cstdio>
#include <cstring>

#include "mysql/sql_exception.h"
#include "toolkit/tk_exception.h"
#include "toolkit/tk_log.h"

namespace {
constexpr unsigned int k_connect_timeout = 10;
}  // namespace

sql_connection::sql_connection() {
    open_handle();
}

sql_connection::~sql_connection() {
    close_handle();
}

void sql_connection::open_handle() {
    m_handle = mysql_init(nullptr);
    // Without a handle nothing can ever talk to a server: the client library is out of memory.
    TK_ASSERT(m_handle != nullptr);
    mysql_options(m_handle, MYSQL_READ_DEFAULT_GROUP, "QM MySQL Lib");
    mysql_options(m_handle, MYSQL_OPT_CONNECT_TIMEOUT, &k_connect_timeout);
    // Rows go by LOAD DATA LOCAL INFILE from memory; the callbacks serve those rows only, so a
    // server cannot make the client read a file of its choice.
    const unsigned int local_infile = 1;
    mysql_options(m_handle, MYSQL_OPT_LOCAL_INFILE, &local_infile);
    mysql_set_local_infile_handler(m_handle, &sql_connection::infile_init,
                                   &sql_connection::infile_read, &sql_connection::infile_end,
                                   &sql_connection::infile_error, this);
}

void sql_connection::close_handle() {
    if (m_handle != nullptr) {
        mysql_close(m_handle);
        m_handle = nullptr;
    }
    m_b_connected = false;
    m_b_local_infile = false;
}

void sql_connection::connect(const std::string& host, const std::string& user,
                             const std::string& password, unsigned int port,
                             const std::string& socket, const sql_login_fallback& fallback) {
    TK_ASSERT(!m_b_connected);
    // The client library reads the option files inside mysql_real_connect, over the options set
    // before it, and the values handed to mysql_real_connect win over both: so a fallback set as
    // an option is taken only where the option files say nothing.
    if (host.empty() && !fallback.host.empty()) {
        mysql_optionsv(m_handle, MARIADB_OPT_HOST, fallback.host.c_str());
    }
    if (user.empty() && !fallback.user.empty()) {
        mysql_optionsv(m_handle, MARIADB_OPT_USER, fallback.user.c_str());
    }
    if (password.empty() && !fallback.password.empty()) {
        mysql_optionsv(m_handle, MARIADB_OPT_PASSWORD, fallback.password.c_str());
    }
    if (port == 0 && fallback.port != 0) {
        mysql_optionsv(m_handle, MARIADB_OPT_PORT, &fallback.port);
    }
    // A value not given is passed as none, so that the option files' [client] group supplies it
    // (the client library takes a null password, unlike an empty one, from there).
    auto given = [](const std::string& text) { return text.empty() ? nullptr : text.c_str(); };
    if (mysql_real_connect(m_handle, given(host), given(user), given(password), nullptr, port,
                           given(socket), 0) == nullptr) {
        // Connector/C reports a server that does not answer (nothing listening, a wrong port)
        // as 2002, where the MySQL client library says 2003 (CR_CONN_HOST_ERROR); the error
        // texts and the advice for it are keyed on 2003.
        const unsigned number = mysql_errno(m_handle);
        sql_exception error = number == CR_CONNECTION_ERROR
                                  ? sql_exception(mysql_error(m_handle), CR_CONN_HOST_ERROR)
                                  : sql_exception(m_handle);
        // A failed attempt leaves the handle half-used: start the next one from a fresh handle.
        close_handle();
        open_handle();
        throw error;
    }
    m_b_connected = true;
    m_b_local_infile = true;
}

bool sql_connection::execute(std::string_view statement) {
    if (mysql_real_query(m_handle, statement.data(), statement.size()) != 0) {
        return false;
    }
    // Statements that return rows (SHOW, SELECT) must be read out before the next one.
    if (mysql_field_count(m_handle) != 0) {
        MYSQL_RES* result = mysql_use_result(m_handle);
        if (result != nullptr) {
            mysql_free_result(result);
        }
    }
    return true;
}

bool sql_connection::execute_infile(std::string_view statement, sql_infile_source& source) {
    m_infile_source = &source;
    const bool ok = mysql_real_query(m_handle, statement.data(), statement.size()) == 0;
    m_infile_source = nullptr;
    return ok;
}

int sql_connection::infile_init(void** state, const char* file_name, void* connection) {
    auto* self = static_cast<sql_connection*>(connection);
    *state = self;
    if (self->m_infile_source == nullptr || file_name == nullptr ||
        std::strcmp(file_name, infile_name) != 0) {
        tk_trace(3, "The server asked for the local file '%s': refused",
                 file_name != nullptr ? file_name : "");
        return 1;
    }
    return 0;
}

int sql_connection::infile_read(void* state, char* buffer, unsigned int size) {
    auto* self = static_cast<sql_connection*>(state);
    return self->m_infile_source != nullptr ? self->m_infile_source->read(buffer, size) : -1;
}

void sql_connection::infile_end(void*) {}

int sql_connection::infile_error(void*, char* message, unsigned int size) {
    std::snprintf(message, size, "%s", "The rows of LOAD DATA LOCAL INFILE could not be sent");
    return CR_UNKNOWN_ERROR;
}

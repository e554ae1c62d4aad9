/*
 * Builds the MySQL side's exceptions and classifies their codes. A MySQL error number is kept in
 * the low 16 bits of the code with mysql_error_flag above it, and is_connection_lost reads both
 * parts back.
 */
#include "mysql/sql_exception.h"

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

#include "toolkit/tk_log.h"

namespace {

// ER_CONNECTION_KILLED of MariaDB servers (MySQL has no such number).
constexpr int32_t k_connection_killed = 1927;

void trace_error(const std::string& text, int32_t code) {
    tk_trace(2, "sql_exception::sql_exception( msg=%s)", text.c_str());
    tk_trace(2, "Got MySQL error code=%d", code);
}

}  // namespace

sql_exception::sql_exception(st_mysql* connection) : tk_exception(0) {
    // A null connection gives empty text and number 0, so the code is the bare flag.
    const char* text = connection != nullptr ? mysql_error(connection) : "";
    const unsigned number = connection != nullptr ? mysql_errno(connection) : 0;
    set_text(text != nullptr ? text : "");
    // Numbers are masked to 16 bits; for example, error 1045 becomes 0x400000 | 0x415 = 0x400415.
    set_code(mysql_error_flag | static_cast<int32_t>(number & 0xFFFF));
    trace_error(this->text(), code());
}

sql_exception::sql_exception(std::string text, uint32_t error_number) : tk_exception(0) {
    set_text(std::move(text));
    set_code(mysql_error_flag | static_cast<int32_t>(error_number & 0xFFFF));
    trace_error(this->text(), code());
}

sql_exception::~sql_exception() = default;

bool sql_exception::is_connection_lost(const tk_exception& error) {
    // A code whose bits above the low 16 are not exactly the flag is not a MySQL error and counts
    // as not lost.
    if ((error.code() & ~0xFFFF) != mysql_error_flag) return false;
    switch (error.code() & 0xFFFF) {
        case CR_CONNECTION_ERROR:
        case CR_CONN_HOST_ERROR:
        case CR_SERVER_GONE_ERROR:
        case CR_SERVER_LOST:
        case CR_SERVER_LOST_EXTENDED:
        case CR_ERR_NET_READ:
        case CR_ERR_NET_WRITE:
        case ER_SERVER_SHUTDOWN:
        case k_connection_killed:
            return true;
        default:
            return false;
    }
}

// Level 1 with the caller's text and no MySQL flag, so the text itself is the message.
sql_connection_lost::sql_connection_lost(std::string text) : tk_exception(std::move(text), 1) {}

sql_connection_lost::~sql_connection_lost() = default;

sql_auth_not_supported_exception::sql_auth_not_supported_exception()
    : tk_exception(
          "The program does not support authentication protocol requested by server. Let the "
          "user log in with the mysql_native_password plugin, or connect as a user that does. "
          "See \"Troubleshooting\" in the README of Veltrane.",
          1) {}

sql_auth_not_supported_exception::~sql_auth_not_supported_exception() = default;

// sql_exception and sql_auth_not_supported_exception: the failures of the MySQL server side.
//
// sql_exception carries the client library's last error of a connection: its text is
// mysql_error() and its code the low 16 bits of mysql_errno() combined with mysql_error_flag, so
// the error handler's table (k_mysql_error_texts) turns known numbers into advice. Level 0: the
// statement failed and the conversion may go on with the next row or table.
// sql_auth_not_supported_exception (level 1) refuses a MySQL 4.1.0 server with a password.
// sql_connection_lost (level 1) is the conversion driver's one report of a connection that died.
//
// Plain copyable values, thrown by value and caught by reference.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/tk_exception.h"

struct st_mysql;

// The flag that marks an error code as a MySQL error number.
constexpr int32_t mysql_error_flag = 0x400000;

class sql_exception : public tk_exception {
public:
    // The last error of `connection` (a null connection gives error number 0). Traces
    // "sql_exception::sql_exception( msg=%s)" and "Got MySQL error code=%d" at level 2.
    explicit sql_exception(st_mysql* connection);
    // An error this side detects itself before sending, under a MySQL error number (for example
    // a statement larger than the server accepts, ER_NET_PACKET_TOO_LARGE).
    sql_exception(std::string text, uint32_t error_number);
    ~sql_exception() override;

    // The MySQL error number (the code without the flag).
    uint32_t error_number() const { return static_cast<uint32_t>(code() & 0xFFFF); }
    // Whether the error says that the connection itself is gone (the server was stopped or
    // killed, the network failed): server gone or lost (2006, 2013, 2055), no connection
    // (2002, 2003), a failed network read or write (5013, 5014), a server shutting down (1053) or
    // a connection killed (1927). Nothing sent on the connection afterwards can arrive.
    bool b_connection_lost() const { return is_connection_lost(*this); }
    // The same for any toolkit error (false for one that is no MySQL error).
    static bool is_connection_lost(const tk_exception& error);
};

// A connection lost in the middle of a conversion, as the run reports it, once: level 1 (the run
// ends) and no MySQL code, so that its own text is the message (it names the server, the table
// and how many of the table's rows had arrived).
class sql_connection_lost : public tk_exception {
public:
    explicit sql_connection_lost(std::string text);
    ~sql_connection_lost() override;
};

class sql_auth_not_supported_exception : public tk_exception {
public:
    sql_auth_not_supported_exception();
    ~sql_auth_not_supported_exception() override;
};

/*
 * Implements the reporting path of error_handler and holds the MySQL advice table. Each handler
 * takes a distinct id from a process-wide counter, and each thread keeps its context in a
 * thread_local record tagged with the id of the handler that last used it, so a later handler
 * starts with an empty context. set_context fills that record, and row_table reads it back. handle
 * counts the report, sends level-2 errors to the front end as they are, and turns the others into
 * a one-line message built by compose before passing it to report.
 */
#include "toolkit/error_handler.h"

#include "toolkit/tk_log.h"
#include "toolkit/tk_text.h"

namespace {
constexpr int32_t k_mysql_flag = 0x400000;
}

// compose looks codes up through m_texts. A code not listed gives an empty advice, and the error's
// own text is shown instead; several codes share one text.
const tk_error_pair k_mysql_error_texts[] = {
    {k_mysql_flag | 1044,
     "Access denied. Ask your system administrator to grant you\nthe necessary privileges to "
     "write into the database."},
    {k_mysql_flag | 1045,
     "Access denied. Verify the user name and password are correct, and you have\nthe necessary "
     "privileges to connect to the target MySQL server."},
    {k_mysql_flag | 1062,
     "Duplicate field values being used for an unique index were found.\nThe rows whose key "
     "values are in the table already were left out.\nSee \"Troubleshooting\" in the README of "
     "Veltrane."},
    {k_mysql_flag | 1071,
     "Primary key in the original database is too long.\nRestart the program with \"Skip "
     "converting indexes\"\ncheckbox selected in order to resolve the conflict.\n"},
    {k_mysql_flag | 1011,
     "Failed to overwrite MySQL database. It is being used by\nanother application. Specify a "
     "different destination name."},
    {k_mysql_flag | 1130,
     "You are not allowed to connect to the destination MySQL server.\nAsk your system "
     "administrator to grant you necessary privileges\nto create new databases on target MySQL "
     "server."},
    {k_mysql_flag | 1051,
     "Failed to overwrite MySQL database. It is being used by\nanother application. Specify a "
     "different destination name."},
    {k_mysql_flag | 2003,
     "Can't connect to the MySQL server. Check to verify that MySQL server\nis launched and the "
     "correct host/port values were given."},
    {k_mysql_flag | 2005,
     "Can't connect to the MySQL server. Check to verify that MySQL server\nis launched and the "
     "correct host/port values were given."},
    {k_mysql_flag | 1249,
     "The program does not support authentication protocol requested by server.\nLet the user "
     "log in with the mysql_native_password plugin, or connect as a user that does.\nSee "
     "\"Troubleshooting\" in the README of Veltrane."},
    {k_mysql_flag | 1250,
     "The program does not support authentication protocol requested by server.\nLet the user "
     "log in with the mysql_native_password plugin, or connect as a user that does.\nSee "
     "\"Troubleshooting\" in the README of Veltrane."},
};
// Derived from the array's size, so an added entry needs no other change.
const int32_t k_mysql_error_text_count =
    static_cast<int32_t>(sizeof k_mysql_error_texts / sizeof k_mysql_error_texts[0]);

error_handler::~error_handler() = default;

namespace {
// The context of the reports of this thread, and the handler it belongs to: a handler made later
// (the next test of a process, say) starts without the context an earlier one left.
struct thread_context {
    // Zero is never a handler id, because g_next_handler starts at 1, so a thread's first call to
    // context() always resets its record.
    uint64_t handler = 0;
    std::string text;
    // What set_context(table, record) made last: the context text and its table.
    std::string row_text;
    // Only set_context(table, record) writes row_text and row_table, and a handler change on the
    // thread leaves them as they were.
    std::string row_table;
};
thread_local thread_context t_context;
// fetch_add gives distinct ids even when handlers are made on different threads.
std::atomic<uint64_t> g_next_handler{1};
}  // namespace

error_handler::error_handler(int32_t count, const tk_error_pair* pairs, error_front_end& front_end)
    : m_id(g_next_handler.fetch_add(1)), m_texts(count, pairs), m_front_end(front_end) {
    tk_trace(2, "error_handler::ctor");
}

// Rebinds the thread's record to this handler on first use. For example, if handler 1 left
// "orders" on a thread, handler 2's first call sees 1 != 2 and clears the text.
std::string& error_handler::context() {
    if (t_context.handler != m_id) {
        t_context.handler = m_id;
        t_context.text.clear();
    }
    return t_context.text;
}

// The const_cast is needed because reading may still rebind the thread's record; only that
// thread-local record changes, not the handler's members.
const std::string& error_handler::context() const {
    return const_cast<error_handler*>(this)->context();
}

void error_handler::set_context(const std::u16string& table) {
    std::string& text = context();
    // Because this overload does not touch row_text, a later row_table() gives an empty string.
    // For example, after set_context(u"orders", 7) it gives "orders", and after
    // set_context(u"orders") it gives "".
    text.clear();
    tk_wide_to_ansi(table.c_str(), text);
}

void error_handler::set_context(const std::u16string& table, int32_t record) {
    std::string name;
    tk_wide_to_ansi(table.c_str(), name);
    context() = name + ", record #" + std::to_string(record);
    // name is moved only after the concatenation above has used it.
    t_context.row_text = context();
    t_context.row_table = std::move(name);
}

std::string error_handler::row_table() const {
    const std::string& text = context();
    // Gives the stored table only while the context still equals the row text; a cleared or
    // replaced context gives an empty string.
    return !text.empty() && text == t_context.row_text ? t_context.row_table : std::string();
}

std::string error_handler::compose(const tk_exception& error) const {
    std::string message;
    // With an empty context the message has no "context: " prefix.
    if (!context().empty()) message = context() + ": ";
    std::string advice = m_texts.convert(error.code());
    message += advice.empty() ? error.text() : advice;
    return message;
}

void error_handler::handle(const tk_exception& error, bool final) {
    tk_trace(2, "error_handler::handle");
    std::unique_lock<std::recursive_mutex> hold(m_report_lock, std::defer_lock);
    // The lock is taken only while set_shared(true) is in force; the acquire load pairs with the
    // release store in set_shared.
    if (m_shared.load(std::memory_order_acquire)) hold.lock();
    // Counted before the level test, so internal errors count too.
    m_reports.fetch_add(1, std::memory_order_relaxed);
    // Internal errors skip compose, so no context or advice is added.
    if (error.level() >= 2) {
        tk_trace(3, "Internal error:\n%s", error.what());
        m_front_end.internal_error(error.text());
        return;
    }
    std::string message = compose(error);
    tk_trace(3, "Error:\n%s", message.c_str());
    // The line feeds are flattened after the trace, so the trace keeps them.
    for (char& c : message) {
        if (c == '\n') c = ' ';
    }
    if (!final) {
        // On a non-final report, a tk_final_exception the front end throws propagates to the
        // caller.
        m_front_end.report(*this, error.level(), message, final);
        return;
    }
    // The callers of a final report are past the point where a run can be stopped (the end of
    // a run, a destructor): a stop the front end asks for has nothing left to stop.
    try {
        m_front_end.report(*this, error.level(), message, final);
    } catch (const tk_final_exception&) {
        tk_trace(2, "error_handler::handle: stop request after a final error ignored");
    }
}

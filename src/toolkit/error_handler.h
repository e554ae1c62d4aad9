// error_handler: the one place where every failure a user should hear about is reported.
//
// The dump reader, the conversion driver, the foreign-key writer and the front ends hand it a
// tk_exception. It composes the message (context, then the advice text for a known error code or
// the error's own text), traces it, and lets the program's front end show or print it and decide
// whether the run goes on. It lives in the toolkit because the lowest layers report through it.
//
// One instance per process (single-instance pattern), created by the entry point right after the
// trace log, with the program's front end. handle() is called from the conversion worker thread,
// the user-interface thread and, when several tables load at once, their loader threads: the
// context belongs to the thread that sets it (each reporter sets it before it reports). While
// loaders run (set_shared), one report at a time reaches the front end; otherwise reports are not
// locked, so that a front end that waits for another thread (the wizard's dialogs) cannot wait
// for a lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "toolkit/tk_error_converter.h"
#include "toolkit/tk_exception.h"
#include "toolkit/tk_single_instance.h"

// What a program does with a reported error: the console prints and may end the process, the
// wizard shows dialogs, tests record. Called by error_handler::handle after the common part.
class error_front_end {
public:
    error_front_end() = default;
    error_front_end(const error_front_end&) = delete;
    error_front_end& operator=(const error_front_end&) = delete;
    virtual ~error_front_end() = default;

    // An internal error (level 2): `text` is the error's own text. The console prints it and ends
    // the process; the wizard shows the internal-error dialog and ends the process.
    virtual void internal_error(const std::string& text) = 0;
    // A level-0 or level-1 error with its composed message (line feeds already turned into
    // spaces). `handler` gives access to `silent`. May throw tk_final_exception to stop the run
    // (only when `final` is false) or end the process.
    virtual void report(class error_handler& handler, int32_t level, const std::string& message,
                        bool final) = 0;
};

class error_handler : public tk_single_instance<error_handler> {
public:
    // `front_end` must outlive the handler.
    error_handler(int32_t count, const tk_error_pair* pairs, error_front_end& front_end);
    ~error_handler();

    // context = the table name in the ANSI code page.
    void set_context(const std::u16string& table);
    // context = "%s, record #%d" with the table name and the record number.
    void set_context(const std::u16string& table, int32_t record);
    // The table of the row the report now being handled is about (the context that
    // set_context(table, record) made on this thread, unchanged since); empty for any other
    // report. Front ends that print read it to hold back the reports of a table's many rows.
    std::string row_table() const;
    // The calling thread's context.
    std::string& context();
    const std::string& context() const;

    // Read by the wizard's user-interface thread while the worker may set it (its "Do not show
    // this dialog box again" check box), hence atomic.
    bool silent() const { return m_silent.load(std::memory_order_relaxed); }
    void set_silent(bool silent) { m_silent.store(silent, std::memory_order_relaxed); }

    // Reports one error (see error_front_end). With final true it never throws
    // tk_final_exception, whatever the front end does: a stop chosen then is only traced.
    void handle(const tk_exception& error, bool final);
    // Whether several threads report at once (the loaders of a parallel load): handle() then lets
    // one report at a time through. Set by the thread that starts them, before they start, and
    // cleared after they ended.
    void set_shared(bool shared) { m_shared.store(shared, std::memory_order_release); }
    // How many errors handle() has reported since the handler was made, for any thread.
    int64_t reports() const { return m_reports.load(std::memory_order_relaxed); }

    // The message handle() would show for `error`, before line feeds become spaces.
    std::string compose(const tk_exception& error) const;

    error_front_end& front_end() { return m_front_end; }

private:
    // While m_shared, one report at a time reaches the front end (a recursive lock: a front end
    // may report again from inside a report).
    std::recursive_mutex m_report_lock;
    std::atomic<bool> m_shared{false};
    // Tells this handler's contexts from those an earlier handler left on a thread.
    const uint64_t m_id;
    std::atomic<bool> m_silent{false};
    std::atomic<int64_t> m_reports{0};
    tk_error_converter m_texts;
    error_front_end& m_front_end;
};

// The advice texts of known MySQL errors, shared by both converter programs: codes are the MySQL
// error number combined with 0x400000, as sql_exception carries them.
extern const tk_error_pair k_mysql_error_texts[];
extern const int32_t k_mysql_error_text_count;

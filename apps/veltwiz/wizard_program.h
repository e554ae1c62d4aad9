// wizard_program: the wizard's process-wide objects, created in the order the program starts
// them and destroyed in reverse: the error front end and the error handler (construction), then
// the converter (which loads the stored settings), an optional profile from the command line,
// the shell and its eight pages (start). Destroying it destroys the pages (stopping a running
// worker), the shell, the converter (which stores the settings) and the error handler.
//
// The Qt entry point builds one over its host; the tests build one over a scripted host. Lives
// on the user-interface thread.
#pragma once

#include <memory>
#include <string>

#include "apps/veltwiz/wizard_error_front_end.h"
#include "apps/veltwiz/wizard_shell.h"
#include "converter/velt2sql_convertor.h"
#include "toolkit/error_handler.h"

class wizard_host;

class wizard_program {
public:
    // The progress timer's period.
    static constexpr int timer_period_ms = 200;

    // The error front end and the error handler.
    explicit wizard_program(wizard_host& host);
    wizard_program(const wizard_program&) = delete;
    wizard_program& operator=(const wizard_program&) = delete;
    ~wizard_program();

    // The converter, the profile, the shell and the pages. `profile_path`, when not empty, is
    // loaded into the converter; a failed load is ignored. Throws what the converter's
    // construction throws (tk_exception); the caller hands it to the error handler.
    void start(const std::u16string& profile_path);

    wizard_shell& shell() { return *m_shell; }
    velt2sql_convertor& converter() { return *m_converter; }
    error_handler& handler() { return *m_handler; }

    // The end of the program, in order: pages, shell, converter. Idempotent; the destructor
    // calls it before it destroys the error handler.
    void end();

private:
    wizard_host& m_host;
    wizard_error_front_end m_front_end;
    std::unique_ptr<error_handler> m_handler;
    std::unique_ptr<velt2sql_convertor> m_converter;
    std::unique_ptr<wizard_shell> m_shell;
};

// "Veltrane 4.1 ": the window title, from the program version.
std::u16string wizard_title();

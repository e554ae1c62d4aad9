// wizard_error_front_end: what the wizard does with an error that the error handler reports.
//
// A level-0 error (the run may go on) shows the continue-or-abort dialog unless the handler is
// silent: Abort stops the run (tk_final_exception) when the caller allows it, and otherwise the
// dialog's "Do not show this dialog box again" becomes the handler's silent flag. A level-1
// error shows the error box (unless silent) and stops the run. Both are added to the shell's
// error list, which the last page shows. An internal error shows the internal-error dialog and
// ends the process with status -1.
//
// Created by the program before the error handler and destroyed after it. report and
// internal_error run on the thread that hands the error over (often the conversion worker); the
// host shows the dialogs on its user-interface thread and hands the answer back as a value, so
// the only exception thrown is tk_final_exception, on the reporting thread itself.
#pragma once

#include <string>

#include "toolkit/error_handler.h"

class wizard_host;

class wizard_error_front_end : public error_front_end {
public:
    // `host` must outlive the front end.
    explicit wizard_error_front_end(wizard_host& host) : m_host(host) {}

    void internal_error(const std::string& text) override;
    void report(error_handler& handler, int32_t level, const std::string& message,
                bool final) override;

private:
    wizard_host& m_host;
};

// The text a page shows for a toolkit error: the advice of the MySQL error-text table for its
// code, else its own text.
std::string wizard_error_text(const tk_exception& error);
// The internal-error dialog's text for an internal error's own text: the place in the source as
// words, and what happens next.
std::u16string internal_error_text(const std::string& text);

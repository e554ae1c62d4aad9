// console_front_end: what VELTAGENT does with an error the error_handler reports, and the table of
// texts it reports them with.
//
// Errors go to the standard error stream: "Error:" and the message (unless the handler is silent,
// "--silent"). A level-1 error stops the run (tk_final_exception, when the caller can stop; the
// run then ends as failed and its summary and exit status say so); a level-0 error lets the
// conversion go on. An internal error prints "Internal error: " and its text even when silent, and
// ends the process with status 255. Used on the console's main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/error_handler.h"

class console_front_end : public error_front_end {
public:
    void internal_error(const std::string& text) override;
    void report(error_handler& handler, int32_t level, const std::string& message,
                bool final) override;
};

// The error-text table of the console: the program's MySQL advice texts, where the advice that
// refers the user to the documentation is given whole instead, and the console's own advice for
// the dump reader's multi-file errors.
const std::vector<tk_error_pair>& console_error_texts();

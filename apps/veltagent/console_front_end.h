// console_front_end: what VELTAGENT does with an error the error_handler reports, and the table of
// texts it reports them with.
//
// Errors go to the standard error stream, "--silent" or not: "Error:" and the message. The
// reports of one table's rows stop after the first 20 (a merge into existing rows refuses every
// one); held_back() then says how many more each table had, and the trace log keeps them all. A
// level-1 error stops the run (tk_final_exception, when the caller can stop; the run then ends as
// failed and its summary and exit status say so); a level-0 error lets the conversion go on. An
// internal error prints "Internal error: " and its text, and ends the process with status 255.
// Reports reach it one at a time (the error handler serialises the loaders' reports); held_back()
// is read by the main thread once the run has ended.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "toolkit/error_handler.h"

class console_front_end : public error_front_end {
public:
    void internal_error(const std::string& text) override;
    void report(error_handler& handler, int32_t level, const std::string& message,
                bool final) override;

    // The row reports printed for each table before the rest are held back.
    static constexpr int64_t rows_shown_per_table = 20;
    // One line per table whose row reports were held back: "… and N more in table T"; empty
    // when none were.
    std::string held_back() const;

private:
    struct table_reports {
        int64_t shown = 0;
        int64_t held = 0;
    };
    std::map<std::string, table_reports> m_rows;  // by table name
};

// The error-text table of the console: the program's MySQL advice texts, where the advice that
// refers the user to the documentation is given whole instead, and the console's own advice for
// the dump reader's multi-file errors.
const std::vector<tk_error_pair>& console_error_texts();

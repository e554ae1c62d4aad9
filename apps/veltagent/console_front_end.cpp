/*
 * Decides what the console does with each error the error handler reports, and builds the
 * console's error-text table. report() prints to stderr, but a level-0 error that the handler ties
 * to a table counts against that table's entry in m_rows. Past rows_shown_per_table, only the held
 * count grows, and held_back() later turns those counts into lines. A level-1 error throws
 * tk_final_exception unless the report is final, and internal_error() ends the process at once.
 */
#include "apps/veltagent/console_front_end.h"

#include <cstdio>
#include <cstdlib>

#include "converter/run_summary.h"
#include "dumpreader/ora_dump_reader.h"
#include "mysql/sql_exception.h"
#include "toolkit/tk_console.h"
#include "toolkit/tk_log.h"

namespace {

// Entries of the console's own; the shared table follows them, and its entries for the same
// codes are then not taken.
const tk_error_pair k_console_texts[] = {
    {mysql_error_flag | 1062,
     "Duplicate field values being used for an unique index were found.\nThe row was left "
     "out: its key value is in the table already (a merge, --mode=3, keeps the rows there).\n"
     "To replace the existing tables convert again with --mode=1; to load every row without "
     "keys, with --skip_idx."},
    {mysql_error_flag | 1249,
     "The program does not support authentication protocol requested by server.\nLet the "
     "user log in with the mysql_native_password plugin (for example ALTER USER ... IDENTIFIED "
     "WITH mysql_native_password BY '...'),\nor connect as a user that does."},
    {mysql_error_flag | 1250,
     "The program does not support authentication protocol requested by server.\nLet the "
     "user log in with the mysql_native_password plugin (for example ALTER USER ... IDENTIFIED "
     "WITH mysql_native_password BY '...'),\nor connect as a user that does."},
    {ora_dump_reader::classic_non_leading_code, ora_dump_reader::classic_non_leading_advice},
};

}  // namespace

// Built once, on the first call, under the language's guarantee for function-local statics. The
// console's entries come first, so a lookup that takes the first match for a code finds them.
const std::vector<tk_error_pair>& console_error_texts() {
    static const std::vector<tk_error_pair> texts = [] {
        std::vector<tk_error_pair> all(std::begin(k_console_texts), std::end(k_console_texts));
        all.insert(all.end(), k_mysql_error_texts, k_mysql_error_texts + k_mysql_error_text_count);
        return all;
    }();
    return texts;
}

void console_front_end::internal_error(const std::string& text) {
    tk_console::print_line(stderr, "Internal error: " + text);
    // The progress thread may still draw: the process ends without running static destructors.
    std::fflush(nullptr);
    std::_Exit(run_summary::status_failed);
}

std::string console_front_end::held_back() const {
    std::string text;
    // m_rows is a std::map, so the lines come in table-name order. Example: A held 3, B held 0, C
    // held 1 gives two lines, for A and then C.
    for (const auto& [table, reports] : m_rows) {
        if (reports.held == 0)
            continue;
        if (!text.empty())
            text += "\n";
        text += "\xE2\x80\xA6 and " + std::to_string(reports.held) + " more in table " + table;
    }
    return text;
}

void console_front_end::report(error_handler& handler, int32_t level, const std::string& message,
                               bool final) {
    // Only a row report is limited. Example: 25 level-0 errors in table T print the first 20 and
    // leave held at 5.
    const std::string table = level == 0 ? handler.row_table() : std::string();
    if (table.empty()) {
        tk_console::print_line(stderr, "Error:\n" + message);
    } else {
        table_reports& reports = m_rows[table];
        if (reports.shown < rows_shown_per_table) {
            ++reports.shown;
            tk_console::print_line(stderr, "Error:\n" + message);
        } else {
            ++reports.held;
        }
    }
    if (level >= 1) {
        tk_trace(2, "Got 1-level error");
        if (!final) throw tk_final_exception();
        return;
    }
    tk_trace(2, "Got 0-level error");
}

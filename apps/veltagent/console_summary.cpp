/*
 * Writes the closing summary of a run. summary_text starts from a headline chosen by the run's
 * flags, then appends labelled lines through the `line` lambda. Each line is indented two spaces
 * and ends in a newline, and the final newline is removed at the end. The lines for missing
 * tables, DOUBLE columns and the interruption appear only when they apply. count and joined are
 * small helpers for singular or plural numbers and comma-joined names.
 */
#include "apps/veltagent/console_summary.h"

#include "converter/progress_meter.h"
#include "converter/run_summary.h"
#include "toolkit/tk_text.h"

namespace {

std::string count(int64_t value, const char* one, const char* many) {
    // count(1, "row", "rows") gives "1 row"; 0 and every other value take the plural.
    return progress_meter::group_digits(value) + " " + (value == 1 ? one : many);
}

std::string joined(const std::vector<std::u16string>& names) {
    std::string out;
    for (const std::u16string& name : names) {
        if (!out.empty()) out += ", ";
        out += tk_to_utf8(name);
    }
    return out;
}

std::string headline(const run_summary& s) {
    // Failure outranks interruption, and interruption outranks incompleteness, so a failed run
    // that was also stopped reads as failed.
    if (s.b_failed) return "The conversion failed.";
    if (s.b_interrupted) return "The conversion was interrupted.";
    if (!s.complete()) return "The conversion ended, but not everything arrived.";
    return "The conversion is complete.";
}

}  // namespace

std::string summary_text(const run_summary& s, const std::string& where) {
    std::string text = headline(s) + "\n";
    auto line = [&text](const char* label, const std::string& value) {
        text += "  ";
        text += label;
        text += value;
        text += "\n";
    };
    line("Tables:        ", progress_meter::group_digits(s.tables_converted) + " converted, " +
                                progress_meter::group_digits(s.tables_skipped) + " skipped, " +
                                progress_meter::group_digits(s.tables_failed) + " failed");
    if (!s.missing_tables.empty()) line("Not in the dump: ", joined(s.missing_tables));
    line("Rows:          ", progress_meter::group_digits(s.rows_written) + " written, " +
                                progress_meter::group_digits(s.rows_refused) + " refused");
    line("Values:        ", progress_meter::group_digits(s.values_cut) + " cut, " +
                                progress_meter::group_digits(s.values_nulled) + " made NULL");
    if (!s.double_columns.empty()) line("Made DOUBLE:   ", joined(s.double_columns));
    std::string objects;
    // For example, kinds with 3 and 1 names give "3 <kind>, 1 <kind>"; when there are none, the
    // line reads "none".
    for (const auto& [kind, names] : s.names_by_kind()) {
        if (!objects.empty()) objects += ", ";
        objects += progress_meter::group_digits(static_cast<int64_t>(names.size())) + " " +
                   tk_to_utf8(kind);
    }
    line("Not converted: ", objects.empty() ? std::string("none") : objects);
    // The parts of tables one by one, with their table and reason; the dump's own objects (views,
    // sequences, ...) by their count above.
    for (const udb_object_note& entry : s.not_converted) {
        // Entries without a table are the dump's own objects, already counted in the line above.
        if (entry.table.empty())
            continue;
        std::string part = tk_to_utf8(entry.kind) + " " + tk_to_utf8(run_summary::label(entry));
        if (!entry.reason.empty())
            part += ": " + tk_to_utf8(entry.reason);
        // The lambda's own two spaces plus this label indent each part by four.
        line("  ", part);
    }
    std::string keys = progress_meter::group_digits(s.foreign_keys_made) + " made";
    // The failed count appears only when it is not zero.
    if (s.foreign_keys_failed != 0) {
        keys += ", " + progress_meter::group_digits(s.foreign_keys_failed) + " failed";
    }
    line("Foreign keys:  ", keys);
    if (s.b_interrupted) {
        // With no interrupted_table, the text reads "no table was cut", yet any also_interrupted
        // tables are still appended after it.
        std::string cut = s.interrupted_table.empty()
                              ? std::string("no table was cut")
                              : "table " + tk_to_utf8(s.interrupted_table) + " was cut after " +
                                    count(s.interrupted_rows, "row", "rows");
        for (const auto& [table, rows] : s.also_interrupted) {
            cut += ", table " + tk_to_utf8(table) + " after " + count(rows, "row", "rows");
        }
        line("Interrupted:   ", cut);
    }
    line("Time:          ", progress_meter::format_duration(s.seconds()));
    line(s.b_script ? "Script:        " : "Database:      ", where);
    // The headline line always exists, so there is a trailing newline to remove, and the string
    // ends without a line end.
    text.pop_back();
    return text;
}

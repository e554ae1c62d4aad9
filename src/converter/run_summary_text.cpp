/*
 * Renders a run_summary as labelled lines for the front ends. summary_lines builds the ordered
 * label and value pairs, summary_text prefixes the headline and lays them out for the console, and
 * result_place produces the `where` text naming the destination. Counts go through
 * progress_meter::group_digits and the time through format_duration, so they read as they do on
 * the progress line. Lines with an empty label carry the table parts that did not arrive whole,
 * and are indented under Not converted.
 */
#include "converter/run_summary_text.h"

#include <stdlib.h>

#include "converter/progress_meter.h"
#include "converter/run_summary.h"
#include "converter/velt2sql_convertor.h"
#include "mysql/dmp_file.h"
#include "toolkit/tk_text.h"

namespace {

// The singular is used only for exactly 1, so 1 gives "1 row" and 0 gives "0 rows".
std::string count(int64_t value, const char* one, const char* many) {
    return progress_meter::group_digits(value) + " " + (value == 1 ? one : many);
}

// The labels' column on the console: "Tables:" and its padding take 15 characters.
constexpr size_t k_label_width = 15;

}  // namespace

// Each name is converted to UTF-8 and joined with ", "; an empty list gives an empty string.
std::string joined_names(const std::vector<std::u16string>& names) {
    std::string out;
    for (const std::u16string& name : names) {
        if (!out.empty())
            out += ", ";
        out += tk_to_utf8(name);
    }
    return out;
}

// The Tables, Rows, Values, Not converted, Foreign keys, Time and destination lines always appear;
// the others appear only when they have something to show.
std::vector<summary_line> summary_lines(const run_summary& s, const std::string& where) {
    std::vector<summary_line> lines;
    auto line = [&lines](const char* label, std::string value) {
        lines.push_back({label, std::move(value)});
    };
    line("Tables", progress_meter::group_digits(s.tables_converted) + " converted, " +
                       progress_meter::group_digits(s.tables_skipped) + " skipped, " +
                       progress_meter::group_digits(s.tables_failed) + " failed");
    if (!s.missing_tables.empty())
        line("Not in the dump", joined_names(s.missing_tables));
    line("Rows", progress_meter::group_digits(s.rows_written) + " written, " +
                     progress_meter::group_digits(s.rows_refused) + " refused");
    line("Values", progress_meter::group_digits(s.values_cut) + " cut, " +
                       progress_meter::group_digits(s.values_nulled) + " made NULL");
    if (!s.double_columns.empty())
        line("Made DOUBLE", joined_names(s.double_columns));
    if (!s.json_columns.empty())
        line("As JSON", joined_names(s.json_columns));
    std::string objects;
    // Counts follow names_by_kind's sorted order, e.g. "1 SEQUENCE, 2 VIEW". Table parts are
    // counted here too, and then also get their own lines below.
    for (const auto& [kind, names] : s.names_by_kind()) {
        if (!objects.empty())
            objects += ", ";
        objects += progress_meter::group_digits(static_cast<int64_t>(names.size())) + " " +
                   tk_to_utf8(kind);
    }
    line("Not converted", objects.empty() ? std::string("none") : objects);
    // The parts of tables one by one, with their table and reason, on lines of their own under the
    // counts; the dump's own objects (views, sequences, ...) only by their count above.
    for (const udb_object_note& entry : s.not_converted) {
        if (entry.table.empty())
            continue;
        std::string part = tk_to_utf8(entry.kind) + " " + tk_to_utf8(run_summary::label(entry));
        if (!entry.reason.empty())
            part += ": " + tk_to_utf8(entry.reason);
        line("", part);
    }
    std::string keys = progress_meter::group_digits(s.foreign_keys_made) + " made";
    // Failed foreign keys are mentioned only when there are any.
    if (s.foreign_keys_failed != 0) {
        keys += ", " + progress_meter::group_digits(s.foreign_keys_failed) + " failed";
    }
    line("Foreign keys", keys);
    if (s.b_interrupted) {
        // A stop while no table was loading says so instead of naming one. Tables from
        // also_interrupted follow, e.g. "table A was cut after 1,200 rows, table B after 1 row".
        std::string cut = s.interrupted_table.empty()
                              ? std::string("no table was cut")
                              : "table " + tk_to_utf8(s.interrupted_table) + " was cut after " +
                                    count(s.interrupted_rows, "row", "rows");
        for (const auto& [table, rows] : s.also_interrupted) {
            cut += ", table " + tk_to_utf8(table) + " after " + count(rows, "row", "rows");
        }
        line("Interrupted", cut);
    }
    line("Time", progress_meter::format_duration(s.seconds()));
    // The label follows b_script, while the text of `where` is whatever the caller passed.
    line(s.b_script ? "Script" : "Database", where);
    return lines;
}

std::string summary_text(const run_summary& s, const std::string& where) {
    std::string text = s.headline();
    for (const summary_line& line : summary_lines(s, where)) {
        // Unlabelled lines carry table parts and are indented deeper, with no label column.
        if (line.label.empty()) {
            text += "\n    " + line.value;
            continue;
        }
        std::string label = line.label + ":";
        // "Label:" is padded to 15 characters with at least one space. So "Tables:" (7) gets 8
        // spaces and "Not converted:" (14) gets 1, while "Not in the dump:" (16) also gets 1, and
        // its value starts one column later.
        label.append(label.size() < k_label_width ? k_label_width - label.size() : 1, ' ');
        text += "\n  " + label + line.value;
    }
    return text;
}

std::string result_place(velt2sql_convertor& converter) {
    const std::string name = tk_to_utf8(converter.dest_name());
    // For a script, the standard-output marker is reported in words. Any other name is resolved to
    // an absolute path with realpath, falling back to the name as given when that fails, such as
    // for a file not yet created. realpath allocates the buffer it returns, hence the free.
    if (!converter.direct_mode()) {
        if (converter.dest_name() == dmp_file::standard_output)
            return "the standard output";
        char* full = realpath(name.c_str(), nullptr);
        const std::string path = full != nullptr ? full : name;
        free(full);
        return path;
    }
    // In direct mode the database name is joined with the server text, as in "db on host:port".
    return name + " on " + converter.mysql().engine().server_text();
}

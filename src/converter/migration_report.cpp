/*
 * Renders a run_summary as a JSON or an HTML migration report and writes it to a file; the file
 * name's extension chooses the form. Both renderers walk the same data: each table with its
 * columns, row counts and objects, then the names not converted, the totals and the status. Text
 * values pass through the json or html helpers, which convert UTF-16 text to UTF-8 first.
 * write_migration_report builds the whole text in memory before it opens the file.
 */
#include "converter/migration_report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "converter/progress_meter.h"
#include "converter/run_summary.h"
#include "toolkit/tk_exception.h"
#include "toolkit/tk_text.h"

namespace {

// Overloads for UTF-16 and UTF-8 text, so every value goes through tk_json_string or tk_html_text
// the same way.
std::string json(const std::u16string& text) {
    return tk_json_string(tk_to_utf8(text));
}
std::string json(const std::string& text) {
    return tk_json_string(text);
}
std::string html(const std::u16string& text) {
    return tk_html_text(tk_to_utf8(text));
}
std::string html(const std::string& text) {
    return tk_html_text(text);
}

// The local wall-clock time the run started, as ISO 8601 ("2026-03-01T09:30:00").
std::string started_text(const run_summary& s) {
    // A started_at of 0 means no start was recorded and gives an empty text, as does a time
    // localtime_r cannot convert.
    std::tm local{};
    if (s.started_at == 0 || localtime_r(&s.started_at, &local) == nullptr)
        return {};
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// The result as one word for machines.
const char* result_word(const run_summary& s) {
    // Failure outranks interruption, which outranks complete or incomplete.
    if (s.b_failed)
        return "failed";
    if (s.b_interrupted)
        return "interrupted";
    return s.complete() ? "complete" : "incomplete";
}

std::string seconds_text(double seconds) {
    char text[32];
    // Always three decimals, for example 12.5 gives "12.500".
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

}  // namespace

std::string migration_report_json(const run_summary& s, const std::string& where) {
    // The JSON is built by hand, with two-space indentation and one key per line at the top level.
    std::string out = "{\n";
    out += "  \"source\": " + json(s.source) + ",\n";
    out += "  \"destination\": " + json(s.destination) + ",\n";
    out += std::string("  \"destination_kind\": ") + (s.b_script ? "\"script\"" : "\"database\"") +
           ",\n";
    out += "  \"result_place\": " + json(where) + ",\n";
    out += "  \"tables\": [";
    bool first_table = true;
    for (const table_account& t : s.tables) {
        // The first element of each array gets no leading comma; the same first flag pattern
        // recurs for columns, objects and kinds.
        out += first_table ? "\n" : ",\n";
        first_table = false;
        out += "    {\"name\": " + json(t.name) + ", \"target_name\": " + json(t.target_name) +
               ", \"outcome\": " + json(std::string(table_outcome_text(t.outcome)));
        // The reason key is left out, not written empty, when there is no reason; objects follow
        // the same rule.
        if (!t.outcome_reason.empty())
            out += ", \"reason\": " + json(t.outcome_reason);
        out += ",\n     \"columns\": [";
        bool first = true;
        for (const column_account& c : t.columns) {
            out += first ? "\n" : ",\n";
            first = false;
            out += "       {\"name\": " + json(c.name) +
                   ", \"oracle_type\": " + json(c.oracle_type) +
                   ", \"mysql_type\": " + json(c.mysql_type) + ", \"why\": " + json(c.why) + "}";
        }
        // values_nulled is written under the key values_made_null, in the totals as well.
        out += "],\n     \"rows\": {\"written\": " + std::to_string(t.rows_written) +
               ", \"refused\": " + std::to_string(t.rows_refused) +
               ", \"values_cut\": " + std::to_string(t.values_cut) +
               ", \"values_made_null\": " + std::to_string(t.values_nulled) + "},\n";
        out += "     \"objects\": [";
        first = true;
        for (const object_account& o : t.objects) {
            out += first ? "\n" : ",\n";
            first = false;
            out += "       {\"kind\": " + json(o.kind) + ", \"name\": " + json(o.name) +
                   ", \"made\": " + (o.b_made ? "true" : "false");
            if (!o.reason.empty())
                out += ", \"reason\": " + json(o.reason);
            out += "}";
        }
        out += "]}";
    }
    out += "],\n  \"missing_tables\": [";
    for (size_t i = 0; i < s.missing_tables.size(); ++i) {
        // Plain name arrays are joined with ", " on one line.
        out += (i ? ", " : "") + json(s.missing_tables[i]);
    }
    out += "],\n  \"double_columns\": [";
    for (size_t i = 0; i < s.double_columns.size(); ++i) {
        out += (i ? ", " : "") + json(s.double_columns[i]);
    }
    out += "],\n  \"not_converted\": [";
    bool first_kind = true;
    // names_by_kind supplies each kind with its list of names.
    for (const auto& [kind, names] : s.names_by_kind()) {
        out += first_kind ? "\n" : ",\n";
        first_kind = false;
        out += "    {\"kind\": " + json(kind) + ", \"names\": [";
        for (size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + json(names[i]);
        out += "]}";
    }
    out += "],\n  \"totals\": {\"tables_converted\": " + std::to_string(s.tables_converted) +
           ", \"tables_skipped\": " + std::to_string(s.tables_skipped) +
           ", \"tables_failed\": " + std::to_string(s.tables_failed) +
           ", \"rows_written\": " + std::to_string(s.rows_written) +
           ", \"rows_refused\": " + std::to_string(s.rows_refused) +
           ", \"values_cut\": " + std::to_string(s.values_cut) +
           ", \"values_made_null\": " + std::to_string(s.values_nulled) +
           ", \"foreign_keys_made\": " + std::to_string(s.foreign_keys_made) +
           ", \"foreign_keys_failed\": " + std::to_string(s.foreign_keys_failed) + "},\n";
    out += std::string("  \"status\": {\"result\": \"") + result_word(s) +
           "\", \"headline\": " + json(s.headline()) +
           ", \"exit_status\": " + std::to_string(s.exit_status()) +
           ", \"errors_reported\": " + std::to_string(s.errors_reported);
    // The interrupted table and row count appear only for an interrupted run that names a table.
    if (s.b_interrupted && !s.interrupted_table.empty()) {
        out += ", \"interrupted_table\": " + json(s.interrupted_table) +
               ", \"interrupted_rows\": " + std::to_string(s.interrupted_rows);
    }
    out += "},\n";
    // started is the empty text when no start time is known.
    out += "  \"timings\": {\"started\": " + json(started_text(s)) +
           ", \"seconds\": " + seconds_text(s.seconds()) + "}\n}\n";
    return out;
}

namespace {

// The stylesheet is inlined so the report is a single file; outcome_cell and the Made column use
// the yes and no classes.
const char k_style[] =
    "body{font-family:sans-serif;margin:2em;color:#222;max-width:80em}"
    "h1{font-size:1.5em}h2{font-size:1.2em;margin-top:2em;border-bottom:1px solid #ccc}"
    "table{border-collapse:collapse;margin:.5em 0}"
    "th,td{border:1px solid #ccc;padding:.25em .6em;text-align:left;vertical-align:top}"
    "th{background:#f0f0f0}.no{color:#a00;font-weight:bold}.yes{color:#070}"
    ".status{padding:.5em 1em;border:1px solid #ccc;background:#fafafa}"
    "code{font-family:monospace}";

std::string outcome_cell(const table_account& t) {
    // Only a converted table is marked yes; every other outcome is marked no.
    const bool good = t.outcome == table_outcome::converted;
    std::string cell = std::string("<span class=\"") + (good ? "yes" : "no") + "\">" +
                       table_outcome_text(t.outcome) + "</span>";
    if (!t.outcome_reason.empty())
        cell += ": " + html(t.outcome_reason);
    return cell;
}

}  // namespace

std::string migration_report_html(const run_summary& s, const std::string& where) {
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<title>Veltrane migration report: " +
        html(s.source) + "</title><style>" + k_style + "</style></head><body>\n";
    out += "<h1>Migration report</h1>\n<p>From the Oracle dump <code>" + html(s.source) +
           "</code> into the MySQL " + (s.b_script ? "script" : "database") + " <code>" +
           html(where) + "</code>.</p>\n";
    out +=
        "<h2>Tables</h2>\n<table><tr><th>Table</th><th>Result</th><th>Rows written</th>"
        "<th>Refused</th><th>Values cut</th><th>Made NULL</th></tr>\n";
    for (const table_account& t : s.tables) {
        // Each table name links to its own section, whose heading id is the same "t-" plus the
        // name.
        out += "<tr><td><a href=\"#t-" + html(t.name) + "\">" + html(t.name) + "</a></td><td>" +
               outcome_cell(t) + "</td><td>" + progress_meter::group_digits(t.rows_written) +
               "</td><td>" + progress_meter::group_digits(t.rows_refused) + "</td><td>" +
               progress_meter::group_digits(t.values_cut) + "</td><td>" +
               progress_meter::group_digits(t.values_nulled) + "</td></tr>\n";
    }
    out += "</table>\n";
    for (const table_account& t : s.tables) {
        out += "<h2 id=\"t-" + html(t.name) + "\">Table " + html(t.name);
        // The created name is shown only when there is one and it differs from the dump's name.
        if (!t.target_name.empty() && t.target_name != t.name) {
            out += " (created as " + html(t.target_name) + ")";
        }
        out += "</h2>\n<p>" + outcome_cell(t) +
               ". Rows: " + progress_meter::group_digits(t.rows_written) + " written, " +
               progress_meter::group_digits(t.rows_refused) +
               " refused; values: " + progress_meter::group_digits(t.values_cut) + " cut, " +
               progress_meter::group_digits(t.values_nulled) + " made NULL.</p>\n";
        // The column and object tables are left out for a table that has none.
        if (!t.columns.empty()) {
            out +=
                "<table><tr><th>Column</th><th>Oracle type</th><th>MySQL type</th>"
                "<th>Why</th></tr>\n";
            for (const column_account& c : t.columns) {
                out += "<tr><td>" + html(c.name) + "</td><td><code>" + html(c.oracle_type) +
                       "</code></td><td><code>" + html(c.mysql_type) + "</code></td><td>" +
                       html(c.why) + "</td></tr>\n";
            }
            out += "</table>\n";
        }
        if (!t.objects.empty()) {
            out += "<table><tr><th>Kind</th><th>Name</th><th>Made</th><th>Reason</th></tr>\n";
            for (const object_account& o : t.objects) {
                out +=
                    "<tr><td>" + html(o.kind) + "</td><td>" + html(o.name) + "</td><td>" +
                    (o.b_made ? "<span class=\"yes\">yes</span>" : "<span class=\"no\">no</span>") +
                    "</td><td>" + html(o.reason) + "</td></tr>\n";
            }
            out += "</table>\n";
        }
    }
    out += "<h2>Not converted</h2>\n";
    // Nothing is reported only when both the not-converted kinds and the missing tables are empty.
    if (s.not_converted.empty() && s.missing_tables.empty()) {
        out += "<p>Nothing: every object of the dump that was selected arrived.</p>\n";
    } else {
        out += "<table><tr><th>Kind</th><th>Names</th></tr>\n";
        if (!s.missing_tables.empty()) {
            // Tables that were listed but are not in the dump come first, in a row of their own.
            out += "<tr><td>TABLE (listed, not in the dump)</td><td>";
            for (size_t i = 0; i < s.missing_tables.size(); ++i) {
                out += (i ? ", " : "") + html(s.missing_tables[i]);
            }
            out += "</td></tr>\n";
        }
        for (const auto& [kind, names] : s.names_by_kind()) {
            out += "<tr><td>" + html(kind) + "</td><td>";
            for (size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + html(names[i]);
            out += "</td></tr>\n";
        }
        out += "</table>\n";
    }
    // Counts are shown with digits grouped by progress_meter, and the duration through
    // format_duration.
    out += "<h2>Status</h2>\n<div class=\"status\"><p><strong>" + html(s.headline()) +
           "</strong> Exit status " + std::to_string(s.exit_status()) +
           ".</p><p>Tables: " + progress_meter::group_digits(s.tables_converted) + " converted, " +
           progress_meter::group_digits(s.tables_skipped) + " skipped, " +
           progress_meter::group_digits(s.tables_failed) +
           " failed. Rows: " + progress_meter::group_digits(s.rows_written) + " written, " +
           progress_meter::group_digits(s.rows_refused) +
           " refused. Foreign keys: " + progress_meter::group_digits(s.foreign_keys_made) +
           " made, " + progress_meter::group_digits(s.foreign_keys_failed) +
           " failed. Errors reported: " + progress_meter::group_digits(s.errors_reported) +
           ".</p><p>Started " + html(started_text(s)) + ", took " +
           progress_meter::format_duration(s.seconds()) + ".</p></div>\n</body></html>\n";
    return out;
}

bool migration_report_is_html(const std::string& path) {
    // ASCII case-insensitive suffix test, so "Report.HTML" and "x.htm" give HTML and anything else
    // gives JSON.
    auto ends_with = [&path](const char* suffix) {
        const size_t n = std::strlen(suffix);
        if (path.size() < n)
            return false;
        for (size_t i = 0; i < n; ++i) {
            const char c = path[path.size() - n + i];
            // Only A to Z are lowered before comparing with the lower-case suffix.
            if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != suffix[i])
                return false;
        }
        return true;
    };
    return ends_with(".html") || ends_with(".htm");
}

void write_migration_report(const run_summary& summary, const std::string& where,
                            const std::string& path) {
    const std::string text = migration_report_is_html(path) ? migration_report_html(summary, where)
                                                            : migration_report_json(summary, where);
    // Binary mode writes the text byte for byte, with no line-ending translation.
    FILE* file = std::fopen(path.c_str(), "wb");
    const bool written =
        file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // errno is saved before fclose can change it. The message uses it when fopen or fwrite failed,
    // and errno from fclose otherwise.
    const int error = errno;
    const bool closed = file != nullptr && std::fclose(file) == 0;
    // A failed open, a short write or a failed close all throw a level-1 tk_exception naming the
    // path.
    if (!written || !closed) {
        throw tk_exception("The report cannot be written to " + path + " (" +
                               std::strerror(file == nullptr || !written ? error : errno) +
                               "). Choose a file in a folder you can write to.",
                           1);
    }
}

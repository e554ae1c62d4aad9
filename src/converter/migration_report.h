// migration_report: the account of a run, written from its run_summary for people and machines.
//
// For every table the run took: its columns with their Oracle type, the MySQL type they were
// created with and why; its rows written, refused, cut and made NULL; its keys, indexes, foreign
// keys, checks and comments, made or not, each with its reason. Then the objects of the dump that
// are not converted, by kind and name; the status and the timings close it. JSON, or one HTML
// page that holds everything it shows (inline CSS, no script, nothing fetched), every text of
// the dump escaped.
//
// Free functions over a finished run_summary; any thread. write_migration_report throws
// tk_exception (level 1) naming the file when it cannot be written.
#pragma once

#include <string>

struct run_summary;

// `where` names the result as the console's summary does ("veltdemo on 127.0.0.1:3306", or the
// script's path).
std::string migration_report_json(const run_summary& summary, const std::string& where);
std::string migration_report_html(const run_summary& summary, const std::string& where);
// Whether a report file is HTML: its name ends in ".html" or ".htm", any case.
bool migration_report_is_html(const std::string& path);
// Writes the report into `path` (replacing it), HTML or JSON by its name.
void write_migration_report(const run_summary& summary, const std::string& where,
                            const std::string& path);

// run_summary: what one conversion run did, for the front ends' closing words and the console's
// exit status.
//
// A plain record owned by velt2sql_convertor and cleared when a run starts. The driver fills it
// while the run goes on: tables converted, skipped and failed, rows written and refused, values
// that could not arrive as they are (cut or made NULL), columns that had to become DOUBLE, what
// of the dump is not converted (its views, sequences, ... and the parts of tables that did not
// arrive whole, with table and reason), foreign keys made, a stop by
// the user, a failure of the whole run. The console prints it and derives its exit status from
// it; the wizard's last page shows it.
//
// Threads: written by the conversion thread (or, when several tables load at once, under the
// driver's lock); read by a front end only after the run has ended (`done`).
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "converter/table_account.h"
#include "model/udb_object_note.h"

struct run_summary {
    // The process exit statuses of a conversion program.
    static constexpr int status_complete = 0;     // everything selected arrived
    static constexpr int status_incomplete = 1;   // the run ended, something did not arrive
    static constexpr int status_failed = 255;     // a fatal error or a usage error (-1)
    static constexpr int status_interrupted = 130;  // SIGINT or SIGTERM (128 + 2)

    std::chrono::steady_clock::time_point started{};
    std::chrono::steady_clock::time_point ended{};
    std::time_t started_at = 0;  // the wall-clock time the run started, for the report

    std::u16string source;       // the dump file
    std::u16string destination;  // the database name, or the script path
    bool b_script = false;       // the destination is a script file

    int32_t tables_converted = 0;  // created (and filled, unless definitions only)
    int32_t tables_skipped = 0;    // left alone on purpose (existing tables in skip mode)
    int32_t tables_failed = 0;     // could not be read, created or filled whole
    // Names the user selected (a table-name file, a profile) that the dump does not hold.
    std::vector<std::u16string> missing_tables;

    // Errors reported while the run lasted (each also shown as it came): the opening of a dump
    // that stops short, a table that fails, a row, a key or an index the destination refused.
    int64_t errors_reported = 0;

    int64_t rows_written = 0;
    int64_t rows_refused = 0;  // by the server, or a row of the dump that could not be read

    int64_t values_cut = 0;     // arrived shortened (fractions beyond microseconds, long comments)
    int64_t values_nulled = 0;  // arrived as NULL (NaN and infinities of BINARY_FLOAT/DOUBLE)
    // "TABLE.COLUMN" of every column that had to become DOUBLE: a value beyond DECIMAL's reach.
    std::vector<std::u16string> double_columns;

    // Columns of object types whose values arrived as JSON documents: "TABLE.COLUMN (TYPE)".
    std::vector<std::u16string> json_columns;

    // Everything the dump declares that the destination does not get, or gets only in part, in
    // the order the run met it. Each entry (udb_object_note) says what it is (`kind`: "VIEW",
    // "SEQUENCE", "PRIMARY KEY", "FOREIGN KEY", "PREFIX KEY", "CHECK refused by the server",
    // ...), its `name`, its `table` and why (`reason`, for the user; empty where the kind says
    // it). Entries without a table are the dump's objects of their own, which no conversion takes
    // (views, sequences, triggers, procedures, ...); entries with a table are parts of converted
    // tables that did not arrive whole, and leave the run incomplete (exit status 1), except a
    // comment cut to the server's limit, which is a value cut.
    std::vector<udb_object_note> not_converted;

    int32_t foreign_keys_made = 0;
    int32_t foreign_keys_failed = 0;

    // The user stopped the run (Ctrl-C, the wizard's Cancel): the table that was cut and how many
    // of its rows had arrived.
    bool b_interrupted = false;
    std::u16string interrupted_table;
    int64_t interrupted_rows = 0;
    // When several tables were loading at once: the others the stop cut, and their rows.
    std::vector<std::pair<std::u16string, int64_t>> also_interrupted;

    // Each table the run took, in that order: its columns, rows, keys and what did not arrive.
    std::vector<table_account> tables;

    // The run ended early on a failure of its own (the destination could not be opened, the
    // connection was lost, the script could not be written, the dump could not be opened).
    bool b_failed = false;

    // Back to the state before a run; `started` becomes now.
    void clear();
    // Whether everything selected arrived: no failure, no stop, no failed table, no missing table,
    // no refused row, no value made NULL, no foreign key refused, no error reported, no part of a
    // table in not_converted. Fractions of a second cut to the microseconds MySQL keeps, and
    // comments cut to the server's limit, are counted and shown, but leave the run complete.
    bool complete() const;
    // 255 after a failure, else 130 after a stop, else 1 when something did not arrive, else 0.
    int exit_status() const;
    // How the run ended, in one sentence: "The conversion is complete.", "... failed.", ...
    std::string headline() const;
    // Adds an entry to not_converted, unless an equal one is there already.
    void add_not_converted(udb_object_note entry);
    // Whether the entry is a part of a table that did not arrive whole (see not_converted).
    static bool is_lost_part(const udb_object_note& entry);
    // How an entry is named for the user: "NAME" for the dump's own objects, "TABLE.NAME" for a
    // part of a table, "TABLE" for the table itself (its comment).
    static std::u16string label(const udb_object_note& entry);
    // The entries of not_converted by kind: for each kind, in order, their labels.
    std::map<std::u16string, std::vector<std::u16string>> names_by_kind() const;
    // Seconds from `started` to `ended` (to now while the run goes on).
    double seconds() const;
    // The account of the table of that name (as the dump spells it), added when it is new.
    table_account& account(const std::u16string& table);
    // Counts a table as converted, skipped, failed or interrupted, and says so in its account.
    void count_table(const std::u16string& table, table_outcome outcome,
                     const std::string& reason = {});
};

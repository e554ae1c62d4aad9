// velt2sql_convertor: the conversion driver that both converter programs build, fill and run.
//
// It holds every setting of a conversion (its bases tk_converter and udb_converter, the MySQL
// part mysql_converter_impl, direct_mode and case_sensitive), owns the dump opener and the MySQL
// engine, and its run moves every selected table of the opened dump into the destination, a MySQL
// server database or a MySQL dump script: per table it makes a MySQL-safe name, applies the
// existing-destination mode, reads the table's rows once to learn the types of its open-ended
// numbers and of its dates (table_profile), creates the table with its final types (no ALTER
// TABLE follows), appends every row; after the last table it creates the foreign keys. The run
// summary receives the values cut (fractions of a second beyond the microsecond) or made NULL
// (NaN and infinities) and the columns that had to become DOUBLE.
//
// Failures are caught at the narrowest scope that can go on and handed to the error_handler: a
// failed row is reported under "TABLE, record #N" and the next row follows (a batch the server
// refuses is sent again row by row, so that only the refused rows are missing), a failed table
// under its name and the next table follows, and anything else ends the run. The run raises
// `done` on every way out.
//
// With jobs() above 1 and a server destination, the rows of several tables load at once: the run
// still reads and creates the tables one after another on its own thread, and hands the row load
// of each to a loader thread (table_loads) with a connection of its own and a reader of its own
// over the dump (udb_database::open_again). The run collects each load when it ends: its counts
// into the summary, then the table's comment and checks; the foreign keys follow once every load
// has ended. A failed row or table is reported by its loader under the table's name, as above.
//
// One instance per process (single-instance pattern), created by the program's entry point after
// the trace log and the error handler, living for the whole program. The console runs it on its
// main thread; the wizard runs operator() on a worker thread (tk_thread), whose stop request is
// honoured between rows and tables, while its user-interface thread reads the progress
// (udb_converter's counters and current_table(), and done()).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "converter/existing_destination.h"
#include "converter/run_summary.h"
#include "dumpreader/ora_dump_opener.h"
#include "model/udb_converter.h"
#include "model/udb_schema.h"
#include "mysql/mysql_converter_impl.h"
#include "mysql/sql_column_choice.h"
#include "toolkit/tk_cmdli.h"
#include "toolkit/tk_reg_key.h"
#include "toolkit/tk_single_instance.h"

class key_groups;
class mysql_resolve_duplicates;
class sql_connection;
class sql_recordset;
class table_loads;
class tk_exception;
class udb_database;
class udb_profile;
class udb_record;
class udb_recordset;
class udb_validator;

// The program a converter serves: a few steps of a run belong to one of them only.
enum class velt_program { console, wizard };

class velt2sql_convertor : public udb_converter, public tk_single_instance<velt2sql_convertor> {
public:
    // The stored settings' key in the per-user settings store.
    static constexpr const char* settings_key = "Software\\Quillmark\\Veltrane";
    static constexpr int major_version = tk_major_version;
    static constexpr int minor_version = tk_minor_version;
    // The most tables whose rows load at once.
    static constexpr int32_t max_jobs = 16;

    // Registers the instance, builds the MySQL part and the opener, loads the stored settings.
    explicit velt2sql_convertor(velt_program program);
    // The wizard's converter stores the settings back; the console's does not.
    ~velt2sql_convertor() override;

    // The task: run() with its result dropped. Lets tk_thread_stop through.
    void operator()() override;
    // One conversion (see the class comment). The result is that of ending the conversion scope:
    // true. Never throws, except tk_thread_stop when the thread running it is asked to stop: the
    // rows the destination holds are sent first and the summary tells which table was cut after
    // how many rows.
    bool run();
    // A dry run (the console's --dry-run): reads the dump and decides, table by table, what a run
    // would create: the columns' types (the statistics pass included: some types are learned from
    // the rows), keys, indexes, foreign keys, checks and comments, into summary().tables. The
    // destination is neither opened nor changed; the engine's version (a connected server's, or
    // that of a script) decides the version-dependent types. Reports go to the error handler as
    // in a run; summary().b_failed when the dump could not be opened.
    void plan();
    // Whether the last run ended early by a failure of the whole run (the destination could not
    // be opened, the script not be written, ...): the console then ends with a failure status,
    // whatever the level of the error. A stop the user asked for does not count.
    bool run_failed() const { return m_run_failed; }
    // What the last run did (see run_summary); cleared when a run starts, complete once `done`.
    const run_summary& summary() const { return m_summary; }
    run_summary& summary() { return m_summary; }

    // The table names of the opened dump, sorted by name; empty before a successful open. Trace
    // "velt2sql_convertor::get_all_tables".
    std::vector<std::u16string> get_all_tables() const;

    // Loads (store false) or stores the stored settings. False when the settings key
    // cannot be opened (nothing changes) or a value could not be transferred.
    bool serialize(bool store);
    // Applies a profile on top of the current settings. Always true.
    bool load_profile(const udb_profile& profile);
    // Fills a profile with the current settings (the selected tables join the selected queries).
    // Always true.
    bool store_profile(udb_profile& profile);

    velt_program program() const { return m_program; }
    mysql_converter_impl& mysql() { return m_mysql; }
    const mysql_converter_impl& mysql() const { return m_mysql; }
    ora_dump_opener& opener() { return m_opener; }
    const ora_dump_opener& opener() const { return m_opener; }

    bool direct_mode() const { return m_direct_mode; }
    void set_direct_mode(bool on) { m_direct_mode = on; }
    // How many tables load their rows at once into a server (1: one after another). A script is
    // always written one table after another.
    int32_t jobs() const { return m_job_count; }
    void set_jobs(int32_t jobs) { m_job_count = jobs < 1 ? 1 : jobs > max_jobs ? max_jobs : jobs; }
    bool case_sensitive() const { return m_case_sensitive; }
    void set_case_sensitive(bool on) { m_case_sensitive = on; }

    // What happens to an existing destination: the front ends decide and allow through it
    // before the run; the run carries the decision out once the dump has been read.
    existing_destination& existing() { return m_existing; }
    const existing_destination& existing() const { return m_existing; }
    // Called when a run starts (the wizard starts its progress timer).
    void set_start_hook(std::function<void()> hook) { m_start_hook = std::move(hook); }
    // Shows the text of a failure that is no toolkit error and ends the run (the wizard's error
    // message box). Without it the wizard only traces; the console prints on the error stream.
    void set_failure_reporter(std::function<void(const std::string&)> reporter) {
        m_failure_reporter = std::move(reporter);
    }

protected:
    // The source of the run: the console runs the opener here and prints its warnings; the
    // wizard has run it already. Returns the opener's result (nullptr when the open failed).
    virtual udb_database* open_source();
    // Opens (or creates) the destination database on the server, or creates the dump script.
    // Trace "velt2sql_convertor::get_dest_base". Throws sql_exception and tk_exception.
    virtual std::unique_ptr<udb_database> get_dest_base();
    // Run once the dump has been opened successfully and before the destination is opened:
    // carries out the decision about an existing destination (existing().apply), so that nothing
    // is destroyed for a dump that cannot be read. May throw tk_exception, which ends the run.
    virtual void prepare_destination();

private:
    // A new run's summary: cleared, with the source and the destination; no tables created yet.
    void begin_summary();
    // The engine's switches for a run: case sensitivity, the table type, a script's version.
    void configure_engine();
    // Steps 7 to 13 of a run, over an open source and destination.
    void convert_all(udb_database& source, udb_database& destination);
    // The console's selection: every table of the dump when none was named, else the named
    // ones in the dump's spelling; names the dump lacks are reported and kept in the summary.
    std::vector<std::u16string> console_selection(const udb_database& source);
    // One table; counts it into the summary as converted, skipped or failed. True when its rows
    // were handed to a loader thread (the table is counted once its load is settled).
    bool convert_table(const std::u16string& name, udb_database& source,
                       udb_database& destination, udb_validator& validator);
    // What the row loop of one table did.
    struct row_counts {
        int64_t handed = 0;   // rows taken from the dump and handed to the destination
        int64_t refused = 0;  // of those, rows the destination refused or that failed alone
        bool b_cut = false;   // the dump could not go on with the table: rows are missing
        int64_t values_cut = 0;     // fractions of a second beyond what the column keeps, the Z
                                    // and measure of 3D and LRS geometries
        int64_t values_nulled = 0;  // values with no MySQL form, written as NULL
        // Geometry columns (and their SRIDs) already reported for an SRID the destination lacks.
        std::set<std::pair<size_t, uint32_t>> srids_reported;
        // The connection was lost; the server had confirmed `rows_arrived` rows.
        bool b_lost = false;
        int64_t rows_arrived = 0;
    };
    // A table whose rows load on a loader thread (defined with the driver).
    struct table_load;
    // What the row loop looks at in each record besides moving it: floating-point values that
    // MySQL cannot hold (made NULL and reported), fractions of a second beyond the digits the
    // destination column keeps (counted as cut), dates bound for a CHAR(19) column (made text of
    // a date and a time, the same for a server and a script), geometries of an SRID the
    // destination does not know (stored with SRID 0, reported once per column and SRID).
    struct row_checks {
        std::vector<size_t> floats;
        std::vector<size_t> geometries;
        // The SRIDs the destination knows; null when it takes every SRID.
        std::shared_ptr<const std::set<uint32_t>> known_srids;
        std::vector<std::pair<size_t, uint32_t>> fractions;  // column, 10^(cut digits) in ns
        std::vector<size_t> date_texts;  // dates that go into a CHAR(19) column as text
    };
    // The columns a table is created with: the source's, with the types learned from the rows
    // (the statistics pass, when `learn`) or from the declarations, and exact comparison for the
    // key columns. Columns that must become DOUBLE go into the summary when `report`.
    udb_schema destination_schema(const std::u16string& name, udb_recordset& from,
                                  const udb_database& source, bool learn, bool report);
    // A number column on one end of foreign keys whose other end is not in the run's key groups
    // (a table outside the run) takes the type of an end created before it when that type holds
    // its values (MySQL wants one type at both ends).
    void key_type(const std::u16string& table, const udb_column& column,
                  const sql_column_profile* values, const std::vector<sql_key_partner>& partners,
                  udb_column& chosen) const;
    // The destination column of a table created earlier in the run, or nullptr.
    const udb_column* created_column(const sql_key_partner& partner) const;
    static row_checks checks_of(const udb_schema& source, const udb_schema& target);
    void check_values(const std::u16string& name, int32_t record, udb_record& item,
                      const row_checks& checks, row_counts& counts);
    // The SRIDs `destination` knows (udb_database::known_srids), asked once per run; null when
    // it takes every SRID or cannot say.
    std::shared_ptr<const std::set<uint32_t>> known_srids(udb_database& destination);
    // A geometry of an SRID `known` lacks gets SRID 0; the first of each column and SRID is
    // reported with the table, record and column.
    void check_srid(const std::u16string& name, int32_t record, udb_field& field,
                    const std::set<uint32_t>& known, size_t column, row_counts& counts);
    // The row loop of one table; `rows_done` follows it.
    void convert_rows(const std::u16string& name, udb_recordset& source, udb_recordset& target,
                      sql_recordset* server_target, mysql_resolve_duplicates& resolver,
                      const row_checks& checks, row_counts& counts,
                      std::atomic<int32_t>& rows_done);
    // Moves every row of `source` into `target`, a table of `destination`, then sends what is
    // pending; the steps are shown when `show_steps`. Throws what ends the table (a lost
    // connection as its one report, a stop after the rows so far were sent); `counts` holds what
    // happened until then.
    void load_rows(const std::u16string& name, udb_recordset& source, udb_recordset& target,
                   udb_database& destination, const row_checks& checks, bool show_steps,
                   row_counts& counts, std::atomic<int32_t>& rows_done);
    // Adds a table's counts to the summary and to the table's account; returns the rows written.
    int64_t tally(const row_counts& counts, const std::u16string& table);
    // The same for a table that failed: its values cut or made NULL, and when the connection was
    // lost the rows the server had confirmed.
    void tally_failed(const row_counts& counts, const std::u16string& table);
    // The table's account of its keys, indexes, checks and comments: made, unless the notes of
    // what was left out (run_summary::not_converted's sources) name them.
    void account_objects(const std::u16string& name, const udb_recordset& from,
                         const std::vector<udb_relationship>& relationships);
    // Marks in the tables' accounts what the notes gathered during the run say was left out.
    void apply_notes();
    // How a foreign key decided a column's type: not at all, the other end's type, or the
    // widest its declaration allows because the column it refers to comes later.
    enum class key_choice { none, other_end, widened };
    // The table's columns in its account: each one's Oracle type, the MySQL type `chosen` gives
    // it and why (`learned`: the statistics of its values; `by_key`: what a foreign key decided;
    // `existing`: a table merged into keeps its columns).
    void account_column(const std::u16string& table, const udb_column& source,
                        const udb_column& chosen, const sql_column_profile* learned,
                        key_choice by_key, bool existing);
    // Hands the row load of a created table to a loader thread; false when the source cannot be
    // read a second time (the rows then load here).
    bool hand_over(const std::u16string& name, const std::u16string& target_name,
                   std::unique_ptr<udb_recordset>& from, udb_database& source,
                   const row_checks& checks, bool keeps_types);
    // A loader thread's work: one table's rows on the thread's connection.
    void load_table(table_load& load, size_t thread);
    // On the run's thread: takes the loads that ended into the summary and finishes their
    // tables; passes the stop request on to the loaders and shows their progress. Throws what
    // ended a load and ends the run (unless `draining`: the run is ending anyway), and the stop.
    void settle_loads(bool draining);
    // Waits for every load, settles them and closes the loaders' connections.
    void end_loads();
    // Sends the rows a server recordset still holds, repairing or splitting a refused batch.
    // Returns the number of rows refused.
    int64_t flush_rows(sql_recordset& target, mysql_resolve_duplicates* resolver);
    // Lets `resolver` answer a refused row or batch of table `name`; true when the same rows go
    // again. Reports the table once when its keys had to become plain indexes.
    bool repaired(const std::u16string& name, mysql_resolve_duplicates& resolver,
                  const tk_exception& error);
    // A row that failed without a server error (a damaged row, a value that does not convert).
    void report_row_failure(const std::u16string& name, int32_t record, const tk_exception& error);
    void print_out(const std::string& text) const;
    void print_err(const std::string& text) const;

    mysql_converter_impl m_mysql;
    velt_program m_program;
    tk_reg_key m_settings_key;
    ora_dump_opener m_opener;
    bool m_direct_mode = true;
    bool m_case_sensitive = false;
    bool m_run_failed = false;
    int32_t m_job_count = 1;
    // The parallel load of a run: its threads, its tables, each thread's connection, the database
    // the rows go to, and the stop request of the loaders (the run's, or a failure that ends it).
    std::unique_ptr<table_loads> m_loads;
    std::vector<std::unique_ptr<table_load>> m_loading;
    std::vector<std::unique_ptr<sql_connection>> m_links;
    udb_database* m_loads_destination = nullptr;
    std::atomic<unsigned> m_loads_stop{0};
    run_summary m_summary;
    existing_destination m_existing;
    // The destination columns (under their source names) of every table created in this run.
    std::map<std::u16string, std::vector<udb_column>> m_created_columns;
    // What the source and the destination left out during the run, for the tables' accounts.
    std::vector<udb_object_note> m_notes;
    // The SRIDs the destination knows (null: it takes every SRID), asked once per run when a
    // table has a geometry column.
    std::shared_ptr<const std::set<uint32_t>> m_known_srids;
    bool m_b_srids_asked = false;
    // The types of the columns the run's foreign keys join, decided before the first table.
    std::unique_ptr<key_groups> m_key_groups;
    std::function<void()> m_start_hook;
    std::function<void(const std::string&)> m_failure_reporter;
};

// Reads the profile file and, when that succeeds, applies it to the converter. False when the
// file cannot be read or is no profile (nothing is applied then).
bool load_profile_file(velt2sql_convertor& converter, const std::u16string& path);
// The same for the process's converter.
bool load_profile_file(const std::u16string& path);
// Writes the converter's settings into a profile file, replacing it; false when it cannot be
// written.
bool store_profile_file(velt2sql_convertor& converter, const std::u16string& path);
bool store_profile_file(const std::u16string& path);

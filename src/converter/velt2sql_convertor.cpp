#include "converter/velt2sql_convertor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "converter/init_conversion.h"
#include "converter/key_groups.h"
#include "converter/table_loads.h"
#include "converter/table_profile.h"
#include "converter/table_selection.h"
#include "dumpreader/ora_dump_column.h"
#include "model/udb_database.h"
#include "model/udb_profile.h"
#include "model/udb_recordset.h"
#include "model/udb_validator.h"
#include "mysql/dmp_database.h"
#include "mysql/dmp_file.h"
#include "mysql/mysql_resolve_duplicates.h"
#include "mysql/sql_column_choice.h"
#include "mysql/sql_database.h"
#include "mysql/sql_exception.h"
#include "mysql/sql_recordset.h"
#include "mysql/sql_type_map.h"
#include "toolkit/error_handler.h"
#include "toolkit/tk_console.h"
#include "toolkit/tk_exception.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_text.h"
#include "toolkit/tk_thread.h"
#include "values/ole_date.h"

// A table whose rows load on a loader thread: what the run hands over, and what the load gives
// back. The loader writes `counts`, `b_failed`, `failed_level` and `error`, then raises `done`;
// the run reads them only after it saw `done`.
struct velt2sql_convertor::table_load {
    std::u16string name;
    std::u16string target_name;
    bool keeps_types = false;
    row_checks checks;
    std::unique_ptr<udb_recordset> from;     // the run's cursor: the comment and checks
    std::unique_ptr<udb_database> reader;    // the loader's own view of the dump
    std::unique_ptr<udb_recordset> rows;     // ... and its cursor over the table
    int32_t table_rows = 0;
    std::atomic<int32_t> rows_done{0};
    row_counts counts;
    bool b_failed = false;  // the table failed (reported by the loader)
    int32_t failed_level = 0;
    std::exception_ptr error;  // what ended the load and the run
    std::atomic<bool> done{false};
    bool b_settled = false;  // the run's: taken into the summary
};

namespace {

// Open modes of sql_engine::open_db: an existing database reused for appending, or taken as new.
constexpr int32_t k_open_append = 8;
constexpr int32_t k_open_new = 4;

constexpr const char16_t* k_direct_mode = u"direct mode";
// A foreign key's state in its table's account until the keys are made after the last table.
constexpr const char* k_before_foreign_keys = "the run ended before the foreign keys were made";
constexpr const char16_t* k_case_sensitive = u"case sensitive";
constexpr const char16_t* k_tables_at_once = u"tables at once";

// Hands an error to the process's error handler (tests may run without one: then it is traced).
void report(const tk_exception& error, bool final) {
    if (error_handler* handler = error_handler::instance_if_any()) {
        handler->handle(error, final);
        return;
    }
    tk_trace(3, "Error:\n%s", error.what());
}

void set_context(const std::u16string& table) {
    if (error_handler* handler = error_handler::instance_if_any()) handler->set_context(table);
}

void set_context(const std::u16string& table, int32_t record) {
    if (error_handler* handler = error_handler::instance_if_any()) {
        handler->set_context(table, record);
    }
}

void clear_context() {
    if (error_handler* handler = error_handler::instance_if_any()) handler->context().clear();
}

// The one report of a run whose connection to the server died `during` a step; `outcome` says
// what had arrived and what to do.
sql_connection_lost lost_connection(const mysql_converter_impl& mysql, const std::string& during,
                                    const tk_exception& cause, const std::string& outcome) {
    clear_context();
    // The server as the client library reached it, after the option files.
    std::string server = mysql.engine().server_text();
    if (server.empty()) {
        server = (mysql.host().empty() ? "localhost" : mysql.host()) + ":" + mysql.port();
    }
    return sql_connection_lost("Lost the connection to the MySQL server " + server + " while " +
                               during + " (" + cause.text() + ")" + outcome);
}

// The same while table `table` was converted, when `rows` of its rows had arrived (the server
// confirmed them); `parallel`: other tables were loading at the same time.
sql_connection_lost lost_connection(const mysql_converter_impl& mysql, const std::u16string& table,
                                    int64_t rows, const tk_exception& cause, bool parallel) {
    return lost_connection(mysql, "converting table " + tk_to_utf8(table), cause,
                           ": " + std::to_string(rows) + " of its rows had arrived. " +
                               (parallel ? "The tables loading with it are cut too (the summary "
                                           "counts them as failed); the tables finished before "
                                           "are complete. "
                                         : "The tables converted before it are complete. ") +
                               "When the server runs again, convert the dump again with the "
                               "existing tables overwritten.");
}

// A note of a part of a table with its table and reason apart: notes that carry them inside the
// name ("EMP.HIRED: SYSDATE - 1") are split, the table found among `tables` (a name may hold a
// dot) or else before the first dot.
udb_object_note table_part(udb_object_note note, const std::vector<std::u16string>& tables) {
    if (!note.table.empty())
        return note;
    size_t dot = std::u16string::npos;
    for (const std::u16string& table : tables) {
        if (note.name.size() > table.size() && note.name[table.size()] == u'.' &&
            note.name.compare(0, table.size(), table) == 0 &&
            (dot == std::u16string::npos || table.size() > dot)) {
            dot = table.size();
        }
    }
    if (dot == std::u16string::npos)
        dot = note.name.find(u'.');
    // A note naming only its table is of the table itself (its comment).
    note.table = note.name.substr(0, dot);
    if (dot != std::u16string::npos)
        note.name.erase(0, dot + 1);
    const size_t colon = note.name.find(u": ");
    if (note.reason.empty() && colon != std::u16string::npos) {
        note.reason = note.name.substr(colon + 2);
        note.name.resize(colon);
    }
    return note;
}

// Moves what a database left out of the tables into the summary, and keeps the notes for the
// tables' accounts; a comment cut to the server's limit is also a value cut.
void gather_left_out(udb_database& database, const std::vector<std::u16string>& tables,
                     run_summary& summary, std::vector<udb_object_note>& notes) {
    for (udb_object_note& note : database.take_left_out()) {
        if (note.kind == udb_note_kind::comment_cut) ++summary.values_cut;
        if (note.kind == udb_note_kind::type_as_json) {
            // Not a loss: the values arrive, as JSON documents.
            if (std::find(summary.json_columns.begin(), summary.json_columns.end(), note.name) ==
                summary.json_columns.end()) {
                summary.json_columns.push_back(note.name);
            }
            continue;
        }
        udb_object_note part = table_part(std::move(note), tables);
        summary.add_not_converted(part);
        notes.push_back(std::move(part));
    }
}

// What a note of something left out says, for the tables' accounts: the account of its table
// (null when the run keeps none), the object ("EMP_DEPT_FK", or the column of a default; empty for
// the table itself) and why. The notes reach here with their table, name and reason apart
// (table_part).
struct note_reading {
    const std::u16string* table = nullptr;
    std::u16string object;
    std::string reason;
};
note_reading read_note(const udb_object_note& note, const std::vector<table_account>& tables) {
    note_reading reading;
    for (const table_account& account : tables) {
        if (account.name == note.table) {
            reading.table = &account.name;
            break;
        }
    }
    reading.object = note.name == note.table ? std::u16string() : note.name;
    reading.reason =
        tk_to_utf8(note.kind) + (note.reason.empty() ? "" : ": " + tk_to_utf8(note.reason));
    return reading;
}

// The foreign keys of the tables' accounts are made, once the step that makes them has run (or, in
// a plan, would run): those the notes name are marked afterwards.
void foreign_keys_reached(run_summary& summary) {
    for (table_account& account : summary.tables) {
        for (object_account& object : account.objects) {
            if (object.kind == "FOREIGN KEY" && object.reason == k_before_foreign_keys) {
                object.b_made = true;
                object.reason.clear();
            }
        }
    }
}

// The kind of object a note is about, in the words of the accounts.
std::string note_object_kind(const std::u16string& kind) {
    const std::string text = tk_to_utf8(kind);
    for (const char* known :
         {"FOREIGN KEY", "CHECK", "COMMENT", "INDEX", "DEFAULT", "CONSTRAINT"}) {
        if (text.find(known) != std::string::npos)
            return known;
    }
    return text;
}

}  // namespace

velt2sql_convertor::velt2sql_convertor(velt_program program)
    : m_program(program), m_settings_key(settings_key) {
    tk_trace(2, "velt2sql_convertor::ctor");
    serialize(false);
}

velt2sql_convertor::~velt2sql_convertor() {
    tk_trace(2, "velt2sql_convertor::dtor");
    if (m_program == velt_program::wizard) serialize(true);
}

void velt2sql_convertor::operator()() { run(); }

bool velt2sql_convertor::serialize(bool store) {
    tk_trace(2, "serialize( %d )", store ? 1 : 0);
    if (m_settings_key.create(&tk_hkey_current_user, settings_key, nullptr, 0,
                              tk_reg_all_access) != tk_reg_success) {
        return false;
    }
    dmp_settings& dump = m_mysql.dump_settings();
    std::string port = m_mysql.port();
    std::string host = m_mysql.host();
    std::string user = m_mysql.user();
    std::string password = m_mysql.password();
    std::u16string source = source_path();
    std::u16string dest = dest_name();
    bool case_sensitive = m_case_sensitive;
    bool direct = m_direct_mode;
    bool skip = skip_idx();
    bool definitions = tab_def();
    int32_t jobs = m_job_count;
    if (!store) {
        // Every setting starts from its initial value; the texts that have none stay.
        const dmp_settings initial;
        dump.line_break = initial.line_break;
        dump.b_new_ver = initial.b_new_ver;
        dump.b_add_lock = initial.b_add_lock;
        dump.b_ins_comments = initial.b_ins_comments;
        dump.b_create_db = initial.b_create_db;
        dump.b_drop_db = initial.b_drop_db;
        dump.b_create_tab = initial.b_create_tab;
        dump.b_one_row_insert = initial.b_one_row_insert;
        case_sensitive = false;
        direct = true;
        skip = false;
        definitions = false;
        jobs = 1;
        port = mysql_converter_impl::default_port;
    }
    bool ok = true;
    ok &= m_settings_key.transfer("dmp_line_br", dump.line_break, store);
    ok &= m_settings_key.transfer("dmp_new_ver", dump.b_new_ver, store);
    ok &= m_settings_key.transfer("dmp_loc_wri", dump.b_add_lock, store);
    ok &= m_settings_key.transfer("dmp_ins_com", dump.b_ins_comments, store);
    ok &= m_settings_key.transfer("dmp_ins_db", dump.b_create_db, store);
    ok &= m_settings_key.transfer("dmp_drop_db", dump.b_drop_db, store);
    ok &= m_settings_key.transfer("dmp_ins_tab", dump.b_create_tab, store);
    ok &= m_settings_key.transfer("dmp_one_row", dump.b_one_row_insert, store);
    ok &= m_settings_key.transfer("case sensitive", case_sensitive, store);
    ok &= m_settings_key.transfer("mysql direct", direct, store);
    ok &= m_settings_key.transfer("skip_idx", skip, store);
    ok &= m_settings_key.transfer("tab_def", definitions, store);
    ok &= m_settings_key.transfer("jobs", jobs, store);
    ok &= m_settings_key.transfer("port", port, store);
    ok &= m_settings_key.transfer("host", host, store);
    ok &= m_settings_key.transfer("src", source, store);
    ok &= m_settings_key.transfer("dest", dest, store);
    ok &= m_settings_key.transfer("user", user, store);
    ok &= m_settings_key.transfer("pswd", password, store);
    m_settings_key.close();
    if (!store) {
        m_case_sensitive = case_sensitive;
        m_direct_mode = direct;
        set_skip_idx(skip);
        set_tab_def(definitions);
        set_jobs(jobs);
        m_mysql.set_port(port);
        m_mysql.set_host(host);
        m_mysql.set_user(user);
        m_mysql.set_password(password);
        set_source_path(source);
        set_dest_name(dest);
    }
    return ok;
}

bool velt2sql_convertor::load_profile(const udb_profile& profile) {
    tk_trace(2, "velt2sql_convertor::load_profile");
    udb_converter::load_profile(profile);
    m_mysql.load_profile(profile);
    const std::u16string direct = profile.get_value(udb_profile::mysql_settings, k_direct_mode);
    if (!direct.empty()) m_direct_mode = direct == u"1";
    const std::u16string sensitive =
        profile.get_value(udb_profile::mysql_settings, k_case_sensitive);
    if (!sensitive.empty()) m_case_sensitive = sensitive == u"1";
    // Digits only; anything else leaves the setting, and set_jobs keeps it within its bounds.
    const std::u16string jobs = profile.get_value(udb_profile::generic_settings, k_tables_at_once);
    if (!jobs.empty() && jobs.size() <= 3 &&
        jobs.find_first_not_of(u"0123456789") == std::u16string::npos) {
        set_jobs(std::stoi(tk_to_utf8(jobs)));
    }
    return true;
}

bool velt2sql_convertor::store_profile(udb_profile& profile) {
    tk_trace(2, "velt2sql_convertor::store_profile");
    for (const std::u16string& table : selected_tables()) {
        selected_queries().emplace(table, std::u16string());
    }
    udb_converter::store_profile(profile);
    m_mysql.store_profile(profile);
    profile.set_value(udb_profile::mysql_settings, k_direct_mode, m_direct_mode ? u"1" : u"0");
    profile.set_value(udb_profile::mysql_settings, k_case_sensitive,
                      m_case_sensitive ? u"1" : u"0");
    profile.set_value(udb_profile::generic_settings, k_tables_at_once,
                      tk_widen_ascii(std::to_string(m_job_count)));
    return true;
}

std::vector<std::u16string> velt2sql_convertor::get_all_tables() const {
    tk_trace(2, "velt2sql_convertor::get_all_tables");
    const ora_dump_file* source = m_opener.result();
    if (source == nullptr) return {};
    return source->table_names();
}

void velt2sql_convertor::print_out(const std::string& text) const {
    tk_console::print_line(stdout, text);
}

void velt2sql_convertor::print_err(const std::string& text) const {
    tk_console::print_line(stderr, text);
}

udb_database* velt2sql_convertor::open_source() {
    if (m_program == velt_program::console) {
        m_opener.set_source_path(source_path());
        m_opener.set_console(true, silent());
        m_opener();
        const ora_dump_reader& reader = m_opener.reader();
        if (!silent() && m_opener.result() != nullptr) {
            if (reader.b_compound()) print_err(ora_dump_reader::compound_text);
            // A console user has no documentation article at hand: the advice itself.
            if (reader.b_multifile_first()) print_err(ora_dump_reader::multifile_first_advice);
        }
    }
    return m_opener.result();
}

std::unique_ptr<udb_database> velt2sql_convertor::get_dest_base() {
    tk_trace(2, "velt2sql_convertor::get_dest_base");
    sql_engine& engine = m_mysql.engine();
    if (m_direct_mode) {
        tk_wtrace(2, u"mysql_converter_impl::is_mysql_base_exist( %s )", dest_name().c_str());
        if (engine.is_db_exist(dest_name())) {
            return engine.open_db(dest_name(), mode() != 0 ? k_open_append : k_open_new);
        }
        return engine.create_db(dest_name());
    }
    char title[64];
    std::snprintf(title, sizeof title, "Veltrane %d.%d %s", major_version, minor_version, "");
    m_mysql.dump_settings().title = title;
    return engine.create_dump(dest_name(), m_mysql.dump_settings());
}

void velt2sql_convertor::prepare_destination() { m_existing.apply(*this); }

void velt2sql_convertor::begin_summary() {
    m_summary.clear();
    m_created_columns.clear();
    m_notes.clear();
    m_key_groups.reset();
    m_summary.source = source_path();
    m_summary.destination = dest_name();
    m_summary.b_script = !m_direct_mode;
}

bool velt2sql_convertor::run() {
    tk_trace(2, "velt2sql_convertor::operator()");
    begin_summary();
    init_conversion scope(done_flag(), m_start_hook);
    m_run_failed = false;
    // Every error reported from here on is something that did not arrive, the opening of the
    // dump included (a dump that stops short reports it and converts what it holds).
    const error_handler* handler = error_handler::instance_if_any();
    const int64_t reports_before = handler != nullptr ? handler->reports() : 0;
    auto count_reports = [&] {
        if (handler != nullptr) m_summary.errors_reported = handler->reports() - reports_before;
    };
    try {
        configure_engine();
        udb_database* source = open_source();
        if (source == nullptr) {
            // The open failed and was reported already: nothing is touched at the destination.
            tk_trace(3, "No dump file is open: the conversion does not start");
            m_run_failed = true;
        } else {
            prepare_destination();
            std::unique_ptr<udb_database> destination = get_dest_base();
            tk_trace(2, "After initializing DBs");
            convert_all(*source, *destination);
            // A script reports here whether everything reached the disk.
            if (auto* script = dynamic_cast<dmp_database*>(destination.get())) script->close();
            destination.reset();
        }
    } catch (const tk_final_exception&) {
        tk_trace(2, "The conversion was stopped");
    } catch (const tk_thread_stop&) {
        // Asked to stop (Ctrl-C, the wizard's Cancel): the table being converted has sent what
        // it held and noted where it was cut; the summary is complete before the stop goes on.
        tk_trace(3, "The conversion was interrupted");
        m_summary.b_interrupted = true;
        apply_notes();
        m_summary.b_failed = m_run_failed;
        count_reports();
        m_summary.ended = std::chrono::steady_clock::now();
        throw;
    } catch (const tk_exception& error) {
        m_run_failed = true;
        report(error, true);
    } catch (const std::exception& error) {
        m_run_failed = true;
        tk_trace(3, "ERROR:\n%s", error.what());
        if (m_failure_reporter) {
            m_failure_reporter(error.what());
        } else if (m_program == velt_program::console) {
            print_err(error.what());
        }
    }
    set_current_step({});
    apply_notes();
    m_summary.b_failed = m_run_failed;
    count_reports();
    m_summary.ended = std::chrono::steady_clock::now();
    scope.end();
    return true;
}

void velt2sql_convertor::configure_engine() {
    sql_engine& engine = m_mysql.engine();
    engine.set_case_sensitive(m_case_sensitive);
    // InnoDB unless indexes are skipped: whatever the server version suggested.
    engine.set_table_type(skip_idx() ? sql_engine::myisam : sql_engine::innodb);
    if (!m_direct_mode) {
        const bool new_syntax = m_mysql.dump_settings().b_new_ver;
        engine.set_server_version(new_syntax ? sql_versions::new_syntax : sql_version(3, 20, 1));
        // What the script writer sets too: a new-syntax script keeps every character and the
        // fractions of a second.
        engine.set_capabilities(new_syntax, new_syntax, new_syntax, new_syntax);
    }
}

void velt2sql_convertor::plan() {
    tk_trace(2, "velt2sql_convertor::plan");
    begin_summary();
    configure_engine();
    udb_database* source = open_source();
    if (source == nullptr) {
        m_summary.b_failed = true;
        m_summary.ended = std::chrono::steady_clock::now();
        return;
    }
    const std::vector<std::u16string> tables =
        m_program == velt_program::console ? console_selection(*source) : selected_tables();
    for (const std::u16string& name : tables) m_summary.account(name);
    for (const std::u16string& name : tables) {
        try {
            std::unique_ptr<udb_recordset> from =
                source->get_table(name, udb_database::open_structure);
            if (!from || from->schema().empty()) {
                throw tk_exception(
                    "The definition of the table cannot be read from the dump: "
                    "the table is not converted.",
                    0);
            }
            const udb_schema columns = destination_schema(name, *from, *source, !tab_def(), true);
            std::vector<udb_column>& created = m_created_columns[name];
            created.clear();
            for (const udb_column* c : columns.columns()) created.push_back(*c);
            account_objects(name, *from, source->relationships());
            m_summary.account(name).outcome = table_outcome::pending;
        } catch (const tk_thread_stop&) {
            throw;
        } catch (const tk_exception& error) {
            m_summary.count_table(name, table_outcome::failed, error.text());
            set_context(name);
            report(error, false);
        }
        gather_left_out(*source, source->table_names(), m_summary, m_notes);
    }
    clear_context();
    // What the dump itself lacks is known; what the destination would refuse is not.
    foreign_keys_reached(m_summary);
    apply_notes();
    for (const udb_object_note& object : source->other_objects()) {
        m_summary.add_not_converted(object);
    }
    m_summary.ended = std::chrono::steady_clock::now();
}

std::vector<std::u16string> velt2sql_convertor::console_selection(const udb_database& source) {
    if (selected_tables().empty()) return source.table_names();
    table_selection selection = select_tables(selected_tables(), source.table_names());
    for (const std::u16string& name : selection.missing) {
        tk_wtrace(3, u"Table %s does not exist", name.c_str());
        // Something selected does not arrive: said even when the run is silent.
        print_err("Table " + tk_to_utf8(name) + " does not exist");
    }
    m_summary.missing_tables = std::move(selection.missing);
    return std::move(selection.tables);
}

void velt2sql_convertor::convert_all(udb_database& source, udb_database& destination) {
    if (m_program == velt_program::console) selected_tables() = console_selection(source);
    // The run works on its own copy: a front end may not change the list under it.
    const std::vector<std::u16string> tables = selected_tables();
    set_table_count(static_cast<int32_t>(tables.size()));
    set_tables_done(0);
    tk_trace(3, "Converting Oracle dump file (%d tables)", static_cast<int>(tables.size()));
    if (m_program == velt_program::console && !silent()) {
        print_out("Converting Oracle dump file (" + std::to_string(tables.size()) + " tables)");
    }

    // The dump's objects that are not converted (views, sequences, ...).
    for (const udb_object_note& object : source.other_objects()) {
        m_summary.add_not_converted(object);
    }
    // The columns foreign keys join get one type per group, from the values of all of them,
    // before the first table is created.
    gather_left_out(source, source.table_names(), m_summary, m_notes);
    m_key_groups = std::make_unique<key_groups>(source, tables);
    m_key_groups->run(source, !tab_def(), [this](const std::u16string& table) {
        set_current_step(u"reading the values of " + table);
    });
    set_current_step({});
    // What opening the tables noted is noted again when the loop opens them, in table order.
    source.take_left_out();
    for (const std::u16string& name : tables) m_summary.account(name);
    std::unique_ptr<udb_validator> validator =
        m_mysql.engine().create_tn_validator(tables, destination.table_names());
    // Several tables at once: into a server, when rows are wanted.
    if (m_job_count > 1 && tables.size() > 1 && !tab_def() &&
        dynamic_cast<sql_database*>(&destination) != nullptr) {
        tk_trace(3, "Loading the rows of up to %d tables at once", static_cast<int>(m_job_count));
        m_loads_stop.store(0);
        m_loads_destination = &destination;
        m_links.resize(static_cast<size_t>(m_job_count));
        if (error_handler* handler = error_handler::instance_if_any()) handler->set_shared(true);
        m_loads = std::make_unique<table_loads>(static_cast<size_t>(m_job_count));
        set_rows_done(0);
        set_table_rows(0);
        set_rows_of_several_tables(true);
    }
    try {
        for (const std::u16string& name : tables) {
            tk_thread::check_stop();
            bool handed_over = false;
            try {
                handed_over = convert_table(name, source, destination, *validator);
            } catch (const sql_connection_lost&) {
                throw;
            } catch (const tk_exception& error) {
                m_summary.count_table(name, table_outcome::failed, error.text());
                // Nothing more can arrive: the run ends with one report.
                if (sql_exception::is_connection_lost(error)) {
                    throw lost_connection(m_mysql, name, 0, error, m_loads != nullptr);
                }
                // A level-1 error stops the run: it is a failure of the run, not of this table
                // alone.
                if (error.level() >= 1) m_run_failed = true;
                set_context(name);
                report(error, false);
            }
            gather_left_out(source, source.table_names(), m_summary, m_notes);
            gather_left_out(destination, source.table_names(), m_summary, m_notes);
            // A table whose rows load on a loader thread counts once its load is settled.
            if (!handed_over) set_tables_done(tables_done() + 1);
        }
        if (m_loads != nullptr) m_loads->wait_all([this] { settle_loads(false); });
    } catch (...) {
        // The loads still running end first (at the stop, or with their table), and count.
        if (m_loads != nullptr) m_loads_stop.store(tk_thread::stop_flag_raised);
        end_loads();
        throw;
    }
    end_loads();

    clear_context();
    set_tables_done(0);
    set_table_count(0);
    if (!skip_idx()) {
        set_current_step(u"creating foreign keys");
        try {
            destination.create_relationships(source.relationships());
        } catch (const sql_exception& error) {
            if (!error.b_connection_lost()) throw;
            throw lost_connection(m_mysql, "creating the foreign keys", error,
                                  ". Every table and its rows had arrived; the foreign keys made "
                                  "before are in place. When the server runs again, convert the "
                                  "dump again with the existing tables overwritten, or add the "
                                  "missing keys by hand.");
        }
        m_summary.foreign_keys_made = destination.foreign_keys_made();
        m_summary.foreign_keys_failed = destination.foreign_keys_failed();
        gather_left_out(destination, source.table_names(), m_summary, m_notes);
        foreign_keys_reached(m_summary);
    }
    validator.reset();
    m_key_groups.reset();
}

void velt2sql_convertor::end_loads() {
    if (m_loads != nullptr) {
        try {
            m_loads->wait_all([this] { settle_loads(true); });
        } catch (...) {
            // The run ends with what ended it first.
            tk_trace(3, "A table load ended with a second error while the run ended");
        }
        m_loads.reset();
        set_rows_of_several_tables(false);
        set_current_table({});
        set_rows_done(0);
        set_table_rows(0);
    }
    m_loading.clear();
    m_links.clear();
    m_loads_destination = nullptr;
    if (error_handler* handler = error_handler::instance_if_any()) handler->set_shared(false);
}

bool velt2sql_convertor::hand_over(const std::u16string& name, const std::u16string& target_name,
                                   std::unique_ptr<udb_recordset>& from, udb_database& source,
                                   const row_checks& checks, bool keeps_types) {
    auto load = std::make_unique<table_load>();
    load->reader = source.open_again();
    if (load->reader != nullptr) {
        load->rows = load->reader->get_table(name, udb_database::open_structure);
    }
    if (load->rows == nullptr) {
        tk_wtrace(3, u"Table %s: the dump cannot be read a second time; its rows load alone",
                  name.c_str());
        return false;
    }
    load->name = name;
    load->target_name = target_name;
    load->keeps_types = keeps_types;
    load->checks = checks;
    load->table_rows = from->record_count();
    load->from = std::move(from);
    table_load* handed = load.get();
    m_loads->start([this, handed](size_t thread) { load_table(*handed, thread); },
                   [this] { settle_loads(false); });
    m_loading.push_back(std::move(load));
    return true;
}

void velt2sql_convertor::load_table(table_load& load, size_t thread) {
    tk_thread::watch_stop_flag(&m_loads_stop);
    try {
        try {
            std::unique_ptr<sql_connection>& link = m_links[thread];
            if (link == nullptr) {
                try {
                    link = m_mysql.engine().open_loader(m_loads_destination->name());
                } catch (const sql_exception& error) {
                    if (error.b_connection_lost()) throw;
                    throw tk_exception("The server refused a further connection to load this "
                                       "table's rows beside the others (" + error.text() +
                                       "): load fewer tables at once (--jobs) or let the server "
                                       "take more connections (max_connections).",
                                       0);
                }
            }
            sql_database database(m_loads_destination->name(), k_open_append, *link);
            std::unique_ptr<udb_recordset> target =
                database.get_table(load.target_name, udb_database::open_append);
            load_rows(load.name, *load.rows, *target, database, load.checks, false, load.counts,
                      load.rows_done);
        } catch (const sql_connection_lost&) {
            throw;
        } catch (const tk_exception& error) {
            if (sql_exception::is_connection_lost(error)) {
                throw lost_connection(m_mysql, load.name, 0, error, true);
            }
            // The table fails, as one converted on the run's thread would.
            load.b_failed = true;
            load.failed_level = error.level();
            set_context(load.name);
            report(error, false);
        }
    } catch (...) {
        load.error = std::current_exception();
    }
    clear_context();
    load.rows.reset();
    load.reader.reset();
    load.done.store(true, std::memory_order_release);
}

void velt2sql_convertor::settle_loads(bool draining) {
    if (tk_thread::stop_requested()) m_loads_stop.store(tk_thread::stop_flag_raised);
    std::exception_ptr ending;
    std::u16string loading;
    int64_t rows_done = 0;
    int64_t table_rows = 0;
    for (const std::unique_ptr<table_load>& load : m_loading) {
        // The rows of the whole parallel load so far.
        rows_done += load->rows_done.load(std::memory_order_relaxed);
        table_rows += load->table_rows;
        if (load->b_settled) continue;
        if (!load->done.load(std::memory_order_acquire)) {
            loading += (loading.empty() ? u"" : u", ") + load->name;
            continue;
        }
        load->b_settled = true;
        set_tables_done(tables_done() + 1);
        const row_counts& counts = load->counts;
        if (load->error != nullptr) {
            try {
                std::rethrow_exception(load->error);
            } catch (const tk_thread_stop&) {
                const int64_t written = tally(counts, load->name);
                if (!tk_thread::stop_requested()) {
                    // Stopped because another load ended the run.
                    m_summary.count_table(load->name, table_outcome::failed,
                                          "stopped with the run");
                } else if (m_summary.interrupted_table.empty()) {
                    // The user's stop: the summary names the tables it cut.
                    m_summary.interrupted_table = load->name;
                    m_summary.interrupted_rows = written;
                    m_summary.count_table(load->name, table_outcome::interrupted);
                } else {
                    m_summary.also_interrupted.emplace_back(load->name, written);
                    m_summary.count_table(load->name, table_outcome::interrupted);
                }
            } catch (const tk_final_exception&) {
                tally(counts, load->name);
                m_summary.count_table(load->name, table_outcome::failed, "stopped on an error");
            } catch (const std::exception& error) {
                tally_failed(counts, load->name);
                m_summary.count_table(load->name, table_outcome::failed, error.what());
            } catch (...) {
                tally_failed(counts, load->name);
                m_summary.count_table(load->name, table_outcome::failed);
            }
            // Every other load stops too: the run ends.
            m_loads_stop.store(tk_thread::stop_flag_raised);
            if (ending == nullptr) ending = load->error;
            continue;
        }
        if (load->b_failed) {
            tally_failed(counts, load->name);
            m_summary.count_table(load->name, table_outcome::failed);
            if (load->failed_level >= 1) m_run_failed = true;
            continue;
        }
        tally(counts, load->name);
        try {
            if (!load->keeps_types) {
                m_loads_destination->finish_table(load->target_name, *load->from);
            }
        } catch (const tk_exception& error) {
            m_summary.count_table(load->name, table_outcome::failed, error.text());
            if (sql_exception::is_connection_lost(error)) {
                if (ending == nullptr) {
                    ending = std::make_exception_ptr(
                        lost_connection(m_mysql, load->name, counts.handed - counts.refused,
                                        error, true));
                }
                m_loads_stop.store(tk_thread::stop_flag_raised);
                continue;
            }
            if (error.level() >= 1) m_run_failed = true;
            set_context(load->name);
            report(error, false);
            continue;
        }
        load->from.reset();
        m_summary.count_table(load->name,
                              counts.b_cut ? table_outcome::failed : table_outcome::converted,
                              counts.b_cut ? "the dump could not go on with its rows" : "");
    }
    clear_context();
    set_current_table(loading);
    set_rows_done(static_cast<int32_t>(std::min<int64_t>(rows_done, INT32_MAX)));
    set_table_rows(static_cast<int32_t>(std::min<int64_t>(table_rows, INT32_MAX)));
    if (draining) return;
    if (ending != nullptr) std::rethrow_exception(ending);
    tk_thread::check_stop();
}

void velt2sql_convertor::tally_failed(const row_counts& counts, const std::u16string& table) {
    table_account& account = m_summary.account(table);
    m_summary.values_cut += counts.values_cut;
    m_summary.values_nulled += counts.values_nulled;
    account.values_cut += counts.values_cut;
    account.values_nulled += counts.values_nulled;
    if (counts.b_lost) {
        m_summary.rows_written += counts.rows_arrived;
        account.rows_written += counts.rows_arrived;
    }
}

int64_t velt2sql_convertor::tally(const row_counts& counts, const std::u16string& table) {
    const int64_t written = counts.handed - counts.refused;
    table_account& account = m_summary.account(table);
    m_summary.rows_written += written;
    m_summary.rows_refused += counts.refused;
    m_summary.values_cut += counts.values_cut;
    m_summary.values_nulled += counts.values_nulled;
    account.rows_written += written;
    account.rows_refused += counts.refused;
    account.values_cut += counts.values_cut;
    account.values_nulled += counts.values_nulled;
    return written;
}

void velt2sql_convertor::load_rows(const std::u16string& name, udb_recordset& source,
                                   udb_recordset& target, udb_database& destination,
                                   const row_checks& checks, bool show_steps, row_counts& counts,
                                   std::atomic<int32_t>& rows_done) {
    const bool merge = mode() == 3;
    auto* server_target = dynamic_cast<sql_recordset*>(&target);
    mysql_resolve_duplicates resolver(destination, target);
    source.reset();
    try {
        try {
            convert_rows(name, source, target, server_target, resolver, checks, counts,
                         rows_done);
        } catch (const tk_thread_stop&) {
            // Stopped between two rows: what the destination holds is sent before the stop goes
            // on.
            if (server_target != nullptr) {
                counts.refused += flush_rows(*server_target, merge ? nullptr : &resolver);
            }
            throw;
        }
        if (server_target != nullptr) {
            if (show_steps) set_current_step(u"sending the last rows of " + name);
            counts.refused += flush_rows(*server_target, merge ? nullptr : &resolver);
            if (show_steps) set_current_step({});
        }
    } catch (const sql_exception& error) {
        if (server_target == nullptr || !error.b_connection_lost()) throw;
        // The table is cut: the rows that arrived count, and so does the table, as failed.
        counts.b_lost = true;
        counts.rows_arrived = server_target->rows_sent();
        throw lost_connection(m_mysql, name, server_target->rows_sent(), error,
                              m_loads != nullptr);
    }
}

bool velt2sql_convertor::convert_table(const std::u16string& name, udb_database& source,
                                       udb_database& destination, udb_validator& validator) {
    set_current_table(name);
    set_current_step({});
    if (m_loads == nullptr) {
        set_table_rows(0);
        set_rows_done(0);
    }
    std::unique_ptr<udb_recordset> from = source.get_table(name, udb_database::open_structure);
    if (!from || from->schema().empty()) {
        // Nothing of it can be converted: said, and counted as failed, never passed over quietly.
        tk_wtrace(3, u"Table '%s' cannot be read: not converted", name.c_str());
        throw tk_exception("The definition of the table cannot be read from the dump: the table "
                           "is not converted.",
                           0);
    }

    const bool accepted = validator.is_acceptable(name);
    const std::u16string target_name = accepted ? name : validator.get_safe_name(name);
    const bool exists = destination.is_table_exist(target_name);
    if (exists) {
        if (mode() == 2) {
            m_summary.count_table(name, table_outcome::skipped,
                                  "the destination has a table of its name (--mode=2)");
            return false;
        }
        if (mode() == 1) destination.delete_tab(target_name);
    }
    const bool merge = mode() == 3;
    // An existing table keeps its types in merge mode, and its comment and checks; a new one gets
    // them before it is created, from its rows unless only the definitions are wanted.
    const bool keeps_types = merge && exists;
    const udb_schema columns =
        destination_schema(name, *from, source, !tab_def() && !keeps_types, !keeps_types);
    static const udb_indexes no_indexes;
    std::unique_ptr<udb_recordset> to =
        destination.create_table(target_name, columns, skip_idx() ? no_indexes : from->indexes());
    TK_ASSERT(to != nullptr);
    if (keeps_types) {
        // Merged into an existing table: its columns keep the types they have.
        table_account& account = m_summary.account(name);
        account.columns.clear();
        const udb_schema& existing = to->schema();
        for (size_t i = 0; i < from->schema().size(); ++i) {
            const udb_column& column = from->schema()[i];
            account_column(name, column, i < existing.size() ? existing[i] : column, nullptr,
                           key_choice::none, true);
        }
    }
    if (!keeps_types) {
        // The types of this table's columns, for the other ends of its foreign keys.
        std::vector<udb_column>& created = m_created_columns[name];
        created.clear();
        for (const udb_column* c : columns.columns()) created.push_back(*c);
    }
    m_summary.account(name).target_name = target_name;
    account_objects(name, *from, source.relationships());
    if (!accepted) {
        tk_wtrace(2, u"Store generated table name '%s'", target_name.c_str());
        validator.add_mapped_pair(name, target_name);
        destination.names_map().add_tn_mapping(name, target_name);
    }
    validator.add_name_in_use(target_name);

    tk_wtrace(3, u"Converting table %s", name.c_str());
    if (m_program == velt_program::console && !silent()) {
        print_out("Converting table " + tk_to_utf8(name));
    }
    if (tab_def()) {
        if (!keeps_types) destination.finish_table(target_name, *from);
        m_summary.count_table(name, table_outcome::converted);
        return false;
    }

    row_checks checks = checks_of(from->schema(), keeps_types ? to->schema() : columns);
    if (!checks.geometries.empty())
        checks.known_srids = known_srids(destination);
    if (m_loads != nullptr) {
        // The loader opens the table on its own connection.
        to.reset();
        if (hand_over(name, target_name, from, source, checks, keeps_types)) return true;
        to = destination.get_table(target_name, udb_database::open_append);
    }
    // While tables load at once, the progress counts theirs.
    std::atomic<int32_t> rows_alone{0};
    if (m_loads == nullptr) set_table_rows(from->record_count());
    row_counts counts;
    try {
        load_rows(name, *from, *to, destination, checks, m_loads == nullptr, counts,
                  m_loads == nullptr ? rows_done_counter() : rows_alone);
    } catch (const tk_thread_stop&) {
        m_summary.interrupted_table = name;
        m_summary.interrupted_rows = tally(counts, name);
        m_summary.count_table(name, table_outcome::interrupted);
        throw;
    } catch (const tk_final_exception&) {
        // The user chose to stop on an error: the rows so far count.
        tally(counts, name);
        m_summary.count_table(name, table_outcome::failed, "stopped on an error");
        throw;
    } catch (...) {
        tally_failed(counts, name);
        if (counts.b_lost) {
            m_summary.count_table(name, table_outcome::failed, "the connection was lost");
        }
        throw;
    }
    tally(counts, name);
    if (!keeps_types) {
        set_current_step(u"adding the comment and checks of " + name);
        destination.finish_table(target_name, *from);
        set_current_step({});
    }
    m_summary.count_table(name, counts.b_cut ? table_outcome::failed : table_outcome::converted,
                          counts.b_cut ? "the dump could not go on with its rows" : "");
    return false;
}

udb_schema velt2sql_convertor::destination_schema(const std::u16string& name,
                                                  udb_recordset& from,
                                                  const udb_database& source, bool learn,
                                                  bool report) {
    const udb_schema& schema = from.schema();
    const std::vector<udb_relationship>& relationships = source.relationships();
    // The type of each column in a group joined by foreign keys, decided for the whole group.
    std::vector<const udb_column*> shared(schema.size(), nullptr);
    // The other ends of the foreign keys of each other number column: both ends need one type.
    std::vector<std::vector<sql_key_partner>> partners(schema.size());
    for (size_t i = 0; i < schema.size(); ++i) {
        if (m_key_groups != nullptr)
            shared[i] = m_key_groups->type_of(name, schema[i].name());
        if (shared[i] == nullptr && sql_is_number_type(schema[i].vartype())) {
            partners[i] = sql_key_partners(name, schema[i].name(), relationships);
        }
    }
    std::unique_ptr<table_profile> profile;
    if (learn) {
        profile = std::make_unique<table_profile>(name, schema);
        for (size_t i = 0; i < schema.size(); ++i) {
            if (shared[i] != nullptr) {
                profile->leave_out(i);
            } else if (!partners[i].empty()) {
                profile->add_number_column(i);
            }
        }
        if (profile->needed()) {
            set_current_step(u"reading the values of " + name);
            try {
                profile->run(from);
            } catch (...) {
                set_current_step(std::u16string());
                throw;
            }
            set_current_step(std::u16string());
        }
    }
    const std::vector<std::u16string> keys = sql_key_columns(name, from.indexes(), relationships);
    std::vector<udb_column> chosen_types;
    for (size_t i = 0; i < schema.size(); ++i) {
        const sql_column_profile* values = profile ? profile->column(i) : nullptr;
        chosen_types.push_back(sql_destination_column(schema[i], values));
        if (shared[i] != nullptr) {
            chosen_types[i].set_vartype(shared[i]->vartype());
            chosen_types[i].set_size(shared[i]->size());
            chosen_types[i].set_flags(shared[i]->flags());
        } else if (!partners[i].empty()) {
            key_type(name, schema[i], values, partners[i], chosen_types[i]);
        }
    }
    // A reference inside the table (a manager's number among the employees' numbers) takes the
    // type of the column it refers to, which holds its values.
    for (size_t i = 0; i < schema.size(); ++i) {
        for (const sql_key_partner& partner : partners[i]) {
            if (!partner.b_parent || partner.table != name) continue;
            for (size_t j = 0; j < schema.size(); ++j) {
                if (j != i && schema[j].name() == partner.column &&
                    sql_type_holds(chosen_types[j], chosen_types[i],
                                   profile ? profile->column(i) : nullptr)) {
                    chosen_types[i].set_vartype(chosen_types[j].vartype());
                    chosen_types[i].set_size(chosen_types[j].size());
                    chosen_types[i].set_flags(chosen_types[j].flags());
                }
            }
        }
    }
    udb_schema columns(true);
    if (report)
        m_summary.account(name).columns.clear();
    for (size_t i = 0; i < schema.size(); ++i) {
        const udb_column& column = schema[i];
        auto chosen = std::make_unique<udb_column>(chosen_types[i]);
        if (chosen->vartype() == VT_BSTR &&
            std::find(keys.begin(), keys.end(), column.name()) != keys.end()) {
            chosen->set_flags(chosen->flags() | udb_column::text_binary);
        }
        if (report) {
            const sql_column_profile* values = profile ? profile->column(i) : nullptr;
            auto differs = [&chosen](const udb_column& other) {
                return other.vartype() != chosen->vartype() ||
                       (other.vartype() != VT_BSTR && other.flags() != chosen->flags());
            };
            const bool by_key = differs(sql_destination_column(column, values));
            // A referenced column still to come: the widest type its declaration allows.
            const bool widened = by_key && !differs(sql_destination_column(column, nullptr));
            account_column(name, column, *chosen, values,
                           widened  ? key_choice::widened
                           : by_key ? key_choice::other_end
                                    : key_choice::none,
                           false);
        }
        if (report && sql_is_inexact_number(column, *chosen)) {
            // Some value is beyond DECIMAL's reach: the column holds the nearest doubles.
            tk_wtrace(3, u"Column %s of table %s becomes DOUBLE: a value is beyond DECIMAL's reach",
                      column.name().c_str(), name.c_str());
            m_summary.double_columns.push_back(name + u"." + column.name());
        }
        columns.add(std::move(chosen));
    }
    return columns;
}

void velt2sql_convertor::key_type(const std::u16string& table, const udb_column& column,
                                  const sql_column_profile* values,
                                  const std::vector<sql_key_partner>& partners,
                                  udb_column& chosen) const {
    // The type of an end created before this one, when it holds this column's values.
    bool parent_to_come = false;
    for (const sql_key_partner& partner : partners) {
        if (partner.table == table) continue;  // the same table: decided with its columns
        const udb_column* other = created_column(partner);
        if (other == nullptr) {
            parent_to_come = parent_to_come || partner.b_parent;
        } else if (sql_is_number_type(other->vartype()) &&
                   sql_type_holds(*other, chosen, values)) {
            chosen.set_vartype(other->vartype());
            chosen.set_size(other->size());
            chosen.set_flags(other->flags());
            return;
        }
    }
    // A referenced column still to come holds values this one has not seen: a type learned from
    // this column's values gives way to the widest its declaration allows, which the referenced
    // column then takes. A referencing column still to come holds only values of this one, so it
    // takes this column's type as it is.
    if (parent_to_come && column.vartype() == VT_NUMERIC) {
        chosen = sql_destination_column(column, nullptr);
    }
}

const udb_column* velt2sql_convertor::created_column(const sql_key_partner& partner) const {
    for (const std::u16string& table :
         {partner.table, partner.owner.empty() ? std::u16string() : partner.owner + u"." + partner.table}) {
        const auto found = m_created_columns.find(table);
        if (found == m_created_columns.end()) continue;
        for (const udb_column& c : found->second) {
            if (c.name() == partner.column) return &c;
        }
    }
    return nullptr;
}

velt2sql_convertor::row_checks velt2sql_convertor::checks_of(const udb_schema& source,
                                                             const udb_schema& target) {
    row_checks checks;
    for (size_t i = 0; i < source.size(); ++i) {
        const udb_column& column = source[i];
        if (column.vartype() == VT_R4 || column.vartype() == VT_R8) checks.floats.push_back(i);
        if (i < target.size() && target[i].b_geometry())
            checks.geometries.push_back(i);
        if (column.vartype() != VT_DATE) continue;
        const bool as_text = i < target.size() && target[i].vartype() == VT_DATE &&
                             target[i].date_kind() == udb_column::date_as_text;
        if (as_text) checks.date_texts.push_back(i);
        if (column.fraction_digits() == 0) continue;
        // The digits of the fraction the destination column keeps; the others are cut.
        const int kept = i < target.size() && target[i].vartype() == VT_DATE
                             ? std::min(target[i].fraction_digits(), 6)
                             : 0;
        if (kept >= column.fraction_digits()) continue;
        uint32_t divisor = 1;
        for (int d = kept; d < 9; ++d) divisor *= 10;
        checks.fractions.emplace_back(i, divisor);
    }
    return checks;
}

std::shared_ptr<const std::set<uint32_t>> velt2sql_convertor::known_srids(
    udb_database& destination) {
    if (!m_b_srids_asked) {
        m_b_srids_asked = true;
        auto ids = std::make_shared<std::set<uint32_t>>();
        try {
            if (destination.known_srids(*ids))
                m_known_srids = std::move(ids);
        } catch (const tk_exception& error) {
            // Unknown: the geometries go with their SRIDs, and the server says if it refuses one.
            tk_trace(3, "The spatial reference systems of the server cannot be read: %s",
                     error.what());
        }
    }
    return m_known_srids;
}

void velt2sql_convertor::check_srid(const std::u16string& name, int32_t record, udb_field& field,
                                    const std::set<uint32_t>& known, size_t column,
                                    row_counts& counts) {
    if (!field.is_binary() || field.binary_size() < 4)
        return;
    const std::span<const uint8_t> bytes = field.binary();
    const uint32_t srid = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                          (static_cast<uint32_t>(bytes[2]) << 16) |
                          (static_cast<uint32_t>(bytes[3]) << 24);
    if (srid == 0 || known.count(srid) != 0)
        return;
    // The geometry keeps its shape, with SRID 0; the loss is said once per column and SRID.
    std::vector<uint8_t> value(bytes.begin(), bytes.end());
    value[0] = value[1] = value[2] = value[3] = 0;
    static_cast<ole_variant&>(field).attach_binary(value.size(), value.data());
    if (!counts.srids_reported.insert({column, srid}).second)
        return;
    set_context(name, record);
    report(tk_exception("The server does not know the spatial reference system " +
                            std::to_string(srid) + " of column \"" + tk_to_utf8(field.name()) +
                            "\": its geometries are stored with SRID 0. Define the system on the "
                            "server (CREATE SPATIAL REFERENCE SYSTEM) and convert the table again "
                            "to keep it.",
                        0),
           false);
}

void velt2sql_convertor::check_values(const std::u16string& name, int32_t record,
                                      udb_record& item, const row_checks& checks,
                                      row_counts& counts) {
    // A value MySQL has no form for arrives as NULL, and the user hears of it.
    auto write_as_null = [&](udb_field& field, const std::string& text) {
        ++counts.values_nulled;
        set_context(name, record);
        report(tk_exception("The value " + text + " of column \"" + tk_to_utf8(field.name()) +
                                "\" has no MySQL counterpart: it is written as NULL.",
                            0),
               false);
        field.clear();
    };
    for (size_t i : checks.floats) {
        if (i >= item.size()) continue;
        udb_field& field = item[i];
        const VARTYPE type = field.vartype();
        const double value = type == VT_R4 ? static_cast<double>(field.r4())
                             : type == VT_R8 ? field.r8()
                                             : 0.0;
        // MySQL has no NaN and no infinity.
        if (std::isfinite(value)) continue;
        write_as_null(field, std::isnan(value) ? "NaN" : value > 0 ? "Infinity" : "-Infinity");
    }
    // The reader marks the values it could not give a form (dates before year 1, arcs) and those
    // it had to cut (the Z and measure of 3D and LRS geometries).
    for (size_t i = 0; i < item.size(); ++i) {
        if (!item[i].unmapped().empty()) write_as_null(item[i], item[i].unmapped());
        if (item[i].b_cut())
            ++counts.values_cut;
    }
    if (checks.known_srids) {
        for (size_t i : checks.geometries) {
            if (i < item.size())
                check_srid(name, record, item[i], *checks.known_srids, i, counts);
        }
    }
    for (const auto& [i, divisor] : checks.fractions) {
        if (i < item.size() && item[i].nanoseconds() % divisor != 0) ++counts.values_cut;
    }
    for (size_t i : checks.date_texts) {
        // A column of dates mixed with times of day holds each as "YYYY-MM-DD HH:MM:SS".
        if (i >= item.size() || item[i].vartype() != VT_DATE) continue;
        char text[ole_date::text_max];
        size_t n = ole_date::to_chars(item[i].systemtime(), 0, 0, text);
        if (n == 10) {
            for (char c : {' ', '0', '0', ':', '0', '0', ':', '0', '0'}) text[n++] = c;
        }
        static_cast<ole_variant&>(item[i]).attach_wstring(std::u16string(text, text + n));
    }
}

void velt2sql_convertor::report_row_failure(const std::u16string& name, int32_t record,
                                            const tk_exception& error) {
    // Reported as an error of this row only: the conversion goes on whatever its level.
    set_context(name, record);
    report(tk_exception(error.text(), 0), false);
}

void velt2sql_convertor::convert_rows(const std::u16string& name, udb_recordset& source,
                                      udb_recordset& target, sql_recordset* server_target,
                                      mysql_resolve_duplicates& resolver,
                                      const row_checks& checks, row_counts& counts,
                                      std::atomic<int32_t>& rows_done) {
    const bool merge = mode() == 3;
    int32_t rows = 0;
    while (!source.is_eof()) {
        tk_thread::check_stop();
        const int32_t record = rows + 1;
        tk_trace(1, "Converting record #%d", record);
        try {
            udb_record* item = source.get_item();
            TK_ASSERT(item != nullptr);
            if (rows == 0 && !merge) resolver.check_1st_rec(*item);
            check_values(name, record, *item, checks, counts);
            if (server_target != nullptr) server_target->set_record_number(record);
            target.append_record(*item);
        } catch (const sql_exception& error) {
            if (error.b_connection_lost()) throw;
            if (!merge && repaired(name, resolver, error)) {
                // Repaired: the same row is read and appended again.
                continue;
            }
            if (server_target != nullptr && server_target->has_rejected_batch()) {
                // The rows of the refused statement go alone; each one the server refuses is
                // reported under its own record number.
                counts.refused += server_target->send_rejected_rows(false);
            } else {
                set_context(name, record);
                ++counts.refused;
                report(error, false);
            }
        } catch (const dmp_file_exception&) {
            // The script cannot take this row nor any later one: the table's scope reports it
            // once, as the level-1 error it is.
            throw;
        } catch (const tk_exception& error) {
            ++counts.refused;
            report_row_failure(name, record, error);
            if (error.level() == 0) {
                // The source cannot go on with this table (a damaged row, a record that does
                // not fit the destination): the rest of the table does not arrive.
                ++counts.handed;
                counts.b_cut = true;
                break;
            }
        }
        tk_trace(1, "Record %d processed", record);
        source.next();
        ++rows;
        ++counts.handed;
        rows_done.store(rows, std::memory_order_relaxed);
    }
}

bool velt2sql_convertor::repaired(const std::u16string& name, mysql_resolve_duplicates& resolver,
                                  const tk_exception& error) {
    if (!resolver.handle_if(error)) return false;
    if (resolver.stage() == 2) {
        // The keys no longer hold: every row arrives, but the user must hear that the table's
        // primary key and unique indexes are plain indexes now.
        set_context(name);
        report(tk_exception("Rows that Oracle holds apart have equal key values for MySQL (text "
                            "that differs only in trailing spaces, times that differ only below "
                            "the microsecond): the primary key and the unique indexes of the "
                            "table became plain indexes so that every row arrives. Look for the "
                            "duplicates before you restore the keys.",
                            0),
               false);
    }
    return true;
}

int64_t velt2sql_convertor::flush_rows(sql_recordset& target,
                                       mysql_resolve_duplicates* resolver) {
    for (;;) {
        const auto pending = static_cast<int64_t>(target.batch_rows());
        try {
            target.clean();
            return 0;
        } catch (const sql_exception& error) {
            if (error.b_connection_lost()) throw;
            if (resolver != nullptr && repaired(target.name(), *resolver, error)) continue;
            if (target.has_rejected_batch()) return target.send_rejected_rows(false);
            // The batch is lost whole.
            set_context(target.name());
            report(error, false);
            return pending;
        }
    }
}

bool load_profile_file(velt2sql_convertor& converter, const std::u16string& path) {
    tk_wtrace(2, u"load_profile_file(%s)", path.c_str());
    udb_profile profile;
    if (!profile.read(path)) return false;
    return converter.load_profile(profile);
}

bool load_profile_file(const std::u16string& path) {
    return load_profile_file(velt2sql_convertor::instance(), path);
}

bool store_profile_file(velt2sql_convertor& converter, const std::u16string& path) {
    tk_wtrace(2, u"store_profile_file(%s)", path.c_str());
    udb_profile profile;
    converter.store_profile(profile);
    return profile.write(path);
}

bool store_profile_file(const std::u16string& path) {
    return store_profile_file(velt2sql_convertor::instance(), path);
}

void velt2sql_convertor::account_objects(const std::u16string& name, const udb_recordset& from,
                                         const std::vector<udb_relationship>& relationships) {
    table_account& account = m_summary.account(name);
    account.objects.clear();
    const std::string skipped = "indexes and keys are skipped (--skip_idx)";
    auto add = [&](const char* kind, const std::u16string& object, bool made,
                   const std::string& reason) {
        account.objects.push_back({kind, object, made, reason});
    };
    for (const udb_index& index : from.indexes().without_repeats()) {
        add(index.b_primary  ? "PRIMARY KEY"
            : index.b_unique ? "UNIQUE"
                             : "INDEX",
            index.name, !skip_idx(), skip_idx() ? skipped : std::string());
    }
    for (const udb_relationship& key : relationships) {
        if (key.child_table != name &&
            (key.child_info.empty() || key.child_info + u"." + key.child_table != name)) {
            continue;
        }
        add("FOREIGN KEY", key.name, false, skip_idx() ? skipped : k_before_foreign_keys);
    }
    for (const udb_check& check : from.checks()) {
        add("CHECK", check.name.empty() ? u"(" + check.condition + u")" : check.name, true, {});
    }
    if (!from.comment().empty())
        add("COMMENT", name, true, {});
    for (const udb_column* column : from.schema().columns()) {
        if (!column->comment().empty())
            add("COMMENT", name + u"." + column->name(), true, {});
    }
}

void velt2sql_convertor::apply_notes() {
    for (const udb_object_note& note : m_notes) {
        const note_reading reading = read_note(note, m_summary.tables);
        if (reading.table == nullptr)
            continue;
        table_account& account = m_summary.account(*reading.table);
        const std::string kind = note_object_kind(note.kind);
        // A comment cut to the server's limit arrived, shortened.
        const bool made = note.kind == udb_note_kind::comment_cut;
        object_account* found = nullptr;
        for (object_account& object : account.objects) {
            const bool same =
                object.name == reading.object ||
                (kind == "COMMENT" &&
                 object.name == (reading.object.empty() ? account.name
                                                        : account.name + u"." + reading.object));
            if (same && (object.kind == kind || kind == "INDEX" || kind == "CONSTRAINT")) {
                found = &object;
                break;
            }
        }
        if (found == nullptr) {
            // A column's comment is named as the accounts name it: TABLE.COLUMN.
            const std::u16string object = reading.object.empty() ? account.name
                                          : kind == "COMMENT" ? account.name + u"." + reading.object
                                                              : reading.object;
            account.objects.push_back({kind, object, made, reading.reason});
            continue;
        }
        found->b_made = made;
        found->reason = reading.reason;
    }
    m_notes.clear();
}

void velt2sql_convertor::account_column(const std::u16string& table, const udb_column& source,
                                        const udb_column& chosen, const sql_column_profile* learned,
                                        key_choice by_key, bool existing) {
    column_account column;
    column.name = source.name();
    const auto* declared = dynamic_cast<const ora_dump_column*>(&source);
    column.oracle_type = declared == nullptr ? std::string()
                         : declared->declared_type().empty()
                             ? std::string(ora_kind_name(declared->kind()))
                             : declared->declared_type();
    try {
        column.mysql_type =
            tk_to_utf8(get_native_type(chosen.vartype(), chosen.size(), chosen.flags()));
    } catch (const tk_exception&) {
        // A column read back from an existing table may have a type the map does not write.
        column.mysql_type = "(the existing column's type)";
    }
    if (chosen.vartype() == VT_BSTR && chosen.b_text_binary())
        column.mysql_type += " COLLATE utf8mb4_bin";
    const bool seen = learned != nullptr && learned->values > 0;
    std::string why;
    if (existing) {
        why = "the existing table's column (merged into, --mode=3)";
    } else if (by_key == key_choice::other_end) {
        why = "the type of the column at the other end of its foreign key";
    } else if (by_key == key_choice::widened) {
        why =
            "the column it refers to comes later: the widest exact type its declaration "
            "allows, which that column takes too";
    } else if (source.vartype() == VT_NUMERIC) {
        if (sql_is_inexact_number(source, chosen)) {
            why = "a value is beyond DECIMAL's reach: the nearest doubles";
        } else if (seen) {
            why = "learned from the rows: the narrowest exact type of " +
                  std::to_string(learned->values) + " values";
        } else {
            why = std::string(tab_def() ? "definitions only" : "no values") +
                  ": the widest exact type the declaration allows";
        }
    } else if (source.vartype() == VT_DATE) {
        if (seen) {
            switch (learned->date_kind) {
                case udb_column::date_only:
                    why = "learned from the rows: no time of day";
                    break;
                case udb_column::time_only:
                    why = "learned from the rows: times of day only";
                    break;
                case udb_column::date_as_text:
                    why = "learned from the rows: dates and times of day that no one type holds";
                    break;
                default:
                    why = "learned from the rows: dates with times of day";
                    break;
            }
        } else {
            why = "the type map";
        }
        if (source.fraction_digits() > chosen.fraction_digits() &&
            (chosen.date_kind() == udb_column::date_and_time ||
             chosen.date_kind() == udb_column::time_only)) {
            why += m_mysql.engine().b_fractional_seconds()
                       ? "; limited by the server: fractions beyond the microsecond are cut"
                       : "; limited by the server: it keeps no fractions of a second";
        }
    } else if (chosen.vartype() == VT_BSTR && chosen.b_text_binary()) {
        why = "the type map; compares exactly, as a key column does in Oracle";
    } else {
        why = "the type map";
    }
    column.why = std::move(why);
    m_summary.account(table).columns.push_back(std::move(column));
}

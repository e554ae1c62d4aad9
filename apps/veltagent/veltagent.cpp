// VELTAGENT: the console converter. Runs one conversion from its command-line options (see
// usage_text) and reports on the console: progress lines on the standard output; warnings,
// errors, the progress line of a terminal and the closing summary on the standard error. A script
// written to the standard output (--dump --dest=-) takes it whole: every line of the program's own
// goes to the standard error then.
//
// Exit status (run_summary::exit_status): 0 when everything selected arrived, 1 when the run
// ended but something did not arrive (a refused row, a failed table, a listed table the dump
// lacks), 255 after a fatal or a usage error, 130 when SIGINT or SIGTERM stopped the run (it
// stops at the next row, after the rows held were sent).
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>

#include "apps/veltagent/console_front_end.h"
#include "apps/veltagent/console_options.h"
#include "apps/veltagent/console_password.h"
#include "apps/veltagent/console_plan.h"
#include "apps/veltagent/console_progress.h"
#include "converter/migration_report.h"
#include "converter/run_summary_text.h"
#include "converter/velt2sql_convertor.h"
#include "mysql/sql_database.h"
#include "mysql/dmp_file.h"
#include "mysql/sql_exception.h"
#include "toolkit/error_handler.h"
#include "toolkit/tk_console.h"
#include "toolkit/tk_exception.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_text.h"
#include "toolkit/tk_thread.h"

namespace {

// Raised by SIGINT and SIGTERM; the conversion watches it between rows.
std::atomic<unsigned> g_stop{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "the signal handler stores into it");

extern "C" void on_stop_signal(int) {
    g_stop.store(tk_thread::stop_flag_raised, std::memory_order_relaxed);
}

// The first SIGINT or SIGTERM asks the run to stop at its next row; the handler is then reset,
// so a second one ends the program at once (a step that checks no rows, an index that takes
// long, cannot keep the user waiting). System calls go on after the signal: the client
// library's reads must not fail half-way.
void install_stop_handlers() {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void connect(velt2sql_convertor& converter, const console_request& request,
             error_handler& handler) {
    mysql_converter_impl& mysql = converter.mysql();
    if (request.b_password_prompt) {
        const std::optional<std::string> password = ask_password();
        if (!password) {
            exit_with_message(
                "-p or --password without a value asks for the password on the terminal, and "
                "this program has none.\nGive the password as --password=..., or in the [client] "
                "group of ~/.my.cnf.");
        }
        mysql.set_password(*password);
    }
    try {
        mysql.connect_mysql_server();
    } catch (const sql_exception& error) {
        // The advice names the server: what the command line gave, and the client library's own
        // words, which tell what it tried after the option files ("... on '127.0.0.1' (111)",
        // "... through socket '/run/mysqld/mysqld.sock'").
        std::string where = "MySQL server";
        if (!mysql.host().empty()) where += " at " + mysql.host();
        if (!mysql.port().empty()) where += (mysql.host().empty() ? " at port " : ":") + mysql.port();
        handler.context() = where + " (" + error.text() + ")";
        throw;
    }
    handler.context().clear();
}

// sql_engine::open_db's mode for an existing database whose tables stay.
constexpr int32_t k_open_append = 8;

// --dry-run: the plan, with the types of the server when it can be asked (its connection only
// reads), else of a script, which the plan says. Touches no server's data and no file.
int dry_run(velt2sql_convertor& converter, const console_request& request, error_handler& handler) {
    plan_destination destination;
    destination.mode = converter.mode();
    destination.b_mode_named = request.b_mode0_named;
    destination.current.b_script = !converter.direct_mode();
    if (converter.direct_mode()) {
        try {
            connect(converter, request, handler);
            destination.where = "the MySQL database " + tk_to_utf8(converter.dest_name()) + " on " +
                                converter.mysql().engine().server_text();
            destination.version_note =
                "The types are those for this server (version " +
                std::to_string(converter.mysql().engine().server_version() >> 16) + "." +
                std::to_string((converter.mysql().engine().server_version() >> 8) & 0xFF) + ").";
            destination.current = existing_destination::examine(converter);
            if (destination.current.b_exists) {
                // Read only: the database is selected and its tables listed.
                destination.table_names = converter.mysql()
                                              .engine()
                                              .open_db(converter.dest_name(), k_open_append)
                                              ->table_names();
            }
        } catch (const tk_exception& error) {
            // Without a server the plan still shows the dump, with the types of a script.
            handler.context().clear();
            destination.where = "the MySQL database " + tk_to_utf8(converter.dest_name());
            destination.version_note =
                "The server cannot be asked for its version (" + error.text() +
                "): the types are those a script gets, for MySQL 5.6.4, MariaDB 5.3 and later, "
                "and what the database holds now is not known.";
            converter.set_direct_mode(false);
            destination.b_known = false;
        }
    } else {
        destination.where = "the MySQL script " + tk_to_utf8(converter.dest_name());
        destination.version_note =
            "The types are those of a script for MySQL 5.6.4, MariaDB 5.3 and later.";
        destination.current = existing_destination::examine(converter);
    }
    const bool script_assumed = destination.current.b_script != !converter.direct_mode();
    converter.plan();
    // A server that could not be asked is still the destination the plan is for.
    if (script_assumed)
        converter.set_direct_mode(true);
    const run_summary& summary = converter.summary();
    if (summary.b_failed)
        return run_summary::status_failed;
    tk_console::print_line(stdout, plan_text(summary, destination));
    return run_summary::status_complete;
}

}  // namespace

int main(int argc, char** argv) {
    tk_log log(std::nullopt, false, 3, false);
    console_front_end front_end;
    const std::vector<tk_error_pair>& texts = console_error_texts();
    error_handler handler(static_cast<int32_t>(texts.size()), texts.data(), front_end);
    std::unique_ptr<velt2sql_convertor> converter;
    try {
        converter = std::make_unique<velt2sql_convertor>(velt_program::console);
        // The console always starts from a server destination with case-insensitive texts; the
        // dump and the destination come from the command line or a profile, never from what the
        // wizard converted last.
        converter->set_direct_mode(true);
        converter->set_case_sensitive(false);
        // The wizard stores how many tables it loads at once; the console's --jobs says "default
        // 1", and only the command line or a profile changes that.
        converter->set_jobs(1);
        converter->set_source_path({});
        converter->set_dest_name({});
        // The connection the wizard stored applies only where neither the command line (or a
        // profile) nor the option files' [client] group give a value.
        converter->mysql().keep_as_fallback();
        if (argc <= 1) exit_with_message(usage_text());
        const console_request request = parse_cmd_line(argc, argv);
        if (request.b_dry_run) {
            const int status = dry_run(*converter, request, handler);
            converter.reset();
            return status;
        }
        if (!converter->direct_mode() && converter->dest_name() == dmp_file::standard_output) {
            // The script takes the standard output; the program's own lines go to the standard
            // error from here on, so the script stays clean.
            std::fflush(stdout);
            const int script = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
            if (script < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
                exit_with_message("The standard output cannot take the script: " +
                                  std::string(std::strerror(errno)));
            }
            dmp_file::set_standard_output(script);
        }
        if (converter->direct_mode()) connect(*converter, request, handler);
        if (!converter->silent()) tk_console::print_line(stdout, run_heading());
        check_dest(converter->dest_name(), request);

        tk_thread::watch_stop_flag(&g_stop);
        install_stop_handlers();
        {
            console_progress progress(*converter, g_stop,
                                      !converter->silent() && tk_console::is_terminal(stderr));
            try {
                converter->run();
            } catch (const tk_thread_stop&) {
                // The summary tells where the run was cut.
            }
        }
        tk_thread::watch_stop_flag(nullptr);
        const std::string held = front_end.held_back();
        if (!held.empty())
            tk_console::print_line(stderr, held);
        const run_summary& summary = converter->summary();
        int status = summary.exit_status();
        if (!request.report.empty()) {
            try {
                write_migration_report(summary, result_place(*converter), request.report);
            } catch (const tk_exception& error) {
                // The conversion stands; the account that was asked for did not arrive.
                tk_console::print_line(stderr, "Error:\n" + error.text());
                if (status == run_summary::status_complete) {
                    status = run_summary::status_incomplete;
                }
            }
        }
        if (!converter->silent()) {
            tk_console::print_line(stderr, summary_text(summary, result_place(*converter)));
        }
        converter.reset();
        return status;
    } catch (const tk_exception& error) {
        // Only the start-up steps let an error out (the run catches its own): the conversion
        // did not take place, whatever the error's level. A refused connection, for one, is a
        // MySQL error of level 0, and must not end as a successful run.
        handler.handle(error, true);
        return run_summary::status_failed;
    } catch (const tk_final_exception&) {
        return run_summary::status_failed;
    } catch (const std::exception& error) {
        exit_with_message(error.what());
    }
}

// The options of VELTAGENT and the checks that come with them: the command-line parser, the
// list-of-tables file, the destination checks, the usage and version texts and the fatal exit.
//
// The options follow the habits of the mysql client where they meet them: --host, --user,
// --password, --port and --socket beside the program's own --mysqlh, --mysqlu, --mysqlp and
// --port; the short forms -h, -u, -p, -P and -S; -p or --password without a value asks for the
// password on the terminal; --help and -? print the usage on the standard output and end with
// status 0, --version prints the program and its version. Flag options match only whole
// ("--dumpx" is no "--dump"); an unknown option is named and ends the program with status 255.
//
// All of them work on the process's converter (velt2sql_convertor::instance()) and error handler
// and run on the main thread before the conversion. exit_with_message and the checks that fail
// end the process with exit status 255 (-1).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The option identifiers of the command line.
enum console_option_id {
    opt_case_sense = 0,
    opt_dest,
    opt_dump,
    opt_help,
    opt_logfile,
    opt_mode,
    opt_mysqlh,
    opt_mysqlu,
    opt_mysqlp,
    opt_port,
    opt_profile,
    opt_silent,
    opt_skip_idx,
    opt_src,
    opt_tab_def,
    opt_tab_file,
    opt_version,
    opt_socket,
    opt_password_prompt,  // -p or --password without a value
    opt_short_host,       // -h HOST, -hHOST
    opt_short_user,       // -u USER, -uUSER
    opt_short_port,       // -P PORT, -PPORT
    opt_short_socket,     // -S PATH, -SPATH
    opt_one_row_insert,
    opt_jobs,
    opt_create_db,        // --create-db
    opt_create_db_named,  // --create-db=NAME
    opt_report,
    opt_dry_run,
};

// What the command line said beyond the converter's settings.
struct console_request {
    // --mode=0 stands on the command line itself (and no later profile changed the mode): the
    // user allows an existing database to be dropped.
    bool b_mode0_named = false;
    // -p / --password without a value came last among the password options.
    bool b_password_prompt = false;
    // --report=FILE: where the run's account goes (HTML when the name ends in .html).
    std::string report;
    // --dry-run: read the dump and print the plan; touch no server and no file.
    bool b_dry_run = false;
};

// The usage text (--help) and the version line (--version).
std::string usage_text();
std::string version_text();
// The --mode choices, one a line, for the messages that ask the user to choose one.
std::string mode_choices_text();
// Traces the text, prints it on the error stream (--silent or not) and ends the process with exit
// status 255.
[[noreturn]] void exit_with_message(const std::string& text);
// Applies the options in order; the connection values of the command line take effect at the
// end, over the stored settings and a profile. A password given on the command line is blanked
// in `argv` once read. Ends the process for --help and --version (status 0), an unknown option,
// a missing option value, an empty destination or source, an unreadable source, an invalid mode
// or port, a missing or unreadable profile or list-of-tables file (status 255). Throws
// tk_exception for a bad "--logfile=".
console_request parse_cmd_line(int argc, char** argv);
// Replaces the selected tables with the names the file lists, one a line (UTF-8 after a
// byte-order mark, the system code page otherwise; blank lines skipped, names kept as written).
void process_tab_file(const std::string& path);
// Checks the destination before anything is touched and allows what the command line named: a
// script is replaced; an existing database that holds tables is dropped only with --mode=0 on
// the command line, and without it the program ends (status 255) naming the database, its
// tables and the --mode choices. Throws tk_exception (a bad script name, a server error).
void check_dest(const std::u16string& destination, const console_request& request);
// The first line of a run: the dump and the destination.
std::string run_heading();

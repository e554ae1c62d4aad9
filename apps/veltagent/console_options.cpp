/*
 * Turns VELTAGENT's command line into settings of the process-wide velt2sql_convertor plus a
 * console_request, and supplies the destination check and the texts the console prints.
 * parse_cmd_line walks the arguments through tk_cmdli against k_options and applies each option
 * where it stands, so a later option or profile can override an earlier one. The host, user,
 * password, port and socket values are collected and applied only after the loop; the checks of
 * destination, sources, port and option combinations come after that. check_dest and run_heading
 * read the settings the parser left on the converter. Every usage or input error goes through
 * exit_with_message, ending the process with run_summary::status_failed.
 */
#include "apps/veltagent/console_options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "converter/common_check_dest.h"
#include "converter/existing_destination.h"
#include "converter/velt2sql_convertor.h"
#include "dumpreader/io/ora_dump_paths.h"
#include "mysql/dmp_file.h"
#include "toolkit/error_handler.h"
#include "toolkit/tk_cmdli.h"
#include "toolkit/tk_console.h"
#include "toolkit/tk_exception.h"
#include "toolkit/tk_file_name.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_path.h"
#include "toolkit/tk_string.h"
#include "toolkit/tk_text.h"

namespace {

// Matched in this order, the first prefix that starts the argument winning: "--password=" comes
// before "--password", and no prefix of a value option is the start of another option's.
const tk_cmd_option k_options[] = {
    {opt_case_sense, "--case_sense"},
    {opt_dest, "--dest="},
    {opt_dump, "--dump"},
    {opt_help, "--help"},
    {opt_logfile, "--logfile="},
    {opt_mode, "--mode="},
    {opt_mysqlh, "--mysqlh="},
    {opt_mysqlu, "--mysqlu="},
    {opt_mysqlp, "--mysqlp="},
    {opt_port, "--port="},
    {opt_profile, "--profile="},
    {opt_silent, "--silent"},
    {opt_skip_idx, "--skip_idx"},
    {opt_src, "--src="},
    {opt_tab_def, "--tab_def"},
    {opt_tab_file, "--tab_file="},
    {opt_version, "--version"},
    {opt_mysqlh, "--host="},
    {opt_mysqlu, "--user="},
    {opt_mysqlp, "--password="},
    {opt_password_prompt, "--password"},
    {opt_socket, "--socket="},
    // As the mysql client takes them too: the value in the next argument.
    {opt_short_host, "--host"},
    {opt_short_user, "--user"},
    {opt_short_port, "--port"},
    {opt_short_socket, "--socket"},
    {opt_help, "-?"},
    {opt_version, "-V"},
    {opt_short_host, "-h"},
    {opt_short_user, "-u"},
    {opt_mysqlp, "-p"},
    {opt_short_port, "-P"},
    {opt_short_socket, "-S"},
    {opt_one_row_insert, "--one_row_insert"},
    {opt_jobs, "--jobs="},
    {opt_create_db_named, "--create-db="},
    {opt_create_db, "--create-db"},
    {opt_report, "--report="},
    {opt_dry_run, "--dry-run"},
    {0, ""},
};

// Formatted by usage_text with the major and minor version for the two %d. Each %% prints a single
// percent sign, so the help shows exp%U.dmp, %U and %L.
constexpr const char* k_usage_format =
    "VELTAGENT v%d.%d\n"
    "Usage: VELTAGENT OPTIONS\n"
    "\n"
    "   --case_sense   make all CHAR and VARCHAR fields case sensitive\n"
    "   --create-db[=NAME]  begin the MySQL dump file with CREATE DATABASE and USE\n"
    "                  for NAME (default: the file's name), so that it replays\n"
    "                  with: mariadb -u USER -p < FILE\n"
    "   --dest=...     MySQL database or MySQL dump file name (- with --dump: the\n"
    "                  standard output)\n"
    "   --dry-run      read the dump and print the plan (tables, column types,\n"
    "                  keys, what an existing database would lose); changes no\n"
    "                  server and writes no file\n"
    "   --dump         convert Oracle data into MySQL dump file\n"
    "   --help, -?     display this help message and exit\n"
    "   --jobs=N       load the rows of N tables at once, each on a connection of\n"
    "                  its own (1 to 16; default 1); a MySQL dump file is always\n"
    "                  written one table after another\n"
    "   --logfile=...  path to the file where execution trace will be written\n"
    "   --mode=...     how to process an existing MySQL database\n"
    "                  (0 - overwrite the entire database, 1 - overwrite existing\n"
    "                  tables only, 2 - skip existing tables, 3 - merge)\n"
    "   --mysqlh=...   MySQL server IP address or network name (or --host=..., -h ...)\n"
    "   --mysqlu=...   MySQL user name (or --user=..., -u ...)\n"
    "   --mysqlp=...   MySQL user password (or --password=..., -p...); -p or\n"
    "                  --password alone asks for it on the terminal\n"
    "   --one_row_insert  write one INSERT statement per row into the MySQL dump\n"
    "                  file (default: multi-row INSERTs of at most 1 MB)\n"
    "   --port=...     MySQL port (or -P ...)\n"
    "   --socket=...   MySQL server socket file of a local server (or -S ...)\n"
    "   --profile=...  path to the file to load conversion settings from\n"
    "   --report=FILE  write the account of the run into FILE: every table's\n"
    "                  columns (Oracle type, MySQL type and why), rows, keys,\n"
    "                  indexes, foreign keys, checks and comments, made or not and\n"
    "                  why; JSON, or HTML when FILE ends in .html\n"
    "   --silent       print no progress and no summary (errors are still printed)\n"
    "   --skip_idx     skip converting indexes\n"
    "   --src=...      Oracle dump file name; repeat it for each file of a Data\n"
    "                  Pump dump set (any order), or give expdp's template\n"
    "                  (--src=exp%%U.dmp: %%U the file's number 01 to 99, %%L\n"
    "                  01 on)\n"
    "   --tab_def      convert table definitions only\n"
    "   --tab_file=... file containing the list of tables to convert\n"
    "                  (one table name per line)\n"
    "   --version      display the program's version and exit\n"
    "\n"
    "NOTES:\n"
    "   1) You can omit 'mysqlh' to connect local database server.\n"
    "   2) It is necessary to specify 'port' parameter only if it differs from\n"
    "      the default MySQL port 3306.\n"
    "   3) If you omit 'tab_file' parameter, all database tables will be converted.\n"
    "   4) An existing database that holds tables is overwritten as a whole only\n"
    "      with --mode=0 on the command line; without a mode the program stops\n"
    "      and names it, and nothing is changed.\n"
    "   5) Command line parameters that contain spaces should be enclosed in\n"
    "      quotes (for example --dest=\"my database\")\n"
    "   6) Connection values come, in the mysql client's order, from the command\n"
    "      line (or a --profile), then the [client] group of ~/.my.cnf and the\n"
    "      other option files of the MySQL client; what the wizard stored last\n"
    "      applies only where none of them gives a value.\n"
    "\n"
    "EXIT STATUS:\n"
    "   0    everything selected arrived\n"
    "   1    the run finished but something did not arrive (a refused row, a\n"
    "        failed table, a listed table that the dump lacks)\n"
    "   255  a fatal error or a usage error\n"
    "   130  interrupted (Ctrl-C or SIGTERM)";

// Compared with the stored port at the end of parse_cmd_line, to tell the settings' initial port
// from one the user chose.
const char* const k_default_port = mysql_converter_impl::default_port;

// The one accepted spelling of each mode: a single digit 0 to 3.
bool parse_mode(const std::string& value, int32_t& mode) {
    // Example: "2" gives 2; "4", "02" and "" are rejected and leave mode unchanged.
    if (value.size() != 1 || value[0] < '0' || value[0] > '3') return false;
    mode = value[0] - '0';
    return true;
}

// The number of tables loaded at once: digits only, 1 to velt2sql_convertor::max_jobs.
bool parse_jobs(const std::string& value, int32_t& jobs) {
    // At most two digits, so strtol cannot overflow and signs or spaces are refused. "07" gives 7,
    // while "0" or a number above velt2sql_convertor::max_jobs fails the range check after jobs
    // has already been written.
    if (value.empty() || value.size() > 2) return false;
    for (char c : value) {
        if (c < '0' || c > '9') return false;
    }
    jobs = static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 10));
    return jobs >= 1 && jobs <= velt2sql_convertor::max_jobs;
}

// A TCP port: digits only, 1 to 65535.
bool valid_port(const std::string& value) {
    // Five digits at most keep strtol in range. "65536" passes the digit check and fails the
    // range, "08080" is taken as 8080, and "0" is rejected.
    if (value.empty() || value.size() > 5) return false;
    for (char c : value) {
        if (c < '0' || c > '9') return false;
    }
    const long port = std::strtol(value.c_str(), nullptr, 10);
    return port >= 1 && port <= 65535;
}

// A password read from the command line is overwritten where the process list shows it.
void blank(char* text) {
    // Overwrites in place up to the terminating null, so the argument keeps its length.
    for (; *text != '\0'; ++text) *text = 'x';
}

// tk_unreadable_file_message gives an empty string for a readable file. The advice is appended
// only to a real message, so an empty result still means no problem.
std::string unreadable(const char* what, const std::string& path, const char* advice) {
    std::string message = tk_unreadable_file_message(what, path);
    if (!message.empty() && advice != nullptr) message += advice;
    return message;
}

}  // namespace

std::string usage_text() {
    // snprintf writes at most sizeof text bytes, the null included, so a longer usage text is cut
    // short instead of overflowing the buffer.
    char text[4096];
    std::snprintf(text, sizeof text, k_usage_format, velt2sql_convertor::major_version,
                  velt2sql_convertor::minor_version);
    return text;
}

std::string version_text() {
    return tk_version_text("VELTAGENT");
}

std::string mode_choices_text() {
    return "   --mode=0  overwrite the entire database (drops it with all its tables)\n"
           "   --mode=1  overwrite existing tables only\n"
           "   --mode=2  skip existing tables\n"
           "   --mode=3  merge (add the rows to the existing tables)";
}

void exit_with_message(const std::string& text) {
    tk_trace(3, "%s", text.c_str());
    // An error is printed even with --silent, which silences progress and the summary only.
    tk_console::print_line(stderr, text);
    // std::exit runs atexit handlers and static destructors and flushes the streams, so both the
    // trace line and the message are written out.
    std::exit(run_summary::status_failed);
}

console_request parse_cmd_line(int argc, char** argv) {
    tk_trace(2, "parse_cmd_line");
    for (int i = 0; i < argc; ++i) {
        // A password is never traced: a trace file may be read by others.
        const bool secret = std::strncmp(argv[i], "--mysqlp=", 9) == 0 ||
                            std::strncmp(argv[i], "--password=", 11) == 0 ||
                            (std::strncmp(argv[i], "-p", 2) == 0 && argv[i][2] != '\0');
        // "-p" alone is not treated as a secret, since it asks for the password, while "-pSECRET"
        // is. "--password" alone matches none of the prefixes and is traced as written.
        tk_trace(1, "parameter #%d: %s", i, secret ? "(a password)" : argv[i]);
    }
    // Most options go straight into the converter as they are met. The connection values, the
    // prompt, the report, the dry run and the mode-0 permission are kept here for the end of the
    // parse or for the caller.
    velt2sql_convertor& converter = velt2sql_convertor::instance();
    console_request request;
    // Empty optionals mean the option was absent, so the end of the parse can tell an absent value
    // from an empty one and leave absent values to the stored settings and option files.
    std::optional<std::string> host;
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::optional<std::string> port;
    std::optional<std::string> socket;
    // Set by --mode and cleared by a later profile that changes the mode; it decides b_mode0_named
    // at the end.
    bool mode_on_command_line = false;
    bool create_db = false;
    std::vector<std::pair<int, size_t>> secrets;  // argument index, offset of the password
    // The files of every --src so far: the files of one Data Pump dump set.
    std::vector<std::u16string> sources;

    // As used here, id() names the matched option, value() is the text after its prefix and
    // argument() is the whole argument.
    tk_cmdli line(argc, argv, k_options);
    // The value of a short option: the rest of its argument, else the next argument. A long one
    // ("--host") takes only the next argument.
    auto short_value = [&line]() {
        const std::string argument = line.argument();
        // Example: "-hdb1" matches "-h" with value "db1", which is returned. In "-h db1" the value
        // is empty, so the next argument is consumed and the main loop's advance steps past it.
        // "--hostx" matches "--host" with value "x" and is refused as unknown.
        const std::string name = argument.substr(0, argument.size() - line.value().size());
        if (!line.value().empty()) {
            if (name.rfind("--", 0) == 0) {
                exit_with_message(tk_unknown_option_text(argument));
            }
            return line.value();
        }
        line.advance();
        // The option was the last argument, so there is no value to take.
        if (!line.has_more()) {
            exit_with_message(std::string("option '") + name + "' needs a value; see --help");
        }
        return std::string(line.argument());
    };
    for (; line.has_more(); line.advance()) {
        const std::string& value = line.value();
        const int id = line.id();
        const bool flag = id == opt_case_sense || id == opt_dump || id == opt_help ||
                          id == opt_silent || id == opt_skip_idx || id == opt_tab_def ||
                          id == opt_version || id == opt_password_prompt || id == opt_create_db ||
                          id == opt_dry_run;
        // A flag takes no value: "--dumpx" or "--help=1" is no option of this program.
        if (id == tk_cmdli::unrecognised_id || (flag && !value.empty())) {
            // Both an argument that matches no prefix and a flag with text after its prefix, such
            // as "--help=1", end the run as unknown options.
            exit_with_message(tk_unknown_option_text(line.argument()));
        }
        switch (id) {
            case opt_case_sense:
                tk_trace(2, "\tcase sensitive=true");
                converter.set_case_sensitive(true);
                break;
            case opt_dest:
                tk_trace(2, "parse_cmd_line - got dest %s", value.c_str());
                converter.set_dest_name(tk_ansi_to_wide(value));
                break;
            case opt_dump:
                tk_trace(2, "\tconvert into dump files");
                converter.set_direct_mode(false);
                break;
            // std::exit does not return, so these cases need no break. The usage text goes to
            // stdout with status_complete, unlike the error exits.
            case opt_help:
                tk_console::print_line(stdout, usage_text());
                std::exit(run_summary::status_complete);
            case opt_version:
                tk_console::print_line(stdout, version_text());
                std::exit(run_summary::status_complete);
            case opt_logfile:
                tk_trace(2, "parse_cmd_line - got logfile %s", value.c_str());
                converter.set_logfile(value);
                break;
            case opt_mode: {
                int32_t mode = 0;
                // The message quotes the whole argument, e.g. "--mode=5", and lists the four
                // choices.
                if (!parse_mode(value, mode)) {
                    exit_with_message("Invalid merge/overwrite mode: " +
                                      std::string(line.argument()) + "\nChoose one of:\n" +
                                      mode_choices_text());
                }
                tk_trace(2, "\tgot mode %d", mode);
                converter.set_mode(mode);
                mode_on_command_line = true;
                break;
            }
            case opt_mysqlh: host = value; break;
            case opt_short_host: host = short_value(); break;
            case opt_mysqlu: user = value; break;
            case opt_short_user: user = short_value(); break;
            case opt_mysqlp:
                // "-p" with nothing attached asks on the terminal. Any password option that
                // carries a value sets the password and cancels an earlier prompt request, so the
                // last password option given wins. "--mysqlp=" alone sets an empty password.
                if (std::strcmp(line.argument(), "-p") == 0) {
                    // -p alone asks, as the mysql client's does.
                    request.b_password_prompt = true;
                    break;
                }
                password = value;
                request.b_password_prompt = false;
                // Records where the password starts inside argv[index]: the argument's length
                // minus the value's length, e.g. 14 - 3 = 11 for "--password=abc".
                secrets.emplace_back(line.index(), std::strlen(line.argument()) - value.size());
                break;
            case opt_password_prompt: request.b_password_prompt = true; break;
            case opt_port: port = value; break;
            case opt_short_port: port = short_value(); break;
            case opt_socket: socket = value; break;
            case opt_short_socket: socket = short_value(); break;
            case opt_profile: {
                tk_trace(2, "parse_cmd_line - got profile %s", value.c_str());
                // Readability is checked before loading, so a missing file gets a path message
                // rather than the not-a-profile one.
                const std::string problem =
                    unreadable("Profile file", value,
                               "\nPlease verify the correct path/name was given.");
                if (!problem.empty()) exit_with_message(problem);
                // The profile is applied at its place in the order, and options after it can
                // override what it sets. Example: --mode=0 followed by a profile that sets mode 2
                // clears mode_on_command_line; a profile that leaves the mode at 0 keeps it.
                const int32_t mode_before = converter.mode();
                if (!load_profile_file(converter, tk_ansi_to_wide(value))) {
                    exit_with_message("Profile file is not a Veltrane profile: " + value +
                                      "\nIt must start with a [section] line (a profile that "
                                      "the wizard's \"Save Settings\" wrote).");
                }
                // A profile that sets the mode takes it out of the command line's hands.
                if (converter.mode() != mode_before) mode_on_command_line = false;
                break;
            }
            case opt_silent:
                tk_trace(2, "parse_cmd_line - silent mode is ON");
                // Progress and the summary only: errors are still printed.
                converter.set_silent(true);
                break;
            case opt_skip_idx:
                tk_trace(2, "\tskip converting indexes");
                converter.set_skip_idx(true);
                break;
            case opt_src:
                tk_trace(2, "parse_cmd_line - got src %s", value.c_str());
                // Each --src adds one file. source_path always holds every file so far, joined by
                // ora_dump_paths::join and split again by the checks after the loop.
                sources.push_back(tk_ansi_to_wide(value));
                converter.set_source_path(ora_dump_paths::join(sources));
                break;
            case opt_tab_def:
                tk_trace(2, "\tconvert table definitions only");
                converter.set_tab_def(true);
                break;
            case opt_tab_file:
                tk_trace(2, "\tparse_cmd_line - got tab_file %s", value.c_str());
                // Each --tab_file replaces the selected tables, so only the last one given counts.
                process_tab_file(value);
                break;
            case opt_report: {
                tk_trace(2, "\treport into %s", value.c_str());
                if (value.empty())
                    exit_with_message("option '--report=' needs a file name");
                // Checked now: a report that cannot be written must not wait for the end of a
                // long run to say so.
                const std::string folder = tk_file_name(value).folder();
                // An empty folder means a bare file name, which is checked against the current
                // directory ".". The run is refused when the folder is missing, or when the file
                // exists but fails tk_is_file_exist(value, 1).
                if (!tk_is_path_exist(folder.empty() ? std::string(".") : folder) ||
                    (tk_is_file_exist(value) && !tk_is_file_exist(value, 1))) {
                    exit_with_message("The report cannot be written to " + value +
                                      ": its folder does not exist, or the file is read-only.\n"
                                      "Give --report a file in a folder you can write to.");
                }
                request.report = value;
                break;
            }
            case opt_dry_run:
                tk_trace(2, "\tdry run: the plan only");
                request.b_dry_run = true;
                break;
            case opt_create_db:
            case opt_create_db_named: {
                tk_trace(2, "\tcreate the database in the script");
                // "--create-db=" is matched before "--create-db", so an empty name can be told
                // apart from the flag. An empty database field names the database after the script
                // file.
                if (id == opt_create_db_named && value.empty()) {
                    exit_with_message(
                        "option '--create-db=' needs a database name; give "
                        "--create-db alone to name it after the script file");
                }
                // The dump settings are changed even for a direct load; that combination is
                // refused after the loop.
                dmp_settings& dump = converter.mysql().dump_settings();
                dump.b_create_db = true;
                // Without CREATE TABLE statements a CREATE DATABASE is not written.
                dump.b_create_tab = true;
                dump.database = id == opt_create_db_named ? value : std::string();
                // Remembered so that the check after the loop can refuse --create-db for a direct
                // server load.
                create_db = true;
                break;
            }
            case opt_one_row_insert:
                tk_trace(2, "\tone INSERT per row");
                converter.mysql().dump_settings().b_one_row_insert = true;
                break;
            case opt_jobs: {
                int32_t jobs = 1;
                // Example: "--jobs=4" sets 4, while "--jobs=0", "--jobs=x" and "--jobs=100" end
                // the run.
                if (!parse_jobs(value, jobs)) {
                    exit_with_message("Invalid number of jobs: " + std::string(line.argument()) +
                                      "\nGive a number of tables to load at once, from 1 to " +
                                      std::to_string(velt2sql_convertor::max_jobs) + ".");
                }
                tk_trace(2, "\tload %d tables at once", jobs);
                converter.set_jobs(jobs);
                break;
            }
            default:
                break;
        }
    }
    // Runs after the loop, once every password has been copied into password. Only the value part
    // is blanked, so "--password=abc" becomes "--password=xxx".
    for (const auto& [index, offset] : secrets) blank(argv[index] + offset);

    // Checked after every option, any profile included, so the settings are judged as they finally
    // stand.
    if (converter.dest_name().empty()) {
        exit_with_message("You should enter destination MySQL database or dump file name");
    }
    if (converter.source_path().empty()) exit_with_message("You should enter Oracle dump file name");
    // A dry run writes no file, so combining it with --report ends the run.
    if (request.b_dry_run && !request.report.empty()) {
        exit_with_message("--dry-run writes no file: leave out --report (the plan is printed).");
    }
    // --create-db only changes the dump file's settings, so it is refused when the run loads a
    // server directly.
    if (create_db && converter.direct_mode()) {
        exit_with_message(
            "--create-db writes CREATE DATABASE into a MySQL dump file: give it with "
            "--dump. Into a server, --dest names the database, which is created "
            "when it does not exist.");
    }
    // Each file of the joined source list is checked. A path that ora_dump_paths::expand turns
    // into anything other than exactly itself is treated as a template and left to the opening of
    // the dump.
    for (const std::u16string& path : ora_dump_paths::split(converter.source_path())) {
        const std::string source = tk_to_utf8(path);
        if (source.empty())
            exit_with_message("You should enter Oracle dump file name");
        // A template's files are listed when the dump is opened, which names one that matches
        // nothing.
        const std::vector<std::string> files = ora_dump_paths::expand(source);
        if (files.size() != 1 || files.front() != source)
            continue;
        const std::string problem =
            unreadable("Source file", source, "\nPlease verify the correct file name was given.");
        if (!problem.empty())
            exit_with_message(problem);
    }
    // Checked on the trimmed text, which is also what set_port receives; the message quotes the
    // port as it was given.
    if (port && !valid_port(tk_trim(*port))) {
        exit_with_message("Invalid port number: " + *port +
                          "\nGive --port a number from 1 to 65535.");
    }

    // The command line's connection values win over a profile's and the stored settings'; what
    // none of them gives is left to the option files' [client] group.
    mysql_converter_impl& mysql = converter.mysql();
    if (host) mysql.set_host(tk_trim(*host));
    if (user) mysql.set_user(tk_trim(*user));
    if (password) mysql.set_password(*password);
    if (socket) mysql.set_socket(tk_trim(*socket));
    // Without a port option, a stored port equal to the default is cleared, so a port from the
    // option files' [client] group can apply.
    if (port) {
        mysql.set_port(tk_trim(*port));
    } else if (mysql.port() == k_default_port) {
        // The initial port of the stored settings: not a choice of the user's.
        mysql.set_port({});
    }
    // Example: --mode=0 on the command line gives true. --mode=0 followed by a profile that
    // changes the mode gives false, and so does a mode of 0 that comes from a profile alone.
    request.b_mode0_named = mode_on_command_line && converter.mode() == 0;
    return request;
}

// Reads the file byte by byte into lines ending at \n, in binary mode, so a \r before the \n is
// stripped by hand. The last line is kept even without a final newline, because at_end is tested
// only before the next round.
void process_tab_file(const std::string& path) {
    tk_trace(2, "process_tab_file(%s)", path.c_str());
    const std::string problem =
        unreadable("Table names file", path, "\nPlease verify the correct path/name was given.");
    if (!problem.empty()) exit_with_message(problem);
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        exit_with_message("Table names file cannot be read: " + path + " (" +
                          std::strerror(errno) + ")");
    }
    std::vector<std::u16string> names;
    // The encoding is decided once, on the first non-empty line. If that line starts with the
    // UTF-8 byte-order mark, the mark is dropped and every line is read as UTF-8; otherwise every
    // line goes through the system code page.
    bool decided = false;
    bool utf8 = false;
    std::string line;
    bool at_end = false;
    while (!at_end) {
        line.clear();
        int c = 0;
        while ((c = std::fgetc(file)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
        at_end = c == EOF;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (!decided) {
            decided = true;
            if (line.size() >= 3 && static_cast<unsigned char>(line[0]) == 0xEF &&
                static_cast<unsigned char>(line[1]) == 0xBB &&
                static_cast<unsigned char>(line[2]) == 0xBF) {
                utf8 = true;
                line.erase(0, 3);
                // A first line that holds only the mark adds no name.
                if (line.empty()) continue;
            }
        }
        names.push_back(utf8 ? tk_from_utf8(line) : tk_ansi_to_wide(line));
        tk_wtrace(2, u"Table to convert: '%s'", names.back().c_str());
    }
    std::fclose(file);
    // The names replace the selection whole; a file of blank lines leaves it empty.
    velt2sql_convertor::instance().selected_tables() = std::move(names);
}

void check_dest(const std::u16string& destination, const console_request& request) {
    tk_wtrace(2, u"check_dest(%s)", destination.c_str());
    velt2sql_convertor& converter = velt2sql_convertor::instance();
    // Nothing is destroyed here: the run drops or deletes what is allowed once the dump has been
    // read, so a dump that cannot be read leaves the old database or script as it was.
    if (!converter.direct_mode()) {
        // Writing to the standard output needs no file check and no overwrite permission.
        if (destination == dmp_file::standard_output)
            return;
        try {
            common_check_dest(destination);
        } catch (const tk_exception&) {
            // The message names the script file.
            if (error_handler* handler = error_handler::instance_if_any()) {
                handler->context() = tk_to_utf8(destination);
            }
            throw;
        }
        // The script is named on the command line (or in its profile): it is replaced.
        converter.existing().allow_overwrite(true, destination);
        return;
    }
    tk_wtrace(2, u"mysql_converter_impl::is_mysql_base_exist( %s )", destination.c_str());
    // examine reads what the destination database holds now, and decide weighs that against the
    // mode and whether --mode=0 was named. Only the ask verdict stops the run here, printing what
    // would be lost and the four mode choices.
    const existing_destination::state current = existing_destination::examine(converter);
    const auto verdict =
        existing_destination::decide(current, converter.mode(), request.b_mode0_named);
    if (verdict == existing_destination::verdict::ask) {
        exit_with_message(existing_destination::refusal_text(destination, current) +
                          "\nNothing was changed. To convert into it, run again with one of:\n" +
                          mode_choices_text() + "\nor give another --dest.");
    }
    // The permission to drop the database is granted only when --mode=0 was named; passing the
    // check does not grant it otherwise.
    if (request.b_mode0_named) converter.existing().allow_overwrite(false, destination);
}

std::string run_heading() {
    velt2sql_convertor& converter = velt2sql_convertor::instance();
    // Example: the dump a.dmp into database db gives "Converting the Oracle dump a.dmp into the
    // MySQL database db on " followed by the engine's server_text().
    std::string text = "Converting the Oracle dump " + tk_to_utf8(converter.source_path());
    if (!converter.direct_mode()) {
        return text + " into the MySQL script " + tk_to_utf8(converter.dest_name());
    }
    return text + " into the MySQL database " + tk_to_utf8(converter.dest_name()) + " on " +
           converter.mysql().engine().server_text();
}

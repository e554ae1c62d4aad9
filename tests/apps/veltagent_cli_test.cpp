// VELTAGENT's usage and version texts, option errors, destination checks and script runs: the
// cases that need no server, each with its exact message, channel and exit status; the progress
// line on a pseudo-terminal and none through a pipe; a password prompt without a terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/apps/veltagent_run.h"
#include "tests/support/classic_dump_writer.h"
#include "tests/support/pump_dump_writer.h"

namespace {

// The text --help and -? print on the standard output with status 0, and the one printed on the
// standard error with status 255 when no option is given. The cases compare it byte for byte, so
// any change to the program's usage text, blank lines included, has to be made here as well.
const std::string k_usage =
    "VELTAGENT v4.1\n"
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
    "                  (--src=exp%U.dmp: %U the file's number 01 to 99, %L\n"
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
    "   130  interrupted (Ctrl-C or SIGTERM)\n";

// Builds the expected error for a rejected --mode. The argument is echoed whole, so for
// "--mode=01" the program must print "--mode=01" and not just "01". The cases show that only the
// exact digits are accepted: "01", "+1", " 1" and the empty value all fail, while "3" passes.
std::string mode_message(const std::string& argument) {
    return "Invalid merge/overwrite mode: " + argument +
           "\nChoose one of:\n"
           "   --mode=0  overwrite the entire database (drops it with all its tables)\n"
           "   --mode=1  overwrite existing tables only\n"
           "   --mode=2  skip existing tables\n"
           "   --mode=3  merge (add the rows to the existing tables)\n";
}

// Expected error for a rejected --jobs, with the argument echoed as typed. The cases pin the
// range: "0" and "17" are refused, "16" passes on to the destination check, and "two" or an empty
// value get this same message.
std::string jobs_message(const std::string& argument) {
    return "Invalid number of jobs: " + argument +
           "\nGive a number of tables to load at once, from 1 to 16.\n";
}

// Message for an argument the parser does not recognise. It quotes the argument as given, so
// "--SRC={DUMP}" is expected with the dump path already substituted by expand.
std::string unknown(const std::string& argument) {
    return "unknown option '" + argument + "'; see --help\n";
}

// Fixture shared by every test in this file. Each test gets its own temporary folder, and all the
// paths below live inside it. `home` is passed to every run as its home folder but is not created
// here. No stored settings or option files exist there unless a test makes them, as the
// wizard-settings test does.
class agent_cli : public testing::Test {
protected:
    fixture_temp_dir dir{"velt_agent_cli"};
    std::string home = dir.file("home");
    std::string dump = dir.file("small.dmp");

    // Writes the default dump, one table T with a single NUMBER row, which the cases reach as
    // {DUMP}. It also writes a file that is not a profile, for the profile-rejection case.
    void SetUp() override {
        classic_dump_writer w;
        fixture_table& t = w.add_table(u"T");
        t.column(u"ID", "NUMBER(4, 0)");
        t.row({fixture_value::number("1")});
        w.write_file(dump);
        // The section header comes second, after a key line. The program must still refuse this
        // file, because the first line is not a [section] line.
        write_text_file(dir.file("not_a_profile.vlt"), "host=x\n[MySQL settings]\n");
    }
    // {KEY} in an argument becomes the test's paths.
    std::string expand(std::string a) const {
        // Replaces every occurrence of each key, with {DUMP} handled before {DIR}. For example,
        // "--src={DIR}/none.dmp" becomes dir.path() followed by "/none.dmp". Expected output texts
        // go through the same replacement, so the paths in messages match those in the arguments.
        for (const auto& [key, value] : {std::pair<std::string, std::string>{"{DUMP}", dump},
                                         {"{DIR}", dir.path()}}) {
            // The find starts again from the beginning after each replacement; `p` is set inside
            // the loop condition.
            for (size_t p; (p = a.find(key)) != std::string::npos;) a.replace(p, key.size(), value);
        }
        return a;
    }
    // Applies the string overload to each argument of a case, keeping their order.
    std::vector<std::string> expand(const std::vector<std::string>& args) const {
        std::vector<std::string> out;
        for (const std::string& a : args) out.push_back(expand(a));
        return out;
    }
};

// One row of the table-driven cases. `status`, `out` and `err` are the exact exit status, standard
// output and standard error expected.
struct cli_case {
    // Becomes the test's name suffix through the name generator below, so it must be unique and
    // hold only letters, digits and underscores.
    const char* name;
    std::vector<std::string> args;
    int status;
    // Expanded just like err, because the script cases expect progress lines that name {DUMP} and
    // {DIR}.
    std::string out;
    std::string err;  // {DIR} and {DUMP} are replaced
};

// Joins the fixture, with its dump and expand, to the parameter interface so TEST_P can read a
// cli_case.
class agent_cases : public agent_cli, public testing::WithParamInterface<cli_case> {};

// Both streams are compared for equality, not by prefix. An extra warning or progress line on
// either stream therefore fails the case, as does a message sent to the wrong stream.
TEST_P(agent_cases, end_with_their_message_and_status) {
    const cli_case& c = GetParam();
    const agent_run run = run_agent(expand(c.args), home);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, expand(c.out));
    EXPECT_EQ(run.err, expand(c.err));
}

// What a run with a source but no destination prints. The "accepted" mode and jobs cases expect it
// too: reaching this message shows the option was parsed and checking went on to the destination.
const std::string k_dest_missing =
    "You should enter destination MySQL database or dump file name\n";
// Starts with a newline because it follows "Invalid port number: X" on the same line. The cases
// that expect it use "abc", "0" and "70000".
const std::string k_port_message = "\nGive --port a number from 1 to 65535.\n";

// The name generator turns each cli_case into
// "table/agent_cases.end_with_their_message_and_status/<name>". Cases that never reach the dump
// still run in the fixture, so every one of them pays for writing the default dump.
INSTANTIATE_TEST_SUITE_P(
    table, agent_cases,
    testing::Values(
        // Asking for help or the version is no error: the standard output, status 0.
        cli_case{"help", {"--help"}, 0, k_usage, ""},
        cli_case{"question_mark", {"-?"}, 0, k_usage, ""},
        cli_case{
            "help_among_valid_options", {"--src={DUMP}", "--dest=x", "--help"}, 0, k_usage, ""},
        cli_case{"version", {"--version"}, 0, "VELTAGENT v4.1\n", ""},
        cli_case{"short_version", {"-V"}, 0, "VELTAGENT v4.1\n", ""},
        // Without any option the usage text is the error message.
        cli_case{"no_option", {}, 255, "", k_usage},
        // Unknown options are named, whatever else is right.
        cli_case{"a_misspelled_option",
                 {"--sorce=x.dmp", "--dest=x"},
                 255,
                 "",
                 unknown("--sorce=x.dmp")},
        cli_case{"an_unknown_option_among_valid_ones",
                 {"--src={DUMP}", "--dest=x", "--verbose"},
                 255,
                 "",
                 unknown("--verbose")},
        cli_case{"a_flag_with_more_letters",
                 {"--src={DUMP}", "--dumpx", "--dest=x"},
                 255,
                 "",
                 unknown("--dumpx")},
        cli_case{"a_flag_with_a_value", {"--help=1"}, 255, "", unknown("--help=1")},
        cli_case{
            "dest_without_equals_sign", {"--src={DUMP}", "--dest"}, 255, "", unknown("--dest")},
        cli_case{"options_are_case_sensitive",
                 {"--SRC={DUMP}", "--dest=x"},
                 255,
                 "",
                 unknown("--SRC={DUMP}")},
        cli_case{"a_file_name_alone", {"{DUMP}"}, 255, "", unknown("{DUMP}")},
        cli_case{"a_short_option_without_its_value",
                 {"--src={DUMP}", "--dest=x", "-h"},
                 255,
                 "",
                 "option '-h' needs a value; see --help\n"},
        cli_case{"a_long_option_without_its_value",
                 {"--src={DUMP}", "--dest=x", "--host"},
                 255,
                 "",
                 "option '--host' needs a value; see --help\n"},
        cli_case{"a_long_option_with_more_letters",
                 {"--src={DUMP}", "--dest=x", "--hostx"},
                 255,
                 "",
                 unknown("--hostx")},
        cli_case{"mode_4", {"--mode=4"}, 255, "", mode_message("--mode=4")},
        cli_case{"mode_minus_1", {"--mode=-1"}, 255, "", mode_message("--mode=-1")},
        cli_case{"mode_01", {"--mode=01"}, 255, "", mode_message("--mode=01")},
        cli_case{"mode_plus_1", {"--mode=+1"}, 255, "", mode_message("--mode=+1")},
        cli_case{"mode_with_a_blank", {"--mode= 1"}, 255, "", mode_message("--mode= 1")},
        cli_case{"mode_empty", {"--mode="}, 255, "", mode_message("--mode=")},
        cli_case{"mode_3_is_accepted", {"--mode=3"}, 255, "", k_dest_missing},
        cli_case{"jobs_0", {"--jobs=0"}, 255, "", jobs_message("--jobs=0")},
        cli_case{"jobs_17", {"--jobs=17"}, 255, "", jobs_message("--jobs=17")},
        cli_case{"jobs_not_a_number", {"--jobs=two"}, 255, "", jobs_message("--jobs=two")},
        cli_case{"jobs_empty", {"--jobs="}, 255, "", jobs_message("--jobs=")},
        cli_case{"jobs_16_is_accepted", {"--jobs=16"}, 255, "", k_dest_missing},
        // --silent silences progress and the summary, never an error.
        cli_case{"silent_before_the_mode_keeps_its_message",
                 {"--silent", "--mode=9"},
                 255,
                 "",
                 mode_message("--mode=9")},
        cli_case{"silent_after_the_mode_keeps_it_too",
                 {"--mode=9", "--silent"},
                 255,
                 "",
                 mode_message("--mode=9")},
        cli_case{
            "silent_keeps_an_unknown_option", {"--silent", "--bogus"}, 255, "", unknown("--bogus")},
        cli_case{"no_destination", {"--src={DUMP}"}, 255, "", k_dest_missing},
        cli_case{"an_empty_destination", {"--src={DUMP}", "--dest="}, 255, "", k_dest_missing},
        cli_case{"no_source", {"--dest=x"}, 255, "", "You should enter Oracle dump file name\n"},
        // Files that cannot be read are named, with what is wrong with them.
        cli_case{"a_missing_source",
                 {"--dest=x", "--src={DIR}/none.dmp"},
                 255,
                 "",
                 "Source file does not exist: {DIR}/none.dmp\nPlease verify the correct file "
                 "name was given.\n"},
        cli_case{"a_source_that_is_a_folder",
                 {"--dest=x", "--src={DIR}"},
                 255,
                 "",
                 "Source file is a directory, not a file: {DIR}\nPlease verify the correct file "
                 "name was given.\n"},
        cli_case{"a_missing_table_file",
                 {"--dest=x", "--src={DUMP}", "--tab_file={DIR}/none.txt"},
                 255,
                 "",
                 "Table names file does not exist: {DIR}/none.txt\nPlease verify the correct "
                 "path/name was given.\n"},
        cli_case{"a_missing_profile",
                 {"--profile={DIR}/none.vlt", "--src={DUMP}", "--dest=x"},
                 255,
                 "",
                 "Profile file does not exist: {DIR}/none.vlt\nPlease verify the correct "
                 "path/name was given.\n"},
        cli_case{"a_file_that_is_no_profile",
                 {"--profile={DIR}/not_a_profile.vlt", "--src={DUMP}", "--dest=x"},
                 255,
                 "",
                 "Profile file is not a Veltrane profile: {DIR}/not_a_profile.vlt\nIt must "
                 "start with a [section] line (a profile that the wizard's \"Save Settings\" "
                 "wrote).\n"},
        cli_case{"a_log_file_in_a_missing_folder",
                 {"--dest=x", "--src={DUMP}", "--logfile={DIR}/no/such/trace.log"},
                 255,
                 "",
                 "Error:\nLogfile path does not exist: {DIR}/no/such/ Please verify the correct "
                 "path was given.\n"},
        cli_case{"a_port_that_is_no_number",
                 {"--dest=x", "--src={DUMP}", "--port=abc"},
                 255,
                 "",
                 "Invalid port number: abc" + k_port_message},
        cli_case{"port_zero",
                 {"--dest=x", "--src={DUMP}", "-P", "0"},
                 255,
                 "",
                 "Invalid port number: 0" + k_port_message},
        cli_case{"a_port_outside_the_tcp_range",
                 {"--dest=x", "--src={DUMP}", "--port=70000"},
                 255,
                 "",
                 "Invalid port number: 70000" + k_port_message},
        cli_case{"silent_keeps_an_error_and_its_status",
                 {"--silent", "--dest=x", "--src={DUMP}", "--port=abc"},
                 255,
                 "",
                 "Invalid port number: abc" + k_port_message},
        cli_case{"a_script_in_a_folder_that_does_not_exist",
                 {"--src={DUMP}", "--dump", "--dest={DIR}/no/such/out.sql"},
                 255,
                 "Converting the Oracle dump {DUMP} into the MySQL script {DIR}/no/such/out.sql\n",
                 "Error:\n{DIR}/no/such/out.sql: Destination path does not exist. Please verify "
                 "the correct path was given.\n"},
        cli_case{"a_script_named_like_a_folder",
                 {"--src={DUMP}", "--dump", "--dest={DIR}"},
                 255,
                 "Converting the Oracle dump {DUMP} into the MySQL script {DIR}\n",
                 "Error:\n{DIR}: Destination name should specify a file, not folder.\n"}),
    [](const testing::TestParamInfo<cli_case>& i) { return std::string(i.param.name); });

// Port 1 on the loopback address is expected to refuse the connection, so the program must fail to
// reach the server and name it with its port.
TEST_F(agent_cli, a_server_that_does_not_answer_is_named_with_its_port) {
    const agent_run run =
        run_agent({"--dest=x", "--src=" + dump, "--mysqlh=127.0.0.1", "--port=1"}, home);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.out, "");
    // rfind(x, 0) can only match at position 0, so it tests that the error stream starts with x.
    // The text in the parentheses after this prefix is the client library's own error text, which
    // the test does not pin.
    EXPECT_EQ(run.err.rfind("Error:\nMySQL server at 127.0.0.1:1 (Can't connect to server on "
                            "'127.0.0.1'",
                            0),
              0u)
        << run.err;
    // Only the ending of the message is fixed. It follows the client library's text, so it is
    // searched for anywhere rather than at a known position.
    EXPECT_NE(run.err.find("): Can't connect to the MySQL server. Check to verify that MySQL "
                           "server is launched and the correct host/port values were given.\n"),
              std::string::npos)
        << run.err;
}

// Each long option is followed by its value as a separate argument. Any of them taken as a flag
// would lead to a usage error instead of a connection attempt.
TEST_F(agent_cli, long_connection_options_take_their_value_from_the_next_argument_too) {
    // As the mysql client's: "--host 127.0.0.1 --port 1" is "--host=127.0.0.1 --port=1".
    const agent_run run =
        run_agent({"--dest=x", "--src=" + dump, "--host", "127.0.0.1", "--port", "1", "--user",
                   "nobody", "--socket", "/nonexistent.sock"},
                  home);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.err.rfind("Error:\nMySQL server at 127.0.0.1:1 (", 0), 0u) << run.err;
}

// Root bypasses permission bits, so as root a kernel file under /sys stands in for the read-only
// target. If that file cannot be read, the test skips rather than passes.
TEST_F(agent_cli, a_read_only_script_destination_is_refused) {
    std::string target = dir.file("ro.sql");
    if (geteuid() == 0) {
        // Permission bits do not stop root: a read-only file of the kernel's does.
        target = "/sys/devices/system/cpu/online";
        if (access(target.c_str(), R_OK) != 0) GTEST_SKIP() << "no read-only file to use";
    } else {
        write_text_file(target, "old");
        // Mode 0444 makes the file read-only for everyone. The return value of chmod is not
        // checked.
        chmod(target.c_str(), 0444);
    }
    const agent_run run = run_agent({"--src=" + dump, "--dump", "--dest=" + target}, home);
    EXPECT_EQ(run.status, 255);
    // The refusal is exact and alone on the error stream: no progress line and no summary may
    // follow it.
    EXPECT_EQ(run.err, "Error:\n" + target + ": Destination name specifies an existing read-only "
                       "file.\n");
}

// Same arrangement as the script test, but the read-only file is given as --logfile while the
// destination is a database name.
TEST_F(agent_cli, a_read_only_log_file_is_refused) {
    std::string log = dir.file("ro.log");
    if (geteuid() == 0) {
        log = "/sys/devices/system/cpu/online";
        if (access(log.c_str(), R_OK) != 0) GTEST_SKIP() << "no read-only file to use";
    } else {
        write_text_file(log, "old");
        chmod(log.c_str(), 0444);
    }
    const agent_run run = run_agent({"--logfile=" + log, "--src=" + dump, "--dest=x"}, home);
    EXPECT_EQ(run.status, 255);
    // The wording differs from the script refusal: here the path follows the message instead of
    // leading it.
    EXPECT_EQ(run.err, "Error:\nLogfile name specifies an existing read-only file: " + log + "\n");
}

// The pre-existing content checks that the script is truncated, not appended to, when the run
// succeeds.
TEST_F(agent_cli, a_script_is_written_and_an_existing_one_replaced) {
    const std::string script = dir.file("out.sql");
    write_text_file(script, "OLD CONTENT\n");
    const agent_run run = run_agent({"--src=" + dump, "--dump", "--dest=" + script}, home);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // Every progress line on the standard output is pinned exactly, including the literal "(1
    // tables)".
    EXPECT_EQ(run.out, "Converting the Oracle dump " + dump + " into the MySQL script " + script +
                           "\nReading file " + dump +
                           "\nConverting Oracle dump file (1 tables)\nConverting table T\n");
    // The summary, on the error stream: stdout stays clean for what a script pipes on.
    EXPECT_EQ(run.err.rfind("The conversion is complete.\n"
                            "  Tables:        1 converted, 0 skipped, 0 failed\n"
                            "  Rows:          1 written, 0 refused\n",
                            0),
              0u)
        << run.err;
    // The Script line comes later in the summary than the prefix checked above, so it is searched
    // for anywhere.
    EXPECT_NE(run.err.find("\n  Script:        " + script + "\n"), std::string::npos) << run.err;
    const std::string text = read_text_file(script);
    // Together with the INSERT check below, this shows the old file was replaced rather than added
    // to.
    EXPECT_EQ(text.find("OLD CONTENT"), std::string::npos);
    EXPECT_NE(text.find("INSERT INTO `T` VALUES(1);"), std::string::npos);
}

// --dest=- writes the script to the standard output, byte for byte the script a file gets; every
// line of the program's own goes to the standard error then, and no file named "-" appears.
TEST_F(agent_cli, a_script_to_the_standard_output_keeps_it_clean) {
    // First writes the same dump to a file, to get a reference script for the piped run.
    const std::string script = dir.file("out.sql");
    const agent_run to_file = run_agent({"--src=" + dump, "--dump", "--dest=" + script}, home);
    ASSERT_EQ(to_file.status, 0) << to_file.err;
    // "-" as the destination sends the script to the standard output.
    const agent_run piped = run_agent({"--src=" + dump, "--dump", "--dest=-"}, home);
    EXPECT_EQ(piped.status, 0) << piped.err;
    // Only the header's creation date may differ between the two.
    auto body = [](const std::string& text) { return text.substr(text.find("/*!40101")); };
    ASSERT_NE(piped.out.find("/*!40101"), std::string::npos) << piped.out;
    // Everything from the marker on must match byte for byte between the two runs.
    EXPECT_EQ(body(piped.out), body(read_text_file(script)));
    EXPECT_NE(piped.err.find("Converting table T\n"), std::string::npos) << piped.err;
    EXPECT_NE(piped.err.find("  Script:        the standard output\n"), std::string::npos)
        << piped.err;
    // Relative to the test process's working directory, where a file named "-" would land if the
    // name were taken literally.
    EXPECT_FALSE(std::filesystem::exists("-"));
}

// Multi-row INSERTs by default, one INSERT per row with --one_row_insert; LF line ends either way.
TEST_F(agent_cli, the_script_has_multi_row_inserts_unless_one_row_is_asked_for) {
    // A second dump with two rows, so that the default batching can put both into one INSERT.
    const std::string two = dir.file("two.dmp");
    classic_dump_writer w;
    fixture_table& t = w.add_table(u"T");
    t.column(u"ID", "NUMBER(4, 0)");
    t.row({fixture_value::number("1")});
    t.row({fixture_value::number("2")});
    w.write_file(two);
    // Runs both modes. SCOPED_TRACE labels any failure with the mode that produced it.
    for (const bool one_row : {false, true}) {
        SCOPED_TRACE(one_row ? "one row" : "multi-row");
        const std::string script = dir.file(one_row ? "one.sql" : "multi.sql");
        std::vector<std::string> args = {"--src=" + two, "--dump", "--dest=" + script};
        if (one_row) args.push_back("--one_row_insert");
        const agent_run run = run_agent(args, home);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        // In multi-row mode both rows share one statement and one COMMIT. With --one_row_insert
        // each row gets its own statement followed by COMMIT.
        const std::string text = read_text_file(script);
        // The table's first statement is committed on its own (see the script writer).
        EXPECT_NE(text.find(one_row ? "\nINSERT INTO `T` VALUES(1);\nCOMMIT;\n"
                                      "INSERT INTO `T` VALUES(2);\nCOMMIT;\n"
                                    : "\nINSERT INTO `T` VALUES(1), (2);\nCOMMIT;\n"),
                  std::string::npos)
            << text;
        // No carriage return anywhere: the script uses LF line ends only, unlike the log file in
        // the trace test.
        EXPECT_EQ(text.find('\r'), std::string::npos);
    }
}

// A destination that already exists must survive a dump that fails to parse. The program therefore
// may not open the script for writing before the dump is accepted.
TEST_F(agent_cli, an_unreadable_dump_leaves_the_old_script_in_place) {
    const std::string bad = dir.file("bad.dmp");
    // 4096 bytes of 'x', which no dump format accepts as a header.
    write_text_file(bad, std::string(4096, 'x'));
    const std::string script = dir.file("keep.sql");
    write_text_file(script, "KEEP ME\n");
    const agent_run run = run_agent({"--src=" + bad, "--dump", "--dest=" + script}, home);
    EXPECT_EQ(run.status, 255);
    // The reading step is still announced on the standard output before the failure.
    EXPECT_NE(run.out.find("Reading file " + bad + "\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.err.rfind("Error:\nThe program cannot read Oracle dumpfile. It may be corrupted "
                            "or does not comply with Oracle dump file format.\n"
                            "The conversion failed.\n",
                            0),
              0u)
        << run.err;
    // Byte for byte the old content, not just non-empty.
    EXPECT_EQ(read_text_file(script), "KEEP ME\n");
}

TEST_F(agent_cli, a_script_the_disk_stops_taking_ends_the_run_with_one_error) {
    // Rows enough to pass the writer's buffer many times over, written under a file size limit
    // of 64 KB: past it every write fails, as on a full disk.
    const std::string big = dir.file("big.dmp");
    // 20,000 rows with 150-character notes come to about 3 MB of text before formatting, far past
    // the file size limit.
    classic_dump_writer w;
    fixture_table& t = w.add_table(u"T");
    t.column(u"ID", "NUMBER(8, 0)");
    t.column(u"NOTE", "VARCHAR2(200)");
    for (int i = 1; i <= 20000; ++i) {
        t.row({fixture_value::number(std::to_string(i)), fixture_value::text(std::u16string(150, u'n'))});
    }
    w.write_file(big);
    const std::string script = dir.file("full.sql");
    // The shell ignores SIGXFSZ and lowers the file size limit, then replaces itself with the
    // program. A write past the limit then fails with an error instead of killing the process.
    // With sh -c, the program's path becomes $0 and the rest become $@. Because of exec, the
    // status seen is the program's own, and the ignored signal stays ignored across it.
    const agent_run run = run_program(
        "/bin/sh", {"-c", "trap '' XFSZ; ulimit -f 64; exec \"$0\" \"$@\"", veltagent_path(),
                    "--src=" + big, "--dump", "--dest=" + script},
        home);
    EXPECT_EQ(run.status, 255) << run.out << run.err;
    // Counts every "Error:" on the error stream. Exactly one is required, so the repeated failing
    // writes after the first must not each be reported.
    size_t errors = 0;
    for (size_t at = run.err.find("Error:"); at != std::string::npos;
         at = run.err.find("Error:", at + 1)) {
        ++errors;
    }
    EXPECT_EQ(errors, 1u) << run.err;
    EXPECT_NE(run.err.find("Cannot write the MySQL script file '" + script + "'"), std::string::npos)
        << run.err;
    // The table that could not be written counts as failed, not converted, and the run ends as a
    // failure with status 255.
    EXPECT_NE(run.err.find("The conversion failed.\n  Tables:        0 converted, 0 skipped, 1 "
                           "failed\n"),
              std::string::npos)
        << run.err;
}

TEST_F(agent_cli, a_dump_cut_between_tables_converts_what_it_holds_and_exits_1) {
    // Two tables, A and B, each with one row. Cutting the bytes just before B's table line leaves
    // A whole.
    classic_dump_writer w;
    w.add_table(u"A").column(u"ID", "NUMBER(4, 0)").row({fixture_value::number("1")});
    w.add_table(u"B").column(u"ID", "NUMBER(4, 0)").row({fixture_value::number("2")});
    dump_layout layout;
    // build also fills `layout` with the offsets of each table's parts in the produced bytes.
    std::vector<uint8_t> bytes = w.build(&layout);
    // at(1) is B's entry, and it throws if the layout holds fewer than two tables. Keeping only
    // the bytes before its table line cuts the dump exactly between the tables.
    bytes.resize(layout.tables.at(1).table_line);
    const std::string cut = dir.file("cut.dmp");
    // The bytes go through a std::string, which can hold any byte value, including zeros.
    write_text_file(cut, std::string(bytes.begin(), bytes.end()));
    const std::string script = dir.file("cut.sql");
    const agent_run run = run_agent({"--src=" + cut, "--dump", "--dest=" + script}, home);
    // Status 1, not 255: what the dump held is converted, and the lost tables count as not
    // arrived.
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("Error:\nThe dump file " + cut +
                           " ends before the end of the export: it was cut short (an interrupted "
                           "copy or export?). The tables it holds whole are converted; copy or "
                           "export the dump again to convert the rest.\n"),
              std::string::npos)
        << run.err;
    // Table A made it into the script despite the cut.
    EXPECT_NE(read_text_file(script).find("INSERT INTO `A` VALUES(1);"), std::string::npos);
}

TEST_F(agent_cli, a_date_before_year_1_arrives_as_null_is_named_and_exits_1) {
    classic_dump_writer w;
    fixture_table& t = w.add_table(u"T");
    t.column(u"ID", "NUMBER(4, 0)").column(u"D", "DATE");
    // The first row's date lies before year 1 and the second row's is an ordinary date. Only the
    // first must lose its value.
    t.row({fixture_value::number("1"), fixture_value::date(-4712, 1, 1)});
    t.row({fixture_value::number("2"), fixture_value::date(2001, 2, 3)});
    const std::string old = dir.file("old.dmp");
    w.write_file(old);
    const std::string script = dir.file("old.sql");
    const agent_run run = run_agent({"--src=" + old, "--dump", "--dest=" + script}, home);
    // The NULLed value turns the run's status into 1 even though the script is written.
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    // Records are counted from 1, so the first row is "record #1". The message gives the value in
    // year-month-day form, with the negative year.
    EXPECT_NE(run.err.find("T, record #1: The value -4712-01-01 of column \"D\" has no MySQL "
                           "counterpart: it is written as NULL.\n"),
              std::string::npos)
        << run.err;
    // The summary counts the value under "made NULL", separately from values that were cut.
    EXPECT_NE(run.err.find("  Values:        0 cut, 1 made NULL\n"), std::string::npos) << run.err;
    const std::string text = read_text_file(script);
    // Both rows are still written, in one multi-row INSERT, with NULL in place of the first date.
    EXPECT_NE(text.find("INSERT INTO `T` VALUES(1, NULL), (2, '2001-02-03');"), std::string::npos)
        << text;
}

// The password is given on the command line, so the trace would expose it if options were logged
// verbatim.
TEST_F(agent_cli, a_log_file_receives_the_trace_of_the_run_but_no_password) {
    const std::string log = dir.file("trace.log");
    const std::string script = dir.file("t.sql");
    const agent_run run = run_agent({"--logfile=" + log, "--src=" + dump, "--dump",
                                     "--dest=" + script, "--mysqlp=Sesame-42"},
                                    home);
    EXPECT_EQ(run.status, 0) << run.out;
    const std::string trace = read_text_file(log);
    // The trace uses CRLF line ends, unlike the script and the console output.
    EXPECT_NE(trace.find("Converting Oracle dump file (1 tables)\r\n"), std::string::npos);
    EXPECT_NE(trace.find("Converting table T\r\n"), std::string::npos);
    EXPECT_NE(trace.find("Conversion ended on "), std::string::npos);
    // The password text must appear nowhere in the trace.
    EXPECT_EQ(trace.find("Sesame-42"), std::string::npos);
}

// On success --silent suppresses everything on both streams, yet the script is still written.
TEST_F(agent_cli, silent_prints_nothing_on_a_successful_run) {
    const std::string script = dir.file("s.sql");
    const agent_run run = run_agent({"--silent", "--src=" + dump, "--dump", "--dest=" + script},
                                    home);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(file_exists(script));
}

// The stored settings name a source and a destination. A run given neither must report the missing
// destination and must not write the stored script.
TEST_F(agent_cli, src_and_dest_never_come_from_the_wizards_stored_settings) {
    // What the wizard stored: its last dump and database. VELTAGENT with connection options only
    // must not convert them.
    mkdir(home.c_str(), 0700);
    mkdir((home + "/.config").c_str(), 0700);
    mkdir((home + "/.config/Quillmark").c_str(), 0700);
    write_text_file(home + "/.config/Quillmark/Veltrane.settings",
                    "# Software\\Quillmark\\Veltrane\nsrc=wsz:" + dump +
                        "\ndest=wsz:" + dir.file("stored.sql") + "\nmysql direct=dword:0\n");
    const agent_run run = run_agent({"--dump"}, home);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.err, k_dest_missing);
    // The stored destination must not appear, which shows nothing was written through the stored
    // settings.
    EXPECT_FALSE(file_exists(dir.file("stored.sql")));
}

// ---- Dumps in several files: the advice itself, not a pointer to the documentation ----------

struct multifile_case {
    // Named the same way as cli_case for the test names.
    const char* name;
    // A captureless lambda converts to this function pointer, and the bytes are built only when
    // the test runs.
    std::vector<uint8_t> (*bytes)();
    int status;
    // Only the first occurrence of {path} is replaced, by the test below.
    std::string err;  // the start of the error stream; {path} stands for the dump's path
};

// A table of 300 rows of the same text, the input both classic multi-part cases split with
// build_two_parts.
classic_dump_writer one_table() {
    classic_dump_writer w;
    fixture_table& t = w.add_table(u"T");
    t.column(u"ID", "NUMBER(6, 0)").column(u"S", "VARCHAR2(40)");
    for (int i = 1; i <= 300; ++i) {
        t.row({fixture_value::number(std::to_string(i)), fixture_value::text(u"text of a row")});
    }
    return w;
}

class agent_multifile : public agent_cli, public testing::WithParamInterface<multifile_case> {};

// Each case writes its bytes to part.dmp and converts it to a script.
TEST_P(agent_multifile, tell_what_to_do) {
    const multifile_case& c = GetParam();
    const std::string path = dir.file("part.dmp");
    write_bytes_file(path, c.bytes());
    const agent_run run = run_agent({"--src=" + path, "--dump", "--dest=" + dir.file("p.sql")},
                                    home);
    EXPECT_EQ(run.status, c.status) << run.err;
    std::string expected = c.err;
    if (const size_t at = expected.find("{path}"); at != std::string::npos) {
        // 6 is the length of "{path}".
        expected.replace(at, 6, path);
    }
    // The expected text must start the error stream; anything after it, such as a summary, is not
    // checked.
    EXPECT_EQ(run.err.rfind(expected, 0), 0u) << run.err;
    // The word "Troubleshooting" must not appear anywhere on the error stream.
    EXPECT_EQ(run.err.find("Troubleshooting"), std::string::npos) << run.err;
}

// The first part of a classic dump converts with status 0 and a leading notice without "Error:". A
// later part, or file 2 of a Data Pump set, ends with status 255.
INSTANTIATE_TEST_SUITE_P(
    all, agent_multifile,
    testing::Values(
        multifile_case{"the_first_part_of_a_classic_dump",
                       [] { return one_table().build_two_parts(2000).first; }, 0,
                       "This is the first part of a multi-file dump. Only the data stored in "
                       "this file is converted, the other parts of the dump are not. To convert "
                       "the whole dump, join all its files in the order of the export with "
                       "veltmerge (veltmerge part1.dmp part2.dmp ... merged.dmp) and convert the "
                       "merged file.\n"},
        multifile_case{"a_later_part_of_a_classic_dump",
                       [] { return one_table().build_two_parts(2000).second; }, 255,
                       "Error:\nThis is a non-leading part of a multi-file dump: a later file of "
                       "the export, which cannot be read alone. Join all the files of the dump in "
                       "the order of the export with veltmerge (veltmerge part1.dmp part2.dmp ... "
                       "merged.dmp) and convert the merged file.\nThe conversion failed.\n"},
        multifile_case{"a_later_file_of_a_data_pump_dump_set",
                       [] {
                           pump_dump_writer w;
                           // Marks the built dump as file 2 of its set, so the expected error
                           // names file 1 as missing.
                           w.set_file_number(2);
                           return w.build();
                       },
                       255,
                       "Error:\nThe dump file {path} is file 2 of a Data Pump dump set (job "
                       "SYSTEM.SYS_EXPORT_SCHEMA_01) and cannot be read without the set's other "
                       "files: file 1 of 2 (job SYSTEM.SYS_EXPORT_SCHEMA_01) is missing. Give "
                       "every file of the set as the dump to convert.\nThe conversion failed.\n"}),
    [](const testing::TestParamInfo<multifile_case>& i) { return std::string(i.param.name); });

// ---- Through a pipe and on a terminal --------------------------------------------------------

class agent_terminal : public agent_cli {
protected:
    // A second, larger dump, alongside the default one the base fixture writes.
    std::string big = dir.file("big.dmp");
    void SetUp() override {
        // The base SetUp runs first, so the folder and the small dump exist as in the other tests.
        agent_cli::SetUp();
        // Enough rows that the run lasts several of the progress line's quarter seconds, also
        // with multi-row INSERTs on a fast machine.
        write_rows_dump(big, {u"BIG"}, 1000000);
    }
};

TEST_F(agent_terminal, progress_is_drawn_in_place_on_a_terminal_and_never_through_a_pipe) {
    const std::string script = dir.file("big.sql");
    // The program runs on a pseudo-terminal. What it prints there is checked as one text.
    const terminal_run on_terminal =
        run_agent_on_terminal({"--src=" + big, "--dump", "--dest=" + script}, home);
    EXPECT_EQ(on_terminal.status, 0) << on_terminal.output;
    // Rewritten in place: a carriage return and "erase to the end of the line" before each line,
    // which names the table, its rows so far and how far the run has come through the dump (a
    // classic dump does not tell a table's row count before its rows are read).
    EXPECT_NE(on_terminal.output.find("\r\033[KBIG: "), std::string::npos) << on_terminal.output;
    EXPECT_NE(on_terminal.output.find(" rows, "), std::string::npos) << on_terminal.output;
    EXPECT_NE(on_terminal.output.find("% of the dump"), std::string::npos) << on_terminal.output;
    // The summary starts on a wiped line.
    EXPECT_NE(on_terminal.output.find("\r\033[KThe conversion is complete."), std::string::npos)
        << on_terminal.output;

    // The same conversion through pipes. No carriage return and no "rows, " progress text may
    // reach the error stream.
    const agent_run piped = run_agent({"--src=" + big, "--dump", "--dest=" + script}, home);
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err.find('\r'), std::string::npos);
    EXPECT_EQ(piped.err.find("rows, "), std::string::npos);
    // The summary writes large counts with comma separators, here for the one million rows the
    // dump holds.
    EXPECT_NE(piped.err.find("  Rows:          1,000,000 written, 0 refused\n"), std::string::npos)
        << piped.err;

    // With --silent, even on a terminal, nothing at all is printed on success.
    const terminal_run silent =
        run_agent_on_terminal({"--silent", "--src=" + big, "--dump", "--dest=" + script}, home);
    EXPECT_EQ(silent.status, 0);
    EXPECT_EQ(silent.output, "");
}

// "-p" with no value asks for the password on the terminal. setsid starts the program in a new
// session with no controlling terminal to ask on, so it must fail with advice.
TEST_F(agent_cli, a_password_prompt_without_a_terminal_is_an_error_that_says_what_to_do) {
    // setsid leaves the program without a controlling terminal, as under cron.
    const agent_run run = run_program("/usr/bin/setsid",
                                      {veltagent_path(), "--src=" + dump, "--dest=x", "-p"}, home);
    EXPECT_EQ(run.status, 255);
    // The whole error stream is this message: no prompt text is printed before it.
    EXPECT_EQ(run.err,
              "-p or --password without a value asks for the password on the terminal, and this "
              "program has none.\nGive the password as --password=..., or in the [client] group "
              "of ~/.my.cnf.\n");
}

}  // namespace

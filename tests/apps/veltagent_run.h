// Helpers for the VELTAGENT tests: runs the built program (VELTAGENT_PATH from the build) with a
// private home folder, so that it never reads the real stored settings nor the user's
// ~/.my.cnf, and captures its output channels and exit status, or runs it on a pseudo-terminal;
// the options that name the private server; a dump of many rows written row by row.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "tests/mysql/sql_test_server.h"
#include "tests/support/fixture_temp_dir.h"
#include "tests/support/program_run.h"

using agent_run = program_run;

// Runs VELTAGENT with `args` (without the program name); HOME and XDG_CONFIG_HOME point into
// `home`.
agent_run run_agent(const std::vector<std::string>& args, const std::string& home);
// The built VELTAGENT, for tests that start it through a shell.
std::string veltagent_path();
// The environment entries that give a run its private home (HOME, XDG_CONFIG_HOME).
std::vector<std::string> agent_environment(const std::string& home);
// Runs VELTAGENT on a pseudo-terminal with the private home, taking the steps.
terminal_run run_agent_on_terminal(const std::vector<std::string>& args, const std::string& home,
                                   const std::vector<terminal_step>& steps = {});
// Writes a classic dump of the tables `names` (ID NUMBER(10) primary key, NAME VARCHAR2(60),
// CREATED DATE), `rows` rows each; streamed, so any size needs memory for one row.
void write_rows_dump(const std::string& path, const std::vector<std::u16string>& names,
                     int rows);
// Runs any program the same way (the mariadb client, veltinspect); `input` becomes its standard
// input when not empty.
agent_run run_program(const std::string& path, const std::vector<std::string>& args,
                      const std::string& home, const std::string& input = {});

// The options that name the private server (sql_test::test_server): "--mysqlh=... --port=...
// --mysqlu=... --mysqlp=...".
std::vector<std::string> agent_server_options(const sql_test::server_settings& server);

// VELTAGENT converting `dump` into the server database `database`.
agent_run convert_into_server(const sql_test::server_settings& server, const std::string& dump,
                              const std::string& database, const std::string& home);
// The mariadb client replaying `script` into `database` as a user would: the connection options
// and nothing else.
agent_run replay_script(const sql_test::server_settings& server, const std::string& script,
                        const std::string& database, const std::string& home);

// The parts of tables the dump reader names as not arriving (the "not_converted" entries of each
// table in veltinspect's --json output), as the console's summary writes them: "KIND NAME".
std::set<std::string> reader_table_parts(const std::string& inspect_json);
// The parts of tables a VELTAGENT summary names one by one under "Not converted:" (the lines
// after it, before "Foreign keys:"), without their indentation.
std::set<std::string> summary_table_parts(const std::string& summary);

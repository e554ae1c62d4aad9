// Helpers for the VELTAGENT tests: runs the built program (VELTAGENT_PATH from the build) with a
// private home folder, so that it never reads the real stored settings, and captures its output
// channels and exit status; the options that name the private server.
#pragma once

#include <string>
#include <vector>

#include "fixture_temp_dir.h"
#include "program_run.h"
#include "sql_test_server.h"

using agent_run = program_run;

// Runs VELTAGENT with `args` (without the program name); HOME and XDG_CONFIG_HOME point into
// `home`.
agent_run run_agent(const std::vector<std::string>& args, const std::string& home);
// The built VELTAGENT, for tests that start it through a shell.
std::string veltagent_path();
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


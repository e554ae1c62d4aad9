// Helpers for the VELTAGENT tests: runs the built program (VELTAGENT_PATH from the build) with a
// private home folder, so that it never reads the real stored settings, and captures its output
// channels and exit status; the options that name the private server; small file helpers.
#pragma once

#include <string>
#include <vector>

#include "fixture_temp_dir.h"
#include "sql_test_server.h"

struct agent_run {
    int status = -1;  // exit status (255 for -1), or 128 + signal when killed
    std::string out;  // standard output
    std::string err;  // standard error
};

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

std::string read_text_file(const std::string& path);
void write_text_file(const std::string& path, const std::string& text);
bool file_exists(const std::string& path);

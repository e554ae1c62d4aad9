// Runs a built program of the project the way the tests need it: arguments, a standard input,
// standard output and error captured through files, some environment variables replaced, and
// its exit status. Also the small file helpers those tests use.
#pragma once

#include <string>
#include <vector>

struct program_run {
    int status = -1;  // exit status (255 for -1), or 128 + signal when killed
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs `path` with `args` (without the program name) and waits for it. Its standard input is
// `input`, its output channels go through files in `folder` (which must exist), and each
// "NAME=value" of `environment` replaces that variable of this process's environment. Throws
// std::runtime_error when the program cannot be started.
program_run run_program_in(const std::string& folder, const std::string& path,
                           const std::vector<std::string>& args,
                           const std::vector<std::string>& environment = {},
                           const std::string& input = {});

std::string read_text_file(const std::string& path);
void write_text_file(const std::string& path, const std::string& text);
bool file_exists(const std::string& path);

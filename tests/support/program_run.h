// Runs a built program of the project the way the tests need it: arguments, a standard input,
// standard output and error captured through files, some environment variables replaced, and
// its exit status; or on a pseudo-terminal, as a user at a terminal runs it, answering what it
// prints (a password prompt, a progress line that calls for Ctrl-C). Also the small file helpers
// those tests use.
#pragma once

#include <sys/types.h>

#include <functional>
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

// One reaction of a terminal run: once the output seen so far holds `when` (after the point where
// the previous step fired), `act` runs with the program's process id and the terminal's master
// side (writing "\x03" there is a Ctrl-C, writing a line is typing it).
struct terminal_step {
    std::string when;
    std::function<void(pid_t pid, int master)> act;
};

struct terminal_run {
    int status = -1;     // exit status, or 128 + signal when killed
    std::string output;  // everything the program wrote to the terminal (output and error)
    size_t steps_done = 0;
};

// Runs `path` with `args` on a new pseudo-terminal of 120 columns that is its controlling
// terminal and its standard input, output and error, takes the steps in order, and waits for it;
// after `timeout_seconds` the program is killed. Throws std::runtime_error when it cannot start.
terminal_run run_program_on_terminal(const std::string& path, const std::vector<std::string>& args,
                                     const std::vector<std::string>& environment,
                                     const std::vector<terminal_step>& steps,
                                     int timeout_seconds = 300);

std::string read_text_file(const std::string& path);
void write_text_file(const std::string& path, const std::string& text);
bool file_exists(const std::string& path);

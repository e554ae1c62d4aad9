// Runs a built program of the project the way the tests need it: arguments, a standard input,
// standard output and error captured through files, some environment variables replaced, and
// its exit status; in the foreground (run_program_in) or in the background (program_process,
// for programs a test drives while they run, such as the wizard on a virtual display); or on a
// pseudo-terminal, as a user at a terminal runs it, answering what it prints (a password prompt,
// a progress line that calls for Ctrl-C). Also the small file helpers those tests use.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct program_run {
    int status = -1;  // exit status (255 for -1), or 128 + signal when killed
    std::string out;  // standard output
    std::string err;  // standard error
};

// A program started in the background. `path` is a path, or a name looked up in PATH. Its
// standard input is `input`, its output channels go through files in `folder` (which must
// exist), and each "NAME=value" of `environment` replaces that variable of this process's
// environment; "NAME=" alone removes it. Throws std::runtime_error when the program cannot be
// started. The object ends a program still running when it goes (SIGTERM to that process, then
// SIGKILL), and only that process.
class program_process {
public:
    program_process(const std::string& folder, const std::string& path,
                    const std::vector<std::string>& args,
                    const std::vector<std::string>& environment = {},
                    const std::string& input = {});
    program_process(const program_process&) = delete;
    program_process& operator=(const program_process&) = delete;
    ~program_process();

    pid_t pid() const { return m_pid; }
    // The exit status (as program_run's) once the program has ended; waits up to `limit`.
    std::optional<int> wait_for(std::chrono::milliseconds limit);
    bool running() { return !wait_for(std::chrono::milliseconds(0)); }
    // What the program wrote so far.
    std::string out() const;
    std::string err() const;
    // Waits for the end without limit.
    program_run result();
    // SIGTERM, up to 5 s for the end, then SIGKILL; the exit status.
    int terminate();

private:
    std::string m_out_path;
    std::string m_err_path;
    pid_t m_pid = 0;
    std::optional<int> m_status;
};

// Runs `path` with `args` (without the program name) and waits for it, as program_process
// starts it.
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

/*
 * Starts programs for tests and collects their results. program_process spawns a program with
 * posix_spawnp, feeding its standard input from a file and sending output and error to files named
 * after this process id and a counter, then polls waitpid for the status; run_program_in is that
 * followed by result(). run_program_on_terminal instead forks onto a pseudo-terminal, reads its
 * output in a poll loop and fires each terminal_step once its text has appeared. Both build the
 * child's argument and environment arrays through command_line, which merges the given variables
 * into this process's environment.
 */
#include "tests/support/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace {

// The variable name of a "NAME=value" entry: the text before the first '=', or the whole entry
// when it has none.
std::string name_of(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// This process's environment with each "NAME=value" of `environment` put in.
std::vector<std::string> merged_environment(const std::vector<std::string>& environment) {
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        // An inherited entry whose name matches any given entry is dropped, so the given one takes
        // its place; a given "LANG=C" drops the inherited "LANG=en_US.UTF-8".
        for (const std::string& own : environment) replaced = replaced || name_of(own) == name_of(entry);
        if (!replaced) env_text.push_back(entry);
    }
    // "NAME=" leaves the variable out.
    for (const std::string& own : environment) {
        // The inherited entry was already dropped above, so skipping the bare "NAME=" here is what
        // removes the variable.
        if (own.back() != '=') env_text.push_back(own);
    }
    return env_text;
}

// The arguments and the environment of a program to start, as the system calls take them.
struct command_line {
    // The char* arrays point into env_text and argv_text, so they stay valid only while this
    // object lives and its strings are not changed; both end with the nullptr that execve and
    // posix_spawnp require, and argv[0] is the path itself.
    command_line(const std::string& path, const std::vector<std::string>& args,
                 const std::vector<std::string>& environment)
        : env_text(merged_environment(environment)), argv_text{path} {
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        for (std::string& e : env_text) env.push_back(e.data());
        env.push_back(nullptr);
        for (std::string& a : argv_text) argv.push_back(a.data());
        argv.push_back(nullptr);
    }
    std::vector<std::string> env_text;
    std::vector<std::string> argv_text;
    std::vector<char*> env;
    std::vector<char*> argv;
};

}  // namespace

terminal_run run_program_on_terminal(const std::string& path, const std::vector<std::string>& args,
                                     const std::vector<std::string>& environment,
                                     const std::vector<terminal_step>& steps,
                                     int timeout_seconds) {
    command_line line(path, args, environment);

    winsize size{};
    size.ws_row = 40;
    size.ws_col = 120;
    int master = -1;
    // forkpty makes the pseudo-terminal the child's controlling terminal and its standard input,
    // output and error, sized 40 rows by 120 columns; the parent keeps the master side.
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) throw std::runtime_error(std::string("forkpty failed: ") + std::strerror(errno));
    if (pid == 0) {
        // execve does no PATH lookup, so `path` must name the file; when it fails the child ends
        // with status 127.
        execve(path.c_str(), line.argv.data(), line.env.data());
        _exit(127);
    }
    terminal_run run;
    // Where the next step's text is searched from: just past the previous step's match, so text
    // printed before the previous step fired cannot trigger the next one.
    size_t searched_from = 0;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    for (;;) {
        // On timeout the program is killed and the loop left, so the kill is reaped below and
        // reported as 128 + SIGKILL.
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            break;
        }
        pollfd p{master, POLLIN, 0};
        // A 100 ms wait keeps the deadline checked while the program prints nothing; an
        // interrupted poll is retried.
        const int ready = poll(&p, 1, 100);
        if (ready < 0 && errno == EINTR) continue;
        if (ready > 0) {
            char chunk[4096];
            const ssize_t got = read(master, chunk, sizeof chunk);
            // EIO: the program has ended and the terminal's other side is closed.
            if (got <= 0) break;
            run.output.append(chunk, static_cast<size_t>(got));
        }
        // Several steps may fire on one chunk of output, each searching from where the previous
        // one matched; a step's act runs before more output is read.
        while (run.steps_done < steps.size()) {
            const terminal_step& step = steps[run.steps_done];
            const size_t at = run.output.find(step.when, searched_from);
            if (at == std::string::npos) break;
            searched_from = at + step.when.size();
            ++run.steps_done;
            step.act(pid, master);
        }
    }
    close(master);
    int status = 0;
    // Blocks until the child ends, retrying after signals; the status is the exit code, or 128 +
    // the signal number.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

program_process::program_process(const std::string& folder, const std::string& path,
                                 const std::vector<std::string>& args,
                                 const std::vector<std::string>& environment,
                                 const std::string& input) {
    // Each run its own channel files, so that several programs may run in one folder.
    static int serial = 0;
    // Names look like folder/.run4321-1.out: this process id and a counter that grows with each
    // program_process, so runs in one folder get files of their own.
    const std::string prefix =
        folder + "/.run" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    m_out_path = prefix + ".out";
    m_err_path = prefix + ".err";
    const std::string in_path = prefix + ".in";
    // Standard input is a file holding `input`, so the program reads exactly that text and then
    // end of file.
    write_text_file(in_path, input);

    command_line line(path, args, environment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
    // Output and error files are created or truncated, readable only by their owner (0600).
    posix_spawn_file_actions_addopen(&actions, 1, m_out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, m_err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // posix_spawnp looks `path` up in PATH when it has no slash, and reports failure as its return
    // value rather than through errno.
    const int rc = posix_spawnp(&m_pid, path.c_str(), &actions, nullptr, line.argv.data(),
                                line.env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + path + ": " + std::strerror(rc));
}

program_process::~program_process() {
    // A program still running is ended so it does not outlive the test; one already waited for is
    // left alone.
    if (!m_status)
        terminate();
}

std::optional<int> program_process::wait_for(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    // Polls without blocking every 5 ms until the program ends or `limit` passes; once m_status is
    // set, later calls return it at once.
    while (!m_status) {
        int status = 0;
        const pid_t ended = waitpid(m_pid, &status, WNOHANG);
        if (ended == m_pid) {
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        } else if (ended < 0 && errno != EINTR) {
            m_status = -1;
        } else if (std::chrono::steady_clock::now() >= until) {
            break;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return m_status;
}

std::string program_process::out() const {
    return read_text_file(m_out_path);
}
std::string program_process::err() const {
    return read_text_file(m_err_path);
}

program_run program_process::result() {
    // Waits in one-hour rounds until the status is set, so this returns only after the program has
    // ended.
    while (!wait_for(std::chrono::hours(1))) {
    }
    program_run run;
    run.status = *m_status;
    run.out = out();
    run.err = err();
    return run;
}

int program_process::terminate() {
    // A program that already ended gets no signal; otherwise SIGTERM, up to 5 s, then SIGKILL and
    // up to 5 s more, and -1 when it still has not ended.
    if (!wait_for(std::chrono::milliseconds(0))) {
        kill(m_pid, SIGTERM);
        if (!wait_for(std::chrono::seconds(5))) {
            kill(m_pid, SIGKILL);
            wait_for(std::chrono::seconds(5));
        }
    }
    return m_status.value_or(-1);
}

program_run run_program_in(const std::string& folder, const std::string& path,
                           const std::vector<std::string>& args,
                           const std::vector<std::string>& environment, const std::string& input) {
    return program_process(folder, path, args, environment, input).result();
}

std::string read_text_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as bytes; a file that cannot be opened yields an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_text_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

bool file_exists(const std::string& path) {
    // stat follows symbolic links, so a link to a missing file counts as absent; any kind of file,
    // directories included, counts as present.
    struct stat st{};
    return stat(path.c_str(), &st) == 0;
}

#include "tests/support/private_mariadb.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/program_run.h"

namespace {

bool on_path(const char* program) {
    return run_program_in("/tmp", "/bin/sh", {"-c", std::string("command -v ") + program}).status ==
           0;
}

// Whether `pid` runs (a process that ended but was not reaped yet does not).
bool alive(pid_t pid) {
    const std::string stat = read_text_file("/proc/" + std::to_string(pid) + "/stat");
    const size_t end = stat.rfind(')');
    return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z';
}

// Waits for the end of `pid`, an orphan this process reaps (or, should the system refuse this
// process the reaper's part, any process); true when it ended within `limit`.
bool wait_for_end(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD && !alive(pid)))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

bool private_mariadb::available() {
    return on_path("mariadbd") && on_path("mariadb-install-db");
}

private_mariadb::private_mariadb(const std::string& mariadb_script, const std::string& folder)
    : m_script(mariadb_script), m_folder(folder) {
    // The shell that starts the server ends at once and leaves the server to the nearest reaper:
    // this process, so that kill() can wait for its end.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    std::istringstream out(
        shell("velt_mariadb_start >&2 || exit 1\n"
              "echo \"$velt_mariadb_dir $velt_mariadb_pid $velt_mariadb_port "
              "$VELT_TEST_MYSQL_PASSWORD\""));
    out >> m_dir >> m_pid >> m_port >> m_password;
    if (m_dir.empty() || m_pid <= 0 || m_port == 0 || m_password.empty()) {
        throw std::runtime_error("the private MariaDB server did not start");
    }
}

private_mariadb::~private_mariadb() {
    stop();
    if (!m_dir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
}

std::string private_mariadb::shell(const std::string& commands) {
    const program_run run =
        run_program_in(m_folder, "/bin/bash", {"-c", "source \"$0\"; " + commands, m_script});
    if (run.status != 0) {
        throw std::runtime_error("the private MariaDB server: " + commands + " failed:\n" +
                                 run.err);
    }
    return run.out;
}

void private_mariadb::kill() {
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    if (!wait_for_end(m_pid, std::chrono::seconds(30))) {
        throw std::runtime_error("the private MariaDB server did not end after SIGKILL");
    }
    m_pid = -1;
}

void private_mariadb::restart() {
    stop();
    std::istringstream out(shell("velt_mariadb_dir=\"" + m_dir + "\"; velt_mariadb_launch " +
                                 std::to_string(m_port) + " >&2 || exit 1\n" +
                                 "echo \"$velt_mariadb_pid\""));
    out >> m_pid;
    if (m_pid <= 0)
        throw std::runtime_error("the private MariaDB server did not start again");
}

void private_mariadb::stop() {
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    if (!wait_for_end(m_pid, std::chrono::seconds(20))) {
        ::kill(m_pid, SIGKILL);
        wait_for_end(m_pid, std::chrono::seconds(20));
    }
    m_pid = -1;
}

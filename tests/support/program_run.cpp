#include "program_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace {

std::string name_of(const std::string& entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

program_process::program_process(const std::string& folder, const std::string& path,
                                 const std::vector<std::string>& args,
                                 const std::vector<std::string>& environment,
                                 const std::string& input) {
    // Each run its own channel files, so that several programs may run in one folder.
    static int serial = 0;
    const std::string prefix =
        folder + "/.run" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    m_out_path = prefix + ".out";
    m_err_path = prefix + ".err";
    const std::string in_path = prefix + ".in";
    write_text_file(in_path, input);

    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string& own : environment) replaced = replaced || name_of(own) == name_of(entry);
        if (!replaced) env_text.push_back(entry);
    }
    for (const std::string& own : environment) {
        if (own.back() != '=')
            env_text.push_back(own);
    }
    std::vector<char*> env;
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);

    std::vector<std::string> argv_text{path};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, m_out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, m_err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    const int rc = posix_spawnp(&m_pid, path.c_str(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + path + ": " + std::strerror(rc));
}

program_process::~program_process() {
    if (!m_status)
        terminate();
}

std::optional<int> program_process::wait_for(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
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
    while (!wait_for(std::chrono::hours(1))) {
    }
    program_run run;
    run.status = *m_status;
    run.out = out();
    run.err = err();
    return run;
}

int program_process::terminate() {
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
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_text_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

bool file_exists(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0;
}

#include "apps/veltagent/console_password.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "converter/run_summary.h"

namespace {

// The terminal and its settings while the prompt has echo off, for the signal handler.
int g_tty = -1;
termios g_saved{};

void restore_and_end(int) {
    tcsetattr(g_tty, TCSANOW, &g_saved);
    static const char line_end = '\n';
    (void)!write(g_tty, &line_end, 1);
    _exit(run_summary::status_interrupted);
}

void write_all(int fd, const char* text, size_t length) {
    while (length > 0) {
        const ssize_t put = write(fd, text, length);
        if (put <= 0) return;
        text += put;
        length -= static_cast<size_t>(put);
    }
}

}  // namespace

std::optional<std::string> ask_password() {
    const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return std::nullopt;
    termios quiet{};
    const bool is_terminal = tcgetattr(tty, &g_saved) == 0;
    struct sigaction old_int {}, old_term {}, handler {};
    if (is_terminal) {
        g_tty = tty;
        handler.sa_handler = restore_and_end;
        sigemptyset(&handler.sa_mask);
        sigaction(SIGINT, &handler, &old_int);
        sigaction(SIGTERM, &handler, &old_term);
        quiet = g_saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
        // Echo goes off before the prompt appears, and nothing typed is thrown away: a user (or
        // a program) may answer the moment the prompt shows.
        tcsetattr(tty, TCSANOW, &quiet);
    }
    static const char prompt[] = "Enter password: ";
    write_all(tty, prompt, sizeof prompt - 1);
    std::string password;
    char c = 0;
    for (;;) {
        const ssize_t got = read(tty, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || c == '\n' || c == '\r') break;
        password.push_back(c);
    }
    if (is_terminal) {
        tcsetattr(tty, TCSANOW, &g_saved);
        sigaction(SIGINT, &old_int, nullptr);
        sigaction(SIGTERM, &old_term, nullptr);
        g_tty = -1;
    }
    write_all(tty, "\n", 1);
    close(tty);
    return password;
}

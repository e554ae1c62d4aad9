#include "toolkit/tk_console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <mutex>
#include <string>

namespace {

std::mutex g_mutex;
bool g_enabled = false;  // guarded by g_mutex
bool g_shown = false;    // a status line stands on the terminal; guarded by g_mutex

// "\r", then clear to the end of the line: the terminal is left at the start of an empty line.
constexpr std::string_view k_wipe = "\r\033[K";

void wipe_locked() {
    if (!g_shown) return;
    std::fwrite(k_wipe.data(), 1, k_wipe.size(), stderr);
    std::fflush(stderr);
    g_shown = false;
}

// The longest prefix of `text` that fills at most `columns` columns, not cutting a UTF-8
// sequence in two (every character is taken to fill one column).
std::string_view fit(std::string_view text, int columns) {
    if (columns <= 0) return {};
    int used = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte fills no column of its own
        if (used == columns) return text.substr(0, i);
        ++used;
    }
    return text;
}

}  // namespace

namespace tk_console {

void print_line(std::FILE* stream, std::string_view text) {
    std::lock_guard<std::mutex> lock(g_mutex);
    wipe_locked();
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

void print_text(std::FILE* stream, std::string_view text) {
    std::lock_guard<std::mutex> lock(g_mutex);
    wipe_locked();
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

void set_status_enabled(bool on) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!on) wipe_locked();
    g_enabled = on;
}

bool status_enabled() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_enabled;
}

void show_status(std::string_view text) {
    const int width = terminal_width();
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_enabled) return;
    // One column is left free: a line that fills the last column makes some terminals wrap.
    const std::string_view shown = fit(text, width - 1);
    std::string line(k_wipe);
    line += shown;
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    g_shown = true;
}

void clear_status() {
    std::lock_guard<std::mutex> lock(g_mutex);
    wipe_locked();
}

bool is_terminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

int terminal_width() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

}  // namespace tk_console

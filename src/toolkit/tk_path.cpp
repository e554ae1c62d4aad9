/*
 * Finds the running program's own path and folder, and answers whether a path names a file that
 * opens, or a folder that could be entered, without changing the current folder. The existence
 * tests work on narrow or UTF-16 paths: a path holding a zero is rejected first, UTF-16 paths are
 * converted to narrow text, and then each test goes to one of two shared checks.
 * tk_unreadable_file_message repeats the open with the same flags and turns its result into a text
 * that names the path.
 */
#include "toolkit/tk_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "toolkit/tk_exception.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_text.h"

std::string tk_get_module_path() {
    std::vector<char> buffer(4096);
    // readlink writes no terminating zero and returns the byte count, so the string is built from
    // n rather than read up to a zero.
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    TK_ASSERT(n > 0);
    return std::string(buffer.data(), static_cast<size_t>(n));
}

std::u16string tk_get_module_wpath() {
    return tk_from_utf8(tk_get_module_path());
}

std::string tk_get_program_folder() {
    std::string path = tk_get_module_path();
    // The cut keeps the last '/', so "/usr/bin/app" gives "/usr/bin/"; with no '/' at all, npos +
    // 1 wraps to 0 and the result is empty.
    return path.substr(0, path.rfind('/') + 1);
}

namespace {

bool file_opens(const char* path, int mode) {
    // Non-blocking, so that a named pipe answers at once instead of waiting for a writer.
    int flags = (mode == 1 ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd = open(path, flags);
    if (fd < 0)
        return false;
    struct stat st {};
    // A folder opens read-only without error, so fstat is needed to keep folders from counting as
    // files.
    bool is_file = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    close(fd);
    return is_file;
}

// What changing into the folder needs: a folder, and search permission on it.
bool folder_enterable(const std::string& path) {
    const std::string folder = path.empty() ? tk_get_program_folder() : path;
    struct stat st {};
    // AT_EACCESS tests with the effective user and group, the ones a change of folder would be
    // checked against.
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           faccessat(AT_FDCWD, folder.c_str(), X_OK, AT_EACCESS) == 0;
}

}  // namespace

bool tk_is_file_exist(const char* path, int mode) {
    tk_trace(1, "tk_is_file_exist(%s)", path ? path : "");
    if (path != nullptr && file_opens(path, mode))
        return true;
    tk_trace(1, "File not exists!");
    return false;
}

bool tk_is_file_exist(const std::string& path, int mode) {
    // A path with a zero inside names no file (the system would see only its first part).
    if (path.find('\0') != std::string::npos)
        return false;
    return tk_is_file_exist(path.c_str(), mode);
}

bool tk_is_file_exist(const std::u16string& path, int mode) {
    tk_wtrace(1, u"tk_is_file_exist(%s)", path.c_str());
    std::string narrow;
    // A failed conversion to narrow text answers false, the same as a missing file.
    if (path.find(u'\0') == std::u16string::npos && tk_wide_to_ansi(path.c_str(), narrow) &&
        file_opens(narrow.c_str(), mode)) {
        return true;
    }
    tk_trace(1, "File not exists!");
    return false;
}

bool tk_is_path_exist(const std::u16string& path) {
    tk_wtrace(1, u"tk_is_path_exist(%s)", path.c_str());
    std::string narrow;
    if (path.find(u'\0') != std::u16string::npos || !tk_wide_to_ansi(path.c_str(), narrow)) {
        return false;
    }
    return folder_enterable(narrow);
}

bool tk_is_path_exist(const std::string& path) {
    tk_trace(1, "tk_is_path_exist(%s)", path.c_str());
    return path.find('\0') == std::string::npos && folder_enterable(path);
}

std::string tk_unreadable_file_message(std::string_view what, const std::string& path) {
    std::string reason;
    const int fd = path.empty() || path.find('\0') != std::string::npos
                       ? -1
                       : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    // An empty path never reaches open, so ENOENT is chosen for it and it reports "does not
    // exist".
    const int error = fd < 0 ? (path.empty() ? ENOENT : errno) : 0;
    struct stat st {};
    // When open fails, stat still tells whether the path is a folder, for example one the program
    // may not read.
    const bool directory = fd >= 0 ? fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)
                                   : stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (fd >= 0) close(fd);
    std::string message(what);
    // Folders are tested before the success case because a folder opens read-only and would
    // otherwise give an empty message.
    if (directory) return message + " is a directory, not a file: " + path;
    if (fd >= 0) return {};
    // ENOTDIR means a path component is a file, as in "notes.txt/x", which is reported as missing.
    if (error == ENOENT || error == ENOTDIR) return message + " does not exist: " + path;
    return message + " cannot be read: " + path + " (" + std::strerror(error) + ")";
}

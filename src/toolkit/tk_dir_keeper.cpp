/*
 * Changes the process's current folder for an object's lifetime. The constructor saves the old
 * folder both as a path and as an open descriptor, then enters the given folder, or the program's
 * folder when none is given. The destructor goes back by descriptor, or by path if that fails.
 */
#include "toolkit/tk_dir_keeper.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "toolkit/tk_path.h"

tk_dir_keeper::tk_dir_keeper(const std::string& folder) {
    std::vector<char> buffer(4096);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        // Only a buffer that is too small is retried, doubling up to 1 MiB; any other failure
        // returns before the folder is changed.
        if (errno != ERANGE || buffer.size() >= (1u << 20))
            return;
        buffer.resize(buffer.size() * 2);
    }
    m_saved = buffer.data();
    m_saved_fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::string target = folder.empty() ? tk_get_program_folder() : folder;
    m_b_changed = chdir(target.c_str()) == 0;
}

tk_dir_keeper::~tk_dir_keeper() {
    if (m_b_changed) {
        if (m_saved_fd < 0 || fchdir(m_saved_fd) != 0) {
            [[maybe_unused]] int ignored = chdir(m_saved.c_str());
        }
    }
    if (m_saved_fd >= 0)
        close(m_saved_fd);
}

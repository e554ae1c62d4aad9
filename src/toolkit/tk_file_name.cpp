/*
 * Splits a path into folder, name and extension, for narrow and UTF-16 file names alike. Both
 * classes run the same template steps. A relative path is joined to the current folder, dot and
 * dot-dot parts are resolved as text, and the result is split at its last slash and at the last
 * dot after it. An empty path gives the program module's folder with no name. The setters make a
 * non-empty folder end in a slash and a non-empty extension start with a dot.
 */
#include "toolkit/tk_file_name.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "toolkit/tk_exception.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_path.h"
#include "toolkit/tk_text.h"

namespace {

std::string current_folder() {
    std::vector<char> buffer(4096);
    for (;;) {
        if (getcwd(buffer.data(), buffer.size()) != nullptr)
            return buffer.data();
        // Only a buffer that is too small is retried, doubling from 4096 bytes up to 1 MiB; any
        // other failure throws tk_mail_assertion.
        TK_ASSERT(errno == ERANGE && buffer.size() < (1u << 20));
        buffer.resize(buffer.size() * 2);
    }
}

// The unused character argument selects the narrow or the UTF-16 form inside full_path.
std::string current_folder(char) {
    return current_folder();
}
std::u16string current_folder(char16_t) {
    return tk_from_utf8(current_folder());
}

// `path` made absolute against the current folder and resolved lexically.
template <class C>
std::basic_string<C> full_path(const std::basic_string<C>& path) {
    using string = std::basic_string<C>;
    string absolute = path;
    if (absolute.empty() || absolute[0] != C('/'))
        absolute = current_folder(C()) + C('/') + path;
    std::vector<string> parts;
    size_t pos = 0;
    // The <= lets the text after the last slash be taken as a part; an empty part is skipped.
    while (pos <= absolute.size()) {
        size_t end = absolute.find(C('/'), pos);
        if (end == string::npos)
            end = absolute.size();
        string part = absolute.substr(pos, end - pos);
        // A dot-dot above the root is dropped, so /.. gives /.
        if (part.size() == 2 && part[0] == C('.') && part[1] == C('.')) {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && !(part.size() == 1 && part[0] == C('.'))) {
            parts.push_back(std::move(part));
        }
        pos = end + 1;
    }
    // Example: current folder /home/u and path a/./b/../c/ give /home/u/a/c/.
    string out;
    for (const string& part : parts) {
        out += C('/');
        out += part;
    }
    // A path that names a folder ("a/b/") keeps its final separator: its name part is empty.
    if (out.empty() || absolute.back() == C('/'))
        out += C('/');
    return out;
}

template <class C>
void split(const std::basic_string<C>& full, std::basic_string<C>& folder,
           std::basic_string<C>& name, std::basic_string<C>& extension) {
    using string = std::basic_string<C>;
    size_t slash = full.rfind(C('/'));
    folder = slash == string::npos ? string() : full.substr(0, slash + 1);
    string last = slash == string::npos ? full : full.substr(slash + 1);
    // The last dot decides: a.tar.gz splits into a.tar and .gz, and .profile into an empty name
    // and .profile. The folder keeps its slash.
    size_t dot = last.rfind(C('.'));
    if (dot == string::npos) {
        name = last;
        extension.clear();
    } else {
        name = last.substr(0, dot);
        extension = last.substr(dot);
    }
}

template <class C>
void with_dot(std::basic_string<C>& extension) {
    // Example: txt becomes .txt; an empty extension stays empty.
    if (!extension.empty() && extension[0] != C('.'))
        extension.insert(extension.begin(), C('.'));
}

template <class C>
void with_separator(std::basic_string<C>& folder) {
    if (!folder.empty() && folder.back() != C('/'))
        folder += C('/');
}

}  // namespace

tk_file_name::tk_file_name(const char* path) {
    initialize(path);
}

void tk_file_name::initialize(const char* path) {
    TK_ASSERT(path != nullptr);
    // m_drive is cleared on every call, and nothing here sets it.
    m_drive.clear();
    if (*path == 0) {
        split(tk_get_module_path(), m_folder, m_name, m_extension);
        m_name.clear();
        m_extension.clear();
        return;
    }
    split(full_path(std::string(path)), m_folder, m_name, m_extension);
}

void tk_file_name::set_extension(std::string extension) {
    with_dot(extension);
    m_extension = std::move(extension);
}

void tk_file_name::set_dir(std::string folder) {
    with_separator(folder);
    m_folder = std::move(folder);
}

tk_file_wname::tk_file_wname(const char16_t* path) {
    initialize(path);
}

void tk_file_wname::initialize(const char16_t* path) {
    tk_wtrace(1, u"tk_file_wname::initialize(%s)", path ? path : u"");
    TK_ASSERT(path != nullptr);
    m_drive.clear();
    if (*path == 0) {
        split(tk_get_module_wpath(), m_folder, m_name, m_extension);
        m_name.clear();
        m_extension.clear();
        return;
    }
    split(full_path(std::u16string(path)), m_folder, m_name, m_extension);
}

void tk_file_wname::set_extension(std::u16string extension) {
    with_dot(extension);
    m_extension = std::move(extension);
}

void tk_file_wname::set_dir(std::u16string folder) {
    with_separator(folder);
    m_folder = std::move(folder);
}

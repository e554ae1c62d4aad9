/*
 * Maps registry-style key paths onto per-user settings files and gives them a registry-like
 * interface. create() finds the file, makes its folders, reads its values into m_values and marks
 * the key open; every later read works only on that cached copy. Each write goes through store(),
 * which takes a lock on the key's folder, reads the file again, merges the one value into it,
 * rewrites the file and only then replaces the cache. create() must succeed before values are set,
 * because the set_value overloads assert an open key. The transfer() overloads load or store one
 * value with a single call each way.
 */
#include "toolkit/tk_reg_key.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "toolkit/tk_exception.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_text.h"

// create() only asserts that a root is given and never reads its name.
const tk_reg_root tk_hkey_current_user{"HKEY_CURRENT_USER"};

namespace {

using entry = tk_settings_value;

int last_error() {
    // A failure that leaves errno at 0 still reports EIO, so it is never taken for success.
    return errno != 0 ? errno : EIO;
}

bool is_absolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

// $XDG_CONFIG_HOME, else $HOME/.config, else the password database's home + "/.config".
std::string config_home() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // Relative, empty or unset variables are skipped, so a relative path from the environment
    // never places the settings folder.
    if (is_absolute(xdg))
        return xdg;
    const char* home = std::getenv("HOME");
    if (is_absolute(home))
        return std::string(home) + "/.config";
    passwd record{};
    passwd* found = nullptr;
    // If the record does not fit in this buffer, getpwuid_r fails and the function falls through
    // to the empty answer.
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &record, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && is_absolute(found->pw_dir)) {
        return std::string(found->pw_dir) + "/.config";
    }
    // An empty home makes file_of() return an empty string, which create() reports as an invalid
    // parameter.
    return {};
}

std::string folder_of(const std::string& file) {
    // Paths from file_of() are absolute, so a '/' is always found: "/home/u/.config/A/B.settings"
    // gives "/home/u/.config/A".
    return file.substr(0, file.rfind('/'));
}

// Creates the missing folders of `folder` (absolute), each with mode 0700.
int make_folders(const std::string& folder) {
    // The search starts at index 1 to skip the root's slash, so each prefix is tried in turn,
    // "/home", "/home/u", and so on; the last pass uses npos and takes the whole path.
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        // EEXIST is accepted for folders that already exist, and also for a file with that name,
        // which the check after the loop catches.
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return last_error();
        if (slash == std::string::npos)
            break;
    }
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0)
        return last_error();
    // Only the last component is checked here; a file in the middle of the path makes the next
    // mkdir fail with ENOTDIR instead.
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

// The size in bytes a read reports for a value: 4 for a number, a text with its zero.
uint32_t value_size(const entry& e) {
    // Used only for traces. "abc" gives 4 as narrow text and 8 as wide text.
    if (e.type == tk_reg_dword)
        return 4;
    return static_cast<uint32_t>(e.wide ? (e.wtext.size() + 1) * 2 : e.text.size() + 1);
}

// An exclusive advisory lock on the key's folder, held while the file is read and rewritten.
class folder_lock {
public:
    explicit folder_lock(const std::string& folder)
        : m_fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        int rc = -1;
        if (m_fd >= 0) {
            do {
                // flock blocks until another holder releases the lock; a signal interrupting the
                // wait does not count as a failure.
                rc = flock(m_fd, LOCK_EX);
            } while (rc != 0 && errno == EINTR);
        }
        m_error = rc == 0 ? 0 : last_error();
    }
    folder_lock(const folder_lock&) = delete;
    folder_lock& operator=(const folder_lock&) = delete;
    ~folder_lock() {
        if (m_fd >= 0)
            ::close(m_fd);  // closing releases the lock
    }
    int error() const { return m_error; }
    int fd() const { return m_fd; }

private:
    int m_fd;
    int m_error;
};

// A text read: the size of the text with its zero in bytes, and the text itself when the buffer
// is given and large enough.
template <class Char>
int32_t copy_text(std::basic_string_view<Char> text, Char* buffer, uint32_t* size) {
    // "abc" as char16_t needs (3 + 1) * 2 = 8 bytes.
    const uint32_t need = static_cast<uint32_t>((text.size() + 1) * sizeof(Char));
    tk_trace(1, "type=%d, size=%d", static_cast<int>(tk_reg_sz), static_cast<int>(need));
    // On entry *size is the caller's buffer room in bytes; on every return it holds the bytes
    // needed, so a tk_reg_more_data answer tells the caller what to allocate.
    const uint32_t room = *size;
    *size = need;
    if (buffer == nullptr)
        return tk_reg_success;
    if (room < need)
        return tk_reg_more_data;
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return tk_reg_success;
}

}  // namespace

std::string tk_reg_key::file_of(const std::string& key_path) {
    std::vector<std::string> parts;
    // Both '\\' and '/' separate components. Empty components from doubled or trailing separators
    // are dropped, and the loop runs to pos == size so the last component is taken.
    for (size_t pos = 0; pos <= key_path.size();) {
        const size_t end = std::min(key_path.find_first_of("\\/", pos), key_path.size());
        std::string part = key_path.substr(pos, end - pos);
        // Any "." or ".." component rejects the whole path, so a key can never name a file outside
        // the configuration folder.
        if (part == "." || part == "..")
            return {};
        if (!part.empty())
            parts.push_back(std::move(part));
        pos = end + 1;
    }
    // "Software" is dropped only when something follows it, compared without case:
    // "software\\A\\B" becomes <config>/A/B.settings, while "Software" alone becomes
    // <config>/Software.settings.
    if (parts.size() > 1 && tk_equal_nocase(tk_from_utf8(parts[0]), u"Software"))
        parts.erase(parts.begin());
    std::string file = parts.empty() ? std::string() : config_home();
    if (file.empty())
        return {};
    for (const std::string& part : parts) file += "/" + part;
    return file + ".settings";
}

tk_reg_key::tk_reg_key(std::string path) : m_path(std::move(path)) {}

tk_reg_key::~tk_reg_key() = default;

int32_t tk_reg_key::create(const tk_reg_root* parent, const char* subkey, const char*, uint32_t,
                           uint32_t access, const void*, uint32_t* disposition) {
    tk_trace(2, "tk_reg_key::create(%s)", subkey ? subkey : "");
    TK_ASSERT(parent != nullptr);
    // A missing subkey, or one that file_of() rejects, is an invalid parameter.
    std::string file = subkey == nullptr ? std::string() : file_of(subkey);
    if (file.empty())
        return tk_reg_invalid_parameter;
    const std::string folder = folder_of(file);
    int err = make_folders(folder);
    // Folder errors are errno values returned as the code as they stand.
    if (err != 0)
        return err;

    std::vector<entry> values;
    uint32_t how = tk_reg_opened_existing_key;
    // The first read takes no lock; only a missing file needs the locked second look. A file that
    // is no regular file or is too large reads with code 0 and no values, so it opens as an
    // existing, empty key.
    err = tk_read_settings_file(file, values);
    if (err == ENOENT) {
        // Made under the lock, after a second look, so that a key another program has just
        // created and filled is opened rather than emptied.
        folder_lock lock(folder);
        if (lock.error() != 0)
            return lock.error();
        err = tk_read_settings_file(file, values);
        if (err == ENOENT) {
            // The new file holds only the header line; the folder fd lets the write also sync the
            // folder after the rename.
            err = tk_write_settings_file(file, subkey, {}, lock.fd());
            how = tk_reg_created_new_key;
        }
    }
    if (err != 0)
        return err;
    // The file holds a password: an older copy readable by others is tightened.
    struct stat st {};
    if (how == tk_reg_opened_existing_key && stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        (st.st_mode & 077) != 0) {
        // Masking with 0700 keeps only the owner's bits, so 0644 becomes 0600.
        chmod(file.c_str(), st.st_mode & 0700);
    }
    // The old key is closed only after every step has succeeded, so a failed create() leaves any
    // key that was already open as it was.
    close();
    m_open = true;
    m_access = access;
    m_file = std::move(file);
    // Kept so that each rewrite in store() can name the key in the file's header line.
    m_key_path = subkey;
    m_values = std::move(values);
    if (disposition != nullptr)
        *disposition = how;
    return tk_reg_success;
}

void tk_reg_key::close() {
    m_open = false;
    m_access = 0;
    m_file.clear();
    m_key_path.clear();
    m_values.clear();
}

const tk_reg_key::entry* tk_reg_key::find(const std::string& name) const {
    // Reads keep only the first line for each name, so at most one entry can match.
    for (const entry& e : m_values) {
        if (tk_same_setting_name(e.name, name))
            return &e;
    }
    return nullptr;
}

int32_t tk_reg_key::find_for_read(const std::string& name, uint32_t type,
                                  const entry*& found) const {
    if (!m_open)
        return tk_reg_invalid_handle;
    if ((m_access & tk_reg_query_value) == 0)
        return tk_reg_access_denied;
    found = find(name);
    // Narrow and wide texts both have type tk_reg_sz, so a text read finds either form.
    if (found != nullptr && found->type == type)
        return tk_reg_success;
    tk_trace(1, "type=%d, size=%d", found ? static_cast<int>(found->type) : 0,
             found ? static_cast<int>(value_size(*found)) : 0);
    return found == nullptr ? tk_reg_not_found : tk_reg_wrong_type;
}

int32_t tk_reg_key::get_value(const char* name, uint32_t& value) {
    tk_trace(2, "tk_reg_key::get_value(ulong, %s)", name ? name : "");
    TK_ASSERT(name != nullptr);
    const entry* e = nullptr;
    if (const int32_t err = find_for_read(name, tk_reg_dword, e); err != tk_reg_success)
        return err;
    tk_trace(1, "type=%d, size=%d", static_cast<int>(tk_reg_dword), 4);
    value = e->number;
    return tk_reg_success;
}

int32_t tk_reg_key::get_value(const char* name, char* buffer, uint32_t* size) {
    tk_trace(2, "tk_reg_key::get_value(LPSTR, %s)", name ? name : "");
    TK_ASSERT(size != nullptr);
    TK_ASSERT(name != nullptr);
    const entry* e = nullptr;
    if (const int32_t err = find_for_read(name, tk_reg_sz, e); err != tk_reg_success)
        return err;
    // A wide value is read as UTF-8, so the size reported is in UTF-8 bytes, not in code units.
    const std::string text = e->wide ? tk_to_utf8(e->wtext) : e->text;
    return copy_text(std::string_view(text), buffer, size);
}

int32_t tk_reg_key::get_value(const char16_t* name, char16_t* buffer, uint32_t* size) {
    tk_wtrace(2, u"tk_reg_key::get_value(LPWSTR, %s)", name ? name : u"");
    TK_ASSERT(size != nullptr);
    TK_ASSERT(name != nullptr);
    const entry* e = nullptr;
    // Names are kept as UTF-8, so the wide name is converted before the lookup.
    if (const int32_t err = find_for_read(tk_to_utf8(name), tk_reg_sz, e); err != tk_reg_success)
        return err;
    const std::u16string text = e->wide ? e->wtext : tk_ansi_to_wide(e->text);
    return copy_text(std::u16string_view(text), buffer, size);
}

int32_t tk_reg_key::store(entry e) {
    // This checks only the access bits; the callers have already asserted that a key is open.
    if ((m_access & tk_reg_set_value) == 0)
        return tk_reg_access_denied;
    const std::string folder = folder_of(m_file);
    int err = make_folders(folder);  // the folder may have gone since create()
    if (err != 0)
        return err;
    folder_lock lock(folder);
    if (lock.error() != 0)
        return lock.error();
    // Values that another program stored since create() are kept.
    std::vector<entry> values;
    // ENOENT is accepted: a file removed since create() is written again with just the values
    // cached here plus this one.
    err = tk_read_settings_file(m_file, values);
    if (err != 0 && err != ENOENT)
        return err;
    const auto old = std::find_if(values.begin(), values.end(), [&](const entry& v) {
        return tk_same_setting_name(v.name, e.name);
    });
    if (old != values.end()) {
        e.name = old->name;  // a value keeps the spelling of its name
        *old = std::move(e);
    } else {
        values.push_back(std::move(e));
    }
    err = tk_write_settings_file(m_file, m_key_path, values, lock.fd());
    if (err != 0)
        return err;
    // The cache changes only after the file is written, so after a failed write m_values still
    // matches the file's last known content.
    m_values = std::move(values);
    return tk_reg_success;
}

int32_t tk_reg_key::set_value(const char* name, uint32_t value) {
    tk_trace(2, "tk_reg_key::set_value(ulong, %s)", name ? name : "");
    TK_ASSERT(m_open);
    TK_ASSERT(name != nullptr);
    // The fields are name, type, wide flag, number, narrow text and wide text, in that order.
    return store(entry{name, tk_reg_dword, false, value, {}, {}});
}

int32_t tk_reg_key::set_value(const char* name, const char* text) {
    tk_trace(2, "tk_reg_key::set_value(LPCSTR, %s)", name ? name : "");
    TK_ASSERT(m_open);
    TK_ASSERT(name != nullptr);
    TK_ASSERT(text != nullptr);
    if (std::strlen(text) > tk_settings_max_text_bytes)
        return tk_reg_invalid_parameter;
    return store(entry{name, tk_reg_sz, false, 0, text, {}});
}

int32_t tk_reg_key::set_value(const char* name, const char16_t* text) {
    tk_trace(2, "tk_reg_key::set_value(LPCWSTR, %s)", name ? name : "");
    TK_ASSERT(m_open);
    TK_ASSERT(name != nullptr);
    TK_ASSERT(text != nullptr);
    const std::u16string wide = text;
    // The length is counted in code units against half the byte bound, matching the two bytes per
    // unit that a wide read reports.
    if (wide.size() > tk_settings_max_text_bytes / 2)
        return tk_reg_invalid_parameter;
    return store(entry{name, tk_reg_sz, true, 0, {}, wide});
}

int32_t tk_reg_key::set_value(const char16_t* name, const char16_t* text) {
    TK_ASSERT(name != nullptr);
    // Only the name is converted; the text is passed on wide and stored as a wide value.
    return set_value(tk_to_utf8(name).c_str(), text);
}

bool tk_reg_key::transfer(const char* name, int32_t& value, bool store) {
    if (!m_open)
        return false;
    if (store)
        return set_value(name, static_cast<uint32_t>(value)) == tk_reg_success;
    uint32_t number = 0;
    if (get_value(name, number) != tk_reg_success)
        return false;
    value = static_cast<int32_t>(number);
    return true;
}

bool tk_reg_key::transfer(const char* name, bool& value, bool store) {
    // Starting from the current value gives the store path 1 or 0; a load overwrites number.
    int32_t number = value ? 1 : 0;
    if (!transfer(name, number, store))
        return false;
    value = number != 0;
    return true;
}

bool tk_reg_key::transfer(const char* name, std::string& value, bool store) {
    if (!m_open)
        return false;
    if (store)
        return set_value(name, value.c_str()) == tk_reg_success;
    uint32_t size = 0;
    // The first call passes no buffer and only asks for the size in bytes, zero included.
    if (get_value(name, nullptr, &size) != tk_reg_success || size == 0)
        return false;
    std::vector<char> buffer(size);
    if (get_value(name, buffer.data(), &size) != tk_reg_success)
        return false;
    // strnlen stops at the first zero, so a stored text holding a zero byte loads only up to it.
    value.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
    return true;
}

bool tk_reg_key::transfer(const char* name, std::u16string& value, bool store) {
    TK_ASSERT(name != nullptr);
    if (!m_open)
        return false;
    if (store)
        return set_value(name, value.c_str()) == tk_reg_success;
    // The wide get_value is used so the text comes back as UTF-16; inside, the name is converted
    // back to UTF-8 for the lookup.
    const std::u16string wide_name = tk_from_utf8(name);
    uint32_t size = 0;
    if (get_value(wide_name.c_str(), nullptr, &size) != tk_reg_success || size == 0)
        return false;
    // Room for `size` code units: twice the bytes asked for, as the registry's own callers do.
    std::vector<char16_t> buffer(size);
    if (get_value(wide_name.c_str(), buffer.data(), &size) != tk_reg_success)
        return false;
    const std::u16string_view text(buffer.data(), buffer.size());
    // The text is cut at its first zero, which also drops the terminator and the unused units of
    // the larger buffer.
    value.assign(text.substr(0, text.find(u'\0')));
    return true;
}

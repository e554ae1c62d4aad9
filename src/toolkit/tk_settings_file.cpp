/*
 * Writes and reads settings files: a '#' header line, then one "name=type:value" line per value,
 * where type is dword, sz or wsz. Escaping keeps each value on one line, ends each name at its
 * first '=' and keeps the file valid UTF-8; parsing undoes it and skips any line it cannot read.
 * Reading keeps the first line of each name, compared without case. Writing formats the whole file
 * and replaces the old one by renaming a flushed temporary file, so a reader sees either the old
 * content or the new content in full.
 */
#include "toolkit/tk_settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "toolkit/tk_reg_key.h"
#include "toolkit/tk_text.h"
#include "toolkit/tk_text_decoder.h"

namespace {

// A settings file holds a few hundred bytes; anything far larger is not ours and reads as
// damaged. Text values are limited (tk_settings_max_text_bytes) so that a file we write always
// stays below the bound.
constexpr size_t k_max_file_bytes = 64u << 20;

int last_error() {
    return errno != 0 ? errno : EIO;
}

// Length of the valid UTF-8 sequence of 2 to 4 bytes at s[i], or 0 (overlong forms, surrogates
// and code points past U+10FFFF are not valid).
size_t utf8_length(std::string_view s, size_t i) {
    const unsigned char lead = static_cast<unsigned char>(s[i]);
    // Lead bytes F0..F7 expect 3 trailing bytes, E0..EF 2, C0..DF 1; a continuation byte 80..BF as
    // a lead gives 0.
    const size_t trail = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    // The last trailing byte must exist: with 3 bytes and i = 1, a lead that needs 2 more would
    // reach index 3, so it is rejected.
    if (trail == 0 || lead > 0xF4 || i + trail >= s.size())
        return 0;
    // The lead keeps 5, 4 or 3 payload bits for 1, 2 or 3 trailing bytes: 0x1F, 0x0F, 0x07.
    char32_t c = lead & (0x3F >> trail);
    for (size_t k = 1; k <= trail; ++k) {
        const unsigned char b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        c = c << 6 | (b & 0x3F);
    }
    static constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};
    // The shortest-form check rejects C0 80, which decodes to 0, below the 0x80 that a two-byte
    // form needs.
    if (c < least[trail] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))
        return 0;
    return trail + 1;
}

void append_escape(std::string& out, char kind, unsigned value, int digits) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\%c%0*X", kind, digits, value);
    out += buffer;
}

// An ASCII character as the file holds it: control characters, the backslash and, in names,
// '=' are escaped, so that a value stays on its line and its name ends at the first '='.
void append_ascii(std::string& out, unsigned char c, bool in_name) {
    if (c < 0x20 || c == 0x7F || c == '\\' || (in_name && c == '='))
        append_escape(out, 'x', c, 2);
    else
        out.push_back(static_cast<char>(c));
}

// Narrow text: bytes that are not UTF-8 are escaped, so the file stays UTF-8 text.
std::string escape_narrow(std::string_view text, bool in_name) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        // Each byte of an invalid sequence is escaped on its own: a lone 0xE9 becomes "\xE9", and
        // scanning resumes at the next byte.
        const size_t n = b < 0x80 ? 0 : utf8_length(text, i);
        if (b < 0x80)
            append_ascii(out, b, in_name);
        else if (n == 0)
            append_escape(out, 'x', b, 2);
        else
            out.append(text.substr(i, n));
        i += n == 0 ? 1 : n;
    }
    return out;
}

// Wide text: UTF-8, a lone surrogate as \uHHHH.
std::string escape_wide(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // A pair is a high surrogate followed directly by a low one; it is written as a single
        // UTF-8 character.
        const bool pair = c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() &&
                          text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000;
        if (c < 0x80) {
            // The name flag is false because wide text is only ever a value; control characters
            // and backslashes are still escaped.
            append_ascii(out, static_cast<unsigned char>(c), false);
        } else if (pair) {
            tk_append_utf8(out, text.substr(i, 2));
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            append_escape(out, 'u', c, 4);
        } else {
            tk_append_utf8(out, text.substr(i, 1));
        }
    }
    return out;
}

// Reads the escape at in[i] ('\\'): \xHH or \uHHHH; its kind and value; advances i past it.
bool read_escape(std::string_view in, size_t& i, char& kind, unsigned& value) {
    if (i + 1 >= in.size())
        return false;
    kind = in[i + 1];
    const size_t digits = kind == 'x' ? 2 : kind == 'u' ? 4 : 0;
    if (digits == 0 || i + 2 + digits > in.size())
        return false;
    const char* begin = in.data() + i + 2;
    const auto [end, ec] = std::from_chars(begin, begin + digits, value, 16);
    // All the digits must be hex, so "\x4G" is rejected rather than read as 4.
    if (ec != std::errc() || end != begin + digits)
        return false;
    i += 2 + digits;
    return true;
}

bool unescape_narrow(std::string_view in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size();) {
        char kind = 0;
        unsigned value = 0;
        if (in[i] != '\\')
            out.push_back(in[i++]);
        else if (read_escape(in, i, kind, value) && kind == 'x')
            out.push_back(static_cast<char>(value));
        else
            return false;
    }
    return true;
}

bool unescape_wide(std::string_view in, std::u16string& out) {
    out.clear();
    for (size_t i = 0;;) {
        // The run of plain UTF-8 up to the next escape, then the escaped code unit.
        const size_t escape = std::min(in.find('\\', i), in.size());
        tk_decode_utf8_append(reinterpret_cast<const uint8_t*>(in.data() + i), escape - i, out);
        if (escape == in.size())
            return true;
        i = escape;
        char kind = 0;
        unsigned value = 0;
        if (!read_escape(in, i, kind, value))
            return false;
        out.push_back(static_cast<char16_t>(value));
    }
}

bool parse_number(std::string_view text, uint32_t& value) {
    // Ten digits covers 4294967295; from_chars still rejects "4294967296" as out of range.
    if (text.empty() || text.size() > 10)
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// One line "name=type:value".
bool parse_line(std::string_view line, tk_settings_value& e) {
    // Names escape '=', so the first '=' ends the name; ':' is searched only after it, and a text
    // value may hold further '=' or ':'.
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || !unescape_narrow(line.substr(0, eq), e.name))
        return false;
    const std::string_view rest = line.substr(eq + 1);
    const size_t colon = rest.find(':');
    if (colon == std::string_view::npos)
        return false;
    const std::string_view type = rest.substr(0, colon);
    const std::string_view data = rest.substr(colon + 1);
    // Any type other than dword is given text type, but an unknown type such as "bin" still fails
    // below, since it is neither sz nor wide.
    e.type = type == "dword" ? tk_reg_dword : tk_reg_sz;
    e.wide = type == "wsz";
    if (type == "dword")
        return parse_number(data, e.number);
    if (type == "sz")
        return unescape_narrow(data, e.text);
    return e.wide && unescape_wide(data, e.wtext);
}

// The whole content of the open file `fd`, or false when it is no regular file, is far too
// large or cannot be read (err: the errno of a failed read, 0 otherwise).
bool read_content(int fd, std::string& content, int& err) {
    err = 0;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<uint64_t>(st.st_size) > k_max_file_bytes) {
        return false;
    }
    char buffer[8192];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            err = last_error();
        // A read returning 0 is end of file and succeeds; a failed read returns false with its
        // errno.
        if (n <= 0)
            return n == 0;
        content.append(buffer, static_cast<size_t>(n));
        if (content.size() > k_max_file_bytes)
            return false;
    }
}

std::string format_file(const std::string& key_path, const std::vector<tk_settings_value>& values) {
    // The header starts with '#', so reading skips it.
    std::string out = "# Settings of " + escape_narrow(key_path, false) +
                      ", one value per line: name=type:value\n";
    for (const tk_settings_value& e : values) {
        out += escape_narrow(e.name, true);
        if (e.type == tk_reg_dword)
            out += "=dword:" + std::to_string(e.number);
        else if (e.wide)
            out += "=wsz:" + escape_wide(e.wtext);
        else
            out += "=sz:" + escape_narrow(e.text, false);
        out.push_back('\n');
    }
    return out;
}

int write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t n = write(fd, content.data(), content.size());
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as failure, so the loop cannot run forever.
        if (n <= 0)
            return last_error();
        content.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
}

}  // namespace

bool tk_same_setting_name(const std::string& a, const std::string& b) {
    // The exact match avoids converting both names when they are spelled alike.
    return a == b || tk_equal_nocase(tk_from_utf8(a), tk_from_utf8(b));
}

int tk_read_settings_file(const std::string& file, std::vector<tk_settings_value>& values) {
    // values is emptied even when the read fails, so callers never see a previous file's values.
    values.clear();
    // Non-blocking, so opening a named pipe at this path does not wait for a writer.
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return last_error();
    std::string content;
    int err = 0;
    const bool usable = read_content(fd, content, err);
    ::close(fd);
    if (!usable)
        return err;
    std::string_view rest(content);
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // Lines ending in "\r\n" are read the same as lines ending in "\n".
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        tk_settings_value e;
        if (line.empty() || line[0] == '#' || !parse_line(line, e))
            continue;
        // When a name appears more than once, only its first line is kept.
        const bool known = std::any_of(
            values.begin(), values.end(),
            [&](const tk_settings_value& old) { return tk_same_setting_name(old.name, e.name); });
        if (!known)
            values.push_back(std::move(e));
    }
    return 0;
}

int tk_write_settings_file(const std::string& file, const std::string& key_path,
                           const std::vector<tk_settings_value>& values, int folder_fd) {
    const std::string content = format_file(key_path, values);
    std::string target = file;
    struct stat st {};
    // For a symbolic link, the file it points to is replaced and the link stays; if the link
    // cannot be resolved, the rename replaces the link itself.
    if (lstat(file.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* resolved = realpath(file.c_str(), nullptr)) {
            target = resolved;
            std::free(resolved);
        }
    }
    // The temporary file sits next to the target, so the rename stays on one file system and
    // replaces the file in one step.
    std::string temp = target + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0)
        return last_error();
    // The mode is set before any content is written, so the value text is never readable by
    // others.
    int err = fchmod(fd, 0600) != 0 ? last_error() : write_all(fd, content);
    // Flushing before the rename keeps the new name from pointing at unwritten data after a crash.
    if (err == 0 && fsync(fd) != 0)
        err = last_error();
    if (::close(fd) != 0 && err == 0)
        err = last_error();
    if (err == 0 && rename(temp.c_str(), target.c_str()) != 0)
        err = last_error();
    if (err != 0) {
        // On failure the temporary file is removed and the old file is left as it was.
        unlink(temp.c_str());
        return err;
    }
    if (folder_fd >= 0)
        fsync(folder_fd);
    return 0;
}

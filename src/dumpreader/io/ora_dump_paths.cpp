/*
 * Packs a list of dump file paths into one UTF-16 string and back, and turns a file name holding
 * %U or %L variables into the matching files of its folder. join quotes each path and doubles
 * inner quotes only when needed, so a lone plain path stays as typed; split reverses it. expand
 * lists the folder once and keeps the regular files whose name match() accepts, with one shared
 * number for all variables. It returns them ordered by that number.
 */
#include "dumpreader/io/ora_dump_paths.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

constexpr char16_t k_quote = u'"';

// Where the file name starts in a path.
size_t name_start(const std::string& path) {
    // Only '/' separates folders here, so variables count only after the last slash.
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

bool is_variable(const std::string& name, size_t at) {
    return name[at] == '%' && at + 1 < name.size() &&
           (name[at + 1] == 'U' || name[at + 1] == 'u' || name[at + 1] == 'L' ||
            name[at + 1] == 'l');
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Matches `name` from `at` against `pattern` from `p`; every variable stands for `number` (0 until
// the first one fixes it).
bool match(const std::string& pattern, size_t p, const std::string& name, size_t at,
           uint64_t& number) {
    while (p < pattern.size()) {
        if (!is_variable(pattern, p)) {
            if (at >= name.size() || name[at] != pattern[p])
                return false;
            ++p;
            ++at;
            continue;
        }
        const bool fixed_width = pattern[p + 1] == 'U' || pattern[p + 1] == 'u';
        // %U: two digits, 01 to 99. %L: two digits up to 99, then 100 up to 2147483646 without
        // leading zeros, as expdp numbers the files of a large set.
        const size_t longest = fixed_width ? 2 : 10;
        // Tries widths from two digits upward and takes the first one that lets the rest of the
        // pattern match. For example, %L against exp123.dmp: width 2 gives 12, and then 3 fails
        // against the dot; width 3 gives 123, which matches.
        for (size_t width = 2; width <= longest && at + width <= name.size(); ++width) {
            if (!is_digit(name[at + width - 1]))
                break;
            if (!is_digit(name[at]))
                break;
            // Numbers longer than two digits may not start with 0, so 0123 is never read as 123.
            if (width > 2 && name[at] == '0')
                break;
            uint64_t value = 0;
            for (size_t i = 0; i < width; ++i)
                value = value * 10 + static_cast<uint64_t>(name[at + i] - '0');
            if (value == 0 || (width > 2 && value < 100) || value > 2147483646u)
                continue;
            // Every variable in one name must carry the same number: a%U_%U matches a03_03 but not
            // a03_04.
            if (number != 0 && value != number)
                continue;
            uint64_t chosen = number == 0 ? value : number;
            if (match(pattern, p + 2, name, at + width, chosen)) {
                number = chosen;
                return true;
            }
        }
        return false;
    }
    return at == name.size();
}

}  // namespace

namespace ora_dump_paths {

std::u16string join(const std::vector<std::u16string>& paths) {
    // A single path is stored as typed unless it starts with a quote, which split would take for
    // quoting. A path such as "x is therefore written as """x".
    if (paths.size() == 1 && (paths.front().empty() || paths.front().front() != k_quote)) {
        return paths.front();
    }
    std::u16string text;
    for (const std::u16string& path : paths) {
        if (!text.empty())
            text += u' ';
        text += k_quote;
        for (char16_t c : path) {
            if (c == k_quote)
                text += k_quote;
            text += c;
        }
        text += k_quote;
    }
    return text;
}

std::vector<std::u16string> split(const std::u16string& text) {
    if (text.empty())
        return {};
    if (text.front() != k_quote)
        return {text};
    std::vector<std::u16string> paths;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == u' ') ++i;
        if (i >= text.size())
            break;
        if (text[i] != k_quote) {
            // Not written by join(): the rest is one more path.
            paths.push_back(text.substr(i));
            break;
        }
        std::u16string path;
        ++i;
        for (; i < text.size(); ++i) {
            if (text[i] == k_quote) {
                if (i + 1 < text.size() && text[i + 1] == k_quote) {
                    path += k_quote;
                    ++i;
                    continue;
                }
                break;
            }
            path += text[i];
        }
        // When a quote was never closed, this steps past the end of the text, and the loop ends.
        ++i;  // the closing quote
        paths.push_back(std::move(path));
    }
    return paths;
}

bool is_template(const std::string& path) {
    for (size_t i = name_start(path); i < path.size(); ++i) {
        if (is_variable(path, i))
            return true;
    }
    return false;
}

std::vector<std::string> expand(const std::string& path) {
    std::error_code exists;
    // A file whose name holds the characters itself is that file.
    if (!is_template(path) || fs::is_regular_file(fs::path(path), exists))
        return {path};
    const size_t start = name_start(path);
    const std::string folder = path.substr(0, start);
    const std::string pattern = path.substr(start);
    std::vector<std::pair<uint64_t, std::string>> found;
    std::error_code error;
    // A folder that cannot be opened or read ends the scan with whatever was found so far. With no
    // folder part, the current directory is listed and the names stay relative.
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), error), end;
         !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        uint64_t number = 0;
        if (!match(pattern, 0, name, 0, number))
            continue;
        std::error_code kind;
        if (!it->is_regular_file(kind))
            continue;
        found.emplace_back(number, folder + name);
    }
    // Pairs sort by number first and then by name, so exp99.dmp comes before exp100.dmp, although
    // a plain text sort would put it after.
    std::sort(found.begin(), found.end());
    std::vector<std::string> files;
    for (auto& [number, file] : found) files.push_back(std::move(file));
    return files;
}

}  // namespace ora_dump_paths

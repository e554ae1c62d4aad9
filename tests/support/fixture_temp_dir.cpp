/*
 * Makes a fresh, uniquely named folder with mkdtemp and removes it, with everything in it, when
 * the object is destroyed.
 */
#include "tests/support/fixture_temp_dir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "toolkit/tk_exception.h"

fixture_temp_dir::fixture_temp_dir(const std::string& prefix, const std::string& parent) {
    const char* base = std::getenv("TMPDIR");
    // The folder is taken from the parent argument, then from TMPDIR when it is set and non-empty,
    // and otherwise from /tmp.
    std::string folder = !parent.empty() ? parent : base && *base ? base : "/tmp";
    std::string pattern = folder + "/" + prefix + "_XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    // mkdtemp fills in the XXXXXX in place, which is why it works on a writable copy of the
    // pattern.
    if (!mkdtemp(buf.data()))
        throw tk_exception(
            "Cannot make a temporary folder " + pattern + ": " + std::strerror(errno), 1);
    m_path = buf.data();
}

fixture_temp_dir::~fixture_temp_dir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing in the destructor.
    std::filesystem::remove_all(m_path, ec);
}

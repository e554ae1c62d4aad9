/*
 * Joins the files of a set into one run of positions. open() opens and checks each file in turn
 * and gives it a start equal to the summed lengths, after skip, of the files before it. The
 * descriptors sit in one shared_parts block that reopen() hands on, so each new source adds only
 * its own buffer; the block's destructor closes them when the last holder goes. load() picks the
 * file with file_at() and reads one window from inside it.
 */
#include "dumpreader/io/ora_multi_file_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "toolkit/tk_exception.h"

namespace {

// Windows start at this alignment inside a file, so that short steps back stay inside a window.
constexpr uint64_t k_alignment = 64 * 1024;

[[noreturn]] void fail_read(const std::string& path, int error) {
    throw tk_exception("Cannot read the dump file " + path + ": " + std::strerror(error), 1, error);
}

}  // namespace

ora_multi_file_source::shared_parts::~shared_parts() {
    for (const part& p : parts) {
        if (p.fd >= 0)
            ::close(p.fd);
    }
}

std::unique_ptr<ora_multi_file_source> ora_multi_file_source::open(
    const std::vector<file_spec>& files, std::string& failed) {
    auto shared = std::make_shared<shared_parts>();
    uint64_t size = 0;
    for (const file_spec& spec : files) {
        part p;
        p.path = spec.path;
        p.skip = spec.skip;
        p.fd = ::open(spec.path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        int error = 0;
        if (p.fd < 0) {
            error = errno;
        } else if (::fstat(p.fd, &st) != 0) {
            error = errno;
        } else if (!S_ISREG(st.st_mode)) {
            error = EINVAL;
        } else if (static_cast<uint64_t>(st.st_size) < spec.skip) {
            error = EIO;
        }
        // errno is set after close so that the reason survives. Descriptors opened for earlier
        // files are closed by shared_parts' destructor when shared is dropped on return.
        if (error != 0) {
            if (p.fd >= 0)
                ::close(p.fd);
            failed = spec.path;
            errno = error;
            return nullptr;
        }
        ::posix_fadvise(p.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        // Example: a 1000-byte file with skip 0 and a 1500-byte one with skip 200 give starts 0
        // and 1000, lengths 1000 and 1300, and a size of 2300.
        p.start = size;
        p.length = static_cast<uint64_t>(st.st_size) - spec.skip;
        size += p.length;
        shared->parts.push_back(std::move(p));
    }
    return std::unique_ptr<ora_multi_file_source>(
        new ora_multi_file_source(std::move(shared), size));
}

ora_multi_file_source::ora_multi_file_source(std::shared_ptr<const shared_parts> parts,
                                             uint64_t size)
    : ora_byte_source(size), m_parts(std::move(parts)), m_buffer(new uint8_t[window_size]) {}

ora_multi_file_source::~ora_multi_file_source() = default;

size_t ora_multi_file_source::file_count() const {
    return m_parts->parts.size();
}

const std::string& ora_multi_file_source::file_path(size_t index) const {
    return m_parts->parts.at(index).path;
}

uint64_t ora_multi_file_source::file_start(size_t index) const {
    return m_parts->parts.at(index).start;
}

bool ora_multi_file_source::position_of(size_t index, uint64_t offset, uint64_t& position) const {
    if (index >= m_parts->parts.size())
        return false;
    const part& p = m_parts->parts[index];
    // With the second file above, offset 200 gives position 1000. Offset 100 lies in the skip and
    // offset 1500 lies past the end, so both give false.
    if (offset < p.skip || offset - p.skip >= p.length)
        return false;
    position = p.start + (offset - p.skip);
    return true;
}

size_t ora_multi_file_source::file_at(uint64_t position) const {
    const std::vector<part>& parts = m_parts->parts;
    // The last part that starts at or before the position (empty parts start where the next does).
    auto it = std::upper_bound(parts.begin(), parts.end(), position,
                               [](uint64_t pos, const part& p) { return pos < p.start; });
    if (it == parts.begin())
        return 0;
    size_t index = static_cast<size_t>(it - parts.begin()) - 1;
    while (index > 0 && parts[index].length == 0) --index;
    return index;
}

std::unique_ptr<ora_byte_source> ora_multi_file_source::reopen() const {
    return std::unique_ptr<ora_multi_file_source>(new ora_multi_file_source(m_parts, size()));
}

uint64_t ora_multi_file_source::load(uint64_t pos, const uint8_t*& begin, const uint8_t*& end) {
    const part& p = m_parts->parts[file_at(pos)];
    const uint64_t local = pos - p.start;
    // base is a 64 KB boundary of the file's own dump bytes, and wanted stops at the file's end,
    // so no window takes bytes of the next file. skip is added back to get the offset in the file.
    const uint64_t base = local - local % k_alignment;
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(window_size, p.length - base));
    size_t got = 0;
    while (got < wanted) {
        const ssize_t n = ::pread(p.fd, m_buffer.get() + got, wanted - got,
                                  static_cast<off_t>(p.skip + base + got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail_read(p.path, errno);
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    if (got <= local - base) {
        // The file became shorter than it was when the set was opened.
        fail_read(p.path, EIO);
    }
    begin = m_buffer.get();
    end = m_buffer.get() + got;
    return p.start + base;
}

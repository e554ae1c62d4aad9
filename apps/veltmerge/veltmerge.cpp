// veltmerge: joins the files of a multi-file classic export dump into one dump file.
//
//     veltmerge file1 file2 ... destination
//
// The first file is copied whole, except that the declared dump size in its header is cleared:
// the dump reader then takes the result as one complete dump instead of the first part of a
// multi-file dump (or as several dumps merged together). Every later file is appended without its
// 256-byte header and the zero padding that follows it. The tool works on bytes and on the header
// layout only; it knows nothing of tables or rows.
//
// Before anything is written, every source is checked: it must be a readable file, given once
// (the same file under two names is refused too), the first one a classic export dump (a Data
// Pump dump is named as such), and every later one a later part of the same export: its header
// equal to the first file's but for the part number, and that number not the one of a first part
// or of a complete dump. The merge writes to
// a temporary file beside the destination and gives it the destination's name only when every
// file has been merged; after a failure (or Ctrl-C) no destination is left behind, so the merge
// can simply be run again. An existing destination is never overwritten.
//
// Progress ("Merging file NAME" and dots) goes to the standard output, errors to the standard
// error; --help and -? print the usage on the standard output, --version (-V) the version, and an
// option it does not know is named. Exit status 0 after a complete merge, 255 (-1) after any
// error (a usage error included), 130 when interrupted. Memory stays at one 64 KB buffer whatever
// the file sizes; positions are 64-bit.
//
// Single-threaded. Creates no trace log.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/tk_cmdli.h"
#include "toolkit/tk_exception.h"
#include "toolkit/tk_path.h"

static_assert(sizeof(off_t) == 8, "dump files exceed 4 GB: 64-bit file positions are required");

namespace {

constexpr int k_exit_failure = -1;
constexpr int k_exit_interrupted = 130;

// Files are copied through one buffer of this size; progress is reported per chunk.
constexpr off_t k_chunk_size = 65536;
// Every file of a classic dump starts with a header of this size; later files are appended
// without it.
constexpr off_t k_header_size = 256;
// A header line never runs longer than this: a line end farther away means the file is no dump.
constexpr size_t k_symbol_reach = 256;
// The version word stands at one of these offsets, after the two or three leading header bytes.
constexpr size_t k_first_version_offset = 2;
constexpr size_t k_last_version_offset = 6;
// The fixed header block begins after this many line ends, counted from the version word: the
// version, user and tablespace lines, then four short number lines.
constexpr int k_lines_before_block = 7;
// Exports of version 8 and later carry the fixed block; older ones end their header earlier.
constexpr int k_first_block_version = 8;
// Block layout: part marker at 6 (two bytes, big-endian), declared dump size at 8 (eight
// bytes, big-endian). A part marker of 32 marks a single complete dump, which has no declared
// size: the block then ends after the marker.
constexpr size_t k_part_marker_offset = 6;
constexpr size_t k_declared_size_offset = 8;
constexpr size_t k_declared_size_length = 8;
constexpr unsigned k_single_dump_marker = 32;
constexpr unsigned k_first_part_marker = 1;

const char k_usage[] =
    "Usage:\n\tveltmerge <file1> <file2> ... <destination file>\n"
    "Joins the files of a multi-file classic export dump, in the order the export wrote them.\n"
    "   --help, -?     display this help message and exit\n"
    "   --version, -V  display the program's version and exit\n";
const char k_not_a_dump[] = "File %s does not comply with Oracle dump format\n";
// Data Pump headers: byte 0 is the header family (1 to 6 so far, 6 for 23ai), byte 1 is 1 or 2,
// and bytes 35 to 38 hold the block size, a power of two (big-endian).
constexpr uint8_t k_pump_last_family = 6;
constexpr size_t k_pump_block_size_offset = 35;
constexpr uint32_t k_pump_min_block = 512;
constexpr uint32_t k_pump_max_block = 65536;

// A file descriptor that closes itself. close() errors of a file that was written are checked
// by the owner through close_checked(); the destructor only releases.
class unique_fd {
public:
    explicit unique_fd(int fd = -1) : m_fd(fd) {}
    unique_fd(const unique_fd&) = delete;
    unique_fd& operator=(const unique_fd&) = delete;
    ~unique_fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    int get() const { return m_fd; }
    bool is_open() const { return m_fd >= 0; }

    // Closes now; false (with errno set) when the system reports a failure of the close, which
    // on some file systems is the first report of a failed write.
    bool close_checked() {
        int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// Reads up to `length` bytes, going on after short reads; returns the number read (less only at
// end of file) or -1 with errno set.
ssize_t read_fully(int fd, uint8_t* buffer, size_t length) {
    size_t done = 0;
    while (done < length) {
        ssize_t got = ::read(fd, buffer + done, length - done);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

// Writes all `length` bytes, going on after short writes; false with errno set when the system
// refuses (a full disk, a file size limit, an I/O error).
bool write_fully(int fd, const uint8_t* buffer, size_t length) {
    size_t done = 0;
    while (done < length) {
        ssize_t put = ::write(fd, buffer + done, length - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (put == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

// Errors go to the standard error, once the progress of the standard output is out.
template <typename... T>
void print_error(const char* format, T... texts) {
    std::fflush(stdout);
    std::fprintf(stderr, format, texts...);
    std::fflush(stderr);
}

void print_read_failure(const char* path, const char* reason) {
    print_error("Can't read file %s: %s\n", path, reason);
}

// Reports a refused write or close of the destination, with errno's reason.
void print_write_failure(const char* destination_path) {
    print_error("Can't write destination file %s: %s\n", destination_path,
                std::strerror(errno));
}

// A cursor over a memory buffer: `pos` is the current byte, `end` one past the last.
struct buffer_cursor {
    uint8_t* pos;
    uint8_t* end;
};

// Moves the cursor to the next occurrence of `byte`, looking at no more than 256 bytes and never
// past the end of the buffer. Returns whether it was found; the cursor then stands on it,
// otherwise it is left where it was.
bool seek_to_symbol(buffer_cursor* cursor, uint8_t byte) {
    if (cursor == nullptr)
        throw tk_mail_assertion("veltmerge", __LINE__);
    size_t available = static_cast<size_t>(cursor->end - cursor->pos);
    size_t reach = available < k_symbol_reach ? available : k_symbol_reach;
    void* found = std::memchr(cursor->pos, byte, reach);
    if (found == nullptr)
        return false;
    cursor->pos = static_cast<uint8_t*>(found);
    return true;
}

// The export version of the word "EXPORT:Vnn." at `offset`, 0 when the bytes there are no
// version word. The number is read as the header reader reads it: at most two characters,
// optionally signed; what follows it is not checked.
int version_at(const uint8_t* buffer, size_t length, size_t offset) {
    if (offset >= length)
        return 0;
    char word[32];
    size_t count = length - offset < sizeof word - 1 ? length - offset : sizeof word - 1;
    std::memcpy(word, buffer + offset, count);
    word[count] = 0;
    int version = 0;
    if (std::sscanf(word, "EXPORT:V%2d.", &version) != 1)
        return 0;
    return version;
}

// Where the parts of a classic header stand in the first bytes of a file.
struct header_layout {
    int version = 0;
    size_t block = 0;  // offset of the fixed block, just after the seventh line end
};

// The layout of the classic header at the start of `buffer`, or none when the bytes have no
// classic header: no version word at offsets 2 to 6, or fewer than seven line ends within reach.
std::optional<header_layout> parse_header(uint8_t* buffer, size_t length) {
    size_t offset = k_first_version_offset;
    header_layout layout;
    for (; offset <= k_last_version_offset; ++offset) {
        layout.version = version_at(buffer, length, offset);
        if (layout.version != 0)
            break;
    }
    if (layout.version == 0)
        return std::nullopt;
    buffer_cursor cursor{buffer + offset, buffer + length};
    for (int line = 0; line < k_lines_before_block; ++line) {
        if (!seek_to_symbol(&cursor, '\n'))
            return std::nullopt;
        ++cursor.pos;
    }
    layout.block = static_cast<size_t>(cursor.pos - buffer);
    return layout;
}

// Clears the declared dump size in the header at the start of the first file's first chunk.
// Returns false when the header does not have the classic layout.
bool rewrite_header(uint8_t* buffer, size_t length) {
    const std::optional<header_layout> layout = parse_header(buffer, length);
    if (!layout)
        return false;
    // Exports older than version 8 have no fixed block here: the bytes after the seventh line
    // end are dump contents and stay as they are.
    if (layout->version < k_first_block_version)
        return true;
    uint8_t* block = buffer + layout->block;
    size_t block_room = length - layout->block;
    if (block_room < k_declared_size_offset)
        return false;
    unsigned part_marker =
        (unsigned{block[k_part_marker_offset]} << 8) | block[k_part_marker_offset + 1];
    // A single complete dump declares no size; the bytes after its marker are something else.
    if (part_marker == k_single_dump_marker)
        return true;
    if (block_room < k_declared_size_offset + k_declared_size_length)
        return false;
    std::memset(block + k_declared_size_offset, 0, k_declared_size_length);
    return true;
}

// Whether the first bytes look like a Data Pump dump's header.
bool is_pump_header(const uint8_t* h, size_t length) {
    if (length < k_pump_block_size_offset + 4 || h[0] < 1 || h[0] > k_pump_last_family ||
        (h[1] != 1 && h[1] != 2)) {
        return false;
    }
    const uint32_t block = (uint32_t{h[35]} << 24) | (uint32_t{h[36]} << 16) |
                           (uint32_t{h[37]} << 8) | uint32_t{h[38]};
    return block >= k_pump_min_block && block <= k_pump_max_block && (block & (block - 1)) == 0;
}

// Reads the first `wanted` bytes of a file (fewer when it is shorter); false with errno set when
// it cannot be read.
bool read_head(const char* path, std::vector<uint8_t>& head, size_t wanted) {
    unique_fd file(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.is_open())
        return false;
    head.assign(wanted, 0);
    const ssize_t got = read_fully(file.get(), head.data(), wanted);
    if (got < 0)
        return false;
    head.resize(static_cast<size_t>(got));
    return true;
}

// The checks made before anything is written: the first file is a classic dump, and each later
// one a file of the same export (its header is the first file's but for the part marker). False
// after the reason was printed.
bool check_sources(int source_count, char** sources) {
    std::vector<uint8_t> first;
    if (!read_head(sources[0], first, static_cast<size_t>(k_header_size))) {
        print_read_failure(sources[0], std::strerror(errno));
        return false;
    }
    if (is_pump_header(first.data(), first.size())) {
        print_error(
            "File %s is a Data Pump dump: veltmerge joins the files of a classic export (exp) "
            "dump only.\nThe converters read the files of a Data Pump dump set together: give "
            "every "
            "file of the set as the dump to convert (VELTAGENT --src=exp01.dmp --src=exp02.dmp "
            "..., or --src=exp%%U.dmp).\n",
            sources[0]);
        return false;
    }
    const std::optional<header_layout> layout =
        first.size() < static_cast<size_t>(k_header_size)
            ? std::nullopt
            : parse_header(first.data(), first.size());
    if (!layout) {
        print_error(k_not_a_dump, sources[0]);
        return false;
    }
    // The header's lines and, from version 8 on, the fixed block (character sets, part marker,
    // declared size): the bytes a file of the same export repeats.
    const bool has_block = layout->version >= k_first_block_version;
    const size_t compared = has_block ? std::min(first.size(), layout->block +
                                                                  k_declared_size_offset +
                                                                  k_declared_size_length)
                                      : layout->block;
    for (int i = 1; i < source_count; ++i) {
        std::vector<uint8_t> head;
        if (!read_head(sources[i], head, static_cast<size_t>(k_header_size))) {
            print_read_failure(sources[i], std::strerror(errno));
            return false;
        }
        if (head.size() < static_cast<size_t>(k_header_size)) {
            print_error(k_not_a_dump, sources[i]);
            return false;
        }
        if (has_block && layout->block + k_part_marker_offset + 2 <= head.size()) {
            const unsigned marker = (unsigned{head[layout->block + k_part_marker_offset]} << 8) |
                                    head[layout->block + k_part_marker_offset + 1];
            if (marker == k_first_part_marker || marker == k_single_dump_marker) {
                print_error(
                    "File %s is not a later part of an export: its header marks it as %s."
                    "\nGive the first file of the export first, then its later files in "
                    "the order the export wrote them.\n",
                    sources[i],
                    marker == k_first_part_marker ? "the first part" : "a complete dump");
                return false;
            }
        }
        bool same = true;
        for (size_t at = 0; at < compared && same; ++at) {
            const bool marker = has_block && at >= layout->block + k_part_marker_offset &&
                                at < layout->block + k_part_marker_offset + 2;
            same = marker || head[at] == first[at];
        }
        if (!same) {
            print_error("File %s is not a part of the same export as %s: its header differs "
                        "from the first file's in more than the part number.\nGive the files "
                        "of one export, in the order the export wrote them.\n",
                        sources[i], sources[0]);
            return false;
        }
    }
    return true;
}

// Appends one source file (index 1 is the first) to the destination. Returns false after it has
// printed why the merge cannot go on.
bool process_one_file(int index, const char* path, int destination, const char* destination_path,
                      std::vector<uint8_t>& buffer) {
    // Non-blocking, so that a named pipe given by mistake fails at the seek below instead of
    // waiting for a writer; regular files read as usual.
    unique_fd source(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!source.is_open()) {
        print_read_failure(path, std::strerror(errno));
        return false;
    }
    off_t size = ::lseek(source.get(), 0, SEEK_END);
    if (size < 0 || ::lseek(source.get(), 0, SEEK_SET) != 0) {
        print_read_failure(path, std::strerror(errno));
        return false;
    }
    if (size < k_header_size) {
        print_error(k_not_a_dump, path);
        return false;
    }

    // A later file contributes what follows its header and the zero bytes after it. The zeros
    // are scanned a chunk at a time: later parts can be padded far beyond their header.
    off_t start = 0;
    if (index != 1) {
        start = k_header_size;
        if (::lseek(source.get(), start, SEEK_SET) != start) {
            print_read_failure(path, std::strerror(errno));
            return false;
        }
        bool found = false;
        while (!found && start < size) {
            off_t want = size - start < k_chunk_size ? size - start : k_chunk_size;
            ssize_t got = read_fully(source.get(), buffer.data(), static_cast<size_t>(want));
            if (got < 0) {
                print_read_failure(path, std::strerror(errno));
                return false;
            }
            if (got == 0)
                break;
            for (ssize_t i = 0; i < got; ++i) {
                if (buffer[static_cast<size_t>(i)] != 0) {
                    start += i;
                    found = true;
                    break;
                }
            }
            if (!found)
                start += got;
        }
    }

    if (::lseek(source.get(), start, SEEK_SET) != start) {
        print_read_failure(path, std::strerror(errno));
        return false;
    }
    std::printf("Merging file %s ", path);
    std::fflush(stdout);
    int64_t last_percent = 0;
    off_t rest = size - start;
    while (rest > 0) {
        size_t count = static_cast<size_t>(rest < k_chunk_size ? rest : k_chunk_size);
        ssize_t got = read_fully(source.get(), buffer.data(), count);
        if (got < 0) {
            print_read_failure(path, std::strerror(errno));
            return false;
        }
        // Fewer bytes than measured: the file shrank while it was being merged.
        if (static_cast<size_t>(got) < count) {
            print_read_failure(path, "the file became shorter during the merge");
            return false;
        }
        if (index == 1 && rest == size && !rewrite_header(buffer.data(), count)) {
            print_error(k_not_a_dump, path);
            return false;
        }
        if (!write_fully(destination, buffer.data(), count)) {
            print_write_failure(destination_path);
            return false;
        }
        int64_t percent = static_cast<int64_t>(size - rest) * 100 / static_cast<int64_t>(size);
        if (percent != last_percent) {
            std::fputs(".", stdout);
            std::fflush(stdout);
            last_percent = percent;
        }
        rest -= static_cast<off_t>(count);
    }
    std::fputs("\n", stdout);
    return true;
}

// The temporary file of the merge, removed on every way out but the final rename, Ctrl-C
// included (the signal handler reads the path, so it is a fixed buffer).
char g_temporary[4096];

void remove_temporary() {
    if (g_temporary[0] != '\0')
        ::unlink(g_temporary);
    g_temporary[0] = '\0';
}

extern "C" void on_stop_signal(int) {
    if (g_temporary[0] != '\0')
        ::unlink(g_temporary);
    ::_exit(k_exit_interrupted);
}

// What a source that cannot be merged is: missing, a folder, or unreadable (with the reason).
bool source_readable(const char* path) {
    struct stat st {};
    if (::stat(path, &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            print_error("File %s does not exist\n", path);
        } else {
            print_read_failure(path, std::strerror(errno));
        }
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        print_error("File %s is a directory, not a dump file\n", path);
        return false;
    }
    if (!tk_is_file_exist(path)) {
        print_read_failure(path, std::strerror(EACCES));
        return false;
    }
    return true;
}

bool merge_into_temporary(int source_count, char** sources, int destination,
                          const char* destination_path) {
    std::vector<uint8_t> buffer(static_cast<size_t>(k_chunk_size));
    for (int i = 1; i <= source_count; ++i) {
        if (!process_one_file(i, sources[i - 1], destination, destination_path, buffer))
            return false;
    }
    return true;
}

// Whether two sources are one file, under the same name or under two (a link, another path).
bool same_file(const char* a, const char* b) {
    struct stat sa {
    }, sb{};
    return ::stat(a, &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

int merge(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--help" || word == "-?" || word == "-h") {
            std::fputs(k_usage, stdout);
            return 0;
        }
        if (word == "--version" || word == "-V") {
            std::printf("%s\n", tk_version_text("veltmerge").c_str());
            return 0;
        }
    }
    // Every argument is a file; one that starts with "-" is an option this program does not know
    // (a file of that name is given as ./-name).
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-' && argv[i][1] != '\0') {
            print_error("%s\n", tk_unknown_option_text(argv[i]).c_str());
            return k_exit_failure;
        }
    }
    if (argc < 3) {
        std::fputs(k_usage, stderr);
        return k_exit_failure;
    }
    const int source_count = argc - 2;
    const char* destination_path = argv[argc - 1];
    for (int i = 1; i <= source_count; ++i) {
        if (!source_readable(argv[i]))
            return k_exit_failure;
        for (int j = 1; j < i; ++j) {
            if (same_file(argv[j], argv[i])) {
                print_error(
                    "File %s is given twice (also as %s): each part of the export is "
                    "merged once.\n",
                    argv[i], argv[j]);
                return k_exit_failure;
            }
        }
    }
    struct stat st {};
    if (::lstat(destination_path, &st) == 0) {
        print_error("Destination file already exists: %s\n", destination_path);
        return k_exit_failure;
    }
    if (!check_sources(source_count, argv + 1))
        return k_exit_failure;

    // The temporary file lies beside the destination, so that the final rename stays within
    // one file system.
    const std::string pattern = std::string(destination_path) + ".XXXXXX";
    if (pattern.size() >= sizeof g_temporary) {
        print_error("Can't open destination file %s: %s\n", destination_path,
                    std::strerror(ENAMETOOLONG));
        return k_exit_failure;
    }
    std::memcpy(g_temporary, pattern.c_str(), pattern.size() + 1);
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    unique_fd destination(::mkostemp(g_temporary, O_CLOEXEC));
    if (!destination.is_open()) {
        g_temporary[0] = '\0';
        print_error("Can't open destination file %s: %s\n", destination_path,
                    std::strerror(errno));
        return k_exit_failure;
    }
    // mkstemp makes the file private; the merged dump gets the usual mode of a new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(destination.get(), 0666 & ~mask);

    if (!merge_into_temporary(source_count, argv + 1, destination.get(), destination_path)) {
        remove_temporary();
        return k_exit_failure;
    }
    if (!destination.close_checked()) {
        print_write_failure(destination_path);
        remove_temporary();
        return k_exit_failure;
    }
    // A file that appeared under the destination's name meanwhile is not replaced.
    int renamed = ::renameat2(AT_FDCWD, g_temporary, AT_FDCWD, destination_path,
                              RENAME_NOREPLACE);
    if (renamed != 0 && errno == EINVAL) {
        // A file system without that kind of rename: a new link fails just as well when the
        // name is taken.
        renamed = ::link(g_temporary, destination_path);
        if (renamed == 0)
            remove_temporary();
    }
    if (renamed != 0) {
        const int error = errno;
        remove_temporary();
        if (error == EEXIST) {
            print_error("Destination file already exists: %s\n", destination_path);
        } else {
            print_error("Can't open destination file %s: %s\n", destination_path,
                        std::strerror(error));
        }
        return k_exit_failure;
    }
    g_temporary[0] = '\0';
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int status = k_exit_failure;
    try {
        status = merge(argc, argv);
    } catch (const std::exception& e) {
        remove_temporary();
        std::fflush(stdout);
        std::fprintf(stderr, "Error: %s\n", e.what());
        status = k_exit_failure;
    }
    std::fflush(stdout);
    return status;
}

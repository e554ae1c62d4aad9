/*
 * Runs the built veltmerge as a child process and builds the byte images of the classic dump files
 * the tests hand it. run_veltmerge forks, sends the child's standard output into a pipe and its
 * standard error into a temporary file, drains the pipe to end of file, then waits for the child
 * and reads the error file, so one call returns status, output and errors together.
 * make_classic_header, make_dump_part and make_payload compose an image in that order (header,
 * zero padding, contents). write_file and read_file move images to and from disk, and
 * scratch_folder gives each test a directory that its destructor removes.
 */
#include "tests/apps/veltmerge_run.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#ifndef VELTMERGE_PATH
#error "VELTMERGE_PATH must name the built veltmerge program"
#endif

merge_run run_veltmerge(const std::vector<std::string>& args, uint64_t file_size_limit) {
    // The program path is both argv[0] and the file execv runs.
    std::vector<std::string> words{VELTMERGE_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers point into `words`, which no later line changes, so they stay valid up to
    // execv; the closing nullptr is the end marker execv requires.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0)
        throw std::runtime_error("pipe failed");
    // The error stream goes to a file: read after the end, it cannot block the program.
    char error_path[] = "/tmp/veltmerge_err_XXXXXX";
    // mkstemp rewrites the XXXXXX in error_path in place, so error_path afterwards names the file
    // that is read and unlinked below.
    const int error_fd = ::mkstemp(error_path);
    if (error_fd < 0)
        throw std::runtime_error("mkstemp failed");
    pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        ::dup2(pipe_fds[1], STDOUT_FILENO);
        ::dup2(error_fd, STDERR_FILENO);
        ::close(error_fd);
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        // The limit is set only in the child, so the test process itself can still write files of
        // any size.
        if (file_size_limit != 0) {
            // Past the limit a write fails with EFBIG instead of killing the program, just as a
            // full disk refuses it with ENOSPC.
            struct rlimit limit = {file_size_limit, file_size_limit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::signal(SIGXFSZ, SIG_IGN);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipe_fds[1]);
    merge_run run;
    char chunk[4096];
    // Reading stops at end of file, which comes only once every copy of the write end is closed:
    // the parent's just above, the child's when it exits.
    for (;;) {
        ssize_t got = ::read(pipe_fds[0], chunk, sizeof chunk);
        // An interrupted read is retried; any other error ends the loop just as end of file does.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        run.output.append(chunk, static_cast<size_t>(got));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    // waitpid is retried while a signal interrupts it, so the status is read only after the child
    // has really ended.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A program killed by signal 9 gives 137; a failed execv gives 127 through the _exit above;
    // exit(-1) gives 255.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    ::close(error_fd);
    {
        // The error file is read by name after the child has exited, so it holds everything the
        // program wrote to its standard error.
        std::ifstream in(error_path, std::ios::binary);
        run.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ::unlink(error_path);
    return run;
}

namespace {
void append(byte_vector& bytes, const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
}
// Writes `width` bytes, most significant first: 0x0354 with width 2 gives 0x03 then 0x54, since
// the cast keeps only the low 8 bits of each shift.
void append_big_endian(byte_vector& bytes, uint64_t value, int width) {
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<uint8_t>(value >> shift));
    }
}
}  // namespace

classic_header make_classic_header(const std::string& version_word, uint16_t part_marker,
                                   uint64_t declared_size, size_t lead) {
    static const uint8_t lead_bytes[] = {0x03, 0x03, 0x54, 0x01, 0x01, 0x01};
    classic_header header;
    byte_vector& bytes = header.bytes;
    // `lead` takes that many bytes from the six-byte table, so it ranges from 0 to 6.
    bytes.assign(lead_bytes, lead_bytes + lead);
    // Version, user and tablespace lines, then four number lines (as in real exports).
    append(bytes, version_word + "\nUSCOTT\nRUSERS\n2048\n0\n72\n0\n");
    // With lead 3 and "EXPORT:V11.02.00" the text takes 3 + 17 + 7 + 7 + 5 + 2 + 3 + 2 = 46 bytes,
    // so the block starts at 46 and the declared size, after three sets and the marker, at
    // block_offset + 8 = 54.
    header.block_offset = bytes.size();
    append_big_endian(bytes, 0x0354, 2);  // export session character set
    append_big_endian(bytes, 0x0354, 2);  // database character set
    append_big_endian(bytes, 0x07D0, 2);  // national character set
    append_big_endian(bytes, part_marker, 2);
    // For marker 32 the size is left out and the trailing text moves up by 8 bytes.
    if (part_marker != 32)
        append_big_endian(bytes, declared_size, 8);
    append(bytes, std::string(32, ' ') + "Thu Dec 11 12:00:00 2025EXPDAT.DMP");
    // Pads with zeros to exactly 256 bytes.
    bytes.resize(256, 0);
    return header;
}

byte_vector make_dump_part(const byte_vector& header, size_t zeros, const byte_vector& payload) {
    byte_vector bytes = header;
    // `zeros` of 0 puts the payload right after the header.
    bytes.resize(bytes.size() + zeros, 0);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

byte_vector make_payload(size_t count, char seed) {
    // Statement text with binary row bytes in between, zeros included: only the zeros right after
    // a later file's header are padding.
    std::string unit = std::string("TABLE \"T") + seed + "\"\nINSERT INTO \"T" + seed +
                       "\" VALUES (:1)\n" + std::string("\x01\x00\x00\xff\x0a", 5);
    byte_vector bytes;
    bytes.reserve(count);
    while (bytes.size() < count) {
        // The unit repeats and is cut at `count`: for seed 'A' it is 45 bytes, so 100 bytes hold
        // two whole units and the first 10 bytes of a third.
        bytes.push_back(static_cast<uint8_t>(unit[bytes.size() % unit.size()]));
    }
    return bytes;
}

void write_file(const std::filesystem::path& path, const byte_vector& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // The stream state is checked once, after the write, which covers both a failed open and a
    // short write.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

byte_vector read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    // In binary mode the iterators copy every byte, zeros and line ends included, unchanged.
    return byte_vector(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

scratch_folder::scratch_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "veltmerge_XXXXXX").string();
    // mkdtemp fills in the XXXXXX of `pattern` in place, which is why the pattern becomes m_path.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

scratch_folder::~scratch_folder() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_path, ignored);
}

std::vector<std::string> scratch_folder::file_names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_path)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator yields no set order, so sorting makes the list comparable with an
    // expected one.
    std::sort(names.begin(), names.end());
    return names;
}

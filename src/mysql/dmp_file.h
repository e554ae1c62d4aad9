// dmp_file: the output file of a MySQL dump script, a buffered byte stream whose every write is
// checked.
//
// Statements pass through a fixed buffer (256 KiB) to the file, so a table of any size is written
// with memory bounded by the buffer and the one statement being added; a statement larger than
// the buffer goes to the file directly. A script that cannot be created or written must never
// look like a success: the failing system call's reason is kept, every later write and close()
// raise it again, and close() also reports what the final flush and the closing of the file say
// (a full disk often shows only there).
//
// Owned by dmp_database; its recordsets borrow it while they write rows. One thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/tk_exception.h"

// The script file can no longer be written (it could not be created, or a write or the close
// failed). Level 1: no later statement can succeed, so the run stops rather than reporting the
// same failure for every row that follows.
class dmp_file_exception : public tk_exception {
public:
    explicit dmp_file_exception(std::string text) : tk_exception(std::move(text), 1) {}
};

class dmp_file {
public:
    static constexpr size_t buffer_size = 256 * 1024;

    // The path that names the standard output ("-"): the script goes to the descriptor given
    // to set_standard_output (the program's standard output unless its entry point moved it).
    static constexpr char16_t standard_output[] = u"-";
    // The descriptor a script named "-" is written to; the program's entry point sets it before
    // any script is made (one thread). The descriptor stays open: each script writes to a copy.
    static void set_standard_output(int fd);

    // Creates the file or truncates an existing one; "-" writes to the standard output (see
    // above). Throws dmp_file_exception naming the file and the system's reason when it cannot
    // be opened for writing.
    explicit dmp_file(std::u16string path);
    dmp_file(const dmp_file&) = delete;
    dmp_file& operator=(const dmp_file&) = delete;
    // Closes the file when close() was not called, reporting nothing (close() reports).
    ~dmp_file();

    // Appends the bytes exactly as given (NUL bytes included). Throws dmp_file_exception when
    // the file cannot take them, or when an earlier write already failed.
    void write(std::string_view bytes);
    // Writes the buffered bytes and closes the file. Throws dmp_file_exception when this or any
    // earlier write, or the close itself, failed. A second call does nothing.
    void close();

    bool is_open() const { return m_fd >= 0; }
    const std::u16string& path() const { return m_path; }
    // Bytes handed to write() so far.
    uint64_t size() const { return m_size; }

private:
    void flush();
    void write_through(const char* data, size_t size);
    [[noreturn]] void fail(const char* action, int error_number);
    [[noreturn]] void raise() const;

    std::u16string m_path;
    int m_fd = -1;
    std::vector<char> m_buffer;
    size_t m_used = 0;
    uint64_t m_size = 0;
    // The first failure's message; once set every operation raises it again.
    std::string m_error;
};

// ora_multi_file_source: the files of a Data Pump dump set seen as one dump.
//
// expdp writes a large export (FILESIZE=, DUMPFILE=exp%U.dmp) as a set of files. Every file opens
// with a header block of its own, and the data runs on across the files: file k's block 1 follows
// file k-1's last block. This source shows the set as the one dump the reader knows: the first
// file whole (its header block is the dump's header), then each later file without its header
// block, so a segment or a stream that crosses a file boundary reads as one run of bytes.
// Positions are 64-bit; position_of() turns a file's own offset (what the export job's master
// table records with the file's number) into a position of this source.
//
// Reads are positioned (pread) on descriptors that every source over the same set shares: reopen()
// gives a loader thread a source of its own for the price of one window, however many files the
// set has. Memory: one window of window_size bytes per source. A window never reaches over a file
// boundary; the base class reads across windows.
//
// A read that fails throws tk_exception (level 1, the errno as its code) whose text names the file
// it was reading; so does a file that became shorter than it was when it was opened. One thread
// per source; the shared descriptors are only read, and closed with the last source.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dumpreader/io/ora_byte_source.h"

class ora_multi_file_source : public ora_byte_source {
public:
    static constexpr size_t window_size = 1024 * 1024;

    // One file of the set, in the order the dump runs through them.
    struct file_spec {
        std::string path;   // UTF-8
        uint64_t skip = 0;  // bytes at its start that are not dump data: 0 for the first file,
                            // the header block for every later one
    };

    // Opens every file for reading. nullptr when one cannot be opened, is no regular file or is
    // shorter than its `skip`: errno tells why and `failed` names it.
    static std::unique_ptr<ora_multi_file_source> open(const std::vector<file_spec>& files,
                                                       std::string& failed);
    ~ora_multi_file_source() override;

    size_t file_count() const;
    const std::string& file_path(size_t index) const;
    // The position of the `index`-th file's first byte after its skip.
    uint64_t file_start(size_t index) const;
    // The position of byte `offset` of the `index`-th file; false when that byte lies in the file's
    // header block (a later file's) or past its end.
    bool position_of(size_t index, uint64_t offset, uint64_t& position) const;
    // The file that holds `position` (the last one for a position at or past the end).
    size_t file_at(uint64_t position) const;

    // Shares the descriptors; a window of its own, at position 0.
    std::unique_ptr<ora_byte_source> reopen() const override;

protected:
    uint64_t load(uint64_t pos, const uint8_t*& begin, const uint8_t*& end) override;

private:
    struct part {
        std::string path;
        int fd = -1;
        uint64_t skip = 0;
        uint64_t start = 0;   // position of its first dump byte
        uint64_t length = 0;  // its dump bytes (the file's size less the skip)
    };
    struct shared_parts {
        std::vector<part> parts;
        ~shared_parts();
    };

    ora_multi_file_source(std::shared_ptr<const shared_parts> parts, uint64_t size);

    std::shared_ptr<const shared_parts> m_parts;
    std::unique_ptr<uint8_t[]> m_buffer;
};

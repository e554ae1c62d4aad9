// ora_kgc_source: the plain bytes of compressed streams, read as an ora_byte_source.
//
// A compressed table segment's row data (and a compressed document) is one or more streams back
// to back in the dump, each starting on the byte after the previous one's padding, that together
// decode to the plain size the segment header gives. This source hands out those plain bytes at
// plain positions 0 to size(), so the row decoders read them exactly as they read plain row data.
//
// Reading forward decodes as it goes, one block (at most 1 MB) at a time; the window handed out
// is the current block with up to 64 KB of the block before it, so that the table cursor's short
// steps back across a block boundary cost nothing. Every decoded block's place in the compressed
// input is remembered, so a seek anywhere else (back to a table's first row, or forward to a
// block decoded before) decodes that one block again. Memory: one block and its tail, the
// decoder's arrays, and 32 bytes per megabyte of plain text for the block list.
//
// Checks: a stream that does not start with KGC where one must start; the decoded total against
// the plain size, short or long (when the streams run out before it, or go on past it, including
// a further block or, within a given compressed length, a further stream after the last byte);
// and every check of kgc_decoder. Each failure is a tk_exception of level 0 named after the file,
// the position and the object (kgc_labels), thrown by the read that needs the bytes; reads before
// the failing block still work, reads at or after it throw the same error again. A failing read
// of the underlying source comes through as it throws it (level 1).
//
// Owns the underlying source. One thread at a time; reopen() gives an independent twin for
// another thread.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "dumpreader/io/ora_byte_source.h"
#include "dumpreader/pump/kgc_decoder.h"
#include "toolkit/tk_exception.h"

class ora_kgc_source : public ora_byte_source {
public:
    // The plain size when the segment does not give it (23ai `15 24` segments).
    static constexpr uint64_t unknown_size = std::numeric_limits<uint64_t>::max();
    // The bytes of the previous block kept in the window for steps back.
    static constexpr size_t kept_tail = 64 * 1024;

    // The streams that start at `start` of `input`. `compressed_length` is their total length
    // in the input, or 0 when the segment leaves it open: then streams follow each other until
    // the plain size is reached. `plain_size` is what they decode to; with unknown_size the
    // streams are those that follow each other (within the compressed length, when given) and
    // are decoded once here to learn the size; should one be damaged, the size reaches one byte
    // past the blocks before the damage, so that a reader that goes on meets the error instead
    // of an early end. Throws only what the underlying source throws.
    static std::unique_ptr<ora_kgc_source> open(std::unique_ptr<ora_byte_source> input,
                                                uint64_t start, uint64_t compressed_length,
                                                uint64_t plain_size, kgc_labels labels);
    ~ora_kgc_source() override;

    // A twin over a reopened underlying source, at position 0; nullptr when the underlying
    // source cannot be reopened.
    std::unique_ptr<ora_byte_source> reopen() const override;

    // How many blocks have been decoded so far, repeats included (what a seek costs).
    uint64_t blocks_decoded() const { return m_blocks_decoded; }

protected:
    uint64_t load(uint64_t pos, const uint8_t*& begin, const uint8_t*& end) override;

private:
    // Where a block lies: the stream it belongs to, its first bit, its first plain byte.
    struct block_place {
        uint64_t stream = 0;
        kgc_mark mark;
        uint64_t plain = 0;
    };

    ora_kgc_source(std::unique_ptr<ora_byte_source> input, uint64_t start,
                   uint64_t compressed_length, uint64_t plain_size, bool size_known,
                   kgc_labels labels);

    uint64_t data_end() const;
    void decode_after_current();
    void decode_at(size_t index);
    void check_last_block();
    void check_again(size_t index, size_t size);
    [[noreturn]] void fail_from(uint64_t plain, uint64_t position, const std::string& what);
    [[noreturn]] void fail_from(uint64_t plain, const tk_exception& error);

    std::unique_ptr<ora_byte_source> m_input;
    uint64_t m_start;
    uint64_t m_compressed;
    bool m_size_known;
    kgc_decoder m_decoder;

    std::unique_ptr<uint8_t[]> m_buffer;  // kept_tail bytes, then one block
    std::vector<block_place> m_blocks;    // every block decoded, in order
    uint64_t m_decoded_end = 0;           // the plain end of the last block in m_blocks
    static constexpr size_t no_block = std::numeric_limits<size_t>::max();
    size_t m_current = no_block;  // the block in the buffer (an index of m_blocks)
    size_t m_current_size = 0;
    size_t m_kept = 0;  // bytes of the block before it kept in front of it
    uint64_t m_blocks_decoded = 0;

    std::optional<tk_exception> m_error;
    uint64_t m_error_from = 0;  // plain positions from here on throw m_error
};

// kgc_decoder: turns Data Pump's compressed streams ("KGC") back into their plain bytes.
//
// Data Pump compresses its metadata documents by default and, with COMPRESSION=ALL, the row data
// of every table. A stream is `KGC 80 01`, then one or more blocks of at most max_block plain
// bytes, then `END` and zero bits up to a byte boundary (docs/dump_format.md, "Compressed
// streams"). A block is Huffman-coded move-to-front output with runs of the front byte, over an
// order-2 sort of its plain text; the decoder undoes the three in turn, one block at a time.
//
// The decoder reads the compressed bytes from a borrowed ora_byte_source, from a stream's first
// byte up to a given end, and writes each block's plain text into the caller's buffer. It keeps
// no plain text of its own beyond the block being decoded, so a caller can take a stream of any
// size block by block; block_start() and resume() let it decode a block again later without the
// blocks before it (blocks share nothing but the bit stream). Memory: one block of move-to-front
// output, two 64 K-entry count arrays, the Huffman tables and a 64 KB input buffer, about 1.6 MB
// whatever the stream's size.
//
// Every block is checked: the table count, code lengths, selectors, symbols and runs against the
// format's limits, the inverse sort's consistency, and the block's first two and last two plain
// bytes against the four check bytes of its header. A stream has no length field and no checksum
// of its own: a caller that knows the plain size (a segment header does) must compare it.
//
// Errors: damage is a tk_exception of level 0 (the item the stream belongs to failed; the rest of
// the dump goes on) whose text names the file, the stream's offset, the object and what is lost,
// from the kgc_labels given at construction. A failing read of the source comes through as the
// source throws it (tk_exception_ex, level 1). After an error next_block returns 0 (and ended()
// stays false) until the decoder is started again.
//
// One thread at a time; the source must outlive the stream's decoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class ora_byte_source;

// What a message about a damaged stream names.
struct kgc_labels {
    std::string file;         // the dump file, as the user named it
    std::string object;       // what the stream holds: "table ISA.TABLE1"
    std::string consequence;  // what is lost: "its rows from there on are not converted"
};

// A place in the compressed input: a position of the source and a bit of that byte (0 is the
// most significant bit, the first one read).
struct kgc_mark {
    uint64_t byte = 0;
    uint32_t bit = 0;
};

class kgc_decoder {
public:
    // The largest block Oracle writes (1 MB); a block that would decode to more is damage.
    static constexpr size_t max_block = 1024 * 1024;
    // `KGC 80 01`: the bytes every stream starts with.
    static constexpr size_t magic_size = 5;
    static constexpr uint8_t magic[magic_size] = {'K', 'G', 'C', 0x80, 0x01};

    explicit kgc_decoder(kgc_labels labels);
    ~kgc_decoder();
    kgc_decoder(const kgc_decoder&) = delete;
    kgc_decoder& operator=(const kgc_decoder&) = delete;

    const kgc_labels& labels() const { return m_labels; }

    // Whether the bytes at `pos` of `input` are a stream's first bytes. Moves the source.
    static bool starts_stream(ora_byte_source& input, uint64_t pos);

    // Begins the stream whose first byte is at `pos` of `input`. The stream must end at or
    // before `end` (the end of the data it lies in, at most the source's size): it is read no
    // further, and a stream that needs more is cut short. Throws (level 0) when the bytes at
    // `pos` are not a stream's start.
    void start(ora_byte_source& input, uint64_t pos, uint64_t end);
    // Begins again at a block of the stream that starts at `stream_pos`, as block_start() gave
    // it when that block was decoded.
    void resume(ora_byte_source& input, uint64_t stream_pos, kgc_mark block, uint64_t end);

    // Decodes the next block of the stream into `out`, which has room for max_block bytes, and
    // returns its size (at least 1); 0 once the stream's END has been read. Throws (level 0) on
    // damage.
    size_t next_block(uint8_t* out);

    // After a block: whether the stream's END comes next, so that the next next_block returns 0
    // without writing to its buffer. Reads nothing; throws (level 0) when the input ends before
    // the marker would.
    bool end_follows();

    // Where the stream begins, and where the latest block returned by next_block began.
    uint64_t stream_start() const { return m_stream_start; }
    kgc_mark block_start() const { return m_block_start; }
    // Once next_block returned 0: the byte after the stream's padding, where a stream that
    // follows it starts.
    bool ended() const { return m_ended; }
    uint64_t stream_end() const { return m_stream_end; }

    // The whole plain text of the stream at `pos` (start, then every block); stream_end() tells
    // where it ended. For small streams (metadata documents): the text is held whole, and a
    // stream that would decode to more than `limit` bytes fails (level 0), since a few damaged
    // bytes can claim many blocks of runs.
    static constexpr size_t default_text_limit = 64 * 1024 * 1024;
    std::string decode_stream(ora_byte_source& input, uint64_t pos, uint64_t end,
                              size_t limit = default_text_limit);

    // The text of a damage error at `position` of the input: `what` says what was found there.
    // For callers that check what the decoder cannot (a segment's plain size).
    std::string damage_text(uint64_t position, const std::string& what) const;
    // A count as the messages write it: 13,959,594.
    static std::string grouped(uint64_t value);

private:
    struct huffman_table;
    class bit_reader;

    [[noreturn]] void fail(const std::string& what);
    void begin_at(ora_byte_source& input, uint64_t stream_pos, kgc_mark mark, uint64_t end);
    uint32_t decode_symbols();
    void read_tables();
    void invert(uint32_t n, uint8_t* out);

    kgc_labels m_labels;
    std::unique_ptr<bit_reader> m_bits;
    std::unique_ptr<huffman_table[]> m_tables;
    int m_table_count = 0;
    std::unique_ptr<uint8_t[]> m_selectors;
    uint32_t m_selector_count = 0;
    // The block's move-to-front output (max_block bytes) after mtf_lead zero bytes, which the
    // inverse sort may read before its first entry.
    static constexpr size_t mtf_lead = 1;
    std::unique_ptr<uint8_t[]> m_mtf_out_storage;
    std::unique_ptr<uint32_t[]> m_context_start;  // 65536: where each context's entries begin
    // 65536: the walk's place in each context (plus one), with the byte there in the top 8 bits
    std::unique_ptr<uint32_t[]> m_context_next;
    uint32_t m_byte_count[256] = {};  // how often each byte stands in the move-to-front output
    uint8_t m_check[4] = {};  // the block's last, second-to-last, first and second plain bytes

    uint64_t m_stream_start = 0;
    kgc_mark m_block_start;
    bool m_started = false;
    bool m_ended = false;
    uint64_t m_stream_end = 0;
};

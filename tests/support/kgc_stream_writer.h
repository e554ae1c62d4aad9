// kgc_stream_writer: writes Data Pump's compressed streams ("KGC") as Oracle writes them, so that
// tests reach what the real dumps do not: every table count, long runs, tiny texts, blocks of
// exactly the largest size, several blocks and several streams.
//
// The encoder does the decoder's steps backwards: per block an order-2 sort of the plain text
// (each byte sorted by the two bytes after it, ties in text order), move-to-front over the bytes
// 0 to 255, runs of the front byte as RUNA/RUNB digits, and 2 to 6 Huffman tables chosen per
// group of 50 symbols by a few rounds of refinement (as bzip2 does), each table's code lengths
// limited to a settable bound. An empty text is a stream without blocks.
//
// kgc_stream_layout tells where each block's parts start (as bit positions from the stream's
// first byte), for tests that damage one of them.
//
// Plain functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

struct kgc_writer_settings {
    size_t block_size = 1024 * 1024;  // plain bytes per block (the last one may hold fewer)
    int tables = 6;                   // Huffman tables per block; the writer takes 2 to 6
    int max_code_length = 17;         // the longest code the tables may hold
    // When it holds 258 lengths, every table gets exactly these (0 to 31, even values the
    // format forbids), instead of lengths fitted to the symbols: for long codes and damage.
    std::vector<uint8_t> fixed_lengths;
};

struct kgc_block_layout {
    uint64_t header_bit = 0;   // HDR
    uint64_t check_bit = 0;    // the four check bytes
    uint64_t tables_bit = 0;   // the table count, then the selector count and the selectors
    uint64_t lengths_bit = 0;  // the code lengths of the first table
    uint64_t symbols_bit = 0;  // the first Huffman-coded symbol
    uint64_t end_bit = 0;      // after the end-of-block symbol
    size_t plain_size = 0;
    size_t symbols = 0;  // including the end-of-block symbol
};

struct kgc_stream_layout {
    std::vector<kgc_block_layout> blocks;
    uint64_t end_marker_bit = 0;  // END
};

// One stream holding `text`.
std::vector<uint8_t> kgc_write_stream(std::string_view text,
                                      const kgc_writer_settings& settings = {},
                                      kgc_stream_layout* layout = nullptr);

// The order-2 sort of one block's text: each byte, sorted by the two bytes after it (the text
// taken as cyclic), ties in text order.
std::vector<uint8_t> kgc_sort_block(std::string_view block);

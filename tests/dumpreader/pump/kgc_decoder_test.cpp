// The decoder of compressed streams on streams made by the tests' encoder: round trips over a
// table of texts and settings (every table count, runs, tiny texts, blocks of the largest size,
// long codes), and damage in the manner of leveldb's log_test: a stream is written, damaged at a
// known part (a flipped bit, a cut, a field set out of its range), and each case asserts the
// error's type, level and message. Nothing may crash, hang or read outside the input.
#include "dumpreader/pump/kgc_decoder.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "dumpreader/io/ora_memory_source.h"
#include "tests/dumpreader/dump_test_harness.h"
#include "tests/dumpreader/pump/kgc_damage_checks.h"
#include "tests/support/dump_damage.h"
#include "tests/support/kgc_stream_writer.h"

namespace {

// One block's plain bytes at most, the 1,048,576 the damage messages quote. The block buffers
// below are sized to it.
constexpr size_t k_max = kgc_decoder::max_block;

// The file, object and loss each damage message carries. expect_item_damage looks for this wording
// with table TABLE1.
const kgc_labels k_labels{"/x/exp01.dmp", "table ISA.TABLE1",
                          "its rows from there on are not converted"};

std::string as_text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Text like a table segment's row data: row pieces of numbers and names.
std::string row_text(size_t size, uint32_t seed = 1) {
    // A fixed seed makes every run produce the same text, and so the same stream and layout.
    std::mt19937 random(seed);
    static const char* const names[] = {"SMITH", "ALLEN", "WARD", "JONES", "MARTIN", "BLAKE"};
    std::string out;
    for (uint32_t row = 1; out.size() < size; ++row) {
        const std::string id = std::to_string(row);
        const std::string name = names[random() % 6];
        // Each row piece is 3C 00, a length byte of 6 plus the id and name lengths, 02, then the
        // length-prefixed id and name. For example, row 7 with WARD is 3C 00 0B 02 01 '7' 04
        // "WARD".
        out += '\x3C';
        out += '\x00';
        out += static_cast<char>(6 + id.size() + name.size());
        out += '\x02';
        out += static_cast<char>(id.size());
        out += id;
        out += static_cast<char>(name.size());
        out += name;
    }
    // The last row piece is cut so the text has exactly `size` bytes.
    out.resize(size);
    return out;
}

std::string random_text(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::string out(size, '\0');
    // Each byte takes the low 8 bits of a 32-bit random number, giving text with little to
    // compress.
    for (char& c : out) c = static_cast<char>(random());
    return out;
}

std::string all_bytes() {
    std::string out;
    for (int i = 0; i < 256; ++i) out += static_cast<char>(i);
    return out;
}

// Decodes the stream at `pos` of `bytes` block by block.
struct decoded {
    std::string text;
    // The plain size of each block in decoding order, compared with the sizes the writer recorded
    // in its layout.
    std::vector<size_t> blocks;
    // The offset just past the stream, read after its last block.
    uint64_t end = 0;
};

// Decodes from `pos` up to the end of the bytes through a source with the given window. The buffer
// holds k_max bytes because next_block may fill a whole block of the largest size.
decoded decode(const std::string& bytes, uint64_t pos = 0, size_t window = 0) {
    ora_memory_source source(bytes, window);
    kgc_decoder decoder(k_labels);
    decoder.start(source, pos, source.size());
    decoded d;
    std::vector<uint8_t> block(k_max);
    // next_block returns 0 once the stream's END has been read, which ends the loop.
    while (const size_t n = decoder.next_block(block.data())) {
        d.text.append(reinterpret_cast<const char*>(block.data()), n);
        d.blocks.push_back(n);
    }
    d.end = decoder.stream_end();
    return d;
}

thrown decode_damaged(const std::vector<uint8_t>& bytes) {
    // catch_thrown records the type, level and text of whatever decode throws, or type "none" when
    // it returns normally.
    return catch_thrown([&] { decode(as_text(bytes)); });
}

// Lengths 1 to 12 for the first symbols and 20 for the other 246: a valid (incomplete) code
// whose long codes go past the decoder's first-bits lookup.
std::vector<uint8_t> long_code_lengths() {
    // The lengths give a Kraft sum of (1 − 2^-12) + 246·2^-20, just under 1. The code is therefore
    // valid and incomplete, and its 20-bit codes are the longest allowed.
    std::vector<uint8_t> lengths(258, 20);
    for (int s = 0; s < 12; ++s) lengths[size_t(s)] = static_cast<uint8_t>(s + 1);
    return lengths;
}

struct round_trip_case {
    const char* name;
    std::string text;
    kgc_writer_settings settings;
};

kgc_writer_settings with_tables(int tables) {
    kgc_writer_settings s;
    s.tables = tables;
    return s;
}

kgc_writer_settings with_blocks(size_t block_size, int tables = 6) {
    kgc_writer_settings s;
    s.block_size = block_size;
    s.tables = tables;
    return s;
}

std::vector<round_trip_case> round_trip_cases() {
    std::vector<round_trip_case> cases{
        {"one byte", "x", {}},
        {"two bytes", "xy", {}},
        {"two equal bytes", "zz", {}},
        {"three bytes", "abc", with_tables(2)},
        {"every byte value", all_bytes() + all_bytes(), {}},
        {"a single repeated byte", std::string(5000, 'A'), {}},
        {"zero bytes", std::string(70000, '\0'), with_tables(3)},
        // A run of 600,000 is a chain of twenty RUNA/RUNB digits.
        {"long runs", std::string(600000, 'r') + "x" + std::string(333333, 's'), {}},
        {"random bytes", random_text(200000, 7), {}},
        {"row data in one block", row_text(900000), {}},
        {"a block of exactly the largest size", row_text(k_max), {}},
        {"two blocks of the largest size", row_text(2 * k_max, 3), {}},
        {"a block of the largest size that is one run", std::string(k_max, '\xFF'), {}},
        {"many small blocks", row_text(20000, 4), with_blocks(997)},
        {"blocks of one and two bytes", "abcdefg", with_blocks(2)},
        {"blocks of one byte", "abc", with_blocks(1)},
        {"long codes", row_text(50000, 5), {}},
        {"an empty text", "", {}},
    };
    // Each table count from 2 to 6 on its own. The second case spreads 60,000 bytes over
    // 12,345-byte blocks: four full blocks and one of 10,620.
    for (int t = 2; t <= 6; ++t) {
        cases.push_back({"table count", row_text(150000, uint32_t(t)), with_tables(t)});
        cases.push_back({"table count, several blocks",
                         random_text(30000, uint32_t(t)) + row_text(30000), with_blocks(12345, t)});
    }
    for (round_trip_case& c : cases) {
        // Matched by name after the list is built, so only that case writes with the fixed
        // long-code lengths instead of those the writer would choose.
        if (std::string(c.name) == "long codes")
            c.settings.fixed_lengths = long_code_lengths();
    }
    return cases;
}

}  // namespace

TEST(kgc_decoder, round_trips_every_text_and_setting_block_by_block) {
    for (const round_trip_case& c : round_trip_cases()) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.settings.tables) + " tables");
        kgc_stream_layout layout;
        const std::string bytes = as_text(kgc_write_stream(c.text, c.settings, &layout));
        const decoded d = decode(bytes);
        EXPECT_TRUE(d.text == c.text) << "the decoded text differs";
        // The end offset equals the stream's size: the decoder used every byte, END and padding
        // included, and nothing more.
        EXPECT_EQ(d.end, bytes.size());
        std::vector<size_t> expected_blocks;
        for (const kgc_block_layout& b : layout.blocks) expected_blocks.push_back(b.plain_size);
        EXPECT_EQ(d.blocks, expected_blocks);
    }
}

TEST(kgc_decoder, reads_a_stream_inside_other_bytes_through_small_windows) {
    const std::string text = row_text(300000, 9);
    const std::string stream = as_text(kgc_write_stream(text, with_blocks(100000, 4)));
    const std::string before(1234, '\x5A');
    // The bytes after the stream begin with "KGC", yet the end must fall exactly at the stream's
    // last byte.
    const std::string after = "KGC and more bytes that belong to whatever follows";
    const std::string bytes = before + stream + after;
    for (size_t window : {size_t(0), size_t(7), size_t(4096)}) {
        SCOPED_TRACE(window);
        const decoded d = decode(bytes, before.size(), window);
        EXPECT_TRUE(d.text == text);
        EXPECT_EQ(d.end, before.size() + stream.size());
    }
}

TEST(kgc_decoder, a_whole_stream_stops_at_the_size_the_caller_takes) {
    const std::string text = row_text(30000, 13);
    const std::string bytes = as_text(kgc_write_stream(text, with_blocks(10000, 2)));
    ora_memory_source source(bytes);
    kgc_decoder decoder(k_labels);
    // decode_stream's last argument caps the plain bytes. 30,000 matches the text. 29,999 is one
    // short, which throws the item's damage error naming that cap rather than returning a
    // shortened text.
    EXPECT_TRUE(decoder.decode_stream(source, 0, bytes.size(), 30000) == text);
    const thrown t = catch_thrown([&] { decoder.decode_stream(source, 0, bytes.size(), 29999); });
    expect_item_damage(t, "TABLE1", {"more than the 29,999 plain bytes a document may have"});
}

TEST(kgc_decoder, resumes_at_a_block_without_the_blocks_before_it) {
    const std::string text = row_text(50000, 11) + random_text(30000, 12);
    // 80,000 bytes in 9,000-byte blocks make nine blocks: eight full ones and a last one of 8,000.
    const std::string bytes = as_text(kgc_write_stream(text, with_blocks(9000, 5)));
    ora_memory_source source(bytes);
    kgc_decoder decoder(k_labels);
    decoder.start(source, 0, source.size());
    std::vector<uint8_t> block(k_max);
    std::vector<kgc_mark> marks;
    while (decoder.next_block(block.data()) != 0) marks.push_back(decoder.block_start());
    ASSERT_EQ(marks.size(), 9u);
    // Out-of-order resumes, including the first and last blocks, show that a block decodes without
    // the ones before it. Block 8 gives min(9000, 80000 − 72000) = 8,000 bytes.
    for (size_t i : {size_t(5), size_t(0), size_t(8), size_t(3)}) {
        SCOPED_TRACE(i);
        decoder.resume(source, 0, marks[i], source.size());
        const size_t n = decoder.next_block(block.data());
        ASSERT_EQ(n, std::min<size_t>(9000, text.size() - i * 9000));
        EXPECT_TRUE(std::string(reinterpret_cast<const char*>(block.data()), n) ==
                    text.substr(i * 9000, n));
    }
}

TEST(kgc_decoder, damage_gives_a_clear_error_of_the_item) {
    const std::string text = row_text(40000, 21);
    kgc_writer_settings settings = with_blocks(15000, 4);
    kgc_stream_layout layout;
    const std::vector<uint8_t> good = kgc_write_stream(text, settings, &layout);
    const kgc_block_layout& b0 = layout.blocks[0];
    const kgc_block_layout& b1 = layout.blocks[1];
    // Sets `bits` bits at bit position `at` to `value`.
    auto set_bits = [](std::vector<uint8_t>& bytes, uint64_t at, int bits, uint32_t value) {
        for (int i = 0; i < bits; ++i) {
            const uint64_t p = at + uint64_t(i);
            const auto mask = static_cast<uint8_t>(0x80 >> (p % 8));
            if ((value >> (bits - 1 - i)) & 1)
                bytes[p / 8] |= mask;
            else
                bytes[p / 8] &= static_cast<uint8_t>(~mask);
        }
    };
    auto flip_bit = [](std::vector<uint8_t>& bytes, uint64_t at) {
        damage_flip_byte(bytes, at / 8, static_cast<uint8_t>(0x80 >> (at % 8)));
    };
    // Makes the writer itself produce out-of-range streams, for damage that editing a few bits
    // cannot give.
    auto written_with = [&](std::function<void(kgc_writer_settings&)> change) {
        kgc_writer_settings s = settings;
        change(s);
        return kgc_write_stream(text, s);
    };

    struct damage_case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<const char*> fragments;  // one of them is in the message (any when none)
    };
    std::vector<damage_case> cases;
    auto add = [&](const char* name, std::function<void(std::vector<uint8_t>&)> damage,
                   std::vector<const char*> fragments) {
        // Each case damages its own copy of the good stream.
        std::vector<uint8_t> bytes = good;
        damage(bytes);
        cases.push_back({name, std::move(bytes), std::move(fragments)});
    };
    add("not a stream", [](auto& b) { damage_overwrite(b, 0, "KGD"); }, {"not KGC 80 01"});
    // Byte 4 is the last of the five bytes K G C 80 01, so changing it gives the same message as a
    // wrong first byte.
    add("an unknown second byte", [](auto& b) { damage_set_byte(b, 4, 2); }, {"not KGC 80 01"});
    add("a flipped bit in the first HDR", [&](auto& b) { flip_bit(b, b0.header_bit + 3); },
        {"neither a block (HDR) nor the stream's END"});
    add("a flipped bit in the second HDR", [&](auto& b) { flip_bit(b, b1.header_bit + 20); },
        {"neither a block (HDR) nor the stream's END"});
    add("a flipped bit in END", [&](auto& b) { flip_bit(b, layout.end_marker_bit + 9); },
        {"neither a block (HDR) nor the stream's END"});
    // Bit 8k+7 is the lowest bit of check byte k, so each of the four check bytes is hit once.
    // Either of the two messages may report it.
    for (int k = 0; k < 4; ++k) {
        add("a flipped check byte",
            [&](auto& b) { flip_bit(b, b1.check_bit + uint64_t(8 * k + 7)); },
            {"differ from its check bytes", "do not invert"});
    }
    // The 3 bits at tables_bit hold the table count: 1 and 7 lie outside 2 to 6.
    add("one table", [&](auto& b) { set_bits(b, b0.tables_bit, 3, 1); },
        {"1 Huffman tables, not 2 to 6"});
    add("seven tables", [&](auto& b) { set_bits(b, b1.tables_bit, 3, 7); },
        {"7 Huffman tables, not 2 to 6"});
    // The 15 bits after the table count hold the selector count. 0 is reported directly, while 1
    // leaves groups without a selector and shifts the parse of everything after it.
    add("no selectors", [&](auto& b) { set_bits(b, b0.tables_bit + 3, 15, 0); },
        {"without selectors"});
    // Damage that changes how the bits after it parse may be caught by any of the checks.
    add("fewer selectors than groups", [&](auto& b) { set_bits(b, b0.tables_bit + 3, 15, 1); }, {});
    // Four set bits at the first selector, right after the 3-bit and 15-bit counts, point past the
    // block's 4 tables.
    add("a selector past the tables", [&](auto& b) { set_bits(b, b0.tables_bit + 18, 4, 0xF); },
        {"a selector beyond the block's 4 tables"});
    add("a flipped bit in the code lengths", [&](auto& b) { flip_bit(b, b0.lengths_bit + 40); },
        {});
    // Flips at the first symbol bit, 1000 bits in, and 30 bits before the first block ends.
    for (uint64_t at : {uint64_t(0), uint64_t(1000), b0.end_bit - b0.symbols_bit - 30}) {
        add("a flipped bit in the symbols", [&](auto& b) { flip_bit(b, b0.symbols_bit + at); }, {});
    }
    // Byte 3 cuts inside the five magic bytes, which gives "not KGC 80 01". The other cuts fall in
    // the check bytes, the code lengths, the symbols, at the second header, in its symbols, and at
    // END's byte.
    const uint64_t cuts[] = {3,
                             b0.check_bit / 8 + 1,
                             b0.lengths_bit / 8 + 2,
                             b0.symbols_bit / 8 + 100,
                             b1.header_bit / 8,
                             b1.symbols_bit / 8 + 5,
                             layout.end_marker_bit / 8};
    for (uint64_t cut : cuts) {
        add("a cut stream", [&](auto& b) { damage_truncate(b, cut); },
            {cut < 5 ? "not KGC 80 01" : "the stream is cut short"});
    }
    cases.push_back({"a code length of 21",
                     written_with([](auto& s) {
                         s.fixed_lengths = std::vector<uint8_t>(258, 9);
                         s.fixed_lengths[100] = 21;
                     }),
                     {"a Huffman code length of 21, not 1 to 20"}});
    cases.push_back({"a code length of 0",
                     written_with([](auto& s) { s.fixed_lengths = std::vector<uint8_t>(258, 0); }),
                     {"a Huffman code length of 0, not 1 to 20"}});
    // 258 codes of 8 bits have a Kraft sum of 258/256, more than the 256 codes 8 bits can hold.
    cases.push_back({"more codes than bits allow",
                     written_with([](auto& s) { s.fixed_lengths = std::vector<uint8_t>(258, 8); }),
                     {"code lengths that do not form a code"}});
    {
        // A text whose END leaves padding bits in the last byte.
        std::string t = "padding";
        kgc_stream_layout l;
        std::vector<uint8_t> b = kgc_write_stream(t, {}, &l);
        while ((l.end_marker_bit + 24) % 8 == 0) b = kgc_write_stream(t += "!", {}, &l);
        b.back() |= 1;
        cases.push_back({"padding that is not zero", b, {"padding bits after the stream's END"}});
    }
    // The encoder writes blocks above the largest size when asked to.
    cases.push_back({"a run past the largest block",
                     kgc_write_stream(std::string(k_max + 500000, 'r'), with_blocks(2 * k_max)),
                     {"a run longer than a block's 1,048,576 bytes"}});
    cases.push_back({"a block past the largest size",
                     kgc_write_stream(row_text(k_max + 20), with_blocks(2 * k_max)),
                     {"a block of more than 1,048,576 bytes"}});

    for (const damage_case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_item_damage(decode_damaged(c.bytes), "TABLE1", c.fragments);
    }
}

TEST(kgc_decoder, a_message_names_the_file_the_stream_and_the_object) {
    kgc_stream_layout layout;
    const std::string stream = as_text(kgc_write_stream("some text", {}, &layout));
    // The stream starts 1,234,567 bytes into the data, so both the damage position and the
    // stream's start are far from 0.
    std::string bytes = std::string(1234567, '\0') + stream;
    bytes[1234567 + 8] ^= 0x01;  // the check byte of the last plain byte
    const thrown t = catch_thrown([&] { decode(bytes, 1234567); });
    // Found once the block's symbols are read: at the byte after them.
    const uint64_t at = 1234567 + layout.blocks[0].end_bit / 8;
    // Both offsets are written with thousands separators; grouped gives the same form for the
    // expected position.
    EXPECT_EQ(t.text,
              "The compressed data of table ISA.TABLE1 in /x/exp01.dmp is damaged at byte " +
                  kgc_decoder::grouped(at) +
                  " (in the stream that starts at byte 1,234,567: a block whose plain bytes "
                  "differ from its check bytes): its rows from there on are not converted.");
    // Without labels the message falls back to "the dump" and "what it holds is not converted".
    kgc_decoder bare(kgc_labels{});
    EXPECT_EQ(bare.damage_text(12, "what was found"),
              "The compressed stream in the dump is damaged at byte 12 (in the stream that starts "
              "at byte 0: what was found): what it holds is not converted.");
}

// Every single flipped bit of a small stream: the text comes back or the item fails, nothing
// else (run under AddressSanitizer, this is the reads-stay-inside check).
TEST(kgc_decoder, every_flipped_bit_decodes_or_fails_cleanly) {
    const std::string text = row_text(3000, 31) + random_text(200, 32);
    // 3,200 bytes in 1,700-byte blocks make two blocks, so both blocks and the END are flipped
    // through.
    const std::vector<uint8_t> good = kgc_write_stream(text, with_blocks(1700, 3));
    size_t failed = 0;
    for (uint64_t bit = 0; bit < good.size() * 8; ++bit) {
        std::vector<uint8_t> bytes = good;
        // Each flip is made on a fresh copy, so every case has exactly one damaged bit.
        bytes[bit / 8] ^= static_cast<uint8_t>(0x80 >> (bit % 8));
        const thrown t = decode_damaged(bytes);
        // "none" means the damaged stream decoded without error. The text is not compared, since a
        // flip in the symbols may give other bytes that pass every check.
        if (t.type == "none")
            continue;
        ++failed;
        // ASSERT stops at the first bit that fails any other way, naming the bit and the message.
        ASSERT_EQ(t.type, "tk_exception") << "bit " << bit << ": " << t.text;
        ASSERT_EQ(t.level, 0) << "bit " << bit << ": " << t.text;
    }
    // Most flips are caught (about nine in ten here); the format has no checksum, so a flip in
    // the symbols can give other bytes that pass every check.
    EXPECT_GT(failed, good.size() * 8 * 3 / 4);
}

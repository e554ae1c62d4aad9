// ora_kgc_source on streams made by the tests' encoder: the plain bytes of several streams back
// to back read across blocks and streams, seeks back and forth and what they cost, the plain
// size learnt when the segment does not give it, a wrong plain size, a missing or damaged stream
// (the blocks before the damage still read), and a twin reading on another thread.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "dumpreader/io/ora_memory_source.h"
#include "dumpreader/pump/ora_kgc_source.h"
#include "tests/dumpreader/dump_test_harness.h"
#include "tests/dumpreader/pump/kgc_damage_checks.h"
#include "tests/support/kgc_stream_writer.h"

namespace {

const kgc_labels k_labels{"/x/exp01.dmp", "table ISA.TABLE2",
                          "its rows from there on are not converted"};

std::string text_of(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::string out;
    while (out.size() < size) {
        out += "<\x01\x02" + std::to_string(random() % 100000) + "NAME" +
               std::string(random() % 5, static_cast<char>('a' + random() % 3));
    }
    out.resize(size);
    return out;
}

std::string stream_of(const std::string& text, size_t block_size, int tables = 4) {
    kgc_writer_settings s;
    s.block_size = block_size;
    s.tables = tables;
    const std::vector<uint8_t> bytes = kgc_write_stream(text, s);
    return std::string(bytes.begin(), bytes.end());
}

// A segment's row data: three streams back to back after `lead` other bytes, then `tail`.
struct segment {
    std::string plain;
    std::string bytes;
    uint64_t start = 0;
    uint64_t compressed = 0;
};

segment three_streams(const std::string& tail = std::string(40, '\0')) {
    segment s;
    const std::string parts[] = {text_of(70000, 1), text_of(25000, 2), text_of(130001, 3)};
    const size_t block_sizes[] = {16384, 100000, 30000};
    s.bytes = std::string(777, '\x11');
    s.start = s.bytes.size();
    for (int i = 0; i < 3; ++i) {
        s.plain += parts[i];
        s.bytes += stream_of(parts[i], block_sizes[i], 2 + i);
    }
    s.compressed = s.bytes.size() - s.start;
    s.bytes += tail;
    return s;
}

std::unique_ptr<ora_kgc_source> open_source(const segment& s, uint64_t compressed, uint64_t plain,
                                            size_t window = 0) {
    return ora_kgc_source::open(std::make_unique<ora_memory_source>(s.bytes, window), s.start,
                                compressed, plain, k_labels);
}

// Reads from 0 to the end into `out`, `step` bytes at a time (what came before an error stays).
void read_into(ora_byte_source& source, size_t step, std::string& out) {
    source.seek(0);
    std::string chunk(step, '\0');
    while (const size_t n = source.read(chunk.data(), step)) out.append(chunk, 0, n);
}

std::string read_all(ora_byte_source& source, size_t step) {
    std::string out;
    read_into(source, step, out);
    return out;
}

}  // namespace

TEST(kgc_source, reads_the_plain_bytes_across_blocks_and_streams) {
    const segment s = three_streams();
    struct read_case {
        const char* name;
        uint64_t compressed;
        uint64_t plain;
        size_t window;
        size_t step;
    };
    const read_case cases[] = {
        {"with the compressed length", s.compressed, s.plain.size(), 0, 4096},
        {"with the compressed length left open", 0, s.plain.size(), 0, 1},
        {"over an input of small windows", s.compressed, s.plain.size(), 13, 999},
        {"with the plain size unknown", 0, ora_kgc_source::unknown_size, 0, 70001},
        {"with the plain size unknown, within the compressed length", s.compressed,
         ora_kgc_source::unknown_size, 5, 65536},
    };
    for (const read_case& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = open_source(s, c.compressed, c.plain, c.window);
        EXPECT_EQ(source->size(), s.plain.size());
        const std::string got = read_all(*source, c.step);
        EXPECT_TRUE(got == s.plain) << "the plain bytes differ";
    }
}

TEST(kgc_source, seeks_decode_only_the_block_that_holds_the_position) {
    const segment s = three_streams();
    auto source = open_source(s, s.compressed, s.plain.size());
    // The first stream has blocks of 16,384 bytes: 0, 16384, 32768, 49152, 65536.
    source->seek(0);
    std::string got(100, '\0');
    ASSERT_EQ(source->read(got.data(), 100), 100u);
    EXPECT_EQ(source->blocks_decoded(), 1u);

    // A step back across a block boundary, as the table cursor makes it, stays in the window.
    source->seek(16380);
    ASSERT_EQ(source->read(got.data(), 10), 10u);
    EXPECT_EQ(source->blocks_decoded(), 2u);
    source->seek(16375);
    ASSERT_EQ(source->read(got.data(), 4), 4u);
    EXPECT_EQ(source->blocks_decoded(), 2u);
    EXPECT_EQ(got.substr(0, 4), s.plain.substr(16375, 4));

    // Into the third stream, then back to the first: each a single block more.
    const uint64_t positions[] = {200000, 100, 95000, 94999, 160000, 32768, s.plain.size() - 1};
    for (uint64_t pos : positions) {
        SCOPED_TRACE(pos);
        const uint64_t before = source->blocks_decoded();
        source->seek(pos);
        const size_t n = source->read(got.data(), 100);
        EXPECT_EQ(std::string(got, 0, n), s.plain.substr(pos, 100));
        EXPECT_LE(source->blocks_decoded() - before, pos == 200000 ? 12u : 2u);
    }
    // Reading to the end once more decodes each block once.
    const uint64_t before = source->blocks_decoded();
    EXPECT_TRUE(read_all(*source, 65536) == s.plain);
    EXPECT_EQ(source->blocks_decoded() - before, 5u + 1u + 5u);
}

TEST(kgc_source, a_wrong_plain_size_or_a_missing_stream_fails_after_the_good_bytes) {
    const segment s = three_streams();
    const segment fourth_follows = three_streams(stream_of("a fourth stream", 100));
    const uint64_t n = s.plain.size();
    struct size_case {
        const char* name;
        const segment* seg;
        uint64_t compressed;
        uint64_t plain;
        uint64_t good;  // the plain bytes that still read
        const char* fragment;
    };
    // The last stream's last block starts at 95,000 + 120,000.
    const uint64_t last_block = 215000;
    const size_case cases[] = {
        {"one byte short", &s, s.compressed, n + 1, n,
         "the streams end after 225,001 plain bytes of the 225,002 expected"},
        {"short, the compressed length left open", &s, 0, n + 1000, n,
         "no stream starts there: its first bytes are not KGC 80 01"},
        {"one byte long", &s, s.compressed, n - 1, last_block,
         "the streams go on past the 225,000 plain bytes expected"},
        {"a block long", &s, s.compressed, last_block, 185000,
         "the streams go on past the 215,000 plain bytes expected"},
        {"a stream long", &fourth_follows, 0, n, last_block,
         "the streams go on past the 225,001 plain bytes expected"},
        {"the compressed length cuts the last stream", &s, s.compressed - 3, n, last_block,
         "the stream is cut short"},
    };
    for (const size_case& c : cases) {
        SCOPED_TRACE(c.name);
        segment seg = *c.seg;
        uint64_t compressed = c.compressed;
        if (c.seg == &fourth_follows)
            compressed = seg.bytes.size() - seg.start;
        auto source = open_source(seg, compressed, c.plain);
        std::string got(c.good, '\0');
        source->seek(0);
        ASSERT_EQ(source->read(got.data(), c.good), c.good);
        EXPECT_TRUE(got == s.plain.substr(0, c.good));
        const thrown t = catch_thrown([&] {
            uint8_t b;
            while (source->read_byte(b)) {
            }
        });
        expect_item_damage(t, "TABLE2", {c.fragment});
        // The same error again at the same place; the bytes before it still read.
        EXPECT_EQ(catch_thrown([&] {
                      source->seek(c.good);
                      uint8_t b;
                      source->read_byte(b);
                  }).text,
                  t.text);
        source->seek(c.good / 2);
        uint8_t b = 0;
        ASSERT_TRUE(source->read_byte(b));
        EXPECT_EQ(b, static_cast<uint8_t>(s.plain[c.good / 2]));
    }
}

TEST(kgc_source, a_damaged_block_keeps_the_blocks_before_it) {
    segment s = three_streams();
    // A bit in the second stream's symbols (the format has no checksum: not every flip there
    // is caught, this one is).
    const uint64_t second = s.start + stream_of(text_of(70000, 1), 16384, 2).size();
    s.bytes[second + 1000] ^= 0x10;
    for (uint64_t plain : {uint64_t(s.plain.size()), ora_kgc_source::unknown_size}) {
        SCOPED_TRACE(plain);
        auto source = open_source(s, s.compressed, plain);
        std::string got;
        const thrown t = catch_thrown([&] { read_into(*source, 1000, got); });
        const std::string where =
            "in the stream that starts at byte " + kgc_decoder::grouped(second);
        expect_item_damage(t, "TABLE2", {where.c_str()});
        EXPECT_TRUE(got == s.plain.substr(0, 70000)) << got.size();
        // Unknown, the size reaches one byte past the good blocks so that a reader meets the
        // error instead of an early end.
        if (plain == ora_kgc_source::unknown_size) {
            EXPECT_EQ(source->size(), 70001u);
        }
    }
}

TEST(kgc_source, a_twin_reads_the_same_bytes_on_another_thread) {
    const segment s = three_streams();
    for (uint64_t plain : {uint64_t(s.plain.size()), ora_kgc_source::unknown_size}) {
        SCOPED_TRACE(plain);
        auto source = open_source(s, s.compressed, plain, 4096);
        source->seek(123456);
        uint8_t b = 0;
        ASSERT_TRUE(source->read_byte(b));
        std::unique_ptr<ora_byte_source> twin = source->reopen();
        ASSERT_NE(twin, nullptr);
        EXPECT_EQ(twin->position(), 0u);
        EXPECT_EQ(twin->size(), s.plain.size());
        std::string on_thread;
        std::thread reader([&] { on_thread = read_all(*twin, 3000); });
        const std::string here = read_all(*source, 7000);
        reader.join();
        EXPECT_TRUE(on_thread == s.plain);
        EXPECT_TRUE(here == s.plain);
    }
}

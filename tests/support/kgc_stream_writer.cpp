/*
 * Writes compressed streams by running a decoder's steps in reverse for each block. kgc_sort_block
 * orders the block's bytes, block_symbols turns them into move-to-front indexes with zero runs as
 * RUNA/RUNB, and write_block fits Huffman tables per 50-symbol group and emits everything through
 * one bit_sink. kgc_write_stream frames the blocks between a 5-byte header and END. Blocks follow
 * each other with no byte alignment, since the same bit_sink carries on across them.
 */
#include "tests/support/kgc_stream_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <queue>

#include "toolkit/tk_exception.h"

namespace {

constexpr int alphabet = 258;  // RUNA, RUNB, move-to-front indexes 1 to 255, end of block
constexpr int end_of_block = 257;
constexpr int group = 50;
constexpr int refinement_rounds = 4;

// Appends bits most significant first into the caller's vector, opening a zeroed byte whenever the
// last one is full; the vector must outlive the sink.
class bit_sink {
public:
    explicit bit_sink(std::vector<uint8_t>& out) : m_out(out) {}
    void put(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) put_bit((value >> i) & 1);
    }
    void put_bit(uint32_t bit) {
        if (m_used == 0)
            m_out.push_back(0);
        if (bit)
            m_out.back() |= static_cast<uint8_t>(0x80 >> m_used);
        m_used = (m_used + 1) & 7;
    }
    // Counts only the bits written: after 3 bits into an empty vector, size 1 and m_used 3 give 8
    // - 5 = 3.
    uint64_t bit_position() const {
        return m_out.size() * 8 - (m_used == 0 ? 0 : static_cast<uint64_t>(8 - m_used));
    }

private:
    std::vector<uint8_t>& m_out;
    int m_used = 0;  // bits used in the last byte (0: none, or all 8)
};

// Huffman code lengths of the frequencies, no longer than `limit`: frequencies are flattened
// until the tree fits, as bzip2 does.
std::vector<uint8_t> code_lengths(std::vector<uint64_t> freq, int limit) {
    const size_t n = freq.size();
    std::vector<uint8_t> lengths(n);
    for (;;) {
        struct node {
            uint64_t weight;
            int index;
        };
        auto heavier = [](const node& a, const node& b) {
            return a.weight != b.weight ? a.weight > b.weight : a.index > b.index;
        };
        std::priority_queue<node, std::vector<node>, decltype(heavier)> heap(heavier);
        // Leaves are 0 to n-1 and merged nodes are numbered from n, so 2n entries cover the tree;
        // the root keeps -1.
        std::vector<int> parent(2 * n, -1);
        // A zero frequency counts as 1 so every symbol still gets a code; on equal weight the
        // lower index pops first, which makes the lengths repeatable.
        for (size_t s = 0; s < n; ++s) heap.push(node{freq[s] == 0 ? 1 : freq[s], int(s)});
        int next = static_cast<int>(n);
        while (heap.size() > 1) {
            node a = heap.top();
            heap.pop();
            node b = heap.top();
            heap.pop();
            parent[size_t(a.index)] = parent[size_t(b.index)] = next;
            heap.push(node{a.weight + b.weight, next++});
        }
        int longest = 0;
        for (size_t s = 0; s < n; ++s) {
            int depth = 0;
            for (int k = int(s); parent[size_t(k)] >= 0; k = parent[size_t(k)]) ++depth;
            lengths[s] = static_cast<uint8_t>(depth);
            longest = std::max(longest, depth);
        }
        if (longest <= limit)
            return lengths;
        // Halving and adding 1 narrows the gaps between weights and flattens the tree; the loop
        // retries until no code exceeds the limit.
        for (uint64_t& f : freq) f = f / 2 + 1;
    }
}

// Canonical codes from lengths: by length, then by symbol.
std::vector<uint32_t> canonical_codes(const std::vector<uint8_t>& lengths) {
    std::vector<uint32_t> codes(lengths.size());
    uint32_t code = 0;
    // Example: lengths {2, 1, 2} give symbol 1 the code 0, then after the shift symbol 0 gets 10
    // and symbol 2 gets 11; a length-0 symbol gets no code.
    for (int len = 1; len <= 32; ++len) {
        for (size_t s = 0; s < lengths.size(); ++s) {
            if (lengths[s] == len)
                codes[s] = code++;
        }
        code <<= 1;
    }
    return codes;
}

// Move-to-front indexes with runs of index 0 as RUNA/RUNB, then the end of block.
std::vector<uint16_t> block_symbols(const std::vector<uint8_t>& sorted) {
    std::array<uint8_t, 256> order;
    for (int i = 0; i < 256; ++i) order[size_t(i)] = static_cast<uint8_t>(i);
    std::vector<uint16_t> symbols;
    uint64_t run = 0;
    auto flush_run = [&] {
        // Bijective base 2, lowest digit first: RUNA is 1, RUNB is 2.
        while (run > 0) {
            // Example: a run of 4 writes RUNB (2) and leaves 1, then RUNA, since 2 + 2 x 1 = 4.
            const uint64_t digit = (run & 1) ? 1 : 2;
            symbols.push_back(static_cast<uint16_t>(digit - 1));
            run = (run - digit) / 2;
        }
    };
    for (uint8_t b : sorted) {
        const auto at = std::find(order.begin(), order.end(), b);
        const auto index = static_cast<size_t>(at - order.begin());
        if (index == 0) {
            ++run;
            continue;
        }
        flush_run();
        std::memmove(order.data() + 1, order.data(), index);
        order[0] = b;
        // Index i becomes symbol i + 1 because symbols 0 and 1 are RUNA and RUNB; the index was
        // taken before the byte moved to the front.
        symbols.push_back(static_cast<uint16_t>(index + 1));
    }
    flush_run();
    symbols.push_back(end_of_block);
    return symbols;
}

void write_block(bit_sink& out, std::string_view text, const kgc_writer_settings& settings,
                 kgc_block_layout& layout) {
    const size_t n = text.size();
    // The text must not be empty, since at() takes indexes modulo its size.
    const auto at = [&](size_t i) { return static_cast<uint8_t>(text[i % n]); };
    layout.plain_size = n;
    layout.header_bit = out.bit_position();
    out.put('H', 8);
    out.put('D', 8);
    out.put('R', 8);
    layout.check_bit = out.bit_position();
    // The check bytes are the last, second-to-last, first and second bytes, taken cyclically: "ab"
    // gives b, a, a, b, and a 1-byte text gives its one byte four times.
    out.put(at(n - 1), 8);
    out.put(at(n + n - 2), 8);
    out.put(at(0), 8);
    out.put(at(1), 8);

    const std::vector<uint16_t> symbols = block_symbols(kgc_sort_block(text));
    layout.symbols = symbols.size();
    const size_t groups = (symbols.size() + group - 1) / group;
    const int tables = settings.tables;

    // Tables start as ranges of symbols of about equal weight, cheap inside their range; then
    // each group takes the table that codes it shortest, and the tables are fitted again.
    std::vector<uint64_t> total(alphabet, 0);
    for (uint16_t s : symbols) ++total[s];
    std::vector<std::vector<uint8_t>> lengths(size_t(tables), std::vector<uint8_t>(alphabet, 15));
    {
        // Each table starts at length 15 everywhere and 0 over its own consecutive range of
        // symbols, which makes that range free in the first round's cost; each range takes about
        // an equal share of the remaining symbols, and the last table takes all the weight left.
        uint64_t left = symbols.size();
        int first = 0;
        for (int t = tables; t > 0; --t) {
            const uint64_t share = left / uint64_t(t);
            uint64_t taken = 0;
            int last = first - 1;
            while (taken < share && last < alphabet - 1) taken += total[size_t(++last)];
            for (int s = first; s <= last; ++s) lengths[size_t(tables - t)][size_t(s)] = 0;
            first = last + 1;
            left -= taken;
        }
    }
    std::vector<uint8_t> choice(groups, 0);
    for (int round = 0; round < refinement_rounds; ++round) {
        std::vector<std::vector<uint64_t>> freq(size_t(tables), std::vector<uint64_t>(alphabet, 0));
        for (size_t g = 0; g < groups; ++g) {
            const size_t from = g * group;
            const size_t to = std::min(symbols.size(), from + group);
            uint64_t best_cost = UINT64_MAX;
            // Strict < keeps the lowest-numbered table on a tie. Only the chosen table counts the
            // group's symbols, so a table no group picks is refitted from all-zero counts.
            for (int t = 0; t < tables; ++t) {
                uint64_t cost = 0;
                for (size_t i = from; i < to; ++i) cost += lengths[size_t(t)][symbols[i]];
                if (cost < best_cost) {
                    best_cost = cost;
                    choice[g] = static_cast<uint8_t>(t);
                }
            }
            for (size_t i = from; i < to; ++i) ++freq[choice[g]][symbols[i]];
        }
        for (int t = 0; t < tables; ++t)
            lengths[size_t(t)] = code_lengths(freq[size_t(t)], settings.max_code_length);
    }
    // Fixed lengths replace the fitted ones after the selectors are chosen, so the selectors still
    // reflect the fitted tables.
    if (settings.fixed_lengths.size() == alphabet) {
        for (auto& l : lengths) l = settings.fixed_lengths;
    }

    layout.tables_bit = out.bit_position();
    out.put(uint32_t(tables), 3);
    out.put(uint32_t(groups), 15);
    std::vector<uint8_t> order(static_cast<size_t>(tables));
    for (int t = 0; t < tables; ++t) order[size_t(t)] = static_cast<uint8_t>(t);
    // Selectors are move-to-front positions in unary: order {0, 1, 2} and table 2 write 110 and
    // leave {2, 0, 1}.
    for (size_t g = 0; g < groups; ++g) {
        const auto at_table = std::find(order.begin(), order.end(), choice[g]);
        const auto j = static_cast<size_t>(at_table - order.begin());
        for (size_t k = 0; k < j; ++k) out.put_bit(1);
        out.put_bit(0);
        std::rotate(order.begin(), at_table, at_table + 1);
    }
    layout.lengths_bit = out.bit_position();
    // Lengths are delta-coded from a 5-bit start: 10 raises the length by one, 11 lowers it by
    // one, and 0 ends the symbol, so going from 5 to 7 writes 10 10 0.
    for (const auto& table : lengths) {
        int current = table[0];
        out.put(uint32_t(current), 5);
        for (uint8_t len : table) {
            for (; current < len; ++current) out.put(0b10, 2);
            for (; current > len; --current) out.put(0b11, 2);
            out.put_bit(0);
        }
    }
    std::vector<std::vector<uint32_t>> codes;
    for (const auto& table : lengths) codes.push_back(canonical_codes(table));
    layout.symbols_bit = out.bit_position();
    for (size_t i = 0; i < symbols.size(); ++i) {
        const size_t t = choice[i / group];
        out.put(codes[t][symbols[i]], lengths[t][symbols[i]]);
    }
    layout.end_bit = out.bit_position();
}

}  // namespace

// Counting sort on a 16-bit key made of the two following bytes. Counts land at key + 1, so the
// prefix sums give each key's first slot, and placing the bytes in text order keeps ties stable.
// Example: "abc" has the keys bc, ca and ab, giving "cab".
std::vector<uint8_t> kgc_sort_block(std::string_view block) {
    const size_t n = block.size();
    const auto key = [&](size_t j) {
        return (static_cast<size_t>(static_cast<uint8_t>(block[(j + 1) % n])) << 8) |
               static_cast<uint8_t>(block[(j + 2) % n]);
    };
    std::vector<size_t> start(65537, 0);
    for (size_t j = 0; j < n; ++j) ++start[key(j) + 1];
    for (size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
    std::vector<uint8_t> sorted(n);
    for (size_t j = 0; j < n; ++j) sorted[start[key(j)]++] = static_cast<uint8_t>(block[j]);
    return sorted;
}

std::vector<uint8_t> kgc_write_stream(std::string_view text, const kgc_writer_settings& settings,
                                      kgc_stream_layout* layout) {
    if (settings.tables < 2 || settings.tables > 6 || settings.block_size == 0)
        throw tk_exception("kgc_write_stream: 2 to 6 tables and a block size above 0", 2);
    // The bit positions recorded below count these 5 bytes, so the first block's header_bit is 40.
    std::vector<uint8_t> bytes{'K', 'G', 'C', 0x80, 0x01};
    bit_sink out(bytes);
    kgc_stream_layout local;
    // Without a caller's layout the offsets go to a local one; clearing keeps a reused layout from
    // piling up blocks.
    kgc_stream_layout& l = layout ? *layout : local;
    l.blocks.clear();
    // Each block takes block_size bytes and the last takes the rest, so 2.5 block sizes make 3
    // blocks; an empty text writes no block and END follows the header directly.
    for (size_t from = 0; from < text.size(); from += settings.block_size) {
        l.blocks.emplace_back();
        write_block(out, text.substr(from, settings.block_size), settings, l.blocks.back());
    }
    l.end_marker_bit = out.bit_position();
    out.put('E', 8);
    out.put('N', 8);
    out.put('D', 8);
    return bytes;  // the last byte's unused bits are zero
}

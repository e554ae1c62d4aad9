#include "dumpreader/pump/kgc_decoder.h"

#include <algorithm>
#include <cstring>

#include "dumpreader/io/ora_byte_source.h"
#include "toolkit/tk_exception.h"

namespace {

// The stream's bit-level constants. Block and stream markers are three letters of 8 bits each,
// read from the bit stream (they need not stand on byte boundaries).
constexpr uint32_t marker_block = ('H' << 16) | ('D' << 8) | 'R';
constexpr uint32_t marker_end = ('E' << 16) | ('N' << 8) | 'D';
constexpr int table_count_bits = 3;
constexpr int min_tables = 2;
constexpr int max_tables = 6;
constexpr int selector_count_bits = 15;
// A table is chosen for each group of this many symbols.
constexpr int group_size = 50;
// RUNA and RUNB (runs of the front byte), move-to-front indexes 1 to 255, end of block.
constexpr int alphabet_size = 258;
constexpr int symbol_run_b = 1;
constexpr int symbol_end_of_block = 257;
constexpr int code_length_bits = 5;
// The longest code seen in Oracle's streams is 18 bits; 20 is the bound of the bzip2 family of
// encoders this one belongs to, and keeps a peeked code inside a 32-bit word.
constexpr int max_code_length = 20;
// Codes up to this length decode with one table lookup; longer ones from the canonical ranges.
constexpr int lookup_bits = 10;
constexpr uint16_t lookup_long = 0x8000;  // a longer code starts with these bits
constexpr int lookup_length_shift = 9;    // entry: length << 9 | symbol, 0 for no code
constexpr uint16_t lookup_symbol_mask = 0x1FF;
constexpr size_t input_chunk = 64 * 1024;
constexpr size_t contexts = 65536;  // two-byte contexts of the inverse sort
constexpr char cut_short[] = "the stream is cut short";
// The inverse sort's places (up to 1,048,576) in the low 24 bits of a word whose top byte is the
// byte at the place.
constexpr uint32_t place_mask = 0xFFFFFF;

}  // namespace

// The compressed bits, read most significant bit first through a 64-bit buffer whose valid bits
// are its top `count` bits. Past `end` it reads zero bits and counts them, so that a cut stream
// decodes on harmlessly until the next check of past_end() reports it.
class kgc_decoder::bit_reader {
public:
    uint64_t buf = 0;
    int count = 0;

    void begin(ora_byte_source& input, uint64_t pos, uint64_t end) {
        m_input = &input;
        m_end = std::min(end, input.size());
        m_chunk_pos = pos;
        m_next = pos;
        m_p = m_pend = m_chunk.get();
        buf = 0;
        count = 0;
    }

    uint64_t bit_position() const { return m_next * 8 - static_cast<uint64_t>(count); }
    bool past_end() const { return bit_position() > m_end * 8; }
    uint64_t end() const { return m_end; }
    // The byte where the next unread bit lies.
    uint64_t byte_position() const { return bit_position() / 8; }

    // Tops the buffer up to at least 57 valid bits.
    void refill() {
        if (m_pend - m_p >= 8) {
            // Eight bytes at once; the bits below the whole bytes taken are the true bits of
            // the bytes after them, so the next refill ORs the same values over them.
            uint64_t v = 0;
            for (int i = 0; i < 8; ++i) v = (v << 8) | m_p[i];
            buf |= v >> count;
            const int taken = (63 - count) >> 3;
            m_p += taken;
            m_next += static_cast<uint64_t>(taken);
            count += taken * 8;
            return;
        }
        while (count <= 56) {
            if (m_p == m_pend)
                load();
            uint8_t b = 0;
            if (m_p != m_pend)
                b = *m_p++;
            buf |= static_cast<uint64_t>(b) << (56 - count);
            count += 8;
            ++m_next;
        }
    }

    uint32_t get(int n) {  // 1 <= n <= 32
        if (count < n)
            refill();
        const auto v = static_cast<uint32_t>(buf >> (64 - n));
        buf <<= n;
        count -= n;
        return v;
    }
    uint32_t get_bit() { return get(1); }

    bit_reader() : m_chunk(new uint8_t[input_chunk]) {}

private:
    void load() {
        m_p = m_pend = m_chunk.get();
        if (m_chunk_pos >= m_end)
            return;
        const auto want = static_cast<size_t>(std::min<uint64_t>(input_chunk, m_end - m_chunk_pos));
        m_input->seek(m_chunk_pos);
        const size_t got = m_input->read(m_chunk.get(), want);
        if (got < want)
            m_end = m_chunk_pos + got;
        m_pend = m_p + got;
        m_chunk_pos += got;
    }

    ora_byte_source* m_input = nullptr;
    uint64_t m_end = 0;
    uint64_t m_chunk_pos = 0;  // the source position of the next chunk
    uint64_t m_next = 0;       // the source position of the next byte that enters the buffer
    std::unique_ptr<uint8_t[]> m_chunk;
    const uint8_t* m_p = nullptr;
    const uint8_t* m_pend = nullptr;
};

// One Huffman table: a lookup of the first lookup_bits bits, and for longer codes the canonical
// ranges (codes are assigned by length, then by symbol).
struct kgc_decoder::huffman_table {
    uint16_t lookup[1 << lookup_bits];
    uint32_t first_code[max_code_length + 1];   // the first code of each length
    uint16_t first_index[max_code_length + 1];  // its symbol's place in `sorted`
    uint16_t length_count[max_code_length + 1];
    uint16_t sorted[alphabet_size];  // the symbols by length, then by value
    int max_length;

    // False when the lengths do not form a prefix code (more codes than bits allow).
    bool build(const uint8_t* lengths) {
        std::fill(std::begin(length_count), std::end(length_count), uint16_t{0});
        for (int s = 0; s < alphabet_size; ++s) ++length_count[lengths[s]];
        int64_t room = 1;
        max_length = 0;
        for (int len = 1; len <= max_code_length; ++len) {
            room = room * 2 - length_count[len];
            if (room < 0)
                return false;
            if (length_count[len] != 0)
                max_length = len;
        }
        uint32_t code = 0;
        uint16_t index = 0;
        for (int len = 1; len <= max_code_length; ++len) {
            first_code[len] = code;
            first_index[len] = index;
            code = (code + length_count[len]) << 1;
            index = static_cast<uint16_t>(index + length_count[len]);
        }
        uint16_t next_index[max_code_length + 1];
        std::copy(std::begin(first_index), std::end(first_index), next_index);
        for (int s = 0; s < alphabet_size; ++s) sorted[next_index[lengths[s]]++] = uint16_t(s);

        std::fill(std::begin(lookup), std::end(lookup), uint16_t{0});
        for (int len = 1; len <= max_code_length; ++len) {
            for (uint32_t k = 0; k < length_count[len]; ++k) {
                const uint32_t c = first_code[len] + k;
                const uint16_t symbol = sorted[first_index[len] + k];
                if (len <= lookup_bits) {
                    const uint32_t from = c << (lookup_bits - len);
                    const uint32_t to = from + (1u << (lookup_bits - len));
                    const auto entry = static_cast<uint16_t>((len << lookup_length_shift) | symbol);
                    for (uint32_t e = from; e < to; ++e) lookup[e] = entry;
                } else {
                    lookup[c >> (len - lookup_bits)] = lookup_long;
                }
            }
        }
        return true;
    }

    // The symbol of a code longer than lookup_bits whose first bits are at the top of `bits`
    // (at least max_code_length valid bits); its length in `length`. -1 when no code matches.
    int decode_long(uint64_t bits, int& length) const {
        for (int len = lookup_bits + 1; len <= max_length; ++len) {
            const auto c = static_cast<uint32_t>(bits >> (64 - len));
            const uint32_t k = c - first_code[len];
            if (k < length_count[len]) {
                length = len;
                return sorted[first_index[len] + k];
            }
        }
        return -1;
    }
};

kgc_decoder::kgc_decoder(kgc_labels labels)
    : m_labels(std::move(labels)),
      m_bits(std::make_unique<bit_reader>()),
      m_tables(new huffman_table[max_tables]),
      m_selectors(new uint8_t[1u << selector_count_bits]),
      m_mtf_out_storage(new uint8_t[mtf_lead + max_block]()),
      m_context_start(new uint32_t[contexts]),
      m_context_next(new uint32_t[contexts]) {}

kgc_decoder::~kgc_decoder() = default;

std::string kgc_decoder::grouped(uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string out;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

std::string kgc_decoder::damage_text(uint64_t position, const std::string& what) const {
    std::string text = m_labels.object.empty() ? std::string("The compressed stream")
                                               : "The compressed data of " + m_labels.object;
    text += " in " + (m_labels.file.empty() ? std::string("the dump") : m_labels.file);
    text += " is damaged at byte " + grouped(position) + " (in the stream that starts at byte " +
            grouped(m_stream_start) + ": " + what + "): ";
    text += m_labels.consequence.empty() ? std::string("what it holds is not converted")
                                         : m_labels.consequence;
    text += ".";
    return text;
}

void kgc_decoder::fail(const std::string& what) {
    m_started = false;
    // Past the end of the input the decoder has read zero bits, and whatever it found wrong
    // there follows from the cut, not from damage of its own.
    const std::string cause = m_bits->past_end() ? std::string(cut_short) : what;
    const uint64_t at = std::min(m_bits->byte_position(), m_bits->end());
    throw tk_exception(damage_text(at, cause), 0);
}

bool kgc_decoder::starts_stream(ora_byte_source& input, uint64_t pos) {
    if (pos >= input.size() || input.size() - pos < magic_size)
        return false;
    uint8_t head[magic_size];
    input.seek(pos);
    return input.read(head, magic_size) == magic_size && std::memcmp(head, magic, magic_size) == 0;
}

void kgc_decoder::begin_at(ora_byte_source& input, uint64_t stream_pos, kgc_mark mark,
                           uint64_t end) {
    m_started = false;
    m_ended = false;
    m_stream_start = stream_pos;
    m_bits->begin(input, mark.byte, end);
    if (mark.bit > 0)
        m_bits->get(static_cast<int>(mark.bit));
    m_started = true;
}

void kgc_decoder::start(ora_byte_source& input, uint64_t pos, uint64_t end) {
    m_started = false;
    m_stream_start = pos;
    if (!starts_stream(input, pos)) {
        m_bits->begin(input, pos, end);
        fail("no stream starts there: its first bytes are not KGC 80 01");
    }
    begin_at(input, pos, kgc_mark{pos + magic_size, 0}, end);
}

void kgc_decoder::resume(ora_byte_source& input, uint64_t stream_pos, kgc_mark block,
                         uint64_t end) {
    begin_at(input, stream_pos, block, end);
}

void kgc_decoder::read_tables() {
    bit_reader& in = *m_bits;
    m_table_count = static_cast<int>(in.get(table_count_bits));
    if (m_table_count < min_tables || m_table_count > max_tables)
        fail("a block with " + std::to_string(m_table_count) + " Huffman tables, not 2 to 6");
    m_selector_count = in.get(selector_count_bits);
    if (m_selector_count == 0)
        fail("a block without selectors");
    // Each selector is the move-to-front index of its table, in unary.
    uint8_t order[max_tables];
    for (int t = 0; t < m_table_count; ++t) order[t] = static_cast<uint8_t>(t);
    for (uint32_t s = 0; s < m_selector_count; ++s) {
        int j = 0;
        while (in.get_bit() != 0) {
            if (++j >= m_table_count)
                fail("a selector beyond the block's " + std::to_string(m_table_count) + " tables");
        }
        const uint8_t table = order[j];
        for (; j > 0; --j) order[j] = order[j - 1];
        order[0] = table;
        m_selectors[s] = table;
    }
    if (in.past_end())
        fail(cut_short);
    uint8_t lengths[alphabet_size];
    for (int t = 0; t < m_table_count; ++t) {
        int length = static_cast<int>(in.get(code_length_bits));
        for (int s = 0; s < alphabet_size; ++s) {
            for (;;) {
                if (length < 1 || length > max_code_length)
                    fail("a Huffman code length of " + std::to_string(length) + ", not 1 to 20");
                if (in.get_bit() == 0)
                    break;
                length += in.get_bit() == 0 ? 1 : -1;
            }
            lengths[s] = static_cast<uint8_t>(length);
        }
        if (!m_tables[t].build(lengths))
            fail("Huffman code lengths that do not form a code");
    }
    if (in.past_end())
        fail(cut_short);
}

// The symbols of a block up to its end-of-block symbol: undoes the Huffman codes, the runs and
// the move-to-front step into the move-to-front output. Returns the number of bytes.
uint32_t kgc_decoder::decode_symbols() {
    bit_reader& in = *m_bits;
    uint8_t* const out = m_mtf_out_storage.get() + mtf_lead;
    uint8_t mtf[256];
    for (int i = 0; i < 256; ++i) mtf[i] = static_cast<uint8_t>(i);
    std::fill(std::begin(m_byte_count), std::end(m_byte_count), 0u);
    uint32_t n = 0;
    uint32_t run = 0;
    int run_shift = 0;
    uint32_t selector = 0;
    int group_left = 0;
    const huffman_table* table = nullptr;
    // The buffer lives in locals here: stores into the output may alias anything, and the
    // compiler would otherwise reload the bit reader after each.
    uint64_t buf = in.buf;
    int count = in.count;
    for (;;) {
        if (group_left == 0) {
            in.buf = buf;
            in.count = count;
            if (in.past_end())
                fail(cut_short);
            if (selector >= m_selector_count)
                fail("more symbols than the block's selectors cover");
            table = &m_tables[m_selectors[selector++]];
            group_left = group_size;
        }
        --group_left;
        if (count < max_code_length) {
            in.buf = buf;
            in.count = count;
            in.refill();
            buf = in.buf;
            count = in.count;
        }
        const uint16_t entry = table->lookup[buf >> (64 - lookup_bits)];
        int symbol;
        int length = entry >> lookup_length_shift;
        if (length != 0 && entry != lookup_long) {
            symbol = entry & lookup_symbol_mask;
        } else {
            symbol = entry == lookup_long ? table->decode_long(buf, length) : -1;
            if (symbol < 0) {
                in.buf = buf;
                in.count = count;
                fail("a bit pattern that none of the block's Huffman codes has");
            }
        }
        buf <<= length;
        count -= length;

        if (symbol <= symbol_run_b) {
            // RUNA and RUNB are the digits 1 and 2 of a bijective base-2 run length, lowest
            // first. The bound keeps both the shift and the run inside the block's size.
            run += static_cast<uint32_t>(symbol + 1) << run_shift;
            ++run_shift;
            if (run > max_block) {
                in.buf = buf;
                in.count = count;
                fail("a run longer than a block's 1,048,576 bytes");
            }
            continue;
        }
        if (run != 0) {
            if (run > max_block - n) {
                in.buf = buf;
                in.count = count;
                fail("a block of more than 1,048,576 bytes");
            }
            std::memset(out + n, mtf[0], run);
            m_byte_count[mtf[0]] += run;
            n += run;
            run = 0;
            run_shift = 0;
        }
        if (symbol == symbol_end_of_block)
            break;
        if (n == max_block) {
            in.buf = buf;
            in.count = count;
            fail("a block of more than 1,048,576 bytes");
        }
        const int index = symbol - 1;
        const uint8_t b = mtf[index];
        std::memmove(mtf + 1, mtf, static_cast<size_t>(index));
        mtf[0] = b;
        out[n++] = b;
        ++m_byte_count[b];
    }
    in.buf = buf;
    in.count = count;
    if (in.past_end())
        fail(cut_short);
    if (n == 0)
        fail("an empty block");
    return n;
}

// Undoes the order-2 sort. Entry j of the sorted output holds t[j] and is sorted by its context
// (t[j+1], t[j+2]), ties in text order. The entries of one context lie together, and their
// places follow from the output alone: the entry before j has the context (t[j], t[j+1]), and
// t[j+1] is the byte that the sorted order puts at j's place. So a counting pass gives every
// context's range, and a walk from the last entry, whose context is the text's first two bytes
// (from the block header), takes each context's entries from the back: walking the text
// backwards, the entry reached is always the latest unused one of its context.
void kgc_decoder::invert(uint32_t n, uint8_t* out) {
    const uint8_t* const sorted_out = m_mtf_out_storage.get() + mtf_lead;
    uint32_t* const start = m_context_start.get();
    uint32_t* const next = m_context_next.get();
    // Only contexts of bytes the block holds are used (a metadata document has some fifty), so
    // only those are set up and checked; the walk can reach no other once its first context is
    // one of them.
    uint8_t present[256];
    uint32_t present_count = 0;
    for (uint32_t b = 0; b < 256; ++b) {
        if (m_byte_count[b] != 0)
            present[present_count++] = static_cast<uint8_t>(b);
    }
    if (m_byte_count[m_check[2]] == 0 || m_byte_count[m_check[3]] == 0)
        fail("a block whose plain bytes differ from its check bytes");
    const auto each_context = [&](auto&& f) {
        for (uint32_t x = 0; x < present_count; ++x) {
            uint32_t* const row = start + (static_cast<uint32_t>(present[x]) << 8);
            uint32_t* const row_next = next + (static_cast<uint32_t>(present[x]) << 8);
            for (uint32_t a = 0; a < present_count; ++a) f(row[present[a]], row_next[present[a]]);
        }
    };
    each_context([](uint32_t& s, uint32_t&) { s = 0; });
    // Counted a run at a time: equal neighbours are the rule in sorted output, and an increment
    // per byte would wait on the one before it.
    uint32_t i = 0;
    for (uint32_t f = 0; f < present_count; ++f) {
        const uint32_t first = present[f];
        const uint32_t stop = i + m_byte_count[first];
        while (i < stop) {
            const uint8_t b = sorted_out[i];
            const uint32_t from = i;
            while (++i < stop && sorted_out[i] == b) {
            }
            start[(static_cast<uint32_t>(b) << 8) | first] += i - from;
        }
    }
    // Each context's place holds, beside the place (plus one; 0 is before the first entry), the
    // byte of the entry it names: the walk then waits on one load per byte, not two, and the
    // load of the following entry's byte goes on beside it. Damaged data can use a context up
    // (a place of 0, caught here) or take a neighbour's entry (caught by the check below).
    uint32_t sum = 0;
    each_context([&sum, sorted_out](uint32_t& s, uint32_t& e) {
        const uint32_t k = s;
        s = sum;
        sum += k;
        e = (static_cast<uint32_t>(sorted_out[int64_t(sum) - 1]) << 24) | sum;
    });
    uint32_t context = (static_cast<uint32_t>(m_check[2]) << 8) | m_check[3];
    for (uint32_t k = n; k-- > 0;) {
        const uint32_t entry = next[context];
        const uint32_t place = entry & place_mask;
        if (place == 0)
            fail("block bytes that do not invert");
        const auto b = static_cast<uint8_t>(entry >> 24);
        out[k] = b;
        next[context] = (static_cast<uint32_t>(sorted_out[int64_t(place) - 2]) << 24) | (place - 1);
        context = (static_cast<uint32_t>(b) << 8) | (context >> 8);
    }
    bool consistent = true;
    each_context([&consistent](uint32_t& s, uint32_t& e) {
        consistent = consistent && s == (e & place_mask);
    });
    if (!consistent)
        fail("block bytes that do not invert");
    // The text is cyclic: in a one-byte block every check byte is that byte.
    if (out[n - 1] != m_check[0] || out[(n + n - 2) % n] != m_check[1] || out[0] != m_check[2] ||
        out[1 % n] != m_check[3])
        fail("a block whose plain bytes differ from its check bytes");
}

bool kgc_decoder::end_follows() {
    if (!m_started || m_ended)
        return true;
    bit_reader& in = *m_bits;
    if (in.count < 24)
        in.refill();
    if (in.bit_position() + 24 > in.end() * 8)
        fail(cut_short);
    return static_cast<uint32_t>(in.buf >> 40) == marker_end;
}

size_t kgc_decoder::next_block(uint8_t* out) {
    if (!m_started || m_ended)
        return 0;
    bit_reader& in = *m_bits;
    const uint64_t at = in.bit_position();
    const uint32_t marker = in.get(24);
    if (marker == marker_end) {
        const int pad = in.count & 7;
        if (pad != 0 && in.get(pad) != 0)
            fail("padding bits after the stream's END that are not zero");
        if (in.past_end())
            fail(cut_short);
        m_ended = true;
        m_stream_end = in.byte_position();
        return 0;
    }
    if (marker != marker_block)
        fail("neither a block (HDR) nor the stream's END where one must follow");
    m_block_start = kgc_mark{at / 8, static_cast<uint32_t>(at % 8)};
    for (uint8_t& b : m_check) b = static_cast<uint8_t>(in.get(8));
    read_tables();
    const uint32_t n = decode_symbols();
    invert(n, out);
    return n;
}

std::string kgc_decoder::decode_stream(ora_byte_source& input, uint64_t pos, uint64_t end,
                                       size_t limit) {
    start(input, pos, end);
    std::string text;
    std::unique_ptr<uint8_t[]> block(new uint8_t[max_block]);
    while (const size_t n = next_block(block.get())) {
        if (n > limit - text.size())
            fail("more than the " + grouped(limit) + " plain bytes a document may have");
        text.append(reinterpret_cast<const char*>(block.get()), n);
    }
    return text;
}

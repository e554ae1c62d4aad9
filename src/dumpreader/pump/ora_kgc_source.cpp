#include "dumpreader/pump/ora_kgc_source.h"

#include <algorithm>
#include <cstring>

std::unique_ptr<ora_kgc_source> ora_kgc_source::open(std::unique_ptr<ora_byte_source> input,
                                                     uint64_t start, uint64_t compressed_length,
                                                     uint64_t plain_size, kgc_labels labels) {
    const bool known = plain_size != unknown_size;
    std::unique_ptr<ora_kgc_source> source(
        new ora_kgc_source(std::move(input), start, compressed_length, known ? plain_size : 0,
                           known, std::move(labels)));
    if (known)
        return source;
    // Count the plain bytes of the streams that follow each other. The counting decoder is the
    // source's own; the blocks it decodes are not remembered, so the source starts afresh.
    ora_kgc_source& s = *source;
    uint8_t* const area = s.m_buffer.get() + kept_tail;
    uint64_t total = 0;
    try {
        uint64_t pos = start;
        for (;;) {
            s.m_decoder.start(*s.m_input, pos, s.data_end());
            while (const size_t n = s.m_decoder.next_block(area)) total += n;
            pos = s.m_decoder.stream_end();
            if (pos >= s.data_end() || !kgc_decoder::starts_stream(*s.m_input, pos))
                break;
        }
    } catch (const tk_exception& error) {
        if (error.level() != 0)
            throw;
        ++total;
    }
    s.set_size(total);
    return source;
}

ora_kgc_source::ora_kgc_source(std::unique_ptr<ora_byte_source> input, uint64_t start,
                               uint64_t compressed_length, uint64_t plain_size, bool size_known,
                               kgc_labels labels)
    : ora_byte_source(plain_size),
      m_input(std::move(input)),
      m_start(start),
      m_compressed(compressed_length),
      m_size_known(size_known),
      m_decoder(std::move(labels)),
      m_buffer(new uint8_t[kept_tail + kgc_decoder::max_block]) {}

ora_kgc_source::~ora_kgc_source() = default;

std::unique_ptr<ora_byte_source> ora_kgc_source::reopen() const {
    std::unique_ptr<ora_byte_source> input = m_input->reopen();
    if (!input)
        return nullptr;
    return std::unique_ptr<ora_kgc_source>(new ora_kgc_source(
        std::move(input), m_start, m_compressed, size(), m_size_known, m_decoder.labels()));
}

uint64_t ora_kgc_source::data_end() const {
    const uint64_t input_end = m_input->size();
    if (m_compressed == 0 || m_start >= input_end || m_compressed > input_end - m_start)
        return input_end;
    return m_start + m_compressed;
}

void ora_kgc_source::fail_from(uint64_t plain, const tk_exception& error) {
    if (!m_error || plain < m_error_from) {
        m_error = error;
        m_error_from = plain;
    }
    m_current = no_block;
    throw error;
}

void ora_kgc_source::fail_from(uint64_t plain, uint64_t position, const std::string& what) {
    fail_from(plain, tk_exception(m_decoder.damage_text(position, what), 0));
}

// The block that decode_after_current has just added ends at size(): the streams must end
// there too, or the segment holds more than its header says.
void ora_kgc_source::check_last_block() {
    const uint64_t plain = m_blocks.back().plain;
    const std::string what =
        "the streams go on past the " + kgc_decoder::grouped(size()) + " plain bytes expected";
    if (!m_decoder.end_follows())
        fail_from(plain, m_decoder.stream_start(), what);
    m_decoder.next_block(nullptr);  // reads END and the padding; writes nothing
    const uint64_t next = m_decoder.stream_end();
    // Without a compressed length, a stream right after belongs to whatever follows the segment.
    if (m_compressed != 0 && next < data_end() && kgc_decoder::starts_stream(*m_input, next))
        fail_from(plain, next, what);
}

// Decodes the block after the current one (or the first block) into the buffer, keeping the
// current block's tail in front of it.
void ora_kgc_source::decode_after_current() {
    uint8_t* const area = m_buffer.get() + kept_tail;
    const size_t index = m_current == no_block ? 0 : m_current + 1;
    const uint64_t plain = index == 0 ? 0 : m_blocks[m_current].plain + m_current_size;
    const bool fresh = index == m_blocks.size();
    size_t keep = 0;
    if (m_current != no_block) {
        keep = std::min(kept_tail, m_current_size);
        std::memcpy(area - keep, area + m_current_size - keep, keep);
    }
    m_current = no_block;
    try {
        if (index == 0)
            m_decoder.start(*m_input, m_start, data_end());
        size_t n = m_decoder.next_block(area);
        while (n == 0) {
            // The stream has ended before the plain size: the next one starts right after it.
            const uint64_t next = m_decoder.stream_end();
            if (next >= data_end())
                fail_from(plain, next,
                          "the streams end after " + kgc_decoder::grouped(plain) +
                              " plain bytes of the " + kgc_decoder::grouped(size()) + " expected");
            m_decoder.start(*m_input, next, data_end());
            n = m_decoder.next_block(area);
        }
        if (!fresh) {
            check_again(index, n);
        } else {
            m_blocks.push_back(
                block_place{m_decoder.stream_start(), m_decoder.block_start(), plain});
            m_decoded_end = plain + n;
            if (n > size() - plain)
                fail_from(plain, m_decoder.block_start().byte,
                          "the streams go on past the " + kgc_decoder::grouped(size()) +
                              " plain bytes expected");
            if (n == size() - plain)
                check_last_block();
        }
        ++m_blocks_decoded;
        m_current = index;
        m_current_size = n;
        m_kept = keep;
    } catch (const tk_exception& error) {
        if (error.level() != 0)
            throw;
        fail_from(plain, error);
    }
}

// A block decoded before must come out as long as it did then (the input may have changed).
void ora_kgc_source::check_again(size_t index, size_t size) {
    const uint64_t plain = m_blocks[index].plain;
    const uint64_t end = index + 1 < m_blocks.size() ? m_blocks[index + 1].plain : m_decoded_end;
    if (size != end - plain)
        fail_from(plain, m_blocks[index].mark.byte,
                  "a block that decodes differently a second time");
}

// Decodes a block decoded before, on its own.
void ora_kgc_source::decode_at(size_t index) {
    uint8_t* const area = m_buffer.get() + kept_tail;
    const block_place place = m_blocks[index];
    m_current = no_block;
    try {
        m_decoder.resume(*m_input, place.stream, place.mark, data_end());
        const size_t n = m_decoder.next_block(area);
        check_again(index, n);
        ++m_blocks_decoded;
        m_current = index;
        m_current_size = n;
        m_kept = 0;
    } catch (const tk_exception& error) {
        if (error.level() != 0)
            throw;
        fail_from(place.plain, error);
    }
}

uint64_t ora_kgc_source::load(uint64_t pos, const uint8_t*& begin, const uint8_t*& end) {
    if (m_error && pos >= m_error_from)
        throw *m_error;
    const auto holds = [&] {
        if (m_current == no_block)
            return false;
        const uint64_t first = m_blocks[m_current].plain;
        return pos + m_kept >= first && pos < first + m_current_size;
    };
    if (!holds()) {
        if (pos < m_decoded_end) {
            const auto after =
                std::upper_bound(m_blocks.begin(), m_blocks.end(), pos,
                                 [](uint64_t p, const block_place& b) { return p < b.plain; });
            const auto index = static_cast<size_t>(after - m_blocks.begin()) - 1;
            if (m_current != no_block && index == m_current + 1)
                decode_after_current();
            else
                decode_at(index);
        } else {
            if (!m_blocks.empty() && m_current != m_blocks.size() - 1)
                decode_at(m_blocks.size() - 1);
            while (pos >= m_decoded_end) decode_after_current();
            // A block ahead of the one holding pos can only be the one just decoded.
        }
    }
    const uint64_t first = m_blocks[m_current].plain;
    begin = m_buffer.get() + kept_tail - m_kept;
    end = m_buffer.get() + kept_tail + m_current_size;
    return first - m_kept;
}

// kgc_decoder_fuzzer: libFuzzer's entry point for the decoder of Data Pump's compressed streams.
//
// Each input is taken as compressed row data, the way a compressed segment holds it: one or more
// streams back to back from byte 0. It goes through
//   - kgc_decoder, block by block into one buffer, stream after stream while the next one
//     starts right after the last (every check of a block, its inverse sort, the padding);
//   - ora_kgc_source with the plain size left open (the counting pass), read to its end, then
//     read again from the middle and from the start (the seeks that decode a block again);
//   - ora_kgc_source with a plain size one byte longer than the streams hold, and with the
//     input's length as the compressed length (the short and long checks).
// every plain byte touched, so that AddressSanitizer sees what the inverse sort wrote.
//
// What counts as a finding: a crash, a sanitizer report, a leak, a hang or an allocation beyond
// libFuzzer's limit; an exception other than tk_exception; and a tk_exception of level 1 or 2
// (the input is in memory, so nothing can fail but the decoding, which is an item's failure,
// level 0).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "dumpreader/io/ora_memory_source.h"
#include "dumpreader/pump/kgc_decoder.h"
#include "dumpreader/pump/ora_kgc_source.h"
#include "toolkit/tk_exception.h"

namespace {

volatile uint64_t g_sink;

void check_level(const tk_exception& error) {
    if (error.level() == 0)
        return;
    std::fprintf(stderr, "kgc_decoder_fuzzer: an error of level %d on bad input: %s\n",
                 static_cast<int>(error.level()), error.text().c_str());
    std::abort();
}

const kgc_labels k_labels{"fuzz input", "table FUZZ.T", "its rows from there on are lost"};

// The plain bytes of the streams that follow each other from 0, or what decoded before damage.
uint64_t decode_streams(const std::string& input) {
    ora_memory_source source(input);
    kgc_decoder decoder(k_labels);
    static uint8_t* const block = new uint8_t[kgc_decoder::max_block];
    uint64_t plain = 0;
    uint64_t sum = 0;
    try {
        uint64_t pos = 0;
        while (kgc_decoder::starts_stream(source, pos)) {
            decoder.start(source, pos, source.size());
            while (const size_t n = decoder.next_block(block)) {
                plain += n;
                sum += block[0] + block[n - 1] + block[n / 2];
            }
            if (decoder.stream_end() <= pos)
                std::abort();  // a stream that ends where it began would loop for ever
            pos = decoder.stream_end();
        }
    } catch (const tk_exception& error) {
        check_level(error);
    }
    g_sink = g_sink + sum;
    return plain;
}

void read_source(std::unique_ptr<ora_kgc_source> source) {
    uint64_t sum = 0;
    uint8_t chunk[4096];
    for (uint64_t from : {uint64_t(0), source->size() / 2, uint64_t(0)}) {
        try {
            source->seek(from);
            while (const size_t n = source->read(chunk, sizeof chunk)) {
                for (size_t i = 0; i < n; ++i) sum += chunk[i];
            }
        } catch (const tk_exception& error) {
            check_level(error);
        }
    }
    g_sink = g_sink + sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const uint64_t plain = decode_streams(input);
    try {
        read_source(ora_kgc_source::open(std::make_unique<ora_memory_source>(input), 0, 0,
                                         ora_kgc_source::unknown_size, k_labels));
        read_source(ora_kgc_source::open(std::make_unique<ora_memory_source>(input, 7), 0, size,
                                         plain + 1, k_labels));
    } catch (const tk_exception& error) {
        check_level(error);
    }
    return 0;
}

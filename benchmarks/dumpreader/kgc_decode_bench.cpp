// kgc_decode_bench [--mb N] [--shared FOLDER]
//
// The decoder of Data Pump's compressed streams on one core, in MB/s of plain output:
//   (a) streams of realistic row data (Data Pump row pieces of numbers, names, amounts, dates
//       and free text; N MB, 48 by default) made by the tests' encoder, decoded block by block
//       by kgc_decoder, and read through ora_kgc_source as the table cursor would read them;
//   (b) when the shared fixtures are there (FOLDER, default $VELT_SOURCE_DIR/../shared), the
//       row-data streams of the six-file COMPRESSION=ALL set written by Oracle 12.2, joined as
//       their data runs on across the files.
// Each figure is the best of three runs, in processor time of the decoding thread (the machine
// may be busy with other work) and in wall time. Prints figures, never fails on them. Aim:
// 100 MB/s.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dumpreader/io/ora_memory_source.h"
#include "dumpreader/pump/kgc_decoder.h"
#include "dumpreader/pump/ora_kgc_source.h"
#include "tests/support/kgc_stream_writer.h"
#include "tests/support/oracle_value_encoding.h"
#include "tests/support/pump_set_bytes.h"
#include "toolkit/tk_exception.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point t) {
    return std::chrono::duration<double>(clock_type::now() - t).count();
}

const char* const k_names[] = {"Ana Silva",   "Bruno Costa",   "Carla Sousa", "Diogo Santos",
                               "Eva Pereira", "Filipe Rocha",  "Gil Martins", "Helena Lopes",
                               "Ines Ramos",  "Joao Carvalho", "Luis Gomes",  "Marta Dias"};
const char* const k_status[] = {"OPEN", "SHIPPED", "PAID", "CLOSED"};

void value(std::string& row, const std::string& bytes) {
    row += static_cast<char>(bytes.size());
    row += bytes;
}

void value(std::string& row, const std::vector<uint8_t>& bytes) {
    value(row, std::string(bytes.begin(), bytes.end()));
}

// Data Pump row pieces of an orders table: ID, CUSTOMER, AMOUNT NUMBER(12,2), CREATED DATE,
// STATUS, NOTE (NULL in every fifth row).
std::string row_data(size_t size) {
    std::string out;
    out.reserve(size + 256);
    std::string row;
    for (uint64_t i = 1; out.size() < size; ++i) {
        row.clear();
        value(row, ora_number_bytes(std::to_string(i)));
        value(row, std::string(k_names[(i * 7) % 12]));
        value(row, ora_number_bytes(std::to_string((i * 7919) % 100000) + "." +
                                    std::to_string(10 + i % 90)));
        value(row,
              ora_date_bytes({2000 + static_cast<int>(i % 24), 1 + static_cast<int>(i % 12),
                              1 + static_cast<int>(i % 28), 10, static_cast<int>(i % 60), 30, 0}));
        value(row, std::string(k_status[i % 4]));
        const bool note = i % 5 != 0;
        if (note)
            value(row, "Delivered to the main office, room " + std::to_string(i % 500));
        const int count = note ? 6 : 5;
        const auto size_field = static_cast<uint16_t>(row.size() + 4);
        out += '\x3C';
        out += static_cast<char>(size_field >> 8);
        out += static_cast<char>(size_field & 0xFF);
        out += static_cast<char>(count);
        out += row;
    }
    out.resize(size);
    return out;
}

struct stream_span {
    uint64_t start;
    uint64_t length;  // compressed
};

// Decodes every stream of `spans` in `bytes` block by block; returns the plain bytes.
uint64_t decode_all(const std::string& bytes, const std::vector<stream_span>& spans) {
    ora_memory_source source(bytes);
    kgc_decoder decoder(kgc_labels{"bench", "a stream", ""});
    std::unique_ptr<uint8_t[]> block(new uint8_t[kgc_decoder::max_block]);
    uint64_t plain = 0;
    for (const stream_span& s : spans) {
        decoder.start(source, s.start, s.start + s.length);
        while (const size_t n = decoder.next_block(block.get())) plain += n;
    }
    return plain;
}

// Reads the plain bytes of the streams through ora_kgc_source, 64 KB at a time.
uint64_t read_through_source(const std::string& bytes, uint64_t start, uint64_t length,
                             uint64_t plain) {
    auto source = ora_kgc_source::open(std::make_unique<ora_memory_source>(bytes), start, length,
                                       plain, kgc_labels{"bench", "a segment", ""});
    std::vector<uint8_t> chunk(64 * 1024);
    uint64_t got = 0;
    while (const size_t n = source->read(chunk.data(), chunk.size())) got += n;
    return got;
}

// The processor time of this thread: on a machine shared with other work the wall time
// measures the others too.
double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

template <typename F>
void report(const char* what, F run) {
    double best_wall = 1e30;
    double best_cpu = 1e30;
    uint64_t plain = 0;
    for (int i = 0; i < 3; ++i) {
        const auto t = clock_type::now();
        const double c = cpu_seconds();
        plain = run();
        best_cpu = std::min(best_cpu, cpu_seconds() - c);
        best_wall = std::min(best_wall, seconds_since(t));
    }
    std::printf("  %-50s %6.1f MB: %7.1f MB/s of processor time (%.1f MB/s wall)\n", what,
                plain / 1e6, plain / 1e6 / best_cpu, plain / 1e6 / best_wall);
}

}  // namespace

int main(int argc, char** argv) {
    size_t megabytes = 48;
    std::string shared;
    if (const char* src = std::getenv("VELT_SOURCE_DIR"))
        shared = std::string(src) + "/../shared";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--mb" && i + 1 < argc) {
            megabytes = std::strtoul(argv[++i], nullptr, 10);
        } else if (a == "--shared" && i + 1 < argc) {
            shared = argv[++i];
        } else {
            std::fprintf(stderr, "usage: kgc_decode_bench [--mb N] [--shared FOLDER]\n");
            return 2;
        }
    }
    try {
        std::printf("Compressed-stream decoding, one core\n");
        const std::string text = row_data(megabytes * 1000 * 1000);
        const auto t = clock_type::now();
        // Oracle writes a segment's rows as streams of about ten 1 MB blocks each.
        std::string bytes;
        std::vector<stream_span> spans;
        const size_t per_stream = 10 * kgc_decoder::max_block;
        for (size_t from = 0; from < text.size(); from += per_stream) {
            const std::vector<uint8_t> s =
                kgc_write_stream(std::string_view(text).substr(from, per_stream));
            spans.push_back({bytes.size(), s.size()});
            bytes.append(s.begin(), s.end());
        }
        std::printf("  (encoded %.1f MB of row data into %zu streams, %.1f MB, in %.1f s)\n",
                    text.size() / 1e6, spans.size(), bytes.size() / 1e6, seconds_since(t));
        report("writer-made row data, kgc_decoder", [&] { return decode_all(bytes, spans); });
        report("writer-made row data, ora_kgc_source",
               [&] { return read_through_source(bytes, 0, bytes.size(), text.size()); });

        const std::string datapump = shared + "/fixtures/datapump";
        std::vector<std::string> paths;
        for (int k = 1; k <= 6; ++k)
            paths.push_back(datapump + "/dp12-02_file" + std::to_string(k) + "_of_6.dmp");
        const std::string set =
            std::filesystem::is_directory(datapump) ? pump_joined_set(paths) : "";
        if (set.empty()) {
            std::printf("  (no shared fixtures at %s: the real streams are left out)\n",
                        shared.c_str());
            return 0;
        }
        // The set's two tables: compressed segments whose row data is two streams each.
        struct segment {
            uint64_t start, length, plain;
        };
        std::vector<segment> segments;
        for (size_t at = 0; at + 72 <= set.size(); at += 4096) {
            if (std::memcmp(set.data() + at, "\xFF\xFF\x24\x24\x14\x04", 6) != 0 ||
                pump_be64(set, at + 64) < 1000000)
                continue;
            segments.push_back(
                {at + pump_be64(set, at + 30), pump_be64(set, at + 22), pump_be64(set, at + 64)});
        }
        report("Oracle's six-file set (2 tables), ora_kgc_source", [&] {
            uint64_t got = 0;
            for (const segment& s : segments)
                got += read_through_source(set, s.start, s.length, s.plain);
            return got;
        });
    } catch (const tk_exception& e) {
        std::fprintf(stderr, "kgc_decode_bench: %s\n", e.text().c_str());
        return 1;
    }
    return 0;
}

// The compressed streams of every Data Pump dump written by Oracle (../shared/fixtures/datapump),
// decoded by kgc_decoder and compared byte for byte with what the project's reference decoder
// (../shared/tools/kgc_decode.py) makes of the same streams; the six files of one set are also
// joined into one dump, as the set's data runs on across them, so that the streams crossing file
// boundaries (ten blocks each) are compared too. Then every compressed segment is read through
// ora_kgc_source with the lengths its header gives. Skips when python3 or ../shared is absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "dumpreader/io/ora_file_source.h"
#include "dumpreader/pump/kgc_decoder.h"
#include "dumpreader/pump/ora_kgc_source.h"
#include "tests/support/fixture_temp_dir.h"
#include "tests/support/pump_set_bytes.h"
#include "toolkit/tk_exception.h"

namespace fs = std::filesystem;

namespace {

std::string shared_dir() {
    const char* src = std::getenv("VELT_SOURCE_DIR");
    if (src == nullptr)
        return std::string();
    const fs::path p = fs::path(src) / ".." / "shared";
    return fs::is_directory(p / "fixtures" / "datapump") && fs::is_regular_file(p / "tools" / "kgc_decode.py")
               ? p.string()
               : std::string();
}

#define NEED_REFERENCE(dir)                                                                 \
    const std::string dir = shared_dir();                                                   \
    if (dir.empty())                                                                        \
        GTEST_SKIP() << "no ../shared/fixtures and ../shared/tools beside the source";      \
    if (std::system("python3 -c pass >/dev/null 2>&1") != 0)                                \
    GTEST_SKIP() << "no python3"

// The six files of the set as one dump, as their data runs on across them.
std::string joined_set(const std::string& datapump) {
    std::vector<std::string> paths;
    for (int k = 1; k <= 6; ++k)
        paths.push_back(datapump + "/dp12-02_file" + std::to_string(k) + "_of_6.dmp");
    return pump_joined_set(paths);
}

// What the reference decoder made of one dump: the plain bytes of each stream it decoded, by
// offset, and the offsets of the streams it found cut by the end of the file.
struct reference {
    std::map<uint64_t, std::string> streams;
    std::map<uint64_t, uint64_t> compressed;  // each stream's length in the dump
    std::vector<uint64_t> cut;
    size_t decoded = 0;  // as its summary line says
};

reference run_reference(const std::string& shared, const std::string& dump, const std::string& out) {
    const std::string log = out + ".log";
    const std::string command = "python3 '" + shared + "/tools/kgc_decode.py' '" + dump + "' '" + out +
                                "' >'" + log + "' 2>&1";
    reference r;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(log);
    std::string line;
    const std::regex cut_line("^0x([0-9a-f]+) not decoded: stream runs past the end.*");
    const std::regex summary("^decoded ([0-9]+), not decoded ([0-9]+)$");
    const std::regex decoded_line("^0x([0-9a-f]+) comp= *([0-9]+) plain= *([0-9]+) ok.*");
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_match(line, m, decoded_line))
            r.compressed[std::stoull(m[1].str(), nullptr, 16)] = std::stoull(m[2].str());
        else if (std::regex_match(line, m, cut_line))
            r.cut.push_back(std::stoull(m[1].str(), nullptr, 16));
        else if (std::regex_match(line, m, summary))
            r.decoded = std::stoul(m[1].str());
    }
    if (fs::is_directory(out)) {
        for (const auto& entry : fs::directory_iterator(out)) {
            if (entry.path().extension() == ".bin")
                r.streams[std::stoull(entry.path().stem().string(), nullptr, 16)] =
                    pump_file_bytes(entry.path().string());
        }
    }
    return r;
}

struct dump_under_test {
    std::string name;
    std::string path;
};

std::vector<dump_under_test> dumps(const std::string& shared, const fixture_temp_dir& tmp) {
    std::vector<dump_under_test> out;
    const std::string datapump = shared + "/fixtures/datapump";
    for (const auto& entry : fs::directory_iterator(datapump)) {
        if (entry.path().extension() == ".dmp")
            out.push_back({entry.path().stem().string(), entry.path().string()});
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    const std::string joined = tmp.file("dp12-02_set_joined.dmp");
    std::ofstream(joined, std::ios::binary) << joined_set(datapump);
    out.push_back({"dp12-02_set_joined", joined});
    return out;
}

// The compressed segments of a dump, with the fields of their headers.
struct compressed_segment {
    uint64_t header;
    uint64_t document_length, document_offset, data_length, data_offset, document_plain, data_plain;
};

std::vector<compressed_segment> compressed_segments(const std::string& bytes) {
    std::vector<compressed_segment> out;
    for (size_t at = bytes.find("\xFF\xFF\x24\x24"); at != std::string::npos;
         at = bytes.find("\xFF\xFF\x24\x24", at + 4)) {
        const std::string kind = bytes.substr(at + 4, 2);
        if (at % 4096 != 0 || (kind != "\x14\x04" && kind != "\x15\x24"))
            continue;
        out.push_back({at, pump_be64(bytes, at + 6), pump_be64(bytes, at + 14),
                       pump_be64(bytes, at + 22), pump_be64(bytes, at + 30),
                       pump_be64(bytes, at + 56), pump_be64(bytes, at + 64)});
    }
    return out;
}

// Compares the streams the reference decoded with ours at the same offsets; the streams it
// found cut by the end of a set's file must be cut short for us too.
size_t compare_streams(const dump_under_test& d, const reference& ref) {
    auto source = ora_file_source::open(d.path);
    EXPECT_NE(source, nullptr);
    if (!source)
        return 0;
    size_t compared = 0;
    kgc_decoder decoder(kgc_labels{d.path, "a stream", ""});
    for (const auto& [offset, plain] : ref.streams) {
        SCOPED_TRACE(offset);
        std::string got;
        try {
            got = decoder.decode_stream(*source, offset, source->size());
        } catch (const tk_exception& e) {
            ADD_FAILURE() << e.text();
            continue;
        }
        EXPECT_EQ(got.size(), plain.size());
        EXPECT_TRUE(got == plain) << "the bytes differ";
        ++compared;
    }
    for (uint64_t offset : ref.cut) {
        SCOPED_TRACE(offset);
        try {
            decoder.decode_stream(*source, offset, source->size());
            ADD_FAILURE() << "a stream that runs past the end of its file decoded";
        } catch (const tk_exception& e) {
            EXPECT_EQ(e.level(), 0);
            EXPECT_NE(e.text().find("the stream is cut short"), std::string::npos) << e.text();
        }
    }
    return compared;
}

// Reads every compressed segment's row data and stream description through ora_kgc_source
// with the sizes its header gives, and compares them with the reference's streams.
size_t compare_segments(const dump_under_test& d, const reference& ref) {
    const std::string bytes = pump_file_bytes(d.path);
    size_t segments = 0;
    for (const compressed_segment& s : compressed_segments(bytes)) {
        SCOPED_TRACE(s.header);
        ++segments;
        // The row data: the reference's streams back to back from its start, up to its
        // compressed length or, where 23ai leaves the sizes open (0), as far as they follow
        // each other.
        const uint64_t start = s.header + s.data_offset;
        std::string expected;
        for (uint64_t at = start;
             ref.streams.count(at) != 0 && (s.data_length == 0 || at < start + s.data_length);
             at += ref.compressed.at(at))
            expected += ref.streams.at(at);
        const uint64_t plain = s.data_plain != 0 ? s.data_plain : ora_kgc_source::unknown_size;
        auto rows = ora_kgc_source::open(ora_file_source::open(d.path), start, s.data_length,
                                         plain, kgc_labels{d.path, "a segment", ""});
        std::string got(rows->size(), '\0');
        EXPECT_EQ(rows->read(got.data(), got.size()), got.size());
        EXPECT_TRUE(got == expected) << got.size() << " bytes, the reference " << expected.size();
        if (s.data_plain != 0) {
            EXPECT_EQ(got.size(), s.data_plain);
        }
        // The stream description: one stream, one block further.
        auto document = ora_kgc_source::open(
            ora_file_source::open(d.path), s.header + s.document_offset, s.document_length,
            s.document_plain, kgc_labels{d.path, "a description", ""});
        std::string text(document->size(), '\0');
        EXPECT_EQ(document->read(text.data(), text.size()), text.size());
        EXPECT_TRUE(text == ref.streams.at(s.header + s.document_offset));
    }
    return segments;
}

}  // namespace

TEST(kgc_real_streams, every_stream_and_segment_decodes_to_the_reference_decoders_bytes) {
    NEED_REFERENCE(shared);
    fixture_temp_dir tmp("velt_kgc_real");
    size_t streams = 0;
    size_t segments = 0;
    for (const dump_under_test& d : dumps(shared, tmp)) {
        SCOPED_TRACE(d.name);
        const reference ref = run_reference(shared, d.path, tmp.file(d.name));
        EXPECT_EQ(ref.streams.size(), ref.decoded);
        streams += compare_streams(d, ref);
        // A set's single files hold segments that go on in the next file: the joined set has
        // them whole.
        if (d.name.find("_of_6") == std::string::npos)
            segments += compare_segments(d, ref);
    }
    // The fixtures hold 94 streams in 11.2 to 21c dumps alone: the reference decoder ran.
    EXPECT_GE(streams, 94u);
    // compression_all: 3; the joined set: 3; 23ai: 1.
    EXPECT_GE(segments, 7u);
}

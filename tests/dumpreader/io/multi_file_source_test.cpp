// The files of a dump set as one source (ora_multi_file_source), and the names a source setting
// holds (ora_dump_paths): joining and splitting them, and the files an expdp template stands for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "dumpreader/io/ora_dump_paths.h"
#include "dumpreader/io/ora_multi_file_source.h"
#include "tests/support/fixture_temp_dir.h"
#include "toolkit/tk_exception.h"

namespace {

void write_file(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    if (!bytes.empty()) {
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    std::fclose(f);
}

// Three files whose first `skip` bytes after the first are a header that the source leaves out:
// the data reads "first file" + "second" + "third" with the markers between them.
struct three_files {
    fixture_temp_dir dir{"velt_multi"};
    std::string data;  // what the source must read
    std::vector<ora_multi_file_source::file_spec> specs;

    explicit three_files(size_t skip) {
        const std::string parts[] = {std::string(skip, 'A') + "first file|",
                                     "second file spans| a word", "third and last"};
        for (int i = 0; i < 3; ++i) {
            const std::string header = i == 0 ? std::string() : std::string(skip, 'H');
            const std::string path = dir.file("part" + std::to_string(i + 1) + ".dmp");
            write_file(path, header + parts[i]);
            specs.push_back({path, i == 0 ? 0 : skip});
            data += parts[i];
        }
    }
};

std::string read_all(ora_byte_source& s) {
    std::string out;
    s.seek(0);
    s.read_append(out, static_cast<size_t>(s.size()));
    return out;
}

}  // namespace

TEST(multi_file_source, later_files_join_without_their_header_blocks) {
    three_files set(8);
    std::string failed;
    auto source = ora_multi_file_source::open(set.specs, failed);
    ASSERT_TRUE(source) << failed;
    EXPECT_EQ(source->size(), set.data.size());
    EXPECT_EQ(read_all(*source), set.data);
    // A word and a read that cross a file boundary come back whole.
    const uint64_t second = source->file_start(1);
    source->seek(second - 5);
    std::string_view word;
    ASSERT_TRUE(source->read_word(word));
    EXPECT_EQ(word, "file|second");
    uint8_t bytes[6] = {};
    source->seek(source->file_start(2) - 3);
    ASSERT_EQ(source->read(bytes, 6), 6u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 6), "ordthi");
    // A file's own offsets: its header block is no position of the dump.
    uint64_t position = 0;
    EXPECT_TRUE(source->position_of(0, 3, position));
    EXPECT_EQ(position, 3u);
    EXPECT_TRUE(source->position_of(1, 8, position));
    EXPECT_EQ(position, second);
    EXPECT_FALSE(source->position_of(1, 7, position));
    EXPECT_FALSE(source->position_of(2, 8 + 14, position));
    EXPECT_FALSE(source->position_of(3, 8, position));
    EXPECT_EQ(source->file_at(second - 1), 0u);
    EXPECT_EQ(source->file_at(second), 1u);
    EXPECT_EQ(source->file_at(source->size()), 2u);
}

TEST(multi_file_source, a_reopened_source_reads_on_its_own_thread) {
    three_files set(8);
    std::string failed;
    auto source = ora_multi_file_source::open(set.specs, failed);
    ASSERT_TRUE(source);
    std::unique_ptr<ora_byte_source> other = source->reopen();
    ASSERT_TRUE(other);
    source->seek(5);
    std::string read_there;
    std::thread reader([&] { read_there = read_all(*other); });
    reader.join();
    EXPECT_EQ(read_there, set.data);
    // The first source kept its place.
    EXPECT_EQ(source->position(), 5u);
    source.reset();
    // The descriptors stay open while a reopened source needs them.
    EXPECT_EQ(read_all(*other), set.data);
}

TEST(multi_file_source, failures_name_the_file) {
    {
        three_files set(8);
        set.specs[1].path = set.dir.file("gone.dmp");
        std::string failed;
        EXPECT_FALSE(ora_multi_file_source::open(set.specs, failed));
        EXPECT_EQ(failed, set.dir.file("gone.dmp"));
    }
    {
        // Shorter than the header block it should have.
        three_files set(8);
        set.specs[2].skip = 100;
        std::string failed;
        EXPECT_FALSE(ora_multi_file_source::open(set.specs, failed));
        EXPECT_EQ(failed, set.specs[2].path);
    }
    {
        // A file that becomes shorter after the set was opened: the read that needs it fails.
        three_files set(8);
        std::string failed;
        auto source = ora_multi_file_source::open(set.specs, failed);
        ASSERT_TRUE(source);
        ASSERT_EQ(::truncate(set.specs[1].path.c_str(), 4), 0);
        source->seek(source->file_start(1) + 2);
        try {
            uint8_t b = 0;
            source->read_byte(b);
            FAIL() << "no error";
        } catch (const tk_exception& e) {
            EXPECT_EQ(e.level(), 1);
            EXPECT_NE(e.text().find(set.specs[1].path), std::string::npos) << e.text();
        }
    }
}

TEST(dump_paths, a_source_setting_holds_one_path_or_a_set) {
    const std::vector<std::vector<std::u16string>> cases = {
        {u"/dumps/exp.dmp"},
        {u"/dumps/exp01.dmp", u"/dumps/exp02.dmp"},
        {u"a \"quoted\" name.dmp", u"b.dmp"},
        // A single path that starts with a quote is written quoted, so it reads back alone.
        {u"\"odd.dmp"},
        {u"with space.dmp", u""},
    };
    for (const auto& paths : cases) {
        const std::u16string text = ora_dump_paths::join(paths);
        EXPECT_EQ(ora_dump_paths::split(text), paths);
    }
    EXPECT_EQ(ora_dump_paths::join({u"/dumps/exp.dmp"}), u"/dumps/exp.dmp");
    EXPECT_EQ(ora_dump_paths::join({u"a.dmp", u"b.dmp"}), u"\"a.dmp\" \"b.dmp\"");
    EXPECT_TRUE(ora_dump_paths::split(u"").empty());
}

TEST(dump_paths, templates_stand_for_the_numbered_files_of_their_folder) {
    fixture_temp_dir dir("velt_paths");
    for (const char* name : {"exp01.dmp", "exp02.dmp", "exp10.dmp", "exp1.dmp", "exp001.dmp",
                             "exp99.dmp", "exp100.dmp", "exp0100.dmp", "exp101.dmp", "expAB.dmp",
                             "x01y01.dmp", "x01y02.dmp", "x02y02.dmp", "lit%U.dmp"}) {
        write_file(dir.file(name), "x");
    }
    struct template_case {
        const char* name;
        std::vector<std::string> files;
    };
    const template_case cases[] = {
        {"exp%U.dmp", {"exp01.dmp", "exp02.dmp", "exp10.dmp", "exp99.dmp"}},
        {"exp%u.dmp", {"exp01.dmp", "exp02.dmp", "exp10.dmp", "exp99.dmp"}},
        // %L: two digits up to 99, then as many as the number needs, in number order.
        {"exp%L.dmp",
         {"exp01.dmp", "exp02.dmp", "exp10.dmp", "exp99.dmp", "exp100.dmp", "exp101.dmp"}},
        // Each occurrence stands for the same number.
        {"x%Uy%U.dmp", {"x01y01.dmp", "x02y02.dmp"}},
        {"none%U.dmp", {}},
        // An existing file named with the characters themselves is that file.
        {"lit%U.dmp", {"lit%U.dmp"}},
    };
    for (const template_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(ora_dump_paths::is_template(c.name));
        std::vector<std::string> expected;
        for (const std::string& f : c.files) expected.push_back(dir.file(f));
        EXPECT_EQ(ora_dump_paths::expand(dir.file(c.name)), expected);
    }
    // Only the file name is a template, and a path without one stands for itself.
    EXPECT_FALSE(ora_dump_paths::is_template("/dumps%U/exp.dmp"));
    EXPECT_EQ(ora_dump_paths::expand("/nowhere/exp.dmp"),
              std::vector<std::string>{"/nowhere/exp.dmp"});
}

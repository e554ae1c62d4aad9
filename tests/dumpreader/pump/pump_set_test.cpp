// Data Pump dump sets written by the fixture writer (FILESIZE=): the files read as the one dump
// they were cut from whatever order they are given in, through a template too, with a table's
// rows crossing file boundaries; sets that are not whole name what is missing or wrong; 23ai's
// compressed segment of open size leaves its table unread and the others whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/dumpreader/dump_test_harness.h"
#include "tests/dumpreader/pump/pump_test_fixtures.h"
#include "tests/support/fixture_temp_dir.h"
#include "tests/support/oracle_value_encoding.h"

using namespace pump_test;

namespace {

constexpr uint64_t k_block = 4096;
const std::string k_job = "job SYSTEM.SYS_EXPORT_SCHEMA_01";

// EMP with enough rows that its row data runs over several blocks.
pump_dump_writer set_writer(int family) {
    pump_dump_writer w(family);
    w.add_table(dept());
    pump_fixture_table e = emp();
    const std::vector<pump_value> first = e.rows.front();
    for (int i = 0; i < 1200; ++i) {
        std::vector<pump_value> row = first;
        row[0] = pump_value(ora_number_bytes(std::to_string(9000 + i)));
        e.rows.push_back(row);
    }
    w.add_table(e);
    w.add_table(bonus());
    w.set_stats_table(true);
    return w;
}

enum class master_at { anywhere, last_file, crossing_into_last };

// The writer's dump cut into four files, written as exp01.dmp ... exp04.dmp; the master table's
// segment where the test needs it: wholly in the last file, or begun in file 3 and going on in
// file 4.
struct written_set {
    fixture_temp_dir dir{"velt_pump_set"};
    std::vector<std::vector<uint8_t>> files;
    std::vector<std::string> paths;
    uint64_t file_size = 0;

    explicit written_set(pump_dump_writer& w, master_at where = master_at::last_file) {
        for (uint64_t blocks = 3; blocks < 64; ++blocks) {
            file_size = blocks * k_block;
            w.set_file_size(file_size);
            files = w.build_set();
            const auto& master = w.layout_of(w.job_table());
            const bool in_last = master.segment >= start_of(4);
            const bool crossing = master.segment < start_of(4) && master.data_end > start_of(4);
            if (files.size() == 4 && (where == master_at::anywhere ||
                                      (where == master_at::last_file ? in_last : crossing))) {
                break;
            }
        }
        EXPECT_EQ(files.size(), 4u);
        for (size_t i = 0; i < files.size(); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "exp%02zu.dmp", i + 1);
            paths.push_back(write(name, files[i]));
        }
    }
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        const std::string path = dir.file(name);
        FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f == nullptr)
            return path;
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
        return path;
    }
    // The set's dump position where file `k` (from 1) starts.
    uint64_t start_of(size_t k) const {
        return k == 1 ? 0 : file_size + (k - 2) * (file_size - k_block);
    }
};

std::vector<row_texts> rows_of(dump_harness& h, const char16_t* table) {
    table_read r = h.read(table);
    EXPECT_FALSE(r.failed) << r.error;
    return r.rows;
}

thrown open_failure(const std::vector<std::string>& paths) {
    dump_harness h;
    thrown t = catch_thrown([&] { h.open_files(paths); });
    EXPECT_EQ(h.reader().progress(), -1);
    return t;
}

}  // namespace

TEST(pump_set, every_order_of_the_files_reads_as_the_dump_they_were_cut_from) {
    for (int family : {5, 6}) {
        SCOPED_TRACE(family);
        pump_dump_writer w = set_writer(family);
        written_set set(w, master_at::anywhere);
        // EMP's rows cross at least one file boundary.
        const auto& emp_rows_at = w.layout_of("EMP");
        size_t first_file = 1, last_file = 1;
        for (size_t k = 2; k <= 4; ++k) {
            if (set.start_of(k) <= emp_rows_at.data_start)
                first_file = k;
            if (set.start_of(k) < emp_rows_at.data_end)
                last_file = k;
        }
        EXPECT_LT(first_file, last_file);

        std::vector<row_texts> emp_expected;
        {
            pump_dump_writer single_writer = set_writer(family);
            dump_harness single;
            single.open_bytes(single_writer.build());
            emp_expected = rows_of(single, u"EMP");
        }
        ASSERT_EQ(emp_expected.size(), 1203u);

        std::vector<size_t> order = {0, 1, 2, 3};
        do {
            std::vector<std::string> paths;
            for (size_t i : order) paths.push_back(set.paths[i]);
            dump_harness h;
            h.open_files(paths);
            EXPECT_EQ(h.table_names(), (std::vector<std::string>{"BONUS", "DEPT", "EMP"}));
            EXPECT_EQ(rows_of(h, u"EMP"), emp_expected);
            EXPECT_EQ(rows_of(h, u"DEPT").size(), 3u);
        } while (std::next_permutation(order.begin(), order.end()));

        // expdp's templates.
        for (const char* name : {"exp%U.dmp", "exp%u.dmp", "exp%L.dmp"}) {
            SCOPED_TRACE(name);
            dump_harness h;
            h.open_files({set.dir.file(name)});
            EXPECT_EQ(rows_of(h, u"EMP"), emp_expected);
        }
        // The key and the foreign key arrive from the master table in the last file.
        dump_harness h;
        h.open_files(set.paths);
        auto emp_table = h.table(u"EMP");
        ASSERT_TRUE(emp_table);
        EXPECT_EQ(emp_table->indexes().size(), 2u);
        EXPECT_EQ(h.file().relationships().size(), 1u);
        // A second view of the set reads on another thread.
        const table_read other = h.read_on_another_thread(u"EMP", [] {});
        EXPECT_FALSE(other.failed) << other.error;
        EXPECT_EQ(other.rows, emp_expected);
    }
}

TEST(pump_set, sets_that_are_not_whole_say_what_is_missing_or_wrong) {
    pump_dump_writer w = set_writer(5);
    written_set set(w);
    const std::vector<std::string>& p = set.paths;

    // Files of another job and of another run of the same job, a copy of file 2.
    pump_dump_writer other_job = set_writer(5);
    other_job.set_job("SCOTT", "SYS_EXPORT_SCHEMA_02");
    written_set other(other_job);
    pump_dump_writer rerun = set_writer(5);
    rerun.set_job_identity(7);
    written_set second_run(rerun);
    const std::string copy = set.write("copy_of_02.dmp", set.files[1]);
    const std::string same_file = set.dir.path() + "/./exp02.dmp";
    pump_dump_writer crossing_writer = set_writer(5);
    written_set crossing(crossing_writer, master_at::crossing_into_last);

    // The master table's list of files says 5 where the headers show 4 (a set whose file after
    // the one holding the master table is missing).
    std::vector<uint8_t> last = set.files[3];
    const std::string template_name = "EXPDAT%U.DMP";
    auto at = std::search(last.begin(), last.end(), template_name.begin(), template_name.end());
    ASSERT_NE(at, last.end());
    // LAST_FILE, the value before the name: 02 C1 05 (4) becomes 02 C1 06 (5).
    ASSERT_EQ(*(at - 2), 0x05);
    *(at - 2) = 0x06;
    const std::string listed_more = set.write("listed_more.dmp", last);

    struct failure_case {
        const char* what;
        std::vector<std::string> paths;
        std::vector<std::string> fragments;
    };
    const failure_case cases[] = {
        {"file 1 missing", {p[1], p[2], p[3]}, {"file 1 of 4 (" + k_job + ") is missing"}},
        {"file 2 missing", {p[0], p[2], p[3]}, {"file 2 of 4 (" + k_job + ") is missing"}},
        {"file 3 missing", {p[3], p[1], p[0]}, {"file 3 of 4 (" + k_job + ") is missing"}},
        {"files 2 and 3 missing", {p[0], p[3]}, {"files 2 to 3 of 4 (" + k_job + ") are missing"}},
        // Without the file that holds the master table, the set's size is not known.
        {"last file missing",
         {p[0], p[1], p[2]},
         {"the files after file 3 (" + k_job + ") are missing",
          "none of the files given holds the export job's master table"}},
        {"a later file alone",
         {p[2]},
         {"is file 3 of a Data Pump dump set (" + k_job + ")",
          "files 1 to 2 (" + k_job + ") are missing", "the files after file 3"}},
        {"the first file alone",
         {p[0]},
         {"is file 1 of a Data Pump dump set", "the files after file 1"}},
        {"a file of another job",
         {p[0], p[1], other.paths[2], p[3]},
         {other.paths[2],
          "written by the export job SCOTT.SYS_EXPORT_SCHEMA_02, not "
          "SYSTEM.SYS_EXPORT_SCHEMA_01"}},
        {"a file of another run",
         {p[0], second_run.paths[1], p[2], p[3]},
         {second_run.paths[1], "another run of the export job SYSTEM.SYS_EXPORT_SCHEMA_01"}},
        {"a file given twice", {p[0], p[1], p[2], p[1], p[3]}, {p[1] + " is given twice"}},
        {"one file by two names",
         {p[0], p[1], p[2], p[3], same_file},
         {"The dump files " + p[1] + " and " + same_file + " are the same file"}},
        {"a number twice",
         {p[0], p[1], copy, p[2], p[3]},
         {"are both file 2 of the Data Pump dump set (" + k_job + ")"}},
        {"last file missing, the master table going on in it",
         {crossing.paths[0], crossing.paths[1], crossing.paths[2]},
         {"the files after file 3 (" + k_job + ") are missing",
          "master table, which file 3 begins, goes on in them"}},
        {"the master table lists more files",
         {p[0], p[1], p[2], listed_more},
         {"The export job's master table lists 5 files", "file 5 of 5 (" + k_job + ") is missing"}},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.what);
        const thrown t = open_failure(c.paths);
        EXPECT_EQ(t.type, "tk_exception");
        EXPECT_EQ(t.level, 1);
        for (const std::string& fragment : c.fragments) {
            EXPECT_NE(t.text.find(fragment), std::string::npos) << fragment << "\n" << t.text;
        }
    }

    // A file cut short in the middle of a set would shift every later byte: named, not read.
    std::vector<uint8_t> cut = set.files[1];
    cut.resize(cut.size() - 100);
    const thrown t = open_failure({p[0], set.write("cut.dmp", cut), p[2], p[3]});
    EXPECT_NE(t.text.find("is not a whole number of blocks"), std::string::npos) << t.text;
    // A template that matches nothing says so.
    const thrown none = open_failure({set.dir.file("other%U.dmp")});
    EXPECT_NE(none.text.find("No file matches the dump file name"), std::string::npos) << none.text;
}

TEST(pump_set, a_compressed_segment_of_open_size_leaves_only_its_table_unread) {
    pump_dump_writer w(6);
    w.add_table(dept());
    pump_fixture_table e = emp();
    e.compressed_segment = true;
    w.add_table(e);
    pump_fixture_table other = dept();
    other.name = "DEPT2";
    w.add_table(other);
    w.set_stats_table(true);
    dump_harness h;
    h.open_bytes(w.build());
    EXPECT_EQ(h.table_names(), (std::vector<std::string>{"DEPT", "DEPT2", "EMP"}));
    const table_read emp_read = h.read(u"EMP");
    EXPECT_TRUE(emp_read.failed);
    EXPECT_EQ(emp_read.level, 0);
    EXPECT_TRUE(emp_read.rows.empty());
    EXPECT_NE(emp_read.error.find("not in a segment this program can read"), std::string::npos)
        << emp_read.error;
    // The segments after it are found and read whole.
    EXPECT_EQ(rows_of(h, u"DEPT").size(), 3u);
    EXPECT_EQ(rows_of(h, u"DEPT2").size(), 3u);
}

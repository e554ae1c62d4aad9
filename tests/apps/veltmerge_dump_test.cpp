// veltmerge on a two-file classic dump as the export utility writes it with FILE=a.dmp,b.dmp and
// FILESIZE: the first file ends inside a table (inside a row, or inside a LOB entry), the second
// starts with a header of its own. The built program joins them, and the reader then finds every
// row of every table in the result. Files of two different exports, and a Data Pump dump given
// as the first file, are refused before anything is written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/apps/veltmerge_run.h"
#include "tests/dumpreader/dump_test_harness.h"
#include "tests/support/classic_dump_writer.h"
#include "tests/support/pump_dump_writer.h"

namespace {

using fv = fixture_value;

// Enough rows that T spans many bytes, so both split points below fall well inside the table.
constexpr int k_rows = 400;

std::string row_text(int i) { return "row " + std::to_string(i); }
std::string clob_text(int i) { return "clob text of row " + std::to_string(i); }

// Builds two tables: T, where every tenth row (ID 10, 20, …) has a null CLOB and the rest carry
// text, and U, a small table that lies after T. The whole file is a local fixture, so each call
// makes an identical writer.
classic_dump_writer two_tables() {
    classic_dump_writer w(export_version::v11_2());
    fixture_table& t = w.add_table(u"T");
    t.column(u"ID", "NUMBER(6)").column(u"S", "VARCHAR2(40)").column(u"C", "CLOB");
    for (int i = 1; i <= k_rows; ++i) {
        t.row({fv::number(std::to_string(i)), fv::text(tk_from_utf8(row_text(i))),
               i % 10 == 0 ? fv::null() : fv::text(tk_from_utf8(clob_text(i)))});
    }
    fixture_table& u = w.add_table(u"U");
    u.column(u"K", "VARCHAR2(5)");
    for (const char16_t* k : {u"a", u"b", u"c"}) u.row({fv::text(k)});
    return w;
}

TEST(veltmerge_dump, merged_parts_give_every_row_to_the_reader) {
    const classic_dump_writer w = two_tables();
    dump_layout layout;
    w.build(&layout);
    ASSERT_EQ(layout.tables.size(), 2u);
    // Row offsets come from the single-file build. rows[i] holds the row with ID i+1.
    const std::vector<row_layout>& rows = layout.tables[0].blocks.at(0).rows;
    ASSERT_EQ(rows.size(), static_cast<size_t>(k_rows));
    struct split_case {
        const char* name;
        uint64_t near;
    };
    // rows[150] is ID 151, so the split lands three bytes into a row. rows[201] is ID 202, which
    // has a CLOB because 202 is not a multiple of 10, so lob_entries.at(0) exists and the split
    // lands five bytes into that LOB entry.
    const split_case cases[] = {
        {"inside_a_row", rows[150].start + 3},
        {"inside_a_lob_entry", rows[201].lob_entries.at(0) + 5},
    };

    std::vector<row_texts> want_t;
    for (int i = 1; i <= k_rows; ++i)
        want_t.push_back({std::to_string(i), row_text(i), i % 10 == 0 ? "NULL" : clob_text(i)});
    const std::vector<row_texts> want_u = {{"a"}, {"b"}, {"c"}};

    for (const split_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The writer picks the actual cut from the given offset and reports it in parts.split. The
        // second part starts with its own header.
        const classic_dump_writer::two_parts parts = w.build_two_parts(c.near);
        // If the cut fell at or past T's end, the test would no longer check a table that is split
        // across files.
        ASSERT_LT(parts.split, layout.tables[0].end) << "the first file must end inside T";
        scratch_folder folder;
        const std::string first = (folder / "a.dmp").string();
        const std::string second = (folder / "b.dmp").string();
        const std::string merged = (folder / "merged.dmp").string();
        write_file(first, parts.first);
        write_file(second, parts.second);

        const merge_run run = run_veltmerge({first, second, merged});
        ASSERT_EQ(run.status, 0) << run.output;
        // The merge must be byte-for-byte the dump the writer gives as one file. The reads below
        // check the same thing through the reader.
        EXPECT_TRUE(read_file(merged) == parts.whole) << "the merge is not the single-file dump";

        dump_harness h;
        h.open_path(merged);
        // The merged file must read as a single complete dump, not as a part or a compound set.
        EXPECT_FALSE(h.reader().b_multifile_first());
        EXPECT_FALSE(h.reader().b_compound());
        EXPECT_EQ(h.table_names(), (std::vector<std::string>{"T", "U"}));
        const table_read t = h.read(u"T");
        EXPECT_FALSE(t.failed) << t.error;
        EXPECT_EQ(t.rows, want_t);
        const table_read u = h.read(u"U");
        EXPECT_FALSE(u.failed) << u.error;
        EXPECT_EQ(u.rows, want_u);
    }
}

TEST(veltmerge_dump, files_of_two_exports_or_a_data_pump_dump_are_refused) {
    classic_dump_writer scott = two_tables();
    classic_dump_writer hr = two_tables();
    // The second writer differs from the first only in the header's user. The refusal therefore
    // rests on that one field.
    hr.header().user = u"HR";
    // Both exports are cut near the same offset over the same tables, so apart from the user field
    // their parts have matching layout.
    const classic_dump_writer::two_parts a = scott.build_two_parts(3000);
    const classic_dump_writer::two_parts b = hr.build_two_parts(3000);
    pump_dump_writer pump;
    const std::vector<uint8_t> pump_bytes = pump.build();

    scratch_folder folder;
    const std::string scott_first = (folder / "scott1.dmp").string();
    const std::string hr_second = (folder / "hr2.dmp").string();
    const std::string pump_file = (folder / "pump.dmp").string();
    write_file(scott_first, a.first);
    write_file(hr_second, b.second);
    write_file(pump_file, pump_bytes);
    const std::string merged = (folder / "merged.dmp").string();

    struct refusal {
        std::vector<std::string> args;
        std::string message;
    };
    // The Data Pump case is refused on the first file alone, whatever the second file is.
    const refusal refusals[] = {
        {{scott_first, hr_second, merged},
         "File " + hr_second + " is not a part of the same export as " + scott_first +
             ": its header differs from the first file's in more than the part number.\nGive the "
             "files of one export, in the order the export wrote them.\n"},
        {{pump_file, hr_second, merged},
         "File " + pump_file +
             " is a Data Pump dump: veltmerge joins the files of a classic "
             "export (exp) dump only.\nThe converters read the files of a Data Pump dump set "
             "together: give every file of the set as the dump to convert (VELTAGENT "
             "--src=exp01.dmp --src=exp02.dmp ..., or --src=exp%U.dmp).\n"},
    };
    for (const refusal& r : refusals) {
        const merge_run run = run_veltmerge(r.args);
        // Each refusal exits with status 255, prints nothing on standard output, and gives the
        // whole message on the error stream.
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors, r.message);
        // The folder still holds only the three inputs, so merged.dmp was never created. The files
        // are checked against this list, sorted by name, after each refusal.
        EXPECT_EQ(folder.file_names(),
                  (std::vector<std::string>{"hr2.dmp", "pump.dmp", "scott1.dmp"}));
    }
}

}  // namespace

// The run's report of what does not arrive, from real conversions of dumps into a script (no
// server needed): the dump's other objects by kind, the parts of tables the reader or the script
// writer left out, the Data Pump documents that are compressed, and the foreign keys written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model/udb_object_note.h"
#include "tests/converter/converter_test_support.h"
#include "tests/support/classic_dump_writer.h"
#include "tests/support/schema_fixture_dumps.h"
#include "toolkit/tk_text.h"

using namespace conv_test;

namespace {

namespace fs = std::filesystem;

// Each test gets fresh members, built in declaration order; front_end must stay declared above
// handler, which is given a reference to it.
class schema_report : public testing::Test {
protected:
    private_settings settings;
    recording_front_end front_end;
    error_handler handler{k_mysql_error_text_count, k_mysql_error_texts, front_end};
    velt2sql_convertor conv{velt_program::console};
    fixture_temp_dir dir{"velt_schema_report"};

    // Converts the dump into a script and returns the summary.
    const run_summary& convert(const std::string& dump) {
        // Silent and with direct mode off, the run writes its script to out.sql in the temp dir,
        // so no server is needed.
        conv.set_silent(true);
        conv.set_direct_mode(false);
        conv.set_source_path(tk_from_utf8(dump));
        conv.set_dest_name(tk_from_utf8(dir.file("out.sql")));
        conv.run();
        // Every conversion must succeed with nothing sent to the front end; the returned reference
        // points into conv and lives as long as the fixture.
        EXPECT_FALSE(conv.summary().b_failed);
        EXPECT_TRUE(front_end.reports.empty());
        return conv.summary();
    }
    // Always writes to dump.dmp, so a second write in one test replaces the first.
    std::string write(const std::vector<uint8_t>& bytes) {
        const std::string path = dir.file("dump.dmp");
        write_bytes_file(path, bytes);
        return path;
    }
    // Keeps the not_converted entries of one kind in their recorded order, as label plus ":
    // reason" when a reason is given; label "EMP.OWNER" with reason "USER" gives "EMP.OWNER:
    // USER".
    static std::vector<std::string> names(const run_summary& s, const std::u16string& kind) {
        std::vector<std::string> out;
        for (const udb_object_note& entry : s.not_converted) {
            if (entry.kind != kind)
                continue;
            std::u16string text = run_summary::label(entry);
            if (!entry.reason.empty())
                text += u": " + entry.reason;
            out.push_back(tk_to_utf8(text));
        }
        return out;
    }
};

// Each of the dump's other objects must appear exactly once under its own kind, named as the
// fixture lists it.
TEST_F(schema_report, classic_dump_names_its_other_objects_and_what_the_script_leaves_out) {
    const run_summary& s = convert(write(schema_fixture::classic_writer().build()));
    for (const auto& [kind, name] : schema_fixture::other_objects_classic()) {
        EXPECT_EQ(names(s, tk_from_utf8(kind)), std::vector<std::string>{name}) << kind;
    }
    EXPECT_EQ(names(s, udb_note_kind::default_value), std::vector<std::string>{"EMP.OWNER: USER"});
    EXPECT_EQ(names(s, udb_note_kind::disabled_foreign_key),
              std::vector<std::string>{"EMP.EMP_OLD_FK"});
    EXPECT_EQ(names(s, udb_note_kind::disabled_check), std::vector<std::string>{"EMP.EMP_OLD_CK"});
    // A script targets no server with functional key parts.
    EXPECT_EQ(names(s, udb_note_kind::functional_index),
              std::vector<std::string>{"EMP.EMP_UPPER_IX"});
    // Two foreign keys are written and none fails, alongside the disabled one reported above.
    EXPECT_EQ(s.foreign_keys_made, 2);
    EXPECT_EQ(s.foreign_keys_failed, 0);
    // Parts of its tables did not arrive: the run says so.
    EXPECT_EQ(s.exit_status(), run_summary::status_incomplete);
}

TEST_F(schema_report, data_pump_dump_names_the_documents_it_cannot_read) {
    const run_summary& s = convert(write(schema_fixture::pump_writer(true).build()));
    // The vectors compare in order, so these names must arrive in this sequence.
    EXPECT_EQ(
        names(s, udb_note_kind::index_compressed),
        (std::vector<std::string>{"EMP.EMP_ENAME_IX", "EMP.EMP_STATUS_BIX", "EMP.EMP_UPPER_IX"}));
    EXPECT_EQ(names(s, udb_note_kind::comment_compressed),
              (std::vector<std::string>{"DEPT", "DEPT.DNAME", "EMP.ENAME"}));
    for (const auto& [kind, name] : schema_fixture::other_objects_pump()) {
        EXPECT_EQ(names(s, tk_from_utf8(kind)), std::vector<std::string>{name}) << kind;
    }
    EXPECT_EQ(s.foreign_keys_made, 2);
}

TEST_F(schema_report, data_pump_hr_export_names_its_compressed_indexes_and_comments) {
    // With the variable unset, the path is taken relative to the working directory.
    const char* source = std::getenv("VELT_SOURCE_DIR");
    const fs::path dump = fs::path(source ? source : ".") / ".." / "shared" / "fixtures" /
                          "datapump" / "dp12-02_linux_hr.dmp";
    // This dump is a file kept outside the repository's test tree; when it is absent the test is
    // skipped, not failed.
    if (!fs::exists(dump))
        GTEST_SKIP() << "no " << dump;
    const run_summary& s = convert(dump.string());
    // Only counts are checked here, apart from the single view, whose name is compared in full.
    EXPECT_EQ(names(s, udb_note_kind::index_compressed).size(), 11u);
    EXPECT_EQ(names(s, udb_note_kind::comment_compressed).size(), 39u);
    EXPECT_EQ(names(s, u"VIEW"), std::vector<std::string>{"EMP_DETAILS_VIEW"});
    EXPECT_EQ(names(s, u"SEQUENCE").size(), 3u);
    EXPECT_EQ(names(s, u"PROCEDURE").size(), 2u);
    EXPECT_EQ(names(s, u"TRIGGER").size(), 2u);
    EXPECT_EQ(s.foreign_keys_made, 10);
}

}  // namespace

// The stored settings (the per-user settings file) and profile files, through the converter.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "model/udb_profile.h"
#include "tests/converter/converter_test_support.h"
#include "toolkit/tk_reg_key.h"
#include "toolkit/tk_text.h"

using namespace conv_test;

namespace {

// Reads in binary so the CR LF bytes reach the byte-for-byte comparison of the layout test
// unchanged.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Binary, so the "\r\n" in a test's text is written as given; the temporary stream is closed at
// the end of the statement, so the file is complete before anything reads it.
void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Member order matters: folder comes first, so the settings are redirected before conv is built
// and still redirected while conv is destroyed, because members are destroyed in reverse order.
// Test 133 depends on this, since a wizard converter stores its settings when it ends.
class settings : public testing::Test {
protected:
    private_settings folder;
    recording_front_end front_end;
    // Declared after front_end because it takes front_end at construction; its reports land in
    // front_end.reports.
    error_handler handler{k_mysql_error_text_count, k_mysql_error_texts, front_end};
    std::unique_ptr<test_convertor> conv = std::make_unique<test_convertor>();

    std::string file(const char* name) const { return folder.folder() + "/" + name; }
    // The profile functions take UTF-16 paths, so the UTF-8 path is converted.
    std::u16string wfile(const char* name) const { return tk_from_utf8(file(name)); }
    // Writes the text to p.vlt in the private folder, loads it into conv and returns what
    // load_profile_file returned.
    bool load(const std::string& text) {
        write_file(file("p.vlt"), text);
        return load_profile_file(*conv, wfile("p.vlt"));
    }
};

TEST_F(settings, without_stored_settings_the_initial_values_hold) {
    // serialize(false) reads the stored settings and serialize(true) stores them; with an empty
    // private folder the read returns false and every getter below shows its constructor value.
    EXPECT_FALSE(conv->serialize(false)) << "no value could be read";
    EXPECT_TRUE(conv->direct_mode());
    EXPECT_FALSE(conv->case_sensitive());
    EXPECT_FALSE(conv->tab_def());
    EXPECT_FALSE(conv->skip_idx());
    EXPECT_EQ(conv->mode(), 0);
    EXPECT_EQ(conv->mysql().port(), "3306");
    const dmp_settings& d = conv->mysql().dump_settings();
    EXPECT_EQ(d.line_break, dmp_settings::platform_line_break);
    EXPECT_EQ(std::string(d.line_end()), "\n") << "a script of this platform ends lines with LF";
    EXPECT_FALSE(d.b_one_row_insert) << "multi-row INSERTs";
    EXPECT_TRUE(d.b_new_ver);
    EXPECT_TRUE(d.b_add_lock);
    EXPECT_TRUE(d.b_ins_comments);
    EXPECT_FALSE(d.b_create_db);
    EXPECT_FALSE(d.b_drop_db) << "a script drops no database unless asked";
    EXPECT_TRUE(d.b_create_tab);
    EXPECT_EQ(conv->jobs(), 1);
}

// Only the constructor reads the stored values back in: the new converter is checked without any
// call to serialize.
TEST_F(settings, the_sixteen_values_survive_a_store_and_a_new_converter) {
    conv->set_direct_mode(false);
    conv->set_case_sensitive(true);
    conv->set_tab_def(true);
    conv->set_skip_idx(true);
    // The non-ASCII path and name check that UTF-16 text comes back unchanged from the store.
    conv->set_source_path(u"/data/\u00E9xp.dmp");
    conv->set_dest_name(u"shop \u4E2D");
    conv->mysql().set_host("db.example");
    conv->mysql().set_user("me");
    // The '=' and the backslash check that a password holding them is read back unchanged.
    conv->mysql().set_password("p=w\\d");
    conv->mysql().set_port("3307");
    dmp_settings& d = conv->mysql().dump_settings();
    d.line_break = 1;
    d.b_new_ver = false;
    d.b_add_lock = false;
    d.b_ins_comments = false;
    d.b_create_db = true;
    d.b_drop_db = true;
    d.b_create_tab = false;
    conv->set_jobs(3);
    conv->set_mode(3);  // never stored
    ASSERT_TRUE(conv->serialize(true));

    // The old converter is destroyed before the new one is built; as a console converter it stores
    // nothing when it ends, so the new one sees only what serialize(true) wrote.
    conv.reset();
    conv = std::make_unique<test_convertor>();
    EXPECT_FALSE(conv->direct_mode());
    EXPECT_TRUE(conv->case_sensitive());
    EXPECT_TRUE(conv->tab_def());
    EXPECT_TRUE(conv->skip_idx());
    EXPECT_EQ(conv->source_path(), u"/data/\u00E9xp.dmp");
    EXPECT_EQ(conv->dest_name(), u"shop \u4E2D");
    EXPECT_EQ(conv->mysql().host(), "db.example");
    EXPECT_EQ(conv->mysql().user(), "me");
    EXPECT_EQ(conv->mysql().password(), "p=w\\d");
    EXPECT_EQ(conv->mysql().port(), "3307");
    const dmp_settings& l = conv->mysql().dump_settings();
    EXPECT_EQ(l.line_break, 1);
    EXPECT_FALSE(l.b_new_ver);
    EXPECT_FALSE(l.b_add_lock);
    EXPECT_FALSE(l.b_ins_comments);
    EXPECT_TRUE(l.b_create_db);
    EXPECT_TRUE(l.b_drop_db);
    EXPECT_FALSE(l.b_create_tab);
    EXPECT_EQ(conv->jobs(), 3);
    // The mode of 3 set before storing is not stored, so the new converter starts at 0.
    EXPECT_EQ(conv->mode(), 0);
    // Now that the values are stored, reading them succeeds.
    EXPECT_TRUE(conv->serialize(false));
}

TEST_F(settings, loading_starts_each_setting_from_its_initial_value_but_keeps_the_texts) {
    {
        tk_reg_key key;
        ASSERT_EQ(key.create(&tk_hkey_current_user, velt2sql_convertor::settings_key), 0);
        ASSERT_EQ(key.set_value("tab_def", 1u), 0);
    }
    conv->set_skip_idx(true);
    conv->set_direct_mode(false);
    conv->set_jobs(4);
    conv->mysql().set_port("1");
    conv->mysql().set_host("kept");
    conv->set_source_path(u"kept.dmp");
    // Only tab_def is stored, and the read still returns false. Tracing the values: skip_idx goes
    // from true back to false, direct_mode from false back to true, jobs from 4 to 1 and port from
    // "1" to "3306", while host and source path keep the values they had.
    EXPECT_FALSE(conv->serialize(false));
    EXPECT_TRUE(conv->tab_def());
    EXPECT_FALSE(conv->skip_idx());
    EXPECT_TRUE(conv->direct_mode());
    EXPECT_EQ(conv->jobs(), 1);
    EXPECT_EQ(conv->mysql().port(), "3306");
    EXPECT_EQ(conv->mysql().host(), "kept");
    EXPECT_EQ(conv->source_path(), u"kept.dmp");
}

// A console converter stores nothing when it is destroyed; a wizard converter stores its settings
// when destroyed, and the next converter reads them back in its constructor.
TEST_F(settings, the_wizard_stores_the_settings_when_it_ends_and_the_console_does_not) {
    conv->set_tab_def(true);
    conv.reset();
    conv = std::make_unique<test_convertor>(velt_program::wizard);
    EXPECT_FALSE(conv->tab_def()) << "the console converter stored nothing";
    conv->set_tab_def(true);
    conv.reset();
    conv = std::make_unique<test_convertor>();
    EXPECT_TRUE(conv->tab_def());
}

TEST_F(settings, a_profile_is_written_byte_for_byte_in_its_fixed_layout) {
    conv->set_source_path(u"x.dmp");
    conv->set_dest_name(u"db");
    conv->set_mode(1);
    conv->set_tab_def(true);
    // EMP is listed twice and comes after DEPT; the file below lists each table once, in name
    // order.
    conv->selected_tables() = {u"EMP", u"DEPT", u"EMP"};
    conv->available_queries()[u"Q"] = u"select 1";
    // store_mysql_settings sets host, user, password and port, in that order, as the host=h,
    // user=u, password=p and port=3307 lines show.
    conv->mysql().store_mysql_settings("h", "u", "p", "3307");
    ASSERT_TRUE(store_profile_file(*conv, wfile("out.vlt")));
    // Sections and keys are sorted by name, lines end in CR LF and a blank line closes each
    // section; "tables at once=1" is the converter's default of one job.
    EXPECT_EQ(read_file(file("out.vlt")),
              "[Available Queries]\r\nQ=select 1\r\n\r\n"
              "[Generic settings]\r\ndest=db\r\nmode=1\r\nonly definitions=1\r\n"
              "skip indexes=0\r\nsrc=x.dmp\r\ntables at once=1\r\n\r\n"
              "[MySQL settings]\r\ncase sensitive=0\r\ndirect mode=1\r\n"
              "dump add lock to insert=1\r\ndump create database=0\r\ndump create table=1\r\n"
              "dump drop database=0\r\ndump insert comments=1\r\ndump line break=1\r\ndump new "
              "version=1\r\n"
              "dump one row insert=0\r\nhost=h\r\n"
              "password=p\r\nport=3307\r\nuser=u\r\n\r\n"
              "[Selected Tables]\r\nDEPT\r\nEMP\r\n\r\n");
}

TEST_F(settings, a_saved_profile_gives_back_every_setting_with_the_tables_in_name_order) {
    conv->set_source_path(u"s.dmp");
    conv->set_dest_name(u"d");
    conv->set_mode(2);
    conv->set_tab_def(true);
    conv->set_skip_idx(true);
    conv->set_direct_mode(false);
    conv->set_case_sensitive(true);
    // The names come back as A, C, b: uppercase sorts before lowercase, so the order is by
    // character code and ignores no case.
    conv->selected_tables() = {u"b", u"C", u"A"};
    conv->mysql().store_mysql_settings("h", "u", "p\u00E9", "1");
    conv->mysql().dump_settings().line_break = 1;
    conv->mysql().dump_settings().b_create_db = true;
    conv->mysql().dump_settings().b_drop_db = true;
    conv->mysql().dump_settings().b_new_ver = false;
    conv->set_jobs(2);
    ASSERT_TRUE(store_profile_file(*conv, wfile("p.vlt")));

    conv.reset();
    conv = std::make_unique<test_convertor>();
    ASSERT_TRUE(load_profile_file(*conv, wfile("p.vlt")));
    EXPECT_EQ(conv->source_path(), u"s.dmp");
    EXPECT_EQ(conv->dest_name(), u"d");
    EXPECT_EQ(conv->mode(), 2);
    EXPECT_TRUE(conv->tab_def());
    EXPECT_TRUE(conv->skip_idx());
    EXPECT_FALSE(conv->direct_mode());
    EXPECT_TRUE(conv->case_sensitive());
    EXPECT_EQ(conv->selected_tables(), (std::vector<std::u16string>{u"A", u"C", u"b"}));
    EXPECT_EQ(conv->mysql().host(), "h");
    EXPECT_EQ(conv->mysql().password(), "p\u00E9");
    EXPECT_EQ(conv->mysql().port(), "1");
    EXPECT_EQ(conv->mysql().dump_settings().line_break, 1);
    EXPECT_TRUE(conv->mysql().dump_settings().b_create_db);
    EXPECT_TRUE(conv->mysql().dump_settings().b_drop_db);
    EXPECT_FALSE(conv->mysql().dump_settings().b_new_ver);
    EXPECT_EQ(conv->jobs(), 2);
}

// name becomes the suffix of the test name, text is the profile's content and check runs against
// the converter after loading.
struct profile_case {
    const char* name;
    const char* text;
    std::function<void(test_convertor&)> check;
};

class profile_values : public settings, public testing::WithParamInterface<profile_case> {};

TEST_P(profile_values, are_read_as_the_rules_say) {
    // Mode starts at 1, not at its initial 0, so a case whose mode value is ignored shows 1 and
    // can be told apart from a reset.
    conv->set_mode(1);
    ASSERT_TRUE(load(GetParam().text));
    GetParam().check(*conv);
}

INSTANTIATE_TEST_SUITE_P(
    all, profile_values,
    testing::Values(
        profile_case{"mode_digit", "[Generic settings]\r\nmode=2\r\n",
                     [](test_convertor& c) { EXPECT_EQ(c.mode(), 2); }},
        profile_case{"mode_of_two_characters_is_ignored", "[Generic settings]\r\nmode=12\r\n",
                     [](test_convertor& c) { EXPECT_EQ(c.mode(), 1); }},
        profile_case{"empty_mode_is_ignored", "[Generic settings]\r\nmode=\r\n",
                     [](test_convertor& c) { EXPECT_EQ(c.mode(), 1); }},
        profile_case{"anything_but_0_switches_definitions_on",
                     "[Generic settings]\r\nonly definitions=yes\r\nskip indexes=0\r\n",
                     [](test_convertor& c) {
                         EXPECT_TRUE(c.tab_def());
                         EXPECT_FALSE(c.skip_idx());
                     }},
        profile_case{"only_1_switches_direct_mode_on",
                     "[MySQL settings]\r\ndirect mode=yes\r\ncase sensitive=1\r\n",
                     [](test_convertor& c) {
                         // Direct mode starts on, and "yes" turns it off because only "1" counts
                         // as on; "1" turns case sensitivity on.
                         EXPECT_FALSE(c.direct_mode());
                         EXPECT_TRUE(c.case_sensitive());
                     }},
        profile_case{"a_duplicated_key_keeps_its_first_value",
                     "[MySQL settings]\r\nhost=first\r\nhost=second\r\n",
                     [](test_convertor& c) { EXPECT_EQ(c.mysql().host(), "first"); }},
        profile_case{"spaces_around_the_key_go_and_the_value_keeps_its_leading_space",
                     "  [MySQL settings]  \n  host = x\n",
                     [](test_convertor& c) { EXPECT_EQ(c.mysql().host(), " x"); }},
        profile_case{"spaces_inside_the_brackets_make_another_section",
                     "[ MySQL settings ]\r\nhost=x\r\n",
                     [](test_convertor& c) { EXPECT_EQ(c.mysql().host(), ""); }},
        profile_case{"tables_with_a_query_text_are_not_selected",
                     "[Selected Tables]\r\nEMP\r\nV=select * from EMP\r\n",
                     [](test_convertor& c) {
                         // A line holding "=" in this section is a query, stored by key in
                         // selected_queries, not a selected table.
                         EXPECT_EQ(c.selected_tables(), std::vector<std::u16string>{u"EMP"});
                         EXPECT_EQ(c.selected_queries().at(u"V"), u"select * from EMP");
                     }},
        profile_case{"dump_flags_are_on_only_for_1",
                     "[MySQL settings]\r\ndump line break=2\r\ndump create table=true\r\n"
                     "dump create database=1\r\n",
                     [](test_convertor& c) {
                         // A line break of 2 reads as 0, and "true" turns create table off even
                         // though it is on by default; only "1" turns a flag on.
                         EXPECT_EQ(c.mysql().dump_settings().line_break, 0);
                         EXPECT_FALSE(c.mysql().dump_settings().b_create_tab);
                         EXPECT_TRUE(c.mysql().dump_settings().b_create_db);
                     }},
        profile_case{"tables_at_once_is_kept_within_its_bounds",
                     "[Generic settings]\r\ntables at once=99\r\n",
                     [](test_convertor& c) { EXPECT_EQ(c.jobs(), velt2sql_convertor::max_jobs); }},
        profile_case{"tables_at_once_other_than_digits_is_ignored",
                     "[Generic settings]\r\ntables at once=2x\r\n",
                     [](test_convertor& c) { EXPECT_EQ(c.jobs(), 1); }},
        profile_case{"tables_at_once_of_0_means_one", "[Generic settings]\r\ntables at once=0\r\n",
                     [](test_convertor& c) { EXPECT_EQ(c.jobs(), 1); }}),
    [](const testing::TestParamInfo<profile_case>& i) { return std::string(i.param.name); });

// Loading appends: FIRST stays, and each load adds the file's tables in name order, A then B, with
// no removal of duplicates across loads.
TEST_F(settings, a_profile_adds_its_tables_each_time_it_is_loaded) {
    conv->selected_tables() = {u"FIRST"};
    const std::string text = "[Selected Tables]\r\nB\r\nA\r\n";
    ASSERT_TRUE(load(text));
    ASSERT_TRUE(load(text));
    EXPECT_EQ(conv->selected_tables(),
              (std::vector<std::u16string>{u"FIRST", u"A", u"B", u"A", u"B"}));
}

// A missing file fails; so does a file whose first line is a key outside any section, and then
// even the valid user=y that follows is not applied. Storing into a folder that does not exist
// also fails.
TEST_F(settings, a_profile_that_cannot_be_read_or_starts_with_a_key_changes_nothing) {
    conv->mysql().set_host("before");
    EXPECT_FALSE(load_profile_file(*conv, wfile("missing.vlt")));
    EXPECT_FALSE(load("host=x\r\n[MySQL settings]\r\nuser=y\r\n"));
    EXPECT_EQ(conv->mysql().host(), "before");
    EXPECT_EQ(conv->mysql().user(), "");
    EXPECT_FALSE(store_profile_file(*conv, wfile("no/such/folder.vlt")));
}

}  // namespace

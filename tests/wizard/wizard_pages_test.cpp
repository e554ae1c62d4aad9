// The pages one by one: what each shows, stores and checks, the messages that keep the user on
// a page, the table lists and the conversion page's bar.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <vector>

#include "apps/veltwiz/ora_dump_progress_page.h"
#include "apps/veltwiz/progress_page.h"
#include "apps/veltwiz/sel_file_page.h"
#include "apps/veltwiz/sel_tables_page.h"
#include "apps/veltwiz/wizard_shell.h"
#include "converter/run_summary.h"
#include "converter/velt2sql_convertor.h"
#include "model/udb_profile.h"
#include "tests/dumpreader/mini_json.h"
#include "tests/support/program_run.h"
#include "tests/wizard/wizard_test_dump.h"
#include "tests/wizard/wizard_test_host.h"
#include "toolkit/tk_path.h"

namespace wiz_test {
namespace {

// Tests that start on the conversion settings page go through to_sel_file; it fails the test if
// the page is not reached.
class pages : public wizard_fixture {
protected:
    // The conversion settings page in the given scenario.
    void to_sel_file(bool direct) {
        start();
        // The welcome page's two radio buttons pick the scenario: the server one or the
        // dump-script one.
        click_control(direct ? wiz::ctl_direct_mode : wiz::ctl_dump_mode);
        if (direct) {
            // The connection page is passed without a server: the tests below do not need one.
            shell().press_next();
            ASSERT_EQ(current(), wiz::page_mysql_settings);
            // set_cur_sel jumps to the page directly, past the connection page's Next checks,
            // which would need a server.
            shell().set_cur_sel(wiz::page_sel_file);
        } else {
            // In the script scenario the path runs welcome, dump settings, conversion settings.
            shell().press_next();
            shell().press_next();
        }
        ASSERT_EQ(current(), wiz::page_sel_file);
    }
};

// A fresh home holds no stored settings, so the server scenario and empty fields are what start()
// shows. In that scenario the destination is a database name, and its Browse button stays hidden.
TEST_F(pages, a_first_start_offers_the_server_scenario_and_empty_fields) {
    to_sel_file(true);
    const wizard_controls& c = controls(wiz::page_sel_file);
    EXPECT_EQ(c.text(wiz::ctl_dest_label), u"My&SQL database name:");
    EXPECT_EQ(c.text(wiz::ctl_source), u"");
    EXPECT_EQ(c.text(wiz::ctl_dest), u"");
    EXPECT_FALSE(c.visible(wiz::ctl_dest_browse));
    EXPECT_FALSE(c.checked(wiz::ctl_tab_def));
    EXPECT_TRUE(shell().buttons().back_shown && shell().buttons().next_shown);
}

TEST_F(pages, the_destination_is_offered_from_the_source) {
    start();
    converter().set_source_path(u"/d/exp.dmp");
    shell().set_cur_sel(wiz::page_sel_file);
    EXPECT_EQ(controls(wiz::page_sel_file).text(wiz::ctl_dest), u"exp");
    // A dump that can be read: the user who exported it.
    write_wizard_dump(temp_file("exp.dmp"));
    converter().set_source_path(wide(temp_file("exp.dmp")));
    shell().set_cur_sel(wiz::page_sel_file);
    EXPECT_EQ(controls(wiz::page_sel_file).text(wiz::ctl_dest), u"scott");
    converter().set_source_path(u"/d/exp.dmp");
    converter().set_direct_mode(false);
    shell().set_cur_sel(wiz::page_sel_file);
    EXPECT_EQ(controls(wiz::page_sel_file).text(wiz::ctl_dest), u"/d/exp.sql");
    EXPECT_TRUE(controls(wiz::page_sel_file).visible(wiz::ctl_dest_browse));
    EXPECT_EQ(controls(wiz::page_sel_file).text(wiz::ctl_source), u"/d/exp.dmp");
    // A known destination wins over the source.
    converter().set_dest_name(u"/e/other.txt");
    shell().set_cur_sel(wiz::page_sel_file);
    EXPECT_EQ(controls(wiz::page_sel_file).text(wiz::ctl_dest), u"/e/other.sql");
    // Back in the server scenario the script's "Browse..." goes away again.
    converter().set_direct_mode(true);
    shell().set_cur_sel(wiz::page_sel_file);
    EXPECT_FALSE(controls(wiz::page_sel_file).visible(wiz::ctl_dest_browse));
    EXPECT_EQ(controls(wiz::page_sel_file).text(wiz::ctl_dest), u"other");
}

// The fixture's home folder holds two files: a real dump by HR_APP and a plain text file with a
// dot and a space in its name.
TEST_F(pages, the_destination_is_proposed_from_the_dump_chosen) {
    const std::string folder = m_home->dir().path();
    wizard_dump_spec spec;
    spec.user = u"HR_APP";
    write_wizard_dump(folder + "/hr.dmp", spec);
    std::ofstream(folder + "/My.Shop 2020.dmp") << "no export dump";
    to_sel_file(true);
    const wizard_controls& c = controls(wiz::page_sel_file);
    // Browse: the user who exported the dump, in lower case.
    m_host.answer_files({wide(folder + "/hr.dmp")});
    click_control(wiz::ctl_source_browse);
    EXPECT_EQ(c.text(wiz::ctl_dest), u"hr_app");
    // A path typed in, once the field is left: a file that is no dump gives its name, made a
    // valid database name.
    set_field(wiz::ctl_source, wide(folder + "/My.Shop 2020.dmp"));
    // on_edited stands for leaving the source field; the proposal is made then, not on each
    // keystroke.
    page(wiz::page_sel_file).on_edited(wiz::ctl_source);
    // In "My.Shop 2020" the dot and the space become underscores and the case stays, giving
    // "My_Shop_2020", while a dump's user is lowered.
    EXPECT_EQ(c.text(wiz::ctl_dest), u"My_Shop_2020");
    // A name the user wrote stays whatever dump comes next.
    set_field(wiz::ctl_dest, u"mine");
    m_host.answer_files({wide(folder + "/hr.dmp")});
    click_control(wiz::ctl_source_browse);
    // A name the user typed is no longer replaced by proposals; only a proposed name follows a
    // newly chosen dump.
    EXPECT_EQ(c.text(wiz::ctl_dest), u"mine");
    // An emptied field takes the proposal again.
    set_field(wiz::ctl_dest, u"");
    page(wiz::page_sel_file).on_edited(wiz::ctl_source);
    // The source is hr.dmp again since the last Browse, so the emptied field gets "hr_app".
    EXPECT_EQ(c.text(wiz::ctl_dest), u"hr_app");
    // Stored: the next visit shows what was stored; a new dump replaces it.
    shell().press_back();
    // Back stores the field in the converter, and the next visit shows the stored value. A name
    // stored from a proposal is still replaced when a new dump is browsed.
    EXPECT_EQ(converter().dest_name(), u"hr_app");
    shell().set_cur_sel(wiz::page_sel_file);
    EXPECT_EQ(c.text(wiz::ctl_dest), u"hr_app");
    m_host.answer_files({wide(folder + "/My.Shop 2020.dmp")});
    click_control(wiz::ctl_source_browse);
    EXPECT_EQ(c.text(wiz::ctl_dest), u"My_Shop_2020");

    // The script scenario proposes the script beside the dump.
    converter().set_direct_mode(false);
    // The empty destination lets the script proposal take over: hr.sql beside the dump, from the
    // file stem and not from the exporting user.
    converter().set_dest_name(u"");
    converter().set_source_path(wide(folder + "/hr.dmp"));
    shell().set_cur_sel(wiz::page_sel_file);
    EXPECT_EQ(c.text(wiz::ctl_dest), wide(folder + "/hr.sql"));
    m_host.answer_files({wide(folder + "/My.Shop 2020.dmp")});
    click_control(wiz::ctl_source_browse);
    EXPECT_EQ(c.text(wiz::ctl_dest), wide(folder + "/My.Shop 2020.sql"));
}

// The checks of Next on the conversion settings page, in the dump-script scenario (the server
// checks need a server: wizard_server_test).
struct sel_file_case {
    // One invalid filling of the settings page, with the box icon and exact text that Next must
    // show.
    const char* name;
    // Fills the fields; may create files under `folder`.
    std::function<void(wizard_controls&, const std::string& folder)> fill;
    wiz::box_icon icon;
    const char16_t* text;
    // File modes do not bind the superuser.
    bool needs_file_modes = false;
};

// Each sel_file_case row becomes its own test, named by the row's name field.
class sel_file_checks : public pages, public ::testing::WithParamInterface<sel_file_case> {};

TEST_P(sel_file_checks, keep_the_user_on_the_page_with_a_message) {
    const sel_file_case& c = GetParam();
    // A process with effective user id 0 can write a 0444 file, so the read-only case would pass
    // Next and is skipped.
    if (c.needs_file_modes && geteuid() == 0)
        GTEST_SKIP() << "the superuser writes any file";
    const std::string folder = m_home->dir().path();
    // A real dump exists for every row, so only the field that a row spoils stops Next.
    write_wizard_dump(folder + "/ok.dmp");
    to_sel_file(false);
    c.fill(controls(wiz::page_sel_file), folder);
    shell().press_next();
    EXPECT_EQ(current(), wiz::page_sel_file);
    const auto boxes = m_host.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, c.icon);
    // Both sides go through narrow so a failure prints readable text; the texts must match
    // exactly, line ends included.
    EXPECT_EQ(narrow(boxes[0].text), narrow(c.text));
    EXPECT_EQ(boxes[0].caption,
              c.icon == wiz::box_icon::error ? u"Veltrane 4.1  Error" : u"Veltrane 4.1  Message");
}

// name is expected to start with a slash; the two strings are simply joined.
std::u16string in(const std::string& folder, const char* name) {
    return wide(folder + name);
}

// The rows' texts differ in their line ends, "\r\n" after the missing source and "\n" after the
// missing destination folder, and each is compared as written. no_source fills only the
// destination, so the empty source is reported even when the destination is fine.
INSTANTIATE_TEST_SUITE_P(
    cases, sel_file_checks,
    ::testing::Values(
        sel_file_case{"no_source",
                      [](wizard_controls& c, const std::string& f) {
                          c.set_text(wiz::ctl_dest, in(f, "/out.sql"));
                      },
                      wiz::box_icon::information, u"You should enter Oracle dump file name"},
        sel_file_case{"missing_source",
                      [](wizard_controls& c, const std::string& f) {
                          c.set_text(wiz::ctl_source, in(f, "/missing.dmp"));
                          c.set_text(wiz::ctl_dest, in(f, "/out.sql"));
                      },
                      wiz::box_icon::error,
                      u"Source file does not exist.\r\nPlease verify the correct path was given."},
        sel_file_case{"no_destination",
                      [](wizard_controls& c, const std::string& f) {
                          c.set_text(wiz::ctl_source, in(f, "/ok.dmp"));
                          c.set_text(wiz::ctl_dest, u"");
                      },
                      wiz::box_icon::information, u"You should enter MySQL dump file name"},
        sel_file_case{"destination_is_a_folder",
                      [](wizard_controls& c, const std::string& f) {
                          c.set_text(wiz::ctl_source, in(f, "/ok.dmp"));
                          c.set_text(wiz::ctl_dest, wide(f));
                      },
                      wiz::box_icon::error, u"Destination name should specify a file, not folder."},
        sel_file_case{"destination_read_only",
                      [](wizard_controls& c, const std::string& f) {
                          std::ofstream(f + "/ro.sql") << "old";
                          // Mode 0444 leaves the file readable by all and writable by none.
                          chmod((f + "/ro.sql").c_str(), 0444);
                          c.set_text(wiz::ctl_source, in(f, "/ok.dmp"));
                          c.set_text(wiz::ctl_dest, in(f, "/ro.sql"));
                      },
                      wiz::box_icon::error,
                      u"Destination name specifies an existing read-only file.", true},
        sel_file_case{"destination_folder_missing",
                      [](wizard_controls& c, const std::string& f) {
                          c.set_text(wiz::ctl_source, in(f, "/ok.dmp"));
                          c.set_text(wiz::ctl_dest, in(f, "/no/such/folder/out.sql"));
                      },
                      wiz::box_icon::error,
                      u"Destination path does not exist.\nPlease verify the correct path was "
                      u"given."}),
    [](const ::testing::TestParamInfo<sel_file_case>& info) { return info.param.name; });

// An existing script needs a Yes before the conversion may write over it, and the old file stays
// until then.
TEST_F(pages, an_existing_script_is_replaced_after_yes_once_the_conversion_starts) {
    const std::string dump = temp_file("ok.dmp");
    const std::string script = temp_file("old.sql");
    write_wizard_dump(dump);
    std::ofstream(script) << "old script";
    to_sel_file(false);
    set_field(wiz::ctl_source, wide(dump));
    set_field(wiz::ctl_dest, wide(script));
    // No answer is queued, and the host's answer leaves the user on the page, as No would.
    shell().press_next();  // No
    EXPECT_EQ(current(), wiz::page_sel_file);
    ASSERT_EQ(m_host.boxes().size(), 1u);
    EXPECT_EQ(m_host.boxes()[0].text, u"Destination file already exists. Overwrite?");
    // A yes/no box that defaults to No, so a stray Enter keeps the old script.
    EXPECT_TRUE(m_host.boxes()[0].yes_no && m_host.boxes()[0].default_no);
    EXPECT_TRUE(tk_is_file_exist(script));
    m_host.answer_questions({wiz::id_yes});
    shell().press_next();
    // Yes only permits the overwrite; the file is still the old one while the dump is being read.
    EXPECT_TRUE(tk_is_file_exist(script)) << "replaced when the conversion starts, not before";
    EXPECT_EQ(current(), wiz::page_dump_progress);
    // run_until lets the dump reading proceed until the table page is shown.
    ASSERT_TRUE(run_until(wiz::page_sel_tables));
    click_control(wiz::ctl_add_all);
    shell().press_next();
    ASSERT_TRUE(run_until(wiz::page_finish));
    std::ifstream replaced(script);
    const std::string text((std::istreambuf_iterator<char>(replaced)),
                           std::istreambuf_iterator<char>());
    // Searching the whole file for both strings shows the old text is gone and a real conversion
    // replaced it.
    EXPECT_EQ(text.find("old script"), std::string::npos);
    EXPECT_NE(text.find("CREATE TABLE"), std::string::npos);
}

// Back stores the page's state as Next would. The index box is clicked twice, so it ends
// unchecked. In the script scenario Back leads to the dump settings page.
TEST_F(pages, the_settings_page_stores_its_switches_and_goes_back_by_scenario) {
    to_sel_file(false);
    click_control(wiz::ctl_tab_def);
    click_control(wiz::ctl_case_sensitive);
    click_control(wiz::ctl_skip_idx);
    click_control(wiz::ctl_skip_idx);
    set_field(wiz::ctl_source, u"/a/b.dmp");
    shell().press_back();
    EXPECT_EQ(current(), wiz::page_sql_dump);
    EXPECT_TRUE(converter().tab_def());
    EXPECT_TRUE(converter().case_sensitive());
    EXPECT_FALSE(converter().skip_idx());
    EXPECT_EQ(converter().source_path(), u"/a/b.dmp");
}

// "Tables loaded at once": 1 to the machine's cores, handed to the converter's jobs in the
// server scenario; shown but disabled (and left as it was) for a script; stored when the wizard
// ends.
TEST_F(pages, tables_loaded_at_once_go_to_the_converter_for_a_server_only) {
    to_sel_file(true);
    wizard_controls& c = controls(wiz::page_sel_file);
    const int32_t most = sel_file_page::max_jobs();
    ASSERT_GE(most, 1);
    EXPECT_EQ(c.value(wiz::ctl_jobs), 1) << "one table after another by default";
    EXPECT_EQ(c.get(wiz::ctl_jobs).minimum, 1);
    EXPECT_EQ(c.get(wiz::ctl_jobs).maximum, most);
    EXPECT_TRUE(c.enabled(wiz::ctl_jobs));
    // The control clamps the value itself: most + 5 is shown as most.
    c.set_value(wiz::ctl_jobs, most + 5);
    EXPECT_EQ(c.value(wiz::ctl_jobs), most) << "kept within the cores";
    shell().press_back();
    EXPECT_EQ(converter().jobs(), most);

    // A profile of a bigger machine: shown within this one's cores.
    converter().set_jobs(velt2sql_convertor::max_jobs);
    shell().set_cur_sel(wiz::page_sel_file);
    EXPECT_EQ(c.value(wiz::ctl_jobs), most);

    // The script scenario: disabled, and the server's choice stays.
    converter().set_jobs(most);
    converter().set_direct_mode(false);
    shell().set_cur_sel(wiz::page_sel_file);
    EXPECT_FALSE(c.enabled(wiz::ctl_jobs));
    // The script scenario's disabled field is not stored on Back, so the server's value most
    // survives a change made to it.
    c.set_value(wiz::ctl_jobs, 1);
    shell().press_back();
    EXPECT_EQ(converter().jobs(), most);
    // end() stores the settings and start() begins a new wizard from them.
    end();
    start();
    EXPECT_EQ(converter().jobs(), most) << "stored when the wizard ended";
}

// answer_files hands out answers in order: the first to the source's Browse, the second to the
// destination's. A destination picked without an extension gets ".sql" appended.
TEST_F(pages, browse_fills_the_fields_with_the_dialog_titles_and_filters) {
    to_sel_file(false);
    m_host.answer_files({u"/x/picked.dmp", u"/x/target"});
    click_control(wiz::ctl_source_browse);
    click_control(wiz::ctl_dest_browse);
    EXPECT_EQ(controls(wiz::page_sel_file).text(wiz::ctl_source), u"/x/picked.dmp");
    EXPECT_EQ(controls(wiz::page_sel_file).text(wiz::ctl_dest), u"/x/target.sql");
    // The host records every file dialog it was asked for: open for the dump, save for the script.
    const auto requests = m_host.file_requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].save);
    EXPECT_EQ(requests[0].title, u"Select Oracle Dump File");
    ASSERT_EQ(requests[0].filters.size(), 2u);
    EXPECT_EQ(requests[0].filters[0].description, u"Oracle Dump Files (.dmp)");
    EXPECT_EQ(requests[0].filters[0].pattern, u"*.dmp");
    EXPECT_TRUE(requests[1].save);
    EXPECT_EQ(requests[1].title, u"Select MySQL Dump File");
    EXPECT_EQ(requests[1].filters[0].pattern, u"*.sql");
    // A cancelled dialog leaves the field as it was.
    click_control(wiz::ctl_source_browse);
    EXPECT_EQ(controls(wiz::page_sel_file).text(wiz::ctl_source), u"/x/picked.dmp");
}

TEST_F(pages, a_profile_loaded_on_the_welcome_page_keeps_the_scenario_shown) {
    const std::string profile = temp_file("p.vlt");
    // The profile sets the script scenario and a remote host; its lines end with "\r\n".
    std::ofstream(profile) << "[MySQL settings]\r\ndirect mode=0\r\nhost=db.example\r\n"
                              "[Generic settings]\r\nsrc=/p/s.dmp\r\n";
    start();
    m_host.answer_files({wide(profile)});
    click_control(wiz::ctl_load_settings);
    const auto requests = m_host.file_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, u"Select Profile File");
    ASSERT_EQ(requests[0].filters.size(), 2u);
    EXPECT_EQ(requests[0].filters[0].description, u"Profile Files (.vlt)");
    EXPECT_EQ(requests[0].filters[0].pattern, u"*.vlt");
    EXPECT_EQ(requests[0].filters[1].description, u"All Files (*.*)");
    // Loading changes the converter at once, but the welcome page's radio buttons still show the
    // server scenario.
    EXPECT_FALSE(converter().direct_mode());
    EXPECT_EQ(converter().source_path(), u"/p/s.dmp");
    EXPECT_TRUE(controls(wiz::page_welcome).checked(wiz::ctl_direct_mode));
    // Next applies what the page shows, so the converter goes back to the server scenario. The
    // connection page still takes the profile's host and turns remote on for it.
    shell().press_next();
    EXPECT_EQ(current(), wiz::page_mysql_settings);
    EXPECT_TRUE(converter().direct_mode());
    // The connection page shows the profile's host.
    EXPECT_TRUE(controls(wiz::page_mysql_settings).checked(wiz::ctl_remote));
    EXPECT_EQ(controls(wiz::page_mysql_settings).text(wiz::ctl_host), u"db.example");
}

// A profile path given to start() is read like a loaded one. A path that does not exist is
// ignored, and the wizard opens on the welcome page as usual.
TEST_F(pages, a_profile_on_the_command_line_is_loaded_and_a_bad_one_ignored) {
    const std::string profile = temp_file("cmd.vlt");
    std::ofstream(profile) << "[Generic settings]\r\ndest=from_profile\r\n";
    start(wide(profile));
    EXPECT_EQ(converter().dest_name(), u"from_profile");
    end();
    start(u"/no/such/profile.vlt");
    EXPECT_EQ(current(), wiz::page_welcome);
}

// The dump settings page: two independent radio pairs, switches for the INSERT form, locks and
// CREATE statements, and a chain where CREATE TABLE enables CREATE DATABASE and CREATE DATABASE
// enables DROP DATABASE.
TEST_F(pages, the_dump_settings_page_sets_and_stores_the_script_format) {
    start();
    click_control(wiz::ctl_dump_mode);
    shell().press_next();
    ASSERT_EQ(current(), wiz::page_sql_dump);
    wizard_controls& c = controls(wiz::page_sql_dump);
    // The initial settings: this platform's line ends.
    EXPECT_TRUE(c.checked(wiz::ctl_new_version) && !c.checked(wiz::ctl_old_version));
    EXPECT_TRUE(c.checked(wiz::ctl_unix_breaks) && !c.checked(wiz::ctl_windows_breaks));
    EXPECT_FALSE(c.checked(wiz::ctl_one_row_insert)) << "multi-row INSERTs by default";
    EXPECT_TRUE(c.checked(wiz::ctl_add_lock) && c.checked(wiz::ctl_create_table));
    EXPECT_FALSE(c.checked(wiz::ctl_create_db));
    EXPECT_TRUE(c.enabled(wiz::ctl_create_db));
    // Dropping the database is a choice of its own, off, and offered only with CREATE DATABASE.
    EXPECT_FALSE(c.checked(wiz::ctl_drop_db));
    EXPECT_FALSE(c.enabled(wiz::ctl_drop_db));
    // The two radio pairs are independent; CREATE TABLE governs CREATE DATABASE.
    click_control(wiz::ctl_old_version);
    click_control(wiz::ctl_windows_breaks);
    click_control(wiz::ctl_one_row_insert);
    click_control(wiz::ctl_create_db);
    // Checking CREATE DATABASE enables DROP DATABASE but does not check it.
    EXPECT_TRUE(c.enabled(wiz::ctl_drop_db));
    EXPECT_FALSE(c.checked(wiz::ctl_drop_db)) << "CREATE DATABASE alone drops nothing";
    click_control(wiz::ctl_drop_db);
    // Unchecking CREATE TABLE disables both CREATE DATABASE and DROP DATABASE while keeping their
    // marks, so both are still stored as true.
    click_control(wiz::ctl_create_table);
    EXPECT_FALSE(c.enabled(wiz::ctl_drop_db));
    EXPECT_TRUE(c.checked(wiz::ctl_old_version) && !c.checked(wiz::ctl_new_version));
    EXPECT_TRUE(c.checked(wiz::ctl_windows_breaks) && !c.checked(wiz::ctl_unix_breaks));
    EXPECT_FALSE(c.enabled(wiz::ctl_create_db));
    EXPECT_TRUE(c.checked(wiz::ctl_create_db)) << "a disabled box keeps its mark";
    shell().press_back();
    EXPECT_EQ(current(), wiz::page_welcome);
    // The stored settings follow the clicks: old version, the Windows line ends, one-row INSERTs,
    // no CREATE TABLE, with CREATE and DROP DATABASE kept.
    const dmp_settings& dump = converter().mysql().dump_settings();
    EXPECT_FALSE(dump.b_new_ver);
    EXPECT_EQ(dump.line_break, 0);
    EXPECT_TRUE(dump.b_one_row_insert);
    EXPECT_FALSE(dump.b_create_tab);
    EXPECT_TRUE(dump.b_create_db);
    EXPECT_TRUE(dump.b_drop_db);
    // The version choice also sets the engine's server version, which is compared here as a
    // literal for the old choice and later for the new one.
    EXPECT_EQ(converter().mysql().engine().server_version(), 0x31401u);
    // Shown again from the stored settings.
    click_control(wiz::ctl_dump_mode);
    shell().press_next();
    // Shown again from stored settings, CREATE TABLE is still off, so CREATE DATABASE is still
    // disabled.
    EXPECT_FALSE(c.enabled(wiz::ctl_create_db));
    click_control(wiz::ctl_new_version);
    // Next leaves the page and stores it, so the new version reaches the engine.
    shell().press_next();
    EXPECT_EQ(converter().mysql().engine().server_version(), 0x40100u);
}

// Local is the default and disables host and port. Choosing remote enables them and puts the focus
// on the port.
TEST_F(pages, the_connection_page_switches_local_and_remote_and_refuses_a_bad_port) {
    start();
    shell().press_next();
    ASSERT_EQ(current(), wiz::page_mysql_settings);
    wizard_controls& c = controls(wiz::page_mysql_settings);
    EXPECT_TRUE(c.checked(wiz::ctl_local));
    EXPECT_FALSE(c.enabled(wiz::ctl_host));
    EXPECT_FALSE(c.enabled(wiz::ctl_port));
    click_control(wiz::ctl_remote);
    EXPECT_TRUE(c.enabled(wiz::ctl_host) && c.enabled(wiz::ctl_port));
    EXPECT_EQ(c.focus(), wiz::ctl_port);
    set_field(wiz::ctl_host, u" db.example ");
    set_field(wiz::ctl_port, u"abc");
    set_field(wiz::ctl_user, u"scott");
    // "abc" is refused with a box, yet the host (stripped of its spaces) and the user are already
    // stored: the fields are stored before the port is checked.
    shell().press_next();
    EXPECT_EQ(current(), wiz::page_mysql_settings);
    ASSERT_EQ(m_host.boxes().size(), 1u);
    EXPECT_EQ(m_host.boxes()[0].text, u"Invalid port number");
    EXPECT_EQ(converter().mysql().host(), "db.example");
    EXPECT_EQ(converter().mysql().user(), "scott");
    // Local: the host is dropped and the port is the default.
    click_control(wiz::ctl_local);
    // Back stores the local choice: the host becomes empty and the port is reset to "3306".
    shell().press_back();
    EXPECT_EQ(converter().mysql().host(), "");
    EXPECT_EQ(converter().mysql().port(), "3306");
}

// Table-list tests; each writes the shop dump in SetUp, so every test reads the same tables.
class table_page : public wizard_fixture {
protected:
    void SetUp() override {
        wizard_fixture::SetUp();
        dump = temp_file("shop.dmp");
        write_wizard_dump(dump);
    }
    wizard_controls& lists() { return controls(wiz::page_sel_tables); }
    // Returns a copy of the list's items, so it can be compared after later moves.
    std::vector<std::u16string> items(int32_t list) { return lists().get(list).items; }
    std::string dump;
};

// Both lists sort without regard to case, so audit_log sits between ACCOUNTS and CUSTOMERS. extent
// is the widest name's length, SUPPLIERS with 9 characters.
TEST_F(table_page, lists_the_tables_without_regard_to_case_and_moves_them) {
    start();
    script_scenario_to_tables(dump, temp_file("out.sql"));
    EXPECT_EQ(lists().text(wiz::ctl_text1), u"Select Oracle tables to convert into MySQL format.");
    EXPECT_EQ(items(wiz::ctl_available),
              (std::vector<std::u16string>{u"ACCOUNTS", u"audit_log", u"CUSTOMERS", u"ITEMS",
                                           u"ORDERS", u"PRODUCTS", u"REGIONS", u"SUPPLIERS"}));
    EXPECT_TRUE(items(wiz::ctl_selected).empty());
    EXPECT_EQ(lists().get(wiz::ctl_available).current, 0);
    EXPECT_EQ(lists().get(wiz::ctl_available).extent, 9) << "the widest name, SUPPLIERS";

    // Add the item at position 7 (the last): the new last item is selected.
    lists().list_select(wiz::ctl_available, 7);
    click_control(wiz::ctl_add);
    EXPECT_EQ(lists().get(wiz::ctl_available).current, 6);
    // Add in the middle: the item now at that position is selected.
    lists().list_select(wiz::ctl_available, 1);
    page(wiz::page_sel_tables).on_double_click(wiz::ctl_available);
    EXPECT_EQ(items(wiz::ctl_selected), (std::vector<std::u16string>{u"audit_log", u"SUPPLIERS"}));
    EXPECT_EQ(lists().get(wiz::ctl_available).current, 1);
    EXPECT_EQ(lists().get(wiz::ctl_selected).extent, 9);
    // Nothing current: nothing happens.
    lists().list_select(wiz::ctl_available, -1);
    click_control(wiz::ctl_add);
    EXPECT_EQ(items(wiz::ctl_selected).size(), 2u);

    click_control(wiz::ctl_add_all);
    EXPECT_TRUE(items(wiz::ctl_available).empty());
    EXPECT_EQ(items(wiz::ctl_selected).size(), 8u);
    EXPECT_EQ(lists().focus(), wiz::ctl_selected);
    EXPECT_EQ(lists().get(wiz::ctl_selected).current, 0);
    lists().list_select(wiz::ctl_selected, 2);
    // The selected list now runs ACCOUNTS, audit_log, CUSTOMERS, so index 2 sends CUSTOMERS back.
    click_control(wiz::ctl_remove);
    EXPECT_EQ(items(wiz::ctl_available), (std::vector<std::u16string>{u"CUSTOMERS"}));
    click_control(wiz::ctl_remove_all);
    EXPECT_TRUE(items(wiz::ctl_selected).empty());
    EXPECT_EQ(items(wiz::ctl_available).size(), 8u);
    EXPECT_EQ(lists().focus(), wiz::ctl_available);

    // Next with nothing selected asks; No stays, Yes goes on with no tables.
    shell().press_next();
    EXPECT_EQ(current(), wiz::page_sel_tables);
    ASSERT_EQ(m_host.boxes().size(), 1u);
    EXPECT_EQ(m_host.boxes()[0].text, u"There are no tables selected. Continue anyway?");
    EXPECT_TRUE(m_host.boxes()[0].default_no);
    // Back leads to the settings page.
    shell().press_back();
    EXPECT_EQ(current(), wiz::page_sel_file);
}

// The profile's names select only tables with the same spelling and case: "Items" misses ITEMS,
// and NOPE matches nothing, leaving audit_log and ORDERS.
TEST_F(table_page, a_profile_preselects_exact_names_only_on_every_visit) {
    const std::string profile = temp_file("tables.vlt");
    std::ofstream(profile) << "[Selected Tables]\r\nORDERS\r\nItems\r\naudit_log\r\nNOPE\r\n";
    start(wide(profile));
    script_scenario_to_tables(dump, temp_file("out.sql"));
    EXPECT_EQ(items(wiz::ctl_selected), (std::vector<std::u16string>{u"audit_log", u"ORDERS"}));
    // The user's own choice is replaced by the profile's when the page is shown again.
    click_control(wiz::ctl_remove_all);
    shell().press_back();
    shell().press_next();
    ASSERT_TRUE(run_until(wiz::page_sel_tables));
    EXPECT_EQ(items(wiz::ctl_selected), (std::vector<std::u16string>{u"audit_log", u"ORDERS"}));
    // Next stores the selected list, in its displayed order, in the converter.
    shell().press_next();
    EXPECT_EQ(converter().selected_tables(),
              (std::vector<std::u16string>{u"audit_log", u"ORDERS"}));
    EXPECT_EQ(page_as<sel_tables_page>(wiz::page_sel_tables).names(),
              converter().selected_tables());
    ASSERT_TRUE(run_until(wiz::page_finish));
}

// The bar weighs each table by its bytes in the dump and counts the table under way by its rows
// (the reader's share before they are known), never both: the sum of the two once showed 100%
// with 728,491 of 1,290,635 rows.
struct bar_case {
    // One bar computation: the bytes of each table in the dump, the count of tables done, the
    // share of the current table, and the percent expected.
    const char* name;
    std::vector<uint64_t> weights;
    int32_t tables_done;
    double share;
    int32_t expected;
};

class bar_arithmetic : public ::testing::TestWithParam<bar_case> {};

TEST_P(bar_arithmetic, weighs_the_tables_by_their_bytes) {
    const bar_case& c = GetParam();
    EXPECT_EQ(progress_page::bar_percent(c.weights, c.tables_done, c.share), c.expected);
}

// Worked numbers: with {10, 980, 10}, one done and half the big one, (10 + 0.5 * 980) / 1000 gives
// 50%, while share 0 gives 10 / 1000, 1%. A single table at 728491 / 1290635 ≈ 0.564 gives 56. A
// share of 3.0 is counted as the whole table, so {50, 50} gives 50. No tables give 0.
INSTANTIATE_TEST_SUITE_P(
    cases, bar_arithmetic,
    ::testing::Values(bar_case{"no_tables", {}, 0, 0.5, 0},
                      bar_case{"one_table_at_its_rows_share", {1000}, 0, 728491.0 / 1290635, 56},
                      bar_case{"a_big_table_outweighs_two_small_ones", {10, 980, 10}, 1, 0.5, 50},
                      bar_case{"the_small_tables_before_it_count_little", {10, 980, 10}, 1, 0, 1},
                      bar_case{"every_table_done", {10, 20}, 2, 0, 100},
                      bar_case{"a_share_beyond_the_table_stays_in_it", {50, 50}, 0, 3.0, 50}),
    [](const ::testing::TestParamInfo<bar_case>& info) { return std::string(info.param.name); });

// Inputs of one table's share: its known row count (0 when unknown), rows done, the reader's own
// percent, and whether the values are being read or have been read.
struct share_case {
    const char* name;
    int32_t table_rows, rows_done, local_progress;
    bool reading_values, read_before;
    double expected;
};

class table_share : public ::testing::TestWithParam<share_case> {};

TEST_P(table_share, follows_the_rows_or_the_reader) {
    const share_case& c = GetParam();
    EXPECT_DOUBLE_EQ(progress_page::table_share(c.table_rows, c.rows_done, c.local_progress,
                                                c.reading_values, c.read_before),
                     c.expected);
}

// Worked numbers: known rows win, 50 / 200 = 0.25 whatever the reader says. With rows unknown the
// reader's 40% gives 0.4, halved to 0.2 while the values are read. After reading, the rows fill
// the second half: 0.5 + 0.25 / 2 = 0.625.
INSTANTIATE_TEST_SUITE_P(
    cases, table_share,
    ::testing::Values(
        share_case{"the_rows_not_the_reader", 200, 50, 90, false, false, 0.25},
        share_case{"the_reader_while_the_rows_are_unknown", 0, 0, 40, false, false, 0.4},
        share_case{"reading_the_values_is_the_first_half", 0, 0, 40, true, false, 0.2},
        share_case{"the_rows_after_it_the_second", 200, 50, 10, false, true, 0.625}),
    [](const ::testing::TestParamInfo<share_case>& info) { return std::string(info.param.name); });

// The last page after different runs: the account the console gives (counts, where a stopped
// run was cut, the database or the script), success only when everything arrived and no error
// was listed, the errors counted and listed, the objects of the dump that are not converted.
struct finish_case {
    // One run's outcome and what the finish page must show for it. field_has and field_lacks are
    // searched as substrings of the read-only error field.
    const char* name;
    bool script;
    // Each message has a newline, which the field shows as a space.
    int errors;  // messages "T1: line one\nline two", ...
    void (*fill)(run_summary&);
    bool skipped_objects;  // two views and a sequence
    const char16_t* title;
    const char16_t* message;
    std::vector<const char16_t*> field_has;
    std::vector<const char16_t*> field_lacks = {};
};

class finish_page : public pages, public ::testing::WithParamInterface<finish_case> {};

// The page is shown straight from a summary built by hand, without a conversion. Whatever the
// outcome, Finish is shown and enabled and Cancel is disabled.
TEST_P(finish_page, gives_the_account_of_the_run) {
    const finish_case& c = GetParam();
    start();
    converter().set_direct_mode(!c.script);
    converter().set_dest_name(c.script ? u"/w/shop.sql" : u"shop");
    run_summary& summary = converter().summary();
    summary.destination = converter().dest_name();
    summary.b_script = c.script;
    // Rows with no fill keep the summary's zero counts, which the success rows quote as "0
    // converted".
    if (c.fill != nullptr)
        c.fill(summary);
    if (c.skipped_objects) {
        summary.not_converted = {
            {u"VIEW", u"EMP_V"}, {u"VIEW", u"DEPT_V"}, {u"SEQUENCE", u"EMP_SEQ"}};
    }
    // Errors go into the shell's list, the same list the error handler fills during a run.
    for (int i = 1; i <= c.errors; ++i) {
        shell().add_error("T" + std::to_string(i) + ": line one\nline two");
    }
    shell().set_cur_sel(wiz::page_finish);
    const wizard_controls& f = controls(wiz::page_finish);
    EXPECT_EQ(f.text(wiz::ctl_title), c.title);
    EXPECT_EQ(narrow(f.text(wiz::ctl_message)), narrow(c.message));
    EXPECT_TRUE(f.visible(wiz::ctl_errors));
    EXPECT_TRUE(f.get(wiz::ctl_errors).read_only);
    const std::u16string& field = f.text(wiz::ctl_errors);
    for (const char16_t* part : c.field_has) {
        EXPECT_NE(field.find(part), std::u16string::npos) << narrow(part) << " in\n"
                                                          << narrow(field);
    }
    for (const char16_t* part : c.field_lacks) {
        EXPECT_EQ(field.find(part), std::u16string::npos) << narrow(part);
    }
    EXPECT_TRUE(shell().buttons().finish_shown && shell().buttons().finish);
    EXPECT_FALSE(shell().buttons().cancel);
}

// Nonzero losses without any listed error: the numbers are written with thousands separators,
// 1234567 giving "1,234,567".
void counts(run_summary& s) {
    s.tables_converted = 3;
    s.tables_skipped = 1;
    s.tables_failed = 1;
    s.rows_written = 1234567;
    s.rows_refused = 2;
    s.values_cut = 5;
    s.values_nulled = 4;
    s.foreign_keys_made = 10;
    s.foreign_keys_failed = 1;
}
void failed(run_summary& s) {
    s.b_failed = true;
}
// The rows written (247751) count the whole run, and the cut table's rows (247746) are only those
// of ORDERS; both are quoted.
void interrupted(run_summary& s) {
    s.b_interrupted = true;
    s.rows_written = 247751;
    s.interrupted_table = u"ORDERS";
    s.interrupted_rows = 247746;
}

// Title by case: success only with no listed error and nothing lost, "Ended with Errors" for
// listed errors or lost counts, "Failed" when b_failed is set even with an error listed,
// "Interrupted" for a stopped run. Objects that were not converted leave the title alone. Beyond
// 20 errors only the first 20 are listed, and T21 must be absent. Objects that were not converted
// are grouped by kind, SEQUENCE before VIEW, names kept in the order given.
INSTANTIATE_TEST_SUITE_P(
    cases, finish_page,
    ::testing::Values(
        finish_case{"server_success_names_the_database",
                    false,
                    0,
                    nullptr,
                    false,
                    u"Conversion is Completed",
                    u"Wizard has converted your Oracle dump file into\nthe MySQL database shop "
                    u"successfully.\n\nClick 'Finish' to exit the wizard.",
                    {u"Tables: 0 converted, 0 skipped, 0 failed\r\nRows: 0 written, 0 refused\r\n"
                     u"Values: 0 cut, 0 made NULL\r\nNot converted: none\r\n"
                     u"Foreign keys: 0 made\r\nTime: ",
                     u"\r\nDatabase: shop on "},
                    {u"Interrupted", u"Script"}},
        finish_case{"script_success_names_the_script",
                    true,
                    0,
                    nullptr,
                    false,
                    u"Conversion is Completed",
                    u"Wizard has converted your Oracle dump file into\nthe MySQL dump file "
                    u"/w/shop.sql successfully.\n\nClick 'Finish' to exit the wizard.",
                    {u"\r\nScript: /w/shop.sql\r\n"}},
        finish_case{"the_counts_of_a_run_that_lost_something",
                    false,
                    0,
                    counts,
                    false,
                    u"Conversion Ended with Errors",
                    u"The conversion ended, but not everything arrived.\n\nClick 'Finish' to "
                    u"exit the wizard.",
                    {u"Tables: 3 converted, 1 skipped, 1 failed\r\n",
                     u"Rows: 1,234,567 written, 2 refused\r\n", u"Values: 5 cut, 4 made NULL\r\n",
                     u"Foreign keys: 10 made, 1 failed\r\n"}},
        finish_case{"one_error",
                    false,
                    1,
                    nullptr,
                    false,
                    u"Conversion Ended with Errors",
                    u"The conversion ended, but not everything arrived.\nThere was 1 error while "
                    u"converting the database.\n\nClick 'Finish' to exit the wizard.",
                    {u"\r\n\r\nT1: line one line two\r\n"}},
        finish_case{"twenty_five_errors_list_the_first_twenty",
                    false,
                    25,
                    nullptr,
                    false,
                    u"Conversion Ended with Errors",
                    u"The conversion ended, but not everything arrived.\nThere were 25 errors "
                    u"while converting the database; the first 20 are listed below.\n\nClick "
                    u"'Finish' to exit the wizard.",
                    {u"T1: line one line two\r\n\r\nT2: line one line two\r\n",
                     u"T20: line one line two\r\n"},
                    {u"T21"}},
        finish_case{"errors_of_a_script_name_it",
                    true,
                    2,
                    nullptr,
                    false,
                    u"Conversion Ended with Errors",
                    u"The conversion ended, but not everything arrived.\nThere were 2 errors while "
                    u"converting the database.\nWhat was converted is in the MySQL dump file "
                    u"/w/shop.sql.\n\nClick 'Finish' to exit the wizard.",
                    {u"T2: line one line two"}},
        finish_case{"a_failed_run",
                    false,
                    1,
                    failed,
                    false,
                    u"Conversion Failed",
                    u"The conversion failed.\nThere was 1 error while converting the "
                    u"database.\n\nClick 'Finish' to exit the wizard.",
                    {u"T1: line one line two"}},
        finish_case{"a_stopped_run_names_the_cut_table",
                    false,
                    0,
                    interrupted,
                    false,
                    u"Conversion Interrupted",
                    u"The conversion was interrupted.\n\nClick 'Finish' to exit the wizard.",
                    {u"Rows: 247,751 written, 0 refused\r\n",
                     u"Interrupted: table ORDERS was cut after 247,746 rows\r\n"}},
        finish_case{"skipped_objects_without_errors",
                    false,
                    0,
                    nullptr,
                    true,
                    u"Conversion is Completed",
                    u"Wizard has converted your Oracle dump file into\nthe MySQL database shop "
                    u"successfully.\nSome objects of the dump are not converted; they are "
                    u"listed below.\n\nClick 'Finish' to exit the wizard.",
                    {u"Not converted: 1 SEQUENCE, 2 VIEW\r\n",
                     u"\r\n\r\nNot converted: 3 objects of the dump, by kind:\r\n"
                     u"SEQUENCE: EMP_SEQ\r\nVIEW: EMP_V, DEPT_V\r\n"}},
        finish_case{"skipped_objects_below_the_errors",
                    false,
                    1,
                    nullptr,
                    true,
                    u"Conversion Ended with Errors",
                    u"The conversion ended, but not everything arrived.\nThere was 1 error while "
                    u"converting the database.\nSome objects of the dump are not converted; they "
                    u"are listed below.\n\nClick 'Finish' to exit the wizard.",
                    {u"T1: line one line two\r\n\r\nNot converted: 3 objects"}}),
    [](const ::testing::TestParamInfo<finish_case>& info) { return std::string(info.param.name); });

// Only the first focus on the error field is passed on to Finish. Once the user puts the focus
// there, on_focus leaves it there.
TEST_F(pages, the_first_focus_of_the_error_field_moves_on_to_finish) {
    start();
    shell().add_error("T1: failed");
    shell().set_cur_sel(wiz::page_finish);
    const wizard_controls& c = controls(wiz::page_finish);
    page(wiz::page_finish).on_focus(wiz::ctl_errors);
    EXPECT_EQ(c.focus(), wiz::ctl_finish_button);
    controls(wiz::page_finish).set_focus(wiz::ctl_errors);
    page(wiz::page_finish).on_focus(wiz::ctl_errors);
    EXPECT_EQ(c.focus(), wiz::ctl_errors);
}

// "Save report…" after different runs: offered unless the run failed before it took a table,
// its dialog starting beside the destination (a script's folder, a database's dump).
TEST_F(pages, save_report_is_offered_after_a_run_and_starts_beside_the_destination) {
    const struct {
        const char* name;
        bool script;
        const char16_t* destination;
        const char16_t* source;
        bool failed;
        bool took_a_table;
        const char16_t* proposed;  // nullptr: not offered
    } cases[] = {
        {"a script", true, u"/w/shop.sql", u"/d/exp.dmp", false, true, u"/w/shop-report.html"},
        {"a database", false, u"shop", u"/d/exp.dmp", false, true, u"/d/shop-report.html"},
        {"a database from a dump set", false, u"shop", u"\"/d/e01.dmp\" \"/e/e02.dmp\"", false,
         true, u"/d/shop-report.html"},
        {"a run over no table", true, u"/w/none.sql", u"/d/exp.dmp", false, false,
         u"/w/none-report.html"},
        {"a run that failed after a table", false, u"shop", u"/d/exp.dmp", true, true,
         u"/d/shop-report.html"},
        {"a run that failed before any table", false, u"shop", u"/d/exp.dmp", true, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        converter().set_direct_mode(!c.script);
        converter().set_dest_name(c.destination);
        converter().set_source_path(c.source);
        converter().summary().b_failed = c.failed;
        if (c.took_a_table)
            converter().summary().account(u"EMP");
        shell().set_cur_sel(wiz::page_finish);
        EXPECT_EQ(controls(wiz::page_finish).visible(wiz::ctl_save_report), c.proposed != nullptr);
        if (c.proposed != nullptr) {
            m_host.clear_records();
            // std::nullopt answers the save dialog as cancelled, so only the proposed path is
            // checked and nothing is written.
            m_host.answer_files({std::nullopt});
            click_control(wiz::ctl_save_report);
            ASSERT_EQ(m_host.file_requests().size(), 1u);
            EXPECT_EQ(narrow(m_host.file_requests()[0].initial_path), narrow(c.proposed));
            EXPECT_FALSE(controls(wiz::page_finish).visible(wiz::ctl_report_note));
        }
        end();
    }
}

// The report gives the account the page gives: the errors the page lists (those of the dump's
// reading too) make it incomplete, and it names the destination before the run named it.
TEST_F(pages, the_report_counts_the_errors_the_page_lists) {
    start();
    const std::string script = temp_file("shop.sql");
    converter().set_direct_mode(false);
    converter().set_dest_name(wide(script));
    converter().summary().account(u"EMP");
    shell().add_error("EMP: a row could not be read");
    shell().set_cur_sel(wiz::page_finish);
    EXPECT_EQ(controls(wiz::page_finish).text(wiz::ctl_title), u"Conversion Ended with Errors");
    const std::string path = temp_file("r.json");
    m_host.answer_files({wide(path)});
    click_control(wiz::ctl_save_report);
    mini_json report;
    std::string error;
    // mini_json::parse fills error on failure, and the assertion prints it.
    ASSERT_TRUE(mini_json::parse(read_text_file(path), report, error)) << error;
    EXPECT_EQ(report["status"]["result"].s, "incomplete");
    EXPECT_EQ(report["status"]["errors_reported"].n, 1);
    EXPECT_EQ(report["destination"].s, script);
    EXPECT_EQ(report["destination_kind"].s, "script");
    ASSERT_EQ(report["tables"].items.size(), 1u);
    EXPECT_EQ(report["tables"].items[0]["name"].s, "EMP");
}

// A figures value paired with the text figures_text must make of it.
struct figures_case {
    progress_figures figures;
    const char16_t* text;
};

// The table name and the percent are set in every case but never appear in the text.
TEST(progress_figures_text, reads_like_the_console_without_the_table_and_the_dump_share) {
    auto figures = [](const char16_t* step, int64_t done, int64_t rows, double speed, double left) {
        progress_figures f;
        f.table = u"ORDERS";
        f.step = step;
        f.rows_done = done;
        f.table_rows = rows;
        f.percent = 32;
        f.rows_per_second = speed;
        f.seconds_left = left;
        return f;
    };
    // Cases: rows with thousands separators, speed rounded down to whole rows per second, 42
    // seconds as "0:42". With no known total and -1 seconds only "17 rows" is left. A step
    // replaces the row figures and starts with a capital.
    const figures_case cases[] = {
        {figures(u"", 1234567, 3900000, 61234.4, 42),
         u"1,234,567 of 3,900,000 rows, 61,234 "
         u"rows/s, 0:42 left"},
        {figures(u"", 17, 0, 0, -1), u"17 rows"},
        {figures(u"creating foreign keys", 5, 5, 100, 3), u"Creating foreign keys, 0:03 left"},
        {figures(u"creating foreign keys", 5, 5, 0, -1), u"Creating foreign keys"},
    };
    for (const figures_case& c : cases) {
        EXPECT_EQ(narrow(progress_page::figures_text(c.figures)), narrow(c.text));
    }
    // 300 << 10 bytes is 300 KiB out of 700 KiB. With -1 seconds no time left is shown.
    EXPECT_EQ(ora_dump_progress_page::figures_text(300 << 10, 700 << 10, -1),
              u"300 of 700 KiB read");
    // 1234 << 20 and 2048 << 20 bytes are 1,234 and 2,048 MiB; 75 seconds is written "1:15".
    EXPECT_EQ(ora_dump_progress_page::figures_text(uint64_t{1234} << 20, uint64_t{2048} << 20, 75),
              u"1,234 of 2,048 MiB read, 1:15 left");
}

// Each way starts a wizard, presses one way out and ends it. A second start then checks that the
// source path, unique to the way's name, was stored, even when the wizard stayed open.
TEST_F(pages, every_way_out_ends_the_wizard_with_its_exit_status_and_stores_the_settings) {
    struct way {
        const char* name;
        int page;
        std::function<bool(wizard_shell&)> press;
        // Queued before the press; a way without one must ask no question.
        std::optional<int> answer;  // to the question the way asks
        std::optional<int> result;  // the wizard's result when it ends
        int exit_status;
    };
    const way ways[] = {
        {"Finish", wiz::page_finish,
         [](wizard_shell& s) {
             s.press_finish();
             return s.closed();
         },
         std::nullopt, 1, 0},
        {"Escape on the last page finishes", wiz::page_finish,
         [](wizard_shell& s) { return s.press_close(); }, std::nullopt, 1, 0},
        {"Escape elsewhere asks; No stays", wiz::page_welcome,
         [](wizard_shell& s) { return s.press_close(); }, wiz::id_no, std::nullopt, 1},
        {"Escape elsewhere asks; Yes cancels", wiz::page_sel_file,
         [](wizard_shell& s) { return s.press_close(); }, wiz::id_yes, 0, 1},
        {"Cancel", wiz::page_welcome, [](wizard_shell& s) { return s.press_cancel(); }, wiz::id_yes,
         0, 1},
    };
    for (const way& w : ways) {
        SCOPED_TRACE(w.name);
        start();
        converter().set_source_path(u"/d/" + wide(w.name) + u".dmp");
        shell().set_cur_sel(w.page);
        m_host.clear_records();
        if (w.answer)
            m_host.answer_questions({*w.answer});
        // press returns true just when the wizard closed, so it must agree with whether a result
        // is expected.
        EXPECT_EQ(w.press(shell()), w.result.has_value());
        EXPECT_EQ(m_host.boxes().size(), w.answer ? 1u : 0u) << "a question asked or not";
        EXPECT_EQ(shell().closed(), w.result.has_value());
        if (w.result) {
            EXPECT_EQ(shell().result(), *w.result);
        }
        // Exit status is 0 only after finishing; cancelling, and staying after No, both give 1.
        EXPECT_EQ(shell().exit_status(), w.exit_status);
        end();
        // The next start begins from what this one stored.
        start();
        EXPECT_EQ(converter().source_path(), u"/d/" + wide(w.name) + u".dmp");
        end();
    }
}

// A chosen path without an extension gets ".vlt" appended. The profile then holds the source and
// both selected tables, whatever their order.
TEST_F(pages, save_settings_writes_a_profile_with_the_default_extension) {
    start();
    converter().set_source_path(u"/s/x.dmp");
    converter().selected_tables() = {u"B", u"A"};
    shell().set_cur_sel(wiz::page_finish);
    const std::string path = temp_file("saved");
    m_host.answer_files({wide(path)});
    click_control(wiz::ctl_save_settings);
    udb_profile profile;
    ASSERT_TRUE(profile.read(wide(path + ".vlt")));
    EXPECT_EQ(profile.get_value(udb_profile::generic_settings, u"src"), u"/s/x.dmp");
    const udb_profile::section* tables = profile.get_section(udb_profile::selected_tables);
    ASSERT_NE(tables, nullptr);
    EXPECT_EQ(tables->size(), 2u);
    EXPECT_EQ(m_host.file_requests()[0].default_extension, u"vlt");
}

// The first press gets the host's No, since nothing is queued, and the wizard stays open; Yes
// closes it with result 0.
TEST_F(pages, cancel_asks_and_only_yes_ends_the_wizard) {
    start();
    EXPECT_FALSE(shell().press_cancel());
    ASSERT_EQ(m_host.boxes().size(), 1u);
    EXPECT_EQ(m_host.boxes()[0].text, u"Are you sure you want to exit the wizard?");
    EXPECT_EQ(m_host.boxes()[0].caption, u"Veltrane 4.1  Question");
    EXPECT_TRUE(m_host.boxes()[0].default_no);
    EXPECT_FALSE(m_host.closed());
    m_host.answer_questions({wiz::id_yes});
    EXPECT_TRUE(shell().press_cancel());
    EXPECT_EQ(m_host.closed(), 0);
    // The finish page offers no Cancel.
    end();
    start();
    shell().set_cur_sel(wiz::page_finish);
    EXPECT_FALSE(shell().press_cancel());
    // The finish page's Cancel asks nothing and closes nothing, so the host's recorded close is
    // still the first run's 0.
    EXPECT_EQ(m_host.closed(), 0) << "unchanged from the first run";
}

// Help first shows an error box because the help file is missing. Once it exists, each page opens
// it at its own topic: welcome, then dump settings. The failed first attempt is not recorded, so
// two opens remain.
TEST_F(pages, help_opens_the_page_topic_or_says_that_the_file_is_missing) {
    start();
    shell().press_help();
    ASSERT_EQ(m_host.boxes().size(), 1u);
    EXPECT_EQ(m_host.boxes()[0].icon, wiz::box_icon::error);
    EXPECT_NE(m_host.boxes()[0].text.find(u"does not exist"), std::u16string::npos);
    std::ofstream(temp_file("veltwiz.html")) << "<html></html>";
    shell().press_help();
    click_control(wiz::ctl_dump_mode);
    shell().press_next();
    shell().press_help();
    const auto help = m_host.help_opened();
    ASSERT_EQ(help.size(), 2u);
    EXPECT_EQ(help[0], std::make_pair(temp_file("veltwiz.html"), wiz::help_welcome));
    EXPECT_EQ(help[1].second, wiz::help_sql_dump);
}

TEST_F(pages, the_installed_help_file_has_a_section_for_every_topic) {
    const char* env = std::getenv("VELT_SOURCE_DIR");
    // Without VELT_SOURCE_DIR the source root is taken as three parents above this file.
    const std::string source =
        env != nullptr
            ? std::string(env)
            : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().string();
    std::ifstream in(source + "/apps/veltwiz/veltwiz.html");
    ASSERT_TRUE(in.good());
    const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Listed topics and each page's own topic other than help_default must have an element with id
    // "topic-N" in the help file.
    std::vector<int> topics = {wiz::help_mysql_settings, wiz::help_sel_file,
                               wiz::help_welcome,        wiz::help_sel_tables,
                               wiz::help_auth_protocol,  wiz::help_sql_dump};
    // Every topic a page opens with Help, whatever the constants above say.
    start();
    for (const auto& p : shell().pages()) {
        if (p->help_topic() != wiz::help_default)
            topics.push_back(p->help_topic());
    }
    for (int topic : topics) {
        EXPECT_NE(html.find("id=\"topic-" + std::to_string(topic) + "\""), std::string::npos)
            << topic;
    }
}

}  // namespace
}  // namespace wiz_test

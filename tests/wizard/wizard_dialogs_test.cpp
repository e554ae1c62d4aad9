// The three dialogs and the wizard's error front end: the overwrite dialog's choices, the
// continue-or-abort dialog with its check box, the internal-error dialog's buttons, and what the
// error handler does with each level in the wizard.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "apps/veltwiz/dlg_error_continue.h"
#include "apps/veltwiz/dlg_error_ex.h"
#include "apps/veltwiz/overwrite_dlg2.h"
#include "apps/veltwiz/wizard_shell.h"
#include "tests/wizard/wizard_test_host.h"
#include "toolkit/tk_bug_report.h"
#include "toolkit/tk_clipboard.h"
#include "toolkit/tk_exception.h"

namespace wiz_test {
namespace {

// Shares wizard_fixture's host and shell; most tests call start() before building a dialog,
// because a dialog's title only carries the product name once the shell is initialized.
class dialogs : public wizard_fixture {};

// A database that holds three tables, as the server lists them.
existing_destination::state three_tables() {
    // The names are given in this order and with this case, and the overwrite notes below quote
    // them exactly as given ("ACCOUNTS, ORDERS, audit_log"). table_count is set to agree with the
    // three names, and the messages quote "3 tables".
    existing_destination::state current;
    current.b_exists = true;
    current.tables = {u"ACCOUNTS", u"ORDERS", u"audit_log"};
    current.table_count = 3;
    return current;
}

// One scripted run of the overwrite dialog: steps are applied in order; result is what run_dialog
// returns; mode is compared only when result is id_ok.
struct overwrite_case {
    const char* name;
    std::vector<scripted_host::dialog_script> steps;
    int result;
    int mode;
};

// Each overwrite_case row becomes its own test, named by the row's name field.
class overwrite_choices : public dialogs, public ::testing::WithParamInterface<overwrite_case> {};

TEST_P(overwrite_choices, give_the_mode_of_the_selected_button) {
    const overwrite_case& c = GetParam();
    start();
    overwrite_dlg2 dialog(wiz::help_welcome, u"shop", three_tables());
    // A step after one that ended the dialog is not applied, so a row may list more presses than
    // the dialog takes.
    m_host.answer_dialogs({[&c](wizard_dialog& d) {
        for (const auto& step : c.steps) {
            if (!d.ended())
                step(d);
        }
    }});
    // The escape_cancels row has no steps, so the script leaves the dialog open; the result
    // expected from the run is then id_cancel.
    EXPECT_EQ(m_host.run_dialog(dialog), c.result);
    if (c.result == wiz::id_ok) {
        EXPECT_EQ(dialog.mode(), c.mode);
    }
}

// Read from the rows: overwrite database gives mode 0, overwrite tables 1, skip 2 and merge 3.
// Enter confirms skip or merge but cancels the dialog while either overwrite mode is selected, so
// those two are taken only through an explicit OK click. Going back from merge to skip restores
// mode 2.
INSTANTIATE_TEST_SUITE_P(
    cases, overwrite_choices,
    ::testing::Values(
        overwrite_case{"enter_untouched_keeps_every_table", {press_enter()}, wiz::id_ok, 2},
        overwrite_case{"ok_untouched_skips_existing_tables", {click(wiz::ctl_ok)}, wiz::id_ok, 2},
        overwrite_case{"enter_after_merge", {click(wiz::ctl_mode_merge), press_enter()}, wiz::id_ok, 3},
        overwrite_case{"enter_after_overwrite_database_cancels",
                       {click(wiz::ctl_mode_overwrite_db), press_enter()},
                       wiz::id_cancel,
                       0},
        overwrite_case{"enter_after_overwrite_tables_cancels",
                       {click(wiz::ctl_mode_overwrite_tables), press_enter()},
                       wiz::id_cancel,
                       0},
        overwrite_case{"ok_takes_overwrite_database",
                       {click(wiz::ctl_mode_overwrite_db), click(wiz::ctl_ok)},
                       wiz::id_ok,
                       0},
        overwrite_case{"ok_takes_overwrite_tables",
                       {click(wiz::ctl_mode_overwrite_tables), click(wiz::ctl_ok)},
                       wiz::id_ok,
                       1},
        overwrite_case{"skip_again_after_merge",
                       {click(wiz::ctl_mode_merge), click(wiz::ctl_mode_skip), press_enter()},
                       wiz::id_ok,
                       2},
        overwrite_case{
            "cancel", {click(wiz::ctl_mode_merge), click(wiz::ctl_cancel)}, wiz::id_cancel, 0},
        overwrite_case{"escape_cancels", {}, wiz::id_cancel, 0}),
    [](const ::testing::TestParamInfo<overwrite_case>& info) { return info.param.name; });

// on_init alone fills the texts, so the controls are read without running the dialog. The title
// has two spaces because the product name ends with a space before " Warning" is added.
TEST_F(dialogs, overwrite_names_the_database_and_says_what_each_choice_removes) {
    start();
    overwrite_dlg2 dialog(wiz::help_welcome, u"shop", three_tables());
    dialog.on_init();
    const wizard_controls& c = dialog.controls();
    EXPECT_EQ(dialog.title(), u"Veltrane 4.1  Warning");
    EXPECT_EQ(c.text(wiz::ctl_message),
              u"The destination database shop already exists and holds 3 tables.\nChoose what "
              u"happens to them, or Cancel to give another name.");
    EXPECT_TRUE(c.checked(wiz::ctl_mode_skip));
    EXPECT_EQ(c.text(wiz::ctl_mode_overwrite_db_note),
              u"drops the database with its 3 tables: ACCOUNTS, ORDERS, audit_log");
    EXPECT_EQ(c.text(wiz::ctl_mode_overwrite_tables_note),
              u"drops and creates again each of its 3 tables that is converted again (ACCOUNTS, "
              u"ORDERS, audit_log); keeps the others");
    // rfind(prefix, 0) == 0 checks that the note starts with the phrase without fixing the rest of
    // its text.
    EXPECT_EQ(narrow(c.text(wiz::ctl_mode_skip_note)).rfind("removes nothing", 0), 0u);
    EXPECT_EQ(narrow(c.text(wiz::ctl_mode_merge_note)).rfind("removes nothing", 0), 0u);
}

// Help must neither end the dialog nor disturb the radio group: after merge and Help, exactly one
// of the four modes is still checked.
TEST_F(dialogs, overwrite_help_keeps_the_dialog_open_and_one_mode_stays_selected) {
    start();
    // The help file has to exist where the host looks for it; without it, Help shows an error box
    // and help_opened stays empty.
    std::ofstream(temp_file("veltwiz.html")) << "<html></html>";
    overwrite_dlg2 dialog(wiz::help_welcome, u"shop", three_tables());
    dialog.on_init();
    dialog.on_command(wiz::ctl_mode_merge);
    dialog.on_command(wiz::ctl_help);
    EXPECT_FALSE(dialog.ended());
    int checked = 0;
    for (int32_t id : {wiz::ctl_mode_overwrite_db, wiz::ctl_mode_overwrite_tables,
                       wiz::ctl_mode_skip, wiz::ctl_mode_merge}) {
        checked += dialog.controls().checked(id) ? 1 : 0;
    }
    EXPECT_EQ(checked, 1);
    ASSERT_EQ(m_host.help_opened().size(), 1u);
    // The topic the dialog passes is compared with a literal number rather than a named constant.
    EXPECT_EQ(m_host.help_opened()[0].second, 1014);
}

// Each ctl_do_not_show command flips the mark, so three presses leave it set.
TEST_F(dialogs, continue_or_abort_with_its_check_box) {
    start();
    dlg_error_continue dialog(u"T, record #3: bad");
    dialog.on_init();
    EXPECT_EQ(dialog.title(), u"Veltrane 4.1  Error");
    dialog.on_command(wiz::ctl_do_not_show);
    EXPECT_TRUE(dialog.do_not_show());
    dialog.on_command(wiz::ctl_do_not_show);
    EXPECT_FALSE(dialog.do_not_show());
    dialog.on_command(wiz::ctl_do_not_show);
    // Escape continues and keeps the mark.
    dialog.on_escape();
    EXPECT_EQ(dialog.result(), wiz::dlg_continue);
    EXPECT_TRUE(dialog.do_not_show());
    EXPECT_EQ(dialog.default_button(), wiz::ctl_continue);
}

// Without start() the shell is constructed but is_initialized stays false, and the title is the
// bare word with no product name.
TEST_F(dialogs, an_error_dialog_before_the_first_page_is_titled_error) {
    wizard_shell shell(m_host, u"Veltrane 4.1 ");
    dlg_error_continue dialog(u"x");
    dialog.on_init();
    EXPECT_EQ(dialog.title(), u"Error");
    EXPECT_FALSE(wizard_shell::is_initialized());
}

// The clipboard and mail handlers are installed before start() and cleared at the end, so no later
// test sees these captures. Each block builds a new dialog because each run ends the one before.
TEST_F(dialogs, the_internal_error_dialog_copies_sends_or_closes) {
    std::u16string clipboard;
    // The handler keeps a copy, since the string_view may not outlive the call.
    tk_set_clipboard_handler([&clipboard](std::u16string_view text) {
        clipboard = std::u16string(text);
        return true;
    });
    std::vector<tk_mail_message> mails;
    tk_set_mail_handler([&mails](const tk_mail_message& message) {
        mails.push_back(message);
        return 0;
    });
    start();
    {
        dlg_error_ex dialog(u"Internal error: \ncode=41");
        m_host.answer_dialogs({click(wiz::ctl_copy)});
        // Copy ends the dialog with dlg_copy, and the clipboard gets the message unchanged,
        // newline included.
        EXPECT_EQ(m_host.run_dialog(dialog), wiz::dlg_copy);
        EXPECT_EQ(clipboard, u"Internal error: \ncode=41");
        EXPECT_EQ(dialog.title(), u"Veltrane 4.1  Error");
    }
    {
        // Enter presses the default button: Send bug.
        dlg_error_ex dialog(u"Internal error: \ncode=42");
        // Pressing whatever default_button() names keeps the test right if the dialog's default
        // changes; here it must turn out to be Send bug.
        m_host.answer_dialogs({[](wizard_dialog& d) { d.on_command(d.default_button()); }});
        EXPECT_EQ(m_host.run_dialog(dialog), wiz::dlg_send_bug);
        ASSERT_EQ(mails.size(), 1u);
        // The subject is the shell's name string with its trailing space; the mail text is the
        // message without the product name.
        EXPECT_EQ(mails[0].subject, "Bug report on Veltrane 4.1 ");
        EXPECT_EQ(mails[0].text, "Internal error: \ncode=42");
    }
    {
        dlg_error_ex dialog(u"x");
        m_host.answer_dialogs({click(wiz::ctl_ok)});
        // OK closes with the plain id_ok result, and neither clipboard nor mail is touched.
        EXPECT_EQ(m_host.run_dialog(dialog), wiz::id_ok);
    }
    tk_set_clipboard_handler({});
    tk_set_mail_handler({});
}

// The error front end, through the process's error handler.
class front_end : public dialogs {
protected:
    // Builds a tk_exception of the given level and hands it to the process's handler; final marks
    // an error after which there is nothing left to stop. The default text has a newline, which
    // the handler turns into a space.
    void report(int32_t level, bool final, const std::string& text = "bad\nvalue") {
        m_program->handler().handle(tk_exception(text, level), final);
    }
};

// The context set on the handler becomes the prefix "ORDERS, record #17: ", so the text
// "bad\nvalue" becomes "ORDERS, record #17: bad value" both in the dialog and in the shell's error
// list.
TEST_F(front_end, a_level_0_error_shows_the_dialog_and_abort_stops_the_run) {
    start();
    m_program->handler().set_context(u"ORDERS", 17);
    m_host.answer_dialogs({click(wiz::ctl_abort)});
    // Abort is turned into a tk_final_exception thrown out of handle(), which is how the run gets
    // stopped.
    EXPECT_THROW(report(0, false), tk_final_exception);
    const auto shown = m_host.dialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, wizard_dialog::kind::error_continue);
    EXPECT_EQ(shown[0].text, u"ORDERS, record #17: bad value");
    EXPECT_EQ(shell().errors(), std::vector<std::string>{"ORDERS, record #17: bad value"});
    // Abort after a final error stops nothing.
    m_host.answer_dialogs({click(wiz::ctl_abort)});
    // With final set, Abort returns normally: the handler throws only for non-final errors.
    EXPECT_NO_THROW(report(0, true));
    // Continue goes on.
    m_host.answer_dialogs({click(wiz::ctl_continue)});
    EXPECT_NO_THROW(report(0, false));
    EXPECT_FALSE(m_program->handler().silent());
}

// After Continue with the mark set, the handler turns silent. The second level-0 report shows no
// dialog, and the level-1 report throws without an error box. All three reports still reach the
// shell's error list.
TEST_F(front_end, do_not_show_again_silences_later_dialogs_and_boxes_but_not_the_list) {
    start();
    m_host.answer_dialogs({clicks({wiz::ctl_do_not_show, wiz::ctl_continue})});
    EXPECT_NO_THROW(report(0, false));
    EXPECT_TRUE(m_program->handler().silent());
    EXPECT_NO_THROW(report(0, false));
    // A level-1 error still stops the run, without a box.
    EXPECT_THROW(report(1, false), tk_final_exception);
    EXPECT_EQ(m_host.dialogs().size(), 1u);
    EXPECT_TRUE(m_host.boxes().empty());
    EXPECT_EQ(shell().errors().size(), 3u);
}

// The check box only counts with Continue: Abort with the mark set throws and leaves the handler
// speaking.
TEST_F(front_end, abort_does_not_take_over_the_check_box) {
    start();
    m_host.answer_dialogs({clicks({wiz::ctl_do_not_show, wiz::ctl_abort})});
    EXPECT_THROW(report(0, false), tk_final_exception);
    EXPECT_FALSE(m_program->handler().silent());
}

// Level 1 skips the continue dialog and shows a plain error box whose text is the message alone,
// with no record context.
TEST_F(front_end, a_level_1_error_shows_the_error_box_and_stops) {
    start();
    EXPECT_THROW(report(1, false, "Invalid port number"), tk_final_exception);
    ASSERT_EQ(m_host.boxes().size(), 1u);
    EXPECT_EQ(m_host.boxes()[0].caption, u"Veltrane 4.1  Error");
    EXPECT_EQ(m_host.boxes()[0].text, u"Invalid port number");
    // As with level 0, a final level-1 error throws nothing.
    EXPECT_NO_THROW(report(1, true));
}

// set_silent(true) keeps any dialog from appearing, so the 30 reports need no scripted answers.
// The list keeps e0 to e19 and drops the later ten instead of keeping the most recent.
TEST_F(front_end, the_list_keeps_the_first_twenty_messages) {
    start();
    m_program->handler().set_silent(true);
    for (int i = 0; i < 30; ++i) report(0, false, "e" + std::to_string(i));
    const auto errors = shell().errors();
    ASSERT_EQ(errors.size(), 20u);
    EXPECT_EQ(errors.front(), "e0");
    EXPECT_EQ(errors.back(), "e19");
}

TEST_F(front_end, an_internal_error_shows_its_dialog_then_ends_the_process) {
    start();
    m_host.answer_dialogs({click(wiz::ctl_ok)});
    // An assertion goes through the same handle() entry point as other errors, but it ends the
    // process with -1 after the dialog rather than throwing.
    m_program->handler().handle(tk_mail_assertion("unit.cpp", 7), false);
    const auto shown = m_host.dialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, wizard_dialog::kind::error_ex);
    // The place in the source as words, not as the hexadecimal code of the assertion.
    EXPECT_EQ(shown[0].text.rfind(u"Internal error in unit.cpp at line 7.\n", 0), 0u)
        << narrow(shown[0].text);
    EXPECT_EQ(m_host.process_ends(), std::vector<int>{-1});
    // An internal error is not added to the list the finish page reads.
    EXPECT_TRUE(shell().errors().empty());
}

// The report comes from a thread other than the test's, and the dialog is still shown and
// answered. Continue means no throw, so stopped stays false.
TEST_F(front_end, a_worker_reports_while_the_user_interface_thread_waits) {
    start();
    m_host.answer_dialogs({click(wiz::ctl_continue)});
    bool stopped = false;
    std::thread worker([&] {
        try {
            report(0, false);
        } catch (const tk_final_exception&) {
            stopped = true;
        }
    });
    // join() comes before the checks, so stopped and the host's records are read only after the
    // worker has finished writing them.
    worker.join();
    EXPECT_FALSE(stopped);
    EXPECT_EQ(m_host.dialogs().size(), 1u);
    EXPECT_EQ(shell().errors().size(), 1u);
}

}  // namespace
}  // namespace wiz_test

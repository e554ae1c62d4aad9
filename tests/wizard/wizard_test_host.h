// Support for the wizard's tests: a wizard_host with scripted answers that records what the
// wizard showed, a private settings folder, and a fixture that builds the wizard program over
// that host and drives its pages the way a user would (buttons, clicks, timer ticks).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "apps/veltwiz/wizard_dialog.h"
#include "apps/veltwiz/wizard_host.h"
#include "apps/veltwiz/wizard_page.h"
#include "apps/veltwiz/wizard_program.h"
#include "tests/support/fixture_temp_dir.h"

namespace wiz_test {

// Answers message boxes, file dialogs and dialogs from scripts; records every request. Any
// thread (the workers raise dialogs too).
class scripted_host : public wizard_host {
public:
    struct box_record {
        std::u16string caption;
        std::u16string text;
        wiz::box_icon icon;
        bool yes_no;
        bool default_no;
    };
    struct dialog_record {
        wizard_dialog::kind kind;
        std::u16string title;
        std::u16string text;
        int result;
    };
    // Plays a dialog: calls its handlers as a user would. A script that leaves the dialog open
    // is followed by Escape.
    using dialog_script = std::function<void(wizard_dialog&)>;

    int message_box(const message_box_request& request) override;
    std::optional<std::u16string> file_dialog(const file_dialog_request& request) override;
    int run_dialog(wizard_dialog& dialog) override;
    bool open_help(const std::string& path, int topic) override;
    void start_timer(int period_ms) override;
    void stop_timer() override;
    void sheet_changed() override {}
    void close_wizard(int result) override;
    void end_process(int status) override;

    // Answers of the next questions (wiz::id_yes / wiz::id_no); questions beyond them get No.
    void answer_questions(std::vector<int> answers);
    void answer_files(std::vector<std::optional<std::u16string>> answers);
    void answer_dialogs(std::vector<dialog_script> scripts);
    // Answers every later dialog with this script once the queued ones are used.
    void answer_all_dialogs(dialog_script script);
    // Runs `probe` while each later question is open, before its answer.
    void while_asking(std::function<void()> probe);

    std::vector<box_record> boxes() const;
    std::vector<dialog_record> dialogs() const;
    std::vector<file_dialog_request> file_requests() const;
    std::vector<std::pair<std::string, int>> help_opened() const;
    bool timer_running() const;
    int timer_starts() const;
    std::optional<int> closed() const;
    std::vector<int> process_ends() const;
    void clear_records();

private:
    mutable std::mutex m_mutex;
    std::deque<int> m_questions;
    std::deque<std::optional<std::u16string>> m_files;
    std::deque<dialog_script> m_dialogs;
    dialog_script m_every_dialog;
    std::function<void()> m_question_probe;
    std::vector<box_record> m_boxes;
    std::vector<dialog_record> m_dialog_records;
    std::vector<file_dialog_request> m_file_requests;
    std::vector<std::pair<std::string, int>> m_help;
    bool m_timer = false;
    int m_timer_starts = 0;
    std::optional<int> m_closed;
    std::vector<int> m_process_ends;
};

// Scripts for the dialogs.
scripted_host::dialog_script click(int32_t control);
scripted_host::dialog_script clicks(std::vector<int32_t> controls);
// The Enter key: the dialog's default button.
scripted_host::dialog_script press_enter();

// HOME and XDG_CONFIG_HOME point at a private folder while the object lives.
class private_home {
public:
    private_home();
    ~private_home();
    const fixture_temp_dir& dir() const { return m_dir; }

private:
    fixture_temp_dir m_dir{"velt_wizard_home"};
    std::optional<std::string> m_old_home;
    std::optional<std::string> m_old_config;
};

class wizard_fixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the program (error handler, converter, shell, pages) and shows the first page.
    void start(const std::u16string& profile = {});
    // Ends the program as the wizard's end does (stores the settings).
    void end();

    wizard_shell& shell() { return m_program->shell(); }
    velt2sql_convertor& converter() { return m_program->converter(); }
    wizard_page& page(int id) { return *shell().page(id); }
    wizard_controls& controls(int id) { return page(id).controls(); }
    template <class T>
    T& page_as(int id) {
        return dynamic_cast<T&>(page(id));
    }
    // A click on a control of the current page.
    void click_control(int32_t control);
    void set_field(int32_t control, const std::u16string& text);
    int current() { return shell().current_id(); }

    // Ticks the timer (as the host's 200 ms timer would, faster) until the shell shows `page`;
    // false when it does not within the time.
    bool run_until(int page, std::chrono::seconds limit = std::chrono::seconds(60));

    // The dump-script scenario from the welcome page to the table page, with these paths.
    void script_scenario_to_tables(const std::string& dump, const std::string& script);

    std::string temp_file(const std::string& name) const { return m_home->dir().file(name); }

    std::unique_ptr<private_home> m_home;
    scripted_host m_host;
    std::unique_ptr<wizard_program> m_program;
};

// UTF-8 for messages.
std::string narrow(const std::u16string& text);
std::u16string wide(const std::string& text);

}  // namespace wiz_test

/*
 * Implements the test host and fixture. scripted_host answers each wizard request from queues
 * filled by the answer_* calls, and logs every request under one mutex so that worker threads and
 * the test thread can share it. When a queue is empty it falls back to No, to no file, or to the
 * every-dialog script. private_home redirects HOME and XDG_CONFIG_HOME while it lives.
 * wizard_fixture creates it in SetUp and builds the program in start; in TearDown it ends the
 * program before restoring the environment.
 */
#include "tests/wizard/wizard_test_host.h"

#include <cstdlib>
#include <thread>

#include "apps/veltwiz/wizard_shell.h"
#include "toolkit/tk_text.h"

namespace wiz_test {

std::string narrow(const std::u16string& text) {
    return tk_to_utf8(text);
}
std::u16string wide(const std::string& text) {
    return tk_from_utf8(text);
}

// The probe is copied under the lock but run outside it, so a probe that calls back into the host
// does not block on the non-recursive m_mutex.
int scripted_host::message_box(const message_box_request& request) {
    std::function<void()> probe;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (request.yes_no)
            probe = m_question_probe;
    }
    // While the question is open, as a user would take their time.
    if (probe)
        probe();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_boxes.push_back(
        {request.caption, request.text, request.icon, request.yes_no, request.default_no});
    // Plain boxes are logged and answered OK without using up a queued answer; only yes/no
    // questions take from m_questions.
    if (!request.yes_no)
        return wiz::id_ok;
    if (m_questions.empty())
        return wiz::id_no;
    const int answer = m_questions.front();
    m_questions.pop_front();
    return answer;
}

// Each request is logged even when nothing is queued. An empty queue, or a queued nullopt, returns
// no file.
std::optional<std::u16string> scripted_host::file_dialog(const file_dialog_request& request) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_file_requests.push_back(request);
    if (m_files.empty())
        return std::nullopt;
    std::optional<std::u16string> answer = m_files.front();
    m_files.pop_front();
    return answer;
}

// on_init runs before the script is chosen, and the script runs without the lock, so a script may
// raise boxes or nested dialogs through this host. A queued script is used once; m_every_dialog is
// reused for every dialog after the queue runs out.
int scripted_host::run_dialog(wizard_dialog& dialog) {
    dialog.on_init();
    dialog_script script;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_dialogs.empty()) {
            script = m_dialogs.front();
            m_dialogs.pop_front();
        } else {
            script = m_every_dialog;
        }
    }
    if (script)
        script(dialog);
    // Escape ends any dialog the script left open, including an empty script, and the result is
    // read only after that.
    if (!dialog.ended())
        dialog.on_escape();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dialog_records.push_back({dialog.which(), dialog.title(),
                                dialog.controls().text(wiz::ctl_message), dialog.result()});
    return dialog.result();
}

// Help is only logged, and always reported as opened.
bool scripted_host::open_help(const std::string& path, int topic) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_help.emplace_back(path, topic);
    return true;
}

// The period is ignored; run_until ticks every 10 ms instead.
void scripted_host::start_timer(int) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_timer = true;
    ++m_timer_starts;
}

void scripted_host::stop_timer() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_timer = false;
}

// Keeps only the latest result; a later call overwrites it.
void scripted_host::close_wizard(int result) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = result;
}

void scripted_host::end_process(int status) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_process_ends.push_back(status);
}

// Appends after any answers not yet used, so several calls queue up in order.
void scripted_host::answer_questions(std::vector<int> answers) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_questions.insert(m_questions.end(), answers.begin(), answers.end());
}

void scripted_host::answer_files(std::vector<std::optional<std::u16string>> answers) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_files.insert(m_files.end(), answers.begin(), answers.end());
}

void scripted_host::answer_dialogs(std::vector<dialog_script> scripts) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dialogs.insert(m_dialogs.end(), scripts.begin(), scripts.end());
}

void scripted_host::answer_all_dialogs(dialog_script script) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_every_dialog = std::move(script);
}

// Each accessor returns a copy taken under the lock, so a test can inspect it while workers keep
// adding records.
std::vector<scripted_host::box_record> scripted_host::boxes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_boxes;
}

std::vector<scripted_host::dialog_record> scripted_host::dialogs() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dialog_records;
}

std::vector<file_dialog_request> scripted_host::file_requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_file_requests;
}

std::vector<std::pair<std::string, int>> scripted_host::help_opened() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_help;
}

bool scripted_host::timer_running() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_timer;
}

int scripted_host::timer_starts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_timer_starts;
}

std::optional<int> scripted_host::closed() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_closed;
}

std::vector<int> scripted_host::process_ends() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_process_ends;
}

void scripted_host::while_asking(std::function<void()> probe) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_question_probe = std::move(probe);
}

// Only the logs are cleared; queued answers, scripts, the probe, timer state, the closed result
// and process ends are kept.
void scripted_host::clear_records() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_boxes.clear();
    m_dialog_records.clear();
    m_file_requests.clear();
    m_help.clear();
}

scripted_host::dialog_script click(int32_t control) {
    return [control](wizard_dialog& dialog) { dialog.on_command(control); };
}

scripted_host::dialog_script press_enter() {
    return [](wizard_dialog& dialog) { dialog.on_command(dialog.default_button()); };
}

scripted_host::dialog_script clicks(std::vector<int32_t> controls) {
    // The loop does not check whether the dialog has ended, so every listed control is sent in
    // order.
    return [controls](wizard_dialog& dialog) {
        for (int32_t control : controls) dialog.on_command(control);
    };
}

namespace {

// Unset and set-but-empty stay distinct, so restore_env can unset a variable that was unset
// before.
std::optional<std::string> get_env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void restore_env(const char* name, const std::optional<std::string>& value) {
    if (value) {
        setenv(name, value->c_str(), 1);
    } else {
        unsetenv(name);
    }
}

}  // namespace

// The old values are read in the initializer list before the body overwrites them. The config
// variable points at a config subfolder of the private folder.
private_home::private_home()
    : m_old_home(get_env("HOME")), m_old_config(get_env("XDG_CONFIG_HOME")) {
    setenv("HOME", m_dir.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (m_dir.path() + "/config").c_str(), 1);
}

private_home::~private_home() {
    restore_env("HOME", m_old_home);
    restore_env("XDG_CONFIG_HOME", m_old_config);
}

void wizard_fixture::SetUp() {
    m_home = std::make_unique<private_home>();
}

// The program is ended while the private home still exists, so settings stored by end() go to the
// private folder.
void wizard_fixture::TearDown() {
    end();
    m_home.reset();
}

// Each start builds a fresh wizard_program over the same m_host, so its queues and logs carry over
// across restarts.
void wizard_fixture::start(const std::u16string& profile) {
    m_program = std::make_unique<wizard_program>(m_host);
    m_program->start(profile);
    // The help file beside the test program does not exist: tests that open help make one.
    shell().set_help_path(temp_file("veltwiz.html"));
    shell().start();
}

// A second call does nothing, because m_program has been reset.
void wizard_fixture::end() {
    if (m_program)
        m_program->end();
    m_program.reset();
}

void wizard_fixture::click_control(int32_t control) {
    shell().current()->on_command(control);
}

void wizard_fixture::set_field(int32_t control, const std::u16string& text) {
    shell().current()->controls().set_text(control, text);
}

// The page is checked before the deadline, so a page already showing returns true at once. The
// timer is ticked only while the host reports it started, and there is a 10 ms sleep between
// checks.
bool wizard_fixture::run_until(int target, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (current() != target) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        if (m_host.timer_running())
            shell().timer_tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A failing ASSERT returns only from this helper, so the caller's test goes on unless it checks
// for a fatal failure. The steps are dump mode, the SQL dump page, file selection with both paths,
// then the progress page until the table page is shown.
void wizard_fixture::script_scenario_to_tables(const std::string& dump, const std::string& script) {
    ASSERT_EQ(current(), wiz::page_welcome);
    click_control(wiz::ctl_dump_mode);
    shell().press_next();
    ASSERT_EQ(current(), wiz::page_sql_dump);
    shell().press_next();
    ASSERT_EQ(current(), wiz::page_sel_file);
    set_field(wiz::ctl_source, wide(dump));
    set_field(wiz::ctl_dest, wide(script));
    shell().press_next();
    ASSERT_EQ(current(), wiz::page_dump_progress);
    ASSERT_TRUE(run_until(wiz::page_sel_tables));
}

}  // namespace wiz_test

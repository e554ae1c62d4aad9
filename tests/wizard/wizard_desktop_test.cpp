// The real veltwiz on an X display of its own (Xvfb, no window manager), driven with real key
// presses and clicks through xdotool as a user would drive it: both scenarios from the welcome
// page to Finish (the process ends with status 0, the rows are in the database or the script,
// the settings file holds the run's choices, the last page gives the run's counts and saves its
// report under a name typed into the save dialog), an existing
// database whose overwrite dialog is answered with Enter (every table of it stays), and Cancel
// on the conversion page answered No (the conversion waits while the question is open, then goes
// on) and Yes (the conversion stops, the last page names the table that was cut, Finish ends the
// wizard with status 1 and what was written stays). The last page's text is read as a user would
// take it: selected and copied to the clipboard (xclip reads it).
//
// The tests wait for windows and states, never for a fixed time alone: the wizard names the page
// it shows in its window role, message boxes are found by their titles. Each run has its own
// display and its own settings folder (XDG_CONFIG_HOME). Skipped without Xvfb, xdotool or xprop;
// the server scenario is skipped without the private MariaDB server (VELT_TEST_MYSQL_*).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "apps/veltwiz/wizard_ids.h"
#include "tests/mysql/sql_test_server.h"
#include "tests/support/fixture_temp_dir.h"
#include "tests/support/program_run.h"
#include "tests/wizard/wizard_test_dump.h"
#include "toolkit/tk_text.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using clock_type = std::chrono::steady_clock;

// How long a state may take to come on a loaded machine; a passing run takes a fraction.
constexpr seconds k_patience{120};

// Whether `program` is found in PATH.
bool in_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "";
    size_t start = 0;
    while (start <= folders.size()) {
        const size_t end = folders.find(':', start);
        const std::string folder =
            folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

// Polls `done` until it holds or `limit` has passed.
bool wait_until(const std::function<bool()>& done, clock_type::duration limit = k_patience) {
    const auto until = clock_type::now() + limit;
    while (!done()) {
        if (clock_type::now() > until)
            return false;
        std::this_thread::sleep_for(milliseconds(50));
    }
    return true;
}

long long file_size(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

class desktop : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "xprop", "xclip"}) {
            if (!in_path(tool))
                GTEST_SKIP() << tool << " is missing: scripts/lib/deps.sh installs it";
        }
        m_dir = std::make_unique<fixture_temp_dir>("velt_desktop");
        // A display number of its own, and proof that it reaches this server: another server
        // of the machine may answer at a number whose lock file this one does not see (an
        // abstract socket), so the screen's unusual height tells them apart. -noreset: an X server
        // resets when its last client leaves, and a client that connects meanwhile (the wizard,
        // right after xdotool's check) is refused.
        for (int attempt = 0; attempt < 20 && m_display.empty(); ++attempt) {
            const std::string display =
                ":" + std::to_string(100 + (getpid() * 7 + attempt * 131) % 800);
            auto server = std::make_unique<program_process>(
                m_dir->path(), "Xvfb",
                std::vector<std::string>{display, "-screen", "0", "1280x1002x24", "-nolisten",
                                         "tcp", "-noreset"});
            std::string geometry;
            wait_until(
                [&] {
                    geometry = run_program_in(m_dir->path(), "xdotool", {"getdisplaygeometry"},
                                              {"DISPLAY=" + display})
                                   .out;
                    return !server->running() || !geometry.empty();
                },
                seconds(30));
            if (server->running() && geometry == "1280 1002\n") {
                m_display = display;
                m_x = std::move(server);
            }
        }
        ASSERT_FALSE(m_display.empty()) << "no X display could be started";
    }
    void TearDown() override {
        if (m_wizard && m_wizard->running()) {
            ADD_FAILURE() << "the wizard was still running; its messages:\n" << m_wizard->err();
        }
        m_wizard.reset();
        m_x.reset();
        m_dir.reset();
    }

    std::string file(const std::string& name) const { return m_dir->file(name); }
    std::string settings_file() const { return file("config/Quillmark/Veltrane.settings"); }

    // Starts veltwiz on the display, with settings of its own, and gives its window the input
    // focus (there is no window manager to do it).
    void start_wizard() {
        const std::string program = VELTWIZ_PATH;
        ASSERT_TRUE(file_exists(program)) << program;
        m_wizard = std::make_unique<program_process>(
            m_dir->path(), program, std::vector<std::string>{},
            std::vector<std::string>{"DISPLAY=" + m_display, "HOME=" + m_dir->path(),
                                     "XDG_CONFIG_HOME=" + file("config"), "QT_QPA_PLATFORM="});
        ASSERT_TRUE(wait_until([this] {
            m_window = find_window("^Veltrane 4\\.1 $");
            return !m_window.empty() || !m_wizard->running();
        })) << "no wizard window";
        ASSERT_FALSE(m_window.empty()) << "the wizard ended: " << m_wizard->err();
        xdo({"windowfocus", "--sync", m_window});
    }

    // Runs xdotool; its output.
    std::string xdo(const std::vector<std::string>& args) {
        const program_run run =
            run_program_in(m_dir->path(), "xdotool", args, {"DISPLAY=" + m_display});
        return run.out;
    }
    // The first window whose name matches the regular expression, or "".
    std::string find_window(const std::string& name) {
        const std::string out = xdo({"search", "--onlyvisible", "--name", name});
        return out.substr(0, out.find('\n'));
    }
    // The page the wizard shows (its window role), or 0.
    int page() {
        const program_run run = run_program_in(
            m_dir->path(), "xprop", {"-id", m_window, "WM_WINDOW_ROLE"}, {"DISPLAY=" + m_display});
        const size_t at = run.out.find("\"veltwiz-page-");
        return at == std::string::npos ? 0 : std::atoi(run.out.c_str() + at + 14);
    }
    bool wait_for_page(int id) {
        return wait_until([&] { return page() == id || !m_wizard->running(); }) && page() == id;
    }
    // Key presses (xdotool names: "alt+n", "Tab", "Escape") to the window with the focus.
    void keys(const std::vector<std::string>& names) {
        std::vector<std::string> args{"key", "--delay", "60"};
        args.insert(args.end(), names.begin(), names.end());
        xdo(args);
    }
    // Types into the field with the focus, replacing its text.
    void type(const std::string& text) {
        keys({"ctrl+a"});
        xdo({"type", "--delay", "15", text});
    }
    // Waits for the window whose name matches `name` (a question box, a file dialog), gives it
    // the focus, acts there and waits until the window has gone.
    void in_window(const std::string& name, const std::function<void()>& act) {
        std::string window;
        ASSERT_TRUE(wait_until([&] {
            window = find_window(name);
            return !window.empty();
        })) << "no window "
            << name;
        xdo({"windowfocus", "--sync", window});
        act();
        ASSERT_TRUE(wait_until([&] { return find_window(name).empty(); })) << name << " stays";
    }
    // Waits for the question box, gives it the focus and presses its button ("alt+y", "alt+n").
    void answer_question(const std::string& button) {
        in_window("Question$", [&] { keys({button}); });
        if (button == "alt+n")
            xdo({"windowfocus", "--sync", m_window});
    }
    // A mouse click on the sheet's Cancel button: 137 pixels left of the window's right edge and
    // 23 above its bottom with the buttons' default font (DejaVu Sans, scripts/lib/deps.sh).
    void click_cancel() {
        const std::string geometry = xdo({"getwindowgeometry", "--shell", m_window});
        auto value = [&geometry](const std::string& name) {
            const size_t at = geometry.find(name + "=");
            return at == std::string::npos ? 0 : std::atoi(geometry.c_str() + at + name.size() + 1);
        };
        xdo({"mousemove", "--window", m_window, std::to_string(value("WIDTH") - 137),
             std::to_string(value("HEIGHT") - 23)});
        xdo({"click", "1"});
    }
    // The text of the last page's field, copied with the keyboard after a click into it (the first
    // focus of the field moves on to Finish, so it is clicked twice).
    std::string finish_page_text() {
        const std::string geometry = xdo({"getwindowgeometry", "--shell", m_window});
        auto value = [&geometry](const std::string& name) {
            const size_t at = geometry.find(name + "=");
            return at == std::string::npos ? 0 : std::atoi(geometry.c_str() + at + name.size() + 1);
        };
        // The field fills the middle of the page, right of the watermark.
        xdo({"mousemove", "--window", m_window, std::to_string(value("WIDTH") * 3 / 5),
             std::to_string(value("HEIGHT") * 11 / 20)});
        std::string text;
        wait_until(
            [&] {
                xdo({"click", "1"});
                std::this_thread::sleep_for(milliseconds(300));
                keys({"ctrl+a", "ctrl+c"});
                text = run_program_in(m_dir->path(), "xclip", {"-o", "-selection", "clipboard"},
                                      {"DISPLAY=" + m_display})
                           .out;
                return text.find("Tables: ") != std::string::npos;
            },
            seconds(30));
        xdo({"windowfocus", "--sync", m_window});
        return text;
    }

    // The wizard's exit status once it has ended.
    std::optional<int> wait_for_exit() {
        const auto until = clock_type::now() + k_patience;
        while (clock_type::now() < until) {
            if (auto status = m_wizard->wait_for(milliseconds(100)))
                return status;
        }
        return std::nullopt;
    }

    // Welcome to the table page in the script scenario: the script is proposed beside the dump.
    void script_scenario_to_tables(const std::string& dump) {
        ASSERT_TRUE(wait_for_page(wiz::page_welcome));
        keys({"alt+s", "alt+n"});  // "&Store into dump file", "&Next >"
        ASSERT_TRUE(wait_for_page(wiz::page_sql_dump));
        keys({"alt+n"});
        ASSERT_TRUE(wait_for_page(wiz::page_sel_file));
        keys({"alt+o"});  // "&Oracle dump file path:"
        type(dump);
        keys({"Tab", "alt+n"});
        ASSERT_TRUE(wait_for_page(wiz::page_sel_tables)) << "the dump was not read";
    }

    std::unique_ptr<fixture_temp_dir> m_dir;
    std::unique_ptr<program_process> m_x;
    std::string m_display;
    std::unique_ptr<program_process> m_wizard;
    std::string m_window;
};

TEST_F(desktop, the_script_scenario_from_welcome_to_finish) {
    const std::string dump = file("shop.dmp");
    write_wizard_dump(dump);
    start_wizard();
    script_scenario_to_tables(dump);
    keys({"alt+l", "alt+n"});  // "Add a&ll >", "&Next >"
    ASSERT_TRUE(wait_for_page(wiz::page_finish)) << "the conversion did not end";
    const std::string account = finish_page_text();
    EXPECT_NE(account.find("Tables: 8 converted, 0 skipped, 0 failed\nRows: 40 written, 0 "
                           "refused\n"),
              std::string::npos)
        << account;
    EXPECT_NE(account.find("Script: " + file("shop.sql")), std::string::npos) << account;
    // "Save report…", a name typed into its dialog.
    keys({"alt+r"});
    ASSERT_NO_FATAL_FAILURE(in_window("^Save Migration Report$", [&] {
        type(file("account.json"));
        keys({"Return"});
    }));
    ASSERT_TRUE(wait_until([&] { return file_size(file("account.json")) > 0; }))
        << "no report written";
    const std::string report = read_text_file(file("account.json"));
    EXPECT_NE(report.find("\"name\": \"SUPPLIERS\""), std::string::npos) << report.substr(0, 400);
    xdo({"windowfocus", "--sync", m_window});
    keys({"alt+f"});
    const std::optional<int> status = wait_for_exit();
    ASSERT_TRUE(status.has_value()) << "Finish left the wizard open";
    EXPECT_EQ(*status, 0) << m_wizard->err();

    const std::string script = read_text_file(file("shop.sql"));
    EXPECT_NE(script.find("CREATE TABLE `ORDERS`"), std::string::npos) << script.substr(0, 300);
    EXPECT_NE(script.find("ITEMS row 5"), std::string::npos);
    EXPECT_EQ(script.find('\r'), std::string::npos) << "the platform's line ends by default";
    const std::string settings = read_text_file(settings_file());
    EXPECT_NE(settings.find(file("shop.sql")), std::string::npos) << settings;
    EXPECT_NE(settings.find(dump), std::string::npos) << settings;
}

// The database exists already, holding a table of the dump's (ORDERS, with rows of its own) and one
// of its own: Enter in the overwrite dialog keeps both as they were.
TEST_F(desktop, the_server_scenario_into_an_existing_database_where_enter_keeps_every_table) {
    const std::optional<sql_test::server_settings> server = sql_test::test_server();
    if (!server)
        GTEST_SKIP() << "VELT_TEST_MYSQL_* not set: no test server";
    sql_test::probe admin(*server, "");
    // The wizard proposes the database from the user who exported the dump.
    const std::string database = "desktop_" + std::to_string(getpid());
    const std::string dump = file("hr.dmp");
    wizard_dump_spec spec;
    spec.user = u"DESKTOP_" + tk_widen_ascii(std::to_string(getpid()));
    write_wizard_dump(dump, spec);
    admin.query("DROP DATABASE IF EXISTS `" + database + "`");
    admin.query("CREATE DATABASE `" + database + "`");
    admin.query("CREATE TABLE `" + database + "`.`ORDERS` (ID INT PRIMARY KEY, NAME TEXT)");
    admin.query("INSERT INTO `" + database + "`.`ORDERS` VALUES (1, 'mine'), (2, 'mine too')");
    admin.query("CREATE TABLE `" + database + "`.`MINE` (ID INT)");

    start_wizard();
    ASSERT_TRUE(wait_for_page(wiz::page_welcome));
    keys({"alt+n"});  // the server scenario is the first start's choice
    ASSERT_TRUE(wait_for_page(wiz::page_mysql_settings));
    keys({"alt+r", "alt+o"});  // "&Remote", "H&ost:"
    type(server->host);
    keys({"alt+p"});  // "&Port number:"
    type(std::to_string(server->port));
    keys({"alt+u"});  // "&User name:"
    type(server->user);
    keys({"alt+s"});  // "User pa&ssword:"
    type(server->password);
    keys({"alt+n"});
    ASSERT_TRUE(wait_for_page(wiz::page_sel_file)) << "no connection";
    keys({"alt+o"});
    type(dump);
    keys({"Tab", "alt+n"});
    std::string dialog;
    ASSERT_TRUE(wait_until([&] {
        dialog = find_window("Warning$");
        return !dialog.empty();
    })) << "no overwrite dialog";
    xdo({"windowfocus", "--sync", dialog});
    keys({"Return"});
    ASSERT_TRUE(wait_until([this] { return find_window("Warning$").empty(); }));
    xdo({"windowfocus", "--sync", m_window});
    ASSERT_TRUE(wait_for_page(wiz::page_sel_tables)) << "the dump was not read";
    keys({"alt+l", "alt+n"});
    ASSERT_TRUE(wait_for_page(wiz::page_finish)) << "the conversion did not end";
    const std::string account = finish_page_text();
    EXPECT_NE(account.find("Tables: 7 converted, 1 skipped, 0 failed\n"), std::string::npos)
        << account;
    EXPECT_NE(account.find("Rows: 35 written, 0 refused\n"), std::string::npos) << account;
    EXPECT_NE(account.find("Database: " + database + " on "), std::string::npos) << account;
    keys({"alt+f"});
    const std::optional<int> status = wait_for_exit();
    ASSERT_TRUE(status.has_value()) << "Finish left the wizard open";
    EXPECT_EQ(*status, 0) << m_wizard->err();

    EXPECT_EQ(
        admin.scalar("SELECT GROUP_CONCAT(NAME ORDER BY ID) FROM `" + database + "`.`ORDERS`"),
        "mine,mine too");
    EXPECT_EQ(admin.scalar("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" +
                           database + "' AND TABLE_NAME = 'MINE'"),
              "1");
    EXPECT_EQ(admin.scalar("SELECT NAME FROM `" + database + "`.`ITEMS` WHERE ID = 3"),
              "ITEMS row 3");
    const std::string settings = read_text_file(settings_file());
    EXPECT_NE(settings.find(database), std::string::npos) << settings;
    EXPECT_NE(settings.find(std::to_string(server->port)), std::string::npos) << settings;
    admin.query("DROP DATABASE IF EXISTS `" + database + "`");
}

TEST_F(desktop, cancel_during_the_conversion_holds_it_then_no_goes_on_and_yes_names_the_cut) {
    const std::string dump = file("big.dmp");
    const std::string script = file("big.sql");
    wizard_dump_spec spec;
    spec.tables = {u"CUSTOMERS", u"ORDERS", u"PRODUCTS"};
    spec.big_rows = 3000000;
    write_wizard_dump(dump, spec);
    start_wizard();
    script_scenario_to_tables(dump);
    keys({"alt+l", "alt+n"});
    ASSERT_TRUE(wait_for_page(wiz::page_progress));
    ASSERT_TRUE(wait_until([&] { return file_size(script) > (1 << 20); }))
        << "the conversion does not write";

    // A click on Cancel: the question, with the conversion held while it is open. The button
    // stands second from the right in the button row (Help is last), as wide as Help.
    click_cancel();
    ASSERT_TRUE(wait_until([&] { return !find_window("Question$").empty(); }));
    // The row under way when the question came may still reach the file: then nothing more.
    std::this_thread::sleep_for(milliseconds(500));
    const long long held = file_size(script);
    std::this_thread::sleep_for(milliseconds(1500));
    EXPECT_EQ(file_size(script), held) << "the conversion went on behind the question";
    answer_question("alt+n");
    EXPECT_TRUE(wait_until([&] { return file_size(script) > held + (1 << 20); }))
        << "No did not let the conversion go on";
    EXPECT_EQ(page(), wiz::page_progress);

    // Escape is Cancel too. Yes stops the conversion; the last page names the cut table.
    keys({"Escape"});
    answer_question("alt+y");
    const auto asked = clock_type::now();
    ASSERT_TRUE(wait_for_page(wiz::page_finish)) << "Yes did not end on the last page";
    EXPECT_LT(clock_type::now() - asked, seconds(30)) << "the conversion was not stopped";
    const long long stopped = file_size(script);
    const std::string account = finish_page_text();
    EXPECT_NE(account.find("Interrupted: table ORDERS was cut after "), std::string::npos)
        << account;
    std::this_thread::sleep_for(milliseconds(500));
    EXPECT_EQ(file_size(script), stopped) << "the conversion went on after Yes";
    keys({"alt+f"});
    const std::optional<int> status = wait_for_exit();
    ASSERT_TRUE(status.has_value()) << "Finish left the wizard open";
    EXPECT_EQ(*status, 1) << "a stopped conversion is no success; " << m_wizard->err();
    // What was written stays; the conversion did not end.
    const std::string written = read_text_file(script);
    EXPECT_NE(written.find("CUSTOMERS row 5"), std::string::npos);
    EXPECT_NE(written.find("ORDERS row 1'"), std::string::npos);
    EXPECT_EQ(written.find("CREATE TABLE `PRODUCTS`"), std::string::npos);
    EXPECT_NE(read_text_file(settings_file()).find(script), std::string::npos)
        << "Cancel stores the settings too";
}

}  // namespace

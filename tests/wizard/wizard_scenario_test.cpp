// The dump-script scenario from the welcome page to the finish page, the settings the wizard
// stores when it ends, a dump that cannot be read, and Cancel while a conversion runs.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "apps/veltwiz/progress_page.h"
#include "apps/veltwiz/sel_tables_page.h"
#include "apps/veltwiz/wizard_shell.h"
#include "converter/progress_meter.h"
#include "converter/run_summary.h"
#include "converter/velt2sql_convertor.h"
#include "tests/dumpreader/mini_json.h"
#include "tests/wizard/wizard_test_dump.h"
#include "tests/wizard/wizard_test_host.h"
#include "toolkit/tk_path.h"

namespace wiz_test {
namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class script_scenario : public wizard_fixture {};

TEST_F(script_scenario, walks_from_welcome_to_finish_and_writes_the_selected_tables) {
    const std::string dump = temp_file("shop.dmp");
    const std::string script = temp_file("shop.sql");
    write_wizard_dump(dump);
    start();
    // The stored settings of a first start: the server scenario.
    EXPECT_TRUE(controls(wiz::page_welcome).checked(wiz::ctl_direct_mode));
    click_control(wiz::ctl_dump_mode);
    shell().press_next();
    ASSERT_EQ(current(), wiz::page_sql_dump);
    click_control(wiz::ctl_unix_breaks);
    click_control(wiz::ctl_comments);  // off
    shell().press_next();
    ASSERT_EQ(current(), wiz::page_sel_file);
    EXPECT_EQ(controls(wiz::page_sel_file).text(wiz::ctl_dest_label), u"My&SQL dump file path:");
    set_field(wiz::ctl_source, wide(dump));
    set_field(wiz::ctl_dest, wide(script));
    shell().press_next();
    ASSERT_EQ(current(), wiz::page_dump_progress);
    EXPECT_FALSE(shell().buttons().back);
    EXPECT_FALSE(shell().buttons().next);
    EXPECT_TRUE(shell().buttons().cancel);
    ASSERT_TRUE(run_until(wiz::page_sel_tables));
    EXPECT_FALSE(m_host.timer_running());

    // Two tables, added in the opposite of their order: the run follows the list's order.
    wizard_controls& tables = controls(wiz::page_sel_tables);
    tables.list_select(wiz::ctl_available, tables.list_find_exact(wiz::ctl_available, u"ORDERS"));
    click_control(wiz::ctl_add);
    tables.list_select(wiz::ctl_available,
                       tables.list_find_exact(wiz::ctl_available, u"CUSTOMERS"));
    click_control(wiz::ctl_add);
    shell().press_next();
    ASSERT_EQ(current(), wiz::page_progress);
    EXPECT_EQ(converter().selected_tables(),
              (std::vector<std::u16string>{u"CUSTOMERS", u"ORDERS"}));
    ASSERT_TRUE(run_until(wiz::page_finish));
    EXPECT_FALSE(m_host.timer_running());

    // The finish page: success, naming the script; Finish only.
    EXPECT_EQ(controls(wiz::page_finish).text(wiz::ctl_message),
              u"Wizard has converted your Oracle dump file into\nthe MySQL dump file " +
                  wide(script) + u" successfully.\n\nClick 'Finish' to exit the wizard.");
    // The account: the two tables and their rows, the script.
    const std::u16string account = controls(wiz::page_finish).text(wiz::ctl_errors);
    EXPECT_EQ(account.rfind(u"Tables: 2 converted, 0 skipped, 0 failed\r\n", 0), 0u)
        << narrow(account);
    EXPECT_NE(account.find(u"\r\nScript: " + wide(script) + u"\r\n"), std::u16string::npos)
        << narrow(account);
    EXPECT_EQ(converter().summary().rows_written, 10);
    EXPECT_NE(account.find(u"\r\nRows: 10 written, 0 refused\r\n"), std::u16string::npos)
        << narrow(account);
    EXPECT_TRUE(shell().buttons().finish_shown);
    EXPECT_FALSE(shell().buttons().back_shown);
    EXPECT_FALSE(shell().buttons().cancel);
    EXPECT_FALSE(shell().buttons().help);
    EXPECT_TRUE(m_host.boxes().empty());

    const std::string written = read_file(script);
    const size_t customers = written.find("CREATE TABLE `CUSTOMERS`");
    const size_t orders = written.find("CREATE TABLE `ORDERS`");
    ASSERT_NE(customers, std::string::npos) << written.substr(0, 400);
    ASSERT_NE(orders, std::string::npos);
    EXPECT_LT(customers, orders);
    EXPECT_EQ(written.find("`ITEMS`"), std::string::npos);
    EXPECT_NE(written.find("ORDERS row 5"), std::string::npos);
    EXPECT_EQ(written.find("\r\n"), std::string::npos) << "Unix line breaks were chosen";

    shell().press_finish();
    EXPECT_EQ(m_host.closed(), 1);
    end();

    // The next start begins from the wizard's last choices.
    start();
    EXPECT_FALSE(converter().direct_mode());
    EXPECT_EQ(converter().source_path(), wide(dump));
    EXPECT_EQ(converter().dest_name(), wide(script));
    EXPECT_EQ(converter().mysql().dump_settings().line_break, 1);
    EXPECT_FALSE(converter().mysql().dump_settings().b_ins_comments);
    EXPECT_TRUE(controls(wiz::page_welcome).checked(wiz::ctl_dump_mode));
}

// "Save report…" after a real run: the account of every table the run took, as JSON or HTML by
// the name chosen, naming the result as the page names it; a place that cannot be written is
// named with its reason and the user chooses again; the run's outcome stays.
TEST_F(script_scenario, save_report_writes_the_account_of_the_run_where_the_user_chooses) {
    const std::string dump = temp_file("shop.dmp");
    const std::string script = temp_file("shop.sql");
    write_wizard_dump(dump);
    start();
    script_scenario_to_tables(dump, script);
    click_control(wiz::ctl_add_all);
    shell().press_next();
    ASSERT_TRUE(run_until(wiz::page_finish));
    const wizard_controls& f = controls(wiz::page_finish);
    EXPECT_TRUE(f.visible(wiz::ctl_save_report));
    EXPECT_FALSE(f.visible(wiz::ctl_report_note));
    EXPECT_EQ(f.text(wiz::ctl_save_report), u"Save &report\u2026");
    const std::u16string title = f.text(wiz::ctl_title);
    const std::u16string message = f.text(wiz::ctl_message);
    const std::u16string account = f.text(wiz::ctl_errors);

    // A name that asks for JSON keeps it, though the dialog offers HTML first.
    const std::string json_path = temp_file("account.json");
    m_host.answer_files({wide(json_path)});
    click_control(wiz::ctl_save_report);
    ASSERT_EQ(m_host.file_requests().size(), 1u);
    const file_dialog_request request = m_host.file_requests()[0];
    EXPECT_TRUE(request.save);
    EXPECT_EQ(request.title, u"Save Migration Report");
    EXPECT_EQ(narrow(request.initial_path), temp_file("shop-report.html"));
    ASSERT_EQ(request.filters.size(), 2u);
    EXPECT_EQ(request.filters[0].description, u"HTML report (*.html)");
    EXPECT_EQ(request.filters[0].pattern, u"*.html");
    EXPECT_EQ(request.filters[1].description, u"JSON report (*.json)");
    EXPECT_EQ(request.filters[1].pattern, u"*.json");
    mini_json report;
    std::string error;
    ASSERT_TRUE(mini_json::parse(read_file(json_path), report, error)) << error;
    const std::vector<std::string> tables = {"ACCOUNTS", "audit_log", "CUSTOMERS", "ITEMS",
                                             "ORDERS",   "PRODUCTS",  "REGIONS",   "SUPPLIERS"};
    ASSERT_EQ(report["tables"].items.size(), tables.size());
    for (size_t i = 0; i < tables.size(); ++i) {
        const mini_json& table = report["tables"].items[i];
        EXPECT_EQ(table["name"].s, tables[i]);
        EXPECT_EQ(table["outcome"].s, "converted") << tables[i];
        EXPECT_EQ(table["rows"]["written"].n, 5) << tables[i];
        ASSERT_EQ(table["columns"].items.size(), 3u) << tables[i];
        EXPECT_EQ(table["columns"].items[0]["name"].s, "ID");
    }
    EXPECT_EQ(report["status"]["result"].s, "complete");
    EXPECT_NE(account.find(u"\r\nScript: " + wide(report["result_place"].s) + u"\r\n"),
              std::u16string::npos)
        << report["result_place"].s << "\n"
        << narrow(account);
    EXPECT_TRUE(f.visible(wiz::ctl_report_note));
    EXPECT_EQ(f.text(wiz::ctl_report_note), u"The report was written to " + wide(json_path) + u".");

    // A name without an extension: HTML, the dialog's default; the dialog starts at the last
    // choice.
    m_host.answer_files({wide(temp_file("account"))});
    click_control(wiz::ctl_save_report);
    EXPECT_EQ(narrow(m_host.file_requests()[1].initial_path), json_path);
    const std::string page = read_file(temp_file("account.html"));
    EXPECT_NE(page.find("<html"), std::string::npos) << page.substr(0, 200);
    EXPECT_NE(page.find("SUPPLIERS"), std::string::npos);

    // A folder that does not exist: an error box names the file and the reason; the next
    // attempt starts there, and cancelling it writes nothing.
    m_host.clear_records();
    const std::string nowhere = temp_file("no/such/folder/run.json");
    m_host.answer_files({wide(nowhere), std::nullopt});
    click_control(wiz::ctl_save_report);
    const auto boxes = m_host.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, wiz::box_icon::error);
    EXPECT_EQ(narrow(boxes[0].text), "The report cannot be written to " + nowhere +
                                         " (No such file or directory). Choose a file in a "
                                         "folder you can write to.");
    EXPECT_EQ(f.text(wiz::ctl_report_note),
              u"The report was written to " + wide(temp_file("account.html")) + u".");
    click_control(wiz::ctl_save_report);
    EXPECT_EQ(narrow(m_host.file_requests()[1].initial_path), nowhere);
    EXPECT_EQ(m_host.boxes().size(), 1u);

    // The run's account and outcome are those of the run.
    EXPECT_EQ(f.text(wiz::ctl_title), title);
    EXPECT_EQ(f.text(wiz::ctl_message), message);
    EXPECT_EQ(f.text(wiz::ctl_errors), account);
    EXPECT_TRUE(shell().errors().empty());
    shell().press_finish();
    EXPECT_EQ(shell().exit_status(), 0);
}

TEST_F(script_scenario, an_unreadable_dump_returns_to_the_settings_page_and_is_listed) {
    const std::string dump = temp_file("broken.dmp");
    std::ofstream(dump) << "this is no export dump at all, just some text\n";
    start();
    click_control(wiz::ctl_dump_mode);
    shell().press_next();
    shell().press_next();
    set_field(wiz::ctl_source, wide(dump));
    set_field(wiz::ctl_dest, wide(temp_file("out.sql")));
    shell().press_next();
    ASSERT_EQ(current(), wiz::page_dump_progress);
    ASSERT_TRUE(run_until(wiz::page_sel_file));
    EXPECT_FALSE(m_host.timer_running());
    // The reader's level-1 error: an error box, and the message in the list of the last page.
    const auto boxes = m_host.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, wiz::box_icon::error);
    EXPECT_EQ(boxes[0].caption, u"Veltrane 4.1  Error");
    ASSERT_EQ(shell().errors().size(), 1u);
    EXPECT_EQ(wide(shell().errors()[0]), boxes[0].text);
    // The page can be left again and the dump read once it is fixed.
    write_wizard_dump(dump);
    shell().press_next();
    ASSERT_TRUE(run_until(wiz::page_sel_tables));
    EXPECT_EQ(controls(wiz::page_sel_tables).list_count(wiz::ctl_available), 8);
    // The error of the dump read before is not this conversion's: the last page says success.
    EXPECT_TRUE(shell().errors().empty());
    click_control(wiz::ctl_add_all);
    shell().press_next();
    ASSERT_TRUE(run_until(wiz::page_finish));
    EXPECT_EQ(controls(wiz::page_finish).text(wiz::ctl_title), u"Conversion is Completed");
    EXPECT_EQ(controls(wiz::page_finish).text(wiz::ctl_errors).find(u"no export dump"),
              std::u16string::npos);
}

TEST_F(script_scenario, a_dump_without_tables_converts_nothing_and_asks_nothing) {
    const std::string dump = temp_file("empty.dmp");
    wizard_dump_spec spec;
    spec.tables.clear();
    write_wizard_dump(dump, spec);
    start();
    script_scenario_to_tables(dump, temp_file("empty.sql"));
    EXPECT_EQ(controls(wiz::page_sel_tables).list_count(wiz::ctl_available), 0);
    EXPECT_EQ(controls(wiz::page_sel_tables).list_count(wiz::ctl_selected), 0);
    shell().press_next();
    EXPECT_TRUE(m_host.boxes().empty());
    ASSERT_TRUE(run_until(wiz::page_finish));
    EXPECT_TRUE(converter().selected_tables().empty());
}

TEST_F(script_scenario, cancel_during_a_long_conversion_stops_it_promptly_and_keeps_the_script) {
    const std::string dump = temp_file("big.dmp");
    const std::string script = temp_file("big.sql");
    wizard_dump_spec spec;
    spec.big_table = u"ORDERS";
    spec.big_rows = 1000000;
    spec.tables = {u"CUSTOMERS", u"ORDERS", u"PRODUCTS"};
    write_wizard_dump(dump, spec);
    start();
    script_scenario_to_tables(dump, script);
    click_control(wiz::ctl_add_all);
    shell().press_next();
    ASSERT_EQ(current(), wiz::page_progress);
    // Wait until the big table is on its way.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(converter().current_table() == u"ORDERS" && converter().rows_done() > 1000)) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        shell().timer_tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    shell().timer_tick();
    const wizard_controls& shown = controls(wiz::page_progress);
    EXPECT_EQ(shown.text(wiz::ctl_status), u"Processing table 'ORDERS'");
    // The console's figures: rows done of the table's rows (its count is not known in advance
    // for a classic dump, so it may be left out), then the speed once a second has passed.
    EXPECT_NE(shown.text(wiz::ctl_figures).find(u" rows"), std::u16string::npos)
        << narrow(shown.text(wiz::ctl_figures));
    EXPECT_EQ(shown.text(wiz::ctl_figures).find(u"ORDERS"), std::u16string::npos);
    const auto page = [this] { return &page_as<progress_page>(wiz::page_progress); };

    // Cancel holds the conversion while the question is open; No lets it go on.
    bool held = false;
    m_host.while_asking([&] {
        EXPECT_TRUE(page()->worker_paused());
        const int32_t at_question = converter().rows_done();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const int32_t settled = converter().rows_done();
        EXPECT_LE(settled, at_question + 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        held = converter().rows_done() == settled;
    });
    m_host.answer_questions({wiz::id_no});
    EXPECT_FALSE(shell().press_cancel());
    EXPECT_TRUE(held) << "rows went on while the question was open";
    EXPECT_EQ(current(), wiz::page_progress);
    EXPECT_FALSE(page()->worker_paused());
    const int32_t after_no = converter().rows_done();
    while (converter().rows_done() < after_no + 1000 && converter().rows_done() >= after_no &&
           converter().current_table() == u"ORDERS") {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "No did not let the run go on";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    // Yes: the conversion stops at the row it is held at, and the last page gives the account,
    // naming the table that was cut and how many of its rows arrived.
    held = false;
    m_host.answer_questions({wiz::id_yes});
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(shell().press_cancel()) << "the wizard stays open for the account";
    EXPECT_TRUE(held);
    m_host.while_asking({});
    EXPECT_FALSE(shell().buttons().cancel) << "a second Cancel while the run stops";
    ASSERT_TRUE(run_until(wiz::page_finish, std::chrono::seconds(30)));
    const auto took = std::chrono::steady_clock::now() - before;
    EXPECT_LT(took, std::chrono::seconds(5)) << "the worker was not stopped at its next row";
    EXPECT_FALSE(page()->worker_running());
    EXPECT_FALSE(m_host.timer_running());
    const run_summary& summary = converter().summary();
    EXPECT_TRUE(summary.b_interrupted);
    EXPECT_EQ(summary.interrupted_table, u"ORDERS");
    EXPECT_GT(summary.interrupted_rows, 1000);
    EXPECT_LT(summary.interrupted_rows, spec.big_rows);
    const wizard_controls& finish = controls(wiz::page_finish);
    EXPECT_EQ(finish.text(wiz::ctl_title), u"Conversion Interrupted");
    EXPECT_NE(finish.text(wiz::ctl_errors)
                  .find(u"Interrupted: table ORDERS was cut after " +
                        wide(progress_meter::group_digits(summary.interrupted_rows)) + u" rows"),
              std::u16string::npos)
        << narrow(finish.text(wiz::ctl_errors));
    shell().press_finish();
    EXPECT_EQ(shell().exit_status(), 1) << "a stopped conversion is no success";

    // What was written stays: the first table whole, the big one begun, the last not at all.
    end();
    const std::string written = read_file(script);
    EXPECT_NE(written.find("CUSTOMERS row 5"), std::string::npos);
    EXPECT_NE(written.find("ORDERS row 1'"), std::string::npos);
    EXPECT_EQ(written.find("CREATE TABLE `PRODUCTS`"), std::string::npos);
}

}  // namespace
}  // namespace wiz_test

// The wizard when its server dies in the middle of a conversion: a MariaDB server of the test's
// own (never the shared test server) is killed while a large table goes in. The wizard shows one
// error box that names the server, the table and the rows that arrived, asks nothing else, lists
// that one error, and its conversion ends on the finish page with the run marked as failed.
#include <gtest/gtest.h>
#include <mysql.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "apps/veltwiz/wizard_shell.h"
#include "tests/support/fixture_temp_dir.h"
#include "tests/support/private_mariadb.h"
#include "tests/wizard/wizard_test_dump.h"
#include "tests/wizard/wizard_test_host.h"

namespace wiz_test {
namespace {

// Rows of the table ORDERS the server holds, or 0 while it cannot tell.
long long stored_orders(const private_mariadb& server) {
    MYSQL* mysql = mysql_init(nullptr);
    long long count = 0;
    if (mysql_real_connect(mysql, server.host().c_str(), server.user().c_str(),
                           server.password().c_str(), "lost", server.port(), nullptr, 0) &&
        mysql_query(mysql, "SELECT COUNT(*) FROM ORDERS") == 0) {
        if (MYSQL_RES* result = mysql_store_result(mysql)) {
            if (MYSQL_ROW row = mysql_fetch_row(result); row != nullptr && row[0] != nullptr) {
                count = std::atoll(row[0]);
            }
            mysql_free_result(result);
        }
    }
    mysql_close(mysql);
    return count;
}

class server_lost_wizard : public wizard_fixture {};

TEST_F(server_lost_wizard, shows_one_error_and_ends_the_conversion_on_the_finish_page) {
    if (!private_mariadb::available())
        GTEST_SKIP() << "mariadbd is not installed";
    fixture_temp_dir dir("velt_wizard_server_lost");
    private_mariadb server(VELT_MARIADB_SCRIPT, dir.path());
    wizard_dump_spec spec;
    spec.tables = {u"CUSTOMERS", u"ORDERS", u"PRODUCTS"};
    spec.big_rows = 300000;
    const std::string dump = temp_file("shop.dmp");
    write_wizard_dump(dump, spec);

    start();
    shell().press_next();
    ASSERT_EQ(current(), wiz::page_mysql_settings);
    click_control(wiz::ctl_remote);
    set_field(wiz::ctl_host, wide(server.host()));
    set_field(wiz::ctl_port, wide(std::to_string(server.port())));
    set_field(wiz::ctl_user, wide(server.user()));
    set_field(wiz::ctl_password, wide(server.password()));
    shell().press_next();
    ASSERT_EQ(current(), wiz::page_sel_file);
    set_field(wiz::ctl_source, wide(dump));
    set_field(wiz::ctl_dest, u"lost");
    shell().press_next();
    ASSERT_TRUE(run_until(wiz::page_sel_tables));
    click_control(wiz::ctl_add_all);
    shell().press_next();
    ASSERT_EQ(current(), wiz::page_progress);

    // The server dies once a few batches of ORDERS have arrived.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    while (stored_orders(server) < 5000) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        shell().timer_tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    server.kill();
    ASSERT_TRUE(run_until(wiz::page_finish, std::chrono::seconds(120)));

    const std::string expected =
        "Lost the connection to the MySQL server 127.0.0.1:" + std::to_string(server.port()) +
        " while converting table ORDERS (";
    const auto boxes = m_host.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, wiz::box_icon::error);
    EXPECT_EQ(narrow(boxes[0].text).rfind(expected, 0), 0u) << narrow(boxes[0].text);
    EXPECT_NE(narrow(boxes[0].text).find(" of its rows had arrived."), std::string::npos);
    EXPECT_TRUE(m_host.dialogs().empty()) << "no continue-or-abort question for a dead server";
    ASSERT_EQ(shell().errors().size(), 1u);
    EXPECT_EQ(shell().errors()[0], narrow(boxes[0].text));
    EXPECT_TRUE(converter().run_failed());
    EXPECT_TRUE(converter().summary().b_failed);
    EXPECT_TRUE(converter().done());
    EXPECT_TRUE(controls(wiz::page_finish).visible(wiz::ctl_errors));
}

}  // namespace
}  // namespace wiz_test

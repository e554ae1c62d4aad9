// The server scenario against the private MariaDB server: from the welcome page to the finish
// page, the connection errors, the database checks and the overwrite dialog (its choice takes
// effect when the conversion starts: a Cancel before leaves the database as it was), Abort and
// "Do not show this dialog box again" during a conversion, and Cancel during a long conversion,
// whose last page names the table that was cut.
#include <gtest/gtest.h>
#include <mysql.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include "apps/veltwiz/wizard_shell.h"
#include "converter/progress_meter.h"
#include "tests/wizard/wizard_test_dump.h"
#include "tests/wizard/wizard_test_host.h"

namespace wiz_test {
namespace {

struct server_settings {
    std::string host, user, password, port;
};

// Returns none unless all four VELT_TEST_MYSQL_* variables are set and the host is not empty; an
// empty user, password or port is passed on as it is. The fixture's SetUp skips the test when this
// gives none.
std::optional<server_settings> test_server() {
    const char* host = std::getenv("VELT_TEST_MYSQL_HOST");
    const char* port = std::getenv("VELT_TEST_MYSQL_PORT");
    const char* user = std::getenv("VELT_TEST_MYSQL_USER");
    const char* password = std::getenv("VELT_TEST_MYSQL_PASSWORD");
    if (!host || !port || !user || !password || !*host)
        return std::nullopt;
    return server_settings{host, user, password, port};
}

// A connection of the test's own, to look at what the server holds.
class probe {
public:
    // Connects with no default database, so every query below names its database itself. A failed
    // connect is recorded as a test failure but the object stays usable, so later calls fail in
    // mysql_query and report on their own. The port text goes through atoi, so text that is not a
    // number becomes port 0.
    explicit probe(const server_settings& s) : m_mysql(mysql_init(nullptr)) {
        if (!mysql_real_connect(m_mysql, s.host.c_str(), s.user.c_str(), s.password.c_str(),
                                nullptr, static_cast<unsigned>(std::atoi(s.port.c_str())), nullptr,
                                0)) {
            ADD_FAILURE() << "probe connection: " << mysql_error(m_mysql);
        }
    }
    // The probe owns its handle, and copying is deleted so that the handle is closed exactly once.
    ~probe() { mysql_close(m_mysql); }
    probe(const probe&) = delete;
    probe& operator=(const probe&) = delete;

    // Failures are recorded with the statement and the server's message rather than thrown, and
    // the test goes on. A result set, if any, is stored and freed so the connection is ready for
    // the next query.
    void exec(const std::string& statement) {
        if (mysql_query(m_mysql, statement.c_str()) != 0) {
            ADD_FAILURE() << statement << ": " << mysql_error(m_mysql);
            return;
        }
        if (MYSQL_RES* result = mysql_store_result(m_mysql))
            mysql_free_result(result);
    }
    // The first field of the first row, or none.
    std::optional<std::string> scalar(const std::string& statement) {
        // A failing query gives none without a test failure, so callers can ask after tables or
        // databases that may not exist.
        if (mysql_query(m_mysql, statement.c_str()) != 0)
            return std::nullopt;
        MYSQL_RES* result = mysql_store_result(m_mysql);
        // A statement that returns no result set also gives none.
        if (result == nullptr)
            return std::nullopt;
        std::optional<std::string> value;
        // An empty result and a NULL first field both leave the value empty.
        if (MYSQL_ROW row = mysql_fetch_row(result); row != nullptr && row[0] != nullptr) {
            value = row[0];
        }
        mysql_free_result(result);
        return value;
    }
    bool database_exists(const std::string& name) {
        // SHOW DATABASES LIKE gives one row per matching name, so any value means a match; the
        // name goes into the LIKE pattern as it stands.
        return scalar("SHOW DATABASES LIKE '" + name + "'").has_value();
    }
    bool table_exists(const std::string& db, const std::string& table) {
        // True only when the count comes back as the text "1"; a failed query compares as none and
        // gives false.
        return scalar("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema='" + db +
                      "' AND table_name='" + table + "'") == "1";
    }
    long long count(const std::string& db, const std::string& table) {
        // Gives -1 when the query fails, as for a missing table or database, so absence is told
        // apart from an empty table (0).
        const auto value = scalar("SELECT COUNT(*) FROM `" + db + "`.`" + table + "`");
        return value ? std::atoll(value->c_str()) : -1;
    }

private:
    MYSQL* m_mysql;
};

// Each test gets a database of its own name on the test server, dropped before the test and again
// after it, so the tests do not see each other's tables.
class server_wizard : public wizard_fixture {
protected:
    void SetUp() override {
        const auto s = test_server();
        // The skip happens before the base fixture is set up and before admin is made, so TearDown
        // finds admin empty and drops nothing.
        if (!s)
            GTEST_SKIP() << "VELT_TEST_MYSQL_* not set: no test server";
        wizard_fixture::SetUp();
        settings = *s;
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The name is "velt_t", the process id, "_" and the first 24 characters of the test's
        // name. For pid 4321 and walks_from_welcome_to_finish_into_a_new_database that is
        // velt_t4321_walks_from_welcome_to_fi. Every case of the parameterized test starts with
        // the_overwrite_choice_is_, so those cases share one name within a run and rely on the
        // drops here and in TearDown.
        db = "velt_t" + std::to_string(getpid()) + "_" + std::string(info->name()).substr(0, 24);
        admin = std::make_unique<probe>(settings);
        // Drops a database left by an earlier run with the same name, so that a test meant for a
        // new database does not meet the overwrite dialog.
        admin->exec("DROP DATABASE IF EXISTS `" + db + "`");
        dump = temp_file("shop.dmp");
    }
    void TearDown() override {
        // The wizard's fixture is torn down first; the test database is dropped after that.
        wizard_fixture::TearDown();
        if (admin)
            admin->exec("DROP DATABASE IF EXISTS `" + db + "`");
        admin.reset();
    }

    // Welcome, then the connection page filled with the test server's settings.
    void connect(const std::string& password) {
        // The welcome page's first-start choice is the server scenario, so one Next reaches the
        // connection page. The password is a parameter so a test can give a wrong one. The last
        // Next tries the login and either moves on to the conversion settings page or stays with
        // an error box.
        start();
        shell().press_next();
        ASSERT_EQ(current(), wiz::page_mysql_settings);
        click_control(wiz::ctl_remote);
        set_field(wiz::ctl_host, wide(settings.host));
        set_field(wiz::ctl_port, wide(settings.port));
        set_field(wiz::ctl_user, wide(settings.user));
        set_field(wiz::ctl_password, wide(password));
        shell().press_next();
    }
    // Up to the conversion settings page, with the source and the database filled in.
    void to_sel_file(const std::string& database) {
        connect(settings.password);
        // On failure, the text of the last box shown is printed to tell why the wizard did not
        // move on.
        ASSERT_EQ(current(), wiz::page_sel_file)
            << narrow(m_host.boxes().empty() ? u"" : m_host.boxes().back().text);
        set_field(wiz::ctl_source, wide(dump));
        // Next is not pressed here, so callers can first queue dialog answers or set the mode that
        // the Next on this page acts on.
        set_field(wiz::ctl_dest, wide(database));
    }
    // Reads the dump, selects every table and converts.
    void convert_all() {
        // Expects the caller to have pressed Next on the conversion settings page already, which
        // starts the reading of the dump.
        ASSERT_EQ(current(), wiz::page_dump_progress);
        ASSERT_TRUE(run_until(wiz::page_sel_tables));
        click_control(wiz::ctl_add_all);
        shell().press_next();
        ASSERT_EQ(current(), wiz::page_progress);
        ASSERT_TRUE(run_until(wiz::page_finish));
    }
    // A database of the test's own with one table of the dump's shape, holding rows 1 to 5.
    void make_existing_accounts() {
        // CREATE DATABASE works here because SetUp has dropped any database of this name. IDs 1 to
        // 5 are the same as those of the dump's ACCOUNTS rows, so a merge refuses all five rows as
        // duplicate keys.
        admin->exec("CREATE DATABASE `" + db + "`");
        admin->exec("CREATE TABLE `" + db +
                    "`.`ACCOUNTS` (ID INT NOT NULL PRIMARY KEY, NAME VARCHAR(40), CREATED "
                    "DATETIME) ENGINE=InnoDB");
        admin->exec("INSERT INTO `" + db +
                    "`.`ACCOUNTS` VALUES (1,'a',NULL),(2,'b',NULL),(3,'c',NULL),(4,'d',NULL),"
                    "(5,'e',NULL)");
    }

    server_settings settings;
    std::string db;
    // Path of the dump in the fixture's temp folder; each test writes the file itself before the
    // wizard reads it.
    std::string dump;
    // Empty when the test was skipped in SetUp.
    std::unique_ptr<probe> admin;
};

TEST_F(server_wizard, walks_from_welcome_to_finish_into_a_new_database) {
    write_wizard_dump(dump);
    to_sel_file(db);
    // The mode is set before Next; since the database does not exist, no overwrite dialog is shown
    // and the mode stays 2.
    converter().set_mode(2);
    shell().press_next();
    EXPECT_EQ(converter().mode(), 2) << "a new database keeps the stored mode";
    convert_all();
    EXPECT_TRUE(m_host.boxes().empty());
    EXPECT_TRUE(shell().errors().empty());
    // Eight tables of five rows each, which gives the 40 rows the account counts below.
    for (const char* table : {"ACCOUNTS", "audit_log", "CUSTOMERS", "ITEMS", "ORDERS", "PRODUCTS",
                              "REGIONS", "SUPPLIERS"}) {
        EXPECT_EQ(admin->count(db, table), 5) << table;
    }
    EXPECT_EQ(admin->scalar("SELECT NAME FROM `" + db + "`.`ORDERS` WHERE ID=3"), "ORDERS row 3");
    const std::u16string account = controls(wiz::page_finish).text(wiz::ctl_errors);
    // Only the start of the Database line is checked; the server's name follows "on".
    for (const std::u16string& line : {std::u16string(u"Tables: 8 converted, 0 skipped, 0 failed\r\n"),
                                       std::u16string(u"Rows: 40 written, 0 refused\r\n"),
                                       u"\r\nDatabase: " + wide(db) + u" on "}) {
        EXPECT_NE(account.find(line), std::u16string::npos) << narrow(account);
    }
    shell().press_finish();
    end();
    // The connection settings are stored for the next start.
    start();
    // The second start reads the stored settings. The password is not among the values checked.
    EXPECT_EQ(converter().mysql().host(), settings.host);
    EXPECT_EQ(converter().mysql().port(), settings.port);
    EXPECT_EQ(converter().mysql().user(), settings.user);
    EXPECT_EQ(converter().dest_name(), wide(db));
    EXPECT_TRUE(converter().direct_mode());
}

TEST_F(server_wizard, a_refused_login_shows_the_advice_and_stays_on_the_page) {
    // No dump is needed, because the refused login keeps the wizard on the connection page.
    connect(settings.password + "-wrong");
    EXPECT_EQ(current(), wiz::page_mysql_settings);
    ASSERT_EQ(m_host.boxes().size(), 1u);
    EXPECT_EQ(m_host.boxes()[0].icon, wiz::box_icon::error);
    EXPECT_EQ(m_host.boxes()[0].text,
              u"Access denied. Verify the user name and password are correct, and you have\nthe "
              u"necessary privileges to connect to the target MySQL server.");
}

TEST_F(server_wizard, an_invalid_database_name_stays_on_the_page) {
    write_wizard_dump(dump);
    // '/' is not among the characters the message allows, so Next stays on the page.
    to_sel_file("bad/name");
    shell().press_next();
    EXPECT_EQ(current(), wiz::page_sel_file);
    ASSERT_EQ(m_host.boxes().size(), 1u);
    EXPECT_EQ(m_host.boxes()[0].text,
              u"Not a valid MySQL database name. Use alphanumeric characters\r\n(A-Z, a-z, 0-9), "
              u"'_', '$' and spaces to compose new database name.");
    EXPECT_EQ(m_host.boxes()[0].icon, wiz::box_icon::error);
}

// One case of the overwrite dialog: answer is the scripted input, leaves_page tells whether Next
// reaches the dump-reading page, database_stays tells whether dropping stays forbidden, and mode
// is the converter's mode afterwards.
struct overwrite_case {
    const char* name;
    scripted_host::dialog_script answer;
    bool leaves_page;
    bool database_stays;
    int mode;
};

class existing_database : public server_wizard,
                          public ::testing::WithParamInterface<overwrite_case> {};

TEST_P(existing_database, the_overwrite_choice_is_taken_on_next_and_changes_nothing_yet) {
    const overwrite_case& c = GetParam();
    write_wizard_dump(dump);
    make_existing_accounts();
    to_sel_file(db);
    // Mode 1 is set first, so cases that keep the mode show 1, and a case that changes it shows
    // the new mode.
    converter().set_mode(1);
    // The answer is queued before Next, since the dialog opens during press_next.
    m_host.answer_dialogs({c.answer});
    shell().press_next();
    const auto shown = m_host.dialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, wizard_dialog::kind::overwrite);
    // "holds 1 table" is the ACCOUNTS table made by make_existing_accounts.
    EXPECT_EQ(shown[0].text,
              u"The destination database " + wide(db) +
                  u" already exists and holds 1 table.\nChoose what happens to it, or Cancel to "
                  u"give another name.");
    // Nothing is dropped before the conversion starts, whatever the choice.
    EXPECT_TRUE(admin->database_exists(db));
    EXPECT_EQ(admin->count(db, "ACCOUNTS"), 5);
    // Asked with false, the converter permits the database only in the cases below that chose mode
    // 0 and OK.
    EXPECT_EQ(converter().existing().allowed(false, wide(db)), !c.database_stays);
    EXPECT_EQ(current(), c.leaves_page ? wiz::page_dump_progress : wiz::page_sel_file);
    EXPECT_EQ(converter().mode(), c.mode);
    if (c.leaves_page) {
        // Once the page is left, the dump reading runs to the table page so that each case ends on
        // a settled page.
        ASSERT_TRUE(run_until(wiz::page_sel_tables));
    }
}

INSTANTIATE_TEST_SUITE_P(
    cases, existing_database,
    ::testing::Values(
        overwrite_case{"enter_skips_existing_tables", press_enter(), true, true, 2},
        overwrite_case{"mode_0_is_allowed_to_drop",
                       clicks({wiz::ctl_mode_overwrite_db, wiz::ctl_ok}), true, false, 0},
        overwrite_case{"enter_on_mode_0_stays", clicks({wiz::ctl_mode_overwrite_db}), false, true,
                       1},
        overwrite_case{"mode_1", clicks({wiz::ctl_mode_overwrite_tables, wiz::ctl_ok}), true,
                       true, 1},
        overwrite_case{"mode_3", clicks({wiz::ctl_mode_merge, wiz::ctl_ok}), true, true, 3},
        overwrite_case{"cancel_stays", clicks({wiz::ctl_mode_merge, wiz::ctl_cancel}), false,
                       true, 1}),
    [](const ::testing::TestParamInfo<overwrite_case>& info) { return info.param.name; });

TEST_F(server_wizard, overwriting_the_database_drops_it_when_the_conversion_starts_not_before) {
    write_wizard_dump(dump);
    make_existing_accounts();
    // MINE is not in the dump, so its absence after the run shows that the whole database was
    // dropped, not just the dump's tables.
    admin->exec("CREATE TABLE `" + db + "`.`MINE` (ID INT)");
    // Mode 0 chosen, then the wizard cancelled on the table page: the database is as it was.
    to_sel_file(db);
    m_host.answer_dialogs({clicks({wiz::ctl_mode_overwrite_db, wiz::ctl_ok})});
    shell().press_next();
    ASSERT_TRUE(run_until(wiz::page_sel_tables));
    // Yes answers the cancel question; press_cancel gives true here, on the table page, where the
    // wizard closes.
    m_host.answer_questions({wiz::id_yes});
    ASSERT_TRUE(shell().press_cancel());
    end();
    EXPECT_TRUE(admin->table_exists(db, "MINE"));
    EXPECT_EQ(admin->count(db, "ACCOUNTS"), 5);

    // Mode 0 chosen and the conversion run: the old database went, tables of its own included.
    m_host.answer_dialogs({clicks({wiz::ctl_mode_overwrite_db, wiz::ctl_ok})});
    to_sel_file(db);
    shell().press_next();
    convert_all();
    EXPECT_TRUE(shell().errors().empty());
    EXPECT_FALSE(admin->table_exists(db, "MINE"));
    EXPECT_EQ(admin->count(db, "ORDERS"), 5);
}

// Enter in the dialog, whatever else: every table of the database stays as it was, the dump's
// other tables are added, and the last page counts the table left alone.
TEST_F(server_wizard, enter_in_the_overwrite_dialog_keeps_every_table) {
    write_wizard_dump(dump);
    make_existing_accounts();
    admin->exec("CREATE TABLE `" + db + "`.`MINE` (ID INT)");
    admin->exec("INSERT INTO `" + db + "`.`MINE` VALUES (7)");
    to_sel_file(db);
    m_host.answer_dialogs({press_enter()});
    shell().press_next();
    convert_all();
    EXPECT_EQ(admin->scalar("SELECT ID FROM `" + db + "`.`MINE`"), "7");
    EXPECT_EQ(admin->scalar("SELECT GROUP_CONCAT(NAME ORDER BY ID) FROM `" + db + "`.`ACCOUNTS`"),
              "a,b,c,d,e")
        << "the table of the same name as the dump's was left alone";
    EXPECT_EQ(admin->count(db, "ORDERS"), 5);
    const std::u16string account = controls(wiz::page_finish).text(wiz::ctl_errors);
    // ACCOUNTS, already in the database, is the one table skipped; the dump's other seven are
    // converted.
    EXPECT_NE(account.find(u"Tables: 7 converted, 1 skipped, 0 failed\r\n"), std::u16string::npos)
        << narrow(account);
}

TEST_F(server_wizard, abort_in_the_error_dialog_stops_the_conversion) {
    write_wizard_dump(dump);
    make_existing_accounts();
    to_sel_file(db);
    // Merge into the existing ACCOUNTS: every row of the dump's ACCOUNTS is a duplicate key.
    m_host.answer_dialogs({clicks({wiz::ctl_mode_merge, wiz::ctl_ok}), click(wiz::ctl_abort)});
    shell().press_next();
    convert_all();
    const auto shown = m_host.dialogs();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].kind, wizard_dialog::kind::error_continue);
    EXPECT_EQ(narrow(shown[1].text).rfind("ACCOUNTS, record #1: Duplicate field values", 0), 0u)
        << narrow(shown[1].text);
    // ACCOUNTS came first; no later table was converted.
    EXPECT_EQ(admin->count(db, "ACCOUNTS"), 5);
    // audit_log comes right after ACCOUNTS in the run's order, so its absence shows that the run
    // stopped at ACCOUNTS.
    EXPECT_FALSE(admin->table_exists(db, "audit_log"));
    EXPECT_FALSE(admin->table_exists(db, "SUPPLIERS"));
    ASSERT_EQ(shell().errors().size(), 1u);
    EXPECT_TRUE(controls(wiz::page_finish).visible(wiz::ctl_errors));
}

TEST_F(server_wizard, do_not_show_again_lets_the_conversion_go_on_quietly) {
    write_wizard_dump(dump);
    make_existing_accounts();
    to_sel_file(db);
    m_host.answer_dialogs({clicks({wiz::ctl_mode_merge, wiz::ctl_ok}),
                           clicks({wiz::ctl_do_not_show, wiz::ctl_continue})});
    // Any dialog beyond the two scripted ones would get Abort; the run reaching SUPPLIERS and the
    // count of two dialogs show that none was shown.
    m_host.answer_all_dialogs(click(wiz::ctl_abort));  // would stop the run if shown
    shell().press_next();
    convert_all();
    EXPECT_EQ(m_host.dialogs().size(), 2u);
    // Each of the five ACCOUNTS rows is refused and listed, although only the first one asked.
    EXPECT_EQ(shell().errors().size(), 5u) << "one per refused row";
    EXPECT_EQ(admin->count(db, "SUPPLIERS"), 5);
    EXPECT_EQ(admin->count(db, "ACCOUNTS"), 5);
    EXPECT_NE(controls(wiz::page_finish).text(wiz::ctl_errors).find(u"ACCOUNTS, record #5"),
              std::u16string::npos);
}

TEST_F(server_wizard, cancel_during_a_long_conversion_returns_promptly_and_keeps_the_rows) {
    wizard_dump_spec spec;
    spec.tables = {u"CUSTOMERS", u"ORDERS", u"PRODUCTS"};
    spec.big_rows = 400000;
    write_wizard_dump(dump, spec);
    to_sel_file(db);
    shell().press_next();
    ASSERT_TRUE(run_until(wiz::page_sel_tables));
    click_control(wiz::ctl_add_all);
    shell().press_next();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // Waits until part of ORDERS is in, so that Cancel falls in the middle of the big table;
    // timer_tick drives the progress page while it waits.
    while (!(converter().current_table() == u"ORDERS" && converter().rows_done() > 2000)) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        shell().timer_tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Yes is queued before Cancel because the question opens within press_cancel.
    m_host.answer_questions({wiz::id_yes});
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(shell().press_cancel()) << "the wizard stays open for the account";
    ASSERT_TRUE(run_until(wiz::page_finish, std::chrono::seconds(30)));
    const auto waited = std::chrono::steady_clock::now() - before;
    // The worker stops at its next row; the bound is wide for a loaded machine, the figure is
    // printed for the record.
    std::printf("Cancel reached the last page after %lld ms\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()));
    EXPECT_LT(waited, std::chrono::seconds(5));
    EXPECT_EQ(admin->count(db, "CUSTOMERS"), 5);
    const long long orders = admin->count(db, "ORDERS");
    EXPECT_GT(orders, 0);
    EXPECT_LT(orders, spec.big_rows);
    // The account names the cut table with the rows the server holds.
    const std::u16string account = controls(wiz::page_finish).text(wiz::ctl_errors);
    // The rows named in the account are compared with the rows the server holds, so the figure is
    // checked against what actually arrived.
    EXPECT_NE(account.find(u"Interrupted: table ORDERS was cut after " +
                           wide(progress_meter::group_digits(orders)) + u" rows\r\n"),
              std::u16string::npos)
        << narrow(account);
    EXPECT_EQ(controls(wiz::page_finish).text(wiz::ctl_title), u"Conversion Interrupted");
    end();
    // PRODUCTS comes after ORDERS and was never created, and the wizard has been ended before this
    // is checked.
    EXPECT_FALSE(admin->table_exists(db, "PRODUCTS"));
}

}  // namespace
}  // namespace wiz_test

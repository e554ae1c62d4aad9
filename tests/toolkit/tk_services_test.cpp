/*
 * Tests that the version lookup, clipboard copy and bug-report send reach their libraries or
 * installed handlers and leave the expected lines in the trace log. Each test opens a tk_test_log
 * before its calls, so the trace file holds only that test's messages. The clipboard handler, the
 * mail handler and the support address are process-wide. Each test that sets one resets it at the
 * end (nullptr or an empty address), so later tests see the default service and no recipient.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "tests/toolkit/tk_test_support.h"
#include "toolkit/tk_bug_report.h"
#include "toolkit/tk_clipboard.h"
#include "toolkit/tk_dll_version.h"

// The library loads but has no DllGetVersion symbol, so the lookup fails at the second stage and
// traces the "obtain" message rather than the "load" one.
TEST(get_dll_version, library_without_the_entry_gives_zero) {
    tk_test_log trace(1);
    EXPECT_EQ(get_dll_version("libm.so.6"), 0u);
    EXPECT_NE(trace.text().find("get_dll_version failed to obtain DllGetVersion\r\n"),
              std::string::npos);
}

TEST(get_dll_version, missing_library_gives_zero) {
    tk_test_log trace(1);
    EXPECT_EQ(get_dll_version("libvelt-no-such-library.so"), 0u);
    // A null name ends the same way as a name that cannot be loaded: zero.
    EXPECT_EQ(get_dll_version(nullptr), 0u);
    EXPECT_NE(trace.text().find("get_dll_version failed to load DLL\r\n"), std::string::npos);
}

TEST(get_dll_version, entry_reports_major_and_minor) {
    // The module checks that it got a 20-byte record with zero fields; its major version has
    // bits above the low 16, which do not count.
    EXPECT_EQ(get_dll_version(TK_TEST_VERSION_MODULE), (5u << 16) | 82u);
    // This build of the module fails every call, so no version is read and the result is zero.
    EXPECT_EQ(get_dll_version(TK_TEST_FAILING_VERSION_MODULE), 0u);
}

TEST(tk_copy_to_clipboard, goes_to_the_installed_service) {
    tk_test_log trace(1);
    // No handler is installed yet, so the copy fails and only a nonzero code reaches the trace.
    tk_copy_to_clipboard(u"no service");
    EXPECT_NE(trace.text().find("GetLastError() returns 00000026\r\n"), std::string::npos);

    std::u16string placed;
    tk_set_clipboard_handler([&placed](std::u16string_view text) {
        placed = text;
        return true;
    });
    // The string holds 29 code units with a NUL at index 24, so the handler gets only the 24 units
    // before it.
    tk_copy_to_clipboard(std::u16string(u"Internal error: \ncode=61\0tail", 29));
    EXPECT_EQ(placed, u"Internal error: \ncode=61");
    // A handler that returns true is reported with a zero code.
    EXPECT_NE(trace.text().find("GetLastError() returns 00000000\r\n"), std::string::npos);
    tk_set_clipboard_handler(nullptr);
}

TEST(tk_send_bug_report, message_names_title_text_date_and_the_address_set) {
    // tk_make_bug_report builds the message without sending it. The subject is the title after a
    // fixed prefix.
    tk_mail_message m = tk_make_bug_report("Veltrane Wizard", "Internal error: \ncode=6162");
    EXPECT_EQ(m.subject, "Bug report on Veltrane Wizard");
    EXPECT_EQ(m.text, "Internal error: \ncode=6162");
    EXPECT_EQ(m.recipient_name, "Veltrane");
    // No mailbox of a maker: the user chooses the recipient.
    EXPECT_EQ(m.recipient_address, "");
    // "%d/%d/%d %d:%d": year, month, day, hour, minute without zero padding.
    int year = 0, month = 0, day = 0, hour = -1, minute = -1;
    ASSERT_EQ(
        std::sscanf(m.date_received.c_str(), "%d/%d/%d %d:%d", &year, &month, &day, &hour, &minute),
        5)
        << m.date_received;
    // Printing the parsed numbers again must give the same text, which shows no field is
    // zero-padded. A month of 3 appears as "3", not "03".
    char again[64];
    std::snprintf(again, sizeof again, "%d/%d/%d %d:%d", year, month, day, hour, minute);
    EXPECT_EQ(m.date_received, again);
    EXPECT_GE(year, 2000);
    EXPECT_TRUE(month >= 1 && month <= 12 && day >= 1 && day <= 31) << m.date_received;
    tk_set_support_address("help@example.org");
    // The recipient address comes from the process-wide setting, not from the title or text.
    EXPECT_EQ(tk_make_bug_report("", "").recipient_address, "help@example.org");
    tk_set_support_address("");
}

// The handler changes the current folder and returns chdir's result, 0. The send must restore the
// folder and trace that 0.
TEST(tk_send_bug_report, goes_to_the_installed_service_and_keeps_the_current_folder) {
    tk_test_log trace(1);
    std::string before = tk_cwd();
    tk_mail_message sent;
    tk_set_mail_handler([&sent](const tk_mail_message& m) {
        sent = m;
        // A mail system may change the current folder.
        return chdir("/");
    });
    tk_send_bug_report("title", "text");
    tk_set_mail_handler(nullptr);
    EXPECT_EQ(sent.subject, "Bug report on title");
    EXPECT_EQ(sent.text, "text");
    EXPECT_EQ(tk_cwd(), before);
    EXPECT_NE(trace.text().find("Mail service returns 0\r\n"), std::string::npos);
}

TEST(tk_send_bug_report, without_a_mail_program_it_traces_and_returns) {
    tk_test_log trace(1);
    tk_temp_folder empty;
    // PATH names only an empty folder, so the search for xdg-email fails. The scoped variable
    // restores PATH when the test ends.
    tk_scoped_env path("PATH", empty.path());
    tk_send_bug_report("title", "text");
    EXPECT_NE(trace.text().find("Failed to locate a mail service (xdg-email)\r\n"),
              std::string::npos);
}

TEST(tk_send_bug_report, default_service_hands_the_mail_to_xdg_email) {
    tk_temp_folder bin;
    std::string out = bin / "arguments";
    // The fake program writes each argument followed by a NUL to a temporary file, then renames
    // it. The polling loop below therefore never reads a half-written file.
    tk_write_file(bin / "xdg-email", "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + out +
                                         ".tmp' && mv '" + out + ".tmp' '" + out + "'\n");
    ASSERT_EQ(chmod((bin / "xdg-email").c_str(), 0700), 0);
    // The fake folder comes first, so it wins over any real xdg-email on the system.
    tk_scoped_env path("PATH", bin.path() + ":/usr/bin:/bin");
    // The 71 characters are the four flag and value arguments with NULs between them. The final
    // '\0' matches the one printf writes after the last argument.
    const std::string common =
        std::string("--utf8\0--subject\0Bug report on Veltrane\0--body\0Internal error: \ncode=61",
                    71) +
        '\0';
    // Without an address the mail program gets no recipient and asks the user for one.
    for (const std::string address : {"", "help@example.org"}) {
        SCOPED_TRACE(address);
        // Removes the previous round's output, so the wait below sees only this send's file.
        std::remove(out.c_str());
        tk_set_support_address(address);
        tk_send_bug_report("Veltrane", "Internal error: \ncode=61");
        // The mail program runs on its own; wait for what it received.
        while (!tk_exists(out)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(tk_read_file(out), address.empty() ? common : common + address + '\0');
    }
    tk_set_support_address("");
}

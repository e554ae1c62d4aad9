// error_handler with several reporting threads: the loaders of a parallel load report rows of
// their own tables at the same time.
#include "toolkit/error_handler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records the messages and how many reports were inside the front end at once.
class recording_front_end : public error_front_end {
public:
    void internal_error(const std::string&) override {}
    void report(error_handler&, int32_t, const std::string& message, bool) override {
        // m_inside counts reports in progress and m_most keeps the highest count seen; two
        // overlapping reports would leave it at 2.
        const int inside = ++m_inside;
        if (inside > m_most) m_most = inside;
        // Yielding here widens the window in which an unserialised second report would overlap
        // this one.
        std::this_thread::yield();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_messages.push_back(message);
        }
        --m_inside;
    }

    std::vector<std::string> messages() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messages;
    }
    int most_at_once() const { return m_most; }

private:
    std::atomic<int> m_inside{0};
    std::atomic<int> m_most{0};
    std::mutex m_mutex;
    std::vector<std::string> m_messages;
};

TEST(error_handler, each_thread_reports_under_its_own_table_one_report_at_a_time) {
    recording_front_end front_end;
    error_handler handler(k_mysql_error_text_count, k_mysql_error_texts, front_end);
    // Shared mode is on while the two loaders run and off before the checks on the main thread.
    handler.set_shared(true);
    constexpr int reports = 500;
    auto loader = [&](const std::u16string& table) {
        for (int record = 1; record <= reports; ++record) {
            // Each thread sets its own context before each report; the messages show that one
            // thread's context never shows in the other's report.
            handler.set_context(table, record);
            handler.handle(tk_exception("refused", 0), false);
        }
    };
    std::thread a(loader, u"A");
    std::thread b(loader, u"B");
    a.join();
    b.join();
    handler.set_shared(false);

    const std::vector<std::string> messages = front_end.messages();
    ASSERT_EQ(messages.size(), 2u * reports);
    int next_a = 1;
    int next_b = 1;
    for (const std::string& message : messages) {
        // Each thread's reports come in its own order and carry its own context.
        if (message.rfind("A, ", 0) == 0) {
            // rfind with position 0 matches only at the start, so this tests for the "A, " prefix.
            EXPECT_EQ(message, "A, record #" + std::to_string(next_a++) + ": refused");
        } else {
            EXPECT_EQ(message, "B, record #" + std::to_string(next_b++) + ": refused");
        }
    }
    // 1 means the handler let no two reports into the front end at once.
    EXPECT_EQ(front_end.most_at_once(), 1);
    EXPECT_EQ(handler.reports(), 2 * reports);
    // Contexts the loader threads set do not reach the main thread.
    EXPECT_TRUE(handler.context().empty()) << "this thread set no context";
}

TEST(error_handler, a_new_handler_starts_without_the_context_an_earlier_one_left) {
    recording_front_end front_end;
    {
        error_handler earlier(k_mysql_error_text_count, k_mysql_error_texts, front_end);
        earlier.set_context(u"ORDERS", 17);
    }
    // The earlier handler set a context and was destroyed; this handler's message carries no table
    // or record prefix.
    error_handler handler(k_mysql_error_text_count, k_mysql_error_texts, front_end);
    handler.handle(tk_exception("Invalid port number", 0), false);
    EXPECT_EQ(front_end.messages(), std::vector<std::string>{"Invalid port number"});
}

}  // namespace

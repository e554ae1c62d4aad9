// table_loads: the loader threads of a parallel load.
#include "converter/table_loads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(table_loads, runs_no_more_loads_at_once_than_threads_and_each_on_its_own_thread_number) {
    // Three loader threads, so at most three of the twelve loads below may run at the same moment;
    // later start calls must wait for a thread to come free.
    table_loads loads(3);
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    std::atomic<int> finished{0};
    std::mutex mutex;
    std::set<std::pair<size_t, std::thread::id>> threads;  // thread number, thread
    int idle_calls = 0;
    for (int i = 0; i < 12; ++i) {
        loads.start(
            [&](size_t thread) {
                const int now = ++running;
                // compare_exchange_weak reloads `seen` when it fails, so the loop retries until
                // `most` holds at least `now`. For example, two loads that count 2 and 3 at the
                // same time leave 3 in `most` whichever of them stores first.
                for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
                }
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    threads.emplace(thread, std::this_thread::get_id());
                }
                // The sleep keeps loads overlapping, so start has to wait for a free thread and
                // the idle callback gets its calls.
                std::this_thread::sleep_for(20ms);
                --running;
                ++finished;
            },
            [&] { ++idle_calls; });
    }
    loads.wait_all([&] { ++idle_calls; });
    EXPECT_EQ(finished.load(), 12);
    EXPECT_LE(most.load(), 3);
    EXPECT_GT(idle_calls, 0) << "the driver's thread is called while it waits";
    // A thread number always names the same thread: what a load keeps per thread number (its
    // connection) is used by one thread only.
    std::set<size_t> numbers;
    // A thread number seen on two threads gives two pairs in the set, and the second insert into
    // `numbers` fails.
    for (const auto& [number, id] : threads) {
        EXPECT_LT(number, 3u);
        EXPECT_TRUE(numbers.insert(number).second) << "thread number " << number << " on two threads";
    }
}

// The only thread is held by a load that spins until `release` is set, so the second start waits
// and calls its idle function. That function throws, and the exception leaves start.
TEST(table_loads, what_the_idle_call_throws_leaves_the_wait_and_the_loads_still_end) {
    std::atomic<bool> release{false};
    std::atomic<int> finished{0};
    {
        // The inner scope ends the `loads` object before `finished` is checked, so its destructor
        // also runs with a load already done.
        table_loads loads(1);
        loads.start(
            [&](size_t) {
                while (!release.load()) std::this_thread::sleep_for(1ms);
                ++finished;
            },
            [] {});
        EXPECT_THROW(loads.start([&](size_t) { ++finished; },
                                 [] { throw std::runtime_error("stop"); }),
                     std::runtime_error);
        release = true;
        loads.wait_all([] {});
    }
    // The second load never started: the wait for a free thread ended first.
    EXPECT_EQ(finished.load(), 1);
}

// The first load throws on the only thread. The second load can still finish only if that same
// thread survived the exception.
TEST(table_loads, a_load_that_throws_does_not_end_its_thread) {
    table_loads loads(1);
    std::atomic<int> finished{0};
    loads.start([](size_t) { throw std::runtime_error("kept by nobody"); }, [] {});
    loads.start([&](size_t) { ++finished; }, [] {});
    loads.wait_all([] {});
    EXPECT_EQ(finished.load(), 1);
}

}  // namespace

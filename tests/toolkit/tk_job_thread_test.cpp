#include "toolkit/tk_job_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(tk_job_thread, jobs_run_one_at_a_time_in_order_beside_the_owner) {
    std::vector<int> done;  // written by the jobs only, read after wait()
    std::atomic<bool> release{false};
    tk_job_thread jobs;
    EXPECT_FALSE(jobs.busy());
    jobs.start([&] {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        done.push_back(1);
    });
    EXPECT_TRUE(jobs.busy());
    // The owner goes on while the job waits; the next start waits for it.
    release = true;
    jobs.start([&] { done.push_back(2); });
    jobs.wait();
    EXPECT_FALSE(jobs.busy());
    EXPECT_EQ(done, (std::vector<int>{1, 2}));
    jobs.wait();  // nothing to collect
}

TEST(tk_job_thread, what_escapes_a_job_reaches_the_owner_once) {
    tk_job_thread jobs;
    jobs.start([] { throw std::runtime_error("refused"); });
    EXPECT_THROW(jobs.wait(), std::runtime_error);
    EXPECT_NO_THROW(jobs.wait());

    // Collected by the next start instead, which then does not run its job.
    bool ran = false;
    jobs.start([] { throw std::runtime_error("refused"); });
    EXPECT_THROW(jobs.start([&] { ran = true; }), std::runtime_error);
    jobs.wait();
    EXPECT_FALSE(ran);
    jobs.start([&] { ran = true; });
    jobs.wait();
    EXPECT_TRUE(ran);
}

TEST(tk_job_thread, the_destructor_waits_for_a_running_job) {
    std::atomic<bool> finished{false};
    {
        tk_job_thread jobs;
        jobs.start([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            finished = true;
        });
    }
    EXPECT_TRUE(finished);
}

}  // namespace

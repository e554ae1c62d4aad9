/*
 * Runs loads on a fixed set of threads that take them from one queue under one mutex. start()
 * queues a load only while running plus queued loads are fewer than the threads, so a queued load
 * always has a thread free to take it. Loader threads raise m_ended_count and m_ended after each
 * load, which lets wait_until notice every ending even when two happen between its waits.
 */
#include "converter/table_loads.h"

#include <chrono>
#include <exception>

#include "toolkit/tk_log.h"

namespace {
constexpr std::chrono::milliseconds k_idle_period{250};
}  // namespace

table_loads::table_loads(size_t threads) {
    m_threads.reserve(threads);
    for (size_t i = 0; i < threads; ++i) {
        // Each thread gets its own index, which is the number its loads are given.
        m_threads.emplace_back([this, i] { loop(i); });
    }
}

table_loads::~table_loads() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Emptying the queue before raising m_quit makes each loop return at its next wait; join
        // then waits only for the loads already running.
        m_waiting.clear();
        m_quit = true;
    }
    m_work.notify_all();
    for (std::thread& thread : m_threads) thread.join();
}

void table_loads::loop(size_t thread) {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_work.wait(lock, [this] { return m_quit || !m_waiting.empty(); });
        if (m_waiting.empty()) return;  // quit, nothing left to run
        load job = std::move(m_waiting.front());
        m_waiting.pop_front();
        ++m_busy;
        // Unlocked while the load runs, so start() and the other threads are not held up by it.
        lock.unlock();
        try {
            job(thread);
        } catch (const std::exception& error) {
            tk_trace(3, "A table load ended with an exception it should have kept: %s",
                     error.what());
        } catch (...) {
            tk_trace(3, "A table load ended with an exception it should have kept");
        }
        // Destroys the load and what it captured before the lock is taken again.
        job = nullptr;
        lock.lock();
        --m_busy;
        ++m_ended_count;
        m_ended.notify_all();
    }
}

void table_loads::wait_until(const std::function<bool()>& ready,
                             const std::function<void()>& idle) {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (ready()) return;
        const size_t ended = m_ended_count;
        // Wakes on a new ending, on `ready`, or after k_idle_period; `idle` then runs unlocked, so
        // loads that end meanwhile are not blocked by it.
        m_ended.wait_for(lock, k_idle_period, [&] { return m_ended_count != ended || ready(); });
        lock.unlock();
        idle();
        lock.lock();
    }
}

void table_loads::start(load job, const std::function<void()>& idle) {
    wait_until([this] { return m_busy + m_waiting.size() < m_threads.size(); }, idle);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_waiting.push_back(std::move(job));
    }
    m_work.notify_one();
}

void table_loads::wait_all(const std::function<void()>& idle) {
    wait_until([this] { return m_busy == 0 && m_waiting.empty(); }, idle);
    // One last call after `ready` holds, so the loads that ended during the final wait are
    // collected too.
    idle();
}

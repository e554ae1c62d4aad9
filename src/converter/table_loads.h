// table_loads: the loader threads of a parallel load, which move the rows of several tables at
// once.
//
// The conversion driver creates the tables one after another on its own thread and hands the row
// load of each to start(), which runs it on the first loader thread that is free; the driver
// meanwhile reads and creates the next table. A load is given the number of its thread (0 to
// threads - 1), so that it can keep what belongs to the thread (its connection to the server)
// from one load to the next. While it waits for a free thread, and in wait_all(), the driver's
// `idle` runs on the driver's thread about four times a second and once after each load ends: it
// collects the loads that ended and shows the progress. What `idle` throws leaves start() or
// wait_all(); the loads go on.
//
// A load must not throw (it keeps its outcome for the driver); one that does is traced and its
// exception dropped. The destructor waits for the running loads: they end on their own, or at the
// stop request that the driver's thread sees too.
//
// Made and used by one driver thread; the loads run on the loader threads.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class table_loads {
public:
    using load = std::function<void(size_t thread)>;

    explicit table_loads(size_t threads);
    table_loads(const table_loads&) = delete;
    table_loads& operator=(const table_loads&) = delete;
    // Waits for the running loads, then ends the threads. Loads not started yet are dropped.
    ~table_loads();

    size_t threads() const { return m_threads.size(); }
    // Runs `job` on the first thread that is free; waits for one meanwhile, calling `idle`.
    void start(load job, const std::function<void()>& idle);
    // Returns once no load runs or waits, calling `idle` meanwhile and once at the end.
    void wait_all(const std::function<void()>& idle);

private:
    void loop(size_t thread);
    // Waits until `ready` holds, calling `idle` (unlocked) at least every quarter second and
    // after each load that ends.
    void wait_until(const std::function<bool()>& ready, const std::function<void()>& idle);

    std::mutex m_mutex;
    std::condition_variable m_work;   // a load waits, or the threads must end
    std::condition_variable m_ended;  // a load ended
    std::deque<load> m_waiting;       // guarded
    size_t m_busy = 0;                // guarded: loads running
    size_t m_ended_count = 0;         // guarded: loads ended, ever
    bool m_quit = false;              // guarded
    std::vector<std::thread> m_threads;
};

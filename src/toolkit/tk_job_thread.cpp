/*
 * Runs owner-supplied jobs on one worker thread, created by the first start. The mutex-guarded
 * job, running flag, quit flag and kept exception carry every hand-over, and the condition
 * variable wakes whichever side waits.
 */
#include "toolkit/tk_job_thread.h"

#include <utility>

tk_job_thread::~tk_job_thread() {
    if (!m_thread.joinable()) return;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The worker is never told to quit in the middle of a job: the destructor first waits for
        // it to end.
        m_changed.wait(lock, [this] { return !m_running; });
        m_quit = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void tk_job_thread::start(std::function<void()> job) {
    wait();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_job = std::move(job);
        m_running = true;
    }
    m_started = true;
    if (!m_thread.joinable()) {
        m_thread = std::thread([this] { loop(); });
    } else {
        m_changed.notify_all();
    }
}

void tk_job_thread::wait() {
    if (!m_started) return;
    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_running; });
        error = std::exchange(m_error, nullptr);
    }
    m_started = false;
    if (error) std::rethrow_exception(error);
}

void tk_job_thread::loop() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_quit || m_job; });
        if (!m_job) return;  // asked to quit with nothing to do
        std::function<void()> job = std::move(m_job);
        // A moved-from function is left in an unspecified state, so it is cleared explicitly for
        // the wait predicate.
        m_job = nullptr;
        lock.unlock();
        std::exception_ptr error;
        try {
            job();
        } catch (...) {
            error = std::current_exception();
        }
        // The job and its captures are destroyed before relocking, outside the mutex.
        job = nullptr;
        lock.lock();
        m_error = error;
        m_running = false;
        m_changed.notify_all();
    }
}

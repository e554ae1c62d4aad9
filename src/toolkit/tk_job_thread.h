// tk_job_thread: a thread that runs one job at a time while its owner goes on with other work.
//
// The owner hands a job over with start() and collects its end with wait(); a job never runs at
// the same time as the owner's next start(), which first waits for the job before it. That makes
// a pipeline of depth one: the MySQL cursor builds its next batch of rows while this thread sends
// the previous one, and the memory held is two batches whatever the table's size.
//
// An exception that escapes a job is kept and thrown again by the wait() that collects it. The
// thread starts with the first job; the destructor waits for a running job and ends the thread
// (a kept exception is dropped). One owner thread calls start(), wait() and busy().
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

class tk_job_thread {
public:
    tk_job_thread() = default;
    tk_job_thread(const tk_job_thread&) = delete;
    tk_job_thread& operator=(const tk_job_thread&) = delete;
    ~tk_job_thread();

    // Waits for the job before (throwing what escaped it, in which case `job` does not start),
    // then starts `job` on the thread and returns at once.
    void start(std::function<void()> job);
    // Returns when no job runs; throws what escaped the job collected, once.
    void wait();
    // Whether a job was started and not yet collected by wait().
    bool busy() const { return m_started; }

private:
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<void()> m_job;  // guarded: the job waiting for the thread
    bool m_running = false;       // guarded: a job was handed over and has not ended
    bool m_quit = false;          // guarded
    std::exception_ptr m_error;   // guarded: what escaped the last job
    bool m_started = false;       // owner's view: a job was started since the last wait()
    std::thread m_thread;
};

// A task run on a tk_thread that has already been asked to stop: tells whether the task noticed
// the request (it threw tk_thread_stop) or ran to its end.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "toolkit/tk_thread.h"

// Runs `task` on a tk_thread once the thread has been asked to stop, and tells what ended it.
class stop_probe : public tk_thread_functor {
public:
    explicit stop_probe(std::function<void()> task) : m_task(std::move(task)) {}
    void operator()() override {
        while (!tk_thread::stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        try {
            m_task();
            outcome = "finished";
        } catch (const tk_thread_stop&) {
            outcome = "stopped";
            throw;
        }
    }
    std::string outcome = "not run";

private:
    std::function<void()> m_task;
};

class probe_thread : public tk_thread {
public:
    explicit probe_thread(stop_probe& probe) : m_probe(probe) {}
    ~probe_thread() override { stop_if_running(); }

protected:
    tk_thread_functor* create_functor() override { return &m_probe; }

private:
    stop_probe& m_probe;
};


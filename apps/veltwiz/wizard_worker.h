// wizard_worker: the worker thread of a progress page, running a task the page does not own
// (the dump opener or the converter, which live as long as the program).
//
// Driven by its page on the user-interface thread; destroying it asks a running task to stop
// and returns once it has (the tasks check for the stop between words and rows).
#pragma once

#include <functional>

#include "toolkit/tk_thread.h"
#include "toolkit/tk_thread_functor.h"

class wizard_worker : public tk_thread {
public:
    // `task` must outlive the worker's runs.
    explicit wizard_worker(tk_thread_functor& task) : tk_thread(false), m_task(task) {}
    ~wizard_worker() override { stop_if_running(); }

    // Asks `question` with the task held at its next stop check, so that nothing moves while the
    // user decides. No (false) lets the task go on; Yes (true) keeps it held until the worker is
    // stopped (by the page, or when the wizard ends and destroys it). A failing question lets it
    // go on.
    bool ask_paused(const std::function<bool()>& question) {
        pause();
        bool answer = false;
        try {
            answer = question();
        } catch (...) {
            resume();
            throw;
        }
        if (!answer)
            resume();
        return answer;
    }

protected:
    tk_thread_functor* create_functor() override {
        m_b_owns = false;
        return &m_task;
    }

private:
    tk_thread_functor& m_task;
};

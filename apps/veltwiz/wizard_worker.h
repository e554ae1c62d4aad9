// wizard_worker: the worker thread of a progress page, running a task the page does not own
// (the dump opener or the converter, which live as long as the program).
//
// Driven by its page on the user-interface thread; destroying it asks a running task to stop
// and returns once it has (the tasks check for the stop between words and rows).
#pragma once

#include "tk_thread.h"
#include "tk_thread_functor.h"

class wizard_worker : public tk_thread {
public:
    // `task` must outlive the worker's runs.
    explicit wizard_worker(tk_thread_functor& task) : tk_thread(false), m_task(task) {}
    ~wizard_worker() override { stop_if_running(); }

protected:
    tk_thread_functor* create_functor() override {
        m_b_owns = false;
        return &m_task;
    }

private:
    tk_thread_functor& m_task;
};

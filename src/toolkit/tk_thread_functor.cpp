/*
 * Default task for tk_thread: until is_done returns true it waits up to 100 ms for a stop request,
 * then calls check_stop, and it ends with final_step.
 */
#include "toolkit/tk_thread_functor.h"

#include <chrono>

#include "toolkit/tk_thread.h"

tk_thread_functor::~tk_thread_functor() = default;

void tk_thread_functor::operator()() {
    while (!is_done()) {
        wait_step();
        tk_thread::check_stop();
    }
    final_step();
}

bool tk_thread_functor::is_done() {
    return false;
}

void tk_thread_functor::wait_step() {
    tk_thread::wait_for_stop(std::chrono::milliseconds(100));
}

void tk_thread_functor::final_step() {}

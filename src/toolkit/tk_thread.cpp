/*
 * Runs one task on a worker thread that the driving thread stops or pauses through a shared
 * control block. The driving thread changes the block's state bits under its mutex and notifies
 * its condition variable. start_routine points thread-local pointers at the block, so the static
 * check_stop and wait_for_stop act on the calling worker's own run. start cleans up a finished
 * run, resets the block and launches the worker; stop, stop_if_running and the destructor request
 * a stop, join and clean up.
 */
#include "toolkit/tk_thread.h"

#include <condition_variable>
#include <mutex>
#include <system_error>

#include "toolkit/tk_exception.h"
#include "toolkit/tk_log.h"

// What the driving thread and the worker share during one run. The driving thread joins the
// worker before it resets or frees this block, so the worker never outlives it.
struct tk_thread::control {
    // stop_bit and pause_bit; changed under `mutex`, so that a waiting worker misses no change.
    std::atomic<unsigned> state{0};
    // Set by the worker as its last step with a release store; is_running reads it with acquire,
    // so seeing it set also makes `error` visible.
    std::atomic<bool> finished{false};
    std::exception_ptr error;  // written by the worker before `finished`
    std::mutex mutex;
    std::condition_variable wake;
};

constinit thread_local tk_thread::control* tk_thread::t_control = nullptr;

tk_thread::tk_thread(bool b_owns) : m_b_owns(b_owns), m_control(std::make_unique<control>()) {}

// request_stop also frees a paused worker: the state becomes 3, which is not pause_bit alone, so
// stop_or_wait stops waiting and throws.
tk_thread::~tk_thread() {
    if (m_thread.joinable()) {
        request_stop();
        m_thread.join();
    }
    if (m_b_owns)
        delete m_functor;
}

tk_thread_functor* tk_thread::create_functor() {
    m_b_owns = true;
    return new tk_thread_functor;
}

bool tk_thread::is_running() const {
    return m_thread.joinable() && !m_control->finished.load(std::memory_order_acquire);
}

std::exception_ptr tk_thread::error() const {
    if (is_running())
        return nullptr;
    return m_control->error;
}

void tk_thread::start() {
    tk_trace(2, "tk_thread::start");
    TK_ASSERT(!is_running());
    clean_up();
    TK_ASSERT(m_functor == nullptr);
    m_functor = create_functor();
    TK_ASSERT(m_functor != nullptr);
    // Clears a stop or pause left from the last run. Relaxed stores are enough because
    // constructing std::thread orders them before anything the new worker does.
    m_control->state.store(0, std::memory_order_relaxed);
    m_control->finished.store(false, std::memory_order_relaxed);
    m_control->error = nullptr;
    try {
        // The worker gets only the control block and the functor, never `this`; every path that
        // frees either one joins first.
        m_thread = std::thread(&tk_thread::start_routine, m_control.get(), m_functor);
    } catch (const std::system_error& e) {
        tk_trace(3, "Failed to create a worker thread: %s", e.what());
        throw tk_exception_ex(e.code().value());
    }
}

void tk_thread::stop() {
    tk_trace(2, "tk_thread::stop");
    TK_ASSERT(is_running());
    TK_ASSERT(m_thread.get_id() != std::this_thread::get_id());
    request_stop();
    m_thread.join();
    clean_up();
}

void tk_thread::stop_if_running() {
    TK_ASSERT(!m_thread.joinable() || m_thread.get_id() != std::this_thread::get_id());
    if (m_thread.joinable()) {
        request_stop();
        m_thread.join();
    }
    clean_up();
}

void tk_thread::clean_up() {
    TK_ASSERT(!is_running());
    // A finished worker may still be leaving its start routine: the join waits for that.
    if (m_thread.joinable())
        m_thread.join();
    if (m_b_owns)
        delete m_functor;
    m_functor = nullptr;
}

// The change and the worker's predicate check both happen under the mutex, so a worker about to
// wait cannot miss it. Example: pause then request_stop turn state 0 into 2, then 3.
void tk_thread::set_state(unsigned set, unsigned clear) {
    {
        std::lock_guard<std::mutex> lock(m_control->mutex);
        const unsigned state = m_control->state.load(std::memory_order_relaxed);
        m_control->state.store((state | set) & ~clear, std::memory_order_relaxed);
    }
    m_control->wake.notify_all();
}

void tk_thread::request_stop() {
    set_state(stop_bit, 0);
}

void tk_thread::pause() {
    tk_trace(2, "tk_thread::pause");
    set_state(pause_bit, 0);
}

void tk_thread::resume() {
    tk_trace(2, "tk_thread::resume");
    set_state(0, pause_bit);
}

bool tk_thread::paused() const {
    return (m_control->state.load(std::memory_order_relaxed) & pause_bit) != 0;
}

void tk_thread::stop_or_wait() {
    control* shared = t_control;
    if (shared != nullptr) {
        std::unique_lock<std::mutex> lock(shared->mutex);
        // Wakes on state 0 (resumed), 1 (stop) or 3 (paused and stopped); only a plain pause keeps
        // it waiting. After a resume without a stop, check_stop returns normally.
        shared->wake.wait(
            lock, [shared] { return shared->state.load(std::memory_order_relaxed) != pause_bit; });
    }
    if (stop_requested())
        throw tk_thread_stop{};
}

bool tk_thread::wait_for_stop(std::chrono::milliseconds timeout) {
    control* shared = t_control;
    if (shared == nullptr) {
        std::this_thread::sleep_for(timeout);
        return false;
    }
    std::unique_lock<std::mutex> lock(shared->mutex);
    // Returns the predicate's value, so it is true when the stop bit is set at wake-up, even at
    // the timeout; a pause does not hold this wait.
    return shared->wake.wait_for(lock, timeout, [shared] {
        return (shared->state.load(std::memory_order_relaxed) & stop_bit) != 0;
    });
}

void tk_thread::start_routine(control* shared, tk_thread_functor* functor) {
    t_stop_flag = &shared->state;
    t_control = shared;
    try {
        TK_ASSERT(functor != nullptr);
        (*functor)();
    } catch (const tk_thread_stop&) {
        tk_trace(2, "tk_thread: the worker stopped on request");
    } catch (const tk_final_exception&) {
        tk_trace(2, "tk_thread: the worker ended after a reported error");
    } catch (const std::exception& e) {
        tk_trace(3, "tk_thread: the worker ended with an error: %s", e.what());
        shared->error = std::current_exception();
    }
    t_stop_flag = nullptr;
    t_control = nullptr;
    shared->finished.store(true, std::memory_order_release);
}

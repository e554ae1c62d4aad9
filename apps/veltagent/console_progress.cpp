/*
 * Draws the terminal progress line from a thread of its own. The constructor starts loop only when
 * b_show is set. stop() raises m_b_stop under the mutex, wakes the thread, joins it, and then
 * turns the status line off. Every 250 ms, or sooner when woken, loop chooses a line: the
 * dump-reading percentage before any table has started, or a progress_meter sample once a table is
 * named. A raised stop flag puts its notice in front of either.
 */
#include "apps/veltagent/console_progress.h"

#include <chrono>

#include "converter/progress_meter.h"
#include "converter/velt2sql_convertor.h"
#include "toolkit/tk_console.h"
#include "toolkit/tk_text.h"

namespace {

constexpr std::chrono::milliseconds k_period{250};

}  // namespace

console_progress::console_progress(const velt2sql_convertor& converter,
                                   const std::atomic<unsigned>& stop_flag, bool b_show)
    : m_converter(converter), m_stop_flag(stop_flag) {
    // With no thread, stop() finds nothing joinable and leaves the status setting alone.
    if (!b_show) return;
    tk_console::set_status_enabled(true);
    m_thread = std::thread(&console_progress::loop, this);
}

console_progress::~console_progress() { stop(); }

void console_progress::stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex, so the waiting predicate cannot miss it between its test and its
        // sleep.
        m_b_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
        // Reached only while a thread exists; after the join it is no longer joinable, so later
        // calls skip this.
        tk_console::set_status_enabled(false);
    }
}

void console_progress::loop() {
    progress_meter meter;
    const ora_dump_reader& reader = m_converter.opener().reader();
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_wake.wait_for(lock, k_period, [this] { return m_b_stop; })) {
        std::string line;
        const int32_t read = reader.progress();
        const std::u16string table = m_converter.current_table();
        // At 100% or a negative reading, with no table yet, the line stays empty and nothing is
        // drawn.
        if (table.empty() && m_converter.table_count() == 0 && read >= 0 && read < 100) {
            line = "Reading the dump: " + std::to_string(read) + "%";
        } else if (!table.empty()) {
            line = progress_meter::format(meter.sample(m_converter));
        }
        if (m_stop_flag.load(std::memory_order_relaxed) != 0) {
            line = "Stopping at the next row (Ctrl-C again ends at once)" +
                   (line.empty() ? std::string() : "; " + line);
        }
        // An empty line leaves the previous status as it was.
        if (!line.empty()) tk_console::show_status(line);
    }
}

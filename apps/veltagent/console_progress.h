// console_progress: VELTAGENT's progress line on a terminal.
//
// While the conversion runs on the main thread, a thread of its own samples the converter four
// times a second and draws one status line on the standard error, rewritten in place
// (tk_console): while the dump is read, how far the reading has come; then the table, its rows
// done and in all, the share of the dump, rows per second and the time left (progress_meter).
// Once a stop was asked for (Ctrl-C), the line says so. It draws nothing unless the standard
// error is a terminal and the run is not silent.
//
// Made by the entry point around the run and stopped (joined) before the summary is printed.
// Reads the converter only through its thread-safe progress accessors.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class velt2sql_convertor;

class console_progress {
public:
    // Starts the thread when `b_show` is set; `stop_flag` is the stop request of the run.
    console_progress(const velt2sql_convertor& converter, const std::atomic<unsigned>& stop_flag,
                     bool b_show);
    console_progress(const console_progress&) = delete;
    console_progress& operator=(const console_progress&) = delete;
    // stop().
    ~console_progress();

    // Ends the thread and wipes the line. Only the first call acts.
    void stop();

private:
    void loop();

    const velt2sql_convertor& m_converter;
    const std::atomic<unsigned>& m_stop_flag;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_b_stop = false;  // guarded by m_mutex
    std::thread m_thread;
};

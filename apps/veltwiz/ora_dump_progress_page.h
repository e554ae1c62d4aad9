// ora_dump_progress_page: the dump reading page (108). Opens the dump on a worker thread and
// follows the reader's progress on the shell's 200 ms timer; moves on to the table page when the
// open succeeded and back to the conversion settings page when it failed (the reader has
// reported why through the error handler).
//
// Below the bar it shows how much of the file is read and the time left. Cancel holds the open
// while the question is open; Yes ends the wizard (which stops the open), No lets it go on.
//
// Owned by the shell; user-interface thread. The page moves on only once the worker has ended,
// so the tables and the reader's flags it hands on are complete. Destroying the page stops a
// running open.
#pragma once

#include <cstdint>
#include <string>

#include "apps/veltwiz/wizard_page.h"
#include "apps/veltwiz/wizard_worker.h"
#include "converter/progress_meter.h"

class velt2sql_convertor;

class ora_dump_progress_page : public wizard_page {
public:
    ora_dump_progress_page(wizard_shell& shell, velt2sql_convertor& converter);
    ~ora_dump_progress_page() override;

    // Trace "ora_dump_progress_page::page_init": Back and Next disabled, the bar at 0, the open
    // started (its run starts the timer).
    bool page_init() override;
    // Trace "ora_dump_progress_page::on_timer".
    void on_timer() override;
    // Asks with the open held (see above).
    bool on_cancel() override;

    bool worker_running() const { return m_worker.is_running(); }
    bool worker_paused() const { return m_worker.paused(); }

    // "12 of 2,048 MiB read, 0:42 left" (KiB below one MiB; the time left once known).
    static std::u16string figures_text(uint64_t bytes_read, uint64_t file_length,
                                       double seconds_left);

private:
    velt2sql_convertor& m_converter;
    wizard_worker m_worker;
    progress_meter m_meter;
};

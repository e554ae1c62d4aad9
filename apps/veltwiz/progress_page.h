// progress_page: the conversion page (107). Runs the converter on a worker thread and shows its
// progress on the shell's 200 ms timer: a bar computed from the tables done, the rows of the
// current table and the reader's position in it, the name of the table being converted, and the
// figures the console shows (rows done and in all, rows per second, time left), or the step
// after the rows while one runs. When the run has ended it moves on to the finish page.
//
// Owned by the shell; user-interface thread. Cancel holds the conversion at its next row while
// the question is open; Yes ends the wizard, whose end destroys the page and so stops the
// conversion; No lets it go on. What it has written stays.
#pragma once

#include <cstdint>
#include <string>

#include "apps/veltwiz/wizard_page.h"
#include "apps/veltwiz/wizard_worker.h"
#include "converter/progress_meter.h"

class velt2sql_convertor;

class progress_page : public wizard_page {
public:
    progress_page(wizard_shell& shell, velt2sql_convertor& converter);
    ~progress_page() override;

    // Trace "progress_page::page_init": Back and Next disabled, the bar at 0, the run started
    // (its start starts the timer).
    bool page_init() override;
    // Trace "progress_page::on_timer".
    void on_timer() override;
    // Asks with the conversion held (see above).
    bool on_cancel() override;

    bool worker_running() const { return m_worker.is_running(); }
    bool worker_paused() const { return m_worker.paused(); }

    // The bar's value, in whole percent with every division truncated:
    // tables_done * 100 / table_count + rows_done * 100 / table_rows / table_count
    // + local_progress / table_count (the row part only when table_rows is known).
    static int32_t bar_percent(int32_t table_count, int32_t tables_done, int32_t table_rows,
                               int32_t rows_done, int32_t local_progress);
    // The figures line: the console's progress text without the table (the status line names
    // it) and without the share of the dump (the bar shows how far the run is), capitalised:
    // "1,234 of 5,000 rows, 61,234 rows/s, 0:42 left", "Creating foreign keys".
    static std::u16string figures_text(progress_figures figures);

private:
    velt2sql_convertor& m_converter;
    wizard_worker m_worker;
    progress_meter m_meter;
};

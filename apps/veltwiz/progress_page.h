// progress_page: the conversion page (107). Runs the converter on a worker thread and shows its
// progress on the shell's 200 ms timer: a bar computed from the tables done, the rows of the
// current table and the reader's position in it, and the name of the table being converted.
// When the run has ended it moves on to the finish page.
//
// Owned by the shell; user-interface thread. Destroying the page (the user cancelled the
// wizard) stops a running conversion at its next row or table; what it has written stays.
#pragma once

#include <cstdint>

#include "wizard_page.h"
#include "wizard_worker.h"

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

    bool worker_running() const { return m_worker.is_running(); }

    // The bar's value, in whole percent with every division truncated:
    // tables_done * 100 / table_count + rows_done * 100 / table_rows / table_count
    // + local_progress / table_count (the row part only when table_rows is known).
    static int32_t bar_percent(int32_t table_count, int32_t tables_done, int32_t table_rows,
                               int32_t rows_done, int32_t local_progress);

private:
    velt2sql_convertor& m_converter;
    wizard_worker m_worker;
};

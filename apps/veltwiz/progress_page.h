// progress_page: the conversion page (107). Runs the converter on a worker thread and shows its
// progress on the shell's 200 ms timer: a bar that follows the rows through the selected tables,
// each table weighed by the bytes it takes in the dump (so a table of a million rows is not worth
// what a table of ten is), the name of the table being converted, and the figures the console
// shows (rows done and in all, rows per second, time left), or the step after the rows while one
// runs. When the run has ended it moves on to the finish page.
//
// Owned by the shell; user-interface thread. Cancel holds the conversion at its next row while
// the question is open; No lets it go on; Yes asks it to stop there (the table being converted
// sends the rows it holds) and, once it has ended, shows the last page, whose account names the
// table that was cut and how many of its rows arrived. What it has written stays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

    // The bar's value, in whole percent: the weights of the tables done and `table_share` (0 to
    // 1) of the next one's, over the weights of all. 100 once every table is done; 0 without
    // tables.
    static int32_t bar_percent(const std::vector<uint64_t>& weights, int32_t tables_done,
                               double table_share);
    // Where the table being converted is, 0 to 1, from its rows done of table_rows (the reader's
    // share of the table's bytes, local_progress in percent, while table_rows is not known). A
    // table whose values are read once before its rows (the statistics pass, `b_reading_values`
    // while it runs) counts that reading as its first half: `b_read_before` says that the rows
    // follow one.
    static double table_share(int32_t table_rows, int32_t rows_done, int32_t local_progress,
                              bool b_reading_values, bool b_read_before);
    // The weight of each of `tables` in the dump's catalogue: the bytes of its section (Data
    // Pump: of its row data), at least 1; 1 for a name the catalogue lacks.
    static std::vector<uint64_t> table_weights(const velt2sql_convertor& converter,
                                               const std::vector<std::u16string>& tables);
    // The figures line: the console's progress text without the table (the status line names
    // it) and without the share of the dump (the bar shows how far the run is), capitalised:
    // "1,234 of 5,000 rows, 61,234 rows/s, 0:42 left", "Creating foreign keys".
    static std::u16string figures_text(progress_figures figures);

private:
    velt2sql_convertor& m_converter;
    wizard_worker m_worker;
    progress_meter m_meter;
    std::vector<uint64_t> m_weights;  // of the selected tables, in the run's order
    int32_t m_bar = 0;                // the bar never moves back within a run
    std::u16string m_read_table;      // the table whose values were seen being read first
    bool m_b_stopping = false;        // Cancel asked the run to stop; the timer sees it end
};

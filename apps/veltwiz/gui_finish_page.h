// gui_finish_page: the last page (116). Gives the account of the conversion, the one VELTAGENT
// prints: success only when everything arrived and no error was reported, otherwise how the run
// ended and how many errors there were. Its field holds the run summary's lines (tables, rows,
// values, objects not converted, foreign keys, where a stopped run was cut, time, the database
// or the script), then the first 20 errors of this dump's reading and conversion, then the dump's
// objects that are not converted (views, sequences, ...) by name. Offers "&Save Settings" to
// write the settings into a profile file, and "Save &report…" to write the run's account as an
// HTML or JSON report (write_migration_report, the one VELTAGENT --report writes) from what the
// page shows; a report that cannot be written is named with the reason in an error box and the
// user may choose again; the run's outcome stays as it is either way. The report is not offered
// after a run that failed before it took a table: there is nothing to account for. Cancel and
// Help are disabled: Finish is the way out (Escape and closing the window finish as well).
//
// Owned by the shell; user-interface thread; reads the run's summary once the run has ended.
#pragma once

#include <string>

#include "apps/veltwiz/wizard_page.h"
#include "converter/run_summary.h"

class velt2sql_convertor;

class gui_finish_page : public wizard_page {
public:
    gui_finish_page(wizard_shell& shell, velt2sql_convertor& converter);

    // Trace "gui_finish_page::page_init".
    bool page_init() override;
    void on_command(int32_t id) override;
    // The first focus of the error field in the page's life moves the focus on to Finish
    // (trace "gui_finish_page::on_eb_focus").
    void on_focus(int32_t id) override;

    // The paragraph on the objects of the dump that are not converted, by kind; empty when none.
    static std::u16string skipped_objects_text(const run_summary& summary);
    // The summary's lines, "Label: value" each, ended by CR LF; `where` names the result.
    static std::u16string account_text(const run_summary& summary, const std::string& where);
    // Where the report's save dialog starts: beside a script, named after it ("/w/shop.sql"
    // gives "/w/shop-report.html"); for a database, beside the dump (the first file of a set),
    // named after the database. Absolute against the current folder.
    static std::u16string proposed_report_path(bool script, const std::u16string& destination,
                                               const std::u16string& source);

private:
    // Trace "gui_finish_page::save_report".
    void save_report();

    velt2sql_convertor& m_converter;
    bool m_first_focus = true;
    // The account page_init showed (its error count, its destination) and the place it named:
    // the report says the same.
    run_summary m_summary;
    std::string m_where;
    // The last file chosen for the report: a second attempt starts there.
    std::u16string m_report_path;
};

// gui_finish_page: the last page (116). Says how the conversion ended, honestly: success only
// when no error was reported (naming the script when one was written), otherwise how many errors
// there were, listing the first 20; below them the dump's objects that are not converted (views,
// sequences, ...) from the run's summary. Offers "&Save Settings" to write the settings into a
// profile file. Cancel and Help are disabled: Finish is the way out (Escape and closing the
// window finish as well).
//
// Owned by the shell; user-interface thread; reads the run's summary once the run has ended.
#pragma once

#include <string>

#include "apps/veltwiz/wizard_page.h"

class velt2sql_convertor;
struct run_summary;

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
    // The line naming the columns of object types whose values arrived as JSON; empty when none.
    static std::u16string json_columns_text(const run_summary& summary);

private:
    velt2sql_convertor& m_converter;
    bool m_first_focus = true;
};

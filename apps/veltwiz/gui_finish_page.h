// gui_finish_page: the last page (116). Says whether the conversion went without errors or
// lists the messages collected during the wizard run (at most 20), and offers "&Save Settings"
// to write the settings into a profile file. Cancel and Help are disabled: Finish is the only
// way out.
//
// Owned by the shell; user-interface thread.
#pragma once

#include "wizard_page.h"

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

private:
    velt2sql_convertor& m_converter;
    bool m_first_focus = true;
};

// welcome_page: the first page (103): the greeting, the choice of scenario (move the data to a
// MySQL server directly, or store it into a dump file) and "&Load Settings" for a profile.
//
// Its Next sets the converter's direct_mode from the scenario shown, whatever a loaded profile
// said, and leads to the connection page (123) or the dump-script page (102). Owned by the
// shell; user-interface thread.
#pragma once

#include "apps/veltwiz/wizard_page.h"

class velt2sql_convertor;

class welcome_page : public wizard_page {
public:
    welcome_page(wizard_shell& shell, velt2sql_convertor& converter);

    // Trace "welcome_page::page_init".
    bool page_init() override;
    void on_command(int32_t id) override;
    // Trace "welcome_page::on_next".
    int on_next() override;

private:
    velt2sql_convertor& m_converter;
};

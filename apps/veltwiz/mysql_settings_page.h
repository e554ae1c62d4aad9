// mysql_settings_page: the MySQL connection page (123): a local or a remote server, the user
// name and password, and for a remote server its host and port.
//
// Next stores the settings and connects; a failed connection shows why and keeps the user on
// the page (an unsupported authentication protocol also opens its help topic). Back stores and
// returns to the welcome page. Owned by the shell; user-interface thread.
#pragma once

#include "apps/veltwiz/wizard_page.h"

class velt2sql_convertor;

class mysql_settings_page : public wizard_page {
public:
    mysql_settings_page(wizard_shell& shell, velt2sql_convertor& converter);

    // Trace "sql_settings_page2<t_converter>::page_init".
    bool page_init() override;
    void on_command(int32_t id) override;
    // Trace "mysql_settings_page::on_next".
    int on_next() override;
    int on_back() override;

    void store();

private:
    void set_remote(bool remote);

    velt2sql_convertor& m_converter;
};

// sql_dump_page: the dump-script settings page (102): the MySQL version the script is written
// for, the line breaks, and whether the script locks tables around its INSERT statements,
// creates the database and the tables, and carries comments.
//
// Next and Back store the page into the converter's dump-script settings (and the engine's
// server version that the script's syntax follows). Owned by the shell; user-interface thread.
#pragma once

#include "apps/veltwiz/wizard_page.h"

class velt2sql_convertor;

class sql_dump_page : public wizard_page {
public:
    sql_dump_page(wizard_shell& shell, velt2sql_convertor& converter);

    // Trace "sql_dump_page<t_converter>::page_init".
    bool page_init() override;
    void on_command(int32_t id) override;
    int on_next() override;
    int on_back() override;

    void store();

private:
    velt2sql_convertor& m_converter;
};

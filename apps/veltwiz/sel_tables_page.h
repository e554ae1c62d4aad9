// sel_tables_page: the table selection page (127): the dump's tables on the left, the tables to
// convert on the right, and the buttons that move them. Both lists stay sorted without regard
// to letter case, so the run converts the tables in that order.
//
// Every activation warns about a compound or first-of-several-files dump, refills the lists from
// the latest open and pre-selects the tables a profile named (exact spelling). Next stores the
// selection as the converter's selected tables. Owned by the shell; user-interface thread.
#pragma once

#include <string>
#include <vector>

#include "apps/veltwiz/wizard_page.h"

class velt2sql_convertor;

class sel_tables_page : public wizard_page {
public:
    sel_tables_page(wizard_shell& shell, velt2sql_convertor& converter);

    bool page_init() override;
    void on_command(int32_t id) override;
    void on_double_click(int32_t id) override;
    int on_next() override;
    int on_back() override;
    // Pre-selects the tables of the loaded profile.
    void apply_profile() override;

    // Trace "sel_tables_page::on_add" and the others.
    void on_add();
    void on_add_all();
    void on_delete();
    void on_del_all();

    const std::vector<std::u16string>& names() const { return m_names; }

private:
    // Moves the current item of `from` to `to`; false when `from` has none.
    bool move_current(int32_t from, int32_t to, bool widen);
    void reselect(int32_t from, int32_t to, int32_t position);
    void warn(const char* text);

    velt2sql_convertor& m_converter;
    std::vector<std::u16string> m_names;
};

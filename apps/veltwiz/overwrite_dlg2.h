// overwrite_dlg2: asks what to do with a MySQL database that already exists and holds tables:
// skip its existing tables (only new tables are added), merge into them, overwrite them, or
// overwrite the database whole (the existing-destination modes 2, 3, 1 and 0, shown in that
// order, the ones that remove nothing first).
//
// Under each choice the dialog says what it removes, from the database as it is ("drops the
// database with its 7 tables: A, B, ..."; existing_destination::removal_text). Skipping existing
// tables is preselected, so Enter keeps every table; while a choice that drops tables is
// selected, Enter means Cancel, and only a click on OK (or its mnemonic) takes it. Cancel goes
// back to the page, where another name can be given.
//
// Opened by the conversion settings page while the wizard runs (its title needs the shell).
// OK ends it with 1 and the chosen mode, Cancel with 2; Help opens its topic and leaves it open.
// The dialog itself changes nothing: the page hands the choice to the converter, which carries it
// out when the conversion starts. Used on the user-interface thread.
#pragma once

#include <string>

#include "apps/veltwiz/wizard_dialog.h"
#include "converter/existing_destination.h"

class overwrite_dlg2 : public wizard_dialog {
public:
    static constexpr int32_t template_id = 121;
    // The mode preselected: nothing is removed.
    static constexpr int safe_mode = 2;

    // Trace "overwrite_dlg2::overwrite_dlg2". `database` is the destination's name, `current`
    // what it holds.
    overwrite_dlg2(int help_topic, std::u16string database, existing_destination::state current);

    // Trace "overwrite_dlg2::on_init": title, text, the choices with what each removes,
    // "&Skip existing tables" selected, the exclamation sound.
    void on_init() override;
    // The radio buttons select their mode; OK, Cancel, Help.
    void on_command(int32_t id) override;
    void on_escape() override;
    // OK while the selected choice removes nothing, Cancel while it drops tables.
    int32_t default_button() const override;

    // The mode of the selected radio button (valid after OK).
    int mode() const { return m_mode; }
    int help_topic() const { return m_help_topic; }

private:
    int selected() const;

    int m_help_topic;
    std::u16string m_database;
    existing_destination::state m_current;
    int m_mode = safe_mode;
};

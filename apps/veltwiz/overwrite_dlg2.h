// overwrite_dlg2: asks what to do with a MySQL database that already exists: overwrite it
// whole, overwrite its existing tables, skip them, or merge into them (the existing-destination
// modes 0 to 3).
//
// Opened by the conversion settings page while the wizard runs (its title needs the shell).
// OK ends it with 1 and the chosen mode, Cancel with 2; Help opens its topic and leaves it open.
// The dialog itself changes nothing: the page hands the choice to the converter, which carries it
// out when the conversion starts. Used on the user-interface thread.
#pragma once

#include <string>

#include "apps/veltwiz/wizard_dialog.h"

class overwrite_dlg2 : public wizard_dialog {
public:
    static constexpr int32_t template_id = 121;

    // Trace "overwrite_dlg2::overwrite_dlg2".
    overwrite_dlg2(int help_topic, std::u16string text);

    // Trace "overwrite_dlg2::on_init": title, text, "&Overwrite the entire database" selected,
    // the exclamation sound.
    void on_init() override;
    // The radio buttons select their mode; OK, Cancel, Help.
    void on_command(int32_t id) override;
    void on_escape() override;
    int32_t default_button() const override;

    // The mode of the selected radio button (valid after OK).
    int mode() const { return m_mode; }
    int help_topic() const { return m_help_topic; }

private:
    int selected() const;

    int m_help_topic;
    std::u16string m_text;
    int m_mode = 0;
};

// dlg_error_continue: shows an error after which the conversion may go on, and asks whether it
// should ("Continue", the default and also what Escape and closing mean) or stop ("Abort"). Its
// check box "&Do not show this dialog box again" lets the error handler stay quiet for the rest
// of the program run.
//
// Opened by the wizard's error front end, usually on behalf of the conversion worker; the host
// shows it on the user-interface thread. Results: 1 Abort, 2 Continue.
#pragma once

#include <string>

#include "apps/veltwiz/wizard_dialog.h"

class dlg_error_continue : public wizard_dialog {
public:
    static constexpr int32_t template_id = 115;

    // Trace "dlg_error_continue::ctor".
    explicit dlg_error_continue(std::u16string text);

    // Trace "dlg_error_continue::on_init".
    void on_init() override;
    void on_command(int32_t id) override;
    void on_escape() override;
    int32_t default_button() const override;

    bool do_not_show() const { return m_do_not_show; }

private:
    std::u16string m_text;
    bool m_do_not_show = false;
};

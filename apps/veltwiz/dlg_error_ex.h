// dlg_error_ex: the internal-error dialog. Shows the text of a broken internal assumption and
// offers to mail a bug report ("Send bug", the default), to copy the text ("Copy to clipboard")
// or to just close ("OK"). The error handler ends the process after it, whatever the button.
//
// Opened by the wizard's error front end on the user-interface thread (the host moves a
// worker's request there). Results: 1112 Send bug, 1 OK, 1108 Copy to clipboard.
#pragma once

#include <string>

#include "apps/veltwiz/wizard_dialog.h"

class dlg_error_ex : public wizard_dialog {
public:
    static constexpr int32_t template_id = 114;

    // Trace "dlg_error_ex::ctor".
    explicit dlg_error_ex(std::u16string text);

    // Trace "dlg_error_ex::on_init".
    void on_init() override;
    // "Send bug" mails the report (subject with the wizard's title, body the text); "Copy to
    // clipboard" puts the text on the clipboard. Failures of either are the toolkit's (traced).
    void on_command(int32_t id) override;
    // Escape closes like OK.
    void on_escape() override;
    int32_t default_button() const override;

private:
    std::u16string m_text;
};

/*
 * Dialog for an error the run can go past: it shows the given text, ends with Continue or Abort as
 * its result, and keeps the do-not-show choice in a flag the caller reads after it ends.
 */
#include "apps/veltwiz/dlg_error_continue.h"

#include "apps/veltwiz/wizard_shell.h"
#include "toolkit/tk_log.h"

dlg_error_continue::dlg_error_continue(std::u16string text)
    : wizard_dialog(kind::error_continue, template_id), m_text(std::move(text)) {
    tk_trace(2, "dlg_error_continue::ctor");
    m_controls.add(wiz::ctl_icon, control_kind::label);
    m_controls.add(wiz::ctl_message, control_kind::label);
    m_controls.add(wiz::ctl_continue, control_kind::button, u"Continue");
    m_controls.add(wiz::ctl_abort, control_kind::button, u"Abort");
    m_controls.add(wiz::ctl_do_not_show, control_kind::check,
                   u"&Do not show this dialog box again");
}

void dlg_error_continue::on_init() {
    tk_trace(2, "dlg_error_continue::on_init");
    set_title(wizard_shell::error_dialog_title());
    m_controls.set_text(wiz::ctl_message, m_text);
}

void dlg_error_continue::on_command(int32_t id) {
    if (id == wiz::ctl_do_not_show) {
        // The flag takes the opposite of the box's current state, and the box is then set to
        // match, so each click flips both; do_not_show() reports the flag.
        m_do_not_show = !m_controls.checked(wiz::ctl_do_not_show);
        m_controls.set_checked(wiz::ctl_do_not_show, m_do_not_show);
    } else if (id == wiz::ctl_continue) {
        end(wiz::dlg_continue);
    } else if (id == wiz::ctl_abort) {
        end(wiz::dlg_abort);
    }
}

void dlg_error_continue::on_escape() {
    // Escape ends the dialog exactly as Continue does.
    on_command(wiz::ctl_continue);
}

int32_t dlg_error_continue::default_button() const {
    return wiz::ctl_continue;
}

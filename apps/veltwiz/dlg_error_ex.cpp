/*
 * Dialog for an internal error: it shows the given text and ends with a result naming the button
 * used. Before ending, Copy puts the text on the clipboard and Send bug sends a bug report.
 */
#include "apps/veltwiz/dlg_error_ex.h"

#include "apps/veltwiz/wizard_shell.h"
#include "toolkit/tk_bug_report.h"
#include "toolkit/tk_clipboard.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_text.h"

dlg_error_ex::dlg_error_ex(std::u16string text)
    : wizard_dialog(kind::error_ex, template_id), m_text(std::move(text)) {
    tk_trace(2, "dlg_error_ex::ctor");
    m_controls.add(wiz::ctl_icon, control_kind::label);
    m_controls.add(wiz::ctl_message, control_kind::label);
    m_controls.add(wiz::ctl_send_bug, control_kind::button, u"Send bug");
    m_controls.add(wiz::ctl_ok, control_kind::button, u"OK");
    m_controls.add(wiz::ctl_copy, control_kind::button, u"Copy to clipboard");
}

void dlg_error_ex::on_init() {
    tk_trace(2, "dlg_error_ex::on_init");
    set_title(wizard_shell::error_dialog_title());
    m_controls.set_text(wiz::ctl_message, m_text);
}

void dlg_error_ex::on_command(int32_t id) {
    if (id == wiz::ctl_ok) {
        end(wiz::id_ok);
    } else if (id == wiz::ctl_copy) {
        tk_copy_to_clipboard(m_text);
        end(wiz::dlg_copy);
    } else if (id == wiz::ctl_send_bug) {
        // Without an initialized shell, the report goes out with an empty title.
        std::u16string title;
        if (wizard_shell::is_initialized())
            title = wizard_shell::instance().title();
        std::string narrow_title;
        std::string narrow_text;
        // Title and text are turned into narrow strings because the bug report call takes
        // std::string.
        tk_wide_to_ansi(title.c_str(), narrow_title);
        tk_wide_to_ansi(m_text.c_str(), narrow_text);
        tk_send_bug_report(narrow_title, narrow_text);
        end(wiz::dlg_send_bug);
    }
}

void dlg_error_ex::on_escape() {
    on_command(wiz::ctl_ok);
}

int32_t dlg_error_ex::default_button() const {
    // Send bug is the default button, while Escape maps to OK.
    return wiz::ctl_send_bug;
}

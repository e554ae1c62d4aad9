#include "apps/veltwiz/overwrite_dlg2.h"

#include "apps/veltwiz/wizard_host.h"
#include "apps/veltwiz/wizard_shell.h"
#include "toolkit/tk_exception.h"
#include "toolkit/tk_log.h"

namespace {

constexpr int32_t k_modes[] = {wiz::ctl_mode_overwrite_db, wiz::ctl_mode_overwrite_tables,
                               wiz::ctl_mode_skip, wiz::ctl_mode_merge};

}  // namespace

overwrite_dlg2::overwrite_dlg2(int help_topic, std::u16string text)
    : wizard_dialog(kind::overwrite, template_id),
      m_help_topic(help_topic),
      m_text(std::move(text)) {
    tk_trace(2, "overwrite_dlg2::overwrite_dlg2");
    m_controls.add(wiz::ctl_icon, control_kind::label);
    m_controls.add(wiz::ctl_message, control_kind::label);
    m_controls.add(wiz::ctl_mode_overwrite_db, control_kind::radio,
                   u"&Overwrite the entire database");
    m_controls.add(wiz::ctl_mode_overwrite_tables, control_kind::radio,
                   u"Overwrite existing &tables only");
    m_controls.add(wiz::ctl_mode_skip, control_kind::radio, u"&Skip existing tables");
    m_controls.add(wiz::ctl_mode_merge, control_kind::radio, u"&Merge");
    m_controls.add(wiz::ctl_ok, control_kind::button, u"OK");
    m_controls.add(wiz::ctl_cancel, control_kind::button, u"Cancel");
    m_controls.add(wiz::ctl_help, control_kind::button, u"Help");
}

void overwrite_dlg2::on_init() {
    tk_trace(2, "overwrite_dlg2::on_init");
    // The dialog is opened only while the wizard runs.
    set_title(wizard_shell::instance().title() + u" Warning");
    m_controls.set_text(wiz::ctl_message, m_text);
    for (int32_t id : k_modes) m_controls.set_checked(id, id == wiz::ctl_mode_overwrite_db);
    wizard_shell::instance().host().beep();
}

int overwrite_dlg2::selected() const {
    for (int i = 0; i < 4; ++i) {
        if (m_controls.checked(k_modes[i]))
            return i;
    }
    // One radio button of the group is always selected.
    TK_FAIL();
}

void overwrite_dlg2::on_command(int32_t id) {
    for (int32_t mode_id : k_modes) {
        if (id == mode_id) {
            for (int32_t other : k_modes) m_controls.set_checked(other, other == id);
            return;
        }
    }
    if (id == wiz::ctl_ok) {
        m_mode = selected();
        end(wiz::id_ok);
    } else if (id == wiz::ctl_cancel) {
        end(wiz::id_cancel);
    } else if (id == wiz::ctl_help) {
        wizard_shell::instance().display_help(m_help_topic);
    }
}

void overwrite_dlg2::on_escape() {
    on_command(wiz::ctl_cancel);
}

int32_t overwrite_dlg2::default_button() const {
    return wiz::ctl_ok;
}

/*
 * Implements the page behaviour that every page shares: activation, help, the cancel question and
 * small helpers over the page's wizard_controls state. Each call goes through the shell that owns
 * the page.
 */
#include "apps/veltwiz/wizard_page.h"

#include "apps/veltwiz/wizard_shell.h"
#include "toolkit/tk_log.h"

wizard_page::wizard_page(wizard_shell& shell, int id, std::u16string header_title,
                         std::u16string header_subtitle, int help_topic)
    : m_shell(shell),
      m_id(id),
      m_header_title(std::move(header_title)),
      m_header_subtitle(std::move(header_subtitle)),
      m_help_topic(help_topic) {}

wizard_page::~wizard_page() = default;

void wizard_page::on_set_active(bool first, bool last) {
    tk_trace(2, "wizard_page::OnSetActive");
    // The buttons are reset before page_init, so a page can disable or enable them there through
    // the shell and its choice stays.
    m_shell.set_wizard_buttons(first, last);
    if (!wizard_shell::is_initialized())
        m_shell.set_initialized();
    page_init();
}

void wizard_page::help() {
    m_shell.display_help(m_help_topic);
}

bool wizard_page::on_cancel() {
    tk_trace(2, "wizard_page::on_cancel");
    return m_shell.question(u"Are you sure you want to exit the wizard?", true);
}

void wizard_page::enable_ctrl(int32_t id, bool enable) {
    tk_trace(2, "wizard_page::enable_ctrl(%d=%d)", static_cast<int>(id), enable ? 1 : 0);
    m_controls.set_enabled(id, enable);
    if (enable)
        m_controls.set_focus(id);
}

void wizard_page::show_ctrl(int32_t id, bool show) {
    tk_trace(2, "wizard_page::show_ctrl(%d=%d)", static_cast<int>(id), show ? 1 : 0);
    m_controls.set_visible(id, show);
}

void wizard_page::invert_chbox(int32_t id) {
    tk_trace(2, "wizard_page::invert_chbox(%d)", static_cast<int>(id));
    m_controls.set_checked(id, !m_controls.checked(id));
}

void wizard_page::check_radio(int32_t on, int32_t off) {
    m_controls.set_checked(on, true);
    m_controls.set_checked(off, false);
}

std::u16string wizard_page::field_text(int32_t id, size_t max_chars) const {
    const std::u16string& text = m_controls.text(id);
    // Texts longer than the limit are cut. With the default of 259, a 300-unit text returns its
    // first 259 units.
    return text.size() <= max_chars ? text : text.substr(0, max_chars);
}

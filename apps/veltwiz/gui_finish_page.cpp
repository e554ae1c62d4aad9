#include "gui_finish_page.h"

#include "tk_log.h"
#include "tk_text.h"
#include "velt2sql_convertor.h"
#include "wizard_ids.h"
#include "wizard_shell.h"

gui_finish_page::gui_finish_page(wizard_shell& shell, velt2sql_convertor& converter)
    : wizard_page(shell, wiz::page_finish, {}, {}, wiz::help_default), m_converter(converter) {
    m_controls.add(wiz::ctl_title, control_kind::label, u"Conversion is Completed");
    m_controls.add(wiz::ctl_message, control_kind::label);
    m_controls.add(wiz::ctl_errors, control_kind::multiline).visible = false;
    m_controls.add(wiz::ctl_save_settings, control_kind::button, u"&Save Settings");
}

bool gui_finish_page::page_init() {
    tk_trace(2, "gui_finish_page::page_init");
    shell().enable_button(wiz::sheet_button::cancel, false);
    shell().enable_button(wiz::sheet_button::help, false);
    const std::vector<std::string> errors = shell().errors();
    if (errors.empty()) {
        tk_trace(2, "Display success-message");
        m_controls.set_text(wiz::ctl_message,
                            u"Wizard has converted your Oracle dump file into\nMySQL data source "
                            u"successfully.\n\nClick 'Finish' to exit the wizard.");
        return true;
    }
    tk_trace(2, "Display errors");
    m_controls.set_text(wiz::ctl_message,
                        u"There were some errors while converting the database.\nClick 'Finish' "
                        u"to exit the wizard.");
    show_ctrl(wiz::ctl_errors, true);
    m_controls.edit(wiz::ctl_errors).read_only = true;
    std::u16string text = m_controls.text(wiz::ctl_errors);
    for (const std::string& error : errors) {
        std::u16string line = tk_ansi_to_wide(error);
        for (char16_t& c : line) {
            if (c == u'\n')
                c = u' ';
        }
        text += line + u"\r\n\r\n";
    }
    m_controls.set_text(wiz::ctl_errors, std::move(text));
    return true;
}

void gui_finish_page::on_command(int32_t id) {
    if (id != wiz::ctl_save_settings)
        return;
    const auto path =
        shell().save_file(profile_filter(), u"Select Profile File", u"", k_profile_extension);
    if (path)
        store_profile_file(m_converter, *path);
}

void gui_finish_page::on_focus(int32_t id) {
    if (id != wiz::ctl_errors || !m_first_focus)
        return;
    tk_trace(2, "gui_finish_page::on_eb_focus");
    m_first_focus = false;
    m_controls.set_focus(wiz::ctl_finish_button);
}

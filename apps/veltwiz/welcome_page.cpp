/*
 * Drives the first wizard page. The constructor declares its labels, the two scenario radio
 * buttons and the profile button. page_init shows the converter's current direct_mode, and clicks
 * keep the two radios exclusive or load a profile into the converter. on_next writes the marked
 * scenario back to the converter and chooses the next page from it. The converter is held by
 * reference and shared with the rest of the wizard, so it must outlive the page.
 */
#include "apps/veltwiz/welcome_page.h"

#include "apps/veltwiz/wizard_ids.h"
#include "apps/veltwiz/wizard_shell.h"
#include "converter/velt2sql_convertor.h"
#include "toolkit/tk_log.h"

welcome_page::welcome_page(wizard_shell& shell, velt2sql_convertor& converter)
    : wizard_page(shell, wiz::page_welcome, {}, {}, wiz::help_welcome), m_converter(converter) {
    m_controls.add(wiz::ctl_title, control_kind::label,
                   u"Welcome to the Veltrane\nConversion Wizard\n");
    m_controls.add(wiz::ctl_text1, control_kind::label,
                   u"This wizard helps you convert Oracle dump file into");
    m_controls.add(wiz::ctl_text2, control_kind::label,
                   u"MySQL data source. Click 'Next' to continue.");
    m_controls.add(wiz::ctl_text3, control_kind::label,
                   u"The dump is read as it is: no Oracle software is needed,");
    m_controls.add(wiz::ctl_text4, control_kind::label,
                   u"and the dump file is never changed. Tables that already");
    m_controls.add(wiz::ctl_text5, control_kind::label,
                   u"exist are changed only once you say how.");
    m_controls.add(wiz::ctl_text6, control_kind::label, u"Select conversion scenario:");
    m_controls.add(wiz::ctl_direct_mode, control_kind::radio, u"&Move to MySQL server directly");
    m_controls.add(wiz::ctl_dump_mode, control_kind::radio, u"&Store into dump file");
    m_controls.add(wiz::ctl_load_settings, control_kind::button, u"&Load Settings");
}

// The marked radio comes from the converter, not from the controls, so the page shows whatever
// direct_mode the converter holds when it is initialized, including one set by an earlier profile
// load.
bool welcome_page::page_init() {
    tk_trace(2, "welcome_page::page_init");
    if (m_converter.direct_mode()) {
        check_radio(wiz::ctl_direct_mode, wiz::ctl_dump_mode);
    } else {
        check_radio(wiz::ctl_dump_mode, wiz::ctl_direct_mode);
    }
    return true;
}

void welcome_page::on_command(int32_t id) {
    switch (id) {
        case wiz::ctl_direct_mode:
            check_radio(wiz::ctl_direct_mode, wiz::ctl_dump_mode);
            break;
        case wiz::ctl_dump_mode:
            check_radio(wiz::ctl_dump_mode, wiz::ctl_direct_mode);
            break;
        case wiz::ctl_load_settings: {
            // A cancelled dialog gives an empty optional, and then nothing is loaded.
            const auto path = shell().open_file(profile_filter(), u"Select Profile File", u"");
            // The page keeps its scenario: Next decides it, not the profile.
            if (path)
                load_profile_file(m_converter, *path);
            break;
        }
        default:
            break;
    }
}

int welcome_page::on_next() {
    tk_trace(2, "welcome_page::on_next");
    // Only the direct radio is read, so if neither radio were checked the dump scenario would be
    // chosen.
    const bool direct = m_controls.checked(wiz::ctl_direct_mode);
    m_converter.set_direct_mode(direct);
    tk_trace(2, "settind direct_mode to %d", direct ? 1 : 0);
    return direct ? wiz::page_mysql_settings : wiz::page_sql_dump;
}

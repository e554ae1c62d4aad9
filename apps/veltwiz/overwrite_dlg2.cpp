/*
 * Dialog offering four ways to treat an existing destination database, each a radio button paired
 * with a note label. The constructor adds the controls from k_choices. on_init writes the message
 * with the table count, checks safe_mode, fills each note from existing_destination::removal_text
 * and beeps. on_command keeps exactly one radio checked by hand and records the selected mode only
 * on OK. default_button makes Enter mean Cancel while a mode that drops tables is checked.
 */
#include "apps/veltwiz/overwrite_dlg2.h"

#include "apps/veltwiz/wizard_host.h"
#include "apps/veltwiz/wizard_shell.h"
#include "toolkit/tk_exception.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_text.h"

namespace {

// Pairs a radio id with its note label id, the existing-destination mode it selects and its label.
struct choice {
    int32_t radio;
    int32_t note;
    int mode;
    const char16_t* label;
};

// In the order shown: what removes nothing first.
constexpr choice k_choices[] = {
    {wiz::ctl_mode_skip, wiz::ctl_mode_skip_note, 2, u"&Skip existing tables (add only new ones)"},
    {wiz::ctl_mode_merge, wiz::ctl_mode_merge_note, 3, u"&Merge (add the rows to existing tables)"},
    {wiz::ctl_mode_overwrite_tables, wiz::ctl_mode_overwrite_tables_note, 1,
     u"Overwrite existing &tables only"},
    {wiz::ctl_mode_overwrite_db, wiz::ctl_mode_overwrite_db_note, 0,
     u"&Overwrite the entire database"},
};

// Modes 0 and 1 drop tables.
bool destroys(int mode) {
    return mode == 0 || mode == 1;
}

}  // namespace

overwrite_dlg2::overwrite_dlg2(int help_topic, std::u16string database,
                               existing_destination::state current)
    : wizard_dialog(kind::overwrite, template_id),
      m_help_topic(help_topic),
      m_database(std::move(database)),
      m_current(std::move(current)) {
    tk_trace(2, "overwrite_dlg2::overwrite_dlg2");
    m_controls.add(wiz::ctl_icon, control_kind::label);
    m_controls.add(wiz::ctl_message, control_kind::label);
    for (const choice& c : k_choices) {
        m_controls.add(c.radio, control_kind::radio, c.label);
        m_controls.add(c.note, control_kind::label);
    }
    m_controls.add(wiz::ctl_ok, control_kind::button, u"OK");
    m_controls.add(wiz::ctl_cancel, control_kind::button, u"Cancel");
    m_controls.add(wiz::ctl_help, control_kind::button, u"Help");
}

void overwrite_dlg2::on_init() {
    tk_trace(2, "overwrite_dlg2::on_init");
    // The dialog is opened only while the wizard runs.
    set_title(wizard_shell::instance().title() + u" Warning");
    // The wording follows the count: 1 gives "1 table." and "it", while 7 gives "7 tables." and
    // "them".
    const size_t count = m_current.tables.size();
    m_controls.set_text(wiz::ctl_message,
                        u"The destination database " + m_database + u" already exists and holds " +
                            tk_widen_ascii(std::to_string(count)) +
                            (count == 1 ? u" table." : u" tables.") +
                            (count == 1 ? u"\nChoose what happens to it" : u"\nChoose what happens to them") +
                            u", or Cancel to give another name.");
    for (const choice& c : k_choices) {
        // Exactly one radio starts checked, because the four modes are distinct and safe_mode is
        // among them.
        m_controls.set_checked(c.radio, c.mode == safe_mode);
        // Each note is computed from the database's current contents, so it names what that mode
        // would remove now.
        m_controls.set_text(c.note,
                            tk_from_utf8(existing_destination::removal_text(m_current, c.mode)));
    }
    wizard_shell::instance().host().beep();
}

int overwrite_dlg2::selected() const {
    for (const choice& c : k_choices) {
        // When several are checked, the first in table order wins.
        if (m_controls.checked(c.radio))
            return c.mode;
    }
    // One radio button of the group is always selected.
    TK_FAIL();
}

void overwrite_dlg2::on_command(int32_t id) {
    for (const choice& c : k_choices) {
        if (id == c.radio) {
            for (const choice& other : k_choices)
                m_controls.set_checked(other.radio, other.radio == id);
            return;
        }
    }
    if (id == wiz::ctl_ok) {
        // The mode is recorded only on OK; Cancel leaves m_mode as it was, safe_mode initially.
        m_mode = selected();
        end(wiz::id_ok);
    } else if (id == wiz::ctl_cancel) {
        end(wiz::id_cancel);
    } else if (id == wiz::ctl_help) {
        wizard_shell::instance().display_help(m_help_topic);
    }
}

void overwrite_dlg2::on_escape() {
    // Escape behaves exactly like Cancel.
    on_command(wiz::ctl_cancel);
}

int32_t overwrite_dlg2::default_button() const {
    for (const choice& c : k_choices) {
        if (m_controls.checked(c.radio))
            return destroys(c.mode) ? wiz::ctl_cancel : wiz::ctl_ok;
    }
    // With no radio checked, Enter means OK.
    return wiz::ctl_ok;
}

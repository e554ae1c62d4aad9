/*
 * Maps the converter's dmp_settings onto two pairs of radio buttons and six check boxes, and back
 * again. page_init reads the settings, and on_command keeps each pair to one choice and enables
 * the dependent boxes as their prerequisites are marked. store writes every control back and also
 * sets the engine's server version. Next and Back both call store, so the page's choices are kept
 * whichever way the user leaves.
 */
#include "apps/veltwiz/sql_dump_page.h"

#include "apps/veltwiz/wizard_ids.h"
#include "apps/veltwiz/wizard_shell.h"
#include "converter/velt2sql_convertor.h"
#include "mysql/sql_engine.h"
#include "toolkit/tk_log.h"

namespace {

// The server versions whose syntax a script follows: 4.1.0, or 3.20.1 for older servers.
constexpr uint32_t k_new_version = 0x40100;
constexpr uint32_t k_old_version = 0x31401;

}  // namespace

sql_dump_page::sql_dump_page(wizard_shell& shell, velt2sql_convertor& converter)
    : wizard_page(shell, wiz::page_sql_dump, u"Step 1 of 4", u"MySQL dump file settings",
                  wiz::help_sql_dump),
      m_converter(converter) {
    m_controls.add(wiz::ctl_text1, control_kind::label,
                   u"On this page you can specify how to format output MySQL dump file.");
    m_controls.add(wiz::ctl_version_group, control_kind::group, u" MySQL server version: ");
    m_controls.add(wiz::ctl_new_version, control_kind::radio, u"n&ew (4.1 or higher)");
    m_controls.add(wiz::ctl_old_version, control_kind::radio, u"&old (before 4.1)");
    m_controls.add(wiz::ctl_line_break_group, control_kind::group, u" Line breaks: ");
    m_controls.add(wiz::ctl_windows_breaks, control_kind::radio, u"MS &Windows style (\\r\\n)");
    m_controls.add(wiz::ctl_unix_breaks, control_kind::radio, u"Uni&x style (\\n)");
    m_controls.add(wiz::ctl_add_lock, control_kind::check,
                   u"&Add lock for write around 'INSERT' statements");
    m_controls.add(wiz::ctl_create_db, control_kind::check, u"Insert 'CREATE &DATABASE' statement");
    m_controls.add(wiz::ctl_drop_db, control_kind::check,
                   u"Drop the database &first (removes every table it holds)");
    m_controls.add(wiz::ctl_create_table, control_kind::check,
                   u"Insert 'CREATE &TABLE' statements");
    m_controls.add(wiz::ctl_comments, control_kind::check, u"Insert &comments");
    m_controls.add(wiz::ctl_one_row_insert, control_kind::check,
                   u"One 'INSERT' statement per &row (slower to replay)");
}

bool sql_dump_page::page_init() {
    tk_trace(2, "sql_dump_page<t_converter>::page_init");
    const dmp_settings& dump = m_converter.mysql().dump_settings();
    // Only b_new_ver is read for the version pair; store derives the engine's version number from
    // this choice.
    if (dump.b_new_ver) {
        check_radio(wiz::ctl_new_version, wiz::ctl_old_version);
    } else {
        check_radio(wiz::ctl_old_version, wiz::ctl_new_version);
    }
    // A line_break of 0 selects Windows breaks and any other value Unix, matching the 0 or 1 that
    // store writes.
    if (dump.line_break == 0) {
        check_radio(wiz::ctl_windows_breaks, wiz::ctl_unix_breaks);
    } else {
        check_radio(wiz::ctl_unix_breaks, wiz::ctl_windows_breaks);
    }
    m_controls.set_checked(wiz::ctl_add_lock, dump.b_add_lock);
    m_controls.set_checked(wiz::ctl_create_db, dump.b_create_db);
    m_controls.set_checked(wiz::ctl_create_table, dump.b_create_tab);
    m_controls.set_checked(wiz::ctl_comments, dump.b_ins_comments);
    m_controls.set_checked(wiz::ctl_one_row_insert, dump.b_one_row_insert);
    m_controls.set_checked(wiz::ctl_drop_db, dump.b_drop_db);
    // CREATE DATABASE needs CREATE TABLE, and the drop needs both. With create_tab true and
    // create_db false, the drop box is disabled but still shows its stored mark.
    m_controls.set_enabled(wiz::ctl_create_db, dump.b_create_tab);
    m_controls.set_enabled(wiz::ctl_drop_db, dump.b_create_tab && dump.b_create_db);
    return true;
}

void sql_dump_page::on_command(int32_t id) {
    switch (id) {
        case wiz::ctl_new_version:
            check_radio(wiz::ctl_new_version, wiz::ctl_old_version);
            break;
        case wiz::ctl_old_version:
            check_radio(wiz::ctl_old_version, wiz::ctl_new_version);
            break;
        case wiz::ctl_windows_breaks:
            check_radio(wiz::ctl_windows_breaks, wiz::ctl_unix_breaks);
            break;
        case wiz::ctl_unix_breaks:
            check_radio(wiz::ctl_unix_breaks, wiz::ctl_windows_breaks);
            break;
        case wiz::ctl_add_lock:
        case wiz::ctl_drop_db:
        case wiz::ctl_comments:
        case wiz::ctl_one_row_insert:
            invert_chbox(id);
            break;
        case wiz::ctl_create_db:
            invert_chbox(id);
            // The drop goes only with CREATE DATABASE.
            m_controls.set_enabled(wiz::ctl_drop_db, m_controls.checked(wiz::ctl_create_db));
            break;
        case wiz::ctl_create_table:
            invert_chbox(id);
            // CREATE DATABASE (and its drop) go only with CREATE TABLE; a disabled box keeps its
            // mark.
            enable_ctrl(wiz::ctl_create_db, m_controls.checked(wiz::ctl_create_table));
            // Uses the live marks, so with CREATE TABLE unmarked the drop box is disabled even
            // while CREATE DATABASE keeps its mark.
            m_controls.set_enabled(wiz::ctl_drop_db, m_controls.checked(wiz::ctl_create_table) &&
                                                         m_controls.checked(wiz::ctl_create_db));
            break;
        default:
            break;
    }
}

// Every box is stored as it is marked, enabled or not, so a disabled drop box still stores its
// mark.
void sql_dump_page::store() {
    dmp_settings& dump = m_converter.mysql().dump_settings();
    dump.b_add_lock = m_controls.checked(wiz::ctl_add_lock);
    dump.b_create_db = m_controls.checked(wiz::ctl_create_db);
    dump.b_drop_db = m_controls.checked(wiz::ctl_drop_db);
    dump.b_create_tab = m_controls.checked(wiz::ctl_create_table);
    dump.b_ins_comments = m_controls.checked(wiz::ctl_comments);
    dump.b_one_row_insert = m_controls.checked(wiz::ctl_one_row_insert);
    dump.b_new_ver = m_controls.checked(wiz::ctl_new_version);
    // Set on each store from the radio pair, so the script's syntax follows the last choice made
    // on this page.
    m_converter.mysql().engine().set_server_version(dump.b_new_ver ? k_new_version : k_old_version);
    // Writes 0 for Windows breaks and 1 for Unix breaks, the values page_init tests.
    dump.line_break = m_controls.checked(wiz::ctl_windows_breaks) ? 0 : 1;
}

int sql_dump_page::on_next() {
    store();
    return wiz::page_sel_file;
}

int sql_dump_page::on_back() {
    store();
    return wiz::page_welcome;
}

/*
 * Drives the conversion settings page: page_init copies the converter's switches, job count,
 * source and destination into the controls, and store_file_info copies them back. Choosing a dump
 * through Browse, or editing the source field, calls propose_destination. That replaces the
 * destination only while the field is empty or still equals m_proposed, the last value the page
 * wrote. on_next stores the page, then checks the source, the destination and any existing
 * database or script in that order, returning wiz::stay at the first problem. direct_mode picks
 * between the database handling and the script handling in most methods.
 */
#include "apps/veltwiz/sel_file_page.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "apps/veltwiz/overwrite_dlg2.h"
#include "apps/veltwiz/wizard_error_front_end.h"
#include "apps/veltwiz/wizard_ids.h"
#include "apps/veltwiz/wizard_shell.h"
#include "converter/existing_destination.h"
#include "converter/velt2sql_convertor.h"
#include "dumpreader/io/ora_dump_paths.h"
#include "dumpreader/ora_dump_reader.h"
#include "model/udb_validator.h"
#include "toolkit/tk_exception.h"
#include "toolkit/tk_file_name.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_path.h"
#include "toolkit/tk_text.h"

// The destination label gets no text here because page_init sets it from the scenario on every
// visit; the script's Browse button starts hidden for the same reason.
sel_file_page::sel_file_page(wizard_shell& shell, velt2sql_convertor& converter)
    : wizard_page(shell, wiz::page_sel_file, u"Step 2 of 4", u"Conversion Settings",
                  wiz::help_sel_file),
      m_converter(converter) {
    m_controls.add(wiz::ctl_text1, control_kind::label,
                   u"On this page you can specify the source, destination and conversion "
                   u"settings.");
    // A mnemonic, so that the keyboard reaches the field as it reaches the destination's.
    m_controls.add(wiz::ctl_source_label, control_kind::label, u"&Oracle dump file path:");
    m_controls.add(wiz::ctl_source, control_kind::edit);
    m_controls.add(wiz::ctl_source_browse, control_kind::button, u"Browse...");
    m_controls.add(wiz::ctl_source_note, control_kind::label,
                   u"(a Data Pump dump set: choose all its files, or write expdp's file name "
                   u"template, exp%U.dmp)");
    m_controls.add(wiz::ctl_dest_label, control_kind::label);
    m_controls.add(wiz::ctl_dest, control_kind::edit);
    m_controls.add(wiz::ctl_dest_browse, control_kind::button, u"Browse...").visible = false;
    m_controls.add(wiz::ctl_settings_group, control_kind::group, u"Conversion Settings");
    m_controls.add(wiz::ctl_tab_def, control_kind::check, u"&Convert table definitions only");
    m_controls.add(wiz::ctl_skip_idx, control_kind::check, u"S&kip converting indexes");
    m_controls.add(wiz::ctl_case_sensitive, control_kind::check,
                   u"&Make all strings case sensitive");
    m_controls.add(wiz::ctl_jobs_label, control_kind::label, u"Tables &loaded at once:");
    // The number field gets its range and value in page_init, since the bound comes from max_jobs
    // and the value from the converter.
    m_controls.add(wiz::ctl_jobs, control_kind::number);
    m_controls.add(wiz::ctl_jobs_note, control_kind::label);
}

// hardware_concurrency returns 0 when the count is unknown, and one job is then used; if the
// converter's bound were 4, 8 cores would give 4 and 2 cores would give 2.
int32_t sel_file_page::max_jobs() {
    const unsigned cores = std::thread::hardware_concurrency();
    const int32_t most = cores == 0 ? 1 : static_cast<int32_t>(cores);
    return std::min(most, velt2sql_convertor::max_jobs);
}

bool sel_file_page::page_init() {
    tk_trace(2, "sel_file_page::page_init");
    m_controls.set_checked(wiz::ctl_tab_def, m_converter.tab_def());
    m_controls.set_checked(wiz::ctl_skip_idx, m_converter.skip_idx());
    m_controls.set_checked(wiz::ctl_case_sensitive, m_converter.case_sensitive());
    // Read once here; the scenario sets the job field's state, both labels' texts and which Browse
    // button shows.
    const bool direct = m_converter.direct_mode();
    m_controls.set_range(wiz::ctl_jobs, 1, max_jobs());
    m_controls.set_value(wiz::ctl_jobs, m_converter.jobs());
    // A script is written one table after another, as the console writes it.
    m_controls.set_enabled(wiz::ctl_jobs_label, direct);
    m_controls.set_enabled(wiz::ctl_jobs, direct);
    m_controls.set_text(wiz::ctl_jobs_note, direct
                                                ? u"(each on a connection of its own)"
                                                : u"(a script is written one table after another)");
    m_controls.set_text(wiz::ctl_dest_label,
                        direct ? u"My&SQL database name:" : u"My&SQL dump file path:");
    // The script's "Browse..." follows the scenario on every visit.
    show_ctrl(wiz::ctl_dest_browse, !direct);
    const std::u16string& source = m_converter.source_path();
    const std::u16string& dest = m_converter.dest_name();
    // When both settings are empty, the two fields keep whatever they already hold.
    if (!source.empty() || !dest.empty()) {
        m_controls.set_text(wiz::ctl_source, source);
        // With a source but no destination, the destination is derived from the dump, as Browse
        // would derive it.
        if (dest.empty()) {
            m_proposed = proposed_destination(source);
        } else {
            // A stored destination is reshaped for the current scenario. In script mode its
            // extension becomes .sql, so "/tmp/sales" gives "/tmp/sales.sql". In server mode only
            // the file's name is kept, so "/tmp/sales.sql" gives "sales".
            tk_file_wname name(dest);
            if (!direct)
                name.set_extension(u"sql");
            m_proposed = direct ? name.name() : name.full();
        }
        // Shown by the page, so a dump chosen later replaces it.
        m_controls.set_text(wiz::ctl_dest, m_proposed);
    }
    return true;
}

std::u16string sel_file_page::proposed_destination(const std::u16string& source) {
    // A dump set is named after its first file.
    const std::vector<std::u16string> files = ora_dump_paths::split(source);
    // Only the first entry of the split source counts. An empty source, or an empty first entry,
    // yields an empty proposal, which propose_destination still writes into the field.
    if (files.empty() || files.front().empty())
        return {};
    tk_file_wname name(files.front());
    if (!m_converter.direct_mode()) {
        name.set_extension(u"sql");
        return name.full();
    }
    // Oracle folds unquoted names to upper case; MySQL databases are mostly named in lower case.
    std::u16string proposal = tk_from_utf8(ora_dump_reader::exporting_user(source));
    // Only ASCII A to Z are lowered and other characters stay as they are, so "SCOTT" becomes
    // "scott".
    for (char16_t& c : proposal) {
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    }
    // If the dump names no exporting user, the dump file's name without extension is used instead,
    // so "/data/exp01.dmp" gives "exp01".
    if (proposal.empty())
        proposal = name.name();
    // The engine's validator has the last word: an acceptable proposal is kept as it is, and any
    // other is replaced by the validator's safe form of it.
    std::unique_ptr<udb_validator> validator = m_converter.mysql().engine().create_dn_validator();
    return validator->is_acceptable(proposal) ? proposal : validator->get_safe_name(proposal);
}

void sel_file_page::propose_destination() {
    // A field the user typed into keeps its text. For example, after the proposal "scott" is
    // shown, picking another dump replaces it, but once the user types "sales" it stays.
    const std::u16string& shown = m_controls.text(wiz::ctl_dest);
    if (!shown.empty() && shown != m_proposed)
        return;
    // Reads the source field as it stands now, because the converter's source changes only in
    // store_file_info.
    m_proposed = proposed_destination(field_text(wiz::ctl_source));
    m_controls.set_text(wiz::ctl_dest, m_proposed);
}

// Only edits of the source field lead to a proposal; editing the destination leaves m_proposed
// alone, which is what lets a typed destination stick.
void sel_file_page::on_edited(int32_t id) {
    if (id == wiz::ctl_source)
        propose_destination();
}

void sel_file_page::on_command(int32_t id) {
    switch (id) {
        case wiz::ctl_tab_def:
        case wiz::ctl_skip_idx:
        case wiz::ctl_case_sensitive:
            // The switches change only in the page here; they reach the converter when
            // store_file_info runs.
            invert_chbox(id);
            break;
        case wiz::ctl_source_browse: {
            // The open dialog starts at the first file the field names, so a dump set opens at its
            // first file.
            const std::vector<std::u16string> shown =
                ora_dump_paths::split(m_controls.text(wiz::ctl_source));
            const auto path = shell().open_file(
                {{u"Oracle Dump Files (.dmp)", u"*.dmp"}, {u"All Files (*.*)", u"*.*"}},
                u"Select Oracle Dump File", shown.empty() ? std::u16string() : shown.front(), true);
            if (path) {
                m_controls.set_text(wiz::ctl_source, *path);
                propose_destination();
            }
            break;
        }
        case wiz::ctl_dest_browse: {
            // The path the user saves to normally differs from m_proposed, so a dump chosen later
            // will not replace it.
            const auto path = shell().save_file(
                {{u"MySQL Dump Files (.sql)", u"*.sql"}, {u"All Files (*.*)", u"*.*"}},
                u"Select MySQL Dump File", m_controls.text(wiz::ctl_dest), u"sql");
            if (path)
                m_controls.set_text(wiz::ctl_dest, *path);
            break;
        }
        default:
            break;
    }
}

// Called first by both on_next and on_back, so the converter holds the page's values whichever way
// the user leaves.
void sel_file_page::store_file_info() {
    tk_trace(2, "sel_file_page::store_file_info");
    m_converter.set_tab_def(m_controls.checked(wiz::ctl_tab_def));
    m_converter.set_skip_idx(m_controls.checked(wiz::ctl_skip_idx));
    m_converter.set_case_sensitive(m_controls.checked(wiz::ctl_case_sensitive));
    // In the script scenario the field is disabled and the stored choice stays for the server.
    if (m_converter.direct_mode())
        m_converter.set_jobs(m_controls.value(wiz::ctl_jobs));
    m_converter.set_source_path(field_text(wiz::ctl_source));
    m_converter.set_dest_name(field_text(wiz::ctl_dest));
}

bool sel_file_page::check_database() {
    mysql_converter_impl& mysql = m_converter.mysql();
    const std::u16string& dest = m_converter.dest_name();
    // May throw tk_exception for an unacceptable name; on_next catches it and shows the error.
    mysql.check_mysql_db_name(dest);
    // Whatever was allowed for an earlier destination does not carry over to this one.
    m_converter.existing().clear();
    // When b_exists is false, no question is needed and the conversion will create the database.
    const existing_destination::state current = existing_destination::examine(m_converter);
    if (!current.b_exists) {
        tk_trace(2, "Creating new MySQL DB...");
        return true;
    }
    tk_trace(2, "MySQL DB exists...");
    // A database without tables loses nothing whatever the mode: nobody needs to be asked.
    if (existing_destination::decide(current, 0, false) != existing_destination::verdict::ask)
        return true;
    // Any result other than wiz::id_ok, such as Cancel, keeps the user on the page; the
    // permissions cleared above then stay empty.
    overwrite_dlg2 dialog(wiz::help_welcome, dest, current);
    if (shell().host().run_dialog(dialog) != wiz::id_ok)
        return false;
    // Nothing is dropped now: overwriting the entire database takes effect when the conversion
    // starts, so that a Cancel before it leaves the database as it was.
    if (dialog.mode() == 0)
        m_converter.existing().allow_overwrite(false, dest);
    // The dialog's mode is stored for every answer, while only mode 0 also records permission to
    // overwrite the database.
    m_converter.set_mode(dialog.mode());
    return true;
}

bool sel_file_page::check_script() {
    const std::u16string& dest = m_converter.dest_name();
    // May throw tk_exception for an unusable path; on_next turns it into an error message.
    common_check_dest(dest);
    m_converter.existing().clear();
    // A file that does not exist yet needs no question.
    if (!tk_is_file_exist(dest, 0))
        return true;
    if (!shell().question(u"Destination file already exists. Overwrite?", true))
        return false;
    // Replaced when the conversion starts, not now.
    m_converter.existing().allow_overwrite(true, dest);
    return true;
}

// Checks in order: a source is given, each source file exists, a destination is given, then the
// database or the script. The first failure keeps the page with a message; otherwise the dump
// progress page follows.
int sel_file_page::on_next() {
    store_file_info();
    if (m_converter.source_path().empty()) {
        shell().message(u"You should enter Oracle dump file name");
        return wiz::stay;
    }
    const std::vector<std::u16string> sources = ora_dump_paths::split(m_converter.source_path());
    for (const std::u16string& source : sources) {
        // A template's files are found when the dump is read, which names one that matches none.
        const std::vector<std::string> files = ora_dump_paths::expand(tk_to_utf8(source));
        // A plain path comes back from expand unchanged as the only entry, and only then is its
        // existence tested. A missing "a.dmp" stops here, while a template that matches no file
        // passes.
        if (files.size() == 1 && files.front() == tk_to_utf8(source) &&
            !tk_is_file_exist(source, 0)) {
            // With one source the message leaves out the path; with several it names the missing
            // one.
            shell().error(sources.size() == 1
                              ? u"Source file does not exist.\r\nPlease verify the correct path "
                                u"was given."
                              : u"Source file does not exist: " + source +
                                    u"\r\nPlease verify the correct path was given.");
            return wiz::stay;
        }
    }
    const bool direct = m_converter.direct_mode();
    if (m_converter.dest_name().empty()) {
        shell().message(direct ? u"You should enter MySQL database name"
                               : u"You should enter MySQL dump file name");
        return wiz::stay;
    }
    // Both checks can throw tk_exception from the name, path or server checks; the error is shown
    // and the user stays on the page.
    try {
        if (!(direct ? check_database() : check_script()))
            return wiz::stay;
    } catch (const tk_exception& error) {
        shell().error(wizard_error_text(error));
        return wiz::stay;
    }
    return wiz::page_dump_progress;
}

int sel_file_page::on_back() {
    store_file_info();
    return m_converter.direct_mode() ? wiz::page_mysql_settings : wiz::page_sql_dump;
}

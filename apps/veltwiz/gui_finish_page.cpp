/*
 * Last page of the wizard: it turns the converter's run summary and the shell's collected error
 * messages into a title, a message and a read-only account field. page_init builds all of these
 * and stores the summary and the result place in members. save_report and the Save report button
 * rely on those stored members, so they only work after page_init. Save Settings writes a profile
 * of the converter's settings. On first focus, the account field passes focus on to the Finish
 * button.
 */
#include "apps/veltwiz/gui_finish_page.h"

#include <algorithm>

#include "apps/veltwiz/wizard_ids.h"
#include "apps/veltwiz/wizard_shell.h"
#include "converter/migration_report.h"
#include "converter/run_summary_text.h"
#include "converter/velt2sql_convertor.h"
#include "dumpreader/io/ora_dump_paths.h"
#include "toolkit/tk_exception.h"
#include "toolkit/tk_file_name.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_text.h"

namespace {

// "1 error", "25 errors".
std::u16string counted(size_t count, const char16_t* one, const char16_t* many) {
    // For example, count 1 with "error" and "errors" gives "1 error", and 25 gives "25 errors".
    return tk_widen_ascii(std::to_string(count)) + u" " + (count == 1 ? one : many);
}

}  // namespace

gui_finish_page::gui_finish_page(wizard_shell& shell, velt2sql_convertor& converter)
    : wizard_page(shell, wiz::page_finish, {}, {}, wiz::help_default), m_converter(converter) {
    m_controls.add(wiz::ctl_title, control_kind::label, u"Conversion is Completed");
    m_controls.add(wiz::ctl_message, control_kind::label);
    m_controls.add(wiz::ctl_errors, control_kind::multiline).visible = false;
    m_controls.add(wiz::ctl_save_settings, control_kind::button, u"&Save Settings");
    m_controls.add(wiz::ctl_save_report, control_kind::button, u"Save &report\u2026");
    m_controls.add(wiz::ctl_report_note, control_kind::label);
}

// Returns an empty string when nothing was skipped, so the caller can leave out both the note and
// the section. Otherwise, three skipped objects give "Not converted: 3 objects of the dump, by
// kind:" and then one line per kind, such as "TABLE: a, b".
std::u16string gui_finish_page::skipped_objects_text(const run_summary& summary) {
    const size_t count = summary.not_converted.size();
    if (count == 0)
        return {};
    std::u16string text =
        u"Not converted: " + counted(count, u"object", u"objects") + u" of the dump, by kind:\r\n";
    for (const auto& [kind, names] : summary.names_by_kind()) {
        text += kind + u":";
        for (size_t i = 0; i < names.size(); ++i) text += (i == 0 ? u" " : u", ") + names[i];
        text += u"\r\n";
    }
    return text;
}

std::u16string gui_finish_page::account_text(const run_summary& summary, const std::string& where) {
    std::u16string text;
    for (const summary_line& line : summary_lines(summary, where)) {
        // A line without a label is indented by four spaces, so it reads as a continuation of the
        // line above it.
        text += tk_from_utf8(line.label.empty() ? "    " + line.value
                                                : line.label + ": " + line.value) +
                u"\r\n";
    }
    return text;
}

bool gui_finish_page::page_init() {
    tk_trace(2, "gui_finish_page::page_init");
    // Cancel and Help are disabled, so the page can only be left through Finish.
    shell().enable_button(wiz::sheet_button::cancel, false);
    shell().enable_button(wiz::sheet_button::help, false);
    // The messages listed here count as the run's errors: the reading of the dump reports
    // before the run starts.
    run_summary summary = m_converter.summary();
    // The reported count is raised to at least the shell's own count. For example, 2 errors in the
    // summary and 5 in the shell give 5.
    summary.errors_reported =
        std::max<int64_t>(summary.errors_reported, static_cast<int64_t>(shell().error_count()));
    // Script mode means the output is a MySQL dump file rather than a database. This choice
    // selects the success wording and the extra line naming the file.
    const bool script = !m_converter.direct_mode();
    // The run names its destination when it starts; the settings name it before.
    if (summary.destination.empty()) {
        summary.destination = m_converter.dest_name();
        summary.b_script = script;
    }
    const std::u16string& destination = summary.destination;
    const std::vector<std::string> errors = shell().errors();
    const std::u16string skipped = skipped_objects_text(summary);
    std::u16string message;
    // The field's parts, each ended by a line break, shown with an empty line between them.
    std::u16string listed_errors;
    // The wording is chosen in order: a complete run shows success; otherwise the title says
    // Failed, then Interrupted, then Ended with Errors.
    if (summary.complete()) {
        tk_trace(2, "Display success-message");
        m_controls.set_text(wiz::ctl_title, u"Conversion is Completed");
        message = script
                      ? u"Wizard has converted your Oracle dump file into\nthe MySQL dump file " +
                            destination + u" successfully."
                      : u"Wizard has converted your Oracle dump file into\nthe MySQL database " +
                            destination + u" successfully.";
    } else {
        tk_trace(2, "Display errors");
        m_controls.set_text(wiz::ctl_title, summary.b_failed ? u"Conversion Failed"
                                            : summary.b_interrupted
                                                ? u"Conversion Interrupted"
                                                : u"Conversion Ended with Errors");
        message = tk_from_utf8(summary.headline());
        const size_t count = shell().error_count();
        // When the shell kept fewer messages than it counted, the message says only the first ones
        // are listed. For example, 3 kept of 10 gives "the first 3 are listed below."
        if (count != 0) {
            message += (count == 1 ? u"\nThere was " : u"\nThere were ") +
                       counted(count, u"error", u"errors") + u" while converting the database";
            message += errors.size() < count
                           ? u"; the first " + tk_widen_ascii(std::to_string(errors.size())) +
                                 u" are listed below."
                           : u".";
        }
        for (const std::string& error : errors) {
            std::u16string line = tk_ansi_to_wide(error);
            // Line breaks inside a message become spaces, so each error takes one entry in the
            // field.
            for (char16_t& c : line) {
                if (c == u'\n')
                    c = u' ';
            }
            // Each entry after the first is preceded by an extra break. For example, errors "a"
            // and "b" give "a\r\n\r\nb\r\n", with an empty line between them.
            listed_errors += (listed_errors.empty() ? u"" : u"\r\n") + line + u"\r\n";
        }
        if (script)
            message += u"\nWhat was converted is in the MySQL dump file " + destination + u".";
    }
    if (!skipped.empty())
        message += u"\nSome objects of the dump are not converted; they are listed below.";
    const std::string where = result_place(m_converter);
    std::u16string field = account_text(summary, where);
    // The account always comes first. The errors and the skipped objects follow it only when
    // non-empty, each after an empty line.
    for (const std::u16string& part : {listed_errors, skipped}) {
        if (!part.empty())
            field += u"\r\n" + part;
    }
    message += u"\n\nClick 'Finish' to exit the wizard.";
    m_controls.set_text(wiz::ctl_message, message);
    show_ctrl(wiz::ctl_errors, true);
    m_controls.edit(wiz::ctl_errors).read_only = true;
    m_controls.set_text(wiz::ctl_errors, std::move(field));
    // Save report stays hidden only when the run failed and produced no tables.
    show_ctrl(wiz::ctl_save_report, !(summary.b_failed && summary.tables.empty()));
    // Any note from an earlier save is cleared and hidden each time the page is initialized.
    m_controls.set_text(wiz::ctl_report_note, {});
    show_ctrl(wiz::ctl_report_note, false);
    // save_report reads these stored values, not the converter, so the report matches what the
    // page shows.
    m_summary = std::move(summary);
    m_where = where;
    return true;
}

// In script mode the name sits next to the destination file: its name part gets "-report" and the
// extension html. Otherwise it goes in the first dump's folder, named after the destination
// database with "-report".
std::u16string gui_finish_page::proposed_report_path(bool script, const std::u16string& destination,
                                                     const std::u16string& source) {
    if (script) {
        tk_file_wname name(destination);
        name.set_name(name.name() + u"-report");
        name.set_extension(u"html");
        return name.full();
    }
    const std::vector<std::u16string> dumps = ora_dump_paths::split(source);
    // Without a dump (never after a run) the current folder; an empty path would be the
    // program's.
    tk_file_wname name(dumps.empty() ? std::u16string(u"report") : dumps.front());
    name.set_name(destination + u"-report");
    name.set_extension(u"html");
    return name.full();
}

void gui_finish_page::save_report() {
    tk_trace(2, "gui_finish_page::save_report");
    // A path chosen earlier is offered again in preference to the proposed one.
    const std::u16string initial =
        m_report_path.empty() ? proposed_report_path(m_summary.b_script, m_summary.destination,
                                                     m_converter.source_path())
                              : m_report_path;
    const std::optional<std::u16string> path = shell().save_file(
        {{u"HTML report (*.html)", u"*.html"}, {u"JSON report (*.json)", u"*.json"}},
        u"Save Migration Report", initial, u"html");
    // Cancelling the file dialog leaves the page unchanged.
    if (!path)
        return;
    // The path is kept even if writing fails, so the next attempt proposes it again.
    m_report_path = *path;
    try {
        write_migration_report(m_summary, m_where, tk_to_utf8(*path));
    } catch (const tk_exception& error) {
        // Only the report is lost: the page keeps the run's account and the button.
        shell().error(error.text());
        return;
    }
    // The note is only shown after a successful write.
    m_controls.set_text(wiz::ctl_report_note, u"The report was written to " + *path + u".");
    show_ctrl(wiz::ctl_report_note, true);
}

void gui_finish_page::on_command(int32_t id) {
    if (id == wiz::ctl_save_report) {
        save_report();
        return;
    }
    if (id != wiz::ctl_save_settings)
        return;
    // The profile dialog starts with no file name, and nothing is stored if the user cancels it.
    const auto path =
        shell().save_file(profile_filter(), u"Select Profile File", u"", k_profile_extension);
    if (path)
        store_profile_file(m_converter, *path);
}

void gui_finish_page::on_focus(int32_t id) {
    if (id != wiz::ctl_errors || !m_first_focus)
        return;
    tk_trace(2, "gui_finish_page::on_eb_focus");
    // The flag is cleared first, so later focus on the field, by click or Tab, stays there.
    m_first_focus = false;
    m_controls.set_focus(wiz::ctl_finish_button);
}

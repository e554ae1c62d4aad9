/*
 * Drives the real wizard through a scripted walk, saving a PNG of each page and of each dialog,
 * message box, file dialog and the help window into a folder. tour owns its host, program and
 * sheet, presses the shell's buttons and calls page handlers directly, then syncs the sheet. It
 * pumps the Qt event loop with settle between steps, because reading and converting the dump
 * advance only while events run. A failed save or an unreached page marks the run failed without
 * stopping it, and run returns 1, else 0. run_screenshot_tour turns a toolkit exception into the
 * same status.
 */
#include "apps/veltwiz/screenshot_tour.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QThread>
#include <cstdio>
#include <memory>

#include "apps/veltwiz/dlg_error_continue.h"
#include "apps/veltwiz/dlg_error_ex.h"
#include "apps/veltwiz/overwrite_dlg2.h"
#include "apps/veltwiz/qt_control_binder.h"
#include "apps/veltwiz/qt_dialog_view.h"
#include "apps/veltwiz/qt_page_view.h"
#include "apps/veltwiz/qt_wizard_host.h"
#include "apps/veltwiz/qt_wizard_sheet.h"
#include "apps/veltwiz/wizard_error_front_end.h"
#include "apps/veltwiz/wizard_ids.h"
#include "apps/veltwiz/wizard_page.h"
#include "apps/veltwiz/wizard_program.h"
#include "converter/velt2sql_convertor.h"
#include "toolkit/tk_exception.h"

namespace {

class tour {
public:
    tour(const QString& folder, const QString& dump) : m_folder(folder), m_dump(dump) {}

    int run();

private:
    // Lets the event loop run for `ms` (timers, painting).
    void settle(int ms = 150) {
        QElapsedTimer clock;
        clock.start();
        // Sleeping 5 ms between batches keeps the wait from spinning; the loop lasts at least ms,
        // e.g. settle(20) makes about four rounds.
        while (clock.elapsed() < ms) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
    }
    // Runs the event loop until the shell shows `page` (or 60 s pass).
    bool wait_for_page(int page) {
        QElapsedTimer clock;
        clock.start();
        while (m_program->shell().current_id() != page && clock.elapsed() < 60000) settle(20);
        return m_program->shell().current_id() == page;
    }
    // `settle_ms`: how long the event loop runs first (a page that is soon left, such as the
    // reading of the dump, is taken at once).
    void save(QWidget& widget, const char* name, int settle_ms = 150) {
        // The reading page passes 10 ms, so the picture is taken before the dump is read and the
        // shell moves on.
        settle(settle_ms);
        const QString path = QDir(m_folder).filePath(QString::fromLatin1(name) + ".png");
        // A failed save marks the run failed, but the tour goes on.
        if (!widget.grab().save(path)) {
            std::fprintf(stderr, "veltwiz: cannot save %s\n", qPrintable(path));
            m_failed = true;
        } else {
            // Each saved path is printed to stdout, one per line.
            std::printf("%s\n", qPrintable(path));
        }
    }
    // No check: id must name one of the shell's pages.
    wizard_page& page(int id) { return *m_program->shell().page(id); }
    void command(int id, int32_t control) {
        page(id).on_command(control);
        // The handler is called here rather than through a widget, so the sheet is synced by hand.
        m_sheet->sync();
    }
    void save_dialog(wizard_dialog& dialog, const char* name) {
        qt_dialog_view view(dialog, m_sheet.get());
        // prepare fills the widgets before the view is shown and grabbed.
        view.prepare();
        view.show();
        save(view, name);
        view.hide();
    }
    void save_box(const message_box_request& request, const char* name) {
        std::unique_ptr<QMessageBox> box = qt_wizard_host::make_message_box(request, m_sheet.get());
        box->show();
        save(*box, name);
        box->hide();
    }
    void save_file_dialog(bool save_mode, const char16_t* title, std::vector<file_filter> filters,
                          const QString& initial, const char* name) {
        file_dialog_request request;
        request.save = save_mode;
        request.title = title;
        request.filters = std::move(filters);
        request.initial_path = from_qstring(initial);
        std::unique_ptr<QFileDialog> dialog =
            qt_wizard_host::make_file_dialog(request, m_sheet.get());
        dialog->show();
        save(*dialog, name, 600);
        dialog->hide();
    }
    message_box_request box(const char16_t* suffix, const char16_t* text, wiz::box_icon icon,
                            bool question) {
        message_box_request request;
        request.caption = m_program->shell().title() + u" " + suffix;
        request.text = text;
        request.icon = icon;
        request.yes_no = question;
        // Questions start on No.
        request.default_no = question;
        request.owned_by_sheet = true;
        return request;
    }

    QString m_folder;
    QString m_dump;
    // Declared before m_program and m_sheet, so the host is built first and destroyed last.
    qt_wizard_host m_host;
    std::unique_ptr<wizard_program> m_program;
    std::unique_ptr<qt_wizard_sheet> m_sheet;
    bool m_failed = false;
};

int tour::run() {
    QDir().mkpath(m_folder);
    m_program = std::make_unique<wizard_program>(m_host);
    m_program->start({});
    m_sheet = std::make_unique<qt_wizard_sheet>(m_program->shell());
    m_host.set_sheet(m_sheet.get());
    m_sheet->show();
    wizard_shell& shell = m_program->shell();
    velt2sql_convertor& converter = m_program->converter();
    shell.start();
    save(*m_sheet, "01-welcome");

    shell.press_next();  // server mode: the connection page
    command(wiz::page_mysql_settings, wiz::ctl_remote);
    wizard_controls& connection = page(wiz::page_mysql_settings).controls();
    connection.set_text(wiz::ctl_host, u"db.example.com");
    connection.set_text(wiz::ctl_port, u"3306");
    connection.set_text(wiz::ctl_user, u"shop");
    connection.set_text(wiz::ctl_password, u"secret");
    // Texts set through the controls reach the widgets only when sync copies them.
    m_sheet->sync();
    save(*m_sheet, "02-mysql-connection");
    // The conversion settings of the server scenario (no server is needed to show them): the
    // database is proposed from the dump.
    converter.set_source_path(from_qstring(m_dump));
    converter.set_dest_name({});
    shell.set_cur_sel(wiz::page_sel_file);
    save(*m_sheet, "03-conversion-settings-server");
    // Moved back without Next, so the dump scenario starts from the welcome page.
    shell.set_cur_sel(wiz::page_welcome);

    command(wiz::page_welcome, wiz::ctl_dump_mode);
    shell.press_next();
    save(*m_sheet, "04-dump-settings");
    shell.press_next();

    wizard_controls& files = page(wiz::page_sel_file).controls();
    files.set_text(wiz::ctl_source, from_qstring(m_dump));
    const QString script = QDir(m_folder).filePath(QStringLiteral("tour-output.sql"));
    // An earlier run's script is removed, so the destination does not exist yet.
    QFile::remove(script);
    files.set_text(wiz::ctl_dest, from_qstring(script));
    m_sheet->sync();
    save(*m_sheet, "05-conversion-settings");

    shell.press_next();
    save(*m_sheet, "06-reading-dump", 10);
    if (!wait_for_page(wiz::page_sel_tables)) {
        std::fprintf(stderr, "veltwiz: the dump %s was not read\n", qPrintable(m_dump));
        m_failed = true;
    } else {
        wizard_controls& tables = page(wiz::page_sel_tables).controls();
        // Moves the second entry (index 1) up to three times, and only while more than one table
        // is available; a dump of three tables moves two.
        for (int i = 0; i < 3 && tables.list_count(wiz::ctl_available) > 1; ++i) {
            tables.list_select(wiz::ctl_available, 1);
            command(wiz::page_sel_tables, wiz::ctl_add);
        }
        save(*m_sheet, "07-tables");
        command(wiz::page_sel_tables, wiz::ctl_add_all);
        shell.press_next();
        // The big table on its way, long enough for the speed and the time left.
        const wizard_controls& progress = page(wiz::page_progress).controls();
        QElapsedTimer clock;
        clock.start();
        // Waits until the figures show time left, the page is left, or 60 s pass, and then takes
        // the picture either way.
        while (progress.text(wiz::ctl_figures).find(u" left") == std::u16string::npos &&
               shell.current_id() == wiz::page_progress && clock.elapsed() < 60000) {
            settle(20);
        }
        save(*m_sheet, "08-converting", 0);
        if (!wait_for_page(wiz::page_finish))
            m_failed = true;
    }
    // Taken even when the dump was not read, so the numbered set stays complete.
    save(*m_sheet, "09-finish");

    // The same page after a run with errors, and objects of the dump that are not converted.
    shell.add_error(
        "ORDERS, record #17: Duplicate field values being used for an unique index "
        "were found. See 'Troubleshooting' article of the product documentation for "
        "solution.");
    shell.add_error("EMP_HISTORY: User-defined types are not supported");
    // Sample results for the finish page; set_cur_sel re-enters the page so it shows them.
    converter.summary().not_converted = {
        {u"VIEW", u"EMP_DETAILS_VIEW"}, {u"VIEW", u"ORDER_TOTALS"}, {u"SEQUENCE", u"ORDERS_SEQ"}};
    converter.summary().rows_refused += 1;
    shell.set_cur_sel(wiz::page_finish);
    save(*m_sheet, "10-finish-with-errors");

    existing_destination::state existing;
    existing.b_exists = true;
    existing.tables = {u"COUNTRIES",   u"DEPARTMENTS", u"EMPLOYEES", u"JOBS",
                       u"JOB_HISTORY", u"LOCATIONS",   u"REGIONS"};
    existing.table_count = static_cast<int32_t>(existing.tables.size());
    overwrite_dlg2 overwrite(wiz::help_welcome, u"hr", existing);
    save_dialog(overwrite, "11-overwrite-dialog");
    dlg_error_continue error_continue(
        u"ORDERS, record #17: Duplicate field values being used for an unique index were found. "
        u"See 'Troubleshooting' article of the product documentation for solution.");
    save_dialog(error_continue, "12-error-continue-dialog");
    // The internal-error text is built from a sample assertion.
    dlg_error_ex error_ex(internal_error_text(tk_mail_assertion("ora_dump_table.cpp", 417).text()));
    save_dialog(error_ex, "13-internal-error-dialog");
    save_box(
        box(u"Error", u"Source file does not exist.\r\nPlease verify the correct path was given.",
            wiz::box_icon::error, false),
        "14-error-box");
    save_box(box(u"Question", u"Are you sure you want to exit the wizard?", wiz::box_icon::question,
                 true),
             "15-cancel-question");
    save_file_dialog(false, u"Select Oracle Dump File",
                     {{u"Oracle Dump Files (.dmp)", u"*.dmp"}, {u"All Files (*.*)", u"*.*"}},
                     m_dump, "16-open-dump-dialog");
    save_box(box(u"Message", u"You should enter Oracle dump file name", wiz::box_icon::information,
                 false),
             "17-information-box");
    save_box(box(u"Question", u"Destination file already exists. Overwrite?",
                 wiz::box_icon::question, true),
             "18-overwrite-file-question");
    // Save mode with the script path as initial name, so the .sql filter starts selected.
    save_file_dialog(true, u"Select MySQL Dump File",
                     {{u"MySQL Dump Files (.sql)", u"*.sql"}, {u"All Files (*.*)", u"*.*"}}, script,
                     "19-save-script-dialog");
    shell.display_help(wiz::help_sel_file);
    // help_window stays null when open_help could not open the help file.
    if (QDialog* help = m_host.help_window()) {
        save(*help, "20-help");
        help->hide();
    } else {
        std::fprintf(stderr, "veltwiz: the help window did not open\n");
        m_failed = true;
    }

    shell.press_finish();
    // Workers are released and the sheet is detached from the host before the sheet and then the
    // program are destroyed.
    m_host.release_workers();
    m_host.set_sheet(nullptr);
    m_sheet.reset();
    m_program.reset();
    QFile::remove(script);
    return m_failed ? 1 : 0;
}

}  // namespace

// A tk_exception from setup or the walk prints its message and gives 1; other exceptions pass
// through.
int run_screenshot_tour(const QString& folder, const QString& dump_path) {
    try {
        tour walk(folder, dump_path);
        return walk.run();
    } catch (const tk_exception& error) {
        std::fprintf(stderr, "veltwiz: %s\n", error.what());
        return 1;
    }
}

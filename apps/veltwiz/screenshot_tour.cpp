#include "screenshot_tour.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QThread>
#include <cstdio>
#include <memory>

#include "dlg_error_continue.h"
#include "dlg_error_ex.h"
#include "overwrite_dlg2.h"
#include "qt_control_binder.h"
#include "qt_dialog_view.h"
#include "qt_page_view.h"
#include "qt_wizard_host.h"
#include "qt_wizard_sheet.h"
#include "tk_exception.h"
#include "wizard_ids.h"
#include "wizard_page.h"
#include "wizard_program.h"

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
        settle(settle_ms);
        const QString path = QDir(m_folder).filePath(QString::fromLatin1(name) + ".png");
        if (!widget.grab().save(path)) {
            std::fprintf(stderr, "veltwiz: cannot save %s\n", qPrintable(path));
            m_failed = true;
        } else {
            std::printf("%s\n", qPrintable(path));
        }
    }
    wizard_page& page(int id) { return *m_program->shell().page(id); }
    void command(int id, int32_t control) {
        page(id).on_command(control);
        m_sheet->sync();
    }
    void save_dialog(wizard_dialog& dialog, const char* name) {
        qt_dialog_view view(dialog, m_sheet.get());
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
    message_box_request box(const char16_t* suffix, const char16_t* text, wiz::box_icon icon,
                            bool question) {
        message_box_request request;
        request.caption = m_program->shell().title() + u" " + suffix;
        request.text = text;
        request.icon = icon;
        request.yes_no = question;
        request.default_no = question;
        request.owned_by_sheet = true;
        return request;
    }

    QString m_folder;
    QString m_dump;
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
    shell.start();
    save(*m_sheet, "01-welcome");

    shell.press_next();  // server mode: the connection page
    save(*m_sheet, "02-mysql-connection");
    shell.press_back();
    command(wiz::page_welcome, wiz::ctl_dump_mode);
    shell.press_next();
    save(*m_sheet, "03-dump-settings");
    shell.press_next();

    wizard_controls& files = page(wiz::page_sel_file).controls();
    files.set_text(wiz::ctl_source, from_qstring(m_dump));
    const QString script = QDir(m_folder).filePath(QStringLiteral("tour-output.sql"));
    QFile::remove(script);
    files.set_text(wiz::ctl_dest, from_qstring(script));
    m_sheet->sync();
    save(*m_sheet, "04-conversion-settings");

    shell.press_next();
    save(*m_sheet, "05-reading-dump", 10);
    if (!wait_for_page(wiz::page_sel_tables)) {
        std::fprintf(stderr, "veltwiz: the dump %s was not read\n", qPrintable(m_dump));
        m_failed = true;
    } else {
        wizard_controls& tables = page(wiz::page_sel_tables).controls();
        for (int i = 0; i < 3 && tables.list_count(wiz::ctl_available) > 1; ++i) {
            tables.list_select(wiz::ctl_available, 1);
            command(wiz::page_sel_tables, wiz::ctl_add);
        }
        save(*m_sheet, "06-tables");
        command(wiz::page_sel_tables, wiz::ctl_add_all);
        shell.press_next();
        settle(1200);
        save(*m_sheet, "07-converting");
        if (!wait_for_page(wiz::page_finish))
            m_failed = true;
    }
    save(*m_sheet, "08-finish");

    // The same page after a run with errors.
    shell.add_error(
        "ORDERS, record #17: Duplicate field values being used for an unique index "
        "were found. See 'Troubleshooting' article of the product documentation for "
        "solution.");
    shell.add_error("EMP_HISTORY: User-defined types are not supported");
    shell.set_cur_sel(wiz::page_finish);
    save(*m_sheet, "09-finish-with-errors");

    overwrite_dlg2 overwrite(wiz::help_welcome,
                             u"The destination database already exists. Select one of the\n"
                             u"options below. Click 'Help' button for more information.");
    save_dialog(overwrite, "10-overwrite-dialog");
    dlg_error_continue error_continue(
        u"ORDERS, record #17: Duplicate field values being used for an unique index were found. "
        u"See 'Troubleshooting' article of the product documentation for solution.");
    save_dialog(error_continue, "11-error-continue-dialog");
    dlg_error_ex error_ex(u"Internal error: \ncode=6F72615F64756D705F7461626C652E6370705C343137");
    save_dialog(error_ex, "12-internal-error-dialog");
    save_box(
        box(u"Error", u"Source file does not exist.\r\nPlease verify the correct path was given.",
            wiz::box_icon::error, false),
        "13-error-box");
    save_box(box(u"Question", u"Are you sure you want to exit the wizard?", wiz::box_icon::question,
                 true),
             "14-cancel-question");
    {
        QFileDialog dialog(m_sheet.get(), QStringLiteral("Select Oracle Dump File"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setNameFilters({QStringLiteral("Oracle Dump Files (.dmp) (*.dmp)"),
                               QStringLiteral("All Files (*.*) (*.*)")});
        dialog.setDirectory(QFileInfo(m_dump).absolutePath());
        dialog.show();
        save(dialog, "15-open-dump-dialog");
        dialog.hide();
    }
    save_box(box(u"Message", u"You should enter Oracle dump file name",
                 wiz::box_icon::information, false),
             "16-information-box");
    save_box(box(u"Question", u"Destination file already exists. Overwrite?",
                 wiz::box_icon::question, true),
             "17-overwrite-file-question");
    {
        QFileDialog dialog(m_sheet.get(), QStringLiteral("Select MySQL Dump File"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilters({QStringLiteral("MySQL Dump Files (.sql) (*.sql)"),
                               QStringLiteral("All Files (*.*) (*.*)")});
        dialog.setDirectory(m_folder);
        dialog.show();
        save(dialog, "18-save-script-dialog");
        dialog.hide();
    }

    shell.press_finish();
    m_host.release_workers();
    m_host.set_sheet(nullptr);
    m_sheet.reset();
    m_program.reset();
    QFile::remove(script);
    return m_failed ? 1 : 0;
}

}  // namespace

int run_screenshot_tour(const QString& folder, const QString& dump_path) {
    try {
        tour walk(folder, dump_path);
        return walk.run();
    } catch (const tk_exception& error) {
        std::fprintf(stderr, "veltwiz: %s\n", error.what());
        return 1;
    }
}

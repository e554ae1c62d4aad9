// veltwiz: the conversion wizard. Leads the user page by page through one conversion of an
// Oracle export dump into a MySQL server or a MySQL script, and keeps its settings between runs.
//
// Command line: an optional profile file to start from. "--screenshots FOLDER [DUMP]" (for the
// documentation) walks every page and dialog with the given dump and saves a picture of each.
// Like the other programs, --help and -? print the usage on the standard output and --version
// (-V) the version, both with status 0 and without a display; an option it does not know is
// named on the error stream with status 255.
// Exit status: 0 after Finish, 1 after Cancel (or closing the window before the last page), -1
// (255) when the program cannot start or an internal error ended it. Every way out stores the
// settings.
#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QVersionNumber>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "apps/veltwiz/qt_control_binder.h"
#include "apps/veltwiz/qt_wizard_host.h"
#include "apps/veltwiz/qt_wizard_sheet.h"
#include "apps/veltwiz/screenshot_tour.h"
#include "apps/veltwiz/wizard_program.h"
#include "toolkit/tk_bug_report.h"
#include "toolkit/tk_clipboard.h"
#include "toolkit/tk_cmdli.h"
#include "toolkit/tk_exception.h"
#include "toolkit/tk_log.h"

namespace {

const char k_usage[] =
    "Usage: veltwiz [PROFILE.vlt]\n"
    "Leads through the conversion of an Oracle export dump into a MySQL or MariaDB server, or\n"
    "into a MySQL script, page by page. PROFILE.vlt: settings saved earlier with \"Save\n"
    "Settings\" on the last page.\n"
    "\n"
    "   --help, -?     display this help message and exit\n"
    "   --version, -V  display the program's version and exit\n";

// The options that need no window: the usage, the version, an unknown option. Returns the exit
// status when the program is to end here.
std::optional<int> console_options(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--screenshots") == 0)
        return std::nullopt;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--help" || word == "-?") {
            std::fputs(k_usage, stdout);
            return 0;
        }
        if (word == "--version" || word == "-V") {
            std::printf("%s\n", tk_version_text("veltwiz").c_str());
            return 0;
        }
    }
    for (int i = 1; i < argc; ++i) {
        // Qt's own options (-platform, -style, ...) start with one dash; ours with two.
        if (std::strncmp(argv[i], "--", 2) == 0) {
            std::fprintf(stderr, "veltwiz: %s\n", tk_unknown_option_text(argv[i]).c_str());
            return 255;
        }
    }
    return std::nullopt;
}

// The Qt libraries found at run time must be at least those the program was built with.
bool check_qt_runtime() {
    const QVersionNumber built(QT_VERSION_MAJOR, QT_VERSION_MINOR);
    const QVersionNumber found = QVersionNumber::fromString(QString::fromLatin1(qVersion()));
    if (found >= built)
        return true;
    QMessageBox::critical(
        nullptr, QStringLiteral("Error"),
        QStringLiteral("Incorrect version of the Qt libraries (%1). Qt %2 or later is required "
                       "to proceed with the application.\nInstall the Qt %2 runtime libraries.")
            .arg(QString::fromLatin1(qVersion()), built.toString()));
    return false;
}

// The toolkit's clipboard and mail services, over Qt and the desktop's mail program.
void install_desktop_services() {
    tk_set_clipboard_handler([](std::u16string_view text) {
        const QString copy = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
        auto put = [copy] { QGuiApplication::clipboard()->setText(copy); };
        if (QThread::currentThread() == qApp->thread()) {
            put();
        } else {
            QMetaObject::invokeMethod(qApp, put, Qt::BlockingQueuedConnection);
        }
        return true;
    });
    tk_set_mail_handler([](const tk_mail_message& message) {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
        if (program.isEmpty()) {
            tk_trace(2, "Failed to locate a mail service (xdg-email)");
            return 1;
        }
        QStringList arguments = {QStringLiteral("--utf8"), QStringLiteral("--subject"),
                                 QString::fromStdString(message.subject), QStringLiteral("--body"),
                                 QString::fromStdString(message.text)};
        // Without an address the mail program asks the user for the recipient.
        if (!message.recipient_address.empty())
            arguments.append(QString::fromStdString(message.recipient_address));
        return QProcess::startDetached(program, arguments) ? 0 : 1;
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> status = console_options(argc, argv))
        return *status;
    QApplication app(argc, argv);
    if (!check_qt_runtime())
        return -1;
    install_desktop_services();

    const QStringList arguments = app.arguments();
    if (arguments.size() >= 3 && arguments[1] == QStringLiteral("--screenshots")) {
        return run_screenshot_tour(arguments[2], arguments.size() >= 4 ? arguments[3] : QString());
    }
    // The command line after the program name is one profile path (it may hold spaces).
    const QString profile = arguments.mid(1).join(QLatin1Char(' '));

    qt_wizard_host host;
    int result = -1;
    {
        wizard_program program(host);
        try {
            program.start(from_qstring(profile));
            qt_wizard_sheet sheet(program.shell());
            host.set_sheet(&sheet);
            sheet.show();
            program.shell().start();
            sheet.exec();
            result = program.shell().exit_status();
            host.release_workers();
            host.set_sheet(nullptr);
        } catch (const tk_exception& error) {
            host.release_workers();
            host.set_sheet(nullptr);
            program.handler().handle(error, true);
        }
        program.end();
    }
    return result;
}

/*
 * Implements the wizard host over Qt widgets: message boxes, file dialogs and modal dialogs are
 * built and run here, help opens in a reusable QDialog holding a QTextBrowser, and a QTimer
 * forwards ticks to the shell. message_box and run_dialog go through on_ui_thread. When called
 * from another thread, it queues the work to this object's thread and blocks the caller on
 * m_answered until the work stores its answer or release_workers sets m_closing. run_guarded wraps
 * each handler Qt runs, so toolkit exceptions reach the error handler. close_wizard and the
 * destructor both release waiting workers.
 */
#include "apps/veltwiz/qt_wizard_host.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTextBrowser>
#include <QThread>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "apps/veltwiz/qt_control_binder.h"
#include "apps/veltwiz/qt_dialog_view.h"
#include "apps/veltwiz/qt_wizard_sheet.h"
#include "apps/veltwiz/wizard_dialog.h"
#include "apps/veltwiz/wizard_shell.h"
#include "dumpreader/io/ora_dump_paths.h"
#include "toolkit/error_handler.h"
#include "toolkit/tk_exception.h"

namespace {

// One request of a worker: answered on the user-interface thread.
struct pending_request {
    // started is set under m_mutex when the queued work begins, so a closing wait still waits for
    // a dialog already on screen; done is set once answer holds the work's result.
    bool started = false;
    bool done = false;
    int answer = 0;
};

}  // namespace

// Only tk_exception and tk_final_exception are caught; with no error handler instance a
// tk_exception is dropped, and any other exception type propagates to the caller.
void run_guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const tk_exception& error) {
        if (error_handler* errors = error_handler::instance_if_any()) {
            errors->handle(error, true);
        }
    } catch (const tk_final_exception&) {
        // The error was reported already.
    }
}

qt_wizard_host::qt_wizard_host() {
    // Each tick first checks that the shell still exists and still wants ticks; otherwise the
    // timer stops itself, so no further calls reach the shell.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        wizard_shell* shell = wizard_shell::instance_if_any();
        if (shell == nullptr || !shell->timer_active()) {
            m_timer.stop();
            return;
        }
        run_guarded([shell] { shell->timer_tick(); });
    });
}

qt_wizard_host::~qt_wizard_host() {
    // Wakes workers waiting in on_ui_thread, so those whose request has not started return their
    // fallback.
    release_workers();
    // m_help is a QPointer, so data() is null once the help window was destroyed with its owner;
    // deleting null does nothing.
    delete m_help.data();
}

QWidget* qt_wizard_host::owner() const {
    // A hidden or absent sheet yields no owner, so dialogs become top-level windows rather than
    // children of an invisible window.
    return m_sheet != nullptr && m_sheet->isVisible() ? m_sheet : nullptr;
}

void qt_wizard_host::release_workers() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // m_closing is never cleared in this file, so every later worker request gets its fallback
        // at once.
        m_closing = true;
    }
    m_answered.notify_all();
}

int qt_wizard_host::on_ui_thread(const std::function<int()>& work, int fallback) {
    // On the host's own thread the work runs directly in a nested modal loop: fallback is unused
    // and exceptions from work reach the caller.
    if (QThread::currentThread() == thread())
        return work();
    // Shared ownership keeps the request alive for the queued lambda even after this worker has
    // returned with its fallback.
    auto request = std::make_shared<pending_request>();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closing)
            return fallback;
    }
    QMetaObject::invokeMethod(
        this,
        [this, request, work, fallback] {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // Closing raced the queue: the work is skipped, started stays false and the waiter
                // returns fallback.
                if (m_closing)
                    return;
                request->started = true;
            }
            // A dialog that fails is reported here; the worker still gets an answer.
            int answer = fallback;
            // A toolkit error from the work is reported by run_guarded, and answer keeps the
            // fallback.
            run_guarded([&answer, &work] { answer = work(); });
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                request->answer = answer;
                request->done = true;
            }
            m_answered.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(m_mutex);
    // A request on the screen is finished even while closing: its dialog lives on this stack.
    m_answered.wait(lock, [&] { return request->done || (m_closing && !request->started); });
    return request->done ? request->answer : fallback;
}

std::unique_ptr<QMessageBox> qt_wizard_host::make_message_box(const message_box_request& request,
                                                              QWidget* owner) {
    // Information stays the choice for any icon value not listed.
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (request.icon) {
        case wiz::box_icon::error:
            icon = QMessageBox::Critical;
            break;
        case wiz::box_icon::information:
            icon = QMessageBox::Information;
            break;
        case wiz::box_icon::question:
            icon = QMessageBox::Question;
            break;
        case wiz::box_icon::warning:
            icon = QMessageBox::Warning;
            break;
    }
    QString text = to_qstring(request.text);
    // CR LF breaks become single LF breaks, e.g. "Source file does not exist.\r\nPlease verify…"
    // shows as two lines.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    auto box = std::make_unique<QMessageBox>(
        icon, to_qstring(request.caption), text,
        request.yes_no ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
        request.owned_by_sheet ? owner : nullptr);
    if (request.yes_no) {
        box->setDefaultButton(request.default_no ? QMessageBox::No : QMessageBox::Yes);
    }
    return box;
}

int qt_wizard_host::message_box(const message_box_request& request) {
    // The answer while the wizard is closing: No for a question, OK otherwise.
    const int fallback = request.yes_no ? wiz::id_no : wiz::id_ok;
    return on_ui_thread(
        [this, &request] {
            std::unique_ptr<QMessageBox> box = make_message_box(request, owner());
            const int answer = box->exec();
            // OK-only boxes report OK whatever exec returned, including a box closed with Escape.
            if (!request.yes_no)
                return wiz::id_ok;
            // Any result other than Yes, such as closing the box, counts as No.
            return answer == QMessageBox::Yes ? wiz::id_yes : wiz::id_no;
        },
        fallback);
}

std::unique_ptr<QFileDialog> qt_wizard_host::make_file_dialog(const file_dialog_request& request,
                                                              QWidget* owner) {
    QStringList filters;
    for (const file_filter& filter : request.filters) {
        // Each filter reads "description (pattern)", e.g. "Oracle Dump Files (.dmp) (*.dmp)"; the
        // pattern still drives matching while HideNameFilterDetails keeps it out of view.
        filters << QStringLiteral("%1 (%2)").arg(to_qstring(filter.description),
                                                 to_qstring(filter.pattern));
    }
    auto dialog = std::make_unique<QFileDialog>(owner, to_qstring(request.title));
    // The lookups below by object name (fileTypeCombo, treeView, splitter, sidebar) target Qt's
    // own widget-based dialog; each tolerates a null result.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // The descriptions name their pattern already ("Oracle Dump Files (.dmp)").
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setNameFilters(filters);
    dialog->setViewMode(QFileDialog::Detail);
    const QString initial = to_qstring(request.initial_path);
    if (!initial.isEmpty()) {
        const QFileInfo info(initial);
        // The initial path splits into folder and file name; a relative path resolves against the
        // current directory.
        dialog->setDirectory(info.absolutePath());
        dialog->selectFile(info.fileName());
    }
    // The filter of the kind the initial name has ("run.json" starts on the JSON filter).
    const QString initial_suffix = QFileInfo(initial).suffix();
    std::vector<QString> extensions;
    for (const file_filter& filter : request.filters) {
        extensions.push_back(to_qstring(filter.extension()));
        // Every filter whose extension equals the suffix, ignoring case, is selected in turn, so
        // among duplicates the last wins. extensions gets one entry per filter, keeping its
        // indexes aligned with filters.
        if (!initial_suffix.isEmpty() &&
            extensions.back().compare(initial_suffix, Qt::CaseInsensitive) == 0) {
            dialog->selectNameFilter(filters[static_cast<int>(extensions.size() - 1)]);
        }
    }
    if (request.save) {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        // A name typed without an extension gets that of the filter shown: "run" under "JSON
        // report (*.json)" is saved as run.json. Under a filter that names no single extension
        // the shell appends the request's default one. The filter is followed by its place in
        // the list: the texts the dialog reports are shortened (HideNameFilterDetails).
        auto follow = [dialog = dialog.get(), extensions](int at) {
            // An index out of range, e.g. -1 when the selected text is not in filters, clears the
            // default suffix.
            dialog->setDefaultSuffix(at >= 0 && static_cast<size_t>(at) < extensions.size()
                                         ? extensions[static_cast<size_t>(at)]
                                         : QString());
        };
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        // The first suffix comes from the combo's index, or else from finding the selected
        // filter's text in filters.
        follow(types != nullptr ? types->currentIndex()
                                : static_cast<int>(filters.indexOf(dialog->selectedNameFilter())));
        if (types != nullptr)
            QObject::connect(types, &QComboBox::currentIndexChanged, dialog.get(), follow);
    } else {
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(request.multiple ? QFileDialog::ExistingFiles
                                             : QFileDialog::ExistingFile);
    }
    // Wide enough for the size, type and date columns and the places beside them: the columns
    // take the width of their texts, the name column the rest.
    const QFontMetrics metrics(dialog->font());
    // Width is the larger of 760 pixels and 110 'x' advances, e.g. 8-pixel x gives 880; height
    // stays 480.
    dialog->resize(std::max(760, metrics.horizontalAdvance(QLatin1Char('x')) * 110), 480);
    if (auto* files = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = files->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        // Column 0, the name, takes the remaining width; the other columns fit their contents.
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    // The places as wide as their names, up to two fifths of the dialog.
    auto* splitter = dialog->findChild<QSplitter*>(QStringLiteral("splitter"));
    auto* places = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
    if (splitter != nullptr && places != nullptr) {
        const int frame =
            places->frameWidth() * 2 + places->style()->pixelMetric(QStyle::PM_ScrollBarExtent) / 2;
        // Example: widest place 150, frame 2*1+8 = 10, dialog 880: min(160, 352) = 160, leaving
        // 720 to the file list.
        const int width = std::min(places->sizeHintForColumn(0) + frame, dialog->width() * 2 / 5);
        splitter->setSizes({width, dialog->width() - width});
    }
    return dialog;
}

std::optional<std::u16string> qt_wizard_host::file_dialog(const file_dialog_request& request) {
    std::unique_ptr<QFileDialog> dialog = make_file_dialog(request, owner());
    // Cancel, or acceptance with nothing selected, gives nullopt.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    if (!request.multiple)
        return from_qstring(dialog->selectedFiles().first());
    std::vector<std::u16string> paths;
    for (const QString& file : dialog->selectedFiles()) paths.push_back(from_qstring(file));
    // Several selected files are merged into one string by ora_dump_paths::join.
    return ora_dump_paths::join(paths);
}

int qt_wizard_host::run_dialog(wizard_dialog& dialog) {
    // Closing answer per dialog kind: Abort for error_continue, OK for error_ex, Cancel for the
    // rest.
    int fallback = wiz::id_cancel;
    if (dialog.which() == wizard_dialog::kind::error_continue)
        fallback = wiz::dlg_abort;
    if (dialog.which() == wizard_dialog::kind::error_ex)
        fallback = wiz::id_ok;
    return on_ui_thread(
        [this, &dialog] {
            // The view lives on this lambda's stack, which is why on_ui_thread waits for a started
            // request even while closing.
            qt_dialog_view view(dialog, owner());
            return view.run();
        },
        fallback);
}

bool qt_wizard_host::open_help(const std::string& path, int topic) {
    QFile file(QString::fromStdString(path));
    // A missing or unreadable file gives false, and no help window is created.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    file.close();
    // The wizard's own viewer: a desktop without a browser still shows the help.
    if (m_help == nullptr) {
        m_help = new QDialog(owner());
        m_help->setWindowTitle(QStringLiteral("Veltrane Help"));
        m_help->setObjectName(QStringLiteral("help"));
        auto* browser = new QTextBrowser;
        browser->setOpenExternalLinks(true);
        auto* close = new QPushButton(QStringLiteral("&Close"));
        connect(close, &QPushButton::clicked, m_help.data(), &QDialog::close);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        buttons->addWidget(close);
        auto* layout = new QVBoxLayout(m_help);
        layout->addWidget(browser, 1);
        layout->addLayout(buttons);
        m_help->resize(640, 520);
    }
    // Found by type: the help window holds a single QTextBrowser.
    auto* browser = m_help->findChild<QTextBrowser*>();
    const QUrl url = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath());
    // The page reloads only when the file changes; repeated requests just move to an anchor.
    if (browser->source() != url)
        browser->setSource(url);
    // Topic 12 scrolls to "topic-12"; help_default scrolls to "top".
    browser->scrollToAnchor(topic != wiz::help_default ? QStringLiteral("topic-%1").arg(topic)
                                                       : QStringLiteral("top"));
    m_help->show();
    m_help->raise();
    m_help->activateWindow();
    return true;
}

void qt_wizard_host::start_timer(int period_ms) {
    // Queued so the timer starts on this object's thread; re-checking timer_active when it runs
    // drops a start the shell cancelled meanwhile.
    QMetaObject::invokeMethod(
        this,
        [this, period_ms] {
            if (wizard_shell* shell = wizard_shell::instance_if_any()) {
                if (shell->timer_active())
                    m_timer.start(period_ms);
            }
        },
        Qt::QueuedConnection);
}

void qt_wizard_host::stop_timer() {
    m_timer.stop();
}

void qt_wizard_host::sheet_changed() {
    if (m_sheet != nullptr)
        m_sheet->sync();
}

void qt_wizard_host::close_wizard(int result) {
    // Workers are released so none stays blocked on a dialog that will not come, and the timer
    // stops so no tick follows the end.
    release_workers();
    m_timer.stop();
    if (m_sheet != nullptr)
        m_sheet->end(result);
}

void qt_wizard_host::end_process(int status) {
    // std::_Exit ends the process at once: no destructors, atexit handlers or stream flushes run.
    std::_Exit(status);
}

void qt_wizard_host::beep() {
    QApplication::beep();
}

int32_t qt_wizard_host::text_extent(const std::u16string& text) {
    // Pixel width in the application's default font, not the font of any one widget.
    return QFontMetrics(QApplication::font()).horizontalAdvance(to_qstring(text));
}

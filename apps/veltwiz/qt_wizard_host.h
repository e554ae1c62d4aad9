// qt_wizard_host: the wizard_host of the real program, over Qt widgets.
//
// Message boxes, file dialogs and the modal dialogs are Qt dialogs owned by the sheet's window
// (or by none before the sheet exists); the help opens in a help window of the wizard's own (no
// browser needed); the timer is a QTimer whose ticks go to the shell; the sheet mirrors the
// shell whenever it changes.
//
// Created first by the entry point and destroyed last. It lives on the user-interface thread. A
// worker that asks for a message box or a dialog has the request queued to that thread and
// waits for the answer, which comes back as a plain value; once the wizard closes, waiting and
// new requests are answered at once with the cancel answer (No, Abort), so that a worker being
// stopped cannot wait for a window that will never come. A request already on the screen is
// finished first.
#pragma once

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "apps/veltwiz/wizard_host.h"

class qt_wizard_sheet;

// Runs a handler of the user-interface thread; a toolkit error that escapes it (an internal
// error, a failure to start a worker) goes to the error handler instead of into Qt's event loop,
// which cannot carry exceptions.
void run_guarded(const std::function<void()>& handler);

class qt_wizard_host : public QObject, public wizard_host {
public:
    qt_wizard_host();
    ~qt_wizard_host() override;

    void set_sheet(qt_wizard_sheet* sheet) { m_sheet = sheet; }

    int message_box(const message_box_request& request) override;
    std::optional<std::u16string> file_dialog(const file_dialog_request& request) override;
    int run_dialog(wizard_dialog& dialog) override;
    bool open_help(const std::string& path, int topic) override;
    void start_timer(int period_ms) override;
    void stop_timer() override;
    void sheet_changed() override;
    void close_wizard(int result) override;
    void end_process(int status) override;
    void beep() override;
    int32_t text_extent(const std::u16string& text) override;

    // From now on, workers' requests are answered at once (see above).
    void release_workers();

    // The window of a message box, not yet shown.
    static std::unique_ptr<QMessageBox> make_message_box(const message_box_request& request,
                                                         QWidget* owner);
    // The window of a file dialog, not yet shown, sized so that its texts show whole.
    static std::unique_ptr<QFileDialog> make_file_dialog(const file_dialog_request& request,
                                                         QWidget* owner);
    QWidget* owner() const;
    // The help window once help was opened (it stays for the next request).
    QDialog* help_window() const { return m_help.data(); }

private:
    // Runs `work` on the user-interface thread and returns its answer; `fallback` once the
    // wizard is closing.
    int on_ui_thread(const std::function<int()>& work, int fallback);

    qt_wizard_sheet* m_sheet = nullptr;
    QPointer<QDialog> m_help;
    QTimer m_timer;
    std::mutex m_mutex;
    std::condition_variable m_answered;
    bool m_closing = false;  // guarded by m_mutex
};

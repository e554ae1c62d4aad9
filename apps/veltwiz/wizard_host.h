// wizard_host: what the wizard's logic asks of the desktop: message boxes, file dialogs, modal
// dialogs, the help viewer, the progress timer, the sheet's window and the end of the process.
//
// The Qt layer implements it over real widgets; the tests implement it with scripted answers.
// The logic never touches a widget: it changes the state of its pages and dialogs and tells the
// host (sheet_changed) so that the host can show it.
//
// Threads: message_box, run_dialog and start_timer may be called from the conversion or dump
// worker; an implementation shows the dialog on its user-interface thread and returns the
// answer as a value, and once the wizard is closing it answers at once with the cancel answer
// (Abort, No) so that a worker being stopped never waits for a user. Everything else is called
// on the user-interface thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "apps/veltwiz/wizard_ids.h"

class wizard_dialog;

struct file_filter {
    std::u16string description;
    std::u16string pattern;

    // The one extension the pattern names, without its dot ("*.html" gives "html"); empty for
    // a pattern that names none or several ("*.*", "*.sql;*.txt").
    std::u16string extension() const {
        if (pattern.size() < 3 || pattern.compare(0, 2, u"*.") != 0)
            return {};
        std::u16string extension = pattern.substr(2);
        return extension.find_first_of(u"*?;. ") == std::u16string::npos ? extension
                                                                         : std::u16string();
    }
};

struct file_dialog_request {
    bool save = false;
    std::u16string title;
    std::vector<file_filter> filters;
    // The initial folder and name.
    std::u16string initial_path;
    // Save dialogs: appended to a chosen name that ends neither with it nor with the extension
    // of one of the filters (by the shell, not the host).
    std::u16string default_extension;
    // Open dialogs: several files may be chosen (the files of a Data Pump dump set); they come
    // back as one source setting (ora_dump_paths::join).
    bool multiple = false;
};

struct message_box_request {
    std::u16string caption;
    std::u16string text;
    wiz::box_icon icon = wiz::box_icon::information;
    // A question: Yes and No buttons; otherwise OK alone.
    bool yes_no = false;
    bool default_no = false;
    // Owned by the sheet's window (the shell is initialized) or by none.
    bool owned_by_sheet = false;
};

class wizard_host {
public:
    wizard_host() = default;
    wizard_host(const wizard_host&) = delete;
    wizard_host& operator=(const wizard_host&) = delete;
    virtual ~wizard_host() = default;

    // Shows a modal message box; returns wiz::id_ok, wiz::id_yes or wiz::id_no. Any thread.
    virtual int message_box(const message_box_request& request) = 0;
    // A modal open-file or save-file dialog; the chosen path, or none when the user cancelled.
    virtual std::optional<std::u16string> file_dialog(const file_dialog_request& request) = 0;
    // Shows `dialog` modally: calls its on_init, passes clicks to its on_command until one of
    // them ends it, and returns its result. Any thread; `dialog` stays the caller's.
    virtual int run_dialog(wizard_dialog& dialog) = 0;
    // Shows the help file (an existing file) at a topic (0: its start); false when it cannot be
    // read.
    virtual bool open_help(const std::string& path, int topic) = 0;
    // The shell's progress timer: ticks reach wizard_shell::timer_tick on the user-interface
    // thread. start_timer may be called from a worker.
    virtual void start_timer(int period_ms) = 0;
    virtual void stop_timer() = 0;
    // The current page, the buttons or a control changed.
    virtual void sheet_changed() = 0;
    // The wizard ends with `result` (1 Finish, 0 Cancel).
    virtual void close_wizard(int result) = 0;
    // Ends the process at once (after an internal error).
    virtual void end_process(int status) = 0;
    // The system's exclamation sound.
    virtual void beep() {}
    // The width of a list item, for the horizontal scroll extent of the table lists.
    virtual int32_t text_extent(const std::u16string& text) {
        return static_cast<int32_t>(text.size());
    }
};

// wizard_shell: the wizard's frame as logic: the sheet of pages and its navigation, the buttons,
// the progress timer, the message boxes, the help file, the file dialogs and the list of errors
// that the last page shows.
//
// One per process (single-instance pattern), created by the program after the converter and
// destroyed before it; it owns the pages. The host (wizard_host) shows what the shell decides:
// the Qt layer mirrors the current page and the buttons in its window, the tests read them.
//
// Threads: navigation, the buttons, help and the file dialogs belong to the user-interface
// thread. error, message, question, set_timer and add_error may also be called from a worker
// (the dump open and the conversion report through the error handler and start the timer); the
// error list is guarded by a lock and read through a copy.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "apps/veltwiz/wizard_host.h"
#include "apps/veltwiz/wizard_ids.h"
#include "toolkit/tk_single_instance.h"

class wizard_page;

struct sheet_buttons {
    bool back_shown = false;
    bool next_shown = true;
    bool finish_shown = false;
    bool back = false;
    bool next = true;
    bool finish = false;
    bool cancel = true;
    bool help = true;
};

class wizard_shell : public tk_single_instance<wizard_shell> {
public:
    // The error list holds at most this many messages.
    static constexpr size_t max_errors = 20;
    static constexpr int timer_id = 0x10000;

    // `host` must outlive the shell.
    wizard_shell(wizard_host& host, std::u16string title);
    // Trace "wizard_shell::dtor": stops the timer, destroys the pages.
    ~wizard_shell();

    wizard_host& host() { return m_host; }
    const std::u16string& title() const { return m_title; }

    // Pages, in sheet order; the shell owns them.
    void add_page(std::unique_ptr<wizard_page> page);
    wizard_page* page(int id) const;
    const std::vector<std::unique_ptr<wizard_page>>& pages() const { return m_pages; }
    // Destroys the pages (a progress page stops its worker first).
    void destroy_pages();

    // Shows the first page.
    void start();
    // The current page, nullptr before start().
    wizard_page* current() const;
    int current_id() const;

    // The sheet's buttons. Pressing a disabled or hidden button does nothing.
    void press_next();
    void press_back();
    void press_finish();
    // Cancel: the page asks; true when the wizard ends.
    bool press_cancel();
    // Escape and the window's close button: Finish where Finish is offered (the last page, where
    // nothing is left to ask), Cancel elsewhere; true when the wizard ends.
    bool press_close();
    // The Help button and F1.
    void press_help();
    // A tick of the progress timer: forwarded to the current page.
    void timer_tick();
    // Shows the page `id` without asking the current one (the progress pages move on so).
    void set_cur_sel(int id);

    bool closed() const { return m_closed; }
    // 1 after Finish, 0 after Cancel.
    int result() const { return m_result; }
    // The program's exit status for the way the wizard ended: 0 after Finish, 1 after Cancel,
    // also when Cancel stopped the conversion and the wizard then ended on the last page.
    int exit_status() const { return m_closed && m_result == 1 && !m_b_run_cancelled ? 0 : 1; }
    // The user stopped the conversion with Cancel (the last page then gives its account).
    void note_run_cancelled() { m_b_run_cancelled = true; }

    // wizard_page::OnSetActive: Next only on the first page, Finish only on the last, else Back
    // and Next.
    void set_wizard_buttons(bool first, bool last);
    // Trace "wizard_shell::enable_button(%08X)".
    void enable_button(wiz::sheet_button button, bool enable);
    const sheet_buttons& buttons() const { return m_buttons; }

    // The progress timer. Starting it while it runs is an assertion failure. Any thread.
    void set_timer(int period_ms);
    void kill_timer();
    bool timer_active() const { return m_timer_active.load(); }

    // Trace "wizard_shell::is_initialized": true once the first page was shown.
    static bool is_initialized();
    void set_initialized() { m_initialized.store(true); }

    // Message boxes: the title and " Error", " Message" or " Question" as caption once the
    // shell is initialized, otherwise "Error", "Message" or "Question". error also traces the
    // text at level 3. question answers true for Yes. Any thread.
    void error(const std::u16string& text);
    void error(const std::string& narrow_text);
    void message(const std::u16string& text);
    bool question(const std::u16string& text, bool default_no);
    // The caption of error dialogs: the title and " Error" once initialized, else "Error".
    static std::u16string error_dialog_title();

    // Opens the help file at a topic (the first of help_places that exists), or says in an error
    // box where it looked, or that the file cannot be read.
    void display_help(int topic = wiz::help_default);
    std::string help_path() const;
    // Where the help of the program at `program` may be, in the order it is looked for: beside
    // the program (the build folder), in share/doc/veltrane under the program's prefix, in the
    // documentation folder of the installation the program was built for.
    static std::vector<std::string> help_places(const std::string& program);
    // Tests point the help elsewhere.
    void set_help_path(std::string path) { m_help_path = std::move(path); }

    // The file dialogs. The current folder is restored afterwards; a save dialog appends the
    // default extension (with its dot) to a name that ends neither with it nor with the
    // extension of one of its filters (file_filter::extension). An open dialog with
    // `multiple` lets several files be chosen (file_dialog_request::multiple).
    std::optional<std::u16string> open_file(const std::vector<file_filter>& filters,
                                            const std::u16string& title,
                                            const std::u16string& initial_path,
                                            bool multiple = false);
    std::optional<std::u16string> save_file(const std::vector<file_filter>& filters,
                                            const std::u16string& title,
                                            const std::u16string& initial_path,
                                            const std::u16string& default_extension);

    // The error list: a message is added while the list holds fewer than max_errors. Any
    // thread.
    void add_error(const std::string& message);
    std::vector<std::string> errors() const;
    // Every message added, also those beyond the list's limit.
    size_t error_count() const;
    // Empties the list and its count: the reading of a dump starts a new account, so that the
    // last page lists the errors of the dump it converted, not those of a dump read before.
    void clear_errors();

private:
    void activate(size_t index);
    void go_to(int target, int direction);
    int index_of(int id) const;

    wizard_host& m_host;
    std::u16string m_title;
    std::vector<std::unique_ptr<wizard_page>> m_pages;
    int m_current = -1;
    sheet_buttons m_buttons;
    std::atomic<bool> m_timer_active{false};
    std::atomic<bool> m_initialized{false};
    bool m_closed = false;
    int m_result = 0;
    bool m_b_run_cancelled = false;
    std::string m_help_path;
    mutable std::mutex m_errors_mutex;
    std::vector<std::string> m_errors;  // guarded by m_errors_mutex
    size_t m_error_count = 0;           // guarded by m_errors_mutex
};

// The profile files' extension and the file-dialog filter for them.
extern const char16_t* const k_profile_extension;
std::vector<file_filter> profile_filter();
// Splits a filter text whose strings are separated by `separator` into description and
// pattern pairs ("Profile Files (.vlt)X*.vltX..." with 'X').
std::vector<file_filter> split_filter(const std::u16string& text, char16_t separator);

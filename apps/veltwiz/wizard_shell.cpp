/*
 * Keeps the wizard's sheet state, including the owned pages, the current index, the button flags
 * and the closed and result flags, and reports every visible change to the host through
 * sheet_changed or close_wizard. Navigation asks the current page for a target, and go_to turns it
 * into an index that activate shows. The timer flag is atomic and the error list is guarded by a
 * mutex, because workers start the timer and add errors. Message boxes take their caption from the
 * singleton's title once the first page was shown. The help and file-dialog helpers build requests
 * for the host, and save_file adjusts the chosen name.
 */
#include "apps/veltwiz/wizard_shell.h"

#include "apps/veltwiz/wizard_page.h"
#include "toolkit/tk_dir_keeper.h"
#include "toolkit/tk_exception.h"
#include "toolkit/tk_file_name.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_path.h"
#include "toolkit/tk_text.h"

const char16_t* const k_profile_extension = u"vlt";

// A trailing piece with no separator after it is dropped, and so is an unpaired last piece. For
// "AX*.aXB" with 'X', the result is one pair ("A", "*.a").
std::vector<file_filter> split_filter(const std::u16string& text, char16_t separator) {
    std::vector<std::u16string> pieces;
    std::u16string piece;
    for (char16_t c : text) {
        if (c == separator) {
            pieces.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    std::vector<file_filter> filters;
    for (size_t i = 0; i + 1 < pieces.size(); i += 2) {
        filters.push_back({pieces[i], pieces[i + 1]});
    }
    return filters;
}

std::vector<file_filter> profile_filter() {
    const std::u16string extension = k_profile_extension;
    // With the extension "vlt", the separators yield two pairs: "Profile Files (.vlt)" with
    // "*.vlt", and "All Files (*.*)" with "*.*".
    const std::u16string text = tk_wformat(512, u"Profile Files (.%s)X*.%sXAll Files (*.*)X*.*X",
                                           extension.c_str(), extension.c_str());
    return split_filter(text, u'X');
}

wizard_shell::wizard_shell(wizard_host& host, std::u16string title)
    : m_host(host), m_title(std::move(title)) {
    tk_trace(2, "wizard_shell::ctor");
}

wizard_shell::~wizard_shell() {
    tk_trace(2, "wizard_shell::dtor");
    // The timer is stopped before the pages go, so no tick reaches a destroyed page.
    kill_timer();
    destroy_pages();
}

void wizard_shell::add_page(std::unique_ptr<wizard_page> page) {
    TK_ASSERT(page != nullptr);
    // Page identifiers must be unique, because page, set_cur_sel and go_to find a page by its
    // first match.
    TK_ASSERT(index_of(page->id()) < 0);
    m_pages.push_back(std::move(page));
}

void wizard_shell::destroy_pages() {
    // The last page first, as the sheet destroys them; a progress page ends its worker.
    while (!m_pages.empty()) m_pages.pop_back();
    // Resetting the index makes current return nullptr, so every press is ignored afterwards.
    m_current = -1;
}

int wizard_shell::index_of(int id) const {
    for (size_t i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i]->id() == id)
            return static_cast<int>(i);
    }
    return -1;
}

wizard_page* wizard_shell::page(int id) const {
    const int index = index_of(id);
    return index < 0 ? nullptr : m_pages[static_cast<size_t>(index)].get();
}

wizard_page* wizard_shell::current() const {
    return m_current < 0 ? nullptr : m_pages[static_cast<size_t>(m_current)].get();
}

int wizard_shell::current_id() const {
    const wizard_page* page = current();
    return page == nullptr ? 0 : page->id();
}

void wizard_shell::start() {
    TK_ASSERT(!m_pages.empty());
    activate(0);
}

void wizard_shell::activate(size_t index) {
    TK_ASSERT(index < m_pages.size());
    m_current = static_cast<int>(index);
    // first and last come from the index. With eight pages, index 0 is first and index 7 is last.
    m_pages[index]->on_set_active(index == 0, index + 1 == m_pages.size());
    m_host.sheet_changed();
}

void wizard_shell::go_to(int target, int direction) {
    if (target == wiz::stay) {
        m_host.sheet_changed();
        return;
    }
    int index = 0;
    if (target == wiz::neighbour) {
        // On index 3, Back with wiz::neighbour gives index 2. A move past either end only
        // refreshes the host and leaves the current page as it is.
        index = m_current + direction;
        if (index < 0 || index >= static_cast<int>(m_pages.size())) {
            m_host.sheet_changed();
            return;
        }
    } else {
        index = index_of(target);
        // An explicit target must be a page that was added.
        TK_ASSERT(index >= 0);
    }
    activate(static_cast<size_t>(index));
}

void wizard_shell::press_next() {
    wizard_page* page = current();
    // Next does nothing when the button is hidden or disabled, or once the wizard has closed.
    if (page == nullptr || m_closed || !m_buttons.next_shown || !m_buttons.next)
        return;
    go_to(page->on_next(), 1);
}

void wizard_shell::press_back() {
    wizard_page* page = current();
    if (page == nullptr || m_closed || !m_buttons.back_shown || !m_buttons.back)
        return;
    go_to(page->on_back(), -1);
}

void wizard_shell::press_finish() {
    if (current() == nullptr || m_closed || !m_buttons.finish_shown || !m_buttons.finish)
        return;
    m_closed = true;
    m_result = 1;
    m_host.close_wizard(m_result);
}

bool wizard_shell::press_cancel() {
    wizard_page* page = current();
    if (page == nullptr || m_closed || !m_buttons.cancel)
        return false;
    // When the page declines to end the wizard, the host refreshes, and the sheet stays open with
    // its timer running.
    if (!page->on_cancel()) {
        m_host.sheet_changed();
        return false;
    }
    m_closed = true;
    m_result = 0;
    // Stopping the timer before close_wizard means no tick reaches the page after the wizard
    // ended.
    kill_timer();
    m_host.close_wizard(m_result);
    return true;
}

bool wizard_shell::press_close() {
    if (m_buttons.finish_shown && m_buttons.finish) {
        press_finish();
        // The result of press_close follows press_finish, which closes whenever Finish is shown
        // and enabled on a current page.
        return m_closed;
    }
    return press_cancel();
}

void wizard_shell::press_help() {
    wizard_page* page = current();
    if (page == nullptr || !m_buttons.help)
        return;
    page->help();
    m_host.sheet_changed();
}

void wizard_shell::timer_tick() {
    wizard_page* page = current();
    // A tick that arrives after kill_timer finds the flag false and is dropped.
    if (page == nullptr || m_closed || !m_timer_active.load())
        return;
    page->on_timer();
    m_host.sheet_changed();
}

void wizard_shell::set_cur_sel(int id) {
    const int index = index_of(id);
    TK_ASSERT(index >= 0);
    activate(static_cast<size_t>(index));
}

void wizard_shell::set_wizard_buttons(bool first, bool last) {
    // When one page is both first and last, only Finish shows. Each call also re-enables exactly
    // the shown buttons, so buttons disabled on a previous page do not carry over. Cancel and Help
    // are left as they were.
    m_buttons.back_shown = !first && !last;
    m_buttons.next_shown = !last;
    m_buttons.finish_shown = last;
    m_buttons.back = m_buttons.back_shown;
    m_buttons.next = m_buttons.next_shown;
    m_buttons.finish = m_buttons.finish_shown;
}

void wizard_shell::enable_button(wiz::sheet_button button, bool enable) {
    tk_trace(2, "wizard_shell::enable_button(%08X)", static_cast<unsigned>(button));
    switch (button) {
        case wiz::sheet_button::back:
            m_buttons.back = enable;
            break;
        case wiz::sheet_button::next:
            m_buttons.next = enable;
            break;
        case wiz::sheet_button::finish:
            m_buttons.finish = enable;
            break;
        case wiz::sheet_button::cancel:
            m_buttons.cancel = enable;
            break;
        case wiz::sheet_button::help:
            m_buttons.help = enable;
            break;
    }
}

void wizard_shell::set_timer(int period_ms) {
    // exchange sets the flag and reads its old value in one step, so two threads cannot both start
    // the timer unnoticed.
    const bool was_active = m_timer_active.exchange(true);
    TK_ASSERT(!was_active);
    m_host.start_timer(period_ms);
}

void wizard_shell::kill_timer() {
    // Stops the host timer only if the flag was set, so a second call does nothing.
    if (m_timer_active.exchange(false))
        m_host.stop_timer();
}

bool wizard_shell::is_initialized() {
    tk_trace(2, "wizard_shell::is_initialized");
    // This is false when no shell exists yet, so boxes shown before the shell is built get the
    // plain caption.
    if (wizard_shell* shell = instance_if_any()) {
        tk_trace(2, "Singleton has been initialized");
        return shell->m_initialized.load();
    }
    tk_trace(2, "Before return false");
    return false;
}

namespace {

// The caption of a box: the title and the suffix while the shell is initialized.
message_box_request box(const std::u16string& text, const char16_t* suffix, wiz::box_icon icon) {
    message_box_request request;
    request.text = text;
    request.icon = icon;
    request.owned_by_sheet = wizard_shell::is_initialized();
    // With the title "T", an error box is captioned "T Error" once the first page was shown, and
    // "Error" before.
    request.caption = request.owned_by_sheet ? wizard_shell::instance().title() + u" " + suffix
                                             : std::u16string(suffix);
    return request;
}

}  // namespace

std::u16string wizard_shell::error_dialog_title() {
    return is_initialized() ? instance().title() + u" Error" : u"Error";
}

void wizard_shell::error(const std::u16string& text) {
    tk_wtrace(2, u"wizard_shell::error(%s)", text.c_str());
    tk_wtrace(3, u"%s", text.c_str());
    m_host.message_box(box(text, u"Error", wiz::box_icon::error));
}

void wizard_shell::error(const std::string& narrow_text) {
    error(tk_ansi_to_wide(narrow_text));
}

void wizard_shell::message(const std::u16string& text) {
    tk_wtrace(2, u"wizard_shell::message(%s)", text.c_str());
    m_host.message_box(box(text, u"Message", wiz::box_icon::information));
}

bool wizard_shell::question(const std::u16string& text, bool default_no) {
    message_box_request request = box(text, u"Question", wiz::box_icon::question);
    request.yes_no = true;
    request.default_no = default_no;
    // The question is true only when the host answers wiz::id_yes.
    return m_host.message_box(request) == wiz::id_yes;
}

std::vector<std::string> wizard_shell::help_places(const std::string& program) {
    tk_file_name name(program);
    name.set_extension("html");
    // The program path with its extension set to html is the first place.
    std::vector<std::string> places{name.full()};
    // Installed under any prefix: PREFIX/bin/veltwiz finds PREFIX/share/doc/veltrane.
    std::string folder = name.folder();
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    const size_t slash = folder.rfind('/');
    if (slash != std::string::npos) {
        places.push_back(folder.substr(0, slash + 1) + "share/doc/veltrane/" + name.name() +
                         ".html");
    }
#ifdef VELT_INSTALL_DOCDIR
    // A copied program: the help of the installed one.
    places.push_back(std::string(VELT_INSTALL_DOCDIR) + "/" + name.name() + ".html");
#endif
    return places;
}

std::string wizard_shell::help_path() const {
    if (!m_help_path.empty())
        return m_help_path;
    const std::vector<std::string> places = help_places(tk_get_module_path());
    for (const std::string& place : places) {
        if (tk_is_file_exist(place, 0))
            return place;
    }
    // When nothing exists, this returns the first place, so display_help's existence check fails
    // and it lists where it looked.
    return places.front();
}

void wizard_shell::display_help(int topic) {
    tk_trace(2, "wizard_shell::display_help(%d)", topic);
    const std::string path = help_path();
    if (!tk_is_file_exist(path, 0)) {
        std::string looked;
        for (const std::string& place :
             m_help_path.empty() ? help_places(tk_get_module_path()) : std::vector{path}) {
            looked += "\n" + place;
        }
        error("The help file veltwiz.html does not exist in any of these places:" + looked +
              "\nInstall Veltrane (its package puts the help in /usr/share/doc/veltrane), or "
              "run the wizard from the build folder.");
        return;
    }
    // An existing file that the host cannot open gets a separate message.
    if (!m_host.open_help(path, topic)) {
        error("The help file " + path +
              " cannot be read.\nCheck its permissions, or reinstall the program.");
    }
}

std::optional<std::u16string> wizard_shell::open_file(const std::vector<file_filter>& filters,
                                                      const std::u16string& title,
                                                      const std::u16string& initial_path,
                                                      bool multiple) {
    file_dialog_request request;
    request.title = title;
    request.filters = filters;
    request.initial_path = initial_path;
    request.multiple = multiple;
    // The keeper restores the current folder when it leaves scope, so the dialog's browsing does
    // not change the process's folder.
    tk_dir_keeper keeper(".");
    return m_host.file_dialog(request);
}

std::optional<std::u16string> wizard_shell::save_file(const std::vector<file_filter>& filters,
                                                      const std::u16string& title,
                                                      const std::u16string& initial_path,
                                                      const std::u16string& default_extension) {
    file_dialog_request request;
    request.save = true;
    request.title = title;
    request.filters = filters;
    request.initial_path = initial_path;
    request.default_extension = default_extension;
    std::optional<std::u16string> chosen;
    {
        tk_dir_keeper keeper(".");
        chosen = m_host.file_dialog(request);
    }
    // A cancelled dialog, an empty name or no default extension returns the choice unchanged.
    if (!chosen || chosen->empty() || default_extension.empty())
        return chosen;
    auto ends_with = [&chosen](const std::u16string& suffix) {
        return chosen->size() >= suffix.size() &&
               tk_equal_nocase(std::u16string_view(*chosen).substr(chosen->size() - suffix.size()),
                               suffix);
    };
    const std::u16string suffix =
        default_extension[0] == u'.' ? default_extension : u"." + default_extension;
    // The comparison ignores case. With ".json", "Report.JSON" is kept, while "report" becomes
    // "report.json", unless a filter's extension matches the name.
    if (ends_with(suffix))
        return chosen;
    // A dialog that offers several kinds of file (an HTML or a JSON report) keeps the kind the
    // name asks for.
    for (const file_filter& filter : filters) {
        const std::u16string extension = filter.extension();
        if (!extension.empty() && ends_with(u"." + extension))
            return chosen;
    }
    *chosen += suffix;
    return chosen;
}

void wizard_shell::add_error(const std::string& message) {
    std::lock_guard<std::mutex> lock(m_errors_mutex);
    // The count grows on every call, while the list keeps only the first max_errors messages.
    // After 25 errors, the count is 25 and the list holds 20.
    ++m_error_count;
    if (m_errors.size() < max_errors)
        m_errors.push_back(message);
}

void wizard_shell::clear_errors() {
    std::lock_guard<std::mutex> lock(m_errors_mutex);
    m_errors.clear();
    m_error_count = 0;
}

size_t wizard_shell::error_count() const {
    std::lock_guard<std::mutex> lock(m_errors_mutex);
    return m_error_count;
}

std::vector<std::string> wizard_shell::errors() const {
    std::lock_guard<std::mutex> lock(m_errors_mutex);
    // Returns a copy under the lock, so the caller can read it while workers keep adding.
    return m_errors;
}

// The wizard's Qt layer on the offscreen platform: dialogs a worker raises through the Qt host,
// the sheet mirroring the page logic while the user steps through the pages, and handlers that
// fail inside Qt's event loop. Modal windows are answered by a timer on the user-interface
// thread, as a user would answer them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStyleOptionViewItem>
#include <QTextBrowser>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "apps/veltwiz/dlg_error_continue.h"
#include "apps/veltwiz/dlg_error_ex.h"
#include "apps/veltwiz/qt_control_binder.h"
#include "apps/veltwiz/qt_page_view.h"
#include "apps/veltwiz/qt_wizard_host.h"
#include "apps/veltwiz/qt_wizard_sheet.h"
#include "apps/veltwiz/sel_file_page.h"
#include "apps/veltwiz/sql_dump_page.h"
#include "apps/veltwiz/welcome_page.h"
#include "apps/veltwiz/wizard_ids.h"
#include "apps/veltwiz/wizard_program.h"
#include "apps/veltwiz/wizard_shell.h"
#include "converter/velt2sql_convertor.h"
#include "tests/support/program_run.h"
#include "tests/wizard/wizard_test_host.h"
#include "toolkit/error_handler.h"
#include "toolkit/tk_exception.h"

namespace {

// Runs the event loop until `done` answers true; false when `limit_ms` pass first.
bool spin_until(const std::function<bool()>& done, int limit_ms = 10000) {
    // Returns true at once when `done` already holds, before any event runs. With a predicate that
    // never holds, as in spin_until([] { return false; }, 100), it just runs the event loop for
    // about that long, and callers ignore its false result.
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit_ms)
            return false;
        // Each turn lets pending events run for at most 20 ms, which delivers requests queued for
        // this thread and the 10 ms ticks of a modal_answerer. It then sleeps 2 ms so the wait
        // does not keep a core busy. The limit is checked only between turns, so a run can
        // overshoot it by one turn.
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// The button of a window with this text, mnemonic markers left out.
QAbstractButton* find_button(QWidget& window, const QString& text) {
    // Takes the first match among all descendant buttons, hidden ones included, in the order
    // findChildren returns them. "&Abort" matches "Abort" because every '&' is removed before
    // comparing.
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (button->text().remove(QLatin1Char('&')) == text)
            return button;
    }
    return nullptr;
}

// Clicks the button labelled `text`. When none exists, the assertion fails and returns from this
// function only, so the caller goes on and the modal_answerer closes the window that was left
// open.
void click(QWidget& window, const QString& text) {
    QAbstractButton* button = find_button(window, text);
    ASSERT_NE(button, nullptr) << "no button " << text.toStdString();
    button->click();
}

// Waits on the user-interface thread for the next modal window and hands it to `answer`; it
// records on which thread the window lives and whether `waiting` still held when it showed.
class modal_answerer {
public:
    // The timer belongs to the thread that builds the answerer, which is the user-interface thread
    // in every test here. It ticks inside whatever event loop runs there, including the nested
    // loop of a modal window. It must be built before the call that opens the window, because a
    // request made on this thread blocks in that call until the window is answered.
    explicit modal_answerer(
        std::function<void(QWidget&)> answer, std::function<bool()> waiting = [] { return true; })
        : m_answer(std::move(answer)), m_waiting(std::move(waiting)) {
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            // QPointer turns null if the answer destroys the window, so the check after the answer
            // never touches a deleted widget.
            QPointer<QWidget> window = QApplication::activeModalWidget();
            // Until a visible modal window exists, a tick does nothing and the timer keeps polling
            // every 10 ms.
            if (window == nullptr || !window->isVisible())
                return;
            // Stopped before answering, so one answerer answers exactly one window, even if the
            // answer opens another one or runs a nested loop in which the timer could tick again.
            m_timer.stop();
            m_shown = true;
            // True only when the window belongs to the application's main thread and the tick
            // itself runs there, so a window built on a worker fails the check.
            m_on_ui_thread =
                window->thread() == qApp->thread() && QThread::currentThread() == qApp->thread();
            // Sampled at the moment the window is found. In the worker test the predicate is "the
            // worker has not finished", so true proves the worker was still blocked while its
            // window showed.
            m_waited = m_waiting();
            m_answer(*window);
            // An answer that failed its checks must not leave the test waiting for a window.
            if (window != nullptr && window->isVisible()) {
                m_left_open = true;
                window->close();
            }
        });
        // Polling starts at once, 10 ms apart. A window that never appears leaves shown() false,
        // and the timer runs until the answerer is destroyed.
        m_timer.start(10);
    }

    bool shown() const { return m_shown; }
    bool on_ui_thread() const { return m_on_ui_thread; }
    bool waited() const { return m_waited; }
    bool left_open() const { return m_left_open; }

private:
    std::function<void(QWidget&)> m_answer;
    std::function<bool()> m_waiting;
    QTimer m_timer;
    bool m_shown = false;
    bool m_on_ui_thread = false;
    bool m_waited = false;
    bool m_left_open = false;
};

// A request made on a worker thread; the answer is read once done() holds.
class worker_request {
public:
    // The thread starts in the constructor, so the request runs alongside the caller's event loop
    // from the first moment.
    explicit worker_request(std::function<int()> request)
        : m_thread([this, request = std::move(request)] {
              // The answer is stored before m_done turns true. Both are sequentially consistent
              // atomics, so a reader that sees done() also sees the answer; -1 means no answer
              // yet.
              m_answer = request();
              m_done = true;
          }) {}
    // Joining blocks until the request returns, so the host must have answered or released its
    // workers before the object goes away, or the test hangs here.
    ~worker_request() { m_thread.join(); }

    bool done() const { return m_done; }
    int answer() const { return m_answer; }

private:
    // Declared before m_thread, so both are initialized before the thread starts writing to them.
    std::atomic<bool> m_done{false};
    std::atomic<int> m_answer{-1};
    std::thread m_thread;
};

// The error handler's reports, in order; internal errors are recorded with level 2.
class recording_front_end : public error_front_end {
public:
    struct record {
        int32_t level;
        std::string text;
    };

    // Reports may come from a worker thread as well as from the user-interface thread, hence the
    // mutex around every access.
    void internal_error(const std::string& text) override { add({2, text}); }
    // The trailing flag of report is not kept; the tests compare only the level and the message.
    void report(error_handler&, int32_t level, const std::string& message, bool) override {
        add({level, message});
    }
    // Returns a copy taken under the lock, so the caller can read it while new reports arrive.
    std::vector<record> records() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_records;
    }

private:
    void add(record entry) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_records.push_back(std::move(entry));
    }

    mutable std::mutex m_mutex;
    std::vector<record> m_records;
};

// ---------------------------------------------------------------------------------------------
// Requests of a worker: shown on the user-interface thread while the worker waits.

struct worker_case {
    // Also turned into the test's name by the generator passed to INSTANTIATE_TEST_SUITE_P.
    const char* name;
    // Runs on the worker; returns the host's answer.
    std::function<int(qt_wizard_host&)> request;
    // Checks and answers the window on the user-interface thread.
    std::function<void(QWidget&)> answer;
    // The id that message_box or run_dialog must return, compared with what the worker received.
    int expected;
};

// Builds a yes/no question. default_no chooses which of the two buttons is the default, as the
// first two cases check.
message_box_request question(bool default_no) {
    message_box_request request;
    request.caption = u"Veltrane Question";
    request.text = u"Overwrite the script?";
    request.icon = wiz::box_icon::question;
    request.yes_no = true;
    request.default_no = default_no;
    return request;
}

// Checks the message box `window` with `check` and clicks its button `answer`.
void answer_box(QWidget& window, QMessageBox::StandardButton answer,
                const std::function<void(QMessageBox&)>& check = {}) {
    // qobject_cast yields null for any window that is not a QMessageBox. The failed assertion then
    // returns from answer_box without clicking, and the answerer closes the window and marks it
    // left open.
    auto* box = qobject_cast<QMessageBox*>(&window);
    ASSERT_NE(box, nullptr) << "the modal window is no message box";
    if (check)
        check(*box);
    // The box must offer the button asked for; button() returns null for a standard button the box
    // lacks.
    ASSERT_NE(box->button(answer), nullptr);
    box->button(answer)->click();
}

// Each case pairs what the worker asks with how the window is checked and answered, and with the
// id the host must hand back. The same cases also run on the user-interface thread itself.
const worker_case k_worker_cases[] = {
    {"a question answered Yes, No the default",
     [](qt_wizard_host& host) { return host.message_box(question(true)); },
     [](QWidget& window) {
         answer_box(window, QMessageBox::Yes, [](QMessageBox& box) {
             EXPECT_EQ(box.text(), QStringLiteral("Overwrite the script?"));
             EXPECT_EQ(box.windowTitle(), QStringLiteral("Veltrane Question"));
             EXPECT_EQ(box.standardButton(box.defaultButton()), QMessageBox::No);
         });
     },
     wiz::id_yes},
    {"a question answered No, Yes the default",
     [](qt_wizard_host& host) { return host.message_box(question(false)); },
     [](QWidget& window) {
         answer_box(window, QMessageBox::No, [](QMessageBox& box) {
             EXPECT_EQ(box.standardButton(box.defaultButton()), QMessageBox::Yes);
         });
     },
     wiz::id_no},
    {"an error box with line breaks",
     [](qt_wizard_host& host) {
         message_box_request request;
         request.caption = u"Error";
         // The request uses CR LF line breaks, and the answer checks that the box shows each one
         // as a single LF.
         request.text = u"Cannot open the file.\r\nCheck its name.";
         request.icon = wiz::box_icon::error;
         return host.message_box(request);
     },
     [](QWidget& window) {
         answer_box(window, QMessageBox::Ok, [](QMessageBox& box) {
             EXPECT_EQ(box.icon(), QMessageBox::Critical);
             EXPECT_EQ(box.text(), QStringLiteral("Cannot open the file.\nCheck its name."));
         });
     },
     wiz::id_ok},
    {"the continue-or-abort dialog answered Abort",
     [](qt_wizard_host& host) {
         // The dialog lives on the worker's stack. run_dialog blocks until the window is answered,
         // so the window never outlives it.
         dlg_error_continue dialog(u"ORDERS, record #17: bad value");
         const int answer = host.run_dialog(dialog);
         // Left unticked, the do-not-show mark stays false after the dialog closes.
         EXPECT_FALSE(dialog.do_not_show());
         return answer;
     },
     [](QWidget& window) {
         bool message_shown = false;
         for (const QLabel* label : window.findChildren<QLabel*>())
             message_shown |= label->text() == QStringLiteral("ORDERS, record #17: bad value");
         EXPECT_TRUE(message_shown);
         click(window, QStringLiteral("Abort"));
     },
     wiz::dlg_abort},
    {"the continue-or-abort dialog with its check box ticked",
     [](qt_wizard_host& host) {
         dlg_error_continue dialog(u"bad value");
         const int answer = host.run_dialog(dialog);
         EXPECT_TRUE(dialog.do_not_show());
         return answer;
     },
     [](QWidget& window) {
         // The first check box of the dialog is taken as its do-not-show box.
         auto* check = window.findChild<QCheckBox*>();
         ASSERT_NE(check, nullptr);
         check->click();
         // The logic sets the mark; the binder shows it.
         EXPECT_TRUE(check->isChecked());
         click(window, QStringLiteral("Continue"));
     },
     wiz::dlg_continue},
    {"the internal-error dialog answered OK",
     [](qt_wizard_host& host) {
         // The text holds a bare LF line break.
         dlg_error_ex dialog(u"Internal error: \ncode=41");
         return host.run_dialog(dialog);
     },
     [](QWidget& window) { click(window, QStringLiteral("OK")); }, wiz::id_ok},
};

class qt_host_workers : public ::testing::TestWithParam<worker_case> {};

TEST_P(qt_host_workers, a_window_a_worker_asks_for_is_shown_on_the_ui_thread_and_answered) {
    const worker_case& c = GetParam();
    qt_wizard_host host;
    std::unique_ptr<worker_request> worker;
    // The answerer starts before the worker exists. Its predicate reads false while `worker` is
    // still null, although no window can show before the worker asks.
    modal_answerer answerer(c.answer, [&worker] { return worker && !worker->done(); });
    worker = std::make_unique<worker_request>([&] { return c.request(host); });
    const bool done = spin_until([&] { return worker->done(); });
    // On a timeout the worker is given its fallback answer, so the join in worker.reset() below
    // cannot hang.
    if (!done)
        host.release_workers();
    // Read before reset(), which joins the thread.
    const int answer = worker->answer();
    worker.reset();
    EXPECT_TRUE(done) << "the worker never received its answer";
    EXPECT_EQ(answer, c.expected);
    EXPECT_TRUE(answerer.shown());
    EXPECT_FALSE(answerer.left_open());
    EXPECT_TRUE(answerer.on_ui_thread());
    EXPECT_TRUE(answerer.waited()) << "the worker went on before the window was answered";
}

// Here the host is called on the user-interface thread, so the call itself opens the window and
// runs its loop, and the answerer's timer answers it inside that loop.
TEST_P(qt_host_workers, a_request_on_the_ui_thread_itself_is_shown_at_once) {
    const worker_case& c = GetParam();
    qt_wizard_host host;
    modal_answerer answerer(c.answer);
    int answer = -1;
    // A thrown exception becomes a test failure that names it, instead of ending the whole run.
    try {
        answer = c.request(host);
    } catch (const std::exception& error) {
        FAIL() << error.what();
    }
    EXPECT_EQ(answer, c.expected);
    EXPECT_TRUE(answerer.shown());
    EXPECT_FALSE(answerer.left_open());
}

INSTANTIATE_TEST_SUITE_P(cases, qt_host_workers, ::testing::ValuesIn(k_worker_cases),
                         [](const ::testing::TestParamInfo<worker_case>& info) {
                             // Test names may hold only letters, digits and underscores, so every
                             // other character becomes '_'. For example, "a question answered Yes,
                             // No the default" is named "a_question_answered_Yes__No_the_default".
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             }
                             return name;
                         });

// Once the wizard closes, workers get the cancel answer at once and nothing is shown.
struct release_case {
    const char* name;
    std::function<int(qt_wizard_host&)> request;
    // The answer expected without any window: id_no for a question, id_ok for a plain box and for
    // the internal-error dialog, and dlg_abort for the continue-or-abort dialog.
    int fallback;
};

const release_case k_release_cases[] = {
    {"a question", [](qt_wizard_host& host) { return host.message_box(question(false)); },
     wiz::id_no},
    {"an error box",
     [](qt_wizard_host& host) {
         message_box_request request;
         request.text = u"Cannot connect";
         return host.message_box(request);
     },
     wiz::id_ok},
    {"the continue-or-abort dialog",
     [](qt_wizard_host& host) {
         dlg_error_continue dialog(u"bad value");
         return host.run_dialog(dialog);
     },
     wiz::dlg_abort},
    {"the internal-error dialog",
     [](qt_wizard_host& host) {
         dlg_error_ex dialog(u"Internal error");
         return host.run_dialog(dialog);
     },
     wiz::id_ok},
};

// Waits for the worker without running the event loop: a host that needed the loop to answer
// would leave the worker waiting.
bool wait_without_events(const worker_request& worker, int limit_ms = 5000) {
    // Sleeps in 2 ms steps on this thread, so no event posted to the user-interface thread is
    // delivered while it waits.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (!worker.done() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return worker.done();
}

TEST(qt_host_release, requests_after_the_wizard_closed_get_the_cancel_answer) {
    for (const release_case& c : k_release_cases) {
        SCOPED_TRACE(c.name);
        qt_wizard_host host;
        // Released before the request is made, so the host must answer from the worker's side
        // without going through the event loop.
        host.release_workers();
        // Closes any window that shows anyway, so a wrong host cannot block the test; shown()
        // still records that it appeared.
        modal_answerer answerer([](QWidget& window) { window.close(); });
        worker_request worker([&] { return c.request(host); });
        const bool done = wait_without_events(worker);
        // Runs the loop for 100 ms after the answer, long enough for a window queued to the
        // user-interface thread to appear and be noticed.
        spin_until([] { return false; }, 100);
        EXPECT_TRUE(done);
        EXPECT_EQ(worker.answer(), c.fallback);
        EXPECT_FALSE(answerer.shown());
    }
}

TEST(qt_host_release, a_request_still_queued_when_the_wizard_closes_is_never_shown) {
    for (const release_case& c : k_release_cases) {
        SCOPED_TRACE(c.name);
        qt_wizard_host host;
        modal_answerer answerer([](QWidget& window) { window.close(); });
        // The request is issued while the host is not yet released, so it is queued for the
        // user-interface thread.
        worker_request worker([&] { return c.request(host); });
        // The request waits in the event queue: the loop does not run meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Without the event loop the queued request can be neither shown nor answered, so the
        // worker must still be blocked.
        EXPECT_FALSE(worker.done());
        // Released while the request still waits in the queue: the worker must now be answered
        // without the loop running.
        host.release_workers();
        const bool done = wait_without_events(worker);
        // If the host needed the loop, this lets the worker finish, so the join when `worker` is
        // destroyed at the end of the iteration does not hang. The test has already failed through
        // `done`.
        if (!done)
            spin_until([&] { return worker.done(); });
        // Delivers the stale queued request; the host must drop it rather than show a window for a
        // worker it has already answered.
        spin_until([] { return false; }, 100);
        EXPECT_TRUE(done);
        EXPECT_EQ(worker.answer(), c.fallback);
        EXPECT_FALSE(answerer.shown());
    }
}

// The sheet's own buttons by their text. The QWizard keeps its standard buttons (with the same
// texts) hidden beside them, so they are taken from the button layout, not searched by text.
QAbstractButton& sheet_button(qt_wizard_sheet& sheet, const char* text) {
    // Only the three custom buttons, Cancel and Help are searched, so "< Back", "Next >" and
    // "Finish" can be found only among the custom ones.
    for (QWizard::WizardButton which :
         {QWizard::CustomButton1, QWizard::CustomButton2, QWizard::CustomButton3,
          QWizard::CancelButton, QWizard::HelpButton}) {
        QAbstractButton* button = sheet.button(which);
        if (button != nullptr && button->text().remove(QLatin1Char('&')) == QLatin1String(text))
            return *button;
    }
    // Thrown rather than asserted because the function returns a reference; gtest reports the
    // exception as a failure of the running test.
    throw std::runtime_error(std::string("the sheet has no button ") + text);
}

// ---------------------------------------------------------------------------------------------
// The sheet over the real program: it shows the shell's page and buttons at every step.

class qt_sheet : public ::testing::Test {
protected:
    void SetUp() override {
        // The private home is made first because the help path set below lies inside it.
        m_home = std::make_unique<wiz_test::private_home>();
        m_program = std::make_unique<wizard_program>(m_host);
        m_program->start({});
        shell().set_help_path(m_home->dir().file("veltwiz.html"));
        // The sheet is built over the started program's shell, given to the host and shown, all
        // before shell().start() brings up the first page.
        m_sheet = std::make_unique<qt_wizard_sheet>(shell());
        m_host.set_sheet(m_sheet.get());
        m_sheet->show();
        shell().start();
    }
    void TearDown() override {
        // Teardown runs in reverse order. Workers are released first, so no request waits on a
        // sheet about to go, and the host forgets the sheet before it is destroyed, so the host
        // keeps no dangling pointer.
        m_host.release_workers();
        m_host.set_sheet(nullptr);
        m_sheet.reset();
        // The program goes after the sheet built over its shell. m_host is declared before
        // m_program, so it outlives the program that was given it.
        m_program.reset();
        m_home.reset();
    }

    wizard_shell& shell() { return m_program->shell(); }
    QAbstractButton& sheet_button(const char* text) { return ::sheet_button(*m_sheet, text); }
    // A click on a control of the page the sheet shows.
    void click_control(int32_t id) {
        // The view for the page the sheet shows. Its binder maps a control id to the widget laid
        // out for it.
        qt_page_view* view = m_sheet->view(m_sheet->currentId());
        ASSERT_NE(view, nullptr);
        auto* button = qobject_cast<QAbstractButton*>(view->binder().widget(id));
        ASSERT_NE(button, nullptr);
        button->click();
    }
    // The sheet shows the page `id` and the buttons as the shell has them.
    void expect_mirrors(int id) {
        // Both the logic and the sheet must be on page `id`.
        EXPECT_EQ(shell().current_id(), id);
        EXPECT_EQ(m_sheet->currentId(), id);
        const sheet_buttons& state = shell().buttons();
        // Cancel and Help are expected to be shown on every page; only their enabled state follows
        // the shell.
        const struct {
            const char* text;
            bool shown;
            bool enabled;
        } buttons[] = {{"< Back", state.back_shown, state.back},
                       {"Next >", state.next_shown, state.next},
                       {"Finish", state.finish_shown, state.finish},
                       {"Cancel", true, state.cancel},
                       {"Help", true, state.help}};
        for (const auto& b : buttons) {
            SCOPED_TRACE(b.text);
            // isVisibleTo measures visibility against the sheet, so the check holds whether or not
            // the sheet window itself is on screen.
            EXPECT_EQ(sheet_button(b.text).isVisibleTo(m_sheet.get()), b.shown);
            EXPECT_EQ(sheet_button(b.text).isEnabled(), b.enabled);
        }
    }

    std::unique_ptr<wiz_test::private_home> m_home;
    qt_wizard_host m_host;
    std::unique_ptr<wizard_program> m_program;
    std::unique_ptr<qt_wizard_sheet> m_sheet;
};

TEST_F(qt_sheet, next_and_back_walk_the_pages_the_logic_chooses) {
    struct step {
        const char* what;
        std::function<void()> act;
        int page;
    };
    // In the script scenario, Next leads from welcome to SQL dump to file selection. In the server
    // scenario, Next from welcome goes to page_mysql_settings. Back must retrace each path.
    const step steps[] = {
        {"the start", [] {}, wiz::page_welcome},
        {"the script scenario", [this] { click_control(wiz::ctl_dump_mode); }, wiz::page_welcome},
        {"Next", [this] { sheet_button("Next >").click(); }, wiz::page_sql_dump},
        {"Next", [this] { sheet_button("Next >").click(); }, wiz::page_sel_file},
        {"Back", [this] { sheet_button("< Back").click(); }, wiz::page_sql_dump},
        {"Back", [this] { sheet_button("< Back").click(); }, wiz::page_welcome},
        {"the server scenario", [this] { click_control(wiz::ctl_direct_mode); }, wiz::page_welcome},
        // A page the sheet has not shown, in place of the one it left by Back.
        {"Next", [this] { sheet_button("Next >").click(); }, wiz::page_mysql_settings},
        {"Back", [this] { sheet_button("< Back").click(); }, wiz::page_welcome},
    };
    // Each step acts first, then checks that the sheet mirrors the shell on the page named in the
    // trace.
    for (const step& s : steps) {
        SCOPED_TRACE(std::string(s.what) + " to page " + std::to_string(s.page));
        s.act();
        expect_mirrors(s.page);
    }
}

// A control the page logic declares but no layout places is a choice the user never sees.
TEST_F(qt_sheet, every_control_of_every_page_has_its_widget) {
    // Every page the shell holds must have a view in the sheet.
    for (const auto& page : shell().pages()) {
        qt_page_view* view = m_sheet->view(page->id());
        ASSERT_NE(view, nullptr) << page->id();
        for (const auto& [id, control] : page->controls().all()) {
            if (id == wiz::ctl_finish_button)
                continue;  // the sheet's own button, a focus target only
            EXPECT_NE(view->binder().widget(id), nullptr)
                << "page " << page->id() << ", control " << id;
        }
    }
}

TEST_F(qt_sheet, the_tables_loaded_at_once_box_keeps_to_its_range_and_reaches_the_page) {
    // set_cur_sel moves only the logic; sync brings the sheet to that page before its view is
    // read.
    shell().set_cur_sel(wiz::page_sel_file);
    m_sheet->sync();
    qt_page_view* view = m_sheet->view(wiz::page_sel_file);
    auto* jobs = qobject_cast<QSpinBox*>(view->binder().widget(wiz::ctl_jobs));
    ASSERT_NE(jobs, nullptr);
    // The spin box is limited to the range 1 through sel_file_page::max_jobs().
    EXPECT_EQ(jobs->minimum(), 1);
    EXPECT_EQ(jobs->maximum(), sel_file_page::max_jobs());
    // Setting the box to its maximum must carry the value through the binder into the page's
    // control state.
    jobs->setValue(jobs->maximum());
    EXPECT_EQ(shell().page(wiz::page_sel_file)->controls().value(wiz::ctl_jobs),
              sel_file_page::max_jobs());
}

TEST_F(qt_sheet, a_click_on_a_radio_button_is_decided_by_the_page) {
    qt_page_view* view = m_sheet->view(wiz::page_welcome);
    ASSERT_NE(view, nullptr);
    auto* direct = qobject_cast<QAbstractButton*>(view->binder().widget(wiz::ctl_direct_mode));
    auto* dump = qobject_cast<QAbstractButton*>(view->binder().widget(wiz::ctl_dump_mode));
    ASSERT_TRUE(direct != nullptr && dump != nullptr);
    const wizard_controls& controls = shell().page(wiz::page_welcome)->controls();
    // The order clicks each button while it is unchecked, and, with direct twice, once while it is
    // already checked. After every click exactly one button is checked, and both widgets agree
    // with the page's state.
    for (QAbstractButton* target : {dump, direct, direct, dump}) {
        target->click();
        EXPECT_TRUE(target->isChecked());
        EXPECT_EQ(direct->isChecked(), controls.checked(wiz::ctl_direct_mode));
        EXPECT_EQ(dump->isChecked(), controls.checked(wiz::ctl_dump_mode));
        EXPECT_NE(direct->isChecked(), dump->isChecked());
    }
}

TEST_F(qt_sheet, cancel_asks_and_closes_the_sheet_only_on_yes) {
    {
        // Each answerer lives in its own scope, so its timer stops before the next click.
        // Answering No must leave the sheet open on the welcome page.
        modal_answerer answerer([](QWidget& window) { answer_box(window, QMessageBox::No); });
        sheet_button("Cancel").click();
        EXPECT_TRUE(answerer.shown());
    }
    EXPECT_TRUE(m_sheet->isVisible());
    EXPECT_FALSE(shell().closed());
    expect_mirrors(wiz::page_welcome);
    {
        // Yes confirms the cancel: the shell closes and the sheet hides with result 0, which is
        // QDialog::Rejected.
        modal_answerer answerer([](QWidget& window) { answer_box(window, QMessageBox::Yes); });
        sheet_button("Cancel").click();
        EXPECT_TRUE(answerer.shown());
    }
    EXPECT_TRUE(shell().closed());
    EXPECT_FALSE(m_sheet->isVisible());
    EXPECT_EQ(m_sheet->result(), 0);
}

// QWizard::done() refuses to close for any result but Rejected unless validateCurrentPage()
// agrees, and the sheet refuses every move the shell did not order: Finish left the window open.
TEST_F(qt_sheet, finish_closes_the_sheet_with_exit_status_0) {
    // Jumps straight to the finish page, which must show Finish.
    shell().set_cur_sel(wiz::page_finish);
    expect_mirrors(wiz::page_finish);
    sheet_button("Finish").click();
    EXPECT_TRUE(shell().closed());
    EXPECT_FALSE(m_sheet->isVisible());
    // Result 1 is QDialog::Accepted.
    EXPECT_EQ(m_sheet->result(), 1);
    EXPECT_EQ(shell().exit_status(), 0);
}

TEST_F(qt_sheet, escape_finishes_on_the_last_page_and_asks_elsewhere) {
    // One key event is sent twice: on the welcome page Escape asks first, and on the finish page
    // it finishes.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    {
        modal_answerer answerer([](QWidget& window) { answer_box(window, QMessageBox::No); });
        QApplication::sendEvent(m_sheet.get(), &escape);
        EXPECT_TRUE(answerer.shown());
    }
    EXPECT_TRUE(m_sheet->isVisible());
    // On the finish page Escape is expected to close at once, so no answerer is set up.
    shell().set_cur_sel(wiz::page_finish);
    QApplication::sendEvent(m_sheet.get(), &escape);
    EXPECT_FALSE(m_sheet->isVisible());
    EXPECT_EQ(shell().exit_status(), 0);
}

TEST_F(qt_sheet, help_shows_the_topic_in_a_window_of_its_own_or_names_a_file_it_cannot_read) {
    // The help file sits at the path given to the shell in SetUp. The tall paragraphs put the
    // welcome heading far below the top.
    const std::string help = m_home->dir().file("veltwiz.html");
    write_text_file(help,
                    "<html><body><h1 id=\"top\">Help</h1><p style=\"height:3000px\">x</p>"
                    "<h2 id=\"topic-1014\">Welcome</h2><p style=\"height:3000px\">y</p>"
                    "</body></html>");
    sheet_button("Help").click();
    // The host keeps the help window it opened, so the test can reach it.
    QDialog* window = m_host.help_window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    auto* browser = window->findChild<QTextBrowser*>();
    ASSERT_NE(browser, nullptr);
    // The browser must have loaded the file's text, the welcome heading included.
    EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("Welcome")));
    window->close();

    // A help file that exists but cannot be read (here a folder): a box with its path.
    std::remove(help.c_str());
    // A folder under the help file's name: the path exists but cannot be read as a file.
    ASSERT_EQ(mkdir(help.c_str(), 0700), 0);
    // The box's text is captured inside the answer, while the box still exists.
    QString text;
    {
        modal_answerer answerer([&text](QWidget& box) {
            if (auto* message = qobject_cast<QMessageBox*>(&box))
                text = message->text();
            answer_box(box, QMessageBox::Ok);
        });
        sheet_button("Help").click();
        EXPECT_TRUE(answerer.shown());
    }
    // The message must contain the full path of the help file.
    EXPECT_TRUE(text.contains(QString::fromStdString(help))) << text.toStdString();
    // The failed read does not bring back the help window closed above.
    EXPECT_FALSE(window->isVisible());
    // Removes the folder made above.
    rmdir(help.c_str());
}

TEST_F(qt_sheet, the_fields_of_both_connection_groups_start_at_one_line) {
    // In the default scenario, Next from the welcome page leads to page_mysql_settings.
    sheet_button("Next >").click();
    ASSERT_EQ(m_sheet->currentId(), wiz::page_mysql_settings);
    // Runs the loop briefly so the page's layout is applied before positions are read.
    spin_until([] { return false; }, 50);
    qt_control_binder& binder = m_sheet->view(wiz::page_mysql_settings)->binder();
    // The x position of a field's top-left corner in its window's coordinates, so fields in
    // different group boxes compare directly.
    auto left = [&binder](int32_t id) {
        QWidget* field = binder.widget(id);
        return field->mapTo(field->window(), QPoint(0, 0)).x();
    };
    // Together the three checks put user, host, password and port at one x.
    EXPECT_EQ(left(wiz::ctl_user), left(wiz::ctl_host));
    EXPECT_EQ(left(wiz::ctl_password), left(wiz::ctl_port));
    EXPECT_EQ(left(wiz::ctl_user), left(wiz::ctl_password));
}

TEST(qt_file_dialog, shows_its_texts_whole_at_its_first_size) {
    wiz_test::private_home home;
    const std::string folder = home.dir().path();
    // A long name and a 300 KiB size (300 << 10 = 307200 bytes) give the name and size columns
    // wide texts to fit.
    write_text_file(folder + "/a rather long dump file name of the export.dmp",
                    std::string(300 << 10, 'x'));
    // The open dialog and the save dialog are built from the same request.
    for (bool save : {false, true}) {
        SCOPED_TRACE(save ? "save" : "open");
        file_dialog_request request;
        request.save = save;
        request.title = u"Select Oracle Dump File";
        request.filters = {{u"Oracle Dump Files (.dmp)", u"*.dmp"}, {u"All Files (*.*)", u"*.*"}};
        // A file inside the folder, so the dialog opens on that folder.
        request.initial_path = wiz_test::wide(folder + "/x.dmp");
        // Built with no parent and shown without exec, so the test can inspect it while it stays
        // open.
        std::unique_ptr<QFileDialog> dialog = qt_wizard_host::make_file_dialog(request, nullptr);
        dialog->show();
        // treeView, sidebar, fileTypeCombo and fileNameEdit are the object names of the widgets
        // inside Qt's own, non-native file dialog.
        auto* files = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(files, nullptr);
        // The directory is read in the background.
        ASSERT_TRUE(spin_until([&] { return files->model()->rowCount(files->rootIndex()) > 0; }));
        // A further 100 ms lets sizes and column widths settle after the rows arrive.
        spin_until([] { return false; }, 100);
        // Size, type and date: as wide as their heading and every text below it (with the
        // cell's margins).
        QAbstractItemModel* model = files->model();
        // An item option built from the tree view itself, with display text on, as the delegate
        // would see a cell.
        QStyleOptionViewItem option;
        option.initFrom(files);
        option.widget = files;
        option.features = QStyleOptionViewItem::HasDisplay;
        // Columns 1 to 3 of the file system model are size, type and date; the name column 0 is
        // left out.
        for (int column = 1; column < 4; ++column) {
            int needed = files->header()->sectionSizeHint(column);
            for (int row = 0; row < model->rowCount(files->rootIndex()); ++row) {
                const QModelIndex cell = model->index(row, column, files->rootIndex());
                // The widest of the header's hint and every cell's delegate hint is the width the
                // column needs.
                needed = std::max(needed, files->itemDelegate()->sizeHint(option, cell).width());
            }
            EXPECT_GE(files->header()->sectionSize(column), needed) << "column " << column;
        }
        // The places beside the files: as wide as their names.
        auto* places = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
        ASSERT_NE(places, nullptr);
        // The viewport must be at least as wide as the widest place name.
        EXPECT_GE(places->viewport()->width(), places->sizeHintForColumn(0));
        // The file types show their own descriptions, without the patterns repeated.
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(types, nullptr);
        EXPECT_EQ(types->currentText(), QStringLiteral("Oracle Dump Files (.dmp)"));
        // The combo box must be at least as wide as it asks to be, so the description is not cut.
        EXPECT_GE(types->width(), types->sizeHint().width());
        dialog->hide();
    }
}

// A save dialog for two kinds of file (the last page's report): a name typed without an
// extension takes that of the filter shown, and the dialog starts on the kind of its initial
// name.
TEST(qt_file_dialog, a_bare_name_takes_the_extension_of_the_filter_shown) {
    wiz_test::private_home home;
    const QString folder = QString::fromStdString(home.dir().path());
    file_dialog_request request;
    request.save = true;
    request.title = u"Save Migration Report";
    request.filters = {{u"HTML report (*.html)", u"*.html"}, {u"JSON report (*.json)", u"*.json"}};
    request.default_extension = u"html";
    // The initial name ends in .json, so the dialog must start on the JSON filter even though the
    // default extension is html.
    request.initial_path = wiz_test::wide(home.dir().file("last.json"));
    std::unique_ptr<QFileDialog> dialog = qt_wizard_host::make_file_dialog(request, nullptr);
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(types, nullptr);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(types->currentText().toStdString(), "JSON report (*.json)");
    const struct {
        int filter;
        const char* typed;
        const char* saved;
    } cases[] = {
        {1, "run", "run.json"},
        {0, "run", "run.html"},
        {0, "run.json", "run.json"},
    };
    // Each case chooses a filter and types a name, and selectedFiles() is read without accepting
    // the dialog. The third case keeps an extension typed by the user even while the HTML filter
    // is shown.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        types->setCurrentIndex(c.filter);
        name->setText(QString::fromUtf8(c.typed));
        ASSERT_FALSE(dialog->selectedFiles().isEmpty());
        EXPECT_EQ(dialog->selectedFiles().first().toStdString(),
                  (folder + "/" + QString::fromUtf8(c.saved)).toStdString());
    }
}

// ---------------------------------------------------------------------------------------------
// Failing handlers: the error reaches the error handler and the wizard goes on.

// The welcome page with a fault that its next click or Next raises once.
class faulty_welcome : public welcome_page {
public:
    using welcome_page::welcome_page;

    // Run by the next on_command or on_next, then cleared. The tests check that it is empty to
    // know the handler ran.
    std::function<void()> fault;

    void on_command(int32_t id) override {
        // Raised before the base handler, so a fault that throws keeps the base handler from
        // running for that event.
        raise();
        welcome_page::on_command(id);
    }
    int on_next() override {
        raise();
        return welcome_page::on_next();
    }

private:
    // The function is moved into a local, and the member is set to null before it runs, since a
    // moved-from std::function is left in an unspecified state. Clearing it first also keeps a
    // throwing fault from firing again.
    void raise() {
        if (fault) {
            const std::function<void()> once = std::move(fault);
            fault = nullptr;
            once();
        }
    }
};

// The continue-or-abort dialog with a fault that its next click, Enter, Escape or its start
// raises once.
class faulty_continue : public dlg_error_continue {
public:
    using dlg_error_continue::dlg_error_continue;

    // fault fires once, like faulty_welcome's. init_fault is never cleared and runs on every
    // on_init.
    std::function<void()> fault;
    std::function<void()> init_fault;

    void on_init() override {
        if (init_fault)
            init_fault();
        dlg_error_continue::on_init();
    }
    void on_command(int32_t id) override {
        if (fault) {
            const std::function<void()> once = std::move(fault);
            fault = nullptr;
            once();
        }
        dlg_error_continue::on_command(id);
    }
};

class qt_guarded : public ::testing::Test {
protected:
    void SetUp() override {
        m_home = std::make_unique<wiz_test::private_home>();
        // The error handler gets the MySQL error texts and the recording front end, so every
        // report the wizard makes can be read back by the tests.
        m_handler = std::make_unique<error_handler>(k_mysql_error_text_count, k_mysql_error_texts,
                                                    m_front_end);
        m_converter = std::make_unique<velt2sql_convertor>(velt_program::wizard);
        // A shell with only two pages, the faulty welcome page and the SQL dump page, which is
        // enough for one Next.
        m_shell = std::make_unique<wizard_shell>(m_host, u"Veltrane");
        auto welcome = std::make_unique<faulty_welcome>(*m_shell, *m_converter);
        // Kept as a raw pointer for setting faults. The shell owns the page after add_page, and
        // the page lives until destroy_pages in TearDown.
        m_welcome = welcome.get();
        m_shell->add_page(std::move(welcome));
        m_shell->add_page(std::make_unique<sql_dump_page>(*m_shell, *m_converter));
        m_sheet = std::make_unique<qt_wizard_sheet>(*m_shell);
        m_host.set_sheet(m_sheet.get());
        m_sheet->show();
        m_shell->start();
    }
    void TearDown() override {
        m_host.release_workers();
        m_host.set_sheet(nullptr);
        m_sheet.reset();
        // Pages are destroyed while the shell and the converter they were built with still exist.
        m_shell->destroy_pages();
        m_shell.reset();
        m_converter.reset();
        m_handler.reset();
        m_home.reset();
    }

    // Clicks a control of the page the sheet currently shows.
    void click_control(int32_t id) {
        auto* button = qobject_cast<QAbstractButton*>(
            m_sheet->view(m_sheet->currentId())->binder().widget(id));
        ASSERT_NE(button, nullptr);
        button->click();
    }
    void press_next() { sheet_button(*m_sheet, "Next >").click(); }

    std::unique_ptr<wiz_test::private_home> m_home;
    recording_front_end m_front_end;
    std::unique_ptr<error_handler> m_handler;
    qt_wizard_host m_host;
    std::unique_ptr<velt2sql_convertor> m_converter;
    std::unique_ptr<wizard_shell> m_shell;
    faulty_welcome* m_welcome = nullptr;
    std::unique_ptr<qt_wizard_sheet> m_sheet;
};

struct fault_case {
    const char* name;
    std::function<void()> fault;
    bool on_next;  // raised by Next, else by a click on a radio button
    // The report expected (level 2: an internal error); none when `text` is null.
    int32_t level;
    const char* text;
};

TEST_F(qt_guarded, an_error_in_a_page_handler_reaches_the_error_handler_and_the_wizard_goes_on) {
    // The last case throws tk_final_exception and is expected to add no report.
    const fault_case cases[] = {
        {"a level-0 error from a click", [] { throw tk_exception("Cannot read the profile", 0); },
         false, 0, "Cannot read the profile"},
        {"a level-1 error from Next", [] { throw tk_exception("Cannot start the reader", 1); },
         true, 1, "Cannot start the reader"},
        {"an internal error from a click", [] { throw tk_mail_assertion("faulty_page", 42); },
         false, 2, "Internal error"},
        {"an internal error from Next", [] { throw tk_mail_assertion("faulty_page", 43); }, true, 2,
         "Internal error"},
        {"a stop after a reported error", [] { throw tk_final_exception(); }, true, 0, nullptr},
    };
    // Counts all records so far. Each case must add exactly one, or none for the final case.
    size_t reported = 0;
    for (const fault_case& c : cases) {
        SCOPED_TRACE(c.name);
        m_welcome->fault = c.fault;
        if (c.on_next) {
            press_next();
        } else {
            click_control(wiz::ctl_dump_mode);
        }
        // An empty `fault` shows that raise() ran, and so that the click or Next reached the page.
        EXPECT_FALSE(m_welcome->fault) << "the handler did not run";
        const auto records = m_front_end.records();
        if (c.text == nullptr) {
            EXPECT_EQ(records.size(), reported);
        } else {
            ASSERT_EQ(records.size(), reported + 1);
            EXPECT_EQ(records.back().level, c.level);
            EXPECT_NE(records.back().text.find(c.text), std::string::npos) << records.back().text;
        }
        // Carried over so the next case counts only its own report.
        reported = records.size();
        EXPECT_TRUE(m_sheet->isVisible());
        // After every fault, the logic and the sheet both stay on the welcome page.
        EXPECT_EQ(m_shell->current_id(), wiz::page_welcome);
        EXPECT_EQ(m_sheet->currentId(), wiz::page_welcome);
    }
    // The wizard still works: the scenario and Next are carried out.
    click_control(wiz::ctl_dump_mode);
    EXPECT_TRUE(m_welcome->controls().checked(wiz::ctl_dump_mode));
    press_next();
    EXPECT_EQ(m_shell->current_id(), wiz::page_sql_dump);
    EXPECT_EQ(m_sheet->currentId(), wiz::page_sql_dump);
    // The recovered steps must add no further report.
    EXPECT_EQ(m_front_end.records().size(), reported);
}

TEST_F(qt_guarded, an_error_in_a_dialog_handler_reaches_the_error_handler_and_the_dialog_stays) {
    const struct {
        const char* name;
        std::function<void(QWidget&)> act;
    } triggers[] = {
        {"a click", [](QWidget& window) { click(window, QStringLiteral("Continue")); }},
        {"Enter",
         [](QWidget& window) {
             QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
             QApplication::sendEvent(&window, &enter);
         }},
        {"Escape",
         [](QWidget& window) {
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&window, &escape);
         }},
    };
    // Each trigger gets a fresh dialog and answerer. Its first act hits the fault, and its second
    // runs the real handler.
    for (const auto& trigger : triggers) {
        SCOPED_TRACE(trigger.name);
        const size_t before = m_front_end.records().size();
        faulty_continue dialog(u"bad value");
        dialog.fault = [] { throw tk_exception("Cannot copy", 0); };
        bool open_after_fault = false;
        // The answer acts twice on the same window: after the first act the dialog must still be
        // open, and the second act must close it.
        modal_answerer answerer([&](QWidget& window) {
            trigger.act(window);
            open_after_fault = window.isVisible();
            trigger.act(window);
        });
        // All three triggers, Escape included, are expected to end the dialog with dlg_continue.
        EXPECT_EQ(m_host.run_dialog(dialog), wiz::dlg_continue);
        EXPECT_TRUE(open_after_fault);
        const auto records = m_front_end.records();
        // Exactly one report, since the fault fires only on the first act.
        ASSERT_EQ(records.size(), before + 1);
        EXPECT_EQ(records.back().level, 0);
        EXPECT_EQ(records.back().text, "Cannot copy");
    }
}

TEST_F(qt_guarded, a_dialog_that_fails_to_start_for_a_worker_still_answers_the_worker) {
    faulty_continue dialog(u"bad value");
    // init_fault throws every time on_init runs, so the dialog cannot start.
    dialog.init_fault = [] { throw tk_exception("Cannot show the dialog", 0); };
    // Requested from a worker, so the failure happens on the user-interface thread while the
    // worker waits.
    worker_request worker([&] { return m_host.run_dialog(dialog); });
    ASSERT_TRUE(spin_until([&] { return worker.done(); }));
    // The worker receives dlg_abort instead of waiting forever.
    EXPECT_EQ(worker.answer(), wiz::dlg_abort);
    const auto records = m_front_end.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.back().text, "Cannot show the dialog");
}

}  // namespace

int main(int argc, char** argv) {
    // No display is needed; a platform chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    // The Qt application is made after gtest has removed its own flags from argv and after the
    // platform is chosen. It lives for the whole run, because every test builds widgets inside it.
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

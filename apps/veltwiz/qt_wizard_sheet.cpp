#include "apps/veltwiz/qt_wizard_sheet.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QShortcut>

#include "apps/veltwiz/qt_page_view.h"
#include "apps/veltwiz/qt_wizard_host.h"
#include "apps/veltwiz/wizard_ids.h"
#include "apps/veltwiz/wizard_images.h"
#include "apps/veltwiz/wizard_page.h"
#include "apps/veltwiz/wizard_shell.h"

namespace {

constexpr QWizard::WizardButton k_back = QWizard::CustomButton1;
constexpr QWizard::WizardButton k_next = QWizard::CustomButton2;
constexpr QWizard::WizardButton k_finish = QWizard::CustomButton3;

}  // namespace

qt_wizard_sheet::qt_wizard_sheet(wizard_shell& shell, QWidget* parent)
    : QWizard(parent), m_shell(shell) {
    setWizardStyle(QWizard::ModernStyle);
    setWindowTitle(to_qstring(shell.title()));
    setWindowIcon(wizard_icon());
    setPixmap(QWizard::LogoPixmap, wizard_header_image());
    setOption(QWizard::HaveHelpButton, true);
    setOption(QWizard::HaveCustomButton1, true);
    setOption(QWizard::HaveCustomButton2, true);
    setOption(QWizard::HaveCustomButton3, true);
    setOption(QWizard::NoBackButtonOnStartPage, true);
    setButtonText(k_back, QStringLiteral("< &Back"));
    setButtonText(k_next, QStringLiteral("&Next >"));
    setButtonText(k_finish, QStringLiteral("&Finish"));
    setButtonText(QWizard::CancelButton, QStringLiteral("Cancel"));
    setButtonText(QWizard::HelpButton, QStringLiteral("&Help"));
    setButtonLayout(
        {QWizard::Stretch, k_back, k_next, k_finish, QWizard::CancelButton, QWizard::HelpButton});

    const QPixmap watermark = wizard_watermark();
    for (const auto& page : shell.pages()) {
        auto* view = new qt_page_view(*page, [this] { sync(); });
        if (!page->has_header())
            view->setPixmap(QWizard::WatermarkPixmap, watermark);
        setPage(page->id(), view);
        m_views[page->id()] = view;
    }
    if (!shell.pages().empty())
        setStartId(shell.pages().front()->id());

    connect(this, &QWizard::customButtonClicked, this, [this](int which) {
        run_guarded([this, which] {
            if (which == k_back)
                m_shell.press_back();
            if (which == k_next)
                m_shell.press_next();
            if (which == k_finish)
                m_shell.press_finish();
        });
    });
    connect(this, &QWizard::helpRequested, this,
            [this] { run_guarded([this] { m_shell.press_help(); }); });
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this,
            [this] { run_guarded([this] { m_shell.press_help(); }); });
    resize(620, 460);
}

qt_page_view* qt_wizard_sheet::view(int id) const {
    auto found = m_views.find(id);
    return found == m_views.end() ? nullptr : found->second;
}

int qt_wizard_sheet::nextId() const {
    if (m_pending_next >= 0)
        return m_pending_next;
    // Any page but the last has a successor as far as the QWizard knows; the shell decides.
    return currentId() == wiz::page_finish ? -1 : wiz::page_finish;
}

bool qt_wizard_sheet::validateCurrentPage() {
    return m_moving;
}

void qt_wizard_sheet::go_to(int id) {
    if (id == 0 || currentId() == id || !m_views.count(id))
        return;
    m_moving = true;
    if (visitedIds().contains(id)) {
        while (currentId() != id) back();
    } else {
        m_pending_next = id;
        next();
        m_pending_next = -1;
    }
    m_moving = false;
}

void qt_wizard_sheet::apply_buttons() {
    const sheet_buttons& state = m_shell.buttons();
    auto set = [this](QWizard::WizardButton which, bool shown, bool enabled) {
        if (QAbstractButton* b = button(which)) {
            b->setVisible(shown);
            b->setEnabled(enabled);
        }
    };
    set(k_back, state.back_shown, state.back);
    set(k_next, state.next_shown, state.next);
    set(k_finish, state.finish_shown, state.finish);
    set(QWizard::CancelButton, true, state.cancel);
    set(QWizard::HelpButton, true, state.help);
    if (auto* next = qobject_cast<QPushButton*>(button(k_next))) {
        next->setDefault(state.next_shown && state.next);
    }
    if (auto* finish = qobject_cast<QPushButton*>(button(k_finish))) {
        finish->setDefault(state.finish_shown && state.finish);
    }
}

void qt_wizard_sheet::sync() {
    // A handler may cause a refresh while one runs (a page moving on inside a refresh).
    if (m_syncing || !isVisible())
        return;
    m_syncing = true;
    go_to(m_shell.current_id());
    // The X window role names the page shown, for desktop automation (the desktop tests wait on
    // it); a window manager shows nothing of it.
    const QString role = QStringLiteral("veltwiz-page-%1").arg(currentId());
    if (windowRole() != role)
        setWindowRole(role);
    if (qt_page_view* page = view(currentId())) {
        page->sync([this](int32_t id) {
            if (id == wiz::ctl_finish_button) {
                if (QAbstractButton* finish = button(k_finish))
                    finish->setFocus();
            }
        });
    }
    apply_buttons();
    m_syncing = false;
}

void qt_wizard_sheet::end(int result) {
    // Not QWizard::done: for any result but Rejected it first asks validateCurrentPage(), which
    // refuses every move the shell has not ordered, and would leave the window open after Finish.
    QDialog::done(result);
}

void qt_wizard_sheet::reject() {
    // Cancel, Escape and the close button: the shell decides (Finish on the last page, else the
    // page asks) and ends the wizard through end().
    run_guarded([this] { m_shell.press_close(); });
}

void qt_wizard_sheet::accept() {
    run_guarded([this] { m_shell.press_finish(); });
}

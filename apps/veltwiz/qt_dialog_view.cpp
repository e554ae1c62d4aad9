/*
 * Shows a wizard_dialog as a modal QDialog. The constructor wires a qt_control_binder: its command
 * handler calls the dialog's on_command and its changed handler calls refresh(). build() then
 * creates the widgets for the dialog's kind. refresh() copies the state into the widgets, updates
 * the default button and title, and closes the window with the dialog's result once the logic has
 * ended it. Escape, the close button and Enter are routed to the logic and then followed by
 * refresh().
 */
#include "apps/veltwiz/qt_dialog_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>
#include <utility>

#include "apps/veltwiz/qt_wizard_host.h"
#include "apps/veltwiz/wizard_dialog.h"
#include "apps/veltwiz/wizard_ids.h"

qt_dialog_view::qt_dialog_view(wizard_dialog& dialog, QWidget* owner)
    : QDialog(owner), m_dialog(dialog) {
    qt_control_binder::handlers handlers;
    handlers.command = [this](int32_t id) { m_dialog.on_command(id); };
    handlers.changed = [this] { refresh(); };
    // The binder is a QObject child of this dialog, so Qt deletes it with the dialog.
    m_binder = new qt_control_binder(dialog.controls(), std::move(handlers), this);
    setModal(true);
    build();
}

void qt_dialog_view::build() {
    const wizard_controls& controls = m_dialog.controls();
    auto text = [&controls](int32_t id) { return to_qstring(controls.text(id)); };
    auto button = [&](int32_t id) {
        auto* widget = new QPushButton(text(id));
        // With autoDefault off, focus on a button does not make it the default. Only the button
        // the logic names is the default, set here and again in refresh().
        widget->setAutoDefault(false);
        widget->setDefault(id == m_dialog.default_button());
        m_binder->bind(id, widget);
        m_buttons.emplace_back(id, widget);
        return widget;
    };

    auto* icon = new QLabel;
    const bool warning = m_dialog.which() == wizard_dialog::kind::overwrite;
    // The overwrite kind gets the warning icon, and both error kinds get the critical icon.
    const QIcon standard = style()->standardIcon(warning ? QStyle::SP_MessageBoxWarning
                                                         : QStyle::SP_MessageBoxCritical);
    icon->setPixmap(standard.pixmap(40, 40));
    icon->setAlignment(Qt::AlignTop);
    auto* message = new QLabel;
    message->setWordWrap(false);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_binder->bind(wiz::ctl_message, message);

    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    auto* body = new QVBoxLayout;
    body->addWidget(message);
    top->addLayout(body, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);

    switch (m_dialog.which()) {
        case wizard_dialog::kind::overwrite:
            body->addSpacing(6);
            // In the dialog's order (what removes nothing first), each with what it removes
            // below it.
            for (auto [id, note_id] :
                 {std::pair{wiz::ctl_mode_skip, wiz::ctl_mode_skip_note},
                  std::pair{wiz::ctl_mode_merge, wiz::ctl_mode_merge_note},
                  std::pair{wiz::ctl_mode_overwrite_tables, wiz::ctl_mode_overwrite_tables_note},
                  std::pair{wiz::ctl_mode_overwrite_db, wiz::ctl_mode_overwrite_db_note}}) {
                auto* radio = new QRadioButton(text(id));
                m_binder->bind(id, radio);
                body->addWidget(radio);
                // The 22-pixel left margin sets each note under its radio button's text rather
                // than under its mark.
                auto* note = new QLabel;
                note->setWordWrap(true);
                note->setMinimumWidth(420);
                note->setContentsMargins(22, 0, 0, 4);
                m_binder->bind(note_id, note);
                body->addWidget(note);
            }
            buttons->addWidget(button(wiz::ctl_ok));
            buttons->addWidget(button(wiz::ctl_cancel));
            buttons->addWidget(button(wiz::ctl_help));
            break;
        case wizard_dialog::kind::error_continue: {
            // The message is one long line (its line feeds became spaces): wrap it.
            message->setWordWrap(true);
            message->setMinimumWidth(440);
            buttons->addWidget(button(wiz::ctl_continue));
            buttons->addWidget(button(wiz::ctl_abort));
            auto* check = new QCheckBox(text(wiz::ctl_do_not_show));
            m_binder->bind(wiz::ctl_do_not_show, check);
            body->addSpacing(6);
            body->addWidget(check);
            break;
        }
        case wizard_dialog::kind::error_ex:
            message->setWordWrap(true);
            message->setMinimumWidth(360);
            buttons->addWidget(button(wiz::ctl_send_bug));
            buttons->addWidget(button(wiz::ctl_ok));
            buttons->addWidget(button(wiz::ctl_copy));
            break;
    }
    body->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addSpacing(8);
    layout->addLayout(buttons);
}

void qt_dialog_view::refresh() {
    m_binder->sync();
    // The default button may follow the choice (the overwrite dialog's does).
    for (const auto& [id, widget] : m_buttons) widget->setDefault(id == m_dialog.default_button());
    setWindowTitle(to_qstring(m_dialog.title()));
    // done() ends exec() with the result. During prepare(), before exec(), it only sets the result
    // and hides the window, and run() then returns the result directly.
    if (m_dialog.ended())
        done(m_dialog.result());
}

void qt_dialog_view::prepare() {
    m_dialog.on_init();
    refresh();
    adjustSize();
    if (parentWidget() != nullptr) {
        // The window is centred on the owner's top-level window: the frame centre minus this
        // dialog's own centre gives the top-left corner. Example: owner centre (500,400) and a
        // 200×100 dialog whose rect centre is (99,49) give a move to (401,351).
        move(parentWidget()->window()->frameGeometry().center() - rect().center());
    }
}

int qt_dialog_view::run() {
    prepare();
    raise();
    activateWindow();
    // on_init may already have ended the dialog; in that case exec() is skipped.
    if (m_dialog.ended())
        return m_dialog.result();
    exec();
    return m_dialog.result();
}

void qt_dialog_view::reject() {
    // Escape and the close button mean what the dialog says (Continue, Cancel, OK).
    run_guarded([this] { m_dialog.on_escape(); });
    refresh();
}

void qt_dialog_view::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter runs the command of the logic's default button even when another widget has focus.
        // The base handler is skipped so QDialog does not act on Enter by itself.
        run_guarded([this] { m_dialog.on_command(m_dialog.default_button()); });
        refresh();
        return;
    }
    QDialog::keyPressEvent(event);
}

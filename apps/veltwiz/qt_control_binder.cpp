/*
 * Binds Qt widgets to entries of a wizard_controls state by integer identifier and keeps the two
 * in step in both directions. bind() records the widget in m_widgets and connects its signals
 * according to the control's kind. Typed text, the list row and the spin value are written
 * straight into the state. Clicks, double clicks, a text field being left and focus go through
 * notify() to the logic's handlers, followed by the changed callback. sync() copies the state back
 * into every bound widget with their signals blocked and m_syncing set, then carries out a pending
 * focus request.
 */
#include "apps/veltwiz/qt_control_binder.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "apps/veltwiz/qt_wizard_host.h"
#include "toolkit/tk_exception.h"

// Copies the UTF-16 units unchanged, with the length taken from size() rather than from a
// terminator.
QString to_qstring(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// QString stores 16-bit UTF-16 units, so its buffer is read as char16_t and size() units are
// copied without any conversion.
std::u16string from_qstring(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<size_t>(text.size()));
}

qt_control_binder::qt_control_binder(wizard_controls& controls, handlers callbacks, QObject* parent)
    : QObject(parent), m_controls(controls), m_handlers(std::move(callbacks)) {}

// Returns nullptr for an identifier that was never bound; sync() relies on this to hand such focus
// requests to focus_target.
QWidget* qt_control_binder::widget(int32_t id) const {
    auto found = m_widgets.find(id);
    return found == m_widgets.end() ? nullptr : found->second;
}

// Reached only from widget signals and the focus filter; while sync() writes into widgets,
// m_syncing drops the call so a programmatic change never reaches the logic. The changed callback
// runs even when no handler of this kind is set.
void qt_control_binder::notify(const std::function<void(int32_t)>& handler, int32_t id) {
    if (m_syncing)
        return;
    // The handler runs inside Qt's event loop, which cannot carry an exception. The view is
    // refreshed even after a failure: the handler may have changed part of the state.
    if (handler)
        run_guarded([&handler, id] { handler(id); });
    if (m_handlers.changed)
        run_guarded(m_handlers.changed);
}

void qt_control_binder::bind(int32_t id, QWidget* widget) {
    // The identifier must already exist in the state, because the control's kind decides which
    // widget type is expected and which signals are connected.
    TK_ASSERT(widget != nullptr && m_controls.has(id));
    // Binding an identifier again replaces the stored widget, but the signals connected for the
    // earlier widget remain connected.
    m_widgets[id] = widget;
    switch (m_controls.get(id).kind) {
        case control_kind::edit:
        case control_kind::password: {
            auto* edit = qobject_cast<QLineEdit*>(widget);
            TK_ASSERT(edit != nullptr);
            if (m_controls.get(id).kind == control_kind::password) {
                edit->setEchoMode(QLineEdit::Password);
            }
            // textEdited fires for user typing but not for setText, so each keystroke only updates
            // the state; the logic is told once, at editingFinished.
            connect(edit, &QLineEdit::textEdited, this, [this, id](const QString& text) {
                if (!m_syncing)
                    run_guarded([this, id, &text] { m_controls.set_text(id, from_qstring(text)); });
            });
            connect(edit, &QLineEdit::editingFinished, this,
                    [this, id] { notify(m_handlers.edited, id); });
            break;
        }
        case control_kind::check:
        case control_kind::radio:
        case control_kind::button: {
            auto* button = qobject_cast<QAbstractButton*>(widget);
            TK_ASSERT(button != nullptr);
            // With auto-exclusivity off, Qt never unchecks sibling radios by itself, so which
            // radio is marked comes only from control.checked in sync_one.
            if (auto* radio = qobject_cast<QRadioButton*>(button))
                radio->setAutoExclusive(false);
            connect(button, &QAbstractButton::clicked, this,
                    [this, id] { notify(m_handlers.command, id); });
            break;
        }
        case control_kind::list: {
            auto* list = qobject_cast<QListWidget*>(widget);
            TK_ASSERT(list != nullptr);
            // currentRowChanged also fires when sync_one clears, refills or reselects the list;
            // the blocker in sync and this m_syncing check keep those changes from being written
            // back. The row is -1 when there is no current item.
            connect(list, &QListWidget::currentRowChanged, this, [this, id](int row) {
                if (!m_syncing)
                    run_guarded([this, id, row] { m_controls.list_select(id, row); });
            });
            connect(list, &QListWidget::itemDoubleClicked, this,
                    [this, id] { notify(m_handlers.double_click, id); });
            break;
        }
        case control_kind::multiline:
            // No signal is connected for a plain text edit; only its focus-in is watched, through
            // eventFilter.
            widget->installEventFilter(this);
            break;
        case control_kind::number: {
            auto* spin = qobject_cast<QSpinBox*>(widget);
            TK_ASSERT(spin != nullptr);
            // qOverload selects the int overload of valueChanged.
            connect(spin, qOverload<int>(&QSpinBox::valueChanged), this, [this, id](int value) {
                if (!m_syncing)
                    run_guarded([this, id, value] { m_controls.set_value(id, value); });
            });
            break;
        }
        default:
            break;
    }
}

// In bind, only multiline widgets install this filter. The watched object is found by a linear
// search of m_widgets. The base result is returned, so the event still reaches the widget.
bool qt_control_binder::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        for (const auto& [id, widget] : m_widgets) {
            if (widget == watched) {
                // The logic may move the focus: do it once this focus change is complete.
                QMetaObject::invokeMethod(
                    this, [this, id = id] { notify(m_handlers.focus, id); }, Qt::QueuedConnection);
                break;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

namespace {

// Labels without a field to jump to show their text without the mnemonic marker.
QString label_text(const QLabel* label, const std::u16string& text) {
    QString shown = to_qstring(text);
    if (label->buddy() == nullptr) {
        // Example: "Save && &Exit" becomes "Save \x01 &Exit", then "Save \x01 Exit", then "Save &
        // Exit". A doubled ampersand survives as one literal character, while single markers are
        // dropped.
        shown.replace(QStringLiteral("&&"), QStringLiteral("\x01"))
            .remove(QLatin1Char('&'))
            .replace(QLatin1Char('\x01'), QLatin1Char('&'));
    }
    return shown;
}

}  // namespace

// Called only from sync(), with this widget's signals blocked and m_syncing set.
void qt_control_binder::sync_one(const wizard_control& control, QWidget* widget) {
    widget->setEnabled(control.enabled);
    // isVisibleTo(parent) reads the widget's own shown flag, whereas isVisible would be false
    // while the whole page is hidden. setVisible is therefore called only on a real change.
    if (widget->isVisibleTo(widget->parentWidget()) != control.visible) {
        widget->setVisible(control.visible);
    }
    switch (control.kind) {
        case control_kind::label:
            if (auto* label = qobject_cast<QLabel*>(widget)) {
                // setText would replace a label's pixmap, so labels that show a picture keep it
                // and ignore the text.
                if (label->pixmap().isNull())
                    label->setText(label_text(label, control.text));
            }
            break;
        case control_kind::group:
            if (auto* group = qobject_cast<QGroupBox*>(widget)) {
                group->setTitle(to_qstring(control.text).trimmed());
            }
            break;
        case control_kind::edit:
        case control_kind::password: {
            // This static_cast is backed by the qobject_cast check made in bind for this kind.
            auto* edit = static_cast<QLineEdit*>(widget);
            const QString text = to_qstring(control.text);
            // The text is set only when it differs, so a sync while the user types does not reset
            // the cursor.
            if (edit->text() != text)
                edit->setText(text);
            edit->setReadOnly(control.read_only);
            break;
        }
        case control_kind::multiline: {
            auto* edit = static_cast<QPlainTextEdit*>(widget);
            QString text = to_qstring(control.text);
            // toPlainText separates lines with "\n", so CRLF text from the state would otherwise
            // differ on every sync and be set again.
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            if (edit->toPlainText() != text)
                edit->setPlainText(text);
            edit->setReadOnly(control.read_only);
            break;
        }
        case control_kind::check:
        case control_kind::radio:
        case control_kind::button: {
            auto* button = static_cast<QAbstractButton*>(widget);
            button->setText(to_qstring(control.text));
            // Only checkable buttons take the mark; for a plain push button control.checked is
            // ignored.
            if (button->isCheckable())
                button->setChecked(control.checked);
            break;
        }
        case control_kind::list: {
            auto* list = static_cast<QListWidget*>(widget);
            // The list is rebuilt only when the count or an item's text differs, which keeps the
            // scroll position of an unchanged list. Example: widget {a, b} and state {a, c}: the
            // comparison fails at i = 1, so the list is cleared and refilled.
            bool same = list->count() == static_cast<int>(control.items.size());
            for (int i = 0; same && i < list->count(); ++i) {
                same = list->item(i)->text() == to_qstring(control.items[static_cast<size_t>(i)]);
            }
            if (!same) {
                list->clear();
                for (const std::u16string& item : control.items) list->addItem(to_qstring(item));
            }
            if (list->currentRow() != control.current)
                list->setCurrentRow(control.current);
            break;
        }
        case control_kind::progress:
            static_cast<QProgressBar*>(widget)->setValue(control.value);
            break;
        case control_kind::number: {
            auto* spin = static_cast<QSpinBox*>(widget);
            // The range is set before the value, because setValue clamps to the current range.
            spin->setRange(control.minimum, control.maximum);
            if (spin->value() != control.value)
                spin->setValue(control.value);
            break;
        }
    }
}

void qt_control_binder::sync(const std::function<void(int32_t)>& focus_target) {
    m_syncing = true;
    for (const auto& [id, widget] : m_widgets) {
        // The blocker silences this widget's signals until the end of the iteration, while
        // m_syncing covers the whole loop.
        const QSignalBlocker blocker(widget);
        sync_one(m_controls.get(id), widget);
    }
    m_syncing = false;
    // A focus request is carried out once, when the logic makes it.
    if (m_controls.focus_serial() != m_focus_serial) {
        m_focus_serial = m_controls.focus_serial();
        const int32_t focus = m_controls.focus();
        // An identifier with no bound widget goes to focus_target when one is given; otherwise the
        // request is dropped.
        if (QWidget* target = widget(focus)) {
            target->setFocus();
        } else if (focus_target) {
            focus_target(focus);
        }
    }
}

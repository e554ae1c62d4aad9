// qt_control_binder: shows the state of a page's or dialog's controls (wizard_controls) in Qt
// widgets and passes what the user does back to the logic.
//
// The view that builds the widgets binds each to its control identifier; sync() then copies the
// state into the widgets (texts, marks, enabled, shown, list items, the bar, the focus), and the
// widgets' signals update the state (typed text, the current list item) or call the logic's
// handlers (clicks, double clicks, focus, a text field left). Check boxes and radio buttons are set
// from the state only: a click asks the logic, which decides the mark. After each handler the
// binder calls `changed` so that the owner can refresh everything the handler may have touched.
//
// Lives on the user-interface thread with its widgets.
#pragma once

#include <QObject>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "apps/veltwiz/wizard_controls.h"

QString to_qstring(const std::u16string& text);
std::u16string from_qstring(const QString& text);

class qt_control_binder : public QObject {
public:
    struct handlers {
        std::function<void(int32_t)> command;
        std::function<void(int32_t)> double_click;
        std::function<void(int32_t)> focus;
        std::function<void(int32_t)> edited;  // a text field was left (Enter, focus)
        std::function<void()> changed;
    };

    qt_control_binder(wizard_controls& controls, handlers callbacks, QObject* parent = nullptr);

    // Binds a widget to a control; the widget's kind must match the control's.
    void bind(int32_t id, QWidget* widget);
    QWidget* widget(int32_t id) const;

    // Copies the state into the widgets. `focus_target` receives a focus request for an
    // identifier without a widget (the sheet's Finish button).
    void sync(const std::function<void(int32_t)>& focus_target = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync_one(const wizard_control& control, QWidget* widget);
    void notify(const std::function<void(int32_t)>& handler, int32_t id);

    wizard_controls& m_controls;
    handlers m_handlers;
    std::map<int32_t, QWidget*> m_widgets;
    uint64_t m_focus_serial = 0;
    bool m_syncing = false;
};

// qt_dialog_view: the window of one of the wizard's modal dialogs (wizard_dialog): the
// overwrite dialog and the two error dialogs.
//
// Builds the dialog's widgets by its kind, binds them to its controls, passes clicks and the
// Escape key to the logic and closes with the result once the logic has ended the dialog.
// Created and run by the host on the user-interface thread.
#pragma once

#include <QDialog>
#include <cstdint>
#include <utility>
#include <vector>

#include "apps/veltwiz/qt_control_binder.h"

class QPushButton;
class wizard_dialog;

class qt_dialog_view : public QDialog {
public:
    qt_dialog_view(wizard_dialog& dialog, QWidget* owner);

    // Calls the dialog's on_init, shows the window modally and returns the dialog's result.
    int run();
    // For the screenshot tour: on_init and the window, without waiting.
    void prepare();

protected:
    void reject() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void build();
    void refresh();

    wizard_dialog& m_dialog;
    qt_control_binder* m_binder;
    std::vector<std::pair<int32_t, QPushButton*>> m_buttons;  // owned by the dialog's widgets
};

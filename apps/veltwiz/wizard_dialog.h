// wizard_dialog: the logic of one small modal dialog of the wizard (the overwrite dialog and the
// two error dialogs), apart from its window.
//
// A dialog holds the state of its controls and its title; the host (wizard_host::run_dialog)
// calls on_init before it shows the dialog, passes each click to on_command and the Escape key
// (or closing the window) to on_escape, and closes the window once the logic has ended the
// dialog with a result. Owned by whoever opens it; used on the thread that shows it (the host
// moves a dialog requested by a worker to its user-interface thread and back).
#pragma once

#include <cstdint>
#include <string>

#include "apps/veltwiz/wizard_controls.h"

class wizard_dialog {
public:
    enum class kind { overwrite, error_continue, error_ex };

    wizard_dialog(kind which, int32_t template_id) : m_kind(which), m_template_id(template_id) {}
    wizard_dialog(const wizard_dialog&) = delete;
    wizard_dialog& operator=(const wizard_dialog&) = delete;
    virtual ~wizard_dialog() = default;

    kind which() const { return m_kind; }
    int32_t template_id() const { return m_template_id; }
    const std::u16string& title() const { return m_title; }
    wizard_controls& controls() { return m_controls; }
    const wizard_controls& controls() const { return m_controls; }

    // Fills the title and the controls.
    virtual void on_init() = 0;
    // A click on a control.
    virtual void on_command(int32_t id) = 0;
    // The Escape key or the window's close button.
    virtual void on_escape() = 0;
    // The control that the Enter key presses.
    virtual int32_t default_button() const = 0;

    bool ended() const { return m_ended; }
    int result() const { return m_result; }

protected:
    void end(int result) {
        m_result = result;
        m_ended = true;
    }
    void set_title(std::u16string title) { m_title = std::move(title); }

    wizard_controls m_controls;

private:
    kind m_kind;
    int32_t m_template_id;
    std::u16string m_title;
    bool m_ended = false;
    int m_result = 0;
};

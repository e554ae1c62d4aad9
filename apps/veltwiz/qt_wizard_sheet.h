// qt_wizard_sheet: the wizard's window, a QWizard in its modern style standing for the Wizard97
// property sheet: the header with its image, the watermark on the first and last pages, the
// buttons "< Back", "Next >", "Finish", "Cancel" and "Help".
//
// The sheet shows what the shell decides: its buttons call the shell, and sync() moves the
// QWizard to the shell's current page and sets the buttons as the shell says. The QWizard's
// own navigation is used only to get there (its history is walked back, or a forward step is
// made to the page the shell names). The window role (WM_WINDOW_ROLE on X11) is
// "veltwiz-page-" and the identifier of the page shown. Owned by the entry point;
// user-interface thread.
#pragma once

#include <QWizard>
#include <map>

class qt_page_view;
class wizard_shell;

class qt_wizard_sheet : public QWizard {
public:
    explicit qt_wizard_sheet(wizard_shell& shell, QWidget* parent = nullptr);

    // Mirrors the shell: the current page, its controls and the buttons.
    void sync();
    // Ends the dialog with `result` (the shell has decided): exec() returns it.
    void end(int result);

    qt_page_view* view(int id) const;

    int nextId() const override;

protected:
    bool validateCurrentPage() override;
    void reject() override;
    void accept() override;

private:
    void go_to(int id);
    void apply_buttons();

    wizard_shell& m_shell;
    std::map<int, qt_page_view*> m_views;
    int m_pending_next = -1;
    bool m_moving = false;
    bool m_syncing = false;
};

// qt_page_view: one page of the Qt wizard sheet, the view of a wizard_page.
//
// Builds the page's widgets (qt_page_layouts), binds them to the page's controls and refreshes
// them from the logic on sync(). Clicks, double clicks and focus changes go to the page's
// handlers; the sheet is told afterwards so that it can mirror a change of page or buttons.
// Owned by the sheet (QWizard); user-interface thread.
#pragma once

#include <QWizardPage>
#include <functional>

#include "apps/veltwiz/qt_control_binder.h"

class wizard_page;

class qt_page_view : public QWizardPage {
public:
    // `changed` runs after every handler of the page.
    qt_page_view(wizard_page& page, std::function<void()> changed, QWidget* parent = nullptr);

    wizard_page& page() { return m_page; }
    qt_control_binder& binder() { return *m_binder; }
    void sync(const std::function<void(int32_t)>& focus_target);

private:
    wizard_page& m_page;
    qt_control_binder* m_binder;
};

// Creates and binds the widgets of the view's page, by its identifier.
void build_page_layout(qt_page_view& view);

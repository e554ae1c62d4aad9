/*
 * Shows one wizard_page as a QWizardPage: it routes the binder's command, double-click, focus and
 * edit events to the page, passes the owner's changed callback through, sets the header when the
 * page has one, and builds the page's widgets.
 */
#include "apps/veltwiz/qt_page_view.h"

#include "apps/veltwiz/wizard_page.h"

qt_page_view::qt_page_view(wizard_page& page, std::function<void()> changed, QWidget* parent)
    : QWizardPage(parent), m_page(page) {
    qt_control_binder::handlers handlers;
    handlers.command = [this](int32_t id) { m_page.on_command(id); };
    handlers.double_click = [this](int32_t id) { m_page.on_double_click(id); };
    handlers.focus = [this](int32_t id) { m_page.on_focus(id); };
    handlers.edited = [this](int32_t id) { m_page.on_edited(id); };
    handlers.changed = std::move(changed);
    m_binder = new qt_control_binder(page.controls(), std::move(handlers), this);
    if (page.has_header()) {
        setTitle(to_qstring(page.header_title()));
        setSubTitle(to_qstring(page.header_subtitle()));
    }
    // The binder must exist before this call, because every widget is bound through binder().
    build_page_layout(*this);
}

void qt_page_view::sync(const std::function<void(int32_t)>& focus_target) {
    m_binder->sync(focus_target);
}

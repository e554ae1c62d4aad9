// wizard_page: the base of the wizard's eight pages, as logic apart from any widget.
//
// A page has its identifier (its dialog template number, also its name in navigation), the
// header's title and subtitle, its help topic and the state of its controls (wizard_controls).
// The shell calls on_set_active when the page is shown, which sets the buttons and calls
// page_init; on_next and on_back answer the page to show next (an identifier, wiz::stay or
// wiz::neighbour for the next page in sheet order); on_command receives clicks on the page's
// controls. The progress pages also act on timer ticks.
//
// Created by the program, owned by the shell; used on the user-interface thread.
#pragma once

#include <cstdint>
#include <string>

#include "apps/veltwiz/wizard_controls.h"

class wizard_shell;

class wizard_page {
public:
    wizard_page(wizard_shell& shell, int id, std::u16string header_title,
                std::u16string header_subtitle, int help_topic);
    wizard_page(const wizard_page&) = delete;
    wizard_page& operator=(const wizard_page&) = delete;
    virtual ~wizard_page();

    int id() const { return m_id; }
    bool has_header() const { return !m_header_title.empty(); }
    const std::u16string& header_title() const { return m_header_title; }
    const std::u16string& header_subtitle() const { return m_header_subtitle; }
    int help_topic() const { return m_help_topic; }
    wizard_controls& controls() { return m_controls; }
    const wizard_controls& controls() const { return m_controls; }

    // Trace "wizard_page::OnSetActive": buttons, the first activation, page_init.
    void on_set_active(bool first, bool last);

    // Fills the controls from the settings; true.
    virtual bool page_init() { return true; }
    // Opens the page's help topic.
    virtual void help();
    virtual int on_next() { return 0; }
    virtual int on_back() { return 0; }
    // Trace "wizard_page::on_cancel": asks "Are you sure you want to exit the wizard?" (default
    // No); true for Yes.
    virtual bool on_cancel();
    // A click on a control (the pages' check boxes and radio buttons do not change by
    // themselves: the page sets them).
    virtual void on_command(int32_t /*id*/) {}
    // A double click on a list item.
    virtual void on_double_click(int32_t /*id*/) {}
    // A control receives the focus.
    virtual void on_focus(int32_t /*id*/) {}
    // The user is done with a text field (Enter, or the focus moves on).
    virtual void on_edited(int32_t /*id*/) {}
    // A tick of the shell's timer.
    virtual void on_timer() {}
    // Applies the loaded profile; only the table page acts on it, when it fills its lists.
    virtual void apply_profile() {}

protected:
    wizard_shell& shell() { return m_shell; }
    // Trace "wizard_page::enable_ctrl(%d=%d)": an enabled control receives the focus.
    void enable_ctrl(int32_t id, bool enable);
    // Trace "wizard_page::show_ctrl(%d=%d)".
    void show_ctrl(int32_t id, bool show);
    // Trace "wizard_page::invert_chbox(%d)".
    void invert_chbox(int32_t id);
    // Checks one radio button of a pair and unchecks the other.
    void check_radio(int32_t on, int32_t off);
    // The text of a field, at most `max_chars` code units.
    std::u16string field_text(int32_t id, size_t max_chars = 259) const;

    wizard_controls m_controls;

private:
    wizard_shell& m_shell;
    int m_id;
    std::u16string m_header_title;
    std::u16string m_header_subtitle;
    int m_help_topic;
};

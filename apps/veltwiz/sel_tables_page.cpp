/*
 * Fills two list controls from the converter. page_init reloads every name from get_all_tables
 * into the available list, empties the selected list, then replays the profile through
 * apply_profile. Each add or remove goes through move_current, which moves one list's current item
 * into the other, and then reselect, which chooses the next item to highlight. Each list's extent
 * records the widest item text the host measured, and it only grows while the page is shown.
 * on_next copies the selected list's items into m_names and the converter's selected tables.
 */
#include "apps/veltwiz/sel_tables_page.h"

#include <algorithm>

#include "apps/veltwiz/wizard_ids.h"
#include "apps/veltwiz/wizard_shell.h"
#include "converter/velt2sql_convertor.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_text.h"

sel_tables_page::sel_tables_page(wizard_shell& shell, velt2sql_convertor& converter)
    : wizard_page(shell, wiz::page_sel_tables, u"Step 3 of 4", u"Select tables to convert",
                  wiz::help_sel_tables),
      m_converter(converter) {
    m_controls.add(wiz::ctl_text1, control_kind::label);
    m_controls.add(wiz::ctl_available_label, control_kind::label);
    m_controls.add(wiz::ctl_available, control_kind::list);
    m_controls.add(wiz::ctl_selected_label, control_kind::label);
    m_controls.add(wiz::ctl_selected, control_kind::list);
    m_controls.add(wiz::ctl_add, control_kind::button, u"A&dd >");
    m_controls.add(wiz::ctl_add_all, control_kind::button, u"Add a&ll >");
    m_controls.add(wiz::ctl_remove, control_kind::button, u"< &Remove");
    m_controls.add(wiz::ctl_remove_all, control_kind::button, u"< Re&move all");
}

// Each warning is shown to the user and also recorded as an error in the shell.
void sel_tables_page::warn(const char* text) {
    shell().message(tk_ansi_to_wide(text));
    shell().add_error(text);
}

bool sel_tables_page::page_init() {
    tk_trace(2, "sel_tables_page::page_init");
    // The reader of the latest open decides the warnings, so they return on every activation.
    const ora_dump_reader& reader = m_converter.opener().reader();
    if (reader.b_compound())
        warn(ora_dump_reader::compound_text);
    if (reader.b_multifile_first())
        warn(ora_dump_reader::multifile_first_text);
    m_controls.set_text(wiz::ctl_text1, u"Select Oracle tables to convert into MySQL format.");
    m_controls.set_text(wiz::ctl_available_label, u"&Available tables:");
    m_controls.set_text(wiz::ctl_selected_label, u"&Selected tables:");

    m_names = m_converter.get_all_tables();
    m_controls.list_clear(wiz::ctl_available);
    m_controls.list_clear(wiz::ctl_selected);
    // extent ends as the widest measured name, so names measuring 40 and 72 give 72; the selected
    // list's extent restarts at 0 because it was emptied.
    int32_t extent = 0;
    for (const std::u16string& name : m_names) {
        m_controls.list_add(wiz::ctl_available, name);
        extent = std::max(extent, shell().host().text_extent(name));
    }
    m_controls.edit(wiz::ctl_available).extent = extent;
    m_controls.edit(wiz::ctl_selected).extent = 0;
    // Highlights the first table so Add works at once; an empty dump leaves no current item.
    if (m_controls.list_count(wiz::ctl_available) > 0) {
        m_controls.list_select(wiz::ctl_available, 0);
    }
    apply_profile();
    return true;
}

void sel_tables_page::apply_profile() {
    // Each profile entry's key is looked up by exact text; names the dump lacks are skipped, and
    // each one found is moved by on_add as a click on Add would move it.
    for (const auto& entry : m_converter.selected_queries()) {
        const int32_t position = m_controls.list_find_exact(wiz::ctl_available, entry.first);
        if (position < 0)
            continue;
        m_controls.list_select(wiz::ctl_available, position);
        on_add();
    }
}

bool sel_tables_page::move_current(int32_t from, int32_t to, bool widen) {
    const wizard_control& source = m_controls.get(from);
    const int32_t position = source.current;
    // A negative current position means no item is highlighted, and nothing moves.
    if (position < 0)
        return false;
    std::u16string item = source.items[static_cast<size_t>(position)];
    // The target's extent grows only when widen is set and never shrinks, so removing a long name
    // leaves the selected list's extent as it was.
    if (widen) {
        const int32_t width = shell().host().text_extent(item);
        wizard_control& target = m_controls.edit(to);
        if (width > target.extent)
            target.extent = width;
    }
    m_controls.list_add(to, std::move(item));
    m_controls.list_delete(from, position);
    return true;
}

// Keeps the highlight at the same index, or on the new last item. Moving index 4 out of 5 items
// leaves 4, so index 3 is selected. An emptied list sends focus and selection to the first item of
// the other list.
void sel_tables_page::reselect(int32_t from, int32_t to, int32_t position) {
    const int32_t count = m_controls.list_count(from);
    if (count > 0) {
        m_controls.list_select(from, position < count ? position : count - 1);
        return;
    }
    m_controls.set_focus(to);
    m_controls.list_select(to, 0);
}

void sel_tables_page::on_add() {
    tk_trace(2, "sel_tables_page::on_add");
    // The position is read before the move, because the move deletes that item from the list.
    const int32_t position = m_controls.get(wiz::ctl_available).current;
    if (!move_current(wiz::ctl_available, wiz::ctl_selected, true))
        return;
    reselect(wiz::ctl_available, wiz::ctl_selected, position);
}

void sel_tables_page::on_add_all() {
    tk_trace(2, "sel_tables_page::on_add_all");
    // Always moves index 0 through move_current, so every item is measured for width as it goes.
    while (m_controls.list_count(wiz::ctl_available) > 0) {
        m_controls.list_select(wiz::ctl_available, 0);
        move_current(wiz::ctl_available, wiz::ctl_selected, true);
    }
    m_controls.set_focus(wiz::ctl_selected);
    m_controls.list_select(wiz::ctl_selected, 0);
}

void sel_tables_page::on_delete() {
    tk_trace(2, "sel_tables_page::on_delete");
    const int32_t position = m_controls.get(wiz::ctl_selected).current;
    if (!move_current(wiz::ctl_selected, wiz::ctl_available, false))
        return;
    reselect(wiz::ctl_selected, wiz::ctl_available, position);
}

void sel_tables_page::on_del_all() {
    tk_trace(2, "sel_tables_page::on_del_all");
    while (m_controls.list_count(wiz::ctl_selected) > 0) {
        m_controls.list_select(wiz::ctl_selected, 0);
        move_current(wiz::ctl_selected, wiz::ctl_available, false);
    }
    m_controls.set_focus(wiz::ctl_available);
    m_controls.list_select(wiz::ctl_available, 0);
}

void sel_tables_page::on_command(int32_t id) {
    switch (id) {
        case wiz::ctl_add:
            on_add();
            break;
        case wiz::ctl_add_all:
            on_add_all();
            break;
        case wiz::ctl_remove:
            on_delete();
            break;
        case wiz::ctl_remove_all:
            on_del_all();
            break;
        default:
            break;
    }
}

// Only the available list reacts to a double click; double-clicking a selected table does nothing.
void sel_tables_page::on_double_click(int32_t id) {
    if (id == wiz::ctl_available)
        on_add();
}

// Asks only when tables remain to choose and none is chosen; a dump without tables passes straight
// on.
int sel_tables_page::on_next() {
    if (m_controls.list_count(wiz::ctl_available) > 0 &&
        m_controls.list_count(wiz::ctl_selected) == 0 &&
        !shell().question(u"There are no tables selected. Continue anyway?", true)) {
        return wiz::stay;
    }
    // m_names changes here from all the dump's tables to the chosen ones, so names() reports the
    // selection after Next.
    m_names = m_controls.get(wiz::ctl_selected).items;
    m_converter.selected_tables() = m_names;
    return wiz::page_progress;
}

int sel_tables_page::on_back() {
    return wiz::page_sel_file;
}

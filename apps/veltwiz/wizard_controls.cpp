/*
 * Keeps control state in a map keyed by identifier. Every setter and list operation goes through
 * edit, which counts a change, so revision grows on each of them even when the value stays the
 * same. Sorted list boxes keep current on the same item across inserts and deletes, or set it to
 * -1 once that item is gone.
 */
#include "apps/veltwiz/wizard_controls.h"

#include "toolkit/tk_exception.h"
#include "toolkit/tk_text.h"

wizard_control& wizard_controls::add(int32_t id, control_kind kind, std::u16string text) {
    TK_ASSERT(m_controls.count(id) == 0);
    // operator[] creates a default control, so the fields not set here keep their defaults, such
    // as enabled, visible and the range 0 to 100.
    wizard_control& control = m_controls[id];
    control.kind = kind;
    control.text = std::move(text);
    ++m_revision;
    return control;
}

const wizard_control& wizard_controls::get(int32_t id) const {
    auto found = m_controls.find(id);
    TK_ASSERT(found != m_controls.end());
    return found->second;
}

wizard_control& wizard_controls::edit(int32_t id) {
    auto found = m_controls.find(id);
    TK_ASSERT(found != m_controls.end());
    ++m_revision;
    return found->second;
}

void wizard_controls::set_text(int32_t id, std::u16string text) {
    edit(id).text = std::move(text);
}

void wizard_controls::set_checked(int32_t id, bool checked) {
    edit(id).checked = checked;
}

void wizard_controls::set_enabled(int32_t id, bool enabled) {
    edit(id).enabled = enabled;
}

void wizard_controls::set_visible(int32_t id, bool visible) {
    edit(id).visible = visible;
}

void wizard_controls::set_value(int32_t id, int32_t value) {
    wizard_control& control = edit(id);
    // Only number controls are clamped: with a range of 1 to 10, a value of 15 becomes 10.
    // Progress bars and other kinds take any value.
    if (control.kind == control_kind::number)
        value = value < control.minimum   ? control.minimum
                : value > control.maximum ? control.maximum
                                          : value;
    control.value = value;
}

void wizard_controls::set_range(int32_t id, int32_t minimum, int32_t maximum) {
    wizard_control& control = edit(id);
    control.minimum = minimum;
    // A reversed range collapses: (5, 2) becomes 5 to 5, and the following set_value then moves an
    // old value of 0 up to 5.
    control.maximum = maximum < minimum ? minimum : maximum;
    set_value(id, control.value);
}

void wizard_controls::list_clear(int32_t id) {
    wizard_control& list = edit(id);
    list.items.clear();
    list.current = -1;
}

bool wizard_controls::sorts_before(const std::u16string& a, const std::u16string& b) {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const char16_t x = tk_fold_case(a[i]);
        const char16_t y = tk_fold_case(b[i]);
        if (x != y)
            return x < y;
    }
    // When all compared characters match, the shorter string sorts first, so "ab" comes before
    // "aBc". Equal strings give false in both directions.
    return a.size() < b.size();
}

int32_t wizard_controls::list_add(int32_t id, std::u16string item) {
    wizard_control& list = edit(id);
    size_t position = list.items.size();
    for (size_t i = 0; i < list.items.size(); ++i) {
        // Finds the first item that the new one strictly sorts before. Equal items are passed
        // over, so the new item goes after them. Items "a" and "c" with a new "B" give position 1.
        if (sorts_before(item, list.items[i])) {
            position = i;
            break;
        }
    }
    list.items.insert(list.items.begin() + static_cast<std::ptrdiff_t>(position), std::move(item));
    // Keeps current on the same item: with current 1 ("c") and an insert at position 1, current
    // becomes 2.
    if (list.current >= static_cast<int32_t>(position))
        ++list.current;
    return static_cast<int32_t>(position);
}

void wizard_controls::list_delete(int32_t id, int32_t position) {
    wizard_control& list = edit(id);
    TK_ASSERT(position >= 0 && position < static_cast<int32_t>(list.items.size()));
    list.items.erase(list.items.begin() + position);
    // Deleting the current item clears the selection; deleting an earlier item shifts current down
    // by one.
    if (list.current == position) {
        list.current = -1;
    } else if (list.current > position) {
        --list.current;
    }
}

void wizard_controls::list_select(int32_t id, int32_t position) {
    wizard_control& list = edit(id);
    list.current =
        position >= 0 && position < static_cast<int32_t>(list.items.size()) ? position : -1;
}

int32_t wizard_controls::list_find_exact(int32_t id, const std::u16string& item) const {
    const wizard_control& list = get(id);
    for (size_t i = 0; i < list.items.size(); ++i) {
        if (list.items[i] == item)
            return static_cast<int32_t>(i);
    }
    return -1;
}

void wizard_controls::set_focus(int32_t id) {
    m_focus = id;
    // The serial is counted even for the same identifier, so a repeated focus request is still
    // carried out once more.
    ++m_focus_serial;
    ++m_revision;
}

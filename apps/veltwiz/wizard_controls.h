// wizard_controls: the state of the controls of one wizard page or dialog, kept apart from any
// widget so that the page logic can be driven and checked without a display.
//
// A page or dialog declares its controls by identifier (wizard_ids.h) with a kind and a text;
// its logic reads and changes their state (texts, marks, enabled, shown, list items, the bar's
// value, which control has the focus). The Qt layer shows that state in widgets, writes what the
// user types back into it and passes clicks on to the logic. Sorted list boxes keep their items
// in the order of a case-insensitive comparison, as the table page needs. `revision` grows with
// every change, so that a view can tell whether it must refresh.
//
// Owned by its page or dialog; used on the user-interface thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

enum class control_kind {
    label,      // static text (title, notes, status line)
    group,      // a group box's caption
    edit,       // single-line text field
    password,   // masked text field
    multiline,  // multi-line scrolling text field
    check,      // check box (the page toggles it)
    radio,      // radio button (the page sets it)
    button,     // push button
    list,       // sorted list box
    progress,   // progress bar, 0 to 100
    number,     // whole number between minimum and maximum (a spin box)
};

struct wizard_control {
    control_kind kind = control_kind::label;
    std::u16string text;
    bool checked = false;
    bool enabled = true;
    bool visible = true;
    bool read_only = false;
    int32_t value = 0;                  // progress bar, number
    int32_t minimum = 0;                // number
    int32_t maximum = 100;              // number
    std::vector<std::u16string> items;  // list box, sorted
    int32_t current = -1;               // list box: the current item, -1 none
    int32_t extent = 0;                 // list box: horizontal scroll extent (characters)
};

class wizard_controls {
public:
    // Declares a control; a second declaration of the same identifier is an assertion failure.
    wizard_control& add(int32_t id, control_kind kind, std::u16string text = {});

    bool has(int32_t id) const { return m_controls.count(id) != 0; }
    // The control; an unknown identifier is an assertion failure.
    const wizard_control& get(int32_t id) const;
    // For changes; counts as a change.
    wizard_control& edit(int32_t id);
    const std::map<int32_t, wizard_control>& all() const { return m_controls; }

    void set_text(int32_t id, std::u16string text);
    const std::u16string& text(int32_t id) const { return get(id).text; }
    void set_checked(int32_t id, bool checked);
    bool checked(int32_t id) const { return get(id).checked; }
    void set_enabled(int32_t id, bool enabled);
    bool enabled(int32_t id) const { return get(id).enabled; }
    void set_visible(int32_t id, bool visible);
    bool visible(int32_t id) const { return get(id).visible; }
    // A number's value is kept within its range.
    void set_value(int32_t id, int32_t value);
    int32_t value(int32_t id) const { return get(id).value; }
    // A number's range; its value is moved into it.
    void set_range(int32_t id, int32_t minimum, int32_t maximum);

    // Sorted list boxes.
    void list_clear(int32_t id);
    // Inserts at the sorted place (after items that compare equal); returns the position.
    int32_t list_add(int32_t id, std::u16string item);
    void list_delete(int32_t id, int32_t position);
    void list_select(int32_t id, int32_t position);
    int32_t list_count(int32_t id) const { return static_cast<int32_t>(get(id).items.size()); }
    // Position of the item equal to `item` (case-sensitive), or -1.
    int32_t list_find_exact(int32_t id, const std::u16string& item) const;

    // The control that should have the focus (0: none requested).
    int32_t focus() const { return m_focus; }
    void set_focus(int32_t id);
    // Grows with every focus request, so that a view carries out each one once.
    uint64_t focus_serial() const { return m_focus_serial; }

    uint64_t revision() const { return m_revision; }

    // The order of sorted list boxes: case-insensitive; true when a sorts before b.
    static bool sorts_before(const std::u16string& a, const std::u16string& b);

private:
    std::map<int32_t, wizard_control> m_controls;
    int32_t m_focus = 0;
    uint64_t m_focus_serial = 0;
    uint64_t m_revision = 0;
};

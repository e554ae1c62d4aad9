/*
 * Keeps one entry per source column, or per VT_DATE column when only_dates is set, and narrows
 * each entry's kind as records arrive. The constructor starts every entry as char19 and unseen.
 * add_rec_stat classifies each non-empty value as date and time, date only or time of day, and
 * moves the entry through a small set of states. The first value decides the kind; later values
 * may widen a date to a datetime or drop the entry to char19, which no later value leaves.
 */
#include "converter/dates_map.h"

#include "model/udb_record.h"
#include "model/udb_schema.h"
#include "toolkit/tk_log.h"
#include "values/ole_date.h"
#include "values/ole_variant.h"

dates_map::dates_map(std::u16string table, const udb_schema& schema, bool only_dates)
    : types_map(std::move(table)) {
    tk_trace(2, "dates_map::ctor(size=%d)", static_cast<int>(schema.size()));
    for (size_t i = 0; i < schema.size(); ++i) {
        const udb_column& column = schema[i];
        tk_trace(1, "Field #%d has type %d", static_cast<int>(i), column.vartype());
        const bool is_date = column.vartype() == VT_DATE;
        if (only_dates && !is_date) {
            tk_trace(1, "Field #%d has not a date type", static_cast<int>(i));
            continue;
        }
        tk_trace(1, "Add map entry for field #%d", static_cast<int>(i));
        entry e;
        e.column = static_cast<int32_t>(i);
        e.name = column.name();
        // kind starts at char19 so that a first value of no recognised kind leaves it there;
        // current_kind instead follows the declared type, datetime for a VT_DATE column.
        e.kind = kind_char19;
        e.current_kind = is_date ? kind_datetime : kind_char19;
        // The first non-empty value of the column decides kind; see add_rec_stat.
        e.seen = false;
        add(std::move(e));
    }
}

int32_t dates_map::kind_of_text(const std::u16string& text) {
    const int32_t kind = ole_date(std::u16string_view(text)).date_kind();
    // Any ole_date kind outside the range kind_date_time to kind_time counts as 0, which
    // add_rec_stat treats as no recognised kind.
    return kind >= ole_date::kind_date_time && kind <= ole_date::kind_time ? kind : 0;
}

void dates_map::add_rec_stat(const udb_record& record) {
    tk_trace(1, "dates_map::add_rec_stat(map size=%d)", static_cast<int>(size()));
    std::vector<entry>& list = mutable_entries();
    for (size_t position = 0; position < list.size(); ++position) {
        entry& e = list[position];
        tk_trace(1, "Process %d item, n_field=%d", static_cast<int>(position), e.column);
        // A record shorter than the entry's column index leaves the entry unseen and unchanged.
        if (static_cast<size_t>(e.column) >= record.size()) continue;
        const udb_field& field = record[static_cast<size_t>(e.column)];
        // An empty field neither sets seen nor changes kind, so a column of only empty values
        // stays unseen.
        if (field.is_empty()) continue;

        int32_t k = 0;
        if (field.vartype() == VT_DATE) {
            // The text form of a date value is ole_date's own print of its calendar record, so
            // its kind is the record's: no text needs to be made per row.
            // A calendar record that is no valid date prints a text of its own: judge that.
            const ole_date date(field.systemtime());
            if (date.is_valid()) {
                const int32_t kind = date.date_kind();
                // Same range rule as kind_of_text.
                k = kind >= ole_date::kind_date_time && kind <= ole_date::kind_time ? kind : 0;
                // Midnight with a fraction of a second is a moment, not a date alone.
                if (k == kind_date && field.nanoseconds() != 0) k = kind_datetime;
                // The text is only built when level-1 tracing is on, so a valid date costs no
                // string per row otherwise.
                if (tk_log::wants(1)) {
                    tk_wtrace(1, u"Got string representation: '%s'", field.to_wstring().c_str());
                }
            } else {
                const std::u16string text = field.to_wstring();
                tk_wtrace(1, u"Got string representation: '%s'", text.c_str());
                k = kind_of_text(text);
            }
        } else {
            const std::u16string text = field.to_wstring();
            tk_wtrace(1, u"Got string representation: '%s'", text.c_str());
            // An empty text counts like an empty field: the entry keeps its state.
            if (text.empty()) continue;
            k = kind_of_text(text);
        }

        // For the first value a recognised k sets kind; k 0 leaves it at char19. seen is set in
        // every case.
        if (!e.seen) {
            if (k == kind_datetime) {
                tk_trace(1, "got datetime");
                e.kind = kind_datetime;
            } else if (k == kind_date) {
                tk_trace(1, "got date");
                e.kind = kind_date;
            } else if (k == kind_time) {
                tk_trace(1, "got time");
                e.kind = kind_time;
            }
            e.seen = true;
            continue;
        }
        // char19 is final: no later value leaves it.
        if (e.kind == kind_char19) {
            tk_trace(1, "skip mapping CHAR(19)");
            continue;
        }
        // For example, a date column that meets a time of day becomes char19, and so does a time
        // column that meets anything but a time. A value with k 0 after a date or a datetime
        // changes nothing, and a datetime that meets a date stays datetime.
        if ((e.kind == kind_datetime && k == kind_time) || (e.kind == kind_date && k == kind_time) ||
            (e.kind == kind_time && k != kind_time)) {
            tk_trace(1, "switch to char(19)");
            e.kind = kind_char19;
        }
        // A date column that meets a date with a time widens to datetime: DATE values fit a
        // DATETIME column.
        if (e.kind == kind_date && k == kind_datetime) {
            tk_trace(1, "switch to datetime");
            e.kind = kind_datetime;
        }
    }
    tk_trace(1, "End of dates_map::add_rec_stat");
}

/*
 * Gathers per-column value statistics before a table is created. The constructors mark which
 * columns are wanted and which of them count as numbers; add() folds one decoded record into the
 * counts; run() drives add() over a recordset and puts the cursor back. Numbers go through
 * add_number(), which only widens the digit counts and only clears the integer flags. Date kinds
 * come from the dates_map m_dates, whose entries are copied into the columns after every row.
 */
#include "converter/table_profile.h"

#include <algorithm>

#include "model/udb_record.h"
#include "model/udb_recordset.h"
#include "model/udb_schema.h"
#include "toolkit/tk_exception.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_thread.h"

table_profile::table_profile(const std::u16string& table, const udb_schema& schema)
    : m_columns(schema.size()),
      m_wanted(schema.size(), false),
      m_numbers(schema.size(), false),
      m_dates(table, schema, true) {
    for (size_t i = 0; i < schema.size(); ++i) {
        const VARTYPE type = schema[i].vartype();
        m_numbers[i] = type == VT_NUMERIC;
        // A date column is wanted but is not a number: its values are counted, and its kind comes
        // from m_dates.
        m_wanted[i] = type == VT_NUMERIC || type == VT_DATE;
        if (m_wanted[i]) m_needed = true;
    }
}

table_profile::table_profile(const std::u16string& table, const udb_schema& schema,
                             const std::vector<size_t>& keys)
    : m_columns(schema.size()),
      m_wanted(schema.size(), false),
      m_numbers(schema.size(), false),
      m_dates(table, schema, true) {
    // The other date columns are not decoded: their entries see no values.
    for (size_t i : keys) {
        // A key index outside the schema is ignored.
        if (i >= schema.size())
            continue;
        if (schema[i].vartype() == VT_DATE) {
            m_wanted[i] = m_needed = true;
        } else {
            // Any key column that is not a date is counted as a number, whatever its declared
            // type.
            add_number_column(i);
        }
    }
}

void table_profile::add_number_column(size_t i) {
    if (i >= m_wanted.size()) return;
    m_wanted[i] = m_numbers[i] = m_needed = true;
}

void table_profile::leave_out(size_t i) {
    if (i >= m_wanted.size())
        return;
    m_wanted[i] = m_numbers[i] = false;
    // Recomputed by scanning, since other columns may still be wanted: leaving out the only wanted
    // column makes needed() false.
    m_needed = std::find(m_wanted.begin(), m_wanted.end(), true) != m_wanted.end();
}

const sql_column_profile* table_profile::column(size_t i) const {
    return i < m_wanted.size() && m_wanted[i] ? &m_columns[i] : nullptr;
}

void table_profile::add_number(const ole_variant& value, sql_column_profile& profile) {
    ole_numeric number;
    if (value.vartype() == VT_NUMERIC) {
        number = value.numeric();
    } else {
        // Not what the reader gives such a column, but an integer or a float all the same.
        ole_variant copy(value);
        try {
            copy.change_type(VT_NUMERIC);
            number = copy.numeric();
        } catch (const ole_type_exception&) {
            // No exact digits (an infinity): nothing but DOUBLE holds it.
            profile.b_int32 = profile.b_int64 = false;
            // Setting the digits one beyond DECIMAL's largest precision marks the column as beyond
            // DECIMAL, whatever came before.
            profile.integer_digits = udb_column::max_decimal_precision + 1;
            return;
        }
    }
    // Each count keeps its maximum: 12.5 and then 3.125 give 2 integer digits and 3 fraction
    // digits.
    profile.integer_digits = std::max(profile.integer_digits, number.integer_digits());
    profile.fraction_digits = std::max(profile.fraction_digits, number.fraction_digits());
    int64_t n = 0;
    const bool integer = ole_numeric_to_i8(number, n);
    if (!integer) profile.b_int64 = false;
    // 3000000000 converts to int64 but exceeds INT32_MAX, so only b_int32 is cleared; a value with
    // a fraction clears both flags.
    if (!integer || n < INT32_MIN || n > INT32_MAX) profile.b_int32 = false;
}

void table_profile::add(const udb_record& record) {
    ++m_rows;
    // A record with more or fewer fields than the schema is read only as far as both reach.
    const size_t count = std::min(record.size(), m_columns.size());
    for (size_t i = 0; i < count; ++i) {
        // Empty values count toward neither the value count nor the digits.
        if (!m_wanted[i] || record[i].is_empty()) continue;
        sql_column_profile& profile = m_columns[i];
        ++profile.values;
        if (m_numbers[i]) add_number(record[i], profile);
    }
    if (m_dates.size() == 0) return;
    m_dates.add_rec_stat(record);
    for (const types_map::entry& e : m_dates.entries()) {
        // Nothing learned from a column without values: it stays a date and time.
        const bool unknown = !e.seen && e.kind == types_map::kind_char19;
        // Every date column's kind is rewritten after each row, so the entries' state after the
        // last row is what remains.
        m_columns[static_cast<size_t>(e.column)].date_kind =
            unknown ? types_map::kind_datetime : e.kind;
    }
}

void table_profile::run(udb_recordset& source) {
    tk_wtrace(2, u"table_profile::run(%s)", source.name().c_str());
    source.set_wanted_columns(m_wanted);
    source.reset();
    try {
        while (!source.is_eof()) {
            tk_thread::check_stop();
            try {
                if (const udb_record* record = source.get_item()) add(*record);
            } catch (const tk_exception& error) {
                tk_trace(2, "A row left out of the statistics: %s", error.what());
                // A level-0 error means the cursor cannot get past this row, so the pass ends
                // here; any other level skips only this row.
                if (error.level() == 0) break;
            }
            // Reached after a caught error too, so the failing row is passed over.
            source.next();
        }
    } catch (const tk_exception& error) {
        // The row loop meets this row again and reports it there.
        tk_trace(2, "The statistics end at a row that cannot be passed over: %s", error.what());
    }
    source.set_wanted_columns({});
    // Leaves the cursor at the first row for the row loop that follows.
    source.reset();
    tk_trace(2, "table_profile::run: %lld rows", static_cast<long long>(m_rows));
}

/*
 * Decides the MySQL type of each destination column from its declaration and, where rows were
 * examined, from the statistics of their values. It also reports the server's table limits that
 * those types must respect. sql_destination_column handles a single column: numbers go through
 * learned_number_type or declared_number_type, and dates get their kind and fraction digits. For
 * columns joined by foreign keys, sql_shared_key_type merges the members' statistics, using
 * range_profile for a member without any. It then keeps the narrowest candidate type that
 * sql_type_holds accepts for every member, comparing candidates with exact_range and narrower.
 * sql_limits reads sql_engine afresh on each call, and sql_is_varchar, sql_row_bytes and
 * sql_fit_row build on it to turn VARCHARs into TEXT until a row fits.
 */
#include "mysql/sql_column_choice.h"

#include <algorithm>
#include <string_view>

#include "mysql/sql_engine.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_text.h"

namespace {

// The type a learned number column takes from its declaration alone.
void declared_number_type(udb_column& column) {
    const int32_t precision = column.decimal_precision();
    const int32_t scale = column.decimal_scale();
    if (precision == 0) {
        // Any number: the widest exact DECIMAL.
        column.set_vartype(VT_DECIMAL);
        column.set_flags(udb_column::decimal_flags(udb_column::max_decimal_precision,
                                                   udb_column::max_decimal_scale));
    } else if (precision > udb_column::max_decimal_precision ||
               scale > udb_column::max_decimal_scale) {
        // With the precision or the scale past DECIMAL's maxima, no exact type holds the values,
        // so the column becomes an 8-byte DOUBLE, and clearing the flags drops the decimal
        // precision and scale it carried.
        column.set_vartype(VT_R8);
        column.set_size(8);
        column.set_flags(0);
    } else {
        // Within the maxima, the declared precision and scale carry over unchanged as
        // DECIMAL(p,s).
        column.set_vartype(VT_DECIMAL);
        column.set_flags(udb_column::decimal_flags(precision, scale));
    }
}

// The narrowest exact type of the values seen.
void learned_number_type(udb_column& column, const sql_column_profile& p) {
    // The floor of 1 keeps DECIMAL(p,s) valid when the digit counts add to 0; values with 3 digits
    // before the point and 2 after give DECIMAL(5,2).
    const int32_t precision = std::max(1, p.integer_digits + p.fraction_digits);
    // Checked from the narrowest type up, so DECIMAL is reached only for fractions or for integers
    // past 64 bits, and DOUBLE only past 65 digits or 30 after the point.
    if (p.b_int32) {
        column.set_vartype(VT_I4);
        column.set_size(4);
        column.set_flags(0);
    } else if (p.b_int64) {
        column.set_vartype(VT_I8);
        column.set_size(8);
        column.set_flags(0);
    } else if (precision <= udb_column::max_decimal_precision &&
               p.fraction_digits <= udb_column::max_decimal_scale) {
        column.set_vartype(VT_DECIMAL);
        column.set_flags(udb_column::decimal_flags(precision, p.fraction_digits));
    } else {
        column.set_vartype(VT_R8);
        column.set_size(8);
        column.set_flags(0);
    }
}

bool same_table(const std::u16string& table, const std::u16string& name,
                const std::u16string& owner) {
    // Matches the bare table name, or "owner.name" when the relationship names an owner; with
    // owner s and name t, both "t" and "s.t" match.
    return name == table || (!owner.empty() && owner + u"." + name == table);
}

}  // namespace

udb_column sql_destination_column(const udb_column& source, const sql_column_profile* profile) {
    udb_column column(source);
    // A profile that counted no values is treated like no profile, so an empty table falls back to
    // the declaration.
    const bool seen = profile != nullptr && profile->values > 0;
    switch (source.vartype()) {
        case VT_NUMERIC:
            if (seen) {
                learned_number_type(column, *profile);
            } else {
                declared_number_type(column);
            }
            tk_wtrace(2, u"Column %s: type %d, flags %d", column.name().c_str(),
                      static_cast<int>(column.vartype()), column.flags());
            break;
        case VT_DATE: {
            const int32_t kind = seen ? profile->date_kind : source.date_kind();
            // Fractions of a second belong to a date and time or a time of day only.
            int32_t digits = std::min(source.fraction_digits(), 6);
            // Digits are dropped when the target keeps no fractions or the kind is a date alone or
            // text; a TIMESTAMP(9) of kind date_and_time keeps 6.
            if (!sql_engine::instance().b_fractional_seconds() ||
                (kind != udb_column::date_and_time && kind != udb_column::time_only)) {
                digits = 0;
            }
            column.set_flags(udb_column::date_flags(kind, digits));
            break;
        }
        default:
            break;
    }
    return column;
}

namespace {

// The digits before and after the point a number type holds exactly; false for DOUBLE and FLOAT
// (which hold every number, but not exactly) and for other types.
bool exact_range(const udb_column& column, int32_t& integer, int32_t& fraction) {
    // Fraction starts at 0 for the integer types; their counts are the decimal digits each holds
    // in full, since a signed INT reaches 2,147,483,647 and so holds every 9-digit number but not
    // every 10-digit one.
    fraction = 0;
    switch (column.vartype()) {
        case VT_I1: integer = 2; return true;
        case VT_I2: integer = 4; return true;
        case VT_I4: integer = 9; return true;
        case VT_I8: integer = 18; return true;
        case VT_DECIMAL:
            fraction = column.decimal_scale();
            // DECIMAL(10,2) gives 8 digits before the point and 2 after.
            integer = column.decimal_precision() - fraction;
            return true;
        default:
            return false;
    }
}

}  // namespace

bool sql_is_number_type(VARTYPE type) {
    return type == VT_I1 || type == VT_I2 || type == VT_I4 || type == VT_I8 ||
           type == VT_DECIMAL || type == VT_NUMERIC || type == VT_R8 || type == VT_R4;
}

bool sql_type_holds(const udb_column& type, const udb_column& own,
                    const sql_column_profile* profile) {
    if (type.vartype() == VT_R8 || type.vartype() == VT_R4) return true;
    int32_t integer = 0, fraction = 0;
    // Any type that is neither floating nor exact, such as text, holds nothing.
    if (!exact_range(type, integer, fraction)) return false;
    if (profile != nullptr) {
        // Values were looked at: none to hold, or these.
        if (profile->values == 0) return true;
        // For INT and BIGINT the statistics' integer flags decide rather than the digit counts:
        // 2,000,000,000 has 10 digits yet fits INT.
        if (type.vartype() == VT_I4) return profile->b_int32;
        if (type.vartype() == VT_I8) return profile->b_int64;
        return profile->integer_digits <= integer && profile->fraction_digits <= fraction;
    }
    // Without statistics only the member's own range counts; an own DOUBLE or FLOAT has no exact
    // range, so no exact type holds it.
    int32_t own_integer = 0, own_fraction = 0;
    return exact_range(own, own_integer, own_fraction) && own_integer <= integer &&
           own_fraction <= fraction;
}

void sql_column_profile::merge(const sql_column_profile& other) {
    // Counts add, the integer flags survive only if both sides had them, and the digit counts take
    // the larger, so the result describes both columns' values together.
    values += other.values;
    b_int32 = b_int32 && other.b_int32;
    b_int64 = b_int64 && other.b_int64;
    integer_digits = std::max(integer_digits, other.integer_digits);
    fraction_digits = std::max(fraction_digits, other.fraction_digits);
}

namespace {

// The statistics of a column that may hold any value of the number type `type`.
sql_column_profile range_profile(const udb_column& type) {
    sql_column_profile p;
    // One value makes the group count as having values, so the merged profile goes through
    // learned_number_type.
    p.values = 1;
    int32_t integer = 0, fraction = 0;
    if (!exact_range(type, integer, fraction)) {
        // DOUBLE or FLOAT: no exact type holds all their values.
        p.b_int32 = p.b_int64 = false;
        // One digit more than DECIMAL allows sends the merged profile to DOUBLE in
        // learned_number_type.
        p.integer_digits = udb_column::max_decimal_precision + 1;
        return p;
    }
    p.integer_digits = integer;
    p.fraction_digits = fraction;
    // BIGINT's range of 18 digits sets b_int64 only; DECIMAL(9,0) sets both flags.
    p.b_int32 = fraction == 0 && integer <= 9;
    p.b_int64 = fraction == 0 && integer <= 18;
    return p;
}

// Whether type `a` is narrower than `b`: fewer exact digits, an integer type before a DECIMAL of
// as many; DOUBLE and FLOAT after every exact type.
bool narrower(const udb_column& a, const udb_column& b) {
    auto digits = [](const udb_column& c) {
        int32_t integer = 0, fraction = 0;
        // Types without an exact range count as INT32_MAX digits, so they sort after every exact
        // type, and two such types tie.
        return exact_range(c, integer, fraction) ? integer + fraction : INT32_MAX;
    };
    const int32_t da = digits(a), db = digits(b);
    if (da != db)
        return da < db;
    // On equal digits an integer type beats a DECIMAL: INT (9) comes before DECIMAL(9,0).
    return a.vartype() != VT_DECIMAL && b.vartype() == VT_DECIMAL;
}

}  // namespace

udb_column sql_shared_key_type(const std::vector<sql_key_member>& members) {
    udb_column learned(0, u"", VT_NUMERIC, false, false);
    sql_column_profile all;
    std::vector<udb_column> candidates;
    for (const sql_key_member& m : members) {
        // A member without statistics contributes every value its type can hold, so the learned
        // type must cover the whole range.
        all.merge(m.profile != nullptr ? *m.profile : range_profile(*m.type));
        candidates.push_back(*m.type);
    }
    if (all.values > 0) {
        learned_number_type(learned, all);
        // best below points into candidates, so nothing may be appended to the vector after this
        // point.
        candidates.push_back(learned);
    } else {
        declared_number_type(learned);
    }
    const udb_column* best = nullptr;
    for (const udb_column& c : candidates) {
        const bool holds = std::all_of(
            members.begin(), members.end(),
            [&c](const sql_key_member& m) { return sql_type_holds(c, *m.type, m.profile); });
        // Only a strictly narrower candidate replaces the best, so among equals the first in the
        // members' order stays.
        if (holds && (best == nullptr || narrower(c, *best)))
            best = &c;
    }
    // The type learned from all the values holds them all; the search finds it at the latest.
    const udb_column& shared = best != nullptr ? *best : learned;
    tk_trace(2, "A group of %d columns joined by foreign keys: type %d, flags %d",
             static_cast<int>(members.size()), static_cast<int>(shared.vartype()), shared.flags());
    return shared;
}

udb_column sql_shared_date_type(const std::vector<sql_key_member>& members) {
    bool text = false, time = false, date = false, moment = false;
    int32_t digits = 0;
    for (const sql_key_member& m : members) {
        // The fraction digits take the maximum over every member, including the ones skipped for
        // their kind.
        digits = std::max(digits, m.type->fraction_digits());
        const bool seen = m.profile != nullptr && m.profile->values > 0;
        // A member whose rows were examined but held no values says nothing about the kind.
        if (m.profile != nullptr && !seen)
            continue;
        switch (seen ? m.profile->date_kind : m.type->date_kind()) {
            case udb_column::date_as_text:
                text = true;
                break;
            case udb_column::time_only:
                time = true;
                break;
            case udb_column::date_only:
                date = true;
                break;
            // date_and_time and any other kind count as a full moment.
            default:
                moment = true;
                break;
        }
    }
    int32_t kind = udb_column::date_and_time;
    // A time of day together with a date or a moment needs text; time alone gives TIME, and dates
    // mixed with moments give DATETIME.
    if (text || (time && (date || moment))) {
        kind = udb_column::date_as_text;
    } else if (time) {
        kind = udb_column::time_only;
    } else if (date && !moment) {
        kind = udb_column::date_only;
    }
    if (kind != udb_column::date_and_time && kind != udb_column::time_only)
        digits = 0;
    udb_column shared(8, u"", VT_DATE, false, false, ole_variant(),
                      udb_column::date_flags(kind, digits));
    tk_trace(2, "A group of %d date columns joined by foreign keys: kind %d, %d digits",
             static_cast<int>(members.size()), kind, digits);
    return shared;
}

bool sql_is_inexact_number(const udb_column& source, const udb_column& destination) {
    return source.vartype() == VT_NUMERIC &&
           (destination.vartype() == VT_R8 || destination.vartype() == VT_R4);
}

std::vector<std::u16string> sql_key_columns(const std::u16string& table,
                                            const udb_indexes& indexes,
                                            const std::vector<udb_relationship>& relationships) {
    std::vector<std::u16string> names;
    // Keeps the first-seen order and drops repeats, so a column in both a unique index and a
    // foreign key appears once.
    auto add = [&names](const std::vector<std::u16string>& fields) {
        for (const std::u16string& f : fields) {
            if (std::find(names.begin(), names.end(), f) == names.end()) names.push_back(f);
        }
    };
    for (const udb_index& index : indexes) {
        if (index.b_primary || index.b_unique) add(index.fields);
    }
    for (const udb_relationship& key : relationships) {
        // A key that refers to its own table adds the columns of both ends.
        if (same_table(table, key.child_table, key.child_info)) add(key.child_fields);
        if (same_table(table, key.parent_table, key.parent_info)) add(key.parent_fields);
    }
    return names;
}

std::vector<sql_key_partner> sql_key_partners(const std::u16string& table,
                                              const std::u16string& column,
                                              const std::vector<udb_relationship>& relationships) {
    std::vector<sql_key_partner> partners;
    for (const udb_relationship& key : relationships) {
        // Fields pair by position, and the extra fields of the longer list are ignored.
        const size_t n = std::min(key.child_fields.size(), key.parent_fields.size());
        for (size_t k = 0; k < n; ++k) {
            // b_parent is true when the given column is the child, so the partner is the
            // referenced end.
            if (same_table(table, key.child_table, key.child_info) && key.child_fields[k] == column) {
                partners.push_back(
                    {key.parent_table, key.parent_info, key.parent_fields[k], true});
            }
            if (same_table(table, key.parent_table, key.parent_info) &&
                key.parent_fields[k] == column) {
                partners.push_back(
                    {key.child_table, key.child_info, key.child_fields[k], false});
            }
        }
    }
    return partners;
}

sql_table_limits sql_limits() {
    const sql_engine& engine = sql_engine::instance();
    sql_table_limits limits;
    // row_bytes and key_columns are never set here and keep the struct's defaults.
    if (engine.server_version() < sql_versions::new_syntax) {
        // Servers without character sets (text kept as bytes) and MyISAM's short keys.
        limits.bytes_per_char = 1;
        limits.key_part_bytes = 255;
        limits.key_bytes = 500;
        limits.indexes = 15;
    } else {
        // Any character set other than utf8mb4 counts 3 bytes a character.
        limits.bytes_per_char = std::string_view(engine.text_charset()) == "utf8mb4" ? 4 : 3;
        limits.key_part_bytes = engine.b_large_keys() ? 3072 : 767;
        limits.indexes = engine.b_long_varchar() ? 64 : 31;
    }
    // A VARCHAR's bytes and their two length bytes within 65,535.
    limits.varchar_chars =
        engine.b_long_varchar() ? static_cast<int32_t>((65535 - 2) / limits.bytes_per_char) : 255;
    return limits;
}

bool sql_is_varchar(const udb_column& column) {
    // A size of 0 is unknown and becomes TEXT.
    return column.vartype() == VT_BSTR && column.size() >= 1 && !column.b_text_long() &&
           column.size() <= sql_limits().varchar_chars;
}

int64_t sql_row_bytes(const udb_column& column) {
    switch (column.vartype()) {
        case VT_BSTR: {
            if (!sql_is_varchar(column))
                return 12;
            const int64_t bytes = int64_t{column.size()} * sql_limits().bytes_per_char;
            // VARCHAR(100) in utf8mb4 is 400 bytes plus 2 length bytes, 402; VARCHAR(50) at 3
            // bytes is 150 plus 1, 151.
            return bytes + (bytes > 255 ? 2 : 1);
        }
        case VT_BLOB:
        case VT_BLOB_OBJECT:
            return 12;
        case VT_I1:
        case VT_UI1:
        case VT_BOOL:
            return 1;
        case VT_I2:
        case VT_UI2:
            return 2;
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_R4:
            return 4;
        case VT_DATE:
            // CHAR(19) for a mix of dates and times of day.
            return column.date_kind() == udb_column::date_as_text
                       ? 19 * int64_t{sql_limits().bytes_per_char} + 1
                       : 8;
        default:
            // BIGINT, DOUBLE, DECIMAL (at most 30 bytes for 65 digits) and the rest.
            return 32;
    }
}

bool sql_fit_row(udb_schema& columns, const std::function<bool(const udb_column&)>& is_key) {
    const sql_table_limits limits = sql_limits();
    // The NULL flags of the row, one bit a column.
    int64_t total = static_cast<int64_t>(columns.size() + 7) / 8;
    for (const udb_column* column : columns.columns()) total += sql_row_bytes(*column);
    // Each pass turns one VARCHAR into TEXT, which then no longer counts as a VARCHAR, so the
    // candidates shrink until the row fits or none remain.
    while (total > limits.row_bytes) {
        udb_column* widest = nullptr;
        for (udb_column* column : columns.columns()) {
            // On equal sizes the first column found stays the widest.
            if (sql_is_varchar(*column) && !is_key(*column) &&
                (widest == nullptr || column->size() > widest->size())) {
                widest = column;
            }
        }
        if (widest == nullptr)
            return false;
        // Only the changed column is recounted: a utf8mb4 VARCHAR(5000) drops from 20,002 bytes to
        // 12.
        total -= sql_row_bytes(*widest);
        widest->set_flags(widest->flags() | udb_column::text_long);
        total += sql_row_bytes(*widest);
        tk_wtrace(2, u"Column %s becomes TEXT: the row would pass %d bytes", widest->name().c_str(),
                  static_cast<int>(limits.row_bytes));
    }
    return true;
}

std::u16string sql_text_clause(const udb_column& column) {
    const sql_engine& engine = sql_engine::instance();
    // A JSON column has its own character set (utf8mb4) and takes no clause.
    if (column.vartype() != VT_BSTR || engine.server_version() < sql_versions::new_syntax ||
        (column.b_text_json() && engine.b_json())) {
        return std::u16string();
    }
    const std::u16string charset = tk_widen_ascii(engine.text_charset());
    std::u16string clause = u" CHARACTER SET " + charset + u" ";
    // The binary collation is named after the character set with "_bin", for example utf8mb4_bin.
    if (column.b_text_binary()) clause += u"COLLATE " + charset + u"_bin ";
    return clause;
}

std::u16string sql_table_charset_clause() {
    const sql_engine& engine = sql_engine::instance();
    // Servers before new_syntax know no character sets, so the table gets no option.
    if (engine.server_version() < sql_versions::new_syntax) return std::u16string();
    return u" DEFAULT CHARSET=" + tk_widen_ascii(engine.text_charset());
}

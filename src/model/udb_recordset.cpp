/*
 * Gives a cursor its name, query and schema, defaults that read no records, column addition that
 * renames duplicate names, and conversion of source values to the schema's column types.
 * convert_record pairs each record field with the schema column at the same position. It hands
 * both to convert_value, which changes the value in place or throws a tk_exception naming the
 * column.
 */
#include "model/udb_recordset.h"

#include "toolkit/tk_exception.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_text.h"

udb_recordset::udb_recordset(std::u16string name, std::u16string query, bool b_owner)
    : m_name(std::move(name)), m_query(std::move(query)), m_schema(b_owner) {}

udb_recordset::udb_recordset(std::u16string name, bool b_owner)
    : m_name(std::move(name)), m_schema(b_owner) {}

udb_recordset::~udb_recordset() = default;

// These defaults describe an empty cursor: there is no item and is_eof() is true at once, so a
// reading loop ends immediately.
udb_record* udb_recordset::get_item() {
    return nullptr;
}
bool udb_recordset::is_eof() {
    return true;
}
void udb_recordset::next() {}
void udb_recordset::set_wanted_columns(const std::vector<bool>&) {}
void udb_recordset::prev() {}
void udb_recordset::reset() {}

void udb_recordset::add_column(std::unique_ptr<udb_column> column) {
    TK_ASSERT(column != nullptr);
    tk_wtrace(2, u"udb_recordset::add_column (%s)", column->name().c_str());
    // Duplicate column names (legal in some sources after name conversion) get suffixes from the
    // cycle "_", "1", "_", "2", ..., accumulating until the name is free.
    static constexpr int32_t no_suffix = 0;
    std::u16string candidate = column->name();
    int32_t step = no_suffix;
    // Names clash regardless of case. Odd steps append '_' and even steps append step/2 in
    // decimal. With "ID" and "ID_" taken, adding "id" tries "id_" (taken, since case is ignored)
    // and settles on "id_1".
    while (m_schema.find_field(candidate)) {
        ++step;
        if (step % 2 == 1) {
            candidate += u'_';
        } else {
            for (char c : std::to_string(step / 2)) {
                candidate += static_cast<char16_t>(c);
            }
        }
    }
    if (step != no_suffix) {
        column->set_name(std::move(candidate));
    }
    m_schema.add(std::move(column));
}

void udb_recordset::convert_record(udb_record& record) const {
    tk_trace(1, "udb_recordset::convert_record");
    const size_t count = record.size();
    TK_ASSERT(count <= m_schema.size());
    for (size_t i = 0; i < count; ++i) {
        udb_field& field = record[i];
        const udb_column& column = m_schema[i];
        tk_wtrace(1, u"from=%s, to=%s", field.name().c_str(), column.name().c_str());
        convert_value(field, column);
    }
}

void udb_recordset::convert_value(ole_variant& value, const udb_column& column) {
    const VARTYPE to = column.vartype();
    const VARTYPE from = value.vartype();
    // Returning before change_type keeps the exact digits for these column types.
    if (from == VT_NUMERIC &&
        (to == VT_DECIMAL || to == VT_NUMERIC || to == VT_CY || to == VT_R8 || to == VT_R4)) {
        return;
    }
    // A date column kept as text (CHAR(19)) takes its text as it is.
    if (from == VT_BSTR && to == VT_DATE && column.date_kind() == udb_column::date_as_text) return;
    // An exact number that is no integer of the column's range would be rounded or wrapped.
    int64_t n = 0;
    // False only for an exact number bound for an integer column when ole_numeric_to_i8 fails and
    // the VT_UI8 allowance for a non-negative whole number does not apply. Such a value, 2.5 for
    // example, takes the same failure path as a refused change_type.
    const bool exact_integer = from != VT_NUMERIC ||
                               !(ole_is_small_integer_type(to) || to == VT_I8 || to == VT_UI8) ||
                               ole_numeric_to_i8(value.numeric(), n) ||
                               (to == VT_UI8 && !value.numeric().negative &&
                                value.numeric().is_integer());
    try {
        if (!exact_integer) throw ole_type_exception();
        value.change_type(to);
    } catch (const ole_type_exception&) {
        // The message quotes at most the first 64 bytes of the value's text.
        const std::string text = value.to_string();
        tk_wtrace(3, u"The value of column %s does not convert to type %d", column.name().c_str(),
                  static_cast<int>(to));
        throw tk_exception("The value " + text.substr(0, 64) + " of column \"" +
                               tk_to_utf8(column.name()) +
                               "\" does not fit the column's type; the row is not converted.",
                           1);
    }
}

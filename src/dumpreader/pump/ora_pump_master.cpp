/*
 * Matches the export job's master table columns to a fixed set of fields, decodes one row's values
 * as text or numbers, names the object types that are reported as not converted, and turns a
 * DUMP_POSITION into a byte offset. locate must run on the stream description before any row is
 * read. It builds the column row order, a slot per column and a record with one field per name,
 * which the row reader then fills.
 */
#include "dumpreader/pump/ora_pump_master.h"

#include <cmath>
#include <cstdlib>
#include <map>

#include "dumpreader/pump/ora_dump_pump_reader_th.h"
#include "dumpreader/pump/ora_pump_format.h"
#include "toolkit/tk_text.h"

namespace {

// The fields' column names, in field order.
const char16_t* const k_names[ora_pump_master_row::field_count] = {
    u"XML_CLOB",           u"OBJECT_TYPE",      u"OBJECT_SCHEMA",  u"OBJECT_NAME",
    u"BASE_OBJECT_SCHEMA", u"BASE_OBJECT_NAME", u"DUMP_POSITION",  u"DUMP_LENGTH",
    u"DUMP_ORIG_LENGTH",   u"DUMP_FILEID",      u"COMPLETED_ROWS", u"FILE_TYPE",
    u"DUPLICATE",          u"LAST_FILE",        u"USER_FILE_NAME"};

// DUMP_POSITION's fraction holds the offset inside the block in four decimal places.
constexpr double k_offset_scale = 10000.0;

}  // namespace

bool ora_pump_master_row::locate(const std::vector<std::unique_ptr<ora_dump_column>>& columns) {
    m_order.clear();
    m_slots.clear();
    m_record.clear();
    // The slots below are indexed like this order, so both vectors stay the same length.
    m_order = ora_dump_pump_reader_th::row_order(columns);
    // Every column starts unclaimed; a column that no field names keeps no_slot, and its value is
    // not stored.
    m_slots.assign(m_order.size(), ora_dump_pump_reader_th::no_slot);
    bool found_xml = false;
    for (uint32_t f = 0; f < field_count; ++f) {
        // Fields are added in enum order so that m_record[f] is field f. A field with no matching
        // column still gets its entry and keeps an empty variant.
        m_record.add(std::make_unique<udb_field>(k_names[f], 0, ole_variant()));
        for (size_t i = 0; i < m_order.size(); ++i) {
            // Each field takes the first unclaimed column whose name matches without regard to
            // case, then stops. A second column of the same name stays unclaimed.
            if (m_slots[i] != ora_dump_pump_reader_th::no_slot ||
                !tk_equal_nocase(m_order[i]->name(), k_names[f])) {
                continue;
            }
            // A column named XML_CLOB of another kind is passed over, and the search goes on to
            // later columns of that name.
            if (f == xml_clob) {
                if (m_order[i]->kind() != ora_kind_clob)
                    continue;
                found_xml = true;
            }
            m_slots[i] = f;
            break;
        }
    }
    return found_xml;
}

std::u16string ora_pump_master_row::text(field f) const {
    // A NULL column and a field with no column both read as VT_EMPTY.
    const ole_variant& v = value(f);
    if (v.vartype() == VT_EMPTY)
        return std::u16string();
    if (v.vartype() == VT_BSTR)
        return v.bstr();
    return v.to_wstring();
}

double ora_pump_master_row::number(field f) const {
    const std::string digits = tk_to_utf8(text(f));
    if (digits.empty())
        return 0;
    char* end = nullptr;
    // strtod skips leading blanks and stops at the first character it cannot use, so "12 rows"
    // gives 12. No digits at all leaves end at the start and gives 0, as does an infinite or NaN
    // result.
    const double n = std::strtod(digits.c_str(), &end);
    return end != digits.c_str() && std::isfinite(n) ? n : 0;
}

std::u16string ora_pump_object_kind(const std::u16string& object_type) {
    static const std::map<std::u16string, std::u16string> k_kinds = {
        {u"VIEW", u"VIEW"},
        {u"SEQUENCE", u"SEQUENCE"},
        {u"SYNONYM", u"SYNONYM"},
        {u"TRIGGER", u"TRIGGER"},
        {u"PROCEDURE", u"PROCEDURE"},
        {u"FUNCTION", u"FUNCTION"},
        {u"PACKAGE", u"PACKAGE"},
        {u"PACKAGE_BODY", u"PACKAGE BODY"},
        {u"TYPE", u"TYPE"},
        {u"TYPE_BODY", u"TYPE BODY"},
        {u"OBJECT_GRANT", u"GRANT"},
        {u"DB_LINK", u"DATABASE LINK"},
        {u"MATERIALIZED_VIEW", u"MATERIALIZED VIEW"},
        {u"MATERIALIZED_VIEW_LOG", u"MATERIALIZED VIEW LOG"},
        {u"JOB", u"JOB"},
        {u"DIMENSION", u"DIMENSION"},
        {u"INDEXTYPE", u"INDEXTYPE"},
        {u"OPERATOR", u"OPERATOR"},
        {u"LIBRARY", u"LIBRARY"},
        {u"JAVA_SOURCE", u"JAVA SOURCE"},
        {u"JAVA_CLASS", u"JAVA CLASS"},
        {u"CLUSTER", u"CLUSTER"},
        {u"CONTEXT", u"CONTEXT"},
        {u"DIRECTORY", u"DIRECTORY"},
        {u"PROCOBJ", u"SCHEDULER OBJECT"},
        {u"XMLSCHEMA", u"XML SCHEMA"},
    };
    // The lookup is exact and case-sensitive on the underscore form. Any type not in the table,
    // including the converted ones, yields "".
    const auto it = k_kinds.find(object_type);
    return it == k_kinds.end() ? std::u16string() : it->second;
}

uint64_t ora_pump_unit_position(double dump_position, uint32_t block_size) {
    // The negated test also rejects NaN. Values above 1e15 are refused so the block number fits in
    // uint64_t.
    if (!(dump_position >= 1) || dump_position > 1e15)
        return 0;
    const double block = std::floor(dump_position);
    // Rounding absorbs binary error in the fraction: 26.1314 with 4096-byte blocks gives block 26
    // and offset 1314, so (26 - 1) * 4096 + 1314 = 103714.
    const auto offset =
        static_cast<uint64_t>(std::llround((dump_position - block) * k_offset_scale));
    return (static_cast<uint64_t>(block) - 1) * block_size + offset;
}

#include "dumpreader/ora_type_map.h"

#include <algorithm>

#include "dumpreader/ora_dump_column.h"
#include "dumpreader/ora_dump_format.h"
#include "model/udb_column.h"
#include "toolkit/tk_log.h"

namespace {

// Oracle's NUMBER holds at most 38 digits of precision; a NUMBER(*,s) has that many.
constexpr int32_t k_number_precision = 38;
// The length a number column reports (the bytes of Oracle's NUMBER).
constexpr int32_t k_number_size = ora_fmt::number_max_bytes;
constexpr int32_t k_default_fraction_digits = 6;

ora_column_type learned(int32_t precision, int32_t scale) {
    const int32_t p = std::clamp(precision, 0, 255), s = std::clamp(scale, 0, 255);
    return {VT_NUMERIC, k_number_size, udb_column::decimal_flags(p, s)};
}

// The DECIMAL that holds every value of NUMBER(p,s): NUMBER(5,-3) holds 8-digit integers,
// NUMBER(2,5) five digits after the point.
void decimal_range(int32_t p, int32_t s, int32_t& digits, int32_t& after) {
    digits = p;
    after = s;
    if (s < 0) {
        digits = p - s;
        after = 0;
    } else if (s > p) {
        digits = s;
    }
}

ora_column_type number_type(const ora_declared_type& t) {
    int32_t digits = 0, after = 0;
    if (!t.has_precision || t.precision <= 0) {
        // NUMBER: any number; NUMBER(*,s) (INTEGER is NUMBER(*,0)): 38 digits, s of them after
        // the point. Either way the values tell the type.
        if (t.has_scale) decimal_range(k_number_precision, t.scale, digits, after);
        return learned(digits, after);
    }
    const int32_t p = t.precision;
    const int32_t s = t.has_scale ? t.scale : 0;
    if (s == 0) {
        if (p <= 2) return {VT_I1, 1, 0};
        if (p <= 4) return {VT_I2, 2, 0};
        if (p <= 9) return {VT_I4, 4, 0};
        if (p <= 18) return {VT_I8, 8, 0};
    }
    decimal_range(p, s, digits, after);
    if (digits > udb_column::max_decimal_precision || after > udb_column::max_decimal_scale) {
        return learned(digits, after);
    }
    return {VT_DECIMAL, k_number_size, udb_column::decimal_flags(digits, after)};
}

}  // namespace

ora_column_type ora_map_type(const ora_declared_type& t) {
    tk_trace(1, "ora_map_type(kind=%d, length=%d, precision=%d, scale=%d)", t.kind, t.length,
             t.has_precision ? t.precision : -1, t.has_scale ? t.scale : -1);
    switch (t.kind) {
        case ora_kind_number:
            // More digits than a NUMBER has: a binary precision, which only FLOAT declares.
            if (t.has_precision && t.precision > k_number_precision) return learned(0, 0);
            return number_type(t);
        case ora_kind_float:
            return learned(0, 0);
        case ora_kind_binary_float:
            return {VT_R4, ora_fmt::binary_float_bytes, 0};
        case ora_kind_binary_double:
            return {VT_R8, ora_fmt::binary_double_bytes, 0};
        case ora_kind_date:
            return {VT_DATE, 8, udb_column::date_flags(udb_column::date_and_time, 0)};
        case ora_kind_timestamp: {
            const int32_t digits =
                t.has_precision ? std::clamp(t.precision, 0, 9) : k_default_fraction_digits;
            return {VT_DATE, 0, udb_column::date_flags(udb_column::date_and_time, digits)};
        }
        case ora_kind_blob:
        case ora_kind_long_raw:
            return {VT_BLOB, 0, 0};
        case ora_kind_clob:
        case ora_kind_long:
        case ora_kind_other:
            return {VT_BSTR, 0, 0};
        case ora_kind_object:
            // A user-defined object, VARRAY or nested table: a JSON document.
            return {VT_BSTR, 0, udb_column::text_json};
        case ora_kind_geometry:
            return {VT_BLOB, 0, udb_column::blob_geometry};
        case ora_kind_xmltype:
            return {VT_BSTR, 0, 0};
        case ora_kind_raw:
            // Hexadecimal text, two characters per byte.
            return {VT_BSTR, 2 * t.length, 0};
        default:  // CHAR, NCHAR, VARCHAR2, NVARCHAR2, ROWID
            return {VT_BSTR, t.length, 0};
    }
}

std::string ora_declared_text(const ora_declared_type& type, const char* name,
                              bool char_semantics) {
    std::string text = name != nullptr ? name : ora_kind_name(type.kind);
    switch (type.kind) {
        case ora_kind_char:
        case ora_kind_nchar:
        case ora_kind_varchar2:
        case ora_kind_nvarchar2:
        case ora_kind_raw:
            if (type.length > 0) {
                text += "(" + std::to_string(type.length) + (char_semantics ? " CHAR)" : ")");
            }
            break;
        case ora_kind_number:
            if (type.has_precision && type.precision > 0) {
                text += "(" + std::to_string(type.precision);
                if (type.has_scale && type.scale != 0)
                    text += "," + std::to_string(type.scale);
                text += ")";
            } else if (type.has_scale) {
                text += "(*," + std::to_string(type.scale) + ")";
            }
            break;
        case ora_kind_float:
            if (type.has_precision && type.precision > 0) {
                text += "(" + std::to_string(type.precision) + ")";
            }
            break;
        case ora_kind_timestamp:
            // The digits stand right after the word: TIMESTAMP(3) WITH TIME ZONE.
            if (type.has_precision) {
                text.insert(std::min(text.size(), sizeof "TIMESTAMP" - 1),
                            "(" + std::to_string(type.precision) + ")");
            }
            break;
        default:
            break;
    }
    return text;
}

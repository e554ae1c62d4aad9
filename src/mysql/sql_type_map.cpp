/*
 * Translates between value types and MySQL column types in both directions. get_native_type builds
 * the DDL type text from a type, a size and packed flags, and for VT_NUMERIC it lets the
 * destination column choice pick a concrete column, which it then maps by calling itself.
 * mysql_type_to_vartype and is_mysql_blob_type classify result columns when tables are read back.
 * The only shared state read is the sql_engine singleton's case-sensitivity and server version,
 * and only for VARCHAR.
 */
#include "mysql/sql_type_map.h"

#include <mysql.h>

#include <algorithm>
#include <cstdio>

#include "model/udb_column.h"
#include "mysql/sql_column_choice.h"
#include "mysql/sql_engine.h"
#include "mysql/sql_geometry.h"
#include "toolkit/tk_exception.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_text.h"

std::u16string get_native_type(VARTYPE vartype, int32_t size, int32_t flags) {
    tk_trace(1, "get_native_type(%d,%d,%d)", static_cast<int>(vartype), size, flags);
    switch (vartype) {
        case VT_I1:
        case VT_BOOL:
            return u"TINYINT";
        case VT_UI1:
            return u"TINYINT UNSIGNED";
        case VT_I2:
            return u"SMALLINT";
        case VT_UI2:
            return u"SMALLINT UNSIGNED";
        case VT_I4:
        case VT_INT:
            return u"INT";
        case VT_UI4:
        case VT_UINT:
            return u"INT UNSIGNED";
        case VT_I8:
            return u"BIGINT";
        case VT_UI8:
            return u"BIGINT UNSIGNED";
        case VT_R4:
            return u"FLOAT";
        case VT_R8:
            return u"DOUBLE";
        case VT_CY:
            return u"DECIMAL(19,4)";
        case VT_DECIMAL: {
            // flags packs the precision in bits 8-15 and the scale in bits 0-7: flags 0x0A02 gives
            // DECIMAL(10,2).
            const int precision = (flags >> 8) & 0xFF;
            const int scale = flags & 0xFF;
            // With precision 0 no DECIMAL type is written, and the column falls back to DOUBLE.
            if (precision == 0) {
                return u"DOUBLE";
            }
            tk_trace(1, "Scale/precision for decimal column: (%d, %d)", scale, precision);
            char text[32];
            // Both numbers are masked to 0-255, so the longest text, "DECIMAL(255,255)", fits the
            // 32-byte buffer.
            std::snprintf(text, sizeof text, "DECIMAL(%d,%d)", precision, scale);
            return tk_widen_ascii(text);
        }
        case VT_NUMERIC: {
            // A number whose type was not learned from values: its declaration decides.
            const udb_column declared(size, std::u16string(), vartype, false, false, ole_variant(),
                                      flags);
            // The chosen column's type, size and flags are then mapped by this same function.
            const udb_column column = sql_destination_column(declared, nullptr);
            return get_native_type(column.vartype(), column.size(), column.flags());
        }
        case VT_DATE: {
            // The date kind, then the digits of the fraction of a second (at most 6).
            const int digits = std::min((flags >> 8) & 0xFF, 6);
            std::u16string fraction;
            if (digits > 0) fraction = u"(" + std::u16string(1, static_cast<char16_t>(u'0' + digits)) + u")";
            switch (flags & 0xFF) {
                case 0:
                    return u"CHAR(19)";
                case 1:
                    return u"DATETIME" + fraction;
                case 2:
                    return u"DATE";
                case 3:
                    return u"TIME" + fraction;
                default:
                    TK_FAIL();
            }
        }
        case VT_BSTR: {
            tk_trace(1, "process as text");
            // The JSON bit is tested before the size, so a JSON column never becomes VARCHAR or
            // TEXT.
            if ((flags & udb_column::text_json) != 0)
                return sql_json_type();
            const udb_column column(size, std::u16string(), vartype, false, false, ole_variant(),
                                    flags);
            if (sql_is_varchar(column)) {
                char text[32];
                std::snprintf(text, sizeof text, "VARCHAR(%d)", size);
                std::u16string type = tk_widen_ascii(text);
                // Before 4.1 BINARY is the only way to exact comparison (sql_text_clause names
                // the binary collation from 4.1 on).
                const sql_engine& engine = sql_engine::instance();
                // A case-sensitive engine makes every VARCHAR BINARY; the text_binary bit adds it
                // only on servers older than new_syntax.
                if (engine.b_case_sensitive() ||
                    ((flags & udb_column::text_binary) != 0 &&
                     engine.server_version() < sql_versions::new_syntax)) {
                    type += u" BINARY";
                }
                return type;
            }
            // TEXT holds 65,535 bytes, MEDIUMTEXT 16 MB; size 0 is unlimited.
            const int64_t bytes = int64_t{size} * sql_limits().bytes_per_char;
            if (size >= 1 && bytes <= 65535) {
                return u"TEXT";
            }
            if (size >= 1 && bytes <= 16777215) {
                return u"MEDIUMTEXT";
            }
            // A size of 0 or below skips both tests above and lands here.
            return u"LONGTEXT";
        }
        case VT_BLOB:
            tk_trace(1, "process as blob");
            // The geometry bit wins over the size.
            if ((flags & udb_column::blob_geometry) != 0)
                return sql_geometry_type();
            // Ranges are in bytes: size 300 gives BLOB, and size 0 falls through to LONGBLOB.
            if (size >= 1 && size <= 255) {
                return u"TINYBLOB";
            }
            if (size >= 256 && size <= 65535) {
                return u"BLOB";
            }
            if (size >= 65536 && size <= 16777215) {
                return u"MEDIUMBLOB";
            }
            return u"LONGBLOB";
        default:
            TK_FAIL();
    }
}

bool is_mysql_blob_type(int mysql_type) {
    // A range test over enum_field_types, so MYSQL_TYPE_GEOMETRY and the string types fall outside
    // it.
    return mysql_type >= MYSQL_TYPE_TINY_BLOB && mysql_type <= MYSQL_TYPE_BLOB;
}

VARTYPE mysql_type_to_vartype(int mysql_type, unsigned int flags) {
    // UNSIGNED_FLAG only matters for TINY, SHORT, LONG and LONGLONG; INT24 is always VT_I4, since
    // even an unsigned 24-bit value fits in a signed 32-bit one.
    const bool is_unsigned = (flags & UNSIGNED_FLAG) != 0;
    switch (mysql_type) {
        case MYSQL_TYPE_DECIMAL:
        case MYSQL_TYPE_NEWDECIMAL:
            return VT_DECIMAL;
        case MYSQL_TYPE_TINY:
            return is_unsigned ? VT_UI1 : VT_I1;
        case MYSQL_TYPE_SHORT:
            return is_unsigned ? VT_UI2 : VT_I2;
        case MYSQL_TYPE_LONG:
            return is_unsigned ? VT_UI4 : VT_I4;
        case MYSQL_TYPE_INT24:
            return VT_I4;
        case MYSQL_TYPE_LONGLONG:
            return is_unsigned ? VT_UI8 : VT_I8;
        case MYSQL_TYPE_FLOAT:
            return VT_R4;
        case MYSQL_TYPE_DOUBLE:
            return VT_R8;
        case MYSQL_TYPE_TIMESTAMP:
        case MYSQL_TYPE_DATE:
        case MYSQL_TYPE_NEWDATE:
        case MYSQL_TYPE_TIME:
        case MYSQL_TYPE_DATETIME:
            return VT_DATE;
        case MYSQL_TYPE_YEAR:
            return VT_UI2;
        case MYSQL_TYPE_BIT:
            return VT_BOOL;
        case MYSQL_TYPE_TINY_BLOB:
        case MYSQL_TYPE_MEDIUM_BLOB:
        case MYSQL_TYPE_LONG_BLOB:
        case MYSQL_TYPE_BLOB:
        // Geometry reads as VT_BLOB here even though is_mysql_blob_type is false for it.
        case MYSQL_TYPE_GEOMETRY:
            return VT_BLOB;
        default:
            // Every other type, VARCHAR, STRING and ENUM among them, is read as text.
            return VT_BSTR;
    }
}

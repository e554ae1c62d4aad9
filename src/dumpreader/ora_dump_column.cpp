/*
 * Defines ora_dump_column, a udb_column built without auto-increment or a default value. It adds
 * an Oracle kind, a declared type, a character-set id and an object type. ora_kind_name turns a
 * kind into a name for traces.
 */
#include "dumpreader/ora_dump_column.h"

const char* ora_kind_name(int32_t kind) {
    switch (kind) {
        case ora_kind_number: return "NUMBER";
        case ora_kind_char: return "CHAR";
        case ora_kind_nchar: return "NCHAR";
        case ora_kind_varchar2: return "VARCHAR2";
        case ora_kind_nvarchar2: return "NVARCHAR2";
        case ora_kind_blob: return "BLOB";
        case ora_kind_clob: return "CLOB";
        case ora_kind_raw: return "RAW";
        case ora_kind_long_raw: return "LONG RAW";
        case ora_kind_date: return "DATE";
        case ora_kind_float: return "FLOAT";
        case ora_kind_long: return "LONG";
        case ora_kind_rowid: return "ROWID";
        case ora_kind_timestamp: return "TIMESTAMP";
        case ora_kind_other: return "OTHER";
        case ora_kind_binary_float: return "BINARY_FLOAT";
        case ora_kind_binary_double: return "BINARY_DOUBLE";
        case ora_kind_object:
            return "OBJECT";
        case ora_kind_geometry:
            return "SDO_GEOMETRY";
        case ora_kind_xmltype:
            return "XMLTYPE";
        // Any value outside the enumerators, including 0, gives "UNKNOWN".
        default: return "UNKNOWN";
    }
}

// Until the setters run, the character-set id is 0, the declared type is empty and the object type
// is null.
ora_dump_column::ora_dump_column(int32_t size, int32_t kind, std::u16string name,
                                 uint16_t vartype, bool b_not_null, int32_t flags)
    : udb_column(size, std::move(name), vartype, b_not_null, false, ole_variant(), flags),
      m_kind(kind) {}

ora_dump_column::~ora_dump_column() = default;

// udb_column: one column of a table's structure, as the source describes it and as the
// destination creates it.
//
// A plain record: the size, name, value type (a VARTYPE code of ole_variant, so a column's type and
// a value's type compare directly), the auto-increment and NOT NULL switches, the default value (a
// constant, or the time of the insert), a type-dependent `flags` word and the column's comment. The
// dump reader derives ora_dump_column from it to add the Oracle type kind; a schema (udb_schema)
// that owns its columns deletes them through this class, which is why the destructor is virtual.
// Copying copies every field (the default value by ole_variant's copy) and slices a derived column
// down to its udb_column part.
//
// Not shared between threads.
#pragma once

#include <cstdint>
#include <string>

#include "values/ole_variant.h"

class udb_column {
public:
    // Meaning of flags() for VT_DATE columns.
    static constexpr int32_t date_as_text = 0;  // keep the value as text of 19 characters
    static constexpr int32_t date_and_time = 1;
    static constexpr int32_t date_only = 2;
    static constexpr int32_t time_only = 3;
    // Meaning of flags() for VT_I8 columns read back from a MySQL server.
    static constexpr int32_t i8_signed = 1;
    static constexpr int32_t i8_unsigned = 2;

    // size: characters for text, bytes for binary, 0 for unlimited. Traces "Got field ...".
    udb_column(int32_t size, std::u16string name, VARTYPE vartype, bool b_not_null, bool b_auto,
               const ole_variant& default_value = ole_variant(), int32_t flags = 0);
    udb_column(const udb_column& other);
    udb_column& operator=(const udb_column& other);
    virtual ~udb_column();

    int32_t size() const { return m_size; }
    const std::u16string& name() const { return m_name; }
    VARTYPE vartype() const { return m_vartype; }
    bool b_auto() const { return m_b_auto; }
    bool b_not_null() const { return m_b_not_null; }
    // VT_EMPTY when the column has no constant default.
    const ole_variant& default_value() const { return m_default_value; }
    // The default is the moment of the insert (Oracle's SYSDATE, SYSTIMESTAMP, CURRENT_TIMESTAMP)
    // rather than a constant; default_value() is then empty.
    bool b_default_now() const { return m_b_default_now; }
    int32_t flags() const { return m_flags; }
    // The column's comment as the source holds it; empty when it has none.
    const std::u16string& comment() const { return m_comment; }

    void set_size(int32_t size) { m_size = size; }
    void set_name(std::u16string name) { m_name = std::move(name); }
    void set_vartype(VARTYPE vartype) { m_vartype = vartype; }
    void set_auto(bool b_auto) { m_b_auto = b_auto; }
    void set_not_null(bool b_not_null) { m_b_not_null = b_not_null; }
    void set_default_value(const ole_variant& value);
    void set_default_now(bool now) { m_b_default_now = now; }
    void set_flags(int32_t flags) { m_flags = flags; }
    void set_comment(std::u16string comment) { m_comment = std::move(comment); }

    // VT_DECIMAL columns keep the scale in bits 0-7 of flags and the precision in bits 8-15
    // (precision 0: no precision known). So do VT_NUMERIC columns, whose type is learned from
    // their values: there the two numbers are the DECIMAL that holds every value the column's
    // declaration allows (either may pass the widest DECIMAL below), precision 0 when the
    // declaration sets no bound.
    static int32_t decimal_flags(int32_t precision, int32_t scale) {
        return ((precision & 0xFF) << 8) | (scale & 0xFF);
    }
    int32_t decimal_scale() const { return m_flags & 0xFF; }
    int32_t decimal_precision() const { return (m_flags >> 8) & 0xFF; }
    // The widest DECIMAL of the destinations (MySQL's): 65 digits, 30 of them after the point.
    static constexpr int32_t max_decimal_precision = 65;
    static constexpr int32_t max_decimal_scale = 30;

    // VT_DATE columns keep the date kind (above) in bits 0-7 of flags and the digits of the
    // fraction of a second (a TIMESTAMP(n)'s n, 0 to 9) in bits 8-15.
    static int32_t date_flags(int32_t kind, int32_t fraction_digits) {
        return ((fraction_digits & 0xFF) << 8) | (kind & 0xFF);
    }
    int32_t date_kind() const { return m_flags & 0xFF; }
    int32_t fraction_digits() const { return (m_flags >> 8) & 0xFF; }

    // VT_BSTR columns: this bit of flags asks for exact comparison (a binary collation), as the
    // keys of the source compare.
    static constexpr int32_t text_binary = 1;
    bool b_text_binary() const { return (m_flags & text_binary) != 0; }
    // VT_BSTR columns: the values are JSON documents (an Oracle object, VARRAY or nested table):
    // a JSON column where the destination has one.
    static constexpr int32_t text_json = 2;
    bool b_text_json() const { return (m_flags & text_json) != 0; }
    // VT_BLOB columns: the values are geometries in MySQL's internal form (the SRID in 4 bytes,
    // little-endian, then WKB): a GEOMETRY column.
    static constexpr int32_t blob_geometry = 1;
    bool b_geometry() const { return m_vartype == VT_BLOB && (m_flags & blob_geometry) != 0; }
    // VT_BSTR columns: this bit asks for a TEXT column where a VARCHAR could hold the size, because
    // the table's row would pass the destination's limit otherwise.
    static constexpr int32_t text_long = 4;
    bool b_text_long() const { return (m_flags & text_long) != 0; }

private:
    int32_t m_size;
    std::u16string m_name;
    VARTYPE m_vartype;
    bool m_b_auto;
    bool m_b_not_null;
    ole_variant m_default_value;
    int32_t m_flags;
    bool m_b_default_now = false;
    std::u16string m_comment;
};

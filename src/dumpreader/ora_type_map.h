// ora_type_map: the one map from an Oracle column type to the column description the reader
// hands on (value type, size, flags), for both kinds of dump. The CREATE TABLE parser of classic
// dumps and the Data Pump description reader each read the type in their own form and call
// ora_map_type with what they found, so a column reads the same from either dump.
//
// Numbers: NUMBER(p) and NUMBER(p,0) up to 18 digits are integers (VT_I1 to 2 digits, VT_I2 to 4,
// VT_I4 to 9, VT_I8 to 18); other NUMBER(p,s) are VT_DECIMAL with the precision and scale of the
// DECIMAL that holds them (a negative scale s gives p-s digits and scale 0, a scale above the
// precision gives s digits, all after the point). NUMBER without a precision, NUMBER(*,s),
// INTEGER (NUMBER(*,0)), FLOAT(b) and a declaration no DECIMAL can hold are VT_NUMERIC: their
// destination type is learned from their values (see udb_column for their flags). BINARY_FLOAT
// and BINARY_DOUBLE are VT_R4 and VT_R8. DATE and TIMESTAMP(n) are VT_DATE with the date kind
// "date and time" and n fraction digits (6 when not given). LOBs, LONG and LONG RAW have no size
// (their destination types are the longest); RAW is hexadecimal text of twice its length. Object
// columns: SDO_GEOMETRY a geometry (VT_BLOB marked udb_column::blob_geometry), other object,
// VARRAY and nested-table types JSON text (VT_BSTR marked udb_column::text_json), XMLTYPE text.
//
// A pure function: any thread.
#pragma once

#include <cstdint>
#include <string>

#include "values/ole_types.h"

// A column type as a dump declares it.
struct ora_declared_type {
    int32_t kind = 0;  // ora_kind
    int32_t length = 0;  // declared length of text and RAW columns; 0 when none is given
    // NUMBER: the precision (1-38); FLOAT: the binary precision; TIMESTAMP: the fraction digits.
    bool has_precision = false;
    int32_t precision = 0;
    bool has_scale = false;  // NUMBER only
    int32_t scale = 0;
};

struct ora_column_type {
    VARTYPE vartype = VT_BSTR;
    int32_t size = 0;
    int32_t flags = 0;
};

ora_column_type ora_map_type(const ora_declared_type& type);

// The declaration as a DBA writes it: `name` (the type's name, "VARCHAR2", "TIMESTAMP WITH TIME
// ZONE"; the kind's name when null) with the length, precision and scale the type declared:
// "VARCHAR2(30)", "NUMBER(8,2)", "NUMBER(*,0)", "NUMBER", "FLOAT(126)", "TIMESTAMP(6) WITH TIME
// ZONE". `char_semantics` adds " CHAR" to a text length.
std::string ora_declared_text(const ora_declared_type& type, const char* name = nullptr,
                              bool char_semantics = false);

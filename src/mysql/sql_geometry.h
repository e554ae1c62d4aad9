// sql_geometry: how a geometry and a JSON column reach MySQL, decided in one place for the
// server, its LOAD DATA path and the script.
//
// A geometry value is MySQL's internal form: the SRID (4 bytes, little-endian), then WKB. Servers
// with spatial types (4.1 on) get a GEOMETRY column and each value as a call that builds it from
// its WKB and SRID: ST_GeomFromWKB(0x..., srid) from 5.6.1 (the name MySQL 8 keeps),
// GeomFromWKB(0x..., srid) before; older servers have no spatial types, and the column is a
// LONGBLOB of the WKB alone. LOAD DATA carries a geometry as the field "srid:hex" into a user
// variable, and the statement's SET clause builds the geometry from it.
//
// Free functions; they read sql_engine's version and capabilities. Any thread that may read the
// engine (the conversion and loader threads).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The column type of a geometry column on the target: GEOMETRY, or LONGBLOB without spatial types.
std::u16string sql_geometry_type();
// The column type of a JSON column: JSON where the target has it (MySQL 5.7.8, MariaDB 10.2.7,
// where it is LONGTEXT checked to hold JSON), else LONGTEXT.
std::u16string sql_json_type();

// Appends the INSERT literal of a geometry `value` (SRID and WKB); returns its length in
// characters. A value shorter than its SRID is a literal NULL.
size_t append_geometry_literal(std::string& out, std::span<const uint8_t> value);
// The geometry literal at the start of `literal` (as append_geometry_literal writes it): appends
// its LOAD DATA field, "srid:hex", and returns the literal's length; 0 when `literal` does not
// start with one.
size_t append_geometry_infile_field(std::string& out, std::string_view literal);
// The SET clause item of LOAD DATA that builds column `quoted_column` from the user variable
// `variable` ("@v3") that took its field.
std::string sql_geometry_infile_set(std::string_view quoted_column, std::string_view variable);

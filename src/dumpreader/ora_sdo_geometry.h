// ora_sdo_geometry: an Oracle Spatial SDO_GEOMETRY value as the geometry MySQL stores.
//
// The geometry is built from SDO_GTYPE (DLTT: D dimensions, L the measure's dimension, TT the
// kind), SDO_SRID, SDO_POINT (X, Y, Z) and SDO_ELEM_INFO (triplets of ordinate offset, element
// type, interpretation) over SDO_ORDINATES. Kinds 01 point, 02 line, 03 polygon (exterior ring
// 1003, holes 2003; the rectangle form, interpretation 3, becomes its five-point ring), 04
// collection, 05 multipoint, 06 multiline and 07 multipolygon; compound lines and rings (element
// types 4, 1005, 2005) of straight segments only. A point held in SDO_POINT is a point.
//
// MySQL's geometries are two-dimensional: a 3D or LRS geometry keeps X and Y, and the result says
// it was cut. Arcs and circles (interpretations 2 and 4), solids and geometries of an unknown
// kind have no MySQL form: the result describes why, for the report, and holds no geometry.
//
// The ordinates are NUMBER digits turned into the nearest double (never through a lossy path).
// The result is MySQL's internal geometry value: the SRID (4 bytes, little-endian), then the
// geometry as WKB (little-endian). Oracle's own SRIDs become their EPSG codes (ora_epsg_srid).
//
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>

struct ora_image_value;

struct ora_geometry_result {
    std::string value;    // SRID and WKB; empty when the geometry has no MySQL form
    bool cut = false;     // Z or measure values were left out
    std::string no_form;  // why there is no value ("an arc (SDO_GTYPE 2002, ...)")
};

// `geometry` is the parsed SDO_GEOMETRY object (its five attributes), not NULL.
ora_geometry_result ora_sdo_to_mysql(const ora_image_value& geometry);

// The EPSG code of an Oracle SRID: Oracle's own numbers for geodetic systems (8307 and 8192 WGS
// 84, 8265 NAD 83, 8267 NAD 27) and for the British National Grid (81989); every other SRID
// stays as it is (Oracle uses EPSG's codes for most systems).
uint32_t ora_epsg_srid(int64_t oracle_srid);

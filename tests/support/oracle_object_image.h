// Oracle object images as a classic dump stores an object column's value, written: pieces a test
// puts together into an SDO_GEOMETRY, a user-defined object, a VARRAY or a nested table.
//
// An attribute piece is what stands for one attribute inside an image: a scalar is a length byte
// and its bytes (0xFE and a 4-byte big-endian length from 254 bytes on), NULL is 0xFF, a NULL
// embedded object 0xFD, a non-NULL embedded object its attributes inline, a collection a length
// and its collection image. object_image() and collection_image() give the whole column value
// (for fixture_value::encoded). The layout is the one docs/dump_format.md describes.
//
// Plain functions without state; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ora_image {

// Scalar attribute pieces.
std::string number(std::string_view decimal_text);
std::string text(std::u16string_view text, uint16_t charset_id);
std::string bytes(std::string_view data);
// NULL attribute or collection; NULL embedded object.
std::string null();
std::string null_object();
// An embedded object: its attribute pieces inline.
std::string inline_object(const std::vector<std::string>& attributes);
// A collection attribute: its length, then its collection image of these element pieces.
std::string collection(const std::vector<std::string>& elements);

// Whole images: an object image of the attribute pieces, a collection image of the element
// pieces (with the V10 prefix 01 03).
std::vector<uint8_t> object_image(const std::vector<std::string>& attributes);
std::vector<uint8_t> collection_image(const std::vector<std::string>& elements);

// An SDO_GEOMETRY value: SDO_GTYPE, SDO_SRID (none: NULL), SDO_POINT (none: a NULL object; an
// empty Z: NULL), SDO_ELEM_INFO and SDO_ORDINATES (empty: NULL), numbers as decimal text.
struct sdo_point {
    std::string x, y, z;
};
std::vector<uint8_t> sdo_geometry(int gtype, std::optional<int> srid,
                                  std::optional<sdo_point> point, const std::vector<int>& elem_info,
                                  const std::vector<std::string>& ordinates);

}  // namespace ora_image

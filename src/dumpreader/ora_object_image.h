// ora_object_image: the value of an object column, read from its image bytes.
//
// A classic dump stores an object column's value as an image (ora_dump_format.h, "Object
// images"): an object image holds the attributes in declaration order, a collection image the
// elements. Neither says which attribute is which: the column's type (ora_object_type) does, so
// parsing walks the type and the bytes together. ora_image_value is the parsed tree (scalars are
// views into the bytes, which must outlive it).
//
// ora_object_decoder turns a column's value into what the destination takes:
// - a user-defined object, VARRAY or nested table: JSON text, attribute names from the type
//   ({"STREET": "Main St", "ZIP": 12345, "PHONES": ["555-1234"]}); NUMBER attributes are JSON
//   numbers with every digit, text in the database (or national) character set, DATE and
//   TIMESTAMP "YYYY-MM-DD HH:MM:SS[.fraction]", RAW and bytes of unknown types hexadecimal text;
//   a NULL attribute is null;
// - SDO_GEOMETRY: the geometry in MySQL's own form (ora_sdo_geometry);
// - XMLTYPE: the document's text.
// A damaged image throws tk_exception (level 0) naming what is wrong; the caller names the table,
// record and column.
//
// Not shared between threads: a decoder belongs to its row decoder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "values/ole_variant.h"

class ora_text_codec;
struct ora_object_type;
struct ora_type_member;

struct ora_image_value {
    enum class kind : uint8_t { null, scalar, object, collection };
    kind type = kind::null;
    int32_t scalar_kind = 0;             // ora_kind of a scalar
    std::string_view bytes;              // a scalar's bytes
    std::vector<ora_image_value> items;  // an object's attributes, a collection's elements
};

// Parses the image `bytes` of a column of type `type` (an object image for an object type, a
// collection image for a collection type). Throws tk_exception (level 0) for a damaged image.
ora_image_value ora_parse_object_image(std::string_view bytes, const ora_object_type& type);

class ora_object_decoder {
public:
    // What a value could not keep: `cut` when part of it was left out (the Z and measure of a 3D
    // or LRS geometry), `unmapped` (not empty) when it has no MySQL form at all and becomes NULL
    // (an arc or a circle), described for the report.
    struct outcome {
        bool cut = false;
        std::string unmapped;
    };

    // `codec` decodes text attributes; it must outlive the decoder.
    explicit ora_object_decoder(ora_text_codec& codec) : m_codec(codec) {}

    // Decodes the value of an object column of `kind` (ora_kind_object, _geometry, _xmltype) and
    // type `type` (null: a type the dump does not define; the value is then its bytes as
    // hexadecimal text) into `out`. Throws tk_exception (level 0) for a damaged image.
    outcome decode(int32_t kind, const ora_object_type* type, std::string_view bytes,
                   ole_variant& out);

private:
    void append_json(const ora_image_value& value, const ora_type_member* member,
                     const ora_object_type* type, std::string& out);
    void append_scalar_json(const ora_image_value& value, std::string& out);
    void append_json_text(std::u16string_view text, std::string& out);

    ora_text_codec& m_codec;
    std::u16string m_text;
};

/*
 * Builds Oracle object images as byte strings. Attribute pieces are plain strings that joined()
 * concatenates, and image() wraps a body with a marker, a flag byte and a long-form length of the
 * whole image. Scalars put a length prefix before the bytes from ora_number_bytes or
 * ora_encode_text. Collections nest an image of their element pieces, and sdo_geometry assembles
 * five such attributes into one object image.
 */
#include "tests/support/oracle_object_image.h"

#include "tests/support/oracle_value_encoding.h"

namespace ora_image {

namespace {

// A length or count as an image writes it: one byte, or 0xFE and 4 bytes big-endian.
std::string length(uint64_t n, bool always_long = false) {
    // Example: 300 becomes FE 00 00 01 2C; always_long forces the 5-byte form even for small
    // values.
    if (n < 0xFE && !always_long)
        return std::string(1, static_cast<char>(n));
    std::string out(1, '\xFE');
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    return out;
}

std::string joined(const std::vector<std::string>& pieces) {
    std::string out;
    for (const std::string& p : pieces) out += p;
    return out;
}

// Marker, flag byte, the image's length (always the 4-byte form, as exp writes it), then body.
std::string image(uint8_t marker, const std::string& body) {
    // The length counts the whole image, including its marker, flag and own 5 bytes, so a 10-byte
    // body gives 17.
    const size_t head = 2 + 5;
    return std::string(1, static_cast<char>(marker)) + '\x01' + length(head + body.size(), true) +
           body;
}

std::string collection_body(const std::vector<std::string>& elements) {
    // The body is 01 03, a zero byte, the element count in the short or long form, then the
    // element pieces back to back.
    return std::string("\x01\x03", 2) + '\x00' + length(elements.size()) + joined(elements);
}

std::vector<uint8_t> as_bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

}  // namespace

std::string bytes(std::string_view data) {
    return length(data.size()) + std::string(data);
}

// Example: "1" gives 02 C1 02, a length byte followed by the NUMBER bytes.
std::string number(std::string_view decimal_text) {
    const std::vector<uint8_t> b = ora_number_bytes(decimal_text);
    return bytes(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

std::string text(std::u16string_view value, uint16_t charset_id) {
    return bytes(ora_encode_text(value, charset_id));
}

std::string null() {
    return std::string(1, '\xFF');
}
std::string null_object() {
    return std::string(1, '\xFD');
}
std::string inline_object(const std::vector<std::string>& attributes) {
    return joined(attributes);
}

std::string collection(const std::vector<std::string>& elements) {
    const std::string img = image(0x88, collection_body(elements));
    // The image already carries its own length inside, and the attribute piece puts the image's
    // size in front of it again.
    return length(img.size()) + img;
}

std::vector<uint8_t> object_image(const std::vector<std::string>& attributes) {
    return as_bytes(image(0x84, joined(attributes)));
}

std::vector<uint8_t> collection_image(const std::vector<std::string>& elements) {
    return as_bytes(image(0x88, collection_body(elements)));
}

std::vector<uint8_t> sdo_geometry(int gtype, std::optional<int> srid,
                                  std::optional<sdo_point> point, const std::vector<int>& elem_info,
                                  const std::vector<std::string>& ordinates) {
    std::vector<std::string> attributes;
    attributes.push_back(number(std::to_string(gtype)));
    attributes.push_back(srid ? number(std::to_string(*srid)) : null());
    if (point) {
        attributes.push_back(inline_object(
            {number(point->x), number(point->y), point->z.empty() ? null() : number(point->z)}));
    } else {
        attributes.push_back(null_object());
    }
    std::vector<std::string> info;
    for (int n : elem_info) info.push_back(number(std::to_string(n)));
    attributes.push_back(info.empty() ? null() : collection(info));
    std::vector<std::string> ords;
    for (const std::string& o : ordinates) ords.push_back(number(o));
    attributes.push_back(ords.empty() ? null() : collection(ords));
    return object_image(attributes);
}

}  // namespace ora_image

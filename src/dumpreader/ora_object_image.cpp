/*
 * Parses an Oracle object or collection image (a marker byte, a flag byte, a length, then a body)
 * into a tree of ora_image_value nodes, guided by the column's ora_object_type, and renders that
 * tree as JSON text, geometry bytes or XML text. Every read goes through image_reader, whose peek
 * and take throw through damaged at the end of the bytes, so a bad image raises a tk_exception
 * instead of reading out of bounds. read_member, read_attributes and read_collection call one
 * another and carry a nesting depth. ora_object_decoder::decode chooses the path by kind,
 * append_json walks the tree alongside its type to name the attributes, and append_scalar_json
 * renders each leaf.
 */
#include "dumpreader/ora_object_image.h"

#include <charconv>
#include <cmath>

#include "dumpreader/ora_dump_column.h"
#include "dumpreader/ora_dump_format.h"
#include "dumpreader/ora_number.h"
#include "dumpreader/ora_object_type.h"
#include "dumpreader/ora_sdo_geometry.h"
#include "dumpreader/ora_text_codec.h"
#include "toolkit/tk_exception.h"
#include "toolkit/tk_text.h"
#include "values/ole_date.h"

namespace {

// Nesting deeper than this is damage, not data (the types themselves stop at 16).
constexpr int k_max_depth = 32;

// Throws instead of returning, so any reader can stop at the first fault without checking results
// up the recursion.
[[noreturn]] void damaged(const char* what) {
    throw tk_exception(std::string("Can't read record. An object value is damaged: ") + what + ".",
                       0);
}

// Reads an image front to back, never past its end.
class image_reader {
public:
    explicit image_reader(std::string_view bytes) : m_bytes(bytes) {}

    size_t position() const { return m_pos; }
    bool at_end() const { return m_pos >= m_bytes.size(); }
    // Cannot underflow: m_pos only moves through byte, which checks at_end first, and take, which
    // checks the bytes left, so m_pos never passes the size.
    size_t remaining() const { return m_bytes.size() - m_pos; }
    uint8_t peek() const {
        if (at_end())
            damaged("it ends inside an attribute");
        return static_cast<uint8_t>(m_bytes[m_pos]);
    }
    uint8_t byte() {
        const uint8_t b = peek();
        ++m_pos;
        return b;
    }
    // A length or count: one byte, or 0xFE and 4 bytes big-endian.
    uint64_t length() {
        const uint8_t first = byte();
        // Any first byte other than the long marker is the length itself; FE 00 00 01 2C reads as
        // 300.
        if (first != ora_fmt::image_long_length)
            return first;
        uint64_t n = 0;
        for (int i = 0; i < 4; ++i) n = (n << 8) | byte();
        return n;
    }
    std::string_view take(uint64_t n) {
        // Compares n with the bytes left rather than adding n to m_pos, so a huge 64-bit length
        // cannot wrap around the check.
        if (n > m_bytes.size() - m_pos)
            damaged("a length points past its end");
        std::string_view out = m_bytes.substr(m_pos, static_cast<size_t>(n));
        m_pos += static_cast<size_t>(n);
        return out;
    }

private:
    std::string_view m_bytes;
    size_t m_pos = 0;
};

ora_image_value read_collection(image_reader& in, const ora_object_type& type, int depth);
void read_attributes(image_reader& in, const ora_object_type& type, ora_image_value& out,
                     int depth);

// One attribute or element of `member`'s type.
ora_image_value read_member(image_reader& in, const ora_type_member& member, int depth) {
    ora_image_value v;
    // Checked before anything is read, so a chain of nested objects or collections deeper than
    // k_max_depth throws instead of exhausting the stack.
    if (depth > k_max_depth)
        damaged("it nests too deep");
    // An embedded object has no length of its own: its attributes follow inline and share the
    // parent's cursor, while a collection gets a sized slice.
    if (member.type && member.type->form == ora_object_type::shape::object) {
        // An embedded object: its attributes inline, or 0xFD when it is NULL.
        if (in.peek() == ora_fmt::image_null_object) {
            in.byte();
            return v;
        }
        read_attributes(in, *member.type, v, depth + 1);
        return v;
    }
    // Either null marker is one byte. v is left default-constructed, the same value
    // read_attributes stores for an omitted attribute.
    if (in.peek() == ora_fmt::image_null || in.peek() == ora_fmt::image_null_object) {
        in.byte();
        return v;
    }
    const uint64_t n = in.length();
    std::string_view bytes = in.take(n);
    if (member.type) {
        // A collection: its image, in the bytes its length gave.
        image_reader inner(bytes);
        return read_collection(inner, *member.type, depth + 1);
    }
    v.type = ora_image_value::kind::scalar;
    v.scalar_kind = member.kind;
    // A view into the caller's buffer, not a copy: the parsed tree is usable only while the
    // original bytes live.
    v.bytes = bytes;
    return v;
}

void read_attributes(image_reader& in, const ora_object_type& type, ora_image_value& out,
                     int depth) {
    out.type = ora_image_value::kind::object;
    out.items.reserve(type.attributes.size());
    for (const ora_type_member& attribute : type.attributes) {
        // A trailing NULL attribute may be left out when the image ends.
        if (in.at_end()) {
            out.items.emplace_back();
            continue;
        }
        out.items.push_back(read_member(in, attribute, depth));
    }
}

// The head of an image: its marker, a flag byte and its length. The rest of the image is what
// the length counts from the marker on; bytes after it do not belong to it.
std::string_view image_body(image_reader& in, uint8_t marker) {
    // Taken before the marker, so head counts the marker, the flag and the length bytes. With a
    // one-byte length head is 3, and a length of 10 leaves a 7-byte body; with the 0xFE form head
    // is 7.
    const size_t start = in.position();
    if (in.byte() != marker) {
        damaged(marker == ora_fmt::image_object ? "no object image where one should be"
                                                : "no collection image where one should be");
    }
    in.byte();  // flags
    const uint64_t length = in.length();
    const size_t head = in.position() - start;
    // Without this, the unsigned subtraction below would wrap to a huge take.
    if (length < head)
        damaged("its length is shorter than its head");
    return in.take(length - head);
}

ora_image_value read_collection(image_reader& in, const ora_object_type& type, int depth) {
    image_reader body(image_body(in, ora_fmt::image_collection));
    // The collection body opens with a prefix counted by one byte, which is skipped unread; a flag
    // byte and the element count follow.
    const uint64_t prefix = body.byte();
    body.take(prefix);
    body.byte();  // flags
    const uint64_t count = body.length();
    ora_image_value v;
    v.type = ora_image_value::kind::collection;
    // Each element takes at least one byte: a count beyond the bytes is damage.
    if (count > body.remaining())
        damaged("its element count passes its length");
    for (uint64_t i = 0; i < count; ++i) {
        if (body.at_end())
            damaged("it holds fewer elements than its count");
        // Elements come from body, not in, so bytes after the collection's counted length are
        // never read as elements.
        v.items.push_back(read_member(body, type.element, depth));
    }
    return v;
}

// Quote, backslash and control characters are escaped; every other code unit goes to
// tk_append_utf8.
void append_json_string_escaped(std::u16string_view text, std::string& out) {
    out.push_back('"');
    for (char16_t c : text) {
        switch (c) {
            case u'"':
                out += "\\\"";
                break;
            case u'\\':
                out += "\\\\";
                break;
            case u'\n':
                out += "\\n";
                break;
            case u'\r':
                out += "\\r";
                break;
            case u'\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    static constexpr char hex[] = "0123456789abcdef";
                    out += "\\u00";
                    out.push_back(hex[c >> 4]);
                    out.push_back(hex[c & 15]);
                } else {
                    tk_append_utf8(out, std::u16string_view(&c, 1));
                }
        }
    }
    out.push_back('"');
}

}  // namespace

// A collection type's image starts with the collection marker and read_collection handles its
// head; an object image's head is stripped here, and read_attributes reads the body alone.
ora_image_value ora_parse_object_image(std::string_view bytes, const ora_object_type& type) {
    image_reader in(bytes);
    if (type.form == ora_object_type::shape::collection)
        return read_collection(in, type, 0);
    image_reader body(image_body(in, ora_fmt::image_object));
    ora_image_value v;
    read_attributes(body, type, v, 0);
    return v;
}

void ora_object_decoder::append_json_text(std::u16string_view text, std::string& out) {
    append_json_string_escaped(text, out);
}

void ora_object_decoder::append_scalar_json(const ora_image_value& value, std::string& out) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(value.bytes.data());
    const size_t size = value.bytes.size();
    switch (value.scalar_kind) {
        case ora_kind_number:
        case ora_kind_float: {
            ole_numeric n;
            // An empty NUMBER is NULL. ora_number_split fails only on empty bytes, so a false here
            // means a digit byte out of range.
            if (size == 0) {
                out += "null";
            } else if (!ora_number_to_numeric(bytes, size, n)) {
                damaged("a NUMBER attribute has a digit byte out of range");
            } else {
                char text[ole_numeric::text_max];
                out.append(text, ole_numeric_to_chars(n, text));
            }
            return;
        }
        case ora_kind_binary_float:
        case ora_kind_binary_double: {
            double d = 0;
            // The byte count chooses the decoding; a BINARY_FLOAT value is widened to double.
            if (size == ora_fmt::binary_float_bytes) {
                d = ora_binary_float_value(bytes);
            } else if (size == ora_fmt::binary_double_bytes) {
                d = ora_binary_double_value(bytes);
            } else {
                damaged("a BINARY_FLOAT or BINARY_DOUBLE attribute has the wrong size");
            }
            // NaN and both infinities are written as null.
            if (!std::isfinite(d)) {
                // JSON has no NaN or infinity.
                out += "null";
                return;
            }
            char text[32];
            // std::to_chars without a precision writes the shortest text that reads back as the
            // same double, well within 32 characters.
            const auto end = std::to_chars(text, text + sizeof text, d);
            out.append(text, end.ptr);
            return;
        }
        case ora_kind_date:
        case ora_kind_timestamp: {
            ole_systemtime time;
            uint32_t nanoseconds = 0;
            // A year outside 0 to 9999 falls back to Oracle's signed text, such as "-4712-01-01",
            // as a JSON string.
            if (!ora_date_to_systemtime(bytes, size, time, &nanoseconds)) {
                const std::string text = ora_date_text(bytes, size);
                append_json_string_escaped(tk_from_utf8(text), out);
                return;
            }
            char text[ole_date::text_max];
            // Nine fraction digits appear only for a TIMESTAMP with nonzero nanoseconds; a DATE or
            // a whole-second TIMESTAMP gets none.
            const int digits = value.scalar_kind == ora_kind_timestamp && nanoseconds != 0 ? 9 : 0;
            const size_t n = ole_date::to_chars(time, nanoseconds, digits, text);
            out.push_back('"');
            out.append(text, n);
            out.push_back('"');
            return;
        }
        case ora_kind_char:
        case ora_kind_varchar2:
        case ora_kind_nchar:
        case ora_kind_nvarchar2:
        case ora_kind_clob:
            // Reuses the decoder's text buffer. The third argument is true only for NCHAR and
            // NVARCHAR2.
            m_text.clear();
            m_codec.decode_text(
                bytes, size,
                value.scalar_kind == ora_kind_nchar || value.scalar_kind == ora_kind_nvarchar2,
                m_text);
            append_json_string_escaped(m_text, out);
            return;
        default: {
            // RAW, and the bytes of a type the dump does not describe: hexadecimal text.
            static constexpr char hex[] = "0123456789ABCDEF";
            // Two uppercase hex digits per byte: bytes 0A FF give "0AFF".
            out.push_back('"');
            for (size_t i = 0; i < size; ++i) {
                out.push_back(hex[bytes[i] >> 4]);
                out.push_back(hex[bytes[i] & 15]);
            }
            out.push_back('"');
            return;
        }
    }
}

void ora_object_decoder::append_json(const ora_image_value& value, const ora_type_member* member,
                                     const ora_object_type* type, std::string& out) {
    // A member's type takes precedence. Nested calls always pass a member and a null type, so type
    // is used directly only at the top.
    if (member != nullptr)
        type = member->type.get();
    switch (value.type) {
        case ora_image_value::kind::null:
            out += "null";
            return;
        case ora_image_value::kind::scalar:
            append_scalar_json(value, out);
            return;
        case ora_image_value::kind::object: {
            out.push_back('{');
            for (size_t i = 0; i < value.items.size(); ++i) {
                if (i > 0)
                    out += ", ";
                // With no type, or more items than the type has attributes, the key is the empty
                // string "".
                const ora_type_member* attribute =
                    type != nullptr && i < type->attributes.size() ? &type->attributes[i] : nullptr;
                append_json_text(attribute != nullptr ? std::u16string_view(attribute->name)
                                                      : std::u16string_view(),
                                 out);
                out += ": ";
                append_json(value.items[i], attribute, nullptr, out);
            }
            out.push_back('}');
            return;
        }
        case ora_image_value::kind::collection: {
            out.push_back('[');
            // A collection's elements all share the type's single element member.
            const ora_type_member* element = type != nullptr ? &type->element : nullptr;
            for (size_t i = 0; i < value.items.size(); ++i) {
                if (i > 0)
                    out += ", ";
                append_json(value.items[i], element, nullptr, out);
            }
            out.push_back(']');
            return;
        }
    }
}

ora_object_decoder::outcome ora_object_decoder::decode(int32_t kind, const ora_object_type* type,
                                                       std::string_view bytes, ole_variant& out) {
    outcome result;
    // Decides from the first byte alone whether the value is an image or bare bytes.
    const bool image =
        !bytes.empty() && (static_cast<uint8_t>(bytes[0]) == ora_fmt::image_object ||
                           static_cast<uint8_t>(bytes[0]) == ora_fmt::image_collection);
    if (kind == ora_kind_xmltype) {
        // The document's text: the first text attribute of its image, or the bytes themselves.
        std::string_view text = bytes;
        if (image) {
            text = std::string_view();
            image_reader in(bytes);
            image_reader body(image_body(in, ora_fmt::image_object));
            // Skips null markers and takes the first length-counted attribute; if there is none,
            // the text stays empty.
            while (!body.at_end()) {
                const uint8_t first = body.peek();
                if (first == ora_fmt::image_null || first == ora_fmt::image_null_object) {
                    body.byte();
                    continue;
                }
                text = body.take(body.length());
                break;
            }
        }
        m_text.clear();
        m_codec.decode_text(reinterpret_cast<const uint8_t*>(text.data()), text.size(), false,
                            m_text);
        out.attach_wstring(std::u16string_view(m_text));
        return result;
    }
    // With no type to parse by, the bytes go out as a JSON string of hex digits, as RAW would.
    if (type == nullptr) {
        // A type the dump does not define: the value's bytes, as hexadecimal text.
        ora_image_value raw;
        raw.type = ora_image_value::kind::scalar;
        raw.scalar_kind = ora_kind_raw;
        raw.bytes = bytes;
        std::string json;
        append_scalar_json(raw, json);
        out.attach_wstring(tk_from_utf8(json));
        return result;
    }
    const ora_image_value value = ora_parse_object_image(bytes, *type);
    // If the conversion yields no bytes, out is cleared and unmapped takes no_form; cut is copied
    // in either case.
    if (kind == ora_kind_geometry) {
        ora_geometry_result geometry = ora_sdo_to_mysql(value);
        result.cut = geometry.cut;
        if (geometry.value.empty()) {
            result.unmapped = geometry.no_form;
            out.clear();
            return result;
        }
        out.attach_binary(geometry.value.size(),
                          reinterpret_cast<const uint8_t*>(geometry.value.data()));
        return result;
    }
    std::string json;
    // The top-level call passes the type with no member; append_json passes members down from
    // there.
    append_json(value, nullptr, type, json);
    out.attach_wstring(tk_from_utf8(json));
    return result;
}

// ora_object_type, ora_type_catalogue: the object types that a dump's object columns use.
//
// A classic dump defines the user's own types in CREATE TYPE statements (BEGINTYPE ... ENDTYPE,
// before the tables): an object type lists its attributes (AS OBJECT (name type, ...)), a
// collection type its element (AS VARRAY(n) OF type, AS TABLE OF type). Types of other schemas
// that a table uses, such as MDSYS.SDO_GEOMETRY, appear only as binary FOREIGNTYPE descriptors;
// the catalogue knows the Oracle Spatial types by heart, which is all a geometry needs.
//
// The catalogue gathers the statements during the section scan (add_definition) and hands a
// table's column a resolved type (resolve): every attribute down to a scalar kind (ora_kind) or a
// nested type, so the row decoder needs nothing else. Resolution stops at a depth of 16 and at a
// type it does not know; such an attribute is kept as raw bytes (kind ora_kind_raw).
//
// Plain values; a resolved type is immutable and shared (std::shared_ptr) by every column and
// every opened copy of the dump. The catalogue is filled by the scanning thread and only read
// afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct ora_object_type;

// An attribute of an object type, or the element of a collection type.
struct ora_type_member {
    std::u16string name;  // empty for a collection's element
    // Scalars: the ora_kind of the attribute's type (NUMBER, VARCHAR2, DATE, RAW, ...); nested
    // object and collection types: ora_kind_object, with `type` set.
    int32_t kind = 0;
    std::shared_ptr<const ora_object_type> type;
};

struct ora_object_type {
    enum class shape : uint8_t { object, collection };

    std::u16string owner;  // empty when the dump does not say (the exporting user's own types)
    std::u16string name;
    shape form = shape::object;
    std::vector<ora_type_member> attributes;  // objects
    ora_type_member element;                  // collections

    // "OWNER.NAME", or NAME without an owner: how a report names the type.
    std::u16string display_name() const;
};

class ora_type_catalogue {
public:
    // A catalogue that knows MDSYS.SDO_GEOMETRY, SDO_POINT_TYPE, SDO_ELEM_INFO_ARRAY and
    // SDO_ORDINATE_ARRAY.
    ora_type_catalogue();

    // Takes a CREATE TYPE statement's text (CREATE TYPE "T" TIMESTAMP '...' OID '...' AS OBJECT
    // (...), AS VARRAY(n) OF ..., AS TABLE OF ...), names already decoded to UTF-8. False for a
    // text that defines no object or collection type (a type body, an incomplete type, a subtype),
    // which is then left out.
    bool add_definition(std::string_view text);

    // The type `name` of `owner` (owner empty or unknown: any owner), resolved; null when the
    // catalogue has no such type.
    std::shared_ptr<const ora_object_type> resolve(std::u16string_view owner,
                                                   std::u16string_view name) const;

    // The scalar kind (ora_kind) of a built-in Oracle type text ("NUMBER", "VARCHAR2(30)",
    // "TIMESTAMP(6)"); 0 for a type name that is no built-in type.
    static int32_t scalar_kind(std::string_view type_text);
    // Splits a type reference as a statement writes it ("OWNER"."T", OWNER.T, "T", t) into owner
    // and name: quoted names as they stand, unquoted ones in upper case.
    static void split_name(std::string_view text, std::u16string& owner, std::u16string& name);

private:
    // A definition as the statement gives it: attribute names and their type texts.
    struct definition {
        std::u16string owner;
        ora_object_type::shape form = ora_object_type::shape::object;
        std::vector<std::pair<std::u16string, std::string>> attributes;
        std::string element;
    };
    std::shared_ptr<const ora_object_type> build(const std::u16string& owner,
                                                 const std::u16string& name, int depth) const;
    ora_type_member member(std::u16string name, const std::string& type_text, int depth) const;

    // By type name; several owners may define a type of the same name.
    std::multimap<std::u16string, definition> m_definitions;
};

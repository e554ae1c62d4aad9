// Object columns of classic dumps, on dumps made by the fixture writer: SDO_GEOMETRY values of
// every kind become MySQL geometries (checked as WKT and SRID), user-defined objects, VARRAYs and
// nested tables become JSON documents named by the dump's CREATE TYPE statements, XMLTYPE its
// text; the FOREIGNTYPE groups before CREATE TABLE, the type 121 entries of the column header and
// a damaged group or image are read as real dumps need.
#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "dumpreader/ora_dump_column.h"
#include "dumpreader/ora_object_type.h"
#include "model/udb_column.h"
#include "model/udb_object_note.h"
#include "tests/dumpreader/dump_test_harness.h"
#include "tests/support/classic_dump_writer.h"
#include "tests/support/dump_damage.h"
#include "tests/support/oracle_object_image.h"

namespace {

using fv = fixture_value;
namespace img = ora_image;

// WKB (little-endian, as the reader writes it) as WKT, to compare geometries in a readable form.
class wkt_reader {
public:
    explicit wkt_reader(std::span<const uint8_t> wkb) : m_wkb(wkb) {}
    std::string geometry() {
        // The first byte gives the byte order; it is skipped, and every word after it is read in
        // host order by u32 and number, so the expectations match the reader's little-endian WKB
        // on a little-endian host.
        ++m_pos;  // byte order
        // Each call consumes one whole geometry from m_pos on, so the multi kinds below can call
        // geometry() again for each part; an unknown type returns "type n" without reading
        // further, so the comparison fails visibly.
        const uint32_t type = u32();
        switch (type) {
            case 1:
                return "POINT(" + point() + ")";
            case 2:
                return "LINESTRING" + points();
            case 3:
                return "POLYGON" + rings();
            case 4:
                // A part is a full WKB geometry whose text starts with its own kind name, and
                // substr drops it: "POINT" is 5 characters, so with n = 2 the parts "POINT(1 2)"
                // and "POINT(3 4)" become "(1 2)" and "(3 4)", giving "MULTIPOINT((1 2),(3 4))".
                return "MULTIPOINT" + parts([this] { return geometry().substr(5); });
            case 5:
                return "MULTILINESTRING" + parts([this] { return geometry().substr(10); });
            case 6:
                return "MULTIPOLYGON" + parts([this] { return geometry().substr(7); });
            case 7:
                // A collection keeps each member's kind name, since its members differ in kind:
                // "GEOMETRYCOLLECTION(POINT(1 2),LINESTRING(3 4,5 6),...)".
                return "GEOMETRYCOLLECTION" + parts([this] { return geometry(); });
            default:
                return "type " + std::to_string(type);
        }
    }

private:
    uint32_t u32() {
        uint32_t v = 0;
        // memcpy copies four bytes that need not be aligned for a uint32_t; the value comes out in
        // host byte order.
        std::memcpy(&v, m_wkb.data() + m_pos, 4);
        m_pos += 4;
        return v;
    }
    // The shortest text that reads back as the same double: it equals the dump's decimal text
    // exactly when the reader made the nearest double of it.
    std::string number() {
        double d = 0;
        // Doubles in WKB sit at any offset, so memcpy rather than a cast reads them.
        std::memcpy(&d, m_wkb.data() + m_pos, 8);
        m_pos += 8;
        char text[32];
        // Without a format argument, to_chars gives the shortest round-trip text, so 1.0 prints as
        // "1" and 37.7112 as "37.7112"; this is why the expectations can be written as "1 2" and
        // not "1.000000 2.000000". 32 characters hold any double in this form.
        const auto end = std::to_chars(text, text + sizeof text, d);
        return std::string(text, end.ptr);
    }
    std::string point() {
        // X is read into its own variable first because the order in which the operands of
        // std::string's operator+ are evaluated is unspecified; in one expression, Y could be read
        // before X.
        std::string x = number();
        return x + " " + number();
    }
    std::string points() {
        // A point list is a count followed by that many X,Y pairs; a count of 0 gives "()".
        const uint32_t n = u32();
        std::string out = "(";
        for (uint32_t i = 0; i < n; ++i) out += (i ? "," : "") + point();
        return out + ")";
    }
    std::string rings() {
        // A polygon is a count of rings, each a point list, so a polygon with a hole prints two
        // parenthesised lists: the outer ring, then the hole.
        const uint32_t n = u32();
        std::string out = "(";
        for (uint32_t i = 0; i < n; ++i) out += (i ? "," : "") + points();
        return out + ")";
    }
    template <class F>
    std::string parts(F part) {
        const uint32_t n = u32();
        std::string out = "(";
        for (uint32_t i = 0; i < n; ++i) out += (i ? "," : "") + part();
        return out + ")";
    }

    // Only a view: the bytes must outlive the reader.
    std::span<const uint8_t> m_wkb;
    // The read position, moved forward by every u32 and number.
    size_t m_pos = 0;
};

// A geometry value as "SRID n WKT", NULL, or "NULL unmapped <why>"; " cut" when the reader
// marked it cut.
std::string geometry_text(const udb_field& field) {
    std::string out;
    // A mapped geometry is binary: a 4-byte SRID, then the WKB that wkt_reader reads from offset
    // 4.
    if (field.is_binary()) {
        const std::span<const uint8_t> bytes = field.binary();
        uint32_t srid = 0;
        std::memcpy(&srid, bytes.data(), 4);
        out = "SRID " + std::to_string(srid) + " " + wkt_reader(bytes.subspan(4)).geometry();
    } else {
        // Otherwise the value has no geometry: value_text gives "NULL", and a reason the reader
        // attached is appended, e.g. "NULL unmapped a circle (...)".
        out = value_text(field);
        if (!field.unmapped().empty())
            out += " unmapped " + field.unmapped();
    }
    // " cut" goes after the WKT, as in "SRID 4326 LINESTRING(1 2,3 4) cut" for a 3D line whose Z
    // values were dropped.
    return field.b_cut() ? out + " cut" : out;
}

struct geometry_case {
    // This text follows failed expectations in the test output.
    const char* name;
    std::vector<uint8_t> image;  // empty: a NULL column value
    const char* expected;        // a prefix, for the unmapped descriptions
};

std::vector<uint8_t> spatial_dump(const std::vector<geometry_case>& cases) {
    // SHAPES has one row per case, in order, with IDs 1, 2, …; its NOTE column after the object
    // shows whether the reader consumed the whole image.
    classic_dump_writer w(export_version::v10_2());
    fixture_table& t = w.add_table(u"SHAPES");
    // These three MDSYS types give the FOREIGNTYPE groups; the damage test looks for the group of
    // the first one by its text.
    t.foreign_types = {"\"MDSYS\".\"SDO_ORDINATE_ARRAY\"", "\"MDSYS\".\"SDO_ELEM_INFO_ARRAY\"",
                       "\"MDSYS\".\"SDO_GEOMETRY\""};
    t.column(u"ID", "NUMBER").column(u"SHAPE", "\"SDO_GEOMETRY\"").column(u"NOTE", "VARCHAR2(10)");
    int id = 0;
    for (const geometry_case& c : cases) {
        // Pre-increment makes the IDs start at 1; an empty image becomes a NULL column value and
        // not an empty encoded one.
        t.row({fv::number(std::to_string(++id)),
               c.image.empty() ? fv::null() : fv::encoded(c.image), fv::text(u"after")});
    }
    // A second table after the first: the scan goes on after the groups and the object rows.
    w.add_table(u"PLAIN").column(u"N", "NUMBER(4)").row({fv::number("7")});
    return w.build();
}

TEST(object_columns, every_geometry_kind_reads_as_its_mysql_geometry) {
    using img::sdo_geometry;
    // The expectations show how each SRID is mapped: 8307 becomes 4326, 4326 and 27700 stay as
    // they are, and a missing SRID gives 0. A rectangle (interpretation 3) grows from its two
    // corners (1,2),(3,4) into the closed five-point ring. 3D and LRS values keep only X and Y and
    // are marked cut, and arcs, circles and solids have no MySQL form.
    const std::vector<geometry_case> cases = {
        {"point in SDO_POINT",
         sdo_geometry(2001, 8307, img::sdo_point{"-122.44177", "37.73653", ""}, {}, {}),
         "SRID 4326 POINT(-122.44177 37.73653)"},
        {"point as an element", sdo_geometry(2001, 4326, std::nullopt, {1, 1, 1}, {"1", "2"}),
         "SRID 4326 POINT(1 2)"},
        {"line",
         sdo_geometry(2002, 8307, std::nullopt, {1, 2, 1},
                      {"-122.44049", "37.71005", "-122.44098", "37.7112"}),
         "SRID 4326 LINESTRING(-122.44049 37.71005,-122.44098 37.7112)"},
        {"polygon with a hole",
         sdo_geometry(2003, std::nullopt, std::nullopt, {1, 1003, 1, 11, 2003, 1},
                      {"0", "0", "10", "0", "10", "10", "0", "10", "0", "0",
                       "2", "2", "2",  "4", "4",  "4",  "4", "2",  "2", "2"}),
         "SRID 0 POLYGON((0 0,10 0,10 10,0 10,0 0),(2 2,2 4,4 4,4 2,2 2))"},
        {"rectangle", sdo_geometry(2003, 27700, std::nullopt, {1, 1003, 3}, {"1", "2", "3", "4"}),
         "SRID 27700 POLYGON((1 2,3 2,3 4,1 4,1 2))"},
        {"multipoint as a cluster",
         sdo_geometry(2005, 8307, std::nullopt, {1, 1, 2}, {"1", "2", "3", "4"}),
         "SRID 4326 MULTIPOINT((1 2),(3 4))"},
        {"multiline",
         sdo_geometry(2006, 8307, std::nullopt, {1, 2, 1, 5, 2, 1},
                      {"1", "2", "3", "4", "5", "6", "7", "8"}),
         "SRID 4326 MULTILINESTRING((1 2,3 4),(5 6,7 8))"},
        {"multipolygon, the second with a hole",
         sdo_geometry(2007, 8307, std::nullopt, {1, 1003, 3, 5, 1003, 1, 15, 2003, 1},
                      {"0", "0", "1", "1", "5", "5", "9", "5", "9", "9", "5",
                       "9", "5", "5", "6", "6", "6", "7", "7", "7", "6", "6"}),
         "SRID 4326 MULTIPOLYGON(((0 0,1 0,1 1,0 1,0 0)),((5 5,9 5,9 9,5 9,5 5),(6 6,6 7,7 7,6 "
         "6)))"},
        {"collection",
         sdo_geometry(2004, 8307, std::nullopt, {1, 1, 1, 3, 2, 1, 7, 1003, 3},
                      {"1", "2", "3", "4", "5", "6", "0", "0", "1", "1"}),
         "SRID 4326 GEOMETRYCOLLECTION(POINT(1 2),LINESTRING(3 4,5 6),POLYGON((0 0,1 0,1 1,0 1,0 "
         "0)))"},
        {"compound line of straight pieces",
         sdo_geometry(2002, 8307, std::nullopt, {1, 4, 2, 1, 2, 1, 3, 2, 1},
                      {"1", "1", "2", "2", "3", "1"}),
         "SRID 4326 LINESTRING(1 1,2 2,3 1)"},
        {"3D line keeps X and Y",
         sdo_geometry(3002, 8307, std::nullopt, {1, 2, 1}, {"1", "2", "100", "3", "4", "200"}),
         "SRID 4326 LINESTRING(1 2,3 4) cut"},
        {"LRS line keeps X and Y",
         sdo_geometry(3302, 8307, std::nullopt, {1, 2, 1}, {"1", "2", "0", "3", "4", "5.5"}),
         "SRID 4326 LINESTRING(1 2,3 4) cut"},
        {"3D point in SDO_POINT", sdo_geometry(3001, 8307, img::sdo_point{"1", "2", "3"}, {}, {}),
         "SRID 4326 POINT(1 2) cut"},
        {"arc", sdo_geometry(2002, 8307, std::nullopt, {1, 2, 2}, {"0", "0", "1", "1", "2", "0"}),
         "NULL unmapped an arc (SDO_GTYPE 2002, element 1 of type 2, interpretation 2)"},
        {"circle",
         sdo_geometry(2003, 8307, std::nullopt, {1, 1003, 4}, {"0", "1", "1", "0", "0", "-1"}),
         "NULL unmapped a circle (SDO_GTYPE 2003, element 1 of type 1003, interpretation 4)"},
        {"compound line with an arc",
         sdo_geometry(2002, 8307, std::nullopt, {1, 4, 2, 1, 2, 1, 3, 2, 2},
                      {"1", "1", "2", "2", "3", "1", "4", "2"}),
         "NULL unmapped an arc (SDO_GTYPE 2002, element 3 of type 2, interpretation 2)"},
        {"solid", sdo_geometry(3008, 8307, std::nullopt, {1, 1007, 1}, {"0", "0", "0"}),
         "NULL unmapped an element of a kind MySQL has no form for"},
        {"NULL geometry", {}, "NULL"},
    };
    dump_harness h;
    h.open_bytes(spatial_dump(cases));
    // PLAIN is listed before SHAPES although SHAPES was written first.
    EXPECT_EQ(h.table_names(), (std::vector<std::string>{"PLAIN", "SHAPES"}));
    auto t = h.table(u"SHAPES");
    ASSERT_TRUE(t);
    // Column 1 (SHAPE) must be declared a geometry in the schema, not only decoded as one.
    EXPECT_TRUE(t->schema()[1].b_geometry());
    // This positions the cursor on the first row; it is not the unique_ptr reset further down.
    t->reset();
    for (const geometry_case& c : cases) {
        ASSERT_FALSE(t->is_eof()) << c.name;
        const udb_record* r = t->get_item();
        const std::string got = geometry_text((*r)[1]);
        // Only the first strlen(expected) characters are compared, so an unmapped case can name
        // just the start of its reason.
        EXPECT_EQ(got.substr(0, std::strlen(c.expected)), c.expected) << c.name;
        // NOTE still reads "after" in every row, showing that each image, mapped or not, was
        // passed over to its end.
        EXPECT_EQ(value_text((*r)[2]), "after") << c.name;
        t->next();
    }
    EXPECT_TRUE(t->is_eof());
    // This destroys the recordset before h.read opens another table; tables handed out must die
    // before the harness.
    t.reset();
    const table_read plain = h.read(u"PLAIN");
    ASSERT_EQ(plain.rows.size(), 1u) << plain.error;
    EXPECT_EQ(plain.rows[0][0], "7");
}

// A dump with user types: ADDRESS_T (STREET, CITY, LOC POINT_T), POINT_T (X, Y), the VARRAY
// PHONES_T and the nested table TAGS_T, in the table PEOPLE.
classic_dump_writer people_dump() {
    // The CREATE TYPE statements are added before the table, so the dump names the types before
    // the columns that use them.
    classic_dump_writer w(export_version::v11_2());
    w.add_raw(classic_objects::type("POINT_T", {"(x NUMBER, y NUMBER)"}));
    // The block comment and the member function must be skipped, leaving the three attributes
    // STREET, CITY and LOC that the JSON shows; LOC refers to POINT_T, which was added first.
    w.add_raw(classic_objects::type(
        "ADDRESS_T", {"(", "  street VARCHAR2(30), /* the street */", "  city VARCHAR2(20),",
                      "  loc point_t,", "  MEMBER FUNCTION label RETURN VARCHAR2", ")"}));
    w.add_raw(classic_objects::collection_type("PHONES_T", "VARRAY(5) OF VARCHAR2(20)"));
    w.add_raw(classic_objects::collection_type("TAGS_T", "TABLE OF NUMBER"));
    fixture_table& t = w.add_table(u"PEOPLE");
    t.column(u"ID", "NUMBER(4)")
        .column(u"ADDR", "\"ADDRESS_T\"")
        .column(u"PHONES", "\"PHONES_T\"")
        .column(u"TAGS", "\"SCOTT\".\"TAGS_T\"")
        .column(u"DOC", "\"SYS\".\"XMLTYPE\"");
    // Texts in the images use the dump's database character set, so that "Köln" comes back as the
    // same UTF-8.
    const uint16_t cs = w.header().database_charset;
    // The first row tests JSON escaping (the quotes in the street), a nested object, a NULL
    // collection element, and a number with more digits than a double holds, which must come
    // through as written.
    t.row({fv::number("1"),
           fv::encoded(
               img::object_image({img::text(u"Main St \"7\"", cs), img::text(u"Köln", cs),
                                  img::inline_object({img::number("1.5"), img::number("-2")})})),
           fv::encoded(img::collection_image({img::text(u"555-1234", cs), img::null()})),
           fv::encoded(
               img::collection_image({img::number("3"), img::number("12345678901234567890.5")})),
           fv::encoded(img::object_image({img::text(u"<a>x</a>", cs)}))});
    // NULL attributes and a NULL embedded object; an empty collection; NULL columns.
    t.row(
        {fv::number("2"),
         fv::encoded(img::object_image({img::null(), img::text(u"Bonn", cs), img::null_object()})),
         fv::encoded(img::collection_image({})), fv::null(), fv::null()});
    // The writer is returned unbuilt so that a caller can add more before build().
    return w;
}

TEST(object_columns, user_types_read_as_json_named_by_their_create_type) {
    dump_harness h;
    h.open_bytes(people_dump().build());
    auto t = h.table(u"PEOPLE");
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->schema()[1].b_text_json());
    EXPECT_TRUE(t->schema()[2].b_text_json());
    // XMLTYPE reads as its text and is not flagged as JSON, unlike the object and collection
    // columns.
    EXPECT_FALSE(t->schema()[4].b_text_json()) << "XMLTYPE is plain text";
    table_read r;
    // read_cursor reads the table already opened, so the schema checks above and the rows come
    // from the same recordset.
    dump_harness::read_cursor(*t, r);
    ASSERT_FALSE(r.failed) << r.error;
    ASSERT_EQ(r.rows.size(), 2u);
    // Unquoted attribute names come out upper-cased, the embedded object is nested inline, and the
    // quotes are escaped with backslashes.
    EXPECT_EQ(r.rows[0][1],
              "{\"STREET\": \"Main St \\\"7\\\"\", \"CITY\": \"Köln\", \"LOC\": {\"X\": 1.5, "
              "\"Y\": -2}}");
    EXPECT_EQ(r.rows[0][2], "[\"555-1234\", null]");
    EXPECT_EQ(r.rows[0][3], "[3, 12345678901234567890.5]");
    EXPECT_EQ(r.rows[0][4], "<a>x</a>");
    EXPECT_EQ(r.rows[1][1], "{\"STREET\": null, \"CITY\": \"Bonn\", \"LOC\": null}");
    EXPECT_EQ(r.rows[1][2], "[]");
    // A NULL column is a NULL value, not the JSON text null; the empty collection in the column
    // before it gives "[]".
    EXPECT_EQ(r.rows[1][3], "NULL");
    EXPECT_EQ(r.rows[1][4], "NULL");
    // The types are named for the summary as converted to JSON.
    std::vector<std::u16string> json;
    for (const udb_object_note& note : h.file().take_left_out()) {
        // Only notes of the kind type_as_json are kept; other notes the file leaves out are
        // ignored here.
        if (note.kind == udb_note_kind::type_as_json)
            json.push_back(note.name);
    }
    EXPECT_EQ(json,
              (std::vector<std::u16string>{u"PEOPLE.ADDR (ADDRESS_T)", u"PEOPLE.PHONES (PHONES_T)",
                                           u"PEOPLE.TAGS (SCOTT.TAGS_T)"}));
}

TEST(object_columns, a_type_the_dump_does_not_define_keeps_its_bytes_as_hex_text) {
    classic_dump_writer w(export_version::v11_2());
    w.add_table(u"T")
        .column(u"ID", "NUMBER(4)")
        .column(u"V", "\"OTHER\".\"UNKNOWN_T\"")
        .row({fv::number("1"), fv::encoded({0x84, 0x01, 0x07, 0x02, 0xC1, 0x02})});
    dump_harness h;
    h.open_bytes(w.build());
    const table_read r = h.read(u"T");
    ASSERT_EQ(r.rows.size(), 1u) << r.error;
    // The six bytes come back as twelve upper-case hex digits, quoted as a JSON string.
    EXPECT_EQ(r.rows[0][1], "\"84010702C102\"");
}

TEST(object_columns, the_type_catalogue_reads_create_type_statements) {
    ora_type_catalogue types;
    EXPECT_TRUE(types.add_definition(
        "CREATE TYPE \"ITEM_T\" TIMESTAMP '2020-01-01:00:00:00' OID '01' AS OBJECT (\n"
        "  \"Name\" VARCHAR2(10), -- quoted: kept as written\n  qty NUMBER(5),\n"
        "  MAP MEMBER FUNCTION k RETURN NUMBER,\n  at_time TIMESTAMP(6)\n);"));
    EXPECT_TRUE(types.add_definition(
        "CREATE TYPE \"ITEMS_T\" TIMESTAMP '2020-01-01:00:00:00' OID '02' AS VARYING ARRAY(10) OF "
        "item_t;"));
    // A type body and a bare declaration add no definition: add_definition returns false for them.
    EXPECT_FALSE(types.add_definition("CREATE TYPE BODY \"ITEM_T\" AS MAP MEMBER FUNCTION k ..."));
    EXPECT_FALSE(types.add_definition("CREATE TYPE \"INCOMPLETE_T\";"));
    // An empty schema resolves the unqualified name; the element type written as item_t resolves
    // to ITEM_T.
    const auto items = types.resolve(u"", u"ITEMS_T");
    ASSERT_TRUE(items);
    EXPECT_EQ(items->form, ora_object_type::shape::collection);
    ASSERT_TRUE(items->element.type);
    const ora_object_type& item = *items->element.type;
    // The MAP MEMBER FUNCTION is not an attribute, so the three are Name, QTY and AT_TIME; the
    // quoted name keeps its case, and qty is upper-cased.
    ASSERT_EQ(item.attributes.size(), 3u);
    EXPECT_EQ(item.attributes[0].name, u"Name");
    EXPECT_EQ(item.attributes[0].kind, ora_kind_varchar2);
    EXPECT_EQ(item.attributes[1].name, u"QTY");
    EXPECT_EQ(item.attributes[1].kind, ora_kind_number);
    EXPECT_EQ(item.attributes[2].kind, ora_kind_timestamp);
    // The spatial types without any statement; an unknown type is none.
    ASSERT_TRUE(types.resolve(u"MDSYS", u"SDO_GEOMETRY"));
    // SDO_GEOMETRY is known with its 5 attributes although no statement defined it.
    EXPECT_EQ(types.resolve(u"MDSYS", u"SDO_GEOMETRY")->attributes.size(), 5u);
    EXPECT_FALSE(types.resolve(u"", u"NOPE_T"));
}

// Damaged dumps. A FOREIGNTYPE group whose length is wrong: the table's CREATE TABLE is found
// after it all the same. When that statement cannot be found either, the table is listed and
// names why when it is opened (the damaged group's descriptor is then read as text: the table
// named inside it appears too), and the table after it reads.
TEST(object_columns, a_damaged_foreigntype_group_is_passed_or_names_the_table) {
    // One good point row is enough: the tests are about finding the table, not about the value.
    const std::vector<uint8_t> good = spatial_dump(
        {{"point", img::sdo_geometry(2001, 8307, img::sdo_point{"1", "2", ""}, {}, {}), ""}});
    auto damaged = [&](bool create_too) {
        // Each call damages a fresh copy, so the two cases do not build on each other.
        std::vector<uint8_t> bytes = good;
        const std::string group = "FOREIGNTYPE \"MDSYS\".\"SDO_ORDINATE_ARRAY\"";
        auto at = std::search(bytes.begin(), bytes.end(), group.begin(), group.end());
        EXPECT_NE(at, bytes.end());
        // The byte right after this line's newline is the one that is raised.
        auto line_end = std::find(at, bytes.end(), '\n');
        // The descriptor's length, one byte too long: its line end is not where it says.
        ++*(line_end + 1);
        if (create_too) {
            const std::string create = "CREATE TABLE \"SHAPES\"";
            auto c = std::search(bytes.begin(), bytes.end(), create.begin(), create.end());
            EXPECT_NE(c, bytes.end());
            *(c + 11) = 'X';
        }
        return bytes;
    };
    {
        dump_harness h;
        h.open_bytes(damaged(false));
        // With only the group damaged, the table list is unchanged and the row still reads through
        // to NOTE.
        EXPECT_EQ(h.table_names(), (std::vector<std::string>{"PLAIN", "SHAPES"}));
        const table_read shapes = h.read(u"SHAPES");
        ASSERT_EQ(shapes.rows.size(), 1u) << shapes.error;
        EXPECT_EQ(shapes.rows[0][2], "after");
    }
    dump_harness h;
    h.open_bytes(damaged(true));
    // The list gains NOT_A_TABLE, a name that turns up when the damaged descriptor is read as
    // text.
    EXPECT_EQ(h.table_names(), (std::vector<std::string>{"NOT_A_TABLE", "PLAIN", "SHAPES"}));
    const table_read shapes = h.read(u"SHAPES");
    // The table fails when it is opened, with level 0 and the byte position of the group in its
    // message; PLAIN after it still reads.
    EXPECT_TRUE(shapes.failed);
    EXPECT_EQ(shapes.level, 0);
    EXPECT_NE(shapes.error.find("a FOREIGNTYPE group at byte"), std::string::npos) << shapes.error;
    const table_read plain = h.read(u"PLAIN");
    ASSERT_EQ(plain.rows.size(), 1u) << plain.error;
}

// Damaged images fail their row with a level-0 error that says what is wrong; the next row reads.
TEST(object_columns, a_damaged_image_fails_its_row_only) {
    struct damage {
        const char* name;
        std::vector<uint8_t> image;
        const char* message;
    };
    std::vector<uint8_t> good = img::sdo_geometry(2001, 8307, img::sdo_point{"1", "2", ""}, {}, {});
    std::vector<uint8_t> long_length = good;
    // This raises the byte at offset 6 by 40 (wrapping modulo 256 through the cast), the damage
    // this case pairs with "a length points past its end".
    long_length[6] = static_cast<uint8_t>(long_length[6] + 40);
    std::vector<uint8_t> not_image = good;
    // This replaces the first byte, the damage this case pairs with "no object image where one
    // should be".
    not_image[0] = 0x11;
    const std::vector<damage> cases = {
        {"length past the value", long_length, "a length points past its end"},
        {"no image", not_image, "no object image where one should be"},
    };
    for (const damage& d : cases) {
        dump_harness h;
        // Each dump has the damaged row first and a good row second, so a failure could not spread
        // to the next row unseen.
        h.open_bytes(spatial_dump({{d.name, d.image, ""}, {"good", good, ""}}));
        auto t = h.table(u"SHAPES");
        ASSERT_TRUE(t) << d.name;
        t->reset();
        // get_item on the damaged first row must throw a tk_exception; catch_thrown records its
        // type, level and text.
        const thrown e = catch_thrown([&] { t->get_item(); });
        EXPECT_EQ(e.type, "tk_exception") << d.name;
        EXPECT_EQ(e.level, 0) << d.name;
        EXPECT_NE(e.text.find(d.message), std::string::npos) << d.name << ": " << e.text;
        // next() must pass over the failed row, so that the good row after it decodes in full.
        t->next();
        ASSERT_FALSE(t->is_eof()) << d.name;
        EXPECT_EQ(geometry_text((*t->get_item())[1]), "SRID 4326 POINT(1 2)") << d.name;
    }
}

}  // namespace

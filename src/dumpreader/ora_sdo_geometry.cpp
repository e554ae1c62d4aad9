/*
 * Converts a parsed SDO_GEOMETRY image tree into one byte string: the SRID as four little-endian
 * bytes, followed by little-endian WKB. ora_sdo_to_mysql reads SDO_GTYPE for dimensions and kind
 * and maps SDO_SRID through ora_epsg_srid. It then takes either the single point in SDO_POINT, or
 * walks the SDO_ELEM_INFO triplets over the ordinates to build points, lines and rings, keeping
 * only X and Y. The elements are sorted by kind and written through wkb_writer in the shape
 * SDO_GTYPE names. Anything dropped on the way sets `cut`, and anything WKB cannot hold fills
 * `no_form` and returns before a value is set.
 */
#include "dumpreader/ora_sdo_geometry.h"

#include <cstring>
#include <vector>

#include "dumpreader/ora_number.h"
#include "dumpreader/ora_object_image.h"

namespace {

// The attributes of SDO_GEOMETRY, in declaration order.
enum attribute { gtype = 0, srid = 1, point = 2, elem_info = 3, ordinates = 4 };

// WKB geometry types.
enum wkb_type : uint32_t {
    wkb_point = 1,
    wkb_line = 2,
    wkb_polygon = 3,
    wkb_multipoint = 4,
    wkb_multiline = 5,
    wkb_multipolygon = 6,
    wkb_collection = 7,
};

// Element types of SDO_ELEM_INFO.
constexpr int64_t etype_point = 1;
constexpr int64_t etype_line = 2;
constexpr int64_t etype_compound_line = 4;
constexpr int64_t etype_exterior = 1003;
constexpr int64_t etype_interior = 2003;
constexpr int64_t etype_compound_exterior = 1005;
constexpr int64_t etype_compound_interior = 2005;
// Interpretations.
constexpr int64_t interp_straight = 1;
constexpr int64_t interp_arc = 2;
constexpr int64_t interp_rectangle = 3;
constexpr int64_t interp_circle = 4;

struct xy {
    double x = 0;
    double y = 0;
};

// One element as WKB will hold it: a point, a line or a ring, and the kind it came from.
struct element {
    // A ring keeps its original ring etype so polygons_of can tell exterior from interior. Points
    // and lines are stored as etype_point or etype_line, compound lines included, and a compound
    // line or ring is flattened into one element holding all its points.
    int64_t etype = 0;
    std::vector<xy> points;
};

// False for a NULL item, which the parsed tree holds as a non-scalar, or when the NUMBER bytes do
// not convert.
bool number_of(const ora_image_value& v, ole_numeric& out) {
    if (v.type != ora_image_value::kind::scalar)
        return false;
    return ora_number_to_numeric(reinterpret_cast<const uint8_t*>(v.bytes.data()), v.bytes.size(),
                                 out);
}

// False for a NULL item, or when ora_number_to_int64 reports failure; callers report that as a
// value that is no integer.
bool integer_of(const ora_image_value& v, int64_t& out) {
    if (v.type != ora_image_value::kind::scalar)
        return false;
    return ora_number_to_int64(reinterpret_cast<const uint8_t*>(v.bytes.data()), v.bytes.size(),
                               out);
}

// The nearest double of the NUMBER's digits (correctly rounded from its exact decimal value).
bool double_of(const ora_image_value& v, double& out) {
    ole_numeric n;
    if (!number_of(v, n))
        return false;
    out = ole_numeric_to_r8(n);
    return true;
}

// Builds WKB in m_out, writing every integer and double low byte first regardless of the host's
// order, to match the byte-order flag 1 that head writes.
class wkb_writer {
public:
    void u8(uint8_t b) { m_out.push_back(static_cast<char>(b)); }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) m_out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
    void f64(double d) {
        uint64_t bits = 0;
        // memcpy takes the double's bit pattern without breaking aliasing rules, and the bits are
        // then emitted low byte first.
        std::memcpy(&bits, &d, sizeof bits);
        for (int i = 0; i < 8; ++i) m_out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
    }
    void head(wkb_type type) {
        u8(1);  // little-endian
        u32(type);
    }
    void coords(const std::vector<xy>& points) {
        for (const xy& p : points) {
            f64(p.x);
            f64(p.y);
        }
    }
    void point(const xy& p) {
        head(wkb_point);
        f64(p.x);
        f64(p.y);
    }
    void line(const std::vector<xy>& points) {
        head(wkb_line);
        u32(static_cast<uint32_t>(points.size()));
        coords(points);
    }
    // Writes the rings in the order given; WKB reads the first ring as the shell and the rest as
    // holes.
    void polygon(const std::vector<const element*>& rings) {
        head(wkb_polygon);
        u32(static_cast<uint32_t>(rings.size()));
        for (const element* ring : rings) {
            u32(static_cast<uint32_t>(ring->points.size()));
            coords(ring->points);
        }
    }
    std::string& text() { return m_out; }

private:
    std::string m_out;
};

bool is_ring(int64_t etype) {
    return etype == etype_exterior || etype == etype_interior || etype == etype_compound_exterior ||
           etype == etype_compound_interior;
}
bool is_exterior(int64_t etype) {
    return etype == etype_exterior || etype == etype_compound_exterior;
}

// Example: describe(2002, 2, 2, 2, "an arc") gives "an arc (SDO_GTYPE 2002, element 2 of type 2,
// interpretation 2)". Element numbers count from 1.
std::string describe(int64_t gtype, size_t element_number, int64_t etype, int64_t interpretation,
                     const char* what) {
    return std::string(what) + " (SDO_GTYPE " + std::to_string(gtype) + ", element " +
           std::to_string(element_number) + " of type " + std::to_string(etype) +
           ", interpretation " + std::to_string(interpretation) + ")";
}

// The polygons of a list of rings: each exterior ring starts one, holes join the latest.
std::vector<std::vector<const element*>> polygons_of(const std::vector<element>& rings) {
    // A hole before any exterior ring still opens a polygon, so no ring is lost. Rings 1003, 2003,
    // 1003 give two polygons, the first with one hole.
    std::vector<std::vector<const element*>> polygons;
    for (const element& ring : rings) {
        if (polygons.empty() || is_exterior(ring.etype))
            polygons.emplace_back();
        polygons.back().push_back(&ring);
    }
    return polygons;
}

}  // namespace

// Only the listed Oracle numbers are translated. Any other positive value that fits 32 bits passes
// through unchanged, and 0, negatives or larger values become 0.
uint32_t ora_epsg_srid(int64_t oracle_srid) {
    switch (oracle_srid) {
        case 8307:  // Longitude / Latitude (WGS 84)
        case 8192:  // WGS 84 (Oracle's older number)
            return 4326;
        case 8265:  // Longitude / Latitude (NAD 83)
            return 4269;
        case 8267:  // Longitude / Latitude (NAD 27)
            return 4267;
        case 81989:  // British National Grid
            return 27700;
        default:
            return oracle_srid > 0 && oracle_srid <= UINT32_MAX ? static_cast<uint32_t>(oracle_srid)
                                                                : 0;
    }
}

ora_geometry_result ora_sdo_to_mysql(const ora_image_value& g) {
    ora_geometry_result result;
    // Fewer than five items means the attributes read below by fixed index are not all there, so
    // the value is refused first.
    if (g.type != ora_image_value::kind::object || g.items.size() < 5) {
        result.no_form = "a geometry that is not an SDO_GEOMETRY object";
        return result;
    }
    int64_t code = 0;
    if (!integer_of(g.items[gtype], code)) {
        result.no_form = "a geometry without SDO_GTYPE";
        return result;
    }
    // DLTT; a two-digit code (Oracle 8) has two dimensions.
    int dims = static_cast<int>(code / 1000);
    // Example: 3302 gives dims 3 and kind 2, a line with a third ordinate; 2003 gives dims 2 and
    // kind 3, a polygon; a code below 1000 gives dims 0, which is taken as 2.
    const int kind = static_cast<int>(code % 100);
    if (dims == 0)
        dims = 2;
    if (dims < 2 || dims > 4) {
        result.no_form = "a geometry of " + std::to_string(dims) + " dimensions (SDO_GTYPE " +
                         std::to_string(code) + ")";
        return result;
    }
    int64_t oracle_srid = 0;
    // A NULL SRID leaves 0, which ora_epsg_srid keeps as 0.
    if (g.items[srid].type == ora_image_value::kind::scalar)
        integer_of(g.items[srid], oracle_srid);
    const uint32_t epsg = ora_epsg_srid(oracle_srid);

    wkb_writer wkb;
    const ora_image_value& sdo_point = g.items[point];
    const ora_image_value& info = g.items[elem_info];
    const ora_image_value& ords = g.items[ordinates];

    // An absent or empty SDO_ELEM_INFO means the value is the point in SDO_POINT. A Z there, or an
    // SDO_GTYPE of more than two dimensions, sets cut, since only X and Y are written.
    if (info.type != ora_image_value::kind::collection || info.items.empty()) {
        // A point held in SDO_POINT.
        xy p;
        if (sdo_point.type != ora_image_value::kind::object || sdo_point.items.size() < 2 ||
            !double_of(sdo_point.items[0], p.x) || !double_of(sdo_point.items[1], p.y)) {
            result.no_form =
                "a geometry without elements or point (SDO_GTYPE " + std::to_string(code) + ")";
            return result;
        }
        result.cut = dims > 2 || (sdo_point.items.size() > 2 &&
                                  sdo_point.items[2].type == ora_image_value::kind::scalar);
        wkb.point(p);
    } else {
        // The ordinates as doubles.
        std::vector<double> values;
        // A NULL SDO_ORDINATES leaves `values` empty rather than failing here; the per-element fit
        // check below decides.
        if (ords.type == ora_image_value::kind::collection) {
            values.reserve(ords.items.size());
            for (const ora_image_value& v : ords.items) {
                double d = 0;
                if (!double_of(v, d)) {
                    result.no_form = "a geometry with a NULL ordinate";
                    return result;
                }
                values.push_back(d);
            }
        }
        // Every element path keeps only the first two values of each tuple, so more than two
        // dimensions always means cut.
        result.cut = dims > 2;
        std::vector<int64_t> triplets;
        for (const ora_image_value& v : info.items) {
            int64_t n = 0;
            if (!integer_of(v, n)) {
                result.no_form = "a geometry whose SDO_ELEM_INFO holds a value that is no integer";
                return result;
            }
            triplets.push_back(n);
        }
        // Each element is a triplet: its starting offset (counted from 1), its element type and
        // its interpretation.
        if (triplets.size() % 3 != 0) {
            result.no_form = "a geometry whose SDO_ELEM_INFO is not made of triplets";
            return result;
        }
        const size_t count = triplets.size() / 3;
        // The ordinates of element i run from its offset to the next element's offset.
        auto start_of = [&](size_t i) { return triplets[3 * i] - 1; };
        // Example: triplets 1,1003,1 and 11,2003,1 with 20 two-dimensional values give an exterior
        // ring over values 0 to 9 and a hole over 10 to 19. The last element runs to the end of
        // values.
        std::vector<element> elements;
        for (size_t i = 0; i < count; ++i) {
            const int64_t etype = triplets[3 * i + 1];
            const int64_t interp = triplets[3 * i + 2];
            const int64_t begin = start_of(i);
            int64_t end = static_cast<int64_t>(values.size());
            size_t next = i + 1;
            // For a compound element, interp is the count of sub-elements that follow it. `next`
            // steps past them, so the compound's span ends at the first element after its last
            // sub-element, and i = next - 1 resumes the loop there. Example: 1,4,2 then 1,2,1 and
            // 5,2,1 make one line over all ordinates.
            if (etype == etype_compound_line || etype == etype_compound_exterior ||
                etype == etype_compound_interior) {
                // Its `interp` sub-elements follow; arcs among them have no MySQL form.
                for (int64_t k = 0; k < interp && next < count; ++k, ++next) {
                    if (triplets[3 * next + 2] != interp_straight) {
                        result.no_form = describe(code, next + 1, triplets[3 * next + 1],
                                                  triplets[3 * next + 2], "an arc");
                        return result;
                    }
                }
            }
            if (next < count)
                end = start_of(next);
            // Rejects an offset before the first ordinate, past the end or behind its own start,
            // and a span that is not whole tuples of dims values.
            if (begin < 0 || end > static_cast<int64_t>(values.size()) || begin > end ||
                (end - begin) % dims != 0) {
                result.no_form = describe(code, i + 1, etype, interp,
                                          "a geometry whose ordinates do not fit its elements");
                return result;
            }
            std::vector<xy> points;
            // values[o + 1] stays in range because dims is at least 2 and the span is a multiple
            // of dims.
            for (int64_t o = begin; o < end; o += dims)
                points.push_back({values[o], values[o + 1]});
            const bool compound = etype == etype_compound_line ||
                                  etype == etype_compound_exterior ||
                                  etype == etype_compound_interior;
            // Arcs and circles are checked only on simple elements other than points. A compound's
            // own interp is a count, and its sub-elements were checked above.
            if (!compound && etype != etype_point &&
                (interp == interp_arc || interp == interp_circle)) {
                result.no_form = describe(code, i + 1, etype, interp,
                                          interp == interp_arc ? "an arc" : "a circle");
                return result;
            }
            if (etype == etype_point) {
                // Interpretation 0 is the orientation of the point before it: left out.
                if (interp == 0) {
                    // Nothing is written for an orientation element, but cut records that it was
                    // dropped.
                    result.cut = true;
                } else {
                    // A positive interpretation on a point element is a cluster, and each of its
                    // points becomes an element of its own.
                    for (const xy& p : points) elements.push_back({etype_point, {p}});
                }
            } else if (etype == etype_line || etype == etype_compound_line) {
                elements.push_back({etype_line, std::move(points)});
            } else if (is_ring(etype)) {
                if (!compound && interp == interp_rectangle) {
                    if (points.size() != 2) {
                        result.no_form =
                            describe(code, i + 1, etype, interp, "a rectangle without two corners");
                        return result;
                    }
                    // Example: corners (0,0) and (2,1) become the closed ring (0,0), (2,0), (2,1),
                    // (0,1), (0,0).
                    const xy a = points[0], b = points[1];
                    points = {a, {b.x, a.y}, b, {a.x, b.y}, a};
                }
                elements.push_back({etype, std::move(points)});
            } else if (etype == 0) {
                // An element Oracle itself does not interpret: left out.
                result.cut = true;
            } else {
                result.no_form = describe(code, i + 1, etype, interp,
                                          "an element of a kind MySQL has no form for");
                return result;
            }
            i = next - 1;
        }
        // Copies the elements into three lists by kind; `elements` keeps the original order for
        // the collection case.
        std::vector<element> rings, lines, points;
        for (element& e : elements) {
            (e.etype == etype_point ? points : e.etype == etype_line ? lines : rings).push_back(e);
        }
        // kind is the last two digits of SDO_GTYPE. Kinds 1 to 3 need exactly one part of their
        // own kind, 5 to 7 write every part of theirs, and elements of the other kinds are not
        // written in those cases.
        switch (kind) {
            case 1:
                if (points.size() != 1) {
                    result.no_form = "a point geometry without one point";
                    return result;
                }
                wkb.point(points[0].points[0]);
                break;
            case 2:
                if (lines.size() != 1) {
                    result.no_form = "a line geometry without one line";
                    return result;
                }
                wkb.line(lines[0].points);
                break;
            case 3: {
                const auto polygons = polygons_of(rings);
                if (polygons.size() != 1) {
                    result.no_form = "a polygon geometry without one exterior ring";
                    return result;
                }
                wkb.polygon(polygons[0]);
                break;
            }
            case 5:
                wkb.head(wkb_multipoint);
                wkb.u32(static_cast<uint32_t>(points.size()));
                for (const element& p : points) wkb.point(p.points[0]);
                break;
            case 6:
                wkb.head(wkb_multiline);
                wkb.u32(static_cast<uint32_t>(lines.size()));
                for (const element& l : lines) wkb.line(l.points);
                break;
            case 7: {
                const auto polygons = polygons_of(rings);
                wkb.head(wkb_multipolygon);
                wkb.u32(static_cast<uint32_t>(polygons.size()));
                for (const auto& p : polygons) wkb.polygon(p);
                break;
            }
            case 4: {
                // Each element in its order: points and lines alone, a polygon with its holes.
                std::vector<std::vector<const element*>> parts;
                // A hole joins the previous part only when that part starts with a ring; points
                // and lines each become a part of their own.
                for (const element& e : elements) {
                    if (e.etype == etype_interior || e.etype == etype_compound_interior) {
                        if (parts.empty() || !is_ring(parts.back().front()->etype)) {
                            result.no_form = "a collection with a hole outside a polygon";
                            return result;
                        }
                        parts.back().push_back(&e);
                    } else {
                        parts.push_back({&e});
                    }
                }
                wkb.head(wkb_collection);
                wkb.u32(static_cast<uint32_t>(parts.size()));
                for (const auto& part : parts) {
                    const element& first = *part.front();
                    if (first.etype == etype_point) {
                        wkb.point(first.points[0]);
                    } else if (first.etype == etype_line) {
                        wkb.line(first.points);
                    } else {
                        wkb.polygon(part);
                    }
                }
                break;
            }
            default:
                result.no_form = "a geometry of a kind MySQL has no form for (SDO_GTYPE " +
                                 std::to_string(code) + ")";
                return result;
        }
    }
    // Both the SDO_POINT path and the element path end here: the EPSG SRID in four little-endian
    // bytes, then the WKB.
    std::string value;
    value.reserve(4 + wkb.text().size());
    for (int i = 0; i < 4; ++i) value.push_back(static_cast<char>((epsg >> (8 * i)) & 0xFF));
    value += wkb.text();
    result.value = std::move(value);
    return result;
}

// Object columns through VELTAGENT into the server and through a replayed script: the shared
// spatial dump (every table and row, the geometries of the fixtures README, links that meet their
// nodes), writer-made dumps of every geometry kind, user types as JSON, XMLTYPE, spatial indexes,
// and a table the reader cannot parse, which is named while the rest converts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/apps/veltagent_run.h"
#include "tests/mysql/sql_test_server.h"
#include "tests/support/classic_dump_writer.h"
#include "tests/support/dump_damage.h"
#include "tests/support/oracle_object_image.h"

namespace {

namespace fs = std::filesystem;
using fv = fixture_value;
namespace img = ora_image;

class agent_objects : public ::testing::Test {
protected:
    void SetUp() override {
        const auto server = sql_test::test_server();
        if (!server)
            GTEST_SKIP() << "VELT_TEST_MYSQL_* not set: no test server";
        settings = *server;
        // The database name comes from the test's own name, cut to 20 characters and passed
        // through unique_name; the script database adds "_s".
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        db = sql_test::unique_name(test.substr(0, 20));
        script_db = db + "_s";
        drop();
    }
    void TearDown() override {
        // An empty host means SetUp skipped the test, so there is nothing to drop.
        if (!settings.host.empty())
            drop();
    }
    void drop() {
        sql_test::probe admin(settings, "");
        admin.query("DROP DATABASE IF EXISTS `" + db + "`");
        admin.query("DROP DATABASE IF EXISTS `" + script_db + "`");
    }
    // VELTAGENT into the server database, and into a script replayed into a second database.
    agent_run into_server(const std::string& dump) {
        return convert_into_server(settings, dump, db, home);
    }
    agent_run into_script(const std::string& dump) {
        const std::string script = dir.file("out.sql");
        const agent_run run = run_agent({"--src=" + dump, "--dest=" + script, "--dump"}, home);
        // Only status 255 fails here. Status 1 is allowed, because a run that reports or nulls
        // values still writes its script, as the geometry test expects.
        EXPECT_EQ(run.status == 255, false) << run.err;
        sql_test::probe admin(settings, "");
        // The database must exist before replay_script loads the script into it.
        admin.query("CREATE DATABASE `" + script_db + "`");
        const agent_run replay = replay_script(settings, script, script_db, home);
        EXPECT_EQ(replay.status, 0) << replay.err;
        return run;
    }
    // The same query in both databases: the server's and the replayed script's.
    void expect_both(const std::string& query, const sql_test::rows& want) {
        // A probe is opened on each database, so the unqualified table names in query resolve
        // there.
        for (const std::string& database : {db, script_db}) {
            sql_test::probe p(settings, database);
            EXPECT_EQ(p.query(query), want) << database << ": " << query;
        }
    }

    sql_test::server_settings settings;
    std::string db;
    std::string script_db;
    fixture_temp_dir dir{"velt_agent_obj"};
    std::string home = dir.file("home");
};

// A nullptr cell becomes std::nullopt, so expectations can spell SQL NULL inline.
sql_test::rows rows_of(const std::vector<std::vector<const char*>>& cells) {
    sql_test::rows out;
    for (const auto& row : cells) {
        out.emplace_back();
        for (const char* c : row) {
            out.back().push_back(c ? std::optional<std::string>(c) : std::nullopt);
        }
    }
    return out;
}

TEST_F(agent_objects, the_spatial_dump_arrives_with_its_geometries) {
    // The path is resolved from VELT_SOURCE_DIR, or from the working directory if that is unset,
    // up one level into shared/fixtures.
    const fs::path dump =
        fs::path(std::getenv("VELT_SOURCE_DIR") ? std::getenv("VELT_SOURCE_DIR") : ".") / ".." /
        "shared" / "fixtures" / "classic" / "v10-02_we8mswin1252_sdo_geometry.dmp";
    if (!fs::exists(dump))
        GTEST_SKIP() << "no " << dump;
    const agent_run run = into_server(dump.string());
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // 2 tables and 28,465 rows: 17,276 links plus 11,189 nodes, the counts checked per database
    // below.
    EXPECT_NE(run.err.find("Tables:        2 converted, 0 skipped, 0 failed\n"
                           "  Rows:          28,465 written, 0 refused"),
              std::string::npos)
        << run.err;
    // The return value is unused: into_script itself checks the run status and the replay.
    into_script(dump.string());
    for (const std::string& database : {db, script_db}) {
        sql_test::probe p(settings, database);
        EXPECT_EQ(p.count("NET_LINKS_SF"), 17276) << database;
        EXPECT_EQ(p.count("NET_NODES_SF"), 11189) << database;
    }
    // The geometry arrives with SRID 4326.
    expect_both(
        "SELECT ST_AsText(GEOMETRY), ST_SRID(GEOMETRY) FROM NET_LINKS_SF "
        "WHERE LINK_ID = 23596455",
        rows_of({{"LINESTRING(-122.44049 37.71005,-122.44098 37.7112)", "4326"}}));
    expect_both(
        "SELECT ST_AsText(GEOMETRY), ST_SRID(GEOMETRY) FROM NET_NODES_SF "
        "WHERE NODE_ID = 108477481",
        rows_of({{"POINT(-122.44177 37.73653)", "4326"}}));
    // Every link starts at its start node and ends at its end node.
    expect_both(
        "SELECT COUNT(*) FROM NET_LINKS_SF l "
        "JOIN NET_NODES_SF s ON s.NODE_ID = l.START_NODE_ID "
        "JOIN NET_NODES_SF e ON e.NODE_ID = l.END_NODE_ID "
        "WHERE ST_Equals(ST_StartPoint(l.GEOMETRY), s.GEOMETRY) "
        "AND ST_Equals(ST_EndPoint(l.GEOMETRY), e.GEOMETRY)",
        rows_of({{"17276"}}));
}

// A dump with the geometry kinds, a 3D line, an arc, user types, a VARRAY, XMLTYPE and two
// spatial indexes (one over a NOT NULL column).
classic_dump_writer objects_dump() {
    using img::sdo_geometry;
    // Types come before the tables that use them, and ADDRESS_T embeds POINT_T, so POINT_T is
    // added first.
    classic_dump_writer w(export_version::v11_2());
    w.add_raw(classic_objects::type("POINT_T", {"(x NUMBER, y NUMBER)"}));
    w.add_raw(classic_objects::type("ADDRESS_T", {"(street VARCHAR2(30), loc point_t)"}));
    w.add_raw(classic_objects::collection_type("PHONES_T", "VARRAY(5) OF VARCHAR2(20)"));
    fixture_table& shapes = w.add_table(u"SHAPES");
    shapes.foreign_types = {"\"MDSYS\".\"SDO_ORDINATE_ARRAY\"", "\"MDSYS\".\"SDO_ELEM_INFO_ARRAY\"",
                            "\"MDSYS\".\"SDO_GEOMETRY\""};
    // SHAPE names the type with its MDSYS owner, PLACE without one and NOT NULL; only the NOT NULL
    // column's spatial index is expected to arrive.
    shapes.column(u"ID", "NUMBER(4)")
        .column(u"SHAPE", "\"MDSYS\".\"SDO_GEOMETRY\"")
        .column(u"PLACE", "\"SDO_GEOMETRY\"", "NOT NULL ENABLE");
    // Every row shares this point, so PLACE is never NULL. Geometries written with SRID 8307 are
    // expected back with SRID 4326.
    const auto place = fv::encoded(sdo_geometry(2001, 8307, img::sdo_point{"7", "8", ""}, {}, {}));
    shapes.row({fv::number("1"),
                fv::encoded(sdo_geometry(2001, 8307, img::sdo_point{"1.5", "2", ""}, {}, {})),
                place});
    // A polygon with a hole: element info (1,1003,1) starts the outer ring at ordinate 1, and
    // (11,2003,1) starts the inner ring at ordinate 11. That gives 5 points each, (0 0 … 0 0) and
    // (2 2 … 2 2).
    shapes.row({fv::number("2"),
                fv::encoded(sdo_geometry(2003, 8307, std::nullopt, {1, 1003, 1, 11, 2003, 1},
                                         {"0", "0", "10", "0", "10", "10", "0", "10", "0", "0",
                                          "2", "2", "2",  "4", "4",  "4",  "4", "2",  "2", "2"})),
                place});
    // Two rectangles given by interpretation 3 as two corners each: (0,0)-(1,1) is expected back
    // as the five-point ring (0 0,1 0,1 1,0 1,0 0).
    shapes.row({fv::number("3"),
                fv::encoded(sdo_geometry(2007, 8307, std::nullopt, {1, 1003, 3, 5, 1003, 3},
                                         {"0", "0", "1", "1", "5", "5", "6", "6"})),
                place});
    // A point element followed by a line element, expected as a GEOMETRYCOLLECTION.
    shapes.row({fv::number("4"),
                fv::encoded(sdo_geometry(2004, 8307, std::nullopt, {1, 1, 1, 3, 2, 1},
                                         {"1", "2", "3", "4", "5", "6"})),
                place});
    // A three-dimensional line whose Z of 9 is dropped: it is expected as LINESTRING(1 2,3 4).
    shapes.row({fv::number("5"),
                fv::encoded(sdo_geometry(3002, 8307, std::nullopt, {1, 2, 1},
                                         {"1", "2", "9", "3", "4", "9"})),
                place});
    // Interpretation 2 makes this element an arc. MySQL has no arc, so SHAPE is expected NULL and
    // is reported as record #6.
    shapes.row({fv::number("6"),
                fv::encoded(sdo_geometry(2002, 8307, std::nullopt, {1, 2, 2},
                                         {"0", "0", "1", "1", "2", "0"})),
                place});
    shapes.row({fv::number("7"), fv::null(), place});
    // Spatial indexes on the nullable SHAPE and the NOT NULL PLACE; only PLACES_SX is expected in
    // information_schema.STATISTICS.
    shapes.indexes.push_back({u"SHAPES_SX", {u"SHAPE"}, false, false, {}, true});
    shapes.indexes.push_back({u"PLACES_SX", {u"PLACE"}, false, false, {}, true});

    fixture_table& people = w.add_table(u"PEOPLE");
    people.column(u"ID", "NUMBER(4)")
        .column(u"ADDR", "\"ADDRESS_T\"")
        .column(u"PHONES", "\"PHONES_T\"")
        .column(u"DOC", "XMLTYPE");
    // Text inside the object images is encoded in the dump's database character set.
    const uint16_t cs = w.header().database_charset;
    // The nested POINT_T arrives as the JSON object {"X": 1.5, "Y": -2}, with upper-cased keys.
    // PHONES becomes a one-element array, and the XMLTYPE text arrives unchanged.
    people.row({fv::number("1"),
                fv::encoded(img::object_image(
                    {img::text(u"Main St", cs),
                     img::inline_object({img::number("1.5"), img::number("-2")})})),
                fv::encoded(img::collection_image({img::text(u"555-1234", cs)})),
                fv::encoded(img::object_image({img::text(u"<a>x</a>", cs)}))});
    // A NULL street and a NULL nested object: ADDR is still valid JSON, and '$.LOC' yields null.
    people.row({fv::number("2"), fv::encoded(img::object_image({img::null(), img::null_object()})),
                fv::null(), fv::null()});
    return w;
}

TEST_F(agent_objects, geometries_json_and_spatial_indexes_arrive_in_server_and_script) {
    const std::string dump = dir.file("objects.dmp");
    objects_dump().write_file(dump);
    const agent_run run = into_server(dump);
    // The arc has no MySQL form: NULL, reported with table, record and column; the run says so.
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("SHAPES, record #6"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("an arc (SDO_GTYPE 2002, element 1 of type 2, interpretation 2) of "
                           "column \"SHAPE\" has no MySQL counterpart"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("Values:        1 cut, 1 made NULL"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("As JSON:       PEOPLE.ADDR (ADDRESS_T), PEOPLE.PHONES (PHONES_T)"),
              std::string::npos)
        << run.err;
    // Only one spatial index is created.
    EXPECT_NE(run.err.find("1 SPATIAL INDEX"), std::string::npos) << run.err;
    const agent_run script = into_script(dump);
    // The script run exits 1 as well, for the same arc.
    EXPECT_EQ(script.status, 1) << script.err;

    expect_both(
        "SELECT ID, ST_AsText(SHAPE), ST_SRID(SHAPE) FROM SHAPES ORDER BY ID",
        rows_of({{"1", "POINT(1.5 2)", "4326"},
                 {"2", "POLYGON((0 0,10 0,10 10,0 10,0 0),(2 2,2 4,4 4,4 2,2 2))", "4326"},
                 {"3", "MULTIPOLYGON(((0 0,1 0,1 1,0 1,0 0)),((5 5,6 5,6 6,5 6,5 5)))", "4326"},
                 {"4", "GEOMETRYCOLLECTION(POINT(1 2),LINESTRING(3 4,5 6))", "4326"},
                 {"5", "LINESTRING(1 2,3 4)", "4326"},
                 {"6", nullptr, nullptr},
                 {"7", nullptr, nullptr}}));
    // The spatial index over the NOT NULL column arrives; the other is reported.
    expect_both(
        "SELECT INDEX_NAME, INDEX_TYPE FROM information_schema.STATISTICS WHERE "
        "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'SHAPES' ORDER BY INDEX_NAME",
        rows_of({{"PLACES_SX", "SPATIAL"}}));
    expect_both(
        "SELECT ID, JSON_VALID(ADDR), JSON_EXTRACT(ADDR, '$.LOC'), "
        "JSON_UNQUOTE(JSON_EXTRACT(PHONES, '$[0]')), DOC FROM PEOPLE ORDER BY ID",
        rows_of({{"1", "1", "{\"X\": 1.5, \"Y\": -2}", "555-1234", "<a>x</a>"},
                 {"2", "1", "null", nullptr, nullptr}}));
    sql_test::probe p(settings, db);
    // The server has JSON (MariaDB: LONGTEXT checked to hold JSON).
    EXPECT_EQ(p.scalar("SELECT COUNT(*) FROM information_schema.CHECK_CONSTRAINTS WHERE "
                       "CONSTRAINT_SCHEMA = DATABASE() AND TABLE_NAME = 'PEOPLE'"),
              "2");
}

// A table whose column header is damaged cannot be read: it is named, the table after it
// converts, and the run exits 1.
TEST_F(agent_objects, a_table_the_reader_cannot_parse_is_named_and_the_rest_converts) {
    classic_dump_writer w(export_version::v11_2());
    fixture_table& bad = w.add_table(u"BROKEN");
    bad.column(u"ID", "NUMBER(4)").column(u"G", "\"SDO_GEOMETRY\"");
    bad.row({fv::number("1"), fv::null()});
    w.add_table(u"GOOD").column(u"N", "NUMBER(4)").row({fv::number("7")});
    dump_layout layout;
    // The layout records where each table's blocks lie in the bytes, so one byte can be damaged
    // afterwards.
    std::vector<uint8_t> bytes = w.build(&layout);
    // The header's column count says 9 columns for a table of 2.
    bytes[layout.tables[0].blocks[0].column_header] = 9;
    const std::string dump = dir.file("broken.dmp");
    write_bytes_file(dump, bytes);
    // The run goes on past BROKEN; GOOD must still arrive with its one row.
    const agent_run run = into_server(dump);
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("BROKEN"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Tables:        1 converted, 0 skipped, 1 failed"), std::string::npos)
        << run.err;
    sql_test::probe p(settings, db);
    EXPECT_EQ(p.count("GOOD"), 1);
}

}  // namespace

// The open (header, section scan, catalogue), the cursor and what real dumps taught us: names in
// the session's character set, rows in the INSERT INTO order, rows without trailer, empty LOBs,
// later export versions, damaged dumps. Dumps come from the fixture writer.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dumpreader/io/ora_fault_source.h"
#include "tests/dumpreader/dump_test_harness.h"
#include "tests/dumpreader/pump/pump_test_fixtures.h"
#include "tests/support/classic_dump_writer.h"
#include "tests/support/dump_damage.h"
#include "tests/support/fixture_temp_dir.h"

namespace {

using fv = fixture_value;

// Builds a classic dump of EMP with twelve rows (EMPNO 7000 to 7011, ENAME N0 to N11, one shared
// date), a unique index PK_EMP and a primary key on EMPNO. Later tests expect the index and the
// primary key to come back as two separate entries.
classic_dump_writer emp_dump(export_version v = export_version::v11_2()) {
    classic_dump_writer w(v);
    fixture_table& t = w.add_table(u"EMP");
    t.column(u"EMPNO", "NUMBER(4, 0)", "NOT NULL ENABLE")
        .column(u"ENAME", "VARCHAR2(10)")
        .column(u"HIREDATE", "DATE");
    // Twelve rows is the count several tests check, and the cut-short test cuts inside row 5 of
    // the first block expecting five whole rows before it.
    for (int i = 0; i < 12; ++i) {
        t.row({fv::number(std::to_string(7000 + i)), fv::text(u"N" + tk_from_utf8(std::to_string(i))),
               fv::date(1980, 12, 17)});
    }
    t.index(u"PK_EMP", {u"EMPNO"}, true).primary_key(u"PK_EMP", {u"EMPNO"});
    return w;
}

// Each version from 8.0.6 to 23 must read the same twelve rows. The lookup uses the lowercase
// "emp", so the table is expected to be found regardless of case.
TEST(Open, ReadsEveryExportVersionFromEightOn) {
    for (export_version v : {export_version::v8_0_6(), export_version::v8_1_7(),
                             export_version::v9_2(), export_version::v10_2(),
                             export_version::v11_2(), export_version::v12_1(), export_version::v19(),
                             export_version{23, 0, 0}}) {
        dump_harness h;
        h.open_bytes(emp_dump(v).build());
        table_read r = h.read(u"emp");
        EXPECT_FALSE(r.failed) << v.word() << r.error;
        ASSERT_EQ(r.rows.size(), 12u) << v.word();
        // A DATE without a time part is expected to print with a zero time.
        EXPECT_EQ(r.rows[0], (row_texts{"7000", "N0", "1980-12-17 00:00:00"}));
    }
}

// Patches the header word "EXPORT:V11" so that its two digits read "05". "EXPORT:V" is eight
// characters, so at[8] and at[9] are the two digits "11".
TEST(Open, VersionFiveAndEmptyOrMissingFilesFail) {
    std::vector<uint8_t> v5 = emp_dump().build();
    std::string word = "EXPORT:V11";
    auto at = std::search(v5.begin(), v5.end(), word.begin(), word.end());
    at[8] = '0';
    at[9] = '5';
    dump_harness h;
    // A version-5 dump and a zero-byte buffer must both fail with the same open error at level 1,
    // leaving progress at -1; the same harness is reused for both.
    for (auto bytes : {v5, std::vector<uint8_t>()}) {
        thrown t = catch_thrown([&] { h.open_bytes(bytes); });
        EXPECT_EQ(t.text, ora_dump_reader::open_error_text);
        EXPECT_EQ(t.level, 1);
        EXPECT_EQ(h.reader().progress(), -1);
    }
    // A path that does not exist gives the same open error text as unreadable bytes.
    thrown t = catch_thrown([&] { h.open_path("/nonexistent/x.dmp"); });
    EXPECT_EQ(t.text, ora_dump_reader::open_error_text);
}

// exporting_user is expected to return the header's user for classic and Data Pump dumps, and an
// empty string, not an exception, for a non-dump, an empty file, a missing file or a folder.
TEST(Open, TheExportingUserComesFromTheHeaderAlone) {
    fixture_temp_dir dir("velt_user");
    // Writes the bytes under the temp dir and returns the path as UTF-16, the form exporting_user
    // takes.
    auto save = [&dir](const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = dir.file(name);
        FILE* file = std::fopen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        if (file != nullptr) {
            // An empty vector's data() may be null, which fwrite must not get.
            if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
        return tk_from_utf8(path);
    };
    classic_dump_writer classic = emp_dump();
    classic.header().user = u"HR_APP";
    // The version-7 dump leaves the user at the writer's default, which the case below expects as
    // SCOTT.
    classic_dump_writer v7 = emp_dump(export_version{7, 3, 4});
    pump_dump_writer pump = pump_test::standard_writer();
    pump.set_job("SALES", "SYS_EXPORT_SCHEMA_01");
    // 4000 bytes of 'x' make a file that exists and has content but is no dump.
    std::vector<uint8_t> text(4000, 'x');
    const struct {
        const char* name;
        std::u16string path;
        std::string user;
    } cases[] = {
        {"a classic dump", save("classic.dmp", classic.build()), "HR_APP"},
        {"a version-7 dump", save("v7.dmp", v7.build()), "SCOTT"},
        {"a Data Pump dump", save("pump.dmp", pump.build()), "SALES"},
        {"a file that is no dump", save("text.dmp", text), ""},
        {"an empty file", save("empty.dmp", {}), ""},
        {"a missing file", tk_from_utf8(dir.file("missing.dmp")), ""},
        {"a folder", tk_from_utf8(dir.path()), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ora_dump_reader::exporting_user(c.path), c.user) << c.name;
    }
}

// Part marker 2 marks a later part of a multi-file export, which open refuses. Marker 1 with a
// declared size past the real length opens as the first part and not as a compound file.
TEST(Open, PartMarkersAndDeclaredSizes) {
    classic_dump_writer w = emp_dump();
    w.header().part_marker = 2;
    std::vector<uint8_t> bytes;
    {
        dump_harness h;
        EXPECT_EQ(catch_thrown([&] { h.open_bytes(w.build()); }).text,
                  ora_dump_reader::non_leading_part_text);

        w.header().part_marker = 1;
        // Built with marker 1 before the declared size is changed, so bytes.size() is the real
        // length reused as the declared size below.
        bytes = w.build();
        w.header().declared_size = bytes.size() + 1000;
        h.open_bytes(w.build());
        EXPECT_TRUE(h.reader().b_multifile_first());
        EXPECT_FALSE(h.reader().b_compound());
    }

    // Two dumps merged: only the first is read, up to its declared size.
    w.header().declared_size = bytes.size();
    // A declared size equal to the real length, followed by a second appended dump, makes the file
    // compound. Only the first dump is read, and file_length stops at the declared size.
    std::vector<uint8_t> merged = w.build();
    std::vector<uint8_t> other = classic_dump_writer().build();
    merged.insert(merged.end(), other.begin(), other.end());
    dump_harness h2;
    h2.open_bytes(merged);
    EXPECT_TRUE(h2.reader().b_compound());
    EXPECT_EQ(h2.reader().file_length(), bytes.size());
    EXPECT_EQ(h2.read(u"EMP").rows.size(), 12u);
}

// The catalogue lists tables in name order. The two tables named TWICE are told apart by prefixing
// their tablespaces. PLAIN, with an empty tablespace, keeps its bare name and has no rows.
TEST(Scan, CatalogueOrderTablespacesAndIndexes) {
    classic_dump_writer w;
    for (auto name : {u"ZETA", u"ALPHA", u"MID"}) w.add_table(name).column(u"ID", "NUMBER").row({fv::number("1")});
    w.add_table(u"TWICE", u"USERS").column(u"A", "NUMBER").row({fv::number("1")});
    w.add_table(u"TWICE", u"DATA").column(u"B", "NUMBER").row({fv::number("2")});
    w.add_table(u"PLAIN", u"").column(u"C", "NUMBER");
    {
        dump_harness h;
        h.open_bytes(w.build(), 5);
        EXPECT_EQ(h.table_names(), (std::vector<std::string>{"ALPHA", "DATA.TWICE", "MID",
                                                             "PLAIN", "USERS.TWICE", "ZETA"}));
        // The qualified name is looked up in lowercase and still finds DATA.TWICE, the table
        // holding the value 2.
        EXPECT_EQ(h.read(u"data.twice").rows, (std::vector<row_texts>{{"2"}}));
        EXPECT_TRUE(h.read(u"PLAIN").rows.empty());
        // An unknown name returns null rather than throwing.
        EXPECT_EQ(h.file().get_table(u"NOPE", 0), nullptr);
    }

    dump_harness e;
    e.open_bytes(emp_dump().build());
    auto t = e.table(u"EMP");
    // The unique index comes first and the primary key second, matching the order emp_dump adds
    // them.
    ASSERT_EQ(t->indexes().size(), 2u);
    EXPECT_TRUE(t->indexes()[0].b_unique);
    EXPECT_TRUE(t->indexes()[1].b_primary);
}

TEST(Names, AreDecodedInTheExportSessionsCharacterSet) {
    classic_dump_writer w;
    w.charsets(178, 873, 2000);  // a cp1252 client, an AL32UTF8 database
    // Table, column, index and key names all carry non-ASCII letters, which must survive decoding
    // unchanged into the catalogue, the schema and the index entries.
    fixture_table& t = w.add_table(u"CITTÀ");
    t.column(u"CITTÀ", "VARCHAR2(20)").column(u"NÉ", "NUMBER(4)").row({fv::text(u"Città"), fv::number("5")});
    t.index(u"IDX_À", {u"CITTÀ"}).primary_key(u"PK_À", {u"NÉ"});
    dump_harness h;
    h.open_bytes(w.build());
    EXPECT_EQ(h.table_names(), (std::vector<std::string>{"CITTÀ"}));
    auto table = h.table(u"CITTÀ");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->schema()[0].name(), u"CITTÀ");
    ASSERT_EQ(table->indexes().size(), 2u);
    EXPECT_EQ(table->indexes()[0].name, u"IDX_À");
    EXPECT_EQ(table->indexes()[0].fields[0], u"CITTÀ");
    EXPECT_EQ(table->indexes()[1].name, u"PK_À");
    table_read r;
    // read_cursor reads straight from the table object, without a lookup by name.
    dump_harness::read_cursor(*table, r);
    EXPECT_EQ(r.rows, (std::vector<row_texts>{{"Città", "5"}}));
}

// The INSERT statement lists the columns as C, A, B while the schema order is A, B, C. Values are
// given in schema order and must come back in schema order, with NULLs shown as "NULL".
TEST(Rows, FollowTheInsertIntoOrderAndArriveInSchemaOrder) {
    classic_dump_writer w;
    fixture_table& t = w.add_table(u"T");
    t.column(u"A", "NUMBER(4)").column(u"B", "VARCHAR2(5)").column(u"C", "DATE");
    t.insert_columns({u"C", u"A", u"B"});
    t.row({fv::number("1"), fv::text(u"x"), fv::date(2001, 2, 3)});
    t.row({fv::null(), fv::text(u"y"), fv::null()});
    dump_harness h;
    h.open_bytes(w.build());
    table_read r = h.read(u"T");
    EXPECT_EQ(r.rows, (std::vector<row_texts>{{"1", "x", "2001-02-03 00:00:00"}, {"NULL", "y", "NULL"}}));
}

TEST(Rows, AnInsertListNamingAnUnknownColumnFailsTheTable) {
    classic_dump_writer w;
    fixture_table& t = w.add_table(u"T");
    t.column(u"A", "NUMBER(4)").column(u"B", "NUMBER(4)").row({fv::number("1"), fv::number("2")});
    // The CREATE line declares A and Z, so the insert list's B names no known column. T is left
    // out of the catalogue, while the next table, U, still reads.
    t.create_line_override = "CREATE TABLE \"T\" (\"A\" NUMBER(4), \"Z\" NUMBER(4))";
    w.add_table(u"U").column(u"X", "NUMBER").row({fv::number("3")});
    dump_harness h;
    h.open_bytes(w.build());
    EXPECT_EQ(h.table(u"T"), nullptr);
    EXPECT_EQ(h.read(u"U").rows, (std::vector<row_texts>{{"3"}}));
}

TEST(Rows, BlocksWithTheFlagWordHaveNoTrailer) {
    classic_dump_writer w;
    fixture_table& t = w.add_table(u"T");
    t.column(u"ID", "NUMBER(4)").column(u"DOC", "CLOB").column(u"PIC", "BLOB");
    t.row({fv::number("1"), fv::text(u"first"), fv::bytes({1, 2, 3})});
    // Rows 2 and 3 go into a second block started with block(1). All three rows must read, with
    // the BLOB shown in hex.
    t.block(1);
    t.row({fv::number("2"), fv::text(u"second"), fv::null()});
    t.row({fv::number("3"), fv::null(), fv::bytes({9})});
    dump_harness h;
    h.open_bytes(w.build());
    table_read r = h.read(u"T");
    EXPECT_FALSE(r.failed) << r.error;
    EXPECT_EQ(r.rows, (std::vector<row_texts>{{"1", "first", "0x010203"},
                                              {"2", "second", "NULL"},
                                              {"3", "NULL", "0x09"}}));
}

// An empty CLOB must read as an empty BSTR and an empty BLOB as a zero-size binary, while NULL
// LOBs read as empty variants.
TEST(Rows, EmptyLobsAreEmptyValuesNotNull) {
    classic_dump_writer w;
    fixture_table& t = w.add_table(u"T");
    t.column(u"DOC", "CLOB").column(u"PIC", "BLOB").column(u"N", "NUMBER(2)");
    t.row({fv::text(u""), fv::bytes({}), fv::number("1")});
    t.row({fv::null(), fv::null(), fv::number("2")});
    dump_harness h;
    h.open_bytes(w.build());
    auto table = h.table(u"T");
    table->reset();
    udb_record* r = table->get_item();
    EXPECT_EQ((*r)[0].vartype(), VT_BSTR);
    EXPECT_EQ((*r)[0].bstr(), u"");
    EXPECT_TRUE((*r)[1].is_binary());
    EXPECT_EQ((*r)[1].binary_size(), 0u);
    table->next();
    r = table->get_item();
    EXPECT_TRUE((*r)[0].is_empty());
    EXPECT_TRUE((*r)[1].is_empty());
}

// Two blocks of six rows each. The cursor may step back across the block boundary, but only up to
// four rows behind the furthest row reached.
TEST(Cursor, StepsBackAtMostFourRowsAndCrossesBlocks) {
    classic_dump_writer w;
    fixture_table& t = w.add_table(u"T");
    t.column(u"N", "NUMBER(4)");
    for (int i = 1; i <= 6; ++i) t.row({fv::number(std::to_string(i))});
    t.block();
    for (int i = 7; i <= 12; ++i) t.row({fv::number(std::to_string(i))});
    dump_harness h;
    h.open_bytes(w.build(), 7);
    auto table = h.table(u"T");
    table->reset();
    for (int i = 0; i < 3; ++i) table->next();
    for (int i = 0; i < 3; ++i) table->prev();
    // Three steps forward and three back land on row 1; one more step back is before the first row
    // and throws.
    EXPECT_EQ(value_text((*table->get_item())[0]), "1");
    EXPECT_EQ(catch_thrown([&] { table->prev(); }).text, "Out of recordset range.");
    for (int i = 0; i < 10; ++i) table->next();
    // Ten steps from row 1 reach row 11. Four steps back reach row 7, the first row of the second
    // block, and a fifth step back throws.
    EXPECT_EQ(value_text((*table->get_item())[0]), "11");
    for (int i = 0; i < 4; ++i) table->prev();
    EXPECT_EQ(value_text((*table->get_item())[0]), "7");
    EXPECT_THROW(table->prev(), tk_exception);
    // Six steps from row 7 pass row 12 to end of file, where get_item throws at level 1.
    for (int i = 0; i < 6; ++i) table->next();
    EXPECT_TRUE(table->is_eof());
    thrown end = catch_thrown([&] { table->get_item(); });
    EXPECT_EQ(end.text, "Out of recordset range.");
    EXPECT_EQ(end.level, 1);
}

// Every prefix of the dump, in steps of 7 bytes from zero, must either fail to open or open and
// read its tables. Any failure must carry one of the four allowed texts. The LOBS table adds split
// CLOB and chunked LONG RAW values to the bytes being cut.
TEST(Damage, EveryTruncationEndsCleanly) {
    classic_dump_writer w = emp_dump();
    fixture_table& t = w.add_table(u"LOBS");
    t.column(u"ID", "NUMBER(4)").column(u"DOC", "CLOB").column(u"RAWS", "LONG RAW");
    for (int i = 0; i < 4; ++i) {
        t.row({fv::number(std::to_string(i)), fv::text(std::u16string(300, u'x')).lob(lob_layout::fffc, 100),
               fv::bytes(std::vector<uint8_t>(70, 7)).chunked(32)});
    }
    const std::vector<uint8_t> whole = w.build();
    const std::set<std::string> allowed = {ora_dump_reader::open_error_text,
                                           "Can't read record. EOF reached", "no table",
                                           "Can't read record. Date error."};
    size_t opened = 0;
    for (size_t cut = 0; cut < whole.size(); cut += 7) {
        // A cut is always shorter than the whole dump, and cut 0 is an empty buffer.
        std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<long>(cut));
        dump_harness h;
        thrown t = catch_thrown([&] {
            h.open_bytes(part, 64);
            ++opened;
            for (const std::string& name : h.table_names()) {
                table_read r = h.read(tk_from_utf8(name));
                if (r.failed) {
                    EXPECT_TRUE(allowed.count(r.error)) << cut << ": " << r.error;
                }
            }
        });
        if (t.type != "none") {
            EXPECT_TRUE(allowed.count(t.text)) << cut << ": " << t.text;
        }
    }
    // Ensures at least one prefix got far enough to open, so the table reads were exercised.
    EXPECT_GT(opened, 0u);
}

// Where the dump is cut, from not at all to just before the closing EXIT lines.
enum class cut_place { nowhere, header, before_first_table, inside_rows, between_tables, end_marker };

struct cut_case {
    const char* name;
    cut_place place;
};

class cut_short : public testing::TestWithParam<cut_case> {};

// A dump that stops before the end of the export is reported once, naming the file, as an error
// the conversion goes on after; a whole dump reports nothing.
TEST_P(cut_short, is_reported_once_as_an_error_the_run_goes_on_after) {
    classic_dump_writer w = emp_dump();
    w.add_table(u"DEPT").column(u"DEPTNO", "NUMBER(2)").row({fv::number("10")});
    dump_layout layout;
    // build fills layout with the byte offsets of the header, each table line and each row, which
    // the cuts below use.
    std::vector<uint8_t> bytes = w.build(&layout);
    ASSERT_EQ(layout.tables.size(), 2u);
    const table_layout& emp = layout.tables[0];
    switch (GetParam().place) {
    case cut_place::nowhere:
        break;
    case cut_place::header:
        damage_truncate(bytes, layout.header_block + 4);
        break;
    case cut_place::before_first_table:
        damage_truncate(bytes, emp.table_line);
        break;
    case cut_place::inside_rows:
        // Cutting 3 bytes into row 5 of the first block leaves rows 0 to 4 whole, hence five rows
        // before the read fails.
        damage_truncate(bytes, emp.blocks.at(0).rows.at(5).start + 3);
        break;
    case cut_place::between_tables:
        damage_truncate(bytes, layout.tables[1].table_line);
        break;
    case cut_place::end_marker:
        // The cut lands at the start of "EXIT\nEXIT\n", so every table is whole and only the end
        // marker is missing.
        damage_truncate(bytes, dump_find(bytes, "EXIT\nEXIT\n"));
        break;
    }
    recording_front_end front_end;
    // The handler is built before the open, so the reports raised while opening reach front_end,
    // whose reports and levels are checked below.
    error_handler handler(k_mysql_error_text_count, k_mysql_error_texts, front_end);
    dump_harness h;
    const thrown opened = catch_thrown([&] { h.open_bytes(bytes); });
    if (GetParam().place == cut_place::nowhere) {
        EXPECT_EQ(opened.type, "none") << opened.text;
        EXPECT_TRUE(front_end.reports.empty());
        return;
    }
    ASSERT_FALSE(front_end.reports.empty());
    if (GetParam().place == cut_place::header) {
        // Nothing of the export can be read: the open fails.
        EXPECT_EQ(front_end.reports[0], ora_dump_reader::open_error_text);
        EXPECT_EQ(front_end.levels[0], 1);
        return;
    }
    // A cut after the header still opens. It yields exactly one level-0 report, and "fixture" is
    // the name under which the harness opened the bytes.
    ASSERT_EQ(opened.type, "none") << opened.text;
    ASSERT_EQ(front_end.reports.size(), 1u);
    EXPECT_EQ(front_end.levels[0], 0);
    EXPECT_EQ(front_end.reports[0],
              "The dump file fixture ends before the end of the export: it was cut short (an "
              "interrupted copy or export?). The tables it holds whole are converted; copy or "
              "export the dump again to convert the rest.");
    // What the dump holds whole still reads; a cut row is still an error of its own.
    if (GetParam().place == cut_place::between_tables || GetParam().place == cut_place::end_marker) {
        const table_read emp_rows = h.read(u"EMP");
        EXPECT_FALSE(emp_rows.failed) << emp_rows.error;
        EXPECT_EQ(emp_rows.rows.size(), 12u);
    }
    if (GetParam().place == cut_place::inside_rows) {
        const table_read emp_rows = h.read(u"EMP");
        EXPECT_TRUE(emp_rows.failed);
        EXPECT_EQ(emp_rows.rows.size(), 5u);
    }
}

// Each case's name becomes the suffix of its test name.
INSTANTIATE_TEST_SUITE_P(
    cuts, cut_short,
    testing::Values(cut_case{"whole_dump", cut_place::nowhere},
                    cut_case{"inside_the_header", cut_place::header},
                    cut_case{"before_the_first_table", cut_place::before_first_table},
                    cut_case{"inside_the_rows", cut_place::inside_rows},
                    cut_case{"between_tables", cut_place::between_tables},
                    cut_case{"right_before_the_end_marker", cut_place::end_marker}),
    [](const testing::TestParamInfo<cut_case>& i) { return std::string(i.param.name); });

TEST(Damage, ReadErrorsDuringTheScanGiveTheOpenError) {
    std::vector<uint8_t> bytes = emp_dump().build();
    // The fault source makes reads fail at half the dump's size, with a window of 100. The open
    // must turn that failure into the open error and leave progress at -1.
    ora_fault_source::faults f;
    f.fail_at = bytes.size() / 2;
    f.window = 100;
    ora_dump_reader reader;
    thrown t = catch_thrown([&] {
        reader.open(std::make_unique<ora_fault_source>(std::string(bytes.begin(), bytes.end()), f),
                    u"faulty");
    });
    EXPECT_EQ(t.text, ora_dump_reader::open_error_text);
    EXPECT_EQ(reader.progress(), -1);
}

TEST(Damage, LengthWordsPastTheTableAreErrorsNotAllocations) {
    classic_dump_writer w;
    fixture_table& t = w.add_table(u"T");
    t.column(u"S", "VARCHAR2(10)").column(u"D", "BLOB");
    t.row({fv::text(u"ok"), fv::bytes({1})});
    // Length words of 0xF000 and 0xFFF0 claim far more bytes than the table holds. Reading must
    // stop after the first row with the EOF error, and the next table, U, must still read.
    t.row({fv::text(u"bad").with_length_word(0xF000), fv::bytes({1})});
    t.row({fv::text(u"x"), fv::bytes({1, 2}).with_length_word(0xFFF0)});
    w.add_table(u"U").column(u"X", "NUMBER").row({fv::number("3")});
    dump_harness h;
    h.open_bytes(w.build());
    table_read r = h.read(u"T");
    EXPECT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.error, "Can't read record. EOF reached");
    EXPECT_EQ(h.read(u"U").rows.size(), 1u);
}

}  // namespace

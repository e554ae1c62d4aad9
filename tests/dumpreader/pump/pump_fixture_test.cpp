// Data Pump dumps made by the fixture writer, through the reader's public API: the header of each
// family and its checks, the catalogue (internal tables, tables without rows, owners), the row
// pieces in every layout, LOB pieces, long values, descriptions split over LOB pieces, hidden
// columns, timestamps, a single-byte character set, foreign keys and the thread's stop request.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <thread>

#include "dumpreader/pump/ora_pump_format.h"
#include "tests/dumpreader/binary_number_cases.h"
#include "tests/dumpreader/dump_test_harness.h"
#include "tests/dumpreader/pump/pump_test_fixtures.h"
#include "tests/dumpreader/stop_probe.h"

using namespace pump_test;

namespace {

const row_texts k_dept_rows[] = {{"10", "ACCOUNTING", "NEW YORK"},
                                 {"20", "RESEARCH", "DALLAS"},
                                 {"30", "SALES", "NULL"}};

// Built by a call rather than held as a constant because the PHOTO values come from hex(blob(...))
// at run time. The third row has nothing but its EMPNO, so with trailing NULLs omitted, a reader
// that stopped early or ran on into the next row would show here.
std::vector<row_texts> emp_rows() {
    return {{"7369", "SMITH", "first note", "1980-12-17 00:00:00", "800", hex(blob(5)), "20"},
            {"7499", "ALLEN", "NULL", "1981-02-20 00:00:00", "1600.5", hex(blob(3, 9)), "NULL"},
            {"7521", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL"}};
}

// Opens in `h` a dump of the one table `t`, written in the default row layout.
void open_table_dump(dump_harness& h, const pump_fixture_table& t) {
    // A default writer, not standard_writer(), so the dump holds `t` and nothing the standard
    // fixture adds besides.
    pump_dump_writer w;
    w.add_table(t);
    h.open_bytes(w.build());
}

}  // namespace

TEST(pump_fixture, standard_dump_lists_user_tables_and_reads_every_row) {
    pump_dump_writer w = standard_writer();
    std::vector<uint8_t> bytes = w.build();
    dump_harness h;
    h.open_bytes(bytes);
    // b_pump() confirms the dump was taken as Data Pump before any table is looked at.
    EXPECT_TRUE(h.reader().b_pump());
    // standard_writer()'s default header carries this version text; every_header_family_opens
    // shows that the text, not the family number, is what version_word() returns.
    EXPECT_EQ(h.reader().version_word(), "12.02.00.00.00");
    // The master table and SYS.IMPDP_STATS are the export's own; BONUS has no rows.
    EXPECT_EQ(h.table_names(), (std::vector<std::string>{"BONUS", "DEPT", "EMP"}));

    table_read dept = h.read(u"DEPT");
    EXPECT_FALSE(dept.failed) << dept.error;
    EXPECT_EQ(dept.rows, std::vector<row_texts>(std::begin(k_dept_rows), std::end(k_dept_rows)));
    table_read e = h.read(u"EMP");
    EXPECT_FALSE(e.failed) << e.error;
    EXPECT_EQ(e.rows, emp_rows());
    table_read b = h.read(u"BONUS");
    EXPECT_FALSE(b.failed) << b.error;
    EXPECT_TRUE(b.rows.empty());

    // The schema and keys checked below come from EMP's description, not from its rows.
    auto t = h.table(u"EMP");
    ASSERT_TRUE(t);
    EXPECT_EQ(column_names(*t), (std::vector<std::string>{"EMPNO", "ENAME", "NOTE", "HIREDATE",
                                                          "SAL", "PHOTO", "DEPTNO"}));
    // Column 0 is EMPNO and column 4 is SAL in the order just checked.
    EXPECT_TRUE(t->schema()[0].b_not_null());
    EXPECT_EQ(t->schema()[4].vartype(), VT_DECIMAL);
    ASSERT_EQ(t->indexes().size(), 2u);
    EXPECT_TRUE(t->indexes()[0].b_primary);
    EXPECT_TRUE(t->indexes()[1].b_unique);
    // Opening EMP handed its foreign key to the dump; opening it again adds nothing.
    auto again = h.table(u"EMP");
    ASSERT_EQ(h.file().relationships().size(), 1u);
    const udb_relationship& fk = h.file().relationships()[0];
    EXPECT_EQ(fk.name, u"FK_DEPTNO");
    EXPECT_EQ(fk.child_table, u"EMP");
    EXPECT_EQ(fk.parent_table, u"DEPT");
    EXPECT_EQ(fk.child_fields, std::vector<std::u16string>{u"DEPTNO"});
}

// Family 5 appears with four version texts, so a header is recognised by its family byte, and its
// version word is read from whatever text it carries.
TEST(pump_fixture, every_header_family_opens) {
    struct family_case {
        int family;
        const char* version;
    };
    // Family 6 (23ai) also writes its segments with the row size left open and closes the dump
    // with a copy of the master table's segment header and of the header block.
    const family_case cases[] = {
        {1, "10.02.00.04.00"}, {2, "11.01.00.07.00"}, {3, "11.02.00.04.00"},
        {4, "12.01.00.02.00"}, {5, "12.02.00.00.00"}, {5, "19.00.00.00.00"},
        {5, "21.00.00.00.00"}, {5, "23.00.00.00.00"}, {6, "23.06.00.00.00"}};
    for (const family_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.family) + " " + c.version);
        pump_dump_writer w = standard_writer(c.family);
        w.set_version_text(c.version);
        std::vector<uint8_t> bytes = w.build();
        dump_harness h;
        h.open_bytes(bytes);
        EXPECT_EQ(h.reader().version_word(), c.version);
        // Each family must list the same three user tables and read EMP whole.
        EXPECT_EQ(h.table_names().size(), 3u);
        EXPECT_EQ(h.read(u"EMP").rows, emp_rows());
    }
}

TEST(pump_fixture, rejected_headers_give_their_messages) {
    // A case that holds this text alone expects the message to be exactly this generic open error;
    // cases with several fragments expect each one somewhere in the text.
    const std::string generic = ora_dump_reader::open_error_text;
    using bytes_t = std::vector<uint8_t>;
    struct header_case {
        const char* what;
        std::function<void(pump_dump_writer&)> writer_change;
        std::function<void(bytes_t&)> byte_change;
        // The whole message, or fragments of it.
        std::vector<std::string> message;
    };
    // Writer changes act on the model before build(); byte changes patch the built header
    // afterwards, so a header can be made that the writer itself would never produce.
    const header_case cases[] = {
        {"second file of a set",
         [](pump_dump_writer& w) { w.set_file_number(2); },
         nullptr,
         {"is file 2 of a Data Pump dump set (job SYSTEM.SYS_EXPORT_SCHEMA_01)",
          "file 1 of 2 (job SYSTEM.SYS_EXPORT_SCHEMA_01) is missing",
          "Give every file of the set"}},
        // 12.2 names the file that holds the master table in block 0: a first file that does
        // not is one of a set.
        {"first file of a set",
         [](pump_dump_writer& w) { w.set_master(false); },
         nullptr,
         {"is file 1 of a Data Pump dump set",
          "the files after file 1 (job SYSTEM.SYS_EXPORT_SCHEMA_01) are missing"}},
        {"version 9",
         [](pump_dump_writer& w) { w.set_version_text("09.02.00.00.00"); },
         nullptr,
         {generic}},
        {"version text not a version",
         [](pump_dump_writer& w) { w.set_version_text("12x02.00.00.00"); },
         nullptr,
         {generic}},
        {"family 7, a release after 23ai",
         nullptr,
         [](bytes_t& b) { b[0] = 7; },
         {"header of family 7 (its first byte)", "written by Oracle 12.02.00.00.00"}},
        {"family 9 without a version text",
         nullptr,
         [](bytes_t& b) {
             // Family 9 is beyond any known family; overwriting the byte at version_text_late
             // removes the version text the message would otherwise quote.
             b[0] = 9;
             b[ora_pump_fmt::version_text_late] = 'x';
         },
         {"header of family 9", "names no database version"}},
        {"second byte 3", nullptr, [](bytes_t& b) { b[1] = 3; }, {generic}},
        {"damaged block size", nullptr, [](bytes_t& b) { b[36] = 0xBF; }, {generic}},
        // A family 5 header read as family 3: no version text at 477.
        {"family 3 with a late header", nullptr, [](bytes_t& b) { b[0] = 3; }, {generic}},
    };
    for (const header_case& c : cases) {
        SCOPED_TRACE(c.what);
        pump_dump_writer w = standard_writer();
        if (c.writer_change) c.writer_change(w);
        std::vector<uint8_t> bytes = w.build();
        if (c.byte_change) c.byte_change(bytes);
        dump_harness h;
        thrown t = catch_thrown([&] { h.open_bytes(bytes); });
        EXPECT_EQ(t.type, "tk_exception");
        // Header failures are thrown at level 1, while a table's own failures in these tests come
        // back at level 0.
        EXPECT_EQ(t.level, 1);
        // One entry means a whole message; more than one means fragments that may appear in any
        // order.
        if (c.message.size() == 1) {
            EXPECT_EQ(t.text, c.message.front());
        } else {
            for (const std::string& fragment : c.message) {
                EXPECT_NE(t.text.find(fragment), std::string::npos) << t.text;
            }
        }
        // A rejected open leaves progress at -1, the same as an open that was stopped.
        EXPECT_EQ(h.reader().progress(), -1);
    }
}

// A compressed dump is refused outright, and the message must name all three COMPRESSION settings.
TEST(pump_fixture, compressed_dump_says_how_to_export_again) {
    pump_dump_writer w = standard_writer();
    w.set_compressed(true);
    std::vector<uint8_t> bytes = w.build();
    dump_harness h;
    thrown t = catch_thrown([&] { h.open_bytes(bytes); });
    EXPECT_EQ(t.type, "tk_exception");
    EXPECT_EQ(t.level, 1);
    EXPECT_NE(t.text.find("COMPRESSION=ALL"), std::string::npos) << t.text;
    EXPECT_NE(t.text.find("COMPRESSION=METADATA_ONLY"), std::string::npos);
    EXPECT_NE(t.text.find("COMPRESSION=NONE"), std::string::npos);
}

TEST(pump_fixture, every_row_piece_layout_gives_the_same_rows) {
    struct layout_case {
        bool sized;
        size_t values_per_piece;
        size_t lob_chunk;
        bool omit_trailing_nulls;
    };
    // Fields are, in order: sized, values_per_piece, lob_chunk and omit_trailing_nulls. A
    // values_per_piece of 0 puts every value in one piece and 1 gives each value its own piece, as
    // in raw_and_binary_numbers; a nonzero lob_chunk splits LOB values into pieces of that many
    // bytes.
    const layout_case cases[] = {
        {true, 0, 0, true},  {false, 0, 0, true}, {true, 0, 0, false}, {false, 2, 0, true},
        {false, 1, 0, false}, {false, 0, 3, true}, {true, 3, 1, true},  {false, 0, 2, false},
    };
    for (const layout_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sized) + " " + std::to_string(c.values_per_piece) + " " +
                     std::to_string(c.lob_chunk) + " " + std::to_string(c.omit_trailing_nulls));
        pump_dump_writer w = standard_writer();
        // Aggregate assignment: the member order of the writer's layout type must match the order
        // of the fields above.
        w.row_layout() = {c.sized, c.values_per_piece, c.lob_chunk, c.omit_trailing_nulls};
        std::vector<uint8_t> bytes = w.build();
        dump_harness h;
        // The second argument to open_bytes differs here from the default used elsewhere, so each
        // layout is also read with that setting.
        h.open_bytes(bytes, 4096);
        table_read e = h.read(u"EMP");
        EXPECT_FALSE(e.failed) << e.error;
        EXPECT_EQ(e.rows, emp_rows());
        table_read d = h.read(u"DEPT");
        EXPECT_EQ(d.rows.size(), 3u);
    }
}

// Two tables read in turn share the decoder: each next() finds its own table's end of rows, not
// the end of the table whose row was read last.
TEST(pump_fixture, tables_read_in_turn_end_where_their_own_rows_end) {
    // Both recordsets come from one dump and share its decoder, so each next() must track its own
    // table's end.
    dump_harness h;
    h.open_bytes(standard_writer().build());
    auto dept = h.table(u"DEPT");
    auto emp = h.table(u"EMP");
    ASSERT_TRUE(dept && emp);
    dept->reset();
    emp->reset();
    std::vector<row_texts> got_dept, got_emp;
    // get_item() is copied to text before next() moves on. An ASSERT failing inside this lambda
    // returns from the lambda only, so the loop still runs to its guard.
    const auto take = [](udb_recordset& t, std::vector<row_texts>& rows) {
        if (t.is_eof()) return;
        udb_record* r = t.get_item();
        ASSERT_NE(r, nullptr);
        row_texts row;
        for (size_t i = 0; i < r->size(); ++i) row.push_back(value_text((*r)[i]));
        rows.push_back(std::move(row));
    };
    // Three rows each need four passes at most; the guard of 10 ends the loop if a next() never
    // reaches the end instead of hanging the test.
    for (int guard = 0; guard < 10 && !(dept->is_eof() && emp->is_eof()); ++guard) {
        take(*dept, got_dept);
        take(*emp, got_emp);
        // Both next() calls share one catch; type "none" means nothing was thrown by either.
        thrown x = catch_thrown([&] {
            if (!dept->is_eof()) dept->next();
            if (!emp->is_eof()) emp->next();
        });
        ASSERT_EQ(x.type, "none") << x.text;
    }
    EXPECT_EQ(got_dept, std::vector<row_texts>(std::begin(k_dept_rows), std::end(k_dept_rows)));
    EXPECT_EQ(got_emp, emp_rows());
}

// A second view of the dump (a loader of a parallel load) reads a table on another thread while
// the first view reads another: each ends at its own table's end.
TEST(pump_fixture, a_second_view_reads_a_table_on_another_thread) {
    dump_harness h;
    // The view is opened with 512 as its second argument, as the layout test passes 4096.
    h.open_bytes(standard_writer().build(), 512);
    table_read here;
    // The lambda runs on this thread while EMP is read on the other; `here` is filled by reference
    // before read_on_another_thread returns.
    const table_read there = h.read_on_another_thread(u"EMP", [&] { here = h.read(u"DEPT"); });
    EXPECT_FALSE(there.failed) << there.error;
    EXPECT_EQ(there.rows, emp_rows());
    EXPECT_EQ(here.rows, std::vector<row_texts>(std::begin(k_dept_rows), std::end(k_dept_rows)));
}

TEST(pump_fixture, long_values_and_large_lobs_come_back_whole) {
    pump_fixture_table t;
    t.name = "DOCS";
    // DATA and TEXT take blob() and clob() values in the rows below; BODY is a text column of up
    // to 4000.
    t.columns = {col("ID", 2, 22, 5, 0), text_col("BODY", 4000), col("DATA", 113, 4000),
                 col("TEXT", 112, 4000, -1, -1, "0", 873)};
    std::string long_text(300, 'x');
    std::string text253(253, 'a');
    std::string text254(254, 'b');
    std::string big_clob;
    // 40,000 characters cycling A to Z, so a piece lost, repeated or reordered changes the text
    // compared below.
    for (int i = 0; i < 40000; ++i) big_clob += static_cast<char>('A' + i % 26);
    // Row 1 has values far larger than any single piece; rows 2 and 3 pair sizes one byte apart
    // (253 and 254) and set an empty CLOB beside an empty BLOB and a NULL.
    t.rows = {{num("1"), text(long_text), blob(70000), clob(big_clob)},
              {num("2"), text(text253), blob(254), clob("")},
              {num("3"), text(text254), blob(0), null()}};
    dump_harness h;
    open_table_dump(h, t);
    table_read r = h.read(u"DOCS");
    ASSERT_FALSE(r.failed) << r.error;
    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_EQ(r.rows[0], (row_texts{"1", long_text, hex(blob(70000)), big_clob}));
    // An empty CLOB is empty text, not NULL; an empty BLOB is zero bytes.
    EXPECT_EQ(r.rows[1], (row_texts{"2", text253, hex(blob(254)), ""}));
    // An empty BLOB prints as the bare prefix "0x".
    EXPECT_EQ(r.rows[2], (row_texts{"3", text254, "0x", "NULL"}));
}

TEST(pump_fixture, description_split_over_lob_pieces_is_read_whole) {
    // Two chunk sizes split the master table's description of EMP into LOB pieces; the third, 0,
    // is the writer's unsplit default.
    for (size_t chunk : {size_t{50}, size_t{511}, size_t{0}}) {
        SCOPED_TRACE(chunk);
        pump_dump_writer w = standard_writer();
        w.set_master_lob_chunk(chunk);
        std::vector<uint8_t> bytes = w.build();
        dump_harness h;
        h.open_bytes(bytes);
        auto t = h.table(u"EMP");
        ASSERT_TRUE(t);
        // Schema, keys and foreign key all come from that description, so a split read wrong shows
        // in each count.
        EXPECT_EQ(t->schema().size(), 7u);
        EXPECT_EQ(t->indexes().size(), 2u);
        EXPECT_EQ(h.file().relationships().size(), 1u);
        EXPECT_EQ(h.read(u"EMP").rows, emp_rows());
    }
}

TEST(pump_fixture, hidden_column_does_not_cost_the_rows) {
    pump_fixture_table t = dept();
    pump_fixture_column hidden = col("SYS_NC00004$", 2, 22);
    // col_num 0 with in_rows false: the column is in the description but carries no value in the
    // rows.
    hidden.col_num = 0;
    hidden.in_rows = false;
    // Inserted between DEPTNO and DNAME, so a reader that gave it a value slot would shift DNAME
    // and LOC.
    t.columns.insert(t.columns.begin() + 1, hidden);
    dump_harness h;
    open_table_dump(h, t);
    auto table = h.table(u"DEPT");
    ASSERT_TRUE(table);
    EXPECT_EQ(column_names(*table), (std::vector<std::string>{"DEPTNO", "DNAME", "LOC"}));
    EXPECT_EQ(h.read(u"DEPT").rows,
              std::vector<row_texts>(std::begin(k_dept_rows), std::end(k_dept_rows)));
}

TEST(pump_fixture, timestamps_of_every_kind_are_dates) {
    pump_fixture_table t;
    t.name = "TIMES";
    t.columns = {col("TS", 180, 11), col("TSTZ", 181, 13), col("TSLTZ", 231, 11)};
    ora_moment m;
    m.year = 2022;
    m.month = 6;
    m.day = 2;
    m.hour = 8;
    m.minute = 45;
    m.second = 40;
    m.nanoseconds = 346906000;
    // One moment in all three kinds; TSTZ is written with a zero offset so all three show the same
    // wall time.
    t.rows = {{ora_timestamp_bytes(m), ora_timestamp_tz_bytes(m, 0, 0), ora_timestamp_bytes(m)}};
    dump_harness h;
    open_table_dump(h, t);
    table_read r = h.read(u"TIMES");
    ASSERT_FALSE(r.failed) << r.error;
    ASSERT_EQ(r.rows.size(), 1u);
    // Only the first 19 characters, down to the seconds, are compared; the fractional part is left
    // unchecked.
    for (const std::string& v : r.rows[0]) EXPECT_EQ(v.substr(0, 19), "2022-06-02 08:45:40");
}

// Dates before year 1 have no MySQL form: empty values that carry the date's text.
TEST(pump_fixture, dates_before_year_1_are_empty_and_marked) {
    pump_fixture_table t;
    t.name = "OLD";
    t.columns = {col("D", 12, 7), col("TS", 180, 11)};
    // A DATE from year -4712 and a TIMESTAMP one half-second before year 1 both fall outside what
    // a MySQL date can hold.
    t.rows = {{ora_date_bytes({-4712, 1, 1, 0, 0, 0, 0}),
               ora_timestamp_bytes({-1, 12, 31, 23, 59, 59, 500000000})}};
    dump_harness h;
    open_table_dump(h, t);
    table_read r = h.read(u"OLD");
    ASSERT_FALSE(r.failed) << r.error;
    EXPECT_EQ(r.rows,
              (std::vector<row_texts>{
                  {"NULL unmapped -4712-01-01", "NULL unmapped -0001-12-31 23:59:59"}}));
}

// RAW values become upper-case hexadecimal text in a column twice their size; BINARY_FLOAT and
// BINARY_DOUBLE (types 100 and 101) come back bit for bit as VT_R4 and VT_R8, in one piece or a
// piece per value.
TEST(pump_fixture, raw_and_binary_numbers) {
    pump_fixture_table t;
    t.name = "BINS";
    t.columns = {col("ID", 2, 22, 4, 0), col("R", 23, 4), col("F", 100, 4), col("D", 101, 8)};
    uint8_t id = 0;
    for (const binary_number& n : k_binary_numbers) {
        ++id;
        // RAW bytes id, 00, FF, 80 give the upper-case text "%02X00FF80" checked below; the column
        // is 8 wide for 4 bytes.
        t.rows.push_back({num(std::to_string(id)), std::vector<uint8_t>{id, 0x00, 0xFF, 0x80},
                          ora_binary_float_bytes(n.single), ora_binary_double_bytes(n.wide)});
    }
    // An empty RAW reads back as empty text, distinct from the NULL RAW of row 100.
    t.rows.push_back({num("99"), std::vector<uint8_t>{}, null(), null()});
    t.rows.push_back({num("100"), null(), null(), null()});
    // 0 puts a row in one piece, 1 gives each value a piece of its own.
    for (size_t per_piece : {size_t{0}, size_t{1}}) {
        SCOPED_TRACE(per_piece);
        pump_dump_writer w;
        w.row_layout().values_per_piece = per_piece;
        w.add_table(t);
        std::vector<uint8_t> bytes = w.build();
        dump_harness h;
        h.open_bytes(bytes);
        auto table = h.table(u"BINS");
        ASSERT_TRUE(table);
        ASSERT_EQ(table->schema().size(), 4u);
        EXPECT_EQ(table->schema()[1].vartype(), VT_BSTR);
        EXPECT_EQ(table->schema()[1].size(), 8);
        EXPECT_EQ(table->schema()[2].vartype(), VT_R4);
        EXPECT_EQ(table->schema()[3].vartype(), VT_R8);
        table->reset();
        id = 0;
        for (const binary_number& n : k_binary_numbers) {
            SCOPED_TRACE(n.name);
            ASSERT_FALSE(table->is_eof());
            udb_record* r = table->get_item();
            ASSERT_TRUE(r);
            char raw[16];
            std::snprintf(raw, sizeof raw, "%02X00FF80", ++id);
            EXPECT_EQ(value_text((*r)[1]), raw);
            ASSERT_EQ((*r)[2].vartype(), VT_R4);
            // Compared through bit_cast so that values such as NaN or negative zero must match bit
            // for bit, which == on floats would not test.
            EXPECT_EQ(std::bit_cast<uint32_t>((*r)[2].r4()), std::bit_cast<uint32_t>(n.single));
            ASSERT_EQ((*r)[3].vartype(), VT_R8);
            EXPECT_EQ(std::bit_cast<uint64_t>((*r)[3].r8()), std::bit_cast<uint64_t>(n.wide));
            table->next();
        }
        // Drops this recordset before h.read() goes over the same table from its first row; `rest`
        // then holds every row, the two extras included.
        table = nullptr;
        table_read rest = h.read(u"BINS");
        ASSERT_FALSE(rest.failed) << rest.error;
        ASSERT_EQ(rest.rows.size(), std::size(k_binary_numbers) + 2);
        EXPECT_EQ(rest.rows[rest.rows.size() - 2], (row_texts{"99", "", "NULL", "NULL"}));
        EXPECT_EQ(rest.rows.back(), (row_texts{"100", "NULL", "NULL", "NULL"}));
    }
}

TEST(pump_fixture, single_byte_database_character_set) {
    // The database character set id handed to the writer and to each text column and value below.
    const uint16_t cp1252 = 178;
    pump_fixture_table t;
    t.name = "AEROPORTO";
    t.columns = {col("ID", 2, 22, 5, 0, "1"), text_col("CITTÀ", 50, cp1252),
                 col("NOTE", 112, 4000, -1, -1, "0", cp1252)};
    t.rows = {{num("1"), text("Forlì", cp1252), clob("città è", cp1252)}};
    // Family 5 header with cp1252 as the database character set.
    pump_dump_writer w(5, cp1252);
    w.add_table(t);
    std::vector<uint8_t> bytes = w.build();
    dump_harness h;
    h.open_bytes(bytes);
    auto table = h.table(u"AEROPORTO");
    ASSERT_TRUE(table);
    // Accented names and values come back as the UTF-8 text in the expectations, so the
    // single-byte bytes were converted.
    EXPECT_EQ(column_names(*table), (std::vector<std::string>{"ID", "CITTÀ", "NOTE"}));
    EXPECT_EQ(h.read(u"AEROPORTO").rows, (std::vector<row_texts>{{"1", "Forlì", "città è"}}));
}

// Without the master table the stream descriptions describe the tables. Only a header that does
// not say where the master table is (10g's) lets a dump without one be read alone.
TEST(pump_fixture, tables_without_full_description_or_master) {
    for (bool master : {true, false}) {
        SCOPED_TRACE(master);
        pump_fixture_table t = dept();
        t.described = false;
        // Without a master table the dump uses family 1, the only header that does not name the
        // file holding the master table.
        pump_dump_writer w(master ? 5 : 1);
        w.add_table(t);
        w.add_table(emp());
        // The stats table is written but must not show among the table names.
        w.set_stats_table(true);
        w.set_master(master);
        std::vector<uint8_t> bytes = w.build();
        dump_harness h;
        h.open_bytes(bytes);
        EXPECT_EQ(h.table_names(), (std::vector<std::string>{"DEPT", "EMP"}));
        // The stream description describes DEPT: its columns and rows, no keys.
        auto d = h.table(u"DEPT");
        ASSERT_TRUE(d);
        EXPECT_EQ(d->schema().size(), 3u);
        // A stream description gives columns only, so no keys or indexes appear.
        EXPECT_TRUE(d->indexes().empty());
        EXPECT_EQ(h.read(u"DEPT").rows.size(), 3u);
        EXPECT_EQ(h.read(u"EMP").rows, emp_rows());
    }
}

// A table the export job lists whose description cannot be read (here: none at all) is listed,
// and opening it names the reason; the other tables read as before.
TEST(pump_fixture, a_table_the_job_lists_without_a_readable_description_is_named) {
    pump_dump_writer w;
    w.add_table(dept());
    // LOST is named as a TABLE object in the job, but no description or rows are written for it.
    w.add_object("TABLE", "LOST");
    dump_harness h;
    h.open_bytes(w.build());
    EXPECT_EQ(h.table_names(), (std::vector<std::string>{"DEPT", "LOST"}));
    const table_read lost = h.read(u"LOST");
    EXPECT_TRUE(lost.failed);
    EXPECT_EQ(lost.level, 0);
    EXPECT_EQ(lost.error,
              "The dump names the table but its description cannot be read from the dump "
              "(compressed or damaged metadata): the table is not converted.");
    EXPECT_EQ(h.read(u"DEPT").rows.size(), 3u);
}

TEST(pump_fixture, same_name_of_two_owners_is_qualified_the_second_time) {
    pump_fixture_table a = dept();
    pump_fixture_table b = dept();
    b.owner = "HR";
    // HR's copy has one row fewer, so the row counts of 3 and 2 tell which table each name opened.
    b.rows.pop_back();
    pump_dump_writer w;
    w.add_table(a);
    w.add_table(b);
    std::vector<uint8_t> bytes = w.build();
    dump_harness h;
    h.open_bytes(bytes);
    // The first DEPT keeps its plain name; the second, of owner HR, is qualified.
    EXPECT_EQ(h.table_names(), (std::vector<std::string>{"DEPT", "HR.DEPT"}));
    EXPECT_EQ(h.read(u"DEPT").rows.size(), 3u);
    EXPECT_EQ(h.read(u"HR.DEPT").rows.size(), 2u);
}


TEST(pump_fixture, open_and_row_reading_honour_a_stop_request) {
    pump_dump_writer w = standard_writer();
    std::vector<uint8_t> bytes = w.build();
    {
        dump_harness h;
        // The stop is asked for while open_bytes runs on the probe's thread; the outcome must be
        // "stopped", not an error or a completed open.
        stop_probe probe([&] { h.open_bytes(bytes); });
        probe_thread thread(probe);
        thread.start();
        thread.stop();
        EXPECT_EQ(probe.outcome, "stopped");
        EXPECT_EQ(h.reader().progress(), -1);
    }
    {
        dump_harness h;
        h.open_bytes(bytes);
        auto t = h.table(u"EMP");
        ASSERT_TRUE(t);
        stop_probe probe([&] {
            // The same stop request must reach row reading: get_item() on EMP, after a completed
            // open, has to end as stopped too.
            t->get_item();
        });
        probe_thread thread(probe);
        thread.start();
        thread.stop();
        EXPECT_EQ(probe.outcome, "stopped");
    }
}

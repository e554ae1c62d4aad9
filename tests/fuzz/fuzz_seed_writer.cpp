// fuzz_seed_writer FOLDER: writes the seed corpus of dump_reader_fuzzer into FOLDER.
// fuzz_seed_writer --kgc FOLDER [SHARED]: writes the seed corpus of kgc_decoder_fuzzer: streams
// made by the tests' encoder (every table count, runs, tiny texts, several blocks, two streams
// back to back, long codes) and, when the shared fixtures are in SHARED, the first bytes of the
// compressed streams of Oracle's Data Pump dumps (up to 16 KB each, cut ones included).
//
// Small dumps of both formats, made by the project's fixture writers, that between them walk
// every layout the reader knows: the classic versions 7, 8.0.5, 8.0.6, 8.1.7, 9.2 to 19 and 23,
// several character sets, every column kind, NULLs, chunked LONG and LONG RAW values, the three
// forms of LOB entries, two INSERT INTO blocks with another column order, indexes and
// constraints, foreign keys; Data Pump dumps of the three header families with sized and plain
// row pieces, values spread over pieces, LOBs in pieces, descriptions in pieces, a hidden
// column, a table without rows, the statistics table and a compressed dump. The fuzzer mutates
// from there. No real dump is copied: each seed is written byte by byte here.
//
// Exit status 0, or 1 when a file cannot be written. Run at build time.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/dumpreader/pump/pump_test_fixtures.h"
#include "tests/support/classic_dump_writer.h"
#include "tests/support/kgc_stream_writer.h"
#include "tests/support/pump_set_bytes.h"

namespace {

using fv = fixture_value;

struct charset_ids {
    uint16_t session, database, national;
};

// Small buffers keep the seeds small (the writer pads the header and the end to them).
constexpr uint32_t k_buffer = 256;

void add_mixed_table(classic_dump_writer& w, bool lobs) {
    fixture_table& t = w.add_table(u"MIXED");
    t.column(u"ID", "NUMBER(6, 0)", "NOT NULL ENABLE")
        .column(u"AMOUNT", "NUMBER(12, 2)")
        .column(u"RATIO", "NUMBER")
        .column(u"NAME", "VARCHAR2(20 BYTE)")
        .column(u"NNAME", "NVARCHAR2(10)")
        .column(u"CODE", "CHAR(3)")
        .column(u"BORN", "DATE", "DEFAULT SYSDATE")
        .column(u"STAMP", "TIMESTAMP (6)")
        .column(u"BIN", "RAW(8)")
        .column(u"BODY", "LONG");
    if (lobs)
        t.column(u"NOTE", "CLOB").column(u"PIC", "BLOB");
    std::vector<fv> first{fv::number("1"),
                          fv::number("-12.5"),
                          fv::number("0.001"),
                          fv::text(u"Smith"),
                          fv::text(u"gr\u00FC\u00DF"),
                          fv::text(u"AB "),
                          fv::date(2004, 5, 6, 7, 8, 9),
                          fv::timestamp(2022, 6, 2, 8, 45, 40, 346906000),
                          fv::bytes({0, 1, 0xFE}),
                          fv::text(u"a long text").chunked(4)};
    std::vector<fv> nulls(first.size(), fv::null());
    nulls[0] = fv::number("2");
    std::vector<fv> third{fv::number("3"),
                          fv::number("99999999.99"),
                          fv::number("-0.000000000000000000000000000001"),
                          fv::text(u""),
                          fv::text(u"\u4E2D"),
                          fv::text(u"x  "),
                          fv::date(1900, 1, 1),
                          fv::timestamp(1999, 12, 31, 23, 59, 59, 0),
                          fv::bytes({}),
                          fv::text(u"short")};
    if (lobs) {
        first.push_back(fv::text(u"note one"));
        first.push_back(fv::bytes({0, 1, 2, 255}));
        nulls.push_back(fv::null());
        nulls.push_back(fv::null());
        third.push_back(fv::text(u"a chunked note").lob(lob_layout::fffc, 4));
        third.push_back(fv::bytes({9, 8, 7, 6, 5}).lob(lob_layout::fffa, 2, 1));
    }
    t.row(first).row(nulls).row(third);
    t.index(u"IX_MIXED_NAME", {u"NAME", u"CODE"});
    t.index(u"UX_MIXED_BORN", {u"BORN"}, true);
    t.primary_key(u"PK_MIXED", {u"ID"});
}

void add_second_table(classic_dump_writer& w) {
    fixture_table& t = w.add_table(u"ORDERS", u"");
    t.column(u"ORDER_ID", "NUMBER(10, 0)")
        .column(u"MIXED_ID", "NUMBER(6, 0)")
        .column(u"DATA", "LONG RAW");
    t.insert_columns({u"DATA", u"ORDER_ID", u"MIXED_ID"});
    t.row({fv::number("10"), fv::number("1"), fv::bytes({1, 2, 3, 4, 5, 6, 7}).chunked(3)});
    t.block();
    t.row({fv::number("11"), fv::null(), fv::null()});
    t.foreign_key(u"FK_ORDERS_MIXED", {u"MIXED_ID"}, u"MIXED", {u"ID"});
}

void add_binary_numbers(classic_dump_writer& w) {
    fixture_table& t = w.add_table(u"MEASURES");
    t.column(u"ID", "NUMBER").column(u"F", "BINARY_FLOAT").column(u"D", "BINARY_DOUBLE");
    t.row({fv::number("1"), fv::floating(1.5), fv::floating(-2.25)});
    t.row({fv::number("2"), fv::null(), fv::floating(1e300)});
}

classic_dump_writer classic(export_version version, charset_ids ids) {
    classic_dump_writer w(version);
    w.charsets(ids.session, ids.database, ids.national);
    w.header().buffer_size = k_buffer;
    return w;
}

struct seed {
    std::string name;
    std::vector<uint8_t> bytes;
};

std::vector<seed> classic_seeds() {
    std::vector<seed> out;
    struct version_case {
        const char* name;
        export_version version;
        charset_ids ids;
        bool lobs;
    };
    const version_case cases[] = {
        {"v7", export_version::v7(), {31, 31, 31}, false},
        {"v8_0_5", export_version::v8_0_5(), {31, 31, 31}, true},
        {"v8_0_6", export_version::v8_0_6(), {31, 31, 31}, true},
        {"v8_1_7", export_version::v8_1_7(), {178, 178, 2000}, true},
        {"v9_2", export_version::v9_2(), {178, 178, 2000}, true},
        {"v10_2", export_version::v10_2(), {852, 873, 2000}, true},
        {"v11_2", export_version::v11_2(), {873, 873, 2000}, true},
        {"v12_1", export_version::v12_1(), {1, 178, 871}, true},
        {"v19", export_version::v19(), {852, 873, 2000}, true},
        {"v23", export_version{23, 0, 0}, {873, 873, 873}, true},
    };
    for (const version_case& c : cases) {
        classic_dump_writer w = classic(c.version, c.ids);
        add_mixed_table(w, c.lobs);
        add_second_table(w);
        if (c.version.major >= 10)
            add_binary_numbers(w);
        out.push_back({std::string("classic-") + c.name + ".dmp", w.build()});
    }

    // Version 7 LOB list, and a LOB entry that other versions would read as a chunk marker.
    classic_dump_writer v7 = classic(export_version::v7(), {1, 1, 1});
    fixture_table& docs = v7.add_table(u"DOCS");
    docs.column(u"ID", "NUMBER").column(u"BODY", "CLOB");
    docs.row({fv::number("1"), fv::text(u"plain body")});
    docs.row({fv::number("2"), fv::text(u"chunked body").lob(lob_layout::fffa, 4, 1)});
    out.push_back({"classic-v7-lob-list.dmp", v7.build()});

    // A merged dump (a declared size shorter than the file) and the first part of a multi-file
    // dump; a later part, which the reader refuses.
    classic_dump_writer merged = classic(export_version::v11_2(), {873, 873, 2000});
    add_second_table(merged);
    merged.declared_size_is_length = true;
    std::vector<uint8_t> twice = merged.build();
    const std::vector<uint8_t> once = twice;
    twice.insert(twice.end(), once.begin(), once.end());
    out.push_back({"classic-merged.dmp", twice});
    classic_dump_writer later = classic(export_version::v11_2(), {873, 873, 2000});
    later.header().part_marker = 2;
    add_second_table(later);
    out.push_back({"classic-later-part.dmp", later.build()});

    // Statements the scanner must pass over: a stray TABLE word, a table without INSERT, two
    // tables of one name, a CREATE TABLE with a user-defined type.
    classic_dump_writer odd = classic(export_version::v9_2(), {178, 178, 2000});
    odd.add_raw("CONNECT SCOTT\nTABLE \"NOT\" ANALYZE\n");
    fixture_table& empty = odd.add_table(u"EMPTY");
    empty.column(u"A", "NUMBER");
    empty.without_insert = true;
    odd.add_table(u"TWICE").column(u"A", "NUMBER").row({fv::number("1")});
    odd.add_table(u"TWICE").column(u"B", "VARCHAR2(5)").row({fv::text(u"b")});
    odd.add_table(u"UDT").column(u"P", "\"SCOTT\".\"POINT_T\"");
    out.push_back({"classic-odd-statements.dmp", odd.build()});
    return out;
}

// ---- Data Pump ---------------------------------------------------------------------------------

// The Data Pump tests' SCOTT tables (DEPT, EMP with LOBs, constraints and a foreign key, BONUS
// without rows), a table with a TIMESTAMP and national text, and one with a hidden column.
std::vector<pump_fixture_table> pump_tables() {
    using namespace pump_test;
    pump_fixture_table stamps;
    stamps.name = "STAMPS";
    stamps.columns = {col("ID", 2, 22, 4, 0, "1"), col("AT", 180, 11), text_col("LOC", 13, 2000)};
    stamps.rows = {
        {num("1"), ora_timestamp_bytes({2021, 3, 4, 5, 6, 7, 123456000}), text("NY", 2000)},
        {num("2"), null(), null()}};
    pump_fixture_table hidden;
    hidden.name = "HIDDEN";
    hidden.columns = {col("A", 2), col("SYS_NC00002$", 2)};
    hidden.columns[1].col_num = 0;
    hidden.columns[1].in_rows = false;
    hidden.rows = {{num("1")}};
    return {dept(), emp(), bonus(), stamps, hidden};
}

std::vector<seed> pump_seeds() {
    std::vector<seed> out;
    struct layout_case {
        const char* name;
        int family;
        pump_row_layout layout;
        size_t master_chunk;
        size_t tables;  // the first ones of pump_tables(): small seeds fuzz faster
    };
    const layout_case cases[] = {
        {"family5-sized", 5, {true, 0, 0, true}, 0, 5},
        {"family5-plain-pieces", 5, {false, 2, 8, false}, 0, 2},
        {"family4-lob-pieces", 4, {true, 0, 16, true}, 64, 2},
        {"family3", 3, {true, 3, 0, true}, 0, 2},
    };
    for (const layout_case& c : cases) {
        pump_dump_writer w(c.family);
        w.set_block_size(1024);
        w.row_layout() = c.layout;
        w.set_master_lob_chunk(c.master_chunk);
        std::vector<pump_fixture_table> tables = pump_tables();
        tables.resize(c.tables);
        for (pump_fixture_table& t : tables) w.add_table(std::move(t));
        out.push_back({std::string("pump-") + c.name + ".dmp", w.build()});
    }
    pump_dump_writer stats(5, 178);
    stats.set_block_size(1024);
    stats.set_stats_table(true);
    stats.add_table(pump_test::dept());
    out.push_back({"pump-stats-cp1252.dmp", stats.build()});
    pump_dump_writer compressed(5);
    compressed.set_block_size(1024);
    compressed.set_compressed(true);
    compressed.add_table(pump_test::dept());
    out.push_back({"pump-compressed.dmp", compressed.build()});
    return out;
}

}  // namespace

std::vector<seed> kgc_seeds(const std::string& shared) {
    std::vector<seed> out;
    std::string rows;
    for (int i = 1; rows.size() < 20000; ++i)
        rows += "<\x00\x0c\x02\x02\xc1" + std::to_string(i % 97) + "\x05SMITH";
    struct written_case {
        const char* name;
        std::string text;
        size_t block_size;
        int tables;
    };
    const written_case cases[] = {
        {"one-byte", "x", 1024, 6},
        {"two-bytes", "xy", 1024, 2},
        {"run", std::string(100000, 'A'), 1 << 20, 3},
        {"rows-2", rows, 1 << 20, 2},
        {"rows-4-blocks", rows, 997, 4},
        {"rows-6-blocks", rows.substr(0, 5000), 1500, 6},
        {"empty", "", 1024, 5},
    };
    for (const written_case& c : cases) {
        kgc_writer_settings settings;
        settings.block_size = c.block_size;
        settings.tables = c.tables;
        out.push_back({std::string("kgc-") + c.name, kgc_write_stream(c.text, settings)});
    }
    std::vector<uint8_t> two = kgc_write_stream(rows.substr(0, 3000));
    const std::vector<uint8_t> second = kgc_write_stream(rows.substr(3000, 2000));
    two.insert(two.end(), second.begin(), second.end());
    out.push_back({"kgc-two-streams", two});
    kgc_writer_settings long_codes;
    long_codes.fixed_lengths.assign(258, 20);
    for (int s = 0; s < 12; ++s) long_codes.fixed_lengths[size_t(s)] = static_cast<uint8_t>(s + 1);
    out.push_back({"kgc-long-codes", kgc_write_stream(rows.substr(0, 2000), long_codes)});

    // Oracle's streams, found by their first bytes (seeds need not be whole: a cut one is a
    // seed for the checks of a cut stream).
    const std::filesystem::path datapump = std::filesystem::path(shared) / "fixtures" / "datapump";
    if (shared.empty() || !std::filesystem::is_directory(datapump))
        return out;
    std::vector<std::filesystem::path> dumps;
    for (const auto& entry : std::filesystem::directory_iterator(datapump))
        dumps.push_back(entry.path());
    std::sort(dumps.begin(), dumps.end());
    const std::string magic("KGC\x80\x01", 5);
    for (const std::filesystem::path& dump : dumps) {
        const std::string bytes = pump_file_bytes(dump.string());
        int taken = 0;
        for (size_t at = bytes.find(magic); at != std::string::npos && taken < 8;
             at = bytes.find(magic, at + 1), ++taken) {
            const size_t next = bytes.find(magic, at + 1);
            const size_t end = std::min({next, at + 16384, bytes.size()});
            out.push_back(
                {"real-" + dump.stem().string() + "-" + std::to_string(at),
                 std::vector<uint8_t>(bytes.begin() + long(at), bytes.begin() + long(end))});
        }
    }
    return out;
}

int main(int argc, char** argv) {
    if (argc != 2 && !(argc >= 3 && argc <= 4 && std::string(argv[1]) == "--kgc")) {
        std::fprintf(stderr, "usage: fuzz_seed_writer FOLDER | --kgc FOLDER [SHARED]\n");
        return 2;
    }
    try {
        if (std::string(argv[1]) == "--kgc") {
            std::filesystem::create_directories(argv[2]);
            for (const seed& s : kgc_seeds(argc > 3 ? argv[3] : ""))
                write_bytes_file(std::string(argv[2]) + "/" + s.name, s.bytes);
            return 0;
        }
        std::filesystem::create_directories(argv[1]);
        std::vector<seed> seeds = classic_seeds();
        for (seed& s : pump_seeds()) seeds.push_back(std::move(s));
        for (const seed& s : seeds) write_bytes_file(std::string(argv[1]) + "/" + s.name, s.bytes);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz_seed_writer: %s\n", e.what());
        return 1;
    }
    return 0;
}

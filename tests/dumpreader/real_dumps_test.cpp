// The classic dumps written by Oracle's own exp (../shared/fixtures/classic): every one opens,
// every row of every table reads without an error, the table lists and row counts are those the
// fixtures' README states, and the values it names come back; veltinspect shows the same counts.
// The README is read at run time so that its facts live in one place. Skips when the fixtures are
// absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/dumpreader/dump_test_harness.h"
#include "tests/dumpreader/mini_json.h"

namespace {

namespace fs = std::filesystem;

// Returns an empty string when VELT_SOURCE_DIR is unset or when no classic folder sits under
// ../shared/fixtures; that empty string is the signal SKIP_WITHOUT_FIXTURES tests. The result is
// normalised, so the ".." segment does not appear in later paths and messages.
std::string fixtures_dir() {
    const char* src = std::getenv("VELT_SOURCE_DIR");
    if (!src)
        return {};
    fs::path p = fs::path(src) / ".." / "shared" / "fixtures";
    // With the error_code overload, is_directory reports false on a missing or unreadable path
    // instead of throwing.
    std::error_code ec;
    if (!fs::is_directory(p / "classic", ec))
        return {};
    return p.lexically_normal().string();
}

// This is a macro and not a function because GTEST_SKIP must return from the test body itself and
// `dir` must stay a local that the rest of the test can use. The closing static_assert(true) takes
// the semicolon written after the macro call.
#define SKIP_WITHOUT_FIXTURES()                                    \
    const std::string dir = fixtures_dir();                        \
    if (dir.empty()) {                                             \
        GTEST_SKIP() << "no ../shared/fixtures beside the source"; \
    }                                                              \
    static_assert(true)

// What the README says about one classic dump.
struct readme_dump {
    // The name after "classic/" in the heading. An empty name marks a placeholder entry, and
    // read_readme removes all of those before it returns.
    std::string file;
    std::string version;
    // Character set ids as numbers. Prose entries give one id, which fills both database and
    // session.
    int database = 0, national = 0, session = 0;
    // Taken from a facts line, or summed from the prose bullets, where both start at zero.
    int tables = 0, rows = 0;
    // Pairs kept in README order. The tests turn them into a map, so a repeated name would
    // collapse to one entry there.
    std::vector<std::pair<std::string, int>> table_rows;
};

// Works line by line, with out.back() as the entry being filled. If README.md cannot be opened,
// getline fails at once and the vector comes back empty, which the first test's ASSERT_GE then
// reports.
std::vector<readme_dump> read_readme(const std::string& dir) {
    std::ifstream in(dir + "/README.md");
    std::vector<readme_dump> out;
    std::string line;
    // Used with regex_match, so the whole line must be the heading. "### classic/a.dmp  " matches,
    // because trailing spaces are allowed.
    const std::regex head(R"(^### classic/(\S+\.dmp)\s*$)");
    // Most entries give their facts on one line: the version, the three character sets, and the
    // number of tables and rows, with the tables listed on the next line.
    const std::regex facts(
        R"(^(EXPORT:V[0-9.]+); database character set (\d+), national (\d+), export session (\d+); (\d+) tables, (\d+) rows\.)");
    // Searched repeatedly over a "Tables (rows):" line, so "EMP (14), DEPT (4)" yields two pairs,
    // EMP→14 and DEPT→4.
    const std::regex entry(R"(([A-Z0-9_$#]+) \((\d+)\))");
    // Others describe the dump in prose: the version and the sets first ("database and export
    // session character set 178"), then a bullet per table ("- NAME (COLUMNS): 17,276 rows").
    const std::regex prose_facts(
        R"(^(EXPORT:V[0-9.]+)[^;]*; database and export session character set (\d+)[^,]*, national (\d+)\.)");
    // The row count may carry thousands separators. These are stripped before stoi.
    const std::regex prose_table(R"(^- ([A-Z0-9_$#]+) \([^)]*\): ([0-9,]+) rows)");
    std::smatch m;
    while (std::getline(in, line)) {
        // The classic heading is tested before the general '#' branch, so a new dump's heading
        // starts an entry instead of just closing the previous one.
        if (std::regex_match(line, m, head)) {
            out.emplace_back();
            out.back().file = m[1];
        } else if (line.rfind('#', 0) == 0) {
            // Any other heading ends the entry before it.
            if (!out.empty() && !out.back().file.empty()) out.emplace_back();
        } else if (out.empty() || out.back().file.empty()) {
            // Lines before the first classic heading, or after any other heading, are skipped.
            // Every branch below can then use out.back() knowing it names a real dump.
            continue;
        } else if (std::regex_search(line, m, facts)) {
            readme_dump& d = out.back();
            d.version = m[1];
            d.database = std::stoi(m[2]);
            d.national = std::stoi(m[3]);
            d.session = std::stoi(m[4]);
            d.tables = std::stoi(m[5]);
            d.rows = std::stoi(m[6]);
        } else if (std::regex_search(line, m, prose_facts)) {
            readme_dump& d = out.back();
            d.version = m[1];
            // Prose entries name a single set for both database and export session.
            d.database = d.session = std::stoi(m[2]);
            d.national = std::stoi(m[3]);
        } else if (std::regex_search(line, m, prose_table)) {
            std::string count = m[2];
            // Example: "17,276" becomes "17276" before conversion.
            count.erase(std::remove(count.begin(), count.end(), ','), count.end());
            readme_dump& d = out.back();
            d.table_rows.emplace_back(m[1], std::stoi(count));
            // For prose entries the table and row totals grow one bullet at a time, so they always
            // equal the bullets' sum.
            ++d.tables;
            d.rows += std::stoi(count);
        } else if (line.rfind("Tables (rows):", 0) == 0) {
            // Appends pairs only. The tables and rows totals for this kind of entry come from its
            // facts line.
            for (auto it = std::sregex_iterator(line.begin(), line.end(), entry);
                 it != std::sregex_iterator(); ++it)
                out.back().table_rows.emplace_back((*it)[1], std::stoi((*it)[2]));
        }
    }
    // Removes the placeholders pushed by non-classic headings, including one left at the end of
    // the file.
    out.erase(std::remove_if(out.begin(), out.end(),
                             [](const readme_dump& d) { return d.file.empty(); }),
              out.end());
    return out;
}

// Reads every row of every table; returns table name -> row count and records failures. Each
// table is also passed over row by row without decoding (as the statistics pass does), which
// must meet the same rows.
std::map<std::string, int> read_everything(dump_harness& h, const std::string& where) {
    // Counts are keyed by UTF-8 table name, so they can be compared directly with the README's
    // names.
    std::map<std::string, int> counts;
    for (const auto& name : h.file().table_names()) {
        std::string n = tk_to_utf8(name);
        // h.read decodes every row as text. On failure, r.failed and r.error are set, and r.rows
        // holds what was read before the error, which the message reports.
        table_read r = h.read(name);
        EXPECT_FALSE(r.failed) << where << " table " << n << ": " << r.error << " after "
                               << r.rows.size() << " rows";
        counts[n] = static_cast<int>(r.rows.size());
        auto t = h.table(name);
        size_t passed = 0;
        // catch_thrown turns an exception into a value whose type is "none" when nothing was
        // thrown. A throw during the pass therefore fails one expectation instead of ending the
        // test.
        thrown x = catch_thrown([&] {
            // reset() first, so the pass starts at the first row and can be matched against the
            // decoded count.
            for (t->reset(); !t->is_eof(); t->next()) ++passed;
        });
        EXPECT_EQ(x.type, "none") << where << " table " << n << ": " << x.text;
        EXPECT_EQ(passed, r.rows.size()) << where << " table " << n << " passed over";
    }
    return counts;
}

// For each README entry: open the dump, check its header fields, read it completely, and compare
// the counts. Then every .dmp in the folder must have an entry.
TEST(real_dumps, every_classic_dump_reads_whole_with_the_readme_counts) {
    SKIP_WITHOUT_FIXTURES();
    std::vector<readme_dump> facts = read_readme(dir);
    // Without this guard, a README that no longer parses would produce zero entries and an empty
    // loop that passes.
    ASSERT_GE(facts.size(), 15u) << "the README's classic sections were not found";
    std::set<std::string> described;
    for (const auto& f : facts) {
        // Adds the dump's name to every failure in this iteration, including those raised inside
        // read_everything.
        SCOPED_TRACE(f.file);
        described.insert(f.file);
        dump_harness h;
        // A failing open is caught so its text is reported. ASSERT then ends the test, because
        // nothing further can be read.
        thrown e = catch_thrown([&] { h.open_path(dir + "/classic/" + f.file); });
        ASSERT_EQ(e.type, "none") << e.text;
        EXPECT_EQ(h.reader().progress(), 100);
        // Prefix comparison: only as many characters as the README's version has are compared, so
        // a longer version word in the dump still matches.
        EXPECT_EQ(h.reader().version_word().substr(0, f.version.size()), f.version);
        EXPECT_EQ(h.reader().charset_id(), f.database);
        EXPECT_EQ(h.reader().ncharset_id(), f.national);
        EXPECT_EQ(h.reader().session_charset_id(), f.session);
        EXPECT_FALSE(h.reader().b_compound());
        EXPECT_FALSE(h.reader().b_multifile_first());
        std::map<std::string, int> counts = read_everything(h, f.file);
        // Counts are keyed by name, so this also catches two tables that share a name, since the
        // map would then hold fewer entries.
        EXPECT_EQ(static_cast<int>(counts.size()), f.tables);
        int total = 0;
        for (const auto& [n, c] : counts) total += c;
        EXPECT_EQ(total, f.rows);
        std::map<std::string, int> want(f.table_rows.begin(), f.table_rows.end());
        // Compares names and counts together. For facts entries, `want` comes from the "Tables
        // (rows):" line and `f.rows` from the facts line, so both must agree with the dump.
        EXPECT_EQ(counts, want);
    }
    // Every classic dump in the folder is covered by the README.
    for (const auto& e : fs::directory_iterator(dir + "/classic")) {
        // Files without the .dmp extension are ignored. `described` holds bare file names, which
        // is why only the filename is looked up.
        if (e.path().extension() != ".dmp")
            continue;
        EXPECT_TRUE(described.count(e.path().filename().string())) << e.path();
    }
}

// ---- The values the README names --------------------------------------------------------------

class real_table {
public:
    // Opens the table and reads at most max_rows rows as text into `read`. Throws runtime_error
    // when the dump has no such table. `columns` keeps the UTF-8 names in schema order, so `at`
    // can turn a column name into an index.
    real_table(dump_harness& h, const std::u16string& name, size_t max_rows = SIZE_MAX) {
        t = h.table(name);
        if (!t)
            throw std::runtime_error("no table " + tk_to_utf8(name));
        for (size_t i = 0; i < t->schema().size(); ++i)
            columns.push_back(tk_to_utf8(t->schema()[i].name()));
        dump_harness::read_cursor(*t, read, max_rows);
    }
    // The text of a column of a row (1-based row number).
    std::string at(size_t row, const std::string& column) const {
        // Linear search in which the first column with that name wins. Row numbers are 1-based.
        // Row 0 wraps to SIZE_MAX after the subtraction, so .at throws out_of_range, as it does
        // for any row past those read.
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i] == column)
                return read.rows.at(row - 1).at(i);
        throw std::runtime_error("no column " + column);
    }
    // Returns a copy of the row's texts. Like `at`, it throws for row 0 or a row beyond those
    // read.
    std::vector<std::string> row(size_t n) const { return read.rows.at(n - 1); }

    // Kept after reading so tests can also inspect the table's indexes.
    std::unique_ptr<udb_recordset> t;
    std::vector<std::string> columns;
    table_read read;
};

// Asking for more items than exist returns the whole vector. For example, 8 of an 11-column row
// gives the first 8.
std::vector<std::string> first(const std::vector<std::string>& v, size_t n) {
    return std::vector<std::string>(v.begin(),
                                    v.begin() + static_cast<long>(std::min(n, v.size())));
}

TEST(real_dumps, exptest_v12_1) {
    SKIP_WITHOUT_FIXTURES();
    dump_harness h;
    h.open_path(dir + "/classic/v12-01_exptest.dmp");
    real_table t1(h, u"TABLE1");
    EXPECT_FALSE(t1.read.failed) << t1.read.error;
    EXPECT_EQ(t1.row(1), (std::vector<std::string>{"1", "123", "3.56789", "STRING 1 TEST",
                                                   "2023-11-01 08:40:28", "NULL", "NULL"}));
    EXPECT_EQ(t1.row(2), (std::vector<std::string>{"2", "456", "1.23",
                                                   "STRING 2 TEST sadf asdf asdf asdf asdf",
                                                   "2022-01-01 01:40:11", "NULL", "NULL"}));
    // TIMESTAMP(6) 08:45:40.346906: the fraction arrives as milliseconds.
    EXPECT_EQ(t1.at(6, "TIMESTAMP1"), "2022-06-02 08:45:40.346");
    // The same harness serves several tables in turn.
    real_table t2(h, u"TABLE2");
    EXPECT_EQ(t2.row(1), (std::vector<std::string>{"K1", "1", "14"}));
    EXPECT_EQ(t2.row(2), (std::vector<std::string>{"K2", "0.2", "2.99992"}));
}

// MySQL's form of a geometry: SRID 4326 (Oracle's 8307), then WKB of the points, each ordinate
// the nearest double of the decimal text.
std::string geometry_hex(const std::vector<const char*>& ordinates) {
    // The five prefix bytes are written verbatim ahead of the WKB.
    std::string bytes = std::string("\xE6\x10\x00\x00\x01", 5);
    // Appends v in little-endian order; 2 becomes 02 00 00 00.
    auto u32 = [&bytes](uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    // Two ordinates are written as WKB type 1, a point. More are written as type 2, a line string,
    // followed by its point count: four ordinates give a count of 2.
    u32(ordinates.size() == 2 ? 1 : 2);
    if (ordinates.size() > 2)
        u32(static_cast<uint32_t>(ordinates.size() / 2));
    for (const char* o : ordinates) {
        const double d = std::strtod(o, nullptr);
        uint64_t bits = 0;
        // memcpy copies the double's bit pattern into an integer. The shifts then emit it least
        // significant byte first, whatever the host order.
        std::memcpy(&bits, &d, 8);
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
    }
    std::string hex = "0x";
    char digits[3];
    for (unsigned char c : bytes) {
        // Two uppercase hex digits per byte. The buffer holds two digits plus the terminator, so
        // the expected text reads "0x" followed by uppercase hex.
        std::snprintf(digits, sizeof digits, "%02X", c);
        hex += digits;
    }
    return hex;
}

TEST(real_dumps, spatial_tables_read_with_their_geometries_v10_2) {
    SKIP_WITHOUT_FIXTURES();
    dump_harness h;
    h.open_path(dir + "/classic/v10-02_we8mswin1252_sdo_geometry.dmp");
    real_table links(h, u"NET_LINKS_SF");
    EXPECT_FALSE(links.read.failed) << links.read.error;
    // The geometry column is compared as the hex text that geometry_hex builds from the decimal
    // ordinates.
    EXPECT_EQ(links.row(1), (std::vector<std::string>{
                                "23596455", "ALLISON ST", "48509841", "48509839", "Y",
                                "134.75415709198", "12.1278741382782",
                                geometry_hex({"-122.44049", "37.71005", "-122.44098", "37.7112"}),
                                "Y", "NULL", "5", "6", "5-6"}));
    real_table nodes(h, u"NET_NODES_SF");
    EXPECT_EQ(nodes.row(1), (std::vector<std::string>{"108477481", "NULL", "NULL", "Y",
                                                      geometry_hex({"-122.44177", "37.73653"})}));
}

TEST(real_dumps, hr_with_korean_session_and_utf8_database) {
    SKIP_WITHOUT_FIXTURES();
    dump_harness h;
    h.open_path(dir + "/classic/v11-02_ko16mswin949_al32utf8_hr.dmp");
    real_table e(h, u"EMPLOYEES");
    EXPECT_EQ(e.row(1), (std::vector<std::string>{"100", "Steven", "King", "SKING", "515.123.4567",
                                                  "2003-06-17 00:00:00", "AD_PRES", "24000", "NULL",
                                                  "NULL", "90"}));
    // The HR schema's keys come through the ALTER TABLE statements.
    bool primary = false;
    // Passes only for a primary index whose field list is exactly EMPLOYEE_ID.
    for (const auto& ix : e.t->indexes())
        if (ix.b_primary && ix.fields == std::vector<std::u16string>{u"EMPLOYEE_ID"})
            primary = true;
    EXPECT_TRUE(primary);
}

TEST(real_dumps, scott_in_ko16mswin949) {
    SKIP_WITHOUT_FIXTURES();
    dump_harness h;
    h.open_path(dir + "/classic/v11-02_ko16mswin949_scott.dmp");
    real_table dept(h, u"DEPT");
    EXPECT_EQ(dept.row(1), (std::vector<std::string>{"10", "ACCOUNTING", "NEW YORK"}));
    real_table emp(h, u"EMP");
    // ASSERT, because the loop below must see all 15 rows for both searches to be meaningful.
    ASSERT_EQ(emp.read.rows.size(), 15u);
    bool smith = false, tester = false;
    for (const auto& r : emp.read.rows) {
        // Rows are found by their key, not by position, so the order in which the dump stores them
        // does not matter.
        if (r[0] == "7369") {
            smith = true;
            EXPECT_EQ(r, (std::vector<std::string>{"7369", "SMITH", "CLERK", "7902",
                                                   "1980-12-17 00:00:00", "800", "NULL", "20"}));
        }
        if (r[0] == "7877") {
            tester = true;
            EXPECT_EQ(first(r, 4), (std::vector<std::string>{"7877", "Tester", "clerk", "7799"}));
            EXPECT_EQ(r[4], "NULL");
        }
    }
    EXPECT_TRUE(smith);
    EXPECT_TRUE(tester);
    real_table sal(h, u"SALGRADE");
    EXPECT_EQ(sal.row(1), (std::vector<std::string>{"1", "700", "1200"}));
    // One primary key per table, and the foreign key of the late ALTER TABLE section adds none.
    ASSERT_EQ(emp.t->indexes().size(), 2u);
    EXPECT_EQ(emp.t->indexes()[0].name, u"PK_EMP");
    EXPECT_TRUE(emp.t->indexes()[1].b_primary);
}

TEST(real_dumps, emp_v11_1) {
    SKIP_WITHOUT_FIXTURES();
    dump_harness h;
    h.open_path(dir + "/classic/v11-01_we8mswin1252_emp.dmp");
    real_table emp(h, u"EMP");
    EXPECT_EQ(emp.row(1), (std::vector<std::string>{"7369", "SMITH", "CLERK", "7902",
                                                    "1980-12-17 00:00:00", "6000", "NULL", "20"}));
    // CREATE INDEX "JUP" ON "EMP" (UPPER("ENAME")), in the section of function-based indexes
    // after the tables, is a functional index.
    bool jup = false;
    for (const auto& ix : emp.t->indexes()) {
        // Other indexes are skipped. The jup flag then confirms that one named JUP was found at
        // all.
        if (ix.name != u"JUP") continue;
        jup = true;
        EXPECT_TRUE(ix.b_functional);
        // The field of a functional index holds the expression text, quotes included.
        EXPECT_EQ(ix.fields, std::vector<std::u16string>{u"UPPER(\"ENAME\")"});
    }
    EXPECT_TRUE(jup);
    // Its two triggers are named as objects that are not converted.
    const auto& objects = h.file().other_objects();
    // Only the first of the two objects is checked by kind and name.
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0].kind, u"TRIGGER");
    EXPECT_EQ(objects[0].name, u"JUP");
}

TEST(real_dumps, japanese_session_utf8_database) {
    SKIP_WITHOUT_FIXTURES();
    dump_harness h;
    h.open_path(dir + "/classic/v10-02_ja16sjistilde_al32utf8_long.dmp");
    real_table e(h, u"T_EMPLOYEE");
    EXPECT_EQ(
        first(e.row(1), 8),
        (std::vector<std::string>{"4", "4444", "\u6C34\u6238\u5BDB\u6A39", "222-2213",
                                  "\u5C90\u961C\u770C\u9AD8\u5C71\u5E02\u677E\u4E4B\u6728\u753A",
                                  "10-20-1", "6543212", "40"}));
    real_table a(h, u"T_ADMIN");
    // The adjacent literals join, so this vector has three strings, the last ending in "1".
    EXPECT_EQ(a.row(1), (std::vector<std::string>{"1", "1111",
                                                  "\u7BA1\u7406\u8005"
                                                  "1"}));
}

TEST(real_dumps, gbk_database) {
    SKIP_WITHOUT_FIXTURES();
    dump_harness h;
    h.open_path(dir + "/classic/v11-02_zhs16gbk_87tables.dmp");
    // Reads only the first row of a large dump, so only row 1 may be asked for.
    real_table b(h, u"CPY_BRANCH", 1);
    EXPECT_EQ(b.at(1, "BRANCH_ID"), "00000000");
    EXPECT_EQ(b.at(1, "BRANCH_NAME"), "\u5168\u56FD");
    real_table l(h, u"SYS_BRANCH_LEVEL", 1);
    EXPECT_EQ(first(l.row(1), 3), (std::vector<std::string>{"7", "0", "\u96C6\u56E2"}));
}

TEST(real_dumps, gbk_session_utf8_database) {
    SKIP_WITHOUT_FIXTURES();
    dump_harness h;
    h.open_path(dir + "/classic/v10-02_zhs16gbk_al32utf8.dmp");
    real_table b(h, u"BOOK", 1);
    EXPECT_EQ(first(b.row(1), 3), (std::vector<std::string>{"11", "testBookData", "23.88"}));
}

TEST(real_dumps, char_columns_keep_their_padding_v8_1_5) {
    SKIP_WITHOUT_FIXTURES();
    dump_harness h;
    h.open_path(dir + "/classic/v08-01-05_we8iso8859p1_lobs.dmp");
    real_table d(h, u"DISTRICT_MASTER", 1);
    // CHAR values keep their trailing blanks: "Arwal" plus 25 spaces, 30 characters in all.
    EXPECT_EQ(first(d.row(1), 2),
              (std::vector<std::string>{"d002 ", "Arwal" + std::string(25, ' ')}));
}

TEST(real_dumps, addresses_and_timestamps_v12_1) {
    SKIP_WITHOUT_FIXTURES();
    dump_harness h;
    h.open_path(dir + "/classic/v12-01_us7ascii_we8mswin1252_blob.dmp");
    real_table a(h, u"ADDRESSES", 1);
    EXPECT_EQ(a.row(1),
              (std::vector<std::string>{"101", "1717 Harrison St", "NULL", "San Francisco", "94103",
                                        "CA", "US", "-122.413349", "37.769262", "0",
                                        "2014-01-10 13:04:20", "0", "2014-01-10 13:04:20", "0"}));
    real_table s(h, u"ALPHA_SERVICES_STATS", 1);
    EXPECT_EQ(s.at(1, "UPDATE_TIMESTAMP"), "2014-01-15 09:26:22.466");
}

// The PNG images of STUDENTFILE reassemble exactly: each is a complete PNG of 3,292 bytes whose
// chunks add up to its length and end with IEND.
TEST(real_dumps, png_blobs_v19) {
    SKIP_WITHOUT_FIXTURES();
    dump_harness h;
    h.open_path(dir + "/classic/v19_zhs16gbk_al32utf8_blob_png.dmp");
    // The recordset is used directly so the BLOB arrives as binary and not as text.
    auto t = h.table(u"STUDENTFILE");
    ASSERT_TRUE(t);
    size_t img = 0;
    // If no column is named STUIMG, img stays 0 and the vartype check below fails on column 0.
    for (size_t i = 0; i < t->schema().size(); ++i)
        if (t->schema()[i].name() == u"STUIMG")
            img = i;
    ASSERT_EQ(t->schema()[img].vartype(), VT_BLOB);
    t->reset();
    size_t rows = 0, pngs = 0;
    while (!t->is_eof()) {
        udb_record* r = t->get_item();
        ASSERT_TRUE(r);
        const ole_variant& v = (*r)[img];
        // Only the first row's texts are compared, with the BLOB shown as the placeholder "PNG".
        if (rows == 0) {
            std::vector<std::string> texts;
            for (size_t i = 0; i < r->size(); ++i)
                texts.push_back(i == img ? "PNG" : value_text((*r)[i]));
            EXPECT_EQ(texts, (std::vector<std::string>{"20201088", "61012620020826", "17", "\u5973",
                                                       "2005-01-01 00:00:00", "PNG", "1300000088",
                                                       "\u9655\u897F\u7701\u897F\u5B89\u5E02",
                                                       "2022", "5", "\u975E\u8D2B\u56F0"}));
        }
        // Rows whose image is not binary count toward rows only: 106 rows, of which 101 carry
        // PNGs.
        if (v.is_binary()) {
            auto b = v.binary();
            ASSERT_EQ(b.size(), 3292u);
            const uint8_t sig[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
            EXPECT_TRUE(std::equal(sig, sig + 8, b.begin()));
            size_t p = 8;
            std::string last;
            // Each chunk is a 4-byte big-endian length, a 4-byte type, the data and a 4-byte CRC,
            // so p advances by 12 + len. The walk must land exactly on the end of the buffer.
            while (p + 12 <= b.size()) {
                size_t len =
                    static_cast<size_t>(b[p]) << 24 | b[p + 1] << 16 | b[p + 2] << 8 | b[p + 3];
                last.assign(reinterpret_cast<const char*>(&b[p + 4]), 4);
                p += 12 + len;
            }
            EXPECT_EQ(p, b.size());
            EXPECT_EQ(last, "IEND");
            const uint8_t tail[4] = {0xAE, 0x42, 0x60, 0x82};
            // The last four bytes must equal `tail`.
            EXPECT_TRUE(std::equal(tail, tail + 4, b.end() - 4));
            ++pngs;
        }
        ++rows;
        t->next();
    }
    EXPECT_EQ(rows, 106u);
    EXPECT_EQ(pngs, 101u);
}

TEST(real_dumps, empty_clobs_are_empty_text) {
    SKIP_WITHOUT_FIXTURES();
    dump_harness h;
    h.open_path(dir + "/classic/v11-02_we8mswin1252_empty_clobs.dmp");
    real_table item(h, u"ITEM");
    ASSERT_FALSE(item.read.failed) << item.read.error;
    ASSERT_EQ(item.read.rows.size(), 10u);
    // ITEMDESCRIPTION: every entry after the rows has length 0.
    for (size_t r = 1; r <= 10; ++r) EXPECT_EQ(item.at(r, "ITEMDESCRIPTION"), "") << r;
}

// ---- veltinspect on every real dump -----------------------------------------------------------

#ifdef VELTINSPECT_PATH
// Runs veltinspect and returns its standard output; the exit status goes to `status`.
std::string run_inspect(const std::string& dump, int& status) {
    // Both paths are wrapped in single quotes for the shell. --rows 2 caps the sample rows per
    // table, which the JSON test checks with EXPECT_LE.
    std::string command = std::string("'") + VELTINSPECT_PATH + "' '" + dump + "' --json --rows 2";
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        throw std::runtime_error("cannot start " + command);
    std::string out;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // pclose returns the wait status, not the bare exit code. It is zero only for a normal exit
    // with status 0.
    status = pclose(p);
    return out;
}

TEST(real_dumps, veltinspect_json_has_the_readme_counts) {
    SKIP_WITHOUT_FIXTURES();
    // Checks the same README facts against veltinspect's JSON as the first test checks against the
    // reader.
    for (const auto& f : read_readme(dir)) {
        SCOPED_TRACE(f.file);
        int status = -1;
        std::string out = run_inspect(dir + "/classic/" + f.file, status);
        EXPECT_EQ(status, 0);
        mini_json doc;
        std::string error;
        // A parse failure ends the whole test, not just this dump's iteration.
        ASSERT_TRUE(mini_json::parse(out, doc, error)) << error;
        EXPECT_EQ(doc["version"].s.substr(0, f.version.size()), f.version);
        EXPECT_EQ(doc["charset_id"].n, f.database);
        EXPECT_EQ(doc["ncharset_id"].n, f.national);
        EXPECT_EQ(doc["session_charset_id"].n, f.session);
        std::vector<std::string> names;
        for (const auto& n : doc["table_names"].items) names.push_back(n.s);
        std::vector<std::string> want_names;
        for (const auto& [n, c] : f.table_rows) want_names.push_back(n);
        std::sort(want_names.begin(), want_names.end());
        // README names are sorted before comparison, so veltinspect's table_names must come out in
        // sorted order.
        EXPECT_EQ(names, want_names);
        std::map<std::string, int> counts;
        for (const auto& t : doc["tables"].items) {
            // The error text is streamed only when the expectation fails.
            EXPECT_FALSE(t.has("error")) << t["name"].s << ": " << t["error"].s;
            EXPECT_FALSE(t.has("row_errors")) << t["name"].s;
            // Numbers in the JSON arrive as floating values and are narrowed to int for the map.
            counts[t["name"].s] = static_cast<int>(t["row_count"].n);
            EXPECT_LE(t["rows"].items.size(), 2u);
        }
        EXPECT_EQ(counts, (std::map<std::string, int>(f.table_rows.begin(), f.table_rows.end())));
    }
}

TEST(real_dumps, veltinspect_refuses_a_damaged_dump) {
    SKIP_WITHOUT_FIXTURES();
    int status = -1;
    // Only the classic folder's presence is checked before this runs. The output is ignored; only
    // a nonzero status is required.
    std::string out = run_inspect(dir + "/corrupt/dp12-02_mangled_utf8.dmp", status);
    EXPECT_NE(status, 0);
}
#endif

}  // namespace

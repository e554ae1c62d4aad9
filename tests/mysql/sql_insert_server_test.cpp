// Row insertion on the private MariaDB server: batching around the 300,000-character threshold,
// records of other shapes, text and binary values arriving whole, refused batches kept row by
// row, and statements held below the server's max_allowed_packet.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "model/udb_column.h"
#include "mysql/sql_exception.h"
#include "mysql/sql_recordset.h"
#include "tests/mysql/sql_test_server.h"

using namespace sql_test;

namespace {

using insert_test = server_table_test;

// Rows pile up in one multi-row INSERT, and nothing reaches the server until the recordset leaves
// scope at the closing brace.
TEST_F(insert_test, rows_collect_in_one_statement_sent_when_the_cursor_is_released) {
    add(4, u"N", VT_I4);
    add(10, u"S", VT_BSTR);
    {
        auto rs = create(u"T");
        rs->append_record(*make_record({{u"N", ole_variant(1)}, {u"S", ole_variant(u"a")}}));
        rs->append_record(*make_record({{u"N", ole_variant(2)}, {u"S", ole_variant(u"b")}}));
        rs->append_record(*make_record({{u"N", ole_variant(3)}, {u"S", ole_variant(u"c")}}));
        // The first row opens with "VALUES(" and each later row adds ", (...)".
        EXPECT_EQ(rs->batch_text(), "INSERT INTO `T` VALUES(1, 'a'), (2, 'b'), (3, 'c')");
        EXPECT_EQ(rs->batch_rows(), 3u);
        // check is a separate connection, so a count of 0 proves that the statement has not been
        // sent yet.
        EXPECT_EQ(check->count("T"), 0);
    }
    // Leaving the scope destroyed the recordset, and that sent the three collected rows.
    EXPECT_EQ(check->query("SELECT N, S FROM T ORDER BY N"),
              (rows{{cell("1"), cell("a")}, {cell("2"), cell("b")}, {cell("3"), cell("c")}}));
}

// A double MySQL has no literal for must not cost the batch it is in.
TEST_F(insert_test, infinite_and_nan_doubles_arrive_as_null_and_the_batch_stays_whole) {
    add(4, u"N", VT_I4);
    add(8, u"D", VT_R8);
    add(4, u"F", VT_R4);
    {
        auto rs = create(u"T");
        rs->append_record(*make_record(
            {{u"N", ole_variant(1)}, {u"D", ole_variant(1.5)}, {u"F", ole_variant(2.5f)}}));
        rs->append_record(
            *make_record({{u"N", ole_variant(2)},
                          {u"D", ole_variant(std::numeric_limits<double>::infinity())},
                          {u"F", ole_variant(std::nanf(""))}}));
        rs->append_record(
            *make_record({{u"N", ole_variant(3)},
                          {u"D", ole_variant(-std::numeric_limits<double>::infinity())},
                          {u"F", ole_variant(0.5f)}}));
        // clean sends the pending statement without destroying the recordset.
        rs->clean();
    }
    // Infinities and NaN come back as NULL in both the double and the float column, while the
    // finite values in the same rows, such as row 3's 0.5, are kept.
    EXPECT_EQ(check->query("SELECT N, D, F FROM T ORDER BY N"),
              (rows{{cell("1"), cell("1.5"), cell("2.5")},
                    {cell("2"), std::nullopt, std::nullopt},
                    {cell("3"), std::nullopt, cell("0.5")}}));
    // No report means no row was refused, so the batch went through whole.
    EXPECT_TRUE(front_end.reports.empty());
}

TEST_F(insert_test, a_batch_is_sent_when_it_passes_300000_characters_and_not_before) {
    add(0, u"S", VT_BSTR);
    auto rs = create(u"T");
    // One row adds ", ('" + text + "')" to the statement; the row alone is "('" + text + "')".
    // A row is sent with the statement when statement (row included) + row > 300,000.
    auto append = [&](size_t n) {
        rs->append_record(*make_record({{u"S", ole_variant(std::u16string(n, u'x'))}}));
    };
    append(1000);
    // Everything below 290,000 characters has to stay in a single unsent statement.
    while (rs->batch_chars() < 290000) {
        append(1000);
        ASSERT_GT(rs->batch_rows(), 0u) << "sent too early at " << rs->batch_chars();
    }
    // Make the last row land exactly on the threshold: statement + row == 300,000.
    if ((300000 - rs->batch_chars() - 10) % 2 != 0)
        append(999);
    const size_t n = (300000 - rs->batch_chars() - 10) / 2;
    append(n);
    // After the append, batch_chars() is the statement with the row included, and n + 4 is the row
    // on its own, so the sum hits the threshold exactly.
    EXPECT_EQ(rs->batch_chars() + n + 4, 300000u);
    const size_t kept = rs->batch_rows();
    // Only a sum strictly greater than 300,000 sends the statement, so equality keeps it.
    EXPECT_GT(kept, 0u) << "a batch that reaches the threshold is not sent yet";
    EXPECT_EQ(check->count("T"), 0);
    // The statement is now 300,000 − n − 4 + n + 6 characters, and adding the row alone passes
    // 300,000, so this row is sent as part of the statement.
    append(n);  // one more row of that length crosses: it goes with the statement
    EXPECT_EQ(rs->batch_rows(), 0u);
    rs->settle();  // the statement is on its way: wait until the server has it
    // The sent statement held the kept rows plus the crossing row.
    EXPECT_EQ(check->count("T"), static_cast<long long>(kept + 1));
    append(5);  // the next row starts a new statement
    // The next statement begins again with the INSERT header and no leading comma.
    EXPECT_EQ(rs->batch_text().rfind("INSERT INTO `T` VALUES(", 0), 0u);
    rs->clean();
    // clean sends the single 5-character row, so the table holds kept + 2 rows in all.
    EXPECT_EQ(check->count("T"), static_cast<long long>(kept + 2));
}

TEST_F(insert_test, the_threshold_counts_utf16_characters_not_bytes) {
    add(0, u"S", VT_BSTR);
    auto rs = create(u"T");
    rs->append_record(*make_record({{u"S", ole_variant(u"x")}}));
    const size_t before = rs->batch_chars();
    rs->append_record(*make_record({{u"S", ole_variant(u"ä\U0001F600")}}));
    // The row adds 4 characters for ", ('", 1 for ä, 2 for the surrogate pair and 2 for "')", 9 in
    // all, whereas the same text takes 6 bytes in UTF-8.
    EXPECT_EQ(rs->batch_chars() - before, 3u + 3u + 3u);  // ", ('" ä + surrogate pair "')"
}

TEST_F(insert_test, records_with_more_fields_name_the_columns_and_match_them_by_name) {
    add(4, u"A", VT_I4);
    add(4, u"B", VT_I4);
    auto rs = create(u"T");
    rs->append_record(
        *make_record({{u"A", ole_variant(1)}, {u"B", ole_variant(2)}, {u"C", ole_variant(3)}}));
    // A record with more fields than the table makes the statement name the table's columns, and
    // the extra C value is dropped.
    EXPECT_EQ(rs->batch_text(), "INSERT INTO `T`(`A`, `B`) VALUES( 1, 2)");
    // Out of order: each value goes to the column of its name.
    rs->append_record(
        *make_record({{u"B", ole_variant(20)}, {u"X", ole_variant(99)}, {u"A", ole_variant(10)}}));
    rs->clean();
    EXPECT_EQ(check->query("SELECT A, B FROM T ORDER BY A"),
              (rows{{cell("1"), cell("2")}, {cell("10"), cell("20")}}));
}

TEST_F(insert_test, records_with_fewer_fields_leave_the_other_columns_to_their_defaults) {
    // Column A gets the default value "7".
    add(4, u"A", VT_I4, false, false, ole_variant(u"7"));
    add(10, u"B", VT_BSTR);
    auto rs = create(u"T");
    rs->append_record(*make_record({{u"A", ole_variant(1)}, {u"B", ole_variant(u"full")}}));
    // The lowercase "b" matches column B, and A, which the record lacks, takes its default of 7.
    rs->append_record(*make_record({{u"b", ole_variant(u"only b")}}));
    rs->append_record(*make_record({{u"A", ole_variant(2)}, {u"B", ole_variant(u"again")}}));
    rs->clean();
    // Sorting by B gives "again", "full", "only b", so the row from the short record comes last
    // with A = 7.
    EXPECT_EQ(
        check->query("SELECT A, B FROM T ORDER BY B"),
        (rows{{cell("2"), cell("again")}, {cell("1"), cell("full")}, {cell("7"), cell("only b")}}));
}

TEST_F(insert_test, a_field_the_table_does_not_have_is_a_structure_error) {
    add(4, u"A", VT_I4);
    add(4, u"B", VT_I4);
    auto rs = create(u"T");
    rs->append_record(*make_record({{u"A", ole_variant(1)}, {u"B", ole_variant(2)}}));
    // A server error fails the test here; only a tk_exception that is not an sql_exception passes.
    try {
        rs->append_record(*make_record({{u"Z", ole_variant(1)}}));
        FAIL() << "a foreign field was accepted";
    } catch (const sql_exception&) {
        FAIL() << "not a server error";
    } catch (const tk_exception& e) {
        EXPECT_EQ(e.level(), 0);
        EXPECT_EQ(e.text().rfind("The structure of data source does not conform", 0), 0u);
    }
    // The rejected record left the pending statement as it was, holding only the first row.
    EXPECT_EQ(rs->batch_rows(), 1u);  // the statement is as it was
    rs->clean();
    EXPECT_EQ(check->count("T"), 1);
}

TEST_F(insert_test, nul_characters_and_4_byte_characters_arrive_whole) {
    add(0, u"S", VT_BSTR);
    auto rs = create(u"T");
    // The length 15 takes the whole literal, including its terminating NUL, so the text holds
    // three NULs, a quote, a backslash and a surrogate pair.
    const std::u16string text(u"a\0b'c\\d\0\U0001F600 end", 15);
    rs->append_record(*make_record({{u"S", ole_variant(std::u16string_view(text))}}));
    rs->append_record(*make_record({{u"S", ole_variant(u"after")}}));
    rs->clean();
    // "after" sorts above the text whose second character is NUL, so in descending order it comes
    // first.
    const rows back = check->query("SELECT S, CHAR_LENGTH(S) FROM T ORDER BY S DESC");
    ASSERT_EQ(back.size(), 2u);
    std::string expected;
    tk_append_utf8(expected, text);
    EXPECT_EQ(*back[1][0], expected);
    // 15 UTF-16 units minus one for the surrogate pair gives 14 characters.
    EXPECT_EQ(*back[1][1], "14");  // the emoji is one character
    EXPECT_EQ(*back[0][0], "after");
}

TEST_F(insert_test, binary_values_larger_than_their_printed_form_arrive_whole) {
    add(0, u"B", VT_BLOB);
    auto rs = create(u"T");
    // A simple linear congruential sequence fills just over a million bytes; taking bits 16 and up
    // spreads the values across all 256 byte values.
    std::vector<uint8_t> bytes(1000003);
    uint32_t x = 12345;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    rs->append_record(*make_record({{u"B", ole_variant(bytes)}}));
    rs->clean();
    const rows back = check->query("SELECT B FROM T");
    ASSERT_EQ(back.size(), 1u);
    // The size must match exactly, so nothing was cut short.
    ASSERT_EQ(back[0][0]->size(), bytes.size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(),
                           reinterpret_cast<const uint8_t*>(back[0][0]->data())));
}

class refused_batch_test : public insert_test {
protected:
    // A table whose VARCHAR(5) refuses longer text (strict mode: "Data too long").
    std::unique_ptr<sql_recordset> make() {
        add(4, u"N", VT_I4);
        add(5, u"S", VT_BSTR);
        add(0, u"PAD", VT_BSTR);
        return create(u"T");
    }
    // pad appends that many 'p' characters, which makes rows longer so that fewer fit under the
    // batch threshold.
    static std::unique_ptr<udb_record> row(int n, const std::u16string& s, size_t pad = 0) {
        return make_record({{u"N", ole_variant(n)},
                            {u"S", ole_variant(s)},
                            {u"PAD", ole_variant(std::u16string(pad, u'p'))}});
    }
};

TEST_F(refused_batch_test, a_refused_final_batch_keeps_every_good_row) {
    auto rs = make();
    for (int i = 1; i <= 10; ++i) {
        // The record number set here is the one the refusal reports show: rows 4 and 8 become
        // records #104 and #108.
        rs->set_record_number(100 + i);
        rs->append_record(*row(i, i == 4 || i == 8 ? u"far too long" : u"ok"));
    }
    // The server refuses the whole multi-row statement; clean throws and keeps the batch for a
    // row-by-row retry.
    EXPECT_THROW(rs->clean(), sql_exception);
    EXPECT_TRUE(rs->has_rejected_batch());
    // Each row of the kept batch is resent on its own, and the count of rows still refused is
    // returned.
    EXPECT_EQ(rs->send_rejected_rows(), 2);
    EXPECT_FALSE(rs->has_rejected_batch());
    EXPECT_EQ(check->count("T"), 8);
    ASSERT_EQ(front_end.reports.size(), 2u);
    EXPECT_EQ(front_end.reports[0].level, 0);
    // Each report starts with the table name and the record number, followed by the server's
    // message.
    EXPECT_EQ(front_end.reports[0].message.rfind("T, record #104: ", 0), 0u)
        << front_end.reports[0].message;
    EXPECT_EQ(front_end.reports[1].message.rfind("T, record #108: ", 0), 0u);
}

// At about 1,000 characters a row, batches are sent during append_record, so the batch holding row
// 50 throws from there and not from clean.
TEST_F(refused_batch_test, a_batch_refused_at_the_threshold_does_not_take_the_table_with_it) {
    auto rs = make();
    int refused = 0;
    for (int i = 1; i <= 1000; ++i) {
        rs->set_record_number(i);
        try {
            rs->append_record(*row(i, i == 50 ? u"far too long" : u"ok", 1000));
        } catch (const sql_exception&) {
            ASSERT_TRUE(rs->has_rejected_batch());
            // Resending row by row loses only row 50, and later appends go on normally.
            refused += rs->send_rejected_rows();
        }
    }
    rs->clean();
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(check->count("T"), 999);
    EXPECT_EQ(check->scalar("SELECT COUNT(*) FROM T WHERE N = 50"), "0");
    // 999 distinct IDs show that the retry stored no good row twice.
    EXPECT_EQ(check->scalar("SELECT COUNT(DISTINCT N) FROM T"), "999");
    ASSERT_EQ(front_end.reports.size(), 1u);
    EXPECT_EQ(front_end.reports[0].message.rfind("T, record #50: ", 0), 0u);
}

// There is no explicit clean, so the destructor sends the batch, handles the refusal and reports
// it without letting an exception out.
TEST_F(refused_batch_test, the_cursor_release_reports_refused_rows_and_keeps_the_rest) {
    {
        auto rs = make();
        // Even without set_record_number, the report names the row as record #3.
        for (int i = 1; i <= 5; ++i) rs->append_record(*row(i, i == 3 ? u"far too long" : u"ok"));
    }
    EXPECT_EQ(check->count("T"), 4);
    ASSERT_EQ(front_end.reports.size(), 1u);
    EXPECT_EQ(front_end.reports[0].message.rfind("T, record #3: ", 0), 0u);
}

TEST_F(insert_test, statements_stay_below_the_servers_max_allowed_packet) {
    add(4, u"N", VT_I4);
    add(0, u"S", VT_BSTR);
    auto rs = create(u"T");
    // A 64 KiB limit binds long before the 300,000-character threshold does.
    engine->set_max_allowed_packet(64 * 1024);
    const std::u16string text(1000, u'y');
    for (int i = 1; i <= 200; ++i) {
        rs->append_record(*make_record({{u"N", ole_variant(i)}, {u"S", ole_variant(text)}}));
        // Each pending statement keeps a margin of at least 1,024 bytes below the packet limit.
        ASSERT_LE(rs->batch_text().size(), 64u * 1024u - 1024u);
    }
    // 200 rows of about 1,000 characters exceed 64 KiB, so some batches have already been sent.
    EXPECT_GT(check->count("T"), 0);
    // A row larger than the server takes alone: refused before sending, the rest kept.
    rs->set_record_number(201);
    try {
        // 70,000 characters exceed the 64 KiB packet on their own, so the row is refused with
        // 1153, the packet-too-large error, before anything is sent.
        rs->append_record(*make_record(
            {{u"N", ole_variant(201)}, {u"S", ole_variant(std::u16string(70000, u'z'))}}));
        FAIL() << "an oversized row was accepted";
    } catch (const sql_exception& e) {
        EXPECT_EQ(e.code(), mysql_error_flag | 1153);
        EXPECT_EQ(e.level(), 0);
    }
    // The oversized row was never sent, so there is no refused batch to resend.
    EXPECT_FALSE(rs->has_rejected_batch());
    rs->append_record(*make_record({{u"N", ole_variant(202)}, {u"S", ole_variant(u"small")}}));
    rs->clean();
    // 200 earlier rows plus row 202 make 201; row 201 is absent.
    EXPECT_EQ(check->count("T"), 201);
    EXPECT_EQ(check->scalar("SELECT COUNT(*) FROM T WHERE N = 201"), "0");
}

}  // namespace

namespace {

// LOAD DATA LOCAL INFILE and the INSERT fallback store the same values: one table through each
// path (the fallback forced by turning local_infile off on the server), compared byte by byte,
// over a table of the values that escaping could change.
class infile_test : public insert_test {
protected:
    void TearDown() override {
        // local_infile is a global server setting that some tests switch off, so it is switched
        // back on for the tests that follow.
        if (engine) check->query("SET GLOBAL local_infile = 1");
        insert_test::TearDown();
    }
    // null_bytes selects a NULL BLOB; an empty bytes vector with null_bytes false stores an empty
    // BLOB.
    struct value_row {
        std::u16string text;
        std::vector<uint8_t> bytes;
        bool null_bytes;
    };
    void define() {
        // The schema is built once, so the second load into another table reuses the same columns.
        if (!schema.empty()) return;
        add(4, u"ID", VT_I4, true);
        add(100, u"TXT", VT_BSTR);
        add(0, u"LONGTXT", VT_BSTR);
        add(0, u"BIN", VT_BLOB);
        // D holds a date and time with 6 fractional digits, and N a decimal with 38 digits, 10 of
        // them after the point.
        schema.add(std::make_unique<udb_column>(
            0, u"D", VT_DATE, false, false, ole_variant(),
            udb_column::date_flags(udb_column::date_and_time, 6)));
        schema.add(std::make_unique<udb_column>(0, u"N", VT_DECIMAL, false, false, ole_variant(),
                                                udb_column::decimal_flags(38, 10)));
        add(8, u"F", VT_R8);
        indexes.add(index(u"PRIMARY", {u"ID"}, false, true));
    }
    std::unique_ptr<sql_recordset> load(const std::u16string& table,
                                        const std::vector<value_row>& rows) {
        define();
        auto rs = create(table);
        for (size_t i = 0; i < rows.size(); ++i) {
            const value_row& r = rows[i];
            ole_systemtime when = ole_make_systemtime(2024, 2, 29, 23, 59, 59);
            rs->append_record(*make_record(
                {{u"ID", ole_variant(static_cast<int>(i + 1))},
                 {u"TXT", r.text.empty() && i % 2 ? ole_variant() : ole_variant(r.text)},
                 {u"LONGTXT", ole_variant(r.text + r.text)},
                 {u"BIN", r.null_bytes ? ole_variant() : ole_variant(r.bytes)},
                 {u"D", i % 3 == 0 ? ole_variant() : ole_variant(when, 999999000u)},
                 {u"N", ole_variant::from_string(i % 2 ? "-123456789012345678.0123456789"
                                                       : "0.0000000001",
                                                 VT_DECIMAL)},
                 {u"F", ole_variant(i % 2 ? 1.7976931348623157e308 : -4.9e-324)}}));
        }
        // clean sends the last batch; the recordset is returned so the caller can ask which path
        // it took.
        rs->clean();
        return rs;
    }
    sql_test::rows stored(const std::string& table) {
        // HEX compares exact bytes, and the IS NULL columns tell NULL apart from empty values.
        return check->query("SELECT ID, HEX(TXT), TXT IS NULL, HEX(LONGTXT), HEX(BIN), "
                            "BIN IS NULL, D, N, F FROM `" +
                            table + "` ORDER BY ID");
    }
};

TEST_F(infile_test, load_data_and_the_insert_fallback_store_identical_tables) {
    std::vector<uint8_t> all_bytes(256);
    for (size_t i = 0; i < all_bytes.size(); ++i) all_bytes[i] = static_cast<uint8_t>(i);
    const std::vector<value_row> rows = {
        {u"tab\there", {'\t'}, false},
        {u"new\nline", {'\n', '\r'}, false},
        {u"cr\rlf\r\n", {}, false},
        {u"back\\slash\\", {'\\'}, false},
        {std::u16string(u"nul\0in", 6), {0, 0}, false},
        {u"it's \"quoted\"", {'\'', '"'}, false},
        {u"\\N", {'\\', 'N'}, false},
        {u"NULL", {'N', 'U', 'L', 'L'}, false},
        {u"", {}, false},  // empty text, an empty BLOB
        {u"", {}, true},   // NULL text, a NULL BLOB
        {u"\U0001F600 \u00e4\u4e2d \x1a ctrl-Z", all_bytes, false},
        {u"trailing  ", {' '}, false},
        {u"50% a_b", {'%', '_'}, false},
    };
    // With local_infile on, the rows go through LOAD DATA.
    const auto by_infile = load(u"BY_INFILE", rows);
    EXPECT_EQ(by_infile->rows_path(), sql_recordset::path::infile);
    EXPECT_TRUE(engine->b_local_infile());

    // Switching local_infile off on the server forces the next load onto the INSERT fallback.
    check->query("SET GLOBAL local_infile = 0");
    const auto by_insert = load(u"BY_INSERT", rows);
    EXPECT_EQ(by_insert->rows_path(), sql_recordset::path::insert);
    EXPECT_FALSE(engine->b_local_infile()) << "the refusal holds for the connection";

    const sql_test::rows a = stored("BY_INFILE");
    ASSERT_EQ(a.size(), rows.size());
    // Both tables must match in every column of every row.
    EXPECT_EQ(a, stored("BY_INSERT"));
    EXPECT_TRUE(front_end.reports.empty());
    // And they hold what was given, not merely the same thing.
    const auto hex = [](const std::string& bytes) {
        static const char digits[] = "0123456789ABCDEF";
        std::string out;
        // Uppercase digits match what HEX() returns.
        for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
        return out;
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i + 1);
        // This is the same rule load uses to turn empty text into NULL.
        const bool null_text = rows[i].text.empty() && i % 2;
        EXPECT_EQ(a[i][2], null_text ? "1" : "0");
        std::string utf8;
        tk_append_utf8(utf8, rows[i].text);
        if (!null_text) {
            EXPECT_EQ(a[i][1], hex(utf8));
        }
        EXPECT_EQ(a[i][5], rows[i].null_bytes ? "1" : "0");
        if (!rows[i].null_bytes) {
            EXPECT_EQ(a[i][4], hex(std::string(rows[i].bytes.begin(), rows[i].bytes.end())));
        }
    }
    // Row index 1 has a date (1 % 3 ≠ 0), and as an odd row it carries the negative decimal.
    EXPECT_EQ(a[1][6], "2024-02-29 23:59:59.999999");
    EXPECT_EQ(a[1][7], "-123456789012345678.0123456789");
    // Row index 0 falls on a multiple of 3, so its date is NULL.
    EXPECT_EQ(a[0][6], std::nullopt);
}

// Geometries (MySQL's internal form: SRID, then WKB) and JSON documents arrive alike through LOAD
// DATA, where a geometry goes through a user variable, and through the INSERT fallback.
TEST_F(infile_test, geometries_and_json_arrive_alike_on_both_paths) {
    add(4, u"ID", VT_I4, true);
    add(0, u"G", VT_BLOB, false, false, ole_variant(), udb_column::blob_geometry);
    add(0, u"J", VT_BSTR, false, false, ole_variant(), udb_column::text_json);
    indexes.add(index(u"PRIMARY", {u"ID"}, false, true));
    // POINT(1.5 -2) of SRID 4326 and LINESTRING(0 0,1 1) of SRID 0, little-endian.
    auto geometry = [](uint32_t srid, std::vector<double> ordinates) {
        // Layout: a 4-byte little-endian SRID, then WKB with byte-order byte 1, type 1 for a point
        // (two ordinates) or 2 for a linestring, a point count for a linestring only, and each
        // ordinate as 8 little-endian bytes.
        std::vector<uint8_t> v;
        for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(srid >> (8 * i)));
        v.push_back(1);
        const uint32_t type = ordinates.size() == 2 ? 1 : 2;
        for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(type >> (8 * i)));
        if (type == 2) {
            const uint32_t n = static_cast<uint32_t>(ordinates.size() / 2);
            for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(n >> (8 * i)));
        }
        for (double d : ordinates) {
            uint64_t bits = 0;
            std::memcpy(&bits, &d, 8);
            for (int i = 0; i < 8; ++i) v.push_back(static_cast<uint8_t>(bits >> (8 * i)));
        }
        return ole_variant(v);
    };
    auto load_geometries = [&](const std::u16string& table) {
        auto rs = create(table);
        rs->append_record(
            *make_record({{u"ID", ole_variant(1)},
                          {u"G", geometry(4326, {1.5, -2})},
                          {u"J", ole_variant(std::u16string(u"{\"A\": [1, \"it's\"]}"))}}));
        rs->append_record(*make_record(
            {{u"ID", ole_variant(2)}, {u"G", geometry(0, {0, 0, 1, 1})}, {u"J", ole_variant()}}));
        rs->append_record(
            *make_record({{u"ID", ole_variant(3)}, {u"G", ole_variant()}, {u"J", ole_variant()}}));
        rs->clean();
        return rs;
    };
    const auto by_infile = load_geometries(u"GEO_INFILE");
    EXPECT_EQ(by_infile->rows_path(), sql_recordset::path::infile);
    check->query("SET GLOBAL local_infile = 0");
    const auto by_insert = load_geometries(u"GEO_INSERT");
    EXPECT_EQ(by_insert->rows_path(), sql_recordset::path::insert);
    // ST_SRID shows that the SRID prefix survived, and the JSON text comes back unchanged, quote
    // included.
    const sql_test::rows want = {{"1", "POINT(1.5 -2)", "4326", "{\"A\": [1, \"it's\"]}"},
                                 {"2", "LINESTRING(0 0,1 1)", "0", std::nullopt},
                                 {"3", std::nullopt, std::nullopt, std::nullopt}};
    for (const char* table : {"GEO_INFILE", "GEO_INSERT"}) {
        EXPECT_EQ(check->query(std::string("SELECT ID, ST_AsText(G), ST_SRID(G), J FROM ") + table +
                               " ORDER BY ID"),
                  want)
            << table;
    }
    EXPECT_TRUE(front_end.reports.empty());
}

// A server whose sql_mode reads text otherwise (no backslash escapes, double quotes around names)
// or lets values be adjusted with a warning: the session's own mode keeps every value exact on
// both paths.
TEST_F(infile_test, the_servers_sql_mode_does_not_change_the_values_stored) {
    const std::string global = check->scalar("SELECT @@GLOBAL.sql_mode");
    // The destructor puts the global sql_mode back even when an ASSERT leaves the test early.
    struct restore_mode {
        probe& admin;
        std::string mode;
        ~restore_mode() { admin.query("SET GLOBAL sql_mode = '" + mode + "'"); }
    } restore{*check, global};
    const std::vector<value_row> rows = {
        {u"back\\slash \\N \\0", {'\\'}, false},
        {u"it's \"quoted\" `name`", {'\'', '"'}, false},
        {std::u16string(u"nul\0tab\tnew\nline", 18), {0, '\t', '\n'}, false},
    };
    int round = 0;
    for (const char* mode : {"NO_BACKSLASH_ESCAPES,ANSI_QUOTES", "ANSI", ""}) {
        SCOPED_TRACE(mode);
        check->query(std::string("SET GLOBAL sql_mode = '") + mode + "'");
        // round has not been incremented yet, so the three modes run on the infile, insert and
        // infile paths in turn.
        check->query(std::string("SET GLOBAL local_infile = ") + (round % 2 ? "0" : "1"));
        // A new connection takes the server's mode.
        db.reset();
        engine->connect(settings.host, settings.user, settings.password, settings.port);
        db = engine->open_db(tk_from_utf8(db_name), 2);
        const std::u16string table = u"M" + tk_from_utf8(std::to_string(++round));
        load(table, rows);
        const sql_test::rows got = stored(tk_to_utf8(table));
        ASSERT_EQ(got.size(), rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            std::string utf8;
            tk_append_utf8(utf8, rows[i].text);
            std::string hex;
            for (unsigned char c : utf8) {
                static const char digits[] = "0123456789ABCDEF";
                hex += {digits[c >> 4], digits[c & 15]};
            }
            // The stored TXT bytes must equal the UTF-8 of the given text under every mode.
            EXPECT_EQ(got[i][1], hex) << "row " << i + 1;
        }
        EXPECT_TRUE(front_end.reports.empty());
    }
}

// A batch LOAD DATA does not take whole (a value too long, a duplicate key) is taken back and goes
// again as INSERT: the refused rows alone are lost and reported, and the table's rows go by INSERT
// from then on.
TEST_F(infile_test, a_refused_batch_is_taken_back_and_loses_only_its_refused_rows) {
    add(4, u"ID", VT_I4, true);
    add(5, u"S", VT_BSTR);
    indexes.add(index(u"PRIMARY", {u"ID"}, false, true));
    auto rs = create(u"T");
    for (int i = 1; i <= 10; ++i) {
        rs->set_record_number(100 + i);
        // Row 9 repeats ID 2, and row 4's text is longer than the 5-character column allows.
        rs->append_record(*make_record({{u"ID", ole_variant(i == 9 ? 2 : i)},
                                        {u"S", ole_variant(i == 4 ? u"far too long" : u"ok")}}));
    }
    // The refused batch throws, and the recordset switches this table to the INSERT path.
    EXPECT_THROW(rs->clean(), sql_exception);
    EXPECT_EQ(rs->rows_path(), sql_recordset::path::insert);
    // The LOAD DATA rows of the refused batch were taken back, so none are left.
    EXPECT_EQ(check->count("T"), 0) << "nothing of the batch is left from LOAD DATA";
    // The row-by-row retry refuses records #104 (too long) and #109 (duplicate key) and stores the
    // other 8.
    EXPECT_EQ(rs->send_rejected_rows(), 2);
    EXPECT_EQ(check->count("T"), 8);
    ASSERT_EQ(front_end.reports.size(), 2u);
    EXPECT_EQ(front_end.reports[0].message.rfind("T, record #104: ", 0), 0u);
    EXPECT_EQ(front_end.reports[1].message.rfind("T, record #109: ", 0), 0u);
}

// Text reaches a column of another character set converted, as INSERT text does; binary values
// keep their bytes.
TEST_F(infile_test, text_is_converted_to_the_columns_character_set) {
    add(4, u"ID", VT_I4, true);
    add(10, u"L", VT_BSTR);
    add(0, u"B", VT_BLOB);
    indexes.add(index(u"PRIMARY", {u"ID"}, false, true));
    auto rs = create(u"L1");
    // The column is switched to latin1 after the table exists, so rows are appended to a table
    // whose character set differs from the connection's.
    check->query("ALTER TABLE L1 MODIFY L VARCHAR(10) CHARACTER SET latin1");
    rs->append_record(*make_record({{u"ID", ole_variant(1)},
                                    {u"L", ole_variant(u"\u00e4\u00df")},
                                    {u"B", ole_variant(std::vector<uint8_t>{0xC3, 0xFF, 0})}}));
    rs->clean();
    EXPECT_EQ(rs->rows_path(), sql_recordset::path::infile);
    // ä and ß become the latin1 bytes E4 and DF, while the BLOB keeps C3 FF 00 untouched, even
    // though those bytes are not valid UTF-8.
    EXPECT_EQ(check->query("SELECT HEX(L), HEX(B) FROM L1"), (sql_test::rows{{"E4DF", "C3FF00"}}));
}

// A MyISAM table cannot take a refused batch back: its rows go by INSERT.
TEST_F(infile_test, a_non_transactional_table_takes_the_insert_path) {
    engine->set_table_type(sql_engine::myisam);
    add(4, u"ID", VT_I4);
    auto rs = create(u"M");
    rs->append_record(*make_record({{u"ID", ole_variant(1)}}));
    rs->clean();
    // local_infile is still on, yet the MyISAM table takes the INSERT path.
    EXPECT_EQ(rs->rows_path(), sql_recordset::path::insert);
    EXPECT_EQ(check->count("M"), 1);
}

}  // namespace

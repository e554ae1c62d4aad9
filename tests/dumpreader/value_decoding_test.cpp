// Column values (NUMBER, DATE, TIMESTAMP, text), LONG and LOB data, and the classic row layout,
// decoded from hand-made bytes by the row decoders.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "dumpreader/classic/ora_dump_reader_th8.h"
#include "dumpreader/io/ora_memory_source.h"
#include "dumpreader/ora_dump_column.h"
#include "dumpreader/ora_dump_reader_th.h"
#include "dumpreader/ora_number.h"
#include "dumpreader/ora_text_codec.h"
#include "tests/support/oracle_value_encoding.h"
#include "toolkit/tk_exception.h"

namespace {

// Each int is cut to its low 8 bits, so byte tables can be written as plain numbers.
std::string bytes(std::initializer_list<int> list) {
    std::string out;
    for (int b : list) out.push_back(static_cast<char>(b));
    return out;
}

// Two bytes, low byte first: le(0xFFFE) gives FE FF, as the row decoder reads its lengths and
// markers.
std::string le(uint16_t v) { return bytes({v & 0xFF, v >> 8}); }

struct number_case {
    std::string bytes;
    const char* exact;  // the value's plain decimal text
};

// "(none)" marks a refused decode, so damage can never be mistaken for the text of a number.
std::string exact_text(const std::string& b) {
    ole_numeric n;
    if (!ora_number_to_numeric(reinterpret_cast<const uint8_t*>(b.data()), b.size(), n)) {
        return "(none)";
    }
    return ole_numeric_to_string(n);
}

TEST(OracleNumber, DecodesToItsExactDigits) {
    // Traced: C2 0D 23 has exponent C2-C1=1, so two base-100 digits follow, each minus 1: 12 and
    // 34, giving 1234.
    const number_case cases[] = {
        {bytes({0xC1, 0x02}), "1"},          {bytes({0xC2, 0x0D, 0x23}), "1234"},
        {bytes({0x3E, 0x60, 0x66}), "-5"},   {bytes({0x3D, 0x59, 0x43, 0x66}), "-1234"},
        {bytes({0xC0, 0x33}), "0.5"},        {bytes({0x80}), "0"},
        {bytes({0xC1, 0x04, 0x39, 0x4F, 0x5B}), "3.56789"},
        {bytes({0xC0, 0x15}), "0.2"},        {bytes({0xBC, 0x04, 0x1F}), "0.00000000033"},
        {bytes({0xC6, 0x0D, 0x20, 0x18, 0x0D, 0x23, 0x39}), "123123123456"},
        // 20 digit bytes of a negative number have no closing 102.
        {bytes({0x3E, 0x64, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65,
                0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65}),
         "-1"},
    };
    for (const auto& c : cases) EXPECT_EQ(exact_text(c.bytes), c.exact);
    // Written by the fixture writer's own encoder and read back: every digit survives, from
    // 1E-130, the smallest NUMBER, to 9.99...E125 (38 nines), the largest.
    const std::string tiny = "0." + std::string(129, '0') + "1";
    // 38 nines followed by 88 zeros: 126 digits, i.e. 9.99...E125.
    const std::string huge = std::string(38, '9') + std::string(88, '0');
    for (const std::string& text :
         {std::string("1.7199999935925006"), std::string("-0.0000000001"),
          std::string("12345678901234567890123456789012345678"),
          std::string("-1234567890.1234567890123456789012345678"), std::string("91022806116"),
          std::string("99999999999999999999"), tiny, huge, "-" + huge}) {
        // Encoded by the test-support encoder, then decoded again: the text must come back
        // character for character.
        const std::vector<uint8_t> b = ora_number_bytes(text);
        EXPECT_EQ(exact_text(std::string(b.begin(), b.end())), text);
    }
    // A digit byte out of range is damage, not a number.
    EXPECT_EQ(exact_text(bytes({0xC1, 0x70})), "(none)");
}

TEST(OracleNumber, IntegersOf64BitsComeStraight) {
    // 1234567890123456789: 19 digits, more than a double holds.
    std::string big = bytes({0xCA, 0x02, 0x18, 0x2E, 0x44, 0x5A, 0x02, 0x18, 0x2E, 0x44, 0x5A});
    int64_t v = 0;
    // The 64-bit route gives the integer exactly, where going through a double would lose low
    // digits.
    ASSERT_TRUE(ora_number_to_int64(reinterpret_cast<const uint8_t*>(big.data()), big.size(), v));
    EXPECT_EQ(v, 1234567890123456789LL);
    std::string half = bytes({0xC0, 0x33});
    // 0.5 has no integer value, so the 64-bit route refuses it.
    EXPECT_FALSE(ora_number_to_int64(reinterpret_cast<const uint8_t*>(half.data()), 2, v));
}

TEST(OracleDate, DatesAndTimestamps) {
    ole_systemtime t;
    // Traced: century 120-100=20 and year 104-100=4 give 2004, then month 5 and day 6, and hour,
    // minute and second are stored plus one: 8, 9 and 10 give 07:08:09.
    std::string d = bytes({120, 104, 5, 6, 8, 9, 10});
    ASSERT_TRUE(ora_date_to_systemtime(reinterpret_cast<const uint8_t*>(d.data()), 7, t));
    EXPECT_EQ(t, (ole_systemtime{2004, 5, 0, 6, 7, 8, 9, 0}));
    // Time bytes of 1 mean 00:00:00.
    std::string midnight = bytes({120, 104, 5, 6, 1, 1, 1});
    ASSERT_TRUE(ora_date_to_systemtime(reinterpret_cast<const uint8_t*>(midnight.data()), 7, t));
    EXPECT_EQ(t.hour + t.minute + t.second, 0);
    // A century byte of 53 is before year 1, so there is no calendar record.
    std::string bce = bytes({53, 100, 1, 1, 1, 1, 1});
    EXPECT_FALSE(ora_date_to_systemtime(reinterpret_cast<const uint8_t*>(bce.data()), 7, t));
    // 2022-06-02 08:45:40.346906
    std::string ts = bytes({120, 122, 6, 2, 9, 46, 41, 0x14, 0xAD, 0x5D, 0x90});
    uint32_t nanoseconds = 0;
    ASSERT_TRUE(
        ora_date_to_systemtime(reinterpret_cast<const uint8_t*>(ts.data()), 11, t, &nanoseconds));
    EXPECT_EQ(t, (ole_systemtime{2022, 6, 0, 2, 8, 45, 40, 346}));
    EXPECT_EQ(nanoseconds, 346906000u);
}

// Dates before year 1 (century and year bytes below 100) have no calendar record; their text
// keeps the sign. Year 1 has one, and so has year 0 (a time of day alone).
TEST(OracleDate, DatesBeforeYearOneAreRefusedAndKeepTheirText) {
    // Each case is refused as a calendar record, but ora_date_text still prints it with a minus
    // sign.
    const struct {
        std::string bytes;
        const char* text;
    } cases[] = {{bytes({53, 88, 1, 1, 1, 1, 1}), "-4712-01-01"},
                 {bytes({100, 99, 12, 31, 24, 60, 60}), "-0001-12-31 23:59:59"},
                 {bytes({99, 100, 2, 3, 1, 1, 1}), "-0100-02-03"}};
    ole_systemtime t;
    for (const auto& c : cases) {
        const auto* b = reinterpret_cast<const uint8_t*>(c.bytes.data());
        EXPECT_FALSE(ora_date_to_systemtime(b, 7, t)) << c.text;
        EXPECT_EQ(ora_date_text(b, 7), c.text);
    }
    // Century byte 100 and year byte 101 give year 1, the first year accepted.
    std::string first = bytes({100, 101, 1, 1, 1, 1, 1});
    ASSERT_TRUE(ora_date_to_systemtime(reinterpret_cast<const uint8_t*>(first.data()), 7, t));
    EXPECT_EQ(t.year, 1);
    // Year 0 with month and day 0: only the time remains, 9-1, 31-1 and 1-1, giving 08:30:00.
    std::string time_of_day = bytes({100, 100, 0, 0, 9, 31, 1});
    ASSERT_TRUE(ora_date_to_systemtime(reinterpret_cast<const uint8_t*>(time_of_day.data()), 7, t));
    EXPECT_EQ(t, (ole_systemtime{0, 0, 0, 0, 8, 30, 0, 0}));
}

// A decoder over a memory source, with columns made in place.
struct decoder_fixture {
    // Owns the columns; the list below holds raw pointers into them, so both must live as long as
    // the fixture.
    std::vector<std::unique_ptr<ora_dump_column>> owned;
    ora_column_list columns;
    // Tests may replace this decoder with another version before decoding.
    std::unique_ptr<ora_dump_reader_th> decoder = create_row_decoder(11, "EXPORT:V11.02.00");

    // Columns are named C0, C1, ... from the count so far, so names stay single digits only up to
    // ten columns; it returns the fixture so calls can be chained.
    decoder_fixture& col(int32_t kind, uint16_t vartype, int32_t size = 10) {
        owned.push_back(std::make_unique<ora_dump_column>(size, kind, u"C" + std::u16string(1, u'0' + owned.size()),
                                                          vartype, false, 0));
        columns.push_back(owned.back().get());
        return *this;
    }
};

// A fresh decoder for each value; the length given is the data's size cut to 16 bits.
ole_variant value(uint16_t vartype, int32_t kind, const std::string& data) {
    auto decoder = create_row_decoder(11, "EXPORT:V11.02.00");
    ora_memory_source s(data);
    return decoder->get_ole_value(vartype, kind, s, static_cast<uint16_t>(data.size()), 0);
}

TEST(ColumnValue, NumbersArriveExactNeverRounded) {
    std::string two_and_half = bytes({0xC1, 0x03, 0x33});
    std::string two_hundred = bytes({0xC2, 0x03});
    // An integer of the column's range is that integer.
    EXPECT_EQ(value(VT_I1, 1, bytes({0xC1, 0x64})).i1(), 99);
    EXPECT_EQ(value(VT_I2, 1, bytes({0xC2, 0x0D, 0x23})).i2(), 1234);
    const std::vector<uint8_t> big = ora_number_bytes("-922337203685477580");
    EXPECT_EQ(value(VT_I8, 1, std::string(big.begin(), big.end())).i8(), -922337203685477580LL);
    // Anything else keeps its digits: 2.5 in an integer column is not made 2 or 3, and 200 in a
    // NUMBER(2) column is not made 0 (the destination reports what it cannot hold).
    for (const auto& [type, data, text] :
         {std::tuple{VT_I2, two_and_half, "2.5"}, std::tuple{VT_I8, two_and_half, "2.5"},
          std::tuple{VT_I1, two_hundred, "200"}, std::tuple{VT_DECIMAL, two_and_half, "2.5"},
          std::tuple{VT_NUMERIC, two_hundred, "200"}}) {
        ole_variant v = value(type, 1, data);
        EXPECT_EQ(v.vartype(), VT_NUMERIC) << text;
        EXPECT_EQ(v.to_string(), text);
    }
    // FLOAT columns too: 38 digits stay 38 digits.
    const std::vector<uint8_t> long_float = ora_number_bytes("0.12345678901234567890123456789012345678");
    EXPECT_EQ(value(VT_NUMERIC, ora_kind_float, std::string(long_float.begin(), long_float.end()))
                  .to_string(),
              "0.12345678901234567890123456789012345678");
    try {
        // A bad digit byte throws at level 1, where a wrong-sized BINARY_FLOAT below throws at
        // level 0.
        value(VT_NUMERIC, 1, bytes({0xC1, 0x70}));
        FAIL();
    } catch (const tk_exception& e) {
        EXPECT_EQ(e.level(), 1);
    }
    // Zero bytes mean NULL: VT_EMPTY.
    EXPECT_EQ(value(VT_NUMERIC, 1, "").vartype(), VT_EMPTY);
}

TEST(ColumnValue, DatesTextAndErrors) {
    ole_variant date = value(VT_DATE, 10, bytes({120, 104, 5, 6, 8, 9, 10}));
    EXPECT_EQ(date.vartype(), VT_DATE);
    EXPECT_EQ(date.systemtime().year, 2004);
    // A date before year 1 becomes VT_EMPTY, not an error.
    EXPECT_EQ(value(VT_DATE, 10, bytes({53, 100, 1, 1, 1, 1, 1})).vartype(), VT_EMPTY);
    try {
        // Eight bytes is no valid DATE size, so it throws.
        value(VT_DATE, 10, bytes({120, 104, 5, 6, 8, 9, 10, 11}));
        FAIL();
    } catch (const tk_exception& e) {
        EXPECT_EQ(e.text(), "Can't read record. Date error.");
        EXPECT_EQ(e.level(), 1);
    }
    // Empty text stays an empty string and does not become VT_EMPTY as an empty number does.
    ole_variant empty_text = value(VT_BSTR, 4, "");
    EXPECT_EQ(empty_text.vartype(), VT_BSTR);
    EXPECT_EQ(empty_text.bstr(), u"");
    // Kind 14 also accepts the 7-byte form with no fraction.
    EXPECT_EQ(value(VT_DATE, 14, bytes({120, 104, 5, 6, 8, 9, 10})).systemtime().second, 9);
    // A TIMESTAMP(9) keeps its nanoseconds, and prints them.
    ole_variant ts = value(VT_DATE, 14, bytes({120, 122, 6, 2, 9, 46, 41, 0x07, 0x5B, 0xCD, 0x15}));
    EXPECT_EQ(ts.nanoseconds(), 123456789u);
    EXPECT_EQ(ts.to_string(), "2022-06-02 08:45:40.123456789");
}

// BINARY_FLOAT and BINARY_DOUBLE bytes as Oracle stores them: big-endian IEEE bits with the sign
// bit flipped for a non-negative value and every bit inverted for a negative one.
TEST(ColumnValue, BinaryFloatAndDoubleFromTheirSortableBytes) {
    struct float_case {
        std::string bytes;
        float value;
    };
    const float_case floats[] = {
        {bytes({0xBF, 0xC0, 0x00, 0x00}), 1.5f},
        {bytes({0x40, 0x3F, 0xFF, 0xFF}), -1.5f},
        {bytes({0x80, 0x00, 0x00, 0x00}), 0.0f},
        {bytes({0x7F, 0xFF, 0xFF, 0xFF}), -0.0f},
        {bytes({0xFF, 0x80, 0x00, 0x00}), std::numeric_limits<float>::infinity()},
        {bytes({0x80, 0x00, 0x00, 0x01}), std::numeric_limits<float>::denorm_min()},
    };
    for (const float_case& c : floats) {
        ole_variant v = value(VT_R4, ora_kind_binary_float, c.bytes);
        ASSERT_EQ(v.vartype(), VT_R4) << c.value;
        // Bits are compared, not values, so 0.0 and -0.0 are told apart; NaN is checked on its own
        // because it never equals itself.
        EXPECT_EQ(std::bit_cast<uint32_t>(v.r4()), std::bit_cast<uint32_t>(c.value)) << c.value;
    }
    ole_variant nan = value(VT_R4, ora_kind_binary_float, bytes({0xFF, 0xC0, 0x00, 0x00}));
    EXPECT_TRUE(std::isnan(nan.r4()));
    struct double_case {
        std::string bytes;
        double value;
    };
    const double_case doubles[] = {
        {bytes({0xBF, 0xF8, 0, 0, 0, 0, 0, 0}), 1.5},
        {bytes({0x3F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), -2.0},
        {bytes({0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), -0.0},
        {bytes({0x00, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
         -std::numeric_limits<double>::infinity()},
    };
    for (const double_case& c : doubles) {
        ole_variant v = value(VT_R8, ora_kind_binary_double, c.bytes);
        ASSERT_EQ(v.vartype(), VT_R8) << c.value;
        EXPECT_EQ(std::bit_cast<uint64_t>(v.r8()), std::bit_cast<uint64_t>(c.value)) << c.value;
    }
    // A zero-length value holds no number, as for NUMBER; any other size is a damaged row.
    EXPECT_EQ(value(VT_R8, ora_kind_binary_double, "").vartype(), VT_EMPTY);
    // Size errors name the byte count found and the one expected.
    try {
        value(VT_R4, ora_kind_binary_float, bytes({0xBF, 0xC0, 0, 0, 0}));
        FAIL();
    } catch (const tk_exception& e) {
        EXPECT_EQ(e.text(), "Can't read record. A BINARY_FLOAT value has 5 bytes instead of 4.");
        EXPECT_EQ(e.level(), 0);
    }
    try {
        value(VT_R8, ora_kind_binary_double, bytes({0xBF, 0xC0, 0, 0}));
        FAIL();
    } catch (const tk_exception& e) {
        EXPECT_EQ(e.text(), "Can't read record. A BINARY_DOUBLE value has 4 bytes instead of 8.");
        EXPECT_EQ(e.level(), 0);
    }
}

// RAW is binary: upper-case hexadecimal text, whatever the bytes.
TEST(ColumnValue, RawBytesBecomeUpperCaseHexadecimal) {
    // Each byte gives two upper-case hex digits: 00 FF 0A C3 becomes "00FF0AC3".
    EXPECT_EQ(value(VT_BSTR, ora_kind_raw, bytes({0x00, 0xFF, 0x0A, 0xC3})).bstr(), u"00FF0AC3");
    // An empty RAW is an empty string, not VT_EMPTY.
    ole_variant empty = value(VT_BSTR, ora_kind_raw, "");
    EXPECT_EQ(empty.vartype(), VT_BSTR);
    EXPECT_EQ(empty.bstr(), u"");
}

// A Data Pump RAW value split over two row pieces is put together before it becomes hexadecimal.
TEST(ColumnValue, RawValueSplitOverDataPumpPieces) {
    decoder_fixture f;
    f.decoder = create_row_decoder(1, "");
    f.col(ora_kind_number, VT_I4).col(ora_kind_raw, VT_BSTR, 8);
    // First piece (08), its last value goes on (01): 2 values; last piece (04) that continues the
    // value (02): 1 value.
    const std::string row = bytes({0x09, 2, 2, 0xC1, 0x02, 2, 0x00, 0xFF, 0x06, 1, 2, 0xAB, 0x10});
    ora_memory_source s(row);
    // The length limit is the whole row, and the position must end there too, after both pieces.
    auto record = f.decoder->get_record(s, f.columns, row.size());
    ASSERT_EQ(record->size(), 2u);
    EXPECT_EQ((*record)[0].i4(), 1);
    // "00FF" from the first piece and "AB10" from the second, joined before conversion.
    EXPECT_EQ((*record)[1].bstr(), u"00FFAB10");
    EXPECT_EQ(s.position(), row.size());
}

TEST(RowDecoder, NullEmptyAndPlainValues) {
    decoder_fixture f;
    f.col(4, VT_BSTR).col(4, VT_BSTR).col(4, VT_BSTR);
    // FE FF means NULL, a length of 0 means empty text, then 3 and "abc"; the le(0) after it is
    // the row trailer and FF FF marks the end of the data.
    std::string row = le(0xFFFE) + le(0) + le(3) + "abc" + le(0) + le(0xFFFF);
    ora_memory_source s(row);
    auto record = f.decoder->get_record(s, f.columns, row.size());
    ASSERT_EQ(record->size(), 3u);
    EXPECT_TRUE((*record)[0].is_empty());
    EXPECT_EQ((*record)[1].bstr(), u"");
    EXPECT_EQ((*record)[2].bstr(), u"abc");
    EXPECT_EQ((*record)[2].name(), u"C2");
    // check_for_eof sees FF FF without consuming it, so the position stays two bytes short of the
    // end.
    EXPECT_TRUE(f.decoder->check_for_eof(s));
    EXPECT_EQ(s.position(), row.size() - 2);
}

TEST(RowDecoder, ALengthPastTheLimitIsAnEofError) {
    decoder_fixture f;
    f.col(4, VT_BSTR);
    std::string row = le(50) + "abc" + le(0);
    // Whether the limit cuts the row short (7) or the data itself runs out (1000), the error is
    // the same.
    for (uint64_t limit : {uint64_t{7}, uint64_t{1000}}) {
        ora_memory_source s(row);
        try {
            f.decoder->get_record(s, f.columns, limit);
            FAIL();
        } catch (const tk_exception& e) {
            EXPECT_EQ(e.text(), "Can't read record. EOF reached");
            EXPECT_EQ(e.level(), 0);
        }
    }
}

TEST(RowDecoder, ChunkedLongRawReadAndSkipEndAtTheSamePlace) {
    const std::string with_terminator =
        le(0xFFFD) + le(4) + "abcd" + le(4) + "efgh" + le(2) + "ij" + le(0) + "Z";
    const std::string with_zero = le(0xFFFD) + le(4) + "abcd" + le(4) + "efgh" + le(0) + "Z";
    for (const auto& [data, length] : {std::pair{with_terminator, 10u}, std::pair{with_zero, 8u}}) {
        decoder_fixture f;
        f.col(9, VT_BLOB, 0);
        ora_memory_source a(data);
        uint16_t s = 0;
        // The marker is read first and passed in, as a row decoder would have read it.
        a.read_u16le(s);
        ole_variant v = f.decoder->get_long_raw_value(a, s);
        EXPECT_EQ(v.binary_size(), length);
        EXPECT_EQ(a.position(), data.size() - 1);
        // The same value as a row's only column, then the row trailer: decoding the row and
        // passing it over both end after the trailer.
        const std::string row = data.substr(0, data.size() - 1) + le(0);
        // Two sources over the same bytes, so reading the row and skipping it can be compared.
        ora_memory_source read(row + "Z"), skipped(row + "Z");
        auto record = f.decoder->get_record(read, f.columns, row.size() + 1);
        EXPECT_EQ((*record)[0].binary_size(), length);
        f.decoder->skip_row(skipped, f.columns);
        EXPECT_EQ(read.position(), row.size());
        EXPECT_EQ(skipped.position(), row.size());
    }
}

TEST(RowDecoder, LobEntries) {
    auto decoder = create_row_decoder(11, "");
    {
        // A zero length gives an empty value: binary for VT_EMPTY, an empty string for VT_BSTR.
        ora_memory_source s(le(0));
        ole_variant blob = decoder->get_blob_value(s, VT_EMPTY, 0);
        EXPECT_TRUE(blob.is_binary());
        EXPECT_EQ(blob.binary_size(), 0u);
    }
    {
        ora_memory_source s(le(0));
        ole_variant clob = decoder->get_blob_value(s, VT_BSTR, 178);
        EXPECT_EQ(clob.vartype(), VT_BSTR);
        EXPECT_EQ(clob.bstr(), u"");
    }
    {
        // The FC FF marker and 8 bytes, then pieces of 3, 3 and 1 bytes: 7 in all, and the whole
        // entry is consumed.
        std::string entry = le(0xFFFC) + std::string(8, 'x') + le(3) + "abc" + le(3) + "def" + le(1) + "g";
        ora_memory_source s(entry);
        EXPECT_EQ(decoder->get_blob_value(s, VT_EMPTY, 0).binary_size(), 7u);
        EXPECT_EQ(s.position(), entry.size());
        // After a row of one BLOB column (locator, trailer) the entry is passed over whole.
        decoder_fixture f;
        f.col(6, VT_BLOB, 0);
        // A 4-byte locator, the trailer, then the LOB entry that follows the row; skipping the row
        // must also pass over the entry.
        const std::string row = le(4) + "LOC1" + le(0) + entry;
        ora_memory_source t(row + le(0xFFFF));
        f.decoder->skip_row(t, f.columns);
        EXPECT_EQ(t.position(), row.size());
        EXPECT_TRUE(f.decoder->check_for_eof(t));
    }
    {
        std::string entry = le(0xFFFA) + le(0xFFFA) + le(7) + "zz" + le(2) + "ab" + le(1) + "c";
        ora_memory_source s(entry);
        // Only 3 bytes are counted, yet the source still ends after the whole entry.
        EXPECT_EQ(decoder->get_blob_value(s, VT_EMPTY, 0).binary_size(), 3u);
        EXPECT_EQ(s.position(), entry.size());
    }
    {
        std::string utf16 = le(4) + bytes({0x00, 0x41, 0x30, 0x42});
        ora_memory_source s(utf16);
        // Under 873 the four bytes are read as two big-endian 16-bit units: 0041 and 3042.
        EXPECT_EQ(decoder->get_blob_value(s, VT_BSTR, 873).bstr(), u"Aあ");
    }
}

TEST(RowDecoder, ClobsFollowTheRowWithTheirHeaderCharset) {
    decoder_fixture f;
    f.col(1, VT_I2).col(7, VT_BSTR, 0).col(6, VT_BLOB, 0);
    // Column header: 3 columns: NUMBER, CLOB (id 873, form 1), BLOB; W = 3 entries, flag 0.
    std::string header = le(3) + le(2) + le(22) + le(112) + le(86) + le(873) + le(1) + le(113) +
                         le(86) + le(3) + le(0) + bytes({0, 0, 0}) + bytes({2, 'C', '1', 0, 0}) +
                         bytes({0, 0, 0});
    // NUMBER 1, the CLOB's locator, FE FF for the NULL BLOB, then after the row the CLOB's 4
    // bytes, which the header's charset makes "Hi".
    std::string row = le(2) + bytes({0xC1, 0x02}) + le(4) + "LOC1" + le(0xFFFE) + le(1) +
                      le(4) + bytes({0x00, 0x48, 0x00, 0x69});
    ora_memory_source s(header + row + le(0xFFFF));
    f.decoder->read_column_header(s, f.columns);
    // The charset comes from the column header, not from the column as it was made.
    EXPECT_EQ(f.columns[1]->charset_id(), 873);
    EXPECT_EQ(f.decoder->no_lob_tail(), 0);
    auto record = f.decoder->get_record(s, f.columns, 10000);
    EXPECT_EQ((*record)[0].i2(), 1);
    EXPECT_EQ((*record)[1].bstr(), u"Hi");
    EXPECT_EQ((*record)[1].size(), 0);
    EXPECT_TRUE((*record)[2].is_empty());
    EXPECT_TRUE(f.decoder->check_for_eof(s));
}

TEST(RowDecoder, FlagWordOneMeansRowsWithoutTrailer) {
    decoder_fixture f;
    f.col(4, VT_BSTR).col(7, VT_BSTR, 0);
    std::string row = le(1) + "a" + le(2) + "LC" + le(2) + "xy";
    std::string two = row + row + le(0xFFFF);
    // With the flag at 1, CLOB data follows its locator directly and rows have no trailer: the
    // first row ends exactly at row.size().
    f.decoder->set_no_lob_tail(1);
    ora_memory_source s(two);
    auto first = f.decoder->get_record(s, f.columns, two.size());
    EXPECT_EQ((*first)[1].bstr(), u"xy");
    EXPECT_EQ(s.position(), row.size());
    ora_memory_source t(two);
    f.decoder->skip_row(t, f.columns);
    EXPECT_EQ(t.position(), row.size());
}

TEST(RowDecoder, Version806HasNoTrailerAndLaterVersionsDo) {
    // The version text decides whether rows end with a trailer.
    auto v806 = create_row_decoder(8, "EXPORT:V08.00.06");
    auto v817 = create_row_decoder(8, "EXPORT:V08.01.07");
    EXPECT_FALSE(v806->has_row_trailer());
    EXPECT_TRUE(v817->has_row_trailer());
    EXPECT_EQ(static_cast<ora_dump_reader_th8&>(*v806).patch(), 6);
    // These versions all get a decoder; the ones below get none.
    for (int v : {9, 10, 11, 12, 18, 19, 21, 23}) EXPECT_NE(create_row_decoder(v, ""), nullptr) << v;
    for (int v : {0, 3, 5, 6}) EXPECT_EQ(create_row_decoder(v, ""), nullptr) << v;
}

}  // namespace

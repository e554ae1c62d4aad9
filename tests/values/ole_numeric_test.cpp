// The exact decimal number of NUMBER values (VT_NUMERIC): text in and out, integers, doubles, and
// the value's conversions; and dates that carry the fraction of their second.
#include "values/ole_numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "values/ole_date.h"
#include "values/ole_type_exception.h"
#include "values/ole_variant.h"

namespace {

// Checks the exact decimal NUMBER value from several sides: parsing text and printing it back, in
// plain and scientific form, exact and rounded integer reading, double and float reading, its
// behaviour inside an ole_variant, and date printing with a nanosecond fraction. round_trip turns
// a parse into one comparable string. It gives "overflow" or "mismatch" for the two failure codes
// it tells apart, so one table holds good and bad input together. sci expects a valid text and
// prints it into a stack buffer of ole_numeric::text_max chars, building the string from the
// returned length.
std::string round_trip(const char* text) {
    ole_numeric n;
    const ole_hresult hr = ole_numeric_from_str(text, n);
    if (hr == OLE_DISP_E_OVERFLOW) return "overflow";
    if (hr != OLE_S_OK) return "mismatch";
    return ole_numeric_to_string(n);
}

std::string sci(const char* text) {
    ole_numeric n;
    EXPECT_EQ(ole_numeric_from_str(text, n), OLE_S_OK) << text;
    char out[ole_numeric::text_max];
    return std::string(out, ole_numeric_to_sci_chars(n, out));
}

TEST(OleNumeric, TextInAndOut) {
    // The table covers sign and zero normalisation ("-0.000" prints "0"), dropped leading and
    // trailing zeros, blanks and an exponent, and the exponent limits: 1E-130 prints as 129 zeros
    // after the point then 1, and 9.99e125 as 999 then 123 zeros. Up to 40 significant digits
    // parse. The 41-digit and 50-digit texts overflow. Exponents of 400 either way overflow rather
    // than turning into zero or infinity.
    const std::pair<const char*, std::string> cases[] = {
        {"0", "0"},
        {"-0.000", "0"},
        {"007", "7"},
        {"12.50", "12.5"},
        {"-0.001", "-0.001"},
        {" +1.5e3 ", "1500"},
        {"1E-130", "0." + std::string(129, '0') + "1"},
        {"9.99e125", "999" + std::string(123, '0')},
        {"1234567890123456789012345678901234567890e-10",
         "123456789012345678901234567890.123456789"},
        {"12345678901234567890123456789012345678901234567890e-10", "overflow"},
        // 40 digits, then only zeros: they raise the exponent.
        {"1234567890123456789012345678901234567890000", "1234567890123456789012345678901234567890000"},
        {"12345678901234567890123456789012345678901", "overflow"},
        {"1e400", "overflow"},
        {"1e-400", "overflow"},
        {"", "mismatch"},
        {"1.2.3", "mismatch"},
        {"12abc", "mismatch"},
        {"e5", "mismatch"},
        {"1e", "mismatch"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(round_trip(text), expected) << text;
    // Scientific form has one digit before the point, no trailing zeros, an upper-case E and no
    // plus sign; zero prints as 0E0.
    EXPECT_EQ(sci("1.25e2"), "1.25E2");
    EXPECT_EQ(sci("-1e-130"), "-1E-130");
    EXPECT_EQ(sci("0"), "0E0");
    EXPECT_EQ(sci("91022806116"), "9.1022806116E10");
}

TEST(OleNumeric, IntegersOnlyWhenExactAndRoundingByTheOleRule) {
    ole_numeric n;
    int64_t i = 0;
    uint64_t u = 0;
    // INT64_MIN reads exactly. One more than INT64_MAX fails the signed reading but fits the
    // unsigned one. 2.5 fails ole_numeric_to_i8 because that reading succeeds only for whole
    // values.
    ASSERT_EQ(ole_numeric_from_str("-9223372036854775808", n), OLE_S_OK);
    ASSERT_TRUE(ole_numeric_to_i8(n, i));
    EXPECT_EQ(i, INT64_MIN);
    ASSERT_EQ(ole_numeric_from_str("9223372036854775808", n), OLE_S_OK);
    EXPECT_FALSE(ole_numeric_to_i8(n, i));
    ASSERT_TRUE(ole_numeric_to_ui8(n, u));
    EXPECT_EQ(u, 9223372036854775808ULL);
    ASSERT_EQ(ole_numeric_from_str("2.5", n), OLE_S_OK);
    EXPECT_FALSE(ole_numeric_to_i8(n, i));
    // ole_numeric_round_to_i8 sends halves to the even neighbour (2.5 to 2, 3.5 to 4, -2.5 to -2),
    // and anything past the half, even by 1e-7, goes up, so 2.5000001 gives 3.
    const std::pair<const char*, int64_t> rounded[] = {
        {"2.5", 2}, {"3.5", 4}, {"-2.5", -2}, {"2.5000001", 3}, {"0.4", 0}, {"0.005", 0},
        {"-0.6", -1}, {"1e3", 1000}};
    for (const auto& [text, expected] : rounded) {
        ASSERT_EQ(ole_numeric_from_str(text, n), OLE_S_OK);
        ASSERT_EQ(ole_numeric_round_to_i8(n, i), OLE_S_OK) << text;
        EXPECT_EQ(i, expected) << text;
    }
    // 1e20 exceeds INT64_MAX (about 9.22e18), so rounding reports overflow instead of a wrapped
    // value.
    ASSERT_EQ(ole_numeric_from_str("1e20", n), OLE_S_OK);
    EXPECT_EQ(ole_numeric_round_to_i8(n, i), OLE_DISP_E_OVERFLOW);
}

TEST(OleNumeric, DoublesAreCorrectlyRounded) {
    ole_numeric n;
    // Each result must equal the double the compiler makes of the same literal, which holds only
    // if the conversion rounds correctly from the exact decimal; the values reach both exponent
    // limits of the type.
    ASSERT_EQ(ole_numeric_from_str("1.7199999935925006", n), OLE_S_OK);
    EXPECT_EQ(ole_numeric_to_r8(n), 1.7199999935925006);
    ASSERT_EQ(ole_numeric_from_str("0.1", n), OLE_S_OK);
    EXPECT_EQ(ole_numeric_to_r8(n), 0.1);
    EXPECT_EQ(ole_numeric_to_r4(n), 0.1f);
    ASSERT_EQ(ole_numeric_from_str("9.99e125", n), OLE_S_OK);
    EXPECT_EQ(ole_numeric_to_r8(n), 9.99e125);
    ASSERT_EQ(ole_numeric_from_str("-1e-130", n), OLE_S_OK);
    EXPECT_EQ(ole_numeric_to_r8(n), -1e-130);
    // 1e300 is beyond float range, and the float reading gives infinity rather than failing.
    ASSERT_EQ(ole_numeric_from_str("1e300", n), OLE_S_OK);
    EXPECT_EQ(ole_numeric_to_r4(n), std::numeric_limits<float>::infinity());
}

TEST(OleNumeric, TheValueConvertsExactlyOrSaysWhy) {
    ole_numeric n;
    // n has 29 significant digits, more than a double holds, so each printed and converted form
    // below shows whether the value stayed exact.
    ASSERT_EQ(ole_numeric_from_str("-1234567890.1234567890123456789", n), OLE_S_OK);
    ole_numeric big;
    ASSERT_EQ(ole_numeric_from_str("91022806116.5", big), OLE_S_OK);
    const ole_variant v(n);
    EXPECT_EQ(v.vartype(), VT_NUMERIC);
    EXPECT_EQ(v.to_string(), "-1234567890.1234567890123456789");
    EXPECT_EQ(v.to_wstring(), u"-1234567890.1234567890123456789");
    ole_variant copy = v;
    EXPECT_TRUE(copy.numeric() == v.numeric());
    copy.change_type(VT_BSTR);
    EXPECT_EQ(copy.bstr(), u"-1234567890.1234567890123456789");
    copy = v;
    copy.change_type(VT_DECIMAL);  // 28 digits after the point at most: rounded by the OLE rule
    EXPECT_EQ(copy.to_string(), "-1234567890.1234567890123456789");
    // 91022806116 is about 9.1e10, beyond 32 bits, so narrowing to VT_I4 raises, while to_long
    // further down just gives 0.
    copy = ole_variant(big);
    EXPECT_THROW(copy.change_type(VT_I4), ole_type_exception);
    copy = ole_variant(static_cast<long long>(-91022806116LL));
    copy.change_type(VT_NUMERIC);
    EXPECT_EQ(copy.to_string(), "-91022806116");
    copy = ole_variant(0.1);
    copy.change_type(VT_NUMERIC);
    EXPECT_EQ(copy.to_string(), "0.1");  // the shortest text of the double
    // NaN has no decimal value, so the change raises.
    copy = ole_variant(std::numeric_limits<double>::quiet_NaN());
    EXPECT_THROW(copy.change_type(VT_NUMERIC), ole_type_exception);
    EXPECT_EQ(ole_variant::from_string("1e-130", VT_NUMERIC).vartype(), VT_NUMERIC);
    EXPECT_EQ(ole_variant(big).to_long(), 0);  // beyond 32 bits
    EXPECT_EQ(ole_variant(n).to_long(), -1234567890);
    EXPECT_TRUE(ole_variant(n).to_bool());
}

TEST(OleDateFraction, PrintedCutNeverRounded) {
    const ole_systemtime t = ole_make_systemtime(2022, 6, 2, 8, 45, 40);
    const ole_systemtime midnight = ole_make_systemtime(2022, 6, 2);
    char text[ole_date::text_max];
    auto print = [&](const ole_systemtime& time, uint32_t ns, int digits) {
        return std::string(text, ole_date::to_chars(time, ns, digits, text));
    };
    // The fraction is cut to the digits asked for, never rounded: 999999999 ns at 6 digits gives
    // .999999 with no carry into the next second. Trailing zeros go, so 500000000 at 3 digits
    // prints .5, and 400 ns at 6 digits cuts to nothing and prints no fraction.
    EXPECT_EQ(print(t, 346906000, 6), "2022-06-02 08:45:40.346906");
    EXPECT_EQ(print(t, 999999999, 6), "2022-06-02 08:45:40.999999");
    EXPECT_EQ(print(t, 999999999, 0), "2022-06-02 08:45:40");
    EXPECT_EQ(print(t, 123456789, 9), "2022-06-02 08:45:40.123456789");
    EXPECT_EQ(print(t, 500000000, 3), "2022-06-02 08:45:40.5");
    EXPECT_EQ(print(t, 400, 6), "2022-06-02 08:45:40");
    // A midnight time prints as the date alone only when the fraction is zero too; 1000 ns forces
    // the full time.
    EXPECT_EQ(print(midnight, 0, 6), "2022-06-02");
    EXPECT_EQ(print(midnight, 1000, 6), "2022-06-02 00:00:00.000001");
    // The variant keeps the nanoseconds beside its record. The record's milliseconds hold the cut
    // 346, and both text forms show six digits.
    const ole_variant v(t, 346906000);
    EXPECT_EQ(v.nanoseconds(), 346906000u);
    EXPECT_EQ(v.systemtime().milliseconds, 346);
    EXPECT_EQ(v.to_string(), "2022-06-02 08:45:40.346906");
    ole_variant copy = v;
    copy.change_type(VT_BSTR);
    EXPECT_EQ(copy.bstr(), u"2022-06-02 08:45:40.346906");
}

}  // namespace

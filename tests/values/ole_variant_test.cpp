// ole_variant: construction, copies and moves, printed forms, parsing, byte arrays, GUIDs.
#include "values/ole_variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/values/values_test_support.h"
#include "toolkit/tk_exception.h"
#include "values/ole_date.h"

namespace {

// Checks ole_variant on its own: each constructor's tag, reads of a slot of another tag, narrow
// and wide text, dates as record and number, deep copies, moves, printed forms, the cap on
// byte-array text, byte-array handling, to_long and to_bool, parsing by from_string and
// from_wstring, and GUIDs taken from text by ole_guid_extractor. A date keeps its calendar record
// beside its OLE number and prints from the record. Each printed form comes out alike through
// to_string, to_wstring and append_string. from_string parses each tag its own way: bad text gives
// zero for some tags and an empty value for others, while VT_INT, VT_UINT and VT_ERROR raise
// ole_type_exception.
TEST(OleVariant, ConstructorsGiveTheirTags) {
    EXPECT_EQ(ole_variant().vartype(), VT_EMPTY);
    EXPECT_EQ(ole_variant(true).vartype(), VT_BOOL);
    EXPECT_EQ(ole_variant(true).boolean(), -1);
    EXPECT_EQ(ole_variant(false).boolean(), 0);
    EXPECT_EQ(ole_variant(static_cast<signed char>(-5)).vartype(), VT_I1);
    EXPECT_EQ(ole_variant(static_cast<unsigned char>(200)).vartype(), VT_UI1);
    EXPECT_EQ(ole_variant(static_cast<short>(-5)).vartype(), VT_I2);
    EXPECT_EQ(ole_variant(static_cast<unsigned short>(5)).vartype(), VT_UI2);
    EXPECT_EQ(ole_variant(5).vartype(), VT_I4);
    EXPECT_EQ(ole_variant(5u).vartype(), VT_UI4);
    EXPECT_EQ(ole_variant(int64_t{-5}).vartype(), VT_I8);
    EXPECT_EQ(ole_variant(-5LL).i8(), -5);
    EXPECT_EQ(ole_variant(uint64_t{5}).vartype(), VT_UI8);
    EXPECT_EQ(ole_variant(5ULL).ui8(), 5u);
    EXPECT_EQ(ole_variant(1.5f).vartype(), VT_R4);
    EXPECT_EQ(ole_variant(1.5).vartype(), VT_R8);
    EXPECT_EQ(ole_variant(ole_currency{15000}).vartype(), VT_CY);
    EXPECT_EQ(ole_variant(ole_currency{15000}).currency().int64, 15000);
    EXPECT_EQ(ole_variant(decimal_of("1.5")).vartype(), VT_DECIMAL);
    EXPECT_EQ(ole_variant(u"text").vartype(), VT_BSTR);
    EXPECT_EQ(ole_variant("text").vartype(), VT_BSTR);
    EXPECT_EQ(ole_variant(std::string("text")).bstr(), u"text");
    EXPECT_EQ(ole_variant(std::vector<uint8_t>{1, 2}).vartype(), VT_ARRAY_UI1);
    const uint8_t bytes[] = {9, 8, 7};
    EXPECT_EQ(ole_variant(sizeof bytes, bytes).binary_size(), 3u);
}

TEST(OleVariant, SlotsAndRecordsOfOtherTagsReadAsZero) {
    // Each accessor reads only its own tag. Asked of a VT_I4, the 64-bit slots, date record and
    // number, text, bytes and DECIMAL all give zero or empty, and a text reads 0 through i4 and
    // r8.
    ole_variant v(42);
    EXPECT_EQ(v.i8(), 0);
    EXPECT_EQ(v.ui8(), 0u);
    EXPECT_EQ(v.systemtime(), ole_systemtime{});
    EXPECT_EQ(v.date(), 0.0);
    EXPECT_TRUE(v.bstr().empty());
    EXPECT_TRUE(v.binary().empty());
    EXPECT_TRUE(v.decimal().is_zero());
    ole_variant text(u"abc");
    EXPECT_EQ(text.i4(), 0);
    EXPECT_EQ(text.r8(), 0.0);
}

TEST(OleVariant, WideAndNarrowTextConstruction) {
    // A u16string_view keeps every code unit, embedded NUL included, but the printed forms stop at
    // the first NUL. A char16_t pointer stops at the NUL, and nullptr gives empty text. A narrow
    // string_view is cut at its NUL, unlike the wide view. Narrow text is taken as UTF-8 and
    // prints back as the same bytes.
    const char16_t with_nul[] = {u'a', 0, u'b'};
    ole_variant all(std::u16string_view(with_nul, 3));
    EXPECT_EQ(all.bstr().size(), 3u);   // all code units kept
    EXPECT_EQ(all.to_wstring(), u"a");  // the text up to the first NUL
    EXPECT_EQ(all.to_string(), "a");
    EXPECT_EQ(ole_variant(static_cast<const char16_t*>(with_nul)).bstr(), u"a");
    EXPECT_EQ(ole_variant(static_cast<const char16_t*>(nullptr)).bstr(), u"");
    EXPECT_EQ(ole_variant(std::string_view("x\0y", 3)).bstr(), u"x");
    ole_variant umlaut(
        "Gr\xC3\xBC\xC3\x9F"
        "e");
    EXPECT_EQ(umlaut.bstr(), u"Gr\u00fc\u00dfe");
    EXPECT_EQ(umlaut.to_string(),
              "Gr\xC3\xBC\xC3\x9F"
              "e");
}

TEST(OleVariant, DateKeepsItsRecordAndNumber) {
    ole_variant v(ole_make_systemtime(2004, 5, 6, 12));
    EXPECT_EQ(v.vartype(), VT_DATE);
    EXPECT_EQ(v.systemtime(), ole_make_systemtime(2004, 5, 6, 12));
    // 38113.5 is noon of 2004-05-06, counted in days from the OLE zero day 1899-12-30. Before that
    // day the whole part counts back while the fraction still adds the time, so 06:00 on
    // 1899-12-29 is -1.25, not -0.75.
    EXPECT_DOUBLE_EQ(v.date(), 38113.5);
    EXPECT_EQ(v.to_string(), "2004-05-06 12:00:00");
    ole_variant before(ole_make_systemtime(1899, 12, 29, 6));
    EXPECT_DOUBLE_EQ(before.date(), -1.25);
    // A record that OLE rejects is still a date and prints from its record.
    ole_variant month_zero(ole_make_systemtime(2004, 0, 6, 7, 8, 9));
    EXPECT_EQ(month_zero.vartype(), VT_DATE);
    EXPECT_EQ(month_zero.date(), 0.0);
    EXPECT_EQ(month_zero.to_string(), "2004-00-06 07:08:09");
    // A record with a zero date and a time prints the zero date in full, while a midnight time
    // prints the date alone.
    ole_variant time_only(ole_make_systemtime(0, 0, 0, 12, 30, 46));
    EXPECT_EQ(time_only.to_string(), "0000-00-00 12:30:46");
    ole_variant midnight(ole_make_systemtime(2004, 5, 6));
    EXPECT_EQ(midnight.to_string(), "2004-05-06");
}

TEST(OleVariant, CopiesAreDeep) {
    // Each tag is copied by construction, assigned over a text, and assigned to itself through a
    // reference, and each must keep its value.
    const ole_variant values[] = {
        ole_variant(),
        ole_variant(true),
        ole_variant(static_cast<short>(-3)),
        ole_variant(70000),
        ole_variant(int64_t{-1234567890123}),
        ole_variant(uint64_t{18446744073709551615u}),
        ole_variant(0.1f),
        ole_variant(2.5),
        ole_variant(ole_currency{-15000}),
        ole_variant(decimal_of("-79228162514264337593543950335")),
        ole_variant(ole_make_systemtime(2004, 5, 6, 7, 8, 9)),
        ole_variant(u"a long text that does not fit the small-string buffer"),
        ole_variant(std::vector<uint8_t>{0x00, 0xAB, 0x10}),
    };
    for (const ole_variant& original : values) {
        ole_variant copy(original);
        EXPECT_EQ(copy.vartype(), original.vartype());
        EXPECT_EQ(copy.to_string(), original.to_string());
        ole_variant assigned(u"previous");
        assigned = original;
        EXPECT_EQ(assigned.vartype(), original.vartype());
        EXPECT_EQ(assigned.to_string(), original.to_string());
        ole_variant self(original);
        const ole_variant& alias = self;
        self = alias;
        EXPECT_EQ(self.to_string(), original.to_string());
    }
    ole_variant text(u"first value");
    ole_variant copy(text);
    // Changing the source after copying must not reach the copy, for text and bytes alike, and the
    // byte copy also keeps its tag.
    text.attach_wstring(u"changed");
    EXPECT_EQ(copy.bstr(), u"first value");
    ole_variant bytes(std::vector<uint8_t>{1, 2, 3});
    ole_variant bytes_copy(bytes);
    bytes.binary_data()[0] = 9;
    EXPECT_EQ(bytes_copy.binary()[0], 1);
    EXPECT_EQ(bytes_copy.vartype(), VT_ARRAY_UI1);
}

TEST(OleVariant, MovesHandOverAndLeaveEmpty) {
    ole_variant text(u"a long text that does not fit the small-string buffer");
    // The moved-to variant holds the very same text buffer, and the source is left VT_EMPTY and
    // prints "".
    const char16_t* buffer = text.bstr().data();
    ole_variant moved(std::move(text));
    EXPECT_EQ(moved.bstr().data(), buffer);  // no copy of the text
    EXPECT_EQ(text.vartype(), VT_EMPTY);
    EXPECT_EQ(text.to_string(), "");

    // A moved-in vector keeps its storage, and move assignment passes it on over an I4.
    std::vector<uint8_t> data(1000, 0x5A);
    const uint8_t* bytes = data.data();
    ole_variant blob(std::move(data));
    EXPECT_EQ(blob.binary().data(), bytes);
    ole_variant target(42);
    target = std::move(blob);
    EXPECT_EQ(target.binary().data(), bytes);
    EXPECT_EQ(blob.vartype(), VT_EMPTY);

    ole_variant number(decimal_of("12.50"));
    ole_variant moved_number(std::move(number));
    EXPECT_EQ(moved_number.to_string(), "12.50");
    EXPECT_EQ(number.vartype(), VT_EMPTY);

    std::vector<ole_variant> row;
    for (int i = 0; i < 100; ++i)
        row.emplace_back(u"value number " + std::u16string(1, u'a' + i % 26));
    std::vector<ole_variant> grown(std::move(row));
    EXPECT_EQ(grown[99].to_string(), "value number v");
    // std::vector moves its elements on reallocation only when the move cannot throw, so these
    // asserts keep a growing row of variants from copying every text.
    static_assert(std::is_nothrow_move_constructible_v<ole_variant>);
    static_assert(std::is_nothrow_move_assignable_v<ole_variant>);
}

TEST(OleVariant, PrintedForms) {
    // Each case is checked three ways: the narrow text, its widened copy (every case is ASCII),
    // and append_string, which must add after the "[" already there. BOOL prints 1, floats use
    // three-digit exponents, CY drops trailing zeros (20000 is "2", -1 is "-0.0001"), and DECIMAL
    // keeps its scale ("0.000").
    const struct {
        ole_variant value;
        const char* text;
    } cases[] = {
        {ole_variant(), ""},
        {ole_variant(static_cast<signed char>(-128)), "-128"},
        {ole_variant(static_cast<unsigned char>(255)), "255"},
        {ole_variant(static_cast<short>(-32768)), "-32768"},
        {ole_variant(static_cast<unsigned short>(65535)), "65535"},
        {ole_variant(-2147483647 - 1), "-2147483648"},
        {ole_variant(4294967295u), "4294967295"},
        {ole_variant(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
        {ole_variant(std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
        {ole_variant(1.5f), "1.500000e+000"},
        {ole_variant(1.5), "1.500000000000000e+000"},
        {ole_variant(-0.001), "-1.000000000000000e-003"},
        {ole_variant(1e300), "1.000000000000000e+300"},
        {ole_variant(true), "1"},
        {ole_variant(false), "0"},
        {ole_variant(ole_currency{15000}), "1.5"},
        {ole_variant(ole_currency{-1}), "-0.0001"},
        {ole_variant(ole_currency{20000}), "2"},
        {ole_variant(decimal_of("1.50")), "1.50"},
        {ole_variant(decimal_of("-0.05")), "-0.05"},
        {ole_variant(decimal_of("0.000")), "0.000"},
        {ole_variant(u"O'Brien"), "O'Brien"},
        {ole_variant(std::vector<uint8_t>{0x00, 0xAB, 0x10}), "0x00AB10"},
        {ole_variant(std::vector<uint8_t>{}), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.to_string(), c.text) << c.value.vartype();
        std::u16string wide(c.text, c.text + std::char_traits<char>::length(c.text));
        EXPECT_EQ(c.value.to_wstring(), wide) << c.value.vartype();
        std::string appended = "[";
        c.value.append_string(appended);
        EXPECT_EQ(appended, std::string("[") + c.text);
    }
}

TEST(OleVariant, TagsWithoutTextPrintNothing) {
    // VT_INT has no printed form, though it holds 12 and to_long reads it.
    ole_variant v = ole_variant::from_string("12", VT_INT);
    EXPECT_EQ(v.vartype(), VT_INT);
    EXPECT_EQ(v.i4(), 12);
    EXPECT_EQ(v.to_string(), "");
    EXPECT_EQ(v.to_long(), 12);
}

TEST(OleVariant, ByteArrayTextIsCapped) {
    // The text is capped at 655360 hex digits after "0x", which is 327680 bytes. The last byte
    // printed is number 327679, whose low byte 255 prints as FF, and the rest of the 400000 bytes
    // is left out. Wide text is capped the same way.
    std::vector<uint8_t> bytes(400000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    ole_variant v(std::move(bytes));
    std::string text = v.to_string();
    ASSERT_EQ(text.size(), 2u + 655360u);
    EXPECT_EQ(text.substr(0, 8), "0x000102");
    EXPECT_EQ(text.substr(text.size() - 2), "FF");  // byte 327,679
    std::u16string wide = v.to_wstring();
    EXPECT_EQ(wide.size(), 2u + 655360u);
    EXPECT_EQ(wide.substr(0, 4), u"0x00");
}

TEST(OleVariant, SafeArrays) {
    // allocate_safe_array replaces the double with a zero-filled byte array. Resizing keeps the
    // leading bytes, filling with zeros when it grows and cutting when it shrinks.
    ole_variant v(3.5);
    v.allocate_safe_array(4);
    EXPECT_EQ(v.vartype(), VT_ARRAY_UI1);
    EXPECT_EQ(v.to_string(), "0x00000000");
    v.binary_data()[0] = 0xAA;
    v.allocate_safe_array(6);  // redimension keeps the content
    EXPECT_EQ(v.to_string(), "0xAA0000000000");
    v.allocate_safe_array(1);
    EXPECT_EQ(v.to_string(), "0xAA");
    const uint8_t bytes[] = {1, 2};
    // attach_binary copies from a length and pointer, or takes a vector. A null pointer with
    // length 0 gives an empty array, but with length 3 it raises tk_mail_assertion.
    v.attach_binary(2, bytes);
    EXPECT_EQ(v.to_string(), "0x0102");
    v.attach_binary(std::vector<uint8_t>{3});
    EXPECT_EQ(v.to_string(), "0x03");
    v.attach_binary(0, nullptr);
    EXPECT_EQ(v.vartype(), VT_ARRAY_UI1);
    EXPECT_EQ(v.to_string(), "");
    EXPECT_THROW(v.attach_binary(3, nullptr), tk_mail_assertion);
}

TEST(OleVariant, AttachReplacesAnyContent) {
    ole_variant v(std::vector<uint8_t>{1, 2, 3});
    // attach_string gives only "abc" from the literal, while attach_wstring with a u16string keeps
    // all three code units. Either one replaces a byte array or a DECIMAL.
    v.attach_string("abc\0def");
    EXPECT_EQ(v.vartype(), VT_BSTR);
    EXPECT_EQ(v.bstr(), u"abc");
    v.attach_wstring(std::u16string(u"x\0y", 3));
    EXPECT_EQ(v.bstr().size(), 3u);
    v = ole_variant(decimal_of("1.5"));
    v.attach_wstring(std::u16string(u"moved in"));
    EXPECT_EQ(v.bstr(), u"moved in");
    v.clear();
    EXPECT_EQ(v.vartype(), VT_EMPTY);
}

TEST(OleVariant, ToLongAndToBool) {
    // to_long truncates doubles toward zero, but gives 0 for NaN and for values beyond 32 bits. A
    // 64-bit integer gives its low 32 bits (0x100000005 to 5). A DECIMAL rounds halves to even and
    // gives 0 when out of range. Text and currency raise tk_mail_assertion.
    EXPECT_EQ(ole_variant().to_long(), 0);
    EXPECT_EQ(ole_variant(true).to_long(), -1);
    EXPECT_EQ(ole_variant(static_cast<short>(-7)).to_long(), -7);
    EXPECT_EQ(ole_variant(static_cast<signed char>(-7)).to_long(), -7);
    EXPECT_EQ(ole_variant(static_cast<unsigned char>(200)).to_long(), 200);
    EXPECT_EQ(ole_variant(static_cast<unsigned short>(65535)).to_long(), 65535);
    EXPECT_EQ(ole_variant(-2.9).to_long(), -2);
    EXPECT_EQ(ole_variant(2.9f).to_long(), 2);
    EXPECT_EQ(ole_variant(1e12).to_long(), 0);
    EXPECT_EQ(ole_variant(std::nan("")).to_long(), 0);
    EXPECT_EQ(ole_variant(int64_t{0x100000005}).to_long(), 5);
    EXPECT_EQ(ole_variant(decimal_of("2.5")).to_long(), 2);
    EXPECT_EQ(ole_variant(decimal_of("3.5")).to_long(), 4);
    EXPECT_EQ(ole_variant(decimal_of("1e20")).to_long(), 0);  // VarI4FromDec fails
    EXPECT_THROW(ole_variant(u"1").to_long(), tk_mail_assertion);
    EXPECT_THROW(ole_variant(ole_currency{1}).to_long(), tk_mail_assertion);

    // to_bool is false only for empty and zero. Any nonzero number, 2^40 included, is true, and
    // text raises.
    EXPECT_FALSE(ole_variant().to_bool());
    EXPECT_TRUE(ole_variant(true).to_bool());
    EXPECT_TRUE(ole_variant(static_cast<short>(2)).to_bool());
    EXPECT_FALSE(ole_variant(0.0).to_bool());
    EXPECT_TRUE(ole_variant(0.1).to_bool());
    EXPECT_TRUE(ole_variant(int64_t{1} << 40).to_bool());
    EXPECT_THROW(ole_variant(u"yes").to_bool(), tk_mail_assertion);
}

// A DECIMAL is true whenever it is not zero, also where its 32-bit reading is 0 (below 1, or
// beyond the 32-bit range).
TEST(OleVariant, ToBoolOfADecimalIsTrueWheneverItIsNotZero) {
    EXPECT_TRUE(ole_variant(decimal_of("1e20")).to_bool());
    EXPECT_TRUE(ole_variant(decimal_of("0.3")).to_bool());
    EXPECT_TRUE(ole_variant(decimal_of("-0.0001")).to_bool());
    EXPECT_TRUE(ole_variant(decimal_of("2")).to_bool());
    // "0.00" and "-0" are both zero whatever their scale and sign, so both are false.
    EXPECT_FALSE(ole_variant(decimal_of("0.00")).to_bool());
    EXPECT_FALSE(ole_variant(decimal_of("-0")).to_bool());
}

// VT_INT and VT_UINT read as the 32-bit integers they hold, like VT_I4 and VT_UI4, rather than
// being an internal error.
TEST(OleVariant, ToLongAndToBoolReadIntAndUintAs32BitIntegers) {
    const ole_variant int_value = ole_variant::from_string("-12", VT_INT);
    const ole_variant uint_value = ole_variant::from_string("4294967295", VT_UINT);
    // A VT_UINT zero is the false case, which shows that to_bool reads the held 32 bits rather
    // than only the tag.
    const ole_variant zero = ole_variant::from_string("0", VT_UINT);
    ASSERT_EQ(int_value.vartype(), VT_INT);
    ASSERT_EQ(uint_value.vartype(), VT_UINT);
    EXPECT_EQ(int_value.to_long(), -12);
    EXPECT_EQ(uint_value.to_long(), -1);  // the 32 bits, as for VT_UI4
    EXPECT_TRUE(int_value.to_bool());
    EXPECT_TRUE(uint_value.to_bool());
    EXPECT_FALSE(zero.to_bool());
}

TEST(OleVariantFromString, EmptyText) {
    // Empty text gives VT_EMPTY for every tag but VT_BSTR, which gives empty text, and the wide
    // entry point behaves the same.
    EXPECT_EQ(ole_variant::from_string("", VT_I4).vartype(), VT_EMPTY);
    EXPECT_EQ(ole_variant::from_string("", VT_DATE).vartype(), VT_EMPTY);
    ole_variant s = ole_variant::from_string("", VT_BSTR);
    EXPECT_EQ(s.vartype(), VT_BSTR);
    EXPECT_EQ(s.bstr(), u"");
    EXPECT_EQ(ole_variant::from_wstring(u"", VT_BSTR).vartype(), VT_BSTR);
    EXPECT_EQ(ole_variant::from_wstring(u"", VT_R8).vartype(), VT_EMPTY);
}

TEST(OleVariantFromString, Table) {
    // Integer tags read a leading number and give 0 for none. 16-bit and 8-bit tags keep the low
    // bits (70000 - 65536 = 4464, 300 - 256 = 44), VT_UI4 reads "-1" as 4294967295, and I8
    // saturates at INT64_MAX. R8, CY and DECIMAL take ',' as the decimal point. On bad text CY and
    // DECIMAL give VT_EMPTY while R8 gives 0. Time-only text rounds 45.600 to 46. BOOL turns
    // unknown words into false. Hex takes an optional 0x or 0X and prints in upper case.
    const struct {
        const char* text;
        VARTYPE type;
        VARTYPE result;
        const char* printed;
    } cases[] = {
        {"42", VT_I4, VT_I4, "42"},
        {" -42abc", VT_I4, VT_I4, "-42"},
        {"abc", VT_I4, VT_I4, "0"},
        {"70000", VT_I2, VT_I2, "4464"},  // atoi, cut to 16 bits
        {"300", VT_UI1, VT_UI1, "44"},
        {"-1", VT_I1, VT_I1, "-1"},
        {"4294967295", VT_UI4, VT_UI4, "4294967295"},
        {"-1", VT_UI4, VT_UI4, "4294967295"},  // sscanf "%u"
        {"x", VT_UI4, VT_UI4, "0"},
        {"-9223372036854775808", VT_I8, VT_I8, "-9223372036854775808"},
        {"  +12345678901234x", VT_I8, VT_I8, "12345678901234"},
        {"99999999999999999999", VT_I8, VT_I8, "9223372036854775807"},
        {"18446744073709551615", VT_UI8, VT_UI8, "18446744073709551615"},
        {"1,5", VT_R8, VT_R8, "1.500000000000000e+000"},
        {"2.5e3", VT_R4, VT_R4, "2.500000e+003"},
        {"abc", VT_R8, VT_R8, "0.000000000000000e+000"},
        {"1,5", VT_CY, VT_CY, "1.5"},
        {"12.3456", VT_CY, VT_CY, "12.3456"},
        {"abc", VT_CY, VT_EMPTY, ""},
        {"1,50", VT_DECIMAL, VT_DECIMAL, "1.50"},
        {"-79228162514264337593543950335", VT_DECIMAL, VT_DECIMAL,
         "-79228162514264337593543950335"},
        {"1,234.5", VT_DECIMAL, VT_EMPTY, ""},  // ',' became a second '.'
        {"2004-05-06 07:08:09", VT_DATE, VT_DATE, "2004-05-06 07:08:09"},
        {"20040506", VT_DATE, VT_DATE, "2004-05-06"},
        {"12:30:45.600", VT_DATE, VT_DATE, "0000-00-00 12:30:46"},
        {"no date", VT_DATE, VT_EMPTY, ""},
        {"True", VT_BOOL, VT_BOOL, "1"},
        {"YES", VT_BOOL, VT_BOOL, "1"},
        {"2", VT_BOOL, VT_BOOL, "1"},
        {"No", VT_BOOL, VT_BOOL, "0"},
        {"false", VT_BOOL, VT_BOOL, "0"},
        {"0", VT_BOOL, VT_BOOL, "0"},
        {"maybe", VT_BOOL, VT_BOOL, "0"},
        {"0x0A0B", VT_BLOB, VT_ARRAY_UI1, "0x0A0B"},
        {"0A0B", VT_BLOB, VT_ARRAY_UI1, "0x0A0B"},
        {"0Xabcd", VT_ARRAY_UI1, VT_ARRAY_UI1, "0xABCD"},
        {"0A0", VT_BLOB, VT_EMPTY, ""},     // odd length
        {"0x", VT_BLOB, VT_ARRAY_UI1, ""},  // no bytes
        {"plain text", VT_BSTR, VT_BSTR, "plain text"},
        {" 12 ", VT_INT, VT_INT, ""},
        {"7", VT_UINT, VT_UINT, ""},
    };
    for (const auto& c : cases) {
        ole_variant v = ole_variant::from_string(c.text, c.type);
        EXPECT_EQ(v.vartype(), c.result) << c.text << " as " << c.type;
        EXPECT_EQ(v.to_string(), c.printed) << c.text << " as " << c.type;
    }
    // The bytes keep the order of the text, so the second byte is 0x0B.
    EXPECT_EQ(ole_variant::from_string("0x0A0B", VT_BLOB).binary().size(), 2u);
    EXPECT_EQ(ole_variant::from_string("0x0A0B", VT_BLOB).binary()[1], 0x0B);
}

// Hexadecimal text with a pair that is not hexadecimal gives no value at all rather than bytes
// made up for that pair.
TEST(OleVariantFromString, HexTextWithABadPairGivesAnEmptyValue) {
    // Signs and spaces are not hex digits either, and both binary tags reject these texts alike.
    for (const char* text : {"0x0G", "0A0BzZ", "0x0A 1", "+1", "0x-1"}) {
        const ole_variant v = ole_variant::from_string(text, VT_BLOB);
        EXPECT_EQ(v.vartype(), VT_EMPTY) << text;
        EXPECT_EQ(ole_variant::from_string(text, VT_ARRAY_UI1).vartype(), VT_EMPTY) << text;
    }
}

TEST(OleVariantFromString, ThroughVariantChangeTypeFailures) {
    // These tags raise instead of giving an empty value, and 5000000000 is beyond the UINT range.
    // The exception carries this message and level 1.
    EXPECT_THROW(ole_variant::from_string("abc", VT_INT), ole_type_exception);
    EXPECT_THROW(ole_variant::from_string("5000000000", VT_UINT), ole_type_exception);
    EXPECT_THROW(ole_variant::from_string("x", VT_ERROR), ole_type_exception);
    try {
        ole_variant::from_string("abc", VT_INT);
    } catch (const ole_type_exception& e) {
        EXPECT_STREQ(e.what(), "The operating type is not supported yet");
        EXPECT_EQ(e.level(), 1);
    }
}

TEST(OleVariantFromString, WideText) {
    // from_wstring with VT_BSTR cuts at the NUL, unlike the u16string_view constructor. DECIMAL
    // keeps "12.5", and wide text prints as UTF-8.
    ole_variant s = ole_variant::from_wstring(std::u16string_view(u"a\0b", 3), VT_BSTR);
    EXPECT_EQ(s.bstr(), u"a");
    EXPECT_EQ(ole_variant::from_wstring(u"12.5", VT_DECIMAL).to_string(), "12.5");
    EXPECT_EQ(ole_variant::from_wstring(u"\u00e4", VT_BSTR).to_string(), "\xC3\xA4");
}

TEST(OleGuidExtractor, FindsTheBracedGuid) {
    // The GUID comes back as its 32 hex digits without braces or hyphens, and the upper-case
    // "GUID" text is found too.
    const std::u16string text = u"object guid = {6B29FC40-CA47-1067-B31D-00DD010662DA} trailing";
    ole_guid_extractor g(text);
    EXPECT_TRUE(g.found());
    EXPECT_EQ(g.get_guid(), u"6B29FC40CA471067B31D00DD010662DA");
    ole_guid_extractor upper(u"OBJECT GUID = {6B29FC40-CA47-1067-B31D-00DD010662DA}");
    EXPECT_EQ(upper.get_guid(), u"6B29FC40CA471067B31D00DD010662DA");
}

TEST(OleGuidExtractor, ShortOrBrokenTexts) {
    // 44 code units, GUID included: too short.
    const std::u16string short_text = u"guid{6B29FC40-CA47-1067-B31D-00DD010662DA}..";
    ASSERT_EQ(short_text.size(), 44u);
    // A text of 44 code units is refused as a whole even though it holds a full GUID, and get_guid
    // then gives empty text. Without the word or without a brace, nothing is found.
    EXPECT_FALSE(ole_guid_extractor(short_text).found());
    EXPECT_EQ(ole_guid_extractor(short_text).get_guid(), u"");
    EXPECT_FALSE(ole_guid_extractor(u"no such word in this text, however long it may be").found());
    EXPECT_FALSE(
        ole_guid_extractor(u"guid without any brace in the rest of this text ....").found());
    // A '{' too near the end: found, but no digits to give.
    ole_guid_extractor tail(u"this text mentions a guid only at the end {6B29");
    EXPECT_TRUE(tail.found());
    EXPECT_EQ(tail.get_guid(), u"");
}

}  // namespace

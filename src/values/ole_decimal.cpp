/*
 * Converts DECIMAL and currency values to and from text, integers and doubles. Text is first read
 * by ole_parse_number into an ole_parsed_number, and decimal_from_parsed or scaled_magnitude then
 * fit its digits to a scale. Doubles are printed with to_chars at 15 or 7 significant digits and
 * read back through the same path. Magnitudes are handled as 128-bit unsigned values built from
 * hi32 and lo64, and the sign is kept apart until signed_result or make_decimal applies it.
 * Integer and currency results round halves to even, and a failure leaves the output untouched.
 */
#include "values/ole_decimal.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "values/ole_number.h"
#include "values/ole_parsed_number.h"

namespace {

// The largest DECIMAL magnitude, 96 bits set; a larger value fails the fit in decimal_from_parsed.
constexpr ole_u128 max_magnitude = (ole_u128{1} << 96) - 1;  // 79228162514264337593543950335
// 2^63 is the magnitude of INT64_MIN; the positive limit is one less, so only a negative amount
// may reach it.
constexpr uint64_t int64_limit = uint64_t{1} << 63;

// 10^n by repeated multiplication. Callers pass n from 0 to 28, and 10^28 is below 2^94, so it
// fits in 128 bits.
constexpr ole_u128 pow10_u128(int n) {
    ole_u128 v = 1;
    for (int i = 0; i < n; ++i) v *= 10;
    return v;
}

// The stored parts are 32 and 64 bits wide, so bits above 96 of the joined magnitude are always
// zero.
ole_u128 magnitude_of(const ole_decimal& d) {
    return (ole_u128{d.hi32} << 64) | d.lo64;
}

// Callers keep the magnitude within 96 bits. A zero magnitude never gets the negative sign, so -0
// is never built here.
ole_decimal make_decimal(ole_u128 magnitude, int scale, bool negative) {
    ole_decimal d;
    d.scale = static_cast<uint8_t>(scale);
    d.sign = negative && magnitude != 0 ? ole_decimal::sign_negative : 0;
    d.hi32 = static_cast<uint32_t>(magnitude >> 64);
    d.lo64 = static_cast<uint64_t>(magnitude);
    return d;
}

// Decimal digits of a 128-bit number, written backwards from `end`; returns the first digit.
char* write_u128(ole_u128 value, char* end) {
    // Division by 10^19 peels off 19 digits at a time until the rest fits in 64 bits. Each inner
    // chunk is written with its leading zeros so the digit positions stay right.
    constexpr uint64_t chunk = 10000000000000000000ull;  // 10^19
    char* p = end;
    while (value > std::numeric_limits<uint64_t>::max()) {
        uint64_t part = static_cast<uint64_t>(value % chunk);
        value /= chunk;
        for (int i = 0; i < 19; ++i) {
            *--p = static_cast<char>('0' + part % 10);
            part /= 10;
        }
    }
    uint64_t low = static_cast<uint64_t>(value);
    // do-while, so a zero value still writes one '0'.
    do {
        *--p = static_cast<char>('0' + low % 10);
        low /= 10;
    } while (low != 0);
    return p;
}

// |value| / 10^scale rounded to the nearest integer, halves to even.
ole_u128 round_to_integer(ole_u128 magnitude, int scale) {
    if (scale == 0)
        return magnitude;
    const ole_u128 divisor = pow10_u128(scale);
    ole_u128 quotient = magnitude / divisor;
    ole_u128 remainder = magnitude % divisor;
    // Example: magnitude 25 at scale 1 (2.5) gives quotient 2 and remainder 5; twice is 10, which
    // equals the divisor, and 2 is even, so the result stays 2. Magnitude 35 gives 4.
    ole_u128 twice = remainder * 2;
    if (twice > divisor || (twice == divisor && (quotient & 1) != 0))
        ++quotient;
    return quotient;
}

ole_hresult signed_result(ole_u128 magnitude, bool negative, ole_u128 positive_limit,
                          ole_u128 negative_limit, int64_t& out) {
    // The negative limit may exceed the positive one by one (two's complement), so with the int64
    // limits 2^63 passes only when negative.
    if (negative ? magnitude > negative_limit : magnitude > positive_limit) {
        return OLE_DISP_E_OVERFLOW;
    }
    uint64_t bits = static_cast<uint64_t>(magnitude);
    // Negating in unsigned arithmetic turns magnitude 2^63 into INT64_MIN without signed overflow.
    out = static_cast<int64_t>(negative ? uint64_t{0} - bits : bits);
    return OLE_S_OK;
}

// Fits a parsed number into a DECIMAL: the largest scale up to 28 that the digits ask for and
// the 96 bits allow, rounding the digits that do not fit.
ole_hresult decimal_from_parsed(const ole_parsed_number& number, ole_decimal& out) {
    // A negative exponent asks for that many decimals, capped at 28.
    int scale = number.exponent < 0 ? -number.exponent : 0;
    if (scale > ole_decimal::max_scale)
        scale = ole_decimal::max_scale;
    for (;;) {
        ole_u128 magnitude;
        if (number.scaled_magnitude(scale, magnitude) && magnitude <= max_magnitude) {
            out = make_decimal(magnitude, scale, number.negative);
            return OLE_S_OK;
        }
        // Each failed try lowers the scale by one, giving up a fractional digit; when scale 0
        // still does not fit, the number is too large.
        if (scale == 0)
            return OLE_DISP_E_OVERFLOW;
        --scale;
    }
}

}  // namespace

ole_decimal ole_dec_from_i8(int64_t value) noexcept {
    uint64_t bits = static_cast<uint64_t>(value);
    // Unsigned negation keeps INT64_MIN's magnitude 2^63 exact.
    return make_decimal(value < 0 ? uint64_t{0} - bits : bits, 0, value < 0);
}

ole_decimal ole_dec_from_ui8(uint64_t value) noexcept {
    return make_decimal(value, 0, false);
}

ole_hresult ole_var_dec_from_str(std::string_view text, ole_decimal& out) {
    ole_parsed_number number;
    ole_hresult hr = ole_parse_number(text, number);
    if (hr != OLE_S_OK)
        return hr;
    return decimal_from_parsed(number, out);
}

ole_hresult ole_var_cy_from_str(std::string_view text, ole_currency& out) {
    ole_parsed_number number;
    ole_hresult hr = ole_parse_number(text, number);
    if (hr != OLE_S_OK)
        return hr;
    ole_u128 magnitude;
    // Currency holds exactly four decimals, so the parsed digits are taken at scale 4.
    if (!number.scaled_magnitude(4, magnitude))
        return OLE_DISP_E_OVERFLOW;
    int64_t amount;
    hr = signed_result(magnitude, number.negative, int64_limit - 1, int64_limit, amount);
    if (hr == OLE_S_OK)
        out.int64 = amount;
    return hr;
}

size_t ole_dec_to_chars(const ole_decimal& value, char* out) noexcept {
    // 40 bytes hold the at most 29 digits of a 96-bit magnitude.
    char digits[40];
    char* end = digits + sizeof digits;
    char* first = write_u128(magnitude_of(value), end);
    size_t count = static_cast<size_t>(end - first);
    // A scale above 28 is clamped for printing.
    size_t scale = value.scale <= ole_decimal::max_scale ? value.scale : ole_decimal::max_scale;
    char* p = out;
    if (value.is_negative() && !value.is_zero())
        *p++ = '-';
    // With no more digits than the scale, the text starts with "0." and zeros pad the fraction:
    // magnitude 5 at scale 3 prints 0.005.
    if (count <= scale) {
        *p++ = '0';
        if (scale > 0) {
            *p++ = '.';
            for (size_t i = count; i < scale; ++i) *p++ = '0';
            std::memcpy(p, first, count);
            p += count;
        }
    } else {
        // Otherwise the digits split at count - scale: magnitude 150 at scale 2 gives "1" and
        // "50".
        size_t whole = count - scale;
        std::memcpy(p, first, whole);
        p += whole;
        if (scale > 0) {
            *p++ = '.';
            std::memcpy(p, first + whole, scale);
            p += scale;
        }
    }
    return static_cast<size_t>(p - out);
}

size_t ole_cy_to_chars(ole_currency value, char* out) noexcept {
    uint64_t bits = static_cast<uint64_t>(value.int64);
    // Unsigned negation keeps INT64_MIN's magnitude.
    uint64_t magnitude = value.int64 < 0 ? uint64_t{0} - bits : bits;
    char* p = out;
    if (value.int64 < 0)
        *p++ = '-';
    p = std::to_chars(p, out + ole_dec_text_max, magnitude / 10000).ptr;
    unsigned fraction = static_cast<unsigned>(magnitude % 10000);
    if (fraction != 0) {
        // The four fraction digits are written with leading zeros, then trailing zeros are
        // trimmed: 15000 prints 1.5, 10001 prints 1.0001. The fraction is nonzero, so at least one
        // digit is left.
        char four[4];
        for (int i = 3; i >= 0; --i) {
            four[i] = static_cast<char>('0' + fraction % 10);
            fraction /= 10;
        }
        int length = 4;
        while (four[length - 1] == '0') --length;
        *p++ = '.';
        std::memcpy(p, four, static_cast<size_t>(length));
        p += length;
    }
    return static_cast<size_t>(p - out);
}

std::string ole_var_bstr_from_dec(const ole_decimal& value) {
    char buffer[ole_dec_text_max];
    return std::string(buffer, ole_dec_to_chars(value, buffer));
}

std::string ole_var_bstr_from_cy(ole_currency value) {
    char buffer[ole_dec_text_max];
    return std::string(buffer, ole_cy_to_chars(value, buffer));
}

ole_hresult ole_var_i8_from_dec(const ole_decimal& value, int64_t& out) noexcept {
    // Scales above 28 are rejected, not clamped.
    if (value.scale > ole_decimal::max_scale)
        return OLE_E_INVALIDARG;
    // Example: 2.5 (25, scale 1) rounds to 2 and -3.5 to -4.
    ole_u128 integer = round_to_integer(magnitude_of(value), value.scale);
    return signed_result(integer, value.is_negative(), int64_limit - 1, int64_limit, out);
}

ole_hresult ole_var_ui8_from_dec(const ole_decimal& value, uint64_t& out) noexcept {
    if (value.scale > ole_decimal::max_scale)
        return OLE_E_INVALIDARG;
    ole_u128 integer = round_to_integer(magnitude_of(value), value.scale);
    // Any negative value that rounds to a nonzero integer overflows; -0.4 rounds to 0 and
    // succeeds.
    if (integer > std::numeric_limits<uint64_t>::max() || (value.is_negative() && integer != 0)) {
        return OLE_DISP_E_OVERFLOW;
    }
    out = static_cast<uint64_t>(integer);
    return OLE_S_OK;
}

ole_hresult ole_var_i4_from_dec(const ole_decimal& value, int32_t& out) noexcept {
    int64_t wide;
    // Goes through the 64-bit conversion so the rounding is the same, then narrows.
    ole_hresult hr = ole_var_i8_from_dec(value, wide);
    if (hr != OLE_S_OK)
        return hr;
    if (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max()) {
        return OLE_DISP_E_OVERFLOW;
    }
    out = static_cast<int32_t>(wide);
    return OLE_S_OK;
}

ole_hresult ole_var_cy_from_dec(const ole_decimal& value, ole_currency& out) noexcept {
    if (value.scale > ole_decimal::max_scale)
        return OLE_E_INVALIDARG;
    ole_u128 magnitude = magnitude_of(value);
    // Up to scale 4 the magnitude is multiplied exactly (1.5 at scale 1 becomes 15000); larger
    // scales round to four decimals.
    ole_u128 amount = value.scale <= 4 ? magnitude * pow10_u128(4 - value.scale)
                                       : round_to_integer(magnitude, value.scale - 4);
    int64_t result;
    ole_hresult hr =
        signed_result(amount, value.is_negative(), int64_limit - 1, int64_limit, result);
    if (hr == OLE_S_OK)
        out.int64 = result;
    return hr;
}

ole_decimal ole_var_dec_from_cy(ole_currency value) noexcept {
    uint64_t bits = static_cast<uint64_t>(value.int64);
    // The currency integer is already the magnitude at scale 4.
    return make_decimal(value.int64 < 0 ? uint64_t{0} - bits : bits, 4, value.int64 < 0);
}

namespace {
// A float printed with `digits` significant digits, read back as a parsed number: the DECIMAL
// conversions of OLE keep that many digits of a double or float.
ole_hresult decimal_from_float(double value, int digits, ole_decimal& out) {
    if (!std::isfinite(value))
        return OLE_DISP_E_OVERFLOW;
    // Zero, including -0.0, gives the plain zero decimal: scale 0 and no sign.
    if (value == 0.0) {
        out = ole_decimal{};
        return OLE_S_OK;
    }
    char text[64];
    // Scientific form with digits - 1 decimals gives exactly `digits` significant digits, for
    // example 12.5 at 15 digits becomes 1.25000000000000e+01.
    auto r =
        std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, digits - 1);
    ole_parsed_number number;
    const char* p = text;
    if (*p == '-') {
        number.negative = true;
        ++p;
    }
    for (; p < r.ptr && *p != 'e'; ++p) {
        if (*p != '.')
            number.digits[number.count++] = *p;
    }
    int exponent = 0;
    // Skips the exponent's '+', which from_chars does not accept.
    std::from_chars(p + 1 + (p[1] == '+'), r.ptr, exponent);
    while (number.count > 1 && number.digits[number.count - 1] == '0') --number.count;
    // Once trailing zeros are dropped, the exponent is aligned to the last kept digit:
    // 1.25000000000000e+01 leaves digits 125 and exponent 1 - 2 = -1, which is 12.5 at scale 1.
    number.exponent = exponent - (number.count - 1);
    ole_hresult hr = decimal_from_parsed(number, out);
    // A number too small for 28 decimals is plain zero, not zero with 28 decimals.
    if (hr == OLE_S_OK && out.is_zero())
        out = ole_decimal{};
    return hr;
}
}  // namespace

ole_hresult ole_var_dec_from_r8(double value, ole_decimal& out) noexcept {
    return decimal_from_float(value, 15, out);
}

ole_hresult ole_var_dec_from_r4(float value, ole_decimal& out) noexcept {
    return decimal_from_float(value, 7, out);
}

double ole_var_r8_from_dec(const ole_decimal& value) noexcept {
    char text[64];
    // The digits are written to end at offset 40 and moved to the front, which leaves room for
    // "e-" and the scale.
    char* end = text + 40;
    char* first = write_u128(magnitude_of(value), end);
    size_t length = static_cast<size_t>(end - first);
    std::memmove(text, first, length);
    text[length++] = 'e';
    text[length++] = '-';
    length = static_cast<size_t>(
        std::to_chars(text + length, text + sizeof text, static_cast<int>(value.scale)).ptr - text);
    double result = 0.0;
    // The text "magnitude e-scale" is read by from_chars, so the decimal is rounded only once, to
    // the nearest double.
    std::from_chars(text, text + length, result);
    return value.is_negative() ? -result : result;
}

ole_hresult ole_var_cy_from_r8(double value, ole_currency& out) noexcept {
    // Rounds to ten-thousandths, halves to even, in double arithmetic.
    double amount = ole_round_half_even(value * 10000.0);
    // 2^63 is exactly representable; every double below it converts.
    if (!(amount >= -9223372036854775808.0 && amount < 9223372036854775808.0)) {
        return OLE_DISP_E_OVERFLOW;
    }
    out.int64 = static_cast<int64_t>(amount);
    return OLE_S_OK;
}

double ole_var_r8_from_cy(ole_currency value) noexcept {
    return static_cast<double>(value.int64) / 10000.0;
}

int64_t ole_var_i8_from_cy(ole_currency value) noexcept {
    int64_t whole = value.int64 / 10000;
    // Integer division truncates toward zero, so a negative amount has a negative remainder and
    // the second test rounds it down: -35000 gives whole -3, twice -10000, and -3 is odd, so the
    // result is -4. For -25000, -2 is even and stays.
    int64_t rest = value.int64 % 10000;  // same sign as the amount
    int64_t twice = rest * 2;
    if (twice > 10000 || (twice == 10000 && (whole & 1) != 0))
        ++whole;
    if (twice < -10000 || (twice == -10000 && (whole & 1) != 0))
        --whole;
    return whole;
}

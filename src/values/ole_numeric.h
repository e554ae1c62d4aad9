// ole_numeric: an exact decimal number of up to 40 significant digits, the value of a VT_NUMERIC
// ole_variant.
//
// Oracle's NUMBER and FLOAT hold up to 40 decimal digits under an exponent from -130 to 125: no
// binary double holds them, nor the 96-bit OLE DECIMAL (28 digits after the point at most). The
// dump reader turns NUMBER bytes into this record digit for digit, and the MySQL writers print it
// as exact decimal text (or as exponent text for a DOUBLE column, which the server rounds once).
//
// The number is (-1)^negative x D x 10^exponent, D being the `count` digits, the first and the
// last of them not zero; zero has no digits. Two digits share a byte (the first in the high
// half). The first digit stands for 10^(exponent + count - 1), which stays within
// [-max_magnitude, max_magnitude], so that the printed forms are bounded (text_max).
//
// A plain 24-byte record and pure functions: usable from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "values/ole_types.h"

struct ole_numeric {
    static constexpr int max_digits = 40;
    static constexpr int max_magnitude = 340;
    // The longest printed form: a sign, "0." and the zeros before 40 digits.
    static constexpr size_t text_max = 2 + max_magnitude + max_digits + 8;

    uint8_t bcd[max_digits / 2] = {};
    int16_t exponent = 0;  // power of ten of the last digit
    uint8_t count = 0;     // digits; 0 for zero
    bool negative = false;

    bool is_zero() const noexcept { return count == 0; }
    // Digit i (0 the first, most significant), 0 to 9.
    int digit(int i) const noexcept {
        const uint8_t b = bcd[i / 2];
        return i % 2 == 0 ? b >> 4 : b & 0x0F;
    }
    bool is_integer() const noexcept { return exponent >= 0; }
    // Digits before the point in plain notation (0 for 0.5 and for zero) and after it.
    int integer_digits() const noexcept {
        const int n = count + exponent;
        return n > 0 ? n : 0;
    }
    int fraction_digits() const noexcept { return exponent < 0 ? -exponent : 0; }

    friend bool operator==(const ole_numeric& a, const ole_numeric& b) noexcept;

    // The number of `count` decimal digits (each 0-9, most significant first) times
    // 10^exponent. Leading and trailing zero digits are dropped (all zeros give zero). False,
    // with `out` unchanged, when more than max_digits digits remain or the magnitude is out of
    // bounds.
    static bool make(bool negative, const uint8_t* digits, int count, int exponent,
                     ole_numeric& out) noexcept;
    static ole_numeric from_i8(int64_t value) noexcept;
    static ole_numeric from_ui8(uint64_t value) noexcept;
};
static_assert(sizeof(ole_numeric) == 24);

// Text to number: white space around, an optional sign, digits with one optional '.', an optional
// exponent ("e" or "E", a sign, digits). OLE_DISP_E_TYPEMISMATCH for other text,
// OLE_DISP_E_OVERFLOW for more than 40 significant digits or a magnitude out of bounds.
ole_hresult ole_numeric_from_str(std::string_view text, ole_numeric& out);

// Plain decimal notation, exact: "-12.5", "0.001", "100", "0". At most ole_numeric::text_max
// characters, no terminating zero; returns the count.
size_t ole_numeric_to_chars(const ole_numeric& value, char* out) noexcept;
std::string ole_numeric_to_string(const ole_numeric& value);
// Exponent notation with every digit: "1.25E2", "-1E-130", "0E0". MySQL reads such a literal as a
// DOUBLE, rounded once by the server.
size_t ole_numeric_to_sci_chars(const ole_numeric& value, char* out) noexcept;

// The integer value when the number is an integer in range; false otherwise.
bool ole_numeric_to_i8(const ole_numeric& value, int64_t& out) noexcept;
bool ole_numeric_to_ui8(const ole_numeric& value, uint64_t& out) noexcept;
// The nearest integer, halves to the even neighbour (the OLE rule for numbers to integers);
// OLE_DISP_E_OVERFLOW when it is out of range.
ole_hresult ole_numeric_round_to_i8(const ole_numeric& value, int64_t& out) noexcept;
// The nearest double and float (correctly rounded from the digits).
double ole_numeric_to_r8(const ole_numeric& value) noexcept;
float ole_numeric_to_r4(const ole_numeric& value) noexcept;

// ora_number: Oracle's NUMBER, BINARY_FLOAT, BINARY_DOUBLE and DATE encodings turned into numbers
// and calendar records.
//
// NUMBER: an exponent byte, then base-100 digits, most significant first. Positive numbers have
// the exponent byte's top bit set (193 + E) and store digit + 1; negative numbers store 62 - E and
// 101 - digit, and end with a byte 102 unless all 20 digit bytes are used. The value is
// sum(digit[i] * 100^(E - i)); the single byte 0x80 is zero.
//
// The conversions here are exact: an integer when the value is one that fits 64 bits, otherwise
// the decimal digits themselves (ole_numeric, up to 40 digits); no binary floating point is ever
// involved. DATE: century + 100, year + 100, month, day, hour + 1, minute + 1, second + 1;
// TIMESTAMP adds nanoseconds (big-endian) and a time zone (the DATE part is then UTC).
//
// BINARY_FLOAT and BINARY_DOUBLE: the IEEE 754 bits, big-endian, made to sort as unsigned bytes:
// a non-negative value has its sign bit flipped, a negative one all its bits inverted. Decoding
// undoes that exactly, so -0, infinities and NaN keep their bits.
//
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "values/ole_numeric.h"
#include "values/ole_types.h"

// The digits of a NUMBER value. False for an empty value.
struct ora_number_parts {
    bool negative = false;
    bool zero = false;
    int exponent = 0;  // base-100 exponent of the first digit
    int count = 0;     // digits used
    int digit[21] = {};
};
bool ora_number_split(const uint8_t* bytes, size_t length, ora_number_parts& out);

// The value when it is an integer that fits a signed 64-bit integer.
bool ora_number_to_int64(const uint8_t* bytes, size_t length, int64_t& out);
// The value's decimal digits, exactly. False for an empty value and for damaged bytes (a digit
// byte out of range).
bool ora_number_to_numeric(const uint8_t* bytes, size_t length, ole_numeric& out);

// The 4 bytes of a BINARY_FLOAT and the 8 bytes of a BINARY_DOUBLE value.
float ora_binary_float_value(const uint8_t* bytes);
double ora_binary_double_value(const uint8_t* bytes);

// A DATE (7 bytes) or TIMESTAMP (7 to 13 bytes; missing bytes count as 0) as a calendar record;
// false when the year is outside 0 to 9999 (dates before the common era). When `nanoseconds` is given
// and the nanosecond bytes are present, it receives them and the record their milliseconds
// (truncated); otherwise it receives 0.
bool ora_date_to_systemtime(const uint8_t* bytes, size_t length, ole_systemtime& out,
                            uint32_t* nanoseconds = nullptr);
// The DATE or TIMESTAMP as Oracle writes it, with its sign: "-4712-01-01", with " HH:MM:SS"
// when the time of day is not midnight. For the dates ora_date_to_systemtime refuses.
std::string ora_date_text(const uint8_t* bytes, size_t length);

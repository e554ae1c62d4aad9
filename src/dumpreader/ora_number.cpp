#include "dumpreader/ora_number.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "dumpreader/ora_dump_format.h"

namespace {

using u128 = unsigned __int128;

bool digits_valid(const ora_number_parts& p) {
    for (int i = 0; i < p.count; ++i) {
        if (p.digit[i] < 0 || p.digit[i] > 99) return false;
    }
    return true;
}

}  // namespace

bool ora_number_split(const uint8_t* b, size_t n, ora_number_parts& out) {
    out = ora_number_parts();
    if (n == 0) return false;
    // Zero is the exponent byte alone; with digits after it, 0x80 is the exponent of 1E-130.
    if (b[0] == ora_fmt::number_zero && n == 1) {
        out.zero = true;
        return true;
    }
    size_t end = n;
    if ((b[0] & 0x80) != 0) {
        out.exponent = static_cast<int>(b[0]) - ora_fmt::number_positive_bias;
    } else {
        // Negative: the top bit of the exponent byte is clear; the closing 102 is missing only
        // when all 20 digit bytes are used.
        out.negative = true;
        out.exponent = ora_fmt::number_negative_bias - static_cast<int>(b[0]);
        if (n > 1 && b[n - 1] == ora_fmt::number_negative_end) end = n - 1;
    }
    if (end > 21) end = 21;
    for (size_t i = 1; i < end; ++i) {
        out.digit[out.count++] = out.negative ? 101 - static_cast<int>(b[i]) : b[i] - 1;
    }
    // Oracle never stores trailing zero digits; drop them so every form below is canonical.
    while (out.count > 0 && out.digit[out.count - 1] == 0) --out.count;
    if (out.count == 0) out.zero = true;
    return true;
}

bool ora_number_to_int64(const uint8_t* bytes, size_t length, int64_t& out) {
    ora_number_parts p;
    if (!ora_number_split(bytes, length, p)) return false;
    if (p.zero) {
        out = 0;
        return true;
    }
    if (!digits_valid(p) || p.exponent < p.count - 1 || p.exponent > 9) return false;
    u128 v = 0;
    for (int i = 0; i <= p.exponent; ++i) v = v * 100 + static_cast<unsigned>(i < p.count ? p.digit[i] : 0);
    u128 limit = p.negative ? (u128{1} << 63)
                                         : (u128{1} << 63) - 1;
    if (v > limit) return false;
    out = p.negative ? static_cast<int64_t>(-static_cast<__int128>(v)) : static_cast<int64_t>(v);
    return true;
}

bool ora_number_to_numeric(const uint8_t* bytes, size_t length, ole_numeric& out) {
    ora_number_parts p;
    if (!ora_number_split(bytes, length, p)) return false;
    if (p.zero) {
        out = ole_numeric();
        return true;
    }
    if (!digits_valid(p)) return false;
    // Each base-100 digit is two decimal digits; the last pair stands for 100^(exponent-count+1).
    uint8_t digits[2 * 20];
    for (int i = 0; i < p.count; ++i) {
        digits[2 * i] = static_cast<uint8_t>(p.digit[i] / 10);
        digits[2 * i + 1] = static_cast<uint8_t>(p.digit[i] % 10);
    }
    return ole_numeric::make(p.negative, digits, 2 * p.count, 2 * (p.exponent - p.count + 1), out);
}

namespace {

// The IEEE bits of a sortable big-endian value of N bytes.
template <class Bits, size_t N>
Bits sortable_bits(const uint8_t* bytes) {
    Bits bits = 0;
    for (size_t i = 0; i < N; ++i) bits = static_cast<Bits>(bits << 8 | bytes[i]);
    constexpr Bits sign = static_cast<Bits>(Bits{1} << (8 * N - 1));
    return (bits & sign) != 0 ? static_cast<Bits>(bits ^ sign) : static_cast<Bits>(~bits);
}

}  // namespace

float ora_binary_float_value(const uint8_t* bytes) {
    return std::bit_cast<float>(sortable_bits<uint32_t, 4>(bytes));
}

double ora_binary_double_value(const uint8_t* bytes) {
    return std::bit_cast<double>(sortable_bits<uint64_t, 8>(bytes));
}

bool ora_date_to_systemtime(const uint8_t* b, size_t n, ole_systemtime& out,
                            uint32_t* nanoseconds) {
    uint8_t d[ora_fmt::timestamp_fraction_bytes] = {};
    std::memcpy(d, b, n < sizeof(d) ? n : sizeof(d));
    // Century and year of century are stored plus 100, below 100 for years before the era. Year
    // 0, which Oracle never writes, stays: its bytes carry a time of day alone.
    const int year = (int{d[0]} - 100) * 100 + (int{d[1]} - 100);
    if (year < 0 || year > 9999) return false;
    out = ole_systemtime();
    out.year = static_cast<uint16_t>(year);
    out.month = d[2];
    out.day = d[3];
    auto time_part = [](uint8_t v) -> uint16_t {
        return static_cast<int8_t>(v) < 1 ? 0 : static_cast<uint16_t>(v - 1);
    };
    out.hour = time_part(d[4]);
    out.minute = time_part(d[5]);
    out.second = time_part(d[6]);
    if (nanoseconds != nullptr) {
        *nanoseconds = 0;
        if (n >= ora_fmt::timestamp_fraction_bytes) {
            uint32_t nanos = (uint32_t{d[7]} << 24) | (uint32_t{d[8]} << 16) |
                             (uint32_t{d[9]} << 8) | uint32_t{d[10]};
            if (nanos < 1000000000u) {
                *nanoseconds = nanos;
                out.milliseconds = static_cast<uint16_t>(nanos / 1000000u);
            }
        }
    }
    return true;
}

std::string ora_date_text(const uint8_t* b, size_t n) {
    uint8_t d[ora_fmt::date_bytes] = {};
    std::memcpy(d, b, n < sizeof(d) ? n : sizeof(d));
    const int year = (int{d[0]} - 100) * 100 + (int{d[1]} - 100);
    auto time_part = [](uint8_t v) { return v < 1 ? 0 : v - 1; };
    char text[48];
    int length = std::snprintf(text, sizeof text, "%s%04d-%02d-%02d", year < 0 ? "-" : "",
                               year < 0 ? -year : year, d[2], d[3]);
    const int hour = time_part(d[4]), minute = time_part(d[5]), second = time_part(d[6]);
    if (hour != 0 || minute != 0 || second != 0) {
        length += std::snprintf(text + length, sizeof text - static_cast<size_t>(length),
                                " %02d:%02d:%02d", hour, minute, second);
    }
    return std::string(text, static_cast<size_t>(length));
}

/*
 * Builds, prints and converts ole_numeric values. make is the single place that trims zero digits,
 * checks the digit and magnitude bounds and packs two digits per byte; ole_numeric_from_str,
 * from_ui8 and from_i8 all build through it. The printers and integer conversions read digits back
 * with digit() and place the decimal point from count + exponent. Conversions to double and float
 * write the digits and exponent as text and let std::from_chars round it.
 */
#include "values/ole_numeric.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

namespace {

// Space and '\t' through '\r' (tab, newline, vertical tab, form feed, carriage return).
bool is_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The exponent text of the last digit's power for exponent notation, with its "E".
char* put_exponent(char* p, int value) {
    *p++ = 'E';
    // The exponent passed is the magnitude, within ±max_magnitude (at most four characters), so
    // the eight-character window is enough.
    return std::to_chars(p, p + 8, value).ptr;
}

template <class T>
T parse_floating(const ole_numeric& value) noexcept {
    // Zero has no digits to write, so it is returned directly with the sign bit of `negative`.
    if (value.is_zero()) return value.negative ? T(-0.0) : T(0.0);
    // Every digit and the exponent of the last: from_chars rounds that exactly once.
    char text[ole_numeric::max_digits + 16];
    char* p = text;
    for (int i = 0; i < value.count; ++i) *p++ = static_cast<char>('0' + value.digit(i));
    *p++ = 'e';
    // 1.25E2, stored as digits 125 with exponent 0, becomes "125e0"; 0.001 becomes "1e-3". At most
    // 40 digits, 'e' and six exponent characters fit the buffer.
    p = std::to_chars(p, text + sizeof text, static_cast<int>(value.exponent)).ptr;
    T result{};
    // On result_out_of_range from_chars leaves result untouched, so the replacement value is
    // chosen here from the exponent's sign.
    if (std::from_chars(text, p, result).ec == std::errc::result_out_of_range) {
        // Beyond the type's range: infinity above it, zero below it.
        result = value.exponent > 0 ? std::numeric_limits<T>::infinity() : T(0.0);
    }
    // The sign is applied after rounding the magnitude, so negative values round as mirror images
    // of positive ones.
    return value.negative ? -result : result;
}

}  // namespace

bool operator==(const ole_numeric& a, const ole_numeric& b) noexcept {
    if (a.count != b.count) return false;
    // Both are zero here; a zero built by from_i8 or make is never negative anyway.
    if (a.count == 0) return true;  // zero has no sign to compare
    // With an odd count the low half of the last byte is compared too; make leaves it zero, so
    // count 3 compares two whole bytes.
    return a.negative == b.negative && a.exponent == b.exponent &&
           std::memcmp(a.bcd, b.bcd, (a.count + 1) / 2) == 0;
}

// Trace: digits {0,1,2,0,0}, exponent 0 gives first 1, last 3, exponent 2, used 2 and magnitude 3,
// that is 12 x 10^2 = 1200.
bool ole_numeric::make(bool negative, const uint8_t* digits, int count, int exponent,
                       ole_numeric& out) noexcept {
    int first = 0;
    while (first < count && digits[first] == 0) ++first;
    int last = count;
    while (last > first && digits[last - 1] == 0) {
        --last;
        ++exponent;
    }
    ole_numeric n;
    // All digits zero (or count 0): the default record, count 0 and not negative, whatever sign
    // was asked for.
    if (first == last) {
        out = n;
        return true;
    }
    const int used = last - first;
    const int magnitude = exponent + used - 1;
    if (used > max_digits || magnitude > max_magnitude || magnitude < -max_magnitude) {
        return false;
    }
    for (int i = 0; i < used; ++i) {
        const uint8_t d = digits[first + i];
        // An even index overwrites its byte with the high half; the odd index that follows ORs in
        // the low half.
        n.bcd[i / 2] = static_cast<uint8_t>(i % 2 == 0 ? d << 4 : n.bcd[i / 2] | d);
    }
    n.count = static_cast<uint8_t>(used);
    n.exponent = static_cast<int16_t>(exponent);
    n.negative = negative;
    out = n;
    return true;
}

ole_numeric ole_numeric::from_ui8(uint64_t value) noexcept {
    uint8_t digits[20];
    int n = 0;
    // do/while so that 0 still yields one digit, which make turns into zero; 20 slots hold
    // UINT64_MAX. make cannot fail for 20 digits with magnitude at most 19, so its result is
    // ignored.
    do {
        digits[19 - n++] = static_cast<uint8_t>(value % 10);
        value /= 10;
    } while (value != 0);
    ole_numeric out;
    make(false, digits + 20 - n, n, 0, out);
    return out;
}

ole_numeric ole_numeric::from_i8(int64_t value) noexcept {
    const bool negative = value < 0;
    const uint64_t magnitude =
        negative ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    ole_numeric out = from_ui8(magnitude);
    out.negative = negative && !out.is_zero();
    return out;
}

ole_hresult ole_numeric_from_str(std::string_view text, ole_numeric& out) {
    size_t i = 0;
    while (i < text.size() && is_space(text[i])) ++i;
    size_t end = text.size();
    while (end > i && is_space(text[end - 1])) --end;
    bool negative = false;
    if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Significant digits are kept; leading zeros are dropped as they come, so that a long run
    // of them does not count against the 40 digits.
    uint8_t digits[ole_numeric::max_digits];
    int kept = 0;
    int exponent = 0;  // of the last kept digit, before the written exponent
    bool any = false, point = false, dropped = false;
    for (; i < end; ++i) {
        const char c = text[i];
        if (c == '.') {
            if (point) return OLE_DISP_E_TYPEMISMATCH;
            point = true;
            continue;
        }
        if (c < '0' || c > '9') break;
        any = true;
        // Every digit after the point lowers the exponent, even a dropped leading zero: "0.0012"
        // keeps 1, 2 with exponent -4.
        if (point) --exponent;
        if (c == '0' && kept == 0) continue;
        // Once 40 digits are kept, any non-zero digit sets dropped; zeros before the point only
        // raise the exponent.
        if (kept == ole_numeric::max_digits) {
            // Beyond 40 digits only zeros may follow: they raise the exponent.
            if (c != '0') dropped = true;
            if (!point) ++exponent;
            continue;
        }
        digits[kept++] = static_cast<uint8_t>(c - '0');
    }
    // Text with no digit at all, such as "-" or ".", is not a number.
    if (!any) return OLE_DISP_E_TYPEMISMATCH;
    if (i < end && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool minus = false;
        if (i < end && (text[i] == '+' || text[i] == '-')) minus = text[i++] == '-';
        // "1e" and "1e+" have no exponent digits; "1ex" reads none either and fails at the end
        // check.
        if (i == end) return OLE_DISP_E_TYPEMISMATCH;
        int written = 0;
        for (; i < end && text[i] >= '0' && text[i] <= '9'; ++i) {
            // The written exponent stops growing past 100000 so the int cannot overflow; make then
            // rejects the magnitude, except for zero: "0e999999" is zero.
            if (written < 100000) written = written * 10 + (text[i] - '0');
        }
        exponent += minus ? -written : written;
    }
    if (i != end) return OLE_DISP_E_TYPEMISMATCH;
    // Both failures return before `out` is written, so `out` changes only on success.
    if (dropped) return OLE_DISP_E_OVERFLOW;
    ole_numeric n;
    if (!ole_numeric::make(negative, digits, kept, exponent, n)) return OLE_DISP_E_OVERFLOW;
    out = n;
    return OLE_S_OK;
}

size_t ole_numeric_to_chars(const ole_numeric& value, char* out) noexcept {
    char* p = out;
    if (value.is_zero()) {
        *p++ = '0';
        return 1;
    }
    if (value.negative) *p++ = '-';
    const int count = value.count;
    const int integer = count + value.exponent;  // digits before the point
    // Three layouts by integer = count + exponent: 0.001 (count 1, exponent -3, integer -2) gives
    // "0." and two zeros and "1"; 100 (count 1, exponent 2) gives "1" and "00"; -12.5 (count 3,
    // exponent -1, integer 2) puts the point after two digits.
    if (integer <= 0) {
        *p++ = '0';
        *p++ = '.';
        for (int i = integer; i < 0; ++i) *p++ = '0';
        for (int i = 0; i < count; ++i) *p++ = static_cast<char>('0' + value.digit(i));
    } else if (value.exponent >= 0) {
        for (int i = 0; i < count; ++i) *p++ = static_cast<char>('0' + value.digit(i));
        for (int i = 0; i < value.exponent; ++i) *p++ = '0';
    } else {
        for (int i = 0; i < count; ++i) {
            if (i == integer) *p++ = '.';
            *p++ = static_cast<char>('0' + value.digit(i));
        }
    }
    return static_cast<size_t>(p - out);
}

std::string ole_numeric_to_string(const ole_numeric& value) {
    char text[ole_numeric::text_max];
    return std::string(text, ole_numeric_to_chars(value, text));
}

size_t ole_numeric_to_sci_chars(const ole_numeric& value, char* out) noexcept {
    char* p = out;
    if (value.is_zero()) {
        // Zero has no first digit, so its text is fixed.
        std::memcpy(p, "0E0", 3);
        return 3;
    }
    if (value.negative) *p++ = '-';
    *p++ = static_cast<char>('0' + value.digit(0));
    if (value.count > 1) {
        *p++ = '.';
        for (int i = 1; i < value.count; ++i) *p++ = static_cast<char>('0' + value.digit(i));
    }
    // The exponent is that of the first digit: 0.001 prints "1E-3", 125 prints "1.25E2".
    p = put_exponent(p, value.exponent + value.count - 1);
    return static_cast<size_t>(p - out);
}

bool ole_numeric_to_ui8(const ole_numeric& value, uint64_t& out) noexcept {
    if (value.is_zero()) {
        out = 0;
        return true;
    }
    // A value of more than 20 integer digits cannot fit 64 bits.
    if (value.negative || !value.is_integer() || value.integer_digits() > 20) return false;
    uint64_t n = 0;
    for (int i = 0; i < value.integer_digits(); ++i) {
        // Integer positions past the stored digits are the zeros implied by a positive exponent.
        const uint64_t d = i < value.count ? static_cast<uint64_t>(value.digit(i)) : 0;
        // Checked before multiplying: 18446744073709551616 fails on its last digit.
        if (n > (UINT64_MAX - d) / 10) return false;
        n = n * 10 + d;
    }
    out = n;
    return true;
}

bool ole_numeric_to_i8(const ole_numeric& value, int64_t& out) noexcept {
    ole_numeric magnitude = value;
    magnitude.negative = false;
    uint64_t n = 0;
    if (!ole_numeric_to_ui8(magnitude, n)) return false;
    // A negative magnitude may reach 2^63, since INT64_MIN has no positive counterpart.
    const uint64_t limit = value.negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    if (n > limit) return false;
    out = value.negative ? static_cast<int64_t>(uint64_t{0} - n) : static_cast<int64_t>(n);
    return true;
}

ole_hresult ole_numeric_round_to_i8(const ole_numeric& value, int64_t& out) noexcept {
    if (value.is_integer()) return ole_numeric_to_i8(value, out) ? OLE_S_OK : OLE_DISP_E_OVERFLOW;
    // The integer part, then the first dropped digit and whether any other follows.
    const int integer = value.integer_digits();
    // 19 digits reach past INT64_MAX; a carry from rounding is caught by the limit check below.
    if (integer > 19) return OLE_DISP_E_OVERFLOW;
    uint64_t n = 0;
    const int first_dropped = value.count + value.exponent;  // index of the first fraction digit
    for (int i = 0; i < first_dropped; ++i) n = n * 10 + static_cast<uint64_t>(value.digit(i));
    int half = 0;  // the first fraction digit
    bool rest = false;
    // Digits before the value's first digit (first_dropped negative) are implied zeros, so the
    // loop starts at 0.
    for (int i = first_dropped < 0 ? 0 : first_dropped; i < value.count; ++i) {
        if (i == first_dropped) {
            half = value.digit(i);
        } else {
            // Since the last stored digit is never zero, any digit after the half digit makes the
            // remainder exceed it.
            rest = true;  // the last digit is never zero
        }
    }
    // For |value| below 0.1 the first fraction digit is an implied zero: 0.05 (first_dropped -1)
    // rounds to 0.
    if (first_dropped < 0) half = 0, rest = true;
    // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4, 2.51 gives 3, 0.5 gives 0;
    // negative values use the same magnitude rule, so -2.5 gives -2.
    if (half > 5 || (half == 5 && (rest || n % 2 == 1))) ++n;
    const uint64_t limit = value.negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    if (n > limit) return OLE_DISP_E_OVERFLOW;
    out = value.negative ? static_cast<int64_t>(uint64_t{0} - n) : static_cast<int64_t>(n);
    return OLE_S_OK;
}

double ole_numeric_to_r8(const ole_numeric& value) noexcept {
    return parse_floating<double>(value);
}

float ole_numeric_to_r4(const ole_numeric& value) noexcept {
    return parse_floating<float>(value);
}

/*
 * Holds one tagged value: the tag in m_vt names which member of the storage union is live,
 * covering small and 64-bit integers, booleans, floats, currency, DECIMAL, NUMERIC, dates, UTF-16
 * text and byte arrays. Text and byte arrays are placement-constructed objects that destroy,
 * copy_from and move_from build and tear down by tag, while every other kind is plain bytes copied
 * wholesale. Values print through format_small, append_string and append_wstring, and parse from
 * text through from_string. change_type sends each source/target pair to one rule: change_numeric,
 * the inline 64-bit rules, to_i8_for_change, to_binary, or change_type_ole for the remaining
 * numeric and text pairs. A conversion the rules reject throws ole_type_exception.
 */
#include "values/ole_variant.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "toolkit/tk_exception.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_text.h"
#include "toolkit/tk_text_decoder.h"
#include "values/ole_date.h"
#include "values/ole_date_number.h"
#include "values/ole_number.h"
#include "values/ole_parsed_number.h"

namespace {

// The printed form of a byte array stops after this many bytes, so that a large binary value
// gives a bounded text (655,360 hexadecimal digits).
constexpr size_t max_hex_bytes = 327680;

// Longest printed form of a number, a DECIMAL or a date.
constexpr size_t small_text_max = 64;

// Returned by the accessors below when the tag does not match, so a caller gets a reference to a
// zero value instead of reading another union member.
const ole_decimal zero_decimal{};
const ole_systemtime zero_time{};

// Every rejected conversion in this file leaves through this function.
[[noreturn]] void fail_conversion() {
    throw ole_type_exception();
}

// The view ends before the first NUL code unit; text without a NUL comes back whole. Printing and
// narrowing use it, so an embedded NUL cuts the text there.
std::u16string_view up_to_nul(std::u16string_view text) {
    size_t nul = text.find(u'\0');
    return nul == std::u16string_view::npos ? text : text.substr(0, nul);
}

std::string_view up_to_nul(std::string_view text) {
    size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

// Decodes the bytes before the first NUL through tk_decode_utf8_append and appends the UTF-16 code
// units to a fresh string; an empty input gives an empty string.
std::u16string ansi_to_wide(std::string_view text) {
    text = up_to_nul(text);
    std::u16string out;
    tk_decode_utf8_append(reinterpret_cast<const uint8_t*>(text.data()), text.size(), out);
    return out;
}

// Assumes at least 24 bytes at out; the longest 64-bit form, INT64_MIN, needs 20. It returns the
// count written and adds no terminator.
template <class T>
size_t write_integer(char* out, T value) {
    return static_cast<size_t>(std::to_chars(out, out + 24, value).ptr - out);
}

// Only 'A'..'Z' are folded, by adding 32. Any other byte, including UTF-8 lead and continuation
// bytes, must match exactly, so "TRUE" equals "true" but non-ASCII letters differ by case.
bool equal_nocase_ascii(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
        if (x != y)
            return false;
    }
    return true;
}

// Counts leading space and the control range tab through carriage return, which is what isspace
// accepts in the C locale; it returns text.size() for all-blank text.
size_t skip_space(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r'))) {
        ++pos;
    }
    return pos;
}

// sscanf "%u" / "%I64u": strtoul's reading (white space, a sign, digits; a '-' negates, overflow
// saturates); 0 when no number is read.
uint64_t scan_unsigned(std::string_view text) {
    size_t pos = skip_space(text);
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        negative = text[pos++] == '-';
    uint64_t value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        uint64_t digit = static_cast<uint64_t>(text[pos++] - '0');
        // value * 10 + digit would pass UINT64_MAX exactly when value > (UINT64_MAX - digit) / 10.
        // A too-long number gives UINT64_MAX even when it had a '-'.
        if (value > (UINT64_MAX - digit) / 10)
            return UINT64_MAX;
        value = value * 10 + digit;
    }
    // Negation wraps modulo 2^64, so "-1" gives UINT64_MAX and "-5" gives 2^64 - 5.
    return negative ? uint64_t{0} - value : value;
}

// Decimal text to a signed 64-bit integer: white space, a sign, digits up to the first other
// character. A number past the range saturates rather than wrapping into another number.
int64_t read_signed_64(std::string_view text) {
    size_t pos = skip_space(text);
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        negative = text[pos++] == '-';
    // A '-' allows one more unit of magnitude, 2^63, so INT64_MIN can be read; a positive number
    // stops at 2^63 - 1.
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    uint64_t magnitude = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        uint64_t digit = static_cast<uint64_t>(text[pos++] - '0');
        // Example "9223372036854775808": before the last digit, magnitude is 922337203685477580
        // and (2^63 - 1 - 8) / 10 is 922337203685477579, so the positive form saturates at
        // INT64_MAX. With a '-', the bound is 922337203685477580 and the digit is accepted.
        if (magnitude > (limit - digit) / 10) {
            magnitude = limit;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    // For a magnitude of 2^63, 0 - 2^63 is 2^63 again as unsigned, and converting it to int64_t
    // gives INT64_MIN.
    return static_cast<int64_t>(negative ? uint64_t{0} - magnitude : magnitude);
}

// Every comma becomes a point, so "1,5" reads as 1.5. A comma used to group thousands is changed
// too, and the result goes to the parser as it is.
std::string commas_to_points(std::string_view text) {
    std::string copy(text);
    for (char& c : copy) {
        if (c == ',')
            c = '.';
    }
    return copy;
}

// The range of an integer tag; false for tags that are not integers.
bool integer_range(VARTYPE vt, int64_t& low, uint64_t& high) {
    switch (vt) {
        case VT_I1:
            low = INT8_MIN, high = INT8_MAX;
            return true;
        case VT_I2:
            low = INT16_MIN, high = INT16_MAX;
            return true;
        case VT_I4:
        case VT_INT:
            low = INT32_MIN, high = INT32_MAX;
            return true;
        case VT_UI1:
            low = 0, high = UINT8_MAX;
            return true;
        case VT_UI2:
            low = 0, high = UINT16_MAX;
            return true;
        case VT_UI4:
        case VT_UINT:
            low = 0, high = UINT32_MAX;
            return true;
        default:
            return false;
    }
}

}  // namespace

// ---------------------------------------------------------------- construction

ole_variant::ole_variant(signed char value) : m_vt(VT_I1) {
    tk_trace(1, "ole_variant::ctor from char(%d)", value);
    // The whole 8-byte word is zeroed before the narrow member is stored, so the bytes past it
    // hold zeros. copy_from and move_from copy the storage bytes wholesale.
    m_u.i8 = 0;
    m_u.i1 = value;
}

ole_variant::ole_variant(unsigned char value) : m_vt(VT_UI1) {
    tk_trace(1, "ole_variant::ctor from uchar(%u)", value);
    m_u.i8 = 0;
    m_u.ui1 = value;
}

ole_variant::ole_variant(short value) : m_vt(VT_I2) {
    tk_trace(1, "ole_variant::ctor from short(%d)", value);
    m_u.i8 = 0;
    m_u.i2 = value;
}

ole_variant::ole_variant(unsigned short value) : m_vt(VT_UI2) {
    tk_trace(1, "ole_variant::ctor from ushort(%u)", value);
    m_u.i8 = 0;
    m_u.ui2 = value;
}

ole_variant::ole_variant(int value) : m_vt(VT_I4) {
    tk_trace(1, "ole_variant::ctor from int(%d)", value);
    m_u.i8 = 0;
    m_u.i4 = value;
}

ole_variant::ole_variant(unsigned int value) : m_vt(VT_UI4) {
    tk_trace(1, "ole_variant::ctor from uint(%u)", value);
    m_u.i8 = 0;
    m_u.ui4 = value;
}

// Goes through long long, so a long is always VT_I8 whatever its width on the platform.
ole_variant::ole_variant(long value) : ole_variant(static_cast<long long>(value)) {}

ole_variant::ole_variant(long long value) : m_vt(VT_I8) {
    tk_trace(1, "ole_variant::ctor(hyper, %lld)", value);
    m_u.i8 = value;
}

// Likewise an unsigned long is always VT_UI8.
ole_variant::ole_variant(unsigned long value)
    : ole_variant(static_cast<unsigned long long>(value)) {}

ole_variant::ole_variant(unsigned long long value) : m_vt(VT_UI8) {
    tk_trace(1, "ole_variant::ctor(uhyper, %llu)", value);
    m_u.ui8 = value;
}

ole_variant::ole_variant(float value) : m_vt(VT_R4) {
    tk_trace(1, "ole_variant::ctor from float(%g)", static_cast<double>(value));
    m_u.i8 = 0;
    m_u.r4 = value;
}

ole_variant::ole_variant(double value) : m_vt(VT_R8) {
    tk_trace(1, "ole_variant::ctor from double(%g)", value);
    m_u.r8 = value;
}

ole_variant::ole_variant(const ole_systemtime& time) : m_vt(VT_DATE) {
    tk_trace(1, "Construct ole_variant from SYSTEMTIME");
    // date_value is built in place with the given time, a number of 0.0 and no nanoseconds. The
    // number is then filled from the time; a failed conversion is only traced, and the value stays
    // VT_DATE with its time.
    new (&m_u.date) date_value{time, 0.0, 0};
    if (!ole_system_time_to_variant_time(time, m_u.date.number)) {
        tk_trace(2, "Failed to convert SYSTEMTIME->VARIANT");
    }
}

ole_variant::ole_variant(const ole_systemtime& time, uint32_t nanoseconds) : ole_variant(time) {
    // Nanoseconds are kept below one second, and milliseconds are rewritten from them so that both
    // agree. Example: 1,234,567,890 gives 234,567,890 ns and 234 ms.
    m_u.date.nanoseconds = nanoseconds % 1000000000u;
    m_u.date.time.milliseconds = static_cast<uint16_t>(m_u.date.nanoseconds / 1000000u);
}

ole_variant::ole_variant(const ole_numeric& value) : m_vt(VT_NUMERIC) {
    tk_trace(1, "ole_variant::ctor from NUMERIC");
    new (&m_u.num) ole_numeric(value);
}

ole_variant::ole_variant(ole_currency value) : m_vt(VT_CY) {
    tk_trace(1, "ole_variant::ctor from CY(%lld)", static_cast<long long>(value.int64));
    // Currency lives as its 64-bit integer; to_i8_for_change divides it by 10000 to reach the
    // whole number.
    m_u.cy = value.int64;
}

ole_variant::ole_variant(const ole_decimal& value) : m_vt(VT_DECIMAL) {
    tk_trace(1, "ole_variant::ctor from DECIMAL");
    new (&m_u.dec) ole_decimal(value);
    // The stored DECIMAL always has a zero reserved word, whatever the argument held.
    m_u.dec.reserved = 0;
}

ole_variant::ole_variant(const char16_t* text) : m_vt(VT_BSTR) {
    tk_trace(1, "ole_variant::ctor from LPCWSTR");
    // A null pointer gives empty text rather than a VT_EMPTY value.
    new (&m_u.str) std::u16string(text != nullptr ? text : u"");
}

ole_variant::ole_variant(std::u16string_view text) : m_vt(VT_BSTR) {
    tk_trace(1, "ole_variant::ctor from wstring");
    new (&m_u.str) std::u16string(text);
}

ole_variant::ole_variant(std::u16string&& text) : m_vt(VT_BSTR) {
    tk_trace(1, "ole_variant::ctor from wstring");
    new (&m_u.str) std::u16string(std::move(text));
}

// A null pointer gives empty text; other bytes are decoded by ansi_to_wide.
ole_variant::ole_variant(const char* text) : ole_variant(std::string_view(text ? text : "")) {}

ole_variant::ole_variant(std::string_view text) : m_vt(VT_BSTR) {
    tk_trace(1, "ole_variant::ctor from string");
    new (&m_u.str) std::u16string(ansi_to_wide(text));
}

ole_variant::ole_variant(const std::vector<uint8_t>& bytes) : m_vt(VT_ARRAY_UI1) {
    tk_trace(1, "ole_variant::ctor from binary(%d)", static_cast<int>(bytes.size()));
    new (&m_u.bytes) std::vector<uint8_t>(bytes);
}

ole_variant::ole_variant(std::vector<uint8_t>&& bytes) : m_vt(VT_ARRAY_UI1) {
    tk_trace(1, "ole_variant::ctor from binary(%d)", static_cast<int>(bytes.size()));
    new (&m_u.bytes) std::vector<uint8_t>(std::move(bytes));
}

// Starts VT_EMPTY with zeroed storage, so the destroy call inside attach_binary has nothing to
// free.
ole_variant::ole_variant(size_t length, const uint8_t* bytes) : m_vt(VT_EMPTY) {
    tk_trace(1, "ole_variant::ctor from binary(%d)", static_cast<int>(length));
    m_u.i8 = 0;
    attach_binary(length, bytes);
}

// copy_from and move_from expect a destroyed target, hence the VT_EMPTY start in both
// constructors.
ole_variant::ole_variant(const ole_variant& other) : m_vt(VT_EMPTY) {
    copy_from(other);
}

ole_variant::ole_variant(ole_variant&& other) noexcept : m_vt(VT_EMPTY) {
    move_from(other);
}

ole_variant& ole_variant::operator=(const ole_variant& other) {
    if (this == &other)
        return *this;
    // Text into text assigns string to string. Every other pair tears this value down first,
    // because the live member may change type.
    if (m_vt == VT_BSTR && other.m_vt == VT_BSTR) {
        m_u.str = other.m_u.str;  // keeps this string's buffer when it is large enough
        return *this;
    }
    destroy();
    // A byte array that cannot be allocated leaves this value VT_ERROR instead of throwing.
    copy_from(other);
    return *this;
}

ole_variant& ole_variant::operator=(ole_variant&& other) noexcept {
    if (this == &other)
        return *this;
    // The source ends VT_EMPTY, since move_from destroys it.
    destroy();
    move_from(other);
    return *this;
}

ole_variant::~ole_variant() {
    destroy();
}

// Only text and byte arrays own heap members that need a destructor; every other tag is plain
// bytes. Afterwards the value is VT_EMPTY with its first 8 bytes zero, so calling destroy twice is
// harmless.
void ole_variant::destroy() noexcept {
    if (m_vt == VT_BSTR) {
        m_u.str.~basic_string();
    } else if (m_vt == VT_ARRAY_UI1) {
        m_u.bytes.~vector();
    }
    m_vt = VT_EMPTY;
    m_u.i8 = 0;
}

// Every value that is neither text nor bytes lives in these first bytes of the storage.
constexpr size_t k_scalar_bytes = 32;

// Expects this value destroyed (VT_EMPTY).
void ole_variant::copy_from(const ole_variant& other) {
    static_assert(sizeof(date_value) <= k_scalar_bytes && sizeof(ole_numeric) <= k_scalar_bytes &&
                  sizeof(storage) >= k_scalar_bytes);
    if (other.m_vt == VT_BSTR) {
        new (&m_u.str) std::u16string(other.m_u.str);
    } else if (other.m_vt == VT_ARRAY_UI1) {
        // Only a failed byte-array allocation is caught; a failed text copy propagates with this
        // value still VT_EMPTY.
        try {
            new (&m_u.bytes) std::vector<uint8_t>(other.m_u.bytes);
        } catch (const std::bad_alloc&) {
            tk_trace(3, "ole_variant: byte array of %zu bytes could not be copied",
                     other.m_u.bytes.size());
            m_u.i8 = 0;
            m_vt = VT_ERROR;
            return;
        }
    } else {
        // 32 bytes cover every scalar member, including a date with its nanoseconds and a NUMERIC.
        std::memcpy(static_cast<void*>(&m_u), &other.m_u, k_scalar_bytes);
    }
    // The tag is set only after the payload exists, so a throw above never leaves a tag over an
    // unbuilt member.
    m_vt = other.m_vt;
}

// Expects this value destroyed (VT_EMPTY); leaves other VT_EMPTY.
void ole_variant::move_from(ole_variant& other) noexcept {
    if (other.m_vt == VT_BSTR) {
        new (&m_u.str) std::u16string(std::move(other.m_u.str));
    } else if (other.m_vt == VT_ARRAY_UI1) {
        new (&m_u.bytes) std::vector<uint8_t>(std::move(other.m_u.bytes));
    } else {
        std::memcpy(static_cast<void*>(&m_u), &other.m_u, k_scalar_bytes);
    }
    m_vt = other.m_vt;
    // Runs the destructor of the moved-from string or vector and leaves other VT_EMPTY.
    other.destroy();
}

// Text already present is move-assigned. Otherwise the old member is destroyed first, and the tag
// is set after the new string stands.
void ole_variant::set_bstr(std::u16string&& text) {
    if (m_vt == VT_BSTR) {
        m_u.str = std::move(text);
        return;
    }
    destroy();
    new (&m_u.str) std::u16string(std::move(text));
    m_vt = VT_BSTR;
}

// Same pattern as set_bstr, for the byte vector.
void ole_variant::set_bytes(std::vector<uint8_t>&& bytes) {
    if (m_vt == VT_ARRAY_UI1) {
        m_u.bytes = std::move(bytes);
        return;
    }
    destroy();
    new (&m_u.bytes) std::vector<uint8_t>(std::move(bytes));
    m_vt = VT_ARRAY_UI1;
}

void ole_variant::clear() noexcept {
    destroy();
}

// ---------------------------------------------------------------- content

const ole_decimal& ole_variant::decimal() const noexcept {
    // Each accessor reads its member only under the matching tag; any other tag yields a zero or
    // empty value.
    return m_vt == VT_DECIMAL ? m_u.dec : zero_decimal;
}

const ole_numeric& ole_variant::numeric() const noexcept {
    // Function-local statics give the zero NUMERIC and the empty text a lifetime as long as the
    // program's.
    static const ole_numeric zero;
    return m_vt == VT_NUMERIC ? m_u.num : zero;
}

const ole_systemtime& ole_variant::systemtime() const noexcept {
    return m_vt == VT_DATE ? m_u.date.time : zero_time;
}

const std::u16string& ole_variant::bstr() const noexcept {
    static const std::u16string empty;
    return m_vt == VT_BSTR ? m_u.str : empty;
}

// Empty span for any tag but VT_ARRAY_UI1. The span stays valid only until the bytes are resized,
// replaced or destroyed.
std::span<const uint8_t> ole_variant::binary() const noexcept {
    if (m_vt != VT_ARRAY_UI1)
        return {};
    return {m_u.bytes.data(), m_u.bytes.size()};
}

// Writable view, so a caller can fill an array sized by allocate_safe_array in place.
std::span<uint8_t> ole_variant::binary_data() noexcept {
    if (m_vt != VT_ARRAY_UI1)
        return {};
    return {m_u.bytes.data(), m_u.bytes.size()};
}

void ole_variant::attach_string(std::string_view text) {
    set_bstr(ansi_to_wide(text));
}

void ole_variant::attach_wstring(std::u16string_view text) {
    if (m_vt == VT_BSTR) {
        // Assigning into the existing string can keep its buffer when it is large enough.
        m_u.str.assign(text.data(), text.size());
        return;
    }
    set_bstr(std::u16string(text));
}

void ole_variant::attach_wstring(std::u16string&& text) {
    set_bstr(std::move(text));
}

void ole_variant::attach_binary(const std::vector<uint8_t>& bytes) {
    attach_binary(bytes.size(), bytes.data());
}

void ole_variant::attach_binary(std::vector<uint8_t>&& bytes) {
    set_bytes(std::move(bytes));
}

void ole_variant::attach_binary(size_t length, const uint8_t* bytes) {
    TK_ASSERT(bytes != nullptr || length == 0);
    // allocate_safe_array sizes the vector, then the bytes are copied in. A length of 0 still
    // gives an empty VT_ARRAY_UI1 value.
    allocate_safe_array(length);
    if (length != 0)
        std::memcpy(m_u.bytes.data(), bytes, length);
}

// An existing array is resized, keeping its leading bytes and zero-filling any new ones. Any other
// value is destroyed and replaced by a zero-filled vector. Allocation failure is reported through
// TK_FAIL.
void ole_variant::allocate_safe_array(size_t size) {
    try {
        if (m_vt == VT_ARRAY_UI1) {
            tk_trace(1, "Redimension array");
            m_u.bytes.resize(size);
            return;
        }
        destroy();
        new (&m_u.bytes) std::vector<uint8_t>(size);
        m_vt = VT_ARRAY_UI1;
    } catch (const std::bad_alloc&) {
        TK_FAIL();
    }
}

// ---------------------------------------------------------------- text

namespace {

// Appends "0x" and two uppercase digits per byte, capped at max_hex_bytes; {0x0A, 0xFF} gives
// "0x0AFF". Empty input appends nothing, not even "0x". It resizes once and writes through a
// pointer, which serves both std::string and std::u16string.
template <class String>
void append_hex(String& out, std::span<const uint8_t> bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    if (bytes.empty())
        return;
    const size_t count = bytes.size() < max_hex_bytes ? bytes.size() : max_hex_bytes;
    const size_t start = out.size();
    out.resize(start + 2 + 2 * count);
    auto* p = &out[start];
    *p++ = '0';
    *p++ = 'x';
    for (size_t i = 0; i < count; ++i) {
        *p++ = digits[bytes[i] >> 4];
        *p++ = digits[bytes[i] & 0x0F];
    }
}

}  // namespace

// The printed form of every tag that prints short, ASCII text; false for text and byte arrays.
bool ole_variant::format_small(char* out, size_t& length) const {
    switch (m_vt) {
        case VT_I1:
        case VT_I2:
        case VT_I4:
        case VT_UI1:
        case VT_UI2:
        case VT_UI4: {
            int64_t n = 0;
            small_integer(n);
            length = write_integer(out, n);
            return true;
        }
        case VT_I8:
            length = write_integer(out, m_u.i8);
            return true;
        case VT_UI8:
            length = write_integer(out, m_u.ui8);
            return true;
        case VT_R4:
            length = ole_format_e(static_cast<double>(m_u.r4), 6, out);
            return true;
        case VT_R8:
            length = ole_format_e(m_u.r8, 15, out);
            return true;
        case VT_BOOL:
            out[0] = m_u.boolean == -1 ? '1' : '0';
            length = 1;
            return true;
        case VT_CY:
            length = ole_cy_to_chars(ole_currency{m_u.cy}, out);
            return true;
        case VT_DECIMAL:
            length = ole_dec_to_chars(m_u.dec, out);
            return true;
        case VT_BSTR:
        case VT_ARRAY_UI1:
        case VT_DATE:
        case VT_NUMERIC:
            return false;
        default:  // VT_EMPTY, VT_NULL, VT_INT, VT_UINT, VT_ERROR, ...: no text
            // true with length 0 makes the callers append nothing for these tags.
            length = 0;
            return true;
    }
}

// Dates print with 9 as the fraction argument. Text is cut at its first NUL and converted to
// UTF-8, byte arrays become hexadecimal, and everything else goes through format_small.
void ole_variant::append_string(std::string& out) const {
    char buffer[ole_numeric::text_max];
    size_t length = 0;
    if (m_vt == VT_DATE) {
        out.append(buffer, ole_date::to_chars(m_u.date.time, m_u.date.nanoseconds, 9, buffer));
    } else if (m_vt == VT_NUMERIC) {
        out.append(buffer, ole_numeric_to_chars(m_u.num, buffer));
    } else if (m_vt == VT_BSTR) {
        tk_append_utf8(out, up_to_nul(m_u.str));
    } else if (m_vt == VT_ARRAY_UI1) {
        append_hex(out, binary());
    } else if (format_small(buffer, length)) {
        out.append(buffer, length);
    }
}

// Checks the same tags in the same order as append_string, but text is appended as UTF-16
// directly, without conversion.
void ole_variant::append_wstring(std::u16string& out) const {
    if (m_vt == VT_BSTR) {
        out.append(up_to_nul(m_u.str));
        return;
    }
    if (m_vt == VT_ARRAY_UI1) {
        append_hex(out, binary());
        return;
    }
    // Every other printed form is ASCII: widening is the ANSI conversion.
    char buffer[ole_numeric::text_max];
    size_t length = 0;
    // The one buffer also serves the date form.
    static_assert(ole_numeric::text_max >= ole_date::text_max);
    if (m_vt == VT_DATE) {
        length = ole_date::to_chars(m_u.date.time, m_u.date.nanoseconds, 9, buffer);
    } else if (m_vt == VT_NUMERIC) {
        length = ole_numeric_to_chars(m_u.num, buffer);
    } else if (!format_small(buffer, length)) {
        return;
    }
    // Each char becomes one char16_t code unit.
    out.append(buffer, buffer + length);
}

// Both to_string and to_wstring start from empty strings, so a value with no text form gives an
// empty result.
std::string ole_variant::to_string() const {
    std::string text;
    append_string(text);
    return text;
}

std::u16string ole_variant::to_wstring() const {
    std::u16string text;
    append_wstring(text);
    return text;
}

// ---------------------------------------------------------------- numbers

// The number of an integer tag of 32 bits or fewer (VT_BOOL as its -1 / 0), sign- or
// zero-extended; false for every other tag.
bool ole_variant::small_integer(int64_t& n) const noexcept {
    switch (m_vt) {
        case VT_I1:
            n = m_u.i1;
            return true;
        case VT_I2:
        case VT_BOOL:
            n = m_u.i2;
            return true;
        case VT_I4:
        case VT_INT:
            n = m_u.i4;
            return true;
        case VT_UI1:
            n = m_u.ui1;
            return true;
        case VT_UI2:
            n = m_u.ui2;
            return true;
        case VT_UI4:
        case VT_UINT:
            n = m_u.ui4;
            return true;
        default:
            return false;
    }
}

// Becomes the integer tag `type` of 32 bits or fewer, holding the low bits of `bits`.
void ole_variant::set_small_integer(VARTYPE type, uint64_t bits) noexcept {
    destroy();
    switch (type) {
        case VT_I1:
            m_u.i1 = static_cast<int8_t>(bits);
            break;
        case VT_UI1:
            m_u.ui1 = static_cast<uint8_t>(bits);
            break;
        case VT_I2:
            m_u.i2 = static_cast<int16_t>(bits);
            break;
        case VT_UI2:
            m_u.ui2 = static_cast<uint16_t>(bits);
            break;
        default:
            m_u.ui4 = static_cast<uint32_t>(bits);
            break;
    }
    m_vt = type;
}

// Reads 32-bit and smaller integers directly, so VT_BOOL true gives -1. The 64-bit tags keep their
// low 32 bits: 2^32 + 5 gives 5. DECIMAL and NUMERIC answer 0 when their own conversion fails or
// falls out of range.
int32_t ole_variant::to_long() const {
    // VT_INT and VT_UINT are 32-bit integers like VT_I4 and VT_UI4, not an internal error.
    int64_t n = 0;
    if (small_integer(n))
        return static_cast<int32_t>(n);
    switch (m_vt) {
        case VT_EMPTY:
        case VT_NULL:
            return 0;
        case VT_R4:
        case VT_R8: {
            double value = m_vt == VT_R4 ? static_cast<double>(m_u.r4) : m_u.r8;
            // Truncation toward zero; a value outside the 32-bit range has no such integer.
            if (!(value > -2147483649.0 && value < 2147483648.0))
                return 0;
            return static_cast<int32_t>(value);
        }
        case VT_DECIMAL: {
            int32_t result = 0;
            ole_hresult hr = ole_var_i4_from_dec(m_u.dec, result);
            tk_trace(1, "from DECIMAL, hr=%08X", hr);
            return ole_succeeded(hr) ? result : 0;
        }
        case VT_I8:
        case VT_UI8:
            return static_cast<int32_t>(static_cast<uint32_t>(m_u.ui8));
        case VT_NUMERIC: {
            int64_t n = 0;
            if (ole_numeric_round_to_i8(m_u.num, n) != OLE_S_OK || n < INT32_MIN || n > INT32_MAX) {
                return 0;
            }
            return static_cast<int32_t>(n);
        }
        default:
            // Text, dates, byte arrays and other tags have no integer here; they go to TK_FAIL.
            TK_FAIL();
    }
}

// Booleans are true only for the stored -1. NaN compares unequal to zero and so reads as true,
// while -0.0 reads as false.
bool ole_variant::to_bool() const {
    if (m_vt == VT_BOOL)
        return m_u.boolean == -1;
    // VT_INT and VT_UINT are 32-bit integers like VT_I4 and VT_UI4, not an internal error.
    int64_t n = 0;
    if (small_integer(n))
        return n != 0;
    switch (m_vt) {
        case VT_EMPTY:
        case VT_NULL:
            return false;
        case VT_I8:
        case VT_UI8:
            return m_u.ui8 != 0;
        case VT_R4:
            return m_u.r4 != 0.0f;
        case VT_R8:
            return m_u.r8 != 0.0;
        // Any non-zero DECIMAL: through to_long, 0.3 and 1e20 would read as 0 and so as false.
        case VT_DECIMAL:
            return !m_u.dec.is_zero();
        case VT_NUMERIC:
            return !m_u.num.is_zero();
        default:
            TK_FAIL();
    }
}

// ---------------------------------------------------------------- parsing

ole_variant ole_variant::from_string(std::string_view text, VARTYPE type) {
    tk_trace(1, "ole_variant::from_string('%.*s', 0x%08X)", static_cast<int>(text.size()),
             text.data(), static_cast<unsigned>(type));
    if (text.empty()) {
        return type == VT_BSTR ? ole_variant(std::u16string()) : ole_variant();
    }
    ole_variant v;
    switch (type) {
        case VT_I1:
            // The narrow tags read through ole_atoi and keep the low bits of the cast, so "300" as
            // VT_UI1 gives 44.
            v = ole_variant(static_cast<signed char>(ole_atoi(text)));
            break;
        case VT_I2:
            v = ole_variant(static_cast<short>(ole_atoi(text)));
            break;
        case VT_I4:
            v = ole_variant(ole_atoi(text));
            break;
        case VT_UI1:
            v = ole_variant(static_cast<unsigned char>(ole_atoi(text)));
            break;
        case VT_UI2:
            v = ole_variant(static_cast<unsigned short>(ole_atoi(text)));
            break;
        case VT_UI4:
            // scan_unsigned wraps a '-', so "-1" as VT_UI4 gives 4294967295; the cast keeps its
            // low 32 bits.
            v = ole_variant(static_cast<unsigned int>(scan_unsigned(text)));
            break;
        case VT_UI8:
            v = ole_variant(static_cast<unsigned long long>(scan_unsigned(text)));
            break;
        case VT_I8:
            // Saturates: "99999999999999999999" gives INT64_MAX.
            v = ole_variant(static_cast<long long>(read_signed_64(text)));
            break;
        case VT_R4:
            // A comma is accepted as the decimal point for both float sizes.
            v = ole_variant(static_cast<float>(ole_atof(commas_to_points(text))));
            break;
        case VT_R8:
            v = ole_variant(ole_atof(commas_to_points(text)));
            break;
        case VT_CY: {
            ole_currency amount;
            ole_hresult hr = ole_var_cy_from_str(commas_to_points(text), amount);
            // A text VarCyFromStr rejects is traced, and v stays default.
            if (hr != OLE_S_OK) {
                tk_trace(3, "VarCyFromStr failed: %08X", hr);
                break;
            }
            tk_trace(1, "GOT VT_CY");
            v = ole_variant(amount);
            break;
        }
        case VT_DECIMAL: {
            ole_decimal number;
            ole_hresult hr = ole_var_dec_from_str(commas_to_points(text), number);
            if (hr != OLE_S_OK) {
                tk_trace(3, "VarDecFromStr failed: %08X", hr);
                break;
            }
            tk_trace(1, "GOT VT_DECIMAL");
            v = ole_variant(number);
            break;
        }
        case VT_NUMERIC: {
            ole_numeric number;
            ole_hresult hr = ole_numeric_from_str(commas_to_points(text), number);
            if (hr != OLE_S_OK) {
                tk_trace(3, "Exact number from text failed: %08X", hr);
                break;
            }
            v = ole_variant(number);
            break;
        }
        case VT_DATE: {
            // A date text that ole_date does not accept leaves the default value.
            ole_date date(text);
            tk_trace(1, "GOT VT_DATE");
            if (date.is_valid())
                v = ole_variant(date.systemtime());
            break;
        }
        case VT_BOOL: {
            // The words match in any ASCII case; any other text counts as true when ole_atoi gives
            // non-zero, so "2" is true.
            if (equal_nocase_ascii(text, "yes") || equal_nocase_ascii(text, "true")) {
                v = ole_variant(true);
            } else if (equal_nocase_ascii(text, "no") || equal_nocase_ascii(text, "false")) {
                v = ole_variant(false);
            } else {
                v = ole_variant(ole_atoi(text) != 0);
            }
            break;
        }
        case VT_BLOB:
        case VT_ARRAY_UI1: {
            tk_trace(1, "Got BLOB size: %d", static_cast<int>(text.size()));
            // The parity test covers the whole text; a "0x" prefix is two characters, so the
            // digits after it have the same parity.
            if (text.size() % 2 != 0) {
                tk_trace(2, "Incorrect BLOB (size is odd)");
                break;
            }
            size_t pos =
                text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? 2 : 0;
            std::vector<uint8_t> bytes;
            bytes.reserve((text.size() - pos) / 2);
            auto nibble = [](char c) -> int {
                if (c >= '0' && c <= '9')
                    return c - '0';
                if (c >= 'A' && c <= 'F')
                    return c - 'A' + 10;
                if (c >= 'a' && c <= 'f')
                    return c - 'a' + 10;
                return -1;
            };
            // pos + 1 stays in range because the count of characters left from pos is always even.
            for (; pos < text.size(); pos += 2) {
                int high = nibble(text[pos]);
                int low = nibble(text[pos + 1]);
                if (high < 0 || low < 0) {
                    // Not hexadecimal: no bytes rather than made-up ones.
                    tk_trace(2, "Incorrect BLOB (not a hexadecimal digit at %d)",
                             static_cast<int>(pos));
                    return ole_variant();
                }
                bytes.push_back(static_cast<uint8_t>(high << 4 | low));
            }
            v = ole_variant(std::move(bytes));
            break;
        }
        default: {
            // Any other tag is stored as text and then converted by change_type_ole, which throws
            // for pairs it does not handle.
            v.attach_string(text);
            if (type != VT_BSTR) {
                v.change_type_ole(type);
                tk_trace(1, "VariantChangeType succeeded");
            }
            break;
        }
    }
    return v;
}

// Text for VT_BSTR stays in UTF-16, cut at the first NUL; every other tag goes through UTF-8 and
// from_string.
ole_variant ole_variant::from_wstring(std::u16string_view text, VARTYPE type) {
    if (type == VT_BSTR)
        return ole_variant(up_to_nul(text));
    return from_string(tk_to_utf8(text), type);
}

// ---------------------------------------------------------------- conversion

void ole_variant::change_type(VARTYPE new_type) {
    tk_trace(1, "ole_variant::change_type(old=%d,new=%d)", m_vt, new_type);
    if (new_type == m_vt || is_empty())
        return;
    if (ole_is_binary_type(new_type) && ole_is_binary_type(m_vt))
        return;
    if (m_vt == VT_NUMERIC || new_type == VT_NUMERIC) {
        change_numeric(new_type);
        return;
    }

    if (m_vt == VT_I8 || m_vt == VT_UI8) {
        const bool is_signed = m_vt == VT_I8;
        // n and u read the same 8 bytes, signed and unsigned; is_signed picks which one means the
        // number.
        const int64_t n = m_u.i8;
        const uint64_t u = m_u.ui8;
        int64_t low;
        uint64_t high;
        if (integer_range(new_type, low, high)) {
            // A number that does not fit raises: its low bits alone would store another number.
            bool fits =
                is_signed ? n >= low && (n < 0 || static_cast<uint64_t>(n) <= high) : u <= high;
            if (!fits)
                fail_conversion();
            set_small_integer(new_type, u);
            return;
        }
        switch (new_type) {
            case VT_BOOL:
                // The 8-byte word is zeroed first, so the 2-byte boolean has zeros above it; any
                // non-zero number becomes -1.
                m_u.i8 = 0;
                m_u.boolean = u != 0 ? -1 : 0;
                break;
            case VT_R4: {
                float f = is_signed ? static_cast<float>(n) : static_cast<float>(u);
                m_u.i8 = 0;
                m_u.r4 = f;
                break;
            }
            case VT_R8:
                m_u.r8 = is_signed ? static_cast<double>(n) : static_cast<double>(u);
                break;
            case VT_CY: {
                // Currency holds the number times 10000, so the bound is INT64_MAX / 10000 =
                // 922337203685477. Example: 5 becomes 50000.
                constexpr int64_t limit = INT64_MAX / 10000;
                if (is_signed ? (n > limit || n < -limit) : u > static_cast<uint64_t>(limit)) {
                    fail_conversion();
                }
                m_u.cy = (is_signed ? n : static_cast<int64_t>(u)) * 10000;
                break;
            }
            case VT_DECIMAL: {
                ole_decimal d = is_signed ? ole_dec_from_i8(n) : ole_dec_from_ui8(u);
                // DECIMAL is placement-constructed over the scalar bytes, which need no
                // destruction.
                new (&m_u.dec) ole_decimal(d);
                break;
            }
            case VT_BSTR: {
                char buffer[24];
                size_t length = is_signed ? write_integer(buffer, n) : write_integer(buffer, u);
                // The tag reads VT_EMPTY while the string is built, so a throw from its
                // construction leaves an empty value.
                m_vt = VT_EMPTY;
                new (&m_u.str) std::u16string(buffer, buffer + length);
                break;
            }
            case VT_I8:
            case VT_UI8:
                // The same number under the other tag, when it has one there.
                if (is_signed ? n < 0 : u > static_cast<uint64_t>(INT64_MAX))
                    fail_conversion();
                break;
            default:
                fail_conversion();
        }
        m_vt = new_type;
        return;
    }

    if (m_vt == VT_DATE) {
        // A date converts only to text, printed with 9 as the fraction argument.
        if (new_type != VT_BSTR)
            fail_conversion();
        char text[ole_date::text_max];
        const size_t length = ole_date::to_chars(m_u.date.time, m_u.date.nanoseconds, 9, text);
        set_bstr(std::u16string(text, text + length));
        return;
    }

    if (new_type == VT_I8 || new_type == VT_UI8) {
        // Only scalar sources get past to_i8_for_change without a throw, so writing i8 here never
        // overwrites a live string or vector.
        int64_t n = to_i8_for_change(new_type);
        m_u.i8 = n;
        m_vt = new_type;
        return;
    }

    if (new_type == VT_DATE) {
        // Only text of exactly 19 code units is tried as a date; every other source or length
        // throws.
        if (m_vt != VT_BSTR || m_u.str.size() != 19)
            fail_conversion();
        ole_variant date = from_wstring(m_u.str, VT_DATE);
        // A 19-character text that is no date would otherwise become NULL without a word.
        if (date.vartype() != VT_DATE)
            fail_conversion();
        *this = std::move(date);
        return;
    }

    if (ole_is_binary_type(new_type)) {
        to_binary();
        return;
    }

    change_type_ole(new_type);
}

// Conversions from and to VT_NUMERIC. From it: exact where the target can hold the number (text
// in plain notation, integers that are integers), rounded as the OLE rules round to integers,
// DECIMAL and currency through their text rules, floats correctly rounded. To it: integers and
// DECIMAL exactly, floats by their shortest text that reads back as the same float, text parsed.
void ole_variant::change_numeric(VARTYPE new_type) {
    if (m_vt == VT_NUMERIC) {
        const ole_numeric number = m_u.num;
        char text[ole_numeric::text_max];
        // The plain text is made up front because the text, DECIMAL, currency and binary targets
        // all start from it.
        const std::string_view plain(text, ole_numeric_to_chars(number, text));
        int64_t low;
        uint64_t high;
        if (integer_range(new_type, low, high) || new_type == VT_I8 || new_type == VT_UI8) {
            int64_t n = 0;
            uint64_t u = 0;
            // VT_UI8 first tries the exact unsigned reading, so numbers above INT64_MAX survive;
            // other numbers fall back to rounding.
            if (new_type == VT_UI8 && ole_numeric_to_ui8(number, u)) {
                destroy();
                m_u.ui8 = u;
                m_vt = VT_UI8;
                return;
            }
            // A NUMERIC that rounding cannot bring into 64 bits throws.
            if (ole_numeric_round_to_i8(number, n) != OLE_S_OK)
                fail_conversion();
            if (new_type == VT_I8 || new_type == VT_UI8) {
                if (new_type == VT_UI8 && n < 0)
                    fail_conversion();
                destroy();
                m_u.i8 = n;
                m_vt = new_type;
                return;
            }
            // The rounded number must fit the small target: 300 into VT_UI1 throws, because high
            // is 255.
            if (n < low || (n >= 0 && static_cast<uint64_t>(n) > high))
                fail_conversion();
            set_small_integer(new_type, static_cast<uint64_t>(n));
            return;
        }
        switch (new_type) {
            case VT_BSTR:
                set_bstr(std::u16string(plain.begin(), plain.end()));
                return;
            case VT_R8:
                destroy();
                m_u.r8 = ole_numeric_to_r8(number);
                m_vt = VT_R8;
                return;
            case VT_R4:
                destroy();
                m_u.r4 = ole_numeric_to_r4(number);
                m_vt = VT_R4;
                return;
            case VT_BOOL:
                destroy();
                m_u.boolean = number.is_zero() ? 0 : -1;
                m_vt = VT_BOOL;
                return;
            case VT_DECIMAL:
            case VT_CY:
                // The OLE rules of text: digits beyond the type's scale are rounded off.
                set_bstr(std::u16string(plain.begin(), plain.end()));
                // The text holds more digits than these types keep; change_type_ole's text rules
                // do the rounding and may throw, leaving the value as text.
                change_type_ole(new_type);
                return;
            default:
                if (ole_is_binary_type(new_type)) {
                    // The plain text becomes the UTF-8 bytes of the array.
                    set_bstr(std::u16string(plain.begin(), plain.end()));
                    to_binary();
                    return;
                }
                fail_conversion();
        }
    }
    // To VT_NUMERIC.
    ole_numeric number;
    int64_t n = 0;
    // Small integers, and VT_BOOL as -1 or 0, become NUMERIC exactly through from_i8.
    if (small_integer(n)) {
        number = ole_numeric::from_i8(n);
    } else {
        char text[small_text_max];
        std::string_view source;
        switch (m_vt) {
            case VT_I8:
                number = ole_numeric::from_i8(m_u.i8);
                break;
            case VT_UI8:
                number = ole_numeric::from_ui8(m_u.ui8);
                break;
            case VT_R4:
            case VT_R8: {
                const double value = m_vt == VT_R4 ? static_cast<double>(m_u.r4) : m_u.r8;
                // Infinity and NaN have no NUMERIC form and throw.
                if (!std::isfinite(value))
                    fail_conversion();
                // to_chars with no format gives the shortest text that reads back as the same
                // float, so a double 0.1 becomes NUMERIC 0.1, not the binary fraction's long
                // expansion. The float is printed at its own width for VT_R4.
                const auto r = m_vt == VT_R4 ? std::to_chars(text, text + sizeof text, m_u.r4)
                                             : std::to_chars(text, text + sizeof text, m_u.r8);
                source = std::string_view(text, static_cast<size_t>(r.ptr - text));
                break;
            }
            case VT_CY:
                source = std::string_view(text, ole_cy_to_chars(ole_currency{m_u.cy}, text));
                break;
            case VT_DECIMAL:
                source = std::string_view(text, ole_dec_to_chars(m_u.dec, text));
                break;
            case VT_BSTR: {
                const std::string narrow = tk_to_utf8(m_u.str);
                // Text is parsed straight into number, so source stays empty and the test below
                // skips it.
                if (ole_numeric_from_str(narrow, number) != OLE_S_OK)
                    fail_conversion();
                break;
            }
            default:
                fail_conversion();
        }
        // source is empty only on the paths that already set number: both 64-bit integers and
        // text.
        if (!source.empty() && ole_numeric_from_str(source, number) != OLE_S_OK)
            fail_conversion();
    }
    // Nothing is destroyed until every throwing step has passed, so a failed conversion to NUMERIC
    // leaves the value as it was.
    destroy();
    new (&m_u.num) ole_numeric(number);
    m_vt = VT_NUMERIC;
}

// The 64-bit integer of the value for rules VT_I8 / VT_UI8; throws for other sources and for
// numbers that the target cannot hold.
int64_t ole_variant::to_i8_for_change(VARTYPE new_type) const {
    int64_t n = 0;
    if (!small_integer(n)) {
        switch (m_vt) {
            case VT_R4:
            case VT_R8: {
                double value = m_vt == VT_R4 ? static_cast<double>(m_u.r4) : m_u.r8;
                double whole = std::trunc(value);
                // The range is -2^63 inclusive to 2^63 exclusive, both exact doubles; NaN fails
                // the test and throws.
                if (!(whole >= -9223372036854775808.0 && whole < 9223372036854775808.0)) {
                    fail_conversion();
                }
                n = static_cast<int64_t>(whole);
                break;
            }
            case VT_CY:
            case VT_DECIMAL: {
                // For VT_DECIMAL this currency reading of the storage is replaced by the
                // conversion below, which rounds the DECIMAL to four decimal places first.
                ole_currency amount{m_u.cy};
                if (m_vt == VT_DECIMAL && ole_var_cy_from_dec(m_u.dec, amount) != OLE_S_OK) {
                    fail_conversion();
                }
                // Negatives round to the nearest too: truncating -2.7 to -2 would be off by 0.7.
                n = amount.int64 / 10000;
                // Division truncates toward zero and rest takes the dividend's sign. So 2.5
                // (25000) gives 3, -2.7 (-27000) gives -3, and -2.5 (-25000) gives -2: a half
                // always moves toward the larger number.
                int64_t rest = amount.int64 % 10000;
                if (rest >= 5000)
                    ++n;
                if (rest < -5000)
                    --n;
                break;
            }
            default:
                fail_conversion();
        }
    }
    // An unsigned 64-bit value cannot hold a negative number.
    if (new_type == VT_UI8 && n < 0)
        fail_conversion();
    return n;
}

// Rule for binary targets: the value's little-endian bytes; text as its UTF-8 bytes.
void ole_variant::to_binary() {
    uint8_t bytes[16];
    size_t count;
    switch (m_vt) {
        case VT_I2:
        case VT_BOOL:
        case VT_UI2:
            count = 2;
            break;
        case VT_I4:
        case VT_R4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
            count = 4;
            break;
        case VT_R8:
        case VT_CY:
            count = 8;
            break;
        case VT_I1:
        case VT_UI1:
            count = 1;
            break;
        case VT_DECIMAL:
            count = 16;
            break;
        case VT_BSTR: {
            // Its UTF-8 bytes, every code unit: a LONG column read as text arrives in a BLOB whole.
            std::string narrow;
            tk_append_utf8(narrow, m_u.str);
            set_bytes(std::vector<uint8_t>(narrow.begin(), narrow.end()));
            return;
        }
        default:
            fail_conversion();
    }
    // Scalar constructors and set_small_integer leave the bytes past a narrow member zero, so only
    // the value's own bytes are taken.
    std::memcpy(bytes, &m_u, count);
    // Bytes 0 and 1 receive the tag's low byte and a zero.
    if (m_vt == VT_DECIMAL) {
        // The tag sits in the DECIMAL's reserved word, as in the OLE value layout.
        bytes[0] = static_cast<uint8_t>(VT_DECIMAL);
        bytes[1] = 0;
    }
    set_bytes(std::vector<uint8_t>(bytes, bytes + count));
}

namespace {

// A numeric source read for the OLE conversions.
struct number_source {
    enum kinds { signed_integer, unsigned_integer, floating, currency, decimal };
    kinds kind = signed_integer;
    int64_t i = 0;
    uint64_t u = 0;
    double r = 0.0;
    bool single = false;  // the float was a VT_R4
    ole_decimal d;

    // kind keeps its default, signed_integer.
    static number_source of_signed(int64_t value) {
        number_source s;
        s.i = value;
        return s;
    }
    static number_source of_unsigned(uint64_t value) {
        number_source s;
        s.kind = unsigned_integer;
        s.u = value;
        return s;
    }
};

}  // namespace

// OLE Automation's VariantChangeType for the pairs the other rules leave: numbers among
// themselves, numbers and VT_BOOL to and from VT_BSTR.
void ole_variant::change_type_ole(VARTYPE new_type) {
    if (new_type == m_vt)
        return;
    if (new_type == VT_EMPTY) {
        clear();
        return;
    }

    if (new_type == VT_BSTR) {
        char buffer[small_text_max];
        size_t length = 0;
        int64_t n = 0;
        if (small_integer(n)) {
            // A boolean prints as its stored number, so true becomes "-1".
            length = write_integer(buffer, n);  // VT_BOOL as -1 / 0
        } else {
            switch (m_vt) {
                case VT_R4:
                    // ole_format_g gets 7 significant digits for VT_R4 and 15 for VT_R8.
                    length = ole_format_g(static_cast<double>(m_u.r4), 7, buffer);
                    break;
                case VT_R8:
                    length = ole_format_g(m_u.r8, 15, buffer);
                    break;
                case VT_CY:
                    length = ole_cy_to_chars(ole_currency{m_u.cy}, buffer);
                    break;
                case VT_DECIMAL:
                    length = ole_dec_to_chars(m_u.dec, buffer);
                    break;
                case VT_ARRAY_UI1: {
                    // The bytes become the text's code units, two bytes (little-endian) each.
                    const std::vector<uint8_t>& bytes = m_u.bytes;
                    // Example {0x41, 0x00, 0x42}: (3 + 1) / 2 gives 2 units. Byte 0 fills the low
                    // half of unit 0, byte 1 its high half, and byte 2 the low half of unit 1,
                    // giving 0x0041 and 0x0042.
                    std::u16string text((bytes.size() + 1) / 2, u'\0');
                    for (size_t i = 0; i < bytes.size(); ++i) {
                        text[i / 2] =
                            static_cast<char16_t>(text[i / 2] | (bytes[i] << (8 * (i % 2))));
                    }
                    set_bstr(std::move(text));
                    return;
                }
                default:
                    fail_conversion();
            }
        }
        set_bstr(std::u16string(buffer, buffer + length));
        return;
    }

    number_source source;
    if (m_vt == VT_BSTR) {
        // Text is narrowed to UTF-8 once, and its reading depends on the target.
        const std::string text = tk_to_utf8(m_u.str);
        switch (new_type) {
            case VT_BOOL: {
                std::string_view t = text;
                while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
                while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
                if (equal_nocase_ascii(t, "true") || equal_nocase_ascii(t, "#true#")) {
                    source = number_source::of_signed(-1);
                } else if (equal_nocase_ascii(t, "false") || equal_nocase_ascii(t, "#false#")) {
                    source = number_source::of_signed(0);
                } else {
                    double value;
                    if (ole_var_r8_from_str(text, value) != OLE_S_OK)
                        fail_conversion();
                    source.kind = number_source::floating;
                    source.r = value;
                }
                break;
            }
            case VT_CY: {
                ole_currency amount;
                if (ole_var_cy_from_str(text, amount) != OLE_S_OK)
                    fail_conversion();
                source.kind = number_source::currency;
                source.i = amount.int64;
                break;
            }
            default: {
                // Apart from booleans and currency, only the small integer tags, DECIMAL and the
                // two floats accept text; any other target throws.
                if (!ole_is_small_integer_type(new_type) && new_type != VT_DECIMAL &&
                    new_type != VT_R4 && new_type != VT_R8) {
                    fail_conversion();
                }
                // Integers round the exact decimal number, not a double near it.
                ole_decimal number;
                ole_hresult hr = ole_var_dec_from_str(text, number);
                // Integer and DECIMAL targets take the DECIMAL reading when the text has one.
                // Float targets, or text VarDecFromStr rejects, use the double reading, and if
                // both fail the call throws.
                if (hr == OLE_S_OK && new_type != VT_R4 && new_type != VT_R8) {
                    source.kind = number_source::decimal;
                    source.d = number;
                } else {
                    double value;
                    if (ole_var_r8_from_str(text, value) != OLE_S_OK)
                        fail_conversion();
                    source.kind = number_source::floating;
                    source.r = value;
                }
                break;
            }
        }
    } else if (int64_t n = 0; small_integer(n)) {
        source = number_source::of_signed(n);
        // VT_BOOL true is the bit pattern -1: the unsigned tags receive all bits set.
        int64_t low;
        uint64_t high;
        // low == 0 marks the unsigned tags. A true boolean into VT_UI2 therefore gives 65535
        // instead of failing the range check with -1.
        if (m_vt == VT_BOOL && n != 0 && integer_range(new_type, low, high) && low == 0) {
            source = number_source::of_unsigned(high);
        }
    } else {
        switch (m_vt) {
            case VT_R4:
                source.kind = number_source::floating;
                source.r = static_cast<double>(m_u.r4);
                source.single = true;
                break;
            case VT_R8:
                source.kind = number_source::floating;
                source.r = m_u.r8;
                break;
            case VT_CY:
                source.kind = number_source::currency;
                source.i = m_u.cy;
                break;
            case VT_DECIMAL:
                source.kind = number_source::decimal;
                source.d = m_u.dec;
                break;
            // Any other scalar, such as a date or a 64-bit integer, throws here.
            default:
                fail_conversion();
        }
    }

    // Target integers.
    int64_t low;
    uint64_t high;
    // Integer targets: every kind is reduced to n, or to u for unsigned sources, and then checked
    // against the target's range.
    if (integer_range(new_type, low, high)) {
        int64_t n = 0;
        uint64_t u = 0;
        switch (source.kind) {
            case number_source::signed_integer:
                n = source.i;
                break;
            case number_source::unsigned_integer:
                if (source.u > high)
                    fail_conversion();
                u = source.u;
                break;
            case number_source::floating: {
                // Rounded by ole_round_half_even before the range test, which runs in doubles; NaN
                // fails it.
                double r = ole_round_half_even(source.r);
                if (!(r >= static_cast<double>(low) && r <= static_cast<double>(high))) {
                    fail_conversion();
                }
                n = static_cast<int64_t>(r);
                break;
            }
            case number_source::currency:
                n = ole_var_i8_from_cy(ole_currency{source.i});
                break;
            case number_source::decimal:
                if (ole_var_i8_from_dec(source.d, n) != OLE_S_OK)
                    fail_conversion();
                break;
        }
        // Unsigned sources were checked above. A signed -1 into VT_UI4 fails on low 0 here.
        if (source.kind != number_source::unsigned_integer) {
            if (n < low || (n >= 0 && static_cast<uint64_t>(n) > high))
                fail_conversion();
            u = static_cast<uint64_t>(n);
        }
        set_small_integer(new_type, u);
        return;
    }

    // Other numeric targets.
    double as_double = 0.0;
    // Every other target starts from a double, and DECIMAL and currency pass through their own
    // converters. The currency and DECIMAL targets below use the source itself when it has an
    // exact form.
    switch (source.kind) {
        case number_source::signed_integer:
            as_double = static_cast<double>(source.i);
            break;
        case number_source::unsigned_integer:
            as_double = static_cast<double>(source.u);
            break;
        case number_source::floating:
            as_double = source.r;
            break;
        case number_source::currency:
            as_double = ole_var_r8_from_cy(ole_currency{source.i});
            break;
        case number_source::decimal:
            as_double = ole_var_r8_from_dec(source.d);
            break;
    }
    switch (new_type) {
        case VT_BOOL:
            destroy();
            // A DECIMAL source also counts as true by its own non-zero test, not only by its
            // double.
            m_u.boolean =
                as_double != 0.0 || (source.kind == number_source::decimal && !source.d.is_zero())
                    ? -1
                    : 0;
            break;
        case VT_R4: {
            // A finite value past the float range, such as 1e39, throws; infinities and NaN pass
            // into the cast as they are.
            if (std::isfinite(as_double) &&
                std::fabs(as_double) > std::numeric_limits<float>::max()) {
                fail_conversion();
            }
            destroy();
            m_u.r4 = static_cast<float>(as_double);
            break;
        }
        case VT_R8:
            destroy();
            m_u.r8 = as_double;
            break;
        case VT_CY: {
            ole_currency amount{};
            switch (source.kind) {
                case number_source::signed_integer:
                    // Same scaling bound as the 64-bit rule: 922337203685478 throws,
                    // 922337203685477 fits.
                    if (source.i > INT64_MAX / 10000 || source.i < -(INT64_MAX / 10000)) {
                        fail_conversion();
                    }
                    amount.int64 = source.i * 10000;
                    break;
                case number_source::unsigned_integer:
                    if (source.u > static_cast<uint64_t>(INT64_MAX / 10000))
                        fail_conversion();
                    amount.int64 = static_cast<int64_t>(source.u) * 10000;
                    break;
                case number_source::floating:
                    if (ole_var_cy_from_r8(source.r, amount) != OLE_S_OK)
                        fail_conversion();
                    break;
                case number_source::currency:
                    amount.int64 = source.i;
                    break;
                case number_source::decimal:
                    if (ole_var_cy_from_dec(source.d, amount) != OLE_S_OK)
                        fail_conversion();
                    break;
            }
            destroy();
            m_u.cy = amount.int64;
            break;
        }
        case VT_DECIMAL: {
            ole_decimal d;
            switch (source.kind) {
                case number_source::signed_integer:
                    d = ole_dec_from_i8(source.i);
                    break;
                case number_source::unsigned_integer:
                    d = ole_dec_from_ui8(source.u);
                    break;
                case number_source::floating: {
                    // A VT_R4 source goes back to float, so the DECIMAL is made from the
                    // single-precision value by its own rules.
                    ole_hresult hr = source.single
                                         ? ole_var_dec_from_r4(static_cast<float>(source.r), d)
                                         : ole_var_dec_from_r8(source.r, d);
                    if (hr != OLE_S_OK)
                        fail_conversion();
                    break;
                }
                case number_source::currency:
                    d = ole_var_dec_from_cy(ole_currency{source.i});
                    break;
                case number_source::decimal:
                    d = source.d;
                    break;
            }
            destroy();
            new (&m_u.dec) ole_decimal(d);
            break;
        }
        default:
            fail_conversion();
    }
    // Integer targets set the tag in set_small_integer; the other targets set it here, after their
    // member is written.
    m_vt = new_type;
}

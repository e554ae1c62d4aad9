/*
 * Reads date and time text into a calendar record with a date kind and prints the record back.
 * parse trims spaces, cuts the text at an AM or PM marker and refuses texts of four characters or
 * fewer. import_from_string then tries, in order, 14- and 8-digit timestamps, a pure "h:m:s" time,
 * ole_var_date_from_str and three separated date-time formats, and keeps the first result that
 * passes. parse afterwards swaps a day and year read the wrong way round and moves PM hours to the
 * afternoon. All printing goes through to_chars into a stack buffer of text_max bytes.
 */
#include "values/ole_date.h"

#include <cmath>

#include "toolkit/tk_exception.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_text.h"
#include "values/ole_date_number.h"
#include "values/ole_number.h"
#include "values/ole_scan.h"

namespace {

// Only the space character is trimmed; tabs and line breaks stay.
std::string_view trim_spaces(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && text[begin] == ' ') ++begin;
    while (end > begin && text[end - 1] == ' ') --end;
    return text.substr(begin, end - begin);
}

// Writes value in decimal, zero-padded on the left to at least width characters and with no
// terminating zero, and returns the position after it. Width is a minimum: put_number(p, 7, 2)
// writes "07" and put_number(p, 12345, 4) writes "12345".
char* put_number(char* p, unsigned value, int width) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = n; i < width; ++i) *p++ = '0';
    while (n > 0) *p++ = digits[--n];
    return p;
}

}  // namespace

ole_date::ole_date(const ole_systemtime& time) : m_date_kind(kind_date_time), m_time(time) {
    tk_trace(1, "ole_date::ole_date(SYSTEMTIME)");
    refine_type();
}

ole_date::ole_date(std::string_view text) {
    tk_trace(1, "ole_date::ole_date('%.*s')", static_cast<int>(text.size()), text.data());
    parse(text);
}

ole_date::ole_date(std::u16string_view text) {
    std::string narrow = tk_to_utf8(text);
    tk_trace(1, "ole_date::ole_date('%s')", narrow.c_str());
    parse(narrow);
}

void ole_date::parse(std::string_view text) {
    // Parsing starts from a zeroed record, so a text refused below leaves zeros and the kind that
    // the member initialiser set to invalid.
    m_time = ole_systemtime{};
    std::string_view t = trim_spaces(text);
    tk_trace(1, "After tk_trim: %.*s", static_cast<int>(t.size()), t.data());
    // Only the first marker found in this order is cut, together with everything after it:
    // "2004-06-01 10:30:00 PM" goes on as "2004-06-01 10:30:00".
    for (const char* marker : {"AM", "PM", "am", "pm"}) {
        size_t at = t.find(marker);
        if (at != std::string_view::npos) {
            t = trim_spaces(t.substr(0, at));
            break;
        }
    }
    // The length is checked after the cut, so "1:05 PM" shrinks to "1:05" and is refused.
    if (t.size() <= 4) {
        tk_trace(2, "Invalid date/time format: '%.*s'", static_cast<int>(text.size()), text.data());
        return;
    }
    import_from_string(t);
    // is_valid lets one of day and year exceed 31, so a text read as year 5, month 6, day 2004
    // passes and is turned into 2004-06-05 here.
    if ((m_date_kind == kind_date_time || m_date_kind == kind_date) && m_time.day > 31 &&
        m_time.year < 32) {
        std::swap(m_time.day, m_time.year);  // the text was written day first
    }
    // 12 AM stays hour 12; PM moves the morning hours to the afternoon.
    const bool pm =
        text.find("PM") != std::string_view::npos || text.find("pm") != std::string_view::npos;
    if (pm && m_time.hour <= 11)
        m_time.hour = static_cast<uint16_t>(m_time.hour + 12);
}

void ole_date::import_from_string(std::string_view t) {
    tk_trace(1, "ole_date::import_from_string");
    // The scans below write straight into m_time, so each failed step zeroes it and resets the
    // kind before the next step tries the same text.
    auto clear = [this] {
        m_time = ole_systemtime{};
        m_date_kind = kind_invalid;
    };
    auto store = [this](int year, int month, int day, int hour, int minute, int second) {
        m_time.year = static_cast<uint16_t>(year);
        m_time.month = static_cast<uint16_t>(month);
        m_time.day = static_cast<uint16_t>(day);
        m_time.hour = static_cast<uint16_t>(hour);
        m_time.minute = static_cast<uint16_t>(minute);
        m_time.second = static_cast<uint16_t>(second);
    };
    if (t.size() == 14) {
        tk_trace(1, "Trying timestamp format (1)...");
        int y, mo, d, h, mi, s;
        if (ole_scan(t, "%4d%02d%02d%02d%02d%02d", &y, &mo, &d, &h, &mi, &s) == 6) {
            store(y, mo, d, h, mi, s);
            m_date_kind = kind_date_time;
            if (is_valid())
                return;
        }
        clear();
    }
    if (t.size() == 8) {
        tk_trace(1, "Trying timestamp format (2)...");
        int y, mo, d;
        if (ole_scan(t, "%4d%02d%02d", &y, &mo, &d) == 3) {
            store(y, mo, d, 0, 0, 0);
            m_date_kind = kind_date;
            if (is_valid())
                return;
        }
        clear();
    }
    {
        tk_trace(1, "Trying pure time format...");
        std::string rest;
        // Only hour and minute are scanned as numbers; the text after the second colon goes to
        // process_milliseconds. The date fields are still zero from clear, so is_valid treats the
        // record as a pure time: "10:30:15.5" gives 10:30:16.
        if (ole_scan(t, "%hd:%hd:%s", &m_time.hour, &m_time.minute, &rest) == 3) {
            m_date_kind = kind_time;
            if (is_valid()) {
                process_milliseconds(rest.c_str());
                return;
            }
        }
        clear();
    }
    double number;
    ole_systemtime parsed;
    // A time alone that reaches this step, such as "10:30", comes back as day 0, 1899-12-30
    // 10:30:00, so refine_type leaves it at kind 1. A date alone comes back at midnight and
    // becomes kind 2.
    if (ole_var_date_from_str(t, number) == OLE_S_OK &&
        ole_variant_time_to_system_time(number, parsed)) {
        tk_trace(1, "Got datetime using Microsoft API");
        m_time = parsed;
        m_date_kind = kind_date_time;
        refine_type();
        return;
    }
    // A format that matches neither 3 nor 6 fields, or whose result fails is_valid, hands the text
    // to the next format.
    static const char* const formats[] = {"%hd-%hd-%hd %hd:%hd:%s", "%hd/%hd/%hd %hd:%hd:%s",
                                          "%hd.%hd.%hd %hd:%hd:%s"};
    for (int i = 0; i < 3; ++i) {
        tk_trace(1, "Trying datetime format #%d", i);
        std::string rest;
        int items = ole_scan(t, formats[i], &m_time.year, &m_time.month, &m_time.day, &m_time.hour,
                             &m_time.minute, &rest);
        if (items == 3) {
            tk_trace(1, "Format #%d succeeded (3 items)", i);
            m_date_kind = kind_date;
            if (is_valid())
                return;
        } else if (items == 6) {
            tk_trace(1, "Format #%d succeeded (6 items)", i);
            m_date_kind = kind_date_time;
            if (is_valid()) {
                process_milliseconds(rest.c_str());
                refine_type();
                return;
            }
        }
    }
    m_date_kind = kind_invalid;
    tk_trace(2, "Invalid date/time format: '%.*s'", static_cast<int>(t.size()), t.data());
}

bool ole_date::is_valid() const {
    tk_trace(1, "ole_date::is_valid");
    if (m_date_kind == kind_invalid)
        return false;
    if (m_time.day == 0 && m_time.month == 0 && m_time.year == 0) {
        tk_trace(1, "DATETIME is a pute time");
    } else {
        if (m_time.month == 0 || m_time.month > 12) {
            tk_trace(1, "Invalid month");
            return false;
        }
        // One of day and year may exceed 31 but not both, which leaves room for the day-first swap
        // in parse.
        if (m_time.day == 0 || m_time.year == 0 || (m_time.year > 31 && m_time.day > 31)) {
            tk_trace(1, "Invalid day and/or year");
            return false;
        }
    }
    if (m_time.hour > 60 || m_time.minute > 60 || m_time.second > 60) {
        tk_trace(1, "Invalid time");
        return false;
    }
    return true;
}

void ole_date::refine_type() {
    tk_trace(1, "ole_date::refine_type(%d,%d,%d,%d,%d,%d)", m_time.year, m_time.month, m_time.day,
             m_time.hour, m_time.minute, m_time.second);
    // A record with some date fields zero and others not is neither a pure time nor a full date,
    // and keeps its kind.
    const bool no_date = m_time.day == 0 && m_time.month == 0 && m_time.year == 0;
    const bool full_date = m_time.day != 0 && m_time.month != 0 && m_time.year != 0;
    if (no_date) {
        m_date_kind = kind_time;
    } else if (full_date && m_time.hour == 0 && m_time.minute == 0 && m_time.second == 0) {
        m_date_kind = kind_date;
    }
}

void ole_date::process_milliseconds(const char* text) {
    tk_trace(1, "ole_date::process_milliseconds");
    TK_ASSERT(text != nullptr);
    tk_trace(1, "Got row sec: '%s'", text);
    double x = ole_atof(text);
    // A seconds text is small; anything outside the 16-bit field cannot be a second and is
    // clamped rather than converted with undefined behaviour.
    if (!(x > -32768.0))
        x = -32768.0;
    if (x > 65535.0)
        x = 65535.0;
    // Example "15.5": second 15 and milliseconds 500, which rounds the second up to 16. The
    // milliseconds field still holds 500 in the record but is never printed.
    double whole = std::trunc(x);
    int second = static_cast<int>(whole);
    int milliseconds = static_cast<int>((x - whole) * 1000.0);
    tk_trace(1, "Got sec: %d", second);
    tk_trace(1, "Got msec: %d", milliseconds);
    m_time.second = static_cast<uint16_t>(second);
    m_time.milliseconds = static_cast<uint16_t>(milliseconds);
    if (milliseconds > 499)
        ++m_time.second;
    // Each field carries once: 23:59:59.5 rounds the second to 60, and the carries make it
    // 00:00:00 on the same day.
    if (m_time.second > 59) {
        ++m_time.minute;
        m_time.second = static_cast<uint16_t>(m_time.second - 60);
    }
    if (m_time.minute > 59) {
        ++m_time.hour;
        m_time.minute = static_cast<uint16_t>(m_time.minute - 60);
    }
    if (m_time.hour > 23)
        m_time.hour = static_cast<uint16_t>(m_time.hour - 24);
    tk_trace(1, "After processing: %02d:%02d:%02d", m_time.hour, m_time.minute, m_time.second);
}

// With the omit flag set, which is the default, kind 1 at 00:00:00 prints the date alone, like
// kind 2. Kind 0 writes nothing and returns 0.
size_t ole_date::to_chars(char* out) const noexcept {
    char* p = out;
    auto put_date = [&] {
        p = put_number(p, m_time.year, 4);
        *p++ = '-';
        p = put_number(p, m_time.month, 2);
        *p++ = '-';
        p = put_number(p, m_time.day, 2);
    };
    auto put_time = [&] {
        *p++ = ' ';
        p = put_number(p, m_time.hour, 2);
        *p++ = ':';
        p = put_number(p, m_time.minute, 2);
        *p++ = ':';
        p = put_number(p, m_time.second, 2);
    };
    switch (m_date_kind) {
        case kind_date_time:
            put_date();
            if (!(m_b_omit_zero_time && m_time.hour == 0 && m_time.minute == 0 &&
                  m_time.second == 0)) {
                put_time();
            }
            break;
        case kind_date:
            put_date();
            break;
        case kind_time:
            for (char c : {'0', '0', '0', '0', '-', '0', '0', '-', '0', '0'}) *p++ = c;
            put_time();
            break;
        default:
            break;
    }
    return static_cast<size_t>(p - out);
}

size_t ole_date::to_chars(const ole_systemtime& time, uint32_t nanoseconds, int digits,
                          char* out) noexcept {
    char fraction[12];
    size_t f = 0;
    if (digits > 9) digits = 9;
    // Example with digits 6 and 346906000 ns: cutting three digits leaves 346906, written as
    // ".346906". With digits 9 and 500000000 ns the trailing zeros go and ".5" is written.
    uint32_t rest = nanoseconds % 1000000000u;
    for (int i = 0; i < 9 - digits; ++i) rest /= 10;  // the digits cut off
    if (digits > 0 && rest != 0) {
        while (rest % 10 == 0) {
            rest /= 10;
            --digits;
        }
        fraction[0] = '.';
        for (int i = digits; i > 0; --i) {
            fraction[i] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        }
        f = static_cast<size_t>(digits) + 1;
    }
    // The constructor refines the kind, so a full date at midnight is kind 2 and prints no time;
    // the zero time is then written out before the fraction. Kind 0 gets no fraction.
    const ole_date date(time);
    size_t n = date.to_chars(out);
    if (f == 0 || date.date_kind() == kind_invalid) return n;
    if (date.date_kind() == kind_date) {
        for (char c : {' ', '0', '0', ':', '0', '0', ':', '0', '0'}) out[n++] = c;
    }
    for (size_t i = 0; i < f; ++i) out[n++] = fraction[i];
    return n;
}

std::string ole_date::to_string() const {
    tk_trace(1, "ole_date::to_string");
    char buffer[text_max];
    return std::string(buffer, to_chars(buffer));
}

std::u16string ole_date::to_wstring() const {
    tk_trace(1, "ole_date::to_wstring");
    char buffer[text_max];
    size_t length = to_chars(buffer);
    // Every character to_chars writes is ASCII, so widening byte by byte gives the same text.
    return std::u16string(buffer, buffer + length);
}

void ole_date::append_string(std::string& out) const {
    char buffer[text_max];
    out.append(buffer, to_chars(buffer));
}

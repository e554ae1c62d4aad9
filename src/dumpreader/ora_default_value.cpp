/*
 * Reads the SQL text of an Oracle column default and sorts it into no default, a constant, the
 * time of the insert, or an expression, then applies that result to a udb_column. ora_read_default
 * first peels enclosing parentheses, then tries in turn NULL, a string literal, a number, a date
 * literal (DATE or TIMESTAMP followed by a literal, or TO_DATE or TO_TIMESTAMP with a numeric
 * format), and the current-time functions; whatever is left is an expression. ora_apply_default
 * turns that kind into the column's default value or its default-now flag, and for an expression
 * leaves the column untouched and returns a note instead. The helpers keep no state and scan the
 * text one code unit at a time, ignoring parentheses and commas inside quoted literals.
 */
#include "dumpreader/ora_default_value.h"

#include <cstdio>
#include <vector>

#include "model/udb_column.h"
#include "model/udb_object_note.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_string.h"

namespace {

bool is_digit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

std::u16string_view trim(std::u16string_view s) {
    return tk_trim_blanks(s);
}
std::u16string upper(std::u16string_view s) {
    return tk_upper_ascii(s);
}

// (x) -> x, as often as the parentheses enclose the whole text.
std::u16string_view strip_parentheses(std::u16string_view s) {
    // Each pass trims the text and peels one enclosing pair, so "( (1) )" becomes "(1)" and then
    // "1". A pair that does not enclose the whole text, as in "(a)+(b)", stops the loop.
    for (;;) {
        s = trim(s);
        if (s.size() < 2 || s.front() != u'(' || s.back() != u')')
            return s;
        int depth = 0;
        bool in_literal = false;
        for (size_t i = 0; i < s.size(); ++i) {
            // A doubled quote toggles twice, so 'it''s' leaves the scan outside a literal again
            // after its closing quote.
            if (s[i] == u'\'')
                in_literal = !in_literal;
            if (in_literal)
                continue;
            if (s[i] == u'(')
                ++depth;
            // For "(a)+(b)" the depth falls to zero at index 2, before the end, so the text is
            // returned with its parentheses.
            if (s[i] == u')' && --depth == 0 && i + 1 != s.size())
                return s;
        }
        s = s.substr(1, s.size() - 2);
    }
}

// 'text' with '' for a quote inside: the text; false when `s` is not exactly one literal.
bool string_literal(std::u16string_view s, std::u16string& out) {
    // N'abc' and n'abc' are read exactly like 'abc'.
    if (!s.empty() && (s.front() == u'N' || s.front() == u'n') && s.size() > 1 && s[1] == u'\'') {
        s.remove_prefix(1);
    }
    if (s.size() < 2 || s.front() != u'\'' || s.back() != u'\'')
        return false;
    out.clear();
    for (size_t i = 1; i + 1 < s.size(); ++i) {
        if (s[i] == u'\'') {
            // A quote inside the literal must be followed by a second quote, and that pair may not
            // be the closing quote. Thus 'a'b' fails, "'a''" fails (i + 2 reaches the size), and
            // '' gives empty text.
            if (i + 2 >= s.size() || s[i + 1] != u'\'')
                return false;
            ++i;
        }
        out.push_back(s[i]);
    }
    return true;
}

// An optional sign, digits with an optional fraction, an optional exponent.
bool number_literal(std::u16string_view s) {
    size_t i = 0;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+'))
        ++i;
    size_t digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == u'.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    }
    // The digit count covers both the integer part and the fraction, so ".5" and "5." pass while
    // "." and "-" fail.
    if (digits == 0)
        return false;
    if (i < s.size() && (s[i] == u'E' || s[i] == u'e')) {
        ++i;
        if (i < s.size() && (s[i] == u'-' || s[i] == u'+'))
            ++i;
        const size_t exponent = i;
        while (i < s.size() && is_digit(s[i])) ++i;
        // An exponent needs at least one digit: "1e" and "1e+" fail, "1e+3" passes.
        if (i == exponent)
            return false;
    }
    // Trailing text after a valid number, as in "1x", rejects the whole literal.
    return i == s.size();
}

// The numbers of a date literal in the order of a numeric format's fields (SYYYY, YYYY, RRRR,
// MM, DD, HH24, HH, MI, SS; every other character separates): "YYYY-MM-DD HH:MM:SS", or false.
bool formatted_date(std::u16string_view value, std::u16string_view format, std::u16string& out) {
    const std::u16string f = upper(format);
    // Date fields start at -1, so a format without a year, month or day fails the range check
    // below. Time fields start at 0, so a date-only format gives midnight.
    int year = -1, month = -1, day = -1, hour = 0, minute = 0, second = 0;
    size_t v = 0;
    // Non-digits in the value are skipped before each field, so the value's separators need not
    // match the format's. With format YYYY-MM-DD, the value "12/3/7" gives year 12, month 3 and
    // day 7.
    auto number = [&](size_t max_digits, int& field) {
        while (v < value.size() && !is_digit(value[v])) ++v;
        size_t n = 0;
        int x = 0;
        // The digit cap splits a run with no separators. With format YYYYMMDD, one run of eight
        // digits is read as 4, then 2, then 2.
        while (v < value.size() && is_digit(value[v]) && n < max_digits) {
            x = x * 10 + (value[v++] - u'0');
            ++n;
        }
        field = x;
        return n > 0;
    };
    for (size_t i = 0; i < f.size();) {
        auto token = [&](std::u16string_view t) {
            if (f.compare(i, t.size(), t) != 0)
                return false;
            i += t.size();
            return true;
        };
        bool ok = true;
        // SYYYY must be tried as a whole token, and HH24 must be tried before HH. Otherwise "HH24"
        // would match HH and leave "24", whose digit then rejects the format.
        if (token(u"SYYYY") || token(u"YYYY") || token(u"RRRR")) {
            ok = number(4, year);
        } else if (token(u"MM")) {
            ok = number(2, month);
        } else if (token(u"DD")) {
            ok = number(2, day);
        } else if (token(u"HH24") || token(u"HH")) {
            ok = number(2, hour);
        } else if (token(u"MI")) {
            ok = number(2, minute);
        } else if (token(u"SS")) {
            ok = number(2, second);
        } else if ((f[i] >= u'A' && f[i] <= u'Z') || is_digit(f[i])) {
            return false;  // a field this reading does not know (MON, DY, J, ...)
        } else {
            ++i;
        }
        if (!ok)
            return false;
    }
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
        second > 59) {
        return false;
    }
    // Years have at most four digits and the other fields at most two, so the formatted text is
    // exactly 19 characters. Assigning it widens each char to char16_t.
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour,
                  minute, second);
    out.assign(text, text + 19);
    return true;
}

// The arguments of NAME(a, b, ...), split at top-level commas; false when `s` is no such call.
bool call_arguments(std::u16string_view s, std::u16string_view name,
                    std::vector<std::u16string_view>& args) {
    // The prefix is upper-cased before the comparison, so `name` must be given in upper case and
    // the call may be written in any case.
    if (upper(s.substr(0, name.size())) != name)
        return false;
    std::u16string_view rest = trim(s.substr(name.size()));
    if (rest.size() < 2 || rest.front() != u'(' || rest.back() != u')')
        return false;
    rest = rest.substr(1, rest.size() - 2);
    args.clear();
    int depth = 0;
    bool in_literal = false;
    size_t begin = 0;
    for (size_t i = 0; i < rest.size(); ++i) {
        const char16_t c = rest[i];
        if (c == u'\'')
            in_literal = !in_literal;
        if (in_literal)
            continue;
        if (c == u'(')
            ++depth;
        if (c == u')')
            --depth;
        if (c == u',' && depth == 0) {
            args.push_back(trim(rest.substr(begin, i - begin)));
            begin = i + 1;
        }
    }
    // The last argument is pushed after the loop, so "F()" yields one empty argument and "F(a, b)"
    // yields two.
    args.push_back(trim(rest.substr(begin)));
    return true;
}

bool date_literal(std::u16string_view s, std::u16string& out) {
    const std::u16string u = upper(s.substr(0, 9));
    std::u16string value;
    // Only the date part of a DATE literal is kept: reading stops where the format ends, and the
    // 19-character result is cut to its first 10 characters.
    if (u.compare(0, 4, u"DATE") == 0 && string_literal(trim(s.substr(4)), value)) {
        return formatted_date(value, u"YYYY-MM-DD", out) && (out.resize(10), true);
    }
    if (u.compare(0, 9, u"TIMESTAMP") == 0 && string_literal(trim(s.substr(9)), value)) {
        // Fractional seconds after SS are ignored, because the scan follows the format and leaves
        // any remaining value text unread.
        return formatted_date(value, u"YYYY-MM-DD HH24:MI:SS", out);
    }
    std::vector<std::u16string_view> args;
    std::u16string format;
    // Arguments after the format, such as an NLS parameter, are not looked at.
    if ((call_arguments(s, u"TO_DATE", args) || call_arguments(s, u"TO_TIMESTAMP", args)) &&
        args.size() >= 2 && string_literal(args[0], value) && string_literal(args[1], format)) {
        return formatted_date(value, format, out);
    }
    return false;
}

bool is_now(std::u16string_view s) {
    std::u16string u = upper(s);
    // SYSTIMESTAMP(6), CURRENT_TIMESTAMP(3): the precision does not matter here.
    const size_t open = u.find(u'(');
    // "SYSTIMESTAMP(6)" is cut at its '(' and compared as "SYSTIMESTAMP".
    if (open != std::u16string::npos && u.back() == u')')
        u = upper(trim(s.substr(0, open)));
    return u == u"SYSDATE" || u == u"SYSTIMESTAMP" || u == u"CURRENT_TIMESTAMP" ||
           u == u"CURRENT_DATE" || u == u"LOCALTIMESTAMP";
}

}  // namespace

ora_default ora_read_default(std::u16string_view text) {
    ora_default out;
    // Enclosing parentheses and blanks are removed before the literal checks, so "('x')" is read
    // as a constant.
    const std::u16string_view s = strip_parentheses(text);
    if (s.empty() || upper(s) == u"NULL")
        return out;
    std::u16string value;
    if (string_literal(s, value)) {
        out.type = ora_default::kind::constant;
        out.text = std::move(value);
    } else if (number_literal(s)) {
        out.type = ora_default::kind::constant;
        // A leading plus sign is dropped and a minus sign is kept: "+1.5e3" gives "1.5e3".
        out.text = std::u16string(s[0] == u'+' ? s.substr(1) : s);
    } else if (date_literal(s, value)) {
        out.type = ora_default::kind::constant;
        out.text = std::move(value);
    } else if (is_now(s)) {
        out.type = ora_default::kind::now;
    } else {
        out.type = ora_default::kind::expression;
        // The expression keeps the caller's full trimmed text, including any enclosing
        // parentheses.
        out.text = std::u16string(trim(text));
    }
    return out;
}

std::optional<udb_object_note> ora_apply_default(udb_column& column, std::u16string_view text,
                                                 const std::u16string& table) {
    const ora_default d = ora_read_default(text);
    switch (d.type) {
        case ora_default::kind::none:
            break;
        case ora_default::kind::constant:
            // Clears the default-now flag, so a constant replaces any earlier time default.
            column.set_default_value(ole_variant(d.text));
            column.set_default_now(false);
            break;
        case ora_default::kind::now:
            // An empty variant clears any earlier constant.
            column.set_default_value(ole_variant());
            column.set_default_now(true);
            break;
        case ora_default::kind::expression:
            // The column is not changed; the note reads like "T.C: expression text".
            return udb_object_note{udb_note_kind::default_value,
                                   table + u"." + column.name() + u": " + d.text};
    }
    return std::nullopt;
}

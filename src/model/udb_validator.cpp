/*
 * Validates a candidate name against a length limit, reserved names and forbidden characters, and
 * checks it against the names in use, with names compared ignoring case. get_safe_name relies on
 * both checks: it shortens the name and replaces characters, then tries numbered variants until
 * one passes. Callers fill the lists through the add_ methods beforehand.
 */
#include "model/udb_validator.h"

#include <algorithm>

#include "toolkit/tk_exception.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_text.h"

namespace {

// Five decimal digits with leading zeros, as "%05d" prints 0 to 99999.
void append_number5(std::u16string& out, int32_t n) {
    // Digits are filled from the right, so 42 gives "00042"; a value above 99999 keeps only its
    // last five digits.
    char16_t digits[5];
    for (int i = 4; i >= 0; --i) {
        digits[i] = static_cast<char16_t>(u'0' + n % 10);
        n /= 10;
    }
    out.append(digits, 5);
}

}  // namespace

udb_validator::udb_validator(int32_t max_length) : m_max_length(max_length) {
    tk_trace(2, "udb_validator::ctor");
}

udb_validator::~udb_validator() = default;

bool udb_validator::is_acceptable(const std::u16string& name) {
    tk_wtrace(1, u"udb_validator::is_acceptable(%s)", name.c_str());
    // A limit of zero or below means no length check; size counts UTF-16 code units.
    if (m_max_length > 0 && name.size() > static_cast<size_t>(m_max_length)) {
        tk_trace(1, "The name is too long");
        return false;
    }
    for (const std::u16string& reserved : m_reserved) {
        if (tk_equal_nocase(reserved, name)) {
            tk_trace(1, "The name is restricted");
            return false;
        }
    }
    for (char16_t c : m_forbidden) {
        if (name.find(c) != std::u16string::npos) {
            tk_wtrace(1, u"The name contains illegal: %c", static_cast<int>(c));
            return false;
        }
    }
    return true;
}

bool udb_validator::is_duplicated(const std::u16string& name) {
    tk_wtrace(1, u"udb_validator::is_duplicated(%s)", name.c_str());
    for (const std::u16string& used : m_in_use) {
        tk_wtrace(1, u"Processing %s", used.c_str());
        if (tk_equal_nocase(used, name)) {
            return true;
        }
    }
    return false;
}

std::u16string udb_validator::get_safe_name(const std::u16string& name) {
    tk_wtrace(1, u"udb_validator::get_safe_name(%s)", name.c_str());
    const int64_t limit = m_max_length;
    std::u16string result = name;
    if (limit > 0 && static_cast<int64_t>(result.size()) > limit) {
        result.resize(static_cast<size_t>(limit - 1));
    }
    for (char16_t& c : result) {
        if (std::find(m_forbidden.begin(), m_forbidden.end(), c) != m_forbidden.end()) {
            c = u'_';
        }
    }
    // After the cut and the replacement, this check can fail only on a reserved name, or when "_"
    // is itself forbidden.
    if (is_acceptable(result) && !is_duplicated(result)) {
        return result;
    }
    // Numbered candidates: leave room for the five digits within the limit.
    if (limit > 0 && static_cast<int64_t>(result.size()) > limit - 5) {
        // With a limit of 10, a 9-unit result is cut to 4 units, so each candidate is 9 units
        // long.
        result.resize(static_cast<size_t>(std::max<int64_t>(limit - 6, 0)));
    }
    const size_t stem = result.size();
    for (int32_t n = 0; n <= 99999; ++n) {
        // Each attempt restarts from the same stem, so the digits never pile up.
        result.resize(stem);
        append_number5(result, n);
        if (is_acceptable(result) && !is_duplicated(result)) {
            return result;
        }
    }
    // Reached only when all 100000 numbered candidates are refused or already in use.
    TK_FAIL();
}

void udb_validator::add_mapped_pair(const std::u16string& source, const std::u16string& safe) {
    tk_wtrace(1, u"udb_validator::add_mapped_pair(%s,%s)", source.c_str(), safe.c_str());
    m_mapped.add(source, safe);
}

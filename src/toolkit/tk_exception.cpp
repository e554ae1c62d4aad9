/*
 * Builds the exception family. Every text passes through the text constructor or set_text, which
 * put the fixed unknown-exception text in place of an empty one. tk_exception_ex turns an error
 * number into the code and its system message. tk_mail_assertion packs a unit and line into a
 * hex-coded text, which readable_text turns back into words.
 */
#include "toolkit/tk_exception.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "toolkit/tk_log.h"

namespace {
const char k_unknown[] = "Unknown exception";
}

tk_exception::tk_exception(int32_t level) : m_text(k_unknown), m_level(level) {}

tk_exception::tk_exception(std::string text, int32_t level)
    : m_text(text.empty() ? std::string(k_unknown) : std::move(text)), m_level(level) {}

tk_exception::tk_exception(std::string text, int32_t level, int32_t code)
    : tk_exception(std::move(text), level) {
    m_code = code;
}

tk_exception::~tk_exception() = default;

void tk_exception::set_text(std::string text) {
    m_text = text.empty() ? std::string(k_unknown) : std::move(text);
}

// errno is read as the delegating argument, before tracing in the body can change it.
tk_exception_ex::tk_exception_ex() : tk_exception_ex(errno) {}

tk_exception_ex::tk_exception_ex(int error_number) : tk_exception(1) {
    tk_trace(2, "tk_exception_ex::ctor");
    set_code(error_number);
    char buffer[256];
    // The GNU strerror_r returns the message, which may or may not live in the buffer.
    const char* message = strerror_r(error_number, buffer, sizeof buffer);
    // A missing or empty message keeps the unknown-exception text.
    if (message != nullptr && *message != 0) {
        set_text(message);
        tk_trace(2, "GetLastError: %s", message);
    }
}

tk_exception_ex::~tk_exception_ex() = default;

tk_mail_assertion::tk_mail_assertion(const char* unit, int line) : tk_exception(2) {
    char place[600];
    std::snprintf(place, sizeof place, "%s\\%d", unit ? unit : "", line);
    static const char digits[] = "0123456789abcdef";
    std::string text = "Internal error: \ncode=";
    for (const char* p = place; *p; ++p) {
        unsigned char byte = static_cast<unsigned char>(*p);
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 15]);
    }
    set_text(std::move(text));
    tk_trace(2, "tk_mail_assertion::ctor(%s)", unit ? unit : "");
}

tk_mail_assertion::~tk_mail_assertion() = default;

std::string tk_mail_assertion::readable_text(const std::string& text) {
    static const std::string marker = "Internal error: \ncode=";
    const size_t start = text.find(marker);
    if (start == std::string::npos)
        return text;
    // The hex digits must run to the end of the text; anything after them, an odd count or a
    // non-hex character returns the text unchanged.
    const std::string hex = text.substr(start + marker.size());
    if (hex.empty() || hex.size() % 2 != 0)
        return text;
    const auto nibble = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string place;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = nibble(hex[i]);
        const int low = nibble(hex[i + 1]);
        if (high < 0 || low < 0)
            return text;
        place.push_back(static_cast<char>(high * 16 + low));
    }
    const size_t separator = place.rfind('\\');
    if (separator == std::string::npos)
        return text;
    return text.substr(0, start) + "Internal error in " + place.substr(0, separator) + " at line " +
           place.substr(separator + 1) + ".";
}

tk_final_exception::tk_final_exception() { tk_trace(2, "tk_final_exception::ctor"); }

tk_final_exception::~tk_final_exception() = default;

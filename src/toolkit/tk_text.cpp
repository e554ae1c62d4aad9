/*
 * Converts between UTF-16 and UTF-8 by hand, decodes Windows code pages through tk_text_decoder
 * objects kept per thread, and offers case folding, hex digits, and JSON and HTML escaping.
 * tk_to_utf8 cuts at the first zero and hands the rest to tk_append_utf8, which tk_wide_to_ansi
 * also reaches through it. tk_from_utf8 and tk_ansi_to_wide both end in tk_decode_utf8_append.
 * Case folding reads a 65536-entry table that is built once, on first use, from the C.UTF-8
 * locale, as a function-local static.
 */
#include "toolkit/tk_text.h"

#include <locale.h>
#include <wctype.h>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "toolkit/tk_exception.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_text_decoder.h"

std::string tk_to_utf8(std::u16string_view text) {
    // Everything from the first zero code unit on is dropped; tk_append_utf8 on its own keeps
    // zeros.
    size_t end = text.find(u'\0');
    if (end != std::u16string_view::npos) text = text.substr(0, end);
    std::string out;
    tk_append_utf8(out, text);
    return out;
}

void tk_append_utf8(std::string& out, std::u16string_view text) {
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        // Runs of ASCII, the bulk of most text, are copied without a check per byte.
        size_t ascii = i;
        while (ascii < n && text[ascii] < 0x80) ++ascii;
        // A found run is written straight into the resized string, and the loop restarts at the
        // first unit of 0x80 or above.
        if (ascii > i) {
            const size_t at = out.size();
            out.resize(at + (ascii - i));
            char* p = out.data() + at;
            for (; i < ascii; ++i) *p++ = static_cast<char>(text[i]);
            continue;
        }
        uint32_t c = text[i];
        // A high surrogate followed by a low one forms one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600, and both units are consumed.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;  // a lone surrogate has no UTF-8 form
        }
        ++i;
        char bytes[4];
        size_t length = 0;
        // c is at least 0x80 here, so this writes 2 bytes below 0x800, 3 below 0x10000 and 4
        // otherwise, with the last continuation byte added after the branches: U+00E9 gives 0xC0|3
        // = C3 and 0x80|0x29 = A9.
        if (c < 0x800) {
            bytes[length++] = static_cast<char>(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            bytes[length++] = static_cast<char>(0xE0 | (c >> 12));
            bytes[length++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        } else {
            bytes[length++] = static_cast<char>(0xF0 | (c >> 18));
            bytes[length++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            bytes[length++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        }
        bytes[length++] = static_cast<char>(0x80 | (c & 0x3F));
        out.append(bytes, length);
    }
}

std::u16string tk_from_utf8(std::string_view text) {
    std::u16string out;
    tk_decode_utf8_append(reinterpret_cast<const uint8_t*>(text.data()), text.size(), out);
    return out;
}

std::u16string tk_ansi_to_wide(std::string_view text) { return tk_from_utf8(text); }

std::u16string tk_ansi_to_ucs2(std::string_view text, int code_page) {
    tk_trace(1, "tk_ansi_to_ucs2(%.*s,%d)", static_cast<int>(text.size()), text.data(), code_page);
    // One decoder per code page and thread: decoders keep iconv state.
    thread_local std::map<int, std::unique_ptr<tk_text_decoder>> decoders;
    auto it = decoders.find(code_page);
    if (it == decoders.end()) {
        // A code page without a converter stores a null decoder as well, so it is not looked up
        // again on this thread.
        it = decoders.emplace(code_page, tk_text_decoder::for_code_page(code_page)).first;
    }
    std::u16string out;
    if (it->second) {
        it->second->decode_append(reinterpret_cast<const uint8_t*>(text.data()), text.size(), out);
    } else {
        // No converter for this code page: every non-ASCII byte is unknown.
        out.reserve(text.size());
        for (char c : text) {
            // Bytes below 0x80 are taken as ASCII, and each other byte becomes one U+FFFD.
            out.push_back(static_cast<unsigned char>(c) < 0x80 ? static_cast<char16_t>(c) : 0xFFFD);
        }
    }
    // The result ends at its first zero unit, whichever path produced it.
    size_t end = out.find(u'\0');
    if (end != std::u16string::npos) out.resize(end);
    return out;
}

bool tk_wide_to_ansi(const char16_t* text, std::string& out) {
    if (text == nullptr) return false;
    out = tk_to_utf8(std::u16string_view(text));
    return true;
}

void tk_bytes_to_hex(size_t count, const uint8_t* bytes, char* out) {
    TK_ASSERT(out != nullptr);
    static const char digits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < count; ++i) {
        // The high nibble comes first: byte 0xA7 writes 'A' then '7'.
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 15];
    }
    out[2 * count] = 0;
}

namespace {

// Simple case folding of the Basic Multilingual Plane, built once from the C.UTF-8 locale:
// fold(c) = lower(upper(c)), which maps every case variant to one representative.
const std::vector<char16_t>& fold_table() {
    static const std::vector<char16_t> table = [] {
        // One entry per BMP code unit. Surrogate units, and units whose folded form would lie
        // outside the BMP, map to themselves.
        std::vector<char16_t> t(0x10000);
        // Without the locale (a null locale_t), only ASCII A to Z fold, and every other unit maps
        // to itself.
        locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        for (uint32_t c = 0; c < 0x10000; ++c) {
            uint32_t f = c;
            if (c >= 'A' && c <= 'Z') {
                f = c + 32;
            } else if (c >= 0x80 && loc != static_cast<locale_t>(0) && (c < 0xD800 || c >= 0xE000)) {
                // Upper then lower brings case variants to one representative: U+00C9 and U+00E9
                // both give U+00E9.
                wint_t u = towupper_l(static_cast<wint_t>(c), loc);
                wint_t l = towlower_l(u, loc);
                if (l < 0x10000) f = static_cast<uint32_t>(l);
            }
            t[c] = static_cast<char16_t>(f);
        }
        if (loc != static_cast<locale_t>(0)) freelocale(loc);
        return t;
    }();
    return table;
}

}  // namespace

char16_t tk_fold_case(char16_t c) {
    // ASCII is folded inline, so comparisons of ASCII text never build the table.
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    return fold_table()[c];
}

bool tk_equal_nocase(std::u16string_view a, std::u16string_view b) {
    // Folding maps one unit to one unit, so texts of different lengths are never equal.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Units that are already equal skip folding. A surrogate pair is compared unit by unit,
        // each half folding to itself.
        if (a[i] != b[i] && tk_fold_case(a[i]) != tk_fold_case(b[i])) return false;
    }
    return true;
}

std::u16string tk_widen_ascii(std::string_view text) {
    std::u16string out(text.size(), u'\0');
    // Each byte is widened as it stands, so 0x80 to 0xFF become U+0080 to U+00FF rather than being
    // read as UTF-8.
    for (size_t i = 0; i < text.size(); ++i) out[i] = static_cast<unsigned char>(text[i]);
    return out;
}

std::string tk_json_string(std::string_view text) {
    std::string out = "\"";
    for (const unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    return out + "\"";
}

std::string tk_html_text(std::string_view text) {
    std::string out;
    // Reserving the input size covers text without special characters; each escape grows the
    // string beyond it.
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

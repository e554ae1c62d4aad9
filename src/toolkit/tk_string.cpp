/*
 * Trims spaces from narrow and UTF-16 text and gives tk_string its split and in-place
 * upper-casing. Two templates find the first or last character that is not a space. The public
 * left and right trims forward to them, the narrow tk_trim finds both ends itself, and the wide
 * tk_trim chains the right and left trims. Apart from tk_trim_blanks, which also strips tabs and
 * line breaks and returns a view into the caller's text, the trims remove only the space
 * character.
 */
#include "toolkit/tk_string.h"

#include "toolkit/tk_log.h"

namespace {

template <class C>
std::basic_string<C> ltrim(std::basic_string_view<C> text) {
    // find_first_not_of gives npos for an empty or all-space text, which yields an empty string;
    // otherwise the tail from that character is copied, so "  ab " becomes "ab ".
    size_t first = text.find_first_not_of(C(' '));
    return first == text.npos ? std::basic_string<C>() : std::basic_string<C>(text.substr(first));
}

template <class C>
std::basic_string<C> rtrim(std::basic_string_view<C> text) {
    // last + 1 turns the index of the last non-space into a length: for " ab  " last is 2, so the
    // three characters " ab" are kept.
    size_t last = text.find_last_not_of(C(' '));
    return last == text.npos ? std::basic_string<C>()
                             : std::basic_string<C>(text.substr(0, last + 1));
}

}  // namespace

std::string tk_ltrim(std::string_view text) {
    return ltrim(text);
}

std::string tk_rtrim(std::string_view text) {
    return rtrim(text);
}

std::string tk_trim(std::string_view text) {
    size_t first = text.find_first_not_of(' ');
    if (first == text.npos)
        return {};
    // Once a non-space exists this cannot be npos and last >= first, so last - first + 1 is the
    // kept length: for "  ab " first is 2 and last is 3, keeping "ab".
    size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

std::u16string tk_ltrim(std::u16string_view text) {
    return ltrim(text);
}

std::u16string tk_rtrim(std::u16string_view text) {
    // An empty text also has no non-space, so it takes this branch and traces too; the result is
    // the same empty string that rtrim would give.
    if (text.find_last_not_of(u' ') == text.npos) {
        tk_trace(1, "Special processing for all-spaces-string");
        return {};
    }
    return rtrim(text);
}

std::u16string tk_trim(std::u16string_view text) {
    return tk_ltrim(tk_rtrim(text));
}

std::u16string_view tk_trim_blanks(std::u16string_view text) {
    // The view is narrowed in place, so the result points into the caller's storage and is valid
    // only while that text lives.
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::u16string tk_upper_ascii(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) {
        // Only ASCII a to z change; accented and other letters stay as they are.
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    }
    return out;
}

bool tk_string::split(char separator, std::vector<std::string>& pieces) const {
    tk_trace(1, "tk_string::split(%c)", separator);
    pieces.clear();
    // An empty string leaves `pieces` cleared and still reports true.
    if (empty())
        return true;
    size_t start = 0;
    for (;;) {
        // Each separator closes one piece; a trailing separator leaves start equal to size(), so
        // substr(start) adds a final empty piece.
        size_t end = find(separator, start);
        if (end == npos) {
            pieces.emplace_back(substr(start));
            break;
        }
        pieces.emplace_back(substr(start, end - start));
        start = end + 1;
    }
    return true;
}

tk_string tk_string::to_upper() {
    for (char& c : *this) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    // The object itself is already changed; the return value is a separate copy of it.
    return *this;
}

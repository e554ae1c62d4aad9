/*
 * Reads the statements around a classic dump's tables from an ora_byte_source: counted or
 * piecewise texts, the kind and name of objects created beside tables, comment targets, the table
 * an ALTER TABLE text names, FOREIGNTYPE groups, and a CREATE TABLE line found by scanning. Each
 * reader first takes a position_restorer, so every early return puts the source back; only a path
 * that succeeds calls keep(). read_object never calls keep, so it always restores.
 * object_of_create classifies the words read ahead after CREATE, and read_type_text builds on
 * read_counted_text.
 */
#include "dumpreader/classic/ora_classic_statements.h"

#include <vector>

#include "dumpreader/io/ora_byte_source.h"
#include "dumpreader/ora_dump_format.h"

namespace ora_classic_statements {

namespace {

// FD FF as a little-endian word: the text follows in pieces.
constexpr uint16_t k_pieces = 0xFFFD;
// Words read ahead to recognise an object statement.
constexpr size_t k_lookahead = 8;
// A grant is described by the rest of its line, up to this many bytes.
constexpr size_t k_max_grant = 4096;

// Saves the source's position when built and seeks back to it when destroyed unless keep() was
// called; copying is deleted so exactly one object restores a given position.
class position_restorer {
public:
    explicit position_restorer(ora_byte_source& source)
        : m_source(source), m_position(source.position()) {}
    ~position_restorer() {
        if (!m_kept)
            m_source.seek(m_position);
    }
    position_restorer(const position_restorer&) = delete;
    position_restorer& operator=(const position_restorer&) = delete;
    void keep() { m_kept = true; }

private:
    ora_byte_source& m_source;
    uint64_t m_position;
    bool m_kept = false;
};

bool is_quoted(std::string_view w) {
    return w.size() >= 2 && w.front() == '"' && w.back() == '"';
}

// "NAME" or "OWNER"."NAME": the name, quotes removed.
std::string unquoted_name(std::string_view w) {
    // Callers pass only words that is_quoted accepts. For "OWNER"."NAME", rfind finds the
    // separator at 6, so substr(8) leaves "NAME" and the quotes are then stripped to NAME; rfind
    // keeps only the last quoted part.
    const size_t dot = w.rfind("\".\"");
    if (dot != std::string_view::npos)
        w = w.substr(dot + 2);
    return std::string(w.substr(1, w.size() - 2));
}

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The first quoted word from `from` on: its name, and whether BODY came before it.
bool first_quoted(const std::vector<std::string>& words, size_t from, std::string& name,
                  bool* body = nullptr) {
    for (size_t i = from; i < words.size(); ++i) {
        if (is_quoted(words[i])) {
            name = unquoted_name(words[i]);
            return true;
        }
        // BODY counts only before the first quoted word, as in TYPE BODY "T"; words after the name
        // are never looked at.
        if (body != nullptr && words[i] == "BODY")
            *body = true;
    }
    return false;
}

bool object_of_create(const std::vector<std::string>& w, std::string& kind, std::string& name) {
    // Past the end of the words this yields an empty view, so the tests below need no size checks
    // and a short statement simply fails to match.
    auto at = [&w](size_t i) -> std::string_view {
        return i < w.size() ? std::string_view(w[i]) : std::string_view();
    };
    auto named = [&](const char* k, size_t i) {
        if (!is_quoted(at(i)))
            return false;
        kind = k;
        name = unquoted_name(at(i));
        return true;
    };
    if (at(0) == "SEQUENCE")
        return named("SEQUENCE", 1);
    if (at(0) == "VIEW")
        return named("VIEW", 1);
    if (at(0) == "FORCE" && at(1) == "VIEW")
        return named("VIEW", 2);
    if (at(0) == "SYNONYM")
        return named("SYNONYM", 1);
    if (at(0) == "PUBLIC" && at(1) == "SYNONYM")
        return named("SYNONYM", 2);
    if (at(0) == "DATABASE" && at(1) == "LINK")
        return named("DATABASE LINK", 2);
    if (at(0) == "PUBLIC" && at(1) == "DATABASE" && at(2) == "LINK") {
        return named("DATABASE LINK", 3);
    }
    if (at(0) == "GLOBAL" && at(1) == "TEMPORARY" && at(2) == "TABLE") {
        return named("TEMPORARY TABLE", 3);
    }
    if (at(0) == "MATERIALIZED" && at(1) == "VIEW")
        return named("MATERIALIZED VIEW", 2);
    if (at(0) == "SNAPSHOT")
        return named("MATERIALIZED VIEW", 1);
    // FORMAT71 PACKAGE BODY "P" gives kind "PACKAGE BODY" and name P; FORMAT71 PROCEDURE "P" gives
    // "PROCEDURE". A missing or quoted second word leaves no kind to report.
    if (starts_with(at(0), "FORMAT")) {
        // CREATE FORMAT71 PROCEDURE "P", CREATE FORMAT71 PACKAGE BODY "P"; CREATE FORMAT92TRIG
        // carries no name (ALTER TRIGGER after it does).
        if (ends_with(at(0), "TRIG"))
            return false;
        const std::string_view what = at(1);
        if (what.empty() || is_quoted(what))
            return false;
        if (at(2) == "BODY") {
            kind = std::string(what) + " BODY";
            // The comma expression sets name only when the word is quoted, then yields true.
            return is_quoted(at(3)) && (name = unquoted_name(at(3)), true);
        }
        kind = std::string(what);
        return is_quoted(at(2)) && (name = unquoted_name(at(2)), true);
    }
    if (at(0) == "TYPE") {
        // CREATE TYPE, then the type's own statement in pieces: CREATE TYPE "T" ...
        bool body = false;
        if (!first_quoted(w, 1, name, &body))
            return false;
        kind = body ? "TYPE BODY" : "TYPE";
        return true;
    }
    // For these kinds the name is the first quoted word anywhere in the lookahead, not necessarily
    // the next word.
    static const char* const k_plain[] = {"DIMENSION", "INDEXTYPE", "OPERATOR", "LIBRARY",
                                          "CLUSTER",   "CONTEXT",   "DIRECTORY"};
    for (const char* k : k_plain) {
        if (at(0) == k)
            return first_quoted(w, 1, name) && (kind = k, true);
    }
    return false;
}

}  // namespace

// Example: 05 00 then five bytes gives a five-byte text; FD FF, 03 00 "abc", 02 00 "de", 00 00
// gives "abcde". A plain length of exactly 0xFFFD cannot occur, since it always means pieces.
bool read_counted_text(ora_byte_source& source, std::string& text, size_t max) {
    position_restorer restore(source);
    text.clear();
    uint16_t length = 0;
    if (!source.read_u16le(length))
        return false;
    if (length != k_pieces) {
        // The length is checked against max before any byte is appended.
        if (length > max || source.read_append(text, length) != length)
            return false;
        restore.keep();
        return true;
    }
    for (;;) {
        if (!source.read_u16le(length))
            return false;
        if (length == 0)
            break;
        // max bounds the running total, so many small pieces cannot together pass it.
        if (text.size() + length > max || source.read_append(text, length) != length) {
            return false;
        }
    }
    restore.keep();
    return true;
}

// The restorer is never kept here, so on both true and false the source is back just after `word`.
bool read_object(ora_byte_source& source, std::string_view word, std::string& kind,
                 std::string& name) {
    const std::string first(word);
    position_restorer restore(source);
    if (first == "GRANT") {
        // GRANT SELECT ON "EMP" TO "HR" [WITH GRANT OPTION]: described by the rest of its line.
        std::string line;
        // At most k_max_grant bytes are taken; the loop below stops at the first CR or LF and
        // drops quotes, so ` SELECT ON "EMP" TO "HR"` becomes SELECT ON EMP TO HR once the spaces
        // are trimmed.
        source.read_past(static_cast<uint8_t>(ora_fmt::line_end), line, k_max_grant);
        name.clear();
        for (char c : line) {
            if (c == '\n' || c == '\r')
                break;
            if (c != '"')
                name.push_back(c);
        }
        while (!name.empty() && name.front() == ' ') name.erase(name.begin());
        while (!name.empty() && name.back() == ' ') name.pop_back();
        kind = "GRANT";
        return !name.empty();
    }
    std::vector<std::string> words;
    std::string_view w;
    while (words.size() < k_lookahead && source.read_word(w)) words.emplace_back(w);
    if (first == "ALTER") {
        // ALTER TRIGGER "T" ENABLE follows each trigger's text and names it.
        if (words.size() < 2 || words[0] != "TRIGGER" || !is_quoted(words[1]))
            return false;
        kind = "TRIGGER";
        name = unquoted_name(words[1]);
        return true;
    }
    return first == "CREATE" && object_of_create(words, kind, name);
}

bool read_comment_target(ora_byte_source& source, std::string& table, std::string& column) {
    position_restorer restore(source);
    std::string_view w;
    if (!source.read_word(w) || w != "ON")
        return false;
    if (!source.read_word(w) || (w != "TABLE" && w != "COLUMN"))
        return false;
    const bool on_column = w == "COLUMN";
    if (!source.read_word(w) || !is_quoted(w))
        return false;
    if (on_column) {
        // For "T"."C" the separator is at 2, so the table is substr(1, 1) = T and the column
        // substr(5, 1) = C.
        const size_t dot = w.rfind("\".\"");
        if (dot == std::string_view::npos)
            return false;
        table = std::string(w.substr(1, dot - 1));
        column = std::string(w.substr(dot + 3, w.size() - dot - 4));
    } else {
        table = std::string(w.substr(1, w.size() - 2));
        column.clear();
    }
    if (!source.read_word(w) || w != "IS")
        return false;
    restore.keep();
    return true;
}

bool altered_table(std::string_view text, std::string& table) {
    const size_t at = text.find("ALTER TABLE \"");
    if (at == std::string_view::npos)
        return false;
    // 13 is the length of ALTER TABLE followed by a space and the opening quote; in `ALTER TABLE
    // "EMP" ADD` the name runs to the next quote, and an empty name "" fails.
    const size_t begin = at + 13;
    const size_t end = text.find('"', begin);
    if (end == std::string_view::npos || end == begin)
        return false;
    table = std::string(text.substr(begin, end - begin));
    return true;
}

bool skip_foreign_types(ora_byte_source& source) {
    for (;;) {
        // A new restorer per group: a fully checked group is kept, so a later damaged group or a
        // non-FOREIGNTYPE word rewinds only to that group's start.
        position_restorer restore(source);
        std::string_view w;
        if (!source.read_word(w) || w != ora_fmt::foreign_type_word)
            return true;
        // The group's line, then the descriptor by its length: it holds line ends of its own.
        uint16_t length = 0;
        uint8_t end = 0;
        if (!source.skip_past(static_cast<uint8_t>(ora_fmt::line_end)) ||
            !source.read_u16le(length) || source.position() + length >= source.size()) {
            return false;
        }
        source.skip(length);
        if (!source.read_byte(end) || end != static_cast<uint8_t>(ora_fmt::line_end))
            return false;
        restore.keep();
    }
}

bool find_create_table(ora_byte_source& source, std::string_view name, uint64_t window) {
    position_restorer restore(source);
    const uint64_t end = source.position() + window;
    std::string_view w;
    while (source.position() < end && source.read_word(w)) {
        // CREATE counts only at the start of a line, that is, right after a line_end byte; its
        // start is kept so the source can be put there.
        if (w != "CREATE" || source.byte_before_word() != ora_fmt::line_end)
            continue;
        const uint64_t start = source.word_start();
        // Any word beginning with TABLE is accepted here.
        if (!source.read_word(w) || w.substr(0, 5) != "TABLE")
            continue;
        // The name is compared as raw bytes between the quotes, with no owner split.
        if (!source.read_word(w) || !is_quoted(w) || w.substr(1, w.size() - 2) != name)
            continue;
        source.seek(start);
        restore.keep();
        return true;
    }
    return false;
}

bool read_type_text(ora_byte_source& source, std::string& text) {
    position_restorer restore(source);
    std::string_view w;
    if (!source.read_word(w) || w != "TYPE")
        return false;
    // The type's statement follows on the next line, in the counted form read_counted_text
    // accepts.
    if (!source.skip_past(static_cast<uint8_t>(ora_fmt::line_end)) ||
        !read_counted_text(source, text))
        return false;
    restore.keep();
    return true;
}

}  // namespace ora_classic_statements

/*
 * Parses CREATE TYPE statement text into stored definitions, and on request builds resolved type
 * trees from them. add_definition strips comments, finds the type name, then either the attribute
 * list of an OBJECT or the element text after OF, and files the result by name in a multimap with
 * the type texts still unparsed. resolve calls build, which answers the four spatial types from
 * fixed shapes, then finds a stored definition by name and owner. Each attribute text becomes a
 * member: a scalar kind from scalar_kind, or a nested type built one level deeper. The depth
 * counter is the only state passed between the recursive calls, and every call builds a fresh
 * tree.
 */
#include "dumpreader/ora_object_type.h"

#include <cctype>

#include "dumpreader/ora_dump_column.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_text.h"

namespace {

// Types nest rarely more than three deep; the bound keeps a self-referring definition finite.
constexpr int k_max_depth = 16;

// The cast to unsigned char stops bytes of UTF-8 names above 127 from reaching toupper as negative
// values.
std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Returns a view into `s`, not a copy, so it must not outlive the text it was cut from; an
// all-space text gives an empty view.
std::string_view trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && is_space(s[b])) ++b;
    while (e > b && is_space(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// The text without /* */ and -- comments (type statements carry them beside attributes).
std::string without_comments(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"')
            quoted = !quoted;
        // A block comment becomes one space so the words on either side do not join; an unclosed
        // one drops everything after it.
        if (!quoted && c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const size_t end = text.find("*/", i + 2);
            if (end == std::string_view::npos)
                break;
            i = end + 1;
            out.push_back(' ');
            continue;
        }
        // A line comment is replaced by its newline; one with no newline after it runs to the end
        // and is dropped with the rest.
        if (!quoted && c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
            const size_t end = text.find('\n', i);
            if (end == std::string_view::npos)
                break;
            i = end;
            out.push_back('\n');
            continue;
        }
        out.push_back(c);
    }
    return out;
}

// The position of `word` (upper case) as a whole word outside quotes, from `from` on.
size_t find_word(std::string_view text, std::string_view word, size_t from = 0) {
    bool quoted = false;
    // `word` must already be upper case, because only the text side is upper-cased in the compare;
    // text between quotes is never matched.
    for (size_t i = from; i + word.size() <= text.size(); ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        if (quoted)
            continue;
        // A match must start and end at a word boundary, with letters, digits and underscore as
        // word characters: AS is found in "AS OBJECT" but not in "ALIAS" or "AS_OF".
        if (i > 0 && (std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '_'))
            continue;
        bool match = true;
        for (size_t k = 0; k < word.size() && match; ++k) {
            match = std::toupper(static_cast<unsigned char>(text[i + k])) == word[k];
        }
        if (!match)
            continue;
        const size_t after = i + word.size();
        if (after < text.size() &&
            (std::isalnum(static_cast<unsigned char>(text[after])) || text[after] == '_'))
            continue;
        return i;
    }
    return std::string_view::npos;
}

// One name as a statement writes it: a quoted name as it stands, an unquoted one in upper case.
std::u16string identifier(std::string_view text) {
    // Only a name quoted at both ends keeps its case: "Addr_t" stays Addr_t, while addr_t becomes
    // ADDR_T.
    text = trim(text);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        return tk_from_utf8(text.substr(1, text.size() - 2));
    }
    return tk_from_utf8(upper(text));
}

// Cuts `text` at commas outside parentheses and quotes.
std::vector<std::string_view> split_list(std::string_view text) {
    std::vector<std::string_view> pieces;
    // Commas inside parentheses or quotes do not cut: `A NUMBER(10,2), "B,C" VARCHAR2(5)` gives
    // two pieces. A stray ')' never drives depth below zero, and the last piece is always pushed,
    // so an empty text gives one empty piece.
    int depth = 0;
    bool quoted = false;
    size_t begin = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"')
            quoted = !quoted;
        if (quoted)
            continue;
        if (c == '(')
            ++depth;
        if (c == ')' && depth > 0)
            --depth;
        if (c == ',' && depth == 0) {
            pieces.push_back(text.substr(begin, i - begin));
            begin = i + 1;
        }
    }
    pieces.push_back(text.substr(begin));
    return pieces;
}

// The first word of an attribute line that makes it a method or a clause, not an attribute.
bool is_clause(std::string_view first) {
    // The whole first word is compared in upper case, so a MEMBER FUNCTION line or a NOT FINAL
    // clause inside the list is dropped rather than taken as an attribute named MEMBER or NOT.
    static const char* const k_clauses[] = {"MEMBER",       "STATIC", "MAP",     "ORDER",
                                            "CONSTRUCTOR",  "FINAL",  "NOT",     "OVERRIDING",
                                            "INSTANTIABLE", "PRAGMA", "EXTERNAL"};
    const std::string word = upper(first);
    for (const char* clause : k_clauses) {
        if (word == clause)
            return true;
    }
    return false;
}

// One NUMBER collection under MDSYS serves as the shape of both SDO_ELEM_INFO_ARRAY and
// SDO_ORDINATE_ARRAY.
std::shared_ptr<ora_object_type> number_array(const char16_t* name) {
    auto type = std::make_shared<ora_object_type>();
    type->owner = u"MDSYS";
    type->name = name;
    type->form = ora_object_type::shape::collection;
    type->element.kind = ora_kind_number;
    return type;
}

}  // namespace

std::u16string ora_object_type::display_name() const {
    return owner.empty() ? name : owner + u"." + name;
}

ora_type_catalogue::ora_type_catalogue() = default;

int32_t ora_type_catalogue::scalar_kind(std::string_view type_text) {
    // A quoted type text names a user type and never a built-in, so it yields 0 at once.
    const std::string t = upper(trim(type_text));
    if (t.empty() || t.front() == '"')
        return 0;
    // The word before any length or precision: "VARCHAR2(30)" is VARCHAR2, "TIMESTAMP (6)
    // WITH TIME ZONE" is TIMESTAMP.
    size_t end = 0;
    while (end < t.size() && (std::isalnum(static_cast<unsigned char>(t[end])) || t[end] == '_'))
        ++end;
    const std::string word = t.substr(0, end);
    struct entry {
        const char* word;
        int32_t kind;
    };
    // Several spellings share one kind: INTEGER, DECIMAL and REAL read as NUMBER, FLOAT and DOUBLE
    // as ora_kind_float, and NCLOB as ora_kind_clob. Only the first word is compared, so DOUBLE
    // PRECISION matches DOUBLE.
    static const entry k_types[] = {
        {"NUMBER", ora_kind_number},
        {"INTEGER", ora_kind_number},
        {"INT", ora_kind_number},
        {"SMALLINT", ora_kind_number},
        {"DECIMAL", ora_kind_number},
        {"NUMERIC", ora_kind_number},
        {"REAL", ora_kind_number},
        {"FLOAT", ora_kind_float},
        {"DOUBLE", ora_kind_float},
        {"BINARY_FLOAT", ora_kind_binary_float},
        {"BINARY_DOUBLE", ora_kind_binary_double},
        {"VARCHAR2", ora_kind_varchar2},
        {"VARCHAR", ora_kind_varchar2},
        {"CHAR", ora_kind_char},
        {"CHARACTER", ora_kind_char},
        {"NVARCHAR2", ora_kind_nvarchar2},
        {"NCHAR", ora_kind_nchar},
        {"DATE", ora_kind_date},
        {"TIMESTAMP", ora_kind_timestamp},
        {"RAW", ora_kind_raw},
        {"CLOB", ora_kind_clob},
        {"NCLOB", ora_kind_clob},
        {"BLOB", ora_kind_blob},
    };
    for (const entry& e : k_types) {
        if (word == e.word)
            return e.kind;
    }
    // 0 tells member to resolve the text as a user type name instead.
    return 0;
}

void ora_type_catalogue::split_name(std::string_view text, std::u16string& owner,
                                    std::u16string& name) {
    text = trim(text);
    owner.clear();
    // The dot between owner and name, outside quotes.
    bool quoted = false;
    // The last dot outside quotes wins, so "A"."B.C" splits into owner A and name B.C. With no
    // such dot, owner stays empty.
    size_t dot = std::string_view::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        if (!quoted && text[i] == '.')
            dot = i;
    }
    if (dot != std::string_view::npos) {
        owner = identifier(text.substr(0, dot));
        text = text.substr(dot + 1);
    }
    name = identifier(text);
}

bool ora_type_catalogue::add_definition(std::string_view raw) {
    const std::string text = without_comments(raw);
    std::string_view t(text);
    // A text without a TYPE word is rejected, and so is one with a BODY word anywhere in it.
    const size_t type_word = find_word(t, "TYPE");
    if (type_word == std::string_view::npos || find_word(t, "BODY") != std::string_view::npos)
        return false;
    // The name: the first word after TYPE.
    size_t i = type_word + 4;
    while (i < t.size() && is_space(t[i])) ++i;
    // The name runs to the first space or '(' outside quotes, so a quoted name with spaces is kept
    // whole.
    size_t name_end = i;
    bool quoted = false;
    while (name_end < t.size() && (quoted || !is_space(t[name_end])) && t[name_end] != '(') {
        if (t[name_end] == '"')
            quoted = !quoted;
        ++name_end;
    }
    std::u16string owner, name;
    split_name(t.substr(i, name_end - i), owner, name);
    // If TYPE is followed directly by '(' or by the end of the text, the name is empty and the
    // text is rejected.
    if (name.empty())
        return false;

    definition def;
    def.owner = owner;
    // AS and IS are sought only after the name, and the earlier one opens the body; npos is the
    // largest size_t, so min picks whichever one was found.
    const size_t as = find_word(t, "AS", name_end);
    const size_t is = find_word(t, "IS", name_end);
    const size_t body = std::min(as, is);
    if (body == std::string_view::npos)
        return false;
    const size_t object = find_word(t, "OBJECT", body);
    const size_t of = find_word(t, "OF", body);
    // An OBJECT word ahead of any OF makes an object type. Its list runs from the first '(' after
    // OBJECT to the last ')' in the text, so inner parentheses such as VARCHAR2(30) stay inside
    // it.
    if (object != std::string_view::npos && (of == std::string_view::npos || object < of)) {
        const size_t open = t.find('(', object);
        const size_t close = t.rfind(')');
        if (open == std::string_view::npos || close == std::string_view::npos || close < open)
            return false;
        for (std::string_view piece : split_list(t.substr(open + 1, close - open - 1))) {
            piece = trim(piece);
            if (piece.empty())
                continue;
            // The attribute name is the piece's first word, with a quoted name containing spaces
            // kept whole; the trimmed rest is its type text, stored unparsed for build.
            size_t word_end = 0;
            bool in_quotes = false;
            while (word_end < piece.size() && (in_quotes || !is_space(piece[word_end]))) {
                if (piece[word_end] == '"')
                    in_quotes = !in_quotes;
                ++word_end;
            }
            if (is_clause(piece.substr(0, word_end)))
                continue;
            std::string type_text(trim(piece.substr(word_end)));
            // A piece that has a name but no type text is skipped.
            if (type_text.empty())
                continue;
            def.attributes.emplace_back(identifier(piece.substr(0, word_end)), type_text);
        }
        // An object with no attribute left after the clauses are dropped is rejected.
        if (def.attributes.empty())
            return false;
    } else if (of != std::string_view::npos) {
        // AS VARRAY(n) OF t, AS VARYING ARRAY(n) OF t, AS TABLE OF t [NOT NULL];
        def.form = ora_object_type::shape::collection;
        // The element text runs from after OF to a ';' and is cut at a NOT, so TABLE OF
        // VARCHAR2(30) NOT NULL; keeps VARCHAR2(30).
        std::string_view element = t.substr(of + 2);
        const size_t semicolon = element.find(';');
        if (semicolon != std::string_view::npos)
            element = element.substr(0, semicolon);
        const size_t not_null = find_word(element, "NOT");
        if (not_null != std::string_view::npos)
            element = element.substr(0, not_null);
        def.element = std::string(trim(element));
        if (def.element.empty())
            return false;
    } else {
        return false;
    }
    tk_trace(2, "Type %s: %zu attributes", tk_to_utf8(name).c_str(), def.attributes.size());
    // emplace on a multimap never replaces: a second definition of the same name is added beside
    // the first, and build takes the first whose owner fits.
    m_definitions.emplace(name, std::move(def));
    return true;
}

ora_type_member ora_type_catalogue::member(std::u16string name, const std::string& type_text,
                                           int depth) const {
    ora_type_member m;
    m.name = std::move(name);
    // A built-in type text ends resolution at once, with a scalar kind and no type.
    m.kind = scalar_kind(type_text);
    if (m.kind != 0)
        return m;
    std::u16string owner, type_name;
    split_name(type_text, owner, type_name);
    // REF t and types the dump does not define keep their bytes.
    m.type =
        upper(trim(type_text)).rfind("REF ", 0) == 0 ? nullptr : build(owner, type_name, depth + 1);
    // build is given depth + 1. A null type, whether from a REF text or from a failed build, makes
    // the attribute ora_kind_raw so its bytes are kept.
    m.kind = m.type ? ora_kind_object : ora_kind_raw;
    return m;
}

std::shared_ptr<const ora_object_type> ora_type_catalogue::build(const std::u16string& owner,
                                                                 const std::u16string& name,
                                                                 int depth) const {
    // Each nesting level adds one. resolve starts at 0, so a type that contains itself is built
    // down to depth 16, and its attribute at depth 17 gets a null type, which member turns into
    // ora_kind_raw.
    if (depth > k_max_depth)
        return nullptr;
    // The spatial shapes are answered before any stored definition when the owner is empty, MDSYS
    // or PUBLIC, so a dump statement defining SDO_GEOMETRY is never used for those owners.
    if (owner.empty() || owner == u"MDSYS" || owner == u"PUBLIC") {
        if (name == u"SDO_ORDINATE_ARRAY" || name == u"SDO_ELEM_INFO_ARRAY") {
            return number_array(name.c_str());
        }
        if (name == u"SDO_POINT_TYPE") {
            auto type = std::make_shared<ora_object_type>();
            type->owner = u"MDSYS";
            type->name = name;
            for (const char16_t* axis : {u"X", u"Y", u"Z"}) {
                type->attributes.push_back({axis, ora_kind_number, nullptr});
            }
            return type;
        }
        // The attributes are pushed in the order that ora_sdo_to_mysql reads by index, from
        // SDO_GTYPE at 0 to SDO_ORDINATES at 4.
        if (name == u"SDO_GEOMETRY") {
            auto type = std::make_shared<ora_object_type>();
            type->owner = u"MDSYS";
            type->name = name;
            type->attributes.push_back({u"SDO_GTYPE", ora_kind_number, nullptr});
            type->attributes.push_back({u"SDO_SRID", ora_kind_number, nullptr});
            type->attributes.push_back(
                {u"SDO_POINT", ora_kind_object, build(u"MDSYS", u"SDO_POINT_TYPE", depth + 1)});
            type->attributes.push_back({u"SDO_ELEM_INFO", ora_kind_object,
                                        build(u"MDSYS", u"SDO_ELEM_INFO_ARRAY", depth + 1)});
            type->attributes.push_back({u"SDO_ORDINATES", ora_kind_object,
                                        build(u"MDSYS", u"SDO_ORDINATE_ARRAY", depth + 1)});
            return type;
        }
    }
    auto [first, last] = m_definitions.equal_range(name);
    const definition* found = nullptr;
    for (auto it = first; it != last; ++it) {
        // The first same-named definition in multimap order whose owner matches wins. An empty
        // owner on either side matches any, so an unqualified reference takes whichever same-named
        // definition comes first.
        if (owner.empty() || it->second.owner.empty() || it->second.owner == owner) {
            found = &it->second;
            break;
        }
    }
    if (found == nullptr)
        return nullptr;
    auto type = std::make_shared<ora_object_type>();
    // The resolved type keeps the definition's owner, or the requested one when the statement gave
    // none.
    type->owner = found->owner.empty() ? owner : found->owner;
    type->name = name;
    type->form = found->form;
    if (found->form == ora_object_type::shape::collection) {
        // A collection's element is resolved at the same depth as an object's attributes, one
        // level below its type.
        type->element = member(std::u16string(), found->element, depth);
    } else {
        for (const auto& [attribute, text] : found->attributes) {
            type->attributes.push_back(member(attribute, text, depth));
        }
    }
    return type;
}

std::shared_ptr<const ora_object_type> ora_type_catalogue::resolve(std::u16string_view owner,
                                                                   std::u16string_view name) const {
    // Every resolution starts at depth 0 and builds new objects, so two calls for one type return
    // equal but separate trees.
    return build(std::u16string(owner), std::u16string(name), 0);
}

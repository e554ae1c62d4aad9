// ora_dump_table: the parser of the table definition (CREATE TABLE): its columns and types; the
// constraint pieces and the clauses after a column's type go to ora_dump_table_keys.cpp.
#include <cctype>
#include <cstdlib>
#include <string>

#include "dumpreader/io/ora_byte_source.h"
#include "dumpreader/ora_dump_column.h"
#include "dumpreader/ora_dump_file.h"
#include "dumpreader/ora_dump_format.h"
#include "dumpreader/ora_dump_table.h"
#include "dumpreader/ora_object_type.h"
#include "dumpreader/ora_text_codec.h"
#include "dumpreader/ora_type_map.h"
#include "toolkit/tk_exception.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_text.h"

namespace {

std::string_view trim_spaces(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ') ++b;
    while (e > b && s[e - 1] == ' ') --e;
    return s.substr(b, e - b);
}

std::string to_upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Tracks whether a position of DDL text lies inside a double-quoted name, a single-quoted
// literal (DEFAULT 'a,b') or parentheses, so that separators there do not cut the text.
struct ddl_nesting {
    bool in_name = false;
    bool in_literal = false;
    int depth = 0;

    // Feeds one byte; true when the byte is outside names, literals and parentheses.
    bool outside(char c) {
        if (in_name) {
            if (c == '"') in_name = false;
            return false;
        }
        if (in_literal) {
            if (c == '\'') in_literal = false;
            return false;
        }
        switch (c) {
            case '"': in_name = true; return false;
            case '\'': in_literal = true; return false;
            case '(': ++depth; return false;
            case ')':
                if (depth > 0) --depth;
                return false;
            default: return depth == 0;
        }
    }
};

// Cuts `text` at every `separator` outside names, literals and parentheses: the pieces before
// each separator, untrimmed (two separators in a row give an empty piece). `last` is the text
// after the last separator, trimmed of spaces.
std::vector<std::string_view> cut_outside(std::string_view text, char separator,
                                          std::string_view& last) {
    std::vector<std::string_view> pieces;
    ddl_nesting nesting;
    size_t begin = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (nesting.outside(text[i]) && text[i] == separator) {
            pieces.push_back(text.substr(begin, i - begin));
            begin = i + 1;
        }
    }
    last = trim_spaces(text.substr(begin));
    return pieces;
}

}  // namespace

bool ora_dump_table::process_table_desc(std::string_view text) {
    tk_trace(2, "ora_dump_table::process_table_desc(...)\n");
    size_t open = text.find('(');
    if (open == std::string_view::npos) {
        tk_trace(2, "Incorrect field format.\n");
        return false;
    }
    // The column list ends at the parenthesis that closes the first one; parentheses inside
    // quoted names and literals do not count.
    size_t close = std::string_view::npos;
    ddl_nesting nesting;
    nesting.depth = 1;
    for (size_t i = open + 1; i < text.size() && close == std::string_view::npos; ++i) {
        nesting.outside(text[i]);
        if (nesting.depth == 0) close = i;
    }
    if (close == std::string_view::npos) {
        tk_trace(2, "Incorrect field format.\n");
        return false;
    }
    std::string_view last;
    std::vector<std::string_view> pieces =
        cut_outside(text.substr(open + 1, close - open - 1), ',', last);
    if (!last.empty()) pieces.push_back(last);
    for (std::string_view piece : pieces) {
        if (!add_field(piece)) return false;
    }
    return true;
}

bool ora_dump_table::add_field(std::string_view definition) {
    tk_trace(2, "ora_dump_table::add_field(...)\n");
    std::string_view text = trim_spaces(definition);
    if (is_table_constraint(text)) return add_table_constraint(text);

    std::string_view rest;
    std::vector<std::string_view> tokens = cut_outside(text, ' ', rest);
    if (!rest.empty()) tokens.push_back(rest);
    if (tokens.size() < 2) {
        tk_trace(2, "Missing required tokens <field name>or/and <type>\n");
        return false;
    }
    std::string_view quoted = tokens[0];
    std::u16string name =
        decode_name(quoted.size() >= 2 ? quoted.substr(1, quoted.size() - 2) : std::string_view());
    bool not_null = false;
    for (size_t i = 2; i + 1 < tokens.size(); ++i) {
        if (tokens[i] == "NOT" && tokens[i + 1] == "NULL") not_null = true;
    }
    std::string type(tokens[1]);
    if (tokens.size() >= 3 && to_upper(tokens[1]).find("LONG") != std::string::npos &&
        to_upper(tokens[2]).find("RAW") != std::string::npos) {
        type = "LONG RAW";
    } else if (tokens.size() >= 3 && !tokens[2].empty() && tokens[2][0] == '(' &&
               type.find('(') == std::string::npos) {
        // exp writes "TIMESTAMP (6)": the fraction digits are the next token.
        type += tokens[2];
    }
    if (add_object_field(name, type, not_null)) {
        apply_column_clauses(text);
        return true;
    }
    int32_t size = 0, flags = 0, kind = 0;
    uint16_t vartype = 0;
    std::string declared;
    if (!get_type(type, size, vartype, flags, kind, &declared)) {
        tk_trace(2, "Failed to get field type.\n");
        return false;
    }
    if (kind == ora_kind_timestamp) {
        // exp writes the zone after the digits: TIMESTAMP (6) WITH TIME ZONE.
        const std::string whole = to_upper(text);
        if (whole.find(" WITH LOCAL TIME ZONE") != std::string::npos) {
            declared += " WITH LOCAL TIME ZONE";
        } else if (whole.find(" WITH TIME ZONE") != std::string::npos) {
            declared += " WITH TIME ZONE";
        }
    }
    auto column =
        std::make_unique<ora_dump_column>(size, kind, std::move(name), vartype, not_null, flags);
    column->set_declared_type(std::move(declared));
    schema().add(std::move(column));
    apply_column_clauses(text);
    return true;
}

bool ora_dump_table::add_object_field(const std::u16string& name, std::string_view type,
                                      bool not_null) {
    // exp quotes the names of object types ("SDO_GEOMETRY", "HR"."ADDRESS_T") and never those of
    // built-in types; XMLTYPE is the one object type it may write bare.
    const std::string upper = to_upper(type);
    const bool xml = upper == "XMLTYPE" || upper == "SYS.XMLTYPE" ||
                     upper == "\"SYS\".\"XMLTYPE\"" || upper == "\"XMLTYPE\"";
    if (!xml && type.find('"') == std::string_view::npos)
        return false;
    std::u16string owner, type_name;
    ora_type_catalogue::split_name(type, owner, type_name);
    ora_declared_type declared;
    declared.kind =
        xml ? ora_kind_xmltype
        : type_name == u"SDO_GEOMETRY" && (owner.empty() || owner == u"MDSYS" || owner == u"PUBLIC")
            ? ora_kind_geometry
            : ora_kind_object;
    const ora_column_type mapped = ora_map_type(declared);
    auto column = std::make_unique<ora_dump_column>(mapped.size, declared.kind, name,
                                                    mapped.vartype, not_null, mapped.flags);
    if (!xml) {
        column->set_object_type(m_owner.types().resolve(owner, type_name));
        const std::u16string type_label = owner.empty() ? type_name : owner + u"." + type_name;
        if (declared.kind == ora_kind_object) {
            // Said in the run's summary: the values arrive as JSON documents.
            m_owner.note_left_out(udb_note_kind::type_as_json,
                                  this->name() + u"." + name + u" (" + type_label + u")");
        }
        if (!column->object_type()) {
            tk_trace(3,
                     "Column %s: the dump does not define its type %s; its values are kept as "
                     "hexadecimal text",
                     tk_to_utf8(name).c_str(), tk_to_utf8(type_label).c_str());
        }
    }
    schema().add(std::move(column));
    return true;
}

bool ora_dump_table::get_typesize(std::string_view type, std::vector<int32_t>& numbers) {
    tk_trace(1, "ora_dump_table::get_typesize(%.*s)", static_cast<int>(type.size()), type.data());
    numbers.clear();
    size_t open = type.find('(');
    size_t close = type.find(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
        return false;
    }
    std::string_view inside = trim_spaces(type.substr(open + 1, close - open - 1));
    size_t begin = 0;
    for (;;) {
        size_t comma = inside.find(',', begin);
        std::string piece(inside.substr(begin, comma == std::string_view::npos ? std::string_view::npos
                                                                               : comma - begin));
        if (piece == "*") piece = "0";
        numbers.push_back(static_cast<int32_t>(std::atol(piece.c_str())));
        if (comma == std::string_view::npos) break;
        begin = comma + 1;
    }
    return true;
}

bool ora_dump_table::get_type(std::string_view type, int32_t& size, uint16_t& vartype,
                              int32_t& flags, int32_t& kind, std::string* declared_text) {
    tk_trace(2, "ora_dump_table::get_type(%.*s)\n", static_cast<int>(type.size()), type.data());
    const std::string upper = to_upper(type);
    auto has = [&upper](const char* keyword) { return upper.find(keyword) != std::string::npos; };
    ora_declared_type declared;
    std::vector<int32_t> numbers;
    const bool has_numbers = get_typesize(type, numbers) && !numbers.empty();
    // A declared length, which these types cannot do without.
    auto with_length = [&](int32_t k) {
        if (numbers.size() != 1) {
            tk_trace(2, "Failed to get the data type size %.*s\n", static_cast<int>(type.size()),
                     type.data());
            return false;
        }
        declared.kind = k;
        declared.length = numbers[0];
        return true;
    };
    // The rows are tried in this order: BINARY_FLOAT before FLOAT, NVARCHAR2 before VARCHAR2,
    // NCHAR before CHAR, LONG RAW before LONG and RAW.
    bool known = true;
    if (has("BINARY_FLOAT")) {
        declared.kind = ora_kind_binary_float;
    } else if (has("BINARY_DOUBLE")) {
        declared.kind = ora_kind_binary_double;
    } else if (has("NVARCHAR2")) {
        known = with_length(ora_kind_nvarchar2);
    } else if (has("VARCHAR2")) {
        known = with_length(ora_kind_varchar2);
    } else if (has("NCHAR")) {
        known = with_length(ora_kind_nchar);
    } else if (has("CHAR")) {
        known = with_length(ora_kind_char);
    } else if (has("DATE")) {
        declared.kind = ora_kind_date;
    } else if (has("NUMBER")) {
        // NUMBER(*,s) gives the precision 0: not given.
        declared.kind = ora_kind_number;
        declared.has_precision = has_numbers && numbers[0] > 0;
        declared.precision = has_numbers ? numbers[0] : 0;
        declared.has_scale = numbers.size() > 1;
        declared.scale = numbers.size() > 1 ? numbers[1] : 0;
    } else if (has("FLOAT")) {
        // The binary precision tells no destination type (the values do), only the declaration.
        declared.kind = ora_kind_float;
        declared.has_precision = has_numbers;
        declared.precision = has_numbers ? numbers[0] : 0;
    } else if (has("LONG RAW")) {
        declared.kind = ora_kind_long_raw;
    } else if (has("LONG")) {
        declared.kind = ora_kind_long;
    } else if (has("CLOB")) {
        declared.kind = ora_kind_clob;
    } else if (has("BLOB")) {
        declared.kind = ora_kind_blob;
    } else if (has("ROWID")) {
        declared.kind = ora_kind_rowid;
        declared.length = has_numbers ? numbers[0] : 0;
    } else if (has("RAW")) {
        known = with_length(ora_kind_raw);
    } else if (has("TIMESTAMP")) {
        declared.kind = ora_kind_timestamp;
        declared.has_precision = has_numbers;
        declared.precision = has_numbers ? numbers[0] : 0;
    } else if (has("KEY")) {
        declared.kind = ora_kind_other;
    } else {
        throw tk_exception("User-defined types are not supported", 0);
    }
    if (!known) return false;
    if (declared_text != nullptr) {
        // The names the kinds share: VARCHAR beside CHAR, NCLOB beside CLOB.
        const char* name = nullptr;
        if (declared.kind == ora_kind_char && has("VARCHAR"))
            name = "VARCHAR";
        if (declared.kind == ora_kind_clob && has("NCLOB"))
            name = "NCLOB";
        if (declared.kind == ora_kind_rowid && has("UROWID"))
            name = "UROWID";
        *declared_text = ora_declared_text(declared, name, has(" CHAR)"));
    }
    const ora_column_type mapped = ora_map_type(declared);
    size = mapped.size;
    vartype = mapped.vartype;
    flags = mapped.flags;
    kind = declared.kind;
    return true;
}

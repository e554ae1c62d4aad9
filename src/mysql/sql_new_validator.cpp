/*
 * Applies the name rules of MySQL 4.1 and later on top of udb_validator. The shared constructor
 * sets the 64-character limit and the forbidden characters. Each subclass constructor then marks
 * the names that are already taken. The two overrides add the checks for empty names, length and
 * edge spaces before handing over to the generic rules.
 */
#include "mysql/sql_new_validator.h"

#include <iterator>

#include "toolkit/tk_log.h"

namespace {

// Only the space character is removed, as the toolkit's trims do; tabs stay (and are allowed).
std::u16string trim_spaces(const std::u16string& text) {
    // Only the space itself is trimmed: "  ab  " gives first 2 and last 3, so "ab" is returned. A
    // text of spaces only is returned empty.
    const size_t first = text.find_first_not_of(u' ');
    if (first == std::u16string::npos) {
        return std::u16string();
    }
    const size_t last = text.find_last_not_of(u' ');
    return text.substr(first, last - first + 1);
}

}  // namespace

sql_new_validator::sql_new_validator(bool all) : udb_validator(max_name_length) {
    // Both lengths read the same array: with `all` false only its first 8 entries are added, so
    // the column and index rules are a prefix of the table rules.
    const size_t count = all ? std::size(forbidden_chars_all) : forbidden_count_names;
    for (size_t i = 0; i < count; ++i) {
        add_forbidden_char(forbidden_chars_all[i]);
    }
}

sql_new_validator::~sql_new_validator() = default;

bool sql_new_validator::is_acceptable(const std::u16string& name) {
    tk_wtrace(2, u"sql_new_validator::is_acceptable(%s)", name.c_str());
    // Emptiness is tested first, so front() and back() are never called on an empty name. The size
    // counts UTF-16 units, so a character outside the BMP counts as two.
    if (name.empty() || name.size() > static_cast<size_t>(max_name_length) ||
        name.front() == u' ' || name.back() == u' ') {
        return false;
    }
    return udb_validator::is_acceptable(name);
}

std::u16string sql_new_validator::get_safe_name(const std::u16string& name) {
    tk_wtrace(2, u"sql_new_validator::get_safe_name(%s)", name.c_str());
    // The trimming comes before the generic replacement, so " a`b " becomes "a`b" before the
    // backquote is handled.
    return udb_validator::get_safe_name(trim_spaces(name));
}

sql_new_tn_validator::sql_new_tn_validator(const std::vector<std::u16string>& source_tables,
                                           const std::vector<std::u16string>& existing_tables)
    : sql_new_validator(true) {
    // Names from the source and from the destination are both marked as taken, so a safe name
    // collides with neither.
    for (const std::u16string& table : source_tables) {
        add_name_in_use(table);
    }
    for (const std::u16string& table : existing_tables) {
        add_name_in_use(table);
    }
}

sql_new_tn_validator::~sql_new_tn_validator() = default;

sql_new_fn_validator::sql_new_fn_validator(const udb_schema& schema) : sql_new_validator(false) {
    for (const udb_column* column : schema.columns()) {
        add_name_in_use(column->name());
    }
}

sql_new_fn_validator::~sql_new_fn_validator() = default;

sql_new_in_validator::sql_new_in_validator(const udb_indexes& indexes) : sql_new_validator(false) {
    for (const udb_index& index : indexes) {
        add_name_in_use(index.name);
    }
}

sql_new_in_validator::~sql_new_in_validator() = default;

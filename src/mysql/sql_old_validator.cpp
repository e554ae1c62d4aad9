/*
 * Applies the name rules of servers before 4.1 on top of udb_validator. The base constructor gets
 * the length limit, and each reserved word is handed to add_reserved_name. is_acceptable runs the
 * generic test first, then the character and digits-only tests. get_safe_name repairs characters
 * and digit-only names, then leaves shortening and numbering to the generic rule. The subclasses
 * either mark the names already taken or, for databases, add the rule on a leading digit.
 */
#include "mysql/sql_old_validator.h"

#include <locale.h>
#include <wctype.h>

#include "toolkit/tk_log.h"

namespace {

// The alphanumeric test follows Unicode's letter and digit classes, whatever locale the process
// runs in: C.UTF-8 classifies every script (ä, 中 and ٣ are alphanumeric). Without that locale the
// process's own classification is the fallback.
locale_t unicode_ctype() {
    // The static is set up once, on the first call, and then shared. newlocale gives (locale_t)0
    // when C.UTF-8 is missing, and is_name_char tests for that value.
    static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return loc;
}

}  // namespace

const std::vector<std::u16string>& sql_old_validator::reserved_words() {
    // Built once on the first call, all in lower case; the constructor registers each word with
    // the base class.
    static const std::vector<std::u16string> words = {
        u"add",
        u"all",
        u"alter",
        u"and",
        u"as",
        u"asc",
        u"between",
        u"bigint",
        u"binary",
        u"blob",
        u"both",
        u"by",
        u"cascade",
        u"case",
        u"char",
        u"character",
        u"change",
        u"column",
        u"columns",
        u"constraint",
        u"create",
        u"cross",
        u"current_date",
        u"current_time",
        u"current_timestamp",
        u"database",
        u"databases",
        u"day_hour",
        u"day_minute",
        u"day_second",
        u"dec",
        u"decimal",
        u"default",
        u"delayed",
        u"delete",
        u"desc",
        u"describe",
        u"distinct",
        u"distinctrow",
        u"double",
        u"drop",
        u"else",
        u"escaped",
        u"enclosed",
        u"explain",
        u"exists",
        u"fields",
        u"float",
        u"float4",
        u"float8",
        u"foreign",
        u"from",
        u"for",
        u"grant",
        u"group",
        u"having",
        u"high_priority",
        u"hour_minute",
        u"hour_second",
        u"ignore",
        u"in",
        u"index",
        u"infile",
        u"inner",
        u"insert",
        u"insert_id",
        u"int",
        u"int1",
        u"int2",
        u"int3",
        u"int4",
        u"int8",
        u"integer",
        u"interval",
        u"into",
        u"if",
        u"is",
        u"join",
        u"key",
        u"keys",
        u"kill",
        u"last_insert_id",
        u"leading",
        u"left",
        u"like",
        u"lines",
        u"limit",
        u"load",
        u"lock",
        u"long",
        u"longblob",
        u"longtext",
        u"low_priority",
        u"match",
        u"mediumblob",
        u"mediumtext",
        u"mediumint",
        u"middleint",
        u"minute_second",
        u"natural",
        u"numeric",
        u"not",
        u"null",
        u"on",
        u"optimize",
        u"option",
        u"optionally",
        u"or",
        u"order",
        u"outer",
        u"outfile",
        u"partial",
        u"precision",
        u"primary",
        u"procedure",
        u"privileges",
        u"read",
        u"real",
        u"regexp",
        u"rename",
        u"replace",
        u"restrict",
        u"returns",
        u"revoke",
        u"rlike",
        u"select",
        u"set",
        u"show",
        u"smallint",
        u"soname",
        u"sql_big_tables",
        u"sql_big_selects",
        u"sql_low_priority_updates",
        u"sql_log_off",
        u"sql_log_update",
        u"sql_select_limit",
        u"sql_small_result",
        u"sql_big_result",
        u"sql_warnings",
        u"straight_join",
        u"starting",
        u"table",
        u"tables",
        u"terminated",
        u"then",
        u"tinyblob",
        u"tinytext",
        u"tinyint",
        u"trailing",
        u"to",
        u"usage",
        u"use",
        u"using",
        u"unique",
        u"unlock",
        u"unsigned",
        u"update",
        u"values",
        u"varchar",
        u"varying",
        u"varbinary",
        u"with",
        u"write",
        u"when",
        u"where",
        u"year_month",
        u"zerofill",
    };
    return words;
}

sql_old_validator::sql_old_validator() : udb_validator(max_name_length) {
    // Every validator of this family starts with all the reserved words registered, before any
    // subclass adds the names that are taken.
    for (const std::u16string& word : reserved_words()) {
        add_reserved_name(word);
    }
}

sql_old_validator::~sql_old_validator() = default;

bool sql_old_validator::is_name_char(char16_t c) {
    // "_" and "$" are accepted before the alphanumeric test, which would refuse both of them.
    if (c == u'_' || c == u'$') {
        return true;
    }
    // A lone surrogate code unit is no character of its own and stays refused.
    if (c >= 0xD800 && c <= 0xDFFF) {
        return false;
    }
    const locale_t loc = unicode_ctype();
    // Outside the surrogate range a UTF-16 unit is equal to its code point, which is what the wide
    // classification function takes.
    const wint_t wc = static_cast<wint_t>(c);
    // The fallback to the process locale is used only when C.UTF-8 could not be made.
    return loc != static_cast<locale_t>(0) ? iswalnum_l(wc, loc) != 0 : iswalnum(wc) != 0;
}

bool sql_old_validator::is_digits_only(const std::u16string& name) {
    // The loop never runs for an empty text, so the empty text counts as digits only: "42" and ""
    // give true, "4a" gives false.
    for (char16_t c : name) {
        if (c < u'0' || c > u'9') {
            return false;
        }
    }
    return true;
}

bool sql_old_validator::is_acceptable(const std::u16string& name) {
    tk_wtrace(2, u"sql_old_validator::is_acceptable(%s)", name.c_str());
    // The generic test runs first, which covers the length and the reserved words. The checks on
    // single characters follow only after it passes.
    if (!udb_validator::is_acceptable(name)) {
        return false;
    }
    for (char16_t c : name) {
        if (!is_name_char(c)) {
            // The refused code unit is traced as a number cast to int for the %c format.
            tk_wtrace(2, u"Name contains invalid symbol: '%c'", static_cast<int>(c));
            return false;
        }
    }
    // "42" is refused here, while "4a" passes because a letter is present.
    if (is_digits_only(name)) {
        tk_trace(2, "Name consists of digits only");
        return false;
    }
    return true;
}

std::u16string sql_old_validator::get_safe_name(const std::u16string& name) {
    tk_wtrace(2, u"sql_old_validator::get_safe_name(%s)", name.c_str());
    std::u16string result = name;
    // Each refused unit is replaced in place, so the length stays the same: "a-b c" becomes
    // "a_b_c".
    for (char16_t& c : result) {
        if (!is_name_char(c)) {
            c = u'_';
        }
    }
    if (is_digits_only(result)) {
        // The empty name counts as digits only too; it becomes the single "_".
        if (result.empty()) {
            result = u"_";
        } else {
            // Only the first digit is replaced: "123" becomes "_23", which is no longer digits
            // only.
            result[0] = u'_';
        }
    }
    // The generic rule then shortens the name to 64 characters and numbers it to keep it apart
    // from the names already taken.
    return udb_validator::get_safe_name(result);
}

sql_old_dn_validator::sql_old_dn_validator() = default;

sql_old_dn_validator::~sql_old_dn_validator() = default;

bool sql_old_dn_validator::is_acceptable(const std::u16string& name) {
    tk_wtrace(2, u"sql_old_dn_validator::is_acceptable(%s)", name.c_str());
    if (!sql_old_validator::is_acceptable(name)) {
        return false;
    }
    // "1abc" passes the old test, because it has a letter, but is refused here for its leading
    // digit.
    return !name.empty() && !(name[0] >= u'0' && name[0] <= u'9');
}

std::u16string sql_old_dn_validator::get_safe_name(const std::u16string& name) {
    // "1abc" becomes "_abc" before the old repair. An empty name or one starting with anything
    // else goes straight to the old repair.
    if (!name.empty() && name[0] >= u'0' && name[0] <= u'9') {
        std::u16string repaired = name;
        repaired[0] = u'_';
        return sql_old_validator::get_safe_name(repaired);
    }
    return sql_old_validator::get_safe_name(name);
}

sql_old_tn_validator::sql_old_tn_validator(const std::vector<std::u16string>& source_tables,
                                           const std::vector<std::u16string>& existing_tables) {
    // Both lists are marked as taken, so a safe table name avoids the source tables and the tables
    // already at the destination.
    for (const std::u16string& table : source_tables) {
        add_name_in_use(table);
    }
    for (const std::u16string& table : existing_tables) {
        add_name_in_use(table);
    }
}

sql_old_tn_validator::~sql_old_tn_validator() = default;

sql_old_fn_validator::sql_old_fn_validator(const udb_schema& schema) {
    // Each column of the source schema is taken, so a repaired column name cannot repeat another
    // column of the same table.
    for (const udb_column* column : schema.columns()) {
        add_name_in_use(column->name());
    }
}

sql_old_fn_validator::~sql_old_fn_validator() = default;

sql_old_in_validator::sql_old_in_validator(const udb_indexes& indexes) {
    // Each index name of the source table is taken, so a repaired index name is unique within that
    // table.
    for (const udb_index& index : indexes) {
        add_name_in_use(index.name);
    }
}

sql_old_in_validator::~sql_old_in_validator() = default;

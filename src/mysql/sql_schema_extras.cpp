#include "mysql/sql_schema_extras.h"

#include <algorithm>
#include <set>

#include "mysql/sql_type_map.h"
#include "mysql/sql_util.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_string.h"

namespace sql_features {

bool enforces_checks(uint32_t version) {
    return version >= mariadb_first ? version >= mariadb_checks : version >= mysql_checks;
}

bool has_functional_key_parts(uint32_t version) {
    return version >= functional_key_parts && version < mariadb_first;
}

size_t column_comment_limit(uint32_t version) {
    return version >= long_comments ? 1024 : 255;
}

size_t table_comment_limit(uint32_t version) {
    return version >= long_comments ? 2048 : 60;
}

}  // namespace sql_features

namespace {

bool is_word_char(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
           c == u'_' || c == u'$' || c == u'#' || c >= 0x80;
}

// The comment cut to `limit` characters (a surrogate pair is not split).
std::u16string cut_to(std::u16string_view text, size_t limit, bool& cut) {
    cut = false;
    size_t units = 0;
    size_t characters = 0;
    while (units < text.size() && characters < limit) {
        const char16_t c = text[units];
        units += (c >= 0xD800 && c <= 0xDBFF && units + 1 < text.size()) ? 2 : 1;
        ++characters;
    }
    cut = units < text.size();
    return std::u16string(text.substr(0, units));
}

}  // namespace

uint32_t sql_script_version(uint32_t script_version) {
    return script_version >= sql_versions::new_syntax
               ? std::max(script_version, sql_features::long_comments)
               : script_version;
}

std::u16string sql_default_now_clause(const udb_column& column, uint32_t version, bool script) {
    // Only DATETIME takes CURRENT_TIMESTAMP here: a DATE or TIME column would need an
    // expression default, a text column keeps no time. A DATETIME(n) column takes the time with
    // the same digits of a second, CURRENT_TIMESTAMP(n).
    if (!column.b_default_now() || column.b_auto() || column.vartype() != VT_DATE ||
        column.date_kind() != udb_column::date_and_time) {
        return {};
    }
    const int digits = std::min(column.fraction_digits(), 6);
    std::u16string now = u"CURRENT_TIMESTAMP";
    if (digits > 0) now += u"(" + std::u16string(1, static_cast<char16_t>(u'0' + digits)) + u")";
    if (script)
        return u" /*!50605 DEFAULT " + now + u" */";
    return version >= sql_features::datetime_default_now ? u" DEFAULT " + now : std::u16string();
}

std::u16string sql_column_comment_clause(const udb_column& column, uint32_t version, bool& cut) {
    cut = false;
    if (column.comment().empty() || version < sql_versions::new_syntax)
        return {};
    const std::u16string text =
        cut_to(column.comment(), sql_features::column_comment_limit(version), cut);
    return u" COMMENT " + to_mysql_str(text, VT_BSTR);
}

std::u16string sql_table_comment_clause(std::u16string_view comment, uint32_t version, bool& cut) {
    cut = false;
    if (comment.empty())
        return {};
    const std::u16string text = cut_to(comment, sql_features::table_comment_limit(version), cut);
    return u" COMMENT=" + to_mysql_str(text, VT_BSTR);
}

bool sql_translate_expression(
    std::u16string_view oracle,
    const std::function<std::u16string(const std::u16string&)>& column_name,
    std::u16string& mysql) {
    // Functions that mean the same on both sides (NVL is MySQL's IFNULL); a call of any other
    // (TO_CHAR, DECODE, NVL2, LENGTH in bytes or characters, ...) does not translate.
    static const std::set<std::u16string> k_functions = {
        u"UPPER", u"LOWER", u"TRIM",     u"LTRIM",    u"RTRIM", u"SUBSTR",
        u"ABS",   u"ROUND", u"COALESCE", u"REPLACE",  u"NVL",   u"MOD",
        u"FLOOR", u"CEIL",  u"INSTR",    u"GREATEST", u"LEAST"};
    // Words a parenthesis may follow without a call.
    static const std::set<std::u16string> k_keywords = {
        u"AND",  u"OR",   u"NOT",     u"IN",   u"LIKE", u"IS",     u"CASE", u"WHEN",
        u"THEN", u"ELSE", u"BETWEEN", u"NULL", u"END",  u"ESCAPE", u"TRUE", u"FALSE"};
    // Pseudo-columns and values of the session that no MySQL expression has.
    static const std::set<std::u16string> k_never = {u"ROWNUM", u"ROWID", u"SYSDATE", u"USER",
                                                     u"UID"};
    const sql_engine& engine = sql_engine::instance();
    mysql.clear();
    size_t i = 0;
    while (i < oracle.size()) {
        const char16_t c = oracle[i];
        if (c == u'"') {
            const size_t close = oracle.find(u'"', i + 1);
            if (close == std::u16string_view::npos)
                return false;
            const std::u16string column =
                column_name(std::u16string(oracle.substr(i + 1, close - i - 1)));
            if (column.empty())
                return false;
            mysql += engine.quote_name(column);
            i = close + 1;
        } else if (c == u'\'') {
            std::u16string text;
            size_t j = i + 1;
            for (;; ++j) {
                if (j >= oracle.size())
                    return false;
                if (oracle[j] == u'\'') {
                    if (j + 1 < oracle.size() && oracle[j + 1] == u'\'') {
                        text.push_back(u'\'');
                        ++j;
                        continue;
                    }
                    break;
                }
                text.push_back(oracle[j]);
            }
            mysql += text.empty() ? u"''" : to_mysql_str(text, VT_BSTR);
            i = j + 1;
        } else if (c == u'|' && i + 1 < oracle.size() && oracle[i + 1] == u'|') {
            return false;  // Oracle's concatenation is MySQL's OR
        } else if (is_word_char(c)) {
            size_t j = i;
            while (j < oracle.size() && is_word_char(oracle[j])) ++j;
            const std::u16string word(oracle.substr(i, j - i));
            const std::u16string u = tk_upper_ascii(word);
            size_t k = j;
            while (k < oracle.size() && (oracle[k] == u' ' || oracle[k] == u'\t')) ++k;
            const bool call = k < oracle.size() && oracle[k] == u'(' && k_keywords.count(u) == 0;
            const bool number = word[0] >= u'0' && word[0] <= u'9';
            if (k_never.count(u) != 0)
                return false;
            if (call) {
                if (k_functions.count(u) == 0)
                    return false;
                mysql += u == u"NVL" ? std::u16string(u"IFNULL") : word;
            } else if (!number && k_keywords.count(u) == 0) {
                // Any other unquoted word is a column (Oracle stores it upper-cased), or a word
                // MySQL would not read alike: the server would refuse the condition, and a
                // script's replay would stop at it.
                const std::u16string column = column_name(u);
                if (column.empty())
                    return false;
                mysql += engine.quote_name(column);
            } else {
                mysql += word;
            }
            i = j;
        } else {
            mysql.push_back(c == u'\t' || c == u'\r' || c == u'\n' ? u' ' : c);
            ++i;
        }
    }
    // A script writes the expression inside a versioned comment, which "*/" would end.
    return !mysql.empty() && mysql.find(u"*/") == std::u16string::npos &&
           mysql.find(u"/*") == std::u16string::npos;
}

std::u16string sql_check_clause(
    const udb_check& check, const std::function<std::u16string(const std::u16string&)>& column_name,
    std::u16string* translated) {
    std::u16string condition;
    if (!sql_translate_expression(check.condition, column_name, condition)) {
        return {};
    }
    if (translated != nullptr)
        *translated = condition;
    std::u16string clause = u"ADD ";
    if (!check.name.empty()) {
        clause += u"CONSTRAINT " + sql_engine::instance().quote_name(check.name) + u" ";
    }
    return clause + u"CHECK (" + condition + u")";
}

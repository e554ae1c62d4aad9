/*
 * Checks, after some tables were dropped and created again, whether the foreign keys of untouched
 * tables still hold towards them. sql_broken_kept_keys reads the keys from information_schema and
 * keeps those whose own table was not created and whose parent was, as `created` answers. It tests
 * each against one snapshot each of tables, columns and indexes, then counts orphan rows with one
 * query per key. All queries go through rows_of, where a lost connection throws and any other
 * refusal stops or skips checking. The result holds one entry per key that does not hold, with a
 * reason and advice.
 */
#include "mysql/sql_kept_keys.h"

#include <mysql.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <utility>

#include "mysql/sql_exception.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_text.h"

namespace {

using row = std::vector<std::optional<std::string>>;

// The rows of a query, or nothing when the server refuses it (a lost connection throws).
std::optional<std::vector<row>> rows_of(MYSQL* connection, const std::string& statement) {
    // A lost connection is rethrown; any other refusal is traced and becomes nullopt, which
    // callers read as "cannot check" and report nothing for.
    if (mysql_real_query(connection, statement.data(), statement.size()) != 0) {
        sql_exception failure(connection);
        if (failure.b_connection_lost())
            throw failure;
        tk_trace(2, "The foreign keys kept cannot be checked: %s", failure.what());
        return std::nullopt;
    }
    // A statement without a result set gives a null result and an empty row list.
    MYSQL_RES* result = mysql_store_result(connection);
    std::vector<row> rows;
    if (result == nullptr)
        return rows;
    const unsigned int fields = mysql_num_fields(result);
    while (MYSQL_ROW r = mysql_fetch_row(result)) {
        // Lengths keep cells with zero bytes whole; a SQL NULL becomes nullopt rather than an
        // empty string.
        const unsigned long* lengths = mysql_fetch_lengths(result);
        row values;
        for (unsigned int i = 0; i < fields; ++i) {
            values.push_back(r[i] == nullptr
                                 ? std::nullopt
                                 : std::optional<std::string>(std::string(r[i], lengths[i])));
        }
        rows.push_back(std::move(values));
    }
    mysql_free_result(result);
    return rows;
}

// A NULL cell reads as an empty string.
std::string text(const std::optional<std::string>& cell) {
    return cell ? *cell : std::string();
}

std::string quoted(const std::string& name) {
    // Backquotes a name, doubling any backquote inside: a`b becomes `a``b`.
    std::string out = "`";
    for (char c : name) {
        out += c;
        if (c == '`')
            out += '`';
    }
    return out + "`";
}

// What must agree between the two ends of a key: the type without an integer's display width,
// or the collation for text (whose length may differ between the ends).
std::string comparable(const std::string& data_type, const std::string& column_type,
                       const std::optional<std::string>& collation) {
    // Text agrees by collation alone, so varchar(10) and varchar(20) with one collation agree.
    if (collation)
        return "text " + *collation;
    static const char* const integers[] = {"tinyint", "smallint", "mediumint", "int", "bigint"};
    for (const char* integer : integers) {
        if (data_type != integer)
            continue;
        // int(11) and int(10) are one type; the sign is not.
        const bool is_unsigned = column_type.find("unsigned") != std::string::npos;
        // Example: "int(11)" against "int(10) unsigned" gives "int" and "int unsigned", a
        // mismatch; "int(11)" and "int(10)" both give "int".
        return data_type + (is_unsigned ? " unsigned" : "");
    }
    // Every other type must match as the server writes it in full, so decimal(10,2) and
    // decimal(12,2) differ.
    return column_type;
}

bool same_name(const std::string& a, const std::string& b) {
    // Names compare without case after decoding from UTF-8.
    return tk_equal_nocase(tk_from_utf8(a), tk_from_utf8(b));
}

// One foreign key: columns[i] of table refers to referenced[i] of parent, in key order.
struct kept_key {
    std::string table;
    std::string name;
    std::string parent;
    std::vector<std::string> columns;
    std::vector<std::string> referenced;
};

}  // namespace

std::vector<sql_kept_key> sql_broken_kept_keys(
    MYSQL* connection, const std::function<bool(const std::u16string&)>& created) {
    std::vector<sql_kept_key> broken;
    // Ordered so that the rows of one key are consecutive and in column order, which the grouping
    // below relies on.
    const auto key_rows = rows_of(
        connection,
        "SELECT TABLE_NAME, CONSTRAINT_NAME, REFERENCED_TABLE_NAME, COLUMN_NAME, "
        "REFERENCED_COLUMN_NAME FROM information_schema.KEY_COLUMN_USAGE WHERE TABLE_SCHEMA = "
        "DATABASE() AND REFERENCED_TABLE_SCHEMA = DATABASE() AND REFERENCED_TABLE_NAME IS NOT "
        "NULL ORDER BY TABLE_NAME, CONSTRAINT_NAME, ORDINAL_POSITION");
    // A refused query leaves nothing checked and nothing reported.
    if (!key_rows)
        return broken;
    std::vector<kept_key> keys;
    for (const row& r : *key_rows) {
        if (r.size() < 5)
            continue;
        const std::string table = text(r[0]), name = text(r[1]), parent = text(r[2]);
        // Skips keys of created tables and keys towards tables that were not created; only
        // kept-to-created keys are checked.
        if (created(tk_from_utf8(table)) || !created(tk_from_utf8(parent)))
            continue;
        // A change of table or constraint name starts a new key; otherwise the row adds the key's
        // next column pair.
        if (keys.empty() || keys.back().table != table || keys.back().name != name) {
            keys.push_back({table, name, parent, {}, {}});
        }
        keys.back().columns.push_back(text(r[3]));
        keys.back().referenced.push_back(text(r[4]));
    }
    if (keys.empty())
        return broken;
    tk_trace(2, "Checking %d foreign keys kept towards tables created again",
             static_cast<int>(keys.size()));

    // The three snapshots are read once and scanned by the lambdas below for each key; if any is
    // refused, no key is reported.
    const auto table_rows =
        rows_of(connection,
                "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                "DATABASE()");
    const auto column_rows =
        rows_of(connection,
                "SELECT TABLE_NAME, COLUMN_NAME, DATA_TYPE, COLUMN_TYPE, COLLATION_NAME FROM "
                "information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE()");
    const auto index_rows =
        rows_of(connection,
                "SELECT TABLE_NAME, INDEX_NAME, COLUMN_NAME, SUB_PART FROM "
                "information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() ORDER BY "
                "TABLE_NAME, INDEX_NAME, SEQ_IN_INDEX");
    if (!table_rows || !column_rows || !index_rows)
        return broken;

    auto exists = [&](const std::string& table) {
        for (const row& r : *table_rows) {
            // Table names compare exactly, with case, unlike column names.
            if (!r.empty() && text(r[0]) == table)
                return true;
        }
        return false;
    };
    // (type as the server writes it, what must agree), or nothing when there is no such column.
    auto column =
        [&](const std::string& table,
            const std::string& name) -> std::optional<std::pair<std::string, std::string>> {
        for (const row& r : *column_rows) {
            // The first matching row wins: the server's COLUMN_TYPE serves the message, the
            // comparable form the test.
            if (r.size() >= 5 && text(r[0]) == table && same_name(text(r[1]), name)) {
                return std::make_pair(text(r[3]), comparable(text(r[2]), text(r[3]), r[4]));
            }
        }
        return std::nullopt;
    };
    // Whether an index of the table leads with the columns, each whole.
    auto indexed = [&](const std::string& table, const std::vector<std::string>& columns) {
        // Groups the table's index rows by index name; the query's SEQ_IN_INDEX order keeps each
        // group in key order.
        std::map<std::string, std::vector<const row*>> indexes;
        for (const row& r : *index_rows) {
            if (r.size() >= 4 && text(r[0]) == table)
                indexes[text(r[1])].push_back(&r);
        }
        for (const auto& [name, parts] : indexes) {
            // An index with more columns than the key still qualifies when it leads with them.
            if (parts.size() < columns.size())
                continue;
            bool leads = true;
            for (size_t i = 0; i < columns.size() && leads; ++i) {
                // A non-NULL SUB_PART means the index holds only a prefix of that column, which
                // does not count.
                leads = same_name(text((*parts[i])[2]), columns[i]) && !(*parts[i])[3];
            }
            if (leads)
                return true;
        }
        return false;
    };

    // Checks run in order: parent exists, columns match, parent indexed, no orphans. The first
    // failure is reported and the later checks skipped.
    for (const kept_key& key : keys) {
        const std::u16string parent = tk_from_utf8(key.parent);
        const std::u16string advice =
            u" (convert " + tk_from_utf8(key.table) + u" in the same run, or drop the key)";
        auto report = [&](const std::u16string& reason) {
            tk_wtrace(3, u"The foreign key %s of table %s does not hold: %s",
                      tk_from_utf8(key.name).c_str(), tk_from_utf8(key.table).c_str(),
                      reason.c_str());
            broken.push_back({tk_from_utf8(key.table), tk_from_utf8(key.name), reason + advice});
        };
        if (!exists(key.parent)) {
            report(u"it refers to " + parent +
                   u", which was dropped to be created again and is "
                   u"not there");
            continue;
        }
        std::u16string mismatch;
        // Stops at the first failing pair; a referring column missing from its own table is not
        // compared.
        for (size_t i = 0; i < key.columns.size() && mismatch.empty(); ++i) {
            const auto own = column(key.table, key.columns[i]);
            const auto other = column(key.parent, key.referenced[i]);
            if (!other) {
                mismatch = u"it refers to " + parent + u"." + tk_from_utf8(key.referenced[i]) +
                           u", which " + parent + u" created again does not have";
            } else if (own && own->second != other->second) {
                mismatch = u"it refers to " + parent + u"." + tk_from_utf8(key.referenced[i]) +
                           u", created again as " + tk_from_utf8(other->first) + u", while " +
                           tk_from_utf8(key.table) + u"." + tk_from_utf8(key.columns[i]) + u" is " +
                           tk_from_utf8(own->first) +
                           u": a key holds only between columns of one type";
            }
        }
        if (!mismatch.empty()) {
            report(mismatch);
            continue;
        }
        if (!indexed(key.parent, key.referenced)) {
            report(u"it refers to " + parent +
                   u", created again without an index that leads "
                   u"with the referenced columns whole");
            continue;
        }
        // The referring rows whose row is not there (a row with a NULL in the key refers to none).
        std::string statement = "SELECT COUNT(*) FROM " + quoted(key.table) + " c WHERE ";
        // For key (a, b) towards (x, y) of p: SELECT COUNT(*) FROM `t` c WHERE c.`a` IS NOT NULL
        // AND c.`b` IS NOT NULL AND NOT EXISTS (SELECT 1 FROM `p` p WHERE p.`x` = c.`a` AND p.`y`
        // = c.`b`).
        std::string match;
        for (size_t i = 0; i < key.columns.size(); ++i) {
            statement += "c." + quoted(key.columns[i]) + " IS NOT NULL AND ";
            match += std::string(i == 0 ? "" : " AND ") + "p." + quoted(key.referenced[i]) +
                     " = c." + quoted(key.columns[i]);
        }
        statement += "NOT EXISTS (SELECT 1 FROM " + quoted(key.parent) + " p WHERE " + match + ")";
        const auto orphans = rows_of(connection, statement);
        // A refused count query or an empty result gives 0, so the key is not reported.
        const long long count = orphans && !orphans->empty() && !orphans->front().empty()
                                    ? std::atoll(text(orphans->front()[0]).c_str())
                                    : 0;
        if (count > 0) {
            report(tk_from_utf8(std::to_string(count)) +
                   (count == 1 ? u" row refers" : u" rows refer") + u" to rows that " + parent +
                   u", created again, does not hold");
        }
    }
    // Each broken key appears once, with its table, its name and the reason followed by the
    // advice.
    return broken;
}

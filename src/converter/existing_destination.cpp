/*
 * Handles a destination that exists already. examine looks at the script file or the MySQL
 * database, and decide turns that state, the mode and the user's permission into a verdict. apply
 * runs both again at the start of a run and then throws, deletes the script or drops the database.
 * The permission is a single remembered pair of kind and name, set by allow_overwrite and matched
 * exactly by allowed.
 */
#include "converter/existing_destination.h"

#include <cstdio>

#include "converter/velt2sql_convertor.h"
#include "mysql/dmp_file.h"
#include "mysql/sql_database.h"
#include "toolkit/tk_exception.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_path.h"
#include "toolkit/tk_text.h"

namespace {

// Open mode of sql_engine::open_db that only looks: the database is reused as it is.
constexpr int32_t k_open_append = 8;

}  // namespace

existing_destination::state existing_destination::examine(velt2sql_convertor& converter) {
    state current;
    const std::u16string& name = converter.dest_name();
    // The converter writes a script whenever it is not in direct mode.
    current.b_script = !converter.direct_mode();
    if (current.b_script) {
        // The standard output is written as it is, never replaced.
        current.b_exists = name != dmp_file::standard_output && tk_is_file_exist(name, 0);
        return current;
    }
    // The table list is only read for an existing database; table_count is its length, so a
    // missing database counts 0.
    current.b_exists = converter.mysql().is_mysql_base_exist(name);
    if (current.b_exists) {
        const auto database = converter.mysql().engine().open_db(name, k_open_append);
        current.tables = database->table_names();
        current.table_count = static_cast<int32_t>(current.tables.size());
    }
    tk_wtrace(2, u"existing_destination::examine(%s): exists %d, %d tables", name.c_str(),
              current.b_exists ? 1 : 0, static_cast<int>(current.table_count));
    return current;
}

existing_destination::verdict existing_destination::decide(const state& current, int32_t mode,
                                                           bool b_allowed) {
    // Checks run in order. With nothing there the verdict is create; a script ignores the mode. A
    // database is used as it is in modes 1 to 3 or when it holds no table. For example, mode 0
    // with 3 tables and no permission gives ask.
    if (!current.b_exists) return verdict::create;
    if (current.b_script) return b_allowed ? verdict::overwrite : verdict::ask;
    if (mode != 0 || current.table_count == 0) return verdict::use;
    return b_allowed ? verdict::overwrite : verdict::ask;
}

void existing_destination::allow_overwrite(bool b_script, std::u16string name) {
    m_b_script = b_script;
    m_name = std::move(name);
}

void existing_destination::clear() { m_name.clear(); }

bool existing_destination::allowed(bool b_script, const std::u16string& name) const {
    // An empty m_name means nothing is allowed. Kind and name must both match, so allowing a
    // script does not allow a database of the same name.
    return !m_name.empty() && m_b_script == b_script && m_name == name;
}

void existing_destination::apply(velt2sql_convertor& converter) const {
    const std::u16string& name = converter.dest_name();
    // The destination is examined again here, so the verdict reflects it as it is when the run
    // starts, not when the front end asked.
    const state current = examine(converter);
    switch (decide(current, converter.mode(), allowed(current.b_script, name))) {
        // create and use touch nothing; the run creates or fills the destination itself.
        case verdict::create:
        case verdict::use:
            return;
        case verdict::ask:
            tk_wtrace(3, u"The destination %s exists and may not be overwritten", name.c_str());
            throw tk_exception(refusal_text(name, current), 1);
        case verdict::overwrite:
            break;
    }
    if (current.b_script) {
        tk_wtrace(3, u"Replacing the MySQL script %s", name.c_str());
        // The script is deleted through its UTF-8 path; a failing std::remove throws
        // tk_exception_ex.
        if (std::remove(tk_to_utf8(name).c_str()) != 0) throw tk_exception_ex();
        return;
    }
    // Only reached with overwrite for a database, which means mode 0 with tables and permission.
    converter.mysql().del_mysql_base(name);
}

std::string existing_destination::refusal_text(const std::u16string& name,
                                               const state& current) {
    const std::string text = tk_to_utf8(name);
    if (current.b_script) return "Destination file already exists: " + text;
    // The count picks the noun, for example "holds 1 table." but "holds 4 tables.".
    return "The MySQL database " + text + " already exists and holds " +
           std::to_string(current.table_count) +
           (current.table_count == 1 ? " table." : " tables.");
}

std::string existing_destination::removal_text(const state& current, int32_t mode,
                                               size_t max_names) {
    // Lists at most max_names names and counts the rest; for example 5 tables with max_names 3
    // give "A, B, C and 2 more".
    const size_t count = current.tables.size();
    std::string names;
    for (size_t i = 0; i < count && i < max_names; ++i) {
        if (i != 0)
            names += ", ";
        names += tk_to_utf8(current.tables[i]);
    }
    if (count > max_names)
        names += " and " + std::to_string(count - max_names) + " more";
    const std::string tables = std::to_string(count) + (count == 1 ? " table" : " tables");
    // Mode 0 drops everything, mode 1 replaces only the tables converted again, mode 2 keeps
    // existing tables, and any other mode appends rows.
    switch (mode) {
        case 0:
            return count == 0 ? "drops the database, which holds no table"
                              : "drops the database with its " + tables + ": " + names;
        case 1:
            if (count == 0)
                return "removes nothing: the database holds no table";
            return "drops and creates again each of its " + tables + " that is converted again (" +
                   names + "); keeps the others";
        case 2:
            return "removes nothing: a table the database holds already is left as it is";
        default:
            return "removes nothing: the rows are added to the tables it holds already";
    }
}

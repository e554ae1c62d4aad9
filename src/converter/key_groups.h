// key_groups: the number and date columns of a run's tables that foreign keys join, in groups,
// and the one type each group takes.
//
// MySQL makes a foreign key only between columns of one type. A type learned from one table's
// values alone does not do: a reference created before the table it refers to would have to take
// the widest type its declaration allows (DECIMAL(65,30) for a NUMBER), and the referenced column
// that type after it. So before the first table is created the run groups the columns that its
// foreign keys join, across any number of keys (a region's number in REGIONS and COUNTRIES, an
// employee's in EMPLOYEES, JOB_HISTORY and EMPLOYEES.MANAGER_ID), reads the values of those
// columns only, table by table, and gives every column of a group the narrowest exact type that
// holds the values of all of them (sql_shared_key_type); a group of dates the kind all their
// values need (sql_shared_date_type: a DATE and a DATETIME are no one type for MySQL either). A
// group of numbers whose columns all have the same declared type needs no values. Memory: one
// row, and the statistics of the grouped columns.
//
// A key to or from a table outside the run joins nothing here; such a column keeps the type the
// driver gives it alone. A table that cannot be opened or read is left to the table loop, which
// reports it; its columns count with every value their declaration allows, or with the values read
// before the failure.
//
// Built and used by the driver on the conversion thread, for one run. run() lets tk_thread_stop
// through.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/udb_column.h"
#include "mysql/sql_column_choice.h"

class udb_database;

class key_groups {
public:
    // Groups the number and date columns of `tables` (the run's tables, as the source names them)
    // that the source's foreign keys join. Opens the structure of each of the tables (a classic
    // dump's source learns a table's foreign keys when it opens the table).
    key_groups(udb_database& source, const std::vector<std::u16string>& tables);

    // Decides each group's type. With `learn` the values of the grouped columns are read first
    // (`reading` is told each table before its rows are read); without it (no rows are wanted)
    // the declarations decide.
    void run(udb_database& source, bool learn,
             const std::function<void(const std::u16string&)>& reading);

    // The type column `column` of table `table` takes (its type, size and flags; run() has
    // decided it), or nullptr when the column is in no group.
    const udb_column* type_of(const std::u16string& table, const std::u16string& column) const;
    // The number of columns in groups.
    size_t size() const { return m_members.size(); }

private:
    struct member {
        std::u16string table;
        size_t column = 0;  // in the table's schema
        udb_column source;
        std::optional<sql_column_profile> values;  // not looked at when empty
        std::optional<udb_column> shared;
    };

    // The member for column `column` of `table`, added when it is new.
    size_t member_of(const std::u16string& table, size_t column, const udb_column& source);
    // The first member of i's group (union-find).
    size_t root(size_t i);
    // The run's name of a key's table: `name`, or OWNER.NAME when the run names it so; empty
    // when the table is not in the run.
    std::u16string run_table(const std::u16string& name, const std::u16string& owner) const;

    std::vector<std::u16string> m_tables;
    std::vector<member> m_members;
    std::vector<size_t> m_parent;  // union-find over m_members
    // (table, column name) -> index in m_members
    std::map<std::pair<std::u16string, std::u16string>, size_t> m_index;
};

// sql_kept_keys: whether the foreign keys of the tables a run kept still hold towards the tables
// it created again.
//
// Over an existing database whose existing tables are overwritten (--mode=1), a run drops and
// creates again only the tables it converts; the others keep their rows and their foreign keys,
// also those that refer to a table created again: the server keeps such a key while foreign-key
// checks are off and uses it again once the table is back. The key holds only when the new table
// is there, has the referenced columns with the types of the referring ones (MySQL compares
// through the parent's index, so a key between an INT and a DECIMAL refuses every row), an index
// that leads with them whole, and a row for every row that refers to one. sql_broken_kept_keys
// looks at each such key and says, for every one that does not hold, why; the caller names it
// with its table as not converted. The key stays as it is: the table that has it was not the
// run's to change.
//
// Reads information_schema and the referring rows over the run's connection. A free function;
// one thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct st_mysql;

struct sql_kept_key {
    std::u16string table;   // the referring table, as the server names it
    std::u16string name;    // the key's name
    std::u16string reason;  // why it does not hold, and what to do
};

// The foreign keys among the tables of the connection's current database held by tables that
// `created` says the run did not create and referring to tables it says the run created, that
// do not hold. Throws sql_exception when the connection is lost; another server error leaves the
// keys unchecked (traced).
std::vector<sql_kept_key> sql_broken_kept_keys(
    st_mysql* connection, const std::function<bool(const std::u16string&)>& created);

// udb_relationship: one foreign key, from the child table's columns to the parent (referenced)
// table's columns.
//
// A plain copyable record. The dump reader fills it from the dump's metadata; the database keeps
// a list of them (udb_database::relationships) and the destinations create them. child_info and
// parent_info are free text that a source may fill; the MySQL writers never read them.
// child_fields and parent_fields have the same length and order. on_delete is the referential
// action on deleting a parent row: "CASCADE", "SET NULL" or empty (no action).
#pragma once

#include <string>
#include <vector>

struct udb_relationship {
    std::u16string name;  // constraint name
    std::u16string child_info;
    std::u16string child_table;
    std::u16string parent_table;
    std::u16string parent_info;
    std::vector<std::u16string> child_fields;
    std::vector<std::u16string> parent_fields;
    std::u16string on_delete = {};
};

// Whether two records are the same foreign key: the same name on the same table of the same
// owner (a table opened twice hands its keys over twice).
inline bool same_foreign_key(const udb_relationship& a, const udb_relationship& b) {
    return a.name == b.name && a.child_table == b.child_table && a.child_info == b.child_info;
}

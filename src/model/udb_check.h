// udb_check: one CHECK constraint of a table.
//
// A plain record: the constraint's name (empty when the source gave none) and its condition as
// the source wrote it (Oracle SQL: quoted identifiers in double quotes). The dump reader fills a
// table's list (udb_recordset::checks); the MySQL writers translate and send what the server
// enforces.
#pragma once

#include <string>

struct udb_check {
    std::u16string name;
    std::u16string condition;
};

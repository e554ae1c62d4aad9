// sql_key_indexes: the indexes that the tables created in one run have, for their foreign keys.
//
// MySQL creates a foreign key only when an index leads with its columns in the child table and
// one leads with the referenced columns in the parent table, each holding the columns whole (a
// prefix key does not serve). The writers remember here, per table they created, its columns
// and the indexes written whole (MySQL names), and ask before each key whether each end has such
// an index, needs one added first (which is then remembered, so that a second key over the same
// columns adds none), or cannot have one at all (the key is then left out and said). The server
// writer and the script writer decide alike, so a replayed script has the server path's keys.
//
// Owned by one destination database; one thread.
#pragma once

#include <string>
#include <vector>

#include "model/udb_index.h"
#include "model/udb_schema.h"

class sql_key_indexes {
public:
    enum class need { none, add_index, refused };

    // A table created with `columns` and the indexes written whole (sql_indexes_initializer::
    // written()); MySQL names. A second call for the same name replaces the first.
    void add_table(const std::u16string& name, const udb_schema& columns,
                   const udb_indexes& written);
    // Whether the table was created in this run (names compare ignoring case).
    bool knows(const std::u16string& table) const;
    // What one end of a foreign key over `columns` (MySQL names) of a known table needs. For
    // add_index the index is taken as made; for refused, `refusal` says why.
    need index_for_key(const std::u16string& table, const std::vector<std::u16string>& columns,
                       std::u16string& refusal);

private:
    struct table {
        std::u16string name;
        udb_schema columns{true};
        udb_indexes indexes;
    };
    table* find(const std::u16string& name);

    std::vector<table> m_tables;
};

// The table definition that the MySQL writer tests build: a schema and its indexes, a line each;
// and the source table whose comment and checks finish_table adds after the rows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/udb_column.h"
#include "model/udb_index.h"
#include "model/udb_recordset.h"
#include "model/udb_schema.h"
#include "values/ole_variant.h"

namespace sql_test {

class table_definition {
protected:
    void add(int32_t size, std::u16string name, VARTYPE type, bool not_null = false,
             bool b_auto = false, const ole_variant& def = ole_variant(), int32_t flags = 0) {
        schema.add(std::make_unique<udb_column>(size, std::move(name), type, not_null, b_auto, def,
                                                flags));
    }
    static udb_index index(std::u16string name, std::vector<std::u16string> fields,
                           bool unique = false, bool primary = false) {
        udb_index i;
        i.name = std::move(name);
        i.fields = std::move(fields);
        i.b_unique = unique;
        i.b_primary = primary;
        return i;
    }

    udb_schema schema{true};
    udb_indexes indexes;
};

// A source table that carries only what finish_table reads: its comment and CHECK constraints.
class finish_source : public udb_recordset {
public:
    // `columns`: the names of its INT columns, which its checks may name.
    explicit finish_source(std::u16string name, const std::vector<std::u16string>& columns = {})
        : udb_recordset(std::move(name), true) {
        for (const std::u16string& column : columns) {
            add_column(std::make_unique<udb_column>(4, column, VT_I4, false, false));
        }
    }
    void append_record(udb_record&) override {}
};

}  // namespace sql_test

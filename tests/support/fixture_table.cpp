/*
 * The chaining helpers of fixture_table and its lookups. Each helper appends a column, row, block,
 * index or constraint record, or sets the INSERT INTO column order, and returns the table for
 * further calls. Records keep the order of the calls, so constraints of all kinds share one list
 * in call order. The lookups map column names to positions in `columns` and count rows across
 * blocks.
 */
#include "tests/support/fixture_table.h"

#include "toolkit/tk_exception.h"

fixture_table& fixture_table::column(std::u16string column_name, std::string type,
                                     std::string attributes) {
    fixture_column c;
    c.name = std::move(column_name);
    c.type = std::move(type);
    c.attributes = std::move(attributes);
    columns.push_back(std::move(c));
    return *this;
}

fixture_table& fixture_table::row(std::vector<fixture_value> values) {
    // A row needs one value per column already declared, so every column() call must come before
    // the table's rows.
    TK_ASSERT(values.size() == columns.size());
    // Rows added before any block() call go into an implicit first block with no_lob_tail 0.
    if (blocks.empty())
        blocks.emplace_back();
    blocks.back().rows.push_back(std::move(values));
    return *this;
}

// Later rows go into this new block. A block() call with no rows after it leaves an empty INSERT
// INTO block, and calling it before the first row sets the first block's flag.
fixture_table& fixture_table::block(uint16_t no_lob_tail) {
    blocks.emplace_back();
    blocks.back().no_lob_tail = no_lob_tail;
    return *this;
}

fixture_table& fixture_table::index(std::u16string index_name, std::vector<std::u16string> cols,
                                    bool unique) {
    fixture_index ix;
    ix.name = std::move(index_name);
    ix.columns = std::move(cols);
    ix.unique = unique;
    indexes.push_back(std::move(ix));
    return *this;
}

// A constraint name left empty is kept as it is.
fixture_table& fixture_table::primary_key(std::u16string constraint_name,
                                          std::vector<std::u16string> cols) {
    fixture_constraint k;
    k.type = fixture_constraint::kind::primary_key;
    k.name = std::move(constraint_name);
    k.columns = std::move(cols);
    constraints.push_back(std::move(k));
    return *this;
}

fixture_table& fixture_table::foreign_key(std::u16string constraint_name,
                                          std::vector<std::u16string> cols,
                                          std::u16string referenced_table,
                                          std::vector<std::u16string> referenced_columns,
                                          std::string on_delete, bool disabled) {
    fixture_constraint k;
    k.type = fixture_constraint::kind::foreign_key;
    k.name = std::move(constraint_name);
    k.columns = std::move(cols);
    k.referenced_table = std::move(referenced_table);
    k.referenced_columns = std::move(referenced_columns);
    k.on_delete = std::move(on_delete);
    k.disabled = disabled;
    constraints.push_back(std::move(k));
    return *this;
}

fixture_table& fixture_table::unique_key(std::u16string constraint_name,
                                         std::vector<std::u16string> cols) {
    fixture_constraint k;
    k.type = fixture_constraint::kind::unique;
    k.name = std::move(constraint_name);
    k.columns = std::move(cols);
    constraints.push_back(std::move(k));
    return *this;
}

fixture_table& fixture_table::check(std::u16string constraint_name, std::string condition,
                                    bool disabled) {
    fixture_constraint k;
    k.type = fixture_constraint::kind::check;
    k.name = std::move(constraint_name);
    k.check_text = std::move(condition);
    k.disabled = disabled;
    constraints.push_back(std::move(k));
    return *this;
}

fixture_table& fixture_table::insert_columns(std::vector<std::u16string> order) {
    insert_order = std::move(order);
    return *this;
}

// Returns the first column of that name in `columns`, so a duplicate name always resolves to the
// earlier column.
size_t fixture_table::column_index(const std::u16string& column_name) const {
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == column_name)
            return i;
    TK_FAIL();
}

std::vector<size_t> fixture_table::written_order() const {
    std::vector<size_t> order;
    if (insert_order.empty()) {
        for (size_t i = 0; i < columns.size(); ++i) order.push_back(i);
        return order;
    }
    // A non-empty order must list as many names as there are columns; each name is looked up
    // through column_index.
    TK_ASSERT(insert_order.size() == columns.size());
    // For example, with columns A, B, C and insert order C, A, B, the result is {2, 0, 1}.
    for (const auto& n : insert_order) order.push_back(column_index(n));
    return order;
}

// The total of the rows in all blocks; empty blocks add nothing.
size_t fixture_table::row_count() const {
    size_t n = 0;
    for (const auto& b : blocks) n += b.rows.size();
    return n;
}

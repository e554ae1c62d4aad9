// wizard_test_dump: the generated classic dumps that the wizard's tests and its screenshot tour
// read: a small shop of tables (names in mixed letter case, so that the table lists show their
// case-insensitive order), one of which can be made as large as a test needs.
//
// Rows are streamed through classic_dump_encoder, so a dump of any size needs memory for one row.
// Plain functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct wizard_dump_spec {
    // The tables, in file order; each has ID NUMBER(10) (primary key), NAME VARCHAR2(40) and
    // CREATED DATE.
    std::vector<std::u16string> tables = {u"REGIONS",  u"CUSTOMERS", u"ORDERS",    u"audit_log",
                                          u"PRODUCTS", u"ACCOUNTS",  u"SUPPLIERS", u"ITEMS"};
    // Rows of every table, and of the one named `big_table`.
    int32_t rows = 5;
    std::u16string big_table = u"ORDERS";
    int32_t big_rows = 5;
    // The user who exported the dump (its header names them).
    std::u16string user = u"SCOTT";
};

// Writes the dump; throws tk_exception when the file cannot be written.
void write_wizard_dump(const std::string& path, const wizard_dump_spec& spec = {});
// The value of NAME in row `id` (1-based) of `table`.
std::u16string wizard_dump_name(const std::u16string& table, int32_t id);

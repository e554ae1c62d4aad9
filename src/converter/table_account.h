// table_account: what a run did with one table of the dump, for the migration report and the
// console's summary.
//
// Plain copyable records kept in run_summary::tables, in the order the run took the tables. The
// driver fills them while the run goes on (each table's columns when it is created, its rows when
// they are settled, its keys, indexes, foreign keys, checks and comments as the destination made
// or left them); the front ends read them once the run has ended.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One column: its Oracle type as the dump declares it, the MySQL type it was created with, and
// why that type (the type map, learned from the rows, limited by the server, ...).
struct column_account {
    std::u16string name;
    std::string oracle_type;
    std::string mysql_type;
    std::string why;
};

// One key, index, foreign key, check or comment of the table, made or not, and why not.
struct object_account {
    std::string kind;  // "PRIMARY KEY", "UNIQUE", "INDEX", "FOREIGN KEY", "CHECK", "COMMENT"
    std::u16string name;
    bool b_made = true;
    std::string reason;  // empty when made as it is
};

enum class table_outcome { pending, converted, skipped, failed, interrupted };

// The outcome's word: "converted", "skipped", ...
const char* table_outcome_text(table_outcome outcome);

struct table_account {
    std::u16string name;         // in the dump
    std::u16string target_name;  // in the destination (empty until it is created)
    table_outcome outcome = table_outcome::pending;
    std::string outcome_reason;  // why skipped or failed
    std::vector<column_account> columns;
    int64_t rows_written = 0;
    int64_t rows_refused = 0;
    int64_t values_cut = 0;
    int64_t values_nulled = 0;
    std::vector<object_account> objects;
};

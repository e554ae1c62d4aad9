// console_plan: what VELTAGENT --dry-run prints, from the converter's plan (run_summary::tables)
// and what the destination holds now.
//
// Per table: the name it would get, its columns with the Oracle type, the MySQL type and why,
// its keys, indexes, foreign keys, checks and comments (and what of them would not arrive, with
// the reason); then the dump's objects that are not converted; then what the existing
// destination would lose under the mode given (the tables a drop takes, those replaced, skipped
// or merged into), or that a run would stop and ask for a --mode. Plain text, one string, for
// the standard output. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "converter/existing_destination.h"

struct run_summary;

struct plan_destination {
    std::string where;         // "the MySQL database shop on 127.0.0.1:3306", "the script x.sql"
    std::string version_note;  // which server version the types are for, and whence
    existing_destination::state current;
    std::vector<std::u16string> table_names;  // the tables the database holds now
    bool b_known = true;  // false: the server could not be asked what it holds
    int32_t mode = 0;
    bool b_mode_named = false;  // --mode=0 on the command line: the drop is allowed
};

std::string plan_text(const run_summary& summary, const plan_destination& destination);

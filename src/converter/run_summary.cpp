#include "converter/run_summary.h"

void run_summary::clear() {
    *this = run_summary();
    started = std::chrono::steady_clock::now();
    started_at = std::time(nullptr);
}

bool run_summary::complete() const {
    return !b_failed && !b_interrupted && tables_failed == 0 && missing_tables.empty() &&
           rows_refused == 0 && values_nulled == 0 && foreign_keys_failed == 0 &&
           errors_reported == 0;
}

int run_summary::exit_status() const {
    if (b_failed) return status_failed;
    if (b_interrupted) return status_interrupted;
    return complete() ? status_complete : status_incomplete;
}

std::string run_summary::headline() const {
    if (b_failed)
        return "The conversion failed.";
    if (b_interrupted)
        return "The conversion was interrupted.";
    if (!complete())
        return "The conversion ended, but not everything arrived.";
    return "The conversion is complete.";
}

size_t run_summary::skipped_object_count() const {
    size_t count = 0;
    for (const auto& [kind, names] : skipped_objects) count += names.size();
    return count;
}

void run_summary::add_skipped(const std::u16string& kind, const std::u16string& name) {
    std::vector<std::u16string>& names = skipped_objects[kind];
    for (const std::u16string& known : names) {
        if (known == name) return;
    }
    names.push_back(name);
}

double run_summary::seconds() const {
    const auto end = ended == std::chrono::steady_clock::time_point{}
                         ? std::chrono::steady_clock::now()
                         : ended;
    return std::chrono::duration<double>(end - started).count();
}

table_account& run_summary::account(const std::u16string& table) {
    for (table_account& known : tables) {
        if (known.name == table)
            return known;
    }
    tables.emplace_back();
    tables.back().name = table;
    return tables.back();
}

void run_summary::count_table(const std::u16string& table, table_outcome outcome,
                              const std::string& reason) {
    switch (outcome) {
        case table_outcome::converted:
            ++tables_converted;
            break;
        case table_outcome::skipped:
            ++tables_skipped;
            break;
        case table_outcome::failed:
            ++tables_failed;
            break;
        default:
            break;
    }
    table_account& entry = account(table);
    entry.outcome = outcome;
    if (!reason.empty())
        entry.outcome_reason = reason;
}

const char* table_outcome_text(table_outcome outcome) {
    switch (outcome) {
        case table_outcome::pending:
            return "not converted";
        case table_outcome::converted:
            return "converted";
        case table_outcome::skipped:
            return "skipped";
        case table_outcome::failed:
            return "failed";
        case table_outcome::interrupted:
            return "interrupted";
    }
    return "not converted";
}

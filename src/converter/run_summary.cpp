#include "converter/run_summary.h"

void run_summary::clear() {
    *this = run_summary();
    started = std::chrono::steady_clock::now();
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

/*
 * Implements the run record's bookkeeping and verdicts. clear resets every field and stamps the
 * start times, and complete decides whether everything selected arrived. exit_status and headline
 * then turn failure, interruption and completeness into a status and a sentence, checked in that
 * order of precedence. not_converted entries and table accounts are added through linear searches
 * that keep the first equal entry or name, so both lists keep the order the run met them.
 */
#include "converter/run_summary.h"

#include <algorithm>

// Assigning a fresh object resets every list and counter before the start times are taken.
void run_summary::clear() {
    *this = run_summary();
    started = std::chrono::steady_clock::now();
    started_at = std::time(nullptr);
}

bool run_summary::complete() const {
    return !b_failed && !b_interrupted && tables_failed == 0 && missing_tables.empty() &&
           rows_refused == 0 && values_nulled == 0 && foreign_keys_failed == 0 &&
           errors_reported == 0 &&
           std::none_of(not_converted.begin(), not_converted.end(), is_lost_part);
}

// Entries without a table are the dump's own objects, and a cut comment counts as a value cut, so
// neither makes the run incomplete.
bool run_summary::is_lost_part(const udb_object_note& entry) {
    return !entry.table.empty() && entry.kind != udb_note_kind::comment_cut;
}

int run_summary::exit_status() const {
    // Failure is checked first, so a run that failed after a stop still returns 255.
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

void run_summary::add_not_converted(udb_object_note entry) {
    for (const udb_object_note& known : not_converted) {
        // Duplicates must match on all four fields, so two entries differing only in reason are
        // both kept.
        if (known.kind == entry.kind && known.table == entry.table && known.name == entry.name &&
            known.reason == entry.reason) {
            return;
        }
    }
    not_converted.push_back(std::move(entry));
}

std::u16string run_summary::label(const udb_object_note& entry) {
    // A table's own note names the table in both fields, so its label is just the table. E.g.
    // table EMP with name EMP gives "EMP", and with name PK_EMP gives "EMP.PK_EMP".
    if (entry.table.empty() || entry.name == entry.table)
        return entry.name;
    return entry.table + u"." + entry.name;
}

std::map<std::u16string, std::vector<std::u16string>> run_summary::names_by_kind() const {
    // std::map orders the kinds by their UTF-16 code units, not by first appearance; within a kind
    // the labels keep the order of not_converted.
    std::map<std::u16string, std::vector<std::u16string>> out;
    for (const udb_object_note& entry : not_converted) {
        out[entry.kind].push_back(label(entry));
    }
    return out;
}

double run_summary::seconds() const {
    // A default `ended` means the run has not ended yet, so the span runs to now.
    const auto end = ended == std::chrono::steady_clock::time_point{}
                         ? std::chrono::steady_clock::now()
                         : ended;
    return std::chrono::duration<double>(end - started).count();
}

table_account& run_summary::account(const std::u16string& table) {
    // Names compare exactly, case included. The returned reference points into `tables`, and a
    // later emplace_back that grows the vector invalidates it.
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
    // pending and interrupted change no counter, but are still recorded in the account. A table
    // counted twice is counted twice in the totals, while its account keeps only the last outcome.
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
    // An empty reason keeps any reason recorded before.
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
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return "not converted";
}

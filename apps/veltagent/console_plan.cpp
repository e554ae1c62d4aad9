/*
 * Builds the text that --dry-run prints. plan_text walks the summary's tables, listing each
 * converted table's columns (Oracle type, MySQL type, reason) and its objects, or a failed table's
 * reason. It then adds the tables the dump lacks and the objects not converted, and ends with the
 * paragraph from destination_text. destination_text chooses one account of the destination from
 * plan_destination: not known, a script, an absent database, an empty one, or one with tables. For
 * a database with tables, existing_destination::decide chooses the account first, and then the
 * numeric mode does, restricted by met to tables the plan shares.
 */
#include "apps/veltagent/console_plan.h"

#include <algorithm>

#include "apps/veltagent/console_options.h"
#include "converter/run_summary_text.h"
#include "converter/run_summary.h"
#include "toolkit/tk_text.h"

namespace {

// The destination's tables that a table of the plan meets (names compare ignoring case).
std::vector<std::u16string> met(const run_summary& s, const std::vector<std::u16string>& existing) {
    // Keeps the order and spelling of `existing`, not of the plan. For example, existing {Orders,
    // stock} against planned {ORDERS} gives {Orders}.
    std::vector<std::u16string> out;
    for (const std::u16string& name : existing) {
        const bool planned =
            std::any_of(s.tables.begin(), s.tables.end(),
                        [&name](const table_account& t) { return tk_equal_nocase(t.name, name); });
        if (planned)
            out.push_back(name);
    }
    return out;
}

std::string destination_text(const run_summary& s, const plan_destination& d) {
    const existing_destination::state& current = d.current;
    const std::string name = tk_to_utf8(s.destination);
    // Tested before `current`: when the server could not be asked, nothing in `current` is read.
    if (!d.b_known)
        return "What the database " + name + " holds now is not known.";
    // For a script only b_exists matters; table_count and the mode play no part.
    if (current.b_script) {
        return current.b_exists ? "The script " + name + " exists: a run would replace it."
                                : "The script " + name + " would be written.";
    }
    if (!current.b_exists)
        return "The database " + name + " does not exist: a run would create it.";
    if (current.table_count == 0)
        return "The database " + name + " exists without tables: a run would use it.";
    const std::string holds = "The database " + name + " holds " +
                              std::to_string(current.table_count) + " tables (" +
                              joined_names(d.table_names) + ").";
    // Only the ask and overwrite verdicts return here; any other verdict falls through to the
    // per-table account below.
    switch (existing_destination::decide(current, d.mode, d.b_mode_named)) {
        case existing_destination::verdict::ask:
            return holds + "\nA run would stop here and change nothing: give one of\n" +
                   mode_choices_text() + "\nWith --mode=0 it would drop all " +
                   std::to_string(current.table_count) +
                   " tables: " + joined_names(d.table_names) + ".";
        case existing_destination::verdict::overwrite:
            return holds + "\n--mode=0: the database would be dropped with all " +
                   std::to_string(current.table_count) +
                   " tables: " + joined_names(d.table_names) + ".";
        default:
            break;
    }
    const std::vector<std::u16string> both = met(s, d.table_names);
    // When no existing table shares a name with the plan, the mode changes nothing, so it is not
    // named.
    if (both.empty())
        return holds + "\nNone of them has the name of a table of the dump: they stay.";
    // Any mode value other than 1 or 2 gets the --mode=3 wording.
    switch (d.mode) {
        case 1:
            return holds +
                   "\n--mode=1: these would be dropped and created again: " + joined_names(both) +
                   ".";
        case 2:
            return holds +
                   "\n--mode=2: these tables of the dump would be skipped: " + joined_names(both) +
                   ".";
        default:
            return holds + "\n--mode=3: these would receive the dump's rows besides their own: " +
                   joined_names(both) + ".";
    }
}

}  // namespace

std::string plan_text(const run_summary& s, const plan_destination& d) {
    std::string out = "Plan (dry run: nothing is changed) for the Oracle dump " +
                      tk_to_utf8(s.source) + " into " + d.where + ".\n";
    if (!d.version_note.empty())
        out += d.version_note + "\n";
    for (const table_account& t : s.tables) {
        out += "\nTable " + tk_to_utf8(t.name);
        // A failed table shows only its outcome_reason; its columns and objects are not listed.
        if (t.outcome == table_outcome::failed) {
            out += ": not converted (" + t.outcome_reason + ")\n";
            continue;
        }
        out += "\n";
        for (const column_account& c : t.columns) {
            out += "  column " + tk_to_utf8(c.name) + " " + c.oracle_type + " -> " + c.mysql_type +
                   " (" + c.why + ")\n";
        }
        for (const object_account& o : t.objects) {
            out += "  " + o.kind + " " + tk_to_utf8(o.name);
            // An object that was made shows its reason only when there is one; one not made always
            // shows the parentheses.
            out += o.b_made ? (o.reason.empty() ? "" : " (" + o.reason + ")")
                            : ": not converted (" + o.reason + ")";
            out += "\n";
        }
    }
    if (!s.missing_tables.empty())
        out += "\nNot in the dump: " + joined_names(s.missing_tables) + "\n";
    if (!s.not_converted.empty()) {
        out += "\nNot converted:\n";
        // One line per kind, with the names joined.
        for (const auto& [kind, names] : s.names_by_kind())
            out += "  " + tk_to_utf8(kind) + ": " + joined_names(names) + "\n";
    }
    // The destination paragraph always ends the plan, even when every table failed.
    out += "\n" + destination_text(s, d) + "\nNothing was changed.";
    return out;
}

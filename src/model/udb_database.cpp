/*
 * Gives the base database its default behaviour: bookkeeping of the table-name list (delete_tab
 * and is_table_exist, both comparing names ignoring case), a queue of left-out notes, and empty or
 * null answers for the optional operations that implementations override (query_records,
 * create_relationships, finish_table, open_again, known_srids). Notes pile up through
 * note_left_out until take_left_out drains them, so each note is handed out once.
 */
#include "model/udb_database.h"

#include "toolkit/tk_exception.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_text.h"

udb_database::udb_database(std::u16string name, int32_t mode)
    : m_mode(mode), m_name(std::move(name)) {
    tk_wtrace(2, u"udb_database::ctor(%s)", m_name.c_str());
}

udb_database::~udb_database() {
    tk_trace(2, "udb_database::dtor");
}

bool udb_database::delete_tab(const std::u16string& name) {
    tk_wtrace(2, u"udb_database::delete_tab (%s)", name.c_str());
    // Erasing invalidates the iterator, so the loop returns right after it; only the first
    // matching name goes, and a name listed twice needs two calls.
    for (auto it = m_table_names.begin(); it != m_table_names.end(); ++it) {
        tk_wtrace(1, u"Compare with %s", it->c_str());
        if (tk_equal_nocase(*it, name)) {
            m_table_names.erase(it);
            return true;
        }
    }
    // Reached only when no name matched, e.g. deleting "EMP" from a list that holds only "DEPT".
    TK_FAIL();
}

std::unique_ptr<udb_recordset> udb_database::query_records(const std::u16string& statement) {
    tk_wtrace(3, u"udb_database::query_records(%s) is not supported here", statement.c_str());
    TK_FAIL();
}

void udb_database::create_relationships(const std::vector<udb_relationship>&) {}

void udb_database::finish_table(const std::u16string&, const udb_recordset&) {}

std::unique_ptr<udb_database> udb_database::open_again() const {
    return nullptr;
}

bool udb_database::is_table_exist(const std::u16string& name) const {
    tk_wtrace(2, u"udb_database::is_table_exist(%s)", name.c_str());
    for (const std::u16string& table : m_table_names) {
        tk_wtrace(1, u"Compare with %s", table.c_str());
        if (tk_equal_nocase(table, name)) {
            tk_trace(2, "table exists");
            return true;
        }
    }
    tk_trace(2, "table not found");
    return false;
}

void udb_database::note_left_out(std::u16string kind, std::u16string name) {
    // Delegates with an empty table and reason, so a note made from a kind and a name is stored
    // and traced like any other.
    note_left_out(udb_object_note{std::move(kind), std::move(name), {}, {}});
}

void udb_database::note_left_out(udb_object_note note) {
    tk_wtrace(3, u"Not converted: %s %s.%s %s", note.kind.c_str(), note.table.c_str(),
              note.name.c_str(), note.reason.c_str());
    m_left_out.push_back(std::move(note));
}

std::vector<udb_object_note> udb_database::take_left_out() {
    // Swapping with an empty vector hands the notes over without copying them and leaves
    // m_left_out empty, so the next call returns only notes made after this one.
    std::vector<udb_object_note> out;
    out.swap(m_left_out);
    return out;
}

// Leaves ids as the caller passed it.
bool udb_database::known_srids(std::set<uint32_t>&) {
    return false;
}

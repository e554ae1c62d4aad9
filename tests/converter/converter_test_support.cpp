/*
 * Implements the test doubles declared in the header. mem_source keeps each table's
 * mem_table_data, which add registers, and get_table wraps that data in a mem_table that reads
 * rows in place. mem_dest writes every table, row, statement, step and foreign key into a
 * dest_state that it shares with test_convertor::dest, so a test can still inspect it after the
 * run has destroyed the destination. Failures are injected in two ways: as row_failure lists keyed
 * by a 1-based call number, or as callables looked up by table name that run before the real work.
 * private_settings redirects HOME and XDG_CONFIG_HOME for as long as the object lives.
 */
#include "tests/converter/converter_test_support.h"

#include <stdexcept>

#include "toolkit/tk_text.h"

namespace conv_test {

std::unique_ptr<udb_column> make_column(const column_spec& spec) {
    // A VT_DATE column left at flags 0 gets flags 1; any flags given explicitly, and any other
    // type, pass through unchanged.
    const int32_t flags = spec.type == VT_DATE && spec.flags == 0 ? 1 : spec.flags;
    return std::make_unique<udb_column>(spec.size, spec.name, spec.type, spec.not_null,
                                        spec.auto_increment, ole_variant(), flags);
}

namespace {

std::u16string text_of(const ole_variant& value) {
    // An empty variant is written as "NULL", so a test can tell a null value from an empty string.
    return value.is_empty() ? std::u16string(u"NULL") : value.to_wstring();
}

// Runs the failure registered for this call number, if any.
void fire(std::vector<row_failure>& failures, int32_t call) {
    // Every failure registered for this call number that still has firings left fires, in order.
    // Its count drops before raise, so the count has already gone down when raise throws; once
    // times reaches 0, that call number passes. If an earlier failure throws, later ones
    // registered for the same call do not fire on that call.
    for (row_failure& f : failures) {
        if (f.record == call && f.times > 0) {
            --f.times;
            f.raise();
        }
    }
}

// Turns the converter's schema back into column_specs, so that dest_table records the columns it
// was asked to create.
std::vector<column_spec> specs_of(const udb_schema& schema) {
    std::vector<column_spec> out;
    for (const udb_column* c : schema.columns()) {
        out.push_back({c->name(), c->vartype(), c->size(), c->b_not_null(), c->b_auto(),
                       c->flags()});
    }
    return out;
}

}  // namespace

mem_table::mem_table(std::u16string name, mem_table_data& data)
    : udb_recordset(std::move(name), true), m_data(data) {
    for (const column_spec& c : data.columns) schema().add(make_column(c));
    indexes() = data.indexes;
    set_record_count(static_cast<int32_t>(data.rows.size()));
}

udb_record* mem_table::get_item() {
    // Record numbers are 1-based: position 0 fires the failures registered for record 1. at throws
    // std::out_of_range past the last row, and m_record is reused, so the returned pointer holds
    // this row only until the next get_item.
    fire(m_data.read_failures, static_cast<int32_t>(m_position + 1));
    m_record.clear();
    const std::vector<ole_variant>& row = m_data.rows.at(m_position);
    for (size_t i = 0; i < row.size(); ++i) {
        m_record.add(std::make_unique<udb_field>(m_data.columns[i].name, m_data.columns[i].size,
                                                 row[i]));
        // unmapped and cut are keyed by the 0-based (row, column) pair, so {0, 2} marks the third
        // value of the first row.
        auto unmapped = m_data.unmapped.find({m_position, i});
        if (unmapped != m_data.unmapped.end()) m_record[i].set_unmapped(unmapped->second);
        m_record[i].set_cut(m_data.cut.count({m_position, i}) != 0);
    }
    return &m_record;
}

mem_source::mem_source() : udb_database(u"source.dmp", udb_database::mode_no_new_tables) {}

// A name that is new gets empty data; adding the same name again returns the same data. Elements
// of a std::map never move, so the reference stays valid as more tables are added.
mem_table_data& mem_source::add(const std::u16string& name) {
    add_table_name(name);
    return m_tables[name];
}

std::unique_ptr<udb_recordset> mem_source::get_table(const std::u16string& name, int32_t) {
    auto failure = open_failures.find(name);
    // The callable is expected to throw; if it returns, the lookup goes on as usual.
    if (failure != open_failures.end()) failure->second();
    // Names match without regard to case, and the table takes the name it was added under; a name
    // that is not found yields nullptr.
    for (auto& [key, data] : m_tables) {
        if (tk_equal_nocase(key, name)) return std::make_unique<mem_table>(key, data);
    }
    return nullptr;
}

void dest_state::add_existing(const std::u16string& name, const std::vector<column_spec>& columns,
                              int rows) {
    dest_table& t = tables[name];
    t.columns = columns;
    for (int i = 0; i < rows; ++i) {
        // Each value of a pre-existing row is "old", so appended rows can be told apart from the
        // rows that were there before the run.
        t.rows.push_back(std::vector<std::u16string>(columns.size(), u"old"));
    }
}

mem_dest_table::mem_dest_table(mem_dest& owner, std::u16string name)
    : udb_recordset(std::move(name), true), m_owner(owner) {
    // at throws if the name is not in the state; create_table adds the name before it builds this
    // object.
    for (const column_spec& c : owner.state().tables.at(this->name()).columns) {
        schema().add(make_column(c));
    }
}

void mem_dest_table::append_record(udb_record& record) {
    // The count rises before any failure fires, so a failed call still uses up its number and the
    // retry is call 2.
    ++m_appended;
    fire(m_owner.state().append_failures[name()], m_appended);
    convert_record(record);
    std::vector<std::u16string> row;
    for (size_t i = 0; i < record.size(); ++i) row.push_back(text_of(record[i]));
    m_owner.state().tables.at(name()).rows.push_back(std::move(row));
}

bool mem_dest::known_srids(std::set<uint32_t>& ids) {
    // With no set it returns false: the header treats that as accepting every SRID.
    if (!m_state->known_srids)
        return false;
    ids = *m_state->known_srids;
    return true;
}

mem_dest::mem_dest(std::shared_ptr<dest_state> state)
    : udb_database(u"target", 0), m_state(std::move(state)) {
    // Tables placed in the state beforehand, for example with add_existing, exist from the start.
    for (const auto& [name, table] : m_state->tables) add_table_name(name);
}

std::unique_ptr<udb_recordset> mem_dest::create_table(const std::u16string& name,
                                                      const udb_schema& schema,
                                                      const udb_indexes& indexes) {
    // The injected failure runs before anything is recorded, so a refused create leaves no trace
    // in the state.
    auto failure = m_state->create_failures.find(name);
    if (failure != m_state->create_failures.end()) failure->second();
    dest_table& t = m_state->tables[name];
    // An existing table keeps its recorded columns and indexes; creates counts every call,
    // existing table or not.
    if (!is_table_exist(name)) {
        t.columns = specs_of(schema);
        t.indexes = indexes;
        add_table_name(name);
    }
    ++t.creates;
    return std::make_unique<mem_dest_table>(*this, name);
}

bool mem_dest::delete_tab(const std::u16string& name) {
    // The name is recorded and its data erased before the base class removes the name; the base
    // class's result is returned.
    m_state->deleted.push_back(name);
    m_state->tables.erase(name);
    return udb_database::delete_tab(name);
}

std::unique_ptr<udb_recordset> mem_dest::get_table(const std::u16string& name, int32_t) {
    return std::make_unique<mem_dest_table>(*this, name);
}

namespace {

std::u16string step_now() {
    const velt2sql_convertor* converter = velt2sql_convertor::instance_if_any();
    // Empty when no converter is alive, so a statement sent outside a run is recorded with an
    // empty step.
    return converter != nullptr ? converter->current_step() : std::u16string();
}

}  // namespace

bool mem_dest::query(const std::u16string& statement) {
    // statements and steps grow together here, so the same index gives a statement and the step it
    // arrived in; create_relationships and finish_table add to steps alone.
    m_state->statements.push_back(statement);
    m_state->steps.push_back(step_now());
    return true;
}

std::unique_ptr<udb_recordset> mem_dest::query_records(const std::u16string& statement) {
    m_state->statements.push_back(statement);
    m_state->steps.push_back(step_now());
    // No records are returned for any statement.
    return nullptr;
}

void mem_dest::create_relationships(const std::vector<udb_relationship>& list) {
    m_state->steps.push_back(step_now());
    ++m_state->relationship_calls;
    m_state->foreign_keys = list;
    for (size_t i = 0; i < list.size(); ++i) {
        // The first refuse_foreign_keys keys are counted as refused: with 2 to refuse and 3 keys,
        // the calls pass false, false and then true.
        count_foreign_key(static_cast<int>(i) >= m_state->refuse_foreign_keys);
    }
}

void mem_dest::finish_table(const std::u16string& table, const udb_recordset& source) {
    m_state->finished.push_back(table);
    m_state->steps.push_back(step_now());
    // Each CHECK of the source table is noted as left out, so tests can follow how a refused
    // constraint is reported.
    for (const udb_check& check : source.checks()) note_left_out(u"CHECK refused", check.name);
}

private_settings::private_settings() : m_dir("velt_conv_settings") {
    // The old values are saved before they are overwritten, so the destructor can restore them, or
    // unset a variable that was not set before.
    if (const char* home = std::getenv("HOME")) m_old_home = home;
    if (const char* config = std::getenv("XDG_CONFIG_HOME")) m_old_config = config;
    setenv("HOME", m_dir.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (m_dir.path() + "/config").c_str(), 1);
}

private_settings::~private_settings() {
    if (m_old_home) setenv("HOME", m_old_home->c_str(), 1); else unsetenv("HOME");
    if (m_old_config) {
        setenv("XDG_CONFIG_HOME", m_old_config->c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
}

test_convertor::test_convertor(velt_program program) : velt2sql_convertor(program) {
    // New-syntax validators, as against a current server.
    mysql().engine().set_server_version(sql_version(10, 11, 0));
}

// Each call makes a new mem_dest over the same shared dest, so what one destination received is
// still there for the test after the run frees it.
std::unique_ptr<udb_database> test_convertor::get_dest_base() {
    if (fail_dest) throw std::runtime_error("the destination cannot be opened");
    return std::make_unique<mem_dest>(dest);
}

}  // namespace conv_test

// udb_database: a source or destination database, seen by the conversion driver without knowing
// what it is.
//
// It carries the conversion mode bits, the database name, the names of the tables it holds, the
// names map (source to destination names, udb_names_map) and the foreign keys it knows. For the
// run's report it also keeps what does not arrive: the objects a source holds but cannot hand over
// (other_objects), the parts of tables a source or destination left out while it read or created
// them (note_left_out, take_left_out), and how many foreign keys a destination made or failed. The
// dump reader implements it as ora_dump_file, the MySQL server as sql_database, the MySQL script as
// dmp_database. Whoever opens or creates the database owns it. Every cursor it hands out is a new
// object owned by the caller (std::unique_ptr) that must not outlive the database.
//
// Table names compare ignoring case (tk_equal_nocase), in list order; the first match wins.
//
// Used by one thread at a time. Not copyable.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/udb_index.h"
#include "model/udb_names_map.h"
#include "model/udb_object_note.h"
#include "model/udb_recordset.h"
#include "model/udb_relationship.h"
#include "model/udb_schema.h"

class udb_database {
public:
    // Bits of mode().
    static constexpr int32_t mode_no_new_tables = 1;  // the database accepts no new tables
    static constexpr int32_t mode_append = 8;         // rows are appended to existing tables
    // Open flags callers pass to get_table(); the implementations do not interpret them.
    static constexpr int32_t open_structure = 1;  // only the structure and the indexes are wanted
    static constexpr int32_t open_created = 2;    // the table was just created
    static constexpr int32_t open_append = 8;     // append mode

    // Traces "udb_database::ctor(%s)".
    udb_database(std::u16string name, int32_t mode);
    udb_database(const udb_database&) = delete;
    udb_database& operator=(const udb_database&) = delete;
    // Traces "udb_database::dtor".
    virtual ~udb_database();

    // Creates a table and returns a new cursor open for appending, or nullptr when the database
    // cannot create tables (the dump source). Throws the destination's errors.
    virtual std::unique_ptr<udb_recordset> create_table(const std::u16string& name,
                                                        const udb_schema& schema,
                                                        const udb_indexes& indexes) = 0;
    // Removes the name from the table-name list and returns true. Default: the list only; a name
    // that is not in the list is an assertion failure. Trace "udb_database::delete_tab (%s)".
    virtual bool delete_tab(const std::u16string& name);
    // A new cursor over an existing table. Throws the source's errors; an implementation that does
    // not support it fails an assertion.
    virtual std::unique_ptr<udb_recordset> get_table(const std::u16string& name,
                                                     int32_t open_flags) = 0;
    // A new cursor over the result of a query the user defined, or nullptr when the database has
    // no queries. `reserved` is not interpreted.
    virtual std::unique_ptr<udb_recordset> get_query(const std::u16string& name,
                                                     const std::u16string& query_text,
                                                     int32_t reserved) = 0;
    // Runs a statement whose result is not needed; true when it succeeded.
    virtual bool query(const std::u16string& statement) = 0;
    // Runs a statement and returns a cursor over its result rows, or nullptr when it has none.
    // Default: assertion failure. Throws sql_exception on a server error.
    virtual std::unique_ptr<udb_recordset> query_records(const std::u16string& statement);
    // Hands the database a list of foreign keys. Default: nothing.
    virtual void create_relationships(const std::vector<udb_relationship>& relationships);
    // Gives a table created here, once its rows are in, what the source table has beyond columns
    // and keys: its comment and its CHECK constraints (source column names). What the destination
    // cannot take is noted (note_left_out). Default: nothing.
    virtual void finish_table(const std::u16string& table, const udb_recordset& source);
    // A second, independent view of the same source for a reader on another thread: its own
    // handle on the data, its own decoder, the same tables. Its tables' openings report nothing
    // the first view has not reported. nullptr when the source cannot be read twice (the
    // default).
    virtual std::unique_ptr<udb_database> open_again() const;
    // The spatial reference systems the destination knows, when it refuses geometries of others
    // (MySQL 8): true with their SRIDs in `ids`. False when it takes every SRID (the default:
    // MariaDB, MySQL before 8, scripts). Throws what query_records throws.
    virtual bool known_srids(std::set<uint32_t>& ids);
    // True when the table-name list holds the name. Traces "udb_database::is_table_exist(%s)",
    // "Compare with %s" per name, then "table exists" or "table not found".
    virtual bool is_table_exist(const std::u16string& name) const;

    int32_t mode() const { return m_mode; }
    const std::u16string& name() const { return m_name; }
    const std::vector<std::u16string>& table_names() const { return m_table_names; }
    udb_names_map& names_map() { return m_names_map; }
    const udb_names_map& names_map() const { return m_names_map; }
    const std::vector<udb_relationship>& relationships() const { return m_relationships; }

    // The objects the database holds that are not converted (the dump's views, sequences, ...).
    const std::vector<udb_object_note>& other_objects() const { return m_other_objects; }
    void set_other_objects(std::vector<udb_object_note> objects) {
        m_other_objects = std::move(objects);
    }
    // A part of a table left out or cut (see udb_object_note); traced at level 3.
    void note_left_out(std::u16string kind, std::u16string name);
    void note_left_out(udb_object_note note);
    // The parts noted since the last call, in the order they were noted.
    std::vector<udb_object_note> take_left_out();
    // Foreign keys create_relationships made (or wrote into a script) and failed to make.
    int32_t foreign_keys_made() const { return m_foreign_keys_made; }
    int32_t foreign_keys_failed() const { return m_foreign_keys_failed; }

protected:
    void count_foreign_key(bool made) { ++(made ? m_foreign_keys_made : m_foreign_keys_failed); }
    // For implementations filling and keeping the table-name list current.
    void add_table_name(std::u16string name) { m_table_names.push_back(std::move(name)); }
    void set_table_names(std::vector<std::u16string> names) { m_table_names = std::move(names); }
    void set_relationships(std::vector<udb_relationship> relationships) {
        m_relationships = std::move(relationships);
    }
    void add_relationship(udb_relationship relationship) {
        m_relationships.push_back(std::move(relationship));
    }

private:
    int32_t m_mode;
    std::u16string m_name;
    std::vector<std::u16string> m_table_names;
    udb_names_map m_names_map;
    std::vector<udb_relationship> m_relationships;
    std::vector<udb_object_note> m_other_objects;
    std::vector<udb_object_note> m_left_out;
    int32_t m_foreign_keys_made = 0;
    int32_t m_foreign_keys_failed = 0;
};

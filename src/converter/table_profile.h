// table_profile: the statistics pass over one table's rows before the table is created.
//
// Two kinds of source column get their destination type from their values (sql_column_choice):
// numbers whose declaration bounds nothing useful (VT_NUMERIC) and dates (VT_DATE, the kind of
// dates_map). run() reads the table once, asking the cursor to decode those columns only
// (udb_recordset::set_wanted_columns), and gathers per column what sql_destination_column needs:
// how many values, whether all are integers of 32 or 64 bits, the most digits before and after
// the point, and the date kind. Memory stays that of one row, whatever the table's size.
//
// A row that cannot be decoded is left out of the statistics (the row loop meets and reports it
// again); a row that cannot be passed over ends the pass. The user's stop request is honoured
// between rows (tk_thread_stop passes through).
//
// Lives for one table on the conversion thread; owned by the driver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "converter/dates_map.h"
#include "mysql/sql_column_choice.h"

class udb_record;
class udb_recordset;
class udb_schema;

class table_profile {
public:
    // Over the source table's schema.
    table_profile(const std::u16string& table, const udb_schema& schema);
    // Over the columns `keys` of the schema only: dates as dates, the others as numbers whatever
    // their type (the columns foreign keys join, whose type is their group's).
    table_profile(const std::u16string& table, const udb_schema& schema,
                  const std::vector<size_t>& keys);

    // Looks at the numbers of column `i` too, whatever its type (a foreign-key column, whose
    // type may have to be the other end's).
    void add_number_column(size_t i);
    // Leaves column `i` out: its type is decided elsewhere.
    void leave_out(size_t i);
    // Whether some column needs its values looked at.
    bool needed() const { return m_needed; }
    // Reads the rows of `source` (whose schema this profile was built over) from its first row
    // and leaves it at its first row again, every column wanted.
    void run(udb_recordset& source);
    // Takes one record (fields in schema order) into the statistics.
    void add(const udb_record& record);

    // The statistics of column `i`; nullptr for a column that is not looked at.
    const sql_column_profile* column(size_t i) const;
    // The rows taken into the statistics.
    int64_t rows() const { return m_rows; }

private:
    void add_number(const ole_variant& value, sql_column_profile& profile);

    std::vector<sql_column_profile> m_columns;
    std::vector<bool> m_wanted;
    std::vector<bool> m_numbers;
    dates_map m_dates;
    bool m_needed = false;
    int64_t m_rows = 0;
};

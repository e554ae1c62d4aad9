// ora_pump_master: the export job's master table as the Data Pump scan reads it.
//
// The master table has a row per object the job exported. The scan reads a few of its columns:
// XML_CLOB (a table's full description), OBJECT_TYPE, OBJECT_SCHEMA, OBJECT_NAME, the base object
// (the table an index or a comment belongs to) and where the object's metadata document lies in
// the dump (DUMP_FILEID, DUMP_POSITION, DUMP_LENGTH, DUMP_ORIG_LENGTH), a table's row count
// (COMPLETED_ROWS) and the files of the dump set (FILE_TYPE, DUPLICATE, LAST_FILE,
// USER_FILE_NAME). ora_pump_master_row finds those columns in the master table's stream
// description and holds one decoded row; ora_pump_object_kind says which objects the conversion
// does not take; ora_pump_unit_position turns DUMP_POSITION into a byte offset of its file.
//
// DUMP_POSITION counts blocks from 1 and carries, as four decimal places, the offset inside the
// block: 26.1314 is byte 1314 of block 25 (counted from 0). Several objects written together share
// a block (indexes one after another, all the comments of a job in one unit).
//
// Plain objects; one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dumpreader/ora_dump_column.h"
#include "dumpreader/ora_dump_reader_th.h"
#include "model/udb_record.h"

class ora_pump_master_row {
public:
    enum field : uint32_t {
        xml_clob,
        object_type,
        object_schema,
        object_name,
        base_object_schema,
        base_object_name,
        dump_position,
        dump_length,
        dump_orig_length,
        dump_fileid,
        completed_rows,
        // The rows that list the set's files: one per file (FILE_TYPE 0, its number in
        // DUPLICATE, its name as the export wrote it), and one per file name template with the
        // highest number used (LAST_FILE).
        file_type,
        duplicate,
        last_file,
        user_file_name,
        field_count
    };

    // Finds the fields among the master table's columns (from its stream description, which must
    // outlive this object) and prepares the row order of its values; false when it has no
    // XML_CLOB column of CLOB type. Other missing fields stay empty.
    bool locate(const std::vector<std::unique_ptr<ora_dump_column>>& columns);

    // For ora_dump_reader_th::read_record: the columns in row order, the slot of each (a field, or
    // none) and the record that receives the fields.
    const ora_column_list& order() const { return m_order; }
    const std::vector<uint32_t>& slots() const { return m_slots; }
    udb_record& record() { return m_record; }

    const ole_variant& value(field f) const { return m_record[f]; }
    // The field's text ("" for NULL).
    std::u16string text(field f) const;
    // The field as a number (0 when it is NULL or no number).
    double number(field f) const;

private:
    ora_column_list m_order;
    std::vector<uint32_t> m_slots;
    udb_record m_record;
};

// The kind under which an OBJECT_TYPE of the master table is reported as not converted ("VIEW",
// "PACKAGE BODY", "GRANT", ...), or "" for the types that are converted (tables and their data,
// indexes, constraints, comments) or that belong to the export itself or to the user account
// (statistics, markers, the user, its system and role grants, quotas).
std::u16string ora_pump_object_kind(const std::u16string& object_type);

// The byte position of a DUMP_POSITION in a dump of `block_size`-byte blocks; 0 when the row names
// no position.
uint64_t ora_pump_unit_position(double dump_position, uint32_t block_size);

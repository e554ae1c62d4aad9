// ora_pump_scan: the header check and the section scan of a Data Pump dump.
//
// read_header() checks the file header (block 0): the header family and its second byte, the
// block size, the file's number in its dump set, the character set, the database version text
// (at byte 477 or 856 by family) and the export job's name, whose master table holds the full
// table descriptions.
//
// run() walks the dump block by block. A block that starts with a segment header holds a table's
// stream description and row data: the description is read in name mode (owner, name), the row
// data is passed over whole and the walk goes on at the next block after it. Then the master
// table's rows are read: each XML_CLOB value that is a TABLE_T description names a table of the
// dump and gives its columns and constraints. The catalogue lists every table that has a full
// description (with or without rows) and every table with rows but no description, except the
// export's own tables (the master table, SYS.IMPDP_STATS); a table the master table lists as
// exported but whose description cannot be read is listed as unreadable (dump_table_entry), so
// that it is named rather than lost. Names are unique per catalogue key:
// a name that occurs for two owners is listed the second time as OWNER.NAME.
//
// The master table's rows also name the dump's other objects: each table's indexes and comments
// (kept with the table, with where their documents lie) and the objects the conversion does not
// take (other_objects(): views, sequences, triggers, procedures, object grants, ...).
// Only positions are kept, never rows or documents: memory grows with the number of tables. A
// damaged segment or description is traced and passed over (its table is then missing or has no
// rows); a segment written by Oracle's compressor (COMPRESSION=ALL) makes compressed() true.
// When the master table's rows end early, or a dump cut short has lost its master table, the
// tables lose their keys and indexes: that is reported as a level-0 error through the error
// handler (when there is one), and the open goes on with what the dump still holds.
// Progress goes to the callback; the thread's stop request is checked as the walk goes on
// (tk_thread_stop). One thread; borrows the source and the decoder for the call.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dumpreader/dump_table_entry.h"
#include "model/udb_object_note.h"

class ora_byte_source;
class ora_pump_master_row;
class ora_dump_pump_reader_th;

struct ora_pump_header {
    int family = 0;            // byte 0
    uint8_t second_byte = 0;   // byte 1
    uint16_t file_number = 0;
    uint32_t block_size = 0;
    uint16_t charset_id = 0;
    std::string version_text;  // "12.02.00.00.00"
    std::string job_owner;     // the master table's owner and name ("" when the header has none)
    std::string job_table;
};

class ora_pump_scan {
public:
    enum class header_check {
        ok,
        bad_lead_bytes,    // not a Data Pump header family
        bad_block_size,    // not a power of two between 512 and 65536: a damaged header
        non_leading_part,  // a later file of a dump set
        bad_version_text,  // no database version 10 or later where the family keeps it
    };

    // Reads and checks the header from the start of the source; `header` holds what was read.
    static header_check read_header(ora_byte_source& source, ora_pump_header& header);

    ora_pump_scan(ora_byte_source& source, ora_dump_pump_reader_th& decoder,
                  const ora_pump_header& header, std::function<void(uint64_t)> progress);

    // Walks the dump and returns its catalogue. Throws tk_thread_stop on a stop request, and
    // the source's tk_exception_ex when the file cannot be read.
    ora_dump_catalogue run();

    bool compressed() const { return m_compressed; }
    // The objects of the dump that are not converted, in the master table's order.
    const std::vector<udb_object_note>& other_objects() const { return m_objects; }

private:
    struct stream {
        std::u16string owner;
        std::u16string name;
        pump_segment segment;
        bool unsure = false;  // its header's lengths did not agree: its row data was not skipped
    };
    struct description {
        std::u16string owner;
        std::u16string name;
        uint64_t row = 0;
    };

    void walk_segments();
    void report_lost_descriptions() const;
    bool read_segment(uint64_t position, uint64_t& next);
    void read_master();
    // What one master row says about an object other than a table's description.
    void note_object(const ora_pump_master_row& row);
    ora_dump_catalogue build() const;
    // A stream description's bytes as UTF-8 for the parser.
    std::string to_utf8(const std::string& document) const;

    ora_byte_source& m_source;
    ora_dump_pump_reader_th& m_decoder;
    ora_pump_header m_header;
    std::function<void(uint64_t)> m_progress;
    uint64_t m_length;
    bool m_compressed = false;
    bool m_cut_short = false;           // the file ends inside a segment
    bool m_master_rows_cut = false;     // the master table's rows could not all be read
    std::vector<stream> m_streams;
    std::vector<description> m_descriptions;
    int m_master = -1;  // index of the master table's stream
    // (owner, table) -> its index and comment documents.
    std::map<std::pair<std::u16string, std::u16string>, std::vector<pump_object>> m_table_objects;
    std::vector<udb_object_note> m_objects;
    // (owner, table) of every table the master table says the job exported.
    std::set<std::pair<std::u16string, std::u16string>> m_listed_tables;
};

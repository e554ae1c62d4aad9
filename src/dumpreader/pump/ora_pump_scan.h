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

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dumpreader/dump_table_entry.h"
#include "model/udb_object_note.h"

class ora_byte_source;
class ora_multi_file_source;
class ora_pump_master_row;
class ora_dump_pump_reader_th;

struct ora_pump_header {
    int family = 0;            // byte 0
    uint8_t second_byte = 0;   // byte 1
    uint16_t file_number = 0;
    uint32_t block_size = 0;
    uint16_t charset_id = 0;
    std::array<uint8_t, 16> job_identity{};
    // Where the file holds the export job's master table: its segment header's block counted
    // from 1 and its length; 0 when the header names none (another file of the set holds it).
    uint32_t master_block = 0;
    uint64_t master_length = 0;
    std::string version_text;  // "12.02.00.00.00"; for an unknown family what was found, if any
    std::string job_owner;     // the master table's owner and name ("" when the header has none)
    std::string job_table;

    // "OWNER.JOB" for messages.
    std::string job() const;
    // Whether the header's family records which file holds the master table (block 0 from 11.2
    // on, the closing copy of the header in 23ai); where it does not, a master block of 0 says
    // nothing.
    bool records_master() const;
};

class ora_pump_scan {
public:
    enum class header_check {
        ok,
        bad_lead_bytes,    // not a Data Pump header
        unknown_family,    // a Data Pump header of a family this program does not know
        bad_block_size,    // not a power of two between 512 and 65536: a damaged header
        bad_version_text,  // no database version 10 or later where the family keeps it
    };

    // Reads and checks the header from the start of the source; `header` holds what was read.
    // The file's number is not judged: a later file of a set reads as well as the first. 23ai
    // headers are completed from the copy at the end of the file (read_header_copy).
    static header_check read_header(ora_byte_source& source, ora_pump_header& header);
    // 23ai ends the file that holds the master table with a copy of its header block in which the
    // master table's place is filled in: when the last block of the source is such a copy (the
    // same family, job identity and file number), its master fields go into `header`.
    static void read_header_copy(ora_byte_source& source, ora_pump_header& header);

    // `set`, when the source is a multi-file set (the same object as `source`), turns the master
    // table's file numbers and offsets into positions; without it every offset is of file 1.
    ora_pump_scan(ora_byte_source& source, ora_dump_pump_reader_th& decoder,
                  const ora_pump_header& header, std::function<void(uint64_t)> progress,
                  const ora_multi_file_source* set = nullptr);

    // Walks the dump and returns its catalogue. Throws tk_thread_stop on a stop request, and
    // the source's tk_exception_ex when the file cannot be read.
    ora_dump_catalogue run();

    bool compressed() const { return m_compressed; }
    // The objects of the dump that are not converted, in the master table's order.
    const std::vector<udb_object_note>& other_objects() const { return m_objects; }
    // How many files the master table lists in the dump set (0 when it lists none or was not
    // read), and the names the export gave them, by number.
    uint32_t listed_files() const { return m_listed_files; }
    const std::map<uint32_t, std::string>& file_names() const { return m_file_names; }

private:
    struct stream {
        std::u16string owner;
        std::u16string name;
        pump_segment segment;
        uint64_t header = 0;  // the segment header's position
        bool open = false;    // a segment that leaves its row-data size open (23ai)
        bool unsure = false;  // its header's lengths did not agree: its row data was not skipped
    };
    // A table's TABLE_DATA row of the master table: where its segment is and how many rows it has.
    struct table_data {
        uint64_t position = 0;
        double rows = 0;
    };
    struct description {
        std::u16string owner;
        std::u16string name;
        uint64_t row = 0;
    };

    void walk_segments();
    void report_lost_descriptions() const;
    bool read_segment(uint64_t position, uint64_t& next);
    // The end of the rows of a segment whose row-data size is open: the rows are walked from its
    // data start to the first byte that cannot start a row. False when a row cannot be walked.
    bool find_open_rows_end(stream& s);
    // 23ai's closing copy of the master table's segment header at `position`, with the row-data
    // size filled in: it gives the rows of the segment it copies their exact end.
    void apply_master_copy(uint64_t position, const uint64_t* field);
    // The position in the dump of a master row's DUMP_FILEID and DUMP_POSITION; 0 for none.
    uint64_t position_of(const ora_pump_master_row& row) const;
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
    const ora_multi_file_source* m_set;
    // Segments of 23ai's compressed kind with an open size: their table is not read.
    std::vector<uint64_t> m_compressed_open;
    std::map<std::pair<std::u16string, std::u16string>, table_data> m_table_data;
    uint32_t m_listed_files = 0;
    std::map<uint32_t, std::string> m_file_names;
    // (owner, table) -> its index and comment documents.
    std::map<std::pair<std::u16string, std::u16string>, std::vector<pump_object>> m_table_objects;
    std::vector<udb_object_note> m_objects;
    // (owner, table) of every table the master table says the job exported.
    std::set<std::pair<std::u16string, std::u16string>> m_listed_tables;
};

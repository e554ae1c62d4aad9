// pump_dump_writer: writes Data Pump dumps byte for byte, in the layout of the dumps Oracle 11.2
// to 21c write, so that every rule of the Data Pump reader has a small fixture.
//
// A dump is: the file header (block 0) of a header family (1 to 3: platform text at 133,
// character-set name at 295, version text at 477; 4 to 6: platform at 512, database name at 613,
// character-set name at 674, version text at 856), a few blocks of compressed metadata ("KGC"),
// then one segment per table with rows (a segment header block, the stream description 2 bytes
// into the next block, the row data at the next 8-byte boundary), then the export job's master
// table, whose XML_CLOB column holds each table's full description (TABLE_T, with its
// constraints) as UTF-16BE text. The header names the block and length of the master table's
// segment (families 3 to 5 in block 0; family 6, 23ai, in a copy of the header block that ends the
// dump, after a copy of the master table's segment header with its row size, kind 0B 60). Family
// 6 writes its segments as kind 0B 20, whose row-data size is left 0, and a table marked
// compressed_segment as kind 15 24 (compressed, its size open). Rows are Oracle row pieces;
// row_layout says how they are cut (sized or plain pieces, how many values a piece takes, how long
// a LOB piece may be, whether trailing NULLs are left out).
//
// A dump set: with set_file_size (expdp's FILESIZE=) build_set() cuts the dump into files of that
// size, each later file opening with a copy of the header block that carries its own number, so
// segments run on over file boundaries; the master table then lists the files (one row per file
// with its number, and the file name template with the highest number) and gives every document's
// place as a file number and a position in that file.
//
// A table's secondary indexes and comments are metadata documents of their own (INDEX_T,
// COMMENT_T) that the master table's rows name with their place in the dump (DUMP_POSITION: the
// block counted from 1, the offset inside it in four decimal places): one unit per index, one for
// all the comments of a table. With set_metadata_compressed (expdp's default,
// COMPRESSION=METADATA_ONLY) each unit is a block of Oracle's compressor ("KGC"); without it
// (COMPRESSION=NONE) a unit is a segment header like a table's, the document one block further.
// The master table also lists the dump's other objects (views, sequences, ...).
//
// Values are given as the bytes Oracle stores (oracle_value_encoding helps: NUMBER, DATE, text);
// LOB values as their data (CLOB text already in its stored form, see clob_bytes). After build()
// layout_of() tells where each table's parts lie, for tests that damage them.
//
// Plain object; one thread at a time.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

using pump_value = std::optional<std::vector<uint8_t>>;  // nullopt: NULL

struct pump_fixture_column {
    std::string name;            // UTF-8
    int type_num = 2;            // Oracle type number: 1, 2, 12, 23, 96, 112, 113, 180, 181, ...
    int length = 22;
    int precision = -1;          // -1: the element is left out
    int scale = -1;
    std::string not_null = "0";  // the NOT_NULL text
    int charset_id = 0;          // CHARSETID
    int col_num = -1;            // -1: the column's position; 0 makes it a hidden column
    bool in_rows = true;         // false: only the full description lists it
    std::string default_text;    // DEFAULT_VAL of the full description ("SYSDATE", "'N'")
    std::string comment;         // a COMMENT_T document

    bool is_lob() const { return type_num == 112 || type_num == 113; }
};

struct pump_fixture_constraint {
    std::string name;
    int type = 2;  // CONTYPE: 1 check, 2 primary key, 3 unique, 4 foreign key, 7 NOT NULL
    std::vector<std::string> columns;
    // Foreign keys: the referenced table and its columns.
    std::string parent_owner;
    std::string parent_table;
    std::vector<std::string> parent_columns;
    std::string condition = {};  // checks: CONDITION
    bool enabled = true;    // false: no ENABLED element (a disabled constraint)
    int refact = 0;         // foreign keys: REFACT, 1 ON DELETE CASCADE, 2 ON DELETE SET NULL
};

// A secondary index: an INDEX_T document of its own.
struct pump_fixture_index {
    std::string name;
    // Key parts: column names, or for a function-based index expressions (UPPER("ENAME")),
    // which the document gives as hidden columns with a DEFAULT_VAL.
    std::vector<std::string> parts;
    bool unique = false;
    bool bitmap = false;
};

struct pump_fixture_table {
    std::string owner = "SCOTT";
    std::string name;
    std::vector<pump_fixture_column> columns;
    std::vector<pump_fixture_constraint> constraints;
    std::vector<pump_fixture_index> indexes;
    std::string comment;  // the table's COMMENT_T document
    // One value per column with in_rows set, in column order.
    std::vector<std::vector<pump_value>> rows;
    bool has_segment = true;  // false: described, but no rows segment (a table without rows)
    bool described = true;    // false: no full description in the master table
    // Its rows in a compressed segment of open size (kind 15 24, 23ai's COMPRESSION=ALL), which
    // the master table's TABLE_DATA row counts but nothing in the dump can be read of.
    bool compressed_segment = false;
};

struct pump_row_layout {
    bool sized = true;               // a one-piece row is 0x3C with its size, else 0x0C
    size_t values_per_piece = 0;     // >0: the other columns' values in pieces of at most this many
    size_t lob_chunk = 0;            // >0: LOB values in pieces of at most this many bytes
    bool omit_trailing_nulls = true;
};

class pump_dump_writer {
public:
    struct segment_layout {
        uint64_t segment = 0;       // the segment header
        uint64_t stream_start = 0;  // the stream description's "<"
        uint64_t stream_end = 0;
        uint64_t data_start = 0;
        uint64_t data_end = 0;
        std::vector<uint64_t> rows;  // where each row starts
    };

    // family: byte 0 of the header (1 to 6); charset_id: the database character set.
    explicit pump_dump_writer(int family = 5, uint16_t charset_id = 873);

    // The version text of each family's Oracle release: "10.02.00.05.00" for family 1 ...
    // "23.06.00.00.00" for family 6.
    static std::string version_of_family(int family);

    void set_version_text(std::string text) { m_version = std::move(text); }
    void set_file_number(uint16_t number) { m_file_number = number; }
    void set_block_size(uint32_t size) { m_block_size = size; }
    // The job's master table; the job identity (bytes 16-31) follows from the name unless
    // set_job_identity gives another (a second run of the same job).
    void set_job(std::string owner, std::string table);
    void set_job_identity(uint8_t seed) { m_identity_seed = seed; }
    const std::string& job_table() const { return m_job_table; }
    // FILESIZE= of the export: build_set() writes files of this many bytes (a multiple of the
    // block size); 0, the default, writes one file.
    void set_file_size(uint64_t bytes) { m_file_size = bytes; }
    // COMPRESSION=ALL: every segment is compressed ("KGC" blocks of kind 14 04).
    void set_compressed(bool compressed) { m_compressed = compressed; }
    // Writes SYS.IMPDP_STATS, a table of the export's own, with two rows.
    void set_stats_table(bool stats) { m_stats = stats; }
    // Leaves the master table out.
    void set_master(bool master) { m_with_master = master; }
    // Index and comment documents in compressed units (the default of expdp) or as text.
    void set_metadata_compressed(bool compressed) { m_metadata_compressed = compressed; }
    // An object the master table lists beside the tables: its OBJECT_TYPE ("VIEW", "SEQUENCE",
    // "PACKAGE_BODY", "OBJECT_GRANT", ...) and name.
    void add_object(std::string type, std::string name) {
        m_objects.emplace_back(std::move(type), std::move(name));
    }
    // LOB pieces of the master table's descriptions (0: whole values).
    void set_master_lob_chunk(size_t bytes) { m_master_chunk = bytes; }
    pump_row_layout& row_layout() { return m_layout; }

    void add_table(pump_fixture_table table) { m_tables.push_back(std::move(table)); }

    // The dump as one file (set_file_size not set).
    std::vector<uint8_t> build();
    // The dump as the files of its set, file 1 first.
    std::vector<std::vector<uint8_t>> build_set();
    // Where the last build put the table's rows ("" + job table name for the master table), as
    // positions of the dump its set's files make (file 1 whole, then each later file without its
    // header block).
    const segment_layout& layout_of(const std::string& table) const;
    uint64_t master_row_of(const std::string& table) const;

    // The documents, as the dump holds them (UTF-8 text).
    static std::string table_description(const pump_fixture_table& table);
    static std::string index_document(const pump_fixture_table& table,
                                      const pump_fixture_index& index);
    // The table's comments (table and columns), one ROW each; "" when it has none.
    static std::string comment_document(const pump_fixture_table& table);
    std::string stream_description(const pump_fixture_table& table) const;
    // The row pieces of one row: `columns` in row order (other columns, then LOBs).
    static std::vector<uint8_t> encode_row(const std::vector<const pump_fixture_column*>& columns,
                                           const std::vector<pump_value>& values,
                                           const pump_row_layout& layout);
    // CLOB data as Oracle stores it in a database of `charset_id`: UTF-16BE for the Unicode sets,
    // the set's own bytes otherwise.
    static std::vector<uint8_t> clob_bytes(std::u16string_view text, uint16_t charset_id);

private:
    enum class segment_kind { plain, open, compressed, compressed_open };
    // Where a document or a segment lies, as the master table gives it.
    struct place {
        uint32_t file = 1;
        std::string position;  // DUMP_POSITION: the block in the file counted from 1
    };
    struct unit {
        place where;
        size_t length = 0;
    };

    void write_header(std::vector<uint8_t>& out) const;
    void write_segment(std::vector<uint8_t>& out, const pump_fixture_table& table,
                       const pump_row_layout& layout, segment_layout& where,
                       segment_kind kind) const;
    // The kind of a table's segment in this family.
    segment_kind kind_of(const pump_fixture_table& table) const;
    // A metadata unit holding `document` at the next block; returns where it lies.
    unit write_unit(std::vector<uint8_t>& out, const std::string& document) const;
    // The master table of a set of `files` files.
    pump_fixture_table master_table(uint32_t files) const;
    // The dump's bytes for a set of `files` files; the master table's segment header position and
    // length in `master_at` and `master_length`.
    std::vector<uint8_t> build_dump(uint32_t files, uint64_t& master_at, uint64_t& master_length);
    // The file and block (from 1) of a position of the dump.
    place locate(uint64_t position) const;
    uint32_t files_needed(uint64_t size) const;

    int m_family;
    uint16_t m_charset;
    std::string m_version;
    uint16_t m_file_number = 1;
    uint32_t m_block_size = 4096;
    std::string m_job_owner = "SYSTEM";
    std::string m_job_table = "SYS_EXPORT_SCHEMA_01";
    uint8_t m_identity_seed = 0;
    uint64_t m_file_size = 0;
    bool m_compressed = false;
    bool m_stats = false;
    bool m_with_master = true;
    bool m_metadata_compressed = false;
    size_t m_master_chunk = 0;
    std::vector<std::pair<std::string, std::string>> m_objects;
    // Where build() put each unit: "TABLE" + "/" + index name, or "TABLE/" for the comments.
    std::map<std::string, unit> m_units;
    // Where build() put each table's segment header.
    std::map<std::string, place> m_segments;
    pump_row_layout m_layout;
    std::vector<pump_fixture_table> m_tables;
    std::map<std::string, segment_layout> m_where;
    std::map<std::string, uint64_t> m_master_rows;
};

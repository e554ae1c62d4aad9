/*
 * Writes a classic export dump, byte by byte, into a dump_byte_sink so that tests can build dump
 * files for the reader. A state machine enforces the call order: write_header first, then for each
 * table begin_table, any number of begin_block, write_row or write_cells and end_block groups,
 * then end_table, and finally finish. write_part_header instead writes only the header lines and
 * ends there. describe turns each fixture column's type text into a column_info, and the column
 * header, the row encoding and the LOB entries all read it. When a dump_layout is given, the
 * offsets of tables, blocks, rows, length words and trailers are recorded so a test can find bytes
 * and alter them. Tables with foreign keys, checks, bitmap or expression indexes are kept and
 * replayed in the sections that finish writes, and classic_objects builds statements of other
 * object kinds as strings.
 */
#include "tests/support/classic_dump_encoder.h"

#include <algorithm>
#include <cstdio>

#include "dumpreader/ora_dump_format.h"
#include "tests/support/oracle_value_encoding.h"
#include "toolkit/tk_exception.h"

// The layout constants shared with the reader; UROWID is not among them.
namespace {
constexpr uint16_t k_type_varchar = ora_fmt::type_varchar2;
constexpr uint16_t k_type_number = ora_fmt::type_number;
constexpr uint16_t k_type_long = ora_fmt::type_long;
constexpr uint16_t k_type_date = ora_fmt::type_date;
constexpr uint16_t k_type_raw = ora_fmt::type_raw;
constexpr uint16_t k_type_long_raw = ora_fmt::type_long_raw;
constexpr uint16_t k_type_rowid = ora_fmt::type_rowid;
constexpr uint16_t k_type_char = ora_fmt::type_char;
constexpr uint16_t k_type_binary_float = ora_fmt::type_binary_float;
constexpr uint16_t k_type_binary_double = ora_fmt::type_binary_double;
constexpr uint16_t k_type_clob = ora_fmt::type_clob;
constexpr uint16_t k_type_blob = ora_fmt::type_blob;
constexpr uint16_t k_type_timestamp = ora_fmt::type_timestamp;
constexpr uint16_t k_type_timestamp_tz = ora_fmt::type_timestamp_tz;
constexpr uint16_t k_type_urowid = 208;
constexpr uint16_t k_type_timestamp_ltz = ora_fmt::type_timestamp_ltz;
constexpr uint16_t k_type_v7_extra = ora_fmt::type_v7_extra;

// Length-word values with fixed meanings in the data: k_null marks a null cell, k_chunked starts a
// chunked LONG value, k_end_of_table closes an insert block, the two LOB markers start chunked LOB
// entries, and k_part_single is the part marker that needs no declared size.
constexpr uint16_t k_null = ora_fmt::null_length;
constexpr uint16_t k_chunked = ora_fmt::long_chunked;
constexpr uint16_t k_end_of_table = ora_fmt::end_of_table;
constexpr uint16_t k_lob_fffc = ora_fmt::lob_chunked;
constexpr uint16_t k_lob_fffa = ora_fmt::lob_chunked_ext;
constexpr uint16_t k_part_single = ora_fmt::part_single;

// Uppercases ASCII letters only and leaves every other byte alone, so classify and describe can
// search for keywords without regard to case while UTF-8 bytes pass through unchanged.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The single number between the parentheses of a type text (VARCHAR2(30 BYTE) gives 30).
int declared_length(const std::string& type, int fallback) {
    size_t open = type.find('(');
    if (open == std::string::npos)
        return fallback;
    // atoi reads the leading digits after the parenthesis. "VARCHAR2(30 BYTE)" gives 30, while
    // "NUMBER(*,2)" reads 0 and falls back, as does any text that gives zero or a negative number.
    int n = std::atoi(type.c_str() + open + 1);
    return n > 0 ? n : fallback;
}

}  // namespace

// Each part is printed as two digits with zeros in front, so major 9, minor 2 and patch 0 give
// "EXPORT:V09.02.00".
std::string export_version::word() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "EXPORT:V%02d.%02d.%02d", major, minor, patch);
    return buf;
}

// The sink is kept by reference and must outlive the encoder. layout may be null, and in that case
// no offsets are recorded anywhere.
classic_dump_encoder::classic_dump_encoder(dump_byte_sink& sink, dump_header_options options,
                                           dump_layout* layout)
    : m_sink(sink), m_options(std::move(options)), m_layout(layout) {}

// Little-endian: 0x1234 is written as 34 12. Row lengths, column header words and counted
// statements all use this order.
void classic_dump_encoder::put_word(uint16_t value) {
    uint8_t b[2] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
    put(b, 2);
}

// Big-endian: 0x1234 is written as 12 34. It is used only for the character-set and part words of
// the header block.
void classic_dump_encoder::put_word_be(uint16_t value) {
    uint8_t b[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF)};
    put(b, 2);
}

// Converts UTF-16 text into the bytes of the session character set. The user name, every quoted
// identifier and every comment go through it.
std::string classic_dump_encoder::session_text(std::u16string_view text) const {
    return ora_encode_text(text, m_options.session_charset);
}

std::string classic_dump_encoder::quoted(std::u16string_view name) const {
    return "\"" + session_text(name) + "\"";
}

// Writes only the header lines and moves straight to finished, so any later call fails its state
// assertion, write_raw and finish included.
void classic_dump_encoder::write_part_header() {
    TK_ASSERT(m_state == state::start);
    write_header_lines();
    m_state = state::finished;
}

// Must be the first call for a full dump. It leaves the encoder between tables, ready for
// begin_table or finish.
void classic_dump_encoder::write_header() {
    TK_ASSERT(m_state == state::start);
    write_header_lines();
    write_preamble();
    m_state = state::between_tables;
}

void classic_dump_encoder::write_header_lines() {
    const export_version& v = m_options.version;
    const int family = v.family();
    // The first byte is 3, followed by the session character set id with its high byte first.
    uint8_t lead[3] = {3, static_cast<uint8_t>(m_options.session_charset >> 8),
                       static_cast<uint8_t>(m_options.session_charset & 0xFF)};
    put(lead, 3);
    put(v.word() + "\n");
    put("U" + session_text(m_options.user) + "\n");
    put("R" + m_options.export_mode + "\n");
    // Four more lines (buffer size and three settings); the fixed block follows the fifth line
    // end after the export mode.
    put(std::to_string(m_options.buffer_size) + "\n0\n");
    // The last two setting lines depend on the major version: 11 and later get one pair, exactly 8
    // gets another, and every other version (9 and 10 included) gets a third.
    if (v.major >= 11)
        put("72\n0\n");
    else if (v.major == 8)
        put("28\n4000\n");
    else
        put("20\n0\n");
    // Only family 8 and later have the fixed block of four big-endian words. Its offset goes into
    // the layout so a test can change the character sets or the part marker in place.
    if (family >= 8) {
        if (m_layout)
            m_layout->header_block = position();
        put_word_be(m_options.session_charset);
        put_word_be(m_options.database_charset);
        put_word_be(m_options.national_charset);
        put_word_be(m_options.part_marker);
        if (m_options.part_marker != k_part_single) {
            // A part marker other than k_part_single is followed by declared_size as eight
            // big-endian bytes; a size of 0x1000, for example, gives 00 00 00 00 00 00 10 00.
            for (int shift = 56; shift >= 0; shift -= 8)
                put(std::string(1, static_cast<char>((m_options.declared_size >> shift) & 0xFF)));
        }
    }
    // The export's date and file name, then zeros up to the buffer size.
    put_word_be(static_cast<uint16_t>(m_options.file_name.size()));
    // The length word above counts only the file name. A zero byte and 36 spaces come first, then
    // the fixed date text, then the name itself.
    put(std::string(1, '\0') + std::string(36, ' ') + "Sat Jan 6 10:20:30 2024" +
        m_options.file_name);
    // The header must fit in the first buffer. The zero padding then makes the first record start
    // exactly at buffer_size, and the assertion keeps the subtraction below from wrapping.
    TK_ASSERT(position() <= m_options.buffer_size);
    put(std::string(m_options.buffer_size - position(), '\0'));
}

// Versions before 8 have no NLS records, only a line end after the header buffer.
void classic_dump_encoder::write_preamble() {
    const int major = m_options.version.major;
    if (major < 8) {
        put("\n");
        return;
    }
    // Two NLS records (database and session sets), then from version 9 the session settings:
    // binary data the scanner has to read through like any other. A line end closes them, so that
    // the first statement starts a line.
    auto nls = [&](uint16_t a, uint16_t b) {
        // Each record is "d" followed by four zero bytes and a fixed byte run. The two character
        // set ids follow, high byte first, and the record is then zero-padded to exactly 0x66
        // bytes.
        std::string r = "d";
        r += std::string(4, '\0');
        r += "`\x01$\x0f\x05\x0b\x0c\x03\x0c\x0c\x05\x04\x05\x0d\x06\x09\x07\x08\x05\x05";
        r += "\x05\x05\x05\x0f\x05\x05\x05\x05\x05\x0a\x05\x05\x05\x05\x05\x04\x05\x06\x07";
        r += "\x08\x08#G#G\x08\x11#\x08\x11"
             "A\xb0G";
        r.push_back('\0');
        r.push_back('\x83');
        r.push_back(static_cast<char>(a >> 8));
        r.push_back(static_cast<char>(a & 0xFF));
        r.push_back(static_cast<char>(b >> 8));
        r.push_back(static_cast<char>(b & 0xFF));
        r.push_back('\x03');
        r.resize(0x66, '\0');
        return r;
    };
    put(nls(m_options.database_charset, m_options.national_charset));
    put(nls(m_options.session_charset, m_options.session_charset));
    // Version 8 ends the preamble with 0x66 - 0x3A = 44 zero bytes and a line end instead of the
    // session settings.
    if (major == 8) {
        put(std::string(0x66 - 0x3A, '\0') + "\n");
        return;
    }
    std::string settings;
    // Each setting is a length byte, a zero byte and the text, so "BYTE" becomes 04 00 B Y T E.
    // The length fits only in one byte.
    auto setting = [&](const std::string& t) {
        settings.push_back(static_cast<char>(t.size()));
        settings.push_back('\0');
        settings += t;
    };
    setting("+00:00");
    settings += std::string(2, '\0');
    setting("BYTE");
    // Version 9 writes only the zone, "BYTE" and "INTERPRETED" entries. Version 10 and later
    // insert two more entries and add two zero bytes after the last one.
    if (major >= 10) {
        setting("UNUSED");
        setting("2");
    }
    setting("INTERPRETED");
    if (major >= 10) {
        setting("DISABLE:ALL");
        settings += std::string(2, '\0');
    }
    put(settings + "\n");
    // finish continues these metrics lines, for the same versions, in the later sections.
    if (major >= 10)
        put("METRICSU\nMETRICSUXDB Schemas by user \nMETRICEU 12\n");
}

// The order of the tests decides the result. "NVARCHAR2(10)" also contains VARCHAR2 and CHAR, so
// it is tested first; "LONG RAW" comes before LONG and RAW; NCLOB comes before CLOB; "UROWID"
// matches ROWID before RAW is tried. Any type that matches no keyword becomes other.
classic_dump_encoder::column_kind classic_dump_encoder::classify(const std::string& type_text) {
    const std::string t = upper(type_text);
    auto has = [&](const char* k) { return t.find(k) != std::string::npos; };
    // Object types are quoted names ("SDO_GEOMETRY", "HR"."ADDRESS_T"), XMLTYPE may be bare.
    if (has("\"") || t == "XMLTYPE" || t == "SYS.XMLTYPE")
        return column_kind::object;
    // Same keyword order as the reader's type table: longer keywords first.
    if (has("BINARY_FLOAT"))
        return column_kind::binary_float;
    if (has("BINARY_DOUBLE"))
        return column_kind::binary_double;
    if (has("NVARCHAR2"))
        return column_kind::national_text;
    if (has("VARCHAR2"))
        return column_kind::text;
    if (has("NCHAR"))
        return column_kind::national_text;
    if (has("CHAR"))
        return column_kind::text;
    if (has("DATE"))
        return column_kind::date;
    if (has("NUMBER") || has("FLOAT"))
        return column_kind::number;
    if (has("LONG RAW"))
        return column_kind::long_raw;
    if (has("LONG"))
        return column_kind::long_text;
    if (has("NCLOB"))
        return column_kind::nclob;
    if (has("CLOB"))
        return column_kind::clob;
    if (has("BLOB"))
        return column_kind::blob;
    if (has("ROWID"))
        return column_kind::rowid;
    if (has("RAW"))
        return column_kind::raw;
    // "TIMESTAMP WITH LOCAL TIME ZONE" contains "TIME ZONE" but also "LOCAL", so it is a plain
    // timestamp kind, and describe then gives it the local type word.
    if (has("TIMESTAMP"))
        return has("TIME ZONE") && !has("LOCAL") ? column_kind::timestamp_tz
                                                 : column_kind::timestamp;
    return column_kind::other;
}

// Maps each kind to the type and length words of the column header. For example, NUMBER gives 22,
// DATE gives 7 and "VARCHAR2(30 BYTE)" gives varchar with 30. The fixture's own header values
// replace these at the end.
classic_dump_encoder::column_info classic_dump_encoder::describe(const fixture_column& c) const {
    column_info info;
    info.kind = classify(c.type);
    const std::string t = upper(c.type);
    const int family = m_options.version.family();
    switch (info.kind) {
        case column_kind::number:
            info.header_type = k_type_number;
            info.header_length = 22;
            break;
        case column_kind::binary_float:
            info.header_type = k_type_binary_float;
            info.header_length = ora_fmt::binary_float_bytes;
            break;
        case column_kind::binary_double:
            info.header_type = k_type_binary_double;
            info.header_length = ora_fmt::binary_double_bytes;
            break;
        case column_kind::text:
            info.header_type =
                t.find("VARCHAR") != std::string::npos ? k_type_varchar : k_type_char;
            // A CHAR without a length counts as 1.
            info.header_length = static_cast<uint16_t>(declared_length(t, 1));
            break;
        case column_kind::national_text:
            info.national = true;
            info.header_type =
                t.find("NVARCHAR2") != std::string::npos ? k_type_varchar : k_type_char;
            // National lengths are doubled: NCHAR(5) gets a header length of 10.
            info.header_length = static_cast<uint16_t>(2 * declared_length(t, 1));
            break;
        case column_kind::date:
            info.header_type = k_type_date;
            info.header_length = 7;
            break;
        case column_kind::timestamp:
            info.header_type =
                t.find("LOCAL") != std::string::npos ? k_type_timestamp_ltz : k_type_timestamp;
            info.header_length = 11;
            break;
        case column_kind::timestamp_tz:
            info.header_type = k_type_timestamp_tz;
            info.header_length = 13;
            break;
        case column_kind::raw:
            info.header_type = k_type_raw;
            info.header_length = static_cast<uint16_t>(declared_length(t, 1));
            break;
        // LONG and LONG RAW set no length here. It stays at column_info's default unless the
        // fixture gives one.
        case column_kind::long_text:
            info.header_type = k_type_long;
            break;
        case column_kind::long_raw:
            info.header_type = k_type_long_raw;
            break;
        case column_kind::nclob:
            info.national = true;
            [[fallthrough]];
        case column_kind::clob:
            info.lob = true;
            info.header_type = k_type_clob;
            // The LOB header length depends on the version: family 8 gives 28, major 12 and later
            // give 72, and every other version gives 64.
            info.header_length = family == 8 ? 28 : m_options.version.major >= 12 ? 72 : 64;
            break;
        case column_kind::blob:
            info.lob = true;
            info.header_type = k_type_blob;
            info.header_length = family == 8 ? 28 : m_options.version.major >= 12 ? 72 : 64;
            break;
        case column_kind::rowid:
            // UROWID is found by substring because classify files it under rowid; it gets the type
            // 208 and a length of 4000 instead of 10.
            info.header_type = t.find("UROWID") != std::string::npos ? k_type_urowid : k_type_rowid;
            info.header_length = t.find("UROWID") != std::string::npos ? 4000 : 10;
            break;
        case column_kind::other:
            info.header_type = k_type_varchar;
            info.header_length = 0;
            break;
        case column_kind::object: {
            info.header_type = ora_fmt::type_object;
            info.header_length = 0;
            // The header names the type's owner and name: "OWNER"."T", or "T" of the exporting
            // user (MDSYS for the spatial types, SYS for XMLTYPE).
            std::string text = c.type;
            // For "\"HR\".\"ADDRESS_T\"" the quote-dot-quote is found at 3, so the owner is HR and
            // the text left is "\"ADDRESS_T\"". The outer quotes are stripped next, and
            // "SYS.XMLTYPE" is split at its bare dot instead.
            const size_t dot = text.find("\".\"");
            if (dot != std::string::npos) {
                info.type_owner = text.substr(1, dot - 1);
                text = text.substr(dot + 2);
            }
            if (!text.empty() && text.front() == '"')
                text = text.substr(1, text.size() - 2);
            const size_t bare_dot = text.find('.');
            if (bare_dot != std::string::npos) {
                info.type_owner = text.substr(0, bare_dot);
                text = text.substr(bare_dot + 1);
            }
            info.type_name = text;
            if (info.type_owner.empty()) {
                info.type_owner = text == "SDO_GEOMETRY"     ? "MDSYS"
                                  : upper(text) == "XMLTYPE" ? "SYS"
                                                             : session_text(m_options.user);
            }
            break;
        }
    }
    // Negative fixture values mean not set. Zero or more replaces the derived word, so a test can
    // write header words that no type text would produce.
    if (c.header_type >= 0)
        info.header_type = static_cast<uint16_t>(c.header_type);
    if (c.header_length >= 0)
        info.header_length = static_cast<uint16_t>(c.header_length);
    return info;
}

// Both variants begin with two spaces. write_constraint drops one of them after USING INDEX, while
// write_index keeps both after the closing parenthesis.
std::string classic_dump_encoder::storage_clause(bool index) const {
    const int major = m_options.version.major;
    std::string s = index ? "  PCTFREE 10 INITRANS 2 MAXTRANS 255"
                          : "  PCTFREE 10 PCTUSED 40 INITRANS 1 MAXTRANS 255";
    if (major == 8 && !index)
        s += " LOGGING";
    if (major <= 8)
        s += " STORAGE(INITIAL 10240 NEXT 10240 MINEXTENTS 1 MAXEXTENTS 121 PCTINCREASE 50 "
             "FREELISTS 1 FREELIST GROUPS 1" +
             std::string(major == 8 ? " BUFFER_POOL DEFAULT)" : ")");
    else
        s += " STORAGE(INITIAL 65536 NEXT 1048576 MINEXTENTS 1 FREELISTS 1 FREELIST GROUPS 1 "
             "BUFFER_POOL DEFAULT)";
    return s;
}

// Resets every per-table buffer. m_order holds the column indices in the order that the INSERT and
// the rows write them. m_scratch and m_lob_scratch hold the bytes that the cells in m_cells point
// to, so they must live until write_cells has run.
void classic_dump_encoder::begin_table(const fixture_table& table) {
    TK_ASSERT(m_state == state::between_tables);
    m_table = table;
    m_info.clear();
    for (const auto& c : m_table.columns) m_info.push_back(describe(c));
    m_order = m_table.written_order();
    m_scratch.assign(m_table.columns.size(), std::string());
    m_lob_scratch.assign(m_table.columns.size(), std::string());
    m_cells.assign(m_table.columns.size(), dump_cell());
    // Foreign keys, bitmap and function-based indexes and the enabling of constraints have
    // sections of their own after the last table.
    bool later = false;
    // The whole table is copied, because finish needs its name, constraints and indexes after this
    // table's own section is gone.
    for (const auto& k : m_table.constraints) {
        later = later || k.type == fixture_constraint::kind::foreign_key ||
                k.type == fixture_constraint::kind::check;
    }
    for (const auto& ix : m_table.indexes) later = later || ix.bitmap || !ix.expression.empty();
    if (later) m_later_tables.push_back(m_table);
    // table_line is taken before the TABLE line and create_line after any foreign types, so a test
    // can find each one.
    if (m_layout) {
        m_layout->tables.emplace_back();
        m_layout->tables.back().name = m_table.name;
        m_layout->tables.back().table_line = position();
    }
    put("TABLE " + quoted(m_table.name) + "\n");
    for (const std::string& type : m_table.foreign_types) write_foreign_type(type);
    if (m_layout)
        m_layout->tables.back().create_line = position();
    // An override replaces the whole CREATE TABLE line, with no storage or LOB clauses added, so
    // tests can write statements the builder below would not.
    if (!m_table.create_line_override.empty()) {
        put(m_table.create_line_override + "\n");
    } else {
        std::string line = "CREATE TABLE " + quoted(m_table.name) + " (";
        bool first = true;
        for (const auto& c : m_table.columns) {
            if (!first)
                line += ", ";
            first = false;
            line += quoted(c.name) + " " + c.type;
            if (!c.attributes.empty())
                line += " " + c.attributes;
        }
        for (const auto& piece : m_table.extra_pieces) {
            if (!first)
                line += ", ";
            first = false;
            line += piece;
        }
        line += ")";
        if (m_table.index_organized)
            line += " ORGANIZATION INDEX ";
        line += storage_clause(false);
        if (!m_table.tablespace.empty())
            line += " TABLESPACE " + quoted(m_table.tablespace);
        if (m_options.version.major >= 9)
            line += " LOGGING";
        if (m_options.version.major >= 11)
            line += " NOCOMPRESS";
        // From version 9 each LOB column gets its own storage clause, in the same order as the
        // columns.
        for (size_t i = 0; i < m_table.columns.size(); ++i) {
            if (!m_info[i].lob || m_options.version.major < 9)
                continue;
            line += " LOB (" + quoted(m_table.columns[i].name) + ") STORE AS BASICFILE  (";
            if (!m_table.tablespace.empty())
                line += "TABLESPACE " + quoted(m_table.tablespace);
            line +=
                " ENABLE STORAGE IN ROW CHUNK 8192 RETENTION  NOCACHE LOGGING  STORAGE(INITIAL "
                "65536 NEXT 1048576 MINEXTENTS 1 FREELISTS 1 FREELIST GROUPS 1 BUFFER_POOL "
                "DEFAULT))";
        }
        put(line + "\n");
    }
    // Defaults follow as exp writes them: a line, then the statement with its length.
    for (const auto& c : m_table.columns) {
        if (c.default_text.empty())
            continue;
        put("ALTER TABLE " + quoted(m_table.name) + " MODIFY DEFAULT\n");
        // The statement goes as a little-endian length word followed by its text, with no line end
        // inside the counted bytes.
        put_counted("ALTER TABLE " + quoted(m_table.name) + " MODIFY (" + quoted(c.name) +
                    " DEFAULT " + c.default_text + ")");
        put("\n");
    }
    m_state = state::in_table;
}

// The binds are numbered :1 to :n in the written order. no_lob_tail is passed on to the column
// header, and for most versions it also becomes the block flag that decides whether rows get a
// trailer.
void classic_dump_encoder::begin_block(uint16_t no_lob_tail) {
    TK_ASSERT(m_state == state::in_table);
    if (m_layout) {
        m_layout->tables.back().blocks.emplace_back();
        m_layout->tables.back().blocks.back().insert_line = position();
    }
    std::string line = "INSERT INTO " + quoted(m_table.name) + " (";
    std::string binds;
    for (size_t i = 0; i < m_order.size(); ++i) {
        if (i) {
            line += ", ";
            binds += ", ";
        }
        line += quoted(m_table.columns[m_order[i]].name);
        binds += ":" + std::to_string(i + 1);
    }
    put(line + ") VALUES (" + binds + ")\n");
    if (m_layout)
        m_layout->tables.back().blocks.back().column_header = position();
    write_column_header(no_lob_tail);
    if (m_layout)
        m_layout->tables.back().blocks.back().first_row = position();
    m_state = state::in_block;
}

// Writes the column count, then the type and length words of each column. Family 7 stops there,
// after the optional zero block for its extra type. Otherwise an object section or a LOB-count
// word, a flag word and LOB name entries follow. The block flag is set here on every path.
void classic_dump_encoder::write_column_header(uint16_t no_lob_tail) {
    const export_version& v = m_options.version;
    const int family = v.family();
    put_word(static_cast<uint16_t>(m_order.size()));
    bool any_lob = false;
    bool v7_extra = false;
    for (size_t idx : m_order) {
        const column_info& info = m_info[idx];
        put_word(info.header_type);
        put_word(info.header_length);
        any_lob = any_lob || info.lob;
        if (family == 7) {
            v7_extra = v7_extra || info.header_type == k_type_v7_extra;
            continue;
        }
        // VARCHAR and CHAR columns, and CLOB columns from family 9 on, carry a character set id
        // and a form. An NVARCHAR2 column, for example, gets the national set and form 2.
        const bool charset_word = info.header_type == k_type_varchar ||
                                  info.header_type == k_type_char ||
                                  (family >= 9 && info.header_type == k_type_clob);
        if (charset_word) {
            // The column's character set (little-endian) and its form: 1 database, 2 national.
            put_word(info.national ? m_options.national_charset : m_options.database_charset);
            put_word(info.national ? 2 : 1);
        }
    }
    if (family == 7) {
        if (v7_extra)
            put(std::string(ora_fmt::v7_extra_bytes, '\0'));
        m_block_flag = 0;
        return;
    }
    bool any_object = false;
    for (size_t idx : m_order)
        any_object = any_object || m_info[idx].header_type == ora_fmt::type_object;
    if (any_object) {
        // With an object column every column has an entry, and the flag word comes last: an
        // ordinary column a word, a length byte and its LOB name (or nothing), an object column
        // the type's owner and name and its own name, each with its length byte.
        put_word(static_cast<uint16_t>(m_order.size()));
        for (size_t idx : m_order) {
            const column_info& info = m_info[idx];
            if (info.header_type == ora_fmt::type_object) {
                for (const std::string& name :
                     {info.type_owner, info.type_name, session_text(m_table.columns[idx].name)}) {
                    put(std::string(1, static_cast<char>(name.size())) + name);
                }
            } else {
                const std::string name =
                    info.lob ? session_text(m_table.columns[idx].name) : std::string();
                put(std::string(2, '\0') + std::string(1, static_cast<char>(name.size())) + name);
            }
        }
        put_word(no_lob_tail);
        m_block_flag = no_lob_tail;
        return;
    }
    // The LOB word holds the column count when any column is a LOB and 0 otherwise. Versions
    // without a flag word take the block flag from rows_without_trailer: 1 when rows have no
    // trailer, 0 when they have one.
    put_word(any_lob ? static_cast<uint16_t>(m_order.size()) : 0);
    if (v.header_without_flag()) {
        m_block_flag = v.rows_without_trailer() ? 1 : 0;
    } else {
        put_word(no_lob_tail);
        m_block_flag = no_lob_tail;
    }
    if (any_lob) {
        // One entry per column: a length byte c and c + 2 bytes; LOB columns carry their names.
        for (size_t idx : m_order) {
            if (m_info[idx].lob) {
                std::string name = session_text(m_table.columns[idx].name);
                put(std::string(1, static_cast<char>(name.size())) + name + std::string(2, '\0'));
            } else {
                put(std::string(3, '\0'));
            }
        }
    }
}

void classic_dump_encoder::write_foreign_type(const std::string& type) {
    // The binary descriptor holds line ends, and here also text that reads as a TABLE section
    // and a CREATE TABLE statement, which only its length keeps from being taken for one.
    static const std::string descriptor = std::string("\x00\x00\x00\x00\x1e&\x01\x00\n", 9) +
                                          "TABLE \"NOT_A_TABLE\"\nCREATE TABLE \"NOT_A_TABLE\" "
                                          "(\"X\" NUMBER)\n" +
                                          std::string("\x06\x00\x81\x00\x07", 5);
    // The two quoted strings are fixed text, the same for every foreign type.
    put("FOREIGNTYPE " + type +
        " \"3796C48378FC407AE03400400B407D5F\" \"21CCAF1CFF583D8F7455B3BDDC62F34115\"\n");
    // A little-endian length word comes before the descriptor; the reader has to skip that many
    // bytes rather than read lines.
    put_word(static_cast<uint16_t>(descriptor.size()));
    put(descriptor);
    put("\n");
}

// Writes full chunks, each with its length word, then a word for the rest. Size 10 in chunks of 4
// gives 4,4 bytes,4,4 bytes,2,2 bytes, plus a final 0 when long_terminator is set. Size 8 gives
// 4,4,4,4,0, where the zero rest word itself ends it. Empty data or a zero chunk size fails the
// assertion.
void classic_dump_encoder::write_chunks(const uint8_t* data, size_t size, uint16_t chunk,
                                        bool long_terminator) {
    TK_ASSERT(chunk > 0 && size > 0);
    const size_t full = size / chunk;
    const size_t rest = size % chunk;
    if (full == 0) {
        // A single chunk: a second length must differ from the first, so a zero length ends it.
        put_word(static_cast<uint16_t>(size));
        put(data, size);
        put_word(0);
        return;
    }
    for (size_t i = 0; i < full; ++i) {
        put_word(chunk);
        put(data + i * chunk, chunk);
    }
    put_word(static_cast<uint16_t>(rest));
    if (rest == 0)
        return;
    put(data + full * chunk, rest);
    if (long_terminator)
        put_word(0);
}

// A plain entry is a length word and the bytes. The size must fit in 16 bits and must not equal a
// chunk marker that the version reads as one.
void classic_dump_encoder::write_lob_entry(const dump_cell& cell, bool /*clob*/) {
    const size_t size = cell.lob_size;
    switch (cell.lob_form) {
        case lob_layout::plain:
            // 0xFFFA always starts a chunked entry; 0xFFFC does so from version 8 on.
            TK_ASSERT(size <= 0xFFFF && size != k_lob_fffa &&
                      (size != k_lob_fffc || m_options.version.family() < 8));
            put_word(static_cast<uint16_t>(size));
            put(cell.lob_data, size);
            break;
        case lob_layout::fffc: {
            TK_ASSERT(m_options.version.family() >= 8);
            put_word(k_lob_fffc);
            // Eight bytes of LOB header: the data length, big-endian.
            uint8_t header[8];
            // Byte i takes bits 56 - 8i and down, so a size of 300 ends in 01 2C.
            for (int i = 0; i < 8; ++i)
                header[i] = static_cast<uint8_t>((static_cast<uint64_t>(size) >> (56 - 8 * i)));
            put(header, 8);
            write_chunks(cell.lob_data, size, cell.lob_chunk_length, false);
            break;
        }
        // The marker is written lob_fffa_words + 1 times, followed by the word 0x0008 and two zero
        // bytes per extra marker; two extra words, for example, add four zero bytes before the
        // chunks.
        case lob_layout::fffa:
            put_word(k_lob_fffa);
            for (int i = 0; i < cell.lob_fffa_words; ++i) put_word(k_lob_fffa);
            put_word(0x0008);
            put(std::string(2 * static_cast<size_t>(cell.lob_fffa_words), '\0'));
            write_chunks(cell.lob_data, size, cell.lob_chunk_length, false);
            break;
    }
}

// Clears the cell and both buffers, then copies the value's overrides into the cell. The cell
// points into out and lob_out, so they must not be changed or reallocated before the row is
// written. A null value returns with only the null flag and those overrides set.
void classic_dump_encoder::encode_value(const fixture_value& value, size_t column, std::string& out,
                                        std::string& lob_out, dump_cell& cell) const {
    const column_info& info = m_info[column];
    cell = dump_cell();
    out.clear();
    lob_out.clear();
    if (value.length_word)
        cell.length_word = *value.length_word;
    cell.chunk_length = value.chunk_length;
    cell.lob_form = value.lob_form;
    cell.lob_chunk_length = value.lob_chunk_length;
    cell.lob_fffa_words = value.lob_fffa_words;
    const uint16_t charset =
        info.national ? m_options.national_charset : m_options.database_charset;
    auto as_string = [](const std::vector<uint8_t>& v) {
        return std::string(reinterpret_cast<const char*>(v.data()), v.size());
    };
    switch (value.type) {
        case fixture_value::kind::null:
            cell.null = true;
            return;
        case fixture_value::kind::encoded:
            out = as_string(value.data);
            break;
        case fixture_value::kind::number:
            out = as_string(ora_number_bytes(value.decimal));
            break;
        case fixture_value::kind::floating:
            TK_ASSERT(info.kind == column_kind::binary_float ||
                      info.kind == column_kind::binary_double);
            out = as_string(info.kind == column_kind::binary_float
                                ? ora_binary_float_bytes(static_cast<float>(value.real))
                                : ora_binary_double_bytes(value.real));
            break;
        case fixture_value::kind::text:
            if (info.lob) {
                // CLOB data of a varying-width Unicode set is stored as big-endian UTF-16.
                lob_out = ora_charset_is_unicode(charset) ? ora_encode_text(value.chars, 2000)
                                                          : ora_encode_text(value.chars, charset);
            } else {
                out = ora_encode_text(value.chars, charset);
            }
            break;
        case fixture_value::kind::bytes:
            (info.lob ? lob_out : out) = as_string(value.data);
            break;
        case fixture_value::kind::moment:
            // Zone data wins. Otherwise the timestamp flag, or a column of timestamp kind, gives
            // timestamp bytes, so a moment written to a DATE column gets date bytes.
            if (value.with_zone)
                out = as_string(ora_timestamp_tz_bytes(value.when, value.tz_hour, value.tz_minute));
            else if (value.timestamp_value || info.kind == column_kind::timestamp)
                out = as_string(ora_timestamp_bytes(value.when));
            else
                out = as_string(ora_date_bytes(value.when));
            break;
    }
    // A LOB column leaves data null unless the value is given already encoded. write_cells then
    // makes a locator for the row, and the LOB entry carries lob_out, which is empty for encoded
    // values.
    const bool in_row_given = !info.lob || value.type == fixture_value::kind::encoded;
    if (in_row_given) {
        cell.data = reinterpret_cast<const uint8_t*>(out.data());
        cell.size = out.size();
    }
    if (info.lob) {
        cell.lob_data = reinterpret_cast<const uint8_t*>(lob_out.data());
        cell.lob_size = lob_out.size();
    }
}

// values follow the table's column order, not the written order; write_cells reorders them through
// m_order.
void classic_dump_encoder::write_row(const std::vector<fixture_value>& values) {
    TK_ASSERT(m_state == state::in_block);
    TK_ASSERT(values.size() == m_table.columns.size());
    for (size_t i = 0; i < values.size(); ++i)
        encode_value(values[i], i, m_scratch[i], m_lob_scratch[i], m_cells[i]);
    write_cells(m_cells.data(), m_cells.size());
}

// Walks the columns in written order, writing for each a length word and its bytes, with nulls,
// chunked LONG data and LOB locators handled on the way. The trailer follows, and then one entry
// for each non-null LOB cell. With a layout, every length word, the trailer and each LOB entry are
// recorded per row.
void classic_dump_encoder::write_cells(const dump_cell* cells, size_t count) {
    TK_ASSERT(m_state == state::in_block);
    TK_ASSERT(count == m_table.columns.size());
    const int family = m_options.version.family();
    row_layout* r = nullptr;
    if (m_layout) {
        m_layout->tables.back().blocks.back().rows.emplace_back();
        r = &m_layout->tables.back().blocks.back().rows.back();
        r->start = position();
        r->length_words.assign(count, 0);
    }
    ++m_row_number;
    size_t lob_count = 0;
    for (size_t idx : m_order) {
        const dump_cell& cell = cells[idx];
        const column_info& info = m_info[idx];
        if (r)
            r->length_words[idx] = position();
        if (cell.null) {
            // A null cell writes only k_null, or the override word, and no bytes; it also adds
            // nothing to lob_count and gets no LOB entry.
            put_word(cell.length_word >= 0 ? static_cast<uint16_t>(cell.length_word) : k_null);
            continue;
        }
        const bool long_column =
            info.kind == column_kind::long_text || info.kind == column_kind::long_raw;
        if (long_column && cell.chunk_length) {
            // The chunk length is capped at 0x7FFF, and the value is split through write_chunks
            // with the zero terminator that LONG data needs.
            TK_ASSERT(cell.chunk_length <= 0x7FFF);
            put_word(cell.length_word >= 0 ? static_cast<uint16_t>(cell.length_word) : k_chunked);
            write_chunks(cell.data, cell.size, cell.chunk_length, true);
            continue;
        }
        const uint8_t* data = cell.data;
        size_t size = cell.size;
        if (info.lob) {
            ++lob_count;
            if (!data) {
                // A locator like the ones exp writes: a big-endian length, then opaque bytes.
                const bool clob = info.kind != column_kind::blob;
                // CLOB and NCLOB locators are 102 bytes and BLOB locators 114. Byte 1 holds the
                // size minus the two length bytes (100 or 112), and bytes 20 to 23 carry the row
                // number big-endian, so row 258 gives 00 00 01 02.
                m_locator.assign(clob ? 102 : 114, 0);
                m_locator[1] = static_cast<uint8_t>(m_locator.size() - 2);
                const uint8_t lead[] = {0x00, 0x01, 0x02, 0x0c, 0x08, 0x00, 0x00, 0x01};
                std::copy(std::begin(lead), std::end(lead), m_locator.begin() + 2);
                if (!clob)
                    m_locator[4] = 0x01;
                for (int i = 0; i < 4; ++i)
                    m_locator[20 + i] = static_cast<uint8_t>(m_row_number >> (24 - 8 * i));
                data = m_locator.data();
                size = m_locator.size();
            }
        }
        // Without an override, the length must stay below k_chunked. A test that wants any other
        // word has to set length_word.
        TK_ASSERT(cell.length_word >= 0 || size < k_chunked);
        put_word(cell.length_word >= 0 ? static_cast<uint16_t>(cell.length_word)
                                       : static_cast<uint16_t>(size));
        put(data, size);
    }
    // Family 7 writes the zero trailer only for rows without LOB data; otherwise lob_count goes
    // before each entry further down. Later families write a trailer only when the version has one
    // and the block flag is 0.
    const bool trailer =
        family == 7 || (!m_options.version.rows_without_trailer() && m_block_flag == 0);
    if (family == 7) {
        // Version 7: the trailer when the row has no LOB data, else two bytes before each entry.
        if (lob_count == 0) {
            if (r)
                r->trailer = position();
            put_word(0);
        }
    } else if (trailer) {
        // The trailer counts the LOB entries that follow the row.
        if (r)
            r->trailer = position();
        put_word(static_cast<uint16_t>(lob_count));
    }
    for (size_t idx : m_order) {
        const dump_cell& cell = cells[idx];
        if (!m_info[idx].lob || cell.null)
            continue;
        if (r)
            r->lob_entries.push_back(position());
        if (family == 7) {
            TK_ASSERT(cell.lob_form != lob_layout::fffc);
            put_word(static_cast<uint16_t>(lob_count));
        }
        write_lob_entry(cell, m_info[idx].kind != column_kind::blob);
    }
    if (r)
        r->end = position();
}

// Closes the block and returns to in_table, so either another INSERT block or end_table can
// follow.
void classic_dump_encoder::end_block() {
    TK_ASSERT(m_state == state::in_block);
    if (m_layout)
        m_layout->tables.back().blocks.back().end_marker = position();
    put_word(k_end_of_table);
    put("\n");
    m_state = state::in_table;
}

void classic_dump_encoder::write_constraint(const fixture_constraint& k) {
    std::string line = "ALTER TABLE " + quoted(m_table.name) + " ADD ";
    auto column_list = [&](const std::vector<std::u16string>& cols) {
        std::string s = "(";
        for (size_t i = 0; i < cols.size(); ++i) s += (i ? "," : "") + quoted(cols[i]);
        return s + ")";
    };
    // Foreign keys and checks end with this state word. The primary key and unique forms end with
    // their own LOGGING ENABLE instead.
    const char* state = k.disabled ? " DISABLE" : " ENABLE NOVALIDATE";
    switch (k.type) {
        case fixture_constraint::kind::primary_key:
        case fixture_constraint::kind::unique:
            // This adds a second space after ADD, so the line reads "ADD  CONSTRAINT" or "ADD
            // PRIMARY KEY".
            line += " ";
            if (!k.name.empty())
                line += "CONSTRAINT " + quoted(k.name) + " ";
            line += k.type == fixture_constraint::kind::unique ? "UNIQUE " : "PRIMARY KEY ";
            // Without columns, the trailing space is dropped and the line ends after the keyword,
            // with no index clause and no state.
            if (k.without_columns) {
                line.pop_back();
                break;
            }
            line += column_list(k.columns) + " USING INDEX" + storage_clause(true).substr(1);
            if (!m_table.tablespace.empty())
                line += " TABLESPACE " + quoted(m_table.tablespace);
            line += " LOGGING ENABLE ";
            break;
        case fixture_constraint::kind::check: {
            // CALTER TABLE, then the statement in pieces as exp cuts it.
            put("CALTER TABLE\n");
            // The check is written as counted pieces: a marker word, then each piece as a length
            // word and text, then a zero word. For example: "ALTER TABLE \"T\" ADD", " CONSTRAINT
            // \"C\"", " CHECK (", the text, ")", the state.
            put_word(0xFFFD);
            std::vector<std::string> pieces = {"ALTER TABLE " + quoted(m_table.name) + " ADD"};
            if (!k.name.empty())
                pieces.push_back(" CONSTRAINT " + quoted(k.name));
            pieces.insert(pieces.end(), {" CHECK (", k.check_text, ")", state});
            for (const std::string& piece : pieces) {
                put_word(static_cast<uint16_t>(piece.size()));
                put(piece);
            }
            put_word(0);
            put("\n");
            return;
        }
        case fixture_constraint::kind::foreign_key:
            // The name is always quoted here, even an empty one, so a foreign key fixture needs a
            // name.
            line += "CONSTRAINT " + quoted(k.name) + " FOREIGN KEY " + column_list(k.columns) +
                    " REFERENCES " + quoted(k.referenced_table) + " " +
                    column_list(k.referenced_columns);
            if (!k.on_delete.empty())
                line += " ON DELETE " + k.on_delete;
            line += state;
            break;
    }
    put(line + "\n");
}

// The length is cut to 16 bits, so text of 65536 bytes or more gets a wrong count.
void classic_dump_encoder::put_counted(std::string_view text) {
    put_word(static_cast<uint16_t>(text.size()));
    put(text);
}

void classic_dump_encoder::write_comment(const std::string& target, std::u16string_view text) {
    std::string literal = "'";
    // Quotes are doubled after encoding, so "it's" becomes 'it''s'.
    for (char c : session_text(text)) {
        literal.push_back(c);
        if (c == '\'')
            literal.push_back('\'');
    }
    put("COMMENT ON " + target + " IS \n");
    put_counted(literal + "'");
    put("\n");
}

void classic_dump_encoder::write_index(const fixture_index& ix) {
    std::string line = std::string("CREATE ") + (ix.unique ? "UNIQUE " : "") +
                       (ix.bitmap ? "BITMAP " : "") + "INDEX " + quoted(ix.name) + " ON " +
                       quoted(m_table.name) + " (";
    if (!ix.expression.empty()) {
        line += ix.expression + " ";
    } else {
        // Each column is followed by a space, so two columns give ("A" , "B" ).
        for (size_t i = 0; i < ix.columns.size(); ++i)
            line += (i ? ", " : "") + quoted(ix.columns[i]) + " ";
    }
    line += ")";
    // A spatial index gets no storage clause, no tablespace and no LOGGING.
    if (ix.spatial) {
        // A domain index: its type and parameters instead of storage.
        put(line + " INDEXTYPE IS \"MDSYS\".\"SPATIAL_INDEX\" PARAMETERS ('SDO_INDX_DIMS=2')\n");
        return;
    }
    line += storage_clause(true);
    if (!m_table.tablespace.empty())
        line += " TABLESPACE " + quoted(m_table.tablespace);
    put(line + " LOGGING\n");
}

// Writes the ordinary indexes and every constraint except foreign keys, the statistics statement
// from version 10 on, and the table and column comments. It then closes the table's layout entry.
// Foreign keys and bitmap or expression indexes wait for finish.
void classic_dump_encoder::end_table() {
    TK_ASSERT(m_state == state::in_table);
    for (const auto& ix : m_table.indexes)
        if (!ix.bitmap && ix.expression.empty())
            write_index(ix);
    for (const auto& k : m_table.constraints)
        if (k.type != fixture_constraint::kind::foreign_key)
            write_constraint(k);
    if (m_options.version.major >= 10) {
        // Statistics as exp writes them: a line naming the table, then a length-prefixed
        // statement.
        std::string stmt = "BEGIN  DBMS_STATS.SET_TABLE_STATS(NULL,'" + quoted(m_table.name) +
                           "',NULL,NULL,NULL," + std::to_string(m_table.row_count()) +
                           ",5,20,6); END;";
        put("ANALSTATS TS " + quoted(m_table.name) + "\n");
        put_word(static_cast<uint16_t>(stmt.size()));
        put(stmt + "\n");
    }
    if (!m_table.comment.empty())
        write_comment("TABLE " + quoted(m_table.name), m_table.comment);
    for (const auto& c : m_table.columns)
        if (!c.comment.empty())
            write_comment("COLUMN " + quoted(m_table.name) + "." + quoted(c.name), c.comment);
    if (m_layout)
        m_layout->tables.back().end = position();
    ++m_tables_written;
    m_state = state::between_tables;
}

// ENDTABLE closes the last table only if one was written. Three later sections follow, each opened
// by metrics lines from version 10 on: foreign keys, then bitmap and expression indexes, then the
// enabling of named, enabled checks and foreign keys. EXIT twice ends the dump.
void classic_dump_encoder::finish() {
    TK_ASSERT(m_state == state::between_tables);
    const bool metrics = m_options.version.major >= 10;
    if (m_tables_written)
        put("ENDTABLE\n");
    if (metrics)
        put("METRICEU 12\nMETRICSUreferential integrity constraints\n");
    // Each section names its table again: TABLE "T", the statements, ENDTABLE.
    for (const auto& t : m_later_tables) {
        // m_table is set again because write_constraint and write_index take the table name from
        // it.
        m_table = t;
        bool any = false;
        for (const auto& k : t.constraints) {
            if (k.type != fixture_constraint::kind::foreign_key)
                continue;
            if (!any)
                put("TABLE " + quoted(t.name) + "\n");
            any = true;
            write_constraint(k);
        }
        if (any)
            put("ENDTABLE\n");
    }
    if (metrics)
        put("METRICEU 13\nMETRICSUbitmap, functional and extensible indexes\n");
    for (const auto& t : m_later_tables) {
        m_table = t;
        bool any = false;
        for (const auto& ix : t.indexes) {
            if (!ix.bitmap && ix.expression.empty())
                continue;
            if (!any)
                put("TABLE " + quoted(t.name) + "\n");
            any = true;
            write_index(ix);
        }
        if (any)
            put("ENDTABLE\n");
    }
    if (metrics)
        put("METRICEU 14\nMETRICSUEnable enforce constraints \n");
    for (const auto& t : m_later_tables) {
        for (const auto& k : t.constraints) {
            if (k.disabled || k.name.empty() ||
                (k.type != fixture_constraint::kind::check &&
                 k.type != fixture_constraint::kind::foreign_key)) {
                continue;
            }
            put("TABLE " + quoted(t.name) + "\nALTER TABLE " + quoted(t.name) +
                " ENABLE CONSTRAINT " + quoted(k.name) + "\nENDTABLE\n");
        }
    }
    if (metrics)
        put("METRICEU 15\nMETRICEUG0\n");
    put("EXIT\nEXIT\n");
    if (m_options.pad_end) {
        // With pad_end the file grows to a whole number of buffers: a buffer of 8192 and a
        // position of 20000 leave a rest of 3616, so 4576 zeros follow.
        const uint64_t rest = position() % m_options.buffer_size;
        if (rest)
            put(std::string(m_options.buffer_size - rest, '\0'));
    }
    if (m_layout)
        m_layout->size = position();
    m_state = state::finished;
}

// The bytes go straight to the sink with no state change, so a test can add them anywhere before
// finish, even inside a block or a row.
void classic_dump_encoder::write_raw(std::string_view bytes) {
    TK_ASSERT(m_state != state::finished);
    put(bytes);
}

namespace classic_objects {

namespace {

// The low 16 bits, little-endian, in the same form as put_word.
std::string word(size_t value) {
    return std::string{static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

// FD FF, then each piece with its length, then a zero length.
std::string pieces(const std::vector<std::string>& parts) {
    std::string out = word(0xFFFD);
    for (const std::string& p : parts) out += word(p.size()) + p;
    return out + word(0);
}

}  // namespace

// The name is quoted as given and is not converted to any character set.
std::string sequence(const std::string& name) {
    return "CREATE SEQUENCE \"" + name +
           "\" MINVALUE 1 MAXVALUE 9999999999 INCREMENT BY 1 START WITH 1 NOCACHE NOORDER "
           "NOCYCLE\n";
}

// The columns are joined by commas with no spaces, and the query follows as a length word, the
// text and a zero word.
std::string view(const std::string& name, const std::vector<std::string>& columns,
                 const std::string& query) {
    std::string out = "CREATE VIEW \"" + name + "\" (";
    for (size_t i = 0; i < columns.size(); ++i) out += (i ? ",\"" : "\"") + columns[i] + "\"";
    return out + ") AS \n" + word(query.size()) + query + word(0) + "\n";
}

// The first piece is "CREATE " and each source line follows as its own piece ending in a line end.
// Two ALTER SESSION lines come before and after the statement.
std::string stored_code(const std::string& kind, const std::string& name,
                        const std::vector<std::string>& lines) {
    std::vector<std::string> parts = {"CREATE "};
    for (const std::string& l : lines) parts.push_back(l + "\n");
    return "ALTER SESSION SET \"_LOAD_WITHOUT_COMPILE\" = PLSQL\nCREATE FORMAT71 " + kind + " \"" +
           name + "\" \n" + pieces(parts) +
           "\nALTER SESSION SET \"_LOAD_WITHOUT_COMPILE\" = NONE\n";
}

// The trigger sits inside a TABLE … ENDTABLE section of its table, followed by an ALTER TRIGGER
// line that enables or disables it.
std::string trigger(const std::string& table, const std::string& name,
                    const std::vector<std::string>& lines, bool enabled) {
    std::vector<std::string> parts;
    for (const std::string& l : lines) parts.push_back(l + "\n");
    return "TABLE \"" + table + "\"\nCREATE FORMAT92TRIG \n" + pieces(parts) +
           "\nALTER TRIGGER \"" + name + "\"  " + (enabled ? "ENABLE" : "DISABLE") +
           "\nENDTABLE\n";
}

std::string synonym(const std::string& name, const std::string& target) {
    return "CREATE SYNONYM \"" + name + "\" FOR \"" + target + "\"\n";
}

std::string grant(const std::string& privilege, const std::string& object,
                  const std::string& grantee) {
    return "GRANT " + privilege + " ON \"" + object + "\" TO \"" + grantee + "\"\n";
}

// Two pieces: the type head with fixed TIMESTAMP and OID texts, then " AS " with the definition
// and a semicolon.
std::string collection_type(const std::string& name, const std::string& definition) {
    std::vector<std::string> parts = {"CREATE TYPE \"" + name +
                                          "\" TIMESTAMP '2020-01-01:00:00:00' "
                                          "OID '00000000000000000000000000000002' ",
                                      " AS " + definition + ";"};
    return "CREATE TYPE \n" + pieces(parts) + "\n";
}

// The head matches collection_type's apart from the fixed OID text. " AS OBJECT" and one piece per
// attribute line follow.
std::string type(const std::string& name, const std::vector<std::string>& lines) {
    std::vector<std::string> parts = {"CREATE TYPE \"" + name +
                                          "\" TIMESTAMP '2020-01-01:00:00:00' "
                                          "OID '00000000000000000000000000000001' ",
                                      " AS OBJECT\n"};
    for (const std::string& l : lines) parts.push_back(l + "\n");
    return "CREATE TYPE \n" + pieces(parts) + "\n";
}

}  // namespace classic_objects

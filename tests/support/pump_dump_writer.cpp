/*
 * Assembles byte images of Oracle Data Pump dump files from fixture tables. build_set calls
 * build_dump until the file count named in the master table matches the count the image needs,
 * then cuts the image into files that each begin with a copy of the header block. build_dump
 * writes the header, two noise blocks, an optional statistics segment, each table's data segment,
 * metadata units for indexes and comments, and last the master table, whose rows point at places
 * recorded in m_segments and m_units. Offsets kept in m_where and m_master_rows stay readable
 * through layout_of and master_row_of until the next build.
 */
#include "tests/support/pump_dump_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "dumpreader/pump/ora_pump_format.h"
#include "tests/support/oracle_value_encoding.h"
#include "toolkit/tk_exception.h"
#include "toolkit/tk_text.h"

namespace {

namespace f = ora_pump_fmt;

// Big-endian writers into bytes that already exist at `at`; the vector is not grown, so the caller
// sizes it first.
void put_be16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
    out[at] = static_cast<uint8_t>(v >> 8);
    out[at + 1] = static_cast<uint8_t>(v);
}
void put_be32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
void put_be64(std::vector<uint8_t>& out, size_t at, uint64_t v) {
    for (int i = 0; i < 8; ++i) out[at + i] = static_cast<uint8_t>(v >> (56 - 8 * i));
}
void append(std::vector<uint8_t>& out, const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }
// Appends zero bytes until the size is a multiple of `step`; a size already on a multiple gains
// nothing, and 5000 bytes padded to 4096 become 8192.
void pad_to(std::vector<uint8_t>& out, uint64_t step) {
    while (out.size() % step != 0) out.push_back(0);
}

// Escapes &, < and > in element text; every other character, quotes included, passes unchanged.
std::string xml_escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

std::string element(const char* name, const std::string& text) {
    return std::string("<") + name + ">" + xml_escape(text) + "</" + name + ">";
}
std::string element(const char* name, int value) { return element(name, std::to_string(value)); }

// Bytes that look like Oracle's compressor output: "KGC" and a deterministic noise that also holds
// a segment marker off the block boundary.
void compressed_block(std::vector<uint8_t>& out, uint32_t block_size, uint32_t seed) {
    // After the fixed prefix, linear congruential noise fills up to exactly block_size bytes, so
    // the same seed gives the same block; the segment magic then overwrites noise 100 bytes in.
    size_t start = out.size();
    append(out, "KGC\x80\x01HDR>T");
    uint32_t x = seed * 2654435761u + 12345u;
    while (out.size() - start < block_size) {
        x = x * 1103515245u + 12345u;
        out.push_back(static_cast<uint8_t>(x >> 16));
    }
    std::memcpy(out.data() + start + 100, f::segment_magic, 4);
}

std::string column_item(const pump_fixture_column& c, int position, bool full) {
    // One column entry of a table or stream description. COL_NUM is the fixture's col_num when not
    // negative, else the 1-based position; `full` adds the default, the NOT NULL constraint and
    // LOB metadata, which only the table description carries.
    std::string s = "<COL_LIST_ITEM><OBJ_NUM>4711</OBJ_NUM>";
    s += element("COL_NUM", c.col_num >= 0 ? c.col_num : position);
    s += element("INTCOL_NUM", position) + element("SEGCOL_NUM", position);
    s += "<PROPERTY>0</PROPERTY>";
    s += element("NAME", c.name) + element("TYPE_NUM", c.type_num) + element("LENGTH", c.length);
    // A negative precision leaves out PRECISION_NUM, and a scale of -1 leaves out SCALE.
    if (c.precision >= 0) s += element("PRECISION_NUM", c.precision);
    if (c.scale != -1) s += element("SCALE", c.scale);
    s += element("NOT_NULL", c.not_null);
    if (full && !c.default_text.empty()) {
        s += element("DEFLENGTH", static_cast<int>(c.default_text.size())) +
             element("DEFAULT_VAL", c.default_text);
    }
    s += element("CHARSETID", c.charset_id);
    // CHARSETFORM is 1 for a column with a character-set id and 0 for one whose id is 0.
    s += element("CHARSETFORM", c.charset_id ? 1 : 0);
    // not_null is text, and "0" is the only value that adds no constraint.
    if (full && c.not_null != "0") {
        // The column's NOT NULL constraint, with a NAME that is not the column's.
        s += "<CON><OWNER_NUM>1</OWNER_NUM>" + element("NAME", "SYS_C00" + c.name) +
             "<CONTYPE>7</CONTYPE></CON>";
    }
    if (full && c.is_lob()) {
        s += "<LOBMD><SCHEMA_OBJ>" + element("NAME", "SYS_LOB0000" + c.name) +
             "</SCHEMA_OBJ><TYPE_NUM>5</TYPE_NUM></LOBMD>";
    }
    s += "</COL_LIST_ITEM>";
    return s;
}

std::string constraint_columns(const char* list, const char* item,
                               const std::vector<std::string>& names) {
    // Lists constraint columns by name with POS_NUM counting from 1; every entry carries the same
    // CON_NUM, COL_NUM 1 and TYPE_NUM 2, so only names and positions tell them apart.
    std::string s = std::string("<") + list + ">";
    int pos = 1;
    for (const std::string& n : names) {
        s += std::string("<") + item + "><CON_NUM>9</CON_NUM>" + element("POS_NUM", pos++) +
             "<COL><OBJ_NUM>4711</OBJ_NUM><COL_NUM>1</COL_NUM>" + element("NAME", n) +
             "<TYPE_NUM>2</TYPE_NUM></COL></" + item + ">";
    }
    s += std::string("</") + list + ">";
    return s;
}

}  // namespace

pump_dump_writer::pump_dump_writer(int family, uint16_t charset_id)
    : m_family(family), m_charset(charset_id), m_version(version_of_family(family)) {}

std::string pump_dump_writer::version_of_family(int family) {
    // Families 1 to 4 and 6 map to fixed version texts; 5 and any other number take the default.
    switch (family) {
        case 1:
            return "10.02.00.05.00";
        case 2:
            return "11.01.00.07.00";
        case 3:
            return "11.02.00.00.00";
        case 4:
            return "12.01.00.02.00";
        case 6:
            return "23.06.00.00.00";
        default:
            return "12.02.00.00.00";
    }
}

void pump_dump_writer::set_job(std::string owner, std::string table) {
    m_job_owner = std::move(owner);
    m_job_table = std::move(table);
}

std::vector<uint8_t> pump_dump_writer::clob_bytes(std::u16string_view text, uint16_t charset_id) {
    std::vector<uint8_t> out;
    // For the Unicode ids each UTF-16 code unit becomes two big-endian bytes, surrogate pairs kept
    // as they are; any other id goes through ora_encode_text, which asserts the id has an
    // encoding.
    if (ora_charset_is_unicode(charset_id)) {
        for (char16_t c : text) {
            out.push_back(static_cast<uint8_t>(c >> 8));
            out.push_back(static_cast<uint8_t>(c));
        }
        return out;
    }
    std::string bytes = ora_encode_text(text, charset_id);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::string pump_dump_writer::table_description(const pump_fixture_table& t) {
    std::string s = "<?xml version=\"1.0\"?><ROWSET><ROW>\n  <TABLE_T><VERS_MAJOR>2</VERS_MAJOR>"
                    "<VERS_MINOR>5 </VERS_MINOR><OBJ_NUM>4711</OBJ_NUM><SCHEMA_OBJ>"
                    "<OBJ_NUM>4711</OBJ_NUM>";
    s += element("OWNER_NAME", t.owner) + element("NAME", t.name);
    s += "<NAMESPACE>1</NAMESPACE><TYPE_NUM>2</TYPE_NUM><TYPE_NAME>TABLE</TYPE_NAME>"
         "<OWNER_NAME2>" + xml_escape(t.owner) + "</OWNER_NAME2></SCHEMA_OBJ>"
         "<STORAGE><FILE_NUM>6</FILE_NUM><TYPE_NUM>5</TYPE_NUM></STORAGE>"
         "<TABLESPACE>" + element("NAME", "USERS") + "</TABLESPACE><CON0_LIST/>";
    // Foreign keys first, then keys and checks, then the columns, as Oracle writes them.
    std::string fks, keys;
    // Each constraint becomes one item: type 4 goes to the foreign-key list CON2_LIST with its
    // parent table and both column lists, every other type to CON1_LIST.
    for (const pump_fixture_constraint& c : t.constraints) {
        std::string item = element("NAME", c.name) + "<CON_NUM>9</CON_NUM>" +
                           element("CONTYPE", c.type);
        // A disabled constraint has no ENABLED; keys give their index's number.
        if (c.enabled) item += element("ENABLED", c.type == 2 || c.type == 3 ? 73179 : 1);
        if (!c.condition.empty()) {
            item += element("CONDLENGTH", static_cast<int>(c.condition.size())) +
                    element("CONDITION", c.condition);
        }
        // REFACT appears only when nonzero.
        if (c.refact != 0) item += element("REFACT", c.refact);
        if (c.type == 4) {
            item += "<SCHEMA_OBJ>" + element("OWNER_NAME", c.parent_owner) +
                    element("NAME", c.parent_table) + "<TYPE_NUM>2</TYPE_NUM></SCHEMA_OBJ>";
            item += constraint_columns("SRC_COL_LIST", "SRC_COL_LIST_ITEM", c.columns);
            item += constraint_columns("TGT_COL_LIST", "TGT_COL_LIST_ITEM", c.parent_columns);
            fks += "<CON2_LIST_ITEM><OWNER_NUM>1</OWNER_NUM>" + item + "</CON2_LIST_ITEM>";
        } else {
            item += constraint_columns("COL_LIST", "COL_LIST_ITEM", c.columns);
            if (c.type == 2 || c.type == 3) {
                // The constraint's index, with names of its own that must not leak out.
                item += "<IND><SCHEMA_OBJ>" + element("OWNER_NAME", t.owner) +
                        element("NAME", c.name + "_IDX") + "</SCHEMA_OBJ>" +
                        constraint_columns("COL_LIST", "COL_LIST_ITEM", {"NOT_A_KEY_COLUMN"}) +
                        "<BASE_OBJ>" + element("NAME", "OTHER") + "</BASE_OBJ></IND>";
            }
            keys += "<CON1_LIST_ITEM><OWNER_NUM>1</OWNER_NUM>" + item + "</CON1_LIST_ITEM>";
        }
    }
    // Empty constraint lists are left out entirely, while REFPAR_LEVEL always stands between them.
    if (!fks.empty()) s += "<CON2_LIST>" + fks + "</CON2_LIST>";
    s += "<REFPAR_LEVEL>0</REFPAR_LEVEL>";
    if (!keys.empty()) s += "<CON1_LIST>" + keys + "</CON1_LIST>";
    s += "<COL_LIST>";
    int pos = 1;
    // Positions count every column from 1, including columns whose values are not in the rows.
    for (const pump_fixture_column& c : t.columns) s += column_item(c, pos++, true);
    s += "</COL_LIST></TABLE_T></ROW></ROWSET>";
    return s;
}

std::string pump_dump_writer::index_document(const pump_fixture_table& t,
                                             const pump_fixture_index& index) {
    // The index's OBJ_NUM 5000 differs from the table's 4711, which BASE_OBJ at the end names
    // together with the table's owner and name.
    std::string s = "<?xml version=\"1.0\"?><ROWSET><ROW>\n  <INDEX_T><VERS_MAJOR>1</VERS_MAJOR>"
                    "<VERS_MINOR>5 </VERS_MINOR><OBJ_NUM>5000</OBJ_NUM><SCHEMA_OBJ>"
                    "<OBJ_NUM>5000</OBJ_NUM>";
    s += element("OWNER_NAME", t.owner) + element("NAME", index.name) +
         "<TYPE_NUM>1</TYPE_NUM><TYPE_NAME>INDEX</TYPE_NAME></SCHEMA_OBJ>"
         "<TS_NAME>USERS</TS_NAME><COL_LIST>";
    bool functional = false;
    int pos = 1;
    for (const std::string& part : index.parts) {
        // A part with no '(', '"' or space is a plain column name; anything else is an expression.
        // For parts {"ID", "UPPER(NAME)"} the second becomes SYS_NC00002$ with COL_NUM 0, PROPERTY
        // 196904 and the expression in DEFAULT_VAL.
        const bool column = part.find_first_of("(\" ") == std::string::npos;
        functional = functional || !column;
        s += "<COL_LIST_ITEM><OBJ_NUM>4711</OBJ_NUM>" + element("POS_NUM", pos) + "<COL>" +
             "<OBJ_NUM>4711</OBJ_NUM>" + element("COL_NUM", column ? pos : 0) +
             element("PROPERTY", column ? 0 : 196904);
        // A function-based index's part is a hidden virtual column holding the expression.
        s += element("NAME", column ? part : "SYS_NC0000" + std::to_string(pos) + "$");
        s += "<TYPE_NUM>1</TYPE_NUM>";
        if (!column) s += element("DEFAULT_VAL", part);
        s += "</COL></COL_LIST_ITEM>";
        ++pos;
    }
    // Index TYPE_NUM is 2 for bitmap and 1 otherwise; PROPERTY sets 1 for unique and 16 when any
    // part is an expression, so a unique function-based index gets 17.
    s += "</COL_LIST>" + element("TYPE_NUM", index.bitmap ? 2 : 1) + "<FLAGS>0</FLAGS>" +
         element("PROPERTY", (index.unique ? 1 : 0) | (functional ? 16 : 0)) + "<BASE_OBJ>" +
         "<OBJ_NUM>4711</OBJ_NUM>" + element("OWNER_NAME", t.owner) + element("NAME", t.name) +
         "<TYPE_NUM>2</TYPE_NUM></BASE_OBJ></INDEX_T></ROW></ROWSET>";
    return s;
}

std::string pump_dump_writer::comment_document(const pump_fixture_table& t) {
    // Gathers a table's comments into one document: the table's own with COL_NUM 0 and no COLNAME,
    // each column's with its 1-based position among all columns.
    std::string rows;
    auto row = [&t, &rows](int col_num, const std::string& column, const std::string& text) {
        rows += "<ROW>\n  <COMMENT_T><VERS_MAJOR>1</VERS_MAJOR><VERS_MINOR>0 </VERS_MINOR>"
                "<OBJ_NUM>4711</OBJ_NUM><BASE_OBJ><OBJ_NUM>4711</OBJ_NUM>" +
                element("OWNER_NAME", t.owner) + element("NAME", t.name) +
                "<TYPE_NUM>2</TYPE_NUM></BASE_OBJ>" + element("COL_NUM", col_num);
        if (!column.empty()) rows += element("COLNAME", column);
        rows += element("CMNT", text) + "</COMMENT_T></ROW>";
    };
    if (!t.comment.empty()) row(0, "", t.comment);
    int pos = 1;
    for (const pump_fixture_column& c : t.columns) {
        if (!c.comment.empty()) row(pos, c.name, c.comment);
        ++pos;
    }
    // No comments gives an empty string; build_dump then writes no unit, and master_table adds no
    // COMMENT row, so the unit lookup never misses.
    return rows.empty() ? rows : "<?xml version=\"1.0\"?><ROWSET>" + rows + "</ROWSET>";
}

pump_dump_writer::unit pump_dump_writer::write_unit(std::vector<uint8_t>& out,
                                                    const std::string& document) const {
    // Each unit starts on a block boundary and the returned place is that start; the caller fills
    // in the length. With compressed metadata one noise block seeded by the block number replaces
    // the document.
    pad_to(out, m_block_size);
    unit u;
    u.where = locate(out.size());
    if (m_metadata_compressed) {
        compressed_block(out, m_block_size, static_cast<uint32_t>(out.size() / m_block_size));
    } else {
        // A segment header without rows; the document one block further, after the 2-byte
        // character-set id.
        const std::string doc = ora_encode_text(tk_from_utf8(document), m_charset);
        std::vector<uint8_t> head(f::segment_header_bytes, 0);
        std::memcpy(head.data(), f::segment_magic, 4);
        std::memcpy(head.data() + f::segment_kind, f::segment_plain, 2);
        const uint64_t doc_length = doc.size() + f::document_prefix;
        // With 4096-byte blocks, a doc_length of 1003 rounds up to 1008 and puts data at 5104;
        // data and end offsets are equal because a unit has no row data.
        const uint64_t data_offset = m_block_size + ((doc_length + 7) / 8) * 8;
        put_be64(head, f::segment_document_length, doc_length);
        put_be64(head, f::segment_document_offset, m_block_size);
        put_be64(head, f::segment_data_offset, data_offset);
        put_be64(head, f::segment_data_align, 8);
        put_be64(head, f::segment_end_offset, data_offset);
        out.insert(out.end(), head.begin(), head.end());
        pad_to(out, m_block_size);
        // The character-set id goes big-endian directly before the document, at the start of the
        // block after the header.
        out.push_back(static_cast<uint8_t>(m_charset >> 8));
        out.push_back(static_cast<uint8_t>(m_charset));
        append(out, doc);
    }
    pad_to(out, m_block_size);
    return u;
}

pump_dump_writer::place pump_dump_writer::locate(uint64_t position) const {
    // Turns an image offset into a file number and block position text; beyond m_file_size each
    // later file holds m_file_size minus one block after its own header block. With 4096-byte
    // blocks, offset 8292 is block 3 with 100 left over, written "0100" and trimmed to "3.01";
    // with m_file_size 16384, offset 16384 is file 2, block 2.
    place p;
    uint64_t local = position;
    if (m_file_size != 0 && position >= m_file_size) {
        const uint64_t per_file = m_file_size - m_block_size;
        p.file = 2 + static_cast<uint32_t>((position - m_file_size) / per_file);
        local = m_block_size + (position - m_file_size) % per_file;
    }
    // Blocks count from 1; the offset inside the block in four decimal places.
    p.position = std::to_string(local / m_block_size + 1);
    if (local % m_block_size != 0) {
        char fraction[16];
        std::snprintf(fraction, sizeof fraction, "%04u",
                      static_cast<unsigned>(local % m_block_size));
        std::string digits = fraction;
        while (!digits.empty() && digits.back() == '0') digits.pop_back();
        p.position += "." + digits;
    }
    return p;
}

uint32_t pump_dump_writer::files_needed(uint64_t size) const {
    // A limit of 0 means one file of any length. With m_file_size 16384 and 4096-byte blocks later
    // files carry 12288 bytes, so a 30000-byte image needs 1 + ceil(13616 / 12288) = 3 files.
    if (m_file_size == 0 || size <= m_file_size)
        return 1;
    const uint64_t per_file = m_file_size - m_block_size;
    return 1 + static_cast<uint32_t>((size - m_file_size + per_file - 1) / per_file);
}

std::string pump_dump_writer::stream_description(const pump_fixture_table& t) const {
    // The description at the head of a data segment: a fixed preamble, then only the in_rows
    // columns, each at its position among all columns and without the parts a full entry adds.
    std::string s = "<?xml version=\"1.0\"?><ROWSET><ROW>\n  <STRMTABLE_T><VERS_MAJOR>1"
                    "</VERS_MAJOR><VERS_MINOR>2 </VERS_MINOR><VERS_DPAPI>3</VERS_DPAPI>"
                    "<ENDIANNESS>2</ENDIANNESS><CHARSET>AL32UTF8</CHARSET>"
                    "<NCHARSET>AL16UTF16</NCHARSET><DBTIMEZONE>+00:00</DBTIMEZONE>"
                    "<FDO>0000006001240F050B0C030C0C0504050D06090708</FDO><OBJ_NUM>4711</OBJ_NUM>";
    s += element("OWNER_NAME", t.owner) + element("NAME", t.name);
    s += "<PROPERTY>536870912</PROPERTY><COL_LIST>";
    int pos = 1;
    for (const pump_fixture_column& c : t.columns) {
        if (c.in_rows) s += column_item(c, pos, false);
        ++pos;
    }
    s += "</COL_LIST></STRMTABLE_T></ROW></ROWSET>";
    return s;
}

std::vector<uint8_t> pump_dump_writer::encode_row(
    const std::vector<const pump_fixture_column*>& columns, const std::vector<pump_value>& values,
    const pump_row_layout& layout) {
    // Encodes a row as pieces: non-LOB values grouped up to values_per_piece (255 when 0), then
    // one piece per LOB, a LOB longer than the chunk size (0xFFF0 when 0) split into chunk pieces.
    // Everything from the first LOB column on is taken as LOB, so the columns must list the LOBs
    // last.
    TK_ASSERT(columns.size() == values.size());
    size_t last = values.size();
    // Dropping trailing NULLs can empty the row or cut it before its first LOB.
    if (layout.omit_trailing_nulls) {
        while (last > 0 && !values[last - 1]) --last;
    }
    size_t lob_begin = columns.size();
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i]->is_lob()) {
            lob_begin = i;
            break;
        }
    }
    struct piece {
        uint8_t flag = 0;
        std::vector<const pump_value*> values;
        std::vector<std::vector<uint8_t>> parts;  // for a LOB chunk piece: its bytes
        bool chunk = false;
    };
    std::vector<piece> pieces;
    const size_t other_end = std::min(last, lob_begin);
    const size_t per_piece = layout.values_per_piece ? layout.values_per_piece : 255;
    // With 300 values before the LOBs and 255 per piece, pieces hold 255 and 45 values. A row with
    // none still gets one empty piece (count byte 0), and the break keeps that case to one pass.
    for (size_t i = 0; i < other_end || pieces.empty(); i += per_piece) {
        piece p;
        for (size_t j = i; j < std::min(other_end, i + per_piece); ++j) p.values.push_back(&values[j]);
        pieces.push_back(std::move(p));
        if (other_end == 0) break;
    }
    for (size_t i = lob_begin; i < last; ++i) {
        if (!values[i]) {
            piece p;
            p.values.push_back(&values[i]);
            pieces.push_back(std::move(p));
            continue;
        }
        const std::vector<uint8_t>& data = *values[i];
        size_t chunk = layout.lob_chunk ? layout.lob_chunk : 0xFFF0;
        if (data.size() <= chunk) {
            piece p;
            p.values.push_back(&values[i]);
            pieces.push_back(std::move(p));
            continue;
        }
        // A 70000-byte LOB with the default chunk becomes two pieces: 65520 bytes marked as
        // continuing into the next, and 4480 marked as continuing the previous.
        for (size_t at = 0; at < data.size(); at += chunk) {
            piece p;
            p.chunk = true;
            p.parts.emplace_back(data.begin() + static_cast<long>(at),
                                 data.begin() + static_cast<long>(std::min(data.size(), at + chunk)));
            if (at > 0) p.flag |= f::piece_continues_previous;
            if (at + chunk < data.size()) p.flag |= f::piece_continues_next;
            pieces.push_back(std::move(p));
        }
    }
    // The first and last flags go on whichever pieces open and close the row, both on the same
    // piece when there is only one.
    pieces.front().flag |= f::piece_first;
    pieces.back().flag |= f::piece_last;
    const bool one_piece = pieces.size() == 1;
    std::vector<uint8_t> out;
    for (piece& p : pieces) {
        std::vector<uint8_t> body;
        // A NULL is the single value_null byte; a length below value_long_length fits one byte, a
        // longer one takes the marker and two big-endian bytes, which caps a value at 0xFFFF
        // bytes.
        auto put_value = [&body](const std::vector<uint8_t>* v) {
            if (v == nullptr) {
                body.push_back(f::value_null);
                return;
            }
            if (v->size() < f::value_long_length) {
                body.push_back(static_cast<uint8_t>(v->size()));
            } else {
                TK_ASSERT(v->size() <= 0xFFFF);
                body.push_back(f::value_long_length);
                body.push_back(static_cast<uint8_t>(v->size() >> 8));
                body.push_back(static_cast<uint8_t>(v->size()));
            }
            body.insert(body.end(), v->begin(), v->end());
        };
        if (p.chunk) {
            // A chunk piece always counts one value, its slice of the LOB.
            body.push_back(1);
            put_value(&p.parts.front());
        } else {
            body.push_back(static_cast<uint8_t>(p.values.size()));
            for (const pump_value* v : p.values) put_value(*v ? &**v : nullptr);
        }
        uint8_t flag = p.flag;
        // Only a row of a single piece is sized, and then it also gets the cluster flag; the size
        // covers the flag byte, the two size bytes and the body, so a 10-byte body gives 13.
        if (one_piece && layout.sized) flag |= f::piece_sized | f::piece_cluster;
        out.push_back(flag);
        if (flag & f::piece_sized) {
            size_t size = 3 + body.size();
            out.push_back(static_cast<uint8_t>(size >> 8));
            out.push_back(static_cast<uint8_t>(size));
        }
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

void pump_dump_writer::write_header(std::vector<uint8_t>& out) const {
    // Block 0 is built in at least 1024 bytes so every field offset fits, then trimmed to the
    // block size at the end.
    out.assign(m_block_size >= 1024 ? m_block_size : 1024, 0);
    out[0] = static_cast<uint8_t>(m_family);
    out[1] = 1;
    // The job identity: the same in every file of the job, another for another job or run.
    uint32_t x = m_identity_seed * 2654435761u + 977u;
    for (char c : m_job_owner + "." + m_job_table) x = x * 31u + static_cast<uint8_t>(c);
    for (int i = 0; i < f::job_identity_length; ++i) {
        x = x * 1103515245u + 12345u;
        out[f::job_identity + i] = static_cast<uint8_t>(x >> 16);
    }
    put_be16(out, f::file_number, m_file_number);
    put_be32(out, f::block_size, m_block_size);
    put_be16(out, f::charset, m_charset);
    std::string job = "\"" + m_job_owner + "\".\"" + m_job_table + "\"";
    // The quoted job name is cut at 190 bytes; the version text at 40 bytes in the late layout and
    // 30 in the early one.
    std::memcpy(out.data() + f::job_name, job.data(), std::min<size_t>(job.size(), 190));
    const char* platform = "x86_64/Linux 2.4.xx";
    // Families from family_late_header on keep the platform, character-set and version texts at
    // other offsets and add a database name.
    if (m_family >= f::family_late_header) {
        std::memcpy(out.data() + f::platform_text_late, platform, std::strlen(platform));
        std::memcpy(out.data() + f::database_name_late, "orcl", 4);
        std::memcpy(out.data() + f::charset_name_late, "AL32UTF8", 8);
        std::memcpy(out.data() + f::version_text_late, m_version.data(),
                    std::min<size_t>(m_version.size(), 40));
    } else {
        std::memcpy(out.data() + f::platform_text_early, platform, std::strlen(platform));
        std::memcpy(out.data() + f::charset_name_early, "AL32UTF8", 8);
        std::memcpy(out.data() + f::version_text_early, m_version.data(),
                    std::min<size_t>(m_version.size(), 30));
    }
    out.resize(m_block_size, 0);
}

pump_dump_writer::segment_kind pump_dump_writer::kind_of(const pump_fixture_table& t) const {
    // A table asking for a compressed segment always gets compressed_open; otherwise m_compressed
    // decides, and families from family_master_in_copy on take the open kinds.
    const bool late = m_family >= f::family_master_in_copy;
    if (t.compressed_segment)
        return segment_kind::compressed_open;
    if (m_compressed)
        return late ? segment_kind::compressed_open : segment_kind::compressed;
    return late ? segment_kind::open : segment_kind::plain;
}

void pump_dump_writer::write_segment(std::vector<uint8_t>& out, const pump_fixture_table& t,
                                     const pump_row_layout& layout, segment_layout& where,
                                     segment_kind kind) const {
    // Writes a data segment from a block boundary: header, then in the next block the
    // character-set id, the stream description and the row data, with their offsets kept in
    // `where`. Compressed kinds get two noise blocks seeded by byte offset instead, and `where`
    // then holds only the segment start.
    pad_to(out, m_block_size);
    where.segment = out.size();
    std::string doc = ora_encode_text(tk_from_utf8(stream_description(t)), m_charset);
    std::vector<const pump_fixture_column*> order;
    // Non-LOB columns first, then LOB columns, each group in table order, as encode_row needs.
    for (const auto& c : t.columns) {
        if (c.in_rows && !c.is_lob()) order.push_back(&c);
    }
    for (size_t i = 0; i < t.columns.size(); ++i) {
        if (t.columns[i].in_rows && t.columns[i].is_lob()) order.push_back(&t.columns[i]);
    }
    std::vector<uint8_t> data;
    std::vector<uint64_t> row_offsets;
    for (const auto& row : t.rows) {
        // The row's values in row order.
        std::vector<pump_value> values;
        size_t k = 0;
        std::vector<const pump_value*> by_column;
        for (const auto& c : t.columns) {
            if (c.in_rows) by_column.push_back(&row.at(k++));
        }
        // A fixture row must hold exactly one value per in_rows column: fewer makes at() throw,
        // more fails this assertion.
        TK_ASSERT(k == row.size());
        for (const pump_fixture_column* c : order) {
            // in_rows_index counts the in_rows columns before c, which is where c's value sits in
            // the fixture row; with A and C in rows and B not, C's value is row[1].
            size_t in_rows_index = 0;
            for (const auto& d : t.columns) {
                if (&d == c) break;
                if (d.in_rows) ++in_rows_index;
            }
            values.push_back(*by_column[in_rows_index]);
        }
        // Row offsets are relative to the data here and become image offsets once data_start is
        // known.
        row_offsets.push_back(data.size());
        std::vector<uint8_t> bytes = encode_row(order, values, layout);
        data.insert(data.end(), bytes.begin(), bytes.end());
    }
    std::vector<uint8_t> head(f::segment_header_bytes, 0);
    std::memcpy(head.data(), f::segment_magic, 4);
    const uint8_t* kind_bytes = kind == segment_kind::plain        ? f::segment_plain
                                : kind == segment_kind::open       ? f::segment_open
                                : kind == segment_kind::compressed ? f::segment_compressed
                                                                   : f::segment_compressed_open;
    std::memcpy(head.data() + f::segment_kind, kind_bytes, 2);
    const uint64_t doc_length = doc.size() + f::document_prefix;
    // As in write_unit, data begins one block after the header plus the document length rounded up
    // to 8.
    const uint64_t data_offset = m_block_size + ((doc_length + 7) / 8) * 8;
    put_be64(head, f::segment_document_length, doc_length);
    put_be64(head, f::segment_document_offset, m_block_size);
    put_be64(head, f::segment_data_offset, data_offset);
    // 23ai leaves the row-data size and what follows from it open.
    if (kind == segment_kind::plain || kind == segment_kind::compressed) {
        put_be64(head, f::segment_data_length, data.size());
        put_be64(head, f::segment_data_align, 8);
        // The end rounds data_offset plus the data length up to 8: 5104 with 21 bytes of rows
        // gives 5128.
        put_be64(head, f::segment_end_offset, ((data_offset + data.size() + 7) / 8) * 8);
    }
    out.insert(out.end(), head.begin(), head.end());
    pad_to(out, m_block_size);
    if (kind == segment_kind::compressed || kind == segment_kind::compressed_open) {
        compressed_block(out, m_block_size, static_cast<uint32_t>(out.size()));
        compressed_block(out, m_block_size, static_cast<uint32_t>(out.size()));
        return;
    }
    out.push_back(static_cast<uint8_t>(m_charset >> 8));
    out.push_back(static_cast<uint8_t>(m_charset));
    where.stream_start = out.size();
    append(out, doc);
    where.stream_end = out.size();
    // Row data starts at the next multiple of data_alignment in the image.
    pad_to(out, f::data_alignment);
    where.data_start = out.size();
    out.insert(out.end(), data.begin(), data.end());
    where.data_end = out.size();
    for (uint64_t r : row_offsets) where.rows.push_back(where.data_start + r);
    pad_to(out, m_block_size);
}

pump_fixture_table pump_dump_writer::master_table(uint32_t files) const {
    // Builds the job's master table with 18 columns: PROCESS_ORDER and the eight from
    // DUMP_POSITION to LAST_FILE keep the column defaults, the others are text in 873 except the
    // two CLOBs in the dump's character set. Rows follow in a fixed order: the job, TABLE and
    // GRANT per described table, INDEX and COMMENT rows, extra objects, TABLE_DATA rows, then the
    // file list.
    pump_fixture_table m;
    m.owner = m_job_owner;
    m.name = m_job_table;
    m.described = false;
    auto text = [](const char* name, int length) {
        pump_fixture_column c;
        c.name = name;
        c.type_num = f::type_varchar2;
        c.length = length;
        c.charset_id = 873;
        return c;
    };
    pump_fixture_column order;
    order.name = "PROCESS_ORDER";
    m.columns.push_back(order);
    m.columns.push_back(text("OBJECT_TYPE", 128));
    m.columns.push_back(text("OBJECT_SCHEMA", 128));
    m.columns.push_back(text("OBJECT_NAME", 200));
    pump_fixture_column target = text("TARGET_XML_CLOB", 4000);
    target.type_num = f::type_clob;
    target.charset_id = m_charset;
    m.columns.push_back(target);
    pump_fixture_column xml = target;
    xml.name = "XML_CLOB";
    m.columns.push_back(xml);
    pump_fixture_column state = text("STATE", 12);
    m.columns.push_back(state);
    m.columns.push_back(text("BASE_OBJECT_SCHEMA", 128));
    m.columns.push_back(text("BASE_OBJECT_NAME", 128));
    pump_fixture_column number;
    for (const char* name : {"DUMP_POSITION", "DUMP_LENGTH", "DUMP_ORIG_LENGTH", "DUMP_FILEID",
                             "COMPLETED_ROWS", "FILE_TYPE", "DUPLICATE", "LAST_FILE"}) {
        number.name = name;
        m.columns.push_back(number);
    }
    m.columns.push_back(text("USER_FILE_NAME", 4000));
    auto bytes = [](const std::string& s) { return pump_value(std::vector<uint8_t>(s.begin(), s.end())); };
    const pump_value none;
    // The job's own row: no description, trailing NULLs left out.
    m.rows.push_back({pump_value(ora_number_bytes("-1")), bytes("JOB"), none, bytes(m_job_table),
                      none, none, bytes("EXECUTING"), none, none, none, none, none});
    int n = 1;
    auto next_order = [&n] { return pump_value(ora_number_bytes(std::to_string(n++))); };
    for (const pump_fixture_table& t : m_tables) {
        if (!t.described) continue;
        // The table's description goes in XML_CLOB, column 5. build_dump relies on the TABLE row
        // of the nth described table being row 2n - 1.
        m.rows.push_back({next_order(), bytes("TABLE"), bytes(t.owner), bytes(t.name), none,
                          pump_value(clob_bytes(tk_from_utf8(table_description(t)), m_charset)),
                          none, none, none, none, none, none});
        // A row of another object between the tables.
        m.rows.push_back({next_order(), bytes("GRANT"), bytes(t.owner), bytes(t.name), none, none,
                          none, none, none, none, none, none});
    }
    // The indexes and comments: each row names its table and the unit of its document.
    auto unit = [&](const std::string& key) {
        // A unit fills DUMP_POSITION, DUMP_LENGTH, DUMP_ORIG_LENGTH and DUMP_FILEID; with
        // compressed metadata DUMP_LENGTH is a third of the document length, 300 for 900 bytes.
        // at() requires that build_dump wrote the unit.
        const struct unit& u = m_units.at(key);
        const std::string length_text = std::to_string(u.length);
        return std::vector<pump_value>{
            pump_value(ora_number_bytes(u.where.position)),
            pump_value(ora_number_bytes(m_metadata_compressed ? std::to_string(u.length / 3)
                                                              : length_text)),
            pump_value(ora_number_bytes(length_text)),
            pump_value(ora_number_bytes(std::to_string(u.where.file)))};
    };
    for (const pump_fixture_table& t : m_tables) {
        for (const pump_fixture_index& index : t.indexes) {
            std::vector<pump_value> row = {next_order(), bytes("INDEX"), bytes(t.owner),
                                           bytes(index.name), none, none, none,
                                           bytes(t.owner), bytes(t.name)};
            for (pump_value& v : unit(t.name + "/" + index.name)) row.push_back(std::move(v));
            m.rows.push_back(std::move(row));
        }
        auto comment_row = [&](const std::string& column) {
            // Every COMMENT row of a table points at the table's one comment unit; the table's own
            // comment leaves OBJECT_NAME NULL.
            std::vector<pump_value> row = {next_order(), bytes("COMMENT"), none,
                                           column.empty() ? none : bytes(column), none, none,
                                           none, bytes(t.owner), bytes(t.name)};
            for (pump_value& v : unit(t.name + "/")) row.push_back(std::move(v));
            m.rows.push_back(std::move(row));
        };
        if (!t.comment.empty()) comment_row("");
        for (const pump_fixture_column& c : t.columns) {
            if (!c.comment.empty()) comment_row(c.name);
        }
    }
    for (const auto& [type, name] : m_objects) {
        // Extra objects are listed under owner SCOTT with nothing else filled in.
        m.rows.push_back({next_order(), bytes(type), bytes("SCOTT"), bytes(name), none, none, none,
                          none, none, none, none, none});
    }
    // Each table's data: where its segment is (23ai leaves that out) and how many rows it has.
    for (const pump_fixture_table& t : m_tables) {
        if (!t.has_segment)
            continue;
        const place& at = m_segments.at(t.name);
        // Before family_master_in_copy the row puts the segment's block position in DUMP_POSITION
        // (column 9) and its file in DUMP_FILEID (12); every family puts the row count in
        // COMPLETED_ROWS (13).
        const bool placed = m_family < f::family_master_in_copy;
        m.rows.push_back({next_order(), bytes("TABLE_DATA"), bytes(t.owner), bytes(t.name), none,
                          none, none, none, none,
                          placed ? pump_value(ora_number_bytes(at.position)) : none, none, none,
                          placed ? pump_value(ora_number_bytes(std::to_string(at.file))) : none,
                          pump_value(ora_number_bytes(std::to_string(t.rows.size())))});
    }
    // The dump set: its file name template with the highest number used, then each file.
    auto number_of = [](uint32_t n) { return pump_value(ora_number_bytes(std::to_string(n))); };
    // The set row, PROCESS_ORDER -22, puts the file count in LAST_FILE (16) and the name template
    // in USER_FILE_NAME (17); each file row puts 0 in column 14, its number in column 15 and a
    // name such as EXPDAT02.DMP.
    std::vector<pump_value> files_row(m.columns.size());
    files_row[0] = pump_value(ora_number_bytes("-22"));
    files_row[16] = number_of(files);
    files_row[17] = bytes("EXPDAT%U.DMP");
    m.rows.push_back(files_row);
    for (uint32_t k = 1; k <= files; ++k) {
        std::vector<pump_value> row(m.columns.size());
        row[0] = pump_value(ora_number_bytes("-22"));
        row[14] = number_of(0);
        row[15] = number_of(k);
        char name[32];
        std::snprintf(name, sizeof name, "EXPDAT%02u.DMP", k);
        row[17] = bytes(name);
        m.rows.push_back(std::move(row));
    }
    // Rows written short leave out their trailing NULLs.
    for (std::vector<pump_value>& row : m.rows) row.resize(m.columns.size());
    return m;
}

std::vector<uint8_t> pump_dump_writer::build() {
    // Only without a file size limit, so build_set yields exactly one file.
    TK_ASSERT(m_file_size == 0);
    std::vector<std::vector<uint8_t>> files = build_set();
    return std::move(files.front());
}

std::vector<std::vector<uint8_t>> pump_dump_writer::build_set() {
    // A limit must be whole blocks and at least two of them, so each later file carries at least
    // one block of image.
    TK_ASSERT(m_file_size == 0 ||
              (m_file_size % m_block_size == 0 && m_file_size >= 2 * m_block_size));
    // The master table lists the set's files, and its rows decide how many files there are.
    uint32_t count = 1;
    uint64_t master_at = 0;
    uint64_t master_length = 0;
    std::vector<uint8_t> dump;
    // The master table's file rows depend on the count, and adding them can push the image over a
    // file boundary, so the image is rebuilt with each new count until it stays the same, at most
    // 16 times.
    for (int tries = 0; tries < 16; ++tries) {
        dump = build_dump(count, master_at, master_length);
        const uint32_t needed = files_needed(dump.size());
        if (needed == count)
            break;
        count = needed;
    }
    TK_ASSERT(files_needed(dump.size()) == count);
    // The first file is the image's first m_file_size bytes, or all of it.
    const uint64_t first =
        m_file_size == 0 ? dump.size() : std::min<uint64_t>(m_file_size, dump.size());
    const uint64_t per_file = m_file_size - m_block_size;
    std::vector<std::vector<uint8_t>> files;
    files.emplace_back(dump.begin(), dump.begin() + static_cast<long>(first));
    for (uint32_t k = 2; k <= count; ++k) {
        const uint64_t from = m_file_size + (k - 2) * per_file;
        const uint64_t to = std::min<uint64_t>(from + per_file, dump.size());
        // Each later file starts with a copy of block 0 carrying its own file number, followed by
        // its per_file share of the image.
        std::vector<uint8_t> file(dump.begin(), dump.begin() + m_block_size);
        put_be16(file, f::file_number, static_cast<uint16_t>(k));
        file.insert(file.end(), dump.begin() + static_cast<long>(from),
                    dump.begin() + static_cast<long>(to));
        files.push_back(std::move(file));
    }
    // The file that holds the master table's segment header says where it is: in block 0 from
    // 11.2 on; 23ai in the copy of the header block that ends its last file.
    if (m_with_master) {
        const place at = locate(master_at);
        // master_at is block-aligned, so the position is a bare block number.
        const uint32_t block = static_cast<uint32_t>(std::stoul(at.position));
        std::vector<uint8_t>& holder = files[at.file - 1];
        // From family_master_in_copy on, the block-0 copy ending the last file gets the file
        // count, and the master's block and length only when the master segment lies in that file;
        // from family_records_master on, the holder's own block 0 takes them; earlier families
        // record neither.
        if (m_family >= f::family_master_in_copy) {
            std::vector<uint8_t>& last = files.back();
            const size_t copy = last.size() - m_block_size;
            put_be16(last, copy + f::file_number, static_cast<uint16_t>(count));
            if (at.file == count) {
                put_be32(last, copy + f::master_block, block);
                put_be64(last, copy + f::master_length, master_length);
            }
        } else if (m_family >= f::family_records_master) {
            put_be32(holder, f::master_block, block);
            put_be64(holder, f::master_length, master_length);
        }
    }
    return files;
}

std::vector<uint8_t> pump_dump_writer::build_dump(uint32_t files, uint64_t& master_at,
                                                  uint64_t& master_length) {
    // Every map is cleared first because build_set may call this several times. The master table
    // comes last since its rows need the places of the segments and units written before it.
    m_where.clear();
    m_master_rows.clear();
    m_segments.clear();
    std::vector<uint8_t> out;
    write_header(out);
    // Blocks 1 and 2 are noise seeded 1 and 2.
    compressed_block(out, m_block_size, 1);
    compressed_block(out, m_block_size, 2);
    // The statistics table: STATID NULL in both rows, N1 7 and 8, T1 the default ora_moment at
    // zone offset 0 in the first row only.
    if (m_stats) {
        pump_fixture_table stats;
        stats.owner = f::stats_owner;
        stats.name = f::stats_table;
        pump_fixture_column id;
        id.name = "STATID";
        id.type_num = f::type_varchar2;
        id.length = 128;
        id.charset_id = 873;
        pump_fixture_column n1;
        n1.name = "N1";
        pump_fixture_column t1;
        t1.name = "T1";
        t1.type_num = f::type_timestamp_tz;
        t1.length = 13;
        stats.columns = {id, n1, t1};
        ora_moment moment;
        stats.rows.push_back({std::nullopt, pump_value(ora_number_bytes("7")),
                              pump_value(ora_timestamp_tz_bytes(moment, 0, 0))});
        stats.rows.push_back({std::nullopt, pump_value(ora_number_bytes("8")), std::nullopt});
        // 23ai writes the statistics compressed even when the tables are not.
        stats.compressed_segment = m_family >= f::family_master_in_copy;
        write_segment(out, stats, pump_row_layout{false, 0, 0, true}, m_where["SYS.IMPDP_STATS"],
                      kind_of(stats));
    }
    for (const pump_fixture_table& t : m_tables) {
        if (!t.has_segment) continue;
        pad_to(out, m_block_size);
        // The place is recorded before writing so master_table can give it in the TABLE_DATA row.
        m_segments[t.name] = locate(out.size());
        write_segment(out, t, m_layout, m_where[t.name], kind_of(t));
    }
    m_units.clear();
    for (const pump_fixture_table& t : m_tables) {
        for (const pump_fixture_index& index : t.indexes) {
            const std::string doc = index_document(t, index);
            unit u = write_unit(out, doc);
            u.length = doc.size();
            // Index units are keyed "table/index", the comment unit "table/", the keys
            // master_table looks up.
            m_units[t.name + "/" + index.name] = u;
        }
        const std::string comments = comment_document(t);
        if (!comments.empty()) {
            unit u = write_unit(out, comments);
            u.length = comments.size();
            m_units[t.name + "/"] = u;
        }
    }
    master_at = 0;
    master_length = 0;
    if (m_with_master) {
        pump_fixture_table master = master_table(files);
        pump_row_layout layout{false, 0, m_master_chunk, true};
        segment_layout& where = m_where[master.name];
        const segment_kind kind =
            m_family >= f::family_master_in_copy ? segment_kind::open : segment_kind::plain;
        write_segment(out, master, layout, where, kind);
        size_t row = 1;
        for (const pump_fixture_table& t : m_tables) {
            if (!t.described) continue;
            // The TABLE row of the nth described table is master row 2n - 1, after the job row and
            // one GRANT row per earlier table; its image offset is kept for master_row_of.
            if (!where.rows.empty()) m_master_rows[t.name] = where.rows.at(row);
            row += 2;
        }
        master_at = where.segment;
        const uint64_t data_offset = where.data_start - where.segment;
        const uint64_t data_length = where.data_end - where.data_start;
        const uint64_t end_offset = ((data_offset + data_length + 7) / 8) * 8;
        // The length runs from the segment start to the 8-aligned end of the row data, plus 8:
        // data_offset 5104 with 100 bytes of rows gives end_offset 5208 and length 5216.
        master_length = end_offset + 8;
        if (m_family >= f::family_master_in_copy) {
            // The master table's segment header again, with its row size, offsets from the
            // original; then a copy of the header block (its master fields filled in by the set).
            pad_to(out, m_block_size);
            std::vector<uint8_t> head(f::segment_header_bytes, 0);
            std::memcpy(head.data(), f::segment_magic, 4);
            std::memcpy(head.data() + f::segment_kind, f::segment_master_copy, 2);
            put_be64(head, f::segment_document_length,
                     where.stream_end - where.stream_start + f::document_prefix);
            put_be64(head, f::segment_document_offset, m_block_size);
            put_be64(head, f::segment_data_length, data_length);
            put_be64(head, f::segment_data_offset, data_offset);
            put_be64(head, f::segment_data_align, 8);
            put_be64(head, f::segment_end_offset, end_offset);
            out.insert(out.end(), head.begin(), head.end());
            pad_to(out, m_block_size);
            // Block 0 is copied as it stands; build_set later writes the file count and master
            // fields into this copy.
            const std::vector<uint8_t> header(out.begin(), out.begin() + m_block_size);
            out.insert(out.end(), header.begin(), header.end());
        }
    }
    // Oracle leaves the last block partly filled; the file ends at a block.
    pad_to(out, m_block_size);
    return out;
}

const pump_dump_writer::segment_layout& pump_dump_writer::layout_of(const std::string& table) const {
    // Valid after a build; asserts the table has a layout, kept under its name or SYS.IMPDP_STATS
    // for the statistics.
    auto it = m_where.find(table);
    TK_ASSERT(it != m_where.end());
    return it->second;
}

uint64_t pump_dump_writer::master_row_of(const std::string& table) const {
    // The image offset of a described table's TABLE row in the master segment; asserts the master
    // was written with that row.
    auto it = m_master_rows.find(table);
    TK_ASSERT(it != m_master_rows.end());
    return it->second;
}

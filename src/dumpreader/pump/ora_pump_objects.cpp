/*
 * Reads the separate INDEX and COMMENT documents that the master table points to and attaches them
 * to an opened table. ora_pump_read_objects reads each unit once through unit_document, which
 * finds the XML either behind a segment header or near the unit's start and flags compressed
 * blocks. It converts the text from the dump's character set to UTF-8 and feeds it to one
 * ora_pump_object_reader, which gathers index_doc and comment_doc entries across all documents by
 * matching the path of open elements. Entries for this table are then added to it, and each object
 * whose unit gave no document is noted in the database as left out.
 */
#include "dumpreader/pump/ora_pump_objects.h"

#include <cstring>
#include <map>

#include "dumpreader/io/ora_byte_source.h"
#include "dumpreader/ora_dump_reader_th.h"
#include "dumpreader/ora_text_codec.h"
#include "dumpreader/pump/ora_pump_format.h"
#include "dumpreader/pump/ora_xml_session.h"
#include "model/udb_database.h"
#include "model/udb_object_note.h"
#include "model/udb_recordset.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_string.h"
#include "toolkit/tk_text.h"

namespace {

namespace f = ora_pump_fmt;

// Element texts longer than this are cut (comments hold at most 4,000 bytes).
constexpr size_t k_max_text = 64 * 1024;
// How far into a unit its document may begin (after a segment header's prefix, say).
constexpr size_t k_head_bytes = 64;

std::u16string trimmed(std::u16string_view s) {
    return std::u16string(tk_trim_blanks(s));
}

// Any non-digit, including a sign, or a value past INT32_MAX gives 0: "12" gives 12, while "-1"
// and "3000000000" give 0. An empty or all-blank text also gives 0.
int32_t to_int(std::u16string_view s) {
    int64_t v = 0;
    for (char16_t c : trimmed(s)) {
        if (c < u'0' || c > u'9')
            return 0;
        v = v * 10 + (c - u'0');
        if (v > INT32_MAX)
            return 0;
    }
    return static_cast<int32_t>(v);
}

uint64_t be64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
    return v;
}

// A unit's document as 8-bit text in the database's set, or "" when the unit holds none it can
// read. `compressed` tells why.
std::string unit_document(ora_byte_source& source, const pump_object& object, bool& compressed) {
    compressed = false;
    uint8_t head[f::segment_header_bytes] = {};
    source.seek(object.position);
    const size_t got = source.read(head, sizeof head);
    // A compressed block is reported apart from other failures so that the caller can note the
    // object as compressed rather than as unreadable.
    if (got >= 3 && std::memcmp(head, f::compressed_block, 3) == 0) {
        compressed = true;
        return {};
    }
    uint64_t start = 0;
    uint64_t length = 0;
    if (got == sizeof head && std::memcmp(head, f::segment_magic, 4) == 0 &&
        std::memcmp(head + f::segment_kind, f::segment_plain, 2) == 0) {
        // A segment header, as before a table's rows: the document one block further, after the
        // 2-byte character-set id.
        const uint64_t doc_length = be64(head + f::segment_document_length);
        const uint64_t doc_offset = be64(head + f::segment_document_offset);
        // These bounds reject a document that would be empty after its prefix, is over the size
        // limit, or starts beyond one block, so a damaged header cannot cause an unbounded read.
        if (doc_length <= f::document_prefix || doc_length > f::max_document ||
            doc_offset > f::max_block_size) {
            return {};
        }
        start = object.position + doc_offset + f::document_prefix;
        length = doc_length - f::document_prefix;
    } else {
        // The document itself, perhaps after a short prefix.
        const std::string_view bytes(reinterpret_cast<const char*>(head), got);
        // Only the header bytes already read are searched; a marker found further than
        // k_head_bytes in is not taken as the document's start.
        const size_t at = bytes.find(f::xml_start);
        if (at == std::string_view::npos || at > k_head_bytes)
            return {};
        start = object.position + at;
        // The larger of the two lengths from the master row is read; 0 or an oversized length
        // falls back to max_document, and the excess is cut at </ROWSET> below.
        length = std::max(object.orig_length, object.length);
        if (length == 0 || length > f::max_document)
            length = f::max_document;
    }
    std::string document;
    source.seek(start);
    source.read_append(document, static_cast<size_t>(length));
    // A read that returned fewer bytes than the marker also fails this compare.
    if (document.compare(0, sizeof(f::xml_start) - 1, f::xml_start) != 0)
        return {};
    // Up to the end of its ROWSET: a unit may be longer than its document.
    const size_t end = document.find("</ROWSET>");
    if (end != std::string::npos)
        document.resize(end + 9);
    return document;
}

}  // namespace

void ora_pump_object_reader::read(const char* document, size_t length) {
    // A damaged earlier document can leave elements open, so the path is emptied before and after
    // each parse; the collected indexes and comments are kept across calls.
    m_path.clear();
    m_text.clear();
    ora_xml_session session;
    if (!ora_xml_parse(document, length, *this, [] { return true; })) {
        tk_trace(2, "The index or comment document is not well-formed");
    }
    m_path.clear();
}

// Compares the last suffix.size() open elements with the suffix in order: with the path ROWSET,
// ROW, INDEX_T and the suffix {ROW, INDEX_T}, the comparison starts at i = 1. Names are pushed
// upper-cased, so suffixes must be upper-case.
bool ora_pump_object_reader::path_ends(std::initializer_list<std::u16string_view> suffix) const {
    if (suffix.size() > m_path.size())
        return false;
    size_t i = m_path.size() - suffix.size();
    for (std::u16string_view name : suffix) {
        if (m_path[i++] != name)
            return false;
    }
    return true;
}

void ora_pump_object_reader::startElement(const XMLCh* const name, xercesc::AttributeList&) {
    m_path.push_back(tk_upper_ascii(reinterpret_cast<const char16_t*>(name)));
    m_text.clear();
    // A new INDEX_T row resets the index being built, so no field of the previous index carries
    // over.
    if (path_ends({u"ROW", u"INDEX_T"})) {
        m_index = index_doc();
        m_part_is_column.clear();
    } else if (path_ends({u"ROW", u"COMMENT_T"})) {
        m_comment = comment_doc();
    } else if (path_ends({u"INDEX_T", u"COL_LIST", u"COL_LIST_ITEM"})) {
        m_part_name.clear();
        m_part_expression.clear();
    }
}

void ora_pump_object_reader::endElement(const XMLCh* const) {
    if (m_path.empty())
        return;
    const std::u16string text = trimmed(m_text);
    if (path_ends({u"INDEX_T", u"SCHEMA_OBJ", u"NAME"})) {
        m_index.name = text;
    } else if (path_ends({u"INDEX_T", u"BASE_OBJ", u"NAME"})) {
        m_index.table = text;
    } else if (path_ends({u"INDEX_T", u"TYPE_NUM"})) {
        m_index.b_bitmap = to_int(text) == 2;
    } else if (path_ends({u"INDEX_T", u"PROPERTY"})) {
        m_index.b_unique = (to_int(text) & 1) != 0;
    } else if (path_ends({u"COL_LIST_ITEM", u"COL", u"NAME"})) {
        m_part_name = text;
    } else if (path_ends({u"COL_LIST_ITEM", u"COL", u"DEFAULT_VAL"})) {
        m_part_expression = text;
    } else if (path_ends({u"INDEX_T", u"COL_LIST", u"COL_LIST_ITEM"})) {
        // The hidden column of a function-based index holds its expression; a descending key
        // part's is only the quoted column.
        std::u16string part = m_part_name;
        const std::u16string& e = m_part_expression;
        bool column = true;
        // Example: the expression "SAL" in quotes, with no other quote inside, gives the column
        // part SAL; UPPER("NAME") is kept as an expression and marks the index functional.
        if (e.size() > 2 && e.front() == u'"' && e.back() == u'"' &&
            e.find(u'"', 1) == e.size() - 1) {
            part = e.substr(1, e.size() - 2);
        } else if (!e.empty()) {
            part = e;
            column = false;
            m_index.b_functional = true;
        }
        if (!part.empty()) {
            m_index.parts.push_back(std::move(part));
            m_part_is_column.push_back(column);
        }
    } else if (path_ends({u"ROW", u"INDEX_T"})) {
        // In a functional index a column part keeps its quotes, which tell it from an
        // expression.
        for (size_t i = 0; m_index.b_functional && i < m_index.parts.size(); ++i) {
            if (m_part_is_column[i])
                m_index.parts[i] = u"\"" + m_index.parts[i] + u"\"";
        }
        if (!m_index.name.empty() && !m_index.parts.empty())
            m_indexes.push_back(m_index);
    } else if (path_ends({u"COMMENT_T", u"BASE_OBJ", u"NAME"})) {
        m_comment.table = text;
    } else if (path_ends({u"COMMENT_T", u"COLNAME"}) || path_ends({u"COMMENT_T", u"COL_NAME"})) {
        m_comment.column = text;
    } else if (path_ends({u"COMMENT_T", u"CMNT"})) {
        // The comment keeps its untrimmed text, already cut to k_max_text code units by
        // characters().
        m_comment.text = m_text;
    } else if (path_ends({u"ROW", u"COMMENT_T"})) {
        if (!m_comment.table.empty())
            m_comments.push_back(m_comment);
    }
    m_path.pop_back();
    m_text.clear();
}

void ora_pump_object_reader::characters(const XMLCh* const chars, const XMLSize_t length) {
    // Text can arrive in several calls; the cap applies to the total gathered for one element.
    if (m_text.size() >= k_max_text)
        return;
    const size_t take = std::min<size_t>(length, k_max_text - m_text.size());
    m_text.append(reinterpret_cast<const char16_t*>(chars), take);
}

// Empty, so the handler itself never throws out of the parse; read only traces the failure
// reported by ora_xml_parse.
void ora_pump_object_reader::fatalError(const xercesc::SAXParseException&) {}

void ora_pump_read_objects(ora_byte_source& source, ora_dump_reader_th& decoder,
                           const std::vector<pump_object>& objects, udb_recordset& table,
                           udb_database& notes) {
    // Objects written together share a unit: each unit is read once.
    enum class unit { readable, compressed, unreadable };
    // Every object's position gets an entry here, even when it repeats, so the last loop's lookups
    // always find one.
    std::map<uint64_t, unit> units;
    ora_pump_object_reader reader;
    for (const pump_object& object : objects) {
        if (units.count(object.position) != 0)
            continue;
        bool compressed = false;
        const std::string document = unit_document(source, object, compressed);
        units[object.position] = !document.empty() ? unit::readable
                                 : compressed      ? unit::compressed
                                                   : unit::unreadable;
        if (document.empty()) {
            tk_trace(2, "The unit at %llu holds no readable document%s",
                     static_cast<unsigned long long>(object.position),
                     compressed ? " (compressed)" : "");
            continue;
        }
        std::u16string text;
        decoder.codec().decode_text(reinterpret_cast<const uint8_t*>(document.data()),
                                    document.size(), false, text);
        const std::string utf8 = tk_to_utf8(text);
        reader.read(utf8.data(), utf8.size());
    }
    auto has_index = [&table](const std::u16string& name) {
        for (const udb_index& index : table.indexes()) {
            if (tk_equal_nocase(index.name, name))
                return true;
        }
        return false;
    };
    for (const auto& doc : reader.indexes()) {
        // A shared unit can hold documents of other tables. An index already on the table, such as
        // a key's index under the key's name, is not added twice.
        if (!tk_equal_nocase(doc.table, table.name()) || has_index(doc.name))
            continue;
        udb_index index;
        index.name = doc.name;
        // A bitmap index is added as a non-unique index.
        index.b_unique = doc.b_unique && !doc.b_bitmap;
        index.b_functional = doc.b_functional;
        index.fields = doc.parts;
        table.indexes().add(std::move(index));
    }
    for (const auto& doc : reader.comments()) {
        if (!tk_equal_nocase(doc.table, table.name()))
            continue;
        // An empty column means the table's own comment; a later such comment replaces an earlier
        // one.
        if (doc.column.empty()) {
            table.set_comment(doc.text);
            continue;
        }
        for (udb_column* column : table.schema().columns()) {
            if (tk_equal_nocase(column->name(), doc.column))
                column->set_comment(doc.text);
        }
    }
    // What could not be read, by name.
    for (const pump_object& object : objects) {
        const unit state = units[object.position];
        if (state == unit::readable)
            continue;
        const bool compressed = state == unit::compressed;
        const bool index = object.type == pump_object::kind::index;
        // An unreadable index that the table already has, for example from its key, is not noted
        // as left out.
        if (index && has_index(object.name))
            continue;
        const char16_t* kind =
            index ? (compressed ? udb_note_kind::index_compressed : udb_note_kind::index_unreadable)
                  : (compressed ? udb_note_kind::comment_compressed
                                : udb_note_kind::comment_unreadable);
        notes.note_left_out(kind,
                            object.name.empty() ? table.name() : table.name() + u"." + object.name);
    }
}

/*
 * A SAX handler walks a table's Data Pump metadata document (ROWSET, ROW, then TABLE_T or
 * STRMTABLE_T) and collects the table's name and owner, its columns, its primary and unique keys
 * as indexes, its checks, its foreign keys and notes on what is left out. Each open element gets a
 * frame on a stack holding its kind and text. child_of picks a child's kind from its parent's kind
 * and the current state, and start and end move m_state, which decides what a NAME or a column
 * item belongs to. reset runs before every parse. read_table_name stops at the first table name,
 * while read_description reads the whole document. read_table then hands the results to a
 * recordset and a database.
 */
#include "dumpreader/pump/ora_pump_metadata_reader.h"

#include <xercesc/sax/SAXParseException.hpp>

#include "dumpreader/ora_default_value.h"
#include "dumpreader/ora_type_map.h"
#include "dumpreader/pump/ora_pump_format.h"
#include "dumpreader/pump/ora_xml_session.h"
#include "model/udb_database.h"
#include "model/udb_recordset.h"
#include "toolkit/tk_exception.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_text.h"

// The parser's characters are reinterpreted as char16_t throughout, which needs both to be the
// same size.
static_assert(sizeof(XMLCh) == sizeof(char16_t), "XMLCh is a UTF-16 code unit");

namespace {

// An element's text longer than this is cut: names, numbers and flags are short, and the
// elements whose content is long (FDO, the ignored ones) are not kept at all.
constexpr size_t k_max_text = 64 * 1024;

// A null pointer gives an empty view.
std::u16string_view xml_view(const XMLCh* text) {
    return text ? std::u16string_view(reinterpret_cast<const char16_t*>(text))
                : std::u16string_view();
}

// Only ASCII letters are folded; any other character must match exactly.
char16_t upper_ascii(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// Element names compare without regard to case.
bool is(std::u16string_view name, std::u16string_view upper) {
    // Only `name` is folded, so `upper` must already be written in capitals.
    if (name.size() != upper.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        if (upper_ascii(name[i]) != upper[i]) return false;
    }
    return true;
}

bool starts_ends(std::u16string_view name, std::u16string_view prefix, std::u16string_view suffix,
                 size_t min_length) {
    // The minimum length demands at least one character between prefix and suffix: "CON_LIST" has
    // 8 characters and is refused, while "CON0_LIST" has 9. What stands in between is not checked.
    if (name.size() < min_length || name.size() < prefix.size() + suffix.size()) return false;
    return is(name.substr(0, prefix.size()), prefix) &&
           is(name.substr(name.size() - suffix.size()), suffix);
}

// A constraint list (CON0_LIST, CON1_LIST, CON2_LIST, ...) and one of its items.
bool is_constraint_list(std::u16string_view name) {
    return starts_ends(name, u"CON", u"_LIST", 9);
}
bool is_constraint_item(std::u16string_view name) {
    return starts_ends(name, u"CON", u"_LIST_ITEM", 14);
}

std::u16string trim_spaces(std::u16string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == u' ' || s[b] == u'\t' || s[b] == u'\n' || s[b] == u'\r')) ++b;
    while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t' || s[e - 1] == u'\n' ||
                     s[e - 1] == u'\r')) {
        --e;
    }
    return std::u16string(s.substr(b, e - b));
}

// The text as a decimal integer (leading and trailing blanks allowed); false when it is none.
bool to_int(std::u16string_view text, int32_t& out) {
    std::u16string t = trim_spaces(text);
    if (t.empty()) return false;
    size_t i = 0;
    bool negative = false;
    // A single leading sign is allowed, but a lone sign is not a number.
    if (t[0] == u'-' || t[0] == u'+') {
        negative = t[0] == u'-';
        i = 1;
    }
    if (i >= t.size()) return false;
    int64_t v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < u'0' || t[i] > u'9') return false;
        v = v * 10 + (t[i] - u'0');
        // The check runs after each digit, so the magnitude never exceeds INT32_MAX. The accepted
        // range is therefore -2147483647 to 2147483647, and "-2147483648" is refused.
        if (v > INT32_MAX) return false;
    }
    out = static_cast<int32_t>(negative ? -v : v);
    return true;
}

}  // namespace

// The kinds an element can be given. An ignored element passes ignored to all its children, so its
// whole subtree is skipped. schema_obj and constraint_schema_obj are the same element name, told
// apart by its parent.
enum class ora_pump_metadata_reader::element : uint8_t {
    ignored,
    root,
    rowset,
    row,
    table_t,
    strmtable_t,
    schema_obj,             // the table's own SCHEMA_OBJ
    constraint_schema_obj,  // the referenced object of a constraint
    name,
    owner_name,
    table_col_list,
    stream_col_list,
    constraint_col_list,
    src_col_list,
    tgt_col_list,
    col_list_item,
    src_col_list_item,
    tgt_col_list_item,
    col,
    field_col_num,
    field_charsetid,
    field_type_num,
    field_length,
    field_precision,
    field_scale,
    field_not_null,
    field_default_val,
    constraint_list,
    constraint_item,
    ind,
    contype,
    condition,
    enabled,
    refact,
};

ora_pump_metadata_reader::ora_pump_metadata_reader() = default;

ora_pump_metadata_reader::~ora_pump_metadata_reader() = default;

// Every per-document result is cleared so that one reader can parse many documents.
// m_document_kind remembers whether the document is a TABLE_T or a STRMTABLE_T, so the state can
// return to it after a column list.
void ora_pump_metadata_reader::reset(bool full_mode) {
    m_full_mode = full_mode;
    m_stop = false;
    m_stack.clear();
    m_state = state_none;
    m_document_kind = state_none;
    m_constraint_name.clear();
    m_table_name.clear();
    m_referenced_table.clear();
    m_referenced_owner.clear();
    m_owner_name.clear();
    m_table_owner.clear();
    m_constraint_type = 0;
    m_constraint_enabled = false;
    m_refact = 0;
    m_condition.clear();
    m_checks.clear();
    m_notes.clear();
    m_hidden_column_seen = false;
    m_unknown_type_seen = false;
    m_parse_failed = false;
    m_item = item();
    m_unknown_item = item();
    m_first_list.clear();
    m_second_list.clear();
    m_foreign_keys.clear();
    m_indexes.clear();
    m_columns.clear();
}

std::u16string ora_pump_metadata_reader::read_table_name(const char* document, size_t length) {
    tk_trace(2, "ora_pump_metadata_reader::read_table_name(%d)", static_cast<int>(length));
    // Name mode: set_name raises m_stop at the first table name, ending the parse. An empty or
    // nameless document returns "".
    reset(false);
    parse(document, length);
    return m_table_name;
}

void ora_pump_metadata_reader::read_description(const char* document, size_t length) {
    tk_trace(2, "ora_pump_metadata_reader::read_description(%d)", static_cast<int>(length));
    reset(true);
    parse(document, length);
}

void ora_pump_metadata_reader::read_table(const char* document, size_t length,
                                          udb_recordset& table, udb_database* database) {
    tk_trace(2, "ora_pump_metadata_reader::read_table(%d)", static_cast<int>(length));
    read_description(document, length);
    // Columns are moved out, so the emptied pointers are cleared afterwards.
    for (auto& column : m_columns) table.add_column(std::move(column));
    m_columns.clear();
    for (const udb_index& index : m_indexes) table.indexes().add(index);
    for (const udb_check& check : m_checks) table.checks().push_back(check);
    if (database != nullptr) {
        for (const udb_object_note& note : m_notes) database->note_left_out(note.kind, note.name);
    }
    if (database != nullptr && !m_foreign_keys.empty()) {
        // Known relationships are copied and new keys appended after them. Each new key is checked
        // against that growing list, so a key repeated within this document is also added only
        // once. The whole list is then handed back.
        std::vector<udb_relationship> keys = database->relationships();
        for (const udb_relationship& key : m_foreign_keys) {
            bool known = false;
            for (const udb_relationship& k : keys) known = known || same_foreign_key(k, key);
            if (!known) keys.push_back(key);
        }
        database->create_relationships(keys);
    }
}

void ora_pump_metadata_reader::parse(const char* document, size_t length) {
    // Null or empty input leaves the empty results of reset.
    if (document == nullptr || length == 0) return;
    // The session object lives for the length of the parse.
    ora_xml_session session;
    // The root frame is the parent of the document element. endElement never pops it, because it
    // refuses when only one frame is left.
    m_stack.push_back({element::root, {}});
    // Name mode stops the parse at the name.
    if (!ora_xml_parse(document, length, *this, [this] { return !m_stop; })) m_parse_failed = true;
    if (m_parse_failed) tk_trace(2, "The description document is not well-formed");
    // The stack is emptied, so callbacks arriving outside a parse find no frame and do nothing.
    m_stack.clear();
}

// Warnings and recoverable errors are ignored, and the parse goes on.
void ora_pump_metadata_reader::warning(const xercesc::SAXParseException&) {}

void ora_pump_metadata_reader::error(const xercesc::SAXParseException&) {}

// A fatal error marks the document as failed and stops all further handling.
void ora_pump_metadata_reader::fatalError(const xercesc::SAXParseException&) {
    m_parse_failed = true;
    m_stop = true;
}

// An unlisted name becomes ignored. SRC_ and TGT_COL_LIST_ITEM count only while the matching
// list's state holds.
ora_pump_metadata_reader::element ora_pump_metadata_reader::child_of(element parent,
                                                                    const std::u16string& n) {
    switch (parent) {
        case element::root:
            if (is(n, u"ROWSET")) return element::rowset;
            break;
        case element::rowset:
            if (is(n, u"ROW")) return element::row;
            break;
        case element::row:
            if (is(n, u"TABLE_T")) return element::table_t;
            if (is(n, u"STRMTABLE_T")) return element::strmtable_t;
            break;
        case element::table_t:
            if (is(n, u"SCHEMA_OBJ")) return element::schema_obj;
            if (is(n, u"COL_LIST")) return element::table_col_list;
            if (is_constraint_list(n)) return element::constraint_list;
            break;
        case element::strmtable_t:
            if (is(n, u"NAME")) return element::name;
            if (is(n, u"OWNER_NAME")) return element::owner_name;
            if (is(n, u"COL_LIST")) return element::stream_col_list;
            break;
        case element::schema_obj:
        case element::constraint_schema_obj:
            if (is(n, u"NAME")) return element::name;
            if (is(n, u"OWNER_NAME")) return element::owner_name;
            break;
        case element::table_col_list:
        case element::stream_col_list:
        case element::constraint_col_list:
            if (is(n, u"COL_LIST_ITEM")) return element::col_list_item;
            break;
        case element::src_col_list:
            if (m_state == state_source_columns && is(n, u"SRC_COL_LIST_ITEM")) {
                return element::src_col_list_item;
            }
            break;
        case element::tgt_col_list:
            if (m_state == state_target_columns && is(n, u"TGT_COL_LIST_ITEM")) {
                return element::tgt_col_list_item;
            }
            break;
        case element::col_list_item:
        case element::src_col_list_item:
        case element::tgt_col_list_item:
            if (is(n, u"NAME")) return element::name;
            if (is(n, u"COL")) return element::col;
            if (is(n, u"COL_NUM")) return element::field_col_num;
            if (is(n, u"CHARSETID")) return element::field_charsetid;
            if (is(n, u"TYPE_NUM")) return element::field_type_num;
            if (is(n, u"LENGTH")) return element::field_length;
            if (is(n, u"PRECISION_NUM")) return element::field_precision;
            if (is(n, u"SCALE")) return element::field_scale;
            if (is(n, u"NOT_NULL")) return element::field_not_null;
            if (is(n, u"DEFAULT_VAL")) return element::field_default_val;
            // CON, LOBMD and the rest: ignored with their whole content.
            break;
        case element::col:
            if (is(n, u"NAME")) return element::name;
            break;
        case element::constraint_list:
            if (is_constraint_item(n)) return element::constraint_item;
            break;
        case element::constraint_item:
            if (is(n, u"NAME")) return element::name;
            if (is(n, u"CONTYPE")) return element::contype;
            if (is(n, u"SCHEMA_OBJ")) return element::constraint_schema_obj;
            if (is(n, u"COL_LIST")) return element::constraint_col_list;
            if (is(n, u"SRC_COL_LIST")) return element::src_col_list;
            if (is(n, u"TGT_COL_LIST")) return element::tgt_col_list;
            if (is(n, u"IND")) return element::ind;
            if (is(n, u"CONDITION")) return element::condition;
            if (is(n, u"ENABLED")) return element::enabled;
            if (is(n, u"REFACT")) return element::refact;
            break;
        default:
            break;
    }
    return element::ignored;
}

void ora_pump_metadata_reader::start(element kind) {
    switch (kind) {
        case element::table_t:
            // m_document_kind is set here as well, for end_table_columns to return to.
            m_state = m_document_kind = state_table;
            break;
        case element::strmtable_t:
            m_state = m_document_kind = state_stream;
            break;
        case element::constraint_schema_obj:
            m_state = state_referenced_object;
            break;
        case element::table_col_list:
            m_state = state_table_columns;
            break;
        case element::stream_col_list:
            m_state = state_table_columns;
            // A stream document's column list starts from empty lists and a blank item.
            m_first_list.clear();
            m_second_list.clear();
            m_item = item();
            break;
        case element::constraint_col_list:
            // A key's column list starts empty, so no columns are carried over from an earlier
            // constraint.
            m_first_list.clear();
            m_second_list.clear();
            m_item = item();
            break;
        case element::src_col_list:
            m_state = state_source_columns;
            m_first_list.clear();
            break;
        case element::tgt_col_list:
            m_state = state_target_columns;
            m_second_list.clear();
            break;
        case element::col_list_item:
            m_item = item();
            // Inside a constraint, the item's NAME must go to the item and not to the constraint's
            // name, so the state changes until the list ends.
            if (m_state == state_constraints) m_state = state_constraint_columns;
            break;
        case element::src_col_list_item:
        case element::tgt_col_list_item:
            m_item = item();
            break;
        case element::constraint_list:
            m_state = state_constraints;
            break;
        case element::constraint_item:
            // The per-constraint values start afresh. m_constraint_type is cleared at the end of
            // each constraint instead.
            m_item = item();
            m_constraint_name.clear();
            m_referenced_table.clear();
            m_referenced_owner.clear();
            m_constraint_enabled = false;
            m_refact = 0;
            m_condition.clear();
            break;
        case element::ind:
            // While in this state set_name does nothing, so an index's NAME is not taken as the
            // constraint's name.
            m_state = state_constraint_index;
            break;
        default:
            break;
    }
}

void ora_pump_metadata_reader::set_name(const std::u16string& text) {
    // The NAME goes wherever the current state points; in any other state it is dropped.
    switch (m_state) {
        case state_table:
        case state_stream:
            m_table_name = text;
            // The owner is whichever OWNER_NAME ended last, so it pairs with this name only when
            // OWNER_NAME comes first.
            m_table_owner = m_owner_name;
            // Name mode needs nothing more.
            if (!m_full_mode) m_stop = true;
            break;
        case state_table_columns:
        case state_constraint_columns:
        case state_source_columns:
        case state_target_columns:
            m_item.name = text;
            break;
        case state_constraints:
            m_constraint_name = text;
            break;
        case state_referenced_object:
            m_referenced_table = text;
            m_referenced_owner = m_owner_name;
            break;
        default:
            break;
    }
}

void ora_pump_metadata_reader::end(frame& f) {
    // A number that fails to_int leaves the item's earlier value unchanged.
    int32_t value = 0;
    switch (f.kind) {
        case element::name:
            set_name(f.text);
            break;
        case element::owner_name:
            m_owner_name = f.text;
            break;
        case element::schema_obj:
        case element::constraint_schema_obj:
            // Leaving a constraint's referenced object returns to the constraint. The table's own
            // SCHEMA_OBJ leaves the state alone.
            if (m_state == state_referenced_object) m_state = state_constraints;
            break;
        case element::table_col_list:
        case element::stream_col_list:
        case element::constraint_col_list:
            // A table or stream column list ends by turning its items into columns, and a key's
            // column list returns to its constraint. A key list with no items never left
            // state_constraints, so it needs nothing.
            if (m_state == state_table_columns) {
                end_table_columns();
            } else if (m_state == state_constraint_columns) {
                m_state = state_constraints;
            }
            break;
        case element::src_col_list:
        case element::tgt_col_list:
            if (m_state == state_source_columns || m_state == state_target_columns) {
                m_state = state_constraints;
            }
            break;
        case element::col_list_item:
        case element::src_col_list_item:
            // SRC items share the first list with plain items, and TGT items fill the second, so
            // end_constraint pairs child and parent columns by position.
            m_first_list.push_back(m_item);
            break;
        case element::tgt_col_list_item:
            m_second_list.push_back(m_item);
            break;
        case element::field_col_num:
            if (to_int(f.text, value)) m_item.col_num = value;
            break;
        case element::field_charsetid:
            if (to_int(f.text, value)) m_item.charset_id = value;
            break;
        case element::field_type_num:
            if (to_int(f.text, value)) m_item.type_num = value;
            break;
        case element::field_length:
            if (to_int(f.text, value)) m_item.length = value;
            break;
        case element::field_precision:
            if (to_int(f.text, value)) {
                m_item.precision = value;
                m_item.has_precision = true;
            }
            break;
        case element::field_scale:
            if (to_int(f.text, value)) {
                m_item.scale = value;
                m_item.has_scale = true;
            }
            break;
        case element::field_not_null:
            // NOT_NULL counts the column's NOT NULL constraints: 1, or 2 for a primary-key
            // column declared NOT NULL as well.
            m_item.b_not_null = to_int(f.text, value) && value > 0;
            break;
        case element::contype:
            if (to_int(f.text, value)) m_constraint_type = value;
            break;
        case element::field_default_val:
            m_item.default_text = f.text;
            break;
        case element::condition:
            m_condition = f.text;
            break;
        case element::enabled:
            // The constraint's state: absent (NULL) when it is disabled; 1, or for keys the
            // number of their index, when it is enabled.
            m_constraint_enabled = to_int(f.text, value) && value != 0;
            break;
        case element::refact:
            if (to_int(f.text, value)) m_refact = value;
            break;
        case element::constraint_list:
            // After the constraint list, a following COL_LIST or SCHEMA_OBJ belongs to the table
            // again.
            if (m_state == state_constraints) m_state = state_table;
            break;
        case element::constraint_item:
            // The constraint is stored before the state returns, while its lists are still filled.
            end_constraint();
            m_state = state_constraints;
            break;
        case element::ind:
            m_state = state_constraints;
            break;
        default:
            break;
    }
}

void ora_pump_metadata_reader::end_table_columns() {
    // The state returns to the document's kind, so a following NAME is read as the table's name
    // again.
    m_state = m_document_kind;
    for (const item& i : m_first_list) {
        if (i.col_num == 0) {
            // A hidden column (a function-based index's SYS_NC...$): not in the rows.
            tk_wtrace(2, u"Hidden column %s is left out", i.name.c_str());
            m_hidden_column_seen = true;
            continue;
        }
        // Name mode builds no columns, though hidden columns are still recorded.
        if (!m_full_mode) continue;
        try {
            // Columns built before a failing one are kept, and m_unknown_item keeps the item that
            // failed.
            add_item_column(i);
        } catch (const tk_exception&) {
            // "Unknown field type": the parse ends at this column.
            m_unknown_type_seen = true;
            m_unknown_item = i;
            m_stop = true;
            break;
        }
    }
    m_first_list.clear();
    m_item = item();
}

void ora_pump_metadata_reader::end_constraint() {
    // Keys and checks keep the constraint's own name; the table's name stands in for none.
    const std::u16string& constraint = m_constraint_name.empty() ? m_table_name : m_constraint_name;
    // Type 4 becomes a relationship, type 1 with a condition a check, and types 2 and 3 an index.
    // Any other type is dropped.
    if (m_constraint_type == 4) {
        udb_relationship key;
        key.name = m_constraint_name;
        // REFACT: 1 ON DELETE CASCADE, 2 ON DELETE SET NULL.
        if (m_refact == 1) key.on_delete = u"CASCADE";
        if (m_refact == 2) key.on_delete = u"SET NULL";
        key.child_info = m_table_owner;
        key.child_table = m_table_name;
        key.parent_table = m_referenced_table;
        key.parent_info = m_referenced_owner;
        for (const item& i : m_first_list) key.child_fields.push_back(trim_spaces(i.name));
        for (const item& i : m_second_list) key.parent_fields.push_back(trim_spaces(i.name));
        // A key is kept only when it has columns and as many parent columns as child columns. Two
        // child columns against one parent column are traced and left out. A disabled key that
        // passes the test is noted as "TABLE.KEY" instead of created.
        if (!key.child_fields.empty() && key.child_fields.size() == key.parent_fields.size() &&
            !m_constraint_enabled) {
            m_notes.push_back(
                {udb_note_kind::disabled_foreign_key, m_table_name + u"." + key.name});
        } else if (!key.child_fields.empty() &&
                   key.child_fields.size() == key.parent_fields.size()) {
            m_foreign_keys.push_back(std::move(key));
        } else {
            tk_wtrace(3, u"Foreign key %s has %d columns and %d referenced columns: left out",
                      m_constraint_name.c_str(), static_cast<int>(key.child_fields.size()),
                      static_cast<int>(key.parent_fields.size()));
        }
    } else if (m_constraint_type == 1 && !trim_spaces(m_condition).empty()) {
        // A check constraint; NOT NULL constraints (7) are the columns' NOT_NULL.
        if (m_constraint_enabled) {
            // The condition is stored trimmed. An empty condition has already sent the constraint
            // elsewhere.
            m_checks.push_back({m_constraint_name, trim_spaces(m_condition)});
        } else {
            m_notes.push_back({udb_note_kind::disabled_check, m_table_name + u"." + constraint});
        }
    } else if (m_constraint_type == 2 || m_constraint_type == 3) {
        // Primary keys and unique constraints are indexes.
        udb_index index;
        index.name = constraint;
        index.b_primary = m_constraint_type == 2;
        index.b_unique = m_constraint_type == 3;
        for (const item& i : m_first_list) index.fields.push_back(trim_spaces(i.name));
        // A key whose columns all failed to arrive is dropped.
        if (!index.fields.empty()) m_indexes.add(std::move(index));
    }
    // The per-constraint values are cleared so that the next item inherits none of them.
    m_constraint_type = 0;
    m_item = item();
    m_first_list.clear();
    m_second_list.clear();
    m_referenced_table.clear();
    m_referenced_owner.clear();
}

namespace {

// The name of a Data Pump TYPE_NUM where the reader's kind does not tell it; nullptr: the kind's.
const char* declared_name(int32_t type_num, int32_t kind) {
    namespace f = ora_pump_fmt;
    // VARCHAR2 and CHAR use their national names only when make_column chose a national kind.
    const bool national = kind == ora_kind_nchar || kind == ora_kind_nvarchar2;
    switch (type_num) {
        case f::type_varchar2:
            return national ? "NVARCHAR2" : "VARCHAR2";
        case f::type_char:
            return national ? "NCHAR" : "CHAR";
        case f::type_timestamp_tz:
            return "TIMESTAMP WITH TIME ZONE";
        case f::type_timestamp_ltz:
            return "TIMESTAMP WITH LOCAL TIME ZONE";
        case 208:
            return "UROWID";
        default:
            return nullptr;
    }
}

}  // namespace

std::unique_ptr<ora_dump_column> ora_pump_metadata_reader::make_column(const item& i) {
    namespace f = ora_pump_fmt;
    int32_t kind = 0;
    // Each TYPE_NUM maps to one of the reader's kinds. Any number not listed throws, and
    // end_table_columns catches this and stops the parse.
    switch (i.type_num) {
        case f::type_varchar2:
        case f::type_char:
            // Charset id 2000 selects the national kind, and any other id the plain one.
            kind = i.charset_id == 2000 ? ora_kind_nchar : ora_kind_char;
            break;
        case f::type_number:
        case 3:
        case 68:
            kind = ora_kind_number;
            break;
        case 4:
            kind = ora_kind_float;
            break;
        case f::type_binary_float:
            kind = ora_kind_binary_float;
            break;
        case f::type_binary_double:
            kind = ora_kind_binary_double;
            break;
        case 5:
        case 9:
        case 97:
            kind = i.charset_id == 2000 ? ora_kind_nvarchar2 : ora_kind_varchar2;
            break;
        case f::type_long:
            kind = ora_kind_long;
            break;
        case 11:
        case 69:
            kind = ora_kind_rowid;
            break;
        case f::type_date:
        case 184:
            kind = ora_kind_date;
            break;
        case f::type_raw:
            kind = ora_kind_raw;
            break;
        case f::type_long_raw:
            kind = ora_kind_long_raw;
            break;
        case f::type_clob:
        case 115:
            kind = ora_kind_clob;
            break;
        case f::type_blob:
        case 114:
            kind = ora_kind_blob;
            break;
        case f::type_timestamp:
        case f::type_timestamp_tz:
        case 185:
        case 186:
        case 187:
        case 188:
        case f::type_timestamp_ltz:
        case 232:
            kind = ora_kind_timestamp;
            break;
        default:
            throw tk_exception("Unknown field type", 0);
    }
    ora_declared_type declared;
    declared.kind = kind;
    declared.length = i.length;
    // Only NUMBER takes precision and scale, and TIMESTAMP takes its fraction digits. Every other
    // kind is described by its length alone.
    if (kind == ora_kind_number && i.has_scale && i.scale == f::float_scale) {
        // FLOAT(p): a NUMBER of binary precision, not a decimal with scale -127.
        declared.kind = kind = ora_kind_float;
    } else if (kind == ora_kind_number) {
        declared.has_precision = i.has_precision;
        declared.precision = i.precision;
        declared.has_scale = i.has_scale;
        declared.scale = i.scale;
    } else if (kind == ora_kind_timestamp) {
        // A TIMESTAMP's SCALE is the digits of its fraction of a second.
        declared.has_precision = i.has_scale;
        declared.precision = i.scale;
    }
    // The mapped type supplies the column's storage size, variant type and flags.
    const ora_column_type mapped = ora_map_type(declared);
    const int32_t size = mapped.size;
    const VARTYPE vartype = mapped.vartype;
    const int32_t flags = mapped.flags;
    auto column = std::make_unique<ora_dump_column>(size, kind, i.name, vartype, i.b_not_null,
                                                    flags);
    column->set_charset_id(static_cast<uint16_t>(i.charset_id));
    // The declared text uses the override name when declared_name gives one, and the kind's own
    // name otherwise.
    column->set_declared_type(ora_declared_text(declared, declared_name(i.type_num, kind)));
    return column;
}

void ora_pump_metadata_reader::add_item_column(const item& i) {
    m_columns.push_back(make_column(i));
    // A default is applied only after the column exists. Any note it returns, such as a default
    // that could not be taken, is kept for read_table.
    if (!i.default_text.empty()) {
        if (auto note = ora_apply_default(*m_columns.back(), i.default_text, m_table_name)) {
            m_notes.push_back(std::move(*note));
        }
    }
    m_item = item();
}

void ora_pump_metadata_reader::startElement(const XMLCh* const name, xercesc::AttributeList&) {
    // m_stop freezes the stack, so later ends are skipped too and never pop a frame that was not
    // pushed.
    if (m_stop || m_stack.empty()) return;
    element parent = m_stack.back().kind;
    element kind = element::ignored;
    // Below an ignored element no names are compared; the child is ignored as well.
    if (parent != element::ignored) {
        std::u16string n(xml_view(name));
        kind = child_of(parent, n);
    }
    // Every start pushes a frame, ignored or not, so each end pops the frame of its own element.
    m_stack.push_back({kind, {}});
    start(kind);
}

void ora_pump_metadata_reader::endElement(const XMLCh* const) {
    // The root frame is never popped.
    if (m_stop || m_stack.size() <= 1) return;
    // The frame leaves the stack before end runs, so end sees the element's finished text while
    // the parent is back on top.
    frame f = std::move(m_stack.back());
    m_stack.pop_back();
    end(f);
}

void ora_pump_metadata_reader::characters(const XMLCh* const chars, const XMLSize_t length) {
    if (m_stop || m_stack.empty()) return;
    frame& f = m_stack.back();
    // Container elements keep no text, so whitespace between their children is dropped.
    switch (f.kind) {
        case element::ignored:
        case element::root:
        case element::rowset:
        case element::row:
        case element::table_t:
        case element::strmtable_t:
            return;
        default:
            break;
    }
    // The parser may deliver an element's text in several pieces, so they are appended. Once
    // k_max_text is reached the rest is silently dropped.
    if (f.text.size() >= k_max_text) return;
    size_t take = std::min<size_t>(length, k_max_text - f.text.size());
    f.text.append(reinterpret_cast<const char16_t*>(chars), take);
}

/*
 * Implements the cursor over one table of a classic or Data Pump export. init() chooses the
 * opening by the dump's version word; open_classic() reads the CREATE TABLE line into the schema,
 * find_blocks() records each INSERT INTO block's row layout and first row, and the index, key,
 * check and comment statements are parsed afterwards. The cursor keeps a sliding window of row
 * start positions in m_rows, numbered from m_first_index, with m_current and m_end as row numbers
 * in the same count. get_item() decodes the current row through the borrowed decoder and notes its
 * end in m_item_row and m_item_end; next() reuses that end or has the decoder skip the row, then
 * appends the following row's start.
 */
#include "dumpreader/ora_dump_table.h"

#include <algorithm>
#include <cctype>
#include <functional>

#include "dumpreader/classic/ora_classic_statements.h"
#include "dumpreader/io/ora_byte_source.h"
#include "dumpreader/ora_dump_file.h"
#include "dumpreader/ora_dump_format.h"
#include "dumpreader/ora_dump_reader.h"
#include "dumpreader/ora_text_codec.h"
#include "toolkit/tk_exception.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_text.h"
#include "toolkit/tk_thread.h"

namespace {

// Row starts kept in m_rows: when next() appends a sixth, the oldest is dropped, so prev() can
// step back at most four rows from the newest.
constexpr size_t k_max_positions = 5;
// Bytes of scanned text between calls to tk_thread::check_stop in find_blocks().
constexpr uint64_t k_check_interval = 64 * 1024;

// Case-insensitive match of `word` against `upper`, which must already be upper case: each byte of
// `word` is upper-cased before comparing, so "Insert" matches "INSERT" but nothing matches
// "insert".
bool equal_upper(std::string_view word, std::string_view upper) {
    if (word.size() != upper.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(word[i])) != upper[i]) return false;
    }
    return true;
}

// Puts the byte source back where it was when the scope ends.
class position_keeper {
public:
    explicit position_keeper(ora_byte_source& source)
        : m_source(source), m_position(source.position()) {}
    // Restores on every exit, exceptions included, which is what lets init() and find_delimeter()
    // leave the source where they found it.
    ~position_keeper() { m_source.seek(m_position); }
    position_keeper(const position_keeper&) = delete;
    position_keeper& operator=(const position_keeper&) = delete;
    uint64_t position() const { return m_position; }

private:
    ora_byte_source& m_source;
    uint64_t m_position;
};

}  // namespace

ora_dump_table::ora_dump_table(ora_dump_file& owner, const std::u16string& name)
    : udb_recordset(name, true), m_owner(owner) {
    tk_wtrace(2, u"ora_dump_table::ctor(%s)", name.c_str());
}

ora_dump_table::~ora_dump_table() { tk_trace(2, "ora_dump_table::dtor"); }

// Lets the parsers run without init(); the source and decoder stay borrowed, not owned.
void ora_dump_table::set_source(ora_byte_source& source, ora_dump_reader_th& decoder) {
    m_source = &source;
    m_decoder = &decoder;
}

void ora_dump_table::append_record(udb_record&) {}

// Needs a decoder from init() or set_source(); the decoder's codec turns the dump's name bytes
// into UTF-16.
std::u16string ora_dump_table::decode_name(std::string_view bytes) {
    TK_ASSERT(m_decoder != nullptr);
    return m_decoder->codec().decode_name(bytes);
}

// skip_past leaves the source just after `byte`, and that position is reported; the keeper then
// moves the source back to where the search began.
bool ora_dump_table::find_delimeter(ora_byte_source* source, uint8_t byte, uint64_t& position) {
    tk_trace(1, "ora_dump_table::find_delimeter(%c)", byte);
    TK_ASSERT(source != nullptr);
    position_keeper keep(*source);
    if (!source->skip_past(byte)) return false;
    position = source->position();
    return true;
}

// The version word decides the layout: "EXPORT:" in any case, e.g. "export:V10", selects the
// classic opening; anything else, including a word shorter than seven bytes, selects the Data Pump
// one. The entry's row count becomes the initial record count, and the keeper returns the source
// to its entry position once the opening is done.
bool ora_dump_table::init(ora_byte_source& source, const dump_table_entry& entry,
                          ora_dump_reader_th& decoder, const std::string& version_word) {
    tk_trace(2, "ora_dump_table::init(...)\n");
    m_source = &source;
    m_decoder = &decoder;
    set_record_count(entry.row_count);
    position_keeper keep(source);
    bool classic = version_word.size() >= 7 && equal_upper(version_word.substr(0, 7), "EXPORT:");
    return classic ? open_classic(entry) : open_pump(entry);
}

// `opening` is taken before the callback runs, so both catch paths seek back there. A tk_exception
// is rethrown for the caller to report; any other std::exception is traced and becomes false.
// Exceptions of other types are not caught here.
bool ora_dump_table::guard_opening(const std::function<bool()>& open) {
    ora_byte_source& source = *m_source;
    const uint64_t opening = source.position();
    try {
        return open();
    } catch (const tk_exception&) {
        source.seek(opening);
        tk_trace(3, "The exception occured during a tableinitialization.\n");
        throw;
    } catch (const std::exception& e) {
        source.seek(opening);
        tk_trace(3, "The exception occured during a tableinitialization.\n");
        tk_trace(3, "%s", e.what());
        return false;
    }
}

// The data bounds are set before the guard, so find_create_table and find_blocks() can limit their
// scans to the entry's end.
bool ora_dump_table::open_classic(const dump_table_entry& entry) {
    ora_byte_source& source = *m_source;
    m_data_start = entry.start;
    m_data_end = entry.end;
    const bool accepted = guard_opening([&] {
        source.seek(entry.start);
        tk_wtrace(2, u"Reading table. Start pos: %I64d", static_cast<long long>(entry.start));
        std::string_view word;
        bool found = false;
        // TABLE "T", then the FOREIGNTYPE groups of an object table, whose binary descriptors
        // must not be read as words.
        if (source.read_word(word)) {
            // The table word is quoted, so its first and last bytes are dropped: "EMP" with its
            // quotes gives EMP. A one-byte word is kept as is.
            const std::string raw(word.size() >= 2 ? word.substr(1, word.size() - 2) : word);
            if (!ora_classic_statements::skip_foreign_types(source)) {
                // A damaged group: the table's own CREATE TABLE line, as the scan found it.
                ora_classic_statements::find_create_table(source, raw,
                                                          m_data_end - source.position());
            }
        }
        // Once TABLE is found, the name word after it is consumed, so the line read below is the
        // rest of the statement that process_table_desc expects. Without a TABLE word before
        // m_data_end, the text stays empty and the definition is rejected.
        while (source.position() < m_data_end && source.read_word(word)) {
            if (word == "TABLE") {
                found = source.read_word(word);
                break;
            }
        }
        std::string text;
        if (found) {
            // A line that reaches max_statement bytes is treated as unterminated: the definition
            // is dropped rather than parsed from truncated text.
            if (!source.read_past(static_cast<uint8_t>(ora_fmt::line_end), text, max_statement) ||
                text.size() >= max_statement) {
                tk_trace(3, "The CREATE TABLE statement has no end of line within %d bytes",
                         static_cast<int>(max_statement));
                text.clear();
            }
        }
        // Row positions from any earlier opening are discarded before the blocks are searched.
        clear_rows();
        const bool defined = !text.empty() && process_table_desc(text);
        // Drops the line's storage, which may be close to max_statement bytes, before the block
        // scan.
        text = std::string();
        if (defined) {
            find_blocks();
            // No block of rows at all: the table is at its end from the start.
            if (m_blocks.empty() && m_end == -1) m_end = m_first_index;
            // Places the cursor on the first block's first row, or at the end, and switches the
            // decoder to block 0.
            reset();
        }
        return defined;
    });
    // These run outside the guard and whether or not the definition was accepted; their results do
    // not affect the return value.
    parse_indexes(entry.indexes);
    parse_keys(entry.alters);
    parse_checks(entry.checks);
    parse_comments(entry.comments);
    // A block whose column list or header did not fit the schema fails the whole opening, even
    // when the definition itself was read.
    return accepted && !m_block_failed;
}

// Example: `"EMP" ("ID", "NAME") VALUES (:1,:2)` gives {ID, NAME} and true. `EMP VALUES (...)`
// returns false at the first non-space after the name, which is not "(". Names are taken between
// quotes without unescaping, and anything after the closing ")" is ignored.
bool ora_dump_table::parse_insert_columns(std::string_view text, std::vector<std::string>& names) {
    names.clear();
    size_t i = 0;
    auto skip_spaces = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    };
    skip_spaces();
    // The table name: quoted (it may hold spaces and parentheses) or a plain word.
    if (i < text.size() && text[i] == '"') {
        size_t close = text.find('"', i + 1);
        if (close == std::string_view::npos) return false;
        i = close + 1;
    } else {
        while (i < text.size() && text[i] != ' ' && text[i] != '(') ++i;
    }
    skip_spaces();
    if (i >= text.size() || text[i] != '(') return false;
    ++i;
    for (;;) {
        skip_spaces();
        // Every list entry must be quoted. An unquoted one makes the call return false, and
        // make_block then ignores the partly filled names and falls back to schema order.
        if (i >= text.size() || text[i] != '"') return false;
        size_t close = text.find('"', i + 1);
        if (close == std::string_view::npos) return false;
        names.emplace_back(text.substr(i + 1, close - i - 1));
        i = close + 1;
        skip_spaces();
        if (i < text.size() && text[i] == ',') {
            ++i;
            continue;
        }
        return i < text.size() && text[i] == ')';
    }
}

bool ora_dump_table::make_block(std::string_view text, uint64_t first_row, insert_block& block) {
    block.first_row = first_row;
    // Provisional: find_blocks() replaces this value once the block's column header has been read.
    block.no_lob_tail = m_decoder->no_lob_tail();
    block.columns.clear();
    block.slots.clear();
    const udb_schema& columns = schema();
    std::vector<std::string> names;
    if (!parse_insert_columns(text, names)) {
        // No column list: the rows follow the CREATE TABLE order.
        for (size_t i = 0; i < columns.size(); ++i) {
            block.columns.push_back(static_cast<ora_dump_column*>(columns.columns()[i]));
            block.slots.push_back(static_cast<uint32_t>(i));
        }
    } else {
        // `used` lets each schema column match only one list entry. An exact name wins over a
        // case-insensitive one, e.g. "id" finds ID only in the second loop. A repeated "ID" in the
        // list finds no free column and rejects the block.
        std::vector<bool> used(columns.size(), false);
        for (const std::string& raw : names) {
            std::u16string name = decode_name(raw);
            size_t found = columns.size();
            for (size_t i = 0; i < columns.size() && found == columns.size(); ++i) {
                if (!used[i] && columns[i].name() == name) found = i;
            }
            for (size_t i = 0; i < columns.size() && found == columns.size(); ++i) {
                if (!used[i] && tk_equal_nocase(columns[i].name(), name)) found = i;
            }
            if (found == columns.size()) {
                tk_wtrace(3, u"The INSERT INTO statement of table \"%s\" names the column \"%s\", "
                             u"which its CREATE TABLE statement does not define",
                          this->name().c_str(), name.c_str());
                return false;
            }
            used[found] = true;
            block.columns.push_back(static_cast<ora_dump_column*>(columns.columns()[found]));
            block.slots.push_back(static_cast<uint32_t>(found));
        }
        // Columns left out of the list get no slot, so no row value is routed to them and they
        // stay empty.
        for (size_t i = 0; i < columns.size(); ++i) {
            if (!used[i]) {
                tk_wtrace(2, u"Column \"%s\" has no values in the dump", columns[i].name().c_str());
            }
        }
    }
    return true;
}

// Each pass finds one INSERT INTO, builds its block, reads the decoder's column header, and keeps
// the block when it holds rows. The search for the next INSERT then continues through the row
// bytes word by word.
void ora_dump_table::find_blocks() {
    ora_byte_source& source = *m_source;
    std::string_view word;
    uint64_t next_check = 0;
    std::string line;
    while (!source.at_end() && source.position() < m_data_end) {
        // The next INSERT INTO at the start of a line.
        bool found = false;
        while (source.position() < m_data_end && source.read_word(word)) {
            uint64_t after = source.word_end();
            // check_stop runs at most once per k_check_interval: after a check at a word ending at
            // 1000, the next comes at the first word ending at or past 66536.
            if (after >= next_check) {
                tk_thread::check_stop();
                next_check = after + k_check_interval;
            }
            // INSERT counts only as the first word of a line, so the same word inside row data or
            // another statement is passed over. The next word must be INTO; otherwise scanning
            // resumes after it.
            if (!equal_upper(word, "INSERT") || source.byte_before_word() != ora_fmt::line_end) {
                continue;
            }
            if (!source.read_word(word)) break;
            if (equal_upper(word, "INTO")) {
                tk_wtrace(1, u"Reading table. Found INSERT at pos: %I64d",
                          static_cast<long long>(after));
                found = true;
                break;
            }
        }
        if (!found) {
            // With no block at all the table is empty: its end is its first row, and progress
            // starts where the scan stopped.
            if (m_blocks.empty()) {
                m_end = m_first_index;
                m_data_start = source.position();
            }
            return;
        }
        line.clear();
        // An INSERT line with no end within max_statement is passed over, and the search goes on.
        if (!source.read_past(static_cast<uint8_t>(ora_fmt::line_end), line, max_statement)) {
            continue;
        }
        insert_block block;
        // The column header describes the columns in row order: find that order first.
        if (!make_block(line, 0, block)) {
            m_block_failed = true;
            return;
        }
        m_decoder->read_column_header(source, block.columns);
        // Read again after read_column_header, which may change the decoder's setting for this
        // block.
        block.no_lob_tail = m_decoder->no_lob_tail();
        // A header for a different number of columns than the list names would misplace every
        // value, so the table is marked failed.
        if (m_decoder->header_column_count() != block.columns.size()) {
            tk_wtrace(3, u"The rows of table \"%s\" describe %d columns, its INSERT INTO "
                         u"statement lists %d",
                      name().c_str(), static_cast<int>(m_decoder->header_column_count()),
                      static_cast<int>(block.columns.size()));
            m_block_failed = true;
            return;
        }
        const uint64_t p = source.position();
        block.first_row = p;
        // True when the block holds no row; an empty block that is not the first is dropped.
        bool empty = m_decoder->check_for_eof(source);
        // The first kept block starts the row window at row 0 with block index 0. An empty first
        // block leaves m_blocks empty, so a later non-empty block restarts the window here.
        if (m_blocks.empty()) {
            clear_rows();
            m_data_start = p;
            if (empty) {
                tk_trace(1, ">>EndOfTable<<");
                m_rows.push_back({p, 0});
                m_end = m_first_index;
            } else {
                m_rows.push_back({p, 0});
                m_end = -1;
                m_blocks.push_back(std::move(block));
            }
        } else if (!empty) {
            m_end = -1;
            m_blocks.push_back(std::move(block));
        }
    }
}

void ora_dump_table::clear_rows() {
    m_rows.clear();
    m_first_index = 0;
    m_current = -1;
    m_item_row = -1;
}

// Null when m_current lies outside the window, e.g. -1 before reset().
const ora_dump_table::row_position* ora_dump_table::current_row() const {
    if (m_current < m_first_index || m_current >= m_first_index + static_cast<int64_t>(m_rows.size())) {
        return nullptr;
    }
    return &m_rows[static_cast<size_t>(m_current - m_first_index)];
}

// Each block keeps the LOB-tail setting learnt from its own header, so the decoder must be
// switched whenever the current row moves to another block.
void ora_dump_table::use_block(uint32_t block) {
    m_current_block = block;
    if (block < m_blocks.size()) m_decoder->set_no_lob_tail(m_blocks[block].no_lob_tail);
}

bool ora_dump_table::is_eof() {
    tk_trace(1, "ora_dump_table::is_eof");
    return m_current == m_end;
}

// Setting m_end to -1 forgets an end set by a failed skip in next(). Without blocks, a remembered
// row (from an empty first block) makes m_current equal m_end, so is_eof() is true at once.
void ora_dump_table::reset() {
    tk_trace(1, "ora_dump_table::reset");
    if (!m_blocks.empty()) {
        // The first row of the first block: the table is read again from its start, and a row
        // that could not be passed over before is met (and reported) again.
        clear_rows();
        m_rows.push_back({m_blocks.front().first_row, 0});
        m_end = -1;
    }
    if (!m_rows.empty()) {
        m_current = m_first_index;
        m_source->seek(m_rows.front().position);
    } else {
        m_current = m_end;
        m_source->seek(m_data_start);
    }
    if (!m_blocks.empty()) use_block(0);
    set_progress();
}

// Example: with rows 0..4 remembered and m_current 4, next() finds row 4's end, appends it as row
// 5, drops row 0 and sets m_first_index to 1. If the decoder sees the limit reached instead, row 5
// becomes both current and m_end when no block follows, or is replaced by the next block's first
// row.
void ora_dump_table::next() {
    tk_trace(1, "ora_dump_table::next");
    if (is_eof()) {
        tk_trace(2, "ERROR: EOF has been reached");
        throw tk_exception("Out of recordset range.", 1);
    }
    if (record_count() == 0) set_record_count(1);
    const int64_t last = m_first_index + static_cast<int64_t>(m_rows.size()) - 1;
    if (m_current < last) {
        tk_trace(1, "Iterate previously loaded data...");
        ++m_current;
        use_block(current_row()->block);
        set_record_count(record_count() + 1);
        set_progress();
        return;
    }
    tk_trace(1, "Load new data...");
    ora_byte_source& source = *m_source;
    // The source is left at the new current row rather than where it was: the next get_item
    // reads from there, so the reads stay inside the byte source's window instead of seeking
    // back and forth across a large table.
    tk_trace(1, "STORE FILE POINTER: %lld", static_cast<long long>(source.position()));
    // A copy, because m_rows is appended to and trimmed below.
    const row_position row = *current_row();
    const insert_block& block = m_blocks.at(row.block);
    // A data_end of 0, as classic blocks have, means the rows run to the table's data end.
    const uint64_t limit = block.data_end ? block.data_end : m_data_end;
    m_decoder->set_no_lob_tail(block.no_lob_tail);
    if (m_item_row == m_current) {
        // get_item() read this row and learnt where it ends.
        source.seek(m_item_end);
    } else {
        tk_trace(1, "SET FILE POINTER AT %lld", static_cast<long long>(row.position));
        source.seek(row.position);
        try {
            m_decoder->skip_row(source, block.columns, limit);
        } catch (...) {
            // A row that cannot be passed over ends the table: the cursor stays at its end, so
            // the caller's loop stops rather than meeting the same row again.
            m_end = m_current;
            throw;
        }
    }
    // The stored end belongs to the row being left, so it is forgotten before the window moves.
    m_item_row = -1;
    m_rows.push_back({source.position(), row.block});
    const int64_t appended = m_first_index + static_cast<int64_t>(m_rows.size()) - 1;
    if (m_decoder->check_for_eof(source, limit)) {
        uint32_t next_block = row.block + 1;
        if (next_block >= m_blocks.size()) {
            m_current = appended;
            m_end = appended;
        } else {
            use_block(next_block);
            source.seek(m_blocks[next_block].first_row);
            // The row after a block's last row is the next block's first row, so crossing a block
            // boundary takes no extra step.
            m_rows.back() = {m_blocks[next_block].first_row, next_block};
            m_current = appended;
        }
    } else {
        m_current = appended;
        // Trimming happens only while rows continue; at an end the window may briefly hold six
        // entries.
        while (m_rows.size() > k_max_positions) {
            m_rows.pop_front();
            ++m_first_index;
        }
    }
    if (!m_blocks.empty()) set_record_count(record_count() + 1);
    source.seek(current_row()->position);
    set_progress();
    tk_trace(1, "RESTORE FILE POINTER: %lld", static_cast<long long>(source.position()));
}

// Only rows still in the window can be revisited; the source position and the decoder's block
// follow the row.
void ora_dump_table::prev() {
    tk_trace(1, "ora_dump_table::prev");
    if (m_current <= m_first_index) throw tk_exception("Out of recordset range.", 1);
    --m_current;
    const row_position* row = current_row();
    m_source->seek(row->position);
    use_block(row->block);
    set_progress();
}

udb_record* ora_dump_table::get_item() {
    tk_trace(1, "ora_dump_table::get_item()");
    if (is_eof()) throw tk_exception("Out of recordset range.", 1);
    const row_position* row = current_row();
    if (row == nullptr) throw tk_exception("Out of recordset range.", 1);
    ora_byte_source& source = *m_source;
    tk_trace(1, "stream_start(1)=%lld", static_cast<long long>(source.position()));
    const insert_block& block = m_blocks.at(row->block);
    // Cleared first, so a failed read leaves next() no stale row end.
    m_item_row = -1;
    // The record is rebuilt when it is missing or the schema's column count has changed. It holds
    // one empty field per schema column, in schema order, and the decoder fills the field at each
    // value's slot.
    if (!m_record || m_record->size() != schema().size()) {
        m_record = std::make_unique<udb_record>();
        m_record->reserve(schema().size());
        for (const udb_column* column : schema().columns()) {
            m_record->add(std::make_unique<udb_field>(column->name(), column->size(), ole_variant()));
        }
    }
    source.seek(row->position);
    m_decoder->set_no_lob_tail(block.no_lob_tail);
    try {
        m_decoder->read_record(source, block.columns, block.data_end ? block.data_end : m_data_end,
                               *m_record,
                               m_wanted.empty() ? block.slots : m_wanted_slots.at(row->block));
    } catch (...) {
        // The partly filled record is discarded and the source is returned to the row start, so a
        // retry decodes the row afresh.
        m_record.reset();
        source.seek(row->position);
        throw;
    }
    // Where the row ends, for next(); then back at the current row.
    m_item_row = m_current;
    m_item_end = source.position();
    source.seek(row->position);
    tk_trace(1, "stream_start(2)=%lld", static_cast<long long>(source.position()));
    return m_record.get();
}

// Example: slots {2, 0, 1} with wanted {true, false} become {no_slot, 0, no_slot}: slot 2 lies
// beyond the vector and slot 1 is unwanted. One narrowed list is built per block found so far; an
// empty vector removes the narrowing.
void ora_dump_table::set_wanted_columns(const std::vector<bool>& wanted) {
    m_wanted = wanted;
    m_wanted_slots.clear();
    if (m_wanted.empty()) return;
    for (const insert_block& block : m_blocks) {
        std::vector<uint32_t> slots = block.slots;
        for (uint32_t& slot : slots) {
            if (slot != ora_dump_reader_th::no_slot && (slot >= m_wanted.size() || !m_wanted[slot])) {
                slot = ora_dump_reader_th::no_slot;
            }
        }
        m_wanted_slots.push_back(std::move(slots));
    }
}

void ora_dump_table::set_progress() {
    tk_trace(1, "ora_dump_table::set_progress");
    // Skipped when no reader instance exists; otherwise reports the source's position within
    // [m_data_start, m_data_end].
    if (ora_dump_reader* reader = ora_dump_reader::instance_if_any()) {
        reader->set_local_progress(m_data_start, m_data_end, m_source->position());
    }
}

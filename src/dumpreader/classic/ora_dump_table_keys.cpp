// ora_dump_table: the parsers of a classic table's keys, constraints, defaults and comments:
// CREATE [UNIQUE|BITMAP] INDEX, the constraint clauses of CREATE TABLE and ALTER TABLE ... ADD
// (PRIMARY KEY, UNIQUE, CHECK, FOREIGN KEY), ALTER TABLE ... MODIFY ... DEFAULT, ALTER TABLE ...
// ENABLE CONSTRAINT, COMMENT ON and CALTER TABLE.
//
// The statements are read as text and walked with ddl_text, which knows double-quoted names,
// string literals and parentheses, so that neither a name nor a literal ends a list.
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dumpreader/classic/ora_classic_statements.h"
#include "dumpreader/io/ora_byte_source.h"
#include "dumpreader/ora_default_value.h"
#include "dumpreader/ora_dump_file.h"
#include "dumpreader/ora_dump_format.h"
#include "dumpreader/ora_dump_table.h"
#include "model/udb_object_note.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_text.h"

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A word stops at blanks, parentheses, commas and either quote, so it never runs into a name,
// literal or group.
bool is_word_char(char c) {
    return !is_blank(c) && c != '(' && c != ')' && c != ',' && c != '\'' && c != '"';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// A walk over DDL text, item by item: words (compared upper-cased), double-quoted names, string
// literals, parenthesised groups and single other characters.
class ddl_text {
public:
    explicit ddl_text(std::string_view text) : m_text(text) {}

    bool at_end() {
        skip_blanks();
        return m_pos >= m_text.size();
    }
    // The next word upper-cased, without moving ("" when the next item is no word).
    std::string peek_word() {
        // This moves m_pos past leading blanks but not past the word, which take relies on when it
        // adds the word's length. Only ASCII a to z are upper-cased.
        skip_blanks();
        std::string w;
        for (size_t i = m_pos; i < m_text.size() && is_word_char(m_text[i]); ++i) {
            const char c = m_text[i];
            w.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
        }
        return w;
    }
    // Moves past the next word when it is `upper`.
    bool take(std::string_view upper) {
        // The whole next word must equal `upper`: take("KEY") fails on KEYS. Because peek_word
        // already skipped the blanks, adding the size lands just after the word.
        if (peek_word() != upper)
            return false;
        m_pos += upper.size();
        return true;
    }
    // A double-quoted name, or OWNER"."NAME (then `owner` gets the first part).
    bool quoted(std::string& name, std::string* owner = nullptr) {
        skip_blanks();
        if (m_pos >= m_text.size() || m_text[m_pos] != '"')
            return false;
        // The first following double quote ends the name, so a name holding an escaped quote is
        // cut there.
        const size_t end = m_text.find('"', m_pos + 1);
        if (end == std::string_view::npos)
            return false;
        name = std::string(m_text.substr(m_pos + 1, end - m_pos - 1));
        m_pos = end + 1;
        // The second part starts only at a dot directly followed by a quote: "HR"."T" gives owner
        // HR and name T.
        if (m_pos + 1 < m_text.size() && m_text[m_pos] == '.' && m_text[m_pos + 1] == '"') {
            ++m_pos;
            std::string second;
            if (!quoted(second))
                return false;
            if (owner != nullptr)
                *owner = name;
            name = std::move(second);
        }
        return true;
    }
    // A parenthesised group: the text between its parentheses.
    bool group(std::string_view& inside) {
        skip_blanks();
        if (m_pos >= m_text.size() || m_text[m_pos] != '(')
            return false;
        const size_t begin = m_pos + 1;
        // The loop starts at the opening parenthesis itself, so depth becomes 1 there. Quoted text
        // is jumped over, so ("a)b", 2) gives `"a)b", 2`. On unbalanced text the function returns
        // false without moving.
        int depth = 0;
        for (size_t i = m_pos; i < m_text.size(); ++i) {
            const char c = m_text[i];
            if (c == '"' || c == '\'') {
                const size_t close = m_text.find(c, i + 1);
                if (close == std::string_view::npos)
                    return false;
                i = close;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')' && --depth == 0) {
                inside = m_text.substr(begin, i - begin);
                m_pos = i + 1;
                return true;
            }
        }
        return false;
    }
    // Moves past one item of any kind.
    void skip_item() {
        skip_blanks();
        if (m_pos >= m_text.size())
            return;
        const char c = m_text[m_pos];
        std::string_view inside;
        // An unclosed group falls through to the single-character case, which moves one character.
        if (c == '(' && group(inside))
            return;
        if (c == '"' || c == '\'') {
            const size_t close = m_text.find(c, m_pos + 1);
            // An unterminated quote consumes the rest of the text.
            m_pos = close == std::string_view::npos ? m_text.size() : close + 1;
            return;
        }
        if (!is_word_char(c)) {
            ++m_pos;
            return;
        }
        while (m_pos < m_text.size() && is_word_char(m_text[m_pos])) ++m_pos;
    }
    size_t position() const { return m_pos; }
    std::string_view text() const { return m_text; }

private:
    void skip_blanks() {
        while (m_pos < m_text.size() && is_blank(m_text[m_pos])) ++m_pos;
    }

    std::string_view m_text;
    size_t m_pos = 0;
};

// The parts of a list, cut at the commas outside names, literals and parentheses, trimmed.
std::vector<std::string_view> list_parts(std::string_view inside) {
    std::vector<std::string_view> parts;
    ddl_text walk(inside);
    size_t begin = 0;
    // Commas are tested only where an item begins, so commas inside names, literals and groups are
    // never seen: "A", f(x,y), 'p,q' gives three parts. Empty text gives one empty part.
    while (!walk.at_end()) {
        const size_t at = walk.position();
        if (inside[at] == ',') {
            parts.push_back(trim(inside.substr(begin, at - begin)));
            begin = at + 1;
        }
        walk.skip_item();
    }
    parts.push_back(trim(inside.substr(begin)));
    return parts;
}

// Whether a key part is one column ("A", "A" DESC): then its raw name.
bool column_part(std::string_view part, std::string& name) {
    // A part counts as a column only when it is one quoted name, optionally followed by DESC or
    // ASC, and nothing else. UPPER("A") and "A"+1 are not columns.
    ddl_text walk(part);
    if (!walk.quoted(name))
        return false;
    if (!walk.take("DESC"))
        walk.take("ASC");
    return walk.at_end();
}

// A constraint clause: [CONSTRAINT "N"] PRIMARY KEY (...) | UNIQUE (...) | CHECK (...) |
// FOREIGN KEY (...) REFERENCES "T" [(...)] [ON DELETE CASCADE | SET NULL], then storage and state
// words.
struct constraint_clause {
    enum class kind { none, primary, unique, check, foreign };
    kind type = kind::none;
    std::string name;
    std::string_view columns;  // the column list, or the CHECK condition
    std::string parent_owner;
    std::string parent;
    std::string_view parent_columns;
    std::string on_delete;
    bool disabled = false;
};

constraint_clause read_constraint(ddl_text& walk) {
    constraint_clause c;
    // CONSTRAINT without a quoted name leaves the kind at none, which add_constraint_text reports
    // as not understood.
    if (walk.take("CONSTRAINT") && !walk.quoted(c.name))
        return c;
    if (walk.take("PRIMARY")) {
        if (!walk.take("KEY") || !walk.group(c.columns))
            return c;
        c.type = constraint_clause::kind::primary;
    } else if (walk.take("UNIQUE")) {
        if (!walk.group(c.columns))
            return c;
        c.type = constraint_clause::kind::unique;
    } else if (walk.take("CHECK")) {
        if (!walk.group(c.columns))
            return c;
        c.type = constraint_clause::kind::check;
    } else if (walk.take("FOREIGN")) {
        if (!walk.take("KEY") || !walk.group(c.columns) || !walk.take("REFERENCES") ||
            !walk.quoted(c.parent, &c.parent_owner)) {
            return c;
        }
        // The parent column list is optional. When it is absent, parent_columns stays empty.
        walk.group(c.parent_columns);
        if (walk.take("ON") && walk.take("DELETE")) {
            if (walk.take("CASCADE")) {
                c.on_delete = "CASCADE";
            } else if (walk.take("SET") && walk.take("NULL")) {
                c.on_delete = "SET NULL";
            }
        }
        c.type = constraint_clause::kind::foreign;
    } else {
        return c;
    }
    // The state: ENABLE [VALIDATE | NOVALIDATE] or DISABLE, after any USING INDEX clause.
    while (!walk.at_end()) {
        if (walk.take("DISABLE")) {
            c.disabled = true;
        } else if (walk.take("ENABLE")) {
            c.disabled = false;
        } else {
            walk.skip_item();
        }
    }
    return c;
}

// The comment literal 'text' ('' for a quote): its text.
std::string comment_text(std::string_view literal) {
    literal = trim(literal);
    if (literal.size() < 2 || literal.front() != '\'' || literal.back() != '\'')
        return {};
    std::string out;
    // Only the text between the outer quotes is copied, and each doubled quote becomes one:
    // 'it''s' gives it's.
    for (size_t i = 1; i + 1 < literal.size(); ++i) {
        out.push_back(literal[i]);
        if (literal[i] == '\'' && literal[i + 1] == '\'')
            ++i;
    }
    return out;
}

}  // namespace

// Moves the shared source, so callers save its position beforehand and seek back afterwards. At
// most max_statement bytes are read.
std::string ora_dump_table::read_span(uint64_t start, uint64_t end) {
    std::string text;
    if (end <= start)
        return text;
    m_source->seek(start);
    m_source->read_append(text,
                          static_cast<size_t>(std::min<uint64_t>(end - start, max_statement)));
    return text;
}

udb_column* ora_dump_table::find_column(const std::u16string& name) {
    // Exact matches are tried over all columns before any case-insensitive match, so an exactly
    // named column wins over an earlier column that differs only in case.
    for (udb_column* column : schema().columns()) {
        if (column->name() == name)
            return column;
    }
    for (udb_column* column : schema().columns()) {
        if (tk_equal_nocase(column->name(), name))
            return column;
    }
    return nullptr;
}

std::vector<std::u16string> ora_dump_table::key_columns(std::string_view list, bool& functional) {
    std::vector<std::u16string> fields;
    std::vector<bool> columns;
    functional = false;
    // Each part gives one field: the column's raw name, or the whole part when it is an
    // expression. Any expression marks the list functional.
    for (std::string_view part : list_parts(list)) {
        std::string name;
        columns.push_back(column_part(part, name));
        // A function-based index's expression, as the dump writes it.
        fields.push_back(decode_name(columns.back() ? std::string_view(name) : part));
        functional = functional || !columns.back();
    }
    // In a functional index a column part keeps its quotes, which tell it from an expression.
    for (size_t i = 0; functional && i < fields.size(); ++i) {
        if (columns[i])
            fields[i] = u"\"" + fields[i] + u"\"";
    }
    return fields;
}

void ora_dump_table::note(const char16_t* kind, const std::u16string& what) {
    m_owner.note_left_out(kind, name() + u"." + what);
}

void ora_dump_table::note(const std::optional<udb_object_note>& left_out) {
    if (left_out)
        m_owner.note_left_out(left_out->kind, left_out->name);
}

bool ora_dump_table::add_constraint_text(std::string_view text) {
    ddl_text walk(text);
    const constraint_clause c = read_constraint(walk);
    const std::u16string constraint = decode_name(c.name);
    bool functional = false;
    switch (c.type) {
        case constraint_clause::kind::none:
            return false;
        case constraint_clause::kind::primary:
        case constraint_clause::kind::unique: {
            udb_index index;
            index.name = constraint;
            index.b_primary = c.type == constraint_clause::kind::primary;
            index.b_unique = !index.b_primary;
            index.fields = key_columns(c.columns, functional);
            if (index.fields.empty() && !functional) {
                note(udb_note_kind::constraint_unreadable,
                     constraint.empty() ? (index.b_primary ? u"PRIMARY KEY" : u"UNIQUE")
                                        : constraint);
                return true;
            }
            // A functional key becomes no index here but still counts as understood, so the caller
            // does not report it.
            if (!functional)
                indexes().add(std::move(index));
            return true;
        }
        case constraint_clause::kind::check: {
            udb_check check{constraint, decode_name(trim(c.columns))};
            // A disabled check waits in m_disabled_checks until parse_checks learns whether a
            // later ENABLE CONSTRAINT names it.
            if (c.disabled) {
                m_disabled_checks.push_back(std::move(check));
            } else {
                checks().push_back(std::move(check));
            }
            return true;
        }
        case constraint_clause::kind::foreign: {
            udb_relationship key;
            key.name = constraint;
            key.child_table = name();
            key.parent_table = decode_name(c.parent);
            key.parent_info = decode_name(c.parent_owner);
            key.child_fields = key_columns(c.columns, functional);
            key.parent_fields = key_columns(c.parent_columns, functional);
            key.on_delete = std::u16string(c.on_delete.begin(), c.on_delete.end());
            // A key with an expression, unequal child and parent column counts, or no child
            // columns is reported and left out. It still returns true, so the caller does not
            // report it a second time.
            if (functional || key.child_fields.size() != key.parent_fields.size() ||
                key.child_fields.empty()) {
                tk_wtrace(3, u"Foreign key %s of %s does not name its columns: left out",
                          key.name.c_str(), name().c_str());
                note(udb_note_kind::constraint_unreadable,
                     key.name.empty() ? u"FOREIGN KEY" : key.name);
                return true;
            }
            // A disabled key waits in m_disabled_keys until the end of parse_keys decides whether
            // to create it.
            if (c.disabled) {
                m_disabled_keys.push_back(std::move(key));
            } else {
                m_owner.add_foreign_key(key);
            }
            return true;
        }
    }
    return false;
}

bool ora_dump_table::is_table_constraint(std::string_view piece) {
    ddl_text walk(piece);
    // Only the first word is looked at. A column definition starts with a quoted name, which
    // peek_word returns as "".
    const std::string first = walk.peek_word();
    return first == "CONSTRAINT" || first == "PRIMARY" || first == "UNIQUE" || first == "CHECK" ||
           first == "FOREIGN";
}

bool ora_dump_table::add_table_constraint(std::string_view piece) {
    // The result is always true, so the remaining column pieces are still parsed after a clause
    // that is not understood.
    if (!add_constraint_text(piece)) {
        tk_trace(2, "Constraint clause not understood: left out");
    }
    return true;
}

// Works on the last column in the schema, so it must run right after that column is added. Inline
// clauses are rewritten as table constraints on this column alone: "C" NUMBER CONSTRAINT "PK"
// PRIMARY KEY becomes CONSTRAINT "PK" PRIMARY KEY ("C").
void ora_dump_table::apply_column_clauses(std::string_view definition) {
    if (schema().empty())
        return;
    udb_column& column = *schema().columns().back();
    ddl_text walk(definition);
    std::string column_name;
    walk.quoted(column_name);
    const std::string column_list = "(\"" + column_name + "\")";
    // The words that begin a clause of a column; the type (words and a parenthesised size) comes
    // before the first of them.
    static const std::set<std::string> k_clauses = {"DEFAULT", "NOT",     "NULL",   "CONSTRAINT",
                                                    "CHECK",   "PRIMARY", "UNIQUE", "REFERENCES"};
    auto past_state = [&] {
        // ENABLE, DISABLE, NOVALIDATE, USING INDEX ...: true when the constraint is disabled.
        bool disabled = false;
        while (!walk.at_end() && k_clauses.count(walk.peek_word()) == 0) {
            if (walk.take("DISABLE")) {
                disabled = true;
            } else if (walk.take("ENABLE")) {
                disabled = false;
            } else {
                walk.skip_item();
            }
        }
        return disabled ? std::string(" DISABLE") : std::string();
    };
    while (!walk.at_end() && k_clauses.count(walk.peek_word()) == 0) walk.skip_item();
    std::string constraint;  // "CONSTRAINT \"N\" " of the clause that follows
    while (!walk.at_end()) {
        if (walk.take("DEFAULT")) {
            const size_t begin = walk.position();
            size_t end = begin;
            // The default runs up to the next clause word, ENABLE or DISABLE. end moves only after
            // each item, so blanks before the next clause are left out: DEFAULT 'a b' NOT NULL
            // gives 'a b'.
            while (!walk.at_end() && k_clauses.count(walk.peek_word()) == 0 &&
                   walk.peek_word() != "ENABLE" && walk.peek_word() != "DISABLE") {
                walk.skip_item();
                end = walk.position();
            }
            note(ora_apply_default(column, decode_name(definition.substr(begin, end - begin)),
                                   name()));
        } else if (walk.take("CONSTRAINT")) {
            std::string constraint_name;
            if (!walk.quoted(constraint_name))
                return;
            constraint = "CONSTRAINT \"" + constraint_name + "\" ";
            // continue skips the clear at the loop's end, so the name applies only to the clause
            // that follows.
            continue;
        } else if (walk.take("NOT")) {
            // In NOT NULL DISABLE the constraint is disabled, so the not-null flag that add_field
            // set is cleared again.
            if (walk.take("NULL") && !past_state().empty())
                column.set_not_null(false);
        } else if (walk.take("PRIMARY")) {
            walk.take("KEY");
            // The state words go after the column list, where read_constraint reads them: PRIMARY
            // KEY ("C") DISABLE.
            add_constraint_text(constraint + "PRIMARY KEY " + column_list + past_state());
        } else if (walk.take("UNIQUE")) {
            add_constraint_text(constraint + "UNIQUE " + column_list + past_state());
        } else if (walk.take("CHECK")) {
            std::string_view condition;
            if (!walk.group(condition))
                return;
            add_constraint_text(constraint + "CHECK (" + std::string(condition) + ")" +
                                past_state());
        } else if (walk.take("REFERENCES")) {
            const size_t begin = walk.position();
            // From the parent name on, the rest of the definition is handed over, and
            // read_constraint takes the parent, its columns, ON DELETE and the state from it.
            // past_state only moves this walk on to the next clause.
            past_state();
            add_constraint_text(constraint + "FOREIGN KEY " + column_list + " REFERENCES " +
                                std::string(definition.substr(begin)));
        } else {
            walk.skip_item();
        }
        // The clause has now used the pending constraint name, so a later clause gets none unless
        // it is preceded by another CONSTRAINT.
        constraint.clear();
    }
}

bool ora_dump_table::parse_indexes(const std::vector<index_span>& spans) {
    tk_trace(1, "ora_dump_table::parse_indexes");
    ora_byte_source& source = *m_source;
    const uint64_t here = source.position();
    bool result = true;
    for (const index_span& span : spans) {
        // A span that ends at or before its start stops the loop and makes the result false. Later
        // spans are not read.
        if (span.end <= span.start) {
            result = false;
            break;
        }
        // "NAME" ON "TABLE" (parts) ...
        const std::string text = read_span(span.start, span.end);
        ddl_text walk(text);
        std::string index_name, table;
        std::string_view parts;
        if (!walk.quoted(index_name) || !walk.take("ON") || !walk.quoted(table) ||
            !walk.group(parts)) {
            // Text that is not "NAME" ON "TABLE" (parts) is skipped without affecting the result.
            continue;
        }
        udb_index index;
        index.name = decode_name(index_name);
        index.b_unique = span.b_unique;
        index.fields = key_columns(parts, index.b_functional);
        // A domain index of Oracle Spatial: ... INDEXTYPE IS "MDSYS"."SPATIAL_INDEX" PARAMETERS.
        const std::string_view rest = std::string_view(text).substr(walk.position());
        // Both words may stand anywhere after the column group.
        index.b_spatial = rest.find("INDEXTYPE") != std::string_view::npos &&
                          rest.find("SPATIAL_INDEX") != std::string_view::npos;
        indexes().add(std::move(index));
    }
    source.seek(here);
    return result;
}

bool ora_dump_table::parse_keys(const std::vector<alter_span>& spans) {
    tk_trace(1, "ora_dump_table::parse_keys");
    ora_byte_source& source = *m_source;
    const uint64_t here = source.position();
    bool result = true;
    try {
        for (const alter_span& span : spans) {
            // A zero start ends the list, and later spans are not read.
            if (span.start == 0)
                break;
            const std::string text = read_span(span.start, span.end);
            ddl_text walk(text);
            if (walk.take("ADD")) {
                const std::string_view added = std::string_view(text).substr(walk.position());
                if (!add_constraint_text(added)) {
                    tk_trace(1, "ALTER TABLE ... ADD not understood: left out");
                    if (is_table_constraint(added)) {
                        // Named by its first words ("PRIMARY KEY", "CONSTRAINT \"C\" ...").
                        note(udb_note_kind::constraint_unreadable,
                             decode_name(trim(added).substr(0, 60)));
                    }
                }
            } else if (walk.take("MODIFY")) {
                // MODIFY DEFAULT, then the statement ALTER TABLE "T" MODIFY ("C" DEFAULT ...)
                // with its length; older dumps write the MODIFY list at once.
                std::string statement;
                std::string_view list;
                if (walk.take("DEFAULT")) {
                    // The statement with the default follows the span, as a counted text starting
                    // at the span's end.
                    source.seek(span.end);
                    if (!ora_classic_statements::read_counted_text(source, statement))
                        continue;
                    const size_t modify = statement.find(" MODIFY ");
                    if (modify == std::string::npos)
                        continue;
                    // 8 is the length of " MODIFY ". For ALTER TABLE "T" MODIFY ("C" DEFAULT 0)
                    // the list is "C" DEFAULT 0, and the default text is " 0".
                    ddl_text inner(std::string_view(statement).substr(modify + 8));
                    if (!inner.group(list))
                        continue;
                } else if (!walk.group(list)) {
                    continue;
                }
                ddl_text item(list);
                std::string column;
                if (!item.quoted(column) || !item.take("DEFAULT"))
                    continue;
                // A default for a column the table does not have is dropped.
                if (udb_column* target = find_column(decode_name(column))) {
                    note(ora_apply_default(*target, decode_name(list.substr(item.position())),
                                           name()));
                }
            } else if (walk.take("ENABLE") && walk.take("CONSTRAINT")) {
                std::string constraint;
                if (walk.quoted(constraint))
                    m_enabled_later.insert(decode_name(constraint));
            }
        }
    } catch (const std::exception&) {
        // Any std::exception ends the walk over the spans. The disabled keys are still resolved
        // below and the position is restored.
        result = false;
    }
    // A constraint written DISABLE that a later statement enables is created; one that stays
    // disabled is reported and not created.
    for (udb_relationship& key : m_disabled_keys) {
        if (m_enabled_later.count(key.name) != 0) {
            m_owner.add_foreign_key(key);
        } else {
            note(udb_note_kind::disabled_foreign_key, key.name);
        }
    }
    m_disabled_keys.clear();
    source.seek(here);
    return result;
}

bool ora_dump_table::parse_checks(const std::vector<uint64_t>& starts) {
    tk_trace(1, "ora_dump_table::parse_checks");
    ora_byte_source& source = *m_source;
    const uint64_t here = source.position();
    for (uint64_t start : starts) {
        // ALTER TABLE "T" ADD [CONSTRAINT "N"] CHECK (...) ENABLE [NOVALIDATE], in pieces.
        source.seek(start);
        std::string statement;
        if (!ora_classic_statements::read_counted_text(source, statement))
            continue;
        // 4 is the length of " ADD". The clause after it is parsed like a table constraint, and a
        // disabled check goes to m_disabled_checks for the loop below.
        const size_t add = statement.find(" ADD");
        if (add == std::string::npos)
            continue;
        add_constraint_text(std::string_view(statement).substr(add + 4));
    }
    for (udb_check& check : m_disabled_checks) {
        if (m_enabled_later.count(check.name) != 0) {
            checks().push_back(std::move(check));
        } else {
            // An unnamed check is reported by its condition.
            note(udb_note_kind::disabled_check, check.name.empty() ? check.condition : check.name);
        }
    }
    m_disabled_checks.clear();
    source.seek(here);
    return true;
}

bool ora_dump_table::parse_comments(const std::vector<uint64_t>& starts) {
    tk_trace(1, "ora_dump_table::parse_comments");
    ora_byte_source& source = *m_source;
    const uint64_t here = source.position();
    for (uint64_t start : starts) {
        // ON TABLE "T" IS | ON COLUMN "T"."C" IS, a line end, then the literal with its length.
        source.seek(start);
        std::string table, column, literal;
        if (!ora_classic_statements::read_comment_target(source, table, column))
            continue;
        // The literal with its length follows the line end after the IS.
        source.skip_past(static_cast<uint8_t>(ora_fmt::line_end));
        if (!ora_classic_statements::read_counted_text(source, literal))
            continue;
        const std::u16string text = decode_name(comment_text(literal));
        // An empty column name marks a table comment. A comment on a column the table does not
        // have is dropped.
        if (column.empty()) {
            set_comment(text);
        } else if (udb_column* target = find_column(decode_name(column))) {
            target->set_comment(text);
        }
    }
    source.seek(here);
    return true;
}

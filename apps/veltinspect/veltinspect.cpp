// veltinspect DUMP [DUMP...] [--table NAME] [--rows N] [--json]
//
// Prints a dump as a DBA reads it, without converting it (several DUMPs, in any order, or an expdp
// file name template such as exp%U.dmp: the files of one Data Pump dump set): the header facts (version word,
// character sets, compound and first-part flags), the tables in catalogue order, the dump's
// objects that are not converted (views, sequences, triggers, procedures, grants, ...) by kind and
// name, and then, for each table (or the one named), its columns with their Oracle types as
// declared (VARCHAR2(30 CHAR), NUMBER(8,2)), NOT NULL, defaults and comments, its primary key,
// unique and other indexes once each (a constraint and the index that backs it are one key), its
// foreign keys, CHECK constraints, comment, what of it is not converted (an index whose
// description is compressed, a disabled constraint, ...), row count and rows, one per line, each
// value by its text (NULL for an empty value, numbers and dates in their natural text: 800,
// 2024-03-01 09:30:00). --rows limits the rows printed, never the row count. --json prints the
// same facts as one JSON document.
//
// Like the other programs: --help and -? print the usage on the standard output and exit with 0,
// --version (-V) prints the version; an unknown option is named ("unknown option '--bogus'; see
// --help"). Every error exits with 255: bad arguments, a file that is missing (or a folder, or
// unreadable), a dump that cannot be opened (the reader's message), a --table that names no
// table of the dump. An error the open goes on after (a dump cut short) is printed on the error
// stream and the dump is still printed.
//
// Each table is printed as soon as it is read, and a row as soon as it is decoded, so memory
// stays that of one row however large the dump. The row count comes before the rows, so a table
// is passed over twice: once to count its rows, once more through a fresh cursor for the rows
// printed.
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dumpreader/io/ora_dump_paths.h"
#include "dumpreader/ora_charsets.h"
#include "dumpreader/ora_dump_column.h"
#include "dumpreader/ora_dump_file.h"
#include "dumpreader/ora_dump_reader.h"
#include "model/udb_recordset.h"
#include "model/udb_relationship.h"
#include "toolkit/error_handler.h"
#include "toolkit/tk_cmdli.h"
#include "toolkit/tk_exception.h"
#include "toolkit/tk_path.h"
#include "toolkit/tk_text.h"
#include "values/ole_decimal.h"

namespace {

// Objects by kind and name: JSON objects, or lines "  KIND NAME".
void print_notes(const std::vector<udb_object_note>& notes, bool json);

// Keeps the latest message; a level-1 error ends the open as the wizard's front end does. An
// error the open goes on after (a dump cut short, lost descriptions) goes to the error stream.
class inspect_front_end : public error_front_end {
public:
    void internal_error(const std::string& text) override { message = text; }
    void report(error_handler&, int32_t level, const std::string& text, bool final) override {
        message = text;
        if (level >= 1 && !final) throw tk_final_exception();
        if (level == 0) std::fprintf(stderr, "veltinspect: %s\n", text.c_str());
    }
    std::string message;
};

struct options {
    std::vector<std::string> paths;
    std::string table;
    long rows = -1;  // rows printed per table; -1: all
    bool json = false;
};

constexpr int k_failure = 255;  // -1

const char k_usage[] =
    "usage: veltinspect DUMP [DUMP...] [--table NAME] [--rows N] [--json]\n"
    "Prints an Oracle export dump (classic exp or Data Pump) without converting it: its tables\n"
    "with their columns, Oracle types, keys, indexes, foreign keys and checks, their row counts\n"
    "and rows, and the objects that are not converted. Give every file of a Data Pump dump set\n"
    "(any order), or expdp's template (exp%U.dmp).\n"
    "\n"
    "   --table NAME   only the table NAME (any case)\n"
    "   --rows N       print at most N rows of each table (the count stays that of all)\n"
    "   --json         the same facts as one JSON document\n"
    "   --help, -?     display this help message and exit\n"
    "   --version, -V  display the program's version and exit\n";

// A usage error: its reason and the usage, on the error stream.
int usage_error(const std::string& reason) {
    if (!reason.empty())
        std::fprintf(stderr, "veltinspect: %s\n", reason.c_str());
    std::fputs(k_usage, stderr);
    return k_failure;
}

std::string json_string(const std::string& s) {
    return tk_json_string(s);
}

const char* kind_name(int32_t kind) {
    switch (kind) {
        case 0: return "code page";
        case 1: return "UTF-8";
        case 2: return "UTF-16BE";
        default: return "unknown";
    }
}

// Text of a double as a person writes it: the shortest digits that read back as the same
// number, in plain decimals from 0.000001 up to 1e21 (800, 0.25, 100000000000000000000) and
// with an exponent beyond (1.5e+300), as JavaScript prints numbers.
std::string number_text(double value) {
    char text[400];
    const double magnitude = std::fabs(value);
    const bool plain = magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21);
    const auto result = plain ? std::to_chars(text, text + sizeof text, value,
                                              std::chars_format::fixed)
                              : std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// The natural text of a value: numbers in plain digits (800, 3.56789), DECIMAL and currency as
// their decimal text, dates as ole_date prints them (2024-03-01 09:30:00, or the date alone at
// midnight), text as UTF-8 with every code unit (a NUL would cut to_string short), anything else
// by its to_string.
std::string value_text(const ole_variant& v) {
    switch (v.vartype()) {
        case VT_BSTR: return tk_to_utf8(v.bstr());
        case VT_R8: return number_text(v.r8());
        case VT_R4: return number_text(static_cast<double>(v.r4()));
        case VT_DECIMAL: return ole_var_bstr_from_dec(v.decimal());
        case VT_CY: return ole_var_bstr_from_cy(v.currency());
        default: return v.to_string();
    }
}

// The column's Oracle type as declared; the kind's name when the reader did not record it.
std::string oracle_type(const ora_dump_column& column) {
    return column.declared_type().empty() ? ora_kind_name(column.kind()) : column.declared_type();
}

// A non-negative whole number of rows: digits only (a value too large for a long means every
// row). False for anything else ("", "abc", "-1", "+3", "2x").
bool parse_row_limit(const char* text, long& out) {
    if (*text == '\0') return false;
    long value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        const long digit = *p - '0';
        value = value > (LONG_MAX - digit) / 10 ? LONG_MAX : value * 10 + digit;
    }
    out = value;
    return true;
}

// The errors met while reading a table's rows, printed after the rows. They are kept in a
// temporary file rather than in memory, since a damaged table may give one for every row; in
// memory only when no temporary file can be made or written. Each entry is stored as it will be
// printed.
class error_spool {
public:
    error_spool() = default;
    error_spool(const error_spool&) = delete;
    error_spool& operator=(const error_spool&) = delete;
    ~error_spool() {
        if (m_file != nullptr) std::fclose(m_file);
    }

    size_t size() const { return m_count; }

    void add(const std::string& printed) {
        if (m_count++ == 0) m_file = std::tmpfile();
        if (m_file != nullptr) {
            const long before = std::ftell(m_file);
            if (std::fwrite(printed.data(), 1, printed.size(), m_file) == printed.size()) return;
            // The file is full: what it holds moves to memory, and so does the rest.
            to_memory(before);
        }
        m_memory += printed;
    }

    // Prints the entries in the order they were added.
    void print() {
        if (m_file != nullptr) {
            std::fflush(m_file);
            std::rewind(m_file);
            char buf[65536];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, m_file)) > 0) std::fwrite(buf, 1, n, stdout);
        }
        std::fwrite(m_memory.data(), 1, m_memory.size(), stdout);
    }

private:
    // Moves the first `length` bytes of the file to memory and gives the file up.
    void to_memory(long length) {
        std::rewind(m_file);
        std::string held(length > 0 ? static_cast<size_t>(length) : 0, '\0');
        held.resize(std::fread(held.data(), 1, held.size(), m_file));
        m_memory = held + m_memory;
        std::fclose(m_file);
        m_file = nullptr;
    }

    FILE* m_file = nullptr;
    std::string m_memory;  // used once no temporary file can hold the entries
    size_t m_count = 0;
};

// Prints one table: the text form or one element of the JSON "tables" array.
class table_printer {
public:
    table_printer(ora_dump_file& dump, bool json, long max_rows)
        : m_dump(dump), m_json(json), m_max_rows(max_rows) {}

    // `first` is false for every table after the first printed (the JSON separator).
    void print(const std::u16string& name, bool first);

private:
    std::unique_ptr<udb_recordset> open(const std::u16string& name, std::string& error);
    void print_columns(const udb_recordset& table);
    void print_indexes(const udb_recordset& table);
    void print_foreign_keys(const std::string& name);
    // The table's checks, comment and what of it is not converted (JSON: after "foreign_keys").
    void print_extras(const udb_recordset& table, const std::vector<udb_object_note>& left_out);
    void print_rows(const std::u16string& name, long count);
    void add_error(const std::string& text);

    ora_dump_file& m_dump;
    bool m_json;
    long m_max_rows;
    error_spool* m_errors = nullptr;
};

std::unique_ptr<udb_recordset> table_printer::open(const std::u16string& name,
                                                   std::string& error) {
    std::unique_ptr<udb_recordset> table;
    try {
        table = m_dump.get_table(name, udb_database::open_structure);
    } catch (const tk_exception& e) {
        error = e.text();
        return nullptr;
    }
    if (!table) error = "the table's definition cannot be read";
    return table;
}

void table_printer::add_error(const std::string& text) {
    if (m_json) {
        m_errors->add((m_errors->size() ? ", " : "") + json_string(text));
    } else {
        m_errors->add("  error: " + text + "\n");
    }
}

void table_printer::print(const std::u16string& name, bool first) {
    const std::string text_name = tk_to_utf8(name);
    error_spool errors;
    m_errors = &errors;
    std::string error;
    std::unique_ptr<udb_recordset> table = open(name, error);
    const std::vector<udb_object_note> left_out = m_dump.take_left_out();

    // Every row is passed over to count them; a row that cannot be passed over ends the table
    // there, and its error comes after those of the rows printed.
    long count = 0;
    std::string count_error;
    if (table) {
        try {
            table->reset();
            while (!table->is_eof()) {
                ++count;
                table->next();
            }
        } catch (const tk_exception& e) {
            count_error = "after row " + std::to_string(count) + ": " + e.text();
        }
    }

    if (m_json) {
        std::printf("%s\n  {\"name\": %s, \"row_count\": %ld", first ? "" : ",",
                    json_string(text_name).c_str(), count);
        if (!error.empty()) std::printf(", \"error\": %s", json_string(error).c_str());
        std::printf(", \"columns\": [");
        if (table) print_columns(*table);
        std::printf("], \"indexes\": [");
        if (table) print_indexes(*table);
        std::printf("], \"foreign_keys\": [");
        print_foreign_keys(text_name);
        std::printf("]");
        if (table) print_extras(*table, left_out);
        std::printf(", \"rows\": [");
    } else {
        std::printf("\nTABLE %s\n", text_name.c_str());
        if (!table) {
            std::printf("  error: %s\n", error.c_str());
            m_errors = nullptr;
            return;
        }
        print_columns(*table);
        print_indexes(*table);
        print_foreign_keys(text_name);
        print_extras(*table, left_out);
        std::printf("  rows: %ld\n", count);
    }
    // The counting cursor cannot go back to the first row of a long table: the rows are read
    // through a fresh one.
    table = nullptr;
    if (count > 0) print_rows(name, count);
    // The second opening notes the same parts again.
    m_dump.take_left_out();
    if (!count_error.empty()) add_error(count_error);

    if (m_json) {
        std::printf("]");
        if (errors.size() != 0) {
            std::printf(", \"row_errors\": [");
            errors.print();
            std::printf("]");
        }
        std::printf("}");
    } else {
        errors.print();
    }
    m_errors = nullptr;
}

void table_printer::print_columns(const udb_recordset& table) {
    bool first = true;
    for (const udb_column* c : table.schema().columns()) {
        const auto* oc = static_cast<const ora_dump_column*>(c);
        const std::string name = tk_to_utf8(oc->name());
        const std::string default_text = oc->default_value().vartype() == VT_EMPTY
                                             ? ""
                                             : tk_to_utf8(oc->default_value().to_wstring());
        const std::string comment = tk_to_utf8(oc->comment());
        const std::string type = oracle_type(*oc);
        if (m_json) {
            std::printf("%s{\"name\": %s, \"type\": %s, \"not_null\": %s, \"default_now\": %s",
                        first ? "" : ", ", json_string(name).c_str(), json_string(type).c_str(),
                        oc->b_not_null() ? "true" : "false",
                        oc->b_default_now() ? "true" : "false");
            if (!default_text.empty())
                std::printf(", \"default\": %s", json_string(default_text).c_str());
            if (!comment.empty()) std::printf(", \"comment\": %s", json_string(comment).c_str());
            std::printf("}");
        } else {
            std::printf("  column %s %s%s", name.c_str(), type.c_str(),
                        oc->b_not_null() ? " NOT NULL" : "");
            if (!default_text.empty())
                std::printf(" DEFAULT %s", default_text.c_str());
            if (oc->b_default_now())
                std::printf(" DEFAULT SYSDATE");
            if (!comment.empty())
                std::printf(" COMMENT %s", json_string(comment).c_str());
            std::printf("\n");
        }
        first = false;
    }
}

void table_printer::print_indexes(const udb_recordset& table) {
    bool first = true;
    // A unique constraint and the index that backs it, or a primary key listed once by its
    // constraint and once by its index, are one key to a DBA.
    for (const udb_index& index : table.indexes().without_repeats()) {
        std::string cols, cols_json;
        for (const auto& f : index.fields) {
            if (!cols.empty()) cols += ", ";
            if (!cols_json.empty()) cols_json += ", ";
            cols += tk_to_utf8(f);
            cols_json += json_string(tk_to_utf8(f));
        }
        if (m_json) {
            std::printf("%s{\"name\": %s, \"unique\": %s, \"primary\": %s, \"columns\": [%s]}",
                        first ? "" : ", ", json_string(tk_to_utf8(index.name)).c_str(),
                        index.b_unique ? "true" : "false", index.b_primary ? "true" : "false",
                        cols_json.c_str());
        } else {
            std::printf("  %s %s (%s)\n",
                        index.b_primary  ? "primary key"
                        : index.b_unique ? "unique index"
                                         : "index",
                        tk_to_utf8(index.name).c_str(), cols.c_str());
        }
        first = false;
    }
}

// The foreign keys whose child is the table. A Data Pump table's description holds its own
// foreign keys, which the dump adds to its list when the table is opened (classic dumps have
// none), so they are known once the table has been opened.
void table_printer::print_foreign_keys(const std::string& name) {
    auto names = [](const std::vector<std::u16string>& fields, std::string& text,
                    std::string& json) {
        for (const auto& f : fields) {
            if (!text.empty()) text += ", ";
            if (!json.empty()) json += ", ";
            text += tk_to_utf8(f);
            json += json_string(tk_to_utf8(f));
        }
    };
    bool first = true;
    for (const udb_relationship& key : m_dump.relationships()) {
        const std::string child = tk_to_utf8(key.child_table);
        if (child != name && tk_to_utf8(key.child_info) + "." + child != name) continue;
        std::string cols, cols_json, parent_cols, parent_json;
        names(key.child_fields, cols, cols_json);
        names(key.parent_fields, parent_cols, parent_json);
        const std::string on_delete = tk_to_utf8(key.on_delete);
        if (m_json) {
            std::printf("%s{\"name\": %s, \"columns\": [%s], \"parent_table\": %s, "
                        "\"parent_columns\": [%s], \"on_delete\": %s}",
                        first ? "" : ", ", json_string(tk_to_utf8(key.name)).c_str(),
                        cols_json.c_str(), json_string(tk_to_utf8(key.parent_table)).c_str(),
                        parent_json.c_str(), json_string(on_delete).c_str());
        } else {
            std::printf("  foreign key %s (%s) REFERENCES %s (%s)%s%s\n",
                        tk_to_utf8(key.name).c_str(), cols.c_str(),
                        tk_to_utf8(key.parent_table).c_str(), parent_cols.c_str(),
                        on_delete.empty() ? "" : " ON DELETE ", on_delete.c_str());
        }
        first = false;
    }
}

void table_printer::print_extras(const udb_recordset& table,
                                 const std::vector<udb_object_note>& left_out) {
    const std::string comment = tk_to_utf8(table.comment());
    if (m_json) {
        std::printf(", \"checks\": [");
        bool first = true;
        for (const udb_check& check : table.checks()) {
            std::printf("%s{\"name\": %s, \"condition\": %s}", first ? "" : ", ",
                        json_string(tk_to_utf8(check.name)).c_str(),
                        json_string(tk_to_utf8(check.condition)).c_str());
            first = false;
        }
        std::printf("], \"comment\": %s, \"not_converted\": [", json_string(comment).c_str());
        print_notes(left_out, true);
        std::printf("]");
        return;
    }
    for (const udb_check& check : table.checks()) {
        std::printf("  check %s(%s)\n",
                    check.name.empty() ? "" : (tk_to_utf8(check.name) + " ").c_str(),
                    tk_to_utf8(check.condition).c_str());
    }
    if (!comment.empty()) std::printf("  comment %s\n", json_string(comment).c_str());
    for (const udb_object_note& note : left_out) {
        std::printf("  not converted: %s %s\n", tk_to_utf8(note.kind).c_str(),
                    tk_to_utf8(note.name).c_str());
    }
}

// Prints the first rows of the table (--rows), `count` being the number the counting pass met.
// A row that cannot be decoded is printed empty and its error kept for after the rows.
void table_printer::print_rows(const std::u16string& name, long count) {
    const long wanted = m_max_rows < 0 || m_max_rows > count ? count : m_max_rows;
    if (wanted == 0) return;
    std::string error;
    std::unique_ptr<udb_recordset> table = open(name, error);
    if (!table) {
        add_error("after row 0: " + error);
        return;
    }
    long row = 0;
    try {
        table->reset();
        while (row < wanted && !table->is_eof()) {
            std::string line;
            try {
                udb_record* record = table->get_item();
                for (size_t i = 0; i < record->size(); ++i) {
                    const udb_field& f = (*record)[i];
                    const bool null = f.is_empty();
                    if (m_json) {
                        if (i) line += ", ";
                        line += null ? "null" : json_string(value_text(f));
                    } else {
                        if (i) line += " | ";
                        line += null ? "NULL" : value_text(f);
                    }
                }
            } catch (const tk_exception& e) {
                add_error("row " + std::to_string(row + 1) + ": " + e.text());
                line.clear();
            }
            if (m_json) {
                std::printf("%s\n   [%s]", row ? "," : "", line.c_str());
            } else {
                std::printf("  %s\n", line.c_str());
            }
            // The counting pass already reported a row that cannot be passed over; the last row
            // printed is never passed.
            if (++row < wanted) table->next();
        }
    } catch (const tk_exception&) {
    }
}

void print_notes(const std::vector<udb_object_note>& notes, bool json) {
    bool first = true;
    for (const udb_object_note& note : notes) {
        if (json) {
            std::printf("%s{\"kind\": %s, \"name\": %s}", first ? "" : ", ",
                        json_string(tk_to_utf8(note.kind)).c_str(),
                        json_string(tk_to_utf8(note.name)).c_str());
        } else {
            std::printf("  %s %s\n", tk_to_utf8(note.kind).c_str(), tk_to_utf8(note.name).c_str());
        }
        first = false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    options opt;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-?") {
            std::fputs(k_usage, stdout);
            return 0;
        }
        if (a == "--version" || a == "-V") {
            std::printf("%s\n", tk_version_text("veltinspect").c_str());
            return 0;
        }
    }
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--json") {
            opt.json = true;
        } else if (a == "--table" || a == "--rows") {
            if (i + 1 >= argc)
                return usage_error("option '" + a + "' needs a value; see --help");
            const char* value = argv[++i];
            if (a == "--table") {
                opt.table = value;
            } else if (!parse_row_limit(value, opt.rows)) {
                return usage_error("--rows needs a whole number of rows (0 or more), not \"" +
                                   std::string(value) + "\"");
            }
        } else if (!a.empty() && a[0] == '-') {
            return usage_error(tk_unknown_option_text(a));
        } else {
            opt.paths.push_back(a);
        }
    }
    if (opt.paths.empty())
        return usage_error("");

    // A file that is not there (or cannot be read) is called what it is, not a damaged dump. A
    // template's files are found by the reader, which names one that matches nothing.
    std::vector<std::u16string> paths;
    for (const std::string& path : opt.paths) {
        const std::vector<std::string> files = ora_dump_paths::expand(path);
        const std::string problem = files.size() == 1 && files.front() == path
                                        ? tk_unreadable_file_message("Dump file", path)
                                        : std::string();
        if (!problem.empty()) {
            std::fprintf(stderr, "veltinspect: %s\n", problem.c_str());
            return k_failure;
        }
        paths.push_back(tk_from_utf8(path));
    }

    inspect_front_end front_end;
    error_handler handler(k_mysql_error_text_count, k_mysql_error_texts, front_end);
    ora_dump_reader reader;
    std::unique_ptr<ora_dump_file> dump;
    try {
        dump = reader.open(ora_dump_paths::join(paths));
    } catch (const tk_final_exception&) {
    } catch (const tk_exception& e) {
        front_end.message = e.text();
    }
    if (!dump) {
        std::fprintf(stderr, "%s\n", front_end.message.empty() ? ora_dump_reader::open_error_text
                                                                : front_end.message.c_str());
        return k_failure;
    }

    std::vector<std::u16string> selected;
    for (const std::u16string& name : dump->table_names()) {
        if (!opt.table.empty() && tk_to_utf8(name) != opt.table &&
            !tk_equal_nocase(name, tk_from_utf8(opt.table))) {
            continue;
        }
        selected.push_back(name);
    }
    if (!opt.table.empty() && selected.empty()) {
        std::fprintf(stderr, "veltinspect: the dump has no table named \"%s\"\n",
                     opt.table.c_str());
        return k_failure;
    }

    const ora_text_codec& codec = reader.codec();
    table_printer printer(*dump, opt.json, opt.rows);
    if (opt.json) {
        std::printf("{\"version\": %s, \"charset_id\": %d, \"ncharset_id\": %d, "
                    "\"session_charset_id\": %d, \"charset_kind\": %d, \"ncharset_kind\": %d, "
                    "\"code_page\": %d, \"encoding\": %s, \"compound\": %s, "
                    "\"multifile_first\": %s,\n \"table_names\": [",
                    json_string(reader.version_word()).c_str(), reader.charset_id(),
                    reader.ncharset_id(), reader.session_charset_id(), reader.charset_kind(),
                    reader.ncharset_kind(), reader.code_page(),
                    json_string(codec.encoding()).c_str(), reader.b_compound() ? "true" : "false",
                    reader.b_multifile_first() ? "true" : "false");
        bool first = true;
        for (const auto& n : dump->table_names()) {
            std::printf("%s%s", first ? "" : ", ", json_string(tk_to_utf8(n)).c_str());
            first = false;
        }
        std::printf("],\n \"not_converted\": [");
        print_notes(dump->other_objects(), true);
        std::printf("],\n \"tables\": [");
        for (size_t t = 0; t < selected.size(); ++t) printer.print(selected[t], t == 0);
        std::printf("\n ]}\n");
        return 0;
    }

    std::printf("Version word: %s\n", reader.version_word().c_str());
    std::printf("Database character set: %d (%s%s%s)\n", reader.charset_id(),
                kind_name(reader.charset_kind()), codec.encoding().empty() ? "" : ", ",
                codec.encoding().c_str());
    std::printf("National character set: %d (%s)\n", reader.ncharset_id(),
                kind_name(reader.ncharset_kind()));
    std::printf("Export session character set: %d (%s)\n", reader.session_charset_id(),
                codec.session_encoding().empty() ? "UTF-8" : codec.session_encoding().c_str());
    std::printf("Code page: %d\n", reader.code_page());
    std::printf("Compound: %s\nFirst part of a multi-file dump: %s\n",
                reader.b_compound() ? "yes" : "no", reader.b_multifile_first() ? "yes" : "no");
    std::printf("Tables (%d):", static_cast<int>(dump->table_names().size()));
    for (const auto& n : dump->table_names()) std::printf(" %s", tk_to_utf8(n).c_str());
    std::printf("\n");
    std::printf("Not converted (%d):\n", static_cast<int>(dump->other_objects().size()));
    print_notes(dump->other_objects(), false);
    for (const std::u16string& name : selected) printer.print(name, false);
    return 0;
}

/*
 * Opens an export dump from a path that may name several files or file-name templates, and decides
 * between the classic export format and the pump format by looking for an EXPORT:Vnn. word in the
 * header. For a classic dump it reads the header's user, tablespace and character-set ids,
 * configures the text codec, then scans the whole byte stream once to build a catalogue of table
 * sections with the positions of their indexes, ALTER lines, CHECK constraints and comments, plus
 * the other objects and CREATE TYPE definitions met on the way. Progress is published through
 * atomics that another thread can read while the scan runs; -1 marks a failed or stopped open and
 * 100 a finished one. With a sink, m_sink and m_set are set only for the length of that call, and
 * the finished file goes to the sink instead of being returned. Every failure goes through fail,
 * which never returns.
 */
#include "dumpreader/ora_dump_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "dumpreader/classic/ora_classic_statements.h"
#include "dumpreader/io/ora_byte_source.h"
#include "dumpreader/io/ora_dump_paths.h"
#include "dumpreader/io/ora_file_source.h"
#include "dumpreader/io/ora_multi_file_source.h"
#include "dumpreader/ora_charsets.h"
#include "dumpreader/ora_dump_file.h"
#include "dumpreader/ora_dump_format.h"
#include "dumpreader/ora_dump_reader_th.h"
#include "dumpreader/ora_object_type.h"
#include "dumpreader/pump/ora_pump_scan.h"
#include "dumpreader/pump/ora_pump_set.h"
#include "toolkit/error_handler.h"
#include "toolkit/tk_exception.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_text.h"
#include "toolkit/tk_thread.h"

namespace {

// The scan publishes its progress and honours a stop request once per this many bytes, which
// keeps both off the per-word path.
constexpr uint64_t k_check_interval = 64 * 1024;
// A table whose FOREIGNTYPE groups are damaged: how far its CREATE TABLE line is looked for. A
// type descriptor is a few hundred bytes; a table rarely uses more than a handful of types.
constexpr uint64_t k_foreign_type_window = 1024 * 1024;

// Needs at least one character between the quotes: "T" in quotes passes, while an empty pair of
// quotes or a lone quote does not.
bool is_quoted_name(std::string_view w) {
    return w.size() >= 3 && w.front() == '"' && w.back() == '"';
}

// Folds only ASCII a-z, so bytes of multibyte characters are compared exactly as they are.
bool equal_nocase_ascii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// Big-endian: bytes 0x03 0x41 give 0x0341.
uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

}  // namespace

ora_dump_reader::ora_dump_reader() { init_cp_tables(); }

ora_dump_reader::~ora_dump_reader() = default;

// Touches both charset tables once so they are built here, before any lookup during a scan.
void ora_dump_reader::init_cp_tables() {
    tk_trace(2, "ora_dump_reader::init_cp_tables");
    ora_charsets::id_table();
    ora_charsets::name_table();
}

// The id is two big-endian bytes; an id that maps to code page 0 leaves m_code_page as it was.
void ora_dump_reader::set_code_page(const uint8_t id[2]) {
    int32_t cp = ora_charsets::code_page_of(be16(id));
    if (cp != 0) m_code_page = cp;
}

uint16_t ora_dump_reader::get_code_page(uint32_t id) {
    return static_cast<uint16_t>(ora_charsets::code_page_of(id));
}

// Goes through m_codec, which read_classic configures from the header's ids; national selects the
// national character set.
std::u16string ora_dump_reader::decode_text(const uint8_t* bytes, size_t length, bool national) {
    std::u16string out;
    m_codec.decode_text(bytes, length, national, out);
    return out;
}

// Percent of total covered since start, less one, so that 100 is only stored by finish. Example:
// start 0, current 500, total 1000 gives 50, stored as 49; a span equal to total stores 99, and
// values of 1 or less are kept as they are. A total of 0 leaves the stored value unchanged.
// current must not be below start, as the difference is unsigned.
void ora_dump_reader::set_progress(uint64_t start, uint64_t current, uint64_t total) {
    if (total == 0) return;
    double d = static_cast<double>(current - start);
    double percent = d / (static_cast<double>(total) / 100.0);
    if (current - start == total) {
        percent = 99;
    } else if (percent > 1) {
        percent -= 1;
    }
    m_progress.store(static_cast<int32_t>(percent), std::memory_order_release);
}

// Fraction of the file length reached, clamped to 1 when the position runs past the end; 0 for an
// empty file.
double ora_dump_reader::dump_fraction() const {
    const uint64_t length = file_length();
    if (length == 0) return 0;
    const uint64_t position = std::min(dump_position(), length);
    return static_cast<double>(position) / static_cast<double>(length);
}

// The position is stored even when the span is empty. Example: start 100, end 300, current 150
// gives 25; reaching end exactly gives 100.
void ora_dump_reader::set_local_progress(uint64_t start, uint64_t end, uint64_t current) {
    m_dump_position.store(current, std::memory_order_release);
    uint64_t span = end - start;
    if (span == 0) return;
    int32_t value;
    if (current - start == span) {
        value = 100;
    } else {
        value = static_cast<int32_t>(static_cast<double>(current - start) /
                                     (static_cast<double>(span) / 100.0));
    }
    m_local_progress.store(value, std::memory_order_release);
}

// Progress -1 tells observers the open failed. With a handler installed the handler sees the error
// first and tk_final_exception is thrown; otherwise the tk_exception itself is thrown, so this
// never returns.
void ora_dump_reader::fail(const std::string& message, int32_t code) {
    m_progress.store(-1, std::memory_order_release);
    m_decoder.reset();
    tk_exception error(message, 1, code);
    if (error_handler* handler = error_handler::instance_if_any()) {
        handler->handle(error, false);
        // A front end that lets a level-1 error pass still ends the open.
        throw tk_final_exception();
    }
    throw error;
}

// Collects the file through the sink overload, so both overloads share one path.
std::unique_ptr<ora_dump_file> ora_dump_reader::open(const std::u16string& path) {
    std::unique_ptr<ora_dump_file> result;
    open(path, [&result](std::unique_ptr<ora_dump_file> file) { result = std::move(file); });
    return result;
}

// One file is opened directly; several are checked and joined into one set source. The sink is
// held by pointer only while run works, and sink_reset clears m_sink and m_set on return or on an
// exception, so a later open without a sink never calls through a pointer to a function that has
// gone.
void ora_dump_reader::open(const std::u16string& path,
                           const std::function<void(std::unique_ptr<ora_dump_file>)>& sink) {
    tk_trace(2, "ora_dump_reader::open(...)\n");
    // Cleared first so that a failure while resolving names leaves no set pointer from an earlier
    // open.
    m_set = nullptr;
    const std::vector<std::string> files = source_files(path);
    std::unique_ptr<ora_byte_source> source;
    if (files.size() == 1) {
        source = ora_file_source::open(files.front());
        if (!source) {
            tk_wtrace(3, u"Couldn't open dump file %s\n", path.c_str());
            fail(open_error_text);
        }
    } else {
        source = open_set(files);
    }
    m_sink = &sink;
    struct sink_reset {
        const std::function<void(std::unique_ptr<ora_dump_file>)>*& sink;
        const ora_multi_file_source*& set;
        ~sink_reset() {
            sink = nullptr;
            set = nullptr;
        }
    } reset{m_sink, m_set};
    run(std::move(source), path);
}

// The path may hold several names, each expanded as a template; files keep the order of the names
// and of each expansion. Any name that matches no file fails the whole open.
std::vector<std::string> ora_dump_reader::source_files(const std::u16string& path) {
    std::vector<std::string> files;
    for (const std::u16string& given : ora_dump_paths::split(path)) {
        const std::string name = tk_to_utf8(given);
        const std::vector<std::string> matched = ora_dump_paths::expand(name);
        if (matched.empty()) {
            tk_trace(3, "No file matches the dump file name template %s", name.c_str());
            fail("No file matches the dump file name " + name +
                 ": %U stands for the number of a file of the dump set in two digits (01 to 99), "
                 "%L for its number from 01 on. Give the folder and the name as the export wrote "
                 "them.");
        }
        files.insert(files.end(), matched.begin(), matched.end());
    }
    if (files.empty()) {
        tk_trace(3, "Couldn't open dump file: no file name was given\n");
        fail(open_error_text);
    }
    return files;
}

// ora_pump_set::check validates the files as one set; its errors are passed on through fail with
// their text and code. The first file's spec gets 0 and each later one the block size from its own
// header.
std::unique_ptr<ora_byte_source> ora_dump_reader::open_set(const std::vector<std::string>& files) {
    std::vector<ora_pump_set_file> set;
    try {
        set = ora_pump_set::check(files);
    } catch (const tk_exception& e) {
        fail(e.text(), e.code());
    }
    std::vector<ora_multi_file_source::file_spec> specs;
    for (size_t i = 0; i < set.size(); ++i) {
        specs.push_back({set[i].path, i == 0 ? 0 : set[i].header.block_size});
        tk_trace(2, "Dump set file %d: %s", static_cast<int>(set[i].header.file_number),
                 set[i].path.c_str());
    }
    std::string failed;
    std::unique_ptr<ora_multi_file_source> source = ora_multi_file_source::open(specs, failed);
    if (!source) {
        // errno is read straight after the failed open, before anything else can change it.
        const std::string reason = std::strerror(errno);
        fail("Cannot read the dump file " + failed + ": " + reason);
    }
    // m_set does not own the source; it stays valid only while the returned source lives.
    m_set = source.get();
    return source;
}

// For a source the caller built: no set pointer, and the file is returned unless a sink is set.
std::unique_ptr<ora_dump_file> ora_dump_reader::open(std::unique_ptr<ora_byte_source> source,
                                                     const std::u16string& name) {
    tk_trace(2, "ora_dump_reader::open(...)\n");
    TK_ASSERT(source != nullptr);
    m_set = nullptr;
    return run(std::move(source), name);
}

// Records the length, reads the three lead bytes, then searches the following words for the
// version word. The position reached by that search is where read_classic goes on to read the user
// name line.
std::unique_ptr<ora_dump_file> ora_dump_reader::run(std::unique_ptr<ora_byte_source> source,
                                                    const std::u16string& name) {
    m_name = name;
    m_file_length = source->size();
    source->seek(0);
    tk_trace(2, "Got file length: %lld", static_cast<long long>(m_file_length));
    if (m_file_length == 0) {
        tk_trace(3, "File has 0 size.\n");
        fail(open_error_text);
    }

    // Zeroed so a short read leaves zeros rather than garbage in the trace and the version-7
    // charset id.
    uint8_t lead[ora_fmt::header_lead_bytes] = {0, 0, 0};
    source->read(lead, sizeof(lead));
    tk_trace(2, "Version number %02X %02X %02X\n", lead[0], lead[1], lead[2]);

    std::string version_word;
    const int version = read_version_word(*source, version_word);
    tk_trace(2, "Version2 number %d", version);
    m_version = version;

    // No version word found within the tries: the dump is read as a pump dump.
    if (version == 0) return read_pump(std::move(source));
    m_version_word = version_word;
    return read_classic(std::move(source), lead);
}

int ora_dump_reader::read_version_word(ora_byte_source& source, std::string& version_word) {
    std::string_view word;
    for (int i = 0; i < ora_fmt::version_word_tries && source.read_word(word); ++i) {
        std::string candidate(word);
        int version = 0;
        if (std::sscanf(candidate.c_str(), "EXPORT:V%02d.", &version) == 1) {
            version_word = std::move(candidate);
            return version;
        }
    }
    return 0;
}

// Looks only at the first file of the first name given and returns an empty string on any failure
// instead of failing the open. A classic dump gives the word after its version word; a pump dump
// gives its header's job owner.
std::string ora_dump_reader::exporting_user(const std::u16string& path) {
    tk_wtrace(2, u"ora_dump_reader::exporting_user(%s)", path.c_str());
    const std::vector<std::u16string> given = ora_dump_paths::split(path);
    if (given.empty())
        return {};
    const std::vector<std::string> files = ora_dump_paths::expand(tk_to_utf8(given.front()));
    if (files.empty())
        return {};
    std::unique_ptr<ora_file_source> source = ora_file_source::open(files.front());
    if (!source)
        return {};
    try {
        uint8_t lead[ora_fmt::header_lead_bytes] = {0, 0, 0};
        source->read(lead, sizeof(lead));
        std::string version_word;
        if (read_version_word(*source, version_word) != 0) {
            // The classic header's next line: a one-letter tag, then the user name.
            std::string_view word;
            return source->read_word(word) && word.size() > 1 ? std::string(word.substr(1))
                                                              : std::string();
        }
        ora_pump_header header;
        if (ora_pump_scan::read_header(*source, header) == ora_pump_scan::header_check::ok)
            return header.job_owner;
    } catch (const std::exception& error) {
        tk_trace(2, "No user name: %s", error.what());
    }
    return {};
}

// The row decoder is picked from the version and version word; without one the open fails.
std::unique_ptr<ora_dump_file> ora_dump_reader::read_classic(std::unique_ptr<ora_byte_source> source,
                                                             uint8_t lead[3]) {
    m_decoder = create_row_decoder(m_version, m_version_word);
    if (!m_decoder) {
        tk_trace(3, "Couldn't get propper tocken handlerfor value %d\n", lead[2]);
        fail(open_error_text);
    }

    std::string_view word;
    m_user_name.clear();
    m_tablespace_name.clear();
    // substr(1) drops the one-letter tag; an empty or missing word leaves the name empty.
    if (source->read_word(word) && !word.empty()) m_user_name = std::string(word.substr(1));
    tk_trace(2, "User name %s\n", m_user_name.c_str());
    if (source->read_word(word) && !word.empty()) m_tablespace_name = std::string(word.substr(1));
    tk_trace(2, "Tablespace name %s\n", m_tablespace_name.c_str());

    uint16_t ncharset_id = 0;
    if (m_version <= 7) {
        // Version 7 names one character set, in the lead bytes.
        m_charset_id = static_cast<uint16_t>(lead[1] * 256 + lead[2]);
        m_session_id = m_charset_id;
        m_charset_kind = ora_charsets::kind_of(m_charset_id);
        if (m_charset_kind == ora_fmt::kind_code_page) {
            int32_t cp = ora_charsets::code_page_of(m_charset_id);
            // The code page is this dump's own: an id without one is read as the ANSI code page.
            m_code_page = cp;
        }
    } else {
        // Later versions: skip header_line_ends line ends, then read the fixed character-set block
        // that follows.
        int line_ends = 0;
        uint8_t b = 0;
        while (line_ends < ora_fmt::header_line_ends) {
            if (!source->read_byte(b)) break;
            if (b == static_cast<uint8_t>(ora_fmt::line_end)) ++line_ends;
        }
        uint8_t block[ora_fmt::block_size_with_declared] = {};
        if (source->read(block, ora_fmt::block_size_without_declared) !=
            static_cast<size_t>(ora_fmt::block_size_without_declared)) {
            tk_trace(3, "The dump header ends before its character-set block");
            fail(open_error_text);
        }
        m_session_id = be16(block + ora_fmt::block_session_charset);
        m_charset_id = be16(block + ora_fmt::block_charset);
        ncharset_id = be16(block + ora_fmt::block_ncharset);
        m_part_marker = be16(block + ora_fmt::block_part_marker);
        m_charset_kind = ora_charsets::kind_of(m_charset_id);
        if (m_charset_kind == ora_fmt::kind_code_page) {
            m_code_page = ora_charsets::code_page_of(m_charset_id);
        }
        m_ncharset_kind = ora_charsets::kind_of(ncharset_id);
        m_ncharset_id = ncharset_id;
        // The declared size is present only when the part marker is not part_single: eight
        // big-endian bytes, so 00 00 00 00 00 01 00 00 gives 65536.
        uint64_t declared = 0;
        if (m_part_marker != ora_fmt::part_single) {
            if (source->read(block + ora_fmt::block_declared_size, 8) != 8) {
                tk_trace(3, "The dump header ends before its declared size");
                fail(open_error_text);
            }
            for (int i = 0; i < 8; ++i) declared = (declared << 8) | block[ora_fmt::block_declared_size + i];
        }
        // A later part of a multi-part dump cannot be opened on its own; it fails with its own
        // code.
        if (m_part_marker != ora_fmt::part_single && m_part_marker != ora_fmt::part_first) {
            tk_trace(3, "%s", non_leading_part_text);
            fail(non_leading_part_text, classic_non_leading_code);
        }
        // A file longer than its declared size is read only up to that size and marked compound; a
        // first part shorter than declared is marked as the first of several files. Both flags
        // turn off the cut-short check below.
        if (m_part_marker != ora_fmt::part_single && declared != 0) {
            if (m_file_length > declared) {
                m_file_length = declared;
                m_b_compound = true;
            } else if (m_part_marker == ora_fmt::part_first && m_file_length < declared) {
                m_b_multifile_first = true;
            }
        }
    }
    // Configured only after every id is known; for version 7 the national id stays 0.
    m_codec.configure(m_charset_id, m_ncharset_kind, ncharset_id, m_session_id);
    tk_trace(2, "Character sets: database %d (kind %d, %s), national %d (kind %d), session %d (%s)",
             m_charset_id, m_charset_kind, m_codec.encoding().c_str(), ncharset_id,
             m_ncharset_kind, m_session_id, m_codec.session_encoding().c_str());

    // Errors in the scan become an open failure through guard_scan. The end check reads the file's
    // tail and moves the position, so the source is rewound before it is handed on.
    ora_dump_catalogue catalogue;
    bool cut_short = false;
    guard_scan([&] {
        catalogue = scan_classic(*source);
        // The first part of a multi-file dump, or a part joined with others, does not end the
        // export.
        cut_short = !m_b_multifile_first && !m_b_compound && !ends_with_export_end(*source);
    });
    // Only a warning: the tables held whole are still catalogued.
    if (cut_short) report_cut_short();

    source->seek(0);
    // The decoder gets its own codec copy and the length in effect, which may be the declared
    // size.
    m_decoder->set_context(m_codec.clone(), m_file_length);
    auto file = std::make_unique<ora_dump_file>(std::move(source), m_version_word, m_user_name,
                                                m_tablespace_name, std::move(catalogue),
                                                std::move(m_decoder));
    // The objects and types built by scan_classic move into the file; the next scan rebuilds them.
    file->set_other_objects(std::move(m_objects));
    file->set_types(std::move(m_types));
    return finish(std::move(file));
}

// A stop request marks progress -1 and is rethrown unchanged, so the caller sees a stop rather
// than a failure. Any other std::exception is traced and replaced by the generic open failure.
void ora_dump_reader::guard_scan(const std::function<void()>& scan) {
    try {
        scan();
    } catch (const tk_thread_stop&) {
        m_progress.store(-1, std::memory_order_release);
        m_decoder.reset();
        throw;
    } catch (const std::exception& e) {
        tk_trace(3, "Couldn't read dump file");
        tk_trace(3, "%s", e.what());
        fail(open_error_text);
    }
}

// With a sink, 100 is stored only after the sink has run, so an observer seeing 100 knows the file
// has been delivered; nullptr is returned then.
std::unique_ptr<ora_dump_file> ora_dump_reader::finish(std::unique_ptr<ora_dump_file> file) {
    if (m_sink != nullptr) {
        (*m_sink)(std::move(file));
        m_progress.store(100, std::memory_order_release);
        return nullptr;
    }
    m_progress.store(100, std::memory_order_release);
    return file;
}

// Reads backwards from m_file_length, which may be the declared size, 4096 bytes at a time. Zero
// bytes are dropped only until the first non-zero byte; after that whole buffers are prepended
// until six bytes are held or the start is reached. Example: 10000 bytes ending in the record and
// 3000 zeros: the buffer at 5904 keeps 1096 bytes and the check runs at once. An all-zero file
// gives false.
bool ora_dump_reader::ends_with_export_end(ora_byte_source& source) const {
    static constexpr std::string_view end_record = "\nEXIT\n";
    // Past the padding of zeros, read backwards a buffer at a time.
    uint64_t end = m_file_length;
    std::string tail;
    uint8_t buffer[4096];
    while (end > 0) {
        const uint64_t start = end > sizeof buffer ? end - sizeof buffer : 0;
        source.seek(start);
        const size_t got = source.read(buffer, static_cast<size_t>(end - start));
        size_t used = got;
        if (tail.empty()) {
            while (used > 0 && buffer[used - 1] == 0) --used;
            if (used == 0) {
                end = start;
                continue;
            }
        }
        tail.insert(0, reinterpret_cast<const char*>(buffer), used);
        if (tail.size() >= end_record.size() || start == 0) break;
        end = start;
    }
    return tail.size() >= end_record.size() &&
           std::string_view(tail).substr(tail.size() - end_record.size()) == end_record;
}

// Level 0: the handler, if any, is told, and the caller goes on.
void ora_dump_reader::report_going_on(const std::string& message) {
    const tk_exception error(message, 0);
    tk_trace(3, "%s", error.what());
    if (error_handler* handler = error_handler::instance_if_any()) handler->handle(error, false);
}

void ora_dump_reader::report_cut_short() const {
    report_going_on("The dump file " + tk_to_utf8(m_name) +
                    " ends before the end of the export: it was cut short (an interrupted copy or "
                    "export?). The tables it holds whole are converted; copy or export the dump "
                    "again to convert the rest.");
}

// One forward pass over the words. A table section starts at TABLE "name" at a line start followed
// by its CREATE TABLE line and runs until the next TABLE at a line start. Entries are keyed by the
// decoded name, qualified with its tablespace; unique_names maps a plain name to that key while
// only one definition uses it, and ambiguous keeps each name seen twice, which never becomes
// unique again.
ora_dump_catalogue ora_dump_reader::scan_classic(ora_byte_source& source) {
    const uint64_t scan_start = 0;
    const uint64_t length = m_file_length;
    set_progress(scan_start, source.position(), length);
    tk_trace(2, "Read tables \n");

    ora_dump_catalogue catalogue;
    m_types = std::make_shared<ora_type_catalogue>();
    std::map<std::u16string, std::u16string> unique_names;  // plain name -> catalogue name
    std::set<std::u16string> ambiguous;
    std::u16string pending;        // the table whose section is open
    bool has_pending = false;
    std::string current_table;     // raw bytes of the latest table name

    // The word before the current one, as far as the statements need it.
    enum class previous { other, alter_at_line_start, create, unique, bitmap };
    previous prev = previous::other;

    // Sets the end only if the open section is still catalogued; pending is cleared either way.
    auto close_pending = [&](uint64_t end) {
        if (has_pending) {
            auto it = catalogue.find(pending);
            if (it != catalogue.end()) it->second.end = end;
        }
        has_pending = false;
        pending.clear();
    };
    // Only tables with a unique plain name get indexes, ALTER lines, checks and comments; for an
    // ambiguous name this gives nullptr and those statements are dropped.
    auto owning_entry = [&](const std::u16string& decoded) -> dump_table_entry* {
        auto u = unique_names.find(decoded);
        if (u == unique_names.end()) return nullptr;
        auto c = catalogue.find(u->second);
        return c == catalogue.end() ? nullptr : &c->second;
    };

    ora_text_codec& codec = m_codec;
    // The statements beside the tables: the objects that are not converted, COMMENT ON and
    // CALTER TABLE (CHECK constraints). Each reads ahead from the word just read.
    std::set<std::pair<std::u16string, std::u16string>> objects_seen;
    m_objects.clear();
    // Objects are kept once per kind and name, in the order first seen; the kind's bytes are
    // widened one by one.
    auto note_object = [&](std::string_view first) {
        std::string kind, name;
        if (!ora_classic_statements::read_object(source, first, kind, name)) return;
        std::pair<std::u16string, std::u16string> object(std::u16string(kind.begin(), kind.end()),
                                                         codec.decode_name(name));
        if (objects_seen.insert(object).second) {
            m_objects.push_back({object.first, object.second});
        }
    };
    // The offset recorded is the one just past the word COMMENT. The comment's text is read and
    // discarded only to move past it.
    auto note_comment = [&](uint64_t start) {
        std::string table, column, text;
        if (!ora_classic_statements::read_comment_target(source, table, column)) return;
        if (dump_table_entry* entry = owning_entry(codec.decode_name(table))) {
            entry->comments.push_back(start);
        }
        // Past the literal, so that no line of a comment passes for a statement.
        source.skip_past(static_cast<uint8_t>(ora_fmt::line_end));
        ora_classic_statements::read_counted_text(source, text);
    };
    // CALTER must be followed by TABLE; the counted text on the next line names the table, and the
    // offset of that text is recorded.
    auto note_check = [&] {
        std::string_view w;
        if (!source.read_word(w) || w != "TABLE") return;
        source.skip_past(static_cast<uint8_t>(ora_fmt::line_end));
        const uint64_t start = source.position();
        std::string text, table;
        if (!ora_classic_statements::read_counted_text(source, text)) return;
        if (!ora_classic_statements::altered_table(text, table)) return;
        if (dump_table_entry* entry = owning_entry(codec.decode_name(table))) {
            entry->checks.push_back(start);
        }
    };

    // CREATE TYPE statements: the attributes of the types that object columns use.
    auto note_type = [&] {
        std::string text;
        if (!ora_classic_statements::read_type_text(source, text))
            return;
        if (!m_types->add_definition(tk_to_utf8(codec.decode_name(text)))) {
            tk_trace(2, "A CREATE TYPE statement defines no object or collection type");
        }
    };
    // Tables a TABLE section names whose definition cannot be read, and why.
    std::map<std::u16string, std::string> unplaced;

    std::string_view word;
    // Progress and the stop check run at the first word and then once at least k_check_interval
    // bytes have passed: words ending at 10 and 70000 trigger both, as 70000 reaches 10 plus
    // 65536.
    uint64_t next_check = 0;
    for (;;) {
        if (source.at_end()) break;
        if (!source.read_word(word)) break;
        uint64_t after = source.word_end();
        if (after >= next_check) {
            set_progress(scan_start, after, length);
            tk_thread::check_stop();
            next_check = after + k_check_interval;
        }
        // Words ending at or past the length in effect are not read, so the bytes after a declared
        // size are left alone.
        if (after >= length) break;

        previous kind = previous::other;
        // p is the offset just past the word TABLE.
        if (word.size() == 5 && word == "TABLE") {
            if (source.byte_before_word() == ora_fmt::line_end) {
                // A table section: TABLE "name" at the start of a line.
                const uint64_t p = after;
                if (!source.read_word(word)) break;
                if (!is_quoted_name(word)) {
                    prev = previous::other;
                    continue;
                }
                std::string name(word.substr(1, word.size() - 2));
                current_table = name;
                bool definition = false;
                // A later section names the table again for its foreign keys, its bitmap and
                // function-based indexes, triggers, ...: TABLE "T", then at the next line ALTER
                // TABLE "T" ADD ... FOREIGN KEY, or CREATE INDEX, which the loop reads next.
                previous next = previous::other;
                // A table of object columns names the foreign types it uses first.
                const uint64_t before_types = source.position();
                // When neither the skip over the FOREIGNTYPE groups nor the search for the CREATE
                // TABLE line within k_foreign_type_window bytes succeeds, the table is noted as
                // unplaced and the scan goes on from where the search stopped.
                if (!ora_classic_statements::skip_foreign_types(source) &&
                    !ora_classic_statements::find_create_table(source, name,
                                                               k_foreign_type_window)) {
                    tk_trace(3, "Table %s: a FOREIGNTYPE group is damaged", name.c_str());
                    unplaced.emplace(codec.decode_name(name),
                                     "its definition cannot be read: a FOREIGNTYPE group at byte " +
                                         std::to_string(before_types) + " of the dump is damaged");
                }
                // CREATE followed by TABLE starts a definition; CREATE followed by anything else
                // rewinds to just after CREATE, so the loop reads that word, such as INDEX, with
                // prev set to create. A line-start ALTER has been consumed here, so the loop's
                // next TABLE word takes the ALTER path.
                if (source.read_word(word)) {
                    if (word == "CREATE") {
                        const uint64_t after_create = source.position();
                        definition = source.read_word(word) && word.substr(0, 5) == "TABLE";
                        if (!definition) {
                            source.seek(after_create);
                            next = previous::create;
                        }
                    } else if (word == "ALTER" && source.byte_before_word() == ora_fmt::line_end) {
                        next = previous::alter_at_line_start;
                    }
                }
                if (!definition) {
                    // p - 6 steps back over the five letters of TABLE and the line end before it.
                    close_pending(p - 6);
                    prev = next;
                    continue;
                }
                // e is the end of the CREATE TABLE line; the line is rescanned from p for its
                // TABLESPACE word, the last one winning, with its quotes stripped.
                source.skip_past(static_cast<uint8_t>(ora_fmt::line_end));
                const uint64_t e = source.position();
                source.seek(p);
                std::string tablespace;
                while (source.position() < e && source.read_word(word)) {
                    if (word == "TABLESPACE") {
                        if (!source.read_word(word)) break;
                        tablespace = word.size() >= 2 ? std::string(word.substr(1, word.size() - 2))
                                                      : std::string();
                    }
                }
                source.seek(e);
                std::string catalogue_name = tablespace.empty() ? name : tablespace + "." + name;
                tk_wtrace(2, u"Reading dump. TABLE section, Pos: %I64d", static_cast<long long>(p));

                std::u16string n = codec.decode_name(name);
                std::u16string q = codec.decode_name(catalogue_name);
                // Example: T defined in USERS and then in DATA: the first maps T to USERS.T, the
                // second removes T and marks it ambiguous. This runs before the duplicate check,
                // so a repeated qualified name also makes its plain name ambiguous.
                if (ambiguous.count(n) == 0) {
                    if (unique_names.count(n) == 0) {
                        unique_names.emplace(n, q);
                    } else {
                        ambiguous.insert(n);
                        unique_names.erase(n);
                    }
                }
                // A second definition under the same key is not catalogued; the open section is
                // closed and none is left open.
                if (catalogue.count(q) != 0) {
                    tk_trace(3, "Database contians 2 or more tables with the samename %s",
                             tk_to_utf8(q).c_str());
                    close_pending(p);
                    prev = previous::other;
                    continue;
                }
                catalogue[q].start = p;
                close_pending(p);
                pending = q;
                has_pending = true;
                set_progress(scan_start, p, length);
                tk_trace(2, "Table: %s", tk_to_utf8(q).c_str());
                prev = previous::other;
                continue;
            }
            // Only an ALTER TABLE on the table of the latest section, with a unique name, is
            // recorded: from just after the quoted name to past the line end.
            if (prev == previous::alter_at_line_start) {
                // ALTER TABLE "name" ...
                const uint64_t p = after;
                if (!source.read_word(word)) break;
                prev = previous::other;
                if (!is_quoted_name(word)) continue;
                std::string name(word.substr(1, word.size() - 2));
                tk_wtrace(2, u"Reading dump. ALTER section, Pos: %I64d", static_cast<long long>(p));
                if (name != current_table) continue;
                dump_table_entry* entry = owning_entry(codec.decode_name(current_table));
                if (entry == nullptr) continue;
                alter_span span;
                span.start = source.position();
                source.skip_past(static_cast<uint8_t>(ora_fmt::line_end));
                span.end = source.position();
                entry->alters.push_back(span);
                continue;
            }
        } else if (word.size() == 5 && word == "INDEX") {
            // CREATE [UNIQUE] INDEX "name" ON "table" (...)
            const uint64_t i = after;
            const previous before = prev;
            prev = previous::other;
            if (!source.read_word(word)) break;  // the index name
            if (!source.read_word(word)) break;
            if (!equal_nocase_ascii(word, "ON")) continue;
            if (!source.read_word(word)) break;
            if (!is_quoted_name(word)) continue;
            std::u16string table = codec.decode_name(word.substr(1, word.size() - 2));
            if (unique_names.count(table) == 0) continue;
            source.seek(i);
            dump_table_entry* entry = owning_entry(table);
            tk_wtrace(2, u"Reading dump. CREATE INDEX section. Pos: %I64d",
                      static_cast<long long>(i));
            if ((before == previous::create || before == previous::unique ||
                 before == previous::bitmap) &&
                entry != nullptr) {
                index_span span;
                span.start = i;
                source.skip_past(static_cast<uint8_t>(ora_fmt::line_end));
                span.end = source.position();
                span.b_unique = before == previous::unique;
                entry->indexes.push_back(span);
            }
            continue;
        } else if (word.size() == 5 && word == "ALTER") {
            // Sets the kind so that a following TABLE word takes the ALTER path.
            if (source.byte_before_word() == ora_fmt::line_end) {
                kind = previous::alter_at_line_start;
                note_object("ALTER");
            }
        } else if (word.size() == 6) {
            if (word == "CREATE") {
                kind = previous::create;
                // A CREATE at a line start may be an object statement or a CREATE TYPE; both
                // readers look ahead from here.
                if (source.byte_before_word() == ora_fmt::line_end) {
                    note_object("CREATE");
                    note_type();
                }
            } else if (word == "UNIQUE") {
                kind = previous::unique;
            } else if (word == "BITMAP") {
                kind = previous::bitmap;
            } else if (word == "CALTER" && source.byte_before_word() == ora_fmt::line_end) {
                note_check();
            } else if (word == std::string_view("\0ALTER", 6)) {
                // 8.1 dumps end a trigger's text with a zero byte before its ALTER TRIGGER.
                note_object("ALTER");
            }
        } else if (word.size() == 5 && word == "GRANT") {
            if (source.byte_before_word() == ora_fmt::line_end) note_object("GRANT");
        } else if (word.size() == 7 && word == "COMMENT") {
            if (source.byte_before_word() == ora_fmt::line_end) note_comment(after);
        }
        // Any other word resets prev, so CREATE, UNIQUE or BITMAP count only when directly before
        // INDEX.
        prev = kind;
    }

    // End of the scan: the open section ends with the dump.
    if (!catalogue.empty()) {
        // The section still open at the end runs to the length in effect.
        auto it = has_pending ? catalogue.find(pending) : catalogue.end();
        if (it != catalogue.end()) {
            it->second.end = length;
        } else if (catalogue.rbegin()->second.end == 0) {
            catalogue.rbegin()->second.end = length;
        }
    }
    // Every table a section names is accounted for: one whose definition could not be read is
    // listed with the reason, for its opening to report.
    for (const auto& [table, reason] : unplaced) {
        if (unique_names.count(table) != 0 || ambiguous.count(table) != 0)
            continue;
        dump_table_entry& entry = catalogue[table];
        entry.unreadable = reason;
    }
    // A table whose name is unique in the dump is listed by its plain name; names that occur in
    // more than one tablespace stay qualified.
    for (const auto& [plain, qualified] : unique_names) {
        if (plain == qualified) continue;
        auto it = catalogue.find(qualified);
        if (it == catalogue.end() || catalogue.count(plain) != 0) continue;
        dump_table_entry entry = std::move(it->second);
        catalogue.erase(it);
        catalogue.emplace(plain, std::move(entry));
    }
    return catalogue;
}

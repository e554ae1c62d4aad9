/*
 * Implements the dump facade as a udb_database that cannot create new tables. The constructor
 * takes ownership of the byte source, catalogue, decoder and header words, publishes the catalogue
 * keys as table names, and starts with an empty type catalogue. get_table finds a catalogue entry
 * ignoring A-Z case. It throws for an entry marked unreadable; otherwise it builds and initialises
 * an ora_dump_table that reads through this facade's shared source and decoder. open_again builds
 * a second facade with a reopened source and a twin decoder and shares the type catalogue. Foreign
 * keys arrive through create_relationships, which replaces the list, or add_foreign_key, which
 * skips duplicates.
 */
#include "dumpreader/ora_dump_file.h"

#include "dumpreader/io/ora_byte_source.h"
#include "dumpreader/ora_dump_reader_th.h"
#include "dumpreader/ora_dump_table.h"
#include "dumpreader/ora_object_type.h"
#include "toolkit/tk_exception.h"
#include "toolkit/tk_log.h"

namespace {

// Table names compare folding only A-Z: other characters compare by code unit.
bool equal_ascii_nocase(const std::u16string& a, const std::u16string& b) {
    // Names of different lengths never match. Only a-z is folded, so "é" and "É" compare unequal.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - u'a' + u'A');
        if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - u'a' + u'A');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

ora_dump_file::ora_dump_file(std::unique_ptr<ora_byte_source> source, std::string version_word,
                             std::string user_name, std::string tablespace_name,
                             ora_dump_catalogue catalogue,
                             std::unique_ptr<ora_dump_reader_th> decoder)
    : udb_database(std::u16string(), mode_no_new_tables),
      m_source(std::move(source)),
      m_catalogue(std::move(catalogue)),
      m_version_word(std::move(version_word)),
      m_user_name(std::move(user_name)),
      m_tablespace_name(std::move(tablespace_name)),
      m_decoder(std::move(decoder)),
      m_types(std::make_shared<ora_type_catalogue>()) {
    tk_trace(2, "ora_dump_file::ora_dump_file(...)\n");
    std::vector<std::u16string> names;
    names.reserve(m_catalogue.size());
    // Table names are listed in the catalogue's iteration order.
    for (const auto& entry : m_catalogue) names.push_back(entry.first);
    set_table_names(std::move(names));
}

ora_dump_file::~ora_dump_file() { tk_trace(2, "ora_dump_file::~ora_dump_file(void)\n"); }

std::unique_ptr<udb_recordset> ora_dump_file::create_table(const std::u16string&,
                                                           const udb_schema&, const udb_indexes&) {
    return nullptr;
}

std::unique_ptr<udb_recordset> ora_dump_file::get_table(const std::u16string& name, int32_t) {
    tk_trace(2, "ora_dump_file::get_table(...)\n");
    TK_ASSERT(m_source != nullptr && m_decoder != nullptr);
    // The first matching key decides the result: whether its init succeeds or fails, no further
    // keys are tried.
    for (auto& [key, entry] : m_catalogue) {
        if (!equal_ascii_nocase(key, name)) continue;
        tk_wtrace(2, u"Table \"%s\" is found.\n", key.c_str());
        if (!entry.unreadable.empty()) {
            tk_wtrace(3, u"Table \"%s\" cannot be read", key.c_str());
            throw tk_exception("The dump names the table but " + entry.unreadable +
                                   ": the table is not converted.",
                               0);
        }
        // The table takes the catalogue's spelling of the name, not the caller's.
        auto table = std::make_unique<ora_dump_table>(*this, key);
        if (table->init(*m_source, entry, *m_decoder, m_version_word)) return table;
        tk_wtrace(3, u"Failed to init table \"%s\".\n", name.c_str());
        return nullptr;
    }
    tk_wtrace(3, u"Table \"%s\" doesn't exist in the database.\n", name.c_str());
    return nullptr;
}

std::unique_ptr<udb_database> ora_dump_file::open_again() const {
    // A missing or unreopenable source, or a missing decoder, gives nullptr.
    std::unique_ptr<ora_byte_source> source = m_source ? m_source->reopen() : nullptr;
    if (!source || !m_decoder) return nullptr;
    auto file = std::make_unique<ora_dump_file>(std::move(source), m_version_word, m_user_name,
                                                m_tablespace_name, m_catalogue, m_decoder->twin());
    // Shares the type catalogue with the copy, so object types already loaded are not read again.
    file->set_types(m_types);
    return file;
}

std::unique_ptr<udb_recordset> ora_dump_file::get_query(const std::u16string&,
                                                        const std::u16string&, int32_t) {
    return nullptr;
}

bool ora_dump_file::query(const std::u16string&) { return true; }

void ora_dump_file::create_relationships(const std::vector<udb_relationship>& relationships) {
    set_relationships(relationships);
}

// A null pointer is ignored, and the current catalogue is kept.
void ora_dump_file::set_types(std::shared_ptr<const ora_type_catalogue> types) {
    if (types)
        m_types = std::move(types);
}

void ora_dump_file::add_foreign_key(const udb_relationship& key) {
    // Linear scan with same_foreign_key, so adding n keys one by one makes on the order of n²
    // comparisons.
    for (const udb_relationship& known : relationships()) {
        if (same_foreign_key(known, key)) return;
    }
    add_relationship(key);
}

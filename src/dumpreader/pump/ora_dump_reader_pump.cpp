// The Data Pump branch of ora_dump_reader::open: a dump whose header holds no "EXPORT:V" word.
//
// The header is checked (ora_pump_scan::read_header), the Data Pump row decoder is made, and the
// segment walk and the master table's descriptions give the catalogue (ora_pump_scan::run).
#include <map>
#include <memory>
#include <string>

#include "dumpreader/io/ora_byte_source.h"
#include "dumpreader/io/ora_multi_file_source.h"
#include "dumpreader/ora_charsets.h"
#include "dumpreader/ora_dump_file.h"
#include "dumpreader/ora_dump_reader.h"
#include "dumpreader/ora_dump_reader_th.h"
#include "dumpreader/pump/ora_dump_pump_reader_th.h"
#include "dumpreader/pump/ora_pump_format.h"
#include "dumpreader/pump/ora_pump_scan.h"
#include "dumpreader/pump/ora_pump_set.h"
#include "toolkit/tk_exception.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_text.h"
#include "toolkit/tk_thread.h"

namespace {

constexpr const char* k_compressed_text =
    "This Data Pump dump was exported with COMPRESSION=ALL: its table data is compressed with "
    "Oracle's own compression, which this program cannot read. Export the data again with "
    "COMPRESSION=METADATA_ONLY (the default) or COMPRESSION=NONE and convert the new dump.";

constexpr uint16_t k_national_utf16 = 2000;

}  // namespace

std::unique_ptr<ora_dump_file> ora_dump_reader::read_pump(std::unique_ptr<ora_byte_source> source) {
    ora_pump_header header;
    switch (ora_pump_scan::read_header(*source, header)) {
        case ora_pump_scan::header_check::ok:
            break;
        case ora_pump_scan::header_check::unknown_family:
            fail(ora_pump_set::unknown_family_text(tk_to_utf8(m_name), header));
        case ora_pump_scan::header_check::bad_lead_bytes:
        case ora_pump_scan::header_check::bad_block_size:
        case ora_pump_scan::header_check::bad_version_text:
            tk_trace(3, "The file is neither a classic export dump nor a Data Pump dump");
            fail(open_error_text);
    }
    if (m_set == nullptr) {
        // One file given: a file of a dump set whose other files it needs says which.
        std::vector<ora_pump_set_file> alone{{tk_to_utf8(m_name), header, source->size()}};
        try {
            ora_pump_set::order(alone);
        } catch (const tk_exception& e) {
            fail(e.text(), e.code());
        }
    }
    tk_trace(2, "Data Pump dump: database %s, character set %d, block size %u, job %s.%s",
             header.version_text.c_str(), header.charset_id, header.block_size,
             header.job_owner.c_str(), header.job_table.c_str());

    // The factory gets the header's second byte, which picks the Data Pump decoder.
    std::unique_ptr<ora_dump_reader_th> decoder = create_row_decoder(header.second_byte, "");
    auto* pump = dynamic_cast<ora_dump_pump_reader_th*>(decoder.get());
    if (pump == nullptr) {
        tk_trace(3, "Couldn't get propper tocken handlerfor value %d\n", 0);
        fail(open_error_text);
    }
    m_decoder = std::move(decoder);
    m_b_pump = true;
    m_version_word = header.version_text;
    m_user_name.clear();
    m_tablespace_name.clear();
    m_charset_id = header.charset_id;
    m_session_id = header.charset_id;
    m_charset_kind = ora_charsets::kind_of(header.charset_id);
    if (m_charset_kind == 0) {
        int32_t cp = ora_charsets::code_page_of(header.charset_id);
        if (cp != 0) m_code_page = cp;
    }
    // The national set of Data Pump dumps is AL16UTF16 (their descriptions say so).
    m_ncharset_kind = 2;
    m_ncharset_id = k_national_utf16;
    m_part_marker = 0;
    m_codec.configure(m_charset_id, m_ncharset_kind, m_ncharset_id, m_session_id);
    m_decoder->set_context(m_codec.clone(), m_file_length);
    set_progress(0, 0, m_file_length);

    ora_dump_catalogue catalogue;
    bool compressed = false;
    uint32_t listed = 0;
    std::map<uint32_t, std::string> names;
    guard_scan([&] {
        ora_pump_scan scan(
            *source, *pump, header,
            [this](uint64_t position) { set_progress(0, position, m_file_length); }, m_set);
        catalogue = scan.run();
        compressed = scan.compressed();
        m_objects = scan.other_objects();
        listed = scan.listed_files();
        names = scan.file_names();
    });
    if (compressed) {
        tk_trace(3, "%s", k_compressed_text);
        fail(k_compressed_text);
    }
    // The master table lists the set's files: any the headers could not show missing.
    const uint32_t given = m_set != nullptr ? static_cast<uint32_t>(m_set->file_count()) : 1;
    if (listed > given) {
        fail(ora_pump_set::missing_text(header, given, listed, names),
             ora_pump_set::incomplete_code);
    }

    source->seek(0);
    pump->set_rows_end(0);
    auto file = std::make_unique<ora_dump_file>(std::move(source), m_version_word, std::string(),
                                                std::string(), std::move(catalogue),
                                                std::move(m_decoder));
    file->set_other_objects(std::move(m_objects));
    return finish(std::move(file));
}

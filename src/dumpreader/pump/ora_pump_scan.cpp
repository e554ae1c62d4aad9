/*
 * Finds the tables of a Data Pump dump and where their metadata and rows lie, producing an
 * ora_dump_catalogue. read_header checks the file header and reads where the master table is,
 * using the closing copy in the last block when the header gives no master block. run then walks
 * the file block by block. read_segment parses each segment header, names its table from the
 * stream description in name mode, and records the range of its row data, jumping past that data
 * only when the header agrees with itself. apply_master_copy and find_open_rows_end settle where
 * the rows of open-size segments end. read_master then decodes the master table's rows to collect
 * TABLE descriptions, index and comment objects, row counts and listed tables, and build merges
 * all of these into the catalogue. A compressed segment ends the scan with an empty catalogue.
 */
#include "dumpreader/pump/ora_pump_scan.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "dumpreader/io/ora_byte_source.h"
#include "dumpreader/io/ora_multi_file_source.h"
#include "dumpreader/ora_dump_reader.h"
#include "dumpreader/ora_text_codec.h"
#include "dumpreader/pump/ora_dump_pump_reader_th.h"
#include "dumpreader/pump/ora_pump_format.h"
#include "dumpreader/pump/ora_pump_master.h"
#include "dumpreader/pump/ora_pump_metadata_reader.h"
#include "dumpreader/pump/ora_xml_session.h"
#include "toolkit/tk_exception.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_text.h"
#include "toolkit/tk_thread.h"

namespace {

namespace f = ora_pump_fmt;

// The walk publishes its progress and checks for a stop request every this many blocks.
constexpr uint64_t k_check_blocks = 256;

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t be32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
uint64_t be64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
    return v;
}

// Rounds up to the next multiple of step, which must not be 0: align_up(1000, 512) is 1024, and
// 1024 stays 1024.
uint64_t align_up(uint64_t value, uint64_t step) {
    uint64_t rest = value % step;
    return rest == 0 ? value : value + (step - rest);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "dd.dd.dd.dd.dd" with a major version of 10 or more.
bool is_version_text(const char* t) {
    for (int i = 0; i < f::version_text_length; ++i) {
        if (i % 3 == 2) {
            if (t[i] != '.') return false;
        } else if (!is_digit(t[i])) {
            return false;
        }
    }
    return (t[0] - '0') * 10 + (t[1] - '0') >= 10;
}

bool ends_with(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

}  // namespace

std::string ora_pump_header::job() const {
    return job_owner + "." + job_table;
}

bool ora_pump_header::records_master() const {
    // The family that can keep its master position only in the closing copy counts as recording
    // the master only once a master block is known.
    return family >= f::family_records_master &&
           (family != f::family_master_in_copy || master_block != 0);
}

ora_pump_scan::header_check ora_pump_scan::read_header(ora_byte_source& source,
                                                       ora_pump_header& header) {
    // The header is reset first, so a failed check never leaves fields from an earlier read.
    header = ora_pump_header();
    uint8_t h[f::header_bytes] = {};
    source.seek(0);
    const size_t got = source.read(h, sizeof h);
    if (got < 2) return header_check::bad_lead_bytes;
    header.family = h[0];
    header.second_byte = h[1];
    tk_trace(2, "Version number %d.%d\n", h[0], h[1]);
    if (h[1] != 1 && h[1] != 2)
        return header_check::bad_lead_bytes;
    const bool known_family = header.family >= f::family_first && header.family <= f::family_last;
    // A header too short to reach the job name is a damaged dump when its family is known, and not
    // a Data Pump dump otherwise.
    if (got < static_cast<size_t>(f::job_name)) {
        return known_family ? header_check::bad_block_size : header_check::bad_lead_bytes;
    }
    header.block_size = be32(h + f::block_size);
    const uint32_t bs = header.block_size;
    // bs & (bs - 1) is 0 only for a power of two: 4096 & 4095 is 0, while 4097 & 4096 is not.
    if (bs < f::min_block_size || bs > f::max_block_size || (bs & (bs - 1)) != 0) {
        if (!known_family)
            return header_check::bad_lead_bytes;
        tk_trace(3, "The Data Pump header gives the block size %u: the header is damaged", bs);
        return header_check::bad_block_size;
    }
    header.file_number = be16(h + f::file_number);
    header.charset_id = be16(h + f::charset);
    std::memcpy(header.job_identity.data(), h + f::job_identity, f::job_identity_length);
    header.master_block = be32(h + f::master_block);
    header.master_length = be64(h + f::master_length);

    // The job's master table: "OWNER"."NAME".
    std::string job;
    // The job name is read up to a NUL byte, the end of the bytes read or job_name_max characters,
    // whichever comes first.
    for (size_t i = f::job_name; i < got && i < static_cast<size_t>(f::job_name + f::job_name_max)
                                 && h[i] != 0;
         ++i) {
        job.push_back(static_cast<char>(h[i]));
    }
    size_t dot = job.find("\".\"");
    // Example: "HR"."JOB" has its dot sequence at 3, so the owner is substr(1, 2) = HR and the
    // table is substr(6, 10 - 3 - 4) = JOB.
    if (job.size() > 4 && job.front() == '"' && job.back() == '"' && dot != std::string::npos) {
        header.job_owner = job.substr(1, dot - 1);
        header.job_table = job.substr(dot + 3, job.size() - dot - 4);
    }

    // The version text where the family keeps it; for a family not known yet, wherever one is.
    auto version_at = [&](size_t at) -> std::string {
        // Zero padding of up to version_text_slack bytes is skipped, then a whole version text
        // must fit within the bytes read.
        size_t i = at;
        while (i < got && i < at + f::version_text_slack && h[i] == 0) ++i;
        if (i + f::version_text_length > got)
            return std::string();
        const char* text = reinterpret_cast<const char*>(h + i);
        return is_version_text(text) ? std::string(text, f::version_text_length) : std::string();
    };
    // For an unknown family both places are tried, but the result is unknown_family whether or not
    // a version was found.
    if (!known_family) {
        header.version_text = version_at(f::version_text_late);
        if (header.version_text.empty())
            header.version_text = version_at(f::version_text_early);
        return header_check::unknown_family;
    }
    header.version_text = version_at(
        header.family >= f::family_late_header ? f::version_text_late : f::version_text_early);
    if (header.version_text.empty())
        return header_check::bad_version_text;
    if (header.family == f::family_master_in_copy && header.master_block == 0) {
        read_header_copy(source, header);
    }
    return header_check::ok;
}

void ora_pump_scan::read_header_copy(ora_byte_source& source, ora_pump_header& header) {
    const uint64_t bs = header.block_size;
    // The copy is looked for only when the file is a whole number of blocks, and at least two,
    // with the copy in the last block.
    if (bs == 0 || source.size() < 2 * bs || source.size() % bs != 0)
        return;
    uint8_t h[f::job_name] = {};
    source.seek(source.size() - bs);
    if (source.read(h, sizeof h) != sizeof h)
        return;
    // The copy is used only if its family, second byte, job identity, file number and block size
    // all match the opening header; otherwise master_block stays 0.
    if (h[0] != header.family || h[1] != header.second_byte ||
        std::memcmp(h + f::job_identity, header.job_identity.data(), f::job_identity_length) != 0 ||
        be16(h + f::file_number) != header.file_number || be32(h + f::block_size) != bs) {
        return;
    }
    header.master_block = be32(h + f::master_block);
    header.master_length = be64(h + f::master_length);
    tk_trace(2, "The header's closing copy places the master table at block %u",
             header.master_block);
}

ora_pump_scan::ora_pump_scan(ora_byte_source& source, ora_dump_pump_reader_th& decoder,
                             const ora_pump_header& header, std::function<void(uint64_t)> progress,
                             const ora_multi_file_source* set)
    : m_source(source),
      m_decoder(decoder),
      m_header(header),
      m_progress(std::move(progress)),
      m_length(std::min(source.size(), decoder.file_length())),
      m_set(set) {}

std::string ora_pump_scan::to_utf8(const std::string& document) const {
    ora_text_codec& codec = m_decoder.codec();
    // Kind 1 is passed through as it is; any other kind is decoded to UTF-16 and re-encoded as
    // UTF-8 for the parser.
    if (codec.charset_kind() == 1) return document;
    std::u16string text;
    codec.decode_text(reinterpret_cast<const uint8_t*>(document.data()), document.size(), false,
                      text);
    return tk_to_utf8(text);
}

ora_dump_catalogue ora_pump_scan::run() {
    tk_trace(2, "Read tables \n");
    // One library session for all the scan's parses.
    ora_xml_session session;
    walk_segments();
    // Once any compressed segment is found, the master table is not read and no table is listed.
    if (m_compressed) return {};
    read_master();
    // The loss is reported when the master rows broke off, or when the header names a job but the
    // walk hit the file's end before finding its master table.
    if (m_master_rows_cut || (m_master < 0 && m_cut_short && !m_header.job_table.empty())) {
        report_lost_descriptions();
    }
    return build();
}

void ora_pump_scan::report_lost_descriptions() const {
    ora_dump_reader::report_going_on(
        "The dump file ends before the descriptions of its tables are complete: it was cut "
        "short or is damaged. The tables are read without the primary keys, indexes and foreign "
        "keys described there; export the data again to keep them.");
}

void ora_pump_scan::walk_segments() {
    const uint64_t bs = m_header.block_size;
    uint64_t blocks = 0;
    tk_thread::check_stop();
    // The walk starts at the second block, after the header block, and stops when fewer than 6
    // bytes remain, because a segment's fields begin at offset 6.
    for (uint64_t pos = bs; pos < m_length && m_length - pos >= 6;) {
        if (++blocks % k_check_blocks == 0) {
            if (m_progress) m_progress(pos);
            tk_thread::check_stop();
        }
        uint64_t next = pos + bs;
        read_segment(pos, next);
        // read_segment leaves next untouched when it returns false, and max guarantees an advance
        // of at least one block.
        pos = std::max(next, pos + bs);
    }
}

bool ora_pump_scan::read_segment(uint64_t pos, uint64_t& next) {
    uint8_t head[f::segment_header_bytes] = {};
    m_source.seek(pos);
    const size_t got = m_source.read(head, sizeof head);
    if (got < 4 || std::memcmp(head, f::segment_magic, 4) != 0) return false;
    if (got < sizeof head) {
        m_cut_short = true;
        tk_trace(3, "The dump ends inside a segment header at %llu",
                 static_cast<unsigned long long>(pos));
        return false;
    }
    uint64_t field[f::segment_field_count];
    // Field i lies at offset 6 + 8 * i. at() maps a format offset back to its index, e.g. offset
    // 22 gives field[2], so each offset used must be 6 plus a multiple of 8.
    for (int i = 0; i < f::segment_field_count; ++i) field[i] = be64(head + 6 + 8 * i);
    auto at = [&field](int offset) { return field[(offset - 6) / 8]; };
    const uint64_t doc_length = at(f::segment_document_length);
    const uint64_t doc_offset = at(f::segment_document_offset);
    const uint64_t data_length = at(f::segment_data_length);
    auto kind_is = [&head](const uint8_t(&kind)[2]) {
        return std::memcmp(head + f::segment_kind, kind, 2) == 0;
    };

    // A segment found inside the row data an unsure segment claimed ends that row data.
    if (!m_streams.empty() && m_streams.back().unsure && m_streams.back().segment.data_end > pos) {
        m_streams.back().segment.data_end = std::max(pos, m_streams.back().segment.data_start);
    }
    if (kind_is(f::segment_master_copy)) {
        apply_master_copy(pos, field);
        return false;
    }
    if (kind_is(f::segment_compressed_open)) {
        // Its description is compressed too: which table it holds is known only from the master
        // table's rows (or not at all). The walk goes on block by block after it.
        tk_trace(3, "Compressed segment with an open size at %llu: its table is not read",
                 static_cast<unsigned long long>(pos));
        // The position is kept so that build can mark a table's rows as not read when its
        // TABLE_DATA row points at this segment.
        m_compressed_open.push_back(pos);
        return false;
    }
    const bool open = kind_is(f::segment_open);
    // For any other kind, the document's first bytes are checked for the compressed-block marker.
    // The seek happens only within the file; compression then stops the whole scan.
    if (!open && !kind_is(f::segment_plain)) {
        char start[3] = {};
        if (doc_offset < m_length - pos) {
            m_source.seek(pos + doc_offset);
            m_source.read(start, 3);
        }
        if (kind_is(f::segment_compressed) || std::memcmp(start, f::compressed_block, 3) == 0) {
            tk_trace(3, "Compressed segment at %llu", static_cast<unsigned long long>(pos));
            m_compressed = true;
        } else {
            tk_trace(3, "Segment of an unknown kind %02X %02X at %llu", head[4], head[5],
                     static_cast<unsigned long long>(pos));
        }
        return false;
    }
    // The shortest document accepted must hold the prefix, the XML start marker and the stream
    // description's end marker.
    const uint64_t min_document = f::document_prefix + sizeof(f::xml_start) - 1 +
                                  sizeof(f::stream_document_end) - 1;
    if (doc_offset < sizeof head || doc_offset > f::max_block_size || doc_length < min_document ||
        doc_length > f::max_document || doc_offset >= m_length - pos ||
        doc_length > m_length - pos - doc_offset) {
        // Only a document that runs past the file's end marks the dump as cut short; other damage
        // is only traced.
        if (doc_offset >= m_length - pos || doc_length > m_length - pos - doc_offset) {
            m_cut_short = true;
        }
        tk_trace(3, "Damaged segment header at %llu (document at +%llu, %llu bytes)",
                 static_cast<unsigned long long>(pos), static_cast<unsigned long long>(doc_offset),
                 static_cast<unsigned long long>(doc_length));
        return false;
    }
    const uint64_t block = pos + doc_offset;
    const uint64_t doc_start = block + f::document_prefix;
    const uint64_t doc_end = block + doc_length;
    std::string document;
    m_source.seek(doc_start);
    if (m_source.read_append(document, static_cast<size_t>(doc_end - doc_start)) !=
            doc_end - doc_start ||
        document.compare(0, sizeof(f::xml_start) - 1, f::xml_start) != 0) {
        tk_trace(3, "The segment at %llu holds no stream description",
                 static_cast<unsigned long long>(pos));
        return false;
    }
    // A description cut short still names its table (its name comes first): the table is then
    // listed, and opening it reports the damage instead of showing it without rows.
    const bool whole = ends_with(document, f::stream_document_end);
    ora_pump_metadata_reader reader;
    const std::string text = to_utf8(document);
    std::u16string name = reader.read_table_name(text.data(), text.size());
    // Only a stream description (STRMTABLE_T) names a segment's table; any other document here is
    // skipped.
    if (name.empty() || reader.state() != ora_pump_metadata_reader::state_stream) {
        tk_trace(3, "The stream description at %llu names no table",
                 static_cast<unsigned long long>(doc_start));
        return false;
    }
    if (!whole) {
        tk_wtrace(3, u"The stream description of %s is damaged", name.c_str());
    }
    stream s;
    s.owner = reader.table_owner();
    s.name = std::move(name);
    s.header = pos;
    s.open = open;
    s.segment.stream_start = doc_start;
    s.segment.stream_end = doc_end;
    s.segment.data_start = align_up(doc_end, f::data_alignment);
    // Clamping the data start to the file length keeps room from wrapping below zero.
    if (s.segment.data_start > m_length) s.segment.data_start = m_length;
    const uint64_t room = m_length - s.segment.data_start;
    bool consistent = false;
    if (open) {
        // The header gives where the rows start, and nothing about their end.
        s.segment.data_end = s.segment.data_start;
        // An open segment is trusted only if its rows start where the header says, its description
        // is whole, and every row can be walked; otherwise its rows are taken to run to the file's
        // end.
        consistent = at(f::segment_data_offset) == s.segment.data_start - pos && whole &&
                     find_open_rows_end(s);
        if (!consistent)
            s.segment.data_end = m_length;
    } else {
        // Plain segments take their row length from the header, capped at what the file still
        // holds.
        s.segment.data_end = s.segment.data_start + std::min(data_length, room);
        // The header's offsets of the row data and of its end must agree with the lengths; when
        // they do not (or the data runs past the file), the row data is not jumped over: the walk
        // goes on block by block and the next segment found ends it.
        consistent = at(f::segment_data_offset) == s.segment.data_start - pos &&
                     at(f::segment_end_offset) ==
                         align_up(s.segment.data_start + data_length, f::data_alignment) - pos &&
                     data_length <= room;
        if (data_length > room)
            m_cut_short = true;
    }
    if (!consistent) {
        tk_wtrace(3, u"The segment header of %s.%s does not agree with itself or the dump ends "
                     u"inside its rows: the dump is damaged or cut short",
                  s.owner.c_str(), s.name.c_str());
    }
    tk_wtrace(2, u"Reading dump. Stream description of %s.%s, Pos: %I64d", s.owner.c_str(),
              s.name.c_str(), static_cast<long long>(doc_start));
    // The master table is the first stream whose owner and name match the job named in the header.
    if (tk_to_utf8(s.owner) == m_header.job_owner && tk_to_utf8(s.name) == m_header.job_table &&
        m_master < 0) {
        m_master = static_cast<int>(m_streams.size());
    }
    // When the header agrees with itself, the walk jumps to the block after the rows; otherwise it
    // resumes after the description and scans the row data block by block.
    next = consistent ? align_up(s.segment.data_end, m_header.block_size)
                      : align_up(doc_end, m_header.block_size);
    s.unsure = !consistent;
    m_streams.push_back(std::move(s));
    if (m_progress) m_progress(next < m_length ? next : m_length);
    tk_thread::check_stop();
    return true;
}

// Reads the stream description again in full mode to get the columns in row order, then skips rows
// while the next byte can start one. The end is the position after the last whole row; when there
// are no rows, the end is the data start. It returns false when there are no columns, when a type
// is unknown, or when a row cannot be walked.
bool ora_pump_scan::find_open_rows_end(stream& s) {
    ora_pump_metadata_reader reader;
    std::string document;
    m_source.seek(s.segment.stream_start);
    m_source.read_append(document,
                         static_cast<size_t>(s.segment.stream_end - s.segment.stream_start));
    const std::string text = to_utf8(document);
    reader.read_description(text.data(), text.size());
    if (reader.columns().empty() || reader.unknown_type_seen())
        return false;
    const ora_column_list order = ora_dump_pump_reader_th::row_order(reader.columns());
    uint64_t end = s.segment.data_start;
    uint64_t rows = 0;
    m_source.seek(end);
    for (;;) {
        // A negative value means the source has no more bytes.
        const int flag = m_source.peek_byte();
        if (flag < 0 || !ora_dump_pump_reader_th::can_start_row(static_cast<uint8_t>(flag)))
            break;
        try {
            m_decoder.skip_row(m_source, order, m_length);
        } catch (const tk_exception& e) {
            tk_trace(3, "Row %llu of a segment of open size at %llu cannot be walked: %s",
                     static_cast<unsigned long long>(rows), static_cast<unsigned long long>(end),
                     e.text().c_str());
            return false;
        }
        end = m_source.position();
        if (++rows % 256 == 0) {
            if (m_progress)
                m_progress(end);
            tk_thread::check_stop();
        }
    }
    s.segment.data_end = end;
    tk_trace(2, "A segment of open size at %llu holds %llu rows up to %llu",
             static_cast<unsigned long long>(s.header), static_cast<unsigned long long>(rows),
             static_cast<unsigned long long>(end));
    return true;
}

// Only the latest open stream whose description length plus the prefix equals the copy's document
// length is tried; if it does not fit, no earlier stream is considered.
void ora_pump_scan::apply_master_copy(uint64_t pos, const uint64_t* field) {
    auto at = [field](int offset) { return field[(offset - 6) / 8]; };
    const uint64_t doc_length = at(f::segment_document_length);
    const uint64_t data_offset = at(f::segment_data_offset);
    const uint64_t data_length = at(f::segment_data_length);
    // The latest segment of open size with the same description is the one copied.
    for (auto it = m_streams.rbegin(); it != m_streams.rend(); ++it) {
        stream& s = *it;
        if (!s.open ||
            s.segment.stream_end - s.segment.stream_start + f::document_prefix != doc_length) {
            continue;
        }
        // The copy fits only if its data offset from the segment's header gives the stream's data
        // start and its rows end before the copy itself.
        if (s.header + data_offset != s.segment.data_start || data_length > m_length ||
            s.segment.data_start + data_length > pos) {
            tk_trace(3, "The closing copy of a segment header at %llu does not fit its segment",
                     static_cast<unsigned long long>(pos));
            return;
        }
        const uint64_t end = s.segment.data_start + data_length;
        if (end != s.segment.data_end) {
            tk_trace(3,
                     "The rows of the segment at %llu end at %llu by its closing copy, not at "
                     "%llu",
                     static_cast<unsigned long long>(s.header),
                     static_cast<unsigned long long>(end),
                     static_cast<unsigned long long>(s.segment.data_end));
        }
        s.segment.data_end = end;
        // Once the copy fits, the end it gives is trusted, whatever the row walk found.
        s.unsure = false;
        return;
    }
    tk_trace(3, "The closing copy of a segment header at %llu copies no segment of the dump",
             static_cast<unsigned long long>(pos));
}

uint64_t ora_pump_scan::position_of(const ora_pump_master_row& row) const {
    using field = ora_pump_master_row::field;
    const uint64_t offset =
        ora_pump_unit_position(row.number(field::dump_position), m_header.block_size);
    // A unit position of 0 means that the row gives no place in the dump.
    if (offset == 0)
        return 0;
    const double file = row.number(field::dump_fileid);
    // Rows that name no file are of the only file.
    if (file <= 1)
        return file < 0 ? 0 : offset;
    uint64_t position = 0;
    // File numbers are 1-based and need the multi-file set to be mapped to a position; numbers
    // over 1e6 are refused before the cast.
    if (m_set == nullptr || file > 1e6 ||
        !m_set->position_of(static_cast<size_t>(file) - 1, offset, position)) {
        return 0;
    }
    return position;
}

void ora_pump_scan::read_master() {
    if (m_master < 0) {
        tk_trace(2, "The dump holds no master table of its export job: tables are described by "
                    "their stream descriptions");
        return;
    }
    const stream& master = m_streams[static_cast<size_t>(m_master)];
    std::string document;
    m_source.seek(master.segment.stream_start);
    m_source.read_append(document,
                         static_cast<size_t>(master.segment.stream_end - master.segment.stream_start));
    ora_pump_metadata_reader reader;
    const std::string text = to_utf8(document);
    reader.read_description(text.data(), text.size());
    ora_pump_master_row columns;
    // locate must find the master row's fields, including XML_CLOB, among the columns of the
    // master's own description.
    if (!columns.locate(reader.columns()) || reader.unknown_type_seen()) {
        tk_trace(3, "The master table's description has no readable XML_CLOB column");
        return;
    }
    udb_record& record = columns.record();
    const uint64_t end = master.segment.data_end;
    m_source.seek(master.segment.data_start);
    uint64_t rows = 0;
    while (m_source.position() < end) {
        const uint64_t row = m_source.position();
        try {
            m_decoder.read_record(m_source, columns.order(), end, record, columns.slots());
        } catch (const tk_exception& e) {
            tk_trace(3, "The master table's rows end early: %s", e.text().c_str());
            // Rows decoded before the failure have been noted already; run reports the lost
            // descriptions.
            m_master_rows_cut = true;
            break;
        }
        ++rows;
        if (rows % 64 == 0) {
            if (m_progress) m_progress(row);
            tk_thread::check_stop();
        }
        // Every row is noted, including those that carry no table description.
        note_object(columns);
        const ole_variant& value = columns.value(ora_pump_master_row::xml_clob);
        if (value.vartype() != VT_BSTR || value.bstr().empty()) continue;
        const std::string description = tk_to_utf8(value.bstr());
        ora_pump_metadata_reader names;
        std::u16string name = names.read_table_name(description.data(), description.size());
        // Only TABLE_T descriptions are kept, each with its row position, which build uses as the
        // table's start.
        if (name.empty() || names.state() != ora_pump_metadata_reader::state_table) continue;
        tk_wtrace(2, u"Reading dump. TABLE description of %s.%s, Pos: %I64d",
                  names.table_owner().c_str(), name.c_str(), static_cast<long long>(row));
        m_descriptions.push_back({names.table_owner(), std::move(name), row});
    }
    tk_trace(2, "Master table: %llu rows, %d table descriptions",
             static_cast<unsigned long long>(rows), static_cast<int>(m_descriptions.size()));
}

ora_dump_catalogue ora_pump_scan::build() const {
    ora_dump_catalogue catalogue;
    // Returns the plain name if it is free, then owner.name, and an empty string when both are
    // taken; e.g. after HR.EMP takes EMP, X.EMP gets the key X.EMP.
    auto key_for = [&catalogue](const std::u16string& owner,
                                const std::u16string& name) -> std::u16string {
        if (catalogue.count(name) == 0) return name;
        std::u16string qualified = owner + u"." + name;
        if (catalogue.count(qualified) == 0) return qualified;
        return std::u16string();
    };
    std::map<std::pair<std::u16string, std::u16string>, std::u16string> described;
    const pump_segment master =
        m_master >= 0 ? m_streams[static_cast<size_t>(m_master)].segment : pump_segment();
    for (const description& d : m_descriptions) {
        // A table described in several rows is listed from its first description only.
        if (described.count({d.owner, d.name}) != 0) continue;
        std::u16string key = key_for(d.owner, d.name);
        if (key.empty()) {
            tk_trace(3, "Database contians 2 or more tables with the samename %s",
                     tk_to_utf8(d.name).c_str());
            continue;
        }
        dump_table_entry& entry = catalogue[key];
        entry.start = d.row;
        entry.end = master.data_end;
        entry.pump.description_row = d.row;
        entry.pump.master = master;
        const auto objects = m_table_objects.find({d.owner, d.name});
        if (objects != m_table_objects.end()) entry.pump.objects = objects->second;
        const auto data = m_table_data.find({d.owner, d.name});
        // Rows were exported either when the job counted some or when its TABLE_DATA row points at
        // a compressed open-size segment.
        if (data != m_table_data.end() &&
            (data->second.rows > 0 ||
             std::find(m_compressed_open.begin(), m_compressed_open.end(), data->second.position) !=
                 m_compressed_open.end())) {
            // Rows the export wrote; unless a plain segment of the table turns up below, they
            // are in a segment that cannot be read.
            entry.pump.rows_not_read = true;
        }
        described[{d.owner, d.name}] = key;
        tk_trace(2, "Table: %s", tk_to_utf8(key).c_str());
    }
    for (size_t i = 0; i < m_streams.size(); ++i) {
        const stream& s = m_streams[i];
        auto it = described.find({s.owner, s.name});
        dump_table_entry* entry = nullptr;
        if (it != described.end()) {
            entry = &catalogue[it->second];
        } else {
            // The export's own tables, unless the job describes them as tables of the dump.
            if (static_cast<int>(i) == m_master) continue;
            if (tk_to_utf8(s.owner) == f::stats_owner && tk_to_utf8(s.name) == f::stats_table) {
                continue;
            }
            std::u16string key = key_for(s.owner, s.name);
            if (key.empty()) {
                tk_trace(3, "Database contians 2 or more tables with the samename %s",
                         tk_to_utf8(s.name).c_str());
                continue;
            }
            described[{s.owner, s.name}] = key;
            entry = &catalogue[key];
            entry->start = s.segment.stream_start;
            entry->end = s.segment.stream_end;
            tk_trace(2, "Table: %s", tk_to_utf8(key).c_str());
        }
        // A readable segment of the table clears the mark set from the master rows.
        entry->pump.rows_not_read = false;
        // The first segment gives the metadata and data positions; further segments of the same
        // table are appended.
        if (entry->pump.segments.empty()) {
            entry->metadata_position = s.segment.stream_start;
            entry->data_position = s.segment.data_start;
        }
        entry->pump.segments.push_back(s.segment);
    }
    // Every table the job exported is accounted for: one whose description and rows the walk
    // did not find is listed with the reason, for its opening to report.
    for (const auto& [owner, name] : m_listed_tables) {
        if (described.count({owner, name}) != 0)
            continue;
        // The job's own table and the statistics table are not reported as lost.
        if (tk_to_utf8(name) == m_header.job_table ||
            (tk_to_utf8(owner) == f::stats_owner && tk_to_utf8(name) == f::stats_table)) {
            continue;
        }
        const std::u16string key = key_for(owner, name);
        if (key.empty())
            continue;
        tk_wtrace(3, u"Table %s.%s: the export job lists it, but its description cannot be read",
                  owner.c_str(), name.c_str());
        catalogue[key].unreadable =
            "its description cannot be read from the dump (compressed or damaged metadata)";
    }
    return catalogue;
}

void ora_pump_scan::note_object(const ora_pump_master_row& row) {
    using field = ora_pump_master_row::field;
    const std::u16string type = row.text(field::object_type);
    const std::u16string name = row.text(field::object_name);
    if (type.empty()) {
        // The rows that list the dump set's files: one per file with its number, one per file
        // name template with the highest number it reached.
        const double last = row.number(field::last_file);
        // File rows that pass the range check raise the count of listed files; those with a file
        // type of 0 and a number also record the file's name under that number.
        if (last >= 1 && last <= 1e6) {
            m_listed_files = std::max(m_listed_files, static_cast<uint32_t>(last));
        }
        const double number = row.number(field::duplicate);
        if (!row.text(field::file_type).empty() && row.number(field::file_type) == 0 &&
            number >= 1 && number <= 1e6) {
            const auto k = static_cast<uint32_t>(number);
            m_listed_files = std::max(m_listed_files, k);
            const std::u16string file = row.text(field::user_file_name);
            if (!file.empty())
                m_file_names[k] = tk_to_utf8(file);
        }
        return;
    }
    if (type == u"TABLE_DATA") {
        table_data& data = m_table_data[{row.text(field::object_schema), name}];
        data.position = position_of(row);
        // Completed rows add up over all TABLE_DATA rows of the table, with negative values
        // counted as 0; the position comes from the last such row.
        data.rows += std::max(0.0, row.number(field::completed_rows));
        return;
    }
    if (type == u"INDEX" || type == u"COMMENT") {
        // A document of its own for an index or a comment of a table: where it lies.
        pump_object object;
        object.type = type == u"INDEX" ? pump_object::kind::index : pump_object::kind::comment;
        object.name = name;
        object.position = position_of(row);
        object.length = static_cast<uint64_t>(std::max(0.0, row.number(field::dump_length)));
        object.orig_length =
            static_cast<uint64_t>(std::max(0.0, row.number(field::dump_orig_length)));
        const std::u16string table = row.text(field::base_object_name);
        // An object is kept only if it has a place in the dump and a base table; an index must
        // also have a name.
        if (object.position != 0 && !table.empty() &&
            (object.type == pump_object::kind::comment || !name.empty())) {
            m_table_objects[{row.text(field::base_object_schema), table}].push_back(
                std::move(object));
        }
        return;
    }
    if (type == u"TABLE" && !name.empty()) {
        // The job exported this table: it must be found in the dump, or named as lost.
        m_listed_tables.insert({row.text(field::object_schema), name});
        return;
    }
    const std::u16string kind = ora_pump_object_kind(type);
    // Rows without a name are the job's summaries of an object path; the job names itself.
    if (kind.empty() || name.empty() || tk_to_utf8(name) == m_header.job_table) return;
    for (const udb_object_note& known : m_objects) {
        if (known.kind == kind && known.name == name) return;
    }
    m_objects.push_back({kind, name});
}

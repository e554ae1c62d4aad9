/*
 * Checks that the paths given form one whole Data Pump dump set and returns them sorted by file
 * number. check() stats each path to catch one file given twice, opens it, reads its header
 * through ora_pump_scan and tells a classic export apart from a file that is no dump, then hands
 * the list to order(). order() requires one job identity, job name and block size across the
 * files, sorts them by number, rejects numbers that repeat, works out from the master-table file
 * which numbers are missing, and checks that each file before the last is whole blocks. Every
 * failure goes through fail(), so each is traced and thrown with incomplete_code.
 */
#include "dumpreader/pump/ora_pump_set.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "dumpreader/io/ora_file_source.h"
#include "dumpreader/ora_dump_format.h"
#include "dumpreader/pump/ora_pump_format.h"
#include "toolkit/tk_exception.h"
#include "toolkit/tk_log.h"

namespace {

namespace f = ora_pump_fmt;

// Appended to every message about missing files, after the list of what is missing.
constexpr const char* k_advice = " Give every file of the set as the dump to convert.";

// Traces the message at level 3, then throws it as a level-1 tk_exception carrying
// incomplete_code, so every failure in this file reaches callers with the same code.
[[noreturn]] void fail(const std::string& text) {
    tk_trace(3, "%s", text.c_str());
    throw tk_exception(text, 1, ora_pump_set::incomplete_code);
}

std::string job_of(const ora_pump_header& header) {
    return "job " + header.job();
}

// "file 3 of 6 (job J) is missing", "files 3 to 5 of 6 (job J) are missing"; `of` 0: N unknown.
std::string missing_files(uint32_t first, uint32_t last, uint32_t of, const ora_pump_header& header,
                          const std::map<uint32_t, std::string>& names) {
    std::string out;
    // A zero `of` leaves out the " of N" part, for sets whose size the headers do not tell.
    const std::string total = of != 0 ? " of " + std::to_string(of) : std::string();
    for (uint32_t k = first; k <= last; ++k) {
        const auto name = names.find(k);
        // Folds the rest of the range into one phrase only when no number after k up to last has a
        // written name. E.g. 3..5 with no names gives "files 3 to 5 of 6 (job J) are missing";
        // with a name for 4 it gives three single phrases, the second adding "written as" that
        // name. The last number on its own is always a single phrase.
        const bool run = name == names.end() && k < last &&
                         std::none_of(names.begin(), names.end(), [&](const auto& n) {
                             return n.first > k && n.first <= last;
                         });
        if (!out.empty())
            out += "; ";
        if (run) {
            out += "files " + std::to_string(k) + " to " + std::to_string(last) + total + " (" +
                   job_of(header) + ") are missing";
            break;
        }
        out += "file " + std::to_string(k) + total + " (" + job_of(header);
        if (name != names.end())
            out += ", written as " + name->second;
        out += ") is missing";
    }
    return out;
}

// The missing numbers among 1..last as phrases joined by ", ".
std::string missing_among(const std::vector<bool>& given, uint32_t last, uint32_t of,
                          const ora_pump_header& header,
                          const std::map<uint32_t, std::string>& names) {
    std::string out;
    for (uint32_t k = 1; k <= last;) {
        // Numbers at or past given.size() count as missing, so missing_text can pass a vector
        // covering only the files given and still have every number up to `last` reported.
        if (k < given.size() && given[k]) {
            ++k;
            continue;
        }
        uint32_t end = k;
        while (end + 1 <= last && !(end + 1 < given.size() && given[end + 1])) ++end;
        if (!out.empty())
            out += "; ";
        out += missing_files(k, end, of, header, names);
        k = end + 1;
    }
    return out;
}

// `master_runs_on`: file `last` begins the master table, which goes on in the next files;
// otherwise none of the files holds it.
std::string after_last(uint32_t last, const ora_pump_header& header, bool master_runs_on) {
    // The bracket gives the reason the set goes on: either the master table begun in file `last`
    // continues, or no file given holds the table at all.
    return "the files after file " + std::to_string(last) + " (" + job_of(header) +
           ") are missing (" +
           (master_runs_on ? "the export job's master table, which file " + std::to_string(last) +
                                 " begins, goes on in them)"
                           : std::string("none of the files given holds the export job's master "
                                         "table, which the set's last file holds)"));
}

bool is_classic(ora_byte_source& source) {
    static constexpr char k_word[] = "EXPORT:V";
    // Room for the lead bytes plus the word without its terminator; a short read counts as not
    // classic.
    char head[ora_fmt::header_lead_bytes + sizeof k_word - 1] = {};
    // Rewinds first, so the test does not depend on where the header read left the source.
    source.seek(0);
    return source.read(head, sizeof head) == sizeof head &&
           std::memcmp(head + ora_fmt::header_lead_bytes, k_word, sizeof k_word - 1) == 0;
}

}  // namespace

std::string ora_pump_set::unknown_family_text(const std::string& path,
                                              const ora_pump_header& header) {
    std::string text = "The dump file " + path + " has a Data Pump header of family " +
                       std::to_string(header.family) +
                       " (its first byte), which this program does not know";
    text += header.version_text.empty()
                ? " (the header names no database version it can read)."
                : " (it was written by Oracle " + header.version_text + ").";
    return text +
           " Export the data again with expdp's VERSION= set to a release of 10.2 to 23ai "
           "(VERSION=19, for example) and convert the new dump.";
}

std::string ora_pump_set::missing_text(const ora_pump_header& header, uint32_t given,
                                       uint32_t listed,
                                       const std::map<uint32_t, std::string>& names) {
    // Marks 0..given as present; every number from given+1 to listed falls past the vector and is
    // reported missing, with `listed` as the set's size. E.g. given 3, listed 6 and no names:
    // "files 4 to 6 of 6 (job J) are missing".
    std::vector<bool> present(given + 1, true);
    return "The export job's master table lists " + std::to_string(listed) +
           " files in the Data Pump dump set: " +
           missing_among(present, listed, listed, header, names) + "." + k_advice;
}

std::vector<ora_pump_set_file> ora_pump_set::check(const std::vector<std::string>& paths) {
    TK_ASSERT(!paths.empty());
    std::vector<ora_pump_set_file> files;
    // Device and inode of each path that stat() could read, so two paths naming one file (a link,
    // a relative and an absolute path) are caught before the second is read.
    std::vector<std::pair<dev_t, ino_t>> identities;
    for (const std::string& path : paths) {
        struct stat st {};
        // When stat() fails the path is not recorded, and the open below reports the error.
        if (::stat(path.c_str(), &st) == 0) {
            for (size_t i = 0; i < identities.size(); ++i) {
                if (identities[i] == std::make_pair(st.st_dev, st.st_ino)) {
                    fail(paths[i] == path
                             ? "The dump file " + path + " is given twice." +
                                   " Give each file of the set once."
                             : "The dump files " + paths[i] + " and " + path +
                                   " are the same file. Give each file of the set once.");
                }
            }
            identities.emplace_back(st.st_dev, st.st_ino);
        }
        std::unique_ptr<ora_file_source> source = ora_file_source::open(path);
        if (!source) {
            fail("Cannot read the dump file " + path + ": " + std::strerror(errno));
        }
        ora_pump_set_file file;
        file.path = path;
        file.size = source->size();
        const ora_pump_scan::header_check check = ora_pump_scan::read_header(*source, file.header);
        // An unknown family is tested before the other bad results, so its own message, with the
        // advice to export again, is the one shown.
        if (check == ora_pump_scan::header_check::unknown_family) {
            fail(unknown_family_text(path, file.header));
        }
        if (check != ora_pump_scan::header_check::ok) {
            // The classic-export test runs only when several paths were given, since only then
            // does the advice to merge apply; a single classic file gets the plain message below.
            if (paths.size() > 1 && is_classic(*source)) {
                fail("The dump file " + path +
                     " is a classic export (exp) dump: several files are "
                     "read together only as the files of one Data Pump dump set. Join the files "
                     "of a classic dump with veltmerge (veltmerge part1.dmp part2.dmp ... "
                     "merged.dmp) and convert the merged file.");
            }
            fail("The dump file " + path + " is not a Data Pump dump file.");
        }
        files.push_back(std::move(file));
    }
    // order() does the set-wide checks and sorts the list in place.
    order(files);
    return files;
}

void ora_pump_set::order(std::vector<ora_pump_set_file>& files) {
    TK_ASSERT(!files.empty());
    // The set's job: that of its first file when it is given, else of the first file named.
    const auto first = std::find_if(files.begin(), files.end(), [](const ora_pump_set_file& f) {
        return f.header.file_number == 1;
    });
    // The header every file must match in job identity, job name and block size; its path is the
    // one named when another file differs.
    const ora_pump_set_file& reference = first != files.end() ? *first : files.front();
    const ora_pump_header& job = reference.header;
    for (const ora_pump_set_file& file : files) {
        const ora_pump_header& h = file.header;
        // All three must match; the message below names the first that differs, job name before
        // identity, block size last.
        if (h.job_identity == job.job_identity && h.job() == job.job() &&
            h.block_size == job.block_size) {
            continue;
        }
        std::string text = "The dump file " + file.path +
                           " is not a file of the same Data Pump dump set as " + reference.path;
        if (h.job() != job.job()) {
            text += ": it was written by the export job " + h.job() + ", not " + job.job();
        } else if (h.job_identity != job.job_identity) {
            text += ": it was written by another run of the export job " + h.job();
        } else {
            text += ": its block size differs, it is damaged";
        }
        fail(text + ". Give only the files of one export.");
    }

    // Sorting puts equal numbers side by side, so one pass over neighbours finds any number given
    // twice.
    std::sort(files.begin(), files.end(),
              [](const ora_pump_set_file& a, const ora_pump_set_file& b) {
                  return a.header.file_number < b.header.file_number;
              });
    for (size_t i = 0; i + 1 < files.size(); ++i) {
        if (files[i].header.file_number == files[i + 1].header.file_number) {
            fail("The dump files " + files[i].path + " and " + files[i + 1].path +
                 " are both file " + std::to_string(files[i].header.file_number) +
                 " of the Data Pump dump set (" + job_of(job) +
                 "). Give each file of the set once.");
        }
    }

    // After the sort the last file has the highest number, which sizes `given`; index 0 is unused
    // by missing_among.
    const uint32_t highest = files.back().header.file_number;
    std::vector<bool> given(highest + 1, false);
    bool all_record_master = true;
    const ora_pump_set_file* master = nullptr;
    for (const ora_pump_set_file& file : files) {
        given[file.header.file_number] = true;
        if (!file.header.records_master())
            all_record_master = false;
        // When several headers name a master block, the one sorted last is kept.
        if (file.header.master_block != 0)
            master = &file;
    }
    // The set's size, when the headers tell it: the file that holds the master table is the last
    // one unless a file after it was given or the table goes on in the next file.
    uint32_t total = 0;
    bool more_after = false;
    bool runs_on = false;
    if (master != nullptr) {
        // A table that runs past the end of a file of whole blocks goes on in the next file; a
        // file that ends inside a block was cut short, which the scan reports.
        const uint64_t end =
            (static_cast<uint64_t>(master->header.master_block) - 1) * job.block_size +
            master->header.master_length;
        // The table ends (master_block - 1) blocks plus its length into the file. E.g. block size
        // 4096, master_block 3, length 10000: end 18192; a file of 16384 bytes (4 whole blocks)
        // ends before it, so the table runs on; a file of 18000 bytes is not whole blocks, so
        // runs_on stays false.
        runs_on = end > master->size && master->size % job.block_size == 0;
        // Only a master table in the highest file given fixes the size: if it runs on, files after
        // it are missing, otherwise N is that number. A master file below the highest leaves total
        // 0, so messages give no " of N".
        if (highest == master->header.file_number) {
            if (runs_on) {
                more_after = true;
            } else {
                total = highest;
            }
        }
    } else {
        // With no master-table file, files after the highest are reported missing only when every
        // header's records_master() is true.
        more_after = all_record_master;
    }
    // Passes no names, so each gap is phrased by number alone.
    std::string missing = missing_among(given, highest, total, job, {});
    if (more_after)
        missing += (missing.empty() ? "" : "; ") + after_last(highest, job, runs_on);
    if (!missing.empty()) {
        // A single file gets a lead naming its number and saying the set's other files are needed.
        const std::string lead =
            files.size() == 1
                ? "The dump file " + files.front().path + " is file " + std::to_string(highest) +
                      " of a Data Pump dump set (" + job_of(job) +
                      ") and cannot be read without the set's other files: "
                : std::string("The files given are not a whole Data Pump dump set: ");
        fail(lead + missing + "." + k_advice);
    }
    // Every file but the last runs on into the next at a block boundary.
    for (size_t i = 0; i + 1 < files.size(); ++i) {
        const uint64_t bs = job.block_size;
        if (files[i].size < 2 * bs || files[i].size % bs != 0) {
            fail("The dump file " + files[i].path + " (file " +
                 std::to_string(files[i].header.file_number) + " of the Data Pump dump set, " +
                 job_of(job) +
                 ") is not a whole number of blocks: it was cut short or is "
                 "damaged. Copy the file again from where the export wrote it.");
        }
    }
}

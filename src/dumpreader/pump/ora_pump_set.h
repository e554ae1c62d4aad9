// ora_pump_set: the files a user gives as one Data Pump dump, checked and put in order.
//
// expdp writes a large export as a set of files (FILESIZE=, DUMPFILE=exp%U.dmp). Each file's header
// names the export job (the job identity at bytes 16-31 and the job name) and the file's own number
// in the set, 1 to N; the file that holds the job's master table, written last, says so
// (ora_pump_header::master_block). Before anything is converted, check() makes sure that the files
// given are one whole set: all of one job, each number once, no file twice, none missing. N is the
// number of the file that holds the master table when the table ends inside that file. When no
// file given holds it, the set has more files than the highest number given, and the message says
// that much; the master table's own list of the set's files, read later with its rows, confirms N
// (missing_text then names what that list adds). A single file of a set given alone is checked the
// same way: file 1 alone is enough only when it holds the master table.
//
// Failures are tk_exceptions (level 1) whose text names the files concerned and what is needed.
// Stateless; any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dumpreader/pump/ora_pump_scan.h"

struct ora_pump_set_file {
    std::string path;  // UTF-8, as given
    ora_pump_header header;
    uint64_t size = 0;
};

class ora_pump_set {
public:
    // The code of every failure of check() and of a set that its master table finds incomplete,
    // so that front ends can tell them from other open errors.
    static constexpr int32_t incomplete_code = 0x410003;

    // Reads each file's header and returns the files in number order. Throws tk_exception (level
    // 1) when a file cannot be read or is no Data Pump dump file, when the files are of different
    // jobs, a number or a file comes twice, a file before the last is not a whole number of
    // blocks, or a file of the set is missing.
    static std::vector<ora_pump_set_file> check(const std::vector<std::string>& paths);
    // The checks of check() on headers read already (a dump held in memory): sorts `files` by
    // number, or throws.
    static void order(std::vector<ora_pump_set_file>& files);

    // The message for a file whose header is of a family this program does not know: it names the
    // family (byte 0) and the database version the header gives, if any.
    static std::string unknown_family_text(const std::string& path, const ora_pump_header& header);

    // The message for a set given as the files numbered 1 to `given` whose master table lists
    // `listed` files: "file 3 of 6 (job ...) is missing", with each missing file's name as the
    // export wrote it when `names` (number -> name) has it.
    static std::string missing_text(const ora_pump_header& header, uint32_t given, uint32_t listed,
                                    const std::map<uint32_t, std::string>& names);
};

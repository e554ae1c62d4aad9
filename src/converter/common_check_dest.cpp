/*
 * Rejects an unusable script destination with a level-1 tk_exception, checking in this order: a
 * name that is an existing folder, an existing file that is read-only, then a file whose folder
 * does not exist.
 */
#include "converter/common_check_dest.h"

#include "toolkit/tk_exception.h"
#include "toolkit/tk_file_name.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_path.h"

void common_check_dest(const std::u16string& destination) {
    tk_wtrace(2, u"common_check_dest(%s)", destination.c_str());
    if (tk_is_path_exist(destination)) {
        throw tk_exception("Destination name should specify a file, not folder.", 1);
    }
    if (tk_is_file_exist(destination, 0) && !tk_is_file_exist(destination, 1)) {
        throw tk_exception("Destination name specifies an existing read-only file.", 1);
    }
    // Only reached for a name that is neither a folder nor a read-only file; the folder part of
    // the name must exist.
    const tk_file_wname name(destination);
    if (!tk_is_path_exist(name.folder())) {
        throw tk_exception(
            "Destination path does not exist.\nPlease verify the correct path was given.", 1);
    }
}

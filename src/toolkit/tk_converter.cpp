/*
 * Implements the conversion task's common settings. set_logfile checks the path before storing it
 * and switches on the trace log for it.
 */
#include "toolkit/tk_converter.h"

#include "toolkit/tk_exception.h"
#include "toolkit/tk_file_name.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_path.h"

tk_converter::tk_converter() = default;

tk_converter::~tk_converter() = default;

void tk_converter::set_silent(bool silent) { m_silent = silent; }

bool tk_converter::is_converter() const { return true; }

void tk_converter::set_logfile(const std::string& path) {
    tk_trace(2, "tk_convertor::set_logfile(%s)", path.c_str());
    if (!path.empty()) {
        // A file that exists but fails the mode-1 check is refused with the read-only message.
        if (tk_is_file_exist(path, 0) && !tk_is_file_exist(path, 1)) {
            throw tk_exception("Logfile name specifies an existing read-only file: " + path, 1);
        }
        const tk_file_name name(path);
        if (!tk_is_path_exist(name.folder())) {
            throw tk_exception("Logfile path does not exist: " + name.folder() +
                                   "\nPlease verify the correct path was given.",
                               1);
        }
    }
    // An empty path is stored too, which clears trace_file but leaves the trace log as it was.
    m_trace_file = path;
    if (!path.empty()) {
        // Without a log instance the path is only stored.
        if (tk_log* log = tk_log::instance_if_any()) {
            log->set_path(path);
            log->set_enabled(true);
        }
    }
}

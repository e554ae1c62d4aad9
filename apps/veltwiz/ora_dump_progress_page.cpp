#include "ora_dump_progress_page.h"

#include <exception>

#include "tk_exception.h"
#include "tk_log.h"
#include "velt2sql_convertor.h"
#include "wizard_ids.h"
#include "wizard_shell.h"

ora_dump_progress_page::ora_dump_progress_page(wizard_shell& shell, velt2sql_convertor& converter)
    : wizard_page(shell, wiz::page_dump_progress, u"Reading dump file",
                  u"Reading dump file is in progress", wiz::help_default),
      m_converter(converter),
      m_worker(converter.opener()) {
    m_controls.add(wiz::ctl_text1, control_kind::label,
                   u"Please wait until wizard reads Oracle dump file.");
    m_controls.add(wiz::ctl_text2, control_kind::label, u"Reading Oracle dump file...");
    m_controls.add(wiz::ctl_progress, control_kind::progress);
}

ora_dump_progress_page::~ora_dump_progress_page() {
    m_worker.stop_if_running();
}

bool ora_dump_progress_page::page_init() {
    tk_trace(2, "ora_dump_progress_page::page_init");
    shell().enable_button(wiz::sheet_button::back, false);
    shell().enable_button(wiz::sheet_button::next, false);
    m_controls.set_value(wiz::ctl_progress, 0);
    m_converter.opener().set_source_path(m_converter.source_path());
    m_worker.start();
    return true;
}

namespace {

// The text of the failure that ended a worker, for the error box.
std::string failure_text(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    }
}

}  // namespace

void ora_dump_progress_page::on_timer() {
    tk_trace(2, "ora_dump_progress_page::on_timer");
    const int32_t progress = m_converter.opener().reader().progress();
    tk_trace(2, "Progress=%d", static_cast<int>(progress));
    m_controls.set_value(wiz::ctl_progress, progress < 0 ? 0 : progress > 100 ? 100 : progress);
    // A value from the previous open may still stand until the new one resets it.
    if (m_worker.is_running())
        return;
    shell().kill_timer();
    if (progress >= 100) {
        shell().set_cur_sel(wiz::page_sel_tables);
        return;
    }
    if (progress != -1) {
        // The worker ended without the reader's verdict: a failure outside the open itself.
        const std::exception_ptr failure = m_worker.error();
        const std::string text =
            failure ? failure_text(failure) : std::string(ora_dump_reader::open_error_text);
        shell().add_error(text);
        shell().error(text);
    }
    shell().set_cur_sel(wiz::page_sel_file);
}

/*
 * Reads the Oracle dump on a worker thread while the page polls it on the shell's timer. page_init
 * disables Back and Next, resets the bar, the figures and the meter, clears earlier errors, gives
 * the opener the current source path and starts the worker. on_timer draws the reader's progress
 * and, once the worker has ended, stops the timer and picks the next page. At 100 percent it goes
 * to table selection; otherwise it goes back to file selection, first reporting an error unless
 * progress is -1. on_cancel asks its question with the worker held, and the destructor stops a
 * running worker.
 */
#include "apps/veltwiz/ora_dump_progress_page.h"

#include <exception>

#include "apps/veltwiz/wizard_ids.h"
#include "apps/veltwiz/wizard_shell.h"
#include "converter/velt2sql_convertor.h"
#include "toolkit/tk_exception.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_text.h"

ora_dump_progress_page::ora_dump_progress_page(wizard_shell& shell, velt2sql_convertor& converter)
    : wizard_page(shell, wiz::page_dump_progress, u"Reading dump file",
                  u"Reading dump file is in progress", wiz::help_default),
      m_converter(converter),
      m_worker(converter.opener()) {
    m_controls.add(wiz::ctl_text1, control_kind::label,
                   u"Please wait until wizard reads Oracle dump file.");
    m_controls.add(wiz::ctl_text2, control_kind::label, u"Reading Oracle dump file...");
    m_controls.add(wiz::ctl_progress, control_kind::progress);
    m_controls.add(wiz::ctl_figures, control_kind::label);
}

ora_dump_progress_page::~ora_dump_progress_page() {
    m_worker.stop_if_running();
}

bool ora_dump_progress_page::page_init() {
    tk_trace(2, "ora_dump_progress_page::page_init");
    shell().enable_button(wiz::sheet_button::back, false);
    shell().enable_button(wiz::sheet_button::next, false);
    m_controls.set_value(wiz::ctl_progress, 0);
    m_controls.set_text(wiz::ctl_figures, {});
    m_meter = progress_meter();
    // What an earlier dump reported (one that could not be read, say) is not this dump's.
    shell().clear_errors();
    // The path is set on each visit, so a file chosen after an earlier attempt is the one opened.
    m_converter.opener().set_source_path(m_converter.source_path());
    m_worker.start();
    return true;
}

namespace {

// The text of the failure that ended a worker, for the error box.
std::string failure_text(const std::exception_ptr& failure) {
    // Only exceptions derived from std::exception become text here; anything else thrown
    // propagates out of this function.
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
    // Clamped for the bar only: -1 draws as 0, and any value above 100 draws as 100.
    m_controls.set_value(wiz::ctl_progress, progress < 0 ? 0 : progress > 100 ? 100 : progress);
    const uint64_t length = m_converter.opener().reader().file_length();
    // Figures update only for 0 to 99 with a known length; at -1 or 100 the previous text stays.
    if (progress >= 0 && progress < 100 && length != 0) {
        // The bytes read are estimated from the percentage. For example, 25 on an 8 MiB file gives
        // a share of 0.25 and shows 2 of 8 MiB. The meter is fed only this share.
        const double share = progress / 100.0;
        const progress_figures figures =
            m_meter.sample(progress_meter::clock::now(), {}, {}, 0, 0, share);
        m_controls.set_text(wiz::ctl_figures,
                            figures_text(static_cast<uint64_t>(share * static_cast<double>(length)),
                                         length, figures.seconds_left));
    }
    // A value from the previous open may still stand until the new one resets it.
    if (m_worker.is_running())
        return;
    shell().kill_timer();
    // At 100 the open succeeded, so the page moves on without an error.
    if (progress >= 100) {
        shell().set_cur_sel(wiz::page_sel_tables);
        return;
    }
    if (progress != -1) {
        // The worker ended without the reader's verdict: a failure outside the open itself.
        const std::exception_ptr failure = m_worker.error();
        const std::string text =
            failure ? failure_text(failure) : std::string(ora_dump_reader::open_error_text);
        // The text goes both into the shell's error list and into an error box.
        shell().add_error(text);
        shell().error(text);
    }
    shell().set_cur_sel(wiz::page_sel_file);
}

std::u16string ora_dump_progress_page::figures_text(uint64_t bytes_read, uint64_t file_length,
                                                    double seconds_left) {
    // Files under 1 MiB are shown in KiB. Shifts truncate: 3,000,000 bytes shows as 2 MiB, and
    // 512,000 bytes as 500 KiB.
    const bool small = file_length < (uint64_t{1} << 20);
    const int shift = small ? 10 : 20;
    std::string text = progress_meter::group_digits(static_cast<int64_t>(bytes_read >> shift)) +
                       " of " +
                       progress_meter::group_digits(static_cast<int64_t>(file_length >> shift)) +
                       (small ? " KiB read" : " MiB read");
    // A negative seconds_left means the time is not known yet, so that part is omitted.
    if (seconds_left >= 0)
        text += ", " + progress_meter::format_duration(seconds_left) + " left";
    return tk_from_utf8(text);
}

bool ora_dump_progress_page::on_cancel() {
    // The worker is held while the base class asks; the answer it gives is returned unchanged.
    return m_worker.ask_paused([this] { return wizard_page::on_cancel(); });
}

#include "apps/veltwiz/progress_page.h"

#include "apps/veltwiz/wizard_ids.h"
#include "apps/veltwiz/wizard_shell.h"
#include "converter/velt2sql_convertor.h"
#include "toolkit/tk_log.h"
#include "toolkit/tk_text.h"

progress_page::progress_page(wizard_shell& shell, velt2sql_convertor& converter)
    : wizard_page(shell, wiz::page_progress, u"Step 4 of 4", u"Data conversion is in progress",
                  wiz::help_default),
      m_converter(converter),
      m_worker(converter) {
    m_controls.add(wiz::ctl_text1, control_kind::label,
                   u"Database conversion is in progress. Please wait until wizard completes");
    m_controls.add(wiz::ctl_text2, control_kind::label,
                   u"migrating your Oracle data to MySQL server.");
    m_controls.add(wiz::ctl_status, control_kind::label);
    m_controls.add(wiz::ctl_figures, control_kind::label);
    m_controls.add(wiz::ctl_progress, control_kind::progress);
}

progress_page::~progress_page() {
    m_worker.stop_if_running();
}

bool progress_page::page_init() {
    tk_trace(2, "progress_page::page_init");
    shell().enable_button(wiz::sheet_button::back, false);
    shell().enable_button(wiz::sheet_button::next, false);
    // A script is no server: the page says where the data goes.
    m_controls.set_text(wiz::ctl_text2,
                        m_converter.direct_mode()
                            ? u"migrating your Oracle data to MySQL server."
                            : u"writing your Oracle data into the MySQL dump file.");
    m_controls.set_value(wiz::ctl_progress, 0);
    m_controls.set_text(wiz::ctl_status, {});
    m_controls.set_text(wiz::ctl_figures, {});
    m_meter = progress_meter();
    m_converter.done_flag().store(false);
    m_worker.start();
    return true;
}

int32_t progress_page::bar_percent(int32_t table_count, int32_t tables_done, int32_t table_rows,
                                   int32_t rows_done, int32_t local_progress) {
    // 64-bit: rows_done * 100 overflows 32 bits past 21 million rows.
    int64_t p = 0;
    if (table_count != 0) {
        p = int64_t{tables_done} * 100 / table_count;
        if (table_rows != 0)
            p += int64_t{rows_done} * 100 / table_rows / table_count;
        p += local_progress / table_count;
    }
    return static_cast<int32_t>(p);
}

std::u16string progress_page::figures_text(progress_figures figures) {
    figures.table.clear();
    figures.percent = -1;
    std::u16string text = tk_from_utf8(progress_meter::format(figures));
    if (!text.empty() && text[0] >= u'a' && text[0] <= u'z')
        text[0] = static_cast<char16_t>(text[0] - u'a' + u'A');
    return text;
}

void progress_page::on_timer() {
    tk_trace(2, "progress_page::on_timer");
    const int32_t p =
        bar_percent(m_converter.table_count(), m_converter.tables_done(), m_converter.table_rows(),
                    m_converter.rows_done(), m_converter.opener().reader().local_progress());
    tk_trace(2, "Got progress: %d", static_cast<int>(p));
    m_controls.set_value(wiz::ctl_progress, p >= 0 && p <= 100 ? p : 100);
    const progress_figures figures = m_meter.sample(m_converter);
    if (m_converter.done()) {
        shell().kill_timer();
        shell().set_cur_sel(wiz::page_finish);
    }
    // A step named once every table is done (the foreign keys) belongs to no table.
    const bool after_tables = !figures.step.empty() && m_converter.table_count() == 0;
    const std::u16string& table = figures.table;
    m_controls.set_text(wiz::ctl_status, table.empty() || after_tables
                                             ? std::u16string()
                                             : u"Processing table '" + table + u"'");
    m_controls.set_text(wiz::ctl_figures, table.empty() && figures.step.empty()
                                              ? std::u16string()
                                              : figures_text(figures));
}

bool progress_page::on_cancel() {
    return m_worker.ask_paused([this] { return wizard_page::on_cancel(); });
}

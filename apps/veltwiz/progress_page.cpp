#include "apps/veltwiz/progress_page.h"

#include "apps/veltwiz/wizard_ids.h"
#include "apps/veltwiz/wizard_shell.h"
#include "converter/velt2sql_convertor.h"
#include "dumpreader/dump_table_entry.h"
#include "dumpreader/ora_dump_file.h"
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
    // Read before the run starts: the worker does not touch the catalogue's positions.
    m_weights = table_weights(m_converter, m_converter.selected_tables());
    m_bar = 0;
    m_read_table.clear();
    m_b_stopping = false;
    m_converter.done_flag().store(false);
    m_worker.start();
    return true;
}

int32_t progress_page::bar_percent(const std::vector<uint64_t>& weights, int32_t tables_done,
                                   double table_share) {
    if (weights.empty())
        return 0;
    if (tables_done < 0)
        tables_done = 0;
    if (static_cast<size_t>(tables_done) >= weights.size())
        return 100;
    double total = 0;
    double done = 0;
    for (size_t i = 0; i < weights.size(); ++i) {
        const double weight = static_cast<double>(weights[i]);
        total += weight;
        if (i < static_cast<size_t>(tables_done))
            done += weight;
    }
    const double share = table_share < 0 ? 0 : table_share > 1 ? 1 : table_share;
    done += static_cast<double>(weights[static_cast<size_t>(tables_done)]) * share;
    return static_cast<int32_t>(done * 100 / total);
}

double progress_page::table_share(int32_t table_rows, int32_t rows_done, int32_t local_progress,
                                  bool b_reading_values, bool b_read_before) {
    const double reader = local_progress / 100.0;
    if (b_reading_values)
        return reader / 2;
    const double rows = table_rows > 0 ? static_cast<double>(rows_done) / table_rows : reader;
    return b_read_before ? 0.5 + rows / 2 : rows;
}

std::vector<uint64_t> progress_page::table_weights(const velt2sql_convertor& converter,
                                                   const std::vector<std::u16string>& tables) {
    std::vector<uint64_t> weights;
    const ora_dump_file* dump = converter.opener().result();
    for (const std::u16string& name : tables) {
        uint64_t weight = 0;
        if (dump != nullptr) {
            const auto found = dump->catalogue().find(name);
            if (found != dump->catalogue().end()) {
                const dump_table_entry& entry = found->second;
                // A Data Pump table's section is its metadata; its rows lie in segments.
                for (const pump_segment& segment : entry.pump.segments)
                    weight += segment.data_end - segment.data_start;
                if (entry.pump.segments.empty() && entry.end > entry.start)
                    weight = entry.end - entry.start;
            }
        }
        weights.push_back(weight == 0 ? 1 : weight);
    }
    return weights;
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
    const progress_figures figures = m_meter.sample(m_converter);
    const ora_dump_reader& reader = m_converter.opener().reader();
    int32_t p = 0;
    if (m_converter.rows_of_several_tables()) {
        // Several tables load at once, each through its own reader: the share of the dump read.
        p = figures.percent < 0 ? 0 : figures.percent;
    } else if (m_converter.table_count() != 0) {
        // Before its rows, a table's values may be read once to learn their types; no rows
        // move then and a step is named.
        const bool reading_values =
            !figures.step.empty() && m_converter.table_rows() == 0 && !figures.table.empty();
        if (reading_values)
            m_read_table = figures.table;
        const double share =
            table_share(m_converter.table_rows(), m_converter.rows_done(), reader.local_progress(),
                        reading_values, !reading_values && m_read_table == figures.table);
        p = bar_percent(m_weights, m_converter.tables_done(), share);
    } else if (!figures.step.empty()) {
        // The steps after the last table (the foreign keys).
        p = 100;
    }
    tk_trace(2, "Got progress: %d", static_cast<int>(p));
    if (p > m_bar)
        m_bar = p > 100 ? 100 : p;
    m_controls.set_value(wiz::ctl_progress, m_bar);
    if (m_b_stopping) {
        if (m_worker.is_running())
            return;
        m_worker.stop_if_running();
        // A run that ended on its own while the question was open lost nothing.
        if (m_converter.summary().b_interrupted)
            shell().note_run_cancelled();
        shell().kill_timer();
        shell().set_cur_sel(wiz::page_finish);
        return;
    }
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

namespace {

constexpr const char16_t* k_stop_question =
    u"Are you sure you want to stop the conversion?\nWhat has arrived stays, and the last page "
    u"names the table that was cut.";

}  // namespace

bool progress_page::on_cancel() {
    const bool stop =
        m_worker.ask_paused([this] { return shell().question(k_stop_question, true); });
    if (!stop)
        return false;
    // The run ends at the row it is held at, after sending the rows it holds; its summary then
    // names the cut table, and the last page shows it: the wizard stays open for that. The page
    // does not wait here: the run may need this thread to answer a dialog before it stops. The
    // timer sees it end.
    m_worker.request_stop();
    m_b_stopping = true;
    shell().enable_button(wiz::sheet_button::cancel, false);
    m_controls.set_text(wiz::ctl_figures, u"Stopping the conversion...");
    return false;
}

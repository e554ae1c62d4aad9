/*
 * Turns periodic polls of a conversion into display figures. sample keeps a running row total
 * across tables and a short deque of timed points, and derives rows per second and time left from
 * the oldest point it keeps. The converter overload reads the progress accessors and the reader's
 * position, then hands them to the first overload. format then builds the one-line text from the
 * figures with group_digits and format_duration. The window pruning assumes sample times never go
 * backwards.
 */
#include "converter/progress_meter.h"

#include <cmath>
#include <cstdio>

#include "converter/velt2sql_convertor.h"
#include "toolkit/tk_text.h"

progress_meter::progress_meter(clock::time_point now) : m_start(now) {}

progress_figures progress_meter::sample(clock::time_point now, const std::u16string& table,
                                        const std::u16string& step, int64_t rows_done,
                                        int64_t table_rows, double dump_fraction,
                                        bool several_tables) {
    // On a change of table, the rows last seen of the old table move into m_rows_before, unless
    // both this sample and the one before count a parallel load, whose rows_done already spans its
    // tables. E.g. after 500 rows seen of A, a first sample of B at 20 gives a total of 500 + 20 =
    // 520.
    if (table != m_table) {
        // Within a parallel load the count goes on over the tables.
        if (!(several_tables && m_several_tables)) m_rows_before += m_table_rows_seen;
        m_table = table;
        m_table_rows_seen = 0;
    }
    m_several_tables = several_tables;
    // A table's rows may start again from 0 (a retried table): the larger count stands.
    if (rows_done > m_table_rows_seen) m_table_rows_seen = rows_done;

    progress_figures figures;
    figures.table = table;
    figures.step = step;
    figures.rows_done = rows_done;
    figures.table_rows = table_rows;
    figures.total_rows = m_rows_before + m_table_rows_seen;
    // A fraction of 0.327 gives floor(32.7) = 32. Anything above 1 is clamped to 100, and a
    // negative fraction leaves percent at -1.
    const bool fraction_known = dump_fraction >= 0;
    if (fraction_known) {
        figures.percent = static_cast<int32_t>(std::floor(std::min(dump_fraction, 1.0) * 100));
    }

    // The oldest point is dropped only while the second oldest is itself at least `window` old.
    // The front thus stays the newest point at least 5 seconds back, the span can reach a little
    // over the window, and two points always remain.
    m_points.push_back({now, figures.total_rows, dump_fraction});
    while (m_points.size() > 2 && now - m_points[1].time >= window) m_points.pop_front();

    const point& first = m_points.front();
    const double span = std::chrono::duration<double>(now - first.time).count();
    // Rates wait until the history spans a second. E.g. 60,000 more rows over 2.5 s gives 24,000
    // rows/s. A fraction moving from 0.30 to 0.35 in 2.5 s is a pace of 0.02/s, leaving (1 - 0.35)
    // / 0.02 = 32.5 s. A pace of zero or less leaves seconds_left at -1.
    if (span >= 1.0) {
        figures.rows_per_second =
            static_cast<double>(figures.total_rows - first.total_rows) / span;
        if (fraction_known && first.fraction >= 0) {
            const double pace = (dump_fraction - first.fraction) / span;
            if (pace > 0) figures.seconds_left = std::max(0.0, (1.0 - dump_fraction) / pace);
        }
    }
    return figures;
}

progress_figures progress_meter::sample(const velt2sql_convertor& converter,
                                        clock::time_point now) {
    const ora_dump_reader& reader = converter.opener().reader();
    // A dump file of length 0 yields no fraction, passed on as -1, which means unknown.
    const double fraction = reader.file_length() != 0 ? reader.dump_fraction() : -1.0;
    return sample(now, converter.current_table(), converter.current_step(), converter.rows_done(),
                  converter.table_rows(), fraction, converter.rows_of_several_tables());
}

std::string progress_meter::group_digits(int64_t value) {
    // The absolute value is grouped from the right: a comma goes before each digit whose count of
    // remaining digits is a multiple of 3, so 1234567 gives 1,234,567. The sign is put back in
    // front.
    std::string digits = std::to_string(value < 0 ? -value : value);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return value < 0 ? "-" + out : out;
}

std::string progress_meter::format_duration(double seconds) {
    // Negative input counts as 0, and seconds round to the nearest whole, so 59.6 shows as 1:00.
    // Hours appear only from 3600 on.
    const long long total = seconds < 0 ? 0 : std::llround(seconds);
    char text[32];
    if (total >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                      total % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    }
    return text;
}

std::string progress_meter::format(const progress_figures& figures) {
    std::string line = tk_to_utf8(figures.table);
    std::string parts;
    auto add = [&parts](const std::string& part) {
        if (!parts.empty()) parts += ", ";
        parts += part;
    };
    if (!figures.step.empty()) {
        add(tk_to_utf8(figures.step));
    } else {
        std::string rows = group_digits(figures.rows_done);
        if (figures.table_rows > 0) rows += " of " + group_digits(figures.table_rows);
        // The noun follows table_rows, so one row known in all reads "0 of 1 row".
        add(rows + (figures.table_rows == 1 ? " row" : " rows"));
    }
    if (figures.percent >= 0) add(std::to_string(figures.percent) + "% of the dump");
    // Speed is shown only while rows move; during a step it is left out even when known.
    if (figures.step.empty() && figures.rows_per_second > 0) {
        add(group_digits(std::llround(figures.rows_per_second)) + " rows/s");
    }
    if (figures.seconds_left >= 0) add(format_duration(figures.seconds_left) + " left");
    // With an empty table name the parts stand alone, and with no parts the name stands alone.
    if (line.empty()) return parts;
    return parts.empty() ? line : line + ": " + parts;
}

// progress_meter: the figures a user watches while a conversion runs, the same on the console's
// progress line and on the wizard's progress page.
//
// A front end polls the converter (a few times a second) and hands each sample to the meter: the
// table being converted, its rows done and in all, the step after the rows if any, and how far
// the run has come through the dump file. The meter adds up the rows of the tables before, keeps
// a few seconds of samples and answers rows per second and the time left. The time left is the
// rest of the dump at the pace the dump file has been read over those seconds, so a table of wide
// rows and a table of narrow ones both count by the bytes they take.
//
// Time is passed in, so that tests drive it. Plain object of the front end's thread (the console's
// main thread, the wizard's user-interface thread); it reads the converter only through the
// thread-safe progress accessors.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>

class velt2sql_convertor;

struct progress_figures {
    std::u16string table;
    std::u16string step;       // the step after the rows, empty while rows move
    int64_t rows_done = 0;     // of the current table
    int64_t table_rows = 0;    // of the current table; 0 when not known (yet)
    int64_t total_rows = 0;    // of the whole run so far
    int32_t percent = -1;      // of the dump file; -1 when not known
    double rows_per_second = 0;  // 0 until a second has passed
    double seconds_left = -1;    // -1 when not known
};

class progress_meter {
public:
    using clock = std::chrono::steady_clock;

    // How much history the speed and the time left are measured over.
    static constexpr std::chrono::seconds window{5};

    // Starts measuring at `now`.
    explicit progress_meter(clock::time_point now = clock::now());

    // One sample: `table` with `rows_done` of `table_rows` (0: unknown), `step`, and the share of
    // the dump read so far (0 to 1; below 0 when unknown). Rows of a table that is left behind
    // count into total_rows. `several_tables`: the rows are those of several tables loading at
    // once, counted over the whole parallel load, so that a change of `table` (another set of
    // tables loading) starts no new count.
    progress_figures sample(clock::time_point now, const std::u16string& table,
                            const std::u16string& step, int64_t rows_done, int64_t table_rows,
                            double dump_fraction, bool several_tables = false);
    // The same from the converter's progress accessors and its reader's position.
    progress_figures sample(const velt2sql_convertor& converter, clock::time_point now = clock::now());

    // One line of text, UTF-8, for the console and the wizard alike:
    // "EMPLOYEES: 1,234,567 of 3,900,000 rows, 32% of the dump, 61,234 rows/s, 0:42 left".
    // Parts that are not known are left out; a step replaces the rows ("EMPLOYEES: creating
    // indexes, 97% of the dump, 0:03 left").
    static std::string format(const progress_figures& figures);
    // 1234567 -> "1,234,567".
    static std::string group_digits(int64_t value);
    // 42 -> "0:42", 3725 -> "1:02:05".
    static std::string format_duration(double seconds);

private:
    struct point {
        clock::time_point time;
        int64_t total_rows;
        double fraction;
    };

    clock::time_point m_start;
    std::u16string m_table;
    int64_t m_table_rows_seen = 0;  // rows_done of m_table at the last sample
    int64_t m_rows_before = 0;      // rows of the tables before m_table
    bool m_several_tables = false;  // the last sample counted the rows of a parallel load
    std::deque<point> m_points;     // within `window` of the newest, oldest first
};

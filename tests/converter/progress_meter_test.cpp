// The progress figures of a run and the summary's exit status.
#include <gtest/gtest.h>

#include "converter/progress_meter.h"
#include "converter/run_summary.h"
#include "toolkit/tk_text.h"

namespace {

using clock_type = progress_meter::clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// At 2 s, 200 rows give 100 rows/s; 0.2 of the dump in 2 s is 0.1 per second, which leaves 0.8 /
// 0.1 = 8 s. From 3 s to 12 s, rows grow by 50 and the share by 0.05 each second. The rate of
// exactly 50 shows that the early samples at 100 rows/s have left the window, and the 6 s left is
// 0.3 / 0.05.
TEST(progress_meter, speed_and_time_left_follow_the_last_seconds) {
    const clock_type::time_point t0{};
    progress_meter meter(t0);
    progress_figures f = meter.sample(t0, u"T", u"", 0, 1000, 0.0);
    EXPECT_EQ(f.rows_per_second, 0);
    EXPECT_LT(f.seconds_left, 0) << "nothing is known before a second has passed";
    f = meter.sample(t0 + milliseconds(500), u"T", u"", 50, 1000, 0.05);
    EXPECT_EQ(f.rows_per_second, 0);
    f = meter.sample(t0 + seconds(2), u"T", u"", 200, 1000, 0.2);
    EXPECT_DOUBLE_EQ(f.rows_per_second, 100);
    EXPECT_DOUBLE_EQ(f.seconds_left, 8);
    EXPECT_EQ(f.percent, 20);
    // Ten seconds later at a faster pace: only the window's history counts.
    for (int s = 3; s <= 12; ++s) {
        f = meter.sample(t0 + seconds(s), u"T", u"", 200 + (s - 2) * 50, 1000, 0.2 + (s - 2) * 0.05);
    }
    EXPECT_NEAR(f.rows_per_second, 50, 1e-9);
    EXPECT_NEAR(f.seconds_left, (1 - 0.7) / 0.05, 1e-6);
}

TEST(progress_meter, rows_of_earlier_tables_add_up) {
    const clock_type::time_point t0{};
    progress_meter meter(t0);
    // A share of -1 leaves the dump's share unknown.
    meter.sample(t0, u"A", u"", 0, 0, -1);
    meter.sample(t0 + seconds(1), u"A", u"", 300, 0, -1);
    // A's last count of 300 is kept when B starts, so the total is 300 + 100 = 400, and 400 rows
    // over 2 s give 200 rows/s.
    progress_figures f = meter.sample(t0 + seconds(2), u"B", u"", 100, 0, -1);
    EXPECT_EQ(f.total_rows, 400);
    EXPECT_EQ(f.percent, -1);
    EXPECT_LT(f.seconds_left, 0) << "no time left without the share of the dump";
    EXPECT_DOUBLE_EQ(f.rows_per_second, 200);
}

// While tables load at once the converter counts the rows of the whole parallel load: the set of
// tables loading changes without a new count, and the tables before and after add up as usual.
TEST(progress_meter, rows_of_a_parallel_load_are_counted_once) {
    const clock_type::time_point t0{};
    progress_meter meter(t0);
    struct step {
        const char16_t* table;
        int64_t rows_done;
        bool several_tables;
        int64_t total;
    };
    const step steps[] = {
        {u"X", 100, false, 100},     // one table alone
        {u"A, B", 50, true, 150},    // the parallel load starts its count
        {u"B, C", 150, true, 250},   // A ended, C started: the same count goes on
        {u"C", 400, true, 500},
        {u"", 0, false, 500},        // the parallel load ended
        {u"Z", 10, false, 510},      // one table alone again
    };
    // Totals traced: X gives 100; the parallel count adds its 50 to reach 150, then 150 and 400,
    // which give 250 and 500; the empty sample adds nothing, and Z's 10 gives 510.
    int s = 0;
    for (const step& st : steps) {
        const progress_figures f =
            meter.sample(t0 + seconds(++s), st.table, u"", st.rows_done, 0, -1, st.several_tables);
        EXPECT_EQ(f.total_rows, st.total) << tk_to_utf8(st.table);
    }
}

TEST(progress_meter, one_line_of_text) {
    struct text_case {
        progress_figures figures;
        const char* line;
    };
    // Parts with nothing to show are left out: a total of 0 drops "of N", a percent of -1 drops
    // the dump's share, a rate of 0 drops rows/s and a time left of -1 drops "left". A count of 1
    // gives "row"; a step text replaces the row counts; 3725 s is 1:02:05, 42 s is 0:42, and
    // 61234.4 rows/s prints as 61,234.
    const text_case cases[] = {
        {{u"EMPLOYEES", u"", 1234567, 3900000, 0, 32, 61234.4, 42},
         "EMPLOYEES: 1,234,567 of 3,900,000 rows, 32% of the dump, 61,234 rows/s, 0:42 left"},
        {{u"T", u"", 12, 0, 0, -1, 0, -1}, "T: 12 rows"},
        {{u"T", u"", 1, 1, 0, 100, 0, -1}, "T: 1 of 1 row, 100% of the dump"},
        {{u"EMPLOYEES", u"creating indexes", 10, 10, 0, 97, 500, 3725},
         "EMPLOYEES: creating indexes, 97% of the dump, 1:02:05 left"},
        {{u"", u"creating foreign keys", 0, 0, 0, 100, 0, -1},
         "creating foreign keys, 100% of the dump"},
    };
    for (const text_case& c : cases) EXPECT_EQ(progress_meter::format(c.figures), c.line);
    EXPECT_EQ(progress_meter::group_digits(0), "0");
    EXPECT_EQ(progress_meter::group_digits(999), "999");
    EXPECT_EQ(progress_meter::group_digits(1000), "1,000");
    EXPECT_EQ(progress_meter::group_digits(-1234567), "-1,234,567");
}

TEST(run_summary, exit_status_from_what_arrived) {
    struct status_case {
        const char* name;
        void (*change)(run_summary&);
        int status;
    };
    // A missing table, a refused row, a failed table or a refused foreign key gives 1; cut values
    // and the VIEW and COMMENT entries give 0, and the PRIMARY KEY entry with a table and a reason
    // gives 1. An interruption gives 130 even with a refused row, and a failed run gives 255 even
    // when it was also interrupted.
    const status_case cases[] = {
        {"everything arrived", [](run_summary&) {}, 0},
        {"a refused row", [](run_summary& s) { s.rows_refused = 1; }, 1},
        {"a failed table", [](run_summary& s) { s.tables_failed = 1; }, 1},
        {"a listed table the dump lacks", [](run_summary& s) { s.missing_tables = {u"X"}; }, 1},
        {"a refused foreign key", [](run_summary& s) { s.foreign_keys_failed = 1; }, 1},
        {"values cut are reported, not failures", [](run_summary& s) { s.values_cut = 3; }, 0},
        {"the dump's own objects are reported, not failures",
         [](run_summary& s) {
             s.not_converted = {{u"VIEW", u"V1"}};
         },
         0},
        {"a comment cut is a value cut",
         [](run_summary& s) {
             s.not_converted = {{u"COMMENT cut to the server's limit", u"C", u"T"}};
         },
         0},
        {"a part of a table that did not arrive",
         [](run_summary& s) {
             s.not_converted = {{u"PRIMARY KEY", u"PK", u"T", u"too long"}};
         },
         1},
        {"interrupted",
         [](run_summary& s) {
             s.b_interrupted = true;
             s.rows_refused = 1;
         },
         130},
        {"a failed run",
         [](run_summary& s) {
             s.b_failed = true;
             s.b_interrupted = true;
         },
         255},
    };
    for (const status_case& c : cases) {
        run_summary summary;
        summary.clear();
        c.change(summary);
        EXPECT_EQ(summary.exit_status(), c.status) << c.name;
    }
}

}  // namespace

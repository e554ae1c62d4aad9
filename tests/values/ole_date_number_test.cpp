// The OLE date number: calendar records to numbers and back, and the date text parser.
#include "values/ole_date_number.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks the conversions between calendar records and OLE date numbers, and the parser
// ole_var_date_from_str that produces such numbers from text. A date number counts whole days from
// 1899-12-30, and the time of day is its fraction. Known pairs are converted both ways, and sample
// days are swept second by second for round trips. Invalid records, out-of-range numbers and
// rejected texts must fail and leave the output untouched. The parser tests read each result back
// through ole_variant_time_to_system_time, so they depend on that conversion.
TEST(OleDateNumber, KnownNumbers) {
    // Before the epoch the day is the integer part and the time moves the number further from
    // zero. For example, 1899-12-28 18:00 is day -2 plus three quarters of a day, so the number is
    // -2.75.
    const struct {
        ole_systemtime time;
        // Each number is also converted back. The records set no minutes or seconds, which is why
        // the reverse checks expect zero for both.
        double number;
    } cases[] = {
        {ole_make_systemtime(1899, 12, 30), 0.0},
        {ole_make_systemtime(1899, 12, 30, 6), 0.25},
        {ole_make_systemtime(1899, 12, 31), 1.0},
        {ole_make_systemtime(1900, 1, 1), 2.0},
        {ole_make_systemtime(1899, 12, 29), -1.0},
        {ole_make_systemtime(1899, 12, 29, 6), -1.25},  // before the epoch the time is taken away
        {ole_make_systemtime(1899, 12, 28, 18), -2.75},
        {ole_make_systemtime(2004, 5, 6, 12), 38113.5},
        {ole_make_systemtime(100, 1, 1), -657434.0},
        {ole_make_systemtime(9999, 12, 31), 2958465.0},
        {ole_make_systemtime(1600, 2, 29), -109512.0},
    };
    for (const auto& c : cases) {
        // The seed is a value that no case expects, so a call that returned true without writing
        // its output would fail the comparison.
        double number = 12345.0;
        ASSERT_TRUE(ole_system_time_to_variant_time(c.time, number)) << c.number;
        EXPECT_DOUBLE_EQ(number, c.number);
        ole_systemtime back;
        ASSERT_TRUE(ole_variant_time_to_system_time(c.number, back)) << c.number;
        EXPECT_EQ(back.year, c.time.year);
        EXPECT_EQ(back.month, c.time.month);
        EXPECT_EQ(back.day, c.time.day);
        EXPECT_EQ(back.hour, c.time.hour);
        EXPECT_EQ(back.minute, 0);
        EXPECT_EQ(back.second, 0);
    }
}

TEST(OleDateNumber, RoundTripsEverySecondOfSampleDays) {
    // Dates across the range, before and after 1899-12-30, with times to the second.
    const ole_systemtime days[] = {
        ole_make_systemtime(100, 1, 1),    ole_make_systemtime(1582, 10, 4),
        ole_make_systemtime(1800, 2, 28),  ole_make_systemtime(1899, 12, 29),
        ole_make_systemtime(1899, 12, 30), ole_make_systemtime(2000, 2, 29),
        ole_make_systemtime(9999, 12, 31)};
    for (ole_systemtime day : days) {
        // A step of 7 seconds shares no factor with 60, so every second value from 0 to 59 is
        // visited, along with all hours and many minutes. That keeps each day to about 12343
        // conversions.
        for (int seconds = 0; seconds < 86400; seconds += 7) {
            ole_systemtime t = day;
            t.hour = static_cast<uint16_t>(seconds / 3600);
            t.minute = static_cast<uint16_t>(seconds / 60 % 60);
            t.second = static_cast<uint16_t>(seconds % 60);
            double number;
            ASSERT_TRUE(ole_system_time_to_variant_time(t, number));
            ole_systemtime back;
            ASSERT_TRUE(ole_variant_time_to_system_time(number, back));
            // The reverse conversion fills in the weekday and the built record does not, so the
            // weekday is cleared to let only the date and time decide the comparison.
            back.day_of_week = 0;
            ASSERT_EQ(back, t) << day.year << " " << seconds;
        }
    }
}

// Weekdays count from Sunday as 0. Stepping back from the epoch must also step the weekday back,
// so -1.0 gives 5 (Friday) and not a negative remainder.
TEST(OleDateNumber, DayOfWeek) {
    ole_systemtime t;
    ASSERT_TRUE(ole_variant_time_to_system_time(0.0, t));
    EXPECT_EQ(t.day_of_week, 6);  // 1899-12-30 was a Saturday
    ASSERT_TRUE(ole_variant_time_to_system_time(-1.0, t));
    EXPECT_EQ(t.day_of_week, 5);
    ASSERT_TRUE(ole_variant_time_to_system_time(38113.0, t));
    EXPECT_EQ(t.day_of_week, 4);  // 2004-05-06, a Thursday
}

// Day 32 is refused but February 30 rolls over in the next test. So the day is checked only
// against 31, not against the length of the month. Every refusal leaves the seed 42.0 in place.
TEST(OleDateNumber, RejectedRecords) {
    double number = 42.0;
    EXPECT_FALSE(ole_system_time_to_variant_time(ole_make_systemtime(2004, 0, 6), number));
    EXPECT_FALSE(ole_system_time_to_variant_time(ole_make_systemtime(2004, 13, 6), number));
    EXPECT_FALSE(ole_system_time_to_variant_time(ole_make_systemtime(2004, 5, 0), number));
    EXPECT_FALSE(ole_system_time_to_variant_time(ole_make_systemtime(2004, 5, 32), number));
    EXPECT_FALSE(ole_system_time_to_variant_time(ole_make_systemtime(10000, 1, 1), number));
    EXPECT_FALSE(ole_system_time_to_variant_time(ole_make_systemtime(0, 0, 0, 12, 30), number));
    EXPECT_FALSE(ole_system_time_to_variant_time(ole_make_systemtime(9999, 12, 31, 24), number));
    EXPECT_EQ(number, 42.0);
}

// Fields that pass the range checks carry into the next unit. In 2004 February has 29 days, so day
// 30 is one day past it and becomes March 1. Second 60 at 23:59 carries through the minute, the
// hour and the day to 2004-05-07.
TEST(OleDateNumber, RecordsRollLikeOle) {
    double number, expected;
    ASSERT_TRUE(ole_system_time_to_variant_time(ole_make_systemtime(2004, 2, 30), number));
    ASSERT_TRUE(ole_system_time_to_variant_time(ole_make_systemtime(2004, 3, 1), expected));
    EXPECT_EQ(number, expected);
    ASSERT_TRUE(
        ole_system_time_to_variant_time(ole_make_systemtime(2004, 5, 6, 23, 59, 60), number));
    ASSERT_TRUE(ole_system_time_to_variant_time(ole_make_systemtime(2004, 5, 7), expected));
    EXPECT_EQ(number, expected);
    // Two-digit years are in the 1900s.
    ASSERT_TRUE(ole_system_time_to_variant_time(ole_make_systemtime(99, 1, 1), number));
    ASSERT_TRUE(ole_system_time_to_variant_time(ole_make_systemtime(1999, 1, 1), expected));
    EXPECT_EQ(number, expected);
}

// Numbers are refused when they are NaN or infinite, below -657434 (0100-01-01), or at or beyond
// 2958466 (the day after 9999-12-31). A refused number leaves the record as it was.
TEST(OleDateNumber, NumbersOutsideTheRangeOrBeforeTheCommonEra) {
    ole_systemtime t = ole_make_systemtime(1, 2, 3);
    const ole_systemtime before = t;
    EXPECT_FALSE(ole_variant_time_to_system_time(-657435.0, t));  // 0099-12-31
    EXPECT_FALSE(ole_variant_time_to_system_time(-1000000.0, t));
    EXPECT_FALSE(ole_variant_time_to_system_time(2958466.0, t));
    EXPECT_FALSE(ole_variant_time_to_system_time(std::nan(""), t));
    EXPECT_FALSE(ole_variant_time_to_system_time(INFINITY, t));
    EXPECT_EQ(t, before);
    // The last second of the range, and a time that rounds past it.
    ASSERT_TRUE(ole_variant_time_to_system_time(2958465.0 + 86399.0 / 86400.0, t));
    t.day_of_week = 0;
    EXPECT_EQ(t, ole_make_systemtime(9999, 12, 31, 23, 59, 59));
    // The range check applies after rounding to whole seconds. Here 86399.9 seconds rounds to
    // 86400, the start of a day past the range, so the number fails, while 86399 seconds above
    // still reads as 23:59:59.
    EXPECT_FALSE(ole_variant_time_to_system_time(2958465.0 + 86399.9 / 86400.0, t));
    // The fraction runs forward within the day even for a negative number, so this stays on
    // 0100-01-01 at 23:59:59 instead of moving to 99-12-31.
    ASSERT_TRUE(ole_variant_time_to_system_time(-657434.0 - 86399.0 / 86400.0, t));
    EXPECT_EQ(t.year, 100);
    EXPECT_EQ(t.hour, 23);
}

TEST(OleDateNumber, NumbersRoundToTheNearestSecond) {
    ole_systemtime t;
    // 0.6 of a second rounds up to second 1, and no milliseconds are kept.
    ASSERT_TRUE(ole_variant_time_to_system_time(1.0 + 0.6 / 86400.0, t));
    EXPECT_EQ(t.second, 1);
    EXPECT_EQ(t.milliseconds, 0);
    ASSERT_TRUE(ole_variant_time_to_system_time(1.0 + 86399.7 / 86400.0, t));
    t.day_of_week = 0;
    EXPECT_EQ(t, ole_make_systemtime(1900, 1, 1)) << "rolls into the next day";
    // Half a second rounds up although the date number holds it a little below.
    ASSERT_TRUE(ole_variant_time_to_system_time(38113.0 + 25739.5 / 86400.0, t));
    EXPECT_EQ(t.second, 0);
    EXPECT_EQ(t.minute, 9);
    // Day -1 is 1899-12-29. Adding 86399.7 seconds rounds to a full day and carries into
    // 1899-12-30 at midnight.
    ASSERT_TRUE(ole_variant_time_to_system_time(-1.0 - 86399.7 / 86400.0, t));
    EXPECT_EQ(t.year, 1899);
    EXPECT_EQ(t.day, 30);
    EXPECT_EQ(t.hour, 0);
}

// A text and the record it must read as. expect_parsed compares that record with the weekday
// cleared.
struct parse_case {
    const char* text;
    bool ok;
    ole_systemtime expected;
};

// The text reads as the date and time of the case.
void expect_parsed(const parse_case& c) {
    double number;
    // ASSERT inside a helper returns only from the helper, so a failing case is reported and the
    // loop goes on to the next case.
    ASSERT_EQ(ole_var_date_from_str(c.text, number), OLE_S_OK) << c.text;
    ole_systemtime t;
    ASSERT_TRUE(ole_variant_time_to_system_time(number, t)) << c.text;
    t.day_of_week = 0;
    EXPECT_EQ(t, c.expected) << c.text;
}

// Dates may use '-', '/' or '.' as separators, with optional seconds and a fraction that rounds to
// the nearest second. A time alone has only a fraction as its number, so it reads back on the
// epoch day 1899-12-30.
TEST(OleDateFromStr, FormsTheSystemAndMySqlWrite) {
    const parse_case cases[] = {
        {"2004-05-06 07:08:09", true, ole_make_systemtime(2004, 5, 6, 7, 8, 9)},
        {"2004-05-06", true, ole_make_systemtime(2004, 5, 6)},
        {"2004-05-06 07:08:09.000000", true, ole_make_systemtime(2004, 5, 6, 7, 8, 9)},
        {"2004-05-06 07:08:09.600000", true, ole_make_systemtime(2004, 5, 6, 7, 8, 10)},
        {"12:30:45", true, ole_make_systemtime(1899, 12, 30, 12, 30, 45)},
        {"12:30", true, ole_make_systemtime(1899, 12, 30, 12, 30)},
        {"1850-01-02 03:04:05", true, ole_make_systemtime(1850, 1, 2, 3, 4, 5)},
        {"0100-01-01", true, ole_make_systemtime(100, 1, 1)},
        {"9999-12-31 23:59:59", true, ole_make_systemtime(9999, 12, 31, 23, 59, 59)},
        {"2004/05/06", true, ole_make_systemtime(2004, 5, 6)},
        {"2004.05.06", true, ole_make_systemtime(2004, 5, 6)},
    };
    for (const auto& c : cases) expect_parsed(c);
}

// Month-first order is read by default. The two-digit years show 04 becoming 2004 and 30 becoming
// 1930. 12 AM is hour 0 and 12 PM is hour 12. Weekday names, month names, the short form "sept"
// and a time written before the date are all accepted.
TEST(OleDateFromStr, UnitedStatesForms) {
    const parse_case cases[] = {
        {"5/6/2004", true, ole_make_systemtime(2004, 5, 6)},
        {"13/6/2004", true, ole_make_systemtime(2004, 6, 13)},  // cannot be a month: day first
        {"5/6/04", true, ole_make_systemtime(2004, 5, 6)},
        {"5/6/30", true, ole_make_systemtime(1930, 5, 6)},
        {"5/6/2004 1:15:00 PM", true, ole_make_systemtime(2004, 5, 6, 13, 15)},
        {"12:15 AM", true, ole_make_systemtime(1899, 12, 30, 0, 15)},
        {"12:15 PM", true, ole_make_systemtime(1899, 12, 30, 12, 15)},
        {"May 6, 2004", true, ole_make_systemtime(2004, 5, 6)},
        {"6-May-2004", true, ole_make_systemtime(2004, 5, 6)},
        {"Thursday, May 6, 2004 07:08", true, ole_make_systemtime(2004, 5, 6, 7, 8)},
        {"6 sept 2004", true, ole_make_systemtime(2004, 9, 6)},
        {"07:08:09 2004-05-06", true, ole_make_systemtime(2004, 5, 6, 7, 8, 9)},
    };
    for (const auto& c : cases) expect_parsed(c);
}

// Every text here must give OLE_DISP_E_TYPEMISMATCH and keep the seed 7.0. Unlike the record
// conversion, the parser checks the length of the month, so 2004-02-30 and 2003-02-29 are refused.
// Also refused are bare digit runs, trailing words, a second time, hour 13 with PM, an hour past
// 23 and '#' delimiters.
TEST(OleDateFromStr, RejectedTexts) {
    const char* const texts[] = {
        "",
        "   ",
        "2004",
        "2004-05",
        "0000-00-00 00:00:00",
        "2004-13-06",
        "2004-02-30",
        "2003-02-29",
        "10000-01-01",
        "2004-05-06 24:00:00",
        "2004-05-06 07:60:00",
        "2004-05-06 07:08:60",
        "838:59:59",
        "2004-05-06 07:08:09 pizza",
        "13:00 PM",
        "May 2004 June",
        "20040506",
        "1:2:3:4",
        "2004-05-06 07:08:09 07:08:09",
        "#2004-05-06#",
    };
    for (const char* text : texts) {
        double number = 7.0;
        EXPECT_EQ(ole_var_date_from_str(text, number), OLE_DISP_E_TYPEMISMATCH) << text;
        EXPECT_EQ(number, 7.0) << text;
    }
}

// A date text before the year 100 is refused, and no date number stands for such a date: a year
// written with four digits is not taken for a two-digit one and moved into the 1900s.
TEST(OleDateFromStr, ADateBeforeTheYear100IsRejected) {
    double number = 7.0;
    for (const char* text : {"0099-12-31", "0001-01-01", "0099-12-31 23:59:59", "12/31/0099"}) {
        EXPECT_EQ(ole_var_date_from_str(text, number), OLE_DISP_E_TYPEMISMATCH) << text;
    }
    EXPECT_EQ(number, 7.0);
    ASSERT_EQ(ole_var_date_from_str("0100-01-01", number), OLE_S_OK);
    // 0100-01-01 parses to exactly ole_date_min, and one day less is refused by the reverse
    // conversion, so the text limit and the number limit meet.
    EXPECT_EQ(number, ole_date_min);
    ole_systemtime t{};
    EXPECT_FALSE(ole_variant_time_to_system_time(ole_date_min - 1.0, t));
}

}  // namespace

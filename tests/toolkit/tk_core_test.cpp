/*
 * Checks UTF-16 to UTF-8 round trips, code-page decoding, and the text and level of an assertion
 * exception.
 */
#include <gtest/gtest.h>

#include "toolkit/tk_exception.h"
#include "toolkit/tk_text.h"
#include "toolkit/tk_text_decoder.h"

TEST(tk_text, utf8_round_trip_keeps_astral_characters) {
    std::u16string text = u"A\u00e9\u4e2d\U0001F600";
    EXPECT_EQ(tk_from_utf8(tk_to_utf8(text)), text);
}

TEST(tk_text, code_pages_decode_through_iconv) {
    EXPECT_EQ(tk_ansi_to_ucs2("CITT\xC0", 1252), u"CITT\u00C0");
    EXPECT_EQ(tk_ansi_to_ucs2("\xC8\xAB\xB9\xFA", 936), u"\u5168\u56FD");
    // A trailing byte that code page 936 cannot decode becomes U+FFFD rather than being dropped.
    EXPECT_EQ(tk_ansi_to_ucs2("a\xFF", 936), u"a\uFFFD");
}

TEST(tk_exception, assertion_text) {
    tk_mail_assertion a("ab", 7);
    EXPECT_STREQ(a.what(), "Internal error: \ncode=61625c37");
    EXPECT_EQ(a.level(), 2);
}

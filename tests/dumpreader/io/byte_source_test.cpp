// The byte sources: words across window boundaries, seeks, delimiters, faults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dumpreader/io/ora_byte_source.h"
#include "dumpreader/io/ora_fault_source.h"
#include "dumpreader/io/ora_memory_source.h"
#include "toolkit/tk_exception.h"

namespace {

// Collects every word read_word gives until it returns false, so a test can compare the whole
// split at once. Each view is copied into a string before the next call.
std::vector<std::string> all_words(ora_byte_source& s) {
    std::vector<std::string> out;
    std::string_view w;
    while (s.read_word(w)) out.emplace_back(w);
    return out;
}

// The 48 bytes mix space, tab, CR, LF, vertical tab and form feed with leading spaces and a double
// space. k_words then shows that each of these ends a word and none of them yields an empty word.
const std::string k_text = "  TABLE \"EMP\"\nCREATE TABLE x\t\r\nINSERT\v\fINTO  end";
const std::vector<std::string> k_words = {"TABLE", "\"EMP\"", "CREATE", "TABLE",
                                          "x",     "INSERT", "INTO",   "end"};

TEST(ByteSource, WordsAreTheSameWhateverTheWindowSize) {
    // Windows of 1 to 7 bytes make most words straddle a window edge, while 64 holds all 48 bytes
    // at once. The split must be the same for every size.
    for (size_t window : {0, 1, 2, 3, 5, 7, 64}) {
        ora_memory_source s(k_text, window);
        EXPECT_EQ(all_words(s), k_words) << "window " << window;
        EXPECT_TRUE(s.at_end());
    }
}

TEST(ByteSource, WordPositionsAndTheByteBeforeAWord) {
    ora_memory_source s(k_text, 3);
    std::string_view w;
    ASSERT_TRUE(s.read_word(w));
    // "TABLE" starts after the two leading spaces at offset 2. Its end, 7, is one past its last
    // byte, the space at 7.
    EXPECT_EQ(s.word_start(), 2u);
    EXPECT_EQ(s.word_end(), 7u);
    EXPECT_EQ(s.byte_before_word(), ' ');
    ASSERT_TRUE(s.read_word(w));
    // The second word is "\"EMP\"" and the third, CREATE, follows the newline at offset 13.
    ASSERT_TRUE(s.read_word(w));
    EXPECT_EQ(w, "CREATE");
    EXPECT_EQ(s.byte_before_word(), '\n');
    // After a seek into the middle of a word the byte before is found by looking back.
    s.seek(15);
    ASSERT_TRUE(s.read_word(w));
    EXPECT_EQ(w, "REATE");
    EXPECT_EQ(s.byte_before_word(), 'C');
    s.seek(0);
    ora_memory_source t("word", 2);
    ASSERT_TRUE(t.read_word(w));
    // A word at offset 0 has no byte before it, which byte_before_word reports as -1.
    EXPECT_EQ(t.byte_before_word(), -1);
}

TEST(ByteSource, ReadingInsideAWindowNeedsNoRefill) {
    std::string text;
    // Words "w0 " to "w9999 " come to 58,890 bytes. With no window argument the source loads them
    // once, and all 10,000 word reads are served without a second load.
    for (int i = 0; i < 10000; ++i) text += "w" + std::to_string(i) + " ";
    ora_memory_source s(text);
    EXPECT_EQ(all_words(s).size(), 10000u);
    EXPECT_EQ(s.load_count(), 1u);
}

TEST(ByteSource, SeeksBytesAndWordsLittleAndBigEndian) {
    std::string bytes("\x01\x02\x03\x04\x05", 5);
    ora_memory_source s(bytes, 2);
    uint16_t v = 0;
    // Bytes 01 02 read little-endian give 0x0201. After the seek, bytes 02 03 from offset 1 read
    // big-endian give 0x0203.
    ASSERT_TRUE(s.read_u16le(v));
    EXPECT_EQ(v, 0x0201);
    s.seek(1);
    ASSERT_TRUE(s.read_u16be(v));
    EXPECT_EQ(v, 0x0203);
    s.seek(4);
    // Reads the last byte, 05, into one byte of v, leaving the position at 5, the end.
    ASSERT_TRUE(s.read_byte(*reinterpret_cast<uint8_t*>(&v)));
    // No byte remains at offset 5, so the 16-bit read fails and the source reports its end.
    EXPECT_FALSE(s.read_u16le(v));
    EXPECT_TRUE(s.at_end());
    s.seek(3);
    // From offset 3 the first read takes 04 05 and the second finds nothing, so the pair cannot
    // both succeed.
    EXPECT_FALSE(s.read_u16le(v) && s.read_u16le(v));
    s.seek(100);
    uint8_t b;
    // A seek past the 5-byte end is accepted, and a read there returns false.
    EXPECT_FALSE(s.read_byte(b));
    // byte_at reads by absolute offset without moving the position: offset 2 holds 03, and offset
    // 9 lies outside the data, giving -1.
    EXPECT_EQ(s.byte_at(2), 3);
    EXPECT_EQ(s.byte_at(9), -1);
}

TEST(ByteSource, DelimitersAcrossWindows) {
    ora_memory_source s("abc\ndef\nxyz", 3);
    std::string line;
    // read_past keeps the delimiter: "abc\n" comes back whole though the newline lies past the
    // first 3-byte window.
    ASSERT_TRUE(s.read_past('\n', line, 100));
    EXPECT_EQ(line, "abc\n");
    // skip_past passes "def\n" without copying it, leaving the position at 8, the x.
    ASSERT_TRUE(s.skip_past('\n'));
    EXPECT_EQ(s.position(), 8u);
    line.clear();
    // "xyz" has no newline after it, so the call returns false. Only the 2 bytes the limit allows
    // are kept, and the source still ends up at its end.
    EXPECT_FALSE(s.read_past('\n', line, 2));
    EXPECT_EQ(line, "xy");  // bytes past the limit are passed over
    EXPECT_TRUE(s.at_end());
}

TEST(ByteSource, LongWordsKeepTheirStartAndEndAfterThem) {
    // The word is 1000 bytes longer than max_word. read_word gives only max_word bytes, word_end
    // still lies at the word's real end, and the next read starts at "next" rather than inside the
    // remaining A's.
    std::string word(ora_byte_source::max_word + 1000, 'A');
    ora_memory_source s(word + " next", 4096);
    std::string_view w;
    ASSERT_TRUE(s.read_word(w));
    EXPECT_EQ(w.size(), ora_byte_source::max_word);
    EXPECT_EQ(s.word_end(), word.size());
    ASSERT_TRUE(s.read_word(w));
    EXPECT_EQ(w, "next");
}

TEST(FaultSource, FailsAtTheOffsetWithAnInputOutputError) {
    ora_fault_source::faults f;
    // With a window of 4, "one" is read from bytes before offset 6. Reading "two" (offsets 4 to 6)
    // needs byte 6, so that read throws tk_exception_ex at level 1.
    f.fail_at = 6;
    f.window = 4;
    ora_fault_source s("one two three", f);
    std::string_view w;
    ASSERT_TRUE(s.read_word(w));
    EXPECT_EQ(w, "one");
    try {
        s.read_word(w);
        FAIL() << "no error";
    } catch (const tk_exception_ex& e) {
        EXPECT_EQ(e.level(), 1);
    }
}

TEST(FaultSource, TruncationEndsTheData) {
    ora_fault_source::faults f;
    // Cutting at 6 leaves "one tw": size is 6, the last word is cut to "tw", and a 10-byte read
    // from offset 4 returns only the 2 bytes left.
    f.truncate_at = 6;
    ora_fault_source s("one two three", f);
    EXPECT_EQ(s.size(), 6u);
    EXPECT_EQ(all_words(s), (std::vector<std::string>{"one", "tw"}));
    uint8_t buf[10];
    s.seek(4);
    EXPECT_EQ(s.read(buf, 10), 2u);
}

}  // namespace

// Byte sizes for people, and the character and word helpers.
#include "TextHelpers.h"

#include <gtest/gtest.h>

namespace {

TEST(TextHelpers, FormatByteSize)
{
    struct Case {
        int64_t bytes;
        const char* want;
    };
    // Steps of 1024, with up to two decimals and trailing zeros dropped: 1100 / 1024 = 1.074 gives
    // "1.07 KB" and 1536 gives "1.5 KB"; 1073741823, one byte short of 1 GiB, rounds to "1024 MB"
    // without moving up a unit; negatives stay in bytes.
    const Case cases[] = {
        {0, "0 bytes"},    {1, "1 bytes"},          {1023, "1023 bytes"}, {1024, "1 KB"},    {1536, "1.5 KB"},
        {1048576, "1 MB"}, {1073741823, "1024 MB"}, {1073741824, "1 GB"}, {1100, "1.07 KB"}, {int64_t(5) << 40, "5 TB"},
        {-5, "-5 bytes"},  {INT64_MAX, "8 EB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatByteSize(c.bytes), QString::fromLatin1(c.want)) << c.bytes;
}

TEST(TextHelpers, CharsAndWords)
{
    EXPECT_TRUE(ContainsAnyChar("a/b", "/\\:"));
    EXPECT_FALSE(ContainsAnyChar("abc", "ABC"));
    EXPECT_FALSE(ContainsAnyChar("abc", ""));
    EXPECT_FALSE(ContainsAnyChar("", "a"));

    struct Case {
        int n;
        const char* text;
        int pos;
        const char* word;
    };
    // Words are split on any of space and comma, with a run of them counting as one gap; pos is
    // the 1-based index of word n's first character, 0 when there is no such word, so in ",,x,,y"
    // word 1 starts at 3 and word 2 at 6.
    const Case cases[] = {
        {1, "alpha beta", 1, "alpha"},
        {2, "alpha beta", 7, "beta"},
        {3, "alpha beta", 0, ""},
        {1, ",,x,,y", 3, "x"},
        {2, ",,x,,y", 6, "y"},
        {1, "", 0, ""},
        {1, ",,,", 0, ""},
        {0, "a", 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WordPosition(c.n, c.text, " ,"), c.pos) << c.n << " " << c.text;
        // Seeded with junk so that a case with no word shows ExtractWord clears the output.
        QString word = "junk";
        ExtractWord(c.n, c.text, " ,", word);
        EXPECT_EQ(word, QString::fromLatin1(c.word)) << c.n << " " << c.text;
    }
}

} // namespace

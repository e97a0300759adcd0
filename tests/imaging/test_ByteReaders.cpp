// Flag bits, reading a file's head and the position-based byte readers.
#include "ByteReaders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each int is narrowed to char, so values from 0x80 to 0xFF keep their bit pattern; for example
// {0x12, 0x9A} gives a two-byte string.
TByteString Bytes(std::initializer_list<int> list)
{
    TByteString s;
    for (int b : list)
        s.push_back(char(b));
    return s;
}

// Returns true only when the file opens for writing and the whole buffer goes out in one write, so
// a short write fails the caller's ASSERT instead of leaving a half-written fixture.
bool WriteFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

} // namespace

// For bit 3, setting it on 0 must give 8 and clearing it on 0xFF must give 0xF7; GetBitValue then
// has to read back exactly what SetBitValue produced.
TEST(FlagBits, SetAndGetEveryBit)
{
    for (int bit = 0; bit < 8; ++bit) {
        const uint8_t on = SetBitValue(0, uint8_t(bit), true);
        EXPECT_EQ(on, 1 << bit);
        EXPECT_TRUE(GetBitValue(on, uint8_t(bit)));
        EXPECT_EQ(SetBitValue(0xFF, uint8_t(bit), false), uint8_t(~(1 << bit)));
        EXPECT_FALSE(GetBitValue(uint8_t(~(1 << bit)), uint8_t(bit)));
    }
    // Other bits stay as they are; bits above 7 do nothing.
    EXPECT_EQ(SetBitValue(0x81, 3, true), 0x89);
    EXPECT_EQ(SetBitValue(0x81, 8, true), 0x81);
    EXPECT_FALSE(GetBitValue(0xFF, 9));
}

// Positions are 1-based and passed by reference. Each read moves the position by its width (1, 2
// or 4) even when the bytes run out, and an incomplete read gives 0 rather than a partial value.
TEST(ByteReaders, BothByteOrdersAndPastTheEnd)
{
    const TByteString d = Bytes({0x12, 0x34, 0x56, 0x78, 0x9A});
    // Byte, word and dword readers are wrapped in lambdas of one function-pointer type so they
    // share a single loop, with their results widened to 32 bits.
    struct Case {
        const char* what;
        int64_t start;
        uint32_t expected;
        int64_t endPos;
        uint32_t (*read)(const TByteString&, int64_t&);
    };
    // Worked case: "word BE at last byte" starts at 5, where only 0x9A remains. It yields 0, not
    // 0x9A00, and still ends at 7. "dword LE far past" starts at 100 and ends at 104.
    const Case cases[] = {
        {"byte 1", 1, 0x12, 2, [](const TByteString& s, int64_t& p) { return uint32_t(ReadByteAt(s, p)); }},
        {"byte at 0 reads as 1", 0, 0x12, 2,
         [](const TByteString& s, int64_t& p) { return uint32_t(ReadByteAt(s, p)); }},
        {"byte past end", 6, 0, 7, [](const TByteString& s, int64_t& p) { return uint32_t(ReadByteAt(s, p)); }},
        {"word LE", 1, 0x3412, 3, [](const TByteString& s, int64_t& p) { return uint32_t(ReadWordLE(s, p)); }},
        {"word BE", 1, 0x1234, 3, [](const TByteString& s, int64_t& p) { return uint32_t(ReadWordBE(s, p)); }},
        {"word BE last two", 4, 0x789A, 6, [](const TByteString& s, int64_t& p) { return uint32_t(ReadWordBE(s, p)); }},
        {"word BE at last byte", 5, 0, 7, [](const TByteString& s, int64_t& p) { return uint32_t(ReadWordBE(s, p)); }},
        {"word LE at last byte", 5, 0, 7, [](const TByteString& s, int64_t& p) { return uint32_t(ReadWordLE(s, p)); }},
        {"dword LE", 1, 0x78563412, 5, [](const TByteString& s, int64_t& p) { return ReadDWordLE(s, p); }},
        {"dword BE", 2, 0x3456789A, 6, [](const TByteString& s, int64_t& p) { return ReadDWordBE(s, p); }},
        {"dword BE one short", 3, 0, 7, [](const TByteString& s, int64_t& p) { return ReadDWordBE(s, p); }},
        {"dword LE far past", 100, 0, 104, [](const TByteString& s, int64_t& p) { return ReadDWordLE(s, p); }},
        {"ReadWord little", 2, 0x5634, 4,
         [](const TByteString& s, int64_t& p) { return uint32_t(ReadWord(s, p, true)); }},
        {"ReadWord big", 2, 0x3456, 4,
         [](const TByteString& s, int64_t& p) { return uint32_t(ReadWord(s, p, false)); }},
        {"ReadDWord little", 2, 0x9A785634, 6, [](const TByteString& s, int64_t& p) { return ReadDWord(s, p, true); }},
        {"ReadDWord big", 1, 0x12345678, 5, [](const TByteString& s, int64_t& p) { return ReadDWord(s, p, false); }},
    };
    for (const Case& c : cases) {
        int64_t pos = c.start;
        EXPECT_EQ(c.read(d, pos), c.expected) << c.what;
        EXPECT_EQ(pos, c.endPos) << c.what;
    }
    // The int-position forms agree.
    int ipos = 2;
    // Reading big-endian from 2 takes 0x34 0x56 0x78 0x9A and ends at 6, past the five bytes. The
    // next word read therefore gives 0 and moves on to 8.
    EXPECT_EQ(ReadDWordBE(d, ipos), 0x3456789Au);
    EXPECT_EQ(ipos, 6);
    EXPECT_EQ(ReadWordLE(d, ipos), 0);
    EXPECT_EQ(ipos, 8);
}

// The len argument picks the mode. A positive value is a fixed count, which stops early at the
// terminator unless that is -1. A len of -1 reads to the end. The values -2, -3 and -4 read a 1-,
// 2- or 4-byte little-endian length prefix, and any other negative reads nothing.
TEST(ByteReaders, CountedStrings)
{
    const TByteString d = Bytes({0x41, 0x42, 0x00, 0x43});
    struct Case {
        const char* what;
        TByteString data;
        int64_t start;
        int len;
        int terminator;
        TByteString expected;
        int64_t endPos;
    };
    // In "len 4 stops at NUL", reading stops at the NUL at position 3 and the position lands after
    // it at 4, not at 5, the end of the four-byte field. "len past end" stops at the data's end
    // (5), not at 4 + 10.
    const Case cases[] = {
        {"len 4 stops at NUL", d, 1, 4, 0, "AB", 4},
        {"len 4 no terminator", d, 1, 4, -1, TByteString("AB\0C", 4), 5},
        {"len 2", d, 1, 2, 0, "AB", 3},
        {"len 0", d, 1, 0, 0, "", 1},
        {"to the end", d, 2, -1, -1, TByteString("B\0C", 3), 5},
        {"to the end includes last", Bytes({'x', 'y', 'z'}), 1, -1, -1, "xyz", 4},
        {"len past end", d, 4, 10, -1, "C", 5},
        {"byte prefix", Bytes({3, 'a', 'b', 'c', 'd'}), 1, -2, -1, "abc", 5},
        {"word prefix", Bytes({2, 0, 'a', 'b', 'c'}), 1, -3, -1, "ab", 5},
        {"dword prefix", Bytes({1, 0, 0, 0, 'q', 'r'}), 1, -4, -1, "q", 6},
        {"prefix longer than data", Bytes({9, 'a'}), 1, -2, -1, "a", 3},
        {"other negative", d, 1, -5, -1, "", 1},
    };
    for (const Case& c : cases) {
        int64_t pos = c.start;
        // Each case starts from "junk", which shows the reader replaces the output; even "len 0"
        // and "other negative" must leave it empty.
        TByteString s = "junk";
        ReadCountedString(c.data, pos, c.len, c.terminator, s);
        EXPECT_EQ(s, c.expected) << c.what;
        EXPECT_EQ(pos, c.endPos) << c.what;
    }
}

// The count works as a limit. A limit of 3 gives the first three bytes, -1 or 100 gives all five,
// and 0 gives nothing. Each failing path must clear the output.
TEST(ReadFileHead, LimitsMissingAndFolders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("ä file.bin"));
    ASSERT_TRUE(WriteFile(file, QByteArray("\x01\x02\x03\x04\x05", 5)));
    TByteString data;
    ReadFileHead(file, 3, data);
    EXPECT_EQ(data, Bytes({1, 2, 3}));
    ReadFileHead(file, -1, data);
    EXPECT_EQ(data.size(), 5u);
    ReadFileHead(file, 100, data);
    EXPECT_EQ(data.size(), 5u);
    ReadFileHead(file, 0, data);
    EXPECT_TRUE(data.empty());
    // The output is set back to "x" before each failing call, so an empty result proves that call
    // cleared it.
    data = "x";
    ReadFileHead(dir.filePath(QStringLiteral("missing")), -1, data);
    EXPECT_TRUE(data.empty());
    data = "x";
    ReadFileHead(QString(), -1, data);
    EXPECT_TRUE(data.empty());
    data = "x";
    ReadFileHead(dir.path(), -1, data);
    EXPECT_TRUE(data.empty());
    // A FIFO must not block the reader.
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    // mkfifo needs the name in the file system's encoding, hence QFile::encodeName. A return of 0
    // means the pipe exists; 0600 is owner read and write.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    data = "x";
    ReadFileHead(fifo, -1, data);
    EXPECT_TRUE(data.empty());
}

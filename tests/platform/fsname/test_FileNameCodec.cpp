// File names keep their bytes: every byte string decodes to a text that encodes back to it.
#include "FileNameCodec.h"
#include "NativeFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The escape form of one byte: byte B becomes the character U+F700 + B, so 0xE9 becomes U+F7E9 and
// bytes 0x80 to 0xFF map onto U+F780 to U+F7FF.
QString Esc(unsigned char Byte) { return QString(QChar(char16_t(0xF700 + Byte))); }

// The name ends at the first zero byte, as any C string does.
QByteArray Bytes(const char* Text) { return QByteArray(Text); }

// QTemporaryDir cannot remove names that are not UTF-8 (it goes through QFile's encoding): the
// entries of the folder are removed by their bytes first.
struct TEmptiedOnExit {
    // Ends with a slash, since entry names are appended to it directly.
    QByteArray Folder;
    // Locals are destroyed in reverse order, so this runs before the QTemporaryDir declared ahead
    // of it and leaves that folder empty.
    ~TEmptiedOnExit()
    {
        if (DIR* D = ::opendir(Folder.constData())) {
            while (dirent* E = ::readdir(D))
                if (std::strcmp(E->d_name, ".") != 0 && std::strcmp(E->d_name, "..") != 0)
                    ::unlink((Folder + E->d_name).constData());
            ::closedir(D);
        }
    }
};

void ExpectRoundTrip(const QByteArray& Name)
{
    // Failure messages show the name in hex, since its bytes may not print.
    const QString Text = DecodeFileName(Name);
    EXPECT_EQ(EncodeFileName(Text), Name) << Name.toHex().toStdString();
    // A replacement character may appear only when the name itself holds its UTF-8 bytes; any
    // other replacement means a byte was lost.
    EXPECT_FALSE(Text.contains(QChar(0xFFFD)) && !Name.contains("\xef\xbf\xbd")) << Name.toHex().toStdString();
}

// One table row: raw name bytes and the exact text they must decode to.
struct TCase {
    const char* Label;
    QByteArray Name;
    QString Text;
};

} // namespace

TEST(FileNameCodec, TableOfNames)
{
    const QString Euro = QString::fromUtf8("\xe2\x82\xac");
    // Each row is checked in both directions, through NativePath, and through the const char* form
    // of DecodeFileName.
    const TCase Cases[] = {
        {"ascii", Bytes("photo 01.jpg"), QStringLiteral("photo 01.jpg")},
        {"empty", QByteArray(), QString()},
        {"utf-8 e-acute", Bytes("caf\xc3\xa9.jpg"), QString::fromUtf8("caf\xc3\xa9.jpg")},
        {"utf-8 euro and emoji", Bytes("\xe2\x82\xac \xf0\x9f\x98\x80"), Euro + QStringLiteral(" ") + QString::fromUcs4(U"\U0001F600", 1)},
        {"highest code point", Bytes("\xf4\x8f\xbf\xbf"), QString::fromUcs4(U"\U0010FFFF", 1)},
        {"lone 0xff", Bytes("\xff.jpg"), Esc(0xFF) + QStringLiteral(".jpg")},
        {"latin-1 e-acute", Bytes("caf\xe9.jpg"), QStringLiteral("caf") + Esc(0xE9) + QStringLiteral(".jpg")},
        {"latin-1 before a continuation-like byte", Bytes("\xe9\xa9"), Esc(0xE9) + Esc(0xA9)},
        {"lone continuation", Bytes("a\x80z"), QStringLiteral("a") + Esc(0x80) + QStringLiteral("z")},
        {"real escape character U+F7A9", Bytes("\xef\x9e\xa9.jpg"), Esc(0xEF) + Esc(0x9E) + Esc(0xA9) + QStringLiteral(".jpg")},
        {"first escape character U+F780", Bytes("\xef\x9e\x80"), Esc(0xEF) + Esc(0x9E) + Esc(0x80)},
        {"last escape character U+F7FF", Bytes("\xef\x9f\xbf"), Esc(0xEF) + Esc(0x9F) + Esc(0xBF)},
        {"just below the escapes U+F77F", Bytes("\xef\x9d\xbf"), QString(QChar(char16_t(0xF77F)))},
        {"just above the escapes U+F800", Bytes("\xef\xa0\x80"), QString(QChar(char16_t(0xF800)))},
        {"cut-off three-byte sequence", Bytes("\xe2\x82"), Esc(0xE2) + Esc(0x82)},
        {"cut-off sequence before ascii", Bytes("\xe2\x82.jpg"), Esc(0xE2) + Esc(0x82) + QStringLiteral(".jpg")},
        {"cut-off four-byte sequence", Bytes("a\xf0\x9f\x98"), QStringLiteral("a") + Esc(0xF0) + Esc(0x9F) + Esc(0x98)},
        {"lead byte at the end", Bytes("x\xc3"), QStringLiteral("x") + Esc(0xC3)},
        {"overlong slash", Bytes("\xc0\xaf"), Esc(0xC0) + Esc(0xAF)},
        {"overlong C1", Bytes("\xc1\xbf"), Esc(0xC1) + Esc(0xBF)},
        {"overlong three-byte", Bytes("\xe0\x80\xaf"), Esc(0xE0) + Esc(0x80) + Esc(0xAF)},
        {"overlong four-byte", Bytes("\xf0\x80\x80\xaf"), Esc(0xF0) + Esc(0x80) + Esc(0x80) + Esc(0xAF)},
        {"surrogate half", Bytes("\xed\xa0\x80"), Esc(0xED) + Esc(0xA0) + Esc(0x80)},
        {"above U+10FFFF", Bytes("\xf4\x90\x80\x80"), Esc(0xF4) + Esc(0x90) + Esc(0x80) + Esc(0x80)},
        {"F5 lead", Bytes("\xf5\x80\x80\x80"), Esc(0xF5) + Esc(0x80) + Esc(0x80) + Esc(0x80)},
        {"path with a bad folder", Bytes("/tmp/d\xfcr/\xff.jpg"), QStringLiteral("/tmp/d") + Esc(0xFC) + QStringLiteral("r/") + Esc(0xFF) + QStringLiteral(".jpg")},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Label);
        // Bytes that are not part of valid UTF-8 decode one by one to escapes, for example 0xE9 in
        // caf\xe9 becomes U+F7E9.
        EXPECT_EQ(DecodeFileName(C.Name), C.Text);
        EXPECT_EQ(EncodeFileName(C.Text), C.Name);
        EXPECT_EQ(NativePath(C.Text), C.Name.toStdString());
        // None of the names holds a zero byte, so the const char* form sees the same bytes and
        // must give the same text.
        EXPECT_EQ(DecodeFileName(C.Name.constData()), C.Text);
        // The catalogue stores names as UTF-8 text: that form must come back as the same text.
        EXPECT_EQ(QString::fromUtf8(C.Text.toUtf8()), C.Text);
    }
}

TEST(FileNameCodec, EveryShortNameComesBack)
{
    // Starts at 1, since a zero byte would end a name; this covers all 255 one-byte and 65025
    // two-byte names.
    for (int A = 1; A < 256; ++A) {
        ExpectRoundTrip(QByteArray(1, char(A)));
        for (int B = 1; B < 256; ++B) {
            const char Two[2] = {char(A), char(B)};
            ExpectRoundTrip(QByteArray(Two, 2));
        }
    }
    // Three and four bytes after each lead byte with special bounds.
    for (const int Lead : {0xC2, 0xDF, 0xE0, 0xE1, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5})
        for (int B = 0x70; B < 0xD0; ++B)
            for (int C = 0x70; C < 0xD0; ++C) {
                // B and C run from 0x70 to 0xCF, across the ends of ASCII, of continuation bytes
                // (0x80 to 0xBF) and into lead bytes.
                const char Three[3] = {char(Lead), char(B), char(C)};
                ExpectRoundTrip(QByteArray(Three, 3));
                // The fourth byte is always a continuation byte from 0x80 to 0xBF, so valid
                // four-byte sequences occur among the invalid ones.
                const char Four[4] = {char(Lead), char(B), char(C), char(0x80 + (B + C) % 64)};
                ExpectRoundTrip(QByteArray(Four, 4));
            }
}

TEST(FileNameCodec, RandomNamesComeBackAndStayDistinct)
{
    // A fixed seed gives the same 20000 names on every run, so a failure repeats.
    std::mt19937 Random(17);
    // Maps each text to the name that first gave it, to catch two names decoding alike.
    QHash<QString, QByteArray> Seen;
    for (int I = 0; I < 20000; ++I) {
        // Lengths from 1 to 12 bytes.
        QByteArray Name(1 + int(Random() % 12), '\0');
        for (char& Ch : Name) {
            // Bytes from 1 to 255, never zero.
            Ch = char(Random() % 255 + 1);
            // Many real escape-character sequences and UTF-8 lead bytes among the noise.
            if (Random() % 4 == 0)
                Ch = "\xef\x9e\x9f\xc3\xa9\xe2\x82\xac"[Random() % 8];
        }
        const QString Text = DecodeFileName(Name);
        EXPECT_EQ(EncodeFileName(Text), Name) << Name.toHex().toStdString();
        const auto It = Seen.constFind(Text);
        if (It != Seen.constEnd()) {
            // Equal texts from different names would also fail the round trip above; this check
            // names the case.
            EXPECT_EQ(*It, Name) << "two names decode alike";
        }
        Seen.insert(Text, Name);
    }
}

TEST(FileNameCodec, TextThatNoNameDecodesToStillEncodes)
{
    // A lone surrogate (never made by the decoder) must not vanish or make bad UTF-8.
    QString Text = QStringLiteral("a");
    // A high surrogate with no low surrogate after it.
    Text += QChar(char16_t(0xD800));
    Text += QStringLiteral("b");
    // The lone surrogate becomes the three UTF-8 bytes of U+FFFD, while a and b stay as they are.
    EXPECT_EQ(EncodeFileName(Text), Bytes("a\xef\xbf\xbd" "b"));
    // Typed escape characters are the bytes they stand for.
    EXPECT_EQ(EncodeFileName(Esc(0xE9)), Bytes("\xe9"));
}

TEST(FileNameCodec, FileUrlsCarryTheBytes)
{
    const struct {
        // A raw path and the exact file URL expected from it.
        QByteArray Path, Url;
    } Cases[] = {
        {"/tmp/a b.jpg", "file:///tmp/a%20b.jpg"},
        {"/tmp/\xff.jpg", "file:///tmp/%FF.jpg"},
        {"/tmp/caf\xe9/caf\xc3\xa9.jpg", "file:///tmp/caf%E9/caf%C3%A9.jpg"},
        {"/tmp/100%#?.jpg", "file:///tmp/100%25%23%3F.jpg"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Path.toStdString());
        // Non-ASCII bytes and the characters % # ? are percent-encoded byte by byte, whether or
        // not they form UTF-8.
        EXPECT_EQ(LocalFileUrl(DecodeFileName(C.Path)), C.Url);
        // A URL reader that takes the percent-encoded bytes gets the very name back.
        const QUrl Url = QUrl::fromEncoded(C.Url);
        ASSERT_TRUE(Url.isValid());
        // Percent-decoding the encoded path must give the raw bytes.
        EXPECT_EQ(QByteArray::fromPercentEncoding(Url.path(QUrl::FullyEncoded).toLatin1()), C.Path);
        // LocalFilePath must read the URL back to text that encodes to the same bytes.
        EXPECT_EQ(EncodeFileName(LocalFilePath(Url)), C.Path);
    }
    // URLs made by others (a file manager's drag) read the same way.
    EXPECT_EQ(LocalFilePath(QUrl::fromLocalFile(QString::fromUtf8("/tmp/caf\xc3\xa9 1.jpg"))),
              QString::fromUtf8("/tmp/caf\xc3\xa9 1.jpg"));
    // Percent-encoded bytes that are not UTF-8 come back as escapes that encode to the raw bytes.
    EXPECT_EQ(EncodeFileName(LocalFilePath(QUrl(QStringLiteral("file:///tmp/%E9t%E9.jpg")))), QByteArray("/tmp/\xe9t\xe9.jpg"));
    // A URL that is not a file URL gives an empty path.
    EXPECT_EQ(LocalFilePath(QUrl(QStringLiteral("https://example.org/a.jpg"))), QString());
}

TEST(NativeFile, OpensFilesByTheirBytes)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    // QFile::encodeName reaches the folder by its real bytes; the trailing slash lets names be
    // appended.
    const QByteArray Folder = QFile::encodeName(Dir.path()) + "/";
    // Declared after Dir, so it empties the folder before Dir removes it.
    TEmptiedOnExit Emptied{Folder};
    // One name is the bytes of a real escape character, which must still open as plain UTF-8.
    const QByteArray Names[] = {Bytes("\xff.jpg"), Bytes("caf\xe9.jpg"), Bytes("\xef\x9e\xa9.png"), Bytes("plain.jpg")};
    for (const QByteArray& Name : Names) {
        SCOPED_TRACE(Name.toHex().toStdString());
        const QByteArray Path = Folder + Name;
        // O_EXCL makes each create fail if the name already exists, so two names landing on the
        // same file would show here.
        const int Fd = ::open(Path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(Fd, 0);
        // Each file holds its own name as content, so reading it back shows which file was opened.
        ASSERT_EQ(::write(Fd, Name.constData(), size_t(Name.size())), Name.size());
        ::close(Fd);
        QFile File;
        // OpenForRead must reach the file from its decoded text alone.
        ASSERT_TRUE(OpenForRead(File, DecodeFileName(Path)));
        EXPECT_EQ(File.size(), Name.size());
        EXPECT_EQ(File.readAll(), Name);
        QFile Unbuffered;
        ASSERT_TRUE(OpenForRead(Unbuffered, DecodeFileName(Path), QIODevice::Unbuffered));
        // The extra open mode is passed through, and reading still starts at the first byte.
        EXPECT_EQ(Unbuffered.read(2), Name.left(2));
    }
    // QFile's own encoding cannot reach the name (the reason this layer exists).
    EXPECT_FALSE(QFile::exists(DecodeFileName(Folder + Bytes("\xff.jpg"))));
    EXPECT_FALSE(QFile(QFile::decodeName(Folder + Bytes("\xff.jpg"))).open(QIODevice::ReadOnly));

    QFile File;
    // A missing file, a folder and an empty name are each refused.
    EXPECT_FALSE(OpenForRead(File, DecodeFileName(Folder + "missing.jpg")));
    EXPECT_FALSE(OpenForRead(File, DecodeFileName(Folder)));
    EXPECT_FALSE(OpenForRead(File, QString()));
    // A FIFO whose name is not UTF-8, so the refusal is checked along the byte path.
    const QByteArray Fifo = Folder + Bytes("pipe\xff");
    ASSERT_EQ(::mkfifo(Fifo.constData(), 0600), 0);
    EXPECT_FALSE(OpenForRead(File, DecodeFileName(Fifo))); // refused, not hung
    // A refused open leaves the QFile closed.
    EXPECT_FALSE(File.isOpen());
}

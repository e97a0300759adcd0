// Custom order files: reading every encoding and line ending, saving without losing the lines
// of files not shown, renames, and the look-up of line positions.
#include "vdCustomSort.h"
#include "vdImageItem.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Writes a byte-order mark, then each UTF-16 code unit low byte first when le is true, high byte
// first otherwise; for example 'é' (U+00E9) becomes E9 00 little-endian and 00 E9 big-endian.
QByteArray Utf16(const QString& s, bool le)
{
    QByteArray out = le ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
    for (QChar c : s) {
        const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
        out.append(le ? lo : hi);
        out.append(le ? hi : lo);
    }
    return out;
}

// Each test gets its own temporary folder, so order files from one test never reach another.
class CustomSort : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString Path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

// Names starts as "stale" so each case shows that Load replaces the list rather than adding to it.
TEST_F(CustomSort, LoadsEveryEncodingAndLineEnding)
{
    const QString e = QString::fromUtf8("\xc3\xa9t\xc3\xa9.jpg"); // "été.jpg"
    struct Case {
        const char* what;
        QByteArray bytes;
        QStringList lines;
    };
    // In the mixed case, "\r\n\n" yields one empty line and the final lone "\r" just ends a.jpg.
    // In windows-1252, byte E9 reads as é and 0x80 as the euro sign.
    const Case cases[] = {
        {"utf-8 crlf", "b.jpg\r\na.jpg\r\n", {"b.jpg", "a.jpg"}},
        {"lf, no final end", "b.jpg\na.jpg", {"b.jpg", "a.jpg"}},
        {"cr only", "b.jpg\ra.jpg\r", {"b.jpg", "a.jpg"}},
        {"mixed, empty line kept", "b.jpg\r\n\na.jpg\r", {"b.jpg", "", "a.jpg"}},
        {"utf-8 bom", QByteArray("\xEF\xBB\xBF") + e.toUtf8() + "\r\nx.png\r\n", {e, "x.png"}},
        {"utf-8 no bom", e.toUtf8() + "\n", {e}},
        {"windows-1252", QByteArray("\xE9t\xE9.jpg\r\n\x80.png\r\n"), {e, QString(QChar(0x20AC)) + ".png"}},
        {"utf-16 le bom", Utf16(e + "\r\nx.png\r\n", true), {e, "x.png"}},
        {"utf-16 be bom", Utf16(e + "\nx.png", false), {e, "x.png"}},
        {"empty file", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(Path("fssort.ini"), c.bytes);
        TCustomSortType order;
        order.FileName = Path("fssort.ini");
        order.Names = QStringList{"stale"};
        EXPECT_TRUE(order.Load());
        EXPECT_TRUE(order.Loaded);
        EXPECT_EQ(order.Names, c.lines);
    }
}

// A failed Load clears Loaded but leaves Names as they were, here "kept".
TEST_F(CustomSort, LoadOfMissingOrUnreadableFile)
{
    TCustomSortType order;
    order.FileName = Path("fssort.ini");
    order.Loaded = true;
    order.Names = QStringList{"kept"};
    EXPECT_FALSE(order.Load());
    EXPECT_FALSE(order.Loaded);
    EXPECT_EQ(order.Names, QStringList{"kept"});

    // A folder in place of the file is not an order file.
    ASSERT_TRUE(QDir(dir.path()).mkdir("fssort.ini"));
    EXPECT_FALSE(order.Load());
    EXPECT_FALSE(order.Loaded);
}

// Save ends every line with CRLF, including the last, and writes UTF-8 with no byte-order mark. A
// file named .XnViewSort also gets the "XnView sort" header line.
TEST_F(CustomSort, SaveWritesCrLfUtf8AndTheXnViewHeader)
{
    TCustomSortType fs;
    fs.FileName = Path("fssort.ini");
    const QString e = QString::fromUtf8("\xc3\xa9.jpg");
    ASSERT_TRUE(fs.Save(12, {"b.jpg", e}));
    EXPECT_EQ(ReadAll(fs.FileName), QByteArray("b.jpg\r\n") + e.toUtf8() + "\r\n");
    EXPECT_TRUE(fs.Loaded);
    EXPECT_EQ(fs.Names, (QStringList{"b.jpg", e}));

    TCustomSortType xn;
    xn.FileName = Path(".XnViewSort");
    EXPECT_TRUE(xn.IsXnView());
    ASSERT_TRUE(xn.Save(12, {"b.jpg", "a.jpg"}));
    EXPECT_EQ(ReadAll(xn.FileName), QByteArray("XnView sort\r\nb.jpg\r\na.jpg\r\n"));
    // Saving again keeps one header.
    ASSERT_TRUE(xn.Save(12, {"a.jpg", "b.jpg"}));
    EXPECT_EQ(ReadAll(xn.FileName), QByteArray("XnView sort\r\na.jpg\r\nb.jpg\r\n"));
}

// Each hidden line stays after the shown line it followed before. hidden0 had no shown line before
// it, so it stays first. hidden1 followed a.jpg and hidden2 followed c.jpg, which is now matched
// and replaced by C.JPG.
TEST_F(CustomSort, SaveKeepsLinesOfFilesNotShownNextToTheirNeighbour)
{
    WriteAll(Path("fssort.ini"), "hidden0.jpg\r\na.jpg\r\nhidden1.jpg\r\nb.jpg\r\nc.jpg\r\nhidden2.jpg\r\n");
    TCustomSortType fs;
    fs.FileName = Path("fssort.ini");
    ASSERT_TRUE(fs.Load());
    ASSERT_TRUE(fs.Save(3, {"C.JPG", "b.jpg", "a.jpg"}));
    EXPECT_EQ(fs.Names, (QStringList{"hidden0.jpg", "C.JPG", "hidden2.jpg", "b.jpg", "a.jpg", "hidden1.jpg"}));
    EXPECT_EQ(ReadAll(fs.FileName),
              QByteArray("hidden0.jpg\r\nC.JPG\r\nhidden2.jpg\r\nb.jpg\r\na.jpg\r\nhidden1.jpg\r\n"));
}

// A first argument of 0 makes Save succeed without creating the file or setting Loaded.
TEST_F(CustomSort, SaveOfAQueryViewWritesNothing)
{
    TCustomSortType fs;
    fs.FileName = Path("fssort.ini");
    EXPECT_TRUE(fs.Save(0, {"a.jpg"}));
    EXPECT_FALSE(QFile::exists(fs.FileName));
    EXPECT_FALSE(fs.Loaded);
}

// The parent path is a plain file, so the folder can't exist. Save fails, keeps the old Names and
// leaves that file's bytes as they were.
TEST_F(CustomSort, SaveIntoAFolderThatCannotExistFailsAndKeepsNames)
{
    WriteAll(Path("plainfile"), "x");
    TCustomSortType fs;
    fs.FileName = Path("plainfile/fssort.ini");
    fs.Names = QStringList{"a.jpg"};
    EXPECT_FALSE(fs.Save(1, {"b.jpg"}));
    EXPECT_FALSE(fs.ErrorString().isEmpty());
    EXPECT_EQ(fs.Names, QStringList{"a.jpg"});
    EXPECT_FALSE(fs.Loaded);
    EXPECT_EQ(ReadAll(Path("plainfile")), QByteArray("x"));
}

// Makes the folder read-only so that writing fails, then checks the old file and Names survive.
TEST_F(CustomSort, FailedSaveKeepsTheOldFileAndNames)
{
    const QString sub = Path("ro");
    ASSERT_TRUE(QDir().mkdir(sub));
    const QString file = sub + "/fssort.ini";
    WriteAll(file, "a.jpg\r\nb.jpg\r\n");
    ASSERT_TRUE(QFile::setPermissions(sub, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    TCustomSortType fs;
    fs.FileName = file;
    ASSERT_TRUE(fs.Load());
    const bool saved = fs.Save(1, {"b.jpg", "a.jpg"});
    // Write access is restored before the skip check so the temporary folder can be removed either
    // way.
    QFile::setPermissions(sub, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (saved)
        GTEST_SKIP() << "running with rights that ignore folder permissions";
    EXPECT_FALSE(fs.ErrorString().isEmpty());
    EXPECT_EQ(ReadAll(file), QByteArray("a.jpg\r\nb.jpg\r\n"));
    EXPECT_EQ(fs.Names, (QStringList{"a.jpg", "b.jpg"}));
}

// With no exact match for "old.jpg", every case-insensitive match is renamed. The header found
// mid-file is moved to the top and kept once.
TEST_F(CustomSort, RenameTwiceLeavesOneHeaderAndChangesEveryMatchingLine)
{
    WriteAll(Path(".XnViewSort"), "x.jpg\nXnView sort\nOld.JPG\ny.jpg\nOLD.jpg\n");
    TCustomSortType xn;
    xn.FileName = Path(".XnViewSort");
    ASSERT_TRUE(xn.RenameEntry(QString(), "old.jpg", "new.jpg"));
    EXPECT_EQ(ReadAll(xn.FileName), QByteArray("XnView sort\r\nx.jpg\r\nnew.jpg\r\ny.jpg\r\nnew.jpg\r\n"));
    ASSERT_TRUE(xn.RenameEntry(QString(), "new.jpg", "newer.jpg"));
    EXPECT_EQ(ReadAll(xn.FileName), QByteArray("XnView sort\r\nx.jpg\r\nnewer.jpg\r\ny.jpg\r\nnewer.jpg\r\n"));
    EXPECT_EQ(xn.Names.count("XnView sort"), 1);
    EXPECT_TRUE(xn.Loaded);

    // Moved away: the lines go.
    ASSERT_TRUE(xn.RenameEntry(QString(), "NEWER.JPG", QString()));
    EXPECT_EQ(ReadAll(xn.FileName), QByteArray("XnView sort\r\nx.jpg\r\ny.jpg\r\n"));
}

TEST_F(CustomSort, NamesDifferingInCaseAreTwoFiles)
{
    WriteAll(Path("fssort.ini"), "A.jpg\r\na.jpg\r\nB.JPG\r\n");
    TCustomSortType fs;
    fs.FileName = Path("fssort.ini");
    ASSERT_TRUE(fs.Load());
    std::vector<std::unique_ptr<TImageItem>> own;
    std::vector<TImageItem*> items;
    for (const char* n : {"a.jpg", "A.jpg", "b.jpg"}) {
        own.push_back(std::make_unique<TImageItem>());
        own.back()->Name = QString::fromLatin1(n);
        items.push_back(own.back().get());
    }
    ApplyCustomOrder(fs, items);
    EXPECT_EQ(items[0]->SortKey, 1);
    EXPECT_EQ(items[1]->SortKey, 0);
    EXPECT_EQ(items[2]->SortKey, 2);

    // Only the exact "a.jpg" line changes, so "A.jpg" stays. "b.jpg" has no exact line and so
    // renames B.JPG.
    ASSERT_TRUE(fs.RenameEntry(QString(), "a.jpg", "c.jpg"));
    EXPECT_EQ(fs.Names, (QStringList{"A.jpg", "c.jpg", "B.JPG"}));
    ASSERT_TRUE(fs.RenameEntry(QString(), "b.jpg", "d.jpg"));
    EXPECT_EQ(fs.Names, (QStringList{"A.jpg", "c.jpg", "d.jpg"}));
}

// An empty folder argument means the order file's own folder. Any other folder's file is edited on
// disk, and Names is touched only when that folder is the own one.
TEST_F(CustomSort, RenameEditsTheOrderFileOfTheItemsOwnFolderOnly)
{
    const QString other = Path("other");
    ASSERT_TRUE(QDir().mkdir(other));
    WriteAll(Path("fssort.ini"), "a.jpg\r\nb.jpg\r\n");
    WriteAll(other + "/fssort.ini", "b.jpg\r\na.jpg\r\n");
    TCustomSortType fs;
    fs.FileName = Path("fssort.ini");
    ASSERT_TRUE(fs.Load());
    ASSERT_TRUE(fs.RenameEntry(other + "/", "a.jpg", "z.jpg"));
    EXPECT_EQ(ReadAll(other + "/fssort.ini"), QByteArray("b.jpg\r\nz.jpg\r\n"));
    EXPECT_EQ(ReadAll(fs.FileName), QByteArray("a.jpg\r\nb.jpg\r\n"));
    EXPECT_EQ(fs.Names, (QStringList{"a.jpg", "b.jpg"}));

    // The own folder, named explicitly, updates Names too.
    ASSERT_TRUE(fs.RenameEntry(dir.path() + "/", "b.jpg", "c.jpg"));
    EXPECT_EQ(fs.Names, (QStringList{"a.jpg", "c.jpg"}));

    // A folder without an order file gets none.
    const QString empty = Path("empty");
    ASSERT_TRUE(QDir().mkdir(empty));
    // Returns true with nothing to edit. No order file is created for a folder that has none.
    EXPECT_TRUE(fs.RenameEntry(empty, "a.jpg", "q.jpg"));
    EXPECT_FALSE(QFile::exists(empty + "/fssort.ini"));
}

// The header depends only on the file's name, so a parent folder named with "XnView" adds nothing.
TEST_F(CustomSort, XnViewIsRecognisedByTheFileNameNotTheFolder)
{
    TCustomSortType fs;
    fs.FileName = Path("XnView pictures/fssort.ini");
    EXPECT_FALSE(fs.IsXnView());
    ASSERT_TRUE(QDir().mkpath(Path("XnView pictures")));
    ASSERT_TRUE(fs.Save(1, {"a.jpg"}));
    EXPECT_EQ(ReadAll(fs.FileName), QByteArray("a.jpg\r\n"));
}

// Positions count every line, the header included. That puts B.jpg at 1, IMG_2.JPG at 2 and the
// exact dup.jpg at 3, ahead of DUP.JPG, while a name not in the list gets -1.
TEST_F(CustomSort, ApplyCustomOrderGivesLinePositions)
{
    std::vector<std::unique_ptr<TImageItem>> own;
    std::vector<TImageItem*> items;
    for (const char* n : {"img_2.jpg", "b.jpg", "missing.jpg", "dup.jpg"}) {
        own.push_back(std::make_unique<TImageItem>());
        own.back()->Name = QString::fromLatin1(n);
        own.back()->GroupIndex = 4;
        own.back()->GroupColor = 0xFF00FF00;
        own.back()->FirstOfGroup = true;
        items.push_back(own.back().get());
    }
    TCustomSortType xn;
    xn.FileName = Path(".XnViewSort");
    xn.Names = QStringList{"XnView sort", "B.jpg", "IMG_2.JPG", "dup.jpg", "DUP.JPG"};

    // Not loaded: nothing changes.
    ApplyCustomOrder(xn, items);
    EXPECT_EQ(items[0]->SortKey, 0);
    EXPECT_EQ(items[0]->GroupIndex, 4);

    xn.Loaded = true;
    ApplyCustomOrder(xn, items);
    EXPECT_EQ(items[0]->SortKey, 2);
    EXPECT_EQ(items[1]->SortKey, 1);
    EXPECT_EQ(items[2]->SortKey, -1);
    EXPECT_EQ(items[3]->SortKey, 3);
    // Applying an order also clears grouping: the index becomes -1, the colour 0 and FirstOfGroup
    // false.
    for (auto* it : items) {
        EXPECT_EQ(it->GroupIndex, -1);
        EXPECT_EQ(it->GroupColor, 0u);
        EXPECT_FALSE(it->FirstOfGroup);
    }
}

// "\r\r\n" is a CR followed by a CRLF, giving two breaks. "\n\r" is LF then CR, also two breaks,
// because only CR before LF counts as one pair.
TEST(SplitTextLines, Table)
{
    EXPECT_EQ(SplitTextLines(""), QStringList{});
    EXPECT_EQ(SplitTextLines("\r\n"), QStringList{""});
    EXPECT_EQ(SplitTextLines("a\r\r\nb"), (QStringList{"a", "", "b"}));
    EXPECT_EQ(SplitTextLines("a\n\rb"), (QStringList{"a", "", "b"}));
}

} // namespace

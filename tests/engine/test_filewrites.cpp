// Every kind of file the core rewrites, each over a full disk (a real write failure: the process's
// file size limit) and in a folder that refuses it: the old file stays byte for byte, no temp file
// is left, and the caller is told the system's reason.
#include "ConfigurationManager.h"
#include "FileSizeLimit.h"
#include "ImageFiles.h"
#include "TBitmap32.h"
#include "TIniFile.h"
#include "vdBookmarks.h"
#include "vdCoreFiles.h"
#include "vdCustomSort.h"
#include "vdExtPrograms.h"
#include "vdListFile.h"
#include "vdThumbStyles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A path that cannot be opened reads as "<missing>", so a missing target compares equal to itself
// before and after, and unequal to any real content.
QByteArray ReadAll(const QString& Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Hidden entries are listed too, and sorted by name, so anything left beside the target, such as a
// temp file, changes the list.
QStringList Entries(const QString& Folder)
{
    return QDir(Folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Writes the file of one kind with content that depends on Round; False with Error on failure.
using TWriter = std::function<bool(const QString& Path, int Round, QString& Error)>;

} // namespace

// Each case writes its file once with room, then again with the round changed under a 64-byte file
// size limit, then once more with room.
TEST(FileWrites, FullDiskKeepsEveryKindOfFile)
{
    // Shared with the settings case by reference, so that case can change the width before each
    // save.
    TCoreSettings settings;
    const struct Case {
        const char* name;
        TWriter write;
    } cases[] = {
        {"Vireldo.ini",
         [&](const QString& path, int round, QString& error) {
             TConfiguration config;
             settings.RegisterSettings(config);
             config.FileName = path;
             // Round 0 writes 100 and round 1 writes 101, so the second write would change the
             // file.
             settings.Thumbnail.Width = 100 + round;
             const TStatus saved = config.Save();
             if (!saved)
                 error = saved.Error().Message;
             return saved.Ok();
         }},
        {"INI file",
         [](const QString& path, int round, QString& error) {
             TIniFile ini(path);
             // Twenty keys make the file larger than the 64-byte limit.
             for (int k = 0; k < 20; ++k)
                 (void)ini.WriteInteger("Section", QStringLiteral("Key%1").arg(k), round);
             const TStatus saved = ini.UpdateFile();
             if (!saved)
                 error = saved.Error().Message;
             return saved.Ok();
         }},
        {"Bookmarks.ini",
         [](const QString& path, int round, QString& error) {
             TBookmarks list;
             for (int k = 0; k < 5; ++k)
                 (void)list.AddPath(QStringLiteral("/home/user/Pictures/Holidays %1/%2").arg(round).arg(k));
             const TStatus saved = list.SaveToFile(path);
             if (!saved)
                 error = saved.Error().Message;
             return saved.Ok();
         }},
        {"Programs.ini",
         [](const QString& path, int round, QString& error) {
             TExtPrograms list;
             for (int k = 0; k < 5; ++k) {
                 auto p = std::make_unique<TExtProgram>();
                 p->Name = QStringLiteral("Editor %1").arg(k);
                 p->Path = QStringLiteral("/usr/bin/editor%1").arg(round);
                 p->Params = QStringLiteral("<file>");
                 (void)list.Add(std::move(p));
             }
             const TStatus saved = list.SaveToFile(path);
             if (!saved)
                 error = saved.Error().Message;
             return saved.Ok();
         }},
        {"order file",
         [](const QString& path, int round, QString& error) {
             TCustomSortType order;
             order.FileName = path;
             QStringList names;
             for (int k = 0; k < 20; ++k)
                 names << QStringLiteral("picture %1.jpg").arg((k + round) % 20);
             // This writer reports by a bool and ErrorString, not a TStatus.
             const bool ok = order.Save(1, names);
             error = order.ErrorString();
             return ok;
         }},
        {"saved picture",
         [](const QString& path, int round, QString& error) {
             TBitmap32 bitmap;
             bitmap.SetSize(32, 32);
             // Two different fill colours, so the second picture's bytes differ from the first's.
             bitmap.Clear(round == 0 ? 0xFF102030u : 0xFF405060u);
             const TStatus saved = SaveImageFile(&bitmap, path);
             // The picture's error is read from FullText, where the test expects the system's
             // reason.
             if (!saved)
                 error = saved.Error().FullText();
             return saved.Ok();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        // Only the "saved picture" case has "picture" in its name and is written as a PNG; every
        // other case writes list.ini.
        const QString path = dir.filePath(QString::fromUtf8(c.name).contains("picture") ? "a.png" : "list.ini");
        QString error;
        ASSERT_TRUE(c.write(path, 0, error)) << error.toStdString();
        const QByteArray old = ReadAll(path);
        // The first file must be larger than the limit, so the rewrite cannot fit under it and
        // must fail.
        ASSERT_GT(old.size(), 64);
        bool ok = true;
        {
            // The limit holds only for this block; the write after it has room again, as its check
            // shows.
            TFileSizeLimit limit(64);
            ASSERT_TRUE(limit.Ok());
            ok = c.write(path, 1, error);
        }
        EXPECT_FALSE(ok);
        // "File too large" is the system's text for a write past the file size limit.
        EXPECT_TRUE(error.contains("File too large")) << error.toStdString();
        EXPECT_EQ(ReadAll(path), old);
        // Only the target itself is left in the folder: no temp file survives the failed write.
        EXPECT_EQ(Entries(dir.path()), QStringList{QFileInfo(path).fileName()});
        // With room again the new content goes in.
        ASSERT_TRUE(c.write(path, 1, error)) << error.toStdString();
        EXPECT_NE(ReadAll(path), old);
    }
}

// LoadThumbStyles on a missing file writes the built-in styles out; under the limit that write
// fails.
TEST(FileWrites, ThumbStylesMadeOnFullDiskLeaveNothingHalfWritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("thumbstyles.ini");
    TThumbStyles styles;
    QString error;
    {
        TFileSizeLimit limit(64);
        ASSERT_TRUE(limit.Ok());
        (void)LoadThumbStyles(path, styles, &error);
    }
    EXPECT_TRUE(error.contains("File too large")) << error.toStdString();
    // The failed write leaves no file, whole or partial, in the folder.
    EXPECT_TRUE(Entries(dir.path()).isEmpty());
    // The built-in styles are in force all the same, and the next start writes the file.
    ASSERT_TRUE(LoadThumbStyles(path, styles, &error)) << error.toStdString();
    EXPECT_GT(ReadAll(path).size(), 64);
}

TEST(FileWrites, AWriteTheFolderRefusesSaysWhyAndChangesNothing)
{
    TCoreSettings settings;
    // Written into keep.ini beside every target, and into the target itself where the folder is
    // made read-only.
    const QByteArray old = "[Old]\nPath=/home/user/Pictures/\n";
    const struct Writer {
        const char* name;
        std::function<TStatus(const QString& Path)> write;
    } writers[] = {
        {"settings",
         [&](const QString& path) {
             TConfiguration config;
             settings.RegisterSettings(config);
             config.FileName = path;
             return config.Save();
         }},
        {"list file",
         [](const QString& path) {
             return WriteListFile(path, ListFileSection("Holiday", {{"Path", "/home/user/Holiday/"}}));
         }},
        {"bookmarks",
         [](const QString& path) {
             TBookmarks list;
             (void)list.AddPath(QStringLiteral("/home/user/Pictures/Holidays/"));
             return list.SaveToFile(path);
         }},
    };
    const struct Place {
        const char* name;
        // Makes the failure in the folder; returns the path to write.
        std::function<QString(const QString& Folder)> prepare;
        // Only a user the system refuses can be refused (root writes anywhere).
        bool refusedUser;
        const char* cause;
    } places[] = {
        {"a folder in the file's place",
         [](const QString& f) {
             // A folder stands where list.ini should be, so the write must be refused as not a
             // regular file.
             EXPECT_TRUE(QDir(f).mkdir("list.ini"));
             return f + "/list.ini";
         },
         false, "Not a regular file"},
        {"a missing folder", [](const QString& f) { return f + "/gone/list.ini"; }, false, "No such file or directory"},
        {"a folder that may not be written",
         [&](const QString& f) {
             QFile file(f + "/list.ini");
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(old);
             file.close();
             // Mode 0555 lets the folder be read but not written, so no new file, not even a temp
             // file, can be made in it.
             EXPECT_EQ(::chmod(f.toLocal8Bit().constData(), 0555), 0);
             return f + "/list.ini";
         },
         true, "Permission denied"},
    };
    for (const Writer& w : writers)
        for (const Place& p : places) {
            SCOPED_TRACE(std::string(w.name) + " in " + p.name);
            // Root is not refused by permissions, so the read-only case is skipped when running as
            // root.
            if (p.refusedUser && ::geteuid() == 0)
                continue;
            QTemporaryDir dir;
            QFile keep(dir.filePath("keep.ini"));
            ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
            keep.write(old);
            keep.close();
            const QString path = p.prepare(dir.path());
            const QStringList before = Entries(dir.path());
            // What is at the path before the write; for a folder or a missing file it reads as
            // "<missing>".
            const QByteArray target = ReadAll(path);
            const TStatus written = w.write(path);
            ::chmod(dir.path().toLocal8Bit().constData(), 0755);
            // The folder's mode was put back just before this, ahead of any ASSERT that could end
            // the test, so the temporary folder can still be removed.
            ASSERT_FALSE(written.Ok());
            // The message names the path and then the system's reason; Cause holds the reason
            // alone.
            EXPECT_EQ(written.Error().Message, "Cannot write " + path + ": " + p.cause);
            EXPECT_EQ(written.Error().Cause, p.cause);
            EXPECT_EQ(Entries(dir.path()), before);
            EXPECT_EQ(ReadAll(path), target);
            EXPECT_EQ(ReadAll(dir.filePath("keep.ini")), old);
        }
}

TEST(FileWrites, AFileThatIsNoTextIsNotTakenForTheSettingsNorWrittenOver)
{
    // "vireldo -c photo.jpg": the picture must come out of the run as it went in.
    QByteArray jpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01", 16);
    // INI text in the middle of binary bytes, with filler after it, so a reader that skipped the
    // binary part would find Width=222.
    jpeg += "[Thumbnail]\nWidth=222\n";
    jpeg += QByteArray(64, '\xA5');
    const QString utf16Text = QStringLiteral("[Thumbnail]\r\nWidth=222\r\n");
    QByteArray utf16("\xFF\xFE", 2);
    utf16.append(reinterpret_cast<const char*>(utf16Text.utf16()), utf16Text.size() * 2);
    // A JPEG and INI text with one trailing NUL (24 bytes, the NUL included) must both be refused
    // as settings; only the UTF-16 text with its byte order mark is read.
    const struct Case {
        const char* what;
        QByteArray bytes;
        bool read;
    } cases[] = {
        {"a JPEG", jpeg, false},
        {"a single NUL at the end of INI text", QByteArray("[Thumbnail]\nWidth=222\n\0", 24), false},
        {"UTF-16 text with its BOM", utf16, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(QDir(dir.path()).mkdir("data"));
        const QString path = dir.filePath("photo.jpg");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(c.bytes), c.bytes.size());
        file.close();
        TCoreSettings settings;
        // Set before the load: it stays 123 when the file is refused and becomes 222 when it is
        // read.
        settings.Thumbnail.Width = 123;
        TCoreFiles files(settings);
        // The second argument names the settings file to use, as on the command line; it becomes
        // the settings file even when it is refused.
        const TStatus read = files.Load(dir.path(), path);
        EXPECT_EQ(files.SettingsFile(), path);
        const TStatus saved = files.SaveSettings();
        if (c.read) {
            EXPECT_TRUE(read.Ok());
            EXPECT_EQ(settings.Thumbnail.Width, 222);
            EXPECT_TRUE(saved.Ok());
            continue;
        }
        ASSERT_FALSE(read.Ok());
        EXPECT_EQ(read.Error().Message, "Cannot read " + path + ": it is not a text file");
        EXPECT_EQ(settings.Thumbnail.Width, 123);
        ASSERT_FALSE(saved.Ok());
        // A file that could not be read is not saved over: the save fails with the read's message
        // as its cause, and the next check shows the bytes unchanged.
        EXPECT_EQ(saved.Error().Cause, read.Error().Message);
        EXPECT_EQ(ReadAll(path), c.bytes);
    }
}

TEST(FileWrites, ASettingsFileThatCannotBeReadIsKeptAndSaysWhy)
{
    // The comment line would be lost if this run saved its own settings over the file.
    const QByteArray old = "[Thumbnail]\nWidth=222\n; the user's own notes\n";
    const struct Case {
        const char* what;
        // Makes data/Vireldo.ini unreadable; returns its path.
        std::function<QString(const QString& Data)> prepare;
        bool refusedUser;
    } cases[] = {
        {"a folder in its place",
         [](const QString& d) {
             EXPECT_TRUE(QDir(d).mkpath("Vireldo.ini"));
             return d + "/Vireldo.ini";
         },
         false},
        {"a file the user may not read",
         [&](const QString& d) {
             QFile file(d + "/Vireldo.ini");
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(old);
             file.close();
             // Only the owner's write permission is kept, so the file exists but cannot be read.
             EXPECT_TRUE(file.setPermissions(QFileDevice::WriteOwner));
             return d + "/Vireldo.ini";
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.refusedUser && ::geteuid() == 0)
            continue;
        QTemporaryDir dir;
        ASSERT_TRUE(QDir(dir.path()).mkdir("data"));
        const QString path = c.prepare(dir.filePath("data"));
        TCoreSettings settings;
        settings.Thumbnail.Width = 123;
        TCoreFiles files(settings);
        // No file is named, so the settings file is the one in the data folder.
        const TStatus read = files.Load(dir.path(), QString());
        ASSERT_FALSE(read.Ok());
        EXPECT_EQ(files.SettingsFile(), path);
        // The system's reason differs by case, so only the message's form and a non-empty cause
        // are checked.
        EXPECT_EQ(read.Error().Message, "Cannot read " + path + ": " + read.Error().Cause);
        EXPECT_FALSE(read.Error().Cause.isEmpty());
        EXPECT_EQ(settings.Thumbnail.Width, 123);
        // The settings this run never saw stay in the file.
        const TStatus saved = files.SaveSettings();
        ASSERT_FALSE(saved.Ok());
        EXPECT_EQ(saved.Error().Cause, read.Error().Message);
        EXPECT_EQ(saved.Error().Caption, "Settings");
        // Read permission is given back so the unreadable file's content can be compared.
        QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (QFileInfo(path).isFile())
            EXPECT_EQ(ReadAll(path), old);
        else
            EXPECT_TRUE(QFileInfo(path).isDir());
        // The data folder still holds only Vireldo.ini: nothing was written beside it.
        EXPECT_EQ(Entries(dir.filePath("data")), QStringList{"Vireldo.ini"});
    }
}

// Every kind of file the core rewrites, each over a full disk (a real write failure: the process's
// file size limit): the old file stays byte for byte, no temp file is left, and the caller is told
// the system's reason.
#include "ConfigurationManager.h"
#include "FileSizeLimit.h"
#include "ImageFiles.h"
#include "TBitmap32.h"
#include "TIniFile.h"
#include "vdBookmarks.h"
#include "vdCustomSort.h"
#include "vdExtPrograms.h"
#include "vdThumbStyles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

QByteArray ReadAll(const QString& Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList Entries(const QString& Folder)
{
    return QDir(Folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Writes the file of one kind with content that depends on Round; False with Error on failure.
using TWriter = std::function<bool(const QString& Path, int Round, QString& Error)>;

} // namespace

TEST(FileWrites, FullDiskKeepsEveryKindOfFile)
{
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
             settings.Thumbnail.Width = 100 + round;
             return config.Save(&error);
         }},
        {"INI file",
         [](const QString& path, int round, QString& error) {
             TIniFile ini(path);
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
             return list.SaveToFile(path, &error);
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
             return list.SaveToFile(path, &error);
         }},
        {"order file",
         [](const QString& path, int round, QString& error) {
             TCustomSortType order;
             order.FileName = path;
             QStringList names;
             for (int k = 0; k < 20; ++k)
                 names << QStringLiteral("picture %1.jpg").arg((k + round) % 20);
             const bool ok = order.Save(1, names);
             error = order.ErrorString();
             return ok;
         }},
        {"saved picture",
         [](const QString& path, int round, QString& error) {
             TBitmap32 bitmap;
             bitmap.SetSize(32, 32);
             bitmap.Clear(round == 0 ? 0xFF102030u : 0xFF405060u);
             const TStatus saved = SaveImageFile(&bitmap, path);
             if (!saved)
                 error = saved.Error().FullText();
             return saved.Ok();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QString::fromUtf8(c.name).contains("picture") ? "a.png" : "list.ini");
        QString error;
        ASSERT_TRUE(c.write(path, 0, error)) << error.toStdString();
        const QByteArray old = ReadAll(path);
        ASSERT_GT(old.size(), 64);
        bool ok = true;
        {
            TFileSizeLimit limit(64);
            ASSERT_TRUE(limit.Ok());
            ok = c.write(path, 1, error);
        }
        EXPECT_FALSE(ok);
        EXPECT_TRUE(error.contains("File too large")) << error.toStdString();
        EXPECT_EQ(ReadAll(path), old);
        EXPECT_EQ(Entries(dir.path()), QStringList{QFileInfo(path).fileName()});
        // With room again the new content goes in.
        ASSERT_TRUE(c.write(path, 1, error)) << error.toStdString();
        EXPECT_NE(ReadAll(path), old);
    }
}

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
    EXPECT_TRUE(Entries(dir.path()).isEmpty());
    // The built-in styles are in force all the same, and the next start writes the file.
    ASSERT_TRUE(LoadThumbStyles(path, styles, &error)) << error.toStdString();
    EXPECT_GT(ReadAll(path).size(), 64);
}

// A core over a temp folder with its own catalogue, a trash of its own (HOME and XDG_DATA_HOME
// point into the temp folder), pictures made in code, a recording prompter and a scripted
// conflict prompt; helpers that read files, rows and order files back.
#pragma once
#include "IPrompter.h"
#include "Seams.h"
#include "TBitmap32.h"
#include "TFakePrompter.h"
#include "ImageFiles.h"
#include "vdDatabase.h"
#include "vdFileOps.h"
#include "vdFilenameConflict.h"
#include "vdImageItem.h"
#include "vdVireldo.h"
#include "vdCoreTestHooks.h"
#include "vdThumbWorkers.h"
#include "CatalogueTestAccess.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

inline void EnsureWidgetsApp()
{
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fileops_tests";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    (void)app;
}

// Makes a folder refuse new and removed entries, even for root (the immutable flag when root may
// set it, else the permission bits). False when neither works here.
inline bool MakeFolderReadOnly(const QString& Folder)
{
    const QByteArray path = QFile::encodeName(Folder);
    ::chmod(path.constData(), 0555);
    if (::geteuid() == 0) {
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY);
        if (fd >= 0) {
            int flags = 0;
            if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags |= FS_IMMUTABLE_FL;
                (void)::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            ::close(fd);
        }
    }
    // Probe: can an entry still be made?
    const QByteArray probe = path + "/.probe";
    const int fd = ::open(probe.constData(), O_CREAT | O_WRONLY, 0644);
    if (fd >= 0) {
        ::close(fd);
        ::unlink(probe.constData());
        return false;
    }
    return true;
}

inline void MakeFolderWritable(const QString& Folder)
{
    const QByteArray path = QFile::encodeName(Folder);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        int flags = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL)) {
            flags &= ~FS_IMMUTABLE_FL;
            (void)::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        ::close(fd);
    }
    ::chmod(path.constData(), 0755);
}

// Answers every conflict of a run from a queue (Cancel when it runs dry) and records the
// captions it was shown.
class TScriptedConflictPrompt : public IFilenameConflictPrompt {
public:
    std::deque<TConflictAnswer> Answers;
    QStringList Captions;
    int Runs = 0;

    void Run(TFilenameConflict& Conflicts) override
    {
        ++Runs;
        if (!Conflicts.Next())
            return;
        while (!Conflicts.Done) {
            Captions << Conflicts.Caption();
            const TConflictAnswer a = Answers.empty() ? TConflictAnswer::Cancel : Answers.front();
            if (!Answers.empty())
                Answers.pop_front();
            const int before = Conflicts.Index;
            Conflicts.Answer(a);
            // An answer that keeps the conflict open (a failure) and nothing left to say: give up.
            if (!Conflicts.Done && Conflicts.Index == before && Answers.empty())
                Conflicts.Answer(TConflictAnswer::Cancel);
        }
    }
};

struct FileOpsFixture : ::testing::Test {
    QTemporaryDir tmp;
    QString exeDir, dataDir, dbDir, home;
    std::unique_ptr<TVireldo> core;
    TFakePrompter prompter;
    TScriptedConflictPrompt conflicts;
    std::unique_ptr<TScopedSeams> seams;
    QStringList lockedFolders;
    QByteArray oldHome, oldData;

    void SetUp() override
    {
        EnsureWidgetsApp();
        ASSERT_TRUE(tmp.isValid());
        exeDir = tmp.filePath("exe") + "/";
        dataDir = exeDir + "data/";
        dbDir = tmp.filePath("db") + "/";
        home = tmp.filePath("home") + "/";
        QDir().mkpath(dataDir);
        QDir().mkpath(dbDir);
        QDir().mkpath(home + "data");
        // The trash of these tests lies in the temp folder.
        oldHome = qgetenv("HOME");
        oldData = qgetenv("XDG_DATA_HOME");
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home + "data"));
        seams = std::make_unique<TScopedSeams>(&prompter, nullptr);
        SetFilenameConflictPrompt(&conflicts);

        QFile ini(dataDir + "Vireldo.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[System]\nMaxScanThreads=1\n");
        ini.close();
        core = std::make_unique<TVireldo>();
        core->Files().SetDataFolder(dataDir);
        // The core's rules hold after every command the operations call (the path index too).
        TCoreTestHooks(*core).SetBrokenRuleHandler(
            [](const QString& Why) { ADD_FAILURE() << "broken rule: " << Why.toStdString(); });
        EXPECT_TRUE(core->Init(exeDir, nullptr, QString(), dbDir).Ok());
        ASSERT_TRUE(core->Initialized);
        // As the window does: what the core reports goes to an error box.
        core->Errors().OnError = [this](const TError& E, TMsgIcon Icon) { Show(E, Icon); };
    }

    // The error box the window shows for E (ui/main/ErrorBox.h).
    void Show(const TError& E, TMsgIcon Icon = TMsgIcon::Error)
    {
        if (!E.Message.isEmpty() || !E.Cause.isEmpty())
            prompter.MessageBox(E.Caption, E.FullText(), Icon, mbOK);
    }

    // What the window does with a single operation's result: a failure is shown.
    bool Shown(const TStatus& Done)
    {
        if (!Done)
            Show(Done.Error());
        return Done.Ok();
    }

    void TearDown() override
    {
        for (const QString& f : lockedFolders)
            MakeFolderWritable(f);
        core.reset();
        SetFilenameConflictPrompt(nullptr);
        seams.reset();
        qputenv("HOME", oldHome);
        if (oldData.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", oldData);
    }

    // Locks a folder for the rest of the test; skips the test when this system cannot.
    bool Lock(const QString& Folder)
    {
        lockedFolders << Folder;
        return MakeFolderReadOnly(Folder);
    }

    QString Folder(const QString& name)
    {
        const QString p = tmp.filePath(name) + "/";
        QDir().mkpath(p);
        return p;
    }

    // A small picture with noise (so it passes the 128-byte listing limit), saved by extension.
    static void MakeImage(const QString& path, int w = 48, int h = 32, uint32_t seed = 1)
    {
        TBitmap32 b(w, h);
        uint32_t r = seed * 2654435761u + 1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                r = r * 1103515245u + 12345u;
                b.SetPixel(x, y, Color32(uint8_t(x * 255 / w), uint8_t(y * 255 / h), uint8_t((r >> 16) & 0xFF), 255));
            }
        ASSERT_TRUE(SaveImageFile(&b, path)) << path.toStdString();
    }

    static QByteArray Read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static void WriteText(const QString& path, const QByteArray& text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    static bool Exists(const QString& path) { return QFileInfo::exists(path); }

    // Opens a folder in the core and waits until its scan is over.
    void Load(const QString& folder)
    {
        core->LoadFolder(folder);
        QElapsedTimer t;
        t.start();
        while (core->LoadState() != lsIdle || core->Workers().BusyWorkerCount() != 0) {
            ASSERT_LT(t.elapsed(), 30000) << "scan did not end";
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        QCoreApplication::processEvents();
        core->Workers().FlushThumbnailSaves();
    }

    TImageItem* Item(const QString& name) const
    {
        for (const TImageItem* i : core->VisibleItems)
            if (i->Name == name)
                return TCoreTestHooks(*core).Writable(i);
        return nullptr;
    }

    QStringList VisibleNames() const
    {
        QStringList out;
        for (const TImageItem* i : core->VisibleItems)
            out << i->Name;
        out.sort();
        return out;
    }

    int Count(TSQLiteDatabase& db, const char* sql, int id)
    {
        TSQLiteStatement st = db.Prepare(sql);
        st.BindInt(1, id);
        return st.Step() ? st.ColumnInt(0) : -1;
    }

    // Rows of an ImageID: Images, ImagesInfo, TagsTree, Datas, DatasExtra.
    std::array<int, 5> Rows(int id)
    {
        return {Count(MainDB(*core->Db), "SELECT COUNT(*) FROM Images WHERE ImageID=?", id),
                Count(MainDB(*core->Db), "SELECT COUNT(*) FROM ImagesInfo WHERE ImageID=?", id),
                Count(MainDB(*core->Db), "SELECT COUNT(*) FROM TagsTree WHERE ImageID=?", id),
                Count(ThumbsDB(*core->Db), "SELECT COUNT(*) FROM Datas WHERE ImageID=?", id),
                Count(ThumbsDB(*core->Db), "SELECT COUNT(*) FROM DatasExtra WHERE ImageID=?", id)};
    }

    // Folder path and file name of an Images row; empty when there is none.
    QString RowPath(int id)
    {
        TSQLiteStatement st = MainDB(*core->Db).Prepare(
            "SELECT Folders.Pathname, Images.Filename FROM Images JOIN Folders USING(FolderID) WHERE ImageID=?");
        st.BindInt(1, id);
        return st.Step() ? QString::fromStdString(st.ColumnText(0)) + QString::fromStdString(st.ColumnText(1))
                         : QString();
    }

    int ImageIDOf(const QString& path) { return core->Db->GetImageID(path).Value(); }

    // Gives a catalogued item a rating and a new category.
    void Organise(TImageItem& item, int rating, const QString& category)
    {
        const int tag = core->Db->AddCategory(category, -1, 0).Value();
        ASSERT_GT(tag, 0);
        MainDB(*core->Db)
            .Cached("INSERT INTO TagsTree(ImageID, TagID) VALUES(?, ?)")
            ->BindInt(1, item.ImageID)
            .BindInt(2, tag)
            .Execute();
        MainDB(*core->Db)
            .Cached("UPDATE Images SET Rating=? WHERE ImageID=?")
            ->BindInt(1, rating)
            .BindInt(2, item.ImageID)
            .Execute();
        item.Rating = uint8_t(rating);
    }

    // The files in the trash of these tests.
    QStringList Trashed() const
    {
        QStringList names = QDir(home + "data/Trash/files").entryList(QDir::Files | QDir::Hidden);
        names.sort();
        return names;
    }

    int Messages(const QString& caption) const
    {
        int n = 0;
        for (const auto& p : prompter.Prompts)
            n += p.Kind == "message" && p.Caption == caption;
        return n;
    }

    QString LastMessage() const
    {
        for (auto it = prompter.Prompts.rbegin(); it != prompter.Prompts.rend(); ++it)
            if (it->Kind == "message")
                return it->Text;
        return {};
    }
};

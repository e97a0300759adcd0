// The main window with its real core: the start-up matrix in a temp program folder, the status
// bar through a real scan of real images, the close order, a close during a scan, a failed open
// of the databases, and the category check marks of a selection.
#include "CategoryChecks.h"
#include "Form.Main.h"
#include "Seams.h"
#include "StatusBar.h"
#include "TFakeDesktop.h"
#include "TFakePrompter.h"
#include "TPanningImgView32.h"
#include "TPaintBox32.h"
#include "TestApp.h"
#include "ImageFiles.h"
#include "TextHelpers.h"
#include "vdDatabase.h"
#include "vdImageItem.h"
#include "vdPreviewLoader.h"
#include "vdVireldo.h"
#include "vdQueryViews.h"
#include "vdCoreTestHooks.h"
#include "SQLite3Wrap.h"
#include "vdThumbWorkers.h"
#include "vdViewSort.h"
#include "vdViewFilters.h"
#include "CatalogueTestAccess.h"

#include <QCursor>
#include <set>
#include <QDir>
#include <QGuiApplication>
#include <QFile>
#include <QFileSystemModel>
#include <QTreeView>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <memory>

namespace {

constexpr int ScanTimeoutMs = 30000;

// A real image file: a gradient with a mark, so every file differs.
void MakeImage(const QString& FileName, int W, int H, int Seed, const char* Format)
{
    QImage Img(W, H, QImage::Format_RGB32);
    QPainter P(&Img);
    QLinearGradient G(0, 0, W, H);
    G.setColorAt(0, QColor::fromHsv((Seed * 47) % 360, 200, 220));
    G.setColorAt(1, QColor::fromHsv((Seed * 47 + 120) % 360, 180, 90));
    P.fillRect(Img.rect(), G);
    P.fillRect(Seed % (W / 2), Seed % (H / 2), W / 4, H / 4, Qt::white);
    P.end();
    ASSERT_TRUE(Img.save(FileName, Format)) << FileName.toStdString();
}

class FormMainCore : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        ASSERT_TRUE(Tmp.isValid());
        ASSERT_TRUE(QDir().mkpath(Pics()));
        // Relative command-line paths are taken from the current folder.
        ASSERT_TRUE(QDir::setCurrent(Tmp.path()));
    }

    QString Dir() const { return Tmp.path() + QLatin1Char('/'); }
    QString Pics() const { return Dir() + QStringLiteral("pics/"); }

    // Count PNG and JPEG files of W x H in the pictures folder.
    void MakePictures(int Count, int W = 64, int H = 48)
    {
        for (int I = 0; I < Count; ++I) {
            const bool Png = I % 2 == 0;
            MakeImage(Pics() + QStringLiteral("pic%1.%2").arg(I, 2, 10, QLatin1Char('0')).arg(Png ? "png" : "jpg"), W,
                      H, I, Png ? "PNG" : "JPEG");
        }
    }

    void WriteFile(const QString& Name, const QByteArray& Text)
    {
        QDir().mkpath(QFileInfo(Name).absolutePath());
        QFile F(Name);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Text);
    }

    // Creates the window and counts the scans it sees finish (the count is chained after the
    // window's own handler, so the window has shown the end of the scan when it changes).
    std::unique_ptr<TFMain> Make(const TCmdLineOptions& Options = {}, const QString& Pcre = {})
    {
        TFMainStart Start;
        Start.ProgramDir = Tmp.path();
        Start.Options = Options;
        Start.PcreExtensionPath = Pcre;
        auto W = std::make_unique<TFMain>(Start);
        if (W->Core() && !W->StartFailed()) {
            auto Own = W->Core()->Events().OnScanFinished;
            W->Core()->Events().OnScanFinished = [this, Own] {
                Own();
                ++Finished;
            };
        }
        return W;
    }

    // Shows the window (which opens the start folder) and waits for the first scan to end.
    bool ShowAndWait(TFMain& W)
    {
        W.resize(900, 600);
        W.show();
        return QTest::qWaitFor([&] { return Finished > 0; }, ScanTimeoutMs);
    }

    static QString Panel(TFMain& W, int I) { return W.Status()->PanelText(I); }

    QTemporaryDir Tmp;
    TFakePrompter Prompter;
    TFakeDesktop Desktop;
    TScopedSeams Seams{&Prompter, &Desktop};
    int Finished = 0;
};

TCmdLineOption With(const QString& V) { return {true, true, V}; }

TCmdLineOptions PathOption(const QString& Path)
{
    TCmdLineOptions O;
    O.OptPath = With(Path);
    return O;
}

} // namespace

TEST_F(FormMainCore, StartsWithAFolder)
{
    MakePictures(6);
    auto W = Make(PathOption(Pics()));
    ASSERT_FALSE(W->StartFailed());
    ASSERT_TRUE(W->Core()->Initialized);
    ASSERT_TRUE(ShowAndWait(*W));
    EXPECT_EQ(W->Core()->OpenFolder().CurrentFolder(), Pics());
    EXPECT_EQ(int(W->Core()->VisibleItems.size()), 6);
    EXPECT_EQ(W->LocationEdit()->text(), Pics());
    EXPECT_EQ(Panel(*W, 4), "6 images (0 selected)");
    EXPECT_TRUE(QFileInfo(Dir() + "Vireldo.db").isFile());
    EXPECT_TRUE(QFileInfo(Dir() + "Thumbs.db").isFile());
    EXPECT_TRUE(QFileInfo(Dir() + "data").isDir());
    EXPECT_TRUE(Prompter.Prompts.empty());
}

TEST_F(FormMainCore, TheHourglassShowsWhileTheCoreIsBusyAndGoesAfterIt)
{
    MakePictures(3);
    auto W = Make(PathOption(Pics()));
    ASSERT_TRUE(ShowAndWait(*W));
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    TVireldo& C = *W->Core();
    // The view's end of a query runs inside the busy stretch.
    int shapeDuring = -1;
    auto Own = C.Events().OnScanFinished;
    C.Events().OnScanFinished = [&, Own] {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        shapeDuring = cursor ? int(cursor->shape()) : -2;
        if (Own)
            Own();
    };
    ASSERT_TRUE(C.Queries().ShowQueryResults(QStringLiteral("SELECT FolderID, ImageID FROM Images"), true, true));
    EXPECT_EQ(shapeDuring, int(Qt::WaitCursor));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // Also when the step fails.
    C.Events().OnScanFinished = Own;
    const TCatalogueQuery failing{"SELECT FolderID, ImageID FROM Images WHERE Filename REGEXP ?1", {"(unclosed"}};
    EXPECT_FALSE(C.Queries().ShowQueryResults(failing, true, true).Ok());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(FormMainCore, StartsWithAFileAndSelectsItAfterTheScan)
{
    MakePictures(6);
    // A second file whose name differs only in case stays a file of its own.
    MakeImage(Pics() + "PIC03.jpg", 64, 48, 40, "JPEG");
    TCmdLineOptions O = PathOption("pics/pic03.jpg"); // relative to the program folder
    O.OptOpenViewer = true;
    auto W = Make(O);
    int ViewerOpened = 0;
    W->Hooks.OpenViewer = [&] { ++ViewerOpened; };
    ASSERT_TRUE(ShowAndWait(*W));
    TVireldo& C = *W->Core();
    EXPECT_EQ(C.OpenFolder().CurrentFolder(), Pics());
    ASSERT_NE(C.Selection().Focused(), nullptr);
    EXPECT_EQ(C.Selection().Focused()->Name, "pic03.jpg");
    ASSERT_EQ(C.Selection().Items().size(), 1u);
    EXPECT_EQ(ViewerOpened, 1);
    EXPECT_FALSE(W->HasPendingFile());

    // The status bar shows the focused image.
    EXPECT_EQ(Panel(*W, 0), "JPEG");
    EXPECT_EQ(Panel(*W, 1), "64*48");
    EXPECT_EQ(Panel(*W, 2), FormatByteSize(QFileInfo(Pics() + "pic03.jpg").size()));
    EXPECT_FALSE(Panel(*W, 3).isEmpty());
    EXPECT_EQ(Panel(*W, 4), "7 images (1 selected)");
    EXPECT_EQ(Panel(*W, 5), " " + Pics() + "pic03.jpg");
    EXPECT_EQ(W->windowTitle(), "pic03.jpg - Vireldo");
    EXPECT_FALSE(W->Status()->IsOwnerDraw(5));
}

TEST_F(FormMainCore, AFileThatIsNotListedStaysPending)
{
    MakePictures(2);
    // Too small to be listed: the folder opens, nothing is selected, no viewer opens.
    WriteFile(Pics() + "tiny.jpg", "x");
    TCmdLineOptions O = PathOption(Pics() + "tiny.jpg");
    O.OptOpenViewer = true;
    auto W = Make(O);
    int ViewerOpened = 0;
    W->Hooks.OpenViewer = [&] { ++ViewerOpened; };
    ASSERT_TRUE(ShowAndWait(*W));
    EXPECT_EQ(W->Core()->OpenFolder().CurrentFolder(), Pics());
    EXPECT_EQ(W->Core()->Selection().Focused(), nullptr);
    EXPECT_TRUE(W->HasPendingFile());
    EXPECT_EQ(ViewerOpened, 0);
}

TEST_F(FormMainCore, StartFolderWithoutAPathFollowsStartupViewType)
{
    MakePictures(2);
    struct TCase {
        int ViewType;
        bool Opens;
    };
    for (const TCase& Case : {TCase{0, false}, TCase{1, true}}) {
        SCOPED_TRACE(Case.ViewType);
        Finished = 0;
        WriteFile(Dir() + "data/Vireldo.ini",
                  QStringLiteral("[Viewer]\nStartupViewType=%1\n").arg(Case.ViewType).toUtf8());
        WriteFile(Dir() + "Window.ini", ("[Settings]\nPreviousDirectory=  " + Pics() + "  \n").toUtf8());
        auto W = Make();
        EXPECT_EQ(W->StartupViewType, Case.ViewType);
        W->show();
        if (Case.Opens) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return Finished > 0; }, ScanTimeoutMs));
            EXPECT_EQ(W->Core()->OpenFolder().CurrentFolder(), Pics());
        } else {
            QTest::qWait(100);
            EXPECT_EQ(Finished, 0);
            EXPECT_EQ(W->Core()->OpenFolder().CurrentFolder(), "");
            EXPECT_EQ(W->Core()->LoadState(), lsIdle);
        }
        W->close();
    }
    EXPECT_TRUE(Prompter.Prompts.empty());
}

TEST_F(FormMainCore, AMissingPathIsReportedAndNothingOpens)
{
    auto W = Make(PathOption(Dir() + "nowhere"));
    W->show();
    QTest::qWait(50);
    ASSERT_EQ(Prompter.Count("message"), 1);
    EXPECT_EQ(Prompter.Prompts[0].Caption, "Invalid Directory Path");
    EXPECT_EQ(Prompter.Prompts[0].Text, "The path \"" + Dir() + "nowhere\" does not exist.");
    EXPECT_EQ(W->Core()->OpenFolder().CurrentFolder(), "");
    EXPECT_FALSE(W->StartFailed());
}

TEST_F(FormMainCore, ConfigOptionWithAFileAndWithAFolder)
{
    // -c with an existing file: the settings come from it; the data folder stays.
    WriteFile(Dir() + "alt.ini", "[Viewer]\nStartupViewType=1\nColorizeGroups=1\n");
    TCmdLineOptions O;
    O.OptConfig = With("alt.ini");
    {
        auto W = Make(O);
        ASSERT_FALSE(W->StartFailed());
        EXPECT_EQ(W->Core()->Files().SettingsFile(), Dir() + "alt.ini");
        EXPECT_EQ(W->StartupViewType, 1);
        EXPECT_TRUE(W->tbSort_Colorize->isChecked());
        EXPECT_EQ(W->DataDir(), Dir() + "data/");
    }
    // -c with anything else: the data folder, created; the settings file lives there.
    TCmdLineOptions P;
    P.OptConfig = With("conf/here");
    {
        auto W = Make(P);
        ASSERT_FALSE(W->StartFailed());
        EXPECT_EQ(W->DataDir(), Dir() + "conf/here/");
        EXPECT_EQ(W->Core()->Files().DataFolder(), Dir() + "conf/here/");
        EXPECT_EQ(W->Core()->Files().SettingsFile(), Dir() + "conf/here/Vireldo.ini");
        W->close();
    }
    EXPECT_TRUE(QFileInfo(Dir() + "conf/here/Vireldo.ini").isFile());
    EXPECT_TRUE(Prompter.Prompts.empty());
}

TEST_F(FormMainCore, DatabaseOptionPutsTheDatabasesThere)
{
    TCmdLineOptions O;
    O.OptDatabase = With("dbs");
    auto W = Make(O);
    ASSERT_FALSE(W->StartFailed());
    EXPECT_TRUE(QFileInfo(Dir() + "dbs/Vireldo.db").isFile());
    EXPECT_TRUE(QFileInfo(Dir() + "dbs/Thumbs.db").isFile());
    EXPECT_FALSE(QFileInfo(Dir() + "Vireldo.db").exists());
}

TEST_F(FormMainCore, BackupOptionCopiesTheDatabases)
{
    TCmdLineOptions O;
    O.OptBackup = With("backup");
    ASSERT_TRUE(QDir().mkpath(Dir() + "backup"));
    auto W = Make(O);
    W->show();
    QTest::qWait(20);
    EXPECT_TRUE(QFileInfo(Dir() + "backup/Vireldo.db").isFile());
    EXPECT_TRUE(QFileInfo(Dir() + "backup/Thumbs.db").isFile());
    ASSERT_EQ(Prompter.Prompts.size(), 1u);
    EXPECT_EQ(Prompter.Prompts[0].Text, "Database backed up successfully.");
    EXPECT_EQ(W->WindowStorage().ReadString("Settings", "DBBackupDirectory"), Dir() + "backup");
    EXPECT_GT(W->WindowStorage().ReadFloat("Settings", "DBBackupDate", 0), 40000.0);

    // A folder that cannot be made is a failed backup; the stored folder stays.
    WriteFile(Dir() + "blocker", "x");
    W->BackupDatabase(Dir() + "blocker/sub");
    ASSERT_EQ(Prompter.Prompts.size(), 2u);
    EXPECT_EQ(Prompter.Prompts[1].Caption, "Backup Failed");
    // The message, then why: the system's words.
    EXPECT_TRUE(Prompter.Prompts[1].Text.startsWith("There was an error while backing up database.\n\n"));
    EXPECT_TRUE(Prompter.Prompts[1].Text.contains(QString::fromLocal8Bit(std::strerror(ENOTDIR))))
        << Prompter.Prompts[1].Text.toStdString();
    EXPECT_EQ(W->WindowStorage().ReadString("Settings", "DBBackupDirectory"), Dir() + "backup");
    // A copy onto the live files is refused, and says so.
    W->BackupDatabase(QFileInfo(W->Core()->Db->DatabaseFile).absolutePath());
    ASSERT_EQ(Prompter.Prompts.size(), 3u);
    EXPECT_TRUE(Prompter.Prompts[2].Text.contains("the catalogue itself")) << Prompter.Prompts[2].Text.toStdString();

    // Without a folder the stored one is used again.
    QFile::remove(Dir() + "backup/Vireldo.db");
    W->BackupDatabase(QString());
    EXPECT_TRUE(QFileInfo(Dir() + "backup/Vireldo.db").isFile());
}

TEST_F(FormMainCore, ScanShowsItsProgressThenTheSelection)
{
    MakePictures(23);
    auto W = Make(PathOption(Pics()));
    QStringList Progress;
    QString AtStart;
    bool OwnerDrawAtStart = false;
    int QueuedAtStart = 0;
    TVireldo& C = *W->Core();
    auto OwnStart = C.Events().OnScanStart;
    C.Events().OnScanStart = [&, OwnStart] {
        OwnStart();
        AtStart = Panel(*W, 0);
        OwnerDrawAtStart = W->Status()->IsOwnerDraw(5);
        QueuedAtStart = W->ScanTotal();
    };
    auto OwnProgress = C.Events().OnScanProgress;
    C.Events().OnScanProgress = [&, OwnProgress] {
        OwnProgress();
        Progress << Panel(*W, 4);
    };
    ASSERT_TRUE(ShowAndWait(*W));
    EXPECT_EQ(AtStart, "SCAN");
    EXPECT_TRUE(OwnerDrawAtStart);
    EXPECT_EQ(QueuedAtStart, 23);
    // Panel 4 changes only when the remaining count is a multiple of 5 above 0 (the first at
    // once, later ones at most a few times a second).
    Progress.removeDuplicates();
    for (const QString& P : Progress) {
        if (P.contains("remaining")) {
            EXPECT_TRUE(P.contains(QRegularExpression("^23 images \\((20|15|10|5) remaining\\)$"))) << P.toStdString();
        }
    }
    EXPECT_TRUE(Progress.contains("23 images (20 remaining)"));
    EXPECT_EQ(Panel(*W, 4), "23 images (0 selected)");
    EXPECT_FALSE(W->Status()->IsOwnerDraw(5));
    EXPECT_EQ(W->Core()->LoadState(), lsIdle);
}

TEST_F(FormMainCore, RefreshLoadsTheFolderAgainAndTheSameFolderIsNotReloaded)
{
    MakePictures(3);
    auto W = Make(PathOption(Pics()));
    ASSERT_TRUE(ShowAndWait(*W));
    int Loads = 0;
    auto Own = W->Hooks.LoadFolder;
    W->Hooks.LoadFolder = [&, Own](const QString& F) {
        ++Loads;
        Own(F);
    };
    W->BrowseTo(Pics(), false);
    W->BrowseTo(Tmp.path() + "/pics", false);
    EXPECT_EQ(Loads, 0);
    MakeImage(Pics() + "new.png", 32, 32, 9, "PNG");
    ASSERT_TRUE(W->actRefresh->isEnabled());
    W->actRefresh->trigger();
    EXPECT_EQ(Loads, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return W->Core()->VisibleItems.size() == 4 && W->Core()->LoadState() == lsIdle; },
                                ScanTimeoutMs))
        << W->Core()->VisibleItems.size() << " " << W->Core()->LoadState();
}

TEST_F(FormMainCore, SortMenuDrivesTheCore)
{
    MakePictures(4);
    auto W = Make(PathOption(Pics()));
    ASSERT_TRUE(ShowAndWait(*W));
    QAction* Size = W->findChild<QAction*>(QStringLiteral("tbSort_Filesize"));
    ASSERT_TRUE(Size->isEnabled());
    Size->trigger();
    EXPECT_EQ(W->Core()->Sorting().SortMode(), 6);
    EXPECT_TRUE(Size->isChecked());
    W->findChild<QAction*>(QStringLiteral("tbSort_Descending"))->trigger();
    EXPECT_TRUE(W->Core()->Sorting().Descending());
    EXPECT_TRUE(W->findChild<QAction*>(QStringLiteral("tbSort_Descending"))->isChecked());
    // The folder keeps its mode with the sign of the order.
    EXPECT_EQ(W->Core()->Db->GetFolderSortMode(W->Core()->Db->CurrentFolderID).Value(), -6);
    W->tbSortAutoSave->trigger();
    EXPECT_EQ(W->Core()->Viewer.AutoSaveOrder, W->tbSortAutoSave->isChecked());
}

TEST_F(FormMainCore, ClosingWritesTheWindowStateThenTheSettings)
{
    auto W = Make();
    W->show();
    QStringList Order;
    auto Own = W->Hooks.DestroyCore;
    W->Hooks.DestroyCore = [&, Own] {
        Order << QStringLiteral("core: ini %1, settings %2")
                     .arg(QFileInfo(W->WindowIniPath()).isFile())
                     .arg(QFileInfo(Dir() + "data/Vireldo.ini").isFile());
        Own();
        Order << QStringLiteral("settings %1").arg(QFileInfo(Dir() + "data/Vireldo.ini").isFile());
    };
    W->close();
    EXPECT_EQ(Order, (QStringList{"core: ini 1, settings 0", "settings 1"}));
    EXPECT_EQ(W->Core(), nullptr);
    EXPECT_FALSE(W->isEnabled());
}

TEST_F(FormMainCore, ClosingDuringAScanWaitsForTheWorkers)
{
    // One worker and large images keep the scan running when the window closes.
    WriteFile(Dir() + "data/Vireldo.ini", "[System]\nMaxScanThreads=1\n");
    MakePictures(40, 1200, 900);
    auto W = Make(PathOption(Pics()));
    W->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return W->Core()->LoadState() == lsScanning; }, ScanTimeoutMs));
    W->close();
    EXPECT_EQ(W->Core(), nullptr);
    EXPECT_TRUE(QFileInfo(Dir() + "data/Vireldo.ini").isFile());
    // Results still on their way are dropped with the core; the catalogue stays readable.
    QTest::qWait(50);
    TFakePrompter P2;
    TScopedSeams S2(&P2, nullptr);
    Finished = 0;
    auto W2 = Make(PathOption(Pics()));
    ASSERT_FALSE(W2->StartFailed());
    ASSERT_TRUE(ShowAndWait(*W2));
    EXPECT_EQ(int(W2->Core()->VisibleItems.size()), 40);
}

TEST_F(FormMainCore, ADamagedCatalogueEndsTheStartWithTheError)
{
    const QByteArray Damaged(4096, 'x');
    WriteFile(Dir() + "Vireldo.db", Damaged);
    auto W = Make(PathOption(Pics()));
    EXPECT_TRUE(W->StartFailed());
    ASSERT_EQ(Prompter.Count("message"), 1);
    // Which file, then SQLite's own words.
    EXPECT_TRUE(Prompter.Prompts[0].Text.startsWith("The catalogue " + Dir() +
                                                    "Vireldo.db could not be opened.\n\n"
                                                    "SQLite3 error: "))
        << Prompter.Prompts[0].Text.toStdString();
    EXPECT_EQ(W->StartError(), Prompter.Prompts[0].Text);
    EXPECT_EQ(Prompter.Prompts[0].Icon, TMsgIcon::Error);
    ASSERT_NE(W->Core(), nullptr);
    EXPECT_FALSE(W->Core()->Initialized);
    // The half-made core goes down cleanly, writes no settings and leaves the file as it was.
    W.reset();
    QFile F(Dir() + "Vireldo.db");
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    EXPECT_EQ(F.readAll(), Damaged);
    EXPECT_FALSE(QFileInfo(Dir() + "data/Vireldo.ini").exists());
}

TEST_F(FormMainCore, AMissingRegexpExtensionEndsTheStartWithTheError)
{
    auto W = Make({}, Dir() + "no-such-pcre.so");
    EXPECT_TRUE(W->StartFailed());
    ASSERT_EQ(Prompter.Count("message"), 1);
    EXPECT_TRUE(Prompter.Prompts[0].Text.contains("could not be opened.\n\nSQLite3 error: "))
        << Prompter.Prompts[0].Text.toStdString();
    W.reset();
    EXPECT_FALSE(QFileInfo(Dir() + "data/Vireldo.ini").exists());
}

TEST(CategoryChecks, CountedOverTheWholeSelection)
{
    using enum TCategoryCheck;
    struct TCase {
        const char* Name;
        std::vector<std::vector<int>> Items;
        std::unordered_map<int, TCategoryCheck> Expected;
    };
    const std::vector<TCase> Cases{
        {"one item with A", {{1}}, {{1, Checked}}},
        {"two items both with A", {{1, 2}, {1}}, {{1, Checked}, {2, Mixed}}},
        {"only the first has A", {{1}, {2}}, {{1, Mixed}, {2, Mixed}}},
        // An item without categories still counts: A is not on every selected item.
        {"second item has none", {{1}, {}}, {{1, Mixed}}},
        {"first item has none", {{}, {1}}, {{1, Mixed}}},
        {"nothing anywhere", {{}, {}}, {}},
        {"a duplicate counts once", {{3, 3}, {4}}, {{3, Mixed}, {4, Mixed}}},
        {"three of three", {{5}, {5, 6}, {6, 5}}, {{5, Checked}, {6, Mixed}}},
        {"empty selection", {}, {}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(CountCategoryChecks(C.Items), C.Expected);
    }
}

TEST_F(FormMainCore, FolderTreeFollowsTheBrowsedFolder)
{
    MakePictures(1);
    ASSERT_TRUE(QDir().mkpath(Pics() + "deeper/still"));
    auto W = Make(PathOption(Pics() + "deeper/still"));
    W->show();
    auto* Model = static_cast<QFileSystemModel*>(W->FolderTree()->model());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Model->filePath(W->FolderTree()->currentIndex()) == Pics() + "deeper/still"; }, 5000))
        << Model->filePath(W->FolderTree()->currentIndex()).toStdString();
    EXPECT_TRUE(W->FolderTree()->isExpanded(Model->index(Pics() + "deeper")));
    // A click on a folder in the tree opens it.
    const QModelIndex Pictures = Model->index(Tmp.path() + "/pics");
    ASSERT_TRUE(Pictures.isValid());
    W->FolderTree()->scrollTo(Pictures);
    // The part of the row in sight: the tree scrolls sideways, so a row can reach past its edge.
    const QRect R = W->FolderTree()->visualRect(Pictures).intersected(W->FolderTree()->viewport()->rect());
    ASSERT_FALSE(R.isEmpty());
    QTest::mouseClick(W->FolderTree()->viewport(), Qt::LeftButton, {}, R.center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return W->Core()->OpenFolder().CurrentFolder() == Pics(); }, 5000))
        << W->Core()->OpenFolder().CurrentFolder().toStdString();
}

// A deep path, through a hidden folder (the tree lists none of its own), is walked a level at a
// time as the tree lists them, and ends on the folder with every level on the way expanded.
TEST_F(FormMainCore, FolderTreeFollowsADeepPathThroughAHiddenFolder)
{
    MakePictures(1);
    QString Deep = Pics() + ".hidden";
    for (int I = 0; I < 150; ++I)
        Deep += "/d";
    ASSERT_TRUE(QDir().mkpath(Deep));
    auto W = Make(PathOption(Deep));
    W->show();
    auto* Model = static_cast<QFileSystemModel*>(W->FolderTree()->model());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Model->filePath(W->FolderTree()->currentIndex()) == Deep; }, 60000))
        << Model->filePath(W->FolderTree()->currentIndex()).toStdString();
    int Collapsed = 0;
    for (QModelIndex I = W->FolderTree()->currentIndex().parent(); I.isValid(); I = I.parent())
        Collapsed += !W->FolderTree()->isExpanded(I);
    EXPECT_EQ(Collapsed, 0);
}

TEST_F(FormMainCore, ACloseInsideALoadWaitsForTheLoadToReturn)
{
    MakePictures(3);
    auto W = Make();
    W->show();
    TVireldo* Core = W->Core();
    bool Asked = false;
    bool CoreAliveAfterAsking = false;
    TCoreTestHooks(*Core).SetLoadStateTrace([&](int State) {
        if (State == lsReading && !Asked) {
            Asked = true;
            W->close();
            CoreAliveAfterAsking = W->Core() == Core && W->isEnabled();
        }
    });
    W->BrowseTo(Pics(), false);
    EXPECT_TRUE(Asked);
    EXPECT_TRUE(CoreAliveAfterAsking);
    ASSERT_TRUE(QTest::qWaitFor([&] { return W->Core() == nullptr; }, ScanTimeoutMs));
    EXPECT_FALSE(W->isVisible());
    EXPECT_TRUE(QFileInfo(Dir() + "data/Vireldo.ini").isFile());
}

TEST_F(FormMainCore, TheGridIsPaintedByTheCoreAndTakesClicksAndScrolling)
{
    MakePictures(30, 120, 90);
    auto W = Make(PathOption(Pics()));
    ASSERT_TRUE(ShowAndWait(*W));
    TVireldo& C = *W->Core();
    TPaintBox32* Box = W->ThumbsBox();
    // Painted: the layout exists and the buffer is the pane's size.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return C.Grid().Layout().Columns() > 0 && C.Grid().Layout().VisibleCells() > 0; }, 5000));
    ASSERT_EQ(Box->Buffer().Width(), Box->width());
    ASSERT_EQ(Box->Buffer().Height(), Box->height());
    // The scroll bar covers every row, a page at a time.
    const int Rows = (30 + C.Grid().Layout().Columns() - 1) / C.Grid().Layout().Columns();
    EXPECT_EQ(W->ScrollRange(), Rows);
    EXPECT_EQ(W->ScrollWindow(), (Box->height() - 1) / C.Grid().Layout().CellHeight());
    EXPECT_EQ(W->Scrollbar()->maximum(), std::max(0, Rows - W->ScrollWindow()));

    // A click on the second cell selects and focuses its item, and the window shows it.
    ASSERT_GT(C.Grid().Layout().Columns(), 1);
    QTest::mouseClick(
        Box, Qt::LeftButton, {},
        QPoint(C.Grid().Layout().CellWidth() + C.Grid().Layout().CellWidth() / 2, C.Grid().Layout().CellHeight() / 2));
    ASSERT_NE(C.Selection().Focused(), nullptr);
    EXPECT_EQ(C.Selection().Focused(), C.VisibleItems[1]);
    EXPECT_EQ(Panel(*W, 4), "30 images (1 selected)");
    EXPECT_EQ(W->windowTitle(), C.Selection().Focused()->Name + " - Vireldo");
    // The preview shows the focused image itself, decoded at its own size (it fits the screen),
    // not its thumbnail.
    EXPECT_EQ(W->PreviewView()->Bitmap().Width(), C.Selection().Focused()->Width);
    EXPECT_EQ(W->PreviewView()->Bitmap().Height(), C.Selection().Focused()->Height);

    // Moving the scroll bar moves the grid's top row.
    if (W->Scrollbar()->maximum() > 0) {
        W->Scrollbar()->setValue(1);
        EXPECT_EQ(C.Grid().TopRow(), 1);
    }
    // The keys move the focus.
    QTest::keyClick(Box, Qt::Key_Right);
    EXPECT_EQ(C.Selection().Focused(), C.VisibleItems[2]);
}

// While a folder loads the list grows every step: the scroll bar takes at most one new range per
// few hundred milliseconds, the newest one, and the end of the scan shows the whole list at once.
// Outside a load it follows every change.
TEST_F(FormMainCore, TheScrollBarFollowsALoadAtItsOwnPace)
{
    MakePictures(30, 120, 90);
    auto W = Make(PathOption(Pics()));
    ASSERT_TRUE(ShowAndWait(*W));
    TVireldo& C = *W->Core();
    ASSERT_TRUE(QTest::qWaitFor([&] { return C.Grid().Layout().Columns() > 0; }, 5000));
    const int Columns = C.Grid().Layout().Columns();
    auto Rows = [&](int Count) { return (Count + Columns - 1) / Columns; };
    // Keeps the first Count visible items in the view, which tells the window of the new list.
    auto Keep = [&](int Count) {
        std::set<const TImageItem*> Kept(C.VisibleItems.begin(), C.VisibleItems.begin() + Count);
        C.Filters().ShowOnlyWhere([&](const TImageItem& Item) { return Kept.count(&Item) > 0; });
    };
    ASSERT_GT(Rows(30), Rows(20));
    ASSERT_GT(Rows(20), Rows(10));

    C.SetLoadState(lsBusy);
    Keep(20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return W->ScrollRange() == Rows(20); }, 2000));
    // Right after a change the next ones wait for their turn; the newest is the one shown.
    Keep(15);
    Keep(10);
    EXPECT_EQ(W->ScrollRange(), Rows(20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return W->ScrollRange() == Rows(10); }, 2000));
    EXPECT_EQ(W->Scrollbar()->maximum(), std::max(0, Rows(10) - W->ScrollWindow()));

    // A change still waiting when the scan ends shows at once.
    C.Filters().ShowAllItems();
    EXPECT_EQ(W->ScrollRange(), Rows(10));
    W->OnScanFinished(true);
    EXPECT_EQ(W->ScrollRange(), Rows(30));

    // Outside a load every change shows at once.
    C.SetLoadState(lsIdle);
    Keep(20);
    EXPECT_EQ(W->ScrollRange(), Rows(20));
    Keep(10);
    EXPECT_EQ(W->ScrollRange(), Rows(10));
}

// The preview draws the focused image itself: a picture larger than its thumbnail arrives whole,
// and a file that no longer decodes asks whether to drop the item, which a No keeps.
TEST_F(FormMainCore, PreviewShowsTheFocusedImageAndAsksAboutABrokenOne)
{
    MakeImage(Pics() + "big.jpg", 640, 480, 3, "JPEG");
    MakeImage(Pics() + "gone.png", 200, 150, 5, "PNG");
    auto W = Make(PathOption(Pics()));
    ASSERT_TRUE(ShowAndWait(*W));
    TVireldo& C = *W->Core();
    ASSERT_EQ(C.VisibleItems.size(), 2u);
    const int Big = C.VisibleItems[0]->Name == "big.jpg" ? 0 : 1;

    C.Selection().SelectIndex(Big, true, false);
    // Decoded on the loader's worker, shown once it is back.
    ASSERT_TRUE(C.Preview().WaitLoaded());
    ASSERT_NE(C.Selection().Focused()->Thumbnail, nullptr);
    ASSERT_LT(C.Selection().Focused()->Thumbnail->Width(), 640);
    const TBitmap32& Shown = W->PreviewView()->Bitmap();
    EXPECT_EQ(Shown.Width(), 640);
    EXPECT_EQ(Shown.Height(), 480);
    // The white mark of the picture at its place (left 3, top 3, a quarter of the size).
    const TColor32 Mark = Shown.PixelS(3 + 80, 3 + 60);
    for (int Shift : {0, 8, 16})
        EXPECT_GT((Mark >> Shift) & 0xFF, 0xE0u) << std::hex << Mark;
    EXPECT_TRUE(Prompter.Prompts.empty());

    // The other file is damaged behind the catalogue's back.
    const TImageItem* Gone = C.VisibleItems[size_t(1 - Big)];
    ASSERT_TRUE(QFile::resize(Gone->FileName, 40));
    Prompter.MessageAnswers.push_back(TMsgResult::No);
    C.Selection().SelectIndex(1 - Big, true, false);
    ASSERT_TRUE(C.Preview().WaitLoaded());
    ASSERT_EQ(Prompter.Count("message"), 1);
    EXPECT_TRUE(Prompter.Prompts[0].Text.contains("Remove it from database?"));
    EXPECT_EQ(C.VisibleItems.size(), 2u);
    EXPECT_EQ(C.Selection().Focused(), Gone);
}

TEST_F(FormMainCore, TabletSettingsEnlargeTheControls)
{
    struct TCase {
        const char* Ini;
        bool Enlarged;
    };
    for (const TCase& Case : {TCase{"[Tablet]\nEnlarge=0\n", false}, TCase{"[Tablet]\nEnlarge=1\n", true}}) {
        SCOPED_TRACE(Case.Ini);
        WriteFile(Dir() + "data/Vireldo.ini", Case.Ini);
        auto W = Make();
        ASSERT_FALSE(W->StartFailed());
        EXPECT_EQ(W->Scrollbar()->width() == 30, Case.Enlarged);
        EXPECT_EQ(W->Menu("tbSort")->menuAction()->text(), Case.Enlarged ? "  Sort  " : "Sort ");
        EXPECT_EQ(W->tbGo->text(), Case.Enlarged ? "   Go   " : "Go");
        EXPECT_EQ(W->font().pointSize() == 14, Case.Enlarged);
    }
}

TEST_F(FormMainCore, GroupsMenuFollowsTheSortGroupsAndSelectsAGroup)
{
    MakePictures(7); // 4 PNG, 3 JPEG
    auto W = Make(PathOption(Pics()));
    ASSERT_TRUE(ShowAndWait(*W));
    TVireldo& C = *W->Core();
    QMenu* Groups = W->Menu("tbGroups");
    W->findChild<QAction*>(QStringLiteral("tbSort_FileExt"))->trigger();
    ASSERT_EQ(C.Sorting().Groups().size(), 2u);
    ASSERT_TRUE(Groups->menuAction()->isVisible());
    const QList<QAction*> Items = Groups->actions();
    ASSERT_EQ(Items.size(), 2);
    EXPECT_EQ(Items[0]->text(), C.Sorting().Groups()[0]->Caption);
    EXPECT_EQ(Items[1]->text(), C.Sorting().Groups()[1]->Caption);

    // The last group: from its first item to the end of the list, its first item focused.
    Items[1]->trigger();
    const TImageItem* First = C.Sorting().Groups()[1]->FirstItem;
    ASSERT_NE(First, nullptr);
    EXPECT_EQ(C.Selection().Focused(), First);
    const int Start = int(std::find(C.VisibleItems.begin(), C.VisibleItems.end(), First) - C.VisibleItems.begin());
    EXPECT_EQ(int(C.Selection().Items().size()), int(C.VisibleItems.size()) - Start);
    for (const TImageItem* Item : C.Selection().Items())
        EXPECT_EQ(QFileInfo(Item->Name).suffix(), QFileInfo(First->Name).suffix());
    EXPECT_EQ(Panel(*W, 4), QStringLiteral("7 images (%1 selected)").arg(C.Selection().Items().size()));

    // A mode without groups hides the menu.
    W->findChild<QAction*>(QStringLiteral("tbSort_Custom_fssort"))->trigger();
    EXPECT_TRUE(C.Sorting().Groups().empty());
    EXPECT_FALSE(Groups->menuAction()->isVisible());
}

TEST_F(FormMainCore, CategoryMarksFollowTheSelection)
{
    MakePictures(3);
    auto W = Make(PathOption(Pics()));
    ASSERT_TRUE(ShowAndWait(*W));
    TVireldo& C = *W->Core();
    C.Workers().FlushThumbnailSaves();
    const TImageItem* A = C.VisibleItems[0];
    const TImageItem* B = C.VisibleItems[1];
    ASSERT_GT(A->ImageID, 0);
    ASSERT_GT(B->ImageID, 0);
    // A carries Five and Six, B only Six, the third item nothing.
    const int Five = C.Db->AddCategory("Five", -1, 0).Value();
    const int Six = C.Db->AddCategory("Six", -1, 1).Value();
    ASSERT_GT(Five, 0);
    ASSERT_GT(Six, 0);
    for (auto [Item, Tag] : {std::pair{A, Five}, {A, Six}, {B, Six}}) {
        TSQLiteStatement St = MainDB(*C.Db).Prepare("INSERT INTO TagsTree (ImageID, TagID) VALUES (?, ?)");
        St.BindInt(1, Item->ImageID).BindInt(2, Tag);
        St.Execute();
    }
    for (const TImageItem* Item : C.VisibleItems) {
        TCoreTestHooks(C).Writable(Item)->CategoriesNotLoaded = true;
        TCoreTestHooks(C).Writable(Item)->HasCategories = Item == A || Item == B;
    }
    using enum TCategoryCheck;
    using TMarks = std::unordered_map<int, TCategoryCheck>;
    C.Selection().SelectIndex(0, true, false);
    EXPECT_EQ(W->CategoryChecks(), (TMarks{{Five, Checked}, {Six, Checked}}));
    C.Selection().SelectIndex(1, false, false);
    ASSERT_EQ(C.Selection().Items().size(), 2u);
    EXPECT_EQ(W->CategoryChecks(), (TMarks{{Five, Mixed}, {Six, Checked}}));
    // An item without categories in the selection leaves nothing fully checked.
    C.Selection().SelectIndex(2, false, false);
    ASSERT_EQ(C.Selection().Items().size(), 3u);
    EXPECT_EQ(W->CategoryChecks(), (TMarks{{Five, Mixed}, {Six, Mixed}}));
    C.Selection().SelectIndex(-1, true, false);
    EXPECT_TRUE(W->CategoryChecks().empty());
}

TEST_F(FormMainCore, ProgressAndScrollBarUpdatesPumpNoEvents)
{
    // Both run inside the core's handling of a worker's message: an event waiting in the queue
    // must still be waiting afterwards.
    auto W = Make();
    int Delivered = 0;
    QTimer::singleShot(0, W.get(), [&] { ++Delivered; });
    W->OnScanStart(10);
    EXPECT_TRUE(W->OnScanProgress(10, 5));
    TViewInfo View;
    View.Columns = 3;
    View.VisibleCount = 10;
    View.CellHeight = 50;
    W->UpdateScrollbar(View);
    W->OnListChanged(View);
    EXPECT_EQ(Delivered, 0);
    QTest::qWait(10);
    EXPECT_EQ(Delivered, 1);
}

// The start folder among many siblings: once the model has listed and sorted their levels, the
// tree shows the folder, not the top of the tree.
TEST_F(FormMainCore, FolderTreeScrollsToTheStartFolderAfterItsLevelsAreSorted)
{
    MakePictures(1);
    for (int I = 0; I < 200; ++I)
        ASSERT_TRUE(QDir().mkpath(Pics() + QStringLiteral("s%1").arg(I, 3, 10, QLatin1Char('0'))));
    const QString Start = Pics() + "s190";
    auto W = Make(PathOption(Start));
    W->resize(900, 500);
    W->show();
    QTreeView* Tree = W->FolderTree();
    auto* Model = static_cast<QFileSystemModel*>(Tree->model());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Model->filePath(Tree->currentIndex()) == Start; }, 30000));
    // Let the model finish listing and sorting every level on the way.
    QTest::qWait(1500);
    EXPECT_TRUE(Tree->viewport()->rect().intersects(Tree->visualRect(Tree->currentIndex())))
        << Tree->visualRect(Tree->currentIndex()).y() << " in a viewport of " << Tree->viewport()->height();
}

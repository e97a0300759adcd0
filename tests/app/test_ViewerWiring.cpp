// The forms together: the viewer opened from the grid (Enter, a double click on an image, the
// middle button, -f after the first scan), keys of the main window handed to the viewer in viewer
// mode, the grid keys through the core, and the shut-down with the viewer open.
#include "AssembledProgram.h"
#include "Forms.h"
#include "Seams.h"
#include "TApplication.h"
#include "TFakeDesktop.h"
#include "TFakePrompter.h"
#include "TModalAnswers.h"
#include "TPaintBox32.h"
#include "vdFolderWatch.h"
#include "vdImageItem.h"
#include "vdImageLoader.h"
#include "vdMemoryCache.h"
#include "vdPreviewLoader.h"
#include "vdThumbPainter.h"
#include "vdVireldo.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

class ViewerWiring : public AssembledProgram {
protected:
    void SetUp() override
    {
        AssembledProgram::SetUp();
        WritePictures("pics", 6, "jpg", {320, 240}, 0,
                      [](QPainter& P, int I) { P.fillRect(20 + I * 10, 30, 80, 60, Qt::white); });
    }

    QString Pics() const { return Folder("pics"); }

    // The forms on Path, shown, after the first scan has ended with every image listed.
    bool Start(const QString& Path, bool OpenViewer = false)
    {
        return AssembledProgram::Start(Path, 6, [&](TFMainStart& S) { S.Options.OptOpenViewer = OpenViewer; }) &&
               Forms.FViewer;
    }

    TFViewer& Viewer() { return *Forms.FViewer; }
    TPaintBox32* Grid() { return Forms.FMain->ThumbsBox(); }

    // The first point of the Index-th cell whose hit part is Part.
    std::optional<QPoint> PointOn(int Index, uint8_t Part)
    {
        TVireldo& C = Core();
        const TImageItem* Item = C.VisibleItems[size_t(Index)];
        for (int Y = 0; Y < Grid()->height(); ++Y)
            for (int X = 0; X < Grid()->width(); ++X)
                if (C.Grid().CellIndexAt(X, Y) == Index && C.Grid().HitPart(Item, X, Y, true) == Part)
                    return QPoint(X, Y);
        return std::nullopt;
    }

    // The viewer is on screen in viewer mode with Item.
    void ExpectViewerShows(const TImageItem* Item)
    {
        EXPECT_TRUE(Viewer().isVisible());
        EXPECT_TRUE(Core().ViewerMode);
        EXPECT_EQ(Core().Selection().Focused(), Item);
        EXPECT_EQ(Viewer().FileNameLabel()->text(), Item->Name);
    }
};

} // namespace

TEST_F(ViewerWiring, EnterOpensTheViewerOnTheFocusedItemAndEscapeClosesIt)
{
    ASSERT_TRUE(Start(Pics()));
    TVireldo& C = Core();
    ASSERT_FALSE(Viewer().isVisible());
    C.Selection().SelectIndex(2, true, false);
    const TImageItem* Item = C.VisibleItems[2];
    Grid()->setFocus();

    QTest::keyClick(Grid(), Qt::Key_Return);
    ExpectViewerShows(Item);
    // The viewer's own keys: Escape closes it and the grid keeps the item focused.
    QTest::keyClick(&Viewer(), Qt::Key_Escape);
    EXPECT_FALSE(Viewer().isVisible());
    EXPECT_FALSE(C.ViewerMode);
    EXPECT_EQ(C.Selection().Focused(), Item);

    // The keypad's Enter too; a second Enter that reaches the main window closes the viewer.
    QTest::keyClick(Grid(), Qt::Key_Enter, Qt::KeypadModifier);
    ExpectViewerShows(Item);
    QTest::keyClick(Grid(), Qt::Key_Return);
    EXPECT_FALSE(Viewer().isVisible());
    EXPECT_FALSE(C.ViewerMode);
    EXPECT_TRUE(Prompter.Prompts.empty());
}

TEST_F(ViewerWiring, NothingFocusedOpensNothing)
{
    ASSERT_TRUE(Start(Pics()));
    Core().Selection().SelectIndex(-1, true, false);
    ASSERT_EQ(Core().Selection().Focused(), nullptr);
    QTest::keyClick(Grid(), Qt::Key_Return);
    EXPECT_FALSE(Viewer().isVisible());
    EXPECT_FALSE(Core().ViewerMode);
}

TEST_F(ViewerWiring, InViewerModeTheMainWindowsKeysGoToTheViewer)
{
    ASSERT_TRUE(Start(Pics()));
    TVireldo& C = Core();
    C.Selection().SelectIndex(1, true, false);
    int Key = Qt::Key_Return;
    Forms.FMain->HandleThumbKey(Key, 0);
    EXPECT_EQ(Key, 0);
    ExpectViewerShows(C.VisibleItems[1]);

    // An arrow browses in the viewer (through its key map, not the grid's own handling).
    QTest::keyClick(Grid(), Qt::Key_Right);
    ExpectViewerShows(C.VisibleItems[2]);
    // Escape means nothing to the grid: only the viewer closes on it.
    QTest::keyClick(Grid(), Qt::Key_Escape);
    EXPECT_FALSE(Viewer().isVisible());
    EXPECT_FALSE(C.ViewerMode);
    EXPECT_EQ(C.Selection().Focused(), C.VisibleItems[2]);
    // Out of viewer mode Escape stays with the window.
    QTest::keyClick(Grid(), Qt::Key_Escape);
    EXPECT_FALSE(Viewer().isVisible());
}

TEST_F(ViewerWiring, DoubleClickOnTheImageOpensTheViewerButNotOnTheCaption)
{
    ASSERT_TRUE(Start(Pics()));
    TVireldo& C = Core();
    const int Index = std::min(3, int(C.VisibleItems.size()) - 1);
    const auto Caption = PointOn(Index, hpCaption);
    const auto Image = PointOn(Index, hpImage);
    ASSERT_TRUE(Image.has_value());
    ASSERT_TRUE(Caption.has_value());

    // The caption opens the rename dialog on its image instead.
    TModalAnswers Dialogs(*Forms.FMain);
    Dialogs.Rename(std::nullopt);
    QTest::mouseDClick(Grid(), Qt::LeftButton, {}, *Caption);
    EXPECT_EQ(C.Selection().Focused(), C.VisibleItems[size_t(Index)]);
    EXPECT_FALSE(Viewer().isVisible());
    EXPECT_FALSE(C.ViewerMode);
    ASSERT_EQ(Dialogs.Count("Rename File"), 1);
    EXPECT_EQ(Dialogs.Seen.back().Shown, C.VisibleItems[size_t(Index)]->Name);
    QTest::mouseDClick(Grid(), Qt::LeftButton, {}, *Image);
    ExpectViewerShows(C.VisibleItems[size_t(Index)]);
    Viewer().CloseViewer();
    EXPECT_FALSE(C.ViewerMode);

    // The middle button opens it on whatever part it hit.
    const auto Other = PointOn(0, hpImage);
    ASSERT_TRUE(Other.has_value());
    QTest::mouseClick(Grid(), Qt::MiddleButton, {}, *Other);
    ExpectViewerShows(C.VisibleItems[0]);
}

// The wheel over the open viewer shows the next or previous picture straight through the core,
// with Shift within the selection; the main window's keys are not involved.
TEST_F(ViewerWiring, TheWheelOverTheViewerBrowses)
{
    ASSERT_TRUE(Start(Pics()));
    TVireldo& C = Core();
    TCoreSettings Settings = C.CoreSettings();
    Settings.Viewer.Wraparound = false;
    C.ApplySettings(Settings);
    C.Selection().SetSelection({C.VisibleItems[1], C.VisibleItems[4]});
    C.Selection().SetFocusMark(1);
    Grid()->setFocus();
    QTest::keyClick(Grid(), Qt::Key_Return);
    ASSERT_TRUE(Viewer().isVisible());
    auto Turn = [&](int Delta, Qt::KeyboardModifiers Mods) {
        const QPoint P(Viewer().width() / 2, Viewer().height() / 2);
        QWheelEvent E(P, Viewer().mapToGlobal(P), QPoint(), QPoint(0, Delta), Qt::NoButton, Mods,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&Viewer(), &E);
    };
    struct Step {
        int Delta;
        Qt::KeyboardModifiers Mods;
        int Expect;
    } Steps[] = {
        {-120, Qt::ShiftModifier, 4}, // towards the user: the next selected picture
        {-120, Qt::NoModifier, 5},    // the next picture
        {120, Qt::NoModifier, 4},     // away: the previous one
        {120, Qt::ShiftModifier, 1},  // the previous selected picture
        {120, Qt::NoModifier, 0},
        {120, Qt::NoModifier, 0},     // no wrap-around: the first stays
    };
    for (const Step& S : Steps) {
        Turn(S.Delta, S.Mods);
        EXPECT_EQ(C.Selection().FocusIndex(), S.Expect) << S.Delta << " " << int(S.Mods);
        ExpectViewerShows(C.VisibleItems[size_t(S.Expect)]);
    }
}

TEST_F(ViewerWiring, GridKeysGoThroughTheCore)
{
    ASSERT_TRUE(Start(Pics()));
    TVireldo& C = Core();
    C.Selection().SelectIndex(0, true, false);
    Grid()->setFocus();
    QTest::keyClick(Grid(), Qt::Key_End);
    EXPECT_EQ(C.Selection().Focused(), C.VisibleItems.back());
    // Space tags the selection: a key only the core's map knows.
    const TImageItem* Last = C.VisibleItems.back();
    const bool Was = Last->Tagged;
    QTest::keyClick(Grid(), Qt::Key_Space);
    EXPECT_NE(Last->Tagged, Was);
    QTest::keyClick(Grid(), Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(C.Selection().Focused(), C.VisibleItems.front());
    EXPECT_EQ(C.Selection().Items().size(), C.VisibleItems.size());
    EXPECT_FALSE(Viewer().isVisible());
}

TEST_F(ViewerWiring, OpenViewerOptionOpensTheFileAfterTheScan)
{
    ASSERT_TRUE(Start(Pics() + QStringLiteral("img4.jpg"), true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Viewer().isVisible(); }, 5000));
    TVireldo& C = Core();
    ASSERT_NE(C.Selection().Focused(), nullptr);
    EXPECT_EQ(C.Selection().Focused()->Name, QStringLiteral("img4.jpg"));
    ExpectViewerShows(C.Selection().Focused());
    EXPECT_TRUE(Prompter.Prompts.empty());
}

// A picture cut short after the scan: the preview's question and the viewer's box give the
// decoder's own words.
TEST_F(ViewerWiring, ADamagedPictureSaysWhatTheDecoderFoundInThePreviewAndTheViewer)
{
    ASSERT_TRUE(Start(Pics()));
    TVireldo& C = Core();
    // Only the decodes are to find the file changed: the watch would take it out of the view.
    C.FolderWatch().StopWatching();
    const int Index = int(std::find_if(C.VisibleItems.begin(), C.VisibleItems.end(),
                                       [](const TImageItem* I) { return I->Name == "img2.jpg"; }) -
                          C.VisibleItems.begin());
    ASSERT_LT(Index, int(C.VisibleItems.size()));
    const TImageItem* Item = C.VisibleItems[size_t(Index)];
    {
        QFile File(Item->FileName);
        ASSERT_TRUE(File.open(QIODevice::ReadWrite));
        ASSERT_TRUE(File.resize(File.size() / 3));
    }
    const QString Decoder = QStringLiteral("Premature end of JPEG file");

    Prompter.MessageAnswers.push_back(TMsgResult::No);
    C.Selection().SelectIndex(Index, true, false);
    ASSERT_TRUE(C.Preview().WaitLoaded());
    ASSERT_EQ(Prompter.Prompts.size(), 1u);
    EXPECT_EQ(Prompter.Prompts[0].Caption, "Load error: " + Item->FileName);
    EXPECT_EQ(Prompter.Prompts[0].Text, "An error occurred trying to load the selected image.\r\n" + Decoder +
                                            "\r\nRemove it from database?");
    ASSERT_EQ(C.Selection().Focused(), Item);

    // The viewer's no-picture screen: its text, the file, and what the decoder found.
    Grid()->setFocus();
    QTest::keyClick(Grid(), Qt::Key_Return);
    ExpectViewerShows(Item);
    ASSERT_TRUE(C.Preview().WaitLoaded());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Viewer().LoadError().isEmpty(); }, 5000));
    EXPECT_EQ(Viewer().LoadError(), Decoder);
    EXPECT_EQ(Viewer().grab().toImage().pixelColor(5, 5), QColor(128, 0, 0));
    EXPECT_EQ(Prompter.Prompts.size(), 1u);
    // The next picture shows and the cause goes with the failure.
    QTest::keyClick(&Viewer(), Qt::Key_Right);
    ASSERT_TRUE(C.Preview().WaitLoaded());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Viewer().Loading(); }, 5000));
    EXPECT_TRUE(Viewer().LoadError().isEmpty());
    QTest::keyClick(&Viewer(), Qt::Key_Escape);
}

// -f on a file cut short before the start: it stays out of the view, and the box says why.
TEST_F(ViewerWiring, OpenViewerOptionOnADamagedFileSaysWhatTheDecoderFound)
{
    {
        QFile File(Pics() + "img4.jpg");
        ASSERT_TRUE(File.open(QIODevice::ReadWrite));
        ASSERT_TRUE(File.resize(File.size() / 3));
    }
    ASSERT_TRUE(AssembledProgram::Start(Pics() + "img4.jpg", 5,
                                        [](TFMainStart& S) { S.Options.OptOpenViewer = true; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Prompter.Prompts.empty(); }, ScanTimeoutMs));
    EXPECT_FALSE(Viewer().isVisible());
    EXPECT_TRUE(Core().Unreadable.contains("img4.jpg"));
    ASSERT_EQ(Prompter.Prompts.size(), 1u);
    EXPECT_EQ(Prompter.Prompts[0].Text, "Failed to load img4.jpg!\n\nPremature end of JPEG file");
    EXPECT_EQ(Prompter.Prompts[0].Icon, TMsgIcon::Error);
}

// Counts the times a widget is shown.
class ShowCounter : public QObject {
public:
    explicit ShowCounter(QWidget* W) { W->installEventFilter(this); }
    int Shows = 0;

protected:
    bool eventFilter(QObject*, QEvent* E) override
    {
        if (E->type() == QEvent::Show)
            ++Shows;
        return false;
    }
};

// The file of -f opens the viewer once: neither a later scan of its folder (a refresh, a
// changed file the watch reports) nor one while the viewer is open opens it again.
TEST_F(ViewerWiring, TheCommandLineFileOpensTheViewerOnceWhateverScansFollow)
{
    ASSERT_TRUE(Start(Pics() + QStringLiteral("img4.jpg"), true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Viewer().isVisible(); }, 5000));
    ShowCounter Shows(&Viewer());
    TVireldo& C = Core();
    int Scans = 0;
    auto Own = C.Events().OnScanFinished;
    C.Events().OnScanFinished = [&, Own] {
        Own();
        ++Scans;
    };

    // A scan while the viewer is open leaves it as it is, on the same picture.
    Forms.FMain->BrowseTo(Pics(), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Scans == 1 && C.LoadState() == lsIdle; }, ScanTimeoutMs));
    ASSERT_NE(C.Selection().Focused(), nullptr);
    ExpectViewerShows(C.Selection().Focused());
    EXPECT_EQ(C.Selection().Focused()->Name, QStringLiteral("img4.jpg"));

    // Closed with Escape, it stays closed through a refresh ...
    QTest::keyClick(&Viewer(), Qt::Key_Escape);
    ASSERT_FALSE(Viewer().isVisible());
    Forms.FMain->BrowseTo(Pics(), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Scans == 2 && C.LoadState() == lsIdle; }, ScanTimeoutMs));
    EXPECT_FALSE(Viewer().isVisible());

    // ... and through the new thumbnail of a picture changed behind the program's back, which
    // the workers make while the view stays as it is. The new picture is put in place whole, as
    // a saving program does: a Preview decode of a file half written would fail.
    WritePicture("staging", QStringLiteral("img4.jpg"), {321, 239}, 2);
    ASSERT_EQ(std::rename(QFile::encodeName(Folder("staging") + QStringLiteral("img4.jpg")).constData(),
                          QFile::encodeName(Pics() + QStringLiteral("img4.jpg")).constData()),
              0);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const TImageItem* Item = C.ViewItems().FindViewItem(CatalogueForm(Pics() + QStringLiteral("img4.jpg")));
            return Item && Item->Width == 321 && C.LoadState() == lsIdle;
        },
        ScanTimeoutMs));
    QTest::qWait(50);
    EXPECT_FALSE(Viewer().isVisible());
    EXPECT_FALSE(C.ViewerMode);
    EXPECT_EQ(Shows.Shows, 0);
    EXPECT_TRUE(Prompter.Prompts.empty());
}

// A file of -f that its folder's scan does not list (it does not decode yet) waits for the next
// scan of that folder, never for a scan of another folder that has a file of the same name.
TEST_F(ViewerWiring, TheCommandLineFileBelongsToItsFolder)
{
    const QString Other = Tmp.path() + QStringLiteral("/other/");
    ASSERT_TRUE(QDir().mkpath(Other));
    ASSERT_TRUE(QFile::copy(Pics() + QStringLiteral("img0.jpg"), Other + QStringLiteral("late.jpg")));
    {
        QFile F(Pics() + QStringLiteral("late.jpg"));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("x");
    }
    ASSERT_TRUE(Start(Pics() + QStringLiteral("late.jpg"), true));
    TVireldo& C = Core();
    int Scans = 0;
    auto Own = C.Events().OnScanFinished;
    C.Events().OnScanFinished = [&, Own] {
        Own();
        ++Scans;
    };
    EXPECT_FALSE(Viewer().isVisible());

    Forms.FMain->BrowseTo(Other, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Scans == 1 && C.LoadState() == lsIdle; }, ScanTimeoutMs));
    ASSERT_EQ(C.VisibleItems.size(), 1u);
    QTest::qWait(50);
    EXPECT_FALSE(Viewer().isVisible()) << "a file of the same name in another folder";
    EXPECT_FALSE(C.ViewerMode);
}

TEST_F(ViewerWiring, ClosingTheMainWindowWithTheViewerOpenFreesTheViewerFirst)
{
    ASSERT_TRUE(Start(Pics()));
    Core().Selection().SelectIndex(0, true, false);
    QTest::keyClick(Grid(), Qt::Key_Return);
    ASSERT_TRUE(Viewer().isVisible());
    QPointer<TFViewer> V = Forms.FViewer;
    EXPECT_TRUE(Forms.FMain->close());
    EXPECT_TRUE(V.isNull());
    EXPECT_EQ(Forms.FMain->Core(), nullptr);
}

// The viewer's file commands in the assembled program: Delete, F2, C and M, and the hover
// toolbar's Rename, Copy, Move and Trash reach the file operations, with the disk and the view
// changed as they say.
// Whatever shows a still picture, the Preview, the canvas viewer and the software viewer, has
// it decoded by the core's loader on its worker, never on the window's thread: each picture
// arrives through a new load delivered from there.
TEST_F(ViewerWiring, PicturesAreDecodedOnTheLoadersWorkerForThePreviewAndBothViewers)
{
    WritePicture("kinds", QStringLiteral("a.jpg"), {320, 240}, 1);
    WritePicture("kinds", QStringLiteral("b.png"), {300, 200}, 2);
    WritePicture("kinds", QStringLiteral("c.bmp"), {280, 210}, 3);
    ASSERT_TRUE(AssembledProgram::Start(Folder("kinds"), 3));
    ASSERT_TRUE(Forms.FViewer);
    TVireldo& C = Core();
    TImageLoader& Loader = C.Preview().Loader();
    ASSERT_NE(Loader.WorkerId(), std::this_thread::get_id());
    // The picture on show came from a load asked for after Before, decoded on the worker.
    auto ExpectDecodedOnTheWorker = [&](uint64_t Before, const char* Where, int Index) {
        ASSERT_TRUE(C.Preview().WaitLoaded(20000)) << Where << " " << Index;
        EXPECT_GT(Loader.Current(), Before) << Where << " " << Index;
        EXPECT_EQ(Loader.State(), TImageLoadState::Loaded) << Where << " " << Index;
        EXPECT_EQ(Loader.LastDecodedOn(), Loader.WorkerId()) << Where << " " << Index;
    };

    for (int I = 0; I < 3; ++I) {
        const uint64_t Before = Loader.Current();
        C.Selection().SelectIndex(I, true, false);
        ExpectDecodedOnTheWorker(Before, "preview", I);
        ASSERT_NE(C.Preview().PreviewBitmap(), nullptr) << I;
        EXPECT_EQ(C.Preview().PreviewBitmap()->Width(), C.VisibleItems[size_t(I)]->Width) << I;
    }

    for (const bool Accelerated : {true, false}) {
        const char* Where = Accelerated ? "canvas viewer" : "software viewer";
        TCoreSettings Settings = C.CoreSettings();
        Settings.Acceleration.Enabled = Accelerated;
        C.ApplySettings(Settings);
        C.Selection().SelectIndex(0, true, false);
        (void)C.Preview().WaitLoaded(20000);
        uint64_t Before = Loader.Current();
        Forms.FMain->OpenFocusedInViewer();
        ASSERT_TRUE(Viewer().isVisible()) << Where;
        ASSERT_EQ(Viewer().Accelerated(), Accelerated);
        for (int I = 0; I < 3; ++I) {
            if (I > 0) {
                Before = Loader.Current();
                QTest::keyClick(&Viewer(), Qt::Key_Right);
            }
            ExpectDecodedOnTheWorker(Before, Where, I);
            const TImageItem* Item = C.VisibleItems[size_t(I)];
            EXPECT_EQ(C.Selection().Focused(), Item) << Where;
            if (Accelerated) {
                // The whole picture, not the thumbnail standing in for it.
                EXPECT_FALSE(Viewer().Display().Placeholder) << I;
                EXPECT_EQ(Viewer().Display().D2DBitmap.width(), Item->Width) << I;
            }
        }
        QTest::keyClick(&Viewer(), Qt::Key_Escape);
        ASSERT_FALSE(Viewer().isVisible()) << Where;
        // The memory cache would serve the second round without a decode.
        if (TMemoryCache* Cache = C.Preview().MemCache())
            for (const TImageItem* Item : C.VisibleItems)
                Cache->Remove(Item);
    }
}

class ViewerFileCommands : public ViewerWiring {
protected:
    void SetUp() override
    {
        ViewerWiring::SetUp();
        ASSERT_TRUE(QDir().mkpath(Target()));
    }
    QString Target() const { return Tmp.path() + QStringLiteral("/target/"); }

    // Opens the viewer on the Index-th image.
    const TImageItem* OpenOn(int Index)
    {
        TVireldo& C = Core();
        C.Selection().SelectIndex(Index, true, false);
        Forms.FMain->OpenFocusedInViewer();
        EXPECT_TRUE(Viewer().isVisible());
        return C.Selection().Focused();
    }
    QAction* ToolbarButton(const char* Name) { return Viewer().findChild<QAction*>(QLatin1String(Name)); }

    TFakeDesktop Desktop;
    TScopedSeams DesktopSeam{nullptr, &Desktop};
};

TEST_F(ViewerFileCommands, DeleteKeyAndTrashButtonSendTheShownImageToTheTrash)
{
    ASSERT_TRUE(Start(Pics()));
    TVireldo& C = Core();
    const TImageItem* Item = OpenOn(2);
    ASSERT_NE(Item, nullptr);
    const QString File = Item->FileName;
    Prompter.MessageAnswers = {TMsgResult::Yes};
    QTest::keyClick(&Viewer(), Qt::Key_Delete);
    ASSERT_EQ(Prompter.Count(QStringLiteral("message")), 1);
    EXPECT_EQ(Prompter.Prompts.back().Caption, QStringLiteral("File Deletion"));
    EXPECT_TRUE(Desktop.Calls.contains(QStringLiteral("trash ") + File));
    EXPECT_EQ(C.VisibleItems.size(), 5u);
    // The viewer goes on with the image that took its place.
    ASSERT_NE(C.Selection().Focused(), nullptr);
    EXPECT_EQ(C.Selection().Focused(), C.VisibleItems[2]);
    EXPECT_TRUE(Viewer().isVisible());

    // The toolbar's trash button runs the same action; No keeps the file.
    QAction* Trash = ToolbarButton("bDelete");
    ASSERT_NE(Trash, nullptr);
    Prompter.MessageAnswers = {TMsgResult::No};
    Trash->trigger();
    EXPECT_EQ(Prompter.Count(QStringLiteral("message")), 2);
    EXPECT_EQ(C.VisibleItems.size(), 5u);
    Prompter.MessageAnswers = {TMsgResult::Yes};
    const QString Second = C.Selection().Focused()->FileName;
    Trash->trigger();
    EXPECT_TRUE(Desktop.Calls.contains(QStringLiteral("trash ") + Second));
    EXPECT_EQ(C.VisibleItems.size(), 4u);
}

TEST_F(ViewerFileCommands, CAndMKeysAndTheirButtonsCopyAndMoveTheShownImage)
{
    ASSERT_TRUE(Start(Pics()));
    TVireldo& C = Core();
    const TImageItem* Item = OpenOn(1);
    ASSERT_NE(Item, nullptr);
    const QString Name = Item->Name;

    TModalAnswers Dialogs(*Forms.FMain);
    Dialogs.Target(Target());
    QTest::keyClick(&Viewer(), Qt::Key_C);
    ASSERT_EQ(Dialogs.Count("Copy To"), 1);
    EXPECT_TRUE(QFileInfo::exists(Target() + Name));
    EXPECT_TRUE(QFileInfo::exists(Pics() + Name));
    EXPECT_EQ(C.VisibleItems.size(), 6u);

    // M moves the shown image away; the viewer shows the one that took its place.
    C.Selection().SelectIndex(3, true, false);
    const QString Moved = C.Selection().Focused()->Name;
    Dialogs.Target(Target());
    QTest::keyClick(&Viewer(), Qt::Key_M);
    ASSERT_EQ(Dialogs.Count("Move To"), 1);
    EXPECT_TRUE(QFileInfo::exists(Target() + Moved));
    EXPECT_FALSE(QFileInfo::exists(Pics() + Moved));
    EXPECT_EQ(C.VisibleItems.size(), 5u);
    EXPECT_TRUE(Viewer().isVisible());
    ASSERT_NE(C.Selection().Focused(), nullptr);
    EXPECT_EQ(C.Selection().Focused(), C.VisibleItems[3]);

    // The toolbar's Copy and Move buttons ask the same way.
    const QString Third = C.Selection().Focused()->Name;
    QAction* Copy = ToolbarButton("SpTBXItem6");
    QAction* Move = ToolbarButton("SpTBXItem5");
    ASSERT_NE(Copy, nullptr);
    ASSERT_NE(Move, nullptr);
    const QString Other = Tmp.path() + QStringLiteral("/other/");
    ASSERT_TRUE(QDir().mkpath(Other));
    Dialogs.Target(Other);
    Copy->trigger();
    EXPECT_TRUE(QFileInfo::exists(Other + Third));
    Dialogs.Target(Target());
    Move->trigger();
    EXPECT_TRUE(QFileInfo::exists(Target() + Third));
    EXPECT_FALSE(QFileInfo::exists(Pics() + Third));
    EXPECT_EQ(C.VisibleItems.size(), 4u);
}

TEST_F(ViewerFileCommands, F2AndTheRenameButtonRenameTheShownImage)
{
    ASSERT_TRUE(Start(Pics()));
    TVireldo& C = Core();
    const TImageItem* Item = OpenOn(0);
    ASSERT_NE(Item, nullptr);
    const QString Old = Item->FileName;
    TModalAnswers Dialogs(*Forms.FMain);
    // The name box holds the name without its extension, the extension box the rest.
    Dialogs.RenameWith([](TFEditFilename& D) {
        EXPECT_EQ(D.eFilename->text(), QStringLiteral("img0"));
        EXPECT_EQ(D.eExtension->text(), QStringLiteral("jpg"));
        EXPECT_TRUE(D.bExtension->isHidden());
        D.eFilename->setText(QStringLiteral("renamed"));
        D.bOK->click();
    });
    QTest::keyClick(&Viewer(), Qt::Key_F2);
    ASSERT_EQ(Dialogs.Count("Rename File"), 1);
    EXPECT_TRUE(QFileInfo::exists(Pics() + QStringLiteral("renamed.jpg")));
    EXPECT_FALSE(QFileInfo::exists(Old));
    EXPECT_EQ(C.Selection().Focused()->Name, QStringLiteral("renamed.jpg"));
    // The viewer's labels name the file as it is now.
    EXPECT_EQ(Viewer().FileNameLabel()->text(), QStringLiteral("renamed.jpg"));
    EXPECT_EQ(Viewer().FileNameLabel()->toolTip(), Pics() + QStringLiteral("renamed.jpg"));

    QAction* Rename = ToolbarButton("bRename");
    ASSERT_NE(Rename, nullptr);
    Dialogs.Rename(QStringLiteral("again.jpg"));
    Rename->trigger();
    EXPECT_TRUE(QFileInfo::exists(Pics() + QStringLiteral("again.jpg")));
    EXPECT_EQ(C.Selection().Focused()->Name, QStringLiteral("again.jpg"));
    EXPECT_EQ(Viewer().FileNameLabel()->text(), QStringLiteral("again.jpg"));
    EXPECT_TRUE(Viewer().isVisible());
}

TEST_F(ViewerFileCommands, DialogsAskedForFromTheViewerOpenAboveIt)
{
    ASSERT_TRUE(Start(Pics()));
    // Each dialog the viewer's keys ask for, by its title, and whether it would stay on top.
    std::vector<std::pair<QString, bool>> Shown;
    Forms.FMain->Hooks.RunModal = [&Shown](QDialog& Dialog) {
        Shown.emplace_back(Dialog.windowTitle(), Dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        return int(QDialog::Rejected);
    };
    OpenOn(1);
    for (const Qt::Key Key : {Qt::Key_F2, Qt::Key_C, Qt::Key_M})
        QTest::keyClick(&Viewer(), Key);
    EXPECT_TRUE(Viewer().isVisible());
    // The grid's own dialogs stay where the window manager puts them.
    QTest::keyClick(&Viewer(), Qt::Key_Escape);
    ASSERT_FALSE(Viewer().isVisible());
    Forms.FMain->actFileRename->trigger();
    const std::vector<std::pair<QString, bool>> Expected = {
        {QStringLiteral("Rename File"), true},
        {QStringLiteral("Copy To"), true},
        {QStringLiteral("Move To"), true},
        {QStringLiteral("Rename File"), false},
    };
    EXPECT_EQ(Shown, Expected);
}

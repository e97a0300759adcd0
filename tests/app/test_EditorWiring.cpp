// The editor in the assembled program: opened by Ctrl+E, Shift+Enter, the toolbar's Edit button
// and -e after the first scan; the main window hidden and limited while it is shown; the editor
// following the focus; closing it brings the main window back; nothing focused opens nothing; a
// camera photo opened upright and saved with its camera data; the panels' slider labels; the Save
// As filter.
#include "AssembledProgram.h"
#include "ImageFiles.h"
#include "../imaging/photo_metadata_fixture.h"
#include "Form.Editor.FXForm.h"
#include "TLabeledScrollbar.h"
#include "Forms.h"
#include "vdBookmarks.h"
#include "vdFolderWatch.h"
#include "Seams.h"
#include "TApplication.h"
#include "TFakePrompter.h"
#include "TPaintBox32.h"
#include "vdImageItem.h"
#include "vdPreviewLoader.h"
#include "vdVireldo.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class EditorWiring : public AssembledProgram {
protected:
    void SetUp() override
    {
        AssembledProgram::SetUp();
        WritePictures("pics", 4, "png", {160, 120}, 40);
    }

    QString Pics() const { return Folder("pics"); }

    bool Start(const QString& Path, bool OpenEditor = false)
    {
        return AssembledProgram::Start(Path, 4, [&](TFMainStart& S) { S.Options.OptOpenEditor = OpenEditor; }) &&
               Forms.FEditor.Editor;
    }

    TFEditor& Editor() { return *Forms.FEditor.Editor; }
    QAction* Act(const char* Name) { return Forms.FMain->findChild<QAction*>(QLatin1String(Name)); }

    void ExpectEditing(const TImageItem* Item)
    {
        // The picture comes from the editor's worker.
        ASSERT_TRUE(Editor().WaitLoaded());
        EXPECT_EQ(Editor().LoadState(), TImageLoadState::Loaded);
        EXPECT_TRUE(Editor().isVisible());
        EXPECT_FALSE(Forms.FMain->isVisible());
        EXPECT_EQ(Editor().FileName, Item->FileName);
        EXPECT_EQ(Editor().GetWorkingBitmap().Width(), Item->Width);
    }
};

} // namespace

TEST_F(EditorWiring, CtrlEOpensTheFocusedImageAndTheMainWindowHidesAndIsLimited)
{
    ASSERT_TRUE(Start(Pics()));
    TVireldo& C = Core();
    C.Selection().SelectIndex(1, true, false);
    ASSERT_TRUE(Act("actFileEdit")->isEnabled());
    QTest::keyClick(Forms.FMain.get(), Qt::Key_E, Qt::ControlModifier);
    ExpectEditing(C.VisibleItems[1]);
    // Only copy, delete and show-in-file-manager stay usable in the main window.
    EXPECT_FALSE(Act("actFileEdit")->isEnabled());
    EXPECT_FALSE(Act("actFileMove")->isEnabled());
    EXPECT_FALSE(Act("actSelectAll")->isEnabled());
    EXPECT_TRUE(Act("actFileDelete")->isEnabled());
    EXPECT_TRUE(Act("actFileCopy")->isEnabled());
    EXPECT_FALSE(Forms.FMain->MainToolbar()->isEnabled());
    // The main window's keys do nothing meanwhile.
    int Key = Qt::Key_Return;
    EXPECT_TRUE(Forms.FMain->FormKeyDown(Key, ssShift, false));
    EXPECT_EQ(Key, 0);

    // The editor follows the focus (here its own Next button).
    Editor().Actions.tbNext->trigger();
    QCoreApplication::processEvents();
    ExpectEditing(C.VisibleItems[2]);
    EXPECT_FALSE(Act("actFileMove")->isEnabled());

    // Closing brings the main window back with its actions.
    Editor().close();
    EXPECT_FALSE(Editor().isVisible());
    EXPECT_TRUE(Forms.FMain->isVisible());
    EXPECT_TRUE(Act("actFileMove")->isEnabled());
    EXPECT_TRUE(Act("actFileEdit")->isEnabled());
    EXPECT_TRUE(Forms.FMain->MainToolbar()->isEnabled());
    EXPECT_EQ(C.Selection().Focused(), C.VisibleItems[2]);
    EXPECT_TRUE(Prompter.Prompts.empty());
}

// A picture damaged after the scan: the editor's box gives the decoder's own words.
TEST_F(EditorWiring, APictureThatCannotBeDecodedShowsTheDecodersMessage)
{
    ASSERT_TRUE(Start(Pics()));
    TVireldo& C = Core();
    // Only the editor's decode is to find the file changed: the watch would take it out of the view.
    C.FolderWatch().StopWatching();
    const TImageItem* Item = C.VisibleItems[1];
    // A PNG signature and header (without its checksum) with nothing after it: 29 bytes.
    WriteFile(("pics/" + Item->Name).toUtf8().constData(),
              QByteArray("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x01\0\0\0\x01\0\x08\x06\0\0\0", 29));
    const auto Decoded = LoadImageFile(Item->FileName, ifUnknown);
    ASSERT_FALSE(Decoded.Ok());
    const QString DecoderSays = Decoded.Error().Message;
    ASSERT_FALSE(DecoderSays.isEmpty());

    // The preview's decode of the focus starts here and is still in hand when the editor opens.
    C.Selection().SelectIndex(1, true, false);
    QTest::keyClick(Forms.FMain.get(), Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(Editor().WaitLoaded());
    EXPECT_EQ(Editor().LoadState(), TImageLoadState::Failed);
    // The hidden preview's decode is dropped: the editor's box is the only one, whichever of the
    // two decodes ends first.
    ASSERT_TRUE(C.Preview().WaitLoaded());
    QCoreApplication::processEvents();
    ASSERT_EQ(Prompter.Count("message"), 1);
    EXPECT_EQ(Prompter.Prompts.back().Caption, "Image Editor");
    EXPECT_EQ(Prompter.Prompts.back().Text, "Could not open " + Item->Name + ": " + DecoderSays);
    // Browsing in the editor decodes nothing for the hidden preview either.
    C.Selection().SelectIndex(2, true, false);
    ASSERT_TRUE(Editor().WaitLoaded());
    C.Selection().SelectIndex(1, true, false);
    ASSERT_TRUE(Editor().WaitLoaded());
    ASSERT_TRUE(C.Preview().WaitLoaded());
    QCoreApplication::processEvents();
    ASSERT_EQ(Prompter.Count("message"), 2);
    EXPECT_EQ(Prompter.Prompts.back().Caption, "Image Editor");

    // Back in the main window, its preview shows the focus again and asks about the damaged file.
    Editor().close();
    ASSERT_TRUE(Forms.FMain->isVisible());
    ASSERT_TRUE(C.Preview().WaitLoaded());
    ASSERT_EQ(Prompter.Count("message"), 3);
    EXPECT_EQ(Prompter.Prompts.back().Caption, "Load error: " + Item->FileName);
    EXPECT_TRUE(Prompter.Prompts.back().Text.endsWith("Remove it from database?"));
    EXPECT_EQ(C.Selection().Focused(), Item);
}

TEST_F(EditorWiring, ShiftEnterAndTheToolbarButtonOpenItNothingFocusedOpensNothing)
{
    ASSERT_TRUE(Start(Pics()));
    TVireldo& C = Core();
    C.Selection().SelectIndex(-1, true, false);
    ASSERT_EQ(C.Selection().Focused(), nullptr);
    EXPECT_FALSE(Act("actFileEdit")->isEnabled());
    Forms.FMain->actFileEditExecute();
    EXPECT_FALSE(Editor().isVisible());

    C.Selection().SelectIndex(0, true, false);
    Forms.FMain->ThumbsBox()->setFocus();
    QTest::keyClick(Forms.FMain->ThumbsBox(), Qt::Key_Return, Qt::ShiftModifier);
    ExpectEditing(C.VisibleItems[0]);
    Editor().close();
    ASSERT_TRUE(Forms.FMain->isVisible());

    // The main toolbar's Edit button.
    C.Selection().SelectIndex(3, true, false);
    QAction* Button = nullptr;
    for (QAction* A : Forms.FMain->MainToolbar()->actions())
        if (A == Act("actFileEdit") || A->text() == "Edit")
            Button = A;
    ASSERT_NE(Button, nullptr);
    Button->trigger();
    ExpectEditing(C.VisibleItems[3]);
    Editor().close();
}

TEST_F(EditorWiring, DashEOpensTheCommandLineFileAfterTheFirstScan)
{
    ASSERT_TRUE(Start(Pics() + "img2.png", true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Editor().isVisible(); }, ScanTimeoutMs));
    ASSERT_NE(Core().Selection().Focused(), nullptr);
    EXPECT_EQ(Core().Selection().Focused()->Name, "img2.png");
    ExpectEditing(Core().Selection().Focused());
    Editor().close();
}

// -e on a file cut short before the start: the editor's box says what the decoder found.
TEST_F(EditorWiring, DashEOnADamagedFileShowsTheDecodersMessage)
{
    QFile File(Pics() + "img2.png");
    ASSERT_TRUE(File.open(QIODevice::ReadWrite));
    ASSERT_TRUE(File.resize(File.size() / 2));
    File.close();
    const auto Decoded = LoadImageFile(Pics() + "img2.png", ifUnknown);
    ASSERT_FALSE(Decoded.Ok());
    EXPECT_EQ(Decoded.Error().Message, "PNG data truncated");

    // The file stays out of the view, listed as unreadable; the box says why once the scan ends.
    ASSERT_TRUE(AssembledProgram::Start(Pics() + "img2.png", 3,
                                        [](TFMainStart& S) { S.Options.OptOpenEditor = true; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Prompter.Prompts.empty(); }, ScanTimeoutMs));
    EXPECT_TRUE(Core().Unreadable.contains("img2.png"));
    EXPECT_FALSE(Editor().isVisible());
    ASSERT_EQ(Prompter.Prompts.size(), 1u);
    EXPECT_EQ(Prompter.Prompts[0].Caption, "Image Editor");
    EXPECT_EQ(Prompter.Prompts[0].Text, "Could not open img2.png\n\nPNG data truncated");
    EXPECT_EQ(Prompter.Prompts[0].Icon, TMsgIcon::Error);
    // The wait for the file is over: a later scan of the folder opens nothing and asks nothing.
    EXPECT_FALSE(Forms.FMain->HasPendingFile());
}

TEST_F(EditorWiring, UnsavedEditsAreAskedAboutBeforeTheFocusMovesAndShutDownWithTheEditorOpenIsClean)
{
    ASSERT_TRUE(Start(Pics()));
    TVireldo& C = Core();
    C.Selection().SelectIndex(0, true, false);
    Act("actFileEdit")->trigger();
    ExpectEditing(C.VisibleItems[0]);
    Editor().Actions.tbInvert->trigger();
    Prompter.MessageAnswers = {TMsgResult::Cancel};
    QTest::keyClick(&Editor(), Qt::Key_Right);
    EXPECT_EQ(Prompter.Count("message"), 1);
    EXPECT_EQ(C.Selection().Focused(), C.VisibleItems[0]);
    EXPECT_TRUE(Editor().Modified());
    // The forms go with the editor still open.
    Forms = TForms();
}

TEST_F(EditorWiring, QuickSaveOffersTheWindowsBookmarksAsTheyStandNow)
{
    ASSERT_TRUE(Start(Pics()));
    const QString Target = Tmp.path() + "/saved";
    ASSERT_TRUE(QDir().mkpath(Target));
    // A bookmark added in this session, not yet in "Bookmarks.ini".
    auto B = std::make_unique<TBookmark>();
    B->Name = "Saved";
    B->Path = Target;
    Forms.FMain->Bookmarks().Add(std::move(B));
    Core().Selection().SelectIndex(0, true, false);
    Act("actFileEdit")->trigger();
    ASSERT_TRUE(Editor().isVisible());
    ASSERT_TRUE(Editor().WaitLoaded());
    QAction* Quick = nullptr;
    for (QAction* A : Editor().SaveMenu->actions())
        if (A->text() == "Saved")
            Quick = A;
    ASSERT_NE(Quick, nullptr);
    Editor().Actions.tbFileFmt_BMP->setChecked(true);
    Quick->trigger();
    EXPECT_TRUE(QFileInfo::exists(Target + "/img0.bmp"));
    EXPECT_EQ(Prompter.Prompts.back().Text, "Saved " + Target + "/img0.bmp.");
    Editor().close();
}

// Delete in the editor trashes the file the editor shows: after Save As that is the new file,
// not the one still focused in the grid.
TEST_F(EditorWiring, DeleteAfterSaveAsTrashesTheSavedFileNotTheFocusedOne)
{
    UseFakeDesktop();
    ASSERT_TRUE(Start(Pics()));
    TVireldo& C = Core();
    C.Selection().SelectIndex(0, true, false);
    const QString Original = C.VisibleItems[0]->FileName;
    Act("actFileEdit")->trigger();
    ExpectEditing(C.VisibleItems[0]);
    Editor().Actions.tbInvert->trigger();
    const QString Saved = Pics() + QStringLiteral("inverted.png");
    Prompter.FileAnswers = {Saved};
    Editor().Actions.tbSaveAs->trigger();
    ASSERT_TRUE(QFileInfo::exists(Saved));
    ASSERT_EQ(Editor().FileName, Saved);
    ASSERT_EQ(C.Selection().Focused()->FileName, Original);
    // The saved file joins the view (at once, or through the folder watch).
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const TImageItem* I : C.VisibleItems)
                if (I->FileName == Saved)
                    return true;
            return false;
        },
        ScanTimeoutMs));

    Prompter.MessageAnswers = {TMsgResult::Yes};
    QTest::keyClick(&Editor(), Qt::Key_Delete);
    EXPECT_TRUE(Desktop.Calls.contains(QStringLiteral("trash ") + Saved)) << Desktop.Calls.join('|').toStdString();
    EXPECT_FALSE(Desktop.Calls.contains(QStringLiteral("trash ") + Original)) << Desktop.Calls.join('|').toStdString();
    for (const TImageItem* I : C.VisibleItems)
        EXPECT_NE(I->FileName, Saved);
    // The editor stays, on the image that took the deleted one's place.
    QCoreApplication::processEvents();
    ASSERT_NE(C.Selection().Focused(), nullptr);
    EXPECT_TRUE(Editor().isVisible());
    EXPECT_EQ(Editor().FileName, C.Selection().Focused()->FileName);
    Editor().close();
}

// With nothing focused any more (once the events of the change are through) the editor closes.
TEST_F(EditorWiring, NothingFocusedClosesTheEditor)
{
    ASSERT_TRUE(Start(Pics()));
    TVireldo& C = Core();
    C.Selection().SelectIndex(2, true, false);
    Act("actFileEdit")->trigger();
    ExpectEditing(C.VisibleItems[2]);
    C.Selection().SelectIndex(-1, true, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Editor().isVisible(); }, 2000));
    EXPECT_TRUE(Forms.FMain->isVisible());
}

TEST_F(EditorWiring, ACameraPhotoOpensUprightAndSavesWithItsCameraDataSliderLabelsAndSaveAsFilter)
{
    using namespace photometa;
    TBitmap32 Photo(120, 80);
    Photo.Clear(0xFF3060A0u);
    const Bytes Icc = IccProfile(4000);
    const Bytes Jpeg = PhotoJpeg(Photo, CameraExif(false, 6), Icc, XmpPacket(6));
    QFile F(Pics() + "camera.jpg");
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(reinterpret_cast<const char*>(Jpeg.data()), qint64(Jpeg.size()));
    F.close();
    ASSERT_TRUE(AssembledProgram::Start(Pics(), 5) && Forms.FEditor.Editor);
    TVireldo& C = Core();
    int Index = -1;
    for (const TImageItem* I : C.VisibleItems)
        if (I->Name == "camera.jpg")
            Index = I->DisplayIndex;
    ASSERT_GE(Index, 0);
    C.Selection().SelectIndex(Index, true, false);
    QTest::keyClick(Forms.FMain.get(), Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(Editor().isVisible());
    ASSERT_TRUE(Editor().WaitLoaded());
    // Decoded on the editor's worker, not on the window's thread.
    EXPECT_EQ(Editor().LastDecodedOn(), Editor().LoaderThread());
    EXPECT_NE(Editor().LastDecodedOn(), std::this_thread::get_id());
    // Upright, as the grid shows it.
    EXPECT_EQ(Editor().GetWorkingBitmap().Width(), 80);
    EXPECT_EQ(Editor().GetWorkingBitmap().Height(), 120);

    // Each panel's labels read as values the moment it opens.
    const struct {
        QAction* Action;
        const char* Slider;
        const char* Label;
    } Panels[] = {{Editor().Actions.tbSharpen, "sbAmount", "3.00"},
                  {Editor().Actions.tbSharpen, "sbRadius", "0.40"},
                  {Editor().Actions.tbAdjustColor, "sbGamma", "1.00"},
                  {Editor().Actions.tbAutoLevels, "sbShadows", "0.00%"}};
    for (const auto& P : Panels) {
        SCOPED_TRACE(P.Slider);
        P.Action->trigger();
        auto* Panel = dynamic_cast<TFXForm*>(Editor().ActivePanel());
        ASSERT_NE(Panel, nullptr);
        auto* S = Panel->findChild<TLabeledScrollbar*>(QLatin1String(P.Slider));
        ASSERT_NE(S, nullptr);
        EXPECT_EQ(S->PositionLabel()->text(), QLatin1String(P.Label));
        Panel->ClosePanel();
    }
    // Every slider of every panel: the label it opens with is the one a move there and back shows.
    for (QAction* Open : {Editor().Actions.tbSharpen, Editor().Actions.tbAdjustColor, Editor().Actions.tbAutoLevels,
                          Editor().Actions.tbCrop}) {
        SCOPED_TRACE(Open->objectName().toStdString());
        Open->trigger();
        auto* Panel = dynamic_cast<TFXForm*>(Editor().ActivePanel());
        ASSERT_NE(Panel, nullptr);
        // The slider has no meta-object of its own: findChildren would take any widget for one.
        QList<TLabeledScrollbar*> Sliders;
        for (QWidget* W : Panel->findChildren<QWidget*>())
            if (auto* S = dynamic_cast<TLabeledScrollbar*>(W))
                Sliders << S;
        EXPECT_FALSE(Sliders.isEmpty());
        for (TLabeledScrollbar* S : Sliders) {
            SCOPED_TRACE(S->objectName().toStdString());
            const QString Opened = S->PositionLabel()->text();
            const int At = S->Position();
            S->SetPosition(At == S->Bar()->maximum() ? At - 1 : At + 1);
            S->SetPosition(At);
            EXPECT_EQ(S->PositionLabel()->text(), Opened);
        }
        Panel->ClosePanel();
    }

    // Save As starts on the JPEG filter; a name without extension takes the chosen filter's.
    Editor().Actions.tbInvert->trigger();
    Prompter.FileAnswers = {Pics() + "upright"};
    Prompter.FilterAnswers = {3};
    Editor().Actions.tbSaveAs->trigger();
    const auto Save = std::find_if(Prompter.Prompts.rbegin(), Prompter.Prompts.rend(),
                                   [](const TFakePrompter::TPrompt& P) { return P.Kind == "save"; });
    ASSERT_NE(Save, Prompter.Prompts.rend());
    EXPECT_EQ(Save->FilterIndex, 3);
    ASSERT_TRUE(QFileInfo::exists(Pics() + "upright.jpg"));
    QFile Out(Pics() + "upright.jpg");
    ASSERT_TRUE(Out.open(QIODevice::ReadOnly));
    const QByteArray Written = Out.readAll();
    const TFoundMetadata M = FindMetadata(Bytes(Written.begin(), Written.end()));
    ASSERT_TRUE(M.Exif.has_value());
    TTiffReader R(*M.Exif);
    EXPECT_EQ(R.Text(R.Ifd0(), 0x010F), kMake);
    EXPECT_EQ(R.Tag(R.Ifd0(), 0x0112)->Value, 1u);
    EXPECT_EQ(M.Icc, Icc);
    EXPECT_TRUE(M.Xmp.has_value());
    Editor().close();
}

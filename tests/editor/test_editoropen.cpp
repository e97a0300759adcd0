// The editor's open on its worker: the decode runs on the editor's image loader's thread while
// the window shows the picture as loading (what needs the picture disabled, browsing not), the
// newest open wins, and closing or destroying the editor during a decode delivers nothing and
// leaves nothing behind.
#include "editor_fixture.h"

#include <QAction>
#include <QLabel>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

// A picture large enough that its decode is still running when the next line runs.
QString SaveLarge(EditorFixture& F, const QString& Name)
{
    const QString Path = F.Tmp.filePath(Name);
    EditorFixture::Save(MakePicture(3000, 2000, 5), Path);
    return Path;
}

std::vector<QAction*> NeedingThePicture(TFEditor& E)
{
    auto& T = E.Actions;
    return {T.tbSave,      T.tbSaveAs,  T.tbCrop,      T.tbResize,    T.tbSharpen,
            T.tbAdjustColor, T.tbLevels, T.tbMore,     T.tbMirrorX,   T.tbRotate,
            T.tbGrayscale, T.tbInvert,  T.tbAutoLevels, T.tbScaleFit};
}

} // namespace

TEST(EditorOpen, DecodesOnItsWorkerWhileTheWindowShowsItLoading)
{
    EditorFixture F;
    TFEditor& E = *F.Editor;
    EXPECT_EQ(E.LoadState(), TImageLoadState::Idle);
    const QString Large = SaveLarge(F, "large.jpg");
    const TEditItem Item{Large, ifJPEG};
    E.LoadItem(&Item);
    E.ShowEditor();
    // Nothing is delivered inside the call: the window is loading, its picture controls wait.
    EXPECT_EQ(E.LoadState(), TImageLoadState::Loading);
    EXPECT_TRUE(E.Loading());
    for (QAction* A : NeedingThePicture(E))
        EXPECT_FALSE(A->isEnabled()) << A->objectName().toStdString();
    EXPECT_TRUE(E.Actions.tbNext->isEnabled());
    EXPECT_TRUE(E.Actions.tbPrev->isEnabled());
    EXPECT_EQ(E.StatusPanels[1]->text(), "Loading...");
    EXPECT_EQ(E.windowTitle(), "Image Editor - large.jpg");
    // A direct operation or a panel asked for meanwhile does nothing.
    E.DirectOperation([](TBitmap32& B) { B.Rotate90(); });
    E.ShowPanel(1);
    EXPECT_EQ(E.ActivePanel(), nullptr);

    ASSERT_TRUE(E.WaitLoaded());
    EXPECT_EQ(E.LoadState(), TImageLoadState::Loaded);
    EXPECT_EQ(E.LastDecodedOn(), E.LoaderThread());
    EXPECT_NE(E.LastDecodedOn(), std::this_thread::get_id());
    EXPECT_EQ(E.GetWorkingBitmap().Width(), 3000);
    EXPECT_EQ(E.GetWorkingBitmap().Height(), 2000);
    EXPECT_FALSE(E.Modified());
    for (QAction* A : NeedingThePicture(E))
        EXPECT_TRUE(A->isEnabled()) << A->objectName().toStdString();
    EXPECT_FALSE(E.Actions.tbRevert->isEnabled());
    EXPECT_EQ(E.StatusPanels[1]->text(), "3000 * 2000");
    // The fitted view came drawn from the worker: exactly the fitted drawing of the picture.
    const TBitmap32& Shown = E.View->Bitmap();
    ASSERT_LT(Shown.Width(), 3000);
    TBitmap32 Expected(Shown.Width(), Shown.Height());
    Expected.Clear(0xFF000000u);
    Expected.Draw(Expected.BoundsRect(), E.GetWorkingBitmap().BoundsRect(), E.GetWorkingBitmap());
    EXPECT_EQ(std::memcmp(Shown.Bits(), Expected.Bits(), size_t(Shown.Width()) * size_t(Shown.Height()) * 4), 0);
    EXPECT_EQ(F.Prompts.Count("message"), 0);
}

// Browsing on while a picture loads: only the last one asked for arrives.
TEST(EditorOpen, TheNewestOpenWins)
{
    EditorFixture F;
    TFEditor& E = *F.Editor;
    const TEditItem Large{SaveLarge(F, "large.jpg"), ifJPEG};
    const TEditItem Small{F.Dir + "p0.png", ifPNG};
    E.LoadItem(&Large);
    E.LoadItem(&Small);
    ASSERT_TRUE(E.WaitLoaded());
    EXPECT_EQ(E.FileName, Small.FileName);
    EXPECT_EQ(E.GetWorkingBitmap().Width(), 200);
    EXPECT_EQ(E.GetWorkingBitmap().Height(), 150);
    // The large picture's late decode changes nothing.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(E.GetWorkingBitmap().Width(), 200);
    EXPECT_EQ(E.LoadState(), TImageLoadState::Loaded);
}

// Closed while a large picture decodes: the decode is dropped, the window is idle and empty,
// and a later open works as ever.
TEST(EditorOpen, ClosingWhileAPictureLoadsDropsTheLoad)
{
    EditorFixture F;
    TFEditor& E = *F.Editor;
    const TEditItem Large{SaveLarge(F, "large.jpg"), ifJPEG};
    E.LoadItem(&Large);
    E.ShowEditor();
    ASSERT_TRUE(E.Loading());
    ASSERT_TRUE(E.close());
    EXPECT_FALSE(E.isVisible());
    EXPECT_EQ(F.Closed, 1);
    EXPECT_EQ(E.LoadState(), TImageLoadState::Idle);
    EXPECT_TRUE(E.WaitLoaded(0));
    EXPECT_TRUE(E.Actions.tbSave->isEnabled());

    // The worker takes requests in turn: once the next one arrived, the dropped one is over.
    F.Open("p1.png");
    EXPECT_EQ(E.GetWorkingBitmap().Width(), 1200);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(E.GetWorkingBitmap().Width(), 1200);
    EXPECT_EQ(E.FileName, F.Dir + "p1.png");
    EXPECT_EQ(F.Prompts.Count("message"), 0);
}

// The editor destroyed mid-decode (the program shutting down): no delivery to a dead window.
TEST(EditorOpen, DestroyedWhileAPictureLoads)
{
    EditorFixture F;
    const TEditItem Large{SaveLarge(F, "large.jpg"), ifJPEG};
    F.Editor->LoadItem(&Large);
    F.Editor->ShowEditor();
    ASSERT_TRUE(F.Editor->Loading());
    // The fixture's focus-follow must not reach the gone editor.
    F.Core->Events().OnSelectionChanged = nullptr;
    F.Editor.reset();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(F.Prompts.Count("message"), 0);
}

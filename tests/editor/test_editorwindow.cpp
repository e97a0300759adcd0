// The editor window on a real core: loading and the fit and 1:1 views, the captions, the direct
// operations, revert, browsing with the question before changes are lost (also by the keys),
// panels docking with the toolbar, and the toolbar's buttons (the More items only in their menu).
#include "editor_fixture.h"

#include "Form.Edit.Crop.h"
#include "Form.Editor.FXForm.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <cstring>

namespace {

TEST(EditorWindow, LoadsTheFocusedFileFullSizeAndShowsItFittedWithoutEnlarging)
{
    EditorFixture F;
    F.Open("p1.png");
    TFEditor& E = *F.Editor;
    EXPECT_EQ(F.Shown, 1);
    EXPECT_EQ(E.GetWorkingBitmap().Width(), 1200);
    EXPECT_EQ(E.GetWorkingBitmap().Height(), 900);
    EXPECT_EQ(E.windowTitle(), "Image Editor - p1.png");
    EXPECT_EQ(E.StatusPanels[0]->text(), "PNG");
    EXPECT_EQ(E.StatusPanels[1]->text(), "1200 * 900");
    EXPECT_EQ(E.StatusPanels[2]->text(), " " + F.Dir + "p1.png");
    EXPECT_FALSE(E.Actions.tbRevert->isEnabled());
    // Larger than the view: shrunk with its aspect kept, never above the view.
    const QSize Client = E.View->viewport()->size();
    const TBitmap32& Shown = E.View->Bitmap();
    EXPECT_TRUE(Shown.Width() == Client.width() || Shown.Height() == Client.height());
    EXPECT_LE(Shown.Width(), Client.width());
    EXPECT_LE(Shown.Height(), Client.height());
    EXPECT_NEAR(double(Shown.Width()) / Shown.Height(), 1200.0 / 900.0, 0.01);
    EXPECT_EQ(E.GetDisplayBitmap().Width(), Shown.Width());

    // Smaller than the view: its own size.
    F.Core->Selection().MoveFocus(-1, false, false, false);
    F.Settle();
    EXPECT_EQ(E.FileName, F.Dir + "p0.png");
    EXPECT_EQ(E.View->Bitmap().Width(), 200);
    EXPECT_EQ(E.View->Bitmap().Height(), 150);

    // Fit off: the whole picture 1:1.
    E.Actions.tbScaleFit->trigger();
    EXPECT_FALSE(E.ScaleFit());
    EXPECT_EQ(E.View->Bitmap().Width(), 200);
    EXPECT_EQ(E.View->Bitmap().Pixel(17, 33), E.GetWorkingBitmap().Pixel(17, 33));
    E.Actions.tbScaleFit->trigger();
    EXPECT_TRUE(E.ScaleFit());
}

TEST(EditorWindow, UndecodableFileSaysSoAndEditsAnEmptyPicture)
{
    EditorFixture F;
    TFEditor& E = *F.Editor;
    QFile Broken(F.Dir + "broken.png");
    ASSERT_TRUE(Broken.open(QIODevice::WriteOnly));
    Broken.write(QByteArray(300, 'x'));
    Broken.close();
    TEditItem Item{F.Dir + "broken.png", 5};
    E.LoadItem(&Item);
    ASSERT_TRUE(E.WaitLoaded());
    EXPECT_EQ(E.LoadState(), TImageLoadState::Failed);
    ASSERT_EQ(F.Prompts.Count("message"), 1);
    // The decoder's own words, after the file's name.
    const QString Text = F.Prompts.Prompts.back().Text;
    EXPECT_TRUE(Text.startsWith("Could not open broken.png: ")) << Text.toStdString();
    EXPECT_GT(Text.size(), QString("Could not open broken.png: ").size() + 3) << Text.toStdString();
    EXPECT_EQ(F.Prompts.Prompts.back().Icon, TMsgIcon::Error);
    EXPECT_TRUE(E.GetWorkingBitmap().Empty());
    // Operations on nothing change nothing and mark nothing.
    E.Actions.tbRotate->trigger();
    EXPECT_FALSE(E.Modified());
}

// Browsing JPEGs decodes each into the memory of the picture before it when the sizes agree:
// every step shows exactly the file's own pixels, whatever came before, and a damaged file
// still says so and leaves nothing of the old picture.
TEST(EditorWindow, BrowsingJpegsShowsEachFilesOwnPixels)
{
    EditorFixture F;
    TFEditor& E = *F.Editor;
    // Outside the catalogued folder, so the folder's watch has nothing to report.
    const QString More = F.Tmp.filePath("more") + "/";
    QDir().mkpath(More);
    EditorFixture::Save(MakePicture(640, 480, 7), More + "same.jpg");
    EditorFixture::Save(MakePicture(333, 211, 8), More + "other.jpg");
    QFile Broken(More + "broken.jpg");
    ASSERT_TRUE(Broken.open(QIODevice::WriteOnly));
    Broken.write(QByteArray::fromHex("FFD8FFE000104A464946") + QByteArray(200, 'x'));
    Broken.close();
    for (const char* Name : {"p2.jpg", "same.jpg", "p2.jpg", "other.jpg", "broken.jpg", "same.jpg", "other.jpg"}) {
        const QString Path = (std::strcmp(Name, "p2.jpg") == 0 ? F.Dir : More) + Name;
        const TEditItem Item{Path, ifJPEG};
        E.LoadItem(&Item);
        ASSERT_TRUE(E.WaitLoaded());
        auto Loaded = LoadImageFile(Path, ifJPEG);
        const QString Why = Loaded.Ok() ? QString() : Loaded.Error().FullText();
        const std::unique_ptr<TBitmap32> Expected = Loaded.Ok() ? std::move(Loaded).Value() : nullptr;
        if (!Expected) {
            EXPECT_TRUE(E.GetWorkingBitmap().Empty()) << Name;
            EXPECT_EQ(F.Prompts.Prompts.back().Text, QStringLiteral("Could not open %1: %2").arg(Name, Why));
            continue;
        }
        const TBitmap32& W = E.GetWorkingBitmap();
        ASSERT_EQ(W.Width(), Expected->Width()) << Name;
        ASSERT_EQ(W.Height(), Expected->Height()) << Name;
        EXPECT_EQ(std::memcmp(W.Bits(), Expected->Bits(), size_t(W.Width()) * size_t(W.Height()) * 4), 0) << Name;
    }
    EXPECT_EQ(F.Prompts.Count("message"), 1);
}

// A JPEG opened in the fitted view is drawn there while it decodes: the view holds exactly the
// fitted drawing of the working bitmap, whatever was shown before (larger and smaller pictures,
// the same size twice, landscape and portrait); a file cut short leaves nothing half-drawn.
TEST(EditorWindow, JpegsDrawnWhileDecodingShowTheFittedPicture)
{
    EditorFixture F;
    TFEditor& E = *F.Editor;
    const QString More = F.Tmp.filePath("more") + "/";
    QDir().mkpath(More);
    EditorFixture::Save(MakePicture(1500, 1000, 11), More + "wide.jpg");
    EditorFixture::Save(MakePicture(1500, 1000, 12), More + "wide2.jpg");
    EditorFixture::Save(MakePicture(700, 1300, 13), More + "tall.jpg");
    EditorFixture::Save(MakePicture(300, 200, 14), More + "small.jpg");
    QFile Whole(More + "wide.jpg");
    ASSERT_TRUE(Whole.open(QIODevice::ReadOnly));
    const QByteArray Bytes = Whole.readAll();
    QFile Cut(More + "cut.jpg");
    ASSERT_TRUE(Cut.open(QIODevice::WriteOnly));
    Cut.write(Bytes.left(Bytes.size() * 2 / 3));
    Cut.close();
    for (const char* Name : {"wide.jpg", "wide2.jpg", "tall.jpg", "cut.jpg", "small.jpg", "wide.jpg", "wide.jpg"}) {
        const TEditItem Item{More + Name, ifJPEG};
        E.LoadItem(&Item);
        ASSERT_TRUE(E.WaitLoaded());
        const TBitmap32& Shown = E.View->Bitmap();
        if (std::strcmp(Name, "cut.jpg") == 0) {
            EXPECT_TRUE(E.GetWorkingBitmap().Empty());
            for (int y = 0; y < Shown.Height(); ++y)
                for (int x = 0; x < Shown.Width(); ++x)
                    ASSERT_EQ(Shown.Pixel(x, y), 0xFF000000u) << x << "," << y;
            continue;
        }
        const TBitmap32& W = E.GetWorkingBitmap();
        ASSERT_FALSE(W.Empty()) << Name;
        TBitmap32 Expected(Shown.Width(), Shown.Height());
        Expected.Clear(0xFF000000u);
        Expected.Draw(Expected.BoundsRect(), W.BoundsRect(), W);
        ASSERT_FALSE(Shown.Empty()) << Name;
        const size_t Bytes = size_t(Shown.Width()) * size_t(Shown.Height()) * 4;
        EXPECT_EQ(std::memcmp(Shown.Bits(), Expected.Bits(), Bytes), 0) << Name;
        ASSERT_EQ(E.GetDisplayBitmap().Width(), Shown.Width()) << Name;
        EXPECT_EQ(std::memcmp(E.GetDisplayBitmap().Bits(), Expected.Bits(), Bytes), 0) << Name;
    }
}

TEST(EditorWindow, DirectOperationsChangeTheWorkingBitmapAndRevertReadsTheFileAgain)
{
    EditorFixture F;
    F.Open("p0.png");
    TFEditor& E = *F.Editor;
    const TBitmap32 Original = E.GetWorkingBitmap();
    E.Actions.tbRotate->trigger();
    EXPECT_EQ(E.GetWorkingBitmap().Width(), 150);
    EXPECT_EQ(E.GetWorkingBitmap().Height(), 200);
    // The pixel at (x, y) goes to (H - 1 - y, x).
    EXPECT_EQ(E.GetWorkingBitmap().Pixel(150 - 1 - 7, 11), Original.Pixel(11, 7));
    EXPECT_TRUE(E.Modified());
    EXPECT_TRUE(E.Actions.tbRevert->isEnabled());
    EXPECT_EQ(E.windowTitle(), "Image Editor - p0.png [modified]");
    EXPECT_EQ(E.StatusPanels[2]->text(), " * " + F.Dir + "p0.png");
    EXPECT_TRUE(E.StatusPanels[2]->font().bold());

    E.Actions.tbMirrorX->trigger();
    E.Actions.tbInvert->trigger();
    E.Actions.tbGrayscale->trigger();
    E.Actions.tbRevert->trigger();
    ASSERT_TRUE(E.WaitLoaded());
    EXPECT_FALSE(E.Modified());
    EXPECT_EQ(E.GetWorkingBitmap().Width(), 200);
    EXPECT_EQ(E.GetWorkingBitmap().Pixel(11, 7), Original.Pixel(11, 7));
    EXPECT_FALSE(E.Actions.tbRevert->isEnabled());
}

TEST(EditorWindow, BrowsingAsksBeforeUnsavedChangesAreLostAlsoByTheKeys)
{
    EditorFixture F;
    F.Open("p0.png");
    TFEditor& E = *F.Editor;
    // Unmodified: Next moves on without a question.
    E.Actions.tbNext->trigger();
    F.Settle();
    EXPECT_EQ(E.FileName, F.Dir + "p1.png");
    EXPECT_EQ(F.Prompts.Count("message"), 0);

    E.Actions.tbInvert->trigger();
    // Cancel stays on the image with its changes.
    F.Prompts.MessageAnswers = {TMsgResult::Cancel};
    E.Actions.tbNext->trigger();
    F.Settle();
    EXPECT_EQ(E.FileName, F.Dir + "p1.png");
    EXPECT_TRUE(E.Modified());
    EXPECT_EQ(F.Prompts.Prompts.back().Text, "Do you wish to save the changes made to this image?");
    EXPECT_EQ(F.Prompts.Prompts.back().Caption, "Save Image");

    // The Right key asks as well; Cancel keeps the edits.
    F.Prompts.MessageAnswers = {TMsgResult::Cancel};
    QKeyEvent Right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QCoreApplication::sendEvent(&E, &Right);
    F.Settle();
    EXPECT_EQ(F.Prompts.Count("message"), 2);
    EXPECT_EQ(E.FileName, F.Dir + "p1.png");
    EXPECT_TRUE(E.Modified());

    // No drops the changes and goes on.
    F.Prompts.MessageAnswers = {TMsgResult::No};
    QCoreApplication::sendEvent(&E, &Right);
    F.Settle();
    EXPECT_EQ(E.FileName, F.Dir + "p2.jpg");
    EXPECT_FALSE(E.Modified());
    EXPECT_EQ(E.StatusPanels[0]->text(), "JPEG");

    // Home goes to the first image; Delete is the main window's.
    QKeyEvent Home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
    QCoreApplication::sendEvent(&E, &Home);
    F.Settle();
    EXPECT_EQ(E.FileName, F.Dir + "p0.png");
    QKeyEvent Del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(&E, &Del);
    EXPECT_EQ(F.Deleted, 1);
}

TEST(EditorWindow, ClosingAsksAndShowsTheMainWindowAgain)
{
    EditorFixture F;
    F.Open("p0.png");
    TFEditor& E = *F.Editor;
    E.Actions.tbInvert->trigger();
    F.Prompts.MessageAnswers = {TMsgResult::Cancel};
    EXPECT_FALSE(E.close());
    EXPECT_TRUE(E.isVisible());
    EXPECT_EQ(F.Closed, 0);
    F.Prompts.MessageAnswers = {TMsgResult::No};
    QKeyEvent Esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&E, &Esc);
    EXPECT_FALSE(E.isVisible());
    EXPECT_EQ(F.Closed, 1);
    EXPECT_TRUE(E.GetWorkingBitmap().Empty());
}

TEST(EditorWindow, PanelsDockWithTheToolbarAndGiveTheViewBack)
{
    EditorFixture F;
    F.Open("p1.png");
    TFEditor& E = *F.Editor;
    E.Actions.tbCrop->trigger();
    F.Settle();
    auto* Crop = dynamic_cast<TFCrop*>(E.ActivePanel());
    ASSERT_NE(Crop, nullptr);
    EXPECT_FALSE(E.Toolbar->isVisible());
    EXPECT_EQ(E.windowTitle(), "Crop - p1.png");
    EXPECT_LT(Crop->geometry().top(), E.View->geometry().top());
    EXPECT_FALSE(E.Actions.tbScaleFit->isEnabled());
    Crop->ClosePanel();
    EXPECT_EQ(E.ActivePanel(), nullptr);
    EXPECT_TRUE(E.Toolbar->isVisible());
    EXPECT_TRUE(E.Actions.tbScaleFit->isEnabled());
    EXPECT_EQ(E.View->OnPaintOverlay, nullptr);

    // Toolbar in the bottom dock: the panel docks below the view; it is the same panel.
    E.addToolBar(Qt::BottomToolBarArea, E.Toolbar);
    E.Toolbar->show();
    E.Actions.tbCrop->trigger();
    F.Settle();
    EXPECT_EQ(E.ActivePanel(), Crop);
    EXPECT_GT(Crop->geometry().top(), E.View->geometry().top());
    Crop->ClosePanel();
}

// The toolbar's shown buttons, left to right.
QStringList ShownButtons(QToolBar* Bar)
{
    QStringList Texts;
    for (QAction* A : Bar->actions())
        if (auto* B = qobject_cast<QToolButton*>(Bar->widgetForAction(A)); B && B->isVisible())
            Texts << A->text();
    return Texts;
}

TEST(EditorWindow, TheMoreItemsAreInTheirMenuOnlyAndTheirKeysWorkWhileTheToolbarShows)
{
    EditorFixture F;
    F.Open("p0.png");
    TFEditor& E = *F.Editor;
    const QStringList Expected{"Prev", "Next", "Save", "As...", "Revert", "Crop", "Resize",
                               "Sharpen", "Color", "Levels", "More", "Fit"};
    EXPECT_EQ(ShownButtons(E.Toolbar), Expected);
    // A panel hides the toolbar and gives it back: still no button for a More item.
    E.Actions.tbSharpen->trigger();
    F.Settle();
    ASSERT_NE(dynamic_cast<TFXForm*>(E.ActivePanel()), nullptr);
    dynamic_cast<TFXForm*>(E.ActivePanel())->ClosePanel();
    F.Settle();
    EXPECT_EQ(ShownButtons(E.Toolbar), Expected);
    EXPECT_EQ(E.MoreMenu->actions().size(), 7);

    // Ctrl+R turns the picture while the toolbar shows, not while a panel is open.
    E.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&E));
    QTest::keyClick(&E, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(E.GetWorkingBitmap().Width(), 150);
    EXPECT_TRUE(E.Modified());
    E.Actions.tbCrop->trigger();
    F.Settle();
    ASSERT_NE(E.ActivePanel(), nullptr);
    QTest::keyClick(&E, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(E.GetWorkingBitmap().Width(), 150);
    dynamic_cast<TFXForm*>(E.ActivePanel())->ClosePanel();
    F.Settle();
    QTest::keyClick(&E, Qt::Key_I, Qt::ControlModifier);
    QTest::keyClick(&E, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(E.GetWorkingBitmap().Width(), 200);
    EXPECT_EQ(ShownButtons(E.Toolbar), Expected);
}

} // namespace

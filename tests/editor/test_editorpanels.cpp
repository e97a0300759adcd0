// Each panel's apply on a small picture, with values worked out independently: crop of the whole
// picture and of a drawn selection, resize sizes and presets (and the cap), waifu2x through the
// stand-in library (and why it is not offered or fails), colour, sharpen, auto levels and the levels dialog.
#include "editor_fixture.h"

#include "Form.Edit.Auto.h"
#include "Form.Edit.Color.h"
#include "Form.Edit.Crop.h"
#include "Form.Edit.Levels.h"
#include "Form.Edit.Resize.h"
#include "Form.Edit.Sharpen.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QToolBar>
#include <QWheelEvent>

#include <vector>

namespace {

template <class T> T* OpenPanel(EditorFixture& F, QAction* A)
{
    A->trigger();
    F.Settle();
    auto* P = dynamic_cast<T*>(F.Editor->ActivePanel());
    EXPECT_NE(P, nullptr);
    return P;
}

TEST(EditorPanels, CropStartsWithTheWholePictureAndCropsADrawnSelection)
{
    EditorFixture F;
    F.Open("p0.png");
    TFEditor& E = *F.Editor;
    const TBitmap32 Original = E.GetWorkingBitmap();
    auto* Crop = OpenPanel<TFCrop>(F, E.Actions.tbCrop);
    ASSERT_NE(Crop, nullptr);
    EXPECT_EQ(Crop->lCoords->text(), "(0, 0) - (200, 150)");
    EXPECT_EQ(Crop->seWidth->value(), 200);
    // Crop without a change: the same picture, marked modified.
    Crop->bCrop->click();
    EXPECT_EQ(E.ActivePanel(), nullptr);
    EXPECT_TRUE(E.Modified());
    ASSERT_EQ(E.GetWorkingBitmap().Width(), 200);
    EXPECT_EQ(E.GetWorkingBitmap().Pixel(199, 149), Original.Pixel(199, 149));

    // Draw a selection with the mouse over the (1:1, centred) rendering.
    Crop = OpenPanel<TFCrop>(F, E.Actions.tbCrop);
    const TRect B = E.View->GetBitmapRect();
    Crop->ViewMouseDown(TMouseButton::Left, ssLeft, B.Left - 30, B.Top + 40); // outside: no new selection
    EXPECT_FALSE(Crop->CropSelection.Drawing);
    Crop->ViewMouseUp(TMouseButton::Left, 0, B.Left - 30, B.Top + 40);
    // A press inside the body starts a move: a fresh selection needs the handles hidden away.
    Crop->CropSelection.Rect = TRect{0, 0, 1, 1};
    Crop->UpdateSelection();
    Crop->ViewMouseDown(TMouseButton::Left, ssLeft, B.Left + 20, B.Top + 30);
    EXPECT_TRUE(Crop->CropSelection.Drawing);
    Crop->ViewMouseMove(ssLeft, B.Left + 70, B.Top + 60);
    Crop->ViewMouseUp(TMouseButton::Left, 0, B.Left + 70, B.Top + 60);
    EXPECT_EQ(Crop->lCoords->text(), "(20, 30) - (70, 60)");
    Crop->bCrop->click();
    ASSERT_EQ(E.GetWorkingBitmap().Width(), 50);
    ASSERT_EQ(E.GetWorkingBitmap().Height(), 30);
    EXPECT_EQ(E.GetWorkingBitmap().Pixel(0, 0), Original.Pixel(20, 30));
    EXPECT_EQ(E.GetWorkingBitmap().Pixel(49, 29), Original.Pixel(69, 59));
}

TEST(EditorPanels, CropRatioLockAndDarknessDefault)
{
    EditorFixture F;
    F.Open("p1.png");
    TFEditor& E = *F.Editor;
    auto* Crop = OpenPanel<TFCrop>(F, E.Actions.tbCrop);
    ASSERT_NE(Crop, nullptr);
    Crop->cbAspectRatio->setChecked(true);
    Crop->cmbAspectRatio->setCurrentIndex(4); // 16:9
    const TRect R = Crop->CropSelection.Rect;
    EXPECT_EQ(R.Height(), int(std::nearbyint(R.Width() * 0.5625)));
    Crop->cbFlip->click();
    EXPECT_NEAR(Crop->CropSelection.Ratio, 16.0 / 9.0, 1e-5);
    EXPECT_LE(Crop->CropSelection.Rect.Bottom, E.View->Bitmap().Height());
    // A right click on the darkness slider after a change restores 150.
    Crop->sbDarkness->SetPosition(20);
    Crop->sbDarkness->OnMouseDown(*Crop->sbDarkness, TMouseButton::Right, ssRight);
    EXPECT_EQ(Crop->sbDarkness->Position(), 150);
    Crop->ClosePanel();
}

// The darkness slider is wide enough to drag in both arrangements of the crop panel: its two
// halves side by side (a wide window) and one above the other.
TEST(EditorPanels, CropDarknessSliderHasRoomInEitherArrangement)
{
    EditorFixture F;
    F.Open("p1.png");
    TFEditor& E = *F.Editor;
    E.show();
    for (int Width : {1500, 1100, 900}) {
        SCOPED_TRACE(Width);
        E.resize(Width, 700);
        F.Settle();
        auto* Crop = OpenPanel<TFCrop>(F, E.Actions.tbCrop);
        ASSERT_NE(Crop, nullptr);
        F.Settle();
        EXPECT_TRUE(Crop->sbDarkness->Bar()->isVisible());
        EXPECT_GE(Crop->sbDarkness->Bar()->width(), 120);
        // Nothing of the slider's row is pushed out of the panel.
        const QRect InPanel(Crop->sbDarkness->mapTo(Crop, QPoint(0, 0)), Crop->sbDarkness->size());
        EXPECT_TRUE(Crop->rect().contains(InPanel)) << InPanel.x() << " " << InPanel.width();
        // Neither half is squeezed below what its controls need.
        for (QWidget* Half : {Crop->Panel1, Crop->Panel2})
            EXPECT_GE(Half->width(), Half->minimumSizeHint().width());
        Crop->ClosePanel();
        F.Settle();
    }
}

TEST(EditorPanels, ResizeKeepsTheRatioUsesPresetsAndRefusesHugeSizes)
{
    EditorFixture F;
    // A 1000 x 800 picture to work on.
    EditorFixture::Save(MakePicture(1000, 800, 9), F.Dir + "big.png");
    TEditItem Item{F.Dir + "big.png", 5};
    F.Editor->LoadItem(&Item);
    F.Editor->ShowEditor();
    ASSERT_TRUE(F.Editor->WaitLoaded());
    TFEditor& E = *F.Editor;
    auto* R = OpenPanel<TFResize>(F, E.Actions.tbResize);
    ASSERT_NE(R, nullptr);
    EXPECT_EQ(R->cmbMethod->findText("Waifu2X"), -1); // no library in the program folder
    EXPECT_EQ(R->cmbMethod->currentText(), "Lanczos");
    R->seHeight->setValue(600);
    EXPECT_EQ(R->seWidth->value(), 750);
    EXPECT_EQ(R->lDimensions->text(), "Original size: 1000 x 800 (0.80 MP)   -   New size: 750 x 600 (0.45 MP)");
    // Percent with the ratio kept: both the same.
    R->rbPercent->click();
    R->seWidth->setValue(40);
    EXPECT_EQ(R->seHeight->value(), 40);
    // "1280 * 720" turns the ratio off and sets exactly that.
    R->PresetClick(0, "1280 * 720");
    EXPECT_FALSE(R->cbPreserveRatio->isChecked());
    EXPECT_TRUE(R->rbPixels->isChecked());
    EXPECT_EQ(R->seWidth->value(), 1280);
    EXPECT_EQ(R->seHeight->value(), 720);
    // Too large: a message, nothing allocated, the panel stays.
    R->seWidth->setValue(900000);
    R->seHeight->setValue(900000);
    R->bResize->click();
    EXPECT_EQ(F.Prompts.Count("message"), 1);
    EXPECT_EQ(F.Prompts.Prompts.back().Caption, "Resize");
    EXPECT_EQ(E.ActivePanel(), R);
    EXPECT_EQ(E.GetWorkingBitmap().Width(), 1000);
    // 50 % by the preset, linear: a halved picture.
    R->cmbMethod->setCurrentIndex(2);
    R->PresetClick(50, "50% - Half Size");
    R->bResize->click();
    EXPECT_EQ(E.ActivePanel(), nullptr);
    EXPECT_EQ(E.GetWorkingBitmap().Width(), 500);
    EXPECT_EQ(E.GetWorkingBitmap().Height(), 400);
    EXPECT_TRUE(E.Modified());
}

TEST(EditorPanels, Waifu2xThroughTheStandInLibrary)
{
    EditorFixture F;
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(W2XC_STANDIN_PATH), F.ExeDir + "libw2xc.so"));
    EditorFixture::Save(MakePicture(1000, 800, 9), F.Dir + "big.png");
    TEditItem Item{F.Dir + "big.png", 5};
    F.Editor->LoadItem(&Item);
    F.Editor->ShowEditor();
    ASSERT_TRUE(F.Editor->WaitLoaded());
    TFEditor& E = *F.Editor;
    auto* R = OpenPanel<TFResize>(F, E.Actions.tbResize);
    ASSERT_NE(R, nullptr);
    R->cbPreserveRatio->setChecked(false);
    R->cmbMethod->setCurrentText("Waifu2X");
    EXPECT_TRUE(R->cbPreserveRatio->isChecked());
    EXPECT_TRUE(R->cmbWaifuModel->isVisible());
    R->PresetClick(200, "200% - Double Size");
    // No model folder yet: the message, the panel stays, the image unchanged.
    R->bResize->click();
    EXPECT_EQ(F.Prompts.Prompts.back().Text, "Waifu2X model files missing!");
    EXPECT_EQ(E.ActivePanel(), R);
    // "Photo" without its sub-folder falls back to data/waifu2x/ itself, where the models are.
    QDir().mkpath(F.ExeDir + "data/waifu2x");
    QFile Model(F.ExeDir + "data/waifu2x/model.json");
    ASSERT_TRUE(Model.open(QIODevice::WriteOnly));
    Model.close();
    R->cmbWaifuModel->setCurrentIndex(1);
    R->bResize->click();
    EXPECT_EQ(E.ActivePanel(), nullptr);
    EXPECT_EQ(E.GetWorkingBitmap().Width(), 1999);
    EXPECT_EQ(E.GetWorkingBitmap().Height(), 1599);
}

// A library that cannot be loaded: "Waifu2X" is not offered, and the log and the panel's hint say
// why (the system loader's words for a file that is no library, the missing functions' names).
TEST(EditorPanels, AnUnloadableWaifu2xLibrarySaysWhyInTheHintAndTheLog)
{
    struct Case {
        const char* what;
        QByteArray junk;
        QString says;
    };
    const Case cases[] = {
        {"not a shared object", "not a library" + QByteArray(256, ' '), "invalid ELF header"},
        {"without its entry points", {}, "lacks the waifu2x functions w2xconv_convert_rgb, w2xconv_fini."},
    };
    static QStringList Logged;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditorFixture F;
        const QString Lib = F.ExeDir + "libw2xc.so";
        if (c.junk.isEmpty()) {
            ASSERT_TRUE(QFile::copy(QString::fromUtf8(W2XC_PARTIAL_PATH), Lib));
        } else {
            QFile Junk(Lib);
            ASSERT_TRUE(Junk.open(QIODevice::WriteOnly));
            Junk.write(c.junk);
        }
        F.Open("p0.png");
        Logged.clear();
        const QtMessageHandler Previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& Text) { Logged << Text; });
        auto* R = OpenPanel<TFResize>(F, F.Editor->Actions.tbResize);
        qInstallMessageHandler(Previous);
        ASSERT_NE(R, nullptr);
        EXPECT_EQ(R->cmbMethod->findText("Waifu2X"), -1);
        EXPECT_TRUE(R->WaifuUnavailable.startsWith("Waifu2X is not offered: " + Lib)) << R->WaifuUnavailable.toStdString();
        EXPECT_TRUE(R->WaifuUnavailable.contains(c.says)) << R->WaifuUnavailable.toStdString();
        EXPECT_EQ(R->toolTip(), R->WaifuUnavailable);
        EXPECT_EQ(R->cmbMethod->toolTip(), R->WaifuUnavailable);
        EXPECT_TRUE(Logged.contains(R->WaifuUnavailable)) << Logged.join('|').toStdString();
        EXPECT_TRUE(F.Prompts.Prompts.empty());
    }
}

// Models that do not load and a conversion that fails: each box gives the library's cause; the
// first keeps the panel open, the second closes it, the picture unchanged.
TEST(EditorPanels, AFailedWaifu2xResizeSaysWhy)
{
    EditorFixture F;
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(W2XC_STANDIN_PATH), F.ExeDir + "libw2xc.so"));
    EditorFixture::Save(MakePicture(1000, 800, 9), F.Dir + "big.png");
    TEditItem Item{F.Dir + "big.png", 5};
    F.Editor->LoadItem(&Item);
    F.Editor->ShowEditor();
    ASSERT_TRUE(F.Editor->WaitLoaded());
    TFEditor& E = *F.Editor;
    auto* R = OpenPanel<TFResize>(F, E.Actions.tbResize);
    ASSERT_NE(R, nullptr);
    EXPECT_TRUE(R->WaifuUnavailable.isEmpty());
    R->cmbMethod->setCurrentText("Waifu2X");
    R->PresetClick(200, "200% - Double Size");
    // The model folder is there, its models are not.
    const QString Models = F.ExeDir + "data/waifu2x/";
    ASSERT_TRUE(QDir().mkpath(Models));
    R->bResize->click();
    ASSERT_EQ(F.Prompts.Count("message"), 1);
    EXPECT_EQ(F.Prompts.Prompts.back().Caption, "Init Error");
    const QString Cause = "The waifu2x library could not load the models in " + Models + " (error code -1).";
    EXPECT_EQ(F.Prompts.Prompts.back().Text, "Waifu2X initialization failed!\n\n" + Cause);
    EXPECT_EQ(E.ActivePanel(), R);
    // Models that load, a conversion that fails.
    for (const char* Name : {"model.json", "convert-fails"}) {
        QFile File(Models + Name);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    }
    R->bResize->click();
    ASSERT_EQ(F.Prompts.Count("message"), 2);
    EXPECT_EQ(F.Prompts.Prompts.back().Caption, "Error");
    EXPECT_EQ(F.Prompts.Prompts.back().Text, "Resize failed!\n\nThe waifu2x library's conversion failed with error "
                                             "code -3 (1000 x 800 pixels, scale 2, denoise level 0, block size 512).");
    EXPECT_EQ(E.ActivePanel(), nullptr);
    EXPECT_EQ(E.GetWorkingBitmap().Width(), 1000);
    EXPECT_EQ(E.GetWorkingBitmap().Height(), 800);
    EXPECT_FALSE(E.Modified());
}

TEST(EditorPanels, ColourDefaultsKeepThePixelsAndBrightnessDarkens)
{
    EditorFixture F;
    F.Open("p0.png");
    TFEditor& E = *F.Editor;
    const TBitmap32 Original = E.GetWorkingBitmap();
    auto* C = OpenPanel<TFEditColor>(F, E.Actions.tbAdjustColor);
    ASSERT_NE(C, nullptr);
    C->bAccept->click();
    EXPECT_TRUE(E.Modified());
    EXPECT_EQ(E.GetWorkingBitmap().Pixel(10, 10), Original.Pixel(10, 10));
    EXPECT_EQ(E.GetWorkingBitmap().Pixel(199, 149), Original.Pixel(199, 149));

    C = OpenPanel<TFEditColor>(F, E.Actions.tbAdjustColor);
    C->sbBrightness->SetPosition(-255);
    // A release previews on the view; the working bitmap waits for OK.
    C->sbBrightness->OnMouseUp(*C->sbBrightness, TMouseButton::Left, 0);
    EXPECT_EQ(E.GetWorkingBitmap().Pixel(150, 100), Original.Pixel(150, 100));
    C->bAccept->click();
    // c -> 2c - 255, clamped at 0.
    for (auto [x, y] : {std::pair{199, 149}, {150, 100}, {10, 10}}) {
        const TColor32 O = Original.Pixel(x, y), N = E.GetWorkingBitmap().Pixel(x, y);
        for (int Shift : {0, 8, 16})
            EXPECT_EQ(int((N >> Shift) & 255), std::max(0, 2 * int((O >> Shift) & 255) - 255)) << x << "," << y;
    }
    // Reset All puts every slider back.
    C = OpenPanel<TFEditColor>(F, E.Actions.tbAdjustColor);
    EXPECT_EQ(C->sbBrightness->Position(), -255); // kept between showings
    C->bReset->click();
    EXPECT_EQ(C->sbBrightness->Position(), 0);
    EXPECT_EQ(C->sbGamma->Position(), 1000);
    C->ClosePanel();
}

TEST(EditorPanels, SharpenLeavesAFlatPictureAndLocksTheViewToActualSize)
{
    EditorFixture F;
    TBitmap32 Flat(64, 48);
    Flat.Clear(Color32(90, 120, 150));
    EditorFixture::Save(Flat, F.Dir + "flat.png");
    TEditItem Item{F.Dir + "flat.png", 5};
    F.Editor->LoadItem(&Item);
    F.Editor->ShowEditor();
    ASSERT_TRUE(F.Editor->WaitLoaded());
    TFEditor& E = *F.Editor;
    auto* S = OpenPanel<TFSharpen>(F, E.Actions.tbSharpen);
    ASSERT_NE(S, nullptr);
    EXPECT_FALSE(E.ScaleFit());
    EXPECT_EQ(S->sbAmount->ValueText(), "3.00");
    EXPECT_EQ(S->sbRadius->ValueText(), "0.40");
    S->bSharpen->click();
    EXPECT_TRUE(E.Modified());
    EXPECT_TRUE(E.ScaleFit());
    EXPECT_EQ(E.GetWorkingBitmap().Pixel(30, 20), Color32(90, 120, 150));
}

TEST(EditorPanels, AutoLevelsResetAndAcceptKeepThePixelsButMarkModified)
{
    EditorFixture F;
    F.Open("p0.png");
    TFEditor& E = *F.Editor;
    const TBitmap32 Original = E.GetWorkingBitmap();
    auto* A = OpenPanel<TFAutoLevels>(F, E.Actions.tbAutoLevels);
    ASSERT_NE(A, nullptr);
    A->sbShadows->SetPosition(500);
    A->bAutoLevels->click();
    EXPECT_NE(E.GetWorkingBitmap().Pixel(100, 75), Original.Pixel(100, 75));
    A->bReset->click();
    A->bAccept->click();
    EXPECT_TRUE(E.Modified());
    EXPECT_EQ(E.GetWorkingBitmap().Pixel(100, 75), Original.Pixel(100, 75));
}

TEST(EditorPanels, LevelsDialogOkAtOnceKeepsThePixelsAndMarksModified)
{
    EditorFixture F;
    F.Open("p0.png");
    TFEditor& E = *F.Editor;
    const TBitmap32 Original = E.GetWorkingBitmap();
    E.Actions.tbLevels->trigger();
    F.Settle();
    auto* L = dynamic_cast<TFEditLevels*>(E.ActivePanel());
    ASSERT_NE(L, nullptr);
    EXPECT_FALSE(E.Toolbar->isVisible());
    // The gamma up-down: 1 gives 0.1, 100 gives 10.
    L->updwnLevelsGamma->setValue(1);
    EXPECT_DOUBLE_EQ(L->Tool->GetGamma(), 0.1);
    L->updwnLevelsGamma->setValue(100);
    EXPECT_DOUBLE_EQ(L->Tool->GetGamma(), 10.0);
    L->btnResetLevelsTool->click();
    L->bOK->click();
    F.Settle();
    EXPECT_EQ(E.ActivePanel(), nullptr);
    EXPECT_TRUE(E.Toolbar->isVisible());
    EXPECT_TRUE(E.Modified());
    EXPECT_EQ(E.GetWorkingBitmap().Pixel(100, 75), Original.Pixel(100, 75));
}

// What the view shows at a widget point, as a person would see it.
QRgb ShownAt(QWidget* W, QPoint P) { return W->grab().toImage().pixel(P); }

// The picture stays in view behind the levels dialog, also a picture smaller than the view (not
// scaled up), and a preview change shows there.
TEST(EditorPanels, LevelsDialogKeepsThePictureInView)
{
    EditorFixture F;
    F.Open("p0.png");
    TFEditor& E = *F.Editor;
    E.show();
    F.Settle();
    QWidget* Vp = E.View->viewport();
    auto Centre = [&] {
        const TRect R = E.View->GetBitmapRect();
        return QPoint((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2);
    };
    const TColor32 Mid = E.GetWorkingBitmap().Pixel(100, 75);
    auto Near = [](QRgb A, TColor32 B) {
        return std::abs(qRed(A) - int(RedComponent(B))) <= 8 && std::abs(qGreen(A) - int(GreenComponent(B))) <= 8 &&
               std::abs(qBlue(A) - int(BlueComponent(B))) <= 8;
    };
    ASSERT_TRUE(Near(ShownAt(Vp, Centre()), Mid));
    E.Actions.tbLevels->trigger();
    F.Settle();
    auto* L = dynamic_cast<TFEditLevels*>(E.ActivePanel());
    ASSERT_NE(L, nullptr);
    EXPECT_FALSE(E.View->GetBitmapRect().IsEmpty());
    EXPECT_TRUE(Near(ShownAt(Vp, Centre()), Mid)) << std::hex << ShownAt(Vp, Centre());
    // Output high at 0: the preview is black.
    L->updwnLevelsHighOutput->setValue(0);
    F.Settle();
    EXPECT_TRUE(Near(ShownAt(Vp, Centre()), 0xFF000000u)) << std::hex << ShownAt(Vp, Centre());
    // The dialog leaves most of the picture in sight (centred over the editor it hid all of it).
    const TRect B = E.View->GetBitmapRect();
    const QRect Picture(Vp->mapToGlobal(QPoint(B.Left, B.Top)), QSize(B.Width(), B.Height()));
    const QRect Covered = L->frameGeometry().intersected(Picture);
    EXPECT_LT(Covered.width() * Covered.height(), Picture.width() * Picture.height() / 2)
        << Covered.width() << "x" << Covered.height();
    EXPECT_FALSE(L->frameGeometry().contains(Picture.center()));
    L->bCancel->click();
    F.Settle();
    EXPECT_TRUE(Near(ShownAt(Vp, Centre()), Mid));
}

// An editor at the screen's top-right corner, partly off it: the levels dialog still opens with
// its whole frame, title bar included, on the screen.
TEST(EditorPanels, LevelsDialogOpensWhollyOnScreenBesideAnEditorAtTheEdge)
{
    EditorFixture F;
    F.Open("p0.png");
    TFEditor& E = *F.Editor;
    const QRect Avail = QGuiApplication::primaryScreen()->availableGeometry();
    E.resize(500, 400);
    E.move(Avail.right() - 250, Avail.top() - 20);
    E.show();
    F.Settle();
    E.Actions.tbLevels->trigger();
    F.Settle();
    auto* L = dynamic_cast<TFEditLevels*>(E.ActivePanel());
    ASSERT_NE(L, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return L->isVisible(); }, 5000));
    const QRect Frame = L->frameGeometry();
    EXPECT_TRUE(Avail.contains(Frame)) << Frame.x() << "," << Frame.y() << " " << Frame.width() << "x"
                                        << Frame.height() << " on " << Avail.width() << "x" << Avail.height();
    L->bCancel->click();
    F.Settle();
}

// The gamma field and its arrows sit together as one control: the arrows right against the
// field's right edge, on the same line, with the field wide enough for its value.
TEST(EditorPanels, LevelsGammaArrowsSitAgainstTheField)
{
    EditorFixture F;
    F.Open("p0.png");
    TFEditor& E = *F.Editor;
    E.show();
    E.Actions.tbLevels->trigger();
    F.Settle();
    auto* L = dynamic_cast<TFEditLevels*>(E.ActivePanel());
    ASSERT_NE(L, nullptr);
    QWidget* Group = L->edtLevelsGamma->parentWidget();
    const QRect Field(L->edtLevelsGamma->mapTo(Group, QPoint(0, 0)), L->edtLevelsGamma->size());
    const QRect Arrows(L->updwnLevelsGamma->mapTo(Group, QPoint(0, 0)), L->updwnLevelsGamma->size());
    EXPECT_TRUE(L->updwnLevelsGamma->isVisible());
    EXPECT_LE(std::abs(Arrows.left() - (Field.right() + 1)), 1) << Field.right() << " " << Arrows.left();
    EXPECT_LE(std::abs(Arrows.center().y() - Field.center().y()), 2);
    EXPECT_GE(Field.width(), L->edtLevelsGamma->fontMetrics().horizontalAdvance(QStringLiteral("10.00")));
    // Between the low and high input boxes, not over them.
    const QRect Low(L->updwnLevelsLowInput->mapTo(Group, QPoint(0, 0)), L->updwnLevelsLowInput->size());
    const QRect High(L->updwnLevelsHighInput->mapTo(Group, QPoint(0, 0)), L->updwnLevelsHighInput->size());
    EXPECT_GT(Field.left(), Low.right());
    EXPECT_LT(Arrows.right(), High.left());
    L->bCancel->click();
    F.Settle();
}

} // namespace

namespace {

// The wheel over a slider moves it and previews at once, as a release does; over a button of
// the panel it does nothing.
TEST(EditorPanels, WheelOverASliderPreviewsEachStep)
{
    EditorFixture F;
    F.Open("p0.png");
    TFEditor& E = *F.Editor;
    auto* C = OpenPanel<TFEditColor>(F, E.Actions.tbAdjustColor);
    ASSERT_NE(C, nullptr);
    const TColor32 Before = E.View->Bitmap().Pixel(100, 75);
    // The panel routes the wheel by the pointer's screen position (the wheel of the window
    // reaches it the same way).
    auto Wheel = [C](QWidget* Over, int Delta) {
        const QPoint Global = Over->mapToGlobal(QPoint(Over->width() / 2, Over->height() / 2));
        const QPoint Local = C->mapFromGlobal(Global);
        QWheelEvent Ev(QPointF(Local), QPointF(Global), QPoint(), QPoint(0, Delta), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(C, &Ev);
    };
    Wheel(C->sbBrightness->Bar(), 120);
    EXPECT_EQ(C->sbBrightness->Position(), 1);
    Wheel(C->sbBrightness->Bar(), 240);
    EXPECT_EQ(C->sbBrightness->Position(), 3);
    EXPECT_NE(E.View->Bitmap().Pixel(100, 75), Before);
    Wheel(C->bReset, 120);
    EXPECT_EQ(C->sbBrightness->Position(), 3);
    C->ClosePanel();
}

TEST(EditorPanels, EverySliderLabelShowsItsValueAsSoonAsThePanelOpens)
{
    struct Case {
        const char* Action;
        std::vector<std::pair<const char*, const char*>> Labels; // slider, its label
    };
    const Case Cases[] = {
        {"tbSharpen", {{"sbAmount", "3.00"}, {"sbRadius", "0.40"}, {"sbThreshold", "0"}}},
        {"tbAdjustColor",
         {{"sbGamma", "1.00"},
          {"sbBrightness", "0"},
          {"sbContrast", "0"},
          {"sbHue", "0"},
          {"sbSaturation", "0"},
          {"sbLightness", "0"},
          {"sbRed", "0"},
          {"sbGreen", "0"},
          {"sbBlue", "0"}}},
        {"tbAutoLevels", {{"sbShadows", "0.00%"}, {"sbHighlights", "0.00%"}}},
        {"tbCrop", {{"sbDarkness", "150"}}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Action);
        // A fresh editor each time: the panel's first showing, nothing moved.
        EditorFixture F;
        F.Open("p0.png");
        QAction* A = F.Editor->findChild<QAction*>(QLatin1String(C.Action));
        ASSERT_NE(A, nullptr);
        auto* P = OpenPanel<TFXForm>(F, A);
        ASSERT_NE(P, nullptr);
        for (const auto& [Name, Label] : C.Labels) {
            SCOPED_TRACE(Name);
            auto* S = P->findChild<TLabeledScrollbar*>(QLatin1String(Name));
            ASSERT_NE(S, nullptr);
            EXPECT_EQ(S->PositionLabel()->text(), QLatin1String(Label));
        }
        P->ClosePanel();
    }
}

} // namespace

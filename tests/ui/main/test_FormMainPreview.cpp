// The main window's preview pane over a real core and real picture files: a left press shows the
// focused picture at actual size with the point under the pointer kept there, a drag pans it and
// the release fits it again; the wheel browses the images; the middle button opens the viewer;
// the right button does nothing; keys go to the grid's key map; the buttons above it run the
// window's actions.
#include "Form.Main.h"
#include "ImageViewCursors.h"
#include "MouseWheel.h"
#include "Seams.h"
#include "TFakeDesktop.h"
#include "TFakePrompter.h"
#include "TPaintBox32.h"
#include "TPanningImgView32.h"
#include "TestApp.h"
#include "vdImageItem.h"
#include "vdPreviewLoader.h"
#include "vdVireldo.h"

#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int ScanTimeoutMs = 30000;

void Mouse(QWidget* W, QEvent::Type Type, Qt::MouseButton Button, Qt::MouseButtons Held, QPoint P)
{
    QMouseEvent E(Type, P, W->mapToGlobal(P), Button, Held, Qt::NoModifier);
    QCoreApplication::sendEvent(W, &E);
}

void Wheel(QWidget* W, int Delta)
{
    const QPoint P(W->width() / 2, W->height() / 2);
    QWheelEvent E(P, W->mapToGlobal(P), QPoint(), QPoint(0, Delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                  false);
    QCoreApplication::sendEvent(W, &E);
}

class FormMainPreview : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        ASSERT_TRUE(Tmp.isValid());
        ASSERT_TRUE(QDir().mkpath(Pics()));
    }

    QString Pics() const { return Tmp.path() + QStringLiteral("/pics/"); }

    // Count pictures of W x H whose pixels tell where they are (red across, green down).
    void MakePictures(int Count, int W, int H)
    {
        for (int I = 0; I < Count; ++I) {
            QImage Img(W, H, QImage::Format_RGB32);
            for (int Y = 0; Y < H; ++Y)
                for (int X = 0; X < W; ++X)
                    Img.setPixel(X, Y, qRgb(X * 255 / (W - 1), Y * 255 / (H - 1), I * 30));
            ASSERT_TRUE(Img.save(Pics() + QStringLiteral("pic%1.png").arg(I), "PNG"));
        }
    }

    // The window on the pictures folder, shown, after its first scan.
    bool Start(int Expected)
    {
        TFMainStart S;
        S.ProgramDir = Tmp.path();
        S.Options.OptPath = {true, true, Pics()};
        W = std::make_unique<TFMain>(S);
        if (!W->Core() || W->StartFailed())
            return false;
        W->Hooks.OpenViewer = [this] { ++ViewerOpened; };
        W->resize(900, 600);
        W->show();
        TVireldo* C = W->Core();
        return QTest::qWaitFor(
            [&] {
                return C->LoadState() == lsIdle && int(C->VisibleItems.size()) == Expected &&
                       C->Grid().Layout().Columns() > 0;
            },
            ScanTimeoutMs);
    }

    TVireldo& Core() { return *W->Core(); }
    TPanningImgView32& Preview() { return *W->PreviewView(); }
    QWidget* Port() { return Preview().viewport(); }

    QTemporaryDir Tmp;
    TFakePrompter Prompter;
    TFakeDesktop Desktop;
    TScopedSeams Seams{&Prompter, &Desktop};
    std::unique_ptr<TFMain> W;
    int ViewerOpened = 0;
};

} // namespace

TEST_F(FormMainPreview, LeftPressMagnifiesUnderThePointerPansAndFitsAgainOnRelease)
{
    MakePictures(2, 800, 600);
    ASSERT_TRUE(Start(2));
    Core().Selection().SelectIndex(0, true, false);
    ASSERT_TRUE(Core().Preview().WaitLoaded());
    ASSERT_EQ(Preview().Bitmap().Width(), 800);
    TPanningImgView32& V = Preview();
    // Fitted under the magnifier.
    EXPECT_TRUE(V.EnableScaling());
    EXPECT_EQ(V.ScaleMode(), TScaleMode::smResize);
    EXPECT_LT(V.EffectiveScale(), 1.0);
    EXPECT_EQ(Port()->cursor().shape(), ImageViewCursor(crMagnifier).shape());

    const QPoint At(Port()->width() / 3, Port()->height() / 2);
    const TPoint Before = V.ControlToBitmap({At.x(), At.y()});
    // A pixel of the fitted view covers this many picture pixels: the point under the pointer is
    // known to that.
    const double Within = 1.0 / V.EffectiveScale();
    Mouse(Port(), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, At);
    EXPECT_EQ(V.ScaleMode(), TScaleMode::smNormal);
    EXPECT_DOUBLE_EQ(V.EffectiveScale(), 1.0);
    const TPoint Under = V.ControlToBitmap({At.x(), At.y()});
    EXPECT_NEAR(Under.X, Before.X, Within);
    EXPECT_NEAR(Under.Y, Before.Y, Within);
    // The picture's own pixel is what shows under the pointer.
    V.Render();
    const TColor32 Shown = V.Buffer().Pixel(At.x(), At.y());
    EXPECT_NEAR(int((Shown >> 16) & 0xFF), Under.X * 255 / 799, 2);
    EXPECT_NEAR(int((Shown >> 8) & 0xFF), Under.Y * 255 / 599, 2);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ClosedHandCursor);

    // Dragging right and down shows more of the left and top.
    Mouse(Port(), QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, At + QPoint(15, 10));
    const TPoint Dragged = V.ControlToBitmap({At.x(), At.y()});
    EXPECT_EQ(Dragged.X, Under.X - 15);
    EXPECT_EQ(Dragged.Y, Under.Y - 10);

    Mouse(Port(), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, At + QPoint(15, 10));
    EXPECT_EQ(V.ScaleMode(), TScaleMode::smResize);
    EXPECT_LT(V.EffectiveScale(), 1.0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(Port()->cursor().shape(), ImageViewCursor(crMagnifier).shape());
    // Nothing else happened: same image, no viewer.
    EXPECT_EQ(Core().Selection().FocusIndex(), 0);
    EXPECT_EQ(ViewerOpened, 0);
}

TEST_F(FormMainPreview, WheelBrowsesTheImages)
{
    MakePictures(5, 60, 40);
    ASSERT_TRUE(Start(5));
    struct Case {
        std::vector<int> Deltas;
        int From;
        bool Wrap;
        int Expect;
    } Cases[] = {
        {{-120}, 2, false, 3},         // towards the user: next
        {{120}, 2, false, 1},          // away: previous
        {{-120, -120}, 2, false, 4},   // a notch each
        {{-240}, 2, false, 4},         // two notches in one event
        {{-40, -40}, 2, false, 2},     // less than a notch: nothing yet
        {{-40, -40, -40}, 2, false, 3}, // the turns add up to one
        {{-80, 40, -80}, 2, false, 2},  // turning back drops the part-notch
        {{-120}, 4, false, 4},         // the last image stays
        {{-120}, 4, true, 0},          // or wraps with the setting on
        {{120}, 0, true, 4},
        {{120}, 0, false, 0},
    };
    for (const Case& C : Cases) {
        {
            TCoreSettings Settings = Core().CoreSettings();
            Settings.Viewer.Wraparound = C.Wrap;
            Core().ApplySettings(Settings);
        }
        Core().Selection().SelectIndex(C.From, true, false);
        // A part-notch left from the case before must not count: a small turn the other way
        // drops it (and is itself dropped by the case's first turn).
        Wheel(Port(), C.Deltas[0] > 0 ? -1 : 1);
        ASSERT_EQ(Core().Selection().FocusIndex(), C.From);
        for (int D : C.Deltas)
            Wheel(Port(), D);
        EXPECT_EQ(Core().Selection().FocusIndex(), C.Expect)
            << "from " << C.From << " wrap " << C.Wrap << " first " << C.Deltas[0];
        // Selection follows the focus; the preview shows the new image.
        EXPECT_EQ(Core().Selection().Items().size(), 1u);
        EXPECT_EQ(Preview().Bitmap().Width(), 60);
    }
    EXPECT_EQ(ViewerOpened, 0);

    // Turned over the preview while the grid has the focus, the wheel still browses there and
    // the focus stays on the grid.
    {
        TCoreSettings Settings = Core().CoreSettings();
        Settings.Viewer.Wraparound = false;
        Core().ApplySettings(Settings);
    }
    Core().Selection().SelectIndex(1, true, false);
    W->ThumbsBox()->setFocus();
    const QPoint Over = Port()->mapToGlobal(QPoint(Port()->width() / 2, Port()->height() / 2));
    const QWheelEvent Turn(QPointF(), Over, QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                           Qt::NoScrollPhase, false);
    EXPECT_NE(RouteMouseWheel(W.get(), Turn), nullptr);
    EXPECT_EQ(Core().Selection().FocusIndex(), 2);
    EXPECT_EQ(W->focusWidget(), W->ThumbsBox());
}

TEST_F(FormMainPreview, MiddleOpensTheViewerRightDoesNothingKeysBrowse)
{
    MakePictures(3, 200, 150);
    ASSERT_TRUE(Start(3));
    Core().Selection().SelectIndex(1, true, false);
    const QPoint At(Port()->width() / 2, Port()->height() / 2);

    Mouse(Port(), QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, At);
    EXPECT_EQ(Preview().ScaleMode(), TScaleMode::smResize);
    EXPECT_FALSE(Preview().Dragging());
    Mouse(Port(), QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, At);
    EXPECT_EQ(ViewerOpened, 0);
    EXPECT_EQ(Core().Selection().FocusIndex(), 1);

    Mouse(Port(), QEvent::MouseButtonPress, Qt::MiddleButton, Qt::MiddleButton, At);
    Mouse(Port(), QEvent::MouseButtonRelease, Qt::MiddleButton, Qt::NoButton, At);
    EXPECT_EQ(ViewerOpened, 1);
    EXPECT_EQ(Preview().ScaleMode(), TScaleMode::smResize);

    Preview().setFocus();
    QTest::keyClick(&Preview(), Qt::Key_Right);
    EXPECT_EQ(Core().Selection().FocusIndex(), 2);
    QTest::keyClick(&Preview(), Qt::Key_Return);
    EXPECT_EQ(ViewerOpened, 2);
}

// The buttons above the preview are the window's own actions: they light up with a focused image
// and do what the actions do.
TEST_F(FormMainPreview, TheButtonsAboveThePreviewRunTheActions)
{
    MakePictures(2, 80, 60);
    ASSERT_TRUE(Start(2));
    int EditorOpened = 0;
    W->Hooks.OpenEditor = [&] { ++EditorOpened; };
    W->HooksChanged();
    auto* Bar = W->findChild<QToolBar*>(QStringLiteral("ToolbarPreview"));
    ASSERT_NE(Bar, nullptr);
    auto Button = [&](QAction* Source) -> QAction* {
        for (QAction* A : Bar->actions())
            if (A == Source || A->objectName().startsWith(Source->objectName() + QLatin1Char('_')))
                return A;
        return nullptr;
    };
    QAction* Edit = Button(W->actFileEdit);
    QAction* Properties = Button(W->actFileProperties);
    QAction* Similar = Button(W->actFileFindSimilar_Curr);
    ASSERT_NE(Edit, nullptr);
    ASSERT_NE(Properties, nullptr);
    ASSERT_NE(Similar, nullptr);

    Core().Selection().SelectIndex(-1, true, false);
    EXPECT_FALSE(Edit->isEnabled());
    EXPECT_FALSE(Properties->isEnabled());
    EXPECT_FALSE(Similar->isEnabled());

    Core().Selection().SelectIndex(1, true, false);
    ASSERT_TRUE(Edit->isEnabled());
    ASSERT_TRUE(Properties->isEnabled());
    EXPECT_TRUE(Similar->isEnabled());
    Edit->trigger();
    EXPECT_EQ(EditorOpened, 1);
    Properties->trigger();
    ASSERT_FALSE(Desktop.Calls.isEmpty());
    EXPECT_EQ(Desktop.Calls.back(), QStringLiteral("properties ") + Core().Selection().Focused()->FileName);
}

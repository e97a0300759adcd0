// The panning image view: fit and actual-size modes, the left-button pan with its cursors, other
// buttons and stray moves that must not pan, and the overlay hook drawn over the picture.
// The QApplication comes from the environment in test_TPaintBox32.cpp (same program).
#include "ImageViewCursors.h"
#include "TPanningImgView32.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>

namespace {

void Press(QWidget* W, Qt::MouseButton B, QPoint P)
{
    QMouseEvent E(QEvent::MouseButtonPress, P, W->mapToGlobal(P), B, B, Qt::NoModifier);
    QCoreApplication::sendEvent(W, &E);
}
void Move(QWidget* W, Qt::MouseButtons Held, QPoint P)
{
    QMouseEvent E(QEvent::MouseMove, P, W->mapToGlobal(P), Qt::NoButton, Held, Qt::NoModifier);
    QCoreApplication::sendEvent(W, &E);
}
void Release(QWidget* W, Qt::MouseButton B, QPoint P)
{
    QMouseEvent E(QEvent::MouseButtonRelease, P, W->mapToGlobal(P), B, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(W, &E);
}

// A 400 x 300 picture whose pixel (x, y) tells where it is.
void Gradient(TBitmap32& B)
{
    B.BeginUpdate();
    B.SetSize(400, 300);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            B.SetPixel(x, y, Color32(uint8_t(x * 255 / 399), uint8_t(y * 255 / 299), 0));
    B.EndUpdate();
}

class PanningView : public ::testing::Test {
protected:
    void SetUp() override
    {
        View.resize(100, 100);
        View.SetScrollBarsVisible(false);
        Gradient(View.Bitmap());
        View.show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }
    QWidget* Port() { return View.viewport(); }
    TPanningImgView32 View;
};

TEST_F(PanningView, FitModeShowsActualSizeWhileTheLeftButtonIsHeldAndFitsAgainAfter)
{
    View.SetSavedCursor(QCursor(Qt::CrossCursor));
    View.SetEnableScaling(true);
    EXPECT_EQ(View.ScaleMode(), TScaleMode::smResize);
    EXPECT_EQ(Port()->cursor().shape(), Qt::CrossCursor);
    EXPECT_DOUBLE_EQ(View.EffectiveScale(), 0.25);

    // The pixel under the pointer stays under it when the picture jumps to actual size.
    const TPoint Before = View.ControlToBitmap({30, 40});
    Press(Port(), Qt::LeftButton, {30, 40});
    EXPECT_EQ(View.ScaleMode(), TScaleMode::smNormal);
    EXPECT_DOUBLE_EQ(View.EffectiveScale(), 1.0);
    const TPoint Under = View.ControlToBitmap({30, 40});
    EXPECT_NEAR(Under.X, Before.X, 2);
    EXPECT_NEAR(Under.Y, Before.Y, 2);
    EXPECT_TRUE(View.Dragging());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ClosedHandCursor);

    // Dragging left and up by (20, 10) shows more of the right and bottom.
    Move(Port(), Qt::LeftButton, {10, 30});
    const TPoint After = View.ControlToBitmap({30, 40});
    EXPECT_EQ(After.X - Under.X, 20);
    EXPECT_EQ(After.Y - Under.Y, 10);

    Release(Port(), Qt::LeftButton, {10, 30});
    EXPECT_FALSE(View.Dragging());
    EXPECT_EQ(View.ScaleMode(), TScaleMode::smResize);
    EXPECT_EQ(Port()->cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Wherever the press lands (away from the edges, where the picture cannot move further), the
// picture point under the pointer stays under it at actual size, also when the view's scroll
// bars show up and shrink the view port after the press.
TEST_F(PanningView, PressKeepsThePointUnderThePointerWithOrWithoutScrollBars)
{
    struct Case {
        QPoint At;
        bool ScrollBars;
    } Cases[] = {
        {{50, 50}, false}, {{10, 25}, false}, {{90, 80}, false}, {{70, 30}, false},
        {{50, 50}, true},  {{10, 25}, true},  {{70, 60}, true},  {{30, 70}, true},
    };
    for (const Case& C : Cases) {
        TPanningImgView32 V;
        V.resize(120, 120);
        V.SetScrollBarsVisible(C.ScrollBars);
        Gradient(V.Bitmap());
        V.SetEnableScaling(true);
        V.show();
        QCoreApplication::processEvents();
        const TPoint Before = V.ControlToBitmap({C.At.x(), C.At.y()});
        // A pixel of the fitted view covers this many picture pixels.
        const double Within = 1.0 / V.EffectiveScale();
        Press(V.viewport(), Qt::LeftButton, C.At);
        // Scroll bars are laid out by a queued call; let them settle.
        for (int I = 0; I < 5; ++I)
            QCoreApplication::processEvents();
        EXPECT_EQ(V.ScaleMode(), TScaleMode::smNormal);
        if (C.ScrollBars) {
            EXPECT_LT(V.viewport()->width(), 120) << "the scroll bars show at actual size";
        }
        const TPoint Under = V.ControlToBitmap({C.At.x(), C.At.y()});
        EXPECT_NEAR(Under.X, Before.X, Within) << C.At.x() << "," << C.At.y() << " bars " << C.ScrollBars;
        EXPECT_NEAR(Under.Y, Before.Y, Within) << C.At.x() << "," << C.At.y() << " bars " << C.ScrollBars;
        Release(V.viewport(), Qt::LeftButton, C.At);
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }
}

TEST_F(PanningView, AMoveWithoutTheButtonEndsAPanWhoseReleaseWentElsewhere)
{
    View.SetEnableScaling(true);
    int Ups = 0;
    View.OnMouseUp = [&](TMouseButton B, TShiftState, int, int) { Ups += B == TMouseButton::Left; };
    Press(Port(), Qt::LeftButton, {50, 50});
    ASSERT_TRUE(View.Dragging());
    // The release went to a popup: the next move comes without the button.
    Move(Port(), Qt::NoButton, {20, 50});
    EXPECT_FALSE(View.Dragging());
    EXPECT_EQ(View.ScaleMode(), TScaleMode::smResize);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(Ups, 1); // the form hears the end of the pan
}

TEST_F(PanningView, HidingTheViewDuringAPanEndsIt)
{
    View.SetEnableScaling(true);
    Press(Port(), Qt::LeftButton, {50, 50});
    ASSERT_TRUE(View.Dragging());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    // Its panel closed under the held button: the release will not come here.
    View.hide();
    EXPECT_FALSE(View.Dragging());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(View.ScaleMode(), TScaleMode::smResize);
}

TEST_F(PanningView, AnEmptyViewNeitherPansNorGrabs)
{
    View.SetEnableScaling(true);
    View.SetBitmap(TBitmap32());
    int Downs = 0;
    View.OnMouseDown = [&](TMouseButton, TShiftState, int, int) { ++Downs; };
    Press(Port(), Qt::LeftButton, {50, 50});
    EXPECT_EQ(Downs, 1);
    EXPECT_FALSE(View.Dragging());
    EXPECT_EQ(View.ScaleMode(), TScaleMode::smResize);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    Release(Port(), Qt::LeftButton, {50, 50});
}

TEST_F(PanningView, ActualSizeModePansUnderTheHandAndStaysAtActualSize)
{
    View.SetEnableScaling(false);
    EXPECT_EQ(View.ScaleMode(), TScaleMode::smNormal);
    EXPECT_EQ(Port()->cursor().shape(), Qt::OpenHandCursor);
    const int X0 = View.ScrollbarX()->value();
    Press(Port(), Qt::LeftButton, {50, 50});
    EXPECT_EQ(Port()->cursor().shape(), Qt::ClosedHandCursor);
    // The pointer may leave the control: the pan goes on and the grabbing hand stays.
    Move(Port(), Qt::LeftButton, {-30, 50});
    EXPECT_EQ(View.ScrollbarX()->value(), X0 + 80);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ClosedHandCursor);
    Release(Port(), Qt::LeftButton, {-30, 50});
    EXPECT_EQ(View.ScaleMode(), TScaleMode::smNormal);
    EXPECT_EQ(Port()->cursor().shape(), Qt::OpenHandCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(PanningView, RightButtonAndStrayMovesNeitherPanNorRescale)
{
    View.SetEnableScaling(true);
    int Downs = 0;
    View.OnMouseDown = [&](TMouseButton B, TShiftState, int, int) { Downs += B == TMouseButton::Right; };
    Press(Port(), Qt::RightButton, {50, 50});
    Move(Port(), Qt::RightButton, {10, 10});
    Release(Port(), Qt::RightButton, {10, 10});
    EXPECT_EQ(Downs, 1); // the form's handler still hears it
    EXPECT_EQ(View.ScaleMode(), TScaleMode::smResize);
    EXPECT_FALSE(View.Dragging());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    View.SetEnableScaling(false);
    const int X0 = View.ScrollbarX()->value(), Y0 = View.ScrollbarY()->value();
    Move(Port(), Qt::NoButton, {0, 0});
    Move(Port(), Qt::NoButton, {90, 90});
    EXPECT_EQ(View.ScrollbarX()->value(), X0);
    EXPECT_EQ(View.ScrollbarY()->value(), Y0);
}

TEST_F(PanningView, OverlayDrawsOverThePictureAndRepaintsWithoutRenderingItAgain)
{
    View.SetEnableScaling(false);
    View.Render();
    const TColor32 Under = View.Buffer().Pixel(10, 10);
    int Calls = 0;
    TColor32 Mark = clWhite32;
    View.OnPaintOverlay = [&](TBitmap32& Buffer, const TBitmap32& Picture) {
        ++Calls;
        EXPECT_EQ(Buffer.Pixel(10, 10), Picture.Pixel(10, 10)); // a copy of the picture first
        Buffer.FillRect(0, 0, 5, 5, Mark);
    };
    View.InvalidateOverlay();
    View.Render();
    EXPECT_EQ(Calls, 1);
    EXPECT_EQ(View.Buffer().Pixel(2, 2), clWhite32);
    EXPECT_EQ(View.Buffer().Pixel(10, 10), Under);
    // The overlay changes: the old mark leaves no trace.
    Mark = clBlack32;
    View.InvalidateOverlay();
    View.Render();
    EXPECT_EQ(View.Buffer().Pixel(2, 2), clBlack32);
    View.Render();
    EXPECT_EQ(Calls, 2); // nothing stale: no repaint

    // A handler that fills the buffer itself gets no copy.
    View.OverlayFillsBuffer = true;
    View.OnPaintOverlay = [&](TBitmap32& Buffer, const TBitmap32& Picture) {
        for (int y = 0; y < Buffer.Height(); ++y)
            for (int x = 0; x < Buffer.Width(); ++x)
                Buffer.SetPixel(x, y, ~Picture.Pixel(x, y) | 0xFF000000u);
    };
    View.InvalidateOverlay();
    View.Render();
    EXPECT_EQ(View.Buffer().Pixel(10, 10), ~Under | 0xFF000000u);

    // Taking the overlay away shows the bare picture again.
    View.OnPaintOverlay = nullptr;
    View.Render();
    EXPECT_EQ(View.Buffer().Pixel(10, 10), Under);
    EXPECT_NE(View.Buffer().Pixel(2, 2), clBlack32);
}

TEST(ImageViewCursors, NumbersGiveTheHandsAndTheMagnifier)
{
    EXPECT_EQ(ImageViewCursor(crHand1).shape(), Qt::OpenHandCursor);
    EXPECT_EQ(ImageViewCursor(crHand2).shape(), Qt::ClosedHandCursor);
    EXPECT_EQ(ImageViewCursor(crMagnifier).shape(), Qt::BitmapCursor);
    EXPECT_EQ(ImageViewCursor(7).shape(), Qt::ArrowCursor);
}

} // namespace

// The image view: fitted and set scales, centring, scroll bars at 1:1, the pixels it shows
// (scaled by the bitmap's own resampler), repaint on change, and view-port mouse coordinates.
// The QApplication comes from the environment in test_TPaintBox32.cpp (same program).
#include "TCustomResampler.h"
#include "TImgView32.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScrollBar>
#include <QMouseEvent>

namespace {

constexpr TColor32 kRed = Color32(255, 0, 0);
constexpr TColor32 kBlue = Color32(0, 0, 255);
constexpr TColor32 kGreen = Color32(0, 255, 0);

QImage Shown(TImgView32& V) { return V.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// Left half red, right half blue.
void HalvesBitmap(TBitmap32& B, int W, int H)
{
    B.BeginUpdate();
    B.SetSize(W, H);
    B.FillRect(0, 0, W / 2, H, kRed);
    B.FillRect(W / 2, 0, W, H, kBlue);
    B.EndUpdate();
}

class ImgView : public ::testing::Test {
protected:
    void SetUp() override
    {
        View.SetColor(kGreen);
        View.resize(100, 100);
        View.show();
        QCoreApplication::processEvents();
    }
    TImgView32 View;
};

TEST_F(ImgView, FitModesScaleToTheViewKeepingTheAspect)
{
    struct TCase {
        TScaleMode Mode;
        int Bw, Bh;
        TRect Expected; // in the 100 x 100 view port
        double Scale;
    };
    const std::vector<TCase> Cases = {
        {TScaleMode::smResize, 200, 100, {0, 25, 100, 75}, 0.5},
        {TScaleMode::smResize, 100, 200, {25, 0, 75, 100}, 0.5},
        {TScaleMode::smResize, 50, 25, {0, 25, 100, 75}, 2.0}, // enlarged
        {TScaleMode::smResize, 300, 300, {0, 0, 100, 100}, 1.0 / 3},
        {TScaleMode::smResize, 1000, 3, {0, 49, 100, 50}, 0.1}, // thin: never below one pixel
        {TScaleMode::smOptimal, 50, 25, {25, 37, 75, 62}, 1.0}, // small: left at 1:1, centred
        {TScaleMode::smOptimal, 400, 100, {0, 37, 100, 62}, 0.25},
    };
    for (const auto& C : Cases) {
        View.SetScaleMode(C.Mode);
        HalvesBitmap(View.Bitmap(), C.Bw, C.Bh);
        EXPECT_EQ(View.GetBitmapRect(), C.Expected) << C.Bw << "x" << C.Bh;
        EXPECT_NEAR(View.EffectiveScale(), C.Scale, 0.011) << C.Bw << "x" << C.Bh;
        EXPECT_EQ(View.ScrollbarX()->maximum(), 0);
        EXPECT_EQ(View.ScrollbarY()->maximum(), 0);
    }
}

TEST_F(ImgView, FittedPictureShowsAtTheProbePoints)
{
    View.SetScaleMode(TScaleMode::smResize);
    for (TResamplerCode Code : {TResamplerCode::Nearest, TResamplerCode::Linear, TResamplerCode::Lanczos}) {
        HalvesBitmap(View.Bitmap(), 200, 100);
        View.Bitmap().SetResampler(MakeResampler(Code));
        View.Changed();
        const QImage Img = Shown(View);
        ASSERT_EQ(Img.size(), QSize(100, 100));
        EXPECT_EQ(Img.pixel(25, 50), kRed) << int(Code);
        EXPECT_EQ(Img.pixel(75, 50), kBlue) << int(Code);
        EXPECT_EQ(Img.pixel(50, 10), kGreen) << "above the picture";
        EXPECT_EQ(Img.pixel(50, 90), kGreen) << "below the picture";
        EXPECT_EQ(Img.pixel(10, 25), kRed) << "first row of the picture";
        EXPECT_EQ(Img.pixel(10, 24), kGreen) << "row above it";
    }
}

TEST_F(ImgView, ScaledPixelsAreTheBitmapsOwnStretch)
{
    // A small picture of distinct pixels at a scale: the view shows exactly what our stretch
    // makes of it (the same resampler, the same target size), not a smoothing of its own.
    TBitmap32& B = View.Bitmap();
    B.BeginUpdate();
    B.SetSize(7, 5);
    for (int Y = 0; Y < 5; ++Y)
        for (int X = 0; X < 7; ++X)
            B.SetPixel(X, Y, Color32(uint8_t(X * 40), uint8_t(Y * 60), uint8_t((X + Y) * 20)));
    B.EndUpdate();
    for (TResamplerCode Code : {TResamplerCode::Nearest, TResamplerCode::Linear, TResamplerCode::Cosine}) {
        B.SetResampler(MakeResampler(Code));
        View.Changed();
        View.SetScaleMode(TScaleMode::smScale);
        View.SetScale(9);
        const TRect R = View.GetBitmapRect();
        ASSERT_EQ(R.Width(), 63);
        ASSERT_EQ(R.Height(), 45);
        TBitmap32 Expected(R.Width(), R.Height());
        Expected.StretchDraw(Expected.BoundsRect(), B);
        const QImage Img = Shown(View);
        int Wrong = 0;
        for (int Y = 0; Y < R.Height(); ++Y)
            for (int X = 0; X < R.Width(); ++X)
                if (Img.pixel(R.Left + X, R.Top + Y) != Expected.Pixel(X, Y))
                    ++Wrong;
        EXPECT_EQ(Wrong, 0) << "resampler " << int(Code);
    }
}

TEST_F(ImgView, ActualSizeScrollsAndMapsCoordinates)
{
    View.SetScaleMode(TScaleMode::smNormal);
    HalvesBitmap(View.Bitmap(), 300, 100);
    QCoreApplication::processEvents();
    const QSize Vp = View.viewport()->size();
    ASSERT_LT(Vp.width(), 300);
    EXPECT_EQ(View.EffectiveScale(), 1.0);
    EXPECT_EQ(View.ScrollbarX()->maximum(), 300 - Vp.width());
    EXPECT_EQ(View.ScrollbarY()->maximum(), std::max(0, 100 - Vp.height()));

    // At the left end the red half shows; scrolled to the right end the blue one.
    EXPECT_EQ(View.ControlToBitmap({0, 0}), (TPoint{0, 0}));
    EXPECT_EQ(Shown(View).pixel(5, 5), kRed);
    View.Scroll(1000, 0);
    EXPECT_EQ(View.ScrollbarX()->value(), View.ScrollbarX()->maximum());
    EXPECT_EQ(View.ControlToBitmap({Vp.width() - 1, 0}).X, 299);
    EXPECT_EQ(Shown(View).pixel(Vp.width() - 5, 5), kBlue);

    // Centring on a picture point puts it in the middle of the view port.
    View.ScrollToCenter(150, 50);
    const TPoint Mid = View.ControlToBitmap({Vp.width() / 2, Vp.height() / 2});
    EXPECT_NEAR(Mid.X, 150, 1);
    EXPECT_EQ(View.BitmapToControl(View.ControlToBitmap({40, 30})), (TPoint{40, 30}));

    // Back to fit: no scrolling, the whole picture in view.
    View.SetScaleMode(TScaleMode::smResize);
    QCoreApplication::processEvents();
    EXPECT_EQ(View.ScrollbarX()->maximum(), 0);
    EXPECT_EQ(View.GetBitmapRect().Width(), View.viewport()->width());
}

TEST_F(ImgView, SetScaleKeepsTheCentreAndRejectsNonsense)
{
    // From the fitted view (centre: picture pixel 100, 100) to twice the size.
    View.SetScaleMode(TScaleMode::smResize);
    HalvesBitmap(View.Bitmap(), 200, 200);
    View.SetScale(2);
    View.SetScaleMode(TScaleMode::smScale);
    QCoreApplication::processEvents();
    EXPECT_EQ(View.GetBitmapRect().Width(), 400);
    const QSize Vp = View.viewport()->size();
    const TPoint Centre = View.ControlToBitmap({Vp.width() / 2, Vp.height() / 2});
    EXPECT_NEAR(Centre.X, 100, 1);
    EXPECT_NEAR(Centre.Y, 100, 1);

    for (double Bad : {0.0, -1.0, std::nan(""), HUGE_VAL}) {
        View.SetScale(Bad);
        EXPECT_EQ(View.Scale(), 2.0);
    }
    View.SetScale(1e9);
    EXPECT_EQ(View.Scale(), 1000.0);
    EXPECT_EQ(Shown(View).size(), Vp) << "a huge scale still paints";
}

TEST_F(ImgView, ChangesToTheBitmapRepaintAndEmptyShowsTheBackground)
{
    View.SetScaleMode(TScaleMode::smResize);
    int Changes = 0;
    View.OnChange = [&] { ++Changes; };
    HalvesBitmap(View.Bitmap(), 100, 100);
    EXPECT_GE(Changes, 1);
    EXPECT_EQ(Shown(View).pixel(10, 10), kRed);
    View.Bitmap().FillRect(0, 0, 50, 50, kGreen + 1);
    EXPECT_EQ(Shown(View).pixel(10, 10), kGreen + 1);

    View.Bitmap().SetSize(0, 0);
    View.Changed();
    const QImage Img = Shown(View);
    EXPECT_EQ(Img.pixel(50, 50), kGreen);
    EXPECT_EQ(View.EffectiveScale(), 0.0);

    // A bitmap handed over whole is shown, and later drawing into it still repaints.
    TBitmap32 Decoded(20, 20);
    Decoded.Clear(kBlue);
    View.SetBitmap(std::move(Decoded));
    EXPECT_EQ(Shown(View).pixel(50, 50), kBlue);
    const int Before = Changes;
    View.Bitmap().Clear(kRed);
    EXPECT_GT(Changes, Before);
    EXPECT_EQ(Shown(View).pixel(50, 50), kRed);

    // A blending picture is laid over the background colour.
    View.Bitmap().SetSize(10, 10);
    View.Bitmap().Clear(Color32(255, 0, 0, 0));
    View.Bitmap().DrawMode = TDrawMode::dmBlend;
    View.Changed();
    EXPECT_EQ(Shown(View).pixel(50, 50), kGreen);
}

TEST_F(ImgView, MouseGivesViewPortCoordinates)
{
    HalvesBitmap(View.Bitmap(), 50, 50);
    std::vector<std::tuple<TMouseButton, TShiftState, int, int>> Downs;
    View.OnMouseDown = [&](TMouseButton B, TShiftState S, int X, int Y) { Downs.emplace_back(B, S, X, Y); };
    QMouseEvent Press(QEvent::MouseButtonPress, QPointF(12, 34), View.viewport()->mapToGlobal(QPointF(12, 34)),
                      Qt::RightButton, Qt::RightButton, Qt::ControlModifier);
    QApplication::sendEvent(View.viewport(), &Press);
    ASSERT_EQ(Downs.size(), 1u);
    EXPECT_EQ(Downs[0], std::make_tuple(TMouseButton::Right, TShiftState(ssRight | ssCtrl), 12, 34));
    // At 1:1 and centred, that point is picture pixel (12 - 25, 34 - 25).
    EXPECT_EQ(View.ControlToBitmap({12, 34}), (TPoint{-13, 9}));
}

} // namespace

// The labelled slider: the value text by format and multiplier, the presses and releases it
// reports (a left release anywhere on the bar, right and middle presses that leave the bar
// alone), and the wheel.
#include "TLabeledScrollbar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>

namespace {

void Click(QWidget* W, Qt::MouseButton B, QPoint P)
{
    QMouseEvent Down(QEvent::MouseButtonPress, P, W->mapToGlobal(P), B, B, Qt::NoModifier);
    QCoreApplication::sendEvent(W, &Down);
    QMouseEvent Up(QEvent::MouseButtonRelease, P, W->mapToGlobal(P), B, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(W, &Up);
}

TEST(LabeledScrollbar, ShowsPositionTimesMultiplierInItsFormat)
{
    struct TCase {
        QString Format;
        float Multiplier;
        int Min, Max, Position;
        QString Shown;
    };
    const std::vector<TCase> Cases = {
        {"%d", 1, -255, 255, -40, "-40"},    {"%f", 0.001f, 0, 2000, 1000, "1.00"}, {"%f", 0.01f, 0, 500, 300, "3.00"},
        {"%f%%", 0.01f, 0, 999, 0, "0.00%"}, {"%f%%", 0.01f, 0, 999, 105, "1.05%"},
    };
    for (const auto& C : Cases) {
        TLabeledScrollbar S("Test:");
        S.FormatString = C.Format;
        S.Multiplier = C.Multiplier;
        S.SetRange(C.Min, C.Max);
        S.SetPosition(C.Position);
        EXPECT_EQ(S.PositionLabel()->text(), C.Shown) << C.Format.toStdString();
        EXPECT_FLOAT_EQ(S.Value(), float(C.Position) * C.Multiplier);
    }
    TLabeledScrollbar S("Clamped:");
    S.SetRange(0, 10);
    S.SetPosition(99);
    EXPECT_EQ(S.Position(), 10);
    EXPECT_EQ(S.CaptionLabel()->text(), "Clamped:");
}

TEST(LabeledScrollbar, ReportsPressesAndTheLeftReleaseWithTheFinalPosition)
{
    TLabeledScrollbar S("Amount:");
    S.SetRange(0, 100);
    S.SetSmallChange(1);
    S.SetLargeChange(10);
    S.resize(300, 24);
    S.show();
    QCoreApplication::processEvents();
    std::vector<int> Downs;
    std::vector<int> Ups;
    S.OnMouseDown = [&](TLabeledScrollbar&, TMouseButton B, TShiftState) { Downs.push_back(int(B)); };
    S.OnMouseUp = [&](TLabeledScrollbar& Sender, TMouseButton, TShiftState) { Ups.push_back(Sender.Position()); };

    // A left click on the track right of the handle pages up; the release reports 10.
    QScrollBar* Bar = S.Bar();
    Click(Bar, Qt::LeftButton, {Bar->width() - 30, Bar->height() / 2});
    ASSERT_EQ(Ups.size(), 1u);
    EXPECT_GT(Ups[0], 0);
    EXPECT_EQ(Ups[0], S.Position());

    // Right and middle presses are reported and never move the bar themselves.
    const int P = S.Position();
    Click(Bar, Qt::RightButton, {Bar->width() - 30, Bar->height() / 2});
    Click(Bar, Qt::MiddleButton, {5, Bar->height() / 2});
    EXPECT_EQ(S.Position(), P);
    EXPECT_EQ(Downs, (std::vector<int>{int(TMouseButton::Left), int(TMouseButton::Right), int(TMouseButton::Middle)}));
    EXPECT_EQ(Ups.size(), 1u);
}

TEST(LabeledScrollbar, WheelMovesBySmallChangeAndZeroIsNotTaken)
{
    TLabeledScrollbar S("Radius:");
    S.SetRange(200, 1000);
    S.SetPosition(400);
    S.SetSmallChange(20);
    int Changes = 0;
    S.OnChange = [&] { ++Changes; };
    EXPECT_TRUE(S.DoMouseWheel(0, 120));
    EXPECT_EQ(S.Position(), 420);
    EXPECT_TRUE(S.DoMouseWheel(0, -240));
    EXPECT_EQ(S.Position(), 380);
    EXPECT_FALSE(S.DoMouseWheel(0, 0));
    EXPECT_EQ(S.Position(), 380);
    EXPECT_EQ(Changes, 2);
}

} // namespace

// The paint box: its buffer follows the widget's size, paint requests come when the buffer is
// stale, the screen shows the buffer's pixels, and input reaches the handlers as sent.
#include "TPaintBox32.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QWheelEvent>

#include <optional>
#include <vector>

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "gr32view_tests";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance())
            app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};
const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

QImage Shown(QWidget& W) { return W.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// A parent that records what its child did not take.
class TRecordingParent : public QWidget {
public:
    std::vector<int> Keys;

protected:
    void keyPressEvent(QKeyEvent* E) override
    {
        Keys.push_back(E->key());
        E->accept();
    }
};

class PaintBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        Box = new TPaintBox32(&Parent);
        Box->OnPaintBuffer = [this](TPaintBox32& Sender) {
            ++Requests;
            TBitmap32& B = Sender.Buffer();
            // A pattern that tells every pixel apart, with a half-transparent column.
            for (int Y = 0; Y < B.Height(); ++Y)
                for (int X = 0; X < B.Width(); ++X)
                    B.SetPixel(X, Y, Color32(uint8_t(X * 3), uint8_t(Y * 5), uint8_t(X ^ Y), X == 7 ? 0x40 : 0xFF));
        };
        Parent.resize(300, 200);
        Box->setGeometry(0, 0, 120, 80);
        Parent.show();
        QCoreApplication::processEvents();
    }

    TRecordingParent Parent;
    TPaintBox32* Box = nullptr; // owned by Parent
    int Requests = 0;
};

TEST_F(PaintBox, BufferFollowsTheSizeAndAsksForPaintWhenStale)
{
    struct TCase {
        int W, H;
    };
    for (const TCase C : {TCase{120, 80}, TCase{50, 31}, TCase{1, 1}, TCase{260, 190}}) {
        Box->resize(C.W, C.H);
        const int Before = Requests;
        const QImage Img = Shown(*Box);
        EXPECT_EQ(Box->Buffer().Width(), C.W);
        EXPECT_EQ(Box->Buffer().Height(), C.H);
        EXPECT_EQ(Img.size(), QSize(C.W, C.H));
        if (C.W != 120 || C.H != 80) {
            EXPECT_EQ(Requests, Before + 1) << C.W << "x" << C.H;
        }
    }

    // A paint of a fresh buffer asks nothing; Invalidate asks once.
    const int Before = Requests;
    (void)Shown(*Box);
    EXPECT_EQ(Requests, Before);
    Box->Invalidate();
    EXPECT_TRUE(Box->BufferStale());
    (void)Shown(*Box);
    EXPECT_EQ(Requests, Before + 1);
    EXPECT_FALSE(Box->BufferStale());
}

TEST_F(PaintBox, ScreenShowsTheBufferPixelsOpaque)
{
    const QImage Img = Shown(*Box);
    const TBitmap32& B = Box->Buffer();
    ASSERT_EQ(Img.size(), QSize(B.Width(), B.Height()));
    int Wrong = 0;
    for (int Y = 0; Y < B.Height(); ++Y)
        for (int X = 0; X < B.Width(); ++X)
            if (Img.pixel(X, Y) != (B.Pixel(X, Y) | 0xFF000000u))
                ++Wrong;
    EXPECT_EQ(Wrong, 0);

    // Drawn between requests and refreshed: shown as drawn, no new request.
    const int Before = Requests;
    Box->Buffer().FillRect(10, 10, 20, 15, Color32(1, 2, 3));
    Box->Refresh();
    const QImage After = Shown(*Box);
    EXPECT_EQ(After.pixel(12, 12), Color32(1, 2, 3));
    EXPECT_EQ(After.pixel(25, 12), Box->Buffer().Pixel(25, 12) | 0xFF000000u);
    EXPECT_EQ(Requests, Before);

    // A fully opaque buffer is shown straight from its pixels.
    Box->Buffer().Clear(Color32(9, 8, 7));
    Box->Buffer().SetPixel(100, 70, Color32(200, 100, 50));
    Box->Refresh();
    const QImage Opaque = Shown(*Box);
    EXPECT_EQ(Opaque.pixel(100, 70), Color32(200, 100, 50));
    EXPECT_EQ(Opaque.pixel(0, 0), Color32(9, 8, 7));
    EXPECT_EQ(Opaque.pixel(119, 79), Color32(9, 8, 7));
}

struct TMouseCall {
    char Kind; // 'd' down, 'u' up, 'm' move, 'c' double click
    std::optional<TMouseButton> Button;
    TShiftState Shift;
    int X, Y;
    friend bool operator==(const TMouseCall&, const TMouseCall&) = default;
};

TEST_F(PaintBox, MouseReachesTheHandlersWithButtonShiftAndPosition)
{
    std::vector<TMouseCall> Calls;
    Box->OnMouseDown = [&](TMouseButton B, TShiftState S, int X, int Y) { Calls.push_back({'d', B, S, X, Y}); };
    Box->OnMouseUp = [&](TMouseButton B, TShiftState S, int X, int Y) { Calls.push_back({'u', B, S, X, Y}); };
    Box->OnMouseMove = [&](TShiftState S, int X, int Y) { Calls.push_back({'m', std::nullopt, S, X, Y}); };
    Box->OnDblClick = [&] { Calls.push_back({'c', std::nullopt, 0, 0, 0}); };

    struct TCase {
        Qt::MouseButton QtButton;
        Qt::KeyboardModifiers Mods;
        QPoint At;
        TMouseButton Button;
        TShiftState Held, Keys;
    };
    const std::vector<TCase> Cases = {
        {Qt::LeftButton, Qt::NoModifier, {10, 20}, TMouseButton::Left, ssLeft, 0},
        {Qt::RightButton, Qt::ShiftModifier, {1, 1}, TMouseButton::Right, ssRight, ssShift},
        {Qt::MiddleButton,
         Qt::ControlModifier | Qt::AltModifier,
         {119, 79},
         TMouseButton::Middle,
         ssMiddle,
         TShiftState(ssCtrl | ssAlt)},
        {Qt::LeftButton,
         Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier,
         {63, 5},
         TMouseButton::Left,
         ssLeft,
         TShiftState(ssShift | ssCtrl | ssAlt)},
    };
    for (const auto& C : Cases) {
        Calls.clear();
        QTest::mouseClick(Box, C.QtButton, C.Mods, C.At);
        const std::vector<TMouseCall> Expected = {
            {'d', C.Button, TShiftState(C.Held | C.Keys), C.At.x(), C.At.y()},
            {'u', C.Button, C.Keys, C.At.x(), C.At.y()},
        };
        std::vector<TMouseCall> Got;
        for (const auto& Call : Calls)
            if (Call.Kind != 'm')
                Got.push_back(Call);
        EXPECT_EQ(Got, Expected) << "button " << int(C.QtButton) << " at " << C.At.x() << "," << C.At.y();
    }

    // Moves arrive with no button held too, and with the held buttons when there are.
    struct TMove {
        QPoint At;
        Qt::MouseButtons Buttons;
        Qt::KeyboardModifiers Mods;
        TShiftState Shift;
    };
    for (const TMove M :
         {TMove{{33, 44}, Qt::NoButton, Qt::NoModifier, 0},
          TMove{
              {2, 70}, Qt::RightButton | Qt::LeftButton, Qt::ShiftModifier, TShiftState(ssLeft | ssRight | ssShift)}}) {
        Calls.clear();
        QMouseEvent E(QEvent::MouseMove, QPointF(M.At), Box->mapToGlobal(QPointF(M.At)), Qt::NoButton, M.Buttons,
                      M.Mods);
        QApplication::sendEvent(Box, &E);
        EXPECT_EQ(Calls, (std::vector<TMouseCall>{{'m', std::nullopt, M.Shift, M.At.x(), M.At.y()}}));
    }

    // A double click: the double-click event, then a press that says so.
    Calls.clear();
    QTest::mouseDClick(Box, Qt::LeftButton, Qt::NoModifier, QPoint(5, 6));
    const auto Dbl = std::find_if(Calls.begin(), Calls.end(), [](const TMouseCall& C) { return C.Kind == 'c'; });
    ASSERT_NE(Dbl, Calls.end());
    ASSERT_NE(Dbl + 1, Calls.end());
    EXPECT_EQ(*(Dbl + 1), (TMouseCall{'d', TMouseButton::Left, TShiftState(ssLeft | ssDouble), 5, 6}));
}

TEST_F(PaintBox, WheelAndKeysGoToTheParentUnlessHandled)
{
    std::vector<int> Deltas;
    TPoint WheelAt;
    TShiftState WheelShift = 0;
    bool TakeWheel = true;
    Box->OnMouseWheel = [&](TShiftState S, int Delta, TPoint P) {
        Deltas.push_back(Delta);
        WheelAt = P;
        WheelShift = S;
        return TakeWheel;
    };
    // Returns whether the box took the event (an event left unaccepted goes on to the parent).
    auto SendWheel = [&](int Delta, Qt::KeyboardModifiers Mods) {
        const QPointF Pos(40, 30);
        QWheelEvent E(Pos, Box->mapToGlobal(Pos), QPoint(), QPoint(0, Delta), Qt::NoButton, Mods, Qt::NoScrollPhase,
                      false);
        QApplication::sendEvent(Box, &E);
        return E.isAccepted();
    };
    EXPECT_TRUE(SendWheel(-120, Qt::ControlModifier));
    EXPECT_EQ(Deltas, std::vector<int>{-120});
    EXPECT_EQ(WheelAt, (TPoint{40, 30}));
    EXPECT_EQ(WheelShift, TShiftState(ssCtrl));
    TakeWheel = false;
    EXPECT_FALSE(SendWheel(240, Qt::NoModifier)) << "an unhandled wheel is left for the parent";
    EXPECT_EQ(Deltas.back(), 240);

    std::vector<std::pair<int, TShiftState>> Keys;
    Box->OnKeyDown = [&](int& Key, TShiftState S) {
        if (Key != Qt::Key_Shift && Key != Qt::Key_Alt)
            Keys.push_back({Key, S});
        if (Key == Qt::Key_Left)
            Key = 0;
    };
    Box->setFocus();
    QTest::keyClick(Box, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(Box, Qt::Key_A, Qt::AltModifier);
    ASSERT_EQ(Keys.size(), 2u);
    EXPECT_EQ(Keys[0], std::make_pair(int(Qt::Key_Left), TShiftState(ssShift)));
    EXPECT_EQ(Keys[1], std::make_pair(int(Qt::Key_A), TShiftState(ssAlt)));
    std::erase_if(Parent.Keys, [](int K) { return K == Qt::Key_Shift || K == Qt::Key_Alt; });
    EXPECT_EQ(Parent.Keys, std::vector<int>{Qt::Key_A}) << "only the key the handler left goes on";
}

TEST_F(PaintBox, ResizeRaisesOnResizeWithTheNewBuffer)
{
    QSize SeenSize;
    int Count = 0;
    Box->OnResize = [&] {
        ++Count;
        SeenSize = QSize(Box->Buffer().Width(), Box->Buffer().Height());
    };
    Box->resize(77, 66);
    QCoreApplication::processEvents();
    EXPECT_EQ(Count, 1);
    EXPECT_EQ(SeenSize, QSize(77, 66));
}

} // namespace

// Paced requests: any number of them in one turn of the event loop give one paint, which raises
// OnFrame before it shows the buffer; a request right after a paint waits for the next frame
// instead of painting at once, and a hidden box paints when it shows again.
TEST_F(PaintBox, UpdateSoonPaintsOncePerFrame)
{
    int Frames = 0;
    Box->OnFrame = [&](TPaintBox32& Sender) {
        ++Frames;
        Sender.Buffer().Clear(Color32(10, 20, 30, 255));
    };
    QTest::qWait(2 * TPaintBox32::kFrameMs);
    for (int I = 0; I < 100; ++I)
        Box->UpdateSoon();
    EXPECT_TRUE(Box->FramePending());
    EXPECT_EQ(Frames, 0); // nothing is painted inside the requests
    ASSERT_TRUE(QTest::qWaitFor([&] { return Frames > 0; }, 2000));
    QCoreApplication::processEvents();
    EXPECT_EQ(Frames, 1);
    EXPECT_FALSE(Box->FramePending());
    EXPECT_EQ(Shown(*Box).pixel(5, 5), qRgb(10, 20, 30));

    // Right after that paint: the next one waits for its frame, still one for many requests.
    const int Before = Frames;
    Box->UpdateSoon();
    Box->UpdateSoon();
    EXPECT_TRUE(Box->FramePending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Frames > Before; }, 2000));
    EXPECT_EQ(Frames, Before + 1);

    Parent.hide();
    Box->UpdateSoon();
    QTest::qWait(3 * TPaintBox32::kFrameMs);
    EXPECT_EQ(Frames, Before + 1);
    Parent.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Frames > Before + 1; }, 2000));
    EXPECT_FALSE(Box->FramePending());
}

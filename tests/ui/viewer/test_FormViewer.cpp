// The viewer window offscreen over a real core and real picture files: the key map, the wheel,
// the click zones, zoom and pan, the shown text, transparent pixels on the background, the
// no-picture screen and the hiding of the resting pointer.
#include "Form.Viewer.h"
#include "vdCoreTestHooks.h"

#include "Blend32.h"
#include "GifPlayback.h"
#include "TBitmap32.h"
#include "TImgView32.h"
#include "ViewerCursors.h"
#include "ImageFiles.h"
#include "TextHelpers.h"
#include "vdImageItem.h"
#include "vdScreen.h"
#include "vdVireldo.h"
#include "vdMemoryCache.h"
#include "vdPreviewLoader.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGesture>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <thread>

#include <cmath>
#include <string>

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "ui_viewer_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

constexpr int kScreenW = 800;
constexpr int kScreenH = 600;

// A core with `count` real PNG files of Width x Height in a temp folder, the first one focused,
// and a viewer over it; the screen is 800 x 600.
struct ViewerFixture {
    QTemporaryDir dir;
    TFixedScreen screen{TPoint{kScreenW, kScreenH}};
    std::unique_ptr<TVireldo> core;
    std::unique_ptr<TFViewer> viewer;
    std::vector<std::string> calls; // hooks of the main window, in order

    explicit ViewerFixture(int count = 6, bool accelerated = true, int width = 200, int height = 100)
    {
        App();
        core = std::make_unique<TVireldo>();
        core->Preview().SetScreen(&screen);
        {
            TCoreSettings settings = core->CoreSettings();
            settings.Acceleration.Enabled = accelerated;
            settings.Viewer.ImageBackground = 0xFF000000u;
            core->ApplySettings(settings);
        }
        // A grid of three columns (a row down is three items on).
        core->Grid().SetPaneSize(3 * core->Thumbnail.Width + 1, 4 * core->Thumbnail.Height);
        EXPECT_EQ(core->Grid().Layout().Columns(), 3);
        for (int i = 0; i < count; ++i)
            AddPicture(QStringLiteral("p%1.png").arg(i), width, height, Color32(uint8_t(40 + i * 20), 100, 50));
        core->ViewItems().RenumberItems();
        core->Selection().SelectIndex(0, true, false);
        viewer = std::make_unique<TFViewer>(*core);
        viewer->Hooks.Delete = [this] { calls.push_back("delete"); };
        viewer->Hooks.HandleThumbKey = [this](int& Key, TShiftState) {
            calls.push_back("thumbkey " + std::to_string(Key));
        };
    }

    ~ViewerFixture()
    {
        viewer.reset();
        core.reset();
    }

    TImageItem* AddPicture(const QString& name, int w, int h, TColor32 color)
    {
        TBitmap32 b(w, h);
        b.Clear(color);
        const QString path = dir.path() + "/" + name;
        EXPECT_TRUE(SaveImageFile(&b, path));
        return AddItem(path, w, h, ImageTypeFromExt(path));
    }

    TImageItem* AddItem(const QString& path, int w, int h, uint8_t format)
    {
        auto item = std::make_unique<TImageItem>();
        item->FileName = CatalogueForm(path);
        item->Name = ExtractNamePart(item->FileName);
        item->Width = w;
        item->Height = h;
        item->Format = format;
        item->Size = QFileInfo(path).size();
        TImageItem* raw = item.get();
        core->ViewItems().AddItem(std::move(item));
        core->ViewItems().RenumberItems();
        return raw;
    }

    void Open()
    {
        viewer->OpenViewer();
        ASSERT_TRUE(core->Preview().WaitLoaded());
        ASSERT_TRUE(viewer->isVisible());
        ASSERT_TRUE(core->ViewerMode);
        ASSERT_EQ(viewer->size(), QSize(kScreenW, kScreenH));
        viewer->TimerTimer(); // the first tick only focuses
    }

    int Focus() const { return core->Selection().FocusIndex(); }
};

QRgb Probe(QWidget& w, int x, int y) { return w.grab().toImage().pixel(x, y); }

} // namespace

TEST(FormViewer, OpensFullScreenAndCloses)
{
    ViewerFixture f;
    f.Open();
    EXPECT_TRUE(f.viewer->Accelerated());
    EXPECT_FALSE(f.viewer->View()->isVisible());
    EXPECT_EQ(f.viewer->Display().NaturalWidth, 200);
    // 200 x 100 on 800 x 600 with doubling up to 2: twice the size.
    EXPECT_EQ(f.viewer->Display().DisplayWidth, 400);
    EXPECT_DOUBLE_EQ(f.viewer->Zoom(), 2.0);
    f.viewer->CloseViewer();
    EXPECT_FALSE(f.viewer->isVisible());
    EXPECT_FALSE(f.core->ViewerMode);
    EXPECT_FALSE(f.core->Events().OnViewerItemShown);
    EXPECT_FALSE(f.viewer->TimerActive());
    // Hidden by the program counts as closed too; showing again enters viewer mode again.
    f.viewer->OpenViewer();
    EXPECT_TRUE(f.core->ViewerMode);
    f.viewer->hide();
    EXPECT_FALSE(f.core->ViewerMode);
    EXPECT_EQ(f.core->Preview().ViewerTarget(), nullptr);
}

TEST(FormViewer, ShownText)
{
    ViewerFixture f(1, true, 1500, 1000);
    TImageItem* item = TCoreTestHooks(*f.core).Writable(f.core->Selection().Focused());
    item->Size = 1536;
    item->Tagged = true;
    f.Open();
    EXPECT_EQ(f.viewer->FileNameLabel()->text(), QStringLiteral("p0.png"));
    EXPECT_EQ(f.viewer->FileNameLabel()->toolTip(), item->FileName);
    EXPECT_EQ(f.viewer->FileDimensionsLabel()->text(), QStringLiteral("1500 x 1000"));
    EXPECT_EQ(f.viewer->FileDimensionsLabel()->toolTip(), QStringLiteral("1.50 megapixels"));
    EXPECT_EQ(f.viewer->FileSizeLabel()->text(), FormatByteSize(1536));
    EXPECT_EQ(f.viewer->FileSizeLabel()->toolTip(), QStringLiteral("1536 bytes"));
    EXPECT_TRUE(f.viewer->TagMarker()->isVisibleTo(f.viewer.get()));
    // Larger than the screen: shrunk to fit, not enlarged.
    EXPECT_EQ(f.viewer->Display().DisplayWidth, 800);
    EXPECT_EQ(f.viewer->Display().DisplayHeight, 533);
    EXPECT_FALSE(f.viewer->Display().Enlarged);
    EXPECT_LT(f.viewer->Zoom(), 1.0);

    // Space toggles the tag and shows the item again.
    int key = Qt::Key_Space;
    f.viewer->FormKeyDown(key, 0);
    EXPECT_EQ(key, 0);
    EXPECT_FALSE(item->Tagged);
    EXPECT_FALSE(f.viewer->TagMarker()->isVisibleTo(f.viewer.get()));
}

TEST(FormViewer, KeyMap)
{
    enum Outcome {
        Closed,
        Deleted,
        ThumbKey,
        PanLeft,
        PanRight,
        PanDown,
        PanUp,
        ZoomIn,
        ZoomOut,
        ZoomFit,
        Next,
        Previous,
        NextInSelection,
        PreviousInSelection,
        Nothing,
        ScaleUp,
        ScaleDown,
        ScaleOne,
        RowDown
    };
    struct Case {
        int key;
        TShiftState shift;
        bool keypad;
        bool accelerated;
        Outcome outcome;
    } cases[] = {
        {Qt::Key_Escape, 0, false, true, Closed},
        {Qt::Key_Return, 0, false, false, Closed},
        {Qt::Key_Enter, 0, true, true, Closed},
        {Qt::Key_Escape, ssShift, false, true, Nothing},
        {Qt::Key_Delete, 0, false, true, Deleted},
        {Qt::Key_Delete, 0, true, true, Deleted}, // the keypad's point without Num Lock
        {Qt::Key_C, 0, false, true, ThumbKey},
        {Qt::Key_M, 0, false, false, ThumbKey},
        {Qt::Key_F2, 0, false, true, ThumbKey},
        {Qt::Key_A, 0, false, true, PanLeft},
        {Qt::Key_4, 0, true, true, PanLeft},
        {Qt::Key_4, 0, false, true, Nothing}, // the main 4 goes to the grid's keys, which ignore it
        {Qt::Key_D, 0, false, true, PanRight},
        {Qt::Key_6, 0, true, true, PanRight},
        {Qt::Key_S, 0, false, true, PanDown},
        {Qt::Key_2, 0, true, true, PanDown},
        {Qt::Key_W, 0, false, true, PanUp},
        {Qt::Key_8, 0, true, true, PanUp},
        {Qt::Key_E, 0, false, true, ZoomIn},
        {Qt::Key_Plus, 0, true, true, ZoomIn},
        {Qt::Key_Q, 0, false, true, ZoomOut},
        {Qt::Key_Minus, 0, true, true, ZoomOut},
        // "+" and "-" of the main keyboard, "+" typed with Shift as on most layouts.
        {Qt::Key_Plus, ssShift, false, true, ZoomIn},
        {Qt::Key_Plus, 0, false, true, ZoomIn},
        {Qt::Key_Minus, 0, false, true, ZoomOut},
        {Qt::Key_Plus, ssShift, false, false, ScaleUp},
        {Qt::Key_Minus, 0, false, false, ScaleDown},
        {Qt::Key_R, 0, false, true, ZoomFit},
        {Qt::Key_Backspace, 0, false, true, ZoomFit},
        {Qt::Key_Period, 0, true, true, ZoomFit},
        {Qt::Key_E, 0, false, false, ScaleUp},
        {Qt::Key_Q, 0, false, false, ScaleDown},
        {Qt::Key_R, 0, false, false, ScaleOne},
        {Qt::Key_Right, 0, false, true, Next},
        {Qt::Key_Left, 0, false, true, Previous},
        {Qt::Key_Down, 0, false, true, RowDown},
        {Qt::Key_Right, ssShift, false, true, NextInSelection},
        {Qt::Key_Left, ssShift, false, true, PreviousInSelection},
        {Qt::Key_A, ssShift, false, true, Nothing}, // with Shift only the Shift column acts
        {Qt::Key_Delete, ssShift, false, true, Nothing},
        {Qt::Key_E, ssShift, false, true, Nothing}, // GIF speed, but no GIF plays
        {Qt::Key_Space, ssShift, false, true, Nothing},
    };
    for (const Case& c : cases) {
        ViewerFixture f(8, c.accelerated);
        // A selection of 0, 3 and 5, focus on 3.
        f.core->Selection().SelectIndex(0, true, false);
        f.core->Selection().SetSelection({f.core->VisibleItems[0], f.core->VisibleItems[3], f.core->VisibleItems[5]});
        f.core->Selection().SetFocusMark(3);
        f.Open();
        if (!c.accelerated)
            f.viewer->View()->SetScale(2.0);
        const bool wasTagged = f.core->Selection().Focused()->Tagged;
        int key = c.key;
        f.viewer->FormKeyDown(key, c.shift, c.keypad);
        const std::string what = "key " + std::to_string(c.key) + " shift " + std::to_string(c.shift) + " keypad " +
                                 std::to_string(c.keypad) + " accelerated " + std::to_string(c.accelerated);
        EXPECT_EQ(key, 0) << what;
        const bool closed = !f.viewer->isVisible();
        EXPECT_EQ(closed, c.outcome == Closed) << what;
        EXPECT_EQ(f.core->Selection().Focused() && f.core->Selection().Focused()->Tagged, wasTagged) << what;
        const bool deleted = !f.calls.empty() && f.calls[0] == "delete";
        EXPECT_EQ(deleted, c.outcome == Deleted) << what;
        const bool thumbKey = !f.calls.empty() && f.calls[0] == "thumbkey " + std::to_string(c.key);
        EXPECT_EQ(thumbKey, c.outcome == ThumbKey) << what;
        auto animating = [&](TViewerAnimation kind) { return f.viewer->Animating() && f.viewer->AnimKind() == kind; };
        EXPECT_EQ(animating(vaPanLeft), c.outcome == PanLeft) << what;
        EXPECT_EQ(animating(vaPanRight), c.outcome == PanRight) << what;
        EXPECT_EQ(animating(vaPanDown), c.outcome == PanDown) << what;
        EXPECT_EQ(animating(vaPanUp), c.outcome == PanUp) << what;
        EXPECT_EQ(animating(vaZoomIn), c.outcome == ZoomIn) << what;
        EXPECT_EQ(animating(vaZoomOut), c.outcome == ZoomOut) << what;
        EXPECT_EQ(animating(vaZoomTo), c.outcome == ZoomFit) << what;
        int expectFocus = 3;
        switch (c.outcome) {
        case Next:
            expectFocus = 4;
            break;
        case Previous:
            expectFocus = 2;
            break;
        case NextInSelection:
            expectFocus = 5;
            break;
        case PreviousInSelection:
            expectFocus = 0;
            break;
        case RowDown:
            expectFocus = 6;
            break;
        default:
            break;
        }
        if (!closed) {
            EXPECT_EQ(f.Focus(), expectFocus) << what;
        }
        if (!c.accelerated && !closed) {
            const double scale = f.viewer->View()->Scale();
            const double expect = c.outcome == ScaleUp     ? 2.4
                                  : c.outcome == ScaleDown ? 1.6
                                  : c.outcome == ScaleOne  ? 1.0
                                                           : 2.0;
            EXPECT_NEAR(scale, expect, 1e-6) << what;
        }
    }
}

TEST(FormViewer, KeypadKeysThroughQtEvents)
{
    ViewerFixture f;
    f.Open();
    // The keypad's 4 pans; a held key repeats as press/release pairs, which must not end the pan.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_4, Qt::KeypadModifier);
    QApplication::sendEvent(f.viewer.get(), &press);
    EXPECT_TRUE(f.viewer->Animating());
    EXPECT_EQ(f.viewer->AnimKind(), vaPanLeft);
    QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_4, Qt::KeypadModifier, QString(), true);
    QApplication::sendEvent(f.viewer.get(), &repeatRelease);
    EXPECT_TRUE(f.viewer->Animating());
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_4, Qt::KeypadModifier);
    QApplication::sendEvent(f.viewer.get(), &release);
    EXPECT_FALSE(f.viewer->Animating());
}

TEST(FormViewer, PinchZoomFollowsTheFingers)
{
    ViewerFixture f(1, true, 400, 300);
    {
        TCoreSettings settings = f.core->CoreSettings();
        settings.Scaling.Doubling.MaxScale = 1;
        f.core->ApplySettings(settings);
    }
    f.Open();
    ASSERT_DOUBLE_EQ(f.viewer->Zoom(), 1.0);
    auto pinch = [&](double scale) {
        QPinchGesture gesture;
        gesture.setTotalScaleFactor(scale);
        QGestureEvent event(QList<QGesture*>{&gesture});
        QApplication::sendEvent(f.viewer.get(), &event);
    };
    pinch(1.0); // the first event only records the distance
    EXPECT_DOUBLE_EQ(f.viewer->Zoom(), 1.0);
    pinch(1.5);
    EXPECT_DOUBLE_EQ(f.viewer->Zoom(), 1.5);
    pinch(3.0);
    EXPECT_DOUBLE_EQ(f.viewer->Zoom(), 3.0);
    pinch(1.5);
    EXPECT_DOUBLE_EQ(f.viewer->Zoom(), 1.5);
}

TEST(FormViewer, GifSpeedKeys)
{
    ViewerFixture f(1);
    // A two-frame GIF written by the image library.
    TBitmap32 b(20, 10);
    b.Clear(0xFF3060A0u);
    const QString path = f.dir.path() + "/anim.gif";
    ASSERT_TRUE(SaveImageFile(&b, path));
    TImageItem* item = f.AddItem(path, 20, 10, ifGIF);
    item->Animated = true;
    f.core->Selection().SelectIndex(1, true, false);
    f.Open();
    TAniGIF32* gif = f.viewer->Gif();
    ASSERT_NE(gif, nullptr);
    // Read and decoded on the loader's worker; both frames play.
    EXPECT_EQ(f.core->Preview().Loader().LastDecodedOn(), f.core->Preview().Loader().WorkerId());
    EXPECT_NE(f.core->Preview().Loader().LastDecodedOn(), std::this_thread::get_id());
    EXPECT_EQ(gif->Renderer().Target, f.viewer->Display().GifFrame.get());
    struct Step {
        int key;
        int expect;
    } steps[] = {{Qt::Key_E, 105}, {Qt::Key_E, 110}, {Qt::Key_Q, 105}, {Qt::Key_R, 100}, {Qt::Key_Q, 95}};
    for (const Step& s : steps) {
        int key = s.key;
        f.viewer->FormKeyDown(key, ssShift);
        EXPECT_EQ(gif->GetSpeed(), s.expect) << s.key;
    }
    gif->SetSpeed(1000);
    int key = Qt::Key_E;
    f.viewer->FormKeyDown(key, ssShift);
    EXPECT_EQ(gif->GetSpeed(), 1000);
    gif->SetSpeed(5);
    key = Qt::Key_Q;
    f.viewer->FormKeyDown(key, ssShift);
    EXPECT_EQ(gif->GetSpeed(), 5);
    // Closing frees the player before the frame it draws into.
    f.viewer->CloseViewer();
    EXPECT_EQ(f.core->Preview().Gif(), nullptr);
}

TEST(FormViewer, Wheel)
{
    // Eight images, 0, 3 and 5 selected.
    struct Case {
        int delta;
        TShiftState shift;
        int from;
        bool wrap;
        int expectFocus;
        bool zooms;
    } cases[] = {
        {-120, 0, 3, false, 4, false},                                         // towards the user: next
        {120, 0, 3, false, 2, false},                                          // away: previous
        {-120, ssShift, 3, false, 5, false},                                   // of the selection
        {120, ssShift, 3, false, 0, false},  {120, ssAlt, 3, false, 2, false}, // Alt changes nothing
        {120, ssCtrl, 3, false, 3, true},                                      // Ctrl: zoom
        {-120, 0, 7, false, 7, false}, // the last image stays without wrap-around
        {-120, 0, 7, true, 0, false},  // and goes to the first with it
        {120, 0, 0, true, 7, false},         {-120, ssShift, 5, true, 0, false}, // the selection wraps too
        {-120, ssShift, 5, false, 5, false},
    };
    for (const Case& c : cases) {
        ViewerFixture f(8);
        {
            TCoreSettings settings = f.core->CoreSettings();
            settings.Viewer.Wraparound = c.wrap;
            f.core->ApplySettings(settings);
        }
        f.core->Selection().SetSelection({f.core->VisibleItems[0], f.core->VisibleItems[3], f.core->VisibleItems[5]});
        f.core->Selection().SetFocusMark(c.from);
        f.Open();
        f.viewer->SetZoom(1.5);
        f.viewer->FormMouseWheel(c.shift, c.delta);
        EXPECT_EQ(f.Focus(), c.expectFocus) << c.delta << " " << c.shift << " from " << c.from << " wrap " << c.wrap;
        EXPECT_EQ(f.viewer->Animating() && f.viewer->AnimKind() == vaZoomIn, c.zooms) << c.delta;
        EXPECT_TRUE(f.calls.empty()); // straight to the core, no key through the main window
    }
}

TEST(FormViewer, ClickZones)
{
    // 800 x 600: strips of 72 at the sides, 54 at top and bottom; 3 grid columns.
    struct Case {
        int x, y;
        bool autoRotate, rotateRight;
        int expectFocus; // from 4
    } cases[] = {
        {10, 300, false, false, 3},  // left: previous
        {790, 300, false, false, 5}, // right: next
        {400, 590, false, false, 7}, // bottom: a row down
        {400, 10, false, false, 1},  // top: a row up
        {10, 5, false, false, 3},    // a corner belongs to the side strip
        {400, 300, false, false, 4}, // the middle does nothing
        {10, 300, true, true, 5},    // turned clockwise: the left strip goes forward
        {400, 590, true, true, 5},   {400, 10, true, true, 3},
        {400, 590, true, false, 3}, // turned the other way: bottom is previous
        {400, 10, true, false, 5},
    };
    for (const Case& c : cases) {
        ViewerFixture f(10);
        {
            TCoreSettings settings = f.core->CoreSettings();
            settings.Tablet.AutoRotate = c.autoRotate;
            settings.Tablet.RotateRight = c.rotateRight;
            f.core->ApplySettings(settings);
        }
        f.core->Selection().SelectIndex(4, true, false);
        f.Open();
        f.viewer->FormMouseDown(TMouseButton::Left, ssLeft, c.x, c.y);
        f.viewer->FormMouseUp(TMouseButton::Left, 0, c.x, c.y);
        EXPECT_EQ(f.Focus(), c.expectFocus) << c.x << "," << c.y << " rotate " << c.autoRotate << c.rotateRight;
    }
}

TEST(FormViewer, ButtonsAndDoubleClick)
{
    for (bool accelerated : {true, false}) {
        ViewerFixture f(4, accelerated);
        f.Open();
        // A right click does nothing on the image-control path; on the canvas it is the 1:1 view.
        const double before = f.viewer->Zoom();
        f.viewer->FormMouseDown(TMouseButton::Right, ssRight, 400, 300);
        EXPECT_EQ(f.viewer->Zoom(), accelerated ? 1.0 : before);
        f.viewer->FormMouseUp(TMouseButton::Right, 0, 400, 300);
        EXPECT_EQ(f.viewer->Zoom(), before);
        EXPECT_TRUE(f.viewer->isVisible());
        // A double click in a zone does not close; outside every zone it does.
        EXPECT_FALSE(f.viewer->ViewDblClick(10, 300));
        EXPECT_TRUE(f.viewer->isVisible());
        EXPECT_TRUE(f.viewer->ViewDblClick(400, 300));
        EXPECT_FALSE(f.viewer->isVisible());
    }
    for (bool accelerated : {true, false}) {
        ViewerFixture f(4, accelerated);
        f.Open();
        f.viewer->ViewMouseDown(TMouseButton::Middle, ssMiddle, 400, 300);
        EXPECT_FALSE(f.viewer->isVisible()) << "middle click closes, accelerated " << accelerated;
        EXPECT_FALSE(f.core->ViewerMode);
    }
}

TEST(FormViewer, ZoomAndPan)
{
    ViewerFixture f(1, true, 400, 300);
    {
        TCoreSettings settings = f.core->CoreSettings();
        settings.Scaling.Doubling.MaxScale = 1;
        f.core->ApplySettings(settings);
    }
    f.Open();
    ASSERT_DOUBLE_EQ(f.viewer->Zoom(), 1.0);

    // Out of range leaves the zoom as it is.
    f.viewer->SetZoom(12);
    EXPECT_DOUBLE_EQ(f.viewer->Zoom(), 1.0);
    f.viewer->SetZoom(0.05);
    EXPECT_DOUBLE_EQ(f.viewer->Zoom(), 1.0);

    // A held E multiplies by 1.02 each tick until released.
    int key = Qt::Key_E;
    f.viewer->FormKeyDown(key, 0);
    for (int i = 0; i < 5; ++i)
        f.viewer->TimerTimer();
    EXPECT_NEAR(f.viewer->Zoom(), std::pow(1.02, 5), 1e-9);
    key = Qt::Key_E;
    f.viewer->FormKeyUp(key, 0);
    EXPECT_FALSE(f.viewer->Animating());
    f.viewer->TimerTimer();
    EXPECT_NEAR(f.viewer->Zoom(), std::pow(1.02, 5), 1e-9);

    // A wheel notch: nine steps of 1.01 over ten ticks; a second notch speeds up the running one.
    f.viewer->SetZoom(1.0);
    f.viewer->FormMouseWheel(ssCtrl, 120);
    for (int i = 0; i < 20; ++i)
        f.viewer->TimerTimer();
    EXPECT_NEAR(f.viewer->Zoom(), std::pow(1.01, 9), 1e-9);
    EXPECT_FALSE(f.viewer->Animating());
    f.viewer->SetZoom(1.0);
    f.viewer->FormMouseWheel(ssCtrl, 120);
    f.viewer->TimerTimer();
    f.viewer->FormMouseWheel(ssCtrl, -120); // in the direction of the running zoom anyway
    for (int i = 0; i < 20; ++i)
        f.viewer->TimerTimer();
    EXPECT_NEAR(f.viewer->Zoom(), 1.01 * std::pow(1.02, 9), 1e-9);

    // The zoom never leaves 0.1 .. 10.
    f.viewer->SetZoom(9.9);
    key = Qt::Key_E;
    f.viewer->FormKeyDown(key, 0);
    for (int i = 0; i < 10; ++i)
        f.viewer->TimerTimer();
    EXPECT_DOUBLE_EQ(f.viewer->Zoom(), 9.9);
    key = Qt::Key_E;
    f.viewer->FormKeyUp(key, 0);

    // R animates back to the fitted zoom and ends there.
    f.viewer->SetZoom(3.0);
    key = Qt::Key_R;
    f.viewer->FormKeyDown(key, 0);
    EXPECT_TRUE(f.viewer->Animating());
    key = Qt::Key_R;
    f.viewer->FormKeyUp(key, 0); // a key-up does not stop the animated zoom
    EXPECT_TRUE(f.viewer->Animating());
    for (int i = 0; i < 300 && f.viewer->Animating(); ++i)
        f.viewer->TimerTimer();
    EXPECT_FALSE(f.viewer->Animating());
    EXPECT_DOUBLE_EQ(f.viewer->Zoom(), 1.0);

    // A key pan starts at Zoom x 8 (at least 5) a tick and speeds up by 1 % a tick.
    f.viewer->SetZoom(2.0);
    key = Qt::Key_D;
    f.viewer->FormKeyDown(key, 0);
    f.viewer->TimerTimer();
    EXPECT_FLOAT_EQ(f.viewer->PanX(), 16.0f);
    f.viewer->TimerTimer();
    EXPECT_FLOAT_EQ(f.viewer->PanX(), 16.0f + 16.0f * 1.01f);
    key = Qt::Key_D;
    f.viewer->FormKeyUp(key, 0);
    // The paint clamps the pan: 800 wide drawn on 800 fits, so no horizontal pan remains.
    f.viewer->grab();
    EXPECT_EQ(f.viewer->PanX(), 0.0f);

    // The right button shows the picture 1:1 (here 400 x 300 at zoom 2 -> 1) and restores the zoom.
    f.viewer->SetZoom(3.0);
    f.viewer->FormMouseDown(TMouseButton::Right, ssRight, 0, 0);
    EXPECT_DOUBLE_EQ(f.viewer->Zoom(), 1.0);
    f.viewer->FormMouseUp(TMouseButton::Right, 0, 0, 0);
    EXPECT_DOUBLE_EQ(f.viewer->Zoom(), 3.0);

    // Dragging with the left button maps the pointer onto the pan range: 1200 x 900 drawn on 800 x 600.
    f.viewer->FormMouseDown(TMouseButton::Left, ssLeft, 400, 300);
    f.viewer->FormMouseMove(ssLeft, 0, 600);
    EXPECT_FLOAT_EQ(f.viewer->PanX(), -200.0f);
    EXPECT_FLOAT_EQ(f.viewer->PanY(), 150.0f);
    f.viewer->FormMouseUp(TMouseButton::Left, 0, 0, 600);
    f.viewer->grab();
    // Drawn where the pan says: the picture's left edge at the screen's left edge.
    EXPECT_EQ(f.viewer->Display().DestRect.Left, 0.0f);
    EXPECT_EQ(f.viewer->Display().DestRect.Bottom, 600.0f);
}

TEST(FormViewer, TransparentPixelsBlendedOntoBackground)
{
    const TColor32 background = 0xFF2040C0u;
    const TColor32 translucent = 0x80FF0000u; // half-transparent red
    ViewerFixture f(0);
    {
        TCoreSettings settings = f.core->CoreSettings();
        settings.Viewer.ImageBackground = background;
        f.core->ApplySettings(settings);
    }
    TBitmap32 b(40, 30);
    b.Clear(translucent);
    b.SetPixel(0, 0, 0xFF00FF00u);
    const QString path = f.dir.path() + "/alpha.png";
    ASSERT_TRUE(SaveImageFile(&b, path));
    f.AddItem(path, 40, 30, ifPNG);
    f.core->Selection().SelectIndex(0, true, false);
    f.Open();
    const QRgb probe = Probe(*f.viewer, kScreenW / 2, kScreenH / 2);
    const TColor32 expect = BlendReg(translucent, background) | 0xFF000000u;
    EXPECT_EQ(probe | 0xFF000000u, expect) << std::hex << probe << " " << expect;
    // Outside the picture the canvas is black.
    EXPECT_EQ(Probe(*f.viewer, 5, 5) & 0xFFFFFFu, 0u);
}

TEST(FormViewer, UndecodableFileShowsTheNoPictureScreenWithTheDecodersWords)
{
    ViewerFixture f(0);
    const QString path = f.dir.path() + "/broken.png";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(400, 'x'));
    file.close();
    f.AddItem(path, 300, 200, ifPNG);
    f.core->Selection().SelectIndex(0, true, false);
    f.Open();
    EXPECT_TRUE(f.viewer->Display().D2DBitmap.isNull());
    EXPECT_EQ(Probe(*f.viewer, 5, 5) & 0xFFFFFFu, 0x800000u);
    // The screen says what the decoder found.
    const auto decoded = LoadImageFile(path, ifPNG);
    ASSERT_FALSE(decoded.Ok());
    EXPECT_FALSE(decoded.Error().Message.isEmpty());
    EXPECT_EQ(f.viewer->LoadError(), decoded.Error().FullText());
}

TEST(FormViewer, StaleCatalogueSizeDoesNotDistort)
{
    // The catalogue says 100 x 100; the file is 300 x 100.
    ViewerFixture f(0);
    TBitmap32 b(300, 100);
    b.Clear(0xFF808080u);
    const QString path = f.dir.path() + "/changed.png";
    ASSERT_TRUE(SaveImageFile(&b, path));
    f.AddItem(path, 100, 100, ifPNG);
    f.core->Selection().SelectIndex(0, true, false);
    f.Open();
    EXPECT_EQ(f.viewer->Display().NaturalWidth, 300);
    EXPECT_EQ(f.viewer->Display().NaturalHeight, 100);
    EXPECT_EQ(f.viewer->Display().DisplayWidth, 600);
    EXPECT_EQ(f.viewer->Display().DisplayHeight, 200);
}

TEST(FormViewer, RestingPointerIsHidden)
{
    ViewerFixture f;
    f.Open();
    f.viewer->ViewMouseMove(0, 400, 300);
    EXPECT_TRUE(f.viewer->TimerActive());
    EXPECT_EQ(f.viewer->IdleTicks(), 0);
    EXPECT_EQ(f.viewer->CursorNumber(), crViewerCross);
    for (int i = 0; i < 49; ++i)
        f.viewer->TimerTimer();
    EXPECT_EQ(f.viewer->CursorNumber(), crViewerCross);
    EXPECT_TRUE(f.viewer->TimerActive());
    f.viewer->TimerTimer();
    EXPECT_EQ(f.viewer->CursorNumber(), crViewerNone);
    EXPECT_EQ(f.viewer->cursor().shape(), Qt::BlankCursor);
    EXPECT_FALSE(f.viewer->TimerActive());

    // A move of 7 pixels in both directions does not count.
    f.viewer->ViewMouseMove(0, 407, 307);
    EXPECT_EQ(f.viewer->CursorNumber(), crViewerNone);
    EXPECT_FALSE(f.viewer->TimerActive());
    EXPECT_EQ(f.viewer->IdleTicks(), 50);
    // Eight pixels do: the zone's cursor comes back and the count starts again.
    f.viewer->ViewMouseMove(0, 30, 300);
    EXPECT_EQ(f.viewer->CursorNumber(), crViewerLeft);
    EXPECT_NE(f.viewer->cursor().shape(), Qt::BlankCursor);
    EXPECT_TRUE(f.viewer->TimerActive());
    EXPECT_EQ(f.viewer->IdleTicks(), 0);

    // Over the toolbar band the toolbar shows and the pointer is never hidden.
    EXPECT_FALSE(f.viewer->ToolbarTop()->isVisible());
    f.viewer->ViewMouseMove(0, 400, 2);
    EXPECT_TRUE(f.viewer->ToolbarTop()->isVisible());
    f.viewer->ToolbarTopMouseMove();
    EXPECT_FALSE(f.viewer->TimerActive());
    f.viewer->ViewMouseMove(0, 400, 300);
    EXPECT_FALSE(f.viewer->ToolbarTop()->isVisible());
    EXPECT_TRUE(f.viewer->TimerActive());
}

TEST(FormViewer, ImageControlPathDrawsThroughTheCore)
{
    ViewerFixture f(2, false);
    f.Open();
    EXPECT_FALSE(f.viewer->Accelerated());
    EXPECT_TRUE(f.viewer->View()->isVisible());
    EXPECT_EQ(f.viewer->View()->Bitmap().Width(), kScreenW);
    // The core drew the focused picture into View: its colour at the screen's centre.
    const TColor32 centre = f.viewer->View()->Bitmap().Pixel(kScreenW / 2, kScreenH / 2);
    EXPECT_EQ(centre, Color32(40, 100, 50)) << std::hex << centre;
    EXPECT_EQ(f.viewer->FileNameLabel()->text(), QStringLiteral("p0.png"));
    // Focus changes go on showing the new item.
    int key = Qt::Key_Right;
    f.viewer->FormKeyDown(key, 0);
    EXPECT_EQ(f.Focus(), 1);
    ASSERT_TRUE(f.core->Preview().WaitLoaded());
    EXPECT_EQ(f.viewer->FileNameLabel()->text(), QStringLiteral("p1.png"));
    EXPECT_EQ(f.viewer->View()->Bitmap().Pixel(kScreenW / 2, kScreenH / 2), Color32(60, 100, 50));
    f.viewer->CloseViewer();
    EXPECT_EQ(f.core->Preview().ViewerTarget(), nullptr);
}

TEST(FormViewer, TheCanvasShowsAPlaceholderWhileDecodingAndSharesTheWholePictureWithTheCache)
{
    ViewerFixture f(0);
    // A core with its memory cache: initialised over a folder of its own.
    const QString exe = f.dir.path() + "/exe/";
    ASSERT_TRUE(QDir().mkpath(exe + "data"));
    f.core->Files().SetDataFolder(exe + "data/");
    ASSERT_TRUE(f.core->Init(exe, nullptr, QString(), exe).Ok());
    ASSERT_TRUE(f.core->Initialized && f.core->MemCache);
    // The memory cache is the loader's, made with the configured limit; the core only sees it.
    ASSERT_EQ(f.core->Preview().MemCache(), f.core->MemCache);
    EXPECT_EQ(f.core->MemCache->MaxBytes, int64_t(f.core->System.MemCache.Fullscreen) * 1048576);
    {
        TCoreSettings settings = f.core->CoreSettings();
        settings.Acceleration.Enabled = true;
        settings.Viewer.ImageBackground = 0xFF000000u;
        f.core->ApplySettings(settings);
    }
    TImageItem* big = f.AddPicture("big.png", 1600, 1200, 0xFF336699u);
    f.AddPicture("next.png", 100, 80, 0xFF996633u);
    f.core->Selection().SelectIndex(0, true, false);
    // The preview kept its decode fitted to a smaller pane: a reduced copy, not the picture.
    TBitmap32 fitted(400, 300);
    fitted.Clear(0xFF336699u);
    ASSERT_TRUE(f.core->MemCache->Add(big, &fitted, TCachedImageKind::Fitted));

    f.viewer->OpenViewer();
    // The decode runs on the loader's worker; meanwhile the reduced copy stands in.
    EXPECT_TRUE(f.viewer->Loading());
    EXPECT_EQ(f.core->Preview().Loader().State(), TImageLoadState::Loading);
    EXPECT_TRUE(f.viewer->Display().Placeholder);
    EXPECT_EQ(f.viewer->Display().D2DBitmap.width(), 400);
    ASSERT_TRUE(f.core->Preview().WaitLoaded());
    EXPECT_FALSE(f.viewer->Loading());
    EXPECT_FALSE(f.viewer->Display().Placeholder);
    EXPECT_EQ(f.viewer->Display().NaturalWidth, 1600);
    EXPECT_EQ(f.viewer->Display().D2DBitmap.width(), 1600);
    EXPECT_EQ(f.viewer->Display().DisplayWidth, 800);

    // The whole picture took the reduced copy's place in the cache, and the screen shows the
    // cache's own pixels: one copy of the picture in memory, not three.
    const TDecodedMemoryCacheItem* e = f.core->MemCache->Find(big);
    ASSERT_TRUE(e && e->Bitmap);
    EXPECT_EQ(e->Kind, TCachedImageKind::Whole);
    EXPECT_EQ(e->Bitmap->Width(), 1600);
    EXPECT_EQ(static_cast<const void*>(e->Bitmap->Bits()),
              static_cast<const void*>(f.viewer->Display().D2DBitmap.constBits()));
    EXPECT_EQ(Probe(*f.viewer, kScreenW / 2, kScreenH / 2) & 0xFFFFFFu, 0x336699u);

    // Away and back: the cached picture shows at once, without a decode.
    int key = Qt::Key_Right;
    f.viewer->FormKeyDown(key, 0);
    ASSERT_TRUE(f.core->Preview().WaitLoaded());
    EXPECT_EQ(f.viewer->Display().NaturalWidth, 100);
    key = Qt::Key_Left;
    f.viewer->FormKeyDown(key, 0);
    EXPECT_FALSE(f.viewer->Loading());
    EXPECT_EQ(f.viewer->Display().NaturalWidth, 1600);
    EXPECT_EQ(static_cast<const void*>(e->Bitmap->Bits()),
              static_cast<const void*>(f.viewer->Display().D2DBitmap.constBits()));

    // Browsing on while a decode runs: only the newest picture is shown.
    f.core->MemCache->Clear();
    key = Qt::Key_Right;
    f.viewer->FormKeyDown(key, 0);
    key = Qt::Key_Left;
    f.viewer->FormKeyDown(key, 0);
    key = Qt::Key_Right;
    f.viewer->FormKeyDown(key, 0);
    ASSERT_TRUE(f.core->Preview().WaitLoaded());
    EXPECT_EQ(f.core->Selection().Focused()->Name, QStringLiteral("next.png"));
    EXPECT_EQ(f.viewer->Display().NaturalWidth, 100);
    EXPECT_EQ(Probe(*f.viewer, kScreenW / 2, kScreenH / 2) & 0xFFFFFFu, 0x996633u);
}

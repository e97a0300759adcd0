// The image view as the core's drawing target: its size (also while hidden and not laid out, as
// the viewer's View is on its own canvas path), its bitmap, and a refresh that shows at once.
#include "TestApplication.h"
#include "ImgViewTarget.h"

#include "TBitmap32.h"
#include "TImgView32.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWindow>

#include <gtest/gtest.h>

TEST(ImgViewTarget, ClientSizeIsTheViewInsideItsFrameShownOrNot)
{
    TestApp();
    struct Case {
        QSize Size;
        bool Framed;
        bool Shown;
    } Cases[] = {
        {{200, 150}, false, true},
        {{640, 480}, false, false}, // resized while hidden: not laid out yet
        {{300, 120}, true, true},
        {{90, 400}, true, false},
    };
    for (const Case& C : Cases) {
        TImgView32 View;
        View.SetScrollBarsVisible(false);
        View.setFrameShape(C.Framed ? QFrame::Box : QFrame::NoFrame);
        View.setLineWidth(3);
        if (C.Shown)
            View.show();
        View.setGeometry(0, 0, C.Size.width(), C.Size.height());
        TImgViewTarget Target(View);
        const int Frame = C.Framed ? 2 * View.frameWidth() : 0;
        const TPoint Client = Target.ClientSize();
        EXPECT_EQ(Client.X, C.Size.width() - Frame) << C.Size.width() << " framed " << C.Framed;
        EXPECT_EQ(Client.Y, C.Size.height() - Frame) << C.Size.height() << " framed " << C.Framed;
        if (C.Shown) {
            EXPECT_EQ(Client.X, View.viewport()->width());
        }
    }
}

TEST(ImgViewTarget, DrawsIntoTheViewsBitmapAndRefreshShowsItAtOnce)
{
    TestApp();
    TImgView32 View;
    View.SetScrollBarsVisible(false);
    View.resize(40, 30);
    View.show();
    // Painted only once the window is on screen.
    QElapsedTimer Waited;
    Waited.start();
    while (!(View.windowHandle() && View.windowHandle()->isExposed()) && Waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();
    TImgViewTarget Target(View);
    EXPECT_EQ(&Target.Bitmap(), &View.Bitmap());

    // The core draws with the view's change hook held off, as it does for a whole picture.
    TBitmap32& B = Target.Bitmap();
    B.BeginUpdate();
    B.SetSize(40, 30);
    B.Clear(Color32(200, 10, 10));
    B.EndUpdate();
    Target.Refresh();
    ASSERT_EQ(View.Buffer().Width(), 40);
    EXPECT_EQ(View.Buffer().Pixel(20, 15), Color32(200, 10, 10));

    B.BeginUpdate();
    B.Clear(Color32(10, 200, 10));
    B.EndUpdate();
    Target.Invalidate();
    View.Render();
    EXPECT_EQ(View.Buffer().Pixel(20, 15), Color32(10, 200, 10));
}

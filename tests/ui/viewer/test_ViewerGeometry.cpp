// The viewer's arithmetic: display sizes, pan clamp, destination rectangle, sampling mode, drag
// pan and click zones, as tables of cases.
#include "ViewerGeometry.h"

#include <gtest/gtest.h>

TEST(ViewerGeometry, DisplaySize)
{
    struct Case {
        TPoint natural, client;
        bool placeholder;
        int placeholderScale, maxScale;
        TPoint expect;
    } cases[] = {
        // A full image larger than the screen shrinks to fit, aspect kept.
        {{4000, 3000}, {1920, 1080}, false, 2, 2, {1440, 1080}},
        // Smaller than the screen: doubled when twice fits, else its own size.
        {{400, 300}, {1920, 1080}, false, 2, 2, {800, 600}},
        {{1000, 600}, {1920, 1080}, false, 2, 2, {1000, 600}},
        {{400, 300}, {1920, 1080}, false, 2, 1, {400, 300}},
        {{400, 300}, {1920, 1080}, false, 2, 0, {400, 300}},
        {{400, 300}, {1920, 1080}, false, 2, 3, {1200, 900}},
        // The placeholder of a small image stays at the natural size, not doubled.
        {{400, 300}, {1920, 1080}, true, 2, 2, {400, 300}},
        // The placeholder of a large image is fitted like the full image.
        {{4000, 3000}, {1920, 1080}, true, 2, 2, {1440, 1080}},
        {{4000, 3000}, {1920, 1080}, true, 0, 2, {4000, 3000}},
        // Nothing known: left as it is (the paint shows the no-picture screen).
        {{0, 0}, {1920, 1080}, false, 2, 2, {0, 0}},
    };
    for (const Case& c : cases) {
        const TPoint got = ViewerDisplaySize(c.natural, c.client, c.placeholder, c.placeholderScale, c.maxScale);
        EXPECT_EQ(got, c.expect) << c.natural.X << "x" << c.natural.Y << " placeholder " << c.placeholder << " max "
                                 << c.maxScale << " -> " << got.X << "x" << got.Y;
    }
}

TEST(ViewerGeometry, PanClampAndDestination)
{
    struct Case {
        float pan;
        double drawn;
        int client;
        float expect;
    } cases[] = {
        {100, 800, 1000, 0},                                 // fits: always centred
        {-50, 1000, 1000, 0},                                // exactly fits
        {0, 1501, 1000, 0},         {1000, 1501, 1000, 251}, // excess 501: [-250, 251]
        {-1000, 1501, 1000, -250},  {200, 1501, 1000, 200},
        {300, 1500.5, 1000, 250},   // excess Round(500.5) = 500 (ties to even)
        {-300, 1501.5, 1000, -251}, // excess Round(501.5) = 502: [-251, 251]
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClampPan(c.pan, c.drawn, c.client), c.expect) << c.pan << " " << c.drawn;

    // A positive pan moves the picture left / up.
    TViewerRectF r = ViewerDestRect(2000, 1500, 1000, 800, 100, -50);
    EXPECT_EQ(r.Left, -600);
    EXPECT_EQ(r.Right, 1400);
    EXPECT_EQ(r.Top, -300);
    EXPECT_EQ(r.Bottom, 1200);
    r = ViewerDestRect(401, 301, 1001, 801, 0, 0);
    EXPECT_EQ(r.Left, 299);  // Trunc(500 - 200.5)
    EXPECT_EQ(r.Right, 700); // Trunc(500 + 200.5)
}

TEST(ViewerGeometry, Interpolation)
{
    const TViewerQuality q{/*Upscale*/ 1, /*Downscale*/ 0, /*Doubling*/ 1};
    const TViewerQuality q2{0, 1, 0};
    struct Case {
        bool placeholder, enlarged;
        double zoom;
        int dw, dh;
        double sw, sh;
        TViewerQuality quality;
        int expect;
    } cases[] = {
        {true, false, 1.0, 400, 300, 400, 300, q2, 1}, // placeholder: always linear
        {false, true, 1.5, 600, 450, 600, 450, q, 0},  // enlarged below 1.9: Downscale
        {false, true, 2.0, 800, 600, 800, 600, q, 1},  // enlarged at 2: Doubling
        {false, true, 2.0, 800, 600, 800, 600, q2, 0},
        {false, false, 1.04, 400, 300, 416, 312, q, 0}, // near 1: nearest, whatever the settings
        {false, false, 0.96, 400, 300, 384, 288, q2, 0},
        {false, false, 1.5, 400, 300, 600, 450, q, 1}, // zoomed in past the display size: Upscale
        {false, false, 1.5, 400, 300, 600, 450, q2, 0},
        {false, false, 0.5, 400, 300, 200, 150, q, 0}, // zoomed out: Downscale
        {false, false, 0.5, 400, 300, 200, 150, q2, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ViewerInterpolation(c.placeholder, c.enlarged, c.zoom, c.dw, c.dh, c.sw, c.sh, c.quality), c.expect)
            << "zoom " << c.zoom << " placeholder " << c.placeholder << " enlarged " << c.enlarged;
}

TEST(ViewerGeometry, DragPan)
{
    struct Case {
        double drawn;
        int client, pos;
        float expect;
    } cases[] = {
        {3000, 1000, 0, -1000},                                               // left edge shows the picture's left edge
        {3000, 1000, 1000, 1000},                                             // right edge its right edge
        {3000, 1000, 500, 0},     {3000, 1000, 250, -500}, {900, 1000, 0, 0}, // fits: no pan
        {1000, 0, 0, 0},                                                      // no client: no division
    };
    for (const Case& c : cases)
        EXPECT_EQ(DragPanOffset(c.drawn, c.client, c.pos), c.expect) << c.drawn << " " << c.pos;
}

TEST(ViewerGeometry, ClickZones)
{
    // 1000 x 800: c = 90, d = 72.
    const TClickZones plain = ComputeClickZones(1000, 800, false, false);
    EXPECT_EQ(plain[0].Rect, Rect(0, 0, 90, 800));
    EXPECT_EQ(plain[1].Rect, Rect(910, 0, 1000, 800));
    EXPECT_EQ(plain[2].Rect, Rect(90, 728, 910, 800));
    EXPECT_EQ(plain[3].Rect, Rect(90, 0, 910, 72));

    struct Case {
        int x, y;
        int zone;
    } points[] = {
        {0, 0, 0}, // corners belong to the side strips
        {89, 799, 0},    {90, 799, 2}, {909, 0, 3},   {910, 0, 1},    {999, 799, 1},
        {1000, 400, -1}, // right edge excluded
        {500, 400, -1},  {500, 71, 3}, {500, 72, -1}, {500, 727, -1}, {500, 728, 2},
    };
    for (const Case& p : points)
        EXPECT_EQ(ZoneAt(plain, p.x, p.y), p.zone) << p.x << "," << p.y;

    struct Actions {
        bool autoRotate, rotateRight;
        uint8_t expect[4];
    } actions[] = {
        {false, false, {0, 1, 2, 3}},
        {false, true, {0, 1, 2, 3}},
        {true, true, {1, 0, 1, 0}}, // turned clockwise: the left strip goes forward
        {true, false, {0, 1, 0, 1}},
    };
    for (const Actions& a : actions) {
        const TClickZones z = ComputeClickZones(1000, 800, a.autoRotate, a.rotateRight);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(z[size_t(i)].Action, a.expect[i]) << a.autoRotate << a.rotateRight << " zone " << i;
    }
}

// The animated GIF player on small GIFs written here with giflib: frame order and timing,
// disposal methods, transparency, speed, loop counts, the stretch into a rectangle, the timer
// in a real event loop, and damaged files.
#include "GifPlayback.h"
#include "TBitmap32.h"
#include "TCustomResampler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gif_lib.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Creates the one QCoreApplication the tests need for timers and events on first call and returns
// the same object afterwards. The argument count and array are static because QCoreApplication
// keeps references to them for its whole lifetime.
QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "gifplayer_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs the event loop until done() or the deadline; false on timeout.
template <class F> bool PumpUntil(F done, int ms = 10000)
{
    // The deadline is measured from the call. Each round hands Qt at most 5 ms, so done() is
    // checked at least that often and the timeout is overshot by little.
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Keeps delivering events for the whole span, so a test can prove that nothing more happens after
// playback has stopped.
void PumpFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The global palette of every test GIF; index 4 is the background colour.
const std::vector<GifColorType> kPalette = {{10, 10, 10},  {255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                            {255, 255, 0}, {255, 0, 255}, {0, 255, 255}, {128, 128, 128}};
// Opaque colours in the player's pixel format. They match palette entries 1, 2, 3, 4 and 6, so a
// pixel read from the target can be compared straight against the index that was drawn.
constexpr TColor32 kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kYellow = 0xFFFFFF00u,
                   kCyan = 0xFF00FFFFu;

// One image block of a test GIF, with its position on the logical screen.
struct FrameSpec {
    int Left = 0, Top = 0, Width = 1, Height = 1;
    // Row-major palette indices, exactly Width times Height of them; WriteGif reads them without a
    // bounds check.
    std::vector<uint8_t> Pixels; // Width x Height indices
    // Delay is in hundredths of a second. Disposal is the GIF disposal code: 0 unspecified, 1
    // keep, 2 clear to background, 3 restore previous.
    int Delay = 10;
    int Disposal = 0;
    // -1 means no transparent index. Gce false leaves out the graphics control extension
    // altogether. An empty Local means the frame has no local colour table.
    int Transparent = -1;
    bool Gce = true;
    std::vector<GifColorType> Local;
};

// A whole test GIF: the logical screen size, the global table (empty for none), the background
// index and the frames in file order.
struct GifPlan {
    int Width = 4, Height = 4;
    std::vector<GifColorType> Global = kPalette;
    int Background = 4;
    // A value of 0 or more is written as the NETSCAPE2.0 loop count; 0 asks for endless looping.
    int Loop = -1; // -1: no looping extension
    std::vector<FrameSpec> Frames;
};

// A frame filled with one index. Its disposal defaults to 1 (keep), so later frames draw over it
// unless a test asks otherwise.
FrameSpec Solid(int l, int t, int w, int h, uint8_t index, int delay = 10, int disposal = 1, int transparent = -1)
{
    FrameSpec f;
    f.Left = l, f.Top = t, f.Width = w, f.Height = h;
    f.Pixels.assign(size_t(w) * size_t(h), index);
    f.Delay = delay, f.Disposal = disposal, f.Transparent = transparent;
    return f;
}

// giflib needs a colour table whose size is a power of two and at least 2. The list is padded with
// black up to that size, so 3 colours become 4 and the 8-entry kPalette stays 8.
ColorMapObject* Map(const std::vector<GifColorType>& colours)
{
    int n = 2;
    while (n < int(colours.size()))
        n *= 2;
    std::vector<GifColorType> c = colours;
    c.resize(size_t(n), GifColorType{0, 0, 0});
    return GifMakeMapObject(n, c.data());
}

// Encodes a plan into GIF bytes in memory. Failures from giflib are reported as non-fatal test
// failures, so a bad plan shows up while the bytes are still returned.
std::vector<uint8_t> WriteGif(const GifPlan& s)
{
    std::vector<uint8_t> out;
    int err = 0;
    GifFileType* g = EGifOpen(
        &out,
        [](GifFileType* f, const GifByteType* b, int n) {
            // The output callback gets the vector back through UserData and appends each block,
            // reporting all n bytes as written.
            auto* v = static_cast<std::vector<uint8_t>*>(f->UserData);
            v->insert(v->end(), b, b + n);
            return n;
        },
        &err);
    EXPECT_NE(g, nullptr);
    ColorMapObject* global = s.Global.empty() ? nullptr : Map(s.Global);
    // Forces the GIF89 version, which the graphics control and application extensions belong to.
    EGifSetGifVersion(g, true);
    EXPECT_NE(EGifPutScreenDesc(g, s.Width, s.Height, 8, s.Background, global), GIF_ERROR);
    if (s.Loop >= 0) {
        const GifByteType netscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
        // The loop sub-block is 1 followed by the count, low byte first: Loop 2 gives {1, 2, 0}
        // and Loop 300 gives {1, 44, 1}.
        const GifByteType loop[] = {1, GifByteType(s.Loop & 0xFF), GifByteType(s.Loop >> 8)};
        EGifPutExtensionLeader(g, APPLICATION_EXT_FUNC_CODE);
        EGifPutExtensionBlock(g, 11, netscape);
        EGifPutExtensionBlock(g, 3, loop);
        EGifPutExtensionTrailer(g);
    }
    for (const FrameSpec& f : s.Frames) {
        if (f.Gce) {
            // The fields follow giflib's order: disposal, user-input flag, delay, transparent
            // index. EGifGCBToExtension packs them into the 4-byte extension body.
            GraphicsControlBlock gcb{f.Disposal, false, f.Delay, f.Transparent};
            GifByteType ext[4];
            EXPECT_NE(EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, int(EGifGCBToExtension(&gcb, ext)), ext), GIF_ERROR);
        }
        // The local table is freed as soon as its frame has been written. The global table is
        // freed only after the file is closed.
        ColorMapObject* local = f.Local.empty() ? nullptr : Map(f.Local);
        EXPECT_NE(EGifPutImageDesc(g, f.Left, f.Top, f.Width, f.Height, false, local), GIF_ERROR);
        // Pixels are handed to giflib one row at a time, in the top-to-bottom order of a
        // non-interlaced image.
        std::vector<GifPixelType> row(size_t(f.Width));
        for (int y = 0; y < f.Height; ++y) {
            for (int x = 0; x < f.Width; ++x)
                row[size_t(x)] = f.Pixels[size_t(y) * size_t(f.Width) + size_t(x)];
            EXPECT_NE(EGifPutLine(g, row.data(), f.Width), GIF_ERROR);
        }
        if (local)
            GifFreeMapObject(local);
    }
    EXPECT_NE(EGifCloseFile(g, &err), GIF_ERROR);
    if (global)
        GifFreeMapObject(global);
    return out;
}

class GifPlayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        ASSERT_TRUE(dir_.isValid());
    }

    // Writes the bytes to a file in the temporary directory. Opening WriteOnly truncates, so
    // reusing a name replaces the old contents. The file is closed when f goes out of scope,
    // before the path is returned.
    QString Save(const std::vector<uint8_t>& bytes, const QString& name = "anim.gif")
    {
        const QString path = dir_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        return path;
    }

    // A player of the GIF playing 1:1 into target, which gets the GIF's size.
    std::unique_ptr<TAniGIF32> PlayInto(const GifPlan& plan, TBitmap32& target)
    {
        // Sizes the target to the logical screen and plays 1:1 at resampler 0. The first frame is
        // composed before this returns.
        auto gif = std::make_unique<TAniGIF32>(Save(WriteGif(plan)));
        target.SetSize(plan.Width, plan.Height);
        gif->Play(&target, target.BoundsRect(), 0);
        return gif;
    }

    QTemporaryDir dir_;
};

// ---- Timing

TEST(GifFrameTime, DelaysAndSpeeds)
{
    // Expected milliseconds for a delay at a speed percentage. At 100% one hundredth maps to 9 ms,
    // so 10 gives 90. Delay 0 counts as 10, delays 1 to 3 are raised to 27, and results are capped
    // at 9000. Speed divides and rounds to nearest: 10 at 7% is 90 * 100 / 7 = 1285.7, giving
    // 1286, and 1 at 1080% is 27 / 10.8 = 2.5, giving 3. A speed of zero or below yields the 9000
    // cap.
    struct Case {
        int delay, speed, ms;
    } cases[] = {
        {0, 100, 90},      {1, 100, 27},  {2, 100, 27},  {3, 100, 27},   {10, 100, 90}, {1000, 100, 9000},
        {2000, 100, 9000}, {10, 200, 45}, {10, 5, 1800}, {10, 1000, 9},  {10, 7, 1286}, {1, 1800, 2},
        {1, 1080, 3},      {7, 1000, 6},  {10, 0, 9000}, {10, -5, 9000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TGIFRenderer32::FrameTimeFor(c.delay, c.speed), c.ms) << c.delay << " at " << c.speed << "%";
}

TEST_F(GifPlayer, EachFrameGetsItsOwnTimeAndSpeedChangesApplyFromTheNextFrame)
{
    // Delays 0, 2, 2000 and a frame without a control extension cover the raised minimum, the cap
    // and the default of 10 in a single pass.
    GifPlan plan;
    plan.Frames = {Solid(0, 0, 4, 4, 1, 0), Solid(0, 0, 4, 4, 2, 2), Solid(0, 0, 4, 4, 3, 2000),
                   Solid(0, 0, 4, 4, 5, 10)};
    plan.Frames.back().Gce = false; // no control extension: 10 hundredths
    TBitmap32 target;
    auto gif = PlayInto(plan, target);
    TGIFRenderer32& r = gif->Renderer();
    std::vector<int> times{r.FrameTime()};
    for (int i = 0; i < 3; ++i) {
        r.TimerTick();
        times.push_back(r.FrameTime());
    }
    EXPECT_EQ(times, (std::vector<int>{90, 27, 9000, 90}));

    r.TimerTick(); // back to frame 0
    ASSERT_EQ(r.FrameIndex(), 0);
    // The new speed must not touch the frame already shown. The ticks after it give 27 / 2 = 13.5,
    // rounded to 14, and 9000 / 2 = 4500, so the cap is applied before the speed.
    gif->SetSpeed(200);
    EXPECT_EQ(gif->GetSpeed(), 200);
    EXPECT_EQ(r.FrameTime(), 90); // the shown frame keeps its time
    times.clear();
    for (int i = 0; i < 4; ++i) {
        r.TimerTick();
        times.push_back(r.FrameTime());
    }
    EXPECT_EQ(times, (std::vector<int>{14, 4500, 45, 45}));
}

TEST_F(GifPlayer, TimerIsArmedWithTheFrameTimeAfterEachFrame)
{
    GifPlan plan;
    // Delays of 50 and 20 give frame times of 450 and 180 ms. The asserted ranges allow up to 50
    // ms of composition time to be subtracted from each.
    plan.Frames = {Solid(0, 0, 4, 4, 1, 50), Solid(0, 0, 4, 4, 2, 20)};
    TBitmap32 target;
    auto gif = PlayInto(plan, target);
    TGIFRenderer32& r = gif->Renderer();
    EXPECT_TRUE(r.Animating());
    // The composition time is taken off; a tiny GIF composes in well under 50 ms.
    EXPECT_LE(r.TimerInterval(), 450);
    EXPECT_GE(r.TimerInterval(), 400);
    r.TimerTick();
    EXPECT_LE(r.TimerInterval(), 180);
    EXPECT_GE(r.TimerInterval(), 130);
    r.StopAnimation();
    EXPECT_FALSE(r.Animating());
    // A stopped renderer reports -1 as its interval, meaning no timer is armed.
    EXPECT_EQ(r.TimerInterval(), -1);
}

// ---- Playback in a real event loop

TEST_F(GifPlayer, PlaysFramesInOrderOnItsTimer)
{
    GifPlan plan;
    // Endless looping, with each frame lasting the raised minimum of 27 ms, so seven frames arrive
    // well within the pump deadline.
    plan.Loop = 0;
    plan.Frames = {Solid(0, 0, 4, 4, 1, 2), Solid(0, 0, 4, 4, 2, 2), Solid(0, 0, 4, 4, 3, 2)};
    TBitmap32 target;
    auto gif = std::make_unique<TAniGIF32>(Save(WriteGif(plan)));
    std::vector<int> order;
    std::vector<TColor32> shown;
    TAniGIF32* sender = nullptr;
    // The handler reads the frame index and the centre pixel at the moment of the callback. It
    // also records the sender, which the test checks is not null.
    gif->OnFrame = [&](TAniGIF32* s) {
        sender = s;
        order.push_back(s->Renderer().FrameIndex());
        shown.push_back(target.Pixel(2, 2));
    };
    target.SetSize(4, 4);
    gif->Play(&target, target.BoundsRect(), 0);
    ASSERT_EQ(order.size(), 1u); // the first frame is there when Play returns
    EXPECT_EQ(target.Pixel(0, 0), kRed);
    ASSERT_TRUE(PumpUntil([&] { return order.size() >= 7; }));
    // Destroying the player stops further callbacks from touching the captured vectors. The
    // resizes then keep only the first seven entries, even if one pump round delivered more than
    // one frame.
    gif.reset();
    order.resize(7);
    shown.resize(7);
    EXPECT_NE(sender, nullptr);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 0, 1, 2, 0}));
    EXPECT_EQ(shown, (std::vector<TColor32>{kRed, kGreen, kBlue, kRed, kGreen, kBlue, kRed}));
}

TEST_F(GifPlayer, LoopCountStopsOnTheLastFrame)
{
    GifPlan plan;
    // Loop 2 asks for two passes over three frames and then a stop on the last frame.
    plan.Loop = 2;
    plan.Frames = {Solid(0, 0, 4, 4, 1, 2), Solid(0, 0, 4, 4, 2, 2), Solid(0, 0, 4, 4, 3, 2)};
    TBitmap32 target;
    auto gif = std::make_unique<TAniGIF32>(Save(WriteGif(plan)));
    std::vector<int> order;
    gif->OnFrame = [&](TAniGIF32* s) { order.push_back(s->Renderer().FrameIndex()); };
    target.SetSize(4, 4);
    gif->Play(&target, target.BoundsRect(), 0);
    ASSERT_TRUE(PumpUntil([&] { return !gif->Renderer().Animating(); }));
    const size_t seen = order.size();
    // Nothing may arrive for 150 ms after Animating() turns false, which proves the timer is truly
    // disarmed and not just idle.
    PumpFor(150);
    EXPECT_EQ(order.size(), seen) << "frames after the animation stopped";
    EXPECT_EQ(gif->Renderer().TimerInterval(), -1);
    EXPECT_EQ(gif->Renderer().FrameIndex(), 2);
    EXPECT_EQ(target.Pixel(1, 1), kBlue);
    // Two passes; the stopping tick shows the last frame once more.
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 0, 1, 2, 2}));
}

TEST_F(GifPlayer, StopHoldsTheFrameAndPlayResumes)
{
    GifPlan plan;
    plan.Frames = {Solid(0, 0, 4, 4, 1, 2), Solid(0, 0, 4, 4, 2, 2), Solid(0, 0, 4, 4, 3, 2)};
    TBitmap32 target;
    auto gif = std::make_unique<TAniGIF32>(Save(WriteGif(plan)));
    int frames = 0;
    gif->OnFrame = [&](TAniGIF32*) { ++frames; };
    target.SetSize(4, 4);
    gif->Play(&target, target.BoundsRect(), 0);
    ASSERT_TRUE(PumpUntil([&] { return frames >= 3; }));
    // The frame index is taken right after stopping so the pause can be shown to hold that frame.
    // Calling Play again must restart the timer from there.
    gif->Renderer().StopAnimation();
    const int stoppedAt = frames;
    const int index = gif->Renderer().FrameIndex();
    PumpFor(150);
    EXPECT_EQ(frames, stoppedAt);
    EXPECT_EQ(gif->Renderer().FrameIndex(), index);
    gif->Play(&target, target.BoundsRect(), 0);
    ASSERT_TRUE(PumpUntil([&] { return frames >= stoppedAt + 4; }));
    EXPECT_TRUE(gif->Renderer().Animating());
}

TEST_F(GifPlayer, HandlerMayFreeThePlayerDuringItsFrame)
{
    GifPlan plan;
    plan.Frames = {Solid(0, 0, 4, 4, 1, 2), Solid(0, 0, 4, 4, 2, 2)};
    TBitmap32 target;
    auto gif = std::make_unique<TAniGIF32>(Save(WriteGif(plan)));
    int frames = 0;
    // The player is destroyed from inside its own frame callback. The test requires that no
    // further callback fires and that nothing touches the freed player after the handler returns.
    gif->OnFrame = [&](TAniGIF32*) {
        if (++frames == 3)
            gif.reset();
    };
    target.SetSize(4, 4);
    gif->Play(&target, target.BoundsRect(), 0);
    ASSERT_TRUE(PumpUntil([&] { return gif == nullptr; }));
    PumpFor(100);
    EXPECT_EQ(frames, 3);
}

// ---- Loops (stepped)

TEST_F(GifPlayer, LoopCountsByStepping)
{
    struct Case {
        int loop;
        int passes; // 0: endless
    } cases[] = {{1, 1}, {2, 2}, {3, 3}, {0, 0}, {-1, 0}};
    for (const Case& c : cases) {
        GifPlan plan;
        plan.Loop = c.loop;
        plan.Frames = {Solid(0, 0, 4, 4, 1), Solid(0, 0, 4, 4, 2), Solid(0, 0, 4, 4, 3)};
        TBitmap32 target;
        auto gif = PlayInto(plan, target);
        TGIFRenderer32& r = gif->Renderer();
        // The frame composed by Play counts as one. Ticks that end the animation are not counted,
        // so Loop 1 with three frames gives 3.
        int shown = 1;
        while (r.Animating() && shown < 40) {
            r.TimerTick();
            if (r.Animating())
                ++shown;
        }
        if (c.passes == 0) {
            EXPECT_TRUE(r.Animating()) << c.loop;
        } else {
            EXPECT_FALSE(r.Animating()) << c.loop;
            EXPECT_EQ(shown, 3 * c.passes) << c.loop;
            EXPECT_EQ(r.FrameIndex(), 2) << c.loop;
            EXPECT_EQ(target.Pixel(3, 3), kBlue) << c.loop;
        }
    }
}

TEST_F(GifPlayer, EveryLoopStartsFromAClearPicture)
{
    GifPlan plan;
    // One-pixel frames are drawn at three corners with keep disposal, so they pile up during a
    // pass. Yellow at (3,3) after the first frame shows that the canvas starts filled with the
    // background colour.
    plan.Frames = {Solid(0, 0, 1, 1, 1), Solid(3, 3, 1, 1, 2), Solid(0, 3, 1, 1, 3)};
    TBitmap32 target;
    auto gif = PlayInto(plan, target);
    const TBitmap32 firstPass = target;
    EXPECT_EQ(target.Pixel(0, 0), kRed);
    EXPECT_EQ(target.Pixel(3, 3), kYellow);
    TGIFRenderer32& r = gif->Renderer();
    r.TimerTick();
    r.TimerTick();
    EXPECT_EQ(target.Pixel(3, 3), kGreen);
    EXPECT_EQ(target.Pixel(0, 3), kBlue);
    r.TimerTick();
    // Wrapping back to frame 0 must redraw from the background; leftover green or blue from the
    // previous pass would break the comparison.
    ASSERT_EQ(r.FrameIndex(), 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(target.Pixel(x, y), firstPass.Pixel(x, y)) << x << "," << y;
}

TEST_F(GifPlayer, StoppingAtTheLoopCountKeepsTheLastPicture)
{
    // The last frame clears to the background and is mostly transparent: disposing of it again
    // when the animation stops would wipe the red beneath it.
    GifPlan plan;
    plan.Loop = 1;
    // The frame is filled with index 7, which is also its transparent index, and uses disposal 2.
    // Pixel 5 of the 4-wide frame is (1,1), so only that pixel is drawn, in green, and red shows
    // everywhere else.
    FrameSpec over = Solid(0, 0, 4, 4, 7, 10, 2, 7);
    over.Pixels[5] = 2;
    plan.Frames = {Solid(0, 0, 4, 4, 1), over};
    TBitmap32 target;
    auto gif = PlayInto(plan, target);
    TGIFRenderer32& r = gif->Renderer();
    r.TimerTick();
    ASSERT_TRUE(r.Animating());
    const TBitmap32 last = target;
    EXPECT_EQ(last.Pixel(1, 1), kGreen);
    EXPECT_EQ(last.Pixel(3, 3), kRed);
    r.TimerTick();
    EXPECT_FALSE(r.Animating());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(target.Pixel(x, y), last.Pixel(x, y)) << x << "," << y;
}

// ---- Disposal and transparency (stepped)

TEST_F(GifPlayer, DisposalOfTheMiddleFrameAtProbePoints)
{
    struct Case {
        int disposal;
        bool transparentImage;
        TColor32 inside; // where the middle frame was, after the next frame
    } cases[] = {
        {0, false, kGreen}, {1, false, kGreen},   {2, false, kYellow}, {3, false, kRed},
        {0, true, kGreen},  {2, true, clWhite32}, {3, true, kRed},
    };
    for (const Case& c : cases) {
        GifPlan plan;
        // A red 6x6 screen with a green 3x3 at (1,1) that covers (1..3, 1..3), followed by a blue
        // pixel at (5,5). The probes (2,2) and (1,3) lie inside the green square; (0,0) and (4,4)
        // lie outside it.
        plan.Width = 6, plan.Height = 6;
        // The transparent index of the last frame marks the image transparent; it is not used.
        plan.Frames = {Solid(0, 0, 6, 6, 1), Solid(1, 1, 3, 3, 2, 10, c.disposal),
                       Solid(5, 5, 1, 1, 3, 10, 1, c.transparentImage ? 6 : -1)};
        TBitmap32 target;
        auto gif = PlayInto(plan, target);
        EXPECT_EQ(gif->Image().Transparent(), c.transparentImage);
        gif->Renderer().TimerTick();
        EXPECT_EQ(target.Pixel(2, 2), kGreen) << c.disposal;
        gif->Renderer().TimerTick();
        EXPECT_EQ(target.Pixel(2, 2), c.inside) << c.disposal << " transparent " << c.transparentImage;
        EXPECT_EQ(target.Pixel(1, 3), c.inside) << c.disposal;
        EXPECT_EQ(target.Pixel(0, 0), kRed) << c.disposal;
        EXPECT_EQ(target.Pixel(4, 4), kRed) << c.disposal;
        EXPECT_EQ(target.Pixel(5, 5), kBlue) << c.disposal;
    }
}

TEST_F(GifPlayer, RestoreToPreviousKeepsTheStateAfterTheEarlierDisposal)
{
    // Green clears to the background, then blue restores to what was there before it: the
    // cleared green area, not the green.
    GifPlan plan;
    plan.Width = 6, plan.Height = 6;
    // Green covers (0..3, 0..3) with disposal 2. Blue covers (2..4, 2..4) with disposal 3. A cyan
    // pixel at (5,0) follows so that a third tick disposes of blue.
    plan.Frames = {Solid(0, 0, 6, 6, 1), Solid(0, 0, 4, 4, 2, 10, 2), Solid(2, 2, 3, 3, 3, 10, 3),
                   Solid(5, 0, 1, 1, 6)};
    TBitmap32 target;
    auto gif = PlayInto(plan, target);
    TGIFRenderer32& r = gif->Renderer();
    r.TimerTick();
    r.TimerTick();
    EXPECT_EQ(target.Pixel(3, 3), kBlue);
    EXPECT_EQ(target.Pixel(1, 1), kYellow);
    r.TimerTick();
    EXPECT_EQ(target.Pixel(3, 3), kYellow);
    EXPECT_EQ(target.Pixel(1, 1), kYellow);
    // At (4,4) blue lay outside the cleared green area, so restoring blue brings back the red that
    // was there before it.
    EXPECT_EQ(target.Pixel(4, 4), kRed);
    EXPECT_EQ(target.Pixel(5, 0), kCyan);
    // Consecutive restore-to-previous frames restore the same picture.
    GifPlan twice;
    // Green and blue both restore to previous. Each must restore to the red underneath, not to the
    // picture the other one left behind.
    twice.Frames = {Solid(0, 0, 4, 4, 1), Solid(0, 0, 2, 2, 2, 10, 3), Solid(2, 2, 2, 2, 3, 10, 3),
                    Solid(3, 0, 1, 1, 6)};
    TBitmap32 t2;
    auto g2 = PlayInto(twice, t2);
    g2->Renderer().TimerTick();
    g2->Renderer().TimerTick();
    EXPECT_EQ(t2.Pixel(0, 0), kRed);
    EXPECT_EQ(t2.Pixel(3, 3), kBlue);
    g2->Renderer().TimerTick();
    EXPECT_EQ(t2.Pixel(0, 0), kRed);
    EXPECT_EQ(t2.Pixel(3, 3), kRed);
    EXPECT_EQ(t2.Pixel(3, 0), kCyan);
}

TEST_F(GifPlayer, TransparentPixelsShowWhatLiesBeneath)
{
    GifPlan plan;
    // Columns 0 and 1 use transparent index 7 and columns 2 and 3 are red. Nothing lies under the
    // transparent half, so the target's white surface shows there.
    FrameSpec first = Solid(0, 0, 4, 4, 1, 10, 1, 7);
    for (int y = 0; y < 4; ++y)
        first.Pixels[size_t(y) * 4] = first.Pixels[size_t(y) * 4 + 1] = 7; // left half transparent
    FrameSpec second = Solid(0, 0, 4, 4, 0, 10, 1, 0);
    second.Pixels[0] = 2;
    // Map pads the three local colours to four. Only pixel (0,0) is opaque, and it is green
    // through the local table, not the global one.
    second.Local = {{0, 0, 0}, {1, 1, 1}, {0, 255, 0}}; // own palette, index 0 transparent
    plan.Frames = {first, second};
    TBitmap32 target;
    auto gif = PlayInto(plan, target);
    EXPECT_EQ(target.Pixel(0, 2), clWhite32); // nothing drawn before: the white surface
    EXPECT_EQ(target.Pixel(3, 2), kRed);
    gif->Renderer().TimerTick();
    EXPECT_EQ(target.Pixel(0, 0), kGreen);
    EXPECT_EQ(target.Pixel(1, 0), clWhite32);
    EXPECT_EQ(target.Pixel(3, 3), kRed);
    // Even where the surface shows through transparent pixels, every output pixel must come out
    // fully opaque.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(AlphaComponent(target.Pixel(x, y)), 255) << x << "," << y;
}

TEST_F(GifPlayer, FramesReachingOutsideTheScreenAreClipped)
{
    GifPlan plan;
    // The second frame reaches from (2,2) to (5,5) and is clipped to the 4x4 screen. The third
    // lies wholly off-screen at (10,10). The cyan pixel then proves that playback carries on past
    // it.
    plan.Frames = {Solid(0, 0, 4, 4, 1), Solid(2, 2, 4, 4, 2), Solid(10, 10, 2, 2, 3), Solid(3, 0, 1, 1, 6)};
    TBitmap32 target;
    auto gif = PlayInto(plan, target);
    TGIFRenderer32& r = gif->Renderer();
    r.TimerTick();
    EXPECT_EQ(target.Pixel(3, 3), kGreen);
    EXPECT_EQ(target.Pixel(1, 1), kRed);
    r.TimerTick(); // wholly outside: nothing changes
    EXPECT_EQ(target.Pixel(3, 3), kGreen);
    r.TimerTick();
    EXPECT_EQ(target.Pixel(3, 0), kCyan);
}

TEST_F(GifPlayer, BackgroundColourComesFromTheGlobalTable)
{
    struct Case {
        bool global;
        int index;
        TColor32 colour;
    } cases[] = {{true, 4, kYellow}, {true, 3, kBlue}, {true, 200, clWhite32}, {false, 0, clWhite32}};
    for (const Case& c : cases) {
        GifPlan plan;
        plan.Background = c.index;
        FrameSpec f = Solid(0, 0, 2, 2, 1);
        if (!c.global) {
            plan.Global.clear();
            f.Local = kPalette;
        }
        plan.Frames = {f};
        const std::vector<uint8_t> bytes = WriteGif(plan);
        TGIFImage image;
        ASSERT_TRUE(image.LoadFromBytes(bytes.data(), bytes.size()).Ok());
        EXPECT_EQ(image.BackgroundColor(), c.colour) << c.global << " " << c.index;
    }
}

// ---- Stretch into a rectangle

TEST_F(GifPlayer, StretchesEveryFrameIntoTheRectangle)
{
    GifPlan plan;
    plan.Width = 2, plan.Height = 2;
    FrameSpec quad = Solid(0, 0, 2, 2, 0);
    // Top-left red, top-right green, bottom-left blue, bottom-right cyan. The second frame is all
    // magenta.
    quad.Pixels = {1, 2, 3, 6};
    plan.Frames = {quad, Solid(0, 0, 2, 2, 5)};
    const TColor32 paper = Color32(1, 2, 3);
    const QString path = Save(WriteGif(plan));

    TBitmap32 target(20, 20);
    target.Clear(paper);
    int changes = 0;
    target.OnChange = [&] { ++changes; };
    TAniGIF32 nearest(path);
    // The 2x2 frame is stretched into the 8x8 rectangle x 4..11, y 6..13, so each source pixel
    // becomes a 4x4 block. The right and bottom edges are exclusive, which is why (12,13) and
    // (8,14) keep the paper colour.
    nearest.Play(&target, Rect(4, 6, 12, 14), 0);
    EXPECT_GE(changes, 1);
    EXPECT_EQ(target.Pixel(4, 6), kRed);
    EXPECT_EQ(target.Pixel(7, 9), kRed);
    EXPECT_EQ(target.Pixel(8, 6), kGreen);
    EXPECT_EQ(target.Pixel(11, 9), kGreen);
    EXPECT_EQ(target.Pixel(4, 13), kBlue);
    EXPECT_EQ(target.Pixel(11, 13), kCyan);
    EXPECT_EQ(target.Pixel(3, 6), paper);
    EXPECT_EQ(target.Pixel(12, 13), paper);
    EXPECT_EQ(target.Pixel(8, 5), paper);
    EXPECT_EQ(target.Pixel(8, 14), paper);
    nearest.Renderer().TimerTick();
    EXPECT_EQ(target.Pixel(6, 8), Color32(255, 0, 255));
    EXPECT_EQ(target.Pixel(3, 6), paper);

    TBitmap32 smooth(20, 20);
    smooth.Clear(paper);
    TAniGIF32 linear(path);
    // Resampler code 2 selects the linear resampler. The target is 20x20, so x = 10 falls on the
    // seam between the red and green quarters.
    linear.Play(&smooth, Rect(0, 0, 20, 20), 2);
    ASSERT_NE(linear.Renderer().FrameBitmap.Resampler(), nullptr);
    EXPECT_EQ(linear.Renderer().FrameBitmap.Resampler()->Code(), TResamplerCode::Linear);
    // Between the red and green quarters the linear resampler mixes the two.
    const TColor32 mid = smooth.Pixel(10, 2);
    EXPECT_GT(RedComponent(mid), 0);
    EXPECT_GT(GreenComponent(mid), 0);
    EXPECT_EQ(smooth.Pixel(0, 0), kRed);

    // A rectangle larger than the target is clipped; no target at all draws nothing.
    TBitmap32 small(3, 3);
    TAniGIF32 clipped(path);
    // A rectangle reaching past every edge of the small target is clipped, not rejected. With no
    // target at all, the frame callback still fires once for the first frame.
    clipped.Play(&small, Rect(-10, -10, 30, 30), 0);
    EXPECT_EQ(small.Pixel(0, 0), kRed);
    TAniGIF32 none(path);
    int frames = 0;
    none.OnFrame = [&](TAniGIF32*) { ++frames; };
    none.Play(nullptr, Rect(0, 0, 5, 5), 0);
    EXPECT_EQ(frames, 1);
}

// ---- Bad files

TEST_F(GifPlayer, DamagedFilesFailCleanly)
{
    GifPlan plan;
    plan.Frames = {Solid(0, 0, 4, 4, 1), Solid(1, 1, 2, 2, 2, 10, 2), Solid(0, 0, 4, 4, 3, 10, 3)};
    const std::vector<uint8_t> good = WriteGif(plan);
    // The first 13 bytes are the GIF signature and the logical screen descriptor, with no image
    // data after them.
    const std::vector<uint8_t> header(good.begin(), good.begin() + 13);
    // 13 header + 24 palette + 8 control + 10 descriptor bytes, then 3 bytes into the pixel data.
    const std::vector<uint8_t> cutInFrame(good.begin(), good.begin() + 58);
    std::vector<uint8_t> huge = good;
    huge[6] = huge[7] = huge[8] = huge[9] = 0xFF; // a 65535 x 65535 screen
    std::vector<uint8_t> noise(200);
    // Fixed pseudo-random bytes, the same on every run, so that a failure can be reproduced.
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = uint8_t(i * 37 + 11);
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {{"empty", {}},         {"header only", header}, {"cut inside a frame", cutInFrame},
                 {"huge screen", huge}, {"noise", noise},        {"png", png}};
    for (const auto& c : cases)
        EXPECT_THROW(TAniGIF32(Save(c.bytes, QString("bad-%1.gif").arg(c.name))), std::runtime_error) << c.name;
    EXPECT_THROW(TAniGIF32(dir_.filePath("missing.gif")), std::runtime_error);
    EXPECT_THROW(TAniGIF32(dir_.path()), std::runtime_error);
    const QString pipe = dir_.filePath("pipe.gif");
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // The braces matter here: written with parentheses, TAniGIF32(pipe) would declare a variable
    // named pipe rather than construct a player from the path.
    EXPECT_THROW(TAniGIF32{pipe}, std::runtime_error); // refused, not waited on

    // Every shorter file either fails or plays two passes without fault.
    for (size_t keep = 0; keep < good.size(); ++keep) {
        const std::vector<uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(keep));
        std::unique_ptr<TAniGIF32> gif;
        try {
            // Each cut overwrites the same file, and a cut that throws is simply skipped.
            gif = std::make_unique<TAniGIF32>(Save(cut, "cut.gif"));
        } catch (const std::runtime_error&) {
            continue;
        }
        TBitmap32 target(4, 4);
        gif->Play(&target, target.BoundsRect(), 2);
        for (int i = 0; i < 6; ++i)
            gif->Renderer().TimerTick();
        EXPECT_GE(gif->Image().Frames().size(), 1u) << keep;
    }
}

} // namespace

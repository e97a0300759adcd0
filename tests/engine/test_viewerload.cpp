// The viewer load: sizes on the screen (shrinking, whole-number enlargement, DCT-scaled JPEG,
// EXIF orientation, auto-rotation), the memory cache, failures, and the screen-turn rule.
#include "test_vireldo_fixture.h"
#include "vdCoreTestHooks.h"

#include "ImageFiles.h"
#include "TDirectoryWatch.h"
#include "vdFolderWatch.h"
#include "vdImageTarget.h"
#include "vdMemoryCache.h"
#include "vdScreen.h"
#include "vdPreviewLoader.h"

namespace {

constexpr TColor32 kBackground = 0xFF00FF00; // never produced by MakeImage (green stays below 255)

// The viewer draws into this bitmap. ClientSize reports the bitmap's own size, and the counters
// record how often the core asked for a repaint.
struct TTestTarget : IImageTarget {
    TBitmap32 bitmap;
    int refreshes = 0;
    int invalidates = 0;
    TBitmap32& Bitmap() override { return bitmap; }
    TPoint ClientSize() const override { return {bitmap.Width(), bitmap.Height()}; }
    void Refresh() override { ++refreshes; }
    void Invalidate() override { ++invalidates; }
};

// Inserts an EXIF block with the orientation tag right after the JPEG's SOI marker.
void AddExifOrientation(const QString& path, int orientation)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray jpeg = f.readAll();
    f.close();
    // A fixed little TIFF block with one tag; the orientation is patched into it below.
    QByteArray tiff = QByteArray::fromHex("49492a0008000000"
                                          "0100"
                                          "120103000100000000000000"
                                          "00000000");
    // Puts the wanted orientation into the block at this fixed offset and leaves the rest of the
    // table as it is.
    tiff[8 + 2 + 8] = char(orientation);
    // The APP1 body is the "Exif" word, two zero bytes, then the TIFF block.
    QByteArray app1 = QByteArray("Exif") + QByteArray(2, '\0') + tiff;
    // A JPEG segment length counts its own two bytes but not the FF E1 marker, and it is written
    // high byte first.
    const int len = app1.size() + 2;
    QByteArray segment = QByteArray::fromHex("ffe1");
    segment += char(len >> 8);
    segment += char(len & 0xFF);
    segment += app1;
    // Offset 2 is just past the two-byte SOI marker.
    jpeg.insert(2, segment);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(jpeg);
}

// The rectangle of pixels that are not the background.
TRect Drawn(const TBitmap32& b)
{
    // The rectangle starts inverted (left at the width, right at 0) so the first drawn pixel sets
    // every edge. A bitmap with nothing drawn comes back as this inverted rectangle. Right and
    // Bottom end one past the last drawn pixel.
    TRect r{b.Width(), b.Height(), 0, 0};
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (b.Pixel(x, y) != kBackground) {
                r.Left = std::min(r.Left, x);
                r.Top = std::min(r.Top, y);
                r.Right = std::max(r.Right, x + 1);
                r.Bottom = std::max(r.Bottom, y + 1);
            }
    return r;
}

struct ViewerFixture : CoreFixture {
    TTestTarget target;
    TFixedScreen screen{TPoint{1920, 1080}};
    std::vector<QString> told;
    std::vector<TError> errors;
    std::vector<const TImageItem*> shown;
    QString dir;
    QObject view;

    // Must run before any other step. It builds the core, hands it the fake screen, and records
    // every error and every shown item.
    void Open()
    {
        Make(1);
        core->Preview().SetScreen(&screen);
        {
            TCoreSettings settings = core->CoreSettings();
            // With acceleration off the core draws into target.bitmap, which Drawn reads. The
            // acceleration test shows the bitmap is left alone when acceleration is on.
            settings.Acceleration.Enabled = false;
            // The known background lets Drawn tell the picture from the margin.
            settings.Viewer.ImageBackground = kBackground;
            core->ApplySettings(settings);
        }
        core->Errors().OnError = [this](const TError& e, TMsgIcon) {
            told.push_back(e.Message);
            errors.push_back(e);
        };
        core->Events().OnViewerItemShown = [this](const TImageItem* i) { shown.push_back(i); };
        dir = Folder("pics");
    }

    // The folder is listed and waited on before the target is set and viewer mode is entered, so
    // later ViewerLoad calls find both in place.
    void Load()
    {
        core->LoadFolder(dir);
        ASSERT_TRUE(WaitIdle());
        core->Preview().SetViewerTarget(&target);
        core->EnterViewerMode(&view);
    }

    TImageItem* Item(const QString& name)
    {
        for (const TImageItem* i : core->VisibleItems)
            if (i->Name == name)
                return TCoreTestHooks(*core).Writable(i);
        // A missing name fails the test but still returns nullptr, so callers assert on the result
        // before using it.
        ADD_FAILURE() << "no item " << name.toStdString();
        return nullptr;
    }
};

} // namespace

// Each row gives where the picture lands on the screen. 400 x 300 doubled is 800 x 600, centred at
// ((1920 - 800) / 2, (1080 - 600) / 2) = (560, 240). Three times gives 1200 x 900 at (360, 90),
// since four times would be 1200 high. 4000 x 3000 shrinks to 1440 x 1080 at left 240. Orientation
// 6 turns 300 x 200 into 200 x 300, doubled to 400 x 600 at (760, 240). The turned 900 x 1200
// becomes 1200 x 900, which fits only unenlarged.
TEST(ViewerLoad, SizesOnTheScreen)
{
    struct Case {
        const char* what;
        const char* file;
        int w, h;
        int exif; // 0: none
        bool useExif;
        int maxScale;
        bool autoRotate;
        TRect expected; // on a 1920 x 1080 screen
    };
    const Case cases[] = {
        {"enlarged twice", "small.png", 400, 300, 0, true, 2, false, {560, 240, 1360, 840}},
        {"no enlargement", "small.png", 400, 300, 0, true, 1, false, {760, 390, 1160, 690}},
        {"three times where it fits", "small.png", 400, 300, 0, true, 3, false, {360, 90, 1560, 990}},
        {"DCT-scaled JPEG shrunk", "big.jpg", 4000, 3000, 0, true, 2, false, {240, 0, 1680, 1080}},
        {"EXIF turned", "turned.jpg", 300, 200, 6, true, 2, false, {760, 240, 1160, 840}},
        {"EXIF ignored", "turned.jpg", 300, 200, 6, false, 2, false, {660, 340, 1260, 740}},
        {"portrait turned to the landscape screen", "tall.png", 900, 1200, 0, true, 2, true, {360, 90, 1560, 990}},
        {"fits unturned", "wide.png", 400, 300, 0, true, 1, true, {760, 390, 1160, 690}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh fixture per row, so no settings, cache or rotation series carries over.
        ViewerFixture f;
        f.Open();
        {
            TCoreSettings settings = f.core->CoreSettings();
            settings.Viewer.UseEXIFRotation = c.useExif;
            f.core->ApplySettings(settings);
        }
        MakeImage(f.dir + c.file, c.w, c.h, 9);
        if (c.exif)
            AddExifOrientation(f.dir + c.file, c.exif);
        f.Load();
        TImageItem* item = f.Item(c.file);
        ASSERT_TRUE(item);
        // The listing's size, kept to check below that a scaled decode does not overwrite it.
        const int knownW = item->Width, knownH = item->Height;
        {
            TCoreSettings settings = f.core->CoreSettings();
            settings.Scaling.Doubling.MaxScale = c.maxScale;
            settings.Tablet.AutoRotate = c.autoRotate;
            f.core->ApplySettings(settings);
        }
        // The limit is so high that no decode counts as slow, so nothing should enter the memory
        // cache, as the last check of the row confirms.
        f.core->Preview().CacheDecodesSlowerThan(1 << 30);
        f.core->ViewerLoad(item, true);
        ASSERT_TRUE(f.core->Preview().WaitLoaded());
        EXPECT_EQ(f.core->Selection().Focused(), item);
        ASSERT_EQ(f.target.bitmap.Width(), 1920);
        ASSERT_EQ(f.target.bitmap.Height(), 1080);
        EXPECT_EQ(Drawn(f.target.bitmap), c.expected);
        EXPECT_TRUE(f.told.empty());
        ASSERT_EQ(f.shown.size(), 1u);
        EXPECT_EQ(f.shown[0], item);
        EXPECT_GE(f.target.invalidates, 1);
        // The item keeps the size of the picture, not of a scaled decode.
        if (!c.autoRotate) {
            EXPECT_EQ(item->Width, knownW);
            EXPECT_EQ(item->Height, knownH);
        }
        // Only the portrait rows with the setting on report a turn.
        EXPECT_EQ(f.core->Preview().LastAutoRotated(), c.autoRotate && c.h > c.w);
        EXPECT_FALSE(f.core->MemCache->Find(item));
    }
}

TEST(ViewerLoad, SlowDecodesAreCachedAsDisplayedAndServeTheNextLoad)
{
    ViewerFixture f;
    f.Open();
    MakeImage(f.dir + "a.png", 400, 300, 2);
    MakeImage(f.dir + "b.png", 200, 100, 3);
    f.Load();
    TImageItem* a = f.Item("a.png");
    ASSERT_TRUE(a);
    // With -1 as the limit, every decode counts as slow and is cached.
    f.core->Preview().CacheDecodesSlowerThan(-1); // every decode counts as slow
    f.core->ViewerLoad(a, true);
    ASSERT_TRUE(f.core->Preview().WaitLoaded());
    TDecodedMemoryCacheItem* e = f.core->MemCache->Find(a);
    ASSERT_TRUE(e && e->Bitmap);
    // The cached bitmap has the displayed size, 400 x 300 enlarged twice, not the file's size.
    EXPECT_EQ(e->Bitmap->Width(), 800); // as displayed, enlarged twice
    EXPECT_EQ(e->Bitmap->Height(), 600);
    // A copy of the first screen, used to compare a pixel of the redraw from cache.
    const TBitmap32 first = f.target.bitmap;

    // The file is gone: only the cache can show it now. (The folder watch, which would drop
    // the item from the view meanwhile, is stopped.)
    f.core->FolderWatch().StopWatching();
    ASSERT_TRUE(QFile::remove(f.dir + "a.png"));
    // Cleared to a colour other than the background, so the expected rectangle can only come from
    // a full redraw.
    f.target.bitmap.Clear(0);
    f.core->ViewerLoad(a, true);
    ASSERT_TRUE(f.core->Preview().WaitLoaded());
    EXPECT_TRUE(f.told.empty());
    EXPECT_EQ(Drawn(f.target.bitmap), (TRect{560, 240, 1360, 840}));
    // (700, 400) lies inside the picture's rectangle, so this compares picture pixels, not margin.
    EXPECT_EQ(f.target.bitmap.Pixel(700, 400), first.Pixel(700, 400));
    EXPECT_EQ(f.shown.size(), 2u);

    // Without the cache the missing file is a failure: a message and a red screen.
    f.core->ViewerLoad(a, false);
    ASSERT_TRUE(f.core->Preview().WaitLoaded());
    ASSERT_EQ(f.told.size(), 1u);
    EXPECT_EQ(f.told[0], "Failed to load a.png!");
    // A failure fills the whole screen red, at the corner and the centre alike.
    EXPECT_EQ(f.target.bitmap.Pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(f.target.bitmap.Pixel(960, 540), 0xFFFF0000u);
    EXPECT_EQ(f.shown.size(), 2u); // no event for a failure

    // A fast decode is not cached.
    f.core->Preview().CacheDecodesSlowerThan(1 << 30);
    TImageItem* b = f.Item("b.png");
    f.core->ViewerLoad(b, true);
    ASSERT_TRUE(f.core->Preview().WaitLoaded());
    EXPECT_FALSE(f.core->MemCache->Find(b));
}

// Both files are cut to a third after the listing, so the items exist but decoding fails. The
// error must carry the generic message and, as its cause, the same text LoadImageFile reports for
// the damaged file.
TEST(ViewerLoad, ADamagedFileSaysWhatTheDecoderFound)
{
    ViewerFixture f;
    f.Open();
    MakeImage(f.dir + "a.png", 400, 300, 2);
    MakeImage(f.dir + "b.jpg", 400, 300, 3);
    f.Load();
    // Cut short after the listing (the watch, which would drop the items, is stopped).
    f.core->FolderWatch().StopWatching();
    for (const char* name : {"a.png", "b.jpg"}) {
        QFile file(f.dir + name);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(file.size() / 3));
    }
    for (const char* name : {"a.png", "b.jpg"}) {
        SCOPED_TRACE(name);
        // Cleared each round so exactly one error per file is counted.
        f.errors.clear();
        f.core->ViewerLoad(f.Item(name), false);
        ASSERT_TRUE(f.core->Preview().WaitLoaded());
        ASSERT_EQ(f.errors.size(), 1u);
        EXPECT_EQ(f.errors[0].Message, QStringLiteral("Failed to load %1!").arg(name));
        // The decoder's own words, shown below the message.
        const auto loaded = LoadImageFile(f.dir + name, ifUnknown);
        ASSERT_FALSE(loaded.Ok());
        const QString decoder = loaded.Error().FullText();
        ASSERT_FALSE(decoder.isEmpty());
        EXPECT_EQ(f.errors[0].Cause, decoder);
        // FullText is the message, a blank line, then the cause.
        EXPECT_EQ(f.errors[0].FullText(), f.errors[0].Message + "\n\n" + decoder);
    }
}

TEST(ViewerLoad, ThePreviewsFittedDecodeIsNeverShownAsTheWholePicture)
{
    // The preview caches its decode fitted to the smaller of screen and picture; the viewer
    // enlarges a small picture twice and shrinks a large one to the screen. What it shows must
    // not depend on whether the preview came first.
    struct Case {
        const char* file;
        int w, h;
        TRect expected;
    };
    // For the large row, 2560 x 1600 shrinks by 1080 / 1600 to 1728 x 1080. That centres it at
    // left (1920 - 1728) / 2 = 96, with right at 1824.
    const Case cases[] = {
        {"small.png", 400, 300, {560, 240, 1360, 840}},
        {"large.png", 2560, 1600, {96, 0, 1824, 1080}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ViewerFixture f;
        f.Open();
        MakeImage(f.dir + c.file, c.w, c.h, 4);
        f.core->LoadFolder(f.dir);
        ASSERT_TRUE(f.WaitIdle());
        // A second target for the preview pane. Setting it and selecting the first item makes the
        // preview load and cache its fitted decode.
        TTestTarget pane;
        f.core->Preview().SetPreviewTarget(&pane);
        f.core->Selection().SelectIndex(0, true, false);
        ASSERT_TRUE(f.core->Preview().WaitLoaded());
        const TImageItem* item = f.core->Selection().Focused();
        ASSERT_TRUE(item);
        const TDecodedMemoryCacheItem* fitted = f.core->MemCache->Find(item);
        ASSERT_TRUE(fitted && fitted->Bitmap);
        // The entry is marked Fitted. The viewer's result below must match a load that had no such
        // entry.
        EXPECT_EQ(fitted->Kind, TCachedImageKind::Fitted);

        f.core->Preview().SetViewerTarget(&f.target);
        f.core->EnterViewerMode(&f.view);
        f.core->ViewerLoad(item, true);
        ASSERT_TRUE(f.core->Preview().WaitLoaded());
        EXPECT_EQ(Drawn(f.target.bitmap), c.expected);
        ASSERT_EQ(f.shown.size(), 1u);
        // pane is destroyed before f at the end of the iteration, so viewer mode is left and the
        // pane target dropped while both still exist.
        f.core->LeaveViewerMode();
        f.core->Preview().SetPreviewTarget(nullptr);
    }
}

TEST(ViewerLoad, WithAccelerationOnlyTheFocusMovesAndTheItemIsHandedOver)
{
    ViewerFixture f;
    f.Open();
    MakeImage(f.dir + "a.png", 400, 300, 2);
    f.Load();
    // A small, marked bitmap: with acceleration on, its size and colour must stay as they are.
    f.target.bitmap.SetSize(8, 8);
    f.target.bitmap.Clear(0xFF010203);
    {
        TCoreSettings settings = f.core->CoreSettings();
        settings.Acceleration.Enabled = true;
        f.core->ApplySettings(settings);
    }
    TImageItem* a = f.Item("a.png");
    f.core->ViewerLoad(a, true);
    ASSERT_TRUE(f.core->Preview().WaitLoaded());
    EXPECT_EQ(f.core->Selection().Focused(), a);
    ASSERT_EQ(f.shown.size(), 1u);
    EXPECT_EQ(f.shown[0], a);
    EXPECT_EQ(f.target.bitmap.Width(), 8);
    EXPECT_EQ(f.target.bitmap.Pixel(3, 3), 0xFF010203u);
}

TEST(ViewerLoad, FocusMovesInViewerModeLoadIntoTheViewer)
{
    ViewerFixture f;
    f.Open();
    MakeImage(f.dir + "a.png", 400, 300, 2);
    MakeImage(f.dir + "b.png", 100, 50, 3);
    f.Load();
    {
        TCoreSettings settings = f.core->CoreSettings();
        // No enlargement, so each picture shows at its own size.
        settings.Scaling.Doubling.MaxScale = 1;
        f.core->ApplySettings(settings);
    }
    // Index 1 is b.png in this view. Moving the focus in viewer mode loads it without a ViewerLoad
    // call.
    f.core->Selection().SelectIndex(1, true, false);
    ASSERT_TRUE(f.core->Preview().WaitLoaded());
    EXPECT_EQ(f.core->Selection().Focused()->Name, "b.png");
    // 100 x 50 centred: (1920 - 100) / 2 = 910 and (1080 - 50) / 2 = 515.
    EXPECT_EQ(Drawn(f.target.bitmap), (TRect{910, 515, 1010, 565}));
    f.core->Selection().MoveFocus(-1, false, false, false);
    ASSERT_TRUE(f.core->Preview().WaitLoaded());
    EXPECT_EQ(f.core->Selection().Focused()->Name, "a.png");
    EXPECT_EQ(Drawn(f.target.bitmap), (TRect{760, 390, 1160, 690}));
}

// AutoRotate turns the bitmap in place, swaps w and h, and returns 1 for clockwise, -1 for
// counter-clockwise and 0 for none. The steps run as one sequence on one core. Whether a picture
// that fits both ways is turned depends on whether the one before was turned, so reordering the
// rows changes the results.
TEST(ViewerLoad, AutoRotateKeepsASeriesTurnedWhileItFitsTurned)
{
    struct Step {
        int w, h;
        int result; // with Tablet.RotateRight on
        bool last;  // LastAutoRotated afterwards
    };
    // On a 1920 x 1080 screen.
    const Step landscape[] = {
        {400, 300, 0, false},                          // fits unturned
        {600, 900, 0, false},                          // a portrait picture that fits stays unturned
        {800, 1200, 1, true},                          // one that does not fit is turned
        {1600, 1000, 0, false},                        // would not fit turned: unturned, the series ends
        {800, 1200, 1, true},   {400, 300, 1, true},   // fits both ways: stays turned with the series
        {1080, 1080, 1, true},                         // a square fits both ways too
        {3000, 2000, 0, false}, {2000, 2000, 1, true}, // a square larger than the screen is turned
    };
    ViewerFixture f;
    f.Open();
    {
        TCoreSettings settings = f.core->CoreSettings();
        settings.Tablet.AutoRotate = true;
        settings.Tablet.RotateRight = true;
        f.core->ApplySettings(settings);
    }
    for (const Step& s : landscape) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
        TBitmap32 b(s.w, s.h);
        b.Clear(0xFF000000);
        // A single white pixel at the top-left shows which way the bitmap was turned.
        b.SetPixel(0, 0, 0xFFFFFFFF);
        int w = s.w, h = s.h;
        EXPECT_EQ(f.core->Preview().AutoRotate(b, w, h), s.result);
        EXPECT_EQ(f.core->Preview().LastAutoRotated(), s.last);
        if (s.result != 0) {
            EXPECT_EQ(w, s.h);
            EXPECT_EQ(h, s.w);
            EXPECT_EQ(b.Width(), s.h);
            // Clockwise: the top-left pixel goes to the top-right corner.
            EXPECT_EQ(b.Pixel(b.Width() - 1, 0), 0xFFFFFFFFu);
        } else {
            EXPECT_EQ(w, s.w);
            EXPECT_EQ(b.Pixel(0, 0), 0xFFFFFFFFu);
        }
    }

    // Counter-clockwise, on a portrait screen; off does nothing.
    f.screen.Size = {1080, 1920};
    {
        TCoreSettings settings = f.core->CoreSettings();
        settings.Tablet.RotateRight = false;
        f.core->ApplySettings(settings);
    }
    // Starts a new series so the landscape run above does not carry over.
    f.core->Preview().EndRotatedSeries();
    TBitmap32 b(3000, 1000);
    b.SetPixel(0, 0, 0xFFFFFFFF);
    int w = 3000, h = 1000;
    EXPECT_EQ(f.core->Preview().AutoRotate(b, w, h), -1);
    // Counter-clockwise: the top-left pixel goes to the bottom-left corner.
    EXPECT_EQ(b.Pixel(0, b.Height() - 1), 0xFFFFFFFFu);
    TBitmap32 square(2000, 2000);
    w = h = 2000;
    EXPECT_EQ(f.core->Preview().AutoRotate(square, w, h), -1);
    {
        TCoreSettings settings = f.core->CoreSettings();
        settings.Tablet.AutoRotate = false;
        f.core->ApplySettings(settings);
    }
    // With AutoRotate off, even a square larger than the screen is left as it is.
    EXPECT_EQ(f.core->Preview().AutoRotate(square, w, h), 0);
}

// RefreshFileInfo returns whether it read the file. Without force it reads only for an item whose
// width, height and size are still unset, and then takes the given width and height.
TEST(ViewerLoad, RefreshFileInfoReadsOnlyWhenForcedOrUnknown)
{
    ViewerFixture f;
    f.Open();
    MakeImage(f.dir + "a.png", 40, 30, 2);
    const QString path = f.dir + "a.png";
    TImageItem item;
    item.FileName = path;
    item.Width = 40;
    item.Height = 30;
    item.Size = 5;
    item.Modified = 1.5;
    // Size and time are already known, so nothing is read and the made-up values stay.
    EXPECT_FALSE(f.core->RefreshFileInfo(&item, false, 0, 0));
    EXPECT_EQ(item.Size, 5);
    EXPECT_EQ(item.Modified, 1.5);

    EXPECT_TRUE(f.core->RefreshFileInfo(&item, true, 0, 0));
    EXPECT_EQ(item.Size, QFileInfo(path).size());
    // The file's time replaces the 1.5 set above.
    EXPECT_GT(item.Modified, 40000.0);

    TImageItem unknown;
    unknown.FileName = path;
    unknown.Modified = 2;
    // This item has no width or height, so the call reads the file and takes 12 x 34 from its
    // arguments.
    EXPECT_TRUE(f.core->RefreshFileInfo(&unknown, false, 12, 34));
    EXPECT_EQ(unknown.Width, 12);
    EXPECT_EQ(unknown.Height, 34);
    EXPECT_EQ(unknown.Size, QFileInfo(path).size());
    // A null item reads nothing, even when forced.
    EXPECT_FALSE(f.core->RefreshFileInfo(nullptr, true, 0, 0));
}

// The image loader: decodes run on its worker thread and come back on the GUI thread, the newest
// request wins, a cancelled request delivers nothing, a failure carries the decoder's message,
// and each kind of request gives the picture it promises.
#include "test_vireldo_fixture.h"

#include "Blend32.h"
#include "GifPlayback.h"
#include "ImageFiles.h"
#include "vdImageLoader.h"

#include <QFile>

#include <thread>

namespace {

struct LoaderFixture {
    QTemporaryDir tmp;
    QString dir = tmp.path() + "/";

    LoaderFixture()
    {
        EnsureApp();
        InitJpegSupport();
    }

    QString Picture(const QString& name, int w, int h, uint32_t seed = 1)
    {
        MakeImage(dir + name, w, h, seed);
        return dir + name;
    }

    static TImageLoadRequest Fitted(const QString& file, int boxW, int boxH)
    {
        TImageLoadRequest r;
        r.FileName = file;
        r.Kind = TImageLoadKind::Fitted;
        r.Box = {boxW, boxH};
        return r;
    }
};

// A GIF of 4 x 3 frames, one per delay (hundredths of a second), frame f all of colour f % 2.
QByteArray AnimatedGif(const std::vector<int>& Delays)
{
    QByteArray g("GIF89a");
    g += QByteArray::fromHex("0400030081000"
                             "0"); // 4 x 3, global table of 4 entries
    g += QByteArray::fromHex("ff00000000ff00ff00ffffff");
    g += QByteArray::fromHex("21ff0b") + "NETSCAPE2.0" + QByteArray::fromHex("0301000000");
    for (size_t f = 0; f < Delays.size(); ++f) {
        g += QByteArray::fromHex("21f90400") + char(Delays[f] & 0xFF) + char(Delays[f] >> 8) +
             QByteArray::fromHex("0000");
        g += QByteArray::fromHex("2c00000000040003000"
                                 "0");
        // Twelve pixels with 3-bit codes, a clear code between pairs keeps the width.
        g += char(2);
        std::vector<int> codes{4};
        for (int i = 0; i < 12; ++i) {
            codes.push_back(int(f % 2));
            if (i % 2 == 1 && i < 11)
                codes.push_back(4);
        }
        codes.push_back(5);
        QByteArray data;
        uint32_t acc = 0;
        int bits = 0;
        for (int code : codes) {
            acc |= uint32_t(code) << bits;
            for (bits += 3; bits >= 8; bits -= 8, acc >>= 8)
                data += char(acc & 0xFF);
        }
        if (bits > 0)
            data += char(acc & 0xFF);
        g += char(data.size()) + data + char(0);
    }
    g += ';';
    return g;
}

} // namespace

TEST(ImageLoader, DecodesOnItsWorkerAndDeliversOnTheGuiThread)
{
    LoaderFixture f;
    const QString file = f.Picture("photo.jpg", 1200, 800);
    TImageLoader loader;
    const std::thread::id gui = std::this_thread::get_id();
    EXPECT_NE(loader.WorkerId(), gui);
    EXPECT_EQ(loader.State(), TImageLoadState::Idle);

    std::thread::id decodedOn, deliveredOn;
    int delivered = 0;
    TPoint size{0, 0};
    loader.Load(LoaderFixture::Fitted(file, 300, 300), [&](TLoadedImage& r) {
        ++delivered;
        decodedOn = r.DecodedOn;
        deliveredOn = std::this_thread::get_id();
        size = {r.Bitmap ? r.Bitmap->Width() : 0, r.Bitmap ? r.Bitmap->Height() : 0};
    });
    // Nothing is delivered inside the call that asked.
    EXPECT_EQ(loader.State(), TImageLoadState::Loading);
    EXPECT_EQ(delivered, 0);
    ASSERT_TRUE(loader.WaitIdle());
    EXPECT_EQ(loader.State(), TImageLoadState::Loaded);
    ASSERT_EQ(delivered, 1);
    EXPECT_EQ(decodedOn, loader.WorkerId());
    EXPECT_NE(decodedOn, gui);
    EXPECT_EQ(deliveredOn, gui);
    EXPECT_EQ(size.X, 300);
    EXPECT_EQ(size.Y, 200);
    EXPECT_TRUE(loader.ErrorText().isEmpty());
}

TEST(ImageLoader, TheNewestRequestWins)
{
    LoaderFixture f;
    // A large picture keeps the worker busy while the next requests arrive.
    const QString big = f.Picture("big.png", 3000, 2000, 2);
    std::vector<QString> files;
    for (int i = 0; i < 5; ++i)
        files.push_back(f.Picture(QStringLiteral("p%1.png").arg(i), 40 + 10 * i, 30, 3 + i));
    TImageLoader loader;
    std::vector<QString> delivered;
    auto record = [&](const QString& name) { return [&delivered, name](TLoadedImage&) { delivered.push_back(name); }; };
    loader.Load(LoaderFixture::Fitted(big, 0, 0), record(big));
    for (const QString& file : files)
        loader.Load(LoaderFixture::Fitted(file, 0, 0), record(file));
    ASSERT_TRUE(loader.WaitIdle());
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0], files.back());

    // Requests delivered one after the other each come back, in order.
    delivered.clear();
    for (const QString& file : files) {
        loader.Load(LoaderFixture::Fitted(file, 0, 0), record(file));
        ASSERT_TRUE(loader.WaitIdle());
    }
    EXPECT_EQ(delivered, files);

    // A request made from the Done function of the one before is served as well.
    delivered.clear();
    loader.Load(LoaderFixture::Fitted(files[0], 0, 0), [&](TLoadedImage&) {
        delivered.push_back(files[0]);
        loader.Load(LoaderFixture::Fitted(files[1], 0, 0), record(files[1]));
    });
    ASSERT_TRUE(loader.WaitIdle());
    EXPECT_EQ(delivered, (std::vector<QString>{files[0], files[1]}));
}

TEST(ImageLoader, ACancelledRequestDeliversNothing)
{
    LoaderFixture f;
    const QString big = f.Picture("big.png", 3000, 2000, 2);
    const QString small = f.Picture("small.png", 40, 30, 3);
    TImageLoader loader;
    int bigDelivered = 0, smallDelivered = 0;
    loader.Load(LoaderFixture::Fitted(big, 0, 0), [&](TLoadedImage&) { ++bigDelivered; });
    loader.Cancel();
    EXPECT_EQ(loader.State(), TImageLoadState::Idle);
    // The worker takes requests in order: once the next one is back, the cancelled one had
    // every chance to come back too.
    loader.Load(LoaderFixture::Fitted(small, 0, 0), [&](TLoadedImage&) { ++smallDelivered; });
    ASSERT_TRUE(loader.WaitIdle());
    EXPECT_EQ(bigDelivered, 0);
    EXPECT_EQ(smallDelivered, 1);

    // Cancelled with nothing after it: the state stays Idle and nothing comes.
    loader.Load(LoaderFixture::Fitted(small, 0, 0), [&](TLoadedImage&) { ++smallDelivered; });
    loader.Cancel();
    ASSERT_TRUE(loader.WaitIdle());
    EXPECT_EQ(loader.State(), TImageLoadState::Idle);
    EXPECT_EQ(smallDelivered, 1);

    // The decode itself stops when it is told it was overtaken: no picture, no message.
    const TLoadedImage stopped = DecodeForShow(LoaderFixture::Fitted(big, 0, 0), [] { return true; });
    EXPECT_EQ(stopped.State, TImageLoadState::Failed);
    EXPECT_FALSE(stopped.Bitmap);
    EXPECT_TRUE(stopped.ErrorText.isEmpty());

    // A loader destroyed while decoding waits for its worker and delivers nothing.
    {
        TImageLoader quitting;
        quitting.Load(LoaderFixture::Fitted(big, 0, 0), [&](TLoadedImage&) { ++bigDelivered; });
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(bigDelivered, 0);
}

TEST(ImageLoader, AFailureCarriesTheDecodersMessage)
{
    LoaderFixture f;
    const QString damaged = f.Picture("damaged.png", 300, 200);
    {
        // The header is intact, the data after it is cut.
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray head = file.read(120);
        file.resize(0);
        file.seek(0);
        file.write(head);
    }
    {
        QFile text(f.dir + "notes.png");
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write(QByteArray(400, 'x'));
    }
    struct Case {
        QString file;
        TImageLoadKind kind;
        QString message;
    };
    const QString missingText = QStringLiteral("The file could not be found.");
    const QString unknownText = QStringLiteral("The file is not a picture in a format this program reads.");
    const QString damagedText =
        QStringLiteral("The picture data is damaged or uses a variant the decoder does not support.");
    const auto damagedLoad = LoadImageFile(damaged, ifPNG);
    ASSERT_FALSE(damagedLoad.Ok());
    const QString decoderText = damagedLoad.Error().FullText();
    ASSERT_FALSE(decoderText.isEmpty());
    ASSERT_NE(decoderText, damagedText);
    const Case cases[] = {
        {f.dir + "missing.jpg", TImageLoadKind::Fitted, missingText},
        {f.dir + "missing.jpg", TImageLoadKind::Screen, missingText},
        {f.dir + "notes.png", TImageLoadKind::Whole, unknownText},
        {f.dir + "notes.png", TImageLoadKind::Fitted, unknownText},
        // A whole decode and a fitted one pass the decoder's own words on unchanged.
        {damaged, TImageLoadKind::Whole, decoderText},
        {damaged, TImageLoadKind::Fitted, decoderText},
        {f.dir, TImageLoadKind::Whole, QStringLiteral("It is not a file.")},
    };
    TImageLoader loader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString() + " kind " + std::to_string(int(c.kind)));
        TImageLoadRequest r = LoaderFixture::Fitted(c.file, 100, 100);
        r.Kind = c.kind;
        QString got = QStringLiteral("not delivered");
        loader.Load(std::move(r), [&](TLoadedImage& result) {
            got = result.ErrorText;
            EXPECT_EQ(result.State, TImageLoadState::Failed);
            EXPECT_FALSE(result.Bitmap);
        });
        ASSERT_TRUE(loader.WaitIdle());
        EXPECT_EQ(loader.State(), TImageLoadState::Failed);
        EXPECT_EQ(got, c.message);
        EXPECT_EQ(loader.ErrorText(), c.message);
    }
    // The next success clears the message.
    loader.Load(LoaderFixture::Fitted(f.Picture("good.png", 20, 10), 0, 0), nullptr);
    ASSERT_TRUE(loader.WaitIdle());
    EXPECT_EQ(loader.State(), TImageLoadState::Loaded);
    EXPECT_TRUE(loader.ErrorText().isEmpty());
}

TEST(ImageLoader, EachKindGivesThePictureItPromises)
{
    LoaderFixture f;
    const QString wide = f.Picture("wide.png", 1000, 500, 5);
    TBitmap32 alpha(40, 20);
    alpha.Clear(0x80FF0000u);
    ASSERT_TRUE(SaveImageFile(&alpha, f.dir + "alpha.png"));

    // Whole: the picture at its own size, every pixel opaque, transparent ones on the background.
    TImageLoadRequest whole;
    whole.FileName = f.dir + "alpha.png";
    whole.Kind = TImageLoadKind::Whole;
    whole.Background = 0xFF0000FFu;
    TLoadedImage r = DecodeForShow(whole);
    ASSERT_EQ(r.State, TImageLoadState::Loaded);
    ASSERT_TRUE(r.Bitmap);
    EXPECT_EQ(r.Bitmap->Width(), 40);
    EXPECT_EQ(r.Bitmap->Pixel(5, 5), BlendReg(0x80FF0000u, 0xFF0000FFu) | 0xFF000000u);
    EXPECT_EQ(r.Format, ifPNG);

    // Screen: shrunk to the screen and centred, with the picture's own size reported.
    TImageLoadRequest screen;
    screen.FileName = wide;
    screen.Kind = TImageLoadKind::Screen;
    screen.Box = {400, 300};
    screen.MaxScale = 2;
    r = DecodeForShow(screen);
    ASSERT_EQ(r.State, TImageLoadState::Loaded);
    EXPECT_EQ(r.Dest, (TRect{0, 50, 400, 250}));
    EXPECT_EQ(r.Bitmap->Width(), 400);
    EXPECT_EQ(r.Bitmap->Height(), 200);
    EXPECT_EQ(r.Width, 1000);
    EXPECT_EQ(r.Height, 500);

    // Screen with a small picture: enlarged by a whole multiple.
    screen.FileName = f.dir + "alpha.png";
    screen.Box = {300, 400};
    r = DecodeForShow(screen);
    ASSERT_EQ(r.State, TImageLoadState::Loaded);
    EXPECT_EQ(r.Turned, 0);
    EXPECT_EQ(r.Dest, (TRect{110, 180, 190, 220}));
    EXPECT_EQ(r.Bitmap->Pixel(5, 5), 0xFF000000u | BlendReg(0x80FF0000u, 0xFF000000u));
    // Too wide for a narrow portrait screen: turned to it (and then it fits unenlarged).
    screen.Box = {30, 100};
    screen.AutoTurn = TAutoTurn{true, true, false, {30, 100}};
    r = DecodeForShow(screen);
    ASSERT_EQ(r.State, TImageLoadState::Loaded);
    EXPECT_EQ(r.Turned, 1);
    EXPECT_EQ(r.Dest, (TRect{5, 30, 25, 70}));
    EXPECT_EQ(r.Bitmap->Width(), 20);
    EXPECT_EQ(r.Bitmap->Height(), 40);

    // Fitted: into the box, never enlarged.
    r = DecodeForShow(LoaderFixture::Fitted(wide, 100, 100));
    ASSERT_EQ(r.State, TImageLoadState::Loaded);
    EXPECT_EQ(r.Bitmap->Width(), 100);
    EXPECT_EQ(r.Bitmap->Height(), 50);
    EXPECT_EQ(r.Width, 1000);
}

// An animated GIF is read and its frames decoded on the worker; the player made of the result on
// the GUI thread plays every frame with its own delay. A damaged one carries the decoder's words.
TEST(ImageLoader, AnAnimationIsReadAndDecodedOnTheWorkerAndPlays)
{
    LoaderFixture f;
    const std::vector<int> delays{10, 25, 4};
    {
        QFile gif(f.dir + "anim.gif");
        ASSERT_TRUE(gif.open(QIODevice::WriteOnly));
        gif.write(AnimatedGif(delays));
        QFile cut(f.dir + "cut.gif");
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        cut.write(AnimatedGif(delays).left(40));
    }
    TImageLoader loader;
    TImageLoadRequest r;
    r.FileName = f.dir + "anim.gif";
    r.Kind = TImageLoadKind::Animation;
    std::unique_ptr<TGIFImage> image;
    std::thread::id decodedOn;
    loader.Load(r, [&](TLoadedImage& result) {
        EXPECT_EQ(result.State, TImageLoadState::Loaded);
        EXPECT_FALSE(result.Bitmap);
        EXPECT_TRUE(result.Animated);
        EXPECT_EQ(result.Width, 4);
        EXPECT_EQ(result.Height, 3);
        decodedOn = result.DecodedOn;
        image = std::move(result.Animation);
    });
    ASSERT_TRUE(loader.WaitIdle());
    EXPECT_EQ(decodedOn, loader.WorkerId());
    EXPECT_NE(decodedOn, std::this_thread::get_id());
    EXPECT_EQ(loader.LastDecodedOn(), loader.WorkerId());
    ASSERT_TRUE(image);
    ASSERT_EQ(image->Frames().size(), delays.size());
    for (size_t i = 0; i < delays.size(); ++i)
        EXPECT_EQ(image->Frames()[i].Delay, delays[i]) << i;

    // Played: each frame in turn, each armed for its own time.
    TAniGIF32 player(std::move(image));
    TBitmap32 target(4, 3);
    int frames = 0;
    player.OnFrame = [&](TAniGIF32*) { ++frames; };
    player.Play(&target, TRect{0, 0, 4, 3}, 0);
    for (size_t i = 0; i < delays.size(); ++i) {
        EXPECT_EQ(player.Renderer().FrameIndex(), int(i));
        EXPECT_EQ(player.Renderer().FrameTime(), TGIFRenderer32::FrameTimeFor(delays[i], 100)) << i;
        EXPECT_EQ(target.Pixel(1, 1), i % 2 ? 0xFF0000FFu : 0xFFFF0000u) << i;
        player.Renderer().TimerTick();
    }
    EXPECT_EQ(player.Renderer().FrameIndex(), 0);
    EXPECT_EQ(frames, int(delays.size()) + 1);

    r.FileName = f.dir + "cut.gif";
    QString why;
    loader.Load(r, [&](TLoadedImage& result) {
        EXPECT_EQ(result.State, TImageLoadState::Failed);
        EXPECT_FALSE(result.Animation);
        why = result.ErrorText;
    });
    ASSERT_TRUE(loader.WaitIdle());
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(loader.ErrorText(), why);
}

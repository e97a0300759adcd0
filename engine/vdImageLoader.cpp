// TImageLoader: the worker that decodes pictures for showing, one request at a time, the newest
// winning; and the decode itself for each kind of request.
#include "vdImageLoader.h"

#include "Blend32.h"
#include "FileQueries.h"
#include "FittedLoading.h"
#include "GifPlayback.h"
#include "JpegSize.h"
#include "TBitmap32.h"
#include "TGuiPoster.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// The rectangle of Size centred in Box (the left and top of the halves, as integers).
TRect Centred(const TPoint& Size, const TPoint& Box)
{
    // Example: 800 x 600 in a 1920 x 1080 box gives left 960 - 400 = 560 and top 540 - 300 = 240;
    // each half is rounded on its own.
    const int left = Box.X / 2 - Size.X / 2;
    const int top = Box.Y / 2 - Size.Y / 2;
    return TRect{left, top, left + Size.X, top + Size.Y};
}

// Why a file gave no picture, in the words the user reads: what is wrong with the file, else
// the decoder's own message (Decoder) when it gave one.
QString WhyNoPicture(const QString& FileName, TImageFormat Format, const QString& Decoder = {})
{
    // Problems with the file itself are named before the format, and the decoder's message is used
    // only when none of those applies.
    const QFileInfo info(FileName);
    if (!info.exists())
        return QStringLiteral("The file could not be found.");
    if (!info.isFile())
        return QStringLiteral("It is not a file.");
    if (!info.isReadable())
        return QStringLiteral("The file could not be opened for reading.");
    if (Format == ifUnknown)
        return QStringLiteral("The file is not a picture in a format this program reads.");
    if (Format == ifJPEG && !JpegSupported)
        return QStringLiteral("JPEG pictures cannot be decoded: the JPEG library is not available.");
    if (!Decoder.isEmpty())
        return Decoder;
    return QStringLiteral("The picture data is damaged or uses a variant the decoder does not support.");
}

// Every pixel that is not opaque, blended onto the background; then every pixel opaque.
void MakeOpaque(TBitmap32& Bitmap, TColor32 Background)
{
    TColor32* p = Bitmap.Bits();
    const size_t n = size_t(Bitmap.Width()) * size_t(Bitmap.Height());
    // Only a bitmap in blend mode has its translucent pixels blended; in other modes the pixels
    // are just forced opaque.
    const bool blend = Bitmap.DrawMode == TDrawMode::dmBlend;
    for (size_t i = 0; i < n; ++i) {
        if (blend && AlphaComponent(p[i]) < 255)
            p[i] = BlendReg(p[i], Background);
        p[i] |= 0xFF000000u;
    }
    Bitmap.DrawMode = TDrawMode::dmOpaque;
}

void Turn(TBitmap32& Bitmap, int Turned)
{
    if (Turned > 0)
        Bitmap.Rotate90();
    else if (Turned < 0)
        Bitmap.Rotate270();
}

int ElapsedMs(std::chrono::steady_clock::time_point Since)
{
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - Since).count());
}

} // namespace

int TurnForScreen(const TAutoTurn& T, int Width, int Height)
{
    if (!T.Enabled)
        return 0;
    bool fits = T.Screen.X >= Width && T.Screen.Y >= Height;
    // A picture that fits unturned stays unturned.
    if (fits && !T.LastTurned)
        return 0;
    // A series of turned pictures stays turned while they fit turned.
    if (fits)
        fits = T.Screen.X >= Height && T.Screen.Y >= Width;
    // A square screen is neither landscape nor portrait, so there only a turned series that fits
    // turned is turned. Example: on 1920 x 1080, a 900 x 800 picture is turned only after a turned
    // one.
    const bool landscape = T.Screen.X > T.Screen.Y;
    const bool portrait = T.Screen.Y > T.Screen.X;
    const bool turn = (landscape && Width <= Height) || (portrait && Width >= Height) || (fits && T.LastTurned);
    if (!turn)
        return 0;
    return T.RotateRight ? 1 : -1;
}

TLoadedImage::TLoadedImage() = default;
TLoadedImage::~TLoadedImage() = default;
TLoadedImage::TLoadedImage(TLoadedImage&&) noexcept = default;
TLoadedImage& TLoadedImage::operator=(TLoadedImage&&) noexcept = default;

TLoadedImage DecodeForShow(const TImageLoadRequest& R, const std::function<bool()>& Superseded)
{
    TLoadedImage r;
    r.DecodedOn = std::this_thread::get_id();
    const auto started = std::chrono::steady_clock::now();
    auto stopped = [&] { return Superseded && Superseded(); };
    // What the decoder said of a file it could not read.
    QString decoderError;
    // Reads decoderError at the moment it is called, so each path sets that first.
    auto fail = [&](TImageFormat Format) {
        r.State = TImageLoadState::Failed;
        r.Bitmap.reset();
        r.ErrorText = WhyNoPicture(R.FileName, Format, decoderError);
        r.DecodeMs = ElapsedMs(started);
        return std::move(r);
    };
    // An early stop returns r as it stands: Failed, with an empty message and no bitmap.
    if (stopped())
        return r;

    // The format is detected from the file; the caller's Format is used only when detection finds
    // none.
    r.Format = DetectImageType(R.FileName, r.ExtensionMatches);
    if (R.Format != ifUnknown && r.Format == ifUnknown)
        r.Format = R.Format;
    std::unique_ptr<TBitmap32> bitmap;

    if (R.Kind == TImageLoadKind::Animation) {
        // The file read and every frame decoded here; the player only composes them.
        auto image = std::make_unique<TGIFImage>();
        // The GIF loader decides whether the file is readable; the detected format serves only the
        // fallback message.
        if (const TStatus loaded = image->LoadFromFile(R.FileName); !loaded) {
            r.State = TImageLoadState::Failed;
            r.ErrorText = loaded.Error().FullText();
            if (r.ErrorText.isEmpty())
                r.ErrorText = WhyNoPicture(R.FileName, r.Format);
            r.DecodeMs = ElapsedMs(started);
            return r;
        }
        r.Animated = image->Frames().size() > 1;
        r.Width = image->Width();
        r.Height = image->Height();
        r.Animation = std::move(image);
        r.State = TImageLoadState::Loaded;
        r.DecodeMs = ElapsedMs(started);
        return r;
    }

    if (R.Kind == TImageLoadKind::Fitted) {
        // LoadImageFitted does the whole decode and reports format, size and animation in info;
        // this path neither turns to the screen nor asks Superseded after its start.
        int w = R.Box.X, h = R.Box.Y;
        TFittedImageInfo info;
        if (const TStatus loaded = LoadImageFitted(R.FileName, bitmap, &info, R.DownResampler, w, h, R.KnownSize.X,
                                                   R.KnownSize.Y, false, R.ExifRotation);
            !loaded)
            decoderError = loaded.Error().FullText();
        // A decoder message fails the load even when a bitmap came back; info's format is used for
        // the message when it found one.
        if (!decoderError.isEmpty() || !bitmap || bitmap->Empty())
            return fail(info.Format ? info.Format : r.Format);
        r.Format = info.Format;
        r.ExtensionMatches = info.ExtensionMatches;
        r.Animated = info.Animated;
        r.Width = info.Width;
        r.Height = info.Height;
        r.Bitmap = std::move(bitmap);
        r.State = TImageLoadState::Loaded;
        r.DecodeMs = ElapsedMs(started);
        return r;
    }
    // Screen and Whole choose their decoder by format, so an unknown format fails before any read.
    if (r.Format == ifUnknown)
        return fail(ifUnknown);

    const TPoint screen = R.Box;
    TPoint size{0, 0};
    if (R.Kind == TImageLoadKind::Screen && r.Format == ifJPEG) {
        // DCT-scaled to the screen: the picture's own size is the known one or the header's.
        TPoint want = R.KnownSize;
        // The target is the known size when it fits the screen, that size fitted into the screen
        // when it is larger, and the screen itself when the size is unknown.
        if (want.X <= 0 || want.Y <= 0)
            want = screen;
        else if (want.X > screen.X || want.Y > screen.Y)
            want = FitSize(want, screen, 0);
        int w = want.X, h = want.Y;
        if (const TStatus decoded =
                LoadJpegScaledFile(bitmap, R.FileName, w, h, R.KnownSize.X, R.KnownSize.Y, R.MinPercentage);
            !decoded) {
            decoderError = decoded.Error().FullText();
            bitmap.reset();
        }
        if (!bitmap || bitmap->Empty())
            return fail(r.Format);
        const int orientation = R.ExifRotation ? ApplyExifOrientation(R.FileName, bitmap.get()) : -1;
        size = R.KnownSize;
        if (size.X <= 0 || size.Y <= 0) {
            size = {bitmap->Width(), bitmap->Height()};
            // The header gives the stored size; EXIF orientations 5 to 8 turn the picture by a
            // quarter, so the sides are swapped to give the upright size.
            if (GetJpegSize(R.FileName, size) && orientation >= 5 && orientation <= 8)
                std::swap(size.X, size.Y);
        }
    } else {
        TResult<std::unique_ptr<TBitmap32>> loaded = LoadImageFile(R.FileName, r.Format);
        if (loaded)
            bitmap = std::move(loaded).Value();
        else
            decoderError = loaded.Error().FullText();
        if (!bitmap || bitmap->Empty())
            return fail(r.Format);
        // Only a Whole JPEG is turned upright by EXIF here; a Screen decode of another format
        // never is.
        if (R.Kind == TImageLoadKind::Whole && r.Format == ifJPEG && R.ExifRotation)
            ApplyExifOrientation(R.FileName, bitmap.get());
        size = {bitmap->Width(), bitmap->Height()};
    }
    r.Width = size.X;
    r.Height = size.Y;
    // A stop here leaves the picture's size in r but no bitmap.
    if (stopped())
        return r;

    // The turn is chosen from the bitmap as decoded, which for a scaled JPEG is its scaled size,
    // not its own.
    r.Turned = TurnForScreen(R.AutoTurn, bitmap->Width(), bitmap->Height());
    Turn(*bitmap, r.Turned);

    if (R.Kind == TImageLoadKind::Whole) {
        // Made opaque in place: shown as it is, without a copy.
        MakeOpaque(*bitmap, R.Background);
        // For Whole, the reported size becomes the bitmap's size after the turn.
        r.Width = bitmap->Width();
        r.Height = bitmap->Height();
        r.Bitmap = std::move(bitmap);
        r.State = TImageLoadState::Loaded;
        r.DecodeMs = ElapsedMs(started);
        return r;
    }

    // Screen: shrunk to fit, or enlarged by a whole multiple, drawn on the background here, so
    // the window only copies the result.
    const int bw = bitmap->Width(), bh = bitmap->Height();
    TRect dest;
    // Either side being too large shrinks the whole picture: 1600 x 1200 on a 1920 x 1080 screen
    // is fitted by its height.
    if (bw > screen.X || bh > screen.Y) {
        dest = Centred(FitSize(TPoint{bw, bh}, screen, 0), screen);
        SetBitmapResampler(bitmap.get(), R.DownResampler);
    } else {
        if (R.UpResampler != 0)
            SetBitmapResampler(bitmap.get(), R.UpResampler);
        if (R.MaxScale > 1)
            dest = Centred(FitSize(TPoint{bw, bh}, screen, R.MaxScale), screen);
        else
            dest = Centred(TPoint{bw, bh}, screen);
    }
    r.Dest = dest;
    // When no scaling is needed, the decoded bitmap itself is handed on; otherwise a new one of
    // Dest's size is filled with Background and the picture is stretched onto it.
    if (dest.Width() == bw && dest.Height() == bh) {
        if (bitmap->DrawMode == TDrawMode::dmBlend)
            MakeOpaque(*bitmap, R.Background);
        r.Bitmap = std::move(bitmap);
    } else {
        if (stopped())
            return r;
        auto shown = std::make_shared<TBitmap32>(dest.Width(), dest.Height());
        shown->Clear(R.Background);
        shown->StretchDraw(TRect{0, 0, dest.Width(), dest.Height()}, *bitmap);
        bitmap.reset();
        r.Bitmap = std::move(shown);
    }
    r.State = TImageLoadState::Loaded;
    r.DecodeMs = ElapsedMs(started);
    return r;
}

// --- The worker

struct TImageLoader::TShared {
    std::mutex m;
    std::condition_variable cv;
    bool quit = false;
    bool hasJob = false;
    uint64_t jobTicket = 0;
    TImageLoader::TWork job;
    // The only request whose result is still wanted; 0 for none.
    std::atomic<uint64_t> wanted{0};
    std::thread::id worker;
};

TImageLoader::TImageLoader() : shared_(std::make_shared<TShared>()), poster_(std::make_unique<TGuiPoster>())
{
    std::shared_ptr<TShared> s = shared_;
    TGuiPoster* poster = poster_.get();
    thread_ = std::thread([this, s, poster] {
        for (;;) {
            TWork job;
            uint64_t ticket = 0;
            {
                std::unique_lock lock(s->m);
                // Woken by Run or by the destructor; quit is checked first, so a waiting job is
                // dropped on exit.
                s->cv.wait(lock, [&] { return s->quit || s->hasJob; });
                if (s->quit)
                    return;
                job = std::move(s->job);
                s->job = nullptr;
                ticket = s->jobTicket;
                s->hasJob = false;
            }
            // Superseded turns true when Run hands out a newer ticket, when Cancel stores 0, or
            // when the destructor quits.
            auto result = std::make_shared<TLoadedImage>(job([&] { return s->wanted.load() != ticket || s->quit; }));
            result->DecodedOn = std::this_thread::get_id();
            // What the work kept is let go here, on the worker, whether or not it is delivered.
            job = nullptr;
            // A result already overtaken is not posted; Deliver checks again on the GUI thread,
            // since Cancel or Run can come between this check and the post.
            if (s->wanted.load() == ticket)
                poster->Post([this, ticket, result] { Deliver(ticket, *result); });
        }
    });
    shared_->worker = thread_.get_id();
}

TImageLoader::~TImageLoader()
{
    {
        std::lock_guard lock(shared_->m);
        // quit wakes the worker from its wait, and wanted 0 makes a decode in progress see
        // Superseded at its next check.
        shared_->quit = true;
        shared_->hasJob = false;
        shared_->wanted = 0;
    }
    shared_->cv.notify_all();
    if (thread_.joinable())
        thread_.join();
    // The poster is shut down only after the join, because the worker may post until it ends.
    poster_->Shutdown();
}

std::thread::id TImageLoader::WorkerId() const { return shared_->worker; }

uint64_t TImageLoader::Load(TImageLoadRequest Request, TDone Done)
{
    return Run([R = std::move(Request)](const std::function<bool()>& Superseded) { return DecodeForShow(R, Superseded); },
               std::move(Done));
}

uint64_t TImageLoader::Run(TWork Work, TDone Done)
{
    // Tickets start at 1, so the 0 that Cancel and the destructor store in wanted matches no
    // ticket.
    const uint64_t ticket = ++current_;
    TWork dropped;
    {
        std::lock_guard lock(shared_->m);
        // A request still waiting is dropped outside the lock.
        dropped = std::move(shared_->job);
        shared_->job = std::move(Work);
        shared_->jobTicket = ticket;
        shared_->hasJob = true;
        // Setting wanted makes a decode still running see Superseded and keeps its result from
        // being posted.
        shared_->wanted = ticket;
    }
    shared_->cv.notify_all();
    // The new Done replaces the old one, so an earlier request's Done never runs.
    done_ = std::move(Done);
    state_ = TImageLoadState::Loading;
    return ticket;
}

void TImageLoader::Cancel()
{
    TWork dropped;
    {
        std::lock_guard lock(shared_->m);
        dropped = std::move(shared_->job);
        shared_->hasJob = false;
        shared_->wanted = 0;
    }
    done_ = nullptr;
    if (state_ == TImageLoadState::Loading)
        state_ = TImageLoadState::Idle;
}

void TImageLoader::Deliver(uint64_t Ticket, TLoadedImage& Result)
{
    // A stale ticket is ignored, and so is a load cancelled after its result was posted, because
    // Cancel left the state Idle.
    if (Ticket != current_ || state_ != TImageLoadState::Loading)
        return;
    state_ = Result.State;
    lastDecodedOn_ = Result.DecodedOn;
    errorText_ = Result.State == TImageLoadState::Failed ? Result.ErrorText : QString();
    // Done may start the next load.
    TDone done = std::move(done_);
    done_ = nullptr;
    if (done)
        done(Result);
}

bool TImageLoader::WaitIdle(int TimeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (state_ == TImageLoadState::Loading) {
        if (timer.elapsed() > TimeoutMs)
            return false;
        // Deliver arrives through the event loop, so events are processed here; the 1 ms sleep
        // keeps the loop from spinning while the worker decodes.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (state_ == TImageLoadState::Loading)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

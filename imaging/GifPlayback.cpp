/*
 * Loads a GIF from a regular file or a byte buffer and plays it by composing its frames, under the
 * GIF disposal rules, onto bitmaps that persist between frames. TGIFImage decodes through
 * GifDecode and records the loop count, the header's background colour and whether any frame has a
 * transparent index. TGIFRenderer32 keeps a reference to that image. On each tick of a single-shot
 * Qt timer it advances the frame (SetFrameDelay), composes it (ComposeFrame), copies the result to
 * FrameBitmap and Target, and calls the owner's OnFrame. TAniGIF32 owns both the image and the
 * renderer and creates the renderer only after the image has loaded.
 */
#include "GifPlayback.h"
#include "FileQueries.h"
#include "NativeFile.h"

#include "CodecLimits.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

// Five bitmaps of the screen's size live while a GIF plays; larger screens are refused before
// any of them is taken.
constexpr int64_t MAX_PLAY_PIXELS = CODEC_MAX_PIXELS / 4;

// Errors travel as exceptions inside this file; LoadFromFile and LoadFromBytes turn them into
// TStatus. The file name is appended only when one is known.
[[noreturn]] void Fail(const QString& FileName, const std::string& Reason)
{
    if (FileName.isEmpty())
        throw std::runtime_error(Reason);
    throw std::runtime_error(Reason + ": " + FileName.toStdString());
}

void LoadBytes(const uint8_t* Data, size_t Size, const QString& FileName, TGifImage& Gif, int& LoopCount,
               TColor32& Background, bool& Transparent)
{
    if (const TStatus decoded = GifDecode(Data, Size, false, Gif); !decoded)
        Fail(FileName, decoded.Error().Message.toStdString());
    // The size check runs after decoding and multiplies in 64 bits. Resetting Gif frees the
    // decoded frames before the throw.
    if (int64_t(Gif.Width) * Gif.Height > MAX_PLAY_PIXELS) {
        Gif = TGifImage{};
        Fail(FileName, "GIF too large to play");
    }
    LoopCount = Gif.LoopCount;
    // The decoder hands out the global colour table only through frames without their own,
    // so the background entry is read from the header here (GifDecode checked its 13 bytes).
    Background = clWhite32;
    // Byte 10 of the header holds the global-table flag (0x80) and the size exponent; byte 11
    // holds the background index.
    const uint8_t packed = Data[10];
    const size_t index = Data[11];
    if (packed & 0x80) {
        // For example, exponent 7 gives 2 << 7 = 256 entries.
        const size_t entries = size_t(2) << (packed & 7);
        // The table starts at offset 13. Index 5 reads bytes 28..30, so it needs 30 < Size;
        // otherwise the colour stays white.
        if (index < entries && 13 + 3 * index + 2 < Size)
            Background = Color32(Data[13 + 3 * index], Data[14 + 3 * index], Data[15 + 3 * index]);
    }
    Transparent =
        std::any_of(Gif.Frames.begin(), Gif.Frames.end(), [](const TGifFrame& f) { return f.TransparentIndex >= 0; });
}

// The frame's rectangle inside a screen of w x h.
TRect FrameRect(const TGifFrame& f, int w, int h)
{
    // The rectangle is clamped to the screen, and its right and bottom edges are summed in 64
    // bits. Left 90 with Width 20 on a screen 100 wide gives 90..100. A frame lying wholly outside
    // the screen gives an empty rectangle.
    return TRect{std::clamp(f.Left, 0, w), std::clamp(f.Top, 0, h),
                 int(std::clamp<int64_t>(int64_t(f.Left) + f.Width, 0, w)),
                 int(std::clamp<int64_t>(int64_t(f.Top) + f.Height, 0, h))};
}

void CopyPixels(TBitmap32& Dst, const TBitmap32& Src)
{
    Dst.BlockTransfer(0, 0, Src, Src.BoundsRect(), TDrawMode::dmOpaque);
}

} // namespace

// ---- TGIFImage

TStatus TGIFImage::LoadFromFile(const QString& FileName)
{
    try {
        ReadFile(FileName);
    } catch (...) {
        return TError::FromCurrentException();
    }
    return {};
}

TStatus TGIFImage::LoadFromBytes(const uint8_t* Data, size_t Size)
{
    try {
        ReadBytes(Data, Size);
    } catch (...) {
        return TError::FromCurrentException();
    }
    return {};
}

void TGIFImage::ReadFile(const QString& FileName)
{
    // Only regular files: a pipe or a device would block or never end.
    if (!IsFile(FileName))
        Fail(FileName, PathExists(FileName) ? "Not a regular file" : "GIF file not found");
    QFile file;
    if (!OpenForRead(file, FileName) || file.isSequential())
        Fail(FileName, "Cannot open GIF file (" + file.errorString().toStdString() + ")");
    if (file.size() > CODEC_MAX_GIF_BYTES)
        Fail(FileName, "GIF file too large");
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        Fail(FileName, "Cannot read GIF file (" + file.errorString().toStdString() + ")");
    // The decode goes into locals, so a failing file leaves the members of the previous image as
    // they were.
    TGifImage gif;
    int loop = -1;
    TColor32 background = clWhite32;
    bool transparent = false;
    LoadBytes(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()), FileName, gif, loop, background,
              transparent);
    gif_ = std::move(gif);
    loopCount_ = loop;
    backgroundColor_ = background;
    transparent_ = transparent;
}

void TGIFImage::ReadBytes(const uint8_t* Data, size_t Size)
{
    // Same as ReadFile, minus the file checks; the error carries no file name.
    TGifImage gif;
    int loop = -1;
    TColor32 background = clWhite32;
    bool transparent = false;
    LoadBytes(Data, Size, QString(), gif, loop, background, transparent);
    gif_ = std::move(gif);
    loopCount_ = loop;
    backgroundColor_ = background;
    transparent_ = transparent;
}

// ---- TGIFRenderer32

TGIFRenderer32::TGIFRenderer32(const TGIFImage& Image, TAniGIF32* Owner)
    : image_(Image), owner_(Owner), alive_(std::make_shared<bool>(true))
{
    FrameBitmap.SetSize(image_.Width(), image_.Height());
    // What a transparent GIF shows through: an opaque white surface, as the still loaders draw
    // the first frame on white.
    surface_.SetSize(image_.Width(), image_.Height());
    surface_.Clear(clWhite32);
    speed_ = image_.AnimationSpeed();
    transparent_ = image_.Transparent();
    backgroundColor_ = image_.BackgroundColor();
    // Reset leaves frame 0 ready, with no disposal before it (prevDisposal_ 1). If there are no
    // frames, frameIndex_ stays -1 and nothing is drawn.
    Reset();
}

// Clearing the shared flag tells a timer callback still on the stack not to touch this object.
TGIFRenderer32::~TGIFRenderer32()
{
    StopAnimation();
    DropTimer();
    *alive_ = false;
}

// Delay 0 counts as 10 and is clamped to 3..1000. For example, Delay 0 at Speed 100 gives (10*1800
// + 100) / 200 = 90 ms. Speed 0 or below gives 9000 ms.
int TGIFRenderer32::FrameTimeFor(int Delay, int Speed)
{
    int64_t d = Delay == 0 ? 10 : Delay;
    d = std::clamp<int64_t>(d, 3, 1000);
    if (Speed <= 0)
        return int(1000 * 9);
    // d * 900 / Speed, rounded half away from zero.
    return int((d * 9 * 100 * 2 + Speed) / (int64_t(Speed) * 2));
}

// Returns -1 when there is no timer or it is not running.
int TGIFRenderer32::TimerInterval() const { return timer_ && timer_->isActive() ? timer_->interval() : -1; }

void TGIFRenderer32::Reset()
{
    StopAnimation();
    loopCount_ = 0;
    frameIndex_ = -1;
    clearAll_ = false;
    SetFrameDelay();
    prevDisposal_ = 1;
}

// prevDisposal_ 2 together with clearAll_ makes ClearPreviousArea wipe the whole composition
// before frame 0 of the next pass.
void TGIFRenderer32::Loop()
{
    // The picture is cleared at every loop, so each pass starts as the first one did.
    prevDisposal_ = 2;
    clearAll_ = true;
}

// Steps to the next frame and remembers the disposal and frame that came before. loopMax_ 0 means
// endless. With loopMax_ 2, the second wrap reaches loopCount_ 2 and halts, so two passes are
// shown.
void TGIFRenderer32::SetFrameDelay()
{
    const auto& frames = image_.Frames();
    if (frames.empty())
        return;
    const uint8_t keepDisposal = prevDisposal_;
    const TGifFrame* keepFrame = prevFrame_;
    prevDisposal_ = disposal_;
    prevFrame_ = frameIndex_ >= 0 ? &frames[size_t(frameIndex_)] : nullptr;
    if (frameIndex_ + 1 < int(frames.size())) {
        ++frameIndex_;
    } else {
        ++loopCount_;
        if (loopMax_ > 0 && loopCount_ >= loopMax_) {
            // The last frame stays exactly as it was shown: nothing is disposed or drawn again.
            prevDisposal_ = keepDisposal;
            prevFrame_ = keepFrame;
            HaltAnimation();
            return;
        }
        frameIndex_ = 0;
        Loop();
    }
    needsRedraw_ = true;
    const TGifFrame& f = frames[size_t(frameIndex_)];
    // Disposal values outside 0..3 are treated as 0.
    disposal_ = f.Disposal >= 0 && f.Disposal <= 3 ? uint8_t(f.Disposal) : 0;
    frameTime_ = FrameTimeFor(f.Delay, speed_);
}

// Runs lazily on the first Draw, after surface_ holds what a transparent GIF should show through.
void TGIFRenderer32::Initialize()
{
    const int w = image_.Width(), h = image_.Height();
    composition_.SetSize(w, h);
    loopMax_ = std::max(0, image_.LoopCount());
    // Transparent GIFs clear to a snapshot of surface_; others clear to the header's background
    // colour.
    const bool clearToSurface = transparent_ && image_.Transparent();
    // Restore-to-background is always in use, since every loop clears the picture.
    if (clearToSurface) {
        backgroundBuffer_ = std::make_unique<TBitmap32>(w, h);
        CopyPixels(*backgroundBuffer_, surface_);
    } else {
        backgroundBuffer_.reset();
    }
    if (clearToSurface)
        CopyPixels(composition_, surface_);
    else
        composition_.Clear(backgroundColor_);
    const auto& frames = image_.Frames();
    // The restore-to-previous buffer exists only when some frame uses disposal 3.
    if (std::any_of(frames.begin(), frames.end(), [](const TGifFrame& f) { return f.Disposal == 3; })) {
        previousBuffer_ = std::make_unique<TBitmap32>(w, h);
        CopyPixels(*previousBuffer_, composition_);
    } else {
        previousBuffer_.reset();
    }
    initialized_ = true;
}

// After a loop the whole bitmap is cleared; otherwise only the previous frame's rectangle. Nothing
// is cleared when there is no previous frame.
void TGIFRenderer32::ClearPreviousArea()
{
    const TBitmap32& c = composition_;
    TRect r;
    if (clearAll_)
        r = c.BoundsRect();
    else if (prevFrame_)
        r = FrameRect(*prevFrame_, c.Width(), c.Height());
    if (r.IsEmpty())
        return;
    if (transparent_ && image_.Transparent() && backgroundBuffer_)
        composition_.BlockTransfer(r.Left, r.Top, *backgroundBuffer_, r, TDrawMode::dmOpaque);
    else
        composition_.FillRectS(r, backgroundColor_);
}

void TGIFRenderer32::DrawCurrentFrame()
{
    const TGifFrame& f = image_.Frames()[size_t(frameIndex_)];
    const TRect r = FrameRect(f, composition_.Width(), composition_.Height());
    if (r.IsEmpty())
        return;
    const size_t paletteSize = f.Palette.size();
    for (int y = r.Top; y < r.Bottom; ++y) {
        // r lies inside the frame, so both offsets into Indices are non-negative.
        const uint8_t* src = f.Indices.data() + size_t(y - f.Top) * size_t(f.Width) + size_t(r.Left - f.Left);
        TColor32* dst = composition_.ScanLine(y) + r.Left;
        for (int x = 0; x < r.Width(); ++x) {
            const int i = src[x];
            if (i == f.TransparentIndex)
                continue;
            // Pixels with the transparent index are skipped. An index past the palette draws
            // black, and every drawn pixel is made opaque.
            dst[x] = size_t(i) < paletteSize ? (f.Palette[size_t(i)] | 0xFF000000u) : clBlack32;
        }
    }
}

const TBitmap32& TGIFRenderer32::ComposeFrame()
{
    // Returns the cached picture when no new frame has been selected since the last composition.
    if (!needsRedraw_ || frameIndex_ < 0)
        return composition_;
    // The previous frame is disposed of first, so restore-to-previous keeps the picture as it
    // was just before this frame (after that disposal).
    if (prevDisposal_ == 2) {
        ClearPreviousArea();
    } else if (prevDisposal_ == 3 && previousBuffer_) {
        CopyPixels(composition_, *previousBuffer_);
    }
    clearAll_ = false;
    // When the previous frame was also disposal 3, the buffer already holds the picture just
    // restored, so it is not copied again.
    if (disposal_ == 3 && prevDisposal_ != 3 && previousBuffer_)
        CopyPixels(*previousBuffer_, composition_);
    DrawCurrentFrame();
    needsRedraw_ = false;
    return composition_;
}

// The time spent drawing is subtracted from the next interval, which is never below 1 ms.
void TGIFRenderer32::Draw()
{
    QElapsedTimer clock;
    clock.start();
    if (!initialized_)
        Initialize();
    CopyPixels(surface_, ComposeFrame());
    const int64_t took = clock.elapsed();
    if (animate_ && !image_.Frames().empty()) {
        if (!animating_)
            StartAnimation();
        if (animating_ && needRearm_)
            ArmTimer(int(std::max<int64_t>(1, frameTime_ - took)));
    }
}

// Composes into surface_, then copies to FrameBitmap, which carries the resampler set by Play,
// before drawing into Target.
void TGIFRenderer32::RenderFrame()
{
    Draw();
    CopyPixels(FrameBitmap, surface_);
    if (Target)
        Target->Draw(TargetRect, FrameBitmap.BoundsRect(), FrameBitmap);
    if (owner_ && owner_->OnFrame) {
        // A copy: the handler may free the player, and with it OnFrame.
        const auto handler = owner_->OnFrame;
        handler(owner_);
    }
}

// needRearm_ lets the Draw inside RenderFrame start the timer again for the new frame's time.
void TGIFRenderer32::TimerTick()
{
    DisarmTimer();
    needRearm_ = true;
    SetFrameDelay();
    RenderFrame();
}

// Creates a fresh single-shot timer. It is armed one frame at a time by Draw, not here.
void TGIFRenderer32::StartAnimation()
{
    if (animating_)
        return;
    animating_ = true;
    DropTimer();
    timer_ = std::make_unique<QTimer>();
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    // With the timer as context object, the connection dies with the timer. The lambda holds its
    // own copy of alive_, which outlives the renderer.
    QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this, alive = alive_] {
        inTick_ = true;
        TimerTick();
        // OnFrame may have freed the renderer.
        if (*alive)
            inTick_ = false;
    });
    needRearm_ = true;
}

void TGIFRenderer32::StopAnimation()
{
    if (!animating_)
        return;
    DisarmTimer();
    DropTimer();
    animating_ = false;
}

// Unlike StopAnimation, this keeps the timer object and clears animate_, so later Draw calls do
// not restart playback.
void TGIFRenderer32::HaltAnimation()
{
    animating_ = false;
    animate_ = false;
    DisarmTimer();
}

void TGIFRenderer32::ArmTimer(int Interval)
{
    if (!animating_ || !timer_)
        return;
    timer_->start(std::max(1, Interval));
    needRearm_ = false;
}

void TGIFRenderer32::DisarmTimer()
{
    if (timer_)
        timer_->stop();
    needRearm_ = false;
}

// Disconnecting stops any queued timeout from reaching a renderer that is going away.
void TGIFRenderer32::DropTimer()
{
    if (!timer_)
        return;
    timer_->stop();
    timer_->disconnect();
    // Inside the timer's own event the object is deleted once that event has returned.
    if (inTick_)
        timer_.release()->deleteLater();
    else
        timer_.reset();
}

// ---- TAniGIF32

TAniGIF32::TAniGIF32(const QString& FileName)
{
    // A file that fails to load throws, so no player exists without a loaded image.
    image_ = std::make_unique<TGIFImage>();
    if (const TStatus loaded = image_->LoadFromFile(FileName); !loaded)
        throw std::runtime_error(loaded.Error().Message.toStdString());
    renderer_ = std::make_unique<TGIFRenderer32>(*image_, this);
}

TAniGIF32::TAniGIF32(std::unique_ptr<TGIFImage> Image) : image_(std::move(Image))
{
    renderer_ = std::make_unique<TGIFRenderer32>(*image_, this);
}

TAniGIF32::~TAniGIF32()
{
    // The renderer holds a reference to the image, so it is destroyed first.
    renderer_.reset();
    image_.reset();
}

// RenderFrame shows the current frame at once, and because animate_ is now set, it also starts the
// timer.
void TAniGIF32::Play(TBitmap32* Target, const TRect& Rect, TResamplerKind Resampler)
{
    SetBitmapResampler(&renderer_->FrameBitmap, Resampler);
    renderer_->Target = Target;
    renderer_->TargetRect = Rect;
    renderer_->SetAnimate(true);
    renderer_->RenderFrame();
}

int TAniGIF32::GetSpeed() const { return renderer_->Speed(); }

void TAniGIF32::SetSpeed(int Percent) { renderer_->SetSpeed(Percent); }

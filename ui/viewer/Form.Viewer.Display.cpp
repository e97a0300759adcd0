// TFViewer: the accelerated path: loading the picture, its display size, painting at a zoom and
// pan, the zoom and pan animations on the 10 ms timer, and GIF frames.
#include "Form.Viewer.h"

#include "Blend32.h"
#include "GifPlayback.h"
#include "TBitmap32.h"
#include "TImgView32.h"
#include "ImageFiles.h"
#include "FittedLoading.h"
#include "vdImageItem.h"
#include "vdPreviewLoader.h"
#include "vdVireldo.h"

#include <QCursor>
#include <QDateTime>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// The shown picture: an opaque copy of the bitmap (its alpha is not used for display).
QImage CreateD2DBitmap(const TBitmap32* Bitmap)
{
    if (!Bitmap || Bitmap->Empty())
        return {};
    QImage img(Bitmap->Width(), Bitmap->Height(), QImage::Format_RGB32);
    if (img.isNull())
        return {};
    for (int y = 0; y < Bitmap->Height(); ++y) {
        const TColor32* src = Bitmap->ScanLine(y);
        auto* dst = reinterpret_cast<TColor32*>(img.scanLine(y));
        for (int x = 0; x < Bitmap->Width(); ++x)
            dst[x] = src[x] | 0xFF000000u;
    }
    return img;
}

void ReleaseShared(void* Info) { delete static_cast<std::shared_ptr<TBitmap32>*>(Info); }

// The shown picture over an opaque bitmap's own pixels, without a copy: the image keeps the
// bitmap alive, and nobody changes its pixels (the memory cache may share it too).
QImage WrapOpaqueBitmap(const std::shared_ptr<TBitmap32>& Bitmap)
{
    if (!Bitmap || Bitmap->Empty())
        return {};
    auto* keep = new std::shared_ptr<TBitmap32>(Bitmap);
    const TBitmap32& b = *Bitmap;
    return QImage(reinterpret_cast<const uchar*>(b.Bits()), b.Width(), b.Height(), qsizetype(b.Width()) * 4,
                  QImage::Format_RGB32, ReleaseShared, keep);
}

int64_t NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

} // namespace

// Shows the focused item in the accelerated path, where the form paints the picture itself and the
// View control stays hidden. The catalogue's size is taken first; SetWholeImage, or
// AnimationLoaded when that size is missing, may replace it later.
void TFViewer::LoadItemImage(const TImageItem* Item)
{
    if (!Item)
        return;
    // A zero time turns off ZoneClick's gesture check until the next pinch or drag.
    FLastGestureTime = 0;
    FView->hide();
    FDisplay.NaturalWidth = Item->Width;
    FDisplay.NaturalHeight = Item->Height;
    FLoading = false;
    FLoadError.clear();

    // Animated GIFs go through the GIF player. Every other picture goes through the whole-picture
    // load below.
    if (Item->Animated && Item->Format == ifGIF) {
        // Any decode still running for the previous item is dropped first, so its callback does
        // not race this load.
        FCore.Preview().CancelLoad();
        // The thumbnail comes from the database only for an item that has an ID.
        if (!Item->HasThumbnail() && Item->ImageID != 0)
            FCore.Thumbs().LoadThumbFromDB(*Item);
        if (Item->HasThumbnail())
            SetImage(Item->Thumbnail.get(), true);
        // The previous player is freed before a new one is asked for, so its frames stop reaching
        // OnGifFrame.
        FCore.Preview().FreeGif();
        // The file is read and its frames decoded on the loader's worker; the thumbnail shows
        // until the player starts.
        FCore.Preview().LoadAnimation(
            Item, [this](const TImageItem* Shown, TLoadedImage& Result) { AnimationLoaded(Shown, Result); });
        FLoading = true;
        // The ticket records which load this viewer started; CancelOwnLoad compares it with the
        // loader's current one.
        FLoadTicket = FCore.Preview().Loader().Current();
        // Without a thumbnail the old picture is cleared. With FLoading set, FormPaint then shows
        // a black screen rather than the error screen.
        if (!Item->HasThumbnail()) {
            FDisplay.D2DBitmap = QImage();
            update();
        }
        return;
    }

    // The loader's: the cached whole picture at once, else a placeholder now and the picture
    // when its worker delivers it.
    const TBitmap32* placeholder = nullptr;
    // LoadWhole returns the cached bitmap, or null and fills placeholder; in that case WholeLoaded
    // is called when the worker finishes.
    std::shared_ptr<TBitmap32> whole = FCore.Preview().LoadWhole(
        Item, FCore.Viewer.ImageBackground, placeholder,
        [this](const TImageItem* Shown, TLoadedImage& Result) { WholeLoaded(Shown, Result); });
    // A cache hit is shown at once, and FLoading stays false because no callback is pending.
    if (whole) {
        SetWholeImage(std::move(whole));
        return;
    }
    FLoading = true;
    FLoadTicket = FCore.Preview().Loader().Current();
    // A placeholder is shown with Placeholder set, which changes its display size limit and its
    // interpolation.
    if (placeholder) {
        SetImage(placeholder, true);
    } else {
        // Not the picture before; a plain screen until the decode comes.
        FDisplay.D2DBitmap = QImage();
        update();
    }
}

void TFViewer::CancelOwnLoad()
{
    // Only the decode this viewer asked for: a later one is the preview's.
    TImageLoader& loader = FCore.Preview().Loader();
    // A cancel is sent only when all three hold: a load is pending, the loader's current ticket is
    // still this viewer's, and it is still decoding.
    if (FLoading && loader.Current() == FLoadTicket && loader.State() == TImageLoadState::Loading)
        FCore.Preview().CancelLoad();
    // The flag is cleared even when nothing is cancelled, so a null picture then paints as the
    // error screen rather than the black loading one.
    FLoading = false;
}

void TFViewer::WholeLoaded(const TImageItem* Item, TLoadedImage& Result)
{
    FLoading = false;
    // The result is dropped when the viewer is closed, is no longer accelerated, or the focus has
    // moved to another item, since the load was for an item no longer shown.
    if (!FOpen || !FAccelerated || FCore.Selection().Focused() != Item)
        return;
    if (Result.State != TImageLoadState::Loaded || !Result.Bitmap) {
        // Nothing decodable: the no-picture screen, with the decoder's words, rather than a stale
        // picture.
        FLoadError = Result.ErrorText;
        FDisplay.D2DBitmap = QImage();
        update();
        return;
    }
    SetWholeImage(std::move(Result.Bitmap));
    // The decode may have learnt the picture's size.
    SetInfoLabels(Item->Width, Item->Height, Item->Name, Item->Size);
}

void TFViewer::AnimationLoaded(const TImageItem* Item, TLoadedImage& Result)
{
    FLoading = false;
    if (!FOpen || !FAccelerated || FCore.Selection().Focused() != Item)
        return;
    if (Result.State != TImageLoadState::Loaded || !Result.Animation) {
        // A GIF that cannot be read shows the no-picture screen.
        FLoadError = Result.ErrorText;
        FDisplay.D2DBitmap = QImage();
        update();
        return;
    }
    // The player takes ownership of the decoded animation.
    auto player = std::make_unique<TAniGIF32>(std::move(Result.Animation));
    // The file's own size when the catalogue does not know it yet.
    if (FDisplay.NaturalWidth < 1 || FDisplay.NaturalHeight < 1) {
        FDisplay.NaturalWidth = player->Image().Width();
        FDisplay.NaturalHeight = player->Image().Height();
    }
    // One frame bitmap is reused across GIFs and resized to the natural size. Every frame is drawn
    // into it.
    if (!FDisplay.GifFrame)
        FDisplay.GifFrame = std::make_unique<TBitmap32>();
    FDisplay.GifFrame->SetSize(FDisplay.NaturalWidth, FDisplay.NaturalHeight);
    player->OnFrame = [this](TAniGIF32* Sender) { OnGifFrame(Sender); };
    // The raw pointer is taken before ownership moves to the preview, so the player can still be
    // started.
    TAniGIF32* p = player.get();
    FCore.Preview().AdoptGif(std::move(player));
    p->Play(FDisplay.GifFrame.get(), Rect(0, 0, FDisplay.NaturalWidth, FDisplay.NaturalHeight), 0);
    // SetImage copies the frame Play has just drawn, and sets the zoom to fit; later frames arrive
    // through OnGifFrame.
    SetImage(FDisplay.GifFrame.get(), false);
}

// Bitmap must not be null, because it is dereferenced before SetImageShared's own null check; both
// callers check it first.
void TFViewer::SetWholeImage(std::shared_ptr<TBitmap32> Bitmap)
{
    // The decoded picture decides the natural size: a stale catalogue size must not distort it.
    FDisplay.NaturalWidth = Bitmap->Width();
    FDisplay.NaturalHeight = Bitmap->Height();
    SetImageShared(std::move(Bitmap));
}

// Each frame is copied into a new opaque image without touching zoom or pan, unlike ShowD2DBitmap.
void TFViewer::OnGifFrame(TAniGIF32*)
{
    if (!FDisplay.GifFrame)
        return;
    FDisplay.D2DBitmap = CreateD2DBitmap(FDisplay.GifFrame.get());
    // A running animation repaints on its own.
    if (!FAnimating)
        update();
}

void TFViewer::SetImage(const TBitmap32* Bitmap, bool Placeholder)
{
    if (!Bitmap)
        return;
    ShowD2DBitmap(CreateD2DBitmap(Bitmap), Placeholder);
}

void TFViewer::SetImageShared(std::shared_ptr<TBitmap32> Bitmap)
{
    if (!Bitmap)
        return;
    ShowD2DBitmap(WrapOpaqueBitmap(Bitmap), false);
}

// Sets the picture, its display size, the zoom and the pan together. While the focused item is
// animated, a placeholder is limited by MaxScaleAnim rather than MaxScale.
void TFViewer::ShowD2DBitmap(QImage Image, bool Placeholder)
{
    const TPoint natural{FDisplay.NaturalWidth, FDisplay.NaturalHeight};
    const bool animatedFocus = FCore.Selection().Focused() && FCore.Selection().Focused()->Animated;
    const int placeholderScale = animatedFocus ? FCore.Scaling.Doubling.MaxScaleAnim : FCore.Scaling.Doubling.MaxScale;
    const TPoint size = ViewerDisplaySize(natural, TPoint{width(), height()}, Placeholder, placeholderScale,
                                          FCore.Scaling.Doubling.MaxScale);
    FDisplay.Placeholder = Placeholder;
    FDisplay.D2DBitmap = std::move(Image);
    FDisplay.DisplayWidth = size.X;
    FDisplay.DisplayHeight = size.Y;
    // Enlarged is true when either side grows beyond the natural size; ViewerInterpolation reads
    // this flag.
    FDisplay.Enlarged = size.X > natural.X || size.Y > natural.Y;
    // The zoom is the smaller of the two ratios, so the whole picture fits. For example, natural
    // 1000x500 shown at 800x400 gives min(0.8, 0.8) = 0.8. With no natural size the zoom is left
    // as it was.
    if (natural.X > 0 && natural.Y > 0)
        FZoom = std::min(double(size.X) / natural.X, double(size.Y) / natural.Y);
    FPanX = FPanY = 0;
    update();
}

void TFViewer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!FAccelerated) {
        // View covers the form; only the frame around a smaller View shows.
        painter.fillRect(rect(), Qt::black);
        return;
    }
    FormPaint(painter);
}

void TFViewer::FormPaint(QPainter& Painter)
{
    const int nw = FDisplay.NaturalWidth, nh = FDisplay.NaturalHeight;
    // The picture is null while a load is pending, so a plain black screen is painted.
    if (FDisplay.D2DBitmap.isNull() && FLoading) {
        Painter.fillRect(rect(), Qt::black);
        return;
    }
    // A null picture or no natural size gives the dark red error screen. It shows the message, the
    // file name and the decoder's text wrapped in a box inset by 30 pixels; the max(…, 1) keeps
    // the box valid in a tiny window.
    if (FDisplay.D2DBitmap.isNull() || nw < 1 || nh < 1) {
        Painter.fillRect(rect(), QColor(128, 0, 0));
        Painter.setPen(Qt::white);
        const QFontMetrics fm = Painter.fontMetrics();
        Painter.drawText(30, 30 + fm.ascent(), QStringLiteral("The image could not be displayed."));
        if (FCore.Selection().Focused())
            Painter.drawText(30, 60 + fm.ascent(), FCore.Selection().Focused()->FileName);
        if (!FLoadError.isEmpty())
            Painter.drawText(QRect(30, 90, std::max(width() - 60, 1), std::max(height() - 120, 1)),
                             Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, FLoadError);
        return;
    }
    Painter.fillRect(rect(), Qt::black);
    const double sw = nw * FZoom, sh = nh * FZoom;
    // The clamped pan is stored back, so the next pan step or drag starts from the visible
    // position.
    FPanX = ClampPan(FPanX, sw, width());
    FPanY = ClampPan(FPanY, sh, height());
    FDisplay.DestRect = ViewerDestRect(sw, sh, width(), height(), FPanX, FPanY);
    const TViewerQuality quality{FCore.Acceleration.Quality.Upscale, FCore.Acceleration.Quality.Downscale,
                                 FCore.Acceleration.Quality.Doubling};
    const int mode = ViewerInterpolation(FDisplay.Placeholder, FDisplay.Enlarged, FZoom, FDisplay.DisplayWidth,
                                         FDisplay.DisplayHeight, sw, sh, quality);
    // Smoothing is used whenever ViewerInterpolation returns anything other than 0.
    Painter.setRenderHint(QPainter::SmoothPixmapTransform, mode != 0);
    const TViewerRectF& d = FDisplay.DestRect;
    Painter.drawImage(QRectF(d.Left, d.Top, d.Right - d.Left, d.Bottom - d.Top), FDisplay.D2DBitmap,
                      QRectF(FDisplay.D2DBitmap.rect()));
}

// --- Zoom and pan

void TFViewer::SetZoom(double Value)
{
    // Values outside 0.1 to 10 are ignored, but the view still repaints or rescales with the
    // current zoom.
    if (Value >= 0.1 && Value <= 10)
        FZoom = Value;
    if (FAccelerated)
        update();
    else
        FView->SetScale(float(FZoom));
}

void TFViewer::ZoomTo(double Target)
{
    // A target of 0 means the fit-to-display zoom. It needs a natural size; without one the call
    // does nothing.
    if (Target == 0) {
        if (FDisplay.NaturalWidth < 1 || FDisplay.NaturalHeight < 1)
            return;
        Target = std::min(double(FDisplay.DisplayWidth) / FDisplay.NaturalWidth,
                          double(FDisplay.DisplayHeight) / FDisplay.NaturalHeight);
    }
    // While an animation runs, it goes on from FAnimZoom, so a retry continues from where the last
    // run stopped.
    if (!FAnimating)
        FAnimZoom = FZoom;
    FZoomRetried = false;
    FAnimKind = vaZoomTo;
    FAnimTarget = Target;
    // The step is a tenth of the distance and shrinks each tick by a 25th of itself. For example,
    // from 1.0 to 2.0: step 0.1, decel 0.004. After 13 ticks the zoom is 1.988; the 14th reaches
    // 2.036. That overshoots by more than 0.01, so AnimationTick retries once from 2.036.
    FAnimStep = std::fabs(FAnimZoom - Target) / 10;
    FAnimDecel = FAnimStep / 25;
    FAnimTicks = 130;
    // When zooming out, both step and decel are negated; the done test in AnimationTick relies on
    // the step's sign.
    if (Target < FAnimZoom) {
        FAnimStep = -FAnimStep;
        FAnimDecel = -FAnimDecel;
    }
    FTimer->start();
    FAnimating = true;
    update();
}

void TFViewer::StartZoom(bool ZoomIn, bool ByKey)
{
    // Another notch or key repeat during a zoom does not restart it. It refreshes the 10-tick life
    // and speeds up the factor, by 0.005 for a key and 0.01 for the wheel.
    if (FAnimating && (FAnimKind == vaZoomIn || FAnimKind == vaZoomOut)) {
        FAnimTicks = 10;
        const double delta = ByKey ? 0.005 : 0.01;
        FAnimStep += FAnimKind == vaZoomIn ? delta : -delta;
        return;
    }
    FAnimKind = ZoomIn ? vaZoomIn : vaZoomOut;
    // The factor multiplies the zoom on each tick: 1.02 or 0.98 for keys, 1.01 or 0.99 for the
    // wheel.
    FAnimStep = ZoomIn ? (ByKey ? 1.02 : 1.01) : (ByKey ? 0.98 : 0.99);
    // -999 keeps AnimationTick from counting down, so a key zoom runs until FormKeyUp ends it. A
    // wheel zoom ends 10 ticks after its last notch.
    FAnimTicks = ByKey ? -999 : 10;
    FTimer->start();
    FAnimating = true;
    update();
}

void TFViewer::StartPan(uint8_t Direction)
{
    // A pan cannot start while any animation runs. Direction indexes left, right, down, up,
    // matching the A, D, S and W keys.
    if (FAnimating || Direction > 3)
        return;
    static constexpr TViewerAnimation kinds[4] = {vaPanLeft, vaPanRight, vaPanDown, vaPanUp};
    FAnimKind = kinds[Direction];
    FPanSpeed = 0;
    FTimer->start();
    FAnimating = true;
    update();
}

void TFViewer::PanStep(int DX, int DY)
{
    // The first step is max(zoom × 8, 5) pixels, for example 16 at zoom 2. Below 32 the step grows
    // 1% per tick; a start of 32 or more stays fixed.
    if (FPanSpeed == 0)
        FPanSpeed = std::max(FZoom * 8, 5.0);
    else if (FPanSpeed < 32)
        FPanSpeed *= 1.01;
    FPanX += float(FPanSpeed * DX);
    FPanY += float(FPanSpeed * DY);
    update();
}

void TFViewer::StopAnimation()
{
    // Setting FZoomRetried stops a pending ZoomTo retry from firing after the stop.
    FZoomRetried = true;
    FAnimating = false;
    FAnimTicks = 0;
    // Below 50 idle ticks the timer keeps running, so the pointer-hiding count can still finish.
    if (FIdleTicks >= 50)
        FTimer->stop();
}

void TFViewer::TimerTimer()
{
    // A pending focus request uses the whole tick, and nothing else runs on it.
    if (FFocusPending) {
        activateWindow();
        if (FView->isVisible())
            FView->setFocus();
        else
            setFocus();
        FFocusPending = false;
        return;
    }
    // The count hides the pointer once, on the 50th tick after the last accepted mouse move. It
    // then goes to 51 and stops counting until ViewMouseMove resets it.
    if (FIdleTicks <= 50 && ++FIdleTicks == 50) {
        if (!FAnimating)
            FTimer->stop();
        HideViewerCursor();
    }
    if (FAccelerated && FAnimating)
        AnimationTick();
}

void TFViewer::AnimationTick()
{
    switch (FAnimKind) {
    case vaZoomIn:
    case vaZoomOut:
        if (FAnimTicks >= 0) {
            --FAnimTicks;
            if (FAnimTicks <= 0) {
                StopAnimation();
                return;
            }
        }
        SetZoom(FZoom * FAnimStep);
        // While the right-button 1:1 view is held, the pan follows the pointer as the zoom
        // changes.
        if (FMouseButton == 2) {
            const QPoint p = mapFromGlobal(QCursor::pos());
            DragPan(p.x(), p.y());
        }
        break;
    case vaZoomTo: {
        FAnimZoom += FAnimStep;
        FAnimStep -= FAnimDecel;
        --FAnimTicks;
        const bool done = FAnimTicks <= 0 || (FAnimStep > 0 && FAnimZoom >= FAnimTarget) ||
                          (FAnimStep < 0 && FAnimZoom <= FAnimTarget);
        if (!done) {
            SetZoom(FAnimZoom);
        } else if (!FZoomRetried && std::fabs(FAnimZoom - FAnimTarget) > 0.01) {
            ZoomTo(FAnimTarget);
            FZoomRetried = true;
        } else {
            SetZoom(FAnimTarget);
            StopAnimation();
        }
        break;
    }
    case vaPanLeft:
        PanStep(-1, 0);
        break;
    case vaPanRight:
        PanStep(1, 0);
        break;
    case vaPanUp:
        PanStep(0, -1);
        break;
    case vaPanDown:
        PanStep(0, 1);
        break;
    }
}

void TFViewer::DragPan(int X, int Y)
{
    // The pan is taken from the pointer's position across the scaled picture. The tick repaints
    // during an animation, so no repaint is needed here then.
    FPanX = DragPanOffset(FDisplay.NaturalWidth * FZoom, width(), X);
    FPanY = DragPanOffset(FDisplay.NaturalHeight * FZoom, height(), Y);
    if (!FAnimating)
        update();
    // Records the time that ZoneClick checks, so a click that ends a drag is not taken as a zone
    // click.
    FLastGestureTime = NowMs();
}

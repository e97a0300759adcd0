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
#include "vdMemoryCache.h"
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

// Every pixel that is not opaque, blended onto the background.
void BlendOnto(TBitmap32& Bitmap, TColor32 Background)
{
    TColor32* p = Bitmap.Bits();
    const size_t n = size_t(Bitmap.Width()) * size_t(Bitmap.Height());
    for (size_t i = 0; i < n; ++i)
        if (AlphaComponent(p[i]) < 255)
            p[i] = BlendReg(p[i], Background);
}

int64_t NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

} // namespace

void TFViewer::LoadItemImage(TImageItem* Item)
{
    if (!Item)
        return;
    FLastGestureTime = 0;
    FView->hide();
    FDisplay.NaturalWidth = Item->Width;
    FDisplay.NaturalHeight = Item->Height;
    const bool animatedGif = Item->Animated && Item->Format == ifGIF;

    bool placeholderDone = false;
    TBitmap32* cached = nullptr;
    if (!Item->Animated && FCore.MemCache && FCore.MemCache->Get(Item, cached) && cached) {
        SetImage(cached, false);
        if (cached->Width() >= FDisplay.NaturalWidth && cached->Height() >= FDisplay.NaturalHeight)
            return;
        // Cached smaller than the picture (an earlier, smaller screen): decode it afresh.
        FCore.MemCache->Remove(Item);
        placeholderDone = true;
    }
    if (!placeholderDone) {
        if (!Item->HasThumbnail() && Item->ImageID != 0 && FCore.Db)
            FCore.LoadThumbFromDB(*Item);
        if (Item->HasThumbnail())
            SetImage(Item->Thumbnail.get(), true);
    }

    if (animatedGif) {
        FCore.Preview().FreeGif();
        std::unique_ptr<TAniGIF32> player;
        try {
            player = std::make_unique<TAniGIF32>(Item->FileName);
        } catch (const std::exception&) {
            // A GIF that cannot be read shows the no-picture screen.
            FDisplay.D2DBitmap = QImage();
            update();
            return;
        }
        // The file's own size when the catalogue does not know it yet.
        if (FDisplay.NaturalWidth < 1 || FDisplay.NaturalHeight < 1) {
            FDisplay.NaturalWidth = player->Image().Width();
            FDisplay.NaturalHeight = player->Image().Height();
        }
        if (!FDisplay.GifFrame)
            FDisplay.GifFrame = std::make_unique<TBitmap32>();
        FDisplay.GifFrame->SetSize(FDisplay.NaturalWidth, FDisplay.NaturalHeight);
        player->OnFrame = [this](TAniGIF32* Sender) { OnGifFrame(Sender); };
        TAniGIF32* p = player.get();
        FCore.Preview().AdoptGif(std::move(player));
        p->Play(FDisplay.GifFrame.get(), Rect(0, 0, FDisplay.NaturalWidth, FDisplay.NaturalHeight), 0);
        SetImage(FDisplay.GifFrame.get(), false);
        return;
    }

    std::unique_ptr<TBitmap32> bmp = LoadImageFile(Item->FileName, Item->Format);
    if (!bmp) {
        // Nothing decodable: the no-picture screen rather than a stale picture.
        FDisplay.D2DBitmap = QImage();
        update();
        return;
    }
    if (bmp->DrawMode == TDrawMode::dmBlend)
        BlendOnto(*bmp, FCore.Viewer.ImageBackground);
    if (Item->Format == ifJPEG && FCore.Viewer.UseEXIFRotation)
        ApplyExifOrientation(Item->FileName, bmp.get());
    // The decoded picture decides the natural size: a stale catalogue size must not distort it.
    int w = bmp->Width(), h = bmp->Height();
    FCore.Preview().AutoRotate(*bmp, w, h);
    FDisplay.NaturalWidth = bmp->Width();
    FDisplay.NaturalHeight = bmp->Height();
    SetImage(bmp.get(), false);
    if (!Item->Animated && FCore.MemCache && !FCore.MemCache->Find(Item))
        FCore.MemCache->Add(Item, bmp.get());
}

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
    const TPoint natural{FDisplay.NaturalWidth, FDisplay.NaturalHeight};
    const bool animatedFocus = FCore.Focused && FCore.Focused->Animated;
    const int placeholderScale = animatedFocus ? FCore.Scaling.Doubling.MaxScaleAnim : FCore.Scaling.Doubling.MaxScale;
    const TPoint size = ViewerDisplaySize(natural, TPoint{width(), height()}, Placeholder, placeholderScale,
                                          FCore.Scaling.Doubling.MaxScale);
    FDisplay.Placeholder = Placeholder;
    FDisplay.D2DBitmap = CreateD2DBitmap(Bitmap);
    FDisplay.DisplayWidth = size.X;
    FDisplay.DisplayHeight = size.Y;
    FDisplay.Enlarged = size.X > natural.X || size.Y > natural.Y;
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
    if (FDisplay.D2DBitmap.isNull() || nw < 1 || nh < 1) {
        Painter.fillRect(rect(), QColor(128, 0, 0));
        Painter.setPen(Qt::white);
        const QFontMetrics fm = Painter.fontMetrics();
        Painter.drawText(30, 30 + fm.ascent(), QStringLiteral("The image could not be displayed."));
        if (FCore.Focused)
            Painter.drawText(30, 60 + fm.ascent(), FCore.Focused->FileName);
        return;
    }
    Painter.fillRect(rect(), Qt::black);
    const double sw = nw * FZoom, sh = nh * FZoom;
    FPanX = ClampPan(FPanX, sw, width());
    FPanY = ClampPan(FPanY, sh, height());
    FDisplay.DestRect = ViewerDestRect(sw, sh, width(), height(), FPanX, FPanY);
    const TViewerQuality quality{FCore.Acceleration.Quality.Upscale, FCore.Acceleration.Quality.Downscale,
                                 FCore.Acceleration.Quality.Doubling};
    const int mode = ViewerInterpolation(FDisplay.Placeholder, FDisplay.Enlarged, FZoom, FDisplay.DisplayWidth,
                                         FDisplay.DisplayHeight, sw, sh, quality);
    Painter.setRenderHint(QPainter::SmoothPixmapTransform, mode != 0);
    const TViewerRectF& d = FDisplay.DestRect;
    Painter.drawImage(QRectF(d.Left, d.Top, d.Right - d.Left, d.Bottom - d.Top), FDisplay.D2DBitmap,
                      QRectF(FDisplay.D2DBitmap.rect()));
}

// --- Zoom and pan

void TFViewer::SetZoom(double Value)
{
    if (Value >= 0.1 && Value <= 10)
        FZoom = Value;
    if (FAccelerated)
        update();
    else
        FView->SetScale(float(FZoom));
}

void TFViewer::ZoomTo(double Target)
{
    if (Target == 0) {
        if (FDisplay.NaturalWidth < 1 || FDisplay.NaturalHeight < 1)
            return;
        Target = std::min(double(FDisplay.DisplayWidth) / FDisplay.NaturalWidth,
                          double(FDisplay.DisplayHeight) / FDisplay.NaturalHeight);
    }
    if (!FAnimating)
        FAnimZoom = FZoom;
    FZoomRetried = false;
    FAnimKind = vaZoomTo;
    FAnimTarget = Target;
    FAnimStep = std::fabs(FAnimZoom - Target) / 10;
    FAnimDecel = FAnimStep / 25;
    FAnimTicks = 130;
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
    if (FAnimating && (FAnimKind == vaZoomIn || FAnimKind == vaZoomOut)) {
        FAnimTicks = 10;
        const double delta = ByKey ? 0.005 : 0.01;
        FAnimStep += FAnimKind == vaZoomIn ? delta : -delta;
        return;
    }
    FAnimKind = ZoomIn ? vaZoomIn : vaZoomOut;
    FAnimStep = ZoomIn ? (ByKey ? 1.02 : 1.01) : (ByKey ? 0.98 : 0.99);
    FAnimTicks = ByKey ? -999 : 10;
    FTimer->start();
    FAnimating = true;
    update();
}

void TFViewer::StartPan(uint8_t Direction)
{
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
    FZoomRetried = true;
    FAnimating = false;
    FAnimTicks = 0;
    if (FIdleTicks >= 50)
        FTimer->stop();
}

void TFViewer::TimerTimer()
{
    if (FFocusPending) {
        activateWindow();
        if (FView->isVisible())
            FView->setFocus();
        else
            setFocus();
        FFocusPending = false;
        return;
    }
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
    FPanX = DragPanOffset(FDisplay.NaturalWidth * FZoom, width(), X);
    FPanY = DragPanOffset(FDisplay.NaturalHeight * FZoom, height(), Y);
    if (!FAnimating)
        update();
    FLastGestureTime = NowMs();
}

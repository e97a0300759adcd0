// TPreviewLoader: showing the focused image in the preview pane and in the viewer, the GIF
// player, and the screen-turn rule.
#include "vdPreviewLoader.h"

#include "GifPlayback.h"
#include "TBitmap32.h"
#include "TimeMeasurer.h"
#include "FileQueries.h"
#include "ImageFiles.h"
#include "JpegSize.h"
#include "FittedLoadingIntoItem.h"
#include "FittedLoading.h"
#include "vdImageTarget.h"
#include "vdMemoryCache.h"
#include "vdScreen.h"
#include "vdBusyNotice.h"
#include "vdImageItem.h"
#include "vdPreviewHost.h"
#include "ConfigurationManager.h"

#include <QDebug>
#include <QObject>

#include <algorithm>

namespace {

constexpr TResamplerKind kLinear = 2;
constexpr TColor32 kFailedRed = 0xFFFF0000;
// Files above this size are slow enough to deserve the hourglass.
constexpr int64_t kSlowFileSize = 2097152;

IImageTarget* TargetOf(IImageTarget* Explicit, QObject* Control)
{
    if (Explicit)
        return Explicit;
    return Control ? dynamic_cast<IImageTarget*>(Control) : nullptr;
}

// The rectangle of Size centred in Box (the left and top of the halves, as integers).
TRect Centred(const TPoint& Size, const TPoint& Box)
{
    const int left = Box.X / 2 - Size.X / 2;
    const int top = Box.Y / 2 - Size.Y / 2;
    return TRect{left, top, left + Size.X, top + Size.Y};
}

} // namespace

TPreviewLoader::TPreviewLoader(IPreviewHost& Host, const TCoreSettings& Settings) : host_(Host), settings_(Settings) {}

TPreviewLoader::~TPreviewLoader() = default;

void TPreviewLoader::FreePreviewBitmap() { previewBitmap_.reset(); }

TPoint TPreviewLoader::ScreenSize() const
{
    if (screen_)
        return screen_->ScreenSize();
    return TQtScreen().ScreenSize();
}

void TPreviewLoader::FreeGif() { gif_.reset(); }

void TPreviewLoader::AdoptGif(std::unique_ptr<TAniGIF32> Player) { gif_ = std::move(Player); }

void TPreviewLoader::OnGifFrame(TAniGIF32* /*Sender*/)
{
    if (IImageTarget* target = TargetOf(viewerTarget_, viewerImage_))
        target->Refresh();
}

void TPreviewLoader::PreviewLoad(bool Show)
{
    if (host_.InViewerMode())
        return;
    IImageTarget* target = TargetOf(previewTarget_, previewView_);
    if (!target)
        return;
    TBitmap32& pane = target->Bitmap();
    pane.Clear(settings_.Viewer.PreviewBackground);

    TImageItem* item = host_.PreviewItem();
    // A catalogued item's thumbnail is read lazily by the grid; the pane reads it itself.
    if (item && !item->HasThumbnail() && item->ImageID != 0)
        host_.ReadThumbnail(*item);
    if (item && item->HasThumbnail()) {
        host_.ShowCell(item);
        const TPoint box = target->ClientSize();
        if (Show) {
            if (item->Width > 0 && item->Height > 0) {
                // The thumbnail first, so the pane is never empty while decoding.
                SetBitmapResampler(item->Thumbnail.get(), kLinear);
                pane.Assign(*item->Thumbnail);
            }
            TBitmap32* cached = nullptr;
            if (TMemoryCache* cache = host_.DecodedCache()) {
                if (TDecodedMemoryCacheItem* e = cache->Find(item))
                    cached = e->Bitmap.get();
            }
            bool failed = false;
            if (item->Animated && item->Format == ifGIF) {
                FreeGif();
                TBusyNotice busy(host_.BusyReport());
                try {
                    gif_ = std::make_unique<TAniGIF32>(item->FileName);
                } catch (const std::exception&) {
                    gif_.reset();
                    host_.NoteFailure(
                        TError::FromCurrentException(QStringLiteral("The animation could not be played")));
                    failed = true;
                }
                if (gif_ && box.X > 0 && box.Y > 0) {
                    pane.SetSize(box.X, box.Y);
                    pane.Clear(settings_.Viewer.PreviewBackground);
                    TPoint size{item->Width, item->Height};
                    if (size.X <= 0 || size.Y <= 0)
                        size = {gif_->Image().Width(), gif_->Image().Height()};
                    if (size.X > box.X || size.Y > box.Y)
                        size = FitSize(size, box, 1);
                    gif_->Play(&pane, Centred(size, box), kLinear);
                }
            } else if (cached) {
                SetBitmapResampler(cached, settings_.Scaling.Preview.Resampler);
                pane.Assign(*cached);
            } else {
                const TPoint screen = ScreenSize();
                TBusyNotice busy(host_.BusyReport(),
                                 item->Width > screen.X || item->Height > screen.Y || item->Size > kSlowFileSize);
                bool ok = false;
                int w = 0, h = 0;
                if (item->Width > 0 && item->Height > 0) {
                    w = std::min(screen.X, item->Width);
                    h = std::min(screen.Y, item->Height);
                    ok = LoadImageFitted(item->FileName, previewBitmap_, static_cast<TImageItem*>(nullptr),
                                         settings_.Scaling.Down.Resampler, w, h, item->Width, item->Height, false,
                                         settings_.Viewer.UseEXIFRotation);
                } else {
                    w = screen.X;
                    h = screen.Y;
                    ok = LoadImageFitted(item->FileName, previewBitmap_, item, settings_.Scaling.Down.Resampler, w, h,
                                         0, 0, false, settings_.Viewer.UseEXIFRotation);
                }
                if (ok && previewBitmap_) {
                    SetBitmapResampler(previewBitmap_.get(), settings_.Scaling.Preview.Resampler);
                    pane.Assign(*previewBitmap_);
                    if (TMemoryCache* cache = host_.DecodedCache())
                        cache->Add(item, previewBitmap_.get());
                } else {
                    failed = true;
                }
            }
            if (failed) {
                // Also for a GIF that cannot be played: a passing read error must not cost the
                // user the item's ratings and categories without asking.
                const QString text =
                    (IsFile(item->FileName) ? QStringLiteral("An error occurred trying to load the selected image.")
                                            : QStringLiteral("The selected file could not be found.\r\n"
                                                             "It could have been renamed or moved.")) +
                    QStringLiteral("\r\nRemove it from database?");
                target->Refresh();
                const QString asked = item->FileName;
                const int askedID = item->ImageID;
                const TMsgResult answer =
                    host_.AskUser(QStringLiteral("Load error: ") + asked, text, TMsgIcon::Warning, mbYesNoCancel);
                // The box runs its own event loop: the item may have left the view meanwhile, been
                // renamed by the folder watch, or its memory may now hold another item.
                if (answer == TMsgResult::Yes && host_.HoldsItem(item) && item->FileName == asked &&
                    item->ImageID == askedID) {
                    try {
                        host_.DropFromCatalogue(item);
                    } catch (const std::exception&) {
                        host_.NoteFailure(TError::FromCurrentException(
                            QStringLiteral("Removing the image from the catalogue failed")));
                    }
                }
            }
        }
    }
    target->Refresh();
}

void TPreviewLoader::ViewerLoad(TImageItem* Item, bool UseCache)
{
    if (!Item || settings_.Acceleration.Enabled) {
        host_.ItemShownInViewer(Item);
        return;
    }
    IImageTarget* target = TargetOf(viewerTarget_, viewerImage_);
    if (!target)
        return;
    TPoint screen = ScreenSize();
    if (screen.X <= 0 || screen.Y <= 0)
        screen = target->ClientSize();
    const int sw = screen.X, sh = screen.Y;
    TBitmap32& view = target->Bitmap();
    if (view.Width() != sw || view.Height() != sh)
        view.SetSize(sw, sh);
    auto clear = [&] { view.Clear(settings_.Viewer.ImageBackground); };

    // The memory cache holds images as they were displayed.
    TMemoryCache* cache = host_.DecodedCache();
    TBitmap32* cached = nullptr;
    if (UseCache && !Item->Animated && cache && cache->Get(Item, cached) && cached) {
        clear();
        view.Draw(sw / 2 - cached->Width() / 2, sh / 2 - cached->Height() / 2, *cached);
        target->Invalidate();
        host_.ItemShownInViewer(Item);
        return;
    }

    // The thumbnail as a placeholder while decoding.
    if (!Item->HasThumbnail() && Item->ImageID != 0)
        host_.ReadThumbnail(*Item);
    if (Item->HasThumbnail()) {
        clear();
        int w = Item->Width, h = Item->Height;
        TBitmap32 copy;
        const TBitmap32* thumb = Item->Thumbnail.get();
        if (!Item->Animated && settings_.Tablet.AutoRotate) {
            copy.Assign(*thumb);
            AutoRotate(copy, w, h);
            thumb = &copy;
        }
        const int scale =
            Item->Animated ? settings_.Scaling.Doubling.MaxScaleAnim : settings_.Scaling.Doubling.MaxScale;
        TRect dest;
        if (scale > 1) {
            dest = Centred(FitSize(TPoint{w, h}, screen, scale), screen);
        } else {
            const TRect at = Centred(TPoint{w, h}, screen);
            dest = TRect{at.Left, at.Top, at.Left + thumb->Width(), at.Top + thumb->Height()};
        }
        TBitmap32 source;
        source.Assign(*thumb);
        SetBitmapResampler(&source, kLinear);
        view.StretchDraw(dest, source);
        target->Refresh();
    }
    if (Item->Format == ifUnknown)
        Item->Format = DetectImageType(Item->FileName, Item->ExtensionMatches);

    TTimeMeasure watch;
    InitTimeMeasure(watch);
    std::unique_ptr<TBitmap32> bitmap;
    bool scaledJpeg = false;
    int orientation = -1;
    if (Item->Format == ifJPEG) {
        TPoint want{Item->Width, Item->Height};
        if (want.X <= 0 || want.Y <= 0)
            want = screen;
        else if (want.X > sw || want.Y > sh)
            want = FitSize(want, screen, 0);
        StartTimeMeasure(watch);
        int w = want.X, h = want.Y;
        if (!LoadJpegScaledFile(bitmap, Item->FileName, w, h, Item->Width, Item->Height,
                                settings_.Scaling.Down.MinPercentage))
            bitmap.reset();
        if (bitmap && settings_.Viewer.UseEXIFRotation)
            orientation = ApplyExifOrientation(Item->FileName, bitmap.get());
        scaledJpeg = true;
        clear();
    } else if (Item->Animated && Item->Format == ifGIF) {
        clear();
        FreeGif();
        try {
            gif_ = std::make_unique<TAniGIF32>(Item->FileName);
        } catch (const std::exception&) {
            // Reported like any other picture that cannot be read.
            gif_.reset();
            host_.NoteFailure(TError::FromCurrentException(QStringLiteral("The animation could not be played")));
        }
        if (gif_) {
            const TPoint size{gif_->Image().Width(), gif_->Image().Height()};
            const TRect rect = Centred(FitSize(size, screen, settings_.Scaling.Doubling.MaxScaleAnim), screen);
            gif_->OnFrame = [this](TAniGIF32* Sender) { OnGifFrame(Sender); };
            gif_->Play(&view, rect, settings_.Scaling.Doubling.Resampler);
            return;
        }
    } else {
        StartTimeMeasure(watch);
        try {
            bitmap = LoadImageFile(Item->FileName, Item->Format);
        } catch (const std::exception&) {
            // The placeholder stays on screen; the cause is kept and logged.
            host_.NoteFailure(
                TError::FromCurrentException(QStringLiteral("Failed to load ") + Item->Name + QStringLiteral("!")));
            return;
        }
    }

    if (!bitmap || bitmap->Empty()) {
        lastViewerDecodeMs_ = Item->Format == ifGIF ? 0 : StopTimeMeasure(watch);
        TError error{QStringLiteral("Failed to load ") + Item->Name + QStringLiteral("!"), {}, {}};
        host_.ReportError(std::move(error), TMsgIcon::None);
        view.Clear(kFailedRed);
        target->Refresh();
        return;
    }

    // A DCT-scaled decode is smaller than the picture: the item keeps its real size.
    if (!scaledJpeg || Item->Width <= 0 || Item->Height <= 0) {
        TPoint size{bitmap->Width(), bitmap->Height()};
        if (scaledJpeg && GetJpegSize(Item->FileName, size) && orientation >= 5 && orientation <= 8)
            std::swap(size.X, size.Y);
        Item->Width = size.X;
        Item->Height = size.Y;
    }
    int bw = bitmap->Width(), bh = bitmap->Height();
    AutoRotate(*bitmap, bw, bh);
    clear();

    TRect dest;
    if (bw > sw || bh > sh) {
        dest = Centred(FitSize(TPoint{bw, bh}, screen, 0), screen);
        SetBitmapResampler(bitmap.get(), settings_.Scaling.Down.Resampler);
    } else {
        if (settings_.Scaling.Doubling.Resampler != 0)
            SetBitmapResampler(bitmap.get(), settings_.Scaling.Doubling.Resampler);
        if (settings_.Scaling.Doubling.MaxScale > 1)
            dest = Centred(FitSize(TPoint{bw, bh}, screen, settings_.Scaling.Doubling.MaxScale), screen);
        else
            dest = Centred(TPoint{bw, bh}, screen);
    }
    view.StretchDraw(dest, *bitmap);
    lastViewerDecodeMs_ = StopTimeMeasure(watch);

    if (!Item->Animated && lastViewerDecodeMs_ > cacheAboveMs_ && cache && !cache->Find(Item)) {
        // Kept exactly as displayed (clipped to the screen).
        const TRect shownRect{std::max(dest.Left, 0), std::max(dest.Top, 0), std::min(dest.Right, sw),
                              std::min(dest.Bottom, sh)};
        if (!shownRect.IsEmpty()) {
            TBitmap32 copy(shownRect.Width(), shownRect.Height());
            copy.BlockTransfer(0, 0, view, shownRect, TDrawMode::dmOpaque);
            cache->Add(Item, &copy);
        }
    }
    bitmap.reset();
    target->Invalidate();
    host_.ItemShownInViewer(Item);
}

int TPreviewLoader::AutoRotate(TBitmap32& Bitmap, int& Width, int& Height)
{
    if (!settings_.Tablet.AutoRotate)
        return 0;
    const TPoint screen = ScreenSize();
    bool fits = screen.X >= Width && screen.Y >= Height;
    // An image that fits unturned stays unturned.
    if (fits && !lastAutoRotated_)
        return 0;
    // A series of turned images stays turned while they fit turned.
    if (fits)
        fits = screen.X >= Height && screen.Y >= Width;
    const bool landscape = screen.X > screen.Y;
    const bool portrait = screen.Y > screen.X;
    const bool turn = (landscape && Width <= Height) || (portrait && Width >= Height) || (fits && lastAutoRotated_);
    if (!turn) {
        lastAutoRotated_ = false;
        return 0;
    }
    if (settings_.Tablet.RotateRight)
        Bitmap.Rotate90();
    else
        Bitmap.Rotate270();
    lastAutoRotated_ = true;
    std::swap(Width, Height);
    return settings_.Tablet.RotateRight ? 1 : -1;
}

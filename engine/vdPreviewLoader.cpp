// TPreviewLoader: showing the focused image in the preview pane and in the viewer, the GIF
// player, and the screen-turn rule.
#include "vdPreviewLoader.h"

#include "GifPlayback.h"
#include "TBitmap32.h"
#include "TimeMeasurer.h"
#include "FileQueries.h"
#include "ImageFiles.h"
#include "FittedLoading.h"
#include "vdImageTarget.h"
#include "vdMemoryCache.h"
#include "vdScreen.h"
#include "vdBusyNotice.h"
#include "vdImageItem.h"
#include "vdPreviewHost.h"
#include "vdFailedDecodes.h"
#include "ConfigurationManager.h"

#include <QDebug>
#include <QObject>

#include <algorithm>
#include <chrono>
#include <thread>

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

// How long a file that changed during its decode is watched for holding still: a look every
// kSteadyPollMs, at most kSteadyWaitMs before it is decoded again all the same.
constexpr int kSteadyPollMs = 50;
constexpr int kSteadyWaitMs = 3000;

// A file written less than kFreshMs ago may still be in its writer's hands (a copy that waits on a
// slow source, a program that writes in parts): a failed decode of it waits that long for more.
constexpr int64_t kFreshMs = 3000;

// The file's stamp now; an unreadable one (a file gone) is the empty stamp.
TFileStamp StampNow(const QString& FileName)
{
    TFileStamp stamp;
    if (!ReadFileStamp(FileName, stamp))
        stamp = TFileStamp{};
    return stamp;
}

// Waits until FileName keeps the same stamp over one look (Stamp becomes it), or until the cap.
// False when the request was superseded meanwhile.
bool WaitUntilSteady(const QString& FileName, TFileStamp& Stamp, const std::function<bool()>& Superseded)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSteadyWaitMs);
    for (;;) {
        // Slices short enough to leave at once for a newer request.
        for (int ms = 0; ms < kSteadyPollMs; ms += 10) {
            if (Superseded && Superseded())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const TFileStamp now = StampNow(FileName);
        if (now == Stamp || std::chrono::steady_clock::now() >= until) {
            Stamp = now;
            return true;
        }
        Stamp = now;
    }
}

// How long ago Stamp's file was last written, in milliseconds (negative for a time ahead of the
// clock).
int64_t AgeMs(const TFileStamp& Stamp)
{
    using namespace std::chrono;
    const int64_t nowNs = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    return (nowNs - Stamp.ModifiedNs) / 1000000;
}

// Waits while FileName, unchanged since Stamp, was written less than kFreshMs ago (at most that
// long); when it changes meanwhile, until it holds still (Stamp becomes it). False when the
// request was superseded meanwhile.
bool WaitWhileFresh(const QString& FileName, TFileStamp& Stamp, const std::function<bool()>& Superseded)
{
    if (Stamp.Size < 0)
        return true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFreshMs);
    while (AgeMs(Stamp) < kFreshMs && std::chrono::steady_clock::now() < until) {
        for (int ms = 0; ms < kSteadyPollMs; ms += 10) {
            if (Superseded && Superseded())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (const TFileStamp now = StampNow(FileName); !(now == Stamp)) {
            Stamp = now;
            return WaitUntilSteady(FileName, Stamp, Superseded);
        }
    }
    return true;
}

// DecodeForShow, done again when it failed on a file that changed between the decode's start and
// its end, or that its writer goes on with shortly after, up to TPreviewLoader::MaxDecodes times.
// Hook runs after each decode.
TLoadedImage DecodeSteady(const TImageLoadRequest& R, const std::function<bool()>& Superseded,
                          const TPreviewLoader::TDecodedHook& Hook)
{
    TFileStamp before = StampNow(R.FileName);
    for (int decodes = 1;; ++decodes) {
        TLoadedImage result = DecodeForShow(R, Superseded);
        if (Hook)
            Hook(R.FileName);
        if (result.State == TImageLoadState::Loaded || decodes >= TPreviewLoader::MaxDecodes ||
            (Superseded && Superseded()))
            return result;
        TFileStamp after = StampNow(R.FileName);
        if (after == before) {
            // The file as it was all along: its damage is its own, unless it was written just now
            // and its writer goes on with it.
            if (!WaitWhileFresh(R.FileName, after, Superseded) || after == before)
                return result;
        } else if (!WaitUntilSteady(R.FileName, after, Superseded)) {
            return result;
        }
        before = after;
    }
}

} // namespace

TPreviewLoader::TPreviewLoader(IPreviewHost& Host, const TCoreSettings& Settings) : host_(Host), settings_(Settings) {}

TPreviewLoader::~TPreviewLoader() = default;

void TPreviewLoader::CreateMemCache(int64_t MaxBytes) { memCache_ = std::make_unique<TMemoryCache>(MaxBytes); }

void TPreviewLoader::FreeMemCache() { memCache_.reset(); }

void TPreviewLoader::FreePreviewBitmap()
{
    CancelLoad();
    previewBitmap_.reset();
}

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

void TPreviewLoader::StartLoad(TImageLoadRequest R, TImageLoader::TDone Done)
{
    loader_.Run(
        [R = std::move(R), Hook = decodedHook_](const std::function<bool()>& Superseded) {
            return DecodeSteady(R, Superseded, Hook);
        },
        std::move(Done));
}

void TPreviewLoader::CancelLoad()
{
    loader_.Cancel();
    SetBusy(false);
}

void TPreviewLoader::SetBusy(bool Busy)
{
    if (busy_ == Busy)
        return;
    busy_ = Busy;
    if (const auto& report = host_.BusyReport())
        report(Busy);
}

TAutoTurn TPreviewLoader::AutoTurnNow() const
{
    TAutoTurn t;
    t.Enabled = settings_.Tablet.AutoRotate;
    t.RotateRight = settings_.Tablet.RotateRight;
    t.LastTurned = lastAutoRotated_;
    t.Screen = ScreenSize();
    return t;
}

void TPreviewLoader::PreviewLoad(bool Show)
{
    if (host_.InViewerMode())
        return;
    IImageTarget* target = TargetOf(previewTarget_, previewView_);
    if (!target)
        return;
    // Whatever was being decoded is for an earlier focus.
    CancelLoad();
    TBitmap32& pane = target->Bitmap();
    pane.Clear(settings_.Viewer.PreviewBackground);

    TImageItem* item = host_.PreviewItem();
    // A catalogued item's thumbnail is read lazily by the grid; the pane reads it itself.
    if (item && !item->HasThumbnail() && item->ImageID != 0)
        host_.ReadThumbnail(*item);
    if (item && item->HasThumbnail()) {
        host_.ShowCell(item);
        if (Show) {
            if (item->Width > 0 && item->Height > 0) {
                // The thumbnail first, so the pane is never empty while decoding.
                SetBitmapResampler(item->Thumbnail.get(), kLinear);
                pane.Assign(*item->Thumbnail);
            }
            TBitmap32* cached = nullptr;
            if (TMemoryCache* cache = memCache_.get()) {
                // A whole picture is decoded fitted instead of copied at full size.
                if (TDecodedMemoryCacheItem* e = cache->Find(item); e && e->Kind != TCachedImageKind::Whole)
                    cached = e->Bitmap.get();
            }
            if (item->Animated && item->Format == ifGIF) {
                FreeGif();
                // Read and decoded on the worker, played when it comes back; the thumbnail stays
                // on show meanwhile.
                TImageLoadRequest r;
                r.FileName = item->FileName;
                r.Format = ifGIF;
                r.Kind = TImageLoadKind::Animation;
                const QString file = item->FileName;
                StartLoad(std::move(r), [this, item, file](TLoadedImage& Result) {
                    PreviewAnimationDecoded(item, file, Result);
                });
                SetBusy(item->Size > kSlowFileSize);
            } else if (cached) {
                pane.Assign(*cached);
                SetBitmapResampler(&pane, settings_.Scaling.Preview.Resampler);
            } else {
                // Decoded on the worker, fitted to the smaller of the screen and the picture;
                // the thumbnail stays on show meanwhile.
                const TPoint screen = ScreenSize();
                TImageLoadRequest r;
                r.FileName = item->FileName;
                r.Format = item->Format;
                r.Kind = TImageLoadKind::Fitted;
                r.DownResampler = settings_.Scaling.Down.Resampler;
                r.ExifRotation = settings_.Viewer.UseEXIFRotation;
                if (item->Width > 0 && item->Height > 0) {
                    r.Box = {std::min(screen.X, item->Width), std::min(screen.Y, item->Height)};
                    r.KnownSize = {item->Width, item->Height};
                } else {
                    r.Box = screen;
                }
                const QString file = item->FileName;
                StartLoad(std::move(r), [this, item, file](TLoadedImage& Result) {
                    PreviewDecoded(item, file, Result);
                });
                SetBusy(item->Width > screen.X || item->Height > screen.Y || item->Size > kSlowFileSize);
            }
        }
    }
    target->Refresh();
}

void TPreviewLoader::PreviewDecoded(TImageItem* Item, const QString& FileName, TLoadedImage& Result)
{
    SetBusy(false);
    // Only for the item still focused, under the name it was asked for, outside the viewer.
    if (host_.InViewerMode() || host_.PreviewItem() != Item || !host_.HoldsItem(Item) || Item->FileName != FileName)
        return;
    IImageTarget* target = TargetOf(previewTarget_, previewView_);
    if (!target)
        return;
    if (Result.State != TImageLoadState::Loaded || !Result.Bitmap) {
        host_.NoteFailure(TError{QStringLiteral("Failed to load ") + Item->Name, Result.ErrorText, {}});
        AskToDrop(Item, Result.ErrorText);
        target->Refresh();
        return;
    }
    if (Item->Width <= 0 || Item->Height <= 0) {
        // What the decode learnt of a file the catalogue did not know yet.
        Item->Format = Result.Format;
        Item->Animated = Result.Animated;
        Item->ExtensionMatches = Result.ExtensionMatches;
        Item->Width = Result.Width;
        Item->Height = Result.Height;
    }
    previewBitmap_ = std::move(Result.Bitmap);
    SetBitmapResampler(previewBitmap_.get(), settings_.Scaling.Preview.Resampler);
    TBitmap32& pane = target->Bitmap();
    pane.Assign(*previewBitmap_);
    if (TMemoryCache* cache = memCache_.get())
        cache->AddShared(Item, previewBitmap_, TCachedImageKind::Fitted);
    target->Refresh();
}

void TPreviewLoader::PreviewAnimationDecoded(TImageItem* Item, const QString& FileName, TLoadedImage& Result)
{
    SetBusy(false);
    if (host_.InViewerMode() || host_.PreviewItem() != Item || !host_.HoldsItem(Item) || Item->FileName != FileName)
        return;
    IImageTarget* target = TargetOf(previewTarget_, previewView_);
    if (!target)
        return;
    if (Result.State != TImageLoadState::Loaded || !Result.Animation) {
        host_.NoteFailure(TError{QStringLiteral("The animation could not be played"), Result.ErrorText, {}});
        // Also for a GIF that cannot be played: a passing read error must not cost the user the
        // item's ratings and categories without asking.
        target->Refresh();
        AskToDrop(Item, Result.ErrorText);
        return;
    }
    FreeGif();
    gif_ = std::make_unique<TAniGIF32>(std::move(Result.Animation));
    const TPoint box = target->ClientSize();
    if (box.X > 0 && box.Y > 0) {
        TBitmap32& pane = target->Bitmap();
        pane.SetSize(box.X, box.Y);
        pane.Clear(settings_.Viewer.PreviewBackground);
        TPoint size{Item->Width, Item->Height};
        if (size.X <= 0 || size.Y <= 0)
            size = {gif_->Image().Width(), gif_->Image().Height()};
        if (size.X > box.X || size.Y > box.Y)
            size = FitSize(size, box, 1);
        gif_->Play(&pane, Centred(size, box), kLinear);
    }
    target->Refresh();
}

void TPreviewLoader::AskToDrop(TImageItem* Item, const QString& Cause)
{
    // A file that is there says what the decoder found in it.
    const bool there = IsFile(Item->FileName);
    // Its whole folder went while it was decoded: the view empties, nothing is asked.
    if (!there && host_.OpenFolderGone(*Item))
        return;
    const QString text =
        (there ? QStringLiteral("An error occurred trying to load the selected image.") +
                     (Cause.isEmpty() ? QString() : QStringLiteral("\r\n") + Cause)
               : QStringLiteral("The selected file could not be found.\r\n"
                                "It could have been renamed or moved.")) +
        QStringLiteral("\r\nRemove it from database?");
    const QString asked = Item->FileName;
    const int askedID = Item->ImageID;
    const TFileStamp askedStamp = StampNow(asked);
    const TMsgResult answer =
        host_.AskUser(QStringLiteral("Load error: ") + asked, text, TMsgIcon::Warning, mbYesNoCancel);
    // The file was written while the box was open (its writer had paused half-way): the answer
    // was about bytes that are gone. The picture it is now is decoded instead.
    if (const TFileStamp now = StampNow(asked); there && now.Size >= 0 && !(now == askedStamp)) {
        if (!host_.InViewerMode() && host_.PreviewItem() == Item && host_.HoldsItem(Item) && Item->FileName == asked)
            PreviewLoad(true);
        return;
    }
    // The box runs its own event loop: the item may have left the view meanwhile, been
    // renamed by the folder watch, or its memory may now hold another item.
    if (answer == TMsgResult::Yes && host_.HoldsItem(Item) && Item->FileName == asked && Item->ImageID == askedID) {
        try {
            host_.DropFromCatalogue(Item);
        } catch (const std::exception&) {
            host_.NoteFailure(
                TError::FromCurrentException(QStringLiteral("Removing the image from the catalogue failed")));
        }
    }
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
    // Whatever was being decoded is for an earlier item.
    CancelLoad();
    TPoint screen = ScreenSize();
    if (screen.X <= 0 || screen.Y <= 0)
        screen = target->ClientSize();
    const int sw = screen.X, sh = screen.Y;
    TBitmap32& view = target->Bitmap();
    if (view.Width() != sw || view.Height() != sh)
        view.SetSize(sw, sh);
    auto clear = [&] { view.Clear(settings_.Viewer.ImageBackground); };

    // The memory cache serves a picture kept as displayed on a screen of this size; a fitted
    // or whole copy is not what this screen shows.
    TMemoryCache* cache = memCache_.get();
    if (UseCache && !Item->Animated && cache) {
        const TDecodedMemoryCacheItem* e = cache->Find(Item);
        if (e && e->Kind == TCachedImageKind::Displayed && e->ShownOn.X == sw && e->ShownOn.Y == sh) {
            const TBitmap32* cached = cache->Use(Item)->Bitmap.get();
            clear();
            view.Draw(sw / 2 - cached->Width() / 2, sh / 2 - cached->Height() / 2, *cached);
            target->Invalidate();
            host_.ItemShownInViewer(Item);
            return;
        }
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

    if (Item->Animated && Item->Format == ifGIF) {
        // Read and decoded on the worker; the thumbnail shows until the player starts.
        FreeGif();
        TImageLoadRequest r;
        r.FileName = Item->FileName;
        r.Format = ifGIF;
        r.Kind = TImageLoadKind::Animation;
        const QString file = Item->FileName;
        StartLoad(std::move(r), [this, Item, file, screen](TLoadedImage& Result) {
            ViewerAnimationDecoded(Item, file, screen, Result);
        });
        return;
    }

    // Decoded, turned and fitted to the screen on the worker; drawn when it comes back.
    TImageLoadRequest r;
    r.FileName = Item->FileName;
    r.Format = Item->Format;
    r.Kind = TImageLoadKind::Screen;
    r.Box = screen;
    r.KnownSize = {Item->Width, Item->Height};
    r.DownResampler = settings_.Scaling.Down.Resampler;
    r.UpResampler = settings_.Scaling.Doubling.Resampler;
    r.MaxScale = settings_.Scaling.Doubling.MaxScale;
    r.MinPercentage = settings_.Scaling.Down.MinPercentage;
    r.ExifRotation = settings_.Viewer.UseEXIFRotation;
    r.AutoTurn = AutoTurnNow();
    r.Background = settings_.Viewer.ImageBackground;
    const QString file = Item->FileName;
    StartLoad(std::move(r), [this, Item, file](TLoadedImage& Result) { ViewerDecoded(Item, file, Result); });
}

void TPreviewLoader::ViewerDecoded(TImageItem* Item, const QString& FileName, TLoadedImage& Result)
{
    // Only for the item still on show, under the name it was asked for.
    if (!host_.InViewerMode() || host_.PreviewItem() != Item || !host_.HoldsItem(Item) || Item->FileName != FileName)
        return;
    IImageTarget* target = TargetOf(viewerTarget_, viewerImage_);
    if (!target)
        return;
    TBitmap32& view = target->Bitmap();
    TTimeMeasure watch;
    InitTimeMeasure(watch);
    StartTimeMeasure(watch);
    if (Item->Format == ifUnknown && Result.Format != ifUnknown) {
        Item->Format = Result.Format;
        Item->ExtensionMatches = Result.ExtensionMatches;
    }
    if (Result.State != TImageLoadState::Loaded || !Result.Bitmap) {
        lastViewerDecodeMs_ = Result.DecodeMs;
        TError error{QStringLiteral("Failed to load ") + Item->Name + QStringLiteral("!"), Result.ErrorText, {}};
        host_.ReportError(std::move(error), TMsgIcon::None);
        view.Clear(kFailedRed);
        target->Refresh();
        return;
    }
    // A DCT-scaled decode is smaller than the picture: the item keeps its real size.
    if (Result.Format != ifJPEG || Item->Width <= 0 || Item->Height <= 0) {
        Item->Width = Result.Width;
        Item->Height = Result.Height;
    }
    if (settings_.Tablet.AutoRotate)
        lastAutoRotated_ = Result.Turned != 0;
    const TPoint screen{view.Width(), view.Height()};
    view.Clear(settings_.Viewer.ImageBackground);
    const TRect dest = Result.Dest;
    view.Draw(dest.Left, dest.Top, *Result.Bitmap);
    lastViewerDecodeMs_ = Result.DecodeMs + StopTimeMeasure(watch);

    TMemoryCache* cache = memCache_.get();
    if (!Item->Animated && lastViewerDecodeMs_ > cacheAboveMs_ && cache && !cache->Find(Item)) {
        // Kept exactly as displayed (clipped to the screen).
        const TRect shownRect{std::max(dest.Left, 0), std::max(dest.Top, 0), std::min(dest.Right, screen.X),
                              std::min(dest.Bottom, screen.Y)};
        if (!shownRect.IsEmpty()) {
            if (shownRect.Width() == Result.Bitmap->Width() && shownRect.Height() == Result.Bitmap->Height()) {
                cache->AddShared(Item, std::move(Result.Bitmap), TCachedImageKind::Displayed, screen);
            } else {
                auto copy = std::make_shared<TBitmap32>(shownRect.Width(), shownRect.Height());
                copy->BlockTransfer(0, 0, view, shownRect, TDrawMode::dmOpaque);
                cache->AddShared(Item, std::move(copy), TCachedImageKind::Displayed, screen);
            }
        }
    }
    target->Invalidate();
    host_.ItemShownInViewer(Item);
}

void TPreviewLoader::ViewerAnimationDecoded(TImageItem* Item, const QString& FileName, TPoint Screen,
                                            TLoadedImage& Result)
{
    if (!host_.InViewerMode() || host_.PreviewItem() != Item || !host_.HoldsItem(Item) || Item->FileName != FileName)
        return;
    IImageTarget* target = TargetOf(viewerTarget_, viewerImage_);
    if (!target)
        return;
    TBitmap32& view = target->Bitmap();
    if (Result.State != TImageLoadState::Loaded || !Result.Animation) {
        // Reported like any other picture that cannot be read.
        host_.NoteFailure(TError{QStringLiteral("The animation could not be played"), Result.ErrorText, {}});
        view.Clear(kFailedRed);
        target->Refresh();
        return;
    }
    view.Clear(settings_.Viewer.ImageBackground);
    FreeGif();
    gif_ = std::make_unique<TAniGIF32>(std::move(Result.Animation));
    const TPoint size{gif_->Image().Width(), gif_->Image().Height()};
    const TRect rect = Centred(FitSize(size, Screen, settings_.Scaling.Doubling.MaxScaleAnim), Screen);
    gif_->OnFrame = [this](TAniGIF32* Sender) { OnGifFrame(Sender); };
    gif_->Play(&view, rect, settings_.Scaling.Doubling.Resampler);
}

void TPreviewLoader::LoadAnimation(const TImageItem* Item, TWholeShown Shown)
{
    CancelLoad();
    if (!Item)
        return;
    TImageLoadRequest r;
    r.FileName = Item->FileName;
    r.Format = ifGIF;
    r.Kind = TImageLoadKind::Animation;
    const QString file = Item->FileName;
    StartLoad(std::move(r), [this, Item, file, Shown = std::move(Shown)](TLoadedImage& Result) {
        if (!host_.InViewerMode() || host_.PreviewItem() != Item || !host_.HoldsItem(Item) ||
            Item->FileName != file)
            return;
        if (Result.State != TImageLoadState::Loaded)
            host_.NoteFailure(TError{QStringLiteral("The animation could not be played"), Result.ErrorText, {}});
        if (Shown)
            Shown(Item, Result);
    });
}

std::shared_ptr<TBitmap32> TPreviewLoader::LoadWhole(const TImageItem* Item, TColor32 Background,
                                                     const TBitmap32*& Placeholder, TWholeShown Shown)
{
    Placeholder = nullptr;
    CancelLoad();
    if (!Item)
        return nullptr;
    TMemoryCache* cache = memCache_.get();
    if (cache && !Item->Animated) {
        if (TDecodedMemoryCacheItem* e = cache->Use(Item)) {
            if (e->Kind == TCachedImageKind::Whole)
                return e->Bitmap;
            // A reduced copy serves while the whole picture is decoded.
            Placeholder = e->Bitmap.get();
        }
    }
    if (!Placeholder) {
        if (!Item->HasThumbnail() && Item->ImageID != 0)
            host_.ReadThumbnail(*Item);
        if (Item->HasThumbnail())
            Placeholder = Item->Thumbnail.get();
    }
    TImageLoadRequest r;
    r.FileName = Item->FileName;
    r.Format = Item->Format;
    r.Kind = TImageLoadKind::Whole;
    r.ExifRotation = settings_.Viewer.UseEXIFRotation;
    r.AutoTurn = AutoTurnNow();
    r.Background = Background;
    const QString file = Item->FileName;
    StartLoad(std::move(r), [this, Item, file, Shown = std::move(Shown)](TLoadedImage& Result) {
        if (!host_.InViewerMode() || host_.PreviewItem() != Item || !host_.HoldsItem(Item) ||
            Item->FileName != file)
            return;
        if (settings_.Tablet.AutoRotate)
            lastAutoRotated_ = Result.Turned != 0;
        if (Result.State == TImageLoadState::Loaded && Result.Bitmap && !Item->Animated) {
            if (TMemoryCache* c = memCache_.get()) {
                // The whole picture takes the place of a reduced copy; shared, not copied.
                c->Remove(Item);
                c->AddShared(Item, Result.Bitmap, TCachedImageKind::Whole);
            }
        }
        if (Result.State != TImageLoadState::Loaded)
            host_.NoteFailure(TError{QStringLiteral("Failed to load ") + Item->Name, Result.ErrorText, {}});
        if (Shown)
            Shown(Item, Result);
    });
    return nullptr;
}

int TPreviewLoader::AutoRotate(TBitmap32& Bitmap, int& Width, int& Height)
{
    if (!settings_.Tablet.AutoRotate)
        return 0;
    const int turn = TurnForScreen(AutoTurnNow(), Width, Height);
    lastAutoRotated_ = turn != 0;
    if (turn == 0)
        return 0;
    if (turn > 0)
        Bitmap.Rotate90();
    else
        Bitmap.Rotate270();
    std::swap(Width, Height);
    return turn;
}

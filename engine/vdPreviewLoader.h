// TPreviewLoader: shows the focused image in the preview pane and in the viewer (the thumbnail
// first, then the memory cache, a playing GIF or a decode), owns the one GIF player of the two
// (its file read and decoded on the worker, its frames composed and timed on the GUI thread),
// the memory cache (consulted and filled here only) and the image loader whose worker decodes
// for both, and turns pictures
// to the screen (Tablet.AutoRotate). The core owns it and gives it what it needs through
// IPreviewHost.
//
// A decode that fails on a file whose size or time changed while it was read (a file written in
// place meanwhile) is done again once the file holds still, a few times at most: only a file that
// is still damaged is called unreadable, and asked about.
//
// Threads: GUI thread only. Decodes run on the image loader's worker (vdImageLoader.h); their
// results are shown from the GUI thread's event loop, after the call that asked for them
// returned, and only while their item is still the one to show.
#pragma once
#include "TRect.h"
#include "vdImageLoader.h"

#include <functional>
#include <memory>

class IImageTarget;
class IPreviewHost;
class IScreen;
class QObject;
class TAniGIF32;
class TBitmap32;
class TImageItem;
class TMemoryCache;
class QString;
struct TCoreSettings;

class TPreviewLoader {
public:
    // Settings are the core's, read at each load.
    TPreviewLoader(IPreviewHost& Host, const TCoreSettings& Settings);
    ~TPreviewLoader();
    TPreviewLoader(const TPreviewLoader&) = delete;
    TPreviewLoader& operator=(const TPreviewLoader&) = delete;

    // Where the focused image is drawn: PreviewTarget / ViewerTarget when set, else PreviewView /
    // ViewerImage when that control implements IImageTarget (vdImageTarget.h). A target must
    // outlive its use: the GIF player keeps drawing into it, so FreeGif before it goes.
    IImageTarget* PreviewTarget() const { return previewTarget_; }
    IImageTarget* ViewerTarget() const { return viewerTarget_; }
    void SetPreviewTarget(IImageTarget* Target) { previewTarget_ = Target; }
    void SetViewerTarget(IImageTarget* Target) { viewerTarget_ = Target; }
    // The preview pane's control (given to the core's Init) and the viewer's image control (given
    // by EnterViewerMode, null outside the viewer).
    QObject* PreviewView() const { return previewView_; }
    QObject* ViewerImage() const { return viewerImage_; }
    void SetPreviewView(QObject* View) { previewView_ = View; }
    void SetViewerImage(QObject* View) { viewerImage_ = View; }

    // The screen the viewer fills (vdScreen.h); null is the primary screen.
    void SetScreen(IScreen* Screen) { screen_ = Screen; }
    // The screen size from that screen.
    TPoint ScreenSize() const;

    // Shows the focused item in the preview target: the thumbnail at once, then the memory cache's
    // copy, a playing GIF, or a fitted decode shown when the worker delivers it. A failed decode
    // asks whether to drop the item. Nothing in viewer mode or without a target.
    void PreviewLoad(bool Show);
    // Shows Item in the viewer target at screen size (DCT-scaled JPEG, EXIF orientation,
    // auto-rotation, integer enlargement): a copy the memory cache kept as displayed on this
    // screen at once, else the thumbnail at once and the decode when the worker delivers it;
    // UseCache allows the memory cache. The focus is the core's: call TVireldo::ViewerLoad,
    // which moves it to Item first.
    void ViewerLoad(TImageItem* Item, bool UseCache);

    // The canvas viewer's picture of Item: its whole picture, every pixel opaque (transparent
    // ones on Background), turned upright and to the screen. The memory cache's whole copy is
    // returned at once; else a decode starts (Shown runs on the GUI thread when it ends, unless
    // another load came first) and null is returned, with Placeholder set to what may be shown
    // meanwhile (a reduced copy from the cache or the thumbnail; null when there is none).
    using TWholeShown = std::function<void(const TImageItem* Item, TLoadedImage& Result)>;
    std::shared_ptr<TBitmap32> LoadWhole(const TImageItem* Item, TColor32 Background, const TBitmap32*& Placeholder,
                                         TWholeShown Shown);

    // The canvas viewer's animated GIF: the file is read and its frames decoded on the worker;
    // Shown runs on the GUI thread with the decoded file in Result.Animation (or Failed with the
    // decoder's message) unless another load came first or Item is no longer on show.
    void LoadAnimation(const TImageItem* Item, TWholeShown Shown);

    // The memory cache of decoded pictures: consulted and filled by this loader only (the viewer
    // asks LoadWhole), never handing a reduced copy out as the whole picture. Made with its byte
    // limit when the core starts and freed when it shuts down; null meanwhile. Whoever frees an
    // item removes its entry.
    TMemoryCache* MemCache() const { return memCache_.get(); }
    void CreateMemCache(int64_t MaxBytes);
    void FreeMemCache();

    // The image loader of the preview and the viewer: its state (loading, loaded, failed with
    // the decoder's message) and its worker.
    TImageLoader& Loader() { return loader_; }
    const TImageLoader& Loader() const { return loader_; }
    // Cancels the decode in hand (the focus moved on to nothing).
    void CancelLoad();
    // For tests and benches: runs the event loop until the decode in hand was shown.
    bool WaitLoaded(int TimeoutMs = 60000) { return loader_.WaitIdle(TimeoutMs); }
    // Turns Bitmap a quarter to fit the screen's orientation (Tablet.AutoRotate); Width and Height
    // swap when it turns. 1 clockwise, -1 counter-clockwise, 0 not turned. A series of turned
    // pictures stays turned while they fit turned.
    int AutoRotate(TBitmap32& Bitmap, int& Width, int& Height);
    // Whether the last picture AutoRotate saw was turned.
    bool LastAutoRotated() const { return lastAutoRotated_; }
    // Ends a series of turned pictures: the next one that fits is not turned.
    void EndRotatedSeries() { lastAutoRotated_ = false; }

    // The preview's own decode; null when nothing was decoded for the focused item.
    const TBitmap32* PreviewBitmap() const { return previewBitmap_.get(); }
    // Frees it and cancels the decode in hand (nothing is focused any more).
    void FreePreviewBitmap();

    // The one GIF player of the preview and the viewer; null when none plays.
    TAniGIF32* Gif() const { return gif_.get(); }
    // The viewer's own GIF player becomes the one player (the previous one stops).
    void AdoptGif(std::unique_ptr<TAniGIF32> Player);
    // Stops and frees the GIF player.
    void FreeGif();

    // Milliseconds the last viewer decode and drawing took (the worker's decode and fitting and
    // the window's drawing).
    int LastViewerDecodeMs() const { return lastViewerDecodeMs_; }
    // Still images whose viewer decode took longer than Ms are kept in the memory cache as
    // displayed (70 ms unless changed).
    void CacheDecodesSlowerThan(int Ms) { cacheAboveMs_ = Ms; }
    int CacheAboveMs() const { return cacheAboveMs_; }

    // How often a picture that changed while it was read is decoded at most, the first time
    // included; then it is reported as it was found.
    static constexpr int MaxDecodes = 4;
    // For tests: runs on the worker after each decode of a load, before the file is looked at
    // again, so that a test can change the file at that moment without timing. Set it before
    // the load; each load keeps the hook it started with.
    using TDecodedHook = std::function<void(const QString& FileName)>;
    void SetDecodedHook(TDecodedHook Hook) { decodedHook_ = std::move(Hook); }

private:
    // Starts the decode of R on the loader's worker, again while the file changes under it.
    void StartLoad(TImageLoadRequest R, TImageLoader::TDone Done);
    // The viewer's GIF frame handler: shows the target at once.
    void OnGifFrame(TAniGIF32* Sender);
    // A preview decode came back for Item.
    void PreviewDecoded(TImageItem* Item, const QString& FileName, TLoadedImage& Result);
    // An animated GIF's decode came back for the preview / the viewer.
    void PreviewAnimationDecoded(TImageItem* Item, const QString& FileName, TLoadedImage& Result);
    void ViewerAnimationDecoded(TImageItem* Item, const QString& FileName, TPoint Screen, TLoadedImage& Result);
    // A viewer decode came back for Item.
    void ViewerDecoded(TImageItem* Item, const QString& FileName, TLoadedImage& Result);
    // Asks whether to drop an item whose picture could not be read; Cause is the loader's
    // message for it.
    void AskToDrop(TImageItem* Item, const QString& Cause);
    // Turning to the screen as the worker does it, from this loader's series.
    TAutoTurn AutoTurnNow() const;
    // The long-step report: begun while a slow decode is in hand.
    void SetBusy(bool Busy);

    IPreviewHost& host_;
    const TCoreSettings& settings_;
    IImageTarget* previewTarget_ = nullptr;
    IImageTarget* viewerTarget_ = nullptr;
    QObject* previewView_ = nullptr;
    QObject* viewerImage_ = nullptr;
    IScreen* screen_ = nullptr;
    std::shared_ptr<TBitmap32> previewBitmap_;
    std::unique_ptr<TAniGIF32> gif_;
    bool lastAutoRotated_ = false;
    int lastViewerDecodeMs_ = 0;
    int cacheAboveMs_ = 70;
    bool busy_ = false;
    TDecodedHook decodedHook_;
    std::unique_ptr<TMemoryCache> memCache_;
    // Declared last: its worker stops first, before what its results would touch.
    TImageLoader loader_;
};

// TImageLoader: decodes pictures for showing (the preview pane, the viewer, the editor's open) on
// a worker thread of its own, one request at a time. The newest request wins: a request still
// waiting is dropped when a newer one comes, and the result of one being decoded is thrown away.
// The loader has a load state, as a document has: Idle, Loading, then Loaded or Failed with the
// decoder's own message; the state and the result change on the GUI thread only.
//
// Threads: create, call and destroy on the GUI thread (it needs a Qt event loop); the Done
// function of a request runs there too, from the event loop, never inside Load. DecodeForShow
// runs on any thread.
#pragma once
#include "ImageFiles.h"
#include "TColor32.h"
#include "TRect.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

class TBitmap32;
class TGIFImage;

enum class TImageLoadState : uint8_t { Idle, Loading, Loaded, Failed };

// What the worker makes of the file.
enum class TImageLoadKind : uint8_t {
    // Shrunk into Box (never enlarged), a JPEG at the DCT scale that covers it; transparent
    // pixels on opaque black. The preview pane's decode.
    Fitted,
    // The viewer's picture on a screen of Box's size, ready to be drawn at Dest: a JPEG decoded
    // DCT-scaled to the screen, other formats whole; turned upright by EXIF (JPEG, ExifRotation),
    // turned to the screen (AutoTurn), then shrunk to fit the screen (DownResampler) or enlarged
    // by a whole multiple up to MaxScale (UpResampler, 0 keeps none), on Background.
    Screen,
    // The whole picture at its own size, turned upright by EXIF (JPEG, ExifRotation) and to the
    // screen (AutoTurn), every pixel opaque (transparent ones blended onto Background).
    Whole,
    // An animated GIF read and decoded for a player (Animation; no Bitmap): every frame, the
    // loop count and the timing, composed and played on the GUI thread.
    Animation,
};

// Turning pictures to the screen's orientation (Tablet.AutoRotate).
struct TAutoTurn {
    bool Enabled = false;
    bool RotateRight = false;
    // Whether the picture before was turned (a series stays turned while it fits turned).
    bool LastTurned = false;
    TPoint Screen{0, 0};
};

// The turn for a Width x Height picture: 1 clockwise, -1 counter-clockwise, 0 none.
[[nodiscard]] int TurnForScreen(const TAutoTurn& Turn, int Width, int Height);

struct TImageLoadRequest {
    QString FileName;
    // 0 detects it from the first bytes.
    TImageFormat Format = 0;
    TImageLoadKind Kind = TImageLoadKind::Fitted;
    // Fitted: the box; Screen: the screen; Whole: unused.
    TPoint Box{0, 0};
    // The picture's size when the caller knows it, else (0, 0).
    TPoint KnownSize{0, 0};
    TResamplerKind DownResampler = 1;
    TResamplerKind UpResampler = 0;
    int MaxScale = 1;
    // The DCT-scaling limit of the scaled JPEG decode (Screen).
    int MinPercentage = 100;
    bool ExifRotation = false;
    TAutoTurn AutoTurn;
    TColor32 Background = 0xFF000000;
};

// A request's outcome, handed to its Done function on the GUI thread.
struct TLoadedImage {
    TLoadedImage();
    ~TLoadedImage();
    TLoadedImage(TLoadedImage&&) noexcept;
    TLoadedImage& operator=(TLoadedImage&&) noexcept;

    // Loaded or Failed.
    TImageLoadState State = TImageLoadState::Failed;
    // The picture (Loaded); the Done function may keep it.
    std::shared_ptr<TBitmap32> Bitmap;
    // Animation: the decoded file (Loaded); the Done function may take it for a player.
    std::unique_ptr<TGIFImage> Animation;
    // Failed: the decoder's message, naming the file and what went wrong.
    QString ErrorText;
    // What the decode learnt of the file; Width x Height is the picture's own size (upright).
    TImageFormat Format = 0;
    bool ExtensionMatches = false;
    bool Animated = false;
    int Width = 0;
    int Height = 0;
    // Screen: where the bitmap goes on the screen (its size is the bitmap's).
    TRect Dest{0, 0, 0, 0};
    // The turn to the screen that was applied (1, -1 or 0).
    int Turned = 0;
    // The thread that decoded it and how long decoding and fitting took.
    std::thread::id DecodedOn;
    int DecodeMs = 0;
};

// The work of one request, on the calling thread. Superseded, when set, is asked between the
// steps: when it says True the work stops and the result is Failed with an empty message.
[[nodiscard]] TLoadedImage DecodeForShow(const TImageLoadRequest& Request,
                                         const std::function<bool()>& Superseded = nullptr);

class TImageLoader {
public:
    using TDone = std::function<void(TLoadedImage& Result)>;
    // A decode of the caller's own (runs on the worker): Superseded as for DecodeForShow. It must
    // not touch what lives on the GUI thread; what it makes besides the result it keeps in what
    // it shares with its Done function, which runs after it.
    using TWork = std::function<TLoadedImage(const std::function<bool()>& Superseded)>;

    TImageLoader();
    // Drops what is waiting and waits for a decode in progress to end.
    ~TImageLoader();
    TImageLoader(const TImageLoader&) = delete;
    TImageLoader& operator=(const TImageLoader&) = delete;

    // Starts loading; the state becomes Loading. Every earlier request is cancelled. Done runs
    // on the GUI thread once the decode ends, unless the request was cancelled or overtaken
    // meanwhile. The request's number.
    uint64_t Load(TImageLoadRequest Request, TDone Done);
    // The same for a decode of the caller's own (the editor's open).
    uint64_t Run(TWork Work, TDone Done);
    // Cancels the request in hand (nothing is delivered for it); the state becomes Idle.
    void Cancel();

    TImageLoadState State() const { return state_; }
    // The message of the last failed request.
    const QString& ErrorText() const { return errorText_; }
    // The number of the request in hand (or the last delivered one).
    uint64_t Current() const { return current_; }
    // The thread the decodes run on.
    std::thread::id WorkerId() const;
    // The thread that decoded the last result delivered (default before the first).
    std::thread::id LastDecodedOn() const { return lastDecodedOn_; }

    // For tests and benches: runs the event loop until nothing is loading. False on time-out.
    bool WaitIdle(int TimeoutMs = 60000);

private:
    struct TShared;
    void Deliver(uint64_t Ticket, TLoadedImage& Result);

    std::shared_ptr<TShared> shared_;
    TDone done_;
    uint64_t current_ = 0;
    TImageLoadState state_ = TImageLoadState::Idle;
    QString errorText_;
    std::thread::id lastDecodedOn_;
    std::unique_ptr<class TGuiPoster> poster_;
    std::thread thread_;
};

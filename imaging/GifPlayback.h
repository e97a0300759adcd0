// Animated GIF playback into a TBitmap32: TGIFImage holds the decoded file, TGIFRenderer32
// composes its frames (disposal, transparency, timing, loops) and TAniGIF32 is the player that
// the preview and the viewer create per file and stretch into a rectangle of their bitmap.
//
// Threads: a player lives on the GUI thread. Its one-shot QTimer fires there, and OnFrame runs
// inside that timer event (and inside Play). An OnFrame handler may free the player.
#pragma once
#include "vdError.h"
#include "GifCodec.h"
#include "TBitmap32.h"
#include "TColor32.h"
#include "TRect.h"
#include "ImageFiles.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QTimer;
class TAniGIF32;

// The decoded GIF file: every frame with its rectangle, palette, transparency, disposal and
// delay, the loop count and the colours the renderer needs.
class TGIFImage {
public:
    // Reads and decodes the file; fails for a missing, unreadable or damaged file, the reason
    // (with the file's name) as the message, and nothing is kept then.
    [[nodiscard]] TStatus LoadFromFile(const QString& FileName);
    // The same for bytes in memory.
    [[nodiscard]] TStatus LoadFromBytes(const uint8_t* Data, size_t Size);

    int Width() const { return gif_.Width; }
    int Height() const { return gif_.Height; }
    const std::vector<TGifFrame>& Frames() const { return gif_.Frames; }
    // The first looping extension's count: -1 without one, 0 for endless.
    int LoopCount() const { return loopCount_; }
    // The global colour table's entry for the background index; white when there is none.
    TColor32 BackgroundColor() const { return backgroundColor_; }
    // Some frame has a transparent colour.
    bool Transparent() const { return transparent_; }
    // The file's own timing is 100 percent; GIF files carry no other speed.
    int AnimationSpeed() const { return 100; }

private:
    // The loads themselves; they throw std::runtime_error, caught by the loaders above.
    void ReadFile(const QString& FileName);
    void ReadBytes(const uint8_t* Data, size_t Size);

    TGifImage gif_;
    int loopCount_ = -1;
    TColor32 backgroundColor_ = clWhite32;
    bool transparent_ = false;
};

// Walks the frames of a TGIFImage, composes each on an off-screen bitmap with the disposal of
// the one before, and draws the result stretched into the player's target rectangle. While
// animating, the timer is armed once per frame, after that frame was drawn, for the frame's
// time less the time the composition took.
//
// Invariants: Composition, Surface and FrameBitmap have the GIF's size; the frame index is -1
// only before the first step; the timer is active only while animating.
class TGIFRenderer32 {
public:
    TGIFRenderer32(const TGIFImage& Image, TAniGIF32* Owner);
    ~TGIFRenderer32();
    TGIFRenderer32(const TGIFRenderer32&) = delete;
    TGIFRenderer32& operator=(const TGIFRenderer32&) = delete;

    // Draws the current frame onto Surface, stretches it into the target and fires OnFrame.
    void RenderFrame();
    // The timer's event: next frame, then RenderFrame. Public so the player can be stepped.
    void TimerTick();

    // Back to the first frame with the loop count cleared; stops a running animation.
    void Reset();
    void StartAnimation();
    void StopAnimation();
    // Stops at the current frame (the loop maximum was reached).
    void HaltAnimation();

    // The player wants to animate (Play sets it); the next draw starts the animation.
    bool Animate() const { return animate_; }
    void SetAnimate(bool Value) { animate_ = Value; }
    // The timer runs.
    bool Animating() const { return animating_; }
    // Percent of the file's timing; a change applies from the next frame on.
    int Speed() const { return speed_; }
    void SetSpeed(int Percent) { speed_ = Percent; }

    int FrameIndex() const { return frameIndex_; }
    // Milliseconds the current frame stays.
    int FrameTime() const { return frameTime_; }
    int LoopCount() const { return loopCount_; }
    // Passes before the animation stops on its last frame, from the file's looping extension;
    // 0 is endless, as is a file without that extension. Known after the first draw.
    int LoopMax() const { return loopMax_; }
    // The armed timer's interval, or -1 when no timer is armed.
    int TimerInterval() const;

    // The frame's own delay (hundredths of a second) turned into milliseconds at Speed percent:
    // 0 counts as 10, then clamped to 3..1000, at 9 ms per hundredth at 100 percent, rounded
    // half away from zero; a speed of 0 or less plays every frame for 9 seconds.
    static int FrameTimeFor(int Delay, int Speed);

    // The bitmap that every frame is stretched from; carries the player's resampler.
    TBitmap32 FrameBitmap;
    TBitmap32* Target = nullptr;
    TRect TargetRect;

private:
    friend class TAniGIF32;

    void Initialize();
    void Draw();
    const TBitmap32& ComposeFrame();
    void SetFrameDelay();
    void Loop();
    void ClearPreviousArea();
    void DrawCurrentFrame();
    void ArmTimer(int Interval);
    void DisarmTimer();
    void DropTimer();

    const TGIFImage& image_;
    TAniGIF32* owner_;

    std::unique_ptr<TBitmap32> backgroundBuffer_;
    uint8_t disposal_ = 0;
    uint8_t prevDisposal_ = 0;
    const TGifFrame* prevFrame_ = nullptr;
    std::unique_ptr<TBitmap32> previousBuffer_;
    TBitmap32 composition_;
    int frameTime_ = 0;
    bool needsRedraw_ = false;
    std::unique_ptr<QTimer> timer_;
    bool needRearm_ = false;
    TBitmap32 surface_;

    // What the platform's base renderer keeps.
    int frameIndex_ = -1;
    int speed_ = 100;
    bool animate_ = false;
    bool animating_ = false;
    bool initialized_ = false;
    bool transparent_ = false;
    TColor32 backgroundColor_ = clWhite32;
    int loopCount_ = 0;
    int loopMax_ = 0;
    // Set by Loop: the whole picture is cleared before the first frame is drawn again.
    bool clearAll_ = false;
    // Inside the timer's event: a timer dropped now is deleted once that event has returned.
    bool inTick_ = false;
    // Cleared by the destructor, so the timer's event knows whether an OnFrame handler freed us.
    std::shared_ptr<bool> alive_;
};

// The player of one GIF file: plays into a rectangle of a target bitmap that it does not own
// (the target must outlive the player). Create a new player for each file.
class TAniGIF32 {
public:
    // Decodes the whole file; throws std::runtime_error with LoadFromFile's message when it cannot
    // be read or is damaged (the program decodes on a worker and uses the constructor below).
    explicit TAniGIF32(const QString& FileName);
    // Plays a file decoded already (on a worker, with TGIFImage::LoadFromFile); Image not null.
    explicit TAniGIF32(std::unique_ptr<TGIFImage> Image);
    ~TAniGIF32();
    TAniGIF32(const TAniGIF32&) = delete;
    TAniGIF32& operator=(const TAniGIF32&) = delete;

    // Starts playing into Rect of Target with the resampler of code Resampler (0..4); the first
    // frame is in the target when the call returns.
    void Play(TBitmap32* Target, const TRect& Rect, TResamplerKind Resampler);
    int GetSpeed() const;
    void SetSpeed(int Percent);

    // After each frame was drawn into the target.
    std::function<void(TAniGIF32* Sender)> OnFrame;

    const TGIFImage& Image() const { return *image_; }
    TGIFRenderer32& Renderer() { return *renderer_; }

private:
    std::unique_ptr<TGIFImage> image_;
    std::unique_ptr<TGIFRenderer32> renderer_;
};

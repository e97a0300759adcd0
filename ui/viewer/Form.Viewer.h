// TFViewer: the full-screen viewer of the core's focused image. It draws either on its own canvas
// (the accelerated path: the viewer decodes the picture itself and paints it with QPainter at an
// animated zoom and pan) or through the image control View, into which the core draws. Both
// paths share the toolbar, the tag marker, the navigation, the key map, the wheel, the click
// zones along the screen edges, the drag pan, the 1:1 right-button view, pinch zoom and the
// hiding of the resting pointer.
//
// Threads: GUI thread only. The 10 ms timer (animations and pointer bookkeeping) and the GIF
// player's timer fire there too.
//
// Use: create it once with the core; OpenViewer() shows it over the screen with the focused item,
// CloseViewer() (or a key, click or button of its own) closes it. While it is shown the core is
// in viewer mode and every focus change of the core shows the new item here (SetItem).
#pragma once
#include "TShiftState.h"
#include "ViewerGeometry.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QGestureEvent;
class QLabel;
class QTimer;
class QToolBar;
class TAniGIF32;
class TBitmap32;
class TImageItem;
class TImgView32;
class TImgViewTarget;
class TVireldo;
struct TLoadedImage;

// What the viewer asks of the main window and of the core beyond its fields. Every hook is
// optional; the defaults are noted.
struct TFViewerHooks {
    // The main window's file actions on the focused item (rename, copy to, move to, delete, show
    // in the file manager). The viewer suspends itself around each of them. Default: nothing.
    std::function<void()> Rename;
    std::function<void()> CopyTo;
    std::function<void()> MoveTo;
    std::function<void()> Delete;
    std::function<void()> Explore;
    // The main window's thumbnail keys (C copy, M move, F2 rename). Default: nothing.
    std::function<void(int& Key, TShiftState Shift)> HandleThumbKey;
    // The grid's key map, for keys the viewer does not handle. Default: the core's KeyDown.
    std::function<void(int& Key, TShiftState Shift)> CoreKeyDown;
};

// The zoom and pan animations.
enum TViewerAnimation : uint8_t { vaZoomIn, vaZoomOut, vaZoomTo, vaPanLeft, vaPanRight, vaPanUp, vaPanDown };

// The picture of the accelerated path. What always holds: D2DBitmap is null or opaque RGB32 of
// the shown bitmap's size; Zoom = drawn size / natural size; GifFrame, when set, has the natural
// size and is the target of the running GIF player.
struct TAcceleratedBitmap {
    TViewerRectF DestRect;
    QImage D2DBitmap;
    int NaturalWidth = 0;
    int NaturalHeight = 0;
    int DisplayWidth = 0;
    int DisplayHeight = 0;
    bool Enlarged = false;
    bool Placeholder = false;
    std::unique_ptr<TBitmap32> GifFrame;
};

class TFViewer : public QWidget {
public:
    explicit TFViewer(TVireldo& Core, QWidget* Parent = nullptr);
    ~TFViewer() override;

    TFViewerHooks Hooks;

    // --- Opening and closing
    // Shows the viewer over the whole screen and loads the core's focused item (from the cache
    // when it can). Nothing when nothing is focused.
    void OpenViewer();
    // Closes the viewer (leaves viewer mode).
    void CloseViewer();

    // --- Display (shared and accelerated path)
    // Shows an item: labels, tag marker, click zones; the accelerated path loads its picture. A
    // null item closes the viewer. The handler of the core's OnViewerItemShown.
    void SetItem(const TImageItem* Item);
    // Accelerated path: decodes and shows the item's picture (cache, placeholder, GIF player).
    void LoadItemImage(const TImageItem* Item);
    // Accelerated path: makes the bitmap the shown picture (copied) and chooses its display size.
    // A null bitmap changes nothing.
    void SetImage(const TBitmap32* Bitmap, bool Placeholder);
    // The same for an opaque whole picture, shown over its own pixels without a copy.
    void SetImageShared(std::shared_ptr<TBitmap32> Bitmap);
    // Accelerated path: the picture is being decoded (a placeholder, or nothing, on show).
    bool Loading() const { return FLoading; }
    // Why the shown item's picture could not be decoded (the loader's message, shown on the
    // no-picture screen); empty while it loads or once it is shown.
    const QString& LoadError() const { return FLoadError; }
    // The zoom, kept within 0.1 .. 10 (other values are ignored); repaints.
    void SetZoom(double Value);
    // Animated zoom to Target; 0 is the fitted zoom.
    void ZoomTo(double Target);
    // Stepped zoom (key held or wheel notch); a running one speeds up instead.
    void StartZoom(bool ZoomIn, bool ByKey);
    // Key pan: 0 left side, 1 right side, 2 bottom, 3 top. Ignored while any animation runs.
    void StartPan(uint8_t Direction);
    void PanStep(int DX, int DY);
    void StopAnimation();
    // Around dialogs the viewer or the main window opens while it is shown.
    void Suspend();
    void Resume();
    // Zoom 1, then the previous / next image of the selection.
    void Browse(int Delta);
    void actNextExecute();
    void actPreviousExecute();
    void bDeleteClick();
    // The 10 ms timer's tick: focus on the first tick, pointer bookkeeping, animation step.
    void TimerTimer();

    // --- Input
    // The key map. Keypad tells the numeric keypad's keys apart. Key is set to 0 (consumed).
    void FormKeyDown(int& Key, TShiftState Shift, bool Keypad = false);
    void FormKeyUp(int& Key, TShiftState Shift);
    // Mouse on the form (accelerated path) and on View (the other path), in client pixels.
    void FormMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    void FormMouseMove(TShiftState Shift, int X, int Y);
    void FormMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    // WheelDelta 120 a notch, positive away from the user. With Ctrl or a button held it zooms;
    // otherwise it shows the previous (away) or next image, of the selection with Shift.
    void FormMouseWheel(TShiftState Shift, int WheelDelta);
    void ViewMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    void ViewMouseMove(TShiftState Shift, int X, int Y);
    // A double click at (X, Y): outside every zone it closes the viewer (True).
    bool ViewDblClick(int X, int Y);
    void ToolbarTopMouseMove();
    void UpdateClickZones();
    [[nodiscard]] bool ZoneAt(int X, int Y, int& Zone) const;
    void ZoneClick(int Zone);
    void HideViewerCursor();
    // Screen auto-rotation does not exist here: nothing to switch.
    void SetScreenAutoRotation(bool Enable);

    // --- State, for the windows around and for tests
    bool Accelerated() const { return FAccelerated; }
    double Zoom() const { return FZoom; }
    float PanX() const { return FPanX; }
    float PanY() const { return FPanY; }
    bool Animating() const { return FAnimating; }
    TViewerAnimation AnimKind() const { return FAnimKind; }
    int IdleTicks() const { return FIdleTicks; }
    uint8_t MouseButton() const { return FMouseButton; }
    bool TimerActive() const;
    const TAcceleratedBitmap& Display() const { return FDisplay; }
    const TClickZones& ClickZones() const { return FClickZones; }
    // The core's player of an animated GIF on screen, or null.
    TAniGIF32* Gif() const;
    // The cursor number shown now (11..15, or -1 when hidden).
    int CursorNumber() const { return FCursorNumber; }
    TImgView32* View() const { return FView; }
    QToolBar* ToolbarTop() const { return FToolbarTop; }
    QLabel* FileNameLabel() const { return FFilename; }
    QLabel* FileSizeLabel() const { return FFileSize; }
    QLabel* FileDimensionsLabel() const { return FFileDimensions; }
    QWidget* TagMarker() const { return FPicTagged; }
    QAction* actNext() const { return FActNext; }
    QAction* actPrevious() const { return FActPrevious; }

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    bool event(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void BuildWidgets();
    void InstallDefaultHooks();
    void FormShow();
    void FormClose();
    void FormResize(bool AsResizeEvent);
    void FormPaint(QPainter& Painter);
    void SetInfoLabels(int Width, int Height, const QString& Name, int64_t Size);
    // The loader delivered Item's whole picture (or failed).
    void WholeLoaded(const TImageItem* Item, TLoadedImage& Result);
    // The loader delivered Item's decoded GIF (or failed): its player starts.
    void AnimationLoaded(const TImageItem* Item, TLoadedImage& Result);
    void SetWholeImage(std::shared_ptr<TBitmap32> Bitmap);
    // Cancels the decode this viewer asked for, when it is still in hand.
    void CancelOwnLoad();
    void ShowD2DBitmap(QImage Image, bool Placeholder);
    // The labels and tag marker of the focused item, as it is now.
    void ShowItemInfo();
    void SetFormCursor(int Number);
    void ConnectMouseMoves(bool Connect);
    void AnimationTick();
    void DragPan(int X, int Y);
    void FormGesture(QGestureEvent* Event);
    // The GIF player's frame event: the shown picture is made again from the frame.
    void OnGifFrame(TAniGIF32* Sender);
    // Runs F; an exception is shown and goes no further.
    void Guard(const std::function<void()>& F);
    // Frees the core's GIF player when it draws into the frame or into View.
    void ReleaseOwnGif();
    // The screen the viewer fills (the core's screen seam).
    QRect ScreenRect() const;

    TVireldo& FCore;

    TImgView32* FView = nullptr;
    QToolBar* FToolbarTop = nullptr;
    QLabel* FFileSize = nullptr;
    QLabel* FFileDimensions = nullptr;
    QLabel* FFilename = nullptr;
    QWidget* FPicTagged = nullptr;
    QTimer* FTimer = nullptr;
    QAction* FActNext = nullptr;
    QAction* FActPrevious = nullptr;

    TClickZones FClickZones{};
    uint8_t FMouseButton = 0;
    TPoint FLastMouse{-100, -100};
    int FIdleTicks = 0;
    bool FAccelerated = false;
    TAcceleratedBitmap FDisplay;
    double FZoom = 1.0;
    double FSavedZoom = 1.0;
    float FPanX = 0;
    float FPanY = 0;
    bool FAnimating = false;
    TViewerAnimation FAnimKind = vaZoomIn;
    int FAnimTicks = 0;
    double FAnimStep = 0;
    double FAnimDecel = 0;
    double FAnimZoom = 0;
    double FAnimTarget = 0;
    bool FZoomRetried = false;
    double FPanSpeed = 0;
    double FGestureDistance = 0;
    // Milliseconds since the epoch of the last gesture or drag pan; 0: none for this image.
    int64_t FLastGestureTime = 0;
    QPoint FSavedCursorPos;
    // The timer's first tick only focuses the window.
    bool FFocusPending = false;
    bool FMouseMovesConnected = false;
    bool FResizeConnected = false;
    // Between FormShow and FormClose.
    bool FOpen = false;
    int FCursorNumber = 11;
    // Accelerated path: a decode of the shown item is in hand.
    bool FLoading = false;
    uint64_t FLoadTicket = 0;
    QString FLoadError;
    // View as the core's drawing target on the other path.
    std::unique_ptr<TImgViewTarget> FViewTarget;
};

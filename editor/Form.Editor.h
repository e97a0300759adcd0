// TFEditor: the image editor window. It edits one image at a time: the focused image's file is
// decoded into a full-size working bitmap, every edit changes that bitmap, and saving writes it
// out by the file name's extension. There is no undo: Revert reads the file again. Effect panels
// dock above or below the view one at a time (with the toolbar's dock), preview on the view and
// hand their result back through ApplyBitmap; the simple operations (grayscale, invert, equalize,
// mirror, rotate) run on the working bitmap directly. Saving and the catalogue hand-off are in
// Form.Editor.Save.cpp. The rest of the program is reached only through IEditorHost.
// Opening a picture decodes it on the editor's image loader's worker (EditorOpen.h): the window
// shows it as loading meanwhile, with the controls that need the picture disabled.
// GUI thread only.
#pragma once
#include "EditorHost.h"
#include "JpegMetadata.h"
#include "TBitmap32.h"
#include "vdImageLoader.h"

#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QToolBar;
class QVBoxLayout;
class TFXForm;
class TPanningImgView32;

class TFEditor : public QMainWindow {
public:
    explicit TFEditor(IEditorHost& Host, QWidget* Parent = nullptr);
    ~TFEditor() override;

    // --- For the main window and the script host.
    // Starts loading an item's file for editing (full size, on a worker); nothing (null) closes
    // the editor. A load still in hand is dropped. The picture becomes the working bitmap when
    // the decode ends; a failure shows the decoder's message and leaves an empty picture.
    void LoadItem(const TEditItem* Item);
    // Loading while the decode runs, then Loaded or Failed (Idle before the first open and once
    // closed).
    TImageLoadState LoadState() const { return loader_.State(); }
    bool Loading() const { return loader_.State() == TImageLoadState::Loading; }
    // For tests and benches: runs the event loop until the picture in hand has arrived.
    bool WaitLoaded(int TimeoutMs = 60000) { return loader_.WaitIdle(TimeoutMs); }
    // The thread that decoded the picture last opened (for tests), and the loader's worker.
    std::thread::id LastDecodedOn() const { return loader_.LastDecodedOn(); }
    std::thread::id LoaderThread() const { return loader_.WorkerId(); }
    // Fills the quick-save part of the Save menu from the bookmarks.
    void BuildQuickSaveMenu();
    // Shows the editor (placement from the main window, quick-save menu) after LoadItem.
    void ShowEditor();

    // --- For the panels.
    TBitmap32& GetWorkingBitmap() { return WorkingBitmap; }
    TBitmap32& GetDisplayBitmap() { return DisplayBitmap; }
    // The working bitmap becomes a copy of Bitmap (linear resampler), Modified takes the value
    // and the view is refreshed. A null Bitmap leaves an empty bitmap and says "Error: No bitmap!".
    void ApplyBitmap(const TBitmap32* Bitmap, bool Modified);
    void SetModified(bool Value);
    bool Modified() const { return modified_; }
    // Draws Bitmap into the view: fitted (never enlarged) with Fit on, else stretched over the
    // view bitmap as it is. Rendering the working bitmap also refreshes DisplayBitmap.
    void RenderToView(const TBitmap32* Bitmap);
    void RefreshView() { ViewResize(); }
    // Fit on (or off) and applied, the Fit button disabled until HideEditor.
    void LockFitView();
    void LockActualSizeView();
    // Takes the view back from the closing panel: handlers, toolbar and Fit restored.
    void HideEditor(QWidget* Sender);
    // The open panel or levels dialog, or null.
    QWidget* ActivePanel() const { return activePanel_; }
    // Opens the panel of a toolbar Tag (1 crop, 2 resize, 3 sharpen, 4 auto levels, 5 colour).
    void ShowPanel(int Tag);
    // The cached panel of a Tag, or null before its first use.
    TFXForm* Panel(int Tag) const { return (Tag >= 1 && Tag <= 5) ? Panels[size_t(Tag)] : nullptr; }
    // Opens the levels dialog (window-modal; no nested event loop).
    void ShowLevels();
    TPanningImgView32* View = nullptr;
    IEditorHost& Host;

    // --- State
    QString FileName;
    uint8_t ImageFormat = 0;
    bool ScaleFit() const;
    // The toolbar sits in the bottom dock (panels then dock at the bottom too).
    bool ToolbarAtBottom() const;

    // --- Saving (Form.Editor.Save.cpp). Every save goes through a temp file renamed over the
    // target; a failure says so, naming the path, and keeps the working image and its state.
    // True = go on (saved, or the user chose not to save).
    bool QuerySaveChanges();
    bool SaveToFile(const QString& Target);
    bool SaveAs();
    // The quick-save item of bookmark Index was clicked.
    void QuickSave(int Index);

    // --- Toolbar handlers (public so the program and tests can run them as a click does).
    void tbPrevClick(bool Next);
    void tbRevertClick();
    void tbScaleFitClick();
    void DirectOperation(const std::function<void(TBitmap32&)>& Operation);
    // Closes as the window's close button does (asks to save first); True when it closed.
    bool CloseEditor();

    // The toolbar items by their names.
    struct TActions {
        QAction *tbPrev, *tbNext, *tbSave, *tbSaveAs, *tbRevert, *tbCrop, *tbResize, *tbSharpen, *tbAdjustColor,
            *tbLevels, *tbMore, *tbMirrorX, *tbMirrorY, *tbRotate, *tbGrayscale, *tbInvert, *tbHistogramEqualize,
            *tbAutoLevels, *tbScaleFit, *tbFileFmt_Orig, *tbFileFmt_PNG, *tbFileFmt_JPG, *tbFileFmt_BMP, *tbSaveFormat;
    } Actions{};
    QToolBar* Toolbar = nullptr;
    QMenu* SaveMenu = nullptr;
    QMenu* MoreMenu = nullptr;
    std::array<QLabel*, 3> StatusPanels{};

protected:
    void closeEvent(QCloseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;

private:
    void CreateActions();
    void UpdateCaption();
    void ViewResize();
    void ViewMouseUp();
    void ToolbarResize();
    void ResetViewHandlers();
    void FormKeyDown(int Key, Qt::KeyboardModifiers Modifiers);
    void AfterSave(const QString& Target);
    bool WriteFile(const QString& Target);
    // Sizes the view's bitmap to show a W x H picture fitted (cleared when its size changes);
    // true when it changed size.
    bool SizeFitTarget(int W, int H);
    // The open's decode came back (Loaded or Failed).
    void PictureLoaded(TLoadedImage& Result, struct TEditorOpened& Opened, QSize FitBox);
    // Enables what needs the picture unless it is loading.
    void UpdatePictureActions();

    TBitmap32 WorkingBitmap;
    TBitmap32 DisplayBitmap;
    bool modified_ = false;
    QWidget* activePanel_ = nullptr;
    std::array<TFXForm*, 6> Panels{};
    QVBoxLayout* PanelLayout = nullptr;
    bool fitLocked_ = false;
    bool fitBeforeLock_ = true;
    // The metadata of the JPEG being edited, read when it was opened; its saves carry it.
    TJpegMetadata sourceMetadata_;
    // The view's bitmap holds the working bitmap fitted, drawn while it was decoded (until the
    // next rendering).
    bool viewDrawn_ = false;
    // Declared last: its worker stops first.
    TImageLoader loader_;
};

/*
 * Builds and drives the image editor window: the constructor lays out the view, the toolbar and
 * three status labels, and CreateActions wires each toolbar and menu action to a handler. LoadItem
 * hands the file to the loader's worker, which decodes it and may also draw a fitted copy for the
 * current view size. PictureLoaded then takes the decoded bitmap as WorkingBitmap and restores the
 * toolbar, the Fit state and the view handlers. Edits change WorkingBitmap either directly through
 * DirectOperation or through a panel that hands back via ApplyBitmap, and RenderToView redraws the
 * view's bitmap from it, keeping DisplayBitmap as a copy of what was drawn. At most one panel or
 * levels dialog is open (activePanel_), and HideEditor takes the view back and undoes any Fit
 * lock.
 */
#include "Form.Editor.h"

#include "ColorAdjustments.h"
#include "Form.Edit.Auto.h"
#include "Form.Edit.Color.h"
#include "Form.Edit.Crop.h"
#include "Form.Edit.Levels.h"
#include "Form.Edit.Resize.h"
#include "Form.Edit.Sharpen.h"
#include "Form.Editor.FXForm.h"
#include "IPrompter.h"
#include "ImageViewCursors.h"
#include "ParallelRows.h"
#include "Seams.h"
#include "EditorOpen.h"
#include "TControlEvents.h"
#include "TPanningImgView32.h"
#include "ImageFiles.h"
#include "FittedLoading.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cstring>

namespace {

// The colour of an application's work space behind the picture.
constexpr TColor32 kAppWorkSpace = 0xFFABABABu;

// Maps the stored format code to the status bar label; a code other than the four listed shows as
// UNKNOWN, including the 0 that ImageFormat starts with.
QString FormatName(uint8_t Format)
{
    switch (Format) {
    case 1:
        return QStringLiteral("BMP");
    case 2:
        return QStringLiteral("GIF");
    case 4:
        return QStringLiteral("JPEG");
    case 5:
        return QStringLiteral("PNG");
    default:
        return QStringLiteral("UNKNOWN");
    }
}

// Returns the text after the last '/'; with no slash lastIndexOf gives -1, so mid(0) returns the
// whole string, e.g. "a/b.jpg" gives "b.jpg" and "b.jpg" stays as it is.
QString NamePart(const QString& Path) { return Path.mid(Path.lastIndexOf(QLatin1Char('/')) + 1); }

} // namespace

// Builds in an order the later calls need: the view first, because ResetViewHandlers sets
// callbacks on it; then the toolbar that CreateActions fills; then the status labels. SetModified
// comes last because UpdateCaption writes to the labels and to the Revert action.
TFEditor::TFEditor(IEditorHost& Host, QWidget* Parent) : QMainWindow(Parent), Host(Host)
{
    setObjectName(QStringLiteral("FEditor"));
    setWindowTitle(QStringLiteral("Image Editor"));
    setMinimumSize(625, 480);
    QFont F(QStringLiteral("Tahoma"));
    F.setPointSize(font().pointSize());
    setFont(F);

    auto* Client = new QWidget(this);
    PanelLayout = new QVBoxLayout(Client);
    PanelLayout->setContentsMargins(0, 0, 0, 0);
    PanelLayout->setSpacing(0);
    View = new TPanningImgView32(Client);
    View->setObjectName(QStringLiteral("View"));
    View->SetColor(kAppWorkSpace);
    SetBitmapResampler(&View->Bitmap(), 0);
    View->SetScaleMode(TScaleMode::smNormal);
    View->SetBitmapAlign(TBitmapAlign::baCenter);
    // Scroll bars start hidden because Fit starts checked; tbScaleFitClick shows them only for
    // actual size.
    View->SetScrollBarsVisible(false);
    PanelLayout->addWidget(View, 1);
    setCentralWidget(Client);

    Toolbar = new QToolBar(QStringLiteral("Toolbar"), this);
    Toolbar->setObjectName(QStringLiteral("Toolbar"));
    Toolbar->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    Toolbar->setFloatable(false);
    Toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    addToolBar(Qt::TopToolBarArea, Toolbar);
    CreateActions();

    // Three labels for format, dimensions and file name, which UpdateCaption fills by index 0, 1
    // and 2. Only the file name label stretches (factor 1), sits left-aligned and gets a left
    // margin; the other two keep their minimum widths and are centred.
    const char* Names[3] = {"Format", "Dimensions", "Filename"};
    const int Widths[3] = {55, 90, 50};
    for (int i = 0; i < 3; ++i) {
        auto* L = new QLabel(this);
        L->setObjectName(QString::fromLatin1(Names[i]));
        L->setMinimumWidth(Widths[i]);
        L->setAlignment(i < 2 ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
        if (i == 2)
            L->setContentsMargins(6, 0, 0, 0);
        statusBar()->addWidget(L, i == 2 ? 1 : 0);
        StatusPanels[size_t(i)] = L;
    }
    // Installs the resize and mouse-up callbacks, then writes the first caption with Revert
    // disabled; SetModified(false) does not refresh the view.
    ResetViewHandlers();
    SetModified(false);
}

// The view's callbacks can capture this, as those from ResetViewHandlers do; clearing them leaves
// the view nothing that calls back into the editor once it is gone.
TFEditor::~TFEditor()
{
    View->OnPaintOverlay = nullptr;
    View->OnMouseDown = nullptr;
    View->OnMouseMove = nullptr;
    View->OnMouseUp = nullptr;
    View->OnResize = nullptr;
}

void TFEditor::CreateActions()
{
    // Creates an action owned by the window, with the hint as both tooltip and status tip; an
    // empty key sequence leaves it without a shortcut, and the object name lets it be found by
    // name.
    auto Make = [this](const char* Name, const QString& Text, const QString& Hint, const QKeySequence& Key) {
        auto* A = new QAction(Text, this);
        A->setObjectName(QString::fromLatin1(Name));
        A->setToolTip(Hint);
        A->setStatusTip(Hint);
        if (!Key.isEmpty())
            A->setShortcut(Key);
        return A;
    };
    auto& T = Actions;
    T.tbPrev = Make("tbPrev", "Prev", "Previous Image", {});
    T.tbNext = Make("tbNext", "Next", "Next Image", {});
    T.tbSave = Make("tbSave", "Save", "Save/Quick Save", QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    T.tbSaveAs = Make("tbSaveAs", "As...", "Save As...", QKeySequence(QStringLiteral("Ctrl+S")));
    T.tbRevert = Make("tbRevert", "Revert", "Undo Changes", QKeySequence(Qt::Key_Backspace));
    T.tbCrop = Make("tbCrop", "Crop", "Crop Image...", QKeySequence(Qt::Key_X));
    T.tbResize = Make("tbResize", "Resize", "Resize Image...", QKeySequence(Qt::Key_R));
    T.tbSharpen = Make("tbSharpen", "Sharpen", "Sharpen Image...", QKeySequence(Qt::Key_S));
    T.tbAdjustColor = Make("tbAdjustColor", "Color", "Adjust Image Colors...", QKeySequence(Qt::Key_C));
    T.tbLevels = Make("tbLevels", "Levels", "Adjust Image Levels...", QKeySequence(Qt::Key_L));
    T.tbMore = Make("tbMore", "More", "More Effects", QKeySequence(Qt::Key_M));
    T.tbMirrorX =
        Make("tbMirrorX", "Mirror Horizontally", "Flip Image Horizontally", QKeySequence(QStringLiteral("Ctrl+X")));
    T.tbMirrorY =
        Make("tbMirrorY", "Mirror Vertically", "Flip Image Vertically", QKeySequence(QStringLiteral("Ctrl+Y")));
    T.tbRotate = Make("tbRotate", "Rotate", "Rotate Image", QKeySequence(QStringLiteral("Ctrl+R")));
    T.tbGrayscale =
        Make("tbGrayscale", "Grayscale", "Convert Image to Grayscale", QKeySequence(QStringLiteral("Ctrl+G")));
    T.tbInvert = Make("tbInvert", "Invert", "Negative Image", QKeySequence(QStringLiteral("Ctrl+I")));
    T.tbHistogramEqualize = Make("tbHistogramEqualize", "Equalize Histogram", {}, {});
    T.tbAutoLevels = Make("tbAutoLevels", "Auto Levels/Contrast", {}, {});
    T.tbScaleFit = Make("tbScaleFit", "Fit", "Toggle scaling between Actual size/Best fit", {});
    T.tbScaleFit->setCheckable(true);
    T.tbScaleFit->setChecked(true);
    // The data value is the panel Tag that ShowPanel reads through the lambda connected below: 1
    // crop, 2 resize, 3 sharpen, 4 auto levels, 5 colour. Levels has none because it opens a
    // dialog through ShowLevels.
    T.tbCrop->setData(1);
    T.tbResize->setData(2);
    T.tbSharpen->setData(3);
    T.tbAutoLevels->setData(4);
    T.tbAdjustColor->setData(5);

    // The Save drop-down: quick-save items (Tag = bookmark index) first, then the format choice.
    SaveMenu = new QMenu(this);
    // The separator, the Save Format entry and each format item carry -1, which sets them apart
    // from quick-save items, whose data is a bookmark index.
    SaveMenu->addSeparator()->setData(-1);
    auto* Formats = SaveMenu->addMenu(QStringLiteral("Save Format"));
    T.tbSaveFormat = Formats->menuAction();
    T.tbSaveFormat->setObjectName(QStringLiteral("tbSaveFormat"));
    T.tbSaveFormat->setData(-1);
    // A QActionGroup is exclusive by default, so checking one format unchecks the others; Original
    // Format starts checked.
    auto* Group = new QActionGroup(this);
    auto Radio = [&](const char* Name, const QString& Text) {
        QAction* A = Make(Name, Text, {}, {});
        A->setCheckable(true);
        A->setData(-1);
        Group->addAction(A);
        Formats->addAction(A);
        return A;
    };
    T.tbFileFmt_Orig = Radio("tbFileFmt_Orig", "Original Format");
    T.tbFileFmt_PNG = Radio("tbFileFmt_PNG", "PNG");
    T.tbFileFmt_JPG = Radio("tbFileFmt_JPG", "JPEG");
    T.tbFileFmt_BMP = Radio("tbFileFmt_BMP", "BMP");
    T.tbFileFmt_Orig->setChecked(true);
    T.tbSave->setMenu(SaveMenu);
    // The bookmarks as they are when the menu opens.
    connect(SaveMenu, &QMenu::aboutToShow, this, [this] { BuildQuickSaveMenu(); });

    MoreMenu = new QMenu(this);
    for (QAction* A :
         {T.tbMirrorX, T.tbMirrorY, T.tbRotate, T.tbGrayscale, T.tbInvert, T.tbHistogramEqualize, T.tbAutoLevels})
        MoreMenu->addAction(A);
    T.tbMore->setMenu(MoreMenu);

    for (QAction* A : {T.tbPrev, T.tbNext, T.tbSave, T.tbSaveAs, T.tbRevert, T.tbCrop, T.tbResize, T.tbSharpen,
                       T.tbAdjustColor, T.tbLevels, T.tbMore})
        Toolbar->addAction(A);
    auto* Spacer = new QWidget(Toolbar);
    Spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    Toolbar->addWidget(Spacer);
    Toolbar->addAction(T.tbScaleFit);
    // MenuButtonPopup splits Save into a part that saves on click and an arrow that opens the
    // quick-save menu; InstantPopup makes any click on More open its menu.
    if (auto* B = qobject_cast<QToolButton*>(Toolbar->widgetForAction(T.tbSave)))
        B->setPopupMode(QToolButton::MenuButtonPopup);
    if (auto* B = qobject_cast<QToolButton*>(Toolbar->widgetForAction(T.tbMore)))
        B->setPopupMode(QToolButton::InstantPopup);
    // The More items are shortcuts of the window too, whether or not their menu is open, and,
    // like the toolbar's own, only while the toolbar shows (not while a panel is open). A bare
    // child of the toolbar carries them: the toolbar itself would show them as buttons again.
    auto* MoreKeys = new QWidget(Toolbar);
    MoreKeys->setObjectName(QStringLiteral("MoreKeys"));
    MoreKeys->setFixedSize(0, 0);
    // These are the same action objects as in MoreMenu, so the enabled state that
    // UpdatePictureActions sets applies to menu items and shortcuts alike.
    MoreKeys->addActions(MoreMenu->actions());

    // Prev and Next share tbPrevClick; the flag picks the direction, +1 or -1.
    connect(T.tbPrev, &QAction::triggered, this, [this] { tbPrevClick(false); });
    connect(T.tbNext, &QAction::triggered, this, [this] { tbPrevClick(true); });
    // Save writes to FileName as LoadItem last set it, that is, over the file that was opened.
    connect(T.tbSave, &QAction::triggered, this, [this] { SaveToFile(FileName); });
    connect(T.tbSaveAs, &QAction::triggered, this, [this] { SaveAs(); });
    connect(T.tbRevert, &QAction::triggered, this, [this] { tbRevertClick(); });
    // A is captured per iteration, so each lambda reads its own action's tag.
    for (QAction* A : {T.tbCrop, T.tbResize, T.tbSharpen, T.tbAdjustColor, T.tbAutoLevels})
        connect(A, &QAction::triggered, this, [this, A] { ShowPanel(A->data().toInt()); });
    connect(T.tbLevels, &QAction::triggered, this, [this] { ShowLevels(); });
    // The M shortcut triggers tbMore without a click on its button; showing the menu from the
    // button places it under the button.
    connect(T.tbMore, &QAction::triggered, this, [this] {
        if (auto* B = qobject_cast<QToolButton*>(Toolbar->widgetForAction(Actions.tbMore)))
            B->showMenu();
    });
    // Each quick effect goes through DirectOperation, which skips it while loading or when the
    // picture is empty, then marks the image modified and redraws.
    connect(T.tbMirrorX, &QAction::triggered, this,
            [this] { DirectOperation([](TBitmap32& B) { MirrorBitmap(B, TMirrorKind::Horizontal); }); });
    connect(T.tbMirrorY, &QAction::triggered, this,
            [this] { DirectOperation([](TBitmap32& B) { MirrorBitmap(B, TMirrorKind::Vertical); }); });
    connect(T.tbRotate, &QAction::triggered, this, [this] { DirectOperation([](TBitmap32& B) { B.Rotate90(); }); });
    connect(T.tbGrayscale, &QAction::triggered, this,
            [this] { DirectOperation([](TBitmap32& B) { ConvertToGrayscale(B); }); });
    connect(T.tbInvert, &QAction::triggered, this,
            [this] { DirectOperation([](TBitmap32& B) { InvertChannels(B, 7); }); });
    connect(T.tbHistogramEqualize, &QAction::triggered, this,
            [this] { DirectOperation([](TBitmap32& B) { EqualizeHistogram(&B); }); });
    connect(T.tbScaleFit, &QAction::triggered, this, [this] { tbScaleFitClick(); });
    // When the toolbar's top-level state changes, ToolbarResize picks the button style again for
    // its new width.
    connect(Toolbar, &QToolBar::topLevelChanged, this, [this] { ToolbarResize(); });
}

// The Fit button's checked state holds the scale mode; LockFitView and LockActualSizeView set it
// too and keep the user's choice in fitBeforeLock_.
bool TFEditor::ScaleFit() const { return Actions.tbScaleFit->isChecked(); }

bool TFEditor::ToolbarAtBottom() const { return toolBarArea(Toolbar) == Qt::BottomToolBarArea; }

void TFEditor::ToolbarResize()
{
    // At 700 pixels wide or less the three buttons show icons only; wider, they add text beside
    // the icon. Buttons without an icon are left alone, so a 650-wide toolbar changes Save only if
    // it has an icon.
    const auto Style = Toolbar->width() <= 700 ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon;
    for (QAction* A : {Actions.tbSave, Actions.tbPrev, Actions.tbNext})
        if (auto* B = qobject_cast<QToolButton*>(Toolbar->widgetForAction(A)); B && !B->icon().isNull())
            B->setToolButtonStyle(Style);
}

// --- Loading and rendering

void TFEditor::LoadItem(const TEditItem* Item)
{
    // A null item closes the editor instead of loading; when the window is shown, closing asks
    // about unsaved changes.
    if (!Item) {
        CloseEditor();
        return;
    }
    // An open panel is put away first: it may hold views of the old picture.
    if (auto* P = dynamic_cast<TFXForm*>(activePanel_))
        P->ClosePanel();
    else if (auto* D = qobject_cast<QDialog*>(activePanel_))
        D->reject();
    // File name and format switch before the decode ends, so the caption and status show the new
    // file as Loading meanwhile.
    ImageFormat = Item->Format;
    FileName = Item->FileName;
    // The old picture's memory takes the new one when the sizes agree (a camera's pictures): no
    // fresh allocation to fault in and clear. It is given up either way.
    auto Request = std::make_shared<TEditorOpenRequest>();
    Request->FileName = FileName;
    Request->Format = ImageFormat;
    // A camera's photo is edited upright, as the grid and the viewer show it. Its saves keep its
    // metadata, with the orientation of the pixels as they are written.
    Request->UseExifRotation = Host.UseExifRotation();
    // The fitted view is drawn on the worker too, for the view's size as it is now.
    const bool FitView = fitLocked_ ? fitBeforeLock_ : ScaleFit();
    const QSize Client = View->viewport()->size();
    if (FitView)
        Request->FitBox = TPoint{std::max(Client.width(), 1), std::max(Client.height(), 1)};
    Request->Reuse = std::make_shared<TBitmap32>(std::move(WorkingBitmap));
    // The moved-from bitmap is replaced by a fresh empty one, so the editor's picture reads as
    // empty during the load.
    WorkingBitmap = TBitmap32();
    // Nothing drawn belongs to the new picture yet, and the old picture's changes must not show in
    // the caption or enable Revert.
    viewDrawn_ = false;
    modified_ = false;
    auto Opened = std::make_shared<TEditorOpened>();
    // FitBox records the size the worker draws for (empty when not fitting), so PictureLoaded can
    // tell whether the viewport changed size meanwhile.
    const QSize FitBox = FitView ? Client : QSize();
    // The first function runs on the worker and the second back on this window; Superseded is
    // passed to the decoder so it can check whether this load is still wanted.
    loader_.Run([Request, Opened](const std::function<bool()>& Superseded) mutable {
        TLoadedImage R = DecodeForEditing(*Request, *Opened, Superseded);
        // The old picture's memory goes on the worker, not in the window's next turn.
        Request.reset();
        return R;
    },
                [this, Opened, FitBox](TLoadedImage& Result) { PictureLoaded(Result, *Opened, FitBox); });
    // With the load running, the picture actions are disabled and the caption shows Loading... at
    // once.
    UpdatePictureActions();
    UpdateCaption();
}

void TFEditor::PictureLoaded(TLoadedImage& Result, TEditorOpened& Opened, QSize FitBox)
{
    // Success needs the Loaded state, a bitmap and a non-empty one; anything else takes the
    // failure branch and shows the error text.
    const bool Ok = Result.State == TImageLoadState::Loaded && Result.Bitmap && !Result.Bitmap->Empty();
    sourceMetadata_ = Ok ? std::move(Opened.Metadata) : TJpegMetadata();
    // Only a JPEG opened with EXIF rotation on gets KeepOrientation false, since its pixels were
    // turned upright when decoded.
    sourceMetadata_.KeepOrientation = !(ImageFormat == ifJPEG && Host.UseExifRotation());
    TBitmap32& Target = View->Bitmap();
    if (Ok) {
        // The decoded picture becomes the working bitmap as it is: no copy of a full-size image.
        WorkingBitmap = std::move(*Result.Bitmap);
        Result.Bitmap.reset();
        // Cleared so changes to the working bitmap do not call a handler the decoded bitmap may
        // carry.
        WorkingBitmap.OnChange = nullptr;
        SetBitmapResampler(&WorkingBitmap, 2);
        // The worker's fitted drawing is shown when the view kept its size meanwhile.
        const bool FitNow = fitLocked_ ? fitBeforeLock_ : ScaleFit();
        // The worker's drawing is used only when it exists, Fit is on and the viewport still has
        // the size it was drawn for; e.g. drawn for 800×600 with the window now 900×600, the view
        // is drawn again from the full picture.
        if (Opened.FittedDrawn && FitNow && FitBox == View->viewport()->size()) {
            Target.BeginUpdate();
            Target.SetSize(Opened.Fitted.Width(), Opened.Fitted.Height());
            // Target was just sized to Fitted's width and height, so the count is width × height
            // pixels of one TColor32 each for both bitmaps.
            std::memcpy(Target.Bits(), Opened.Fitted.Bits(),
                        size_t(Target.Width()) * size_t(Target.Height()) * sizeof(TColor32));
            Target.EndUpdate();
            // Tells the next RenderToView that the target already holds this picture, so it can
            // skip the stretch when the size stays the same.
            viewDrawn_ = true;
        }
    } else {
        WorkingBitmap = TBitmap32();
        // Nothing of the old picture stays in view.
        Target.Clear(0xFF000000u);
        Prompter().MessageBox(QStringLiteral("Image Editor"),
                              QStringLiteral("Could not open ") + NamePart(FileName) + QStringLiteral(": ") +
                                  Result.ErrorText,
                              TMsgIcon::Error, mbOK);
    }
    // The fitted copy is released whichever way the load went.
    Opened.Fitted = TBitmap32();
    modified_ = false;
    ResetViewHandlers();
    // A Fit lock left by a panel that LoadItem closed is undone here, putting back the user's
    // choice.
    if (fitLocked_) {
        Actions.tbScaleFit->setChecked(fitBeforeLock_);
        fitLocked_ = false;
    }
    Toolbar->show();
    UpdatePictureActions();
    // Renders for the current Fit state; a fitted render uses viewDrawn_ to skip what the worker
    // drew. The actual-size path never reaches RenderToView, so viewDrawn_ is cleared here as
    // well, and later renders always draw.
    tbScaleFitClick();
    viewDrawn_ = false;
    SetModified(false);
}

void TFEditor::UpdatePictureActions()
{
    // Prev and Next are not in the list, so navigation stays available during a load; Revert also
    // needs a modification.
    const bool Ready = !Loading();
    auto& T = Actions;
    for (QAction* A : {T.tbSave, T.tbSaveAs, T.tbCrop, T.tbResize, T.tbSharpen, T.tbAdjustColor, T.tbLevels, T.tbMore,
                       T.tbMirrorX, T.tbMirrorY, T.tbRotate, T.tbGrayscale, T.tbInvert, T.tbHistogramEqualize,
                       T.tbAutoLevels, T.tbScaleFit})
        A->setEnabled(Ready);
    T.tbRevert->setEnabled(Ready && modified_);
}

void TFEditor::ApplyBitmap(const TBitmap32* Bitmap, bool Modified)
{
    if (!Bitmap) {
        WorkingBitmap = TBitmap32();
        Prompter().MessageBox(QStringLiteral("Image Editor"), QStringLiteral("Error: No bitmap!"), TMsgIcon::Error,
                              mbOK);
    } else if (Bitmap != &WorkingBitmap) {
        WorkingBitmap.Assign(*Bitmap);
        WorkingBitmap.OnChange = nullptr;
    }
    SetBitmapResampler(&WorkingBitmap, 2);
    modified_ = Modified;
    Actions.tbRevert->setEnabled(Modified && !Loading());
    UpdateCaption();
    // Redraws the view from the new working bitmap; ViewResize skips this while a load runs.
    RefreshView();
}

// Only true refreshes the view, since it comes with a changed picture; false, as after a load,
// just updates the caption and Revert.
void TFEditor::SetModified(bool Value)
{
    modified_ = Value;
    Actions.tbRevert->setEnabled(Value && !Loading());
    UpdateCaption();
    if (Value)
        RefreshView();
}

void TFEditor::UpdateCaption()
{
    // An open effect panel names itself in the title, e.g. a panel captioned "Crop" on "/p/a.jpg"
    // gives "Crop - a.jpg"; the levels dialog is no TFXForm and leaves "Image Editor - a.jpg". "
    // [modified]" is appended while modified.
    const QString Name = NamePart(FileName);
    QString Caption;
    if (auto* P = dynamic_cast<TFXForm*>(activePanel_))
        Caption = P->Caption() + QStringLiteral(" - ") + Name;
    else
        Caption = QStringLiteral("Image Editor - ") + Name;
    if (modified_)
        Caption += QStringLiteral(" [modified]");
    setWindowTitle(Caption);
    QFont F = statusBar()->font();
    // All three status labels turn bold while the image is modified.
    F.setBold(modified_);
    for (QLabel* L : StatusPanels)
        L->setFont(F);
    StatusPanels[0]->setText(FormatName(ImageFormat));
    // During a load the working bitmap is empty, so the label says Loading... rather than 0 * 0.
    StatusPanels[1]->setText(Loading() ? QStringLiteral("Loading...")
                                       : QStringLiteral("%1 * %2").arg(WorkingBitmap.Width()).arg(WorkingBitmap.Height()));
    StatusPanels[2]->setText((modified_ ? QStringLiteral(" * ") : QStringLiteral(" ")) + FileName);
}

bool TFEditor::SizeFitTarget(int W, int H)
{
    TBitmap32& Target = View->Bitmap();
    const QSize Client = View->viewport()->size();
    // The viewport box is clamped to at least 1×1 as in LoadItem. When the fitted size is
    // unchanged the target keeps its pixels, so a caller can keep an earlier drawing; a new size
    // is cleared to opaque black.
    const TPoint Size = FitSize(TPoint{W, H}, TPoint{std::max(Client.width(), 1), std::max(Client.height(), 1)}, 0);
    if (Target.Width() == Size.X && Target.Height() == Size.Y)
        return false;
    Target.SetSize(Size.X, Size.Y);
    Target.Clear(0xFF000000u);
    return true;
}

void TFEditor::RenderToView(const TBitmap32* Bitmap)
{
    if (!Bitmap)
        return;
    TBitmap32& Target = View->Bitmap();
    Target.BeginUpdate();
    // Drawn can stay true only for the working bitmap drawn by the worker, and only if Fit is on
    // and the target keeps its size; viewDrawn_ is used once. E.g. after a load with an unchanged
    // viewport, SizeFitTarget returns false and the stretch is skipped.
    bool Drawn = viewDrawn_ && Bitmap == &WorkingBitmap;
    viewDrawn_ = false;
    if (ScaleFit())
        Drawn = !SizeFitTarget(Bitmap->Width(), Bitmap->Height()) && Drawn;
    else
        Drawn = false;
    if (!Target.Empty() && !Bitmap->Empty() && !Drawn)
        StretchOverBanded(Target, *Bitmap);
    // Changed runs even when nothing was drawn, so the view repaints either way.
    Target.Changed();
    Target.EndUpdate();
    if (Bitmap == &WorkingBitmap) {
        // DisplayBitmap keeps a copy of what the view shows for the working bitmap; rendering any
        // other bitmap, such as a preview, leaves it unchanged.
        DisplayBitmap.Assign(Target);
        DisplayBitmap.OnChange = nullptr;
    }
}

void TFEditor::ViewResize()
{
    // The picture before stays in view until the new one arrives.
    if (Loading())
        return;
    RenderToView(&WorkingBitmap);
    // The panel hears the new viewport size after the view is redrawn.
    if (auto* P = dynamic_cast<TFXForm*>(activePanel_)) {
        const QSize S = View->viewport()->size();
        P->ViewResized(TPoint{S.width(), S.height()});
    }
}

void TFEditor::tbScaleFitClick()
{
    // Fit hides the scroll bars and renders fitted. Actual size copies the full working bitmap
    // into DisplayBitmap and the view, and shows the hand cursor for panning.
    if (ScaleFit()) {
        View->SetScrollBarsVisible(false);
        View->viewport()->setCursor(Qt::ArrowCursor);
        ViewResize();
    } else {
        DisplayBitmap.Assign(WorkingBitmap);
        View->Bitmap().Assign(DisplayBitmap);
        View->viewport()->setCursor(ImageViewCursor(crHand1));
        View->SetScrollBarsVisible(true);
    }
}

void TFEditor::ViewMouseUp()
{
    // With Fit on there is no panning, so the cursor goes back to the arrow after any drag.
    if (ScaleFit())
        View->viewport()->setCursor(Qt::ArrowCursor);
}

void TFEditor::ResetViewHandlers()
{
    // Mouse down and move are cleared so handlers a panel installed stop; resize and mouse up
    // return to the editor's own.
    View->OnResize = [this] { ViewResize(); };
    View->OnMouseDown = nullptr;
    View->OnMouseMove = nullptr;
    View->OnMouseUp = [this](TMouseButton, TShiftState, int, int) { ViewMouseUp(); };
}

void TFEditor::LockFitView()
{
    // fitBeforeLock_ is saved only by the first lock, so two locks in a row still restore the
    // choice from before either.
    if (!fitLocked_)
        fitBeforeLock_ = ScaleFit();
    fitLocked_ = true;
    Actions.tbScaleFit->setChecked(true);
    tbScaleFitClick();
    Actions.tbScaleFit->setEnabled(false);
}

void TFEditor::LockActualSizeView()
{
    if (!fitLocked_)
        fitBeforeLock_ = ScaleFit();
    fitLocked_ = true;
    Actions.tbScaleFit->setChecked(false);
    tbScaleFitClick();
    Actions.tbScaleFit->setEnabled(false);
}

// --- Panels

void TFEditor::ShowPanel(int Tag)
{
    // Tags outside 1 to 5, an open panel or dialog, or a running load do nothing.
    if (Tag < 1 || Tag > 5 || activePanel_ || Loading())
        return;
    // Panels has six slots so a tag indexes it directly; slot 0 stays unused. Each panel is
    // created once and kept for later opens.
    TFXForm*& Slot = Panels[size_t(Tag)];
    if (!Slot) {
        QWidget* Parent = centralWidget();
        switch (Tag) {
        case 1:
            Slot = new TFCrop(*this, Parent);
            break;
        case 2:
            Slot = new TFResize(*this, Parent);
            break;
        case 3:
            Slot = new TFSharpen(*this, Parent);
            break;
        case 4:
            Slot = new TFAutoLevels(*this, Parent);
            break;
        default:
            Slot = new TFEditColor(*this, Parent);
            break;
        }
        Slot->hide();
    }
    activePanel_ = Slot;
    // Hiding the toolbar also turns off its shortcuts and those carried by MoreKeys while the
    // panel is open.
    Toolbar->hide();
    // Removing first keeps a reopened panel from being added twice; it then goes on the same side
    // as the toolbar's dock.
    PanelLayout->removeWidget(Slot);
    if (ToolbarAtBottom())
        PanelLayout->addWidget(Slot);
    else
        PanelLayout->insertWidget(0, Slot);
    Slot->InitDefaults();
    Slot->show();
    // The layout gives the panel its place (and the view its new size) before the panel starts.
    centralWidget()->layout()->activate();
    Slot->FormShow();
    UpdateCaption();
}

void TFEditor::HideEditor(QWidget*)
{
    // Only TFXForm panels sit in PanelLayout; the levels dialog is just hidden.
    if (activePanel_) {
        activePanel_->hide();
        if (dynamic_cast<TFXForm*>(activePanel_))
            PanelLayout->removeWidget(activePanel_);
        activePanel_ = nullptr;
    }
    Toolbar->show();
    // Keeps the flag but updates the caption and Revert, and redraws when modified.
    SetModified(modified_);
    ResetViewHandlers();
    // The Fit state a panel locked comes back as it was.
    if (fitLocked_) {
        Actions.tbScaleFit->setChecked(fitBeforeLock_);
        fitLocked_ = false;
    }
    // Fit is enabled again and the view drawn for the restored Fit state.
    Actions.tbScaleFit->setEnabled(true);
    tbScaleFitClick();
}

void TFEditor::ShowLevels()
{
    if (activePanel_ || Loading())
        return;
    Toolbar->hide();
    // A new dialog is made for each opening and deleted after it finishes.
    auto* Dialog = new TFEditLevels(*this);
    activePanel_ = Dialog;
    connect(Dialog, &QDialog::finished, this, [this, Dialog] {
        // A mouse-down handler the dialog set on the view is cleared; HideEditor runs only if this
        // dialog is still the active panel.
        View->OnMouseDown = nullptr;
        Dialog->deleteLater();
        if (activePanel_ == Dialog)
            HideEditor(Dialog);
    });
    // Placed before it shows: a window moved once shown lands where its frame was not counted.
    Dialog->FormShow();
    Dialog->open();
}

// --- Direct operations, navigation, keys

void TFEditor::DirectOperation(const std::function<void(TBitmap32&)>& Operation)
{
    // Does nothing with an empty picture or during a load, so an effect never runs on a picture
    // that is being replaced.
    if (WorkingBitmap.Empty() || Loading())
        return;
    Operation(WorkingBitmap);
    SetModified(true);
}

void TFEditor::tbPrevClick(bool Next)
{
    // Moves, wrapping at the ends, only after unsaved changes were saved or declined.
    if (QuerySaveChanges())
        Host.MoveFocus(Next ? 1 : -1, true);
}

void TFEditor::tbRevertClick()
{
    // Revert reloads the host's focused item from its file; an unmodified image is not reloaded.
    if (!modified_)
        return;
    const auto Item = Host.FocusedItem();
    LoadItem(Item ? &*Item : nullptr);
}

void TFEditor::ShowEditor()
{
    // With tablet enlargement the toolbar puts text under icons and its font grows by a quarter,
    // e.g. 8 pt becomes 10 pt.
    if (Host.TabletEnlarge()) {
        Toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        QFont F = Toolbar->font();
        F.setPointSizeF(F.pointSizeF() * 1.25);
        Toolbar->setFont(F);
    }
    Host.EditorShown();
    // Built here once and again each time the Save menu opens.
    BuildQuickSaveMenu();
    show();
    raise();
    activateWindow();
}

bool TFEditor::CloseEditor()
{
    if (!isVisible()) {
        // Not shown: nothing to ask about, but a loaded image is let go all the same.
        if (activePanel_)
            HideEditor(activePanel_);
        loader_.Cancel();
        UpdatePictureActions();
        return true;
    }
    // close() runs closeEvent, which refuses when the user cancels the save question; its result
    // says whether the window closed.
    return close();
}

void TFEditor::closeEvent(QCloseEvent* Event)
{
    // A refused save question keeps the window open with its picture and state.
    if (!QuerySaveChanges()) {
        Event->ignore();
        return;
    }
    if (auto* P = dynamic_cast<TFXForm*>(activePanel_))
        P->ClosePanel();
    else if (auto* D = qobject_cast<QDialog*>(activePanel_))
        D->reject();
    // A picture still loading is not wanted any more: its decode is dropped when it ends.
    loader_.Cancel();
    // Both bitmaps are freed and modified_ is cleared, so the picture actions match a cancelled
    // load.
    WorkingBitmap = TBitmap32();
    DisplayBitmap = TBitmap32();
    modified_ = false;
    UpdatePictureActions();
    Event->accept();
    // The host hears of the close last, after the editor's state is cleared.
    Host.EditorClosed();
}

void TFEditor::keyPressEvent(QKeyEvent* Event)
{
    // With a panel or dialog open, keys get the default handling instead of navigation.
    if (activePanel_) {
        QMainWindow::keyPressEvent(Event);
        return;
    }
    FormKeyDown(Event->key(), Event->modifiers());
}

void TFEditor::FormKeyDown(int Key, Qt::KeyboardModifiers)
{
    // Moving the focus leaves the image: unsaved changes are asked about first, as closing does.
    auto Move = [this](int Delta, bool Wrap) {
        // A zero delta, e.g. when Host.Columns() returns 0, asks nothing and moves nothing.
        if (Delta != 0 && QuerySaveChanges())
            Host.MoveFocus(Delta, Wrap);
    };
    switch (Key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    // These keys close through close(), so closeEvent asks about unsaved changes.
    case Qt::Key_Escape:
        close();
        break;
    case Qt::Key_Left:
        Move(-1, true);
        break;
    case Qt::Key_Right:
        Move(1, true);
        break;
    case Qt::Key_Up:
        Move(-Host.Columns(), true);
        break;
    case Qt::Key_Down:
        Move(Host.Columns(), true);
        break;
    // Page keys stop at the ends; the arrow keys wrap.
    case Qt::Key_PageUp:
        Move(-Host.PageStep(), false);
        break;
    case Qt::Key_PageDown:
        Move(Host.PageStep(), false);
        break;
    case Qt::Key_Home:
    case Qt::Key_End:
        if (QuerySaveChanges())
            Host.FocusEnd(Key == Qt::Key_End);
        break;
    case Qt::Key_Delete:
        // Delete goes straight to the host; no question about changes is asked here.
        Host.DeleteSelection();
        break;
    default:
        break;
    }
}

void TFEditor::wheelEvent(QWheelEvent* Event)
{
    // An open panel may take the wheel by returning true; otherwise the main window handles it.
    if (auto* P = dynamic_cast<TFXForm*>(activePanel_)) {
        if (P->PanelMouseWheel(ShiftStateOf(Event->modifiers(), Event->buttons()), Event->angleDelta().y(),
                               Event->globalPosition().toPoint())) {
            Event->accept();
            return;
        }
    }
    QMainWindow::wheelEvent(Event);
}

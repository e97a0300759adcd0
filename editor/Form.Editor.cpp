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
#include "StreamedFitRender.h"
#include "TControlEvents.h"
#include "TPanningImgView32.h"
#include "ImageFiles.h"
#include "FittedLoading.h"
#include "JpegCodec.h"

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

namespace {

// The colour of an application's work space behind the picture.
constexpr TColor32 kAppWorkSpace = 0xFFABABABu;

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

QString NamePart(const QString& Path) { return Path.mid(Path.lastIndexOf(QLatin1Char('/')) + 1); }

// The EXIF orientation of a JPEG file (-1 when it has none or cannot be read).
TExifOrientation ExifOrientationOfFile(const QString& Path)
{
    QFile F(Path);
    if (!F.open(QIODevice::ReadOnly))
        return -1;
    return ReadExifOrientation(F.read(64 * 1024));
}

} // namespace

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
    ResetViewHandlers();
    SetModified(false);
}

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
    T.tbCrop->setData(1);
    T.tbResize->setData(2);
    T.tbSharpen->setData(3);
    T.tbAutoLevels->setData(4);
    T.tbAdjustColor->setData(5);

    // The Save drop-down: quick-save items (Tag = bookmark index) first, then the format choice.
    SaveMenu = new QMenu(this);
    SaveMenu->addSeparator()->setData(-1);
    auto* Formats = SaveMenu->addMenu(QStringLiteral("Save Format"));
    T.tbSaveFormat = Formats->menuAction();
    T.tbSaveFormat->setObjectName(QStringLiteral("tbSaveFormat"));
    T.tbSaveFormat->setData(-1);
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
    MoreKeys->addActions(MoreMenu->actions());

    connect(T.tbPrev, &QAction::triggered, this, [this] { tbPrevClick(false); });
    connect(T.tbNext, &QAction::triggered, this, [this] { tbPrevClick(true); });
    connect(T.tbSave, &QAction::triggered, this, [this] { SaveToFile(FileName); });
    connect(T.tbSaveAs, &QAction::triggered, this, [this] { SaveAs(); });
    connect(T.tbRevert, &QAction::triggered, this, [this] { tbRevertClick(); });
    for (QAction* A : {T.tbCrop, T.tbResize, T.tbSharpen, T.tbAdjustColor, T.tbAutoLevels})
        connect(A, &QAction::triggered, this, [this, A] { ShowPanel(A->data().toInt()); });
    connect(T.tbLevels, &QAction::triggered, this, [this] { ShowLevels(); });
    connect(T.tbMore, &QAction::triggered, this, [this] {
        if (auto* B = qobject_cast<QToolButton*>(Toolbar->widgetForAction(Actions.tbMore)))
            B->showMenu();
    });
    connect(T.tbMirrorX, &QAction::triggered, this,
            [this] { DirectOperation([](TBitmap32& B) { MirrorBitmap(B, 1); }); });
    connect(T.tbMirrorY, &QAction::triggered, this,
            [this] { DirectOperation([](TBitmap32& B) { MirrorBitmap(B, 2); }); });
    connect(T.tbRotate, &QAction::triggered, this, [this] { DirectOperation([](TBitmap32& B) { B.Rotate90(); }); });
    connect(T.tbGrayscale, &QAction::triggered, this,
            [this] { DirectOperation([](TBitmap32& B) { ConvertToGrayscale(B); }); });
    connect(T.tbInvert, &QAction::triggered, this,
            [this] { DirectOperation([](TBitmap32& B) { InvertChannels(B, 7); }); });
    connect(T.tbHistogramEqualize, &QAction::triggered, this,
            [this] { DirectOperation([](TBitmap32& B) { EqualizeHistogram(&B); }); });
    connect(T.tbScaleFit, &QAction::triggered, this, [this] { tbScaleFitClick(); });
    connect(Toolbar, &QToolBar::topLevelChanged, this, [this] { ToolbarResize(); });
}

bool TFEditor::ScaleFit() const { return Actions.tbScaleFit->isChecked(); }

bool TFEditor::ToolbarAtBottom() const { return toolBarArea(Toolbar) == Qt::BottomToolBarArea; }

void TFEditor::ToolbarResize()
{
    const auto Style = Toolbar->width() <= 700 ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon;
    for (QAction* A : {Actions.tbSave, Actions.tbPrev, Actions.tbNext})
        if (auto* B = qobject_cast<QToolButton*>(Toolbar->widgetForAction(A)); B && !B->icon().isNull())
            B->setToolButtonStyle(Style);
}

// --- Loading and rendering

void TFEditor::LoadItem(const TEditItem* Item)
{
    if (!Item) {
        CloseEditor();
        return;
    }
    // An open panel is put away first: it may hold views of the old picture.
    if (auto* P = dynamic_cast<TFXForm*>(activePanel_))
        P->ClosePanel();
    else if (auto* D = qobject_cast<QDialog*>(activePanel_))
        D->reject();
    ImageFormat = Item->Format;
    FileName = Item->FileName;
    // The old picture's memory takes the new one when the sizes agree (a camera's pictures): no
    // fresh allocation to fault in and clear. It is given up either way.
    // A JPEG in the fitted view is drawn there while it decodes.
    const bool FitView = fitLocked_ ? fitBeforeLock_ : ScaleFit();
    // A camera's photo is edited upright, as the grid and the viewer show it; a turned one is
    // not drawn while it decodes (its rows are not the view's rows). Its saves keep its
    // metadata, with the orientation of the pixels as they are written.
    const bool UseOrientation = ImageFormat == ifJPEG && Host.UseExifRotation();
    const TExifOrientation Orientation = UseOrientation ? ExifOrientationOfFile(FileName) : -1;
    if (ImageFormat != ifJPEG || !ReadJpegMetadataFile(FileName, sourceMetadata_))
        sourceMetadata_ = TJpegMetadata();
    sourceMetadata_.KeepOrientation = !UseOrientation;
    const bool Turned = Orientation >= 2 && Orientation <= 8;
    auto Reuse = std::make_unique<TBitmap32>(std::move(WorkingBitmap));
    std::unique_ptr<TBitmap32> Loaded = ImageFormat == ifJPEG && JpegSupported
                                            ? LoadJpegDrawingView(std::move(Reuse), FitView && !Turned)
                                            : LoadImageFile(FileName, ImageFormat, std::move(Reuse));
    if (Loaded && !Loaded->Empty() && Turned)
        ApplyOrientation(*Loaded, Orientation);
    if (Loaded && !Loaded->Empty()) {
        // The decoded picture becomes the working bitmap as it is: no copy of a full-size image.
        WorkingBitmap = std::move(*Loaded);
        WorkingBitmap.OnChange = nullptr;
        SetBitmapResampler(&WorkingBitmap, 2);
    } else {
        WorkingBitmap = TBitmap32();
        Prompter().MessageBox(QStringLiteral("Image Editor"), QStringLiteral("Error: No bitmap!"), TMsgIcon::Error,
                              mbOK);
    }
    modified_ = false;
    ResetViewHandlers();
    if (fitLocked_) {
        Actions.tbScaleFit->setChecked(fitBeforeLock_);
        fitLocked_ = false;
    }
    Toolbar->show();
    Actions.tbScaleFit->setEnabled(true);
    tbScaleFitClick();
    viewDrawn_ = false;
    SetModified(false);
}

std::unique_ptr<TBitmap32> TFEditor::LoadJpegDrawingView(std::unique_ptr<TBitmap32> Reuse, bool FitView)
{
    viewDrawn_ = false;
    auto Bitmap = Reuse ? std::move(Reuse) : std::make_unique<TBitmap32>();
    TBitmap32& Target = View->Bitmap();
    std::unique_ptr<TStreamedFitRender> Render;
    bool Started = false;
    TJpegDecodeOptions Options; // the whole picture, as LoadImageFile decodes it
    Options.RowsDone = [&](int Rows) {
        if (Rows < 0) {
            if (Render)
                Render->Cancel();
            return;
        }
        if (!Started) {
            Started = true;
            if (!FitView)
                return;
            Target.BeginUpdate();
            SizeFitTarget(Bitmap->Width(), Bitmap->Height());
            // A picture shown at its own size is a plain copy; drawn afterwards as before.
            if (Target.Width() != Bitmap->Width() || Target.Height() != Bitmap->Height())
                Render = std::make_unique<TStreamedFitRender>(Target, *Bitmap, TResamplerCode::Linear);
        }
        if (Render)
            Render->RowsReady(Rows);
    };
    std::string Error;
    bool Ok = false;
    try {
        Ok = JpegDecodeFile(QFile::encodeName(FileName).toStdString(), Options, *Bitmap, Error);
    } catch (const std::exception&) {
        Ok = false;
    }
    if (Render) {
        viewDrawn_ = Ok && Render->Finish();
        Render.reset();
        if (!viewDrawn_)
            Target.Clear(0xFF000000u); // nothing half-drawn stays in view
    }
    if (Started && FitView) {
        Target.Changed();
        Target.EndUpdate();
    }
    if (!Ok)
        return nullptr;
    return Bitmap;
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
    Actions.tbRevert->setEnabled(Modified);
    UpdateCaption();
    RefreshView();
}

void TFEditor::SetModified(bool Value)
{
    modified_ = Value;
    Actions.tbRevert->setEnabled(Value);
    UpdateCaption();
    if (Value)
        RefreshView();
}

void TFEditor::UpdateCaption()
{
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
    F.setBold(modified_);
    for (QLabel* L : StatusPanels)
        L->setFont(F);
    StatusPanels[0]->setText(FormatName(ImageFormat));
    StatusPanels[1]->setText(QStringLiteral("%1 * %2").arg(WorkingBitmap.Width()).arg(WorkingBitmap.Height()));
    StatusPanels[2]->setText((modified_ ? QStringLiteral(" * ") : QStringLiteral(" ")) + FileName);
}

bool TFEditor::SizeFitTarget(int W, int H)
{
    TBitmap32& Target = View->Bitmap();
    const QSize Client = View->viewport()->size();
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
    bool Drawn = viewDrawn_ && Bitmap == &WorkingBitmap;
    viewDrawn_ = false;
    if (ScaleFit())
        Drawn = !SizeFitTarget(Bitmap->Width(), Bitmap->Height()) && Drawn;
    else
        Drawn = false;
    if (!Target.Empty() && !Bitmap->Empty() && !Drawn)
        StretchOverBanded(Target, *Bitmap);
    Target.Changed();
    Target.EndUpdate();
    if (Bitmap == &WorkingBitmap) {
        DisplayBitmap.Assign(Target);
        DisplayBitmap.OnChange = nullptr;
    }
}

void TFEditor::ViewResize()
{
    RenderToView(&WorkingBitmap);
    if (auto* P = dynamic_cast<TFXForm*>(activePanel_)) {
        const QSize S = View->viewport()->size();
        P->ViewResized(TPoint{S.width(), S.height()});
    }
}

void TFEditor::tbScaleFitClick()
{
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
    if (ScaleFit())
        View->viewport()->setCursor(Qt::ArrowCursor);
}

void TFEditor::ResetViewHandlers()
{
    View->OnResize = [this] { ViewResize(); };
    View->OnMouseDown = nullptr;
    View->OnMouseMove = nullptr;
    View->OnMouseUp = [this](TMouseButton, TShiftState, int, int) { ViewMouseUp(); };
}

void TFEditor::LockFitView()
{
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
    if (Tag < 1 || Tag > 5 || activePanel_)
        return;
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
    Toolbar->hide();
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
    if (activePanel_) {
        activePanel_->hide();
        if (dynamic_cast<TFXForm*>(activePanel_))
            PanelLayout->removeWidget(activePanel_);
        activePanel_ = nullptr;
    }
    Toolbar->show();
    SetModified(modified_);
    ResetViewHandlers();
    // The Fit state a panel locked comes back as it was.
    if (fitLocked_) {
        Actions.tbScaleFit->setChecked(fitBeforeLock_);
        fitLocked_ = false;
    }
    Actions.tbScaleFit->setEnabled(true);
    tbScaleFitClick();
}

void TFEditor::ShowLevels()
{
    if (activePanel_)
        return;
    Toolbar->hide();
    auto* Dialog = new TFEditLevels(*this);
    activePanel_ = Dialog;
    connect(Dialog, &QDialog::finished, this, [this, Dialog] {
        View->OnMouseDown = nullptr;
        Dialog->deleteLater();
        if (activePanel_ == Dialog)
            HideEditor(Dialog);
    });
    Dialog->open();
    Dialog->FormShow();
}

// --- Direct operations, navigation, keys

void TFEditor::DirectOperation(const std::function<void(TBitmap32&)>& Operation)
{
    if (WorkingBitmap.Empty())
        return;
    Operation(WorkingBitmap);
    SetModified(true);
}

void TFEditor::tbPrevClick(bool Next)
{
    if (QuerySaveChanges())
        Host.MoveFocus(Next ? 1 : -1, true);
}

void TFEditor::tbRevertClick()
{
    if (!modified_)
        return;
    const auto Item = Host.FocusedItem();
    LoadItem(Item ? &*Item : nullptr);
}

void TFEditor::ShowEditor()
{
    if (Host.TabletEnlarge()) {
        Toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        QFont F = Toolbar->font();
        F.setPointSizeF(F.pointSizeF() * 1.25);
        Toolbar->setFont(F);
    }
    Host.EditorShown();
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
        return true;
    }
    return close();
}

void TFEditor::closeEvent(QCloseEvent* Event)
{
    if (!QuerySaveChanges()) {
        Event->ignore();
        return;
    }
    if (auto* P = dynamic_cast<TFXForm*>(activePanel_))
        P->ClosePanel();
    else if (auto* D = qobject_cast<QDialog*>(activePanel_))
        D->reject();
    WorkingBitmap = TBitmap32();
    DisplayBitmap = TBitmap32();
    modified_ = false;
    Event->accept();
    Host.EditorClosed();
}

void TFEditor::keyPressEvent(QKeyEvent* Event)
{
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
        if (Delta != 0 && QuerySaveChanges())
            Host.MoveFocus(Delta, Wrap);
    };
    switch (Key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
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
        Host.DeleteSelection();
        break;
    default:
        break;
    }
}

void TFEditor::wheelEvent(QWheelEvent* Event)
{
    if (auto* P = dynamic_cast<TFXForm*>(activePanel_)) {
        if (P->PanelMouseWheel(ShiftStateOf(Event->modifiers(), Event->buttons()), Event->angleDelta().y(),
                               Event->globalPosition().toPoint())) {
            Event->accept();
            return;
        }
    }
    QMainWindow::wheelEvent(Event);
}

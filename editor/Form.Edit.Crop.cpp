/*
 * Builds the crop panel and drives a crop selection on the view. FormShow locks the view to fit,
 * stops panning, installs an overlay painter and mouse handlers, and selects the whole picture.
 * Mouse events feed CropSelection, which either drags the current rectangle (a move or a resize,
 * chosen by its hit test) or draws a new one from an anchor. Each change goes through
 * UpdateSelection, which has CropSelection work out CropRect in working-bitmap pixels, fills the
 * size and coordinate fields, and asks for an overlay repaint. bCropClick copies the clamped area
 * into a new bitmap, and FormClose removes the overlay and restores panning.
 */
#include "Form.Edit.Crop.h"

#include "Form.Editor.h"
#include "TPanningImgView32.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>

#include <algorithm>

TFCrop::TFCrop(TFEditor& Owner, QWidget* Parent) : TFXForm(Owner, QStringLiteral("Crop"), Parent)
{
    setObjectName(QStringLiteral("FCrop"));
    auto* Outer = new QVBoxLayout(this);
    Outer->setContentsMargins(0, 0, 0, 0);
    pnlCrop = new QFrame(this);
    static_cast<QFrame*>(pnlCrop)->setFrameShape(QFrame::Panel);
    static_cast<QFrame*>(pnlCrop)->setFrameShadow(QFrame::Raised);
    Outer->addWidget(pnlCrop);
    PanelsLayout = new QBoxLayout(QBoxLayout::LeftToRight, pnlCrop);
    PanelsLayout->setContentsMargins(2, 2, 2, 2);

    Panel1 = new QWidget(pnlCrop);
    auto* L1 = new QHBoxLayout(Panel1);
    cbAspectRatio = new QCheckBox(QStringLiteral("Constrain ratio:"), Panel1);
    cmbAspectRatio = new QComboBox(Panel1);
    // Index 0 and index 1 are handled by name in cmbAspectRatioChange; the other entries are
    // parsed from their "W:H" text.
    cmbAspectRatio->addItems({QStringLiteral("Image ratio"), QStringLiteral("Screen ratio"), QStringLiteral("1:1"),
                              QStringLiteral("4:3"), QStringLiteral("16:9"), QStringLiteral("16:10")});
    cbFlip = new QCheckBox(QStringLiteral("Flip"), Panel1);
    sbDarkness = new TLabeledScrollbar(QStringLiteral("Outer darkness:"), Panel1);
    sbDarkness->setObjectName(QStringLiteral("sbDarkness"));
    sbDarkness->SetRange(0, 255);
    // Ranges 0 to 255 and starts at 150; the painter takes the value as a uint8_t.
    sbDarkness->SetPosition(150);
    sbDarkness->SetSmallChange(1);
    sbDarkness->SetLargeChange(10);
    L1->addWidget(cbAspectRatio);
    L1->addWidget(cmbAspectRatio);
    L1->addWidget(cbFlip);
    L1->addWidget(sbDarkness, 1);
    // A scroll bar's own hint is a few pixels: the slider would be too short to drag.
    sbDarkness->Bar()->setMinimumWidth(120);

    Panel2 = new QWidget(pnlCrop);
    auto* L2 = new QHBoxLayout(Panel2);
    L2->addWidget(new QLabel(QStringLiteral("New size:"), Panel2));
    seWidth = new QSpinBox(Panel2);
    seHeight = new QSpinBox(Panel2);
    for (QSpinBox* E : {seWidth, seHeight}) {
        // Read-only display of the crop size; because the range starts at 1, a zero size would
        // show as 1.
        E->setRange(1, 999999999);
        E->setReadOnly(true);
        E->setButtonSymbols(QAbstractSpinBox::NoButtons);
    }
    L2->addWidget(seWidth);
    L2->addWidget(new QLabel(QStringLiteral("X"), Panel2));
    L2->addWidget(seHeight);
    lCoords = new QLabel(QStringLiteral("-"), Panel2);
    L2->addWidget(lCoords, 1);
    bCancelCrop = new QPushButton(QStringLiteral("Cancel"), Panel2);
    bCrop = new QPushButton(QStringLiteral("Crop"), Panel2);
    L2->addWidget(bCancelCrop);
    L2->addWidget(bCrop);
    // Side by side the slider's half takes its share of the room, not just its hint.
    PanelsLayout->addWidget(Panel1, 1);
    PanelsLayout->addWidget(Panel2, 1);

    // The box, the checkbox and Flip all recompute the ratio and the selection.
    connect(cmbAspectRatio, &QComboBox::currentIndexChanged, this, [this] { cmbAspectRatioChange(); });
    connect(cbAspectRatio, &QCheckBox::clicked, this, [this] { cmbAspectRatioChange(); });
    connect(cbFlip, &QCheckBox::clicked, this, [this] { cmbAspectRatioChange(); });
    // Darkness changes only the overlay's shading, so only the overlay is repainted.
    sbDarkness->OnChange = [this] { Editor.View->InvalidateOverlay(); };
    connect(bCrop, &QPushButton::clicked, this, [this] { bCropClick(); });
    connect(bCancelCrop, &QPushButton::clicked, this, [this] { ClosePanel(); });
}

void TFCrop::FormShow()
{
    // Handles are 14 rather than 5 on tablets, for touch.
    CropSelection.HandleSize = Editor.Host.TabletEnlarge() ? 14 : 5;
    Editor.LockFitView();
    TPanningImgView32& View = *Editor.View;
    View.SetPanning(false);
    // The overlay fills the whole buffer itself, which is why PaintSelection copies the picture
    // when no selection is shown.
    View.OverlayFillsBuffer = true;
    // Reset so that no strips from an earlier rendering are reused.
    OverlayPainter.Reset();
    View.OnPaintOverlay = [this](TBitmap32& Buffer, const TBitmap32& Picture) { PaintSelection(Buffer, Picture); };
    // The whole image is selected at first.
    const TRect B = View.GetBitmapRect();
    // Selection rectangles are kept relative to the picture's top-left corner in the view.
    CropSelection.ImageOrigin = TPoint{B.Left, B.Top};
    CropSelection.ImageArea = TPoint{B.Width(), B.Height()};
    CropSelection.Anchor = TPoint{-1, -1};
    CropSelection.Rect = View.Bitmap().BoundsRect();
    CropSelection.HandlesShown = true;
    CropSelection.Drawing = false;
    CropSelection.Dragging = false;
    CropSelection.MinSize = TPoint{1, 1};
    CropSelection.Shown = true;
    // The ratio is applied before the first update, so a checked constraint shapes the initial
    // selection.
    cmbAspectRatioChange();
    View.OnMouseDown = [this](TMouseButton B, TShiftState S, int X, int Y) { ViewMouseDown(B, S, X, Y); };
    View.OnMouseMove = [this](TShiftState S, int X, int Y) { ViewMouseMove(S, X, Y); };
    View.OnMouseUp = [this](TMouseButton B, TShiftState S, int X, int Y) { ViewMouseUp(B, S, X, Y); };
    // Picks the side-by-side or stacked layout for the current width.
    FormResize();
    UpdateSelection();
}

void TFCrop::ViewResized(TPoint)
{
    // A new view size rescales the picture, so the selection goes back to the whole picture at the
    // new scale.
    const TRect B = Editor.View->GetBitmapRect();
    CropSelection.ImageOrigin = TPoint{B.Left, B.Top};
    CropSelection.ImageArea = TPoint{B.Width(), B.Height()};
    CropSelection.Anchor = TPoint{-1, -1};
    CropSelection.Rect = Editor.View->Bitmap().BoundsRect();
    // Only while this panel's overlay is installed; FormClose clears it.
    if (Editor.View->OnPaintOverlay)
        UpdateSelection();
}

float TFCrop::RatioOf(double A, double B) const
{
    // A zero or negative side gives 0, the same as an unchecked box.
    if (A <= 0 || B <= 0)
        return 0;
    // Height over width unless Flip is checked: 16:9 gives 0.5625, and flipped it gives about
    // 1.78.
    return cbFlip->isChecked() ? float(A / B) : float(B / A);
}

void TFCrop::cmbAspectRatioChange()
{
    const TBitmap32& Work = Editor.GetWorkingBitmap();
    float R = 0;
    if (cbAspectRatio->isChecked()) {
        const int Item = cmbAspectRatio->currentIndex();
        if (Item == 0) {
            R = RatioOf(Work.Width(), Work.Height());
        } else if (Item == 1) {
            const QScreen* S = QGuiApplication::primaryScreen();
            // With no primary screen, 1920x1080 is assumed.
            const QSize Size = S ? S->size() : QSize(1920, 1080);
            R = RatioOf(Size.width(), Size.height());
        } else {
            // "4:3" splits into 4 and 3; text that does not split into two parts leaves R at 0.
            const QStringList WH = cmbAspectRatio->currentText().split(QLatin1Char(':'));
            if (WH.size() == 2)
                R = RatioOf(WH[0].trimmed().toInt(), WH[1].trimmed().toInt());
        }
    }
    CropSelection.Ratio = R;
    UpdateSelection();
}

void TFCrop::UpdateSelection()
{
    const TBitmap32& ViewBitmap = Editor.View->Bitmap();
    const TBitmap32& Work = Editor.GetWorkingBitmap();
    CropSelection.Update(TPoint{ViewBitmap.Width(), ViewBitmap.Height()}, TPoint{Work.Width(), Work.Height()});
    const TRect& C = CropSelection.CropRect;
    lCoords->setText(QStringLiteral("(%1, %2) - (%3, %4)").arg(C.Left).arg(C.Top).arg(C.Right).arg(C.Bottom));
    seWidth->setValue(C.Width());
    seHeight->setValue(C.Height());
    Editor.View->InvalidateOverlay();
}

void TFCrop::PaintSelection(TBitmap32& Buffer, const TBitmap32& Picture)
{
    TCropSelection& Sel = CropSelection;
    if (!Sel.Shown) {
        // With no selection shown, the picture is copied as it is, and the painter is reset so
        // that the next painting starts in full.
        std::copy_n(Picture.Bits(), size_t(Picture.Width()) * size_t(Picture.Height()), Buffer.Bits());
        OverlayPainter.Reset();
        return;
    }
    // Zones are recomputed before painting; Zones[0] is the selection box, and ViewMouseDown also
    // uses it for the move offset.
    Sel.ComputeZones();
    // While the rendering stays, a drag repaints only the strips the selection's move changed.
    OverlayPainter.Paint(Buffer, Picture, Editor.View->BufferStamp(), Editor.View->GetBitmapRect(), Sel.Zones[0],
                         uint8_t(sbDarkness->Position()), Sel.HandlesShown, Sel.Zones);
}

void TFCrop::SetCursor(TCropCursor Cursor)
{
    Qt::CursorShape Shape = Qt::CrossCursor;
    switch (Cursor) {
    case TCropCursor::Cross:
        Shape = Qt::CrossCursor;
        break;
    case TCropCursor::SizeAll:
        Shape = Qt::SizeAllCursor;
        break;
    case TCropCursor::SizeNWSE:
        Shape = Qt::SizeFDiagCursor;
        break;
    case TCropCursor::SizeNESW:
        Shape = Qt::SizeBDiagCursor;
        break;
    case TCropCursor::SizeNS:
        Shape = Qt::SizeVerCursor;
        break;
    case TCropCursor::SizeWE:
        Shape = Qt::SizeHorCursor;
        break;
    }
    Editor.View->viewport()->setCursor(Shape);
}

void TFCrop::ViewMouseDown(TMouseButton Button, TShiftState, int X, int Y)
{
    // Only the left button starts a drag or a new rectangle.
    if (Button != TMouseButton::Left)
        return;
    TCropSelection& Sel = CropSelection;
    // Cleared so that ViewMouseMove shows the selection again only after a real change.
    Sel.Changed = false;
    const TPoint P{X, Y};
    if (Sel.HitTestAllowed()) {
        TCropCursor C = TCropCursor::Cross;
        // The hit test chooses a move, a resize or nothing, and only runs when the selection
        // allows it.
        Sel.DragMode = Sel.HitTest(P, C);
        Sel.Dragging = Sel.DragMode != cdNone;
        if (Sel.Dragging) {
            // The size at the press, the base for a resize.
            Sel.StartSize = TPoint{Sel.Rect.Width(), Sel.Rect.Height()};
            // For a move, the press's offset from the box's corner keeps the box from jumping to
            // the pointer: pressing at (130, 90) on a box at (100, 60) keeps (30, 30).
            Sel.DragOffset = Sel.DragMode == cdMove ? TPoint{X - Sel.Zones[0].Left, Y - Sel.Zones[0].Top} : TPoint{};
            Sel.LastPos = TPoint{-1, -1};
        }
    }
    if (Sel.DragMode == cdMove) {
        SetCursor(TCropCursor::SizeAll);
    } else if (Sel.DragMode == cdNone && Editor.View->GetBitmapRect().Contains(P)) {
        Sel.Shown = false;
        Sel.HandlesShown = true;
        Sel.Drawing = true;
        Sel.Anchor = TPoint{X - Sel.ImageOrigin.X, Y - Sel.ImageOrigin.Y};
        Sel.Moved = false;
    }
}

void TFCrop::ViewMouseMove(TShiftState, int X, int Y)
{
    TCropSelection& Sel = CropSelection;
    TCropCursor C = TCropCursor::Cross;
    // The cursor follows the hit test even while no button is down.
    if (Sel.HitTestAllowed()) {
        Sel.HitTest(TPoint{X, Y}, C);
        SetCursor(C);
    }
    if (Sel.Dragging) {
        Sel.Drag(TPoint{X, Y});
        // The selection is shown again only after the drag actually changed it.
        if (Sel.Changed)
            Sel.Shown = true;
    } else if (Sel.Drawing) {
        Sel.Moved = true;
        Sel.Shown = true;
        // The rectangle is normalised whichever way the pointer goes: an anchor at (50, 40) with
        // the pointer at (20, 70) gives (20, 40)-(50, 70).
        const int Px = X - Sel.ImageOrigin.X, Py = Y - Sel.ImageOrigin.Y;
        Sel.Rect = TRect{std::min(Sel.Anchor.X, Px), std::min(Sel.Anchor.Y, Py), std::max(Sel.Anchor.X, Px),
                         std::max(Sel.Anchor.Y, Py)};
    } else {
        // A plain hover changes nothing, so no update is made.
        return;
    }
    UpdateSelection();
}

void TFCrop::ViewMouseUp(TMouseButton, TShiftState Shift, int X, int Y)
{
    TCropSelection& Sel = CropSelection;
    if (!Sel.Drawing && !Sel.Dragging)
        return;
    // A final move runs at the release point only when drawing moved; a click without moving
    // leaves the selection hidden.
    if (Sel.Moved)
        ViewMouseMove(Shift, X, Y);
    Sel.Drawing = false;
    Sel.Dragging = false;
    // A repaint after the drag or drawing state has ended.
    Editor.View->InvalidateOverlay();
}

void TFCrop::bCropClick()
{
    // Bounded by the picture whatever the selection says.
    const TBitmap32& Work = Editor.GetWorkingBitmap();
    TRect C = CropSelection.CropRect;
    // For example, a CropRect of (-5, 10)-(900, 300) on an 800x600 picture becomes (0, 10)-(800,
    // 300).
    C.Left = std::clamp(C.Left, 0, Work.Width());
    C.Right = std::clamp(C.Right, 0, Work.Width());
    C.Top = std::clamp(C.Top, 0, Work.Height());
    C.Bottom = std::clamp(C.Bottom, 0, Work.Height());
    // When nothing is left after clamping, the panel simply closes.
    if (C.Width() > 0 && C.Height() > 0) {
        TBitmap32 Cropped(C.Width(), C.Height());
        // An opaque copy, so the area's pixels are taken as they are; the draw mode is copied over
        // afterwards.
        Cropped.BlockTransfer(0, 0, Work, C, TDrawMode::dmOpaque);
        Cropped.DrawMode = Work.DrawMode;
        // The panel is closed before ApplyBitmap takes the cropped picture with the modified flag
        // set.
        ClosePanel();
        Editor.ApplyBitmap(&Cropped, true);
        return;
    }
    ClosePanel();
}

void TFCrop::FormClose()
{
    TPanningImgView32& View = *Editor.View;
    // Removing the hook also stops ViewResized from updating the selection.
    View.OnPaintOverlay = nullptr;
    View.OverlayFillsBuffer = false;
    View.SetPanning(true);
    // Repaints the view without the overlay.
    View.Changed();
}

void TFCrop::FormResize()
{
    // Side by side only where both halves fit at their least; the few spare pixels let a
    // shrinking window (held at that least width) still fall back to one above the other.
    const QMargins M = PanelsLayout->contentsMargins();
    // The least width for both halves side by side: their minimum hints plus spacing and margins,
    // with 8 pixels spare.
    const int SideBySide = Panel1->minimumSizeHint().width() + Panel2->minimumSizeHint().width() +
                           PanelsLayout->spacing() + M.left() + M.right() + 8;
    // Mode 2 stacks the halves and mode 1 puts them side by side; side by side needs at least 1066
    // pixels as well as the hint sum.
    const int Mode = pnlCrop->contentsRect().width() < std::max(500 + 540 + 26, SideBySide) ? 2 : 1;
    // The direction is set again only when the mode changes.
    if (Mode == LayoutMode)
        return;
    LayoutMode = Mode;
    PanelsLayout->setDirection(Mode == 2 ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

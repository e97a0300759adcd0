/*
 * Runs the levels dialog: the constructor builds the controls and wires every signal, FormShow
 * creates a fresh TgmLevelsTool, colour bar and histogram for the working bitmap, and FormClose
 * drops them when the dialog finishes. Spin boxes, bar drags, the Auto and Reset buttons and view
 * clicks all change the tool, then go through UpdateControls, which copies the tool's values back
 * into the widgets and redraws the bars selected by bit flags. UpdatePreview then runs the tool
 * into Preview and shows it in the editor's view. Every handler returns early while Tool is null,
 * so nothing acts before FormShow or after close.
 */
#include "Form.Edit.Levels.h"

#include "Clamping.h"
#include "DialogPlacement.h"
#include "Form.Editor.h"
#include "TPaintBox32.h"
#include "TPanningImgView32.h"
#include "ImageFiles.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

// Wraps a 32-bit bitmap as an RGB32 QPixmap; an empty bitmap gives a null pixmap.
QPixmap PixmapOf(const TBitmap32& B)
{
    if (B.Empty())
        return {};
    // The stride of Width * 4 assumes tightly packed 4-byte pixels; this QImage only points at the
    // bitmap's memory.
    const QImage I(reinterpret_cast<const uchar*>(B.Bits()), B.Width(), B.Height(), B.Width() * 4,
                   QImage::Format_RGB32);
    // copy() detaches the image from the bitmap's buffer, so the pixmap stays valid after the
    // histogram graph is redrawn or freed.
    return QPixmap::fromImage(I.copy());
}

// Opaque light grey that fills each slider bar behind the gradient and the handles.
constexpr TColor32 kBtnFace = 0xFFF0F0F0u;

} // namespace

TFEditLevels::TFEditLevels(TFEditor& Owner) : QDialog(&Owner), Editor(Owner)
{
    setObjectName(QStringLiteral("FEditLevels"));
    setWindowTitle(QStringLiteral("Levels"));
    // Window-modal and kept on top, so the dialog stays visible over the editor while the user
    // watches the preview there.
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setWindowModality(Qt::WindowModal);
    QFont F(QStringLiteral("Tahoma"));
    F.setPointSize(font().pointSize());
    setFont(F);
    SetBitmapResampler(&Preview, 2);

    auto* Outer = new QGridLayout(this);
    auto* Group = new QGroupBox(this);
    auto* G = new QGridLayout(Group);
    G->addWidget(new QLabel(QStringLiteral("Channel:"), Group), 0, 0);
    cmbbxChannel = new QComboBox(Group);
    // The item order gives the channel indices used as Tool->ActiveChannel: 0 Value, 1 Red, 2
    // Green, 3 Blue.
    cmbbxChannel->addItems(
        {QStringLiteral("Value"), QStringLiteral("Red"), QStringLiteral("Green"), QStringLiteral("Blue")});
    G->addWidget(cmbbxChannel, 0, 1);
    btnResetChannel = new QPushButton(QStringLiteral("Reset Channel"), Group);
    G->addWidget(btnResetChannel, 0, 2);
    spdbtnLinearHistogram = new QToolButton(Group);
    spdbtnLogarithmicHistogram = new QToolButton(Group);
    spdbtnLinearHistogram->setText(QStringLiteral("Lin"));
    spdbtnLinearHistogram->setToolTip(QStringLiteral("Linear"));
    spdbtnLogarithmicHistogram->setText(QStringLiteral("Log"));
    spdbtnLogarithmicHistogram->setToolTip(QStringLiteral("Logarithmic"));
    // Auto-exclusive checkable buttons act as one radio pair; Linear is checked first, so the
    // scale is linear until the user picks Log.
    for (QToolButton* B : {spdbtnLinearHistogram, spdbtnLogarithmicHistogram}) {
        B->setCheckable(true);
        B->setAutoExclusive(true);
    }
    spdbtnLinearHistogram->setChecked(true);
    G->addWidget(spdbtnLinearHistogram, 0, 3);
    G->addWidget(spdbtnLogarithmicHistogram, 0, 4);
    auto* InputCaption = new QLabel(QStringLiteral("Input Levels"), Group);
    QFont Bold = InputCaption->font();
    Bold.setBold(true);
    InputCaption->setFont(Bold);
    G->addWidget(InputCaption, 1, 0, 1, 5);
    imgHistogram = new QLabel(Group);
    imgHistogram->setFixedSize(320 + 4 - 10, 140);
    imgHistogram->setScaledContents(true);
    G->addWidget(imgHistogram, 2, 0, 1, 5, Qt::AlignHCenter);
    imgInputBar = new TPaintBox32(Group);
    imgInputBar->setFixedSize(320, 20);
    G->addWidget(imgInputBar, 3, 0, 1, 5, Qt::AlignHCenter);
    auto Spin = [Group](int Min, int Max) {
        auto* S = new QSpinBox(Group);
        S->setRange(Min, Max);
        return S;
    };
    updwnLevelsLowInput = Spin(0, 255);
    updwnLevelsGamma = Spin(1, 100);
    updwnLevelsGamma->setValue(10);
    updwnLevelsGamma->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    updwnLevelsGamma->setFixedWidth(20);
    edtLevelsGamma = new QLineEdit(QStringLiteral("1"), Group);
    edtLevelsGamma->setReadOnly(true);
    edtLevelsGamma->setFixedWidth(edtLevelsGamma->fontMetrics().horizontalAdvance(QStringLiteral("00.00")) + 12);
    updwnLevelsHighInput = Spin(0, 255);
    updwnLevelsHighInput->setValue(255);
    G->addWidget(updwnLevelsLowInput, 4, 0);
    // The field and its arrows read as one control: side by side, no gap, across the middle columns.
    auto* GammaRow = new QHBoxLayout;
    GammaRow->setSpacing(0);
    GammaRow->addWidget(edtLevelsGamma);
    GammaRow->addWidget(updwnLevelsGamma);
    G->addLayout(GammaRow, 4, 1, 1, 3, Qt::AlignHCenter);
    G->addWidget(updwnLevelsHighInput, 4, 4);
    auto* OutputCaption = new QLabel(QStringLiteral("Output Levels"), Group);
    OutputCaption->setFont(Bold);
    G->addWidget(OutputCaption, 5, 0, 1, 5);
    imgOutputBar = new TPaintBox32(Group);
    imgOutputBar->setFixedSize(320, 20);
    G->addWidget(imgOutputBar, 6, 0, 1, 5, Qt::AlignHCenter);
    updwnLevelsLowOutput = Spin(0, 255);
    updwnLevelsHighOutput = Spin(0, 255);
    updwnLevelsHighOutput->setValue(255);
    G->addWidget(updwnLevelsLowOutput, 7, 0);
    G->addWidget(updwnLevelsHighOutput, 7, 4);
    Outer->addWidget(Group, 0, 0, 6, 1);
    btnResetLevelsTool = new QPushButton(QStringLiteral("Reset"), this);
    btnAutoAdjustment = new QPushButton(QStringLiteral("Auto"), this);
    btnAutoAdjustment->setToolTip(QStringLiteral("Adjust levels automatically"));
    bViewOriginal = new QPushButton(QStringLiteral("View Original"), this);
    bOK = new QPushButton(QStringLiteral("OK"), this);
    bCancel = new QPushButton(QStringLiteral("Cancel"), this);
    bOK->setDefault(true);
    Outer->addWidget(bOK, 0, 1);
    Outer->addWidget(bCancel, 1, 1);
    Outer->addWidget(btnResetLevelsTool, 2, 1);
    Outer->addWidget(btnAutoAdjustment, 3, 1);
    Outer->addWidget(bViewOriginal, 4, 1);

    connect(cmbbxChannel, &QComboBox::currentIndexChanged, this, [this](int C) { ChangeLevelsChannel(C); });
    connect(btnResetChannel, &QPushButton::clicked, this, [this] { ResetLevelsTool(); });
    connect(btnResetLevelsTool, &QPushButton::clicked, this, [this] { ResetLevelsTool(); });
    connect(btnAutoAdjustment, &QPushButton::clicked, this, [this] { btnAutoAdjustmentClick(); });
    connect(spdbtnLinearHistogram, &QToolButton::clicked, this, [this] { ChangeHistogramType(0); });
    connect(spdbtnLogarithmicHistogram, &QToolButton::clicked, this, [this] { ChangeHistogramType(1); });
    // Holding the button shows the unmodified working bitmap, and releasing it puts the preview
    // back.
    connect(bViewOriginal, &QPushButton::pressed, this, [this] { Editor.RenderToView(&Editor.GetWorkingBitmap()); });
    connect(bViewOriginal, &QPushButton::released, this, [this] { Editor.RenderToView(&Preview); });
    connect(bOK, &QPushButton::clicked, this, [this] { bOKClick(); });
    connect(bCancel, &QPushButton::clicked, this, [this] { reject(); });
    // finished fires for both OK (accept) and Cancel (reject), so the tool, bar and histogram are
    // freed on either path.
    connect(this, &QDialog::finished, this, [this] { FormClose(); });

    // Connects one spin box to a TgmLevelsTool setter through a member pointer. ControlsEnabled is
    // false while UpdateControls writes values back, so those writes do not loop into the setters
    // again.
    auto Edit = [this](QSpinBox* S, void (TgmLevelsTool::*Set)(int), unsigned Parts) {
        connect(S, &QSpinBox::valueChanged, this, [this, Set, Parts](int V) {
            if (!ControlsEnabled || !Tool)
                return;
            ((*Tool).*Set)(V);
            UpdateControls(Parts);
            UpdatePreview();
        });
    };
    // 160 is 32|128: the input gradient and the input handles are redrawn. The output spins pass
    // 256, which redraws only the output handles.
    Edit(updwnLevelsLowInput, &TgmLevelsTool::SetLowInput, 160);
    Edit(updwnLevelsHighInput, &TgmLevelsTool::SetHighInput, 160);
    Edit(updwnLevelsLowOutput, &TgmLevelsTool::SetLowOutput, 256);
    Edit(updwnLevelsHighOutput, &TgmLevelsTool::SetHighOutput, 256);
    connect(updwnLevelsGamma, &QSpinBox::valueChanged, this, [this](int P) {
        if (!ControlsEnabled || !Tool)
            return;
        // Maps spin steps 1..100 to gamma P/10: 10 gives 1.0, 1 gives 0.1, 25 gives 2.5 and 100
        // gives 10.
        Tool->SetGamma((P - 10) / 10.0 + 1);
        edtLevelsGamma->setText(QString::number(Tool->GetGamma()));
        UpdateControls(160);
        UpdatePreview();
    });
    imgInputBar->OnMouseDown = [this](TMouseButton B, TShiftState, int X, int) {
        if (B == TMouseButton::Left)
            BarMouseDown(false, X);
    };
    imgInputBar->OnMouseMove = [this](TShiftState, int X, int) { BarMouseMove(false, X); };
    imgInputBar->OnMouseUp = [this](TMouseButton, TShiftState, int, int) { BarMouseUp(false); };
    imgOutputBar->OnMouseDown = [this](TMouseButton B, TShiftState, int X, int) {
        if (B == TMouseButton::Left)
            BarMouseDown(true, X);
    };
    imgOutputBar->OnMouseMove = [this](TShiftState, int X, int) { BarMouseMove(true, X); };
    imgOutputBar->OnMouseUp = [this](TMouseButton, TShiftState, int, int) { BarMouseUp(true); };
    imgInputBar->OnPaintBuffer = [this](TPaintBox32&) { DrawBar(false); };
    imgOutputBar->OnPaintBuffer = [this](TPaintBox32&) { DrawBar(true); };
}

TFEditLevels::~TFEditLevels() = default;

void TFEditLevels::FormShow()
{
    // 314-pixel bar images are drawn at x = 3 in DrawBar, matching the 3-pixel margin that
    // BarMouseMove subtracts from each side of the 320-wide bars.
    InputBarBitmap.SetSize(320 - 6, 12);
    OutputBarBitmap.SetSize(320 - 6, 12);
    // Signals are blocked so that resetting to Value does not call ChangeLevelsChannel on the old
    // tool before the new one exists.
    cmbbxChannel->blockSignals(true);
    cmbbxChannel->setCurrentIndex(0);
    cmbbxChannel->blockSignals(false);
    // Each time the dialog opens, the tool is rebuilt from the working bitmap as it is now, so
    // earlier settings do not carry over.
    Tool = std::make_unique<TgmLevelsTool>(Editor.GetWorkingBitmap());
    ColorBar = std::make_unique<TgmGimpColorBar>();
    Histogram = std::make_unique<TgmGimpHistogram>();
    Histogram->BarColor = 0;
    // The histogram takes its scale from whichever toggle was left checked the last time the
    // dialog was open.
    Histogram->ScaleType = spdbtnLogarithmicHistogram->isChecked() ? 1 : 0;
    Histogram->Calculate(Editor.GetWorkingBitmap());
    ShowHistogram();
    UpdateControls(4095);
    // While the dialog is open, clicks in the editor's view pick colours for the tool instead of
    // doing their usual job.
    Editor.View->OnMouseDown = [this](TMouseButton, TShiftState, int X, int Y) { ViewPickColor(X, Y); };
    Preview.Assign(Editor.GetWorkingBitmap());
    SetBitmapResampler(&Preview, 2);
    PlaceBesidePicture();
}

void TFEditLevels::PlaceBesidePicture()
{
    // Centred over the editor the dialog hides the very picture it previews (all of a small
    // one): it goes where it covers the least of it, beside the editor where the screen has room.
    adjustSize();
    // Activating the layout first makes GetBitmapRect and the viewport geometry reflect the editor
    // as it is laid out now.
    Editor.centralWidget()->layout()->activate();
    const TRect B = Editor.View->GetBitmapRect();
    const QRect Picture(Editor.View->viewport()->mapToGlobal(QPoint(B.Left, B.Top)), QSize(B.Width(), B.Height()));
    const QRect Win = Editor.frameGeometry();
    const QScreen* S = Editor.screen();
    const QRect Avail = S ? S->availableGeometry() : Win;
    // With its title bar: placed by its client area alone, it could open with the bar above
    // the screen's top.
    const QSize Frame = size().grownBy(FrameMarginsOf(*this));
    const QRect Inner = Editor.View->viewport()->rect().translated(Editor.View->viewport()->mapToGlobal(QPoint(0, 0)));
    // The candidates are tried in order: outside the editor window, then beside the picture, then
    // above or below it, then the viewport corners.
    const QPoint Candidates[] = {
        {Win.right() + 1, Win.top()},
        {Win.left() - Frame.width(), Win.top()},
        {Picture.right() + 1, Inner.top()},
        {Picture.left() - Frame.width(), Inner.top()},
        {Inner.left(), Picture.bottom() + 1},
        {Inner.left(), Picture.top() - Frame.height()},
        {Inner.right() + 1 - Frame.width(), Inner.top()},
        {Inner.left(), Inner.top()},
        {Inner.right() + 1 - Frame.width(), Inner.bottom() + 1 - Frame.height()},
        {Inner.left(), Inner.bottom() + 1 - Frame.height()},
    };
    QPoint Best = Candidates[0];
    // -1 makes the first candidate win outright. After that only a strictly smaller cover replaces
    // the best, so the earliest spot that hides nothing, or least, is kept.
    long long BestCover = -1;
    for (QPoint C : Candidates) {
        // Kept on the screen; a spot pushed back over the picture counts what it covers there.
        C.setX(std::clamp(C.x(), Avail.left(), std::max(Avail.left(), Avail.right() + 1 - Frame.width())));
        C.setY(std::clamp(C.y(), Avail.top(), std::max(Avail.top(), Avail.bottom() + 1 - Frame.height())));
        const QRect Cover = QRect(C, Frame).intersected(Picture);
        const long long Area = Cover.isEmpty() ? 0 : (long long)Cover.width() * Cover.height();
        if (BestCover < 0 || Area < BestCover) {
            BestCover = Area;
            Best = C;
        }
    }
    PlaceFrameAt(*this, QRect(Best, Frame));
}

void TFEditLevels::ShowHistogram()
{
    if (!Histogram)
        return;
    // With no tool, the histogram is drawn for channel 0 (Value).
    Histogram->Draw(Tool ? Tool->ActiveChannel : 0);
    imgHistogram->setPixmap(PixmapOf(Histogram->Graph));
}

void TFEditLevels::DrawBar(bool Output)
{
    TBitmap32& Buf = (Output ? imgOutputBar : imgInputBar)->Buffer();
    // The paint box's buffer is empty until it has been sized, and then there is nothing to draw.
    if (Buf.Empty())
        return;
    Buf.FillRect(0, 0, Buf.Width(), Buf.Height(), kBtnFace);
    Buf.Draw(3, 0, Output ? OutputBarBitmap : InputBarBitmap);
    if (Tool) {
        if (Output)
            Tool->DrawOutputSliders(Buf, 3);
        else
            Tool->DrawInputSliders(Buf, 3);
    }
}

void TFEditLevels::UpdateControls(unsigned Parts)
{
    if (!Tool)
        return;
    const int C = Tool->ActiveChannel;
    // Runs before any value is read or drawn, so the widgets and gradients reflect the tool's
    // latest settings.
    Tool->CalculateTransfers();
    ControlsEnabled = false;
    // If a setValue throws, ControlsEnabled is restored before rethrowing, so the spin boxes are
    // not left dead.
    try {
        if (Parts & 1)
            updwnLevelsLowInput->setValue(Tool->GetLowInput());
        if (Parts & 2) {
            // Inverse of the spin mapping: gamma 2.5 gives round(15) + 10 = 25.
            updwnLevelsGamma->setValue(int(std::nearbyint((Tool->GetGamma() - 1) * 10)) + 10);
            edtLevelsGamma->setText(QString::number(Tool->GetGamma()));
        }
        if (Parts & 4)
            updwnLevelsHighInput->setValue(Tool->GetHighInput());
        if (Parts & 8)
            updwnLevelsLowOutput->setValue(Tool->GetLowOutput());
        if (Parts & 16)
            updwnLevelsHighOutput->setValue(Tool->GetHighOutput());
    } catch (...) {
        ControlsEnabled = true;
        throw;
    }
    ControlsEnabled = true;
    ColorBar->SetChannel(C);
    if (Parts & 32) {
        const auto& T = Tool->Levels.InputTables;
        // Value (channel 0) feeds the same table to all three colour buffers, which draws a grey
        // ramp. A colour channel passes the red, green and blue tables, indices 1 to 3.
        if (C == 0)
            ColorBar->SetBuffers(T[size_t(C)], T[size_t(C)], T[size_t(C)]);
        else
            ColorBar->SetBuffers(T[1], T[2], T[3]);
        ColorBar->Draw(InputBarBitmap);
    }
    if (Parts & 64) {
        ColorBar->DrawHalf = false;
        ColorBar->SetChannel(C);
        ColorBar->Draw(OutputBarBitmap);
    }
    if (Parts & (32 | 128))
        imgInputBar->Invalidate();
    if (Parts & (64 | 256))
        imgOutputBar->Invalidate();
}

void TFEditLevels::UpdatePreview()
{
    if (!Tool)
        return;
    Tool->Execute(Preview, 7);
    Editor.RenderToView(&Preview);
}

void TFEditLevels::ChangeLevelsChannel(int Channel)
{
    if (!Tool)
        return;
    // Out-of-range indices are clamped to the four channels 0..3.
    Tool->ActiveChannel = std::clamp(Channel, 0, 3);
    UpdateControls(4095);
    ShowHistogram();
}

void TFEditLevels::ChangeHistogramType(int ScaleType)
{
    if (!Histogram)
        return;
    Histogram->ScaleType = uint8_t(ScaleType);
    ShowHistogram();
}

void TFEditLevels::ResetLevelsTool()
{
    if (!Tool)
        return;
    Tool->ResetAll();
    UpdateControls(4095);
    UpdatePreview();
}

void TFEditLevels::btnAutoAdjustmentClick()
{
    if (!Tool)
        return;
    Tool->Auto(*Histogram);
    UpdateControls(4095);
    UpdatePreview();
}

void TFEditLevels::bOKClick()
{
    // The preview already holds the tool's result, so OK hands that bitmap to the editor; accept()
    // then finishes the dialog, and FormClose runs.
    if (Tool)
        Editor.ApplyBitmap(&Preview, true);
    accept();
}

void TFEditLevels::BarMouseDown(bool Output, int X)
{
    if (!Tool || imgInputBar->width() - 6 < 1)
        return;
    if (Output) {
        // Output handles are 3 (low) and 4 (high).
        Tool->ActiveSlider = std::abs(X - Tool->GetSliderPos(3)) <= std::abs(X - Tool->GetSliderPos(4)) ? 3 : 4;
        // A later handle wins only when strictly nearer.
        if (std::abs(X - Tool->GetSliderPos(4)) < std::abs(X - Tool->GetSliderPos(3)))
            Tool->ActiveSlider = 4;
        else
            Tool->ActiveSlider = 3;
    } else {
        // The input handles are 0 low, 1 gamma and 2 high. On a tie the lowest index wins, because
        // only a strictly nearer handle replaces the best one.
        int Best = 0;
        for (int i = 1; i < 3; ++i)
            if (std::abs(X - Tool->GetSliderPos(i)) < std::abs(X - Tool->GetSliderPos(Best)))
                Best = i;
        Tool->ActiveSlider = Best;
    }
    Dragging = true;
    // The press itself counts as the first drag step, so the chosen handle jumps to the click.
    BarMouseMove(Output, X);
}

void TFEditLevels::BarMouseMove(bool Output, int X)
{
    if (!Tool || !Dragging)
        return;
    const int W = (Output ? imgOutputBar : imgInputBar)->width() - 6;
    if (W < 1)
        return;
    // Maps the bar x position to 0..255 over the area inside the 3-pixel margins. On a 320-wide
    // bar W = 314, and X = 160 gives 157 / 314 * 255 = 127.5 before rounding.
    const double D = double(X - 3) / W * 255;
    if (Output) {
        if (Tool->ActiveSlider == 3)
            Tool->SetLowOutput(RoundClamp(0, 255, D));
        else if (Tool->ActiveSlider == 4)
            Tool->SetHighOutput(RoundClamp(0, 255, D));
        // During a drag only the spins and handles are refreshed; the preview is recomputed on
        // release.
        UpdateControls(256 | 8 | 16);
        return;
    }
    switch (Tool->ActiveSlider) {
    case 0:
        // Low input is held to [0, high input] and high input to [low input, 255], so the two
        // handles cannot cross.
        Tool->SetLowInput(RoundClamp(0, Tool->GetHighInput(), D));
        break;
    case 2:
        Tool->SetHighInput(RoundClamp(Tool->GetLowInput(), 255, D));
        break;
    case 1: {
        const int P0 = Tool->GetSliderPos(0), P2 = Tool->GetSliderPos(2);
        const double Delta = (P2 - P0) / 2.0;
        // Handles on one spot leave no range to map: the gamma stays.
        if (Delta <= 0)
            break;
        const int Xc = ClampInt(X, P0, P2);
        const double Mid = P0 + Delta;
        // The gamma handle's position, clamped between the outer handles, sets gamma on a log
        // scale: the midpoint gives 1, the low handle gives 10 and the high handle gives 0.1. With
        // P0 = 3 and P2 = 317 (Delta 157, Mid 160), X = 239 gives 10^(-79/157) ≈ 0.314.
        double Gamma = 1 / std::pow(10.0, (Xc - Mid) / Delta);
        // The value is snapped to steps of 0.01, with ties going to the even step; 0.314 becomes
        // 0.31.
        Gamma = RoundHalfEven(Gamma / 0.01) * 0.01;
        Tool->SetGamma(Gamma);
        break;
    }
    default:
        break;
    }
    UpdateControls(160 | 1 | 2 | 4);
}

void TFEditLevels::BarMouseUp(bool)
{
    if (!Dragging)
        return;
    Dragging = false;
    // Releasing the mouse does the full refresh and the preview that the drag steps skipped.
    UpdateControls(4095);
    UpdatePreview();
}

void TFEditLevels::ViewPickColor(int X, int Y)
{
    if (!Tool || Tool->ActivePicker == 0)
        return;
    const TPoint P = Editor.View->ControlToBitmap(TPoint{X, Y});
    const TBitmap32& B = Editor.View->Bitmap();
    // A click outside the bitmap picks the view's background colour instead of a pixel.
    Tool->PickColor(B.BoundsRect().Contains(P) ? B.Pixel(P.X, P.Y) : Editor.View->Color());
    UpdateControls(4095);
    UpdatePreview();
}

void TFEditLevels::FormClose()
{
    // The other handlers check for a null Tool, so after this they do nothing until the next
    // FormShow.
    Tool.reset();
    ColorBar.reset();
    Histogram.reset();
}

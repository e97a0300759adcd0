/*
 * Builds the colour panel and keeps the preview apart from the real edit. Slider changes are
 * previewed on the view's own bitmap and computed from ColorPreviewBase, a copy of the view's
 * rendering taken on each view resize. OK applies the same settings to the full working bitmap. A
 * slider's mouse-up, Reset All and the release of View Original each rebuild the preview from that
 * base, so previews never stack on one another. There are two button sets, a column (Panel4) and a
 * row (Panel5), wired to the same handlers; FormResize shows one or the other by width. The base
 * exists only from FormShow to FormClose.
 */
#include "Form.Edit.Color.h"

#include "ColorAdjustments.h"
#include "Form.Editor.h"
#include "TPanningImgView32.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

TFEditColor::TFEditColor(TFEditor& Owner, QWidget* Parent) : TFXForm(Owner, QStringLiteral("Adjust Color"), Parent)
{
    setObjectName(QStringLiteral("FEditColor"));
    auto* Outer = new QVBoxLayout(this);
    Outer->setContentsMargins(0, 0, 0, 0);
    pnlForm = new QFrame(this);
    static_cast<QFrame*>(pnlForm)->setFrameShape(QFrame::Panel);
    Outer->addWidget(pnlForm);
    auto* Rows = new QVBoxLayout(pnlForm);
    Rows->setContentsMargins(1, 1, 1, 1);
    auto* Columns = new QHBoxLayout;
    Rows->addLayout(Columns);
    Panel1 = new QWidget(pnlForm);
    Panel2 = new QWidget(pnlForm);
    Panel3 = new QWidget(pnlForm);
    Panel4 = new QWidget(pnlForm);
    Panel5 = new QWidget(pnlForm);
    auto Make = [this](QWidget* Panel, const char* Name, const QString& Caption, int Min, int Max, int Pos, float Mult,
                       const char* Fmt, int Small, int Large) {
        auto* S = new TLabeledScrollbar(Caption, Panel);
        S->setObjectName(QString::fromLatin1(Name));
        // The label's form first: the range and position then show the value in it.
        S->Multiplier = Mult;
        S->FormatString = QString::fromLatin1(Fmt);
        S->SetRange(Min, Max);
        S->SetPosition(Pos);
        S->SetSmallChange(Small);
        S->SetLargeChange(Large);
        // The preview is redrawn when the mouse is let go on a slider.
        S->OnMouseUp = [this](TLabeledScrollbar&, TMouseButton, TShiftState) {
            ApplyAdjustments(&Editor.View->Bitmap());
        };
        // The first slider put into a panel gives that panel its vertical layout; later sliders
        // join it.
        if (!Panel->layout())
            new QVBoxLayout(Panel);
        Panel->layout()->addWidget(S);
        return S;
    };
    sbBrightness = Make(Panel1, "sbBrightness", QStringLiteral("Brightness:"), -255, 255, 0, 1, "%d", 1, 10);
    sbContrast = Make(Panel1, "sbContrast", QStringLiteral("Contrast:"), -255, 255, 0, 1, "%d", 1, 10);
    // Gamma positions 0 to 2000 at 0.001 show as 0 to 2 and start at 1000, shown as 1.
    sbGamma = Make(Panel1, "sbGamma", QStringLiteral("Gamma:"), 0, 2000, 1000, 0.001f, "%f", 10, 100);
    sbRed = Make(Panel2, "sbRed", QStringLiteral("Red:"), -255, 255, 0, 1, "%d", 1, 10);
    sbGreen = Make(Panel2, "sbGreen", QStringLiteral("Green:"), -255, 255, 0, 1, "%d", 1, 10);
    sbBlue = Make(Panel2, "sbBlue", QStringLiteral("Blue:"), -255, 255, 0, 1, "%d", 1, 10);
    sbHue = Make(Panel3, "sbHue", QStringLiteral("Hue:"), -180, 180, 0, 1, "%d", 1, 10);
    sbSaturation = Make(Panel3, "sbSaturation", QStringLiteral("Saturation:"), -255, 255, 0, 1, "%d", 1, 10);
    sbLightness = Make(Panel3, "sbLightness", QStringLiteral("Lightness:"), -255, 255, 0, 1, "%d", 1, 10);
    sbRed->SetHandleColor(QColor(128, 0, 0));
    sbGreen->SetHandleColor(QColor(0, 128, 0));
    sbBlue->SetHandleColor(QColor(0, 0, 128));
    Columns->addWidget(Panel1);
    Columns->addWidget(Panel2);
    Columns->addWidget(Panel3);
    Columns->addWidget(Panel4);
    // Of the width left beside the buttons, 36 % each for the outer columns.
    Columns->setStretch(0, 36);
    // The middle column takes the remaining 28 of the 100 stretch units.
    Columns->setStretch(1, 28);
    Columns->setStretch(2, 36);

    auto* Col = new QVBoxLayout(Panel4);
    bAccept = new QPushButton(QStringLiteral("OK"), Panel4);
    bCancel = new QPushButton(QStringLiteral("Cancel"), Panel4);
    bReset = new QPushButton(QStringLiteral("Reset All"), Panel4);
    bViewOriginal = new QPushButton(QStringLiteral("View Original"), Panel4);
    for (QPushButton* B : {bAccept, bCancel, bReset, bViewOriginal})
        Col->addWidget(B);
    bAccept->setDefault(true);
    auto* Row = new QHBoxLayout(Panel5);
    Button1 = new QPushButton(QStringLiteral("View Original"), Panel5);
    Button2 = new QPushButton(QStringLiteral("OK"), Panel5);
    Button3 = new QPushButton(QStringLiteral("Reset All"), Panel5);
    Button4 = new QPushButton(QStringLiteral("Cancel"), Panel5);
    Row->addStretch(1);
    for (QPushButton* B : {Button1, Button2, Button3, Button4})
        Row->addWidget(B);
    Rows->addWidget(Panel5);

    // Every action is connected from both button sets, so whichever set is visible behaves the
    // same.
    for (QPushButton* B : {bAccept, Button2})
        connect(B, &QPushButton::clicked, this, [this] { bAcceptClick(); });
    for (QPushButton* B : {bCancel, Button4})
        connect(B, &QPushButton::clicked, this, [this] { ClosePanel(); });
    for (QPushButton* B : {bReset, Button3})
        connect(B, &QPushButton::clicked, this, [this] { bResetClick(); });
    for (QPushButton* B : {bViewOriginal, Button1}) {
        // The original shows only while the button is held down; releasing it redraws the preview.
        connect(B, &QPushButton::pressed, this, [this] { ViewOriginal(true); });
        connect(B, &QPushButton::released, this, [this] { ViewOriginal(false); });
    }
}

void TFEditColor::FormShow()
{
    // Created empty here; ViewResized copies the view's rendering into it.
    ColorPreviewBase = std::make_unique<TBitmap32>();
    FormResize();
    // The panel took room from the view: render and preview at the view's new size.
    Editor.RefreshView();
}

void TFEditColor::ViewResized(TPoint)
{
    // The fresh rendering becomes the base, and the current settings are then drawn over it.
    if (ColorPreviewBase)
        ColorPreviewBase->Assign(Editor.View->Bitmap());
    ApplyAdjustments(&Editor.View->Bitmap());
}

void TFEditColor::ApplyAdjustments(TBitmap32* Target)
{
    TColorSettings Settings;
    Settings.Brightness = sbBrightness->Position();
    Settings.Contrast = sbContrast->Position();
    // Gamma is passed only when the slider is off its Tag position, and mirrored as 2 minus
    // Value(): a Value() of 1.5 gives a gamma of 0.5.
    if (sbGamma->Position() != sbGamma->Tag)
        Settings.Gamma = 2.0f - sbGamma->Value();
    Settings.Red = sbRed->Position();
    Settings.Green = sbGreen->Position();
    Settings.Blue = sbBlue->Position();
    Settings.Hue = sbHue->Position();
    Settings.Lightness = sbLightness->Position();
    Settings.Saturation = sbSaturation->Position();
    if (Target) {
        // No base means the panel is closed, so there is nothing to preview from.
        if (!ColorPreviewBase)
            return;
        Target->BeginUpdate();
        // The preview is made from the base in one pass; a same-size target keeps its memory.
        if (Target->Width() != ColorPreviewBase->Width() || Target->Height() != ColorPreviewBase->Height())
            Target->Assign(*ColorPreviewBase);
        ApplyColorSettings(*ColorPreviewBase, *Target, Settings);
    } else {
        Target = &Editor.GetWorkingBitmap();
        Target->BeginUpdate();
        // OK works in place on the full-size image, with the same bitmap as source and
        // destination.
        ApplyColorSettings(*Target, *Target, Settings);
    }
    Target->Changed();
    Target->EndUpdate();
}

void TFEditColor::bAcceptClick()
{
    // A null target sends the settings to the working bitmap, and only then is the image marked
    // modified.
    ApplyAdjustments(nullptr);
    Editor.SetModified(true);
    ClosePanel();
}

void TFEditColor::bResetClick()
{
    // The sliders go back to their starting positions and the preview is redrawn from the
    // untouched base.
    ResetAll();
    ApplyAdjustments(&Editor.View->Bitmap());
}

void TFEditColor::ViewOriginal(bool Down)
{
    if (Down)
        Editor.RenderToView(&Editor.GetDisplayBitmap());
    else
        ApplyAdjustments(&Editor.View->Bitmap());
}

void TFEditColor::FormClose() { ColorPreviewBase.reset(); }

void TFEditColor::FormResize()
{
    // At 830 pixels or more the button column sits beside the sliders; below that the button row
    // sits under them.
    const bool Wide = width() >= 830;
    Panel4->setVisible(Wide);
    Panel5->setVisible(!Wide);
}

/*
 * Runs the sharpen panel. Three sliders set an unsharp mask, and each slider release renders the
 * preview again into the editor view's own bitmap, starting from a fresh copy of the working
 * bitmap. On show, the view is locked to actual size and its resize hook is cleared. Accept hands
 * the view bitmap, which holds the preview, to the editor. Holding "View Original" swaps the
 * working bitmap into the view, and releasing it puts the preview back.
 */
#include "Form.Edit.Sharpen.h"

#include "Form.Editor.h"
#include "TPanningImgView32.h"
#include "UnsharpMask.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TFSharpen::TFSharpen(TFEditor& Owner, QWidget* Parent) : TFXForm(Owner, QStringLiteral("Sharpen"), Parent)
{
    setObjectName(QStringLiteral("FSharpen"));
    auto* L = new QHBoxLayout(this);
    auto* Sliders = new QVBoxLayout;
    // Builds one slider, with its range, start position, step sizes and label format, and stacks
    // it in the slider column.
    auto Make = [&](const char* Name, const QString& Caption, int Min, int Max, int Pos, float Mult, const char* Fmt,
                    int Small, int Large) {
        auto* S = new TLabeledScrollbar(Caption, this);
        S->setObjectName(QString::fromLatin1(Name));
        // The label's form first: the range and position then show the value in it.
        S->Multiplier = Mult;
        S->FormatString = QString::fromLatin1(Fmt);
        S->SetRange(Min, Max);
        S->SetPosition(Pos);
        S->SetSmallChange(Small);
        S->SetLargeChange(Large);
        // Releasing a slider recomputes the preview; the base panel's wheel handling calls this
        // same hook.
        S->OnMouseUp = [this](TLabeledScrollbar&, TMouseButton, TShiftState) { UpdatePreview(); };
        Sliders->addWidget(S);
        return S;
    };
    // Slider positions: amount 0 to 500, starting at 300; radius 200 to 1000, starting at 400;
    // threshold 0 to 255, starting at 0.
    sbAmount = Make("sbAmount", QStringLiteral("Amount:"), 0, 500, 300, 0.01f, "%f", 10, 100);
    sbRadius = Make("sbRadius", QStringLiteral("Radius:"), 200, 1000, 400, 0.001f, "%f", 20, 100);
    sbThreshold = Make("sbThreshold", QStringLiteral("Threshold:"), 0, 255, 0, 1.0f, "%d", 1, 10);
    L->addLayout(Sliders, 1);
    auto* Buttons = new QVBoxLayout;
    bSharpen = new QPushButton(QStringLiteral("Accept"), this);
    bCancel = new QPushButton(QStringLiteral("Cancel"), this);
    bViewOriginal = new QPushButton(QStringLiteral("View Original"), this);
    for (QPushButton* B : {bSharpen, bCancel, bViewOriginal})
        Buttons->addWidget(B);
    L->addLayout(Buttons);
    connect(bSharpen, &QPushButton::clicked, this, [this] { bSharpenClick(); });
    connect(bCancel, &QPushButton::clicked, this, [this] { ClosePanel(); });
    // The pressed and released pair shows the original only while the button is held down.
    connect(bViewOriginal, &QPushButton::pressed, this, [this] { ViewOriginal(true); });
    connect(bViewOriginal, &QPushButton::released, this, [this] { ViewOriginal(false); });
}

void TFSharpen::FormShow()
{
    Editor.LockActualSizeView();
    // A resize of the view must not render the working bitmap over the preview.
    Editor.View->OnResize = nullptr;
    UpdatePreview();
}

void TFSharpen::UpdatePreview()
{
    // The wait cursor is set here and restored by hand at the end of the method.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    TBitmap32& ViewBitmap = Editor.View->Bitmap();
    ViewBitmap.BeginUpdate();
    // Each preview starts from the working bitmap, so moving a slider back undoes its effect
    // instead of sharpening twice.
    ViewBitmap.Assign(Editor.GetWorkingBitmap());
    // The threshold position stays within 0 to 255, so it fits the uint8_t.
    UnsharpMask(&ViewBitmap, sbAmount->Value(), sbRadius->Value(), uint8_t(sbThreshold->Position()));
    ViewBitmap.Changed();
    ViewBitmap.EndUpdate();
    QGuiApplication::restoreOverrideCursor();
}

void TFSharpen::bSharpenClick()
{
    // The view bitmap holds the current preview, so the preview is what gets applied; this runs
    // before ClosePanel hands the view back to the editor.
    Editor.ApplyBitmap(&Editor.View->Bitmap(), true);
    ClosePanel();
}

void TFSharpen::ViewOriginal(bool Down)
{
    TBitmap32& Kept = KeptPreview;
    TBitmap32& ViewBitmap = Editor.View->Bitmap();
    if (Down) {
        // The preview is saved before the working bitmap overwrites the view.
        Kept.Assign(ViewBitmap);
        ViewBitmap.Assign(Editor.GetWorkingBitmap());
    } else if (!Kept.Empty()) {
        ViewBitmap.Assign(Kept);
        Kept.Delete();
    }
}

// TFEditColor: the editor's colour panel: brightness, contrast, gamma, red/green/blue offsets and
// hue/saturation/lightness, previewed on the view's fitted rendering (ColorPreviewBase) and
// applied to the full-size working bitmap on OK. Buttons sit in a column at the right when the
// panel is at least 830 pixels wide, else in a row below. GUI thread only.
#pragma once
#include "Form.Editor.FXForm.h"
#include "TBitmap32.h"

#include <memory>

class QPushButton;

class TFEditColor : public TFXForm {
public:
    TFEditColor(TFEditor& Editor, QWidget* Parent = nullptr);

    void FormShow() override;
    void ViewResized(TPoint ClientSize) override;
    // The adjustments on Target (from a fresh copy of ColorPreviewBase), or on the working
    // bitmap itself when Target is null.
    void ApplyAdjustments(TBitmap32* Target);
    void bAcceptClick();
    void bResetClick();
    void ViewOriginal(bool Down);

    TLabeledScrollbar *sbBrightness, *sbContrast, *sbGamma, *sbRed, *sbGreen, *sbBlue, *sbHue, *sbSaturation,
        *sbLightness;
    QWidget *pnlForm, *Panel1, *Panel2, *Panel3, *Panel4, *Panel5;
    QPushButton *bAccept, *bCancel, *bReset, *bViewOriginal;
    QPushButton *Button1, *Button2, *Button3, *Button4;
    std::unique_ptr<TBitmap32> ColorPreviewBase;

protected:
    void FormClose() override;
    void FormResize() override;
};

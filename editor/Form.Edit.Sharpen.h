// TFSharpen: the editor's sharpen panel: an unsharp mask (amount, radius, threshold) previewed
// at full size, with the view locked to 1:1 while the panel is open. GUI thread only.
#pragma once
#include "Form.Editor.FXForm.h"
#include "TBitmap32.h"

class QPushButton;

class TFSharpen : public TFXForm {
public:
    TFSharpen(TFEditor& Editor, QWidget* Parent = nullptr);

    void FormShow() override;
    // The view bitmap := the working bitmap sharpened with the sliders' values.
    void UpdatePreview();
    void bSharpenClick();
    // "View Original" pressed (true) or released.
    void ViewOriginal(bool Down);

    TLabeledScrollbar* sbAmount;
    TLabeledScrollbar* sbRadius;
    TLabeledScrollbar* sbThreshold;
    QPushButton* bSharpen;
    QPushButton* bCancel;
    QPushButton* bViewOriginal;

private:
    // The preview, kept aside while "View Original" is held.
    TBitmap32 KeptPreview;
};

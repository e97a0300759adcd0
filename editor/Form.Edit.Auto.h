// TFAutoLevels: the editor's auto levels / auto contrast panel. Each press stretches the working
// bitmap once more with the clip percentages of the two sliders; Reset and Close return to the
// image as it was when the panel was shown, Accept keeps the result. GUI thread only.
#pragma once
#include "AutoContrast.h"
#include "AutoLevels.h"
#include "Form.Editor.FXForm.h"
#include "TBitmap32.h"

#include <memory>

class QPushButton;

class TFAutoLevels : public TFXForm {
public:
    TFAutoLevels(TFEditor& Editor, QWidget* Parent = nullptr);

    void FormShow() override;
    void bAutoLevelsClick();
    void bAutoContrastClick();
    void bResetClick();
    void bAcceptClick();
    void bCancelClick();

    TLabeledScrollbar* sbShadows;
    TLabeledScrollbar* sbHighlights;
    QPushButton *bAutoContrast, *bAutoLevels, *bReset, *bAccept, *bCancel;

protected:
    void FormClose() override;

private:
    std::unique_ptr<TBitmap32> Backup;
    std::unique_ptr<TgmLinearAutoLevel> Levels;
    std::unique_ptr<TgmLinearAutoContrast> Contrast;
};

// TFResize: the editor's resize panel. A new size in pixels or percent, optionally keeping the
// aspect ratio, presets, and the resampling method: one of the five resamplers, or "Waifu2X"
// neural up-scaling when the library is in the program folder (TWaifu2X; when it cannot be loaded,
// the panel's hint and the log say why). Sizes are worked out in 64 bits and bounded: a result
// beyond MaxPixels is refused with a message; a failed up-scale says why. GUI thread only.
#pragma once
#include "Form.Editor.FXForm.h"

#include <QString>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;
class TBitmap32;
class TWaifu2X;

class TFResize : public TFXForm {
public:
    TFResize(TFEditor& Editor, QWidget* Parent = nullptr);
    ~TFResize() override;

    void FormShow() override;
    // Computes NewWidth x NewHeight and the size line; the scale (new / old on the side that
    // grows most), 0 when a size field is empty.
    double UpdateDimensions();
    void seHeightChange(QSpinBox* Sender);
    void rbPercentClick();
    void rbPixelsClick();
    void cbPreserveRatioClick();
    // A preset by its Tag: -1 screen size, > 0 a percentage, 0 the "W * H" caption.
    void PresetClick(int Tag, const QString& Caption);
    void cmbMethodChange();
    void bResizeClick();

    // The largest picture the panel makes (1 GiB of pixels).
    static constexpr int64_t MaxPixels = int64_t(1) << 28;

    QLabel* lDimensions;
    QRadioButton* rbPixels;
    QRadioButton* rbPercent;
    QSpinBox* seWidth;
    QSpinBox* seHeight;
    QToolButton* bSizePresets;
    QMenu* popupSizePresets;
    QCheckBox* cbPreserveRatio;
    QComboBox* cmbMethod;
    QComboBox* cmbWaifuDenoise;
    QComboBox* cmbWaifuModel;
    QPushButton* bResize;
    QPushButton* bCancelResize;

    TBitmap32* SourceBitmap = nullptr;
    int OrigWidth = 0; // the spin edits' Tags
    int OrigHeight = 0;
    int64_t NewWidth = 0;
    int64_t NewHeight = 0;
    std::unique_ptr<TWaifu2X> WaifuEngine;
    bool WaifuChecked = false;
    // Why "Waifu2X" is not offered (the library's load error), once checked; empty when it is.
    QString WaifuUnavailable;
    bool SyncingSizes = false;

protected:
    void FormClose() override {}

private:
    bool WaifuSelected() const;
    void SetSpin(QSpinBox* Box, int64_t Value);
};

// TFEditLevels: the editor's levels dialog. It drives a TgmLevelsTool built on a copy of the
// working bitmap: the user picks a channel, drags the five handles under the histogram or steps
// the values, or presses Auto; every change is previewed in the editor's view, and OK hands the
// result to the editor. Window-modal (opened with open(), never a nested event loop), placed where
// it hides the least of the picture. GUI thread.
#pragma once
#include "ChannelHistogram.h"
#include "LevelsColorBar.h"
#include "LevelsTool.h"
#include "TBitmap32.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class TFEditor;
class TPaintBox32;

class TFEditLevels : public QDialog {
public:
    explicit TFEditLevels(TFEditor& Editor);
    ~TFEditLevels() override;

    // Tool, colour bar and histogram for the working bitmap as it is now; the first preview.
    void FormShow();
    // Refreshes the parts named by bits: 1 low input, 2 gamma, 4 high input, 8 low output, 16 high
    // output, 32 input bar, 64 output bar, 128 input handles, 256 output handles; 4095 all.
    void UpdateControls(unsigned Parts);
    void UpdatePreview();
    void ChangeLevelsChannel(int Channel);
    void ChangeHistogramType(int ScaleType);
    void ResetLevelsTool();
    void btnAutoAdjustmentClick();
    void bOKClick();
    // A press, drag step and release on the input (Output false) or output bar, bar x position.
    void BarMouseDown(bool Output, int X);
    void BarMouseMove(bool Output, int X);
    void BarMouseUp(bool Output);
    void ViewPickColor(int X, int Y);
    // Moves the dialog where it hides the least of the previewed picture.
    void PlaceBesidePicture();

    QComboBox* cmbbxChannel;
    QPushButton *btnResetChannel, *btnResetLevelsTool, *btnAutoAdjustment, *bViewOriginal, *bOK, *bCancel;
    QToolButton *spdbtnLinearHistogram, *spdbtnLogarithmicHistogram;
    QLabel* imgHistogram;
    TPaintBox32* imgInputBar;
    TPaintBox32* imgOutputBar;
    QSpinBox *updwnLevelsLowInput, *updwnLevelsGamma, *updwnLevelsHighInput, *updwnLevelsLowOutput,
        *updwnLevelsHighOutput;
    QLineEdit* edtLevelsGamma;

    bool Dragging = false;
    bool ControlsEnabled = true;
    TBitmap32 InputBarBitmap;
    TBitmap32 OutputBarBitmap;
    TBitmap32 Preview;
    std::unique_ptr<TgmLevelsTool> Tool;
    std::unique_ptr<TgmGimpColorBar> ColorBar;
    std::unique_ptr<TgmGimpHistogram> Histogram;

private:
    void FormClose();
    void ShowHistogram();
    void DrawBar(bool Output);
    TFEditor& Editor;
};

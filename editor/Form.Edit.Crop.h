// TFCrop: the editor's crop panel. While it is open the view is locked to Fit and the user
// draws, moves and resizes a selection over the fitted rendering (TCropSelection), optionally
// held to an aspect ratio; "Crop" copies the selected part of the full-size working bitmap to
// the editor. The selection is drawn through the view's overlay hook. GUI thread only.
#pragma once
#include "CropOverlayPainter.h"
#include "CropSelection.h"
#include "Form.Editor.FXForm.h"

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

class TFCrop : public TFXForm {
public:
    TFCrop(TFEditor& Editor, QWidget* Parent = nullptr);

    void FormShow() override;
    void ViewResized(TPoint ClientSize) override;

    // The view's pointer, in view client coordinates.
    void ViewMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    void ViewMouseMove(TShiftState Shift, int X, int Y);
    void ViewMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    void cmbAspectRatioChange();
    void bCropClick();
    void UpdateSelection();

    TCropSelection CropSelection;
    TCropOverlayPainter OverlayPainter;
    // Height per width for A x B, flipped with "Flip".
    float RatioOf(double A, double B) const;

    QWidget* pnlCrop;
    QWidget* Panel1;
    QWidget* Panel2;
    QCheckBox* cbAspectRatio;
    QComboBox* cmbAspectRatio;
    QCheckBox* cbFlip;
    TLabeledScrollbar* sbDarkness;
    QSpinBox* seWidth;
    QSpinBox* seHeight;
    QLabel* lCoords;
    QPushButton* bCancelCrop;
    QPushButton* bCrop;
    // 1 side by side, 2 stacked.
    int LayoutMode = 0;

protected:
    void FormClose() override;
    void FormResize() override;

private:
    void PaintSelection(TBitmap32& Buffer, const TBitmap32& Picture);
    void SetCursor(TCropCursor Cursor);
    QBoxLayout* PanelsLayout;
};

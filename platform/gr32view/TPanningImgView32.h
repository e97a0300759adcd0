// TPanningImgView32: the image view that forms use for a picture the user looks around in (the
// main window's preview, the editor's view). Adds to TImgView32 a switch between the picture
// fitted to the view (EnableScaling on) and shown at actual size, and panning with the left
// button under a hand cursor. In fit mode a left press shows the picture at actual size with the
// point under the pointer kept under it, a drag pans it and the release returns to the fitted
// view. An empty view does not pan. The overlay hook of
// TImgView32 (OnPaintOverlay) is what panels and magnifiers draw through. GUI thread only.
//
// Cursors: the view's cursor is its saved cursor (the one set before SetSavedCursor was called,
// the arrow by default) in fit mode and the open hand at actual size; during a pan the grabbing
// hand shows as the application's override cursor, so it stays wherever the pointer goes.
#pragma once
#include "TImgView32.h"

#include <QCursor>

class TPanningImgView32 : public TImgView32 {
public:
    explicit TPanningImgView32(QWidget* Parent = nullptr);
    ~TPanningImgView32() override;

    // Fit mode: on fits the picture to the view (scale mode smResize) under the saved cursor;
    // off shows it at actual size (smNormal, scale 1.0) under the open hand.
    bool EnableScaling() const { return enableScaling_; }
    void SetEnableScaling(bool Value);

    // The cursor fit mode shows; the form's design-time cursor (the preview's cross, say).
    // Setting it also shows it at once when fit mode is on.
    const QCursor& SavedCursor() const { return savedCursor_; }
    void SetSavedCursor(const QCursor& Cursor);

    // Off, the left button is left to the handlers (a panel that draws on the picture): no pan,
    // no jump to actual size, no cursor change. On by default.
    bool Panning() const { return panning_; }
    void SetPanning(bool Value);

    // A left-button pan is under way; LastX/LastY is the pointer at its last step.
    bool Dragging() const { return dragging_; }
    int LastX() const { return lastX_; }
    int LastY() const { return lastY_; }

protected:
    // A view hidden during a pan never hears its release: the pan ends there.
    void hideEvent(QHideEvent* Event) override;
    // The pan, before the handlers (OnMouseDown/Move/Up) run.
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

private:
    // The pan's end: fit again in fit mode, the mode's cursor back, the override cursor gone.
    void FinishPan();
    void EndPan();

    bool panning_ = true;
    bool dragging_ = false;
    int lastX_ = 0;
    int lastY_ = 0;
    bool enableScaling_ = false;
    QCursor savedCursor_;
    // The override cursor this view pushed for a pan, so it pops exactly that one.
    bool overrideSet_ = false;
};

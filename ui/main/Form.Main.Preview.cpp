// TFMain: the preview pane's input. The pane magnifies by itself (a left press shows the picture
// at actual size under the pointer, a drag pans it, the release fits it again); the window adds
// the grid's keys, the viewer on the middle button and browsing with the wheel.
#include "Form.Main.h"

#include "TPanningImgView32.h"
#include "vdVireldo.h"

namespace {

// A wheel notch, in Qt's eighths of a degree.
constexpr int WheelNotch = 120;

} // namespace

void TFMain::ConnectPreview()
{
    preview_->OnKeyDown = [this](int& Key, TShiftState Shift) { Guard([&] { HandleThumbKey(Key, Shift); }); };
    // The middle button and a double click open the viewer.
    preview_->OnMouseDown = [this](TMouseButton Button, TShiftState Shift, int, int) {
        Guard([=, this] {
            if (Button == TMouseButton::Middle || (Button == TMouseButton::Left && (Shift & ssDouble)))
                OpenFocusedInViewer();
        });
    };
    preview_->OnMouseWheel = [this](TShiftState, int WheelDelta, TPoint) {
        Guard([=, this] { PreviewMouseWheel(WheelDelta); });
        return true;
    };
}

bool TFMain::PreviewMouseWheel(int WheelDelta)
{
    if (!FCore || !FCore->Initialized)
        return false;
    // A notch away from the user shows the previous image, towards the user the next; fine
    // wheels step once their turns add up to a notch, and turning back drops a part-notch.
    if ((WheelDelta > 0) != (previewWheel_ > 0))
        previewWheel_ = 0;
    previewWheel_ += WheelDelta;
    bool Moved = false;
    while (previewWheel_ >= WheelNotch || previewWheel_ <= -WheelNotch) {
        const int Step = previewWheel_ > 0 ? -1 : 1;
        previewWheel_ += Step * WheelNotch;
        // Wraps at the ends only with the setting Viewer.Wraparound.
        FCore->Selection().MoveFocus(Step, true, false, false);
        Moved = true;
    }
    return Moved;
}

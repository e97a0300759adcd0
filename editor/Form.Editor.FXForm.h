// TFXForm: the base of every editor panel (crop, resize, sharpen, colour, auto levels) and of
// the levels dialog. It gives the panels one way of handling their sliders: each remembers its
// default in its Tag, a right or middle press puts it back, all can be reset at once, and the
// wheel over a slider moves it and recomputes as a release does. It also carries the hook through
// which the editor tells a panel that its view was re-rendered. GUI thread only.
#pragma once
#include "TRect.h"
#include "TShiftState.h"

#include <QFrame>

class QPoint;
class TFEditor;
class TLabeledScrollbar;

class TFXForm : public QFrame {
public:
    TFXForm(TFEditor& Editor, const QString& Caption, QWidget* Parent = nullptr);

    // The panel's title (the editor's caption shows it while the panel is open).
    QString Caption() const { return caption_; }

    // True while the base walks the sliders, so panels can ignore the changes it causes.
    bool Updating = false;
    // The sliders were prepared; InitDefaults does nothing after that.
    bool Initialized = false;

    // The editor's view was resized and the working bitmap rendered into it again.
    virtual void ViewResized(TPoint ClientSize);
    // Prepares the sliders once: each default is its Tag, or its position when the Tag is 0.
    void InitDefaults();
    // Every slider back to its default (the panel recomputes its preview itself).
    void ResetAll();

    // A slider's press: right or middle puts it to its default.
    void ScrollbarMouseDown(TLabeledScrollbar& Sender, TMouseButton Button, TShiftState Shift);
    // The wheel at GlobalPos: the slider under it moves and its release handler runs. True
    // when a slider took it.
    bool PanelMouseWheel(TShiftState Shift, int WheelDelta, const QPoint& GlobalPos);
    // Every slider under Control (itself included), depth first in child order.
    template <class Proc> static void ForEachScrollbar(QWidget* Control, Proc&& Fn);

    // Run by the editor when it shows the panel, after it became visible.
    virtual void FormShow() {}
    // Closes the panel: its own clean-up (FormClose), then the editor takes its view back.
    void ClosePanel();

protected:
    virtual void FormClose() {}
    virtual void FormResize() {}
    void resizeEvent(QResizeEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;

    TFEditor& Editor;

private:
    QString caption_;
};

#include "TLabeledScrollbar.h"

template <class Proc> void TFXForm::ForEachScrollbar(QWidget* Control, Proc&& Fn)
{
    if (!Control)
        return;
    if (auto* S = dynamic_cast<TLabeledScrollbar*>(Control)) {
        Fn(*S);
        return;
    }
    for (QObject* Child : Control->children())
        if (auto* W = qobject_cast<QWidget*>(Child))
            ForEachScrollbar(W, Fn);
}

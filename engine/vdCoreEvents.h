// TCoreEvents: the core's events, which the windows (and the viewer, the scripts' host) set to
// hear of changes of the view. Held by the core (TVireldo::Events()); each is raised by the core
// on the GUI thread, and an unset event is skipped. A window sets them but never raises one.
#pragma once
#include "vdCoreKinds.h"

#include <functional>

class TImageItem;

struct TCoreEvents {
    std::function<void()> OnSelectionChanged;
    std::function<void()> OnListChanged;
    std::function<void()> OnScanStart;
    std::function<void()> OnScanProgress;
    std::function<void()> OnScanFinished;
    std::function<void(TInfoKind Kind, int Value)> OnInfoChanged;
    std::function<void(const TImageItem* Item)> OnViewerItemShown;
    // The focused item's file was renamed or moved (TViewItems::ItemPathChanged): its name and path
    // changed.
    std::function<void(const TImageItem& Item)> OnFocusedPathChanged;
    std::function<void()> OnHoverItem;
    // Preview and viewer loading of the focused item; set by the window (and the viewer) to take
    // it over, unset the core's PreviewLoad / ViewerLoad run. Raised by TSelection::SelectIndex
    // after the focus moved.
    std::function<void(bool UseCache)> OnPreviewLoad;
    std::function<void(const TImageItem* Item)> OnViewerLoad;
    // The pointer shape the pane should show: True for the hand (over a rating, colour or tag
    // box), False for the arrow.
    std::function<void(bool Hand)> OnHandCursor;
    // A long step (a query view, a conversion, a large decode) begins (True) or ends (False);
    // the window shows the hourglass meanwhile. Steps may nest; each begin has its end, also
    // when the step fails.
    std::function<void(bool Busy)> OnBusy;
    // Raised just before the view frees an item (null: every item goes), so that no one keeps a
    // pointer to it.
    std::function<void(const TImageItem* Item)> OnItemFreed;

    // Drops the handlers of the window's view events (OnSelectionChanged ... OnHoverItem and
    // OnInfoChanged): the window is closing.
    void ClearWindowEvents();
};

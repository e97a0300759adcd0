// TCoreEvents: letting go of the window's handlers.
#include "vdCoreEvents.h"

void TCoreEvents::ClearWindowEvents()
{
    OnInfoChanged = nullptr;
    OnSelectionChanged = nullptr;
    OnListChanged = nullptr;
    OnScanStart = nullptr;
    OnScanProgress = nullptr;
    OnScanFinished = nullptr;
    OnHoverItem = nullptr;
}

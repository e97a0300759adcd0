// TVireldo: the commands the windows (and the scripts) call to change the view: the mark boxes,
// scrolling, the settings, and letting go of the window's hooks. Each command raises the core's own
// events; no window writes the core's state.
#include "vdVireldo.h"
#include "vdViewSort.h"

#include "vdMemoryCache.h"
#include "vdPreviewLoader.h"
#include "vdThumbResidency.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

void TVireldo::SetTopRow(int Row)
{
    selection_.ClearHover();
    grid_.SetTopRow(Row);
    grid_.Redraw();
}

void TVireldo::SetColorizeGroups(bool Value)
{
    TCoreSettings::Viewer.ColorizeGroups = Value;
    sorting_->Sort();
}

void TVireldo::ApplySettings(const TCoreSettings& Value)
{
    const TCheckOnReturn checkOnReturn{*this};
    static_cast<TCoreSettings&>(*this) = Value;
    SanitizeSettings();
    if (!initialized_)
        return;
    ClearMemoryCache(true, true);
    grid_.Redraw();
}

void TVireldo::DetachWindow()
{
    events_.ClearWindowEvents();
    grid_.DropPane();
    events_.OnPreviewLoad = nullptr;
    events_.OnHandCursor = nullptr;
    events_.OnBusy = nullptr;
    errors_->OnError = nullptr;
    errors_->OnQuestion = nullptr;
    // The GIF player draws into the preview's bitmap: it stops before the target goes.
    preview_->FreeGif();
    preview_->SetPreviewTarget(nullptr);
}

void TVireldo::ClearMemoryCache(bool /*ClearPreview*/, bool ClearFullscreen)
{
    if (ClearFullscreen && MemCache)
        MemCache->Clear();
}

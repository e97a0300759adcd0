// TVireldo: the commands the windows (and the scripts) call to change the view: the mark boxes,
// scrolling, the settings, and letting go of the window's hooks. Each command raises the core's own
// events; no window writes the core's state.
#include "vdVireldo.h"
#include "vdCoreParts.h"
#include "vdViewSort.h"

#include "vdMemoryCache.h"
#include "vdPreviewLoader.h"
#include "vdThumbResidency.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

void TVireldo::SetTopRow(int Row)
{
    parts_->selection_.ClearHover();
    parts_->grid_.SetTopRow(Row);
    parts_->grid_.Redraw();
}

void TVireldo::SetColorizeGroups(bool Value)
{
    TCoreSettings::Viewer.ColorizeGroups = Value;
    parts_->sorting_->Sort();
}

void TVireldo::ApplySettings(const TCoreSettings& Value)
{
    const TCheckOnReturn checkOnReturn{*this};
    static_cast<TCoreSettings&>(*this) = Value;
    SanitizeSettings();
    if (!parts_->initialized_)
        return;
    ClearMemoryCache(true, true);
    parts_->grid_.Redraw();
}

void TVireldo::DetachWindow()
{
    parts_->events_.ClearWindowEvents();
    parts_->grid_.DropPane();
    parts_->events_.OnPreviewLoad = nullptr;
    parts_->events_.OnHandCursor = nullptr;
    parts_->events_.OnBusy = nullptr;
    parts_->errors_->OnError = nullptr;
    parts_->errors_->OnQuestion = nullptr;
    // The GIF player draws into the preview's bitmap: it stops before the target goes.
    parts_->preview_->FreeGif();
    parts_->preview_->SetPreviewTarget(nullptr);
}

void TVireldo::ClearMemoryCache(bool /*ClearPreview*/, bool ClearFullscreen)
{
    if (ClearFullscreen && MemCache)
        MemCache->Clear();
}

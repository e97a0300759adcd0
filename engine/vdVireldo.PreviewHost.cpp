// TVireldo: the core's side of the preview loader: the two loads of the focused item and what
// the loader asks of the core (TCorePreviewHost).
#include "vdVireldo.h"
#include "vdCorePreviewHost.h"

#include "vdPreviewLoader.h"

#include <algorithm>

void TVireldo::PreviewLoad(bool Show) { preview_->PreviewLoad(Show); }

void TVireldo::ViewerLoad(const TImageItem* Item, bool UseCache)
{
    selection_.FocusItem(Item);
    preview_->ViewerLoad(Own(Item), UseCache);
}

bool TVireldo::HoldsItem(const TImageItem* Item) const
{
    return std::any_of(allItems_.begin(), allItems_.end(),
                       [&](const std::unique_ptr<TImageItem>& p) { return p.get() == Item; });
}

void TVireldo::ReportError(TError Error, TMsgIcon Icon)
{
    if (OnError)
        OnError(Error, Icon);
    NoteError(std::move(Error));
}

TImageItem* TCorePreviewHost::PreviewItem() const { return core_.Own(core_.Selection().Focused(), {}); }

bool TCorePreviewHost::InViewerMode() const { return core_.ViewerMode; }

bool TCorePreviewHost::HoldsItem(const TImageItem* Item) const { return core_.HoldsItem(Item); }

bool TCorePreviewHost::ReadThumbnail(const TImageItem& Item) { return core_.LoadThumbFromDB(Item); }

void TCorePreviewHost::ShowCell(const TImageItem* Item) { core_.Grid().ScrollIntoView(Item); }

void TCorePreviewHost::DropFromCatalogue(TImageItem*& Item) { core_.DeleteFromCatalogue(Item); }

void TCorePreviewHost::ItemShownInViewer(TImageItem* Item)
{
    if (core_.Events().OnViewerItemShown)
        core_.Events().OnViewerItemShown(Item);
}

void TCorePreviewHost::ReportError(TError Error, TMsgIcon Icon) { core_.ReportError(std::move(Error), Icon); }

void TCorePreviewHost::NoteFailure(TError Error) { core_.NoteError(std::move(Error)); }

const std::function<void(bool Busy)>& TCorePreviewHost::BusyReport() const { return core_.Events().OnBusy; }

TMsgResult TCorePreviewHost::AskUser(const QString& Caption, const QString& Text, TMsgIcon Icon, unsigned Buttons)
{
    if (core_.OnQuestion)
        return core_.OnQuestion(Caption, Text, Icon, Buttons);
    core_.NoteError(TError{Text, {}, Caption});
    return (Buttons & mbNo) ? TMsgResult::No : (Buttons & mbCancel) ? TMsgResult::Cancel : TMsgResult::OK;
}

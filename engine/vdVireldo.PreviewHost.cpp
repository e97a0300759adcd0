// TVireldo: the core's side of the preview loader: the two loads of the focused item and what
// the loader asks of the core (IPreviewHost).
#include "vdVireldo.h"

#include "vdPreviewLoader.h"

#include <algorithm>

void TVireldo::PreviewLoad(bool Show) { preview_->PreviewLoad(Show); }

void TVireldo::ViewerLoad(TImageItem* Item, bool UseCache)
{
    selection_.focused_ = Item;
    preview_->ViewerLoad(Item, UseCache);
}

bool TVireldo::HoldsItem(const TImageItem* Item) const
{
    return std::any_of(allItems_.begin(), allItems_.end(),
                       [&](const std::unique_ptr<TImageItem>& p) { return p.get() == Item; });
}

void TVireldo::ItemShownInViewer(TImageItem* Item)
{
    if (OnViewerItemShown)
        OnViewerItemShown(Item);
}

void TVireldo::ReportError(TError Error, TMsgIcon Icon)
{
    if (OnError)
        OnError(Error, Icon);
    NoteError(std::move(Error));
}

TMsgResult TVireldo::AskUser(const QString& Caption, const QString& Text, TMsgIcon Icon, unsigned Buttons)
{
    if (OnQuestion)
        return OnQuestion(Caption, Text, Icon, Buttons);
    NoteError(TError{Text, {}, Caption});
    return (Buttons & mbNo) ? TMsgResult::No : (Buttons & mbCancel) ? TMsgResult::Cancel : TMsgResult::OK;
}

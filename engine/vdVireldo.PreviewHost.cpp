// TVireldo: the core's side of the preview loader: the two loads of the focused item and what
// the loader asks of the core (TCorePreviewHost).
#include "vdVireldo.h"
#include "vdCoreParts.h"
#include "vdViewItems.h"
#include "vdFolderScope.h"
#include "vdFolderWatch.h"
#include "FileQueries.h"
#include "vdImageItem.h"
#include "vdCorePreviewHost.h"

#include "vdPreviewLoader.h"

#include <algorithm>

void TVireldo::PreviewLoad(bool Show) { parts_->preview_->PreviewLoad(Show); }

void TVireldo::ViewerLoad(const TImageItem* Item, bool UseCache)
{
    parts_->selection_.FocusItem(Item);
    parts_->preview_->ViewerLoad(Own(Item, {}), UseCache);
}

TImageItem* TCorePreviewHost::PreviewItem() const { return core_.Own(core_.Selection().Focused(), {}); }

bool TCorePreviewHost::InViewerMode() const { return core_.ViewerMode; }

bool TCorePreviewHost::HoldsItem(const TImageItem* Item) const { return core_.ViewItems().HoldsItem(Item); }

bool TCorePreviewHost::OpenFolderGone(const TImageItem& Item)
{
    const QString folder = Item.GetFolder();
    if (folder != core_.OpenFolder().CurrentFolder() || !core_.OpenFolder().IsFolderView() || IsFolder(folder))
        return false;
    // The watch may not have told yet (or may not run): the view goes as when it tells.
    core_.FolderWatch().PostFolderGone(folder);
    return true;
}

bool TCorePreviewHost::ReadThumbnail(const TImageItem& Item) { return core_.Thumbs().LoadThumbFromDB(Item); }

void TCorePreviewHost::ShowCell(const TImageItem* Item) { core_.Grid().ScrollIntoView(Item); }

void TCorePreviewHost::DropFromCatalogue(TImageItem*& Item) { core_.DeleteFromCatalogue(Item); }

void TCorePreviewHost::ItemShownInViewer(TImageItem* Item)
{
    if (core_.Events().OnViewerItemShown)
        core_.Events().OnViewerItemShown(Item);
}

void TCorePreviewHost::ReportError(TError Error, TMsgIcon Icon) { core_.Errors().ReportError(std::move(Error), Icon); }

void TCorePreviewHost::NoteFailure(TError Error) { core_.Errors().NoteError(std::move(Error)); }

const std::function<void(bool Busy)>& TCorePreviewHost::BusyReport() const { return core_.Events().OnBusy; }

TMsgResult TCorePreviewHost::AskUser(const QString& Caption, const QString& Text, TMsgIcon Icon, unsigned Buttons)
{
    return core_.Errors().Ask(Caption, Text, Icon, Buttons);
}

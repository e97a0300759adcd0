// IPreviewHost: what the preview loader (vdPreviewLoader.h) needs of the core that owns it: the
// focused item, the memory cache, the stored thumbnails, and the routes for errors, questions and
// long steps. The core implements it; the loader writes none of the core's state. GUI thread only.
#pragma once
#include "vdError.h"
// The answers of a message box (a plain header of the prompter seam).
#include "../platform/shell/IPrompter.h"

#include <QString>

#include <functional>

class TImageItem;

class IPreviewHost {
public:
    virtual ~IPreviewHost() = default;

    // The focused item of the view, or null.
    virtual TImageItem* PreviewItem() const = 0;
    // True while the viewer shows the view: the preview pane is not drawn then.
    virtual bool InViewerMode() const = 0;
    // True while Item is one of the view's items (it may have left while a question was open).
    virtual bool HoldsItem(const TImageItem* Item) const = 0;
    // True when Item's folder is the open folder and has left the disk (deleted or renamed
    // outside): the view's own handling of a gone folder then follows, so no file of it is asked
    // about.
    virtual bool OpenFolderGone(const TImageItem& Item) = 0;
    // Reads the item's stored thumbnail from the catalogue (TVireldo::LoadThumbFromDB).
    virtual bool ReadThumbnail(const TImageItem& Item) = 0;
    // Scrolls the grid so that Item's cell shows.
    virtual void ShowCell(const TImageItem* Item) = 0;
    // Drops Item's catalogue records and the item itself (TVireldo::DeleteFromCatalogue); Item is
    // null afterwards.
    virtual void DropFromCatalogue(TImageItem*& Item) = 0;
    // Item is on show in the viewer (or, with acceleration, handed to it).
    virtual void ItemShownInViewer(TImageItem* Item) = 0;

    // An error the user must see now (OnError); it is kept as the last error as well.
    virtual void ReportError(TError Error, TMsgIcon Icon) = 0;
    // A failure no caller waits for: kept and logged (TErrorRoute::NoteError).
    virtual void NoteFailure(TError Error) = 0;
    // Asks the user (OnQuestion); unset, the answer is No (Cancel, OK when neither is offered)
    // and the question is noted.
    virtual TMsgResult AskUser(const QString& Caption, const QString& Text, TMsgIcon Icon, unsigned Buttons) = 0;
    // Where a long step reports its begin and end (OnBusy; see vdBusyNotice.h).
    virtual const std::function<void(bool Busy)>& BusyReport() const = 0;
};

// TCorePreviewHost: the core as the preview loader sees it (IPreviewHost, vdPreviewHost.h): the
// focused item, the stored thumbnails, dropping an item, and the routes for errors, questions and
// long steps, each through the core's own commands and events. Made and owned by the core; GUI
// thread only.
#pragma once
#include "vdPreviewHost.h"

class TVireldo;

class TCorePreviewHost final : public IPreviewHost {
public:
    explicit TCorePreviewHost(TVireldo& Core) : core_(Core) {}

    TImageItem* PreviewItem() const override;
    bool InViewerMode() const override;
    bool HoldsItem(const TImageItem* Item) const override;
    bool OpenFolderGone(const TImageItem& Item) override;
    bool ReadThumbnail(const TImageItem& Item) override;
    void ShowCell(const TImageItem* Item) override;
    void DropFromCatalogue(TImageItem*& Item) override;
    void ItemShownInViewer(TImageItem* Item) override;
    void ReportError(TError Error, TMsgIcon Icon) override;
    void NoteFailure(TError Error) override;
    TMsgResult AskUser(const QString& Caption, const QString& Text, TMsgIcon Icon, unsigned Buttons) override;
    const std::function<void(bool Busy)>& BusyReport() const override;

private:
    TVireldo& core_;
};

// TCoreCatalogueHost: the core as the catalogue sees it (ICatalogueHost, vdCatalogueHost.h): the
// core's category list and dictionary, folder IDs for its items, its list of all items, the
// progress of a long catalogue operation (kept here, shown by the window), pending events and the
// database writer's reports (handed to the core's workers). Made and owned by the core
// (TVireldo::CatalogueHost()); every call on the GUI thread except WriterReportReady.
#pragma once
#include "vdCatalogueHost.h"
#include "vdProgressHelper.h"

#include <functional>

class TVireldo;

class TCoreCatalogueHost final : public ICatalogueHost {
public:
    explicit TCoreCatalogueHost(TVireldo& Core) : core_(Core) {}

    TCategoryList& Tags() override;
    TCategoryDict& TagByID() override;
    void CategoriesChanged() override;
    TResult<int> EnsureFolderID(TImageItem& Item) override;
    const std::vector<std::unique_ptr<TImageItem>>& AllItems() const override;
    void ProgressStart(int Max, int Min) override { progress_.Start(Max, Min); }
    void ProgressStep(int Position, const QString& Text) override { progress_.Step(Position, Text); }
    void ProgressFinish() override { progress_.Finish(); }
    void ProcessPendingEvents() override;
    // The database writer's reports (vdThumbWorkers.h): the first on the writer's thread.
    void WriterReportReady() override;
    void ThumbnailsWritten(TWriterReport& Report) override;

    // The progress of a long catalogue operation; the window shows it through
    // SetProgressHandler.
    const TProgressHelper& Progress() const { return progress_; }
    void SetProgressHandler(std::function<void(const TProgressHelper&)> Handler)
    {
        progress_.OnChange = std::move(Handler);
    }

private:
    TVireldo& core_;
    TProgressHelper progress_;
};

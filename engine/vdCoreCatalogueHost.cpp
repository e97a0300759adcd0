// TCoreCatalogueHost: what the catalogue asks of the core, through the core's own state and parts.
#include "vdCoreCatalogueHost.h"

#include "vdThumbWorkers.h"
#include "vdVireldo.h"

#include <QCoreApplication>

TCategoryList& TCoreCatalogueHost::Tags() { return core_.Tags(); }

TCategoryDict& TCoreCatalogueHost::TagByID() { return core_.TagByID(); }

void TCoreCatalogueHost::CategoriesChanged() { core_.CategoriesChanged(); }

TResult<int> TCoreCatalogueHost::EnsureFolderID(TImageItem& Item) { return core_.EnsureFolderID(Item); }

// Returns the core's list of all items by reference; the catalogue reads the items but does not
// own them.
const std::vector<std::unique_ptr<TImageItem>>& TCoreCatalogueHost::AllItems() const { return core_.AllList({}); }

// Runs pending events but excludes user input, so clicks and keys are not handled in the middle of
// a long catalogue operation.
void TCoreCatalogueHost::ProcessPendingEvents() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

// Only forwards to the workers and touches no core state here, since the writer's thread calls it.
void TCoreCatalogueHost::WriterReportReady() { core_.Workers().WriterReportReady(); }

void TCoreCatalogueHost::ThumbnailsWritten(TWriterReport& Report) { core_.Workers().ThumbnailsWritten(Report); }

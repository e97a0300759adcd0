// TVireldo: the accessors of the parts the core owns (vdCoreParts.h).
#include "vdVireldo.h"
#include "vdCoreParts.h"

// Each accessor returns a reference into the parts object rather than a copy, so the caller sees
// later changes and must not hold the reference past the life of the parts object.
TCoreEvents& TVireldo::Events() { return parts_->events_; }
THighlights& TVireldo::Highlights() { return parts_->highlights_; }
const THighlights& TVireldo::Highlights() const { return parts_->highlights_; }
TViewFilters& TVireldo::Filters() { return parts_->filters_; }
const TViewFilters& TVireldo::Filters() const { return parts_->filters_; }
// The accessors that dereference with a star reach parts held through pointers, so they need that
// pointer to be set. The ones without the star return members the parts object holds directly.
TErrorRoute& TVireldo::Errors() { return *parts_->errors_; }
const TErrorRoute& TVireldo::Errors() const { return *parts_->errors_; }
TCoreFiles& TVireldo::Files() { return parts_->files_; }
const TCoreFiles& TVireldo::Files() const { return parts_->files_; }
// The const and the non-const Selection both return the same selection_ member; the non-const one
// is defined further down.
const TSelection& TVireldo::Selection() const { return parts_->selection_; }
TThumbMemory& TVireldo::Thumbs() { return *parts_->thumbs_; }
// LoadState hands back the stored state as a plain int value, not a reference. Callers compare it
// with the lsIdle, lsBusy and similar constants.
int TVireldo::LoadState() const { return parts_->loadState_; }
TViewItems& TVireldo::ViewItems() { return *parts_->viewItems_; }
const TViewItems& TVireldo::ViewItems() const { return *parts_->viewItems_; }
TFolderScope& TVireldo::OpenFolder() { return parts_->openFolder_; }
const TFolderScope& TVireldo::OpenFolder() const { return parts_->openFolder_; }
const TCoreRules& TVireldo::Rules() const { return parts_->rules_; }
TFolderLoad& TVireldo::FolderLoad() { return *parts_->folderLoad_; }
TThumbWorkers& TVireldo::Workers() { return *parts_->workers_; }
const TThumbWorkers& TVireldo::Workers() const { return *parts_->workers_; }
TThumbGrid& TVireldo::Grid() { return parts_->grid_; }
const TThumbGrid& TVireldo::Grid() const { return parts_->grid_; }
TSelection& TVireldo::Selection() { return parts_->selection_; }
TViewSort& TVireldo::Sorting() { return *parts_->sorting_; }
const TViewSort& TVireldo::Sorting() const { return *parts_->sorting_; }
TPreviewLoader& TVireldo::Preview() { return *parts_->preview_; }
const TPreviewLoader& TVireldo::Preview() const { return *parts_->preview_; }
TFolderWatch& TVireldo::FolderWatch() { return *parts_->folderWatch_; }
const TFolderWatch& TVireldo::FolderWatch() const { return *parts_->folderWatch_; }
TPictureConversion& TVireldo::Conversion() { return *parts_->conversion_; }
const TPictureConversion& TVireldo::Conversion() const { return *parts_->conversion_; }
TFileOpsBatch& TVireldo::FileOps() { return parts_->fileOps_; }
const TFileOpsBatch& TVireldo::FileOps() const { return parts_->fileOps_; }
TQueryViews& TVireldo::Queries() { return *parts_->queries_; }
TCatalogueEdits& TVireldo::CatalogueEdits() { return *parts_->catalogueEdits_; }
TInMemoryEdits& TVireldo::InMemory() { return *parts_->inMemory_; }
TItemCommands& TVireldo::ItemCommands() { return *parts_->itemCommands_; }
TOrganiser& TVireldo::Organiser() { return *parts_->organiser_; }
TCoreCatalogueHost& TVireldo::CatalogueHost() { return *parts_->catalogueHost_; }
TCategoryList& TVireldo::Tags() { return parts_->tags_; }
TCategoryDict& TVireldo::TagByID() { return parts_->tagByID_; }
// AllItems builds a TOwnedItemView from the owning list of unique_ptr items on each call.
TOwnedItemView TVireldo::AllItems() const { return TOwnedItemView(parts_->allItems_); }
// VisibleList and AllList expose the raw lists. The TCoreItemsKey argument is never read; a caller
// only has to supply one. The visible list holds plain pointers to items that the AllList vector
// owns.
const std::vector<TImageItem*>& TVireldo::VisibleList(TCoreItemsKey) const { return parts_->visibleItems_; }
const std::vector<std::unique_ptr<TImageItem>>& TVireldo::AllList(TCoreItemsKey) const { return parts_->allItems_; }

// The organiser's catalogue searches and category upkeep: images with a similar hash or a name
// stem, the newest and oldest images, stored hashes, items of many images read at once, and the
// category tree's usage counts, positions and cleared assignments. Free functions over the
// manager's connections; every value is bound. GUI thread only; a failure comes back as a TError.
#pragma once
#include "vdCategoryPlace.h"
#include "vdError.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TDatabaseManager;
class TImageItem;
class TCategory;

// ImageIDs of the images whose stored hash differs from Hash in fewer than Tolerance bits, in
// row order. A hash of 0 (none) finds nothing.
TResult<std::vector<int>> FindSimilarHashes(TDatabaseManager& Db, int64_t Hash, int Tolerance);

// The GLOB pattern of a name stem: the stem anywhere in the name, its separators (blank,
// underscore, hyphen, dot) standing for any one character and every other character for itself.
[[nodiscard]] QString StemGlobPattern(const QString& Stem);
// ImageIDs of the images whose file name holds the stem (StemGlobPattern), in ImageID order.
TResult<std::vector<int>> FindNameStem(TDatabaseManager& Db, const QString& Stem);

// ImageIDs of the Amount newest (or, with Oldest, oldest) images by ImageID (ByID) or by
// modification date (images without a date are left out), newest or oldest first.
TResult<std::vector<int>> FindNewestImages(TDatabaseManager& Db, bool ByID, bool Oldest, int Amount);

// Stores a recomputed hash of a catalogued image; False when it has no row in the store.
TResult<bool> UpdateStoredHash(TDatabaseManager& Db, int ImageID, int64_t Hash);

// Items of the given images as the catalogue has them (path from each row's own folder, details,
// whether they have categories, the stored hash), in the order of IDs; IDs without a row are
// passed over, a repeated ID gives one item. No thumbnail is read: NeedsThumb is set so that
// painting reads it. The caller owns the items.
TResult<std::vector<std::unique_ptr<TImageItem>>> LoadImageItems(TDatabaseManager& Db, const std::vector<int>& IDs);

// Usage count of every category of the host's list: the number of images that carry it.
TStatus CountCategoryUsage(TDatabaseManager& Db);

// True when some category has TagID as its parent.
TResult<bool> CategoryHasChildren(TDatabaseManager& Db, int TagID);

// Writes the parent and position of each category whose stored place differs, in one transaction,
// and updates the categories in memory after it committed. The number of rows written.
TResult<int> SaveCategoryPlaces(TDatabaseManager& Db, const std::vector<TCategoryPlace>& Places);

// Removes every category assignment of the images, in one transaction.
TStatus ClearImageCategories(TDatabaseManager& Db, const std::vector<int>& ImageIDs);

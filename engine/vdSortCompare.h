// The 17 sort modes of the grid: the comparison of each mode with its tie-breaks, the in-place
// sort that computes each item's keys once, and the sort groups (runs of items sharing a group
// key, with a caption and an optional colour). Items are GUI-thread data; the work on copied
// fields (TSortFields: SortOrder, FindSortRuns) may run on any thread.
#pragma once

#include "TColor32.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <variant>
#include <vector>

class TImageItem;

// Sort mode codes 1 to 17; 0 = none set.
enum TSortMode : uint8_t {
    smNone = 0,
    smCustomFs = 1,
    smCustomXnView = 2,
    smFilename = 3,
    smFilenameNoNum = 4,
    smFilePath = 5,
    smFilesize = 6,
    smFileExt = 7,
    smDateCreated = 8,
    smDateModified = 9,
    smWidth = 10,
    smHeight = 11,
    smRatio = 12,
    smMegapixels = 13,
    smRating = 14,
    smColor = 15,
    smID = 16,
    smHash = 17,
};
constexpr int SortModeMax = 17;

// A mode the core can install (1 to 17).
constexpr bool IsValidSortMode(int mode) { return mode >= 1 && mode <= SortModeMax; }
// The descending flag reverses the mode (not the custom orders, nor aspect ratio).
constexpr bool SortModeReverses(int mode)
{
    return IsValidSortMode(mode) && mode != smCustomFs && mode != smCustomXnView && mode != smRatio;
}

// <0, 0, >0 as a comes before, ties with, or comes after b in this mode. A strict weak order
// for every mode and every field value. An unknown mode ties everything.
int CompareItems(const TImageItem& a, const TImageItem& b, int mode, bool descending);

// The installed comparison of the core: reads the descending flag at each call, so a change of
// the flag takes effect at the next sort.
using TItemComparer = std::function<int(const TImageItem&, const TImageItem&)>;
TItemComparer MakeComparer(int mode, const bool& descending);

// Sorts items in place in this mode (an unknown mode leaves them). Keys are computed once per
// item, not per comparison. Not stable.
void SortItems(std::span<TImageItem*> items, int mode, bool descending);

// What the sort and the sort groups read of an item: a copy, so that the work on it may run on
// another thread while the item itself stays the GUI thread's.
struct TSortFields {
    TSortFields() = default;
    explicit TSortFields(const TImageItem& Item);
    QString Name;
    QString FileName;
    int64_t Size = 0;
    int64_t Hash = 0;
    double Created = 0;
    double Modified = 0;
    int ImageID = 0;
    int Width = 0;
    int Height = 0;
    int SortKey = 0;
    uint8_t Format = 0;
    uint8_t Rating = 0;
    uint8_t Color = 0;
};

// The positions of fields in the order SortItems gives in this mode (an unknown mode: as they
// stand). Any thread.
std::vector<int> SortOrder(std::span<const TSortFields> fields, int mode, bool descending);

// The order of the mode's own key alone, without the ImageID tie-break: items whose keys tie keep
// the order they stand in (a stable sort). A folder load shows its files in this order from the
// listing on, and its end keeps it, so that no file moves once shown. Any thread.
std::vector<int> SortOrderKeepingTies(std::span<const TSortFields> fields, int mode, bool descending);
void SortItemsKeepingTies(std::span<TImageItem*> items, int mode, bool descending);

// The ASCII-only case fold of file-name comparisons: 'a'-'z' to 'A'-'Z', nothing else.
QString FoldNameForSort(const QString& name);
// FoldNameForSort(a).compare(FoldNameForSort(b)) as -1, 0 or 1, without making the folded copies.
int CompareNamesForSort(const QString& a, const QString& b);

using TSortGroupKey = std::variant<int64_t, QString>;

// One run of the visible list whose items share a group key. FirstItem is not owned.
struct TSortGroup {
    TSortGroupKey Key;
    TColor32 Color = 0;
    const TImageItem* FirstItem = nullptr;
    int Count = 0;
    QString Caption;
};

// The group key and caption of an item in a grouping mode (3 to 17).
TSortGroupKey SortGroupKey(const TImageItem& item, int mode);
TSortGroupKey SortGroupKey(const TSortFields& item, int mode);
QString SortGroupCaption(const TSortGroupKey& key, int mode);

// Opaque colour from hue, saturation and value, each 0..1.
TColor32 HSVToColor32(double H, double S, double V);

// Random(n): a number 0 <= r < n, from the process-wide generator in the core.
using TRandomFn = std::function<int(int)>;

// One run of items in sorted order that shares a group key (an unhashed item of the hash mode is
// a run of its own): what a sort group is made of before its items and colour are set.
struct TSortRun {
    TSortGroupKey Key;
    QString Caption;
    int First = 0;
    int Count = 0;
};

// The runs of sorted items (fields in their sorted order) in this mode; none for a mode that does
// not group. Any thread.
std::vector<TSortRun> FindSortRuns(std::span<const TSortFields* const> sorted, int mode);

// Sets groups and the items' group fields from runs found over visibleItems in their present
// order (FindSortRuns), as BuildSortGroups does. GUI thread.
bool ApplySortRuns(std::span<TImageItem* const> visibleItems, bool haveItems, int mode, bool colorize,
                   const TRandomFn& random, const std::vector<TSortRun>& runs,
                   std::vector<std::unique_ptr<TSortGroup>>& groups);

// Rebuilds groups and the items' group fields from the visible order. haveItems is False when
// the core holds no item at all (nothing happens then). True when the core should raise its
// "groups rebuilt" notice.
bool BuildSortGroups(std::span<TImageItem* const> visibleItems, bool haveItems, int mode, bool colorize,
                     const TRandomFn& random, std::vector<std::unique_ptr<TSortGroup>>& groups);

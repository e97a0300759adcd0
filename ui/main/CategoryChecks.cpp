/*
 * Tallies the items carrying each TagID, resetting Seen per item so that an ID repeated in one
 * list counts once, then compares each tally with the item count.
 */
#include "CategoryChecks.h"

#include <cstddef>
#include <unordered_set>

std::unordered_map<int, TCategoryCheck> CountCategoryChecks(const std::vector<std::vector<int>>& ItemCategories)
{
    std::unordered_map<int, std::size_t> Carriers;
    std::unordered_set<int> Seen;
    for (const std::vector<int>& Tags : ItemCategories) {
        Seen.clear();
        for (int Tag : Tags)
            if (Seen.insert(Tag).second)
                ++Carriers[Tag];
    }
    std::unordered_map<int, TCategoryCheck> Result;
    Result.reserve(Carriers.size());
    const std::size_t Total = ItemCategories.size();
    for (const auto& [Tag, Count] : Carriers)
        Result.emplace(Tag, Count == Total ? TCategoryCheck::Checked : TCategoryCheck::Mixed);
    return Result;
}

// The check marks the category tree shows for a selection: a category carried by every selected
// item is checked, by some of them mixed, by none unchecked.
#pragma once

#include <unordered_map>
#include <vector>

enum class TCategoryCheck { Unchecked, Mixed, Checked };

// ItemCategories holds, for each selected item, the TagIDs of its categories (a duplicate ID in
// one list counts once). Items without categories still count towards the whole. Categories not
// in the result are unchecked.
std::unordered_map<int, TCategoryCheck> CountCategoryChecks(const std::vector<std::vector<int>>& ItemCategories);

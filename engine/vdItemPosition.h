// PositionOf: where an item stands in one of the core's item lists (the visible list, a selection).
#pragma once

#include <algorithm>
#include <vector>

class TImageItem;

// The position of Item in List, -1 when it is not there. Hint is where it probably is.
inline int PositionOf(const std::vector<TImageItem*>& List, const TImageItem* Item, int Hint = -1)
{
    if (!Item)
        return -1;
    if (Hint >= 0 && size_t(Hint) < List.size() && List[size_t(Hint)] == Item)
        return Hint;
    const auto it = std::find(List.begin(), List.end(), Item);
    return it == List.end() ? -1 : int(it - List.begin());
}

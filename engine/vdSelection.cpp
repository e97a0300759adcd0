#include "vdSelection.h"

#include <algorithm>

bool TSelection::Contains(const TImageItem* Item) const
{
    return std::find(items_.begin(), items_.end(), Item) != items_.end();
}

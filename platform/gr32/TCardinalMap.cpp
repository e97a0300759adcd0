/*
 * Sizes and fills the grid; SetSize builds a zeroed vector first and then swaps it in, so a failed
 * allocation leaves the old grid.
 */
#include "TCardinalMap.h"

#include <algorithm>

void TCardinalMap::SetSize(int width, int height)
{
    if (width <= 0 || height <= 0) {
        width = 0;
        height = 0;
    }
    std::vector<uint32_t> values(size_t(width) * size_t(height), 0u);
    values_.swap(values);
    width_ = width;
    height_ = height;
}

void TCardinalMap::Clear(uint32_t fillValue) { std::fill(values_.begin(), values_.end(), fillValue); }

// TCardinalMap: a Width x Height grid of 32-bit values (palette indices, plane bits, packed
// colours) that a decoder fills before it renders them into a TBitmap32. Rows are contiguous.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class TCardinalMap {
public:
    TCardinalMap() = default;
    TCardinalMap(int width, int height) { SetSize(width, height); }

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return width_ <= 0 || height_ <= 0; }

    // Resizes and sets every value to 0 (also when the size stays). A size of 0 or less in either
    // direction empties the map. Throws std::bad_alloc, leaving the map as it was, when the memory
    // cannot be had; callers bound the size first.
    void SetSize(int width, int height);
    void Clear(uint32_t fillValue = 0);

    uint32_t* Bits() { return values_.data(); }
    const uint32_t* Bits() const { return values_.data(); }
    uint32_t* ScanLine(int y) { return values_.data() + size_t(y) * size_t(width_); }
    const uint32_t* ScanLine(int y) const { return values_.data() + size_t(y) * size_t(width_); }
    uint32_t* ValPtr(int x, int y) { return ScanLine(y) + x; }
    uint32_t Value(int x, int y) const { return values_[size_t(y) * size_t(width_) + size_t(x)]; }
    void SetValue(int x, int y, uint32_t v) { values_[size_t(y) * size_t(width_) + size_t(x)] = v; }
    // Checked access: outside the map ValueS gives 0 and SetValueS does nothing.
    uint32_t ValueS(int x, int y) const { return Contains(x, y) ? Value(x, y) : 0; }
    void SetValueS(int x, int y, uint32_t v)
    {
        if (Contains(x, y))
            SetValue(x, y, v);
    }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<uint32_t> values_;
};

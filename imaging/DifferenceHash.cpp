/*
 * Shrinks the picture to 9x8 with the cosine resampler, turns each pixel grey and sets one hash
 * bit per horizontal neighbour pair, 64 pairs in all.
 */
#include "DifferenceHash.h"

#include "TBitmap32.h"
#include "TCustomResampler.h"

TImageHash ComputeDHash(TBitmap32* Bitmap)
{
    if (!Bitmap || Bitmap->Empty())
        return 0;
    TBitmap32 small(9, 8);
    Bitmap->SetResampler(MakeResampler(TResamplerCode::Cosine));
    small.StretchDraw(small.BoundsRect(), *Bitmap);

    uint32_t grey[8][9];
    for (int y = 0; y < 8; ++y) {
        const TColor32* row = small.ScanLine(y);
        for (int x = 0; x < 9; ++x) {
            const TColor32 c = row[x];
            // The weights sum to 256, so the shift by 8 keeps white at 255.
            grey[y][x] = (RedComponent(c) * 61u + GreenComponent(c) * 174u + BlueComponent(c) * 21u) >> 8;
        }
    }
    uint64_t hash = 0;
    int bit = 63;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x, --bit)
            if (grey[y][x] < grey[y][x + 1])
                hash |= uint64_t(1) << bit;
    return TImageHash(hash);
}

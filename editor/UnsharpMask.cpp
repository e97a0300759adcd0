#include "UnsharpMask.h"

#include "GaussianBlur.h"
#include "TBitmap32.h"
#include "Clamping.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

void UnsharpMask(TBitmap32* Bitmap, double Amount, double Radius, uint8_t Threshold)
{
    if (!Bitmap || Bitmap->Empty())
        return;
    // NaN reads as the low limit.
    Amount = !(Amount >= 0.01) ? 0.01 : (Amount > 5 ? 5 : Amount);
    Radius = !(Radius >= 0.1) ? 0.1 : (Radius > 250 ? 250 : Radius);

    // Round(Amount x difference) for every difference -255..255, looked up per channel.
    std::array<int, 511> change;
    for (int diff = -255; diff <= 255; ++diff)
        change[size_t(diff + 255)] = RoundHalfEven(Amount * diff);

    // Each row is sharpened as soon as its blur is finished: no blurred copy of the picture.
    const int w = Bitmap->Width();
    const int t = Threshold;
    GaussianBlurRows(*Bitmap, Radius, [&](int y, const TColor32* b) {
        TColor32* p = Bitmap->ScanLine(y);
        for (int i = 0; i < w; ++i) {
            const TColor32 c = p[i];
            const int r = RedComponent(c), g = GreenComponent(c), bl = BlueComponent(c);
            int dr = change[size_t(r - RedComponent(b[i]) + 255)];
            int dg = change[size_t(g - GreenComponent(b[i]) + 255)];
            int db = change[size_t(bl - BlueComponent(b[i]) + 255)];
            if ((std::abs(dr) + std::abs(dg) + std::abs(db)) / 3 < t)
                continue;
            if (t > 0) {
                auto shrink = [t](int d) { return d > 0 ? std::max(d - t, 0) : std::min(d + t, 0); };
                dr = shrink(dr);
                dg = shrink(dg);
                db = shrink(db);
            }
            p[i] = Color32(uint8_t(ClampInt(r + dr, 0, 255)), uint8_t(ClampInt(g + dg, 0, 255)),
                           uint8_t(ClampInt(bl + db, 0, 255)), AlphaComponent(c));
        }
    });
    Bitmap->Changed();
}

#include "GaussianBlur.h"

#include "TBitmap32.h"

#include <cmath>

namespace {

constexpr int MAX_SIZE = 100;

// RoundClamp(0, 255, v) for a weighted sum: the weights are positive, so v is a number >= 0
// and only the top needs a limit (a hair above 255 can come from the weights' rounding).
inline TColor32 RoundedChannel(double v)
{
    constexpr double shift = 4503599627370496.0;  // 2^52: rounds halves to even
    return TColor32(((v < 255.0 ? v : 255.0) + shift) - shift);
}

TColor32 PackRounded(const double* sum)
{
    return (RoundedChannel(sum[3]) << 24) | (RoundedChannel(sum[2]) << 16) | (RoundedChannel(sum[1]) << 8) |
           RoundedChannel(sum[0]);
}

// Blurs one line of n pixels from src into dst (which may not overlap src). pad receives the
// line with Size mirrored samples on each side, so the inner loop needs no index tests.
void BlurLine(const TColor32* src, TColor32* dst, int n, const TGaussianKernel& kernel, std::vector<TColor32>& pad)
{
    const int size = kernel.Size;
    pad.resize(size_t(n) + 2 * size_t(size));
    for (int k = 0; k < n + 2 * size; ++k) {
        const int index = k - size;
        pad[size_t(k)] = src[index >= 0 && index < n ? index : MirrorIndex(0, n - 1, index)];
    }
    double w[2 * MAX_SIZE + 1];
    for (int j = -size; j <= size; ++j)
        w[j + size] = kernel.Weight(j);
    for (int i = 0; i < n; ++i) {
        // Sample i - j for j = -Size..Size, in that order (pad holds sample k at k + Size).
        double sum[4] = {0, 0, 0, 0};
        const TColor32* p = pad.data() + i + 2 * size;
        for (int t = 0; t <= 2 * size; ++t) {
            const TColor32 c = p[-t];
            const double wt = w[t];
            sum[0] += wt * double(c & 0xFF);
            sum[1] += wt * double((c >> 8) & 0xFF);
            sum[2] += wt * double((c >> 16) & 0xFF);
            sum[3] += wt * double(c >> 24);
        }
        dst[i] = PackRounded(sum);
    }
}

} // namespace

void MakeGaussianKernel(TGaussianKernel& Kernel, double Radius, double MaxData, double DataGranularity)
{
    Kernel.Weights.fill(0.0f);
    // No spread: the identity (every weight would otherwise be 0 / 0).
    if (!(Radius > 0)) {
        Kernel.Size = 1;
        Kernel.Weights[MAX_SIZE] = 1.0f;
        return;
    }
    double sum = 0;
    for (int j = -MAX_SIZE; j <= MAX_SIZE; ++j) {
        const double t = j / Radius;
        Kernel.Weights[size_t(j + MAX_SIZE)] = float(std::exp(-t * t / 2));
        sum += Kernel.Weights[size_t(j + MAX_SIZE)];
    }
    for (float& w : Kernel.Weights)
        w = float(w / sum);

    // Cut the tail that the data cannot show.
    const double delta = DataGranularity / (2 * MaxData);
    int size = MAX_SIZE;
    double total = 0;
    while (total < delta && size > 1) {
        total += 2.0 * Kernel.Weight(size);
        --size;
    }
    Kernel.Size = uint8_t(size);

    sum = 0;
    for (int j = -size; j <= size; ++j)
        sum += Kernel.Weight(j);
    for (int j = -size; j <= size; ++j)
        Kernel.Weights[size_t(j + MAX_SIZE)] = float(Kernel.Weight(j) / sum);
}

int MirrorIndex(int Low, int High, int Index)
{
    if (High <= Low)
        return Low;
    while (Index < Low || Index > High) {
        if (Index > High)
            Index = 2 * High - Index;
        else
            Index = 2 * Low - Index;
    }
    return Index;
}

void BlurRow(std::vector<TColor32>& Row, const TGaussianKernel& Kernel)
{
    if (Row.empty())
        return;
    std::vector<TColor32> result(Row.size());
    std::vector<TColor32> pad;
    BlurLine(Row.data(), result.data(), int(Row.size()), Kernel, pad);
    Row.swap(result);
}

void GaussianBlur(TBitmap32& Bitmap, double Radius)
{
    if (Bitmap.Empty())
        return;
    TGaussianKernel kernel;
    MakeGaussianKernel(kernel, Radius, 255, 1);
    const int width = Bitmap.Width();
    const int height = Bitmap.Height();
    const int size = kernel.Size;

    // The column pass runs row by row: output row y needs the row-blurred rows y - Size ..
    // y + Size (mirrored), kept in a ring of 2 Size + 1 rows. A row enters the ring (blurred
    // along itself) before the output overwrites it, and leaves it once no later output needs it.
    const int ringRows = 2 * size + 1;
    std::vector<TColor32> ring(size_t(ringRows) * size_t(width));
    std::vector<TColor32> pad;
    auto ringRow = [&](int y) { return ring.data() + size_t(y % ringRows) * size_t(width); };
    int loaded = 0;
    auto loadUpTo = [&](int last) {
        for (; loaded <= last && loaded < height; ++loaded)
            BlurLine(Bitmap.ScanLine(loaded), ringRow(loaded), width, kernel, pad);
    };

    double w[2 * MAX_SIZE + 1];
    for (int j = -size; j <= size; ++j)
        w[j + size] = kernel.Weight(j);
    std::vector<double> sum(size_t(width) * 4);
    for (int y = 0; y < height; ++y) {
        loadUpTo(y + size);
        std::fill(sum.begin(), sum.end(), 0.0);
        for (int j = -size; j <= size; ++j) {
            const TColor32* src = ringRow(MirrorIndex(0, height - 1, y - j));
            const double wt = w[j + size];
            double* s = sum.data();
            for (int x = 0; x < width; ++x, s += 4) {
                const TColor32 c = src[x];
                s[0] += wt * double(c & 0xFF);
                s[1] += wt * double((c >> 8) & 0xFF);
                s[2] += wt * double((c >> 16) & 0xFF);
                s[3] += wt * double(c >> 24);
            }
        }
        TColor32* out = Bitmap.ScanLine(y);
        for (int x = 0; x < width; ++x)
            out[x] = PackRounded(sum.data() + 4 * size_t(x));
    }
    Bitmap.Changed();
}

#include "GaussianBlur.h"

#include "TBitmap32.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

constexpr int MAX_SIZE = 100;

// RoundClamp(0, 255, v) for a weighted sum: the weights are positive, so v is a number >= 0
// and only the top needs a limit (a hair above 255 can come from the weights' rounding).
inline TColor32 RoundedChannel(double v)
{
    constexpr double shift = 4503599627370496.0; // 2^52: rounds halves to even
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

namespace {

// The column pass of rows [Y0, Y1) in place. Output row y needs the row-blurred rows y - Size ..
// y + Size (mirrored), kept in a ring of 2 Size + 1 rows; a row of the band enters the ring
// (blurred along itself) before the output overwrites it. Rows outside the band come from Halo
// (copies taken before any band started writing), so bands may run at the same time.
void BlurBand(TBitmap32& Bitmap, const TGaussianKernel& kernel, int Y0, int Y1, const std::vector<TColor32>& Halo,
              int HaloFirst)
{
    const int width = Bitmap.Width();
    const int height = Bitmap.Height();
    const int size = kernel.Size;
    const int ringRows = 2 * size + 1;
    std::vector<TColor32> ring(size_t(ringRows) * size_t(width));
    std::vector<TColor32> pad;
    auto ringRow = [&](int y) { return ring.data() + size_t(y % ringRows) * size_t(width); };
    auto source = [&](int y) -> const TColor32* {
        if (y >= Y0 && y < Y1)
            return Bitmap.ScanLine(y);
        return Halo.data() + size_t(y - HaloFirst) * size_t(width);
    };
    int loaded = std::max(Y0 - size, 0);
    auto loadUpTo = [&](int last) {
        for (; loaded <= last && loaded < height; ++loaded)
            BlurLine(source(loaded), ringRow(loaded), width, kernel, pad);
    };
    double w[2 * MAX_SIZE + 1];
    for (int j = -size; j <= size; ++j)
        w[j + size] = kernel.Weight(j);
    std::vector<double> sum(size_t(width) * 4);
    for (int y = Y0; y < Y1; ++y) {
        loadUpTo(y + size);
        std::fill(sum.begin(), sum.end(), 0.0);
        for (int j = -size; j <= size; ++j) {
            const TColor32* src = ringRow(MirrorIndex(0, height - 1, y - j));
            const double wt = w[j + size];
            double* sm = sum.data();
            for (int x = 0; x < width; ++x, sm += 4) {
                const TColor32 c = src[x];
                sm[0] += wt * double(c & 0xFF);
                sm[1] += wt * double((c >> 8) & 0xFF);
                sm[2] += wt * double((c >> 16) & 0xFF);
                sm[3] += wt * double(c >> 24);
            }
        }
        TColor32* out = Bitmap.ScanLine(y);
        for (int x = 0; x < width; ++x)
            out[x] = PackRounded(sum.data() + 4 * size_t(x));
    }
}

} // namespace

void GaussianBlur(TBitmap32& Bitmap, double Radius)
{
    if (Bitmap.Empty())
        return;
    TGaussianKernel kernel;
    MakeGaussianKernel(kernel, Radius, 255, 1);
    const int width = Bitmap.Width();
    const int height = Bitmap.Height();
    const int size = kernel.Size;
    // Large pictures are blurred in bands on several threads; each band gives the same pixels
    // as one pass over the whole picture would.
    const int64_t pixels = int64_t(width) * height;
    int bands = pixels < (int64_t(1) << 20) ? 1 : int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    bands = std::max(1, std::min(bands, height / std::max(4 * size, 16)));
    struct TBand {
        int Y0, Y1, HaloFirst;
        std::vector<TColor32> Halo;
    };
    std::vector<TBand> list;
    list.resize(size_t(bands));
    for (int b = 0; b < bands; ++b) {
        TBand& band = list[size_t(b)];
        band.Y0 = int(int64_t(height) * b / bands);
        band.Y1 = int(int64_t(height) * (b + 1) / bands);
        // The rows around the band that its neighbours will overwrite, copied now.
        band.HaloFirst = std::max(band.Y0 - size, 0);
        const int last = std::min(band.Y1 + size, height);
        band.Halo.resize(size_t(last - band.HaloFirst) * size_t(width));
        for (int y = band.HaloFirst; y < last; ++y)
            if (y < band.Y0 || y >= band.Y1)
                std::copy_n(Bitmap.ScanLine(y), width, band.Halo.data() + size_t(y - band.HaloFirst) * size_t(width));
    }
    if (bands == 1) {
        BlurBand(Bitmap, kernel, 0, height, list[0].Halo, list[0].HaloFirst);
    } else {
        std::vector<std::thread> threads;
        for (int b = 1; b < bands; ++b)
            threads.emplace_back([&, b] {
                const TBand& band = list[size_t(b)];
                BlurBand(Bitmap, kernel, band.Y0, band.Y1, band.Halo, band.HaloFirst);
            });
        BlurBand(Bitmap, kernel, list[0].Y0, list[0].Y1, list[0].Halo, list[0].HaloFirst);
        for (std::thread& t : threads)
            t.join();
    }
    Bitmap.Changed();
}

#include "ChannelHistogram.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int GRAPH_SIZE = 256;

// The picture's logarithm is to the base 2.71828, a hair off e.
double GraphLog(double x)
{
    static const double lnBase = std::log(2.71828);
    return std::log(x) / lnBase;
}

} // namespace

TgmGimpHistogram::TgmGimpHistogram() : Graph(GRAPH_SIZE, GRAPH_SIZE) {}

void TgmGimpHistogram::Calculate(const TBitmap32& Bitmap)
{
    // Integer counting is exact and quick; the rows hold the counts as doubles.
    std::array<std::array<uint64_t, 256>, 4> counts{};
    if (!Bitmap.Empty()) {
        const size_t n = size_t(Bitmap.Width()) * size_t(Bitmap.Height());
        const TColor32* p = Bitmap.Bits();
        for (size_t i = 0; i < n; ++i) {
            const uint8_t r = RedComponent(p[i]);
            const uint8_t g = GreenComponent(p[i]);
            const uint8_t b = BlueComponent(p[i]);
            ++counts[1][r];
            ++counts[2][g];
            ++counts[3][b];
            ++counts[0][std::max({r, g, b})];
        }
    }
    Counts_.assign(4, {});
    for (size_t c = 0; c < 4; ++c)
        for (size_t i = 0; i < 256; ++i)
            Counts_[c][i] = double(counts[c][i]);
}

double TgmGimpHistogram::GetValue(int Channel, int Bin) const
{
    if (Channel < 0 || Channel >= ChannelCount() || Bin < 0 || Bin > 255)
        return 0.0;
    return Counts_[size_t(Channel)][size_t(Bin)];
}

double TgmGimpHistogram::GetCount(int Channel, int Start, int End) const
{
    if (Counts_.empty())
        return 0.0;
    Start = std::clamp(Start, 0, 255);
    End = std::clamp(End, 0, 255);
    if (Start > End)
        return 0.0;
    if (Channel == 5)
        return GetCount(1, Start, End) + GetCount(2, Start, End) + GetCount(3, Start, End);
    if (Channel < 0 || Channel >= ChannelCount())
        return 0.0;
    double sum = 0.0;
    for (int i = Start; i <= End; ++i)
        sum += Counts_[size_t(Channel)][size_t(i)];
    return sum;
}

double TgmGimpHistogram::GetMaximum(int Channel) const
{
    if (Channel < 0 || Channel > 3 || Channel >= ChannelCount())
        return 0.0;
    const auto& row = Counts_[size_t(Channel)];
    return *std::max_element(row.begin(), row.end());
}

void TgmGimpHistogram::Draw(int Channel)
{
    Graph.SetSize(GRAPH_SIZE, GRAPH_SIZE);
    Graph.BeginUpdate();
    Graph.Clear(BackColor);
    const int w = Graph.Width();
    const int h = Graph.Height();
    const bool logarithmic = ScaleType == 1;

    const double maximum = GetMaximum(Channel);
    double m = maximum;
    if (logarithmic)
        m = maximum > 0 ? GraphLog(maximum) : 1.0;
    const double top = std::nearbyint(m);

    // A top of 0 (no counts, or a logarithmic channel whose largest count is 1) has no bar
    // taller than 0: every bar would be 0 / 0, so the picture stays empty.
    if (top > 0) {
        for (int x = 0; x < w; ++x) {
            const int first = int(int64_t(x) * 256 / w);
            const int last = std::max(first + 1, int(int64_t(x + 1) * 256 / w));
            double binMax = 0.0;
            for (int bin = first; bin < last && bin < 256; ++bin)
                binMax = std::max(binMax, GetValue(Channel, bin));
            if (binMax <= 0)
                continue;
            const double height = logarithmic ? GraphLog(binMax) * (h - 1) / top : (h - 1) * binMax / top;
            // Rounding the logarithmic top down can make a bar a little taller than the picture.
            const int bar = int(std::min<double>(h, std::nearbyint(height)));
            if (bar > 0)
                Graph.VertLineS(x, h - bar, h - 1, BarColor);
        }
    }
    Graph.EndUpdate();
}

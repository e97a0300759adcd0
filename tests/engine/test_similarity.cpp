// Find-similar's stems, percentages and order.
#include "vdImageItem.h"
#include "vdSimilarity.h"

#include <gtest/gtest.h>

// Each row pairs an input name with the stem NameStem must return. SCOPED_TRACE tags any failure
// with that input. The rows cover a folder path, a name without an extension, and names with
// brackets or a plus sign.
TEST(Similarity, NameStems)
{
    const struct {
        const char* Name;
        const char* Stem;
    } cases[] = {
        {"IMG_1234.JPG", "IMG.1234"},
        {"holiday_2016_01.jpg", "holiday."},
        {"2016-05-01 12.30.45.jpg", "2016.05.01.12.30.45"},
        {"cat.png", "cat"},
        {"a+b (1).jpg", "a+b.(1)"},
        {"[x].png", "[x]"},
        {"__summer-beach 042.png", "summer.beach."},
        {"/some/folder/Portrait.of.me.jpeg", "Portrait.of.me"},
        {"noext", "noext"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(NameStem(QString::fromUtf8(c.Name)), QString::fromUtf8(c.Stem));
    }
}

TEST(Similarity, PercentRoundsHalvesToEven)
{
    EXPECT_EQ(SimilarityPercent(0x1234, 0x1234), 100);
    // The percentage counts matching bits out of 64. -1 has every bit set, so against 0 no bit
    // matches and the result is 0. One differing bit gives 63/64.
    EXPECT_EQ(SimilarityPercent(0, -1), 0);
    EXPECT_EQ(SimilarityPercent(0, 1), 98);                  // 98.4375
    EXPECT_EQ(SimilarityPercent(0, 0xFF), 88);               // 87.5 -> 88 (even)
    EXPECT_EQ(SimilarityPercent(0, 0xFFFFFFFFFFFFFFLL), 12); // 56 bits: 12.5 -> 12
    EXPECT_EQ(SimilarityPercent(0, 0xFFFFFFFFFFLL), 38);     // 40 bits: 37.5 -> 38
}

// b sorts first on its higher key. a and c tie at 90, so the higher ImageID 3 comes before 1.
TEST(Similarity, HigherPercentFirstThenHigherImageID)
{
    TImageItem a, b, c;
    a.SortKey = 90, a.ImageID = 1;
    b.SortKey = 100, b.ImageID = 2;
    c.SortKey = 90, c.ImageID = 3;
    std::vector<TImageItem*> v{&a, &b, &c};
    std::sort(v.begin(), v.end(), CompareBySimilarity);
    EXPECT_EQ(v, (std::vector<TImageItem*>{&b, &c, &a}));
}

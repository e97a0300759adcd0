#include "TBitmap32.h"
#include "vdImageItem.h"
#include "vdMemoryCache.h"

#include <gtest/gtest.h>

namespace {

// A bitmap of exactly `bytes` bytes (bytes / 4 pixels in one row).
TBitmap32 Bitmap(int64_t bytes, TColor32 fill)
{
    TBitmap32 b(int(bytes / 4 / 1000), 1000);
    b.Clear(fill);
    return b;
}

} // namespace

TEST(TMemoryCache, EvictsLeastRecentlyUsedByBytes)
{
    TMemoryCache cache(10'000'000);
    TImageItem a, b, c, d;
    const TBitmap32 four = Bitmap(4'000'000, clWhite32);
    ASSERT_TRUE(cache.Add(&a, &four));
    ASSERT_TRUE(cache.Add(&b, &four));
    EXPECT_EQ(cache.UsedBytes, 8'000'000);
    // A hit on the oldest makes it the newest: the next addition evicts b instead.
    TBitmap32* got = nullptr;
    ASSERT_TRUE(cache.Get(&a, got));
    EXPECT_EQ(got, cache.Items.front()->Bitmap.get());
    ASSERT_TRUE(cache.Add(&c, &four));
    EXPECT_NE(cache.Find(&a), nullptr);
    EXPECT_EQ(cache.Find(&b), nullptr);
    EXPECT_EQ(cache.Items.front()->Item, &c);
    EXPECT_EQ(cache.UsedBytes, 8'000'000);
    EXPECT_FALSE(cache.Get(&b, got));
    EXPECT_EQ(got, nullptr);
    // Larger than the limit: the cache is emptied and the image kept alone.
    const TBitmap32 huge = Bitmap(12'000'000, clBlack32);
    ASSERT_TRUE(cache.Add(&d, &huge));
    ASSERT_EQ(cache.Items.size(), 1u);
    EXPECT_EQ(cache.UsedBytes, 12'000'000);
}

TEST(TMemoryCache, AddCopiesAndRefusesDuplicatesAndNulls)
{
    TMemoryCache cache(1'000'000);
    TImageItem a;
    TBitmap32 first(10, 10);
    first.Clear(0xFF112233);
    ASSERT_TRUE(cache.Add(&a, &first));
    first.Clear(0xFF445566); // the cache holds its own copy
    TBitmap32 second(20, 20);
    EXPECT_FALSE(cache.Add(&a, &second));
    EXPECT_FALSE(cache.Add(nullptr, &second));
    EXPECT_FALSE(cache.Add(&a, nullptr));
    TBitmap32* got = nullptr;
    ASSERT_TRUE(cache.Get(&a, got));
    EXPECT_EQ(got->Width(), 10);
    EXPECT_EQ(got->Pixel(3, 3), 0xFF112233u);
}

TEST(TMemoryCache, RemoveAndClearKeepTheByteCount)
{
    TMemoryCache cache(int64_t(4096) * 1048576); // limits above 2 GiB hold
    TImageItem a, b;
    TBitmap32 bm(100, 100);
    ASSERT_TRUE(cache.Add(&a, &bm));
    ASSERT_TRUE(cache.Add(&b, &bm));
    EXPECT_TRUE(cache.Remove(&a));
    EXPECT_FALSE(cache.Remove(&a));
    EXPECT_EQ(cache.UsedBytes, 40'000);
    cache.Clear();
    EXPECT_EQ(cache.UsedBytes, 0);
    EXPECT_TRUE(cache.Items.empty());
}

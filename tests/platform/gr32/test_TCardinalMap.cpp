#include "TCardinalMap.h"

#include <gtest/gtest.h>

TEST(TCardinalMap, SizeValuesAndCheckedAccess)
{
    TCardinalMap m;
    EXPECT_TRUE(m.Empty());
    m.SetSize(3, 2);
    EXPECT_EQ(m.Width(), 3);
    EXPECT_EQ(m.Height(), 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(m.Value(x, y), 0u);
    m.SetValue(2, 1, 0xDEADBEEFu);
    *m.ValPtr(0, 1) = 7;
    EXPECT_EQ(m.ScanLine(1)[2], 0xDEADBEEFu);
    EXPECT_EQ(m.Bits()[3], 7u); // rows are contiguous, Width values each
    EXPECT_EQ(m.ValueS(3, 0), 0u);
    EXPECT_EQ(m.ValueS(-1, 0), 0u);
    m.SetValueS(3, 1, 1); // outside: ignored
    m.SetValueS(0, 2, 1);
    EXPECT_EQ(m.Value(0, 1), 7u);

    m.Clear(5);
    EXPECT_EQ(m.Value(1, 1), 5u);
    m.SetSize(3, 2); // same size still zeroes: a decoder starts from a clean map
    EXPECT_EQ(m.Value(1, 1), 0u);
    m.SetSize(0, 4);
    EXPECT_TRUE(m.Empty());
    EXPECT_EQ(m.Width(), 0);
}

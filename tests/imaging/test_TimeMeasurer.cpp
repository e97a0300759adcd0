// The stopwatch and its smoothed average.
#include "TimeMeasurer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

TEST(Stopwatch, MeasuresAndSmooths)
{
    TTimeMeasure m;
    InitTimeMeasure(m);
    EXPECT_EQ(m.Frequency, 1000000000);
    EXPECT_GE(m.Overhead, 0);
    StartTimeMeasure(m);
    ::usleep(20000);
    const int first = StopTimeMeasure(m);
    EXPECT_GE(first, 19);
    EXPECT_EQ(first, int(std::nearbyint(m.Ms)));
    EXPECT_NEAR(m.Smoothed, 0.05f * m.Ms, 1e-3);
    // A second stop measures again from the same start.
    ::usleep(5000);
    const float before = m.Ms;
    StopTimeMeasure(m);
    EXPECT_GT(m.Ms, before);
    EXPECT_NEAR(m.Smoothed, 0.95f * 0.05f * before + 0.05f * m.Ms, 1e-3);
}

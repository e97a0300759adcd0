#include "TimeMeasurer.h"

#include <cmath>
#include <ctime>

namespace {

// Nanoseconds of the monotonic clock.
int64_t ReadCounter()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

} // namespace

void InitTimeMeasure(TTimeMeasure& M)
{
    M.Frequency = 1000000000;
    M.Start = ReadCounter();
    M.Stop = ReadCounter();
    M.Overhead = M.Stop - M.Start;
}

void StartTimeMeasure(TTimeMeasure& M) { M.Start = ReadCounter(); }

int StopTimeMeasure(TTimeMeasure& M)
{
    M.Stop = ReadCounter();
    // An uninitialised record has no frequency: report 0 instead of dividing by it.
    M.Ms = M.Frequency > 0 ? float(M.Stop - M.Start - M.Overhead) / float(M.Frequency) * 1000.0f : 0.0f;
    M.MsRounded = int(std::nearbyint(M.Ms));
    M.Smoothed = (1.0f - TimeMeasureSmoothing) * M.Smoothed + TimeMeasureSmoothing * M.Ms;
    return M.MsRounded;
}

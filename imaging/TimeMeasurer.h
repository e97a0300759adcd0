// TTimeMeasure: a stopwatch over the monotonic high-resolution clock, with a smoothed average
// of the measured times. Used on the GUI thread only.
#pragma once
#include <cstdint>

struct TTimeMeasure {
    int64_t Start = 0; // counter ticks
    int64_t Stop = 0;
    int64_t Frequency = 0; // ticks per second
    int64_t Overhead = 0;  // cost of one counter reading, in ticks
    int MsRounded = 0;
    float Ms = 0;
    float Smoothed = 0;
};

// Weight of the newest measurement in TTimeMeasure::Smoothed.
constexpr float TimeMeasureSmoothing = 0.05f;

// Reads the counter frequency and the overhead of one reading.
void InitTimeMeasure(TTimeMeasure& M);
void StartTimeMeasure(TTimeMeasure& M);
// Milliseconds since the last start (rounded, ties to even); also updates Ms and Smoothed.
int StopTimeMeasure(TTimeMeasure& M);

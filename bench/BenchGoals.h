#pragma once

#include <QtGlobal>

#include <cstdio>

// The goals the benchmarks hold their figures against. They depend on the machine and on how busy
// it is, so they are reported, never asserted by a test.

// The longest the window may go without handling events during a long command (an import, a
// validation pass, a serial burst): the operator feels a stall after a tenth of a second. The
// commands yield every 10 ms of work; what remains is a single append that makes Qt grow the
// buffer's storage, which copies it when the heap is fragmented (a few tens of milliseconds for
// a 50 MB buffer).
constexpr qint64 largestEventGapGoalMs = 100;

// How much more a long command may need at its peak than what the buffer keeps afterwards and a
// long-layout import's text held aside: a block of input and the lines made of it, and room for
// the allocator.
constexpr qint64 peakBeyondKeptGoalBytes = 16 << 20;

// Upload of a count's ready rows, their bay reports printed, may take at most this many times as
// long as Validate of as many scan lines, which looks up every line's item and bay.
constexpr double uploadToValidateGoal = 1.5;

// Prints a figure beside its goal, a figure below which meets it.
inline void reportAgainstGoal(const char* figure, qint64 value, qint64 goal, const char* unit)
{
    std::printf("  %s: %lld %s, goal below %lld %s: %s\n", figure, static_cast<long long>(value),
                unit, static_cast<long long>(goal), unit, value < goal ? "met" : "MISSED");
}

// Prints a ratio beside its goal, a ratio at most which meets it.
inline void reportRatioAgainstGoal(const char* figure, double ratio, double goal)
{
    std::printf("  %s: %.2f, goal at most %.2f: %s\n", figure, ratio, goal,
                ratio <= goal ? "met" : "MISSED");
}

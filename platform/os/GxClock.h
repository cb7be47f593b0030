// The monotonic clock in microseconds and an absolute sleep on it. Absolute: a sleep that is
// interrupted or starts late still ends at the same moment, so frame boundaries do not drift.
#pragma once

#include <cstdint>

// Microseconds of the monotonic clock, offset by one so that it never reads 0.
uint64_t GxMonotonicMicros();

// Microseconds of processor time the calling thread has used (its own work, page faults
// included): unlike the clock on the wall, it does not grow while other programs have the cores.
uint64_t GxThreadCpuMicros();

// Sleeps until GxMonotonicMicros() reads at least wakeAt; a time not in the future only yields.
void GxSleepUntilMonotonicMicros(uint64_t wakeAt);

/*
 * Reads the monotonic and per-thread CPU clocks as microseconds, and sleeps until an absolute
 * monotonic deadline given in the same offset reading that GxMonotonicMicros returns.
 */
#include "platform/os/GxClock.h"

#include <cerrno>
#include <ctime>

#include <sched.h>

uint64_t GxMonotonicMicros()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The +1 keeps a reading of 0 impossible: 5 s and 250 ns read 5000001.
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u + 1u;
}

uint64_t GxThreadCpuMicros()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

void GxSleepUntilMonotonicMicros(uint64_t wakeAt)
{
    if (wakeAt <= GxMonotonicMicros()) {
        sched_yield();
        return;
    }
    // Takes the +1 offset back off so the deadline matches the raw clock: a wakeAt of 2000001
    // becomes 2.000000 s.
    const uint64_t t = wakeAt - 1u;
    timespec ts;
    ts.tv_sec = static_cast<time_t>(t / 1000000u);
    ts.tv_nsec = static_cast<long>((t % 1000000u) * 1000u);
    // A signal ends the sleep early; the same deadline is simply asked again.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

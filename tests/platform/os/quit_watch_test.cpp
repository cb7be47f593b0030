// The quit watchdog's decision on a clock of the test's own: a quit the main thread answers in
// time (the loop comes round, the shutdown goes from stage to stage, the close is read) goes on
// its way; one it leaves unanswered for a second ends the program, after a kept write under way
// or the wait for it, and never earlier.
#include <gtest/gtest.h>

#include "platform/os/GxTermination.h"

namespace {

using Verdict = GxQuitWatch::Verdict;
using Reason = GxQuitWatch::Reason;

constexpr uint64_t kMs = 1000;

// The main thread as the watchdog sees it, and the watchdog's looks at given times.
struct Program
{
    GxQuitWatch::Look state{1, 0, 0, false, false};
    bool closeUnread = false;
    int closeLooks = 0;
    GxQuitWatch watch{[this] {
        ++closeLooks;
        return closeUnread;
    }};

    Verdict LookAt(uint64_t ms)
    {
        state.now = 1 + ms * kMs;
        return watch.Decide(state);
    }
    void ComeRound()
    {
        ++state.turns;
        ++state.steps;
    }
};

TEST(QuitWatch, ASignalTheMainThreadAnswersStepByStepGoesOnItsWay)
{
    Program p;
    EXPECT_EQ(p.LookAt(0), Verdict::GoOn);
    p.state.signalled = true;
    // The loop takes it, the last frame ends and the shutdown goes from stage to stage, each
    // within the second: a slow quit on a busy machine is not cut.
    for (uint64_t ms = 50; ms <= 5000; ms += 50) {
        if (ms % 900 == 0) ++p.state.steps;
        ASSERT_EQ(p.LookAt(ms), Verdict::GoOn) << ms;
    }
    EXPECT_EQ(p.watch.GetReason(), Reason::None);
    // Then it stands still: a second after its last step (at 4500 ms), not before.
    EXPECT_EQ(p.LookAt(5450), Verdict::GoOn);
    EXPECT_EQ(p.LookAt(5500), Verdict::Ending);
    EXPECT_EQ(p.LookAt(5505), Verdict::End);
    EXPECT_EQ(p.watch.GetReason(), Reason::Signal);
}

TEST(QuitWatch, ASignalWhileTheMainThreadStandsStillEndsTheProgramASecondAfterIt)
{
    Program p;
    EXPECT_EQ(p.LookAt(0), Verdict::GoOn);
    p.ComeRound();
    EXPECT_EQ(p.LookAt(50), Verdict::GoOn);
    // The frame begun at 50 ms decodes for seconds; the signal is seen at 300 ms.
    p.state.signalled = true;
    EXPECT_EQ(p.LookAt(300), Verdict::GoOn);
    EXPECT_EQ(p.LookAt(1250), Verdict::GoOn) << "its second is not over";
    EXPECT_EQ(p.LookAt(1300), Verdict::Ending);
    EXPECT_EQ(p.watch.GetReason(), Reason::Signal);
    EXPECT_EQ(p.LookAt(1305), Verdict::End) << "no kept write to wait for";
}

TEST(QuitWatch, TheEndLetsAKeptWriteThatAdvancesFinishAndCutsOneThatStandsStill)
{
    const uint64_t waitMs = kGxQuitWriteWaitMicros / kMs;
    for (const bool writeEnds : {true, false}) {
        SCOPED_TRACE(writeEnds ? "the write ends" : "the write runs on");
        Program p;
        p.state.signalled = true;
        EXPECT_EQ(p.LookAt(0), Verdict::GoOn);
        p.state.writing = true;
        EXPECT_EQ(p.LookAt(1000), Verdict::Ending);
        EXPECT_EQ(p.LookAt(1005), Verdict::Ending);
        // Its pieces go to the disk one by one: however long it takes, it is waited for.
        for (uint64_t ms = 1000 + waitMs / 2; ms <= 1000 + 6 * waitMs; ms += waitMs / 2) {
            ++p.state.steps;
            ASSERT_EQ(p.LookAt(ms), Verdict::Ending) << ms;
        }
        const uint64_t lastStep = 1000 + 6 * waitMs;
        EXPECT_EQ(p.LookAt(lastStep + waitMs - 5), Verdict::Ending);
        if (writeEnds) {
            p.state.writing = false;
            EXPECT_EQ(p.LookAt(lastStep + waitMs - 1), Verdict::End);
        } else {
            EXPECT_EQ(p.LookAt(lastStep + waitMs), Verdict::End) << "a write that stands still is cut";
        }
    }
}

TEST(QuitWatch, AnUnreadCloseWaitsForASaveThatGoesStepByStepAsASignalDoes)
{
    const uint64_t lookAfterMs = kGxQuitCloseLookMicros / kMs;
    for (const bool signal : {false, true}) {
        SCOPED_TRACE(signal ? "SIGTERM" : "the window's close");
        Program p;
        EXPECT_EQ(p.LookAt(0), Verdict::GoOn);
        p.ComeRound();
        EXPECT_EQ(p.LookAt(50), Verdict::GoOn);
        // A save of seconds begins at 50 ms, made and written in steps; the quit comes at 100 ms.
        p.closeUnread = !signal;
        p.state.signalled = signal;
        for (uint64_t ms = 100 + lookAfterMs; ms <= 6000; ms += 50) {
            if (ms % 800 == 0) ++p.state.steps;
            ASSERT_EQ(p.LookAt(ms), Verdict::GoOn) << ms;
        }
        EXPECT_EQ(p.watch.GetReason(), Reason::None);
        // Then it stands still (its last step at 5600 ms): a second after, the program ends.
        EXPECT_EQ(p.LookAt(6550), Verdict::GoOn);
        EXPECT_EQ(p.LookAt(6600), Verdict::Ending);
        EXPECT_EQ(p.watch.GetReason(), signal ? Reason::Signal : Reason::Close);
    }
}

TEST(QuitWatch, TheCloseIsLookedAtOnlyWhileTheLoopDoesNotComeRound)
{
    Program p;
    p.closeUnread = true;  // never read: only the looks' count tells
    for (uint64_t ms = 0; ms <= 3000; ms += 50) {
        p.ComeRound();
        ASSERT_EQ(p.LookAt(ms), Verdict::GoOn);
    }
    EXPECT_EQ(p.closeLooks, 0) << "a loop that comes round reads every close itself";
    // The loop stands still from 3000 ms: looked at once it has not come round for a while.
    const uint64_t lookAfterMs = kGxQuitCloseLookMicros / kMs;
    EXPECT_EQ(p.LookAt(3000 + lookAfterMs - 50), Verdict::GoOn);
    EXPECT_EQ(p.closeLooks, 0);
    EXPECT_EQ(p.LookAt(3000 + lookAfterMs), Verdict::GoOn);
    EXPECT_EQ(p.closeLooks, 1);
}

TEST(QuitWatch, ACloseLeftUnreadForASecondEndsTheProgramAndOneReadInTimeDoesNot)
{
    const uint64_t lookAfterMs = kGxQuitCloseLookMicros / kMs;
    {
        SCOPED_TRACE("read in time");
        Program p;
        EXPECT_EQ(p.LookAt(0), Verdict::GoOn);
        // A frame of 950 ms; the close comes at 200 ms and is read when the loop comes round.
        p.closeUnread = true;
        for (uint64_t ms = 200; ms <= 950; ms += 50) ASSERT_EQ(p.LookAt(ms), Verdict::GoOn) << ms;
        p.ComeRound();
        p.closeUnread = false;
        EXPECT_EQ(p.LookAt(1000), Verdict::GoOn);
        // The next frame stands still too: a new close ages from its own sighting.
        p.closeUnread = true;
        EXPECT_EQ(p.LookAt(1000 + lookAfterMs), Verdict::GoOn);
        EXPECT_EQ(p.LookAt(2000 + lookAfterMs - 50), Verdict::GoOn);
        EXPECT_EQ(p.LookAt(2000 + lookAfterMs), Verdict::Ending);
        EXPECT_EQ(p.watch.GetReason(), Reason::Close);
        EXPECT_EQ(p.LookAt(2000 + lookAfterMs + 5), Verdict::End);
    }
    {
        SCOPED_TRACE("the window stood still");
        // The program had no time at all for five seconds (stopped, or a machine busy with
        // others), and the close came meanwhile: first seen at 5000 ms, read at 5050 ms. The
        // length of the stillness decides nothing.
        Program p;
        EXPECT_EQ(p.LookAt(0), Verdict::GoOn);
        p.closeUnread = true;
        EXPECT_EQ(p.LookAt(5000), Verdict::GoOn);
        p.ComeRound();
        p.closeUnread = false;
        EXPECT_EQ(p.LookAt(5050), Verdict::GoOn);
        for (uint64_t ms = 5100; ms <= 8000; ms += 50) {
            p.ComeRound();
            ASSERT_EQ(p.LookAt(ms), Verdict::GoOn) << ms;
        }
        EXPECT_EQ(p.watch.GetReason(), Reason::None);
    }
}

}  // namespace

// The frame's work as a statement sees it: its own bound, checked at the charge that passes it,
// work that other bounds keep (a picture's decode) counted for the frame alone, and a long
// frame's charges looking at the window's close.
#include <gtest/gtest.h>

#include <thread>

#include "core/GxBounds.h"
#include "core/GxWork.h"
#include "platform/os/GxTermination.h"

// A namespace of its own: the unity build batches this file with others.
namespace work_statement_test {

TEST(WorkStatement, TheChargeThatPassesTheStatementsBoundCutsItUntilTheNextStatement)
{
    {
        const GxWorkStatement statement;
        // Up to the bound every charge is taken, in steps of any size.
        EXPECT_TRUE(GxChargeWork(kGxBoundStatementWork / 2));
        EXPECT_TRUE(GxChargeWork(kGxBoundStatementWork / 2 - 1));
        EXPECT_FALSE(GxIsWorkAbandoned());
        EXPECT_TRUE(GxChargeWork(1));
        // The next unit passes it.
        EXPECT_FALSE(GxChargeWork(1));
        EXPECT_TRUE(GxIsWorkAbandoned());
        EXPECT_EQ(GxGetWorkCut(), GxWorkCut::Statement);
        EXPECT_GT(GxGetStatementWork(), kGxBoundStatementWork);
        EXPECT_FALSE(GxChargeWork(1)) << "every later charge of the statement is refused";
    }
    {
        const GxWorkStatement statement;
        EXPECT_FALSE(GxIsWorkAbandoned()) << "the next statement starts afresh";
        EXPECT_EQ(GxGetWorkCut(), GxWorkCut::None);
        EXPECT_TRUE(GxChargeWork(kGxBoundStatementWork));
    }
    // Outside a statement nothing is cut, however much work.
    EXPECT_TRUE(GxChargeWork(4 * kGxBoundStatementWork));
}

TEST(WorkStatement, WorkThatItsOwnBoundsKeepCountsForTheFrameButNotTheStatement)
{
    const GxWorkStatement statement;
    const uint64_t before = GxGetWork();
    EXPECT_TRUE(GxChargeFrameWork(3 * kGxBoundStatementWork));
    EXPECT_EQ(GxGetWork() - before, 3 * kGxBoundStatementWork) << "the frame's work counts it";
    EXPECT_FALSE(GxIsWorkAbandoned());
    EXPECT_TRUE(GxChargeWork(kGxBoundStatementWork - 1));
    EXPECT_FALSE(GxIsWorkAbandoned());
    EXPECT_FALSE(GxChargeWork(2));
    EXPECT_EQ(GxGetWorkCut(), GxWorkCut::Statement);
}

int g_Looks = 0;
bool ClosedWindow()
{
    ++g_Looks;
    return true;
}

// A frame that has run its time looks at the window's close at its charges; a close there is the
// program's end, as SIGTERM is: the running statement is abandoned as for a quit.
TEST(WorkStatement, ALongFramesChargesTurnTheWindowsCloseIntoTheProgramsEnd)
{
    g_Looks = 0;
    GxSetWorkCloseLook(&ClosedWindow);
    GxWorkBeginFrame(0);
    {
        const GxWorkStatement statement;
        bool charged = true;
        for (int i = 0; i < 4 && charged; ++i) charged = GxChargeWork(kGxBoundScriptWorkQuitCheck);
        EXPECT_FALSE(charged);
        EXPECT_GE(g_Looks, 1);
        EXPECT_TRUE(GxIsTerminationRequested());
        EXPECT_EQ(GxGetWorkCut(), GxWorkCut::Quit);
    }
    GxSetWorkCloseLook(nullptr);
    GxClearTerminationRequest();
    // Another thread's charges never look: only the main loop's thread reads the window.
    g_Looks = 0;
    GxSetWorkCloseLook(&ClosedWindow);
    std::thread other([] {
        for (int i = 0; i < 4; ++i) GxChargeWork(kGxBoundScriptWorkQuitCheck);
    });
    other.join();
    EXPECT_EQ(g_Looks, 0);
    EXPECT_FALSE(GxIsTerminationRequested());
    GxSetWorkCloseLook(nullptr);
}

// A close read at a frame's start came while the frame before ran: that frame's length decides.
TEST(WorkStatement, AFrameIsLongFromItsTimeOnAndInTheFrameAfterIt)
{
    GxWorkBeginFrame(UINT64_MAX);
    GxWorkBeginFrame(UINT64_MAX);
    EXPECT_FALSE(GxWorkIsFrameLong());
    GxWorkBeginFrame(0);
    EXPECT_TRUE(GxWorkIsFrameLong()) << "its time has come";
    GxWorkBeginFrame(UINT64_MAX);
    EXPECT_TRUE(GxWorkIsFrameLong()) << "the frame before ran its time";
    GxWorkBeginFrame(UINT64_MAX);
    EXPECT_FALSE(GxWorkIsFrameLong());
}

}  // namespace work_statement_test

// The frame's work as a statement sees it: its own bound, checked at the charge that passes it,
// and work that other bounds keep (a picture's decode) counted for the frame alone.
#include <gtest/gtest.h>

#include <algorithm>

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

// One picture at the picture bounds is what a statement may charge to the frame alone: the
// largest picture allowed is shown, while many pictures (a stand block of hundreds of parts)
// count against the statement's bound like any work, whatever the size of each.
TEST(WorkStatement, TheFramesCreditOfAStatementIsOnePictureAtItsBounds)
{
    const uint64_t largestPicture =
        kGxBoundPictureDecodedBytes / 4 * kGxWorkPerPixelDecoded + 2 * (kGxBoundPictureFileBytes / 8);
    EXPECT_GE(kGxBoundStatementFrameWorkCredit, largestPicture) << "the largest picture allowed is shown";
    EXPECT_GT(kGxBoundStatementFrameWorkCredit, kGxBoundStatementWork);
    struct Case
    {
        const char* what;
        uint64_t piece;  // the frame work charged at a time, up to the credit
    };
    for (const Case c : {Case{"one piece", kGxBoundStatementFrameWorkCredit},
                         Case{"pieces of a 1024 x 1024 picture", 1024 * 1024 * kGxWorkPerPixelDecoded}}) {
        SCOPED_TRACE(c.what);
        {
            const GxWorkStatement statement;
            for (uint64_t credited = 0; credited < kGxBoundStatementFrameWorkCredit; credited += c.piece)
                ASSERT_TRUE(GxChargeFrameWork(std::min(c.piece, kGxBoundStatementFrameWorkCredit - credited)));
            EXPECT_EQ(GxGetStatementWork(), 0u) << "within the credit nothing counts against the bound";
            // Past it the frame's work is the statement's: its bound, then the charge that passes.
            EXPECT_TRUE(GxChargeFrameWork(kGxBoundStatementWork));
            EXPECT_EQ(GxGetStatementWork(), kGxBoundStatementWork);
            EXPECT_FALSE(GxIsWorkAbandoned());
            EXPECT_FALSE(GxChargeFrameWork(1));
            EXPECT_EQ(GxGetWorkCut(), GxWorkCut::Statement);
        }
        // The credit is each statement's own.
        const GxWorkStatement next;
        EXPECT_TRUE(GxChargeFrameWork(kGxBoundStatementFrameWorkCredit));
        EXPECT_FALSE(GxIsWorkAbandoned());
    }
    // A charge across the credit counts its part past it, as one piece does past the bound.
    const GxWorkStatement statement;
    EXPECT_TRUE(GxChargeFrameWork(kGxBoundStatementFrameWorkCredit - 1));
    EXPECT_TRUE(GxChargeFrameWork(kGxBoundStatementWork + 1));
    EXPECT_EQ(GxGetStatementWork(), kGxBoundStatementWork);
    EXPECT_FALSE(GxChargeWork(1));
}

// Picture work its caller paces itself (a stand composed over frames) counts for the frame and
// never against the statement's bound, however much; the statement's own work still does, and
// once the pacing ends its frame work is capped by the credit again.
TEST(WorkStatement, PacedPictureWorkCountsForTheFrameButNeverAgainstTheStatement)
{
    const GxWorkStatement statement;
    const uint64_t before = GxGetWork();
    {
        const GxWorkPaced paced;
        for (int i = 0; i < 8; ++i) ASSERT_TRUE(GxChargeFrameWork(kGxBoundStatementFrameWorkCredit));
        EXPECT_EQ(GxGetWork() - before, 8 * kGxBoundStatementFrameWorkCredit) << "the frame's work counts it";
        EXPECT_EQ(GxGetStatementWork(), 0u);
        EXPECT_TRUE(GxChargeWork(kGxBoundStatementWork - 1)) << "the statement's own work counts as ever";
        EXPECT_EQ(GxGetStatementWork(), kGxBoundStatementWork - 1);
    }
    EXPECT_TRUE(GxChargeFrameWork(1));
    EXPECT_FALSE(GxIsWorkAbandoned());
    EXPECT_FALSE(GxChargeFrameWork(1)) << "past the pacing, no credit is left: the bound is passed";
    EXPECT_EQ(GxGetWorkCut(), GxWorkCut::Statement);
}

// SIGTERM or SIGINT abandons the running statement at its next look, so that the quit goes its
// orderly way at once; outside a statement a quit cuts nothing (what the quit does is never cut).
TEST(WorkStatement, AQuitAbandonsTheRunningStatementAndNothingOutsideOne)
{
    GxRequestTermination();
    EXPECT_TRUE(GxChargeWork(4 * kGxBoundScriptWorkQuitCheck)) << "no statement runs";
    {
        const GxWorkStatement statement;
        bool charged = true;
        for (int i = 0; i < 4 && charged; ++i) charged = GxChargeWork(kGxBoundScriptWorkQuitCheck);
        EXPECT_FALSE(charged);
        EXPECT_EQ(GxGetWorkCut(), GxWorkCut::Quit);
        EXPECT_LT(GxGetStatementWork(), kGxBoundStatementWork);
    }
    GxClearTerminationRequest();
    const GxWorkStatement next;
    EXPECT_TRUE(GxChargeWork(kGxBoundScriptWorkQuitCheck));
    EXPECT_FALSE(GxIsWorkAbandoned());
}

}  // namespace work_statement_test

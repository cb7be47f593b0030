// The sum of what the engine holds of one kind: charges within the limit only, releases that
// count back, and a refusal said once per name until the name is taken again.
#include <gtest/gtest.h>

#include <string>

#include "core/GxHeldBudget.h"
#include "tests/support/GxContentFixture.h"

namespace {

TEST(HeldBudgetTest, ChargesStayWithinTheLimitAndReleasesCountBack)
{
    GxHeldBudget budget(u"test", 100);
    EXPECT_TRUE(budget.TryCharge(60));
    EXPECT_FALSE(budget.TryCharge(41)) << "one byte past the limit";
    EXPECT_EQ(budget.GetHeld(), 60u) << "a refused charge adds nothing";
    EXPECT_TRUE(budget.TryCharge(40)) << "exactly to the limit";
    EXPECT_EQ(budget.GetRoom(), 0u);
    EXPECT_FALSE(budget.TryCharge(UINT64_MAX)) << "no wrap-around";
    budget.Release(70);
    EXPECT_EQ(budget.GetHeld(), 30u);
    budget.Release(1000);
    EXPECT_EQ(budget.GetHeld(), 0u) << "never below 0";

    // A holder's charge goes back when it is dropped or destroyed.
    {
        GxHeldCharge charge(budget);
        EXPECT_TRUE(charge.Take(80, u"Holder", u"a"));
        EXPECT_TRUE(charge.Take(90, u"Holder", u"a")) << "in place of the 80";
        EXPECT_EQ(budget.GetHeld(), 90u);
    }
    EXPECT_EQ(budget.GetHeld(), 0u);
}

TEST(HeldBudgetTest, ARefusalIsSaidOncePerNameUntilTheNameIsTaken)
{
    GxContentLogCapture log;
    GxHeldBudget budget(u"test", 100);
    GxHeldCharge big(budget), other(budget);
    ASSERT_TRUE(other.Take(30, u"Holder", u"other"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(big.Take(80, u"Holder", u"Sounds/Push.wav"));
        EXPECT_FALSE(big.Take(80, u"Holder", u"sounds/push.WAV")) << "the same name in other letters";
    }
    ASSERT_EQ(log.Lines().size(), 1u) << log.Joined();
    EXPECT_EQ(log.Lines()[0], "Error/Holder over the test budget(80 bytes, 30 held, at most 100):Sounds/Push.wav\n");
    EXPECT_TRUE(budget.IsRefused(u"sounds/push.wav"));
    EXPECT_EQ(big.GetBytes(), 0u);

    other.Drop();
    EXPECT_TRUE(big.Take(80, u"Holder", u"sounds/push.wav"));
    EXPECT_FALSE(budget.IsRefused(u"sounds/push.wav"));
    big.Drop();
    ASSERT_TRUE(other.Take(30, u"Holder", u"other"));
    EXPECT_FALSE(big.Take(80, u"Holder", u"sounds/push.wav"));
    EXPECT_EQ(log.Lines().size(), 2u) << "said again once it had been taken: " << log.Joined();
}

}  // namespace

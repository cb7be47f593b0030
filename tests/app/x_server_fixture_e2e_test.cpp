// The tests' own X server as the programs under test meet it: a client that connects just after
// the last one went is taken. A server that reset then refused some of them, and a program
// refused its display went on without one.
#include "tests/app/core_test_util.h"
#include "tests/support/GxTestXServer.h"

namespace {

TEST(TestXServerE2E, AClientThatConnectsAfterTheLastOneWentIsTaken)
{
    gxtest::TestXServer x(64, 64);
    if (x.Display().empty()) GTEST_SKIP() << "no Xvfb";
    // Each grab is a connection of its own, closed before the next: the server is left without a
    // client each time (a reset refused some 1 in 15 such connections).
    gxtest::ScreenGrab g;
    int refused = 0;
    for (int i = 0; i < 200; ++i) refused += !x.Grab(g);
    EXPECT_EQ(refused, 0);
}

}  // namespace

// The debug overlay's status line through the program's seam table: it shows the running game's
// wait words, each under its own label, as the started program holds them.
#include <gtest/gtest.h>

#include "app/GxSeams.h"
#include "core/GxLog.h"
#include "core/GxString.h"
#include "game/GxUserData.h"
#include "task/GxDebugConsole.h"
#include "tests/game/game_core_fixture.h"

namespace {

// The status line's text after its VRAM figure.
std::string WaitWordsOfStatusLine(GxCoreServices* core)
{
    const std::vector<GxDebugOverlayLine> lines = GxBuildDebugOverlay(core, nullptr, 0.0f, 0.0f, 15);
    if (lines.empty()) return {};
    const std::string text = GxWideToUtf8(lines[0].text);
    const size_t at = text.find("MB/");
    return at == std::string::npos ? text : text.substr(at + 3);
}

TEST(DebugOverlayWiring, TheStatusLineShowsEachWaitWordOfTheGameState)
{
    gametest::StartedCore app;
    ASSERT_TRUE(app.initialized);
    GxInstallSeams();
    GxResetErrorCount();
    GxUserData* d = app.core->GetUserData();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(WaitWordsOfStatusLine(app.core.get()), "Clk(0) Time(0) Mov(0) AA(0) AS(0:) BGM(0) BGV(0) SE(0) VO(0)");

    // A different value in every word, so that two words read from one place would show.
    d->m_Hold_WaitClick = 15;
    d->m_Hold_WaitTime = 3;
    d->m_Hold_WaitTime_TimeLeft = 999;  // not a wait word: not shown
    d->m_Hold_EndOfMovie = 5;
    d->m_Hold_EndOfLayerActionAll = 7;
    d->m_Hold_EndOfLayerActionSeparate = 9;
    d->m_Hold_EndOfLayerActionSeparate_LayerName = u"ルコ";
    d->m_Hold_EndOfBGM = 11;
    d->m_Hold_EndOfBGV = 13;
    d->m_Hold_EndOfSE = 17;
    d->m_Hold_EndOfVoice = 19;
    EXPECT_EQ(WaitWordsOfStatusLine(app.core.get()),
              "Clk(15) Time(3) Mov(5) AA(7) AS(9:ルコ) BGM(11) BGV(13) SE(17) VO(19)");
    GxResetErrorCount();
}

}  // namespace

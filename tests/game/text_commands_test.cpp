// The text block and the wait commands, run from a compiled script through the game's command
// set: the block's lines joined into one message, its voice, its read state, where the script
// goes on, the block's errors, the wait words the waits store, and the warning for a message
// (of any command or a text line) that runs out of its window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/GxLog.h"
#include "core/GxString.h"
#include "game/DBRukoChar.h"
#include "game/GxSystemConfig.h"
#include "game/GxUserData.h"
#include "game/GxUserDataPerman.h"
#include "moa/GxMoa.h"
#include "moa/GxMoaWorker.h"
#include "tests/game/system_text_commands_fixture.h"
#include "tests/game/game_test_util.h"

namespace {

using cmdtest::CommandGame;

const char* const kBlocks = R"(
GLOBAL INGAME after = 0
*THREE
text("ルコ")
> 一行目
> 二行目
> 三行目
endtext
after = 1
exit()
*EMPTY
text("")
endtext
after = 2
exit()
*VOICE
text("ルコ", "v01")
> 声つき
endtext
exit()
*NOVOICE
text("ルコ", "missing")
> 声なし
endtext
after = 3
exit()
*OTHER
text("ルコ")
> 途中
msg("x")
endtext
after = 4
exit()
*OPEN
text("ルコ")
> 最後まで
)";

void WriteVoice(const std::filesystem::path& game)
{
    std::filesystem::create_directories(game / "voice" / "ruko");
    std::ofstream(game / "voice" / "ruko" / "v01.ogg", std::ios::binary) << "not decoded by the recording sound";
}

class TextBlock : public ::testing::Test
{
protected:
    TextBlock() : g(kBlocks, WriteVoice)
    {
        DBRukoCharData& ruko = *GxGetDBRukoChar().GetRow(2);
        ruko.ID = 2;
        ruko.CharName = u"ルコ";
        ruko.VoicePath = u"voice/ruko/";
    }

    CommandGame g;
};

TEST_F(TextBlock, LinesJoinIntoOneMessageAndTheScriptGoesOnAfterTheBlock)
{
    const struct { const char16_t* label; const char* name; const char* message; int64_t after; } cases[] = {
        {u"THREE", "ルコ", "一行目%r二行目%r三行目", 1},
        {u"EMPTY", "", "", 2},
    };
    for (const auto& c : cases) {
        g.main->calls.clear();
        g.Data().m_MessageLog.clear();
        ASSERT_TRUE(g.Run(c.label)) << c.message;
        const std::vector<std::string> expected = {std::string("SetName [") + c.name + "] 3",
                                                   std::string("SetMessage ") + c.message +
                                                       " read=0 kinsoku=1 nonewline=1"};
        EXPECT_EQ(g.main->calls, expected);
        ASSERT_EQ(g.Data().m_MessageLog.size(), 1u);
        EXPECT_EQ(GxWideToUtf8(g.Data().m_MessageLog[0].m_Message), c.message);
        EXPECT_EQ(GxWideToUtf8(g.Data().m_MessageLog[0].m_Name), c.name);
        EXPECT_TRUE(g.Data().m_MessageLog[0].m_IgnoreKinsoku && g.Data().m_MessageLog[0].m_DisenableAutoNewline);
        EXPECT_EQ(g.Var(u"after").GetInt64(), c.after) << "the statement after endtext ran";
    }
    // Read flags at the "text" statement's line + 1 (lines 3 and 11 of the script).
    EXPECT_TRUE(g.Perman().GetReadedMessageFlag(u"MAIN", 4));
    EXPECT_TRUE(g.Perman().GetReadedMessageFlag(u"MAIN", 12));
    EXPECT_FALSE(g.Perman().GetReadedMessageFlag(u"MAIN", 5));
    g.main->calls.clear();
    ASSERT_TRUE(g.Run(u"THREE"));
    EXPECT_EQ(g.main->calls[1], "SetMessage 一行目%r二行目%r三行目 read=1 kinsoku=1 nonewline=1");
}

// The block rests past the end of its "endtext" line, as any statement rests on its own line, so
// that a save made while its page waits stands on the block; the next step runs the line after.
TEST_F(TextBlock, TheBlockRestsOnItsEndTextLineUntilTheNextStep)
{
    ASSERT_TRUE(g.StartAndStep(u"THREE", 1));
    ASSERT_TRUE(g_MoaWorkerEx->IsRunning());
    const GxMoaScriptPos& p = g_MoaWorkerEx->GetExecStack().back().m_Pos;
    EXPECT_EQ(p.m_Line, 7) << "the endtext line";
    EXPECT_EQ(p.m_Pos, p.m_pScriptEntity->GetScript()->GetTokenCount(7)) << "past its end";
    EXPECT_EQ(g.Var(u"after").GetInt64(), 0);
    ASSERT_TRUE(g_MoaWorkerEx->Run(g_MoaBuiltinEx));
    EXPECT_EQ(g.Var(u"after").GetInt64(), 1) << "the line after endtext";
}

TEST_F(TextBlock, AVoiceIsFoundInTheCharactersFolderAndPlayedOnVoiceChannelZero)
{
    ASSERT_TRUE(g.Run(u"VOICE"));
    EXPECT_TRUE(g.app.sound.channels[8].playing);
    EXPECT_EQ(g.app.sound.channels[8].file, "voice/ruko/v01.ogg");
    EXPECT_EQ(g.Data().m_VoiceRecord[0].m_CharID, 2);
    EXPECT_EQ(g.main->calls.back(), "SetMessage 声つき read=0 kinsoku=1 nonewline=1");
}

TEST_F(TextBlock, AMissingVoiceStopsTheScriptOnlyWithTheSwitchOn)
{
    gametest::LogCapture log;
    ASSERT_TRUE(g.Run(u"NOVOICE"));
    EXPECT_EQ(g.main->calls.back(), "SetMessage 声なし read=0 kinsoku=1 nonewline=1");
    EXPECT_EQ(g.Var(u"after").GetInt64(), 3);
    EXPECT_FALSE(g.app.sound.channels[8].playing);

    g.app.core->GetSystemConfig()->m_ErrorStopNotFound_VO = true;
    g.main->calls.clear();
    g.Var(u"after").SetInt64(0);
    EXPECT_FALSE(g.Run(u"NOVOICE"));
    EXPECT_EQ(log.Count("text:ボイスファイルが見つかりません[missing]"), 1u);
    EXPECT_TRUE(g.main->calls.empty()) << "nothing shown";
    EXPECT_EQ(g.Var(u"after").GetInt64(), 0);
}

TEST_F(TextBlock, AnotherCommandInsideIsAnErrorAndAnUnclosedBlockEndsWithTheScript)
{
    gametest::LogCapture log;
    EXPECT_FALSE(g.Run(u"OTHER"));
    // Named at the "text" statement's line (28 counted from 1), not at the token's inside it.
    EXPECT_EQ(log.Count("err:[Script=\"MAIN\"/line=28] text:ENDTEXTに到達する前に処理できないトークンがあります["), 1u);
    EXPECT_TRUE(g.main->calls.empty());
    EXPECT_NE(g.Var(u"after").GetInt64(), 4);

    ASSERT_TRUE(g.Run(u"OPEN"));
    EXPECT_EQ(g.main->calls.back(), "SetMessage 最後まで read=0 kinsoku=1 nonewline=1");
    EXPECT_EQ(log.Count("ENDTEXT"), 1u) << "the end of the script closes the block without an error";
}

const char* const kWaits = R"(
*CLICK_NONE
wa.click()
*CLICK_KINDS
wa.click(0, 4)
*CLICK_HIDE
wa.click(1)
*LAYER_KINDS
wa.layer(0, 4)
*LAYER_HIDE
wa.layer(2, 8)
*TIME_KINDS
wa.time(250, 0, 0)
*TIME_NONE
wa.time()
*TIME_HIDE
wa.time(100, 1)
)";

// A message that the screen says runs out of its window's text region is a script warning naming
// the script and the line that set it (from 1, as the engine's script errors count): a msg, a
// msgn, a text block (its "text" line) and a text line alike, one line each; a message that fits
// writes none. The message is shown either way.
TEST(MessageOverflow, EveryWayAMessageIsSetNamesItsLineOnce)
{
    const char* const script = R"(
*MAIN
msg("一")
msgn("ルコ", "二")
text("ルコ")
> 三
endtext
四の行
exit()
)";
    // The developer's switch that lets warnings into the error log (the log's switch is the
    // process's: a start-up only ever turns it on).
    const bool skipBefore = GxGetSkipSlightError();
    const auto developer = [](const std::filesystem::path& game) {
        std::ofstream(game / "setting.ini", std::ios::binary) << "SkipSlightError=0\n";
        GxSetSkipSlightError(false);
    };
    const auto warnings = [](CommandGame& g) {
        std::ifstream in(std::filesystem::path(GxWideToUtf8(g.app.core->GetSaveFolder())) / "error.log", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::u16string text;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            text.push_back(static_cast<char16_t>(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
        std::vector<std::string> lines;
        size_t start = 0;
        const std::u16string marker = u"] メッセージがメッセージウィンドウの表示領域に収まりません[";
        while (start < text.size()) {
            size_t end = text.find(u'\n', start);
            if (end == std::u16string::npos) end = text.size();
            std::u16string line = text.substr(start, end - start);
            if (!line.empty() && line.back() == u'\r') line.pop_back();
            if (const size_t at = line.find(marker); at != std::u16string::npos)
                lines.push_back(GxWideToUtf8(line.substr(line.find(u"warn:"))));
            start = end + 1;
        }
        return lines;
    };
    {
        CommandGame g(script, developer);
        g.main->messageFits = false;
        ASSERT_TRUE(g.Run(u"MAIN")) << "a warning does not stop the script";
        const std::vector<std::string> expected = {
            "warn:[Script=\"MAIN\"/line=3] メッセージがメッセージウィンドウの表示領域に収まりません[一]",
            "warn:[Script=\"MAIN\"/line=4] メッセージがメッセージウィンドウの表示領域に収まりません[二]",
            "warn:[Script=\"MAIN\"/line=5] メッセージがメッセージウィンドウの表示領域に収まりません[三]",
            "warn:[Script=\"MAIN\"/line=8] メッセージがメッセージウィンドウの表示領域に収まりません[四の行]",
        };
        EXPECT_EQ(warnings(g), expected);
        size_t shown = 0;
        for (const std::string& call : g.main->calls) shown += call.rfind("SetMessage ", 0) == 0;
        EXPECT_EQ(shown, 4u);
    }
    {
        CommandGame fits(script, developer);
        ASSERT_TRUE(fits.Run(u"MAIN"));
        EXPECT_EQ(warnings(fits), std::vector<std::string>{});
    }
    GxSetSkipSlightError(skipBefore);
}

TEST(WaitCommands, StoreTheirKindsTimeAndHideFlag)
{
    CommandGame g(kWaits);
    const struct {
        const char16_t* label;
        int32_t click, time, timeLeft, layer;
        bool hide;
    } cases[] = {
        {u"CLICK_NONE", 15, 0, 0, 0, false},  {u"CLICK_KINDS", 7, 0, 0, 0, false},
        {u"CLICK_HIDE", 15, 0, 0, 0, true},   {u"LAYER_KINDS", 0, 0, 0, 5, false},
        {u"LAYER_HIDE", 0, 0, 0, 9, true},    {u"TIME_KINDS", 0, 1, 250, 0, false},  // no click bit: a click does not end it
        {u"TIME_NONE", 0, 15, 0, 0, false},   {u"TIME_HIDE", 0, 15, 100, 0, true},
    };
    for (const auto& c : cases) {
        GxUserData& d = g.Data();
        d.ClearWaitWords();
        d.m_HideWindowByCommandFlag = false;
        // Each label runs on into the next ones; only its own statement is looked at.
        ASSERT_TRUE(g.StartAndStep(c.label, 1)) << GxWideToUtf8(c.label);
        EXPECT_EQ(d.m_Hold_WaitClick, c.click) << GxWideToUtf8(c.label);
        EXPECT_EQ(d.m_Hold_WaitTime, c.time) << GxWideToUtf8(c.label);
        EXPECT_EQ(d.m_Hold_WaitTime_TimeLeft, c.timeLeft) << GxWideToUtf8(c.label);
        EXPECT_EQ(d.m_Hold_EndOfLayerActionAll, c.layer) << GxWideToUtf8(c.label);
        EXPECT_EQ(d.m_HideWindowByCommandFlag, c.hide) << GxWideToUtf8(c.label);
    }
    // A hide of 0 leaves a hidden window hidden: the waits only ever set the flag.
    g.Data().m_HideWindowByCommandFlag = true;
    ASSERT_TRUE(g.StartAndStep(u"CLICK_KINDS", 1));
    EXPECT_TRUE(g.Data().m_HideWindowByCommandFlag);
}

}  // namespace

// The screen-effect commands, run as script statements through the script host against the
// fake main play screen's full-screen layers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "task/GxActorAction.h"
#include "tests/support/GxHideScreen.h"
#include "tests/support/GxCommandScreenTest.h"

namespace {

using gxtest::CommandScreenTest;
using Calls = std::vector<std::string>;

using EffectCommands = CommandScreenTest;

// The queue is an instant colour action followed by two fades: alpha goes from 0 to 255 over 1000
// ms, then back to 0 over 1000 ms.
TEST_F(EffectCommands, FlashWithoutArgumentsFlashesWhiteOneSecondUpAndOneDown)
{
    GxTaskLayer& flash = *screen->flash;
    // The preset is black, so the white seen after the first second can only come from the flash's
    // colour action.
    flash.SetColor0(GxFColor(0.0f, 0.0f, 0.0f, 1.0f));
    ASSERT_TRUE(Run("flash()\n")) << Errors();
    const auto& qList = flash.GetActionQueue(0);
    const std::vector<GxActionParam> q(qList.begin(), qList.end());
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0].m_ActionType, ACTIONTYPE_SETCOLOR0);
    EXPECT_EQ(q[1].m_ActionType, ACTIONTYPE_FADE);
    EXPECT_EQ(q[2].m_ActionType, ACTIONTYPE_FADE);

    // The 0 ms step runs the instant colour action. 500 ms is half the first fade: 255 * 500 /
    // 1000 = 127.5, checked as 127 within 1.
    flash.UpdateAction(0);
    flash.UpdateAction(500);
    EXPECT_NEAR(flash.GetAlpha(), 127, 1) << "half way up";
    flash.UpdateAction(500);
    EXPECT_EQ(flash.GetAlpha(), 255) << "full after one second";
    EXPECT_FLOAT_EQ(flash.GetColor0().r, 1.0f);
    EXPECT_FLOAT_EQ(flash.GetColor0().g, 1.0f);
    EXPECT_FLOAT_EQ(flash.GetColor0().b, 1.0f);
    // 1000 ms covers the down fade and the further 1 ms step moves past its end, the same pattern
    // used elsewhere after a timed action.
    flash.UpdateAction(1000);
    flash.UpdateAction(1);
    EXPECT_EQ(flash.GetAlpha(), 0) << "gone after the second one";
    EXPECT_TRUE(flash.IsActionFinished());
}

TEST_F(EffectCommands, FlashTakesItsTimesAndColourAndRunsAfterAFlashUnderWay)
{
    GxTaskLayer& flash = *screen->flash;
    // The 50 ms wait stays first, so q[1] is the colour action and q[2] and q[3] are the 200 ms up
    // fade and the 300 ms down fade.
    flash.AddActionWait(0, 50);
    ASSERT_TRUE(Run("flash(200, 300, 0x00FF00)\n")) << Errors();
    const auto& qList = flash.GetActionQueue(0);
    const std::vector<GxActionParam> q(qList.begin(), qList.end());
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q[0].m_ActionType, ACTIONTYPE_WAIT) << "pending actions stay in front";
    EXPECT_EQ(q[2].m_TimeTotal, 200);
    EXPECT_EQ(q[3].m_TimeTotal, 300);
    // The steps are 50 ms for the wait, 0 ms for the colour and 200 ms for the up fade, which
    // leaves the layer fully shown in green.
    flash.UpdateAction(50);
    flash.UpdateAction(0);
    flash.UpdateAction(200);
    EXPECT_EQ(flash.GetAlpha(), 255);
    EXPECT_FLOAT_EQ(flash.GetColor0().r, 0.0f);
    EXPECT_FLOAT_EQ(flash.GetColor0().g, 1.0f);
    EXPECT_FLOAT_EQ(flash.GetColor0().b, 0.0f);
}

TEST_F(EffectCommands, FlashWaWaitsForTheFlashLayer)
{
    // The masks follow the same rule as bg.wa: 15 with no second argument, otherwise that argument
    // with bit 0 added (10 gives 11, 0 gives 1). Only flash.wa(1) sets the flag.
    ExpectLayerWaits({{"flash.wa()", 15, false},
                      {"flash.wa(1)", 15, true},
                      {"flash.wa(0, 0)", 1, false},
                      {"flash.wa(0, 10)", 11, false}},
                     u"$GLOBALFLASH:SeqRukoMain");
}

TEST_F(EffectCommands, ShakeDefaultsToEightHundredMillisecondsStillAndShakeEndStopsAtOnce)
{
    GxTaskLayer& visual = *screen->visual;
    ASSERT_TRUE(Run("shake()\n")) << Errors();
    // With no arguments, four zeros are logged and then the default time of 800 ms.
    EXPECT_EQ(screen->visual->Calls(), Calls{"StartShake 0 0 0 0 800"});
    EXPECT_TRUE(visual.IsShaking());
    EXPECT_EQ(visual.GetShakeTimeLeft(), 800);

    screen->log.clear();
    // The time is the first argument but is logged last, and arguments 2 and 3 become the first
    // two logged values.
    ASSERT_TRUE(Run("shake(300, 5, -7)\n")) << Errors();
    EXPECT_EQ(screen->visual->Calls(), Calls{"StartShake 5 -7 0 0 300"});

    screen->log.clear();
    ASSERT_TRUE(Run("shake.end()\n")) << Errors();
    EXPECT_EQ(screen->visual->Calls(), Calls{"StopShake"});
    EXPECT_FALSE(visual.IsShaking());
    EXPECT_FLOAT_EQ(visual.GetAbsolutePos().x, visual.GetPos().x) << "no offset is left";
}

// fout ends at alpha 255 and fin at 0, with a default time of 1000 ms. Any queued action is
// dropped first. A time of 0 or below queues no fade and sets the end alpha at once. Each case
// starts from the opposite alpha so the change shows.
TEST_F(EffectCommands, FadesFromAndToBlackWithTheirDefaults)
{
    GxTaskLayer& fade = *screen->fade;
    struct Case
    {
        const char* script;
        int32_t startAlpha;
        int32_t time;      // of the fade queued; -1: none, the alpha is set at once
        int32_t endAlpha;
    };
    const Case cases[] = {
        {"fout()", 0, 1000, 255}, {"fin()", 255, 1000, 0}, {"fout(250)", 0, 250, 255},
        {"fin(0)", 255, -1, 0},   {"fout(-3)", 0, -1, 255},
    };
    for (const Case& c : cases) {
        // Each case clears the queue, sets the start alpha and queues a 5000 ms wait, so the
        // checks can show that the command drops it.
        fade.ClearAction();
        fade.SetAlpha(c.startAlpha);
        fade.AddActionWait(0, 5000);
        ASSERT_TRUE(Run(std::string(c.script) + "\n")) << c.script << Errors();
        const auto& qList = fade.GetActionQueue(0);
        const std::vector<GxActionParam> q(qList.begin(), qList.end());
        if (c.time < 0) {
            EXPECT_TRUE(q.empty()) << c.script << ": the pending wait is dropped";
            EXPECT_EQ(fade.GetAlpha(), c.endAlpha) << c.script;
            continue;
        }
        ASSERT_EQ(q.size(), 1u) << c.script << ": the pending wait is dropped";
        EXPECT_EQ(q[0].m_ActionType, ACTIONTYPE_FADE) << c.script;
        EXPECT_EQ(q[0].m_TimeTotal, c.time) << c.script;
        EXPECT_EQ(fade.GetAlpha(), c.startAlpha) << c.script;
        // Stepping the fade's whole time and then 1 ms more reaches the end alpha.
        fade.UpdateAction(c.time);
        fade.UpdateAction(1);
        EXPECT_EQ(fade.GetAlpha(), c.endAlpha) << c.script;
    }
}

}  // namespace

namespace {

// Before the main play screen exists (or in a game without one) the commands that need its
// tasks report and stop the script; those without a target of their own go on.
TEST(ScreenCommandsWithoutTheMainScreen, ReportAndStopOrGoOnWithoutTouchingAnything)
{
    gametest::StartedCore app;
    ASSERT_TRUE(app.initialized);
    gxtest::HideProgramMainScreen(app.core->GetTaskManage());
    // Row 1 of the character table is named Ruko, so sp.lcg and stand have a defined character
    // whose layer they look for.
    GxGetDBRukoChar().GetRow(1)->CharName = u"Ruko";
    struct Case
    {
        const char* script;
        const char* error;  // null: goes on
    };
    // Commands aimed at the main screen or one of its layers log an error naming the command and
    // the missing task in brackets, then stop the script. sp.clearall, fin, fout and bg.wa log
    // nothing and the script goes on.
    const Case cases[] = {
        {"bg(\"a\")", "bg:メイン画面が見つかりません[SeqRukoMain]"},
        {"ev(\"a\", 0)", "ev:メイン画面が見つかりません[SeqRukoMain]"},
        {"bg.color(0xFF0000)", "bg.color:レイヤーが見つかりません[$BGLAYER:SeqRukoMain]"},
        {"bg.act_move(1, 2)", "bg.act_move:レイヤーが見つかりません[$BGLAYER:SeqRukoMain]"},
        {"flash()", "flash:レイヤーが見つかりません[$GLOBALFLASH:SeqRukoMain]"},
        {"shake()", "shake:レイヤーが見つかりません[$VISUAL:SeqRukoMain]"},
        {"shake.end()", "shake.end:レイヤーが見つかりません[$VISUAL:SeqRukoMain]"},
        {"sp.lcg(\"Ruko\")", "sp.lcg:レイヤーが見つかりません。命令が間違っているかキャラ名[Ruko]は未定義です"},
        {"stand(\"Ruko\")\nendstand", "stand:レイヤーが見つかりません。キャラ名[Ruko]は未定義です"},
        {"sp.clearall()", nullptr},
        {"fin()", nullptr},
        {"fout(10)", nullptr},
        {"bg.wa()", nullptr},
    };
    // Each case gets its own capture, so the search below finds only that case's lines.
    for (const Case& c : cases) {
        gametest::LogCapture log;
        bool stopped = false;
        // The call succeeds even when the script stops, and stopped reports whether it did. The
        // script starts at the *MAIN label, and errorlog("after") is logged only if the command
        // lets it go on.
        ASSERT_TRUE(gxtest::RunGameScript(std::string("*MAIN\n") + c.script + "\nerrorlog(\"after\")\n", &stopped))
            << c.script;
        // The captured lines are joined so that a message can be found wherever it falls among
        // them.
        std::string all;
        for (const std::string& l : log.lines) all += l;
        EXPECT_EQ(stopped, c.error != nullptr) << c.script << "\n" << all;
        if (c.error) {
            EXPECT_NE(all.find(c.error), std::string::npos) << c.script << "\n" << all;
        }
        EXPECT_EQ(all.find("after") != std::string::npos, c.error == nullptr) << c.script;
    }
}

}  // namespace

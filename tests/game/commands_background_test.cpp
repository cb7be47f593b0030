// The background and event-picture commands, run as script statements through the script host
// against the fake main play screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "task/GxActorAction.h"
#include "game/DBCGMode.h"
#include "tests/support/GxCommandScreenTest.h"

namespace {

using gxtest::CommandScreenTest;
using Calls = std::vector<std::string>;

// Each log entry starts with the name of the task that made the call, either a layer of
// SeqRukoMain or SeqRukoMain itself. The trailing space lets a call name be appended directly.
const std::string kBgw = "$BGWLAYER:SeqRukoMain ";
const std::string kBg = "$BGLAYER:SeqRukoMain ";
const std::string kMain = "SeqRukoMain ";
// A bg or ev that loads at once logs these three stand Clear calls between the window clear and
// the picture load. A 1 in the seventh argument keeps the stands, and then they are not cleared.
const Calls kStandsCleared = {"Ruko Clear", "Mio Clear", "Ghost Clear"};

// Concatenates the lists in order, so a case can write its expected log as pieces.
Calls Join(std::initializer_list<Calls> parts)
{
    Calls all;
    for (const Calls& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The fixture writes the pictures the commands look for. ExpectColor compares each channel of the
// bg layer's colour 0 with float tolerance.
class BackgroundCommands : public CommandScreenTest
{
protected:
    void SetUp() override
    {
        CommandScreenTest::SetUp();
        // All four are 64 x 48. Names used below such as "none" have no file, which gives the
        // missing-file cases.
        WritePicture("cg/bg/a.png", 64, 48);
        WritePicture("cg/tr/wipe.png", 64, 48);
        WritePicture("cg/ev/e1.png", 64, 48);
        WritePicture("cg/ev/other.png", 64, 48);
    }
    void ExpectColor(const GxFColor& want, const std::string& what)
    {
        const GxFColor got = screen->bg->GetColor0();
        EXPECT_FLOAT_EQ(got.r, want.r) << what;
        EXPECT_FLOAT_EQ(got.g, want.g) << what;
        EXPECT_FLOAT_EQ(got.b, want.b) << what;
        EXPECT_FLOAT_EQ(got.a, want.a) << what;
    }
};

TEST_F(BackgroundCommands, BgTimingsTransitionsStandsColoursAndFailures)
{
    const GxFColor white(1.0f, 1.0f, 1.0f, 1.0f);
    const GxFColor red(1.0f, 0.0f, 0.0f, 1.0f);
    struct Case
    {
        const char* script;
        bool stopOnMissing;
        const char* error;  // null: the command succeeds
        Calls calls;
        GxFColor color;
    };
    // A time of 0, "" or a negative value loads at once. No time at all gives a 1000 ms change
    // through CaptureScreen and StartBGTransit, with "[]" as the empty transition list, "clear" or
    // "keep" following the stand argument, and the sixth argument as RGB colour (0xFF0000 gives
    // 1,0,0,1, otherwise white). With m_ErrorStopNotFound_BG off, a missing picture loads its
    // extensionless path (cg/bg/none); with it on, the command fails. Failures log only the window
    // clear and leave the grey preset.
    const Case cases[] = {
        {"bg(\"a\", 0)", false, nullptr,
         Join({{kBgw + "Clear"}, kStandsCleared, {kBg + "LoadImage cg/bg/a.png 0"}}), white},
        {"bg(\"a\", 0, NULL, 0, 0, 0xFF0000, 1)", false, nullptr,
         {kBgw + "Clear", kBg + "LoadImage cg/bg/a.png 0"}, red},
        {"bg(\"a\", \"\")", false, nullptr,
         Join({{kBgw + "Clear"}, kStandsCleared, {kBg + "LoadImage cg/bg/a.png 0"}}), white},
        {"bg(\"a\")", false, nullptr,
         {kBgw + "Clear", kMain + "CaptureScreen", kMain + "StartBGTransit cg/bg/a.png [] 1000 clear"}, white},
        {"bg(\"a\", 500, \"wipe\", 0, 0, 0x0000FF, 1)", false, nullptr,
         {kBgw + "Clear", kMain + "CaptureScreen", kMain + "StartBGTransit cg/bg/a.png [cg/tr/wipe.png] 500 keep"},
         GxFColor(0.0f, 0.0f, 1.0f, 1.0f)},
        {"bg(\"a\", -5)", false, nullptr,
         Join({{kBgw + "Clear"}, kStandsCleared, {kBg + "LoadImage cg/bg/a.png 0"}}), white},
        {"bg(\"none\", 0)", false, nullptr,
         Join({{kBgw + "Clear"}, kStandsCleared, {kBg + "LoadImage cg/bg/none 0"}}), white},
        {"bg(\"none\", 0)", true, "bg:画像ファイルが見つかりません", {kBgw + "Clear"}, GxFColor(0.5f, 0.5f, 0.5f, 0.5f)},
        {"bg(\"a\", 800, \"none\")", false, "bg:トランジション画像ファイルが見つかりません", {kBgw + "Clear"},
         GxFColor(0.5f, 0.5f, 0.5f, 0.5f)},
        {"bg()", false, "bg:画像ファイルを指定してください", {kBgw + "Clear"}, GxFColor(0.5f, 0.5f, 0.5f, 0.5f)},
        {"bg(\"\")", false, "bg:画像ファイルを指定してください", {kBgw + "Clear"}, GxFColor(0.5f, 0.5f, 0.5f, 0.5f)},
    };
    for (const Case& c : cases) {
        // Each case resets the switch, sets the colour to a grey that no case sets, and clears
        // both logs, so each check sees only that case's effects.
        Settings().m_ErrorStopNotFound_BG = c.stopOnMissing;
        screen->bg->SetColor0(GxFColor(0.5f, 0.5f, 0.5f, 0.5f));
        screen->log.clear();
        log->lines.clear();
        // The errorlog after the command is the probe: a failing command stops the script, so
        // "after" must then be missing.
        const bool ok = Run(std::string(c.script) + "\nerrorlog(\"after\")\n");
        EXPECT_EQ(ok, c.error == nullptr) << c.script << "\n" << Errors();
        if (c.error) {
            EXPECT_TRUE(Logged(c.error)) << c.script << "\n" << Errors();
            EXPECT_FALSE(Logged("after")) << c.script;
        }
        EXPECT_EQ(screen->log, c.calls) << c.script;
        ExpectColor(c.color, c.script);
    }
}

// The layer starts at z 7 with a 1000 ms fade-out pending. bg at time 0 runs that fade to its end
// (alpha 0, queue empty), moves the layer to arguments 4 and 5 as x and y, and keeps its z.
TEST_F(BackgroundCommands, BgFinishesPendingActionsAndPlacesTheLayerKeepingZ)
{
    screen->bg->SetPos(GxVector3(5.0f, 6.0f, 7.0f, 0.0f));
    screen->bg->AddActionFadeOut(1000);
    ASSERT_TRUE(Run("bg(\"a\", 0, NULL, 12, 34.5)\n")) << Errors();
    EXPECT_TRUE(screen->bg->GetActionQueue(0).empty());
    EXPECT_EQ(screen->bg->GetAlpha(), 0) << "the pending fade ran to its end";
    const GxVector3 p = screen->bg->GetPos();
    EXPECT_FLOAT_EQ(p.x, 12.0f);
    EXPECT_FLOAT_EQ(p.y, 34.5f);
    EXPECT_FLOAT_EQ(p.z, 7.0f);
    EXPECT_EQ(screen->bg->GetCurrentContent()->m_ContentFileName, u"cg/bg/a.png");
}

// ev loads the picture into the bg layer and its companion, the file title plus _w, into the bgw
// layer. Each case writes the companion in only one of five types, so the logged load shows which
// file ev found.
TEST_F(BackgroundCommands, EvFindsTheCompanionInEveryPictureTypeOrEmptiesItsLayer)
{
    // One 16 x 16 picture of a single colour, written below in each format.
    const gxtest::TestPicture pic(16, 16, 0xFF102030u);
    struct Case
    {
        const char* name;
        const char* file;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"p", "cg/ev/p_w.png", gxtest::WritePngRgba(pic)},
        {"d", "cg/ev/d_w.dds", gxtest::WriteDdsArgb(pic)},
        {"t", "cg/ev/t_w.tga", gxtest::WriteTga(pic, 32, false, false)},
        {"j", "cg/ev/j_w.jpg", gxtest::WriteJpeg(pic, 90)},
        {"b", "cg/ev/b_w.bmp", gxtest::WriteBmp(pic, 24, false)},
    };
    for (const Case& c : cases) {
        WritePicture(std::string("cg/ev/") + c.name + ".png", 64, 48);
        WriteBytes(c.file, std::string(c.bytes.begin(), c.bytes.end()));
        screen->log.clear();
        ASSERT_TRUE(Run(std::string("ev(\"") + c.name + "\", 0)\n")) << c.name << Errors();
        // bgw is cleared first and then loaded with the companion file that was found.
        EXPECT_EQ(screen->bgw->Calls(), (Calls{"Clear", std::string("LoadImage ") + c.file + " 0"})) << c.name;
        // The picture first: the texture budget holds it when it cannot hold both.
        const Calls loads = screen->Matching("LoadImage");
        // There are exactly two loads: the picture into bg first, then the companion.
        ASSERT_EQ(loads.size(), 2u) << c.name;
        EXPECT_EQ(loads[0], kBg + "LoadImage cg/ev/" + c.name + ".png 0") << c.name;
        EXPECT_EQ(screen->bgw->GetCurrentContent()->m_ContentFileName, GxUtf8ToWide(c.file)) << c.name;
    }

    // No companion: the one shown before goes.
    screen->log.clear();
    // No e1_w file exists at this point, so bgw is only cleared and holds no content afterwards.
    ASSERT_TRUE(Run("ev(\"e1\", 0)\n")) << Errors();
    EXPECT_EQ(screen->bgw->Calls(), Calls{"Clear"});
    EXPECT_EQ(screen->bgw->GetCurrentContent()->m_ContentType, CONTENTTYPE_NONE);
    EXPECT_EQ(screen->Matching("Ruko Clear").size(), 1u) << "the stands go as with bg";

    // A companion named by argument 7: its file title in the event folder.
    screen->log.clear();
    // The 1 before the name keeps the stands, as it does for bg. The name's folder and extension
    // are dropped, so sub/other.jpg resolves to cg/ev/other.png.
    ASSERT_TRUE(Run("ev(\"e1\", 0, NULL, 0, 0, NULL, 1, \"sub/other.jpg\")\n")) << Errors();
    EXPECT_EQ(screen->bgw->Calls(), (Calls{"Clear", "LoadImage cg/ev/other.png 0"}));
    EXPECT_TRUE(screen->Matching("Ruko Clear").empty());
}

TEST_F(BackgroundCommands, EvRunsTheTimedChangeAndNamesTheMissingFiles)
{
    screen->log.clear();
    // No stand argument is given, so the change carries "clear".
    ASSERT_TRUE(Run("ev(\"e1\", 300, \"wipe\")\n")) << Errors();
    EXPECT_EQ(screen->log, (Calls{kBgw + "Clear", kMain + "CaptureScreen",
                                  kMain + "StartBGTransit cg/ev/e1.png [cg/tr/wipe.png] 300 clear"}))
        << "the old companion goes before the change, the new one (none here) after the picture";

    struct Case
    {
        const char* script;
        bool stopBg, stopEv;
        const char* error;
    };
    // Only m_ErrorStopNotFound_EV governs a missing ev picture. With just the BG switch on, the bg
    // layer loads the extensionless cg/ev/none and the run goes on. With the EV switch on, the
    // message names that path. A missing transition picture or a missing name fails whatever the
    // switches.
    const Case cases[] = {
        {"ev(\"none\", 0)", true, false, nullptr},
        {"ev(\"none\", 0)", false, true, "ev:画像ファイルが見つかりません[cg/ev/none]"},
        {"ev(\"e1\", 0, \"none\")", false, false, "ev:トランジション画像ファイルが見つかりません[cg/tr/none]"},
        {"ev()", false, false, "ev:画像ファイルを指定してください"},
    };
    for (const Case& c : cases) {
        Settings().m_ErrorStopNotFound_BG = c.stopBg;
        Settings().m_ErrorStopNotFound_EV = c.stopEv;
        screen->log.clear();
        log->lines.clear();
        EXPECT_EQ(Run(std::string(c.script) + "\n"), c.error == nullptr) << c.script << Errors();
        if (c.error) {
            EXPECT_TRUE(Logged(c.error)) << c.script << "\n" << Errors();
            // Every failure comes before any capture or bg layer call.
            EXPECT_TRUE(screen->Matching("CaptureScreen").empty()) << c.script;
            EXPECT_TRUE(screen->bg->Calls().empty()) << c.script;
        } else {
            EXPECT_EQ(screen->bg->Calls(), Calls{"LoadImage cg/ev/none 0"}) << c.script;
        }
    }
}

// The first run leaves other.png showing in bgw and keeps the stands. The flags and logs are then
// emptied so that only the failing second run's effects can show.
TEST_F(BackgroundCommands, EvWithAMissingTransitionPictureChangesNothing)
{
    // Everything the command would change is in place: a gallery cell for the picture, its
    // companion picture, and another companion showing.
    GxGetDBCGMode().GetRow(2)->FileName[0] = u"e1";
    WritePicture("cg/ev/e1_w.png", 64, 48);
    ASSERT_TRUE(Run("ev(\"e1\", 0, NULL, 0, 0, NULL, 1, \"other\")\n")) << Errors();
    Perman().m_ShowedCGFlags.clear();
    screen->log.clear();
    log->lines.clear();

    EXPECT_FALSE(Run("ev(\"e1\", 300, \"none\")\n"));
    EXPECT_TRUE(Logged("ev:トランジション画像ファイルが見つかりません[cg/tr/none]")) << Errors();
    EXPECT_TRUE(Perman().m_ShowedCGFlags.empty()) << "the picture was not marked as seen";
    EXPECT_TRUE(screen->bgw->Calls().empty());
    EXPECT_EQ(screen->bgw->GetCurrentContent()->m_ContentFileName, u"cg/ev/other.png");
    EXPECT_TRUE(screen->bg->Calls().empty());
    EXPECT_TRUE(screen->Matching("CaptureScreen").empty());
    EXPECT_TRUE(screen->Matching("Ruko Clear").empty());
}

TEST_F(BackgroundCommands, EvMarksTheGalleryCellOfItsFileTitleWhateverTheCase)
{
    // The third name of row 3 is the match for ev_ruko01 despite the different case, and the flag
    // is stored as the row spells it.
    GxGetDBCGMode().GetRow(3)->FileName[2] = u"EV_Ruko01";
    GxGetDBCGMode().GetRow(4)->FileName[0] = u"ev_gone";
    WritePicture("cg/ev/ev_ruko01.png", 64, 48);
    ASSERT_TRUE(Run("ev(\"ev_ruko01\", 0)\n")) << Errors();
    EXPECT_EQ(Perman().m_ShowedCGFlags.count(u"EV_Ruko01"), 1u);
    EXPECT_EQ(Perman().m_ShowedCGFlags.size(), 1u);

    // A picture that is not there still counts when the switch lets the command go on.
    ASSERT_TRUE(Run("ev(\"EV_GONE\", 0)\nev(\"e1\", 0)\n")) << Errors();
    // EV_GONE has no file and is marked as ev_gone, the row's spelling. e1 matches neither row 3
    // nor row 4, so the count stays 2.
    EXPECT_EQ(Perman().m_ShowedCGFlags.count(u"ev_gone"), 1u);
    EXPECT_EQ(Perman().m_ShowedCGFlags.size(), 2u) << "a picture without a cell marks nothing";

    ASSERT_TRUE(Run("bg(\"ev_ruko01\", 0)\n")) << Errors();
    EXPECT_EQ(Perman().m_ShowedCGFlags.size(), 2u) << "backgrounds are no gallery pictures";
}

// ev.color and bg.color both set the one bg layer's colour, and no argument gives white. act_move
// queues a linear move behind what is pending, keeps the layer's z and unpauses the layer.
TEST_F(BackgroundCommands, ColorAndMoveActOnTheOneBackgroundLayer)
{
    ASSERT_TRUE(Run("ev.color(0x00FF00)\n")) << Errors();
    ExpectColor(GxFColor(0.0f, 1.0f, 0.0f, 1.0f), "ev.color");
    ASSERT_TRUE(Run("bg.color()\n")) << Errors();
    ExpectColor(GxFColor(1.0f, 1.0f, 1.0f, 1.0f), "bg.color");

    GxTaskLayer& bg = *screen->bg;
    bg.SetPos(GxVector3(1.0f, 2.0f, 3.0f, 0.0f));
    bg.AddActionWait(0, 100);
    bg.m_ActionPause = true;
    ASSERT_TRUE(Run("bg.act_move(10, 20.5, 300)\nev.act_move(-4, 8)\n")) << Errors();
    EXPECT_FALSE(bg.m_ActionPause);
    const auto& qList = bg.GetActionQueue(0);
    const std::vector<GxActionParam> q(qList.begin(), qList.end());
    ASSERT_EQ(q.size(), 3u) << "the earlier action stays in front";
    EXPECT_EQ(q[0].m_ActionType, ACTIONTYPE_WAIT);
    EXPECT_EQ(q[1].m_ActionType, ACTIONTYPE_MOVETO);
    EXPECT_EQ(q[1].m_TimeTotal, 300);
    EXPECT_EQ(q[1].m_InterMode, static_cast<uint32_t>(ACTIONINTER_LINEAR));
    EXPECT_FLOAT_EQ(q[1].m_End.x, 10.0f);
    EXPECT_FLOAT_EQ(q[1].m_End.y, 20.5f);
    EXPECT_FLOAT_EQ(q[1].m_End.z, 3.0f);
    EXPECT_EQ(q[2].m_TimeTotal, 0) << "no time: 0";
    EXPECT_FLOAT_EQ(q[2].m_End.x, -4.0f);
    // The 100 ms step ends the wait, 300 ms ends the first move and 1 ms ends the zero-time move,
    // leaving the second move's target.
    bg.UpdateAction(100);
    bg.UpdateAction(300);
    bg.UpdateAction(1);
    EXPECT_FLOAT_EQ(bg.GetPos().x, -4.0f);
    EXPECT_FLOAT_EQ(bg.GetPos().y, 8.0f);
}

TEST_F(BackgroundCommands, WaitsForTheBackgroundLayerWithTheirMasks)
{
    // bg.wa and ev.wa both wait on $BGLAYER. The expected mask is the second argument with bit 0
    // added (2 gives 3, 0 gives 1, 8 gives 9) and is 15 when that argument is missing. Only a
    // first argument of 1 sets the row's flag.
    ExpectLayerWaits(
        {
            {"bg.wa(1)", 15, true},
            {"bg.wa(0, 2)", 3, false},
            {"ev.wa(0, 0)", 1, false},
            {"ev.wa(\"\", 8)", 9, false},
            {"bg.wa()", 15, false},
        },
        u"$BGLAYER:SeqRukoMain");
}

}  // namespace

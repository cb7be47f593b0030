// The character sprite commands, run as script statements through the script host against the
// fake main play screen's stand layers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/GxBounds.h"
#include "core/GxWork.h"
#include "graphics/GxImageLoader.h"
#include "graphics/GxTexture.h"
#include "moa/GxMoaScriptHost.h"
#include "task/GxActorAction.h"
#include "tests/support/GxCommandScreenTest.h"

namespace {

using gxtest::CommandScreenTest;
using gxtest::RecordingLayer;
using Calls = std::vector<std::string>;

// The fixture adds picture and motion files to CommandScreenTest's game folder; Run, Stand, Data,
// screen and log all come from that base.
class SpriteCommands : public CommandScreenTest
{
protected:
    void SetUp() override
    {
        CommandScreenTest::SetUp();
        // The odd width of 301 produces half-pixel positions such as 361.5 in the alignment
        // checks.
        WritePicture("cg/stand/ruko/body.png", 301, 200);
        // This part is named in scripts without quotes, as in the block-without-endstand test.
        WritePicture("cg/stand/ruko/顔.png", 301, 200);
        // A part name that has a dot still gets .png appended, giving pose.arm.png.
        WritePicture("cg/stand/ruko/pose.arm.png", 301, 200);
        WritePicture("cg/stand/mio/body.png", 64, 64);
        GxNcProjectEx project;
        project.m_ProjectName = u"ruko";
        // The project has motion group g with motion m, so the cases naming group h or motion run
        // fail after one LoadMotion attempt. Only Ruko gets a project file, so sp.lnc on Mio
        // fails.
        GxNcAddLayer(GxNcAddMotion(GxNcAddMotionGroup(project, u"g"), u"m", 100), u"l");
        WriteBytes("gnc/ruko.gnc", GxNcProjectToBytes(project, GxContentForm::Binary));
    }
    void PutRuko(float x, float y, float z)
    {
        // The screen's call log is cleared after placing, so the checks see only calls from the
        // script run afterwards.
        Stand(u"Ruko").SetPos(GxVector3(x, y, z, 0.0f));
        screen->log.clear();
    }
};

// A stand block of one part more than the bound.
const std::string& PartsPastTheBound()
{
    static const std::string script = [] {
        std::string s = "stand(\"Ruko\")\n";
        // The loop runs from 0 through the bound inclusive, so it writes one part more than the
        // bound: with a bound of 64 that is 65 parts, matching the message's [65/上限64].
        for (size_t i = 0; i <= kGxBoundStandParts; ++i) s += "\"none\"\n";
        return s + "endstand";
    }();
    return script;
}

struct ErrorCase
{
    const char* what;
    const char* script;
    const char* message;
    const char* attempted = nullptr;  // the one load tried before the failure, if any
};

TEST_F(SpriteCommands, EveryFailureReportsItsMessageAndStopsTheScript)
{
    const ErrorCase cases[] = {
        {"empty name", "sp.color(\"\")", "sp.color:レイヤー名がありません"},
        {"unknown layer, restyling command", "sp.alpha(\"Nobody\")",
         "sp.alpha:レイヤーが見つかりません。キャラ名[Nobody]は未定義です"},
        {"unknown layer, stand block", "stand(\"Nobody\")\n\"body\"\nendstand",
         "stand:レイヤーが見つかりません。キャラ名[Nobody]は未定義です"},
        {"unknown layer, loading command", "sp.shake(\"Nobody\")",
         "sp.shake:レイヤーが見つかりません。命令が間違っているかキャラ名[Nobody]は未定義です"},
        {"unknown layer, wait", "sp.wa(\"Nobody\")",
         "sp.wa:レイヤーが見つかりません。命令が間違っているかキャラ名[Nobody]は未定義です"},
        {"layer without a character row", "sp.lcg(\"Ghost\", \"body\")", "sp.lcg:キャラ名[Ghost]は未定義です"},
        {"layer without a character row, stand block", "stand(\"Ghost\")\nendstand",
         "stand:キャラ名[Ghost]は未定義です"},
        {"missing picture", "sp.lcg(\"Ruko\", \"none\")", "sp.lcg:画像ファイルが見つかりません[cg/stand/ruko/none]"},
        {"missing part", "stand(\"Ruko\")\n\"body\"\n\"none\"\nendstand",
         "stand:画像ファイルが見つかりません[cg/stand/ruko/none]"},
        {"missing project", "sp.lnc(\"Mio\", \"g\", \"m\")", "sp.lnc:NCProjファイルが見つかりません[gnc/nowhere]"},
        {"missing motion", "sp.lnc(\"Ruko\", \"g\", \"run\")", "sp.lnc:モーショングループが存在しないか読み込みミスです",
         "Ruko LoadMotion gnc/ruko.gnc gnc/gis/ [g] run 0 800"},
        {"missing motion group", "sp.lnc(\"Ruko\", \"h\", \"m\")",
         "sp.lnc:モーショングループが存在しないか読み込みミスです", "Ruko LoadMotion gnc/ruko.gnc gnc/gis/ [h] m 0 800"},
        {"a command inside the block", "stand(\"Ruko\")\n\"body\"\nsp.alpha(\"Ruko\", 10)\nendstand",
         "stand:ENDSTANDに到達する前に処理できないトークンがあります["},
        {"a variable inside the block", "stand(\"Ruko\")\n\"body\"\ncount = 1\nendstand",
         "stand:ENDSTANDに到達する前に処理できないトークンがあります["},
        // Refused before any part is looked for: "none" names no file.
        {"parts past the bound", PartsPastTheBound().c_str(), "stand:パーツが多すぎるため表示できません[65/上限64]"},
    };
    for (const ErrorCase& c : cases) {
        log->lines.clear();
        screen->log.clear();
        // errorlog("after") follows every failing script; because it never logs, the script stops
        // at the failure.
        EXPECT_FALSE(Run(std::string(c.script) + "\nerrorlog(\"after\")\n")) << c.what;
        EXPECT_TRUE(Logged(c.message)) << c.what << "\n" << Errors();
        EXPECT_FALSE(Logged("after")) << c.what << ": the script stops";
        // Only the two missing-motion cases attempt a load. Every other failure happens before any
        // load, and none starts a transit.
        const Calls loads = c.attempted ? Calls{c.attempted} : Calls{};
        EXPECT_EQ(screen->Matching("Load"), loads) << c.what;
        EXPECT_TRUE(screen->Matching("StartLocalTransit").empty()) << c.what;
    }
}

TEST_F(SpriteCommands, ABlockWithoutEndstandEndsAtTheScriptsEndWithoutAMessage)
{
    PutRuko(40.0f, 30.0f, 5.0f);
    // Without endstand the block takes parts until the script ends, quoted or bare, and logs
    // nothing.
    EXPECT_TRUE(Run("stand(\"Ruko\", \"L\", \"T\")\n\"body\"\n顔\n")) << Errors();
    EXPECT_TRUE(log->lines.empty()) << Errors();
    // All parts go to one compose call, as comma-separated paths in block order, with the default
    // time of 800.
    EXPECT_EQ(Stand(u"Ruko").Calls(), Calls{"ComposeMultiTextureFile cg/stand/ruko/body.png,cg/stand/ruko/顔.png 800"});
}

TEST_F(SpriteCommands, LcgWithANameOnlyFadesTheStandOut)
{
    // An sp.lcg with only a name leaves the stand empty and starts an 800 ms fade.
    ASSERT_TRUE(Run("sp.lcg(\"Ruko\", \"body\")\nsp.lcg(\"Ruko\")\n")) << Errors();
    RecordingLayer& ruko = Stand(u"Ruko");
    EXPECT_EQ(ruko.Calls(), (Calls{"ComposeMultiTextureFile cg/stand/ruko/body.png 800", "StartLocalTransit 800"}));
    EXPECT_EQ(ruko.GetCurrentContent()->m_ContentType, CONTENTTYPE_NONE);
    EXPECT_TRUE(ruko.IsLocalTransit());
    EXPECT_EQ(ruko.GetLocalTransit().m_TransitTimeTotal, 800);
}

TEST_F(SpriteCommands, LcgLoadsThePictureWhichStaysVisibleAndPlacesItByItsSize)
{
    PutRuko(40.0f, 30.0f, 5.0f);
    ASSERT_TRUE(Run("sp.lcg(\"Ruko\", \"body\", \"M\", \"B\")\n")) << Errors();
    RecordingLayer& ruko = Stand(u"Ruko");
    // A transit after the load would switch to an empty record and fade the new stand out.
    EXPECT_EQ(ruko.Calls(), Calls{"ComposeMultiTextureFile cg/stand/ruko/body.png 800"});
    ASSERT_EQ(ruko.GetCurrentContent()->m_ContentType, CONTENTTYPE_TEXTUREFILE);
    EXPECT_EQ(ruko.GetCurrentContent()->m_Width, 301);
    const GxVector3 p = ruko.GetPos();
    // The numbers fit a 1024 x 768 screen: M gives (1024 - 301) / 2 = 361.5 and B gives 768 - 200
    // = 568.
    EXPECT_FLOAT_EQ(p.x, 361.5f);
    EXPECT_FLOAT_EQ(p.y, 568.0f);
    EXPECT_FLOAT_EQ(p.z, 5.0f) << "z stays";
}

TEST_F(SpriteCommands, LcgAlignsAgainstTheContentSize)
{
    struct Case
    {
        const char* args;
        float x, y;
    };
    // The picture is 301 x 200; the layer stands at (40, 30).
    const Case cases[] = {
        {"\"L\", \"T\"", 0.0f, 0.0f},
        {"\"R\", \"M\"", 723.0f, 284.0f},
        {"\"M\", \"B\"", 361.5f, 568.0f},
        {"120, 64.5", 120.0f, 64.5f},
        {"NULL, NULL", 40.0f, 568.0f},
        {"\"l\", \"t\"", 40.0f, 568.0f},
    };
    for (const Case& c : cases) {
        PutRuko(40.0f, 30.0f, 5.0f);
        ASSERT_TRUE(Run(std::string("sp.lcg(\"Ruko\", \"body\", ") + c.args + ")\n")) << c.args << Errors();
        EXPECT_FLOAT_EQ(Stand(u"Ruko").GetPos().x, c.x) << c.args;
        EXPECT_FLOAT_EQ(Stand(u"Ruko").GetPos().y, c.y) << c.args;
    }
    // Without a picture the size of what was shown before counts.
    PutRuko(40.0f, 30.0f, 5.0f);
    // With a NULL picture, the 301 x 200 picture loaded by the previous case sets the size used
    // for R and B.
    ASSERT_TRUE(Run("sp.lcg(\"Ruko\", NULL, \"R\", \"B\")\n")) << Errors();
    EXPECT_FLOAT_EQ(Stand(u"Ruko").GetPos().x, 723.0f);
    EXPECT_FLOAT_EQ(Stand(u"Ruko").GetPos().y, 568.0f);
}

TEST_F(SpriteCommands, LcgMoveTimeOrderAndTransitMode)
{
    RecordingLayer& ruko = Stand(u"Ruko");

    PutRuko(40.0f, 30.0f, 5.0f);
    // Mode 4 is set first, so the check below shows that sp.lcg without a mode argument resets it
    // to 1.
    ruko.SetLocalTransitMode(4);
    // The arguments after the alignment are order, transit time and move time; a move time of 0
    // places the layer at once and queues nothing.
    ASSERT_TRUE(Run("sp.lcg(\"Ruko\", \"body\", \"L\", \"T\", NULL, NULL, 0)\n")) << Errors();
    EXPECT_FLOAT_EQ(ruko.GetPos().x, 0.0f) << "a move time of 0 places at once";
    EXPECT_TRUE(ruko.GetActionQueue(0).empty());
    EXPECT_EQ(ruko.GetLocalTransitMode(), 1) << "the mode defaults to the eased cross-fade";
    EXPECT_FLOAT_EQ(ruko.GetOrderZ(), 1000.0f) << "no order argument leaves the order";

    PutRuko(40.0f, 30.0f, 5.0f);
    // The pause is set beforehand, so the check can show that sp.lcg lifts it when it queues the
    // move.
    ruko.m_ActionPause = true;
    // Order 7.5, transit 300, a move of 500 ms and transit mode 3; the move target keeps z at 5.
    ASSERT_TRUE(Run("sp.lcg(\"Ruko\", \"body\", \"L\", \"T\", 7.5, 300, 500, 3)\n")) << Errors();
    EXPECT_FLOAT_EQ(ruko.GetPos().x, 40.0f) << "the move has not run yet";
    ASSERT_EQ(ruko.GetActionQueue(0).size(), 1u);
    const GxActionParam& move = ruko.GetActionQueue(0).front();
    EXPECT_EQ(move.m_ActionType, ACTIONTYPE_MOVETO);
    EXPECT_EQ(move.m_TimeTotal, 500);
    EXPECT_FLOAT_EQ(move.m_End.x, 0.0f);
    EXPECT_FLOAT_EQ(move.m_End.y, 0.0f);
    EXPECT_FLOAT_EQ(move.m_End.z, 5.0f);
    EXPECT_FALSE(ruko.m_ActionPause);
    EXPECT_FLOAT_EQ(ruko.GetOrderZ(), 7.5f);
    EXPECT_EQ(ruko.GetLocalTransitMode(), 3);
    EXPECT_EQ(ruko.Calls(), Calls{"ComposeMultiTextureFile cg/stand/ruko/body.png 300"});
    // Advancing the action by its full 500 ms lands the layer on the target (0, 0).
    ruko.UpdateAction(500);
    EXPECT_FLOAT_EQ(ruko.GetPos().x, 0.0f);
    EXPECT_FLOAT_EQ(ruko.GetPos().y, 0.0f);
}

TEST_F(SpriteCommands, AStandBlockLoadsItsPartsInBlockOrderAndTheScriptGoesOnAfterIt)
{
    PutRuko(40.0f, 30.0f, 5.0f);
    // The stand arguments are x, y, order and transit time, which show up as 250 in the compose
    // call.
    ASSERT_TRUE(Run("stand(\"Ruko\", \"M\", \"B\", 3, 250)\n"
                    "\"body\"\n"
                    "顔\n"
                    "pose.arm\n"
                    "endstand\n"
                    "sp.alpha(\"Ruko\", 77)\n"))
        << Errors();
    RecordingLayer& ruko = Stand(u"Ruko");
    // The three parts make one compose call, so the layer changes once.
    EXPECT_EQ(ruko.Calls(), Calls{"ComposeMultiTextureFile cg/stand/ruko/body.png,cg/stand/ruko/顔.png,"
                                  "cg/stand/ruko/pose.arm.png 250"});
    EXPECT_EQ(ruko.GetCurrentContent()->m_ContentType, CONTENTTYPE_TEXTUREFILE) << "the stand stays visible";
    EXPECT_FLOAT_EQ(ruko.GetPos().x, 361.5f);
    EXPECT_FLOAT_EQ(ruko.GetPos().y, 568.0f);
    EXPECT_FLOAT_EQ(ruko.GetOrderZ(), 3.0f);
    EXPECT_EQ(ruko.GetAlpha(), 77) << "the statement after endstand runs";
}

// Parts whose reads, decodes and blends pass a frame's share are composed over several runs of
// the statement: each run does a frame's share (never counted against the statement's bound)
// without touching the layer, the worker stands on the stand's line until the last band is
// blended, and then the stand shows and the script goes on.
TEST_F(SpriteCommands, AStandOfLargePartsIsComposedOverSeveralRunsOfItsStatement)
{
    constexpr uint32_t kSide = 2048;
    WritePicture("cg/stand/ruko/big0.png", kSide, kSide, 0xFFFF0000u);
    WritePicture("cg/stand/ruko/big1.png", kSide, kSide, 0x8000FF00u);
    WritePicture("cg/stand/ruko/big2.png", kSide, kSide, 0x800000FFu);
    const uint64_t pixels = uint64_t(kSide) * kSide;
    // Decoding three 2048-square parts and blending two passes one frame's share, so the stand
    // cannot be composed in a single run.
    ASSERT_GT(3 * pixels * kGxWorkPerPixelDecoded + 2 * pixels * kGxWorkPerPixelBlended, kGxBoundComposeWorkPerFrame);
    const std::string story = "stand(\"Ruko\", \"M\", \"B\", 3, 250)\n\"big0\"\n\"big1\"\n\"big2\"\nendstand\n"
                              "sp.alpha(\"Ruko\", 77)\n";
    const std::string call =
        "ComposeMultiTextureFile cg/stand/ruko/big0.png,cg/stand/ruko/big1.png,cg/stand/ruko/big2.png 250";
    PutRuko(40.0f, 30.0f, 5.0f);
    // Run over the whole story ends with the stand shown and the statement after the block run.
    ASSERT_TRUE(Run(story)) << Errors();
    RecordingLayer& ruko = Stand(u"Ruko");
    EXPECT_EQ(ruko.Calls(), Calls{call}) << "the layer is touched once, when every part is composed";
    ASSERT_EQ(ruko.GetCurrentContent()->m_ContentType, CONTENTTYPE_TEXTUREFILE);
    EXPECT_EQ(ruko.GetCurrentContent()->m_Width, int32_t(kSide));
    GxTexture* texture = ruko.GetCurrentContent()->m_pTexture.get();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetPixel(kSide - 1, kSide - 1), GxBlendPixel(GxBlendPixel(0xFFFF0000u, 0x8000FF00u), 0x800000FFu))
        << "every band of every part blended";
    EXPECT_EQ(ruko.GetAlpha(), 77) << "the statement after endstand runs once the stand is made";
    EXPECT_TRUE(log->lines.empty()) << Errors();

    // Step by step: the first run leaves the worker on the stand's line with the stand not shown.
    ASSERT_TRUE(g_MoaWorkerEx->StartAtLabel(u"MAIN", nullptr));
    ruko.Clear();
    const uint64_t before = GxGetWork();
    ASSERT_TRUE(g_MoaWorkerEx->Run(g_MoaBuiltinEx));
    // A run stops early only when the next decode would pass the share, so its work plus one
    // decode plus 1 MiB of slack reaches the share.
    EXPECT_GE(GxGetWork() - before + pixels * kGxWorkPerPixelDecoded + (1u << 20), kGxBoundComposeWorkPerFrame)
        << "a frame's share, but for a part's decode that would pass it";
    // The run may overshoot the share by no more than that one decode.
    EXPECT_LT(GxGetWork() - before, kGxBoundComposeWorkPerFrame + pixels * kGxWorkPerPixelDecoded)
        << "and the step that passed it";
    EXPECT_EQ(GxGetWorkCut(), GxWorkCut::None);
    EXPECT_EQ(g_MoaWorkerEx->GetLine(nullptr), 1) << "on the stand's line";
    EXPECT_EQ(ruko.GetCurrentContent()->m_ContentType, CONTENTTYPE_NONE) << "nothing shown yet";
    // At most ten more runs are allowed before the stand must show.
    for (int runs = 0; runs < 10 && ruko.GetCurrentContent()->m_ContentType == CONTENTTYPE_NONE; ++runs)
        ASSERT_TRUE(g_MoaWorkerEx->Run(g_MoaBuiltinEx));
    EXPECT_EQ(ruko.GetCurrentContent()->m_ContentType, CONTENTTYPE_TEXTUREFILE);
    EXPECT_EQ(g_MoaWorkerEx->GetLine(nullptr), 6) << "past the block";
    EXPECT_TRUE(log->lines.empty()) << Errors();
}

// Stands of two characters in one statement share one frame's share of picture work: a run of
// it takes the share or one part's decode, never a share each, neither layer is touched until
// both are composed, and neither is composed again.
TEST_F(SpriteCommands, StandsOfOneStatementShareAFramesShareAndShowOnce)
{
    constexpr uint32_t kSide = 3072;
    WritePicture("cg/stand/ruko/big.png", kSide, kSide, 0xFFFF0000u);
    WritePicture("cg/stand/mio/big.png", kSide, kSide, 0xFF0000FFu);
    // The cost of decoding one 3072-square picture is the only overshoot a run may have beyond the
    // shared share.
    const uint64_t decode = uint64_t(kSide) * kSide * kGxWorkPerPixelDecoded;
    // Both lcg calls sit in one expression statement. The arguments 1, 0 are order 1 and transit
    // time 0, which is why the compose calls end in 0.
    ASSERT_TRUE(Run("x = sp.lcg(\"Ruko\", \"big\", \"L\", \"T\", 1, 0) + sp.lcg(\"Mio\", \"big\", \"L\", \"T\", 2, 0)\n"
                    "sp.alpha(\"Ruko\", 77)\n"))
        << Errors();
    RecordingLayer& ruko = Stand(u"Ruko");
    RecordingLayer& mio = Stand(u"Mio");
    ASSERT_TRUE(g_MoaWorkerEx->StartAtLabel(u"MAIN", nullptr));
    ruko.Clear();
    mio.Clear();
    screen->log.clear();
    int runs = 0;
    // Runs continue while the worker is still on the statement's line.
    for (; runs < 20 && g_MoaWorkerEx->GetLine(nullptr) <= 1; ++runs) {
        const uint64_t before = GxGetWork();
        ASSERT_TRUE(g_MoaWorkerEx->Run(g_MoaBuiltinEx));
        EXPECT_LT(GxGetWork() - before, kGxBoundComposeWorkPerFrame + decode + (1u << 20)) << "run " << runs;
        // Both layers hold the same content type after every run, so they show in the same run.
        EXPECT_EQ(ruko.GetCurrentContent()->m_ContentType, mio.GetCurrentContent()->m_ContentType)
            << "shown in the same run, run " << runs;
    }
    // More than two runs show that the two pictures together passed one share.
    EXPECT_GT(runs, 2) << "more than a frame's share in all";
    EXPECT_EQ(g_MoaWorkerEx->GetLine(nullptr), 2) << "the statement done";
    EXPECT_EQ(ruko.Calls(), Calls{"ComposeMultiTextureFile cg/stand/ruko/big.png 0"});
    EXPECT_EQ(mio.Calls(), Calls{"ComposeMultiTextureFile cg/stand/mio/big.png 0"});
    ASSERT_NE(ruko.GetCurrentContent()->m_pTexture, nullptr);
    ASSERT_NE(mio.GetCurrentContent()->m_pTexture, nullptr);
    EXPECT_EQ(ruko.GetCurrentContent()->m_pTexture->GetPixel(kSide - 1, kSide - 1), 0xFFFF0000u);
    EXPECT_EQ(mio.GetCurrentContent()->m_pTexture->GetPixel(kSide - 1, kSide - 1), 0xFF0000FFu);
    EXPECT_TRUE(log->lines.empty()) << Errors();
}

// A condition cannot run again: its stand, more than a frame's share, is composed at once.
TEST_F(SpriteCommands, AStandInAConditionIsComposedAtOnce)
{
    // The IF statement cannot be run again, so its stand is composed within one run even though it
    // passes the share.
    constexpr uint32_t kSide = 3072;
    WritePicture("cg/stand/ruko/big.png", kSide, kSide, 0xFFFF0000u);
    ASSERT_TRUE(Run("IF (sp.lcg(\"Ruko\", \"big\", \"L\", \"T\", 1, 0)) {\n}\nsp.alpha(\"Ruko\", 77)\n")) << Errors();
    RecordingLayer& ruko = Stand(u"Ruko");
    EXPECT_EQ(ruko.Calls(), Calls{"ComposeMultiTextureFile cg/stand/ruko/big.png 0"});
    ASSERT_NE(ruko.GetCurrentContent()->m_pTexture, nullptr);
    EXPECT_EQ(ruko.GetCurrentContent()->m_pTexture->GetPixel(kSide - 1, kSide - 1), 0xFFFF0000u);
    EXPECT_EQ(ruko.GetAlpha(), 77);
    EXPECT_TRUE(log->lines.empty()) << Errors();
}

TEST_F(SpriteCommands, AnEmptyStandBlockFadesTheStandOut)
{
    PutRuko(40.0f, 30.0f, 5.0f);
    ASSERT_TRUE(Run("stand(\"Ruko\", \"L\", \"T\")\nendstand\nsp.alpha(\"Ruko\", 9)\n")) << Errors();
    // An empty block only starts the default 800 ms fade; it composes nothing and does not move
    // the layer.
    EXPECT_EQ(Stand(u"Ruko").Calls(), Calls{"StartLocalTransit 800"});
    EXPECT_FLOAT_EQ(Stand(u"Ruko").GetPos().x, 40.0f) << "an empty block does not move the layer";
    EXPECT_EQ(Stand(u"Ruko").GetAlpha(), 9);
}

TEST_F(SpriteCommands, LncLoadsTheMotionWithStartFrameZeroOrOnlyFades)
{
    PutRuko(40.0f, 30.0f, 5.0f);
    ASSERT_TRUE(Run("sp.lnc(\"Ruko\")\n")) << Errors();
    EXPECT_EQ(Stand(u"Ruko").Calls(), Calls{"StartLocalTransit 800"}) << "no motion: only the transition";
    EXPECT_FLOAT_EQ(Stand(u"Ruko").GetPos().x, 40.0f);

    PutRuko(40.0f, 30.0f, 5.0f);
    // Arguments are group, motion, x, y, a further argument and time: NULL y keeps 30, the load
    // starts at frame 0, and the time is 400.
    ASSERT_TRUE(Run("sp.lnc(\"Ruko\", \"g\", \"m\", 12.5, NULL, NULL, 400)\n")) << Errors();
    EXPECT_EQ(Stand(u"Ruko").Calls(), Calls{"LoadMotion gnc/ruko.gnc gnc/gis/ [g] m 0 400"});
    EXPECT_EQ(Stand(u"Ruko").GetCurrentContent()->m_ContentType, CONTENTTYPE_NCMOTION);
    EXPECT_FLOAT_EQ(Stand(u"Ruko").GetPos().x, 12.5f);
    EXPECT_FLOAT_EQ(Stand(u"Ruko").GetPos().y, 30.0f) << "no y argument keeps the current y";
}

TEST_F(SpriteCommands, WaStoresTheKindsAndTheLayer)
{
    ASSERT_TRUE(Run("sp.wa(\"Ruko\")\n")) << Errors();
    EXPECT_EQ(Data().m_Hold_EndOfLayerActionSeparate, 15);
    EXPECT_EQ(Data().m_Hold_EndOfLayerActionSeparate_LayerName, u"Ruko");
    EXPECT_FALSE(Data().m_HideWindowByCommandFlag);

    // The first argument hides the window and the second is stored as given. Unlike mv.wa, sp.wa
    // does not OR in bit 0: kinds 2 store 2.
    ASSERT_TRUE(Run("sp.wa(\"Mio\", 1, 2)\n")) << Errors();
    EXPECT_EQ(Data().m_Hold_EndOfLayerActionSeparate, 2);
    EXPECT_EQ(Data().m_Hold_EndOfLayerActionSeparate_LayerName, u"Mio");
    EXPECT_TRUE(Data().m_HideWindowByCommandFlag);
}

TEST_F(SpriteCommands, ColorAlphaAndBlendWithTheirDefaults)
{
    struct Case
    {
        const char* script;
        GxFColor color;
    };
    // The alpha byte of the argument is ignored, so 0x00FF0000 still gives full alpha. 0x3300FF
    // gives r = 0x33 / 255 = 0.2 and b = 1. No argument gives white.
    const Case colors[] = {
        {"sp.color(\"Ruko\", 0xFFFF0000)", GxFColor(1.0f, 0.0f, 0.0f, 1.0f)},
        {"sp.color(\"Ruko\", 0x00FF0000)", GxFColor(1.0f, 0.0f, 0.0f, 1.0f)},
        {"sp.color(\"Ruko\", 0x3300FF)", GxFColor(0.2f, 0.0f, 1.0f, 1.0f)},
        {"sp.color(\"Ruko\")", GxFColor(1.0f, 1.0f, 1.0f, 1.0f)},
    };
    for (const Case& c : colors) {
        // Half grey is set first, so a command that sets nothing would show up as 0.5.
        Stand(u"Ruko").SetColor0(GxFColor(0.5f, 0.5f, 0.5f, 0.5f));
        ASSERT_TRUE(Run(std::string(c.script) + "\n")) << c.script << Errors();
        const GxFColor got = Stand(u"Ruko").GetColor0();
        EXPECT_FLOAT_EQ(got.r, c.color.r) << c.script;
        EXPECT_FLOAT_EQ(got.g, c.color.g) << c.script;
        EXPECT_FLOAT_EQ(got.b, c.color.b) << c.script;
        EXPECT_FLOAT_EQ(got.a, c.color.a) << c.script;
    }

    ASSERT_TRUE(Run("sp.alpha(\"Ruko\", 40)\nsp.blend(\"Ruko\", 3)\nsp.alpha(\"Mio\", 40)\nsp.blend(\"Mio\", 3)\n"
                    "sp.alpha(\"Mio\")\nsp.blend(\"Mio\")\n"))
        << Errors();
    EXPECT_EQ(Stand(u"Ruko").GetAlpha(), 40);
    EXPECT_EQ(Stand(u"Ruko").GetBlendMode(), 3);
    // With no argument, alpha goes back to 255 and blend to 2.
    EXPECT_EQ(Stand(u"Mio").GetAlpha(), 255);
    EXPECT_EQ(Stand(u"Mio").GetBlendMode(), 2);
}

TEST_F(SpriteCommands, ShakeWithItsDefaultsAndShakeEndStopsAtOnce)
{
    ASSERT_TRUE(Run("sp.shake(\"Ruko\")\nsp.shake(\"Mio\", 300, 4, -6)\n")) << Errors();
    // The defaults give StartShake 0 0 0 0 800. For Mio, 300, 4, -6 are logged as 4 -6 0 0 300,
    // with the time last.
    EXPECT_EQ(Stand(u"Ruko").Calls(), Calls{"StartShake 0 0 0 0 800"});
    EXPECT_EQ(Stand(u"Mio").Calls(), Calls{"StartShake 4 -6 0 0 300"});
    EXPECT_TRUE(Stand(u"Mio").IsShaking());
    ASSERT_TRUE(Run("sp.shake_end(\"Mio\")\n")) << Errors();
    EXPECT_FALSE(Stand(u"Mio").IsShaking());
}

TEST_F(SpriteCommands, ClearAllFadesEveryStandOutAndNothingElse)
{
    ASSERT_TRUE(Run("sp.lcg(\"Ruko\", \"body\")\nsp.lcg(\"Mio\", \"body\")\n")) << Errors();
    screen->log.clear();
    ASSERT_TRUE(Run("sp.clearall(300)\n")) << Errors();
    // Every layer in the stand folder fades, Ghost too even though it has no character row, and in
    // folder order.
    EXPECT_EQ(screen->log, (Calls{"Ruko StartLocalTransit 300", "Mio StartLocalTransit 300",
                                  "Ghost StartLocalTransit 300"}))
        << "the layers after the stand folder are not touched";
    EXPECT_EQ(Stand(u"Ruko").GetCurrentContent()->m_ContentType, CONTENTTYPE_NONE);
    screen->log.clear();
    ASSERT_TRUE(Run("sp.clearall()\n")) << Errors();
    // With no time argument each of the three fades takes 800 ms.
    EXPECT_EQ(screen->Matching("StartLocalTransit 800").size(), 3u);
}

}  // namespace

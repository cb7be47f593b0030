// A compiled script running on the main play screen that the program's start-up builds: the
// statements a frame runs, costly statements and a signal ending the run, and a loaded stand
// composed over frames before the script goes on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "screen/GxSeqBase.h"
#include "task/GxRenderLayer.h"
#include "task/GxTaskManage.h"
#include "core/GxString.h"
#include "core/GxContentReader.h"
#include "game/GxSystemConfig.h"
#include "game/GxUserData.h"
#include "layer/GxLayerContent.h"
#include "layer/GxTaskLayer.h"
#include "moa/GxMoaScriptHost.h"
#include "moa/GxMoaVariableTable.h"
#include "platform/os/GxTermination.h"
#include "seq/SeqRukoMain.h"
#include "seq/SeqSystem.h"
#include "tests/support/GxHideScreen.h"
#include "tests/game/game_core_fixture.h"
#include "tests/support/GxPictureWriter.h"
#include "tests/support/GxContentFixture.h"
#include "tests/seq/seq_ruko_main_fixture.h"

namespace {

using namespace rukomaintest;

// One frame of the program's update walk over the current screen.
void UpdateFrame(GxTaskManage* tm)
{
    GxTaskBase* current = tm->GetCurrentSequence();
    if (!tm->IsMainStarted()) tm->UpdatePreMainTasks(current, 0, kFrame);
    tm->UpdateTasks(current, 0, kFrame);
}

// The screen the start-up built, in the program's task tree, running the loaded package.
TEST(SeqRukoMainScript, StatementsRunInOneFrameUpToTheWaitAndALoopGetsABudget)
{
    g_MainScreenFlags = GxMainScreenFlags();
    gametest::StartedCore app([](const std::filesystem::path& game) {
        FillTables();
        WritePackage(game, kScript);
    });
    ASSERT_TRUE(app.initialized);
    GxTaskManage* tm = app.core->GetTaskManage();
    auto* screen = dynamic_cast<SeqRukoMain*>(tm->FindTaskByName(u"SeqRukoMain"));
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(g_MoaWorkerEx, nullptr);
    // A bare stand-in: the program's battle-map screen would stop the script on entry.
    gxtest::HideProgramScreen(tm, u"SeqBmapSelect");
    auto* bmap = new GxSeqBase(u"SeqBmapSelect", tm->GetRootTask());
    ASSERT_TRUE(tm->ChangeSequence(screen, 0));
    tm->ExecuteChangeSequence();
    ASSERT_TRUE(g_MoaWorkerEx->StartAtLabel(u"MAIN", nullptr));
    auto n = [] { return g_MoaWorkerEx->GetVariableTable().FindVariable(u"n")->m_Value.GetInt(); };

    auto frame = [tm] { UpdateFrame(tm); };
    frame();
    EXPECT_EQ(n(), 3) << "every statement up to the change of screen ran in the first frame";
    EXPECT_EQ(tm->GetPendingSequence(), bmap);
    frame();
    EXPECT_EQ(n(), 3) << "nothing runs while the change is pending";

    // Back on the screen, the script loops without waiting: each frame gives the budget.
    tm->ExecuteChangeSequence();
    tm->ChangeSequence(screen, 0);
    tm->ExecuteChangeSequence();
    AllLogs logs;
    frame();
    const int64_t first = n();
    EXPECT_GT(first, 100);
    frame();
    frame();
    EXPECT_GT(n(), first) << "frames keep coming and the script goes on";
    EXPECT_LE(n() - 100, 3 * kGxBoundStatementsPerFrame);
    // Going on in the next frame is pacing, not an error: a note in the debug log, once for the
    // script line, however many frames the loop spans.
    EXPECT_EQ(logs.Count("SeqRukoMain::Update"), 1u) << "noted once";
    EXPECT_EQ(logs.Count("Script=\"MAIN\""), 1u);
    EXPECT_EQ(logs.Errors(), 0u) << "nothing in the error log";

    // A wait ends the run; the same loop after it is noted at most at its other line, and each
    // line once.
    app.core->GetUserData()->m_Hold_WaitClick = 2;
    frame();
    const int64_t held = n();
    frame();
    EXPECT_EQ(n(), held);
    app.core->GetUserData()->m_Hold_WaitClick = 0;
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_GT(n(), held);
    std::set<std::string> notes;
    for (const auto& [level, line] : logs.lines) {
        if (line.find("SeqRukoMain::Update") == std::string::npos) continue;
        EXPECT_TRUE(notes.insert(line.substr(line.find("Script="))).second) << line;
    }
    EXPECT_LE(notes.size(), 2u);
    EXPECT_EQ(logs.Errors(), 0u);
    g_MainScreenFlags = GxMainScreenFlags();
}

// Each statement of this loop copies a text of 1 Mi units twice: a frame's budget holds two or
// three of them, not ten thousand. A signal's quit ends the frame's run before any statement.
const char* const kCostlyLoop = R"(
GLOBAL INGAME s = "xxxxxxxxxxxxxxxx"
GLOBAL INGAME t = ""
GLOBAL INGAME n = 0
*MAIN
*G
s := s
IF (strlen(s) < 1048576) {
jump("G")
}
*L
t = s
n = n + 1
jump("L")
)";

TEST(SeqRukoMainScript, CostlyStatementsEndTheFrameByTheirWorkAndASignalEndsTheRun)
{
    g_MainScreenFlags = GxMainScreenFlags();
    gametest::StartedCore app([](const std::filesystem::path& game) {
        FillTables();
        WritePackage(game, kCostlyLoop);
    });
    ASSERT_TRUE(app.initialized);
    GxTaskManage* tm = app.core->GetTaskManage();
    auto* screen = dynamic_cast<SeqRukoMain*>(tm->FindTaskByName(u"SeqRukoMain"));
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(tm->ChangeSequence(screen, 0));
    tm->ExecuteChangeSequence();
    ASSERT_TRUE(g_MoaWorkerEx->StartAtLabel(u"MAIN", nullptr));
    auto n = [] { return g_MoaWorkerEx->GetVariableTable().FindVariable(u"n")->m_Value.GetInt(); };
    auto frame = [tm] { UpdateFrame(tm); };
    AllLogs logs;
    // The doubling takes a few frames of its own; then every frame adds a few to n.
    for (int i = 0; i < 10; ++i) frame();
    for (int i = 0; i < 5; ++i) {
        const int before = n();
        frame();
        EXPECT_GE(n() - before, 1);
        EXPECT_LE(n() - before, 3);
    }
    EXPECT_EQ(g_MoaWorkerEx->GetVariableTable().FindVariable(u"t")->m_Value.GetStringLength(), 1 << 20);
    // Noted once for each line whose frames it ran out at (the doubling, the copying loop), and
    // no more however many frames the loop spans.
    const size_t noted = logs.Count("SeqRukoMain::Update");
    EXPECT_GE(noted, 1u);
    EXPECT_LE(noted, 2u);
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(logs.Count("SeqRukoMain::Update"), noted);
    EXPECT_EQ(logs.Errors(), 0u);

    GxRequestTermination();
    const int held = n();
    frame();
    frame();
    GxClearTerminationRequest();
    EXPECT_EQ(n(), held);
    frame();
    EXPECT_GT(n(), held);
    g_MainScreenFlags = GxMainScreenFlags();
}

// A save's stand read into a layer of the screen is composed by the screen's frames, a share of
// picture work a frame, before its script: the script stands still until the scene is whole, then
// goes on. Three parts of 2048 x 2048 are more than one frame's share.
TEST(SeqRukoMainScript, ALoadedStandIsComposedOverFramesBeforeTheScriptGoesOn)
{
    g_MainScreenFlags = GxMainScreenFlags();
    const std::vector<std::u16string> parts = {u"cg/p0.png", u"cg/p1.png", u"cg/p2.png"};
    gametest::StartedCore app([&](const std::filesystem::path& game) {
        FillTables();
        WritePackage(game, "GLOBAL INGAME n = 0\n*MAIN\n*L\nn = n + 1\njump(\"L\")\n");
        const std::vector<uint8_t> png = gxtest::WritePngCompact(gxtest::TestPicture(2048, 2048, 0x80E07030u));
        for (const std::u16string& part : parts) {
            std::filesystem::create_directories(game / "cg");
            std::ofstream(game / GxWideToUtf8(part), std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                                             std::streamsize(png.size()));
        }
    });
    ASSERT_TRUE(app.initialized);
    GxTaskManage* tm = app.core->GetTaskManage();
    auto* screen = dynamic_cast<SeqRukoMain*>(tm->FindTaskByName(u"SeqRukoMain"));
    auto* layer = dynamic_cast<GxTaskLayer*>(tm->FindTaskByName(u"$BGLAYER:SeqRukoMain"));
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(tm->ChangeSequence(screen, 0));
    tm->ExecuteChangeSequence();
    ASSERT_TRUE(layer->LoadMultiTextureFile(parts, 0));
    const std::string saved =
        GxContentWriteToString(GxContentForm::Binary, [&](GxContentWriterBase& w) { layer->WriteContent(w); });
    layer->Clear();
    GxBinBuffer buffer;
    GxContentFillBuffer(buffer, saved);
    GxContentBinaryReader reader(buffer);
    ASSERT_TRUE(layer->ReadContent(reader));
    ASSERT_TRUE(layer->IsComposingLoaded());

    ASSERT_TRUE(g_MoaWorkerEx->StartAtLabel(u"MAIN", nullptr));
    auto n = [] { return g_MoaWorkerEx->GetVariableTable().FindVariable(u"n")->m_Value.GetInt(); };
    auto frame = [tm] { UpdateFrame(tm); };
    int frames = 0;
    for (; layer->IsComposingLoaded() && frames < 20; ++frames) {
        frame();
        if (layer->IsComposingLoaded()) {
            EXPECT_EQ(n(), 0) << "the script waits on the scene";
        }
    }
    EXPECT_GE(frames, 2) << "composed over frames";
    EXPECT_FALSE(layer->IsComposingLoaded());
    ASSERT_NE(layer->GetCurrentContent()->m_pTexture, nullptr);
    EXPECT_EQ(layer->GetCurrentContent()->m_Width, 2048);
    frame();
    EXPECT_GT(n(), 100) << "the story goes on once the scene is whole";
    g_MainScreenFlags = GxMainScreenFlags();
}

}  // namespace

// The battle-map selection screen built by the program's screen list from the battle-map UI
// tables: what entering stops and resets, story buttons by their label text, and the save,
// load and settings buttons, with a save made here coming back here.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "screen/GxSeqBase.h"
#include "game/GxUserData.h"
#include "graphics/GxGlobalRenderTarget.h"
#include "moa/GxMoaScriptHost.h"
#include "seq/SeqBmapSelect.h"
#include "tests/support/GxHideScreen.h"
#include "tests/game/game_test_util.h"
#include "tests/seq/screen_test_fixture.h"
#include "tests/support/GxFakeMainScreen.h"
#include "tests/support/GxMoaPackageBuilder.h"

namespace {

// Button i sits 60 apart: save 100, load 160, config 220, north 280, blank 340, each 40 high.
float ButtonY(int i) { return 100.0f + 60.0f * static_cast<float>(i); }

// Buttons from the battle-map tables: save, load, config, a story button to "north", one with
// an empty label. A screen-size picture and a script with the label.
void WriteBattleMap(const std::filesystem::path& root)
{
    const std::vector<std::vector<std::string>> modules = {
        screentest::ModuleRow(1, 18, "mod_bmap", 120, 40),
    };
    ASSERT_TRUE(screentest::WriteBytes(root / "data/db_uimodule_bmap.txt", screentest::TableText(modules)));
    const std::string ui = "$UI:SeqBmapSelect";
    // Order matters: Press indexes these names 0..4.
    const char* names[] = {"btn_save", "btn_load", "btn_config", "btn_north", "btn_blank"};
    std::vector<std::vector<std::string>> layout;
    for (int i = 0; i < 5; ++i) {
        std::vector<std::string> row = screentest::LayoutRow(i + 1, ui, "mod_bmap", names[i], 0, 100.0f, ButtonY(i));
        // Cell 14 of a layout row is the label text, empty by default; only the north button names
        // a script label.
        if (i == 3) row[14] = "north";
        layout.push_back(row);
    }
    ASSERT_TRUE(screentest::WriteBytes(root / "data/db_uilayout_bmap.txt", screentest::TableText(layout)));
    // A 1024 by 768 background picture for the screen.
    ASSERT_TRUE(screentest::WritePicture(root, "cg/uibmap/bg_bmap.png", 1024, 768));
    ASSERT_TRUE(screentest::WriteImageSet(root, "uigis/ui_bmap.gis", {{u"plate.png", 10, 10}}));
    GxMoaPackageBuilder b;
    // The script defines labels start and north; the builder's errors are shown if it fails.
    ASSERT_TRUE(b.AddScript(u"MAIN", "\n*start\n> Before.\n*north\n> North.\n")) << b.GetErrors();
    std::filesystem::create_directories(root / "bincode");
    // The compiled package goes where the game loads its script code.
    ASSERT_TRUE(b.WriteFile((root / "bincode" / "moacode.mwb").string()));
}

// Clicks 5 pixels inside button i at x 105.
void Press(screentest::Game& g, int i) { g.Click(105.0f, ButtonY(i) + 5.0f); }

TEST(BattleMapSelection, EnteringStopsAmbienceEffectsAndTheScriptAndMarksTheRestorePoint)
{
    screentest::Game g(WriteBattleMap);
    ASSERT_TRUE(g.initialized);
    // The program's main screen is hidden and a fake one added so the test can count the calls
    // entering makes on it.
    gxtest::HideProgramMainScreen((g.Tm()->GetRootTask())->GetManager());
    auto* main = new gxtest::FakeMainScreen(g.Tm()->GetRootTask(), {});
    GxUserData* data = g.core->GetUserData();
    ASSERT_NE(g_MoaWorkerEx, nullptr);
    // A running script, ambience, an effect, music and a click hold, all of which entering is
    // expected to clear, except the music.
    ASSERT_TRUE(g_MoaWorkerEx->StartAtLabel(u"start", nullptr));
    data->m_BGVRecord.m_FileName = u"sound/wind.ogg";
    data->m_SERecord[1].m_FileName = u"sound/step.ogg";
    data->m_BGMRecord.m_FileName = u"bgms/map.ogg";
    data->m_Hold_WaitClick = 2;
    data->m_RestoreSequence = u"SeqRukoMain";
    g.sound.TakeCalls();
    g.Enter(u"SeqBmapSelect", 0);

    // Entering makes this screen the restore point, replacing SeqRukoMain.
    EXPECT_EQ(data->GetRestoreSequence(), u"SeqBmapSelect");
    EXPECT_FALSE(g_MoaWorkerEx->IsRunning()) << "the story waits for a selection";
    EXPECT_TRUE(data->m_BGVRecord.m_FileName.empty());
    EXPECT_TRUE(data->m_SERecord[1].m_FileName.empty());
    EXPECT_EQ(data->m_BGMRecord.m_FileName, u"bgms/map.ogg") << "the music stays";
    EXPECT_EQ(data->m_Hold_WaitClick, 0);
    const std::vector<std::string> calls = g.sound.TakeCalls();
    // Exact match against the recorded sound calls.
    auto called = [&](const std::string& what) {
        for (const std::string& c : calls)
            if (c == what) return true;
        return false;
    };
    // The expected fades are streams 2 and 4..7, each with time 0.
    EXPECT_TRUE(called("FadeOutStream 2 0"));
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(called("FadeOutStream " + std::to_string(4 + i) + " 0")) << i;
    for (const std::string& c : calls) EXPECT_EQ(c.find("StopBGM"), std::string::npos) << c;
    // The fake main screen is asked to reset its visuals once.
    EXPECT_EQ(main->Matching("ResetVisuals").size(), 1u);
}

TEST(BattleMapSelection, AStoryButtonContinuesAtItsLabelAndAnEmptyOneDoesNothing)
{
    screentest::Game g(WriteBattleMap);
    ASSERT_TRUE(g.initialized);
    gxtest::HideProgramMainScreen((g.Tm()->GetRootTask())->GetManager());
    auto* main = new gxtest::FakeMainScreen(g.Tm()->GetRootTask(), {});
    g.Enter(u"SeqBmapSelect", 0);

    // The blank-label button starts no script and requests no screen change.
    Press(g, 4);
    EXPECT_FALSE(g.Tm()->IsChangeSequencePending());
    EXPECT_FALSE(g_MoaWorkerEx->IsRunning());

    // The north button resumes the script and requests the main screen, which loads its default
    // background once.
    Press(g, 3);
    EXPECT_TRUE(g_MoaWorkerEx->IsRunning());
    EXPECT_EQ(g.Tm()->GetPendingSequence(), main);
    EXPECT_EQ(main->bg->Calls().size(), 1u) << "the default background is loaded";
}

TEST(BattleMapSelection, MenuButtonsOpenTheirScreensAndASaveMadeHereComesBackHere)
{
    screentest::Game g(WriteBattleMap);
    ASSERT_TRUE(g.initialized);
    gxtest::HideProgramMainScreen((g.Tm()->GetRootTask())->GetManager());
    new gxtest::FakeMainScreen(g.Tm()->GetRootTask(), {});
    // Hidden so each menu button's change fails and is logged.
    for (const char16_t* missing : {u"SeqSave", u"SeqLoad", u"SeqConfig"})
        gxtest::HideProgramScreen(g.Tm(), missing);
    g.Enter(u"SeqBmapSelect", 0);
    g.Frame(16);

    // Save: the thumbnail is taken from this screen first (the recording device draws no
    // pixels, so the reduction of its black scene is what shows). Without a save screen the
    // change is reported and the screen stays.
    GxGlobalRenderTargets& targets = GxGetGlobalRenderTargets();
    // The buffer is zeroed so that any write by the save button shows: the check below expects
    // opaque black in every pixel.
    ASSERT_GT(targets.thumbnail.GetSize(), 0u);
    std::memset(targets.thumbnail.GetBuffer(), 0, targets.thumbnail.GetSize());
    {
        gametest::LogCapture log;
        Press(g, 0);
        // The missing-screen message naming SeqSave is logged exactly once.
        EXPECT_EQ(log.Count("遷移先のシーケンスが見つかりません(SeqSave)"), 1u);
    }
    for (size_t i = 0; i < targets.thumbnail.GetSize(); i += 4) {
        uint32_t pixel = 0;
        std::memcpy(&pixel, targets.thumbnail.GetBuffer() + i, 4);
        ASSERT_EQ(pixel, 0xFF000000u) << i / 4;
    }
    EXPECT_EQ(g.Tm()->GetCurrentSequenceName(), u"SeqBmapSelect");

    // With a SeqSave present, the same button now requests it.
    auto* save = new GxSeqBase(u"SeqSave", g.Tm()->GetRootTask());
    Press(g, 0);
    EXPECT_EQ(g.Tm()->GetPendingSequence(), save);
    g.Frame(16);
    GxUserData* data = g.core->GetUserData();
    // A save written while the restore point is this screen carries it: after overwriting it with
    // SeqTitle, loading the file brings back SeqBmapSelect.
    const std::u16string path = GxUtf8ToWide((g.game.docs / "bmap.gd").string());
    ASSERT_TRUE(data->SaveGameData(path));
    data->SetRestoreSequence(u"SeqTitle");
    ASSERT_TRUE(data->LoadGameData(path));
    EXPECT_EQ(data->GetRestoreSequence(), u"SeqBmapSelect");
    // Changing to the restored name returns to this screen after one frame.
    ASSERT_TRUE(g.Tm()->ChangeSequenceByNameStr(data->GetRestoreSequence()));
    g.Frame(16);
    EXPECT_EQ(g.Tm()->GetCurrentSequenceName(), u"SeqBmapSelect");

    // Load and settings, each reported while its screen is missing.
    for (int i = 0; i < 100 && !g.Tm()->IsMainStarted(); ++i) g.Frame(16);
    // A fresh capture, so each count covers only the presses below.
    gametest::LogCapture log;
    Press(g, 1);
    EXPECT_EQ(log.Count("遷移先のシーケンスが見つかりません(SeqLoad)"), 1u);
    Press(g, 2);
    EXPECT_EQ(log.Count("遷移先のシーケンスが見つかりません(SeqConfig)"), 1u);
    // Once SeqLoad exists, the load button requests it.
    auto* load = new GxSeqBase(u"SeqLoad", g.Tm()->GetRootTask());
    Press(g, 1);
    EXPECT_EQ(g.Tm()->GetPendingSequence(), load);
}

}  // namespace

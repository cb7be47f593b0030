// The music room built by the program's screen list from the UI layout and music-room tables:
// the track count, entering silent, play/stop/previous/next/select with wrapping, the
// now-playing indicator, the way back, and the music that outlives the room.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/GxSeqBase.h"
#include "task/GxRenderLayer.h"
#include "game/GxUserData.h"
#include "seq/SeqBGMMode.h"
#include "tests/support/GxHideScreen.h"
#include "tests/seq/screen_test_fixture.h"
#include "ui/GxTaskUIBase.h"

namespace {

// Every track button shares this x; ClickTrack adds 5 so the click lands inside the 200-wide radio
// module rather than on its edge.
constexpr float kTrackX = 300.0f;
// Track t sits 50 apart from the next, e.g. track 1 at 150 and track 7 at 450; the 40-high radio
// buttons therefore never overlap.
float TrackY(int track) { return 100.0f + 50.0f * static_cast<float>(track); }

// Tracks 1..5 and 7 have music, 6 has none. Tracks are radio group 1, play and stop group 2.
void WriteMusicRoom(const std::filesystem::path& root)
{
    using screentest::LayoutRow;
    // Type 18 modules are plain buttons (previous, next, back), type 20 the radio buttons for
    // tracks, play and stop; the 30 by 30 module serves only the now-playing indicator.
    const std::vector<std::vector<std::string>> modules = {
        screentest::ModuleRow(1, 18, "mod_btn", 60, 40),
        screentest::ModuleRow(2, 20, "mod_radio", 200, 40),
        screentest::ModuleRow(3, 45, "mod_tip", 30, 30),
    };
    ASSERT_TRUE(screentest::WriteBytes(root / "data/db_uimodule.txt", screentest::TableText(modules)));
    const std::string ui = "$UI:SeqBGMMode";
    std::vector<std::vector<std::string>> layout;
    int id = 1;
    // Track 3's button comes switched on from the data: entering switches it off.
    for (int t = 1; t <= 7; ++t)
        layout.push_back(LayoutRow(id++, ui, "mod_radio", "btn_bgmselect", t, kTrackX, TrackY(t), 1, t == 3));
    // Play comes switched on from the data and stop off; the first test expects entering to invert
    // that, so these values check that the room resets them itself.
    layout.push_back(LayoutRow(id++, ui, "mod_radio", "btn_bgmplay", 0, 600.0f, 600.0f, 2, 1));
    layout.push_back(LayoutRow(id++, ui, "mod_radio", "btn_bgmstop", 0, 600.0f, 660.0f, 2));
    layout.push_back(LayoutRow(id++, ui, "mod_btn", "btn_bgmprev", 0, 700.0f, 700.0f));
    layout.push_back(LayoutRow(id++, ui, "mod_btn", "btn_bgmnext", 0, 800.0f, 700.0f));
    layout.push_back(LayoutRow(id++, ui, "mod_btn", "btn_back", 0, 900.0f, 700.0f));
    // The indicator starts at 10,10; the tests expect it hidden on entry and moved beside the
    // selected track once music plays.
    layout.push_back(LayoutRow(id++, ui, "mod_tip", "tip_playing", 0, 10.0f, 10.0f));
    ASSERT_TRUE(screentest::WriteBytes(root / "data/db_uilayout.txt", screentest::TableText(layout)));
    // Music-room rows: ID, name, file (stored under bgms/), loop position t*100, and t. Skipping 6
    // leaves IDs 1..5 then 7, which the first test uses to show that counting stops at the gap.
    std::vector<std::vector<std::string>> tracks;
    for (int t = 1; t <= 7; ++t) {
        if (t == 6) continue;
        tracks.push_back({std::to_string(t), "track" + std::to_string(t), "t" + std::to_string(t) + ".ogg",
                          std::to_string(t * 100), std::to_string(t)});
    }
    ASSERT_TRUE(screentest::WriteBytes(root / "data/db_bgmmode.txt", screentest::TableText(tracks)));
    // The room's background picture; only its presence matters here.
    ASSERT_TRUE(screentest::WritePicture(root, "cg/ui/bg_bgmmode.png", 64, 48));
}

// Null if no task of that name exists or it is not a SeqBGMMode.
SeqBGMMode* Room(screentest::Game& g) { return dynamic_cast<SeqBGMMode*>(g.Tm()->FindTaskByName(u"SeqBGMMode")); }

GxTaskUIBase* Widget(screentest::Game& g, const char16_t* name, int index)
{
    // Shorthand for the fixture's lookup in the "$UI:SeqBGMMode" widget folder.
    return g.Widget(u"SeqBGMMode", name, index);
}

// The music plays the sound layer was asked for.
std::vector<std::string> Plays(screentest::Game& g)
{
    // TakeCalls drains the recording, so calls seen here are not seen by a later check.
    std::vector<std::string> out;
    for (const std::string& c : g.sound.TakeCalls())
        if (c.rfind("PlayBGM", 0) == 0 || c.rfind("StopBGM", 0) == 0) out.push_back(c.substr(0, c.find(' ', c.find(' ') + 1)));
    return out;
}

// Aims 5 pixels inside the top-left corner of track t's button.
void ClickTrack(screentest::Game& g, int t) { g.Click(kTrackX + 5.0f, TrackY(t) + 5.0f); }

TEST(MusicRoom, EntersSilentAndStepsThroughTheTracksWithWrapping)
{
    screentest::Game g(WriteMusicRoom);
    ASSERT_TRUE(g.initialized);
    // Pretend title music is playing so entering has something to stop; the TakeCalls below
    // discards start-up calls.
    g.core->GetUserData()->m_BGMRecord.m_FileName = u"bgms/title.ogg";
    g.sound.TakeCalls();
    g.Enter(u"SeqBGMMode", 0);
    SeqBGMMode* room = Room(g);
    ASSERT_NE(room, nullptr);
    // Only tracks 1..5 count, although row 7 has a file.
    EXPECT_EQ(room->GetTrackCount(), 5) << "row 6 has no file: rows beyond it do not count";
    EXPECT_EQ(room->GetCurrentTrack(), 0);
    // Entering fades the music out over 1000 ms instead of leaving it running.
    EXPECT_EQ(Plays(g), (std::vector<std::string>{"StopBGM 1000"}));
    const GxSoundChannelRecord& record = g.core->GetUserData()->m_BGMRecord;
    EXPECT_TRUE(record.m_FileName.empty());
    EXPECT_FALSE(Widget(g, u"btn_bgmselect", 3)->GetValueBool()) << "group 1 switched off";
    EXPECT_TRUE(Widget(g, u"btn_bgmstop", 0)->GetValueBool());
    EXPECT_FALSE(Widget(g, u"btn_bgmplay", 0)->GetValueBool());
    EXPECT_FALSE(Widget(g, u"tip_playing", 0)->IsVisible());

    // Play with nothing selected plays track 1.
    g.Click(605.0f, 605.0f);
    // With no current track, play picks track 1 rather than doing nothing.
    EXPECT_EQ(room->GetCurrentTrack(), 1);
    EXPECT_EQ(record.m_FileName, u"bgms/t1.ogg");
    // 100 comes from the table's loop cell for track 1 (1*100).
    EXPECT_EQ(record.m_LoopPosTime, 100u);
    EXPECT_EQ(record.m_Loop, 0);
    std::vector<std::string> calls = g.sound.TakeCalls();
    size_t plays = 0;
    // The comparison yields a bool added as 0 or 1, so plays counts matching calls that start with
    // the expected arguments and end in the loop position 100.
    for (const std::string& c : calls)
        plays += c.rfind("PlayBGM bgms/t1.ogg -1 0 0 ", 0) == 0 && c.substr(c.rfind(' ') + 1) == "100";
    EXPECT_EQ(plays, 1u);
    EXPECT_TRUE(Widget(g, u"btn_bgmselect", 1)->GetValueBool());
    GxTaskUIBase* tip = Widget(g, u"tip_playing", 0);
    EXPECT_TRUE(tip->IsVisible());
    // The indicator stands 37 pixels left of the track column (300 - 37 = 263) at the track's own
    // y.
    EXPECT_EQ(tip->GetPos().x, kTrackX - 37.0f);
    EXPECT_EQ(tip->GetPos().y, TrackY(1));

    // Previous from track 1 wraps to the last track, next from it back to 1.
    struct Step
    {
        float x;
        int track;
    };
    // x 705 hits previous (700..760) and 805 next (800..860): from 1, previous wraps to 5, the
    // last of the five counted tracks; next wraps from 5 to 1, then 2; previous gives 1 again.
    const Step steps[] = {{705.0f, 5}, {805.0f, 1}, {805.0f, 2}, {705.0f, 1}};
    for (const Step& s : steps) {
        g.Click(s.x, 705.0f);
        EXPECT_EQ(room->GetCurrentTrack(), s.track);
        // Builds "bgms/tN.ogg" from a single digit, which holds for tracks 1..9.
        EXPECT_EQ(record.m_FileName, u"bgms/t" + std::u16string(1, static_cast<char16_t>(u'0' + s.track)) + u".ogg");
        EXPECT_TRUE(Widget(g, u"btn_bgmselect", s.track)->GetValueBool()) << s.track;
        EXPECT_TRUE(Widget(g, u"btn_bgmplay", 0)->GetValueBool()) << s.track;
        EXPECT_EQ(Widget(g, u"tip_playing", 0)->GetPos().y, TrackY(s.track));
    }

    // The track that already plays is not started again; another one is.
    g.sound.TakeCalls();
    // Track 1 is current and playing after the steps, so selecting it again must start nothing.
    ClickTrack(g, 1);
    for (const std::string& c : g.sound.TakeCalls()) EXPECT_EQ(c.find("PlayBGM"), std::string::npos) << c;
    ClickTrack(g, 4);
    EXPECT_EQ(room->GetCurrentTrack(), 4);
    EXPECT_EQ(record.m_FileName, u"bgms/t4.ogg");
    g.Click(605.0f, 605.0f);  // play: track 4 plays already
    // Only PlayBGM calls are checked; any that occur must be for track 4.
    for (const std::string& c : g.sound.TakeCalls()) {
        if (c.rfind("PlayBGM", 0) == 0) {
            EXPECT_EQ(c.rfind("PlayBGM bgms/t4.ogg", 0), 0u) << c;
        }
    }
    EXPECT_EQ(room->GetCurrentTrack(), 4);

    // Stop: the music fades out over a second and the indicator goes.
    g.Click(605.0f, 665.0f);
    // Stopping empties the music record, as entering did.
    EXPECT_TRUE(record.m_FileName.empty());
    bool stopped = false;
    for (const std::string& c : g.sound.TakeCalls()) stopped |= c == "StopBGM 1000";
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(Widget(g, u"tip_playing", 0)->IsVisible());
}

TEST(MusicRoom, ItsOwnDrawPassComesAboveTheWidgets)
{
    screentest::Game g(WriteMusicRoom);
    ASSERT_TRUE(g.initialized);
    g.Enter(u"SeqBGMMode", 0);
    // The render walk alone, without Frame's update step, so the main layer holds just this walk's
    // entries in submission order.
    g.core->ClearRenderLayers();
    g.Tm()->RenderTasks(g.Tm()->GetCurrentSequence(), 0, 0);
    const auto& entries = g.core->GetRenderLayers().GetList(GxRenderLayer::Main)->GetEntries();
    ASSERT_FALSE(entries.empty());
    // The room itself adds the last entry, with order key 13000 and parameter 2, after its
    // widgets.
    EXPECT_EQ(entries.back().task, Room(g));
    EXPECT_EQ(entries.back().orderKey, 13000.0f);
    EXPECT_EQ(entries.back().param, 2);
    // Draws what was collected, as Frame would after its walks.
    g.core->DrawRenderLayers();
}

TEST(MusicRoom, RightClickReturnsToTheScreenItCameFromAndTheMusicPlaysOn)
{
    screentest::Game g(WriteMusicRoom);
    ASSERT_TRUE(g.initialized);
    // The program's own SeqTitle is hidden so the bare GxSeqBase made next is the screen found
    // under that name.
    gxtest::HideProgramScreen((g.Tm()->GetRootTask())->GetManager(), u"SeqTitle");
    auto* title = new GxSeqBase(u"SeqTitle", g.Tm()->GetRootTask());
    g.Enter(u"SeqTitle", 0);
    g.Enter(u"SeqBGMMode", 0);
    ClickTrack(g, 2);
    EXPECT_EQ(g.core->GetUserData()->m_BGMRecord.m_FileName, u"bgms/t2.ogg");
    g.sound.TakeCalls();

    // The right button goes only through the current screen's walk; one frame leaves the title
    // pending and the next makes it current.
    g.RightDown(500.0f, 400.0f);
    g.Frame(16);
    EXPECT_EQ(g.Tm()->GetPendingSequence(), title);
    g.Frame(16);
    EXPECT_EQ(g.Tm()->GetCurrentSequence(), title);
    // Leaving keeps track 2 in the record and issues neither a stop nor a zero-time fade.
    EXPECT_EQ(g.core->GetUserData()->m_BGMRecord.m_FileName, u"bgms/t2.ogg");
    for (const std::string& c : g.sound.TakeCalls()) {
        EXPECT_EQ(c.find("StopBGM"), std::string::npos) << c;
        EXPECT_EQ(c.find("FadeOutStream 0"), std::string::npos) << c;
    }

    // Entering again starts silent once more.
    g.Enter(u"SeqBGMMode", 0);
    // The room resets its current track on each entry, not just the first.
    EXPECT_EQ(Room(g)->GetCurrentTrack(), 0);
    EXPECT_TRUE(g.core->GetUserData()->m_BGMRecord.m_FileName.empty());
}

}  // namespace

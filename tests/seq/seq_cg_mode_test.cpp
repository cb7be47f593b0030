// The picture gallery built by the program's screen list from the UI layout and gallery tables:
// counts rebuilt on entry, slots and pages, the overlay's plates and thumbnails, the wheel and
// right click, the music, and the way out.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "screen/GxSeqBase.h"
#include "game/GxUserData.h"
#include "game/GxUserDataPerman.h"
#include "layer/GxNcImageSet.h"
#include "seq/SeqCGMode.h"
#include "tests/support/GxHideScreen.h"
#include "tests/game/game_test_util.h"
#include "tests/seq/screen_test_fixture.h"
#include "ui/GxTaskUIBase.h"

namespace {

using screentest::CgRow;

using screentest::PlateX;
using screentest::PlateY;
using screentest::QuadRecorder;

// The gallery's widgets: 25 slots, page buttons 1..3 (page 1 on), previous, next and back.
void WriteGalleryData(const std::filesystem::path& root, const std::vector<CgRow>& rows,
                      const std::vector<std::u16string>& thumbnails)
{
    // ASSERT_NO_FATAL_FAILURE stops this helper if the layout writer failed, rather than writing
    // the tables anyway.
    ASSERT_NO_FATAL_FAILURE(screentest::WritePlateRoomLayout(root, "SeqCGMode", "btn_cgselect"));
    // Each row is id, page, thumbnail, picture names and an optional Count. A Count of 0 still
    // counts the listed names, as row 3 shows in the first test.
    ASSERT_TRUE(screentest::WriteBytes(root / "data/db_cgmode.txt", screentest::CgTable(rows)));

    std::vector<screentest::SetImage> thumbs;
    // Each thumbnail is 100 wide, which is how the tests pick thumbnails out of the drawn quads.
    for (const std::u16string& t : thumbnails) thumbs.push_back({t, 100, 80});
    ASSERT_TRUE(screentest::WriteImageSet(root, "uigis/th_cgmode.gis", thumbs));
    // The plate image is 90 wide, which is how plates are picked out of the drawn quads.
    ASSERT_TRUE(screentest::WriteImageSet(root, "uigis/ui_extra.gis", {{u"tip_cgplate.png", 90, 80}}));
    ASSERT_TRUE(screentest::WritePicture(root, "cg/ui/bg_cgmode.png", 64, 48));
}

// nullptr when no gallery task is in the tree.
SeqCGMode* Gallery(screentest::Game& g) { return dynamic_cast<SeqCGMode*>(g.Tm()->FindTaskByName(u"SeqCGMode")); }

GxTaskUIBase* Widget(screentest::Game& g, const char16_t* name, int index)
{
    return g.Widget(u"SeqCGMode", name, index);
}

// Leaves the gallery for the viewer and comes back, as the player does.
void ReEnter(screentest::Game& g)
{
    // Goes to the viewer with parameter 1 and back with 0. The gallery's entry code runs again and
    // rebuilds its counts.
    g.Enter(u"SeqCGModeView", 1);
    g.Enter(u"SeqCGMode", 0);
}

TEST(PictureGallery, SlotsOverlayAndShareFollowWhatWasSeen)
{
    screentest::Game g([](const std::filesystem::path& root) {
        WriteGalleryData(root,
                         {{1, 1, "th1.png", {"a1", "a2"}}, {2, 1, "th2.png", {"b1", "b2", "b3"}},
                          {3, 1, "th3.png", {"c1"}, 0}, {4, 2, "th4.png", {"d1"}}},
                         {u"th1.png", u"th2.png", u"th3.png", u"th4.png"});
    });
    ASSERT_TRUE(g.initialized);
    {
        // Quads drawn while this recorder lives are read back through QuadRecorder::Quads().
        const QuadRecorder quads;
        g.Enter(u"SeqCGMode", 0);
        g.Frame(16);
        SeqCGMode* gallery = Gallery(g);
        ASSERT_NE(gallery, nullptr);
        EXPECT_EQ(gallery->GetCurrentPage(), 1);
        EXPECT_EQ(gallery->GetPageCount(), 2);
        EXPECT_EQ(gallery->GetTotalPictures(), 7);
        EXPECT_EQ(gallery->GetSeenPictures(), 0);
        EXPECT_EQ(gallery->GetPercentText(), u"  0");
        EXPECT_EQ(gallery->GetPageSets(), (std::vector<int32_t>{1, 2, 3}));
        // Each used slot carries its set id as its value (1, 2, 3). Nothing is seen yet, so all
        // are disabled.
        for (int i = 0; i < 3; ++i) {
            GxTaskUIBase* slot = Widget(g, u"btn_cgselect", i);
            ASSERT_NE(slot, nullptr);
            EXPECT_TRUE(slot->IsVisible()) << i;
            EXPECT_FALSE(slot->IsEnabled()) << i;
            EXPECT_EQ(slot->GetValueInt(), i + 1);
        }
        for (int i = 3; i < 25; ++i) EXPECT_FALSE(Widget(g, u"btn_cgselect", i)->IsVisible()) << i;
        // Three plates, one at each used slot, nothing pulsing.
        std::vector<QuadRecorder::Quad> plates;
        for (const auto& q : QuadRecorder::Quads())
            if (q.width == 90.0f) plates.push_back(q);
        ASSERT_GE(plates.size(), 3u);
        // Plates may be drawn on more than one frame, so any multiple of three is accepted. Only
        // the first three are checked.
        EXPECT_EQ(plates.size() % 3, 0u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(plates[static_cast<size_t>(i)].x, PlateX(i));
            EXPECT_EQ(plates[static_cast<size_t>(i)].y, PlateY(i));
            EXPECT_EQ(plates[static_cast<size_t>(i)].specular, 0u);
        }
        for (const auto& q : QuadRecorder::Quads()) EXPECT_NE(q.width, 100.0f) << "no thumbnail while nothing is seen";
    }

    // Seen in a later play: the counts are rebuilt when the gallery is entered again.
    GxUserDataPerman* perman = g.core->GetUserDataPerman();
    // "zz" matches no row and is not counted. Set 1 gets a2 and set 2 gets b1 and b3, so 3 are
    // seen and set 3 stays locked.
    perman->m_ShowedCGFlags = {{u"a2", 1}, {u"b1", 1}, {u"b3", 1}, {u"zz", 1}};
    ReEnter(g);
    SeqCGMode* gallery = Gallery(g);
    EXPECT_EQ(gallery->GetSeenPictures(), 3);
    EXPECT_EQ(gallery->GetSeenCount(1), 1);
    EXPECT_EQ(gallery->GetSeenCount(2), 2);
    // Percent text is right-aligned to three characters: 3 * 100 / 7 is 42.86, truncated to 42.
    EXPECT_EQ(gallery->GetPercentText(), u" 42");  // 3 * 100 / 7
    EXPECT_TRUE(Widget(g, u"btn_cgselect", 0)->IsEnabled());
    EXPECT_TRUE(Widget(g, u"btn_cgselect", 1)->IsEnabled());
    EXPECT_FALSE(Widget(g, u"btn_cgselect", 2)->IsEnabled());

    // Thumbnails for the sets with a seen picture; the one under the pointer pulses.
    const QuadRecorder quads;
    g.Frame(16);
    Widget(g, u"btn_cgselect", 1)->SetHoverCount(1);
    // Drops the quads from the frame above, so only this draw, with the hover set, is counted.
    QuadRecorder::Quads().clear();
    g.Draw();
    std::vector<QuadRecorder::Quad> thumbs;
    for (const auto& q : QuadRecorder::Quads())
        if (q.width == 100.0f) thumbs.push_back(q);
    // Only sets 1 and 2 have a seen picture, so two thumbnails are drawn, at plates 0 and 1.
    ASSERT_EQ(thumbs.size(), 2u);
    EXPECT_EQ(thumbs[0].x, PlateX(0));
    EXPECT_EQ(thumbs[0].specular, 0u);
    EXPECT_EQ(thumbs[1].x, PlateX(1));
    EXPECT_EQ(thumbs[1].specular >> 24, 0xFFu);
    const int32_t frame = gallery->GetUpdateCount();
    // The hovered thumbnail's specular is |sin(frame / 30)| * 0.25 in each colour channel, with
    // full alpha. For example, frame 45 gives |sin(1.5)| * 0.25 ≈ 0.249.
    const float pulse = static_cast<float>(std::fabs(std::sin(frame / 30.0)) * 0.25);
    EXPECT_EQ(thumbs[1].specular, GxPackColorArgb(pulse, pulse, pulse, 1.0f));
}

TEST(PictureGallery, PagesWrapBothWaysWithTheRadioButtonsAndTheWheel)
{
    screentest::Game g([](const std::filesystem::path& root) {
        // One set per page, so each page's set list is just {page} and slot 0 holds that id.
        WriteGalleryData(root, {{1, 1, "t.png", {"a"}}, {2, 2, "t.png", {"b"}}, {3, 3, "t.png", {"c"}}}, {u"t.png"});
    });
    ASSERT_TRUE(g.initialized);
    g.Enter(u"SeqCGMode", 0);
    SeqCGMode* gallery = Gallery(g);
    // Checks the page number, the page's set list, the first slot, and that exactly the matching
    // page radio button of the three is on.
    auto expectPage = [&](int page, const char* what) {
        EXPECT_EQ(gallery->GetCurrentPage(), page) << what;
        EXPECT_EQ(gallery->GetPageSets(), (std::vector<int32_t>{page})) << what;
        EXPECT_EQ(Widget(g, u"btn_cgselect", 0)->GetValueInt(), page) << what;
        for (int p = 1; p <= 3; ++p) EXPECT_EQ(Widget(g, u"btn_pageselect", p)->GetValueBool(), p == page) << what;
    };
    expectPage(1, "the page the UI data turns on");
    g.Click(710.0f, 710.0f);  // previous
    expectPage(3, "previous from the first page");
    g.Click(810.0f, 710.0f);  // next
    expectPage(1, "next from the last page");
    g.Click(810.0f, 710.0f);
    expectPage(2, "next");

    // One press per wheel event, whole notches only.
    struct Turn
    {
        int32_t delta;
        int page;
    };
    // Positive deltas go back a page and negative ones go forward. From page 2: +240 gives 1 (one
    // press, not two), while +60, -60 and -119 stay on 1. Then -120 gives 2, -360 gives 3 (one
    // press), and +120 gives 2.
    const Turn turns[] = {{240, 1}, {60, 1}, {-60, 1}, {-119, 1}, {-120, 2}, {-360, 3}, {120, 2}};
    for (const Turn& t : turns) {
        g.Tm()->OnMouseWheel(GxMousePoint{500.0f, 400.0f}, t.delta, 0);
        g.Frame(16);
        expectPage(t.page, ("wheel " + std::to_string(t.delta)).c_str());
    }

    // The page buttons keep their state: the gallery reopens where it was left.
    ReEnter(g);
    // The radio buttons keep page 2 across the viewer visit, and the gallery reopens on it.
    expectPage(2, "reopened");
}

TEST(PictureGallery, APageShowsItsLowestTwentyFiveUsedSetsAndCountsStayInTheRow)
{
    screentest::Game g([](const std::filesystem::path& root) {
        std::vector<CgRow> rows;
        // Thirty one-picture sets on page 1, more than the 25 slots.
        for (int id = 10; id < 40; ++id) rows.push_back({id, 1, "t.png", {"p" + std::to_string(id)}});
        rows.push_back({5, 1, "t.png", {}, 0});  // no pictures, no Count: no set at all
        rows.push_back({6, 2, "gone.png", {"q6"}});
        // A Count beyond the row's 32 picture cells reads no further than the row.
        CgRow big{7, 2, "t.png", {}, 99};
        for (int j = 0; j < 32; ++j) big.files.push_back("r" + std::to_string(j));
        rows.push_back(big);
        WriteGalleryData(root, rows, {u"t.png"});
    });
    ASSERT_TRUE(g.initialized);
    GxUserDataPerman* perman = g.core->GetUserDataPerman();
    // All 32 of set 7's pictures are marked seen, plus p12 from page 1: 33 seen.
    for (int j = 0; j < 32; ++j) perman->m_ShowedCGFlags[u"r" + GxUtf8ToWide(std::to_string(j))] = 1;
    perman->m_ShowedCGFlags[u"p12"] = 1;
    // Capture starts before entry because the thumbnail check logs while the gallery is entered.
    gametest::LogCapture log;
    g.Enter(u"SeqCGMode", 0);
    SeqCGMode* gallery = Gallery(g);

    std::vector<int32_t> expected;
    for (int id = 10; id < 40; ++id) expected.push_back(id);
    // The page's set list keeps all 30 ids; only the first 25, ids 10 to 34, fill slots.
    EXPECT_EQ(gallery->GetPageSets(), expected);
    for (int i = 0; i < 25; ++i) {
        GxTaskUIBase* slot = Widget(g, u"btn_cgselect", i);
        EXPECT_TRUE(slot->IsVisible());
        EXPECT_EQ(slot->GetValueInt(), 10 + i);
        // Only slot 2, set 12, has a seen picture.
        EXPECT_EQ(slot->IsEnabled(), i == 2);
    }
    // Thirty one-picture sets, set 6's one picture and set 7's 32: 63. Set 5 adds nothing.
    EXPECT_EQ(gallery->GetTotalPictures(), 30 + 1 + 32);
    EXPECT_EQ(gallery->GetSeenPictures(), 33);
    EXPECT_EQ(gallery->GetSeenCount(7), 32);
    EXPECT_EQ(gallery->GetSeenCount(5), 0);
    // Only the missing gone.png is reported, once. t.png exists, so there is no message for it.
    EXPECT_EQ(log.Count("CGモードサムネイル gone.png (ID=6)が見つかりません"), 1u);
    EXPECT_EQ(log.Count("CGモードサムネイル t.png"), 0u);
}

TEST(PictureGallery, MusicStartsOnceAndIsKeptOnReEntry)
{
    screentest::Game g(
        [](const std::filesystem::path& root) { WriteGalleryData(root, {{1, 1, "t.png", {"a"}}}, {u"t.png"}); },
        "APP_TITLE=GalleryTest\nAPP_SAVEDIR=GalleryTest_SAVE\nBGM_NAME_CGMODE=gallery.ogg\nBGM_LOOP_CGMODE=1234\n");
    ASSERT_TRUE(g.initialized);
    // Drops the sound calls made during startup, so only the gallery's calls are counted.
    g.sound.TakeCalls();
    g.Enter(u"SeqCGMode", 0);
    const GxSoundChannelRecord& record = g.core->GetUserData()->m_BGMRecord;
    EXPECT_EQ(record.m_FileName, u"bgms/gallery.ogg");
    EXPECT_EQ(record.m_LoopPosTime, 1234u);
    size_t plays = 0;
    for (const std::string& c : g.sound.TakeCalls()) {
        // Counts plays of the gallery music from the top with no fade. Any stop call fails the
        // test.
        if (c.rfind("PlayBGM bgms/gallery.ogg -1 0 0", 0) == 0) ++plays;
        EXPECT_EQ(c.find("StopBGM"), std::string::npos) << c;
    }
    EXPECT_EQ(plays, 1u);

    ReEnter(g);
    // On re-entry with the same music recorded, neither a play nor a stop is issued.
    for (const std::string& c : g.sound.TakeCalls()) {
        EXPECT_EQ(c.find("PlayBGM"), std::string::npos) << c;
        EXPECT_EQ(c.find("StopBGM"), std::string::npos) << c;
    }
    EXPECT_EQ(record.m_FileName, u"bgms/gallery.ogg");
}

TEST(PictureGallery, WithoutItsMusicTheGalleryFadesTheMusicOut)
{
    screentest::Game g(
        [](const std::filesystem::path& root) { WriteGalleryData(root, {{1, 1, "t.png", {"a"}}}, {u"t.png"}); });
    ASSERT_TRUE(g.initialized);
    // Pretends title music is playing, so there is something for the gallery to fade.
    g.core->GetUserData()->m_BGMRecord.m_FileName = u"bgms/title.ogg";
    g.sound.TakeCalls();
    g.Enter(u"SeqCGMode", 0);
    EXPECT_TRUE(g.core->GetUserData()->m_BGMRecord.m_FileName.empty());
    size_t stops = 0;
    // Adding the comparison counts each exact one-second stop call as 1.
    for (const std::string& c : g.sound.TakeCalls()) stops += c == "StopBGM 1000";
    EXPECT_EQ(stops, 1u);
}

TEST(PictureGallery, ThumbnailsOpenTheViewerAndRightClickGoesBackToTheTitle)
{
    screentest::Game g([](const std::filesystem::path& root) {
        // Sets 1 and 4 share page 1, in slots 0 and 1. Only set 4's picture is seen.
        WriteGalleryData(root, {{1, 1, "t.png", {"a"}}, {4, 1, "t.png", {"b"}}}, {u"t.png"});
    });
    ASSERT_TRUE(g.initialized);
    g.core->GetUserDataPerman()->m_ShowedCGFlags[u"b"] = 1;
    g.Enter(u"SeqCGMode", 0);

    // A locked set does not open; a seen one opens the viewer on its set.
    g.Click(PlateX(0) + 10.0f, PlateY(0) + 10.0f);
    EXPECT_FALSE(g.Tm()->IsChangeSequencePending());
    // The queued parameter is the set id, 4, not the slot index.
    g.Click(PlateX(1) + 10.0f, PlateY(1) + 10.0f);
    ASSERT_TRUE(g.Tm()->IsChangeSequencePending());
    EXPECT_EQ(g.Tm()->GetPendingSequenceName(), u"SeqCGModeView");
    EXPECT_EQ(g.Tm()->GetPendingSequenceParam(), 4);

    // Without a title screen the gallery stays and says so.
    gxtest::HideProgramScreen(g.Tm(), u"SeqTitle");
    g.Frame(16);
    g.Enter(u"SeqCGMode", 0);
    {
        gametest::LogCapture log;
        g.RightDown(500.0f, 400.0f);
        g.Frame(16);
        // The missing-screen message names SeqTitle once, and nothing is queued.
        EXPECT_EQ(log.Count("遷移先のシーケンスが見つかりません(SeqTitle)"), 1u);
        EXPECT_FALSE(g.Tm()->IsChangeSequencePending());
    }
    // An empty screen named SeqTitle is added under the root, so the next right click has a
    // target.
    auto* title = new GxSeqBase(u"SeqTitle", g.Tm()->GetRootTask());
    g.RightDown(500.0f, 400.0f);
    g.Frame(16);
    EXPECT_EQ(g.Tm()->GetPendingSequence(), title);
    // The next frame carries out the queued change, and the title becomes current.
    g.Frame(16);
    EXPECT_EQ(g.Tm()->GetCurrentSequence(), title);
}

}  // namespace

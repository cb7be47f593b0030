// The main play screen: its tree, when the script may run, the waits and how input and skip
// end them, auto mode and the buttons.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "screen/GxSeqBase.h"
#include "task/GxTaskActor.h"
#include "task/GxRenderLayer.h"
#include "task/GxTaskManage.h"
#include "core/GxAtomicFile.h"
#include "core/GxDrawKey.h"
#include "core/GxString.h"
#include "game/DBRukoChar.h"
#include "screen/DBUILayout.h"
#include "screen/DBUIModule.h"
#include "game/GxSystemConfig.h"
#include "game/GxUserConfig.h"
#include "game/GxUserData.h"
#include "layer/GxLayerContent.h"
#include "layer/GxTaskLayer.h"
#include "moa/GxMoaScriptHost.h"
#include "moa/GxMoaVariableTable.h"
#include "seq/SeqRukoMain.h"
#include "seq/SeqSystem.h"
#include "tests/support/GxDrawKeyOf.h"
#include "tests/support/GxHideScreen.h"
#include "tests/game/game_core_fixture.h"
#include "ui/GxTaskUIBase.h"
#include "ui/GxTaskUIMessageWindow.h"
#include "tests/seq/seq_ruko_main_fixture.h"

namespace {

using namespace rukomaintest;

// The screen with the window state and the Ctrl key answered by the test.
class TestMain : public SeqRukoMain
{
public:
    using SeqRukoMain::SeqRukoMain;
    // Answered by IsMainWindowActive below; the Ctrl test turns it off to show that Ctrl skipping
    // needs the focus while skip mode does not.
    bool active = true;
    // Answered by IsMainWindowMinimised; the skip table expects a minimised window to stop
    // skipping even over read text.
    bool minimised = false;
    bool ctrl = false;
    // Counts every SkipStep call, whether the test or the screen's own Update makes it. This lets
    // the Ctrl test tell one skip a frame from one a step.
    int skipSteps = 0;
    // Counts first, then forwards to the base class, so the real skip still happens and the
    // counting test also sees its effects.
    void SkipStep() override
    {
        ++skipSteps;
        SeqRukoMain::SkipStep();
    }

protected:
    // These overrides replace the window and keyboard queries, so the tests never depend on the
    // machine's real window state or keys.
    bool IsMainWindowActive() override { return active; }
    bool IsMainWindowMinimised() override { return minimised; }
    bool IsCtrlDown() override { return ctrl; }
};

// A started game whose tables hold the rows above, and a second task tree of its own with a
// test screen entered as the current sequence.
class SeqRukoMainTest : public ::testing::Test
{
protected:
    // The package is written with kScript and the fixture's table rows before the core starts, so
    // the screen built below finds its layouts and stand rows.
    SeqRukoMainTest()
        : app([](const std::filesystem::path& game) {
              FillTables();
              WritePackage(game, kScript);
          })
    {
        // The flags and the dialog count are process-wide and read by the screen. They are reset
        // here and again in the destructor so each test starts from the defaults.
        g_MainScreenFlags = GxMainScreenFlags();
        g_SystemDialogCount = 0;
        // This is a second task manager over the same core, apart from the one the start-up built.
        // Its render layers are set before any task is made under it.
        manager = std::make_unique<GxTaskManage>(app.core.get());
        manager->SetRenderLayers(&banks);
        // The tasks are made with new and joined to the tree by their parent argument; nothing
        // here deletes them.
        root = new GxTaskBase(manager.get());
        system = new GxSeqBase(u"SeqSystem", root);
        // The system sequence is the persistent root. Tests change to it when they must leave the
        // main screen and come back.
        manager->SetPersistentRoot(system);
        // The screen is made as TestMain so the window and Ctrl overrides apply. Enter makes it
        // the current sequence and runs its pre-main update.
        screen = new TestMain(root);
        Enter(screen);
        data = app.core->GetUserData();
        options = app.core->GetUserConfig();
        // Kept off so that showing read text does not skip the reveal. The "characters left" case
        // sets read text and still expects the screen to be busy.
        options->m_FastShowReadedText = false;
        // This may be null; Widget and ClickWaitingMessage check it before use.
        mw = screen->FindMessageWindow();
    }
    // The manager is dropped first, while the core and render banks still exist, and only then are
    // the globals reset.
    ~SeqRukoMainTest() override
    {
        manager.reset();
        g_MainScreenFlags = GxMainScreenFlags();
        g_SystemDialogCount = 0;
    }

    // An ASSERT failure inside this void helper returns only from the helper, so callers go on
    // after a failed entry. The pre-main update runs with zero elapsed time.
    void Enter(GxTaskBase* seq)
    {
        ASSERT_TRUE(manager->ChangeSequence(seq, 0));
        manager->ExecuteChangeSequence();
        manager->UpdatePreMainTasks(seq, 0, 0);
        ASSERT_TRUE(manager->IsMainStarted());
    }
    // Searches the whole tree of the test's own manager by task name.
    GxTaskBase* Task(const char16_t* name) { return manager->FindTaskByName(name); }
    GxTaskUIBase* Widget(const char16_t* name)
    {
        // The window's widgets are entered in the window, the nearest folder above them.
        return mw ? dynamic_cast<GxTaskUIBase*>(mw->FindTaskLocal(name, 0)) : nullptr;
    }
    // A message shown up to its click wait.
    void ClickWaitingMessage(bool readBefore)
    {
        // Needed as well as the null check in Widget, because this helper calls the window
        // directly.
        ASSERT_NE(mw, nullptr);
        // The third argument marks the text as read before, which the skip and input tests vary.
        mw->SetMessage(u"あいう", true, readBefore, false, false);
        // Flushing shows every character at once, so the window reaches its click wait without
        // frames passing.
        mw->FlushMessage(false, false);
        ASSERT_TRUE(mw->IsClickWaiting());
    }
    // Sends a left-down event straight to the screen's UI handler and returns its result, which is
    // 1 when the tests expect the press handled. A missing widget records a failure and yields 0.
    int Press(const char16_t* name)
    {
        GxTaskUIBase* w = Widget(name);
        EXPECT_NE(w, nullptr) << GxWideToUtf8(name);
        if (!w) return 0;
        GxUIEventParam p(w, GxUIEventType::LeftDown, 0);
        return screen->OnUIEventLeftDown(w, &p);
    }

    // Members are destroyed in reverse order, so app outlives banks and the manager that points at
    // them.
    gametest::StartedCore app;
    GxRenderLayerBanks banks;
    // Declared after banks so it is destroyed before the banks it was given.
    std::unique_ptr<GxTaskManage> manager;
    GxTaskBase* root = nullptr;
    GxSeqBase* system = nullptr;
    TestMain* screen = nullptr;
    GxUserData* data = nullptr;
    GxUserConfig* options = nullptr;
    GxTaskUIMessageWindowFx* mw = nullptr;
};

TEST_F(SeqRukoMainTest, TheTreeHasItsNamesParentsOrderAndSettings)
{
    // One expected task: its name, its parent, and the actor settings to compare when the task is
    // an actor.
    struct Row
    {
        const char16_t* name;
        const char16_t* parent;  // null: the screen
        float orderZ;            // NAN: not checked
        int32_t blend;           // -1: not checked
        bool visible;
    };
    // A NaN never compares equal, so it serves as the "not checked" marker, and std::isnan is used
    // to test for it.
    const float any = NAN;
    const Row rows[] = {
        {u"$ROOT:SeqRukoMain", nullptr, any, -1, true},
        {u"$VISUAL:SeqRukoMain", u"$ROOT:SeqRukoMain", any, -1, true},
        {u"$BGLAYER:SeqRukoMain", u"$VISUAL:SeqRukoMain", -100.0f, 2, true},
        {u"$BGWLAYER:SeqRukoMain", u"$BGLAYER:SeqRukoMain", -10.0f, 2, false},
        {u"$MOVIELAYER:SeqRukoMain", u"$VISUAL:SeqRukoMain", -20.0f, 2, true},
        {u"$GLOBALFLASH:SeqRukoMain", u"$VISUAL:SeqRukoMain", 10000.0f, 3, true},
        {u"$GLOBALFADE:SeqRukoMain", u"$VISUAL:SeqRukoMain", 10001.0f, 2, true},
        {u"$STAND:SeqRukoMain", u"$VISUAL:SeqRukoMain", any, -1, true},
        {u"$UI:SeqRukoMain", u"$ROOT:SeqRukoMain", any, -1, true},
        {u"$MESWIN:SeqRukoMain", u"$UI:SeqRukoMain", 100.0f, -1, true},
        {u"$NAMEWIN:SeqRukoMain", u"$UI:SeqRukoMain", 100.0f, -1, false},
        {u"$NAMEIMAGE:SeqRukoMain", u"$NAMEWIN:SeqRukoMain", 101.0f, -1, false},
        {u"$SELECT:SeqRukoMain", u"$UI:SeqRukoMain", any, -1, true},
        {u"$BGTRANSIT:SeqRukoMain", u"$ROOT:SeqRukoMain", 20000.0f, -1, false},
    };
    // Each row checks the task exists and has the expected parent. A null parent in a row means
    // the screen itself.
    for (const Row& r : rows) {
        const std::string label = GxWideToUtf8(r.name);
        GxTaskBase* t = Task(r.name);
        ASSERT_NE(t, nullptr) << label;
        EXPECT_EQ(t->GetParent(), r.parent ? Task(r.parent) : screen) << label;
        // Only actors carry order, blend and visibility; any other task is checked for name and
        // parent only.
        if (auto* actor = dynamic_cast<GxTaskActor*>(t)) {
            if (!std::isnan(r.orderZ)) {
                EXPECT_EQ(actor->GetOrderZ(), r.orderZ) << label;
            }
            if (r.blend >= 0) {
                EXPECT_EQ(actor->GetBlendMode(), r.blend) << label;
            }
            EXPECT_EQ(actor->IsVisible(), r.visible) << label;
        }
    }
    // $VISUAL has no settings row, but it must still be a layer.
    EXPECT_NE(dynamic_cast<GxTaskLayer*>(Task(u"$VISUAL:SeqRukoMain")), nullptr);
    auto* flash = dynamic_cast<GxTaskLayer*>(Task(u"$GLOBALFLASH:SeqRukoMain"));
    auto* fade = dynamic_cast<GxTaskLayer*>(Task(u"$GLOBALFADE:SeqRukoMain"));
    // Flash and fade start fully transparent. Flash's solid colour has red 1 and fade's has red 0,
    // so one flashes white and the other fades to black.
    EXPECT_EQ(flash->GetAlpha(), 0);
    EXPECT_EQ(fade->GetAlpha(), 0);
    EXPECT_EQ(flash->GetCurrentContent()->m_SolidColor.a, 1.0f);
    EXPECT_EQ(fade->GetCurrentContent()->m_SolidColor.r, 0.0f);
    EXPECT_EQ(flash->GetCurrentContent()->m_SolidColor.r, 1.0f);
    // The movie layer's auto-disappear time is taken from the stand transition time in the system
    // config.
    EXPECT_EQ(dynamic_cast<GxTaskLayer*>(Task(u"$MOVIELAYER:SeqRukoMain"))->GetMovieAutoDisappearTime(),
              app.core->GetSystemConfig()->m_StandTransitionTime);

    // The message window from its layout row, its children from theirs.
    ASSERT_NE(mw, nullptr);
    // The window's opacity comes from the user config and its letter margin from the system
    // config, so both follow their sources rather than fixed values.
    EXPECT_EQ(mw->GetImageAlpha(), options->m_TextWindowOpacity);
    EXPECT_FALSE(mw->GetEventBlockFlag());
    EXPECT_EQ(mw->GetLetterMarginWidth(), app.core->GetSystemConfig()->m_MeswinLetterMarginWidth);
    // Eleven buttons and the wait icon, each a direct child of the message window.
    for (const char16_t* b : {u"btn_save", u"btn_load", u"btn_qsave", u"btn_qload", u"btn_rend", u"btn_auto",
                              u"btn_skip", u"btn_log", u"btn_voice", u"btn_config", u"btn_hide", u"icon_wait"}) {
        GxTaskUIBase* w = Widget(b);
        ASSERT_NE(w, nullptr) << GxWideToUtf8(b);
        EXPECT_EQ(w->GetParent(), mw) << GxWideToUtf8(b);
    }

    // Stand layers: one per named row, "*" and empty names skipped, a second "ruko" refused.
    auto* stand = dynamic_cast<GxTaskFolder*>(Task(u"$STAND:SeqRukoMain"));
    ASSERT_NE(stand, nullptr);
    // Two stand layers come from the fixture rows: "ruko" and "mio". The "*" row, the empty name
    // and the second "ruko" row add no layer.
    EXPECT_EQ(stand->GetChildCount(), 2);
    auto* ruko = dynamic_cast<GxTaskLayer*>(stand->FindTaskLocal(u"ruko", 0));
    ASSERT_NE(ruko, nullptr);
    EXPECT_EQ(ruko->GetBlendMode(), 2);
    // Both the current and the old content of the ruko layer hold three sub-layers.
    EXPECT_EQ(ruko->GetCurrentContent()->GetSubLayerCount(), 3u);
    EXPECT_EQ(ruko->GetOldContent().GetSubLayerCount(), 3u);
    EXPECT_NE(stand->FindTaskLocal(u"mio", 0), nullptr);

    // Choice buttons 1..N under $SELECT, hidden, at 16000.
    auto* select = dynamic_cast<GxTaskFolder*>(Task(u"$SELECT:SeqRukoMain"));
    // The number of choice buttons comes from the system config. They are numbered 1 to n, so
    // index 0 is checked to be absent.
    const int32_t n = app.core->GetSystemConfig()->m_SelectButtonCount;
    EXPECT_EQ(select->GetChildCount(), n);
    for (int32_t i = 1; i <= n; ++i) {
        auto* b = dynamic_cast<GxTaskUIBase*>(select->FindTaskLocal(u"btn_select", i));
        ASSERT_NE(b, nullptr) << i;
        EXPECT_FALSE(b->IsVisible());
        EXPECT_EQ(b->GetOrderZ(), 16000.0f);
    }
    EXPECT_EQ(select->FindTaskLocal(u"btn_select", 0), nullptr);
}

// The error log as text (the log files are UTF-16LE).
std::u16string ErrorLogText()
{
    // The file is read as raw bytes, because the log is UTF-16LE rather than the narrow text a
    // stream expects.
    std::ifstream in(GxWideToUtf8(GxGetLogPath(GxLogFile::Error)), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::u16string text;
    // Each pair of bytes is joined low byte first. The loop bound drops a trailing odd byte
    // instead of reading past the end.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        text.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
    }
    return text;
}

// Only the tables are written here and no package, which is enough for the start-up to build the
// screen.
TEST(SeqRukoMainStartup, TheStartUpBuildsTheScreenAndLogsADuplicateStandName)
{
    gametest::StartedCore app([](const std::filesystem::path&) { FillTables(); });
    ASSERT_TRUE(app.initialized);
    GxTaskManage* tm = app.core->GetTaskManage();
    EXPECT_NE(dynamic_cast<SeqRukoMain*>(tm->FindTaskByName(u"SeqRukoMain")), nullptr);
    // The main-screen lookup must return the same task that the task tree holds under that name.
    EXPECT_EQ(GxFindMainScreen(app.core.get()), dynamic_cast<GxMainScreen*>(tm->FindTaskByName(u"SeqRukoMain")));
    const std::u16string log = ErrorLogText();
    // The message states that stand layer name [ruko] is already in use and cannot be created.
    const std::u16string line = u"立ち絵レイヤー名 [ruko] は既に使用されているため作成できません";
    const size_t at = log.find(line);
    EXPECT_NE(at, std::u16string::npos);
    // A second search, starting just past the first match, must find nothing, so the duplicate is
    // logged once.
    EXPECT_EQ(log.find(line, at + 1), std::u16string::npos) << "once";
}

TEST_F(SeqRukoMainTest, EachConditionAloneKeepsTheScriptFromRunning)
{
    // The screen must start idle; otherwise the undo checks below would prove nothing.
    ASSERT_TRUE(screen->IsIdle());
    struct Case
    {
        const char* what;
        std::function<void()> set;
        std::function<void()> undo;
    };
    auto* fade = dynamic_cast<GxTaskActor*>(Task(u"$GLOBALFADE:SeqRukoMain"));
    auto* select = Task(u"$SELECT:SeqRukoMain");
    // The first choice button stands for the whole group: an action on it alone is enough to make
    // the screen busy.
    auto* button = dynamic_cast<GxTaskActor*>(select->GetFirstChild());
    std::vector<Case> cases = {
        {"window hidden", [] { g_MainScreenFlags.windowHidden = true; }, [] { g_MainScreenFlags.windowHidden = false; }},
        {"system dialog", [] { g_SystemDialogCount = 1; }, [] { g_SystemDialogCount = 0; }},
        {"selecting", [&] { data->m_IsSelecting = true; }, [&] { data->m_IsSelecting = false; }},
        {"choice button moving", [&] { button->AddActionWait(0, 500); }, [&] { button->ClearAction(); }},
        {"fade running", [&] { fade->AddActionFadeIn(500); }, [&] { fade->ClearAction(); }},
        {"change pending", [&] { manager->ChangeSequence(system, 0); },
         [&] {
             manager->ExecuteChangeSequence();
             Enter(screen);
         }},
        {"screen transition", [&] { screen->StartTransit(300); }, [&] { screen->EndTransit(); }},
        // A click also ends the reveal's timed wait, which clearing the text leaves.
        {"message click wait", [&] { ClickWaitingMessage(true); },
         [&] {
             mw->ClearMessage();
             mw->ProcessClick();
         }},
        {"message characters left", [&] { mw->SetMessage(u"abc", true, true, false, false); },
         [&] {
             mw->ClearMessage();
             mw->ProcessClick();
         }},
    };
    // These are the nine hold words, each set to 2. The tests elsewhere show bit 2 accepts a click
    // and bit 8 accepts a skip.
    int32_t* holds[] = {&data->m_Hold_WaitClick,          &data->m_Hold_WaitTime,  &data->m_Hold_EndOfMovie,
                        &data->m_Hold_EndOfLayerActionAll, &data->m_Hold_EndOfLayerActionSeparate,
                        &data->m_Hold_EndOfBGM,           &data->m_Hold_EndOfBGV,  &data->m_Hold_EndOfSE,
                        &data->m_Hold_EndOfVoice};
    for (int32_t* h : holds) cases.push_back({"hold word", [h] { *h = 2; }, [h] { *h = 0; }});
    // Each case is set and undone in turn, so it must make the screen busy by itself alone and
    // leave no trace behind.
    for (size_t i = 0; i < cases.size(); ++i) {
        cases[i].set();
        EXPECT_FALSE(screen->IsIdle()) << cases[i].what << " " << i;
        cases[i].undo();
        EXPECT_TRUE(screen->IsIdle()) << cases[i].what << " " << i << " undone";
    }
}

// The screen's own drawing is the clear and its transitions, keyed from what it draws: the same
// at rest and under its transition, and none while the background's masked change runs (it
// reads back the picture the frame drew).
TEST_F(SeqRukoMainTest, TheScreensDrawKeyIsItsClearAndFollowsItsTransitions)
{
    // A screen of the same name takes over from another one only.
    ASSERT_TRUE(manager->ChangeSequence(system, 0));
    // A real SeqRukoMain, not the test subclass, replaces the fixture's screen, so the system
    // sequence must be current first.
    manager->ExecuteChangeSequence();
    auto* real = new SeqRukoMain(root);
    Enter(real);
    GxDrawKey clear, k;
    // Taking the key twice at rest must give the same key both times, so the clear is a stable
    // baseline.
    ASSERT_TRUE(gxtest::DrawKeyOf(*real, clear, 0, 0));
    ASSERT_TRUE(gxtest::DrawKeyOf(*real, k, 0, 0));
    EXPECT_TRUE(k == clear) << "at rest";
    real->StartTransit(300);
    EXPECT_TRUE(gxtest::DrawKeyOf(*real, k, 0, 0) && k == clear) << "the clear under the transition";
    real->EndTransit();
    // The background change starts with an empty mask name and a duration of 1000. While it runs,
    // no draw key can be taken.
    ASSERT_TRUE(real->StartBGTransit(u"cg/bg/none", u"", 1000, false));
    EXPECT_FALSE(gxtest::DrawKeyOf(*real, k, 0, 0)) << "the background's masked change";
    real->EndBGTransit();
    ASSERT_TRUE(gxtest::DrawKeyOf(*real, k, 0, 0));
    EXPECT_TRUE(k == clear) << "at rest again";
}

TEST_F(SeqRukoMainTest, LockTestsReadTheirCounterAndTheCommonConditions)
{
    // Each lock count affects only its own test. With lock 0 held, IsUnlocked1 is false while
    // IsUnlocked2 and IsUnlocked3 stay true.
    for (int lock = 0; lock < 3; ++lock) {
        g_MainScreenFlags.lockCount[lock] = 1;
        EXPECT_EQ(screen->IsUnlocked1(), lock != 0);
        EXPECT_EQ(screen->IsUnlocked2(), lock != 1);
        EXPECT_EQ(screen->IsUnlocked3(), lock != 2);
        g_MainScreenFlags.lockCount[lock] = 0;
    }
    // A timed wait locks the first test even though every lock count is zero.
    data->m_Hold_WaitTime = 2;
    EXPECT_FALSE(screen->IsUnlocked1());
    data->m_Hold_WaitTime = 0;
    // The click wait stays set through the dialog check below; the dialog alone must lock the
    // third test.
    data->m_Hold_WaitClick = 2;  // only the timed wait locks
    EXPECT_TRUE(screen->IsUnlocked2());
    g_SystemDialogCount = 1;
    EXPECT_FALSE(screen->IsUnlocked3());
}

TEST_F(SeqRukoMainTest, WidgetsOfTheWindowsAreInvisibleWhileTheScriptHidesThem)
{
    GxTaskUIBase* save = Widget(u"btn_save");
    GxTaskUIBase* name = dynamic_cast<GxTaskUIBase*>(Task(u"$NAMEWIN:SeqRukoMain"));
    auto* select = dynamic_cast<GxTaskUIBase*>(Task(u"$SELECT:SeqRukoMain")->GetFirstChild());
    // The name window and the choices start hidden, so they are shown first; otherwise every later
    // false would prove nothing.
    name->Show();
    select->Show();
    for (GxTaskUIBase* w : {static_cast<GxTaskUIBase*>(mw), save, name, select}) EXPECT_TRUE(screen->IsUIVisible(w));
    // The script's hide flag hides the message window, its direct children and the name window,
    // but not the choices. The user's hide below covers the choices too.
    data->m_HideWindowByCommandFlag = true;
    EXPECT_FALSE(screen->IsUIVisible(mw));
    EXPECT_FALSE(screen->IsUIVisible(save)) << "a direct child of the message window";
    EXPECT_FALSE(screen->IsUIVisible(name));
    EXPECT_TRUE(screen->IsUIVisible(select)) << "the choices stay";
    data->m_HideWindowByCommandFlag = false;
    g_MainScreenFlags.windowHidden = true;
    EXPECT_FALSE(screen->IsUIVisible(select));
    g_MainScreenFlags.windowHidden = false;
    // A widget hidden on its own is invisible whatever the flags say.
    save->Hide();
    EXPECT_FALSE(screen->IsUIVisible(save));
}

TEST_F(SeqRukoMainTest, AClickEndsOnlyTheFirstHoldASkipStepEndsEveryHoldThatAcceptsSkip)
{
    auto* visual = dynamic_cast<GxTaskActor*>(Task(u"$VISUAL:SeqRukoMain"));
    auto* ruko = dynamic_cast<GxTaskActor*>(dynamic_cast<GxTaskFolder*>(Task(u"$STAND:SeqRukoMain"))->FindTaskLocal(u"ruko", 0));
    // The value 2|8 accepts both a click and a skip. The 900 left must be zeroed together with the
    // hold.
    data->m_Hold_WaitTime = 2 | 8;
    data->m_Hold_WaitTime_TimeLeft = 900;
    data->m_Hold_EndOfLayerActionSeparate = 2 | 8;
    data->m_Hold_EndOfLayerActionSeparate_LayerName = u"ruko";
    // A 1000 fade-in on ruko keeps the separate layer wait live until something finishes it.
    ruko->AddActionFadeIn(1000);
    data->m_Hold_EndOfSE = 8;
    // Channel 5 carries the sound effect, and channel 9 carries the voice that the click-only hold
    // waits on.
    app.sound.SetPlaying(5, "se/bell");
    data->m_Hold_EndOfVoice = 2;
    app.sound.SetPlaying(9, "vo/a");

    // A click ends the timed wait, the first hold that accepts it, and stops there. The layer
    // hold, though it accepts clicks, survives.
    EXPECT_TRUE(screen->ReleaseHoldByInput(SeqRukoMain::kHoldClick));
    EXPECT_EQ(data->m_Hold_WaitTime, 0);
    EXPECT_EQ(data->m_Hold_WaitTime_TimeLeft, 0);
    EXPECT_NE(data->m_Hold_EndOfLayerActionSeparate, 0) << "only the first accepting hold ends";
    EXPECT_FALSE(ruko->IsActionFinished());

    // The timed wait is set again with only the skip bit. A wait action on $VISUAL checks that a
    // skip with no layer wait left ends every visual action.
    data->m_Hold_WaitTime = 8;
    data->m_Hold_WaitTime_TimeLeft = 900;
    visual->AddActionWait(0, 1000);
    // One skip step ends every hold carrying bit 8, finishes ruko's actions, stops the sound
    // effects and clears the layer name.
    screen->SkipStep();
    EXPECT_EQ(data->m_Hold_WaitTime, 0);
    EXPECT_EQ(data->m_Hold_EndOfLayerActionSeparate, 0);
    EXPECT_TRUE(data->m_Hold_EndOfLayerActionSeparate_LayerName.empty());
    EXPECT_TRUE(ruko->IsActionFinished()) << "the awaited layer's actions ran to their end";
    EXPECT_EQ(data->m_Hold_EndOfSE, 0);
    EXPECT_FALSE(app.sound.channels[5].playing) << "ending the wait stops the sound effects";
    EXPECT_EQ(data->m_Hold_EndOfVoice, 2) << "a click-only hold survives a skip";
    EXPECT_TRUE(app.sound.channels[9].playing);
    EXPECT_TRUE(visual->IsActionFinished()) << "no layer wait left: every action under $VISUAL ends";
    // No hold accepting a skip remains, so releasing by skip reports nothing done.
    EXPECT_FALSE(screen->ReleaseHoldByInput(SeqRukoMain::kHoldSkip));
}

TEST_F(SeqRukoMainTest, HoldsEndWhenWhatTheyWaitForIsOver)
{
    auto* bg = dynamic_cast<GxTaskActor*>(Task(u"$BGLAYER:SeqRukoMain"));
    data->m_Hold_WaitTime = 2;
    // After one kFrame update, 20 left becomes 4, so kFrame is 16 here. The next update takes it
    // to 0 and ends the hold.
    data->m_Hold_WaitTime_TimeLeft = 20;
    data->m_Hold_EndOfLayerActionAll = 2;
    // Updating the holds does not advance layer actions. The 10 wait stays unfinished until the
    // test finishes it by hand.
    bg->AddActionWait(0, 10);
    data->m_Hold_EndOfLayerActionSeparate = 2;
    data->m_Hold_EndOfLayerActionSeparate_LayerName = u"$BGLAYER:SeqRukoMain";
    data->m_Hold_EndOfBGM = 2;
    // BGM plays on channel 0 and the voice on channel 11. Nothing plays as ambient sound, so the
    // BGV hold ends on the first update.
    app.sound.SetPlaying(0, "bgm/a");
    data->m_Hold_EndOfBGV = 2;
    data->m_Hold_EndOfVoice = 2;
    app.sound.SetPlaying(11, "vo/z");

    screen->UpdateHolds(kFrame);
    EXPECT_EQ(data->m_Hold_WaitTime_TimeLeft, 4);
    EXPECT_EQ(data->m_Hold_WaitTime, 2);
    EXPECT_EQ(data->m_Hold_EndOfLayerActionAll, 2) << "the background still has an action";
    EXPECT_EQ(data->m_Hold_EndOfLayerActionSeparate, 2);
    EXPECT_EQ(data->m_Hold_EndOfBGM, 2);
    EXPECT_EQ(data->m_Hold_EndOfBGV, 0) << "no ambient sound plays";
    EXPECT_EQ(data->m_Hold_EndOfVoice, 2);

    bg->FinishAction();
    app.sound.channels[0].playing = false;
    app.sound.channels[11].playing = false;
    screen->UpdateHolds(kFrame);
    for (int32_t h : {data->m_Hold_WaitTime, data->m_Hold_WaitTime_TimeLeft, data->m_Hold_EndOfLayerActionAll,
                      data->m_Hold_EndOfLayerActionSeparate, data->m_Hold_EndOfBGM, data->m_Hold_EndOfVoice}) {
        EXPECT_EQ(h, 0);
    }
    EXPECT_TRUE(data->m_Hold_EndOfLayerActionSeparate_LayerName.empty());

    // A layer that does not exist ends its wait at once.
    data->m_Hold_EndOfLayerActionSeparate = 2;
    data->m_Hold_EndOfLayerActionSeparate_LayerName = u"nobody";
    // Even with zero elapsed time, a wait on a layer name that no task has ends at once.
    screen->UpdateHolds(0);
    EXPECT_EQ(data->m_Hold_EndOfLayerActionSeparate, 0);
}

TEST_F(SeqRukoMainTest, InputTable)
{
    // Click-like inputs follow a ladder: a hidden window is restored first, then skip ends, then
    // auto ends, and only then is the click hold released.
    enum Input { Click, WheelDown, WheelUp, WheelSmall, RightClick, Enter, Right, Down, Space, Other };
    struct Case
    {
        const char* what;
        // The state before the input. The fields after consumed give the expected state afterwards
        // and the number of UI events queued.
        bool hidden, skip, autoMode, clickHold, logEnabled;
        Input input;
        int consumed;
        // after
        bool hiddenAfter, skipAfter, autoAfter, clickHoldAfter;
        size_t eventsQueued;
    };
    const Case cases[] = {
        {"click restores a hidden window", true, true, true, true, true, Click, 1, false, true, true, true, 0},
        {"click ends skip first", false, true, true, true, true, Click, 1, false, false, true, true, 0},
        {"then auto", false, false, true, true, true, Click, 1, false, false, false, true, 0},
        {"then the hold", false, false, false, true, true, Click, 1, false, false, false, false, 0},
        {"wheel down clicks", false, false, false, true, true, WheelDown, 1, false, false, false, false, 0},
        {"wheel restores", true, false, false, true, true, WheelUp, 1, false, false, false, true, 0},
        {"less than a notch", true, false, false, true, true, WheelSmall, 0, true, false, false, true, 0},
        {"wheel up opens the log", false, false, false, true, true, WheelUp, 1, false, false, false, true, 1},
        {"log disabled", false, false, false, true, false, WheelUp, 0, false, false, false, true, 0},
        {"right click restores", true, false, false, true, true, RightClick, 0, false, false, false, true, 0},
        {"right click hides", false, false, false, true, true, RightClick, 1, false, false, false, true, 1},
        {"Enter restores", true, true, false, true, true, Enter, 1, false, true, false, true, 0},
        {"Enter advances", false, false, false, true, true, Enter, 1, false, false, false, false, 0},
        {"Right advances", false, false, false, true, true, Right, 1, false, false, false, false, 0},
        {"Down advances", false, false, false, true, true, Down, 1, false, false, false, false, 0},
        {"Space hides", false, false, false, true, true, Space, 1, true, false, false, true, 0},
        {"Space restores", true, false, false, true, true, Space, 1, false, false, false, true, 0},
        {"other keys", false, false, false, true, true, Other, 0, false, false, false, true, 0},
    };
    GxTaskUIBase* log = Widget(u"btn_log");
    for (const Case& c : cases) {
        g_MainScreenFlags.windowHidden = c.hidden;
        g_MainScreenFlags.skipMode = c.skip;
        g_MainScreenFlags.autoMode = c.autoMode;
        data->m_Hold_WaitClick = c.clickHold ? 2 : 0;
        log->SetEnabled(c.logEnabled);
        // Emptying the queue before each row makes the queued count belong to that row's input
        // alone.
        screen->ClearUIEvents();
        const GxMousePoint pt{200.0f, 300.0f};
        int got = 0;
        switch (c.input) {
        case Click: got = screen->OnMouseLeftDown(pt, 0, false); break;
        // Wheel deltas are in steps of 120. Minus 120 acts as a click, 240 opens the log, and 60
        // is less than a notch, so it does nothing and is not consumed.
        case WheelDown: got = screen->OnMouseWheel(pt, -120, 0); break;
        case WheelUp: got = screen->OnMouseWheel(pt, 240, 0); break;
        case WheelSmall: got = screen->OnMouseWheel(pt, 60, 0); break;
        // A right click on a hidden window restores it but returns 0. On a shown window it queues
        // an event for the hide button.
        case RightClick: got = screen->OnMouseRightDown(pt, 0, false); break;
        // These are the virtual-key codes for Enter, Right, Down, Space and A. The first three
        // advance, Space toggles the window, and A is left unconsumed.
        case Enter: got = screen->OnKeyDown(0x0D, 0); break;
        case Right: got = screen->OnKeyDown(0x27, 0); break;
        case Down: got = screen->OnKeyDown(0x28, 0); break;
        case Space: got = screen->OnKeyDown(0x20, 0); break;
        case Other: got = screen->OnKeyDown(0x41, 0); break;
        }
        EXPECT_EQ(got != 0, c.consumed != 0) << c.what;
        EXPECT_EQ(g_MainScreenFlags.windowHidden, c.hiddenAfter) << c.what;
        EXPECT_EQ(g_MainScreenFlags.skipMode, c.skipAfter) << c.what;
        EXPECT_EQ(g_MainScreenFlags.autoMode, c.autoAfter) << c.what;
        EXPECT_EQ(data->m_Hold_WaitClick != 0, c.clickHoldAfter) << c.what;
        EXPECT_EQ(screen->GetUIEventCount(), c.eventsQueued) << c.what;
    }
    // The queued events reach their buttons: the wheel's opens the log, the right click's hides.
    GxTaskBase* logScreen = new GxSeqBase(u"SeqRukoLog", root);
    screen->ClearUIEvents();
    // The flags are reset so the leftover state of the table's last row cannot affect the wheel
    // press.
    g_MainScreenFlags = GxMainScreenFlags();
    ASSERT_EQ(screen->OnMouseWheel({1, 2}, 120, 0), 1);
    // Updating step 1 with zero elapsed time runs the queued event, which requests the change to
    // the log screen.
    screen->Update(1, 0);
    EXPECT_EQ(manager->GetPendingSequence(), logScreen);

    // Space with a system dialog open keeps the window.
    g_SystemDialogCount = 1;
    EXPECT_EQ(screen->OnKeyDown(0x20, 0), 1);
    EXPECT_FALSE(g_MainScreenFlags.windowHidden);
}

TEST_F(SeqRukoMainTest, AClickAtTheMessageEndEmptiesTheVoiceRecordsAndStopsVoicesUnlessKept)
{
    // Runs once with voices stopped at the message end and once with them kept. The click returns
    // 0 in both cases yet ends the click wait.
    for (const bool keep : {false, true}) {
        options->m_VoiceStopTiming = keep;
        ClickWaitingMessage(true);
        data->m_VoiceRecord[1].m_FileName = u"vo/a";
        app.sound.SetPlaying(9, "vo/a");
        EXPECT_EQ(screen->OnMouseLeftDown({0, 0}, 0, false), 0);
        EXPECT_FALSE(mw->IsClickWaiting());
        // The voice record is emptied either way. Only the option decides whether channel 9 keeps
        // playing.
        EXPECT_TRUE(data->m_VoiceRecord[1].m_FileName.empty()) << keep;
        EXPECT_EQ(app.sound.channels[9].playing, keep) << keep;
    }
    // An open system dialog keeps the message.
    ClickWaitingMessage(true);
    // With a dialog open, the click leaves the click wait in place.
    g_SystemDialogCount = 1;
    screen->OnMouseLeftDown({0, 0}, 0, false);
    EXPECT_TRUE(mw->IsClickWaiting());
}

TEST_F(SeqRukoMainTest, SkipStopsAtUnreadTextUnlessAllowed)
{
    struct Case
    {
        // The fields are read text, skipping unread allowed, window minimised, window hidden, and
        // the expected outcome. Read text advances, unread text advances only when allowed, and
        // minimising or hiding stops it.
        bool read, allow, minimised, hidden, advanced;
    };
    const Case cases[] = {{true, false, false, false, true},  {false, false, false, false, false},
                          {false, true, false, false, true},  {true, false, true, false, false},
                          {true, false, false, true, false}};
    for (const Case& c : cases) {
        options->m_AllowSkipUnreadText = c.allow;
        screen->minimised = c.minimised;
        g_MainScreenFlags.windowHidden = c.hidden;
        // Characters left: flushed at once when skipping is allowed.
        ASSERT_NE(mw, nullptr);
        mw->SetMessage(u"かきく", true, c.read, false, false);
        // The first skip step flushes the characters when skipping may go on, which puts the
        // window into its click wait.
        screen->SkipStep();
        EXPECT_EQ(mw->IsClickWaiting(), c.advanced) << c.read << c.allow << c.minimised << c.hidden;
        // Then the click wait ends.
        mw->FlushMessage(false, false);
        data->m_VoiceRecord[0].m_FileName = u"vo/x";
        // The second skip step ends the click wait and empties the voice record only in the rows
        // that advance.
        screen->SkipStep();
        EXPECT_EQ(mw->IsClickWaiting(), !c.advanced) << c.read << c.allow << c.minimised << c.hidden;
        EXPECT_EQ(data->m_VoiceRecord[0].m_FileName.empty(), c.advanced);
        data->m_VoiceRecord[0].m_FileName.clear();
        mw->ClearMessage();
    }
}

TEST_F(SeqRukoMainTest, CtrlSkipsOncePerFrameOnlyWhileTheWindowIsActive)
{
    screen->ctrl = true;
    screen->active = false;
    // Step 0 with kFrame elapsed starts a frame. Without the focus, Ctrl does nothing.
    screen->Update(0, kFrame);
    EXPECT_EQ(screen->skipSteps, 0);
    screen->active = true;
    screen->Update(0, kFrame);
    // Steps 1 and 2 with zero elapsed time belong to the same frame, so they add no skip.
    screen->Update(1, 0);
    screen->Update(2, 0);
    EXPECT_EQ(screen->skipSteps, 1) << "once per frame, not per step";
    screen->ctrl = false;
    g_MainScreenFlags.skipMode = true;
    screen->active = false;
    screen->Update(0, kFrame);
    // Skip mode skips even without the focus and without Ctrl.
    EXPECT_EQ(screen->skipSteps, 2) << "skip mode skips without the focus";
}

TEST_F(SeqRukoMainTest, AutoModeWaitsForTheVoiceThenAdvancesAndStartsAgain)
{
    options->m_AutoWaitTime = 100;
    options->m_WaitVoiceEndOnAutoMode = true;
    options->m_VoiceStopTiming = true;
    ClickWaitingMessage(true);
    g_MainScreenFlags.autoMode = true;
    g_MainScreenFlags.autoCountdown = 100;
    app.sound.SetPlaying(8, "vo/long");

    // The countdown goes from 100 to 40 after 60 ms, and the next 60 ms brings it to 0 rather than
    // below.
    screen->UpdateAutoMode(60);
    EXPECT_EQ(g_MainScreenFlags.autoCountdown, 40);
    screen->UpdateAutoMode(60);
    EXPECT_EQ(g_MainScreenFlags.autoCountdown, 0) << "time is up but a voice plays";
    EXPECT_TRUE(mw->IsClickWaiting());
    screen->UpdateAutoMode(16);
    EXPECT_TRUE(mw->IsClickWaiting());

    app.sound.channels[8].playing = false;
    // Once the voice ends, the next update advances and reloads the countdown from the 100 wait
    // time.
    screen->UpdateAutoMode(16);
    EXPECT_FALSE(mw->IsClickWaiting()) << "the first frame without a voice advances";
    EXPECT_EQ(g_MainScreenFlags.autoCountdown, 100);

    // Without the option the voice is not awaited and, unless kept, stopped.
    options->m_WaitVoiceEndOnAutoMode = false;
    options->m_VoiceStopTiming = false;
    ClickWaitingMessage(true);
    app.sound.SetPlaying(8, "vo/long");
    // Starting from the reloaded 100, one 100 ms update reaches 0 and advances at once. With
    // keeping off, the voice stops.
    screen->UpdateAutoMode(100);
    EXPECT_FALSE(mw->IsClickWaiting());
    EXPECT_FALSE(app.sound.channels[8].playing);

    // A hidden window holds the countdown; no click wait reloads it.
    g_MainScreenFlags.windowHidden = true;
    g_MainScreenFlags.autoCountdown = 7;
    // A hidden window holds the countdown where it is.
    screen->UpdateAutoMode(50);
    EXPECT_EQ(g_MainScreenFlags.autoCountdown, 7);
    g_MainScreenFlags.windowHidden = false;
    mw->ClearMessage();
    // With no click wait, the countdown is reloaded to the wait time instead of counting down.
    screen->UpdateAutoMode(50);
    EXPECT_EQ(g_MainScreenFlags.autoCountdown, 100);
}

TEST_F(SeqRukoMainTest, ButtonsChangeModesAndScreens)
{
    GxTaskUIBase* autoButton = Widget(u"btn_auto");
    // The button's value is set before the press, and the press reads it. The countdown is then
    // loaded from the 1234 wait time.
    autoButton->SetValueBool(true);
    options->m_AutoWaitTime = 1234;
    EXPECT_EQ(Press(u"btn_auto"), 1);
    EXPECT_TRUE(g_MainScreenFlags.autoMode);
    EXPECT_EQ(g_MainScreenFlags.autoCountdown, 1234);
    Widget(u"btn_skip")->SetValueBool(true);
    Press(u"btn_skip");
    EXPECT_TRUE(g_MainScreenFlags.skipMode);
    // The skip press makes at least one sound call.
    EXPECT_NE(app.sound.calls.size(), 0u);

    // Leaving ends both modes and sets their buttons off.
    g_MainScreenFlags.windowHidden = true;
    // A bare sequence named SeqConfig gives the config button somewhere to go.
    auto* other = new GxSeqBase(u"SeqConfig", root);
    EXPECT_EQ(Press(u"btn_config"), 1);
    EXPECT_EQ(manager->GetPendingSequence(), other);
    // Carrying out the change leaves the screen, which ends both modes, shows the window again and
    // turns the mode buttons off.
    manager->ExecuteChangeSequence();
    EXPECT_FALSE(g_MainScreenFlags.autoMode);
    EXPECT_FALSE(g_MainScreenFlags.skipMode);
    EXPECT_FALSE(g_MainScreenFlags.windowHidden);
    EXPECT_FALSE(autoButton->GetValueBool());
    EXPECT_FALSE(Widget(u"btn_skip")->GetValueBool());
    Enter(screen);

    EXPECT_EQ(Press(u"btn_hide"), 1);
    EXPECT_TRUE(g_MainScreenFlags.windowHidden);
    g_MainScreenFlags.windowHidden = false;

    // A screen that does not exist is logged and the screen stays.
    AllLogs logs;
    // No task named SeqLoad exists, so the message (destination sequence SeqLoad not found) is
    // logged once and no change is queued.
    Press(u"btn_load");
    EXPECT_EQ(logs.Count("遷移先のシーケンスが見つかりません(SeqLoad)"), 1u);
    EXPECT_FALSE(manager->IsChangeSequencePending());

    // btn_voice replays the recorded voices.
    data->m_VoiceRecord[2].m_FileName = u"vo/again";
    // Earlier sound calls are discarded; the voice button replays record 2 on channel 10.
    app.sound.TakeCalls();
    Press(u"btn_voice");
    EXPECT_TRUE(app.sound.channels[10].playing);
    EXPECT_EQ(app.sound.channels[10].file, "vo/again");
}

TEST_F(SeqRukoMainTest, QuickLoadOnlyWithTheQuickSaveFile)
{
    // The destination exists from the start, so every "no change" below is caused by the save file
    // alone.
    auto* quick = new GxSeqBase(u"SeqQuickLoad", root);
    const std::u16string path = app.core->GetSaveFolder() + app.core->GetSystemConfig()->m_QuickSaveFileName;
    std::filesystem::remove(GxWideToUtf8(path));
    // The press is consumed even when it does nothing: here no quick save file exists.
    EXPECT_EQ(Press(u"btn_qload"), 1);
    EXPECT_FALSE(manager->IsChangeSequencePending()) << "no quick save: nothing";
    std::filesystem::create_directories(std::filesystem::path(GxWideToUtf8(path)).parent_path());
    // One that its load would refuse keeps the story where it is (its dialog: the save screens'
    // tests); one that loads goes to the quick load.
    ASSERT_TRUE(GxAtomicWriteFile(path, "x", 1));
    EXPECT_EQ(Press(u"btn_qload"), 1);
    EXPECT_FALSE(manager->IsChangeSequencePending()) << "a refused quick save: the story stays";
    // A real save written to the same path is enough for the press to queue the quick load.
    ASSERT_TRUE(data->SaveGameData(path));
    Press(u"btn_qload");
    EXPECT_EQ(manager->GetPendingSequence(), quick);
}

TEST_F(SeqRukoMainTest, ReplayShowsTheReplayButtonAndItsEndReturnsToTheReplayRoom)
{
    // Replay mode is set before the screen is entered again, so entering applies the replay
    // layout: save and quick load hidden, replay end shown.
    data->m_ReplayMode = true;
    manager->ChangeSequence(system, 0);
    manager->ExecuteChangeSequence();
    Enter(screen);
    EXPECT_FALSE(Widget(u"btn_save")->IsVisible());
    EXPECT_FALSE(Widget(u"btn_qload")->IsVisible());
    EXPECT_TRUE(Widget(u"btn_rend")->IsVisible());
    EXPECT_EQ(data->GetRestoreSequence(), u"SeqRukoMain");

    // The main worker is not running: the replay is over.
    ASSERT_NE(g_MoaWorkerEx, nullptr);
    // Stopping the main worker signals the replay's end. The screen then tries to go to SeqRPMode.
    g_MoaWorkerEx->Stop();
    AllLogs logs;
    screen->Update(0, kFrame);
    screen->Update(0, kFrame);
    // Over two frames with no room task, the missing destination is logged only once.
    EXPECT_EQ(logs.Count("遷移先のシーケンスが見つかりません(SeqRPMode)"), 1u) << "logged once, not every frame";
    auto* room = new GxSeqBase(u"SeqRPMode", root);
    // Once a task named SeqRPMode exists, the next frame queues the change to it.
    screen->Update(0, kFrame);
    EXPECT_EQ(manager->GetPendingSequence(), room);

    // Leaving replay mode and entering again brings back the save button and hides the replay end.
    data->m_ReplayMode = false;
    manager->ExecuteChangeSequence();
    Enter(screen);
    EXPECT_TRUE(Widget(u"btn_save")->IsVisible());
    EXPECT_FALSE(Widget(u"btn_rend")->IsVisible());
}

}  // namespace

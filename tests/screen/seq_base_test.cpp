// The screen base: construction, the main-phase start, the background clear, the leave step
// with the system screen's widgets, the standard dialog answers and the input gate.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "screen/GxSeqBase.h"
#include "task/GxRenderLayer.h"
#include "task/GxTaskManage.h"
#include "game/GxMainScreen.h"
#include "platform/device/GxDeviceTypes.h"
#include "seq/SeqSystem.h"
#include "tests/app/seq_test_services.h"
#include "tests/support/GxContentFixture.h"
#include "ui/GxTaskUINull.h"
#include "ui/GxTaskUIWidgets.h"

namespace {

// Each test gets a fresh task tree under one root: a screen named SeqSystem holding the tip help,
// the shutdown dialog with its yes and no buttons and the user dialog with five buttons, then the
// ordinary screens SeqA and SeqB. The tasks are allocated with new and linked under their parents,
// and the fixture never deletes them itself.
class SeqBaseTest : public ::testing::Test
{
protected:
    SeqBaseTest()
    {
        // The dialog count and the user dialog key are globals shared by every test, so they are
        // reset before the tree is built and again in the destructor.
        g_SystemDialogCount = 0;
        SeqSystem::SetUserDialogKey(u"");
        manager.SetRenderLayers(&banks);
        root = new GxTaskBase(&manager);
        system = new GxSeqBase(u"SeqSystem", root);
        tip = new GxTaskUITipHelpIs(system, u"tip_help", nullptr, 0);
        shutdown = new GxTaskUIPanelIs(system, u"dlg_shutdown", nullptr, 0);
        shutdownYes = new GxTaskUIButtonIs(shutdown, nullptr, u"btn_dlgshutdown_yes", 0);
        shutdownNo = new GxTaskUIButtonIs(shutdown, nullptr, u"btn_dlgshutdown_no", 0);
        user = new GxTaskUIPanelIs(system, u"dlg_user", nullptr, 0);
        for (const char16_t* name : {u"btn_dlguser_yes", u"btn_dlguser_no", u"btn_dlguser_ok", u"btn_dlguser_cancel",
                                     u"btn_dlguser_other"}) {
            new GxTaskUIButtonIs(user, nullptr, name, 0);
        }
        // The system screen is made the manager's persistent root before the ordinary screens are
        // added.
        manager.SetPersistentRoot(system);
        screen = new GxSeqBase(u"SeqA", root);
        // Only SeqA takes UI events, and Press hands every event to its handler, whoever the
        // sender is.
        screen->SetUIEventEnabled(true);
        other = new GxSeqBase(u"SeqB", root);
    }
    ~SeqBaseTest() override
    {
        g_SystemDialogCount = 0;
        SeqSystem::SetUserDialogKey(u"");
    }

    // Looks up one of the user dialog's buttons by its local name; the cast assumes the name is
    // one of the buttons created in the constructor.
    GxTaskUIBase* UserButton(const char16_t* name)
    {
        return static_cast<GxTaskUIBase*>(user->FindTaskLocal(name, 0));
    }

    // Makes the screen current and starts its main phase.
    void Enter(GxTaskBase* seq)
    {
        // ChangeSequence only queues the change, ExecuteChangeSequence applies it, and the
        // pre-main update then starts the main phase. An ASSERT here returns from this helper
        // only, not from the calling test.
        ASSERT_TRUE(manager.ChangeSequence(seq, 0));
        manager.ExecuteChangeSequence();
        manager.UpdatePreMainTasks(seq, 0, 0);
        ASSERT_TRUE(manager.IsMainStarted());
    }

    int Press(GxTaskUIBase* sender)
    {
        // The event goes straight to SeqA's left-down handler, which returns 1 when it answered
        // the press and 0 when it left it to others.
        GxUIEventParam p(sender, GxUIEventType::LeftDown, 0);
        return screen->OnUIEventLeftDown(sender, &p);
    }

    // Declared first, so it is constructed before the manager and tasks and destroyed after them;
    // it records the clears, window messages and dialog results that the tests check.
    RecordingSeqServices services;
    GxContentLogCapture log;
    GxRenderLayerBanks banks;
    GxTaskManage manager;
    GxTaskBase* root;
    GxSeqBase* system;
    GxTaskUIBase* tip;
    GxTaskUIPanelIs* shutdown;
    GxTaskUIBase* shutdownYes;
    GxTaskUIBase* shutdownNo;
    GxTaskUIPanelIs* user;
    GxSeqBase* screen;
    GxSeqBase* other;
};

TEST_F(SeqBaseTest, ConstructionMarksASequence)
{
    EXPECT_TRUE(screen->IsKindOf(GxTaskKind::Sequence));
    EXPECT_TRUE(screen->IsKindOf(GxTaskKind::Folder));
    EXPECT_FALSE(screen->IsKindOf(GxTaskKind::SeqTransit));
    EXPECT_TRUE(screen->HasUpdateFlags(GxTaskUpdateFlag::LastSibling));
    EXPECT_TRUE(screen->HasUpdateFlags(GxTaskUpdateFlag::PreMain));
    EXPECT_EQ(manager.FindTaskByName(u"SeqA"), screen);
    EXPECT_EQ(screen->GetTaskLocalName(), u"");
    EXPECT_TRUE(screen->IsIdle());
    EXPECT_TRUE(screen->IsUnlocked1());
    EXPECT_TRUE(screen->IsUnlocked2());
    EXPECT_TRUE(screen->IsUnlocked3());
    // Each lock test reads its own counter.
    for (int i = 0; i < 3; ++i) {
        // Raising counter i to 1 closes only the matching lock test. It is put back to 0 so that
        // the next pass and later tests start unlocked.
        g_MainScreenFlags.lockCount[i] = 1;
        EXPECT_EQ(screen->IsUnlocked1(), i != 0);
        EXPECT_EQ(screen->IsUnlocked2(), i != 1);
        EXPECT_EQ(screen->IsUnlocked3(), i != 2);
        g_MainScreenFlags.lockCount[i] = 0;
    }
}

TEST_F(SeqBaseTest, MainPhaseStartsOnlyOnceTheScreenHasBeenEntered)
{
    // Before SeqA has been entered, its pre-main update does not start the main phase, and
    // StartMain logs exactly one line.
    screen->UpdatePreMain(0, 0);
    EXPECT_FALSE(manager.IsMainStarted());
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], "GxTaskManage::StartMain/シーケンスの準備ができていません\n");

    ASSERT_TRUE(manager.ChangeSequence(screen, 0));
    manager.ExecuteChangeSequence();
    // Executing the change alone is not enough: the main phase starts in the next pre-main update,
    // here after 16000 microseconds, and nothing more is logged.
    EXPECT_FALSE(manager.IsMainStarted());
    manager.UpdatePreMainTasks(screen, 0, 16000);
    EXPECT_TRUE(manager.IsMainStarted());
    EXPECT_EQ(log.Lines().size(), 1u);
}

TEST_F(SeqBaseTest, RenderAndDrawClearTheScreenInLayerZero)
{
    // Render registers one entry for SeqA in the background layer, with parameter 0 and order key
    // 0, and leaves every other layer empty.
    screen->Render(0, 0);
    const auto& entries = banks.GetList(GxRenderLayer::Background)->GetEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.front().task, screen);
    EXPECT_EQ(entries.front().param, 0);
    EXPECT_EQ(entries.front().orderKey, 0.0f);
    for (int32_t l = 1; l < GxRenderLayer::Count; ++l) EXPECT_TRUE(banks.GetList(l)->GetEntries().empty());

    // Draw clears whatever its parameter is. The first clear uses the default opaque black, depth
    // 1 and stencil 0, and the second uses the colour set on the services.
    EXPECT_EQ(screen->Draw(0, 0), 0);
    services.backgroundColor = 0xFF102030u;
    screen->Draw(5, 0);  // every parameter clears
    ASSERT_EQ(services.clears.size(), 2u);
    EXPECT_EQ(services.clears[0].flags, GXCLEAR_TARGET | GXCLEAR_ZBUFFER | GXCLEAR_STENCIL);
    EXPECT_EQ(services.clears[0].color, 0xFF000000u);
    EXPECT_EQ(services.clears[0].z, 1.0f);
    EXPECT_EQ(services.clears[0].stencil, 0u);
    EXPECT_EQ(services.clears[1].color, 0xFF102030u);
}

TEST_F(SeqBaseTest, LeavingClosesTheSystemWidgetsAndLowersTheDialogCount)
{
    Enter(screen);
    // A queued UI event and a dialog count of 2 are set up before SeqA is left. Leaving must pause
    // the tip and both dialogs, drop the count to 0 and empty the event queue.
    screen->PostUIEvent(GxUIEventParam(nullptr, 1, 0));
    g_SystemDialogCount = 2;
    manager.ChangeSequence(other, 0);
    manager.ExecuteChangeSequence();
    EXPECT_TRUE(tip->IsPause());
    EXPECT_TRUE(shutdown->IsPause());
    EXPECT_TRUE(user->IsPause());
    EXPECT_EQ(g_SystemDialogCount, 0);
    EXPECT_EQ(screen->GetUIEventCount(), 0u);

    // Closed dialogs count for nothing; the count never goes below 0.
    g_SystemDialogCount = 1;
    // With the count at 1 and only the user dialog open, leaving pauses that dialog and lowers the
    // count to 0.
    user->Resume();
    screen->OnSequenceLeave();
    EXPECT_EQ(g_SystemDialogCount, 0);
    // With both dialogs open but the count already at 0, leaving pauses both and the count stays
    // at 0.
    shutdown->Resume();
    user->Resume();
    screen->OnSequenceLeave();
    EXPECT_EQ(g_SystemDialogCount, 0);
    EXPECT_TRUE(shutdown->IsPause());
    EXPECT_TRUE(user->IsPause());
    EXPECT_TRUE(log.Lines().empty()) << log.Joined();
}

TEST_F(SeqBaseTest, LeavingWithoutTheSystemWidgetsSkipsThem)
{
    // The tip is removed from the tree and both dialogs are already paused, so leaving has nothing
    // to close and the count of 1 is kept.
    tip->Kill();
    manager.DeleteDeadTasks(root);
    manager.DeleteDeadTasks(root);
    ASSERT_EQ(manager.FindTaskByName(u"tip_help"), nullptr);
    g_SystemDialogCount = 1;
    shutdown->Pause();
    user->Pause();
    screen->OnSequenceLeave();
    EXPECT_EQ(g_SystemDialogCount, 1);
}

TEST_F(SeqBaseTest, QuitDialogAnswers)
{
    // Yes on the shutdown dialog posts one Close window message with zero parameters and leaves
    // the dialog open.
    EXPECT_EQ(Press(shutdownYes), 1);
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].message, GxWindowMessage::Close);
    EXPECT_EQ(services.messages[0].wParam, 0u);
    EXPECT_EQ(services.messages[0].lParam, 0);
    EXPECT_TRUE(shutdown->IsActive());

    // No pauses the dialog and lowers the count from 1 to 0 without posting a second message.
    g_SystemDialogCount = 1;
    EXPECT_EQ(Press(shutdownNo), 1);
    EXPECT_TRUE(shutdown->IsPause());
    EXPECT_EQ(g_SystemDialogCount, 0);
    EXPECT_EQ(services.messages.size(), 1u);
}

TEST_F(SeqBaseTest, UserDialogAnswersOnlyForTheScriptKey)
{
    struct Case
    {
        const char16_t* button;
        int handled;
        int result;  // -1: none recorded
    };
    // Yes and OK record 1, No and Cancel record 0, and the fifth button is not answered at all.
    const Case cases[] = {
        {u"btn_dlguser_yes", 1, 1},
        {u"btn_dlguser_ok", 1, 1},
        {u"btn_dlguser_no", 1, 0},
        {u"btn_dlguser_cancel", 1, 0},
        {u"btn_dlguser_other", 0, -1},
    };
    for (const Case& c : cases) {
        // The trace name narrows each UTF-16 code unit to a char, which keeps these ASCII button
        // names readable.
        SCOPED_TRACE(std::string(c.button, c.button + std::char_traits<char16_t>::length(c.button)));
        services.dialogResults.clear();
        // An answered press pauses the dialog and lowers the count, so each pass reopens the
        // dialog and sets the count and the key again.
        user->Resume();
        g_SystemDialogCount = 1;
        SeqSystem::SetUserDialogKey(u"USERDIALOG");
        EXPECT_EQ(Press(UserButton(c.button)), c.handled);
        if (c.result < 0) {
            EXPECT_TRUE(services.dialogResults.empty());
            EXPECT_TRUE(user->IsActive());
            EXPECT_EQ(g_SystemDialogCount, 1);
        } else {
            ASSERT_EQ(services.dialogResults.size(), 1u);
            EXPECT_EQ(services.dialogResults[0], c.result);
            EXPECT_TRUE(user->IsPause());
            EXPECT_EQ(g_SystemDialogCount, 0);
        }

        // Another key leaves the answer to the screen that opened the dialog.
        services.dialogResults.clear();
        user->Resume();
        g_SystemDialogCount = 1;
        SeqSystem::SetUserDialogKey(u"SAVEOVERWRITE");
        EXPECT_EQ(Press(UserButton(c.button)), 0);
        EXPECT_TRUE(services.dialogResults.empty());
        EXPECT_TRUE(user->IsActive());
        EXPECT_EQ(g_SystemDialogCount, 1);
    }
}

TEST_F(SeqBaseTest, OtherSendersAreNotHandled)
{
    SeqSystem::SetUserDialogKey(u"USERDIALOG");
    // A button with the shutdown yes name but parented under SeqA is not answered, so the match
    // depends on where the sender sits and not only on its name.
    GxTaskUIButtonIs* stray = new GxTaskUIButtonIs(screen, nullptr, u"btn_dlgshutdown_yes", 0);
    EXPECT_EQ(Press(stray), 0);
    EXPECT_EQ(Press(nullptr), 0);
    GxTaskUIButtonIs orphan(nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(Press(&orphan), 0);
    // A press on the dialog panel itself: its parent is the system screen.
    EXPECT_EQ(Press(user), 0);
    EXPECT_TRUE(services.messages.empty());
    EXPECT_TRUE(services.dialogResults.empty());
}

TEST_F(SeqBaseTest, InputGate)
{
    Enter(screen);
    GxTaskUIPanelIs* panel = new GxTaskUIPanelIs(screen, nullptr, nullptr, 0);
    GxTaskUIButtonIs* button = new GxTaskUIButtonIs(panel, nullptr, nullptr, 0);
    ASSERT_TRUE(screen->IsUIInputEnabled(button));
    EXPECT_FALSE(screen->IsUIInputEnabled(nullptr));

    struct Case
    {
        const char* what;
        std::function<void()> set;
        std::function<void()> undo;
        bool expected;
    };
    // Each case closes the gate one way and then undoes it, and the check after the undo keeps the
    // cases independent. In the dialog cases the gate opens only where the modal priority set on
    // the button or its panel equals the number of open dialogs.
    const Case cases[] = {
        {"hidden ancestor", [&] { panel->Hide(); }, [&] { panel->Show(); }, false},
        {"disabled ancestor", [&] { panel->SetEnabled(false); }, [&] { panel->SetEnabled(true); }, false},
        {"disabled", [&] { button->SetEnabled(false); }, [&] { button->SetEnabled(true); }, false},
        {"action in queue 1", [&] { button->AddActionWait(1, 10); }, [&] { button->ClearAction(); }, false},
        {"one dialog, priority 0", [&] { g_SystemDialogCount = 1; }, [&] { g_SystemDialogCount = 0; }, false},
        {"one dialog, modal 1",
         [&] {
             g_SystemDialogCount = 1;
             panel->SetModalFlag(true);
             panel->SetModalPriority(1);
         },
         [&] {
             g_SystemDialogCount = 0;
             panel->SetModalFlag(false);
         },
         true},
        {"two dialogs, modal 1",
         [&] {
             g_SystemDialogCount = 2;
             button->SetModalFlag(true);
             button->SetModalPriority(1);
         },
         [&] {
             g_SystemDialogCount = 0;
             button->SetModalFlag(false);
         },
         false},
        {"no dialog, modal 0",
         [&] {
             button->SetModalFlag(true);
             button->SetModalPriority(0);
         },
         [&] { button->SetModalFlag(false); }, true},
        {"main phase not started", [&] { manager.SetMainStarted(false); }, [&] { manager.SetMainStarted(true); },
         false},
        {"change pending",
         [&] {
             // The change to SeqB is only queued and the main phase is forced on, so the pending
             // change alone must close the gate. The undo applies the change and then returns to
             // SeqA.
             manager.ChangeSequence(other, 0);
             manager.SetMainStarted(true);
         },
         [&] {
             manager.ExecuteChangeSequence();
             ASSERT_TRUE(manager.ChangeSequence(screen, 0));
             manager.ExecuteChangeSequence();
             manager.SetMainStarted(true);
         },
         false},
    };
    for (const Case& c : cases) {
        c.set();
        EXPECT_EQ(screen->IsUIInputEnabled(button), c.expected) << c.what;
        c.undo();
        EXPECT_TRUE(screen->IsUIInputEnabled(button)) << "after " << c.what;
    }
}

// A system dialog over a screen that is still fading in, or about to be left, answers at once:
// the screen's own widgets wait for its main phase, the dialog of the system screen does not.
TEST_F(SeqBaseTest, ASystemDialogAnswersBeforeTheScreensMainPhase)
{
    Enter(screen);
    GxTaskUIButtonIs* own = new GxTaskUIButtonIs(screen, nullptr, nullptr, 0);
    g_SystemDialogCount = 1;
    shutdown->SetModalFlag(true);
    shutdown->SetModalPriority(1);
    own->SetModalFlag(true);
    own->SetModalPriority(1);
    const struct
    {
        const char* what;
        bool mainStarted, pending;
    } phases[] = {{"main phase", true, false}, {"fading in", false, false}, {"change pending", true, true}};
    for (const auto& phase : phases) {
        SCOPED_TRACE(phase.what);
        if (phase.pending) {
            ASSERT_TRUE(manager.ChangeSequence(other, 0));
        }
        manager.SetMainStarted(phase.mainStarted);
        // The shutdown buttons belong to the system screen's open dialog and pass in every phase.
        // SeqA's own modal button passes only in the main phase with no change pending.
        EXPECT_TRUE(screen->IsUIInputEnabled(shutdownNo));
        EXPECT_TRUE(screen->IsUIInputEnabled(shutdownYes));
        EXPECT_EQ(screen->IsUIInputEnabled(own), phase.mainStarted && !phase.pending);
    }
    // Without an open dialog the system screen's widgets take no input before the main phase.
    g_SystemDialogCount = 0;
    manager.SetMainStarted(false);
    EXPECT_FALSE(screen->IsUIInputEnabled(shutdownNo));
    // Nor one of a dialog below the topmost.
    g_SystemDialogCount = 2;
    manager.SetMainStarted(true);
    EXPECT_FALSE(screen->IsUIInputEnabled(shutdownNo));
}

TEST_F(SeqBaseTest, InputGateOpensInTheUpdateAfterAFadeInEnds)
{
    Enter(screen);
    GxTaskUIButtonIs* button = new GxTaskUIButtonIs(screen, nullptr, nullptr, 0);
    button->SetAlpha(0);
    button->AddActionFadeIn(100);
    int updates = 0;
    // The gate is checked before each update, so the count is the number of updates it took to
    // open. The limit of 20 ends the loop if the gate never opens.
    while (!screen->IsUIInputEnabled(button) && updates < 20) {
        manager.UpdateTasks(screen, 0, 16667);
        ++updates;
    }
    EXPECT_EQ(updates, 7);  // 6 x 16 ms = 96, the seventh update ends it
    EXPECT_EQ(button->GetAlpha(), 255);
}

}  // namespace

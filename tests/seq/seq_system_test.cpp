// The persistent system screen as the game's start-up builds it: its widgets and their placement,
// the quit and user dialogs, the close box and Esc, the music ducking under voices, the debug
// overlay's condition, the developer keys' variable dumps and the editor key.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "task/GxDebugConsole.h"
#include "task/GxTaskManage.h"
#include "core/GxLog.h"
#include "core/GxString.h"
#include "game/GxGameStartup.h"
#include "game/GxMainScreen.h"
#include "game/GxSystemConfig.h"
#include "game/GxUserConfig.h"
#include "game/GxUserData.h"
#include "moa/GxMoaDeveloperConsent.h"
#include "moa/GxMoaScriptHost.h"
#include "platform/os/GxProcess.h"
#include "platform/window/GxWindowServices.h"
#include "seq/SeqSystem.h"
#include "tests/app/seq_test_services.h"
#include "tests/support/GxMoaPackageBuilder.h"
#include "tests/support/GxContentFixture.h"
#include "tests/support/GxSpawnStub.h"
#include "tests/support/GxNcWriter.h"
#include "tests/support/GxPictureWriter.h"
#include "tests/game/game_core_fixture.h"
#include "tests/game/game_test_util.h"
#include "ui/GxTaskUIBase.h"

namespace {

using gametest::StartedCore;

// Even dialog sizes keep the centring exact; odd button sizes show the integer division. The
// module sizes stand; the pictures only have to exist.
const char* const kModules =
    "0\t15\tdlg_shutdown\tui_common\tdlg\t400\t200\n"
    "1\t15\tdlg_user\tui_common\tdlg\t500\t241\n"
    "2\t18\tbtn_yes\tui_common\tbtn\t101\t40\n"
    "3\t18\tbtn_no\tui_common\tbtn\t101\t40\n"
    "4\t18\tbtn_ok\tui_common\tbtn\t121\t40\n"
    "5\t18\tbtn_cancel\tui_common\tbtn\t121\t40\n"
    "6\t45\ttip_help\tui_common\tdlg\t200\t30\n";

// The modules, and the image set "uigis/ui_common.gis" that the start-up adds, with the images
// "dlg.png" and "btn.png" of one 4 x 4 pattern each on one page.
void WriteModules(const std::filesystem::path& game)
{
    // The module table is written as raw bytes, so its tabs and newlines reach the reader
    // unchanged.
    std::filesystem::create_directories(game / "data");
    std::ofstream(game / "data" / "db_uimodule.txt", std::ios::binary) << kModules;
    GxNcCrammedImageSet set;
    // One page of 8 x 4 holds both images.
    set.m_CrammedImageArray.resize(1);
    set.m_CrammedImageArray[0].m_FileName = u"ui_common_0.png";
    set.m_CrammedImageArray[0].m_ImageWidth = 8;
    set.m_CrammedImageArray[0].m_ImageHeight = 4;
    // x steps by 4 for each image, so dlg takes the page's left half and btn its right half.
    int32_t x = 0;
    for (const char16_t* name : {u"dlg.png", u"btn.png"}) {
        GxNcOriginImage& image = GxNcAddOriginImage(set, name);
        GxNcAddPattern(image, 0, 0, 0, 4, 4, x, 0);
        image.m_ImageWidth = image.m_ImageHeight = 4;
        x += 4;
    }
    std::filesystem::create_directories(game / "uigis");
    // A failed ASSERT here returns from WriteModules only, and the failure is still recorded for
    // the running test.
    ASSERT_TRUE(gxtest::WriteBytes((game / "uigis" / "ui_common_0.png").string(),
                                   gxtest::WritePngRgba(gxtest::TestPicture(8, 4, 0xFF808080u))));
    ASSERT_TRUE(GxNcWriteFileBytes((game / "uigis" / "ui_common.gis").string(),
                                   GxNcImageSetToBytes(set, GxContentForm::Binary)));
}

class SystemScreen : public ::testing::Test
{
protected:
    // StartedCore is handed WriteModules to lay out the game folder's content.
    SystemScreen() : app(WriteModules)
    {
        tm = app.core->GetTaskManage();
        // This is null when no task of that name is a SeqSystem; the first test asserts that it
        // was found.
        system = dynamic_cast<SeqSystem*>(tm->FindTaskByName(u"SeqSystem"));
        // The main-screen flags and the music level are globals shared across tests, so each test
        // starts from the defaults: the flags default-built and the music at its full 100 percent.
        g_MainScreenFlags = GxMainScreenFlags();
        g_GxBgmRestrainPercent = 100;
    }
    ~SystemScreen() override
    {
        // Every global a test may have moved is put back, the dialog count and the user-dialog key
        // included, so no test sees another's leftovers.
        g_SystemDialogCount = 0;
        g_MainScreenFlags = GxMainScreenFlags();
        g_GxBgmRestrainPercent = 100;
        SeqSystem::SetUserDialogKey(u"");
    }

    // Searches the whole task tree by name; the result is null when the task is absent or is not a
    // UI widget.
    GxTaskUIBase* Widget(const char16_t* name) { return dynamic_cast<GxTaskUIBase*>(tm->FindTaskByName(name)); }
    // A screen of that name made current, as the main loop's change step does.
    GxSeqBase* EnterScreen(const char16_t* name)
    {
        // The new screen is a child of the root task; ChangeSequence only requests the change and
        // ExecuteChangeSequence carries it out, as the tests that split the two steps rely on.
        auto* screen = new GxSeqBase(name, tm->GetRootTask());
        EXPECT_TRUE(tm->ChangeSequence(screen, 0));
        tm->ExecuteChangeSequence();
        return screen;
    }
    // One frame's update walks: the current screen's pre-main step (which starts the main phase
    // of a plain screen at once), then the system screen's update.
    void Frame()
    {
        // Between two screens none is entered, so only the system screen updates; the tests use
        // this to check that a kept close question waits.
        if (tm->IsSequenceEntered()) tm->UpdatePreMainTasks(tm->GetCurrentSequence(), 0, 0);
        tm->UpdateTasks(system, 0, 16667);
    }
    GxTaskUIBase* Button(const char16_t* name, int32_t index = 0)
    {
        // Only direct children of the two dialogs are searched; the user dialog holds two
        // btn_dlguser_ok buttons, told apart by local index 0 and 1.
        for (const char16_t* dialog : {u"dlg_shutdown", u"dlg_user"}) {
            GxTaskBase* d = tm->FindTaskByName(dialog);
            for (GxTaskBase* c = d ? d->GetFirstChild() : nullptr; c; c = c->GetNextSibling()) {
                if (c->GetTaskLocalName() == name && c->GetTaskLocalIndex() == index) return dynamic_cast<GxTaskUIBase*>(c);
            }
        }
        return nullptr;
    }
    size_t Played(const std::string& file)
    {
        size_t n = 0;
        // rfind at position 0 is a prefix test; the trailing space stops a longer file name that
        // starts the same way from counting.
        for (const std::string& c : app.sound.calls) n += c.rfind("PlayOneShot " + file + " ", 0) == 0;
        return n;
    }
    std::string SaveFile(const char* name)
    {
        // A file that was never written reads as an empty string, which the dump test uses to show
        // that nothing was dumped.
        std::ifstream in(std::filesystem::path(GxWideToUtf8(app.core->GetSaveFolder())) / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    StartedCore app;
    GxTaskManage* tm = nullptr;
    SeqSystem* system = nullptr;
};

TEST_F(SystemScreen, StartUpBuildsItAsThePersistentRootWithItsWidgetsPlacedAndClosed)
{
    ASSERT_NE(system, nullptr);
    // The system screen, found by name, must be the task manager's persistent root.
    EXPECT_EQ(tm->GetPersistentRoot(), system);

    struct Row
    {
        GxTaskUIBase* widget;
        GxTaskBase* parent;
        float z;
        float x, y;
        bool visible;
    };
    GxTaskUIBase* shutdown = Widget(u"dlg_shutdown");
    GxTaskUIBase* user = Widget(u"dlg_user");
    ASSERT_NE(shutdown, nullptr);
    ASSERT_NE(user, nullptr);
    // The expected values fit left = (dialog − 2·button − 32) / 2: the quit dialog gives (400 −
    // 202 − 32) / 2 = 83, and its second button sits at 83 + 101 + 32 = 216. The user dialog gives
    // 133 and 266 for yes/no, 113 and 266 for ok/cancel, and (500 − 121) / 2 = 189 for the lone
    // ok. Each button row sits at y = 241 − 80 = 161, and each button is one above its dialog in
    // z.
    const Row rows[] = {
        {shutdown, system, 19000, 312, 164, true},
        {Button(u"btn_dlgshutdown_yes"), shutdown, 19001, 83, 120, true},
        {Button(u"btn_dlgshutdown_no"), shutdown, 19001, 216, 120, true},
        {user, system, 18000, 262, 263 - 120, true},
        {Button(u"btn_dlguser_yes"), user, 18001, 133, 161, false},
        {Button(u"btn_dlguser_no"), user, 18001, 266, 161, false},
        {Button(u"btn_dlguser_ok", 0), user, 18001, 113, 161, false},
        {Button(u"btn_dlguser_cancel"), user, 18001, 266, 161, false},
        {Button(u"btn_dlguser_ok", 1), user, 18001, 189, 161, false},
    };
    // The index streamed with each check names the failing row.
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        ASSERT_NE(r.widget, nullptr) << i;
        EXPECT_EQ(r.widget->GetParent(), r.parent) << i;
        EXPECT_EQ(r.widget->GetOrderZ(), r.z) << i;
        EXPECT_EQ(r.widget->GetPos().x, r.x) << i;
        EXPECT_EQ(r.widget->GetPos().y, r.y) << i;
        EXPECT_EQ(r.widget->IsVisible(), r.visible) << i;
    }
    EXPECT_EQ(GxWideToUtf8(shutdown->GetText()), "ゲームを終了しますか？");
    EXPECT_EQ(GxWideToUtf8(user->GetText()), "ユーザーダイアログ");
    // The quit dialog is modal and top-most, while the user dialog is only modal, so it can sit
    // under the quit dialog as the hiding test shows.
    EXPECT_TRUE(shutdown->GetModalFlag() && shutdown->GetTopMostFlag());
    EXPECT_TRUE(user->GetModalFlag());
    EXPECT_FALSE(user->GetTopMostFlag());
    EXPECT_FALSE(shutdown->IsActive()) << "closed until asked";
    EXPECT_FALSE(user->IsActive());
    // tip_help, the last module row, is built inactive at z 17000, under both dialogs.
    ASSERT_NE(Widget(u"tip_help"), nullptr);
    EXPECT_EQ(Widget(u"tip_help")->GetOrderZ(), 17000.0f);
    EXPECT_FALSE(Widget(u"tip_help")->IsActive());
    EXPECT_EQ(g_SystemDialogCount, 0);
}

TEST(SystemScreenPlacement, ButtonsStandByIntegerDivisionTowardZero)
{
    // The cases fit PairLeftX = (dialog − 2·button − 32) / 2 and LoneX = (dialog − button) / 2,
    // both truncated toward zero: (101 − 100 − 32) / 2 = −31 / 2 = −15, not −16, and (401 − 100) /
    // 2 = 150.
    const struct { int32_t dialog, button, pairLeft, lone; } cases[] = {
        {400, 100, 84, 150}, {401, 100, 84, 150}, {400, 101, 83, 149}, {100, 50, -16, 25}, {101, 50, -15, 25},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SeqSystem::PairLeftX(c.dialog, c.button), c.pairLeft) << c.dialog << " " << c.button;
        EXPECT_EQ(SeqSystem::LoneX(c.dialog, c.button), c.lone) << c.dialog << " " << c.button;
    }
    // ButtonY fits dialog − 2·button: 200 − 80 = 120 and 60 − 80 = −20, so a short dialog puts its
    // buttons above its top edge.
    EXPECT_EQ(SeqSystem::ButtonY(200, 40), 120);
    EXPECT_EQ(SeqSystem::ButtonY(60, 40), -20);
    // Sizes at the ends of the range (a save may hold any) place without overflow.
    EXPECT_EQ(SeqSystem::PairLeftX(INT32_MAX, INT32_MAX), -1073741839);
    // (MIN − 2·MAX − 32) / 2 lies below INT32_MIN and clamps to it; the next case clamps to
    // INT32_MAX; (MIN − MAX) / 2 = −2147483647.5 fits and truncates.
    EXPECT_EQ(SeqSystem::PairLeftX(INT32_MIN, INT32_MAX), INT32_MIN);
    EXPECT_EQ(SeqSystem::PairLeftX(INT32_MAX, INT32_MIN), INT32_MAX);
    EXPECT_EQ(SeqSystem::LoneX(INT32_MIN, INT32_MAX), -2147483647);
    EXPECT_EQ(SeqSystem::ButtonY(INT32_MIN, INT32_MAX), INT32_MIN);
    EXPECT_EQ(SeqSystem::ButtonY(INT32_MAX, INT32_MIN), INT32_MAX);
}

TEST_F(SystemScreen, UserDialogShowsTheButtonsOfItsKind)
{
    // Kind 2 shows the ok/cancel pair and kind 3 the yes/no pair; 1, 0 and a negative kind all
    // fall to the lone ok, index 1.
    const struct { int32_t kind; bool yes, no, ok0, cancel, ok1; } cases[] = {
        {2, false, false, true, true, false},  {3, true, true, false, false, false},
        {1, false, false, false, false, true}, {0, false, false, false, false, true},
        {-5, false, false, false, false, true},
    };
    for (const auto& c : cases) {
        // The sound calls are cleared per case, so Played counts only this case's open and close
        // sounds.
        app.sound.calls.clear();
        SeqSystem::OpenUserDialog(system, u"USERDIALOG", u"質問", c.kind);
        EXPECT_TRUE(SeqSystem::IsUserDialogOpen(system)) << c.kind;
        EXPECT_EQ(Widget(u"dlg_user")->GetText(), u"質問");
        // The user dialog's modal priority is 0xFFFFFF whatever its kind.
        EXPECT_EQ(Widget(u"dlg_user")->GetModalPriority(), 0xFFFFFF);
        EXPECT_EQ(Button(u"btn_dlguser_yes")->IsVisible(), c.yes) << c.kind;
        EXPECT_EQ(Button(u"btn_dlguser_no")->IsVisible(), c.no) << c.kind;
        EXPECT_EQ(Button(u"btn_dlguser_ok", 0)->IsVisible(), c.ok0) << c.kind;
        EXPECT_EQ(Button(u"btn_dlguser_cancel")->IsVisible(), c.cancel) << c.kind;
        EXPECT_EQ(Button(u"btn_dlguser_ok", 1)->IsVisible(), c.ok1) << c.kind;
        EXPECT_EQ(Played("sounds/sys/open.wav"), 1u);
        EXPECT_EQ(g_SystemDialogCount, 1);
        // Closing with true plays close.wav and brings the count back to 0, so the next case
        // starts from a closed dialog.
        SeqSystem::CloseUserDialog(system, true);
        EXPECT_FALSE(SeqSystem::IsUserDialogOpen(system));
        EXPECT_EQ(Played("sounds/sys/close.wav"), 1u);
        EXPECT_EQ(g_SystemDialogCount, 0);
    }
}

TEST_F(SystemScreen, QuitDialogTakesTheCountAsPriorityAndClosingNeverGoesBelowZero)
{
    SeqSystem::OpenShutdownDialog(system);
    // Opened alone, the quit dialog takes as priority the dialog count after it opens: 1.
    EXPECT_EQ(Widget(u"dlg_shutdown")->GetModalPriority(), 1);
    // false closes the dialog without the close sound.
    SeqSystem::CloseShutdownDialog(system, false);
    EXPECT_EQ(Played("sounds/sys/close.wav"), 0u) << "no sound asked";

    SeqSystem::OpenUserDialog(system, u"USERDIALOG", u"q", 3);
    SeqSystem::OpenShutdownDialog(system);
    EXPECT_EQ(Widget(u"dlg_shutdown")->GetModalPriority(), 2) << "above every dialog open before";
    EXPECT_EQ(Widget(u"dlg_user")->GetModalPriority(), 0xFFFFFF);
    EXPECT_EQ(system->GetShutdownKey(), u"EXITGAME");
    EXPECT_EQ(g_SystemDialogCount, 2);
    SeqSystem::CloseShutdownDialog(system, true);
    SeqSystem::CloseUserDialog(system, true);
    // This second close finds nothing open, and the count stays at 0 instead of going to −1.
    SeqSystem::CloseUserDialog(system, true);
    EXPECT_EQ(g_SystemDialogCount, 0);
}

TEST_F(SystemScreen, TheCloseBoxAsksAndTheQuestionStandsUntilYesQuits)
{
    // services records the window messages posted while it lives, and the effect of yes is checked
    // through them.
    RecordingSeqServices services;
    EnterScreen(u"SeqCurrent");
    // The message window is hidden first to show that asking the question brings it back.
    g_MainScreenFlags.windowHidden = true;
    EXPECT_NE(tm->OnClose(), 0) << "the first close keeps the window open";
    EXPECT_TRUE(SeqSystem::IsShutdownDialogOpen(system));
    EXPECT_FALSE(g_MainScreenFlags.windowHidden) << "the hidden message window comes back with the question";
    EXPECT_NE(tm->OnClose(), 0) << "asked again while the dialog is open: the question stands";
    EXPECT_TRUE(SeqSystem::IsShutdownDialogOpen(system));
    EXPECT_EQ(g_SystemDialogCount, 1) << "not asked twice";

    // Yes posts a Close message rather than quitting at once; the next OnClose, standing for that
    // message, returns 0.
    EXPECT_EQ(system->OnUIEventLeftDown(Button(u"btn_dlgshutdown_yes"), nullptr), 1);
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].message, GxWindowMessage::Close);
    EXPECT_EQ(tm->OnClose(), 0) << "the close that yes posts ends the program";
    // No closes the dialog and takes the count back to 0.
    EXPECT_EQ(system->OnUIEventLeftDown(Button(u"btn_dlgshutdown_no"), nullptr), 1);
    EXPECT_FALSE(SeqSystem::IsShutdownDialogOpen(system));
    EXPECT_EQ(g_SystemDialogCount, 0);
}

TEST_F(SystemScreen, ACloseBetweenTwoScreensWaitsForTheNextAndAQuestionAScreenChangeTookIsAskedAgain)
{
    // Start-up has asked for its first screen, which is not entered yet: no dialog could stay.
    ASSERT_FALSE(tm->IsSequenceEntered());
    EXPECT_NE(tm->OnClose(), 0) << "kept, not dropped and not a quit";
    EXPECT_FALSE(SeqSystem::IsShutdownDialogOpen(system));
    // Kept means the close is remembered until a screen is entered and can ask it.
    EXPECT_TRUE(system->IsQuitQuestionKept());
    // A frame with no entered screen leaves the kept question waiting.
    Frame();
    EXPECT_FALSE(SeqSystem::IsShutdownDialogOpen(system)) << "still between two screens";
    EnterScreen(u"SeqFirst");
    Frame();
    EXPECT_TRUE(SeqSystem::IsShutdownDialogOpen(system)) << "asked once a screen is entered";
    // Asking the question clears the kept flag, so it is not asked twice.
    EXPECT_FALSE(system->IsQuitQuestionKept());
    EXPECT_EQ(g_SystemDialogCount, 1);

    // The screen changes with the question unanswered: the leaving screen closes the dialog, and
    // the next screen asks again.
    EnterScreen(u"SeqSecond");
    EXPECT_FALSE(SeqSystem::IsShutdownDialogOpen(system));
    EXPECT_EQ(g_SystemDialogCount, 0);
    Frame();
    EXPECT_TRUE(SeqSystem::IsShutdownDialogOpen(system));
    EXPECT_EQ(g_SystemDialogCount, 1);
    EXPECT_EQ(Widget(u"dlg_shutdown")->GetModalPriority(), 1);

    // Answered no, the question is gone: the next change asks nothing.
    EXPECT_EQ(system->OnUIEventLeftDown(Button(u"btn_dlgshutdown_no"), nullptr), 1);
    EnterScreen(u"SeqThird");
    Frame();
    EXPECT_FALSE(SeqSystem::IsShutdownDialogOpen(system));
    EXPECT_EQ(g_SystemDialogCount, 0);

    // Esc asks a kept question at once; answered no, it is not asked again.
    ASSERT_TRUE(tm->ChangeSequence(new GxSeqBase(u"SeqFourth", tm->GetRootTask()), 0));
    EXPECT_NE(tm->OnClose(), 0);
    tm->ExecuteChangeSequence();
    // Sent straight to the system screen, Esc (0x1B) is consumed and clears the kept flag without
    // waiting for a frame; no then answers the question, and the frame after asks nothing.
    EXPECT_EQ(system->OnKeyDown(0x1B, 0), 1);
    EXPECT_FALSE(system->IsQuitQuestionKept());
    EXPECT_EQ(system->OnUIEventLeftDown(Button(u"btn_dlgshutdown_no"), nullptr), 1);
    Frame();
    EXPECT_FALSE(SeqSystem::IsShutdownDialogOpen(system));
    EXPECT_EQ(g_SystemDialogCount, 0);

    // A second close while the first one waits for a screen keeps that question: it is asked
    // once, on the next screen.
    ASSERT_TRUE(tm->ChangeSequence(new GxSeqBase(u"SeqFifth", tm->GetRootTask()), 0));
    EXPECT_NE(tm->OnClose(), 0);
    // Two closes during one pending change leave one kept question, so the count after the frame
    // is 1.
    EXPECT_NE(tm->OnClose(), 0);
    EXPECT_TRUE(system->IsQuitQuestionKept());
    tm->ExecuteChangeSequence();
    Frame();
    EXPECT_TRUE(SeqSystem::IsShutdownDialogOpen(system));
    EXPECT_EQ(g_SystemDialogCount, 1);
}

TEST_F(SystemScreen, TheQuitDialogHidesTheUserDialogBelowItAndGivesItBack)
{
    // A screen is entered first so that the later screen change has a screen to leave.
    EnterScreen(u"SeqCurrent");
    GxTaskUIBase* user = Widget(u"dlg_user");
    GxTaskUIBase* quit = Widget(u"dlg_shutdown");
    // Kind 1 shows the lone ok, index 1, which the visibility checks below follow.
    SeqSystem::OpenUserDialog(system, GxSeqBase::kNoticeKey, u"ロードに失敗しました", 1);
    ASSERT_TRUE(user->IsVisible());
    SeqSystem::OpenShutdownDialog(system);
    EXPECT_TRUE(SeqSystem::IsUserDialogOpen(system)) << "still open below";
    EXPECT_FALSE(user->IsVisibleAll()) << "hidden under the quit dialog";
    // The button is checked with IsVisibleAll because it lies inside the dialog that is hidden.
    EXPECT_FALSE(Button(u"btn_dlguser_ok", 1)->IsVisibleAll());
    SeqSystem::CloseShutdownDialog(system, true);
    EXPECT_TRUE(user->IsVisible()) << "back when the quit dialog goes";
    EXPECT_TRUE(Button(u"btn_dlguser_ok", 1)->IsVisibleAll());
    EXPECT_EQ(user->GetText(), u"ロードに失敗しました");
    SeqSystem::CloseUserDialog(system, true);

    // A user dialog asked for while the quit dialog is up opens hidden, and the quit dialog, the
    // one shown, keeps the input.
    SeqSystem::OpenShutdownDialog(system);
    SeqSystem::OpenUserDialog(system, u"USERDIALOG", u"質問", 3);
    EXPECT_TRUE(SeqSystem::IsUserDialogOpen(system));
    EXPECT_FALSE(user->IsVisible());
    EXPECT_EQ(g_SystemDialogCount, 2);
    // The quit dialog's priority stays at or above the count of open dialogs, 2 here, so the shown
    // dialog keeps the input.
    EXPECT_GE(quit->GetModalPriority(), g_SystemDialogCount);
    // A screen change closes both; a user dialog opened on the next screen is shown.
    EnterScreen(u"SeqNext");
    // The screen change of EnterScreen closed both dialogs and brought the count to 0.
    EXPECT_EQ(g_SystemDialogCount, 0);
    SeqSystem::OpenUserDialog(system, u"USERDIALOG", u"質問", 3);
    EXPECT_TRUE(user->IsVisible());
}

TEST_F(SystemScreen, YesOfAUserDialogAnswersOneAndClosesIt)
{
    // A stale result of 7 shows that yes writes 1 rather than leaving the old value.
    app.core->GetUserData()->m_LastDialogResult = 7;
    SeqSystem::OpenUserDialog(system, u"USERDIALOG", u"q", 3);
    EXPECT_EQ(system->OnUIEventLeftDown(Button(u"btn_dlguser_yes"), nullptr), 1);
    EXPECT_EQ(app.core->GetUserData()->m_LastDialogResult, 1);
    EXPECT_FALSE(SeqSystem::IsUserDialogOpen(system));
    EXPECT_EQ(g_SystemDialogCount, 0);
}

TEST_F(SystemScreen, EscTogglesTheQuitDialogUnlessTheMessageWindowIsHidden)
{
    constexpr GxWParam kEsc = 0x1B;
    g_MainScreenFlags.windowHidden = true;
    // With the message window hidden, Esc is not consumed (0): nothing opens and the window stays
    // hidden.
    EXPECT_EQ(tm->OnKeyDown(kEsc, 0), 0);
    EXPECT_FALSE(SeqSystem::IsShutdownDialogOpen(system));
    EXPECT_EQ(g_SystemDialogCount, 0);
    EXPECT_TRUE(g_MainScreenFlags.windowHidden);

    g_MainScreenFlags.windowHidden = false;
    // With the window shown, Esc returns 1 and opens the dialog; the second Esc closes it with the
    // close sound.
    EXPECT_EQ(tm->OnKeyDown(kEsc, 0), 1);
    EXPECT_TRUE(SeqSystem::IsShutdownDialogOpen(system));
    EXPECT_EQ(tm->OnKeyDown(kEsc, 0), 1);
    EXPECT_FALSE(SeqSystem::IsShutdownDialogOpen(system));
    EXPECT_EQ(Played("sounds/sys/close.wav"), 1u);
    EXPECT_EQ(g_SystemDialogCount, 0);

    // Debug mode is on, so keys that act only in debug mode are tried: 0x77, the console switch in
    // the dump test, and a letter both return 0.
    app.core->GetSystemConfig()->m_DebugModeFlag = true;
    EXPECT_EQ(system->OnKeyDown(0x77, 0), 0) << "only Esc is consumed";
    EXPECT_EQ(system->OnKeyDown(u'A', 0), 0);
}

TEST_F(SystemScreen, MusicFallsByFourPerFrameUnderAVoiceAndClimbsBackAfterIt)
{
    // Some screen is current and in its main phase, as in every frame of play.
    auto* current = new GxSeqBase(u"SeqCurrent", tm->GetRootTask());
    ASSERT_TRUE(tm->ChangeSequence(current, 0));
    tm->ExecuteChangeSequence();
    tm->UpdatePreMainTasks(current, 0, 0);
    // A plain GxSeqBase has nothing to wait for, so its pre-main step has already started the main
    // phase.
    ASSERT_TRUE(tm->IsMainStarted());
    GxUserConfig* options = app.core->GetUserConfig();
    // Music goes on channel 0, ambience on 2 and a voice on 9, with the sound stub reporting each
    // as playing.
    app.sound.SetPlaying(0, "bgm.ogg");
    app.sound.SetPlaying(2, "bgv.ogg");
    app.sound.SetPlaying(9, "voice.ogg");
    std::vector<int32_t> levels;
    // There are 27 frames: at 4 points a frame, 100 reaches 0 after 25, and the last two show that
    // it stays there.
    for (int i = 0; i < 27; ++i) {
        // The task manager's update walk of the persistent root, as each frame runs it.
        tm->UpdateTasks(system, 0, 16667);
        tm->UpdateTasks(system, 1, 16667);  // later steps of the frame change nothing
        levels.push_back(g_GxBgmRestrainPercent);
        // Channel 0's volume stays at the BGM option every frame; the ducking shows only in
        // g_GxBgmRestrainPercent.
        EXPECT_EQ(app.sound.channels[0].volume, options->GetBGMVolume()) << i;
        EXPECT_EQ(app.sound.channels[2].volume, -9600) << "ambience is silent under a voice";
    }
    // levels[i] is 100 − 4·(i + 1): 96, then 92, and 0 at index 24.
    EXPECT_EQ(levels[0], 96);
    EXPECT_EQ(levels[1], 92);
    EXPECT_EQ(levels[24], 0);
    EXPECT_EQ(levels[26], 0) << "stays at 0";

    // Once the voice stops, the level climbs 4 a frame from 0, so levels[i] = 4·(i + 1), reaching
    // 100 at index 24.
    app.sound.channels[9].playing = false;
    levels.clear();
    for (int i = 0; i < 27; ++i) {
        tm->UpdateTasks(system, 0, 16667);
        levels.push_back(g_GxBgmRestrainPercent);
        // Without a voice the ambience gets its option volume back on the first frame.
        EXPECT_EQ(app.sound.channels[2].volume, options->GetBGVVolume(false));
    }
    EXPECT_EQ(levels[0], 4);
    EXPECT_EQ(levels[24], 100);
    EXPECT_EQ(levels[26], 100) << "stays at 100";
    EXPECT_NE(options->GetBGVVolume(false), -9600) << "the defaults give an audible ambience";
}

TEST_F(SystemScreen, DebugOverlayShowsForTheConsoleOrForErrorsThatAreNotSkipped)
{
    GxSystemConfig* sc = app.core->GetSystemConfig();
    // The cases fit this rule: the overlay shows when the console flag is set, or when an error
    // was logged and either slight errors are not skipped or the error stop is set; a stop with no
    // error shows nothing.
    const struct { bool console, error, skip, stop, shown; } cases[] = {
        {false, false, false, false, false}, {true, false, true, false, true},  {false, true, false, false, true},
        {false, true, true, false, false},   {false, true, true, true, true},   {false, false, false, true, false},
    };
    for (const auto& c : cases) {
        // Each case starts from a reset error count, so only this case's logged line counts.
        GxResetErrorCount();
        if (c.error) GxPrintErrorLog(u"x\n");
        sc->m_DebugConsoleFlag = c.console;
        sc->m_SkipSlightError = c.skip;
        ASSERT_NE(g_MoaEx, nullptr);
        if (c.stop) g_MoaEx->SetErrorStop();
        else g_MoaEx->SetErrorStop(false);
        EXPECT_EQ(SeqSystem::ShouldDrawDebugOverlay(app.core.get()), c.shown)
            << c.console << c.error << c.skip << c.stop;
    }
    // The error count and the error stop are shared state and are put back for later tests.
    GxResetErrorCount();
    g_MoaEx->SetErrorStop(false);
}

// A fixed clock lets the test rebuild the dump header's time exactly with GxTimeToString.
int64_t FixedNow() { return 1700000000; }

// The debug-log lines written meanwhile.
class DebugLines : public GxDebugListenerBase
{
public:
    // The listener installs itself and puts back the one it replaced when it goes, so listeners
    // nest.
    DebugLines() : m_Previous(GxGetDebugListener()) { GxSetDebugListener(this); }
    ~DebugLines() override { GxSetDebugListener(m_Previous); }
    void OnDebugOutput(const std::u16string& line, int level) override
    {
        // Only lines of level 2 are kept, converted to UTF-8.
        if (level == 2) text += GxWideToUtf8(line);
    }
    std::string text;

private:
    GxDebugListenerBase* m_Previous;
};

TEST_F(SystemScreen, F1AndF2DumpTheVariablesAsUtf16OnlyInDebugMode)
{
    GxSetTimeNowFunc(&FixedNow);
    DebugLines debugLines;
    GxSystemConfig* sc = app.core->GetSystemConfig();
    // Without debug mode, 0x70 and 0x77 return 0, no vardump.txt is written and the console stays
    // off.
    sc->m_DebugModeFlag = false;
    EXPECT_EQ(tm->OnKeyDown(0x70, 0), 0);
    EXPECT_EQ(tm->OnKeyDown(0x77, 0), 0);
    EXPECT_TRUE(SaveFile("vardump.txt").empty()) << "no dump without debug mode";
    EXPECT_FALSE(sc->m_DebugConsoleFlag);

    sc->m_DebugModeFlag = true;
    // In debug mode, 0x70 and 0x71 write the two dumps and 0x77 switches the console on; none of
    // them is consumed.
    EXPECT_EQ(tm->OnKeyDown(0x70, 0), 0);
    EXPECT_EQ(tm->OnKeyDown(0x71, 0), 0);
    EXPECT_EQ(tm->OnKeyDown(0x77, 0), 0);
    EXPECT_TRUE(sc->m_DebugConsoleFlag) << "F8 switches the console";
    GxSetTimeNowFunc(nullptr);

    // The header holds the current screen's name, then "(0,0):", then the fixed time.
    const std::u16string header = u"Sequence:" + tm->GetCurrentSequenceName() + u"(0,0):" + GxTimeToString(FixedNow());
    // FF FE opens UTF-16 little-endian text, and each char16_t then goes low byte first.
    std::string expected = "\xFF\xFE";
    for (char16_t c : header) {
        expected.push_back(static_cast<char>(c & 0xFF));
        expected.push_back(static_cast<char>(c >> 8));
    }
    // The four bytes are CR and LF in UTF-16LE; the length is given because the embedded zeros
    // would end a plain C string.
    expected += std::string("\r\0\n\0", 4);
    for (const char* name : {"vardump.txt", "vardump_extern.txt"}) {
        const std::string bytes = SaveFile(name);
        ASSERT_GE(bytes.size(), expected.size()) << name;
        EXPECT_EQ(bytes.substr(0, expected.size()), expected) << name;
        // An odd size would split a UTF-16 unit.
        EXPECT_EQ(bytes.size() % 2, 0u) << name;
    }
    const std::string debugText = debugLines.text;
    const std::string folder = GxWideToUtf8(app.core->GetSaveFolder());
    // Each dump logs one line naming its file, with the save folder joined straight to the file
    // name.
    EXPECT_NE(debugText.find(folder + "vardump.txtに通常変数をダンプしました"), std::string::npos);
    EXPECT_NE(debugText.find(folder + "vardump_extern.txtに永続&広域変数をダンプしました"), std::string::npos);
}

// F11 opens the current script in the editor only when the person who started the engine allowed
// programs (GX_DEVELOPER=1): the game's debug mode alone starts nothing, neither its own editor
// command nor the desktop's editor, and says so once however often F11 is pressed.
TEST_F(SystemScreen, F11OpensTheScriptInTheEditorOnlyWithThePlayersConsent)
{
    // EnvGuard puts these three variables back afterward, because setenv and unsetenv below change
    // them for the whole process.
    gxtest::EnvGuard env{{"GX_DEVELOPER", "VISUAL", "EDITOR"}};
    gxtest::StubFolder stubs;
    // The stub program's name holds a blank, so each command line must keep it as one argument;
    // the stub's runs are recorded for TakeRuns.
    const std::string editor = stubs.Install("my editor");
    // VISUAL is set quoted and stands as the desktop's editor.
    setenv("VISUAL", ("\"" + editor + "\"").c_str(), 1);
    GxMoaPackageBuilder b;
    // A one-label script is compiled and started at MAIN so that there is a current script and
    // line (1) for F11 to open; its source goes under "my scripts", the scripts folder set below.
    ASSERT_TRUE(b.AddScript(u"main.txt", "*MAIN\n> hello\n")) << b.GetErrors();
    ASSERT_TRUE(b.WriteFile("bincode/moacode.mwb"));
    std::filesystem::create_directories("my scripts");
    std::ofstream("my scripts/main.txt") << "*MAIN\n> hello\n";
    ASSERT_TRUE(GxLoadCompiledScript());
    ASSERT_TRUE(g_MoaWorkerEx->StartAtLabel(u"MAIN", nullptr));

    GxSystemConfig* sc = app.core->GetSystemConfig();
    sc->m_DebugModeFlag = true;
    sc->m_AssetFolder[kGxFolderScripts] = u"my scripts/";
    // The expected path is absolute even though the folder setting is relative.
    const std::string script = (std::filesystem::current_path() / "my scripts" / "main.txt").string();
    const struct
    {
        const char* what;
        bool consent;
        std::u16string command;  // the game's TextEditorCommand
        std::vector<std::string> args;
        const char* refused;  // the setting the warning names
    } cases[] = {
        // A template is split before it is expanded: the path with its blank stays one argument.
        {"the editor command", true, u"\"" + GxUtf8ToWide(editor) + u"\" -n%line %file", {"-n1", script}, nullptr},
        {"the desktop's editor", true, u"", {script}, nullptr},
        {"the editor command, not allowed", false, u"\"" + GxUtf8ToWide(editor) + u"\" -n%line %file", {},
         "TextEditorCommand"},
        {"the desktop's editor, not allowed", false, u"", {}, "DebugModeFlag: the text editor on F11"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Consent comes only from GX_DEVELOPER=1 in the environment; debug mode is on in every
        // case.
        if (c.consent) setenv("GX_DEVELOPER", "1", 1);
        else unsetenv("GX_DEVELOPER");
        // Refusals are forgotten per case so that each refused case logs its one warning afresh.
        GxForgetDeveloperProgramRefusals();
        sc->m_TextEditorCommand = c.command;
        GxContentLogCapture errors;
        // F11 is 0x7A; each case presses it twice, and it is never consumed.
        EXPECT_EQ(tm->OnKeyDown(0x7A, 0), 0);
        EXPECT_EQ(tm->OnKeyDown(0x7A, 0), 0);
        // Waiting for the started processes before TakeRuns lets both runs be recorded.
        GxWaitStartedProcesses();

        const std::vector<gxtest::StubRun> runs = stubs.TakeRuns();
        if (c.consent) {
            // Two presses start the editor twice, and the first run's arguments are checked.
            ASSERT_EQ(runs.size(), 2u);
            EXPECT_EQ(runs[0].program, editor);
            EXPECT_EQ(runs[0].args, c.args);
            EXPECT_TRUE(errors.Lines().empty());
        } else {
            EXPECT_TRUE(runs.empty()) << "nothing is started";
            ASSERT_EQ(errors.Lines().size(), 1u) << "one line for two presses";
            EXPECT_NE(errors.Lines()[0].find(std::string("Ignored(") + c.refused + ")"), std::string::npos)
                << errors.Lines()[0];
        }
    }
    // The refusals are cleared again so that no later test inherits them.
    GxForgetDeveloperProgramRefusals();
}

}  // namespace

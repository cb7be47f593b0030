// The main play screen's script-facing operations on the screen the program's start-up builds:
// the speaker's name by mode and picture, the message after the script hid the window, the
// choices shown and picked, the background transition with its masked wipe on the recording
// device, the resets, the quick save and the thumbnail.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "task/GxTaskActor.h"
#include "task/GxTaskManage.h"
#include "core/GxLog.h"
#include "game/DBRukoChar.h"
#include "screen/DBUILayout.h"
#include "screen/DBUIModule.h"
#include "game/GxSystemConfig.h"
#include "game/GxUserConfig.h"
#include "game/GxUserData.h"
#include "game/GxUserDataPerman.h"
#include "graphics/GxGlobalRenderTarget.h"
#include "layer/GxLayerContent.h"
#include "layer/GxTaskLayer.h"
#include "moa/GxMoaScriptHost.h"
#include "seq/SeqRukoMain.h"
#include "tests/app/seq_test_services.h"
#include "tests/game/game_core_fixture.h"
#include "tests/support/GxMoaPackageBuilder.h"
#include "tests/support/GxPictureWriter.h"
#include "ui/GxTaskUIMessageWindow.h"
#include "ui/GxTaskUITextWidgets.h"

namespace {

constexpr int32_t kWindowTop = 600;
constexpr int32_t kButtonWidth = 100;
constexpr int32_t kButtonHeight = 30;

class AllLogs : public GxDebugListenerBase
{
public:
    AllLogs() : m_Previous(GxGetDebugListener()) { GxSetDebugListener(this); }
    ~AllLogs() override { GxSetDebugListener(m_Previous); }
    // Appends each debug message as UTF-8, so a test can search every line logged while this
    // object is alive.
    void OnDebugOutput(const std::u16string& text, int) override { all += GxWideToUtf8(text); }
    std::string all;

private:
    // The listener that was installed before this one; the destructor puts it back, so instances
    // must end in the reverse order they were made.
    GxDebugListenerBase* m_Previous;
};

// The windows, the choice button module and two characters; a name picture for "ruko" only.
void PrepareGame(const std::filesystem::path& game)
{
    // Module rows get ids 0 to 3 in array order, and every one of them has the button size,
    // including the two windows.
    DBUIModule& modules = GxGetDBUIModule();
    const std::pair<const char16_t*, int32_t> moduleRows[] = {{u"tip_msgwindow", GxUIModuleType::MessageWindowFx},
                                                              {u"tip_namewindow", GxUIModuleType::TextPanelFx},
                                                              {u"btn_toggle", GxUIModuleType::ToggleButtonIs},
                                                              {u"btn_select0", GxUIModuleType::TextButtonIs}};
    int32_t id = 0;
    for (const auto& [name, type] : moduleRows) {
        // GetRow is dereferenced without a check, so the table must already hold rows for these
        // ids.
        DBUIModuleData& m = *modules.GetRow(id++);
        m.ModuleName = name;
        m.UIType = type;
        m.Width = kButtonWidth;
        m.Height = kButtonHeight;
    }
    DBUILayout& layout = GxGetDBUILayout();
    id = 0;
    // Layout rows get ids 0 up from the same counter. Parents named "$UI:…" have 'U' as their
    // second character and get TaskIndex -1; the two "$MESWIN:…" children get 0.
    auto row = [&](const char16_t* parent, const char16_t* module, const char16_t* name, float orderZ) {
        DBUILayoutData& l = *layout.GetRow(id++);
        l.ParentName = parent;
        l.ModuleName = module;
        l.TaskName = name;
        l.TaskIndex = parent[1] == u'U' ? -1 : 0;
        l.Create = 1;
        l.Visible = 1;
        l.Enabled = 1;
        l.Left = 20.0f;
        l.Top = static_cast<float>(kWindowTop);
        l.OrderZ = orderZ;
    };
    // The ResetWindows test expects these Z orders, 100 and 200, to come back after a reset.
    row(u"$UI:SeqRukoMain", u"tip_msgwindow", u"$MESWIN:SeqRukoMain", 100.0f);
    row(u"$UI:SeqRukoMain", u"tip_namewindow", u"$NAMEWIN:SeqRukoMain", 200.0f);
    row(u"$MESWIN:SeqRukoMain", u"btn_toggle", u"btn_auto", 0.0f);
    row(u"$MESWIN:SeqRukoMain", u"btn_toggle", u"btn_skip", 0.0f);
    // Only "ruko" gets a name picture on disk, so for "mio" the picture modes have no file to
    // show.
    GxGetDBRukoChar().GetRow(1)->CharName = u"ruko";
    GxGetDBRukoChar().GetRow(2)->CharName = u"mio";

    std::filesystem::create_directories(game / "cg" / "name");
    // An 8×4 picture of one colour, encoded as PNG bytes and written as cg/name/ruko.png.
    const std::vector<uint8_t> png = gxtest::WritePngRgba(gxtest::TestPicture(8, 4, 0xFF808080u));
    std::ofstream(game / "cg" / "name" / "ruko.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));

    // MAIN sets n twice before the PICK label, so a jump or call to PICK moves the worker's line
    // away from where StartAtLabel left it.
    GxMoaPackageBuilder b;
    ASSERT_TRUE(b.AddScript(u"MAIN", R"(
*MAIN
n = 0
n = 1
*PICK
n = 2
)")) << b.GetErrors();
    std::filesystem::create_directories(game / "bincode");
    // ASSERT_TRUE in a void function only returns from PrepareGame, so a failed write shows up
    // later as a failed app.initialized check.
    ASSERT_TRUE(b.WriteFile((game / "bincode" / "moacode.mwb").string()));
}

class SeqRukoMainOpsTest : public ::testing::Test
{
protected:
    // app is the first member, so it is built with PrepareGame before this body runs. The shared
    // flags are reset because they are global and outlive each test.
    SeqRukoMainOpsTest() : app(PrepareGame)
    {
        g_MainScreenFlags = GxMainScreenFlags();
        tm = app.core->GetTaskManage();
        // This is null if start-up built no task by that name. A constructor cannot ASSERT, so
        // SetUp checks these pointers.
        screen = dynamic_cast<SeqRukoMain*>(tm->FindTaskByName(u"SeqRukoMain"));
        data = app.core->GetUserData();
        options = app.core->GetUserConfig();
        config = app.core->GetSystemConfig();
        perman = app.core->GetUserDataPerman();
        // Guarded so a missing screen leaves mw null instead of dereferencing null.
        mw = screen ? screen->FindMessageWindow() : nullptr;
    }
    ~SeqRukoMainOpsTest() override
    {
        // SelectChoiceTable can leave the script host stopped on error, so the stop is lifted
        // before the next test.
        if (g_MoaEx) g_MoaEx->SetErrorStop(false);
        g_MainScreenFlags = GxMainScreenFlags();
    }
    void SetUp() override
    {
        ASSERT_TRUE(app.initialized);
        ASSERT_NE(screen, nullptr);
        // The lookup must find this same screen, because the operations under test go through it.
        ASSERT_EQ(GxFindMainScreen(app.core.get()), static_cast<GxMainScreen*>(screen));
        ASSERT_NE(mw, nullptr);
    }

    template <class T = GxTaskActor>
    T* Task(const char16_t* name)
    {
        return dynamic_cast<T*>(tm->FindTaskByName(name));
    }
    GxTaskLayer* Stand(const char16_t* name)
    {
        // Stand layers live under the $STAND folder and are found by name with index 0.
        return dynamic_cast<GxTaskLayer*>(Task<GxTaskFolder>(u"$STAND:SeqRukoMain")->FindTaskLocal(name, 0));
    }
    GxTaskUITextButtonIs* Choice(int32_t i)
    {
        // Choice buttons are all named btn_select and told apart by index; the tests use indices 1
        // to 10.
        return dynamic_cast<GxTaskUITextButtonIs*>(Task<GxTaskFolder>(u"$SELECT:SeqRukoMain")->FindTaskLocal(u"btn_select", i));
    }
    GxTaskUIBase* WindowButton(const char16_t* name) { return dynamic_cast<GxTaskUIBase*>(mw->FindTaskLocal(name, 0)); }
    // Items 1..n-1 of the menu, each visible where its flag says so.
    void Menu(const std::vector<bool>& visible)
    {
        // Item 0 is never filled. Item i takes flag i-1, and a missing flag hides it. Item 3 is
        // always disabled. For example, {true,false,true} shows items 1 and 3, with 3 disabled.
        data->ClearSelectMenu();
        data->m_SelectHash = u"menu";
        for (size_t i = 1; i < data->m_SelectItems.size(); ++i) {
            GxSelectMenuItem& item = data->m_SelectItems[i];
            item.m_Visible = i - 1 < visible.size() && visible[i - 1];
            item.m_Text = u"choice " + GxUtf8ToWide(std::to_string(i));
            item.m_Enable = i != 3;
        }
    }
    // Writes every pixel of the first global render texture, as if the scene had been drawn.
    void FillScene(uint32_t color)
    {
        // Render texture 0 is the one the transition and thumbnail tests later read back.
        GxTexture& t = GxGetGlobalRenderTargets().renderTextures[0];
        void* bits = nullptr;
        int32_t pitch = 0;
        ASSERT_TRUE(t.LockRect(nullptr, &bits, &pitch, nullptr, nullptr, nullptr, false));
        for (uint32_t y = 0; y < t.GetHeight(); ++y)
            for (uint32_t x = 0; x < t.GetWidth(); ++x) static_cast<uint32_t*>(bits)[size_t(y) * (pitch / 4) + x] = color;
        ASSERT_TRUE(t.UnlockRect());
        // The texture is pushed again after unlocking so the written pixels are in place before
        // anyone reads them.
        ASSERT_TRUE(t.UpdateTexture());
    }

    gametest::StartedCore app;
    GxTaskManage* tm = nullptr;
    SeqRukoMain* screen = nullptr;
    GxUserData* data = nullptr;
    GxUserConfig* options = nullptr;
    const GxSystemConfig* config = nullptr;
    GxUserDataPerman* perman = nullptr;
    GxTaskUIMessageWindowFx* mw = nullptr;
};

TEST_F(SeqRukoMainOpsTest, SetNameByModeAndPicture)
{
    // From the table: mode 0 or an empty name hides both. Mode 1 shows text. Mode 2 shows the
    // picture if one exists, otherwise nothing. Mode 3 shows the picture, otherwise text. Modes 4
    // and -1 keep the previous "mio" text.
    struct Case
    {
        const char16_t* name;
        int32_t mode;
        bool window;           // name window shown
        const char16_t* text;  // its text
        bool picture;          // name image shown with the picture
    };
    // Each case starts from "mio" shown as text, so that "nothing" and "cleared" differ.
    const Case cases[] = {
        {u"ruko", 0, false, u"", false},     {u"", 1, false, u"", false},
        {u"ruko", 1, true, u"ruko", false},  {u"ruko", 2, true, u"", true},
        {u"mio", 2, false, u"", false},      {u"ruko", 3, true, u"", true},
        {u"mio", 3, true, u"mio", false},    {u"ruko", 4, true, u"mio", false},
        {u"ruko", -1, true, u"mio", false},
    };
    auto* nameWindow = Task<GxTaskUIBase>(u"$NAMEWIN:SeqRukoMain");
    auto* nameImage = Task<GxTaskLayer>(u"$NAMEIMAGE:SeqRukoMain");
    ASSERT_NE(nameWindow, nullptr);
    ASSERT_NE(nameImage, nullptr);
    for (const Case& c : cases) {
        const std::string label = GxWideToUtf8(c.name) + " mode " + std::to_string(c.mode);
        // Showing ruko's picture and then mio's text first means each case starts with text shown
        // and with a picture that was shown earlier.
        screen->SetName(u"ruko", 2);  // a picture left from before must go where text shows
        screen->SetName(u"mio", 1);
        screen->SetName(c.name, c.mode);
        EXPECT_EQ(nameWindow->IsVisible(), c.window) << label;
        EXPECT_EQ(nameWindow->GetText(), c.text) << label;
        EXPECT_EQ(nameImage->IsVisible(), c.picture) << label;
        // With no picture shown, the name image's content file name is empty.
        EXPECT_EQ(nameImage->GetCurrentContent()->m_ContentFileName, c.picture ? u"cg/name/ruko.png" : u"") << label;
    }

    // A cleared message takes the name with it.
    screen->SetName(u"ruko", 3);
    // ClearMessage hides the name window and the name image together.
    screen->ClearMessage();
    EXPECT_FALSE(nameWindow->IsVisible());
    EXPECT_FALSE(nameImage->IsVisible());
}

TEST_F(SeqRukoMainOpsTest, SetMessageShowsTheWindowTheScriptHidAndPassesTheFlags)
{
    // This is the flag the script sets when it hides the window; SetMessage must clear it and show
    // the window again.
    data->m_HideWindowByCommandFlag = true;
    ASSERT_FALSE(screen->IsUIVisible(mw));
    options->m_FastShowReadedText = false;
    // The three flags map, in order, to the read state, ignoring line-break rules and turning off
    // automatic new lines. The second call checks that each one goes back to false.
    screen->SetMessage(u"あい", true, true, true);
    EXPECT_FALSE(data->m_HideWindowByCommandFlag);
    EXPECT_TRUE(screen->IsUIVisible(mw));
    EXPECT_EQ(mw->GetText(), u"あい");
    EXPECT_TRUE(mw->IsReaded());
    EXPECT_TRUE(mw->GetLayout().m_IgnoreKinsoku);
    EXPECT_TRUE(mw->GetLayout().m_DisenableAutoNewline);
    // Reveals the whole line at once so the click wait at its end can be checked.
    mw->FlushMessage(false, false);
    EXPECT_TRUE(mw->IsClickWaiting()) << "the screen's messages end in a click wait";

    screen->SetMessage(u"う", false, false, false);
    EXPECT_FALSE(mw->IsReaded());
    EXPECT_FALSE(mw->GetLayout().m_IgnoreKinsoku);
    EXPECT_FALSE(mw->GetLayout().m_DisenableAutoNewline);
}

TEST_F(SeqRukoMainOpsTest, ClearMessageInATimedWaitLeavesTheScriptFreeToRun)
{
    // The %w(5000) command in the text is a timed wait. The first step shows あ and the second
    // reaches the wait, which IsWaiting then reports.
    screen->SetMessage(u"あ%w(5000)い", false, false, false);
    mw->ProcessNextChar();
    mw->ProcessNextChar();
    ASSERT_TRUE(mw->IsWaiting());
    // Clearing drops the wait and the unshown い, and does not start a click wait, so nothing holds
    // the script.
    screen->ClearMessage();
    EXPECT_FALSE(mw->IsWaiting());
    EXPECT_EQ(mw->GetRestCharCount(), 0u);
    EXPECT_FALSE(mw->IsClickWaiting());
}

TEST_F(SeqRukoMainOpsTest, StartSelectShowsTheVisibleItemsInConsecutiveRows)
{
    // Items 1, 3 and 5 are visible, so three rows are laid out one after another even though items
    // 2 and 4 are skipped.
    Menu({true, false, true, false, true});
    // Only the "menu" flag for item 3 matters here, so item 3 takes the second colour. The "other"
    // menu's flag affects nothing.
    perman->SetSelectedMenuFlag(u"menu", 3);
    perman->SetSelectedMenuFlag(u"other", 1);
    screen->StartSelect();
    EXPECT_TRUE(data->m_IsSelecting);
    // LastSelectNum stays 0 while the choice is still open.
    EXPECT_EQ(data->m_LastSelectNum, 0);

    // Row pitch is the button height plus 10, which is 40. x is (1024-100)/2-32 = 430. The first y
    // is (600-3×40)/2 = 240, so the rows sit at 240, 280 and 320.
    const int32_t h = kButtonHeight + 10;
    const int32_t x = (1024 - kButtonWidth) / 2 - 32;
    int32_t y = (kWindowTop - 3 * h) / 2;
    // Each shown row waits 50 ms longer than the one before it (0, 50, 100) and then fades to 255
    // over 200 ms while sliding 32 pixels right.
    int32_t delay = 0;
    for (int32_t i = 1; i <= 10; ++i) {
        GxTaskUITextButtonIs* b = Choice(i);
        ASSERT_NE(b, nullptr) << i;
        const bool shown = i == 1 || i == 3 || i == 5;
        EXPECT_EQ(b->IsVisible(), shown) << i;
        if (!shown) continue;
        EXPECT_EQ(b->GetText(), u"choice " + GxUtf8ToWide(std::to_string(i)));
        EXPECT_EQ(b->IsEnabled(), i != 3) << i;
        EXPECT_EQ(b->GetPos().x, static_cast<float>(x)) << i;
        EXPECT_EQ(b->GetPos().y, static_cast<float>(y)) << i;
        EXPECT_EQ(b->GetAlpha(), 0) << i;
        EXPECT_EQ(b->GetTextColor(), i == 3 ? config->m_SelectTextColor1 : config->m_SelectTextColor0) << i;
        const auto& q0List = b->GetActionQueue(0);
        const std::vector<GxActionParam> q0(q0List.begin(), q0List.end());
        const auto& q1List = b->GetActionQueue(1);
        const std::vector<GxActionParam> q1(q1List.begin(), q1List.end());
        ASSERT_EQ(q0.size(), 2u) << i;
        ASSERT_EQ(q1.size(), 2u) << i;
        EXPECT_EQ(q0[0].m_ActionType, ACTIONTYPE_WAIT);
        EXPECT_EQ(q0[0].m_TimeTotal, delay) << i;
        EXPECT_EQ(q1[0].m_TimeTotal, delay) << i;
        EXPECT_EQ(q0[1].m_ActionType, ACTIONTYPE_FADE);
        EXPECT_EQ(q0[1].m_TimeTotal, 200);
        EXPECT_EQ(q0[1].m_End.x, 255.0f);
        EXPECT_EQ(q1[1].m_ActionType, ACTIONTYPE_MOVEBY);
        EXPECT_EQ(q1[1].m_TimeTotal, 200);
        EXPECT_EQ(q1[1].m_End.x, 32.0f);
        y += h;
        delay += 50;
    }
    // The slide ends 32 pixels to the right, at the centre.
    Choice(1)->FinishAction();
    EXPECT_EQ(Choice(1)->GetPos().x, static_cast<float>(x + 32));
    EXPECT_EQ(Choice(1)->GetAlpha(), 255);

    // Without the option every choice takes the first colour.
    options->m_ChangeColorSelectedMenu = false;
    // Calling StartSelect again rebuilds the buttons with the option now off.
    screen->StartSelect();
    EXPECT_EQ(Choice(3)->GetTextColor(), config->m_SelectTextColor0);
}

TEST_F(SeqRukoMainOpsTest, StartSelectWithoutAVisibleItemAnswersZero)
{
    Menu({false, false, false});
    // Set to 7 first to show that StartSelect writes 0 itself instead of leaving the old value.
    data->m_LastSelectNum = 7;
    screen->StartSelect();
    EXPECT_EQ(data->m_LastSelectNum, 0);
    EXPECT_FALSE(data->m_IsSelecting);
    for (int32_t i = 1; i <= 10; ++i) EXPECT_FALSE(Choice(i)->IsVisible()) << i;
}

TEST_F(SeqRukoMainOpsTest, SelectChoiceTable)
{
    struct Case
    {
        // The table reads as follows. A jump adds no exec-stack element and a call adds one. An
        // empty label moves nowhere. "NOPE" is a missing label, which is logged and stops the
        // host. keepAuto and keepSkip decide which modes survive the pick.
        const char16_t* label;
        bool gosub;
        bool keepAuto, keepSkip;
        int32_t stackGrowth;  // exec-stack elements added; -1: not looked at
        bool stop;            // missing label: logged, the script host stopped
    };
    const Case cases[] = {
        {u"PICK", false, false, false, 0, false},  {u"PICK", true, true, false, 1, false},
        {u"", false, false, true, 0, false},       {u"NOPE", false, true, true, -1, true},
        {u"NOPE", true, false, false, -1, true},
    };
    ASSERT_NE(g_MoaWorkerEx, nullptr);
    for (const Case& c : cases) {
        const std::string label = GxWideToUtf8(c.label) + (c.gosub ? " call" : " jump");
        // Each case restarts the script at MAIN and lifts any error stop from the case before, so
        // the stack size and line are measured fresh.
        ASSERT_TRUE(g_MoaWorkerEx->StartAtLabel(u"MAIN", nullptr));
        g_MoaEx->SetErrorStop(false);
        const size_t stack = g_MoaWorkerEx->GetExecStack().size();
        const int32_t line = g_MoaWorkerEx->GetLine(nullptr);
        options->m_KeepAutoModeAfterSelect = c.keepAuto;
        options->m_KeepSkipModeAfterSelect = c.keepSkip;
        // Both modes and their window toggles are turned on, so the option values alone decide
        // what stays on after the pick.
        g_MainScreenFlags.autoMode = g_MainScreenFlags.skipMode = true;
        WindowButton(u"btn_auto")->SetValueBool(true);
        WindowButton(u"btn_skip")->SetValueBool(true);

        Menu({true, true, true});
        data->m_SelectItems[2].m_Label = c.label;
        data->m_SelectItems[2].m_UseGosub = c.gosub;
        screen->StartSelect();
        // Finishing the appear animations empties the queues, so after SelectChoice they hold only
        // the leave actions.
        for (int32_t i = 1; i <= 3; ++i) Choice(i)->FinishAction();
        // Made inside the loop so it holds only what this case's SelectChoice logs.
        AllLogs logs;
        screen->SelectChoice(2);

        EXPECT_EQ(data->m_LastSelectNum, 2) << label;
        EXPECT_FALSE(data->m_IsSelecting) << label;
        EXPECT_TRUE(perman->GetSelectedMenuFlag(u"menu", 2)) << label;
        // After the pick the menu hash and the picked item's label are both cleared.
        EXPECT_TRUE(data->m_SelectHash.empty() && data->m_SelectItems[2].m_Label.empty()) << label << ": menu emptied";
        EXPECT_EQ(g_MainScreenFlags.autoMode, c.keepAuto) << label;
        EXPECT_EQ(WindowButton(u"btn_auto")->GetValueBool(), c.keepAuto) << label;
        EXPECT_EQ(g_MainScreenFlags.skipMode, c.keepSkip) << label;
        EXPECT_EQ(WindowButton(u"btn_skip")->GetValueBool(), c.keepSkip) << label;
        EXPECT_EQ(g_MoaEx->IsErrorStop(), c.stop) << label;
        // The log line for a missing label names the choice number and the label, so it is
        // searched for as a whole.
        EXPECT_EQ(logs.all.find("選択肢[2]番のラベル [NOPE] が見つかりません") != std::string::npos, c.stop) << label;
        // Cases with a missing label skip the stack and line checks and look only at the log and
        // the error stop.
        if (c.stackGrowth >= 0) {
            EXPECT_EQ(g_MoaWorkerEx->GetExecStack().size(), stack + c.stackGrowth) << label;
            // The line moves only when the label is not empty; an empty label leaves the script
            // where it was.
            EXPECT_EQ(g_MoaWorkerEx->GetLine(nullptr) != line, !std::u16string(c.label).empty()) << label;
        }

        // The picked button stays 400 ms longer; the others slide while they fade.
        for (int32_t i = 1; i <= 3; ++i) {
            const auto& q0List = Choice(i)->GetActionQueue(0);
            const std::vector<GxActionParam> q0(q0List.begin(), q0List.end());
            const auto& q1List = Choice(i)->GetActionQueue(1);
            const std::vector<GxActionParam> q1(q1List.begin(), q1List.end());
            std::vector<int32_t> types0;
            for (const auto& a : q0) types0.push_back(a.m_ActionType);
            if (i == 2) {
                EXPECT_EQ(types0, (std::vector<int32_t>{ACTIONTYPE_WAIT, ACTIONTYPE_FADE, ACTIONTYPE_HIDE})) << label;
                EXPECT_EQ(q0[0].m_TimeTotal, 400);
                EXPECT_TRUE(q1.empty());
            } else {
                EXPECT_EQ(types0, (std::vector<int32_t>{ACTIONTYPE_FADE, ACTIONTYPE_HIDE})) << label << " " << i;
                ASSERT_EQ(q1.size(), 1u);
                EXPECT_EQ(q1[0].m_ActionType, ACTIONTYPE_MOVEBY);
            }
            // Both kinds of button fade out over 200 ms: the picked one after its 400 ms wait, the
            // others at once.
            EXPECT_EQ(q0.front().m_ActionType == ACTIONTYPE_FADE ? q0.front().m_TimeTotal : q0[1].m_TimeTotal, 200);
            Choice(i)->FinishAction();
            // The final HIDE action leaves every button hidden once its actions finish.
            EXPECT_FALSE(Choice(i)->IsVisible()) << i;
        }
    }
}

TEST_F(SeqRukoMainOpsTest, EndBGTransitWhenIdleAnswersFalseAndChangesNothing)
{
    auto* overlay = Task<GxTaskLayer>(u"$BGTRANSIT:SeqRukoMain");
    ASSERT_FALSE(screen->IsBGTransit());
    // Ending a transition that is not running answers false and leaves the overlay hidden.
    EXPECT_FALSE(screen->EndBGTransit());
    EXPECT_FALSE(overlay->IsVisible());
    EXPECT_FALSE(screen->IsBGTransit());
}

TEST_F(SeqRukoMainOpsTest, AZeroTransitionEndsAtTheNextUpdateAndClearsStandsWhenAsked)
{
    auto* overlay = Task<GxTaskLayer>(u"$BGTRANSIT:SeqRukoMain");
    auto* bg = Task<GxTaskLayer>(u"$BGLAYER:SeqRukoMain");
    // The stand gets a solid colour so that clearing stands can be seen as empty content. The same
    // run is done with clearing off and on.
    for (bool clearStands : {false, true}) {
        Stand(u"ruko")->LoadSolidColor(0xFF00FF00u, 0);
        // The screen is captured before each StartBGTransit, so the overlay always has the old
        // screen to show.
        ASSERT_TRUE(screen->CaptureScreen());
        ASSERT_TRUE(screen->StartBGTransit(u"cg/bg/none", u"", 0, clearStands));
        EXPECT_TRUE(screen->IsBGTransit());
        EXPECT_TRUE(overlay->IsVisible());
        // The background layer switches to the new file at the start, while the overlay still
        // covers it.
        EXPECT_EQ(bg->GetCurrentContent()->m_ContentFileName, u"cg/bg/none");
        EXPECT_EQ(Stand(u"ruko")->GetCurrentContent()->m_ContentType == CONTENTTYPE_NONE, clearStands);
        // With a duration of 0, the next update ends the transition and hides the overlay.
        screen->Update(1, 0);
        EXPECT_FALSE(screen->IsBGTransit()) << clearStands;
        EXPECT_FALSE(overlay->IsVisible());
        EXPECT_FALSE(screen->EndBGTransit());
    }

    // A running one ends when asked, once.
    ASSERT_TRUE(screen->StartBGTransit(u"cg/bg/none", u"", 1000, false));
    EXPECT_TRUE(screen->EndBGTransit());
    EXPECT_FALSE(overlay->IsVisible());
    EXPECT_EQ(screen->GetBGTransit().m_TransitTimeLeft, 0);
    EXPECT_FALSE(screen->EndBGTransit());
}

TEST_F(SeqRukoMainOpsTest, EachDrawWipesTheOldScreenThroughTheMask)
{
    ASSERT_GT(GxGetGlobalRenderTargets().width, 0u) << "the start-up made the global render targets";
    auto* overlay = Task<GxTaskLayer>(u"$BGTRANSIT:SeqRukoMain");
    ASSERT_TRUE(screen->CaptureScreen());
    // The scene is filled after the capture and before the transition starts, and the drawn
    // overlay pixels carry this fill's RGB with the alpha from the mask.
    FillScene(0xFF112233u);
    ASSERT_TRUE(screen->StartBGTransit(u"cg/bg/none", u"", 1000, false));
    // Mask levels 0, 128 and 255 in the first three columns of the capture surface.
    GxSurface& mask = GxGetGlobalRenderTargets().capture;
    ASSERT_NE(mask.GetD3DSurface(), nullptr);
    GxLockedRect lr;
    ASSERT_EQ(mask.GetD3DSurface()->LockRect(&lr, nullptr, 0), GX_OK);
    const uint32_t levels[] = {0, 128, 255};
    for (uint32_t y = 0; y < mask.GetHeight(); ++y)
        for (uint32_t x = 0; x < 3; ++x) static_cast<uint32_t*>(lr.pBits)[size_t(y) * (lr.Pitch / 4) + x] = levels[x] << 16;
    ASSERT_EQ(mask.GetD3DSurface()->UnlockRect(), GX_OK);

    auto* texture = overlay->GetCurrentContent()->m_pTexture.get();
    ASSERT_NE(texture, nullptr);
    struct Step
    {
        int32_t elapsedMs;  // before the draw
        uint32_t alpha[3];  // clamp(mask - 510 x progress + 255, 0, 255)
    };
    // Progress 0, 0.5 and 0.999 (the transition ends at 1, which hides the overlay).
    const Step steps[] = {{0, {255, 255, 255}}, {500, {0, 128, 255}}, {499, {0, 0, 1}}};
    for (const Step& s : steps) {
        // The step's milliseconds are multiplied by 1000 for the second argument of Update.
        screen->Update(1, int64_t(s.elapsedMs) * 1000);
        ASSERT_TRUE(screen->IsBGTransit());
        screen->Draw(0, 0);
        for (uint32_t x = 0; x < 3; ++x) {
            EXPECT_EQ(texture->GetPixel(x, 10), s.alpha[x] << 24 | 0x112233u) << s.elapsedMs << " mask " << levels[x];
        }
    }
    // One more millisecond brings the total to 1000 ms, which is progress 1, so the transition
    // ends and hides the overlay.
    screen->Update(1, 1000);
    EXPECT_FALSE(screen->IsBGTransit());
    EXPECT_FALSE(overlay->IsVisible());
}

TEST_F(SeqRukoMainOpsTest, ResetVisualsPutsLayersModesAndMessageBack)
{
    auto* visual = Task<GxTaskLayer>(u"$VISUAL:SeqRukoMain");
    auto* bg = Task<GxTaskLayer>(u"$BGLAYER:SeqRukoMain");
    auto* bgw = Task<GxTaskLayer>(u"$BGWLAYER:SeqRukoMain");
    auto* movie = Task<GxTaskLayer>(u"$MOVIELAYER:SeqRukoMain");
    auto* flash = Task<GxTaskLayer>(u"$GLOBALFLASH:SeqRukoMain");
    auto* fade = Task<GxTaskLayer>(u"$GLOBALFADE:SeqRukoMain");
    // The visual layer gets a shake, an offset and a pending fade, all of which the reset must
    // undo.
    visual->StartShake(GxVector3(4.0f, 4.0f, 0.0f), -1);
    visual->SetPos(GxVector3(5.0f, 6.0f, 0.0f));
    visual->AddActionFadeOut(1000);
    // Each layer is given content, a position, a scale, a Z order and a pending fade, so the reset
    // is seen to undo every one of them.
    for (GxTaskLayer* l : {bg, bgw, movie, Stand(u"ruko")}) {
        l->LoadSolidColor(0xFF123456u, 0);
        l->SetPos(GxVector3(7.0f, 8.0f, 0.0f));
        l->SetScale(GxVector3(2.0f, 2.0f, 1.0f));
        l->SetOrderZ(55.0f);
        l->AddActionFadeOut(1000);
    }
    bg->Hide();
    bgw->Show();
    movie->Hide();
    // The flash and fade layers are left part-opaque, hidden and mid-fade. After the reset they
    // are visible with alpha 0.
    for (GxTaskLayer* l : {flash, fade}) {
        l->SetAlpha(200);
        l->SetOrderZ(3.0f);
        l->Hide();
        l->AddActionFadeIn(1000);
    }
    // A transition is left running, the modes are on and a message sits in a timed wait. The reset
    // must end or clear all of these.
    ASSERT_TRUE(screen->StartBGTransit(u"cg/bg/none", u"", 1000, false));
    g_MainScreenFlags.autoMode = g_MainScreenFlags.skipMode = true;
    WindowButton(u"btn_auto")->SetValueBool(true);
    WindowButton(u"btn_skip")->SetValueBool(true);
    screen->SetMessage(u"あ%w(5000)い", false, false, false);
    mw->ProcessNextChar();
    mw->ProcessNextChar();
    ASSERT_TRUE(mw->IsWaiting());
    data->ResetForBattleMap();  // the program's road to ResetVisuals

    EXPECT_FALSE(visual->IsShaking());
    EXPECT_TRUE(visual->IsActionFinished());
    EXPECT_EQ(visual->GetPos().x, 0.0f);
    struct Expect
    {
        GxTaskLayer* layer;
        float orderZ;
        bool visible;
    };
    // After the reset, the background is at -100 and shown, the window background is at -10 and
    // hidden, and the movie layer is at -20 and shown. All three are left with no content.
    for (const Expect& e : {Expect{bg, -100.0f, true}, Expect{bgw, -10.0f, false}, Expect{movie, -20.0f, true}}) {
        const std::string label = GxWideToUtf8(e.layer->GetTaskName());
        EXPECT_EQ(e.layer->GetOrderZ(), e.orderZ) << label;
        EXPECT_EQ(e.layer->IsVisible(), e.visible) << label;
        EXPECT_TRUE(e.layer->IsActionFinished()) << label;
        EXPECT_EQ(e.layer->GetPos().x, 0.0f) << label;
        EXPECT_EQ(e.layer->GetScale().x, 1.0f) << label;
        EXPECT_EQ(e.layer->GetCurrentContent()->m_ContentType, CONTENTTYPE_NONE) << label;
    }
    GxTaskLayer* ruko = Stand(u"ruko");
    EXPECT_EQ(ruko->GetCurrentContent()->m_ContentType, CONTENTTYPE_NONE);
    EXPECT_TRUE(ruko->IsActionFinished());
    EXPECT_EQ(ruko->GetPos().x, 0.0f);
    // The flash and the fade go back to 10000 and 10001, so they sit above the other layers
    // checked here.
    EXPECT_EQ(flash->GetOrderZ(), 10000.0f);
    EXPECT_EQ(flash->GetBlendMode(), 3) << "the flash keeps its additive blend";
    EXPECT_EQ(fade->GetOrderZ(), 10001.0f);
    EXPECT_EQ(flash->GetAlpha(), 0);
    EXPECT_EQ(fade->GetAlpha(), 0);
    EXPECT_TRUE(flash->IsVisible() && fade->IsVisible());
    EXPECT_TRUE(flash->IsActionFinished() && fade->IsActionFinished());
    EXPECT_FALSE(screen->IsBGTransit());
    EXPECT_FALSE(Task(u"$BGTRANSIT:SeqRukoMain")->IsVisible());
    EXPECT_FALSE(g_MainScreenFlags.autoMode || g_MainScreenFlags.skipMode);
    EXPECT_FALSE(WindowButton(u"btn_auto")->GetValueBool() || WindowButton(u"btn_skip")->GetValueBool());
    EXPECT_TRUE(mw->GetText().empty());
    EXPECT_FALSE(mw->IsWaiting()) << "no reveal wait of the old message holds the script";
}

TEST_F(SeqRukoMainOpsTest, ResetWindowsPutsTheWindowsAndChoicesBack)
{
    auto* nameWindow = Task<GxTaskUIBase>(u"$NAMEWIN:SeqRukoMain");
    auto* nameImage = Task<GxTaskLayer>(u"$NAMEIMAGE:SeqRukoMain");
    auto* bg = Task<GxTaskLayer>(u"$BGLAYER:SeqRukoMain");
    // The background's Z order is changed so the reset of the visuals can be seen to run.
    bg->SetOrderZ(5.0f);
    screen->SetMessage(u"あいう", false, false, false);
    screen->SetName(u"ruko", 2);
    // Both windows are moved, reordered, made nearly clear and left mid-fade, so each of these is
    // seen to return.
    for (GxTaskUIBase* w : {static_cast<GxTaskUIBase*>(mw), nameWindow}) {
        w->SetPos(GxVector3(300.0f, 10.0f, 0.0f));
        w->SetOrderZ(9.0f);
        w->SetImageAlpha(3);
        w->AddActionFadeOut(1000);
    }
    nameImage->SetOrderZ(1.0f);
    nameImage->AddActionFadeOut(1000);
    Menu({true, true});
    screen->StartSelect();
    // The image alpha after the reset comes from this option, so both windows are expected at 180.
    options->m_TextWindowOpacity = 180;

    data->ResetForNewGame(true);  // the program's road to ResetWindows

    EXPECT_EQ(bg->GetOrderZ(), -100.0f) << "the visuals were reset first";
    EXPECT_TRUE(mw->GetText().empty());
    for (GxTaskUIBase* w : {static_cast<GxTaskUIBase*>(mw), nameWindow}) {
        const std::string label = GxWideToUtf8(w->GetTaskName());
        EXPECT_TRUE(w->IsActionFinished()) << label;
        // Position returns to the layout row's Left 20 and Top 600, the values PrepareGame wrote.
        EXPECT_EQ(w->GetPos().x, 20.0f) << label << ": the layout row again";
        EXPECT_EQ(w->GetPos().y, static_cast<float>(kWindowTop)) << label;
        EXPECT_EQ(w->GetImageAlpha(), 180) << label;
    }
    EXPECT_EQ(mw->GetOrderZ(), 100.0f);
    EXPECT_EQ(nameWindow->GetOrderZ(), 200.0f);
    EXPECT_TRUE(mw->IsVisible());
    EXPECT_FALSE(nameWindow->IsVisible());
    EXPECT_TRUE(nameWindow->GetText().empty());
    EXPECT_TRUE(nameImage->IsActionFinished());
    // The name image is put one step above the name window, at 201, and hidden.
    EXPECT_EQ(nameImage->GetOrderZ(), 201.0f);
    EXPECT_FALSE(nameImage->IsVisible());
    for (int32_t i = 1; i <= 10; ++i) {
        EXPECT_FALSE(Choice(i)->IsVisible()) << i;
        EXPECT_TRUE(Choice(i)->IsActionFinished()) << i;
        // All ten choice buttons are hidden, have no pending actions and sit at Z order 16000.
        EXPECT_EQ(Choice(i)->GetOrderZ(), 16000.0f) << i;
    }
}

TEST_F(SeqRukoMainOpsTest, QuickSaveWritesTheQuickSaveFile)
{
    // The quick save goes into the save folder under the file name the system config gives.
    const std::u16string path = app.core->GetSaveFolder() + config->m_QuickSaveFileName;
    data->SetGameDataTitle(u"quick");
    screen->QuickSave();
    GxGameDataHeader header;
    // Only the header is read back; the title set just before shows that this save wrote the file.
    ASSERT_TRUE(GxUserData::LoadGameDataHeader(path, header));
    EXPECT_TRUE(header.valid);
    EXPECT_EQ(header.m_GameDataTitle, u"quick");
}

// A line saved on its first showing comes back from the load with the unread state it was shown
// with (its colour), yet it was read before it was saved: a skip step passes it, whether it
// waited for its click or was still revealing. The script's next unread line stops skip again.
TEST_F(SeqRukoMainOpsTest, SkipPassesTheLineALoadRestoredButStopsAtTheNextUnreadLine)
{
    // Skipping unread text is not allowed, so a line seen as unread must stop a skip step.
    options->m_FastShowReadedText = false;
    options->m_AllowSkipUnreadText = false;
    const std::u16string path = app.core->GetSaveFolder() + config->m_QuickSaveFileName;
    // Both runs save one line: once waiting for its click and once with characters still to show.
    for (const bool revealed : {true, false}) {
        SCOPED_TRACE(revealed ? "waiting for its click" : "still revealing");
        screen->SetMessage(u"あいうえお", false, false, false);
        if (revealed) mw->FlushMessage(false, false);
        else mw->ProcessNextChar();
        // The wait state is recorded before the first skip, which must not change it because the
        // line is unread when first shown.
        const bool waited = mw->IsClickWaiting();
        ASSERT_EQ(waited, revealed);
        ASSERT_EQ(mw->GetRestCharCount() > 0, !revealed);
        screen->SkipStep();
        ASSERT_EQ(mw->IsClickWaiting(), waited) << "the line as the script shows it is unread";

        screen->QuickSave();
        // Clearing before the load means the text checked next can only have come from the save.
        screen->ClearMessage();
        ASSERT_TRUE(data->LoadGameData(path));
        EXPECT_EQ(mw->GetText(), u"あいうえお");
        EXPECT_FALSE(mw->IsReaded()) << "the restored line keeps the colour it was saved with";
        ASSERT_EQ(mw->IsClickWaiting(), waited);
        screen->SkipStep();
        if (revealed) {
            EXPECT_FALSE(mw->IsClickWaiting()) << "skip ended the restored line's click wait";
        } else {
            EXPECT_EQ(mw->GetRestCharCount(), 0u) << "skip showed the rest of the restored line";
            EXPECT_TRUE(mw->IsClickWaiting());
        }

        // A new line that has not been read puts skip back to stopping at its click wait.
        screen->SetMessage(u"かきく", false, false, false);
        mw->FlushMessage(false, false);
        screen->SkipStep();
        EXPECT_TRUE(mw->IsClickWaiting()) << "the script's next unread line stops skip";
        screen->ClearMessage();
    }
}

// The scene capture through the screen services, which sees whether $BGWLAYER shows.
class CaptureRecording : public RecordingSeqServices
{
public:
    bool RenderSceneToGlobalTexture() override
    {
        // With no layer set, false is recorded.
        bgwShown.push_back(bgw && bgw->IsVisible());
        return RecordingSeqServices::RenderSceneToGlobalTexture();
    }
    GxTaskActor* bgw = nullptr;
    std::vector<bool> bgwShown;
};

TEST_F(SeqRukoMainOpsTest, CaptureThumbnailShowsTheWindowLayerOnlyDuringTheCapture)
{
    CaptureRecording services;
    services.bgw = Task(u"$BGWLAYER:SeqRukoMain");
    FillScene(0xFF204060u);
    screen->CaptureThumbnail();
    // Exactly one render took place, with the window background layer shown, and the layer was
    // hidden again afterwards.
    EXPECT_EQ(services.bgwShown, std::vector<bool>{true});
    EXPECT_FALSE(services.bgw->IsVisible());
    const GxGlobalRenderTargets& g = GxGetGlobalRenderTargets();
    uint32_t pixel = 0;
    std::memcpy(&pixel, g.thumbnail.GetBuffer(), 4);
    // The scene is one colour, so the first thumbnail pixel is that colour whatever scaling was
    // used.
    EXPECT_EQ(pixel, 0xFF204060u) << "the captured scene reduced into the thumbnail";
}

}  // namespace

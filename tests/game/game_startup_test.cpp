// The game start-up: its steps in order through a log of replaced services, the switches that
// change them (AutoCompile, the full-screen option and its failure), the screens created from
// one ordered list with the system screen as persistent root, the missing boot screen, the log
// clean-up of the settings step, the tables and gallery split through the program's wiring, and
// the removal of the save writers' leftover temporary files.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "app/GxGameScreens.h"
#include "screen/GxSeqBase.h"
#include "task/GxTaskActor.h"
#include "game/GxGameFunctions.h"
#include "layer/GxTaskLayer.h"
#include "game/GxUserData.h"
#include "moa/GxMoaEx.h"
#include "moa/GxMoaScriptHost.h"
#include "tests/support/GxMoaPackageBuilder.h"
#include "task/GxTaskManage.h"
#include "game/DBCGMode.h"
#include "screen/DBUILayout.h"
#include "game/GxGameFrame.h"
#include "game/GxGameStartup.h"
#include "game/GxSystemConfig.h"
#include "game/GxUserConfig.h"
#include "seq/SeqSystem.h"
#include "tests/game/game_core_fixture.h"
#include "tests/game/game_test_util.h"
#include "tests/graphics/graphics_test_support.h"

namespace {

using gametest::StartedCore;
using Lines = std::vector<std::string>;

// Every fake service and every LoggingScreen appends here, so the vector's order is the order the
// start-up called them. As a function-local static it outlives each test, which is why FakeStartup
// empties it first.
Lines& Log()
{
    static Lines lines;
    return lines;
}

// Holds the knobs the fake services read back through Fake(). The services are captureless
// lambdas, so process-wide state is their only way to get test input.
struct FakeSettings
{
    const GxGameScreen* screens = nullptr;
    size_t screenCount = 0;
    int32_t screenModeOption = 0;
    bool screenModeWorks = true;
    // Each seedClock call adds 6 and returns the sum, so the first call yields 1006 and the second
    // 1012. The expected "SeedRuntimeRandom 1006" and "SeedEngineRandom 1012" therefore show one
    // clock read per seed, with the runtime seed first.
    uint32_t clock = 1000;
};
FakeSettings& Fake()
{
    static FakeSettings s;
    return s;
}

std::string U8(const std::u16string& s) { return GxWideToUtf8(s); }

// Value-initialized first, then each service is replaced by a lambda that logs one line per call.
// The true results and the compiler's 0 let the start-up go on past every step.
GxGameStartupServices FakeServices()
{
    GxGameStartupServices s{};
    s.setSkipSlightError = [](bool skip) { Log().push_back(std::string("SetSkipSlightError ") + (skip ? "1" : "0")); };
    s.setDebugListener = [] { Log().push_back("SetDebugListener"); };
    s.launchScriptCompiler = []() -> uint32_t {
        Log().push_back("LaunchScriptCompiler");
        return 0;
    };
    s.showArrowCursor = [](GxCoreServices*) { Log().push_back("ShowArrowCursor"); };
    s.releaseImageSets = [] { Log().push_back("ReleaseImageSets"); };
    s.createRenderTargets = [] { Log().push_back("CreateRenderTargets"); };
    s.loadTables = [] {
        // The value is logged as it stands when the tables load. The first test sets 40 beforehand
        // and expects 100 here, so an earlier step of the start-up has already reset it.
        Log().push_back("LoadTables restrain=" + std::to_string(g_GxBgmRestrainPercent));
        // The program installs its own screen list just before the start-up; the test's list
        // replaces it here, before the screens are created.
        if (Fake().screens) GxSetGameScreens(Fake().screens, Fake().screenCount);
    };
    // Logs the folder, then every entry of the size array, then the font name in brackets. With no
    // font settings this gives "fonts/ 11 15 23 24 22 38 []", and FONTSIZE_2=40 replaces the third
    // entry, 23.
    s.loadFonts = [](const std::u16string& folder, const int32_t (&sizes)[GX_GDIFONTMAP_COUNT],
                     const std::u16string& name) {
        std::string line = "LoadFonts " + U8(folder);
        for (int32_t size : sizes) line += " " + std::to_string(size);
        Log().push_back(line + " [" + U8(name) + "]");
    };
    s.createScriptHost = [](GxCoreServices*) { Log().push_back("CreateScriptHost"); };
    s.loadCompiledScript = [] {
        Log().push_back("LoadCompiledScript");
        return true;
    };
    s.addImageSet = [](const std::u16string& path) {
        Log().push_back("AddImageSet " + U8(path));
        return true;
    };
    s.loadAllEffects = [](const std::u16string& motions, const std::u16string& sets) {
        Log().push_back("LoadAllEffects " + U8(motions) + " " + U8(sets));
        return true;
    };
    s.loadPermanentData = [](GxCoreServices*) {
        Log().push_back("LoadPermanentData");
        return true;
    };
    // Stands in for the option read from the file: the mode written into the user config here is
    // what the start-up's screen-mode step sees.
    s.loadOptions = [](GxCoreServices* core) {
        Log().push_back("LoadOptions");
        core->GetUserConfig()->m_ScreenMode = Fake().screenModeOption;
        return true;
    };
    // Logs the requested mode and reports success or failure as the case chooses. With option 1
    // the start-up asks for mode 2, and on failure the user config's mode ends at 0.
    s.changeScreenMode = [](int32_t mode) {
        Log().push_back("ChangeScreenMode " + std::to_string(mode));
        return Fake().screenModeWorks;
    };
    s.seedClock = [] { return Fake().clock += 6; };
    s.seedRuntimeRandom = [](uint32_t seed) { Log().push_back("SeedRuntimeRandom " + std::to_string(seed)); };
    s.seedEngineRandom = [](uint32_t seed) { Log().push_back("SeedEngineRandom " + std::to_string(seed)); };
    s.setFileCache = [](bool on) { Log().push_back(std::string("SetFileCache ") + (on ? "1" : "0")); };
    return s;
}

// Replaces the start-up's services for its lifetime.
struct FakeStartup
{
    // The member initializer runs before the constructor body, so the program's services are saved
    // before FakeServices replaces them, and the destructor can put them back for later tests.
    GxGameStartupServices saved = GxGetGameStartupServices();
    FakeStartup()
    {
        Log().clear();
        // The settings are process-wide too, so a new start-up must not see an earlier test's
        // screen list or screen-mode choices.
        Fake() = FakeSettings();
        GxGetGameStartupServices() = FakeServices();
    }
    ~FakeStartup()
    {
        GxGetGameStartupServices() = saved;
        // The test's screen list points into arrays local to the test, which end with it. Clearing
        // it lets later start-ups use the program's own list.
        GxSetGameScreens(nullptr, 0);
    }
};

// A screen that logs its creation.
class LoggingScreen : public GxSeqBase
{
public:
    // Logging from the constructor puts one "Create <name>" line in the log at the moment the
    // start-up builds the screen, so the log shows creation order among the other steps.
    LoggingScreen(const char16_t* name, GxTaskBase* parent) : GxSeqBase(name, parent)
    {
        Log().push_back("Create " + U8(name));
    }
};

// The persistent system screen of the test: a task that counts its update walks.
class CountingTask : public GxTaskBase
{
public:
    // Named SeqSystem so it stands where the start-up expects the system screen and becomes the
    // persistent root.
    CountingTask(GxTaskBase* parent) : GxTaskBase(u"SeqSystem", nullptr, 0, parent) {}
    int Update(int32_t, int64_t) override
    {
        ++updates;
        return 0;
    }
    int updates = 0;
};

template <size_t I>
GxTaskBase* MakeScreen(GxTaskBase* parent);

// This order is both the creation order the first test expects and the order the last test demands
// of the program's own list. Entry 0 becomes the persistent root and entry 1 the first pending
// screen.
const char16_t* const kNames[] = {u"SeqSystem", u"SeqBoot",      u"SeqTitle",     u"SeqOpening",   u"SeqRukoMain",
                                  u"SeqRukoLog", u"SeqConfig",    u"SeqSave",      u"SeqLoad",      u"SeqQuickLoad",
                                  u"SeqCGMode",  u"SeqCGModeView", u"SeqRPMode",   u"SeqBGMMode",   u"SeqBmapSelect"};

// Each instantiation fixes its index at compile time, so a list entry picks its name without any
// captured state.
template <size_t I>
GxTaskBase* MakeScreen(GxTaskBase* parent)
{
    return new LoggingScreen(kNames[I], parent);
}

// The pack expansion yields one entry per index; make_index_sequence<15> gives 0 to 14, one for
// each of the 15 names.
template <size_t... I>
std::vector<GxGameScreen> AllScreens(std::index_sequence<I...>)
{
    return {GxGameScreen{kNames[I], &MakeScreen<I>}...};
}

TEST(GameStartup, StepsRunInOrderAndTheScreensComeFromTheList)
{
    // Made before the application object and so destroyed after it: the start-up runs on the
    // fakes, and the services are restored only once shutdown is done.
    FakeStartup fake;
    const std::vector<GxGameScreen> screens = AllScreens(std::make_index_sequence<15>());
    Fake().screens = screens.data();
    Fake().screenCount = screens.size();
    // Both are set to values the start-up must change. The restrain percent must read 100 when the
    // tables load, and the dialog count must be cleared by the program's hook.
    g_GxBgmRestrainPercent = 40;
    g_SystemDialogCount = 2;
    StartedCore app;

    Lines expected = {"SetSkipSlightError 1", "SetDebugListener", "ShowArrowCursor", "ReleaseImageSets",
                      "CreateRenderTargets", "LoadTables restrain=100", "LoadFonts fonts/ 11 15 23 24 22 38 []",
                      "CreateScriptHost", "LoadCompiledScript", "AddImageSet uigis/ui_common.gis",
                      "AddImageSet uigis/ui_rukomain.gis", "AddImageSet uigis/ui_iconpool.gis",
                      "LoadAllEffects gnc/ gnc/gis/", "LoadPermanentData", "LoadOptions"};
    // The screens are created after the options load, in list order. The two seeds and the file
    // cache follow once every screen exists.
    for (const char16_t* name : kNames) expected.push_back("Create " + U8(name));
    for (const char* line : {"SeedRuntimeRandom 1006", "SeedEngineRandom 1012", "SetFileCache 1"}) expected.push_back(line);
    EXPECT_EQ(Log(), expected);
    EXPECT_EQ(g_SystemDialogCount, 0) << "the program's hook clears the main screens' counters";

    GxTaskManage* tm = app.core->GetTaskManage();
    ASSERT_NE(tm->GetRootTask(), nullptr);
    // The system screen hangs directly under the root task. SeqBoot is only a pending change with
    // parameter 0, left for the main loop to carry out.
    EXPECT_EQ(tm->GetPersistentRoot(), tm->FindTaskByName(u"SeqSystem"));
    EXPECT_EQ(tm->GetPersistentRoot()->GetParent(), tm->GetRootTask());
    EXPECT_EQ(tm->GetPendingSequence(), tm->FindTaskByName(u"SeqBoot"));
    EXPECT_EQ(tm->GetPendingSequenceParam(), 0);
}

TEST(GameStartup, SwitchesOfTheSettingsAndOptionsChangeTheSteps)
{
    struct Case
    {
        const char* label;
        std::string setting;  // setting.ini
        std::string sysconf;
        int32_t screenMode;
        bool screenModeWorks;
        std::vector<std::string> present, absent;
        int32_t screenModeAfter;
    };
    // In the first case AutoCompile=1 launches the compiler, and SkipSlightError=0 drops the
    // "SetSkipSlightError 1" line the default gives. Option 1 asks for mode 2 and keeps 1 when
    // that works, but falls back to 0 when it fails. FONTSIZE_2=40 and the built-in font name
    // change the logged font line.
    const Case cases[] = {
        {"AutoCompile runs the compiler", "AutoCompile=1\nSkipSlightError=0\n", "", 0, true, {"LaunchScriptCompiler"},
         {"SetSkipSlightError 1", "ChangeScreenMode 2"}, 0},
        {"full screen", "", "", 1, true, {"ChangeScreenMode 2", "SetSkipSlightError 1"}, {"LaunchScriptCompiler"}, 1},
        {"failing full screen falls back to the window", "", "", 1, false, {"ChangeScreenMode 2"}, {}, 0},
        {"message font and font settings", "", "FONTSIZE_2=40\nMESWIN_TEXT_BUILTINFONTNAME=msgfont\n", 0, true,
         {"LoadFonts fonts/ 11 15 40 24 22 38 [msgfont]"}, {}, 0},
    };
    for (const Case& c : cases) {
        // Built inside the loop and before the application object, so each case starts with an
        // empty log and default fake settings.
        FakeStartup fake;
        Fake().screenModeOption = c.screenMode;
        Fake().screenModeWorks = c.screenModeWorks;
        // The case's system settings are appended to the fixture's title and save-folder lines,
        // and setting.ini is written in the game folder before the start-up reads it.
        StartedCore app(
            [&](const std::filesystem::path& game) {
                coretest::WriteFile(game / "setting.ini", c.setting);
            },
            "APP_TITLE=GameTest\nAPP_SAVEDIR=GameTest_SAVE\n" + c.sysconf);
        // Lines are searched anywhere in the log, so these cases check presence and absence only,
        // not order.
        for (const std::string& line : c.present)
            EXPECT_NE(std::find(Log().begin(), Log().end(), line), Log().end()) << c.label << ": " << line;
        for (const std::string& line : c.absent)
            EXPECT_EQ(std::find(Log().begin(), Log().end(), line), Log().end()) << c.label << ": " << line;
        EXPECT_EQ(app.core->GetUserConfig()->m_ScreenMode, c.screenModeAfter) << c.label;
    }
}

TEST(GameStartup, WithoutTheBootScreenItLogsAndFramesStillRunTheSystemScreen)
{
    FakeStartup fake;
    CountingTask* system = nullptr;
    // The factory lambda captures nothing, so it reaches the local pointer through this static
    // pointer to it.
    static CountingTask** s_System = &system;
    const GxGameScreen screens[] = {
        {u"SeqSystem", [](GxTaskBase* parent) -> GxTaskBase* { return *s_System = new CountingTask(parent); }},
        {u"SeqBoot", nullptr},
    };
    Fake().screens = screens;
    Fake().screenCount = 2;
    // Made before the start-up so that the start-up's own messages are caught.
    gametest::LogCapture log;
    StartedCore app;
    EXPECT_EQ(log.Count("遷移先のシーケンスが見つかりません(SeqBoot)"), 1u);
    GxTaskManage* tm = app.core->GetTaskManage();
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(tm->GetPersistentRoot(), system);
    EXPECT_FALSE(tm->IsChangeSequencePending());
    // Unpaced, each frame counts as an ideal 1/60 s one without waiting, and the count of 2 below
    // shows one update step per frame.
    app.core->GetFrameTimer().SetUnpaced(true);
    GxRunGameFrame(app.core.get());
    GxRunGameFrame(app.core.get());
    EXPECT_EQ(system->updates, 2);
    // With no pending change the current sequence stays empty while the persistent root still
    // updates.
    EXPECT_EQ(tm->GetCurrentSequence(), nullptr);
}

// Through the program's own services: the settings step cleans the logs, and the table step
// loads the battle-map files over the first ones and splits the gallery.
TEST(GameStartupWiring, CleanErrorLogAndTheTableFiles)
{
    for (bool clean : {false, true}) {
        StartedCore app(
            [&](const std::filesystem::path& game) {
                coretest::WriteFile(game / "setting.ini", clean ? "CleanErrorLog=1\n" : "CleanErrorLog=0\n");
                // This is the save folder under the same documents folder the fixture points
                // XDG_DOCUMENTS_DIR at. Because prepare runs before the start-up, these files
                // stand as an earlier run's.
                const std::filesystem::path save = game.parent_path() / "docs" / "GameTest_SAVE";
                // An earlier run's logs, which the folder's record names as the engine's (another
                // program's are not touched at all).
                for (const char* f : {"device.log", "debug.log", "error.log"})
                    coretest::WriteFile(save / f, std::string("\xFF\xFEO\0L\0D\0\r\0\n\0", 12));
                // The folder's record names all three logs. Even so, device.log loses its old text
                // in both runs, while debug.log and error.log lose it only with CleanErrorLog=1.
                coretest::RecordAsMade(save, {"device.log", "debug.log", "error.log"});
                // The first file holds IDs 0, 5 and 6. The battle-map file replaces 5 and adds 8,
                // and its "*" row takes 9, one past the highest ID of both files.
                coretest::WriteFile(game / "data/db_uilayout.txt",
                                    "0\tp\t0\tm\tfirst0\n5\tp\t0\tm\tfirst5\n6\tp\t0\tm\tfirst6\n");
                coretest::WriteFile(game / "data/db_uilayout_bmap.txt",
                                    "5\tp\t0\tm\tbmap5\n8\tp\t0\tm\tbmap8\n*\tp\t0\tm\tbmapStar\n");
                // The file-name field "ev/a|1|2" is split at its first "|": "ev/a" goes to the
                // gallery table and "1|2" to its parameter table, both under ID 2.
                coretest::WriteFile(game / "data/db_cgmode.txt", "2\t0\tthumb\tev/a|1|2\n");
            });
        const std::filesystem::path save = app.game.docs / "GameTest_SAVE";
        // True only when the file exists and still holds the marker written by prepare.
        auto holdsOld = [&](const char* f) {
            std::string text;
            return coretest::ReadFile(save / f, text) && text.find(std::string("O\0L\0D\0", 6)) != std::string::npos;
        };
        EXPECT_FALSE(holdsOld("device.log")) << clean;
        EXPECT_EQ(holdsOld("debug.log"), !clean);
        EXPECT_EQ(holdsOld("error.log"), !clean);

        DBUILayout& layout = GxGetDBUILayout();
        EXPECT_EQ(layout.GetRow(0)->TaskName, u"first0");
        EXPECT_EQ(layout.GetRow(5)->TaskName, u"bmap5") << "a used ID is overwritten";
        EXPECT_EQ(layout.GetRow(6)->TaskName, u"first6");
        EXPECT_EQ(layout.GetRow(8)->TaskName, u"bmap8");
        EXPECT_EQ(layout.GetRow(9)->TaskName, u"bmapStar") << "\"*\" goes on after the highest ID of both files";
        EXPECT_EQ(GxGetDBCGMode().GetRow(2)->FileName[0], u"ev/a");
        EXPECT_EQ(GxGetDBCGModeParam().GetRow(2)->FileName[0], u"1|2");
    }
}

// A save killed mid-write leaves the writers' temporary files, which the save folder's record
// names: the start-up removes those (the atomic writer's "<file>.tmpXXXXXX", the thumbnail's
// ".part") and keeps everything else, the record's other files and every file it does not name,
// whatever its name.
TEST(GameStartupWiring, LeftoverTemporaryFilesOfTheWritersAreRemovedAndNothingElse)
{
    // There are eight leftovers, the count the debug log must report. The names below are ".tmp"
    // plus exactly six letters or digits after a recorded file, and ".part" after a thumbnail name
    // with three digits.
    const char* leftovers[] = {
        "gamedata001.gd.tmpAb12Z9", "GAMEDATA080.GD.tmp000000", "gamedata_quick.gd.tmpQQQQQQ",
        "userconf.dat.tmp123456",   "permanent.dat.tmpabcdef",  "permanent.dat.bak.tmpXyZ012",
        "thumb007.png.tmpzzzzzz",   "thumb007.png.part",
    };
    // Each near miss differs in one point: no suffix, five or seven characters, a hyphen,
    // upper-case TMP, ".part2", one digit or letters in the thumbnail number, or ".part" after a
    // save file.
    const char* kept[] = {
        // The saves and data files themselves.
        "gamedata001.gd", "GAMEDATA080.GD", "gamedata_quick.gd", "thumb007.png", "userconf.dat", "permanent.dat",
        "permanent.dat.bak", "vardump.txt",
        // Near misses of the writers' names.
        "gamedata001.gd.tmp", "gamedata001.gd.tmpABCDE", "gamedata001.gd.tmpABCDEFG", "gamedata001.gd.tmpAB-DEF",
        "thumb007.png.part2", "thumb7.png.part", "thumbabc.png.part", "userconf.dat.TMPABCDEF", "gamedata001.gd.part",
    };
    // Another program's files under the same names, which the record does not name.
    const char* others[] = {"gamedata002.gd.tmpAbC123", "permanent.dat.tmpXyZ789", "thumb004.png.part",
                            "notes.txt.tmpABCDEF"};
    StartedCore app([&](const std::filesystem::path& game) {
        const std::filesystem::path save = game.parent_path() / "docs" / "GameTest_SAVE";
        std::vector<std::string> made;
        for (const char* f : leftovers) coretest::WriteFile(save / f, "half");
        for (const char* f : kept) coretest::WriteFile(save / f, std::string("whole ") + f);
        for (const char* f : others) coretest::WriteFile(save / f, std::string("another's ") + f);
        // The record lists the leftovers and the kept files but not the others, and that alone
        // keeps the others whatever their names.
        made.assign(std::begin(leftovers), std::end(leftovers));
        made.insert(made.end(), std::begin(kept), std::end(kept));
        coretest::RecordAsMade(save, made);
    });
    const std::filesystem::path save = app.game.docs / "GameTest_SAVE";
    for (const char* f : leftovers) EXPECT_FALSE(std::filesystem::exists(save / f)) << f;
    for (const char* f : kept) {
        std::string text;
        EXPECT_TRUE(coretest::ReadFile(save / f, text)) << f;
        EXPECT_EQ(text, std::string("whole ") + f);
    }
    for (const char* f : others) {
        std::string text;
        EXPECT_TRUE(coretest::ReadFile(save / f, text)) << f;
        EXPECT_EQ(text, std::string("another's ") + f);
    }

    // One line in the debug log with the count.
    const std::string log = U8(gxtest::ReadLog(save / "debug.log"));
    // 8 is the number of recorded leftovers, not of every file matching the patterns, since the
    // others are left alone.
    EXPECT_NE(log.find("GameTest_SAVE/: 8 removed)"), std::string::npos) << log;
    // find and rfind agree only when the name occurs at most once, so the removal writes a single
    // line.
    EXPECT_EQ(log.find("RemoveLeftoverTempFiles"), log.rfind("RemoveLeftoverTempFiles")) << log;
}

TEST(GameStartupWiring, TheProgramsScreenListHasTheFifteenScreensInOrder)
{
    size_t count = 0;
    const GxGameScreen* list = GxGetGameScreenList(&count);
    // std::size(kNames) is 15, so the program's list must match the test's list in length and in
    // every position.
    ASSERT_EQ(count, std::size(kNames));
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(U8(list[i].taskName), U8(kNames[i])) << i;
}

}  // namespace

namespace {

// Starting the story at a label, with the package that the start-up loaded.
TEST(GameStartupWiring, StartGameAtLabelStartsTheScriptAndChangesToTheMainScreen)
{
    StartedCore app([](const std::filesystem::path& game) {
        GxMoaPackageBuilder b;
        // The package is written to bincode/moacode.mwb before the start-up, where the program's
        // own compiled-script step loads it.
        ASSERT_TRUE(b.AddScript(u"MAIN", "\n*start\n> Hello.\n")) << b.GetErrors();
        std::filesystem::create_directories(game / "bincode");
        b.WriteFile((game / "bincode" / "moacode.mwb").string());
    });
    GxTaskManage* tm = app.core->GetTaskManage();
    ASSERT_NE(g_MoaWorkerEx, nullptr) << "the start-up creates the script host";
    gametest::LogCapture log;

    // The start-up built the main play screen; hidden under another name, it is missing: the
    // label starts and the missing screen is logged.
    GxTaskBase* main = tm->FindTaskByName(u"SeqRukoMain");
    ASSERT_NE(main, nullptr);
    // FindTaskByName now misses the screen, which makes the main screen count as missing. The name
    // is restored right after so the rest of the test finds it.
    main->SetTaskName(u"SeqRukoMain (hidden)");
    GxStartGameAtLabel(app.core.get(), u"start");
    EXPECT_TRUE(g_MoaWorkerEx->IsRunning());
    EXPECT_EQ(log.Count("遷移先のシーケンスが見つかりません(SeqRukoMain)"), 1u);
    main->SetTaskName(u"SeqRukoMain");

    auto* bg = dynamic_cast<GxTaskLayer*>(tm->FindTaskByName(u"$BGLAYER:SeqRukoMain"));
    auto* cover = dynamic_cast<GxTaskActor*>(tm->FindTaskByName(u"$GLOBALFADE:SeqRukoMain"));
    ASSERT_NE(bg, nullptr);
    ASSERT_NE(cover, nullptr);
    // Clearing the cover's actions and covering fully at alpha 255 means any action queued
    // afterwards comes from the missing-label path.
    cover->ClearAction();
    cover->SetAlpha(255);
    // As the battle map leaves it: the message window hidden until the story shows a message.
    app.core->GetUserData()->m_HideWindowByCommandFlag = true;
    // The story is not stopped beforehand, so the stop checked below comes from the missing label
    // alone.
    ASSERT_FALSE(g_MoaEx->IsErrorStop());
    // The package has no label "nowhere". The error path must still change screens, stop the
    // story, show the window and reset the background to the default picture.
    GxStartGameAtLabel(app.core.get(), u"nowhere");
    EXPECT_EQ(log.Count("スクリプトにラベル nowhere が存在しないため実行できません"), 1u);
    EXPECT_EQ(tm->GetPendingSequence(), main) << "a missing label is logged and the change still comes";
    EXPECT_TRUE(g_MoaEx->IsErrorStop()) << "the story stops as on a script error, with the banner";
    EXPECT_FALSE(app.core->GetUserData()->m_HideWindowByCommandFlag) << "the window and its buttons show";
    EXPECT_EQ(bg->GetCurrentContent()->m_ContentFileName, app.core->GetSystemConfig()->m_FileCgBgDefault);
    EXPECT_FALSE(cover->GetActionQueue(0).empty() && cover->GetActionQueue(1).empty()) << "the cover fades out";
}

}  // namespace

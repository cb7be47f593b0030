#include "game/GxGameStartup.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <vector>

#include "screen/DBUILayout.h"
#include "screen/DBUIModule.h"
#include "screen/GxMainScreenFlags.h"
#include "screen/GxSeqBase.h"
#include "task/GxCoreServices.h"
#include "task/GxDebugConsole.h"
#include "task/GxTaskManage.h"
#include "core/GxFile.h"
#include "core/GxFileCache.h"
#include "core/GxLog.h"
#include "core/GxPackFile.h"
#include "core/GxRandom.h"
#include "core/GxString.h"
#include "game/DBBGMMode.h"
#include "game/DBCGMode.h"
#include "game/DBEffect.h"
#include "game/DBRPMode.h"
#include "game/DBRukoChar.h"
#include "game/GxGameCommand.h"
#include "game/GxGameLookup.h"
#include "game/GxSaveFolder.h"
#include "game/GxSystemConfig.h"
#include "game/GxUserConfig.h"
#include "game/GxUserDataPerman.h"
#include "graphics/GxGlobalRenderTarget.h"
#include "graphics/GxGraphics.h"
#include "graphics/GxGraphicsSettings.h"
#include "layer/GxNcFactory.h"
#include "moa/GxMoaCompilerLaunch.h"
#include "moa/GxMoaScriptHost.h"
#include "platform/device/GxPresentRect.h"

int32_t g_GxBgmRestrainPercent = 100;

namespace {

const GxGameScreen* g_Screens = nullptr;
size_t g_ScreenCount = 0;

uint32_t ClockSeed()
{
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now().time_since_epoch()).count();
    return static_cast<uint32_t>(std::time(nullptr)) + static_cast<uint32_t>(ms);
}

void ShowArrowCursor(GxCoreServices* core)
{
    if (core->GetWindowServices()) core->GetWindowServices()->SetCursor(GxSystemCursor::Arrow);
}

void LoadFonts(const std::u16string& folder, const int32_t (&sizes)[GX_GDIFONTMAP_COUNT], const std::u16string& name)
{
    GxReleaseGlobalFonts();
    GxLoadGlobalFonts(folder, sizes, name);
}

bool LoadPermanentData(GxCoreServices* core)
{
    GxUserDataPerman* perman = core->GetUserDataPerman();
    return perman && perman->Load(core->GetSaveFolder() + u"permanent.dat");
}

bool LoadOptions(GxCoreServices* core)
{
    GxUserConfig* options = core->GetUserConfig();
    return options && options->Load(core);
}

const char16_t kScriptPackage[] = u"bincode/moacode.mwb";

void ReportUnreadablePackage(GxCoreServices* core)
{
    if (!GxFileExists(kScriptPackage)) {
        GxPrintErrorLog(u"Error/GxLoadGlobalGameData The script package does not exist(%s)\n", kScriptPackage);
        GxShowMessageBox(core->GetTitle(), u"スクリプトファイルの読み込みに失敗しました。\n[%s]\nファイルが見つかりません。",
                         kScriptPackage);
        return;
    }
    GxPrintErrorLog(u"Error/GxLoadGlobalGameData Cannot read the script package(%s)\n", kScriptPackage);
    GxShowMessageBox(core->GetTitle(),
                     u"スクリプトファイルの読み込みに失敗しました。\n[%s]\nファイルが空か、壊れている可能性があります。",
                     kScriptPackage);
}

}  // namespace

GxGameStartupServices GxDefaultGameStartupServices()
{
    GxGameStartupServices s{};
    s.setSkipSlightError = &GxSetSkipSlightError;
    s.setDebugListener = [] { GxSetDebugListener(&GxGetDebugConsole()); };
    s.launchScriptCompiler = &GxLaunchScriptCompiler;
    s.showArrowCursor = &ShowArrowCursor;
    s.releaseImageSets = &GxNcImageSetPool::ReleaseAll;
    s.createRenderTargets = [] { GxCreateGlobalRenderTargets(); };
    s.loadTables = &GxLoadGameTables;
    s.loadFonts = &LoadFonts;
    s.createScriptHost = &GxCreateScriptHost;
    s.loadCompiledScript = &GxLoadCompiledScript;
    s.addImageSet = &GxNcImageSetPool::Add;
    s.loadAllEffects = &GxNcEffectPool::LoadAllEffect;
    s.loadPermanentData = &LoadPermanentData;
    s.loadOptions = &LoadOptions;
    s.changeScreenMode = [](int32_t mode) { return GxGraphics::GetDevice() && GxGraphics::ChangeScreenMode(mode); };
    s.seedClock = &ClockSeed;
    s.seedRuntimeRandom = [](uint32_t seed) { GxSRand(seed); };
    s.seedEngineRandom = [](uint32_t seed) { GxRandomSeed(seed); };
    s.setFileCache = &GxFileCacheSetEnabled;
    return s;
}

GxGameStartupServices& GxGetGameStartupServices()
{
    static GxGameStartupServices services = GxDefaultGameStartupServices();
    return services;
}

void GxSetGameScreens(const GxGameScreen* screens, size_t count)
{
    g_Screens = screens;
    g_ScreenCount = screens ? count : 0;
}

void GxOpenGameFolder(std::u16string_view gameFolder)
{
    // The program's own folder is held by its descriptor, whatever bytes its name holds.
    if (gameFolder.empty())
        GxFileConfineToCurrentFolder();
    else
        GxFileConfine(gameFolder);
    if (GxFileExists(u"system.chs")) GxFileOpenPack(u"system.chs");
}

void GxInitGameSettings(GxCoreServices* core)
{
    GxDeleteDeviceLog();
    if (core->GetSystemConfig() && core->GetSystemConfig()->m_CleanErrorLog) {
        GxDeleteDebugLog();
        GxDeleteErrorLog();
    }
    g_GxCursorMode = 1;
    // Window mode, 1024 x 768 back buffer, 60 Hz, 32-bit colour, 24-bit depth, flip.
    GxGetGraphicsSettings().SetStartupValues();
    g_GxRequestScreenWidth = kGxLogicalScreenWidth;
    g_GxRequestScreenHeight = kGxLogicalScreenHeight;
    core->GetFrameTimer().SetWaitRate(60);
    core->GetFrameTimer().SetStepRate(60);
}

namespace {

// Each table file may take its share of a second: the start-up is looked at between them.
bool StartAbandoned()
{
    GxCoreServices* core = GxGetCore();
    return core && core->IsStartAbandoned();
}

}  // namespace

void GxLoadGameTables() { GxLoadGameTables(GxTableLineSeen()); }

void GxLoadGameTables(const GxTableLineSeen& seen)
{
    // A table that fails keeps what it read; its loader has logged why.
    const auto load = [&seen](GxDBBase& table, const char16_t* file) {
        if (StartAbandoned()) return;
        if (seen) table.SetLineSeen([&](int32_t id, int32_t line) { seen(table, file, id, line); });
        table.Load(file);
        if (seen) table.SetLineSeen({});
    };
    load(GxGetDBRukoChar(), kGxCharTableFile);
    load(GxGetDBBGMMode(), u"data/db_bgmmode.txt");
    load(GxGetDBCGMode(), u"data/db_cgmode.txt");
    load(GxGetDBCGModeParam(), u"data/db_cgmode.txt");
    load(GxGetDBRPMode(), u"data/db_rpmode.txt");
    load(GxGetDBUIModule(), u"data/db_uimodule.txt");
    load(GxGetDBUILayout(), u"data/db_uilayout.txt");
    load(GxGetDBEffect(), u"data/db_effect.txt");
    GxSplitCGModeFileNames();
    // The second files add their rows to the first ones ("*" IDs go on after them).
    load(GxGetDBUIModule(), u"data/db_uimodule_bmap.txt");
    load(GxGetDBUILayout(), u"data/db_uilayout_bmap.txt");
}

bool GxLoadGlobalGameData(GxCoreServices* core)
{
    const GxGameStartupServices& s = GxGetGameStartupServices();
    const GxSystemConfig& sc = GxSystemConfigOrDefault(core->GetSystemConfig());

    if (sc.m_SkipSlightError) s.setSkipSlightError(true);
    s.setDebugListener();
    if (sc.m_AutoCompile) s.launchScriptCompiler();
    s.showArrowCursor(core);
    // The main play screen's process-wide flags and the open-dialog count back to 0.
    g_SystemDialogCount = 0;
    g_MainScreenFlags = GxMainScreenFlags();

    s.releaseImageSets();
    s.createRenderTargets();
    GxSetCore(core);
    g_GxBgmRestrainPercent = 100;
    // A game's data may take seconds to load, and no message is pumped until the first frame:
    // between the loads the window's close (and SIGTERM, SIGINT) is looked for, and ends the
    // start-up where it is, before anything of the player's is read or written.
    if (core->IsStartAbandoned()) return false;
    s.loadTables();
    if (core->IsStartAbandoned()) return false;

    s.loadFonts(sc.m_AssetFolder[kGxFolderFonts], sc.m_FontSize, sc.m_MeswinTextBuiltinFontName);
    if (core->IsStartAbandoned()) return false;
    s.createScriptHost(core);
    // Without a package that reads the game has no story: the title would lead to a black
    // screen with nothing to tell the player why. The compiler (when asked for) has run by now,
    // so what it made is what is read here.
    if (!s.loadCompiledScript()) {
        if (core->IsStartAbandoned()) return false;
        ReportUnreadablePackage(core);
        return false;
    }
    if (core->IsStartAbandoned()) return false;
    const std::u16string& uiSets = sc.m_AssetFolder[kGxFolderUiGis];
    for (const char16_t* set : {u"ui_common.gis", u"ui_rukomain.gis", u"ui_iconpool.gis"}) {
        s.addImageSet(uiSets + set);
        if (core->IsStartAbandoned()) return false;
    }
    s.loadAllEffects(sc.m_AssetFolder[kGxFolderGnc], sc.m_AssetFolder[kGxFolderGncGis]);
    if (core->IsStartAbandoned()) return false;

    // What the player kept across plays and the options; a first run has neither.
    GxRemoveLeftoverTempFiles(core->GetSaveFolder());
    s.loadPermanentData(core);
    s.loadOptions(core);
    GxUserConfig* options = core->GetUserConfig();
    if (options && options->m_ScreenMode == 1 && !s.changeScreenMode(2)) options->m_ScreenMode = 0;

    GxTaskManage* tm = core->GetTaskManage();
    GxTaskBase* root = new GxTaskBase(tm);  // the task manager deletes the tree
    for (size_t i = 0; i < g_ScreenCount; ++i) {
        if (g_Screens[i].create) g_Screens[i].create(root);
        // The system screen outlives every sequence change.
        if (i == 0) {
            if (GxTaskBase* system = tm->FindTaskByName(u"SeqSystem")) tm->SetPersistentRoot(system);
        }
    }
    if (GxTaskBase* boot = tm->FindTaskByName(u"SeqBoot")) tm->ChangeSequence(boot, 0);
    else GxPrintErrorLog(u"遷移先のシーケンスが見つかりません(%s)\n", u"SeqBoot");

    s.seedRuntimeRandom(s.seedClock());
    s.seedEngineRandom(s.seedClock());
    s.setFileCache(true);
    return true;
}

void GxReleaseGlobalFonts() { GxUnloadGlobalFonts(); }

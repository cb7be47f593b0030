#include "app/GxCore.h"

#include "graphics/GxGlobalRenderTarget.h"
#include "layer/GxNcFactory.h"

#include "task/GxCoreDevice.h"
#include "task/GxCoreTrace.h"
#include "app/GxSeams.h"
#include "task/GxTaskManage.h"
#include "core/GxFile.h"
#include "core/GxString.h"
#include "core/GxThreadManage.h"
#include "game/GxGameStartup.h"
#include "game/GxKeptData.h"
#include "game/GxSaveFolder.h"
#include "platform/os/GxPosixMadeFiles.h"
#include "game/GxSystemConfig.h"
#include "game/GxUserConfig.h"
#include "game/GxUserData.h"
#include "game/GxUserDataPerman.h"
#include "media/GxInput.h"
#include "media/GxMovie.h"
#include "media/GxSound.h"
#include "moa/GxMoaScriptHost.h"
#include "platform/harness/GxHeadless.h"
#include "platform/window/GxSdlWindow.h"
#include "platform/window/GxWindowPlacement.h"
#include "platform/os/GxTermination.h"

#include <cerrno>
#include <cstring>

namespace {
std::u16string DefaultTitle() { return GxSystemConfigOrDefault(nullptr).m_AppTitle; }

// A stage of the shutdown: traced, and a step the quit watchdog sees the main thread take.
void ShutdownStage(const char* step)
{
    GxCoreTrace(step);
    GxNoteQuitStep();
}
}  // namespace

GxCore::GxCore(GxWindowServices* windowServices) : GxCoreServices(windowServices), m_Procedure(this) {}

GxCore::~GxCore()
{
    // After a failed Initialize, Finalize does not run: whatever start-up made goes here.
    m_ThreadManage.reset();
    m_TaskManage.reset();
    if (m_DeviceCreated) {
        GxCoreDeviceRelease();
        m_DeviceCreated = false;
    }
    DeleteOwnedObjects();
    m_Profile.reset();
}

void GxCore::DeleteOwnedObjects()
{
    m_SystemConfig.reset();
    m_UserConfig.reset();
    m_UserData.reset();
    m_UserDataPerman.reset();
}

bool GxCore::Initialize(uintptr_t instance)
{
    // Every hook by which a lower level reaches a higher one (app/GxSeams.cpp).
    GxInstallSeams();
    if (!m_WindowServices) {
        GxPrintErrorLog(u"Error/GxCore Initialize Failed(no window services)\n");
        GxShowMessageBox(DefaultTitle(), u"ウインドウシステムを利用できません。");
        return false;
    }

    // The game folder's path must leave room for the engine's own names.
    GxCoreTrace("CheckInstallPath");
    std::u16string currentDirectory = GxReplaceChar(m_WindowServices->GetCurrentDirectory(), u'\\', u'/');
    if (currentDirectory.empty() || currentDirectory.back() != u'/') currentDirectory += u'/';
    if (static_cast<int32_t>(currentDirectory.size()) > kGxMaxInstallPathLength) {
        GxShowMessageBox(DefaultTitle(),
                         u"インストール先のパスが長すぎます。\nお手数ですがもっと階層の浅いフォルダにインストールしてみて"
                         u"ください。\n(インストール可能なパス最大長は%d文字です)",
                         kGxMaxInstallPathLength);
        return false;
    }

    // The system settings ("system/sysconf.ini"), then the developer's switches ("setting.ini",
    // when there is one).
    GxCoreTrace("GxSystemConfig::LoadSysConf");
    m_SystemConfig = std::make_unique<GxSystemConfig>();
    if (!m_SystemConfig->LoadSysConf()) {
        GxShowMessageBox(m_SystemConfig->m_AppTitle,
                         u"システム設定ファイルの読み込みに失敗しました。考えられる原因は以下の通りです。\n・ウイルス対策"
                         u"ソフトによって動作がブロックされている。\n・インストールが正しく行われていない。\n・実行ファイル"
                         u"の作業ディレクトリが正しく無い。");
        return false;
    }
    GxCoreTrace("GxSystemConfig::LoadSetting");
    m_SystemConfig->LoadSetting();

    // One instance per title.
    GxCoreTrace("FindWindowByClass");
    if (m_WindowServices->FindWindowByClass(m_SystemConfig->m_AppTitle)) {
        GxShowMessageBox(m_SystemConfig->m_AppTitle, u"既に起動中です");
        return false;
    }

    // The player's options at their defaults until the game's data reads them, the window's
    // state, the title and the profiler.
    GxCoreTrace("GxUserConfig::SetDefault");
    m_UserConfig = std::make_unique<GxUserConfig>();
    m_UserConfig->SetDefault();
    m_UserConfig->m_GameDataPage = 0;
    m_UserConfig->m_LastGameDataFileNum = -1;
    m_Instance = instance;
    m_MainWindow = 0;
    m_WindowCreated = m_Active = m_Initialized = m_Quit = false;
    m_HasMenu = 0;
    m_Title = m_SystemConfig->m_AppTitle;
    m_Profile = std::make_unique<GxProfileEx>();

    // The save folder, and the logs written into it from here on.
    GxCoreTrace("ChooseSaveFolder");
    if (!ChooseSaveFolder(currentDirectory)) return false;
    // Asked to end while the folder's notice waited: nothing has started, so nothing is written.
    if (GxIsTerminationRequested()) {
        m_StartCancelled = true;
        return false;
    }
    GxResetErrorCount();
    GxSetDebugLogPath(m_SaveFolder + u"debug.log");
    GxSetErrorLogPath(m_SaveFolder + u"error.log");
    GxSetDeviceLogPath(m_SaveFolder + u"device.log");

    // Start-up settings (screen size, cursor mode, frame rates).
    GxCoreTrace("GxInitGameSettings");
    GxInitGameSettings(this);

    // The task manager with its render layers, the thread manager and the game state objects.
    GxCoreTrace("CreateManagers");
    m_TaskManage = std::make_unique<GxTaskManage>(this);
    m_TaskManage->SetRenderLayers(&m_RenderLayers);
    m_ThreadManage = std::make_unique<GxThreadManage>(nullptr);
    m_RenderLayers.SetBankIndex(0);
    m_UserData = std::make_unique<GxUserData>(this);
    m_UserDataPerman = std::make_unique<GxUserDataPerman>(this);

    // Window and device: without them there is nothing to run.
    GxCoreTrace("CreateMainWindow");
    if (!CreateMainWindow()) {
        GxPrintErrorLog(u"Error/GxCore CreateMainWindow Failed\n");
        GxShowMessageBox(m_Title, u"メインウインドウの作成に失敗しました。");
        return false;
    }
    GxCoreTrace("GxGraphics::Create");
    if (!GxCoreDeviceCreate(GxGetNativeWindow(m_WindowServices, m_MainWindow))) {
        GxPrintErrorLog(u"Error/GxCore CreateDevice Failed\n");
        return false;
    }
    m_DeviceCreated = true;
    GxCoreTrace("Clear");
    GxCoreDeviceClear(0xFFFF0000u);

    // Input, sound, movie; their failures are reported by themselves.
    GxCoreTrace("GxInput::LoadKeyConfig");
    GxInput::LoadKeyConfig(m_MainWindow);
    GxCoreTrace("GxSound::Create");
    GxSound::Create(m_MainWindow, 0);
    GxCoreTrace("GxMovie::Create");
    GxMovie::Create();

    // The game's data (tables, fonts, script, what the player kept, the options) and its first
    // screen.
    GxCoreTrace("GxLoadGlobalGameData");
    if (!GxLoadGlobalGameData(this)) {
        // The game cannot run (the reason has been shown), or the window was closed while it
        // loaded: undo what start-up made, save nothing.
        StopThreads();
        ReleaseAll();
        m_StartCancelled = m_StartAbandoned;
        return false;
    }

    m_Initialized = true;
    return true;
}

bool GxCore::IsStartAbandoned()
{
    // The harness's input of frame 0 comes while the game loads, once there is a window to send
    // it to.
    if (m_Harness && m_MainWindow && !m_StartInputSent) {
        m_StartInputSent = true;
        m_Harness->BeginFrame(0, m_MainWindow);
    }
    // Between two loads: the start-up's progress, for a harness that watches it.
    if (m_Harness) m_Harness->NoteStep("loading the game's data");
    return GxCoreServices::IsStartAbandoned();
}

namespace {

// Why a save folder could not be taken, for the log line and the message.
const char16_t* WhyRefused(int error)
{
    if (error == ELOOP || error == EXDEV) return u"a link";
    return nullptr;  // not there, and it could not be made
}

}  // namespace

// Makes the save folder below its base when it is missing and opens it as the file layer's save
// root. Inside the game folder every folder is made and opened beneath it, never through a link
// (the game may have shipped one); in the documents folder the path is the player's, a link they
// made included. 0 or the errno of the failure; made tells whether the folder was new.
int GxCore::OpenSaveFolder(const std::u16string& base, bool inDocuments, std::u16string& folder, bool& made)
{
    made = false;
    if (base.empty()) return ENOENT;
    folder = GxRemovePathSeparator(GxReplaceChar(GxCombinePath(base, m_SystemConfig->m_AppSaveDir), u'\\', u'/'));
    if (inDocuments) {
        // The documents folder itself may be missing on a fresh system: make the parents too.
        for (size_t at = 1; at <= folder.size(); ++at) {
            if (at != folder.size() && folder[at] != u'/') continue;
            made = m_WindowServices->CreateDirectory(folder.substr(0, at));
        }
    } else {
        made = GxCreateDirectory(folder);
    }
    return GxFileAddOwnFolder(folder);
}

// The engine changes only the files it made in its save folder (game/GxSaveFolder.h). A folder
// that holds a file of another program under one of the engine's names (a player's "Photos"
// named as the save folder) is not used at all: nothing of it is replaced, the game ends after
// one message, and the lines logged so far go to stderr.
bool GxCore::TakeSaveFolder(const std::u16string& folder)
{
    const GxSaveFolderTaken taken = GxTakeSaveFolder(folder + u"/", m_SystemConfig->m_QuickSaveFileName);
    const std::u16string record = folder + u"/" + GxPathFromNative(kGxMadeFilesRecordName);
    if (taken.foreign.empty()) {
        m_SaveFolder = folder + u"/";
        if (taken.recordUnreadable) {
            GxPrintErrorLog(u"Warning/GxCore ChooseSaveFolder the record of the engine's files does not read(%s): the "
                            u"saves and settings that read as the engine's are used, its other files are left alone "
                            u"and what is made now is known to this run only; remove or rename that file to have it "
                            u"made again\n",
                            record);
        } else if (taken.recordError) {
            GxPrintErrorLog(u"Warning/GxCore ChooseSaveFolder the record of the engine's files cannot be written(%s: %s): "
                            u"nothing new can be saved there\n",
                            folder, GxUtf8ToWide(std::strerror(taken.recordError)));
        }
        if (taken.recordDamaged) {
            GxPrintErrorLog(u"Warning/GxCore ChooseSaveFolder the record of the engine's files was cut short or changed by "
                            u"another hand(%s): its whole lines are kept, the others dropped\n",
                            record);
        }
        return true;
    }
    GxPrintErrorLog(u"Error/GxCore ChooseSaveFolder the save folder holds a file the engine did not make(%s): "
                    u"nothing of the folder is used and the game ends; move that file out of the folder, or name "
                    u"another save folder\n",
                    taken.foreign);
    GxShowMessageBox(m_Title,
                     u"セーブフォルダ[%s]には、このゲームのものではないファイル[%s]が、"
                     u"このゲームが使う名前であるため使用できません。\n"
                     u"そのファイルをフォルダの外へ移すか、別のセーブフォルダを指定してから起動してください。"
                     u"\nゲームを終了します。",
                     folder, GxGetFileName(taken.foreign));
    return false;
}

bool GxCore::ChooseSaveFolder(const std::u16string& currentDirectory)
{
    const std::u16string game = GxRemovePathSeparator(GxReplaceChar(currentDirectory, u'\\', u'/'));
    const std::u16string documents =
        GxRemovePathSeparator(GxReplaceChar(m_WindowServices->GetDocumentsFolder(), u'\\', u'/'));
    const bool inDocuments = m_SystemConfig->m_SaveToMyDocuments;
    std::u16string folder;
    bool made = false;
    const int error = OpenSaveFolder(inDocuments ? documents : game, inDocuments, folder, made);
    if (!error) {
        if (made) {
            GxShowMessageBox(m_Title,
                             inDocuments ? u"マイドキュメントにセーブフォルダ[%s]を作成しました。"
                                         : u"インストールフォルダにセーブフォルダ[%s]を作成しました。",
                             folder);
        }
        return TakeSaveFolder(folder);
    }
    // Refused or not made: the saves go to the player's documents when the game folder's own one
    // was refused, else beside the game. Wherever it is, the message says so.
    const std::u16string refusedFolder = folder;
    const char16_t* why = WhyRefused(error);
    if (why) {
        GxPrintErrorLog(u"Error/GxCore ChooseSaveFolder refused the save folder: it is %s(%s)\n", why, refusedFolder);
    } else {
        GxPrintErrorLog(u"Error/GxCore ChooseSaveFolder cannot make the save folder(%s)\n", refusedFolder);
    }
    std::u16string instead;
    if (!inDocuments && !OpenSaveFolder(documents, true, folder, made)) {
        instead = folder;
    } else {
        // The game folder's top level is a root already: this cannot fail.
        GxFileAddOwnFolder(game);
        instead = game;
    }
    GxPrintErrorLog(u"Warning/GxCore ChooseSaveFolder the saves go to(%s)\n", instead);
    if (why) {
        GxShowMessageBox(m_Title,
                         u"セーブフォルダの作成に失敗しました。\n[%s]はリンクか、フォルダの外を指しているため使用できません。"
                         u"\nセーブデータは[%s]に保存します。",
                         refusedFolder, instead);
    } else {
        GxShowMessageBox(m_Title, u"セーブフォルダの作成に失敗しました。\nセーブデータは[%s]に保存します。", instead);
    }
    return TakeSaveFolder(instead);
}

bool GxCore::CreateMainWindow()
{
    GxWindowClassDesc cls;
    cls.className = m_Title;
    cls.classStyle = GxWindowClassStyle::HRedraw | GxWindowClassStyle::VRedraw;
    cls.procedure = &m_Procedure;
    cls.iconResource = 101;
    cls.cursor = GxSystemCursor::Arrow;
    cls.background = GxWindowBrush::Black;
    if (!m_WindowServices->RegisterWindowClass(cls)) return false;

    const int32_t pictureWidth = g_GxRequestScreenWidth;
    const int32_t pictureHeight = g_GxRequestScreenHeight;
    const bool windowed = GxCoreDeviceGetScreenMode() == 0;
    uint32_t style = GxWindowStyle::Popup;
    GxWindowPlacement place;
    if (windowed) {
        // Sizeable: the player may resize and maximise it, the picture scaled between bars.
        style |= GxWindowStyle::Caption | GxWindowStyle::SysMenu | GxWindowStyle::MinimizeBox |
                 GxWindowStyle::ThickFrame | GxWindowStyle::MaximizeBox;
        // The frame is known only once the window manager has framed the window: first the
        // size that fits without one, then again with it.
        place = GxPlaceMainWindow(m_WindowServices->GetWorkArea(), GxWindowRect{}, pictureWidth, pictureHeight);
    } else {
        const int32_t screenWidth = m_WindowServices->GetSystemMetrics(GxSystemMetric::CxScreen);
        const int32_t screenHeight = m_WindowServices->GetSystemMetrics(GxSystemMetric::CyScreen);
        place = GxWindowPlacement{std::max(0, screenWidth / 2 - pictureWidth / 2),
                                  std::max(0, screenHeight / 2 - pictureHeight / 2), pictureWidth, pictureHeight};
    }

    GxWindowCreateDesc desc;
    desc.className = m_Title;
    desc.caption = m_Title;
    desc.style = style;
    desc.x = place.x;
    desc.y = place.y;
    desc.width = place.width;
    desc.height = place.height;
    m_MainWindow = m_WindowServices->CreateWindow(desc);
    if (!m_MainWindow) return false;

    m_WindowServices->SetCursor(GxSystemCursor::Arrow);
    m_WindowServices->UpdateWindow(m_MainWindow);
    m_WindowServices->ShowWindow(m_MainWindow, GxShowCommand::Show);
    if (windowed) {
        const GxWindowRect frame = m_WindowServices->GetFrameExtents(m_MainWindow);
        const GxWindowPlacement framed =
            GxPlaceMainWindow(m_WindowServices->GetWorkArea(), frame, pictureWidth, pictureHeight);
        if (!(framed == place))
            m_WindowServices->SetWindowPos(m_MainWindow, framed.x, framed.y, framed.width, framed.height);
    }
    m_WindowCreated = true;
    return true;
}

void GxCore::Finalize()
{
    m_Initialized = false;

    StopThreads();
    ShutdownStage("GxTaskManage::EndSequence");
    if (m_TaskManage) m_TaskManage->EndSequence();

    // "userconf.dat", then "permanent.dat"; a failure is shown in a message box while the
    // window still holds the game's last picture.
    GxGetKeptDataWriter().WriteAtQuit(this);

    ReleaseAll();
}

void GxCore::StopThreads()
{
    ShutdownStage("GxThreadManage::Stop");
    if (m_ThreadManage) {
        m_ThreadManage->RequestStop();
        m_ThreadManage->WaitForThreads();
        m_ThreadManage->DispatchMessages();
    }
}

void GxCore::ReleaseAll()
{
    ShutdownStage("DeleteThreadManage");
    m_ThreadManage.reset();
    ShutdownStage("Clear");
    if (m_DeviceCreated) GxCoreDeviceClear(0x00000000u);
    ShutdownStage("DeleteTaskManage");
    m_TaskManage.reset();

    ShutdownStage("GxReleaseGlobalFonts");
    GxReleaseGlobalFonts();
    ShutdownStage("GxDestroyScriptHost");
    GxDestroyScriptHost();
    GxNcImageSetPool::ReleaseAll();
    GxNcEffectPool::ReleaseAll();
    ReleaseGlobalRenderTargets();
    g_GxBgmRestrainPercent = 100;

    ShutdownStage("DeleteGameObjects");
    DeleteOwnedObjects();
    m_Profile.reset();
    // What the motion factories still hold was never released by its owner: report all of it
    // before anything is freed, since freeing a leaked project gives back the image sets that
    // only it held, and those are leaks too.
    GxGetNcProjectFactory().ReportUnreleased();
    GxGetNcCrammedImageSetFactory().ReportUnreleased();
    GxGetNcProjectFactory().ReleaseAll();
    GxGetNcCrammedImageSetFactory().ReleaseAll();

    ShutdownStage("GxSound::Release");
    GxSound::Release();
    ShutdownStage("GxMovie::Release");
    GxMovie::Release();
    ShutdownStage("GxInput::Release");
    GxInput::Release();
    ShutdownStage("GxGraphics::Release");
    if (m_DeviceCreated) {
        GxCoreDeviceRelease();
        m_DeviceCreated = false;
    }
}

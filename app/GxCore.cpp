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
#include "game/GxSystemConfig.h"
#include "game/GxUserConfig.h"
#include "game/GxUserData.h"
#include "game/GxUserDataPerman.h"
#include "media/GxInput.h"
#include "media/GxMovie.h"
#include "media/GxSound.h"
#include "moa/GxMoaScriptHost.h"
#include "platform/window/GxSdlWindow.h"
#include "platform/window/GxWindowPlacement.h"
#include "platform/os/GxPosixFile.h"
#include "platform/os/GxPosixSafeWrite.h"
#include "platform/os/GxTermination.h"

#include <cerrno>

namespace {
std::u16string DefaultTitle() { return GxSystemConfigOrDefault(nullptr).m_AppTitle; }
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
    ChooseSaveFolder(currentDirectory);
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
        // The game cannot run (the reason has been shown): undo what start-up made, save nothing.
        StopThreads();
        ReleaseAll();
        return false;
    }

    m_Initialized = true;
    return true;
}

namespace {

// Why the save folder may not be used, or null: a link (a game folder may ship its save folder
// as one, to an outside folder), or a folder that resolves outside the folder it is joined to.
// Each file written there is then safe from links by its own open.
const char16_t* RefusedSaveFolder(const std::u16string& base, const std::u16string& folder)
{
    std::string native, baseNative;
    if (!GxPosixResolvePath(folder, native)) native = GxPathToNative(folder);
    if (GxPosixIsLink(native)) return u"a link";
    if (!GxPosixResolvePath(base, baseNative)) return nullptr;  // nothing there to lead out of
    const int why = GxPosixCheckFolderInside(baseNative, native);
    if (why == ELOOP) return u"a link";
    if (why == EXDEV) return u"outside its folder";
    return nullptr;
}

}  // namespace

void GxCore::ChooseSaveFolder(const std::u16string& currentDirectory)
{
    std::u16string base;
    const char16_t* notice;
    if (m_SystemConfig->m_SaveToMyDocuments) {
        base = m_WindowServices->GetDocumentsFolder();
        notice = u"マイドキュメントにセーブフォルダ[%s]を作成しました。";
    } else {
        base = GxRemovePathSeparator(currentDirectory);
        notice = u"インストールフォルダにセーブフォルダ[%s]を作成しました。";
    }
    std::u16string folder = GxCombinePath(base, m_SystemConfig->m_AppSaveDir);
    folder = GxRemovePathSeparator(GxReplaceChar(folder, u'\\', u'/'));
    base = GxRemovePathSeparator(GxReplaceChar(base, u'\\', u'/'));
    // Refused before anything is made there, and again once it is there (made by another
    // program meanwhile): everything would be written wherever it leads.
    const char16_t* refused = RefusedSaveFolder(base, folder);
    if (!refused && !GxIsDirectory(folder)) {
        // The documents folder itself may be missing on a fresh system: make the parents too.
        bool made = false;
        for (size_t at = 1; at <= folder.size(); ++at) {
            if (at != folder.size() && folder[at] != u'/') continue;
            std::u16string part = folder.substr(0, at);
            if (GxIsDirectory(part)) continue;
            made = m_WindowServices->CreateDirectory(part);
            if (!made) break;
        }
        if (made && !(refused = RefusedSaveFolder(base, folder))) {
            GxShowMessageBox(m_Title, notice, folder);
        } else if (!made) {
            GxPrintErrorLog(u"Error/GxCore ChooseSaveFolder cannot make the save folder(%s)\n", folder);
            GxShowMessageBox(m_Title, u"セーブフォルダの作成に失敗しました。");
            folder.clear();
        }
    } else if (!refused) {
        refused = RefusedSaveFolder(base, folder);
    }
    if (refused) {
        GxPrintErrorLog(u"Error/GxCore ChooseSaveFolder refused the save folder: it is %s(%s)\n", refused, folder);
        GxShowMessageBox(m_Title,
                         u"セーブフォルダの作成に失敗しました。\n[%s]はリンクか、フォルダの外を指しているため使用できません。",
                         folder);
        folder.clear();
    }
    // The engine's own absolute paths (saves, options, thumbnails) lie here: the file layer lets
    // them through where it refuses names of the game that lead out of its folder.
    if (!folder.empty()) GxFileAddOwnFolder(folder);
    m_SaveFolder = folder.empty() ? folder : folder + u"/";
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
    GxCoreTrace("GxTaskManage::EndSequence");
    if (m_TaskManage) m_TaskManage->EndSequence();

    // "userconf.dat", then "permanent.dat"; a failure is shown in a message box while the
    // window still holds the game's last picture.
    GxGetKeptDataWriter().WriteAtQuit(this);

    ReleaseAll();
}

void GxCore::StopThreads()
{
    GxCoreTrace("GxThreadManage::Stop");
    if (m_ThreadManage) {
        m_ThreadManage->RequestStop();
        m_ThreadManage->WaitForThreads();
        m_ThreadManage->DispatchMessages();
    }
}

void GxCore::ReleaseAll()
{
    GxCoreTrace("DeleteThreadManage");
    m_ThreadManage.reset();
    GxCoreTrace("Clear");
    if (m_DeviceCreated) GxCoreDeviceClear(0x00000000u);
    GxCoreTrace("DeleteTaskManage");
    m_TaskManage.reset();

    GxCoreTrace("GxReleaseGlobalFonts");
    GxReleaseGlobalFonts();
    GxCoreTrace("GxDestroyScriptHost");
    GxDestroyScriptHost();
    GxNcImageSetPool::ReleaseAll();
    GxNcEffectPool::ReleaseAll();
    ReleaseGlobalRenderTargets();
    g_GxBgmRestrainPercent = 100;

    GxCoreTrace("DeleteGameObjects");
    DeleteOwnedObjects();
    m_Profile.reset();
    // What the motion factories still hold was never released by its owner: report all of it
    // before anything is freed, since freeing a leaked project gives back the image sets that
    // only it held, and those are leaks too.
    GxGetNcProjectFactory().ReportUnreleased();
    GxGetNcCrammedImageSetFactory().ReportUnreleased();
    GxGetNcProjectFactory().ReleaseAll();
    GxGetNcCrammedImageSetFactory().ReleaseAll();

    GxCoreTrace("GxSound::Release");
    GxSound::Release();
    GxCoreTrace("GxMovie::Release");
    GxMovie::Release();
    GxCoreTrace("GxInput::Release");
    GxInput::Release();
    GxCoreTrace("GxGraphics::Release");
    if (m_DeviceCreated) {
        GxCoreDeviceRelease();
        m_DeviceCreated = false;
    }
}

// The application object as every subsystem reaches it (GxGetCore()): the managers, the window,
// the frame timer and render layers, and the game-wide objects that the program's wiring creates
// and owns. It is abstract and defined here, so that no subsystem names the class the wiring
// defines (GxCore, app/GxCore.h); what the wiring owns is reached through the getters it fills.
//
// The program runs from the game folder: every relative path is relative to the current
// directory at start-up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/GxDrawKey.h"
#include "core/GxFrameTimer.h"
#include "core/GxLog.h"
#include "platform/device/GxPresentRect.h"
#include "platform/window/GxWindowServices.h"
#include "task/GxRenderLayer.h"
#include "task/GxTaskListener.h"

class GxTaskManage;
class GxThreadManage;
class GxSystemConfig;
class GxUserConfig;
struct GxLayerSettings;
class GxLayerOptions;
struct GxUISettings;
struct GxUIOptions;
class GxUserData;
class GxUserDataPerman;

// The profile object: a section timer over the foundation's profiler.
class GxProfileEx : public GxProfiler
{
};

// The longest current-directory path (with its trailing "/") the program starts from.
constexpr int32_t kGxMaxInstallPathLength = 244;

class GxCoreServices
{
public:
    virtual ~GxCoreServices();
    GxCoreServices(const GxCoreServices&) = delete;
    GxCoreServices& operator=(const GxCoreServices&) = delete;

    // The game-wide objects, from start-up to shutdown (null before and after). A reader that may
    // run without them takes the defaults from GxSystemConfigOrDefault / GxUserConfigOrDefault.
    virtual GxSystemConfig* GetSystemConfig() const = 0;
    virtual GxUserConfig* GetUserConfig() const = 0;
    // The same two objects as the records that layers and widgets read (their base classes).
    virtual GxLayerSettings* GetLayerSettings() const = 0;
    virtual GxUISettings* GetUISettings() const = 0;
    virtual GxLayerOptions* GetLayerOptions() const = 0;
    virtual GxUIOptions* GetUIOptions() const = 0;
    virtual GxUserData* GetUserData() const = 0;
    virtual GxUserDataPerman* GetUserDataPerman() const = 0;

    // Asks the main loop to end (through the destroy message and the quit message it posts).
    void RequestQuit();
    // Asked by the start-up between its loads, before the main loop pumps any message: true once
    // the window's close waits (it stays in the queue, undispatched) or the program was asked to
    // end (SIGTERM, SIGINT). Nothing the player made can be lost yet, so start-up stops there.
    virtual bool IsStartAbandoned();
    // Whether the window's close waits in the queue (the window's events are read for it).
    bool IsCloseWaiting();
    // The cursor in logical screen coordinates.
    GxWindowPoint GetMousePos();

    void ClearRenderLayers();
    void DrawRenderLayers();
    // Whether this frame's drawing and present can be left out: its calls, recorded without
    // reaching the device (GxDrawRecording), are those of the last drawn frame and the device
    // vouches for the rest (GxDevice::RepeatShownFrame). Only asked for a while after a still
    // frame: while the picture keeps moving, a frame is drawn at once and keyed as it is drawn.
    // False when the frame is to be drawn (DrawRenderLayers); allowed false: drawn, and not
    // keyed.
    bool RepeatsLastFrame(bool allowed);
    // Check mode (the harness's GX_FRAME_CHECK): a frame that RepeatsLastFrame or the device
    // would leave undrawn is drawn and presented all the same, and CheckPresentedFrame, called
    // after every present, compares its picture with the last one shown: a difference is an
    // error line naming the frame and the tasks whose keys did not change.
    void SetFrameCheck(bool on) { m_FrameCheck = on; }
    bool IsFrameCheck() const { return m_FrameCheck; }
    void CheckPresentedFrame();
    // The frames whose picture differed from the one that would have stayed.
    uint32_t GetFrameCheckFailures() const { return m_FrameCheckFailures; }
    // The frames RepeatsLastFrame found equal to the last drawn one.
    uint32_t GetFramesRepeated() const { return m_FramesRepeated; }

    GxWindowServices* GetWindowServices() const { return m_WindowServices; }
    uintptr_t GetInstance() const { return m_Instance; }
    GxWindowHandle GetMainWindow() const { return m_MainWindow; }
    bool IsWindowCreated() const { return m_WindowCreated; }
    bool IsActive() const { return m_Active; }
    bool IsInitialized() const { return m_Initialized; }
    bool IsQuit() const { return m_Quit; }
    GxFrameTimer& GetFrameTimer() { return m_FrameTimer; }
    GxTaskManage* GetTaskManage() const { return m_TaskManage.get(); }
    GxThreadManage* GetThreadManage() const { return m_ThreadManage.get(); }
    GxRenderLayerBanks& GetRenderLayers() { return m_RenderLayers; }
    GxProfileEx* GetProfile() const { return m_Profile.get(); }
    const std::u16string& GetTitle() const { return m_Title; }
    // Absolute, ending in "/"; empty when no save folder could be made (then the current directory).
    const std::u16string& GetSaveFolder() const { return m_SaveFolder; }
    // Main-loop passes so far; the sound update runs on passes 0, 4, 8, ...
    uint32_t GetLoopCount() const { return m_LoopCount; }
    // Frames run so far.
    uint32_t GetFrameCount() const { return m_FramesRun; }

protected:
    // Draws the frame's render layers with their calls recorded into m_FrameKey; only: recorded
    // and not drawn. False when the frame cannot be keyed.
    bool RecordFrame(bool only);
    // The window services the core creates its window through; null takes GxGetWindowServices().
    explicit GxCoreServices(GxWindowServices* windowServices);

    // Where the picture lies in the main window's client area (GxPresentRect.h) and the factors
    // from there to the logical screen, read afresh for every message.
    struct ClientMapping
    {
        GxPresentRect picture;
        int32_t clientWidth = 0;
        int32_t clientHeight = 0;
        float sx = 1.0f;
        float sy = 1.0f;
    };
    ClientMapping GetClientMapping();

    GxWindowServices* m_WindowServices;
    uintptr_t m_Instance = 0;
    GxWindowHandle m_MainWindow = 0;
    bool m_WindowCreated = false;
    bool m_Active = false;
    bool m_Initialized = false;
    bool m_Quit = false;
    GxFrameTimer m_FrameTimer;
    std::unique_ptr<GxTaskManage> m_TaskManage;
    std::unique_ptr<GxThreadManage> m_ThreadManage;
    GxRenderLayerBanks m_RenderLayers;
    GxDrawKey m_FrameKey;
    GxDrawKey m_DrawnFrameKey;
    bool m_DrawnFrameKeyed = false;
    bool m_KeyThisFrame = false;  // the frame's drawing is recorded for its key
    // Frames left in which a frame is keyed before it is drawn: refilled by every still frame,
    // spent by every keying that found the frame changed.
    int32_t m_KeyFirstCredit = 0;
    uint32_t m_FramesRepeated = 0;
    bool m_FrameCheck = false;
    bool m_CheckKeyRepeated = false;      // this frame's key equalled the drawn one's
    uint64_t m_CheckElidedBefore = 0;     // the device's count before this frame's present
    std::vector<uint32_t> m_CheckShown;   // the picture last shown; empty: none known
    uint32_t m_CheckShownWidth = 0;
    uint32_t m_CheckShownHeight = 0;
    uint32_t m_FrameCheckFailures = 0;
    std::unique_ptr<GxProfileEx> m_Profile;
    std::u16string m_Title;
    std::u16string m_SaveFolder;
    uint32_t m_LoopCount = 0;
    uint32_t m_FramesRun = 0;
    bool m_StartAbandoned = false;
};

// The application object of the running program, or null.
GxCoreServices* GxGetCore();
void GxSetCore(GxCoreServices* core);

// A scene capture through the running core: the frame's render pass into render bank 1, drawn at
// once (the scene renderer of GxGlobalRenderTarget.h, which start-up installs).
void GxRenderSceneOfCore();

// Start-up globals: the cursor mode (read on every cursor-shape request of the window) and the
// requested client size of the main window.
extern int32_t g_GxCursorMode;
extern int32_t g_GxRequestScreenWidth;
extern int32_t g_GxRequestScreenHeight;

// Applies the cursor mode: 0 and 4 hide the cursor, 1 shows the arrow, 2 shows it in the window
// modes and hides it in full screen, 3 leaves it; false for any other mode.
bool GxApplyCursorMode();
// 0 none, 1 arrow, 2 cross, 3 move, 4 north-south, 5 west-east, 6 forbidden.
void GxSetCursorShape(int32_t shape);

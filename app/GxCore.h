// The application object: owns the managers and the game-wide objects, brings the program up in
// a fixed order, creates the main window, runs the main loop and tears everything down in a
// fixed order. Subsystems reach it as GxCoreServices (task/GxCoreServices.h), through
// GxGetCore(); this class is the program's wiring, which only the entry and the tests of the
// whole program name. Creation, start-up and shutdown order are in GxCore.cpp, the window
// procedure in GxWindowProc.cpp, the main loop in GxMainLoop.cpp.
#pragma once

#include <cstdint>
#include <memory>

#include "game/GxSystemConfig.h"
#include "game/GxUserConfig.h"
#include "game/GxUserData.h"
#include "game/GxUserDataPerman.h"
#include "task/GxCoreServices.h"

class GxHarness;
class GxCore;

// The main window's procedure as the window services call it: a stub that hands every message to
// GxCore::WindowProc (both in GxWindowProc.cpp).
class GxCoreWindowProcedure : public GxWindowProcedure
{
public:
    explicit GxCoreWindowProcedure(GxCore* core) : m_Core(core) {}
    GxLResult WindowProc(GxWindowHandle window, uint32_t message, GxWParam wParam, GxLParam lParam) override;

private:
    GxCore* m_Core;
};

class GxCore final : public GxCoreServices
{
public:
    // The window services the core creates its window through; null takes GxGetWindowServices().
    explicit GxCore(GxWindowServices* windowServices = nullptr);
    ~GxCore() override;

    // False means that the program must not run; the reason has been shown in a message box,
    // or the program was asked to end (SIGTERM, SIGINT) before it had started.
    bool Initialize(uintptr_t instance = 0);
    // Initialize returned false because the program was asked to end, not for a failure.
    bool IsStartCancelled() const { return m_StartCancelled; }
    // The main loop; returns false when the quit flag ends it.
    bool Run();
    // Shutdown; only after a successful Initialize.
    void Finalize();
    bool CreateMainWindow();

    // The main window's procedure.
    GxLResult WindowProc(GxWindowHandle window, uint32_t message, GxWParam wParam, GxLParam lParam);

    // The test and CI harness asked at every main-loop pass (none in a normal run).
    void SetHarness(GxHarness* harness) { m_Harness = harness; }
    bool IsStartAbandoned() override;

    GxSystemConfig* GetSystemConfig() const override { return m_SystemConfig.get(); }
    GxUserConfig* GetUserConfig() const override { return m_UserConfig.get(); }
    GxLayerSettings* GetLayerSettings() const override { return m_SystemConfig.get(); }
    GxUISettings* GetUISettings() const override { return m_SystemConfig.get(); }
    GxLayerOptions* GetLayerOptions() const override { return m_UserConfig.get(); }
    GxUIOptions* GetUIOptions() const override { return m_UserConfig.get(); }
    GxUserData* GetUserData() const override { return m_UserData.get(); }
    GxUserDataPerman* GetUserDataPerman() const override { return m_UserDataPerman.get(); }

private:
    bool ChooseSaveFolder(const std::u16string& currentDirectory);
    bool TakeSaveFolder(const std::u16string& folder);
    int OpenSaveFolder(const std::u16string& base, bool inDocuments, std::u16string& folder, bool& made);
    void ToggleScreenMode();
    GxMousePoint ScalePoint(GxLParam lParam);
    // Whether a client point of a mouse message lies in a bar beside the picture.
    bool InBar(GxLParam lParam);
    void DeleteOwnedObjects();
    // The two halves of shutdown around the saves: the thread manager stopped and drained, then
    // everything released (also after a start-up that made things and then failed).
    void StopThreads();
    void ReleaseAll();

    GxCoreWindowProcedure m_Procedure;
    bool m_StartCancelled = false;
    bool m_TerminationSeen = false;  // the main loop has asked to quit for a termination request
    int32_t m_HasMenu = 0;
    std::unique_ptr<GxSystemConfig> m_SystemConfig;
    std::unique_ptr<GxUserConfig> m_UserConfig;
    std::unique_ptr<GxUserData> m_UserData;
    std::unique_ptr<GxUserDataPerman> m_UserDataPerman;
    bool m_DeviceCreated = false;
    GxHarness* m_Harness = nullptr;
    bool m_StartInputSent = false;  // the harness's frame-0 input has gone out
};

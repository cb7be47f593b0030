// The graphics state over a recording adapter for the present, surface and factory suites: a
// created GxGraphics, its recording device, a nap counter in place of real sleeps, and the
// window services the screen modes style.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "graphics/GxD3DResource.h"
#include "graphics/GxGraphics.h"
#include "graphics/GxGraphicsSettings.h"
#include "graphics_test_support.h"
#include "platform/device/GxDeviceCore.h"
#include "platform/recording/GxDeviceRecording.h"

namespace gxtest {

// Records what the screen modes do to the main window.
class StyleRecorder : public GxWindowServices
{
public:
    // One recorded SetWindowPos call; the defaulted equality lets a test compare recorded
    // positions with expected ones directly.
    struct Pos
    {
        int32_t x, y, w, h;
        bool operator==(const Pos&) const = default;
    };
    // Every style passed to SetWindowStyle in call order, including styles the recorder refused.
    std::vector<uint32_t> styles;
    std::vector<Pos> positions;
    // A window system that never makes the window full screen (an X server without a window
    // manager).
    bool refuseFullScreen = false;
    // Returned by GetWorkArea; its 1050 against the CyScreen metric of 1080 leaves 30 rows of the
    // 1920x1080 screen outside the work area.
    GxWindowRect workArea{0, 0, 1920, 1050};
    // Returned by GetFrameExtents for any handle; its 23 equals the CyCaption metric below, so
    // both sources agree on that size.
    GxWindowRect frame{1, 23, 1, 1};

    // The style is recorded before the answer is chosen, so refused requests appear in styles too;
    // with refuseFullScreen set, only a style carrying the Caption bit succeeds, and any other
    // style returns false.
    bool SetWindowStyle(GxWindowHandle, uint32_t style) override
    {
        styles.push_back(style);
        return !refuseFullScreen || (style & GxWindowStyle::Caption) != 0;
    }
    void SetWindowPos(GxWindowHandle, int32_t x, int32_t y, int32_t w, int32_t h) override
    {
        positions.push_back(Pos{x, y, w, h});
    }
    // A window system that puts the window back as it was before full screen.
    bool restores = false;
    // Counts only successful restores: restores converts to 1 or 0, so calls made while restores
    // is false leave the count unchanged.
    int restored = 0;
    bool RestoreWindowPlacement(GxWindowHandle) override
    {
        restored += restores;
        return restores;
    }
    // Fixed metrics of a 1920x1080 screen with a 23-row caption; each edge, fixed-frame and border
    // metric gives both axes the same value, and any other index reads 0.
    int32_t GetSystemMetrics(int32_t index) override
    {
        switch (index) {
        case GxSystemMetric::CxScreen: return 1920;
        case GxSystemMetric::CyScreen: return 1080;
        case GxSystemMetric::CyCaption: return 23;
        case GxSystemMetric::CxEdge: case GxSystemMetric::CyEdge: return 2;
        case GxSystemMetric::CxFixedFrame: case GxSystemMetric::CyFixedFrame: return 3;
        case GxSystemMetric::CxBorder: case GxSystemMetric::CyBorder: return 1;
        default: return 0;
        }
    }

    // The remaining services are inert: registration and directory creation report success,
    // CreateWindow and GetCapture give handle 0, queries return empty values and ScreenToClient
    // hands the point back unchanged.
    bool RegisterWindowClass(const GxWindowClassDesc&) override { return true; }
    GxWindowHandle CreateWindow(const GxWindowCreateDesc&) override { return 0; }
    bool FindWindowByClass(const std::u16string&) override { return false; }
    void ShowWindow(GxWindowHandle, int32_t) override {}
    void UpdateWindow(GxWindowHandle) override {}
    void SetWindowText(GxWindowHandle, const std::u16string&) override {}
    GxWindowRect GetClientRect(GxWindowHandle) override { return {}; }
    // A desktop with a panel below and a frame with a title bar.
    GxWindowRect GetWorkArea() override { return workArea; }
    GxWindowRect GetFrameExtents(GxWindowHandle) override { return frame; }
    void InvalidateWindow(GxWindowHandle) override {}
    void ValidateRect(GxWindowHandle) override {}
    void PaintText(GxWindowHandle, const std::u16string&) override {}
    void SetCursor(GxSystemCursor) override {}
    GxWindowPoint GetCursorPos() override { return {}; }
    GxWindowPoint ScreenToClient(GxWindowHandle, GxWindowPoint p) override { return p; }
    void SetCapture(GxWindowHandle) override {}
    void ReleaseCapture() override {}
    GxWindowHandle GetCapture() override { return 0; }
    bool PeekMessage() override { return false; }
    bool GetMessage(GxWindowMessageRecord&) override { return false; }
    void TranslateMessage(const GxWindowMessageRecord&) override {}
    GxLResult DispatchMessage(const GxWindowMessageRecord&) override { return 0; }
    GxLResult DefWindowProc(GxWindowHandle, uint32_t, GxWParam, GxLParam) override { return 0; }
    void PostMessage(GxWindowHandle, uint32_t, GxWParam, GxLParam) override {}
    GxLResult SendMessage(GxWindowHandle, uint32_t, GxWParam, GxLParam) override { return 0; }
    void PostQuitMessage(int32_t) override {}
    void ShowMessageBox(const std::u16string&, const std::u16string&) override {}
    std::u16string GetCurrentDirectory() override { return u"/"; }
    std::u16string GetDocumentsFolder() override { return u"/"; }
    bool CreateDirectory(const std::u16string&) override { return true; }
};

// A function-local static shared by every fixture instance; SetUp zeroes it, so each test counts
// only its own naps.
inline int& Naps()
{
    static int naps = 0;
    return naps;
}
// Installed as the graphics sleep function: instead of sleeping, it records a test failure for any
// nap other than 10 ms and then counts the nap either way.
inline void CountNap(uint32_t milliseconds)
{
    EXPECT_EQ(milliseconds, 10u);
    ++Naps();
}

// Call order: SetUp resets settings and the adapter, a test calls Create, then TearDown releases
// the graphics and clears every hook installed here, so the static GxGraphics state does not reach
// the next test.
class RecordingGraphics : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GxGetGraphicsSettings().SetStartupValues();
        adapter = GxDefaultRecordingAdapter();
        // The adapter is given the fixture's presentFailure, which starts as GX_OK.
        adapter.presentFailure = presentFailure;
        GxGraphics::SetSleepFunction(&CountNap);
        Naps() = 0;
    }
    void TearDown() override
    {
        // The graphics are released while the factory, sleep function and main window are still
        // set; only then are those hooks cleared and the settings put back to startup values.
        GxGraphics::Release();
        GxGraphics::SetDirect3DFactory(nullptr);
        GxGraphics::SetSleepFunction(nullptr);
        GxGraphics::SetMainWindow(nullptr, 0);
        GxGetGraphicsSettings().SetStartupValues();
    }

    bool Create()
    {
        // The lambda captures this and reads adapter only when the factory is called, so changes a
        // test makes to adapter before Create reach the device; the factory's argument is ignored.
        GxGraphics::SetDirect3DFactory([this](void*) { return GxCreateRecordingDirect3D(adapter); });
        bool ok = GxGraphics::Create(nullptr, nullptr, nullptr, nullptr);
        // Clearing the recorder after a successful Create drops the calls Create itself made, so
        // Count sees only what the test does afterwards.
        if (ok) Recorder().Clear();
        return ok;
    }

    GxDevice* Device() { return GxGraphics::GetDevice(); }
    GxDeviceRecorder& Recorder() { return Device()->Recorder(); }
    size_t Count(GxDeviceOp op) { return Recorder().Count(op); }
    GxPixelImage Presented()
    {
        GxPixelImage image;
        // A failed read records a test failure but still returns the image object as it stands.
        EXPECT_EQ(Device()->ReadPresented(&image), GX_OK);
        return image;
    }
    GxDeviceSurface* CurrentTarget()
    {
        GxDeviceSurface* s = nullptr;
        Device()->GetRenderTarget(0, &s);
        // Releasing at once leaves a pointer that stays valid only while the device keeps its own
        // reference, so callers compare it and never release it.
        if (s) s->Release();  // the device still holds one
        return s;
    }
    GxDeviceSurface* CurrentDepth()
    {
        GxDeviceSurface* s = nullptr;
        Device()->GetDepthStencilSurface(&s);
        if (s) s->Release();
        return s;
    }
    GxViewport DeviceViewport()
    {
        GxViewport v;
        Device()->GetViewport(&v);
        return v;
    }
    GxRectL Viewport()
    {
        GxRectL r;
        GxGraphics::GetViewport(&r);
        return r;
    }
    std::vector<std::u16string> ErrorLines() { return Lines(logs.Error()); }
    // Counts exact whole-line matches and re-reads the error log on every call; a line that merely
    // contains the text does not count.
    size_t ErrorCount(const std::u16string& line)
    {
        size_t n = 0;
        for (const auto& l : ErrorLines()) n += l == line ? 1 : 0;
        return n;
    }

    // Declared first, so its constructor redirects the logs and captures message boxes before
    // adapter and presentFailure are built.
    LogFolder logs;
    GxRecordingAdapter adapter;
    std::shared_ptr<GxResult> presentFailure = std::make_shared<GxResult>(GX_OK);
};

}  // namespace gxtest

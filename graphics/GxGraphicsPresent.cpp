// GxGraphics once the device exists: presenting and the lost device, resets and screen-mode
// changes, the current swap chain, the render-target stacks, scenes, clearing, the viewport and
// the state caches.
#include <algorithm>
#include <chrono>
#include <thread>

#include "core/GxLog.h"
#include "graphics/GxD3DResource.h"
#include "graphics/GxDrawRecording.h"
#include "graphics/GxGraphics.h"
#include "graphics/GxGraphicsSettings.h"
#include "graphics/GxSwapChain.h"
#include "graphics/GxTexture.h"
#include "platform/window/GxWindowPlacement.h"

namespace {

// The default nap, which blocks the calling thread for the given number of milliseconds.
void RealSleep(uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// The pointer lives in a function-local static, so it is set on first use. SetSleepFunction writes
// through this reference, and Present calls through it while the device is lost.
GxGraphics::SleepFunction& Sleeper()
{
    static GxGraphics::SleepFunction sleep = &RealSleep;
    return sleep;
}

// The window that SetWindowStyle styles. Both fields stay empty until SetMainWindow is called, and
// while either is empty SetWindowStyle returns true without touching anything.
struct MainWindow
{
    GxWindowServices* services = nullptr;
    GxWindowHandle window = 0;
};

MainWindow& TheMainWindow()
{
    static MainWindow w;
    return w;
}

// A rectangle of four zeros stands for the whole target. PushRenderTarget leaves an entry that way
// when it is given no rectangle, and SetRenderTarget then uses the target's full size for the
// viewport.
bool IsAllZero(const GxRenderTargetEntry& e) { return e.left == 0 && e.top == 0 && e.right == 0 && e.bottom == 0; }

}  // namespace

// A null function brings back the real nap, so Present never calls through a null pointer.
void GxGraphics::SetSleepFunction(SleepFunction sleep) { Sleeper() = sleep ? sleep : &RealSleep; }

// Both fields are replaced together. Passing no services or no window turns window styling off.
void GxGraphics::SetMainWindow(GxWindowServices* services, GxWindowHandle window)
{
    TheMainWindow() = MainWindow{services, window};
}

// The default chain is a single static object, made on the first call and kept until exit.
// SetSwapChain falls back to it when it is given no chain.
GxSwapChain* GxGraphics::GetDefaultSwapChain()
{
    static GxSwapChain chain;
    return &chain;
}

// ---- Present and reset ---------------------------------------------------------------------------

bool GxGraphics::Present(const GxRectL* source, const GxRectL* dest, void* destWindow)
{
    GxGraphicsState& s = State();
    if (!s.device) return false;
    // Presenting inside an open scene is refused outright. A pushed render target, by contrast, is
    // only logged, and the present still goes ahead.
    if (s.sceneCount != 0) {
        GxPrintErrorLog(u"BeginScene～EndSceneが完了していないのにPresentが呼ばれました\n");
        return false;
    }
    if (!s.renderTargetStacks.empty() && !s.renderTargetStacks[0].empty())
        GxPrintErrorLog(u"RenderTarget Stack is't empty\n");
    // There is no device chain when no chain is current or the current chain holds none. In that
    // case the device itself presents.
    GxDeviceSwapChain* chain = s.currentSwapChain ? s.currentSwapChain->GetD3DSwapChain() : nullptr;
    // A chain that a failed reset left empty presents through the device, which reports the loss.
    GxResult r = chain ? chain->Present(source, dest, destWindow, 0) : s.device->Present(source, dest, destWindow, nullptr);
    if (r == GXERR_DRIVERINTERNALERROR) {
        // The device cannot be used any more; the application core ends the program in order.
        GxPrintErrorLog(u"PresentでD3DERR_DRIVERINTERNALERRORが発生しました\n");
        s.driverInternalError = true;
        return false;
    }
    // On loss, the cooperative level decides what happens. While the device is still lost, Present
    // naps for 10 ms and returns true, so the caller keeps looping frame by frame. Once the device
    // can be reset, Present resets it in the current mode. Either way the result is true.
    if (r == GXERR_DEVICELOST) {
        GxResult level = s.device->TestCooperativeLevel();
        if (level == GXERR_DEVICELOST) {
            Sleeper()(10);
            return true;
        }
        // The new and old modes are both the current mode, because a loss does not change the
        // mode. Reset's own result is not passed on.
        if (level == GXERR_DEVICENOTRESET) Reset(false, s.screenMode, s.screenMode);
        return true;
    }
    return true;
}

void GxGraphics::ForceFrame()
{
    // Without a device nothing is forced.
    if (GxDevice* device = State().device) device->ForceFrame();
}

bool GxGraphics::RepeatShownFrame()
{
    GxGraphicsState& s = State();
    // Repeating the frame is refused while a scene is open or any stack holds a pushed target.
    // Only then does the device decide.
    if (!s.device || s.sceneCount != 0) return false;
    for (const auto& stack : s.renderTargetStacks)
        if (!stack.empty()) return false;
    return s.device->RepeatShownFrame();
}

bool GxGraphics::Reset(bool force, int32_t newMode, int32_t oldMode)
{
    GxGraphicsState& s = State();
    if (!s.device) return false;
    // When not forced, a device that reports itself fine is left alone, and no resource is
    // touched. ChangeScreenMode always forces the reset.
    if (!force && s.device->TestCooperativeLevel() == GX_OK) return true;
    // The order matters. Resources drop their default-pool objects and the listener and callback
    // hear of the reset before the device is reset. After it, the resources are remade, targets
    // and cached states are sent again, and the after-reset listener and callback are told.
    GxGetD3DResourceManage().OnLostDevice();
    if (s.resetListener) s.resetListener->OnBeforeReset(newMode, oldMode);
    if (s.beforeReset) s.beforeReset(newMode, oldMode);
    // The parameters come from s.screenMode, not from newMode. ChangeScreenMode therefore stores
    // the new mode before calling. A local copy is what gets handed to the device.
    GxPresentParameters params = GetPresentParameters(s.screenMode);
    bool ok = GxSucceeded(s.device->Reset(&params));
    // A failed reset still runs every later step. The returned value is the only sign of the
    // failure.
    if (!ok) GxPrintErrorLog(u"Resetでデバイスの復帰に失敗しました\n");
    GxGetD3DResourceManage().OnResetDevice();
    ReapplyRenderTargets();
    ReapplyStateCache();
    if (s.resetListener) s.resetListener->OnAfterReset(newMode, oldMode);
    if (s.afterReset) s.afterReset(newMode, oldMode);
    return ok;
}

bool GxGraphics::ChangeScreenMode(int32_t mode)
{
    GxGraphicsState& s = State();
    // A mode outside the table, or one never filled, has all-zero parameters, so a zero
    // back-buffer height marks it as unusable. For example, SCRMODE_FULL640X480 (5) is refused
    // here, and nothing changes.
    if (GetPresentParameters(mode).BackBufferHeight == 0) return false;
    const int32_t old = s.screenMode;
    // The mode is stored first because Reset reads the present parameters of s.screenMode.
    s.screenMode = mode;
    if (!Reset(true, mode, old)) {
        // The device goes back to the mode the window still has, so that mode, window and the
        // player's option keep agreeing.
        s.screenMode = old;
        // The device goes back to the old mode. The result of this second reset is ignored, and
        // the change still reports false.
        Reset(true, old, mode);
        return false;
    }
    // The window's style follows the Windowed flag of the new mode's present parameters.
    if (!SetWindowStyle(GetPresentParameters(s.screenMode).Windowed != 0)) {
        // The display keeps its mode here, so full screen is the window system's to give; where
        // it does not give it (no window manager, or one without full screen), the program goes
        // on in its window.
        GxPrintDeviceLog(u"Warning/GxGraphics ChangeScreenMode The window system did not make the window full "
                         u"screen(%s): it stays in its window\n",
                         GetScreenModeName(mode));
        // Mode, device and window style are all put back to the old mode, in that order.
        s.screenMode = old;
        Reset(true, old, mode);
        SetWindowStyle(GetPresentParameters(old).Windowed != 0);
        return false;
    }
    return true;
}

bool GxGraphics::SetWindowStyle(bool windowed)
{
    const MainWindow& main = TheMainWindow();
    GxWindowServices* ws = main.services;
    // With no services or no window there is nothing to style, and this counts as success.
    if (!ws || !main.window) return true;
    constexpr uint32_t kVisible = 0x10000000u;
    const GxGraphicsSettings& set = GxGetGraphicsSettings();
    // Both the full-screen size and the placed size come from the logical screen size in the
    // graphics settings.
    const int32_t width = static_cast<int32_t>(set.logicalScreenWidth);
    const int32_t height = static_cast<int32_t>(set.logicalScreenHeight);
    if (!windowed) {
        // Full screen gets kVisible only, without the caption and menu bits of the windowed style.
        // Only a refused style returns false. The window is then moved to the origin at the
        // logical size, and that move's result is not checked.
        if (!ws->SetWindowStyle(main.window, kVisible)) return false;
        ws->SetWindowPos(main.window, 0, 0, width, height);
        return true;
    }
    // The windowed style's result is not checked, so the windowed path always returns true.
    ws->SetWindowStyle(main.window,
                       kVisible | GxWindowStyle::Caption | GxWindowStyle::SysMenu | GxWindowStyle::MinimizeBox);
    // Back in a window: as it was before full screen (maximised, or at its size and place);
    // one that never was a window is placed as the window first opens, at the largest size of
    // the picture's shape that fits the usable desktop with its frame, centred.
    if (ws->RestoreWindowPlacement(main.window)) return true;
    // GxPlaceMainWindow works out the position and size from the work area, the window's frame
    // extents and the logical size.
    const GxWindowPlacement place =
        GxPlaceMainWindow(ws->GetWorkArea(), ws->GetFrameExtents(main.window), width, height);
    ws->SetWindowPos(main.window, place.x, place.y, place.width, place.height);
    return true;
}

// ---- Swap chain and render targets ------------------------------------------------------------------

bool GxGraphics::SetSwapChain(GxSwapChain* swapChain, const GxRectL* viewport)
{
    // While drawing is being recorded, the call is refused before any state changes.
    if (GxDrawRecording::Refuse()) return false;
    GxGraphicsState& s = State();
    s.currentSwapChain = swapChain ? swapChain : GetDefaultSwapChain();
    // Every stack is emptied without popping, so targets pushed under the earlier chain are
    // dropped.
    for (auto& stack : s.renderTargetStacks) stack.clear();
    GxDeviceSwapChain* chain = s.currentSwapChain->GetD3DSwapChain();
    GxDeviceSurface* back = nullptr;
    // The failure test stops at the first missing or failed step. The back buffer is released on
    // every exit.
    if (!s.device || !chain || GxFailed(chain->GetBackBuffer(0, &back)) || !back ||
        GxFailed(s.device->SetRenderTarget(0, back))) {
        GxSafeRelease(back);
        GxPrintErrorLog(u"SetSwapChain/Can't set BackBuffer\n");
        return false;
    }
    // The viewport is set before the back buffer is released. With no viewport given, the chain's
    // client rectangle is used.
    SetViewport(viewport ? viewport : &s.currentSwapChain->GetClientRect());
    GxSafeRelease(back);
    // A failure here comes after the render target and viewport have already moved to the new
    // chain.
    if (GxFailed(s.device->SetDepthStencilSurface(s.currentSwapChain->GetDepthStencilSurface()))) {
        GxPrintErrorLog(u"SetSwapChain/Can't set DepthStencil\n");
        return false;
    }
    return true;
}

// The target is chosen in one of three ways. If the entry yields a target object, that object
// binds itself. If not, any index but 0 is unbound. Index 0 falls back to the back buffer of the
// current chain.
bool GxGraphics::SetRenderTarget(uint32_t index, const GxRenderTargetEntry* entry)
{
    if (GxDrawRecording::Refuse()) return false;
    GxGraphicsState& s = State();
    if (!s.device) return false;
    if (GxSurfaceBase* target = GxGetRenderTargetObject(entry)) {
        if (!target->SetRenderTarget(index)) {
            GxPrintErrorLog(u"SetRenderTarget/Can't set RenderTarget %d\n", index);
            return false;
        }
        // Only target 0 moves the viewport. For example, an all-zero entry on a 256×128 target
        // gives the viewport {0, 0, 256, 128}.
        if (index == 0) {
            GxRectL r = IsAllZero(*entry) ? GxRectL{0, 0, static_cast<int32_t>(target->GetWidth()),
                                                    static_cast<int32_t>(target->GetHeight())}
                                          : GxRectL{entry->left, entry->top, entry->right, entry->bottom};
            SetViewport(&r);
        }
        return true;
    }
    if (index != 0) {
        if (GxFailed(s.device->SetRenderTarget(index, nullptr))) {
            GxPrintErrorLog(u"SetRenderTarget/Can't set NULL Buffer %d\n", index);
            return false;
        }
        return true;
    }
    GxSwapChain* sc = s.currentSwapChain;
    GxDeviceSwapChain* chain = sc ? sc->GetD3DSwapChain() : nullptr;
    GxDeviceSurface* back = nullptr;
    if (!chain || GxFailed(chain->GetBackBuffer(0, &back)) || !back || GxFailed(s.device->SetRenderTarget(0, back))) {
        GxSafeRelease(back);
        GxPrintErrorLog(u"GxGraphics::SetRenderTarget/Can't set Default BackBuffer\n");
        return false;
    }
    GxSafeRelease(back);
    // The default viewport is the chain's size less its margins. For example, an 800×600 chain
    // with margins {10, 20, 10, 20} gives {10, 20, 790, 580}.
    const GxRectL& m = sc->GetMargins();
    GxRectL r{m.left, m.top, static_cast<int32_t>(sc->GetWidth()) - m.right,
              static_cast<int32_t>(sc->GetHeight()) - m.bottom};
    SetViewport(&r);
    return true;
}

// The entry's depth stencil is used if it yields one. Otherwise the current chain's surface is
// used, or none when no chain is current.
bool GxGraphics::SetDepthStencil(const GxRenderTargetEntry* entry)
{
    if (GxDrawRecording::Refuse()) return false;
    GxGraphicsState& s = State();
    if (!s.device) return false;
    if (GxDeviceSurface* surface = GxGetDepthStencilSurface(entry)) {
        if (GxFailed(s.device->SetDepthStencilSurface(surface))) {
            GxPrintErrorLog(u"SetRenderTarget/Can't set RenderTarget\n");
            return false;
        }
        return true;
    }
    GxDeviceSurface* fallback = s.currentSwapChain ? s.currentSwapChain->GetDepthStencilSurface() : nullptr;
    if (GxFailed(s.device->SetDepthStencilSurface(fallback))) {
        GxPrintErrorLog(u"SetDepthStencil/Can't set Default DepthStencil\n");
        return false;
    }
    return true;
}

bool GxGraphics::PushRenderTarget(uint32_t index, GxSurfaceBase* target, GxSurfaceBase* depthStencil,
                                  const GxRectL* rect)
{
    // What the frame then draws from was drawn in it: no key stands for that.
    if (GxDrawRecording::Refuse()) return false;
    GxGraphicsState& s = State();
    // The index must be below the number of stacks. Stacks are never added here.
    if (index >= s.renderTargetStacks.size()) return false;
    GxRenderTargetEntry e;
    e.target = target;
    e.depthStencil = depthStencil;
    // A null rectangle keeps the entry's zeros, which means the whole target.
    if (rect) {
        e.left = rect->left;
        e.top = rect->top;
        e.right = rect->right;
        e.bottom = rect->bottom;
    }
    s.renderTargetStacks[index].push_back(e);
    const GxRenderTargetEntry& top = s.renderTargetStacks[index].back();
    // Both steps always run, and either failing gives false. The entry stays pushed even when
    // binding it failed.
    bool target_ok = SetRenderTarget(index, &top);
    bool depth_ok = SetDepthStencil(&top);
    return target_ok && depth_ok;
}

bool GxGraphics::PopRenderTarget(uint32_t index)
{
    if (GxDrawRecording::Refuse()) return false;
    GxGraphicsState& s = State();
    if (index >= s.renderTargetStacks.size()) return false;
    auto& stack = s.renderTargetStacks[index];
    // Popping an empty stack is not an error. It simply applies the default again.
    if (!stack.empty()) stack.pop_back();
    // An empty stack gives a null entry, which selects the default back buffer and the chain's
    // depth stencil.
    const GxRenderTargetEntry* top = stack.empty() ? nullptr : &stack.back();
    bool target_ok = SetRenderTarget(index, top);
    bool depth_ok = SetDepthStencil(top);
    return target_ok && depth_ok;
}

void GxGraphics::ReapplyRenderTargets()
{
    GxGraphicsState& s = State();
    for (size_t i = 0; i < s.renderTargetStacks.size(); ++i) {
        const auto& stack = s.renderTargetStacks[i];
        const GxRenderTargetEntry* top = stack.empty() ? nullptr : &stack.back();
        SetRenderTarget(static_cast<uint32_t>(i), top);
        // The depth stencil is applied again only with stack 0. Every result is ignored.
        if (i == 0) SetDepthStencil(top);
    }
}

size_t GxGraphics::GetRenderTargetDepth(uint32_t index)
{
    const GxGraphicsState& s = State();
    // An index outside the stacks reads as depth 0.
    return index < s.renderTargetStacks.size() ? s.renderTargetStacks[index].size() : 0;
}

// ---- Scenes, clearing, viewport -------------------------------------------------------------------------

bool GxGraphics::BeginScene()
{
    const GxRecordedCall call(GxRecordedOp::BeginScene);
    // When the recorded call says to skip, the call reports success without touching the device or
    // the scene counter.
    if (call.Skip()) return true;
    GxGraphicsState& s = State();
    if (!s.device) return false;
    // Only the 0→1 step opens a device scene. For example, Begin, Begin, End, End makes exactly
    // one device BeginScene and one device EndScene.
    if (s.sceneCount++ != 0) return true;
    return GxSucceeded(s.device->BeginScene());
}

bool GxGraphics::EndScene()
{
    const GxRecordedCall call(GxRecordedOp::EndScene);
    if (call.Skip()) return true;
    GxGraphicsState& s = State();
    if (!s.device) return false;
    // An EndScene without its BeginScene would leave the counter below zero and every later
    // scene unbalanced.
    if (s.sceneCount == 0) return false;
    // Only the 1→0 step closes the device scene.
    if (--s.sceneCount != 0) return true;
    return GxSucceeded(s.device->EndScene());
}

bool GxGraphics::Clear(uint32_t flags, GxColor color, float z, uint32_t stencil, const GxRectL* rect)
{
    const GxRecordedCall call(GxRecordedOp::Clear, flags, color, z, stencil, rect);
    if (call.Skip()) return true;
    GxGraphicsState& s = State();
    if (!s.device) return false;
    // A rectangle is passed as a count of one. A null rectangle gives a count of zero, which
    // clears the whole target.
    return GxSucceeded(s.device->Clear(rect ? 1 : 0, rect, flags, color, z, stencil));
}

void GxGraphics::SetViewport(const GxRectL* rect)
{
    const GxRecordedCall call(GxRecordedOp::Viewport, rect);
    if (call.Skip()) return;
    GxGraphicsState& s = State();
    GxRectL r;
    if (rect) {
        r = *rect;
    } else {
        // With no rectangle, the viewport is the full back buffer of the current mode.
        const GxPresentParameters& p = GetPresentParameters(s.screenMode);
        r = GxRectL{0, 0, static_cast<int32_t>(p.BackBufferWidth), static_cast<int32_t>(p.BackBufferHeight)};
    }
    // Negative or inverted edges would wrap to huge unsigned sizes.
    const int32_t left = std::max(0, r.left), top = std::max(0, r.top);
    s.viewport.X = static_cast<uint32_t>(left);
    s.viewport.Y = static_cast<uint32_t>(top);
    s.viewport.Width = static_cast<uint32_t>(std::max(0, r.right - left));
    s.viewport.Height = static_cast<uint32_t>(std::max(0, r.bottom - top));
    s.viewport.MinZ = 0.0f;
    s.viewport.MaxZ = 1.0f;
    // The viewport is stored even without a device, so GetViewport still returns it.
    if (s.device) s.device->SetViewport(&s.viewport);
}

void GxGraphics::GetViewport(GxRectL* rect)
{
    if (!rect) return;
    const GxViewport& v = State().viewport;
    *rect = GxRectL{static_cast<int32_t>(v.X), static_cast<int32_t>(v.Y), static_cast<int32_t>(v.X + v.Width),
                    static_cast<int32_t>(v.Y + v.Height)};
}

// ---- State caches --------------------------------------------------------------------------------

bool GxGraphics::SetRenderState(GxRenderStateType state, uint32_t value)
{
    const GxRecordedCall call(GxRecordedOp::RenderState, state, value);
    if (call.Skip()) return true;
    GxGraphicsState& s = State();
    // Without a device, or for a state index outside the cache, the call returns false, and no
    // device call is made.
    if (!s.device || state >= GX_RENDERSTATE_COUNT) return false;
    GxStateCacheEntry& e = s.renderStates[state];
    // The cache is written before the device call, so it holds the value even when that call
    // fails.
    if (e.valid && e.value == value) return true;
    e.value = value;
    e.valid = true;
    return GxSucceeded(s.device->SetRenderState(state, value));
}

bool GxGraphics::SetTextureStageState(uint32_t stage, GxTextureStageStateType type, uint32_t value)
{
    const GxRecordedCall call(GxRecordedOp::TextureStageState, stage, type, value);
    if (call.Skip()) return true;
    GxGraphicsState& s = State();
    if (!s.device || stage >= GX_TEXTURESTAGE_COUNT || type >= GX_TEXTURESTAGESTATE_COUNT) return false;
    GxStateCacheEntry& e = s.textureStageStates[stage][type];
    if (e.valid && e.value == value) return true;
    e.value = value;
    e.valid = true;
    return GxSucceeded(s.device->SetTextureStageState(stage, type, value));
}

bool GxGraphics::ReapplyStateCache()
{
    GxGraphicsState& s = State();
    if (!s.device) return false;
    // Only entries that have been set at some point are sent. Individual results are ignored, and
    // with a device the result is always true.
    for (uint32_t i = 0; i < GX_RENDERSTATE_COUNT; ++i)
        if (s.renderStates[i].valid)
            s.device->SetRenderState(static_cast<GxRenderStateType>(i), s.renderStates[i].value);
    for (uint32_t stage = 0; stage < GX_TEXTURESTAGE_COUNT; ++stage)
        for (uint32_t t = 0; t < GX_TEXTURESTAGESTATE_COUNT; ++t)
            if (s.textureStageStates[stage][t].valid)
                s.device->SetTextureStageState(stage, static_cast<GxTextureStageStateType>(t),
                                               s.textureStageStates[stage][t].value);
    return true;
}

void GxGraphics::SetSoftwareVertexProcessing(uint32_t major, uint32_t minor)
{
    const GxRecordedCall call(GxRecordedOp::SoftwareVertexProcessing, major, minor);
    if (call.Skip()) return;
    GxGraphicsState& s = State();
    if (!s.device) return;
    bool software = true;
    // A reference device, or software processing already chosen at creation, always means
    // software. Otherwise software is used when the caps lack hardware transform and lighting or
    // report a lower vertex-shader version. For example, caps at 2.0 and a request for 3.0 give
    // software.
    if (!s.referenceDevice && !s.softwareVertexProcessing)
        software = !s.caps.HwTransformAndLight || s.caps.VertexShaderVersion < GxVertexShaderVersion(major, minor);
    s.device->SetSoftwareVertexProcessing(software);
}

// Presenting, scenes, the render-target stacks with the viewport, the lost device and its one
// reset, screen-mode changes and the state caches, on the recording backend.
#include <algorithm>

#include <gtest/gtest.h>

#include "graphics/GxSurface.h"
#include "graphics/GxSwapChain.h"
#include "platform/device/GxDeviceChains.h"
#include "tests/graphics/present_test_support.h"

namespace {

using Present = gxtest::RecordingGraphics;

// The exact log line counted when Present is called with a scene still open.
const std::u16string kOpenScene = u"BeginScene～EndSceneが完了していないのにPresentが呼ばれました";
// The log line counted when a device Reset is refused: none after a good recovery, at least one
// when a stray object blocks the reset.
const std::u16string kResetFailed = u"Resetでデバイスの復帰に失敗しました";

// Records the two mode arguments of every before-reset and after-reset callback. The screen-mode
// test shows that the first is the mode being entered and the second the mode being left.
struct ResetCounter : GxGraphicsResetListener
{
    std::vector<std::pair<int32_t, int32_t>> before, after;
    void OnBeforeReset(int32_t n, int32_t o) override { before.emplace_back(n, o); }
    void OnAfterReset(int32_t n, int32_t o) override { after.emplace_back(n, o); }
};

}  // namespace

TEST_F(Present, StartsOnTheDefaultChainWithItsDepthStencil)
{
    ASSERT_TRUE(Create());
    GxSwapChain* chain = GxGraphics::GetSwapChain();
    ASSERT_EQ(chain, GxGraphics::GetDefaultSwapChain());
    EXPECT_TRUE(chain->IsDefault());
    EXPECT_EQ(chain->GetObjectType(), OBJTYPE_SWAPCHAIN);
    EXPECT_EQ(chain->GetWidth(), 1024u);
    EXPECT_EQ(chain->GetHeight(), 768u);
    EXPECT_TRUE(GxGetD3DResourceManage().IsRegistered(chain));
    ASSERT_NE(chain->GetDepthStencilSurface(), nullptr);
    EXPECT_EQ(CurrentDepth(), chain->GetDepthStencilSurface());
    EXPECT_EQ(Viewport(), (GxRectL{0, 0, 1024, 768}));
    // Depth 0 means nothing is pushed on stack 0, so the back buffer is the target.
    EXPECT_EQ(GxGraphics::GetRenderTargetDepth(0), 0u);
}

TEST_F(Present, NestedScenesOpenAndCloseTheDeviceSceneOnce)
{
    ASSERT_TRUE(Create());
    EXPECT_TRUE(GxGraphics::BeginScene());
    EXPECT_TRUE(GxGraphics::BeginScene());
    EXPECT_EQ(GxGraphics::GetSceneCount(), 2);
    EXPECT_TRUE(GxGraphics::EndScene());
    // Only the outermost EndScene reaches the device; the inner one just lowers the count.
    EXPECT_EQ(Count(GxDeviceOp::EndScene), 0u);
    EXPECT_TRUE(GxGraphics::EndScene());
    EXPECT_EQ(Count(GxDeviceOp::BeginScene), 1u);
    EXPECT_EQ(Count(GxDeviceOp::EndScene), 1u);
    // An unmatched close changes nothing and is refused.
    EXPECT_FALSE(GxGraphics::EndScene());
    // The refused close leaves the count at 0, not -1, so the next BeginScene opens a device scene
    // again.
    EXPECT_EQ(GxGraphics::GetSceneCount(), 0);
    EXPECT_EQ(Count(GxDeviceOp::EndScene), 1u);
    EXPECT_TRUE(GxGraphics::BeginScene());
    EXPECT_EQ(Count(GxDeviceOp::BeginScene), 2u);
    EXPECT_TRUE(GxGraphics::EndScene());
}

TEST_F(Present, PresentInsideASceneLogsAndPresentsNothing)
{
    ASSERT_TRUE(Create());
    // The red clear happens before the scene, so red is what a later Present should show.
    ASSERT_TRUE(GxGraphics::Clear(GXCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0, nullptr));
    ASSERT_TRUE(GxGraphics::BeginScene());
    EXPECT_FALSE(GxGraphics::Present(nullptr, nullptr, nullptr));
    EXPECT_EQ(Count(GxDeviceOp::Present), 0u);
    // Still black: the refused Present put nothing on the screen.
    EXPECT_EQ(Presented().At(5, 5), 0xFF000000u);
    EXPECT_EQ(ErrorCount(kOpenScene), 1u);

    ASSERT_TRUE(GxGraphics::EndScene());
    EXPECT_TRUE(GxGraphics::Present(nullptr, nullptr, nullptr));
    EXPECT_EQ(Count(GxDeviceOp::Present), 1u);
    EXPECT_EQ(Presented().At(5, 5), 0xFFFF0000u);
    // The Present outside the scene logs nothing new.
    EXPECT_EQ(ErrorCount(kOpenScene), 1u);
}

TEST_F(Present, PresentWithATargetStillPushedWarnsAndPresents)
{
    ASSERT_TRUE(Create());
    GxSurface target;
    ASSERT_TRUE(target.CreateRenderTarget(u"rt", 64, 64, GXFMT_UNKNOWN, GXMULTISAMPLE_NONE, 0));
    ASSERT_TRUE(GxGraphics::PushRenderTarget(0, &target, nullptr, nullptr));
    EXPECT_TRUE(GxGraphics::Present(nullptr, nullptr, nullptr));
    EXPECT_EQ(Count(GxDeviceOp::Present), 1u);
    EXPECT_EQ(ErrorCount(u"RenderTarget Stack is't empty"), 1u);
    EXPECT_TRUE(GxGraphics::PopRenderTarget(0));
}

TEST_F(Present, RenderTargetStackMovesTheViewportAndPopRestoresTheMargins)
{
    ASSERT_TRUE(Create());
    GxSwapChain* chain = GxGraphics::GetDefaultSwapChain();
    const GxRectL margins{10, 20, 30, 40};
    ASSERT_TRUE(chain->CreateDefaultSwapChain(&margins));
    // GxRectL is left, top, right, bottom: margins {10, 20, 30, 40} leave right 1024 - 30 = 994
    // and bottom 768 - 40 = 728.
    EXPECT_EQ(chain->GetClientRect(), (GxRectL{10, 20, 994, 728}));
    // Selecting the default chain moves the viewport to its client rectangle, not to the whole
    // back buffer.
    ASSERT_TRUE(GxGraphics::SetSwapChain(nullptr, nullptr));
    EXPECT_EQ(Viewport(), (GxRectL{10, 20, 994, 728}));
    GxDeviceSurface* back = CurrentTarget();

    GxSurface a, b, depth;
    ASSERT_TRUE(a.CreateRenderTarget(u"a", 256, 128, GXFMT_UNKNOWN, GXMULTISAMPLE_NONE, 0));
    ASSERT_TRUE(b.CreateRenderTarget(u"b", 64, 32, GXFMT_UNKNOWN, GXMULTISAMPLE_NONE, 0));
    ASSERT_TRUE(depth.CreateDepthStencil(u"d", 256, 128, GXFMT_UNKNOWN, GXMULTISAMPLE_NONE, 0));

    ASSERT_TRUE(GxGraphics::PushRenderTarget(0, &a, &depth, nullptr));
    EXPECT_EQ(CurrentTarget(), a.GetD3DSurface());
    EXPECT_EQ(CurrentDepth(), depth.GetD3DSurface());
    EXPECT_EQ(Viewport(), (GxRectL{0, 0, 256, 128}));
    // The device viewport is x, y, width, height with depth 0..1; here it is the whole 256 x 128
    // target.
    EXPECT_EQ(DeviceViewport(), (GxViewport{0, 0, 256, 128, 0.0f, 1.0f}));

    const GxRectL part{8, 4, 40, 20};
    // No depth stencil is given for b, so the chain's own is bound, and the viewport is the given
    // part instead of the whole target.
    ASSERT_TRUE(GxGraphics::PushRenderTarget(0, &b, nullptr, &part));
    EXPECT_EQ(CurrentTarget(), b.GetD3DSurface());
    EXPECT_EQ(CurrentDepth(), chain->GetDepthStencilSurface());
    EXPECT_EQ(Viewport(), part);
    EXPECT_EQ(GxGraphics::GetRenderTargetDepth(0), 2u);

    // Each pop puts back the target, depth stencil and viewport of the level below.
    ASSERT_TRUE(GxGraphics::PopRenderTarget(0));
    EXPECT_EQ(CurrentTarget(), a.GetD3DSurface());
    EXPECT_EQ(CurrentDepth(), depth.GetD3DSurface());
    EXPECT_EQ(Viewport(), (GxRectL{0, 0, 256, 128}));

    ASSERT_TRUE(GxGraphics::PopRenderTarget(0));
    EXPECT_EQ(CurrentTarget(), back);
    EXPECT_EQ(CurrentDepth(), chain->GetDepthStencilSurface());
    EXPECT_EQ(Viewport(), (GxRectL{10, 20, 994, 728}));
    // 994 - 10 = 984 wide and 728 - 20 = 708 high: popping the last target restores the chain's
    // client rectangle, margins included.
    EXPECT_EQ(DeviceViewport(), (GxViewport{10, 20, 984, 708, 0.0f, 1.0f}));

    // Popping the empty stack again restores the same defaults and succeeds.
    GxGraphics::SetViewport(&part);
    // Popping with nothing pushed still succeeds and replaces the viewport just set with the
    // chain's client rectangle.
    EXPECT_TRUE(GxGraphics::PopRenderTarget(0));
    EXPECT_EQ(CurrentTarget(), back);
    EXPECT_EQ(Viewport(), (GxRectL{10, 20, 994, 728}));

    // A stack the device does not have is refused.
    EXPECT_FALSE(GxGraphics::PushRenderTarget(1, &a, nullptr, nullptr));
    // Only stack 0 is accepted here; index 1 is refused for both push and pop.
    EXPECT_FALSE(GxGraphics::PopRenderTarget(1));
}

TEST_F(Present, TargetThatCannotBeSetIsReported)
{
    ASSERT_TRUE(Create());
    GxSurface plain;  // a plain surface cannot be a render target
    ASSERT_TRUE(plain.CreateSurface(u"plain", 32, 32, GXFMT_UNKNOWN));
    // The push fails and logs the device's refusal; the pop after it still succeeds.
    EXPECT_FALSE(GxGraphics::PushRenderTarget(0, &plain, nullptr, nullptr));
    EXPECT_EQ(ErrorCount(u"SetRenderTarget/Can't set RenderTarget 0"), 1u);
    EXPECT_TRUE(GxGraphics::PopRenderTarget(0));
}

TEST_F(Present, ViewportNoneIsTheWholeBackBuffer)
{
    ASSERT_TRUE(Create());
    const GxRectL r{1, 2, 301, 202};
    GxGraphics::SetViewport(&r);
    EXPECT_EQ(Viewport(), r);
    // Right 301 and bottom 202, from left 1 and top 2, give a 300 x 200 device viewport.
    EXPECT_EQ(DeviceViewport(), (GxViewport{1, 2, 300, 200, 0.0f, 1.0f}));
    GxGraphics::SetViewport(nullptr);
    EXPECT_EQ(Viewport(), (GxRectL{0, 0, 1024, 768}));

    // Clear works inside the viewport and takes an optional rectangle.
    GxGraphics::SetViewport(&r);
    // With no rectangle given, Clear fills only the viewport set above.
    ASSERT_TRUE(GxGraphics::Clear(GXCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0, nullptr));
    GxGraphics::SetViewport(nullptr);
    const GxRectL corner{0, 0, 1, 1};
    // Under the whole-buffer viewport, the corner rectangle {0, 0, 1, 1} clears just pixel (0, 0).
    ASSERT_TRUE(GxGraphics::Clear(GXCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0, &corner));
    ASSERT_TRUE(GxGraphics::Present(nullptr, nullptr, nullptr));
    GxPixelImage p = Presented();
    EXPECT_EQ(p.At(0, 0), 0xFF0000FFu);
    // (1, 1) lies above the viewport's top row 2, and (301, 201) lies right of its last column
    // 300, so both stay black: right and bottom are exclusive.
    EXPECT_EQ(p.At(1, 1), 0xFF000000u);
    EXPECT_EQ(p.At(1, 2), 0xFF00FF00u);
    EXPECT_EQ(p.At(300, 201), 0xFF00FF00u);
    EXPECT_EQ(p.At(301, 201), 0xFF000000u);
}

TEST_F(Present, LostDeviceNapsThenOneResetRestoresEverything)
{
    ResetCounter listener;
    // GxGraphics::Create is called directly so that listener receives the reset callbacks; the
    // factory gives it the recording backend on the fixture's adapter.
    GxGraphics::SetDirect3DFactory([this](void*) { return GxCreateRecordingDirect3D(adapter); });
    ASSERT_TRUE(GxGraphics::Create(nullptr, &listener, nullptr, nullptr));

    GxSurface target, sysmem, scratch, depth;
    ASSERT_TRUE(target.CreateRenderTarget(u"target", 64, 64, GXFMT_UNKNOWN, GXMULTISAMPLE_NONE, 0));
    ASSERT_TRUE(sysmem.CreateSystemMemory(u"sysmem", 8, 8, GXFMT_A8R8G8B8));
    ASSERT_TRUE(scratch.CreateScratch(u"scratch", 8, 8, GXFMT_A8R8G8B8));
    ASSERT_TRUE(depth.CreateDepthStencil(u"depth", 64, 64, GXFMT_UNKNOWN, GXMULTISAMPLE_NONE, 0));
    GxSwapChain extra;
    // One object of each kind the reset must handle: a render target, system-memory and scratch
    // surfaces, a depth stencil and an extra chain.
    ASSERT_TRUE(extra.CreateSwapChainForWindow(u"extra", nullptr, 320, 240, nullptr));
    // Pixels that a reset keeps (scratch) and loses (system memory).
    for (GxSurface* s : {&sysmem, &scratch}) {
        GxLockedRect lr;
        ASSERT_EQ(s->GetD3DSurface()->LockRect(&lr, nullptr, 0), GX_OK);
        *static_cast<uint32_t*>(lr.pBits) = 0xFF123456u;
        s->GetD3DSurface()->UnlockRect();
    }
    // Kept to show that the scratch surface holds the same device object through the reset.
    GxDeviceSurface* scratchBefore = scratch.GetD3DSurface();
    ASSERT_TRUE(GxGraphics::SetRenderState(GXRS_ALPHABLENDENABLE, 1));
    ASSERT_TRUE(GxGraphics::SetTextureStageState(0, GXTSS_COLOROP, GXTOP_MODULATE2X));
    ASSERT_TRUE(GxGraphics::PushRenderTarget(0, &target, &depth, nullptr));
    // Clearing the recorder here makes every count below start at the loss.
    Recorder().Clear();

    // With the loss set to 2, the next two Presents report success but only nap, with no Reset;
    // the third Present makes the one Reset.
    Device()->SimulateDeviceLoss(2);
    EXPECT_TRUE(GxGraphics::Present(nullptr, nullptr, nullptr));
    EXPECT_TRUE(GxGraphics::Present(nullptr, nullptr, nullptr));
    EXPECT_EQ(gxtest::Naps(), 2);
    EXPECT_EQ(Count(GxDeviceOp::Reset), 0u);

    EXPECT_TRUE(GxGraphics::Present(nullptr, nullptr, nullptr));
    // The recovering Present adds no nap.
    EXPECT_EQ(gxtest::Naps(), 2);
    ASSERT_EQ(Count(GxDeviceOp::Reset), 1u);
    for (const auto& c : Recorder().calls) {
        if (c.op == GxDeviceOp::Reset) {
            EXPECT_EQ(c.result, GX_OK);
        }
    }
    EXPECT_EQ(ErrorCount(kResetFailed), 0u);
    // The listener hears one reset, from window mode to window mode, both before and after.
    EXPECT_EQ(listener.before, (std::vector<std::pair<int32_t, int32_t>>{{SCRMODE_WINDOW, SCRMODE_WINDOW}}));
    EXPECT_EQ(listener.after, listener.before);

    // Every resource holds a device object again; the scratch surface was never touched.
    EXPECT_NE(target.GetD3DSurface(), nullptr);
    // Counts start at the loss, so each 1 means exactly one recreation during the Reset.
    EXPECT_EQ(Count(GxDeviceOp::CreateRenderTarget), 1u);
    EXPECT_EQ(Count(GxDeviceOp::CreateOffscreenPlainSurface), 1u);  // the system-memory one
    EXPECT_EQ(Count(GxDeviceOp::CreateAdditionalSwapChain), 1u);
    EXPECT_EQ(Count(GxDeviceOp::CreateDepthStencilSurface), 3u);     // ours and both chains'
    EXPECT_NE(depth.GetD3DSurface(), nullptr);
    EXPECT_NE(sysmem.GetD3DSurface(), nullptr);
    // The scratch surface is not recreated: it keeps the same pointer, and its pixel 0xFF123456
    // survives. The system-memory surface is recreated and reads 0.
    EXPECT_EQ(scratch.GetD3DSurface(), scratchBefore);
    EXPECT_NE(extra.GetD3DSwapChain(), nullptr);
    EXPECT_NE(extra.GetDepthStencilSurface(), nullptr);
    EXPECT_NE(GxGraphics::GetDefaultSwapChain()->GetD3DSwapChain(), nullptr);
    EXPECT_EQ(GxGraphics::GetDefaultSwapChain()->GetWidth(), 1024u);
    GxPixelImage pixels;
    ASSERT_TRUE(scratch.ReadPixels(&pixels));
    EXPECT_EQ(pixels.At(0, 0), 0xFF123456u);
    ASSERT_TRUE(sysmem.ReadPixels(&pixels));
    EXPECT_EQ(pixels.At(0, 0), 0u);

    // The pushed target, its depth stencil and the cached states are on the device again.
    EXPECT_EQ(CurrentTarget(), target.GetD3DSurface());
    EXPECT_EQ(CurrentDepth(), depth.GetD3DSurface());
    // The viewport follows the re-pushed 64 x 64 target.
    EXPECT_EQ(Viewport(), (GxRectL{0, 0, 64, 64}));
    uint32_t value = 0;
    // Read back from the device rather than the cache, which shows that the reset applied the
    // cached states again.
    ASSERT_EQ(Device()->GetRenderState(GXRS_ALPHABLENDENABLE, &value), GX_OK);
    EXPECT_EQ(value, 1u);
    ASSERT_EQ(Device()->GetTextureStageState(0, GXTSS_COLOROP, &value), GX_OK);
    EXPECT_EQ(value, static_cast<uint32_t>(GXTOP_MODULATE2X));

    // The device works again.
    ASSERT_TRUE(GxGraphics::PopRenderTarget(0));
    Recorder().Clear();
    EXPECT_TRUE(GxGraphics::Present(nullptr, nullptr, nullptr));
    ASSERT_EQ(Count(GxDeviceOp::Present), 1u);
    // The last recorded call is the Present, and it succeeded on the restored device.
    EXPECT_EQ(Recorder().calls.back().result, GX_OK);
}

TEST_F(Present, ResetNotForcedLeavesAWorkingDeviceAlone)
{
    ASSERT_TRUE(Create());
    // Without force, Reset finds a working device and leaves it alone; with force, it resets once.
    EXPECT_TRUE(GxGraphics::Reset(false, SCRMODE_WINDOW, SCRMODE_WINDOW));
    EXPECT_EQ(Count(GxDeviceOp::Reset), 0u);
    EXPECT_TRUE(GxGraphics::Reset(true, SCRMODE_WINDOW, SCRMODE_WINDOW));
    EXPECT_EQ(Count(GxDeviceOp::Reset), 1u);
}

TEST_F(Present, DriverInternalErrorIsLoggedAndReported)
{
    ASSERT_TRUE(Create());
    EXPECT_FALSE(GxGraphics::IsDriverInternalError());
    *presentFailure = GXERR_DRIVERINTERNALERROR;
    // presentFailure makes the recorded Present return the driver error, so Present fails and sets
    // the mark.
    EXPECT_FALSE(GxGraphics::Present(nullptr, nullptr, nullptr));
    EXPECT_TRUE(GxGraphics::IsDriverInternalError());
    EXPECT_EQ(ErrorCount(u"PresentでD3DERR_DRIVERINTERNALERRORが発生しました"), 1u);
    // A new device starts without the mark.
    GxGraphics::Release();
    *presentFailure = GX_OK;
    // presentFailure is set back to GX_OK before this, so the new device does not fail again.
    ASSERT_TRUE(Create());
    EXPECT_FALSE(GxGraphics::IsDriverInternalError());
}

TEST_F(Present, ScreenModeChangeResetsAndStylesTheWindow)
{
    gxtest::StyleRecorder window;
    // The style recorder is the main window here, so every style and position a mode change
    // applies lands in its lists.
    GxGraphics::SetMainWindow(&window, 7);
    ResetCounter listener;
    GxGraphics::SetDirect3DFactory([this](void*) { return GxCreateRecordingDirect3D(adapter); });
    ASSERT_TRUE(GxGraphics::Create(nullptr, &listener, nullptr, nullptr));
    // Counts below start after creation, so the Reset counts are those of the mode changes.
    Recorder().Clear();

    // A mode without present parameters changes nothing.
    EXPECT_FALSE(GxGraphics::ChangeScreenMode(SCRMODE_FULL640X480));
    // Both refusals happen before any reset or styling, as the zero Reset count and the empty
    // style list show.
    EXPECT_FALSE(GxGraphics::ChangeScreenMode(99));
    EXPECT_EQ(Count(GxDeviceOp::Reset), 0u);
    EXPECT_TRUE(window.styles.empty());

    ASSERT_TRUE(GxGraphics::ChangeScreenMode(SCRMODE_FULLSCREEN));
    EXPECT_EQ(GxGraphics::GetScreenMode(), SCRMODE_FULLSCREEN);
    // The listener gets the mode being entered first and the mode being left second.
    EXPECT_EQ(listener.before.back(), (std::pair<int32_t, int32_t>{SCRMODE_FULLSCREEN, SCRMODE_WINDOW}));
    GxPresentParameters p;
    ASSERT_EQ(GxGraphics::GetDefaultSwapChain()->GetD3DSwapChain()->GetPresentParameters(&p), GX_OK);
    EXPECT_EQ(p.Windowed, 0);
    EXPECT_EQ(window.styles, (std::vector<uint32_t>{0x10000000u}));
    // Full screen places the window at 0, 0 with the 1024 x 768 back-buffer size.
    EXPECT_EQ(window.positions.back(), (gxtest::StyleRecorder::Pos{0, 0, 1024, 768}));

    // The same mode resets again.
    ASSERT_TRUE(GxGraphics::ChangeScreenMode(SCRMODE_FULLSCREEN));
    // Counting from creation: one reset for the first change and one for this repeat.
    EXPECT_EQ(Count(GxDeviceOp::Reset), 2u);

    ASSERT_TRUE(GxGraphics::ChangeScreenMode(SCRMODE_WINDOW));
    // With its frame the window is 1024 + 2 by 768 + 24, that is 1026 x 792. Centring gives (1920
    // - 1026) / 2 = 447 and (1050 - 792) / 2 = 129, and the client sits 1 and 23 further in, at
    // 448, 152.
    EXPECT_EQ(window.styles.back(), 0x10CA0000u);
    // Placed as the window opens: the 1024 x 768 client with its frame (1 + 1 wide, 23 + 1 high)
    // centred in the usable 1920 x 1050.
    EXPECT_EQ(window.positions.back(), (gxtest::StyleRecorder::Pos{448, 152, 1024, 768}));
    // On a laptop panel the frame fits too.
    window.workArea = GxWindowRect{0, 0, 1366, 740};
    // Worked for 1366 x 740: the 952 x 714 client keeps 4:3 and with its frame is 954 x 738.
    // Centred, that is (1366 - 954) / 2 = 206 and (740 - 738) / 2 = 1, which puts the client at
    // 207, 24.
    ASSERT_TRUE(GxGraphics::ChangeScreenMode(SCRMODE_FULLSCREEN));
    ASSERT_TRUE(GxGraphics::ChangeScreenMode(SCRMODE_WINDOW));
    EXPECT_EQ(window.positions.back(), (gxtest::StyleRecorder::Pos{207, 24, 952, 714}));
    // Where the window services put the window back as it was before full screen, it is not
    // placed anew.
    window.restores = true;
    // With restores set, the return to the window restores it once and adds no placement, but the
    // window style is still applied.
    ASSERT_TRUE(GxGraphics::ChangeScreenMode(SCRMODE_FULLSCREEN));
    const size_t placed = window.positions.size();
    ASSERT_TRUE(GxGraphics::ChangeScreenMode(SCRMODE_WINDOW));
    EXPECT_EQ(window.restored, 1);
    EXPECT_EQ(window.positions.size(), placed);
    EXPECT_EQ(window.styles.back(), 0x10CA0000u);
}

TEST_F(Present, FailedModeChangeReturnsToTheOldMode)
{
    gxtest::StyleRecorder window;
    GxGraphics::SetMainWindow(&window, 7);
    ASSERT_TRUE(Create());
    // A default-pool object that nobody releases makes the device refuse to reset.
    GxDeviceSurface* stray = nullptr;
    ASSERT_EQ(Device()->CreateRenderTarget(16, 16, GXFMT_A8R8G8B8, GXMULTISAMPLE_NONE, 0, false, &stray), GX_OK);

    // The change fails and none of it stays: the mode is still window and the window was never
    // styled.
    EXPECT_FALSE(GxGraphics::ChangeScreenMode(SCRMODE_FULLSCREEN));
    EXPECT_EQ(GxGraphics::GetScreenMode(), SCRMODE_WINDOW);
    EXPECT_TRUE(window.styles.empty());
    EXPECT_GE(ErrorCount(kResetFailed), 1u);

    // The device still shows the old mode, and the frame goes on.
    GxPresentParameters p;
    ASSERT_EQ(GxGraphics::GetDefaultSwapChain()->GetD3DSwapChain()->GetPresentParameters(&p), GX_OK);
    // The present parameters are still windowed and 1024 wide, so the next frame presents as
    // before.
    EXPECT_EQ(p.Windowed, 1);
    EXPECT_EQ(p.BackBufferWidth, 1024u);
    Recorder().Clear();
    EXPECT_TRUE(GxGraphics::Present(nullptr, nullptr, nullptr));
    ASSERT_EQ(Count(GxDeviceOp::Present), 1u);
    EXPECT_EQ(Recorder().calls.back().result, GX_OK);

    // Once the stray object is released the same change goes through; the single style entry shows
    // that the failed attempt styled nothing.
    GxSafeRelease(stray);
    ASSERT_TRUE(GxGraphics::ChangeScreenMode(SCRMODE_FULLSCREEN));
    EXPECT_EQ(GxGraphics::GetScreenMode(), SCRMODE_FULLSCREEN);
    EXPECT_EQ(window.styles, (std::vector<uint32_t>{0x10000000u}));
}

// Full screen is the window system's to give (the display keeps its mode): where it does not
// give it, the change is refused and the device and the window go back to the window mode.
TEST_F(Present, FullScreenTheWindowSystemDoesNotGiveReturnsToTheWindow)
{
    gxtest::StyleRecorder window;
    // The recorder declines full screen, so the change has to be undone.
    window.refuseFullScreen = true;
    GxGraphics::SetMainWindow(&window, 7);
    ASSERT_TRUE(Create());

    EXPECT_FALSE(GxGraphics::ChangeScreenMode(SCRMODE_FULLSCREEN));
    EXPECT_EQ(GxGraphics::GetScreenMode(), SCRMODE_WINDOW);
    GxPresentParameters p;
    ASSERT_EQ(GxGraphics::GetDefaultSwapChain()->GetD3DSwapChain()->GetPresentParameters(&p), GX_OK);
    EXPECT_EQ(p.Windowed, 1);
    EXPECT_EQ(Count(GxDeviceOp::Reset), 2u) << "into full screen and back";
    // Asked for full screen, then styled and placed as a window again.
    EXPECT_EQ(window.styles, (std::vector<uint32_t>{0x10000000u, 0x10CA0000u}));
    // There is only one placement, at the same 448, 152 as the centred window in the screen-mode
    // test; the full-screen step recorded no position.
    EXPECT_EQ(window.positions, (std::vector<gxtest::StyleRecorder::Pos>{{448, 152, 1024, 768}}));
    // The refusal appears as a warning line in the device log, matched line by line.
    const std::vector<std::u16string> device = gxtest::Lines(logs.Device());
    EXPECT_NE(std::find(device.begin(), device.end(),
                        u"Warning/GxGraphics ChangeScreenMode The window system did not make the window full "
                        u"screen(SCRMODE_FULLSCREEN): it stays in its window"),
              device.end());
    EXPECT_TRUE(ErrorLines().empty()) << "a platform without full screen is no error of the game";

    // The frame goes on in the window.
    Recorder().Clear();
    EXPECT_TRUE(GxGraphics::Present(nullptr, nullptr, nullptr));
    EXPECT_EQ(Recorder().calls.back().result, GX_OK);
}

TEST_F(Present, StateCachesSkipRepeatedValues)
{
    ASSERT_TRUE(Create());
    // Creation primes the caches with the default states; start from unknown ones.
    for (auto& e : GxGraphics::State().renderStates) e.valid = false;
    // The texture-stage entries are cleared as well, so no cached value can skip the first calls
    // below.
    for (auto& st : GxGraphics::State().textureStageStates)
        for (auto& e : st) e.valid = false;
    EXPECT_TRUE(GxGraphics::SetRenderState(GXRS_SRCBLEND, GXBLEND_SRCALPHA));
    EXPECT_TRUE(GxGraphics::SetRenderState(GXRS_SRCBLEND, GXBLEND_SRCALPHA));
    // The repeat matches the cached value and never reaches the device.
    EXPECT_EQ(Count(GxDeviceOp::SetRenderState), 1u);
    EXPECT_TRUE(GxGraphics::SetRenderState(GXRS_SRCBLEND, GXBLEND_ONE));
    EXPECT_EQ(Count(GxDeviceOp::SetRenderState), 2u);
    // Render state 210 is refused, as texture stage 8 is below.
    EXPECT_FALSE(GxGraphics::SetRenderState(static_cast<GxRenderStateType>(210), 1));

    EXPECT_TRUE(GxGraphics::SetTextureStageState(3, GXTSS_ALPHAOP, GXTOP_DISABLE));
    EXPECT_TRUE(GxGraphics::SetTextureStageState(3, GXTSS_ALPHAOP, GXTOP_DISABLE));
    // Stage 2 has its own entry, so the same state and value there is a second device call.
    EXPECT_TRUE(GxGraphics::SetTextureStageState(2, GXTSS_ALPHAOP, GXTOP_DISABLE));
    EXPECT_EQ(Count(GxDeviceOp::SetTextureStageState), 2u);
    EXPECT_FALSE(GxGraphics::SetTextureStageState(8, GXTSS_ALPHAOP, GXTOP_DISABLE));

    Recorder().Clear();
    // Reapplying sends each valid entry once: SRCBLEND, then ALPHAOP on stages 3 and 2.
    EXPECT_TRUE(GxGraphics::ReapplyStateCache());
    EXPECT_EQ(Count(GxDeviceOp::SetRenderState), 1u);
    EXPECT_EQ(Count(GxDeviceOp::SetTextureStageState), 2u);
}

TEST_F(Present, SoftwareVertexProcessingFollowsTheShaderVersion)
{
    ASSERT_TRUE(Create());
    // Shader version 0 keeps hardware vertex processing.
    GxGraphics::SetSoftwareVertexProcessing(0, 0);
    EXPECT_FALSE(Device()->GetSoftwareVertexProcessing());
    GxGraphics::SetSoftwareVertexProcessing(4, 0);  // above the device's 3.0
    EXPECT_TRUE(Device()->GetSoftwareVertexProcessing());
    // Once the state's flag is set by hand, software processing stays on even for version 0.
    GxGraphics::State().softwareVertexProcessing = true;
    GxGraphics::SetSoftwareVertexProcessing(0, 0);
    EXPECT_TRUE(Device()->GetSoftwareVertexProcessing());
}

TEST_F(Present, AdditionalSwapChainDrawsAndPresentsItsOwnPicture)
{
    ASSERT_TRUE(Create());
    GxSwapChain extra;
    const GxRectL margins{4, 4, 4, 4};
    // Margins of 4 on each side of 320 x 240 give the client rectangle {4, 4, 316, 236}.
    ASSERT_TRUE(extra.CreateSwapChainForWindow(u"Extra", nullptr, 320, 240, &margins));
    EXPECT_FALSE(extra.IsDefault());
    EXPECT_EQ(extra.GetName(), u"Extra");
    EXPECT_EQ(extra.GetWidth(), 320u);
    EXPECT_EQ(extra.GetClientRect(), (GxRectL{4, 4, 316, 236}));

    ASSERT_TRUE(GxGraphics::SetSwapChain(&extra, nullptr));
    // Selecting the extra chain moves both the viewport and the depth stencil to it.
    EXPECT_EQ(Viewport(), (GxRectL{4, 4, 316, 236}));
    EXPECT_EQ(CurrentDepth(), extra.GetDepthStencilSurface());
    ASSERT_TRUE(GxGraphics::Clear(GXCLEAR_TARGET, 0xFF336699u, 1.0f, 0, nullptr));
    ASSERT_TRUE(GxGraphics::Present(nullptr, nullptr, nullptr));
    auto* chain = dynamic_cast<GxCoreAdditionalSwapChain*>(extra.GetD3DSwapChain());
    ASSERT_NE(chain, nullptr);
    GxPixelImage image;
    ASSERT_EQ(chain->ReadPresented(&image), GX_OK);
    EXPECT_EQ(image.width, 320u);
    // (3, 3) lies in the margin, outside the cleared viewport, and stays black.
    EXPECT_EQ(image.At(3, 3), 0xFF000000u);
    EXPECT_EQ(image.At(4, 4), 0xFF336699u);
    // The device's own chain showed nothing.
    EXPECT_EQ(Presented().At(4, 4), 0xFF000000u);

    ASSERT_TRUE(GxGraphics::SetSwapChain(nullptr, nullptr));
    EXPECT_EQ(GxGraphics::GetSwapChain(), GxGraphics::GetDefaultSwapChain());
    // Back on the default chain, which has no margins in this test, the viewport is the whole 1024
    // x 768.
    EXPECT_EQ(Viewport(), (GxRectL{0, 0, 1024, 768}));
    extra.Release();
    // Release drops the device object and the registration with the resource manager.
    EXPECT_EQ(extra.GetD3DSwapChain(), nullptr);
    EXPECT_FALSE(GxGetD3DResourceManage().IsRegistered(&extra));
}

TEST_F(Present, SwapChainClientRectAndFailures)
{
    ASSERT_TRUE(Create());
    GxSwapChain* chain = GxGraphics::GetDefaultSwapChain();
    const GxRectL margins{10, 20, 30, 40};
    ASSERT_TRUE(chain->CreateDefaultSwapChain(&margins));
    const GxRectL small{0, 0, 100, 100};
    // An explicit client rectangle replaces the one from the margins; nullptr goes back to the
    // margin-derived one.
    chain->SetClientRect(&small);
    EXPECT_EQ(chain->GetClientRect(), small);
    chain->SetClientRect(nullptr);
    EXPECT_EQ(chain->GetClientRect(), (GxRectL{10, 20, 994, 728}));
    // A plain reset keeps the chain's size.
    ASSERT_TRUE(GxGraphics::Reset(true, SCRMODE_WINDOW, SCRMODE_WINDOW));
    GxDeviceSwapChain* own = nullptr;
    // GetSwapChain hands out a reference, which is released once the pointer has been compared.
    ASSERT_EQ(Device()->GetSwapChain(0, &own), GX_OK);
    EXPECT_EQ(chain->GetD3DSwapChain(), own);
    GxSafeRelease(own);
    EXPECT_EQ(chain->GetWidth(), 1024u);
    EXPECT_EQ(chain->GetHeight(), 768u);
    // The forced reset keeps the chain's size and the client rectangle derived from its margins.
    EXPECT_EQ(chain->GetClientRect(), (GxRectL{10, 20, 994, 728}));

    // Headless there is no window to take a size 0 from.
    GxSwapChain extra;
    // Width 0 with no window is refused; the chain is left holding no reference and is not
    // registered.
    EXPECT_FALSE(extra.CreateSwapChainForWindow(u"sub", nullptr, 0, 240, nullptr));
    EXPECT_EQ(extra.GetRefCount(), 0u);
    EXPECT_FALSE(GxGetD3DResourceManage().IsRegistered(&extra));
    ASSERT_FALSE(ErrorLines().empty());
    // rfind from position 0 tests that the last error line starts with this text, leaving the rest
    // of the line open.
    EXPECT_EQ(ErrorLines().back().rfind(u"Error/GxSwapChain CreateAdditionalSwapChain Failed(Name:\"sub\" Size:0,240 ", 0),
              0u);
}

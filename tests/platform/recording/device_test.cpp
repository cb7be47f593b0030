// The device's own rules, shared by both backends, on the recording backend: present parameters,
// the loss test hook with reset, scenes, clearing inside the viewport, the state after a reset,
// screen-vertex draws and the call record.
#include <gtest/gtest.h>

#include "core/GxLog.h"
#include "tests/graphics/graphics_test_support.h"
#include "platform/recording/GxDeviceRecording.h"

namespace {

// The creation flags Make uses unless told otherwise. A device made with them starts with hardware
// vertex processing and may switch to software, unlike one made with
// GXCREATE_HARDWARE_VERTEXPROCESSING.
constexpr uint32_t kMixed = gxtest::kDeviceCreateFlags;
using gxtest::WindowedParams;

// Each test gets a fresh recording Direct3D built from the adapter field. Tests that change the
// adapter description release d3d and build a new one, so the new description is the one their
// device sees.
class RecordingDevice : public ::testing::Test
{
protected:
    // Member initializers run before SetUp, so adapter already holds the default description when
    // d3d is made from it.
    void SetUp() override { d3d = GxCreateRecordingDirect3D(adapter); }
    // The device is released before the Direct3D object that made it.
    void TearDown() override
    {
        GxSafeRelease(dev);
        GxSafeRelease(d3d);
    }

    // Any earlier device is released first, so a test holds at most one. p is taken by value, so
    // the caller never sees the fields CreateDevice fills in. A test that wants that write-back
    // calls CreateDevice itself.
    GxResult Make(GxPresentParameters p, uint32_t flags = kMixed)
    {
        GxSafeRelease(dev);
        // On failure dev is left null, as the tests for an absent device type and for an adapter
        // failure check.
        return d3d->CreateDevice(0, GXDEVTYPE_HAL, nullptr, flags, &p, &dev);
    }
    // Reads the back buffer, not the presented copy. A failed read is marked as a test failure,
    // but the image is still returned.
    GxPixelImage Back()
    {
        GxPixelImage img;
        EXPECT_EQ(dev->ReadBackBuffer(&img), GX_OK);
        return img;
    }

    GxRecordingAdapter adapter = GxDefaultRecordingAdapter();
    GxDirect3D* d3d = nullptr;
    GxDevice* dev = nullptr;
};

// A screen-space vertex at (x, y) with z 0, rhw 1, white diffuse and zero texture coordinates. Its
// size is the 32-byte stride the draws pass and the recorder keeps.
GxScreenVertex V(float x, float y) { return GxScreenVertex{x, y, 0.0f, 1.0f, 0xFFFFFFFFu, 0u, 0.0f, 0.0f}; }

}  // namespace

TEST_F(RecordingDevice, PresentParametersAreCheckedAndCompleted)
{
    struct Case
    {
        const char* what;
        GxPresentParameters params;
        GxResult result;
    };
    // Starts each case from a valid 64 x 32 window and changes one field, so any refusal comes
    // from that field alone.
    auto with = [](auto change) {
        GxPresentParameters p = WindowedParams(64, 32);
        change(p);
        return p;
    };
    // 1024 x 768 at 60 Hz is a mode the default adapter lists; the adapter test reads it back as
    // mode 1.
    GxPresentParameters full = WindowedParams(1024, 768);
    full.Windowed = 0;
    full.FullScreen_RefreshRateInHz = 60;
    // A window takes its size from the parameters, so a 64 x 32 full-screen request matches no
    // listed mode. A zero width would need a focus window to take the size from, and Make passes
    // none.
    const Case cases[] = {
        {"a plain window", WindowedParams(64, 32), GX_OK},
        {"a listed full-screen mode", full, GX_OK},
        {"an unlisted full-screen size", with([](GxPresentParameters& p) { p.Windowed = 0; }), GXERR_INVALIDCALL},
        {"an unlisted refresh rate", with([&](GxPresentParameters& p) { p = full; p.FullScreen_RefreshRateInHz = 75; }),
         GXERR_INVALIDCALL},
        {"a refresh rate in a window", with([](GxPresentParameters& p) { p.FullScreen_RefreshRateInHz = 60; }),
         GXERR_INVALIDCALL},
        {"no size and no window to take it from", with([](GxPresentParameters& p) { p.BackBufferWidth = 0; }),
         GXERR_INVALIDCALL},
        {"no swap effect", with([](GxPresentParameters& p) { p.SwapEffect = 0; }), GXERR_INVALIDCALL},
        {"an automatic depth buffer", with([](GxPresentParameters& p) { p.EnableAutoDepthStencil = 1; }),
         GXERR_INVALIDCALL},
        {"a 16-bit back buffer", with([](GxPresentParameters& p) { p.BackBufferFormat = GXFMT_R5G6B5; }),
         GXERR_INVALIDCALL},
        {"unsupported multisampling", with([](GxPresentParameters& p) { p.MultiSampleType = 2; }), GXERR_INVALIDCALL},
        {"quality without multisampling", with([](GxPresentParameters& p) { p.MultiSampleQuality = 1; }),
         GXERR_INVALIDCALL},
        {"a bad interval", with([](GxPresentParameters& p) { p.PresentationInterval = 3; }), GXERR_INVALIDCALL},
        {"four back buffers", with([](GxPresentParameters& p) { p.BackBufferCount = 4; }), GXERR_INVALIDCALL},
        {"larger than a texture may be", with([](GxPresentParameters& p) { p.BackBufferWidth = 8193; }),
         GXERR_INVALIDCALL},
    };
    // Make releases the device of each earlier successful case before trying the next.
    for (const Case& c : cases) EXPECT_EQ(Make(c.params), c.result) << c.what;

    // Open fields are filled and written back.
    GxPresentParameters p = WindowedParams(64, 32, GXFMT_UNKNOWN);
    // GXFMT_UNKNOWN and a count of 0 are the open fields. They come back as GXFMT_X8R8G8B8 and 1.
    p.BackBufferCount = 0;
    ASSERT_EQ(d3d->CreateDevice(0, GXDEVTYPE_HAL, nullptr, kMixed, &p, &dev), GX_OK);
    EXPECT_EQ(p.BackBufferFormat, GXFMT_X8R8G8B8);
    EXPECT_EQ(p.BackBufferCount, 1u);
    GxDeviceSurface* bb = nullptr;
    // GetBackBuffer adds a reference, which is dropped before the device goes.
    ASSERT_EQ(dev->GetBackBuffer(0, 0, &bb), GX_OK);
    GxSurfaceDesc d;
    ASSERT_EQ(bb->GetDesc(&d), GX_OK);
    EXPECT_EQ(d.Width, 64u);
    EXPECT_EQ(d.Height, 32u);
    EXPECT_EQ(d.Format, GXFMT_X8R8G8B8);
    EXPECT_EQ(d.Usage, GXUSAGE_RENDERTARGET);
    bb->Release();

    // Exactly one kind of vertex processing; an absent device type.
    GxSafeRelease(dev);
    // GXCREATE_MULTITHREADED alone names no kind of vertex processing, and two kinds at once are
    // also refused.
    EXPECT_EQ(Make(WindowedParams(8, 8), GXCREATE_MULTITHREADED), GXERR_INVALIDCALL);
    EXPECT_EQ(Make(WindowedParams(8, 8), GXCREATE_MIXED_VERTEXPROCESSING | GXCREATE_SOFTWARE_VERTEXPROCESSING),
              GXERR_INVALIDCALL);
    GxPresentParameters q = WindowedParams(8, 8);
    EXPECT_EQ(d3d->CreateDevice(0, GXDEVTYPE_REF, nullptr, kMixed, &q, &dev), GXERR_NOTAVAILABLE);
    EXPECT_EQ(dev, nullptr);
}

TEST_F(RecordingDevice, LossHookAnswersLostThenNotResetUntilReset)
{
    ASSERT_EQ(Make(WindowedParams(16, 16)), GX_OK);
    EXPECT_EQ(dev->TestCooperativeLevel(), GX_OK);
    // The argument is how many TestCooperativeLevel calls answer "lost" before the answer turns to
    // "not reset". Present and Reset in between do not use them up: two queries say lost here,
    // although a Present and a Reset come between them.
    dev->SimulateDeviceLoss(2);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), GXERR_DEVICELOST);
    EXPECT_EQ(dev->TestCooperativeLevel(), GXERR_DEVICELOST);
    // Not yet resettable: a reset is refused and changes nothing.
    GxPresentParameters p = WindowedParams(32, 8);
    // While the device still answers lost, Reset is refused and the back buffer keeps its old
    // size.
    EXPECT_EQ(dev->Reset(&p), GXERR_DEVICELOST);
    EXPECT_EQ(dev->TestCooperativeLevel(), GXERR_DEVICELOST);
    EXPECT_EQ(dev->TestCooperativeLevel(), GXERR_DEVICENOTRESET);
    EXPECT_EQ(dev->TestCooperativeLevel(), GXERR_DEVICENOTRESET);
    // Present keeps answering lost in the not-reset state too; only a successful Reset ends it.
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), GXERR_DEVICELOST);

    // A failed reset keeps the device waiting for the next one.
    GxPresentParameters bad = WindowedParams(32, 8);
    bad.Windowed = 0;
    // 32 x 8 full screen is no listed mode, so this reset fails on its parameters and the loss is
    // not cleared.
    EXPECT_EQ(dev->Reset(&bad), GXERR_INVALIDCALL);
    EXPECT_EQ(dev->TestCooperativeLevel(), GXERR_DEVICENOTRESET);

    // The successful reset takes the new size, which the back buffer read below shows.
    ASSERT_EQ(dev->Reset(&p), GX_OK);
    EXPECT_EQ(dev->TestCooperativeLevel(), GX_OK);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), GX_OK);
    GxPixelImage img = Back();
    EXPECT_EQ(img.width, 32u);
    EXPECT_EQ(img.height, 8u);

    // No answer of "lost" at all: the first query already says "not reset".
    dev->SimulateDeviceLoss(0);
    EXPECT_EQ(dev->TestCooperativeLevel(), GXERR_DEVICENOTRESET);
    EXPECT_EQ(dev->Reset(&p), GX_OK);

    // Refused resets are recorded too. The four are the one refused while lost, the one with bad
    // parameters and the two that succeed.
    const auto& calls = dev->Recorder().calls;
    size_t resets = 0;
    for (const auto& c : calls)
        if (c.op == GxDeviceOp::Reset) ++resets;
    EXPECT_EQ(resets, 4u);
    EXPECT_EQ(calls.back().op, GxDeviceOp::Reset);
    EXPECT_EQ(calls.back().result, GX_OK);
}

TEST_F(RecordingDevice, ScenesDoNotNestAndPresentWaitsForTheirEnd)
{
    ASSERT_EQ(Make(WindowedParams(8, 8)), GX_OK);
    // EndScene needs an open scene, BeginScene refuses a second one, and Present is refused while
    // a scene is open.
    EXPECT_EQ(dev->EndScene(), GXERR_INVALIDCALL);
    EXPECT_EQ(dev->BeginScene(), GX_OK);
    EXPECT_EQ(dev->BeginScene(), GXERR_INVALIDCALL);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), GXERR_INVALIDCALL);
    EXPECT_EQ(dev->EndScene(), GX_OK);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), GX_OK);
}

TEST_F(RecordingDevice, ClearWorksInsideTheViewport)
{
    // An A8R8G8B8 back buffer, so the first clear's colour, alpha byte included, is what the
    // picture expects outside the viewport.
    ASSERT_EQ(Make(WindowedParams(8, 4, GXFMT_A8R8G8B8)), GX_OK);
    // No viewport has been set yet, so this clear covers all 8 x 4 pixels.
    ASSERT_EQ(dev->Clear(0, nullptr, GXCLEAR_TARGET, 0x11223344u, 1.0f, 0), GX_OK);
    // Covers columns 2 to 5 and rows 1 to 2; later clears stay inside it.
    GxViewport vp{2, 1, 4, 2, 0.0f, 1.0f};
    ASSERT_EQ(dev->SetViewport(&vp), GX_OK);
    // Depth and stencil flags still answer GX_OK here, though the parameters ask for no depth
    // buffer.
    ASSERT_EQ(dev->Clear(0, nullptr, GXCLEAR_TARGET | GXCLEAR_ZBUFFER | GXCLEAR_STENCIL, 0xFF0000FFu, 1.0f, 0), GX_OK);
    // Rectangles exclude their right and bottom edges and are cut to the viewport. {0,0,3,4} keeps
    // only column 2 of rows 1 and 2. {5,2,9,9} keeps only pixel (5,2). These are the W cells in
    // the grid below.
    GxRectL rects[2] = {{0, 0, 3, 4}, {5, 2, 9, 9}};
    ASSERT_EQ(dev->Clear(2, rects, GXCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0), GX_OK);
    GxPixelImage img = Back();
    const char* want[4] = {
        "........",
        "..WBBB..",
        "..WBBW..",
        "........",
    };
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            uint32_t expected = want[y][x] == 'W' ? 0xFFFFFFFFu : want[y][x] == 'B' ? 0xFF0000FFu : 0x11223344u;
            EXPECT_EQ(img.At(x, y), expected) << x << "," << y;
        }
    }
    // The picture reaches the presented copy only with Present.
    GxPixelImage shown;
    // Before any Present the presented copy reads as zero.
    ASSERT_EQ(dev->ReadPresented(&shown), GX_OK);
    EXPECT_EQ(shown.At(0, 0), 0u);
    ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), GX_OK);
    ASSERT_EQ(dev->ReadPresented(&shown), GX_OK);
    EXPECT_EQ(shown.pixels, img.pixels);

    // A count of one with no rectangles is refused.
    EXPECT_EQ(dev->Clear(1, nullptr, GXCLEAR_TARGET, 0, 1.0f, 0), GXERR_INVALIDCALL);
    // This viewport reaches x 6 + 4 = 10, past the width of 8. It is refused and the earlier
    // viewport stays.
    GxViewport outside{6, 0, 4, 4, 0.0f, 1.0f};
    EXPECT_EQ(dev->SetViewport(&outside), GXERR_INVALIDCALL);
    GxViewport kept;
    ASSERT_EQ(dev->GetViewport(&kept), GX_OK);
    EXPECT_EQ(kept, vp);
}

TEST_F(RecordingDevice, ResetRestoresTheDefaultState)
{
    ASSERT_EQ(Make(WindowedParams(8, 8)), GX_OK);
    // The defaults that a reset must bring back: lighting on, stage 0 modulating and stage 1
    // disabled.
    uint32_t v = 0;
    ASSERT_EQ(dev->GetRenderState(GXRS_LIGHTING, &v), GX_OK);
    EXPECT_EQ(v, 1u);
    ASSERT_EQ(dev->GetTextureStageState(0, GXTSS_COLOROP, &v), GX_OK);
    EXPECT_EQ(v, static_cast<uint32_t>(GXTOP_MODULATE));
    ASSERT_EQ(dev->GetTextureStageState(1, GXTSS_COLOROP, &v), GX_OK);
    EXPECT_EQ(v, static_cast<uint32_t>(GXTOP_DISABLE));

    ASSERT_EQ(dev->SetRenderState(GXRS_LIGHTING, 0), GX_OK);
    ASSERT_EQ(dev->SetRenderState(GXRS_BLENDOPALPHA, GXBLENDOP_MAX), GX_OK);
    ASSERT_EQ(dev->SetTextureStageState(7, GXTSS_ALPHAARG2, GXTA_DIFFUSE), GX_OK);
    ASSERT_EQ(dev->SetSamplerState(0, GXSAMP_MAGFILTER, GXTEXF_LINEAR), GX_OK);
    GxViewport vp{1, 1, 2, 2, 0.0f, 1.0f};
    ASSERT_EQ(dev->SetViewport(&vp), GX_OK);
    // GX_RENDERSTATE_COUNT is one past the last state, and stage 8 is one past the last stage;
    // stage 7 is accepted above.
    EXPECT_EQ(dev->SetRenderState(static_cast<GxRenderStateType>(GX_RENDERSTATE_COUNT), 0), GXERR_INVALIDCALL);
    EXPECT_EQ(dev->SetTextureStageState(8, GXTSS_COLOROP, 0), GXERR_INVALIDCALL);

    GxPresentParameters p = WindowedParams(20, 10);
    // The reset also sets the viewport to the whole new 20 x 10 back buffer and discards the
    // 1,1,2,2 one.
    ASSERT_EQ(dev->Reset(&p), GX_OK);
    ASSERT_EQ(dev->GetRenderState(GXRS_LIGHTING, &v), GX_OK);
    EXPECT_EQ(v, 1u);
    ASSERT_EQ(dev->GetRenderState(GXRS_BLENDOPALPHA, &v), GX_OK);
    EXPECT_EQ(v, static_cast<uint32_t>(GXBLENDOP_ADD));
    ASSERT_EQ(dev->GetTextureStageState(7, GXTSS_ALPHAARG2, &v), GX_OK);
    EXPECT_EQ(v, GXTA_CURRENT);
    ASSERT_EQ(dev->GetSamplerState(0, GXSAMP_MAGFILTER, &v), GX_OK);
    EXPECT_EQ(v, static_cast<uint32_t>(GXTEXF_POINT));
    GxViewport after;
    ASSERT_EQ(dev->GetViewport(&after), GX_OK);
    EXPECT_EQ(after, (GxViewport{0, 0, 20, 10, 0.0f, 1.0f}));
    // The back buffer is the render target again, now of the new size.
    GxDeviceSurface* rt = nullptr;
    ASSERT_EQ(dev->GetRenderTarget(0, &rt), GX_OK);
    GxSurfaceDesc d;
    // Only the width is checked; GetDesc's result is not.
    rt->GetDesc(&d);
    EXPECT_EQ(d.Width, 20u);
    rt->Release();
}

TEST_F(RecordingDevice, ScreenVertexDrawsAreRecorded)
{
    ASSERT_EQ(Make(WindowedParams(8, 8)), GX_OK);
    GxScreenVertex quad[4] = {V(0, 0), V(0, 4), V(4, 4), V(4, 0)};
    ASSERT_EQ(dev->SetFVF(GXFVF_SCREENVERTEX), GX_OK);
    // Outside a scene nothing is drawn.
    EXPECT_EQ(dev->DrawPrimitiveUP(GXPT_TRIANGLEFAN, 2, quad, sizeof(GxScreenVertex)), GXERR_INVALIDCALL);
    ASSERT_EQ(dev->BeginScene(), GX_OK);
    // Cleared so that the record holds only what follows.
    dev->Recorder().Clear();
    ASSERT_EQ(dev->DrawPrimitiveUP(GXPT_TRIANGLEFAN, 2, quad, sizeof(GxScreenVertex)), GX_OK);
    ASSERT_EQ(dev->Recorder().calls.size(), 1u);
    const GxDeviceCall& c = dev->Recorder().calls[0];
    EXPECT_EQ(c.op, GxDeviceOp::DrawPrimitiveUP);
    EXPECT_EQ(c.args[0], static_cast<uint32_t>(GXPT_TRIANGLEFAN));
    EXPECT_EQ(c.args[1], 2u);
    EXPECT_EQ(c.args[2], 32u);
    // A triangle fan of two primitives uses four vertices, and all four are copied into the
    // record.
    ASSERT_EQ(c.vertices.size(), 4u);
    EXPECT_EQ(c.vertices[2].x, 4.0f);
    EXPECT_EQ(c.vertices[1].y, 4.0f);

    // A stride that does not match the vertex format is refused, as are zero primitives and null
    // data. After the format changes to XYZRHW with diffuse, the 32-byte stride no longer matches.
    EXPECT_EQ(dev->DrawPrimitiveUP(GXPT_TRIANGLEFAN, 2, quad, 28), GXERR_INVALIDCALL);
    EXPECT_EQ(dev->DrawPrimitiveUP(GXPT_TRIANGLEFAN, 0, quad, 32), GXERR_INVALIDCALL);
    EXPECT_EQ(dev->DrawPrimitiveUP(GXPT_TRIANGLEFAN, 2, nullptr, 32), GXERR_INVALIDCALL);
    ASSERT_EQ(dev->SetFVF(GXFVF_XYZRHW | GXFVF_DIFFUSE), GX_OK);
    EXPECT_EQ(dev->DrawPrimitiveUP(GXPT_TRIANGLEFAN, 2, quad, 32), GXERR_INVALIDCALL);
    // Five: the accepted draw and the four refused ones, since refused calls are recorded too.
    EXPECT_EQ(dev->Recorder().Count(GxDeviceOp::DrawPrimitiveUP), 5u);
    EXPECT_EQ(dev->EndScene(), GX_OK);

    // The binding calls the engine makes before a draw are accepted and recorded.
    dev->Recorder().Clear();
    EXPECT_EQ(dev->SetVertexShader(nullptr), GX_OK);
    // Null shader, stream and texture are accepted as unbinding. A null light is refused, yet
    // still appears in the op list.
    EXPECT_EQ(dev->SetStreamSource(3, nullptr, 0, 0), GX_OK);
    EXPECT_EQ(dev->SetTexture(0, nullptr), GX_OK);
    EXPECT_EQ(dev->LightEnable(4, true), GX_OK);
    GxLight light;
    light.Type = GXLIGHT_POINT;
    light.Range = 30.0f;
    EXPECT_EQ(dev->SetLight(1, &light), GX_OK);
    EXPECT_EQ(dev->SetLight(1, nullptr), GXERR_INVALIDCALL);
    std::vector<GxDeviceOp> ops;
    for (const auto& call : dev->Recorder().calls) ops.push_back(call.op);
    EXPECT_EQ(ops, (std::vector<GxDeviceOp>{GxDeviceOp::SetVertexShader, GxDeviceOp::SetStreamSource,
                                            GxDeviceOp::SetTexture, GxDeviceOp::LightEnable, GxDeviceOp::SetLight,
                                            GxDeviceOp::SetLight}));
    // calls[4] is the accepted SetLight; its first recorded float is the light's range.
    EXPECT_EQ(dev->Recorder().calls[4].f[0], 30.0f);
}

TEST_F(RecordingDevice, VertexProcessingSwitchFollowsTheCreationFlags)
{
    ASSERT_EQ(Make(WindowedParams(8, 8)), GX_OK);
    EXPECT_FALSE(dev->GetSoftwareVertexProcessing());
    // A device made with kMixed may switch to software processing. One made with hardware
    // processing refuses the switch and stays off.
    EXPECT_EQ(dev->SetSoftwareVertexProcessing(true), GX_OK);
    EXPECT_TRUE(dev->GetSoftwareVertexProcessing());
    ASSERT_EQ(Make(WindowedParams(8, 8), GXCREATE_SOFTWARE_VERTEXPROCESSING), GX_OK);
    EXPECT_TRUE(dev->GetSoftwareVertexProcessing());
    ASSERT_EQ(Make(WindowedParams(8, 8), GXCREATE_HARDWARE_VERTEXPROCESSING), GX_OK);
    EXPECT_EQ(dev->SetSoftwareVertexProcessing(true), GXERR_INVALIDCALL);
    EXPECT_FALSE(dev->GetSoftwareVertexProcessing());
}

TEST_F(RecordingDevice, ChildrenOutliveTheDeviceSafely)
{
    ASSERT_EQ(Make(WindowedParams(8, 8)), GX_OK);
    GxDeviceSwapChain* chain = nullptr;
    // A Present through the swap chain is recorded as the device's Present.
    ASSERT_EQ(dev->GetSwapChain(0, &chain), GX_OK);
    GxDeviceSurface* bb = nullptr;
    ASSERT_EQ(chain->GetBackBuffer(0, &bb), GX_OK);
    EXPECT_EQ(chain->Present(nullptr, nullptr, nullptr, 0), GX_OK);
    EXPECT_EQ(dev->Recorder().Count(GxDeviceOp::Present), 1u);
    GxPresentParameters p;
    ASSERT_EQ(chain->GetPresentParameters(&p), GX_OK);
    EXPECT_EQ(p.BackBufferWidth, 8u);
    // Only chain 0 exists. Chain 0 is fetched twice, so two references are held. One is released
    // here and the last after the device is gone.
    EXPECT_EQ(dev->GetSwapChain(1, &chain), GXERR_INVALIDCALL);
    ASSERT_EQ(dev->GetSwapChain(0, &chain), GX_OK);
    chain->Release();

    // With the device released, the chain refuses Present and GetBackBuffer, while the surface
    // fetched earlier still answers GetDesc.
    GxSafeRelease(dev);
    EXPECT_EQ(chain->Present(nullptr, nullptr, nullptr, 0), GXERR_INVALIDCALL);
    GxDeviceSurface* again = nullptr;
    EXPECT_EQ(chain->GetBackBuffer(0, &again), GXERR_INVALIDCALL);
    GxSurfaceDesc d;
    EXPECT_EQ(bb->GetDesc(&d), GX_OK);
    bb->Release();
    chain->Release();
}

TEST_F(RecordingDevice, CreateDeviceFailuresComeFromTheAdapterDescription)
{
    GxSafeRelease(d3d);
    // The first CreateDevice fails with this code and the next succeeds, as the two Make calls
    // below show.
    adapter.createDeviceFailures = 1;
    adapter.createDeviceFailure = GXERR_OUTOFVIDEOMEMORY;
    d3d = GxCreateRecordingDirect3D(adapter);
    EXPECT_EQ(Make(WindowedParams(8, 8)), GXERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(dev, nullptr);
    EXPECT_EQ(Make(WindowedParams(8, 8)), GX_OK);

    // q starts at 7 to show it is written. Zero samples give one quality level. Two samples are
    // unavailable and zero q. Seventeen count as an invalid argument rather than an unavailable
    // one.
    uint32_t q = 7;
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, GXDEVTYPE_HAL, GXFMT_X8R8G8B8, true, 0, &q), GX_OK);
    EXPECT_EQ(q, 1u);
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, GXDEVTYPE_HAL, GXFMT_X8R8G8B8, true, 2, &q), GXERR_NOTAVAILABLE);
    EXPECT_EQ(q, 0u);
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, GXDEVTYPE_HAL, GXFMT_X8R8G8B8, true, 17, &q), GXERR_INVALIDARG);
    // Adapter 1 lists no modes. On adapter 0 mode index 2 is refused and index 1 answers.
    EXPECT_EQ(d3d->GetAdapterModeCount(1, GXFMT_X8R8G8B8), 0u);
    GxDisplayMode m;
    EXPECT_EQ(d3d->EnumAdapterModes(0, GXFMT_X8R8G8B8, 2, &m), GXERR_INVALIDCALL);
    EXPECT_EQ(d3d->EnumAdapterModes(0, GXFMT_X8R8G8B8, 1, &m), GX_OK);
    EXPECT_EQ(m, (GxDisplayMode{1024, 768, 60, GXFMT_X8R8G8B8}));
}

// Every texture the device makes counts against one budget: managed pictures and render targets
// twice (the GPU's copy and the CPU copy they may keep), scratch surfaces once, every level.
TEST_F(RecordingDevice, TexturesCountAgainstOneBudgetAndGiveItBackWhenReleased)
{
    // The budget is set through the adapter, so d3d is rebuilt before the device is made.
    constexpr uint64_t kMiB = 1u << 20;
    GxSafeRelease(d3d);
    adapter.desc.textureBudget = 7 * kMiB;
    d3d = GxCreateRecordingDirect3D(adapter);
    ASSERT_EQ(Make(WindowedParams(64, 32)), GX_OK);
    EXPECT_EQ(dev->GetTextureBudget(), 7 * kMiB);
    // base is whatever the device already counts before any texture is made, the 64 x 32 back
    // buffer included. Every figure below is relative to it.
    const uint64_t base = dev->GetTextureBytes();

    GxDeviceTexture* picture = nullptr;
    ASSERT_EQ(dev->CreateTexture(512, 512, 1, 0, GXFMT_A8R8G8B8, GXPOOL_MANAGED, &picture), GX_OK);
    // 512 x 512 x 4 bytes is 1 MiB, counted twice for a managed texture.
    EXPECT_EQ(dev->GetTextureBytes(), base + 2 * kMiB);
    GxDeviceSurface* target = nullptr;
    ASSERT_EQ(dev->CreateRenderTarget(512, 512, GXFMT_A8R8G8B8, GXMULTISAMPLE_NONE, 0, false, &target), GX_OK);
    EXPECT_EQ(dev->GetTextureBytes(), base + 4 * kMiB);
    // A full chain of 256 x 256 levels: 256 KiB + 64 + 16 + 4 + 1 + ... bytes, twice.
    GxDeviceTexture* chain = nullptr;
    ASSERT_EQ(dev->CreateTexture(256, 256, 0, 0, GXFMT_A8R8G8B8, GXPOOL_MANAGED, &chain), GX_OK);
    // 256 x 256 x 4 = 262144, plus 65536, 16384, 4096, 1024, 256, 64, 16 and 4 down to 1 x 1,
    // gives 349524 per copy.
    EXPECT_EQ(dev->GetTextureBytes(), base + 4 * kMiB + 2 * 349524);

    // Past the budget: refused, nothing handed out or counted, and no line: the caller, which
    // knows what the texture is, says it from the figures the device offers.
    const uint32_t errors = GxGetErrorCount();
    // A non-null value, to show that a refused call sets the pointer to null.
    GxDeviceTexture* over = reinterpret_cast<GxDeviceTexture*>(1);
    // 1024 x 512 x 4 = 2 MiB, doubled, is 4 MiB. With about 4.67 MiB over base already held, the
    // total passes 7 MiB.
    EXPECT_EQ(dev->CreateTexture(1024, 512, 1, 0, GXFMT_A8R8G8B8, GXPOOL_MANAGED, &over), GXERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(over, nullptr);
    const GxTextureRefusal refusal = dev->GetTextureRefusal();
    EXPECT_EQ(refusal.asks, 4 * kMiB);
    EXPECT_EQ(refusal.held, base + 4 * kMiB + 2 * 349524);
    EXPECT_EQ(refusal.budget, dev->GetTextureBudget());
    GxDeviceSurface* overTarget = nullptr;
    // Default-pool render-target textures and render targets are counted twice as well, so each
    // asks 4 MiB and is refused.
    EXPECT_EQ(dev->CreateTexture(1024, 512, 1, GXUSAGE_RENDERTARGET, GXFMT_A8R8G8B8, GXPOOL_DEFAULT, &over),
              GXERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(dev->CreateRenderTarget(1024, 512, GXFMT_A8R8G8B8, GXMULTISAMPLE_NONE, 0, false, &overTarget),
              GXERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(overTarget, nullptr);
    EXPECT_EQ(dev->GetTextureRefusal().asks, 4 * kMiB);
    EXPECT_EQ(GxGetErrorCount(), errors);
    EXPECT_EQ(dev->GetTextureBytes(), base + 4 * kMiB + 2 * 349524);

    // A scratch surface has no GPU copy: it counts once, and fits where a picture would not.
    GxDeviceSurface* scratch = nullptr;
    // The same 2 MiB counted once fits under the budget. A success sets the refusal figures' asks
    // back to 0.
    ASSERT_EQ(dev->CreateOffscreenPlainSurface(1024, 512, GXFMT_A8R8G8B8, GXPOOL_SCRATCH, &scratch), GX_OK);
    EXPECT_EQ(dev->GetTextureRefusal().asks, 0u) << "the figures are the last texture's";
    EXPECT_EQ(dev->GetTextureBytes(), base + 6 * kMiB + 2 * 349524);

    // Released textures give their bytes back, and what was refused now fits.
    GxSafeRelease(picture);
    GxSafeRelease(target);
    EXPECT_EQ(dev->GetTextureBytes(), base + 2 * kMiB + 2 * 349524);
    ASSERT_EQ(dev->CreateTexture(1024, 512, 1, 0, GXFMT_A8R8G8B8, GXPOOL_MANAGED, &over), GX_OK);
    EXPECT_EQ(dev->GetTextureBytes(), base + 6 * kMiB + 2 * 349524);
    GxSafeRelease(over);
    GxSafeRelease(chain);
    GxSafeRelease(scratch);
    EXPECT_EQ(dev->GetTextureBytes(), base);

    // One texture larger than the whole budget, and a texture that outlives its device.
    EXPECT_EQ(dev->CreateTexture(2048, 1024, 1, 0, GXFMT_A8R8G8B8, GXPOOL_MANAGED, &over), GXERR_OUTOFVIDEOMEMORY);
    ASSERT_EQ(dev->CreateTexture(512, 512, 1, 0, GXFMT_A8R8G8B8, GXPOOL_MANAGED, &picture), GX_OK);
    // The device goes first; the texture is released afterwards, outliving it.
    GxSafeRelease(dev);
    GxSafeRelease(picture);
}

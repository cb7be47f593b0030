// The GL device draws a run of quads of one state (a page of glyphs, a row of sprites) in one GL
// draw. The picture must be the one the quads give drawn one by one, and a quad that waits for
// its run must still see its texture, target and place in the frame as they were when it was
// given.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "tests/graphics/graphics_test_support.h"
#include "platform/device/GxDevice.h"

namespace {

constexpr uint32_t kW = 64, kH = 48;

struct Device : gxtest::GLDevice
{
    Device() : GLDevice(kW, kH)
    {
        if (!dev) return;
        // The engine's normal alpha blend: texture times diffuse, source alpha over the target.
        dev->SetFVF(GXFVF_SCREENVERTEX);
        dev->SetRenderState(GXRS_CULLMODE, GXCULL_NONE);
        dev->SetRenderState(GXRS_ALPHABLENDENABLE, 1);
        dev->SetRenderState(GXRS_SRCBLEND, GXBLEND_SRCALPHA);
        dev->SetRenderState(GXRS_DESTBLEND, GXBLEND_INVSRCALPHA);
        dev->SetTextureStageState(0, GXTSS_COLOROP, GXTOP_MODULATE);
        dev->SetTextureStageState(0, GXTSS_ALPHAOP, GXTOP_MODULATE);
        dev->SetTextureStageState(0, GXTSS_ALPHAARG1, GXTA_TEXTURE);
        dev->SetTextureStageState(0, GXTSS_ALPHAARG2, GXTA_DIFFUSE);
    }
    // A texture of one colour.
    GxDeviceTexture* Solid(uint32_t argb, uint32_t usage = 0) const
    {
        GxDeviceTexture* t = nullptr;
        const GxPool pool = usage ? GXPOOL_DEFAULT : GXPOOL_MANAGED;
        if (dev->CreateTexture(4, 4, 1, usage, GXFMT_A8R8G8B8, pool, &t) != GX_OK) return nullptr;
        if (usage) return t;
        Fill(t, argb);
        return t;
    }
    static void Fill(GxDeviceTexture* t, uint32_t argb)
    {
        GxLockedRect lr;
        ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), GX_OK);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x) static_cast<uint32_t*>(lr.pBits)[y * (lr.Pitch / 4) + x] = argb;
        ASSERT_EQ(t->UnlockRect(0), GX_OK);
    }

    // A quad over pixels [x0, x1) x [y0, y1) as the engine gives it (a fan of four, half a pixel
    // off), or as a list of two triangles.
    void Quad(float x0, float y0, float x1, float y1, uint32_t diffuse, bool list = false) const
    {
        const GxScreenVertex v[4] = {{x0 - 0.5f, y0 - 0.5f, 0, 1, diffuse, 0, 0, 0},
                                     {x0 - 0.5f, y1 - 0.5f, 0, 1, diffuse, 0, 0, 1},
                                     {x1 - 0.5f, y1 - 0.5f, 0, 1, diffuse, 0, 1, 1},
                                     {x1 - 0.5f, y0 - 0.5f, 0, 1, diffuse, 0, 1, 0}};
        if (!list) {
            ASSERT_EQ(dev->DrawPrimitiveUP(GXPT_TRIANGLEFAN, 2, v, sizeof(GxScreenVertex)), GX_OK);
            return;
        }
        const GxScreenVertex t[6] = {v[0], v[1], v[2], v[0], v[2], v[3]};
        ASSERT_EQ(dev->DrawPrimitiveUP(GXPT_TRIANGLELIST, 2, t, sizeof(GxScreenVertex)), GX_OK);
    }

    GxPixelImage Back() const
    {
        GxPixelImage img;
        EXPECT_EQ(dev->ReadBackBuffer(&img), GX_OK);
        return img;
    }
};

// Twelve overlapping half-transparent quads, each blending over the ones before it.
void Overlapping(const Device& d, const std::function<void(int)>& before, bool list)
{
    for (int i = 0; i < 12; ++i) {
        before(i);
        const float x = static_cast<float>(i * 4);
        d.Quad(x, 4.0f + static_cast<float>(i), x + 20.0f, 30.0f + static_cast<float>(i),
               0x80000000u | (0x1F3A5Bu * static_cast<uint32_t>(i + 1) & 0xFFFFFFu), list);
    }
}

}  // namespace

// The same quads drawn as one run and one by one (every other quad samples a second texture of
// the same colour, so that no two neighbours join) give the same picture, for quads given as
// fans and as lists of triangles; the run takes one GL draw.
TEST(DrawRunsGL, ARunGivesThePictureOfItsQuadsDrawnOneByOne)
{
    for (const bool list : {false, true}) {
        SCOPED_TRACE(list ? "lists of triangles" : "fans");
        Device d;
        if (!d.dev) GTEST_SKIP() << "no GL device";
        GxDeviceTexture* a = d.Solid(0xFFFFFFFFu);
        GxDeviceTexture* b = d.Solid(0xFFFFFFFFu);
        ASSERT_TRUE(a && b);

        auto frame = [&](bool alternate) {
            EXPECT_EQ(d.dev->Clear(0, nullptr, GXCLEAR_TARGET, 0xFF000000u, 1.0f, 0), GX_OK);
            EXPECT_EQ(d.dev->BeginScene(), GX_OK);
            const GxFrameStats before = d.dev->GetFrameStats();
            Overlapping(d, [&](int i) { d.dev->SetTexture(0, alternate && (i & 1) ? b : a); }, list);
            GxPixelImage img = d.Back();
            const GxFrameStats after = d.dev->GetFrameStats();
            EXPECT_EQ(after.drawsExecuted - before.drawsExecuted, 12u);
            EXPECT_EQ(after.drawCalls - before.drawCalls, alternate ? 12u : 1u);
            EXPECT_EQ(d.dev->EndScene(), GX_OK);
            EXPECT_EQ(d.dev->Present(nullptr, nullptr, nullptr, nullptr), GX_OK);
            return img;
        };
        const GxPixelImage joined = frame(false);
        const GxPixelImage apart = frame(true);
        ASSERT_EQ(joined.pixels.size(), apart.pixels.size());
        EXPECT_TRUE(joined.pixels == apart.pixels);
        EXPECT_NE(joined.At(30, 20), 0xFF000000u) << "the quads were drawn";
        a->Release();
        b->Release();
    }
}

// A quad waiting for its run sees its texture as it was when the quad was given, though the
// texture is written or released before the run is drawn; a quad drawn into a target texture
// is in it when the next quad samples that target; a read of the back buffer sees every quad
// given before it.
TEST(DrawRunsGL, AWaitingQuadKeepsWhatItWasGiven)
{
    Device d;
    if (!d.dev) GTEST_SKIP() << "no GL device";
    GxDeviceTexture* t = d.Solid(0xFFFF0000u);
    GxDeviceTexture* gone = d.Solid(0xFF0000FFu);
    GxDeviceTexture* target = d.Solid(0, GXUSAGE_RENDERTARGET);
    ASSERT_TRUE(t && gone && target);
    GxDeviceSurface* back = nullptr;
    GxDeviceSurface* into = nullptr;
    ASSERT_EQ(d.dev->GetBackBuffer(0, 0, &back), GX_OK);
    ASSERT_EQ(target->GetSurfaceLevel(0, &into), GX_OK);

    ASSERT_EQ(d.dev->Clear(0, nullptr, GXCLEAR_TARGET, 0xFF000000u, 1.0f, 0), GX_OK);
    ASSERT_EQ(d.dev->BeginScene(), GX_OK);
    // Red, then the same texture made green: the first quad keeps its red.
    d.dev->SetTexture(0, t);
    d.Quad(0, 0, 8, 8, 0xFFFFFFFFu);
    Device::Fill(t, 0xFF00FF00u);
    d.Quad(8, 0, 16, 8, 0xFFFFFFFFu);
    // Blue, its texture released before anything else is drawn.
    d.dev->SetTexture(0, gone);
    d.Quad(16, 0, 24, 8, 0xFFFFFFFFu);
    d.dev->SetTexture(0, nullptr);
    gone->Release();
    gone = nullptr;
    // Two quads into the target (a clear of it first), then the target drawn on the frame.
    ASSERT_EQ(d.dev->SetRenderTarget(0, into), GX_OK);
    ASSERT_EQ(d.dev->Clear(0, nullptr, GXCLEAR_TARGET, 0xFF000000u, 1.0f, 0), GX_OK);
    d.dev->SetTexture(0, t);
    d.Quad(0, 0, 2, 4, 0xFFFFFFFFu);
    d.Quad(2, 0, 4, 4, 0xFFFFFFFFu);
    ASSERT_EQ(d.dev->SetRenderTarget(0, back), GX_OK);
    d.dev->SetTexture(0, target);
    d.Quad(24, 0, 32, 8, 0xFFFFFFFFu);
    d.dev->SetTexture(0, nullptr);
    d.Quad(32, 0, 40, 8, 0xFFFFFF00u);

    const GxPixelImage img = d.Back();
    EXPECT_EQ(img.At(4, 4), 0xFFFF0000u);
    EXPECT_EQ(img.At(12, 4), 0xFF00FF00u);
    EXPECT_EQ(img.At(20, 4), 0xFF0000FFu);
    EXPECT_EQ(img.At(28, 4), 0xFF00FF00u);
    EXPECT_EQ(img.At(36, 4), 0xFFFFFF00u);
    EXPECT_EQ(img.At(44, 4), 0xFF000000u);
    EXPECT_EQ(d.dev->EndScene(), GX_OK);
    EXPECT_EQ(d.dev->Present(nullptr, nullptr, nullptr, nullptr), GX_OK);
    into->Release();
    back->Release();
    target->Release();
    t->Release();
}

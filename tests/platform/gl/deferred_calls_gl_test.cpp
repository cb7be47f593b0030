// The GL device's deferred clears and draws: while a frame asks what the last shown frame asked,
// its calls wait and report success; when they are carried out at last, a failure among them
// is not lost behind the calls that worked after it. The failure here is the driver's own: a GL
// error pending when a waiting clear is carried out, as a driver leaves one behind.
#include <gtest/gtest.h>

#include <string>

#include "tests/graphics/graphics_test_support.h"
#include "platform/device/GxDevice.h"
#include "platform/gl/GxGLDevice.h"

namespace {

constexpr uint32_t kW = 32, kH = 24;
const GxRectL kCorner{0, 0, 8, 8};

struct Device : gxtest::GLDevice
{
    Device() : GLDevice(kW, kH) {}
    // Leaves a GL error for the next GL call of the device to find.
    void BreakNextGLCall() const
    {
        auto* gl = dynamic_cast<GxGLDirect3D*>(d3d);
        ASSERT_NE(gl, nullptr);
        gl->Context().GL().glEnable(0xFFFFu);  // no such capability: GL_INVALID_ENUM
    }
    // A frame of a whole clear and a corner in that colour.
    GxResult ClearWholeAndCorner(uint32_t corner) const
    {
        const GxResult whole = dev->Clear(0, nullptr, GXCLEAR_TARGET, 0xFF102030u, 1.0f, 0);
        const GxResult part = dev->Clear(1, &kCorner, GXCLEAR_TARGET, corner, 1.0f, 0);
        return GxFailed(whole) ? whole : part;
    }
};

size_t Count(const std::u16string& text, const std::u16string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

// The whole clear waits (it equals the shown frame's first call); the corner's clear differs,
// so both are carried out: the first fails, the second works, and the caller hears the failure.
TEST(DeferredCallsGL, AFlushReportsTheFirstFailureNotTheLastResult)
{
    gxtest::LogFolder logs;
    Device d;
    ASSERT_NE(d.dev, nullptr) << GxWideToUtf8(logs.Error());
    ASSERT_EQ(d.ClearWholeAndCorner(0xFFFF0000u), GX_OK);
    ASSERT_EQ(d.dev->Present(nullptr, nullptr, nullptr, nullptr), GX_OK);

    ASSERT_EQ(d.dev->Clear(0, nullptr, GXCLEAR_TARGET, 0xFF102030u, 1.0f, 0), GX_OK) << "it waits";
    d.BreakNextGLCall();
    EXPECT_EQ(d.dev->Clear(1, &kCorner, GXCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), GXERR_DRIVERINTERNALERROR);
    // The waiting clear's own caller has long returned: the log names it.
    EXPECT_EQ(Count(logs.Error(), u"Warning/GLDevice Deferred Clear Failed"), 1u) << GxWideToUtf8(logs.Error());
    ASSERT_EQ(d.dev->Present(nullptr, nullptr, nullptr, nullptr), GX_OK);

    // The next frame reports success again.
    EXPECT_EQ(d.ClearWholeAndCorner(0xFF0000FFu), GX_OK);
    ASSERT_EQ(d.dev->Present(nullptr, nullptr, nullptr, nullptr), GX_OK);
    GxPixelImage img;
    ASSERT_EQ(d.dev->ReadPresented(&img), GX_OK);
    EXPECT_EQ(img.At(2, 2), 0xFF0000FFu);
    EXPECT_EQ(img.At(20, 20), 0xFF102030u);
}

// A frame cut short by its present carries out what waited there, where no caller waits for
// the result: a failure says so in the log.
TEST(DeferredCallsGL, AFailureCarriedOutByThePresentIsLogged)
{
    gxtest::LogFolder logs;
    Device d;
    ASSERT_NE(d.dev, nullptr) << GxWideToUtf8(logs.Error());
    ASSERT_EQ(d.ClearWholeAndCorner(0xFFFF0000u), GX_OK);
    ASSERT_EQ(d.dev->Present(nullptr, nullptr, nullptr, nullptr), GX_OK);

    ASSERT_EQ(d.dev->Clear(0, nullptr, GXCLEAR_TARGET, 0xFF102030u, 1.0f, 0), GX_OK) << "it waits";
    d.BreakNextGLCall();
    d.dev->Present(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(Count(logs.Error(), u"Warning/GLDevice Deferred Clear Failed"), 1u) << GxWideToUtf8(logs.Error());
}

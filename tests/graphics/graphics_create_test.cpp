// GxGraphics::Create and Release over a recording adapter that each test describes: the mode
// search, the resource formats, the present parameters of the screen modes, the multisample
// choice, the device-type fallbacks, the failures and the "device.log" report.
#include <gtest/gtest.h>

#include <cstdlib>

#include "graphics/GxGraphics.h"
#include "graphics/GxGraphicsSettings.h"
#include "graphics_test_support.h"
#include "platform/recording/GxDeviceRecording.h"

namespace {

// Fixture shared by the Create tests. Each test edits `adapter` before calling Create. The global
// graphics settings and the device are reset around every test, so one case cannot change the
// next.
class GraphicsCreate : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings are a process-wide singleton, so they go back to startup values before each
        // test. Otherwise a field changed earlier (vsync, bit depths, screen mode) would change
        // which modes and formats are chosen here.
        GxGetGraphicsSettings().SetStartupValues();
        // Starts from the default recording adapter. Each test then overwrites only the
        // description fields it cares about, such as the mode list or the format lists.
        adapter = GxDefaultRecordingAdapter();
    }
    void TearDown() override
    {
        // Release runs even when a test's Create failed or the test already released. The next
        // test's Create therefore starts with no device and no Direct3D object.
        GxGraphics::Release();
        // Clears the factory so the lambda installed by Create, which captures this fixture, is
        // not left installed after the fixture is destroyed.
        GxGraphics::SetDirect3DFactory(nullptr);
        // Resets the settings again because Create itself can rewrite a setting, as
        // MultisampleChoice shows when the multisample mode is turned off.
        GxGetGraphicsSettings().SetStartupValues();
    }

    bool Create()
    {
        // The lambda reads `adapter` when Create calls the factory, not when it is installed.
        // Changes made to the adapter between calls to this helper therefore reach the next
        // Create. The void* argument is ignored.
        GxGraphics::SetDirect3DFactory([this](void*) { return GxCreateRecordingDirect3D(adapter); });
        // All four arguments are null, so the tests rely on a null window being accepted.
        // FailuresBeforeTheDevice shows this stops holding once DISPLAY is set and GX_HEADLESS is
        // "0".
        return GxGraphics::Create(nullptr, nullptr, nullptr, nullptr);
    }

    // Downcasts to the recording device so tests can read its type, behaviour flags, present
    // parameters and recorded calls. It yields null when no device exists.
    GxDeviceCore* Device() { return dynamic_cast<GxDeviceCore*>(GxGraphics::GetDevice()); }
    // Splits the captured device-log text into lines for ordered matching with gxtest::InOrder.
    std::vector<std::u16string> DeviceLog() { return gxtest::Lines(logs.Device()); }

    // The same singleton that SetUp and TearDown reset. Writing through this reference changes
    // what the next Create reads.
    GxGraphicsSettings& settings = GxGetGraphicsSettings();
    // Captures the device and error logs. Tests that need only one case's output make another
    // LogFolder, and the exact-match checks on its text rely on that.
    gxtest::LogFolder logs;
    GxRecordingAdapter adapter;
};

// Builds a display mode in the order width, height, refresh rate, format. The format defaults to
// X8R8G8B8, which the tests treat as the desktop's format.
GxDisplayMode Mode(uint32_t w, uint32_t h, uint32_t hz, GxFormat f = GXFMT_X8R8G8B8) { return {w, h, hz, f}; }

}  // namespace

// Checks the present parameters Create prepares for the window, window-size, full-screen and
// double-size full-screen modes. It also checks that Release clears both the device and the
// Direct3D object.
TEST_F(GraphicsCreate, PresentParametersOfTheFourModes)
{
    // With these three modes, full screen takes 1024x768 at 60 Hz and window-size takes 1920x1080.
    // Full-screen X2 takes 2048x1536 at 75 Hz, which is 1024x768 doubled in each direction.
    adapter.desc.modes = {Mode(1920, 1080, 60), Mode(1024, 768, 60), Mode(2048, 1536, 75)};
    ASSERT_TRUE(Create());
    // With startup settings and a desktop usable for windowed drawing, Create starts in window
    // mode.
    EXPECT_EQ(GxGraphics::GetScreenMode(), SCRMODE_WINDOW);

    // Expected window-mode parameters: the requested 1024x768, one back buffer, flip swap, D24S8
    // depth-stencil and a one-frame interval. Every field not set here must equal its
    // default-constructed value.
    GxPresentParameters w;
    w.BackBufferWidth = 1024;
    w.BackBufferHeight = 768;
    w.BackBufferFormat = GXFMT_X8R8G8B8;
    w.BackBufferCount = 1;
    w.SwapEffect = GXSWAPEFFECT_FLIP;
    w.Windowed = 1;
    w.AutoDepthStencilFormat = GXFMT_D24S8;
    w.PresentationInterval = GXPRESENT_INTERVAL_ONE;
    EXPECT_EQ(GxGraphics::GetPresentParameters(SCRMODE_WINDOW), w);

    // Window-size mode differs from window mode only in the back-buffer size, taken from the
    // 1920x1080 mode.
    GxPresentParameters ws = w;
    ws.BackBufferWidth = 1920;
    ws.BackBufferHeight = 1080;
    EXPECT_EQ(GxGraphics::GetPresentParameters(SCRMODE_WINDOWSIZE), ws);

    // Full screen clears Windowed and adds a refresh rate. The windowed parameters keep 0 for the
    // rate, which the log later prints as "RefreshRate:0".
    GxPresentParameters f = w;
    f.Windowed = 0;
    f.FullScreen_RefreshRateInHz = 60;
    EXPECT_EQ(GxGraphics::GetPresentParameters(SCRMODE_FULLSCREEN), f);

    // Both the doubled size and the 75 Hz rate come from the 2048x1536 adapter mode.
    GxPresentParameters f2 = f;
    f2.BackBufferWidth = 2048;
    f2.BackBufferHeight = 1536;
    f2.FullScreen_RefreshRateInHz = 75;
    EXPECT_EQ(GxGraphics::GetPresentParameters(SCRMODE_FULLSCREENX2), f2);

    // The named modes beyond 3, the spare slot and indices outside the table have none.
    for (int m = SCRMODE_FULL320X240; m <= GX_PRESENT_PARAMETER_SLOTS; ++m)
        EXPECT_EQ(GxGraphics::GetPresentParameters(m), GxPresentParameters()) << m;
    // A negative index also yields default-constructed parameters.
    EXPECT_EQ(GxGraphics::GetPresentParameters(-1), GxPresentParameters());

    // The device is made for the window mode with mixed vertex processing.
    ASSERT_NE(Device(), nullptr);
    // The behaviour flags are compared as a raw value. DeviceTypeFallbacks pairs this same value
    // with the log line for mixed vertex processing.
    EXPECT_EQ(Device()->Type(), GXDEVTYPE_HAL);
    EXPECT_EQ(Device()->BehaviorFlags(), 0x86u);
    EXPECT_EQ(Device()->Params(), w);
    // A successful Create leaves exactly one render-target stack.
    EXPECT_EQ(GxGraphics::State().renderTargetStacks.size(), 1u);
    EXPECT_FALSE(GxGraphics::State().softwareVertexProcessing);
    EXPECT_FALSE(GxGraphics::State().referenceDevice);

    // Released here so the null checks can run. TearDown's later Release then meets an already
    // released state.
    GxGraphics::Release();
    EXPECT_EQ(GxGraphics::GetDevice(), nullptr);
    EXPECT_EQ(GxGraphics::GetDirect3D(), nullptr);
}

// Each vsync setting selects one present interval. The lockable-back-buffer and swap-effect
// settings are copied into each of the first three slots.
TEST_F(GraphicsCreate, PresentFlagsFollowTheSettings)
{
    struct Case
    {
        uint32_t vsync;
        uint32_t interval;
    };
    // Settings 0 to 4 select immediate and one to four frames; 5 selects the default interval.
    const Case cases[] = {{0, GXPRESENT_INTERVAL_IMMEDIATE}, {1, GXPRESENT_INTERVAL_ONE}, {2, GXPRESENT_INTERVAL_TWO},
                          {3, GXPRESENT_INTERVAL_THREE},     {4, GXPRESENT_INTERVAL_FOUR}, {5, GXPRESENT_INTERVAL_DEFAULT}};
    for (const Case& c : cases) {
        settings.SetStartupValues();
        settings.vsyncInterval = c.vsync;
        // Only the vsync-2 case turns the lockable back buffer on. The Flags check therefore shows
        // the flag follows that setting and no other field.
        settings.lockableBackBuffer = c.vsync == 2;
        settings.swapEffect = GXSWAPEFFECT_COPY;
        ASSERT_TRUE(Create()) << c.vsync;
        // Each of the first three slots must carry the same interval, flags and swap effect.
        for (int m = 0; m < 3; ++m) {
            const GxPresentParameters& p = GxGraphics::GetPresentParameters(m);
            EXPECT_EQ(p.PresentationInterval, c.interval) << c.vsync;
            EXPECT_EQ(p.Flags, c.vsync == 2 ? GXPRESENTFLAG_LOCKABLE_BACKBUFFER : 0u);
            EXPECT_EQ(p.SwapEffect, static_cast<uint32_t>(GXSWAPEFFECT_COPY));
        }
        // Released inside the loop so each iteration's Create starts clean, since TearDown runs
        // only after the last case.
        GxGraphics::Release();
    }
}

// Among the 1024x768 modes the refresh rate is chosen by preference. The requested rate comes
// first, then 60 before 75, then 70 before 72 and 85. Rate 0 is chosen over 144. With no preferred
// rate present, the first candidate in adapter order is taken.
TEST_F(GraphicsCreate, RefreshRatePreference)
{
    struct Case
    {
        const char* what;
        std::vector<uint32_t> rates;
        uint32_t requested;
        uint32_t chosen;
    };
    const Case cases[] = {
        {"the requested rate wins", {85, 75, 60}, 75, 75},
        {"60 comes before 75 when the requested rate is absent", {75, 60}, 50, 60},
        {"the list's order decides among the preferences", {85, 72, 70}, 100, 70},
        {"no preferred rate: the first candidate", {120, 100}, 60, 120},
        {"rate 0 is the last preference", {0, 144}, 60, 0},
    };
    for (const Case& c : cases) {
        settings.SetStartupValues();
        settings.refreshRate = c.requested;
        // The 1920x1080 mode has another size, so only the 1024x768 entries added next compete for
        // the full-screen slot.
        adapter.desc.modes = {Mode(1920, 1080, 60)};
        // Rates are appended in the case's order, which the "first candidate" case depends on.
        for (uint32_t r : c.rates) adapter.desc.modes.push_back(Mode(1024, 768, r));
        ASSERT_TRUE(Create()) << c.what;
        // Worked example: with rates {75, 60} and 50 requested, no 50 Hz mode exists, so 60 is
        // taken. That same rate then appears in the full-screen present parameters.
        EXPECT_EQ(GxGraphics::State().fullScreenMode, Mode(1024, 768, c.chosen)) << c.what;
        EXPECT_EQ(GxGraphics::GetPresentParameters(SCRMODE_FULLSCREEN).FullScreen_RefreshRateInHz, c.chosen) << c.what;
        GxGraphics::Release();
    }
}

// The back-buffer bit setting decides the order in which back-buffer formats are tried for the
// full-screen mode.
TEST_F(GraphicsCreate, FormatOrderFollowsTheBackBufferBits)
{
    adapter.desc.modes = {Mode(1024, 768, 60, GXFMT_R5G6B5), Mode(1024, 768, 60, GXFMT_X8R8G8B8),
                          Mode(1024, 768, 60, GXFMT_A8R8G8B8)};
    // At startup settings (BackBufferBits:32 in the log) X8R8G8B8 is taken, even though R5G6B5 is
    // listed first by the adapter.
    ASSERT_TRUE(Create());
    EXPECT_EQ(GxGraphics::State().fullScreenMode.Format, GXFMT_X8R8G8B8);
    GxGraphics::Release();

    // With 16 bits, R5G6B5 is tried first and is taken.
    settings.backBufferBits = 16;
    ASSERT_TRUE(Create());
    EXPECT_EQ(GxGraphics::State().fullScreenMode.Format, GXFMT_R5G6B5);
    // Every matching mode is listed, in the order of the formats tried; other formats are not.
    EXPECT_TRUE(gxtest::InOrder(DeviceLog(), {u"フルスクリーンモードで利用可能な画面モード一覧",
                                              u"\t・1024 x 768 60Hz (D3DFMT_R5G6B5)",
                                              u"\t・1024 x 768 60Hz (D3DFMT_X8R8G8B8)",
                                              u"\tフルスクリーンモードで利用する画面モードが見つかりました",
                                              u"\t・1024 x 768 60Hz (D3DFMT_R5G6B5)"}));
    // The trailing ")" limits the search to mode lines. A8R8G8B8 still appears elsewhere as a
    // texture format, but it is never tried as a back-buffer format.
    EXPECT_EQ(logs.Device().find(u"D3DFMT_A8R8G8B8)"), std::u16string::npos);
}

// Neither listed mode matches the requested 1024x768 or its doubled size, so both full-screen
// searches fail and those slots stay empty. Create still succeeds in window mode.
TEST_F(GraphicsCreate, NoLogicalScreenModeLeavesFullScreenUnusable)
{
    adapter.desc.desktop = Mode(1280, 720, 59);
    adapter.desc.modes = {Mode(1280, 720, 59), Mode(800, 600, 60)};
    // An empty shared list makes the recording adapter record each format-support query, which the
    // loops below inspect.
    adapter.formatChecks = std::make_shared<std::vector<GxFormatCheck>>();
    ASSERT_TRUE(Create());
    EXPECT_FALSE(GxGraphics::State().modeAvailable[SCRMODE_FULLSCREEN]);
    EXPECT_FALSE(GxGraphics::State().modeAvailable[SCRMODE_FULLSCREENX2]);
    EXPECT_EQ(GxGraphics::GetPresentParameters(SCRMODE_FULLSCREEN).BackBufferHeight, 0u);
    EXPECT_EQ(GxGraphics::GetPresentParameters(SCRMODE_FULLSCREENX2).BackBufferHeight, 0u);
    // The window mode takes the requested size with the desktop's rate and format.
    EXPECT_EQ(GxGraphics::State().windowMode, Mode(1024, 768, 59));
    EXPECT_TRUE(gxtest::InOrder(DeviceLog(), {u"\tフルスクリーンモードで利用する画面モードが見つかりませんでした",
                                              u"\tフルスクリーンX2モードで利用する画面モードが見つかりませんでした"}));
    // Every format question was asked against the desktop format.
    ASSERT_FALSE(adapter.formatChecks->empty());
    // Every query names X8R8G8B8, the desktop's format from Mode's default.
    for (const GxFormatCheck& c : *adapter.formatChecks) EXPECT_EQ(c.adapterFormat, GXFMT_X8R8G8B8);

    // With a full-screen mode, the questions use its format.
    GxGraphics::Release();
    // Clears the same shared list so the second loop sees only the second run's queries.
    adapter.formatChecks->clear();
    // No X8R8G8B8 mode is 1024x768 here, so the full-screen search settles on this R5G6B5 mode.
    // Every later format query then names R5G6B5.
    adapter.desc.modes.push_back(Mode(1024, 768, 60, GXFMT_R5G6B5));
    ASSERT_TRUE(Create());
    ASSERT_FALSE(adapter.formatChecks->empty());
    for (const GxFormatCheck& c : *adapter.formatChecks) EXPECT_EQ(c.adapterFormat, GXFMT_R5G6B5);
}

// Texture, render-target and depth-stencil formats are picked from the adapter's supported lists
// according to the bit settings. Fixed fallbacks apply when nothing is supported.
TEST_F(GraphicsCreate, ResourceFormatChoice)
{
    struct Case
    {
        const char* what;
        uint32_t textureBits, depthBits;
        std::vector<GxFormat> textures, targets, depths;
        GxFormat texture, target, depth;
    };
    // 32-bit textures prefer A8R8G8B8 then A4R4G4B4; 16-bit prefer A4R4G4B4 then A8R8G8B8. A
    // 24-bit depth takes D24S8, else D24X4S4 or D24X8, and 16-bit takes D15S1. With empty lists,
    // the texture falls back by bits, the target to A8R8G8B8 and the depth to D24S8.
    const Case cases[] = {
        {"32-bit, everything there", 32, 24, {GXFMT_A8R8G8B8, GXFMT_A4R4G4B4}, {GXFMT_A8R8G8B8}, {GXFMT_D24S8, GXFMT_D15S1},
         GXFMT_A8R8G8B8, GXFMT_A8R8G8B8, GXFMT_D24S8},
        {"16-bit textures prefer A4R4G4B4", 16, 16, {GXFMT_A8R8G8B8, GXFMT_A4R4G4B4}, {GXFMT_A8R8G8B8},
         {GXFMT_D24S8, GXFMT_D15S1}, GXFMT_A4R4G4B4, GXFMT_A8R8G8B8, GXFMT_D15S1},
        {"second choices", 32, 24, {GXFMT_A4R4G4B4}, {GXFMT_A4R4G4B4}, {GXFMT_D24X4S4}, GXFMT_A4R4G4B4,
         GXFMT_A4R4G4B4, GXFMT_D24X4S4},
        {"16-bit texture falls back to A8R8G8B8", 16, 24, {GXFMT_A8R8G8B8}, {GXFMT_A8R8G8B8}, {GXFMT_D24X8},
         GXFMT_A8R8G8B8, GXFMT_A8R8G8B8, GXFMT_D24X8},
        {"nothing supported", 32, 24, {}, {}, {}, GXFMT_A8R8G8B8, GXFMT_A8R8G8B8, GXFMT_D24S8},
        {"nothing supported, 16-bit", 16, 16, {}, {}, {}, GXFMT_A4R4G4B4, GXFMT_A8R8G8B8, GXFMT_D24S8},
    };
    for (const Case& c : cases) {
        settings.SetStartupValues();
        settings.textureBits = c.textureBits;
        settings.depthStencilBits = c.depthBits;
        // The adapter is not reset between cases, but every case replaces all three lists.
        adapter.desc.textureFormats = c.textures;
        adapter.desc.renderTargetFormats = c.targets;
        adapter.desc.depthStencilFormats = c.depths;
        ASSERT_TRUE(Create()) << c.what;
        EXPECT_EQ(GxGraphics::GetTextureFormat(), c.texture) << c.what;
        EXPECT_EQ(GxGraphics::GetRenderTargetFormat(), c.target) << c.what;
        EXPECT_EQ(GxGraphics::GetDepthStencilFormat(), c.depth) << c.what;
        // The chosen depth-stencil format is also placed in the window-mode present parameters.
        EXPECT_EQ(GxGraphics::GetPresentParameters(SCRMODE_WINDOW).AutoDepthStencilFormat, c.depth) << c.what;
        GxGraphics::Release();
    }
}

// When the desktop format cannot be drawn in a window, Create forces full screen and leaves both
// windowed slots empty.
TEST_F(GraphicsCreate, DesktopThatCannotBeDrawnInAWindowStartsFullScreen)
{
    // An empty list means no format is supported for windowed drawing.
    adapter.desc.windowedFormats = {};
    ASSERT_TRUE(Create());
    EXPECT_TRUE(GxGraphics::State().forceFullScreen);
    EXPECT_EQ(GxGraphics::GetScreenMode(), SCRMODE_FULLSCREEN);
    EXPECT_EQ(GxGraphics::GetPresentParameters(SCRMODE_WINDOW).BackBufferHeight, 0u);
    EXPECT_EQ(GxGraphics::GetPresentParameters(SCRMODE_WINDOWSIZE).BackBufferHeight, 0u);
    // The device is created with the full-screen parameters.
    EXPECT_EQ(Device()->Params().Windowed, 0);
    EXPECT_TRUE(gxtest::InOrder(
        DeviceLog(), {u"起動画面モード", u"\t・画面モード:SCRMODE_FULLSCREEN", u"\t・RefreshRate:60",
                      u"\t・ウインドウモードではアクセラレーションが効きません(強制的にフルスクリーンモードにします)"}));

    // A requested mode other than the window mode is kept as it is.
    GxGraphics::Release();
    // Under forced full screen the window-size slot has no parameters. Keeping this requested mode
    // therefore makes Create return false.
    settings.screenMode = SCRMODE_WINDOWSIZE;
    EXPECT_FALSE(Create());
}

// Multisample type and quality follow the quality counts the adapter reports for full-screen and
// windowed use. Settings 2 and 4 are turned off when not supported in both.
TEST_F(GraphicsCreate, MultisampleChoice)
{
    struct Case
    {
        uint32_t setting;
        uint32_t full, window;  // quality counts the adapter offers for the setting's type
        uint32_t type, quality, settingAfter;
    };
    const Case cases[] = {
        {2, 0, 0, 0, 0, 0},  // not supported: the setting is turned off
        {2, 1, 0, 0, 0, 0},  // supported in one of the two only
        {2, 2, 3, 2, 2, 2},  // quality is the windowed count minus one
        {4, 1, 1, 4, 0, 4},
        {3, 5, 5, 0, 0, 3},  // only 2 and 4 are settings; others are left alone
    };
    for (const Case& c : cases) {
        settings.SetStartupValues();
        settings.multiSampleMode = c.setting;
        // Reset each case so quality entries written by an earlier case do not remain in the
        // table.
        adapter = GxDefaultRecordingAdapter();
        // Index 0 holds the full-screen counts and index 1 the windowed counts, matching the FUL
        // and WIN columns of the log table.
        adapter.desc.multiSampleQuality[0][c.setting] = c.full;
        adapter.desc.multiSampleQuality[1][c.setting] = c.window;
        ASSERT_TRUE(Create()) << c.setting;
        for (int m = 0; m < 3; ++m) {
            EXPECT_EQ(GxGraphics::GetPresentParameters(m).MultiSampleType, c.type) << c.setting;
            EXPECT_EQ(GxGraphics::GetPresentParameters(m).MultiSampleQuality, c.quality) << c.setting;
        }
        // Worked example: setting 2 with counts 1 and 0 lacks windowed support, so the type stays
        // 0 and the setting is rewritten to 0.
        EXPECT_EQ(settings.multiSampleMode, c.settingAfter);
        EXPECT_EQ(GxGraphics::State().multiSampleQualityFull[c.setting], c.full);
        // The stored counts are the adapter's raw values, whether or not the setting was kept.
        EXPECT_EQ(GxGraphics::State().multiSampleQualityWindow[c.setting], c.window);
        GxGraphics::Release();
    }
    // The outer log folder holds every case's output. The 2/3 row and the default NONE and NONMASK
    // rows can therefore all be found.
    std::u16string log = logs.Device();
    EXPECT_NE(log.find(u"\t・02 x 02\t2\t3\n"), std::u16string::npos);
    EXPECT_NE(log.find(u"\t・NONE   \t1\t1\n\t・NONMASK\t0\t0\n"), std::u16string::npos);
}

// Device creation steps from mixed to software vertex processing on the HAL device, then through
// the same two on the reference device. It moves one step per failed attempt.
TEST_F(GraphicsCreate, DeviceTypeFallbacks)
{
    struct Case
    {
        // Number of device-creation calls the recording adapter fails before one succeeds.
        uint32_t failures;
        bool ref;
        GxDeviceType type;
        uint32_t flags;
        bool software, reference;
        const char16_t* line;
    };
    const Case cases[] = {
        {0, true, GXDEVTYPE_HAL, 0x86, false, false,
         u"\t・Direct3Dを D3DDEVTYPE_HAL - D3DCREATE_MIXED_VERTEXPROCESSING で初期化しました"},
        {1, true, GXDEVTYPE_HAL, 0x26, true, false,
         u"\t・Direct3Dを D3DDEVTYPE_HAL - D3DCREATE_SOFTWARE_VERTEXPROCESSING で初期化しました"},
        {2, true, GXDEVTYPE_REF, 0x86, true, true,
         u"\t・Direct3Dを D3DDEVTYPE_REF - D3DCREATE_MIXED_VERTEXPROCESSING で初期化しました"},
        {3, true, GXDEVTYPE_REF, 0x26, true, true,
         u"\t・Direct3Dを D3DDEVTYPE_REF - D3DCREATE_SOFTWARE_VERTEXPROCESSING で初期化しました"},
    };
    for (const Case& c : cases) {
        // A per-case folder, so the search for the warning text cannot match output from an
        // earlier reference-device case.
        gxtest::LogFolder caseLogs;
        adapter = GxDefaultRecordingAdapter();
        adapter.createDeviceFailures = c.failures;
        adapter.desc.refAvailable = c.ref;
        ASSERT_TRUE(Create()) << c.failures;
        ASSERT_NE(Device(), nullptr);
        EXPECT_EQ(Device()->Type(), c.type);
        EXPECT_EQ(Device()->BehaviorFlags(), c.flags);
        EXPECT_EQ(Device()->GetSoftwareVertexProcessing(), c.software);
        EXPECT_EQ(GxGraphics::State().softwareVertexProcessing, c.software);
        EXPECT_EQ(GxGraphics::State().referenceDevice, c.reference);
        // Switching to software processing is a recorded device call.
        EXPECT_EQ(Device()->Recorder().Count(GxDeviceOp::SetSoftwareVertexProcessing), c.software ? 1u : 0u);
        auto lines = gxtest::Lines(caseLogs.Device());
        // Reference-device runs log a warning line before the initialisation line.
        if (c.reference)
            EXPECT_TRUE(gxtest::InOrder(lines, {u"\t注意：このモードでは正常に表示されません", c.line, u"\t・VRAM残量:512MByte"}));
        else
            EXPECT_TRUE(gxtest::InOrder(lines, {c.line, u"\t・VRAM残量:512MByte"}));
        if (!c.reference) {
            EXPECT_EQ(caseLogs.Device().find(u"注意"), std::u16string::npos);
        }
        GxGraphics::Release();
    }
}

TEST_F(GraphicsCreate, AllDeviceTypesFail)
{
    // Without a reference rasteriser the last answer is "not available".
    adapter.createDeviceFailures = 2;
    adapter.createDeviceFailure = GXERR_OUTOFVIDEOMEMORY;
    // On total failure Create returns false and leaves neither a device nor a Direct3D object.
    EXPECT_FALSE(Create());
    EXPECT_EQ(GxGraphics::GetDevice(), nullptr);
    EXPECT_EQ(GxGraphics::GetDirect3D(), nullptr);
    // Exactly one line reaches the error log, and the user sees one message box.
    EXPECT_EQ(logs.Error(), u"D3D9 CreateDevice Failed(Code:0x8876086a "
                            u"このデバイスは問い合わせたテクニックをサポートしていません。)\n");
    ASSERT_EQ(gxtest::MessageBoxes().size(), 1u);
    EXPECT_EQ(gxtest::MessageBoxes()[0].first, u"起動できません");
    EXPECT_EQ(gxtest::MessageBoxes()[0].second,
              u"OpenGLデバイスの作成に失敗しました(Code:0x8876086a)\n1.OpenGL 3.3に対応したグラフィックスドライバ(またはMesa)の"
              u"最新版をインストールして下さい\n2.ビデオカードが推奨環境を満たしているか確認して下さい");
}

// When capabilities cannot be read, Create still succeeds with a built-in table of defaults. It
// shows one warning box and omits the capability sections from the log.
TEST_F(GraphicsCreate, CapabilitiesThatCannotBeReadFallBackToDefaults)
{
    adapter.desc.capsAvailable = false;
    adapter.desc.windowedFormats = {};  // would force full screen; the caps failure clears that
    ASSERT_TRUE(Create());
    // Window mode despite the empty windowed-format list: the forced full-screen decision does not
    // survive the capability failure.
    EXPECT_EQ(GxGraphics::GetScreenMode(), SCRMODE_WINDOW);
    EXPECT_FALSE(GxGraphics::State().forceFullScreen);
    EXPECT_EQ(GxGraphics::GetPresentParameters(SCRMODE_WINDOW).BackBufferWidth, 1024u);
    const GxGraphicsCaps& c = GxGraphics::GetCaps();
    EXPECT_EQ(c.MaxTextureWidth, 4096u);
    EXPECT_EQ(c.MaxTextureHeight, 4096u);
    EXPECT_EQ(c.MaxTextureRepeat, 8192u);
    EXPECT_EQ(c.MaxTextureAspectRatio, 8192u);
    EXPECT_EQ(c.MaxVertexW, 1e10f);
    EXPECT_EQ(c.GuardBandLeft, -1e8f);
    EXPECT_EQ(c.GuardBandBottom, 1e8f);
    EXPECT_EQ(c.MaxPointSize, 8192.0f);
    EXPECT_EQ(c.Pow2, 1);
    EXPECT_EQ(c.SquareOnly, 0);
    EXPECT_EQ(c.HwTransformAndLight, 0);
    EXPECT_EQ(c.MaxVertexIndex, 0xFFFFFFu);
    EXPECT_EQ(c.MaxStreams, 16u);
    EXPECT_EQ(c.MaxStreamStride, 255u);
    EXPECT_EQ(c.NumSimultaneousRTs, 1u);
    EXPECT_EQ(c.MaxTextureBlendStages, 8u);
    EXPECT_EQ(c.MaxActiveLights, 8u);
    EXPECT_EQ(c.VertexShaderVersion, GxVertexShaderVersion(1, 0));
    EXPECT_EQ(c.MaxVertexShaderConst, 256u);
    ASSERT_EQ(gxtest::MessageBoxes().size(), 1u);
    EXPECT_EQ(gxtest::MessageBoxes()[0].first, u"ビデオデバイス情報が取得できません");
    EXPECT_EQ(gxtest::MessageBoxes()[0].second, u"デフォルト設定で起動しますが正常に動作しない可能性があります");
    auto lines = DeviceLog();
    EXPECT_TRUE(gxtest::InOrder(lines, {u"ビデオデバイス情報が取得できませんでした", u"有効なアンチエイリアス処理(深度バッファあり)"}));
    // Only the capability heading is missing; the multisample section still follows the failure
    // line.
    EXPECT_EQ(logs.Device().find(u"ビデオデバイスの能力情報"), std::u16string::npos);
}

// Three early failures, each read through its own log folder: the factory returning null, the
// adapter identifier being unavailable, and a missing window while a display is set.
TEST_F(GraphicsCreate, FailuresBeforeTheDevice)
{
    // The device object cannot be made.
    GxGraphics::SetDirect3DFactory([](void*) -> GxDirect3D* { return nullptr; });
    // The factory returning null makes Create fail before any adapter query, with one error line
    // and one box.
    EXPECT_FALSE(GxGraphics::Create(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(logs.Error(), u"Direct3DCreate9 Failed\n");
    ASSERT_EQ(gxtest::MessageBoxes().size(), 1u);
    EXPECT_EQ(gxtest::MessageBoxes()[0].second,
              u"OpenGLの初期化に失敗しました\n1.OpenGL 3.3に対応したグラフィックスドライバ(またはMesa)の最新版をインストールして"
              u"下さい\n2.ビデオカードが推奨環境を満たしているか確認して下さい");

    // The adapter cannot name itself.
    gxtest::LogFolder second;
    // `second` starts empty, so the exact Error text below holds only this attempt's two lines.
    adapter.desc.identifierAvailable = false;
    EXPECT_FALSE(Create());
    EXPECT_EQ(second.Error(), u"GetAdapterIdentifierに失敗。ビデオカード情報が取得できません\nD3D9 GetAdapterInfo Failed\n");
    // After this failure the Direct3D object no longer exists.
    EXPECT_EQ(GxGraphics::GetDirect3D(), nullptr);

    // With a display, a missing window is refused before anything is made.
    gxtest::LogFolder third;
    // Both variables are saved and restored before any check runs, so no outcome of Create can
    // leave the environment changed.
    const char* display = getenv("DISPLAY");
    std::string savedDisplay = display ? display : "";
    const char* headless = getenv("GX_HEADLESS");
    std::string savedHeadless = headless ? headless : "";
    // A display name together with GX_HEADLESS "0" makes Create require a window, and the helper's
    // null window is refused.
    setenv("DISPLAY", ":0", 1);
    setenv("GX_HEADLESS", "0", 1);
    bool made = Create();
    if (display) setenv("DISPLAY", savedDisplay.c_str(), 1);
    else unsetenv("DISPLAY");
    if (headless) setenv("GX_HEADLESS", savedHeadless.c_str(), 1);
    else unsetenv("GX_HEADLESS");
    EXPECT_FALSE(made);
    EXPECT_EQ(third.Error(), u"Direct3DCreate9 Failed m_hWnd is NULL\n");
    ASSERT_EQ(gxtest::MessageBoxes().size(), 1u);
    EXPECT_EQ(gxtest::MessageBoxes()[0].first, u"起動できません");
    EXPECT_EQ(gxtest::MessageBoxes()[0].second, u"ウインドウハンドルが取得できません");
    // The device log holds only the start heading, so the refusal comes right after initialisation
    // starts.
    EXPECT_EQ(third.Device(), u"Direct3D9の初期化を開始します\n");
}

// Runs a normal Create and checks the whole device log: its headings exactly, a long chain of
// lines in order, and the counts of texture-operation and multisample rows.
TEST_F(GraphicsCreate, DeviceLogReportsInOrder)
{
    adapter.desc.identifier.Description = "\x83\x65\x83\x58\x83\x67 GPU";  // CP932
    adapter.desc.identifier.Driver = "gxdrv";
    adapter.desc.identifier.DriverVersion = 0x0001000200030004ull;
    // 75 Hz is listed before 60 Hz. The listing keeps adapter order, while the chosen mode is the
    // 60 Hz one.
    adapter.desc.modes = {Mode(1920, 1080, 60), Mode(1024, 768, 75), Mode(1024, 768, 60)};
    ASSERT_TRUE(Create());
    auto lines = DeviceLog();

    // The section headings, exactly and in order.
    std::vector<std::u16string> headings;
    // Lines that do not start with a tab are headings; empty lines are skipped.
    for (const auto& l : lines)
        if (!l.empty() && l[0] != u'\t') headings.push_back(l);
    std::vector<std::u16string> want = {
        u"Direct3D9の初期化を開始します",
        u"フルスクリーンモードで利用可能な画面モード一覧",
        u"フルスクリーンX2モードで利用可能な画面モード一覧",
        u"使用するリソースのフォーマットを検索します",
        u"ビデオデバイスの能力情報",
        u"ビデオデバイスの能力情報(概要)",
        u"有効なテクスチャオペレーション",
        u"有効なアンチエイリアス処理(深度バッファあり)",
        u"要求された画面モード",
        u"起動前画面モード",
        u"起動画面モード",
    };
    EXPECT_EQ(headings, want);

    EXPECT_TRUE(gxtest::InOrder(
        lines,
        {u"\t・ビデオカード数:1", u"\t・ビデオカード名:テスト GPU", u"\t・ドライバ名:gxdrv (1.2.3.4)",
         u"フルスクリーンモードで利用可能な画面モード一覧", u"\t・1024 x 768 75Hz (D3DFMT_X8R8G8B8)",
         u"\t・1024 x 768 60Hz (D3DFMT_X8R8G8B8)", u"\tフルスクリーンモードで利用する画面モードが見つかりました",
         u"\t・1024 x 768 60Hz (D3DFMT_X8R8G8B8)",
         u"\tフルスクリーンX2モードで利用する画面モードが見つかりませんでした", u"\t・TextureFormat:D3DFMT_A8R8G8B8",
         u"\t・RenderTargetFormat:D3DFMT_A8R8G8B8", u"\t・DepthStencilFormat:D3DFMT_D24S8", u"\t・Caps:0x00000000",
         u"\t・Caps2:0x60000000", u"\t・TextureOpCaps:0x0000027F", u"\t・D3DDEVCAPS_PUREDEVICE:0",
         u"\t・D3DDEVCAPS_HWTRANSFORMANDLIGHT:1", u"\t・D3DPTEXTURECAPS_POW2:1", u"\t・D3DPTEXTURECAPS_SQUAREONLY:0",
         u"\t・D3DPTEXTURECAPS_NONPOW2CONDITIONAL:0", u"\t・MaxTextureWidth:8192",
         u"\t・StretchRectFilterCaps:0x3000300", u"\t\t・D3DPTFILTERCAPS_MINFPOINT",
         u"\t\t・D3DPTFILTERCAPS_MAGFPOINT", u"\t\t・D3DPTFILTERCAPS_MINFLINEAR", u"\t\t・D3DPTFILTERCAPS_MAGFLINEAR",
         u"\t・MaxVertexW:10000000000.0000", u"\t・GuardBandLeft:-100000000.0000", u"\t・MaxPointSize:256.0000",
         u"\t・MaxRenderTarget:1", u"\t・VertexShaderVersion:3.0", u"\t・PixelShader1xMaxValue:65504.000000",
         u"\t・TEXOP_ADD:1", u"\t・TEXOP_LERP:0", u"\t・TEXOP_SUBTRACT:1", u"\t・SAMPLES\tFUL\tWIN",
         u"\t・NONE   \t1\t1", u"\t・16 x 16\t0\t0", u"要求された画面モード", u"\t・画面モード:SCRMODE_WINDOW",
         u"\t・VSYNCインターバル回数:1", u"\t・ロック可能なバックバッファ:0", u"\t・BackBufferWidth:1024",
         u"\t・BackBufferHeight:768", u"\t・RefreshRate:60", u"\t・TextureBits:32", u"\t・BackBufferBits:32",
         u"\t・DepthStencilBits:24", u"\t・MultiSampleMode:0", u"起動前画面モード", u"\t・BackBufferWidth:1920",
         u"\t・BackBufferHeight:1080", u"\t・RefreshRate:60", u"\t・BackBufferFormat:D3DFMT_X8R8G8B8",
         u"起動画面モード", u"\t・画面モード:SCRMODE_WINDOW", u"\t・BackBufferWidth:1024", u"\t・RefreshRate:0",
         u"\t・TextureFormat:D3DFMT_A8R8G8B8", u"\t・BackBufferFormat:D3DFMT_X8R8G8B8",
         u"\t・RenderTargetFormat:D3DFMT_A8R8G8B8", u"\t・DepthStencilFormat:D3DFMT_D24S8", u"\t・MultiSampleMode:0",
         u"\t・ウインドウモードで起動が可能です",
         u"\t・Direct3Dを D3DDEVTYPE_HAL - D3DCREATE_MIXED_VERTEXPROCESSING で初期化しました",
         u"\t・VRAM残量:512MByte", u"\t・テクスチャ予算:1024MByte(the engine's bound)"}));
    // The texture budget line must be the last line of the log.
    EXPECT_EQ(lines.back(), u"\t・テクスチャ予算:1024MByte(the engine's bound)");
    // 26 texture operations, one line each; 17 multisample rows.
    size_t texops = 0, samples = 0;
    for (const auto& l : lines) {
        // rfind from position 0 can only match at the start, so it works as a prefix test.
        texops += l.rfind(u"\t・TEXOP_", 0) == 0 ? 1 : 0;
        // A multisample row is a tab-led line with " x " at offset 4, like "\t・16 x 16", or one
        // starting "\t・NON" (NONE and NONMASK). Resolution lines such as "\t・1024 x 768" put " x "
        // at offset 6 and are not counted.
        samples += (l.size() > 3 && l[0] == u'\t' && (l.find(u" x ") == 4 || l.rfind(u"\t・NON", 0) == 0)) ? 1 : 0;
    }
    EXPECT_EQ(texops, 26u);
    EXPECT_EQ(samples, 17u);
    // A normal run writes nothing to the error log.
    EXPECT_EQ(logs.Error(), u"");
}

// Known result codes map to fixed texts. Any other code gets a generic text with its value in
// unpadded lower-case hex, so 1 prints as 0x1.
TEST(GraphicsTexts, ErrorStrings)
{
    struct Case
    {
        GxResult code;
        const char16_t* text;
    };
    const Case cases[] = {
        {GX_OK, u"エラーは発生していません"},
        {static_cast<GxResult>(0x80004005u), u"Direct3D サブシステム内で原因不明のエラーが発生しました。"},
        {static_cast<GxResult>(0x8007000Eu),
         u"Direct3D が呼び出しを完了するための十分なメモリを割り当てることができませんでした。"},
        {static_cast<GxResult>(0x88760868u), u"デバイスは消失していますが現在リセットできません。レンダリングは不可能です。"},
        {static_cast<GxResult>(0x88760869u), u"デバイスは消失していますが、現在リセットできます。"},
        {static_cast<GxResult>(0x8876086Cu),
         u"メソッドの呼び出しが無効です。例えばメソッドのパラメータが有効なポインタではありません。"},
        {static_cast<GxResult>(0x8876017Cu), u"Direct3D が処理を行うのに十分なディスプレイメモリがありません。"},
        {static_cast<GxResult>(0x88760B59u), u"データが無効です。"},
        {static_cast<GxResult>(0x88760B5Cu), u"最後の項目が削除できません。"},
        // Codes without an entry print their value in lower-case hexadecimal.
        {static_cast<GxResult>(0x8000FFFFu), u"未知のエラーです。(code:0x8000ffff)"},
        {static_cast<GxResult>(0x1234ABCDu), u"未知のエラーです。(code:0x1234abcd)"},
        {static_cast<GxResult>(0x8876086Du), u"未知のエラーです。(code:0x8876086d)"},
        {1, u"未知のエラーです。(code:0x1)"},
    };
    // std::hex makes a failure message show the code in hexadecimal.
    for (const Case& c : cases) EXPECT_EQ(GxGraphics::GetD3DErrorString(c.code), c.text) << std::hex << c.code;
}

// Format and screen-mode names come from lookup tables. A value with no entry gives "ERROR" for
// formats and an empty string for modes.
TEST(GraphicsTexts, FormatAndModeNames)
{
    EXPECT_EQ(GxGraphics::GetFormatName(GXFMT_UNKNOWN), u"D3DFMT_UNKNOWN");
    EXPECT_EQ(GxGraphics::GetFormatName(GXFMT_A8R8G8B8), u"D3DFMT_A8R8G8B8");
    // Integer values cast straight to GxFormat still resolve when the table has an entry for them.
    EXPECT_EQ(GxGraphics::GetFormatName(static_cast<GxFormat>(30)), u"D3DFMT_X4R4G4B4");
    EXPECT_EQ(GxGraphics::GetFormatName(GXFMT_CxV8U8), u"D3DFMT_CxV8U8");
    EXPECT_EQ(GxGraphics::GetFormatName(GXFMT_D24S8), u"D3DFMT_D24S8");
    EXPECT_EQ(GxGraphics::GetFormatName(static_cast<GxFormat>(0x35545844)), u"D3DFMT_DXT5");
    EXPECT_EQ(GxGraphics::GetFormatName(GXFMT_G8R8_G8B8), u"D3DFMT_G8R8_G8B8");
    EXPECT_EQ(GxGraphics::GetFormatName(static_cast<GxFormat>(1)), u"ERROR");
    EXPECT_EQ(GxGraphics::GetFormatName(static_cast<GxFormat>(0x12345678)), u"ERROR");
    // Two names in one message stay two names.
    EXPECT_EQ(GxFormatString(u"%s/%s", GxGraphics::GetFormatName(GXFMT_A8R8G8B8), GxGraphics::GetFormatName(GXFMT_D16)),
              u"D3DFMT_A8R8G8B8/D3DFMT_D16");

    EXPECT_EQ(std::u16string(GxGraphics::GetScreenModeName(SCRMODE_WINDOW)), u"SCRMODE_WINDOW");
    EXPECT_EQ(std::u16string(GxGraphics::GetScreenModeName(SCRMODE_FULLSCREENX2)), u"SCRMODE_FULLSCREENX2");
    EXPECT_EQ(std::u16string(GxGraphics::GetScreenModeName(SCRMODE_FULL1920X1080)), u"SCRMODE_FULL1920X1080");
    // SCRMODE_MAX and -1 both give an empty name.
    EXPECT_EQ(std::u16string(GxGraphics::GetScreenModeName(SCRMODE_MAX)), u"");
    EXPECT_EQ(std::u16string(GxGraphics::GetScreenModeName(-1)), u"");
}

// The frame check on the GL device, through the frame body the program runs: a frame left
// undrawn by its key, or held by the device, is drawn all the same and its picture compared with
// the one that would have stayed. A drawing whose key misses what it reads (here a test screen
// that clears to another colour while its frame is only keyed) shows a stale picture without
// the check, and with it the frame is named, with the tasks whose keys did not change, and
// counted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/GxGameFrame.h"
#include "graphics/GxDrawRecording.h"
#include "graphics/GxGraphics.h"
#include "task/GxCoreDevice.h"
#include "screen/GxSeqBase.h"
#include "task/GxTaskManage.h"
#include "tests/game/game_core_fixture.h"
#include "tests/support/GxContentFixture.h"

namespace {

// A screen that clears to its colour. With keyColor false it clears to its first colour while
// the frame is only keyed, as a drawing would that read something no call of it passes on. With
// keyed false it makes a call no key stands for: the device alone decides.
class ColorScreen : public GxSeqBase
{
public:
    explicit ColorScreen(GxTaskBase* parent) : GxSeqBase(u"ColorScreen", parent) {}
    int Draw(int32_t, int32_t) override
    {
        if (!keyed) GxDrawRecording::Refuse();
        const uint32_t shown = keyColor || !GxDrawRecording::IsOnly() ? color : kFirstColor;
        GxGraphics::Clear(GXCLEAR_TARGET, shown, 1.0f, 0, nullptr);
        return 0;
    }
    static constexpr uint32_t kFirstColor = 0xFFFF0000u;
    uint32_t color = kFirstColor;
    bool keyColor = true;
    bool keyed = true;
};

struct Stage
{
    gametest::StartedCore app{[](const std::filesystem::path&) { GxGraphics::SetDirect3DFactory(nullptr); }};
    GxContentLogCapture log;
    ColorScreen* screen = nullptr;

    explicit Stage(bool check)
    {
        GxTaskManage* tm = app.core->GetTaskManage();
        tm->SetPersistentRoot(nullptr);
        screen = new ColorScreen(tm->GetRootTask());
        tm->ChangeSequence(screen, 0);
        tm->ExecuteChangeSequence();
        tm->SetMainStarted(true);
        app.core->GetFrameTimer().SetUnpaced(true);
        app.core->SetFrameCheck(check);
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) GxRunGameFrame(app.core.get());
    }
    uint32_t Shown()
    {
        uint32_t w = 0, h = 0;
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(GxCoreDeviceReadPresented(w, h, pixels));
        return pixels.empty() ? 0 : pixels[pixels.size() / 2];
    }
};

}  // namespace

TEST(FrameCheckGL, AKeyThatMissesAnInputLeavesAStalePictureWithoutTheCheck)
{
    Stage s(false);
    ASSERT_TRUE(s.app.initialized) << s.log.Joined();
    s.screen->keyColor = false;
    s.Frames(4);
    ASSERT_EQ(s.Shown(), 0xFFFF0000u);
    s.screen->color = 0xFF0000FFu;
    s.Frames(2);
    EXPECT_GE(s.app.core->GetFramesRepeated(), 2u);
    EXPECT_EQ(s.Shown(), 0xFFFF0000u) << "the fault the check is there to find: the new colour is never drawn";
    EXPECT_EQ(s.app.core->GetFrameCheckFailures(), 0u);
}

TEST(FrameCheckGL, TheCheckNamesTheFrameAndTheTasksWhoseKeysStayedWhenTheirPictureWouldBeStale)
{
    Stage s(true);
    ASSERT_TRUE(s.app.initialized) << s.log.Joined();
    s.screen->keyColor = false;
    s.Frames(4);
    EXPECT_EQ(s.app.core->GetFrameCheckFailures(), 0u) << s.log.Joined();
    EXPECT_TRUE(s.log.Lines().empty()) << s.log.Joined();

    s.screen->color = 0xFF0000FFu;
    s.Frames(1);
    EXPECT_EQ(s.Shown(), 0xFF0000FFu) << "drawn all the same";
    EXPECT_EQ(s.app.core->GetFrameCheckFailures(), 1u);
    ASSERT_EQ(s.log.Lines().size(), 1u) << s.log.Joined();
    const std::string& line = s.log.Lines()[0];
    EXPECT_NE(line.find("Error/GxCoreServices CheckPresentedFrame Frame("), std::string::npos) << line;
    EXPECT_NE(line.find("left undrawn by its key"), std::string::npos) << line;
    EXPECT_NE(line.find("unchanged keys: ColorScreen"), std::string::npos) << line;

    // The picture shown now is the one compared with: the next still frames pass.
    s.Frames(3);
    EXPECT_EQ(s.app.core->GetFrameCheckFailures(), 1u);
}

TEST(FrameCheckGL, FramesLeftUndrawnRightlyPassTheCheckByKeyAndOnTheDevice)
{
    for (bool keyed : {true, false}) {
        SCOPED_TRACE(keyed ? "by key" : "held by the device");
        Stage s(true);
        ASSERT_TRUE(s.app.initialized) << s.log.Joined();
        s.screen->keyed = keyed;
        const uint64_t elidedBefore = GxCoreDeviceFramesElided();
        s.Frames(4);
        s.screen->color = 0xFF00FF00u;
        s.Frames(4);
        EXPECT_EQ(s.Shown(), 0xFF00FF00u);
        EXPECT_EQ(s.app.core->GetFrameCheckFailures(), 0u) << s.log.Joined();
        EXPECT_TRUE(s.log.Lines().empty()) << s.log.Joined();
        // Still frames there were, each drawn and compared.
        EXPECT_GE(GxCoreDeviceFramesElided() - elidedBefore, 4u);
        if (keyed) EXPECT_GE(s.app.core->GetFramesRepeated(), 4u);
        else EXPECT_EQ(s.app.core->GetFramesRepeated(), 0u);
    }
}

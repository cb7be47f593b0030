// Screen transitions: the timer record and its storage, the capture when a screen is left, the
// countdown in the pre-main phase, the input mask and the overlay.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/GxSeqTransitBase.h"
#include "task/GxRenderLayer.h"
#include "task/GxTaskManage.h"
#include "core/GxContentReader.h"
#include "core/GxContentTextReader.h"
#include "tests/app/seq_test_services.h"
#include "tests/support/GxContentFixture.h"

namespace {

TEST(TransitParam, Progress)
{
    // GetProgress is 1 while idle and whenever the total is 0 or less. Otherwise it is 1 minus
    // left over total, kept between 0 and 1: 100 left of 400 gives 0.75, 900 left gives 0 and -50
    // left gives 1.
    GxTransitParam t;
    EXPECT_EQ(t.GetProgress(), 1.0f);  // idle
    t.m_Transit = true;
    EXPECT_EQ(t.GetProgress(), 1.0f);  // total 0: fully transparent
    t.m_TransitTimeTotal = -5;
    EXPECT_EQ(t.GetProgress(), 1.0f);
    t.m_TransitTimeTotal = 400;
    t.m_TransitTimeLeft = 400;
    EXPECT_EQ(t.GetProgress(), 0.0f);
    t.m_TransitTimeLeft = 100;
    EXPECT_EQ(t.GetProgress(), 0.75f);
    t.m_TransitTimeLeft = 900;  // more left than the total
    EXPECT_EQ(t.GetProgress(), 0.0f);
    t.m_TransitTimeLeft = -50;
    EXPECT_EQ(t.GetProgress(), 1.0f);
    // Extreme values at both ends of the int range still give 1.
    t.m_TransitTimeTotal = 0x7FFFFFFF;
    t.m_TransitTimeLeft = -0x7FFFFFFF;
    EXPECT_EQ(t.GetProgress(), 1.0f);
}

// Runs each storage test once with the binary form and once with the text form.
class TransitStorage : public ::testing::TestWithParam<GxContentForm>
{
};

TEST_P(TransitStorage, RestoredTransitKeepsItsProgress)
{
    GxTransitParam saved;
    saved.m_Transit = true;
    saved.m_TransitTimeLeft = 120;
    saved.m_TransitTimeTotal = 400;
    // A transit with 120 of 400 ms left is written in the form under test and read back from the
    // same bytes.
    const std::string bytes =
        GxContentWriteToString(GetParam(), [&](GxContentWriterBase& w) { EXPECT_TRUE(saved.WriteContent(w)); });

    GxBinBuffer buffer;
    GxContentFillBuffer(buffer, bytes);
    GxTransitParam restored;
    GxContentLogCapture log;
    if (GetParam() == GxContentForm::Binary) {
        GxContentBinaryReader r(buffer);
        EXPECT_TRUE(restored.ReadContent(r));
        // The reader must reach the end, so the record reads back everything it wrote.
        EXPECT_TRUE(r.IsEnd());
    } else {
        GxContentTextReader r(buffer);
        EXPECT_TRUE(restored.ReadContent(r));
        EXPECT_TRUE(r.IsEnd());
    }
    EXPECT_TRUE(log.Lines().empty()) << log.Joined();
    EXPECT_TRUE(restored.m_Transit);
    EXPECT_EQ(restored.m_TransitTimeLeft, 120);
    EXPECT_EQ(restored.m_TransitTimeTotal, 400);
    // Progress is 1 - 120/400 = 0.7, compared with a float tolerance.
    EXPECT_FLOAT_EQ(restored.GetProgress(), 0.7f);

    // A stream cut short reports failure.
    GxContentFillBuffer(buffer, bytes.substr(0, bytes.size() / 2));
    GxTransitParam partial;
    GxContentBinaryReader br(buffer);
    GxContentTextReader tr(buffer);
    // Both readers are built on the half-filled buffer, and the one that matches the form is used
    // through the base class.
    GxContentReaderBase& r = GetParam() == GxContentForm::Binary ? static_cast<GxContentReaderBase&>(br)
                                                                  : static_cast<GxContentReaderBase&>(tr);
    EXPECT_FALSE(partial.ReadContent(r));
}

INSTANTIATE_TEST_SUITE_P(BothForms, TransitStorage, ::testing::Values(GxContentForm::Binary, GxContentForm::Text),
                         [](const auto& info) {
                             return info.param == GxContentForm::Binary ? std::string("Binary") : std::string("Text");
                         });

// A child that answers every left press, to see whether the input walks reach the screen.
class PressTaker : public GxTaskBase
{
public:
    // Also answers key presses. It is built with null first two arguments and linked under the
    // given parent.
    explicit PressTaker(GxTaskBase* parent) : GxTaskBase(nullptr, nullptr, 0, parent) {}
    int OnMouseLeftDown(const GxMousePoint&, uint32_t, bool) override { return 1; }
    int OnKeyDown(GxWParam, GxLParam) override { return 1; }
};

// SeqSystem is a plain screen beside the transit screens SeqA and SeqB. SeqB holds a PressTaker,
// so the input walks over SeqB can be observed.
class SeqTransitTest : public ::testing::Test
{
protected:
    SeqTransitTest()
    {
        manager.SetRenderLayers(&banks);
        root = new GxTaskBase(&manager);
        system = new GxSeqBase(u"SeqSystem", root);
        a = new GxSeqTransitBase(u"SeqA", root);
        b = new GxSeqTransitBase(u"SeqB", root);
        new PressTaker(b);
    }

    void Change(GxTaskBase* seq)
    {
        ASSERT_TRUE(manager.ChangeSequence(seq, 0));
        manager.ExecuteChangeSequence();
    }

    // One update step of the frame over the current screen, as the main loop runs it.
    void Step(int64_t elapsed)
    {
        GxTaskBase* seq = manager.GetCurrentSequence();
        // The pre-main update runs only until the main phase has started, while the ordinary
        // update runs on every step.
        if (!manager.IsMainStarted()) manager.UpdatePreMainTasks(seq, 0, elapsed);
        manager.UpdateTasks(seq, 0, elapsed);
    }

    RecordingSeqServices services;
    GxContentLogCapture log;
    GxRenderLayerBanks banks;
    GxTaskManage manager;
    GxTaskBase* root;
    GxSeqBase* system;
    GxSeqTransitBase* a;
    GxSeqTransitBase* b;
};

TEST_F(SeqTransitTest, ConstructionMarksATransitScreen)
{
    EXPECT_TRUE(a->IsKindOf(GxTaskKind::SeqTransit));
    EXPECT_TRUE(a->IsKindOf(GxTaskKind::Sequence));
    EXPECT_FALSE(a->IsInTransit());
    EXPECT_FALSE(system->IsKindOf(GxTaskKind::SeqTransit));
}

TEST_F(SeqTransitTest, StartAndEndHoldTheInputAway)
{
    // Starting a transition adds bits 3, 4 and 5 to the mask the screen already had, here bit 1,
    // and both input walks over SeqB return 0. Ending it leaves only bit 1, and the press reaches
    // the child again.
    constexpr uint32_t bits = (1u << 3) | (1u << 4) | (1u << 5);
    b->SetInputMask(1u << 1);
    EXPECT_TRUE(b->StartTransit(300));
    EXPECT_TRUE(b->IsInTransit());
    EXPECT_EQ(b->GetTransitParam().m_TransitTimeLeft, 300);
    EXPECT_EQ(b->GetTransitParam().m_TransitTimeTotal, 300);
    EXPECT_EQ(b->GetInputMask(), bits | (1u << 1));
    EXPECT_EQ(manager.WalkMouseLeftDown(b, GxMousePoint(), 0), 0);
    EXPECT_EQ(manager.WalkKeyDown(b, 0x20, 0), 0);
    EXPECT_TRUE(b->EndTransit());
    EXPECT_FALSE(b->IsInTransit());
    EXPECT_EQ(b->GetTransitParam().m_TransitTimeLeft, 0);
    EXPECT_EQ(b->GetInputMask(), 1u << 1);
    EXPECT_EQ(manager.WalkMouseLeftDown(b, GxMousePoint(), 0), 1);
    // Ending when no transition runs reports false.
    EXPECT_FALSE(b->EndTransit());
}

TEST_F(SeqTransitTest, LeavingCapturesTheScreenAndStartsTheNextOnesTransition)
{
    // The services set the length of the transition that starts on the screen being entered.
    services.transitTime = 250;
    Change(a);
    EXPECT_TRUE(services.calls.empty());  // nothing to capture on the first screen
    Change(b);
    // Leaving SeqA renders the scene into the global texture once. SeqB then starts a 250 ms
    // transition, while SeqA stays out of transit.
    EXPECT_EQ(services.calls, std::vector<std::string>{"RenderSceneToGlobalTexture"});
    EXPECT_TRUE(b->IsInTransit());
    EXPECT_EQ(b->GetTransitParam().m_TransitTimeTotal, 250);
    EXPECT_FALSE(a->IsInTransit());

    // Leaving a screen whose own transition still runs ends it first; the system screen (no
    // transit bit) gets neither a capture nor a transition.
    services.calls.clear();
    Change(system);
    EXPECT_FALSE(b->IsInTransit());
    EXPECT_EQ(b->GetInputMask(), 0u);
    EXPECT_TRUE(services.calls.empty());
    EXPECT_TRUE(log.Lines().empty()) << log.Joined();
}

TEST_F(SeqTransitTest, A400msTransitionEndsAfter25StepsAt60Fps)
{
    Change(a);
    Change(b);
    ASSERT_TRUE(b->IsInTransit());
    int steps = 0;
    int lastAlpha = 256;
    // Each pass draws first and steps afterwards, so the first overlay is fully opaque. Its alpha
    // then falls strictly from frame to frame while the colour bits stay white.
    while (!manager.IsMainStarted() && steps < 100) {
        // The overlay of this frame, before the step counts down.
        services.draws.clear();
        b->Draw(1, GxRenderLayer::Overlay);
        ASSERT_EQ(services.draws.size(), 1u);
        const int alpha = static_cast<int>(services.draws[0].diffuse >> 24);
        if (steps == 0) {
            EXPECT_EQ(alpha, 255);
        }
        EXPECT_LT(alpha, lastAlpha);
        EXPECT_EQ(services.draws[0].diffuse & 0xFFFFFFu, 0xFFFFFFu);
        lastAlpha = alpha;

        EXPECT_EQ(manager.WalkMouseLeftDown(b, GxMousePoint(), 0), 0);
        Step(16666);  // 16 ms counted
        ++steps;
        if (steps < 25) {
            EXPECT_TRUE(b->IsInTransit());
            EXPECT_FALSE(manager.IsMainStarted());
            // Each 16666 microsecond step counts as 16 ms. After 24 steps 16 ms are left, and the
            // 25th step brings the time to 0, ends the transition and starts the main phase.
            EXPECT_EQ(b->GetTransitParam().m_TransitTimeLeft, 400 - 16 * steps);
        }
    }
    EXPECT_EQ(steps, 25);
    EXPECT_FALSE(b->IsInTransit());
    EXPECT_EQ(b->GetTransitParam().m_TransitTimeLeft, 0);
    // Once the transition has ended, the press reaches the child and the overlay draws nothing.
    EXPECT_EQ(manager.WalkMouseLeftDown(b, GxMousePoint(), 0), 1);
    services.draws.clear();
    b->Draw(1, GxRenderLayer::Overlay);
    EXPECT_TRUE(services.draws.empty());
}

TEST_F(SeqTransitTest, TimeIsCountedPerStepInWholeMilliseconds)
{
    b->StartTransit(10);
    Change(b);  // entering does not touch the transition
    ASSERT_TRUE(b->IsInTransit());
    // Elapsed microseconds are cut to whole milliseconds on each step: 999 counts as 0 and 9999 as
    // 9, which leaves 1 of the 10.
    Step(999);  // 0 ms
    Step(0);
    EXPECT_EQ(b->GetTransitParam().m_TransitTimeLeft, 10);
    Step(9999);  // 9 ms
    EXPECT_EQ(b->GetTransitParam().m_TransitTimeLeft, 1);
    EXPECT_FALSE(manager.IsMainStarted());
    // An elapsed time above the int range still ends the transition and starts the main phase.
    Step(5000000000LL);  // far more than an int holds
    EXPECT_FALSE(b->IsInTransit());
    EXPECT_TRUE(manager.IsMainStarted());
}

TEST_F(SeqTransitTest, RenderRegistersTheOverlayOnlyWhileInTransit)
{
    // Out of transit, Render registers only the background entry. In transit it adds an overlay
    // entry for the same screen with parameter 1 and order key 0.
    a->Render(0, 0);
    EXPECT_EQ(banks.GetList(GxRenderLayer::Background)->GetEntries().size(), 1u);
    EXPECT_TRUE(banks.GetList(GxRenderLayer::Overlay)->GetEntries().empty());
    // The layers are cleared so that the second Render is counted on its own.
    banks.ClearRenderLayers();
    a->StartTransit(400);
    a->Render(0, 0);
    const auto& base = banks.GetList(GxRenderLayer::Background)->GetEntries();
    const auto& overlay = banks.GetList(GxRenderLayer::Overlay)->GetEntries();
    ASSERT_EQ(base.size(), 1u);
    ASSERT_EQ(overlay.size(), 1u);
    EXPECT_EQ(base.front().task, a);
    EXPECT_EQ(base.front().param, 0);
    EXPECT_EQ(overlay.front().task, a);
    EXPECT_EQ(overlay.front().param, 1);
    EXPECT_EQ(overlay.front().orderKey, 0.0f);
}

TEST_F(SeqTransitTest, DrawClearsOrOverlaysByParameter)
{
    services.backgroundColor = 0xFF336699u;
    a->StartTransit(400);
    // Parameter 0 only clears, using the services' background colour, even while in transit.
    a->Draw(0, 0);
    ASSERT_EQ(services.clears.size(), 1u);
    EXPECT_EQ(services.clears[0].color, 0xFF336699u);
    EXPECT_TRUE(services.draws.empty());

    services.calls.clear();
    // Parameter 1 draws the captured texture inside its own scene: the whole 1024 by 768 source at
    // the origin, in opaque white, with no specular and blend 2.
    a->Draw(1, 9);
    EXPECT_EQ(services.calls, (std::vector<std::string>{"BeginScene", "SetDefaultRenderState",
                                                        "DrawGlobalRenderTexture", "EndScene"}));
    ASSERT_EQ(services.draws.size(), 1u);
    const auto& d = services.draws[0];
    EXPECT_EQ(d.x, 0.0f);
    EXPECT_EQ(d.y, 0.0f);
    EXPECT_EQ(d.source, GxFRect(0, 0, 1024, 768));
    EXPECT_EQ(d.diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(d.specular, 0u);
    EXPECT_EQ(d.blend, 2);

    services.calls.clear();
    // Other parameters draw nothing.
    a->Draw(2, 9);
    EXPECT_TRUE(services.calls.empty());
}

}  // namespace

// The actor task: defaults, colour packing, absolute position and world matrix, and storage of
// the actor with its pending actions in both forms of the content stream.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <string>

#include "task/GxTaskActor.h"
#include "core/GxBounds.h"
#include "task/GxTaskManage.h"
#include "core/GxContentReader.h"
#include "core/GxContentTextReader.h"
#include "tests/support/GxContentFixture.h"

namespace {

TEST(ActorTask, NewActorHasTheDefaultVisualState)
{
    // With no parent or manager, the actor runs all the checks below on its own.
    GxTaskActor actor(nullptr, nullptr, 0, nullptr);
    const GxActorVisualParam& v = actor.GetVisualParam();
    EXPECT_TRUE(actor.IsVisible());
    EXPECT_EQ(actor.GetOrderZ(), 1000.0f);
    EXPECT_EQ(actor.GetAlpha(), 255);
    EXPECT_EQ(actor.GetColor0(), GxFColor(1, 1, 1, 1));
    EXPECT_EQ(v.m_Color1, GxFColor(0, 0, 0, 0));
    EXPECT_EQ(actor.GetScale(), GxVector3(1, 1, 1));
    EXPECT_EQ(actor.GetPos(), GxVector3());
    EXPECT_EQ(v.m_UVOffset, GxVector2());
    // Blend mode 2 is the default, and Reset below restores the same value.
    EXPECT_EQ(actor.GetBlendMode(), 2);
    EXPECT_FALSE(actor.m_ActionPause);
    EXPECT_TRUE(actor.IsActionFinished());
    // An actor counts as a folder kind as well as an actor kind.
    EXPECT_TRUE(actor.IsKindOf(GxTaskKind::Actor));
    EXPECT_TRUE(actor.IsKindOf(GxTaskKind::Folder));
    EXPECT_EQ(actor.GetWidth(), 0);
    EXPECT_EQ(actor.GetHeight(), 0);
}

TEST(ActorTask, ResetRestoresTheDefaultsButKeepsTheFourthComponents)
{
    // Each field below is set away from its default so that Reset must change it.
    GxActorVisualParam v;
    v.m_Visible = false;
    v.m_OrderZ = 3.0f;
    v.m_Alpha = 7;
    v.m_Color0 = GxFColor(0, 0, 0, 0);
    v.m_Pos = GxVector3(1, 2, 3, 9);
    v.m_Scale = GxVector3(5, 5, 5, 9);
    v.m_ShakeOffsetPos = GxVector3(4, 4, 4);
    v.m_BlendMode = 5;
    v.Reset();
    EXPECT_TRUE(v.m_Visible);
    EXPECT_EQ(v.m_OrderZ, 1000.0f);
    EXPECT_EQ(v.m_Alpha, 255);
    EXPECT_EQ(v.m_Color0, GxFColor(1, 1, 1, 1));
    EXPECT_EQ(v.m_Pos, GxVector3());
    // Reset writes x, y and z but keeps the w of 9 stored before.
    EXPECT_EQ(v.m_Pos.w, 9.0f);
    EXPECT_EQ(v.m_Scale, GxVector3(1, 1, 1));
    EXPECT_EQ(v.m_ShakeOffsetPos, GxVector3());
    EXPECT_EQ(v.m_BlendMode, 2);
}

TEST(ActorTask, SettersAndGetters)
{
    GxTaskActor actor(nullptr, nullptr, 0, nullptr);
    // ARGB 0x80FF0000: the top byte 0x80 = 128 becomes alpha 128/255, and red 0xFF becomes 1.
    actor.SetColor0ARGB(0x80FF0000u);
    EXPECT_EQ(actor.GetColor0(), GxFColor(1.0f, 0.0f, 0.0f, 128.0f / 255.0f));

    // SetAlpha returns the value it stored and keeps 300 without clamping.
    EXPECT_EQ(actor.SetAlpha(300), 300);
    EXPECT_EQ(actor.GetAlpha(), 300);
    EXPECT_EQ(actor.SetBlendMode(5), 5);

    // The setters copy four components; the getters return w = 0.
    actor.SetPos(GxVector3(1, 2, 3, 4));
    EXPECT_EQ(actor.GetVisualParam().m_Pos.w, 4.0f);
    EXPECT_EQ(actor.GetPos().w, 0.0f);
    EXPECT_EQ(actor.GetPos(), GxVector3(1, 2, 3));
    actor.SetRot(GxVector3(0, 0, 45, 1));
    EXPECT_EQ(actor.GetRot().w, 0.0f);
    actor.SetCenterPos(GxVector3(5, 6, 0));
    EXPECT_EQ(actor.GetCenterPos(), GxVector3(5, 6, 0));
    actor.Hide();
    EXPECT_FALSE(actor.IsVisible());
    actor.Show();
    EXPECT_TRUE(actor.IsVisible());
}

TEST(ActorTask, Color0ArgbCombinesAlphaColourAlphaAndExtraAlpha)
{
    GxActorVisualParam v;
    v.m_Alpha = 128;
    v.m_Color0 = GxFColor(1.0f, 0.5f, 0.0f, 1.0f);
    // The packed alpha is 128 × 1.0 × 255/255 = 0x80. Green 0.5 × 255 = 127.5 truncates to 0x7F.
    EXPECT_EQ(v.GetColor0Argb(255), 0x80FF7F00u);
    // An extra alpha of 0 makes the packed alpha 0.
    EXPECT_EQ(v.GetColor0Argb(0) >> 24, 0u);
    // An alpha above 255 is stored as is and clamped only by the packing.
    v.m_Alpha = 300;
    // 300 saturates to 0xFF in the packed byte.
    EXPECT_EQ(v.GetColor0Argb(255) >> 24, 0xFFu);
    v.m_Alpha = 255;
    v.m_Color0.a = 0.5f;
    // Colour alpha 0.5 halves it: 255 × 0.5 = 127.5, truncated to 127.
    EXPECT_EQ(v.GetColor0Argb(255) >> 24, 127u);
}

TEST(ActorTask, AbsolutePositionAccumulatesTranslationOnly)
{
    GxTaskManage manager;
    // The children below are linked by passing their parent as the last constructor argument.
    GxTaskBase& root = *new GxTaskBase(&manager);  // the manager deletes the tree
    GxTaskFolder* folder = new GxTaskFolder(u"top", nullptr, 0, &root);
    GxTaskActor* layer = new GxTaskActor(nullptr, nullptr, 0, folder);
    GxTaskActor* actor = new GxTaskActor(nullptr, nullptr, 0, layer);
    layer->SetPos(GxVector3(100, 0, 0));
    layer->GetVisualParam().m_ShakeOffsetPos = GxVector3(3, -2, 0);
    layer->SetScale(GxVector3(2, 2, 2));
    layer->SetRot(GxVector3(0, 0, 90));
    actor->SetPos(GxVector3(10, 20, 0, 7));
    // Only translation adds up; the layer's scale 2 and rotation 90 do not apply. x: 100 + 3 + 10
    // = 113; y: 0 − 2 + 20 = 18. The actor's w of 7 is dropped.
    EXPECT_EQ(actor->GetAbsolutePos(), GxVector3(113, 18, 0));
    EXPECT_EQ(actor->GetAbsolutePos().w, 0.0f);

    // A folder between actors passes its parent's position through.
    GxTaskFolder* inner = new GxTaskFolder(nullptr, nullptr, 0, actor);
    GxTaskActor* leaf = new GxTaskActor(nullptr, nullptr, 0, inner);
    leaf->SetPos(GxVector3(1, 1, 1));
    // A folder has no position of its own and reports its parent actor's absolute position.
    EXPECT_EQ(inner->GetAbsolutePos(), GxVector3(113, 18, 0));
    EXPECT_EQ(leaf->GetAbsolutePos(), GxVector3(114, 19, 1));
    // The top folder has only a folder and a plain task above it, so it sits at the origin.
    EXPECT_EQ(folder->GetAbsolutePos(), GxVector3());

    // A plain task places nothing.
    EXPECT_EQ(root.GetPos(), GxVector3());
    EXPECT_EQ(root.GetScale(), GxVector3(1, 1, 1));
    EXPECT_EQ(root.GetScale().w, 0.0f);
}

TEST(ActorTask, WorldMatrixScalesAndRotatesAboutTheCentreThenMoves)
{
    GxTaskActor actor(nullptr, nullptr, 0, nullptr);
    actor.SetPos(GxVector3(100, 0, 0));
    actor.SetCenterPos(GxVector3(10, 10, 0));
    actor.SetScale(GxVector3(2, 2, 1));
    const GxMatrix m = actor.GetWorldMatrix();
    // The centre point lands on position + centre. The origin goes to (0 − 10) × 2 + 10 + 100 = 90
    // in x and (0 − 10) × 2 + 10 = −10 in y, which means scaling about the centre and then
    // translating.
    EXPECT_EQ(GxVector3(10, 10, 0) * m, GxVector3(110, 10, 0));
    EXPECT_EQ(GxVector3(0, 0, 0) * m, GxVector3(90, -10, 0));

    // 90 degrees about z, held in degrees: (20, 10) is 10 right of the centre and lands below it
    // (y down) at the same distance.
    actor.SetScale(GxVector3(1, 1, 1));
    actor.SetRot(GxVector3(0, 0, 90));
    const GxVector3 p = GxVector3(20, 10, 0) * actor.GetWorldMatrix();
    EXPECT_NEAR(p.x, 110.0f, 1e-4f);
    EXPECT_NEAR(p.y, 20.0f, 1e-4f);

    GxMatrix expected;
    // SetWorld takes its rotation in radians, so the actor's 90 degrees is converted with
    // GxDegToRad for the expected matrix.
    expected.SetWorld(GxVector3(1, 1, 1), GxVector3(100, 0, 0), GxVector3(0, 0, 90 * GxDegToRad),
                      GxVector3(10, 10, 0));
    EXPECT_EQ(actor.GetWorldMatrix(), expected);
}

// ---------------------------------------------------------------------------------------------
// Storage

class ActorStorage : public ::testing::TestWithParam<GxContentForm>
{
protected:
    // Serialises the actor in the form of this test's parameter and checks that WriteContent
    // reports success.
    std::string Write(GxTaskActor& actor)
    {
        return GxContentWriteToString(GetParam(), [&](GxContentWriterBase& w) { EXPECT_TRUE(actor.WriteContent(w)); });
    }

    // Refills the member buffer and hands the body a reader of the matching form through the base
    // class.
    template <typename Body>
    void Read(const std::string& bytes, const Body& body)
    {
        GxContentFillBuffer(m_Buffer, bytes);
        if (GetParam() == GxContentForm::Binary) {
            GxContentBinaryReader r(m_Buffer);
            body(static_cast<GxContentReaderBase&>(r));
        } else {
            GxContentTextReader r(m_Buffer);
            body(static_cast<GxContentReaderBase&>(r));
        }
    }

    // A member, so the buffer outlives each Read; every Read overwrites it.
    GxBinBuffer m_Buffer;
    // Collects the log lines written during the whole test.
    GxContentLogCapture m_Log;
};

// Compares every visual field, the pause flag and both queues item by item, InitCompleted
// included.
void ExpectSameActor(const GxTaskActor& a, const GxTaskActor& b)
{
    const GxActorVisualParam& x = a.GetVisualParam();
    const GxActorVisualParam& y = b.GetVisualParam();
    EXPECT_EQ(x.m_Visible, y.m_Visible);
    EXPECT_EQ(x.m_OrderZ, y.m_OrderZ);
    EXPECT_EQ(x.m_Alpha, y.m_Alpha);
    EXPECT_EQ(x.m_Color0, y.m_Color0);
    EXPECT_EQ(x.m_Color1, y.m_Color1);
    EXPECT_EQ(x.m_Pos, y.m_Pos);
    EXPECT_EQ(x.m_Scale, y.m_Scale);
    EXPECT_EQ(x.m_Rot, y.m_Rot);
    EXPECT_EQ(x.m_CenterPos, y.m_CenterPos);
    EXPECT_EQ(x.m_UVOffset, y.m_UVOffset);
    EXPECT_EQ(x.m_ShakeOffsetPos, y.m_ShakeOffsetPos);
    EXPECT_EQ(x.m_BlendMode, y.m_BlendMode);
    EXPECT_EQ(a.m_ActionPause, b.m_ActionPause);
    for (int q = 0; q < 2; ++q) {
        const auto& qa = a.GetActionQueue(q);
        const auto& qb = b.GetActionQueue(q);
        // A size mismatch returns from this helper only, skipping the item comparison that would
        // otherwise run past the end.
        ASSERT_EQ(qa.size(), qb.size()) << "queue " << q;
        for (auto ia = qa.begin(), ib = qb.begin(); ia != qa.end(); ++ia, ++ib) {
            EXPECT_EQ(ia->m_ActionType, ib->m_ActionType);
            EXPECT_EQ(ia->m_TimeLeft, ib->m_TimeLeft);
            EXPECT_EQ(ia->m_TimeTotal, ib->m_TimeTotal);
            EXPECT_EQ(ia->m_Start, ib->m_Start);
            EXPECT_EQ(ia->m_End, ib->m_End);
            EXPECT_EQ(ia->m_InterMode, ib->m_InterMode);
            EXPECT_EQ(ia->m_InterParam, ib->m_InterParam);
            EXPECT_EQ(ia->m_InitCompleted, ib->m_InitCompleted);
        }
    }
}

TEST_P(ActorStorage, RoundTripWithTwoPendingActionsContinuesWhereItWasSaved)
{
    GxTaskManage manager;
    GxTaskBase& root = *new GxTaskBase(&manager);  // the manager deletes the tree
    GxTaskActor* actor = new GxTaskActor(u"saved", nullptr, 0, &root);
    // SetTaskID returns true when the manager accepted ID 41.
    ASSERT_TRUE(actor->SetTaskID(41));
    // The paused global state is written with the base part and comes back as Paused after the
    // read.
    actor->Pause();
    GxActorVisualParam& v = actor->GetVisualParam();
    v.m_Visible = false;
    v.m_OrderZ = 12.5f;
    v.m_Alpha = 0;
    v.m_Color0 = GxFColor(0.25f, 0.5f, 0.75f, 1.0f);
    v.m_Color1 = GxFColor(0.1f, 0.2f, 0.3f, 0.4f);
    v.m_Pos = GxVector3(5, 5, 0);
    v.m_Scale = GxVector3(2, 3, 1);
    v.m_Rot = GxVector3(0, 0, 30);
    v.m_CenterPos = GxVector3(16, 8, 0);
    v.m_UVOffset = GxVector2(0.5f, 0.25f);
    v.m_ShakeOffsetPos = GxVector3(1, -1, 0);
    v.m_BlendMode = 3;
    actor->m_ActionPause = true;
    // A move-by that has started (its start and end already taken from the position) and a fade
    // that has not.
    actor->AddActionMoveBy(GxVector3(10, 0, 0));
    // The move-by is built in queue 1, copied, cleared and queued again in queue 0. Queue 0 then
    // holds the move followed by the fade, and queue 1 is empty.
    GxActionParam moveBy = actor->GetActionQueue(1).front();
    actor->ClearAction();
    actor->AddAction(0, moveBy);
    actor->AddActionFadeIn(100);
    // 50 ms starts the move: its start is set to 5 and its end to 15, so x = 5 + 10 × 50/200 =
    // 7.5. The fade behind it has not started.
    actor->UpdateAction(50);
    ASSERT_EQ(actor->GetActionQueue(0).size(), 2u);
    ASSERT_TRUE(actor->GetActionQueue(0).front().m_InitCompleted);
    ASSERT_EQ(actor->GetPos(), GxVector3(7.5f, 5, 0));

    const std::string bytes = Write(*actor);

    // Two lists, of lengths 2 and 0, after the base part and the visual state.
    Read(bytes, [&](GxContentReaderBase& r) {
        r.ReadGxU32AltValue("m_GlobalState");
        r.ReadGxS64Value("m_TaskID");
        GxActorVisualParam scratch;
        scratch.ReadContent(r);
        // Preset to 99 so the check sees the count actually read, not a leftover.
        uint32_t count = 99;
        ASSERT_TRUE(r.ReadListBegin("m_ActionList", count));
        EXPECT_EQ(count, 2u);
        // Items are read into temporaries only to step past them.
        for (uint32_t i = 0; i < count; ++i) GxActionParam().ReadContent(r);
        r.ReadListEnd();
        ASSERT_TRUE(r.ReadListBegin("m_ActionList", count));
        EXPECT_EQ(count, 0u);
        r.ReadListEnd();
        EXPECT_TRUE(r.ReadGxBoolValue("m_ActionPause"));
        EXPECT_EQ(r.GetErrorCount(), 0);
        // Nothing follows the pause flag.
        EXPECT_TRUE(r.IsEnd());
    });

    GxTaskManage otherManager;
    GxTaskBase& otherRoot = *new GxTaskBase(&otherManager);
    GxTaskActor* restored = new GxTaskActor(nullptr, nullptr, 0, &otherRoot);
    restored->AddActionWait(1, 500);  // replaced by the stored (empty) queue
    Read(bytes, [&](GxContentReaderBase& r) { EXPECT_TRUE(restored->ReadContent(r)); });
    // Reading gives no log line.
    EXPECT_TRUE(m_Log.Lines().empty()) << m_Log.Joined();
    ExpectSameActor(*actor, *restored);
    EXPECT_EQ(restored->GetGlobalState(), static_cast<uint32_t>(GxTaskState::Paused));
    EXPECT_EQ(restored->GetTaskID(), 41u);

    // Both go on alike: the started move keeps its start, the fade takes its start now.
    for (GxTaskActor* a : {actor, restored}) {
        // 250 ms: 150 finish the move at 15, and the remaining 100 run the whole 100 ms fade from
        // 0 to 255. This holds for the original and the restored actor alike.
        a->UpdateAction(250);
        EXPECT_EQ(a->GetPos(), GxVector3(15, 5, 0));
        EXPECT_EQ(a->GetAlpha(), 255);
        EXPECT_TRUE(a->IsActionFinished());
    }
}

TEST_P(ActorStorage, ReadingMovesTheTaskIdInTheManager)
{
    GxTaskManage manager;
    GxTaskBase& root = *new GxTaskBase(&manager);  // the manager deletes the tree
    // The source has no manager, so its SetTaskID result is not checked here.
    GxTaskActor source(nullptr, nullptr, 0, nullptr);
    source.SetTaskID(9);
    const std::string bytes = Write(source);

    GxTaskActor* a = new GxTaskActor(nullptr, nullptr, 0, &root);
    ASSERT_TRUE(a->SetTaskID(5));
    // The read replaces ID 5 with the stored 9 in the manager's registry.
    Read(bytes, [&](GxContentReaderBase& r) { EXPECT_TRUE(a->ReadContent(r)); });
    EXPECT_EQ(a->GetTaskID(), 9u);
    EXPECT_TRUE(m_Log.Lines().empty()) << m_Log.Joined();

    GxTaskActor* b = new GxTaskActor(nullptr, nullptr, 0, &root);
    EXPECT_TRUE(b->SetTaskID(5));  // freed by the read
    GxTaskActor* c = new GxTaskActor(nullptr, nullptr, 0, &root);
    EXPECT_FALSE(c->SetTaskID(9));  // taken by the read
    // The refused SetTaskID wrote its line to the log.
    EXPECT_NE(m_Log.Joined().find("TaskID重複"), std::string::npos);
}

TEST_P(ActorStorage, TruncatedStreamFailsWithoutHarm)
{
    GxTaskActor source(nullptr, nullptr, 0, nullptr);
    source.AddActionFadeIn(100);
    source.AddActionMoveBy(GxVector3(1, 2, 3));
    std::string bytes = Write(source);
    // Cutting the stream to two thirds breaks it somewhere in the visual state or the lists, so
    // the read fails.
    bytes.resize(bytes.size() * 2 / 3);

    GxTaskActor a(nullptr, nullptr, 0, nullptr);
    Read(bytes, [&](GxContentReaderBase& r) { EXPECT_FALSE(a.ReadContent(r)); });
    EXPECT_FALSE(m_Log.Lines().empty());
    // Whatever was restored still runs to an end.
    a.FinishAction();
    EXPECT_TRUE(a.IsActionFinished());
}

TEST(ActorStorageText, ACountBeyondTheItemsStopsAtTheFirstFailedItem)
{
    GxTaskActor source(nullptr, nullptr, 0, nullptr);
    source.AddActionFadeIn(100);
    std::string text = GxContentWriteToString(GxContentForm::Text,
                                              [&](GxContentWriterBase& w) { source.WriteContent(w); });
    // The text form writes a list header as its name, two tabs, the count and a tab. Replacing
    // those 16 characters changes the count from 1 to 9.
    const size_t at = text.find("m_ActionList\t\t1\t");
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, 16, "m_ActionList\t\t9\t");

    GxContentLogCapture log;
    GxBinBuffer buffer;
    GxContentFillBuffer(buffer, text);
    GxContentTextReader reader(buffer);
    GxTaskActor a(nullptr, nullptr, 0, nullptr);
    // The read meets the list's end while it still expects items, so it reports failure.
    EXPECT_FALSE(a.ReadContent(reader));
    // The stored fade, then the item that ran into the list's end; no default action for each
    // item the count still promised.
    ASSERT_EQ(a.GetActionQueue(0).size(), 2u);
    EXPECT_EQ(a.GetActionQueue(0).front().m_TimeTotal, 100);
    // The failed read stops rather than logging once for each item it still expected.
    EXPECT_LT(log.Lines().size(), 20u) << log.Joined();
}

// A saved actor of more actions than one may hold (an older save, or one made by hand): the
// bound's worth is kept, the rest read in step and dropped with one line.
class OverfullActor : public GxTaskActor
{
public:
    // A test actor that writes its own stream in place of the real one.
    OverfullActor() : GxTaskActor(nullptr, nullptr, 0, nullptr) {}
    bool WriteContent(GxContentWriterBase& w) override
    {
        // Writes the base part and the visual state the same way the actor does, then a queue 0 of
        // 3000 waits.
        GxTaskBase::WriteContent(w);
        m_Visual.WriteContent(w);
        GxActionParam wait;
        // 1000 ms each, so no wait ends during the test.
        wait.m_TimeLeft = wait.m_TimeTotal = 1000;
        w.WriteListBegin("m_ActionList", "", kStored);
        for (uint32_t i = 0; i < kStored; ++i) {
            w.WriteListItemBegin();
            wait.WriteContent(w);
            w.WriteListItemEnd();
        }
        w.WriteListEnd();
        // An empty queue 1 and a true pause flag follow, to show the reader stays in step after
        // the dropped items.
        w.WriteListBegin("m_ActionList", "", 0);
        w.WriteListEnd();
        w.WriteGxBool("m_ActionPause", true);
        return w.GetErrorCount() == 0;
    }
    static constexpr uint32_t kStored = 3000;
};

TEST_P(ActorStorage, ASaveOfMoreActionsThanTheBoundKeepsTheBoundAndReadsOnInStep)
{
    OverfullActor source;
    const std::string bytes = Write(source);
    const size_t before = GxTaskActor::GetActionsHeld();
    GxTaskActor a(nullptr, nullptr, 0, nullptr);
    Read(bytes, [&](GxContentReaderBase& r) { EXPECT_TRUE(a.ReadContent(r)); });
    // Only the bound's worth of the 3000 stored waits is queued.
    EXPECT_EQ(a.GetActionQueue(0).size(), kGxBoundActorActions);
    EXPECT_TRUE(a.m_ActionPause) << "the value after the list was read in step";
    // The shared count of held actions grows only by the items kept.
    EXPECT_EQ(GxTaskActor::GetActionsHeld(), before + kGxBoundActorActions);
    // One line covers all 1976 dropped items.
    ASSERT_EQ(m_Log.Lines().size(), 1u) << m_Log.Joined();
    EXPECT_EQ(m_Log.Lines()[0].rfind("Error/GxTaskActor::AddAction too many actions queued(1024 on ", 0), 0u)
        << m_Log.Joined();
    // Written again, it holds the bound.
    const std::string again = Write(a);
    GxTaskActor b(nullptr, nullptr, 0, nullptr);
    Read(again, [&](GxContentReaderBase& r) { EXPECT_TRUE(b.ReadContent(r)); });
    EXPECT_EQ(b.GetActionQueue(0).size(), kGxBoundActorActions);
}

TEST(ActorActionBounds, PastTheBoundOfOneActorOrOfAllANewActionIsRefusedWithOneLineUntilHalfHaveEnded)
{
    GxContentLogCapture log;
    const size_t base = GxTaskActor::GetActionsHeld();
    {
        GxTaskActor actor(nullptr, nullptr, 0, nullptr);
        // Alternates the two queues, so each holds half of the bound.
        for (size_t i = 0; i < kGxBoundActorActions; ++i) actor.AddActionWait(int32_t(i & 1), 1000);
        EXPECT_EQ(GxTaskActor::GetActionsHeld(), base + kGxBoundActorActions);
        // Past it, every builder is refused; one line for all of them.
        for (int i = 0; i < 500; ++i) {
            actor.AddActionFadeIn(1000);
            actor.AddActionMoveBy(GxVector3(1, 0, 0));
            EXPECT_FALSE(actor.AddAction(0, GxActionParam()));
        }
        EXPECT_EQ(actor.GetActionQueue(0).size() + actor.GetActionQueue(1).size(), kGxBoundActorActions);
        ASSERT_EQ(log.Lines().size(), 1u) << log.Joined();

        // A few end: room for as many, refused again without a line.
        EXPECT_TRUE(actor.UpdateAction(3000));
        EXPECT_EQ(GxTaskActor::GetActionsHeld(), base + kGxBoundActorActions - 6);
        // Six of the ten fill the freed room. The other four are refused without a new line,
        // because fewer than half have ended since the last line.
        for (int i = 0; i < 10; ++i) actor.AddActionWait(0, 1000);
        EXPECT_EQ(GxTaskActor::GetActionsHeld(), base + kGxBoundActorActions);
        EXPECT_EQ(log.Lines().size(), 1u) << log.Joined();
        // Once half have ended, the next refusal is said again.
        actor.UpdateAction(1000 * int32_t(kGxBoundActorActions / 4 + 2));
        EXPECT_LT(GxTaskActor::GetActionsHeld(), base + kGxBoundActorActions / 2);
        while (actor.GetActionQueue(0).size() + actor.GetActionQueue(1).size() < kGxBoundActorActions)
            actor.AddActionWait(0, 1000);
        // The first refusal after half have ended writes a second line. The next refusal stays
        // silent.
        actor.AddActionWait(0, 1000);
        actor.AddActionWait(0, 1000);
        EXPECT_EQ(log.Lines().size(), 2u) << log.Joined();
    }
    // Destroying the actor gives back every action it held to the shared count.
    EXPECT_EQ(GxTaskActor::GetActionsHeld(), base) << "an actor gives back what it held";

    // All actors together: each within its own bound, the sum refuses the next one.
    log.Clear();
    std::vector<std::unique_ptr<GxTaskActor>> actors;
    // Adds full actors while one more full actor still fits under the bound for all actors.
    while (GxTaskActor::GetActionsHeld() + kGxBoundActorActions <= kGxBoundActionsHeld) {
        actors.push_back(std::make_unique<GxTaskActor>(nullptr, nullptr, 0, nullptr));
        for (size_t i = 0; i < kGxBoundActorActions; ++i) actors.back()->AddActionWait(0, 1000);
    }
    GxTaskActor last(nullptr, nullptr, 0, nullptr);
    while (GxTaskActor::GetActionsHeld() < kGxBoundActionsHeld) ASSERT_TRUE(last.AddAction(0, GxActionParam()));
    // Once the shared bound is reached, both queues refuse, even though this actor is far below
    // its own bound.
    EXPECT_FALSE(last.AddAction(1, GxActionParam()));
    EXPECT_FALSE(last.AddAction(0, GxActionParam()));
    ASSERT_EQ(log.Lines().size(), 1u) << log.Joined();
    // The single line names the shared bound followed by " in all;".
    EXPECT_NE(log.Lines()[0].find(std::to_string(kGxBoundActionsHeld) + " in all;"), std::string::npos) << log.Joined();
    // Cleared actions count back: room again.
    actors.front()->ClearAction();
    EXPECT_TRUE(last.AddAction(1, GxActionParam()));
}

// Runs each ActorStorage test once in the binary form and once in the text form, named by that
// form.
INSTANTIATE_TEST_SUITE_P(BothForms, ActorStorage, ::testing::Values(GxContentForm::Binary, GxContentForm::Text),
                         [](const auto& info) {
                             return info.param == GxContentForm::Binary ? std::string("Binary") : std::string("Text");
                         });

}  // namespace

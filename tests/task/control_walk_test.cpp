// The subtree walks over layers, actors and widgets, the widget-chain queries and event posting
// of the widget base, the UI event record and the small shared helpers.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "screen/GxSeqBase.h"
#include "task/GxTaskControl.h"
#include "task/GxTaskManage.h"
#include "ui/GxTaskUINull.h"
#include "ui/GxTaskUIWidgets.h"

namespace {

// A layer stand-in: an actor with the layer kind bit that records the calls it receives.
class FakeLayer : public GxTaskActor, public GxLayerControl
{
public:
    // The layer records each call as "Kind:label" in the shared trace vector, so a test reads the
    // order in which a walk visited layers from that one vector; the type is what the walks filter
    // on.
    FakeLayer(std::vector<std::string>* trace, const std::string& label, GxTaskBase* parent, int32_t type)
        : GxTaskActor(nullptr, nullptr, 0, parent), m_Trace(trace), m_Label(label), m_Type(type)
    {
        // Adds the layer kind bit to an ordinary actor; the walks below reach these tasks as
        // layers through it.
        AddKindFlags(GxTaskKind::Layer);
    }
    int32_t GetLayerType() const override { return m_Type; }
    void Clear() override { m_Trace->push_back("Clear:" + m_Label); }
    // Records the time with the label, so a trace entry such as "Start300:a" shows both which
    // layer was started and with what time, and sets the flag IsLocalTransit returns.
    bool StartLocalTransit(int32_t time) override
    {
        m_Trace->push_back("Start" + std::to_string(time) + ":" + m_Label);
        m_InTransit = true;
        return true;
    }
    bool EndLocalTransit() override
    {
        m_Trace->push_back("End:" + m_Label);
        m_InTransit = false;
        return true;
    }
    // Pushing to the trace from a const method works because only the pointer is const, not the
    // vector it points to.
    bool IsLocalTransit() const override
    {
        m_Trace->push_back("Is:" + m_Label);
        return m_InTransit;
    }
    // The flag is set only by StartLocalTransit and cleared only by EndLocalTransit.
    bool m_InTransit = false;

private:
    // Borrowed from the fixture's trace member; the layer does not own it.
    std::vector<std::string>* m_Trace;
    std::string m_Label;
    int32_t m_Type;
};

// Each test gets a fresh tree under the fixture's manager: screen holds a (type 1, with dead child
// b), a folder holding the paused c (type 2), and d (type 1), so the walks meet dead, paused and
// nested layers of two types.
class ControlWalk : public ::testing::Test
{
protected:
    ControlWalk()
    {
        root = new GxTaskBase(&manager);
        screen = new GxTaskFolder(u"screen", nullptr, 0, root);
        // screen
        //   a (layer, type 1)
        //     b (layer, type 2, dead)
        //   folder
        //     c (layer, type 2, paused)
        //   d (layer, type 1)
        a = new FakeLayer(&trace, "a", screen, 1);
        b = new FakeLayer(&trace, "b", a, 2);
        folder = new GxTaskFolder(nullptr, nullptr, 0, screen);
        c = new FakeLayer(&trace, "c", folder, 2);
        d = new FakeLayer(&trace, "d", screen, 1);
        // Killing b and pausing c after the tree is built is what lets the tests show that the
        // walks still visit dead and paused layers.
        b->Kill();
        c->Pause();
    }

    GxTaskManage manager;
    GxTaskBase* root;
    GxTaskFolder* screen;
    GxTaskFolder* folder;
    FakeLayer *a, *b, *c, *d;
    std::vector<std::string> trace;
};

TEST_F(ControlWalk, ClearLayersVisitsChildrenFirstWhateverTheirState)
{
    // Type 0 visits all four, children before parents (b before a); type 2 picks only b and c;
    // type 7 matches no layer, so nothing is recorded.
    GxTaskControl::ClearLayers(screen, 0);
    EXPECT_EQ(trace, (std::vector<std::string>{"Clear:b", "Clear:a", "Clear:c", "Clear:d"}));
    trace.clear();
    GxTaskControl::ClearLayers(screen, 2);
    EXPECT_EQ(trace, (std::vector<std::string>{"Clear:b", "Clear:c"}));
    trace.clear();
    GxTaskControl::ClearLayers(screen, 7);
    EXPECT_TRUE(trace.empty());
}

TEST_F(ControlWalk, SubtreeMeansTheTaskItsLaterSiblingsAndTheirDescendants)
{
    // Starting at the folder reaches the folder's child c and the later sibling d, but not a or b,
    // which come before the folder.
    GxTaskControl::ClearLayers(folder, 0);
    EXPECT_EQ(trace, (std::vector<std::string>{"Clear:c", "Clear:d"}));
}

TEST_F(ControlWalk, LocalTransitWalks)
{
    // Only the type-1 layers a and d are started, and no Clear entry appears in the trace.
    GxTaskControl::ClearLayersWithTransit(screen, 300, 1);
    EXPECT_EQ(trace, (std::vector<std::string>{"Start300:a", "Start300:d"}));
    trace.clear();
    // The query asks b first (false), then a (true) and stops there, so c and d are never asked.
    EXPECT_TRUE(GxTaskControl::IsAnyLocalTransit(screen));
    EXPECT_EQ(trace, (std::vector<std::string>{"Is:b", "Is:a"}));  // stops at the first
    trace.clear();
    // Ending transits ignores type and reaches every layer, dead and paused ones included.
    GxTaskControl::EndLocalTransits(screen);
    EXPECT_EQ(trace, (std::vector<std::string>{"End:b", "End:a", "End:c", "End:d"}));
    EXPECT_FALSE(GxTaskControl::IsAnyLocalTransit(screen));
}

TEST_F(ControlWalk, ActionWalks)
{
    EXPECT_FALSE(GxTaskControl::IsAnyActionRunning(screen));
    // Actions queued on the paused c and the dead b both count as running, and FinishActions
    // completes both: c ends moved by 10 on x and b hidden.
    c->AddActionMoveBy(GxVector3(10, 0, 0));  // queue 1 of a paused layer
    b->AddActionHide();
    EXPECT_TRUE(GxTaskControl::IsAnyActionRunning(screen));
    EXPECT_TRUE(GxTaskControl::IsAnyActionRunning(folder));
    GxTaskControl::FinishActions(screen);
    EXPECT_FALSE(GxTaskControl::IsAnyActionRunning(screen));
    EXPECT_EQ(c->GetPos(), GxVector3(10, 0, 0));
    EXPECT_FALSE(b->IsVisible());

    // A subtree without actors.
    GxTaskFolder* plain = new GxTaskFolder(nullptr, nullptr, 0, root);
    // A folder with a plain base task has no actor or layer, so both queries answer false.
    new GxTaskBase(nullptr, nullptr, 0, plain);
    EXPECT_FALSE(GxTaskControl::IsAnyActionRunning(plain));
    EXPECT_FALSE(GxTaskControl::IsAnyLocalTransit(plain));
}

TEST_F(ControlWalk, ResetUIEventStatesReachesEveryWidget)
{
    // The inner widget sits under the button, so the reset from the screen must pass through the
    // folder and a widget parent to reach it.
    GxTaskUIButtonIs* button = new GxTaskUIButtonIs(folder, nullptr, nullptr, 0);
    GxTaskUINull* inner = new GxTaskUINull(button, nullptr, nullptr, 0);
    for (GxTaskUIBase* w : {static_cast<GxTaskUIBase*>(button), static_cast<GxTaskUIBase*>(inner)}) {
        w->SetEventState(GxUIEventType::LeftDown);
        w->SetHoverCount(1);
    }
    GxTaskControl::ResetUIEventStates(screen);
    for (GxTaskUIBase* w : {static_cast<GxTaskUIBase*>(button), static_cast<GxTaskUIBase*>(inner)}) {
        EXPECT_EQ(w->GetEventState(), 0);
        EXPECT_EQ(w->GetHoverCount(), 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Widget base

TEST(WidgetBase, ChainQueriesStopAtTheFirstTaskThatIsNoWidget)
{
    GxTaskManage manager;
    GxTaskBase* root = new GxTaskBase(&manager);
    // The holder is an actor but not a widget, so the panel is where the chain queries stop.
    GxTaskActor* holder = new GxTaskActor(nullptr, nullptr, 0, root);
    GxTaskUIPanelIs* panel = new GxTaskUIPanelIs(holder, nullptr, nullptr, 0);
    GxTaskUIButtonIs* button = new GxTaskUIButtonIs(panel, nullptr, nullptr, 0);

    // The actor above the panel is no widget: its visibility does not count.
    holder->Hide();
    EXPECT_TRUE(button->IsVisibleAll());
    panel->Hide();
    EXPECT_FALSE(button->IsVisibleAll());
    EXPECT_TRUE(panel->IsVisibleAll() == false);
    panel->Show();
    // Disabling the panel turns the button's combined enabled state off but leaves its combined
    // visibility as it was.
    panel->SetEnabled(false);
    EXPECT_FALSE(button->IsEnabledAll());
    EXPECT_TRUE(button->IsVisibleAll());

    // Modal priority: own when modal, else the highest of the modal ancestors, else 0.
    EXPECT_EQ(button->GetModalPriorityAll(), 0);
    // Priority 5 is ignored while the button's modal flag is off; once the panel is modal, its 3
    // is used.
    button->SetModalPriority(5);
    EXPECT_EQ(button->GetModalPriorityAll(), 0);  // not modal
    panel->SetModalFlag(true);
    panel->SetModalPriority(3);
    EXPECT_EQ(button->GetModalPriorityAll(), 3);
    button->SetModalFlag(true);
    EXPECT_EQ(button->GetModalPriorityAll(), 5);
    EXPECT_EQ(panel->GetModalPriorityAll(), 3);
}

TEST(WidgetBase, ShowAndHideForgetThePointerState)
{
    GxTaskUINull w(nullptr, nullptr, nullptr, 0);
    EXPECT_TRUE(w.IsKindOf(GxTaskKind::UI));
    EXPECT_TRUE(w.IsKindOf(GxTaskKind::Actor));
    EXPECT_EQ(w.GetTaskType(), GxUIModuleType::Null);
    // The null widget accepts any image-set name and loads without images.
    EXPECT_TRUE(w.LoadImageSet(u"anything"));
    EXPECT_TRUE(w.LoadImages());
    // Hide clears both the event state and the hover count; Show clears an event state set while
    // the widget was hidden.
    w.SetEventState(1);
    w.SetHoverCount(1);
    w.Hide();
    EXPECT_EQ(w.GetEventState(), 0);
    EXPECT_EQ(w.GetHoverCount(), 0);
    w.SetEventState(7);
    w.Show();
    EXPECT_EQ(w.GetEventState(), 0);
}

TEST(WidgetBase, UpdateAdvancesTheActionsByWholeMilliseconds)
{
    GxTaskUINull w(nullptr, nullptr, nullptr, 0);
    w.SetAlpha(0);
    w.AddActionFadeIn(100);
    // 50999 advances the fade by 50 whole milliseconds: 255 × 50 / 100 = 127.5, kept as 127.
    w.Update(0, 50999);
    EXPECT_EQ(w.GetAlpha(), 127);  // 50 ms
    w.Update(1, 0);
    EXPECT_EQ(w.GetAlpha(), 127);
    // A further 50000 brings the total to 100 ms, so the fade ends at full alpha 255.
    w.Update(0, 50000);
    EXPECT_EQ(w.GetAlpha(), 255);
}

TEST(WidgetBase, SendUIEventPostsToTheCurrentScreen)
{
    GxTaskManage manager;
    GxTaskBase* root = new GxTaskBase(&manager);
    GxSeqBase* screen = new GxSeqBase(u"SeqA", root);
    GxTaskUIButtonIs* button = new GxTaskUIButtonIs(screen, u"btn", nullptr, 0);
    GxUIEventParam record(button, GxUIEventType::LeftDown, 0);

    // The post needs a current screen, an enabled queue and a screen that is neither paused nor
    // killed; the count stays at 1 through the refused posts.
    EXPECT_FALSE(button->SendUIEvent(record));  // no current screen
    ASSERT_TRUE(manager.ChangeSequence(screen, 0));
    manager.ExecuteChangeSequence();
    EXPECT_FALSE(button->SendUIEvent(record));  // its queue is off
    screen->SetUIEventEnabled(true);
    EXPECT_TRUE(button->SendUIEvent(record));
    EXPECT_EQ(screen->GetUIEventCount(), 1u);
    screen->Pause();
    EXPECT_FALSE(button->SendUIEvent(record));
    screen->Resume();
    screen->Kill();
    EXPECT_FALSE(button->SendUIEvent(record));
    EXPECT_EQ(screen->GetUIEventCount(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Records and helpers

TEST(ControlRecords, UIEventParamStartsFromTheSenderTypeAndParameter)
{
    GxTaskUINull w(nullptr, nullptr, nullptr, 0);
    // Sender, type and parameter are stored as given, while the reserved word and every value slot
    // start at zero.
    GxUIEventParam p(&w, 19, -4);
    EXPECT_EQ(p.m_Sender, &w);
    EXPECT_EQ(p.m_EventType, 19);
    EXPECT_EQ(p.m_Param, -4);
    EXPECT_EQ(p.m_Reserved, 0u);
    for (float v : p.m_Values) EXPECT_EQ(v, 0.0f);
}

TEST(ControlRecords, SmallHelpers)
{
    EXPECT_EQ(GxGetSignInt64(-7), -1);
    EXPECT_EQ(GxGetSignInt64(0), 0);
    EXPECT_EQ(GxGetSignInt64(INT64_MAX), 1);
    EXPECT_EQ(GxGetAbsInt64(-7), 7);
    EXPECT_EQ(GxGetAbsInt64(7), 7);
    // The true absolute value of INT64_MIN does not fit in int64_t, so the helper gives INT64_MAX.
    EXPECT_EQ(GxGetAbsInt64(INT64_MIN), INT64_MAX);  // no negative result
    EXPECT_EQ(GxGetSignDouble(-0.5), -1.0);
    EXPECT_EQ(GxGetSignDouble(0.0), 0.0);
    EXPECT_EQ(GxGetSignDouble(1e-300), 1.0);
    // dst has one slot more than src, and the sentinel at index 20 shows the copy writes exactly
    // twenty floats.
    float src[20], dst[21];
    for (int i = 0; i < 20; ++i) src[i] = static_cast<float>(i) + 0.5f;
    dst[20] = -1.0f;
    GxCopyFloat20(dst, src);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(dst[i], src[i]);
    EXPECT_EQ(dst[20], -1.0f);
    EXPECT_EQ(GxVector2().x, 0.0f);
    EXPECT_EQ(GxVector2().y, 0.0f);
}

}  // namespace

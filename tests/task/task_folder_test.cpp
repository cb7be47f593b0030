// Task folder: the local-name registry and the UI event queue with its routing by event code.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "task/GxTaskFolder.h"
#include "task/GxTaskManage.h"
#include "core/GxLog.h"
#include "core/GxString.h"

namespace {

// Keeps every debug-output line except those at level 2, so a test can count the logged errors and
// compare their exact text.
class ErrorLines : public GxDebugListenerBase
{
public:
    void OnDebugOutput(const std::u16string& text, int level) override
    {
        // Level 2 lines are skipped; only the levels the tests assert on reach the vector.
        if (level != 2) lines.push_back(text);
    }
    std::vector<std::u16string> lines;
};

// Records which listener operation each event reached, as "<operation>:<parameter>".
class RecordingFolder : public GxTaskFolder
{
public:
    // Passes a null local name and index 0 to the folder base, so the folder under test is not
    // entered in any local-name registry itself.
    RecordingFolder(const char16_t* name, GxTaskBase* parent) : GxTaskFolder(name, nullptr, 0, parent) {}

// Stamps out one override per listener operation. Each one records its own name with the event's
// m_Param, then runs the optional onEvent hook, which lets a test post or clear events from inside
// a dispatch. It then returns result, so tests can check how DispatchUIEvents adds up the answers.
#define GX_RECORD(op)                                                                              \
    int op(GxTaskUIBase* sender, GxUIEventParam* p) override                                        \
    {                                                                                              \
        (void)sender;                                                                              \
        calls.push_back(std::string(#op) + ":" + std::to_string(p->m_Param));                      \
        if (onEvent) onEvent(p);                                                                   \
        return result;                                                                             \
    }
    // The list covers codes 1 to 24 except 11, 14, 17 and 21, which
    // EventCodesRouteToTheirOperations expects to be dropped.
    GX_RECORD(OnUIEventLeftDown)
    GX_RECORD(OnUIEventRightDown)
    GX_RECORD(OnUIEventCode3)
    GX_RECORD(OnUIEventLeftUp)
    GX_RECORD(OnUIEventCode5)
    GX_RECORD(OnUIEventCode6)
    GX_RECORD(OnUIEventMouseOver)
    GX_RECORD(OnUIEventMouseOut)
    GX_RECORD(OnUIEventCode9)
    GX_RECORD(OnUIEventCode10)
    GX_RECORD(OnUIEventCode12)
    GX_RECORD(OnUIEventCode13)
    GX_RECORD(OnUIEventKeyDown)
    GX_RECORD(OnUIEventCode16)
    GX_RECORD(OnUIEventSelectChange)
    GX_RECORD(OnUIEventValueChange)
    GX_RECORD(OnUIEventCode20)
    GX_RECORD(OnUIEventCode22)
    GX_RECORD(OnUIEventCode23)
    GX_RECORD(OnUIEventCode24)
#undef GX_RECORD

    std::vector<std::string> calls;
    // Runs after the call has been recorded and gets the record the folder handed over; when
    // empty, nothing extra happens.
    std::function<void(GxUIEventParam*)> onEvent;
    // The answer of every recorded operation. DispatchUIEvents adds the answers of the events it
    // delivers, so with 5 here one routed event gives a sum of 5 and a dropped one gives 0.
    int result = 1;
};

// Joins with single spaces: {"OnUIEventLeftDown:1", "OnUIEventLeftUp:2"} becomes
// "OnUIEventLeftDown:1 OnUIEventLeftUp:2"; an empty vector gives "".
std::string Join(const std::vector<std::string>& v)
{
    std::string s;
    for (const auto& e : v) s += (s.empty() ? "" : " ") + e;
    return s;
}

// Builds a record with no sender; tests often pass the code again as the parameter so the trace
// shows which event came through.
GxUIEventParam Event(int32_t code, int32_t param) { return GxUIEventParam(nullptr, code, param); }

class FolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the trailing XXXXXX in place, so the template has to be a writable
        // array and not a string literal.
        char tmpl[] = "/tmp/gx_folder_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_Dir = tmpl;
        // Each test logs into its own fresh directory, and the count reset makes GxGetErrorCount
        // start from zero so the tests can compare exact counts.
        GxSetErrorLogPath(GxUtf8ToWide(m_Dir + "/error.log"));
        GxResetErrorCount();
        GxSetDebugListener(&m_Errors);
        // The root is bound to m_Tm; the folder under test and every task the tests create hang
        // below it and share its registries.
        m_Root = new GxTaskBase(&m_Tm);
        m_Folder = new RecordingFolder(u"$UI:SeqTest", m_Root);
        // A newly built folder refuses posts until this is called, as
        // PostCopiesTheRecordAndIsRefusedWhileDisabled shows with its second folder.
        m_Folder->SetUIEventEnabled(true);
    }
    void TearDown() override
    {
        // The listener is detached first, so no later log output reaches m_Errors, which is
        // destroyed with the fixture.
        GxSetDebugListener(nullptr);
        // Points the log back at a plain path so nothing writes into the directory about to be
        // removed.
        GxSetErrorLogPath(u"error.log");
        // The file has to go before the directory, because std::remove only deletes an empty
        // directory.
        std::remove((m_Dir + "/error.log").c_str());
        std::remove(m_Dir.c_str());
    }

    std::string m_Dir;
    ErrorLines m_Errors;
    // Members are destroyed in reverse order of declaration, so the manager goes before m_Errors
    // and m_Dir.
    GxTaskManage m_Tm;
    GxTaskBase* m_Root = nullptr;
    RecordingFolder* m_Folder = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Local names

TEST_F(FolderTest, DuplicatePairIsRefusedAndTheFirstTaskStays)
{
    // Both tasks claim the pair (btn_ok, 0) in the same folder; only the first registers and the
    // second is refused with one logged error.
    auto* first = new GxTaskBase(nullptr, u"btn_ok", 0, m_Folder);
    auto* second = new GxTaskBase(nullptr, u"btn_ok", 0, m_Folder);
    EXPECT_EQ(m_Folder->FindTaskLocal(u"btn_ok", 0), first);
    // The refused task still reports the name in its own field, although no lookup finds it.
    EXPECT_EQ(second->GetTaskLocalName(), u"btn_ok");  // kept in the field, unregistered
    ASSERT_EQ(m_Errors.lines.size(), 1u);
    // The message names the folder's task name, then the refused name and index in parentheses.
    EXPECT_EQ(m_Errors.lines[0],
              u"GxTaskFolder::RegisterTaskLocalName/TaskLocalNameまたはIndex重複を検出 $UI:SeqTest (btn_ok,0)\n");
    EXPECT_EQ(GxGetErrorCount(), 1u);
}

TEST_F(FolderTest, RefusedDuplicatePairNeverUnregistersTheOwnersEntry)
{
    // All three claim (b, 1); owner registers and the other two are refused, each keeping the pair
    // in its field.
    auto* owner = new GxTaskBase(nullptr, u"b", 1, m_Folder);
    auto* renamed = new GxTaskBase(nullptr, u"b", 1, m_Folder);
    auto* deleted = new GxTaskBase(nullptr, u"b", 1, m_Folder);

    // Renaming a refused task registers the new pair, and the old pair it drops must stay with
    // owner.
    EXPECT_TRUE(renamed->SetTaskLocalName(u"c", 1));
    EXPECT_EQ(m_Folder->FindTaskLocal(u"c", 1), renamed);
    // Deleting a refused task must not remove the entry it never owned either.
    delete deleted;
    EXPECT_EQ(m_Folder->FindTaskLocal(u"b", 1), owner);

    // Only the owner's own deletion clears the entry.
    delete owner;
    EXPECT_EQ(m_Folder->FindTaskLocal(u"b", 1), nullptr);
    delete renamed;
    EXPECT_EQ(m_Folder->FindTaskLocal(u"c", 1), nullptr);
}

TEST_F(FolderTest, TaskWhoseEntryWasTakenOverLeavesTheNewOwnerAlone)
{
    auto* first = new GxTaskBase(nullptr, u"x", 0, m_Folder);
    // The entry is removed while first still carries (x, 0) in its field.
    EXPECT_TRUE(m_Folder->UnregisterTaskLocalName(u"x", 0));
    auto* second = new GxTaskBase(nullptr, u"x", 0, m_Folder);
    EXPECT_EQ(m_Folder->FindTaskLocal(u"x", 0), second);
    // The pair now belongs to second, so first asking for it again is refused as a duplicate.
    EXPECT_FALSE(first->SetTaskLocalName(u"x", 0));  // now a duplicate of second
    // Moving first to y must leave (x, 0) with second, although first's field named it.
    EXPECT_TRUE(first->SetTaskLocalName(u"y", 0));
    EXPECT_EQ(m_Folder->FindTaskLocal(u"x", 0), second);
    // Hands (y, 0) over to second, so first now names an entry it does not own.
    ASSERT_TRUE(m_Folder->UnregisterTaskLocalName(u"y", 0));
    EXPECT_TRUE(m_Folder->RegisterTaskLocalName(u"y", 0, second));
    // Deleting first must leave both of second's entries untouched.
    delete first;
    EXPECT_EQ(m_Folder->FindTaskLocal(u"x", 0), second);
    EXPECT_EQ(m_Folder->FindTaskLocal(u"y", 0), second);
    // second's field names x, so the extra entry registered by hand is removed by hand.
    m_Folder->UnregisterTaskLocalName(u"y", 0);
}

TEST_F(FolderTest, IndexesUnderOneNameAndRemovalOfTheLastIndex)
{
    // Both tasks are made without a local name; every entry below is registered directly through
    // the folder.
    auto* a = new GxTaskBase(nullptr, nullptr, 0, m_Folder);
    auto* b = new GxTaskBase(nullptr, nullptr, 0, m_Folder);
    EXPECT_TRUE(m_Folder->RegisterTaskLocalName(u"n", 0, a));
    EXPECT_TRUE(m_Folder->RegisterTaskLocalName(u"n", 1, b));
    // The registry is keyed by name and index together: (m, 0) is a separate entry from (n, 0) and
    // can point at the same task as (n, 1).
    EXPECT_TRUE(m_Folder->RegisterTaskLocalName(u"m", 0, b));  // same index, other name
    EXPECT_TRUE(m_Folder->UnregisterTaskLocalName(u"n", 0));
    EXPECT_EQ(m_Folder->FindTaskLocal(u"n", 0), nullptr);
    EXPECT_EQ(m_Folder->FindTaskLocal(u"n", 1), b);
    EXPECT_TRUE(m_Folder->UnregisterTaskLocalName(u"n", 1));
    EXPECT_FALSE(m_Folder->UnregisterTaskLocalName(u"n", 1));
    EXPECT_FALSE(m_Folder->UnregisterTaskLocalName(u"x", 0));
    // The name is gone entirely: registering it again starts afresh.
    EXPECT_TRUE(m_Folder->RegisterTaskLocalName(u"n", 1, a));
    EXPECT_TRUE(m_Errors.lines.empty());
    // Removes the entries registered by hand, which no task's own field names.
    m_Folder->UnregisterTaskLocalName(u"n", 1);
    m_Folder->UnregisterTaskLocalName(u"m", 0);
}

TEST_F(FolderTest, FindIsSilentAndGetLogsOneLine)
{
    auto* t = new GxTaskBase(nullptr, u"Btn", 2, m_Folder);
    // Names are compared exactly, so "btn" does not find "Btn".
    EXPECT_EQ(m_Folder->FindTaskLocal(u"btn", 2), nullptr);  // case-sensitive
    EXPECT_EQ(m_Folder->FindTaskLocalByString(u"Btn", 2), t);
    // A null name finds nothing and logs nothing.
    EXPECT_EQ(m_Folder->FindTaskLocal(nullptr, 2), nullptr);
    EXPECT_EQ(m_Folder->GetTaskLocal(std::u16string(u"Btn"), 2), t);
    EXPECT_TRUE(m_Errors.lines.empty());

    // GetTaskLocal answers like FindTaskLocal but logs one error line on a miss.
    EXPECT_EQ(m_Folder->GetTaskLocal(u"nope", 2), nullptr);
    ASSERT_EQ(m_Errors.lines.size(), 1u);
    // The message ends with the folder's task name, then the wanted name and index as name[index].
    EXPECT_EQ(m_Errors.lines[0], u"GxTaskFolder::GetTaskLocal/ローカルタスクが存在しません $UI:SeqTest:nope[2]\n");
}

TEST_F(FolderTest, NamesGoToTheNearestFolderAndAFolderCanNameItself)
{
    // A folder built with a local name is entered in the folder above it, not in itself.
    auto* inner = new GxTaskFolder(nullptr, u"inner", 0, m_Folder);
    EXPECT_EQ(m_Folder->FindTaskLocal(u"inner", 0), inner);
    EXPECT_EQ(inner->FindTaskLocal(u"inner", 0), nullptr);
    // A GxTaskFolder carries the Folder kind flag, which is what makes it the registry for the
    // tasks below it.
    EXPECT_TRUE(inner->IsKindOf(GxTaskKind::Folder));

    // A plain task under a plain task goes to the nearest folder ancestor.
    auto* plain = new GxTaskBase(nullptr, nullptr, 0, inner);
    // plain is not a folder, so deep's name goes up past it to inner.
    auto* deep = new GxTaskBase(nullptr, u"deep", 0, plain);
    EXPECT_EQ(inner->FindTaskLocal(u"deep", 0), deep);

    // Named later, a folder enters itself in its own registry and leaves the outer one.
    EXPECT_TRUE(inner->SetTaskLocalName(u"self", 3));
    EXPECT_EQ(inner->FindTaskLocal(u"self", 3), inner);
    // Taking a local name moved the folder's entry out of the outer folder into its own registry.
    EXPECT_EQ(m_Folder->FindTaskLocal(u"inner", 0), nullptr);
    // An empty name is refused, and the folder's previous entry is removed all the same, so (self,
    // 3) is gone.
    EXPECT_FALSE(inner->SetTaskLocalName(u"", 0));
    EXPECT_EQ(inner->FindTaskLocal(u"self", 3), nullptr);
    // After the refusal the folder can take a name again.
    EXPECT_TRUE(inner->SetTaskLocalName(u"self", 4));

    // Deleting the folder, children first, leaves nothing behind (AddressSanitizer watches).
    auto* other = new GxTaskBase(nullptr, u"other", 0, m_Folder);
    delete deep;
    delete plain;
    delete inner;
    // Deleting the inner folder leaves the outer folder's other entries alone.
    EXPECT_EQ(m_Folder->FindTaskLocal(u"other", 0), other);
}

TEST_F(FolderTest, FolderDeletedBeforeItsNamedChildLeavesNoDanglingEntry)
{
    // A folder with no local name of its own, registered nowhere.
    auto* inner = new GxTaskFolder(nullptr, nullptr, 0, m_Folder);
    // child takes the global name "Child" in m_Tm and the local pair (c, 0) in inner.
    auto* child = new GxTaskBase(u"Child", u"c", 0, inner);
    delete inner;
    // Deleting the folder detached its child instead of deleting it.
    EXPECT_EQ(child->GetParent(), nullptr);
    delete child;  // must not reach the deleted folder
    // The child's own deletion still removes its global name from the manager.
    EXPECT_EQ(m_Tm.FindTaskByName(u"Child"), nullptr);
}

// ---------------------------------------------------------------------------------------------
// UI events

TEST_F(FolderTest, EventCodesRouteToTheirOperations)
{
    // One row per event code: the operation it has to reach, or nullptr when the folder drops it.
    struct Route
    {
        int32_t code;
        const char* op;  // nullptr: dropped
    };
    const Route routes[] = {
        {0, nullptr},
        {1, "OnUIEventLeftDown"},
        {2, "OnUIEventRightDown"},
        {3, "OnUIEventCode3"},
        {4, "OnUIEventLeftUp"},
        {5, "OnUIEventCode5"},
        {6, "OnUIEventCode6"},
        {7, "OnUIEventMouseOver"},
        {8, "OnUIEventMouseOut"},
        {9, "OnUIEventCode9"},
        {10, "OnUIEventCode10"},
        {11, nullptr},
        {12, "OnUIEventCode12"},
        {13, "OnUIEventCode13"},
        {14, nullptr},
        {15, "OnUIEventKeyDown"},
        {16, "OnUIEventCode16"},
        {17, nullptr},
        {18, "OnUIEventSelectChange"},
        {19, "OnUIEventValueChange"},
        {20, "OnUIEventCode20"},
        {21, nullptr},
        {22, "OnUIEventCode22"},
        {23, "OnUIEventCode23"},
        {24, "OnUIEventCode24"},
        {25, nullptr},
        {-1, nullptr},
    };
    // Each row posts one event and dispatches at once, so calls holds exactly that event's route.
    for (const Route& r : routes) {
        m_Folder->calls.clear();
        // With result 5 the sum tells a routed event (5) from a dropped one (0).
        m_Folder->result = 5;
        // The code doubles as the parameter, so row 12 must record "OnUIEventCode12:12".
        ASSERT_TRUE(m_Folder->PostUIEvent(Event(r.code, r.code)));
        const int32_t sum = m_Folder->DispatchUIEvents(nullptr);
        if (r.op) {
            EXPECT_EQ(Join(m_Folder->calls), std::string(r.op) + ":" + std::to_string(r.code));
            EXPECT_EQ(sum, 5) << r.code;
        } else {
            EXPECT_TRUE(m_Folder->calls.empty()) << r.code;
            EXPECT_EQ(sum, 0) << r.code;
        }
        // Routed or dropped, the event leaves the queue.
        EXPECT_EQ(m_Folder->GetUIEventCount(), 0u) << r.code;
    }
}

TEST_F(FolderTest, PostCopiesTheRecordAndIsRefusedWhileDisabled)
{
    // Code 19 routes to OnUIEventValueChange, with parameter 7.
    GxUIEventParam e(nullptr, 19, 7);
    // Fills the twelve values with 1 to 12, so each slot can be checked after the trip through the
    // queue.
    for (int i = 0; i < 12; ++i) e.m_Values[i] = static_cast<float>(i + 1);
    e.m_Reserved = 9;
    ASSERT_TRUE(m_Folder->PostUIEvent(e));
    e.m_Param = 100;  // the queue holds a copy
    GxUIEventParam seen;
    // Copies the delivered record out, since the pointer is only used during the call.
    m_Folder->onEvent = [&](GxUIEventParam* p) { seen = *p; };
    m_Folder->DispatchUIEvents(nullptr);
    EXPECT_EQ(seen.m_Param, 7);
    EXPECT_EQ(seen.m_Reserved, 9u);
    // After the trip through the queue, the values at indexes 3, 7 and 11 come back as zero while
    // the other nine keep their numbers.
    const float expected[12] = {1, 2, 3, 0, 5, 6, 7, 0, 9, 10, 11, 0};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(seen.m_Values[i], expected[i]) << i;

    // A second folder, never given SetUIEventEnabled(true).
    auto* quiet = new RecordingFolder(u"Quiet", m_Root);
    EXPECT_FALSE(quiet->IsUIEventEnabled());
    // The post is refused quietly: nothing is queued and no error line is logged.
    EXPECT_FALSE(quiet->PostUIEvent(e));
    EXPECT_EQ(quiet->GetUIEventCount(), 0u);
    EXPECT_TRUE(m_Errors.lines.empty());
}

TEST_F(FolderTest, EventsPostedDuringDispatchFollowInTheSameCall)
{
    m_Folder->PostUIEvent(Event(1, 1));
    m_Folder->PostUIEvent(Event(4, 2));
    // Handling the first event posts a third. The dispatch keeps going until the queue is empty,
    // so three calls answering 1 each sum to 3 in one call.
    m_Folder->onEvent = [&](GxUIEventParam* p) {
        if (p->m_Param == 1) m_Folder->PostUIEvent(Event(19, 3));
    };
    EXPECT_EQ(m_Folder->DispatchUIEvents(nullptr), 3);
    EXPECT_EQ(Join(m_Folder->calls), "OnUIEventLeftDown:1 OnUIEventLeftUp:2 OnUIEventValueChange:3");
    EXPECT_EQ(m_Folder->GetUIEventCount(), 0u);
}

TEST_F(FolderTest, HandlerThatClearsTheQueueEndsTheDispatch)
{
    m_Folder->PostUIEvent(Event(1, 1));
    m_Folder->PostUIEvent(Event(1, 2));
    m_Folder->PostUIEvent(Event(1, 3));
    m_Folder->onEvent = [&](GxUIEventParam* p) {
        // A clear from inside a handler ends the dispatch: the third event is never delivered, and
        // the sum counts only the two that were.
        if (p->m_Param == 2) m_Folder->ClearUIEvents();
    };
    EXPECT_EQ(m_Folder->DispatchUIEvents(nullptr), 2);
    EXPECT_EQ(Join(m_Folder->calls), "OnUIEventLeftDown:1 OnUIEventLeftDown:2");
    EXPECT_EQ(m_Folder->GetUIEventCount(), 0u);
}

TEST_F(FolderTest, EventPostedAfterAClearIsKeptForTheNextDispatch)
{
    m_Folder->PostUIEvent(Event(1, 1));
    m_Folder->PostUIEvent(Event(1, 2));
    m_Folder->onEvent = [&](GxUIEventParam* p) {
        if (p->m_Param == 1) {
            // The clear ends this dispatch after the first event, yet the event posted right after
            // it stays queued for the next DispatchUIEvents.
            m_Folder->ClearUIEvents();
            m_Folder->PostUIEvent(Event(7, 9));
        }
    };
    EXPECT_EQ(m_Folder->DispatchUIEvents(nullptr), 1);
    EXPECT_EQ(m_Folder->GetUIEventCount(), 1u);
    m_Folder->calls.clear();
    EXPECT_EQ(m_Folder->DispatchUIEvents(nullptr), 1);
    EXPECT_EQ(Join(m_Folder->calls), "OnUIEventMouseOver:9");
}

TEST_F(FolderTest, ExplicitListenerReceivesInsteadOfTheFolder)
{
    // other answers 2, so the two events routed to it sum to 4.
    RecordingFolder* other = new RecordingFolder(u"Other", m_Root);
    other->result = 2;
    m_Folder->PostUIEvent(Event(18, 4));
    m_Folder->PostUIEvent(Event(2, 5));
    // A non-null listener receives every event instead of the posting folder; the queue still
    // belongs to m_Folder.
    EXPECT_EQ(m_Folder->DispatchUIEvents(other), 4);
    EXPECT_EQ(Join(other->calls), "OnUIEventSelectChange:4 OnUIEventRightDown:5");
    EXPECT_TRUE(m_Folder->calls.empty());
    // The first dispatch emptied the queue, so the second delivers nothing and answers 0.
    EXPECT_EQ(m_Folder->DispatchUIEvents(nullptr), 0);  // empty queue
}

TEST_F(FolderTest, DefaultOperationsAnswerZero)
{
    // A plain folder keeps the default operations. It is built on the stack, so its destructor
    // runs at the end of the test.
    GxTaskFolder plain(u"Plain", nullptr, 0, m_Root);
    plain.SetUIEventEnabled(true);
    for (int32_t code = 1; code <= 24; ++code) plain.PostUIEvent(Event(code, 0));
    // Each of the 24 default answers is 0, so the sum is 0, and the queue is emptied as usual.
    EXPECT_EQ(plain.DispatchUIEvents(nullptr), 0);
    EXPECT_EQ(plain.GetUIEventCount(), 0u);
}

TEST_F(FolderTest, UpdateDispatchesAndLeavingTheScreenDropsTheQueue)
{
    m_Folder->PostUIEvent(Event(1, 1));
    // An update walk that reaches the folder dispatches its queue.
    m_Tm.UpdateTasks(m_Folder, 0, 0);
    EXPECT_EQ(Join(m_Folder->calls), "OnUIEventLeftDown:1");

    m_Folder->PostUIEvent(Event(1, 2));
    m_Folder->PostUIEvent(Event(1, 3));
    // Leaving the screen drops both queued events, so the following update delivers nothing and
    // calls still holds only the first event.
    m_Tm.LeaveSequenceTasks(m_Folder);
    EXPECT_EQ(m_Folder->GetUIEventCount(), 0u);
    m_Tm.UpdateTasks(m_Folder, 0, 0);
    EXPECT_EQ(Join(m_Folder->calls), "OnUIEventLeftDown:1");
}

}  // namespace

/*
 * Owns the task tree and drives it each step. Tasks are found through an ID map and a name map,
 * and the root, the persistent root and the current, pending and previous sequences are held as
 * plain pointers that ForgetTask nulls. A sequence change has two phases: ChangeSequence only
 * records the target and clears m_Entered and m_MainStarted, and ExecuteChangeSequence later runs
 * the leave walk on the old sequence, swaps in the new one and runs the enter walk. The per-step
 * walks update, pre-update, render and sweep sibling lists recursively, following each task's
 * update flags. Window, mouse, key and thread events go first to the persistent root and then,
 * while a sequence is entered, to the current one, until some task returns non-zero.
 */
#include "task/GxTaskManage.h"

#include "task/GxRenderLayer.h"
#include "core/GxLog.h"

using UF = GxTaskUpdateFlag;
using IM = GxTaskInputMask;

GxTaskManage::GxTaskManage(GxCoreServices* owner) : m_Owner(owner) {}

GxTaskManage::~GxTaskManage()
{
    // Deletes the root, every later sibling and all their descendants. The stored pointers are
    // nulled afterwards because they may refer to tasks that were just deleted.
    DeleteTasks(m_RootTask);
    m_RootTask = nullptr;
    m_PersistentRoot = nullptr;
    m_CurrentSeq = nullptr;
    m_PendingSeq = nullptr;
    m_PreviousSeq = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Registries

bool GxTaskManage::RegisterTaskID(GxTaskBase* task, uint64_t id)
{
    // A null task is accepted, and its name is used only in the error lines. Binding the reference
    // to the temporary empty string keeps that string alive for the whole function.
    const std::u16string& name = task ? task->GetTaskName() : std::u16string();
    if (id == 0) {
        GxPrintErrorLog(u"GxTaskManage::RegisterTaskID/TaskID=0は指定できません(%s)\n", name);
        return false;
    }
    // The first registration of an ID wins, and a later one is refused with an error line.
    if (m_TaskIDMap.count(id)) {
        GxPrintErrorLog(u"GxTaskManage::RegisterTaskID/TaskID重複を検出 (%I64u,%s)\n", id, name);
        return false;
    }
    m_TaskIDMap[id] = task;
    return true;
}

bool GxTaskManage::UnregisterTaskID(uint64_t id)
{
    auto it = m_TaskIDMap.find(id);
    if (it == m_TaskIDMap.end()) {
        GxPrintErrorLog(u"GxTaskManage::UnregisterTaskID/TaskID発見できず (%I64u)\n", id);
        return false;
    }
    m_TaskIDMap.erase(it);
    return true;
}

// Erases the entry only while it still maps to this task. A task whose ID has since been
// registered by another task therefore leaves that entry alone. Unlike UnregisterTaskID, this says
// nothing when the ID is absent.
void GxTaskManage::UnregisterTaskIDOf(uint64_t id, const GxTaskBase* task)
{
    auto it = m_TaskIDMap.find(id);
    if (it != m_TaskIDMap.end() && it->second == task) m_TaskIDMap.erase(it);
}

bool GxTaskManage::RegisterTaskName(const std::u16string& name, GxTaskBase* task)
{
    // As with IDs, the first task to take a name keeps it.
    if (m_TaskNameMap.count(name)) {
        GxPrintErrorLog(u"GxTaskManage::RegisterTaskName/TaskName重複を検出 (%s)\n", name);
        return false;
    }
    m_TaskNameMap[name] = task;
    return true;
}

// Erases the name only while it still belongs to this task, and stays silent otherwise.
void GxTaskManage::UnregisterTaskNameOf(const std::u16string& name, const GxTaskBase* task)
{
    auto it = m_TaskNameMap.find(name);
    if (it != m_TaskNameMap.end() && it->second == task) m_TaskNameMap.erase(it);
}

GxTaskBase* GxTaskManage::FindTaskByNameStr(const std::u16string& name) const
{
    auto it = m_TaskNameMap.find(name);
    return it == m_TaskNameMap.end() ? nullptr : it->second;
}

GxTaskBase* GxTaskManage::FindTaskByName(const char16_t* name) const
{
    if (!name) return nullptr;
    // A null name finds nothing instead of building a string from a null pointer.
    return FindTaskByNameStr(name);
}

bool GxTaskManage::RegisterRootTask(GxTaskBase* task)
{
    // The root can be set once; after that it can only be replaced once ForgetTask has nulled it.
    if (m_RootTask) {
        GxPrintErrorLog(u"RootTask二重登録エラー\n");
        return false;
    }
    m_RootTask = task;
    return true;
}

void GxTaskManage::ForgetTask(const GxTaskBase* task)
{
    // Only the manager's own pointers are cleared here. The ID and name maps keep any entries for
    // the task.
    if (m_RootTask == task) m_RootTask = nullptr;
    if (m_PersistentRoot == task) m_PersistentRoot = nullptr;
    if (m_CurrentSeq == task) m_CurrentSeq = nullptr;
    if (m_PendingSeq == task) m_PendingSeq = nullptr;
    if (m_PreviousSeq == task) m_PreviousSeq = nullptr;
}

GxTaskRenderManage* GxTaskManage::GetRenderList(int32_t layer) const
{
    // Null when no render layers object is attached.
    return m_RenderLayers ? m_RenderLayers->GetList(layer) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Sequences

bool GxTaskManage::ChangeSequence(GxTaskBase* task, int32_t param)
{
    if (!task) return false;
    if (!task->IsKindOf(GxTaskKind::Sequence)) {
        GxPrintErrorLog(u"指定されたタスクはシーケンスタスクではありません(%s)\n", task->GetTaskName());
        return false;
    }
    // Compared only while a sequence is current: with none, an empty current name must not
    // refuse a sequence whose name is empty too.
    if (m_CurrentSeq && task->GetTaskName() == m_CurrentName) {
        GxPrintErrorLog(u"Can not change the same sequence(%s)\n", task->GetTaskName());
        return false;
    }
    // A second call before ExecuteChangeSequence overwrites the first target. Clearing m_Entered
    // right away stops OfferToRoots from giving input to the old screen. Clearing m_MainStarted
    // holds back the Update of PreMain tasks.
    m_PendingSeq = task;
    m_PendingName = task->GetTaskName();
    m_PendingParam = param;
    m_Entered = false;
    m_MainStarted = false;
    m_LeaveDone = false;
    m_ChangePending = true;
    return true;
}

bool GxTaskManage::ChangeSequenceByNameStr(const std::u16string& name)
{
    // An empty name is refused before the lookup, and the change always carries param 0.
    if (name.empty()) {
        GxPrintErrorLog(u"名前のないタスクは遷移先のシーケンスに指定できません\n");
        return false;
    }
    GxTaskBase* task = FindTaskByNameStr(name);
    if (!task) {
        GxPrintErrorLog(u"遷移先のシーケンスが見つかりません(%s)\n", name);
        return false;
    }
    return ChangeSequence(task, 0);
}

bool GxTaskManage::ChangeSequenceByName(const char16_t* name, int32_t param)
{
    // A null name finds nothing, so it ends in the "not found" error line and not in a crash.
    GxTaskBase* task = FindTaskByName(name);
    if (!task) {
        GxPrintErrorLog(u"遷移先のシーケンスが見つかりません(%s)\n", name ? name : u"");
        return false;
    }
    return ChangeSequence(task, param);
}

void GxTaskManage::ExecuteChangeSequence()
{
    // Nothing happens unless a change was requested. Several requests made within one step
    // collapse into the last one.
    if (!m_ChangePending) return;
    m_PreviousSeq = m_CurrentSeq;
    m_PreviousName = m_CurrentName;
    m_PreviousParam = m_CurrentParam;
    // The old sequence gets its leave walk before the swap, and the new one gets its enter walk
    // after m_Entered is set. Both walks skip dead tasks. If ForgetTask nulled the pending task
    // meanwhile, the change still goes through with no current sequence and no enter walk.
    if (m_CurrentSeq) LeaveSequenceTasks(m_CurrentSeq);
    m_LeaveDone = true;
    m_CurrentSeq = m_PendingSeq;
    m_CurrentName = m_PendingName;
    m_CurrentParam = m_PendingParam;
    m_PendingSeq = nullptr;
    m_PendingName.clear();
    m_PendingParam = 0;
    m_Entered = true;
    m_ChangePending = false;
    if (m_CurrentSeq) EnterSequenceTasks(m_CurrentSeq);
}

void GxTaskManage::EndSequence()
{
    // The leave walk runs only if the sequence was entered. After a requested but unexecuted
    // change, m_Entered is false, so no leave walk runs, and the request is dropped. The
    // previous-sequence fields are left unchanged.
    if (m_CurrentSeq && m_Entered) LeaveSequenceTasks(m_CurrentSeq);
    m_CurrentSeq = nullptr;
    m_CurrentName.clear();
    m_CurrentParam = 0;
    m_ChangePending = false;
    m_Entered = false;
    m_MainStarted = false;
    m_LeaveDone = false;
}

// ---------------------------------------------------------------------------------------------
// Per-step walks

void GxTaskManage::DeleteDeadTasks(GxTaskBase* subtree)
{
    // Most steps have nothing to sweep, and the walk would touch every task of every screen.
    if (!m_SweepNeeded) return;
    // Only a sweep of the whole tree knows that nothing is left anywhere. What dies or takes a
    // per-step bit during the sweep (a destructor's doing) is noted for the next one.
    const bool whole = subtree && subtree == m_RootTask;
    // The flag is cleared before the sweep so that a destructor running during the sweep can set
    // it again for the next step.
    if (whole) m_SweepNeeded = false;
    if (SweepDeadTasks(subtree) && whole) m_SweepNeeded = true;
}

bool GxTaskManage::SweepDeadTasks(GxTaskBase* subtree)
{
    bool deadLeft = false;
    for (GxTaskBase* t = subtree; t;) {
        // Every sweep strips the per-step bits StopSiblings and StepFlag from each task it visits,
        // dead or alive.
        t->RemoveUpdateFlags(UF::StopSiblings | UF::StepFlag);
        // The next sibling is read first because t may be deleted below.
        GxTaskBase* next = t->GetNextSibling();
        // Children are swept first, so the parent's child count is read only after its children's
        // deletions.
        if (SweepDeadTasks(t->GetFirstChild())) deadLeft = true;
        if (t->IsDead()) {
            if (t->GetChildCount() == 0 && t->GetDeleteDelay() < 1) {
                delete t;
            } else {
                // The delete delay counts down only once a dead task is childless. For example, a
                // childless dead task with delay 2 goes to 1 on the first sweep and to 0 on the
                // second, and is deleted on the third.
                if (t->GetChildCount() == 0) t->DecDeleteDelay();
                deadLeft = true;
            }
        }
        t = next;
    }
    return deadLeft;
}

void GxTaskManage::UpdateTasks(GxTaskBase* subtree, int32_t step, int64_t elapsed)
{
    for (GxTaskBase* t = subtree; t; t = t->GetNextSibling()) {
        if (t->IsActive() && !t->HasUpdateFlags(UF::SkipUpdate)) {
            // Tasks flagged PreMain get Update only once m_MainStarted is set; all other active
            // tasks get it on every step.
            if (m_MainStarted || !t->HasUpdateFlags(UF::PreMain)) t->Update(step, elapsed);
            if (!t->HasUpdateFlags(UF::NoUpdateChildren)) UpdateTasks(t->GetFirstChild(), step, elapsed);
            // StopSiblings is tested after the task's own update and its children's, so that
            // update can set it to skip the remaining siblings for this step. An inactive or
            // skipped task never reaches this test, and its children are never visited.
            if (t->HasUpdateFlags(UF::StopSiblings)) break;
        }
        // LastSibling ends the list even for an inactive task.
        if (t->HasUpdateFlags(UF::LastSibling)) break;
    }
}

void GxTaskManage::UpdatePreMainTasks(GxTaskBase* subtree, int32_t step, int64_t elapsed)
{
    for (GxTaskBase* t = subtree; t; t = t->GetNextSibling()) {
        if (t->IsActive() && !t->HasUpdateFlags(UF::SkipPreMain)) {
            // Only PreMain-flagged tasks get UpdatePreMain, but the children of every active task
            // are still walked.
            if (t->HasUpdateFlags(UF::PreMain)) t->UpdatePreMain(step, elapsed);
            if (!t->HasUpdateFlags(UF::NoPreMainChildren)) UpdatePreMainTasks(t->GetFirstChild(), step, elapsed);
            if (t->HasUpdateFlags(UF::StopSiblings)) break;
        }
        if (t->HasUpdateFlags(UF::LastSibling)) break;
    }
}

void GxTaskManage::RenderTasks(GxTaskBase* subtree, int32_t step, int64_t elapsed)
{
    for (GxTaskBase* t = subtree; t; t = t->GetNextSibling()) {
        // Unlike the update walks, rendering has no StopSiblings test: only LastSibling can end a
        // sibling list.
        if (t->IsActive() && !t->HasUpdateFlags(UF::SkipRender)) {
            t->Render(step, elapsed);
            if (!t->HasUpdateFlags(UF::NoRenderChildren)) RenderTasks(t->GetFirstChild(), step, elapsed);
        }
        if (t->HasUpdateFlags(UF::LastSibling)) break;
    }
}

void GxTaskManage::RenderSequences(GxTaskBase* current, GxTaskBase* persistent, int32_t step, int64_t elapsed)
{
    // The current sequence is drawn before the persistent root.
    if (current) RenderTasks(current, step, elapsed);
    if (persistent) RenderTasks(persistent, step, elapsed);
}

void GxTaskManage::EnterSequenceTasks(GxTaskBase* subtree)
{
    for (GxTaskBase* t = subtree; t; t = t->GetNextSibling()) {
        // A dead task and its whole subtree are skipped. A parent's hook runs before its
        // children's, which is the opposite of the order in the input walks.
        if (!t->IsDead()) {
            t->OnSequenceEnter();
            EnterSequenceTasks(t->GetFirstChild());
        }
        if (t->HasUpdateFlags(UF::LastSibling)) break;
    }
}

void GxTaskManage::LeaveSequenceTasks(GxTaskBase* subtree)
{
    for (GxTaskBase* t = subtree; t; t = t->GetNextSibling()) {
        if (!t->IsDead()) {
            t->OnSequenceLeave();
            LeaveSequenceTasks(t->GetFirstChild());
        }
        if (t->HasUpdateFlags(UF::LastSibling)) break;
    }
}

void GxTaskManage::DeleteTasks(GxTaskBase* subtree)
{
    for (GxTaskBase* t = subtree; t;) {
        // Children are deleted before their parent, and the LastSibling flag is ignored, so every
        // later sibling is deleted too.
        GxTaskBase* next = t->GetNextSibling();
        DeleteTasks(t->GetFirstChild());
        delete t;
        t = next;
    }
}

// ---------------------------------------------------------------------------------------------
// Input walks

namespace {

// The first non-zero result wins: the children are offered the event before their parent, and the
// walk stops there. For example, if child B of task A returns 1, A is never called and 1 is
// returned. An inactive task, or one with skipBit set, is skipped together with its subtree.
// childBit skips only the children.
template <typename Call>
int WalkInput(GxTaskBase* subtree, uint32_t skipBit, uint32_t childBit, const Call& call)
{
    for (GxTaskBase* t = subtree; t; t = t->GetNextSibling()) {
        if (t->IsActive() && !(t->GetInputMask() & skipBit)) {
            if (!(t->GetInputMask() & childBit)) {
                int r = WalkInput(t->GetFirstChild(), skipBit, childBit, call);
                if (r != 0) return r;
            }
            int r = call(t);
            if (r != 0) return r;
        }
        if (t->HasUpdateFlags(UF::LastSibling)) break;
    }
    return 0;
}

}  // namespace

int GxTaskManage::WalkThreadMessage(GxTaskBase* subtree, const std::u16string& text, GxThreadObject* thread,
                                    int32_t value1, int32_t value2)
{
    return WalkInput(subtree, IM::SkipThread, IM::NoThreadChildren,
                     [&](GxTaskBase* t) { return t->OnThreadMessage(text, thread, value1, value2); });
}

int GxTaskManage::WalkThreadComplete(GxTaskBase* subtree, const std::u16string& text, GxThreadObject* thread,
                                     int32_t value1, int32_t value2)
{
    return WalkInput(subtree, IM::SkipThread, IM::NoThreadChildren,
                     [&](GxTaskBase* t) { return t->OnThreadComplete(text, thread, value1, value2); });
}

int GxTaskManage::WalkActivate(GxTaskBase* subtree)
{
    return WalkInput(subtree, IM::SkipWindow, IM::NoWindowChildren, [](GxTaskBase* t) { return t->OnActivate(); });
}

int GxTaskManage::WalkDeactivate(GxTaskBase* subtree)
{
    return WalkInput(subtree, IM::SkipWindow, IM::NoWindowChildren,
                     [](GxTaskBase* t) { return t->OnDeactivate(); });
}

int GxTaskManage::WalkClose(GxTaskBase* subtree)
{
    return WalkInput(subtree, IM::SkipWindow, IM::NoWindowChildren, [](GxTaskBase* t) { return t->OnClose(); });
}

int GxTaskManage::WalkChangeScreenMode(GxTaskBase* subtree, int32_t fromMode, int32_t toMode)
{
    return WalkInput(subtree, IM::SkipWindow, IM::NoWindowChildren,
                     [&](GxTaskBase* t) { return t->OnChangeScreenMode(fromMode, toMode); });
}

int GxTaskManage::WalkMouseMove(GxTaskBase* subtree, const GxMousePoint& pt, uint32_t keyState)
{
    return WalkInput(subtree, IM::SkipMouse, IM::NoMouseChildren,
                     [&](GxTaskBase* t) { return t->OnMouseMove(pt, keyState); });
}

int GxTaskManage::WalkMouseWheel(GxTaskBase* subtree, const GxMousePoint& pt, int32_t wheelDelta, uint32_t keyState)
{
    return WalkInput(subtree, IM::SkipMouse, IM::NoMouseChildren,
                     [&](GxTaskBase* t) { return t->OnMouseWheel(pt, wheelDelta, keyState); });
}

int GxTaskManage::WalkMouseLeftDown(GxTaskBase* subtree, const GxMousePoint& pt, uint32_t keyState, bool doubleClick)
{
    return WalkInput(subtree, IM::SkipMouse, IM::NoMouseChildren,
                     [&](GxTaskBase* t) { return t->OnMouseLeftDown(pt, keyState, doubleClick); });
}

int GxTaskManage::WalkMouseLeftUp(GxTaskBase* subtree, const GxMousePoint& pt, uint32_t keyState)
{
    return WalkInput(subtree, IM::SkipMouse, IM::NoMouseChildren,
                     [&](GxTaskBase* t) { return t->OnMouseLeftUp(pt, keyState); });
}

int GxTaskManage::WalkMouseRightDown(GxTaskBase* subtree, const GxMousePoint& pt, uint32_t keyState, bool doubleClick)
{
    return WalkInput(subtree, IM::SkipMouse, IM::NoMouseChildren,
                     [&](GxTaskBase* t) { return t->OnMouseRightDown(pt, keyState, doubleClick); });
}

int GxTaskManage::WalkMouseRightUp(GxTaskBase* subtree, const GxMousePoint& pt, uint32_t keyState)
{
    return WalkInput(subtree, IM::SkipMouse, IM::NoMouseChildren,
                     [&](GxTaskBase* t) { return t->OnMouseRightUp(pt, keyState); });
}

int GxTaskManage::WalkMouseMiddleDown(GxTaskBase* subtree, const GxMousePoint& pt, uint32_t keyState,
                                      bool doubleClick)
{
    return WalkInput(subtree, IM::SkipMouse, IM::NoMouseChildren,
                     [&](GxTaskBase* t) { return t->OnMouseMiddleDown(pt, keyState, doubleClick); });
}

int GxTaskManage::WalkMouseMiddleUp(GxTaskBase* subtree, const GxMousePoint& pt, uint32_t keyState)
{
    return WalkInput(subtree, IM::SkipMouse, IM::NoMouseChildren,
                     [&](GxTaskBase* t) { return t->OnMouseMiddleUp(pt, keyState); });
}

int GxTaskManage::WalkKeyDown(GxTaskBase* subtree, GxWParam virtualKey, GxLParam lParam)
{
    return WalkInput(subtree, IM::SkipKey, IM::NoKeyChildren,
                     [&](GxTaskBase* t) { return t->OnKeyDown(virtualKey, lParam); });
}

int GxTaskManage::WalkKeyUp(GxTaskBase* subtree, GxWParam virtualKey, GxLParam lParam)
{
    return WalkInput(subtree, IM::SkipKey, IM::NoKeyChildren,
                     [&](GxTaskBase* t) { return t->OnKeyUp(virtualKey, lParam); });
}

// ---------------------------------------------------------------------------------------------
// The manager's own listener operations

template <typename Call>
int GxTaskManage::OfferToRoots(Call&& call)
{
    // A null persistent root yields 0 from the walk, so the current sequence still gets the event.
    // Any non-zero result from the persistent side hides the event from the current screen.
    int r = call(m_PersistentRoot);
    // The walk above may have requested a sequence change, which clears the entered flag: the
    // current screen then sees nothing more until the change has been carried out.
    if (r == 0 && m_Entered) r = call(m_CurrentSeq);
    return r;
}

int GxTaskManage::OnThreadMessage(const std::u16string& text, GxThreadObject* thread, int32_t value1, int32_t value2)
{
    return OfferToRoots([&](GxTaskBase* s) { return WalkThreadMessage(s, text, thread, value1, value2); });
}

int GxTaskManage::OnThreadComplete(const std::u16string& text, GxThreadObject* thread, int32_t value1, int32_t value2)
{
    return OfferToRoots([&](GxTaskBase* s) { return WalkThreadComplete(s, text, thread, value1, value2); });
}

int GxTaskManage::OnActivate()
{
    return OfferToRoots([&](GxTaskBase* s) { return WalkActivate(s); });
}

int GxTaskManage::OnDeactivate()
{
    return OfferToRoots([&](GxTaskBase* s) { return WalkDeactivate(s); });
}

int GxTaskManage::OnClose()
{
    return OfferToRoots([&](GxTaskBase* s) { return WalkClose(s); });
}

int GxTaskManage::OnChangeScreenMode(int32_t fromMode, int32_t toMode)
{
    return OfferToRoots([&](GxTaskBase* s) { return WalkChangeScreenMode(s, fromMode, toMode); });
}

int GxTaskManage::OnMouseMove(const GxMousePoint& pt, uint32_t keyState)
{
    return OfferToRoots([&](GxTaskBase* s) { return WalkMouseMove(s, pt, keyState); });
}

int GxTaskManage::OnMouseWheel(const GxMousePoint& pt, int32_t wheelDelta, uint32_t keyState)
{
    return OfferToRoots([&](GxTaskBase* s) { return WalkMouseWheel(s, pt, wheelDelta, keyState); });
}

int GxTaskManage::OnMouseLeftUp(const GxMousePoint& pt, uint32_t keyState)
{
    return OfferToRoots([&](GxTaskBase* s) { return WalkMouseLeftUp(s, pt, keyState); });
}

int GxTaskManage::OnMouseRightUp(const GxMousePoint& pt, uint32_t keyState)
{
    return OfferToRoots([&](GxTaskBase* s) { return WalkMouseRightUp(s, pt, keyState); });
}

int GxTaskManage::OnMouseMiddleUp(const GxMousePoint& pt, uint32_t keyState)
{
    return OfferToRoots([&](GxTaskBase* s) { return WalkMouseMiddleUp(s, pt, keyState); });
}

int GxTaskManage::OnKeyDown(GxWParam virtualKey, GxLParam lParam)
{
    return OfferToRoots([&](GxTaskBase* s) { return WalkKeyDown(s, virtualKey, lParam); });
}

int GxTaskManage::OnKeyUp(GxWParam virtualKey, GxLParam lParam)
{
    return OfferToRoots([&](GxTaskBase* s) { return WalkKeyUp(s, virtualKey, lParam); });
}

/*
 * Evaluates actors' timed actions and keeps one count of queued actions across all actors.
 * AddAction and the Add helpers push records onto one of two queues. UpdateAction advances both
 * queues by the same elapsed time, and UpdateActionQueue passes time a finished front action did
 * not use on to the next. On its first evaluation an action takes its start values from the actor
 * (BeginAction); each step then eases its progress and writes the blended value back
 * (ApplyAction). Removals go through PopAction or DropActions, which keeps the held count that
 * AddAction limits in step with the queues.
 */
#include "task/GxActorAction.h"

#include <math.h>

#include "task/GxTaskActor.h"
#include "core/GxContentReader.h"
#include "core/GxContentWriter.h"
#include "core/GxMath.h"
#include "core/GxRandom.h"
#include "core/GxInterpolate.h"
#include "core/GxLog.h"

namespace {

// Every action queued on every actor (main thread only).
size_t g_ActionsHeld = 0;
// While refusals are not said: the held count below which the next refusal is said again (half
// of what was held at the refusal that was said); 0 when the next one is said.
size_t g_RefusalQuietAbove = 0;

// Subtracts with a floor at zero, so a count above the total cannot wrap the unsigned counter;
// once the total drops below the quiet threshold, the next refusal is logged again.
void CountActionsEnded(size_t count)
{
    g_ActionsHeld -= count < g_ActionsHeld ? count : g_ActionsHeld;
    if (g_RefusalQuietAbove != 0 && g_ActionsHeld < g_RefusalQuietAbove) g_RefusalQuietAbove = 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Record

GxActionParam::GxActionParam(const GxActionParam& other) { *this = other; }

GxActionParam& GxActionParam::operator=(const GxActionParam& other)
{
    m_ActionType = other.m_ActionType;
    m_TimeLeft = other.m_TimeLeft;
    m_TimeTotal = other.m_TimeTotal;
    m_Start = GxVector3(other.m_Start.x, other.m_Start.y, other.m_Start.z);
    m_End = GxVector3(other.m_End.x, other.m_End.y, other.m_End.z);
    m_InterMode = other.m_InterMode;
    m_InterParam = other.m_InterParam;
    m_InitCompleted = other.m_InitCompleted;
    return *this;
}

bool GxActionParam::WriteContent(GxContentWriterBase& writer) const
{
    writer.WriteGxS32("m_ActionType", m_ActionType);
    writer.WriteGxS32("m_TimeLeft", m_TimeLeft);
    writer.WriteGxS32("m_TimeTotal", m_TimeTotal);
    writer.WriteGxVector3("m_Start", m_Start);
    writer.WriteGxVector3("m_End", m_End);
    writer.WriteGxU32("m_InterMode", m_InterMode);
    writer.WriteGxS32("m_InterParam", m_InterParam);
    writer.WriteGxBool("m_InitCompleted", m_InitCompleted);
    return writer.GetErrorCount() == 0;
}

bool GxActionParam::ReadContent(GxContentReaderBase& reader)
{
    // Same names and order as WriteContent, so a written record reads back field for field.
    m_ActionType = reader.ReadGxS32Value("m_ActionType");
    reader.ReadGxS32("m_TimeLeft", m_TimeLeft);
    reader.ReadGxS32("m_TimeTotal", m_TimeTotal);
    reader.ReadGxVector3("m_Start", m_Start);
    reader.ReadGxVector3("m_End", m_End);
    reader.ReadGxU32("m_InterMode", m_InterMode);
    reader.ReadGxS32("m_InterParam", m_InterParam);
    reader.ReadGxBool("m_InitCompleted", m_InitCompleted);
    return reader.GetErrorCount() == 0;
}

// Any mode but the three curves, linear included, returns p unchanged.
float GxActionEase(uint32_t mode, float p)
{
    switch (mode) {
    case ACTIONINTER_EASEOUT: return GxInterpolatePowerEase(p, 0.4f, 0.0f, 1.0f);
    case ACTIONINTER_EASEIN: return GxInterpolatePowerEase(p, -0.4f, 0.0f, 1.0f);
    case ACTIONINTER_SINE: return GxInterpolateSine2Ease(p, -1.0f, 0.0f, 1.0f);
    default: return p;
    }
}

// ---------------------------------------------------------------------------------------------
// Evaluation

namespace {

void Lerp(GxVector3& out, const GxVector3& a, const GxVector3& b, float f)
{
    const float g = 1.0f - f;
    out.x = a.x * g + b.x * f;
    out.y = a.y * g + b.y * f;
    out.z = a.z * g + b.z * f;
    out.w = 0.0f;
}

void ZeroXyz(GxVector3& v) { v.x = v.y = v.z = 0.0f; }

// Show, hide and the four set types (codes 11 to 14) change nothing until their time runs out; the
// range test needs those four codes to stay consecutive.
bool IsDelayedChange(int32_t type)
{
    return type == ACTIONTYPE_SHOW || type == ACTIONTYPE_HIDE ||
           (type >= ACTIONTYPE_SETALPHA && type <= ACTIONTYPE_SETBLENDMODE);
}

}  // namespace

// Runs once per action: the To types take the actor's current value as start, the By types also
// turn their offset into an absolute end (offset 10 on position 50 ends at 60), a fade starts from
// the current alpha, and instant changes and shakes zero the start.
void GxTaskActor::BeginAction(GxActionParam& a)
{
    GxActorVisualParam& v = m_Visual;
    switch (a.m_ActionType) {
    case ACTIONTYPE_WAIT: break;
    case ACTIONTYPE_FADE: a.m_Start.x = static_cast<float>(v.m_Alpha); break;
    case ACTIONTYPE_MOVETO: a.m_Start = GxVector3(v.m_Pos.x, v.m_Pos.y, v.m_Pos.z); break;
    case ACTIONTYPE_SCALETO: a.m_Start = GxVector3(v.m_Scale.x, v.m_Scale.y, v.m_Scale.z); break;
    case ACTIONTYPE_ROTATETO: a.m_Start = GxVector3(v.m_Rot.x, v.m_Rot.y, v.m_Rot.z); break;
    case ACTIONTYPE_MOVEBY:
        a.m_Start = GxVector3(v.m_Pos.x, v.m_Pos.y, v.m_Pos.z);
        a.m_End += v.m_Pos;
        break;
    case ACTIONTYPE_SCALEBY:
        a.m_Start = GxVector3(v.m_Scale.x, v.m_Scale.y, v.m_Scale.z);
        a.m_End += v.m_Scale;
        break;
    case ACTIONTYPE_ROTATEBY:
        a.m_Start = GxVector3(v.m_Rot.x, v.m_Rot.y, v.m_Rot.z);
        a.m_End += v.m_Rot;
        break;
    case ACTIONTYPE_SHOW:
    case ACTIONTYPE_HIDE:
    case ACTIONTYPE_SHAKE:
    case ACTIONTYPE_SETALPHA:
    case ACTIONTYPE_SETCOLOR0:
    case ACTIONTYPE_SETCOLOR1:
    case ACTIONTYPE_SETBLENDMODE: ZeroXyz(a.m_Start); break;
    default: break;
    }
}

void GxTaskActor::Shake(const GxActionParam& a)
{
    // Elapsed milliseconds over 16, so the angle advances 20 degrees every 16 ms on top of a
    // random base angle.
    const int64_t t = (static_cast<int64_t>(a.m_TimeTotal) - a.m_TimeLeft) / 16;
    // Whole pixels within the amplitudes: |sin| and r / 10000 are below 1, and truncation toward
    // zero keeps the result inside.
    float angle = static_cast<float>(GxRand() % 360 + 20 * t) * GxDegToRad;
    int32_t r = GxRand() % 10000;
    m_Visual.m_ShakeOffsetPos.x =
        static_cast<float>(GxTruncToInt32(static_cast<double>(sinf(angle)) * r / 10000.0 * a.m_End.x));
    angle = static_cast<float>(GxRand() % 360 + 20 * t) * GxDegToRad;
    r = GxRand() % 10000;
    m_Visual.m_ShakeOffsetPos.y =
        static_cast<float>(GxTruncToInt32(r * static_cast<double>(cosf(angle)) / 10000.0 * a.m_End.y));
}

void GxTaskActor::ApplyAction(GxActionParam& a, float f)
{
    GxActorVisualParam& v = m_Visual;
    switch (a.m_ActionType) {
    case ACTIONTYPE_FADE:
        // The values may come from a saved game: out-of-range ones saturate.
        v.m_Alpha = GxTruncToInt32(a.m_Start.x * (1.0f - f) + a.m_End.x * f);
        break;
    case ACTIONTYPE_MOVETO:
    case ACTIONTYPE_MOVEBY: Lerp(v.m_Pos, a.m_Start, a.m_End, f); break;
    case ACTIONTYPE_SCALETO:
    case ACTIONTYPE_SCALEBY: Lerp(v.m_Scale, a.m_Start, a.m_End, f); break;
    case ACTIONTYPE_ROTATETO:
    case ACTIONTYPE_ROTATEBY: Lerp(v.m_Rot, a.m_Start, a.m_End, f); break;
    case ACTIONTYPE_SHAKE:
        // Only on even update counts, so the offset changes at most every other update.
        if ((GetUpdateCount() & 1) == 0) Shake(a);
        break;
    case ACTIONTYPE_SHOW: v.m_Visible = true; break;
    case ACTIONTYPE_HIDE: v.m_Visible = false; break;
    case ACTIONTYPE_SETALPHA: v.m_Alpha = GxTruncToInt32(a.m_End.x); break;
    case ACTIONTYPE_SETCOLOR0:
        v.m_Color0.r = a.m_End.x;
        v.m_Color0.g = a.m_End.y;
        v.m_Color0.b = a.m_End.z;
        break;
    case ACTIONTYPE_SETCOLOR1:
        v.m_Color1.r = a.m_End.x;
        v.m_Color1.g = a.m_End.y;
        v.m_Color1.b = a.m_End.z;
        break;
    case ACTIONTYPE_SETBLENDMODE: v.m_BlendMode = GxTruncToInt32(a.m_End.x); break;
    default: break;  // waits and unknown types only take time
    }
}

// Spends e milliseconds front to back: an action needing less than e takes its remainder, is
// applied at full progress and popped, and the rest goes on; e.g. e 50 against 30 left ends it and
// hands 20 to the next. Even with e 0 one pass runs, so a zero-time front action is applied and
// popped.
bool GxTaskActor::UpdateActionQueue(std::list<GxActionParam>& queue, int32_t e)
{
    // Time never runs backwards.
    if (e < 0) e = 0;
    while (!queue.empty()) {
        GxActionParam& a = queue.front();
        if (!a.m_InitCompleted) {
            a.m_InitCompleted = true;
            BeginAction(a);
        }
        // A negative time left (damaged saved data) must not hand extra time to the next action.
        if (a.m_TimeLeft < 0) a.m_TimeLeft = 0;
        if (a.m_TimeLeft < e) {
            e -= a.m_TimeLeft;
            a.m_TimeLeft = 0;
        } else {
            a.m_TimeLeft -= e;
            e = 0;
        }

        float p = 1.0f;
        // A total under 1 ms is instant and stays at progress 1; otherwise progress is clamped to
        // 0..1, so a time left above the total cannot push the curve out of range.
        if (a.m_TimeTotal >= 1) {
            p = static_cast<float>(a.m_TimeTotal - a.m_TimeLeft) / static_cast<float>(a.m_TimeTotal);
            if (p < 0.0f) p = 0.0f;
            if (p > 1.0f) p = 1.0f;
        }
        const float f = GxActionEase(a.m_InterMode, p);

        // Delayed changes skip every step until their time is out, while the others apply on each
        // step; popping happens only here, so a delayed change with time left stays at the front.
        if (!IsDelayedChange(a.m_ActionType) || a.m_TimeLeft == 0) {
            ApplyAction(a, f);
            if (a.m_TimeLeft < 1) {
                // Without this the last random offset of a finished shake would stay on the actor.
                if (a.m_ActionType == ACTIONTYPE_SHAKE) ZeroXyz(m_Visual.m_ShakeOffsetPos);
                PopAction(queue);
            }
        }
        // Once the time is spent the loop stops at the current front, so a following zero-time
        // action waits for the next call.
        if (e < 1) return !queue.empty();
    }
    return false;
}

bool GxTaskActor::UpdateAction(int32_t elapsed)
{
    // Both queues get the full elapsed time, so queue 1 runs alongside queue 0 rather than after
    // it.
    const bool running0 = UpdateActionQueue(m_ActionQueue[0], elapsed);
    const bool running1 = UpdateActionQueue(m_ActionQueue[1], elapsed);
    return running0 || running1;
}

void GxTaskActor::FinishAction()
{
    // Every evaluation either uses up 10 seconds of the front action or removes it, so this ends.
    while (!IsActionFinished()) UpdateAction(10000);
    // Zeroes the offset even when both queues were already empty on entry.
    ZeroXyz(m_Visual.m_ShakeOffsetPos);
}

bool GxTaskActor::IsActionFinished() const { return m_ActionQueue[0].empty() && m_ActionQueue[1].empty(); }

void GxTaskActor::ClearAction()
{
    // Goes through DropActions so the global held count falls by the cleared sizes.
    DropActions(m_ActionQueue[0]);
    DropActions(m_ActionQueue[1]);
}

void GxTaskActor::PopAction(std::list<GxActionParam>& queue)
{
    queue.pop_front();
    CountActionsEnded(1);
}

void GxTaskActor::DropActions(std::list<GxActionParam>& queue)
{
    CountActionsEnded(queue.size());
    queue.clear();
}

size_t GxTaskActor::GetActionsHeld() { return g_ActionsHeld; }

bool GxTaskActor::AddAction(int32_t queue, const GxActionParam& action)
{
    if (queue < 0 || queue >= kActionQueueCount) return false;
    // Two caps: this actor's actions across both queues, and the total held by all actors;
    // reaching either refuses the action.
    const size_t own = m_ActionQueue[0].size() + m_ActionQueue[1].size();
    if (own >= kGxBoundActorActions || g_ActionsHeld >= kGxBoundActionsHeld) {
        // A loop that never waits refuses thousands a frame: one line, until half have ended.
        if (g_RefusalQuietAbove == 0) {
            GxPrintErrorLog(u"Error/GxTaskActor::AddAction too many actions queued(%I64u on %s, %I64u in all; at most "
                            u"%I64u on one, %I64u in all): refused until some end\n",
                            uint64_t(own), GetTaskName(), uint64_t(g_ActionsHeld), uint64_t(kGxBoundActorActions),
                            uint64_t(kGxBoundActionsHeld));
            // Logging stays quiet until the total falls below half plus one; e.g. 4000 held sets
            // the threshold to 2001, which CountActionsEnded clears.
            g_RefusalQuietAbove = g_ActionsHeld / 2 + 1;
        }
        return false;
    }
    m_ActionQueue[queue].push_back(action);
    ++g_ActionsHeld;
    return true;
}

void GxTaskActor::Append(int32_t queue, int32_t type, int32_t time, const GxVector3& end, uint32_t mode)
{
    GxActionParam a;
    a.m_ActionType = type;
    // Time left and total start equal, so progress begins at 0; BeginAction fills in the start.
    a.m_TimeLeft = time;
    a.m_TimeTotal = time;
    a.m_End = end;
    a.m_InterMode = mode;
    AddAction(queue, a);
}

void GxTaskActor::AddActionWait(int32_t queue, int32_t time)
{
    Append(queue, ACTIONTYPE_WAIT, time, GxVector3(), ACTIONINTER_LINEAR);
}

void GxTaskActor::AddActionFadeIn(int32_t time)
{
    // Fades from the current alpha up to 255, on queue 0 with linear easing.
    Append(0, ACTIONTYPE_FADE, time, GxVector3(255.0f, 0.0f, 0.0f), ACTIONINTER_LINEAR);
}

void GxTaskActor::AddActionFadeOut(int32_t time)
{
    Append(0, ACTIONTYPE_FADE, time, GxVector3(), ACTIONINTER_LINEAR);
}

void GxTaskActor::AddActionMoveTo(const GxVector3& target, int32_t time, uint32_t mode)
{
    Append(0, ACTIONTYPE_MOVETO, time, target, mode);
}

void GxTaskActor::AddActionMoveBy(const GxVector3& offset)
{
    // Relative moves always go to queue 1 for 200 ms, so they run beside whatever queue 0 holds.
    Append(1, ACTIONTYPE_MOVEBY, 200, offset, ACTIONINTER_LINEAR);
}

// Zero time: the hide takes effect when it reaches the front of queue 0, after the actions queued
// before it.
void GxTaskActor::AddActionHide() { Append(0, ACTIONTYPE_HIDE, 0, GxVector3(), ACTIONINTER_LINEAR); }

void GxTaskActor::AddActionSetColor0(float red, float green, float blue)
{
    Append(0, ACTIONTYPE_SETCOLOR0, 0, GxVector3(red, green, blue), ACTIONINTER_LINEAR);
}

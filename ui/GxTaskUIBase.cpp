/*
 * Shared behaviour behind every UI widget: it takes size and client rectangle from a module row,
 * then state, texts and position from a layout row, and it answers questions along the chain of
 * widget ancestors. During a frame, Update or StandardUpdate advance the actions, end a hover once
 * the pointer leaves, and call the global tip-help handler once per hover. The pointer handlers
 * set m_EventState and post records through PostPointerEvent and SendUIEvent to the current
 * sequence's folder. m_HoverCount, m_HoverTime and m_EventState are shared by these paths and
 * cleared again by Show, Hide, OnSequenceEnter and ReadContent.
 */
#include "ui/GxTaskUIBase.h"

#include <cmath>

#include "ui/DBUILayoutData.h"
#include "ui/DBUIModuleData.h"
#include "task/GxCoreServices.h"
#include "task/GxTaskControl.h"
#include "task/GxRenderLayer.h"
#include "task/GxTaskManage.h"
#include "core/GxContentReader.h"
#include "core/GxContentWriter.h"
#include "platform/device/GxPresentRect.h"
#include "ui/GxUISettings.h"

namespace {

// One handler for all widgets in the process; it stays null until GxSetUITipHelpHandler installs
// one, and UpdateTipHelp checks for null before calling it.
GxUITipHelpHandler g_TipHelpHandler = nullptr;

}  // namespace

GxUIScreenGate::~GxUIScreenGate() = default;

void GxSetUITipHelpHandler(GxUITipHelpHandler handler) { g_TipHelpHandler = handler; }
GxUITipHelpHandler GxGetUITipHelpHandler() { return g_TipHelpHandler; }

GxVector3 GxUIGetPointerPos()
{
    GxCoreServices* core = GxGetCore();
    // Without a core or window services the result is the default vector, so callers still get a
    // position to hit-test against.
    if (!core || !core->GetWindowServices()) return GxVector3();
    const GxWindowPoint p = core->GetMousePos();
    return GxVector3(static_cast<float>(p.x), static_cast<float>(p.y), 0.0f);
}

std::u16string GxUIImageSetFolder()
{
    GxCoreServices* core = GxGetCore();
    const GxUISettings* sc = core ? core->GetUISettings() : nullptr;
    // The stored folder is returned as it is; "uigis/" is used only when there is no core or no
    // settings.
    return sc ? sc->m_AssetFolder[kGxFolderUiGis] : std::u16string(u"uigis/");
}

void GxUISplitImageSetPath(const std::u16string& path, std::u16string& imageSetName, std::u16string& imageName)
{
    // The cut is at the last of any of the three separators: "a/b\\c" gives set "a/b.gis" and
    // image "c".
    const size_t cut = path.find_last_of(u"/\\:");
    // With no separator the set is just ".gis" and the image is the whole path, so "ok" gives
    // ".gis" and "ok".
    if (cut == std::u16string::npos) {
        imageSetName = u".gis";
        imageName = path;
        return;
    }
    imageSetName = path.substr(0, cut) + u".gis";
    imageName = path.substr(cut + 1);
}

GxTaskUIBase::GxTaskUIBase(GxTaskBase* parent, const char16_t* taskName, const char16_t* localName,
                           int32_t localIndex)
    : GxTaskActor(taskName, localName, localIndex, parent)
{
    // The UI kind flag is what WidgetParent, the ancestor queries and ResetUIEventStates test with
    // IsKindOf, so a task without it ends every widget chain.
    AddKindFlags(GxTaskKind::UI);
}

GxTaskUIBase::~GxTaskUIBase() = default;

void GxTaskUIBase::OnSequenceEnter()
{
    LoadImages();
    ResetEventState();
}

int GxTaskUIBase::Update(int32_t step, int64_t elapsed)
{
    (void)step;
    // Only elapsed drives the actions; step is ignored.
    UpdateAction(ElapsedToMilliseconds(elapsed));
    return 0;
}

int GxTaskUIBase::Render(int32_t step, int64_t elapsed)
{
    (void)step; (void)elapsed;
    // Because IsTopMostAll looks up the chain, one top-most ancestor lifts its whole widget
    // subtree into the top layer; within a layer, widgets sort ascending by m_OrderZ.
    RegisterRenderLayer(IsTopMostAll() ? GxRenderLayer::TopMost : GxRenderLayer::Main, GxRenderOrder::Ascending,
                        m_Visual.m_OrderZ, 0);
    return 0;
}

void GxTaskUIBase::Hide()
{
    GxTaskActor::Hide();
    // The reset follows the base call, so a hidden or reshown widget starts with no hover count or
    // hover time and cannot fire a stale tip.
    ResetEventState();
}

void GxTaskUIBase::Show()
{
    GxTaskActor::Show();
    ResetEventState();
}

void GxTaskUIBase::ResetEventState()
{
    m_EventState = 0;
    m_HoverCount = 0;
    m_HoverTime = 0;
}

void GxTaskUIBase::ResetDragState()
{
    m_Dragging = false;
    // Puts the drag fields back to the -1 and 0 values they start with.
    m_DragPos0[0] = m_DragPos0[1] = -1.0f;
    m_DragPos1[0] = m_DragPos1[1] = -1.0f;
    m_DragWord0 = 0;
    m_DragWord1 = 0;
}

void GxTaskUIBase::ApplyModule(const DBUIModuleData& module)
{
    // Only the size, client rectangle and look come from the module; position and order Z come
    // later from ApplyLayout.
    m_ModuleID = module.ID;
    m_Width = module.Width;
    m_Height = module.Height;
    m_ClientLeft = module.ClientLeft;
    m_ClientTop = module.ClientTop;
    m_ClientWidth = module.ClientWidth;
    m_ClientHeight = module.ClientHeight;
    m_ShapeType = module.ShapeType;
    m_AnimeSpeed = module.AnimeSpeed;
}

void GxTaskUIBase::ApplyLayout(const DBUILayoutData& layout)
{
    // Any non-zero column counts as true.
    m_Visual.m_Visible = layout.Visible != 0;
    m_Enabled = layout.Enabled != 0;
    // The range before the value, so that widgets that clamp see it.
    SetMax(static_cast<double>(layout.Max));
    SetMin(static_cast<double>(layout.Min));
    SetValueInt(layout.Value);
    m_GroupID = layout.GroupID;
    SetText(layout.Text.c_str());
    m_Label = layout.Label;
    m_AutoHelpTime = layout.AutoHelpTime;
    m_Descript = layout.Descript;
    m_Visual.m_Pos.x = layout.Left;
    m_Visual.m_Pos.y = layout.Top;
    m_Visual.m_OrderZ = layout.OrderZ;
}

int32_t GxTaskUIBase::GetValueInt() const
{
    const double v = m_Value;
    // The range checks must run before the cast, because converting an out-of-range double to
    // int32_t is undefined behaviour. 3e9 gives INT32_MAX, and -3.7 truncates to -3.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

void GxTaskUIBase::SetClientRect(int32_t left, int32_t top, int32_t width, int32_t height)
{
    m_ClientLeft = left;
    m_ClientTop = top;
    m_ClientWidth = width;
    m_ClientHeight = height;
}

void GxTaskUIBase::SetEventReportFlag(int32_t n)
{
    // Shifting 1u by 32 or more would be undefined, so out-of-range n is ignored; n = 3 sets 0x8.
    if (n >= 0 && n < 32) m_EventReportFlags |= 1u << n;
}

void GxTaskUIBase::ClearEventReportFlag(int32_t n)
{
    if (n >= 0 && n < 32) m_EventReportFlags &= ~(1u << n);
}

bool GxTaskUIBase::IsEventReportFlag(int32_t n) const
{
    return n >= 0 && n < 32 && (m_EventReportFlags & (1u << n)) != 0;
}

void GxTaskUIBase::CenterInParentX(int32_t offset)
{
    const GxTaskBase* p = GetParent();
    // A parent that is not of actor kind falls back to the logical screen size, and so does a
    // failed cast.
    const GxTaskActor* actor = p && p->IsKindOf(GxTaskKind::Actor) ? dynamic_cast<const GxTaskActor*>(p) : nullptr;
    const int64_t parentWidth = actor ? actor->GetWidth() : kGxLogicalScreenWidth;
    // The halving is integer division in int64 before the float conversion. For parent 1024 and
    // width 101 the result is 923 / 2 = 461, plus offset; a widget wider than its parent gets a
    // negative x, such as (100 - 201) / 2 = -50.
    m_Visual.m_Pos.x = static_cast<float>((parentWidth - GetWidth()) / 2 + offset);
}

int64_t GxTaskUIBase::GetParentHeight() const
{
    const GxTaskBase* p = GetParent();
    const GxTaskActor* actor = p && p->IsKindOf(GxTaskKind::Actor) ? dynamic_cast<const GxTaskActor*>(p) : nullptr;
    return actor ? actor->GetHeight() : kGxLogicalScreenHeight;
}

void GxTaskUIBase::CenterInParentY(int32_t offset)
{
    m_Visual.m_Pos.y = static_cast<float>((GetParentHeight() - GetHeight()) / 2 + offset);
}

namespace {

// The parent when it is a widget, else null: the widget chain ends there.
const GxTaskUIBase* WidgetParent(const GxTaskBase* t)
{
    // The chain stops at the first ancestor that is not of UI kind, so none of the All queries
    // look past the widget tree.
    const GxTaskBase* p = t->GetParent();
    if (!p || !p->IsKindOf(GxTaskKind::UI)) return nullptr;
    return dynamic_cast<const GxTaskUIBase*>(p);
}

}  // namespace

bool GxTaskUIBase::IsVisibleAll() const
{
    // The walk starts at this, so the widget's own flag counts as part of the chain.
    for (const GxTaskUIBase* w = this; w; w = WidgetParent(w)) {
        if (!w->IsVisible()) return false;
    }
    return true;
}

bool GxTaskUIBase::IsEnabledAll() const
{
    for (const GxTaskUIBase* w = this; w; w = WidgetParent(w)) {
        if (!w->IsEnabled()) return false;
    }
    return true;
}

int32_t GxTaskUIBase::GetModalPriorityAll() const
{
    int32_t best = 0;
    for (const GxTaskUIBase* w = this; w; w = WidgetParent(w)) {
        // best starts at 0, so a modal priority of 0 or below never raises it. A modal widget at 3
        // under a modal parent at 5 gives 5.
        if (w->GetModalFlag() && w->GetModalPriority() >= best) best = w->GetModalPriority();
    }
    return best;
}

bool GxTaskUIBase::IsTopMostAll() const
{
    for (const GxTaskUIBase* w = this; w; w = WidgetParent(w)) {
        if (w->GetTopMostFlag()) return true;
    }
    return false;
}

int32_t GxTaskUIBase::GetAlphaAll() const
{
    double a = GetAlpha();
    // The product is kept in double and truncated once at the end: own 200 under a parent at 128
    // gives 200 * 128 / 255 = 100.39, which becomes 100.
    for (const GxTaskUIBase* w = WidgetParent(this); w; w = WidgetParent(w)) a = a * w->GetAlpha() / 255.0;
    return static_cast<int32_t>(a);
}

bool GxTaskUIBase::IsHit(const GxVector3& origin, float x, float y) const
{
    // The client rectangle is offset from origin and half-open. Origin x 10, client left 5 and
    // width 20 accept x in [15, 35); any comparison with NaN is false.
    const float l = origin.x + static_cast<float>(m_ClientLeft);
    const float t = origin.y + static_cast<float>(m_ClientTop);
    return l <= x && x < l + static_cast<float>(m_ClientWidth) && t <= y && y < t + static_cast<float>(m_ClientHeight);
}

bool GxTaskUIBase::IsHitRect(const GxVector3& origin, float x, float y) const
{
    // Uses the whole size from origin and ignores the client offset.
    return origin.x <= x && x < origin.x + static_cast<float>(m_Width) && origin.y <= y &&
           y < origin.y + static_cast<float>(m_Height);
}

bool GxTaskUIBase::RaiseUIEvent(int32_t code)
{
    GxUIEventParam p(this, code, 0);
    return SendUIEvent(p);
}

bool GxTaskUIBase::SendUIEvent(const GxUIEventParam& param)
{
    // Each early false means the record is dropped, not queued; on success the result is
    // PostUIEvent's.
    if (!m_Manager) return false;
    GxTaskBase* screen = m_Manager->GetCurrentSequence();
    if (!screen || screen->IsDead() || screen->IsPause()) return false;
    if (!screen->IsKindOf(GxTaskKind::Folder)) return false;
    GxTaskFolder* folder = dynamic_cast<GxTaskFolder*>(screen);
    return folder && folder->PostUIEvent(param);
}

namespace {

GxUIScreenGate* CurrentScreen(GxTaskManage* manager)
{
    GxTaskBase* screen = manager ? manager->GetCurrentSequence() : nullptr;
    // Only a task of sequence kind is cast to the gate; a sequence that does not implement it
    // yields null, so the callers answer false.
    if (!screen || !screen->IsKindOf(GxTaskKind::Sequence)) return nullptr;
    return dynamic_cast<GxUIScreenGate*>(screen);
}

}  // namespace

bool GxTaskUIBase::IsUIInputEnabled()
{
    GxUIScreenGate* screen = CurrentScreen(m_Manager);
    return screen && screen->IsUIInputEnabled(this);
}

bool GxTaskUIBase::IsUIVisible()
{
    GxUIScreenGate* screen = CurrentScreen(m_Manager);
    return screen && screen->IsUIVisible(this);
}

void GxTaskUIBase::PostPointerEvent(int32_t code, float x, float y)
{
    GxUIEventParam p(this, code, 0);
    // Slots 0-1 hold the pointer and slots 4-7 the absolute origin, including w; slots 2-3 keep
    // whatever the constructor gave them.
    p.m_Values[0] = x;
    p.m_Values[1] = y;
    const GxVector3 origin = GetAbsolutePos();
    p.m_Values[4] = origin.x;
    p.m_Values[5] = origin.y;
    p.m_Values[6] = origin.z;
    p.m_Values[7] = origin.w;
    SendUIEvent(p);
}

int GxTaskUIBase::StandardMouseMove(const GxMousePoint& pt)
{
    if (!IsUIInputEnabled()) return 0;
    const bool hit = HitTest(GetAbsolutePos(), pt.x, pt.y);
    // A hover begins only on the move that takes the count from 0 to 1, so further moves inside
    // the widget post nothing more.
    if (m_HoverCount == 0 && hit) {
        m_HoverCount = 1;
        m_EventState = GxUIEventType::MouseOver;
        if (IsEventReportFlag(GxUIEventType::MouseOver)) PostPointerEvent(GxUIEventType::MouseOver, pt.x, pt.y);
    }
    // Even a move inside an already hovered widget is consumed when the block flag is set.
    return m_EventBlockFlag && hit ? 1 : 0;
}

int GxTaskUIBase::StandardLeftDown(const GxMousePoint& pt)
{
    // The state is set before OnStandardPress so the widget's override already sees LeftDown.
    if (!IsUIInputEnabled() || !HitTest(GetAbsolutePos(), pt.x, pt.y)) return 0;
    m_EventState = GxUIEventType::LeftDown;
    OnStandardPress(pt);
    // With the report bit clear the press is never consumed, whatever the block flag says.
    if (!IsEventReportFlag(GxUIEventType::LeftDown)) return 0;
    PostPointerEvent(GxUIEventType::LeftDown, pt.x, pt.y);
    return m_EventBlockFlag ? 1 : 0;
}

void GxTaskUIBase::UpdateHoverEnd(bool keepWhileDragging)
{
    // While dragging with keepWhileDragging set, the hover survives even after the pointer has
    // left.
    if (m_HoverCount == 0 || (keepWhileDragging && m_Dragging)) return;
    const GxVector3 pointer = GxUIGetPointerPos();
    // This test uses the current pointer from GxUIGetPointerPos, not the point of any event.
    if (HitTest(GetAbsolutePos(), pointer.x, pointer.y)) return;
    // The hover ends even when the input gate refuses; only the MouseOut record depends on the
    // gate.
    m_HoverCount = 0;
    m_EventState = GxUIEventType::MouseOut;
    if (IsUIInputEnabled() && IsEventReportFlag(GxUIEventType::MouseOut))
        PostPointerEvent(GxUIEventType::MouseOut, pointer.x, pointer.y);
}

int GxTaskUIBase::StandardUpdate(int64_t elapsed)
{
    const int32_t ms = ElapsedToMilliseconds(elapsed);
    UpdateAction(ms);
    // The hover end runs before the tip help, so a hover that ends this frame zeroes the hover
    // time rather than counting it.
    UpdateHoverEnd(true);
    UpdateTipHelp(ms);
    return 0;
}

void GxTaskUIBase::UpdateTipHelp(int32_t ms)
{
    // With no hover, or with an AutoHelpTime of -1, the time resets, so the next hover counts from
    // 0.
    if (m_HoverCount == 0 || m_AutoHelpTime == -1) {
        m_HoverTime = 0;
        return;
    }
    // In 64 bits: a long frame must not wrap the sum before the cap.
    const int64_t next = static_cast<int64_t>(m_HoverTime) + ms;
    // The tip fires only on the frame that crosses the delay. With a delay of 500, a time of 480
    // plus 33 ms gives 513 and fires; the next frame starts at 513, which is not below 500, so
    // nothing fires again.
    if (m_HoverTime < m_AutoHelpTime && next >= m_AutoHelpTime && g_TipHelpHandler) {
        const GxVector3 pointer = GxUIGetPointerPos();
        g_TipHelpHandler(this, m_Descript, GxVector3(pointer.x, pointer.y, 0.0f, 0.0f));
    }
    // Clamping to [0, kMaxHoverTime] keeps the int32 field from wrapping during a long hover.
    m_HoverTime = static_cast<int32_t>(next > kMaxHoverTime ? kMaxHoverTime : (next < 0 ? 0 : next));
}

bool GxTaskUIBase::WriteContent(GxContentWriterBase& w)
{
    GxTaskActor::WriteContent(w);
    // The keys and their order must match ReadContent. m_HoverTime and the drag fields are not
    // written.
    w.WriteGxBool("m_Enabled", m_Enabled);
    w.WriteGxF64("m_Value", m_Value);
    w.WriteGxF64("m_Max", m_Max);
    w.WriteGxF64("m_Min", m_Min);
    w.WriteGxF64("m_Change", m_Change);
    w.WriteGxS32("m_GroupID", m_GroupID);
    w.WriteGxS32("m_ModuleID", m_ModuleID);
    w.WriteGxStringStdW("m_Text", m_Text);
    w.WriteGxStringStdW("m_Label", m_Label);
    w.WriteGxS32("m_AutoHelpTime", m_AutoHelpTime);
    w.WriteGxStringStdW("m_Descript", m_Descript);
    w.WriteGxS32("m_Width", m_Width);
    w.WriteGxS32("m_Height", m_Height);
    w.WriteGxS32("m_ClientLeft", m_ClientLeft);
    w.WriteGxS32("m_ClientTop", m_ClientTop);
    w.WriteGxS32("m_ClientWidth", m_ClientWidth);
    w.WriteGxS32("m_ClientHeight", m_ClientHeight);
    w.WriteGxS32("m_ShapeType", m_ShapeType);
    w.WriteGxS32("m_AnimeSpeed", m_AnimeSpeed);
    w.WriteGxBool("m_ModalFlag", m_ModalFlag);
    w.WriteGxS32("m_ModalPriority", m_ModalPriority);
    w.WriteGxBool("m_TopMostFlag", m_TopMostFlag);
    w.WriteGxS32("m_ImageAlpha", m_ImageAlpha);
    w.WriteGxS32("m_EventState", m_EventState);
    w.WriteGxS32("m_HoverCount", m_HoverCount);
    w.WriteGxU32("m_EventReportFlags", m_EventReportFlags);
    w.WriteGxBool("m_EventBlockFlag", m_EventBlockFlag);
    // The result is true only when the writer counted no errors.
    return w.GetErrorCount() == 0;
}

bool GxTaskUIBase::ReadContent(GxContentReaderBase& r)
{
    // The order is the same as in WriteContent.
    GxTaskActor::ReadContent(r);
    r.ReadGxBool("m_Enabled", m_Enabled);
    r.ReadGxF64("m_Value", m_Value);
    r.ReadGxF64("m_Max", m_Max);
    r.ReadGxF64("m_Min", m_Min);
    r.ReadGxF64("m_Change", m_Change);
    r.ReadGxS32("m_GroupID", m_GroupID);
    r.ReadGxS32("m_ModuleID", m_ModuleID);
    r.ReadGxStringStdW("m_Text", m_Text);
    r.ReadGxStringStdW("m_Label", m_Label);
    r.ReadGxS32("m_AutoHelpTime", m_AutoHelpTime);
    r.ReadGxStringStdW("m_Descript", m_Descript);
    r.ReadGxS32("m_Width", m_Width);
    r.ReadGxS32("m_Height", m_Height);
    r.ReadGxS32("m_ClientLeft", m_ClientLeft);
    r.ReadGxS32("m_ClientTop", m_ClientTop);
    r.ReadGxS32("m_ClientWidth", m_ClientWidth);
    r.ReadGxS32("m_ClientHeight", m_ClientHeight);
    r.ReadGxS32("m_ShapeType", m_ShapeType);
    r.ReadGxS32("m_AnimeSpeed", m_AnimeSpeed);
    r.ReadGxBool("m_ModalFlag", m_ModalFlag);
    r.ReadGxS32("m_ModalPriority", m_ModalPriority);
    r.ReadGxBool("m_TopMostFlag", m_TopMostFlag);
    r.ReadGxS32("m_ImageAlpha", m_ImageAlpha);
    m_EventState = r.ReadGxS32Value("m_EventState");
    r.ReadGxS32("m_HoverCount", m_HoverCount);
    r.ReadGxU32("m_EventReportFlags", m_EventReportFlags);
    r.ReadGxBool("m_EventBlockFlag", m_EventBlockFlag);
    // These are not stored, so a restored widget counts tip time from 0, even with a restored
    // hover count, and is never mid-drag.
    m_HoverTime = 0;
    ResetDragState();
    return r.GetErrorCount() == 0;
}

void GxTaskControl::ResetUIEventStates(GxTaskBase* subtree)
{
    // ResetEventState runs on each UI-kind task that Walk visits in subtree; the drag state is
    // left alone.
    Walk<GxTaskUIBase>(subtree, GxTaskKind::UI, [](GxTaskUIBase* w) {
        w->ResetEventState();
        return false;
    });
}

/*
 * Runs the gallery viewer. Entering reads the set ID from the sequence parameter and shows the
 * set's first seen picture. ShowPicture loads the picture into the background layer and records
 * its size. When the parameter table gives a "start|end" alignment pair, it places the picture at
 * the start and queues a wait and a move to the end. Raw mouse and key input is turned into UI
 * events on a null event caller, and only when MayReact allows it. The UI-event handlers then end
 * a drag, finish a running scroll, go on to the next seen picture, or return to the gallery.
 */
#include "seq/SeqCGModeView.h"

#include <cmath>
#include <string>
#include <vector>

#include "task/GxCoreServices.h"
#include "screen/GxUIFactory.h"
#include "task/GxTaskControl.h"
#include "task/GxTaskManage.h"
#include "core/GxLog.h"
#include "core/GxString.h"
#include "game/DBCGMode.h"
#include "game/GxGameLookup.h"
#include "game/GxSystemConfig.h"
#include "game/GxUserDataPerman.h"
#include "layer/GxTaskLayer.h"
#include "platform/device/GxPresentRect.h"
#include "ui/GxTaskUINull.h"

namespace {

constexpr float kScreenWidth = static_cast<float>(kGxLogicalScreenWidth);
constexpr float kScreenHeight = static_cast<float>(kGxLogicalScreenHeight);
constexpr int32_t kFadeMs = 500;
constexpr int32_t kScrollWaitMs = 500;

// The virtual keys that go on to the next picture: Enter, Space and the four arrows.
bool IsAdvanceKey(GxWParam key) { return key == 0x0D || key == 0x20 || (key >= 0x25 && key <= 0x28); }

// The cursor shapes of a drag.
enum : int32_t { kCursorArrow = 1, kCursorMove = 3, kCursorNorthSouth = 4, kCursorWestEast = 5, kCursorNo = 6 };

// Turns an alignment character into an offset within the free space (screen size minus picture
// size): first gives 0, last gives the truncated free space, M gives half of it by integer
// division, and anything else gives 0. Free 301 gives M = 150. For a picture larger than the
// screen the free space is negative: free −640 gives R = −640 and M = −320.
float Aligned(char16_t c, char16_t first, char16_t last, float free)
{
    if (c == first) return 0.0f;
    if (c == last) return std::trunc(free);
    if (c == u'M') return static_cast<float>(static_cast<int32_t>(std::trunc(free)) / 2);
    return 0.0f;
}

}  // namespace

SeqCGModeView::SeqCGModeView(GxTaskBase* parent) : GxSeqTransitBase(u"SeqCGModeView", parent)
{
    SetUIEventEnabled(true);
    // The root folder hangs under this task and the UI folder under the root. The layout table
    // fills the UI folder, and the event caller and picture layer are added after it.
    auto* root = new GxTaskFolder(u"$ROOT:SeqCGModeView", nullptr, 0, this);
    auto* ui = new GxTaskFolder(u"$UI:SeqCGModeView", nullptr, 0, root);
    GxTaskControl::CreateUIFromDBUILayout(this, u"$UI:SeqCGModeView");
    // Raised mouse and key events come from this control, and the UI-event handlers only act on
    // events whose sender is this control.
    m_EventCaller = new GxTaskUINull(ui, nullptr, u"null_eventcaller", 0);
    m_Layer = new GxTaskLayer(u"$BGLAYER:SeqCGModeView", nullptr, 0, root);
    m_Layer->SetOrderZ(-10.0f);
}

SeqCGModeView::~SeqCGModeView() = default;

GxTaskBase* SeqCGModeView::Create(GxTaskBase* parent) { return new SeqCGModeView(parent); }

void SeqCGModeView::ClearPicture()
{
    m_Width = 0.0f;
    m_Height = 0.0f;
    m_StartPos = GxVector3();
    m_EndPos = GxVector3();
}

void SeqCGModeView::OnSequenceEnter()
{
    GxTaskManage* tm = GetManager();
    // With no manager the set ID falls back to 0.
    m_SetID = tm ? tm->GetCurrentSequenceParam() : 0;
    // Passing −1 starts the search at index 0.
    m_PictureIndex = FindNextSeenPicture(-1);
    ClearPicture();
    // With no seen picture, nothing is loaded; the viewer waits until a click, key or right click
    // sends it back.
    if (m_PictureIndex >= 0) ShowPicture(m_PictureIndex, 0);
    m_Dragging = false;
    // (−1, −1) marks "no point" for both the pointer and the press.
    m_Pointer = GxMousePoint{-1.0f, -1.0f};
    m_Press = GxMousePoint{-1.0f, -1.0f};
}

void SeqCGModeView::OnSequenceLeave()
{
    GxSeqTransitBase::OnSequenceLeave();
    // Any queued wait or scroll is ended before the drag state is reset and the layer is cleared.
    m_Layer->FinishAction();
    EndDrag();
    m_Layer->Clear();
}

int32_t SeqCGModeView::FindNextSeenPicture(int32_t after) const
{
    // A set the table does not have shows nothing (the sequence parameter is anybody's number).
    DBCGMode& table = GxGetDBCGMode();
    if (m_SetID < 0 || m_SetID >= table.GetRowCapacity()) return -1;
    GxCoreServices* core = GxGetCore();
    const GxUserDataPerman* perman = core ? core->GetUserDataPerman() : nullptr;
    // Without permanent user data, no picture counts as seen.
    if (!perman) return -1;
    // The walk is bounded by both the table's FileName column size and kFileNameCount.
    const int32_t n = table.GetColumnArraySize(u"FileName");
    const DBCGModeData& row = *table.GetRow(m_SetID);
    // The search starts just after the given index (after 2 checks from 3); anything below −1
    // starts at 0.
    for (int32_t j = after < -1 ? 0 : after + 1; j < n && j < DBCGModeData::kFileNameCount; ++j) {
        if (!row.FileName[j].empty() && perman->m_ShowedCGFlags.count(row.FileName[j])) return j;
    }
    return -1;
}

float SeqCGModeView::GetAlignedX(std::u16string_view code) const
{
    return code.empty() ? 0.0f : Aligned(code[0], u'L', u'R', kScreenWidth - m_Width);
}

float SeqCGModeView::GetAlignedY(std::u16string_view code) const
{
    return code.size() < 2 ? 0.0f : Aligned(code[1], u'T', u'B', kScreenHeight - m_Height);
}

void SeqCGModeView::ShowPicture(int32_t index, int32_t fadeMs)
{
    // The previous picture's size, positions and drag base are reset, and its action is finished,
    // before any check. An invalid index therefore returns with all of these reset.
    ClearPicture();
    m_DragBase = GxVector3();
    m_Layer->FinishAction();
    if (index < 0 || m_SetID < 0 || m_SetID >= GxGetDBCGMode().GetRowCapacity() ||
        index >= DBCGModeData::kFileNameCount) {
        return;
    }
    const std::u16string& name = GxGetDBCGMode().GetRow(m_SetID)->FileName[index];
    GxCoreServices* core = GxGetCore();
    const GxSystemConfig* sc = core ? core->GetSystemConfig() : nullptr;
    // Without a system config the fixed folder u"cg/ev/" is used.
    std::u16string file = (sc ? sc->m_AssetFolder[kGxFolderCgEv] : std::u16string(u"cg/ev/")) + name;
    // A missing file is logged, and the size stays 0.
    if (!GxFindImageFile(file)) {
        GxPrintErrorLog(u"画像がありません %s\n", name);
        return;
    }
    m_Layer->LoadImage(file, fadeMs);
    // The size is read after loading, so the alignment below uses this picture's size.
    m_Width = static_cast<float>(m_Layer->GetWidth());
    m_Height = static_cast<float>(m_Layer->GetHeight());

    // The scroll codes come from the same row and index of the parameter table, in the form
    // "start|end".
    const std::u16string& scroll = GxGetDBCGModeParam().GetRow(m_SetID)->FileName[index];
    if (scroll.empty()) return;
    std::vector<std::u16string> codes;
    GxSplitStringPadded(codes, scroll, u"|", 2);
    // resize guarantees exactly two codes. A bare "LT" leaves the end code empty, so the picture
    // is placed but does not scroll.
    codes.resize(2);
    // If the screen were 1000 wide, a 1600-wide picture with code "LT" starts at (0, 0), and an
    // end code "RT" ends at x = −600.
    m_StartPos = GxVector3(GetAlignedX(codes[0]), GetAlignedY(codes[0]), 0.0f, 0.0f);
    m_EndPos = GxVector3(GetAlignedX(codes[1]), GetAlignedY(codes[1]), 0.0f, 0.0f);
    m_Layer->SetPos(m_StartPos);
    m_DragBase = m_StartPos;
    // The picture scrolls only when an end code is given and the end differs from the start.
    if (!codes[1].empty() &&
        (m_EndPos.x != m_StartPos.x || m_EndPos.y != m_StartPos.y || m_EndPos.z != m_StartPos.z)) {
        const float dx = m_EndPos.x - m_StartPos.x;
        const float dy = m_EndPos.y - m_StartPos.y;
        const double distance = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
        m_Layer->AddActionWait(0, kScrollWaitMs);
        // The move length is 30 + floor(8 × distance): a 400-unit move gives 30 + 3200 = 3230. It
        // follows a wait of kScrollWaitMs.
        m_Layer->AddActionMoveTo(m_EndPos, 30 + static_cast<int32_t>(std::floor(8.0 * distance)), 1);
    } else {
        // With no scroll, the end position equals the start, so GetEndPos reports where the
        // picture stays.
        m_EndPos = m_StartPos;
    }
}

// Every mouse and key handler checks this before it acts.
bool SeqCGModeView::MayReact() { return IsUIInputEnabled(m_EventCaller); }

void SeqCGModeView::EndDrag()
{
    m_Dragging = false;
    m_Pointer = GxMousePoint{-1.0f, -1.0f};
    m_Press = GxMousePoint{-1.0f, -1.0f};
    GxSetCursorShape(kCursorArrow);
}

void SeqCGModeView::BackToGallery()
{
    if (GxTaskManage* tm = GetManager()) tm->ChangeSequenceByName(u"SeqCGMode", 0);
}

int SeqCGModeView::OnMouseLeftDown(const GxMousePoint& pt, uint32_t keyState, bool doubleClick)
{
    (void)keyState; (void)doubleClick;
    if (!MayReact()) return 0;
    m_Dragging = true;
    m_Pointer = pt;
    m_Press = pt;
    // The drag is measured from the layer's absolute position at the press, which may be partway
    // through a scroll.
    m_DragBase = m_Layer->GetAbsolutePos();
    return 0;
}

int SeqCGModeView::OnMouseMove(const GxMousePoint& pt, uint32_t keyState)
{
    (void)keyState;
    if (!m_Dragging || !MayReact()) return 0;
    m_Pointer = pt;
    // A move that returns exactly to the press point changes nothing, so a click without net
    // motion stays a click.
    if (pt.x == m_Press.x && pt.y == m_Press.y) return 0;
    if (!m_Layer->IsActionFinished()) {
        // Taking hold of a scrolling picture stops the scroll where it is.
        m_Layer->ClearAction();
        // The drag base is taken again after the scroll stops, so the picture does not jump back
        // to where the press found it.
        m_DragBase = m_Layer->GetAbsolutePos();
    }
    const bool wide = m_Width > kScreenWidth;
    const bool tall = m_Height > kScreenHeight;
    // The cursor shows which axes can move: both, only one, or none.
    GxSetCursorShape(wide && tall ? kCursorMove : wide ? kCursorWestEast : tall ? kCursorNorthSouth : kCursorNo);
    // An axis on which the picture fits the screen keeps its place (a centred picture stays
    // centred).
    float x = m_DragBase.x;
    float y = m_DragBase.y;
    // The position is clamped between (screen − picture) and 0. With a free space of −600 and a
    // base of 0, a drag of −100 gives −100, and a drag of +50 gives 0.
    if (wide) x = std::fmin(0.0f, std::fmax(kScreenWidth - m_Width, m_DragBase.x + (pt.x - m_Press.x)));
    if (tall) y = std::fmin(0.0f, std::fmax(kScreenHeight - m_Height, m_DragBase.y + (pt.y - m_Press.y)));
    m_Layer->SetPos(GxVector3(x, y, 0.0f, 0.0f));
    return 0;
}

int SeqCGModeView::OnMouseLeftUp(const GxMousePoint& pt, uint32_t keyState)
{
    (void)pt; (void)keyState;
    // The release is raised as a UI event, so OnUIEventLeftUp decides between ending a drag,
    // finishing a scroll and advancing.
    if (MayReact()) m_EventCaller->RaiseUIEvent(GxUIEventType::LeftUp);
    return 0;
}

int SeqCGModeView::OnMouseRightDown(const GxMousePoint& pt, uint32_t keyState, bool doubleClick)
{
    (void)pt; (void)keyState; (void)doubleClick;
    if (MayReact()) m_EventCaller->RaiseUIEvent(GxUIEventType::RightDown);
    return 0;
}

int SeqCGModeView::OnKeyDown(GxWParam virtualKey, GxLParam lParam)
{
    (void)lParam;
    // Other keys return 0 (not handled); advance keys return 1 even when input is blocked.
    if (!IsAdvanceKey(virtualKey)) return 0;
    if (MayReact()) {
        // The virtual key code travels as the event's value.
        const GxUIEventParam event(m_EventCaller, GxUIEventType::KeyDown, static_cast<int32_t>(virtualKey));
        m_EventCaller->SendUIEvent(event);
    }
    return 1;
}

int SeqCGModeView::OnUIEventLeftUp(GxTaskUIBase* sender, GxUIEventParam* param)
{
    (void)param;
    if (m_Dragging && (m_Pointer.x != m_Press.x || m_Pointer.y != m_Press.y)) {
        EndDrag();  // a drag never goes on to the next picture
        return 1;
    }
    EndDrag();
    // The drag state is already reset here, so events from other senders return 0 with nothing
    // else left to do.
    if (sender != m_EventCaller) return 0;
    if (!m_Layer->IsActionFinished()) {
        m_Layer->FinishAction();  // the click completes the scroll first
        return 1;
    }
    // After the set's last seen picture, the viewer returns to the gallery.
    m_PictureIndex = FindNextSeenPicture(m_PictureIndex);
    if (m_PictureIndex >= 0) ShowPicture(m_PictureIndex, kFadeMs);
    else BackToGallery();
    return 1;
}

int SeqCGModeView::OnUIEventKeyDown(GxTaskUIBase* sender, GxUIEventParam* param)
{
    (void)param;
    if (sender != m_EventCaller) return 0;
    EndDrag();
    // Unlike a click, a key goes straight to the next picture, even while a scroll is still
    // running.
    m_PictureIndex = FindNextSeenPicture(m_PictureIndex);
    ClearPicture();
    if (m_PictureIndex >= 0) ShowPicture(m_PictureIndex, kFadeMs);
    else BackToGallery();
    return 1;
}

int SeqCGModeView::OnUIEventRightDown(GxTaskUIBase* sender, GxUIEventParam* param)
{
    (void)param;
    // The right click is reported as handled even when the sender is another control.
    if (sender == m_EventCaller) BackToGallery();
    return 1;
}

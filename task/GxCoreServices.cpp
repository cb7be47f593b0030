// What the subsystems call on the application object: the current core, the start-up globals,
// the quit request, the cursor and its mapping to the logical screen, the render layers.
#include "task/GxCoreServices.h"

#include <algorithm>

#include "task/GxCoreDevice.h"
#include "task/GxTaskBase.h"
#include "task/GxTaskManage.h"
#include "core/GxFormat.h"
#include "graphics/GxDrawRecording.h"
#include "graphics/GxGraphics.h"
#include "graphics/GxGlobalRenderTarget.h"
#include "core/GxThreadManage.h"
#include "platform/device/GxPresentRect.h"
#include "platform/os/GxTermination.h"
#include "platform/window/GxSdlWindow.h"

namespace {
GxCoreServices* g_Core = nullptr;
// How many frames after a still one each frame is keyed before it is drawn, one spent by each
// keying that finds the frame changed: a picture that rests every other frame (a slow reveal)
// goes on being keyed, one that moves on is soon drawn at once again.
constexpr int32_t kKeyFirstFrames = 8;
}  // namespace

// Bank 1 leaves the frame's own lists as they are when a capture comes in the middle of a frame.
void GxRenderSceneOfCore()
{
    GxCoreServices* core = g_Core;
    if (!core) return;
    GxRenderLayerBanks& banks = core->GetRenderLayers();
    banks.SetBankIndex(1);
    core->ClearRenderLayers();
    if (GxTaskManage* tm = core->GetTaskManage())
        tm->RenderSequences(tm->GetCurrentSequence(), tm->GetPersistentRoot(), 0, 0);
    core->DrawRenderLayers();
    core->ClearRenderLayers();
    banks.SetBankIndex(0);
}

int32_t g_GxCursorMode = 2;
int32_t g_GxRequestScreenWidth = 640;
int32_t g_GxRequestScreenHeight = 480;

GxCoreServices* GxGetCore() { return g_Core; }
void GxSetCore(GxCoreServices* core) { g_Core = core; }

GxCoreServices::GxCoreServices(GxWindowServices* windowServices)
    : m_WindowServices(windowServices ? windowServices : GxGetWindowServices())
{
}

GxCoreServices::~GxCoreServices()
{
    if (GxGetCore() == this) GxSetCore(nullptr);
}

void GxCoreServices::RequestQuit()
{
    if (!m_WindowServices) return;
    if (m_MainWindow) m_WindowServices->PostMessage(m_MainWindow, GxWindowMessage::Destroy, 0, 0);
    else m_WindowServices->PostQuitMessage(0);
}

bool GxCoreServices::IsStartAbandoned()
{
    if (!m_StartAbandoned) {
        m_StartAbandoned = GxIsTerminationRequested() || IsCloseWaiting();
    }
    return m_StartAbandoned;
}

bool GxCoreServices::IsCloseWaiting()
{
    return m_WindowServices && m_MainWindow && m_WindowServices->IsMessageWaiting(m_MainWindow, GxWindowMessage::Close);
}

GxCoreServices::ClientMapping GxCoreServices::GetClientMapping()
{
    ClientMapping m;
    GxWindowRect rc = m_WindowServices->GetClientRect(m_MainWindow);
    m.clientWidth = rc.right - rc.left;
    m.clientHeight = rc.bottom - rc.top;
    // A window with no client area (minimised) maps one to one rather than to infinity.
    if (m.clientWidth <= 0 || m.clientHeight <= 0) return m;
    // The picture is shown whole and undistorted in any client size, and points map through the
    // rectangle it is shown in; on a 4:3 client that rectangle is the client itself.
    m.picture = GxFitPresentRect(kGxLogicalScreenWidth, kGxLogicalScreenHeight, m.clientWidth, m.clientHeight);
    m.sx = static_cast<float>(kGxLogicalScreenWidth) / static_cast<float>(m.picture.width);
    m.sy = static_cast<float>(kGxLogicalScreenHeight) / static_cast<float>(m.picture.height);
    return m;
}

GxWindowPoint GxCoreServices::GetMousePos()
{
    GxWindowPoint p = m_WindowServices->GetCursorPos();
    if (!m_MainWindow) return p;
    p = m_WindowServices->ScreenToClient(m_MainWindow, p);
    const ClientMapping m = GetClientMapping();
    p.x = static_cast<int32_t>(static_cast<float>(p.x - m.picture.left) * m.sx);
    p.y = static_cast<int32_t>(static_cast<float>(p.y - m.picture.top) * m.sy);
    return p;
}

void GxCoreServices::ClearRenderLayers() { m_RenderLayers.ClearRenderLayers(); }

bool GxCoreServices::RecordFrame(bool only)
{
    const bool mainStarted = m_TaskManage && m_TaskManage->IsMainStarted();
    m_FrameKey.Clear();
    // What the frame starts from that no call of it sets.
    GxKeyAddDrawPlacement(m_FrameKey);
    const GxDrawRecording recording(m_FrameKey, only);
    m_RenderLayers.DrawRenderLayers(mainStarted);
    return recording.Keyed();
}

void GxCoreServices::DrawRenderLayers()
{
    if (!m_KeyThisFrame) {
        m_RenderLayers.DrawRenderLayers(m_TaskManage ? m_TaskManage->IsMainStarted() : false);
        m_DrawnFrameKeyed = false;
        m_KeyFirstCredit = std::min(m_KeyFirstCredit, 0);
        return;
    }
    m_KeyThisFrame = false;
    const bool keyed = RecordFrame(false);
    if (keyed && m_DrawnFrameKeyed && m_FrameKey == m_DrawnFrameKey)
        m_KeyFirstCredit = m_KeyFirstCredit < 0 ? m_KeyFirstCredit + 1 : kKeyFirstFrames;
    m_FrameKey.Swap(m_DrawnFrameKey);
    m_DrawnFrameKeyed = keyed;
}

bool GxCoreServices::RepeatsLastFrame(bool allowed)
{
    // Before the main screens start, the boot screens draw otherwise (DrawPreMain): not keyed.
    m_KeyThisFrame = allowed && m_TaskManage && m_TaskManage->IsMainStarted();
    m_CheckKeyRepeated = false;
    // A frame keyed before it is drawn walks its drawing twice when it differs after all: worth it
    // only while the picture rests now and then.
    if (m_KeyThisFrame && m_KeyFirstCredit > 0 && m_DrawnFrameKeyed) {
        if (!RecordFrame(true) || !(m_FrameKey == m_DrawnFrameKey)) {
            --m_KeyFirstCredit;
        } else if (!GxCoreDeviceRepeatShownFrame()) {
            // The same calls, but the device cannot vouch for the picture (a movie's frames, a
            // texture written): a while without keying first.
            m_KeyFirstCredit = -kKeyFirstFrames;
        } else {
            m_KeyFirstCredit = kKeyFirstFrames;
            ++m_FramesRepeated;
            if (!m_FrameCheck) {
                m_KeyThisFrame = false;
                return true;
            }
            // Drawn all the same and compared once presented.
            m_CheckKeyRepeated = true;
        }
    }
    if (m_FrameCheck) {
        // Again every frame: a device made anew (a screen-mode change) starts without it.
        GxCoreDeviceSetFrameCheck(true);
        m_CheckElidedBefore = GxCoreDeviceFramesElided();
    }
    return false;
}

void GxCoreServices::CheckPresentedFrame()
{
    if (!m_FrameCheck) return;
    const bool keyRepeated = m_CheckKeyRepeated;
    const bool deviceHeld = GxCoreDeviceFramesElided() > m_CheckElidedBefore;
    m_CheckKeyRepeated = false;
    m_CheckElidedBefore = GxCoreDeviceFramesElided();
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    if (!GxCoreDeviceReadPresented(width, height, pixels)) {
        m_CheckShown.clear();
        return;
    }
    const bool stale = (keyRepeated || deviceHeld) && !m_CheckShown.empty() &&
                       (width != m_CheckShownWidth || height != m_CheckShownHeight || pixels != m_CheckShown);
    m_CheckShown.swap(pixels);
    m_CheckShownWidth = width;
    m_CheckShownHeight = height;
    if (!stale) return;
    ++m_FrameCheckFailures;
    // The frame's drawn tasks (whose keys, on a repeat by key, all stayed), once each, at most a
    // dozen.
    constexpr size_t kNamesShown = 12;
    std::vector<const std::u16string*> names;
    size_t more = 0;
    for (int32_t layer = 0; layer < GxRenderLayer::Count; ++layer) {
        const GxTaskRenderManage* list = m_RenderLayers.GetList(layer);
        if (!list) continue;
        for (const GxTaskRenderManage::Entry& e : list->GetEntries()) {
            const GxTaskBase* t = e.task;
            if (!t || t->GetGlobalState() != GxTaskState::Active || t->HasUpdateFlags(GxTaskUpdateFlag::Hidden))
                continue;
            const std::u16string& name = t->GetTaskName();
            bool seen = false;
            for (const std::u16string* n : names) seen = seen || *n == name;
            if (seen) continue;
            if (names.size() < kNamesShown) names.push_back(&name);
            else ++more;
        }
    }
    std::u16string list;
    for (const std::u16string* n : names) {
        if (!list.empty()) list += u", ";
        list += n->empty() ? u"(no name)" : *n;
    }
    if (more) list += GxFormatString(u" and %u more", static_cast<uint32_t>(more));
    GxPrintErrorLog(u"Error/GxCoreServices CheckPresentedFrame Frame(%u) %s would have shown a stale picture; %s: %s\n",
                    m_FramesRun + 1, keyRepeated ? u"left undrawn by its key" : u"held by the device",
                    keyRepeated ? u"unchanged keys" : u"tasks drawn", list.empty() ? u"none" : list.c_str());
}

bool GxApplyCursorMode()
{
    GxCoreServices* core = GxGetCore();
    GxWindowServices* ws = core ? core->GetWindowServices() : GxGetWindowServices();
    if (!ws) return false;
    switch (g_GxCursorMode) {
    case 0:
    case 4:
        ws->SetCursor(GxSystemCursor::None);
        return true;
    case 1:
        ws->SetCursor(GxSystemCursor::Arrow);
        return true;
    case 2: {
        const int32_t mode = GxCoreDeviceGetScreenMode();
        ws->SetCursor(mode == 0 || mode == 1 ? GxSystemCursor::Arrow : GxSystemCursor::None);
        return true;
    }
    case 3:
        return true;
    default:
        return false;
    }
}

void GxSetCursorShape(int32_t shape)
{
    GxCoreServices* core = GxGetCore();
    GxWindowServices* ws = core ? core->GetWindowServices() : GxGetWindowServices();
    if (!ws || shape < 0 || shape > 6) return;
    ws->SetCursor(static_cast<GxSystemCursor>(shape));
}

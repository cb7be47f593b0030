/*
 * Implements screens with a fade-over transition. When a screen is left, OnSequenceLeave captures
 * the current picture through the services and starts the transition on the pending screen if that
 * screen is a transit screen. The new screen masks its input while m_TransitParam runs and counts
 * the time down in UpdatePreMain. While in transit it registers a second render layer, whose Draw
 * pass draws the capture with falling alpha. StartMain is held back until the countdown ends, so
 * the main phase begins only after the fade.
 */
#include "screen/GxSeqTransitBase.h"

#include "task/GxRenderLayer.h"
#include "task/GxTaskManage.h"
#include "core/GxContentReader.h"
#include "core/GxContentWriter.h"
#include "graphics/GxRenderState.h"
#include "platform/device/GxPresentRect.h"

GxSeqTransitBase::GxSeqTransitBase(const char16_t* taskName, GxTaskBase* parent) : GxSeqBase(taskName, parent)
{
    AddKindFlags(GxTaskKind::SeqTransit);
}

GxSeqTransitBase::~GxSeqTransitBase() = default;

bool GxSeqTransitBase::StartTransit(int32_t time)
{
    m_TransitParam.Start(time);
    // Input is masked at once, so clicks during the fade do not reach the new screen.
    AddInputMask(kTransitInputMask);
    return true;
}

bool GxSeqTransitBase::EndTransit()
{
    // Stop returns false when nothing was running. The mask is then left unchanged.
    if (!m_TransitParam.Stop()) return false;
    RemoveInputMask(kTransitInputMask);
    return true;
}

void GxSeqTransitBase::OnSequenceLeave()
{
    GxSeqBase::OnSequenceLeave();
    // Ends this screen's own fade in case it is left before its countdown ran out.
    EndTransit();
    if (!m_Manager) return;
    GxTaskBase* next = m_Manager->GetPendingSequence();
    if (!next || !next->IsKindOf(GxTaskKind::SeqTransit)) return;
    GxSeqTransitBase* nextScreen = dynamic_cast<GxSeqTransitBase*>(next);
    if (!nextScreen) return;
    GxSeqServices& s = GxGetSeqServices();
    // The capture is taken before the next screen starts its transit, so its overlay shows this
    // screen's last picture.
    s.RenderSceneToGlobalTexture();
    nextScreen->StartTransit(s.GetTransitTime());
}

int GxSeqTransitBase::UpdatePreMain(int32_t step, int64_t elapsed)
{
    (void)step;
    if (m_TransitParam.m_Transit) {
        // The subtraction is done in 64 bits. Example: 400 left and elapsed 16667 give 400 - 16 =
        // 384. Once less than 1 would remain, the transit ends and main starts in this same step.
        const int64_t left = static_cast<int64_t>(m_TransitParam.m_TransitTimeLeft) - elapsed / 1000;
        if (left >= 1) {
            m_TransitParam.m_TransitTimeLeft = static_cast<int32_t>(left);
            return 0;
        }
        m_TransitParam.m_TransitTimeLeft = 0;
        m_TransitParam.m_Transit = false;
        RemoveInputMask(kTransitInputMask);
    }
    StartMain();
    return 0;
}

int GxSeqTransitBase::Render(int32_t step, int64_t elapsed)
{
    (void)step; (void)elapsed;
    RegisterRenderLayer(GxRenderLayer::Background, GxRenderOrder::Default, 0.0f, 0);
    if (m_TransitParam.m_Transit) RegisterRenderLayer(GxRenderLayer::Overlay, GxRenderOrder::Default, 0.0f, 1);
    return 0;
}

int GxSeqTransitBase::Draw(int32_t param, int32_t layer)
{
    (void)layer;
    if (param == 0) ClearScreen();
    else if (param == 1) DrawTransit();
    return 0;
}

void GxSeqTransitBase::DrawTransit()
{
    if (!m_TransitParam.m_Transit) return;
    GxSeqServices& s = GxGetSeqServices();
    s.BeginScene();
    s.SetDefaultRenderState();
    const float p = m_TransitParam.GetProgress();
    // At progress 0.25 the capture is drawn at alpha 0.75 over the new screen.
    const uint32_t color = GxPackColorArgb(1.0f, 1.0f, 1.0f, 1.0f - p);
    const GxFRect screen(0.0f, 0.0f, static_cast<float>(kGxLogicalScreenWidth),
                         static_cast<float>(kGxLogicalScreenHeight));
    s.DrawGlobalRenderTexture(0.0f, 0.0f, screen, color, 0, BLENDMODE_ALPHA);
    s.EndScene();
}

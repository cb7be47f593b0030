/*
 * Picks the first real screen on its first update: the opening movie screen when the system config
 * names an opening movie and Ctrl is not held, otherwise the title.
 */
#include "seq/SeqBoot.h"

#include "task/GxCoreServices.h"
#include "task/GxTaskManage.h"
#include "game/GxSystemConfig.h"
#include "platform/window/GxSdlKeyCodes.h"

SeqBoot::SeqBoot(GxTaskBase* parent) : GxSeqTransitBase(u"SeqBoot", parent) { SetUIEventEnabled(true); }

void SeqBoot::OnSequenceLeave() { GxSeqTransitBase::OnSequenceLeave(); }

int SeqBoot::Update(int32_t step, int64_t elapsed)
{
    (void)step;
    (void)elapsed;
    const GxCoreServices* core = GxGetCore();
    const GxSystemConfig* sc = core ? core->GetSystemConfig() : nullptr;
    // Holding Ctrl at start skips the opening movie.
    const bool ctrlHeld = GxGetKeyState(GxVK::Control) < 0;
    // A missing core or config counts as no movie, so start-up then goes straight to the title.
    const bool opening = sc && !sc->m_MovNameOpening.empty() && !ctrlHeld;
    if (GxTaskManage* tm = GetManager()) tm->ChangeSequenceByName(opening ? u"SeqOpening" : u"SeqTitle", 0);
    IncUpdateCount();
    return 0;
}

GxTaskBase* SeqBoot::Create(GxTaskBase* parent) { return new SeqBoot(parent); }

/*
 * Quick load sequence. The constructor builds a root folder, an empty UI folder and a background
 * layer. Entering clears the update counter and both flags. Update counts passes, and on the first
 * pass where the count exceeds kLoadAfterUpdates it loads the quick save once. It then goes to the
 * restore sequence unless the save was refused. A refusal leaves a failure dialog up, and
 * OnUIEventLeftDown goes back when that dialog closes. Leaving resets the frame timer, so the
 * pause is not caught up.
 */
#include "seq/SeqQuickLoad.h"

#include "task/GxCoreServices.h"
#include "task/GxTaskManage.h"
#include "core/GxFile.h"
#include "core/GxFrameTimer.h"
#include "core/GxLog.h"
#include "game/GxSystemConfig.h"
#include "game/GxUserData.h"
#include "layer/GxTaskLayer.h"
#include "seq/SeqScreenCommon.h"

SeqQuickLoad::SeqQuickLoad(GxTaskBase* parent) : GxSeqTransitBase(u"SeqQuickLoad", parent)
{
    SetUIEventEnabled(true);
    auto* root = new GxTaskFolder(u"$ROOT:SeqQuickLoad", nullptr, 0, this);
    new GxTaskFolder(u"$UI:SeqQuickLoad", nullptr, 0, root);
    auto* background = new GxTaskLayer(u"$BGLAYER:SeqQuickLoad", nullptr, 0, root);
    background->SetOrderZ(-10.0f);
}

GxTaskBase* SeqQuickLoad::Create(GxTaskBase* parent) { return new SeqQuickLoad(parent); }

void SeqQuickLoad::OnSequenceEnter()
{
    m_Count = 0;
    m_Done = false;
    m_Refused = false;
}

void SeqQuickLoad::OnSequenceLeave()
{
    GxSeqTransitBase::OnSequenceLeave();
    // Resets the timer so the time spent on this screen is not run as update steps afterwards.
    if (GxCoreServices* core = GxGetCore()) core->GetFrameTimer().ResetTime();
}

int SeqQuickLoad::Update(int32_t step, int64_t elapsed)
{
    GxSeqTransitBase::Update(step, elapsed);  // the pending UI events
    // Once per entry, even when more updates run before the change takes effect.
    if (m_Count > kLoadAfterUpdates && !m_Done) {
        m_Done = true;
        LoadQuickSave();
        // A missing quick save does not set m_Refused, so it also returns at once.
        if (!m_Refused) ReturnToStory();
    }
    ++m_Count;
    return 0;
}

int SeqQuickLoad::OnUIEventLeftDown(GxTaskUIBase* sender, GxUIEventParam* param)
{
    if (GxSeqTransitBase::OnUIEventLeftDown(sender, param) != 0) return 1;
    // Only a click that closes the refusal dialog, while the refusal stands, leads back.
    if (!m_Refused || !SeqCloseFailure(this, sender)) return 0;
    m_Refused = false;
    ReturnToStory();
    return 1;
}

void SeqQuickLoad::ReturnToStory()
{
    GxCoreServices* core = GxGetCore();
    GxTaskManage* tm = GetManager();
    // The target is the restore sequence kept in the user data. After a successful load, that is
    // the one stored in the save.
    if (core && tm) tm->ChangeSequenceByNameStr(core->GetUserData()->GetRestoreSequence());
}

bool SeqQuickLoad::LoadQuickSave()
{
    GxCoreServices* core = GxGetCore();
    GxUserData* data = core ? core->GetUserData() : nullptr;
    const GxSystemConfig* sc = core ? core->GetSystemConfig() : nullptr;
    if (!data || !sc) return false;
    // The quick save's path is the save folder followed by the configured file name.
    const std::u16string path = core->GetSaveFolder() + sc->m_QuickSaveFileName;
    if (!GxDiskFileExists(path)) return false;
    // A quick save that fails its check leaves the game as it was.
    // Refused, it said its one line naming the file and why.
    if (!data->LoadGameData(path, true)) {
        SeqShowFailure(this, u"LOADERROR", GxLoadRefusalText(data->GetLastLoadRefusal()));
        m_Refused = true;
        return false;
    }
    return true;
}

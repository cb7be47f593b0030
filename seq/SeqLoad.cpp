/*
 * Load screen built on the shared save and load list. Empty plates are disabled, and
 * m_MarkChangedStory is set on the base. When a slot is confirmed, the save is loaded. If it
 * loads, the game changes to the sequence stored in it, plays a system sound and resets the frame
 * timer. If it is refused, a failure dialog shows the refusal's text.
 */
#include "seq/SeqLoad.h"

#include "task/GxCoreServices.h"
#include "task/GxTaskManage.h"
#include "core/GxFrameTimer.h"
#include "core/GxLog.h"
#include "game/GxGameFunctions.h"
#include "seq/SeqScreenCommon.h"
#include "ui/GxTaskUIBase.h"

namespace {

const SeqSaveLoadBase::Texts kTexts = {u"SeqLoad", u"bg_load.png", u"LOADCONFIRM", u"ロードしますか？"};
constexpr int32_t kSoundLoaded = 3;

}  // namespace

SeqLoad::SeqLoad(GxTaskBase* parent) : SeqSaveLoadBase(kTexts, parent)
{
    m_DisableEmptyPlates = true;
    m_MarkChangedStory = true;
}

GxTaskBase* SeqLoad::Create(GxTaskBase* parent) { return new SeqLoad(parent); }

int SeqLoad::OnUIEventLeftDown(GxTaskUIBase* sender, GxUIEventParam* param)
{
    // When the base class has handled the event, this screen does nothing more with it.
    if (GxSeqTransitBase::OnUIEventLeftDown(sender, param) != 0) return 0;
    if (!sender) return 0;
    bool taken = false;
    // A nonzero slot means the player confirmed a load of that slot. `taken` reports that the
    // sender belonged to the confirmation, so it is not handled again below.
    if (const int32_t slot = TakeConfirmation(sender, &taken)) {
        GxCoreServices* core = Core();
        GxTaskManage* tm = GetManager();
        if (!LoadFromSlot(slot)) {
            const GxUserData* data = core ? core->GetUserData() : nullptr;
            // With no user data, the refusal shown is Damaged.
            SeqShowFailure(this, u"LOADERROR",
                           GxLoadRefusalText(data ? data->GetLastLoadRefusal() : GxLoadRefusal::Damaged));
        } else if (tm && core) {
            tm->ChangeSequenceByNameStr(core->GetUserData()->GetRestoreSequence());
            GxPlaySystemSound(kSoundLoaded);
            // The time spent loading is not caught up.
            core->GetFrameTimer().ResetTime();
        }
    }
    // Confirmation clicks and the closing of a failure dialog stop here. Other senders get the
    // push sound and are then tried as page button, plate and back button, in that order.
    if (taken || SeqCloseFailure(this, sender)) return 1;
    PlayPushSound(sender);
    if (OnPageButton(sender) || OnPlate(sender) || OnBackButton(sender)) return 1;
    return 0;
}

bool SeqLoad::LoadFromSlot(int32_t slot)
{
    GxCoreServices* core = Core();
    GxUserData* data = core ? core->GetUserData() : nullptr;
    // Only slots 1 to kSlotCount are loaded. Any other value fails without touching the game.
    if (!data || slot < 1 || slot > kSlotCount) return false;
    const std::u16string path = GameDataPath(slot);
    // The load checks the whole file before it resets the game: a refused file changes nothing,
    // and is one line naming it and why.
    return data->LoadGameData(path, true);
}

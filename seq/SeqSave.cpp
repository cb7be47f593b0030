/*
 * The save screen built on the shared save/load plates. A left click is offered in turn to the
 * transition base, the page buttons, the plates, this screen's confirmation, the failure dialog
 * and the back button, and a "yes" writes the user data to the chosen slot. SaveToSlot writes the
 * slot first, and only when that succeeds does it mark the slot as last saved, reread the plates
 * and write options and permanent data. ShowKeptDataFailure is a static hook that reports failed
 * writes of those two.
 */
#include "seq/SeqSave.h"

#include <cstdio>

#include "task/GxCoreServices.h"
#include "core/GxAtomicFile.h"
#include "core/GxBinBuffer.h"
#include "core/GxFile.h"
#include "core/GxLog.h"
#include "core/GxString.h"
#include "task/GxTaskManage.h"
#include "game/GxKeptData.h"
#include "game/GxSaveSlot.h"
#include "game/GxUserConfig.h"
#include "game/GxUserDataPerman.h"
#include "graphics/GxGlobalRenderTarget.h"
#include "seq/SeqScreenCommon.h"
#include "seq/SeqSystem.h"
#include "ui/GxTaskUIBase.h"
#include "ui/GxUIText.h"

namespace {

const SeqSaveLoadBase::Texts kTexts = {u"SeqSave", u"bg_save.png", u"SAVECONFIRM", u"セーブしますか？"};

}  // namespace

SeqSave::SeqSave(GxTaskBase* parent) : SeqSaveLoadBase(kTexts, parent) {}

GxTaskBase* SeqSave::Create(GxTaskBase* parent) { return new SeqSave(parent); }

int SeqSave::OnUIEventLeftDown(GxTaskUIBase* sender, GxUIEventParam* param)
{
    // A nonzero answer from the transition base ends the handling here, with 0 returned.
    if (GxSeqTransitBase::OnUIEventLeftDown(sender, param) != 0) return 0;
    if (!sender) return 0;
    PlayPushSound(sender);
    // OnPlate answers true for every plate press, even one ignored while a dialog is open, so a
    // plate click never reaches the dialog handlers below.
    if (OnPageButton(sender) || OnPlate(sender)) return 1;
    bool taken = false;
    // TakeConfirmation gives 0 for "no", for any other event and for a pending slot outside 1..80,
    // so only a confirmed slot is saved; taken is still set for "no", which counts the click as
    // handled.
    if (const int32_t slot = TakeConfirmation(sender, &taken)) SaveToSlot(slot);
    if (taken || SeqCloseFailure(this, sender) || OnBackButton(sender)) return 1;
    return 0;
}

bool SeqSave::SaveToSlot(int32_t slot)
{
    GxCoreServices* core = Core();
    GxUserData* data = core ? core->GetUserData() : nullptr;
    // Slots are 1-based: 0 or 81 returns false without writing or showing anything.
    if (!data || slot < 1 || slot > kSlotCount) return false;
    // The slot's data and picture, judged and written as one change.
    const GxSlotSave saved = GxSaveSlot(*data, GameDataPath(slot), ThumbnailPath(slot));
    if (!saved.saved) {
        SeqShowFailure(this, u"SAVEERROR", GxSaveFailureText(saved, GxUILineBreakChar()).c_str());
        return false;
    }
    GxUserConfig* uc = core->GetUserConfig();
    // The number is set before RefreshPlates so that the rereading moves the "new" mark to this
    // slot.
    if (uc) uc->m_LastGameDataFileNum = slot;
    RefreshPlates();
    // An absent config or permanent data counts as written; only a write that fails is reported.
    const bool optionsOk = !uc || uc->Save(core);
    GxUserDataPerman* perman = core->GetUserDataPerman();
    const bool permanentOk = !perman || perman->Save(core->GetSaveFolder() + u"permanent.dat");
    GxGetKeptDataWriter().NoteWritten(core, optionsOk, permanentOk);
    if (const char16_t* text = GxKeptDataFailureText(!optionsOk, !permanentOk)) SeqShowFailure(this, kNoticeKey, text);
    return true;
}

bool SeqSave::ShowKeptDataFailure(GxCoreServices* core, const std::u16string& text)
{
    GxTaskManage* tm = core ? core->GetTaskManage() : nullptr;
    GxTaskBase* root = tm ? tm->GetRootTask() : nullptr;
    if (!root) return false;
    // Without the system screen's dialog (a bare tree) the player still hears of it.
    if (!tm->FindTaskByName(u"dlg_user")) {
        GxShowMessageBox(core->GetTitle(), u"%s", text);
        return true;
    }
    // A question or another message open now keeps its answer; this one waits for it.
    if (SeqSystem::IsUserDialogOpen(root)) return false;
    SeqShowFailure(root, kNoticeKey, text.c_str());
    return true;
}

/*
 * Runs the title screen. The constructor builds the screen's widget tree and keeps its background
 * layer. Entering loads the backdrop and the title image set, resets the game data without
 * stopping the music, starts the title music, and enables the extra button from a permanent flag;
 * leaving clears the layer and releases the set. Presses arrive in OnUIEventLeftDown, which tells
 * buttons apart by local name, sounds the press, then changes screen by name, starts a story label
 * or passes the quit request to the system screen.
 */
#include "seq/SeqTitle.h"


#include "task/GxCoreServices.h"
#include "task/GxTaskManage.h"
#include "core/GxLog.h"
#include "game/GxGameFunctions.h"
#include "game/GxMainScreen.h"
#include "game/GxSystemConfig.h"
#include "game/GxUserData.h"
#include "game/GxUserDataPerman.h"
#include "layer/GxNcFactory.h"
#include "layer/GxTaskLayer.h"
#include "moa/GxMoaScriptHost.h"
#include "ui/GxTaskUIBase.h"
#include "seq/SeqScreenCommon.h"

namespace {

constexpr int32_t kExtraUnlockedBit = 10;

// Built afresh on each call from the configured folder, so the Add on enter and the Release on
// leave name the same set.
std::u16string TitleImageSet() { return SeqSystemConfig().m_AssetFolder[kGxFolderUiGis] + u"ui_title.gis"; }

}  // namespace

GxTaskUIBase* SeqTitle::FindTitleButton(const char16_t* localName)
{
    // The buttons are named locally in their folder (that is how presses are told apart); a
    // layout row may give a task name instead.
    GxTaskManage* tm = GetManager();
    if (!tm) return nullptr;
    GxTaskBase* found = nullptr;
    // Only a folder can answer a local lookup; when the screen's folder is missing, is not a
    // folder or lacks the name, the global task name is tried.
    if (auto* folder = dynamic_cast<GxTaskFolder*>(tm->FindTaskByName(u"$UI:SeqTitle")))
        found = folder->FindTaskLocal(localName, 0);
    if (!found) found = tm->FindTaskByName(localName);
    return dynamic_cast<GxTaskUIBase*>(found);
}

SeqTitle::SeqTitle(GxTaskBase* parent) : GxSeqTransitBase(u"SeqTitle", parent)
{
    SetUIEventEnabled(true);
    const SeqScreenTree tree = SeqBuildScreenTree(this, u"SeqTitle");
    m_Layer = tree.background;
}

void SeqTitle::OnSequenceEnter()
{
    GxSeqTransitBase::OnSequenceEnter();
    const GxSystemConfig& sc = SeqSystemConfig();
    m_Layer->LoadImage(sc.m_AssetFolder[kGxFolderCgUi] + u"bg_title.png", 0);
    GxNcImageSetPool::Add(TitleImageSet());

    GxCoreServices* core = GxGetCore();
    // The music is the title's own business below: a return to the title keeps it playing.
    if (GxUserData* data = core ? core->GetUserData() : nullptr) data->ResetForNewGame(false);
    SeqPlayScreenMusic(sc.m_BgmNameTitle, sc.m_BgmLoopTitle);

    const GxUserDataPerman* perman = core ? core->GetUserDataPerman() : nullptr;
    // Tests bit 10 of the permanent extra-option word (mask 1 << 10 = 1024); without permanent
    // data the button is disabled.
    const bool extra = perman && (perman->m_ExtraOption & (1u << kExtraUnlockedBit)) != 0;
    if (GxTaskUIBase* button = FindTitleButton(u"btn_title_extra")) button->SetEnabled(extra);
}

void SeqTitle::OnSequenceLeave()
{
    GxSeqTransitBase::OnSequenceLeave();
    m_Layer->Clear();
    GxNcImageSetPool::Release(TitleImageSet());
}

int SeqTitle::OnUIEventLeftDown(GxTaskUIBase* sender, GxUIEventParam* param)
{
    // The base handler sees the press first, and a nonzero result means it took it.
    if (GxSeqBase::OnUIEventLeftDown(sender, param)) return 1;
    if (!sender) return 0;
    const std::u16string& name = sender->GetTaskLocalName();
    static const char16_t* const kButtons[] = {u"btn_title_start", u"btn_title_load",   u"btn_title_visual",
                                               u"btn_title_event", u"btn_title_music",  u"btn_title_config",
                                               u"btn_title_extra", u"btn_title_exit"};
    bool known = false;
    // Any sender outside these eight names is left unhandled (0), so no sound plays.
    for (const char16_t* b : kButtons) known = known || name == b;
    if (!known) return 0;
    // Widgets carry no press-sound flag of their own: every title button sounds its press.
    GxPlaySystemSound(0);

    GxTaskManage* tm = GetManager();
    GxCoreServices* core = GxGetCore();
    if (name == u"btn_title_start") {
        GxStartStoryAtLabel(u"MAIN");
        if (tm) tm->ChangeSequenceByName(kGxMainScreenName, 0);
    } else if (name == u"btn_title_load") {
        if (tm) tm->ChangeSequenceByName(u"SeqLoad", 0);
    } else if (name == u"btn_title_visual") {
        if (tm) tm->ChangeSequenceByName(u"SeqCGMode", 0);
    } else if (name == u"btn_title_event") {
        if (tm) tm->ChangeSequenceByName(u"SeqRPMode", 0);
    } else if (name == u"btn_title_music") {
        if (tm) tm->ChangeSequenceByName(u"SeqBGMMode", 0);
    } else if (name == u"btn_title_config") {
        if (tm) tm->ChangeSequenceByName(u"SeqConfig", 0);
    } else if (name == u"btn_title_extra") {
        GxStartGameAtLabel(core, SeqSystemConfig().m_LabelNameExtra);
    } else {
        // The system screen owns the quit dialog and answers its window's close.
        if (GxTaskBase* system = tm ? tm->FindTaskByName(u"SeqSystem") : nullptr) system->OnClose();
    }
    return 1;
}

GxTaskBase* SeqTitle::Create(GxTaskBase* parent) { return new SeqTitle(parent); }

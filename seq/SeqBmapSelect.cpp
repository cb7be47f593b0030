/*
 * Runs the battle-map selection screen. The constructor builds the screen's task tree and keeps
 * only its background layer. Entering loads the background picture, takes a hold on the battle-map
 * image set, records this screen as the one to restore, and calls ResetForBattleMap on the user
 * data. Leaving clears the picture and releases the set. Left clicks go to the base class first.
 * Three named buttons change to the save, load or config screen, and any other control with a
 * label starts the story at that label.
 */
#include "seq/SeqBmapSelect.h"

#include "task/GxCoreServices.h"
#include "task/GxTaskManage.h"
#include "game/GxGameFunctions.h"
#include "game/GxSystemConfig.h"
#include "game/GxUserData.h"
#include "graphics/GxGlobalRenderTarget.h"
#include "layer/GxNcFactory.h"
#include "layer/GxTaskLayer.h"
#include "moa/GxMoaScriptHost.h"
#include "ui/GxTaskUIBase.h"
#include "seq/SeqScreenCommon.h"

namespace {

constexpr const char16_t* kSetName = u"ui_bmap.gis";

}  // namespace

SeqBmapSelect::SeqBmapSelect(GxTaskBase* parent) : GxSeqTransitBase(u"SeqBmapSelect", parent)
{
    SetUIEventEnabled(true);
    // SeqBuildScreenTree creates the screen's folders and layers; of its result only the
    // background layer is kept.
    const SeqScreenTree tree = SeqBuildScreenTree(this, u"SeqBmapSelect");
    m_Background = tree.background;
}

SeqBmapSelect::~SeqBmapSelect() = default;

GxTaskBase* SeqBmapSelect::Create(GxTaskBase* parent) { return new SeqBmapSelect(parent); }

void SeqBmapSelect::OnSequenceEnter()
{
    GxCoreServices* core = GxGetCore();
    GxUserData* data = core ? core->GetUserData() : nullptr;
    if (data) data->SetRestoreSequence(u"SeqBmapSelect");
    const GxSystemConfig& sc = SeqSystemConfig();
    m_Background->LoadImage(sc.m_AssetFolder[kGxFolderCg] + u"uibmap/bg_bmap.png", 0);
    // The flag records whether Add succeeded, so leaving releases only a set this screen actually
    // holds.
    m_SetHeld = GxNcImageSetPool::Add(sc.m_AssetFolder[kGxFolderUiGis] + kSetName);
    if (data) data->ResetForBattleMap();
    // The story waits for a selection.
    if (g_MoaWorkerEx) g_MoaWorkerEx->Stop();
}

void SeqBmapSelect::OnSequenceLeave()
{
    GxSeqTransitBase::OnSequenceLeave();
    m_Background->Clear();
    // The release path is built exactly as in the Add call, so both name the same pool entry.
    if (m_SetHeld) GxNcImageSetPool::Release(SeqSystemConfig().m_AssetFolder[kGxFolderUiGis] + kSetName);
    m_SetHeld = false;
}

void SeqBmapSelect::CaptureThumbnail()
{
    // The reduction copies the render texture to memory itself.
    RenderSceneToGlobalTexture();
    // The order matters: the scene is rendered into the global texture first, and the thumbnail
    // capture then reads that texture.
    CaptureSaveThumbnail();
}

int SeqBmapSelect::OnUIEventLeftDown(GxTaskUIBase* sender, GxUIEventParam* param)
{
    // A nonzero result from the base class means it consumed the event, so this screen does
    // nothing and returns 0.
    if (GxSeqTransitBase::OnUIEventLeftDown(sender, param) != 0) return 0;
    if (!sender) return 0;
    if (sender->IsKindOf(GxTaskKind::Button)) GxPlaySystemSound(0);
    GxTaskManage* tm = GetManager();
    if (SeqNameIs(sender, u"btn_save")) {
        // The thumbnail is taken before the screen change, so it shows this screen and not the
        // save screen.
        CaptureThumbnail();
        if (tm) tm->ChangeSequenceByName(u"SeqSave", 0);
        return 1;
    }
    if (SeqNameIs(sender, u"btn_load")) {
        if (tm) tm->ChangeSequenceByName(u"SeqLoad", 0);
        return 1;
    }
    if (SeqNameIs(sender, u"btn_config")) {
        if (tm) tm->ChangeSequenceByName(u"SeqConfig", 0);
        return 1;
    }
    // A control with no label is not handled and returns 0; any non-empty label is passed on as a
    // script label.
    if (sender->GetLabel().empty()) return 0;
    GxStartGameAtLabel(GxGetCore(), sender->GetLabel());
    return 1;
}

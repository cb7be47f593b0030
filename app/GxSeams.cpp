// The seam table: like a driver list, one row per hook, each naming the lower side's hook and the
// higher side that fills it. A lower folder declares the small hook it needs and never fills it
// itself; nothing else fills one (no static initialiser, first use or other setter).
#include "app/GxSeams.h"

#include "app/GxGameScreens.h"
#include "core/GxWork.h"
#include "game/DBEffect.h"
#include "game/GxGameCommand.h"
#include "game/GxGameStartup.h"
#include "game/GxKeptData.h"
#include "game/GxUserData.h"
#include "graphics/GxGlobalRenderTarget.h"
#include "graphics/GxPicturesAhead.h"
#include "graphics/GxShaderEffect.h"
#include "layer/GxNcFactory.h"
#include "moa/GxMoaScriptHost.h"
#include "seq/SeqRukoMain.h"
#include "seq/SeqSave.h"
#include "seq/SeqSystem.h"
#include "task/GxCoreServices.h"
#include "task/GxDebugConsole.h"
#include "task/GxTaskManage.h"

namespace {

void InstallGameScreens()
{
    size_t count = 0;
    const GxGameScreen* list = GxGetGameScreenList(&count);
    GxSetGameScreens(list, count);
}

// The debug overlay's status line: the running game's wait words, which tell an author why the
// story stands still; a message waiting for its click is a click wait as wa.click's is. Before
// the game state exists every word reads 0.
GxDebugGameCounters ReadGameWaitWords(GxCoreServices* core)
{
    GxDebugGameCounters c;
    const GxUserData* d = core ? core->GetUserData() : nullptr;
    if (!d) return c;
    GxTaskManage* tasks = core->GetTaskManage();
    const auto* main = tasks ? dynamic_cast<const SeqRukoMain*>(tasks->FindTaskByName(kGxMainScreenName)) : nullptr;
    c.clk = d->m_Hold_WaitClick | (main ? main->MessageClickWord() : 0);
    c.time = d->m_Hold_WaitTime;
    c.mov = d->m_Hold_EndOfMovie;
    c.aa = d->m_Hold_EndOfLayerActionAll;
    c.as = d->m_Hold_EndOfLayerActionSeparate;
    c.asName = d->m_Hold_EndOfLayerActionSeparate_LayerName;
    c.bgm = d->m_Hold_EndOfBGM;
    c.bgv = d->m_Hold_EndOfBGV;
    c.se = d->m_Hold_EndOfSE;
    c.vo = d->m_Hold_EndOfVoice;
    return c;
}

constexpr GxSeam kSeams[] = {
    // graphics: the shader factory makes the engine's own effects (read from .fx files).
    {"shader effects", [] { GxInstallShaderEffectMaker(); }},
    // core -> graphics: a statement done lets go of the pictures it had decoded ahead.
    {"statement done", [] { GxSetStatementDoneHook(&GxDropPicturesAheadOf); }},
    // graphics -> task: a scene capture draws the frame's render pass of the running core.
    {"scene renderer", [] { GxSetSceneRenderer(&GxRenderSceneOfCore); }},
    // task -> moa: the debug console shows the script host's call stack.
    {"debug script source", [] { GxSetDebugScriptSource(&GxReadScriptHostState); }},
    // task -> game: the debug overlay's status line shows the game state's wait words.
    {"debug game counters", [] { GxSetDebugCounterSource(&ReadGameWaitWords); }},
    // ui -> seq: a widget's tool-tip help is the system screen's.
    {"tip help", &SeqSystem::InstallWidgetHooks},
    // screen -> seq: the quit and user dialogs are the system screen's.
    {"system dialogs", &SeqSystem::InstallDialogHooks},
    // game -> app: the screens the start-up creates.
    {"game screens", &InstallGameScreens},
    // layer -> game: the motion factory's effect rows come from the effect table.
    {"effect rows", [] { GxNcSetEffectRowLookup(GxDBEffectRowLookup()); }},
    // moa -> game: the builtins past the generic ones are the game's commands, and a text line
    // is a message.
    {"script commands", &GxInstallGameScriptHooks},
    // game -> seq: a refused write of the kept data between saves is told by the save screen.
    {"kept data report", [] { GxSetKeptDataReport(&SeqSave::ShowKeptDataFailure); }},
};

}  // namespace

const GxSeam* GxGetSeams(int* count)
{
    if (count) *count = static_cast<int>(sizeof(kSeams) / sizeof(kSeams[0]));
    return kSeams;
}

void GxInstallSeams()
{
    for (const GxSeam& seam : kSeams) seam.install();
}

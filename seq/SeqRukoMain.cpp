/*
 * The main story screen: it builds a layer tree for the pictures (background, movie, flash, fade
 * and one stand layer per character) and a UI folder for the message and name windows and the
 * choice buttons, and each Update drives the script worker while nothing blocks it. Holds kept in
 * the user data stop the script until a movie, sound, layer action or timer ends; UpdateHolds
 * clears those whose cause has ended, and input or skip clears them early through
 * ReleaseHoldByInput. IsIdle gathers every blocker: holds, the message window, transits, dialogs,
 * choices and the hidden-window flag. Skip, auto, the hidden window and the lock counts live in
 * the global g_MainScreenFlags, which this screen both reads and resets.
 */
#include "seq/SeqRukoMain.h"


#include "screen/DBUILayout.h"
#include "screen/DBUIModule.h"
#include "task/GxCoreServices.h"
#include "task/GxTaskActor.h"
#include "screen/GxUIFactory.h"
#include "task/GxTaskControl.h"
#include "task/GxTaskFolder.h"
#include "task/GxTaskManage.h"
#include "core/GxFile.h"
#include "core/GxLog.h"
#include "core/GxWork.h"
#include "game/DBRukoChar.h"
#include "game/GxGameFunctions.h"
#include "game/GxGameLookup.h"
#include "game/GxSystemConfig.h"
#include "game/GxUserConfig.h"
#include "game/GxUserData.h"
#include "graphics/GxGlobalRenderTarget.h"
#include "graphics/GxGraphicsSettings.h"
#include "graphics/GxPicturesAhead.h"
#include "graphics/GxRenderState.h"
#include "layer/GxLayerContent.h"
#include "layer/GxTaskLayer.h"
#include "media/GxSound.h"
#include "moa/GxMoaRun.h"
#include "moa/GxMoaScriptHost.h"
#include "platform/os/GxTermination.h"
#include "platform/window/GxSdlKeyCodes.h"
#include "seq/SeqScreenCommon.h"
#include "seq/SeqSystem.h"
#include "ui/GxTaskUIButton.h"
#include "ui/GxTaskUIMessageWindow.h"

namespace {

// Converts the task's elapsed count to milliseconds, the unit of every countdown here (wait holds,
// auto mode, the background transit).
int32_t ToMilliseconds(int64_t elapsed) { return GxTaskActor::ElapsedToMilliseconds(elapsed); }

// Creates a layer that is found by its task name, with no local name, then sets its draw order and
// blend mode.
GxTaskLayer* NewLayer(const char16_t* taskName, GxTaskBase* parent, float orderZ, int32_t blendMode)
{
    auto* layer = new GxTaskLayer(taskName, nullptr, 0, parent);
    layer->SetOrderZ(orderZ);
    layer->SetBlendMode(blendMode);
    return layer;
}

// The task and the whole subtree below it; the walks of GxTaskControl also take a task's later
// siblings, so they are started at the first child.
bool AnyActionIn(GxTaskBase* task)
{
    // A null task counts as having nothing running.
    if (!task) return false;
    if (auto* actor = dynamic_cast<GxTaskActor*>(task); actor && !actor->IsActionFinished()) return true;
    return task->GetFirstChild() && GxTaskControl::IsAnyActionRunning(task->GetFirstChild());
}

// The same walk as AnyActionIn, for layer controls' local transits; the all-layers hold needs both
// to be over.
bool AnyLocalTransitIn(GxTaskBase* task)
{
    if (!task) return false;
    if (auto* layer = dynamic_cast<GxLayerControl*>(task); layer && layer->IsLocalTransit()) return true;
    return task->GetFirstChild() && GxTaskControl::IsAnyLocalTransit(task->GetFirstChild());
}

// Children are finished by the sibling walk from the first child, then the task itself; skip and
// hold release use this.
void FinishActionsIn(GxTaskBase* task)
{
    if (!task) return;
    if (task->GetFirstChild()) GxTaskControl::FinishActions(task->GetFirstChild());
    if (auto* actor = dynamic_cast<GxTaskActor*>(task)) actor->FinishAction();
}

// Mirrors FinishActionsIn for local transits: children from the first child, then the task itself.
void EndLocalTransitsIn(GxTaskBase* task)
{
    if (!task) return;
    if (task->GetFirstChild()) GxTaskControl::EndLocalTransits(task->GetFirstChild());
    if (auto* layer = dynamic_cast<GxLayerControl*>(task)) layer->EndLocalTransit();
}

bool IsStreamPlaying(uint32_t channel) { return GxSound::IsStreamPlaying(channel); }

// Tests count channels in a row from first, stopping at the first that plays; with first =
// kGxSoundChannelSE and count 4, the SE channel and the three after it are tested.
bool AnyStreamPlaying(uint32_t first, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        if (IsStreamPlaying(first + i)) return true;
    }
    return false;
}

}  // namespace

// Factory that builds the main screen under parent.
GxTaskBase* SeqRukoMainCreate(GxTaskBase* parent) { return new SeqRukoMain(parent); }

SeqRukoMain::SeqRukoMain(GxTaskBase* parent) : GxSeqTransitBase(kGxMainScreenName, parent)
{
    SetUIEventEnabled(true);
    // Without a core or its system config, a default-built config still gives the movie layer its
    // disappear time.
    const GxSystemConfig defaults;
    const GxSystemConfig* scp = Core() ? Core()->GetSystemConfig() : nullptr;
    const GxSystemConfig& sc = scp ? *scp : defaults;

    m_Root = new GxTaskFolder(kGxMainScreenRoot, nullptr, 0, this);
    m_Visual = new GxTaskLayer(kGxMainScreenVisual, nullptr, 0, m_Root);
    // The BGW layer sits inside the background layer and starts hidden.
    m_BgLayer = NewLayer(kGxMainScreenBGLayer, m_Visual, -100.0f, BLENDMODE_ALPHA);
    m_BgwLayer = NewLayer(kGxMainScreenBGWLayer, m_BgLayer, -10.0f, BLENDMODE_ALPHA);
    m_BgwLayer->Hide();
    m_MovieLayer = NewLayer(kGxMainScreenMovieLayer, m_Visual, -20.0f, BLENDMODE_ALPHA);
    m_MovieLayer->SetMovieAutoDisappearTime(sc.m_StandTransitionTime);
    // Flash (10000, additive white) and fade (10001, black) order above the other visual layers;
    // both start at alpha 0, so they show nothing until their alpha is raised.
    m_GlobalFlash = NewLayer(kGxMainScreenFlash, m_Visual, 10000.0f, BLENDMODE_ADD);
    m_GlobalFlash->LoadSolidColor(0xFFFFFFFFu, 0);
    m_GlobalFlash->SetAlpha(0);
    m_GlobalFade = NewLayer(kGxMainScreenFade, m_Visual, 10001.0f, BLENDMODE_ALPHA);
    m_GlobalFade->LoadSolidColor(0xFF000000u, 0);
    m_GlobalFade->SetAlpha(0);
    // The stand folder must exist before BuildStandLayers fills it.
    m_Stand = new GxTaskFolder(kGxMainScreenStand, nullptr, 0, m_Visual);
    BuildStandLayers();

    m_UI = new GxTaskFolder(kGxMainScreenUI, nullptr, 0, m_Root);
    BuildWindows();
    // The choice folder is made before BuildChoiceButtons, which puts its buttons into it.
    m_Select = new GxTaskFolder(kGxMainScreenSelect, nullptr, 0, m_UI);
    BuildChoiceButtons();

    // Sits directly under the root at order 20000. Its texture matches the back buffer so a
    // full-screen mask fits; Draw reads it as the mask while a background transit runs.
    m_BGTransitLayer = new GxTaskLayer(kGxMainScreenBGTransit, nullptr, 0, m_Root);
    m_BGTransitLayer->SetOrderZ(20000.0f);
    const GxGraphicsSettings& gs = GxGetGraphicsSettings();
    m_BGTransitLayer->LoadTexture(static_cast<int32_t>(gs.backBufferWidth), static_cast<int32_t>(gs.backBufferHeight), 0);
    m_BGTransitLayer->Hide();
}

SeqRukoMain::~SeqRukoMain()
{
    // A command that was decoding its pictures ahead when the screen closed shows them nowhere.
    GxDropPicturesAhead();
}

// Makes one layer per table row that has a stand, named by the row's character name. A name
// already used is logged and skipped, so the first row with a name keeps it.
void SeqRukoMain::BuildStandLayers()
{
    const DBRukoChar& table = GxGetDBRukoChar();
    for (int32_t id = 0; id < table.GetRowCapacity(); ++id) {
        const DBRukoCharData& row = *table.GetRow(id);
        if (!GxCharHasStandLayer(row)) continue;
        if (m_Stand->FindTaskLocalByString(row.CharName, 0)) {
            GxPrintErrorLog(u"立ち絵レイヤー名 [%s] は既に使用されているため作成できません\n", row.CharName);
            continue;
        }
        auto* layer = new GxTaskLayer(nullptr, row.CharName.c_str(), 0, m_Stand);
        layer->SetBlendMode(BLENDMODE_ALPHA);
        // A zero or negative sub-layer count gives no sub-layers; e.g. -1 becomes 0.
        const uint32_t subLayers = row.SubLayerNum > 0 ? static_cast<uint32_t>(row.SubLayerNum) : 0u;
        // The current and the other buffer get the same sub-layer count.
        layer->GetCurrentContent()->CreateSubLayerList(subLayers);
        // The layer hands out its other buffer read-only; the buffer itself is the layer's own.
        const_cast<GxLayerContent&>(layer->GetOldContent()).CreateSubLayerList(subLayers);
    }
}

void SeqRukoMain::BuildWindows()
{
    // Both windows take the text-window opacity from the user config, or from its defaults.
    const int32_t opacity = GxUserConfigOrDefault(UserConfig()).m_TextWindowOpacity;
    const GxSystemConfig* sc = Core() ? Core()->GetSystemConfig() : nullptr;

    if (const DBUILayoutData* row = GxFindUILayoutData(kGxMainScreenMesWin)) {
        GxTaskUIBase* widget = CreateUIFromModuleName(m_UI, *row, kGxMainScreenMesWin, -1);
        // A layout widget that is not a message window is logged and left unused, so
        // m_MessageWindow stays null and the settings below are skipped.
        m_MessageWindow = dynamic_cast<GxTaskUIMessageWindowFx*>(widget);
        if (widget && !m_MessageWindow) {
            GxPrintErrorLog(u"SeqRukoMain::SeqRukoMain/メッセージウィンドウではありません(%s)\n", kGxMainScreenMesWin);
        }
    }
    if (m_MessageWindow) {
        m_MessageWindow->SetImageAlpha(opacity);
        m_MessageWindow->SetEventBlockFlag(false);
        m_MessageWindow->SetLetterMarginWidth(GxSystemConfigOrDefault(sc).m_MeswinLetterMarginWidth);
    }
    if (m_MessageWindow) {
        // Builds the layout for the message window's name; the window's buttons are later looked
        // up inside the window.
        GxTaskControl::CreateUIFromDBUILayout(this, kGxMainScreenMesWin);
    }

    if (const DBUILayoutData* row = GxFindUILayoutData(kGxMainScreenNameWin)) {
        // The name window starts hidden; its name image is a child layer one order above it so it
        // draws on the window.
        m_NameWindow = CreateUIFromModuleName(m_UI, *row, kGxMainScreenNameWin, -1);
    }
    if (m_NameWindow) {
        m_NameWindow->SetImageAlpha(opacity);
        m_NameWindow->SetEventBlockFlag(false);
        m_NameWindow->Hide();
        m_NameImage = new GxTaskLayer(kGxMainScreenNameImage, nullptr, 0, m_NameWindow);
        m_NameImage->SetOrderZ(m_NameWindow->GetOrderZ() + 1.0f);
        m_NameImage->Hide();
    }
}

// Builds the configured number of choice buttons from one module, with local indices 1 to count
// under the local name btn_select, and stops at the first that fails. Each starts hidden at order
// 16000. The index is what OnUIEventLeftDown hands to SelectChoice.
void SeqRukoMain::BuildChoiceButtons()
{
    const DBUIModuleData* module = GxFindUIModuleData(u"btn_select0");
    if (!module) return;
    const GxSystemConfig* sc = Core() ? Core()->GetSystemConfig() : nullptr;
    const int32_t count = GxSystemConfigOrDefault(sc).m_SelectButtonCount;
    for (int32_t i = 1; i <= count; ++i) {
        GxTaskUIBase* button = CreateUIFromModule(m_Select, *module, u"btn_select", i);
        if (!button) break;
        button->SetOrderZ(16000.0f);
        button->Hide();
    }
}

// Prefers the manager's owner, then the global core; it may still be null, so every caller checks
// it.
GxCoreServices* SeqRukoMain::Core() const
{
    GxCoreServices* core = m_Manager ? m_Manager->GetOwner() : nullptr;
    return core ? core : GxGetCore();
}

GxUserData* SeqRukoMain::UserData() const { return Core() ? Core()->GetUserData() : nullptr; }
GxUserConfig* SeqRukoMain::UserConfig() const { return Core() ? Core()->GetUserConfig() : nullptr; }

bool SeqRukoMain::IsMainWindowActive() { return Core() && Core()->IsActive(); }
// A negative key state is taken as the key being held.
bool SeqRukoMain::IsCtrlDown() { return GxGetKeyState(GxVK::Control) < 0; }

// The window's buttons are entered in the message window, the nearest folder above them.
GxTaskUIBase* SeqRukoMain::FindWidget(const char16_t* name) const
{
    // Null when there is no message window or the task found is not a UI widget.
    return m_MessageWindow ? dynamic_cast<GxTaskUIBase*>(m_MessageWindow->FindTaskLocal(name, 0)) : nullptr;
}

// A name with no widget is ignored.
void SeqRukoMain::ShowWidget(const char16_t* name, bool show) const
{
    if (GxTaskUIBase* w = FindWidget(name)) {
        if (show) w->Show();
        else w->Hide();
    }
}

void SeqRukoMain::ResetAutoButton()
{
    // Turns the toggle off so the button matches a flag cleared by other means (click, leaving the
    // screen).
    if (auto* w = m_MessageWindow ? dynamic_cast<GxTaskUIBase*>(m_MessageWindow->GetTaskLocal(u"btn_auto", 0)) : nullptr) {
        w->SetValueBool(false);
    }
}

void SeqRukoMain::ResetSkipButton()
{
    if (auto* w = m_MessageWindow ? dynamic_cast<GxTaskUIBase*>(m_MessageWindow->GetTaskLocal(u"btn_skip", 0)) : nullptr) {
        w->SetValueBool(false);
    }
}

// ---------------------------------------------------------------------------------------------
// Enter, leave, update, draw

void SeqRukoMain::OnSequenceEnter()
{
    // Each visit starts with no background transit and allows one more replay-end log line.
    m_BGTransit = GxTransitParam();
    m_ReplayEndLogged = false;
    GxUserData* data = UserData();
    // Records this screen as the one to restore.
    if (data) data->SetRestoreSequence(kGxMainScreenName);
    const bool replay = data && data->m_ReplayMode;
    // In replay mode the save and load buttons hide and the replay-end button shows; otherwise the
    // reverse.
    for (const char16_t* name : {u"btn_save", u"btn_load", u"btn_qsave", u"btn_qload"}) ShowWidget(name, !replay);
    ShowWidget(u"btn_rend", replay);
}

void SeqRukoMain::OnSequenceLeave()
{
    // Ending the transit first releases its captured mask before the base class leaves.
    EndBGTransit();
    FinishActionsIn(m_Select);
    GxSeqTransitBase::OnSequenceLeave();
    GxMainScreenFlags& f = g_MainScreenFlags;
    // Skip and auto do not carry over to a later visit: both flags drop and their buttons are
    // reset, and the window shows again.
    if (f.skipMode) {
        f.skipMode = false;
        ResetSkipButton();
    }
    if (f.autoMode) {
        f.autoMode = false;
        ResetAutoButton();
    }
    f.windowHidden = false;
}

bool SeqRukoMain::EndBGTransit()
{
    // When Stop reports nothing to end, nothing is hidden or released and false is returned.
    if (!m_BGTransit.Stop()) return false;
    if (m_BGTransitLayer) m_BGTransitLayer->Hide();
    // The mask is held only while its transit runs: a mask at the picture bounds kept after it
    // would leave the next pictures no room in the texture budget.
    GxGetGlobalRenderTargets().capture.ReleaseAll();
    return true;
}

int SeqRukoMain::Update(int32_t step, int64_t elapsed)
{
    GxMainScreenFlags& f = g_MainScreenFlags;
    const int32_t ms = ToMilliseconds(elapsed);
    // Skip runs only on step 0, while Ctrl is held in the active main window or skip mode is on.
    if (step == 0 && ((IsMainWindowActive() && IsCtrlDown()) || f.skipMode)) SkipStep();
    if (f.autoMode) UpdateAutoMode(ms);
    if (m_BGTransit.m_Transit) {
        // E.g. 500 ms left with 16 ms frames ends the transit on the 32nd frame (31 × 16 = 496,
        // then 512).
        m_BGTransit.m_TransitTimeLeft -= ms;
        if (m_BGTransit.m_TransitTimeLeft <= 0) EndBGTransit();
    }
    UpdateHolds(elapsed);
    // The wait icon shows exactly while the message window waits for a click.
    if (GxTaskUIBase* icon = FindWidget(u"icon_wait")) {
        if (m_MessageWindow && m_MessageWindow->IsClickWaiting()) icon->Show();
        else icon->Hide();
    }

    GxUserData* data = UserData();
    const bool running = g_MoaWorkerEx && g_MoaWorkerEx->IsRunning();
    // Once a replayed scene's script stops running, the screen goes back to the replay room;
    // nothing else updates this frame.
    if (!running && data && data->m_ReplayMode) {
        GxTaskBase* room = m_Manager ? m_Manager->FindTaskByName(u"SeqRPMode") : nullptr;
        if (room) {
            m_Manager->ChangeSequence(room, 0);
        } else if (!m_ReplayEndLogged) {
            // Once per visit: the screen stays, and a line per frame would bury the log.
            GxPrintErrorLog(u"遷移先のシーケンスが見つかりません(%s)\n", u"SeqRPMode");
            m_ReplayEndLogged = true;
        }
        return 0;
    }

    // A loaded save's stands are composed as play composes a stand, over frames, and its story
    // waits on them as it waits on a stand's line.
    const bool whole = GxTaskLayer::ComposeLoaded();
    // The script runs only in a frame where event dispatch returned 0 and every loaded stand is
    // whole.
    if (DispatchUIEvents(nullptr) == 0 && whole) RunScript();
    IncUpdateCount();
    return 0;
}

void SeqRukoMain::RunScript()
{
    GxMoaWorkerEx* worker = g_MoaWorkerEx;
    // No worker, no script.
    if (!worker) return;
    GxMoaFrameBudget budget;
    // Runs statement after statement while the screen stays idle, so a wait command, a hold or a
    // message stops the loop within the frame.
    while (IsIdle()) {
        // A quit asked by a signal: the main loop ends the program after this frame.
        if (GxIsTerminationRequested()) return;
        // The budget is spent: this is noted and the loop returns, to go on next frame.
        if (!budget.Open()) {
            GxNoteFrameWorkCut();
            NoteFrameWorkCut(budget.Statements(), worker->GetScriptName(nullptr), worker->GetLine(nullptr));
            return;
        }
        // Where the statement stands (a position past a line's end runs the next line's first
        // token): a run that ends leaves no stack to tell it.
        m_LastScript = nullptr;
        // Cleared first so a stack with no script leaves ReportSilentStop nothing to name.
        if (const GxMoaExecStackElement* top = GxMoaGetExecStackTop(worker->GetExecStack());
            top && top->m_Pos.m_pScriptEntity && top->m_Pos.m_pScriptEntity->GetScript()) {
            m_LastScript = top->m_Pos.m_pScriptEntity->GetScript();
            GxMoaRunPos next(top->m_Pos.m_Line, top->m_Pos.m_Pos);
            if (m_LastScript->CheckPos(next) < 0) m_LastScript->NextToken(next);
            // Past the script's end the line that ran last is the one to name.
            m_LastLine = m_LastScript->CheckPos(next) == -2 ? top->m_Pos.m_Line : next.m_Line;
        }
        // Step gives one worker run to the budget; false means the run did not go on, and
        // ReportSilentStop decides whether the player must be told.
        if (!budget.Step([worker] { return worker->Run(g_MoaBuiltinEx); })) {
            ReportSilentStop();
            break;
        }
    }
}

void SeqRukoMain::NoteFrameWorkCut(int32_t statements, const std::u16string& script, int32_t line)
{
    // Going on in the next frame is the engine's pacing, no fault of the game: a note for the
    // author in the debug log, once per script line, however often a loop comes round.
    if (m_WorkCutLines.size() >= kWorkCutLinesKept) m_WorkCutLines.clear();
    // A script and line already noted print nothing.
    if (!m_WorkCutLines.emplace(script, line).second) return;
    GxPrintDebugLog(u"SeqRukoMain::Update/スクリプトが待機せずに1フレームの実行量を使い切ったため、次のフレームで続行します"
                    u"[%d文/Script=\"%s\"/line=%d]\n",
                    statements, script, line + 1);
}

int SeqRukoMain::Draw(int32_t param, int32_t layer)
{
    (void)layer;
    // A nonzero param draws only the transit.
    if (param != 0) {
        DrawTransit();
        return 0;
    }
    ClearScreen();
    GxSeqServices& s = GxGetSeqServices();
    s.BeginScene();
    s.SetDefaultRenderState();
    // During a background transit the transit layer's texture masks the global render texture at
    // the transit's progress.
    if (m_BGTransit.m_Transit && m_BGTransitLayer) {
        GxLayerContent* content = m_BGTransitLayer->GetCurrentContent();
        if (content && content->m_pTexture) ApplyMaskToGlobalRenderTexture(content->m_pTexture.get(), m_BGTransit.GetProgress());
    }
    s.EndScene();
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Idle and lock tests, visibility

namespace {

// The generic builtins that end a run: return, returnif, exit.
constexpr int32_t kBuiltinReturn = 68;
constexpr int32_t kBuiltinReturnIf = 69;
constexpr int32_t kBuiltinExit = 70;

}  // namespace

void SeqRukoMain::ReportSilentStop()
{
    // A stop the script reported, or a replayed scene that ends and goes back to its room, says
    // its own word; a pending screen change moves on by itself.
    const GxUserData* data = UserData();
    // Returns when the engine is absent, the worker still runs, or an error stop is already set;
    // the SetErrorStop below makes this report happen once.
    if (!g_MoaEx || !g_MoaWorkerEx || g_MoaWorkerEx->IsRunning() || g_MoaEx->IsErrorStop()) return;
    if ((data && data->m_ReplayMode) || (m_Manager && m_Manager->IsChangeSequencePending())) return;
    // Nothing would run again and nothing tells the player why: the story stops on the error.
    if (!m_LastScript) return;
    int32_t index = -1;
    // Scans the last line's builtin tokens; when several end a run, the last on the line picks the
    // message.
    if (m_LastLine >= 0 && m_LastLine < m_LastScript->GetLineCount()) {
        for (const GxMoaToken& t : m_LastScript->m_Lines[static_cast<size_t>(m_LastLine)].m_Tokens) {
            const int64_t i = t.GetType() == MOATOKEN_BUILTIN ? t.GetInt() : -1;
            if (i == kBuiltinReturn || i == kBuiltinReturnIf || i == kBuiltinExit) index = static_cast<int32_t>(i);
        }
    }
    const std::u16string& name = m_LastScript->m_ScriptName;
    if (index == kBuiltinReturn || index == kBuiltinReturnIf)
        g_MoaEx->OutputError(name, m_LastLine, u"戻り先のないreturnです。callで呼ばれていないところからは戻れないため、物語が止まります");
    else if (index == kBuiltinExit)
        g_MoaEx->OutputError(name, m_LastLine, u"exitでスクリプトが終わり、次に実行する文がないため物語が止まります");
    else
        g_MoaEx->OutputError(name, m_LastLine, u"スクリプトの終わりに達し、次に実行する文がないため物語が止まります");
    // Marks the error stop so later calls return at the first test.
    g_MoaEx->SetErrorStop();
}

bool SeqRukoMain::IsIdle()
{
    // Any blocker makes the screen busy; the holds are tested last, and without user data only the
    // other tests count.
    if (g_MainScreenFlags.windowHidden || g_SystemDialogCount > 0) return false;
    const GxUserData* data = UserData();
    if (data && data->m_IsSelecting) return false;
    if (AnyActionIn(m_Select)) return false;
    if (m_GlobalFade && !m_GlobalFade->IsActionFinished()) return false;
    if (!m_Manager || m_Manager->IsChangeSequencePending() || !m_Manager->IsMainStarted()) return false;
    if (IsInTransit() || m_BGTransit.m_Transit) return false;
    // A message still typing, waiting or waiting for a click keeps the script back.
    if (m_MessageWindow &&
        (m_MessageWindow->IsClickWaiting() || m_MessageWindow->IsWaiting() || m_MessageWindow->GetRestCharCount() > 0)) {
        return false;
    }
    if (!data) return true;
    return data->m_Hold_WaitClick == 0 && data->m_Hold_WaitTime == 0 && data->m_Hold_EndOfMovie == 0 &&
           data->m_Hold_EndOfLayerActionAll == 0 && data->m_Hold_EndOfLayerActionSeparate == 0 &&
           data->m_Hold_EndOfBGM == 0 && data->m_Hold_EndOfBGV == 0 && data->m_Hold_EndOfSE == 0 &&
           data->m_Hold_EndOfVoice == 0;
}

bool SeqRukoMain::IsUnlocked(int lock)
{
    // Fewer tests than IsIdle: the message window and holds other than the wait-time hold do not
    // lock; the given lock's count must be zero.
    if (g_MainScreenFlags.windowHidden || g_SystemDialogCount > 0) return false;
    if (!m_Manager || m_Manager->IsChangeSequencePending() || !m_Manager->IsMainStarted()) return false;
    if (IsInTransit() || m_BGTransit.m_Transit) return false;
    const GxUserData* data = UserData();
    if (data && data->m_Hold_WaitTime != 0) return false;
    return g_MainScreenFlags.lockCount[lock] == 0;
}

bool SeqRukoMain::IsUIVisible(GxTaskUIBase* widget)
{
    // With hide-by-command, only the two windows and their direct children hide.
    if (!widget || g_MainScreenFlags.windowHidden) return false;
    const GxUserData* data = UserData();
    if (data && data->m_HideWindowByCommandFlag) {
        auto isWindow = [](const GxTaskBase* t) {
            return t && (t->GetTaskName() == kGxMainScreenMesWin || t->GetTaskName() == kGxMainScreenNameWin);
        };
        if (isWindow(widget) || isWindow(widget->GetParent())) return false;
    }
    // The change hides this screen's widgets and the tip over them (both fade with the captured
    // picture of the screen); a system dialog over it (the quit question) shows.
    if (m_BGTransit.m_Transit && !IsSystemDialogWidget(widget)) return false;
    return widget->IsVisibleAll();
}

// ---------------------------------------------------------------------------------------------
// Holds

GxTaskActor* SeqRukoMain::FindHoldLayer(const std::u16string& name) const
{
    GxTaskBase* task = nullptr;
    // Names starting with $ are searched by full task name through the manager; others are stand
    // layers by local name. Both callers pass only non-empty names.
    if (name.front() == u'$') task = m_Manager ? m_Manager->FindTaskByNameStr(name) : nullptr;
    else if (m_Stand) task = m_Stand->FindTaskLocalByString(name, 0);
    return dynamic_cast<GxTaskActor*>(task);
}

void SeqRukoMain::UpdateHolds(int64_t elapsed)
{
    GxUserData* data = UserData();
    if (!data) return;
    // E.g. 20 ms left and a 33 ms frame gives -13, which clears both the hold and its time.
    if (data->m_Hold_WaitTime != 0) {
        data->m_Hold_WaitTime_TimeLeft -= ToMilliseconds(elapsed);
        if (data->m_Hold_WaitTime_TimeLeft <= 0) {
            data->m_Hold_WaitTime = 0;
            data->m_Hold_WaitTime_TimeLeft = 0;
        }
    }
    // Ends when there is no movie layer or its movie stops.
    if (data->m_Hold_EndOfMovie != 0 && !(m_MovieLayer && m_MovieLayer->IsMoviePlaying())) data->m_Hold_EndOfMovie = 0;
    // Ends only when no action and no local transit remains anywhere in the visual tree.
    if (data->m_Hold_EndOfLayerActionAll != 0 && !AnyActionIn(m_Visual) && !AnyLocalTransitIn(m_Visual)) {
        data->m_Hold_EndOfLayerActionAll = 0;
    }
    if (data->m_Hold_EndOfLayerActionSeparate != 0) {
        const std::u16string& name = data->m_Hold_EndOfLayerActionSeparate_LayerName;
        // An empty layer name has nothing to wait on, so the hold ends.
        if (name.empty()) {
            data->m_Hold_EndOfLayerActionSeparate = 0;
        } else {
            GxTaskActor* layer = FindHoldLayer(name);
            auto* control = dynamic_cast<GxLayerControl*>(layer);
            // A layer gone, or finished with no local transit left, ends the hold and forgets its
            // name.
            if (!layer || (layer->IsActionFinished() && !(control && control->IsLocalTransit()))) {
                data->m_Hold_EndOfLayerActionSeparate_LayerName.clear();
                data->m_Hold_EndOfLayerActionSeparate = 0;
            }
        }
    }
    if (data->m_Hold_EndOfBGM != 0) {
        const int32_t bgm = GxSound::GetCurrentBGMIndex();
        // BGM index 1 waits on channel BGM1; any other index waits on BGM0.
        if (!IsStreamPlaying(bgm == 1 ? kGxSoundChannelBGM1 : kGxSoundChannelBGM0)) data->m_Hold_EndOfBGM = 0;
    }
    if (data->m_Hold_EndOfBGV != 0 && !IsStreamPlaying(kGxSoundChannelBGV)) data->m_Hold_EndOfBGV = 0;
    // SE and voice wait until all four of their channels are silent.
    if (data->m_Hold_EndOfSE != 0 && !AnyStreamPlaying(kGxSoundChannelSE, 4)) data->m_Hold_EndOfSE = 0;
    if (data->m_Hold_EndOfVoice != 0 && !AnyStreamPlaying(kGxSoundChannelVoice, 4)) data->m_Hold_EndOfVoice = 0;
}

int32_t SeqRukoMain::MessageClickWord() const
{
    // The inputs a click-waiting message takes (click and skip) as one mask, 0 when it is not
    // waiting.
    return m_MessageWindow && m_MessageWindow->IsClickWaiting() ? kHoldClick | kHoldSkip : 0;
}

// Each hold's value is tested as bits against mask, in a fixed order, and only the first match is
// released, stopping its cause (movie, sound, actions) before clearing it; false when none matches
// or there is no user data. Callers loop to release more.
bool SeqRukoMain::ReleaseHoldByInput(int32_t mask)
{
    GxUserData* data = UserData();
    if (!data) return false;
    if (data->m_Hold_WaitClick & mask) {
        data->m_Hold_WaitClick = 0;
    } else if (data->m_Hold_WaitTime & mask) {
        data->m_Hold_WaitTime = 0;
        data->m_Hold_WaitTime_TimeLeft = 0;
    } else if (data->m_Hold_EndOfMovie & mask) {
        if (m_MovieLayer) m_MovieLayer->StopMovie();
        data->m_Hold_EndOfMovie = 0;
    } else if (data->m_Hold_EndOfLayerActionAll & mask) {
        FinishActionsIn(m_Visual);
        EndLocalTransitsIn(m_Visual);
        data->m_Hold_EndOfLayerActionAll = 0;
    } else if (data->m_Hold_EndOfLayerActionSeparate & mask) {
        const std::u16string& name = data->m_Hold_EndOfLayerActionSeparate_LayerName;
        if (GxTaskActor* layer = name.empty() ? nullptr : FindHoldLayer(name)) {
            layer->FinishAction();
            if (auto* control = dynamic_cast<GxLayerControl*>(layer)) control->EndLocalTransit();
        }
        data->m_Hold_EndOfLayerActionSeparate_LayerName.clear();
        data->m_Hold_EndOfLayerActionSeparate = 0;
    } else if (data->m_Hold_EndOfBGM & mask) {
        GxStopBGM(0);
        data->m_Hold_EndOfBGM = 0;
    } else if (data->m_Hold_EndOfBGV & mask) {
        GxStopBGV(0);
        data->m_Hold_EndOfBGV = 0;
    } else if (data->m_Hold_EndOfSE & mask) {
        GxStopAllSE(data);
        data->m_Hold_EndOfSE = 0;
    } else if (data->m_Hold_EndOfVoice & mask) {
        GxStopAllVoice(data);
        data->m_Hold_EndOfVoice = 0;
    } else {
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Skip and auto

void SeqRukoMain::SkipStep()
{
    // A minimised or hidden window skips nothing.
    if (IsMainWindowMinimised() || g_MainScreenFlags.windowHidden) return;
    GxUserData* data = UserData();
    const GxUserConfig* options = UserConfig();
    const bool allowUnread = options && options->m_AllowSkipUnreadText;
    if (GxTaskUIMessageWindowFx* mw = m_MessageWindow) {
        // A line a load restored was read before it was saved, though the window may keep the
        // unread state it was first shown with.
        const bool read = mw->IsReaded() || (data && data->m_MessageRestored);
        // Typing text is flushed first; a line already shown and waiting is clicked on.
        if (mw->GetRestCharCount() > 0) {
            if (!read && !allowUnread) return;
            mw->FlushMessage(false, false);
        } else if (mw->IsClickWaiting()) {
            if (!read && !allowUnread) return;
            if (mw->ProcessClick() && data) data->ClearVoiceRecords();
        }
    }
    // Releases every hold that accepts skip, one per call.
    while (ReleaseHoldByInput(kHoldSkip)) {
    }
    // A layer-action hold still pending (one skip may not release) keeps its actions running;
    // otherwise all local transits end and visual actions finish.
    if (!data || (data->m_Hold_EndOfLayerActionAll == 0 && data->m_Hold_EndOfLayerActionSeparate == 0)) {
        EndLocalTransitsIn(m_Root);
        FinishActionsIn(m_Visual);
    }
    EndBGTransit();
}

void SeqRukoMain::UpdateAutoMode(int32_t elapsedMs)
{
    GxMainScreenFlags& f = g_MainScreenFlags;
    if (f.windowHidden) return;
    const GxUserConfig defaults;
    const GxUserConfig& options = UserConfig() ? *UserConfig() : defaults;
    // While the window does not wait for a click, the countdown stays full.
    if (!m_MessageWindow || !m_MessageWindow->IsClickWaiting()) {
        f.autoCountdown = options.m_AutoWaitTime;
        return;
    }
    f.autoCountdown -= elapsedMs;
    if (f.autoCountdown > 0) return;
    // With wait-for-voice on, the countdown stays at 0, so each frame checks the voice again until
    // it stops.
    if (options.m_WaitVoiceEndOnAutoMode && GxIsVoicePlaying()) {
        f.autoCountdown = 0;
        return;
    }
    // E.g. a wait time of 2000 and 16 ms frames clicks on the 125th waiting frame, and the next
    // line waits 2000 again.
    f.autoCountdown = options.m_AutoWaitTime;
    if (m_MessageWindow->ProcessClick()) OnMessageEnd();
}

void SeqRukoMain::OnMessageEnd()
{
    GxUserData* data = UserData();
    if (data) data->ClearVoiceRecords();
    const GxUserConfig* options = UserConfig();
    // Voices stop at the end of a line unless the voice-stop timing option is set.
    if (!(options && options->m_VoiceStopTiming)) GxStopAllVoice(data);
}

// ---------------------------------------------------------------------------------------------
// Input

bool SeqRukoMain::RestoreWindow()
{
    // True only when this call showed a hidden window, so callers can let that be the whole effect
    // of the input.
    if (!g_MainScreenFlags.windowHidden) return false;
    g_MainScreenFlags.windowHidden = false;
    return true;
}

void SeqRukoMain::SendLeftDown(GxTaskUIBase* widget, const GxMousePoint& pt)
{
    // The point goes into the event's first two values.
    GxUIEventParam p(widget, GxUIEventType::LeftDown, 0);
    p.m_Values[0] = pt.x;
    p.m_Values[1] = pt.y;
    widget->SendUIEvent(p);
}

int SeqRukoMain::OnMouseLeftDown(const GxMousePoint& pt, uint32_t keyState, bool doubleClick)
{
    (void)pt; (void)keyState; (void)doubleClick;
    GxMainScreenFlags& f = g_MainScreenFlags;
    // One click does one thing, in order: show the window, stop skip, stop auto, release a click
    // hold, then advance the message.
    if (RestoreWindow()) return 1;
    if (f.skipMode) {
        f.skipMode = false;
        ResetSkipButton();
        return 1;
    }
    if (f.autoMode) {
        f.autoMode = false;
        ResetAutoButton();
        return 1;
    }
    if (ReleaseHoldByInput(kHoldClick)) return 1;
    // Advancing is left to the message window while no system dialog is open; the return is 0 even
    // then.
    if (g_SystemDialogCount <= 0 && m_MessageWindow && m_MessageWindow->ProcessClick()) OnMessageEnd();
    return 0;
}

int SeqRukoMain::OnMouseWheel(const GxMousePoint& pt, int32_t wheelDelta, uint32_t keyState)
{
    // 120 per notch: -240 gives -2 (one click), while 60 or -100 gives 0 and does nothing.
    const int32_t notches = wheelDelta / 120;
    // With the window hidden, any notch only shows it again.
    if (g_MainScreenFlags.windowHidden) return notches != 0 && RestoreWindow() ? 1 : 0;
    if (notches < 0) return OnMouseLeftDown(pt, keyState, false);
    // Wheel up opens the log through its button, and only while that button takes input.
    if (notches > 0) {
        GxTaskUIBase* log = FindWidget(u"btn_log");
        if (log && IsUIInputEnabled(log)) {
            SendLeftDown(log, pt);
            return 1;
        }
    }
    return 0;
}

int SeqRukoMain::OnMouseRightDown(const GxMousePoint& pt, uint32_t keyState, bool doubleClick)
{
    (void)keyState; (void)doubleClick;
    // A right click that shows the window again does nothing more and returns 0.
    if (RestoreWindow()) return 0;
    GxTaskUIBase* hide = FindWidget(u"btn_hide");
    if (hide && IsUIInputEnabled(hide)) {
        SendLeftDown(hide, pt);
        return 1;
    }
    return 0;
}

int SeqRukoMain::OnKeyDown(GxWParam virtualKey, GxLParam lParam)
{
    (void)lParam;
    switch (static_cast<uint32_t>(virtualKey)) {
    case GxVK::Return:
    case GxVK::Right:
    case GxVK::Down:
        // Enter, Right and Down act as a left click at -1,-1 unless they showed the window again.
        if (!RestoreWindow()) OnMouseLeftDown(GxMousePoint{-1.0f, -1.0f}, 0, false);
        return 1;
    case GxVK::Space:
        // An open system dialog (the quit dialog among them) keeps the window shown.
        if (!RestoreWindow() && g_SystemDialogCount <= 0) g_MainScreenFlags.windowHidden = true;
        return 1;
    default:
        return 0;
    }
}

void SeqRukoMain::ChangeTo(const char16_t* name)
{
    // A missing target is logged and the screen stays.
    GxTaskBase* target = m_Manager ? m_Manager->FindTaskByName(name) : nullptr;
    if (target) m_Manager->ChangeSequence(target, 0);
    else GxPrintErrorLog(u"遷移先のシーケンスが見つかりません(%s)\n", name);
}

int SeqRukoMain::OnUIEventLeftDown(GxTaskUIBase* sender, GxUIEventParam* param)
{
    // The base class and a close failure take the event first.
    if (GxSeqBase::OnUIEventLeftDown(sender, param)) return 1;
    if (!sender) return 0;
    if (SeqCloseFailure(this, sender)) return 1;
    if (dynamic_cast<GxTaskUIButtonIs*>(sender)) GxPlaySystemSound(0);
    GxMainScreenFlags& f = g_MainScreenFlags;
    GxUserData* data = UserData();
    const std::u16string& name = sender->GetTaskLocalName();
    if (name == u"btn_rend") {
        ChangeTo(u"SeqRPMode");
    } else if (name == u"btn_auto") {
        // Auto follows the toggle's value and starts a full countdown when turned on.
        f.autoMode = sender->GetValueBool();
        if (f.autoMode) f.autoCountdown = GxUserConfigOrDefault(UserConfig()).m_AutoWaitTime;
    } else if (name == u"btn_skip") {
        f.skipMode = sender->GetValueBool();
    } else if (name == u"btn_log") {
        ChangeTo(u"SeqRukoLog");
    } else if (name == u"btn_voice") {
        bool any = false;
        // Replays only when some voice slot has a file: the four voice channels stop, then each
        // slot is replayed.
        for (int i = 0; data && i < GxUserData::kVoiceCount; ++i) any = any || !data->m_VoiceRecord[i].m_FileName.empty();
        if (any) {
            for (uint32_t i = 0; i < 4; ++i) GxSound::StopStream(kGxSoundChannelVoice + i);
            for (int32_t i = 0; i < GxUserData::kVoiceCount; ++i) GxReplayVoice(i);
        }
    } else if (name == u"btn_qsave") {
        QuickSave();
    } else if (name == u"btn_qload") {
        GxCoreServices* core = Core();
        const GxSystemConfig* sc = core ? core->GetSystemConfig() : nullptr;
        const std::u16string file = GxSystemConfigOrDefault(sc).m_QuickSaveFileName;
        const std::u16string path = core ? core->GetSaveFolder() + file : std::u16string();
        // Nothing happens without a quick save file on disk.
        if (core && GxDiskFileExists(path)) {
            // A quick save that would be refused is told here, over the line the player asked
            // from, which stays as it is.
            const GxLoadRefusal refusal = data ? data->CheckGameDataFile(path) : GxLoadRefusal::None;
            // A save the user data refuses is shown as a failure and the screen stays; otherwise
            // the quick load screen takes over.
            if (refusal != GxLoadRefusal::None) SeqShowFailure(this, u"LOADERROR", GxLoadRefusalText(refusal));
            else ChangeTo(u"SeqQuickLoad");
        }
    } else if (name == u"btn_save") {
        // The thumbnail is taken here, while this screen is still shown, before the save screen
        // opens.
        CaptureThumbnail();
        ChangeTo(u"SeqSave");
    } else if (name == u"btn_load") {
        ChangeTo(u"SeqLoad");
    } else if (name == u"btn_config") {
        ChangeTo(u"SeqConfig");
    } else if (name == u"btn_hide") {
        f.windowHidden = true;
    } else if (name == u"btn_select") {
        // The button's local index (1 to the button count) picks the choice.
        SelectChoice(sender->GetTaskLocalIndex());
    } else {
        // Names not handled here return 0.
        return 0;
    }
    return 1;
}

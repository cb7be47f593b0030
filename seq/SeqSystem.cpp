#include "seq/SeqSystem.h"

#include <algorithm>

#include "screen/DBUIModule.h"
#include "task/GxCoreServices.h"
#include "task/GxDebugConsole.h"
#include "task/GxRenderLayer.h"
#include "task/GxTaskManage.h"
#include "core/GxFormat.h"
#include "core/GxLog.h"
#include "core/GxMath.h"
#include "core/GxString.h"
#include "game/GxGameFunctions.h"
#include "game/GxGameStartup.h"
#include "game/GxMainScreen.h"
#include "game/GxSystemConfig.h"
#include "game/GxUserConfig.h"
#include "game/GxUserData.h"
#include "media/GxSound.h"
#include "moa/GxMoaBuiltinDefault.h"
#include "moa/GxMoaDumpFile.h"
#include "moa/GxMoaEditorLaunch.h"
#include "moa/GxMoaScriptHost.h"
#include "ui/GxTaskUIBase.h"
#include "ui/GxTaskUITipHelp.h"
#include "ui/GxUIText.h"

namespace {

constexpr int32_t kSoundOpen = 2;
constexpr int32_t kSoundClose = 3;
constexpr int32_t kSilent = -9600;
constexpr int32_t kDuckStep = 4;

constexpr GxWParam kKeyEscape = 0x1B;
constexpr GxWParam kKeyF1 = 0x70;
constexpr GxWParam kKeyF2 = 0x71;
constexpr GxWParam kKeyF8 = 0x77;
constexpr GxWParam kKeyF11 = 0x7A;

GxTaskManage* ManagerOf(GxTaskBase* anyTask) { return anyTask ? anyTask->GetManager() : nullptr; }

GxTaskBase* FindTask(GxTaskBase* anyTask, const char16_t* name)
{
    GxTaskManage* manager = ManagerOf(anyTask);
    return manager ? manager->FindTaskByName(name) : nullptr;
}

GxTaskUIBase* AsWidget(GxTaskBase* task)
{
    return task && task->IsKindOf(GxTaskKind::UI) ? dynamic_cast<GxTaskUIBase*>(task) : nullptr;
}

// The dialog's child widget of that local name and index.
GxTaskUIBase* FindButton(GxTaskBase* dialog, const char16_t* localName, int32_t index)
{
    if (!dialog) return nullptr;
    for (GxTaskBase* child = dialog->GetFirstChild(); child; child = child->GetNextSibling()) {
        if (child->GetTaskLocalName() == localName && child->GetTaskLocalIndex() == index) return AsWidget(child);
    }
    return nullptr;
}

// Every widget of the dialog (itself included) forgets a press or hover from its last opening.
void ResetEventStates(GxTaskBase* dialog)
{
    if (GxTaskUIBase* w = AsWidget(dialog)) w->ResetEventState();
    if (!dialog) return;
    for (GxTaskBase* child = dialog->GetFirstChild(); child; child = child->GetNextSibling()) {
        if (GxTaskUIBase* w = AsWidget(child)) w->ResetEventState();
    }
}

bool IsOpen(GxTaskBase* anyTask, const char16_t* name)
{
    GxTaskBase* dialog = FindTask(anyTask, name);
    return dialog && dialog->IsActive();
}

// Both dialogs stand on one spot, the quit dialog above, and its panel lets what lies below show
// through: two texts and their buttons would read as neither. So the user dialog is hidden while
// the quit dialog is up (it takes no click then either) and comes back as it was when that goes;
// the quit dialog, the one shown, is the one that answers.
void CoverUserDialog(GxTaskBase* anyTask)
{
    GxTaskUIBase* user = AsWidget(FindTask(anyTask, u"dlg_user"));
    const bool quitOpen = IsOpen(anyTask, u"dlg_shutdown");
    if (user && quitOpen == user->IsVisible()) {
        if (quitOpen) user->Hide();
        else user->Show();
    }
    if (GxTaskUIBase* quit = quitOpen ? AsWidget(FindTask(anyTask, u"dlg_shutdown")) : nullptr)
        quit->SetModalPriority(std::max(quit->GetModalPriority(), g_SystemDialogCount));
}

void CloseDialog(GxTaskBase* anyTask, const char16_t* name, bool playSound)
{
    if (GxTaskBase* dialog = FindTask(anyTask, name)) dialog->Pause();
    if (playSound) GxPlaySystemSound(kSoundClose);
    if (g_SystemDialogCount > 0) --g_SystemDialogCount;
    CoverUserDialog(anyTask);
}

int32_t Saturate(int64_t v) { return GxTruncToInt32(static_cast<double>(v)); }

// The dialog's module, as it gave the dialog its sizes before a question changed them.
const DBUIModuleData* ModuleOf(const GxTaskUIBase& dialog)
{
    const int32_t id = dialog.GetModuleID();
    return id >= 0 && id < DBUIModule::kRowCapacity ? GxGetDBUIModule().GetRow(id) : nullptr;
}

int32_t BaseHeight(const GxTaskUIBase& dialog)
{
    const DBUIModuleData* module = ModuleOf(dialog);
    return module && module->Height > 0 ? module->Height : dialog.GetHeight();
}

void SetButtonShown(GxTaskUIBase* button, bool shown)
{
    if (!button) return;
    if (shown) button->Show();
    else button->Hide();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction

SeqSystem::SeqSystem(GxTaskBase* parent) : GxSeqBase(u"SeqSystem", parent) { BuildWidgets(); }

SeqSystem::~SeqSystem() = default;

GxTaskBase* SeqSystem::Create(GxTaskBase* parent) { return new SeqSystem(parent); }

// In 64 bits, the result saturated: a widget's size may come from a save as well as the table.
int32_t SeqSystem::PairLeftX(int32_t dialogWidth, int32_t buttonWidth)
{
    return Saturate((int64_t{dialogWidth} - (2 * int64_t{buttonWidth} + kButtonGap)) / 2);
}

int32_t SeqSystem::LoneX(int32_t dialogWidth, int32_t buttonWidth)
{
    return Saturate((int64_t{dialogWidth} - buttonWidth) / 2);
}

int32_t SeqSystem::ButtonY(int32_t dialogHeight, int32_t buttonHeight)
{
    return Saturate(int64_t{dialogHeight} - kButtonBottom - buttonHeight);
}

void SeqSystem::BuildWidgets()
{
    enum class Place { PairLeft, PairRight, Lone };
    auto makeDialog = [this](const char16_t* name, float z, const char16_t* text) -> GxTaskUIBase* {
        const DBUIModuleData* module = GxFindUIModuleData(name);  // logs a missing module
        GxTaskUIBase* dialog = module ? CreateUIFromModule(this, *module, name, -1) : nullptr;
        if (!dialog) return nullptr;
        dialog->SetOrderZ(z);
        dialog->SetModalFlag(true);
        // A dialog's question parts its lines by a quarter of the size besides the pitch, so that
        // a question of several lines reads as lines, and breaks them as story text breaks.
        if (auto* question = dynamic_cast<GxUIDialogText*>(dialog)) {
            question->SetTextLineSpacing(question->GetTextFontSize() / kDialogLeadingDivisor);
            question->SetTextKinsoku(true);
        }
        dialog->SetText(text);
        dialog->CenterInParentX(0);
        dialog->CenterInParentY(kDialogOffsetY);
        dialog->LoadImages();
        return dialog;
    };
    auto makeButton = [this](GxTaskUIBase* dialog, const char16_t* moduleName, const char16_t* name, int32_t index,
                             float z, Place place, bool hidden) {
        if (!dialog) return;
        const DBUIModuleData* module = GxFindUIModuleData(moduleName);
        GxTaskUIBase* button = module ? CreateUIFromModule(dialog, *module, name, index) : nullptr;
        if (!button) return;
        button->SetOrderZ(z);
        const int32_t w = button->GetWidth();
        const int32_t left = PairLeftX(dialog->GetWidth(), w);
        const int32_t x = place == Place::PairLeft    ? left
                          : place == Place::PairRight ? Saturate(int64_t{left} + w + kButtonGap)
                                                      : LoneX(dialog->GetWidth(), w);
        button->SetPos(GxVector3(static_cast<float>(x),
                                 static_cast<float>(ButtonY(dialog->GetHeight(), button->GetHeight())), 0.0f));
        button->LoadImages();
        if (hidden) button->Hide();
    };

    GxTaskUIBase* shutdown = makeDialog(u"dlg_shutdown", 19000.0f, u"ゲームを終了しますか？");
    if (shutdown) shutdown->SetTopMostFlag(true);
    makeButton(shutdown, u"btn_yes", u"btn_dlgshutdown_yes", 0, 19001.0f, Place::PairLeft, false);
    makeButton(shutdown, u"btn_no", u"btn_dlgshutdown_no", 0, 19001.0f, Place::PairRight, false);
    FitQuestion(shutdown);
    if (shutdown) shutdown->Pause();

    GxTaskUIBase* user = makeDialog(u"dlg_user", 18000.0f, u"ユーザーダイアログ");
    makeButton(user, u"btn_yes", u"btn_dlguser_yes", 0, 18001.0f, Place::PairLeft, true);
    makeButton(user, u"btn_no", u"btn_dlguser_no", 0, 18001.0f, Place::PairRight, true);
    makeButton(user, u"btn_ok", u"btn_dlguser_ok", 0, 18001.0f, Place::PairLeft, true);
    makeButton(user, u"btn_cancel", u"btn_dlguser_cancel", 0, 18001.0f, Place::PairRight, true);
    makeButton(user, u"btn_ok", u"btn_dlguser_ok", 1, 18001.0f, Place::Lone, true);
    if (user) user->Pause();

    if (const DBUIModuleData* module = GxFindUIModuleData(u"tip_help")) {
        if (GxTaskUIBase* tip = CreateUIFromModule(this, *module, u"tip_help", -1)) {
            tip->SetOrderZ(17000.0f);
            tip->LoadImages();
            tip->Pause();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Dialogs

void SeqSystem::FitQuestion(GxTaskUIBase* dialog)
{
    auto* question = dynamic_cast<GxUIDialogText*>(dialog);
    if (!dialog || !question) return;
    const int32_t base = BaseHeight(*dialog);
    if (base <= 0) return;
    int32_t buttonHeight = 0;
    for (GxTaskBase* child = dialog->GetFirstChild(); child; child = child->GetNextSibling())
        if (const GxTaskUIBase* button = AsWidget(child)) buttonHeight = std::max(buttonHeight, button->GetHeight());
    const int64_t screen = dialog->GetParentHeight();
    const int64_t tallest = std::max<int64_t>(base, screen - 2 * int64_t{kDialogScreenMargin});
    // The question ends a quarter of its size above the buttons; a taller one makes the dialog
    // grow down by what it lacks, its picture with it, and the buttons go down with its bottom.
    // Taller than the screen has room for, the question is set smaller until it fits: the
    // settings allow sizes at which a few words fill the screen.
    const int32_t fontSize = question->GetTextFontSize();
    const DBUIModuleData* module = ModuleOf(*dialog);
    const int32_t baseWidth = module && module->ClientWidth > 0 ? module->ClientWidth : dialog->GetClientWidth();
    int32_t size = std::max(1, std::min(fontSize, baseWidth));
    int64_t height = base;
    for (;;) {
        // A closing mark may hang one cell past a line's end: the lines end that much inside
        // the panel's right edge where its margin is narrower than a cell.
        const int64_t hang = std::max<int64_t>(
            0, int64_t{dialog->GetClientLeft()} + baseWidth + size - dialog->GetWidth());
        const bool across = baseWidth - hang >= size;
        dialog->SetClientRect(dialog->GetClientLeft(), dialog->GetClientTop(),
                              Saturate(std::max<int64_t>(size, baseWidth - hang)), dialog->GetClientHeight());
        question->SetTextDrawnSize(size);
        question->SetTextLineSpacing(size / kDialogLeadingDivisor);
        const int64_t gap = size / kDialogLeadingDivisor;
        const int64_t room = int64_t{ButtonY(base, buttonHeight)} - gap - dialog->GetClientTop();
        height = int64_t{base} + std::max<int64_t>(0, question->GetTextHeight() - room);
        if (across && height <= tallest) break;
        if (size <= kDialogLeastSize) {
            GxPrintErrorLog(u"SeqSystem::FitQuestion/質問が画面に収まりません(%s)\n", dialog->GetTaskName().c_str());
            height = tallest;
            break;
        }
        size = std::max(kDialogLeastSize, size - std::max(1, size / 8));
    }
    dialog->SetHeight(Saturate(height));
    question->SetPictureStretchY(static_cast<float>(height) / static_cast<float>(base));
    for (GxTaskBase* child = dialog->GetFirstChild(); child; child = child->GetNextSibling()) {
        GxTaskUIBase* button = AsWidget(child);
        if (!button) continue;
        const GxVector3 at = button->GetPos();
        button->SetPos(GxVector3(at.x, static_cast<float>(ButtonY(dialog->GetHeight(), button->GetHeight())), at.z));
    }
    // It stands where its module puts it, moved up as far as its bottom would leave the screen.
    const int64_t placed = (screen - base) / 2 + kDialogOffsetY;
    const int64_t top = std::max<int64_t>(std::min<int64_t>(placed, screen - kDialogScreenMargin - height),
                                          std::min<int64_t>(placed, kDialogScreenMargin));
    const GxVector3 at = dialog->GetPos();
    dialog->SetPos(GxVector3(at.x, static_cast<float>(top), at.z));
}

void SeqSystem::OpenUserDialog(GxTaskBase* anyTask, const std::u16string& key, const std::u16string& text, int32_t kind)
{
    GxTaskUIBase* dialog = AsWidget(FindTask(anyTask, u"dlg_user"));
    // Without the dialog nothing could close it again: the count would lock the game.
    if (!dialog) {
        GxPrintErrorLog(u"SeqSystem::OpenUserDialog/ダイアログがありません(%s)\n", u"dlg_user");
        return;
    }
    SetUserDialogKey(key);
    ResetEventStates(dialog);
    ++g_SystemDialogCount;
    {
        dialog->SetModalPriority(kUserDialogPriority);
        dialog->SetText(text.c_str());
        FitQuestion(dialog);
        dialog->Resume();
        const bool okCancel = kind == kDialogOkCancel;
        const bool yesNo = kind == kDialogYesNo;
        SetButtonShown(FindButton(dialog, u"btn_dlguser_ok", 0), okCancel);
        SetButtonShown(FindButton(dialog, u"btn_dlguser_cancel", 0), okCancel);
        SetButtonShown(FindButton(dialog, u"btn_dlguser_yes", 0), yesNo);
        SetButtonShown(FindButton(dialog, u"btn_dlguser_no", 0), yesNo);
        SetButtonShown(FindButton(dialog, u"btn_dlguser_ok", 1), !okCancel && !yesNo);
    }
    CoverUserDialog(anyTask);
    GxPlaySystemSound(kSoundOpen);
}

void SeqSystem::CloseUserDialog(GxTaskBase* anyTask, bool playSound) { CloseDialog(anyTask, u"dlg_user", playSound); }

void SeqSystem::CloseShutdownDialog(GxTaskBase* anyTask, bool playSound)
{
    CloseDialog(anyTask, u"dlg_shutdown", playSound);
}

bool SeqSystem::OpenShutdownDialog(GxTaskBase* anyTask)
{
    // The player must see the question even when the message window was hidden.
    g_MainScreenFlags.windowHidden = false;
    // Asked now, by whatever asks: a question kept for the next screen is this one.
    if (auto* system = dynamic_cast<SeqSystem*>(FindTask(anyTask, u"SeqSystem"))) {
        system->m_ShutdownKey = u"EXITGAME";
        system->m_QuitKept = false;
    }
    GxTaskUIBase* dialog = AsWidget(FindTask(anyTask, u"dlg_shutdown"));
    if (!dialog) {
        GxPrintErrorLog(u"SeqSystem::OpenShutdownDialog/ダイアログがありません(%s)\n", u"dlg_shutdown");
        return false;
    }
    ResetEventStates(dialog);
    ++g_SystemDialogCount;
    dialog->SetModalPriority(g_SystemDialogCount);
    dialog->Resume();
    CoverUserDialog(anyTask);
    GxPlaySystemSound(kSoundOpen);
    return true;
}

void SeqSystem::AnswerShutdownYes(GxTaskBase* anyTask)
{
    if (auto* system = dynamic_cast<SeqSystem*>(FindTask(anyTask, u"SeqSystem"))) system->m_QuitAnswered = true;
}

void SeqSystem::KeepShutdownQuestion(GxTaskBase* anyTask)
{
    if (auto* system = dynamic_cast<SeqSystem*>(FindTask(anyTask, u"SeqSystem"))) system->m_QuitKept = true;
}

bool SeqSystem::CanShowDialogs() const
{
    // Between two screens (a change asked for and not yet carried out) the leaving screen closes
    // every dialog: one opened now would be gone before the player could answer it.
    const GxTaskManage* tm = GetManager();
    return tm && tm->IsSequenceEntered();
}

bool SeqSystem::IsUserDialogOpen(GxTaskBase* anyTask) { return IsOpen(anyTask, u"dlg_user"); }

bool SeqSystem::IsShutdownDialogOpen(GxTaskBase* anyTask) { return IsOpen(anyTask, u"dlg_shutdown"); }

void SeqSystem::ShowTipHelp(GxTaskBase* anyTask, const std::u16string& text, const GxVector3& pos)
{
    GxTaskUIBase* tip = AsWidget(FindTask(anyTask, u"tip_help"));
    // A dead tip is on its way out: resuming it would bring it back.
    if (!tip || tip->IsDead()) return;
    tip->Resume();
    tip->Show();
    tip->SetText(text.c_str());
    // The balloon places itself beside the pointer, kept on the screen; another widget under
    // that name just goes to the point.
    if (auto* balloon = dynamic_cast<GxTaskUITipHelpIs*>(tip)) balloon->ShowAt(pos);
    else tip->SetPos(pos);
}

void SeqSystem::InstallWidgetHooks() { GxSetUITipHelpHandler(&SeqSystem::ShowTipHelp); }

void SeqSystem::InstallDialogHooks()
{
    GxSystemDialogHooks hooks;
    hooks.closeShutdownDialog = &SeqSystem::CloseShutdownDialog;
    hooks.closeUserDialog = &SeqSystem::CloseUserDialog;
    hooks.openUserDialog = &SeqSystem::OpenUserDialog;
    hooks.keepShutdownQuestion = &SeqSystem::KeepShutdownQuestion;
    hooks.answerShutdownYes = &SeqSystem::AnswerShutdownYes;
    hooks.setLastDialogResult = [](int32_t result) {
        GxCoreServices* core = GxGetCore();
        if (core && core->GetUserData()) core->GetUserData()->m_LastDialogResult = result;
    };
    GxSetSystemDialogHooks(hooks);
}

// ---------------------------------------------------------------------------------------------
// Frame

int SeqSystem::Update(int32_t step, int64_t elapsed)
{
    (void)elapsed;
    if (step != 0) return 0;
    // The question no screen could show (or a screen change took away) is asked on the next one.
    if (m_QuitKept && CanShowDialogs()) {
        if (IsShutdownDialogOpen(this)) m_QuitKept = false;
        else OpenShutdownDialog(this);
    }
    const bool voice = GxIsVoicePlaying();
    g_GxBgmRestrainPercent = voice ? std::max(g_GxBgmRestrainPercent - kDuckStep, 0)
                                   : std::min(g_GxBgmRestrainPercent + kDuckStep, 100);
    GxUpdateBGMVolume();
    if (GxSound::IsStreamPlaying(kGxSoundChannelBGV)) {
        GxCoreServices* core = GxGetCore();
        const GxUserConfig* options = core ? core->GetUserConfig() : nullptr;
        GxSound::SetStreamVolume(kGxSoundChannelBGV, options ? options->GetBGVVolume(voice) : kSilent);
    }
    IncUpdateCount();
    return 0;
}

int SeqSystem::Render(int32_t step, int64_t elapsed)
{
    (void)step; (void)elapsed;
    RegisterRenderLayer(GxRenderLayer::Overlay, GxRenderOrder::Ascending, 0.0f, 0);
    return 0;
}

bool SeqSystem::ShouldDrawDebugOverlay(GxCoreServices* core)
{
    const GxSystemConfig* sc = core ? core->GetSystemConfig() : nullptr;
    if (!sc) return false;
    if (sc->m_DebugConsoleFlag) return true;
    if (GxGetErrorCount() == 0) return false;
    return !sc->m_SkipSlightError || (g_MoaEx && g_MoaEx->IsErrorStop());
}

int SeqSystem::Draw(int32_t param, int32_t layer)
{
    (void)param; (void)layer;
    GxSeqServices& s = GxGetSeqServices();
    s.BeginScene();
    s.SetDefaultRenderState();
    GxCoreServices* core = GxGetCore();
    if (ShouldDrawDebugOverlay(core)) GxDrawDebugOverlay(core, &GxGetDebugConsole(), 0.0f, 0.0f);
    s.EndScene();
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Window and keys

int SeqSystem::OnClose()
{
    // Without a quit dialog to ask, or answered yes, the window closes.
    if (!FindTask(this, u"dlg_shutdown") || m_QuitAnswered) return 0;
    // The question is up or about to show: it stands until it is answered. A player who clicks
    // the close again because nothing seemed to answer would otherwise lose what was played.
    if (IsShutdownDialogOpen(this) || m_QuitKept) return 1;
    // A close is never dropped: between two screens it waits for the next one.
    if (!CanShowDialogs()) {
        m_QuitKept = true;
        return 1;
    }
    return OpenShutdownDialog(this) ? 1 : 0;
}

int SeqSystem::OnKeyDown(GxWParam virtualKey, GxLParam lParam)
{
    (void)lParam;
    if (virtualKey == kKeyEscape) {
        if (g_MainScreenFlags.windowHidden) return 0;
        if (IsShutdownDialogOpen(this)) CloseShutdownDialog(this, true);
        else OpenShutdownDialog(this);
        return 1;
    }
    GxCoreServices* core = GxGetCore();
    GxSystemConfig* sc = core ? core->GetSystemConfig() : nullptr;
    if (!sc || !sc->m_DebugModeFlag) return 0;
    switch (virtualKey) {
    case kKeyF1: DumpVariables(core, false); break;
    case kKeyF2: DumpVariables(core, true); break;
    case kKeyF8: sc->m_DebugConsoleFlag = !sc->m_DebugConsoleFlag; break;
    case kKeyF11: OpenEditorAtScript(); break;
    default: break;
    }
    return 0;
}

bool SeqSystem::DumpVariables(GxCoreServices* core, bool externVariables)
{
    if (!core) return false;
    const std::u16string path = core->GetSaveFolder() + (externVariables ? u"vardump_extern.txt" : u"vardump.txt");
    GxTaskManage* tm = core->GetTaskManage();
    const std::u16string sequence = tm ? tm->GetCurrentSequenceName() : std::u16string();
    // The task manager keeps one parameter per sequence; the second is always 0.
    const int32_t param = tm ? tm->GetCurrentSequenceParam() : 0;
    const std::u16string head = GxFormatString(u"Sequence:%s(%d,%d):%s\n", sequence, param, 0, GxGetNowString());
    const bool written = GxMoaWriteDumpFile(path, [&](GxMoaDumpSink& out) {
        if (!out.Put(head)) return false;
        if (externVariables) return !g_MoaEx || GxMoaDumpProgram(*g_MoaEx, out, 0);
        return !g_MoaWorkerEx || g_MoaWorkerEx->Dump(out, 0);
    });
    if (!written) return false;
    if (externVariables) GxPrintDebugLog(u"%sに永続&広域変数をダンプしました\n", path);
    else GxPrintDebugLog(u"%sに通常変数をダンプしました\n", path);
    return true;
}

void SeqSystem::OpenEditorAtScript()
{
    if (!g_MoaWorkerEx || !g_MoaEx) return;
    const std::u16string script = g_MoaWorkerEx->GetScriptName(nullptr);
    if (script.empty()) return;
    GxCoreServices* core = GxGetCore();
    const GxSystemConfig* sc = core ? core->GetSystemConfig() : nullptr;
    if (!sc) return;
    const std::u16string path = GxGetFullPath(sc->m_AssetFolder[kGxFolderScripts] + script);
    int32_t line = std::max(g_MoaWorkerEx->GetSourceLine(nullptr), 1);
    if (g_MoaEx->IsErrorStop()) ++line;
    // A template is split before it is expanded, so a path with blanks stays one argument.
    if (sc->m_TextEditorCommand.empty()) GxOpenInTextEditor(path, line);
    else GxExecuteTextEditorCommand(sc->m_TextEditorCommand, path, line);
}

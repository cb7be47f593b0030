/*
 * Implements the screen base and the services it draws and posts through. GxGetSeqServices returns
 * the object set by GxSetSeqServices or, when none is set, a function-local default that forwards
 * to GxGraphics, the global render targets and the core's window services. The dialog hooks are
 * one process-wide copy set by GxSetSystemDialogHooks. A screen's update, render and draw hooks
 * start the main phase, register the background layer and clear the back buffer. The leave step,
 * the click handler and CloseSystemDialog share g_SystemDialogCount and the user-dialog key with
 * IsUIInputEnabled, which gates each widget's input on them.
 */
#include "screen/GxSeqBase.h"

#include <string_view>

#include "screen/DBUILayout.h"
#include "screen/DBUIModule.h"
#include "task/GxCoreServices.h"
#include "screen/GxMainScreenFlags.h"
#include "task/GxTaskActor.h"
#include "screen/GxUIFactory.h"
#include "task/GxTaskControl.h"
#include "task/GxRenderLayer.h"
#include "task/GxTaskManage.h"
#include "core/GxLog.h"
#include "graphics/GxGlobalRenderTarget.h"
#include "graphics/GxGraphics.h"
#include "platform/device/GxDeviceTypes.h"

// ---------------------------------------------------------------------------------------------
// Services

// Neither value is read from a file: the settings keep them at these defaults.
uint32_t GxSeqServices::GetBackgroundColor() { return 0xFF000000u; }
int32_t GxSeqServices::GetTransitTime() { return 400; }

bool GxSeqServices::Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil)
{
    return GxGraphics::Clear(flags, color, z, stencil, nullptr);
}

bool GxSeqServices::BeginScene() { return GxGraphics::BeginScene(); }
void GxSeqServices::SetDefaultRenderState() { GxGraphics::SetDefaultRenderState(); }
bool GxSeqServices::EndScene() { return GxGraphics::EndScene(); }

bool GxSeqServices::DrawGlobalRenderTexture(float x, float y, const GxFRect& source, uint32_t diffuse,
                                            uint32_t specular, int32_t blendMode)
{
    GxTexture* texture = &GxGetGlobalRenderTargets().renderTextures[0];
    // When the first render target has no device texture, nothing is drawn and false tells the
    // caller so.
    if (!texture->GetD3DTexture()) return false;
    // Scale (1, 1) and the default rotation, pivot and UV offset draw the texture unscaled with
    // its top-left corner at (x, y).
    GxGraphics::DrawTexture(texture, x, y, source, GxVector2(1.0f, 1.0f), GxVector3(), GxVector2(), GxVector2(),
                            diffuse, specular, blendMode);
    return true;
}

bool GxSeqServices::RenderSceneToGlobalTexture() { return ::RenderSceneToGlobalTexture(); }

void GxSeqServices::PostMainWindowMessage(uint32_t message, GxWParam wParam, GxLParam lParam)
{
    GxCoreServices* core = GxGetCore();
    // Returns silently when there is no core, its window is not created yet or it offers no window
    // services, so a message posted before start-up is dropped.
    if (!core || !core->IsWindowCreated() || !core->GetWindowServices()) return;
    core->GetWindowServices()->PostMessage(core->GetMainWindow(), message, wParam, lParam);
}

void GxSeqServices::SetLastDialogResult(int32_t result)
{
    // Without the hook the result is dropped.
    if (auto set = GxGetSystemDialogHooks().setLastDialogResult) set(result);
}

// Lowered in this file only while above 0, so these paths never take it below 0.
int32_t g_SystemDialogCount = 0;

namespace {

constinit GxSystemDialogHooks g_DialogHooks{};

// A function-local static exists from its first use, whatever the order of static initialisation.
std::u16string& UserDialogKey()
{
    static std::u16string key;
    return key;
}

GxSeqServices& DefaultServices()
{
    static GxSeqServices services;
    return services;
}

GxSeqServices* g_SeqServices = nullptr;

}  // namespace

void GxSetSeqServices(GxSeqServices* services) { g_SeqServices = services; }

// Falls back to the default object whenever none is installed, so callers never receive a null
// reference.
GxSeqServices& GxGetSeqServices() { return g_SeqServices ? *g_SeqServices : DefaultServices(); }

void GxSetSystemDialogHooks(const GxSystemDialogHooks& hooks) { g_DialogHooks = hooks; }

const GxSystemDialogHooks& GxGetSystemDialogHooks() { return g_DialogHooks; }

// ---------------------------------------------------------------------------------------------
// Screen base

GxSeqBase::GxSeqBase(const char16_t* taskName, GxTaskBase* parent) : GxTaskFolder(taskName, nullptr, 0, parent)
{
    // Asks for the pre-main update, in which UpdatePreMain starts the main phase. The Sequence
    // kind is what ScreenOf looks for.
    AddUpdateFlags(GxTaskUpdateFlag::LastSibling | GxTaskUpdateFlag::PreMain);
    AddKindFlags(GxTaskKind::Sequence);
}

GxSeqBase::~GxSeqBase() = default;

const std::u16string& GxSeqBase::GetUserDialogKey() { return UserDialogKey(); }

void GxSeqBase::SetUserDialogKey(const std::u16string& key) { UserDialogKey() = key; }

void GxSeqBase::StartMain()
{
    // A screen with no manager does nothing.
    if (!m_Manager) return;
    // UpdatePreMain calls this on each pre-main step, so a call before the sequence is entered
    // only logs and a later call succeeds.
    if (m_Manager->IsSequenceEntered()) {
        m_Manager->SetMainStarted(true);
    } else {
        GxPrintErrorLog(u"GxTaskManage::StartMain/シーケンスの準備ができていません\n");
    }
}

int GxSeqBase::UpdatePreMain(int32_t step, int64_t elapsed)
{
    (void)step; (void)elapsed;
    StartMain();
    return 0;
}

int GxSeqBase::Render(int32_t step, int64_t elapsed)
{
    (void)step; (void)elapsed;
    // The last argument comes back to Draw as param. The base ignores it, while transit screens
    // read 0 as the clear.
    RegisterRenderLayer(GxRenderLayer::Background, GxRenderOrder::Default, 0.0f, 0);
    return 0;
}

void GxSeqBase::ClearScreen()
{
    GxSeqServices& s = GxGetSeqServices();
    // Depth 1.0 and stencil 0 reset depth and stencil as well as the colour at the start of each
    // frame.
    s.Clear(GXCLEAR_TARGET | GXCLEAR_ZBUFFER | GXCLEAR_STENCIL, s.GetBackgroundColor(), 1.0f, 0);
}

int GxSeqBase::Draw(int32_t param, int32_t layer)
{
    (void)param; (void)layer;
    ClearScreen();
    return 0;
}

void GxSeqBase::OnSequenceLeave()
{
    // Events are dropped first so none reaches this screen once it is left, even when there is no
    // manager.
    ClearUIEvents();
    if (!m_Manager) return;
    // The system screen's widgets: a tip or a dialog left open must not stay over the next screen.
    if (GxTaskBase* tip = m_Manager->FindTaskByName(u"tip_help")) tip->Pause();
    for (const char16_t* name : {u"dlg_shutdown", u"dlg_user"}) {
        GxTaskBase* dialog = m_Manager->FindTaskByName(name);
        // Only an open dialog is paused and counted down. An already paused one leaves the count
        // alone, so a dialog is not counted twice.
        if (dialog && dialog->IsActive()) {
            dialog->Pause();
            if (g_SystemDialogCount > 0) --g_SystemDialogCount;
            // The player asked to quit and has not answered: the next screen asks again.
            const auto keep = g_DialogHooks.keepShutdownQuestion;
            // name is a pointer, so it is compared as a string view. Only the quit dialog's
            // question is handed on.
            if (keep && name == std::u16string_view(u"dlg_shutdown")) keep(this);
        }
    }
}

void GxSeqBase::CloseSystemDialog(void (*close)(GxTaskBase* anyTask, bool playSound), const char16_t* name)
{
    // The hook does the whole close, the count included. The fallback below pauses the dialog and
    // lowers the count itself, with no sound.
    if (close) {
        close(this, true);
        return;
    }
    // With no manager or no task of that name nothing is paused, but the count is still lowered.
    if (GxTaskBase* dialog = m_Manager ? m_Manager->FindTaskByName(name) : nullptr) dialog->Pause();
    if (g_SystemDialogCount > 0) --g_SystemDialogCount;
}

int GxSeqBase::OnUIEventLeftDown(GxTaskUIBase* sender, GxUIEventParam* param)
{
    (void)param;
    GxTaskActor* task = sender;
    // A sender without a parent cannot be a dialog button, so it is left to the derived screen.
    if (!task || !task->GetParent()) return 0;
    const std::u16string& parentName = task->GetParent()->GetTaskName();
    const std::u16string& name = task->GetTaskLocalName();
    const GxSystemDialogHooks& hooks = GxGetSystemDialogHooks();

    // Returning 1 tells the derived screen the click is taken. Returning 0 lets it handle its own
    // widgets.
    if (parentName == u"dlg_shutdown") {
        if (name == u"btn_dlgshutdown_yes") {
            if (hooks.answerShutdownYes) hooks.answerShutdownYes(this);
            // The close message is posted after the hook has run.
            GxGetSeqServices().PostMainWindowMessage(GxWindowMessage::Close, 0, 0);
            return 1;
        }
        if (name == u"btn_dlgshutdown_no") {
            CloseSystemDialog(hooks.closeShutdownDialog, u"dlg_shutdown");
            return 1;
        }
    }
    // A notice reacts to its OK alone. Any other widget of it returns 0 here.
    if (parentName == u"dlg_user" && GetUserDialogKey() == kNoticeKey) {
        if (name != u"btn_dlguser_ok") return 0;
        CloseSystemDialog(hooks.closeUserDialog, u"dlg_user");
        return 1;
    }
    // For script dialogs, yes or ok stores 1 and no or cancel stores 0 as the last dialog result
    // before the dialog closes. Other widgets return 0.
    if (parentName == u"dlg_user" && GetUserDialogKey() == u"USERDIALOG") {
        if (name == u"btn_dlguser_yes" || name == u"btn_dlguser_ok") {
            GxGetSeqServices().SetLastDialogResult(1);
        } else if (name == u"btn_dlguser_no" || name == u"btn_dlguser_cancel") {
            GxGetSeqServices().SetLastDialogResult(0);
        } else {
            return 0;
        }
        CloseSystemDialog(hooks.closeUserDialog, u"dlg_user");
        return 1;
    }
    // Clicks on a user dialog opened under another key, and on any other widget, are left to the
    // derived screen.
    return 0;
}

bool GxSeqBase::IsUIVisible(GxTaskUIBase* widget)
{
    return widget && widget->IsVisibleAll();
}

// Each test holds only while its counter is exactly 0. A negative counter also counts as locked.
bool GxSeqBase::IsUnlocked1() { return g_MainScreenFlags.lockCount[0] == 0; }
bool GxSeqBase::IsUnlocked2() { return g_MainScreenFlags.lockCount[1] == 0; }
bool GxSeqBase::IsUnlocked3() { return g_MainScreenFlags.lockCount[2] == 0; }

namespace {

// The screen a task is part of: its nearest ancestor (itself included) that is a screen.
GxTaskBase* ScreenOf(GxTaskBase* task)
{
    // Walks up the parent chain, starting with the task itself.
    for (; task; task = task->GetParent())
        if (task->IsKindOf(GxTaskKind::Sequence)) return task;
    return nullptr;
}

}  // namespace

bool GxSeqBase::IsSystemDialogWidget(const GxTaskBase* widget)
{
    // Matches the widget itself or any of its ancestors by name, so a button nested at any depth
    // inside either dialog counts.
    for (const GxTaskBase* t = widget; t; t = t->GetParent())
        if (t->GetTaskName() == u"dlg_shutdown" || t->GetTaskName() == u"dlg_user") return true;
    return false;
}

bool GxSeqBase::IsUIInputEnabled(GxTaskUIBase* widget)
{
    if (!widget) return false;
    if (!IsUIVisible(widget)) return false;
    if (!widget->IsEnabledAll()) return false;
    // A widget that is still moving or fading takes no input.
    if (!widget->IsActionFinished()) return false;
    // Example: with two dialogs open, a widget of modal priority 1 is refused, while one of
    // priority 2 or more goes on to the checks below.
    if (g_SystemDialogCount > 0 && widget->GetModalPriorityAll() < g_SystemDialogCount) return false;
    if (!m_Manager) return false;
    // A system dialog (a widget of the persistent system screen) over this screen answers from the
    // frame it is drawn; this screen's own widgets wait for its main phase (the end of its fade-in)
    // and take nothing while a change of screen is pending.
    if (g_SystemDialogCount > 0 && ScreenOf(widget) != this) return true;
    return m_Manager->IsMainStarted() && !m_Manager->IsChangeSequencePending();
}

GxTaskUIBase* GxSeqBase::CreateUIFromModule(GxTaskBase* parent, const DBUIModuleData& module, const char16_t* name,
                                            int32_t index)
{
    if (!parent) {
        GxPrintErrorLog(u"GxSeqBase::CreateUIFromModule/親タスクがありません(%s)\n", name ? name : u"");
        return nullptr;
    }
    // With index -1, name is the TaskName and there is no local name. Otherwise name is the local
    // name with that index, and the TaskName is null.
    GxTaskUIBase* widget = index == -1 ? GxTaskControl::CreateUIWidget(module.UIType, parent, name, nullptr, 0)
                                       : GxTaskControl::CreateUIWidget(module.UIType, parent, nullptr, name, index);
    // No module row is applied when the type has no widget class.
    if (widget) widget->ApplyModule(module);
    return widget;
}

GxTaskUIBase* GxSeqBase::CreateUIFromModuleName(GxTaskBase* parent, const DBUILayoutData& layout, const char16_t* name,
                                                int32_t index)
{
    // The module is looked up first, so an unknown module name returns null before the parent is
    // checked.
    const DBUIModuleData* module = GxFindUIModuleData(layout.ModuleName);
    if (!module) return nullptr;
    if (!parent) {
        GxPrintErrorLog(u"GxSeqBase::CreateUIFromModuleName/親タスクがありません(%s)\n", name ? name : u"");
        return nullptr;
    }
    GxTaskUIBase* widget = index == -1 ? GxTaskControl::CreateUIWidget(module->UIType, parent, name, nullptr, 0)
                                       : GxTaskControl::CreateUIWidget(module->UIType, parent, nullptr, name, index);
    if (!widget) return nullptr;
    widget->ApplyLayout(layout);
    widget->ApplyModule(*module);
    return widget;
}

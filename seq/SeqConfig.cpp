/*
 * Runs the settings screen: four pages (system, sound, voice, game) plus a shared UI folder with
 * the tabs and buttons, each folder filled from the layout table. SelectTabPage shows the page
 * whose tab is on. Entering selects the page, holds the config image set and reads the user config
 * into the controls. Leaving stores the general options and both volume groups, requests an
 * options write, and releases what entering held. Clicks switch tabs or the window mode, open
 * yes/no dialogs for returning to the title or resetting the settings, close through the system
 * screen, or go back to the previous screen.
 */
#include "seq/SeqConfig.h"

#include "task/GxCoreServices.h"
#include "screen/GxUIFactory.h"
#include "task/GxTaskControl.h"
#include "task/GxTaskManage.h"
#include "core/GxLog.h"
#include "game/GxGameFunctions.h"
#include "game/GxGameStartup.h"
#include "game/GxKeptData.h"
#include "game/GxSystemConfig.h"
#include "game/GxUserConfig.h"
#include "layer/GxNcFactory.h"
#include "layer/GxTaskLayer.h"
#include "seq/SeqSystem.h"
#include "ui/GxTaskUIBase.h"
#include "seq/SeqScreenCommon.h"

namespace {

constexpr const char16_t* kImageSetName = u"ui_config.gis";
// These three tables are indexed by page number, so their entries must stay in the same order.
constexpr const char16_t* kPageFolders[SeqConfig::kPageCount] = {
    u"$UI_SYSTEM:SeqConfig", u"$UI_SOUND:SeqConfig", u"$UI_VOICE:SeqConfig", u"$UI_GAME:SeqConfig"};
constexpr const char16_t* kTabButtons[SeqConfig::kPageCount] = {
    u"btn_tabconf_system", u"btn_tabconf_sound", u"btn_tabconf_voice", u"btn_tabconf_game"};
constexpr const char16_t* kBackgrounds[SeqConfig::kPageCount] = {
    u"bg_config_system.png", u"bg_config_sound.png", u"bg_config_voice.png", u"bg_config_game.png"};

// The dialog keys tell which open dialog a yes/no answer belongs to.
constexpr const char16_t* kKeyReturnTitle = u"RETURNTITLE";
constexpr const char16_t* kKeyInitConfig = u"INITCONF";

std::u16string PictureFolder() { return SeqSystemConfig().m_AssetFolder[kGxFolderCgUi]; }

GxUserConfig* Options()
{
    GxCoreServices* core = GxGetCore();
    return core ? core->GetUserConfig() : nullptr;
}

}  // namespace

SeqConfig::SeqConfig(GxTaskBase* parent) : GxSeqTransitBase(u"SeqConfig", parent)
{
    SetUIEventEnabled(true);
    auto* root = new GxTaskFolder(u"$ROOT:SeqConfig", nullptr, 0, this);
    m_UI = new GxTaskFolder(u"$UI:SeqConfig", nullptr, 0, root);
    // Every folder exists before CreateUIFromDBUILayout is called with its name below.
    for (int32_t p = 0; p < kPageCount; ++p) m_Pages[p] = new GxTaskFolder(kPageFolders[p], nullptr, 0, root);
    m_Background = new GxTaskLayer(u"$BGLAYER:SeqConfig", nullptr, 0, root);
    m_Background->SetOrderZ(-10.0f);
    GxTaskControl::CreateUIFromDBUILayout(this, u"$UI:SeqConfig");
    for (const char16_t* folder : kPageFolders) GxTaskControl::CreateUIFromDBUILayout(this, folder);
}

SeqConfig::~SeqConfig() = default;

GxTaskBase* SeqConfig::Create(GxTaskBase* parent) { return new SeqConfig(parent); }

GxTaskFolder* SeqConfig::GetPage(int32_t page) const
{
    // A page outside 0..kPageCount−1 gives nullptr.
    return page >= 0 && page < kPageCount ? m_Pages[page] : nullptr;
}

GxTaskUIBase* SeqConfig::TabButton(int32_t page) const
{
    // The page must be within 0..kPageCount−1, since it indexes kTabButtons directly. A task that
    // is not UI gives nullptr.
    GxTaskBase* task = m_UI->GetTaskLocal(kTabButtons[page], 0);
    return task && task->IsKindOf(GxTaskKind::UI) ? dynamic_cast<GxTaskUIBase*>(task) : nullptr;
}

bool SeqConfig::IsTabOn(int32_t page) const
{
    const GxTaskUIBase* tab = TabButton(page);
    // A missing tab counts as off.
    return tab && tab->GetValueBool();
}

void SeqConfig::SelectTabPage()
{
    int32_t selected = -1;
    // The loop stops at the first tab that is on, so the lowest-numbered page wins.
    for (int32_t p = 0; p < kPageCount && selected < 0; ++p) {
        if (IsTabOn(p)) selected = p;
    }
    // If no tab is on, the page, background and folder states stay as they were.
    if (selected < 0) return;
    m_SelectedPage = selected;
    m_Background->LoadImage(PictureFolder() + kBackgrounds[selected], 0);
    for (int32_t p = 0; p < kPageCount; ++p) {
        // Only the selected page's folder is resumed; every other page is paused.
        if (p == selected) m_Pages[p]->Resume();
        else m_Pages[p]->Pause();
    }
}

void SeqConfig::OnSequenceEnter()
{
    SelectTabPage();
    m_ImageSetHeld = GxNcImageSetPool::Add(GxUIImageSetFolder() + kImageSetName);
    // The user config is read after the page is selected.
    ReadUserConfig();
}

void SeqConfig::OnSequenceLeave()
{
    GxSeqTransitBase::OnSequenceLeave();
    // All three stores run before the write request, so the write sees the final values.
    StoreGeneralOptions();
    StoreSoundVolumes();
    StoreVoiceVolumes();
    // Written at the frame's end when anything changed, so a crash does not lose it.
    GxGetKeptDataWriter().RequestOptionsWrite(GxGetCore());
    m_Background->Clear();
    if (m_ImageSetHeld) GxNcImageSetPool::Release(GxUIImageSetFolder() + kImageSetName);
    m_ImageSetHeld = false;
}

int SeqConfig::OnChangeScreenMode(int32_t fromMode, int32_t toMode)
{
    (void)fromMode; (void)toMode;
    // A mode change made elsewhere still updates the mode buttons.
    ShowScreenMode();
    return 0;
}

int SeqConfig::OnMouseRightDown(const GxMousePoint& pt, uint32_t keyState, bool doubleClick)
{
    (void)pt; (void)keyState; (void)doubleClick;
    GxTaskBase* task = m_UI->GetTaskLocal(u"btn_back", 0);
    // A right click acts as a press of the back button. If that button is missing, nullptr is
    // passed on.
    SeqPressButton(this, task && task->IsKindOf(GxTaskKind::UI) ? dynamic_cast<GxTaskUIBase*>(task) : nullptr);
    return 0;
}

bool SeqConfig::ChangeMode(int32_t userMode)
{
    GxUserConfig* options = Options();
    const auto change = GxGetGameStartupServices().changeScreenMode;
    // A userMode of 1 asks for full screen, and anything else for a window. This needs both the
    // user config and the startup callback, and m_ScreenMode changes only when the switch
    // succeeds.
    const bool changed = options && change && change(userMode == 1 ? kModeFullScreen : kModeWindow);
    if (changed) options->m_ScreenMode = userMode;
    // A refused change must not leave the buttons showing a mode the window does not have.
    ShowScreenMode();
    return changed;
}

void SeqConfig::StoreSelectedVolumes()
{
    // Only the volumes of a page whose tab is on are stored.
    if (IsTabOn(kPageSound)) StoreSoundVolumes();
    if (IsTabOn(kPageVoice)) StoreVoiceVolumes();
}

int SeqConfig::OnUIEventLeftDown(GxTaskUIBase* sender, GxUIEventParam* param)
{
    if (GxSeqTransitBase::OnUIEventLeftDown(sender, param) != 0) return 0;
    if (!sender) return 0;
    if (sender->IsKindOf(GxTaskKind::Button)) GxPlaySystemSound(0);

    for (int32_t p = 0; p < kPageCount; ++p) {
        if (SeqNameIs(sender, kTabButtons[p])) {
            // SelectTabPage reads the tab states again rather than using p, so the page shown
            // follows the radio state.
            SelectTabPage();
            return 1;
        }
    }
    const GxUserConfig* options = Options();
    const int32_t mode = options ? options->m_ScreenMode : 0;
    // The window button acts only in full-screen mode (1), and the full-screen button only in
    // window mode (0). A refused change falls through to the checks below.
    if (SeqNameIs(sender, u"btn_window") && mode == 1) {
        if (ChangeMode(0)) return 1;
    } else if (SeqNameIs(sender, u"btn_fullscreen") && mode == 0) {
        if (ChangeMode(1)) return 1;
    }

    // Opening the dialog does not return, so the same click then reaches the key check below. It
    // matches neither the yes nor the no button there.
    if (SeqNameIs(sender, u"btn_title") && !SeqSystem::IsUserDialogOpen(this)) {
        SeqSystem::OpenUserDialog(this, kKeyReturnTitle, u"タイトル画面に戻りますか？", SeqSystem::kDialogYesNo);
    }
    if (SeqSystem::GetUserDialogKey() == kKeyReturnTitle) {
        // On yes, the dialog is closed before the change to the title.
        if (SeqNameIs(sender, u"btn_dlguser_yes")) {
            SeqSystem::CloseUserDialog(this, true);
            if (GxTaskManage* tm = GetManager()) tm->ChangeSequenceByName(u"SeqTitle", 0);
            return 1;
        }
        if (SeqNameIs(sender, u"btn_dlguser_no")) SeqSystem::CloseUserDialog(this, true);
    }
    // The init button reports handled whether or not a dialog was already open.
    if (SeqNameIs(sender, u"btn_init")) {
        if (!SeqSystem::IsUserDialogOpen(this)) {
            SeqSystem::OpenUserDialog(this, kKeyInitConfig, u"設定を初期化しますか？", SeqSystem::kDialogYesNo);
        }
        return 1;
    }
    if (SeqSystem::GetUserDialogKey() == kKeyInitConfig) {
        if (SeqNameIs(sender, u"btn_dlguser_yes")) {
            SeqSystem::CloseUserDialog(this, true);
            // The settings are reset only after the user confirms.
            ResetUserConfig();
        } else if (SeqNameIs(sender, u"btn_dlguser_no")) {
            SeqSystem::CloseUserDialog(this, true);
        }
    }
    if (SeqNameIs(sender, u"btn_exit")) {
        GxTaskManage* tm = GetManager();
        GxTaskBase* system = tm ? tm->FindTaskByName(u"SeqSystem") : nullptr;
        // The system screen task is asked to close. If it cannot be found, an error is logged.
        if (system) system->OnClose();
        else GxPrintErrorLog(u"SeqConfig::OnUIEventLeftDown/システム画面がありません\n");
        return 1;
    }
    if (SeqNameIs(sender, u"btn_back")) {
        GxTaskManage* tm = GetManager();
        GxTaskBase* previous = tm ? tm->GetPreviousSequence() : nullptr;
        // The previous screen is entered again by its task name; the UI events are cleared either
        // way.
        if (previous) tm->ChangeSequenceByNameStr(previous->GetTaskName());
        ClearUIEvents();
        return 1;
    }
    // Any other click, including dialog answers and other controls, stores the volumes of the page
    // shown and returns 0.
    StoreSelectedVolumes();
    return 0;
}

int SeqConfig::OnUIEventValueChange(GxTaskUIBase* sender, GxUIEventParam* param)
{
    (void)sender; (void)param;
    // Every value change, such as a slider move, stores the shown page's volumes at once.
    StoreSelectedVolumes();
    return 0;
}

// The persistent system screen: updated, drawn and offered input before the current screen in
// every frame. It owns the quit dialog "dlg_shutdown", the script's user dialog "dlg_user", the
// tool tip "tip_help", the lowering of the music while a voice speaks, the debug overlay and the
// developer keys (variable dumps, console switch, the current script in a text editor).
//
// The static operations take any task of the tree (to reach the task manager); they work on the
// widgets by name, so they also serve a tree whose system screen is a plain screen (tests).
#pragma once

#include <cstdint>
#include <string>

#include "screen/GxSeqBase.h"
#include "core/GxMath.h"

class GxCoreServices;
class GxTaskBase;
class GxTaskUIBase;

class SeqSystem : public GxSeqBase
{
public:
    // Dialog kinds of OpenUserDialog: 2 OK and Cancel, 3 Yes and No, any other OK alone.
    static constexpr int32_t kDialogOkCancel = 2;
    static constexpr int32_t kDialogYesNo = 3;
    static constexpr int32_t kUserDialogPriority = 0xFFFFFF;
    // The button pair's gap and the buttons' distance from the dialog's bottom edge.
    static constexpr int32_t kButtonGap = 32;
    static constexpr int32_t kButtonBottom = 40;
    // A dialog's lines lie apart by the pitch of one size and this part of the size besides.
    static constexpr int32_t kDialogLeadingDivisor = 4;
    // A dialog stands this far above the screen's middle, and keeps this far from its edges
    // when its question grows it; a question is set no smaller than the least size.
    static constexpr int32_t kDialogOffsetY = -120;
    static constexpr int32_t kDialogScreenMargin = 16;
    static constexpr int32_t kDialogLeastSize = 8;

    explicit SeqSystem(GxTaskBase* parent);
    ~SeqSystem() override;

    // The program's constructor of the screen list.
    static GxTaskBase* Create(GxTaskBase* parent);

    // Voice ducking of the music and the ambience volume, on the first update step of a frame.
    int Update(int32_t step, int64_t elapsed) override;
    // Render layer 9, so the screen draws over every other one.
    int Render(int32_t step, int64_t elapsed) override;
    // The debug overlay when ShouldDrawDebugOverlay holds.
    int Draw(int32_t param, int32_t layer) override;
    // A close request opens the quit dialog and the window stays; one that comes between two
    // screens is kept, and the dialog opens on the next screen (so does one that a screen change
    // closed before it was answered). A close while the question is open or kept changes nothing:
    // only its answer yes (whose own close this lets through) or SIGTERM ends the program.
    int OnClose() override;
    // Esc toggles the quit dialog (the only key consumed); F1, F2, F8 and F11 are developer keys
    // that need DebugModeFlag.
    int OnKeyDown(GxWParam virtualKey, GxLParam lParam) override;

    // Opens dlg_user with the text and the kind's buttons, remembering the key the answer is
    // read under. Nothing but a log line when the tree has no user dialog.
    static void OpenUserDialog(GxTaskBase* anyTask, const std::u16string& key, const std::u16string& text, int32_t kind);
    // Pause (close) the task named "dlg_user" / "dlg_shutdown", play the close sound when asked,
    // and lower the open-dialog count when it is above 0.
    static void CloseUserDialog(GxTaskBase* anyTask, bool playSound);
    static void CloseShutdownDialog(GxTaskBase* anyTask, bool playSound);
    // Opens the quit dialog above every dialog already open; a hidden message window comes back.
    // False (logged) when the tree has no quit dialog. While it is open the user dialog is
    // hidden (the quit dialog's panel would show it through) and comes back when it closes.
    static bool OpenShutdownDialog(GxTaskBase* anyTask);
    // The quit dialog was closed by a screen change before it was answered: it opens again on
    // the next screen (the screen base's leave step calls it through the dialog hooks).
    static void KeepShutdownQuestion(GxTaskBase* anyTask);
    // The quit dialog's yes: the close it posts is let through.
    static void AnswerShutdownYes(GxTaskBase* anyTask);
    static bool IsUserDialogOpen(GxTaskBase* anyTask);
    static bool IsShutdownDialogOpen(GxTaskBase* anyTask);

    // Resumes and shows the widget named "tip_help" (found through the task manager of any
    // task), sets its text and places it beside pos (ShowAt); nothing when there is none or it
    // is dead.
    static void ShowTipHelp(GxTaskBase* anyTask, const std::u16string& text, const GxVector3& pos);
    // Installs the system screen's services that the widgets call (the tip help).
    static void InstallWidgetHooks();
    // Installs the dialogs' hooks that the screen base and the script commands call
    // (GxSystemDialogHooks); the answer of the script's dialog goes to the core's game state.
    static void InstallDialogHooks();

    // The left x of a centred pair of buttons of width w in a dialog of width W (the right one
    // stands at left + w + gap), a lone button's x, and the buttons' y.
    static int32_t PairLeftX(int32_t dialogWidth, int32_t buttonWidth);
    static int32_t LoneX(int32_t dialogWidth, int32_t buttonWidth);
    static int32_t ButtonY(int32_t dialogHeight, int32_t buttonHeight);
    // Fits the dialog to its question, so that the whole question and the buttons show: it keeps
    // its module's height and place while the question's lines end above the buttons; a taller
    // question grows it down (its picture too, the buttons down with its bottom), up as far as
    // its bottom would pass the screen's; one taller than the screen is set smaller until it fits
    // (logged when even the least size does not). Its lines end a cell inside the panel where the
    // panel's right margin is narrower, so that a hanging closing mark stays on it.
    static void FitQuestion(GxTaskUIBase* dialog);

    // The overlay shows when the console is switched on, or when errors were logged and either
    // slight errors are not skipped or the script stopped on an error.
    static bool ShouldDrawDebugOverlay(GxCoreServices* core);
    // The variable dumps of F1 (worker variables, "vardump.txt") and F2 (permanent and global
    // variables, "vardump_extern.txt") into the save folder; false when nothing was written.
    static bool DumpVariables(GxCoreServices* core, bool externVariables);

    const std::u16string& GetShutdownKey() const { return m_ShutdownKey; }
    // A quit question waits for a screen to show it.
    bool IsQuitQuestionKept() const { return m_QuitKept; }

private:
    void BuildWidgets();
    void OpenEditorAtScript();
    // Whether a screen is entered that a dialog opened now would stay over.
    bool CanShowDialogs() const;

    std::u16string m_ShutdownKey;
    bool m_QuitKept = false;
    bool m_QuitAnswered = false;
};

/*
 * Maps UI module types to widget classes and builds a screen's widgets from the layout table.
 * CreateUIWidget searches the constant table kClasses for the type and calls that entry's
 * constructor thunk. CreateUIFromDBUILayout finds the folder by name through the screen's manager.
 * For each matching layout row it calls the screen's virtual CreateUIFromModuleName, which in turn
 * reaches CreateUIWidget.
 */
#include "screen/GxUIFactory.h"

#include "core/GxLog.h"
#include "screen/DBUILayout.h"
#include "screen/GxSeqBase.h"
#include "task/GxTaskManage.h"
#include "ui/GxTaskUINull.h"
#include "ui/GxTaskUIWidgets.h"

namespace {

template <class Widget>
GxTaskUIBase* Make(GxTaskBase* parent, const char16_t* taskName, const char16_t* localName, int32_t localIndex)
{
    // Each widget class gets one instance of this template, so kClasses can hold plain function
    // pointers. The new widget is returned and this file keeps no pointer to it.
    return new Widget(parent, taskName, localName, localIndex);
}

struct WidgetClass
{
    int32_t uiType;
    GxTaskUIBase* (*create)(GxTaskBase* parent, const char16_t* taskName, const char16_t* localName,
                            int32_t localIndex);
};

using T = GxUIModuleType;

constexpr WidgetClass kClasses[] = {
    {T::Null, &Make<GxTaskUINull>},
    {T::PanelFx, &Make<GxTaskUIPanelFx>},
    {T::MessageWindowFx, &Make<GxTaskUIMessageWindowFx>},
    {T::TextWindowFx, &Make<GxTaskUITextWindowFx>},
    {T::TextPanelFx, &Make<GxTaskUITextPanelFx>},
    {T::PanelIs, &Make<GxTaskUIPanelIs>},
    {T::AnimePanelIs, &Make<GxTaskUIAnimePanelIs>},
    {T::TextPanelIs, &Make<GxTaskUITextPanelIs>},
    {T::ButtonIs, &Make<GxTaskUIButtonIs>},
    {T::ToggleButtonIs, &Make<GxTaskUIToggleButtonIs>},
    {T::RadioButtonIs, &Make<GxTaskUIRadioButtonIs>},
    {T::TextButtonIs, &Make<GxTaskUITextButtonIs>},
    {T::HSliderIs, &Make<GxTaskUIHSliderIs>},
    {T::VSliderIs, &Make<GxTaskUIVSliderIs>},
    {T::MenuIs, &Make<GxTaskUIMenuIs>},
    {T::HBarIs, &Make<GxTaskUIHBarIs>},
    {T::TipHelpIs, &Make<GxTaskUITipHelpIs>},
    {T::ListBoxFx, &Make<GxTaskUIListBoxFx>},
    {T::TextLogFx, &Make<GxTaskUITextLogFx>},
};

}  // namespace

namespace GxTaskControl {

GxTaskUIBase* CreateUIWidget(int32_t uiType, GxTaskBase* parent, const char16_t* taskName,
                             const char16_t* localName, int32_t localIndex)
{
    // Linear search in which the first entry with the type wins. A type not listed returns null
    // and builds nothing.
    for (const WidgetClass& c : kClasses) {
        if (c.uiType == uiType) return c.create(parent, taskName, localName, localIndex);
    }
    return nullptr;
}

void CreateUIFromDBUILayout(GxSeqBase* screen, const std::u16string& folderTaskName)
{
    GxTaskBase* folder = nullptr;
    // Without a screen or a manager the folder stays null, and the log-and-return path below is
    // taken before screen is used.
    if (screen && screen->GetManager()) folder = screen->GetManager()->FindTaskByNameStr(folderTaskName);
    if (!folder) {
        GxPrintErrorLog(u"GxTaskControl::CreateUIFromDBUILayout タスクフォルダが見つかりません[%s]\n", folderTaskName);
        return;
    }
    const DBUILayout& table = GxGetDBUILayout();
    // Rows are visited by index from 0 up to the capacity, so widgets are built in table order.
    for (int32_t i = 0; i < table.GetRowCapacity(); ++i) {
        const DBUILayoutData& row = *table.GetRow(i);
        // Rows with Create 0, and rows of other folders, are skipped. Matching is by the folder's
        // full TaskName.
        if (row.Create == 0 || row.ParentName != folder->GetTaskName()) continue;
        // Goes through the virtual so a screen can change how each row is built.
        screen->CreateUIFromModuleName(folder, row, row.TaskName.c_str(), row.TaskIndex);
    }
}

}  // namespace GxTaskControl

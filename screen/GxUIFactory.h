// Building widgets: the widget class of each UI module type, and a screen's widgets from the UI
// layout table. The screens sit above the widgets, so the table names their classes directly.
#pragma once

#include <cstdint>
#include <string>

class GxTaskBase;
class GxTaskUIBase;
class GxSeqBase;

namespace GxTaskControl {

// A new widget of the class of UI module type uiType, made as the last child of parent and named
// by a TaskName or by a local name and index (either may be null); null, with nothing built, for
// a type without a class.
GxTaskUIBase* CreateUIWidget(int32_t uiType, GxTaskBase* parent, const char16_t* taskName,
                             const char16_t* localName, int32_t localIndex);

// Builds, in table order, the widget of every UI layout row whose Create is non-zero and whose
// ParentName is the folder's TaskName, through the screen's CreateUIFromModuleName. An unknown
// folder is logged and nothing is built.
void CreateUIFromDBUILayout(GxSeqBase* screen, const std::u16string& folderTaskName);

}  // namespace GxTaskControl

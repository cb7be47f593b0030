// One row of the UI layout table (screen/DBUILayout.h): one widget instance on a screen (its
// folder, module, names, place, flags, value range and texts). A widget applies it to itself
// (GxTaskUIBase::ApplyLayout); the table that holds and finds the rows is the screens'.
#pragma once

#include <cstdint>
#include <string>

#include "core/GxDBBase.h"

struct DBUILayoutData : GxDBRow
{
    std::u16string ParentName;  // TaskName of the folder the widget is created under
    int32_t ParentIndex = 0;
    std::u16string ModuleName;  // the UI module row of the widget
    std::u16string TaskName;    // TaskName (TaskIndex -1) or local name of the widget
    int32_t TaskIndex = 0;
    int32_t Create = 0;         // 0: the screen builder skips the row
    int32_t Visible = 0;
    int32_t Enabled = 0;
    float Left = 0.0f;
    float Top = 0.0f;
    float OrderZ = 0.0f;
    int32_t GroupID = 0;
    std::u16string Text;
    std::u16string Label;
    int32_t Value = 0;
    int32_t Min = 0;
    int32_t Max = 0;
    int32_t AutoHelpTime = 0;
    std::u16string Descript;
};

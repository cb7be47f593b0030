// One row of the UI module table (screen/DBUIModule.h): one widget kind and look (the class by
// UIType, sizes, client rectangle, shape, pictures, font, animation speed). A widget applies it
// to itself (GxTaskUIBase::ApplyModule); the table that holds and finds the rows is the screens'.
#pragma once

#include <cstdint>
#include <string>

#include "core/GxDBBase.h"

struct DBUIModuleData : GxDBRow
{
    int32_t UIType = 0;  // the widget class (GxUIModuleType)
    std::u16string ModuleName;
    std::u16string ImageSetName;
    std::u16string ImageName;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t ClientLeft = 0;
    int32_t ClientTop = 0;
    int32_t ClientWidth = 0;
    int32_t ClientHeight = 0;
    int32_t ShapeType = 0;
    int32_t FontIndex = 0;
    int32_t AnimeSpeed = 0;
};

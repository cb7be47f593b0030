// The UI module table ("data/db_uimodule.txt", then "data/db_uimodule_bmap.txt"): one row per
// widget kind and look (the class by UIType, sizes, client rectangle, shape, pictures, font,
// animation speed). Row r has ID r; rows that no line set are empty.
#pragma once

#include <cstdint>
#include <string>

#include "core/GxDBBase.h"
#include "ui/DBUIModuleData.h"

class DBUIModule : public GxDBTable<DBUIModuleData, 256>
{
public:
    static constexpr int32_t kCellCount = 14;
    // Sizes and client positions lie within this of 0: far beyond any screen, and small enough
    // that the widgets' sums of them (centring, placing buttons, client rectangles) stay in range.
    static constexpr int32_t kMaxExtent = 32767;

    DBUIModule();
    // The base's load, then every size and client position of the file's rows outside
    // -kMaxExtent..kMaxExtent is cut into that range with one line naming the file, row, column
    // and value.
    bool Load(const std::u16string& path) override;
};

// The program's UI module table.
DBUIModule& GxGetDBUIModule();

// The first row whose ModuleName is not empty and equals the name; null after logging
// "UIモジュールデータ[%s]が見つかりません\n".
const DBUIModuleData* GxFindUIModuleData(const std::u16string& moduleName);

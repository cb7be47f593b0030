// The UI module table ("data/db_uimodule.txt", then "data/db_uimodule_bmap.txt"): one row per
// widget kind and look (the class by UIType, sizes, client rectangle, shape, pictures, font,
// animation speed). Row r has ID r; rows that no line set are empty.
#pragma once

#include <cstdint>
#include <string>

#include "core/GxBounds.h"
#include "core/GxDBBase.h"
#include "ui/DBUIModuleData.h"

class DBUIModule : public GxDBTable<DBUIModuleData, 256>
{
public:
    static constexpr int32_t kCellCount = 14;
    DBUIModule();
    // The base's load, then every size and client position of the file's rows outside
    // -kGxBoundUIExtent..kGxBoundUIExtent is cut into that range with one line naming the file,
    // row, column and value.
    bool Load(const std::u16string& path) override;
};

// The program's UI module table.
DBUIModule& GxGetDBUIModule();

// The first row whose ModuleName is not empty and equals the name; null after logging
// "UIモジュールデータ[%s]が見つかりません\n".
const DBUIModuleData* GxFindUIModuleData(const std::u16string& moduleName);

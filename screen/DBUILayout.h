// The UI layout table ("data/db_uilayout.txt", then "data/db_uilayout_bmap.txt"): one row per
// widget instance on a screen (its folder, module, names, place, flags, value range and texts).
// Row r has ID r; rows that no line set are empty.
#pragma once

#include <cstdint>
#include <string>

#include "core/GxDBBase.h"
#include "ui/DBUILayoutData.h"

class DBUILayout : public GxDBTable<DBUILayoutData, 512>
{
public:
    static constexpr int32_t kCellCount = 20;

    DBUILayout();
};

// The program's UI layout table.
DBUILayout& GxGetDBUILayout();
// The first row whose TaskName is not empty and equals the name; null after logging
// "UIレイアウトデータ[%s]が見つかりません\n".
const DBUILayoutData* GxFindUILayoutData(const std::u16string& taskName);

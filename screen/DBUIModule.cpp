/*
 * Defines the UI module table's fourteen-column schema, one process-wide instance, a load that
 * bounds sizes, and a lookup by module name. Load runs the base parser, then clamps six geometry
 * cells of the rows made into ±kGxBoundUIExtent, logging each value it changes. GxFindUIModuleData
 * walks every row up to capacity and returns the first whose ModuleName matches.
 */
#include "screen/DBUIModule.h"

#include <algorithm>
#include <utility>

#include "core/GxLog.h"

namespace {

constexpr GxDBColumn kColumns[] = {
    GX_DB_COLUMN(DBUIModuleData, ID, kGxDBTypeS32),
    GX_DB_COLUMN(DBUIModuleData, UIType, kGxDBTypeS32),
    GX_DB_COLUMN(DBUIModuleData, ModuleName, kGxDBTypeWStr),
    GX_DB_COLUMN(DBUIModuleData, ImageSetName, kGxDBTypeWStr),
    GX_DB_COLUMN(DBUIModuleData, ImageName, kGxDBTypeWStr),
    GX_DB_COLUMN(DBUIModuleData, Width, kGxDBTypeS32),
    GX_DB_COLUMN(DBUIModuleData, Height, kGxDBTypeS32),
    GX_DB_COLUMN(DBUIModuleData, ClientLeft, kGxDBTypeS32),
    GX_DB_COLUMN(DBUIModuleData, ClientTop, kGxDBTypeS32),
    GX_DB_COLUMN(DBUIModuleData, ClientWidth, kGxDBTypeS32),
    GX_DB_COLUMN(DBUIModuleData, ClientHeight, kGxDBTypeS32),
    GX_DB_COLUMN(DBUIModuleData, ShapeType, kGxDBTypeS32),
    GX_DB_COLUMN(DBUIModuleData, FontIndex, kGxDBTypeS32),
    GX_DB_COLUMN(DBUIModuleData, AnimeSpeed, kGxDBTypeS32),
};

constexpr GxDBTableInfo kInfo{u"DBUIModule", DBUIModule::kRowCapacity, DBUIModule::kCellCount, kColumns,
                              static_cast<int32_t>(sizeof(kColumns) / sizeof(kColumns[0]))};

}  // namespace

DBUIModule::DBUIModule() : GxDBTable(kInfo) {}

bool DBUIModule::Load(const std::u16string& path)
{
    // The base's result is returned unchanged, whether or not any cell is clamped below.
    const bool loaded = GxDBBase::Load(path);
    // Rows of an earlier file were cut when it was loaded: what is still outside is this file's.
    for (int32_t id = 0; id < GetRowsMade(); ++id) {
        DBUIModuleData& row = *GetRow(id);
        // Pairs each bounded cell with its column name, so the log line can say which cell was out
        // of range.
        const std::pair<const char16_t*, int32_t*> cells[] = {
            {u"Width", &row.Width},           {u"Height", &row.Height},
            {u"ClientLeft", &row.ClientLeft}, {u"ClientTop", &row.ClientTop},
            {u"ClientWidth", &row.ClientWidth}, {u"ClientHeight", &row.ClientHeight},
        };
        for (const auto& [column, value] : cells) {
            // With bound B, a Width of B+5 is logged and becomes B, and -B-1 becomes -B; values
            // inside ±B, including both ends, pass untouched.
            if (*value >= -kGxBoundUIExtent && *value <= kGxBoundUIExtent) continue;
            // The log is written before the clamp, so it shows the value as the file gave it.
            GxPrintErrorLog(u"DBUIModule/%s out of range[%s/%d/%d]\n", column, path, id, *value);
            *value = std::clamp(*value, -kGxBoundUIExtent, kGxBoundUIExtent);
        }
    }
    return loaded;
}

DBUIModule& GxGetDBUIModule()
{
    // A function-local static, built on its first call, with thread-safe initialisation.
    static DBUIModule table;
    return table;
}

const DBUIModuleData* GxFindUIModuleData(const std::u16string& moduleName)
{
    const DBUIModule& table = GxGetDBUIModule();
    // All 256 slots are walked; the check for an empty name keeps an empty query from matching
    // unused rows.
    for (int32_t i = 0; i < table.GetRowCapacity(); ++i) {
        const DBUIModuleData* row = table.GetRow(i);
        if (!row->ModuleName.empty() && row->ModuleName == moduleName) return row;
    }
    GxPrintErrorLog(u"UIモジュールデータ[%s]が見つかりません\n", moduleName);
    return nullptr;
}

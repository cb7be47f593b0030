/*
 * Defines the UI layout table's twenty-column schema, one process-wide instance, and a linear
 * lookup by task name. kColumns gives each cell's member and type, and kInfo binds them to the
 * table name, row capacity and cell count that the GxDBTable base is built from.
 * GxFindUILayoutData walks every row up to capacity and returns the first whose TaskName matches.
 */
#include "screen/DBUILayout.h"

#include "core/GxLog.h"

namespace {

// Twenty entries, matching DBUILayout::kCellCount.
constexpr GxDBColumn kColumns[] = {
    GX_DB_COLUMN(DBUILayoutData, ID, kGxDBTypeS32),
    GX_DB_COLUMN(DBUILayoutData, ParentName, kGxDBTypeWStr),
    GX_DB_COLUMN(DBUILayoutData, ParentIndex, kGxDBTypeS32),
    GX_DB_COLUMN(DBUILayoutData, ModuleName, kGxDBTypeWStr),
    GX_DB_COLUMN(DBUILayoutData, TaskName, kGxDBTypeWStr),
    GX_DB_COLUMN(DBUILayoutData, TaskIndex, kGxDBTypeS32),
    GX_DB_COLUMN(DBUILayoutData, Create, kGxDBTypeS32),
    GX_DB_COLUMN(DBUILayoutData, Visible, kGxDBTypeS32),
    GX_DB_COLUMN(DBUILayoutData, Enabled, kGxDBTypeS32),
    GX_DB_COLUMN(DBUILayoutData, Left, kGxDBTypeF32),
    GX_DB_COLUMN(DBUILayoutData, Top, kGxDBTypeF32),
    GX_DB_COLUMN(DBUILayoutData, OrderZ, kGxDBTypeF32),
    GX_DB_COLUMN(DBUILayoutData, GroupID, kGxDBTypeS32),
    GX_DB_COLUMN(DBUILayoutData, Text, kGxDBTypeWStr),
    GX_DB_COLUMN(DBUILayoutData, Label, kGxDBTypeWStr),
    GX_DB_COLUMN(DBUILayoutData, Value, kGxDBTypeS32),
    GX_DB_COLUMN(DBUILayoutData, Min, kGxDBTypeS32),
    GX_DB_COLUMN(DBUILayoutData, Max, kGxDBTypeS32),
    GX_DB_COLUMN(DBUILayoutData, AutoHelpTime, kGxDBTypeS32),
    GX_DB_COLUMN(DBUILayoutData, Descript, kGxDBTypeWStr),
};

constexpr GxDBTableInfo kInfo{u"DBUILayout", DBUILayout::kRowCapacity, DBUILayout::kCellCount, kColumns,
                              static_cast<int32_t>(sizeof(kColumns) / sizeof(kColumns[0]))};

}  // namespace

DBUILayout::DBUILayout() : GxDBTable(kInfo) {}

DBUILayout& GxGetDBUILayout()
{
    // A function-local static is built on its first call, and C++11 makes that initialisation
    // thread-safe.
    static DBUILayout table;
    return table;
}

const DBUILayoutData* GxFindUILayoutData(const std::u16string& taskName)
{
    const DBUILayout& table = GxGetDBUILayout();
    // Every slot up to the capacity of 512 is walked, not only the rows made; an empty TaskName is
    // skipped, so a query for u"" matches no row and ends in the log and null.
    for (int32_t i = 0; i < table.GetRowCapacity(); ++i) {
        const DBUILayoutData* row = table.GetRow(i);
        if (!row->TaskName.empty() && row->TaskName == taskName) return row;
    }
    GxPrintErrorLog(u"UIレイアウトデータ[%s]が見つかりません\n", taskName);
    return nullptr;
}

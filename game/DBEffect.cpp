/*
 * Binds the effect table's six columns to DBEffectData fields and keeps one table for the whole
 * program. It also gives the effect pool two plain functions that read that table: one returns the
 * row capacity, the other a row's motion project, motion group, motion and name. Descript is
 * loaded but not passed to the pool.
 */
#include "game/DBEffect.h"

#include "layer/GxNcFactory.h"

namespace {

constexpr GxDBColumn kColumns[] = {
    GX_DB_COLUMN(DBEffectData, ID, kGxDBTypeS32),
    GX_DB_COLUMN(DBEffectData, GNCName, kGxDBTypeWStr),
    GX_DB_COLUMN(DBEffectData, MotionGroup, kGxDBTypeWStr),
    GX_DB_COLUMN(DBEffectData, Motion, kGxDBTypeWStr),
    GX_DB_COLUMN(DBEffectData, Name, kGxDBTypeWStr),
    GX_DB_COLUMN(DBEffectData, Descript, kGxDBTypeWStr),
};

constexpr GxDBTableInfo kInfo{u"DBEffect", DBEffect::kRowCapacity, DBEffect::kCellCount, kColumns,
                              static_cast<int32_t>(sizeof(kColumns) / sizeof(kColumns[0]))};

int32_t EffectRowCapacity() { return GxGetDBEffect().GetRowCapacity(); }

GxNcEffectRow EffectRow(int32_t index)
{
    // Through the const table: a read-only lookup makes no rows.
    const DBEffect& table = GxGetDBEffect();
    const DBEffectData& row = *table.GetRow(index);
    return GxNcEffectRow{row.GNCName, row.MotionGroup, row.Motion, row.Name};
}

}  // namespace

DBEffect::DBEffect() : GxDBTable(kInfo) {}

DBEffect& GxGetDBEffect()
{
    // Built on the first call, so the pool's look-up and the start-up load share this one object.
    static DBEffect table;
    return table;
}

GxNcEffectRowLookup GxDBEffectRowLookup() { return {&EffectRowCapacity, &EffectRow}; }

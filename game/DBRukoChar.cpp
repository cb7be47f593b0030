/*
 * Binds the character table's eight columns to DBRukoCharData fields and keeps one table for the
 * whole program. Its Load runs the base load first. It then lowers every made row's SubLayerNum to
 * kGxBoundCharSubLayers where it is larger, and logs each row it cuts with the file's path and the
 * row's ID.
 */
#include "game/DBRukoChar.h"

#include "core/GxLog.h"

namespace {

constexpr GxDBColumn kColumns[] = {
    GX_DB_COLUMN(DBRukoCharData, ID, kGxDBTypeS32),
    GX_DB_COLUMN(DBRukoCharData, CharName, kGxDBTypeWStr),
    GX_DB_COLUMN(DBRukoCharData, SubLayerNum, kGxDBTypeS32),
    GX_DB_COLUMN(DBRukoCharData, StandPath, kGxDBTypeWStr),
    GX_DB_COLUMN(DBRukoCharData, NCProjFileName, kGxDBTypeWStr),
    GX_DB_COLUMN(DBRukoCharData, VoicePath, kGxDBTypeWStr),
    GX_DB_COLUMN(DBRukoCharData, VoiceVolumeID, kGxDBTypeS32),
    GX_DB_COLUMN(DBRukoCharData, Comment, kGxDBTypeWStr),
};

constexpr GxDBTableInfo kInfo{u"DBRukoChar", DBRukoChar::kRowCapacity, DBRukoChar::kCellCount, kColumns,
                              static_cast<int32_t>(sizeof(kColumns) / sizeof(kColumns[0]))};

}  // namespace

DBRukoChar::DBRukoChar() : GxDBTable(kInfo) {}

bool DBRukoChar::Load(const std::u16string& path)
{
    // The capping below runs even when the base load reports failure, over whatever rows exist,
    // and the base result is returned unchanged.
    const bool loaded = GxDBBase::Load(path);
    // Rows of earlier files were cut when they were loaded: what is still too large is this file's.
    for (int32_t id = 0; id < GetRowsMade(); ++id) {
        DBRukoCharData& row = *GetRow(id);
        // A value equal to the bound is kept: with a bound of 4, a 4 stays and a 7 becomes 4.
        if (row.SubLayerNum <= kGxBoundCharSubLayers) continue;
        GxPrintErrorLog(u"DBRukoChar/SubLayerNum out of range[%s/%d/%d]\n", path, id, row.SubLayerNum);
        row.SubLayerNum = kGxBoundCharSubLayers;
    }
    return loaded;
}

DBRukoChar& GxGetDBRukoChar()
{
    static DBRukoChar table;
    return table;
}

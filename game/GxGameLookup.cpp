#include "game/GxGameLookup.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/GxFile.h"
#include "core/GxString.h"
#include "core/GxWork.h"
#include "game/DBBGMMode.h"
#include "game/DBCGMode.h"
#include "game/DBRPMode.h"
#include "game/DBRukoChar.h"
#include "moa/GxMoa.h"
#include "moa/GxMoaToken.h"

namespace {

// The gallery walks these entries; the 32nd cell of a line is kept but takes part nowhere.
constexpr int32_t kCGEntries = 31;

// Comparisons of a name with a table's cells, charged by the units they may look at: a table's
// cells may be long, and a look-up runs once per command.
bool SameName(std::u16string_view a, std::u16string_view b)
{
    GxChargeWork(1 + (a.size() == b.size() ? a.size() : 0));
    return a == b;
}

bool SameNameNoCase(std::u16string_view a, std::u16string_view b)
{
    GxChargeWork(1 + std::min(a.size(), b.size()));
    return GxCompareNoCase(a, b) == 0;
}

// One name a command tries: building it is charged, and a name no file system takes is missing
// before it is built. False also once the running statement is abandoned, so that a command that
// tries many names stops trying.
bool TryName(std::u16string_view head, std::u16string_view name, std::u16string_view ext, std::u16string& candidate,
             bool& stop)
{
    const size_t units = head.size() + name.size() + ext.size();
    if (units >= kGxBoundFileNameUnits) return false;
    if (!GxChargeWork(units)) {
        stop = true;
        return false;
    }
    candidate.assign(head);
    candidate += name;
    candidate += ext;
    return GxFileExists(candidate) != 0;
}

bool FindWithExtensions(std::u16string& name, std::initializer_list<std::u16string_view> extensions)
{
    if (name.empty() || name.size() >= kGxBoundFileNameUnits) return false;
    if (GxFileExists(name) != 0) return true;
    std::u16string candidate;
    bool stop = false;
    for (std::u16string_view ext : extensions) {
        if (stop) return false;
        if (TryName({}, name, ext, candidate, stop)) {
            name = std::move(candidate);
            return true;
        }
    }
    return false;
}

// The gallery's pictures by name, folded: for each hash of a name, the first cell of each name
// of that hash (row by row, entry by entry), so that a look-up compares a name or two instead of
// every cell of the table. Made again when the table changed, and charged as the work it is.
struct CGCell
{
    int32_t row;
    int32_t entry;
};

struct CGNameIndex
{
    uint64_t changes = UINT64_MAX;
    std::unordered_map<uint64_t, std::vector<CGCell>> byHash;
};

uint64_t FoldedHash(std::u16string_view s)
{
    uint64_t h = 1469598103934665603ull;
    for (char16_t c : s) {
        const char16_t folded = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
        h = (h ^ static_cast<uint64_t>(folded)) * 1099511628211ull;
    }
    return h;
}

const CGNameIndex& CurrentCGNameIndex()
{
    static CGNameIndex index;
    const DBCGMode& table = GxGetDBCGMode();
    if (index.changes == table.GetChanges()) return index;
    index.byHash.clear();
    for (int32_t r = 0; r < table.GetRowsMade(); ++r) {
        const DBCGModeData* data = table.GetRow(r);
        for (int32_t k = 0; k < kCGEntries; ++k) {
            const std::u16string& name = data->FileName[k];
            if (name.empty()) continue;
            GxChargeWork(name.size());
            std::vector<CGCell>& cells = index.byHash[FoldedHash(name)];
            // A name met before (in any case) never answers: its first cell does.
            bool known = false;
            for (const CGCell& c : cells) {
                const std::u16string& other = table.GetRow(c.row)->FileName[c.entry];
                GxChargeWork(other.size());
                if (GxCompareNoCase(other, name) == 0) {
                    known = true;
                    break;
                }
            }
            if (!known) cells.push_back(CGCell{r, k});
        }
    }
    index.changes = table.GetChanges();
    return index;
}

}  // namespace

int32_t GxFindCharID(const std::u16string& name)
{
    const DBRukoChar& table = GxGetDBRukoChar();
    for (int32_t i = 0; i < DBRukoChar::kRowCapacity; ++i) {
        const std::u16string& n = table.GetRow(i)->CharName;
        if (!n.empty() && SameName(n, name)) return i;
    }
    return -1;
}

bool GxCharHasStandLayer(const DBRukoCharData& row) { return !row.CharName.empty() && row.CharName != u"*"; }

bool GxFindStandPicture(const DBRukoCharData& row, std::u16string_view part, std::u16string& file)
{
    file = row.StandPath;
    file += part;
    return GxFindImageFile(file);
}

const GxMoaToken* GxReadScriptBlock(const GxMoaScript& script, GxMoaRunPos& p, std::u16string_view endWord,
                                    std::vector<GxStandPart>& parts, bool* ended)
{
    if (ended) *ended = false;
    if (p.m_Line < 0) p = GxMoaRunPos(0, -1);
    for (;;) {
        GxChargeWork(kGxWorkPerScriptToken);
        const int32_t where = script.CheckPos(p);
        if (where == -2) return nullptr;
        // Every step moves on; the walk ends at the script's end at the latest.
        if (where != 1) {
            if (!script.NextToken(p)) return nullptr;
            continue;
        }
        const GxMoaToken& token = script.GetTokenAt(p);
        const int32_t type = token.GetType();
        if (type == MOATOKEN_UNKNOWN || type == MOATOKEN_STRING || type == MOATOKEN_TEXT) {
            parts.push_back({token.GetString(), p.m_Line});
            GxChargeWork(parts.back().name.size());
            script.NextToken(p);
        } else if (type == MOATOKEN_COMMANDSTART || type == MOATOKEN_END) {
            script.NextToken(p);
        } else if (type == MOATOKEN_BUILTIN && token.GetStringView() == endWord) {
            script.NextLine(p);
            if (ended) *ended = true;
            return nullptr;
        } else {
            return &token;
        }
    }
}

const GxMoaToken* GxReadStandBlock(const GxMoaScript& script, GxMoaRunPos& p, std::vector<GxStandPart>& parts)
{
    return GxReadScriptBlock(script, p, u"endstand", parts, nullptr);
}

uint32_t GxFindBGMLoopPos(const std::u16string& path)
{
    const std::u16string fileName = GxGetFileName(path);
    const DBBGMMode& table = GxGetDBBGMMode();
    for (int32_t i = 0; i < DBBGMMode::kRowCapacity; ++i) {
        const DBBGMModeData* row = table.GetRow(i);
        if (!row->FileName.empty() && SameNameNoCase(row->FileName, fileName)) return row->LoopPosTime;
    }
    return 0;
}

bool GxIsReplayLabel(const std::u16string& label)
{
    const DBRPMode& table = GxGetDBRPMode();
    for (int32_t i = 0; i < DBRPMode::kRowCapacity; ++i) {
        const std::u16string& l = table.GetRow(i)->Label;
        if (!l.empty() && SameName(l, label)) return true;
    }
    return false;
}

bool GxFindCGByFileTitle(const std::u16string& path, int32_t* row, int32_t* entry)
{
    const std::u16string title = GxGetFileTitle(path);
    const CGNameIndex& index = CurrentCGNameIndex();
    GxChargeWork(title.size());
    auto it = index.byHash.find(FoldedHash(title));
    if (it != index.byHash.end()) {
        const DBCGMode& table = GxGetDBCGMode();
        for (const CGCell& cell : it->second) {
            const std::u16string& name = table.GetRow(cell.row)->FileName[cell.entry];
            GxChargeWork(name.size());
            if (GxCompareNoCase(name, title) != 0) continue;
            if (row) *row = cell.row;
            if (entry) *entry = cell.entry;
            return true;
        }
    }
    if (row) *row = 0;
    if (entry) *entry = 0;
    return false;
}

bool GxFindImageFile(std::u16string& name)
{
    return FindWithExtensions(name, {u".png", u".dds", u".tga", u".jpg", u".bmp"});
}

bool GxFindSoundFile(std::u16string& name) { return FindWithExtensions(name, {u".ogg", u".wav"}); }

bool GxFindMovieFile(std::u16string& name) { return FindWithExtensions(name, {u".mpg", u".avi"}); }

bool GxFindMotionFile(std::u16string& name) { return FindWithExtensions(name, {u".gnc"}); }

int32_t GxFindVoiceFile(std::u16string& name)
{
    const DBRukoChar& table = GxGetDBRukoChar();
    // Every voiced character's folder is tried: a name too long for any of them is tried in none.
    if (name.size() >= kGxBoundFileNameUnits) return 0;
    std::u16string candidate;
    bool stop = false;
    for (int32_t i = 1; i < DBRukoChar::kRowCapacity && !stop; ++i) {
        const std::u16string& folder = table.GetRow(i)->VoicePath;
        if (folder.empty() || folder == u"*") continue;
        for (std::u16string_view ext : {std::u16string_view(), std::u16string_view(u".ogg"), std::u16string_view(u".wav")}) {
            if (TryName(folder, name, ext, candidate, stop)) {
                name = std::move(candidate);
                return i;
            }
        }
    }
    return 0;
}

void GxSplitCGModeFileNames()
{
    DBCGMode& pictures = GxGetDBCGMode();
    DBCGMode& params = GxGetDBCGModeParam();
    // Rows not made yet are empty: nothing to split.
    for (int32_t r = 0; r < pictures.GetRowsMade(); ++r) {
        DBCGModeData* row = pictures.GetRow(r);
        for (int32_t k = 0; k < kCGEntries; ++k) {
            std::u16string& cell = row->FileName[k];
            if (cell.empty()) continue;
            std::u16string field[3];
            size_t start = 0;
            for (int f = 0; f < 3; ++f) {
                // The third field takes the rest, "|" included: exactly three fields.
                const size_t bar = f < 2 ? cell.find(u'|', start) : std::u16string::npos;
                field[f] = cell.substr(start, bar == std::u16string::npos ? std::u16string::npos : bar - start);
                if (bar == std::u16string::npos) break;
                start = bar + 1;
            }
            params.GetRow(r)->FileName[k] = field[1] + u"|" + field[2];
            cell = field[0];
        }
    }
    // The index of the names is made once here, with the rest of the start-up's loading.
    CurrentCGNameIndex();
}

void GxCountCGModeFiles()
{
    DBCGMode& table = GxGetDBCGMode();
    for (int32_t r = 0; r < table.GetRowsMade(); ++r) {
        DBCGModeData* row = table.GetRow(r);
        if (row->FileName[0].empty() || row->Count != 0) continue;
        int32_t count = 0;
        for (int32_t k = 0; k < kCGEntries; ++k) count += !row->FileName[k].empty();
        row->Count = count;
    }
}

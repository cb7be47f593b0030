// The game folder as play finds it for the package writer: its settings and tables read by the
// game's own readers, and what the tables name that the scripts must hold.
#include <map>
#include <utility>

#include "core/GxDBBase.h"
#include "core/GxFile.h"
#include "core/GxLog.h"
#include "core/GxPackFile.h"
#include "core/GxString.h"
#include "game/DBRPMode.h"
#include "game/DBRukoChar.h"
#include "game/GxGameStartup.h"
#include "game/GxSystemConfig.h"
#include "moa/GxMoa.h"
#include "tests/support/GxGamePackage.h"
#include "tests/support/GxGamePackageChecks.h"

namespace fs = std::filesystem;

namespace {

// The error lines play's table reader writes while the tables load.
class TableListener : public GxDebugListenerBase
{
public:
    void OnDebugOutput(const std::u16string& text, int level) override
    {
        if (level == 1) lines.push_back(text);
    }
    std::vector<std::u16string> lines;
};

// A line of the table reader that leaves a row or a cell out (or reads it as empty) while the
// rest of the table reads: what play goes on with.
bool LeavesPartOut(std::u16string_view line)
{
    for (std::u16string_view mark : {u"/ID out of range[", u"/not a number[", u"/row too short[", u" more damaged cells"})
        if (line.find(mark) != std::u16string_view::npos) return true;
    return false;
}

}  // namespace

GxGamePackageFolder::GxGamePackageFolder(const std::string& gameFolder) : m_Settings(std::make_unique<GxSystemConfig>())
{
    std::error_code ec;
    const fs::path folder = fs::absolute(gameFolder, ec);
    m_TablePath = (folder / GxWideToUtf8(kGxCharTableFile)).string();
    // As the program opens its game folder, then its settings (which open their packs) and the
    // game's tables, each through the engine's own code.
    GxOpenGameFolder(GxUtf8ToWide(folder.string()));
    m_Settings->LoadSysConf();
    m_Settings->LoadSetting();
    TableListener listener;
    GxDebugListenerBase* before = GxGetDebugListener();
    GxSetDebugListener(&listener);
    // The row a line sets last is the one play keeps: a later line of the same ID replaces it.
    std::map<std::pair<const GxDBBase*, int32_t>, size_t> labelOf;
    GxLoadGameTables([&](GxDBBase& table, std::u16string_view file, int32_t id, int32_t line) {
        if (table.GetColumnType(u"Label") != kGxDBTypeWStr) return;
        const auto* label = static_cast<const std::u16string*>(table.GetFieldAddress(id, u"Label"));
        if (!label) return;
        TableLabel row{(folder / GxWideToUtf8(file)).string(), line, id, &table == &GxGetDBRPMode(), *label};
        if (table.GetColumnType(u"ParentName") == kGxDBTypeWStr)
            if (const auto* parent = static_cast<const std::u16string*>(table.GetFieldAddress(id, u"ParentName")))
                row.battleMap = *parent == u"$UI:SeqBmapSelect";
        const auto [at, made] = labelOf.emplace(std::make_pair(&table, id), m_TableLabels.size());
        if (made) m_TableLabels.push_back(std::move(row));
        else m_TableLabels[at->second] = std::move(row);
    });
    GxSetDebugListener(before);
    std::erase_if(m_TableLabels, [](const TableLabel& row) { return row.label.empty(); });
    for (const std::u16string& line : listener.lines) {
        // A table the game does not ship stays empty, and play goes on with it.
        if (line.find(u"File open error or not exist") != std::u16string::npos) continue;
        std::u16string text = line;
        while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r')) text.pop_back();
        const bool partOut = LeavesPartOut(text);
        const bool rowOut = text.find(u"/ID out of range[") != std::u16string::npos;
        const char* what = rowOut    ? ": play leaves that row out, with the rows after it in the file"
                           : partOut ? ": play reads what it names as empty or 0"
                                     : ": play cannot read the table";
        m_TableLines.push_back({!partOut, folder.string() + ": " + (partOut ? "warning: " : "error: ") +
                                              "play's table reader says " + GxWideToUtf8(text) + what});
    }
    if (GxFileExists(kGxCharTableFile) == 0) m_TableFault = "is missing";
}

GxGamePackageFolder::~GxGamePackageFolder()
{
    GxFileCloseAllPacks();
    GxFileEndConfinement();
}


namespace gxpack {

GxFlowEntries StoryEntries(const GxGamePackageFolder* folder)
{
    GxFlowEntries entries;
    entries.story.push_back(u"MAIN");
    if (!folder) return entries;
    if (!folder->Settings().m_LabelNameExtra.empty()) entries.story.push_back(folder->Settings().m_LabelNameExtra);
    for (const GxGamePackageFolder::TableLabel& row : folder->TableLabels())
        (row.replay ? entries.replay : entries.story).push_back(row.label);
    return entries;
}

}  // namespace gxpack

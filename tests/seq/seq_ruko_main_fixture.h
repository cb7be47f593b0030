// The main play screen's tests share these: a small game's table rows, its compiled script, and
// a listener that keeps every log line.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/GxLog.h"
#include "core/GxString.h"
#include "game/DBRukoChar.h"
#include "screen/DBUILayout.h"
#include "screen/DBUIModule.h"
#include "tests/support/GxMoaPackageBuilder.h"
#include "ui/GxTaskUIBase.h"

namespace rukomaintest {

// One frame of 16 ms, given in microseconds.
inline constexpr int64_t kFrame = 16000;  // microseconds

// Installs itself as the debug listener on construction and puts back the previous one on
// destruction, so nested instances must end in reverse order of creation.
class AllLogs : public GxDebugListenerBase
{
public:
    AllLogs() : m_Previous(GxGetDebugListener()) { GxSetDebugListener(this); }
    ~AllLogs() override { GxSetDebugListener(m_Previous); }
    void OnDebugOutput(const std::u16string& text, int level) override { lines.push_back({level, GxWideToUtf8(text)}); }
    size_t Count(const std::string& part) const
    {
        size_t n = 0;
        // A line counts once, however often the part occurs in it.
        for (const auto& l : lines) n += l.second.find(part) != std::string::npos;
        return n;
    }
    // The lines of the error log (errors and slight errors).
    size_t Errors() const
    {
        size_t n = 0;
        // Every level but 2 is counted.
        for (const auto& l : lines) n += l.first != 2;
        return n;
    }
    std::vector<std::pair<int, std::string>> lines;

private:
    GxDebugListenerBase* m_Previous;
};

// The table rows of a small game: the two windows with their buttons, the choice button module
// and a few characters (one empty, one "*", one name twice).
inline void FillTables()
{
    // Module rows take ids 0 to 5 in the listed order, each 100 by 30.
    DBUIModule& modules = GxGetDBUIModule();
    const std::pair<const char16_t*, int32_t> moduleRows[] = {{u"tip_msgwindow", GxUIModuleType::MessageWindowFx},
                                                              {u"tip_namewindow", GxUIModuleType::TextPanelFx},
                                                              {u"btn_plain", GxUIModuleType::ButtonIs},
                                                              {u"btn_toggle", GxUIModuleType::ToggleButtonIs},
                                                              {u"btn_select0", GxUIModuleType::TextButtonIs},
                                                              {u"icon", GxUIModuleType::PanelFx}};
    int32_t id = 0;
    for (const auto& [name, type] : moduleRows) {
        DBUIModuleData& m = *modules.GetRow(id++);
        m.ModuleName = name;
        m.UIType = type;
        m.Width = 100;
        m.Height = 30;
    }
    DBUILayout& layout = GxGetDBUILayout();
    id = 0;
    // id is raised before Left is set, so the first layout row sits at Left 10, the second at 20,
    // and so on.
    auto row = [&](const char16_t* parent, const char16_t* module, const char16_t* name, int32_t index) {
        DBUILayoutData& l = *layout.GetRow(id++);
        l.ParentName = parent;
        l.ModuleName = module;
        l.TaskName = name;
        l.TaskIndex = index;
        l.Create = 1;
        l.Visible = 1;
        l.Enabled = 1;
        l.Left = 10.0f * id;
        l.Top = 600.0f;
        l.OrderZ = 100.0f;
    };
    // Both windows hang under the screen's UI folder; the buttons and the wait icon below hang
    // under the message window, each at index 0.
    row(u"$UI:SeqRukoMain", u"tip_msgwindow", u"$MESWIN:SeqRukoMain", -1);
    row(u"$UI:SeqRukoMain", u"tip_namewindow", u"$NAMEWIN:SeqRukoMain", -1);
    for (const char16_t* b : {u"btn_save", u"btn_load", u"btn_qsave", u"btn_qload", u"btn_rend", u"btn_log",
                              u"btn_voice", u"btn_config", u"btn_hide"}) {
        row(u"$MESWIN:SeqRukoMain", u"btn_plain", b, 0);
    }
    row(u"$MESWIN:SeqRukoMain", u"btn_toggle", u"btn_auto", 0);
    row(u"$MESWIN:SeqRukoMain", u"btn_toggle", u"btn_skip", 0);
    row(u"$MESWIN:SeqRukoMain", u"icon", u"icon_wait", 0);

    // Rows 1 and 7 share the name "ruko"; only row 1 sets a sub-layer count.
    DBRukoChar& chars = GxGetDBRukoChar();
    chars.GetRow(1)->CharName = u"ruko";
    chars.GetRow(1)->SubLayerNum = 3;
    chars.GetRow(2)->CharName = u"*";
    chars.GetRow(5)->CharName = u"mio";
    chars.GetRow(7)->CharName = u"ruko";
}

// Registers bmap_jumptoselect as a builtin before compiling, so the script may call it, then
// writes the package to bincode/moacode.mwb.
inline void WritePackage(const std::filesystem::path& game, const char* source)
{
    GxMoaPackageBuilder b;
    b.AddBuiltin(u"bmap_jumptoselect", 30000);
    ASSERT_TRUE(b.AddScript(u"MAIN", source)) << b.GetErrors();
    std::filesystem::create_directories(game / "bincode");
    ASSERT_TRUE(b.WriteFile((game / "bincode" / "moacode.mwb").string()));
}

// MAIN raises n to 3, calls bmap_jumptoselect, then sets n to 100 and enters LOOP, which adds one
// and jumps to itself, so the script never finishes by itself.
inline const char* const kScript = R"(
GLOBAL INGAME n = 0
*MAIN
n = n + 1
n = n + 1
n = n + 1
bmap_jumptoselect()
n = 100
*LOOP
n = n + 1
jump("LOOP")
)";


}  // namespace rukomaintest

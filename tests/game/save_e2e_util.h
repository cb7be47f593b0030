// What the end-to-end tests of saved games share: the demo's message text, dialog and load
// plates read from screenshots, and a script's lines.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/demo_run_util.h"
#include "tests/app/demo_shot.h"
#include "tests/support/GxDemoGame.h"

namespace savee2e {

// The text area of the message window.
inline int TextDiff(const coretest::Shot& a, const coretest::Shot& b)
{
    using namespace gxdemo;
    return coretest::Changed(a, b, kTextLeft, kTextTop, kTextLeft + kTextWidth, kTextTop + kTextHeight);
}

// The same for the shape of the text alone: pixels of the text area that are ink in one and not
// in the other, whatever colour the window gives a line read before.
inline int TextInkDiff(const coretest::Shot& a, const coretest::Shot& b)
{
    using namespace gxdemo;
    auto ink = [](uint32_t c) { return (c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF) > 3 * 110; };
    int n = 0;
    for (uint32_t y = kTextTop; y < kTextTop + kTextHeight; ++y)
        for (uint32_t x = kTextLeft; x < kTextLeft + kTextWidth; ++x) n += ink(a.At(x, y)) != ink(b.At(x, y));
    return n;
}

inline std::vector<std::string> ScriptLines(const std::filesystem::path& file)
{
    std::string text;
    coretest::ReadFile(file, text);
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

// The package of a game folder written by the author's tool, as the README's loop does: its exit
// status; what it printed goes to "gxpack.txt" beside the folder.
inline int RunGxpack(const std::filesystem::path& game)
{
    const std::string command = "\"" + std::string(GX_BINARY_DIR) + "/tools/gxpack\" '" + game.string() + "' >'" +
                                (game.parent_path() / "gxpack.txt").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The arrays filled with "" one element a statement: the frame's statement budget takes about
// 740 frames for it, done by frame 900.
constexpr int kFilled = 950;

// Four arrays of 1,048,576 elements, each filled with "" (the values' total), after a first line
// (and what is given before and after it); then a line saying so, one of the count, and the end.
inline std::string FillingStory(const std::string& before, const std::string& afterFirstLine)
{
    return before +
           "GLOBAL a1[1048576]\nGLOBAL a2[1048576]\nGLOBAL a3[1048576]\nGLOBAL a4[1048576]\nGLOBAL n = 0\n*MAIN\n"
           "fin(0)\nbg(\"sky\", 0)\nmsg(\"まだ空です。\")\n" +
           afterFirstLine +
           "*FILL\na1[n] = \"\"\na2[n] = \"\"\na3[n] = \"\"\na4[n] = \"\"\nn = n + 1\nIF (n < 1048576) {\n"
           "jump(\"FILL\")\n}\nmsg(\"満ちました。\")\nmsg(str(n))\nmsg(\"おしまいです。\")\njumptotitle()\n";
}

// The story written into the game folder and packed by the author's tool (the labels the demo's
// tables name that it leaves out declared beside it).
inline bool UseStory(const coretest::DemoCopy& demo, const std::string& story)
{
    coretest::WriteFile(demo.game / "scripts" / "main.txt", story);
    const std::string tables = gxdemo::TableLabelsScript(story);
    std::error_code ec;
    std::filesystem::remove(demo.game / "scripts" / "tables.txt", ec);
    if (!tables.empty()) coretest::WriteFile(demo.game / "scripts" / "tables.txt", tables);
    return RunGxpack(demo.game) == 0;
}

// From a line standing at `at`: the save or load screen, the plate, yes; then, unless the
// answer is a dialog to be read, back to the story.
inline void SaveOrLoad(coretest::Input& in, int at, int button, int plate)
{
    using namespace gxdemo;
    in.Click(at, MesButtonX(button), kMesButtonY);
    in.Click(at + 45, PlateCenterX(plate), PlateCenterY(plate)).Click(at + 75, kDialogYesX, kDialogButtonY);
}

// Bright pixels of the dialog's text below its first line: the story's words take three lines,
// a damaged file's one.
inline int DialogLowerLines(const coretest::Shot& s)
{
    using namespace gxdemo;
    return s.Bright(kDialogTextLeft, kDialogTextTop + 40, kDialogTextLeft + kDialogTextWidth, kDialogTextTop + 75);
}

// The dialog's lone OK button, and the place of its yes button, which a lone OK leaves empty.
inline int DialogOk(const coretest::Shot& s)
{
    using namespace gxdemo;
    return s.Bright(kDialogOkX - 58, kDialogButtonY - 18, kDialogOkX + 58, kDialogButtonY + 18);
}
inline int DialogYes(const coretest::Shot& s)
{
    using namespace gxdemo;
    return s.Bright(kDialogYesX - 58, kDialogButtonY - 18, kDialogYesX - 2, kDialogButtonY + 18);
}

// The second text line of a plate of the left column (the title, empty in the demo, or the mark).
inline int PlateMark(const coretest::Shot& s, int plate = 0)
{
    const uint32_t top = 150 + 131 * static_cast<uint32_t>(plate);
    return s.Bright(52 + 152, top + 34, 52 + 430, top + 60);
}

}  // namespace savee2e

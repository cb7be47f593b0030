/*
 * Finds widget texts in a game package that spill below their widget. Captions of text buttons in
 * the UI layout table are checked, and so are literal string arguments of `sel` calls in the named
 * scripts, which are measured against the btn_select0 module. Each text is laid out with
 * GxUILayoutTextBlock in a Room taken from its module and the package's font sizes. Fault turns an
 * overflow into a message that says whether the font is too tall for one line or the text wraps
 * into too many lines. GxGameFolderLines supplies the table files' raw lines, so that each caption
 * finding can name its file and line.
 */
#include "tests/support/GxWidgetTextCheck.h"

#include <algorithm>
#include <string_view>

#include "core/GxCharClass.h"
#include "core/GxString.h"
#include "game/DBRukoChar.h"
#include "game/GxSystemConfig.h"
#include "moa/GxMoa.h"
#include "moa/GxMoaToken.h"
#include "core/GxBinBuffer.h"
#include "core/GxFile.h"
#include "screen/DBUILayout.h"
#include "screen/DBUIModule.h"
#include "tests/support/GxGamePackage.h"
#include "ui/GxTaskUIBase.h"
#include "ui/GxUIText.h"

namespace {

constexpr std::u16string_view kChoiceModule = u"btn_select0";

// Linear scan of the rows made; the first row with that exact name wins, and null when none has
// it.
const DBUIModuleData* FindModule(std::u16string_view name)
{
    const DBUIModule& table = GxGetDBUIModule();
    for (int32_t i = 0; i < table.GetRowsMade(); ++i)
        if (const DBUIModuleData* row = table.GetRow(i); row && row->ModuleName == name) return row;
    return nullptr;
}

// The widget's text room as a text button takes it from its module: an empty client size is the
// widget's less its margins.
struct Room
{
    int32_t width = 0, height = 0, top = 0, size = 0, font = 0;
};

Room RoomOf(const DBUIModuleData& m, const GxSystemConfig& settings)
{
    Room r;
    // A zero client width falls back to the widget width less a margin each side: width 120 with
    // ClientLeft 8 gives 104. The full widget height is the limit, and text starts ClientTop down.
    r.width = m.ClientWidth != 0 ? m.ClientWidth : m.Width - 2 * m.ClientLeft;
    r.top = m.ClientTop;
    r.height = m.Height;
    // A font index outside the settings' size table falls back to font 2.
    r.font = m.FontIndex >= 0 && m.FontIndex < GxUISettings::kFontSizeCount ? m.FontIndex : 2;
    r.size = settings.m_FontSize[r.font];
    return r;
}

// The widest line the text needs, unwrapped (its own line breaks kept).
int64_t WidthNeeded(std::u16string_view text, int32_t size, char16_t lineBreak)
{
    int64_t widest = 0, line = 0;
    for (char16_t c : text) {
        if (c == lineBreak) {
            line = 0;
            continue;
        }
        // Each character's width class times half the size, truncated per character: class 2 at
        // size 23 adds 23, class 1 adds 11.
        line += int64_t{GxGetCharWidth(c)} * size / 2;
        widest = std::max(widest, line);
    }
    return widest;
}

// The message when the text's lines reach below the widget, else empty.
std::string Fault(std::u16string_view text, const Room& room, char16_t lineBreak, const std::string& what,
                  const std::string& widget)
{
    // Empty text, or a room with no size or width, yields no finding.
    if (text.empty() || room.size <= 0 || room.width <= 0) return {};
    const std::vector<GxUITextPlace> places =
        GxUILayoutTextBlock(text, room.size, 0, room.top, room.width, 1, lineBreak);
    int64_t bottom = 0;
    // The bottom is the lowest placed line's top plus one font size.
    for (const GxUITextPlace& p : places) bottom = std::max(bottom, p.y + room.size);
    if (bottom <= room.height) return {};
    // Lines are counted from the text's top, rounding up: top 4, size 23 and bottom 50 give
    // (50-4+22)/23 = 2. With size 38 and bottom 42 in a 30-pixel button, (42-4+37)/38 = 1, which
    // gives the height message.
    const int64_t lines = room.size > 0 ? (bottom - room.top + room.size - 1) / room.size : 0;
    // One line too tall for the widget: its height, not its width, is what the text passes.
    if (lines <= 1)
        return what + " \"" + GxWideToUtf8(text) + "\" fits the width of " + widget + " on one line, but at size " +
               std::to_string(room.size) + " (font " + std::to_string(room.font) + "), starting " + std::to_string(room.top) +
               " pixels down, its line reaches " + std::to_string(bottom) + " pixels down, past the button's height of " +
               std::to_string(room.height) + ": what passes it shows outside the button or under what stands below; give "
               "the font a smaller size (FONTSIZE_" + std::to_string(room.font) + " in system/sysconf.ini) or the module "
               "more height";
    return what + " \"" + GxWideToUtf8(text) + "\" needs " + std::to_string(WidthNeeded(text, room.size, lineBreak)) +
           " pixels on one line at size " + std::to_string(room.size) + " (font " + std::to_string(room.font) +
           "), but " + widget + " holds " + std::to_string(room.width) + ": it takes " + std::to_string(lines) +
           " lines, and what passes the button's " + std::to_string(room.height) +
           " pixels shows outside it or under what stands below; shorten it";
}

// The literal choices of one script.
void CheckChoices(const GxMoaScript& script, const std::u16string& name, const Room& room, char16_t lineBreak,
                  std::vector<GxWidgetTextFinding>& findings)
{
    const std::string widget = "the choice button (module " + GxWideToUtf8(kChoiceModule) + " of the UI module table)";
    for (size_t line = 0; line < script.m_Lines.size(); ++line) {
        const std::vector<GxMoaToken>& tokens = script.m_Lines[line].m_Tokens;
        // Each match needs `sel` as a builtin immediately followed by an opening bracket; i stops
        // one short of the end so that i+1 exists.
        for (size_t i = 0; i + 1 < tokens.size(); ++i) {
            if (tokens[i].GetType() != MOATOKEN_BUILTIN || tokens[i].GetStringView() != u"sel" ||
                tokens[i + 1].GetType() != MOATOKEN_BRACKETOPEN)
                continue;
            // The arguments at the call's own depth that are one string each.
            int depth = 0;
            // first marks where the current argument starts. For sel("Yes", "No") it is at "Yes",
            // the comma checks it, first moves to "No", and the closing bracket checks that and
            // ends the call.
            size_t first = i + 2;
            for (size_t k = i + 2; k < tokens.size(); ++k) {
                const int32_t type = tokens[k].GetType();
                // Round and square brackets share one depth count, so commas inside nested calls
                // or subscripts do not split arguments.
                if (type == MOATOKEN_BRACKETOPEN || type == MOATOKEN_SUBSCRIPTOPEN) {
                    ++depth;
                } else if ((type == MOATOKEN_BRACKETCLOSE || type == MOATOKEN_SUBSCRIPTCLOSE) && depth > 0) {
                    --depth;
                } else if (depth == 0 && (type == MOATOKEN_COMMA || type == MOATOKEN_BRACKETCLOSE)) {
                    // Only an argument of exactly one string token is measured; "a" + "b" spans
                    // three tokens and is skipped.
                    if (k == first + 1 && tokens[first].GetType() == MOATOKEN_STRING) {
                        std::string fault = Fault(tokens[first].GetStringView(), room, lineBreak, "the choice", widget);
                        // A script finding carries the script's name and the index of its line
                        // within the script, and leaves the file empty.
                        if (!fault.empty()) findings.push_back({name, {}, static_cast<int32_t>(line), std::move(fault)});
                    }
                    if (type == MOATOKEN_BRACKETCLOSE) break;
                    first = k + 1;
                }
            }
        }
    }
}

// The captions of the layout table's text buttons, each told at its line of the table's files.
void CheckCaptions(const GxGamePackageFolder& folder, std::vector<GxWidgetTextFinding>& findings)
{
    const GxSystemConfig& settings = folder.Settings();
    // The game folder as the report names it: the character table's path less its own name.
    const std::string charTable = GxWideToUtf8(kGxCharTableFile);
    const std::string& tablePath = folder.TablePath();
    // The prefix before the character table's file name; empty when the table path is shorter than
    // that name.
    const std::string game = tablePath.size() >= charTable.size() ? tablePath.substr(0, tablePath.size() - charTable.size()) : "";
    const char16_t* const files[] = {u"data/db_uilayout.txt", u"data/db_uilayout_bmap.txt"};
    std::vector<std::u16string> lines[2] = {GxGameFolderLines(files[0]), GxGameFolderLines(files[1])};
    // Per-file read positions: each match moves its file's cursor past the matched line, so rows
    // with the same name and caption map to successive lines in table order.
    size_t cursor[2] = {0, 0};
    const DBUILayout& layout = GxGetDBUILayout();
    for (int32_t i = 0; i < layout.GetRowsMade(); ++i) {
        const DBUILayoutData* row = static_cast<const DBUILayout&>(layout).GetRow(i);
        if (!row || row->Text.empty()) continue;
        // The row's line: the next one of a file that names the widget and holds the caption.
        int file = -1;
        size_t line = 0;
        const std::u16string name = u"\t" + row->TaskName + u"\t", caption = u"\t" + row->Text + u"\t";
        // The first file is searched from its cursor before the second; a row found in neither is
        // skipped.
        for (int f = 0; f < 2 && file < 0; ++f)
            for (size_t l = cursor[f]; l < lines[f].size(); ++l)
                if (lines[f][l].find(name) != std::u16string::npos && lines[f][l].find(caption) != std::u16string::npos) {
                    file = f;
                    line = l;
                    cursor[f] = l + 1;
                    break;
                }
        const DBUIModuleData* module = FindModule(row->ModuleName);
        // Only rows whose module exists and is a text button are measured.
        if (file < 0 || !module || module->UIType != static_cast<int32_t>(GxUIModuleType::TextButtonIs)) continue;
        const std::string widget = "the text button " + GxWideToUtf8(row->TaskName) + " (module " +
                                   GxWideToUtf8(row->ModuleName) + " of the UI module table)";
        std::string fault =
            Fault(row->Text, RoomOf(*module, settings), settings.m_TextControlChar4, "the caption", widget);
        // A caption finding leaves the script empty and carries the table file's path with the
        // index of the matched line, counting from 0.
        if (!fault.empty()) findings.push_back({{}, game + GxWideToUtf8(files[file]), static_cast<int32_t>(line), std::move(fault)});
    }
}


}  // namespace

std::vector<std::u16string> GxGameFolderLines(std::u16string_view path)
{
    std::vector<std::u16string> lines;
    GxBinBuffer buffer;
    // A failed load, or a buffer under two bytes, yields no lines; the buffer's last two bytes are
    // never part of the text.
    if (!GxFileLoadTextToBinBuffer(buffer, path, true) || buffer.GetSize() < 2) return lines;
    const std::u16string text =
        GxUtf8ToWide(std::string_view(reinterpret_cast<const char*>(buffer.GetBuffer()), buffer.GetSize() - 2));
    size_t at = 0;
    // The loop runs while at is at most the text length, so text ending in '\n' gives a final
    // empty line and empty text gives one empty line. Lines keep any '\r'.
    while (at <= text.size()) {
        const size_t end = std::min(text.find(u'\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

std::vector<GxWidgetTextFinding> GxCheckWidgetTexts(const GxMoa& program, const std::vector<std::u16string>& scripts,
                                                    const GxGamePackageFolder* folder)
{
    std::vector<GxWidgetTextFinding> findings;
    // Without a package folder there is nothing to measure against.
    if (!folder) return findings;
    const GxSystemConfig& settings = folder->Settings();
    CheckCaptions(*folder, findings);
    const DBUIModuleData* module = FindModule(kChoiceModule);
    // Captions are checked even when the choice module is missing; only the choice check needs it.
    if (!module) return findings;
    const Room room = RoomOf(*module, settings);
    // Script names that the program does not know are skipped without a finding.
    for (const std::u16string& name : scripts)
        if (const GxMoaScript* script = program.FindScript(name))
            CheckChoices(*script, name, room, settings.m_TextControlChar4, findings);
    return findings;
}

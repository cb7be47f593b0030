#include "tests/support/GxWidgetTextCheck.h"

#include <algorithm>
#include <string_view>

#include "core/GxCharClass.h"
#include "core/GxString.h"
#include "game/GxSystemConfig.h"
#include "moa/GxMoa.h"
#include "moa/GxMoaToken.h"
#include "screen/DBUIModule.h"
#include "tests/support/GxGamePackage.h"
#include "ui/GxUIText.h"

namespace {

constexpr std::u16string_view kChoiceModule = u"btn_select0";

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
    r.width = m.ClientWidth != 0 ? m.ClientWidth : m.Width - 2 * m.ClientLeft;
    r.top = m.ClientTop;
    r.height = m.Height;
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
        line += int64_t{GxGetCharWidth(c)} * size / 2;
        widest = std::max(widest, line);
    }
    return widest;
}

// The message when the text's lines reach below the widget, else empty.
std::string Fault(std::u16string_view text, const Room& room, char16_t lineBreak)
{
    if (text.empty() || room.size <= 0 || room.width <= 0) return {};
    const std::vector<GxUITextPlace> places =
        GxUILayoutTextBlock(text, room.size, 0, room.top, room.width, 1, lineBreak);
    int64_t bottom = 0;
    for (const GxUITextPlace& p : places) bottom = std::max(bottom, p.y + room.size);
    if (bottom <= room.height) return {};
    const int64_t lines = room.size > 0 ? (bottom - room.top + room.size - 1) / room.size : 0;
    return "the choice \"" + GxWideToUtf8(text) + "\" needs " + std::to_string(WidthNeeded(text, room.size, lineBreak)) +
           " pixels on one line at size " + std::to_string(room.size) + " (font " + std::to_string(room.font) +
           "), but the choice button (module " + GxWideToUtf8(kChoiceModule) + " of the UI module table) holds " +
           std::to_string(room.width) + ": it takes " + std::to_string(lines) + " lines, and what passes the button's " +
           std::to_string(room.height) + " pixels shows outside it or under the next choice; shorten it";
}

}  // namespace

std::vector<GxWidgetTextFinding> GxCheckWidgetTexts(const GxMoaScript& script, const GxGamePackageFolder* folder)
{
    std::vector<GxWidgetTextFinding> findings;
    const DBUIModuleData* module = folder ? FindModule(kChoiceModule) : nullptr;
    if (!module) return findings;
    const Room room = RoomOf(*module, folder->Settings());
    const char16_t lineBreak = folder->Settings().m_TextControlChar4;
    for (size_t line = 0; line < script.m_Lines.size(); ++line) {
        const std::vector<GxMoaToken>& tokens = script.m_Lines[line].m_Tokens;
        for (size_t i = 0; i + 1 < tokens.size(); ++i) {
            if (tokens[i].GetType() != MOATOKEN_BUILTIN || tokens[i].GetStringView() != u"sel" ||
                tokens[i + 1].GetType() != MOATOKEN_BRACKETOPEN)
                continue;
            // The arguments at the call's own depth that are one string each.
            int depth = 0;
            size_t first = i + 2;
            for (size_t k = i + 2; k < tokens.size(); ++k) {
                const int32_t type = tokens[k].GetType();
                if (type == MOATOKEN_BRACKETOPEN || type == MOATOKEN_SUBSCRIPTOPEN) {
                    ++depth;
                } else if ((type == MOATOKEN_BRACKETCLOSE || type == MOATOKEN_SUBSCRIPTCLOSE) && depth > 0) {
                    --depth;
                } else if (depth == 0 && (type == MOATOKEN_COMMA || type == MOATOKEN_BRACKETCLOSE)) {
                    if (k == first + 1 && tokens[first].GetType() == MOATOKEN_STRING) {
                        if (std::string fault = Fault(tokens[first].GetStringView(), room, lineBreak); !fault.empty())
                            findings.push_back({static_cast<int32_t>(line), std::move(fault)});
                    }
                    if (type == MOATOKEN_BRACKETCLOSE) break;
                    first = k + 1;
                }
            }
        }
    }
    return findings;
}

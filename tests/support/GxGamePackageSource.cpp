// A script file's text as the package writer reads it: its encoding, and the lines the syntax
// refuses left out so that the rest of the file is checked.
#include <algorithm>
#include <set>
#include <utility>

#include "core/GxString.h"
#include "tests/support/GxGamePackageChecks.h"

namespace gxpack {

int32_t FirstLineNotUtf8(std::string_view text)
{
    // A native path keeps each byte outside UTF-8 as an escape of its own (a lone U+DC80-U+DCFF).
    const std::u16string wide = GxPathFromNative(text);
    int32_t line = 0;
    for (size_t i = 0; i < wide.size(); ++i) {
        const char16_t c = wide[i];
        if (c == u'\n') ++line;
        const bool afterHigh = i > 0 && wide[i - 1] >= 0xD800 && wide[i - 1] <= 0xDBFF;
        if (c >= 0xDC80 && c <= 0xDCFF && !afterHigh) return line;
    }
    return -1;
}

std::u16string Utf16Text(std::string_view bytes)
{
    const bool big = bytes.rfind("\xFE\xFF", 0) == 0;
    std::u16string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        text += static_cast<char16_t>(big ? (a << 8 | b) : (b << 8 | a));
    }
    return text;
}

bool AddScriptWithItsLabels(GxMoaPackageBuilder& builder, const std::u16string& name, std::u16string source,
                            std::vector<GxMoaPackageBuilder::Diagnostic>& told)
{
    size_t said = builder.GetDiagnostics().size();
    if (builder.AddScript(name, source)) return true;
    told.insert(told.end(), builder.GetDiagnostics().begin() + static_cast<std::ptrdiff_t>(said), builder.GetDiagnostics().end());
    // A line made empty may leave another refused (the "}" of a block whose "{" it held): a few rounds.
    for (int round = 0; round < 8; ++round) {
        std::set<int32_t> refused;
        for (size_t k = said; k < builder.GetDiagnostics().size(); ++k)
            if (builder.GetDiagnostics()[k].script == name) refused.insert(builder.GetDiagnostics()[k].line);
        if (refused.empty() || *refused.begin() < 0) break;
        std::u16string blanked;
        int32_t line = 0;
        for (size_t at = 0; at <= source.size(); ++line) {
            const size_t end = std::min(source.find(u'\n', at), source.size());
            if (refused.count(line) == 0) blanked.append(source, at, end - at);
            if (end < source.size()) blanked += u'\n';
            at = end + 1;
        }
        source = std::move(blanked);
        said = builder.GetDiagnostics().size();
        if (builder.AddScript(name, source)) break;
    }
    return false;
}

}  // namespace gxpack

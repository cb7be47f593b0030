// The labels of a package's scripts as an author misses them: in another case, spelled nearly so,
// or local to another script; and the findings of a script file.
#include <algorithm>
#include <utility>

#include "core/GxString.h"
#include "moa/GxMoa.h"
#include "tests/support/GxGamePackageChecks.h"

namespace gxpack {

// Each finding is kept in the order it was added. Its line also goes into the set of lines with
// any finding and, for an error, into the set of lines with an error, so those sets can be asked
// by line without walking m_Lines.
void Findings::Add(int32_t line, bool error, std::string message)
{
    m_Lines.push_back({line, error, std::move(message)});
    m_AnyLines.insert(line);
    if (error) m_ErrorLines.insert(line);
}

// Adds the reason to every finding already on that line that does not yet contain it, so the same
// reason given twice is added once; a line with no finding stays without one.
void Findings::Explain(int32_t line, const std::string& why)
{
    for (Line& l : m_Lines)
        if (l.line == line && l.message.find(why) == std::string::npos) l.message += " " + why;
}

void Findings::Write(const std::filesystem::path& file, std::string& report)
{
    std::stable_sort(m_Lines.begin(), m_Lines.end(), [](const Line& a, const Line& b) { return a.line < b.line; });
    for (const Line& l : m_Lines)
        report += file.string() + ":" + std::to_string(l.line + 1) + (l.error ? ": error: " : ": warning: ") + l.message + "\n";
}

std::string JoinWords(const std::vector<std::string>& words)
{
    std::string out;
    for (size_t i = 0; i < words.size(); ++i) {
        // Commas between words and " and " before the last: {"a","b","c"} gives "a, b and c",
        // {"a","b"} gives "a and b", one word stands alone, none gives "".
        if (i > 0) out += i + 1 == words.size() ? " and " : ", ";
        out += words[i];
    }
    return out;
}

namespace {

// Letters left out, added, changed, or two neighbours swapped, counted one each; past `most` the
// count stops (most + 1).
size_t SpellingDistance(std::u16string_view a, std::u16string_view b, size_t most)
{
    const size_t n = a.size(), m = b.size();
    // Each letter of the length difference costs one edit, so a difference past `most` can be
    // returned at once without filling the rows.
    if ((n > m ? n - m : m - n) > most) return most + 1;
    // `before` holds row i-2, which the swap of two neighbours needs; `row` holds row i-1 and
    // `now` holds row i. All three are reused by swapping instead of keeping the whole table.
    std::vector<size_t> before(m + 1), row(m + 1), now(m + 1);
    for (size_t j = 0; j <= m; ++j) row[j] = j;
    for (size_t i = 1; i <= n; ++i) {
        now[0] = i;
        size_t least = now[0];
        for (size_t j = 1; j <= m; ++j) {
            const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            now[j] = std::min({row[j] + 1, now[j - 1] + 1, row[j - 1] + change});
            // Two neighbours swapped cost one step back from two rows above. For example, "MIAN"
            // against "MAIN" gives 1 here, not the 2 that two changed letters would cost.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) now[j] = std::min(now[j], before[j - 2] + 1);
            least = std::min(least, now[j]);
        }
        // When every entry of a row is past `most`, the count is returned as most + 1.
        if (least > most) return most + 1;
        before.swap(row);
        row.swap(now);
    }
    // After the last swap, `row` is the final row. With an empty `a`, the loop never runs and the
    // initial row gives m.
    return row[m];
}

}  // namespace

std::u16string NearestSpelling(std::u16string_view word, const std::vector<std::u16string_view>& names)
{
    // One slip in a short name, two in a longer one: more reads as another name.
    const size_t most = word.size() <= 3 ? 0 : word.size() <= 6 ? 1 : 2;
    // A word of three letters or fewer gets no guess, since one slip there already reads as
    // another name.
    if (most == 0) return {};
    // Spelling is compared case-folded, but the skip below is by exact name. A name that differs
    // only in case therefore has distance 0 and wins.
    const std::u16string folded = GxToLower(word);
    size_t best = most + 1;
    std::u16string_view nearest;
    for (std::u16string_view name : names) {
        if (name == word) continue;
        // The limit shrinks to the best distance found so far, so later names stop counting
        // sooner.
        const size_t limit = std::min(best, most);
        const size_t d = SpellingDistance(folded, GxToLower(name), limit);
        // A tie goes to the smaller name, so the result does not depend on the order of `names`.
        // For "MAINN" (most 1), both "MAIN" and "MAINS" are at 1, and "MAIN" is picked.
        if (d <= limit && (d < best || (d == best && name < nearest))) {
            best = d;
            nearest = name;
        }
    }
    return best <= most ? std::u16string(nearest) : std::u16string();
}

const LabelNames::FoldedNames& LabelNames::Folded() const
{
    // The index is built on the first call only; labels declared after that are not in it.
    if (m_Made) return m_Folded;
    // Global labels are filed with an empty script, local ones with the name of the script that
    // declares them; all are keyed by their lower-case name.
    for (const auto& [name, def] : m_Program.m_pLabelDefine) m_Folded[GxToLower(name)].push_back({std::u16string(), name});
    for (const auto& [scriptName, script] : m_Program.m_pScriptDefine)
        for (const auto& [name, def] : script->m_pLabelDefine) m_Folded[GxToLower(name)].push_back({scriptName, name});
    m_Made = true;
    return m_Folded;
}

std::u16string LabelNames::OtherCase(std::u16string_view label, std::u16string_view script) const
{
    const auto& folded = Folded();
    auto it = folded.find(GxToLower(label));
    if (it == folded.end()) return {};
    // Only a global label or one local to this script can be reached from it. Globals are filed
    // first, so one of them wins over a local one of the same letters.
    for (const Declared& d : it->second)
        if (d.name != label && (d.script.empty() || d.script == script)) return d.name;
    return {};
}

std::u16string LabelNames::NearSpelling(std::u16string_view label, std::u16string_view script) const
{
    std::vector<std::u16string_view> reached;
    for (const auto& [lower, declared] : Folded()) {
        const size_t a = lower.size(), b = label.size();
        // Names whose folded length differs by more than 2 are skipped before measuring, as 2 is
        // the most slips NearestSpelling accepts.
        if ((a > b ? a - b : b - a) > 2) continue;
        for (const Declared& d : declared)
            if (d.script.empty() || d.script == script) reached.push_back(d.name);
    }
    return NearestSpelling(label, reached);
}

std::vector<std::string> LabelNames::Declaring(std::u16string_view label, std::u16string_view script) const
{
    std::vector<std::string> out;
    const auto& folded = Folded();
    auto it = folded.find(GxToLower(label));
    if (it == folded.end()) return out;
    // Only the exact name counts here, declared locally in a script other than this one.
    for (const Declared& d : it->second)
        if (d.name == label && !d.script.empty() && d.script != script) out.push_back(GxWideToUtf8(d.script));
    return out;
}

std::string LabelGuess(const LabelNames& labels, std::u16string_view label, std::u16string_view script)
{
    // A label that differs only in case is told before a near spelling, as its letters match
    // exactly.
    if (const std::u16string other = labels.OtherCase(label, script); !other.empty())
        return " (did you mean \"" + GxWideToUtf8(other) + "\"? a label's case counts)";
    if (const std::u16string near = labels.NearSpelling(label, script); !near.empty())
        return " (did you mean \"" + GxWideToUtf8(near) + "\"?)";
    return {};
}

std::string LabelFault(std::u16string_view word, const std::string& lead, std::u16string_view label,
                       const GxMoaScript& script, const LabelNames& labels)
{
    const std::string text = GxWideToUtf8(label);
    const std::string scriptName = GxWideToUtf8(script.m_ScriptName);
    std::string fault = GxWideToUtf8(word) + ": " + lead + "no label \"" + text + "\"";
    // The empty-name case is tested first, since label[0] below needs at least one letter.
    if (label.empty()) return fault + " (an empty text names no label)";
    if (label[0] == u'*') return fault + " (a label is named without its \"*\")";
    const std::string guess = LabelGuess(labels, label, script.m_ScriptName);
    // A name without a leading "@" is looked up among every script's labels; with no guess, the
    // message says no script declares it at all.
    if (label[0] != u'@') return fault + " in any script" + (guess.empty() ? " (no script has a line *" + text + ")" : guess);
    fault += " in " + scriptName;
    // The same letters in another case in reach of this script explain the miss better than other
    // scripts' locals, so that guess is given alone.
    if (!labels.OtherCase(label, script.m_ScriptName).empty()) return fault + guess;
    const std::vector<std::string> declaring = labels.Declaring(label, script.m_ScriptName);
    if (declaring.empty()) {
        if (!guess.empty()) return fault + guess;
        return fault + " (a label whose name starts with \"@\" is found only in its own script)";
    }
    // For example, "@end" declared in scripts a and b and used in c gives "a and b declare *@end
    // ... as *end, to reach it from c"; substr(1) drops the "@".
    return fault + ": " + JoinWords(declaring) + (declaring.size() > 1 ? " declare *" : " declares *") + text +
           ", and a label whose name starts with \"@\" is reached only from its own script (declare it without the \"@\", as *" +
           text.substr(1) + ", to reach it from " + scriptName + ")";
}

}  // namespace gxpack

// What a player can reach and see, for the package writer: the labels the engine starts the story
// at by their names (the title's, the settings', the data tables'), the first screen of a new game,
// the variables of every condition and the pages of a text block.
#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <utility>

#include "core/GxString.h"
#include "game/GxCommandNeeds.h"
#include "game/GxSystemConfig.h"
#include "moa/GxMoa.h"
#include "moa/GxMoaBuiltinDefault.h"
#include "tests/support/GxGamePackage.h"
#include "tests/support/GxGamePackageChecks.h"
#include "tests/support/GxWidgetTextCheck.h"

namespace fs = std::filesystem;

namespace gxpack {

namespace {

// What the scripts do that lets a player reach the tables' labels: open the battle map, mark
// replayed scenes (each label written out; any of them where one is computed or all are marked).
struct Openers
{
    // Set by any bmap_jumptoselect anywhere on any line.
    bool battleMap = false;
    // Set by rp.setall, or by rp.set whose first argument is not written out; then every replay
    // row counts as marked.
    bool anyReplay = false;
    // The labels that rp.set names as a written-out first argument.
    std::set<std::u16string, std::less<>> replays;
};

// Every token of every line is scanned, not only the first, so a command later on a line counts
// too.
Openers FindOpeners(const GxMoa& program)
{
    Openers o;
    std::vector<std::pair<size_t, size_t>> args;
    for (const auto& [name, script] : program.m_pScriptDefine) {
        for (const GxMoaScriptStep& step : script->m_Lines) {
            const std::vector<GxMoaToken>& tokens = step.m_Tokens;
            for (size_t i = 0; i < tokens.size(); ++i) {
                if (tokens[i].GetType() != MOATOKEN_BUILTIN) continue;
                const std::u16string_view word = tokens[i].GetStringView();
                if (word == u"bmap_jumptoselect") o.battleMap = true;
                else if (word == u"rp.setall") o.anyReplay = true;
                else if (word == u"rp.set" && i + 1 < tokens.size() && tokens[i + 1].GetType() == MOATOKEN_BRACKETOPEN &&
                         CallArguments(tokens, i + 1, args)) {
                    // An empty first argument, as in rp.set(), marks nothing.
                    if (const GxMoaToken* label = LiteralArgument(tokens, args, 0)) o.replays.insert(label->GetString());
                    else if (!args.empty() && args[0].second > 0) o.anyReplay = true;
                }
            }
        }
    }
    return o;
}

// " (did you mean "X"?)" for a label no script declares, unless X is one that another of the same
// list names (a row's neighbour is no slip of it); else where to declare it.
std::string GuessOutside(const LabelNames& labels, std::u16string_view label, const std::vector<std::u16string>& others)
{
    // True when the name is another label of the same list, so a row's neighbour is never offered
    // as the slip.
    const auto other = [&](const std::u16string& name) {
        return std::find(others.begin(), others.end(), name) != others.end();
    };
    // An empty script name limits both guesses to global labels. For example, with rows "ED_01"
    // and "ED_02", a missing "ED_03" is 1 from "ED_01", but no guess is given because "ED_01" is
    // in the same list.
    if (const std::u16string c = labels.OtherCase(label, u""); !c.empty() && !other(c))
        return " (did you mean \"" + GxWideToUtf8(c) + "\"? a label's case counts)";
    if (const std::u16string near = labels.NearSpelling(label, u""); !near.empty() && !other(near))
        return " (did you mean \"" + GxWideToUtf8(near) + "\"?)";
    // A rejected guess is not replaced by a worse one; it falls through to saying no script
    // declares the label.
    return " (no script has a line *" + GxWideToUtf8(label) + ")";
}

// "<file>:<line>" of the last line that sets the key in the settings file (read as play reads it);
// the file alone when none does.
std::string SettingAt(const fs::path& game, std::u16string_view file, std::u16string_view key)
{
    const std::vector<std::u16string> lines = GxGameFolderLines(file);
    size_t at = 0;
    for (size_t line = 0; line < lines.size(); ++line) {
        std::u16string_view text = lines[line];
        while (!text.empty() && (text[0] == u' ' || text[0] == u'\t' || text[0] == u'\uFEFF')) text.remove_prefix(1);
        // The key must be followed only by spaces or tabs and then "=", so a longer key that
        // starts with it, such as "LABEL_NAME_EXTRA2", does not match.
        if (text.substr(0, key.size()) != key) continue;
        text.remove_prefix(key.size());
        while (!text.empty() && (text[0] == u' ' || text[0] == u'\t')) text.remove_prefix(1);
        if (!text.empty() && text[0] == u'=') at = line + 1;
    }
    return (game / GxWideToUtf8(file)).string() + (at > 0 ? ":" + std::to_string(at) : std::string());
}

}  // namespace

// Returns false when any error is written; warnings leave it true.
bool CheckStoryLabels(const GxGamePackageFolder& folder, const std::string& gameFolder, const GxMoa& program,
                      const LabelNames& labels, std::string& report)
{
    bool ok = true;
    const fs::path game(gameFolder);
    if (!program.FindLabelDefine(u"MAIN")) {
        report += (game / "scripts").string() + ": error: no script declares the label MAIN" +
                  GuessOutside(labels, u"MAIN", {}) +
                  ", where the title's first button starts a new game: play shows a black screen with the error banner "
                  "there (begin the story with a line *MAIN)\n";
        ok = false;
    }
    // An empty name means the settings have no extra label to check.
    const std::u16string& extra = folder.Settings().m_LabelNameExtra;
    if (!extra.empty() && !program.FindLabelDefine(extra)) {
        report += SettingAt(game, u"system/sysconf.ini", u"LABEL_NAME_EXTRA") + ": error: LABEL_NAME_EXTRA names the label \"" +
                  GxWideToUtf8(extra) + "\", where the title's extra button starts the story, and no script declares it" +
                  GuessOutside(labels, extra, {}) +
                  ": when the player picks it, play stops the story with the error banner (declare *" + GxWideToUtf8(extra) +
                  ", or leave LABEL_NAME_EXTRA out)\n";
        ok = false;
    }
    const Openers opens = FindOpeners(program);
    const auto& rows = folder.TableLabels();
    // Each table row whose label no script declares globally gets one finding.
    for (const GxGamePackageFolder::TableLabel& row : rows) {
        // Play starts the story at a table's label as at a global one.
        if (program.FindLabelDefine(row.label)) continue;
        const std::string label = GxWideToUtf8(row.label);
        // Other rows are told apart by address, so a row with the same label elsewhere in the file
        // still counts as a neighbour.
        std::vector<std::u16string> others;
        for (const GxGamePackageFolder::TableLabel& r : rows)
            if (r.file == row.file && &r != &row) others.push_back(r.label);
        // "%s" is filled with "error" or "warning" by `put`.
        const std::string said = row.file + ":" + std::to_string(row.line) + ": %s: the row of ID " + std::to_string(row.id) +
                                 " names the label \"" + label + "\" in its Label column, and no script declares it";
        const auto put = [&](bool error, const std::string& rest) {
            std::string line = said;
            line.replace(line.find("%s"), 2, error ? "error" : "warning");
            report += line + rest + "\n";
            // Only an error clears `ok`.
            ok = ok && !error;
        };
        // A replay row whose scene is never marked is only a warning, since no player can pick it;
        // this is tested before the battle map.
        if (row.replay && !opens.anyReplay && opens.replays.count(row.label) == 0) {
            put(false, ": no script marks its scene (rp.set(\"" + label + "\")), so its plate in the replay room stays "
                       "locked and no player can pick it (declare *" + label + " and mark the scene where the story passes "
                       "it, or remove the row)");
            continue;
        }
        // Likewise a battle map row is only a warning when no script opens the battle map.
        if (row.battleMap && !opens.battleMap) {
            put(false, ": no script opens the battle map (bmap_jumptoselect()), so no player can pick its button (declare *" +
                           label + " where a script opens the battle map, or remove the row; a game without a battle map "
                           "needs neither data/db_uilayout_bmap.txt nor data/db_uimodule_bmap.txt)");
            continue;
        }
        // A row that a player can reach is an error.
        put(true, GuessOutside(labels, row.label, others) +
                      (row.replay ? ": when the player picks its scene, play stops the story with the error banner"
                                  : ": when the player picks it, play stops the story with the error banner"));
    }
    return ok;
}

namespace {

// A step of a script, both by index into FadeInWalk's lists; -1 marks no place.
struct Place
{
    int32_t script = -1;
    int32_t step = -1;
    // Ordering by script and then step lets Place key a std::set and a std::map.
    bool operator<(const Place& o) const { return script != o.script ? script < o.script : step < o.step; }
};

// The story's way from *MAIN before the screen fades in: a new game starts faded out.
class FadeInWalk
{
public:
    // Scripts are numbered in the map's name order. m_Names points into the map's keys, so `flows`
    // must outlive the walk. m_Scripts holds null for a script the program does not have.
    FadeInWalk(const GxMoa& program, const std::map<std::u16string, GxFlowScript>& flows) : m_Program(program)
    {
        for (const auto& [name, flow] : flows) {
            m_Index.emplace(name, static_cast<int32_t>(m_Names.size()));
            m_Names.push_back(&name);
            m_Flows.push_back(&flow);
            m_Scripts.push_back(program.FindScript(name));
        }
    }

    // The first line the story shows text or waits at before any fin(): its script, line and what it
    // does; no script when none.
    struct Found
    {
        const std::u16string* script = nullptr;
        int32_t line = 0;
        std::string what;
        bool text = false;
    };
    // The walk is breadth-first from *MAIN, so a dark step found first is among those fewest steps
    // away.
    Found FirstDark()
    {
        const GxMoaLabelDefinition* main = m_Program.FindLabelDefine(u"MAIN");
        if (!main) return {};
        std::deque<Place> work;
        std::set<Place> seen;
        const auto reach = [&](Place p) {
            // Invalid places and places already seen are dropped, so each step is queued once and
            // loops end.
            if (p.script >= 0 && p.step >= 0 && seen.insert(p).second) work.push_back(p);
        };
        // From -1, a label whose position names no script resolves to no place, and nothing is
        // walked.
        reach(Find(*main, -1));
        while (!work.empty()) {
            const Place p = work.front();
            work.pop_front();
            const GxFlowStep& s = Step(p);
            // A fin() ends this way: nothing after it runs in the dark.
            if (IsFadeIn(p)) continue;
            Found f = Dark(p);
            if (f.script) return f;
            bool calledFadeIn = false;
            const GxFlowScript& flow = *m_Flows[static_cast<size_t>(p.script)];
            // Jump, call and choice targets are always followed, since a target may itself be
            // dark.
            for (int32_t k = 0; k < s.targetCount; ++k) {
                const GxFlowTarget& t = flow.targets[static_cast<size_t>(s.targetBegin + k)];
                const Place to = Find(*t.label, p.script);
                reach(to);
                calledFadeIn = calledFadeIn || (t.call && MayFadeIn(to));
            }
            // A called block that fades in has done so when it returns here (gxpack cannot tell
            // which of its ways runs).
            if (calledFadeIn) continue;
            // Steps further down the script are followed only when no called block on this step
            // may fade in; kEnd is past the script and has no step.
            for (int32_t k = 0; k < s.nextCount; ++k) {
                const int32_t n = flow.next[static_cast<size_t>(s.nextBegin + k)];
                if (n != GxFlowStep::kEnd) reach({p.script, n});
            }
        }
        return {};
    }

private:
    Place Find(const GxMoaLabelDefinition& label, int32_t from) const
    {
        // A label whose position names no script is sought in the script of the step that names
        // it.
        int32_t script = from;
        if (!label.m_Pos.m_ScriptName.empty()) {
            auto it = m_Index.find(label.m_Pos.m_ScriptName);
            if (it == m_Index.end()) return {};
            script = it->second;
        }
        // No place results when the script is unknown or no step stands at the label's position.
        if (script < 0) return {};
        const int32_t step = m_Flows[static_cast<size_t>(script)]->StepAt(label.m_Pos.m_Line, label.m_Pos.m_Pos);
        return step < 0 ? Place{} : Place{script, step};
    }

    const GxFlowStep& Step(Place p) const { return m_Flows[static_cast<size_t>(p.script)]->steps[static_cast<size_t>(p.step)]; }

    const GxMoaToken* Token(Place p) const
    {
        const GxMoaScript* script = m_Scripts[static_cast<size_t>(p.script)];
        // No token when the program has no script of that name; the checks that use this then see
        // neither fin() nor a dark step.
        if (!script) return nullptr;
        const GxFlowStep& s = Step(p);
        return &script->GetTokenAt(GxMoaRunPos(s.line, s.pos));
    }

    bool IsFadeIn(Place p) const
    {
        const GxMoaToken* t = Token(p);
        return t && t->GetType() == MOATOKEN_BUILTIN && t->GetStringView() == u"fin";
    }

    Found Dark(Place p) const
    {
        const GxMoaToken* t = Token(p);
        if (!t) return {};
        // `text` starts true and is cleared only for a wait.
        Found f{m_Names[static_cast<size_t>(p.script)], Step(p).line, {}, true};
        if (t->GetType() == MOATOKEN_TEXT) {
            f.what = "this text line shows";
            return f;
        }
        if (t->GetType() != MOATOKEN_BUILTIN) return {};
        const std::u16string_view word = t->GetStringView();
        const std::string w = GxWideToUtf8(word);
        if (word == u"msg" || word == u"msgn" || word == u"text") f.what = w + " shows text";
        else if (word == u"sel") f.what = "sel shows a choice";
        else if (word.substr(0, 3) == u"wa." || (word.size() > 3 && word.substr(word.size() - 3) == u".wa")) {
            f.what = w + " waits";
            f.text = false;
        } else {
            return {};
        }
        return f;
    }

    // Whether some way on from the step reaches a fin() (calls and jumps followed): made once for
    // every step, from each fin() back along the ways that lead to it.
    bool MayFadeIn(Place from)
    {
        // A place that resolved to nothing never fades in.
        if (from.script < 0) return false;
        // The marks are built on the first call and reused after. Edges are reversed from next
        // steps and targets, then flooded back from every fin().
        if (m_FadesIn.empty()) {
            std::map<Place, std::vector<Place>> before;
            std::vector<Place> work;
            for (size_t k = 0; k < m_Flows.size(); ++k) {
                const GxFlowScript& flow = *m_Flows[k];
                m_FadesIn.emplace_back(flow.steps.size(), false);
                for (size_t i = 0; i < flow.steps.size(); ++i) {
                    const Place p{static_cast<int32_t>(k), static_cast<int32_t>(i)};
                    const GxFlowStep& s = flow.steps[i];
                    for (int32_t n = 0; n < s.nextCount; ++n)
                        if (const int32_t to = flow.next[static_cast<size_t>(s.nextBegin + n)]; to != GxFlowStep::kEnd)
                            before[{p.script, to}].push_back(p);
                    for (int32_t t = 0; t < s.targetCount; ++t)
                        if (const Place to = Find(*flow.targets[static_cast<size_t>(s.targetBegin + t)].label, p.script);
                            to.script >= 0)
                            before[to].push_back(p);
                    // Each fin() step is a seed and is marked itself.
                    if (IsFadeIn(p)) work.push_back(p);
                }
            }
            for (const Place& p : work) m_FadesIn[static_cast<size_t>(p.script)][static_cast<size_t>(p.step)] = true;
            while (!work.empty()) {
                const Place p = work.back();
                work.pop_back();
                auto it = before.find(p);
                if (it == before.end()) continue;
                for (const Place& q : it->second) {
                    std::vector<bool>& marks = m_FadesIn[static_cast<size_t>(q.script)];
                    // A step already marked is not pushed again, so each step is handled at most
                    // once.
                    if (marks[static_cast<size_t>(q.step)]) continue;
                    marks[static_cast<size_t>(q.step)] = true;
                    work.push_back(q);
                }
            }
        }
        return m_FadesIn[static_cast<size_t>(from.script)][static_cast<size_t>(from.step)];
    }

    const GxMoa& m_Program;
    std::map<std::u16string, int32_t, std::less<>> m_Index;
    std::vector<const std::u16string*> m_Names;
    std::vector<const GxFlowScript*> m_Flows;
    std::vector<const GxMoaScript*> m_Scripts;
    std::vector<std::vector<bool>> m_FadesIn;  // by script and step
};

}  // namespace

void CheckFirstFadeIn(const GxMoa& program, const std::map<std::u16string, GxFlowScript>& flows,
                      std::map<std::u16string, Findings>& findingsOf)
{
    FadeInWalk walk(program, flows);
    const FadeInWalk::Found f = walk.FirstDark();
    // Only the first dark step found is told, as a warning.
    if (!f.script) return;
    findingsOf[*f.script].Add(f.line, false,
                              f.what + " before any fin() on the story's way from *MAIN: a new game starts faded out, and "
                              "only fin() fades the screen in, so the player " +
                                  (f.text ? "gets a black screen here" : "waits on a black screen here") +
                                  " (begin the story with fin(0) after *MAIN)");
}

void CheckConditionVariables(const GxMoaScript& script, const std::set<std::u16string, std::less<>>& known, Findings& findings)
{
    // Views into `known` serve as the candidate names for guesses.
    std::vector<std::u16string_view> names(known.begin(), known.end());
    std::vector<std::pair<size_t, size_t>> args;
    for (int32_t line = 0; line < script.GetLineCount(); ++line) {
        const std::vector<GxMoaToken>& tokens = script.m_Lines[static_cast<size_t>(line)].m_Tokens;
        // Text lines and label lines hold no condition.
        if (tokens.empty() || tokens[0].GetType() == MOATOKEN_TEXT || tokens[0].GetType() == MOATOKEN_LABEL) continue;
        // The token spans of the line's conditions: a block word's bracket, a conditional command's
        // first argument.
        std::vector<std::pair<size_t, size_t>> spans;
        // A span is (first token, count).
        for (size_t i = 0; i + 1 < tokens.size(); ++i) {
            const int32_t type = tokens[i].GetType();
            if (tokens[i + 1].GetType() != MOATOKEN_BRACKETOPEN) continue;
            // An if, else or while followed by a bracket is tracked by bracket depth. For `if ( $a
            // == 1 ) {`, the bracket at 1 closes at 5, giving span (2, 3). With no close, the span
            // runs to the line's end.
            if (type == MOATOKEN_IF || type == MOATOKEN_ELSE || type == MOATOKEN_WHILE) {
                int depth = 0;
                size_t k = i + 1;
                for (; k < tokens.size(); ++k) {
                    const int32_t t = tokens[k].GetType();
                    if (t == MOATOKEN_BRACKETOPEN) ++depth;
                    else if (t == MOATOKEN_BRACKETCLOSE && --depth == 0) break;
                }
                spans.emplace_back(i + 2, k - (i + 2));
            } else if (type == MOATOKEN_BUILTIN) {
                const std::u16string_view word = tokens[i].GetStringView();
                // For jumpif, callif and returnif, only the first argument is the condition.
                if ((word == u"jumpif" || word == u"callif" || word == u"returnif") && CallArguments(tokens, i + 1, args) &&
                    !args.empty())
                    spans.push_back(args[0]);
            }
        }
        std::vector<std::string> words, guesses;
        for (const auto& [first, count] : spans) {
            // The bound on tokens.size() keeps a span that runs to the line's end inside the line.
            for (size_t k = first; k < first + count && k < tokens.size(); ++k) {
                const GxMoaToken& t = tokens[k];
                // Only a variable that no line assigns is told.
                if ((t.GetType() != MOATOKEN_VARIABLE && t.GetType() != MOATOKEN_ARRAYVARIABLE) || known.count(t.GetStringView()))
                    continue;
                const std::string word = GxWideToUtf8(t.GetStringView());
                // A name is told once per line, however many conditions read it.
                if (std::find(words.begin(), words.end(), word) != words.end()) continue;
                words.push_back(word);
                if (const std::u16string near = NearestSpelling(t.GetStringView(), names); !near.empty())
                    guesses.push_back("\"" + GxWideToUtf8(near) + "\"");
            }
        }
        if (words.empty()) continue;
        const bool one = words.size() == 1;
        // All such variables of a line go into one warning.
        findings.Add(line, false,
                     "the condition reads " + JoinWords(words) + (one ? ", a variable" : ", variables") + " no line assigns" +
                         (guesses.empty() ? "" : " (did you mean " + JoinWords(guesses) + "?)") + ": " +
                         (one ? "it reads" : "they read") + " as empty (0) whenever play tests it, so the condition never "
                         "depends on what the story did: play goes on with that");
    }
}

void CheckTextBlockPages(const GxMoaScript& script, Findings& findings)
{
    for (int32_t line = 0; line < script.GetLineCount(); ++line) {
        const std::vector<GxMoaToken>& tokens = script.m_Lines[static_cast<size_t>(line)].m_Tokens;
        if (tokens.size() < 2 || tokens[0].GetType() != MOATOKEN_BUILTIN || tokens[0].GetStringView() != u"text" ||
            tokens[1].GetType() != MOATOKEN_BRACKETOPEN)
            continue;
        // The read starts past the line's last token.
        GxMoaRunPos p(line, script.GetTokenCount(line));
        const BlockRead block = ReadBlock(script, u"text", line, p);
        // A block without its end is skipped.
        if (!block.whole) continue;
        // The block's lines make one message: what one line shows stays on the page the next one's
        // "%p" turns.
        bool shown = false;
        for (const GxStandPart& part : block.parts) {
            bool alone = false;
            // `alone` starts fresh for each part, while `shown` is carried from part to part. A
            // "%p" that the part's own text already explains is left out, so only one turned by
            // earlier lines is told.
            const bool toldAlone = PageTurnAt(part.name, alone) != std::u16string_view::npos;
            if (PageTurnAt(part.name, shown) != std::u16string_view::npos && !toldAlone)
                findings.Add(part.line, false,
                             "\"%p\" starts a new page at once, and what the `text` block on line " + std::to_string(line + 1) +
                                 " shows before it, on the lines above, is replaced before the player can read it (the back "
                                 "log keeps only the last page): write \"%c%p\", a click wait and then the new page");
        }
    }
}

bool CheckCommandWordsWithoutBrackets(const GxMoaScript& script, Findings& findings)
{
    bool ok = true;
    for (int32_t line = 0; line < script.GetLineCount(); ++line) {
        const std::vector<GxMoaToken>& tokens = script.m_Lines[static_cast<size_t>(line)].m_Tokens;
        // Only a line that is a single command word is checked.
        if (tokens.size() != 1 || tokens[0].GetType() != MOATOKEN_BUILTIN) continue;
        const std::string word = GxWideToUtf8(tokens[0].GetStringView());
        const std::string written = word + " is written without \"()\": play runs it as " + word + "() with no arguments";
        const GxCommandNeeds* needs = GxFindCommandNeeds(tokens[0].GetStringView());
        using B = GxMoaBuiltinId;
        // The token's integer holds its builtin id.
        const auto id = static_cast<B>(tokens[0].GetInt());
        if (id == B::Jump || id == B::Call) {
            findings.Add(line, true,
                         written + ", which names no label: play looks for an empty one and stops the story here "
                                   "(飛び先のラベルが見つかりません[]); give the label as " + word + "(\"LABEL\")");
            ok = false;
        } else if (needs && needs->required >= 0) {
            findings.Add(line, true,
                         written + ", and argument " + std::to_string(needs->required + 1) +
                             " is missing: play stops the story here (" + word + ":" + GxWideToUtf8(needs->missingMessage) + ")");
            ok = false;
        }
    }
    return ok;
}

}  // namespace gxpack

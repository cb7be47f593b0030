#include "tests/support/GxGamePackageFlow.h"

#include <algorithm>
#include <utility>

#include "core/GxString.h"
#include "moa/GxMoa.h"

namespace {

// How a step may be reached: from the story with no call active, in a replayed scene with no call
// active (its end goes back to the replay room), inside a call.
constexpr uint8_t kStory = 1;
constexpr uint8_t kReplay = 2;
constexpr uint8_t kCalled = 4;
// Inside a call made in a replayed scene: its exit() goes back to the replay room too.
constexpr uint8_t kCalledInReplay = 8;

// Play stops the story at an exit() or a script's end reached so every time; in a replayed scene
// it goes back to the replay room instead.
bool StopsEveryTime(uint8_t ways) { return (ways & (kStory | kCalled)) != 0 && (ways & (kReplay | kCalledInReplay)) == 0; }

struct Place
{
    int32_t script = -1;
    int32_t step = -1;
};

// Within its block, from a step on: whether some way reaches return() (and the first such
// return() found), and whether every way does. A jump leaves the block, a call comes back to it.
struct Returns
{
    bool may = false;
    bool must = false;
    int32_t witness = -1;  // the step of a return() some way reaches
};

class FlowWalk
{
public:
    FlowWalk(const GxMoa& program, const std::map<std::u16string, GxFlowScript>& flows) : m_Program(program)
    {
        for (const auto& [name, flow] : flows) {
            m_Index.emplace(name, static_cast<int32_t>(m_Scripts.size()));
            m_Names.push_back(&name);
            m_Scripts.push_back(&flow);
            m_Ways.emplace_back(flow.steps.size(), uint8_t{0});
        }
    }

    // The step a label stands on; a local label is looked for in the script that names it.
    Place Find(const GxMoaLabelDefinition& label, int32_t from) const
    {
        int32_t script = from;
        if (!label.m_Pos.m_ScriptName.empty()) {
            auto it = m_Index.find(label.m_Pos.m_ScriptName);
            if (it == m_Index.end()) return {};
            script = it->second;
        }
        const int32_t step = m_Scripts[static_cast<size_t>(script)]->StepAt(label.m_Pos.m_Line, label.m_Pos.m_Pos);
        return step < 0 ? Place{} : Place{script, step};
    }

    void Start(std::u16string_view label, uint8_t ways)
    {
        if (const GxMoaLabelDefinition* def = m_Program.FindLabelDefine(label)) Reach(Find(*def, -1), ways);
    }

    // Every step the story may stand on, with the ways it comes there.
    void Walk()
    {
        while (!m_Work.empty()) {
            const Place p = m_Work.back();
            m_Work.pop_back();
            const GxFlowScript& flow = *m_Scripts[static_cast<size_t>(p.script)];
            const GxFlowStep& s = flow.steps[static_cast<size_t>(p.step)];
            const uint8_t ways = m_Ways[static_cast<size_t>(p.script)][static_cast<size_t>(p.step)];
            for (int32_t k = 0; k < s.nextCount; ++k) {
                const int32_t n = flow.next[static_cast<size_t>(s.nextBegin + k)];
                if (n != GxFlowStep::kEnd) Reach({p.script, n}, ways);
            }
            for (int32_t k = 0; k < s.targetCount; ++k) {
                const GxFlowTarget& t = flow.targets[static_cast<size_t>(s.targetBegin + k)];
                Reach(Find(*t.label, p.script), t.call ? CalledWays(ways) : ways);
            }
            // A label computed at run time may be any label.
            if (s.computedJumpLine >= 0) AnyLabel(ways);
            if (s.computedCallLine >= 0) {
                if (m_ComputedCall.script < 0) m_ComputedCall = {p.script, s.computedCallLine};
                AnyLabel(CalledWays(ways));
            }
        }
    }

    // Within each script's blocks, from the last step up: every way a step goes on lies further down.
    void FindReturns()
    {
        m_Returns.resize(m_Scripts.size());
        for (size_t k = 0; k < m_Scripts.size(); ++k) {
            const GxFlowScript& flow = *m_Scripts[k];
            const std::vector<GxFlowStep>& steps = flow.steps;
            std::vector<Returns>& r = m_Returns[k];
            r.assign(steps.size(), Returns{});
            for (size_t i = steps.size(); i-- > 0;) {
                const GxFlowStep& s = steps[i];
                Returns& out = r[i];
                if (s.kind == GxFlowStep::Kind::Return) {
                    out = {true, true, static_cast<int32_t>(i)};
                    continue;
                }
                if (s.kind == GxFlowStep::Kind::Exit || s.kind == GxFlowStep::Kind::ScreenChange ||
                    s.kind == GxFlowStep::Kind::Stop)
                    continue;
                // A jump leaves the block on one of its ways: not every way then returns.
                bool must = s.nextCount > 0 && s.targetCount == CallCount(flow, s) && s.computedJumpLine < 0;
                for (int32_t j = 0; j < s.nextCount; ++j) {
                    const int32_t n = flow.next[static_cast<size_t>(s.nextBegin + j)];
                    if (n == GxFlowStep::kEnd || n <= static_cast<int32_t>(i)) {
                        must = false;
                        continue;
                    }
                    const Returns& on = r[static_cast<size_t>(n)];
                    must = must && on.must;
                    if (on.may && !out.may) out.witness = on.witness;
                    out.may = out.may || on.may;
                }
                if (s.kind == GxFlowStep::Kind::ReturnIf) {
                    out.may = true;
                    out.witness = static_cast<int32_t>(i);
                }
                out.must = must;
            }
        }
    }

    std::vector<GxFlowFinding> Findings() const
    {
        std::vector<GxFlowFinding> out;
        for (size_t k = 0; k < m_Scripts.size(); ++k) {
            const GxFlowScript& flow = *m_Scripts[k];
            const std::vector<GxFlowStep>& steps = flow.steps;
            const std::vector<uint8_t>& ways = m_Ways[k];
            int32_t last = -1;  // the last step that may go past the script's end outside a replay
            for (size_t i = 0; i < steps.size(); ++i) {
                const GxFlowStep& s = steps[i];
                if (s.kind == GxFlowStep::Kind::Exit && (ways[i] & (kStory | kCalled)))
                    out.push_back({*m_Names[k], s.line, StopsEveryTime(ways[i]),
                                   "exit() ends the script with nothing left to run: play stops the story here, with "
                                   "the error banner (end a story with jumptotitle(); a replayed scene may end so)" +
                                       std::string(StopsEveryTime(ways[i]) ? "" : OnlyInReplay)});
                for (int32_t j = 0; j < s.nextCount && (ways[i] & (kStory | kCalled)); ++j)
                    if (flow.next[static_cast<size_t>(s.nextBegin + j)] == GxFlowStep::kEnd) last = static_cast<int32_t>(i);
                if (!(ways[i] & kStory)) continue;
                std::vector<const GxMoaLabelDefinition*> told;
                for (int32_t j = 0; j < s.targetCount; ++j) {
                    const GxFlowTarget& t = flow.targets[static_cast<size_t>(s.targetBegin + j)];
                    if (t.call || std::find(told.begin(), told.end(), t.label) != told.end()) continue;
                    told.push_back(t.label);
                    if (auto f = JumpToReturn(static_cast<int32_t>(k), s, ways[i], t); !f.message.empty()) out.push_back(std::move(f));
                }
            }
            if (last >= 0) {
                const bool every = StopsEveryTime(ways[static_cast<size_t>(last)]);
                out.push_back({*m_Names[k], steps[static_cast<size_t>(last)].line, every,
                               "the story runs past the script's last line here, with nothing left to run: play stops "
                               "the story here, with the error banner (end a story with jumptotitle() or a jump)" +
                                   std::string(every ? "" : OnlyInReplay)});
            }
        }
        return out;
    }

private:
    static constexpr const char* OnlyInReplay = "; gxpack cannot tell whether it does: a replayed scene reaches it too, "
                                                "and goes back to the replay room there";

    static uint8_t CalledWays(uint8_t ways) { return kCalled | ((ways & (kReplay | kCalledInReplay)) ? kCalledInReplay : 0); }

    static int32_t CallCount(const GxFlowScript& flow, const GxFlowStep& s)
    {
        int32_t calls = 0;
        for (int32_t j = 0; j < s.targetCount; ++j) calls += flow.targets[static_cast<size_t>(s.targetBegin + j)].call ? 1 : 0;
        return calls;
    }

    void Reach(Place p, uint8_t ways)
    {
        if (p.script < 0 || p.step < 0) return;
        uint8_t& have = m_Ways[static_cast<size_t>(p.script)][static_cast<size_t>(p.step)];
        if ((ways & ~have) == 0) return;
        have |= ways;
        m_Work.push_back(p);
    }

    void AnyLabel(uint8_t ways)
    {
        if ((ways & ~m_AnyLabel) == 0) return;
        m_AnyLabel |= ways;
        for (const auto& [name, def] : m_Program.m_pLabelDefine) Reach(Find(*def, -1), m_AnyLabel);
        for (size_t k = 0; k < m_Scripts.size(); ++k) {
            const GxMoaScript* script = m_Program.FindScript(*m_Names[k]);
            if (!script) continue;
            for (const auto& [name, def] : script->m_pLabelDefine) Reach(Find(*def, static_cast<int32_t>(k)), m_AnyLabel);
        }
    }

    // "line 7", or "ev.txt:7" in another script.
    std::string LineOf(int32_t script, int32_t step, int32_t from) const
    {
        const int32_t line = m_Scripts[static_cast<size_t>(script)]->steps[static_cast<size_t>(step)].line + 1;
        if (script == from) return "line " + std::to_string(line);
        return GxWideToUtf8(*m_Names[static_cast<size_t>(script)]) + ":" + std::to_string(line);
    }

    // A jump that the story may run with no call active, into a block whose ways reach return().
    GxFlowFinding JumpToReturn(int32_t script, const GxFlowStep& s, uint8_t ways, const GxFlowTarget& t) const
    {
        const Place to = Find(*t.label, script);
        if (to.script < 0) return {};
        const Returns& r = m_Returns[static_cast<size_t>(to.script)][static_cast<size_t>(to.step)];
        if (!r.may) return {};
        const std::string label = GxWideToUtf8(t.label->m_Name);
        const std::string word = GxWideToUtf8(t.word);
        const std::string where = LineOf(to.script, r.witness, script);
        const std::string call = t.word == u"sel.go" ? "sel.gosub" : t.word == u"jumpif" ? "callif" : "call";
        const std::string fix = " (" + call + "(\"" + label + "\") returns)";
        if (!(ways & kCalled) && r.must)
            return {*m_Names[static_cast<size_t>(script)], s.line, true,
                    word + ": the block at *" + label + " ends in return() (" + where + ") on every way, and this " + word +
                        " runs only with no call active: return() has no call to return to, and play stops the story "
                        "there" + fix};
        std::string unknown;
        if (ways & kCalled) {
            unknown = "this " + word + " also runs inside a call";
            if (m_ComputedCall.script >= 0)
                unknown += " (the call whose label is computed at run time on " +
                           GxWideToUtf8(*m_Names[static_cast<size_t>(m_ComputedCall.script)]) + ":" +
                           std::to_string(m_ComputedCall.step + 1) + " may reach it)";
        }
        if (!r.must)
            unknown += std::string(unknown.empty() ? "" : ", and ") + "only some ways on from *" + label + " reach return()";
        return {*m_Names[static_cast<size_t>(script)], s.line, false,
                word + ": the block at *" + label + (r.must ? " ends" : " may end") + " in return() (" + where +
                    "), which has no call to return to when this " + word + " runs with no call active: play then stops "
                    "the story there" + fix + "; gxpack cannot tell whether it does: " + unknown};
    }

    const GxMoa& m_Program;
    std::map<std::u16string, int32_t, std::less<>> m_Index;
    std::vector<const std::u16string*> m_Names;
    std::vector<const GxFlowScript*> m_Scripts;
    std::vector<std::vector<uint8_t>> m_Ways;
    std::vector<std::vector<Returns>> m_Returns;
    std::vector<Place> m_Work;
    uint8_t m_AnyLabel = 0;
    Place m_ComputedCall;  // script, and the line (in `step`) of the first call computed at run time
};

}  // namespace

std::vector<GxFlowFinding> GxFindFlowFaults(const GxMoa& program, const std::map<std::u16string, GxFlowScript>& flows,
                                            const GxFlowEntries& entries)
{
    FlowWalk walk(program, flows);
    for (const std::u16string& label : entries.story) walk.Start(label, kStory);
    for (const std::u16string& label : entries.replay) walk.Start(label, kReplay);
    walk.Walk();
    walk.FindReturns();
    return walk.Findings();
}

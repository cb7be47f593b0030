// The ways a story takes through the scripts of a package, as the run loop takes them, for the
// package writer (GxWriteGamePackage): where each statement goes on, which labels its jumps, calls
// and choices reach, and whether a call is active when it runs. What the writer tells of them: a
// jump into a block that ends in return() with no call to return to, an exit(), and a script whose
// end the story runs past.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class GxMoa;
class GxMoaLabelDefinition;

// A place the run loop may stand on (a statement, a label, a brace), in the order of its script.
struct GxFlowStep
{
    enum class Kind : uint8_t
    {
        On,            // goes on to its next steps
        Return,        // return(): back to the caller, or nothing to return to
        ReturnIf,      // returnif(): may return, else goes on
        Exit,          // exit(): the script ends with nothing left to run
        ScreenChange,  // jumptotitle(), bmap_jumptoselect(): the story leaves the main play screen
        Stop,          // a line play stops on (told as an error by the writer's other checks)
    };
    static constexpr int32_t kEnd = -1;  // a next step past the script's last line

    int32_t line = 0;
    int32_t pos = 0;
    Kind kind = Kind::On;
    // The steps of the same script it may go on to in the same block (a call is stepped over: the
    // called block returns there), always further down the script: GxFlowScript::next from
    // nextBegin, nextCount of them. The labels its jumps, calls and choices name:
    // GxFlowScript::targets from targetBegin.
    int32_t nextBegin = 0;
    int32_t nextCount = 0;
    int32_t targetBegin = 0;
    int32_t targetCount = 0;
    int32_t computedJumpLine = -1;  // a jump or choice whose label is computed at run time
    int32_t computedCallLine = -1;  // a call whose label is computed at run time
};

struct GxFlowTarget
{
    const GxMoaLabelDefinition* label = nullptr;
    std::u16string_view word;  // the command that names it ("jump", "jumpif", "sel.go", "call", ...)
    bool call = false;
};

struct GxFlowScript
{
    std::vector<GxFlowStep> steps;  // in the order of their places
    std::vector<int32_t> next;
    std::vector<GxFlowTarget> targets;
    std::vector<int32_t> lineFirst;  // per line: its first step; one more for the end

    // The step at a place; -1 when none stands there.
    int32_t StepAt(int32_t line, int32_t pos) const
    {
        if (line < 0 || static_cast<size_t>(line) + 1 >= lineFirst.size()) return -1;
        for (int32_t i = lineFirst[static_cast<size_t>(line)]; i < lineFirst[static_cast<size_t>(line) + 1]; ++i)
            if (steps[static_cast<size_t>(i)].pos == pos) return i;
        return -1;
    }
};

// Where play starts the story with no call active: "MAIN" and the other labels the game's screens
// start (the title's extra label, the battle map's buttons), and the replayed scenes, whose end
// goes back to the replay room without a stop.
struct GxFlowEntries
{
    std::vector<std::u16string> story;
    std::vector<std::u16string> replay;
};

struct GxFlowFinding
{
    std::u16string script;
    int32_t line = 0;  // from 0
    bool error = false;
    std::string message;
};

// What the flow tells, script by script in name order and line by line. A jump (jump, jumpif,
// sel.go) into a block whose ways reach return() is an error where it runs only with no call
// active and every way from its label ends in return() (play stops there every time), a warning
// where it may run so (saying what gxpack cannot know), and nothing where it runs only inside a
// call. An exit() and a script's end that the story may reach outside a replayed scene stop the
// story there: an error where no replayed scene reaches them (play stops there every time they
// run), else a warning.
std::vector<GxFlowFinding> GxFindFlowFaults(const GxMoa& program, const std::map<std::u16string, GxFlowScript>& flows,
                                            const GxFlowEntries& entries);

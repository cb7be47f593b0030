// What the package writer's checks (GxWriteGamePackage) share between their files: the findings of
// a script, the labels of every script with their near spellings, and what the game's data tables
// name. For the writer's own files only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "game/GxGameLookup.h"
#include "moa/GxMoa.h"
#include "tests/support/GxGamePackageFlow.h"
#include "tests/support/GxMoaPackageBuilder.h"

class GxGamePackageFolder;

namespace gxpack {

// The first line (from 0) of a text that is not UTF-8; -1 when all of it is.
int32_t FirstLineNotUtf8(std::string_view text);
// A UTF-16 file's text after its byte-order mark, in the order the mark gives.
std::u16string Utf16Text(std::string_view bytes);
// Adds the script; when the builder refuses a line of it, the script is added again without the
// lines refused (each made empty, so that every other line keeps its number): a line that does
// not read hides no label of its file from the other checks. What the builder said of the file
// as written goes to `told`. False when it refused a line.
bool AddScriptWithItsLabels(GxMoaPackageBuilder& builder, const std::u16string& name, std::u16string source,
                            std::vector<GxMoaPackageBuilder::Diagnostic>& told);

// What the checks find in one script file, told in the order of its lines.
class Findings
{
public:
    void Add(int32_t line, bool error, std::string message);
    bool ErrorAt(int32_t line) const { return m_ErrorLines.count(line) != 0; }
    bool AnyAt(int32_t line) const { return m_AnyLines.count(line) != 0; }
    bool AnyError() const { return !m_ErrorLines.empty(); }
    // Adds a sentence to every finding of the line (why the line reads as it does).
    void Explain(int32_t line, const std::string& why);
    // One line each, worded as a compiler's so that an editor can jump to it (lines from 1).
    void Write(const std::filesystem::path& file, std::string& report);

private:
    struct Line
    {
        int32_t line;
        bool error;
        std::string message;
    };
    std::vector<Line> m_Lines;
    std::set<int32_t> m_ErrorLines;
    std::set<int32_t> m_AnyLines;
};

// The argument spans of the call whose "(" stands at `open`: the first token and the token count
// of each argument. False when the call does not close on its line.
bool CallArguments(const std::vector<GxMoaToken>& tokens, size_t open, std::vector<std::pair<size_t, size_t>>& args);
// A number as play turns it into a name (the text of the value).
std::u16string NumberText(const GxMoaToken& t);
// A token as an author reads it: "the command wa.click", "the bare word normal", "\"=\"".
std::string TokenInWords(const GxMoaToken& t);
// The argument's text when it is written as one string, else null (computed at run time).
const GxMoaToken* LiteralArgument(const std::vector<GxMoaToken>& tokens, const std::vector<std::pair<size_t, size_t>>& args,
                                  size_t a);

// A block that a command reads from the script after its statement ("text" up to "endtext",
// "stand" up to "endstand"), read as the command reads it.
struct BlockRead
{
    bool whole = false;  // it reads up to its end word
    std::vector<GxStandPart> parts;
    int32_t faultLine = 0;
    std::string fault;   // what an author is told at faultLine, empty when whole
};

// The block of `word` (on `line`) read from `at`, which is left past it.
BlockRead ReadBlock(const GxMoaScript& script, std::u16string_view word, int32_t line, GxMoaRunPos& at);

// A line that starts with an ASCII word and "「" (Ruko「...」): meant as a spoken line, but only a
// line that starts with a character that is not ASCII is one, so play reads it as a statement.
// The word; empty for any other line.
std::u16string AsciiSpeaker(const std::vector<GxMoaToken>& tokens);

// The program as play loads it from the package's bytes, whose reports the checks read: the
// compiler reports through the program its scripts belong to, as its message and the token it
// stopped at.
class CheckProgram : public GxMoa
{
public:
    void OutputErrorArgs(std::u16string_view, int32_t, std::u16string_view format, const GxFmtArg* args,
                         size_t count) override
    {
        said.clear();
        GxFormatArgs(said, format, args, count);
        message.clear();
        token.clear();
        if (format == u"%s[%s]" && count == 2 && args[0].kind == GxFmtArg::WStr && args[1].kind == GxFmtArg::WStr) {
            message.assign(args[0].ws.s, args[0].ws.n);
            token.assign(args[1].ws.s, args[1].ws.n);
        }
    }
    void OutputWarningArgs(std::u16string_view, int32_t, std::u16string_view, const GxFmtArg*, size_t) override {}
    void OutputTraceArgs(std::u16string_view, const GxFmtArg*, size_t) override {}
    void Clear()
    {
        said.clear();
        message.clear();
        token.clear();
    }
    std::u16string said;
    std::u16string message;  // the compiler's words
    std::u16string token;    // the token it stopped at, in its debug form
};

// Every statement of the script, in the order the run loop takes them, compiled as play compiles
// it; the blocks of "text" and "stand" read as their commands read them. A finding for each
// statement play stops on (unless its line has one already), and the story's ways through the
// script into `flow`.
bool CompileStatements(CheckProgram& program, const GxMoaScript& script, Findings& findings, GxFlowScript& flow);

// "a", "a and b", "a, b and c".
std::string JoinWords(const std::vector<std::string>& words);

// The name of `names` nearest to `word` by spelling (letters left out, added, changed or swapped,
// case aside), when it is near enough to be a slip; empty when none is.
std::u16string NearestSpelling(std::u16string_view word, const std::vector<std::u16string_view>& names);

// The labels of every script by their name in lower case: a label written in another case or
// spelled nearly so, and a local label that another script declares. Made when a label is first
// missed.
class LabelNames
{
public:
    explicit LabelNames(const GxMoa& program) : m_Program(program) {}
    // A label reached from `script` whose name differs from `label` in case only; empty when none.
    std::u16string OtherCase(std::u16string_view label, std::u16string_view script) const;
    // A label reached from `script` whose name is a near spelling of `label`; empty when none.
    std::u16string NearSpelling(std::u16string_view label, std::u16string_view script) const;
    // The other scripts that declare the local label.
    std::vector<std::string> Declaring(std::u16string_view label, std::u16string_view script) const;

private:
    struct Declared
    {
        std::u16string script;  // empty for a global label
        std::u16string name;
    };
    using FoldedNames = std::unordered_map<std::u16string, std::vector<Declared>>;
    const FoldedNames& Folded() const;
    const GxMoa& m_Program;
    mutable bool m_Made = false;
    mutable FoldedNames m_Folded;
};

// "(did you mean "ENDING"? a label's case counts)", "(did you mean "ENDING"?)" or empty.
std::string LabelGuess(const LabelNames& labels, std::u16string_view label, std::u16string_view script);

// A label no script declares where `word` looks for it (`lead` goes before the fault of a number),
// with what is known of the name.
std::string LabelFault(std::u16string_view word, const std::string& lead, std::u16string_view label,
                       const GxMoaScript& script, const LabelNames& labels);

// How play reads a script line (its source text) that was meant otherwise. `note` explains a
// finding of the line: a line that starts with ASCII and runs into Japanese is a statement to play,
// a full-width bracket or a curly quote is no bracket or quote; `silent` is the warning for such a
// line that play runs without a word (it shows nothing). Both empty for a line that reads as meant.
struct LineReading
{
    std::string note;
    std::string silent;
    bool curly = false;  // curly quotes stand outside the straight-quoted texts
};
LineReading ReadLine(std::u16string_view line);

// A "%p" in a message's text after something shown and no "%c" since: the page is replaced before it
// can be read. What an author is told; empty when none.
std::string PageTurnFault(std::u16string_view text);
// The same read over a text that goes on from another: `shown` tells whether something shows since
// the last click wait or page, before the text and after it. Where the first such "%p" stands; npos
// when none.
size_t PageTurnAt(std::u16string_view text, bool& shown);

// Where play starts the story: "MAIN", the title's extra label, and the labels the data tables name
// (each table with a label column); the replay table's are replayed scenes.
GxFlowEntries StoryEntries(const GxGamePackageFolder* folder);

// Every label play starts the story at by its name that no script declares, one line each in the
// report: "MAIN" (the title's first button) and the settings' LABEL_NAME_EXTRA (its extra button),
// errors; a data table's row (its file and line), an error where a player can pick it (a battle-map
// button once a script opens the battle map, a replayed scene once a script marks it, any other
// table's always), else a warning saying what to keep or remove. A near spelling is named, never
// the label another row of the same table names. False on an error.
bool CheckStoryLabels(const GxGamePackageFolder& folder, const std::string& gameFolder, const GxMoa& program,
                      const LabelNames& labels, std::string& report);

// A new game starts faded out, and only fin() fades it in: a warning at the first line on the
// story's way from "MAIN" that shows text or waits before any fin() (a call whose block may fade in
// counts as one).
void CheckFirstFadeIn(const GxMoa& program, const std::map<std::u16string, GxFlowScript>& flows,
                      std::map<std::u16string, Findings>& findingsOf);

// Every condition a statement holds (IF, ELSE IF, WHILE, the first argument of jumpif, callif and
// returnif) that reads a variable no line assigns or declares (`known`): one warning for the line,
// with the near spellings.
void CheckConditionVariables(const GxMoaScript& script, const std::set<std::u16string, std::less<>>& known, Findings& findings);

// A statement of a command word alone runs as a call without arguments (jumptotitle as
// jumptotitle()): one that stops the story so (a jump or call without a label, a command without the
// argument it needs) is an error at its line. False on one.
bool CheckCommandWordsWithoutBrackets(const GxMoaScript& script, Findings& findings);

// A text block's lines make one message: a "%p" that turns a page shown by the lines above it with
// no "%c" since is a warning at its line (one the line's own check tells is left to it).
void CheckTextBlockPages(const GxMoaScript& script, Findings& findings);

}  // namespace gxpack

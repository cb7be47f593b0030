#include "tests/support/GxGamePackage.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "core/GxBounds.h"
#include "core/GxContentReader.h"
#include "core/GxFile.h"
#include "core/GxLog.h"
#include "core/GxPackFile.h"
#include "core/GxString.h"
#include "game/DBRukoChar.h"
#include "game/GxCommandNeeds.h"
#include "game/GxGameCommand.h"
#include "game/GxGameLookup.h"
#include "game/GxGameStartup.h"
#include "game/GxSystemConfig.h"
#include "moa/GxMoaCompiler.h"
#include "tests/support/GxMoaPackageBuilder.h"

namespace {

// The first index from `from` that no band of command words covers.
int FirstIndexOutsideTheBands(int from)
{
    size_t count = 0;
    const GxGameCommandWord* words = GxGetGameCommandWords(&count);
    for (int index = from; index < INT_MAX; ++index) {
        bool covered = false;
        for (size_t i = 0; i < count && !covered; ++i) covered = index >= words[i].first && index <= words[i].last;
        if (!covered) return index;
    }
    return -1;
}

}  // namespace

int GxEndTextBuiltinIndex() { return FirstIndexOutsideTheBands(300); }

int GxEndStandBuiltinIndex() { return FirstIndexOutsideTheBands(GxEndTextBuiltinIndex() + 1); }

void GxAddGameBuiltins(GxMoaPackageBuilder& builder)
{
    size_t count = 0;
    const GxGameCommandWord* words = GxGetGameCommandWords(&count);
    std::map<int32_t, int32_t> nextInBand;  // band's first index -> the next index to give
    std::vector<std::u16string> given;
    for (size_t i = 0; i < count; ++i) {
        const GxGameCommandWord& w = words[i];
        // A word the table names twice keeps its first band: that is the one dispatch finds first.
        if (std::find(given.begin(), given.end(), w.word) != given.end()) continue;
        auto [it, fresh] = nextInBand.try_emplace(w.first, w.first);
        (void)fresh;
        const int32_t index = std::min(it->second, w.last);
        if (it->second < w.last) ++it->second;
        builder.AddBuiltin(w.word, index);
        given.emplace_back(w.word);
    }
    builder.AddBuiltin(u"endtext", GxEndTextBuiltinIndex());
    builder.AddBuiltin(u"endstand", GxEndStandBuiltinIndex());
}

namespace fs = std::filesystem;

namespace {

// The error lines play's table reader writes while the tables load.
class TableListener : public GxDebugListenerBase
{
public:
    void OnDebugOutput(const std::u16string& text, int level) override
    {
        if (level == 1) lines.push_back(text);
    }
    std::vector<std::u16string> lines;
};

// A line of the table reader that leaves a row or a cell out (or reads it as empty) while the
// rest of the table reads: what play goes on with.
bool LeavesPartOut(std::u16string_view line)
{
    for (std::u16string_view mark : {u"/ID out of range[", u"/not a number[", u"/row too short[", u" more damaged cells"})
        if (line.find(mark) != std::u16string_view::npos) return true;
    return false;
}

}  // namespace

GxGamePackageFolder::GxGamePackageFolder(const std::string& gameFolder) : m_Settings(std::make_unique<GxSystemConfig>())
{
    std::error_code ec;
    const fs::path folder = fs::absolute(gameFolder, ec);
    m_TablePath = (folder / GxWideToUtf8(kGxCharTableFile)).string();
    // As the program opens its game folder, then its settings (which open their packs) and the
    // game's tables, each through the engine's own code.
    GxOpenGameFolder(GxUtf8ToWide(folder.string()));
    m_Settings->LoadSysConf();
    m_Settings->LoadSetting();
    TableListener listener;
    GxDebugListenerBase* before = GxGetDebugListener();
    GxSetDebugListener(&listener);
    GxLoadGameTables();
    GxSetDebugListener(before);
    for (const std::u16string& line : listener.lines) {
        // A table the game does not ship stays empty, and play goes on with it.
        if (line.find(u"File open error or not exist") != std::u16string::npos) continue;
        std::u16string text = line;
        while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r')) text.pop_back();
        const bool partOut = LeavesPartOut(text);
        const bool rowOut = text.find(u"/ID out of range[") != std::u16string::npos;
        const char* what = rowOut    ? ": play leaves that row out, with the rows after it in the file"
                           : partOut ? ": play reads what it names as empty or 0"
                                     : ": play cannot read the table";
        m_TableLines.push_back({!partOut, folder.string() + ": " + (partOut ? "warning: " : "error: ") +
                                              "play's table reader says " + GxWideToUtf8(text) + what});
    }
    if (GxFileExists(kGxCharTableFile) == 0) m_TableFault = "is missing";
}

GxGamePackageFolder::~GxGamePackageFolder()
{
    GxFileCloseAllPacks();
    GxFileEndConfinement();
}

namespace {

// One line of the writer's report, worded as a compiler's so that an editor can jump to it.
void Report(std::string& report, const fs::path& file, int32_t line, bool error, std::string_view message)
{
    report += file.string() + ":" + std::to_string(line + 1) + (error ? ": error: " : ": warning: ");
    report += message;
    report += '\n';
}

// The argument spans of the call whose "(" stands at `open`: the first token and the token count
// of each argument. False when the call does not close on its line.
bool CallArguments(const std::vector<GxMoaToken>& tokens, size_t open, std::vector<std::pair<size_t, size_t>>& args)
{
    args.clear();
    int depth = 0;
    size_t first = open + 1;
    for (size_t k = open + 1; k < tokens.size(); ++k) {
        const int32_t type = tokens[k].GetType();
        if (type == MOATOKEN_BRACKETOPEN || type == MOATOKEN_SUBSCRIPTOPEN) ++depth;
        else if ((type == MOATOKEN_BRACKETCLOSE || type == MOATOKEN_SUBSCRIPTCLOSE) && depth > 0) --depth;
        else if (depth == 0 && (type == MOATOKEN_COMMA || type == MOATOKEN_BRACKETCLOSE)) {
            if (k > first || type == MOATOKEN_COMMA || !args.empty()) args.emplace_back(first, k - first);
            if (type == MOATOKEN_BRACKETCLOSE) return true;
            first = k + 1;
        }
    }
    return false;
}

// "(" / "[" against ")" / "]" on one statement line (a statement ends with its line, so a
// bracket left open there is never closed). Empty when they match, else the fault.
std::string BracketFault(const std::vector<GxMoaToken>& tokens)
{
    std::vector<int32_t> open;
    for (const GxMoaToken& t : tokens) {
        const int32_t type = t.GetType();
        if (type == MOATOKEN_BRACKETOPEN || type == MOATOKEN_SUBSCRIPTOPEN) {
            open.push_back(type);
        } else if (type == MOATOKEN_BRACKETCLOSE || type == MOATOKEN_SUBSCRIPTCLOSE) {
            const int32_t wanted = type == MOATOKEN_BRACKETCLOSE ? MOATOKEN_BRACKETOPEN : MOATOKEN_SUBSCRIPTOPEN;
            const char* close = type == MOATOKEN_BRACKETCLOSE ? "\")\"" : "\"]\"";
            if (open.empty()) return std::string(close) + " without " + (type == MOATOKEN_BRACKETCLOSE ? "\"(\"" : "\"[\"");
            if (open.back() != wanted)
                return std::string(close) + " where \"" + (open.back() == MOATOKEN_BRACKETOPEN ? ")" : "]") + "\" is due";
            open.pop_back();
        }
    }
    if (open.empty()) return {};
    return open.back() == MOATOKEN_BRACKETOPEN ? "\"(\" without \")\" on its line" : "\"[\" without \"]\" on its line";
}

// The words before the dot of the dotted commands ("sp" of sp.lcg, "wa" of wa.click, ...).
std::set<std::u16string, std::less<>> DottedFamilies(const GxMoa& program)
{
    std::set<std::u16string, std::less<>> families;
    for (const GxMoaBuiltinDefinition& d : program.m_BuiltinDefine)
        if (const size_t dot = d.m_Name.find(u'.'); dot != std::u16string::npos) families.insert(d.m_Name.substr(0, dot));
    return families;
}

// What the layer commands reach in the game folder: the characters of its table and their
// pictures. Nothing is checked without the folder; a table that does not read is told once, where
// a line first needs it.
class CharacterCheck
{
public:
    CharacterCheck(const GxGamePackageFolder* folder, std::string& report) : m_Folder(folder), m_Report(report) {}

    // True when names and pictures are checked.
    bool TableReads()
    {
        if (!m_Folder) return false;
        if (m_Folder->TableFault().empty()) return true;
        if (!m_Told) {
            m_Report += m_Folder->TablePath() + ": warning: the character table " + m_Folder->TableFault() +
                        ": the characters and pictures of layer commands are not checked, and a word that names no "
                        "command is only a warning\n";
            m_Told = true;
        }
        return false;
    }

    // The same, without telling: for a check a line does not need.
    bool TableReadsQuietly() const { return m_Folder && m_Folder->TableFault().empty(); }

    // The file play finds for a character's picture, empty when none; a script names the same
    // few pictures many times, and each look-up asks the file system.
    const std::u16string& FindPicture(const DBRukoCharData& row, std::u16string_view part, std::u16string& tried)
    {
        tried = row.StandPath;
        tried += part;
        auto [it, fresh] = m_Pictures.try_emplace(tried);
        if (fresh && !GxFindStandPicture(row, part, it->second)) it->second.clear();
        return it->second;
    }

private:
    const GxGamePackageFolder* m_Folder;
    std::string& m_Report;
    bool m_Told = false;
    std::map<std::u16string, std::u16string, std::less<>> m_Pictures;  // StandPath + part -> file found
};

// The row of the character whose stand layer a layer command reaches by the name; null when play
// finds none there (the command stops the story).
const DBRukoCharData* StandCharacter(std::u16string_view name)
{
    const int32_t id = GxFindCharID(std::u16string(name));
    if (id < 0) return nullptr;
    const DBRukoCharData* row = GxGetDBRukoChar().GetRow(id);
    return GxCharHasStandLayer(*row) ? row : nullptr;
}

// The sprite commands whose first argument names a character (sp.clearall takes none).
bool NamesACharacter(std::u16string_view command)
{
    static constexpr std::u16string_view kWords[] = {u"sp.color", u"sp.alpha", u"sp.blend", u"sp.lcg",
                                                     u"sp.lnc",   u"sp.wa",    u"sp.shake", u"sp.shake_end",
                                                     u"stand"};
    return std::find(std::begin(kWords), std::end(kWords), command) != std::end(kWords);
}

// The argument's text when it is written as one string, else null (computed at run time).
const GxMoaToken* LiteralArgument(const std::vector<GxMoaToken>& tokens, const std::vector<std::pair<size_t, size_t>>& args,
                                  size_t a)
{
    if (a >= args.size() || args[a].second != 1 || tokens[args[a].first].GetType() != MOATOKEN_STRING) return nullptr;
    return &tokens[args[a].first];
}

// A character's picture as sp.lcg loads it: an empty text loads none (the stand fades out).
// What an author is told when play finds no file for it, else empty.
std::string PictureFault(CharacterCheck& characters, std::u16string_view command, const DBRukoCharData& row,
                         std::u16string_view part)
{
    std::u16string tried;
    if (part.empty() || !characters.FindPicture(row, part, tried).empty()) return {};
    return GxWideToUtf8(command) + ": " + GxWideToUtf8(row.CharName) + " has no picture \"" + GxWideToUtf8(part) + "\" (" +
           GxWideToUtf8(tried) + ", with or without a picture's extension, is neither in the game folder nor in its "
           "packs): play stops the story here";
}

// The character command a layer operation name[.operation] runs as: "sp" + the operation after
// the last dot, lower-cased, or sp.lcg without one.
std::u16string LayerCommand(std::u16string_view word)
{
    return word.find(u'.') == std::u16string_view::npos ? u"sp.lcg" : GxToLower(u"sp" + GxGetExtension(word));
}

// A statement's first word that names no command: the game runs it as a layer operation,
// name[.operation](...) as the character command "sp" + ".operation" (sp.lcg without one) with
// the name as its first argument. What an author is told, empty when the word is what it seems
// (a character's operation that exists); `stops` is set when play can never get past the line,
// which makes it an error rather than a warning. With the table read, the layer must be one of
// its characters, and sp.lcg's picture (the first argument written) one of its files.
std::string UnknownWordFault(const GxMoa& program, const std::set<std::u16string, std::less<>>& families,
                             CharacterCheck& characters, const std::vector<GxMoaToken>& tokens, bool* stops)
{
    *stops = false;
    const std::u16string_view word = tokens[0].GetStringView();
    const std::string text = GxWideToUtf8(word);
    // As the game takes the word apart: the layer before the first dot, the operation after the last.
    const std::u16string layer = GxGetFileTitle(word);
    const std::u16string command = LayerCommand(word);
    if (!program.FindBuiltinDefine(command)) {
        *stops = true;
        return text + " names no command: play stops the story here (no layer operation " + GxWideToUtf8(command) + ")";
    }
    const std::string runsAs = GxWideToUtf8(command) + "(\"" + GxWideToUtf8(layer) + "\", ...)";
    if (characters.TableReads()) {
        const DBRukoCharData* row = StandCharacter(layer);
        *stops = true;
        if (!row)
            return text + " names no command and no character: play stops the story here (the line runs as " + runsAs +
                   ", and " + GxWideToUtf8(kGxCharTableFile) + " has no character \"" + GxWideToUtf8(layer) + "\")";
        std::vector<std::pair<size_t, size_t>> args;
        if (command == u"sp.lcg" && tokens.size() > 1 && tokens[1].GetType() == MOATOKEN_BRACKETOPEN &&
            CallArguments(tokens, 1, args))
            if (const GxMoaToken* picture = LiteralArgument(tokens, args, 0))
                return PictureFault(characters, word, *row, picture->GetStringView());
        *stops = false;
        return {};
    }
    if (word.find(u'.') == std::u16string_view::npos)
        return text + " names no command: the line runs as " + runsAs + ", a character's picture";
    if (families.find(std::u16string_view(word).substr(0, word.find(u'.'))) == families.end()) return {};
    return text + " names no command: the line runs as " + runsAs + ", an operation on the layer \"" +
           GxWideToUtf8(layer) + "\"";
}

// A sprite command's character and sp.lcg's picture where they are written as strings; what play
// would stop on, else empty.
std::string SpriteCallFault(CharacterCheck& characters, std::u16string_view command, const std::vector<GxMoaToken>& tokens,
                            const std::vector<std::pair<size_t, size_t>>& args)
{
    const GxMoaToken* name = LiteralArgument(tokens, args, 0);
    if (!name) return {};
    const DBRukoCharData* row = StandCharacter(name->GetStringView());
    if (!row)
        return GxWideToUtf8(command) + ": no character \"" + GxWideToUtf8(name->GetStringView()) + "\" in " +
               GxWideToUtf8(kGxCharTableFile) + ": play stops the story here";
    if (command != u"sp.lcg") return {};
    const GxMoaToken* picture = LiteralArgument(tokens, args, 1);
    return picture ? PictureFault(characters, command, *row, picture->GetStringView()) : std::string();
}

// A stand block read as play reads it, from the end of the "stand" line: a token a block cannot
// hold stops the story, and so does a part that is no picture of the character (when the table
// names her).
bool CheckStandBlock(CharacterCheck& characters, const GxMoaScript& script, int32_t line, const DBRukoCharData* row,
                     const fs::path& file, std::string& report)
{
    GxMoaRunPos p(line, script.GetTokenCount(line));
    std::vector<GxStandPart> parts;
    const GxMoaToken* bad = GxReadStandBlock(script, p, parts);
    bool ok = true;
    for (const GxStandPart& part : parts) {
        if (!row) break;
        if (const std::string fault = PictureFault(characters, u"stand", *row, part.name); !fault.empty()) {
            Report(report, file, part.line, true, fault);
            ok = false;
        }
    }
    // A token the block cannot hold is told where the block opens, with the statements.
    (void)bad;
    return ok;
}

// The program as play loads it from the package's bytes, whose reports the checks read: the
// compiler reports through the program its scripts belong to.
class CheckProgram : public GxMoa
{
public:
    void OutputErrorArgs(std::u16string_view, int32_t, std::u16string_view format, const GxFmtArg* args,
                         size_t count) override
    {
        said.clear();
        GxFormatArgs(said, format, args, count);
    }
    void OutputWarningArgs(std::u16string_view, int32_t, std::u16string_view, const GxFmtArg*, size_t) override {}
    void OutputTraceArgs(std::u16string_view, const GxFmtArg*, size_t) override {}
    std::u16string said;
};

// The characters of a command word ("wa.click", "se_0").
bool IsCommandWordChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'.';
}

// A block that a command reads from the script after its statement ("text" up to "endtext",
// "stand" up to "endstand"), read as the command reads it from `at`; `at` is left past it. What
// an author is told, empty when the block reads.
std::string BlockFault(const GxMoaScript& script, std::u16string_view word, int32_t line, GxMoaRunPos& at)
{
    const std::u16string endWord = u"end" + std::u16string(word);
    std::vector<GxStandPart> parts;
    bool ended = false;
    const GxMoaToken* bad = GxReadScriptBlock(script, at, endWord, parts, &ended);
    const std::string opens = "`" + GxWideToUtf8(word) + "` on line " + std::to_string(line + 1) + " has no `" +
                              GxWideToUtf8(endWord) + "`";
    if (bad)
        return opens + ": play stops the story at line " + std::to_string(at.m_Line + 1) + ", where the block meets " +
               GxWideToUtf8(bad->GetDebugText()) + ", which no block may hold";
    if (!ended) return opens + ": play shows every line to the end of the script as its text";
    return {};
}

// Every statement of the script, in the order the run loop takes them, compiled as play compiles
// it; the blocks of "text" and "stand" read as their commands read them. One line of the report
// for each statement play stops on.
bool CompileStatements(CheckProgram& program, const GxMoaScript& script, const std::set<int32_t>& told, const fs::path& file,
                       std::string& report)
{
    bool ok = true;
    GxMoaOpcodeList list;
    GxMoaRunPos p(0, 0);
    bool afterIfBody = false;  // an ELSE is met only where an IF's body ends
    const auto fail = [&](int32_t line, const std::string& why) {
        if (told.count(line) == 0) Report(report, file, line, true, why);
        ok = false;
        script.NextLine(p);
        afterIfBody = false;
    };
    const auto compileFault = [&] {
        return "the statement does not compile as play reads it (" + GxWideToUtf8(program.said) + "): play stops the story here";
    };
    for (int32_t guard = 0; script.CheckPos(p) != -2; ++guard) {
        if (script.CheckPos(p) != 1) {
            if (!script.NextToken(p)) break;
            continue;
        }
        const GxMoaToken& t = script.GetTokenAt(p);
        const int32_t line = p.m_Line;
        const bool elseAllowed = afterIfBody;
        afterIfBody = false;
        GxMoaRunPos out;
        list.clear();
        if (GxMoaIsLoopWord(t.GetType())) {
            fail(line, GxWideToUtf8(t.GetDebugText()) + " is a control word play does not run (未実装の制御構造です[" +
                           GxWideToUtf8(t.GetDebugText()) + "]): play stops the story here");
            continue;
        }
        if (GxMoaIsDeclarationStart(t.GetType())) {
            script.NextLine(p);
            continue;
        }
        switch (t.GetType()) {
        case MOATOKEN_BUILTIN:
        case MOATOKEN_VARIABLE:
        case MOATOKEN_ARRAYVARIABLE: {
            program.said.clear();
            if (!GxMoaCompiler::Phase_Expr(&script, list, p, out, 0)) {
                fail(line, compileFault());
                continue;
            }
            if (!script.CheckPos(out) || !(out.m_Line > p.m_Line || out.m_Pos > p.m_Pos)) script.NextToken(out);
            const std::u16string_view word = t.GetStringView();
            if (t.GetType() == MOATOKEN_BUILTIN && (word == u"text" || word == u"stand")) {
                if (const std::string fault = BlockFault(script, word, line, out); !fault.empty()) {
                    if (told.count(line) == 0) Report(report, file, line, true, fault);
                    ok = false;
                }
            }
            p = out;
            continue;
        }
        case MOATOKEN_IF:
        case MOATOKEN_ELSE: {
            if (t.GetType() == MOATOKEN_ELSE && !elseAllowed) {
                fail(line, "ELSE where no IF's body ends: play stops the story here (不正なELSE文です)");
                continue;
            }
            GxMoaRunPos n = t.GetBranchPos(1);
            if (n.m_Line >= 0) {
                program.said.clear();
                if (!GxMoaCompiler::Phase_Expr(&script, list, n, out, 0)) {
                    fail(line, "the condition does not compile as play reads it (" + GxWideToUtf8(program.said) +
                                   "): play stops the story here");
                    continue;
                }
            }
            GxMoaRunPos brace;
            if (!script.SkipToBlockStart(brace, p.m_Line, p.m_Pos)) {
                fail(line, "the block has no \"{\"");
                continue;
            }
            p = brace;
            script.NextToken(p);
            continue;
        }
        case MOATOKEN_BLOCKEND:
            if (t.GetInt() == MOABLOCK_IF || t.GetInt() == MOABLOCK_ELSE) {
                afterIfBody = true;
                script.NextToken(p);
                continue;
            }
            fail(line, "\"}\" closes a block play does not run (未実装のブロック終端です): play stops the story here");
            continue;
        case MOATOKEN_UNKNOWN: {
            // A layer operation: name[.operation](arguments), compiled as the game compiles it;
            // whatever follows its ")" is passed over.
            program.said.clear();
            GxMoaRunPos at;
            const bool compiled = GxMoaCompiler::Phase_Skip(at, MOATOKEN_UNKNOWN, &script, p) &&
                                  GxMoaCompiler::Phase_Skip(at, MOATOKEN_BRACKETOPEN, &script, at) &&
                                  GxMoaCompiler::Phase_Element(&script, list, at, at, 0) &&
                                  GxMoaCompiler::Phase_Skip(at, MOATOKEN_BRACKETCLOSE, &script, at);
            if (!compiled && !program.said.empty()) {
                fail(line, compileFault());
                continue;
            }
            script.NextLine(p);
            continue;
        }
        case MOATOKEN_BLOCKSTART:
        case MOATOKEN_LABEL:
        case MOATOKEN_COMMANDSTART:
        case MOATOKEN_TEXT:
        case MOATOKEN_BREAKPOINT:
        case MOATOKEN_END:
            script.NextToken(p);
            continue;
        default:
            fail(line, "a statement cannot start with " + GxWideToUtf8(t.GetDebugText()) +
                           " (処理できないトークンです): play stops the story here");
            continue;
        }
    }
    return ok;
}

// A text line that was surely meant as a command: play shows it to the player as dialogue. What
// an author is told, empty for a line of dialogue.
std::string TextLineFault(const GxMoa& program, CharacterCheck& characters, std::u16string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\u3000')) ++i;
    const std::u16string_view rest = text.substr(i);
    if (i > 0) {
        size_t n = 0;
        while (n < rest.size() && IsCommandWordChar(rest[n])) ++n;
        const std::u16string_view word = rest.substr(0, n);
        if (n > 0 && n < rest.size() && rest[n] == u'(' && program.FindBuiltinDefine(word))
            return "this line starts with blanks and the command " + GxWideToUtf8(word) +
                   ": play shows it to the player as dialogue (a command's line starts with its word; a full-width "
                   "blank makes the line text)";
    }
    if (!characters.TableReadsQuietly()) return {};
    const DBRukoChar& table = GxGetDBRukoChar();
    for (int32_t id = 0; id < table.GetRowsMade(); ++id) {
        const std::u16string& name = static_cast<const DBRukoChar&>(table).GetRow(id)->CharName;
        if (name.empty() || name == u"*" || rest.size() <= name.size() || rest.substr(0, name.size()) != name) continue;
        const char16_t next = rest[name.size()];
        if (next != u'.' && next != u'(') continue;
        return "this line starts with the character " + GxWideToUtf8(name) + " and \"" + GxWideToUtf8(std::u16string(1, next)) +
               "\": play shows it to the player as dialogue (a line that starts with a character that is not ASCII is "
               "text; write the operation as " + GxWideToUtf8(LayerCommand(rest.substr(0, rest.find(u'(')))) + "(\"" +
               GxWideToUtf8(name) + "\", ...))";
    }
    return {};
}

// Whether the block a label opens ends in return(): a jump there has no call to return to.
bool BlockEndsInReturn(const GxMoa& program, const GxMoaScript& from, const GxMoaLabelDefinition& label)
{
    // A local label is the jumping script's own.
    const GxMoaScript* script = label.m_Pos.m_ScriptName.empty() ? &from : program.FindScript(label.m_Pos.m_ScriptName);
    if (!script) return false;
    const GxMoaToken* last = nullptr;
    for (int32_t line = label.m_Pos.m_Line + 1; line < script->GetLineCount(); ++line) {
        const std::vector<GxMoaToken>& tokens = script->m_Lines[static_cast<size_t>(line)].m_Tokens;
        if (tokens.empty()) continue;
        if (tokens[0].GetType() == MOATOKEN_LABEL) break;
        last = &tokens[0];
    }
    return last && last->GetType() == MOATOKEN_BUILTIN && last->GetInt() == 68;
}

// The argument the command stops without, and the names it is given as literals, looked up as
// the command looks them up. Reported here; false on an error.
bool CheckNeeds(const GxCommandNeeds& needs, const GxGamePackageFolder* folder, const std::vector<GxMoaToken>& tokens,
                const std::vector<std::pair<size_t, size_t>>& args, const fs::path& file, int32_t line, std::string& report)
{
    const std::string word = GxWideToUtf8(needs.word);
    if (needs.required >= 0) {
        const size_t r = static_cast<size_t>(needs.required);
        const GxMoaToken* given = LiteralArgument(tokens, args, r);
        const bool absent = r >= args.size() || args[r].second == 0 || (given && given->GetStringView().empty()) ||
                            (args[r].second == 1 && tokens[args[r].first].GetType() == MOATOKEN_NULL);
        if (absent) {
            Report(report, file, line, true,
                   word + ": argument " + std::to_string(r + 1) + " is missing: play stops the story here (" + word + ":" +
                       GxWideToUtf8(needs.missingMessage) + ")");
            return false;
        }
    }
    if (!folder) return true;
    bool ok = true;
    for (size_t a = 0; a < static_cast<size_t>(kGxCommandNamedArgs); ++a) {
        if (needs.names[a] == GxCommandNameKind::None) continue;
        const GxMoaToken* name = LiteralArgument(tokens, args, a);
        if (!name || name->GetStringView().empty()) continue;
        const GxCommandNameLookup found = GxLookUpCommandName(needs.names[a], name->GetStringView(), folder->Settings());
        if (found.found) continue;
        const std::string what = word + ": no " + GxCommandNameKindText(needs.names[a]) + " \"" +
                                 GxWideToUtf8(name->GetStringView()) + "\" (" + GxWideToUtf8(found.file) + ")";
        if (found.stops) {
            Report(report, file, line, true, what + ": play stops the story here (" + word + ":" + GxWideToUtf8(found.message) + ")");
            ok = false;
        } else {
            // A picture's layer shows the missing-picture mark with the name; a sound is not heard.
            const bool picture = needs.names[a] == GxCommandNameKind::Background || needs.names[a] == GxCommandNameKind::EventPicture;
            Report(report, file, line, false,
                   what + (picture ? ": play goes on, with the missing-picture mark in its place" : ": play goes on without it"));
        }
    }
    return ok;
}

// The checks the runtime would make only when play reaches the line: brackets, the literal labels
// of jumps and calls (errors), a statement's first word that names no command, dotted or not (the
// game runs such a word as a layer operation: an error where none exists, as the story stops
// there, a warning where one does), and the characters and pictures of layer commands.
bool CheckScript(const GxMoa& program, const std::set<std::u16string, std::less<>>& families, CharacterCheck& characters,
                 const GxGamePackageFolder* folder, const GxMoaScript& script, const fs::path& file, std::string& report)
{
    bool ok = true;
    std::vector<std::pair<size_t, size_t>> args;
    for (int32_t line = 0; line < script.GetLineCount(); ++line) {
        const std::vector<GxMoaToken>& tokens = script.m_Lines[static_cast<size_t>(line)].m_Tokens;
        if (!tokens.empty() && tokens[0].GetType() == MOATOKEN_TEXT) {
            if (const std::string fault = TextLineFault(program, characters, tokens[0].GetStringView()); !fault.empty())
                Report(report, file, line, false, fault);
            continue;
        }
        if (tokens.empty() || tokens[0].GetType() == MOATOKEN_LABEL) continue;
        if (const std::string fault = BracketFault(tokens); !fault.empty()) {
            Report(report, file, line, true, fault);
            ok = false;
            continue;
        }
        if (tokens[0].GetType() == MOATOKEN_UNKNOWN) {
            bool stops = false;
            if (const std::string fault = UnknownWordFault(program, families, characters, tokens, &stops); !fault.empty()) {
                Report(report, file, line, stops, fault);
                ok = ok && !stops;
            }
        }
        for (size_t i = 0; i + 1 < tokens.size(); ++i) {
            const GxMoaToken& t = tokens[i];
            if (t.GetType() != MOATOKEN_BUILTIN || tokens[i + 1].GetType() != MOATOKEN_BRACKETOPEN) continue;
            const std::u16string_view name = t.GetStringView();
            if (const GxCommandNeeds* needs = GxFindCommandNeeds(name); needs && CallArguments(tokens, i + 1, args)) {
                if (!CheckNeeds(*needs, folder, tokens, args, file, line, report)) {
                    ok = false;
                    continue;
                }
            }
            if (NamesACharacter(name) && CallArguments(tokens, i + 1, args)) {
                const GxMoaToken* who = LiteralArgument(tokens, args, 0);
                const bool known = who && characters.TableReads();
                if (known) {
                    if (const std::string fault = SpriteCallFault(characters, name, tokens, args); !fault.empty()) {
                        Report(report, file, line, true, fault);
                        ok = false;
                    }
                }
                if (name == u"stand") {
                    const DBRukoCharData* row = known ? StandCharacter(who->GetStringView()) : nullptr;
                    ok = CheckStandBlock(characters, script, line, row, file, report) && ok;
                }
                continue;
            }
            // Which arguments name labels: jump and call their first, the conditional ones the
            // two after the condition (an empty one there does nothing), a choice's every one.
            size_t from = 0, to = 0;
            bool emptyAllowed = true;
            switch (t.GetInt()) {
            case 64: case 66: from = 0; to = 1; emptyAllowed = false; break;
            case 65: case 67: from = 1; to = 3; break;
            default:
                if (name == u"sel.go" || name == u"sel.gosub") to = SIZE_MAX;
                break;
            }
            if (to == 0 || !CallArguments(tokens, i + 1, args)) continue;
            for (size_t a = from; a < std::min(to, args.size()); ++a) {
                const auto [first, count] = args[a];
                if (count != 1 || tokens[first].GetType() != MOATOKEN_STRING) continue;  // not a literal
                const std::u16string_view label = tokens[first].GetStringView();
                if (label.empty() && emptyAllowed) continue;
                if (const GxMoaLabelDefinition* def = program.FindLabelInScript(label, &script)) {
                    if (t.GetInt() == 64 && BlockEndsInReturn(program, script, *def))
                        Report(report, file, line, false,
                               "jump: the block at *" + GxWideToUtf8(label) +
                                   " ends in return(), which has no call to return to after a jump: play stops the "
                                   "story there (call(\"" + GxWideToUtf8(label) + "\") returns)");
                    continue;
                }
                const std::string text = GxWideToUtf8(label);
                std::string where;
                if (label.empty()) where = "";
                else if (label[0] == u'*') where = " (a label is named without its \"*\")";
                else if (label[0] == u'@') where = " in this script (declared as *" + text + ")";
                else where = " in any script (declared as *" + text + ")";
                Report(report, file, line, true, GxWideToUtf8(name) + ": no label \"" + text + "\"" + where);
                ok = false;
            }
        }
    }
    return ok;
}

}  // namespace

bool GxWriteGamePackage(const std::string& gameFolder, std::string& report, const GxGamePackageFolder* folder)
{
    const fs::path scripts = fs::path(gameFolder) / "scripts";
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(scripts, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) files.push_back(it->path());
    if (ec || files.empty()) {
        report += "error: no script files under " + scripts.string() + "\n";
        return false;
    }
    std::sort(files.begin(), files.end());

    GxMoaPackageBuilder builder;
    GxAddGameBuiltins(builder);
    bool ok = true;
    std::map<std::u16string, fs::path> fileOf;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        if (!in.good() && !in.eof()) {
            report += "error: cannot read " + file.string() + "\n";
            ok = false;
            continue;
        }
        std::string source = text.str();
        if (source.rfind("\xEF\xBB\xBF", 0) == 0) source.erase(0, 3);
        const std::u16string name = GxUtf8ToWide(file.lexically_relative(scripts).generic_string());
        fileOf[name] = file;
        ok = builder.AddScript(name, source) && ok;
    }
    for (const GxMoaPackageBuilder::Diagnostic& d : builder.GetDiagnostics()) {
        auto it = fileOf.find(d.script);
        Report(report, it == fileOf.end() ? scripts / GxWideToUtf8(d.script) : it->second, d.line, true, d.message);
    }
    // The package as play reads it: past play's bound it would not load at all.
    const std::string bytes = builder.WritePackage();
    if (bytes.size() > kGxBoundScriptPackageBytes) {
        report += (fs::path(gameFolder) / "bincode" / "moacode.mwb").string() + ": error: the package would be " +
                  std::to_string(bytes.size()) + " bytes, past play's bound of " +
                  std::to_string(kGxBoundScriptPackageBytes >> 20) + " MiB (" + std::to_string(kGxBoundScriptPackageBytes) +
                  " bytes): play would not load it\n";
        return false;
    }
    CheckProgram program;
    GxContentBinaryReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (!program.ReadProgram(reader)) {
        report += "error: the package written does not read back as play reads it\n";
        return false;
    }
    if (folder) {
        for (const GxGamePackageFolder::TableLine& line : folder->TableLines()) {
            report += line.text + "\n";
            ok = ok && !line.error;
        }
    }
    // Every script is in the program before any is checked: a global label may stand in a later file.
    const std::set<std::u16string, std::less<>> families = DottedFamilies(program);
    CharacterCheck characters(folder, report);
    for (const auto& [name, file] : fileOf) {
        const GxMoaScript* script = program.FindScript(name);
        if (!script) continue;
        const size_t mark = report.size();
        ok = CheckScript(program, families, characters, folder, *script, file, report) && ok;
        // A line told already is not told again by the compiler.
        std::set<int32_t> told;
        const std::string prefix = file.string() + ":";
        for (size_t at = report.find(prefix, mark); at != std::string::npos; at = report.find(prefix, at + 1)) {
            const size_t colon = report.find(':', at + prefix.size());
            if (colon == std::string::npos || report.compare(colon, 9, ": error: ") != 0) continue;
            told.insert(std::atoi(report.c_str() + at + prefix.size()) - 1);
        }
        ok = CompileStatements(program, *script, told, file, report) && ok;
    }
    if (!ok) return false;
    // Written beside and renamed over: a package that was there stays whole until the new one is.
    const fs::path package = fs::path(gameFolder) / "bincode" / "moacode.mwb";
    const fs::path written = fs::path(package).concat(".new");
    fs::create_directories(package.parent_path(), ec);
    bool wrote = false;
    {
        std::ofstream out(written, std::ios::binary | std::ios::trunc);
        wrote = out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())).flush().good();
    }
    if (wrote) {
        fs::rename(written, package, ec);
        wrote = !ec;
    }
    if (!wrote) {
        fs::remove(written, ec);
        report += "error: cannot write " + package.string() + "\n";
        return false;
    }
    return true;
}

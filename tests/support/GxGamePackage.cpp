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
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/GxBounds.h"
#include "core/GxContentReader.h"
#include "core/GxFile.h"
#include "core/GxLog.h"
#include "core/GxPackFile.h"
#include "core/GxString.h"
#include "game/DBRPMode.h"
#include "game/DBRukoChar.h"
#include "game/GxCommandNeeds.h"
#include "game/GxGameCommand.h"
#include "game/GxGameLookup.h"
#include "game/GxGameStartup.h"
#include "game/GxSystemConfig.h"
#include "moa/GxMoaBuiltinDefault.h"
#include "moa/GxMoaCompiler.h"
#include "moa/GxMoaNames.h"
#include "moa/GxMoaVariable.h"
#include "tests/support/GxGamePackageChecks.h"
#include "tests/support/GxGamePackageFlow.h"
#include "tests/support/GxMoaPackageBuilder.h"
#include "tests/support/GxWidgetTextCheck.h"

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
using namespace gxpack;

namespace gxpack {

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

}  // namespace gxpack

namespace {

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

}  // namespace

namespace gxpack {

// A number as play turns it into a name (the text of the value).
std::u16string NumberText(const GxMoaToken& t)
{
    GxMoaVariable v;
    if (t.GetType() == MOATOKEN_FLOAT) v.SetFloat(t.GetFloat());
    else v.SetInt64(t.GetInt());
    return v.GetString();
}

// A token as an author reads it: "the command wa.click", "the bare word normal", "\"=\"".
std::string TokenInWords(const GxMoaToken& t)
{
    const std::string text = GxWideToUtf8(t.GetStringView());
    switch (t.GetType()) {
    case MOATOKEN_BUILTIN: return "the command " + text;
    case MOATOKEN_UNKNOWN: return "the word " + text;
    case MOATOKEN_VARIABLE: return "the bare word " + text;
    case MOATOKEN_ARRAYVARIABLE: return "the array " + text;
    case MOATOKEN_INT:
    case MOATOKEN_FLOAT: return "the number " + GxWideToUtf8(NumberText(t));
    case MOATOKEN_STRING: return "the text \"" + text + "\"";
    case MOATOKEN_TEXT: return "the text line " + text;
    case MOATOKEN_LABEL: return "the label *" + text;
    case MOATOKEN_END: return "the end of the line";
    default: break;
    }
    // The keywords by their names, the operators by their signs.
    std::u16string name = GxReplaceAll(GxMoaGetTokenTypeName(t.GetType()), u"単項", u"");
    const bool ascii = !name.empty() && std::all_of(name.begin(), name.end(), [](char16_t c) { return c < 0x80; });
    if (!ascii) return "a token play does not read";
    if (t.GetType() >= MOATOKEN_SEMICOLON) return "\"" + GxWideToUtf8(name) + "\"";
    return GxWideToUtf8(name);
}

}  // namespace gxpack

namespace {

// "a character", "an event picture", "music": what is looked up, for a message.
std::string WithArticle(std::string_view what)
{
    if (what == "music") return std::string(what);
    const bool vowel = !what.empty() && std::string_view("aeiou").find(what[0]) != std::string_view::npos;
    return (vowel ? "an " : "a ") + std::string(what);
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

}  // namespace

namespace gxpack {

// The argument's text when it is written as one string, else null (computed at run time).
const GxMoaToken* LiteralArgument(const std::vector<GxMoaToken>& tokens, const std::vector<std::pair<size_t, size_t>>& args,
                                  size_t a)
{
    if (a >= args.size() || args[a].second != 1 || tokens[args[a].first].GetType() != MOATOKEN_STRING) return nullptr;
    return &tokens[args[a].first];
}

}  // namespace gxpack

namespace {

// A name written as one literal: a string as it stands, or a number, which play looks up by its
// text. `number` tells which; false when the argument is computed at run time.
struct LiteralName
{
    bool given = false;
    bool number = false;
    std::u16string text;
    // What a message says before the fault of a number: "a number, 1, where a character is looked up: ".
    std::string Lead(std::string_view what) const
    {
        return number ? "a number, " + GxWideToUtf8(text) + ", where " + WithArticle(what) + " is looked up: " : std::string();
    }
};
LiteralName LiteralNameArgument(const std::vector<GxMoaToken>& tokens, const std::vector<std::pair<size_t, size_t>>& args,
                                size_t a)
{
    if (a >= args.size() || args[a].second != 1) return {};
    const GxMoaToken& t = tokens[args[a].first];
    if (t.GetType() == MOATOKEN_STRING) return {true, false, t.GetString()};
    if (t.GetType() == MOATOKEN_INT || t.GetType() == MOATOKEN_FLOAT) return {true, true, NumberText(t)};
    return {};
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

// The same, for a picture written as a literal: a number says so first.
std::string PictureFault(CharacterCheck& characters, std::u16string_view command, const DBRukoCharData& row,
                         const LiteralName& picture)
{
    const std::string fault = PictureFault(characters, command, row, picture.text);
    if (fault.empty() || !picture.number) return fault;
    const size_t colon = fault.find(": ");
    return fault.substr(0, colon + 2) + picture.Lead("picture") + fault.substr(colon + 2);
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
            if (const LiteralName picture = LiteralNameArgument(tokens, args, 0); picture.given)
                return PictureFault(characters, word, *row, picture);
        *stops = false;
        return {};
    }
    if (word.find(u'.') == std::u16string_view::npos)
        return text + " names no command: the line runs as " + runsAs + ", a character's picture";
    if (families.find(std::u16string_view(word).substr(0, word.find(u'.'))) == families.end()) return {};
    return text + " names no command: the line runs as " + runsAs + ", an operation on the layer \"" +
           GxWideToUtf8(layer) + "\"";
}

// A sprite command's character and sp.lcg's picture where they are written as literals; what
// play would stop on, else empty.
std::string SpriteCallFault(CharacterCheck& characters, std::u16string_view command, const std::vector<GxMoaToken>& tokens,
                            const std::vector<std::pair<size_t, size_t>>& args)
{
    const LiteralName name = LiteralNameArgument(tokens, args, 0);
    if (!name.given) return {};
    const DBRukoCharData* row = StandCharacter(name.text);
    if (!row)
        return GxWideToUtf8(command) + ": " + name.Lead("character") + "no character \"" + GxWideToUtf8(name.text) + "\" in " +
               GxWideToUtf8(kGxCharTableFile) + ": play stops the story here";
    if (command != u"sp.lcg") return {};
    const LiteralName picture = LiteralNameArgument(tokens, args, 1);
    return picture.given ? PictureFault(characters, command, *row, picture) : std::string();
}

// A stand block read as play reads it, from the end of the "stand" line: a block of more parts
// than play composes, or a part that is no picture of the character (when the table names her),
// stops the story. A block that does not read whole is told where the statements are compiled,
// and its parts are not looked at then: the lines after a missing "endstand" are no pictures.
bool CheckStandBlock(CharacterCheck& characters, const GxMoaScript& script, int32_t line, const DBRukoCharData* row,
                     Findings& findings)
{
    GxMoaRunPos p(line, script.GetTokenCount(line));
    const BlockRead block = ReadBlock(script, u"stand", line, p);
    if (!block.whole) return true;
    if (block.parts.size() > kGxBoundStandParts) {
        findings.Add(line, true,
                     "stand: the block holds " + std::to_string(block.parts.size()) + " parts, past play's bound of " +
                         std::to_string(kGxBoundStandParts) + " parts a stand: play stops the story here");
        return false;
    }
    if (!row) return true;
    bool ok = true;
    for (const GxStandPart& part : block.parts) {
        if (const std::string fault = PictureFault(characters, u"stand", *row, part.name); !fault.empty()) {
            findings.Add(part.line, true, fault);
            ok = false;
        }
    }
    return ok;
}

// The characters of a command word ("wa.click", "se_0").
bool IsCommandWordChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'.';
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

// The variables some line assigns, in any script (=, +=, :=, ..., ++, --, a declaration's initial
// value): any other variable reads as empty wherever it stands.
std::set<std::u16string, std::less<>> AssignedVariables(const GxMoa& program)
{
    std::set<std::u16string, std::less<>> assigned{u"_"};  // the argument a jump or call hands to its label
    for (const auto& [name, script] : program.m_pScriptDefine) {
        for (const GxMoaScriptStep& step : script->m_Lines) {
            const std::vector<GxMoaToken>& tokens = step.m_Tokens;
            for (size_t k = 0; k < tokens.size(); ++k) {
                const int32_t type = tokens[k].GetType();
                if (type != MOATOKEN_VARIABLE && type != MOATOKEN_ARRAYVARIABLE) continue;
                size_t after = k + 1;
                if (type == MOATOKEN_ARRAYVARIABLE && after < tokens.size() && tokens[after].GetType() == MOATOKEN_SUBSCRIPTOPEN) {
                    for (int depth = 0; after < tokens.size(); ++after) {
                        const int32_t t = tokens[after].GetType();
                        if (t == MOATOKEN_SUBSCRIPTOPEN) ++depth;
                        if (t == MOATOKEN_SUBSCRIPTCLOSE && --depth == 0) break;
                    }
                    ++after;
                }
                const int32_t next = after < tokens.size() ? tokens[after].GetType() : -1;
                const int32_t before = k > 0 ? tokens[k - 1].GetType() : -1;
                if ((next >= MOATOKEN_POSTINC && next <= MOATOKEN_XORASSIGN) || before == MOATOKEN_PREINC ||
                    before == MOATOKEN_PREDEC)
                    assigned.insert(tokens[k].GetString());
            }
        }
    }
    return assigned;
}

// How a command takes an argument that names something, for a bare word written there.
enum class NameRole : uint8_t
{
    None,
    Label,        // jump, call: an empty label stops the story
    LabelOrNone,  // jumpif, callif: an empty label does nothing
    Choice,       // sel.go, sel.gosub: a choice without a label goes on after sel()
    Needed,       // the argument the command stops without
    Name,         // a name play goes on without
};

NameRole RoleOf(const GxMoaToken& command, const GxCommandNeeds* needs, size_t a)
{
    using B = GxMoaBuiltinId;
    const std::u16string_view word = command.GetStringView();
    switch (static_cast<B>(command.GetInt())) {
    case B::Jump:
    case B::Call: return a == 0 ? NameRole::Label : NameRole::None;
    case B::JumpIf:
    case B::CallIf: return a == 1 || a == 2 ? NameRole::LabelOrNone : NameRole::None;
    default: break;
    }
    if (word == u"sel.go" || word == u"sel.gosub") return NameRole::Choice;
    if (needs && needs->required >= 0 && a == static_cast<size_t>(needs->required)) return NameRole::Needed;
    if (needs && a < static_cast<size_t>(kGxCommandNamedArgs) && needs->names[a] != GxCommandNameKind::None) return NameRole::Name;
    if (word == u"sp.lcg" && a == 1) return NameRole::Name;
    return NameRole::None;
}

// The arguments of a call written as bare words that no line assigns: each reads as empty. One
// finding for each (one for all of a choice's); false when play stops on one.
bool CheckBareWords(const GxMoa& program, const LabelNames& labels, const std::set<std::u16string, std::less<>>& assigned,
                    CharacterCheck& characters, const GxGamePackageFolder* folder, const GxMoaScript& script,
                    const GxMoaToken& command, const GxCommandNeeds* needs, const std::vector<GxMoaToken>& tokens,
                    const std::vector<std::pair<size_t, size_t>>& args, int32_t line, Findings& findings)
{
    const std::string word = GxWideToUtf8(command.GetStringView());
    std::vector<std::string> choices, choiceGuesses;
    bool ok = true;
    // A label or name the bare word would be if it were quoted.
    const auto guess = [&](NameRole role, size_t a, std::u16string_view bare) -> std::u16string {
        if (role == NameRole::Label || role == NameRole::LabelOrNone || role == NameRole::Choice) {
            if (program.FindLabelInScript(bare, &script)) return std::u16string(bare);
            return labels.OtherCase(bare, script.m_ScriptName);
        }
        if (a == 0 && NamesACharacter(command.GetStringView()))
            return characters.TableReadsQuietly() && StandCharacter(bare) ? std::u16string(bare) : std::u16string();
        if (folder && needs && a < static_cast<size_t>(kGxCommandNamedArgs) && needs->names[a] != GxCommandNameKind::None &&
            GxLookUpCommandName(needs->names[a], bare, folder->Settings()).found)
            return std::u16string(bare);
        return {};
    };
    for (size_t a = 0; a < args.size(); ++a) {
        const NameRole role = RoleOf(command, needs, a);
        if (role == NameRole::None || args[a].second != 1) continue;
        const GxMoaToken& t = tokens[args[a].first];
        if (t.GetType() != MOATOKEN_VARIABLE || assigned.count(t.GetStringView()) != 0) continue;
        const std::string bare = GxWideToUtf8(t.GetStringView());
        const std::u16string meant = guess(role, a, t.GetStringView());
        const std::string didYouMean = meant.empty() ? "" : " (did you mean \"" + GxWideToUtf8(meant) + "\"?)";
        if (role == NameRole::Choice) {
            choices.push_back(bare);
            if (!meant.empty()) choiceGuesses.push_back("\"" + GxWideToUtf8(meant) + "\"");
            continue;
        }
        std::string fault = word + ": " + bare + " is a bare word, a variable no line assigns" + didYouMean +
                            ": it reads as an empty text";
        const std::string left = ", as if argument " + std::to_string(a + 1) + " were left out";
        switch (role) {
        case NameRole::Label: fault += ", which names no label: play stops the story here"; break;
        case NameRole::LabelOrNone: fault += ", and an empty label does nothing: play goes on past the line"; break;
        case NameRole::Needed:
            fault += left + ": play stops the story here (" + word + ":" + GxWideToUtf8(needs->missingMessage) + ")";
            break;
        default: fault += left + ": play goes on"; break;
        }
        const bool stops = role == NameRole::Label || role == NameRole::Needed;
        findings.Add(line, stops, fault);
        ok = ok && !stops;
    }
    if (!choices.empty()) {
        const bool one = choices.size() == 1;
        findings.Add(line, false,
                     word + ": " + JoinWords(choices) + (one ? " is a bare word, a variable" : " are bare words, variables") +
                         " no line assigns" +
                         (choiceGuesses.empty() ? "" : " (did you mean " + JoinWords(choiceGuesses) + "?)") + ": " +
                         (one ? "it reads as an empty text" : "they read as empty texts") +
                         ", and a choice without a label goes on after sel(): " +
                         (one ? "that choice goes on there" : "every choice goes the same way"));
    }
    return ok;
}

// The argument the command stops without, and the names it is given as literals, looked up as
// the command looks them up. False on an error.
bool CheckNeeds(const GxCommandNeeds& needs, const GxGamePackageFolder* folder, const std::vector<GxMoaToken>& tokens,
                const std::vector<std::pair<size_t, size_t>>& args, int32_t line, Findings& findings)
{
    const std::string word = GxWideToUtf8(needs.word);
    if (needs.required >= 0) {
        const size_t r = static_cast<size_t>(needs.required);
        const GxMoaToken* given = LiteralArgument(tokens, args, r);
        const bool absent = r >= args.size() || args[r].second == 0 || (given && given->GetStringView().empty()) ||
                            (args[r].second == 1 && tokens[args[r].first].GetType() == MOATOKEN_NULL);
        if (absent) {
            findings.Add(line, true,
                         word + ": argument " + std::to_string(r + 1) + " is missing: play stops the story here (" + word + ":" +
                             GxWideToUtf8(needs.missingMessage) + ")");
            return false;
        }
    }
    if (!folder) return true;
    bool ok = true;
    for (size_t a = 0; a < static_cast<size_t>(kGxCommandNamedArgs); ++a) {
        if (needs.names[a] == GxCommandNameKind::None) continue;
        const LiteralName name = LiteralNameArgument(tokens, args, a);
        if (!name.given || name.text.empty()) continue;
        const GxCommandNameLookup found = GxLookUpCommandName(needs.names[a], name.text, folder->Settings());
        if (found.found) continue;
        const char* kind = GxCommandNameKindText(needs.names[a]);
        const std::string what = word + ": " + name.Lead(kind) + "no " + kind + " \"" + GxWideToUtf8(name.text) + "\" (" +
                                 GxWideToUtf8(found.file) + ")";
        if (found.stops) {
            findings.Add(line, true, what + ": play stops the story here (" + word + ":" + GxWideToUtf8(found.message) + ")");
            ok = false;
        } else {
            // A picture's layer shows the missing-picture mark with the name; a sound is not heard.
            const bool picture = needs.names[a] == GxCommandNameKind::Background || needs.names[a] == GxCommandNameKind::EventPicture;
            findings.Add(line, false,
                         what + (picture ? ": play goes on, with the missing-picture mark in its place" : ": play goes on without it"));
        }
    }
    return ok;
}

// What the checks of a script share: the program, what the folder holds, the labels and the
// variables of every script.
struct ScriptChecks
{
    const GxMoa& program;
    const std::set<std::u16string, std::less<>>& families;
    CharacterCheck& characters;
    const GxGamePackageFolder* folder;
    const LabelNames& labels;
    const std::set<std::u16string, std::less<>>& assigned;
    const std::set<std::u16string, std::less<>>& known;  // assigned, or declared (a declared one reads as its start value)
};

// The checks the runtime would make only when play reaches the line: brackets, the literal labels
// of jumps and calls (errors), a statement's first word that names no command, dotted or not (the
// game runs such a word as a layer operation: an error where none exists, as the story stops
// there, a warning where one does), the characters and pictures of layer commands, and the names
// written as bare words.
bool CheckScript(const ScriptChecks& c, const GxMoaScript& script, Findings& findings)
{
    bool ok = true;
    std::vector<std::pair<size_t, size_t>> args;
    for (int32_t line = 0; line < script.GetLineCount(); ++line) {
        const std::vector<GxMoaToken>& tokens = script.m_Lines[static_cast<size_t>(line)].m_Tokens;
        if (!tokens.empty() && tokens[0].GetType() == MOATOKEN_TEXT) {
            if (const std::string fault = TextLineFault(c.program, c.characters, tokens[0].GetStringView()); !fault.empty())
                findings.Add(line, false, fault);
            else if (const std::string page = PageTurnFault(tokens[0].GetStringView()); !page.empty())
                findings.Add(line, false, page);
            continue;
        }
        for (const GxMoaToken& t : tokens) {
            if (t.GetType() != MOATOKEN_STRING) continue;
            if (const std::string page = PageTurnFault(t.GetStringView()); !page.empty()) {
                findings.Add(line, false, page);
                break;
            }
        }
        // A spoken line with an ASCII name is told where the statements are compiled.
        if (tokens.empty() || tokens[0].GetType() == MOATOKEN_LABEL || !AsciiSpeaker(tokens).empty()) continue;
        if (const std::string fault = BracketFault(tokens); !fault.empty()) {
            findings.Add(line, true, fault);
            ok = false;
            continue;
        }
        if (tokens[0].GetType() == MOATOKEN_UNKNOWN) {
            bool stops = false;
            if (const std::string fault = UnknownWordFault(c.program, c.families, c.characters, tokens, &stops); !fault.empty()) {
                findings.Add(line, stops, fault);
                ok = ok && !stops;
            }
        }
        for (size_t i = 0; i + 1 < tokens.size(); ++i) {
            const GxMoaToken& t = tokens[i];
            if (t.GetType() != MOATOKEN_BUILTIN || tokens[i + 1].GetType() != MOATOKEN_BRACKETOPEN) continue;
            if (!CallArguments(tokens, i + 1, args)) continue;
            const std::u16string_view name = t.GetStringView();
            const GxCommandNeeds* needs = GxFindCommandNeeds(name);
            if (name == u"sel") {
                bool anyItem = false;
                for (size_t a = 0; a < args.size(); ++a) {
                    const GxMoaToken* text = LiteralArgument(tokens, args, a);
                    anyItem = anyItem || (args[a].second > 0 && (!text || !text->GetStringView().empty()));
                }
                if (!anyItem)
                    findings.Add(line, false,
                                 "sel() gives no item a text: play shows no choice and goes on past the line, into "
                                 "whatever follows it, whatever sel.go named (give each item its text: sel(\"...\", \"...\"))");
            }
            if (!CheckBareWords(c.program, c.labels, c.assigned, c.characters, c.folder, script, t, needs, tokens, args, line,
                                findings)) {
                ok = false;
                continue;
            }
            if (needs && !CheckNeeds(*needs, c.folder, tokens, args, line, findings)) {
                ok = false;
                continue;
            }
            if (NamesACharacter(name)) {
                const LiteralName who = LiteralNameArgument(tokens, args, 0);
                const bool known = who.given && c.characters.TableReads();
                if (known) {
                    if (const std::string fault = SpriteCallFault(c.characters, name, tokens, args); !fault.empty()) {
                        findings.Add(line, true, fault);
                        ok = false;
                    }
                }
                if (name == u"stand") {
                    const DBRukoCharData* row = known ? StandCharacter(who.text) : nullptr;
                    ok = CheckStandBlock(c.characters, script, line, row, findings) && ok;
                }
                continue;
            }
            // Which arguments name labels: jump and call their first, the conditional ones the
            // two after the condition (an empty one there does nothing), a choice's every one.
            size_t from = 0, to = 0;
            bool emptyAllowed = true;
            switch (static_cast<GxMoaBuiltinId>(t.GetInt())) {
            case GxMoaBuiltinId::Jump: case GxMoaBuiltinId::Call:
                from = 0; to = 1; emptyAllowed = false;
                if (args.empty()) {
                    findings.Add(line, true, GxWideToUtf8(name) + "() names no label: play looks for an empty one and stops the "
                                             "story here (飛び先のラベルが見つかりません[]); give the label as " +
                                             GxWideToUtf8(name) + "(\"LABEL\")");
                    ok = false;
                }
                break;
            case GxMoaBuiltinId::JumpIf: case GxMoaBuiltinId::CallIf: from = 1; to = 3; break;
            default:
                if (name == u"sel.go" || name == u"sel.gosub") to = SIZE_MAX;
                break;
            }
            for (size_t a = from; a < std::min(to, args.size()); ++a) {
                const LiteralName label = LiteralNameArgument(tokens, args, a);
                if (!label.given || (label.text.empty() && emptyAllowed)) continue;  // computed at run time
                if (c.program.FindLabelInScript(label.text, &script)) continue;
                findings.Add(line, true, LabelFault(name, label.Lead("label"), label.text, script, c.labels));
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
    std::map<std::u16string, Findings> findingsOf;
    std::set<std::u16string> notUtf8;
    std::map<std::u16string, std::string> sourceOf;  // the UTF-8 files' text
    std::vector<GxMoaPackageBuilder::Diagnostic> told;  // what the builder refused in the files as written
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
        // A file in another encoding is told first and alone: every name and text in it reads as
        // something else. Its labels are still read, so that the other scripts' jumps find them.
        const bool utf16 = source.rfind("\xFF\xFE", 0) == 0 || source.rfind("\xFE\xFF", 0) == 0;
        if (utf16) {
            findingsOf[name].Add(0, true,
                                 "the file is UTF-16 text (it starts with UTF-16's byte-order mark), not UTF-8: save it "
                                 "as UTF-8; nothing else in it is checked");
            notUtf8.insert(name);
            ok = false;
        } else if (const int32_t bad = FirstLineNotUtf8(source); bad >= 0) {
            findingsOf[name].Add(bad, true,
                                 "the file is not UTF-8 text, and this is its first line that is not (an editor may have "
                                 "saved it as CP932 or Shift_JIS): save it as UTF-8; nothing else in it is checked");
            notUtf8.insert(name);
            ok = false;
        } else {
            sourceOf[name] = source;
        }
        ok = AddScriptWithItsLabels(builder, name, utf16 ? Utf16Text(source) : GxUtf8ToWide(source), told) && ok;
    }
    for (const GxMoaPackageBuilder::Diagnostic& d : told) {
        if (notUtf8.count(d.script) != 0) continue;
        auto it = fileOf.find(d.script);
        if (it != fileOf.end()) findingsOf[d.script].Add(d.line, true, d.message);
        else report += (scripts / GxWideToUtf8(d.script)).string() + ":" + std::to_string(d.line + 1) + ": error: " + d.message + "\n";
    }
    // The package as play reads it: past play's bound it would not load at all.
    const std::string bytes = builder.WritePackage();
    if (bytes.size() > kGxBoundScriptPackageBytes) {
        for (auto& [name, findings] : findingsOf) findings.Write(fileOf[name], report);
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
    const LabelNames labels(program);
    if (folder) ok = CheckStoryLabels(*folder, gameFolder, program, labels, report) && ok;
    const std::set<std::u16string, std::less<>> assigned = AssignedVariables(program);
    std::set<std::u16string, std::less<>> known = assigned;
    for (const GxMoaVariableDefinition& d : program.m_VariableDefine) known.insert(d.m_Name);
    for (const auto& [name, script] : program.m_pScriptDefine)
        for (const GxMoaVariableDefinition& d : script->m_VariableDefine) known.insert(d.m_Name);
    CharacterCheck characters(folder, report);
    const ScriptChecks checks{program, families, characters, folder, labels, assigned, known};
    std::map<std::u16string, GxFlowScript> flows;
    std::vector<std::u16string> checked;  // the scripts in UTF-8
    for (const auto& [name, file] : fileOf) {
        const GxMoaScript* script = program.FindScript(name);
        if (!script || notUtf8.count(name) != 0) continue;
        checked.push_back(name);
        Findings& findings = findingsOf[name];
        ok = CheckScript(checks, *script, findings) && ok;
        ok = CheckCommandWordsWithoutBrackets(*script, findings) && ok;
        // A line told already is not told again by the compiler.
        ok = CompileStatements(program, *script, findings, flows[name]) && ok;
        CheckConditionVariables(*script, known, findings);
        CheckTextBlockPages(*script, findings);
    }
    CheckFirstFadeIn(program, flows, findingsOf);
    for (GxWidgetTextFinding& w : GxCheckWidgetTexts(program, checked, folder)) {
        if (w.script.empty()) report += w.file + ":" + std::to_string(w.line + 1) + ": warning: " + w.message + "\n";
        else findingsOf[w.script].Add(w.line, false, std::move(w.message));
    }
    for (GxFlowFinding& f : GxFindFlowFaults(program, flows, StoryEntries(folder))) {
        findingsOf[f.script].Add(f.line, f.error, std::move(f.message));
        ok = ok && !f.error;
    }
    // A line read otherwise than meant says why with its findings, or is told when play runs it
    // without a word.
    for (const auto& [name, source] : sourceOf) {
        Findings& findings = findingsOf[name];
        int32_t line = 0;
        for (size_t at = 0; at <= source.size(); ++line) {
            const size_t end = std::min(source.find('\n', at), source.size());
            std::string_view text(source.data() + at, end - at);
            if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
            at = end + 1;
            const LineReading r = ReadLine(GxUtf8ToWide(text));
            if (!findings.AnyAt(line) && !r.silent.empty()) findings.Add(line, false, r.silent);
            else if (!r.note.empty()) findings.Explain(line, r.note);
        }
    }
    for (auto& [name, findings] : findingsOf) findings.Write(fileOf[name], report);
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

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
#include "screen/DBUILayout.h"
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

// What the checks find in one script file, told in the order of its lines.
class Findings
{
public:
    void Add(int32_t line, bool error, std::string message)
    {
        m_Lines.push_back({line, error, std::move(message)});
        if (error) m_ErrorLines.insert(line);
    }
    bool ErrorAt(int32_t line) const { return m_ErrorLines.count(line) != 0; }
    bool AnyError() const { return !m_ErrorLines.empty(); }
    // One line each, worded as a compiler's so that an editor can jump to it (lines from 1).
    void Write(const fs::path& file, std::string& report)
    {
        std::stable_sort(m_Lines.begin(), m_Lines.end(), [](const Line& a, const Line& b) { return a.line < b.line; });
        for (const Line& l : m_Lines)
            report += file.string() + ":" + std::to_string(l.line + 1) + (l.error ? ": error: " : ": warning: ") + l.message + "\n";
    }

private:
    struct Line
    {
        int32_t line;
        bool error;
        std::string message;
    };
    std::vector<Line> m_Lines;
    std::set<int32_t> m_ErrorLines;
};

// The first line (from 0) of a text that is not UTF-8; -1 when all of it is.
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

// The argument's text when it is written as one string, else null (computed at run time).
const GxMoaToken* LiteralArgument(const std::vector<GxMoaToken>& tokens, const std::vector<std::pair<size_t, size_t>>& args,
                                  size_t a)
{
    if (a >= args.size() || args[a].second != 1 || tokens[args[a].first].GetType() != MOATOKEN_STRING) return nullptr;
    return &tokens[args[a].first];
}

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

// A block that a command reads from the script after its statement ("text" up to "endtext",
// "stand" up to "endstand"), read as the command reads it.
struct BlockRead
{
    bool whole = false;  // it reads up to its end word
    std::vector<GxStandPart> parts;
    int32_t faultLine = 0;
    std::string fault;   // what an author is told at faultLine, empty when whole
};

// The line of the end word after a token the block cannot hold, before the next label or block; -1
// when there is none (the block has no end).
int32_t EndWordFurtherOn(const GxMoaScript& script, GxMoaRunPos p, std::u16string_view endWord)
{
    while (script.NextToken(p) && script.CheckPos(p) != -2) {
        if (script.CheckPos(p) != 1) continue;
        const GxMoaToken& t = script.GetTokenAt(p);
        if (t.GetType() == MOATOKEN_LABEL) return -1;
        if (t.GetType() != MOATOKEN_BUILTIN) continue;
        if (t.GetStringView() == endWord) return p.m_Line;
        if (t.GetStringView() == u"text" || t.GetStringView() == u"stand") return -1;
    }
    return -1;
}

// The block of `word` (on `line`) read from `at`, which is left past it.
BlockRead ReadBlock(const GxMoaScript& script, std::u16string_view word, int32_t line, GxMoaRunPos& at)
{
    const std::u16string endWord = u"end" + std::u16string(word);
    BlockRead r;
    bool ended = false;
    const GxMoaToken* bad = GxReadScriptBlock(script, at, endWord, r.parts, &ended);
    r.whole = !bad && ended;
    r.faultLine = line;
    if (r.whole) return r;
    const std::string opens = "`" + GxWideToUtf8(word) + "` on line " + std::to_string(line + 1);
    const std::string ends = "`" + GxWideToUtf8(endWord) + "`";
    if (!bad) {
        r.fault = opens + " has no " + ends + ": play shows every line to the end of the script as its text";
        return r;
    }
    const bool stand = word == u"stand";
    const int32_t endLine = EndWordFurtherOn(script, at, endWord);
    if (endLine < 0) {
        r.fault = opens + " has no " + ends + ": play stops the story there, as the block runs into " + TokenInWords(*bad) +
                  " on line " + std::to_string(at.m_Line + 1) + ", which no block may hold";
        return r;
    }
    r.faultLine = at.m_Line;
    const int32_t type = bad->GetType();
    if (type == MOATOKEN_VARIABLE || type == MOATOKEN_INT || type == MOATOKEN_FLOAT) {
        // A part or a line written without its quotes.
        const std::string text = type == MOATOKEN_VARIABLE ? GxWideToUtf8(bad->GetStringView()) : GxWideToUtf8(NumberText(*bad));
        const std::string kind = type == MOATOKEN_VARIABLE ? "a bare word" : "a number";
        r.fault = stand ? opens + ": its part " + text + " is " + kind + ", and a part must be a quoted text (\"" + text +
                              "\"): play stops the story there"
                        : opens + ": its line " + text + " is " + kind + ", and a line of the block must be a text line (> " +
                              text + ") or a quoted text (\"" + text + "\"): play stops the story there";
        return r;
    }
    r.fault = opens + " holds " + TokenInWords(*bad) + " before its " + ends + " on line " + std::to_string(endLine + 1) +
              (stand ? ", and a stand block holds only its parts, each a quoted text"
                     : ", and a text block holds only text lines and quoted texts") +
              ": play stops the story there";
    return r;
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

// What play's compiler refused on a line, in an author's words, followed by play's own words
// (without the compiler's inner names).
std::string CompileFault(const CheckProgram& program, const GxMoaScript& script, int32_t line, std::string_view what)
{
    if (program.message.empty()) return std::string(what) + " does not compile as play reads it (" + GxWideToUtf8(program.said) + ")";
    // The message is "Phase_Name words"; the token is found again on the line by its debug form.
    const size_t blank = program.message.find(u' ');
    const std::u16string words = blank == std::u16string::npos ? program.message : program.message.substr(blank + 1);
    const GxMoaToken* at = nullptr;
    if (line >= 0 && line < script.GetLineCount())
        for (const GxMoaToken& t : script.m_Lines[static_cast<size_t>(line)].m_Tokens)
            if (GxMoaGetTokenDebugText(t) == program.token) {
                at = &t;
                break;
            }
    const std::string token = at ? TokenInWords(*at)
                              : program.token == GxMoaGetTokenTypeName(MOATOKEN_END) ? "the end of the line" : "a token";
    const auto says = [&](std::u16string_view s) { return words.find(s) != std::u16string::npos; };
    std::string fault;
    if (says(u"式として認識できないトークンです"))
        fault = at && at->GetType() == MOATOKEN_UNKNOWN
                    ? GxWideToUtf8(at->GetStringView()) + " names no command, function or variable"
                    : token + " cannot stand in an expression";
    else if (says(u"右側に項が存在しない")) fault = "a term is missing before " + token;
    else if (says(u"左側に項が存在しない")) fault = "a term is missing after " + token;
    else if (says(u"次に来るべき記号")) {
        const size_t from = words.find(u"記号 ") + 3;
        const size_t to = words.find(u" がありません");
        const std::u16string due = to != std::u16string::npos && to > from ? words.substr(from, to - from) : u"";
        fault = "\"" + GxWideToUtf8(due) + "\" is due where " + token + " stands";
    } else if (says(u"式に予期しない記号")) fault = token + " where \",\" or \")\" is due";
    else if (says(u"式に間違いがあります")) fault = "the expression does not end where " + token + " stands";
    else if (says(u"代入式が不正です")) fault = token + " where an assignment is due";
    else if (says(u"入れ子が深すぎます")) fault = "the expression nests too deep";
    else if (says(u"配列変数名がありません")) fault = "\"[\" without an array's name before it";
    const std::string play = std::string(what) + " does not compile as play reads it (" + GxWideToUtf8(words) + ")";
    return fault.empty() ? play : fault + ": " + play;
}

// The characters of a command word ("wa.click", "se_0").
bool IsCommandWordChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'.';
}

// A line that starts with an ASCII word and "「" (Ruko「...」): meant as a spoken line, but only a
// line that starts with a character that is not ASCII is one, so play reads it as a statement.
// The word; empty for any other line.
std::u16string AsciiSpeaker(const std::vector<GxMoaToken>& tokens)
{
    if (tokens.empty()) return {};
    const int32_t type = tokens[0].GetType();
    if (type != MOATOKEN_VARIABLE && type != MOATOKEN_ARRAYVARIABLE && type != MOATOKEN_UNKNOWN) return {};
    const std::u16string_view first = tokens[0].GetStringView();
    size_t n = 0;
    while (n < first.size() && first[n] < 0x80) ++n;
    if (n == 0) return {};
    if (n < first.size()) return first[n] == u'「' ? std::u16string(first.substr(0, n)) : std::u16string();
    if (tokens.size() > 1 && tokens[1].GetStringView().substr(0, 1) == u"「") return std::u16string(first);
    return {};
}

std::string AsciiSpeakerFault(std::u16string_view word, bool stops)
{
    const std::string text = GxWideToUtf8(word);
    return "this line starts with the ASCII word " + text + " and \"「\": play reads it as a statement, not as a spoken line, " +
           (stops ? "and stops the story on it" : "and never shows it") +
           " (a spoken line starts with a character that is not ASCII, or with \">\": write > " + text + "「...」)";
}

// The step the run loop takes at `p`: the first token from there on, or the script's end; -2
// when no step stands there.
int32_t StepAt(const GxMoaScript& script, const GxFlowScript& flow, GxMoaRunPos p)
{
    for (;;) {
        const int32_t where = script.CheckPos(p);
        if (where == -2) return GxFlowStep::kEnd;
        if (where == 1) {
            const int32_t step = flow.StepAt(p.m_Line, p.m_Pos);
            return step < 0 ? GxFlowStep::kEnd - 1 : step;
        }
        if (!script.NextToken(p)) return GxFlowStep::kEnd;
    }
}

// Where the run loop goes on from an IF at `p`: into each body of its chain, and past the chain
// when no plain ELSE ends it.
std::vector<GxMoaRunPos> IfWays(const GxMoaScript& script, GxMoaRunPos q)
{
    std::vector<GxMoaRunPos> ways;
    for (;;) {
        const GxMoaToken& head = script.GetTokenAt(q);
        GxMoaRunPos brace;
        if (!script.SkipToBlockStart(brace, q.m_Line, q.m_Pos)) return ways;
        GxMoaRunPos body = brace;
        script.NextToken(body);
        ways.push_back(body);
        if (head.GetType() == MOATOKEN_ELSE && head.GetBranchLine(1) == -1) return ways;
        GxMoaRunPos after = script.GetTokenAt(brace).GetBranchPos(0);
        script.NextToken(after);
        if (!(after.m_Line > q.m_Line || (after.m_Line == q.m_Line && after.m_Pos > q.m_Pos))) return ways;
        if (script.CheckPos(after) != 1 || script.GetTokenAt(after).GetType() != MOATOKEN_ELSE) {
            ways.push_back(after);
            return ways;
        }
        q = after;
    }
}

// Where the run loop goes on from the "}" of an IF or ELSE body at `p`: past the ELSE parts after it.
GxMoaRunPos PastElseChain(const GxMoaScript& script, GxMoaRunPos p)
{
    GxMoaRunPos q = p;
    script.NextToken(q);
    while (script.CheckPos(q) == 1 && script.GetTokenAt(q).GetType() == MOATOKEN_ELSE) {
        GxMoaRunPos brace;
        if (!script.SkipToBlockStart(brace, q.m_Line, q.m_Pos)) break;
        GxMoaRunPos end = script.GetTokenAt(brace).GetBranchPos(0);
        if (!(end.m_Line > q.m_Line || (end.m_Line == q.m_Line && end.m_Pos > q.m_Pos))) break;
        q = end;
        script.NextToken(q);
    }
    return q;
}

// What a statement from `p` to `out` does to the story's way: its jumps, calls and choices with
// the labels they name, return(), exit(), a change of screen. Whether it goes on to `out`.
bool StatementWays(const GxMoa& program, const GxMoaScript& script, GxMoaRunPos p, GxMoaRunPos out, GxFlowScript& flow)
{
    GxFlowStep& step = flow.steps.back();
    step.targetBegin = static_cast<int32_t>(flow.targets.size());
    using B = GxMoaBuiltinId;
    const std::vector<GxMoaToken>& tokens = script.m_Lines[static_cast<size_t>(p.m_Line)].m_Tokens;
    const size_t end = out.m_Line == p.m_Line ? static_cast<size_t>(std::max(out.m_Pos, p.m_Pos)) : tokens.size();
    bool goesOn = true;
    std::vector<std::pair<size_t, size_t>> args;
    const auto target = [&](const GxMoaToken* t, std::u16string_view word, bool call, int32_t* computed, bool* empty) {
        // `word` is the command token's own text, which lives as long as the program.
        if (!t) {
            *computed = p.m_Line;
            return;
        }
        if (t->GetStringView().empty()) {
            *empty = true;
            return;
        }
        if (const GxMoaLabelDefinition* def = program.FindLabelInScript(t->GetStringView(), &script)) {
            flow.targets.push_back({def, word, call});
            ++step.targetCount;
        }
    };
    const size_t stop = std::min(end, tokens.size());
    for (size_t i = static_cast<size_t>(std::max(p.m_Pos, 0)); i < stop && i + 1 < tokens.size(); ++i) {
        const GxMoaToken& t = tokens[i];
        if (t.GetType() != MOATOKEN_BUILTIN || tokens[i + 1].GetType() != MOATOKEN_BRACKETOPEN) continue;
        if (!CallArguments(tokens, i + 1, args)) continue;
        const std::u16string_view name = t.GetStringView();
        bool empty = false;
        switch (static_cast<B>(t.GetInt())) {
        case B::Jump:
        case B::Call: {
            if (args.empty()) break;  // no argument: nothing happens
            const bool call = t.GetInt() == GxMoaBuiltinIndex(B::Call);
            target(LiteralArgument(tokens, args, 0), name, call, call ? &step.computedCallLine : &step.computedJumpLine, &empty);
            goesOn = goesOn && call;
            break;
        }
        case B::JumpIf:
        case B::CallIf: {
            const bool call = t.GetInt() == GxMoaBuiltinIndex(B::CallIf);
            for (size_t a = 1; a < 3 && a < args.size(); ++a)
                target(LiteralArgument(tokens, args, a), name, call, call ? &step.computedCallLine : &step.computedJumpLine, &empty);
            // A condition may take either way; an empty or computed label goes on.
            if (!call && args.size() >= 3 && !empty && step.computedJumpLine < 0) goesOn = false;
            break;
        }
        case B::Return: step.kind = GxFlowStep::Kind::Return; break;
        case B::ReturnIf: step.kind = GxFlowStep::Kind::ReturnIf; break;
        case B::Exit: step.kind = GxFlowStep::Kind::Exit; break;
        default:
            if (name == u"sel.go" || name == u"sel.gosub") {
                const bool call = name == u"sel.gosub";
                for (size_t a = 0; a < args.size(); ++a)
                    target(LiteralArgument(tokens, args, a), name, call, call ? &step.computedCallLine : &step.computedJumpLine, &empty);
            } else if (name == u"jumptotitle" || name == u"bmap_jumptoselect") {
                step.kind = GxFlowStep::Kind::ScreenChange;
            }
            break;
        }
    }
    if (step.kind != GxFlowStep::Kind::On && step.kind != GxFlowStep::Kind::ReturnIf) return false;
    return goesOn;
}

// Every statement of the script, in the order the run loop takes them, compiled as play compiles
// it; the blocks of "text" and "stand" read as their commands read them. A finding for each
// statement play stops on (unless its line has one already), and the story's ways through the
// script into `flow`.
bool CompileStatements(CheckProgram& program, const GxMoaScript& script, Findings& findings, GxFlowScript& flow)
{
    bool ok = true;
    GxMoaOpcodeList list;
    GxMoaRunPos p(0, 0);
    bool afterIfBody = false;  // an ELSE is met only where an IF's body ends
    // The places each step goes on to, in the order of the steps.
    std::vector<std::pair<int32_t, GxMoaRunPos>> ways;
    flow.steps.reserve(static_cast<size_t>(script.GetLineCount()));
    const auto fail = [&](int32_t line, const std::string& why) {
        if (!findings.ErrorAt(line)) findings.Add(line, true, why);
        flow.steps.back().kind = GxFlowStep::Kind::Stop;
        ok = false;
        script.NextLine(p);
        afterIfBody = false;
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
        GxFlowStep& step = flow.steps.emplace_back();
        step.line = p.m_Line;
        step.pos = p.m_Pos;
        const int32_t index = static_cast<int32_t>(flow.steps.size()) - 1;
        const auto next = [&](const GxMoaRunPos& to) { ways.emplace_back(index, to); };
        GxMoaRunPos out;
        list.clear();
        if (GxMoaIsLoopWord(t.GetType())) {
            const std::string word = GxWideToUtf8(GxMoaGetTokenTypeName(t.GetType()));
            fail(line, word + " is a control word play does not run (未実装の制御構造です[" + word + "]): play stops the story here");
            continue;
        }
        if (GxMoaIsDeclarationStart(t.GetType())) {
            script.NextLine(p);
            next(p);
            continue;
        }
        // A line meant as a spoken one: a statement of one word play gets past without showing it.
        if (const std::u16string speaker = p.m_Pos == 0 ? AsciiSpeaker(script.m_Lines[static_cast<size_t>(line)].m_Tokens)
                                                         : std::u16string();
            !speaker.empty()) {
            program.Clear();
            const bool compiles = t.GetType() != MOATOKEN_UNKNOWN && GxMoaCompiler::Phase_Expr(&script, list, p, out, 0) &&
                                  (out.m_Line > line || script.CheckPos(out) != 1);
            if (!compiles) {
                fail(line, AsciiSpeakerFault(speaker, true));
                continue;
            }
            findings.Add(line, false, AsciiSpeakerFault(speaker, false));
            script.NextLine(p);
            next(p);
            continue;
        }
        switch (t.GetType()) {
        case MOATOKEN_BUILTIN:
        case MOATOKEN_VARIABLE:
        case MOATOKEN_ARRAYVARIABLE: {
            program.Clear();
            if (!GxMoaCompiler::Phase_Expr(&script, list, p, out, 0)) {
                fail(line, CompileFault(program, script, line, "the statement") + ": play stops the story here");
                continue;
            }
            if (!script.CheckPos(out) || !(out.m_Line > p.m_Line || out.m_Pos > p.m_Pos)) script.NextToken(out);
            const bool goesOn = StatementWays(program, script, p, out, flow);
            const std::u16string_view word = t.GetStringView();
            if (t.GetType() == MOATOKEN_BUILTIN && (word == u"text" || word == u"stand")) {
                const BlockRead block = ReadBlock(script, word, line, out);
                if (!block.whole) {
                    if (!findings.ErrorAt(block.faultLine)) findings.Add(block.faultLine, true, block.fault);
                    step.kind = GxFlowStep::Kind::Stop;
                    ok = false;
                }
            }
            if (goesOn && step.kind != GxFlowStep::Kind::Stop) next(out);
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
                program.Clear();
                if (!GxMoaCompiler::Phase_Expr(&script, list, n, out, 0)) {
                    fail(line, CompileFault(program, script, line, "the condition") + ": play stops the story here");
                    continue;
                }
            }
            GxMoaRunPos brace;
            if (!script.SkipToBlockStart(brace, p.m_Line, p.m_Pos)) {
                fail(line, "the block has no \"{\"");
                continue;
            }
            for (const GxMoaRunPos& way : IfWays(script, p)) next(way);
            p = brace;
            script.NextToken(p);
            continue;
        }
        case MOATOKEN_BLOCKEND:
            if (t.GetInt() == MOABLOCK_IF || t.GetInt() == MOABLOCK_ELSE) {
                afterIfBody = true;
                next(PastElseChain(script, p));
                script.NextToken(p);
                continue;
            }
            fail(line, "\"}\" closes a block play does not run (未実装のブロック終端です): play stops the story here");
            continue;
        case MOATOKEN_UNKNOWN: {
            // A layer operation: name[.operation](arguments), compiled as the game compiles it;
            // whatever follows its ")" is passed over.
            program.Clear();
            GxMoaRunPos at;
            const bool compiled = GxMoaCompiler::Phase_Skip(at, MOATOKEN_UNKNOWN, &script, p) &&
                                  GxMoaCompiler::Phase_Skip(at, MOATOKEN_BRACKETOPEN, &script, at) &&
                                  GxMoaCompiler::Phase_Element(&script, list, at, at, 0) &&
                                  GxMoaCompiler::Phase_Skip(at, MOATOKEN_BRACKETCLOSE, &script, at);
            if (!compiled && !program.said.empty()) {
                fail(line, CompileFault(program, script, line, "the statement") + ": play stops the story here");
                continue;
            }
            script.NextLine(p);
            next(p);
            continue;
        }
        case MOATOKEN_BLOCKSTART:
        case MOATOKEN_LABEL:
        case MOATOKEN_COMMANDSTART:
        case MOATOKEN_TEXT:
        case MOATOKEN_BREAKPOINT:
        case MOATOKEN_END:
            script.NextToken(p);
            next(p);
            continue;
        default:
            fail(line, "a statement cannot start with " + TokenInWords(t) + " (処理できないトークンです): play stops the story here");
            continue;
        }
    }
    flow.lineFirst.assign(static_cast<size_t>(script.GetLineCount()) + 1, static_cast<int32_t>(flow.steps.size()));
    for (size_t i = flow.steps.size(); i-- > 0;) flow.lineFirst[static_cast<size_t>(flow.steps[i].line)] = static_cast<int32_t>(i);
    for (size_t line = flow.lineFirst.size() - 1; line-- > 0;)
        flow.lineFirst[line] = std::min(flow.lineFirst[line], flow.lineFirst[line + 1]);
    // A line the checks found play stopping on goes nowhere; every other step goes on where the
    // run loop takes it.
    size_t w = 0;
    for (size_t i = 0; i < flow.steps.size(); ++i) {
        GxFlowStep& s = flow.steps[i];
        if (findings.ErrorAt(s.line)) s.kind = GxFlowStep::Kind::Stop;
        const bool stops = s.kind == GxFlowStep::Kind::Stop;
        if (stops) {
            s.targetCount = 0;
            s.computedJumpLine = s.computedCallLine = -1;
        }
        s.nextBegin = static_cast<int32_t>(flow.next.size());
        for (; w < ways.size() && ways[w].first == static_cast<int32_t>(i); ++w) {
            const int32_t n = stops ? GxFlowStep::kEnd - 1 : StepAt(script, flow, ways[w].second);
            if (n >= GxFlowStep::kEnd) flow.next.push_back(n);
        }
        s.nextCount = static_cast<int32_t>(flow.next.size()) - s.nextBegin;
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

// "a", "a and b", "a, b and c".
std::string JoinWords(const std::vector<std::string>& words)
{
    std::string out;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0) out += i + 1 == words.size() ? " and " : ", ";
        out += words[i];
    }
    return out;
}

// The labels of every script by their name in lower case: a label written in another case, and a
// local label that another script declares. Made when a label is first missed.
class LabelNames
{
public:
    explicit LabelNames(const GxMoa& program) : m_Program(program) {}
    // A label reached from `script` whose name differs from `label` in case only; empty when none.
    std::u16string OtherCase(std::u16string_view label, std::u16string_view script) const
    {
        const auto& folded = Folded();
        auto it = folded.find(GxToLower(label));
        if (it == folded.end()) return {};
        for (const Declared& d : it->second)
            if (d.name != label && (d.script.empty() || d.script == script)) return d.name;
        return {};
    }
    // The other scripts that declare the local label.
    std::vector<std::string> Declaring(std::u16string_view label, std::u16string_view script) const
    {
        std::vector<std::string> out;
        const auto& folded = Folded();
        auto it = folded.find(GxToLower(label));
        if (it == folded.end()) return out;
        for (const Declared& d : it->second)
            if (d.name == label && !d.script.empty() && d.script != script) out.push_back(GxWideToUtf8(d.script));
        return out;
    }

private:
    struct Declared
    {
        std::u16string script;  // empty for a global label
        std::u16string name;
    };
    using FoldedNames = std::unordered_map<std::u16string, std::vector<Declared>>;
    const FoldedNames& Folded() const
    {
        if (m_Made) return m_Folded;
        for (const auto& [name, def] : m_Program.m_pLabelDefine) m_Folded[GxToLower(name)].push_back({std::u16string(), name});
        for (const auto& [scriptName, script] : m_Program.m_pScriptDefine)
            for (const auto& [name, def] : script->m_pLabelDefine) m_Folded[GxToLower(name)].push_back({scriptName, name});
        m_Made = true;
        return m_Folded;
    }
    const GxMoa& m_Program;
    mutable bool m_Made = false;
    mutable FoldedNames m_Folded;
};

// A label no script declares where `word` looks for it, with what is known of the name.
std::string LabelFault(std::u16string_view word, const LiteralName& label, const GxMoaScript& script, const LabelNames& labels)
{
    const std::string text = GxWideToUtf8(label.text);
    const std::string scriptName = GxWideToUtf8(script.m_ScriptName);
    std::string fault = GxWideToUtf8(word) + ": " + label.Lead("label") + "no label \"" + text + "\"";
    if (label.text.empty()) return fault + " (an empty text names no label)";
    if (label.text[0] == u'*') return fault + " (a label is named without its \"*\")";
    const std::u16string other = labels.OtherCase(label.text, script.m_ScriptName);
    const std::string otherCase = " (did you mean \"" + GxWideToUtf8(other) + "\"? a label's case counts)";
    if (label.text[0] != u'@') return fault + " in any script" + (other.empty() ? " (declared as *" + text + ")" : otherCase);
    fault += " in " + scriptName;
    if (!other.empty()) return fault + otherCase;
    const std::vector<std::string> declaring = labels.Declaring(label.text, script.m_ScriptName);
    if (declaring.empty()) return fault + " (a label whose name starts with \"@\" is found only in its own script)";
    return fault + ": " + JoinWords(declaring) + (declaring.size() > 1 ? " declare *" : " declares *") + text +
           ", and a label whose name starts with \"@\" is reached only from its own script (declare it without the \"@\", as *" +
           text.substr(1) + ", to reach it from " + scriptName + ")";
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
            continue;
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
            case GxMoaBuiltinId::Jump: case GxMoaBuiltinId::Call: from = 0; to = 1; emptyAllowed = false; break;
            case GxMoaBuiltinId::JumpIf: case GxMoaBuiltinId::CallIf: from = 1; to = 3; break;
            default:
                if (name == u"sel.go" || name == u"sel.gosub") to = SIZE_MAX;
                break;
            }
            for (size_t a = from; a < std::min(to, args.size()); ++a) {
                const LiteralName label = LiteralNameArgument(tokens, args, a);
                if (!label.given || (label.text.empty() && emptyAllowed)) continue;  // computed at run time
                if (c.program.FindLabelInScript(label.text, &script)) continue;
                findings.Add(line, true, LabelFault(name, label, script, c.labels));
                ok = false;
            }
        }
    }
    return ok;
}

// Where play starts the story: "MAIN", the title's extra label, the labels of the battle map's
// buttons (the UI layout rows that carry one), and the replayed scenes of the replay table.
GxFlowEntries StoryEntries(const GxGamePackageFolder* folder)
{
    GxFlowEntries entries;
    entries.story.push_back(u"MAIN");
    if (!folder) return entries;
    if (!folder->Settings().m_LabelNameExtra.empty()) entries.story.push_back(folder->Settings().m_LabelNameExtra);
    const DBUILayout& layout = GxGetDBUILayout();
    for (int32_t i = 0; i < layout.GetRowsMade(); ++i)
        if (const std::u16string& label = static_cast<const DBUILayout&>(layout).GetRow(i)->Label; !label.empty())
            entries.story.push_back(label);
    const DBRPMode& replay = GxGetDBRPMode();
    for (int32_t i = 0; i < replay.GetRowsMade(); ++i)
        if (const std::u16string& label = static_cast<const DBRPMode&>(replay).GetRow(i)->Label; !label.empty())
            entries.replay.push_back(label);
    return entries;
}

// The scripts that are checked: those in UTF-8.
std::vector<std::u16string> ScriptNames(const std::map<std::u16string, fs::path>& files,
                                        const std::set<std::u16string>& notUtf8)
{
    std::vector<std::u16string> names;
    for (const auto& [name, file] : files)
        if (notUtf8.count(name) == 0) names.push_back(name);
    return names;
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
        if (const int32_t bad = FirstLineNotUtf8(source); bad >= 0) {
            findingsOf[name].Add(bad, true,
                                 "the file is not UTF-8 text, and this is its first line that is not (an editor may have "
                                 "saved it as CP932 or Shift_JIS): save it as UTF-8; nothing else in it is checked");
            notUtf8.insert(name);
            ok = false;
        }
        ok = builder.AddScript(name, source) && ok;
    }
    for (const GxMoaPackageBuilder::Diagnostic& d : builder.GetDiagnostics()) {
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
    const std::set<std::u16string, std::less<>> assigned = AssignedVariables(program);
    CharacterCheck characters(folder, report);
    const ScriptChecks checks{program, families, characters, folder, labels, assigned};
    std::map<std::u16string, GxFlowScript> flows;
    for (const auto& [name, file] : fileOf) {
        const GxMoaScript* script = program.FindScript(name);
        if (!script || notUtf8.count(name) != 0) continue;
        Findings& findings = findingsOf[name];
        ok = CheckScript(checks, *script, findings) && ok;
        // A line told already is not told again by the compiler.
        ok = CompileStatements(program, *script, findings, flows[name]) && ok;
    }
    for (GxWidgetTextFinding& w : GxCheckWidgetTexts(program, ScriptNames(fileOf, notUtf8), folder)) {
        if (w.script.empty()) report += w.file + ":" + std::to_string(w.line + 1) + ": warning: " + w.message + "\n";
        else findingsOf[w.script].Add(w.line, false, std::move(w.message));
    }
    for (GxFlowFinding& f : GxFindFlowFaults(program, flows, StoryEntries(folder))) {
        findingsOf[f.script].Add(f.line, f.error, std::move(f.message));
        ok = ok && !f.error;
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

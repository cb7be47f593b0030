/*
 * Builds a compiled script program in memory from source text, line by line. Each line becomes one
 * step: blank or "//" lines stay empty, lines starting with ">" or any non-ASCII character are
 * text, "*" lines are labels, and the rest are lexed into tokens, with STATIC, GLOBAL and EXTERN
 * lines also parsed as variable declarations. A script's global labels and program-level variables
 * are held back until the whole script, block linking included, has passed, so a refused script
 * adds nothing to the program. Every refusal is appended both to the m_Errors text and to
 * m_Diagnostics. The finished program is then written as a binary package to a string or a file,
 * or read straight back into a GxMoa.
 */
#include "tests/support/GxMoaPackageBuilder.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <unordered_set>
#include <utility>

#include "core/GxContentReader.h"
#include "core/GxContentWriter.h"
#include "core/GxString.h"
#include "moa/GxMoaBuiltinDefault.h"
#include "tests/support/GxContentFixture.h"

namespace {

// Pairs a spelling with its token code; both tables below are searched by exact, case-sensitive
// match, so "if" lexes as a variable name.
struct NamedCode
{
    std::u16string_view name;
    int32_t code;
};

// A word equal to one of these becomes the keyword token instead of a name; keywords are tried
// before builtins, so a builtin spelled like a keyword is never reached.
constexpr NamedCode kKeywords[] = {
    {u"IF", MOATOKEN_IF},           {u"ELSE", MOATOKEN_ELSE},         {u"WHILE", MOATOKEN_WHILE},
    {u"FOR", MOATOKEN_FOR},         {u"DO", MOATOKEN_DO},             {u"CONTINUE", MOATOKEN_CONTINUE},
    {u"BREAK", MOATOKEN_BREAK},     {u"NULL", MOATOKEN_NULL},         {u"ARRAY", MOATOKEN_ARRAY},
    {u"DEFINE", MOATOKEN_DEFINE},   {u"BUILTIN", MOATOKEN_BUILTINDECL}, {u"STATIC", MOATOKEN_STATIC},
    {u"GLOBAL", MOATOKEN_GLOBAL},   {u"EXTERN", MOATOKEN_EXTERN},     {u"NOSAVE", MOATOKEN_NOSAVE},
    {u"INGAME", MOATOKEN_INGAME},   {u"PERMAN", MOATOKEN_PERMAN},     {u"BREAKPOINT", MOATOKEN_BREAKPOINT},
};

// Operators, longest first where one is a prefix of another. "+", "-", "++" and "--" are
// decided by what precedes them (below).
constexpr NamedCode kOperators[] = {
    {u"==", MOATOKEN_EQ},        {u"!=", MOATOKEN_NE},        {u">=", MOATOKEN_GE},
    {u"<=", MOATOKEN_LE},        {u"<<", MOATOKEN_SHL},       {u">>", MOATOKEN_SHR},
    {u"&&", MOATOKEN_LOGAND},    {u"||", MOATOKEN_LOGOR},     {u"++", MOATOKEN_POSTINC},
    {u"--", MOATOKEN_POSTDEC},   {u"+=", MOATOKEN_ADDASSIGN}, {u":=", MOATOKEN_CONCATASSIGN},
    {u"-=", MOATOKEN_SUBASSIGN}, {u"*=", MOATOKEN_MULASSIGN}, {u"/=", MOATOKEN_DIVASSIGN},
    {u"%=", MOATOKEN_MODASSIGN}, {u"&=", MOATOKEN_ANDASSIGN}, {u"|=", MOATOKEN_ORASSIGN},
    {u"^=", MOATOKEN_XORASSIGN}, {u">", MOATOKEN_GT},         {u"<", MOATOKEN_LT},
    {u"+", MOATOKEN_ADD},        {u":", MOATOKEN_CONCAT},     {u"-", MOATOKEN_SUB},
    {u"*", MOATOKEN_MUL},        {u"/", MOATOKEN_DIV},        {u"%", MOATOKEN_MOD},
    {u"&", MOATOKEN_BITAND},     {u"|", MOATOKEN_BITOR},      {u"^", MOATOKEN_BITXOR},
    {u"~", MOATOKEN_BITNOT},     {u"!", MOATOKEN_NOT},        {u"=", MOATOKEN_ASSIGN},
    {u"?", MOATOKEN_QUESTION},   {u";", MOATOKEN_SEMICOLON},  {u",", MOATOKEN_COMMA},
    {u"{", MOATOKEN_BLOCKSTART}, {u"}", MOATOKEN_BLOCKEND},   {u"[", MOATOKEN_SUBSCRIPTOPEN},
    {u"]", MOATOKEN_SUBSCRIPTCLOSE}, {u"(", MOATOKEN_BRACKETOPEN}, {u")", MOATOKEN_BRACKETCLOSE},
};

// Newlines are not blanks because lines are split on "\n" before lexing; "\r" counts as blank, so
// a CRLF line end is trimmed away.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f'; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsHexDigit(char16_t c) { return IsDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
// Any character from 0x80 up starts a name, so a Japanese name lexes as one word, and a full-width
// space (U+3000) is part of a name rather than a blank.
bool IsNameStart(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c >= 0x80; }
// A "." may appear inside a name; a dotted name is lexed as MOATOKEN_UNKNOWN further down.
bool IsNameChar(char16_t c) { return IsNameStart(c) || IsDigit(c) || c == u'.'; }

// Strips blanks from both ends; it is applied to each source line and to each label name.
std::u16string_view TrimBlanks(std::u16string_view s)
{
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Types after which "+" and "-" are binary and a following token is no operand start.
bool EndsTerm(int32_t type)
{
    // Decides unary versus binary for "+" and "-": in "a - 1" the "-" follows a VARIABLE and is
    // SUB, while in "x = -1" or "(-1" it is MINUS; at the start of a statement the last type is
    // -1, which is not a term.
    switch (type) {
    case MOATOKEN_INT: case MOATOKEN_FLOAT: case MOATOKEN_STRING: case MOATOKEN_NULL:
    case MOATOKEN_VARIABLE: case MOATOKEN_SUBSCRIPTCLOSE: case MOATOKEN_BRACKETCLOSE:
    case MOATOKEN_POSTINC: case MOATOKEN_POSTDEC: case MOATOKEN_BUILTIN: case MOATOKEN_UNKNOWN:
        return true;
    default:
        return false;
    }
}

// Converts to UTF-8 for error messages and number parsing.
std::string Narrow(std::u16string_view s) { return GxWideToUtf8(s); }

GxMoaToken MakeToken(int32_t type, int64_t value = 0) { return GxMoaToken(type, value); }

GxMoaToken MakeTextToken(int32_t type, std::u16string_view text, int64_t value = 0)
{
    GxMoaToken t(type, value);
    t.SetString(text);
    return t;
}

}  // namespace

// The default builder starts with every generic builtin registered.
GxMoaPackageBuilder::GxMoaPackageBuilder() : GxMoaPackageBuilder(true) {}

GxMoaPackageBuilder::GxMoaPackageBuilder(bool withGenericBuiltins)
{
    // Without them the program has no builtins, so each name lexes as a variable or unknown until
    // AddBuiltin registers it; builtins must be added before the scripts that call them, since
    // lexing looks them up.
    if (withGenericBuiltins)
        for (const GxMoaBuiltinName& b : kGxMoaBuiltinNames) AddBuiltin(b.name, GxMoaBuiltinIndex(b.id));
}

void GxMoaPackageBuilder::AddBuiltin(std::u16string_view name, int32_t index, int32_t relatedIndex, int32_t builtinType)
{
    // A name already registered is overwritten in place, so a duplicate name keeps one definition
    // carrying the latest index, related index and type.
    for (GxMoaBuiltinDefinition& d : m_Program.m_BuiltinDefine) {
        if (d.m_Name == name) {
            d.m_BuiltinIndex = index;
            d.m_RelatedIndex = relatedIndex;
            d.m_BuiltinType = builtinType;
            return;
        }
    }
    GxMoaBuiltinDefinition d;
    d.m_Name = name;
    d.m_BuiltinIndex = index;
    d.m_RelatedIndex = relatedIndex;
    d.m_BuiltinType = builtinType;
    m_Program.AddBuiltinDefine(d);
}

// Line numbers are 0-based, as BuildScript counts them; callers can match m_Diagnostics entries by
// script and line to find the lines that were refused.
void GxMoaPackageBuilder::Error(std::u16string_view script, int32_t line, std::string_view message)
{
    m_Errors += Narrow(script);
    m_Errors += ':';
    m_Errors += std::to_string(line);
    m_Errors += ": ";
    m_Errors += message;
    m_Errors += '\n';
    m_Diagnostics.push_back({std::u16string(script), line, std::string(message)});
}

bool GxMoaPackageBuilder::AddScript(std::u16string_view name, std::string_view utf8Source)
{
    // UTF-8 source is widened and then follows the same path as UTF-16 source.
    return BuildScript(name, GxUtf8ToWide(utf8Source));
}

bool GxMoaPackageBuilder::AddScript(std::u16string_view name, std::u16string_view source)
{
    return BuildScript(name, source);
}

bool GxMoaPackageBuilder::LexLine(std::u16string_view line, std::vector<GxMoaToken>& out)
{
    std::string error;
    if (LexStatement(line, out, error)) return true;
    Error(u"(line)", 0, error);
    return false;
}

bool GxMoaPackageBuilder::LexStatement(std::u16string_view text, std::vector<GxMoaToken>& out, std::string& error) const
{
    // The output is cleared first; on failure it keeps the tokens lexed before the fault.
    out.clear();
    size_t i = 0;
    const size_t n = text.size();
    // -1 stands for "no token yet", which EndsTerm and the "++"/"--" checks treat as not following
    // a term or a variable.
    auto lastType = [&] { return out.empty() ? -1 : out.back().GetType(); };
    while (i < n) {
        const char16_t c = text[i];
        if (IsBlank(c)) {
            ++i;
            continue;
        }
        // Strings are consumed in their own branch, so a "//" inside quotes never ends the line; a
        // single "/" falls through to the operator table.
        if (c == u'/' && i + 1 < n && text[i + 1] == u'/') break;  // comment

        if (IsDigit(c)) {
            size_t start = i;
            // A hex literal needs at least one hex digit after "0x"; a bare "0x" lexes as 0
            // followed by the name character "x" and is refused below.
            if (c == u'0' && i + 2 < n && (text[i + 1] == u'x' || text[i + 1] == u'X') && IsHexDigit(text[i + 2])) {
                uint64_t v = 0;
                i += 2;
                size_t digits = 0;
                for (; i < n && IsHexDigit(text[i]); ++i, ++digits) {
                    const char16_t h = text[i];
                    // OR-ing 0x20 lowercases A-F before subtracting; the accumulator may wrap, but
                    // more than 16 digits is refused anyway, and leading zeros count toward those
                    // 16.
                    v = v * 16 + static_cast<uint64_t>(IsDigit(h) ? h - u'0' : (h | 0x20) - u'a' + 10);
                }
                if (digits > 16) {
                    error = "hexadecimal literal longer than 64 bits";
                    return false;
                }
                // The 64 bits are reinterpreted as signed: 0xFFFFFFFFFFFFFFFF becomes -1 and
                // 0x8000000000000000 becomes the lowest int64.
                out.push_back(MakeToken(MOATOKEN_INT, static_cast<int64_t>(v)));
            } else {
                bool isFloat = false;
                while (i < n && IsDigit(text[i])) ++i;
                // A "." counts as a fraction only when a digit follows; in "1." the dot is left
                // over, and since "." is a name character the number is refused as running into a
                // name.
                if (i + 1 < n && text[i] == u'.' && IsDigit(text[i + 1])) {
                    isFloat = true;
                    ++i;
                    while (i < n && IsDigit(text[i])) ++i;
                }
                // An exponent is taken only when digits follow the optional sign; in "1e" the "e"
                // is left over and refused the same way.
                if (i < n && (text[i] == u'e' || text[i] == u'E')) {
                    size_t j = i + 1;
                    if (j < n && (text[j] == u'+' || text[j] == u'-')) ++j;
                    if (j < n && IsDigit(text[j])) {
                        isFloat = true;
                        i = j;
                        while (i < n && IsDigit(text[i])) ++i;
                    }
                }
                const std::string ascii = Narrow(text.substr(start, i - start));
                // from_chars reports a range error for values like "1e999", which is refused
                // rather than turned into infinity.
                if (isFloat) {
                    double d = 0;
                    auto r = std::from_chars(ascii.data(), ascii.data() + ascii.size(), d);
                    if (r.ec != std::errc()) {
                        error = "bad float literal " + ascii;
                        return false;
                    }
                    GxMoaToken t(MOATOKEN_FLOAT);
                    t.SetFloat(d);
                    out.push_back(std::move(t));
                } else {
                    int64_t v = 0;
                    // Decimal literals above the int64 maximum are refused, so
                    // "9223372036854775808" fails and the lowest int64 can only be written in hex.
                    auto r = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
                    if (r.ec != std::errc()) {
                        error = "integer literal out of range " + ascii;
                        return false;
                    }
                    out.push_back(MakeToken(MOATOKEN_INT, v));
                }
            }
            // A literal directly followed by a name character, as in "12abc" or "3.5x", is refused
            // instead of being split into two tokens.
            if (i < n && IsNameChar(text[i])) {
                error = "a number runs into a name: " + Narrow(text.substr(start, i + 1 - start));
                return false;
            }
            continue;
        }

        if (c == u'"') {
            std::u16string s;
            ++i;
            bool closed = false;
            while (i < n) {
                char16_t d = text[i++];
                if (d == u'"') {
                    closed = true;
                    break;
                }
                // A backslash as the very last character is kept literally, and the loop then ends
                // without a closing quote, which is reported as unterminated.
                if (d == u'\\' && i < n) {
                    char16_t e = text[i++];
                    switch (e) {
                    case u'n': d = u'\n'; break;
                    case u't': d = u'\t'; break;
                    case u'r': d = u'\r'; break;
                    case u'"': d = u'"'; break;
                    case u'\\': d = u'\\'; break;
                    default:
                        error = "unknown escape \\" + Narrow(std::u16string(1, e));
                        return false;
                    }
                }
                s.push_back(d);
            }
            if (!closed) {
                error = "unterminated string";
                return false;
            }
            out.push_back(MakeTextToken(MOATOKEN_STRING, s));
            continue;
        }

        // Words are matched as keywords first, then builtins, then classified as variables by what
        // follows them.
        if (IsNameStart(c)) {
            size_t start = i;
            while (i < n && IsNameChar(text[i])) ++i;
            const std::u16string_view word = text.substr(start, i - start);
            bool done = false;
            for (const NamedCode& k : kKeywords) {
                if (k.name == word) {
                    // ELSE IF (...): the ELSE carries the condition; no IF token is emitted.
                    if (!(k.code == MOATOKEN_IF && lastType() == MOATOKEN_ELSE)) out.push_back(MakeToken(k.code));
                    done = true;
                    break;
                }
            }
            if (done) continue;
            // A builtin token carries both the name and the builtin's index as its value.
            if (const GxMoaBuiltinDefinition* b = m_Program.FindBuiltinDefine(word)) {
                out.push_back(MakeTextToken(MOATOKEN_BUILTIN, word, b->m_BuiltinIndex));
                continue;
            }
            // Blanks are skipped before looking ahead, so "a [0]" is an array variable and "f (x)"
            // is unknown; a dotted name is unknown whatever follows it.
            size_t j = i;
            while (j < n && IsBlank(text[j])) ++j;
            int32_t type = MOATOKEN_VARIABLE;
            if (j < n && text[j] == u'[') type = MOATOKEN_ARRAYVARIABLE;
            else if ((j < n && text[j] == u'(') || word.find(u'.') != std::u16string_view::npos) type = MOATOKEN_UNKNOWN;
            out.push_back(MakeTextToken(type, word));
            continue;
        }

        bool matched = false;
        // The first table entry that matches wins, which is why two-character operators come
        // before their one-character prefixes: ">=" lexes as GE, never as GT followed by ASSIGN.
        for (const NamedCode& op : kOperators) {
            if (text.substr(i, op.name.size()) != op.name) continue;
            int32_t type = op.code;
            const bool afterTerm = EndsTerm(lastType());
            if (type == MOATOKEN_ADD && !afterTerm) type = MOATOKEN_PLUS;
            if (type == MOATOKEN_SUB && !afterTerm) type = MOATOKEN_MINUS;
            // "++" and "--" are postfix only directly after a variable or a "]": "a++" is POSTINC,
            // while "++a" and ")++" are PREINC.
            const bool afterVariable = lastType() == MOATOKEN_VARIABLE || lastType() == MOATOKEN_SUBSCRIPTCLOSE;
            if (type == MOATOKEN_POSTINC && !afterVariable) type = MOATOKEN_PREINC;
            if (type == MOATOKEN_POSTDEC && !afterVariable) type = MOATOKEN_PREDEC;
            out.push_back(MakeToken(type));
            i += op.name.size();
            matched = true;
            break;
        }
        // Any character that is not blank and starts no number, string, name or operator, such as
        // "#" or "@", refuses the whole line.
        if (!matched) {
            error = "unexpected character '" + Narrow(std::u16string(1, c)) + "'";
            return false;
        }
    }
    return true;
}

// The caller passes only token lists whose first token is STATIC, GLOBAL or EXTERN, so tokens[0]
// exists and the default case means EXTERN.
bool GxMoaPackageBuilder::ParseDeclaration(const std::vector<GxMoaToken>& tokens, int32_t line,
                                           std::u16string_view scriptName, GxMoaVariableDefinition& out,
                                           std::string& error) const
{
    size_t i = 0;
    int32_t base = 0;
    switch (tokens[i++].GetType()) {
    case MOATOKEN_STATIC: base = MOASCOPE_STATIC_PERMAN; break;
    case MOATOKEN_GLOBAL: base = MOASCOPE_GLOBAL_PERMAN; break;
    default: base = MOASCOPE_EXTERN_PERMAN; break;
    }
    // The scope is the base plus 0 for PERMAN, 1 for INGAME (the default when no word is given) or
    // 2 for NOSAVE; "GLOBAL NOSAVE x" gives MOASCOPE_GLOBAL_PERMAN + 2.
    int32_t offset = 1;  // INGAME
    if (i < tokens.size()) {
        switch (tokens[i].GetType()) {
        case MOATOKEN_PERMAN: offset = 0; ++i; break;
        case MOATOKEN_INGAME: offset = 1; ++i; break;
        case MOATOKEN_NOSAVE: offset = 2; ++i; break;
        default: break;
        }
    }
    // Only a plain or array variable is accepted as the name, so a keyword, a builtin or a name
    // followed by "(" is refused here.
    if (i >= tokens.size() ||
        (tokens[i].GetType() != MOATOKEN_VARIABLE && tokens[i].GetType() != MOATOKEN_ARRAYVARIABLE)) {
        error = "a declaration needs a variable name";
        return false;
    }
    out = GxMoaVariableDefinition();
    out.m_Name = tokens[i].GetString();
    out.m_Scope = base + offset;
    out.m_ScriptName = scriptName;
    out.m_Line = line;
    if (tokens[i++].GetType() == MOATOKEN_ARRAYVARIABLE) {
        // An array needs exactly "[", an integer literal and "]" right after its name; a size
        // above the int32 maximum is refused before the narrowing cast.
        if (i + 2 >= tokens.size() || tokens[i].GetType() != MOATOKEN_SUBSCRIPTOPEN ||
            tokens[i + 1].GetType() != MOATOKEN_INT || tokens[i + 2].GetType() != MOATOKEN_SUBSCRIPTCLOSE ||
            tokens[i + 1].GetInt() > std::numeric_limits<int32_t>::max()) {
            error = "an array declaration needs [size] with a literal size";
            return false;
        }
        out.m_ArraySize = static_cast<int32_t>(tokens[i + 1].GetInt());
        i += 3;
    }
    // After the name, only "= literal" may follow, with at most one leading minus.
    if (i < tokens.size()) {
        if (tokens[i].GetType() != MOATOKEN_ASSIGN || i + 1 >= tokens.size()) {
            error = "a declaration may only be followed by = literal";
            return false;
        }
        ++i;
        bool negative = false;
        // The minus is consumed only when another token follows it; in "x = -" the MINUS itself is
        // taken as the literal and refused as not a literal.
        if (tokens[i].GetType() == MOATOKEN_MINUS && i + 1 < tokens.size()) {
            negative = true;
            ++i;
        }
        const GxMoaToken& lit = tokens[i];
        switch (lit.GetType()) {
        case MOATOKEN_INT:
            // Negated through unsigned arithmetic: a hexadecimal literal may hold the lowest value.
            out.m_InitValue.SetInt64(negative ? static_cast<int64_t>(0 - static_cast<uint64_t>(lit.GetInt())) : lit.GetInt());
            break;
        case MOATOKEN_FLOAT: out.m_InitValue.SetFloat(negative ? -lit.GetFloat() : lit.GetFloat()); break;
        case MOATOKEN_STRING:
            if (negative) {
                error = "a string cannot be negative";
                return false;
            }
            out.m_InitValue.SetString(lit.GetStringView());
            break;
        case MOATOKEN_NULL:
            if (negative) {
                error = "NULL cannot be negative";
                return false;
            }
            out.m_InitValue.SetNull();
            break;
        default:
            error = "the initial value must be a literal";
            return false;
        }
        // Anything after the literal, as in "x = 1 + 2", is refused, because the initial value
        // must be exactly one literal.
        if (++i != tokens.size()) {
            error = "unexpected tokens after the initial value";
            return false;
        }
    }
    return true;
}

// Matches braces across the whole script in a single pass using a stack: each "{" gets branch
// position 0 set to its "}", and each "}" gets an int block type of 3 after IF, 4 after ELSE and 0
// otherwise. IF and ELSE tokens get branch position 1 set to the first token of their condition,
// or (-1,-1) for a bare ELSE. A fault is reported and scanning goes on, so a single call reports
// every brace fault.
bool GxMoaPackageBuilder::LinkBlocks(GxMoaScript& script)
{
    struct Open
    {
        GxMoaRunPos pos;
        int32_t blockType;
    };
    std::vector<Open> open;
    // Keyed by the line and position of the "{" that opens an IF or ELSE block, so that "{" can be
    // recognised when the scan reaches it.
    std::map<std::pair<int32_t, int32_t>, int32_t> headBlocks;  // "{" of an IF / ELSE -> its block type
    bool ok = true;
    for (int32_t line = 0; line < script.GetLineCount(); ++line) {
        std::vector<GxMoaToken>& tokens = script.m_Lines[static_cast<size_t>(line)].m_Tokens;
        for (int32_t pos = 0; pos < static_cast<int32_t>(tokens.size()); ++pos) {
            GxMoaToken& t = tokens[static_cast<size_t>(pos)];
            const int32_t type = t.GetType();
            if (type == MOATOKEN_IF || type == MOATOKEN_ELSE) {
                const char* what = type == MOATOKEN_IF ? "IF" : "ELSE";
                const int32_t blockType = type == MOATOKEN_IF ? 3 : 4;
                GxMoaRunPos brace(line, pos);
                if (pos + 1 < static_cast<int32_t>(tokens.size()) &&
                    tokens[static_cast<size_t>(pos) + 1].GetType() == MOATOKEN_BRACKETOPEN) {
                    // Depth counting finds the ")" that closes the first "(": in "IF ((a) && b) {"
                    // it is the outer one, and it must lie on the IF's own line.
                    int32_t depth = 0;
                    int32_t close = -1;
                    for (int32_t k = pos + 1; k < static_cast<int32_t>(tokens.size()); ++k) {
                        const int32_t kt = tokens[static_cast<size_t>(k)].GetType();
                        if (kt == MOATOKEN_BRACKETOPEN) ++depth;
                        if (kt == MOATOKEN_BRACKETCLOSE && --depth == 0) {
                            close = k;
                            break;
                        }
                    }
                    if (close < 0) {
                        Error(script.m_ScriptName, line, std::string(what) + ": the condition's \"(\" has no \")\" on its line");
                        ok = false;
                        continue;
                    }
                    // The matching ")" straight after the "(" means the condition is empty, as in
                    // "IF () {".
                    if (close == pos + 2) {
                        Error(script.m_ScriptName, line, std::string(what) + ": empty condition");
                        ok = false;
                        continue;
                    }
                    // The condition starts just past the "(", two tokens after the IF or ELSE.
                    t.SetBranchPos(1, GxMoaRunPos(line, pos + 2));
                    brace = GxMoaRunPos(line, close);
                } else if (type == MOATOKEN_ELSE) {
                    t.SetBranchPos(1, GxMoaRunPos(-1, -1));
                } else {
                    Error(script.m_ScriptName, line, "IF needs a bracketed condition: IF (...) {");
                    ok = false;
                    continue;
                }
                // The token after the condition's ")", or after a bare ELSE, has to be the block's
                // "{".
                script.NextToken(brace);
                if (script.GetTokenAt(brace).GetType() != MOATOKEN_BLOCKSTART) {
                    Error(script.m_ScriptName, line, std::string(what) + (t.GetBranchLine(1) >= 0 ? " (...)" : "") +
                                                " must be followed by \"{\"");
                    ok = false;
                    continue;
                }
                headBlocks[{brace.m_Line, brace.m_Pos}] = blockType;
            } else if (type == MOATOKEN_BLOCKSTART) {
                auto it = headBlocks.find({line, pos});
                // A "{" not recorded in headBlocks opens a plain block of type 0.
                open.push_back({GxMoaRunPos(line, pos), it == headBlocks.end() ? 0 : it->second});
            } else if (type == MOATOKEN_BLOCKEND) {
                // An extra "}" is reported and skipped, so the stack stays intact for the braces
                // after it.
                if (open.empty()) {
                    Error(script.m_ScriptName, line, "\"}\" without \"{\"");
                    ok = false;
                    continue;
                }
                const Open o = open.back();
                open.pop_back();
                // The opening brace learns where its block ends, and the closing brace takes the
                // block type the opener was given.
                script.m_Lines[static_cast<size_t>(o.pos.m_Line)].m_Tokens[static_cast<size_t>(o.pos.m_Pos)].SetBranchPos(
                    0, GxMoaRunPos(line, pos));
                t.SetInt(o.blockType);
            }
        }
    }
    // Every "{" still open at the end is reported at its own line.
    for (const Open& o : open) {
        Error(script.m_ScriptName, o.pos.m_Line, "\"{\" is never closed");
        ok = false;
    }
    return ok;
}

bool GxMoaPackageBuilder::BuildScript(std::u16string_view name, std::u16string_view source)
{
    // A duplicate script name is refused before any line is read, so the existing script stays as
    // it is.
    if (m_Program.FindScript(name)) {
        Error(name, 0, "a script of this name exists already");
        return false;
    }
    auto script = std::make_unique<GxMoaScript>(&m_Program);
    script->m_ScriptName = name;
    // Global labels and program-level variables are held here and committed only if the whole
    // script passes.
    std::vector<GxMoaLabelDefinition> globalLabels;
    // The names of globalLabels: a script of many labels checks each against the others by hash,
    // not by walking all of them.
    std::unordered_set<std::u16string_view> globalLabelNames;
    std::vector<GxMoaVariableDefinition> programDefinitions;
    bool ok = true;

    // Lines are counted from 0, and every "\n"-separated piece adds one step, so a step's index
    // always equals its line number in messages and in branch positions.
    int32_t line = 0;
    size_t start = 0;
    for (;;) {
        const size_t end = source.find(u'\n', start);
        // The piece after the last "\n" is a line as well, so a source ending in "\n" gets a final
        // empty step.
        const std::u16string_view raw = source.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start);
        const std::u16string_view text = TrimBlanks(raw);
        GxMoaScriptStep step;

        if (text.empty() || text.substr(0, 2) == u"//") {
            // an empty line
        } else if (text[0] == u'>') {
            // One space after ">" is dropped: "> Hello" shows "Hello", and ">  Hi" shows " Hi".
            std::u16string_view body = text.substr(1);
            if (!body.empty() && body[0] == u' ') body.remove_prefix(1);
            step.m_Tokens.push_back(MakeTextToken(MOATOKEN_TEXT, body));
        } else if (text[0] >= 0x80) {
            step.m_Tokens.push_back(MakeTextToken(MOATOKEN_TEXT, text));
        } else if (text[0] == u'*') {
            const std::u16string_view label = TrimBlanks(text.substr(1));
            // "*" alone, "*@" alone, or a name holding a blank such as "*A B" is refused.
            bool bad = label.empty() || (label[0] == u'@' && label.size() == 1);
            for (char16_t c : label) bad = bad || IsBlank(c);
            if (bad) {
                Error(name, line, "a label needs one name: *NAME or *@name");
                ok = false;
            } else {
                step.m_Tokens.push_back(MakeTextToken(MOATOKEN_LABEL, label));
                GxMoaLabelDefinition def;
                def.m_Name = label;
                def.m_Pos = GxMoaScriptPos(line, 0, name);
                // "@" labels belong only to this script; other labels are global and must be
                // unique among this script's labels and those already in the program.
                if (label[0] == u'@') {
                    if (!script->AddLabelDefine(def)) {
                        Error(name, line, "local label " + Narrow(label) + " is declared twice");
                        ok = false;
                    }
                } else {
                    const bool dup = globalLabelNames.count(label) != 0 || m_Program.FindLabelDefine(label) != nullptr;
                    if (dup) {
                        Error(name, line, "global label " + Narrow(label) + " is declared twice");
                        ok = false;
                    } else {
                        globalLabels.push_back(def);
                        globalLabelNames.insert(label);
                    }
                }
            }
        } else {
            std::string error;
            if (!LexStatement(text, step.m_Tokens, error)) {
                Error(name, line, error);
                ok = false;
            } else {
                // Only lines starting with STATIC, GLOBAL or EXTERN are parsed further; other
                // statements are kept as tokens checked only by the lexer and LinkBlocks.
                const int32_t first = step.m_Tokens.empty() ? -1 : step.m_Tokens[0].GetType();
                if (first == MOATOKEN_STATIC || first == MOATOKEN_GLOBAL || first == MOATOKEN_EXTERN) {
                    GxMoaVariableDefinition def;
                    if (!ParseDeclaration(step.m_Tokens, line, name, def, error)) {
                        Error(name, line, error);
                        ok = false;
                    } else if (first == MOATOKEN_STATIC) {
                        // Statics are checked and added per script, so two scripts may each
                        // declare the same static.
                        if (script->FindVariableDefine(def.m_Name)) {
                            Error(name, line, "static " + Narrow(def.m_Name) + " is declared twice");
                            ok = false;
                        } else {
                            script->m_VariableDefine.push_back(def);
                        }
                    } else {
                        // GLOBAL and EXTERN names must be unique among the program's committed
                        // variables and the ones this script has declared so far.
                        bool dup = m_Program.FindVariableDefine(def.m_Name) != nullptr;
                        for (const auto& d : programDefinitions) dup = dup || d.m_Name == def.m_Name;
                        if (dup) {
                            Error(name, line, "variable " + Narrow(def.m_Name) + " is declared twice");
                            ok = false;
                        } else {
                            programDefinitions.push_back(def);
                        }
                    }
                }
            }
        }
        // The step is kept even when its line was refused, so later line numbers and block
        // positions stay aligned.
        script->m_Lines.push_back(std::move(step));
        if (end == std::u16string_view::npos) break;
        start = end + 1;
        ++line;
    }

    // LinkBlocks is called first so that its brace errors are reported even when earlier lines
    // already failed.
    ok = LinkBlocks(*script) && ok;
    // On failure the script and its staged labels and variables are discarded together.
    if (!ok) return false;
    for (const auto& l : globalLabels) m_Program.AddLabelDefine(l);
    for (const auto& d : programDefinitions) m_Program.AddVariableDefine(d);
    // The program takes ownership of the script only after its definitions have been committed.
    m_Program.AddScript(std::move(script));
    return true;
}

std::string GxMoaPackageBuilder::WritePackage() const
{
    // Writes the whole program in the binary content form and returns the bytes as a string.
    return GxContentWriteToString(GxContentForm::Binary, [&](GxContentWriterBase& w) { m_Program.WriteProgram(w); });
}

bool GxMoaPackageBuilder::WriteFile(const std::string& path) const
{
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A failure to create the folder is not reported here; it shows up as fopen failing below.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    // Built in memory and written at once: the file writer flushes as it checks each record,
    // which costs a system call per token on a large package.
    char* data = nullptr;
    size_t size = 0;
    // open_memstream gathers the writer's output in a malloc'd buffer; data and size are read only
    // after the writer's scope has ended.
    FILE* memory = open_memstream(&data, &size);
    if (!memory) return false;
    bool ok = false;
    {
        GxContentBinaryWriter writer(memory);
        ok = m_Program.WriteProgram(writer);
        ok = writer.CloseFile() && ok;
    }
    // The bytes are copied before the buffer is freed, and a failed write leaves the file
    // untouched.
    const std::string bytes = ok ? std::string(data, size) : std::string();
    std::free(data);
    if (!ok) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // A write error held in stdio's buffer can surface only at fclose, so its result counts toward
    // success.
    return std::fclose(f) == 0 && ok;
}

bool GxMoaPackageBuilder::LoadInto(GxMoa& target) const
{
    // Reads the same binary bytes WritePackage produces, so loading goes through the same reader a
    // package file would use.
    const std::string bytes = WritePackage();
    GxContentBinaryReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return target.ReadProgram(reader);
}

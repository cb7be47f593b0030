/*
 * Maps the runtime's numeric codes for value types, token types, opcodes and scopes to display
 * texts, builds a token's one-line description, and writes variable dumps into a sink one piece at
 * a time. The token, opcode and scope tables go through a bounds-checked lookup with a fallback
 * text, so no code reads past a table. Every dump function returns false as soon as the sink's Put
 * refuses, and each caller passes that false straight up, so a sink that takes no more ends the
 * whole dump at once. GxMoaDumpVariable runs the sink version into an in-memory text sink, and
 * arrays recurse one level deeper per element.
 */
#include "moa/GxMoaNames.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "core/GxFormat.h"
#include "moa/GxMoaToken.h"
#include "moa/GxMoaVariable.h"
#include "moa/GxMoaVariableTable.h"

namespace {

// Serves both as the fallback for codes outside the token table and as the entry stored at index
// 20, so the two cases read the same.
constexpr std::u16string_view kUnknownToken = u"**不明トークン**";

// Indexed by token type; code 20 has no name of its own.
constexpr std::array<std::u16string_view, 80> kTokenTypeNames = {
    u"未定義", u"組み込み関数名", u"不明文字列", u"整数値", u"小数値",                      // 0-4
    u"文字列", u"NULL", u"ラベル宣言", u"テキスト", u"変数名",                              // 5-9
    u"配列変数名", u"&変数名", u"&配列変数名", u"ARRAY", u"コマンド開始",                   // 10-14
    u"ブレークポイント", u"ヒアドキュメント終端", u"スクリプト終端", u"DEFINE", u"BUILTIN", // 15-19
    kUnknownToken, u"STATIC", u"GLOBAL", u"EXTERN", u"NOSAVE",                             // 20-24
    u"INGAME", u"PERMAN", u"IF", u"ELSE", u"WHILE",                                        // 25-29
    u"FOR", u"DO", u"CONTINUE", u"BREAK", u";",                                            // 30-34
    u",", u"{", u"}", u"[", u"]",                                                          // 35-39
    u"(", u")", u"==", u"!=", u">",                                                        // 40-44
    u">=", u"<", u"<=", u"+", u":",                                                        // 45-49
    u"-", u"*", u"/", u"%", u"単項+",                                                      // 50-54
    u"単項-", u"&", u"|", u"^", u"~",                                                      // 55-59
    u"<<", u">>", u"!", u"&&", u"||",                                                      // 60-64
    u"++単項", u"--単項", u"単項++", u"単項--", u"=",                                      // 65-69
    u"+=", u":=", u"-=", u"*=", u"/=",                                                     // 70-74
    u"%=", u"&=", u"|=", u"^=", u"?",                                                      // 75-79
};

// Indexed by opcode number. The operator opcodes 15-51 are the operator tokens 42-78 minus
// 27 and carry their token's name, except the unary "~" and "!".
constexpr std::array<std::u16string_view, 52> kOpcodeNames = {
    u"NONE", u"セパレータ", u"PUSH_INT", u"PUSH_FLT", u"PUSH_STR",                          // 0-4
    u"PUSH_NULL", u"PUSH_VAR", u"PUSH_VARARY", u"OPC_ALTER_VAR", u"OPC_ALTER_VARARY",      // 5-9
    u"CALL_BUILTIN", u"ELEMENT", u"ELEMENTNUM", u"ARRAYINIT", u"ARRAYINDEX",               // 10-14
    u"==", u"!=", u">", u">=", u"<",                                                       // 15-19
    u"<=", u"+", u":", u"-", u"*",                                                         // 20-24
    u"/", u"%", u"単項+", u"単項-", u"&",                                                  // 25-29
    u"|", u"^", u"単項~", u"<<", u">>",                                                    // 30-34
    u"単項!", u"&&", u"||", u"++単項", u"--単項",                                          // 35-39
    u"単項++", u"単項--", u"=", u"+=", u":=",                                              // 40-44
    u"-=", u"*=", u"/=", u"%=", u"&=",                                                     // 45-49
    u"|=", u"^=",                                                                          // 50-51
};

// Indexed by scope code 0-10; other codes get "ERROR" through Lookup.
constexpr std::array<std::u16string_view, 11> kScopeNames = {
    u"NONE",          u"LOCAL",         u"STATIC_PERMAN", u"STATIC_INGAME",
    u"STATIC_NOSAVE", u"GLOBAL_PERMAN", u"GLOBAL_INGAME", u"GLOBAL_NOSAVE",
    u"EXTERN_PERMAN", u"EXTERN_INGAME", u"EXTERN_NOSAVE",
};

// The negative test runs first, so the cast to size_t is only reached for non-negative codes.
// Example: -1 or 80 on the token table gives other; 79 gives "?".
template <size_t N>
std::u16string_view Lookup(const std::array<std::u16string_view, N>& table, int32_t code, std::u16string_view other)
{
    if (code < 0 || static_cast<size_t>(code) >= N) return other;
    return table[static_cast<size_t>(code)];
}

}  // namespace

std::u16string_view GxMoaGetValueTypeName(int32_t valueType)
{
    // A code that matches none of the seven cases leaves the switch and gets "Unknown".
    switch (static_cast<GxMoaValueType>(valueType)) {
    case GxMoaValueType::Int: return u"Int";
    case GxMoaValueType::Float: return u"Float";
    case GxMoaValueType::Str: return u"Str";
    case GxMoaValueType::Array: return u"Array";
    case GxMoaValueType::RefVar: return u"RefVar";
    case GxMoaValueType::Opcode: return u"Opcode";
    case GxMoaValueType::Null: return u"Null";
    }
    return u"Unknown";
}

std::u16string_view GxMoaGetTokenTypeName(int32_t tokenType)
{
    return Lookup(kTokenTypeNames, tokenType, kUnknownToken);
}

std::u16string_view GxMoaGetOpcodeName(int32_t opcode)
{
    return Lookup(kOpcodeNames, opcode, u"ERROR");
}

std::u16string_view GxMoaGetScopeName(int32_t scope)
{
    return Lookup(kScopeNames, scope, u"ERROR");
}

std::u16string GxMoaGetTokenDebugText(const GxMoaToken& token)
{
    std::u16string text;
    // Integer and float tokens show their value in the head, e.g. an integer token 12 gives
    // "整数値[12]"; the other listed types have a fixed head, and all remaining types use the token
    // table.
    switch (token.GetType()) {
    case MOATOKEN_BUILTIN: text = u"組み込み関数名"; break;
    case MOATOKEN_INT: text = GxFormatString(u"整数値[%I64d]", token.GetInt()); break;
    case MOATOKEN_FLOAT: text = GxFormatString(u"小数値[%f]", token.GetFloat()); break;
    case MOATOKEN_VARIABLE: text = u"変数名"; break;
    case MOATOKEN_ARRAYVARIABLE: text = u"配列変数名"; break;
    default: text = GxMoaGetTokenTypeName(token.GetType()); break;
    }
    const std::u16string_view str = token.GetStringView();
    // A token with empty text gets only the head, with no " String:" part.
    if (!str.empty()) {
        text += u" String:";
        text += str;
    }
    return text;
}

namespace {

// "[i]": an element's name, made without a formatter (a dump names a million of them).
std::u16string_view ElementName(char16_t (&buffer)[16], int32_t index)
{
    // Writes backward from the buffer's end: "]" first, then the digits from least significant up,
    // then "[". Index 42 gives the 4-unit view "[42]". At most 10 digits plus 2 brackets fit in
    // 16. The view points into the caller's buffer, so it holds only until that buffer is reused.
    char16_t* end = buffer + 16;
    char16_t* p = end;
    *--p = u']';
    // Converting to uint32_t keeps the digit loop on unsigned arithmetic.
    uint32_t n = static_cast<uint32_t>(index);
    // A do-while so index 0 still writes "0".
    do {
        *--p = static_cast<char16_t>(u'0' + n % 10);
        n /= 10;
    } while (n);
    *--p = u'[';
    return std::u16string_view(p, static_cast<size_t>(end - p));
}

// Stops at the first refused piece; later pieces are not put.
bool PutAll(GxMoaDumpSink& sink, std::initializer_list<std::u16string_view> pieces)
{
    for (std::u16string_view piece : pieces) {
        if (!sink.Put(piece)) return false;
    }
    return true;
}

}  // namespace

bool GxMoaDumpSink::PutIndent(int32_t level)
{
    static constexpr std::u16string_view kSpaces =
        u"                                                                "
        u"                                                                ";
    // Zero or negative levels write nothing. Longer indents go out in chunks of at most 128
    // spaces. Example: level 70 needs 140 spaces, put as 128 then 12.
    for (size_t left = level > 0 ? 2 * static_cast<size_t>(level) : 0; left > 0;) {
        const size_t n = std::min(left, kSpaces.size());
        if (!Put(kSpaces.substr(0, n))) return false;
        left -= n;
    }
    return true;
}

bool GxMoaDumpVariableTo(GxMoaDumpSink& sink, const GxMoaVariable& variable, std::optional<std::u16string_view> name,
                         int32_t level)
{
    if (!sink.PutIndent(level)) return false;
    // With no name, the line starts straight at "="; array elements pass "[i]" as their name,
    // giving lines such as "  $[0]=...".
    if (name && !PutAll(sink, {u"$", *name})) return false;
    // The name comes from the raw code, while the switch below uses the typed value.
    const std::u16string_view typeName = GxMoaGetValueTypeName(variable.GetValueTypeCode());
    switch (variable.GetValueType()) {
    case GxMoaValueType::Int:
    case GxMoaValueType::Float: return PutAll(sink, {u"=", variable.GetString(), u"(", typeName, u")\n"});
    case GxMoaValueType::Str: return PutAll(sink, {u"=\"", variable.GetStringView(), u"\"(", typeName, u")\n"});
    case GxMoaValueType::Opcode:
        return PutAll(sink, {u"=", GxMoaGetOpcodeName(variable.GetOpcode()), u"(", typeName, u")\n"});
    case GxMoaValueType::Null: return sink.Put(u"=Null\n");
    case GxMoaValueType::Array: {
        const int32_t count = variable.GetArraySize();
        char16_t buffer[16];
        // The array's own line carries its size, e.g. "$a[3]=(Array)" for three elements; the
        // buffer is free for reuse once this has been put.
        if (!PutAll(sink, {ElementName(buffer, count), u"=(Array)\n"})) return false;
        // GetElement only grows an array for an index past its end; these indices never are.
        auto& array = const_cast<GxMoaVariable&>(variable);
        for (int32_t i = 0; i < count; ++i) {
            const GxMoaVariable* element = array.GetElement(i);
            // A missing element ends the element list early, but the dump still counts as done and
            // returns true.
            if (!element) break;
            if (!GxMoaDumpVariableTo(sink, *element, ElementName(buffer, i), level + 1)) return false;
        }
        return true;
    }
    default: return sink.Put(u"=Unknown\n");
    }
}

bool GxMoaDumpVariableTableTo(GxMoaDumpSink& sink, const GxMoaVariableTable& table, int32_t level)
{
    // Each entry is a "Scope:" line at column 0 followed by its variable dumped under its own name
    // at the given level.
    for (int32_t i = 0; i < table.GetCount(); ++i) {
        const GxMoaVariableSet* set = table.GetAt(i);
        if (!PutAll(sink, {u"Scope:", GxMoaGetScopeName(set->m_Scope), u"\n"})) return false;
        if (!GxMoaDumpVariableTo(sink, set->m_Value, std::u16string_view(set->m_Name), level)) return false;
    }
    return true;
}

std::u16string GxMoaDumpVariable(const GxMoaVariable& variable, std::optional<std::u16string_view> name, int32_t level)
{
    GxMoaTextDumpSink sink;
    // The result is ignored because a text sink never refuses a piece.
    GxMoaDumpVariableTo(sink, variable, name, level);
    return std::move(sink.m_Text);
}

// The member form simply delegates to the free function.
std::u16string GxMoaToken::GetDebugText() const { return GxMoaGetTokenDebugText(*this); }

// GxMoaVariable: the one value of the Moa script runtime.
//
// A tagged value: a type code and one 8-byte payload. Int, Float and Opcode live in the payload
// itself, so arithmetic on them never touches the heap; Str and RefVar own their text and Array
// owns its element storage. Nothing is ever shared between two values: copies are deep.
//
// Conversions (GetInt64, GetInt, GetFloat, GetString) never fail and never change the value.
// The operators live in GxMoaOperator.cpp; they never fail either.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/GxBounds.h"
#include "core/GxWork.h"

class GxContentWriterBase;
class GxContentReaderBase;
class GxMoaValueArray;

// Value-type codes. Int, Float and Str share their codes with the content stream's S64, F64 and
// wide-string values; the others are the runtime's own. A value read from a stream may carry
// any other code: it is kept and treated as a type without number or text.
enum class GxMoaValueType : int32_t
{
    Int = 7,
    Float = 10,
    Str = 25,
    Array = 39,
    RefVar = 250,
    Opcode = 253,
    Null = 254,
};

// Why a value was not made: the bound it would have passed.
enum class GxMoaValueBound : int32_t
{
    None = 0,
    StringLength,  // one text, in UTF-16 units
    ArraySize,     // one array, in elements
    ArrayDepth,    // arrays inside arrays, in levels
    Total,         // every value that exists at once, in bytes
    Abandoned,     // a quit was asked while a statement ran: the statement stops, unreported
    StatementWork, // one statement's own work, in units (kGxBoundStatementWork)
};

// The last refusal: the bound, what was asked and the bound's value.
struct GxMoaValueRefusal
{
    GxMoaValueBound bound = GxMoaValueBound::None;
    int64_t asked = 0;
    int64_t limit = 0;
};

class GxMoaVariable
{
public:
    // What a script can grow is bounded in core/GxBounds.h (kGxBoundScript...).

    // A float divisor within [-kEpsilon, kEpsilon] counts as zero; Int == Float allows this much.
    static constexpr double kEpsilon = 2.220446049250313e-16;

    GxMoaVariable() noexcept : m_Int(0), m_Type(GxMoaValueType::Null) {}
    GxMoaVariable(const GxMoaVariable& other) : m_Int(0), m_Type(GxMoaValueType::Null) { Assign(other); }
    GxMoaVariable(GxMoaVariable&& other) noexcept : m_Int(other.m_Int), m_Type(other.m_Type)
    {
        other.m_Int = 0;
        other.m_Type = GxMoaValueType::Null;
    }
    ~GxMoaVariable() { SetNull(); }

    GxMoaVariable& operator=(const GxMoaVariable& other)
    {
        Assign(other);
        return *this;
    }
    GxMoaVariable& operator=(GxMoaVariable&& other) noexcept;

    // Release and setters. Every setter first releases what the value owns.
    void SetNull() noexcept
    {
        if (OwnsHeap()) ReleaseHeap();
        m_Int = 0;
        m_Type = GxMoaValueType::Null;
    }
    void SetInt64(int64_t v) noexcept
    {
        if (OwnsHeap()) ReleaseHeap();
        m_Int = v;
        m_Type = GxMoaValueType::Int;
    }
    void SetFloat(double v) noexcept
    {
        if (OwnsHeap()) ReleaseHeap();
        m_Float = v;
        m_Type = GxMoaValueType::Float;
    }
    // The text ends at its first NUL, if any. A text past kGxBoundScriptTextUnits, or one that the
    // total cannot hold, is refused and the value stays as it was.
    void SetString(std::u16string_view text);
    void SetString(const char16_t* text);  // zero-terminated; null gives the empty text
    void SetOpcode(int32_t opcode) noexcept
    {
        if (OwnsHeap()) ReleaseHeap();
        m_Int = opcode;
        m_Type = GxMoaValueType::Opcode;
    }
    // Both refuse (change nothing, return false) a count below 0 or above
    // kGxBoundScriptArrayElements, or one that the total cannot hold.
    bool MakeArray(int32_t count);
    bool SetArraySize(int32_t count);
    // Deep copy; safe when other is this value or lies inside it. A copy that the total cannot
    // hold is refused whole: the value stays as it was.
    void Assign(const GxMoaVariable& other);

    // Queries.
    GxMoaValueType GetValueType() const noexcept { return m_Type; }
    int32_t GetValueTypeCode() const noexcept { return static_cast<int32_t>(m_Type); }
    bool IsNull() const noexcept { return m_Type == GxMoaValueType::Null; }
    int64_t GetInt64() const;
    int32_t GetInt() const;
    double GetFloat() const;
    std::u16string GetString() const;
    int32_t GetStringLength() const;
    int32_t GetArraySize() const noexcept;
    // Levels of arrays: 0 for a value that is no array, 1 for an array of no arrays, and so on.
    int32_t GetArrayDepth() const;
    // False (a refusal recorded) when this value, placed levelsAbove arrays down, would nest
    // arrays deeper than kGxBoundScriptArrayDepth.
    bool FitsArrayDepth(int32_t levelsAbove) const;
    // What this value holds of the script values' total, nested texts and arrays included.
    int64_t GetHeldBytes() const;
    // The payload read as it is, for callers that have checked the type (Int / Float).
    int64_t GetIntFast() const noexcept { return m_Int; }
    double GetFloatFast() const noexcept { return m_Float; }
    // The opcode number of an Opcode entry (the conversions give 0 for it).
    int32_t GetOpcode() const noexcept { return static_cast<int32_t>(m_Int); }
    // The text of a Str or RefVar without a copy; empty for every other type.
    std::u16string_view GetStringView() const noexcept;

    // -1 gives the value itself; another negative index, or a value that is not an Array, gives
    // null; an index at or past the end grows the array first (null, refused, when that would
    // pass kGxBoundScriptArrayElements or the total). The pointer is valid until the array next
    // changes size.
    GxMoaVariable* GetElement(int32_t index);
    // Element assignment (see GxMoaOperator.cpp): -1 replaces the whole value; an index of 0 or
    // more writes an element, growing the array or turning a non-array into one. Returns the
    // element written, or null when nothing was written (refused when a bound would be passed).
    GxMoaVariable* SetElement(int32_t index, const GxMoaVariable& value);

    // Stored form through the content stream. Both report success when the stream's error
    // count is 0 afterwards (and, for Read, the stored value was acceptable).
    bool Write(GxContentWriterBase& writer) const;
    bool Read(GxContentReaderBase& reader);

    // Binary operators: a new value, both operands unchanged.
    GxMoaVariable operator+(const GxMoaVariable& b) const;
    GxMoaVariable operator-(const GxMoaVariable& b) const;
    GxMoaVariable operator*(const GxMoaVariable& b) const;
    GxMoaVariable operator/(const GxMoaVariable& b) const;
    GxMoaVariable operator%(const GxMoaVariable& b) const;
    GxMoaVariable operator&(const GxMoaVariable& b) const;
    GxMoaVariable operator|(const GxMoaVariable& b) const;
    GxMoaVariable operator^(const GxMoaVariable& b) const;
    GxMoaVariable operator<<(const GxMoaVariable& b) const;
    GxMoaVariable operator>>(const GxMoaVariable& b) const;
    bool operator==(const GxMoaVariable& b) const;
    bool operator!=(const GxMoaVariable& b) const { return !(*this == b); }
    bool operator<(const GxMoaVariable& b) const;
    bool operator>(const GxMoaVariable& b) const;
    bool operator<=(const GxMoaVariable& b) const;
    bool operator>=(const GxMoaVariable& b) const;

    // In-place forms: change this value and return it.
    GxMoaVariable& operator+=(const GxMoaVariable& b);
    GxMoaVariable& operator-=(const GxMoaVariable& b);
    GxMoaVariable& operator*=(const GxMoaVariable& b);
    GxMoaVariable& operator/=(const GxMoaVariable& b);
    GxMoaVariable& operator%=(const GxMoaVariable& b);
    GxMoaVariable& ConcatAssign(const GxMoaVariable& b);

    // Unary forms change this value.
    void Negate();
    void BitNot();
    void LogicalNot();
    // Truth of a value for "&&" and "||": the value as integer is not 0.
    bool IsTrue() const { return GetInt64() != 0; }

private:
    friend class GxMoaValueArray;
    friend GxMoaVariable GxMoaConcat(const GxMoaVariable& a, const GxMoaVariable& b);

    // The bounds' book-keeping for the operators (kept in GxMoaVariable.cpp).
    // Whether a text of that length may be made; a refusal is recorded when not.
    static bool AdmitTextLength(int64_t length);
    // The same for an array of count elements.
    static bool AdmitArraySize(int64_t count);
    // Makes the value a text of a's and b's text; false (unchanged, refused) past a bound.
    bool SetJoined(std::u16string_view a, std::u16string_view b);
    // Appends to this Str in place; false (unchanged, refused) past a bound.
    bool AppendText(std::u16string_view b);

    bool OwnsHeap() const noexcept
    {
        return m_Type == GxMoaValueType::Str || m_Type == GxMoaValueType::RefVar ||
               m_Type == GxMoaValueType::Array;
    }
    void ReleaseHeap() noexcept;
    void WriteFields(GxContentWriterBase& writer) const;
    bool ReadDepth(GxContentReaderBase& reader, int depth);

    union {
        int64_t m_Int;             // Int, Opcode
        double m_Float;            // Float
        std::u16string* m_Str;     // Str, RefVar: owned, never null
        GxMoaValueArray* m_Array;  // Array: owned, never null
    };
    GxMoaValueType m_Type;
};

// Refusals. A value operation that would pass a bound does not happen (see each operation) and
// is recorded here instead of logged: the executor turns it into a script error naming the
// script and line, a reader into its own log line. The count only grows; compare it before and
// after an operation to learn whether anything was refused. Script values belong to the main
// thread, as these records do.
namespace gxmoa_detail {
extern std::atomic<uint32_t> g_ValueRefusals;
}
// Read after every opcode the executor runs, so it is inline.
inline uint32_t GxMoaGetValueRefusalCount() { return gxmoa_detail::g_ValueRefusals.load(std::memory_order_relaxed); }
const GxMoaValueRefusal& GxMoaGetLastValueRefusal();
// The message for a refusal, as a script error shows it.
std::u16string GxMoaDescribeValueRefusal(const GxMoaValueRefusal& refusal);
// The bytes all values hold now, as the total bound counts them.
int64_t GxMoaGetValueBytes();

// What a new array of that many Null elements holds of the total.
int64_t GxMoaArrayHeldBytes(int64_t elements);

// While it lives, the total counts the given bytes as released (a negative count as taken): a
// load checks what it reads against the total as it will stand once the values that the load
// replaces are given back and those that it resets are made again.
class GxMoaValueCredit
{
public:
    explicit GxMoaValueCredit(int64_t bytes);
    ~GxMoaValueCredit();
    GxMoaValueCredit(const GxMoaValueCredit&) = delete;
    GxMoaValueCredit& operator=(const GxMoaValueCredit&) = delete;

private:
    int64_t m_Bytes;
};

// Script work: the units and elements that value operations copy, compare, join or search,
// counted where they already copy or loop (kGxScriptWorkPerElement units an element), on the
// frame's work counter (core/GxWork.h) that builtins and engine actions charge too. The main
// play screen bounds a frame's run by it. Once a quit abandons the running statement, a refusal
// of kind Abandoned is recorded (of kind StatementWork when the statement's own work passed its
// bound, which the executor reports as a script error) (so the operation's value is dropped as any refused one is, and
// the executor stops the statement) and GxMoaChargeWork answers false, so that a long loop
// stops at once.
namespace gxmoa_detail {
// Records the abandonment as a refusal, once; always false.
bool NoteAbandoned();
}  // namespace gxmoa_detail
inline bool GxMoaChargeWork(uint64_t units)
{
    if (GxChargeWork(units)) [[likely]]
        return true;
    return gxmoa_detail::NoteAbandoned();
}
inline uint64_t GxMoaGetWork() { return GxGetWork(); }
// After work charged outside the value operations (a builtin, a file look-up): an abandonment
// there becomes the statement's refusal as well.
inline void GxMoaTakeAbandonment()
{
    if (GxIsWorkAbandoned()) [[unlikely]]
        gxmoa_detail::NoteAbandoned();
}

// True from a statement's abandonment until the next statement starts.
inline bool GxMoaIsStatementAbandoned() { return GxIsWorkAbandoned(); }
// Marks a statement as running while it lives (the executor holds one): only then does a quit
// abandon work, so that what the program does at its quit (saving) is never cut short.
class GxMoaRunningStatement
{
public:
    GxMoaRunningStatement() = default;
    GxMoaRunningStatement(const GxMoaRunningStatement&) = delete;
    GxMoaRunningStatement& operator=(const GxMoaRunningStatement&) = delete;

private:
    GxWorkStatement m_Statement;
};

// The element storage of an Array.
class GxMoaValueArray
{
public:
    std::vector<GxMoaVariable> m_Elements;
};

// Concatenation ":": A's text followed by B's text, a Str.
GxMoaVariable GxMoaConcat(const GxMoaVariable& a, const GxMoaVariable& b);

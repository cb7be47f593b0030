#include "moa/GxMoaVariable.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include "core/GxContentReader.h"
#include "core/GxContentWriter.h"
#include "core/GxLog.h"
#include "core/GxMath.h"
#include "platform/os/GxTermination.h"

namespace {

bool IsBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Leading blanks, an optional sign, decimal digits up to the first non-digit; the rest is
// ignored. A number beyond [lo, hi] gives the nearer bound.
int64_t ParseDecimal(std::u16string_view s, int64_t lo, int64_t hi)
{
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) neg = s[i++] == u'-';
    // Magnitude limit on each side; accumulation stops growing once past it.
    const uint64_t limit = neg ? uint64_t(0) - static_cast<uint64_t>(lo) : static_cast<uint64_t>(hi);
    uint64_t mag = 0;
    bool over = false;
    for (; i < s.size() && IsDigit(s[i]); ++i) {
        if (over) continue;
        const uint64_t digit = static_cast<uint64_t>(s[i] - u'0');
        if (mag > (limit - digit) / 10) over = true;
        else mag = mag * 10 + digit;
    }
    GxMoaChargeWork(i);
    if (over) return neg ? lo : hi;
    return neg ? static_cast<int64_t>(uint64_t(0) - mag) : static_cast<int64_t>(mag);
}

// Leading blanks, an optional sign, digits with an optional "." and fraction, an optional
// exponent. Stops at the first character that does not fit; no number at all gives 0.0. Only
// base 10: no hexadecimal, infinity or NaN forms.
double ParseFloat(std::u16string_view s)
{
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) neg = s[i++] == u'-';

    std::string text;  // the accepted part, unsigned, in ASCII for from_chars
    int64_t intDigits = 0;      // significant digits before the point
    int64_t leadingFrac = 0;    // zeros after the point before the first significant digit
    bool significant = false;   // a non-zero digit was seen
    bool anyDigit = false;
    for (; i < s.size() && IsDigit(s[i]); ++i) {
        anyDigit = true;
        if (s[i] != u'0') significant = true;
        if (significant) ++intDigits;
        text.push_back(static_cast<char>(s[i]));
    }
    if (i < s.size() && s[i] == u'.') {
        size_t j = i + 1;
        std::string frac;
        for (; j < s.size() && IsDigit(s[j]); ++j) {
            if (!significant) {
                if (s[j] == u'0') ++leadingFrac;
                else significant = true;
            }
            frac.push_back(static_cast<char>(s[j]));
        }
        if (anyDigit || !frac.empty()) {
            anyDigit = true;
            if (text.empty()) text.push_back('0');
            if (!frac.empty()) {
                text.push_back('.');
                text += frac;
            }
            i = j;
        }
    }
    GxMoaChargeWork(i);
    if (!anyDigit) return 0.0;
    int64_t exponent = 0;
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        size_t j = i + 1;
        bool eneg = false;
        if (j < s.size() && (s[j] == u'+' || s[j] == u'-')) eneg = s[j++] == u'-';
        if (j < s.size() && IsDigit(s[j])) {
            text.push_back('e');
            if (eneg) text.push_back('-');
            for (; j < s.size() && IsDigit(s[j]); ++j) {
                text.push_back(static_cast<char>(s[j]));
                if (exponent < 100000000) exponent = exponent * 10 + (s[j] - u'0');
            }
            if (eneg) exponent = -exponent;
        }
    }
    double v = 0.0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Beyond the double range on one side or the other: overflow gives infinity, underflow 0.
        int64_t magnitude = exponent + (intDigits > 0 ? intDigits : -leadingFrac);
        v = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (r.ec != std::errc()) {
        v = 0.0;
    }
    return neg ? -v : v;
}

// Truncation toward zero; NaN gives 0 and values beyond the range give the nearer bound.
int64_t FloatToInt64(double d)
{
    if (std::isnan(d)) return 0;
    if (d >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    if (d < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}

std::u16string WidenAscii(const char* b, const char* e)
{
    std::u16string out;
    out.reserve(static_cast<size_t>(e - b));
    for (; b != e; ++b) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*b)));
    return out;
}

std::u16string IntToText(int64_t v)
{
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof(buf), v);
    return WidenAscii(buf, r.ptr);
}

// "%f": six digits after the point, no exponent, independent of the locale. The buffer holds
// the widest double (309 integer digits), so no value is ever cut.
std::u16string FloatToText(double v)
{
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::fixed, 6);
    if (r.ec != std::errc()) return std::u16string();
    return WidenAscii(buf, r.ptr);
}

// ---- the bounds' book-keeping ----

// What a text or an array costs besides its characters or elements: its holder and the
// allocator's own record.
constexpr int64_t kHeapOverhead = 32;

// Script values live on the main thread; the atomics only keep a stray use elsewhere defined,
// and plain loads and stores keep the hot path free of locked instructions.
std::atomic<int64_t> g_ValueBytes{0};
GxMoaValueRefusal g_LastRefusal;

void Charge(int64_t bytes)
{
    g_ValueBytes.store(g_ValueBytes.load(std::memory_order_relaxed) + bytes, std::memory_order_relaxed);
}

[[gnu::noinline]] bool Refuse(GxMoaValueBound bound, int64_t asked, int64_t limit)
{
    g_LastRefusal = GxMoaValueRefusal{bound, asked, limit};
    auto& count = gxmoa_detail::g_ValueRefusals;
    count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    return false;
}

bool FitsTotal(int64_t bytes)
{
    return bytes <= 0 || g_ValueBytes.load(std::memory_order_relaxed) + bytes <= kGxBoundScriptTotalBytes;
}

[[gnu::noinline]] bool RefuseTotal(int64_t bytes)
{
    return Refuse(GxMoaValueBound::Total, g_ValueBytes.load(std::memory_order_relaxed) + bytes,
                  kGxBoundScriptTotalBytes);
}

// Whether the total can take bytes more; a refusal is recorded when it cannot.
inline bool Admit(int64_t bytes)
{
    if (FitsTotal(bytes)) [[likely]]
        return true;
    return RefuseTotal(bytes);
}

int64_t TextCharge(const std::u16string& s) { return kHeapOverhead + 2 * static_cast<int64_t>(s.capacity()); }
int64_t ArrayCharge(const GxMoaValueArray& a)
{
    return kHeapOverhead + static_cast<int64_t>(sizeof(GxMoaVariable)) * static_cast<int64_t>(a.m_Elements.capacity());
}

bool AdmitText(int64_t length)
{
    if (length > kGxBoundScriptTextUnits)
        return Refuse(GxMoaValueBound::StringLength, length, kGxBoundScriptTextUnits);
    return Admit(kHeapOverhead + 2 * length);
}

// A new charged text, or null (refused).
std::u16string* NewText(std::u16string_view text)
{
    if (!AdmitText(static_cast<int64_t>(text.size())) || !GxMoaChargeWork(text.size())) return nullptr;
    auto* s = new std::u16string(text);
    Charge(TextCharge(*s));
    return s;
}

bool CheckArraySize(int64_t count)
{
    if (count >= 0 && count <= kGxBoundScriptArrayElements) return true;
    return Refuse(GxMoaValueBound::ArraySize, count, kGxBoundScriptArrayElements);
}

// Bytes the total has left.
int64_t Room() { return std::max<int64_t>(0, kGxBoundScriptTotalBytes - g_ValueBytes.load(std::memory_order_relaxed)); }

// The capacity to grow to from cap for need units of unit bytes: doubled, as a vector or string
// grows, but never past the limit and, near the total, only into the room that is left, so
// that growth one unit at a time never copies everything each time.
int64_t GrowTarget(int64_t cap, int64_t need, int64_t limit, int64_t unit)
{
    const int64_t doubled = std::min(cap * 2, limit);
    return std::max(need, std::min(doubled, cap + Room() / unit));
}

// Room for need elements (need within the array bound), charged; growth stops at limit, which
// a read sets to the stored count so that the array read holds what the saved one did.
bool Reserve(GxMoaValueArray& a, size_t need, int64_t limit = kGxBoundScriptArrayElements)
{
    auto& el = a.m_Elements;
    const size_t cap = el.capacity();
    if (need <= cap) return true;
    const int64_t size = static_cast<int64_t>(sizeof(GxMoaVariable));
    const auto target = static_cast<size_t>(GrowTarget(static_cast<int64_t>(cap), static_cast<int64_t>(need),
                                                       std::max<int64_t>(limit, static_cast<int64_t>(need)), size));
    if (!Admit(size * static_cast<int64_t>(target - cap))) return false;
    if (!GxMoaChargeWork(kGxScriptWorkPerElement * target)) return false;
    const int64_t before = ArrayCharge(a);
    el.reserve(target);
    Charge(ArrayCharge(a) - before);
    return true;
}

int64_t CeilMiB(int64_t bytes) { return (bytes + (int64_t(1) << 20) - 1) >> 20; }

}  // namespace

std::atomic<uint32_t> gxmoa_detail::g_ValueRefusals{0};

namespace {
uint32_t g_AbandonmentsRecorded = 0;
}

bool gxmoa_detail::NoteAbandoned()
{
    const uint32_t n = GxGetWorkAbandonments();
    if (n != g_AbandonmentsRecorded) {
        g_AbandonmentsRecorded = n;
        if (GxGetWorkCut() == GxWorkCut::Statement)
            Refuse(GxMoaValueBound::StatementWork, static_cast<int64_t>(GxGetStatementWork()),
                   static_cast<int64_t>(kGxBoundStatementWork));
        else Refuse(GxMoaValueBound::Abandoned, 0, 0);
    }
    return false;
}

const GxMoaValueRefusal& GxMoaGetLastValueRefusal() { return g_LastRefusal; }
int64_t GxMoaGetValueBytes() { return g_ValueBytes.load(std::memory_order_relaxed); }

int64_t GxMoaArrayHeldBytes(int64_t elements)
{
    return kHeapOverhead + static_cast<int64_t>(sizeof(GxMoaVariable)) * std::max<int64_t>(0, elements);
}

GxMoaValueCredit::GxMoaValueCredit(int64_t bytes) : m_Bytes(bytes) { Charge(-m_Bytes); }
GxMoaValueCredit::~GxMoaValueCredit() { Charge(m_Bytes); }

int64_t GxMoaVariable::GetHeldBytes() const
{
    if (m_Type == GxMoaValueType::Str || m_Type == GxMoaValueType::RefVar) return TextCharge(*m_Str);
    if (m_Type != GxMoaValueType::Array) return 0;
    int64_t bytes = ArrayCharge(*m_Array);
    for (const GxMoaVariable& e : m_Array->m_Elements) bytes += e.GetHeldBytes();
    return bytes;
}

std::u16string GxMoaDescribeValueRefusal(const GxMoaValueRefusal& r)
{
    switch (r.bound) {
    case GxMoaValueBound::StringLength:
        return GxFormatString(u"文字列が長すぎます[%I64d文字/上限%I64d文字]", r.asked, r.limit);
    case GxMoaValueBound::ArraySize:
        return GxFormatString(u"配列の要素数が範囲外です[%I64d/上限%I64d]", r.asked, r.limit);
    case GxMoaValueBound::ArrayDepth:
        return GxFormatString(u"配列の入れ子が深すぎます[%I64d段/上限%I64d段]", r.asked, r.limit);
    case GxMoaValueBound::Total:
        return GxFormatString(u"スクリプトの値の合計が上限を超えます[%I64dMiB/上限%I64dMiB]", CeilMiB(r.asked),
                              CeilMiB(r.limit));
    case GxMoaValueBound::Abandoned: return u"終了が求められたため文の実行を中断しました";
    case GxMoaValueBound::StatementWork:
        return GxFormatString(u"一つの文の処理が多すぎるため中断しました[%I64d/上限%I64d]", r.asked, r.limit);
    default: return std::u16string();
    }
}

GxMoaVariable& GxMoaVariable::operator=(GxMoaVariable&& other) noexcept
{
    if (this != &other) {
        // other may lie inside what this value owns: detach it before releasing.
        int64_t bits = other.m_Int;
        GxMoaValueType type = other.m_Type;
        other.m_Int = 0;
        other.m_Type = GxMoaValueType::Null;
        SetNull();
        m_Int = bits;
        m_Type = type;
    }
    return *this;
}

void GxMoaVariable::ReleaseHeap() noexcept
{
    if (m_Type == GxMoaValueType::Array) {
        std::vector<GxMoaVariable>& elements = m_Array->m_Elements;
        GxMoaChargeWork(kGxScriptWorkPerElement * elements.size());
        Charge(-ArrayCharge(*m_Array));
        // Letting go of a large array takes as long as making it (a save's check lets go of a
        // whole game's copy): each stretch is a step the quit watchdog sees, as the making and
        // the reading are, so that a quit waits for it instead of cutting it.
        constexpr size_t kReleaseStep = 1u << 14;
        if (elements.size() > kReleaseStep) {
            for (size_t i = 0; i < elements.size(); ++i) {
                elements[i].SetNull();
                if ((i + 1) % kReleaseStep == 0) GxNoteQuitStep();
            }
        }
        delete m_Array;
    } else {
        Charge(-TextCharge(*m_Str));
        delete m_Str;
    }
    m_Int = 0;
}

void GxMoaVariable::SetString(std::u16string_view text)
{
    // A text ends at its first NUL, as the stored form keeps it.
    text = text.substr(0, text.find(u'\0'));
    auto* s = NewText(text);  // before releasing: text may be this value's own
    if (!s) return;
    SetNull();
    m_Str = s;
    m_Type = GxMoaValueType::Str;
}

bool GxMoaVariable::AdmitTextLength(int64_t length)
{
    return length <= kGxBoundScriptTextUnits || Refuse(GxMoaValueBound::StringLength, length, kGxBoundScriptTextUnits);
}

bool GxMoaVariable::AdmitArraySize(int64_t count) { return CheckArraySize(count); }

bool GxMoaVariable::SetJoined(std::u16string_view a, std::u16string_view b)
{
    const int64_t length = static_cast<int64_t>(a.size()) + static_cast<int64_t>(b.size());
    if (!AdmitText(length) || !GxMoaChargeWork(static_cast<uint64_t>(length))) return false;
    auto* s = new std::u16string;
    s->reserve(static_cast<size_t>(length));
    s->append(a).append(b);
    Charge(TextCharge(*s));
    SetNull();
    m_Str = s;
    m_Type = GxMoaValueType::Str;
    return true;
}

bool GxMoaVariable::AppendText(std::u16string_view b)
{
    std::u16string& s = *m_Str;
    const size_t n = s.size();
    const int64_t length = static_cast<int64_t>(n) + static_cast<int64_t>(b.size());
    // A growth copies what is there besides what is appended.
    const uint64_t work = b.size() + (static_cast<size_t>(length) > s.capacity() ? n : 0);
    if (!AdmitTextLength(length) || !GxMoaChargeWork(work)) return false;
    // A view into this text itself would not survive the reserve: it is taken again after it.
    const bool self = b.data() >= s.data() && b.data() < s.data() + n;
    const size_t offset = self ? static_cast<size_t>(b.data() - s.data()) : 0;
    if (static_cast<size_t>(length) > s.capacity()) {
        const int64_t cap = static_cast<int64_t>(s.capacity());
        const int64_t target = GrowTarget(cap, length, kGxBoundScriptTextUnits, 2);
        if (!Admit(2 * (target - cap))) return false;
        const int64_t before = TextCharge(s);
        s.reserve(static_cast<size_t>(target));
        Charge(TextCharge(s) - before);
    }
    if (self) s.append(s.data() + offset, b.size());
    else s.append(b);
    return true;
}

void GxMoaVariable::SetString(const char16_t* text)
{
    SetString(text ? std::u16string_view(text) : std::u16string_view());
}

bool GxMoaVariable::MakeArray(int32_t count)
{
    if (!CheckArraySize(count)) return false;
    if (!Admit(kHeapOverhead + static_cast<int64_t>(sizeof(GxMoaVariable)) * count)) return false;
    if (!GxMoaChargeWork(kGxScriptWorkPerElement * static_cast<uint64_t>(count))) return false;
    auto* a = new GxMoaValueArray;
    a->m_Elements.resize(static_cast<size_t>(count));  // from empty: exactly count
    Charge(ArrayCharge(*a));
    SetNull();
    m_Array = a;
    m_Type = GxMoaValueType::Array;
    return true;
}

bool GxMoaVariable::SetArraySize(int32_t count)
{
    if (m_Type != GxMoaValueType::Array) return MakeArray(count);
    if (!CheckArraySize(count) || !Reserve(*m_Array, static_cast<size_t>(count))) return false;
    const size_t size = m_Array->m_Elements.size();
    if (static_cast<size_t>(count) > size && !GxMoaChargeWork(kGxScriptWorkPerElement * (count - size))) return false;
    m_Array->m_Elements.resize(static_cast<size_t>(count));
    return true;
}

void GxMoaVariable::Assign(const GxMoaVariable& other)
{
    if (this == &other) return;
    // Build the copy before releasing: other may be an element of this value.
    const int64_t bits = other.m_Int;
    const GxMoaValueType type = other.m_Type;
    switch (type) {
    case GxMoaValueType::Str:
    case GxMoaValueType::RefVar: {
        auto* s = NewText(*other.m_Str);
        if (!s) return;
        SetNull();
        m_Str = s;
        break;
    }
    case GxMoaValueType::Array: {
        // The element storage is charged before the elements copy themselves, and a copy of
        // which any part was refused is dropped whole.
        const int64_t storage =
            kHeapOverhead + static_cast<int64_t>(sizeof(GxMoaVariable)) * static_cast<int64_t>(other.m_Array->m_Elements.size());
        if (!Admit(storage) || !GxMoaChargeWork(kGxScriptWorkPerElement * other.m_Array->m_Elements.size())) return;
        Charge(storage);
        const uint32_t refusals = GxMoaGetValueRefusalCount();
        GxMoaVariable made;
        made.m_Array = new GxMoaValueArray(*other.m_Array);  // elements copy deeply through Assign
        made.m_Type = GxMoaValueType::Array;
        Charge(ArrayCharge(*made.m_Array) - storage);
        if (GxMoaGetValueRefusalCount() != refusals) return;
        *this = std::move(made);
        return;
    }
    default:
        SetNull();
        m_Int = bits;
        break;
    }
    m_Type = type;
}

int64_t GxMoaVariable::GetInt64() const
{
    switch (m_Type) {
    case GxMoaValueType::Int: return m_Int;
    case GxMoaValueType::Float: return FloatToInt64(m_Float);
    case GxMoaValueType::Str:
        return ParseDecimal(*m_Str, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
    case GxMoaValueType::Array: return static_cast<int64_t>(m_Array->m_Elements.size());
    default: return 0;
    }
}

int32_t GxMoaVariable::GetInt() const
{
    switch (m_Type) {
    case GxMoaValueType::Int: return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(m_Int)));
    case GxMoaValueType::Float: return GxTruncToInt32(m_Float);
    case GxMoaValueType::Str:
        return static_cast<int32_t>(
            ParseDecimal(*m_Str, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    case GxMoaValueType::Array: return static_cast<int32_t>(m_Array->m_Elements.size());
    default: return 0;
    }
}

double GxMoaVariable::GetFloat() const
{
    switch (m_Type) {
    case GxMoaValueType::Int: return static_cast<double>(m_Int);
    case GxMoaValueType::Float: return m_Float;
    case GxMoaValueType::Str: return ParseFloat(*m_Str);
    case GxMoaValueType::Array: return static_cast<double>(m_Array->m_Elements.size());
    default: return 0.0;
    }
}

std::u16string GxMoaVariable::GetString() const
{
    switch (m_Type) {
    case GxMoaValueType::Int: return IntToText(m_Int);
    case GxMoaValueType::Float: return FloatToText(m_Float);
    case GxMoaValueType::Str:
    case GxMoaValueType::RefVar: GxMoaChargeWork(m_Str->size()); return *m_Str;
    case GxMoaValueType::Array: return IntToText(static_cast<int64_t>(m_Array->m_Elements.size()));
    default: return std::u16string();
    }
}

std::u16string_view GxMoaVariable::GetStringView() const noexcept
{
    if (m_Type == GxMoaValueType::Str || m_Type == GxMoaValueType::RefVar) return *m_Str;
    return std::u16string_view();
}

int32_t GxMoaVariable::GetStringLength() const
{
    // Texts are bounded far below 2^31; the clamp keeps a length from ever reading negative.
    const size_t n = m_Type == GxMoaValueType::Str ? m_Str->size() : GetString().size();
    return static_cast<int32_t>(std::min<size_t>(n, std::numeric_limits<int32_t>::max()));
}

int32_t GxMoaVariable::GetArraySize() const noexcept
{
    return m_Type == GxMoaValueType::Array ? static_cast<int32_t>(m_Array->m_Elements.size()) : 0;
}

int32_t GxMoaVariable::GetArrayDepth() const
{
    if (m_Type != GxMoaValueType::Array) return 0;
    GxMoaChargeWork(m_Array->m_Elements.size());
    int32_t inner = 0;
    for (const GxMoaVariable& e : m_Array->m_Elements) {
        if (e.m_Type == GxMoaValueType::Array) inner = std::max(inner, e.GetArrayDepth());
    }
    return inner + 1;
}

bool GxMoaVariable::FitsArrayDepth(int32_t levelsAbove) const
{
    if (m_Type != GxMoaValueType::Array) return true;
    const int64_t depth = int64_t(GetArrayDepth()) + levelsAbove;
    if (depth <= kGxBoundScriptArrayDepth) return true;
    return Refuse(GxMoaValueBound::ArrayDepth, depth, kGxBoundScriptArrayDepth);
}

GxMoaVariable* GxMoaVariable::GetElement(int32_t index)
{
    if (index == -1) return this;
    if (index < 0 || m_Type != GxMoaValueType::Array) return nullptr;
    auto& el = m_Array->m_Elements;
    if (static_cast<size_t>(index) >= el.size()) {
        if (!SetArraySize(static_cast<int32_t>(std::min<int64_t>(int64_t(index) + 1, INT32_MAX)))) return nullptr;
    }
    return &el[static_cast<size_t>(index)];
}

// ---- stored form ----

namespace {

// Arrays read from a stream nest at most this deep; the stack would otherwise follow the data.
constexpr int kMaxReadDepth = kGxBoundScriptArrayDepth;

bool LogReadRefusal()
{
    GxPrintErrorLog(u"Error/GxMoaVariable Read: %s\n", GxMoaDescribeValueRefusal(GxMoaGetLastValueRefusal()));
    return false;
}

}  // namespace

void GxMoaVariable::WriteFields(GxContentWriterBase& writer) const
{
    writer.WriteGxU32Alt("m_ValueType", static_cast<uint32_t>(m_Type));
    switch (m_Type) {
    case GxMoaValueType::Int:
    case GxMoaValueType::Float: writer.WriteGxS64("m_IntOfFloat", m_Int); break;  // a double's bits as they are
    case GxMoaValueType::Str:
    case GxMoaValueType::RefVar: writer.WriteGxStringStdW("m_Str", *m_Str); break;
    case GxMoaValueType::Array:
        writer.WriteGxS32Alt("m_ArraySize", static_cast<int32_t>(m_Array->m_Elements.size()));
        for (const GxMoaVariable& e : m_Array->m_Elements) e.WriteFields(writer);
        break;
    case GxMoaValueType::Opcode: writer.WriteGxS64("m_Int", m_Int); break;
    default: break;
    }
}

bool GxMoaVariable::Write(GxContentWriterBase& writer) const
{
    WriteFields(writer);
    return writer.GetErrorCount() == 0;
}

bool GxMoaVariable::Read(GxContentReaderBase& reader)
{
    const int errorsBefore = reader.GetErrorCount();
    const bool accepted = ReadDepth(reader, 0);
    // A refused value leaves the stream sound but the loaded data short of it: the file is refused.
    if (!accepted && reader.GetErrorCount() == errorsBefore) reader.CountRefusedValue();
    return accepted && reader.GetErrorCount() == 0;
}

// False when the stored value was refused or the stream failed inside it.
bool GxMoaVariable::ReadDepth(GxContentReaderBase& reader, int depth)
{
    SetNull();
    const int errorsBefore = reader.GetErrorCount();
    uint32_t code = static_cast<uint32_t>(GxMoaValueType::Null);
    reader.ReadGxU32Alt("m_ValueType", code);
    const auto type = static_cast<GxMoaValueType>(static_cast<int32_t>(code));
    switch (type) {
    case GxMoaValueType::Int:
    case GxMoaValueType::Float:
    case GxMoaValueType::Opcode: {
        int64_t bits = 0;
        reader.ReadGxS64(type == GxMoaValueType::Opcode ? "m_Int" : "m_IntOfFloat", bits);
        m_Int = bits;
        m_Type = type;
        break;
    }
    case GxMoaValueType::Str:
    case GxMoaValueType::RefVar: {
        std::u16string text = reader.ReadGxStringWValue("m_Str");
        const uint32_t refusals = GxMoaGetValueRefusalCount();
        SetString(text);
        if (GxMoaGetValueRefusalCount() != refusals) return LogReadRefusal();
        m_Type = type;
        break;
    }
    case GxMoaValueType::Array: {
        const int32_t count = reader.ReadGxS32AltValue("m_ArraySize");
        if (!MakeArray(0)) return LogReadRefusal();
        if (!CheckArraySize(count)) {
            GxPrintErrorLog(u"Error/GxMoaVariable Read: array size out of range(%d, limit %d)\n", count,
                            kGxBoundScriptArrayElements);
            return false;
        }
        if (count > 0 && depth >= kMaxReadDepth) {
            GxPrintErrorLog(u"Error/GxMoaVariable Read: arrays nested too deeply(limit %d)\n", kMaxReadDepth);
            return false;
        }
        // Elements are added as they are read, so a count that the data does not back costs
        // nothing; after a failed element the array keeps what was read so far.
        auto& el = m_Array->m_Elements;
        if (!Reserve(*m_Array, static_cast<size_t>(std::min(count, 1024)), count)) return LogReadRefusal();
        for (int32_t i = 0; i < count; ++i) {
            if (!Reserve(*m_Array, el.size() + 1, count)) return LogReadRefusal();
            el.emplace_back();
            if (!el.back().ReadDepth(reader, depth + 1)) return false;
        }
        break;
    }
    default:
        // Null, and a code of no known type: the code stays, the payload is 0.
        m_Type = type;
        break;
    }
    return reader.GetErrorCount() == errorsBefore;
}

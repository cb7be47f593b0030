/*
 * Gives every reader value-returning forms of its reads, and reads the binary content stream. Each
 * value-returning form starts from a fixed default, calls the reference form and returns the
 * result, so a failed read yields the default. GxContentBinaryReader walks a borrowed byte range
 * from m_Pos to m_End, where each value is a one-byte type code followed by a big-endian payload.
 * TakeValue and TakeValueOf check the code and the payload length before any byte is decoded, so a
 * failed read leaves its destination as it was. Every failure logs through LogReadError and adds
 * one to m_ErrorCount, which loaders check at the end.
 */
#include "core/GxContentReader.h"

#include <algorithm>
#include <cstring>

#include "core/GxLog.h"
#include "core/GxString.h"

// ---------------------------------------------------------------- value-returning forms

std::string GxContentReaderBase::ReadGxStringAValue(const char* name)
{
    // A failed ReadGxStringStdA leaves text untouched, so a failed read returns an empty string.
    std::string text;
    ReadGxStringStdA(name, text);
    return text;
}

// As ReadGxStringAValue, for the wide form: an empty string after a failure.
std::u16string GxContentReaderBase::ReadGxStringWValue(const char* name)
{
    std::u16string text;
    ReadGxStringStdW(name, text);
    return text;
}

// The shared form reads the whole string, then keeps a prefix as long as GxCutText's result. The
// binary reader overrides it so that it converts only the bytes it keeps.
bool GxContentReaderBase::ReadGxStringStdWHead(const char* name, std::u16string& text, size_t maxUnits)
{
    // A failed read returns false before any trimming.
    if (!ReadGxStringStdW(name, text)) return false;
    text.resize(GxCutText(text, maxUnits).size());
    return true;
}

// Each generated XValue starts v at Default and passes it by reference, so a read that fails
// leaves v unchanged. For example, ReadGxQuatValue gives (0, 0, 0, 1) and ReadGxFColorValue gives
// (1, 1, 1, 1) when the stream does not hold the expected value.
#define GX_CONTENT_VALUE_FORM(Type, Op, Default)           \
    Type GxContentReaderBase::Op##Value(const char* name) \
    {                                                     \
        Type v = Default;                                 \
        Op(name, v);                                      \
        return v;                                         \
    }

// Numbers, flags and bool default to zero or false. Rects, points and vectors default to all
// zeros, and the matrix defaults to whatever GxMatrix() constructs.
GX_CONTENT_VALUE_FORM(int8_t, ReadGxS8, 0)
GX_CONTENT_VALUE_FORM(uint8_t, ReadGxU8, 0)
GX_CONTENT_VALUE_FORM(int16_t, ReadGxS16, 0)
GX_CONTENT_VALUE_FORM(uint16_t, ReadGxU16, 0)
GX_CONTENT_VALUE_FORM(int32_t, ReadGxS32Alt, 0)
GX_CONTENT_VALUE_FORM(uint32_t, ReadGxU32Alt, 0)
GX_CONTENT_VALUE_FORM(int32_t, ReadGxS32, 0)
GX_CONTENT_VALUE_FORM(uint32_t, ReadGxU32, 0)
GX_CONTENT_VALUE_FORM(int64_t, ReadGxS64, 0)
GX_CONTENT_VALUE_FORM(uint64_t, ReadGxU64, 0)
GX_CONTENT_VALUE_FORM(float, ReadGxF32, 0.0f)
GX_CONTENT_VALUE_FORM(double, ReadGxF64, 0.0)
GX_CONTENT_VALUE_FORM(bool, ReadGxBool, false)
GX_CONTENT_VALUE_FORM(GxBit32, ReadGxBit32, 0)
GX_CONTENT_VALUE_FORM(GxVector2, ReadGxVector2, GxVector2(0, 0))
GX_CONTENT_VALUE_FORM(GxVector3, ReadGxVector3, GxVector3(0, 0, 0, 0))
GX_CONTENT_VALUE_FORM(GxVector4, ReadGxVector4, GxVector4(0, 0, 0, 0))
GX_CONTENT_VALUE_FORM(GxQuat, ReadGxQuat, GxQuat(0, 0, 0, 1))
GX_CONTENT_VALUE_FORM(GxFColor, ReadGxFColor, GxFColor(1, 1, 1, 1))
GX_CONTENT_VALUE_FORM(GxMatrix, ReadGxMatrix, GxMatrix())
GX_CONTENT_VALUE_FORM(GxRect, ReadGxRect, GxRect(0, 0, 0, 0))
GX_CONTENT_VALUE_FORM(GxFRect, ReadGxFRect, GxFRect(0, 0, 0, 0))
GX_CONTENT_VALUE_FORM(GxPoint2, ReadGxPoint2, GxPoint2(0, 0))
GX_CONTENT_VALUE_FORM(GxPoint3, ReadGxPoint3, GxPoint3(0, 0, 0))
GX_CONTENT_VALUE_FORM(GxPoint4, ReadGxPoint4, GxPoint4(0, 0, 0, 0))

// ---------------------------------------------------------------- GxContentBinaryReader

GxContentBinaryReader::GxContentBinaryReader(const GxBinBuffer& buffer)
{
    // Takes the buffer's bytes by address and length, and copies nothing.
    SetBuffer(buffer.GetBuffer(), buffer.GetSize());
}

GxContentBinaryReader::GxContentBinaryReader(const void* data, uint32_t length) { SetBuffer(data, length); }

void GxContentBinaryReader::SetBuffer(const void* data, uint32_t length)
{
    // A null data pointer makes m_End equal to m_Pos, so the range is empty and the first read
    // reports an overrun instead of dereferencing null.
    m_Pos = static_cast<const uint8_t*>(data);
    m_End = m_Pos ? m_Pos + length : m_Pos;
}

// Logs and counts the overrun without moving m_Pos, so IsEnd and Remaining give the same answers
// afterwards.
void GxContentBinaryReader::Overrun()
{
    LogReadError("GxContentBinaryReader/ReadPos Overrun\n");
    ++m_ErrorCount;
}

// Names the type that was expected, not the one that was found.
void GxContentBinaryReader::TypeError(int code)
{
    LogReadError("GxContentBinaryReader/ValueType Isn't %s\n", GxContentValueTypeName(code));
    ++m_ErrorCount;
}

// Counts the read for the progress step before the end check, so reads that fail at the end still
// count.
int GxContentBinaryReader::ReadValueType()
{
    CountReadValue();
    if (m_Pos >= m_End) {
        Overrun();
        return kGxContentEndOfData;
    }
    return *m_Pos++;
}

// Peeks without counting, logging or consuming anything, and gives the end-of-data code once
// nothing remains.
int GxContentBinaryReader::GetNextValueType() { return m_Pos < m_End ? *m_Pos : kGxContentEndOfData; }

// The code byte is consumed even when it does not match, so after a type error the stream stands
// one byte further on.
const uint8_t* GxContentBinaryReader::TakeValue(uint8_t expected, size_t payload)
{
    if (ReadValueType() != expected) {
        TypeError(expected);
        return nullptr;
    }
    // The whole payload is checked before any of it is used, so a value cut short by the end of
    // the data leaves the destination as it was.
    if (Remaining() < payload) {
        Overrun();
        return nullptr;
    }
    // Returns the start of the payload and moves past it. The caller decodes the payload from the
    // returned pointer.
    const uint8_t* p = m_Pos;
    m_Pos += payload;
    return p;
}

// The header has no type code and is not counted for progress. It is a 16-byte tag area followed
// by a 4-byte big-endian version.
bool GxContentBinaryReader::ReadHeader(const char* tag, uint32_t& version)
{
    if (Remaining() < 16) {
        Overrun();
        return false;
    }
    // A null tag is compared as an empty tag, which matches only when the stored tag area starts
    // with a zero byte.
    const char* expected = tag ? tag : "";
    size_t len = std::strlen(expected);
    // The tag area's 16th byte counts as its terminator; the stored tag must end where the
    // expected one ends.
    bool match = len < 16 && std::memcmp(m_Pos, expected, len) == 0 && (len == 15 || m_Pos[len] == 0);
    if (!match) {
        LogReadError("GxContentBinaryReader/FileHeader Isn't %s\n", expected);
        ++m_ErrorCount;
        return false;
    }
    // m_Pos moves only after a match, so after a mismatch the reader still stands at the tag.
    m_Pos += 16;
    if (Remaining() < 4) {
        Overrun();
        return false;
    }
    version = GxLoadBE32(m_Pos);
    m_Pos += 4;
    return true;
}

// Accepts either of two codes, each with its own payload size, and reports a mismatch under the
// name of the own code. It returns the code found so that the caller can decode the matching
// layout.
int GxContentBinaryReader::TakeValueOf(uint8_t own, size_t ownPayload, uint8_t alt, size_t altPayload,
                                       const uint8_t*& payload)
{
    int code = ReadValueType();
    if (code != own && code != alt) {
        TypeError(own);
        return 0;
    }
    // For example, ReadGxVector4 meeting a stored GxVector3 needs 12 bytes, not 16.
    size_t need = code == own ? ownPayload : altPayload;
    if (Remaining() < need) {
        Overrun();
        return 0;
    }
    payload = m_Pos;
    m_Pos += need;
    return code;
}

namespace {

float F(const uint8_t* p, int i) { return GxBitsFloat(GxLoadBE32(p + 4 * i)); }
int32_t I(const uint8_t* p, int i) { return static_cast<int32_t>(GxLoadBE32(p + 4 * i)); }

}  // namespace

bool GxContentBinaryReader::ReadGxPoint4(const char*, GxPoint4& value)
{
    const uint8_t* p = TakeValue(VALTYPE_GxPoint4, 16);
    if (!p) return false;
    // The four stored words become the constructor arguments in their stored order.
    value = GxPoint4(I(p, 0), I(p, 1), I(p, 2), I(p, 3));
    return true;
}

bool GxContentBinaryReader::ReadGxPoint3(const char*, GxPoint3& value)
{
    const uint8_t* p = TakeValue(VALTYPE_GxPoint3, 12);
    if (!p) return false;
    value = GxPoint3(I(p, 0), I(p, 1), I(p, 2));
    return true;
}

bool GxContentBinaryReader::ReadGxPoint2(const char*, GxPoint2& value)
{
    const uint8_t* p = TakeValue(VALTYPE_GxPoint2, 8);
    if (!p) return false;
    value = GxPoint2(I(p, 0), I(p, 1));
    return true;
}

bool GxContentBinaryReader::ReadGxRect(const char*, GxRect& value)
{
    const uint8_t* p = TakeValue(VALTYPE_GxRect, 16);
    if (!p) return false;
    value = GxRect(I(p, 0), I(p, 1), I(p, 2), I(p, 3));
    return true;
}

bool GxContentBinaryReader::ReadGxFRect(const char*, GxFRect& value)
{
    const uint8_t* p = TakeValue(VALTYPE_GxFRect, 16);
    if (!p) return false;
    value = GxFRect(F(p, 0), F(p, 1), F(p, 2), F(p, 3));
    return true;
}

bool GxContentBinaryReader::ReadGxMatrix(const char*, GxMatrix& value)
{
    const uint8_t* p = TakeValue(VALTYPE_GxMatrix, 64);
    if (!p) return false;
    // The words are stored row by row: word i goes to m[i / 4][i % 4], so word 6 lands in m[1][2].
    for (int i = 0; i < 16; ++i) value.m[i / 4][i % 4] = F(p, i);
    return true;
}

// A stored GxVector4 has the same four floats as a colour or a quaternion.
bool GxContentBinaryReader::ReadGxFColor(const char*, GxFColor& value)
{
    const uint8_t* p = nullptr;
    // A colour accepts its own code or VALTYPE_GxVector4, both with 16 bytes.
    if (!TakeValueOf(VALTYPE_GxFColor, 16, VALTYPE_GxVector4, 16, p)) return false;
    value = GxFColor(F(p, 0), F(p, 1), F(p, 2), F(p, 3));
    return true;
}

bool GxContentBinaryReader::ReadGxQuat(const char*, GxQuat& value)
{
    const uint8_t* p = nullptr;
    // A quaternion accepts its own code or VALTYPE_GxVector4, with the same 16-byte layout.
    if (!TakeValueOf(VALTYPE_GxQuat, 16, VALTYPE_GxVector4, 16, p)) return false;
    value = GxQuat(F(p, 0), F(p, 1), F(p, 2), F(p, 3));
    return true;
}

bool GxContentBinaryReader::ReadGxVector4(const char*, GxVector4& value)
{
    const uint8_t* p = nullptr;
    // A stored GxVector3 is accepted here with its 12-byte payload.
    int code = TakeValueOf(VALTYPE_GxVector4, 16, VALTYPE_GxVector3, 12, p);
    if (!code) return false;
    value.x = F(p, 0);
    value.y = F(p, 1);
    value.z = F(p, 2);
    if (code == VALTYPE_GxVector4) value.w = F(p, 3);  // a stored GxVector3 leaves w as it was
    return true;
}

bool GxContentBinaryReader::ReadGxVector3(const char*, GxVector3& value)
{
    const uint8_t* p = nullptr;
    // A stored GxVector4 is accepted, and all 16 of its bytes are consumed.
    int code = TakeValueOf(VALTYPE_GxVector3, 12, VALTYPE_GxVector4, 16, p);
    if (!code) return false;
    value.x = F(p, 0);
    value.y = F(p, 1);
    value.z = F(p, 2);
    if (code == VALTYPE_GxVector4) value.w = 0.0f;  // the stored fourth float is dropped
    return true;
}

bool GxContentBinaryReader::ReadGxVector2(const char*, GxVector2& value)
{
    const uint8_t* p = TakeValue(VALTYPE_GxVector2, 8);
    if (!p) return false;
    value = GxVector2(F(p, 0), F(p, 1));
    return true;
}

bool GxContentBinaryReader::ReadGxBit32(const char*, GxBit32& value)
{
    const uint8_t* p = TakeValue(VALTYPE_GxBit32, 4);
    if (!p) return false;
    // The flag word is taken as raw big-endian bits.
    value = GxLoadBE32(p);
    return true;
}

bool GxContentBinaryReader::ReadGxBool(const char*, bool& value)
{
    const uint8_t* p = TakeValue(VALTYPE_GxBool, 1);
    if (!p) return false;
    // Any nonzero byte reads as true.
    value = *p != 0;
    return true;
}

bool GxContentBinaryReader::ReadGxF64(const char*, double& value)
{
    const uint8_t* p = TakeValue(VALTYPE_GxF64, 8);
    if (!p) return false;
    // The eight big-endian bytes are reinterpreted as double bits.
    value = GxBitsDouble(GxLoadBE64(p));
    return true;
}

bool GxContentBinaryReader::ReadGxF32(const char*, float& value)
{
    const uint8_t* p = TakeValue(VALTYPE_GxF32, 4);
    if (!p) return false;
    value = GxBitsFloat(GxLoadBE32(p));
    return true;
}

bool GxContentBinaryReader::ReadGxU64(const char*, uint64_t& value)
{
    const uint8_t* p = TakeValue(VALTYPE_GxU64, 8);
    if (!p) return false;
    value = GxLoadBE64(p);
    return true;
}

bool GxContentBinaryReader::ReadGxS64(const char*, int64_t& value)
{
    const uint8_t* p = TakeValue(VALTYPE_GxS64, 8);
    if (!p) return false;
    // The unsigned load is cast, so a high top bit gives a negative value.
    value = static_cast<int64_t>(GxLoadBE64(p));
    return true;
}

bool GxContentBinaryReader::ReadGxU32(const char*, uint32_t& value)
{
    const uint8_t* p = TakeValue(VALTYPE_GxU32, 4);
    if (!p) return false;
    value = GxLoadBE32(p);
    return true;
}

bool GxContentBinaryReader::ReadGxS32(const char*, int32_t& value)
{
    const uint8_t* p = TakeValue(VALTYPE_GxS32, 4);
    if (!p) return false;
    value = static_cast<int32_t>(GxLoadBE32(p));
    return true;
}

bool GxContentBinaryReader::ReadGxU16(const char*, uint16_t& value)
{
    const uint8_t* p = TakeValue(VALTYPE_GxU16, 2);
    if (!p) return false;
    value = GxLoadBE16(p);
    return true;
}

bool GxContentBinaryReader::ReadGxS16(const char*, int16_t& value)
{
    const uint8_t* p = TakeValue(VALTYPE_GxS16, 2);
    if (!p) return false;
    value = static_cast<int16_t>(GxLoadBE16(p));
    return true;
}

bool GxContentBinaryReader::ReadGxU8(const char*, uint8_t& value)
{
    const uint8_t* p = TakeValue(VALTYPE_GxU8, 1);
    if (!p) return false;
    value = *p;
    return true;
}

bool GxContentBinaryReader::ReadGxS8(const char*, int8_t& value)
{
    const uint8_t* p = TakeValue(VALTYPE_GxS8, 1);
    if (!p) return false;
    value = static_cast<int8_t>(*p);
    return true;
}

// Accepts either string code. The 4-byte big-endian length is read here but not checked against
// the bytes left; each caller checks it.
bool GxContentBinaryReader::TakeStringHead(int& code, uint32_t& n)
{
    code = ReadValueType();
    if (code != VALTYPE_GxStringSJIS && code != VALTYPE_GxStringUTF8) {
        // Reports with its own message naming both string types, not through TypeError.
        LogReadError("GxContentBinaryReader/ValueType Isn't VALTYPE_GxStringSJIS or VALTYPE_GxStringUTF8\n");
        ++m_ErrorCount;
        return false;
    }
    if (Remaining() < 4) {
        Overrun();
        return false;
    }
    n = GxLoadBE32(m_Pos);
    m_Pos += 4;
    return true;
}

bool GxContentBinaryReader::TakeString(int& code, std::string_view& bytes)
{
    uint32_t n = 0;
    if (!TakeStringHead(code, n)) return false;
    if (Remaining() < n) {
        Overrun();
        return false;
    }
    const char* s = reinterpret_cast<const char*>(m_Pos);
    // The view stops at the first zero byte within the n bytes, but all n are still consumed. For
    // example, n = 5 holding "ab\0cd" gives "ab" and moves past all five bytes.
    const void* nul = std::memchr(s, 0, n);
    bytes = std::string_view(s, nul ? static_cast<const char*>(nul) - s : n);
    m_Pos += n;
    // The byte after the text is passed over without its value being checked. When the data ends
    // right after the text, this is not an error.
    if (m_Pos < m_End) ++m_Pos;  // the terminator
    return true;
}

// UTF-8 text goes through GxContentAppendWide with m_KeepEveryUnit. ANSI text goes through
// GxAnsiToWide.
bool GxContentBinaryReader::ReadGxStringStdW(const char*, std::u16string& text)
{
    int code;
    std::string_view bytes;
    if (!TakeString(code, bytes)) return false;
    if (code == VALTYPE_GxStringUTF8) {
        // GxContentAppendWide appends, so the old contents are cleared first.
        text.clear();
        GxContentAppendWide(text, bytes, m_KeepEveryUnit);
    } else {
        text = GxAnsiToWide(bytes);
    }
    return true;
}

bool GxContentBinaryReader::ReadGxStringStdWHead(const char*, std::u16string& text, size_t maxUnits)
{
    int code = 0;
    uint32_t n = 0;
    if (!TakeStringHead(code, n)) return false;
    // Unlike TakeString, a stored length that runs past the block is not an error. Only the bytes
    // actually present, at most n, are used.
    const size_t there = std::min<size_t>(n, Remaining());
    // A unit takes at most three bytes (a pair four for two units): a few more than that many
    // bytes hold the units kept and the start of the next, so no kept character is cut.
    const char* s = reinterpret_cast<const char*>(m_Pos);
    // For example, maxUnits = 10 examines at most 34 bytes, however long the stored text is.
    size_t take = std::min(there, maxUnits * 3 + 4);
    // The taken bytes end at the first zero byte, as in TakeString.
    if (const void* nul = std::memchr(s, 0, take)) take = static_cast<size_t>(static_cast<const char*>(nul) - s);
    if (code == VALTYPE_GxStringUTF8) {
        // A character the bytes taken end inside is left out whole.
        for (size_t back = 1; back <= 4 && back <= take; ++back) {
            const uint8_t lead = static_cast<uint8_t>(s[take - back]);
            // 10xxxxxx is a continuation byte, so the search steps further back.
            if ((lead & 0xC0) == 0x80) continue;
            const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            if (length > back) take -= back;
            break;
        }
        text.clear();
        GxContentAppendWide(text, std::string_view(s, take), m_KeepEveryUnit);
    } else {
        text = GxAnsiToWide(std::string_view(s, take));
    }
    // Decoding may give more units than asked for, so the result is trimmed to maxUnits.
    text.resize(GxCutText(text, maxUnits).size());
    // The reader moves past every present byte of the string, not just those converted, so it
    // stands after the string or at the end of the block.
    m_Pos += there;
    // The terminator is skipped only when the whole stored text was present.
    if (there == n && m_Pos < m_End) ++m_Pos;  // the terminator
    return true;
}

// m_KeepEveryUnit is not used here. UTF-8 text is converted through wide to ANSI, and ANSI text is
// copied as it is.
bool GxContentBinaryReader::ReadGxStringStdA(const char*, std::string& text)
{
    int code;
    std::string_view bytes;
    if (!TakeString(code, bytes)) return false;
    if (code == VALTYPE_GxStringUTF8) text = GxWideToAnsi(GxUtf8ToWide(bytes));
    else text.assign(bytes);
    return true;
}

// A binary value is its code, a 4-byte big-endian length and then the raw bytes, with no
// terminator.
bool GxContentBinaryReader::ReadGxBinary(const char*, GxBinBuffer& buffer)
{
    if (ReadValueType() != VALTYPE_GxBinary) {
        TypeError(VALTYPE_GxBinary);
        return false;
    }
    if (Remaining() < 4) {
        Overrun();
        return false;
    }
    uint32_t n = GxLoadBE32(m_Pos);
    m_Pos += 4;
    // The length is checked before the allocation, so a damaged length gives an overrun rather
    // than a large buffer.
    if (Remaining() < n) {
        Overrun();
        return false;
    }
    uint8_t* dst = buffer.Create(n);
    if (!dst) {
        LogReadError("GxContentBinaryReader/Binary Allocation Failed(%u Bytes)\n", n);
        ++m_ErrorCount;
        return false;
    }
    // The copy is skipped for zero bytes.
    if (n) std::memcpy(dst, m_Pos, n);
    m_Pos += n;
    return true;
}

bool GxContentBinaryReader::ReadListBegin(const char*, uint32_t& count)
{
    // The payload is a 4-byte big-endian element count.
    const uint8_t* p = TakeValue(VALTYPE_ListBegin, 4);
    if (!p) return false;
    // Not bounded by the bytes left: elements that store no values take none, so a valid list
    // can count more elements than bytes remain. Loaders read item by item, stop at the first
    // failed read and never size anything by the count.
    count = GxLoadBE32(p);
    return true;
}

// Markers have no payload. A non-null pointer means the expected code was found.
bool GxContentBinaryReader::ReadListEnd() { return TakeValue(VALTYPE_ListEnd, 0) != nullptr; }
bool GxContentBinaryReader::ReadTreeBegin(const char*) { return TakeValue(VALTYPE_TreeBegin, 0) != nullptr; }
bool GxContentBinaryReader::ReadTreeEnd() { return TakeValue(VALTYPE_TreeEnd, 0) != nullptr; }
bool GxContentBinaryReader::ReadTreeStratumBegin() { return TakeValue(VALTYPE_TreeStratumBegin, 0) != nullptr; }
bool GxContentBinaryReader::ReadTreeStratumEnd() { return TakeValue(VALTYPE_TreeStratumEnd, 0) != nullptr; }

// The end-of-data code returns false after ReadValueType has already reported the overrun, so a
// skipping loop stops.
bool GxContentBinaryReader::SkipValue()
{
    int code = ReadValueType();
    if (code == kGxContentEndOfData) return false;
    // A positive result is a fixed payload size, which is skipped after a bounds check.
    int fixed = GxContentFixedPayload(code);
    if (fixed > 0) {
        if (Remaining() < static_cast<size_t>(fixed)) {
            Overrun();
            return false;
        }
        m_Pos += fixed;
        return true;
    }
    switch (code) {
    case VALTYPE_GxStringSJIS:
    case VALTYPE_GxStringUTF8:
    case VALTYPE_GxBinary:
    case VALTYPE_ListBegin: {
        if (Remaining() < 4) {
            Overrun();
            return false;
        }
        uint32_t n = GxLoadBE32(m_Pos);
        m_Pos += 4;
        // Only the count is consumed. The elements and the ListEnd follow as values of their own,
        // so each later SkipValue passes over one of them.
        if (code == VALTYPE_ListBegin) return true;  // the elements are skipped one by one
        if (Remaining() < n) {
            Overrun();
            return false;
        }
        m_Pos += n;
        // Strings have one terminator byte after the text, and binary data has none.
        if (code != VALTYPE_GxBinary && m_Pos < m_End) ++m_Pos;  // the string's terminator
        return true;
    }
    // Any other code without a positive fixed payload consumes only its code byte and succeeds.
    default:
        return true;
    }
}

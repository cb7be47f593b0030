/*
 * Writes tokens and run positions to content streams and reads them back, and gives tokens deep
 * copies, equality and float access. A flag word goes first and says which of the optional parts
 * follow: the value, the four branch positions and the text. Read uses that word to decide which
 * fields to expect. Branch positions and text live on the heap only when a token has them, so
 * copying makes new ones and equality compares whether they exist as well as what they hold. Read
 * refuses texts over the script text bound, and Write charges each text to the frame's work.
 */
#include "moa/GxMoaToken.h"

#include <cstring>

#include "core/GxBounds.h"
#include "core/GxContentReader.h"
#include "core/GxContentWriter.h"
#include "core/GxLog.h"
#include "core/GxWork.h"

// ---------------------------------------------------------------- GxMoaRunPos

bool GxMoaRunPos::Write(GxContentWriterBase& writer) const
{
    writer.WriteGxS32Alt("m_Line", m_Line);
    writer.WriteGxS32Alt("m_Pos", m_Pos);
    return writer.GetErrorCount() == 0;
}

bool GxMoaRunPos::Read(GxContentReaderBase& reader)
{
    m_Line = 0;
    m_Pos = -1;
    reader.ReadGxS32Alt("m_Line", m_Line);
    reader.ReadGxS32Alt("m_Pos", m_Pos);
    return reader.GetErrorCount() == 0;
}

// ---------------------------------------------------------------- GxMoaToken

void GxMoaToken::Clear()
{
    m_TokenTypeAndScope = MOATOKEN_UNDEFINED;
    m_Int = 0;
    m_Branch.reset();
    m_Str.reset();
}

void GxMoaToken::CopyFrom(const GxMoaToken& other)
{
    // Clear comes first so that a part the other token lacks is dropped; then each present part is
    // allocated anew, so the two tokens never share an array or string.
    Clear();
    m_TokenTypeAndScope = other.m_TokenTypeAndScope;
    m_Int = other.m_Int;
    if (other.m_Branch) m_Branch = std::make_unique<std::array<GxMoaRunPos, kBranchCount>>(*other.m_Branch);
    if (other.m_Str) m_Str = std::make_unique<std::u16string>(*other.m_Str);
}

double GxMoaToken::GetFloat() const
{
    double d;
    // memcpy moves the 8 bytes unchanged, so SetFloat(1.5) followed by GetFloat() gives back
    // exactly 1.5.
    std::memcpy(&d, &m_Int, sizeof d);
    return d;
}

void GxMoaToken::SetFloat(double value) { std::memcpy(&m_Int, &value, sizeof value); }

GxMoaRunPos GxMoaToken::GetBranchPos(int index) const
{
    if (!m_Branch) return GxMoaRunPos();
    return (*m_Branch)[index];
}

int32_t GxMoaToken::GetBranchLine(int index) const
{
    if (!m_Branch) return 0;
    return (*m_Branch)[index].m_Line;
}

void GxMoaToken::SetBranchPos(int index, const GxMoaRunPos& pos)
{
    if (!m_Branch) m_Branch = std::make_unique<std::array<GxMoaRunPos, kBranchCount>>();
    (*m_Branch)[index].m_Line = pos.m_Line;
    (*m_Branch)[index].m_Pos = pos.m_Pos;
}

bool GxMoaToken::operator==(const GxMoaToken& other) const
{
    if (m_TokenTypeAndScope != other.m_TokenTypeAndScope || m_Int != other.m_Int) return false;
    // Presence is compared first: a token holding an empty text differs from one holding none.
    if (!m_Str != !other.m_Str || (m_Str && *m_Str != *other.m_Str)) return false;
    if (!m_Branch != !other.m_Branch) return false;
    if (m_Branch) {
        for (int i = 0; i < kBranchCount; ++i)
            if (!(*m_Branch)[i].SamePlace((*other.m_Branch)[i])) return false;
    }
    return true;
}

bool GxMoaToken::Write(GxContentWriterBase& writer) const { return WriteFields(writer, true); }

bool GxMoaToken::WriteWithoutBranches(GxContentWriterBase& writer) const { return WriteFields(writer, false); }

bool GxMoaToken::WriteFields(GxContentWriterBase& writer, bool branches) const
{
    uint32_t flags = 0;
    // A zero value is not written; Read starts from Clear's 0, so a value of 0 still comes back as
    // 0.
    if (m_Int != 0) flags |= MOATOKENFLAG_VALUE;
    if (m_Branch) flags |= MOATOKENFLAG_BRANCH;
    if (m_Str) flags |= MOATOKENFLAG_TEXT;
    writer.WriteGxBit32("m_Flags", flags);
    writer.WriteGxU32Alt("m_TokenTypeAndScope", m_TokenTypeAndScope);
    if (flags & MOATOKENFLAG_VALUE) writer.WriteGxS64("m_Int", m_Int);
    // With branches false the BRANCH flag still goes out, but no positions follow it.
    if (branches && (flags & MOATOKENFLAG_BRANCH)) {
        for (const GxMoaRunPos& p : *m_Branch) p.Write(writer);
    }
    if (flags & MOATOKENFLAG_TEXT) {
        // A text line may be as long as a text: its record (a script's code identity, taken once
        // per script) is charged to the frame that writes it, which the text bound keeps.
        GxChargeFrameWork(kGxWorkPerRecordedUnit * m_Str->size());
        writer.WriteGxStringStdW("m_Str", *m_Str);
    }
    return writer.GetErrorCount() == 0;
}

bool GxMoaToken::Read(GxContentReaderBase& reader)
{
    Clear();
    // A damaged stream stops the token at its first failed value: what was read stays.
    const int errors = reader.GetErrorCount();
    auto ok = [&] { return reader.GetErrorCount() == errors; };

    GxBit32 flags = 0;
    if (!reader.ReadGxBit32("m_Flags", flags)) return false;
    if (!reader.ReadGxU32Alt("m_TokenTypeAndScope", m_TokenTypeAndScope)) return false;
    if ((flags & MOATOKENFLAG_VALUE) && !reader.ReadGxS64("m_Int", m_Int)) return false;
    if (flags & MOATOKENFLAG_BRANCH) {
        // The array is made before its positions are read, so a failure partway keeps the
        // positions read so far and defaults for the rest.
        m_Branch = std::make_unique<std::array<GxMoaRunPos, kBranchCount>>();
        for (GxMoaRunPos& p : *m_Branch) {
            p.Read(reader);
            if (!ok()) return false;
        }
    }
    if (flags & MOATOKENFLAG_TEXT) {
        std::u16string text;
        if (!reader.ReadGxStringStdW("m_Str", text)) return false;
        // A text line, a string or a name is bounded like any text a script holds: the layout of
        // one longer line, or its copy into a value, would run for seconds.
        if (text.size() > static_cast<size_t>(kGxBoundScriptTextUnits)) {
            GxPrintErrorLog(u"Error/GxMoaToken::Read a text of %I64d units passes the bound of %d\n",
                            static_cast<int64_t>(text.size()), kGxBoundScriptTextUnits);
            reader.CountRefusedValue();
            return false;
        }
        m_Str = std::make_unique<std::u16string>(std::move(text));
    }
    // This counts every error the reader holds, not only those since this token began, so an
    // earlier failure in the stream fails this token as well.
    return reader.GetErrorCount() == 0;
}

const GxMoaToken& GxMoaGetEndToken()
{
    // A function-local static: it is built once on the first call and shared by every caller
    // afterwards.
    static const GxMoaToken endToken(MOATOKEN_END);
    return endToken;
}

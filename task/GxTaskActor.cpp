/*
 * Implements the actor's visual record (its defaults, storage and packed colour) and the actor
 * members that read or write it: absolute position through the parent chain, colour unpacking and
 * the world matrix. Saving writes the base task, then the visual record, then each action queue as
 * a list, then the pause flag. Loading reads in that same order and refills each queue through
 * AddAction, so loaded data meets the same action bounds as added data.
 */
#include "task/GxTaskActor.h"

#include <limits>

#include "core/GxContentReader.h"
#include "core/GxContentWriter.h"
#include "graphics/GxRenderState.h"

// ---------------------------------------------------------------------------------------------
// Visual state

bool GxActorVisualParam::WriteContent(GxContentWriterBase& writer) const
{
    writer.WriteGxBool("m_Visible", m_Visible);
    writer.WriteGxF32("m_OrderZ", m_OrderZ);
    writer.WriteGxS32("m_Alpha", m_Alpha);
    writer.WriteGxFColor("m_Color0", m_Color0);
    writer.WriteGxFColor("m_Color1", m_Color1);
    writer.WriteGxVector3("m_Pos", m_Pos);
    writer.WriteGxVector3("m_Scale", m_Scale);
    writer.WriteGxVector3("m_Rot", m_Rot);
    writer.WriteGxVector3("m_CenterPos", m_CenterPos);
    writer.WriteGxVector2("m_UVOffset", m_UVOffset);
    writer.WriteGxVector3("m_ShakeOffsetPos", m_ShakeOffsetPos);
    writer.WriteGxS32("m_BlendMode", m_BlendMode);
    return writer.GetErrorCount() == 0;
}

bool GxActorVisualParam::ReadContent(GxContentReaderBase& reader)
{
    // Fields are read with the same names, types and order that WriteContent writes them; a change
    // to one side must be made on the other.
    reader.ReadGxBool("m_Visible", m_Visible);
    reader.ReadGxF32("m_OrderZ", m_OrderZ);
    reader.ReadGxS32("m_Alpha", m_Alpha);
    reader.ReadGxFColor("m_Color0", m_Color0);
    reader.ReadGxFColor("m_Color1", m_Color1);
    reader.ReadGxVector3("m_Pos", m_Pos);
    reader.ReadGxVector3("m_Scale", m_Scale);
    reader.ReadGxVector3("m_Rot", m_Rot);
    reader.ReadGxVector3("m_CenterPos", m_CenterPos);
    reader.ReadGxVector2("m_UVOffset", m_UVOffset);
    reader.ReadGxVector3("m_ShakeOffsetPos", m_ShakeOffsetPos);
    m_BlendMode = reader.ReadGxS32Value("m_BlendMode");
    return reader.GetErrorCount() == 0;
}

void GxActorVisualParam::Reset()
{
    m_Visible = true;
    // These are the same values as the member initialisers, so a reset actor matches a new one
    // only while both are kept in step.
    m_OrderZ = 1000.0f;
    m_Alpha = 255;
    m_Color0 = GxFColor(1.0f, 1.0f, 1.0f, 1.0f);
    m_Color1 = GxFColor(0.0f, 0.0f, 0.0f, 0.0f);
    m_Pos.x = m_Pos.y = m_Pos.z = 0.0f;
    m_Scale.x = m_Scale.y = m_Scale.z = 1.0f;
    m_Rot.x = m_Rot.y = m_Rot.z = 0.0f;
    m_CenterPos.x = m_CenterPos.y = m_CenterPos.z = 0.0f;
    m_UVOffset = GxVector2();
    m_ShakeOffsetPos.x = m_ShakeOffsetPos.y = m_ShakeOffsetPos.z = 0.0f;
    m_BlendMode = BLENDMODE_ALPHA;
}

uint32_t GxActorVisualParam::GetColor0Argb(int32_t extraAlpha) const
{
    // Example: m_Alpha 128, m_Color0.a 1.0 and extraAlpha 255 give 128 x 1.0 x 255 / 255 / 255 =
    // about 0.502.
    const float a = static_cast<float>(m_Alpha) * m_Color0.a * static_cast<float>(extraAlpha) / 255.0f / 255.0f;
    return GxPackColorArgb(m_Color0.r, m_Color0.g, m_Color0.b, a);
}

// ---------------------------------------------------------------------------------------------
// Actor

GxTaskActor::GxTaskActor(const char16_t* taskName, const char16_t* localName, int32_t localIndex,
                         GxTaskBase* parent)
    : GxTaskFolder(taskName, localName, localIndex, parent)
{
    AddKindFlags(GxTaskKind::Actor);
}

GxTaskActor::~GxTaskActor()
{
    // Queues are emptied through DropActions rather than left to the list destructors, so that
    // their actions are counted back.
    for (auto& queue : m_ActionQueue) DropActions(queue);
}

namespace {

GxVector3 Xyz(const GxVector3& v) { return GxVector3(v.x, v.y, v.z); }

}  // namespace

GxVector3 GxTaskActor::GetPos() const { return Xyz(m_Visual.m_Pos); }
GxVector3 GxTaskActor::GetScale() const { return Xyz(m_Visual.m_Scale); }
GxVector3 GxTaskActor::GetRot() const { return Xyz(m_Visual.m_Rot); }
GxVector3 GxTaskActor::GetCenterPos() const { return Xyz(m_Visual.m_CenterPos); }

GxVector3 GxTaskActor::GetAbsolutePos() const
{
    GxVector3 p = m_Visual.m_Pos + m_Visual.m_ShakeOffsetPos;
    // The parent's GetAbsolutePos is virtual, so the sum climbs through every actor ancestor; a
    // parent that keeps the base version adds zero.
    if (m_Parent) p += m_Parent->GetAbsolutePos();
    p.w = 0.0f;
    return p;
}

void GxTaskActor::SetColor0ARGB(uint32_t argb)
{
    // Example: 0x80FF0000 gives red 1.0, green 0, blue 0 and alpha 128 / 255, about 0.502.
    m_Visual.m_Color0 = GxFColor(static_cast<float>((argb >> 16) & 0xFF) / 255.0f,
                                 static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
                                 static_cast<float>(argb & 0xFF) / 255.0f,
                                 static_cast<float>((argb >> 24) & 0xFF) / 255.0f);
}

GxMatrix GxTaskActor::GetWorldMatrix() const
{
    GxMatrix m;
    // The absolute position is used, so the shake offset and the ancestors' positions move the
    // matrix; rotation is converted from degrees.
    m.SetWorld(GetScale(), GetAbsolutePos(), GxDegreesToRadians(GetRot()), GetCenterPos());
    return m;
}

bool GxTaskActor::WriteContent(GxContentWriterBase& writer)
{
    GxTaskBase::WriteContent(writer);
    m_Visual.WriteContent(writer);
    for (const auto& queue : m_ActionQueue) {
        // Both queues write a list under the same name, so the reader tells them apart only by
        // their order.
        writer.WriteListBegin("m_ActionList", "", static_cast<uint32_t>(queue.size()));
        for (const GxActionParam& a : queue) {
            writer.WriteListItemBegin();
            a.WriteContent(writer);
            writer.WriteListItemEnd();
        }
        writer.WriteListEnd();
    }
    writer.WriteGxBool("m_ActionPause", m_ActionPause);
    return writer.GetErrorCount() == 0;
}

bool GxTaskActor::ReadContent(GxContentReaderBase& reader)
{
    GxTaskBase::ReadContent(reader);
    m_Visual.ReadContent(reader);
    for (int32_t q = 0; q < kActionQueueCount; ++q) {
        // The count only bounds the loop (elements are read one by one; see below).
        uint32_t count = 0;
        reader.ReadListBegin("m_ActionList", count);
        // The queue is emptied first, so loaded actions replace the ones held rather than adding
        // to them.
        DropActions(m_ActionQueue[q]);
        for (uint32_t i = 0; i < count; ++i) {
            // The error count is taken before the item, so that a failure inside this item alone
            // can be detected.
            const int errors = reader.GetErrorCount();
            GxActionParam a;
            reader.ReadListItemBegin();
            a.ReadContent(reader);
            reader.ReadListItemEnd();
            // Past the bounds the rest of the list is read and dropped (the first one dropped is
            // said): a save keeps no more than a game may hold.
            AddAction(q, a);
            // Past a failed item the stream is out of step: reading on would only add a logged
            // failure and a default action for every item the count still promises.
            if (reader.GetErrorCount() != errors) break;
        }
        reader.ReadListEnd();
    }
    reader.ReadGxBool("m_ActionPause", m_ActionPause);
    return reader.GetErrorCount() == 0;
}

int32_t GxTaskActor::ElapsedToMilliseconds(int64_t microseconds)
{
    // Division truncates toward zero: 1999 microseconds give 1 ms, and -500 gives 0. A value of
    // 3,000,000,000,000 microseconds gives 3,000,000,000 ms, which is clamped to 2147483647.
    const int64_t ms = microseconds / 1000;
    if (ms > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (ms < 0) return 0;
    return static_cast<int32_t>(ms);
}

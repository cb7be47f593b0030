/*
 * Saves, loads and measures a transition timer. WriteContent and ReadContent use the same three
 * names in the same order, so a record written by one reads back with the other. Each reports
 * success through its stream's error count.
 */
#include "task/GxTransitParam.h"

#include "core/GxContentReader.h"
#include "core/GxContentWriter.h"

bool GxTransitParam::WriteContent(GxContentWriterBase& writer) const
{
    writer.WriteGxBool("m_Transit", m_Transit);
    writer.WriteGxS32("m_TransitTimeLeft", m_TransitTimeLeft);
    writer.WriteGxS32("m_TransitTimeTotal", m_TransitTimeTotal);
    return writer.GetErrorCount() == 0;
}

bool GxTransitParam::ReadContent(GxContentReaderBase& reader)
{
    reader.ReadGxBool("m_Transit", m_Transit);
    reader.ReadGxS32("m_TransitTimeLeft", m_TransitTimeLeft);
    reader.ReadGxS32("m_TransitTimeTotal", m_TransitTimeTotal);
    return reader.GetErrorCount() == 0;
}

float GxTransitParam::GetProgress() const
{
    // With a total of 1000 and 250 left, progress is (1000 - 250) / 1000 = 0.75. More time left
    // than the total gives a negative value, and a negative time left gives a value above 1; both
    // are clamped below.
    if (!m_Transit || m_TransitTimeTotal <= 0) return 1.0f;
    // In 64 bits: a stored time left far outside the total must not overflow.
    const float p = static_cast<float>(static_cast<int64_t>(m_TransitTimeTotal) - m_TransitTimeLeft) /
                    static_cast<float>(m_TransitTimeTotal);
    if (p < 0.0f) return 0.0f;
    if (p > 1.0f) return 1.0f;
    return p;
}

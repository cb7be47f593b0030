/*
 * Implements a horizontal gauge drawn as a back picture, then a fill picture clipped to the shown
 * fraction of the client width, then a front picture on top. The value is kept inside m_Min to
 * m_Max. SetValueTimed starts a slide from m_OldValue to m_Value that GetShownValue interpolates
 * while Update counts m_ChangeTimeLeft down; SetValue and FinishChange end the slide at once.
 * LoadImages requires the fill picture and takes the default size from it, and GetFillWidth and
 * Draw read the shown value on every frame.
 */
#include "ui/GxTaskUIHBar.h"

#include <cmath>

#include "core/GxContentReader.h"
#include "core/GxContentWriter.h"
#include "graphics/GxGraphics.h"
#include "layer/GxNcImageSet.h"

namespace {

// Point sampling: widget pictures are drawn pixel for pixel.
constexpr uint32_t kPointFilter = 1;

}  // namespace

GxTaskUIHBarIs::GxTaskUIHBarIs(GxTaskBase* parent, const char16_t* taskName, const char16_t* localName,
                               int32_t localIndex)
    : GxTaskUISixImageIs(parent, taskName, localName, localIndex)
{
    // Replaces the type set by the six-image base constructor.
    SetTaskType(GxUIModuleType::HBarIs);
    // A gauge lets the pointer through unless its screen says otherwise.
    m_EventBlockFlag = false;
}

double GxTaskUIHBarIs::Clamp(double value) const
{
    // NaN fails every comparison, so it is tested first and lands on m_Min; infinities clamp to
    // the bounds like any other value.
    if (std::isnan(value) || value < m_Min) return m_Min;
    if (value > m_Max) return m_Max;
    return value;
}

void GxTaskUIHBarIs::SetValue(double value)
{
    m_Value = Clamp(value);
    // Clears any running change, so the gauge jumps to the new value instead of sliding.
    m_ChangeTimeLeft = 0;
    m_ChangeTimeTotal = 0;
    m_OldValue = m_Value;
}

void GxTaskUIHBarIs::SetValueTimed(double value, int32_t ms)
{
    // A change that is still running restarts from what the bar shows now, so the gauge never
    // jumps back.
    if (ChangeRunning()) m_OldValue = GetShownValue();
    // Example: a slide from 20 to 60 that is halfway done shows 40; a new target of 80 then slides
    // from 40, not from 20. The clamped target becomes m_Value at once, and only the shown value
    // lags behind it.
    m_Value = Clamp(value);
    m_ChangeTimeLeft = m_ChangeTimeTotal = ms;
}

void GxTaskUIHBarIs::FinishChange()
{
    // Ends a slide early; from here on the gauge shows m_Value.
    m_OldValue = m_Value;
    m_ChangeTimeLeft = m_ChangeTimeTotal = 0;
}

void GxTaskUIHBarIs::SetMax(double value)
{
    m_Max = value;
    // The bound is stored as given, then m_Value and m_OldValue are pulled inside the range, with
    // m_Min checked first. Example: min 0, value 80 and a new max of 50 give a value of 50.
    if (m_Value < m_Min)
        m_Value = m_Min;
    else if (m_Value > value)
        m_Value = value;
    if (m_OldValue < m_Min)
        m_OldValue = m_Min;
    else if (m_OldValue > value)
        m_OldValue = value;
}

void GxTaskUIHBarIs::SetMin(double value)
{
    m_Min = value;
    // The mirror of SetMax: both values move up to a raised minimum or down to m_Max.
    if (m_Value < value)
        m_Value = value;
    else if (m_Value > m_Max)
        m_Value = m_Max;
    if (m_OldValue < value)
        m_OldValue = value;
    else if (m_OldValue > m_Max)
        m_OldValue = m_Max;
}

double GxTaskUIHBarIs::GetShownValue() const
{
    if (!ChangeRunning()) return m_Value;
    // A stored time left may be anything (a damaged save): the difference is taken wide.
    const float f = static_cast<float>(static_cast<int64_t>(m_ChangeTimeTotal) - m_ChangeTimeLeft) /
                    static_cast<float>(m_ChangeTimeTotal);
    // f runs from 0 when the slide starts to 1 when no time is left. Example: total 400, left 100,
    // old 20 and value 60 give f = 0.75 and a shown value of 50.
    return (1.0 - f) * m_OldValue + f * m_Value;
}

int32_t GxTaskUIHBarIs::GetFillWidth() const
{
    // Equal bounds would divide by zero, so they draw no fill.
    if (m_Max == m_Min || m_ClientWidth <= 0) return 0;
    // Stored values may be anything: the fill stays inside the client rectangle.
    const double w = (GetShownValue() - m_Min) / (m_Max - m_Min) * m_ClientWidth;
    if (std::isnan(w) || w <= 0.0) return 0;
    if (w >= m_ClientWidth) return m_ClientWidth;
    // Example: min 0, max 100, shown value 50 and a client width of 200 give 100 pixels. The
    // result is truncated, so 99.9 draws 99.
    return static_cast<int32_t>(w);
}

int32_t GxTaskUIHBarIs::GetPatternCount() const
{
    // Zero before LoadImages or when there is no fill picture.
    return m_pImages[Fill] ? m_pImages[Fill]->GetPatternCount() : 0;
}

bool GxTaskUIHBarIs::LoadImages()
{
    // Indexed like m_pImages. Only the fill picture is required; the front and back pictures are
    // drawn only when found.
    static const char16_t* const kSuffixes[kImageCount] = {u"_front.png", u"_on.png", nullptr,
                                                           nullptr,       nullptr,    u"_back.png"};
    if (!FindImages(u"GxTaskUIHBarIs/ImageSet wasn't Loaded:%s [%s]\n", kSuffixes)) return false;
    if (!m_pImages[Fill]) {
        LogImageMissing(u"GxTaskUIHBarIs/Image not found:%s [%s]\n", kSuffixes[Fill]);
        return false;
    }
    // Only the fill picture sets the default size, and a width or height that is already non-zero
    // is kept.
    if (!m_pImages[Fill]->m_PatternArray.empty()) {
        const GxNcCrammedPattern& first = m_pImages[Fill]->m_PatternArray.front();
        if (m_Width == 0) m_Width = first.m_Width;
        if (m_Height == 0) m_Height = first.m_Height;
    }
    ApplyClientDefaults();
    return true;
}

int GxTaskUIHBarIs::Update(int32_t step, int64_t elapsed)
{
    (void)step;
    const int32_t ms = ElapsedToMilliseconds(elapsed);
    UpdateAction(ms);
    if (m_ChangeTimeTotal != 0) {
        // In 64 bits: a restored countdown near the 32-bit floor must not wrap.
        const int64_t left = static_cast<int64_t>(m_ChangeTimeLeft) - ms;
        // Example: 10 ms left and a 16 ms frame give -6, which ends the slide and moves the old
        // value to the target.
        if (left > 0) {
            m_ChangeTimeLeft = static_cast<int32_t>(left);
        } else {
            m_ChangeTimeLeft = m_ChangeTimeTotal = 0;
            m_OldValue = m_Value;
        }
    } else {
        // With no slide running, m_OldValue follows m_Value, so the next SetValueTimed starts from
        // the current value.
        m_OldValue = m_Value;
    }
    UpdateHoverEnd(true);
    return 0;
}

int GxTaskUIHBarIs::OnMouseMove(const GxMousePoint& pt, uint32_t keyState)
{
    (void)keyState;
    return StandardMouseMove(pt);
}

int GxTaskUIHBarIs::OnMouseLeftDown(const GxMousePoint& pt, uint32_t keyState, bool doubleClick)
{
    (void)keyState; (void)doubleClick;
    return StandardLeftDown(pt);
}

int GxTaskUIHBarIs::Draw(int32_t param, int32_t layer)
{
    (void)param; (void)layer;
    if (!IsUIVisible()) return 0;
    const GxActorVisualParam& v = m_Visual;
    const GxVector3 origin = GetAbsolutePos();
    // Computed once and shared by the three pictures, so they turn together.
    const GxVector3 rotation = GxDegreesToRadians(v.m_Rot);
    GxMatrix world;
    world.SetWorld(v.m_Scale, origin, rotation, v.m_CenterPos);
    const GxFColor diffuse(v.m_Color0.r, v.m_Color0.g, v.m_Color0.b,
                           v.m_Color0.a * static_cast<float>(v.m_Alpha) / 255.0f);

    GxGraphics::BeginScene();
    GxGraphics::SetDefaultRenderState();
    GxGraphics::SetTextureFilter(kPointFilter);
    // Drawn as back first, then the fill over it, then the front last, so the front overlays the
    // fill.
    if (m_pImages[Back]) GxDrawCrammedPattern(m_pImages[Back], m_PatternIndex, world, diffuse, v.m_Color1, v.m_BlendMode);
    const int32_t fillWidth = GetFillWidth();
    const GxNcOriginImage* fill = m_pImages[Fill];
    // The pattern index is checked against the fill's count because the fill's pattern array is
    // indexed directly below.
    if (fill && fillWidth > 0 && m_PatternIndex >= 0 && m_PatternIndex < fill->GetPatternCount()) {
        const GxNcCrammedPattern& p = fill->m_PatternArray[static_cast<size_t>(m_PatternIndex)];
        // The clipped part is placed at the pattern's own offset; this puts it at the client
        // rectangle's top-left.
        GxMatrix fillMatrix;
        fillMatrix.SetWorld(v.m_Scale,
                            GxVector3(origin.x + static_cast<float>(m_ClientLeft - p.m_CrammedOffsetLeft),
                                      origin.y + static_cast<float>(m_ClientTop - p.m_CrammedOffsetTop), origin.z),
                            rotation, v.m_CenterPos);
        // Example: client left 4, client top 2, a fill width of 100 and a client height of 12 give
        // the clip rectangle (4, 2) to (104, 14).
        const GxRect clip(m_ClientLeft, m_ClientTop, m_ClientLeft + fillWidth, m_ClientTop + m_ClientHeight);
        GxDrawCrammedPatternClipped(fill, m_PatternIndex, fillMatrix, diffuse, v.m_Color1, v.m_BlendMode, clip);
    }
    if (m_pImages[Front])
        GxDrawCrammedPattern(m_pImages[Front], m_PatternIndex, world, diffuse, v.m_Color1, v.m_BlendMode);
    GxGraphics::EndScene();
    return 0;
}

bool GxTaskUIHBarIs::WriteContent(GxContentWriterBase& w)
{
    // Writes the UI base's keys, then the image keys in the button's order, then the old value and
    // both countdown times of a running slide.
    GxTaskUIBase::WriteContent(w);
    w.WriteGxStringStdW("m_ImageName", m_ImageName);
    w.WriteGxStringStdW("m_ImageSetName", m_ImageSetName);
    w.WriteGxS32("m_ImageIndex", m_ImageIndex);
    w.WriteGxS32("m_PatternIndex", m_PatternIndex);
    w.WriteGxF64("m_OldValue", m_OldValue);
    w.WriteGxS32("m_ChangeTimeLeft", m_ChangeTimeLeft);
    w.WriteGxS32("m_ChangeTimeTotal", m_ChangeTimeTotal);
    return w.GetErrorCount() == 0;
}

bool GxTaskUIHBarIs::ReadContent(GxContentReaderBase& r)
{
    GxTaskUIBase::ReadContent(r);
    r.ReadGxStringStdW("m_ImageName", m_ImageName);
    r.ReadGxStringStdW("m_ImageSetName", m_ImageSetName);
    r.ReadGxS32("m_ImageIndex", m_ImageIndex);
    r.ReadGxS32("m_PatternIndex", m_PatternIndex);
    r.ReadGxF64("m_OldValue", m_OldValue);
    r.ReadGxS32("m_ChangeTimeLeft", m_ChangeTimeLeft);
    r.ReadGxS32("m_ChangeTimeTotal", m_ChangeTimeTotal);
    // Read in the same order as WriteContent; the pictures are dropped and must be found again by
    // LoadImages.
    ReleaseImages();
    ResetEventState();
    return r.GetErrorCount() == 0;
}

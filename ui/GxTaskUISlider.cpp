/*
 * Builds a horizontal or vertical slider on GxTaskUISixImageIs, which resolves up to six named
 * images from one pooled image set: knob images for each state and the track images. A value kept
 * within m_Min..m_Max maps linearly to a knob offset along the track. m_KnobPos is where the knob
 * belongs, and m_KnobDrawPos is where it is drawn; the drawn knob glides to its place over several
 * updates after a press on the track. A press starts a drag, each move while dragging sets the
 * value from the pixel distance to the press point, and a release ends the drag. Each change sets
 * the event state, posts the event when its report flag is set and passes the value to the linked
 * widget. LoadImages must run before the knob size and its position are known.
 */
#include "ui/GxTaskUISlider.h"

#include <cmath>

#include "ui/DBUIModuleData.h"
#include "core/GxLog.h"
#include "graphics/GxGraphics.h"
#include "layer/GxNcImageSet.h"
#include "core/GxInterpolate.h"

namespace {

// Point sampling: widget pictures are drawn pixel for pixel.
constexpr uint32_t kPointFilter = 1;
// The knob slide's power curve: the knob keeps t^81 of the remaining distance.
constexpr float kSlideCurve = -20.0f;

}  // namespace

// ---- GxTaskUISixImageIs ----

GxTaskUISixImageIs::GxTaskUISixImageIs(GxTaskBase* parent, const char16_t* taskName, const char16_t* localName,
                                       int32_t localIndex)
    : GxTaskUIBase(parent, taskName, localName, localIndex)
{
}

// The qualified call keeps this class's release, which a destructor would pick in any case.
GxTaskUISixImageIs::~GxTaskUISixImageIs() { GxTaskUISixImageIs::ReleaseImages(); }

void GxTaskUISixImageIs::ApplyModule(const DBUIModuleData& module)
{
    GxTaskUIBase::ApplyModule(module);
    m_ImageSetName = GxUIImageSetFolder() + module.ImageSetName + u".gis";
    m_ImageName = module.ImageName;
}

bool GxTaskUISixImageIs::LoadImageSet(const std::u16string& path)
{
    GxUISplitImageSetPath(path, m_ImageSetName, m_ImageName);
    return true;
}

void GxTaskUISixImageIs::ReleaseImages()
{
    // Only the pointers are cleared; the pool owns the images.
    for (GxNcOriginImage*& image : m_pImages) image = nullptr;
}

bool GxTaskUISixImageIs::FindImages(const char16_t* setMissingFormat, const char16_t* const (&suffixes)[kImageCount])
{
    // A set the pool dropped since the last load must leave no pointer behind.
    ReleaseImages();
    GxNcCrammedImageSet* set = GxNcImageSetPool::Find(m_ImageSetName);
    if (!set) {
        std::u16string debug;
        GetTaskDebugString(debug);
        GxPrintErrorLog(setMissingFormat, m_ImageSetName, debug);
        return false;
    }
    for (int32_t i = 0; i < kImageCount; ++i) {
        // A null suffix leaves its slot empty; an image missing from the set also leaves a null,
        // which callers check for the slots they need.
        if (suffixes[i]) m_pImages[i] = set->FindOriginImage(m_ImageName + suffixes[i]);
    }
    // True as soon as the set exists, whether or not any image was found.
    return true;
}

void GxTaskUISixImageIs::LogImageMissing(const char16_t* imageMissingFormat, const char16_t* suffix)
{
    std::u16string debug;
    GetTaskDebugString(debug);
    GxPrintErrorLog(imageMissingFormat, m_ImageName + suffix, debug);
}

void GxTaskUISixImageIs::ApplyClientDefaults()
{
    // Only a zero counts as unset: width 200 with a client left of 10 gives 180. This uses plain
    // int arithmetic, not the panels' saturating form.
    if (m_ClientWidth == 0) m_ClientWidth = m_Width - 2 * m_ClientLeft;
    if (m_ClientHeight == 0) m_ClientHeight = m_Height - 2 * m_ClientTop;
}

// ---- GxTaskUISliderIs ----

GxTaskUISliderIs::GxTaskUISliderIs(GxTaskBase* parent, const char16_t* taskName, const char16_t* localName,
                                   int32_t localIndex, bool vertical)
    : GxTaskUISixImageIs(parent, taskName, localName, localIndex), m_Vertical(vertical)
{
    // The range tops out at 100 with m_Min at its default. The drag start matches the value, so a
    // move that comes before any press measures from the current value.
    m_Max = 100.0;
    m_DragStartValue = m_Value;
}

GxTaskUIHSliderIs::GxTaskUIHSliderIs(GxTaskBase* parent, const char16_t* taskName, const char16_t* localName,
                                     int32_t localIndex)
    : GxTaskUISliderIs(parent, taskName, localName, localIndex, false)
{
    SetTaskType(GxUIModuleType::HSliderIs);
}

GxTaskUIVSliderIs::GxTaskUIVSliderIs(GxTaskBase* parent, const char16_t* taskName, const char16_t* localName,
                                     int32_t localIndex)
    : GxTaskUISliderIs(parent, taskName, localName, localIndex, true)
{
    SetTaskType(GxUIModuleType::VSliderIs);
}

// A track of no length maps like an empty range, so no division by zero reaches the value.
double GxTaskUISliderIs::ValueToPos(double value) const
{
    const double w = TrackLength();
    // An empty range or a track of no length puts the knob at 0. On a 200-pixel track with range
    // 0..100, value 25 gives 50; a NaN result also gives 0.
    if (m_Min == m_Max || w <= 0.0) return 0.0;
    const double p = (value - m_Min) / (m_Max - m_Min) * w;
    if (p < 0.0) return 0.0;
    if (p > w) return w;
    return std::isnan(p) ? 0.0 : p;
}

double GxTaskUISliderIs::PosToValue(double pos) const
{
    const double w = TrackLength();
    // Inverse of ValueToPos: position 50 on a 200-pixel track with range 0..100 gives 25, and
    // positions past either end give the matching limit.
    if (m_Min == m_Max || w <= 0.0) return m_Min;
    if (pos < 0.0) return m_Min;
    if (pos > w) return m_Max;
    return pos / w * (m_Max - m_Min) + m_Min;
}

double GxTaskUISliderIs::PixelsToValueDelta(double pixels) const
{
    const double w = TrackLength();
    if (m_Min == m_Max || w <= 0.0) return 0.0;
    // On a 200-pixel track with range 0..100 each pixel is worth 0.5, so 40 pixels add 20.
    return pixels / (w / (m_Max - m_Min));
}

double GxTaskUISliderIs::PlayerValue(double value) const
{
    const double v = Clamp(value);
    // Rounding can cross a limit that is not whole: in range 0..2.5, the value 2.5 rounds to 3,
    // and the second clamp brings it back to 2.5.
    return m_WholeValues ? Clamp(std::round(v)) : v;
}

double GxTaskUISliderIs::Clamp(double value) const
{
    // A NaN value falls to the minimum.
    if (std::isnan(value) || value < m_Min) return m_Min;
    if (value > m_Max) return m_Max;
    return value;
}

void GxTaskUISliderIs::SetKnobTarget(float pos)
{
    // The knob moves on one axis only; the other coordinate is kept at 0.
    if (m_Vertical) {
        m_KnobPos.x = 0.0f;
        m_KnobPos.y = pos;
    } else {
        m_KnobPos.x = pos;
        m_KnobPos.y = 0.0f;
    }
}

void GxTaskUISliderIs::SetValue(double value)
{
    m_Value = Clamp(value);
    SetKnobTarget(static_cast<float>(ValueToPos(m_Value)));
    // Setting a value moves the drawn knob at once, with no glide.
    m_KnobDrawPos = m_KnobPos;
}

void GxTaskUISliderIs::SetMax(double value)
{
    m_Max = value;
    // The old value is first brought inside the new range, and SetValue then places the knob for
    // it; the same applies in SetMin.
    if (m_Value < m_Min)
        m_Value = m_Min;
    else if (m_Value > value)
        m_Value = value;
    SetValue(m_Value);
}

void GxTaskUISliderIs::SetMin(double value)
{
    m_Min = value;
    if (m_Value < value)
        m_Value = value;
    else if (m_Value > m_Max)
        m_Value = m_Max;
    SetValue(m_Value);
}

bool GxTaskUISliderIs::IsHit(const GxVector3& origin, float x, float y) const
{
    // The client rectangle grows by half a knob at both ends of the track only, so a knob at
    // either limit can still be grabbed. For a horizontal slider with client left 10, width 200
    // and a half knob of 8, x runs from origin+2 to origin+218.
    const float k = static_cast<float>(HalfKnob());
    float l = origin.x + static_cast<float>(m_ClientLeft);
    float t = origin.y + static_cast<float>(m_ClientTop);
    float r = l + static_cast<float>(m_ClientWidth);
    float b = t + static_cast<float>(m_ClientHeight);
    if (m_Vertical) {
        t -= k;
        b += k;
    } else {
        l -= k;
        r += k;
    }
    return l <= x && x < r && t <= y && y < b;
}

bool GxTaskUISliderIs::IsHitKnob(const GxVector3& origin, float x, float y) const
{
    if (!IsHit(origin, x, y)) return false;
    const float k = static_cast<float>(HalfKnob());
    // The knob's centre on the track axis is the origin plus the track start plus the knob offset;
    // a hit must lie within half a knob of it.
    const float c = Along(origin.x, origin.y) + static_cast<float>(TrackStart()) + GetKnobPos();
    const float p = Along(x, y);
    return c - k <= p && p <= c + k;
}

void GxTaskUISliderIs::ResetEventState()
{
    // Ends any drag, stops a glide and snaps the drawn knob to its target, so a reset leaves no
    // motion behind.
    GxTaskUIBase::ResetEventState();
    ResetDragState();
    m_SlideCount = 0;
    m_DragStartValue = m_Value;
    m_KnobDrawPos = m_KnobPos;
}

bool GxTaskUISliderIs::LoadImages()
{
    // The suffixes must follow the order of the image indices used by m_pImages.
    static const char16_t* const kSuffixes[kImageCount] = {u"_off.png", u"_on.png",   u"_over.png",
                                                           u"_na.png",  u"_back.png", u"_backna.png"};
    const char16_t* setMissing = m_Vertical ? u"GxTaskUIVSliderIs/ImageSet wasn't Loaded:%s [%s]\n"
                                            : u"GxTaskUIHSliderIs/ImageSet wasn't Loaded:%s [%s]\n";
    const char16_t* imageMissing = m_Vertical ? u"GxTaskUIVSliderIs/Image not found:%s [%s]\n"
                                              : u"GxTaskUIHSliderIs/Image not found:%s [%s]\n";
    if (!FindImages(setMissing, kSuffixes)) return false;
    // Only the normal knob image is required; each other slot either may stay empty or takes the
    // fallback set below.
    if (!m_pImages[Normal]) {
        LogImageMissing(imageMissing, kSuffixes[Normal]);
        return false;
    }
    // A missing pressed image takes the hover image, which may itself be null; a missing disabled
    // knob takes the normal knob, and a missing disabled track takes the track.
    if (!m_pImages[Pressed]) m_pImages[Pressed] = m_pImages[Hovered];
    if (!m_pImages[Disabled]) m_pImages[Disabled] = m_pImages[Normal];
    if (!m_pImages[BackDisabled]) m_pImages[BackDisabled] = m_pImages[Back];

    // The slider's size comes from the track's first pattern where none is set.
    if (m_pImages[Back] && !m_pImages[Back]->m_PatternArray.empty()) {
        const GxNcCrammedPattern& first = m_pImages[Back]->m_PatternArray.front();
        if (m_Width == 0) m_Width = first.m_Width;
        if (m_Height == 0) m_Height = first.m_Height;
    }
    ApplyClientDefaults();
    const bool knobPattern = !m_pImages[Normal]->m_PatternArray.empty();
    // The knob size comes from the normal knob's first pattern and stays 0 when it has none; hit
    // tests and drawing use this size.
    m_KnobWidth = knobPattern ? m_pImages[Normal]->m_PatternArray.front().m_Width : 0;
    m_KnobHeight = knobPattern ? m_pImages[Normal]->m_PatternArray.front().m_Height : 0;
    // The knob is placed again now that the client rectangle is set, because the knob position
    // depends on it.
    SetKnobTarget(static_cast<float>(ValueToPos(m_Value)));
    m_KnobDrawPos = m_KnobPos;
    return true;
}

void GxTaskUISliderIs::ReportValueChange(float x, float y)
{
    // The event state is recorded even when the report flag is off, and the linked widget follows
    // either way.
    m_EventState = GxUIEventType::ValueChange;
    if (IsEventReportFlag(GxUIEventType::ValueChange)) PostPointerEvent(GxUIEventType::ValueChange, x, y);
    if (m_LinkedWidget) m_LinkedWidget->SetValue(m_Value);
}

int GxTaskUISliderIs::OnMouseMove(const GxMousePoint& pt, uint32_t keyState)
{
    (void)keyState;
    if (!IsUIInputEnabled()) return 0;
    const GxVector3 origin = GetAbsolutePos();
    if (!m_Dragging) {
        // Hover is entered only once, while the hover count is 0.
        if (m_HoverCount == 0 && IsHit(origin, pt.x, pt.y)) {
            m_HoverCount = 1;
            m_EventState = GxUIEventType::MouseOver;
            if (IsEventReportFlag(GxUIEventType::MouseOver)) PostPointerEvent(GxUIEventType::MouseOver, pt.x, pt.y);
        }
    } else {
        // Every move of a drag reports, also while the pointer is past an end and the value
        // stays at the limit.
        const float grab = m_Vertical ? m_DragPos1[1] : m_DragPos1[0];
        // The distance is measured from the press point, not from the last move. A press at x 100
        // with a move to x 140, on a 200-pixel track with range 0..100, gives the start value plus
        // 20, then clamped and rounded as set.
        m_Value = PlayerValue(m_DragStartValue + PixelsToValueDelta(static_cast<double>(Along(pt.x, pt.y) - grab)));
        SetKnobTarget(static_cast<float>(ValueToPos(m_Value)));
        m_KnobDrawPos = m_KnobPos;
        ReportValueChange(pt.x, pt.y);
    }
    // The move is consumed only when blocking is on and the pointer is over the slider.
    return m_EventBlockFlag && IsHit(origin, pt.x, pt.y) ? 1 : 0;
}

int GxTaskUISliderIs::OnMouseLeftDown(const GxMousePoint& pt, uint32_t keyState, bool doubleClick)
{
    (void)keyState; (void)doubleClick;
    if (!IsUIInputEnabled()) return 0;
    const GxVector3 origin = GetAbsolutePos();
    // A press outside the hit area starts no drag.
    if (!IsHit(origin, pt.x, pt.y)) return 0;
    const bool onKnob = IsHitKnob(origin, pt.x, pt.y);
    if (!onKnob) {
        // The knob centre goes under the pointer; the drawn knob slides there in the updates.
        const double pos = static_cast<double>(Along(pt.x - origin.x, pt.y - origin.y)) - TrackStart();
        m_Value = PlayerValue(PosToValue(pos));
        // A whole value's knob goes where setting that value puts it.
        const auto target = static_cast<float>(ValueToPos(m_Value));
        SetKnobTarget(m_WholeValues ? target : std::trunc(target));
        // Starts the glide that Update runs down toward the new target.
        m_SlideCount = kSlideUpdates;
    }
    m_Dragging = true;
    m_DragPos0[0] = m_DragPos1[0] = pt.x;
    m_DragPos0[1] = m_DragPos1[1] = pt.y;
    // The drag measures from the value after any jump, so a drag that follows a press on the track
    // continues from where the knob went.
    m_DragStartValue = m_Value;
    // A press on the knob itself changes nothing and reports nothing; only a jump along the track
    // reports.
    if (!onKnob) ReportValueChange(pt.x, pt.y);
    return m_EventBlockFlag ? 1 : 0;
}

int GxTaskUISliderIs::OnMouseLeftUp(const GxMousePoint& pt, uint32_t keyState)
{
    (void)pt; (void)keyState;
    // A release anywhere ends the drag and never consumes the event.
    m_Dragging = false;
    return 0;
}

int GxTaskUISliderIs::Update(int32_t step, int64_t elapsed)
{
    (void)step;
    const int32_t ms = ElapsedToMilliseconds(elapsed);
    UpdateAction(ms);
    UpdateHoverEnd(true);
    if (m_SlideCount != 0) {
        // t falls by 0.01 each update as the count runs down. Each step interpolates from the
        // current drawn position toward the target, and the last step snaps to the target.
        const float t = static_cast<float>(m_SlideCount) / 100.0f;
        m_KnobDrawPos = GxVector3(GxInterpolatePowerEase(t, kSlideCurve, m_KnobPos.x, m_KnobDrawPos.x),
                                  GxInterpolatePowerEase(t, kSlideCurve, m_KnobPos.y, m_KnobDrawPos.y),
                                  GxInterpolatePowerEase(t, kSlideCurve, m_KnobPos.z, m_KnobDrawPos.z), 0.0f);
        --m_SlideCount;
        if (m_SlideCount == 0) m_KnobDrawPos = m_KnobPos;
    }
    // A drag shows the pressed knob even when the pointer has left the slider.
    m_ImageIndex = m_Dragging ? Pressed : (m_HoverCount != 0 ? Hovered : Normal);
    UpdateTipHelp(ms);
    // The event state keeps the last pointer event's code.
    return 0;
}

int GxTaskUISliderIs::Draw(int32_t param, int32_t layer)
{
    (void)param; (void)layer;
    if (!IsUIVisible()) return 0;
    const GxActorVisualParam& v = m_Visual;
    const GxVector3 origin = GetAbsolutePos();
    const GxVector3 rotation = GxDegreesToRadians(v.m_Rot);
    GxMatrix back;
    back.SetWorld(v.m_Scale, origin, rotation, v.m_CenterPos);

    // The knob turns and scales about its own top-left corner.
    float kx, ky;
    if (m_Vertical) {
        // The knob is centred across the track and offset along it by half its size. For a
        // vertical slider with client top 10, drawn position 50 and knob height 16, it starts at
        // 52, cut to a whole pixel.
        kx = static_cast<float>(m_ClientLeft + m_ClientWidth / 2 - m_KnobWidth / 2);
        ky = std::trunc(static_cast<float>(m_ClientTop) + m_KnobDrawPos.y - static_cast<float>(m_KnobHeight / 2));
    } else {
        kx = std::trunc(static_cast<float>(m_ClientLeft) + m_KnobDrawPos.x - static_cast<float>(m_KnobWidth / 2));
        ky = static_cast<float>(m_ClientTop + m_ClientHeight / 2 - m_KnobHeight / 2);
    }
    GxMatrix knobMatrix;
    knobMatrix.SetWorld(v.m_Scale, GxVector3(origin.x + kx, origin.y + ky, origin.z + m_KnobDrawPos.z), rotation,
                        GxVector3());

    GxGraphics::BeginScene();
    GxGraphics::SetDefaultRenderState();
    GxGraphics::SetTextureFilter(kPointFilter);
    const GxNcOriginImage* knob;
    const GxNcOriginImage* track;
    // An empty or inverted range also draws the disabled images.
    if (IsEnabled() && m_Min < m_Max) {
        const bool valid = m_ImageIndex >= 0 && m_ImageIndex < kImageCount;
        // An image index outside the six slots, or one whose slot is empty, falls back to the
        // normal knob.
        knob = valid && m_pImages[m_ImageIndex] ? m_pImages[m_ImageIndex] : m_pImages[Normal];
        track = m_pImages[Back];
    } else {
        knob = m_pImages[Disabled];
        track = m_pImages[BackDisabled];
    }
    const GxFColor diffuse(v.m_Color0.r, v.m_Color0.g, v.m_Color0.b,
                           v.m_Color0.a * static_cast<float>(v.m_Alpha) / 255.0f);
    // The track is drawn before the knob so the knob lies on top; both use the same pattern index.
    if (track) GxDrawCrammedPattern(track, m_PatternIndex, back, diffuse, v.m_Color1, v.m_BlendMode);
    if (knob) GxDrawCrammedPattern(knob, m_PatternIndex, knobMatrix, diffuse, v.m_Color1, v.m_BlendMode);
    GxGraphics::EndScene();
    return 0;
}

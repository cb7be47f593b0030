/*
 * Implements push, toggle and radio buttons that each show one picture per state, taken from a
 * crammed image set in the pool. ApplyModule or LoadImageSet records the set path and the base
 * name. LoadImages then resolves the slots through FindImages and fills empty ones with fallbacks;
 * the slots only point into the pooled set, so ReleaseImages just nulls them. Each frame, Update
 * picks m_ImageIndex from the pointer state and the press countdown, and Draw hands the chosen
 * picture to DrawPicture; the toggle kinds recompute the index from their value in Draw instead.
 * After ReadContent the slots are empty until LoadImages runs again.
 */
#include "ui/GxTaskUIButton.h"


#include "ui/DBUIModuleData.h"
#include "core/GxContentReader.h"
#include "core/GxContentWriter.h"
#include "core/GxLog.h"
#include "graphics/GxGraphics.h"
#include "layer/GxNcFactory.h"
#include "layer/GxNcImageSet.h"

namespace {

// Point sampling: widget pictures are drawn pixel for pixel.
constexpr uint32_t kPointFilter = 1;

// Indexed by ImageSlot, so the order must match the enum: suffix i is looked up into m_Images[i].
// The push button reads only the first four.
constexpr const char16_t* kSuffixes[GxTaskUIButtonIs::kImageSlotCount] = {
    u"_off.png", u"_on.png", u"_over.png", u"_na.png", u"_onover.png", u"_onna.png",
};

}  // namespace

// ---- GxTaskUIButtonIs ----

GxTaskUIButtonIs::GxTaskUIButtonIs(GxTaskBase* parent, const char16_t* taskName, const char16_t* localName,
                                   int32_t localIndex)
    : GxTaskUIBase(parent, taskName, localName, localIndex)
{
    // Derived constructors call SetTaskType again after this one, so the last call in the chain
    // decides the type, while the Button kind flag added here stays for all three classes.
    SetTaskType(GxUIModuleType::ButtonIs);
    AddKindFlags(GxTaskKind::Button);
}

// Only clears the slot pointers; nothing is freed here.
GxTaskUIButtonIs::~GxTaskUIButtonIs() { GxTaskUIButtonIs::ReleaseImages(); }

void GxTaskUIButtonIs::ApplyModule(const DBUIModuleData& module)
{
    GxTaskUIBase::ApplyModule(module);
    // The image name is kept without a suffix because FindImages appends one per slot.
    m_ImageSetName = GxUIImageSetFolder() + module.ImageSetName + u".gis";
    m_ImageName = module.ImageName;
}

bool GxTaskUIButtonIs::LoadImageSet(const std::u16string& path)
{
    // Always reports success: the path is only split here, and whether the set and the pictures
    // exist shows only in LoadImages.
    GxUISplitImageSetPath(path, m_ImageSetName, m_ImageName);
    return true;
}

bool GxTaskUIButtonIs::FindImages(int32_t slotCount, const char16_t* setMissingFormat,
                                  const char16_t* imageMissingFormat)
{
    // A set the pool dropped since the last load must leave no pointer behind.
    ReleaseImages();
    std::u16string debug;
    // The set is looked up by name on every load, so a set that reaches the pool after a failed
    // load is found on the next call.
    GxNcCrammedImageSet* set = GxNcImageSetPool::Find(m_ImageSetName);
    if (!set) {
        GetTaskDebugString(debug);
        GxPrintErrorLog(setMissingFormat, m_ImageSetName, debug);
        return false;
    }
    // Slots at or above slotCount stay null from ReleaseImages, and a suffix the set lacks just
    // leaves its slot null for the caller's fallbacks.
    for (int32_t i = 0; i < slotCount; ++i) m_Images[i] = set->FindOriginImage(m_ImageName + kSuffixes[i]);
    // Only the off picture is required, because PictureToDraw falls back to it when the chosen
    // slot is empty.
    if (!m_Images[kImageOff]) {
        // Clears the pictures already found, so a failed load leaves no partial set behind.
        ReleaseImages();
        GetTaskDebugString(debug);
        GxPrintErrorLog(imageMissingFormat, m_ImageName + kSuffixes[kImageOff], debug);
        return false;
    }
    return true;
}

void GxTaskUIButtonIs::ApplySizeDefaults()
{
    const GxNcOriginImage* off = m_Images[kImageOff];
    if (off && !off->m_PatternArray.empty()) {
        const GxNcCrammedPattern& first = off->m_PatternArray.front();
        // Only zero counts as unset. Example: an off picture whose first pattern is 120 x 40, with
        // m_ClientLeft 8, m_ClientTop 6 and every size unset, gives a 120 x 40 button with a 104 x
        // 28 client rectangle.
        if (m_Width == 0) m_Width = first.m_Width;
        if (m_Height == 0) m_Height = first.m_Height;
    }
    // Runs even when there is no off pattern, using whatever m_Width and m_Height hold by then.
    if (m_ClientWidth == 0) m_ClientWidth = m_Width - 2 * m_ClientLeft;
    if (m_ClientHeight == 0) m_ClientHeight = m_Height - 2 * m_ClientTop;
}

bool GxTaskUIButtonIs::LoadImages()
{
    // Only four slots: the push button never looks up the on-over or on-not-available pictures, so
    // those stay null.
    if (!FindImages(4, u"GxTaskUIButtonIs/ImageSet wasn't Loaded:%s [%s]\n",
                    u"GxTaskUIButtonIs/Image not found:%s [%s]\n"))
        return false;
    // If both the on and the over pictures are missing, the on slot stays null and PictureToDraw
    // shows off while pressed.
    if (!m_Images[kImageOn]) m_Images[kImageOn] = m_Images[kImageOver];
    if (!m_Images[kImageNotAvailable]) m_Images[kImageNotAvailable] = m_Images[kImageOff];
    ApplySizeDefaults();
    return true;
}

void GxTaskUIButtonIs::ReleaseImages()
{
    for (GxNcOriginImage*& image : m_Images) image = nullptr;
}

const GxNcOriginImage* GxTaskUIButtonIs::GetImage(int32_t slot) const
{
    // Guards m_ImageIndex, which ReadContent may restore to any value.
    return slot >= 0 && slot < kImageSlotCount ? m_Images[slot] : nullptr;
}

void GxTaskUIButtonIs::ResetEventState()
{
    GxTaskUIBase::ResetEventState();
    // Returns to the off picture and cancels a pending press display.
    m_ImageIndex = 0;
    m_PressCount = 0;
}

int GxTaskUIButtonIs::OnMouseMove(const GxMousePoint& pt, uint32_t keyState)
{
    (void)keyState;
    return StandardMouseMove(pt);
}

int GxTaskUIButtonIs::OnMouseLeftDown(const GxMousePoint& pt, uint32_t keyState, bool doubleClick)
{
    (void)keyState; (void)doubleClick;
    return StandardLeftDown(pt);
}

void GxTaskUIButtonIs::OnStandardPress(const GxMousePoint& pt)
{
    (void)pt;
    // Set rather than added, so a second press restarts the countdown instead of extending it.
    m_PressCount = kPressUpdates;
}

int GxTaskUIButtonIs::Update(int32_t step, int64_t elapsed)
{
    (void)step;
    const int32_t ms = ElapsedToMilliseconds(elapsed);
    UpdateAction(ms);
    UpdateHoverEnd(false);
    // Priority: a left-down seen in this update or a running press countdown shows on, then hover
    // shows over, otherwise off. A click that is released at once therefore keeps showing on until
    // the countdown runs out.
    if (m_EventState == GxUIEventType::LeftDown || m_PressCount > 0) m_ImageIndex = kImageOn;
    else if (m_HoverCount != 0) m_ImageIndex = kImageOver;
    else m_ImageIndex = kImageOff;
    // The event state is consumed here, so a left-down drives the picture for one update only.
    m_EventState = 0;
    UpdateTipHelp(ms);
    // Decremented after the picture is chosen, so the update right after the press still sees the
    // full count.
    if (m_PressCount > 0) --m_PressCount;
    return 0;
}

const GxNcOriginImage* GxTaskUIButtonIs::PictureToDraw() const
{
    // A disabled button ignores m_ImageIndex; after a successful load the not-available slot is
    // never null, because it falls back to off.
    if (!m_Enabled) return m_Images[kImageNotAvailable];
    const GxNcOriginImage* image = GetImage(m_ImageIndex);
    // An index outside the slots or a slot left null draws the off picture.
    return image ? image : m_Images[kImageOff];
}

void GxTaskUIButtonIs::DrawPicture(float alpha)
{
    const GxNcOriginImage* image = PictureToDraw();
    if (!image) return;
    const GxActorVisualParam& v = m_Visual;
    GxMatrix world;
    // Rotation is stored in degrees; scale, absolute position, rotation and centre form one world
    // matrix.
    world.SetWorld(v.m_Scale, GetAbsolutePos(), GxDegreesToRadians(v.m_Rot), v.m_CenterPos);
    // Example: colour 0 alpha 1.0, alpha 0.5 and m_Alpha 128 give a final alpha of about 0.25.
    const GxFColor diffuse(v.m_Color0.r, v.m_Color0.g, v.m_Color0.b,
                           v.m_Color0.a * alpha * static_cast<float>(v.m_Alpha) / 255.0f);
    // Each draw opens its own scene and resets the render state first, so state left by other
    // tasks does not carry over into the button.
    GxGraphics::BeginScene();
    GxGraphics::SetDefaultRenderState();
    GxGraphics::SetTextureFilter(kPointFilter);
    GxDrawCrammedPattern(image, m_PatternIndex, world, diffuse, v.m_Color1, v.m_BlendMode);
    GxGraphics::EndScene();
}

int GxTaskUIButtonIs::Draw(int32_t param, int32_t layer)
{
    (void)param; (void)layer;
    // An invisible button draws nothing and still returns 0.
    if (!IsUIVisible()) return 0;
    // m_ImageAlpha scales on top of the actor alpha, so the picture can fade without any change to
    // m_Visual.
    DrawPicture(static_cast<float>(m_ImageAlpha) / 255.0f);
    return 0;
}

bool GxTaskUIButtonIs::WriteContent(GxContentWriterBase& w)
{
    // The base's return value is not checked; the writer's error count after all keys decides the
    // result.
    GxTaskUIBase::WriteContent(w);
    w.WriteGxStringStdW("m_ImageName", m_ImageName);
    w.WriteGxStringStdW("m_ImageSetName", m_ImageSetName);
    w.WriteGxS32("m_ImageIndex", m_ImageIndex);
    w.WriteGxS32("m_PatternIndex", m_PatternIndex);
    return w.GetErrorCount() == 0;
}

bool GxTaskUIButtonIs::ReadContent(GxContentReaderBase& r)
{
    GxTaskUIBase::ReadContent(r);
    r.ReadGxStringStdW("m_ImageName", m_ImageName);
    r.ReadGxStringStdW("m_ImageSetName", m_ImageSetName);
    r.ReadGxS32("m_ImageIndex", m_ImageIndex);
    r.ReadGxS32("m_PatternIndex", m_PatternIndex);
    ReleaseImages();
    ResetEventState();
    return r.GetErrorCount() == 0;
}

// ---- GxTaskUIToggleButtonIs ----

GxTaskUIToggleButtonIs::GxTaskUIToggleButtonIs(GxTaskBase* parent, const char16_t* taskName,
                                               const char16_t* localName, int32_t localIndex)
    : GxTaskUIButtonIs(parent, taskName, localName, localIndex)
{
    // Replaces the type set by the push-button constructor; the Button kind flag added there
    // stays.
    SetTaskType(GxUIModuleType::ToggleButtonIs);
}

GxTaskUIToggleButtonIs::~GxTaskUIToggleButtonIs() = default;

bool GxTaskUIToggleButtonIs::LoadImages()
{
    // All six slots are looked up, since the on-over and on-not-available pictures show while the
    // value is on.
    if (!FindImages(kImageSlotCount, u"GxTaskUIToggleButtonIs/ImageSet wasn't Loaded:%s [%s]\n",
                    u"GxTaskUIToggleButtonIs/Image not found:%s [%s]\n"))
        return false;
    if (!m_Images[kImageOn]) {
        // Without an on picture the over picture marks "on", so hovering while off must not
        // look the same.
        m_Images[kImageOn] = m_Images[kImageOver];
        m_Images[kImageOver] = m_Images[kImageOff];
    }
    if (!m_Images[kImageNotAvailable]) m_Images[kImageNotAvailable] = m_Images[kImageOff];
    // These two run after on and not-available have been filled, so on-over can end at the over
    // picture through on, and on-not-available can end at off.
    if (!m_Images[kImageOnOver]) m_Images[kImageOnOver] = m_Images[kImageOn];
    if (!m_Images[kImageOnNotAvailable]) m_Images[kImageOnNotAvailable] = m_Images[kImageNotAvailable];
    ApplySizeDefaults();
    return true;
}

void GxTaskUIToggleButtonIs::OnStandardPress(const GxMousePoint& pt)
{
    (void)pt;
    // With the flag cleared, the value is left for the screen to change.
    if (m_AutoToggleFlag) SetValueBool(!GetValueBool());
}

void GxTaskUIToggleButtonIs::UpdateToggleImageIndex()
{
    const bool on = GetValueBool();
    const bool hover = m_HoverCount != 0;
    // Example: on and hovered gives on-over; off and hovered gives over, which after the
    // missing-on fallback is the off picture.
    if (on) m_ImageIndex = hover ? kImageOnOver : kImageOn;
    else m_ImageIndex = hover ? kImageOver : kImageOff;
}

const GxNcOriginImage* GxTaskUIToggleButtonIs::PictureToDraw() const
{
    // Chosen from the value rather than from m_ImageIndex, so a disabled toggle still shows which
    // state it holds.
    if (!m_Enabled) return GetValueBool() ? m_Images[kImageOnNotAvailable] : m_Images[kImageNotAvailable];
    return GxTaskUIButtonIs::PictureToDraw();
}

int GxTaskUIToggleButtonIs::Draw(int32_t param, int32_t layer)
{
    (void)param; (void)layer;
    if (!IsUIVisible()) return 0;
    // Recomputed on every draw from the current value, which replaces the index the inherited
    // Update wrote, so a value set from outside shows at once.
    UpdateToggleImageIndex();
    DrawPicture(static_cast<float>(m_ImageAlpha) / 255.0f);
    return 0;
}

bool GxTaskUIToggleButtonIs::WriteContent(GxContentWriterBase& w)
{
    GxTaskUIButtonIs::WriteContent(w);
    // Appended after the button's keys, so ReadContent must read them in the same order.
    w.WriteGxBool("m_AutoToggleFlag", m_AutoToggleFlag);
    return w.GetErrorCount() == 0;
}

bool GxTaskUIToggleButtonIs::ReadContent(GxContentReaderBase& r)
{
    // The base read has already released the pictures and reset the pointer state.
    GxTaskUIButtonIs::ReadContent(r);
    r.ReadGxBool("m_AutoToggleFlag", m_AutoToggleFlag);
    return r.GetErrorCount() == 0;
}

// ---- GxTaskUIRadioButtonIs ----

GxTaskUIRadioButtonIs::GxTaskUIRadioButtonIs(GxTaskBase* parent, const char16_t* taskName,
                                             const char16_t* localName, int32_t localIndex)
    : GxTaskUIToggleButtonIs(parent, taskName, localName, localIndex)
{
    SetTaskType(GxUIModuleType::RadioButtonIs);
}

GxTaskUIRadioButtonIs::~GxTaskUIRadioButtonIs() = default;

void GxTaskUIRadioButtonIs::Select()
{
    if (const GxTaskBase* parent = GetParent()) {
        for (GxTaskBase* t = parent->GetFirstChild(); t; t = t->GetNextSibling()) {
            // Both checks come before the cast, so only radio buttons among the siblings are
            // touched, and the cast to GxTaskUIBase reaches their group ID.
            if (t->GetTaskType() != GxUIModuleType::RadioButtonIs || !t->IsKindOf(GxTaskKind::UI)) continue;
            auto* radio = dynamic_cast<GxTaskUIBase*>(t);
            // This button matches its own group and is cleared here too; the SetValueBool(true)
            // after the loop turns it back on.
            if (radio && radio->GetGroupID() == GetGroupID()) radio->SetValueBool(false);
        }
    }
    SetValueBool(true);
}

void GxTaskUIRadioButtonIs::OnStandardPress(const GxMousePoint& pt)
{
    (void)pt;
    // Pressing an already selected radio button keeps it selected instead of turning it off.
    if (m_AutoToggleFlag) Select();
}

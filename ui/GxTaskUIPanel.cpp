/*
 * Implements three picture widgets: GxTaskUIPanelFx draws one texture taken from the
 * flexible-texture factory, GxTaskUIPanelIs draws one pattern of a source image looked up in the
 * image-set pool, and GxTaskUIAnimePanelIs steps that pattern index as updates pass. Each class
 * first records names, through ApplyModule or LoadImageSet. LoadImages then resolves those names
 * to a picture, sets the size and fills an unset client rectangle from it. Draw renders the result
 * inside a BeginScene/EndScene pair. Update and the pointer handlers hand straight to the base
 * class's standard helpers, so all three share its hover, press and tip behaviour.
 */
#include "ui/GxTaskUIPanel.h"


#include "ui/DBUIModuleData.h"
#include "core/GxContentReader.h"
#include "core/GxContentWriter.h"
#include "core/GxLog.h"
#include "graphics/GxGraphics.h"
#include "graphics/GxResourceFactory.h"
#include "graphics/GxTextureFlex.h"
#include "layer/GxNcFactory.h"
#include "layer/GxNcImageSet.h"
#include "ui/GxMessageLayout.h"

namespace {

// Point sampling: widget pictures are drawn pixel for pixel.
constexpr uint32_t kPointFilter = 1;

// The actor's colour 1 with alpha m_Alpha x its own alpha / 255.
uint32_t SpecularArgb(const GxActorVisualParam& v)
{
    // Only the alpha is scaled: colour 1 alpha 1.0 with an actor alpha of 128 packs an alpha of
    // 128/255 of full.
    const GxFColor& c = v.m_Color1;
    return GxPackColorArgb(c.r, c.g, c.b, c.a * static_cast<float>(v.m_Alpha) / 255.0f);
}

}  // namespace

// ---- GxTaskUIPanelFx ----

GxTaskUIPanelFx::GxTaskUIPanelFx(GxTaskBase* parent, const char16_t* taskName, const char16_t* localName,
                                 int32_t localIndex)
    : GxTaskUIBase(parent, taskName, localName, localIndex)
{
    SetTaskType(GxUIModuleType::PanelFx);
}

// In a destructor a virtual call would not reach a derived override anyway; the qualified call
// makes plain that this class's release runs.
GxTaskUIPanelFx::~GxTaskUIPanelFx() { GxTaskUIPanelFx::ReleaseImages(); }

void GxTaskUIPanelFx::ApplyModule(const DBUIModuleData& module)
{
    GxTaskUIBase::ApplyModule(module);
    // The set name and image name are joined with no separator, so any separator must already end
    // ImageSetName: "frame_" and "a" give "frame_a.png".
    m_ImageFile = module.ImageName.empty() ? std::u16string() : module.ImageSetName + module.ImageName + u".png";
}

bool GxTaskUIPanelFx::LoadImageSet(const std::u16string& path)
{
    // Nothing is loaded here; the picture is only fetched by the next LoadImages, so this always
    // succeeds.
    m_ImageFile = path;
    return true;
}

void GxTaskUIPanelFx::ApplyClientDefaults()
{
    // Stored sizes are outside data: the defaults saturate instead of overflowing.
    if (m_ClientWidth == 0) m_ClientWidth = GxMessageSaturate(int64_t{m_Width} - 2 * int64_t{m_ClientLeft});
    if (m_ClientHeight == 0) m_ClientHeight = GxMessageSaturate(int64_t{m_Height} - 2 * int64_t{m_ClientTop});
}

bool GxTaskUIPanelFx::LoadImages()
{
    bool loaded = false;
    if (!m_ImageFile.empty()) {
        GxTextureFlex* texture = GxGetTextureFlexFactory().GetTexture(m_ImageFile, GXFLEXKIND_FILE, 0, 0, GXFMT_UNKNOWN);
        ReleaseImages();
        m_pTexture = texture;
        loaded = texture != nullptr;
        // Unlike the image panels, the size is always replaced by the picture's own, even if one
        // was set before; a failed lookup leaves no texture and a 0 x 0 size.
        m_Width = loaded ? static_cast<int32_t>(texture->GetImageWidth()) : 0;
        m_Height = loaded ? static_cast<int32_t>(texture->GetImageHeight()) : 0;
    } else {
        ReleaseImages();
        m_Width = m_Height = 0;
    }
    // Runs on both paths, after the size is final, because the client defaults are derived from
    // it.
    ApplyClientDefaults();
    return loaded;
}

void GxTaskUIPanelFx::ReleaseImages()
{
    // The null check lets this run twice, from LoadImages and again from the destructor, without
    // giving a reference back twice.
    if (!m_pTexture) return;
    GxGetTextureFlexFactory().ReleaseTexture(m_pTexture);
    m_pTexture = nullptr;
}

int GxTaskUIPanelFx::Update(int32_t step, int64_t elapsed)
{
    (void)step;
    return StandardUpdate(elapsed);
}

int GxTaskUIPanelFx::OnMouseMove(const GxMousePoint& pt, uint32_t keyState)
{
    (void)keyState;
    return StandardMouseMove(pt);
}

int GxTaskUIPanelFx::OnMouseLeftDown(const GxMousePoint& pt, uint32_t keyState, bool doubleClick)
{
    (void)keyState; (void)doubleClick;
    return StandardLeftDown(pt);
}

int GxTaskUIPanelFx::Draw(int32_t param, int32_t layer)
{
    (void)param; (void)layer;
    // Without a texture, or while hidden, nothing is drawn and the result is still 0.
    if (!m_pTexture || !IsUIVisible()) return 0;
    const GxActorVisualParam& v = m_Visual;
    const GxVector3 pos = GetAbsolutePos();
    // The drawing takes its pivot as a fraction of the drawn size.
    const float w = static_cast<float>(m_pTexture->GetImageWidth());
    const float h = static_cast<float>(m_pTexture->GetImageHeight());
    // A centre of (32, 16) on a 64 x 32 picture gives a pivot of (0.5, 0.5); a zero size gives a
    // pivot of 0 instead of a division by zero.
    const GxVector2 pivot(w != 0.0f ? v.m_CenterPos.x / w : 0.0f, h != 0.0f ? v.m_CenterPos.y / h : 0.0f);
    GxGraphics::BeginScene();
    GxGraphics::SetDefaultRenderState();
    GxGraphics::SetTextureFilter(kPointFilter);
    // The diffuse colour is colour 0 with the panel's image alpha, and the specular is colour 1
    // with the actor alpha from SpecularArgb.
    GxGraphics::DrawTextureFlex(m_pTexture, pos.x, pos.y, GxVector2(v.m_Scale.x, v.m_Scale.y),
                                GxDegreesToRadians(v.m_Rot), pivot, v.GetColor0Argb(m_ImageAlpha), SpecularArgb(v),
                                v.m_BlendMode);
    GxGraphics::EndScene();
    return 0;
}

// ---- GxTaskUIPanelIs ----

GxTaskUIPanelIs::GxTaskUIPanelIs(GxTaskBase* parent, const char16_t* taskName, const char16_t* localName,
                                 int32_t localIndex)
    : GxTaskUIBase(parent, taskName, localName, localIndex)
{
    SetTaskType(GxUIModuleType::PanelIs);
}

GxTaskUIPanelIs::~GxTaskUIPanelIs() = default;

void GxTaskUIPanelIs::ApplyModule(const DBUIModuleData& module)
{
    GxTaskUIBase::ApplyModule(module);
    // The set is named by the UI folder plus ".gis", and the image by its bare name, because
    // ".png" is added at lookup.
    m_ImageSetName = GxUIImageSetFolder() + module.ImageSetName + u".gis";
    m_ImageName = module.ImageName;
}

bool GxTaskUIPanelIs::LoadImageSet(const std::u16string& path)
{
    GxUISplitImageSetPath(path, m_ImageSetName, m_ImageName);
    return true;
}

void GxTaskUIPanelIs::ApplyClientDefaults()
{
    // Stored sizes are outside data: the defaults saturate instead of overflowing.
    if (m_ClientWidth == 0) m_ClientWidth = GxMessageSaturate(int64_t{m_Width} - 2 * int64_t{m_ClientLeft});
    if (m_ClientHeight == 0) m_ClientHeight = GxMessageSaturate(int64_t{m_Height} - 2 * int64_t{m_ClientTop});
}

bool GxTaskUIPanelIs::FindOriginImage(const char16_t* setMissingFormat, const char16_t* imageMissingFormat)
{
    std::u16string debug;
    // A set the pool dropped since the last load must leave no pointer behind.
    m_pOriginImage = nullptr;
    // Find only looks in the pool; a set that was not loaded elsewhere is reported and the panel
    // stays empty.
    GxNcCrammedImageSet* set = GxNcImageSetPool::Find(m_ImageSetName);
    if (!set) {
        GetTaskDebugString(debug);
        GxPrintErrorLog(setMissingFormat, m_ImageSetName, debug);
        return false;
    }
    m_pOriginImage = set->FindOriginImage(m_ImageName + u".png");
    if (!m_pOriginImage) {
        GetTaskDebugString(debug);
        GxPrintErrorLog(imageMissingFormat, m_ImageName, debug);
        return false;
    }
    // A set whose image has no patterns leaves the size as it was; a size set before is never
    // overwritten.
    if (!m_pOriginImage->m_PatternArray.empty()) {
        const GxNcCrammedPattern& first = m_pOriginImage->m_PatternArray.front();
        if (m_Width == 0) m_Width = first.m_Width;
        if (m_Height == 0) m_Height = first.m_Height;
    }
    ApplyClientDefaults();
    return true;
}

bool GxTaskUIPanelIs::LoadImages()
{
    // With no image name there is nothing to look up: the panel keeps no image, has a 0 x 0 size
    // and still counts as loaded.
    if (m_ImageName.empty()) {
        m_pOriginImage = nullptr;
        m_Width = m_Height = 0;
        ApplyClientDefaults();
        return true;
    }
    return FindOriginImage(u"GxTaskUIPanelIs/ImageSet wasn't Loaded:%s [%s]\n",
                           u"GxTaskUIPanelIs/Image not found:%s [%s]\n");
}

// Only the pointer is dropped; the pool keeps the image alive.
void GxTaskUIPanelIs::ReleaseImages() { m_pOriginImage = nullptr; }

int32_t GxTaskUIPanelIs::GetPatternCount() const { return m_pOriginImage ? m_pOriginImage->GetPatternCount() : 0; }

int GxTaskUIPanelIs::Update(int32_t step, int64_t elapsed)
{
    (void)step;
    return StandardUpdate(elapsed);
}

int GxTaskUIPanelIs::OnMouseMove(const GxMousePoint& pt, uint32_t keyState)
{
    (void)keyState;
    return StandardMouseMove(pt);
}

int GxTaskUIPanelIs::OnMouseLeftDown(const GxMousePoint& pt, uint32_t keyState, bool doubleClick)
{
    (void)keyState; (void)doubleClick;
    return StandardLeftDown(pt);
}

int GxTaskUIPanelIs::Draw(int32_t param, int32_t layer)
{
    (void)param; (void)layer;
    if (!IsUIVisible() || !m_pOriginImage) return 0;
    const GxActorVisualParam& v = m_Visual;
    GxMatrix world;
    // The whole pattern turns and scales about m_CenterPos in panel pixels, rather than about a
    // fraction of its size as the texture panel does.
    world.SetWorld(v.m_Scale, GetAbsolutePos(), GxDegreesToRadians(v.m_Rot), v.m_CenterPos);
    // The image panels take the actor's alpha only, never m_ImageAlpha.
    const GxFColor diffuse(v.m_Color0.r, v.m_Color0.g, v.m_Color0.b,
                           v.m_Color0.a * static_cast<float>(v.m_Alpha) / 255.0f);
    GxGraphics::BeginScene();
    GxGraphics::SetDefaultRenderState();
    GxGraphics::SetTextureFilter(kPointFilter);
    GxDrawCrammedPattern(m_pOriginImage, m_PatternIndex, world, diffuse, v.m_Color1, v.m_BlendMode);
    GxGraphics::EndScene();
    return 0;
}

bool GxTaskUIPanelIs::WriteContent(GxContentWriterBase& w)
{
    // The fields are written in the same order ReadContent reads them; success is judged by the
    // writer's error count, which includes the base fields.
    GxTaskUIBase::WriteContent(w);
    w.WriteGxStringStdW("m_ImageName", m_ImageName);
    w.WriteGxStringStdW("m_ImageSetName", m_ImageSetName);
    w.WriteGxS32("m_PatternIndex", m_PatternIndex);
    return w.GetErrorCount() == 0;
}

bool GxTaskUIPanelIs::ReadContent(GxContentReaderBase& r)
{
    GxTaskUIBase::ReadContent(r);
    r.ReadGxStringStdW("m_ImageName", m_ImageName);
    r.ReadGxStringStdW("m_ImageSetName", m_ImageSetName);
    r.ReadGxS32("m_PatternIndex", m_PatternIndex);
    // The image names may have changed, so the old pointer is dropped and LoadImages must run
    // again before the panel draws.
    ReleaseImages();
    ResetEventState();
    return r.GetErrorCount() == 0;
}

// ---- GxTaskUIAnimePanelIs ----

GxTaskUIAnimePanelIs::GxTaskUIAnimePanelIs(GxTaskBase* parent, const char16_t* taskName, const char16_t* localName,
                                           int32_t localIndex)
    : GxTaskUIPanelIs(parent, taskName, localName, localIndex)
{
    SetTaskType(GxUIModuleType::AnimePanelIs);
    // This panel never consumes the pointer; other widgets under it still receive the events.
    m_EventBlockFlag = false;
}

GxTaskUIAnimePanelIs::~GxTaskUIAnimePanelIs() = default;

bool GxTaskUIAnimePanelIs::LoadImages()
{
    // This uses no empty-name shortcut, so an empty name is searched for as "<empty>.png" and
    // logged when it is missing.
    return FindOriginImage(u"GxTaskUIAnimePanelIs/ImageSet wasn't Loaded:%s[%s]\n",
                           u"GxTaskUIAnimePanelIs/Image not found:%s.png[%s]\n");
}

int GxTaskUIAnimePanelIs::Update(int32_t step, int64_t elapsed)
{
    GxTaskUIPanelIs::Update(step, elapsed);
    // GetPatternCount is 0 without an image, so an unloaded panel never steps.
    const int32_t count = GetPatternCount();
    if (m_pOriginImage && m_AnimeSpeed != 0 && count > 0) {
        const int32_t frame = GetUpdateCount();
        // INT32_MIN % -1 is undefined; its remainder is 0.
        const bool due = m_AnimeSpeed == -1 || frame % m_AnimeSpeed == 0;
        if (due)
            m_PatternIndex = static_cast<int32_t>((static_cast<uint32_t>(m_PatternIndex) + 1u) %
                                                  static_cast<uint32_t>(count));
    }
    // The counter rises after the check, so the very first update sees frame 0 and steps at once.
    IncUpdateCount();
    return 0;
}

/*
 * Saves, restores and rebuilds what one layer shows. GxGetLayerContentEnv gathers the error
 * picture and movie volume that reloading needs, and GxLayerFindImageFile resolves a picture name
 * by trying extensions in turn. GxSubLayerContent and GxLayerContent write only names, sizes and
 * playback state, and read them back after a Reset without creating resources. Reload then
 * rebuilds the live resources (factory references, textures, movie playback) from those fields
 * according to the content type. ReleaseResources gives each resource back, stopping a movie's
 * slot before its texture goes, and ChargeSnapShots reserves motion-budget bytes before a motion
 * is shown.
 */
#include "layer/GxLayerContent.h"

#include "task/GxCoreServices.h"
#include "core/GxContentReader.h"
#include "core/GxContentWriter.h"
#include "core/GxFile.h"
#include "core/GxLog.h"
#include "graphics/GxTexture.h"
#include "graphics/GxTextureFlex.h"
#include "layer/GxLayerSettings.h"
#include "layer/GxNcFactory.h"
#include "layer/GxNcImageSet.h"
#include "layer/GxNcProject.h"
#include "media/GxMovie.h"
#include "media/GxTextureMovie.h"

GxLayerContentEnv GxGetLayerContentEnv(GxCoreServices* core)
{
    GxLayerContentEnv env;
    const GxLayerSettings* sc = core ? core->GetLayerSettings() : nullptr;
    // With no core or no settings, a freshly built GxLayerSettings supplies the default error
    // picture; the volume stays 0 when there are no options.
    env.m_ErrorPicture = sc ? sc->m_FileCgError : GxLayerSettings().m_FileCgError;
    if (const GxLayerOptions* uc = core ? core->GetLayerOptions() : nullptr) env.m_MovieVolume = uc->GetMovieVolume();
    return env;
}

bool GxLayerFindImageFile(std::u16string_view name, std::u16string* fileName)
{
    // The bare name is tried first, so a name that already exists as given wins; the order decides
    // which file is used when several exist.
    static constexpr std::u16string_view kExtensions[] = {u"", u".png", u".dds", u".tga", u".jpg", u".bmp"};
    if (name.empty()) return false;
    for (std::u16string_view ext : kExtensions) {
        std::u16string candidate(name);
        candidate += ext;
        // The first candidate that exists is taken: for "bg/a" with only "bg/a.jpg" on disk, the
        // bare name, ".png", ".dds" and ".tga" are tried before ".jpg" succeeds.
        if (GxFileExists(candidate) != 0) {
            if (fileName) *fileName = std::move(candidate);
            return true;
        }
    }
    return false;
}

// ---- sub-layer ----

GxSubLayerContent::GxSubLayerContent() = default;
GxSubLayerContent::~GxSubLayerContent() = default;

void GxSubLayerContent::Clear()
{
    m_pTexture.reset();
    m_Alpha = 255;
    m_ContentFileName.clear();
    m_Width = 0;
    m_Height = 0;
    m_OffsetPos = GxVector2();
}

// The size recorded is the image's own width and height as the texture reports them.
bool GxSubLayerContent::Load(std::u16string_view fileName)
{
    Clear();
    if (fileName.empty()) return false;
    m_ContentFileName.assign(fileName);
    auto texture = std::make_unique<GxTextureFlex>();
    // On failure the unique_ptr frees the texture, and the sub-layer keeps only its name with size
    // 0.
    if (!texture->CreateFromFile(fileName, GXFMT_UNKNOWN, 0)) return false;
    m_Width = static_cast<int32_t>(texture->GetImageWidth());
    m_Height = static_cast<int32_t>(texture->GetImageHeight());
    m_pTexture = std::move(texture);
    return true;
}

bool GxSubLayerContent::WriteContent(GxContentWriterBase& w)
{
    w.WriteGxS32("m_Alpha", m_Alpha);
    w.WriteGxStringStdW("m_ContentFileName", m_ContentFileName);
    w.WriteGxS32("m_Width", m_Width);
    w.WriteGxS32("m_Height", m_Height);
    w.WriteGxVector2("m_OffsetPos", m_OffsetPos);
    // The writer's error count covers everything written to it so far, so an error from an earlier
    // write also makes this return false.
    return w.GetErrorCount() == 0;
}

bool GxSubLayerContent::ReadContent(GxContentReaderBase& r)
{
    // Always returns true; a failed field shows only in the reader's error count, which
    // GxLayerContent::ReadContent watches.
    Clear();
    r.ReadGxS32("m_Alpha", m_Alpha);
    r.ReadGxStringStdW("m_ContentFileName", m_ContentFileName);
    r.ReadGxS32("m_Width", m_Width);
    r.ReadGxS32("m_Height", m_Height);
    r.ReadGxVector2("m_OffsetPos", m_OffsetPos);
    return true;
}

// ---- content ----

GxLayerContent::GxLayerContent() = default;

GxLayerContent::~GxLayerContent()
{
    // Reset gives back every factory reference and stops any movie before the sub-layer list
    // itself is dropped.
    Reset();
    m_pSubLayerList.clear();
}

void GxLayerContent::ReleaseResources()
{
    // References are given back to the factory that handed them out, never deleted here.
    if (m_pProject) GxGetNcProjectFactory().Release(m_pProject);
    m_pProject = nullptr;
    if (m_pImageSet) GxGetNcCrammedImageSetFactory().Release(m_pImageSet);
    m_pImageSet = nullptr;
    // The image points into the image set just given back, so it is only forgotten.
    m_pImage = nullptr;
    m_pTextureFlex.reset();
    // The slot is touched only for movie content that has a texture; ReloadMovie stores the
    // texture before opening the slot, so a failed Open or Play still gets its slot stopped and
    // closed here.
    if (m_ContentType == CONTENTTYPE_MOVIE && m_pTexture) {
        // The slot's player writes into the texture: it goes first.
        GxMovie::Stop(m_MyChannel);
        GxMovie::Close(m_MyChannel);
    }
    m_pTexture.reset();
    m_SnapShot.Clear();
    // Dropping the charge returns the snapshot's reserved bytes to the motion budget.
    m_SnapShotCharge.Drop();
}

void GxLayerContent::Reset()
{
    // Resources are released first, while m_ContentType still says whether this is a movie.
    ReleaseResources();
    m_ContentType = CONTENTTYPE_NONE;
    m_Alpha = 255;
    m_ContentFileName.clear();
    m_MultiContentFileName.clear();
    m_Width = 0;
    m_Height = 0;
    m_ImageName.clear();
    m_PatternIndex = 0;
    m_FrameCount = 0;
    m_MotionGroupName.clear();
    m_MotionName.clear();
    m_MatWorld.SetIdentity();
    m_SolidColor = GxFColor(1.0f, 1.0f, 1.0f, 1.0f);
    // Channel 0 lies below the movie slot range, so ReloadMovie refuses it until a real slot is
    // read or set.
    m_MyChannel = 0;
    m_LoopCount = 0;
    m_LoopStartPos = 0.0;
    m_MovieCurrentTime = 0.0;
    m_MovieAutoDisappear = true;
    // Sub-layers are emptied in place; the list keeps its length.
    for (auto& sub : m_pSubLayerList) sub->Clear();
}

void GxLayerContent::CreateSubLayerList(uint32_t count)
{
    // Any existing sub-layers are destroyed; a count of 0 leaves the list empty.
    m_pSubLayerList.clear();
    m_pSubLayerList.reserve(count);
    for (uint32_t i = 0; i < count; ++i) m_pSubLayerList.push_back(std::make_unique<GxSubLayerContent>());
}

GxSubLayerContent* GxLayerContent::GetSubLayer(uint32_t index)
{
    // Out-of-range indices give null.
    return index < m_pSubLayerList.size() ? m_pSubLayerList[index].get() : nullptr;
}

bool GxLayerContent::HasSubLayerTexture() const
{
    for (const auto& sub : m_pSubLayerList)
        if (sub->m_pTexture) return true;
    return false;
}

// The field order and names must match ReadContent. Live pointers and textures are not written,
// and the result is true whatever the writer's errors.
bool GxLayerContent::WriteContent(GxContentWriterBase& w)
{
    w.WriteGxS32("m_ContentType", m_ContentType);
    w.WriteGxS32("m_Alpha", m_Alpha);
    w.WriteGxStringStdW("m_ContentFileName", m_ContentFileName);
    w.WriteListBegin("m_MultiContentFileName", "", static_cast<uint32_t>(m_MultiContentFileName.size()));
    for (const auto& name : m_MultiContentFileName) {
        w.WriteListItemBegin();
        w.WriteGxStringStdW("", name);
        w.WriteListItemEnd();
    }
    w.WriteListEnd();
    w.WriteGxS32("m_Width", m_Width);
    w.WriteGxS32("m_Height", m_Height);
    w.WriteGxStringStdW("m_ImageName", m_ImageName);
    w.WriteGxS32("m_PatternIndex", m_PatternIndex);
    w.WriteGxS32("m_FrameCount", m_FrameCount);
    w.WriteGxStringStdW("m_MotionGroupName", m_MotionGroupName);
    w.WriteGxStringStdW("m_MotionName", m_MotionName);
    w.WriteGxMatrix("m_MatWorld", m_MatWorld);
    w.WriteGxFColor("m_SolidColor", m_SolidColor);
    w.WriteGxU32("m_MyChannel", m_MyChannel);
    w.WriteGxS32("m_LoopCount", m_LoopCount);
    w.WriteGxF64("m_LoopStartPos", m_LoopStartPos);
    w.WriteGxF64("m_MovieCurrentTime", m_MovieCurrentTime);
    w.WriteGxBool("m_MovieAutoDisappear", m_MovieAutoDisappear);
    w.WriteListBegin("m_pSubLayerList", "", static_cast<uint32_t>(m_pSubLayerList.size()));
    for (const auto& sub : m_pSubLayerList) {
        w.WriteListItemBegin();
        // Each sub-layer writes its own fields inside its list item.
        sub->WriteContent(w);
        w.WriteListItemEnd();
    }
    w.WriteListEnd();
    return true;
}

bool GxLayerContent::ReadContent(GxContentReaderBase& r)
{
    // Reset first, so fields the reader fails to supply keep their defaults.
    Reset();
    // The stored value is taken as is; a value that is not a known content type falls to Reload's
    // default case and creates nothing.
    m_ContentType = r.ReadGxS32Value("m_ContentType");
    r.ReadGxS32("m_Alpha", m_Alpha);
    r.ReadGxStringStdW("m_ContentFileName", m_ContentFileName);
    uint32_t count = 0;
    // The stored counts only bound the loops: each item is read before it is kept, and the
    // first failed read ends the list.
    if (r.ReadListBegin("m_MultiContentFileName", count)) {
        // The list is replaced only when its header was read.
        m_MultiContentFileName.clear();
        for (uint32_t i = 0; i < count; ++i) {
            r.ReadListItemBegin();
            std::u16string name;
            // A failed name leaves that item unclosed and goes straight to the list end.
            if (!r.ReadGxStringStdW("", name)) break;
            m_MultiContentFileName.push_back(std::move(name));
            r.ReadListItemEnd();
        }
        r.ReadListEnd();
    }
    r.ReadGxS32("m_Width", m_Width);
    r.ReadGxS32("m_Height", m_Height);
    r.ReadGxStringStdW("m_ImageName", m_ImageName);
    r.ReadGxS32("m_PatternIndex", m_PatternIndex);
    r.ReadGxS32("m_FrameCount", m_FrameCount);
    r.ReadGxStringStdW("m_MotionGroupName", m_MotionGroupName);
    r.ReadGxStringStdW("m_MotionName", m_MotionName);
    r.ReadGxMatrix("m_MatWorld", m_MatWorld);
    r.ReadGxFColor("m_SolidColor", m_SolidColor);
    r.ReadGxU32("m_MyChannel", m_MyChannel);
    r.ReadGxS32("m_LoopCount", m_LoopCount);
    r.ReadGxF64("m_LoopStartPos", m_LoopStartPos);
    r.ReadGxF64("m_MovieCurrentTime", m_MovieCurrentTime);
    r.ReadGxBool("m_MovieAutoDisappear", m_MovieAutoDisappear);
    count = 0;
    if (r.ReadListBegin("m_pSubLayerList", count)) {
        // If this header cannot be read, the sub-layers emptied by Reset stay, keeping their
        // earlier number.
        m_pSubLayerList.clear();
        for (uint32_t i = 0; i < count; ++i) {
            // A sub-layer's ReadContent always returns true, so a change in the reader's error
            // count is the only sign of failure: with a count of 3 and an error in the second
            // item, the list keeps one sub-layer.
            const int errors = r.GetErrorCount();
            r.ReadListItemBegin();
            auto sub = std::make_unique<GxSubLayerContent>();
            sub->ReadContent(r);
            if (r.GetErrorCount() != errors) break;
            m_pSubLayerList.push_back(std::move(sub));
            r.ReadListItemEnd();
        }
        r.ReadListEnd();
    }
    return true;
}

bool GxLayerContent::ChargeSnapShots(const GxNcMotion* motion)
{
    // The motion may take at most this share of the motion budget; the count of layers is capped
    // at what that share could hold, so counting can stop early.
    const uint64_t most = kGxBoundMotionHeldBytes / kGxBoundMotionSnapShotShareDivisor;
    const uint64_t layers = GxNcCountLayerSnapShots(motion, kGxNcShownNestingDepth, most / kGxNcLayerSnapShotBytes);
    // The name "file:group/motion" labels the charge in the budget's messages.
    const std::u16string name = m_ContentFileName + u":" + m_MotionGroupName + u"/" + m_MotionName;
    return m_SnapShotCharge.Take(layers * kGxNcLayerSnapShotBytes, u"GxLayerContent::ChargeSnapShots", name, most);
}

bool GxLayerContent::Reload(const GxLayerContentEnv& env)
{
    bool ok = true;
    // Sub-layers are reloaded first and each failure is remembered in ok, but the content below is
    // still attempted.
    for (auto& sub : m_pSubLayerList) {
        if (sub->m_ContentFileName.empty()) continue;
        // Load clears the member before copying from the view it is given, so it must get a copy
        // rather than the member itself.
        const std::u16string name = sub->m_ContentFileName;
        const GxVector2 offset = sub->m_OffsetPos;
        const int32_t alpha = sub->m_Alpha;
        // Load comes first in the && so it runs even after an earlier failure.
        ok = sub->Load(name) && ok;
        // Loading empties the sub-layer; where it sits and its stored alpha stay.
        sub->m_OffsetPos = offset;
        sub->m_Alpha = alpha;
    }
    switch (m_ContentType) {
    case CONTENTTYPE_NCMOTION:
        // Get adds a reference to a cached project or loads a new one with its textures.
        m_pProject = GxGetNcProjectFactory().Get(m_ContentFileName, m_ImageName, true);
        if (m_pProject && !ChargeSnapShots(GxNcFindMotionByName(m_pProject, m_MotionGroupName, m_MotionName))) {
            // Shown as a motion that did not load: nothing.
            GxGetNcProjectFactory().Release(m_pProject);
            m_pProject = nullptr;
        }
        // True only when the project survived the charge and every sub-layer loaded.
        return m_pProject && ok;
    case CONTENTTYPE_IMAGESET:
        m_pImageSet = GxGetNcCrammedImageSetFactory().GetCrammedImageSet(m_ContentFileName, true);
        // The set's reference is kept even when the image name is not found, and false is
        // returned; ReleaseResources gives it back later.
        if (m_pImageSet) m_pImage = m_pImageSet->FindOriginImage(m_ImageName);
        return m_pImage && ok;
    case CONTENTTYPE_FLEXTEXTURE: {
        std::u16string file;
        // A picture not found falls back to the error picture; an empty error picture or a failed
        // load gives false.
        if (!GxLayerFindImageFile(m_ContentFileName, &file)) file = env.m_ErrorPicture;
        auto texture = std::make_unique<GxTextureFlex>();
        if (file.empty() || !texture->CreateFromFile(file, GXFMT_UNKNOWN, 0)) return false;
        m_pTextureFlex = std::move(texture);
        return ok;
    }
    case CONTENTTYPE_MOVIE: return ReloadMovie(env) && ok;
    case CONTENTTYPE_TEXTURE: {
        // Stored sizes are checked before a blank A8R8G8B8 texture with one mip level is made; its
        // pixels are not restored.
        if (m_Width <= 0 || m_Height <= 0 || m_Width > kGxBoundLayerContentSide ||
            m_Height > kGxBoundLayerContentSide) {
            GxPrintErrorLog(u"Error/GxLayerContent Reload Texture Size(%d,%d)\n", m_Width, m_Height);
            return false;
        }
        auto texture = std::make_unique<GxTexture>();
        if (!texture->CreateTexture(u"", static_cast<uint32_t>(m_Width), static_cast<uint32_t>(m_Height),
                                    GXFMT_A8R8G8B8, 1))
            return false;
        m_pTexture = std::move(texture);
        return ok;
    }
    case CONTENTTYPE_TEXTUREFILE: {
        if (IsMultiTexture()) return ok;
        auto texture = std::make_unique<GxTexture>();
        if (!texture->CreateFromFile(m_ContentFileName, GXFMT_UNKNOWN, 1, 0, false)) return false;
        m_pTexture = std::move(texture);
        return ok;
    }
    // No content, solid colour and unknown types need no resources.
    default: return ok;
    }
}

// The order is check the slot and size, create the texture, store it, open the slot, set the loop
// start, seek to the saved time, then play with the stored loop count and the environment's
// volume.
bool GxLayerContent::ReloadMovie(const GxLayerContentEnv& env)
{
    // Saved games are outside data: a slot or size out of range must not reach the movie
    // player or the device.
    if (m_MyChannel < kGxLayerMovieSlotFirst || m_MyChannel > kGxLayerMovieSlotLast) {
        GxPrintErrorLog(u"Error/GxLayerContent Reload Movie Slot(%u %s)\n", m_MyChannel, m_ContentFileName);
        return false;
    }
    if (m_Width <= 0 || m_Height <= 0 || m_Width > kGxBoundLayerContentSide || m_Height > kGxBoundLayerContentSide) {
        GxPrintErrorLog(u"Error/GxLayerContent Reload Movie Size(%d,%d %s)\n", m_Width, m_Height, m_ContentFileName);
        return false;
    }
    auto texture = std::make_unique<GxTextureMovie>();
    if (!texture->CreateMovieTexture(m_ContentFileName, static_cast<uint32_t>(m_Width),
                                     static_cast<uint32_t>(m_Height), GXFMT_A8R8G8B8, 0, 0))
        return false;
    GxTextureMovie* movie = texture.get();
    // Stored before Open so that ReleaseResources, which needs the texture, stops and closes the
    // slot even if Open or Play fails.
    m_pTexture = std::move(texture);
    if (!GxMovie::Open(m_MyChannel, m_ContentFileName, movie, 1, 0)) return false;
    GxMovie::SetLoopStart(m_MyChannel, m_LoopStartPos);
    // The loop start and position are set before Play, so playback resumes at the saved time.
    GxMovie::SetPosition(m_MyChannel, m_MovieCurrentTime);
    return GxMovie::Play(m_MyChannel, m_LoopCount, env.m_MovieVolume);
}

/*
 * Shows one piece of content on a task actor layer: a project motion, an image set pattern, a
 * picture file, a solid colour, a movie or a texture. It cross-fades from the previous content.
 * The layer keeps two content records, and every load flips m_IndexPos so the new content fills
 * the other record; EndLoad then either starts a timed cross-fade from the old record or frees it
 * at once. Each frame, Update advances motions, shake, movie auto-disappear and the fade, Render
 * registers the layer, and Draw draws the old and current records with weights from
 * GxGetLocalTransitFactors. On reading a save, multi-file records are queued in a static list, and
 * ComposeLoaded blends them over later frames within a per-frame work share, holding the fade
 * until then.
 */
#include "layer/GxTaskLayer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "task/GxCoreServices.h"
#include "task/GxRenderLayer.h"
#include "core/GxContentReader.h"
#include "core/GxContentWriter.h"
#include "core/GxFile.h"
#include "core/GxLog.h"
#include "core/GxRandom.h"
#include "core/GxString.h"
#include "core/GxWork.h"
#include "graphics/GxFontGlobals.h"
#include "graphics/GxGlobalRenderTarget.h"
#include "graphics/GxGraphics.h"
#include "graphics/GxGraphicsSettings.h"
#include "graphics/GxPicturesAhead.h"
#include "graphics/GxRenderState.h"
#include "graphics/GxTexture.h"
#include "graphics/GxTextureFlex.h"
#include "graphics/GxTextureMultiBlend.h"
#include "layer/GxNcFactory.h"
#include "layer/GxNcImageSet.h"
#include "core/GxInterpolate.h"
#include "layer/GxNcProject.h"
#include "media/GxMovie.h"
#include "media/GxTextureMovie.h"

namespace {

// The layers whose records read from a save wait for their composition, in the order they were
// read (main thread only). Never destroyed: a layer may go after the program's statics.
std::vector<GxTaskLayer*>& LoadedComposing()
{
    static auto* waiting = new std::vector<GxTaskLayer*>();
    return *waiting;
}
// Called whenever a layer stops waiting, so the list never keeps a layer whose records are already
// composed, dropped or destroyed. A layer that is not listed leaves the list unchanged.
void Unlist(GxTaskLayer* layer)
{
    std::vector<GxTaskLayer*>& waiting = LoadedComposing();
    // Erase-remove takes out every copy of the pointer, not only the first.
    waiting.erase(std::remove(waiting.begin(), waiting.end(), layer), waiting.end());
}

constexpr int32_t kLayerTaskType = 1;
constexpr int32_t kLayerRenderLayer = GxRenderLayer::Main;
constexpr int32_t kLayerRenderMode = GxRenderOrder::Ascending;  // ascending by key, after equal keys
// The glyph atlas the file-name label is written with.
constexpr int kLabelFontMap = 1;

// Sizes are the logical screen from the graphics settings, not the window's pixels; solid colours,
// motion placement and centring all use them.
float ScreenWidth() { return static_cast<float>(GxGetGraphicsSettings().logicalScreenWidth); }
float ScreenHeight() { return static_cast<float>(GxGetGraphicsSettings().logicalScreenHeight); }

// Times come from saved games too: counting down never wraps around.
int32_t SubtractMilliseconds(int32_t left, int32_t e)
{
    // Subtracting in 64 bits lets the result be checked before it is narrowed: left = INT32_MIN +
    // 5 with e = 10 gives INT32_MIN, not a large positive time that would never reach zero.
    const int64_t v = static_cast<int64_t>(left) - e;
    return v < std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::min() : static_cast<int32_t>(v);
}

// Going through unsigned makes INT32_MAX step to INT32_MIN instead of overflowing as signed
// arithmetic; the counter runs every frame for as long as the layer lives.
int32_t IncrementFrame(int32_t frame) { return static_cast<int32_t>(static_cast<uint32_t>(frame) + 1u); }

// Both sides must lie in 1..kGxBoundLayerContentSide; zero, negative or oversized movies and blank
// textures are refused before any texture is created.
bool SizeFits(int32_t width, int32_t height)
{
    return width > 0 && height > 0 && width <= kGxBoundLayerContentSide && height <= kGxBoundLayerContentSide;
}

// A movie record without a texture counts as no movie here, so the player calls below are never
// made for it.
bool IsMovie(const GxLayerContent& c) { return c.m_ContentType == CONTENTTYPE_MOVIE && c.m_pTexture; }

}  // namespace

// Returns the draw weights of the old and current records for fade progress p. The default is
// linear: p = 0.3 gives old 0.7 and current 0.3. Sequential fades the old record out in the first
// half and the new one in during the second half: p = 0.25 gives 0.5 and 0; p = 0.75 gives 0 and
// 0.5. Mixed weights the sine ease 3:1 against the linear weights.
GxLocalTransitFactors GxGetLocalTransitFactors(int32_t mode, float p)
{
    GxLocalTransitFactors f;
    switch (mode) {
    case LOCALTRANSIT_SINE:
        f.m_Old = GxInterpolateSineEase(p, -1.0f, 1.0f, 0.0f);
        f.m_Current = GxInterpolateSineEase(p, 1.0f, 0.0f, 1.0f);
        break;
    case LOCALTRANSIT_MIXED:
        f.m_Old = 0.75f * GxInterpolateSineEase(p, -1.0f, 1.0f, 0.0f) + 0.25f * (1.0f - p);
        f.m_Current = 0.75f * GxInterpolateSineEase(p, 1.0f, 0.0f, 1.0f) + 0.25f * p;
        break;
    case LOCALTRANSIT_SEQUENTIAL:
        f.m_Old = p < 0.5f ? 1.0f - 2.0f * p : 0.0f;
        f.m_Current = p < 0.5f ? 0.0f : 2.0f * p - 1.0f;
        break;
    default:
        f.m_Old = 1.0f - p;
        f.m_Current = p;
        break;
    }
    return f;
}

// A new layer starts with its action unpaused and registers as a layer task, so code selecting
// tasks by kind or type finds it.
GxTaskLayer::GxTaskLayer(const char16_t* taskName, const char16_t* localName, int32_t localIndex,
                         GxTaskBase* parent)
    : GxTaskActor(taskName, localName, localIndex, parent)
{
    m_ActionPause = false;
    SetTaskType(kLayerTaskType);
    AddKindFlags(GxTaskKind::Layer);
}

// Leaving the waiting list here keeps ComposeLoaded from stepping into a destroyed layer.
GxTaskLayer::~GxTaskLayer() { DropLoadedCompose(); }

// ---- loading ----

GxLayerContent& GxTaskLayer::BeginLoad()
{
    // Whatever loads now replaces a composition not shown yet.
    DropLoadedCompose();
    // A composition running for either record belongs to content about to be replaced, so it is
    // abandoned before the records change.
    m_Compose.reset();
    m_ComposeTexture.reset();
    FinishAction();
    // Flipping the index makes the record shown so far the old one (m_IndexPos ^ 1), which EndLoad
    // fades from or frees. The returned record still holds whatever it had before, so each caller
    // resets it before filling it.
    m_IndexPos ^= 1;
    return m_Content[m_IndexPos];
}

GxLayerContent& GxTaskLayer::BeginFileLoad(int32_t time)
{
    GxLayerContent& c = BeginLoad();
    // Replaced at once, the old picture leaves before the new one asks the texture budget: a
    // picture at the bounds replacing another is never refused because of it.
    if (time <= 0) m_Content[m_IndexPos ^ 1].Reset();
    return c;
}

// Sums the texture memory held by both records and by a composition in progress. Flex textures are
// counted by their own budget rule; plain textures are counted at width × height × bytes per pixel
// × 2. For example, a 1024×512 texture at 4 bytes per pixel counts 4,194,304 bytes.
uint64_t GxTaskLayer::HeldTextureBytes() const
{
    uint64_t bytes = 0;
    for (const GxLayerContent& c : m_Content) {
        if (const GxTextureFlex* flex = c.m_pTextureFlex.get())
            bytes += GxTextureFlex::BudgetBytes(flex->GetWidth(), flex->GetHeight(), flex->GetFormat());
        if (GxTexture* texture = c.m_pTexture.get())
            bytes += uint64_t{texture->GetWidth()} * texture->GetHeight() * GxFormatBytesPerPixel(texture->GetFormat()) * 2;
    }
    if (m_ComposeTexture)
        bytes += uint64_t{m_ComposeTexture->GetWidth()} * m_ComposeTexture->GetHeight() *
                 GxFormatBytesPerPixel(m_ComposeTexture->GetFormat()) * 2;
    return bytes;
}

// Must follow every BeginLoad, including failed loads, which then switch or fade to an empty
// current record. A positive time starts a cross-fade of that many milliseconds. Zero or less ends
// any fade and frees the old record immediately.
void GxTaskLayer::EndLoad(int32_t time)
{
    if (time > 0) {
        m_LocalTransit.Start(time);
    } else {
        m_LocalTransit = GxTransitParam();
        m_Content[m_IndexPos ^ 1].Reset();
    }
}

bool GxTaskLayer::LoadMotion(std::u16string_view file, std::u16string_view imageSetName,
                             std::u16string_view motionGroupName, std::u16string_view motionName, int32_t startFrame,
                             int32_t time)
{
    GxLayerContent& c = BeginLoad();
    // The new reference is taken before the record lets go of its old one, so showing the same
    // project again does not read it again.
    GxNcProjectEx* project = GxGetNcProjectFactory().Get(file, imageSetName, true);
    // Set only when the factory returned nothing and says the file was refused by the budget; any
    // other failure leaves it false here.
    m_MotionRefusedByBudget = !project && GxNcProjectFactory::IsRefusedByBudget(file);
    // Reset comes after the new reference is taken; see the note above.
    c.Reset();
    const GxNcMotionGroup* group = nullptr;
    if (project) {
        // An empty group name picks the project's first group; a project without groups leaves the
        // group null and the load fails.
        if (motionGroupName.empty()) {
            if (!project->m_MotionGroupList.empty()) group = project->m_MotionGroupList.front().get();
        } else {
            group = GxNcFindMotionGroup(project, motionGroupName);
        }
    }
    // A motion that is not in the group would show nothing: that is a failed load too.
    const bool found = group && GxNcFindMotion(group, motionName);
    bool ok = false;
    if (found) {
        c.m_ContentType = CONTENTTYPE_NCMOTION;
        c.m_pProject = project;
        c.m_ContentFileName.assign(file);
        c.m_ImageName.assign(imageSetName);
        // The group actually shown is kept, so that every update and a reload find it by name.
        c.m_MotionGroupName = group->m_MotionGroupName;
        c.m_MotionName.assign(motionName);
        c.m_FrameCount = startFrame;
        ok = true;
        if (!c.ChargeSnapShots(GxNcFindMotion(group, motionName))) {
            // Refused as a motion that did not load: the layer shows nothing.
            c.Reset();
            ok = false;
            m_MotionRefusedByBudget = true;
        }
    } else if (project) {
        // The reference taken above is not kept by the record, so it is handed back here.
        GxGetNcProjectFactory().Release(project);
    }
    // Runs on failure too: a motion that did not load still replaces what was shown.
    EndLoad(time);
    return ok;
}

bool GxTaskLayer::LoadImageSetImage(std::u16string_view setFile, std::u16string_view imageName,
                                    int32_t patternIndex, int32_t time)
{
    GxLayerContent& c = BeginLoad();
    GxNcCrammedImageSet* set = GxGetNcCrammedImageSetFactory().GetCrammedImageSet(setFile, true);
    c.Reset();
    // The name is lowered both for the lookup and for the stored name, so a reload searches with
    // the same key.
    const std::u16string lowerName = GxToLower(imageName);
    GxNcOriginImage* image = set ? set->FindOriginImage(lowerName) : nullptr;
    bool ok = false;
    if (image) {
        c.m_ContentType = CONTENTTYPE_IMAGESET;
        c.m_pImageSet = set;
        c.m_ContentFileName.assign(setFile);
        c.m_ImageName = lowerName;
        c.m_PatternIndex = patternIndex;
        c.m_pImage = image;
        // A pattern index outside the image's patterns still loads, but the size is then not taken
        // from a pattern and stays as Reset left it.
        if (patternIndex >= 0 && static_cast<size_t>(patternIndex) < image->m_PatternArray.size()) {
            c.m_Width = image->m_PatternArray[static_cast<size_t>(patternIndex)].m_Width;
            c.m_Height = image->m_PatternArray[static_cast<size_t>(patternIndex)].m_Height;
        }
        ok = true;
    } else if (set) {
        // The set reference is returned when no image in it was found.
        GxGetNcCrammedImageSetFactory().Release(set);
    }
    EndLoad(time);
    return ok;
}

bool GxTaskLayer::LoadImage(std::u16string_view file, int32_t time)
{
    GxLayerContent& c = BeginFileLoad(time);
    c.Reset();
    // An empty name counts as missing without asking the file system.
    const bool found = !file.empty() && GxFileExists(file) != 0;
    // A missing file shows the environment's error picture instead, with the requested name drawn
    // over it by the label.
    const std::u16string source = found ? std::u16string(file) : GxGetLayerContentEnv(GxGetCore()).m_ErrorPicture;
    m_ShowFileNameLabel = !found;
    auto texture = std::make_unique<GxTextureFlex>();
    // With no error picture configured either, no texture is created and the load fails.
    const bool ok = !source.empty() && texture->CreateFromFile(source, GXFMT_UNKNOWN, 0);
    if (ok) {
        c.m_ContentType = CONTENTTYPE_FLEXTEXTURE;
        c.m_Width = static_cast<int32_t>(texture->GetImageWidth());
        c.m_Height = static_cast<int32_t>(texture->GetImageHeight());
        c.m_pTextureFlex = std::move(texture);
    }
    // The name is kept even when nothing loaded: the label shows it.
    c.m_ContentFileName.assign(file);
    EndLoad(time);
    return ok;
}

// Always succeeds; the colour fills the whole logical screen.
bool GxTaskLayer::LoadSolidColor(uint32_t argb, int32_t time)
{
    GxLayerContent& c = BeginLoad();
    c.Reset();
    c.m_ContentType = CONTENTTYPE_SOLIDCOLOR;
    // The word is read as 0xAARRGGBB: 0x80FF0000 gives r = 1, g = 0, b = 0 and a = 128/255 ≈
    // 0.502.
    c.m_SolidColor = GxFColor(static_cast<float>((argb >> 16) & 0xFF) / 255.0f,
                              static_cast<float>((argb >> 8) & 0xFF) / 255.0f, static_cast<float>(argb & 0xFF) / 255.0f,
                              static_cast<float>(argb >> 24) / 255.0f);
    c.m_Width = static_cast<int32_t>(GxGetGraphicsSettings().logicalScreenWidth);
    c.m_Height = static_cast<int32_t>(GxGetGraphicsSettings().logicalScreenHeight);
    EndLoad(time);
    return true;
}

bool GxTaskLayer::LoadMovie(std::u16string_view file, int32_t width, int32_t height, int32_t loopCount,
                            double loopStart, int32_t volume, bool autoDisappear, int32_t time)
{
    GxLayerContent& c = BeginLoad();
    // Resetting first closes the slot this record plays in, before it is opened again below.
    c.Reset();
    bool ok = false;
    auto texture = std::make_unique<GxTextureMovie>();
    // The size is the movie texture's, chosen by the caller, not read from the file.
    if (!SizeFits(width, height)) {
        GxPrintErrorLog(u"Error/GxTaskLayer LoadMovie Size(%d,%d %s)\n", width, height, file);
    } else if (texture->CreateMovieTexture(file, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                           GXFMT_A8R8G8B8, 0, 0)) {
        c.m_ContentType = CONTENTTYPE_MOVIE;
        // Record 0 plays on channel 1 and record 1 on channel 2, so an outgoing and an incoming
        // movie never share a player, and channel 0 stays free as GetMoviePlayer's "no movie"
        // value.
        c.m_MyChannel = static_cast<uint32_t>(m_IndexPos) + 1u;
        c.m_ContentFileName.assign(file);
        c.m_Width = width;
        c.m_Height = height;
        // Stored one less than given, through unsigned arithmetic: 3 becomes 2, and 0 becomes -1
        // without signed overflow.
        c.m_LoopCount = static_cast<int32_t>(static_cast<uint32_t>(loopCount) - 1u);
        c.m_LoopStartPos = loopStart;
        c.m_MovieAutoDisappear = autoDisappear;
        // The raw pointer is kept so the movie can still be opened after the record takes
        // ownership.
        GxTextureMovie* movie = texture.get();
        c.m_pTexture = std::move(texture);
        ok = true;
        // Auto-disappearing movies start at once so Update can see them end. Other movies only
        // play when PlayMovie is called.
        if (autoDisappear) {
            ok = GxMovie::Open(c.m_MyChannel, c.m_ContentFileName, movie, 1, 0);
            if (ok) {
                GxMovie::SetLoopStart(c.m_MyChannel, c.m_LoopStartPos);
                GxMovie::Play(c.m_MyChannel, c.m_LoopCount, volume);
            } else {
                // A movie that cannot be opened leaves the record empty and the load reports
                // failure.
                c.Reset();
            }
        }
    }
    EndLoad(time);
    return ok;
}

bool GxTaskLayer::LoadTexture(int32_t width, int32_t height, int32_t time)
{
    GxLayerContent& c = BeginLoad();
    c.Reset();
    bool ok = false;
    if (!SizeFits(width, height)) {
        GxPrintErrorLog(u"Error/GxTaskLayer LoadTexture Size(%d,%d)\n", width, height);
    } else {
        // A blank ARGB texture of the requested size; nothing is drawn into it here.
        auto texture = std::make_unique<GxTexture>();
        if (texture->CreateTexture(u"", static_cast<uint32_t>(width), static_cast<uint32_t>(height), GXFMT_A8R8G8B8,
                                   1)) {
            c.m_ContentType = CONTENTTYPE_TEXTURE;
            c.m_Width = width;
            c.m_Height = height;
            c.m_pTexture = std::move(texture);
            ok = true;
        }
    }
    EndLoad(time);
    return ok;
}

bool GxTaskLayer::LoadTextureFile(std::u16string_view file, int32_t time)
{
    GxLayerContent& c = BeginFileLoad(time);
    c.Reset();
    auto texture = std::make_unique<GxTexture>();
    // Unlike LoadImage there is no error-picture fallback, and the file name is kept only on
    // success.
    const bool ok = texture->CreateFromFile(file, GXFMT_UNKNOWN, 1, 0, false);
    if (ok) {
        c.m_ContentType = CONTENTTYPE_TEXTUREFILE;
        c.m_ContentFileName.assign(file);
        c.m_Width = static_cast<int32_t>(texture->GetImageWidth());
        c.m_Height = static_cast<int32_t>(texture->GetImageHeight());
        c.m_pTexture = std::move(texture);
    }
    EndLoad(time);
    return ok;
}

bool GxTaskLayer::PlaceMultiTexture(std::unique_ptr<GxTexture> texture, const std::vector<std::u16string>& files,
                                    int32_t time)
{
    GxLayerContent& c = BeginLoad();
    c.Reset();
    // A null texture still goes through BeginLoad and EndLoad, so a failed blend replaces the
    // shown content with an empty record.
    const bool ok = texture != nullptr;
    if (ok) {
        c.m_ContentType = CONTENTTYPE_TEXTUREFILE;
        // The part list is kept in the record, which is what ReadContent uses to compose the same
        // picture again.
        c.m_MultiContentFileName = files;
        c.m_Width = static_cast<int32_t>(texture->GetImageWidth());
        c.m_Height = static_cast<int32_t>(texture->GetImageHeight());
        c.m_pTexture = std::move(texture);
    }
    EndLoad(time);
    return ok;
}

bool GxTaskLayer::LoadMultiTextureFile(const std::vector<std::u16string>& files, int32_t time)
{
    // An empty list returns before BeginLoad, so the shown content and any running fade stay
    // untouched.
    if (files.empty()) {
        GxPrintErrorLog(u"GxTaskLayer:読み込むファイルが指定されていません\n");
        return false;
    }
    auto texture = std::make_unique<GxTexture>();
    // The first file is passed separately from the full list. If the blend fails, the texture is
    // dropped so PlaceMultiTexture records a failed load.
    if (!texture->CreateFromFileMultiBlend(files.front(), files, GXFMT_UNKNOWN, 1)) texture.reset();
    return PlaceMultiTexture(std::move(texture), files, time);
}

bool GxTaskLayer::ComposeMultiTextureFile(const std::vector<std::u16string>& files, int32_t time)
{
    std::unique_ptr<GxTexture> texture;
    // When GxTakeBlendAhead hands over no blended texture for this layer and list, the files are
    // blended now, inside this call.
    if (!GxTakeBlendAhead(this, files, texture)) return LoadMultiTextureFile(files, time);
    return PlaceMultiTexture(std::move(texture), files, time);
}

// Returns true once the blend is no longer going (done or failed), and false when this frame's
// share is used up; the blend then resumes on the next call. For example, with a share of 100, 60
// already spent and a last decode of 50, a step that decodes waits, since 60 + 50 > 100.
bool GxTaskLayer::StepComposeShare(uint64_t start, bool first)
{
    // A frame's share; a part's decode (which cannot be split) is left for the next frame when
    // one as costly as the last would pass the share, so that a frame takes one part's decode or
    // the share, whichever is more, and a band of a blend.
    for (; m_Compose->GetState() == GxTextureMultiBlend::State::Going; first = false) {
        // Work is measured from the caller's start, so all layers composing in one frame draw from
        // the same share.
        const uint64_t done = GxGetWork() - start;
        if (done >= kGxBoundComposeWorkPerFrame) return false;
        if (!first && m_Compose->NextStepDecodes() &&
            done + m_Compose->GetLastDecodeWork() > kGxBoundComposeWorkPerFrame)
            return false;
        m_Compose->Step();
    }
    return true;
}

// Swaps to an empty record and fades the current content out over time milliseconds; with zero or
// less it is removed at once.
bool GxTaskLayer::StartLocalTransit(int32_t time)
{
    BeginLoad().Reset();
    EndLoad(time);
    return true;
}

bool GxTaskLayer::EndLocalTransit()
{
    // When the transit reports that it could not stop, the old record is kept and false is
    // returned.
    if (!m_LocalTransit.Stop()) return false;
    m_Content[m_IndexPos ^ 1].Reset();
    return true;
}

bool GxTaskLayer::LoadSubLayer(std::u16string_view file, int32_t index)
{
    // A negative index is refused before the unsigned cast, which would turn it into a large
    // index. Sub layers always go into the current record.
    GxSubLayerContent* sub = index >= 0 ? m_Content[m_IndexPos].GetSubLayer(static_cast<uint32_t>(index)) : nullptr;
    if (!sub) {
        GxPrintErrorLog(u"GxTaskLayer:サブレイヤーに読み込めません。インデックスを超えている可能性があります:%s index:%d\n",
                        file, index);
        return false;
    }
    return sub->Load(file);
}

void GxTaskLayer::Clear()
{
    // Any composition for this layer is abandoned and the layer leaves the waiting list before its
    // records are emptied.
    DropLoadedCompose();
    m_Compose.reset();
    m_ComposeTexture.reset();
    StopShake();
    m_ActionPause = false;
    m_MovieAutoDisappearTime = 0;
    m_ShowFileNameLabel = false;
    // The fade mode returns to sine. m_IndexPos and m_LayerType are left as they are.
    m_LocalTransitMode = LOCALTRANSIT_SINE;
    // A cleared layer has nothing to fade from: a fade left running would draw nothing for its
    // remaining time and then reset an already empty record.
    m_LocalTransit = GxTransitParam();
    m_Content[0].Reset();
    m_Content[1].Reset();
}

// ---- movies ----

void GxTaskLayer::StopMovie()
{
    // Only the current record's movie is stopped; an outgoing movie still fading out keeps playing
    // on its own channel.
    const GxLayerContent& c = m_Content[m_IndexPos];
    if (c.m_ContentType == CONTENTTYPE_MOVIE) GxMovie::Stop(c.m_MyChannel);
}

bool GxTaskLayer::PlayMovie(int32_t volume)
{
    GxLayerContent& c = m_Content[m_IndexPos];
    if (!IsMovie(c)) return false;
    // The movie is opened again on every call before it plays; an open that fails returns false
    // without playing.
    if (!GxMovie::Open(c.m_MyChannel, c.m_ContentFileName, static_cast<GxTextureMovie*>(c.m_pTexture.get()), 1, 0))
        return false;
    GxMovie::SetLoopStart(c.m_MyChannel, c.m_LoopStartPos);
    GxMovie::Play(c.m_MyChannel, c.m_LoopCount, volume);
    return true;
}

uint32_t GxTaskLayer::GetMoviePlayer() const
{
    const GxLayerContent& c = m_Content[m_IndexPos];
    // 0 means the current record is not a movie, since movie records use channels 1 and 2.
    return c.m_ContentType == CONTENTTYPE_MOVIE ? c.m_MyChannel : 0u;
}

bool GxTaskLayer::IsMoviePlaying() const
{
    const GxLayerContent& c = m_Content[m_IndexPos];
    return IsMovie(c) && GxMovie::IsPlaying(c.m_MyChannel);
}

double GxTaskLayer::GetMovieCurrentTime() const
{
    const GxLayerContent& c = m_Content[m_IndexPos];
    return IsMovie(c) ? GxMovie::GetPosition(c.m_MyChannel) : 0.0;
}

// ---- shake, size, placement ----

void GxTaskLayer::StartShake(const GxVector3& amplitude, int32_t time)
{
    // A negative time shakes until StopShake. Zero stops after the first frame, and since
    // StopShake also clears the offset, nothing moves.
    m_Shake = true;
    m_ShakeAmplitude = amplitude;
    m_ShakeTimeLeft = time;
    m_ShakeTimeTotal = time;
}

void GxTaskLayer::StopShake()
{
    m_Shake = false;
    // Zeroing the offset puts the layer back at its unshaken place at once.
    m_ShakeAmplitude.x = m_ShakeAmplitude.y = m_ShakeAmplitude.z = 0.0f;
    m_Visual.m_ShakeOffsetPos.x = m_Visual.m_ShakeOffsetPos.y = 0.0f;
    m_ShakeTimeLeft = 0;
    m_ShakeTimeTotal = 0;
}

// The picture's own size, not the texture's rounded-up one, so that a picture centres by what it
// shows.
void GxTaskLayer::GetPictureSize(uint32_t* width, uint32_t* height) const
{
    const GxLayerContent& c = m_Content[m_IndexPos];
    *width = *height = 0;
    // Only flex pictures, movies and texture files report a size. Solid colours, blank textures,
    // image sets and motions report 0×0.
    if (c.m_ContentType == CONTENTTYPE_FLEXTEXTURE && c.m_pTextureFlex) {
        *width = c.m_pTextureFlex->GetImageWidth();
        *height = c.m_pTextureFlex->GetImageHeight();
    } else if ((c.m_ContentType == CONTENTTYPE_MOVIE || c.m_ContentType == CONTENTTYPE_TEXTUREFILE) && c.m_pTexture) {
        *width = c.m_pTexture->GetImageWidth();
        *height = c.m_pTexture->GetImageHeight();
    }
}

int32_t GxTaskLayer::GetWidth() const
{
    uint32_t w, h;
    GetPictureSize(&w, &h);
    return static_cast<int32_t>(w);
}

int32_t GxTaskLayer::GetHeight() const
{
    uint32_t w, h;
    GetPictureSize(&w, &h);
    return static_cast<int32_t>(h);
}

void GxTaskLayer::CenterOnScreen()
{
    // Centres by the picture's size, truncated to whole units: a 1280 screen and a 801 wide
    // picture give x = trunc(239.5) = 239. Content reporting 0×0 is placed at the screen's middle.
    SetPos(GxVector3(std::trunc((ScreenWidth() - static_cast<float>(GetWidth())) * 0.5f),
                     std::trunc((ScreenHeight() - static_cast<float>(GetHeight())) * 0.5f), 0.0f));
}

// ---- per frame ----

void GxTaskLayer::UpdateContent(GxLayerContent& c)
{
    // Non-motion records take the actor's world matrix, which image sets draw with.
    if (c.m_ContentType != CONTENTTYPE_NCMOTION) {
        c.m_MatWorld = GetWorldMatrix();
        return;
    }
    if (!c.m_pProject) return;
    // The motion is looked up by name every frame rather than through a stored pointer.
    const GxNcMotion* motion = GxNcFindMotionByName(c.m_pProject, c.m_MotionGroupName, c.m_MotionName);
    if (!motion) return;
    // Motions are placed with their origin at the screen centre.
    GxVector3 pos = GetAbsolutePos();
    pos.x += ScreenWidth() * 0.5f;
    pos.y += ScreenHeight() * 0.5f;
    c.m_MatWorld.SetWorld(GetScale(), pos, GxDegreesToRadians(m_Visual.m_Rot), GetCenterPos());
    const int32_t length = motion->m_EndTime;
    // The frame wraps at the motion's end time: an end of 60 and a count of 125 give frame 5. A
    // length of zero or less always shows frame 0.
    const int32_t frame = length > 0 ? c.m_FrameCount % length : 0;
    c.m_SnapShot.Create(this, motion, frame, GxVector4(), &c.m_MatWorld, 1.0f, GxFColor(1.0f, 1.0f, 1.0f, 1.0f),
                        kGxNcShownNestingDepth, nullptr);
}

int GxTaskLayer::Update(int32_t /*step*/, int64_t elapsed)
{
    GxLayerContent& current = m_Content[m_IndexPos];
    // An auto-disappearing movie that has stopped playing starts a fade to an empty record over
    // m_MovieAutoDisappearTime. The transit test keeps this from starting again while that fade
    // runs.
    if (current.m_ContentType == CONTENTTYPE_MOVIE && !m_LocalTransit.m_Transit && current.m_MovieAutoDisappear &&
        !IsMoviePlaying())
        StartLocalTransit(m_MovieAutoDisappearTime);

    // The old record is updated only while it is still drawn in a fade.
    if (m_LocalTransit.m_Transit) UpdateContent(m_Content[m_IndexPos ^ 1]);
    UpdateContent(m_Content[m_IndexPos]);

    const int32_t e = ElapsedToMilliseconds(elapsed);
    UpdateAction(e);

    if (m_Shake) {
        const auto offset = [](float amplitude) {
            // v is GxRand() divided by 32767, shifted by 0.5 and doubled. f = sign(v)·v² keeps the
            // sign but pulls small values toward zero, so offsets near the amplitude are rare: v =
            // 0.5 gives f = 0.25, and an amplitude of 8 gives an offset of 2.
            const double v = (static_cast<double>(GxRand()) / 32767.0 - 0.5) * 2.0;
            const double f = (v > 0.0 ? 1.0 : (v < 0.0 ? -1.0 : 0.0)) * v * v;
            return static_cast<float>(std::trunc(static_cast<double>(amplitude) * f));
        };
        m_Visual.m_ShakeOffsetPos.x = offset(m_ShakeAmplitude.x);
        m_Visual.m_ShakeOffsetPos.y = offset(m_ShakeAmplitude.y);
        // A negative total time never counts down.
        if (m_ShakeTimeTotal >= 0) {
            m_ShakeTimeLeft = SubtractMilliseconds(m_ShakeTimeLeft, e);
            if (m_ShakeTimeLeft <= 0) StopShake();
        }
    }

    // Both records count every frame whatever their type, so an outgoing motion keeps animating
    // during its fade.
    m_Content[0].m_FrameCount = IncrementFrame(m_Content[0].m_FrameCount);
    m_Content[1].m_FrameCount = IncrementFrame(m_Content[1].m_FrameCount);

    // A loaded cross-fade stands where the save left it until its stands are composed.
    if (m_LocalTransit.m_Transit && !IsComposingLoaded()) {
        m_LocalTransit.m_TransitTimeLeft = SubtractMilliseconds(m_LocalTransit.m_TransitTimeLeft, e);
        if (m_LocalTransit.m_TransitTimeLeft <= 0) EndLocalTransit();
    }

    IncUpdateCount();
    return 0;
}

int GxTaskLayer::Render(int32_t /*step*/, int64_t /*elapsed*/)
{
    // Only registers the layer in the main render layer, ordered by m_OrderZ; the drawing happens
    // when Draw is called for that layer.
    RegisterRenderLayer(kLayerRenderLayer, kLayerRenderMode, m_Visual.m_OrderZ, 0);
    return 0;
}

void GxTaskLayer::DrawContent(GxLayerContent& c, float factor)
{
    const GxActorVisualParam& v = m_Visual;
    // The final alpha multiplies the colour's alpha, the fade weight and m_Alpha/255: 1.0 × 0.5 ×
    // 128/255 ≈ 0.251. Zero, negative or NaN alpha draws nothing.
    const float a = v.m_Color0.a * factor * static_cast<float>(v.m_Alpha) / 255.0f;
    if (!(a > 0.0f)) return;
    const GxFColor diffuseF(v.m_Color0.r, v.m_Color0.g, v.m_Color0.b, a);
    const GxColor diffuse = GxPackColorArgb(diffuseF);
    const GxColor specular = GxPackColorArgb(v.m_Color1);
    const int32_t blend = v.m_BlendMode;
    const GxVector2 scale(v.m_Scale.x, v.m_Scale.y);
    const GxVector3 rotation = GxDegreesToRadians(v.m_Rot);
    const auto pivotFor = [&](int32_t w, int32_t h) {
        // The pivot is the centre position as a fraction of the content's size: a centre of (100,
        // 50) on 400×200 gives (0.25, 0.25). A zero side gives 0 instead of dividing by zero.
        return GxVector2(w != 0 ? v.m_CenterPos.x / static_cast<float>(w) : 0.0f,
                         h != 0 ? v.m_CenterPos.y / static_cast<float>(h) : 0.0f);
    };
    const GxVector2 pivot = pivotFor(c.m_Width, c.m_Height);
    const GxVector3 pos = GetAbsolutePos();

    switch (c.m_ContentType) {
    case CONTENTTYPE_NCMOTION: {
        if (!c.m_pProject) return;
        // The motion is drawn whole into the scratch target first, so that it fades and blends
        // as one picture.
        GxGlobalRenderTargets& g = GxGetGlobalRenderTargets();
        GxTexture& scratch = g.renderTextures[1];
        // If the scratch target cannot be pushed, the motion is not drawn this frame.
        if (!GxGraphics::PushRenderTarget(0, &scratch, &g.depthStencil, nullptr)) return;
        GxGraphics::Clear(GXCLEAR_TARGET, 0x00000000u, 1.0f, 0, nullptr);
        GxMatrix identity;
        // Identity, since the snapshot already carries the world matrix set in UpdateContent.
        c.m_SnapShot.Draw(identity, 1.0f, GxFColor(1.0f, 1.0f, 1.0f, 1.0f), GxFColor(0.0f, 0.0f, 0.0f, 0.0f), 0, 0,
                          nullptr);
        GxGraphics::PopRenderTarget(0);
        const float w = ScreenWidth(), h = ScreenHeight();
        const float tw = static_cast<float>(scratch.GetWidth()), th = static_cast<float>(scratch.GetHeight());
        if (tw <= 0.0f || th <= 0.0f) return;
        const GxVector2 corners[4] = {GxVector2(0.0f, 0.0f), GxVector2(0.0f, h), GxVector2(w, h), GxVector2(w, 0.0f)};
        const GxColor diffuses[4] = {diffuse, diffuse, diffuse, diffuse};
        const GxColor speculars[4] = {specular, specular, specular, specular};
        // The scratch texture may be larger than the screen, so only its screen-sized corner is
        // mapped: a width of 1280 on a 2048-wide target gives u up to 0.625.
        GxGraphics::DrawTextureQuad(corners, GxFRect(0.0f, 0.0f, w / tw, h / th), &scratch, diffuses, speculars,
                                    blend);
        return;
    }
    case CONTENTTYPE_IMAGESET:
        if (c.m_pImageSet)
            GxDrawCrammedPattern(c.m_pImage, c.m_PatternIndex, c.m_MatWorld, diffuseF, v.m_Color1, blend);
        return;
    case CONTENTTYPE_FLEXTEXTURE: {
        if (!c.m_pTextureFlex) return;
        // The flex picture is drawn at whole-unit positions, and sub layers are offset from that
        // truncated position with their own pivots. Only flex records draw sub layers.
        const float x = std::trunc(pos.x), y = std::trunc(pos.y);
        GxGraphics::DrawTextureFlex(c.m_pTextureFlex.get(), x, y, scale, rotation, pivot, diffuse, specular, blend);
        for (const auto& sub : c.m_pSubLayerList) {
            if (!sub->m_pTexture) continue;
            GxGraphics::DrawTextureFlex(sub->m_pTexture.get(), x + sub->m_OffsetPos.x, y + sub->m_OffsetPos.y, scale,
                                        rotation, pivotFor(sub->m_Width, sub->m_Height), diffuse, specular, blend);
        }
        return;
    }
    case CONTENTTYPE_SOLIDCOLOR: {
        // The layer colour tints the record's colour, and the alpha comes from the combined alpha
        // above. The rectangle always covers the whole logical screen, whatever the layer's
        // position.
        const GxColor color = GxPackColorArgb(v.m_Color0.r * c.m_SolidColor.r, v.m_Color0.g * c.m_SolidColor.g,
                                              v.m_Color0.b * c.m_SolidColor.b, a);
        GxGraphics::DrawSolidRect(GxFRect(0.0f, 0.0f, ScreenWidth(), ScreenHeight()), color, specular, blend);
        return;
    }
    case CONTENTTYPE_MOVIE:
    case CONTENTTYPE_TEXTURE:
    case CONTENTTYPE_TEXTUREFILE: {
        if (!c.m_pTexture) return;
        // A movie's texture is only its fill colour until the first frame is in it: whatever lies
        // under the layer stays in view until then.
        if (c.m_ContentType == CONTENTTYPE_MOVIE && !static_cast<GxTextureMovie*>(c.m_pTexture.get())->HasFrame())
            return;
        // Movies ignore the layer's UV offset; other textures scroll by it.
        const GxVector2 uvOffset = c.m_ContentType == CONTENTTYPE_MOVIE ? GxVector2() : v.m_UVOffset;
        GxGraphics::DrawTexture(c.m_pTexture.get(), pos.x, pos.y,
                                GxFRect(0.0f, 0.0f, static_cast<float>(c.m_Width), static_cast<float>(c.m_Height)),
                                scale, rotation, pivot, uvOffset, diffuse, specular, blend);
        return;
    }
    default: return;
    }
}

int GxTaskLayer::Draw(int32_t /*param*/, int32_t /*layer*/)
{
    // An invisible layer returns before BeginScene, so no scene is opened for it.
    if (!m_Visual.m_Visible) return 0;
    GxGraphics::BeginScene();
    GxGraphics::SetDefaultRenderState();
    if (m_LocalTransit.m_Transit) {
        const GxLocalTransitFactors f = GxGetLocalTransitFactors(m_LocalTransitMode, m_LocalTransit.GetProgress());
        // The old record is drawn first so the incoming one lies on top of it.
        DrawContent(m_Content[m_IndexPos ^ 1], f.m_Old);
        DrawContent(m_Content[m_IndexPos], f.m_Current);
    } else {
        DrawContent(m_Content[m_IndexPos], 1.0f);
    }
    if (m_ShowFileNameLabel) {
        const GxVector3 pos = GetAbsolutePos();
        // The label shows the current record's file name, offset from the layer's position, in
        // white with alpha blending.
        GxGraphics::DrawTextGDIFontMap(GxGetGDIFontMap(kLabelFontMap), m_Content[m_IndexPos].m_ContentFileName,
                                       pos.x + 32.0f, pos.y + 64.0f, GxVector2(1.0f, 1.0f), 0xFFFFFFFFu, 0,
                                       BLENDMODE_ALPHA);
    }
    GxGraphics::EndScene();
    return 0;
}

// ---- saved games ----

bool GxTaskLayer::WriteContent(GxContentWriterBase& w)
{
    GxTaskActor::WriteContent(w);
    for (GxLayerContent& c : m_Content) {
        if (c.m_ContentType != CONTENTTYPE_MOVIE) continue;
        // The movie's position and remaining loops are read from its player just before writing,
        // so a loaded save resumes the movie where it was.
        c.m_MovieCurrentTime = GxMovie::GetPosition(c.m_MyChannel);
        c.m_LoopCount = GxMovie::GetLoop(c.m_MyChannel);
    }
    m_Content[0].WriteContent(w);
    m_Content[1].WriteContent(w);
    // The keys written here match those ReadContent reads back.
    w.WriteGxS32("m_LayerType", m_LayerType);
    w.WriteGxS32("m_IndexPos", m_IndexPos);
    m_LocalTransit.WriteContent(w);
    w.WriteGxBool("m_Shake", m_Shake);
    w.WriteGxVector3("m_ShakeAmplitude", m_ShakeAmplitude);
    w.WriteGxS32("m_ShakeTimeLeft", m_ShakeTimeLeft);
    w.WriteGxS32("m_ShakeTimeTotal", m_ShakeTimeTotal);
    w.WriteGxS32("m_MovieAutoDisappearTime", m_MovieAutoDisappearTime);
    w.WriteGxS32("m_LocalTransitMode", m_LocalTransitMode);
    return true;
}

bool GxTaskLayer::ReadContent(GxContentReaderBase& r)
{
    // Any pending composition is dropped first, so the layer is listed at most once after this
    // read.
    DropLoadedCompose();
    m_Compose.reset();
    m_ComposeTexture.reset();
    GxTaskActor::ReadContent(r);
    m_Content[0].ReadContent(r);
    m_Content[1].ReadContent(r);
    r.ReadGxS32("m_LayerType", m_LayerType);
    int32_t index = m_IndexPos;
    // A missing key keeps the current index. A value other than 0 or 1 is logged and replaced by
    // 0, since it indexes the two records.
    if (r.ReadGxS32("m_IndexPos", index)) {
        if (index == 0 || index == 1) {
            m_IndexPos = index;
        } else {
            GxPrintErrorLog(u"Error/GxTaskLayer ReadContent m_IndexPos(%d)\n", index);
            m_IndexPos = 0;
        }
    }
    m_LocalTransit.ReadContent(r);
    r.ReadGxBool("m_Shake", m_Shake);
    r.ReadGxVector3("m_ShakeAmplitude", m_ShakeAmplitude);
    r.ReadGxS32("m_ShakeTimeLeft", m_ShakeTimeLeft);
    r.ReadGxS32("m_ShakeTimeTotal", m_ShakeTimeTotal);
    r.ReadGxS32("m_MovieAutoDisappearTime", m_MovieAutoDisappearTime);
    r.ReadGxS32("m_LocalTransitMode", m_LocalTransitMode);
    // The label is not saved, so it is hidden after a load.
    m_ShowFileNameLabel = false;
    const GxLayerContentEnv env = GxGetLayerContentEnv(GxGetCore());
    for (int32_t i = 0; i < 2; ++i) {
        // A record plays its movie in its own slot whatever the stream says, so that the two
        // records never share a player.
        if (m_Content[i].m_ContentType == CONTENTTYPE_MOVIE) m_Content[i].m_MyChannel = static_cast<uint32_t>(i) + 1u;
        // Reload rebuilds each record's resources from its saved names using the core's content
        // environment.
        m_Content[i].Reload(env);
        if (!m_Content[i].IsMultiTexture()) continue;
        // A save is outside data: a list longer than a stand block may hold is none of play's.
        if (m_Content[i].m_MultiContentFileName.size() > kGxBoundStandParts) {
            GxPrintErrorLog(u"Error/GxTaskLayer ReadContent m_MultiContentFileName(%d/%d)\n",
                            static_cast<int32_t>(m_Content[i].m_MultiContentFileName.size()),
                            static_cast<int32_t>(kGxBoundStandParts));
            continue;
        }
        // Only marked here; the blend is built over later frames by ComposeLoaded, and the fade
        // waits until it is done.
        m_LoadedCompose[i] = true;
    }
    // A layer joins the waiting list only if at least one record needs composing, and it is
    // appended after every layer already waiting.
    if (IsComposingLoaded()) LoadedComposing().push_back(this);
    // True only when the reader counted no errors; the fields already read stay applied either
    // way.
    return r.GetErrorCount() == 0;
}

// ---- a save's stands, composed over frames ----

bool GxTaskLayer::ComposeLoaded()
{
    std::vector<GxTaskLayer*>& waiting = LoadedComposing();
    if (waiting.empty()) return true;
    const uint64_t start = GxGetWork();
    // The pacing is this work's bound, as a stand command's.
    const GxWorkPaced paced;
    while (!waiting.empty())
        if (!waiting.front()->ComposeLoadedRecords(start)) return false;
    return true;
}

bool GxTaskLayer::ComposeLoadedRecords(uint64_t start)
{
    // Loops until both flags are clear. It returns false to leave the blend in m_Compose, so the
    // next frame resumes it.
    while (IsComposingLoaded()) {
        // The current record first: the one the scene keeps once a cross-fade ends.
        const int32_t record = m_LoadedCompose[m_IndexPos] ? m_IndexPos : m_IndexPos ^ 1;
        GxLayerContent& c = m_Content[record];
        if (!c.IsMultiTexture()) {
            // Emptied meanwhile: the end of a cross-fade lets its old record go.
            m_LoadedCompose[record] = false;
            if (m_ComposeRecord == record) {
                m_Compose.reset();
                m_ComposeTexture.reset();
                m_ComposeRecord = -1;
            }
            continue;
        }
        // A new blend starts only when the record changed or none is in progress; otherwise the
        // blend left from an earlier frame goes on.
        if (m_ComposeRecord != record || !m_Compose) {
            m_ComposeRecord = record;
            m_ComposeTexture = std::make_unique<GxTexture>();
            m_Compose = std::make_unique<GxTextureMultiBlend>();
            m_Compose->Begin(*m_ComposeTexture, c.m_MultiContentFileName.front(), c.m_MultiContentFileName,
                             GXFMT_UNKNOWN, 1);
        }
        // One step whatever the share only when nothing was done yet this frame: every frame
        // goes on, and none takes more than play's.
        if (!StepComposeShare(start, GxGetWork() == start)) return false;
        if (m_Compose->GetState() == GxTextureMultiBlend::State::Done) {
            // As a stand's load fills its record; one that failed stays empty, said by the blend.
            c.m_Width = static_cast<int32_t>(m_ComposeTexture->GetImageWidth());
            c.m_Height = static_cast<int32_t>(m_ComposeTexture->GetImageHeight());
            // The texture moves into the record, so the reset below does not free it.
            c.m_pTexture = std::move(m_ComposeTexture);
        }
        // Reached when the blend is done or has failed; either way this record no longer waits.
        m_LoadedCompose[record] = false;
        m_Compose.reset();
        m_ComposeTexture.reset();
        m_ComposeRecord = -1;
    }
    // Both records are settled, so the layer leaves the waiting list.
    Unlist(this);
    return true;
}

void GxTaskLayer::DropLoadedCompose()
{
    // An in-progress blend is abandoned; its record keeps no composed texture.
    if (m_ComposeRecord >= 0) {
        m_Compose.reset();
        m_ComposeTexture.reset();
        m_ComposeRecord = -1;
    }
    if (!IsComposingLoaded()) return;
    // Clearing both flags ends the hold on the cross-fade in Update.
    m_LoadedCompose[0] = m_LoadedCompose[1] = false;
    Unlist(this);
}

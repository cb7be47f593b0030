/*
 * Builds and draws per-frame snapshots of a layered motion. Create evaluates each layer's tracks
 * into reused layer records. CreateCombinedParam then walks the layer tree to set local and
 * combined matrices and to resolve inherited blend modes. GxNcBuildLayerVertices fills colours,
 * five vertices and UVs, and recurses into a nested GxNcMotionSnapShotEx when an image key names a
 * motion group. Draw reads those records and issues one five-point textured draw per shown layer,
 * or recurses into the nested snapshot. GxNcCountLayerSnapShots bounds how many layer records that
 * nesting can hold; its results are memoised per motion and depth and capped.
 */
#include "layer/GxNcSnapshot.h"

#include <algorithm>
#include <cfloat>
#include <map>
#include <utility>

#include "core/GxLog.h"
#include "core/GxWork.h"
#include "graphics/GxGraphics.h"
#include "layer/GxNcEvaluate.h"
#include "layer/GxNcImageSet.h"

// ---- default track results ----

const GxNcImageKey& GxNcDefaultImageKey()
{
    // A function-local static lives for the whole program, so every snapshot's m_pImageKey can
    // point at it without dangling.
    static const GxNcImageKey key;
    return key;
}

GxNcVector4Key GxNcDefaultVector4Key() { return GxNcVector4Key(); }

GxNcVector2Key GxNcDefaultScale2DKey()
{
    GxNcVector2Key key;
    // CreateCombinedParam_Sub multiplies this into m_Scale's x and y, so (1, 1) leaves the layer's
    // scale unchanged.
    key.m_Value = GxVector2(1.0f, 1.0f);
    return key;
}

GxNcFloatKey GxNcDefaultAlphaKey()
{
    GxNcFloatKey key;
    // GxNcBuildLayerVertices multiplies every vertex alpha by this value, so 1 keeps colours as
    // keyed.
    key.m_Value = 1.0f;
    return key;
}

GxNcUIntKey GxNcDefaultVisibleKey()
{
    GxNcUIntKey key;
    // Draw skips layers whose visible result is 0, so by default a layer is shown.
    key.m_Value = 1;
    return key;
}

GxNcVertexKey GxNcDefaultVertexKey() { return GxNcVertexKey(); }

// ---- layer snapshot ----

GxNcLayerSnapShotEx::GxNcLayerSnapShotEx()
    : m_pImageKey(&GxNcDefaultImageKey()),
      m_Position(GxNcDefaultVector4Key()),
      m_Scale(GxNcDefaultVector4Key()),
      m_Rotation(GxNcDefaultVector4Key()),
      m_Center(GxNcDefaultVector4Key()),
      m_Scale2D(GxNcDefaultScale2DKey()),
      m_Alpha(GxNcDefaultAlphaKey()),
      m_Visible(GxNcDefaultVisibleKey()),
      m_VertexOffset(GxNcDefaultVertexKey()),
      m_VertexColor(GxNcDefaultVertexKey())
{
}

GxNcLayerSnapShotEx::~GxNcLayerSnapShotEx() = default;

// The nested snapshot is copied through GxNcMotionSnapShotEx's defaulted copy, which copies its
// layer vector and so recurses down the whole nesting; m_pImageKey keeps pointing at the same key.
GxNcLayerSnapShotEx::GxNcLayerSnapShotEx(const GxNcLayerSnapShotEx& other)
    : m_Time(other.m_Time),
      m_LoopLength(other.m_LoopLength),
      m_pLayer(other.m_pLayer),
      m_pNested(other.m_pNested ? std::make_unique<GxNcMotionSnapShotEx>(*other.m_pNested) : nullptr),
      m_pImageKey(other.m_pImageKey),
      m_Position(other.m_Position),
      m_Scale(other.m_Scale),
      m_Rotation(other.m_Rotation),
      m_Center(other.m_Center),
      m_Scale2D(other.m_Scale2D),
      m_Alpha(other.m_Alpha),
      m_Visible(other.m_Visible),
      m_VertexOffset(other.m_VertexOffset),
      m_VertexColor(other.m_VertexColor),
      m_UVOffset(other.m_UVOffset),
      m_BlendMode(other.m_BlendMode),
      m_LocalMatrix(other.m_LocalMatrix),
      m_CombinedMatrix(other.m_CombinedMatrix)
{
    // Raw arrays cannot be copied in the initialiser list, so they are copied element by element
    // here.
    std::copy(std::begin(other.m_Vertex), std::end(other.m_Vertex), m_Vertex);
    std::copy(std::begin(other.m_UV), std::end(other.m_UV), m_UV);
    std::copy(std::begin(other.m_Color), std::end(other.m_Color), m_Color);
}

GxNcLayerSnapShotEx& GxNcLayerSnapShotEx::operator=(const GxNcLayerSnapShotEx& other)
{
    if (this != &other) {
        // The full copy, nested allocation included, is made before any member changes, so a
        // throwing allocation leaves *this as it was; the nested snapshot is then moved rather
        // than copied twice.
        GxNcLayerSnapShotEx copy(other);
        m_pNested = std::move(copy.m_pNested);
        m_Time = copy.m_Time;
        m_LoopLength = copy.m_LoopLength;
        m_pLayer = copy.m_pLayer;
        m_pImageKey = copy.m_pImageKey;
        m_Position = copy.m_Position;
        m_Scale = copy.m_Scale;
        m_Rotation = copy.m_Rotation;
        m_Center = copy.m_Center;
        m_Scale2D = copy.m_Scale2D;
        m_Alpha = copy.m_Alpha;
        m_Visible = copy.m_Visible;
        m_VertexOffset = copy.m_VertexOffset;
        m_VertexColor = copy.m_VertexColor;
        m_UVOffset = copy.m_UVOffset;
        m_BlendMode = copy.m_BlendMode;
        m_LocalMatrix = copy.m_LocalMatrix;
        m_CombinedMatrix = copy.m_CombinedMatrix;
        std::copy(std::begin(copy.m_Vertex), std::end(copy.m_Vertex), m_Vertex);
        std::copy(std::begin(copy.m_UV), std::end(copy.m_UV), m_UV);
        std::copy(std::begin(copy.m_Color), std::end(copy.m_Color), m_Color);
    }
    return *this;
}

// ---- motion snapshot ----

GxNcMotionSnapShotEx::GxNcMotionSnapShotEx()
    : m_BoundsMin(FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX), m_BoundsMax(-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX)
{
}

void GxNcMotionSnapShotEx::Clear()
{
    m_pMotion = nullptr;
    // Nested snapshots of all records are freed, including those past m_LayerCount, while the
    // vector keeps its records for reuse.
    for (auto& s : m_LayerSnapShots) s.m_pNested.reset();
    m_LayerCount = 0;
    m_LayersUsed = 0;
    m_Time = 0;
    m_LoopLength = 1;
}

void GxNcMotionSnapShotEx::Create(void* context, const GxNcMotion* motion, int32_t time, const GxVector4& offset,
                                  const GxMatrix* baseMatrix, float alpha, const GxFColor& color, int32_t depth,
                                  GxNcMotionListener* listener)
{
    (void)alpha;  // reaches nested motions through each layer's own alpha result
    if (!motion) return;
    m_pMotion = motion;
    m_Offset = offset;
    m_Time = time;
    // An end time of 1 or less yields 1, so the loop length is never 0 or negative.
    m_LoopLength = motion->m_EndTime > 1 ? motion->m_EndTime : 1;
    m_LayerCount = motion->GetLayerCount();
    // The vector only grows, so records and their nested snapshots can be reused from frame to
    // frame.
    if (m_LayerSnapShots.size() < static_cast<size_t>(m_LayerCount))
        m_LayerSnapShots.resize(static_cast<size_t>(m_LayerCount));
    // Records past the motion's layers keep no nested motion, so that what is held stays within
    // what GxNcCountLayerSnapShots promised.
    for (int32_t i = m_LayerCount; i < m_LayersUsed; ++i) m_LayerSnapShots[static_cast<size_t>(i)].m_pNested.reset();
    m_LayersUsed = m_LayerCount;
    // Work is charged in proportion to the layer count before any layer is evaluated.
    GxChargeWork(static_cast<uint64_t>(m_LayerCount) * kGxWorkPerMotionLayer);
    for (int32_t i = 0; i < m_LayerCount; ++i) {
        const GxNcLayer* layer = motion->m_LayerList[static_cast<size_t>(i)].get();
        GxNcEvaluateLayerTracks(m_LayerSnapShots[static_cast<size_t>(i)], layer, time, m_LoopLength,
                                layer ? layer->m_LoopMode : 0);
    }
    // This must run before the vertices are built: GxNcBuildLayerVertices transforms by
    // m_CombinedMatrix and hands it to nested motions as their base matrix.
    CreateCombinedParam(baseMatrix);
    for (int32_t i = 0; i < m_LayerCount; ++i)
        GxNcBuildLayerVertices(m_LayerSnapShots[static_cast<size_t>(i)], context, offset, depth, listener, color);
    // Nested Create calls receive the same listener, so their sound and event keys are reported as
    // well.
    if (!listener) return;
    const auto& sounds = motion->m_SoundTrack;
    if (!sounds.empty()) {
        // A sound key is reported only when its time equals the snapshot time exactly; a frame
        // that steps past the key does not report it.
        const int32_t i = GxNcFindKeyIndexAtTime(sounds.data(), static_cast<int32_t>(sounds.size()), time);
        if (sounds[static_cast<size_t>(i)].m_Time == time) listener->OnSoundKey(sounds[static_cast<size_t>(i)]);
    }
    // Each event track is checked on its own, so at most one key per track is reported per Create.
    for (const auto& events : motion->m_EventTracks) {
        if (events.empty()) continue;
        const int32_t i = GxNcFindKeyIndexAtTime(events.data(), static_cast<int32_t>(events.size()), time);
        if (events[static_cast<size_t>(i)].m_Time == time) listener->OnEventKey(events[static_cast<size_t>(i)]);
    }
}

void GxNcMotionSnapShotEx::CreateCombinedParam(const GxMatrix* baseMatrix)
{
    if (!m_pMotion) return;
    const GxMatrix start = baseMatrix ? *baseMatrix : GxMatrix();
    // Blend 1 is passed at the root, so a layer whose own preset and every ancestor's are 0 ends
    // with blend 1.
    CreateCombinedParam_Sub(1, m_pMotion->GetTreeTop(), start);
}

void GxNcMotionSnapShotEx::CreateCombinedParam_Sub(uint32_t parentBlend, const GxNcLayerNode* node,
                                                   const GxMatrix& parentMatrix)
{
    for (; node; node = node->Next()) {
        // An unlinked node skips its own subtree only; its siblings are still combined, so they
        // do not keep last frame's matrices.
        if (node->m_LayerIndex < 0 || node->m_LayerIndex >= m_LayerCount) {
            GxPrintErrorLog(u"GxNcMotionSnapShotEx::CreateCombinedParam_Sub/Layer:%s Tree is not prepared\n",
                            node->m_LayerName);
            continue;
        }
        GxNcLayerSnapShotEx& s = m_LayerSnapShots[static_cast<size_t>(node->m_LayerIndex)];
        const GxVector4& scale = s.m_Scale.m_Value;
        const GxVector4& pos = s.m_Position.m_Value;
        const GxVector4& rot = s.m_Rotation.m_Value;
        const GxVector4& centre = s.m_Center.m_Value;
        // Example: scale2D (2, 1) with scale (0.5, 3, 1) gives a scale of (1, 3, 1); rotations are
        // converted from degrees to radians.
        s.m_LocalMatrix.SetWorld(GxVector3(s.m_Scale2D.m_Value.x * scale.x, s.m_Scale2D.m_Value.y * scale.y, scale.z),
                                 GxVector3(pos.x, pos.y, pos.z),
                                 GxVector3(rot.x * GxDegToRad, rot.y * GxDegToRad, rot.z * GxDegToRad),
                                 GxVector3(centre.x, centre.y, centre.z));
        // Vertices are multiplied as row vectors (v * matrix), so the local transform is applied
        // first and the parent's after it.
        s.m_CombinedMatrix = s.m_LocalMatrix * parentMatrix;
        const uint32_t own = s.m_pLayer ? s.m_pLayer->m_BlendMode : 0;
        // Example: a parent blend of 3 with an own preset of 0 gives 3; an own preset of 5 gives
        // 5.
        s.m_BlendMode = own != 0 ? own : parentBlend;
        // Children receive this layer's combined matrix and resolved blend, so both carry down any
        // number of levels.
        if (node->Child()) CreateCombinedParam_Sub(s.m_BlendMode, node->Child(), s.m_CombinedMatrix);
    }
}

namespace {

// Nested times are computed in 64 bits and saturated here before being passed to Create.
int32_t ClampToInt32(int64_t v)
{
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

void SetRect(GxNcLayerSnapShotEx& s, float w, float h)
{
    // The rectangle is centred on the origin: w = 64 puts x at -32 and 32, with the centre vertex
    // at 0.
    const float l = -w / 2.0f, t = -h / 2.0f, r = w / 2.0f, b = h / 2.0f;
    s.m_Vertex[0] = GxVector4(l, t, 0.0f, 0.0f);
    s.m_Vertex[1] = GxVector4(l, b, 0.0f, 0.0f);
    s.m_Vertex[2] = GxVector4(r, b, 0.0f, 0.0f);
    s.m_Vertex[3] = GxVector4(r, t, 0.0f, 0.0f);
    s.m_Vertex[4] = GxVector4(0.0f, 0.0f, 0.0f, 0.0f);
}

void SetDefaultUV(GxNcLayerSnapShotEx& s)
{
    s.m_UV[0] = GxVector2(0.0f, 0.0f);
    s.m_UV[1] = GxVector2(0.0f, 1.0f);
    s.m_UV[2] = GxVector2(1.0f, 1.0f);
    s.m_UV[3] = GxVector2(1.0f, 0.0f);
    s.m_UV[4] = GxVector2(0.5f, 0.5f);
}

const GxNcCrammedPattern* FindPattern(const GxNcImageKey& key)
{
    const GxNcOriginImage* image = key.m_pOriginImage;
    // Returns null for a key with no image or an out-of-range pattern index, which sends callers
    // to their fallbacks.
    if (!image || key.m_PatternIndex < 0 || key.m_PatternIndex >= image->GetPatternCount()) return nullptr;
    return &image->m_PatternArray[static_cast<size_t>(key.m_PatternIndex)];
}

}  // namespace

namespace {

// Whether the key shows a nested motion (as GxNcBuildLayerVertices decides).
const GxNcMotion* NestedMotion(const GxNcImageKey& key)
{
    // The motion pointer may still be null here; callers test the result.
    return key.m_ImageSetName.empty() && !key.m_MotionGroupName.empty() ? key.m_pMotion : nullptr;
}

class SnapShotCounter
{
public:
    // The cap bounds every partial sum; Count returns at most cap + 1.
    explicit SnapShotCounter(uint64_t cap) : m_Cap(cap) {}

    uint64_t Count(const GxNcMotion* motion, int32_t depth)
    {
        if (!motion) return 0;
        const auto key = std::make_pair(motion, depth);
        // Memoising by (motion, depth) counts a motion that is shown by many keys only once per
        // depth.
        if (auto it = m_Counted.find(key); it != m_Counted.end()) return it->second;
        uint64_t sum = static_cast<uint64_t>(motion->GetLayerCount());
        for (const auto& layer : motion->m_LayerList) {
            // Once the sum passes the cap or the depth is used up, the remaining layers add
            // nothing; at depth 0 only the motion's own layers count.
            if (sum > m_Cap || depth <= 0) break;
            if (!layer) continue;
            uint64_t mostLayers = 0, mostBelow = 0;
            GxChargeWork(layer->m_ImageTrack.size());
            for (const GxNcImageKey& k : layer->m_ImageTrack) {
                const GxNcMotion* nested = NestedMotion(k);
                if (!nested) continue;
                const uint64_t layers = static_cast<uint64_t>(nested->GetLayerCount());
                // Example: keys show A (3 layers, 10 in all) and B (5 layers, 6 in all);
                // mostLayers is 5 and mostBelow is max(7, 1) = 7, so the layer adds 12.
                const uint64_t all = Count(nested, depth - 1);
                mostLayers = std::max(mostLayers, layers);
                // The min keeps the unsigned subtraction from wrapping when the total is below the
                // layer count.
                mostBelow = std::max(mostBelow, all - std::min(all, layers));
            }
            // Each addition is capped at cap + 1, so with cap at most half of UINT64_MAX the sum
            // cannot overflow.
            sum += std::min(mostLayers + mostBelow, m_Cap + 1);
        }
        // Any total over the cap is stored and returned as cap + 1.
        sum = std::min(sum, m_Cap + 1);
        m_Counted.emplace(key, sum);
        return sum;
    }

private:
    uint64_t m_Cap;
    std::map<std::pair<const GxNcMotion*, int32_t>, uint64_t> m_Counted;
};

}  // namespace

uint64_t GxNcCountLayerSnapShots(const GxNcMotion* motion, int32_t depth, uint64_t cap)
{
    // Halving keeps cap + 1, and sums of two such values, from overflowing.
    if (cap >= UINT64_MAX / 2) cap = UINT64_MAX / 2;
    return SnapShotCounter(cap).Count(motion, depth);
}

void GxNcBuildLayerVertices(GxNcLayerSnapShotEx& s, void* context, const GxVector4& offset, int32_t depth,
                            GxNcMotionListener* listener, const GxFColor& q)
{
    const float alpha = s.m_Alpha.m_Value;
    for (int k = 0; k < kGxNcVertexCount; ++k) {
        const GxVector4& c = s.m_VertexColor.m_Value[k];
        // Example: vertex alpha 1, layer alpha 0.5 and tint alpha 0.8 give 0.4.
        s.m_Color[k] = GxFColor(c.x * q.r, c.y * q.g, c.z * q.b, c.w * alpha * q.a);
    }

    const GxNcImageKey& key = s.ImageKey();
    bool nested = false;
    // Three cases follow: a pattern is found; no image set is named (a blank rectangle, or a
    // nested motion); or an image set is named without a matching pattern, which gives a 64 by 64
    // placeholder.
    if (const GxNcCrammedPattern* p = FindPattern(key)) {
        const float left = static_cast<float>(p->m_CrammedOffsetLeft);
        const float top = static_cast<float>(p->m_CrammedOffsetTop);
        const float width = static_cast<float>(p->m_CrammedWidth);
        const float height = static_cast<float>(p->m_CrammedHeight);
        s.m_Vertex[0] = GxVector4(left, top, 0.0f, 0.0f);
        s.m_Vertex[1] = GxVector4(left, top + height, 0.0f, 0.0f);
        s.m_Vertex[2] = GxVector4(left + width, top + height, 0.0f, 0.0f);
        s.m_Vertex[3] = GxVector4(left + width, top, 0.0f, 0.0f);
        s.m_Vertex[4] = GxVector4(left + width / 2.0f, top + height / 2.0f, 0.0f, 0.0f);
        const GxTexture* whole = key.m_pOriginImage->m_pTexture;
        const GxNcGraphicsHooks& hooks = GxNcGetGraphicsHooks();
        // A pattern on a textured crammed page takes its raw UV rectangle directly.
        if (p->m_pCrammedImage && p->m_pCrammedImage->m_pTexture) {
            const GxFRect& uv = p->m_CrammedRawUV;
            s.m_UV[0] = GxVector2(uv.left, uv.top);
            s.m_UV[1] = GxVector2(uv.left, uv.bottom);
            s.m_UV[2] = GxVector2(uv.right, uv.bottom);
            s.m_UV[3] = GxVector2(uv.right, uv.top);
            s.m_UV[4] = GxVector2((uv.left + uv.right) / 2.0f, (uv.top + uv.bottom) / 2.0f);
        } else if (whole && hooks.m_GetU && hooks.m_GetV) {
            const float cellLeft = static_cast<float>(p->m_Left), cellTop = static_cast<float>(p->m_Top);
            for (int k = 0; k < kGxNcVertexCount; ++k)
                s.m_UV[k] = GxVector2(hooks.m_GetU(whole, cellLeft + s.m_Vertex[k].x),
                                      hooks.m_GetV(whole, cellTop + s.m_Vertex[k].y));
        } else {
            SetDefaultUV(s);
        }
        // Without any texture the default UVs are left unshifted.
        if ((p->m_pCrammedImage && p->m_pCrammedImage->m_pTexture) || whole) {
            for (auto& uv : s.m_UV) uv = GxVector2(uv.x + s.m_UVOffset.x, uv.y + s.m_UVOffset.y);
        }
        for (int k = 0; k < kGxNcVertexCount; ++k) {
            const GxVector4& d = s.m_VertexOffset.m_Value[k];
            // The deformation is added and the pattern's centre is subtracted: with left 10, width
            // 20 and centre 20, x runs from -10 to 10.
            s.m_Vertex[k].x += d.x - p->m_CenterPosX;
            s.m_Vertex[k].y += d.y - p->m_CenterPosY;
        }
    } else if (key.m_ImageSetName.empty()) {
        SetRect(s, static_cast<float>(key.m_Width), static_cast<float>(key.m_Height));
        SetDefaultUV(s);
        const GxNcMotion* m = key.m_pMotion;
        // depth > 0 stops nesting once the depth handed to Create is used up.
        if (!key.m_MotionGroupName.empty() && m && depth > 0) {
            const GxNcLayer* layer = s.m_pLayer;
            int64_t t = s.m_Time;
            // Loop mode 2 wraps the layer time by the layer's last time, at least 1.
            if (layer && layer->m_LoopMode == 2) t %= layer->m_LastTime > 1 ? layer->m_LastTime : 1;
            // Example: layer time 30, key time 20 and offset frame 5 give 15.
            t += static_cast<int64_t>(key.m_OffsetFrame) - key.m_Time;
            if (t < 0) t = 0;
            // Example: 15 with a nested end time of 10 wraps to 5 when the key loops.
            if (key.m_LoopMode != 0) t %= m->m_EndTime > 1 ? m->m_EndTime : 1;
            // The existing nested snapshot is reused, so its layer records stay allocated.
            if (!s.m_pNested) s.m_pNested = std::make_unique<GxNcMotionSnapShotEx>();
            // The nested motion takes this layer's combined matrix as its base, vertex 0's colour
            // as its tint and one less depth.
            s.m_pNested->Create(context, m, ClampToInt32(t), offset, &s.m_CombinedMatrix, alpha, s.m_Color[0],
                                depth - 1, listener);
            nested = true;
        }
    } else {
        SetRect(s, 64.0f, 64.0f);
        SetDefaultUV(s);
    }
    // Any frame in which the layer shows no nested motion frees its nested snapshot, keeping
    // memory within GxNcCountLayerSnapShots' bound.
    if (!nested) s.m_pNested.reset();

    for (auto& v : s.m_Vertex) {
        const GxVector3 t = GxVector3(v.x, v.y, v.z) * s.m_CombinedMatrix;
        // The offset is added after the combined transform, and w is cleared.
        v = GxVector4(t.x + offset.x, t.y + offset.y, t.z + offset.z, 0.0f);
    }
}

void GxNcMotionSnapShotEx::Draw(const GxMatrix& matrix, float alphaFactor, const GxFColor& color,
                                const GxFColor& specular, uint32_t filter, int32_t blend,
                                GxNcMotionListener* hook) const
{
    if (!m_pMotion) return;
    // Taking the smaller count guards against a motion whose layer list no longer matches the
    // records.
    const int32_t count = std::min(m_pMotion->GetLayerCount(), m_LayerCount);
    const GxFColor q(color.r, color.g, color.b, color.a * alphaFactor);
    const GxColor packedSpecular = GxPackColorArgb(specular);
    for (int32_t i = count - 1; i >= 0; --i) {
        const GxNcLayerSnapShotEx& s = m_LayerSnapShots[static_cast<size_t>(i)];
        const GxNcLayer* layer = m_pMotion->m_LayerList[static_cast<size_t>(i)].get();
        if (!layer) continue;
        // The hook is asked before any visibility test, so it may draw layers that would otherwise
        // be skipped.
        if (hook && hook->DrawLayer(*this, s, matrix, color, filter, blend)) continue;
        const GxNcImageKey& key = s.ImageKey();
        if (layer->m_EditVisible == 0 || layer->m_LayerType == 1 || layer->m_LayerType == 2) continue;
        if (key.m_ImageSetName.empty() && key.m_MotionGroupName.empty()) continue;
        if (s.m_Visible.m_Value == 0) continue;
        if (s.m_pNested) {
            // Nested layers get filter and blend 0 and no hook, so this call's overrides and hook
            // do not reach them; their vertices already include this layer's combined matrix.
            s.m_pNested->Draw(matrix, alphaFactor, color, specular, 0, 0, nullptr);
            continue;
        }
        const GxNcCrammedPattern* p = FindPattern(key);
        // A pattern whose page has no texture would come out as an untextured white shape.
        if (!p || !p->m_pCrammedImage || !p->m_pCrammedImage->m_pTexture) continue;
        GxVector3 points[kGxNcVertexCount];
        GxColor diffuse[kGxNcVertexCount];
        GxColor speculars[kGxNcVertexCount];
        for (int k = 0; k < kGxNcVertexCount; ++k) {
            const GxVector4& v = s.m_Vertex[k];
            // Stored vertices are already in motion space plus offset; only the draw matrix is
            // applied here.
            points[k] = GxVector3(v.x, v.y, v.z) * matrix;
            const GxFColor& c = s.m_Color[k];
            // Each vertex colour is multiplied by the tint, whose alpha already includes
            // alphaFactor.
            diffuse[k] = GxPackColorArgb(GxFColor(c.r * q.r, c.g * q.g, c.b * q.b, c.a * q.a));
            speculars[k] = packedSpecular;
        }
        GxGraphics::SetTextureFilter(filter != 0 ? filter : layer->m_FilterMode);
        // A non-zero blend argument overrides the layer's resolved blend mode.
        GxGraphics::DrawTextureFivePoint(p->m_pCrammedImage->m_pTexture, points, s.m_UV, GxVector2(), diffuse,
                                         speculars, blend != 0 ? blend : static_cast<int32_t>(s.m_BlendMode));
    }
}

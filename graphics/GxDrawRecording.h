// A frame keyed by its calls. While a recording is open, every call of the graphics layer that
// would reach the device (a draw, a clear, a state, the scene brackets) first adds itself, by
// value, to the frame's key: draws go in as the vertices, texture and blend they end in, so the
// key holds everything a picture is made from but the textures' pixels and the state the device
// was left in, which the device vouches for (GxDevice::RepeatShownFrame). What a task draws from
// is keyed because it is drawn; no class lists its inputs a second time.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/GxDrawKey.h"
#include "platform/device/GxDeviceTypes.h"

enum class GxRecordedOp : uint8_t {
    Fan,
    Glyph,
    GlyphEdge,
    Clear,
    BeginScene,
    EndScene,
    Viewport,
    RenderState,
    TextureStageState,
    Texture,
    TextureFilter,
    BlendMode,
    SoftwareVertexProcessing,
    DefaultRenderState,
    GlyphSampling,
    PointLightCount,
    PointLight,
    DirectionalLight,
};

class GxDrawRecording
{
public:
    // only: the calls are added and nothing reaches the device (the frame is keyed before it is
    // known whether to draw it); otherwise they are carried out as well. Recordings do not nest.
    GxDrawRecording(GxDrawKey& key, bool only)
    {
        s_Open = true;
        s_Only = only;
        s_Refused = false;
        s_Key = &key;
    }
    ~GxDrawRecording()
    {
        s_Open = false;
        s_Only = false;
        s_Key = nullptr;
    }
    GxDrawRecording(const GxDrawRecording&) = delete;
    GxDrawRecording& operator=(const GxDrawRecording&) = delete;

    // False when a call that no key can stand for came (a change of render target: what the
    // frame then draws from is a picture drawn in the same frame).
    bool Keyed() const { return !s_Refused; }

    // For such a call: the frame is not keyed. True when the call must do nothing (only keying).
    static bool Refuse()
    {
        if (!s_Open) return false;
        s_Refused = true;
        return s_Only;
    }
    static bool IsOpen() { return s_Open; }
    // Whether the calls now only go to a key, nothing reaching the device.
    static bool IsOnly() { return s_Open && s_Only; }

private:
    friend class GxRecordedCall;
    inline static bool s_Open = false;
    inline static bool s_Only = false;
    inline static bool s_Refused = false;
    // The key calls go to; none while a recorded call is carried out (its own calls are part of it).
    inline static GxDrawKey* s_Key = nullptr;
};

// What every draw reads besides its arguments: the draw matrix and the viewport.
void GxKeyAddDrawPlacement(GxDrawKey& key);

// A run of vertices, by value.
struct GxRecordedVertices
{
    const GxScreenVertex* vertices;
    uint32_t count;
};

inline void GxKeyAdd(GxDrawKey& key, const GxRecordedVertices& v)
{
    // Whole: the vertex has no padding, and a frame's thousands of them are most of its key.
    static_assert(sizeof(GxScreenVertex) == 6 * sizeof(float) + 2 * sizeof(uint32_t), "no padding");
    key.Add(v.count);
    key.AddBytes(v.vertices, sizeof(GxScreenVertex) * v.count);
}
// A rectangle that may be none.
inline void GxKeyAdd(GxDrawKey& key, const GxRectL* r)
{
    key.Add(r != nullptr);
    if (!r) return;
    key.Add(r->left);
    key.Add(r->top);
    key.Add(r->right);
    key.Add(r->bottom);
}
// A texture goes in by who it is, not by its address: a picture replaced at once lets its
// textures go before the new ones are made, which may take the same addresses.
class GxDeviceTexture;
void GxKeyAddTexture(GxDrawKey& key, GxDeviceTexture* texture);
inline void GxKeyAdd(GxDrawKey& key, GxDeviceTexture* texture) { GxKeyAddTexture(key, texture); }
// Other pointers go in as identities, so a rectangle must not come as one.
template <class T>
void GxKeyAdd(GxDrawKey& key, const T& value)
{
    static_assert(!std::is_same_v<T, GxRectL*>, "a rectangle goes in by value: pass it as const GxRectL*");
    key.Add(value);
}

// One call of the graphics layer, added to the open recording. Skip(): the caller returns at once,
// the frame only being keyed. Otherwise the call is carried out with the recording held, so that
// the calls it makes itself are not added again: a frame keys alike whether it is drawn or not.
class GxRecordedCall
{
public:
    template <class... Args>
    explicit GxRecordedCall(GxRecordedOp op, const Args&... args)
    {
        GxDrawKey* key = GxDrawRecording::s_Key;
        if (!key) return;
        key->Add(static_cast<uint8_t>(op));
        (GxKeyAdd(*key, args), ...);
        if (GxDrawRecording::s_Only) {
            m_Skip = true;
            return;
        }
        m_Held = key;
        GxDrawRecording::s_Key = nullptr;
    }
    ~GxRecordedCall()
    {
        if (m_Held) GxDrawRecording::s_Key = m_Held;
    }
    GxRecordedCall(const GxRecordedCall&) = delete;
    GxRecordedCall& operator=(const GxRecordedCall&) = delete;

    bool Skip() const { return m_Skip; }

private:
    GxDrawKey* m_Held = nullptr;
    bool m_Skip = false;
};

/*
 * Holds the textures of the device and the surfaces that give access to their levels. MakeTexture
 * checks size, format and the texture budget, charges the budget in full, and adds the texture to
 * the device's live list; the texture's destructor calls ForgetTexture to undo this. Pixels are
 * kept in a CPU copy per level that is allocated on first use. A write lock calls
 * TextureWillChange, SyncFromDevice pulls in pixels the GPU holds newer, and unlocking pushes the
 * locked rectangle back through NativeUploadTexture. The Native methods are hooks whose base
 * versions do no backend work.
 */
#include "platform/device/GxDeviceCore.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/device/GxDeviceCoreInternal.h"

using GxDeviceCoreInternal::Contains;
using GxDeviceCoreInternal::RectInside;

// ---- Textures -----------------------------------------------------------------------------------

namespace {

// Counts the mip levels down to 1x1 of the longer side. 256x64 gives 256, 128, 64, 32, 16, 8, 4,
// 2, 1, which is 9 levels. 1x1 gives 1.
uint32_t FullChain(uint32_t width, uint32_t height)
{
    uint32_t n = 1;
    for (uint32_t s = std::max(width, height); s > 1; s >>= 1) ++n;
    return n;
}

// The largest level the engine may ask for: 16384 x 16384 x 4 bytes.
constexpr uint64_t kMaxLevelBytes = 1ull << 30;

// A texture's charge against the budget: every level once for the CPU copy, and once more for
// the backend's copy where there is one (managed and default pool).
uint64_t TextureBudgetBytes(GxCoreTexture& texture)
{
    // Two levels at 4 bytes per pixel, 256x256 and 128x128, give 262144 + 65536 = 327680 bytes, or
    // 655360 when the texture has a device copy.
    uint64_t bytes = 0;
    for (uint32_t i = 0; i < texture.GetLevelCount(); ++i) {
        const GxCoreTexture::Level& l = texture.LevelAt(i);
        bytes += static_cast<uint64_t>(l.pitch) * l.height;
    }
    return texture.HasDeviceCopy() ? bytes * 2 : bytes;
}

}  // namespace

uint64_t GxDeviceCore::NextSerial()
{
    // One counter is shared by every device in the process and starts at 1. Relaxed ordering still
    // gives each caller a distinct value; it orders nothing else.
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

GxCoreTexture::GxCoreTexture(GxDeviceCore* device, const GxSurfaceDesc& desc, uint32_t levels, bool standalone)
    : serial(GxDeviceCore::NextSerial()), m_Device(device), m_Desc(desc), m_Standalone(standalone)
{
    m_Levels.resize(levels);
    m_Surfaces.assign(levels, nullptr);
    uint32_t w = desc.Width, h = desc.Height;
    uint32_t bpp = GxFormatBytesPerPixel(desc.Format);
    // Each level halves the one before, rounding down, with a floor of 1. 100x30 gives 100x30,
    // 50x15, 25x7 and 12x3. Pitch is width times bytes per pixel with no padding, and the pixels
    // themselves are allocated later, in Bits.
    for (auto& l : m_Levels) {
        l.width = w;
        l.height = h;
        l.pitch = w * bpp;
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
}

GxCoreTexture::~GxCoreTexture()
{
    // Removes the texture from the device's live list and budget, if it is still attached. Freeing
    // a level that was never allocated is a no-op on null.
    if (m_Device) m_Device->ForgetTexture(this);
    for (auto& l : m_Levels) std::free(l.bits);
}

bool GxCoreTexture::SizeAllowed() const
{
    for (const auto& l : m_Levels) {
        uint64_t bytes = static_cast<uint64_t>(l.pitch) * l.height;
        // A level of zero bytes, or one above 1 GiB, fails the whole texture.
        if (bytes == 0 || bytes > kMaxLevelBytes) return false;
    }
    return true;
}

uint8_t* GxCoreTexture::Bits(uint32_t level)
{
    Level& l = m_Levels[level];
    if (!l.bits) {
        // Zero-filled on first use. If the allocation fails, null is returned and the next call
        // tries again.
        l.bits = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(l.pitch) * l.height, 1));
        // The content made at its first use: it counts as the texture's first write.
        if (l.bits && level == 0) FillInto(l.bits);
    }
    return l.bits;
}

bool GxCoreTexture::FillInto(uint8_t* bits)
{
    if (!m_Fill) return false;
    // The callback is moved out and cleared before it runs, so it can run at most once.
    ContentFill fill = std::move(m_Fill);
    m_Fill = nullptr;
    fill(bits, m_Levels[0].pitch);
    // Raises writes to at least 1, so SetContentOnUse refuses any later fill.
    writes = std::max<uint32_t>(writes, 1);
    return true;
}

GxResult GxCoreTexture::SetContentOnUse(ContentFill fill)
{
    // A fill is accepted only for a single-level managed texture that has no pixels, no native
    // texture and no writes yet.
    if (!m_Device || !fill || m_Levels.size() != 1 || m_Desc.Pool != GXPOOL_MANAGED || m_Levels[0].bits ||
        nativeTexture || writes != 0)
        return GXERR_INVALIDCALL;
    m_Fill = std::move(fill);
    return GX_OK;
}

bool GxCoreTexture::AnyLevelLocked() const
{
    for (const auto& l : m_Levels)
        if (l.locked) return true;
    return false;
}

GxResult GxCoreTexture::GetLevelDesc(uint32_t level, GxSurfaceDesc* desc)
{
    if (!desc || level >= m_Levels.size()) return GXERR_INVALIDCALL;
    *desc = m_Desc;
    desc->Width = m_Levels[level].width;
    desc->Height = m_Levels[level].height;
    return GX_OK;
}

GxResult GxCoreTexture::GetSurfaceLevel(uint32_t level, GxDeviceSurface** surface)
{
    if (!surface) return GXERR_INVALIDCALL;
    *surface = nullptr;
    if (level >= m_Levels.size()) return GXERR_INVALIDCALL;
    // Each level has at most one surface object. Later requests share it and add a reference. The
    // surface's destructor clears this slot.
    if (m_Surfaces[level]) {
        m_Surfaces[level]->AddRef();
    } else {
        m_Surfaces[level] = new GxCoreTextureSurface(this, level);
    }
    *surface = m_Surfaces[level];
    return GX_OK;
}

GxResult GxCoreTexture::LockRect(uint32_t level, GxLockedRect* locked, const GxRectL* rect, uint32_t flags)
{
    if (!m_Device || !locked || level >= m_Levels.size()) return GXERR_INVALIDCALL;
    // Default-pool resources are the GPU's own unless made dynamic (lockable render-target
    // surfaces are made so).
    bool lockable = m_Desc.Pool != GXPOOL_DEFAULT || (m_Desc.Usage & GXUSAGE_DYNAMIC);
    Level& l = m_Levels[level];
    // Each level takes one lock at a time. A second lock on the same level fails until UnlockRect.
    if (!lockable || l.locked) return GXERR_INVALIDCALL;
    GxRectL r = rect ? *rect : GxRectL{0, 0, static_cast<int32_t>(l.width), static_cast<int32_t>(l.height)};
    if (!RectInside(r, l.width, l.height)) return GXERR_INVALIDCALL;
    // Before the pixels are looked at: what still waits to draw with the texture is drawn first,
    // and that may leave the pixels to the GPU alone.
    if ((flags & GXLOCK_READONLY) == 0) m_Device->TextureWillChange(*this);
    // Runs after the version bump, so pixels the GPU holds newer are downloaded into the CPU copy
    // before the caller sees them.
    GxResult sync = m_Device->SyncFromDevice(*this, level);
    if (GxFailed(sync)) return sync;
    if (!Bits(level)) return GXERR_OUTOFMEMORY;
    uint32_t bpp = GxFormatBytesPerPixel(m_Desc.Format);
    locked->Pitch = static_cast<int32_t>(l.pitch);
    // The pointer starts at the rectangle's top-left pixel. With pitch 1024, 4 bytes per pixel and
    // a rectangle at left 10, top 3, the offset is 3 * 1024 + 10 * 4 = 3112.
    locked->pBits = l.bits + static_cast<size_t>(r.top) * l.pitch + static_cast<size_t>(r.left) * bpp;
    l.locked = true;
    l.readOnly = (flags & GXLOCK_READONLY) != 0;
    l.lockRect = r;
    return GX_OK;
}

GxResult GxCoreTexture::UnlockRect(uint32_t level)
{
    if (!m_Device || level >= m_Levels.size()) return GXERR_INVALIDCALL;
    Level& l = m_Levels[level];
    if (!l.locked) return GXERR_INVALIDCALL;
    l.locked = false;
    // Read-only locks, and textures without a device copy, neither count as a write nor upload.
    if (l.readOnly || !HasDeviceCopy()) return GX_OK;
    ++writes;
    // Only the rectangle given at lock time is uploaded.
    return m_Device->NativeUploadTexture(*this, level, l.lockRect);
}

// Every upload sends the pixels at once, so there is nothing to remember.
GxResult GxCoreTexture::AddDirtyRect(const GxRectL*) { return m_Device ? GX_OK : GXERR_INVALIDCALL; }

GxCoreTextureSurface::GxCoreTextureSurface(GxCoreTexture* texture, uint32_t level) : m_Texture(texture), m_Level(level)
{
    // The surface holds a reference to its texture, so the texture outlives every surface made
    // from it.
    m_Texture->AddRef();
}

GxCoreTextureSurface::~GxCoreTextureSurface()
{
    // The cache slot is cleared before the texture is released, because that release may destroy
    // the texture and its slot table.
    m_Texture->m_Surfaces[m_Level] = nullptr;
    m_Texture->Release();
}

GxResult GxCoreTextureSurface::GetDesc(GxSurfaceDesc* desc) { return m_Texture->GetLevelDesc(m_Level, desc); }

GxResult GxCoreTextureSurface::LockRect(GxLockedRect* locked, const GxRectL* rect, uint32_t flags)
{
    return m_Texture->LockRect(m_Level, locked, rect, flags);
}

GxResult GxCoreTextureSurface::UnlockRect() { return m_Texture->UnlockRect(m_Level); }

GxResult GxDeviceCore::NativeCreateTexture(GxCoreTexture&) { return GX_OK; }
GxResult GxDeviceCore::NativeUploadTexture(GxCoreTexture&, uint32_t, const GxRectL&) { return GX_OK; }
// The base device keeps no separate GPU pixels, so the CPU copy is already current and only the
// flag is cleared.
GxResult GxDeviceCore::NativeDownloadTexture(GxCoreTexture& texture, uint32_t)
{
    texture.gpuNewer = false;
    return GX_OK;
}
void GxDeviceCore::NativeReleaseTexture(GxCoreTexture&) {}
void GxDeviceCore::NativeTextureWillChange(GxCoreTexture&) {}

void GxDeviceCore::TextureWillChange(GxCoreTexture& texture)
{
    // A per-texture version and a device-wide change count let other parts see that the pixels are
    // about to change.
    ++texture.version;
    ++m_TextureChanges;
    NativeTextureWillChange(texture);
}

GxResult GxDeviceCore::NativeReadTexture(GxCoreTexture& texture, uint32_t level, GxPixelImage* image)
{
    GxCoreTexture::Level& l = texture.LevelAt(level);
    GxFormat f = texture.Desc().Format;
    uint32_t bpp = GxFormatBytesPerPixel(f);
    image->width = l.width;
    image->height = l.height;
    // Output rows are packed at the level's width, without its pitch, and each pixel is converted
    // to ARGB from the texture's format.
    image->pixels.resize(static_cast<size_t>(l.width) * l.height);
    // Allocating the level on first use means an untouched texture reads as zeros, or as its
    // pending content fill for level 0.
    if (!texture.Bits(level)) return GXERR_OUTOFMEMORY;
    for (uint32_t y = 0; y < l.height; ++y)
        for (uint32_t x = 0; x < l.width; ++x)
            image->pixels[static_cast<size_t>(y) * l.width + x] =
                GxPixelToArgb(f, l.bits + static_cast<size_t>(y) * l.pitch + static_cast<size_t>(x) * bpp);
    return GX_OK;
}

GxResult GxDeviceCore::ReadTexture(GxDeviceTexture* texture, uint32_t level, GxPixelImage* image)
{
    GxCoreTexture* t = OwnTexture(texture);
    // Textures from another device, or of another type, are refused, as are out-of-range levels.
    if (!t || !image || level >= t->GetLevelCount()) return GXERR_INVALIDCALL;
    return NativeReadTexture(*t, level, image);
}

GxCoreTextureSurface* GxDeviceCore::OwnTextureSurface(GxDeviceSurface* surface) const
{
    auto* s = dynamic_cast<GxCoreTextureSurface*>(surface);
    // Both lookups return null for objects of other types or of other devices, and for null
    // itself, which dynamic_cast passes through.
    return s && s->Texture()->Device() == this ? s : nullptr;
}

GxCoreTexture* GxDeviceCore::OwnTexture(GxDeviceTexture* texture) const
{
    auto* t = dynamic_cast<GxCoreTexture*>(texture);
    return t && t->Device() == this ? t : nullptr;
}

GxResult GxDeviceCore::SyncFromDevice(GxCoreTexture& texture, uint32_t level)
{
    // Pixels are downloaded only when the GPU copy is marked newer. The CPU copy is allocated
    // first so the download has somewhere to go.
    if (!texture.gpuNewer) return GX_OK;
    if (!texture.Bits(level)) return GXERR_OUTOFMEMORY;
    return NativeDownloadTexture(texture, level);
}

void GxDeviceCore::AddLiveTexture(GxCoreTexture* texture)
{
    m_LiveTextures.push_back(texture);
    ++m_TextureChanges;
}

void GxDeviceCore::ForgetTexture(GxCoreTexture* texture)
{
    auto it = std::find(m_LiveTextures.begin(), m_LiveTextures.end(), texture);
    // A texture that is not listed, such as one refused before being added or one already
    // detached, is left alone.
    if (it == m_LiveTextures.end()) return;
    *it = m_LiveTextures.back();
    m_LiveTextures.pop_back();
    ++m_TextureChanges;
    // The subtraction is clamped so the running total can never wrap below zero.
    m_TextureBytes -= std::min(m_TextureBytes, texture->budgetBytes);
    NativeReleaseTexture(*texture);
    if (texture->Desc().Pool == GXPOOL_DEFAULT && m_DefaultPoolObjects > 0) --m_DefaultPoolObjects;
}

void GxDeviceCore::DetachTextures()
{
    // Each texture loses its native copy and its tie to the device. The list and the budget then
    // start again from empty.
    for (GxCoreTexture* t : m_LiveTextures) {
        NativeReleaseTexture(*t);
        t->Detach();
    }
    m_LiveTextures.clear();
    m_TextureBytes = 0;
    ++m_TextureChanges;
}

GxResult GxDeviceCore::MakeTexture(const GxSurfaceDesc& desc, uint32_t levels, bool standalone,
                                   GxCoreTexture** texture)
{
    *texture = nullptr;
    // Cleared on every call, so a refusal reported afterwards always belongs to the latest
    // attempt.
    m_TextureRefusal = GxTextureRefusal();
    // A zero in the caps means no limit was reported, and 16384 is used instead.
    uint32_t maxW = m_Caps.MaxTextureWidth ? m_Caps.MaxTextureWidth : 16384;
    uint32_t maxH = m_Caps.MaxTextureHeight ? m_Caps.MaxTextureHeight : 16384;
    if (desc.Width == 0 || desc.Height == 0 || desc.Width > maxW || desc.Height > maxH) return GXERR_INVALIDCALL;
    if (GxFormatBytesPerPixel(desc.Format) == 0 || GxIsDepthFormat(desc.Format)) return GXERR_INVALIDCALL;
    const GxAdapterDesc& a = m_Direct3D->Desc();
    const std::vector<GxFormat>& allowed =
        (desc.Usage & GXUSAGE_RENDERTARGET) ? a.renderTargetFormats : a.textureFormats;
    // The scratch pool skips the adapter's format lists. Render-target usage is checked against a
    // list of its own.
    if (desc.Pool != GXPOOL_SCRATCH && !Contains(allowed, desc.Format)) return GXERR_INVALIDCALL;
    auto* t = new GxCoreTexture(this, desc, levels, standalone);
    if (!t->SizeAllowed()) {
        t->Release();
        return GXERR_OUTOFMEMORY;
    }
    // Charged in full when made, so that no later lock, read or upload fails for the budget. The
    // refusal is said by the caller, which knows what the texture is (one line naming it).
    const uint64_t bytes = TextureBudgetBytes(*t);
    const uint64_t budget = GetTextureBudget();
    // Written so no sum can overflow: bytes > budget rules out underflow in the subtraction. With
    // a budget of 100 MB, 90 MB in use and a 20 MB texture, 90 > 80 refuses it.
    if (bytes > budget || m_TextureBytes > budget - bytes) {
        m_TextureRefusal = GxTextureRefusal{bytes, m_TextureBytes, budget};
        t->Release();
        return GXERR_OUTOFVIDEOMEMORY;
    }
    t->budgetBytes = bytes;
    m_TextureBytes += bytes;
    AddLiveTexture(t);
    if (desc.Pool == GXPOOL_DEFAULT) ++m_DefaultPoolObjects;
    // On failure, the texture is already listed and charged. Releasing it lets its destructor run
    // ForgetTexture, which takes it out again.
    GxResult r = NativeCreateTexture(*t);
    if (GxFailed(r)) {
        t->Release();
        return r;
    }
    *texture = t;
    return GX_OK;
}

GxResult GxDeviceCore::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                     GxFormat format, GxPool pool, GxDeviceTexture** texture)
{
    if (texture) *texture = nullptr;
    GxDeviceCall& c = Record(GxDeviceOp::CreateTexture, GX_OK);
    c.args[0] = width;
    c.args[1] = height;
    c.args[2] = levels;
    c.args[3] = usage;
    c.args[4] = format;
    c.args[5] = pool;
    auto result = [&c](GxResult r) {
        c.result = r;
        return r;
    };
    if (!texture || width == 0 || height == 0) return result(GXERR_INVALIDCALL);
    uint32_t full = FullChain(width, height);
    // A level count of 0 asks for the full chain. Anything longer than the full chain is refused.
    if (levels == 0) levels = full;
    if (levels > full || (usage & GXUSAGE_DEPTHSTENCIL)) return result(GXERR_INVALIDCALL);
    // Render targets and dynamic textures belong to the default pool.
    if ((usage & GXUSAGE_RENDERTARGET) && pool != GXPOOL_DEFAULT) return result(GXERR_INVALIDCALL);
    if ((usage & GXUSAGE_DYNAMIC) && pool == GXPOOL_MANAGED) return result(GXERR_INVALIDCALL);
    GxSurfaceDesc d;
    d.Format = format;
    d.Type = GXRTYPE_SURFACE;
    // Only these three usage bits are kept in the stored description. Other bits are dropped.
    d.Usage = usage & (GXUSAGE_RENDERTARGET | GXUSAGE_DYNAMIC | GXUSAGE_AUTOGENMIPMAP);
    d.Pool = pool;
    d.Width = width;
    d.Height = height;
    GxCoreTexture* t = nullptr;
    GxResult r = MakeTexture(d, levels, false, &t);
    if (GxSucceeded(r)) *texture = t;
    return result(r);
}

GxResult GxDeviceCore::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, GxFormat format, GxPool pool,
                                                   GxDeviceSurface** surface)
{
    if (surface) *surface = nullptr;
    GxDeviceCall& c = Record(GxDeviceOp::CreateOffscreenPlainSurface, GX_OK);
    c.args[0] = width;
    c.args[1] = height;
    c.args[2] = format;
    c.args[3] = pool;
    auto result = [&c](GxResult r) {
        c.result = r;
        return r;
    };
    if (!surface || pool == GXPOOL_MANAGED) return result(GXERR_INVALIDCALL);
    GxSurfaceDesc d;
    d.Format = format;
    d.Type = GXRTYPE_SURFACE;
    d.Pool = pool;
    d.Width = width;
    d.Height = height;
    GxCoreTexture* t = nullptr;
    // A standalone single-level texture backs the surface. Managed pool is refused above.
    GxResult r = MakeTexture(d, 1, true, &t);
    if (GxSucceeded(r)) {
        t->GetSurfaceLevel(0, surface);
        t->Release();  // the surface holds it now
    }
    return result(r);
}

GxResult GxDeviceCore::CreateRenderTarget(uint32_t width, uint32_t height, GxFormat format, GxMultiSampleType msType,
                                          uint32_t msQuality, bool lockable, GxDeviceSurface** surface)
{
    if (surface) *surface = nullptr;
    GxDeviceCall& c = Record(GxDeviceOp::CreateRenderTarget, GX_OK);
    c.args[0] = width;
    c.args[1] = height;
    c.args[2] = format;
    c.args[3] = msType;
    c.args[4] = msQuality;
    c.args[5] = lockable ? 1 : 0;
    auto result = [&c](GxResult r) {
        c.result = r;
        return r;
    };
    // Multisampled surface targets are not offered.
    if (!surface || msType != GXMULTISAMPLE_NONE || msQuality != 0) return result(GXERR_INVALIDCALL);
    GxSurfaceDesc d;
    d.Format = format;
    d.Type = GXRTYPE_SURFACE;
    // In the default pool only dynamic resources pass LockRect, so a lockable target is made
    // dynamic.
    d.Usage = GXUSAGE_RENDERTARGET | (lockable ? GXUSAGE_DYNAMIC : 0);  // dynamic: may be locked
    d.Pool = GXPOOL_DEFAULT;
    d.Width = width;
    d.Height = height;
    GxCoreTexture* t = nullptr;
    GxResult r = MakeTexture(d, 1, true, &t);
    if (GxSucceeded(r)) {
        // The surface keeps the texture alive once the creation reference is dropped.
        t->GetSurfaceLevel(0, surface);
        t->Release();
    }
    return result(r);
}

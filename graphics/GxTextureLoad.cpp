// GxTexture's pictures: loading from files, memory and resources (at once or at first use),
// reloading, and the blend of several pictures into one.
#include "graphics/GxTexture.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/GxBinBuffer.h"
#include "core/GxFile.h"
#include "core/GxLog.h"
#include "core/GxString.h"
#include "core/GxWork.h"
#include "graphics/GxGraphics.h"
#include "graphics/GxImageLoader.h"
#include "graphics/GxTextureMultiBlend.h"
#include "graphics/GxTextureRefusals.h"
#include "platform/picture/GxPictureLoad.h"

namespace {

// Level 0 of a texture as its pixels are stored, seen as a lockable surface: where a picture is
// decoded into when the texture's content is made at its first use.
class LevelSurface final : public GxDeviceSurface
{
public:
    // Keeps only the pointer, pitch and description it is given and owns none of them, so the bits
    // must stay valid for as long as the surface is used; in this file it lives only inside one
    // call of the fill below.
    LevelSurface(uint8_t* bits, uint32_t pitch, const GxSurfaceDesc& desc) : m_Bits(bits), m_Pitch(pitch), m_Desc(desc)
    {
    }
    GxResult GetDesc(GxSurfaceDesc* desc) override
    {
        if (!desc) return GXERR_INVALIDCALL;
        *desc = m_Desc;
        return GX_OK;
    }
    // No real lock is taken: it returns a pointer into the stored bits. A null rect means the
    // whole level, and a rect that is empty or reaches past the level is refused. The flags are
    // ignored. For example, left 4 and top 2 with pitch 512 and 4 bytes per pixel give bits + 2 ×
    // 512 + 4 × 4 = bits + 1040.
    GxResult LockRect(GxLockedRect* locked, const GxRectL* rect, uint32_t) override
    {
        const GxRectL r = rect ? *rect : GxRectL{0, 0, static_cast<int32_t>(m_Desc.Width), static_cast<int32_t>(m_Desc.Height)};
        if (!locked || r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom ||
            static_cast<uint32_t>(r.right) > m_Desc.Width || static_cast<uint32_t>(r.bottom) > m_Desc.Height)
            return GXERR_INVALIDCALL;
        locked->Pitch = static_cast<int32_t>(m_Pitch);
        locked->pBits = m_Bits + static_cast<size_t>(r.top) * m_Pitch +
                        static_cast<size_t>(r.left) * GxFormatBytesPerPixel(m_Desc.Format);
        return GX_OK;
    }
    // Nothing to undo, since LockRect hands out the level's own memory.
    GxResult UnlockRect() override { return GX_OK; }

private:
    uint8_t* m_Bits;
    uint32_t m_Pitch;
    GxSurfaceDesc m_Desc;
};

}  // namespace

// ---- Pictures -----------------------------------------------------------------------------------

GxResult GxTexture::LoadFromMemory(GxDevice* device, const void* data, uint32_t size)
{
    // Stretch over the texture only when asked and when the sizes differ.
    const bool stretch = m_ScaleToFit && (m_Width != m_ImageWidth || m_Height != m_ImageHeight);
    // Whatever reason the loader gives is kept in m_LoadError, so the caller's log line can show
    // why the picture failed. A null pointer or zero size skips the loader and gives
    // GXERR_INVALIDCALL.
    std::string reason;
    GxResult r = data && size ? GxPictureCreateTexture(device, data, size, m_Width, m_Height, m_MipLevels, 0, m_Format,
                                                       m_Pool, stretch ? GXPIC_FILTER_TRIANGLE : GXPIC_FILTER_NONE,
                                                       GXPIC_DEFAULT, m_ColorKey, nullptr, &m_pTexture, &reason)
                              : GXERR_INVALIDCALL;
    m_LoadError = reason;
    return r;
}

// BeginCreate is called twice: first with size 0 × 0 to get the device before anything is read,
// then with the size read from the header, once the refusal check and the probe have passed.
bool GxTexture::CreateFromFile(std::u16string_view name, GxFormat format, uint32_t mipLevels, GxColor colorKey,
                               bool scaleToFit)
{
    // Format 0 (GXFMT_UNKNOWN) becomes the device's texture format.
    if (format == GXFMT_UNKNOWN) format = GxGraphics::GetTextureFormat();
    GxDevice* device = BeginCreate(name, 0, 0, format, GXPOOL_MANAGED, OBJTYPE_TEXTURE, mipLevels);
    m_ColorKey = colorKey;
    m_ScaleToFit = scaleToFit;
    GxImageInfo info;
    // A picture the budget refused is refused again at once, its file not read, until it fits.
    if (!device || GxTextureStillRefused(name) || !GetInfoFromFile(name, &info)) {
        ResetFields();
        return false;
    }
    BeginCreate(name, info.width, info.height, format, GXPOOL_MANAGED, OBJTYPE_TEXTURE, mipLevels);
    m_ColorKey = colorKey;
    m_ScaleToFit = scaleToFit;
    GxBinBuffer buffer;
    // The read's result is not checked here. LoadFromMemory turns a null or empty buffer into
    // GXERR_INVALIDCALL, which takes the failure path below.
    GxFileLoadToBinBuffer(buffer, name, true, false, GxFileKind::Picture);
    GxResult r = LoadFromMemory(device, buffer.GetBuffer(), buffer.GetSize());
    if (GxFailed(r)) {
        // A refusal by the texture budget is reported through GxSayIfTextureRefused; only other
        // failures get the generic line with the loader's reason.
        if (!GxSayIfTextureRefused(r, u"Texture CreateFromFile", name, m_Width, m_Height))
            GxPrintErrorLog(u"Error/Texture CreateFromFile Failed(Name:\"%s\" Size:%d,%d %s)\n", name, m_Width,
                            m_Height, GxPictureErrorText(r, m_LoadError));
        // On any failure the fields are reset and FinishCreate is skipped, so the object is left
        // empty.
        ResetFields();
        return false;
    }
    FinishCreate();
    return true;
}

// Makes a one-level managed texture at once and defers reading and decoding the file to a fill
// callback that the device runs at first use.
bool GxTexture::CreateFromFileOnUse(std::u16string_view name, GxFormat format, GxColor colorKey)
{
    if (format == GXFMT_UNKNOWN) format = GxGraphics::GetTextureFormat();
    GxDevice* device = BeginCreate(name, 0, 0, format, GXPOOL_MANAGED, OBJTYPE_TEXTURE, 1);
    GxImageInfo info;
    if (!device || GxTextureStillRefused(name) || !GetInfoFromFile(name, &info)) {
        ResetFields();
        return false;
    }
    BeginCreate(name, info.width, info.height, format, GXPOOL_MANAGED, OBJTYPE_TEXTURE, 1);
    m_ColorKey = colorKey;
    m_ScaleToFit = false;
    // Only the header is read now, and checked against the limits the decoding keeps to: the
    // file is read at the first use, so that a picture never shown holds nothing (an image set
    // names its pages all at once, each file up to the picture bound).
    std::string reason;
    GxResult r = GX_OK;
    const GxGraphicsCaps& caps = GxGraphics::GetCaps();
    // A capability of 0 is read as no reported limit, and kGxBoundPictureSide is used instead.
    const uint32_t mostWide = caps.MaxTextureWidth ? caps.MaxTextureWidth : kGxBoundPictureSide;
    const uint32_t mostHigh = caps.MaxTextureHeight ? caps.MaxTextureHeight : kGxBoundPictureSide;
    // Example: with a MaxTextureWidth of 2048, a 4096 × 100 header is refused here with
    // GXERR_INVALIDDATA before any texture is made.
    if (info.width == 0 || info.height == 0) {
        reason = "no picture size in its header";
        r = GXERR_INVALIDDATA;
    } else if (info.width > mostWide || info.height > mostHigh) {
        reason = "picture larger than the texture limit";
        r = GXERR_INVALIDDATA;
    }
    // The texture is only made when the header checks passed, and it takes the sides BeginCreate
    // set from the header.
    if (GxSucceeded(r)) r = device->CreateTexture(m_Width, m_Height, 1, 0, m_Format, GXPOOL_MANAGED, &m_pTexture);
    if (GxFailed(r)) {
        if (!GxSayIfTextureRefused(r, u"Texture CreateFromFile", name, m_Width, m_Height))
            GxPrintErrorLog(u"Error/Texture CreateFromFile Failed(Name:\"%s\" Size:%d,%d %s)\n", name, m_Width,
                            m_Height, GxPictureErrorText(r, reason));
        ResetFields();
        return false;
    }
    GxSurfaceDesc desc;
    // The level description is copied into the callback, with the colour key and an owned copy of
    // the name. The string_view may not outlive this call, but the callback runs later.
    m_pTexture->GetLevelDesc(0, &desc);
    auto fill = [desc, colorKey, file = std::u16string(name)](uint8_t* bits, uint32_t pitch) {
        // A file past the picture bound, or gone since, is said by the file layer in its line.
        GxBinBuffer bytes;
        const bool read = GxFileLoadToBinBuffer(bytes, file, true, false, GxFileKind::Picture);
        GxResult loaded = GXERR_INVALIDCALL;
        std::string why;
        if (read) {
            // The surface wraps the level's memory that the device passed in, so the decode writes
            // the pixels straight into the texture. It is released before the fill returns.
            auto* surface = new LevelSurface(bits, pitch, desc);
            loaded = GxPictureLoadSurface(surface, nullptr, bytes.GetBuffer(), bytes.GetSize(), nullptr,
                                          GXPIC_FILTER_NONE, colorKey, nullptr, &why);
            surface->Release();
        }
        if (GxFailed(loaded)) {
            // What the failed decode left is not shown: the texture stays transparent black.
            std::memset(bits, 0, static_cast<size_t>(pitch) * desc.Height);
            // Only decode failures are logged here. A failed read has already been reported by the
            // file layer, but it still leaves the level zeroed.
            if (read)
                GxPrintErrorLog(u"Error/Texture CreateFromFile Failed(Name:\"%s\" Size:%d,%d %s)\n", file, desc.Width,
                                desc.Height, GxPictureErrorText(loaded, why));
        }
    };
    // If the lock fails as well, creation still succeeds with the texture's content as the device
    // made it.
    if (GxFailed(m_pTexture->SetContentOnUse(fill))) {
        // A device that cannot wait for the first use gets the pixels now.
        GxLockedRect locked;
        if (GxSucceeded(m_pTexture->LockRect(0, &locked, nullptr, 0))) {
            fill(static_cast<uint8_t*>(locked.pBits), static_cast<uint32_t>(locked.Pitch));
            m_pTexture->UnlockRect(0);
        }
    }
    FinishCreate();
    return true;
}

bool GxTexture::CreateFromFileA(std::string_view name, GxFormat format, uint32_t mipLevels, GxColor colorKey,
                                bool scaleToFit)
{
    return CreateFromFile(GxAnsiToWide(name), format, mipLevels, colorKey, scaleToFit);
}

// Reads the header again and resizes from it before reloading the pixels, so a file that changed
// size since creation is picked up.
bool GxTexture::ReloadFromFile()
{
    GxDevice* device = GxGraphics::GetDevice();
    GxImageInfo info;
    if (!device || !GetInfoFromFile(m_Name, &info)) return false;
    m_ImageWidth = info.width;
    m_ImageHeight = info.height;
    m_Width = GxTextureSideFor(info.width);
    m_Height = GxTextureSideFor(info.height);
    // A square-only device gets the larger side on both axes. For example, sides of 512 and 128
    // become 512 × 512, and a zero side makes both 0.
    if (GxGraphics::GetCaps().SquareOnly) {
        uint32_t side = (m_Width == 0 || m_Height == 0) ? 0 : std::max(m_Width, m_Height);
        m_Width = m_Height = side;
    }
    GxBinBuffer buffer;
    GxFileLoadToBinBuffer(buffer, m_Name, true, false, GxFileKind::Picture);
    // The old texture is unlocked first if it was locked, then released before the new load. A
    // failed reload therefore does not leave the old picture in place.
    if (m_Locked && m_pTexture) m_pTexture->UnlockRect(0);
    m_Locked = false;
    GxSafeRelease(m_pTexture);
    GxResult r = LoadFromMemory(device, buffer.GetBuffer(), buffer.GetSize());
    if (GxFailed(r)) {
        if (!GxSayIfTextureRefused(r, u"Texture ReloadFromFile", m_Name, m_Width, m_Height))
            GxPrintErrorLog(u"Error/Texture ReloadFromFile Failed(Name:\"%s\" Size:%d,%d %s)\n", m_Name, m_Width,
                        m_Height, GxPictureErrorText(r, m_LoadError));
        return false;
    }
    // The created level's real size, format and pool replace the values computed above, since the
    // loader may choose others.
    GxSurfaceDesc d;
    if (GxSucceeded(m_pTexture->GetLevelDesc(0, &d))) {
        m_Width = d.Width;
        m_Height = d.Height;
        m_Format = d.Format;
        m_Pool = d.Pool;
    }
    return true;
}

// The module argument is not used. The resource is checked before its header is probed, and only a
// null resource or null data gets a log line of its own here.
bool GxTexture::CreateFromResource(std::u16string_view name, void*, const GxResourceData* resource, GxFormat format,
                                   uint32_t mipLevels, GxColor colorKey, bool scaleToFit)
{
    if (format == GXFMT_UNKNOWN) format = GxGraphics::GetTextureFormat();
    GxDevice* device = BeginCreate(name, 0, 0, format, GXPOOL_MANAGED, OBJTYPE_TEXTURE, mipLevels);
    if (!device) {
        ResetFields();
        return false;
    }
    if (!resource || !resource->data) {
        GxPrintErrorLog(u"Error/Texture CreateFromResource Failed(Resource pointer is null)\n");
        ResetFields();
        return false;
    }
    GxImageInfo info;
    if (!GetInfoFromMemory(resource->data, resource->size, &info)) {
        ResetFields();
        return false;
    }
    BeginCreate(name, info.width, info.height, format, GXPOOL_MANAGED, OBJTYPE_TEXTURE, mipLevels);
    // The key given is the one used and kept, as for a file.
    m_ColorKey = colorKey;
    m_ScaleToFit = scaleToFit;
    GxResult r = LoadFromMemory(device, resource->data, resource->size);
    if (GxFailed(r)) {
        if (!GxSayIfTextureRefused(r, u"Texture CreateFromResource", name, m_Width, m_Height))
            GxPrintErrorLog(u"Error/Texture CreateFromResource Failed(Name:\"%s\" Size:%d,%d %s)\n", name, m_Width,
                        m_Height, GxPictureErrorText(r, m_LoadError));
        ResetFields();
        return false;
    }
    FinishCreate();
    return true;
}

bool GxTexture::CreateFromResourceA(std::string_view name, void* module, const GxResourceData* resource,
                                    GxFormat format, uint32_t mipLevels, GxColor colorKey, bool scaleToFit)
{
    return CreateFromResource(GxAnsiToWide(name), module, resource, format, mipLevels, colorKey, scaleToFit);
}

// Runs every step of the blend in one call. If Begin already fails, the loop is skipped and the
// result is false.
bool GxTexture::CreateFromFileMultiBlend(std::u16string_view name, const std::vector<std::u16string>& files,
                                         GxFormat format, uint32_t mipLevels)
{
    GxTextureMultiBlend blend;
    GxTextureMultiBlend::State state = blend.Begin(*this, name, files, format, mipLevels);
    while (state == GxTextureMultiBlend::State::Going) state = blend.Step();
    return state == GxTextureMultiBlend::State::Done;
}

// GxTexture's life: the side rule, release and device loss and reset, and the creation of
// empty textures, buffered textures and render targets.
#include "graphics/GxTexture.h"

#include <algorithm>

#include "core/GxLog.h"
#include "core/GxString.h"
#include "graphics/GxGraphics.h"
#include "graphics/GxTextureRefusals.h"

// Doubles from 1 until the side is no smaller than imageSide: 300 gives 256, then 512; 0 and 1
// stay at 1. A 32-bit side above 2^31, such as 0x80000001, reaches 2^32, which does not fit and
// gives 0.
uint32_t GxTextureSideFor(uint64_t imageSide)
{
    uint64_t side = 1;
    while (side < imageSide) side <<= 1;
    return side > 0xFFFFFFFFull ? 0 : static_cast<uint32_t>(side);
}

GxTexture::GxTexture() = default;

GxTexture::~GxTexture() { ReleaseAll(); }

// Empties the object but leaves m_RefCount and the resource manager's registration alone; Release
// handles both.
void GxTexture::ResetFields()
{
    GxSafeRelease(m_pTexture);
    GxSafeRelease(m_pMemoryTexture);
    m_Format = GXFMT_UNKNOWN;
    m_Pool = GXPOOL_SCRATCH;
    m_Width = m_Height = 0;
    m_ImageWidth = m_ImageHeight = 0;
    m_MipLevels = 0;
    m_ColorKey = 0;
    m_ScaleToFit = true;
    m_Locked = false;
    m_ObjectType = OBJTYPE_NONE;
    m_Name.clear();
}

// A count already at zero returns at once, so an extra Release does not wrap the count. Only the
// drop to zero empties the texture and unregisters it.
void GxTexture::Release()
{
    if (m_RefCount == 0) return;
    if (--m_RefCount != 0) return;
    ResetFields();
    GxGetD3DResourceManage().Unregister(this);
}

void GxTexture::OnLostDevice()
{
    // Default-pool textures keep their memory copy (where locks are made) and description.
    if (m_Pool == GXPOOL_DEFAULT) GxSafeRelease(m_pTexture);
}

void GxTexture::OnResetDevice()
{
    // Only a default-pool object whose device texture was dropped is made again; a second reset
    // with the texture present does nothing.
    if (m_Pool != GXPOOL_DEFAULT || m_pTexture) return;
    GxDevice* device = GxGraphics::GetDevice();
    if (!device) return;
    GxResult r;
    if (m_ObjectType == OBJTYPE_TEXTURE) {
        r = device->CreateTexture(m_Width, m_Height, m_MipLevels, 0, m_Format, GXPOOL_DEFAULT, &m_pTexture);
        // A plain default-pool texture is refilled from its memory copy. A render target below is
        // made again without UpdateTexture, so nothing is copied back into it here.
        if (GxSucceeded(r)) UpdateTexture();
    } else if (m_ObjectType == OBJTYPE_RENDERTARGET) {
        r = device->CreateTexture(m_Width, m_Height, m_MipLevels, GXUSAGE_RENDERTARGET, m_Format, GXPOOL_DEFAULT,
                                  &m_pTexture);
    } else {
        // Other object types, buffered textures among them, are not remade here.
        return;
    }
    // A failure that the refusal tracker has already reported is not logged twice; any other
    // failure gets one error line naming the texture.
    if (GxFailed(r) && !GxSayIfTextureRefused(r, u"Texture CreateTexture at OnReset Device", m_Name, m_Width, m_Height))
        GxPrintErrorLog(u"Error/Texture CreateTexture Failed at OnReset Device(Name:\"%s\" Size:%d,%d %s)\n", m_Name,
                        m_Width, m_Height, GxGraphics::GetD3DErrorString(r));
}

uint32_t GxTexture::GetMemorySize()
{
    // Counts level 0 at the texture side, not the image side: 512x256 A8R8G8B8 is 524288 bytes.
    // Mip levels and the memory copy are not counted, and other formats count 0.
    if (GxIs32BitFormat(m_Format)) return m_Width * m_Height * 4;
    if (GxIs16BitFormat(m_Format)) return m_Width * m_Height * 2;
    return 0;
}

bool GxTexture::SetRenderTarget(uint32_t index)
{
    GxDevice* device = GxGraphics::GetDevice();
    if (!device || !m_pTexture) return false;
    GxDeviceSurface* surface = nullptr;
    if (GxFailed(m_pTexture->GetSurfaceLevel(0, &surface))) return false;
    GxResult r = device->SetRenderTarget(index, surface);
    // The surface reference taken above is dropped as soon as it has been handed to the device, on
    // success or failure.
    surface->Release();
    return GxSucceeded(r);
}

// A zero side gives 0 instead of dividing by zero. The divisor is the texture side, so a
// 300-pixel-wide image in a 512 texture ends at u = 300/512, about 0.586.
float GxTexture::GetU(float x) const { return m_Width ? x / static_cast<float>(m_Width) : 0.0f; }
float GxTexture::GetV(float y) const { return m_Height ? y / static_cast<float>(m_Height) : 0.0f; }

// For the default pool this is the system-memory copy; for any other pool it is the device texture
// itself.
GxDeviceTexture* GxTexture::CpuTexture() const { return m_Pool == GXPOOL_DEFAULT ? m_pMemoryTexture : m_pTexture; }

// ---- Creation -----------------------------------------------------------------------------------

GxDevice* GxTexture::BeginCreate(std::u16string_view name, uint32_t imageWidth, uint32_t imageHeight, GxFormat format,
                                 GxPool pool, int32_t objectType, uint32_t mipLevels)
{
    ReleaseAll();
    // Whatever the object held is dropped before the new description is written, so a failed
    // creation never keeps the old textures.
    GxSafeRelease(m_pTexture);
    GxSafeRelease(m_pMemoryTexture);
    m_ImageWidth = imageWidth;
    m_ImageHeight = imageHeight;
    // Sides in 64 bits: a side past 2^31 gives 0, which the device refuses.
    m_Width = GxTextureSideFor(imageWidth);
    m_Height = GxTextureSideFor(imageHeight);
    // A device that takes only squares gets the larger side, so 512x128 becomes 512x512. A zero
    // side stays zero for both, so the device still refuses it.
    if (GxGraphics::GetCaps().SquareOnly) {
        uint32_t side = (m_Width == 0 || m_Height == 0) ? 0 : std::max(m_Width, m_Height);
        m_Width = m_Height = side;
    }
    m_Format = format;
    m_Pool = pool;
    m_ObjectType = objectType;
    m_MipLevels = mipLevels;
    m_Locked = false;
    // The name is kept lower-case, so the same name in any case is stored alike, including for
    // refusal tracking.
    m_Name = GxToLower(name);
    return GxGraphics::GetDevice();
}

void GxTexture::FinishCreate()
{
    GxSurfaceDesc d;
    // The device may round the size or change the format or pool; the level-0 description read
    // back replaces what was asked for. If that read fails, the requested values stay.
    if (GxSucceeded(m_pTexture->GetLevelDesc(0, &d))) {
        m_Width = d.Width;
        m_Height = d.Height;
        m_Format = d.Format;
        m_Pool = d.Pool;
    }
    GxForgetTextureRefusal(m_Name, m_Width, m_Height);
    GxGetD3DResourceManage().Register(this);
    // This is the first reference, which the matching Release drops.
    AddRef();
}

GxResult GxTexture::MakeTexture(std::u16string_view name, uint32_t width, uint32_t height, GxFormat format,
                                uint32_t mipLevels)
{
    if (format == GXFMT_UNKNOWN) format = GxGraphics::GetTextureFormat();
    GxDevice* device = BeginCreate(name, width, height, format, GXPOOL_MANAGED, OBJTYPE_TEXTURE, mipLevels);
    // Without a device the description stays filled and CreateTexture writes no line, because it
    // checks for the device before logging.
    if (!device) return GXERR_INVALIDCALL;
    GxResult r = device->CreateTexture(m_Width, m_Height, mipLevels, 0, m_Format, GXPOOL_MANAGED, &m_pTexture);
    if (GxFailed(r)) return r;
    // Made empty, it is drawn into by the CPU (text, pages of glyphs): the copy that lock uses
    // stays, instead of being read back from the GPU at the next write.
    m_pTexture->KeepCopy();
    FinishCreate();
    return GX_OK;
}

bool GxTexture::CreateTexture(std::u16string_view name, uint32_t width, uint32_t height, GxFormat format,
                              uint32_t mipLevels)
{
    GxResult r = MakeTexture(name, width, height, format, mipLevels);
    if (GxSucceeded(r)) return true;
    if (GxGraphics::GetDevice() && !GxSayIfTextureRefused(r, u"Texture CreateTexture", name, m_Width, m_Height))
        GxPrintErrorLog(u"Error/Texture CreateTexture Failed(Name:\"%s\" Size:%d,%d %s)\n", name, m_Width, m_Height,
                        GxGraphics::GetD3DErrorString(r));
    // On failure the object is left empty, as it was before creation.
    ResetFields();
    return false;
}

bool GxTexture::CreateTextureA(std::string_view name, uint32_t width, uint32_t height, GxFormat format,
                               uint32_t mipLevels)
{
    return CreateTexture(GxAnsiToWide(name), width, height, format, mipLevels);
}

bool GxTexture::CreateBufferedTexture(std::u16string_view name, uint32_t width, uint32_t height, GxFormat format)
{
    if (format == GXFMT_UNKNOWN) format = GxGraphics::GetTextureFormat();
    GxDevice* device = BeginCreate(name, width, height, format, GXPOOL_MANAGED, OBJTYPE_BUFFEREDTEXTURE, 1);
    if (!device) {
        ResetFields();
        return false;
    }
    GxResult r = device->CreateTexture(m_Width, m_Height, 1, 0, m_Format, GXPOOL_MANAGED, &m_pTexture);
    if (GxFailed(r)) {
        if (!GxSayIfTextureRefused(r, u"Texture CreateBufferedTexture", name, m_Width, m_Height))
            GxPrintErrorLog(u"Error/Texture CreateBufferedTexture Failed(Name:\"%s\" Size:%d,%d %s)\n", name, m_Width,
                        m_Height, GxGraphics::GetD3DErrorString(r));
        ResetFields();
        return false;
    }
    FinishCreate();
    return true;
}

bool GxTexture::CreateBufferedTextureA(std::string_view name, uint32_t width, uint32_t height, GxFormat format)
{
    return CreateBufferedTexture(GxAnsiToWide(name), width, height, format);
}

bool GxTexture::CreateRenderTarget(std::u16string_view name, uint32_t width, uint32_t height, GxFormat format)
{
    if (format == GXFMT_UNKNOWN) format = GxGraphics::GetRenderTargetFormat();
    GxDevice* device = BeginCreate(name, width, height, format, GXPOOL_DEFAULT, OBJTYPE_RENDERTARGET, 1);
    if (!device) {
        ResetFields();
        return false;
    }
    // The system-memory copy is made before the default-pool texture. If either one fails,
    // ResetFields releases both.
    GxResult r = device->CreateTexture(m_Width, m_Height, 1, 0, m_Format, GXPOOL_SYSTEMMEM, &m_pMemoryTexture);
    if (GxFailed(r)) {
        if (!GxSayIfTextureRefused(r, u"Texture CreateRenderTarget", name, m_Width, m_Height))
            GxPrintErrorLog(u"Error/Texture CreateRenderTarget Failed(Type:MemoryTexture Name:\"%s\" Size:%d,%d %s)\n",
                        name, m_Width, m_Height, GxGraphics::GetD3DErrorString(r));
        ResetFields();
        return false;
    }
    // Unlike the remake in OnResetDevice, which passes the stored m_MipLevels, a new render target
    // always has one level.
    r = device->CreateTexture(m_Width, m_Height, 1, GXUSAGE_RENDERTARGET, m_Format, GXPOOL_DEFAULT, &m_pTexture);
    if (GxFailed(r)) {
        if (!GxSayIfTextureRefused(r, u"Texture CreateRenderTarget", name, m_Width, m_Height))
            GxPrintErrorLog(u"Error/Texture CreateRenderTarget Failed(Type:Texture Name:\"%s\" Size:%d,%d %s)\n", name,
                        m_Width, m_Height, GxGraphics::GetD3DErrorString(r));
        ResetFields();
        return false;
    }
    FinishCreate();
    return true;
}

bool GxTexture::CreateRenderTargetA(std::string_view name, uint32_t width, uint32_t height, GxFormat format)
{
    return CreateRenderTarget(GxAnsiToWide(name), width, height, format);
}

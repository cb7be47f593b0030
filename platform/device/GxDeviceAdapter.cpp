/*
 * Answers adapter queries and validates device creation against one stored adapter description,
 * m_Desc. It also builds the capability record for a GL backend from three measured limits. Each
 * query first checks the adapter index against m_Desc.adapterCount, then whether the device type
 * is available, then looks the format or mode up in the description's lists. The mode, format and
 * multisample tables do not depend on the adapter index. CompletePresentParameters both checks and
 * fills in present parameters, and CreateDevice runs it on a copy that is written back to the
 * caller only after the device initializes.
 */
#include "platform/device/GxDeviceCore.h"

#include <vector>

#include "platform/device/GxDeviceCoreInternal.h"

using GxDeviceCoreInternal::Contains;

namespace {

// Accepts exactly one of the six named interval values; a combination of bits, such as ONE
// together with TWO, is rejected even though the caps report the intervals as a combined mask.
bool ValidInterval(uint32_t i)
{
    return i == GXPRESENT_INTERVAL_DEFAULT || i == GXPRESENT_INTERVAL_ONE || i == GXPRESENT_INTERVAL_TWO ||
           i == GXPRESENT_INTERVAL_THREE || i == GXPRESENT_INTERVAL_FOUR || i == GXPRESENT_INTERVAL_IMMEDIATE;
}

}  // namespace

// Starts from fixed values and derives only the texture size limits, the anisotropy flags and the
// point size from the arguments.
GxDeviceCaps GxMakeGLDeviceCaps(uint32_t maxTextureSize, uint32_t maxAnisotropy, float maxPointSize)
{
    GxDeviceCaps c;
    c.DeviceType = GXDEVTYPE_HAL;
    c.Caps = 0;
    c.Caps2 = GXCAPS2_DYNAMICTEXTURES | GXCAPS2_CANAUTOGENMIPMAP;
    c.Caps3 = GXCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD | GXCAPS3_COPY_TO_VIDMEM | GXCAPS3_COPY_TO_SYSTEMMEM;
    c.PresentationIntervals = GXPRESENT_INTERVAL_IMMEDIATE | GXPRESENT_INTERVAL_ONE | GXPRESENT_INTERVAL_TWO |
                              GXPRESENT_INTERVAL_THREE | GXPRESENT_INTERVAL_FOUR;
    c.DevCaps = GXDEVCAPS_DRAWPRIMTLVERTEX | GXDEVCAPS_CANRENDERAFTERFLIP | GXDEVCAPS_HWTRANSFORMANDLIGHT |
                GXDEVCAPS_HWRASTERIZATION;
    c.RasterCaps = GXPRASTERCAPS_DITHER | GXPRASTERCAPS_ZTEST | GXPRASTERCAPS_SCISSORTEST |
                   GXPRASTERCAPS_SLOPESCALEDEPTHBIAS | GXPRASTERCAPS_DEPTHBIAS;
    // Anisotropic filtering is advertised only when the backend reports more than one sample; a
    // value of 1 or 0 leaves both the raster and the filter flags off.
    if (maxAnisotropy > 1) c.RasterCaps |= GXPRASTERCAPS_ANISOTROPY;
    c.ZCmpCaps = 0xFF;
    c.AlphaCmpCaps = 0xFF;
    c.SrcBlendCaps = 0x27FF;
    c.DestBlendCaps = 0x27FF;
    c.ShadeCaps = 0x4208;
    // Power-of-two sizes are what the engine makes; any size works, squares are not required.
    c.TextureCaps = GXPTEXTURECAPS_PERSPECTIVE | GXPTEXTURECAPS_POW2 | GXPTEXTURECAPS_ALPHA |
                    GXPTEXTURECAPS_CUBEMAP | GXPTEXTURECAPS_MIPMAP;
    c.TextureFilterCaps = GXPTFILTERCAPS_MINFPOINT | GXPTFILTERCAPS_MINFLINEAR | GXPTFILTERCAPS_MIPFPOINT |
                          GXPTFILTERCAPS_MIPFLINEAR | GXPTFILTERCAPS_MAGFPOINT | GXPTFILTERCAPS_MAGFLINEAR;
    if (maxAnisotropy > 1) c.TextureFilterCaps |= GXPTFILTERCAPS_MINFANISOTROPIC | GXPTFILTERCAPS_MAGFANISOTROPIC;
    // The operations the stand-in shader carries out.
    c.TextureOpCaps = GXTEXOPCAPS_DISABLE | GXTEXOPCAPS_SELECTARG1 | GXTEXOPCAPS_SELECTARG2 | GXTEXOPCAPS_MODULATE |
                      GXTEXOPCAPS_MODULATE2X | GXTEXOPCAPS_MODULATE4X | GXTEXOPCAPS_ADD | GXTEXOPCAPS_SUBTRACT;
    c.MaxTextureWidth = maxTextureSize;
    c.MaxTextureHeight = maxTextureSize;
    c.MaxTextureRepeat = 8192;
    // Any aspect up to the full size is allowed. For example, with maxTextureSize 4096 a 4096 by 1
    // texture fits the ratio.
    c.MaxTextureAspectRatio = maxTextureSize;
    // Clamped so the reported value is never below 1. A backend reporting 0 still yields 1.
    c.MaxAnisotropy = maxAnisotropy < 1 ? 1 : maxAnisotropy;
    c.MaxVertexW = 1e10f;
    c.GuardBandLeft = -1e8f;
    c.GuardBandTop = -1e8f;
    c.GuardBandRight = 1e8f;
    c.GuardBandBottom = 1e8f;
    c.MaxTextureBlendStages = 8;
    c.MaxSimultaneousTextures = 8;
    c.MaxActiveLights = 8;
    c.MaxVertexBlendMatrices = 0;
    c.MaxVertexBlendMatrixIndex = 0;
    c.MaxPointSize = maxPointSize;
    c.MaxPrimitiveCount = 0xFFFFF;
    c.MaxVertexIndex = 0xFFFFFF;
    c.MaxStreams = 16;
    c.MaxStreamStride = 255;
    c.VertexShaderVersion = GxVertexShaderVersion(3, 0);
    c.MaxVertexShaderConst = 256;
    c.PixelShaderVersion = GxPixelShaderVersion(3, 0);
    c.PixelShader1xMaxValue = 65504.0f;
    // One render target at a time: the engine's off-screen drawing is built on that.
    c.NumSimultaneousRTs = 1;
    c.StretchRectFilterCaps = GXPTFILTERCAPS_MINFPOINT | GXPTFILTERCAPS_MAGFPOINT | GXPTFILTERCAPS_MINFLINEAR |
                              GXPTFILTERCAPS_MAGFLINEAR;
    c.VS20DynamicFlowControlDepth = 24;
    c.VS20StaticFlowControlDepth = 4;
    c.MaxVShaderInstructionsExecuted = 65535;
    c.MaxPShaderInstructionsExecuted = 65535;
    return c;
}

// ---- Adapter object -----------------------------------------------------------------------------

uint32_t GxDirect3DCore::GetAdapterCount() { return m_Desc.adapterCount; }

GxResult GxDirect3DCore::GetAdapterIdentifier(uint32_t adapter, uint32_t, GxAdapterIdentifier* identifier)
{
    // Checks the index and the pointer before availability, so a bad argument gives INVALIDCALL
    // even when no identifier exists.
    if (adapter >= m_Desc.adapterCount || !identifier) return GXERR_INVALIDCALL;
    if (!m_Desc.identifierAvailable) return GXERR_NOTAVAILABLE;
    *identifier = m_Desc.identifier;
    return GX_OK;
}

// Returns 0, not an error, for an out-of-range adapter; CheckDeviceType relies on that count to
// reject full-screen formats.
uint32_t GxDirect3DCore::GetAdapterModeCount(uint32_t adapter, GxFormat format)
{
    if (adapter >= m_Desc.adapterCount) return 0;
    uint32_t n = 0;
    for (const auto& m : m_Desc.modes) n += m.Format == format ? 1 : 0;
    return n;
}

GxResult GxDirect3DCore::EnumAdapterModes(uint32_t adapter, GxFormat format, uint32_t index, GxDisplayMode* mode)
{
    if (adapter >= m_Desc.adapterCount || !mode) return GXERR_INVALIDCALL;
    uint32_t n = 0;
    for (const auto& m : m_Desc.modes) {
        if (m.Format != format) continue;
        // The index counts only modes of the requested format. With modes in formats A, B, A,
        // asking for A at index 1 returns the third entry; an index past the last match falls
        // through to INVALIDCALL.
        if (n++ == index) {
            *mode = m;
            return GX_OK;
        }
    }
    return GXERR_INVALIDCALL;
}

GxResult GxDirect3DCore::GetAdapterDisplayMode(uint32_t adapter, GxDisplayMode* mode)
{
    if (adapter >= m_Desc.adapterCount || !mode) return GXERR_INVALIDCALL;
    *mode = m_Desc.desktop;
    return GX_OK;
}

bool GxDirect3DCore::TypeAvailable(GxDeviceType type) const
{
    // Only HAL and REF can ever be available; any other type fails every check that uses this.
    return (type == GXDEVTYPE_HAL && m_Desc.halAvailable) || (type == GXDEVTYPE_REF && m_Desc.refAvailable);
}

GxResult GxDirect3DCore::CheckDeviceType(uint32_t adapter, GxDeviceType type, GxFormat adapterFormat,
                                         GxFormat backBufferFormat, bool windowed)
{
    if (adapter >= m_Desc.adapterCount) return GXERR_INVALIDCALL;
    if (!TypeAvailable(type)) return GXERR_NOTAVAILABLE;
    // A windowed device needs the desktop format in the windowed list, while a full-screen device
    // needs at least one display mode in that format.
    if (windowed) {
        if (!Contains(m_Desc.windowedFormats, adapterFormat)) return GXERR_NOTAVAILABLE;
    } else if (GetAdapterModeCount(adapter, adapterFormat) == 0) {
        return GXERR_NOTAVAILABLE;
    }
    if (!Contains(m_Desc.backBufferFormats, backBufferFormat)) return GXERR_NOTAVAILABLE;
    return GX_OK;
}

GxResult GxDirect3DCore::CheckDeviceFormat(uint32_t adapter, GxDeviceType type, GxFormat, uint32_t usage,
                                           GxResourceType, GxFormat checkFormat)
{
    if (adapter >= m_Desc.adapterCount) return GXERR_INVALIDCALL;
    if (!TypeAvailable(type)) return GXERR_NOTAVAILABLE;
    // Depth-stencil usage wins over render-target usage when both bits are set; any other usage is
    // checked against the texture list. The resource type and adapter format do not affect the
    // answer.
    const std::vector<GxFormat>& list = (usage & GXUSAGE_DEPTHSTENCIL)   ? m_Desc.depthStencilFormats
                                        : (usage & GXUSAGE_RENDERTARGET) ? m_Desc.renderTargetFormats
                                                                         : m_Desc.textureFormats;
    return Contains(list, checkFormat) ? GX_OK : GXERR_NOTAVAILABLE;
}

GxResult GxDirect3DCore::CheckDeviceMultiSampleType(uint32_t adapter, GxDeviceType type, GxFormat surfaceFormat,
                                                    bool windowed, GxMultiSampleType msType, uint32_t* qualityLevels)
{
    // Zeroed first, so every failing path leaves the caller with 0 levels.
    if (qualityLevels) *qualityLevels = 0;
    if (adapter >= m_Desc.adapterCount) return GXERR_INVALIDCALL;
    if (msType > GXMULTISAMPLE_MAX) return GXERR_INVALIDARG;
    if (!TypeAvailable(type)) return GXERR_NOTAVAILABLE;
    if (!Contains(m_Desc.renderTargetFormats, surfaceFormat) && !Contains(m_Desc.backBufferFormats, surfaceFormat) &&
        !Contains(m_Desc.depthStencilFormats, surfaceFormat))
        return GXERR_NOTAVAILABLE;
    // The table row is chosen by windowed (1) or full screen (0), the column by sample type. NONE
    // always reports one level, and a zero entry means that sample type is unsupported.
    uint32_t q = msType == GXMULTISAMPLE_NONE ? 1 : m_Desc.multiSampleQuality[windowed ? 1 : 0][msType];
    if (q == 0) return GXERR_NOTAVAILABLE;
    if (qualityLevels) *qualityLevels = q;
    return GX_OK;
}

GxResult GxDirect3DCore::GetDeviceCaps(uint32_t adapter, GxDeviceType type, GxDeviceCaps* caps)
{
    if (adapter >= m_Desc.adapterCount || !caps) return GXERR_INVALIDCALL;
    if (!TypeAvailable(type)) return GXERR_NOTAVAILABLE;
    if (!m_Desc.capsAvailable) return GXERR_INVALIDCALL;
    *caps = m_Desc.caps;
    // The stored caps are shared, so the requested type and adapter are written over the copy; a
    // REF request therefore gets REF in DeviceType.
    caps->DeviceType = type;
    caps->AdapterOrdinal = adapter;
    return GX_OK;
}

bool GxDirect3DCore::WindowSize(void*, uint32_t*, uint32_t*) { return false; }

// Checks p and fills in its defaults in place; callers pass a copy and keep the result only on
// success.
GxResult GxDirect3DCore::CompletePresentParameters(GxPresentParameters& p, void* window)
{
    // A count of 0 means one back buffer; the accepted range after that is 1 to 3.
    if (p.BackBufferCount == 0) p.BackBufferCount = 1;
    if (p.BackBufferCount > 3) return GXERR_INVALIDCALL;
    if (p.SwapEffect < GXSWAPEFFECT_DISCARD || p.SwapEffect > GXSWAPEFFECT_COPY) return GXERR_INVALIDCALL;
    if (!ValidInterval(p.PresentationInterval)) return GXERR_INVALIDCALL;
    // The device's own depth buffer is not offered: swap chains make their depth surfaces.
    if (p.EnableAutoDepthStencil) return GXERR_INVALIDCALL;
    if (p.Windowed) {
        // Windowed chains take the desktop's refresh rate, so a non-zero rate is refused rather
        // than ignored.
        if (p.FullScreen_RefreshRateInHz != 0) return GXERR_INVALIDCALL;
        if (p.BackBufferFormat == GXFMT_UNKNOWN) p.BackBufferFormat = m_Desc.desktop.Format;
        if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0) {
            uint32_t w = 0, h = 0;
            // A zero width or height is taken from the window; the call fails when WindowSize
            // reports no size or a zero size.
            if (!WindowSize(window, &w, &h) || w == 0 || h == 0) return GXERR_INVALIDCALL;
            if (p.BackBufferWidth == 0) p.BackBufferWidth = w;
            if (p.BackBufferHeight == 0) p.BackBufferHeight = h;
        }
    } else {
        bool found = false;
        // Full screen needs an exact width, height and format match among the modes; a refresh
        // rate of 0 matches any rate.
        for (const auto& m : m_Desc.modes)
            found = found || (m.Width == p.BackBufferWidth && m.Height == p.BackBufferHeight &&
                              m.Format == p.BackBufferFormat &&
                              (p.FullScreen_RefreshRateInHz == 0 || m.RefreshRate == p.FullScreen_RefreshRateInHz));
        if (!found) return GXERR_INVALIDCALL;
    }
    if (!Contains(m_Desc.backBufferFormats, p.BackBufferFormat)) return GXERR_INVALIDCALL;
    // A caps maximum of 0 is treated as 16384 rather than as no limit.
    uint32_t maxW = m_Desc.caps.MaxTextureWidth ? m_Desc.caps.MaxTextureWidth : 16384;
    uint32_t maxH = m_Desc.caps.MaxTextureHeight ? m_Desc.caps.MaxTextureHeight : 16384;
    if (p.BackBufferWidth > maxW || p.BackBufferHeight > maxH) return GXERR_INVALIDCALL;
    if (p.MultiSampleType == GXMULTISAMPLE_NONMASKABLE || p.MultiSampleType > GXMULTISAMPLE_MAX)
        return GXERR_INVALIDCALL;
    if (p.MultiSampleType == GXMULTISAMPLE_NONE) {
        if (p.MultiSampleQuality != 0) return GXERR_INVALIDCALL;
    } else {
        // Quality must be below the table value; with 4 levels, qualities 0 to 3 pass.
        uint32_t q = m_Desc.multiSampleQuality[p.Windowed ? 1 : 0][p.MultiSampleType];
        if (q == 0 || p.MultiSampleQuality >= q) return GXERR_INVALIDCALL;
    }
    return GX_OK;
}

GxResult GxDirect3DCore::CreateDevice(uint32_t adapter, GxDeviceType type, void* focusWindow, uint32_t behaviorFlags,
                                      GxPresentParameters* params, GxDevice** device)
{
    if (!device || !params || adapter >= m_Desc.adapterCount) return GXERR_INVALIDCALL;
    *device = nullptr;
    // Exactly one vertex-processing flag must be set. None, or SOFTWARE together with HARDWARE,
    // fails here.
    uint32_t vp = behaviorFlags & (GXCREATE_SOFTWARE_VERTEXPROCESSING | GXCREATE_HARDWARE_VERTEXPROCESSING |
                                   GXCREATE_MIXED_VERTEXPROCESSING);
    if (vp != GXCREATE_SOFTWARE_VERTEXPROCESSING && vp != GXCREATE_HARDWARE_VERTEXPROCESSING &&
        vp != GXCREATE_MIXED_VERTEXPROCESSING)
        return GXERR_INVALIDCALL;
    if (!TypeAvailable(type)) return GXERR_NOTAVAILABLE;
    GxPresentParameters p = *params;
    // The device window is preferred; the focus window supplies the size only when no device
    // window is given.
    GxResult r = CompletePresentParameters(p, p.hDeviceWindow ? p.hDeviceWindow : focusWindow);
    if (GxFailed(r)) return r;
    GxDeviceCore* made = nullptr;
    r = MakeDevice(type, focusWindow, behaviorFlags, p, &made);
    if (GxFailed(r)) return r;
    // A device that fails to initialize is released here, so the caller never receives a
    // half-built device and *device stays null.
    r = made->Initialize();
    if (GxFailed(r)) {
        made->Release();
        return r;
    }
    *params = p;
    *device = made;
    return GX_OK;
}

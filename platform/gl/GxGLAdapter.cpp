/*
 * Builds the adapter description the engine's device layer reads from a current OpenGL context and
 * creates that adapter. GxCreateGLDirect3D checks the SDK version, makes a GxGLContext, takes the
 * desktop mode from SDL, and has Describe fill formats, caps, multisample support and texture
 * memory before the adapter takes ownership of the context. ChooseTextureBudget settles the
 * texture budget from whichever of three memory reports the driver offers, with a floor for small
 * reports and a software-renderer rule. MakeDevice makes the context current before any device is
 * built on it.
 */
#include "platform/gl/GxGLDevice.h"

#include <SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <utility>

#include "core/GxLog.h"

namespace {

constexpr GLenum kMaxAnisotropy = 0x84FF;          // GL_MAX_TEXTURE_MAX_ANISOTROPY
constexpr GLenum kNvxAvailableVidmem = 0x9049;     // GL_GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX (KiB)
constexpr GLenum kAtiTextureFreeMemory = 0x87FC;   // GL_TEXTURE_FREE_MEMORY_ATI (KiB, first of four)

// "4.5 (Core Profile) Mesa 22.3.6" -> 22.3.6.0: the last dotted number of the version text is
// the driver's own version on the usual drivers; four 16-bit parts, the most significant first.
uint64_t ParseDriverVersion(const std::string& version)
{
    // Keeps the last space-separated token that starts with a digit and contains a dot; in the
    // example "4.5" is kept first and then replaced by "22.3.6".
    std::string best;
    size_t i = 0;
    while (i < version.size()) {
        while (i < version.size() && version[i] == ' ') ++i;
        size_t j = i;
        while (j < version.size() && version[j] != ' ') ++j;
        std::string token = version.substr(i, j - i);
        if (!token.empty() && std::isdigit(static_cast<unsigned char>(token[0])) &&
            token.find('.') != std::string::npos)
            best = token;
        i = j;
    }
    // Parses up to four dotted numbers from the kept token; "22.3.6" gives {22, 3, 6, 0}, which
    // packs to 22 << 48 | 3 << 32 | 6 << 16.
    uint64_t parts[4] = {0, 0, 0, 0};
    int n = 0;
    size_t k = 0;
    while (n < 4 && k < best.size()) {
        uint64_t v = 0;
        bool any = false;
        while (k < best.size() && std::isdigit(static_cast<unsigned char>(best[k]))) {
            // Each part saturates at 0xFFFF so it cannot spill into its neighbour's 16 bits.
            v = std::min<uint64_t>(v * 10 + static_cast<uint64_t>(best[k] - '0'), 0xFFFF);
            ++k;
            any = true;
        }
        if (!any) break;
        parts[n++] = v;
        if (k < best.size() && best[k] == '.') ++k;
        else break;
    }
    return (parts[0] << 48) | (parts[1] << 32) | (parts[2] << 16) | parts[3];
}

// The desktop mode of the display holding the window, or of display 0 with no window; the fallback
// is used when SDL video is not initialised or the query fails.
GxDisplayMode DesktopMode(void* window, const GxDisplayMode& fallback)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return fallback;
    int index = window ? SDL_GetWindowDisplayIndex(static_cast<SDL_Window*>(window)) : 0;
    SDL_DisplayMode m;
    if (SDL_GetDesktopDisplayMode(index < 0 ? 0 : index, &m) != 0 || m.w <= 0 || m.h <= 0) return fallback;
    // SDL reports an unknown refresh rate as 0; 60 Hz is assumed then.
    return GxDisplayMode{static_cast<uint32_t>(m.w), static_cast<uint32_t>(m.h),
                         m.refresh_rate > 0 ? static_cast<uint32_t>(m.refresh_rate) : 60u, GXFMT_X8R8G8B8};
}

constexpr GLenum kNvxTotalVidmem = 0x9048;         // GL_GPU_MEMORY_INFO_TOTAL_AVAILABLE_MEMORY_NVX (KiB)
constexpr int kGlxRendererVideoMemory = 0x8187;    // GLX_RENDERER_VIDEO_MEMORY_MESA (MiB)
// A driver's report below this is taken as this: a card that small still lends system memory,
// and a game must be able to show its screens.
constexpr uint64_t kLeastTextureBudget = 256ull << 20;

// The video memory of a desktop GLX context on Mesa (GLX_MESA_query_renderer), in bytes; 0 when
// the current context is not GLX or the extension is missing. Only a GLX library already in the
// process is asked, and only once it says its context is current: SDL's lookup goes through EGL
// where SDL drew with EGL, and EGL hands any name that starts with "gl" a stub of the GL dispatch
// whose return is garbage.
uint64_t GlxRendererVideoMemory()
{
    using CurrentContext = void* (*)();
    using CurrentDisplay = void* (*)();
    using QueryExtensions = const char* (*)(void*, int);
    using GetProcAddress = void* (*)(const unsigned char*);
    using QueryRenderer = int (*)(int, unsigned int*);
    // RTLD_NOLOAD only finds a library already loaded, so no GL library is pulled into a process
    // that draws through EGL.
    void* glx = nullptr;
    for (const char* name : {"libGL.so.1", "libGLX.so.0"})
        if ((glx = dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD))) break;
    if (!glx) return 0;
    uint64_t bytes = 0;
    auto context = reinterpret_cast<CurrentContext>(dlsym(glx, "glXGetCurrentContext"));
    auto display = reinterpret_cast<CurrentDisplay>(dlsym(glx, "glXGetCurrentDisplay"));
    auto extensions = reinterpret_cast<QueryExtensions>(dlsym(glx, "glXQueryExtensionsString"));
    auto lookUp = reinterpret_cast<GetProcAddress>(dlsym(glx, "glXGetProcAddressARB"));
    // The display and extension list are only asked for when a GLX context is current.
    void* d = context && display && extensions && lookUp && context() ? display() : nullptr;
    const char* list = d ? extensions(d, 0) : nullptr;
    if (list && std::strstr(list, "GLX_MESA_query_renderer")) {
        auto query = reinterpret_cast<QueryRenderer>(
            lookUp(reinterpret_cast<const unsigned char*>("glXQueryCurrentRendererIntegerMESA")));
        unsigned int mib = 0;
        // The Mesa query reports MiB; shifting by 20 gives bytes.
        if (query && query(kGlxRendererVideoMemory, &mib)) bytes = uint64_t{mib} << 20;
    }
    // Drops the reference the successful dlopen added.
    dlclose(glx);
    return bytes;
}

// Renderers that keep textures in the process's own memory.
bool IsSoftwareRenderer(const std::string& renderer)
{
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "SwiftShader"})
        if (renderer.find(name) != std::string::npos) return true;
    return false;
}

// The texture budget: the engine's bound, or less where the driver reports less memory for
// textures. A software renderer's "video memory" is the machine's: a quarter of it is taken.
void ChooseTextureBudget(GxGLContext& context, GxAdapterDesc& d)
{
    // The three reports are tried in order, NVX total memory, then ATI free texture memory, then
    // the Mesa GLX query, which is skipped for a headless context; a report of 0 or less counts as
    // none.
    const GxGLFunctions& gl = context.GL();
    uint64_t reported = 0;
    std::string source;
    GLint kib[4] = {0, 0, 0, 0};
    if (context.HasExtension("GL_NVX_gpu_memory_info")) {
        gl.glGetIntegerv(kNvxTotalVidmem, kib);
        reported = kib[0] > 0 ? uint64_t(kib[0]) << 10 : 0;
        source = "GL_NVX_gpu_memory_info";
    } else if (context.HasExtension("GL_ATI_meminfo")) {
        gl.glGetIntegerv(kAtiTextureFreeMemory, kib);
        reported = kib[0] > 0 ? uint64_t(kib[0]) << 10 : 0;
        source = "GL_ATI_meminfo";
    } else if (!context.IsHeadless()) {
        reported = GlxRendererVideoMemory();
        source = "GLX_MESA_query_renderer";
    }
    // Drains errors from a query the driver rejected so they are not seen by later GL calls.
    while (gl.glGetError() != GL_NO_ERROR) {
    }
    std::string said = reported ? source + ": " + std::to_string(reported >> 20) + " MiB" : "no video memory reported";
    // Example: 16 GiB of RAM gives 4 GiB, used when nothing was reported or the report is larger.
    if (IsSoftwareRenderer(context.Renderer())) {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGESIZE);
        const uint64_t system = pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) / 4 : 0;
        if (system && (!reported || system < reported)) {
            reported = system;
            said = "software renderer, a quarter of the system memory: " + std::to_string(system >> 20) + " MiB";
        }
    }
    // A report below 256 MiB is raised to it; with no report the engine's bound is used. Example:
    // 128 MiB reported becomes 256 MiB, then capped by the bound.
    const uint64_t budget = reported ? std::max(kLeastTextureBudget, reported) : kGxBoundTextureBytes;
    d.textureBudget = std::min(budget, kGxBoundTextureBytes);
    // The source text says "the driver's report" only when the report, after the floor, is below
    // the bound.
    d.textureBudgetSource = (budget < kGxBoundTextureBytes ? "the driver's report; " : "the engine's bound; ") + said;
}

}  // namespace

// ---- Adapter ------------------------------------------------------------------------------------

GxGLDirect3D::GxGLDirect3D(const GxAdapterDesc& desc, std::unique_ptr<GxGLContext> context)
    : GxDirect3DCore(desc), m_Context(std::move(context))
{
}

GxGLDirect3D::~GxGLDirect3D() = default;

GxAdapterDesc GxGLDirect3D::Describe(GxGLContext& context, const GxDisplayMode& desktop, const GxDisplayMode& extra)
{
    const GxGLFunctions& gl = context.GL();
    GxAdapterDesc d;
    d.identifier.Description = context.Renderer();
    d.identifier.Driver = context.Vendor();
    d.identifier.DriverVersion = ParseDriverVersion(context.Version());
    d.desktop = desktop;
    d.modes.push_back(desktop);
    // The extra mode is listed as a second mode only when it differs from the desktop mode.
    if (!(extra == desktop)) d.modes.push_back(extra);
    d.windowedFormats = {GXFMT_X8R8G8B8};
    d.backBufferFormats = {GXFMT_A8R8G8B8, GXFMT_X8R8G8B8};
    d.textureFormats = {GXFMT_A8R8G8B8, GXFMT_X8R8G8B8, GXFMT_A4R4G4B4, GXFMT_X4R4G4B4};
    d.renderTargetFormats = {GXFMT_A8R8G8B8, GXFMT_X8R8G8B8};
    d.depthStencilFormats = {GXFMT_D24S8, GXFMT_D24X8};

    GLint maxTexture = 0;
    gl.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    GLfloat anisotropy = 1.0f;
    if (context.HasExtension("GL_EXT_texture_filter_anisotropic") ||
        context.HasExtension("GL_ARB_texture_filter_anisotropic"))
        gl.glGetFloatv(kMaxAnisotropy, &anisotropy);
    GLfloat pointRange[2] = {1.0f, 1.0f};
    gl.glGetFloatv(GL_POINT_SIZE_RANGE, pointRange);
    // The maximum texture size is taken as at least 64 and the anisotropy as at least 1, so a
    // failed query still gives usable caps.
    d.caps = GxMakeGLDeviceCaps(static_cast<uint32_t>(std::max(maxTexture, 64)),
                                static_cast<uint32_t>(std::max(anisotropy, 1.0f)), pointRange[1]);

    GLint maxSamples = 0;
    gl.glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // A sample count t is marked as having one quality level when t is no more than
    // GL_MAX_SAMPLES, else none; both rows get the same value.
    for (uint32_t t = 2; t <= GXMULTISAMPLE_MAX; ++t) {
        uint32_t q = static_cast<GLint>(t) <= maxSamples ? 1 : 0;
        d.multiSampleQuality[0][t] = q;
        d.multiSampleQuality[1][t] = q;
    }

    GLint kib[4] = {0, 0, 0, 0};
    // Unlike the budget, this asks for the memory currently available, not the total.
    if (context.HasExtension("GL_NVX_gpu_memory_info")) gl.glGetIntegerv(kNvxAvailableVidmem, kib);
    else if (context.HasExtension("GL_ATI_meminfo")) gl.glGetIntegerv(kAtiTextureFreeMemory, kib);
    // KiB to bytes, capped at 0xFFFFFFFF so the 32-bit field does not wrap; e.g. 8388608 KiB (8
    // GiB) gives 0xFFFFFFFF.
    if (kib[0] > 0) d.availableTextureMem = static_cast<uint32_t>(std::min<int64_t>(int64_t{kib[0]} * 1024, 0xFFFFFFFF));
    // Clears errors from a rejected memory query before ChooseTextureBudget queries again.
    while (gl.glGetError() != GL_NO_ERROR) {
    }
    ChooseTextureBudget(context, d);
    return d;
}

GxResult GxGLDirect3D::MakeDevice(GxDeviceType type, void* focusWindow, uint32_t behaviorFlags,
                                  const GxPresentParameters& params, GxDeviceCore** device)
{
    // The device issues GL calls on this adapter's context, so the context is made current first;
    // if that fails no device is made.
    if (!m_Context->MakeCurrent()) return GXERR_DRIVERINTERNALERROR;
    *device = new GxGLDevice(this, type, focusWindow, behaviorFlags, params);
    return GX_OK;
}

bool GxGLDirect3D::WindowSize(void*, uint32_t* width, uint32_t* height)
{
    // The drawable size in pixels is preferred; the window size is the fallback when there is no
    // drawable, as for a headless context.
    if (m_Context->DrawableSize(width, height)) return true;
    return m_Context->WindowSize(width, height);
}

GxDirect3D* GxCreateGLDirect3D(const GxDirect3DCreateParams& params)
{
    // A mismatched SDK version is refused before any context is made.
    if (params.sdkVersion != GX_DEVICE_SDK_VERSION) {
        GxPrintErrorLog(u"Error/GLDevice Create Failed(SDK version 0x%x)\n", params.sdkVersion);
        return nullptr;
    }
    std::string error;
    std::unique_ptr<GxGLContext> context = GxGLContext::Create(params.window, &error);
    if (!context) {
        GxPrintErrorLog(u"Error/GLDevice Create Failed(%S)\n", error);
        return nullptr;
    }
    // The extra mode doubles as the desktop mode when SDL cannot report one.
    GxDisplayMode desktop = DesktopMode(params.window, params.extraMode);
    GxAdapterDesc desc = GxGLDirect3D::Describe(*context, desktop, params.extraMode);
    return new GxGLDirect3D(desc, std::move(context));
}

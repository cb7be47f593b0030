#include "platform/window/GxSdlX11.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <dlfcn.h>

#include <cstring>
#include <vector>

namespace {

constexpr const char* kSizeKey = "gx.x11.size";

}  // namespace

bool GxSdlX11Active()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && strcmp(driver, "x11") == 0;
}

void GxSdlX11WatchEvents()
{
    if (GxSdlX11Active()) SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

uint64_t GxSdlX11WindowOf(SDL_Window* window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    if (!window || !GxSdlX11Active()) return 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return static_cast<uint64_t>(info.info.x11.window);
#else
    (void)window;
    return 0;
#endif
}

bool GxSdlX11ConfigureOf(const SDL_Event& event, uint64_t* window, int32_t* width, int32_t* height)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    if (x.type != ConfigureNotify) return false;
    *window = static_cast<uint64_t>(x.xconfigure.window);
    *width = x.xconfigure.width;
    *height = x.xconfigure.height;
    return true;
#else
    (void)event; (void)window; (void)width; (void)height;
    return false;
#endif
}

void GxSdlX11AttachSize(SDL_Window* window, GxSdlX11Size* size)
{
    if (window) SDL_SetWindowData(window, kSizeKey, size);
}

const GxSdlX11Size* GxSdlX11SizeOf(SDL_Window* window)
{
    return window ? static_cast<const GxSdlX11Size*>(SDL_GetWindowData(window, kSizeKey)) : nullptr;
}

namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
// Hands `use` a reader of the root window's 32-bit properties (their items, none where the
// property is missing or of another type) on the window's own X connection; false when not on X.
// SDL has loaded the X library itself; the engine does not link it, so its few calls here are
// taken from the copy already in the process.
template <class Use>
bool WithRootProperties(SDL_Window* window, Use use)
{
    if (!window || !GxSdlX11Active()) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display) return false;
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!x11) return false;
    using InternAtom = Atom (*)(Display*, const char*, Bool);
    using GetProperty = int (*)(Display*, ::Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                                unsigned long*, unsigned char**);
    using Free = int (*)(void*);
    auto intern = reinterpret_cast<InternAtom>(dlsym(x11, "XInternAtom"));
    auto get = reinterpret_cast<GetProperty>(dlsym(x11, "XGetWindowProperty"));
    auto xfree = reinterpret_cast<Free>(dlsym(x11, "XFree"));
    bool done = false;
    if (intern && get && xfree) {
        Display* d = info.info.x11.display;
        const auto atom = [&](const char* name) { return intern(d, name, True); };
        const auto read = [&](Atom name, Atom type, long most) {
            std::vector<unsigned long> items;
            Atom actual = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (name != None &&
                get(d, DefaultRootWindow(d), name, 0, most, False, type, &actual, &format, &count, &after, &data) ==
                    Success &&
                data && format == 32) {
                const auto* list = reinterpret_cast<const unsigned long*>(data);
                items.assign(list, list + count);
            }
            if (data) xfree(data);
            return items;
        };
        done = use(atom, read);
    }
    dlclose(x11);
    return done;
}
#endif

}  // namespace

bool GxSdlX11HasWindowManager(SDL_Window* window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    return WithRootProperties(window, [](const auto& atom, const auto& read) {
        return read(atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 1).size() == 1;
    });
#else
    (void)window;
    return false;
#endif
}

bool GxSdlX11WindowManagerDoesFullScreen(SDL_Window* window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    return WithRootProperties(window, [](const auto& atom, const auto& read) {
        const Atom fullScreen = atom("_NET_WM_STATE_FULLSCREEN");
        if (read(atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 1).size() != 1 || fullScreen == None) return false;
        for (unsigned long supported : read(atom("_NET_SUPPORTED"), XA_ATOM, 4096))
            if (supported == fullScreen) return true;
        return false;
    });
#else
    (void)window;
    return false;
#endif
}

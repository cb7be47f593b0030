/*
 * Connects SDL windows to the X server beneath them: it detects the x11 video driver, pulls the X
 * window id and ConfigureNotify sizes out of SDL's system-WM events, and keeps a size record
 * attached to each SDL window under a window-data key. The root-window queries and the close look
 * reach Xlib only through dlopen with RTLD_NOLOAD, so they work only while libX11 is already
 * loaded in the process. Every entry point checks the driver first and answers false, 0 or null
 * when SDL is not on X. The close look resolves its atoms and XCheckIfEvent once in Attach on the
 * main thread; Waiting then scans the display queue from any thread, and Detach must come before
 * the window or SDL's video goes.
 */
#include "platform/window/GxSdlX11.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <dlfcn.h>

#include <cstring>
#include <vector>

namespace {

// GxSdlX11AttachSize stores under this name and GxSdlX11SizeOf reads under it, so the two always
// agree.
constexpr const char* kSizeKey = "gx.x11.size";

}  // namespace

bool GxSdlX11Active()
{
    // Null when SDL's video is not initialised, which counts as not on X.
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && strcmp(driver, "x11") == 0;
}

void GxSdlX11WatchEvents()
{
    // SDL drops SDL_SYSWMEVENT by default; without this, GxSdlX11ConfigureOf never receives a
    // ConfigureNotify.
    if (GxSdlX11Active()) SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

uint64_t GxSdlX11WindowOf(SDL_Window* window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    if (!window || !GxSdlX11Active()) return 0;
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo needs the version SDL was compiled against filled in before the call.
    SDL_VERSION(&info.version);
    // The subsystem check guards the union: info.x11 is read only when SDL reports X11.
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
    // Only an X11 system message carries an XEvent in msg.x11.
    if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    // On false the outputs are left untouched; they are written only for a ConfigureNotify.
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
    // A null window attaches nothing; SDL keeps the pointer, so the record must stay valid while
    // the window is in use.
    if (window) SDL_SetWindowData(window, kSizeKey, size);
}

const GxSdlX11Size* GxSdlX11SizeOf(SDL_Window* window)
{
    // Null for a null window or one with no record attached.
    return window ? static_cast<const GxSdlX11Size*>(SDL_GetWindowData(window, kSizeKey)) : nullptr;
}

namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
// Hands `use` a reader of the root window's 32-bit properties (their items, none where the
// property is missing or of another type) on the window's own X connection; false when not on X.
// SDL has loaded the X library itself; the engine does not link it, so its few calls here are
// taken from the copy already in the process.
// The X library SDL loaded for the window (to be closed with dlclose), and the window's X
// display and id in `info`; null when not on X.
void* OpenWindowsXLibrary(SDL_Window* window, SDL_SysWMinfo& info)
{
    if (!window || !GxSdlX11Active()) return nullptr;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display) return nullptr;
    // With RTLD_NOLOAD a handle comes back only when libX11.so.6 is already in the process; it
    // adds a reference that the caller must release with dlclose.
    return dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
}

template <class Use>
bool WithRootProperties(SDL_Window* window, Use use)
{
    SDL_SysWMinfo info;
    void* x11 = OpenWindowsXLibrary(window, info);
    if (!x11) return false;
    using InternAtom = Atom (*)(Display*, const char*, Bool);
    using GetProperty = int (*)(Display*, ::Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                                unsigned long*, unsigned char**);
    using Free = int (*)(void*);
    auto intern = reinterpret_cast<InternAtom>(dlsym(x11, "XInternAtom"));
    auto get = reinterpret_cast<GetProperty>(dlsym(x11, "XGetWindowProperty"));
    auto xfree = reinterpret_cast<Free>(dlsym(x11, "XFree"));
    bool done = false;
    // If any symbol is missing, `use` is never called, the result is false, and the library
    // reference is still released below.
    if (intern && get && xfree) {
        Display* d = info.info.x11.display;
        // With only_if_exists set, an unknown name yields None instead of creating an atom, and
        // read then returns no items.
        const auto atom = [&](const char* name) { return intern(d, name, True); };
        // Reads from offset 0 up to `most` 32-bit items, without deleting the property, asking for
        // the given type.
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
                // Xlib returns format-32 items as an array of C long, so each item occupies an
                // unsigned long here, not 32 bits.
                const auto* list = reinterpret_cast<const unsigned long*>(data);
                items.assign(list, list + count);
            }
            // Freed whenever Xlib returned data, including when the format is not 32.
            if (data) xfree(data);
            return items;
        };
        done = use(atom, read);
    }
    // Drops the reference taken in OpenWindowsXLibrary.
    dlclose(x11);
    return done;
}
#endif

}  // namespace

bool GxSdlX11HasWindowManager(SDL_Window* window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    return WithRootProperties(window, [](const auto& atom, const auto& read) {
        // A compliant window manager publishes exactly one window id in this root property;
        // reading at most 1 item is enough.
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
        // When fullScreen is None, no client has interned that name, so the supported list cannot
        // contain it.
        if (read(atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 1).size() != 1 || fullScreen == None) return false;
        // At most 4096 atoms are read; an entry beyond that is not seen.
        for (unsigned long supported : read(atom("_NET_SUPPORTED"), XA_ATOM, 4096))
            if (supported == fullScreen) return true;
        return false;
    });
#else
    (void)window;
    return false;
#endif
}

#if defined(SDL_VIDEO_DRIVER_X11)
struct GxSdlX11CloseLook::State
{
    using CheckIfEvent = Bool (*)(Display*, XEvent*, Bool (*)(Display*, XEvent*, XPointer), XPointer);
    // The reference from OpenWindowsXLibrary, held until Detach closes it.
    void* library = nullptr;
    CheckIfEvent checkIfEvent = nullptr;
    Display* display = nullptr;
    ::Window window = 0;
    Atom protocols = None;
    Atom deleteWindow = None;
};

namespace {

// Passed to SeekClose through XPointer; found starts false and only the predicate sets it.
struct CloseSought
{
    ::Window window;
    Atom protocols;
    Atom deleteWindow;
    bool found;
};

// Called by Xlib for each queued event, the display locked: notes the close and never takes an
// event (the answer is always False).
Bool SeekClose(Display*, XEvent* event, XPointer arg)
{
    auto* sought = reinterpret_cast<CloseSought*>(arg);
    const XClientMessageEvent& c = event->xclient;
    // A match is a ClientMessage to this window whose type is WM_PROTOCOLS, in format 32, with the
    // delete atom as its first long.
    if (event->type == ClientMessage && c.window == sought->window && c.message_type == sought->protocols &&
        c.format == 32 && static_cast<Atom>(c.data.l[0]) == sought->deleteWindow)
        sought->found = true;
    return False;
}

}  // namespace
#else
struct GxSdlX11CloseLook::State
{
};
#endif

GxSdlX11CloseLook::GxSdlX11CloseLook() = default;

// Releases the library reference when the look is destroyed.
GxSdlX11CloseLook::~GxSdlX11CloseLook() { Detach(); }

bool GxSdlX11CloseLook::Attach(SDL_Window* window)
{
    // Detaching first means a second Attach releases the earlier library reference before taking a
    // new one.
    Detach();
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    void* x11 = OpenWindowsXLibrary(window, info);
    if (!x11) return false;
    using InternAtom = Atom (*)(Display*, const char*, Bool);
    auto intern = reinterpret_cast<InternAtom>(dlsym(x11, "XInternAtom"));
    auto check = reinterpret_cast<State::CheckIfEvent>(dlsym(x11, "XCheckIfEvent"));
    // Releases the reference just taken, so a failed Attach holds nothing.
    if (!intern || !check) {
        dlclose(x11);
        return false;
    }
    auto state = std::make_unique<State>();
    state->library = x11;
    state->checkIfEvent = check;
    state->display = info.info.x11.display;
    state->window = info.info.x11.window;
    // SDL has named both for its window already: no new atom is made.
    state->protocols = intern(state->display, "WM_PROTOCOLS", False);
    state->deleteWindow = intern(state->display, "WM_DELETE_WINDOW", False);
    // The state is installed only after every step succeeds, so after a failure m_State is null
    // and Waiting answers false.
    m_State = std::move(state);
    return true;
#else
    (void)window;
    return false;
#endif
}

void GxSdlX11CloseLook::Detach()
{
#if defined(SDL_VIDEO_DRIVER_X11)
    if (m_State && m_State->library) dlclose(m_State->library);
#endif
    m_State.reset();
}

bool GxSdlX11CloseLook::Waiting() const
{
#if defined(SDL_VIDEO_DRIVER_X11)
    if (!m_State) return false;
    // Built fresh on each call, so one look's result never carries into the next.
    CloseSought sought{m_State->window, m_State->protocols, m_State->deleteWindow, false};
    XEvent unused;
    // The predicate never accepts an event, so the call always returns False and leaves nothing in
    // `unused`; its answer is ignored.
    m_State->checkIfEvent(m_State->display, &unused, &SeekClose, reinterpret_cast<XPointer>(&sought));
    return sought.found;
#else
    return false;
#endif
}

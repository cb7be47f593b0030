// What the window services need of X beneath SDL: the X window behind an SDL window and the
// sizes X's own configure events give it.
//
// SDL takes its own requests for done: a window asked for desktop full screen is the desktop's
// size to SDL at once, whatever the window manager does with the request (or when there is no
// window manager to do anything). X's configure events tell what the window really is, so the
// window services keep that size for every window, and the GL context presents into it.
#pragma once

#include <cstdint>
#include <memory>

union SDL_Event;
struct SDL_Window;

// Whether SDL's video runs on an X server.
bool GxSdlX11Active();
// Has SDL hand on X's own events (as SDL_SYSWMEVENT); nothing when not on X.
void GxSdlX11WatchEvents();
// The X window of an SDL window; 0 when there is none (not on X).
uint64_t GxSdlX11WindowOf(SDL_Window* window);
// Whether a window manager runs on the window's X server (it frames windows and answers for
// their frames' extents); false when not on X.
bool GxSdlX11HasWindowManager(SDL_Window* window);
// Whether that window manager says it makes windows full screen (_NET_WM_STATE_FULLSCREEN among
// what it supports): it carries such a request out, in its own time; false when not on X.
bool GxSdlX11WindowManagerDoesFullScreen(SDL_Window* window);
// When the event is X's configure notice of a window: true, with that window and its size.
bool GxSdlX11ConfigureOf(const SDL_Event& event, uint64_t* window, int32_t* width, int32_t* height);

// The size X last gave a window, as the window services keep it in the window's own record.
struct GxSdlX11Size
{
    int32_t width = 0;
    int32_t height = 0;
};
void GxSdlX11AttachSize(SDL_Window* window, GxSdlX11Size* size);
// None when the services keep no size for the window (not on X, or not one of theirs): SDL's
// own size is the window's then.
const GxSdlX11Size* GxSdlX11SizeOf(SDL_Window* window);

// The window manager's close of one window (WM_DELETE_WINDOW) that X has delivered and SDL has
// not read yet, looked for from another thread than SDL's: SDL reads X's events on the main
// thread only, and one that stands still reads none. The look goes through the queue of the
// display SDL reads, pulling in what the server has sent, and takes nothing from it: SDL reads
// every event as before. SDL's X driver starts Xlib's locking (XInitThreads) before it opens the
// display, so another thread may call Xlib on it.
class GxSdlX11CloseLook
{
public:
    GxSdlX11CloseLook();
    ~GxSdlX11CloseLook();
    GxSdlX11CloseLook(const GxSdlX11CloseLook&) = delete;
    GxSdlX11CloseLook& operator=(const GxSdlX11CloseLook&) = delete;

    // On the main thread, once the window is made: false (and nothing to look at) when not on X.
    bool Attach(SDL_Window* window);
    // Before the window or SDL's video goes; never while a look runs (the caller keeps them apart).
    void Detach();
    // Whether the close waits in X's queue. Any thread.
    bool Waiting() const;

private:
    struct State;
    std::unique_ptr<State> m_State;
};

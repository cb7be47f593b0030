#include "platform/window/GxSdlWindow.h"

#include <SDL2/SDL.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/GxLog.h"
#include "core/GxString.h"
#include "platform/os/GxPosixFile.h"
#include "platform/os/GxTermination.h"

namespace {

std::atomic<GxWindowServices*> g_Services{nullptr};

SDL_SystemCursor SdlCursorOf(GxSystemCursor c)
{
    switch (c) {
    case GxSystemCursor::Cross: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case GxSystemCursor::SizeAll: return SDL_SYSTEM_CURSOR_SIZEALL;
    case GxSystemCursor::SizeNS: return SDL_SYSTEM_CURSOR_SIZENS;
    case GxSystemCursor::SizeWE: return SDL_SYSTEM_CURSOR_SIZEWE;
    case GxSystemCursor::No: return SDL_SYSTEM_CURSOR_NO;
    default: return SDL_SYSTEM_CURSOR_ARROW;
    }
}

bool g_MessageBoxDisplay = false;
bool g_HoldHeadlessBoxes = false;

// A headless box held open as SDL holds a real one: by a process of its own that the caller
// waits for, whatever signal comes. Only a termination request (through the watch) ends it.
void HoldHeadlessBox()
{
    const pid_t parent = getpid();
    GxMessageBoxWatch watch;
    const pid_t pid = fork();
    if (pid == 0) {
        // Nothing but system calls here: the parent has threads. The holder never outlives it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(0);
        for (;;) pause();
    }
    if (pid < 0) return;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Through SDL while a display is there, on stderr otherwise (or when SDL cannot show it). A
// termination request ends a box that waits, and a box asked for after one is not shown.
void ShowBox(const std::u16string& caption, const std::u16string& text, bool display)
{
    if (display && !GxIsTerminationRequested()) {
        GxMessageBoxWatch watch;
        std::string c = GxWideToUtf8(caption), t = GxWideToUtf8(text);
        if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, c.c_str(), t.c_str(), nullptr) == 0 || watch.Ended())
            return;
    }
    GxWriteStderrBox(caption, text);
    if (!display && g_HoldHeadlessBoxes && !GxIsTerminationRequested()) HoldHeadlessBox();
}

void SdlMessageBoxHandler(const std::u16string& caption, const std::u16string& text)
{
    ShowBox(caption, text, g_MessageBoxDisplay);
}

// A file name made of any text: no separators or control characters, at most ~180 bytes, cut on
// a character boundary.
std::string SafeFileName(const std::u16string& name)
{
    std::string s = GxWideToUtf8(name);
    for (char& ch : s) {
        unsigned char u = static_cast<unsigned char>(ch);
        if (u < 0x20 || ch == '/' || ch == '\\') ch = '_';
    }
    if (s.size() > 180) {
        size_t cut = 180;
        while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
        s.resize(cut);
    }
    if (s.empty() || s == "." || s == "..") s = "_" + s;
    return s;
}

}  // namespace

GxWindowServices* GxGetWindowServices() { return g_Services.load(); }
void GxSetWindowServices(GxWindowServices* services) { g_Services = services; }

void GxInstallSdlMessageBoxHandler(bool haveDisplay, bool holdHeadlessBoxes)
{
    g_MessageBoxDisplay = haveDisplay;
    g_HoldHeadlessBoxes = holdHeadlessBoxes;
    GxSetMessageBoxHandler(&SdlMessageBoxHandler);
}

GxSdlWindowServices::GxSdlWindowServices(const GxSdlWindowOptions& options) : m_Options(options) {}

GxSdlWindowServices::~GxSdlWindowServices()
{
    {
        // No look at SDL's or X's queue from here on: they go below.
        std::lock_guard<std::mutex> lock(m_CloseLookMutex);
        m_CloseLookWindow = 0;
        m_XClose.Detach();
    }
    for (auto& [shape, cursor] : m_Cursors) SDL_FreeCursor(cursor);
    m_Cursors.clear();
    for (auto& [handle, w] : m_Windows) {
        if (w.sdl) SDL_DestroyWindow(w.sdl);
    }
    m_Windows.clear();
    if (m_InstanceLockFd >= 0) close(m_InstanceLockFd);
    if (m_SdlStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (g_Services.load() == this) g_Services = nullptr;
}

bool GxSdlWindowServices::Initialize()
{
    if (m_SdlStarted) return true;
    if (m_Options.headless) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        // Sound opens later and elsewhere; without a display there is no sound card to wait for.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
    // The window procedure decides what a close request does.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // A click that activates the window is also a click, as on the classic system.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        m_InitializeFailure = SDL_GetError();
        GxPrintErrorLog(u"Error/GxSdlWindowServices Initialize Failed(%S)\n", m_InitializeFailure.c_str());
        return false;
    }
    // A display that cannot be opened (a stale DISPLAY, a server that is resetting) makes SDL fall
    // back to a driver that shows nothing, and its windows, GL and boxes then assume the display
    // they do not have: a display run needs a driver that shows windows.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!m_Options.headless && (!driver || strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0)) {
        const char* display = getenv("DISPLAY");
        m_InitializeFailure = std::string("no display can be opened (DISPLAY=") + (display ? display : "") + ")";
        GxPrintErrorLog(u"Error/GxSdlWindowServices Initialize Failed(%S)\n", m_InitializeFailure.c_str());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    m_SdlStarted = true;
    SDL_StopTextInput();
    GxSdlX11WatchEvents();
    return true;
}

GxSdlWindowServices::Window* GxSdlWindowServices::FindWindow(GxWindowHandle window)
{
    auto it = m_Windows.find(window);
    return it == m_Windows.end() ? nullptr : &it->second;
}

const GxSdlWindowServices::Window* GxSdlWindowServices::FindWindow(GxWindowHandle window) const
{
    auto it = m_Windows.find(window);
    return it == m_Windows.end() ? nullptr : &it->second;
}

SDL_Window* GxSdlWindowServices::GetSdlWindow(GxWindowHandle window) const
{
    const Window* w = FindWindow(window);
    return w ? w->sdl : nullptr;
}

bool GxSdlWindowServices::RegisterWindowClass(const GxWindowClassDesc& desc)
{
    if (desc.className.empty() || !desc.procedure || m_Classes.count(desc.className)) {
        GxPrintErrorLog(u"Error/GxSdlWindowServices RegisterWindowClass Failed(%s)\n", desc.className);
        return false;
    }
    m_Classes[desc.className] = desc;
    return true;
}

GxWindowHandle GxSdlWindowServices::CreateWindow(const GxWindowCreateDesc& desc)
{
    if (!m_SdlStarted || !m_Classes.count(desc.className)) {
        GxPrintErrorLog(u"Error/GxSdlWindowServices CreateWindow Failed(%s)\n", desc.className);
        return 0;
    }
    uint32_t flags = SDL_WINDOW_HIDDEN;
    if (!m_Options.headless) flags |= SDL_WINDOW_OPENGL;
    if (!(desc.style & GxWindowStyle::Caption)) flags |= SDL_WINDOW_BORDERLESS;
    // A sizeable frame lets the player resize and maximise the window; the picture follows.
    if (desc.style & GxWindowStyle::ThickFrame) flags |= SDL_WINDOW_RESIZABLE;
    std::string caption = GxWideToUtf8(desc.caption);
    SDL_Window* sdl = SDL_CreateWindow(caption.c_str(), desc.x, desc.y, desc.width > 0 ? desc.width : 1,
                                       desc.height > 0 ? desc.height : 1, flags);
    if (!sdl) {
        GxPrintErrorLog(u"Error/GxSdlWindowServices CreateWindow Failed(%s %S)\n", desc.caption, SDL_GetError());
        return 0;
    }
    GxWindowHandle handle = SDL_GetWindowID(sdl);
    Window& w = m_Windows[handle];
    w.sdl = sdl;
    w.className = desc.className;
    w.style = desc.style;
    if ((w.xWindow = GxSdlX11WindowOf(sdl)) != 0) {
        // X made the window at the size asked for; its configure events tell every change after.
        SDL_GetWindowSize(sdl, &w.xSize.width, &w.xSize.height);
        GxSdlX11AttachSize(sdl, &w.xSize);
    }
    if (!m_MainWindow) {
        m_MainWindow = handle;
        std::lock_guard<std::mutex> lock(m_CloseLookMutex);
        m_CloseLookWindow = handle;
        if (w.xWindow) m_XClose.Attach(sdl);
    }
    return handle;
}

bool GxSdlWindowServices::FindWindowByClass(const std::u16string& className)
{
    for (const auto& [handle, w] : m_Windows) {
        if (w.className == className) return true;
    }
    if (m_InstanceLockFd >= 0 && m_InstanceLockClass == className) return false;
    std::string path = GetInstanceLockPath(className);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        GxPrintSlightErrorLog(u"Warning/GxSdlWindowServices FindWindowByClass Cannot open the lock(%S %S)\n",
                              path.c_str(), strerror(errno));
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        close(fd);
        return held;
    }
    if (m_InstanceLockFd >= 0) close(m_InstanceLockFd);
    m_InstanceLockFd = fd;
    m_InstanceLockClass = className;
    return false;
}

std::string GxSdlWindowServices::GetInstanceLockPath(const std::u16string& className) const
{
    std::string folder = m_Options.lockFolder;
    if (folder.empty()) {
        const char* runtime = getenv("XDG_RUNTIME_DIR");
        struct stat st;
        if (runtime && *runtime && stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) folder = runtime;
        else folder = "/tmp";
    }
    if (folder.back() != '/') folder += '/';
    return folder + "gxengine-" + std::to_string(getuid()) + "-" + SafeFileName(className) + ".lock";
}

void GxSdlWindowServices::ShowWindow(GxWindowHandle window, int32_t showCommand)
{
    Window* w = FindWindow(window);
    if (!w) return;
    if (showCommand == GxShowCommand::Hide) {
        SDL_HideWindow(w->sdl);
        return;
    }
    SDL_ShowWindow(w->sdl);
    // A window shown on its own screen is the foreground window, as a new program's window is
    // on the desktop; without a display no focus event will ever say so.
    if (m_Options.headless) Activate(window);
}

void GxSdlWindowServices::Activate(GxWindowHandle window)
{
    if (m_Active == window) return;
    m_Active = window;
    Enqueue({window, GxWindowMessage::Activate, 1u | (m_Translator.IsMinimised() ? 0x10000u : 0u), 0});
}

void GxSdlWindowServices::UpdateWindow(GxWindowHandle window)
{
    Window* w = FindWindow(window);
    if (w && w->invalid) SendMessage(window, GxWindowMessage::Paint, 0, 0);
}

void GxSdlWindowServices::SetWindowText(GxWindowHandle window, const std::u16string& text)
{
    if (Window* w = FindWindow(window)) SDL_SetWindowTitle(w->sdl, GxWideToUtf8(text).c_str());
}

bool GxSdlWindowServices::SetWindowStyle(GxWindowHandle window, uint32_t style)
{
    Window* w = FindWindow(window);
    if (!w) return false;
    if (!(style & GxWindowStyle::Caption)) {
        // Full screen on the desktop's own mode; the device fits its picture into it.
        if (w->fullScreen) return true;
        // What the player made of the window comes back with it (RestoreWindowPlacement).
        Window::Placement& before = w->beforeFullScreen;
        before.kept = true;
        before.maximised = (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_MAXIMIZED) != 0;
        SDL_GetWindowPosition(w->sdl, &before.x, &before.y);
        ClientSize(*w, &before.width, &before.height);
        if (SDL_SetWindowFullscreen(w->sdl, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
            GxPrintErrorLog(u"Error/GxSdlWindowServices SetWindowStyle Failed(%S)\n", SDL_GetError());
            return false;
        }
        if (!AwaitFullScreen(*w)) {
            // Nothing made the window full screen: SDL is told so, and the window stays as it is.
            SDL_SetWindowFullscreen(w->sdl, 0);
            return false;
        }
        w->fullScreen = true;
        w->style = style;
        return true;
    }
    w->style = style;
    if (w->fullScreen) {
        SDL_SetWindowFullscreen(w->sdl, 0);
        w->fullScreen = false;
        // Until the window manager has taken the window out of full screen, a size or place
        // asked for is not carried out, and the frame it will draw is not known yet.
        AwaitFullScreen(*w, false);
    }
    SDL_SetWindowBordered(w->sdl, SDL_TRUE);
    return true;
}

void GxSdlWindowServices::ClientSize(const Window& w, int32_t* width, int32_t* height) const
{
    if (w.xWindow) {
        *width = w.xSize.width;
        *height = w.xSize.height;
        return;
    }
    SDL_GetWindowSize(w.sdl, width, height);
}

bool GxSdlWindowServices::CoversDisplay(const Window& w) const
{
    SDL_Rect bounds;
    const int display = SDL_GetWindowDisplayIndex(w.sdl);
    if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) != 0) return false;
    int32_t width = 0, height = 0;
    ClientSize(w, &width, &height);
    return width >= bounds.w && height >= bounds.h;
}

bool GxSdlWindowServices::AwaitFullScreen(const Window& w, bool covers)
{
    // The window manager answers in its own time; without one nothing answers at all. One that
    // says it makes windows full screen will: on a busy machine it may take seconds, and the
    // picture fills the window whenever it does, so the request is not taken back meanwhile.
    if (covers && GxSdlX11WindowManagerDoesFullScreen(w.sdl)) {
        Pump();
        return true;
    }
    const uint64_t until = SDL_GetTicks64() + m_Options.fullScreenWaitMs;
    for (;;) {
        Pump();
        if (CoversDisplay(w) == covers) return true;
        if (SDL_GetTicks64() >= until) return false;
        SDL_Delay(5);
    }
}

void GxSdlWindowServices::SetWindowPos(GxWindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height)
{
    Window* w = FindWindow(window);
    if (!w || w->fullScreen) return;
    if (width > 0 && height > 0) SDL_SetWindowSize(w->sdl, width, height);
    SDL_SetWindowPosition(w->sdl, x, y);
    if (width > 0 && height > 0) AwaitClientSize(*w, width, height);
}

void GxSdlWindowServices::AwaitClientSize(const Window& w, int32_t width, int32_t height)
{
    // On X a size is carried out in the window manager's own time, and until then the client
    // size still says the old one: a full screen asked for meanwhile would keep that as the size
    // to come back to. A window manager that gives another size is not waited for beyond this.
    if (!w.xWindow) return;
    const uint64_t until = SDL_GetTicks64() + m_Options.frameWaitMs;
    for (;;) {
        Pump();
        if (w.xSize.width == width && w.xSize.height == height) return;
        if (SDL_GetTicks64() >= until) return;
        SDL_Delay(5);
    }
}

bool GxSdlWindowServices::RestoreWindowPlacement(GxWindowHandle window)
{
    Window* w = FindWindow(window);
    if (!w || w->fullScreen || !w->beforeFullScreen.kept) return false;
    const Window::Placement before = w->beforeFullScreen;
    w->beforeFullScreen = {};
    // Some window managers put the window back by themselves and some do not: it is asked for
    // either way. Maximised, its place and size are the window manager's (SDL asks for the state
    // again itself when its record of the window still says maximised).
    if (before.maximised) {
        SDL_MaximizeWindow(w->sdl);
    } else {
        if (before.width > 0 && before.height > 0) SDL_SetWindowSize(w->sdl, before.width, before.height);
        SDL_SetWindowPosition(w->sdl, before.x, before.y);
    }
    return true;
}

GxWindowRect GxSdlWindowServices::GetClientRect(GxWindowHandle window)
{
    GxWindowRect r;
    if (Window* w = FindWindow(window)) ClientSize(*w, &r.right, &r.bottom);
    return r;
}

GxWindowRect GxSdlWindowServices::GetWorkArea()
{
    SDL_Rect r;
    if (!m_SdlStarted || SDL_GetDisplayUsableBounds(0, &r) != 0) return {};
    return GxWindowRect{r.x, r.y, r.x + r.w, r.y + r.h};
}

GxWindowRect GxSdlWindowServices::GetFrameExtents(GxWindowHandle window)
{
    Window* w = FindWindow(window);
    if (!w || m_Options.headless) return {};
    int top = 0, left = 0, bottom = 0, right = 0;
    auto read = [&] {
        Pump();
        if (SDL_GetWindowBordersSize(w->sdl, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
        return top > 0 || left > 0 || bottom > 0 || right > 0;
    };
    // A window manager states the frame once it has framed the shown window, in its own time;
    // without one nothing frames the window and nothing is waited for.
    if (!read() && (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN) && GxSdlX11HasWindowManager(w->sdl)) {
        const uint64_t until = SDL_GetTicks64() + m_Options.frameWaitMs;
        while (!read() && SDL_GetTicks64() < until) SDL_Delay(5);
    }
    return GxWindowRect{left, top, right, bottom};
}

int32_t GxSdlWindowServices::GetSystemMetrics(int32_t index)
{
    if (index == GxSystemMetric::CxScreen || index == GxSystemMetric::CyScreen) {
        SDL_DisplayMode mode;
        if (!m_SdlStarted || SDL_GetDesktopDisplayMode(0, &mode) != 0) return index == GxSystemMetric::CxScreen ? 1024 : 768;
        return index == GxSystemMetric::CxScreen ? mode.w : mode.h;
    }
    return 0;  // frames, captions and menus are drawn outside the client size
}

void GxSdlWindowServices::InvalidateWindow(GxWindowHandle window)
{
    Window* w = FindWindow(window);
    if (!w || w->invalid) return;
    w->invalid = true;
    PostMessage(window, GxWindowMessage::Paint, 0, 0);
}

void GxSdlWindowServices::ValidateRect(GxWindowHandle window)
{
    if (Window* w = FindWindow(window)) w->invalid = false;
}

void GxSdlWindowServices::PaintText(GxWindowHandle window, const std::u16string& text)
{
    if (FindWindow(window)) m_PaintedText = text;
}

void GxSdlWindowServices::SetCursor(GxSystemCursor cursor)
{
    if (!m_SdlStarted) return;
    if (cursor == GxSystemCursor::None) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    SDL_Cursor*& c = m_Cursors[cursor];
    if (!c) c = SDL_CreateSystemCursor(SdlCursorOf(cursor));
    if (c) SDL_SetCursor(c);
    SDL_ShowCursor(SDL_ENABLE);
}

GxWindowPoint GxSdlWindowServices::WindowOrigin(GxWindowHandle window) const
{
    GxWindowPoint p;
    if (const Window* w = FindWindow(window)) SDL_GetWindowPosition(w->sdl, &p.x, &p.y);
    return p;
}

GxWindowPoint GxSdlWindowServices::GetCursorPos()
{
    GxWindowPoint origin = WindowOrigin(m_MainWindow);
    GxWindowPoint m = m_Translator.GetMousePos();
    return {origin.x + m.x, origin.y + m.y};
}

GxWindowPoint GxSdlWindowServices::ScreenToClient(GxWindowHandle window, GxWindowPoint screenPoint)
{
    GxWindowPoint origin = WindowOrigin(window);
    return {screenPoint.x - origin.x, screenPoint.y - origin.y};
}

void GxSdlWindowServices::SetCapture(GxWindowHandle window)
{
    m_Capture = window;
    if (m_SdlStarted && !m_Options.headless) SDL_CaptureMouse(SDL_TRUE);
}

void GxSdlWindowServices::ReleaseCapture()
{
    m_Capture = 0;
    if (m_SdlStarted && !m_Options.headless) SDL_CaptureMouse(SDL_FALSE);
}

GxWindowHandle GxSdlWindowServices::GetCapture() { return m_Capture; }

void GxSdlWindowServices::TranslateEvent(const SDL_Event& e)
{
    uint64_t xWindow = 0;
    int32_t xWidth = 0, xHeight = 0;
    if (GxSdlX11ConfigureOf(e, &xWindow, &xWidth, &xHeight)) {
        for (auto& [handle, w] : m_Windows) {
            if (w.xWindow == xWindow) w.xSize = GxSdlX11Size{xWidth, xHeight};
        }
        return;
    }
    uint32_t id = 0;
    switch (e.type) {
    case SDL_WINDOWEVENT: id = e.window.windowID; break;
    case SDL_MOUSEMOTION: id = e.motion.windowID; break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: id = e.button.windowID; break;
    case SDL_MOUSEWHEEL: id = e.wheel.windowID; break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: id = e.key.windowID; break;
    case SDL_QUIT: id = 0; break;
    default: return;
    }
    GxWindowHandle handle = id ? id : m_MainWindow;
    if (!FindWindow(handle)) return;
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        m_Active = handle;
    } else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        if (m_Active == handle) m_Active = 0;
    } else if (e.type == SDL_KEYDOWN || e.type == SDL_MOUSEBUTTONDOWN) {
        // Keys and presses reach only the active window. Where the focus follows the pointer
        // (an X server without a window manager) no focus event comes, yet the window is the
        // one the player uses: it is active from its first input on.
        Activate(handle);
    }
    m_Scratch.clear();
    m_Translator.Translate(e, handle, WindowOrigin(handle), m_Capture != 0, m_Scratch);
    for (const auto& m : m_Scratch) Enqueue(m);
}

void GxSdlWindowServices::Enqueue(const GxWindowMessageRecord& message)
{
    m_Queue.push_back(message);
    if (message.message == GxWindowMessage::Close && message.window == m_MainWindow) m_ClosesQueued.fetch_add(1);
}

bool GxSdlWindowServices::IsCloseUnread()
{
    if (m_ClosesQueued.load() > 0) return true;
    std::lock_guard<std::mutex> lock(m_CloseLookMutex);
    if (m_CloseLookWindow == 0) return false;
    // SDL's queue takes its own lock; peeked, nothing is taken from it. A close behind more
    // window events than this looks at is seen once SDL's reader has taken those.
    SDL_Event events[128];
    const int quits = SDL_PeepEvents(events, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT);
    if (quits > 0) return true;
    const int count = SDL_PeepEvents(events, 128, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    for (int i = 0; i < count; ++i)
        if (events[i].window.event == SDL_WINDOWEVENT_CLOSE && events[i].window.windowID == m_CloseLookWindow)
            return true;
    return m_XClose.Waiting();
}

void GxSdlWindowServices::Pump()
{
    if (!m_SdlStarted) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) TranslateEvent(e);
}

bool GxSdlWindowServices::PeekMessage()
{
    Pump();
    return !m_Queue.empty();
}

bool GxSdlWindowServices::IsMessageWaiting(GxWindowHandle window, uint32_t message)
{
    Pump();
    for (const GxWindowMessageRecord& m : m_Queue)
        if (m.window == window && m.message == message) return true;
    return false;
}

bool GxSdlWindowServices::GetMessage(GxWindowMessageRecord& out)
{
    Pump();
    while (m_Queue.empty()) {
        if (!m_SdlStarted || m_Windows.empty()) {
            // Nothing could ever arrive: answer as a quit rather than wait forever.
            out = {0, GxWindowMessage::Quit, 0, 0};
            return false;
        }
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, 100)) TranslateEvent(e);
    }
    out = m_Queue.front();
    m_Queue.pop_front();
    if (out.message == GxWindowMessage::Close && out.window == m_MainWindow) m_ClosesQueued.fetch_sub(1);
    return out.message != GxWindowMessage::Quit;
}

void GxSdlWindowServices::TranslateMessage(const GxWindowMessageRecord& message)
{
    (void)message;  // character messages are not used by the engine
}

GxLResult GxSdlWindowServices::DispatchMessage(const GxWindowMessageRecord& message)
{
    return SendMessage(message.window, message.message, message.wParam, message.lParam);
}

GxLResult GxSdlWindowServices::DefWindowProc(GxWindowHandle window, uint32_t message, GxWParam wParam, GxLParam lParam)
{
    (void)window; (void)message; (void)wParam; (void)lParam;
    return 0;
}

void GxSdlWindowServices::PostMessage(GxWindowHandle window, uint32_t message, GxWParam wParam, GxLParam lParam)
{
    Enqueue({window, message, wParam, lParam});
}

GxLResult GxSdlWindowServices::SendMessage(GxWindowHandle window, uint32_t message, GxWParam wParam, GxLParam lParam)
{
    Window* w = FindWindow(window);
    if (!w) return 0;
    auto it = m_Classes.find(w->className);
    if (it == m_Classes.end() || !it->second.procedure) return 0;
    return it->second.procedure->WindowProc(window, message, wParam, lParam);
}

void GxSdlWindowServices::PostQuitMessage(int32_t exitCode)
{
    Enqueue({0, GxWindowMessage::Quit, static_cast<GxWParam>(exitCode), 0});
}

void GxSdlWindowServices::ShowMessageBox(const std::u16string& caption, const std::u16string& text)
{
    ShowBox(caption, text, !m_Options.headless);
}

std::u16string GxSdlWindowServices::GetCurrentDirectory() { return GxPosixGetCurrentDirectory(); }

std::u16string GxSdlWindowServices::GetDocumentsFolder() { return GxPosixGetDocumentsPath(); }

bool GxSdlWindowServices::CreateDirectory(const std::u16string& path)
{
    std::string native = GxPathToNative(path);
    return !native.empty() && mkdir(native.c_str(), 0777) == 0;
}

void* GxGetNativeWindow(GxWindowServices* services, GxWindowHandle window)
{
    auto* sdl = dynamic_cast<GxSdlWindowServices*>(services);
    return sdl ? static_cast<void*>(sdl->GetSdlWindow(window)) : nullptr;
}

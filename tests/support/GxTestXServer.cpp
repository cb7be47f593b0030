#include "tests/support/GxTestXServer.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#if defined(GX_TEST_HAVE_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

extern char** environ;

namespace gxtest {

namespace {

// How long the server and its window manager may take to come up, on the wall clock: ten times
// and more what a busy machine takes (they start in a fraction of a second on a quiet one).
constexpr std::chrono::seconds kStartTime{60};

// Milliseconds left until `until`, at least 0.
int LeftMs(std::chrono::steady_clock::time_point until)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, int displayFd)
{
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (displayFd >= 0) posix_spawn_file_actions_adddup2(&fa, displayFd, 3);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        if (kv.rfind("DISPLAY=", 0) != 0) env.push_back(kv);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> argv, envp;
    std::vector<std::string> a = args, en = env;
    for (auto& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (auto& s : en) envp.push_back(s.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

bool Installed(const std::string& program)
{
    const char* path = getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find(':', start);
        if (end == std::string::npos) end = p.size();
        const std::string file = p.substr(start, end - start) + "/" + program;
        if (access(file.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Ends a process of the test's own: SIGTERM, and SIGKILL for one still there after graceMs (the
// server removes its lock and socket when it ends by itself). A window manager takes SIGTERM only
// once its next X event wakes it, which may never come: it keeps nothing and gets no grace.
void Stop(pid_t& pid, int graceMs)
{
    if (pid <= 0) return;
    kill(pid, SIGCONT);  // a stopped one would hold its SIGTERM
    kill(pid, SIGTERM);
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    pollfd ended{fd, POLLIN, 0};
    if (fd < 0 || poll(&ended, 1, graceMs) != 1) kill(pid, SIGKILL);
    if (fd >= 0) close(fd);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

#if defined(GX_TEST_HAVE_X11)
int IgnoreXError(::Display*, XErrorEvent*) { return 0; }

// Whether the process has ended (it is left to be collected).
bool Ended(pid_t pid)
{
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// A connection whose requests may name windows that other clients destroy meanwhile (the window
// manager's frames, a program that ends): such a request fails quietly, where Xlib's own handler
// would end the test process.
::Display* OpenDisplay(const std::string& display)
{
    XSetErrorHandler(&IgnoreXError);
    return XOpenDisplay(display.c_str());
}

// A property's 32-bit items (Xlib hands each over as a long); none where the window lacks it or
// has it of another type or width.
std::vector<unsigned long> Property(::Display* d, ::Window w, Atom name, Atom type, long most)
{
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    if (XGetWindowProperty(d, w, name, 0, most, False, type, &actual, &format, &count, &after, &data) == Success &&
        data && format == 32) {
        const auto* list = reinterpret_cast<const unsigned long*>(data);
        items.assign(list, list + count);
    }
    if (data) XFree(data);
    return items;
}

// Whether a window manager has put its mark on the root window.
bool Managed(Display* d)
{
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    return Property(d, DefaultRootWindow(d), check, XA_WINDOW, 1).size() == 1;
}

// The shown window of the process with the largest area, searched from the root down (a window
// manager puts its frame between the root and the window).
::Window FindWindowOf(::Display* d, ::Window under, pid_t pid, unsigned long* bestArea)
{
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", True);
    ::Window best = 0;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, under, &root, &parent, &children, &count)) return 0;
    for (unsigned int i = 0; i < count; ++i) {
        const ::Window w = children[i];
        const std::vector<unsigned long> owner =
            pidAtom != None ? Property(d, w, pidAtom, XA_CARDINAL, 1) : std::vector<unsigned long>{};
        const bool ours = owner.size() == 1 && static_cast<pid_t>(owner[0]) == pid;
        XWindowAttributes a;
        if (ours && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) {
            const unsigned long area = static_cast<unsigned long>(a.width) * a.height;
            if (area > *bestArea) {
                *bestArea = area;
                best = w;
            }
        }
        if (::Window below = FindWindowOf(d, w, pid, bestArea)) best = below;
    }
    if (children) XFree(children);
    return best;
}

// Hands a connection to the server and the process's window to `act`; false where the server or
// the window is not there or `act` fails. What `act` asks is carried out before this returns.
template <class Act>
bool OnWindowOf(const std::string& display, pid_t pid, Act act)
{
    if (display.empty()) return false;
    ::Display* d = OpenDisplay(display);
    if (!d) return false;
    unsigned long area = 0;
    const ::Window w = FindWindowOf(d, DefaultRootWindow(d), pid, &area);
    const bool done = w && act(d, w);
    XSync(d, False);
    XCloseDisplay(d);
    return done;
}

// Hands XTEST's library and a connection to the server to `use`; false where either is missing or
// `use` fails. XTEST is opened at run time: the tests need no headers of it.
template <class Use>
bool WithXTest(const std::string& display, Use use)
{
    if (display.empty()) return false;
    void* xtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!xtst) return false;
    ::Display* d = OpenDisplay(display);
    const bool done = d && use(xtst, d);
    if (d) XCloseDisplay(d);
    dlclose(xtst);
    return done;
}
#endif

}  // namespace

TestXServer::TestXServer(int32_t width, int32_t height)
{
    int fds[2];
    if (pipe(fds) != 0) return;
    // No reset when the last client goes (as a desktop's server never does): a client that
    // connects while the server resets is refused, and the tests open and close connections of
    // their own all the time.
    m_Server = Spawn({"Xvfb", "-displayfd", "3", "-screen", "0",
                      std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp", "-noreset"},
                     {}, fds[1]);
    close(fds[1]);
    // The server writes its display number once it accepts clients; nothing when it fails.
    std::string number;
    char c = 0;
    pollfd ready{fds[0], POLLIN, 0};
    const auto until = std::chrono::steady_clock::now() + kStartTime;
    while (m_Server > 0 && poll(&ready, 1, LeftMs(until)) == 1 && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (!number.empty()) m_Display = ":" + number;
}

TestXServer::~TestXServer()
{
    Stop(m_Manager, 0);
    Stop(m_Server, 10000);
}

std::string TestXServer::StartWindowManager(const std::string& only)
{
#if defined(GX_TEST_HAVE_X11)
    if (m_Display.empty() || m_Manager > 0) return {};
    // A manager that exits at once (it now and then does, as the server settles) gets two more tries.
    for (const char* name : {"evilwm", "evilwm", "evilwm", "openbox", "openbox", "openbox"}) {
        if (!Installed(name) || (!only.empty() && only != name)) continue;
        // evilwm's own default font is not among the X server's base fonts; "fixed" always is.
        std::vector<std::string> argv{name};
        if (std::string(name) == "evilwm") argv.insert(argv.end(), {"-fn", "fixed"});
        m_Manager = Spawn(argv, {"DISPLAY=" + m_Display}, -1);
        if (m_Manager <= 0) continue;
        ::Display* d = OpenDisplay(m_Display);
        bool up = false;
        const auto until = std::chrono::steady_clock::now() + kStartTime;
        while (d && !up && !Ended(m_Manager)) {
            up = Managed(d);
            if (up || LeftMs(until) == 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (d) XCloseDisplay(d);
        if (up) return name;
        Stop(m_Manager, 0);
    }
#else
    (void)only;
#endif
    return {};
}

bool TestXServer::PauseWindowManager(bool paused) const
{
    return m_Manager > 0 && kill(m_Manager, paused ? SIGSTOP : SIGCONT) == 0;
}

bool TestXServer::Grab(ScreenGrab& out) const
{
#if defined(GX_TEST_HAVE_X11)
    if (m_Display.empty()) return false;
    ::Display* d = OpenDisplay(m_Display);
    if (!d) return false;
    XWindowAttributes root;
    XGetWindowAttributes(d, DefaultRootWindow(d), &root);
    XImage* image = XGetImage(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(root.width),
                              static_cast<unsigned>(root.height), AllPlanes, ZPixmap);
    if (!image) {
        XCloseDisplay(d);
        return false;
    }
    // Each channel's place and width, worked out once for the whole screen.
    struct Channel
    {
        unsigned long mask = 0, max = 1;
        int shift = 0;
        explicit Channel(unsigned long m) : mask(m)
        {
            if (!mask) return;
            while (!((mask >> shift) & 1)) ++shift;
            max = mask >> shift;
        }
        uint32_t Of(unsigned long pixel) const
        {
            return mask ? static_cast<uint32_t>(((pixel & mask) >> shift) * 255 / max) : 0;
        }
    };
    const Channel red(image->red_mask), green(image->green_mask), blue(image->blue_mask);
    const bool eightBits = red.max == 255 && green.max == 255 && blue.max == 255;
    out.width = root.width;
    out.height = root.height;
    out.pixels.resize(static_cast<size_t>(out.width) * out.height);
    const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
    for (int32_t y = 0; y < out.height; ++y) {
        uint32_t* row = out.pixels.data() + static_cast<size_t>(y) * out.width;
        const auto* line = reinterpret_cast<const uint32_t*>(image->data + static_cast<size_t>(y) * image->bytes_per_line);
        for (int32_t x = 0; x < out.width; ++x) {
            const unsigned long p = direct ? line[x] : XGetPixel(image, x, y);
            row[x] = eightBits ? static_cast<uint32_t>((p & red.mask) >> red.shift << 16 | (p & green.mask) >> green.shift << 8 |
                                                       (p & blue.mask) >> blue.shift)
                               : red.Of(p) << 16 | green.Of(p) << 8 | blue.Of(p);
        }
    }
    XDestroyImage(image);
    XCloseDisplay(d);
    return true;
#else
    (void)out;
    return false;
#endif
}

bool TestXServer::Click(int32_t x, int32_t y) const
{
#if defined(GX_TEST_HAVE_X11)
    return WithXTest(m_Display, [&](void* xtst, ::Display* d) {
        using Motion = int (*)(::Display*, int, int, int, unsigned long);
        using Button = int (*)(::Display*, unsigned int, Bool, unsigned long);
        auto motion = reinterpret_cast<Motion>(dlsym(xtst, "XTestFakeMotionEvent"));
        auto button = reinterpret_cast<Button>(dlsym(xtst, "XTestFakeButtonEvent"));
        if (!motion || !button) return false;
        motion(d, -1, x, y, 0);
        XSync(d, False);
        button(d, 1, True, 0);
        XSync(d, False);
        button(d, 1, False, 0);
        XSync(d, False);
        return true;
    });
#else
    (void)x; (void)y;
    return false;
#endif
}

bool TestXServer::WindowOf(pid_t pid, WindowArea& out) const
{
#if defined(GX_TEST_HAVE_X11)
    return OnWindowOf(m_Display, pid, [&](::Display* d, ::Window w) {
        XWindowAttributes a;
        ::Window child = 0;
        int x = 0, y = 0;
        if (!XGetWindowAttributes(d, w, &a) || !XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child))
            return false;
        out = WindowArea{x, y, a.width, a.height};
        return true;
    });
#else
    (void)pid; (void)out;
    return false;
#endif
}

bool TestXServer::ResizeWindowOf(pid_t pid, int32_t width, int32_t height) const
{
#if defined(GX_TEST_HAVE_X11)
    // Another client's request on a managed window goes to the window manager, which carries it out.
    return OnWindowOf(m_Display, pid, [&](::Display* d, ::Window w) {
        XResizeWindow(d, w, static_cast<unsigned>(width), static_cast<unsigned>(height));
        return true;
    });
#else
    (void)pid; (void)width; (void)height;
    return false;
#endif
}

bool TestXServer::MoveWindowOf(pid_t pid, int32_t x, int32_t y) const
{
#if defined(GX_TEST_HAVE_X11)
    return OnWindowOf(m_Display, pid, [&](::Display* d, ::Window w) {
        XMoveWindow(d, w, x, y);
        return true;
    });
#else
    (void)pid; (void)x; (void)y;
    return false;
#endif
}

bool TestXServer::MaximizeWindowOf(pid_t pid) const
{
#if defined(GX_TEST_HAVE_X11)
    return OnWindowOf(m_Display, pid, [](::Display* d, ::Window w) {
        // The state change a pager or a title bar button asks for: to the root, for the client.
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(d, "_NET_WM_STATE", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = 1;  // add
        e.xclient.data.l[1] = static_cast<long>(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False));
        e.xclient.data.l[2] = static_cast<long>(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
        e.xclient.data.l[3] = 2;  // from a pager, as the user's own request
        XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        return true;
    });
#else
    (void)pid;
    return false;
#endif
}

#if defined(GX_TEST_HAVE_X11)
namespace {
// WM_DELETE_WINDOW to the window itself: what a window manager sends for its close button.
void SendDeleteWindow(::Display* d, ::Window w)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.format = 32;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
}
}  // namespace
#endif

bool TestXServer::CloseWindowOf(pid_t pid) const
{
#if defined(GX_TEST_HAVE_X11)
    return OnWindowOf(m_Display, pid, [](::Display* d, ::Window w) {
        const ::Window root = DefaultRootWindow(d);
        const Atom close = XInternAtom(d, "_NET_CLOSE_WINDOW", False);
        bool managed = false;
        for (unsigned long atom : Property(d, root, XInternAtom(d, "_NET_SUPPORTED", False), XA_ATOM, 4096))
            managed = managed || atom == close;
        if (!managed) {
            SendDeleteWindow(d, w);
            return true;
        }
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.format = 32;
        e.xclient.message_type = close;
        e.xclient.data.l[0] = CurrentTime;
        e.xclient.data.l[1] = 2;  // from a pager, as the user's own request
        XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        return true;
    });
#else
    (void)pid;
    return false;
#endif
}

bool TestXServer::DeleteWindowOf(pid_t pid) const
{
#if defined(GX_TEST_HAVE_X11)
    return OnWindowOf(m_Display, pid, [](::Display* d, ::Window w) {
        SendDeleteWindow(d, w);
        return true;
    });
#else
    (void)pid;
    return false;
#endif
}

bool TestXServer::FramedWindowOf(pid_t pid, WindowArea& out) const
{
    WindowArea client;
    if (!WindowOf(pid, client)) return false;
#if defined(GX_TEST_HAVE_X11)
    return OnWindowOf(m_Display, pid, [&](::Display* d, ::Window w) {
        // left, right, top, bottom
        const std::vector<unsigned long> e = Property(d, w, XInternAtom(d, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 4);
        const auto side = [&](size_t i) { return e.size() == 4 ? static_cast<int32_t>(e[i]) : 0; };
        out = WindowArea{client.x - side(0), client.y - side(2), client.width + side(0) + side(1),
                         client.height + side(2) + side(3)};
        return true;
    });
#else
    return false;
#endif
}

bool TestXServer::WorkArea(WindowArea& out) const
{
#if defined(GX_TEST_HAVE_X11)
    if (m_Display.empty()) return false;
    ::Display* d = OpenDisplay(m_Display);
    if (!d) return false;
    const ::Window root = DefaultRootWindow(d);
    const std::vector<unsigned long> a = Property(d, root, XInternAtom(d, "_NET_WORKAREA", False), XA_CARDINAL, 4);
    if (a.size() == 4) {
        out = WindowArea{static_cast<int32_t>(a[0]), static_cast<int32_t>(a[1]), static_cast<int32_t>(a[2]),
                         static_cast<int32_t>(a[3])};
    } else {
        out = WindowArea{0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
    }
    XCloseDisplay(d);
    return true;
#else
    (void)out;
    return false;
#endif
}

bool TestXServer::WindowStateOf(pid_t pid, std::vector<std::string>& atoms) const
{
    atoms.clear();
#if defined(GX_TEST_HAVE_X11)
    return OnWindowOf(m_Display, pid, [&](::Display* d, ::Window w) {
        for (unsigned long atom : Property(d, w, XInternAtom(d, "_NET_WM_STATE", False), XA_ATOM, 64)) {
            if (char* name = XGetAtomName(d, atom)) {
                atoms.emplace_back(name);
                XFree(name);
            }
        }
        return true;
    });
#else
    (void)pid;
    return false;
#endif
}

bool TestXServer::Key(const std::string& name) const
{
#if defined(GX_TEST_HAVE_X11)
    return WithXTest(m_Display, [&](void* xtst, ::Display* d) {
        using KeyEvent = int (*)(::Display*, unsigned int, Bool, unsigned long);
        auto key = reinterpret_cast<KeyEvent>(dlsym(xtst, "XTestFakeKeyEvent"));
        const KeySym sym = XStringToKeysym(name.c_str());
        const unsigned int code = key && sym != NoSymbol ? XKeysymToKeycode(d, sym) : 0;
        if (!code) return false;
        key(d, code, True, 0);
        XSync(d, False);
        key(d, code, False, 0);
        XSync(d, False);
        return true;
    });
#else
    (void)name;
    return false;
#endif
}

}  // namespace gxtest

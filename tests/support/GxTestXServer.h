// An X server of a test's own (Xvfb on a free display number, of a chosen screen size), with a
// window manager when the test wants one and one is installed, a grab of the whole screen as the
// person in front of it sees it, and real pointer clicks through the XTEST extension.
//
// Everything degrades to "not there" rather than failing: no Xvfb, no window manager installed,
// no X library or no XTEST, and the test skips that part.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace gxtest {

// The whole screen, 0xRRGGBB, top row first.
struct ScreenGrab
{
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

struct WindowArea
{
    int32_t x = 0, y = 0, width = 0, height = 0;
};

class TestXServer
{
public:
    TestXServer(int32_t width, int32_t height);
    ~TestXServer();
    TestXServer(const TestXServer&) = delete;
    TestXServer& operator=(const TestXServer&) = delete;

    // ":N", or empty when the server did not start.
    const std::string& Display() const { return m_Display; }
    // Starts the first installed of the small window managers that do full screen (or only the
    // one named) and waits until it manages the screen: its name, or empty when none is installed
    // or it did not start.
    std::string StartWindowManager(const std::string& only = {});
    // Stops the window manager (SIGSTOP) or lets it go on (SIGCONT), as a busy machine makes it
    // answer late; false without one.
    bool PauseWindowManager(bool paused) const;
    // The screen as shown; false without an X library or a server.
    bool Grab(ScreenGrab& out) const;
    // Moves the pointer there and clicks the left button; false without XTEST.
    bool Click(int32_t x, int32_t y) const;
    // The client area, on the screen, of the shown top-level window of a process (by the
    // process id the window states); false when it has none.
    bool WindowOf(pid_t pid, WindowArea& out) const;
    // Asks for a new client size of that window, as a drag on its frame does: the window
    // manager decides and resizes it. False when there is no such window.
    bool ResizeWindowOf(pid_t pid, int32_t width, int32_t height) const;
    // Asks for a new place of that window, as a drag on its title bar does; the window manager
    // decides where its frame goes. False when there is no such window.
    bool MoveWindowOf(pid_t pid, int32_t x, int32_t y) const;
    // Asks the window manager to maximise that window, as its title bar's button does (the
    // desktop's own request: both _NET_WM_STATE_MAXIMIZED atoms added). False without such a window.
    bool MaximizeWindowOf(pid_t pid) const;
    // That window with the frame the window manager drew around it (the client area grown by its
    // _NET_FRAME_EXTENTS; the client area alone where it states none); false without such a window.
    bool FramedWindowOf(pid_t pid, WindowArea& out) const;
    // The part of the screen the window manager gives windows (_NET_WORKAREA of the first
    // desktop; the whole screen where it states none); false without a server.
    bool WorkArea(WindowArea& out) const;
    // The names of the atoms of that window's _NET_WM_STATE; false without such a window.
    bool WindowStateOf(pid_t pid, std::vector<std::string>& atoms) const;
    // Asks that window to close, as its title bar's close button does: through the window
    // manager (_NET_CLOSE_WINDOW, which sends the window WM_DELETE_WINDOW) where it takes that
    // request, else as WM_DELETE_WINDOW to the window itself. False without such a window.
    bool CloseWindowOf(pid_t pid) const;
    // The close as the window manager then sends it (WM_DELETE_WINDOW to the window itself),
    // queued for the program once this returns, whether or not the program reads its messages
    // then (a stopped one does not). False without such a window.
    bool DeleteWindowOf(pid_t pid) const;
    // Presses and releases a key (an X key name: "F4") as the keyboard does, through XTEST, to
    // the window that has the focus; false without XTEST.
    bool Key(const std::string& name) const;

private:
    pid_t m_Server = -1;
    pid_t m_Manager = -1;
    std::string m_Display;
};

}  // namespace gxtest

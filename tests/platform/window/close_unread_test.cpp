// What the quit watchdog asks of the window services from its own thread: whether the main
// window's close waits unread, in SDL's queue of events or among the messages not yet handed
// out, until the message loop takes it. (On X the window manager's close waiting in X's own queue
// is asked as well: tests/app/quit_watchdog_e2e_test.cpp, in a real window.)
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "platform/window/GxSdlWindow.h"

namespace {

struct NoProcedure : GxWindowProcedure
{
    GxLResult WindowProc(GxWindowHandle, uint32_t, GxWParam, GxLParam) override { return 0; }
};

// Asked from another thread, as the watchdog asks.
bool UnreadSeenFromAnotherThread(GxSdlWindowServices& services)
{
    bool unread = false;
    std::thread look([&] { unread = services.IsCloseUnread(); });
    look.join();
    return unread;
}

void PushClose(GxWindowHandle window)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    e.window.windowID = static_cast<uint32_t>(window);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

TEST(SdlCloseUnread, TheMainWindowsCloseIsUnreadUntilTheLoopTakesItsMessage)
{
    const std::filesystem::path locks =
        std::filesystem::temp_directory_path() / ("gx_close_unread_" + std::to_string(getpid()));
    std::filesystem::create_directories(locks);
    {
        GxSdlWindowOptions options;
        options.headless = true;
        options.lockFolder = locks.string();
        GxSdlWindowServices services(options);
        ASSERT_TRUE(services.Initialize());
        EXPECT_FALSE(UnreadSeenFromAnotherThread(services)) << "no window yet";
        NoProcedure procedure;
        GxWindowClassDesc cls;
        cls.className = u"close unread";
        cls.procedure = &procedure;
        ASSERT_TRUE(services.RegisterWindowClass(cls));
        GxWindowCreateDesc desc;
        desc.className = cls.className;
        desc.width = 64;
        desc.height = 48;
        const GxWindowHandle main = services.CreateWindow(desc);
        const GxWindowHandle other = services.CreateWindow(desc);
        ASSERT_NE(main, 0u);
        ASSERT_NE(other, 0u);
        while (services.PeekMessage()) {
            GxWindowMessageRecord m;
            services.GetMessage(m);
        }
        EXPECT_FALSE(UnreadSeenFromAnotherThread(services));

        // Another window's close is no quit of the program.
        PushClose(other);
        EXPECT_FALSE(UnreadSeenFromAnotherThread(services));
        PushClose(main);
        EXPECT_TRUE(UnreadSeenFromAnotherThread(services)) << "in SDL's queue";
        ASSERT_TRUE(services.PeekMessage());
        EXPECT_TRUE(UnreadSeenFromAnotherThread(services)) << "a message not yet handed out";
        GxWindowMessageRecord m;
        int closes = 0;
        while (services.PeekMessage() && services.GetMessage(m)) {
            if (m.message != GxWindowMessage::Close) continue;
            ++closes;
            // Once its message is handed out the close is read, whatever comes of it.
            EXPECT_EQ(UnreadSeenFromAnotherThread(services), m.window == other) << "window " << m.window;
        }
        EXPECT_EQ(closes, 2);
        EXPECT_FALSE(UnreadSeenFromAnotherThread(services));
        // A close posted (not from SDL) counts as one from SDL does.
        services.PostMessage(main, GxWindowMessage::Close, 0, 0);
        EXPECT_TRUE(UnreadSeenFromAnotherThread(services));
        ASSERT_TRUE(services.GetMessage(m));
        EXPECT_FALSE(UnreadSeenFromAnotherThread(services));
    }
    std::filesystem::remove_all(locks);
}

}  // namespace

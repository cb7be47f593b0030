// The program run on a demo copy whose "setting.ini" turns the developer mode on and names a text
// editor: F11 in the story starts it only when the person who started the engine allowed
// programs with GX_DEVELOPER=1. The game's own settings alone start nothing and leave one
// warning line however often the key is pressed.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "tests/app/core_test_util.h"
#include "tests/app/demo_run_util.h"
#include "tests/support/GxDemoGame.h"

using namespace coretest;
using namespace gxdemo;

namespace {

namespace fs = std::filesystem;

// Plays the input with a pipe as the program's standard output. Every program it starts
// inherits that descriptor, so the pipe reads to its end only once the program and everything
// it started have ended: whatever they were going to write is written by then, and no clock is
// needed to say that nothing was started.
RunResult PlayToTheEndOfEveryChild(const DemoCopy& demo, const Input& in, int frames, std::vector<std::string> env)
{
    const fs::path script = demo.root / "input.txt";
    WriteFile(script, in.text);
    env.push_back("GX_INPUT_SCRIPT=" + script.string());
    env.push_back("GX_EXIT_AFTER_FRAMES=" + std::to_string(frames));

    int ends[2];
    RunResult r;
    if (pipe2(ends, O_CLOEXEC) != 0) return r;
    std::fflush(stdout);
    const int ownStdout = fcntl(1, F_DUPFD_CLOEXEC, 3);
    dup2(ends[1], 1);  // the copy on 1 is inherited; the original end is not
    close(ends[1]);
    const pid_t pid = demo.Start(env);
    dup2(ownStdout, 1);
    close(ownStdout);
    r = demo.Wait(pid);

    // The programs it started are small and end by themselves: a wait of wall-clock time.
    bool ended = false;
    char buffer[4096];
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kNoProgressMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p{ends[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        const ssize_t n = read(ends[0], buffer, sizeof buffer);
        if (n <= 0) {
            ended = n == 0;
            break;
        }
    }
    close(ends[0]);
    EXPECT_TRUE(ended) << "a program the run started is still running";
    return r;
}

std::string Join(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

int CountLinesWith(const std::vector<std::string>& lines, const std::string& text)
{
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

TEST(DeveloperProgramsE2E, F11StartsTheEditorOnlyWhenThePlayerAllowedPrograms)
{
    const struct
    {
        const char* what;
        const char* developer;  // GX_DEVELOPER, or null for none
        bool gameCommand;       // the game's TextEditorCommand names the editor, else $VISUAL does
        const char* refused;    // the setting the warning names; null when the editor runs
    } cases[] = {
        {"the game's editor command, no consent", nullptr, true, "TextEditorCommand"},
        {"the game's editor command, GX_DEVELOPER=0", "0", true, "TextEditorCommand"},
        {"the game's editor command, GX_DEVELOPER=1", "1", true, nullptr},
        {"the desktop's editor, no consent", nullptr, false, "DebugModeFlag: the text editor on F11"},
        {"the desktop's editor, GX_DEVELOPER=1", "1", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DemoCopy demo;
        // The editor leaves the file it was given in a marker beside the game folder.
        const fs::path marker = demo.root / "MARK";
        const fs::path editor = demo.root / "edit.sh";
        WriteFile(editor, "#!/bin/sh\nprintf '%s' \"$1\" > '" + marker.string() + "'\n");
        fs::permissions(editor, fs::perms::owner_all);
        std::string settings = "DebugModeFlag=1\n";
        if (c.gameCommand) settings += "TextEditorCommand=\"" + editor.string() + "\" %file\n";
        WriteFile(demo.game / "setting.ini", settings);

        std::vector<std::string> env;
        if (c.developer) env.push_back(std::string("GX_DEVELOPER=") + c.developer);
        if (!c.gameCommand) env.push_back("VISUAL=" + editor.string());
        // The story's first line stands from frame 75; F11 twice, as a player after full screen.
        Input in;
        in.SkipOpening().Click(50, TitleButtonX(kStart), TitleButtonY(kStart)).Key(100, "F11").Key(110, "F11");
        const RunResult r = PlayToTheEndOfEveryChild(demo, in, 130, env);
        ASSERT_EQ(r.status, 0) << r.err;

        const std::vector<std::string> errors = demo.ErrorLog();
        if (c.refused) {
            EXPECT_FALSE(fs::exists(marker)) << "the editor was started";
            EXPECT_EQ(errors.size(), 1u) << Join(errors);
            EXPECT_EQ(CountLinesWith(errors, std::string("Warning/GxMayStartDeveloperProgram Ignored(") + c.refused +
                                                 "): a game's settings start no program unless GX_DEVELOPER=1 is set"),
                      1)
                << Join(errors);
        } else {
            ASSERT_TRUE(WaitForFile(marker, DemoCopy::kRunTimeoutMs));
            std::string opened;
            ASSERT_TRUE(ReadFile(marker, opened));
            EXPECT_EQ(opened, (fs::canonical(demo.game) / "scripts" / "main.txt").string());
            EXPECT_EQ(errors, std::vector<std::string>{});
        }
    }
}

}  // namespace

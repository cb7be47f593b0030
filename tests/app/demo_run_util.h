// Runs the program headless in a copy of the demo game, with its own documents and runtime
// folders, and collects its exit status and stderr; builds the timed input scripts of those runs
// and reads the error log they leave. The guards of those runs watch their progress, not the
// clock, and the waits on them count wall-clock time, not tries.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tests/app/core_test_util.h"
#include "tests/support/GxDemoGame.h"
#include "tests/support/GxGamePackage.h"
#include "tests/support/GxMoaPackageBuilder.h"
#include "tests/support/GxSanitizedBuild.h"

extern char** environ;

namespace coretest {

// A timed input script (the harness's syntax), built event by event; frames count from 1.
struct Input
{
    std::string text;

    Input& At(int frame, const std::string& event)
    {
        text += std::to_string(frame) + " " + event + "\n";
        return *this;
    }
    Input& Click(int frame, int x, int y, const char* button = "left")
    {
        return At(frame, std::string("click ") + button + " " + std::to_string(x) + " " + std::to_string(y));
    }
    Input& Move(int frame, int x, int y) { return At(frame, "move " + std::to_string(x) + " " + std::to_string(y)); }
    Input& Key(int frame, const std::string& key) { return At(frame, "key " + key); }
    Input& Shot(int frame, const std::filesystem::path& file) { return At(frame, "screenshot " + file.string()); }
    // Ctrl held while the boot screen runs: the opening movie is skipped and the title is current
    // from frame 2 (its buttons take clicks once its fade-in is over, from about frame 30).
    Input& SkipOpening() { return At(1, "keydown Left Ctrl").At(3, "keyup Left Ctrl"); }
};

// The lines of a log file (UTF-16LE with its signature), empty when there is none.
inline std::vector<std::string> LogLines(const std::filesystem::path& file)
{
    std::string bytes;
    std::vector<std::string> lines;
    if (!ReadFile(file.string(), bytes)) return lines;
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
    if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
    std::string utf8 = GxWideToUtf8(text), line;
    for (char c : utf8) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}


// ---- Guards and waits ----------------------------------------------------------------------
//
// A guard tells a run that hangs from one that is only slow: it watches the run's progress (the
// line the harness rewrites at every step of start-up, frames and shutdown, GX_PROGRESS, and the
// run's stderr growing) and fires only after a long stretch of wall-clock time with none, so a
// machine loaded by any amount of other work slows a run without failing it. A run that was to
// end (its GX_EXIT_AFTER_FRAMES, or a signal sent to end it) and goes on is told by its frames:
// it runs past the frame where it should have ended.

// The stretch without any progress after which a run counts as hung: no step of the program, on
// any machine, takes a minute; the sanitizers make each step several times longer.
inline constexpr int kNoProgressMs = (kGxSanitizedBuild ? 180 : 60) * 1000;
// The frames a run may take to end once it is asked to (a signal, its last frame): it ends in
// the frame that sees the request.
inline constexpr long kFramesToEnd = 600;

// What the test knows of a started run: its progress file and stderr, and the last frame it may
// run (-1: none set).
struct WatchedRun
{
    std::string progress, err;
    long lastFrame = -1;
};

inline std::mutex& WatchedRunsLock()
{
    static std::mutex lock;
    return lock;
}

inline std::map<pid_t, WatchedRun>& WatchedRuns()
{
    static std::map<pid_t, WatchedRun> runs;
    return runs;
}

inline WatchedRun WatchedRunOf(pid_t pid)
{
    std::lock_guard g(WatchedRunsLock());
    const auto it = WatchedRuns().find(pid);
    return it == WatchedRuns().end() ? WatchedRun{} : it->second;
}

// A look at a run's progress: the harness's line and the size of its stderr.
struct RunProgress
{
    std::string line;
    long long errBytes = -1;
    bool operator==(const RunProgress&) const = default;
    // The frame the run is at (0 in start-up); -1 before its first step.
    long Frame() const
    {
        long frame = -1;
        return std::sscanf(line.c_str(), "%ld frame", &frame) == 1 ? frame : -1;
    }
    // The steps the run has taken; -1 before its first.
    long long Steps() const
    {
        long frame = -1;
        long long steps = -1;
        return std::sscanf(line.c_str(), "%ld frame, %lld steps", &frame, &steps) == 2 ? steps : -1;
    }
    std::string Text() const
    {
        std::string at = line.substr(0, line.find_last_not_of(" \n") + 1);
        return (at.empty() ? std::string("no step yet") : at) + "; " +
               (errBytes < 0 ? std::string("no stderr") : std::to_string(errBytes) + " bytes of stderr");
    }
};

inline RunProgress ProgressOf(pid_t pid)
{
    const WatchedRun run = WatchedRunOf(pid);
    RunProgress p;
    if (!run.progress.empty()) ReadFile(run.progress, p.line);
    struct stat st{};
    if (!run.err.empty() && stat(run.err.c_str(), &st) == 0) p.errBytes = st.st_size;
    return p;
}

// The frame a started run is at (0 in start-up), -1 before its first step.
inline long RunFrame(pid_t pid) { return ProgressOf(pid).Frame(); }

// From now on the run may take at most `frames` more frames to end (after a signal that ends it,
// a close, a quit dialog's yes).
inline void BoundRun(pid_t pid, long frames = kFramesToEnd)
{
    const long at = std::max(RunFrame(pid), 0L);
    std::lock_guard g(WatchedRunsLock());
    WatchedRuns()[pid].lastFrame = at + frames;
}

enum class Watched
{
    Holds,    // what was waited for came
    Ended,    // the run ended (it is left to be collected)
    Stalled,  // the run went the whole stretch without progress
    RanOn,    // the run went past the last frame it may run
};

// Waits until `holds` (when given) is true or the run ends, looking every 20 ms of wall-clock
// time; gives up once the run has gone stillMs without progress or past its last frame. `seen`
// gets what was last seen of the run's progress.
inline Watched WatchRun(pid_t pid, const std::function<bool()>& holds, int stillMs = kNoProgressMs,
                        std::string* seen = nullptr)
{
    using Clock = std::chrono::steady_clock;
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    // Collected already.
    if (fd < 0 && errno == ESRCH) return holds && holds() ? Watched::Holds : Watched::Ended;
    // Whether the run has ended, waiting at most 20 ms for it.
    const auto ends = [&] {
        if (fd >= 0) {
            pollfd p{fd, POLLIN, 0};
            int ready;
            while ((ready = poll(&p, 1, 20)) < 0 && errno == EINTR) {
            }
            return ready == 1;
        }
        // A system without process descriptors.
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
            return true;
        usleep(20 * 1000);
        return false;
    };
    RunProgress last = ProgressOf(pid);
    Clock::time_point since = Clock::now();
    Watched result;
    for (;;) {
        if (holds && holds()) {
            result = Watched::Holds;
            break;
        }
        if (ends()) {
            result = holds && holds() ? Watched::Holds : Watched::Ended;
            break;
        }
        const RunProgress now = ProgressOf(pid);
        const long lastFrame = WatchedRunOf(pid).lastFrame;
        if (lastFrame >= 0 && now.Frame() > lastFrame) {
            last = now;
            result = Watched::RanOn;
            break;
        }
        if (!(now == last)) {
            last = now;
            since = Clock::now();
        } else if (Clock::now() - since >= std::chrono::milliseconds(stillMs)) {
            result = Watched::Stalled;
            break;
        }
    }
    if (fd >= 0) close(fd);
    if (seen) *seen = last.Text();
    return result;
}

// Whether `holds` comes true within timeoutMs of wall-clock time, looked at every 20 ms (a look
// that itself takes long, such as the grab of a large screen, counts with its time). For what
// a run is to do, prefer WatchRun, which waits as long as the run advances.
inline bool WaitFor(const std::function<bool()>& holds, int timeoutMs = kNoProgressMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (holds()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        usleep(20 * 1000);
    }
}

// The file's appearance in its folder, written and closed, seen on the folder's inotify events
// rather than by a clock.
class FileWatch
{
public:
    explicit FileWatch(const std::filesystem::path& file) : m_File(file)
    {
        m_Fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (m_Fd >= 0) inotify_add_watch(m_Fd, file.parent_path().c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
        m_Seen = std::filesystem::exists(file);
    }
    ~FileWatch()
    {
        if (m_Fd >= 0) close(m_Fd);
    }
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;
    int Fd() const { return m_Fd; }
    // Whether it has come, reading the events so far without waiting.
    bool Seen()
    {
        char events[4096];
        ssize_t n;
        while (!m_Seen && m_Fd >= 0 && (n = read(m_Fd, events, sizeof events)) > 0) {
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(events + at);
                if (e->len && m_File.filename() == e->name) m_Seen = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        return m_Seen;
    }

private:
    std::filesystem::path m_File;
    int m_Fd = -1;
    bool m_Seen = false;
};

struct RunResult
{
    int status = -1;
    std::string err;
    long peakRssKb = 0;  // the program's peak resident memory (getrusage's maximum), in KiB
};

// A copy of demo/ as the game folder, with its own documents and runtime folders.
struct DemoCopy : TempGame
{
    // The guard's stretch without progress (kNoProgressMs), by the name it had when it was a
    // run's whole time: a run may take any time while it advances.
    static constexpr int kRunTimeoutMs = kNoProgressMs;

    DemoCopy() : TempGame("")
    {
        std::filesystem::copy(std::filesystem::path(GX_SOURCE_DIR) / "demo", game,
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    }

    // The developer mode an author turns on in the game's "setting.ini": the frame-rate keys
    // (F5 to F7) and caption, the console (F8), the variable dumps (F1, F2), and every logged
    // error shown over the game. The shipped demo runs without it.
    void UseDeveloperMode() const { WriteFile(game / "setting.ini", "DebugModeFlag=1\nSkipSlightError=0\n"); }

    // guardMs: the stretch without progress after which the run counts as hung.
    RunResult Run(const std::vector<std::string>& extraEnv, const std::filesystem::path& cwd = {},
                  int guardMs = kRunTimeoutMs) const
    {
        return Wait(Start(extraEnv, cwd), guardMs);
    }

    // Starts the program without waiting: its process id, or -1. With headless false no
    // GX_HEADLESS is set (DISPLAY then decides, e.g. a test's own Xvfb). Every run of the normal
    // build is in the frame check (GX_FRAME_CHECK=1): a frame the program would leave undrawn is
    // drawn and compared, and a stale one ends the run with status 1; a test of the undrawn frames
    // themselves sets GX_FRAME_CHECK=0. The check reads every frame back and draws the undrawn
    // ones, nearly doubling a run's cost; which frames are stale does not depend on the build, so
    // a sanitizer build, whose runs look for memory faults, leaves it to the normal build (a test
    // that asks for it still gets it). The run writes its progress (GX_PROGRESS) for the guards to
    // watch.
    pid_t Start(const std::vector<std::string>& extraEnv, const std::filesystem::path& cwd = {},
                bool headless = true) const
    {
        std::vector<std::string> env = {"GX_UNPACED=1", "XDG_DOCUMENTS_DIR=" + docs.string(),
                                        "XDG_RUNTIME_DIR=" + locks.string(), "HOME=" + root.string(),
                                        "LP_NUM_THREADS=2", kGxSanitizedBuild ? "GX_FRAME_CHECK=0" : "GX_FRAME_CHECK=1"};
        if (headless) env.push_back("GX_HEADLESS=1");
        // Beside the run's lock, where no test looks for what a run wrote.
        env.push_back("GX_PROGRESS=" + (locks / ("progress." + std::to_string(++m_Starts))).string());
        // The program loads Mesa, whose driver leaks a few bytes at unload.
        std::string asan = "ASAN_OPTIONS=detect_leaks=0";
        for (char** e = environ; *e; ++e) {
            std::string kv = *e;
            std::string key = kv.substr(0, kv.find('='));
            if (key == "ASAN_OPTIONS") asan = kv + ":detect_leaks=0";
            else if (key == "UBSAN_OPTIONS" || key == "PATH") env.push_back(kv);
        }
        env.push_back(asan);
        // An extra variable replaces a default of the same name (GX_UNPACED=0 for a paced run).
        for (const auto& e : extraEnv) {
            const std::string key = e.substr(0, e.find('=') + 1);
            std::erase_if(env, [&](const std::string& kv) { return kv.compare(0, key.size(), key) == 0; });
            env.push_back(e);
        }
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);

        const std::string errPath = ErrPath();
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addchdir_np(&fa, (cwd.empty() ? game : cwd).c_str());
        std::string program = std::string(GX_BINARY_DIR) + "/gxplay";
        char* argv[] = {program.data(), nullptr};
        pid_t pid = 0;
        const int started = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&fa);
        if (started != 0) return -1;
        WatchedRun watched{{}, errPath, -1};
        for (const std::string& kv : env) {
            if (kv.rfind("GX_PROGRESS=", 0) == 0) watched.progress = kv.substr(12);
            // It ends in the pass of its last frame; past that, by any frames, it ran on.
            if (kv.rfind("GX_EXIT_AFTER_FRAMES=", 0) == 0 && std::atol(kv.c_str() + 21) > 0)
                watched.lastFrame = std::atol(kv.c_str() + 21) + kFramesToEnd;
        }
        std::lock_guard g(WatchedRunsLock());
        WatchedRuns()[pid] = watched;
        return pid;
    }

    // Waits for a started run to end and collects its status and stderr. A run that goes guardMs
    // without progress (a hang), or runs past the last frame it may run, is killed: a failure of
    // the test, not a hang of the suite.
    RunResult Wait(pid_t pid, int guardMs = kRunTimeoutMs) const
    {
        RunResult r;
        if (pid <= 0) return r;
        int ws = 0;
        struct rusage usage{};
        std::string seen;
        const Watched watched = WatchRun(pid, {}, guardMs, &seen);
        if (watched != Watched::Ended) kill(pid, SIGKILL);
        wait4(pid, &ws, 0, &usage);
        {
            std::lock_guard g(WatchedRunsLock());
            WatchedRuns().erase(pid);
        }
        r.peakRssKb = usage.ru_maxrss;
        r.status = watched != Watched::Ended ? -2 : (WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws));
        ReadFile(ErrPath(), r.err);
        if (watched == Watched::Stalled)
            r.err += "\n(the run made no progress for " + std::to_string(guardMs / 1000) + " s and was killed; it was at " +
                     seen + ")";
        else if (watched == Watched::RanOn)
            r.err += "\n(the run went on past the frame where it was to end and was killed; it was at " + seen + ")";
        return r;
    }

    // Whether the started run ends before it goes guardMs without progress or runs past its last
    // frame (the run is left to be collected).
    static bool Ends(pid_t pid, int guardMs = kRunTimeoutMs) { return WatchRun(pid, {}, guardMs) == Watched::Ended; }

    // The stderr of the run so far.
    std::string Err() const
    {
        std::string err;
        ReadFile(ErrPath(), err);
        return err;
    }

    std::string ErrPath() const { return (root / "stderr.txt").string(); }

    std::filesystem::path SaveFolder() const { return docs / "gxengine_demo_SAVE"; }

    // The tail of the run's stderr and of the save folder's logs: what a failed wait last saw.
    std::string LastWords(size_t bytes = 2000) const
    {
        const auto tail = [&](const std::string& text) {
            return text.size() > bytes ? "..." + text.substr(text.size() - bytes) : text;
        };
        std::string text = "stderr: " + tail(Err());
        for (const char* log : {"error.log", "device.log"}) {
            std::string lines;
            for (const std::string& line : LogLines(SaveFolder() / log)) lines += line + "\n";
            if (!lines.empty()) text += std::string("\n") + log + ": " + tail(lines);
        }
        return text;
    }

    // A run with the input script for the given number of frames (and more variables), in the
    // game folder or the folder given; guardMs is the stretch without progress that counts as a
    // hang.
    RunResult Play(const Input& input, int frames, std::vector<std::string> env = {},
                   const std::filesystem::path& cwd = {}, int guardMs = kRunTimeoutMs) const
    {
        const std::filesystem::path script = root / "input.txt";
        WriteFile(script, input.text);
        env.push_back("GX_INPUT_SCRIPT=" + script.string());
        env.push_back("GX_EXIT_AFTER_FRAMES=" + std::to_string(frames));
        RunResult r = Run(env, cwd, guardMs);
        // Undefined behaviour in a sanitizer build is reported on stderr and the run goes on.
        EXPECT_EQ(r.err.find("runtime error:"), std::string::npos) << r.err;
        return r;
    }

    // The lines of the save folder's error log (UTF-16LE with its signature); none when there is
    // no log.
    std::vector<std::string> ErrorLog() const { return LogLines(SaveFolder() / "error.log"); }
    // The debug log's lines: among them the notes of a story whose script work spans frames.
    std::vector<std::string> DebugLog() const { return LogLines(SaveFolder() / "debug.log"); }
    // The debug log's notes that a frame's script work ran out and the script went on in the next.
    std::vector<std::string> WorkNotes() const
    {
        std::vector<std::string> notes = DebugLog();
        std::erase_if(notes, [](const std::string& l) { return l.find("SeqRukoMain::Update/") == std::string::npos; });
        return notes;
    }

private:
    mutable int m_Starts = 0;  // each run's progress file is its own
};

// A story whose script work spans frames: the debug log notes it at least once, each script line
// once however many frames it spans, every note naming the script.
inline void ExpectWorkNotedOncePerLine(const DemoCopy& demo, const std::string& script = "main.txt")
{
    const std::vector<std::string> notes = demo.WorkNotes();
    ASSERT_FALSE(notes.empty());
    std::set<std::string> lines;
    for (const std::string& note : notes) {
        const size_t at = note.find("Script=\"" + script + "\"/line=");
        ASSERT_NE(at, std::string::npos) << note;
        EXPECT_TRUE(lines.insert(note.substr(at)).second) << "noted twice: " << note;
    }
}

// Replaces the line of the demo's settings ("system/sysconf.ini") that starts with key= (or adds it).
inline void SetSysconf(const DemoCopy& demo, const std::string& key, const std::string& value)
{
    const std::filesystem::path file = demo.game / "system" / "sysconf.ini";
    std::string text;
    ASSERT_TRUE(ReadFile(file, text));
    const size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos) {
        text += key + "=" + value + "\n";
    } else {
        const size_t end = text.find('\n', at + 1);
        text.replace(at + 1, end - at - 1, key + "=" + value);
    }
    WriteFile(file, text);
}

// The title's start clicked at frame 50: the story runs from frame 75.
inline Input ToTheStory()
{
    Input in;
    in.SkipOpening().Click(50, gxdemo::TitleButtonX(gxdemo::kStart), gxdemo::TitleButtonY(gxdemo::kStart));
    return in;
}

// The story from the title's start; the first line stands whole from frame 100 (a click shows
// the rest of it) and waits for its click; the speaker has faded in by frame 125.
constexpr int kFirstLineSteady = 125;
inline Input ToTheFirstLine()
{
    Input in = ToTheStory();
    in.Click(100, 512, 100);
    return in;
}

// The story's way to its fifth line, at the frames the demo's timing gives: the title's start
// at 50, the first line from 75; a click shows a line whole, the next goes on. The voiced second
// line is left until its voice has ended (frame 180); the pause of the fourth line is cut short
// by a click. Returns the frame from which the fifth line stands whole, the speaker smiling at
// her new place.
inline int PlayToTheFifthLine(Input& in)
{
    in.SkipOpening().Click(50, gxdemo::TitleButtonX(gxdemo::kStart), gxdemo::TitleButtonY(gxdemo::kStart));
    in.Click(80, 512, 100).Click(86, 512, 100).Click(90, 512, 100).Click(180, 512, 100);
    in.Click(184, 512, 100).Click(190, 512, 100).Click(200, 512, 100).Click(206, 512, 100).Click(210, 512, 100);
    return 250;  // the move (0.6 s) and the flash are over
}

// From a line that stands whole at frame `at`: the save screen, slot 1 and its dialog, back to the
// story, and a quick save. Returns the frame from which the story stands again after it.
inline int SaveToSlot1AndQuickSave(Input& in, int at)
{
    using namespace gxdemo;
    in.Click(at + 5, MesButtonX(kMesSave), kMesButtonY);
    in.Click(at + 50, PlateCenterX(0), PlateCenterY(0)).Click(at + 80, kDialogYesX, kDialogButtonY);
    in.Click(at + 100, 512, 384, "right").Click(at + 140, MesButtonX(kMesQSave), kMesButtonY);
    return at + 150;
}

// From the title, slot 1 loaded; the saved line stands from frame 180.
inline Input LoadSlot1()
{
    using namespace gxdemo;
    Input in;
    in.SkipOpening().Click(50, TitleButtonX(kLoad), TitleButtonY(kLoad));
    in.Click(95, PlateCenterX(0), PlateCenterY(0)).Click(125, kDialogYesX, kDialogButtonY);
    return in;
}

// Waits until the file has been written and closed, on the folder's inotify events, at most
// timeoutMs of wall-clock time. False when it has not come by then.
inline bool WaitForFile(const std::filesystem::path& file, int timeoutMs)
{
    FileWatch watch(file);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!watch.Seen() && watch.Fd() >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{watch.Fd(), POLLIN, 0};
        poll(&p, 1, static_cast<int>(left.count()));
    }
    return watch.Seen();
}

// Waits until the run has written and closed the file (a screenshot of its input script); false
// when the run ends without it, stalls for stillMs or runs past its last frame.
inline bool WaitForRunFile(pid_t pid, const std::filesystem::path& file, int stillMs = kNoProgressMs)
{
    FileWatch watch(file);
    return WatchRun(pid, [&] { return watch.Seen(); }, stillMs) == Watched::Holds;
}

// Waits until the run has gone `frames` frames past the one it is at (what it was given before
// has been taken in by then); false when it ends, stalls or runs past its last frame first.
inline bool WaitFrames(pid_t pid, long frames, int stillMs = kNoProgressMs)
{
    const long from = std::max(RunFrame(pid), 0L);
    return WatchRun(pid, [&] { return RunFrame(pid) >= from + frames; }, stillMs) == Watched::Holds;
}

// The sanitizer's options for a run whose memory is measured: the freed memory a sanitizer build
// holds back would otherwise count as the program's.
inline std::string MeasuredAsanOptions()
{
    std::string asan = "ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=16";
    if (const char* own = getenv("ASAN_OPTIONS")) asan = std::string("ASAN_OPTIONS=") + own + ":detect_leaks=0:quarantine_size_mb=16";
    return asan;
}

// A run measured against the untouched demo: its result, its time and the frames it ran.
struct MeasuredRun
{
    RunResult run;
    double seconds = 0;
    int frames = -1;  // frames run, from the frame report
};

// More variables may be given (GX_FRAME_CHECK=0 for a run of thousands of frames, each of which
// the check would read back).
inline MeasuredRun PlayMeasured(const DemoCopy& demo, const Input& in, int frames, std::vector<std::string> env = {})
{
    MeasuredRun m;
    const auto start = std::chrono::steady_clock::now();
    env.push_back("GX_FRAME_REPORT=1");
    env.push_back(MeasuredAsanOptions());
    m.run = demo.Play(in, frames, env);
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const size_t at = m.run.err.find("frames: ");
    if (at != std::string::npos) m.frames = std::atoi(m.run.err.c_str() + at + 8);
    return m;
}

// The title's start, a shot of the story at shotFrame, then the quit dialog (Escape at
// quitKeyFrame) answered yes at quitYesFrame: measured, ending by itself before frameLimit.
inline MeasuredRun PlayStartShotAndQuit(const DemoCopy& demo, const std::filesystem::path& shot, int shotFrame,
                                        int quitKeyFrame, int quitYesFrame, int frameLimit)
{
    using namespace gxdemo;
    Input in;
    in.SkipOpening()
        .Click(50, TitleButtonX(kStart), TitleButtonY(kStart))
        .Shot(shotFrame, shot)
        .Key(quitKeyFrame, "Escape")
        .Click(quitYesFrame, kDialogYesX, kDialogButtonY);
    return PlayMeasured(demo, in, frameLimit);
}

// The frame report (GX_FRAME_REPORT) at the end of a run's stderr:
// "frames: <n> run, <m> repeated, longest <ms> ms (frame <k>), <ms> ms of the main thread (frame <j>),
// most work <w> units (frame <i>) of a budget of <b>, <c> frames cut, quit signal in frame <s>".
// The times are for the record; what a test asserts is counted in frames and work.
struct FrameReportLine
{
    int frames = -1;
    int longestMs = -1;     // on the wall clock
    int longestCpuMs = -1;  // in the main thread's processor time
    long long mostWork = -1;  // the most work the engine charged to one frame, in its own units
    int mostWorkFrame = -1;
    long long workBudget = -1;  // the frame's work budget those units are held against
    int framesCut = -1;     // frames whose script the budget cut, to go on in the next frame
    int signalFrame = -1;   // the frame in which a quit signal was seen; 0: none came
};

inline FrameReportLine ReadFrameReport(const std::string& err)
{
    FrameReportLine f;
    const size_t at = err.find("frames: ");
    int repeated = 0, frame = 0, cpuFrame = 0;
    if (at != std::string::npos)
        std::sscanf(err.c_str() + at,
                    "frames: %d run, %d repeated, longest %d ms (frame %d), %d ms of the main thread (frame %d), "
                    "most work %lld units (frame %d) of a budget of %lld, %d frames cut, quit signal in frame %d",
                    &f.frames, &repeated, &f.longestMs, &frame, &f.longestCpuMs, &cpuFrame, &f.mostWork,
                    &f.mostWorkFrame, &f.workBudget, &f.framesCut, &f.signalFrame);
    return f;
}

struct SignalledRun
{
    RunResult run;
};

// Plays the input, whose screenshot `shot` is taken well inside what the run is to show, sends the
// signal once the shot is written and waits for the end, which must come within kFramesToEnd
// frames. guardMs is the stretch without progress that counts as a hang.
inline SignalledRun PlayAndSignal(const DemoCopy& demo, const Input& in, const std::filesystem::path& shot, int sig,
                                  std::vector<std::string> env, int guardMs = DemoCopy::kRunTimeoutMs)
{
    WriteFile(demo.root / "input.txt", in.text);
    env.push_back("GX_INPUT_SCRIPT=" + (demo.root / "input.txt").string());
    SignalledRun q;
    const pid_t pid = demo.Start(env);
    EXPECT_GT(pid, 0);
    if (pid <= 0) return q;
    const bool shown = WaitForRunFile(pid, shot, guardMs);
    EXPECT_TRUE(shown) << "the run is at " << ProgressOf(pid).Text() << "\n" << demo.LastWords();
    kill(pid, sig);
    BoundRun(pid);
    q.run = demo.Wait(pid, guardMs);
    return q;
}

// Replaces the demo's story by source (in the package builder's syntax, the game's commands
// known) and packs it again.
inline void ReplaceDemoStory(const DemoCopy& demo, const std::string& source)
{
    WriteFile(demo.game / "scripts" / "main.txt", source);
    std::string report;
    ASSERT_TRUE(GxWriteGamePackage(demo.game.string(), report)) << report;
}

// Plays to the fifth line, saves it to slot 1 and quick-saves, then changes the story's first
// line: every save below it stands on a story that is no more.
inline void SaveThenChangeTheFirstLine(const DemoCopy& demo)
{
    Input first;
    SaveToSlot1AndQuickSave(first, PlayToTheFifthLine(first));
    ASSERT_EQ(demo.Play(first, 420).status, 0);
    std::string story;
    ASSERT_TRUE(ReadFile(demo.game / "scripts" / "main.txt", story));
    const std::string line = "ようこそ、gxengineのデモへ。";
    const size_t at = story.find(line);
    ASSERT_NE(at, std::string::npos);
    story.replace(at, line.size(), "ようこそ、新しいデモへ。");
    ReplaceDemoStory(demo, story);
}

// Adds a line to "error.log" at each start of the demo's story (so that a play writes the log)
// and packs it again.
inline void LogALineAtEachStart(const DemoCopy& demo)
{
    std::string story;
    ASSERT_TRUE(ReadFile(demo.game / "scripts" / "main.txt", story));
    story.insert(story.find("*MAIN\n") + 6, "errorlog(\"a line of the story\")\n");
    ReplaceDemoStory(demo, story);
}

// Replaces the demo's story by source and packs it as the compiler alone takes it, without the
// author's checks: for what play does with a line that gxpack refuses.
inline void ReplaceDemoStoryUnchecked(const DemoCopy& demo, const std::string& source)
{
    WriteFile(demo.game / "scripts" / "main.txt", source);
    GxMoaPackageBuilder builder;
    GxAddGameBuiltins(builder);
    ASSERT_TRUE(builder.AddScript(u"main.txt", std::string_view(source))) << builder.GetErrors();
    ASSERT_TRUE(builder.WriteFile((demo.game / "bincode" / "moacode.mwb").string()));
}

// Every entry below the folder (links not followed) with its bytes or its link target: what a run
// must leave as it was.
inline std::map<std::string, std::string> FolderContents(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = std::filesystem::relative(e.path(), folder).string();
        if (e.is_symlink()) {
            files[name] = "-> " + std::filesystem::read_symlink(e.path()).string();
        } else if (e.is_regular_file()) {
            std::string bytes;
            ReadFile(e.path(), bytes);
            files[name] = bytes;
        } else {
            files[name] = "<other>";
        }
    }
    return files;
}

}  // namespace coretest

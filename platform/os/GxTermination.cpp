#include "platform/os/GxTermination.h"

#include <SDL2/SDL.h>
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/os/GxClock.h"
#include "platform/os/GxThread.h"

namespace {

// Read from every thread and written by the handlers: a lock-free atomic is safe in both.
std::atomic<int> g_TerminationRequested{0};
static_assert(std::atomic<int>::is_always_lock_free);

// The watchdog's two doors, made once and kept for the process (a handler may still hold one
// while a watchdog goes): an eventfd that a signal (and the watchdog's end) posts to, and a
// timer the main loop sets at every turn, which runs out only when the loop has not come round
// in time. -1 while no watchdog runs, or where the system makes neither.
std::atomic<int> g_WakeFd{-1};
std::atomic<int> g_TurnTimerFd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

// Async-signal-safe: one write(2), errno kept.
void PostWake()
{
    const int fd = g_WakeFd.load();
    if (fd < 0) return;
    const int saved = errno;
    const uint64_t one = 1;
    const ssize_t n = write(fd, &one, sizeof one);
    (void)n;
    errno = saved;
}

extern "C" void OnTerminationSignal(int)
{
    g_TerminationRequested.store(1);
    PostWake();
}

// Sets the turn timer to run out after micros (relative) or at the monotonic micros given.
void SetTurnTimer(uint64_t micros, bool absolute)
{
    const int fd = g_TurnTimerFd.load(std::memory_order_relaxed);
    if (fd < 0) return;
    itimerspec spec{};
    spec.it_value.tv_sec = static_cast<time_t>(micros / 1000000u);
    spec.it_value.tv_nsec = static_cast<long>((micros % 1000000u) * 1000u);
    timerfd_settime(fd, absolute ? TFD_TIMER_ABSTIME : 0, &spec, nullptr);
}

// How often a waiting box looks at the flag: the program ends within about this time.
constexpr std::chrono::milliseconds kWatchInterval{25};

// The boxes now shown, for the watchdog's end.
std::mutex g_BoxWatchesMutex;
std::vector<GxMessageBoxWatch*> g_BoxWatches;

// What the main thread has done, for the watchdog.
std::atomic<uint32_t> g_Turns{0};
std::atomic<uint64_t> g_Steps{0};
// Kept writes under way, and whether the watchdog is ending the program. A writer counts itself
// in before it looks at the end and the watchdog says the end before it counts the writers: one
// of the two sees the other.
std::atomic<int32_t> g_KeptWrites{0};
std::atomic<bool> g_Ending{false};
// Their temporary files, for the watchdog's end.
std::mutex g_KeptTempsMutex;
std::vector<std::string> g_KeptTemps;

// Between two looks of the watchdog, and while it waits for a kept write.
constexpr std::chrono::milliseconds kQuitLookInterval{50};
constexpr std::chrono::milliseconds kQuitEndingInterval{5};

// The parent id in the text of /proc/<pid>/stat: the fourth field, counted after the command
// name, which is in parentheses and may itself hold blanks and parentheses.
int ParentOf(const char* stat)
{
    const char* close = strrchr(stat, ')');
    if (!close) return -1;
    char state = 0;
    int parent = -1;
    if (sscanf(close + 1, " %c %d", &state, &parent) != 2) return -1;
    return parent;
}

}  // namespace

void GxInstallTerminationHandlers()
{
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action{};
    action.sa_handler = &OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted calls go on: the loops that must react look at the flag themselves.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

bool GxIsTerminationRequested() { return g_TerminationRequested.load() != 0; }

void GxRequestTermination()
{
    g_TerminationRequested.store(1);
    PostWake();
}

void GxClearTerminationRequest() { g_TerminationRequested.store(0); }

std::vector<int> GxListChildProcesses(int parent)
{
    std::vector<int> children;
    DIR* proc = opendir("/proc");
    if (!proc) return children;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = strtol(entry->d_name, &end, 10);
        if (pid <= 0 || !end || *end != '\0') continue;
        const std::string path = std::string("/proc/") + entry->d_name + "/stat";
        FILE* f = fopen(path.c_str(), "re");
        if (!f) continue;  // ended meanwhile
        char stat[512];
        const size_t n = fread(stat, 1, sizeof(stat) - 1, f);
        fclose(f);
        stat[n] = '\0';
        if (ParentOf(stat) == parent) children.push_back(static_cast<int>(pid));
    }
    closedir(proc);
    std::sort(children.begin(), children.end());
    return children;
}

GxMessageBoxWatch::GxMessageBoxWatch() : m_ChildrenBefore(GxListChildProcesses(static_cast<int>(getpid())))
{
    {
        std::lock_guard<std::mutex> lock(g_BoxWatchesMutex);
        g_BoxWatches.push_back(this);
    }
    // A watch whose thread cannot start does not watch: the box is shown all the same.
    GxStartThread(m_Thread, [this] { Watch(); });
}

GxMessageBoxWatch::~GxMessageBoxWatch()
{
    {
        std::lock_guard<std::mutex> lock(g_BoxWatchesMutex);
        std::erase(g_BoxWatches, this);
    }
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Done = true;
    }
    m_Wake.notify_all();
    if (m_Thread.joinable()) m_Thread.join();
}

void GxMessageBoxWatch::EndBox()
{
    m_Ended = true;
    // Looked at again each time: the box's process may not have existed at the first look.
    for (int pid : GxListChildProcesses(static_cast<int>(getpid()))) {
        if (!std::binary_search(m_ChildrenBefore.begin(), m_ChildrenBefore.end(), pid)) kill(pid, SIGKILL);
    }
}

void GxMessageBoxWatch::Watch()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    while (!m_Done) {
        if (GxIsTerminationRequested()) EndBox();
        m_Wake.wait_for(lock, kWatchInterval);
    }
}

void GxEndWatchedMessageBoxes()
{
    std::lock_guard<std::mutex> lock(g_BoxWatchesMutex);
    for (GxMessageBoxWatch* watch : g_BoxWatches) watch->EndBox();
}

void GxNoteMainLoopTurn()
{
    g_Turns.fetch_add(1, std::memory_order_relaxed);
    GxNoteQuitStep();
    // The watchdog sleeps while the loop comes round: it is woken only by a pass that runs long.
    SetTurnTimer(kGxQuitCloseLookMicros, false);
}

void GxNoteMainLoopSleep(uint64_t wakeAt, uint64_t now)
{
    // A frame wait is no work: a long one (a low frame rate) moves the timer past its end. The
    // waits of an ordinary frame rate are shorter and cost nothing here.
    if (wakeAt > now && wakeAt - now >= kGxQuitCloseLookMicros / 2) SetTurnTimer(wakeAt + kGxQuitCloseLookMicros, true);
}
void GxNoteQuitStep() { g_Steps.fetch_add(1, std::memory_order_relaxed); }
uint32_t GxGetMainLoopTurns() { return g_Turns.load(std::memory_order_relaxed); }
uint64_t GxGetQuitSteps() { return g_Steps.load(std::memory_order_relaxed); }

void GxBeginKeptWrite()
{
    g_KeptWrites.fetch_add(1);
    if (g_Ending.load()) {
        // The watchdog ends the program: a write begun now would only be cut.
        g_KeptWrites.fetch_sub(1);
        for (;;) pause();
    }
    GxNoteQuitStep();
}

void GxEndKeptWrite()
{
    g_KeptWrites.fetch_sub(1);
    GxNoteQuitStep();
}

int32_t GxGetKeptWritesUnderWay() { return g_KeptWrites.load(); }

void GxNoteKeptWriteTemp(const std::string& native, bool made)
{
    std::lock_guard<std::mutex> lock(g_KeptTempsMutex);
    if (made) g_KeptTemps.push_back(native);
    else if (const auto it = std::find(g_KeptTemps.begin(), g_KeptTemps.end(), native); it != g_KeptTemps.end())
        g_KeptTemps.erase(it);
}

GxQuitWatch::Verdict GxQuitWatch::Decide(const Look& look)
{
    // A change is seen at a look: the main thread was there by then.
    if (!m_Seen || look.turns != m_Turns) {
        m_Turns = look.turns;
        m_TurnAt = look.now;
    }
    if (!m_Seen || look.steps != m_Steps) {
        m_Steps = look.steps;
        m_StepAt = look.now;
    }
    m_Seen = true;
    // A kept write under way is let finish while it advances; one that stands still is cut.
    if (m_EndingSince != 0)
        return !look.writing || look.now - std::max(m_EndingSince, m_StepAt) >= kGxQuitWriteWaitMicros ? Verdict::End
                                                                                                       : Verdict::Ending;

    if (look.signalled && m_SignalSince == 0) m_SignalSince = look.now;
    if (m_SignalSince == 0) {
        if (look.now - m_TurnAt >= kGxQuitCloseLookMicros && m_CloseUnread && m_CloseUnread()) {
            // Its age counts from this look on: a close that came while the program had no time at
            // all (stopped, or a machine that ran only others) is first seen now and may still be read.
            if (m_CloseSince == 0) m_CloseSince = look.now;
        } else {
            m_CloseSince = 0;
        }
    }
    // One rule for every quit: the main thread answers it by its steps (a save being made and
    // written goes step by step), and only one that stands still for a second is ended.
    const uint64_t askedSince = m_SignalSince != 0 ? m_SignalSince : m_CloseSince;
    if (askedSince == 0 || look.now - std::max(askedSince, m_StepAt) < kGxQuitAnswerMicros) return Verdict::GoOn;
    m_Reason = m_SignalSince != 0 ? Reason::Signal : Reason::Close;
    m_EndingSince = look.now;
    return Verdict::Ending;
}

namespace {

// What the watchdog's end says on stderr, written at once (the main thread may hold stderr's lock).
void TellWatchdogEnd(GxQuitWatch::Reason reason, uint32_t turns)
{
    char line[200];
    const char* what = reason == GxQuitWatch::Reason::Close ? "the window's close" : "SIGTERM or SIGINT";
    const int n = snprintf(line, sizeof line,
                           "gxplay: quit watchdog: %s unanswered for a second in frame %u; the program ends\n",
                           what, turns);
    if (n > 0) {
        const ssize_t written = write(STDERR_FILENO, line, std::min(static_cast<size_t>(n), sizeof line - 1));
        (void)written;
    }
}

}  // namespace

namespace {

// The watchdog's doors, made at the first watchdog; -1 where the system makes none.
void MakeWatchdogDoors()
{
    static const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    static const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (wake < 0 || timer < 0) return;
    g_WakeFd.store(wake);
    g_TurnTimerFd.store(timer);
}

// Takes what the door holds (a count), so that the next wait waits again.
void Drain(int fd)
{
    uint64_t count = 0;
    while (read(fd, &count, sizeof count) > 0) {
    }
}

}  // namespace

GxQuitWatchdog::GxQuitWatchdog(std::function<bool()> closeUnread)
    : m_CloseUnread(std::move(closeUnread)), m_Watch([this] { return LastCloseLook(); })
{
    MakeWatchdogDoors();
    // A watchdog whose thread cannot start leaves the quit to the main thread alone; without its
    // looker it answers signals only.
    if (m_CloseUnread) GxStartThread(m_Looker, [this] { LookAtClose(); });
    GxStartThread(m_Thread, [this] { Watch(); });
}

GxQuitWatchdog::~GxQuitWatchdog()
{
    m_Done.store(true);
    PostWake();
    if (m_Thread.joinable()) m_Thread.join();
    // The loop's turns set no timer once no watchdog reads it.
    g_TurnTimerFd.store(-1);
    {
        std::lock_guard<std::mutex> lock(m_LookMutex);
        m_LookDone = true;
    }
    m_LookWake.notify_all();
    if (m_Looker.joinable()) m_Looker.join();
}

bool GxQuitWatchdog::LastCloseLook()
{
    std::lock_guard<std::mutex> lock(m_LookMutex);
    const bool answer = m_LookAsked != 0 && m_LookAnswered == m_LookAsked && m_LookAnswer;
    ++m_LookAsked;
    m_LookWake.notify_all();
    return answer;
}

void GxQuitWatchdog::LookAtClose()
{
    std::unique_lock<std::mutex> lock(m_LookMutex);
    uint64_t looked = 0;
    for (;;) {
        m_LookWake.wait(lock, [&] { return m_LookAsked != looked || m_LookDone; });
        if (m_LookDone) return;
        looked = m_LookAsked;
        lock.unlock();
        const bool unread = m_CloseUnread();
        lock.lock();
        m_LookAnswer = unread;
        m_LookAnswered = looked;
    }
}

bool GxQuitWatchdog::Sleep(int timeoutMs, bool& timerRanOut)
{
    timerRanOut = false;
    const int wake = g_WakeFd.load(), timer = g_TurnTimerFd.load();
    if (wake < 0 || timer < 0) {
        // No doors: a look every interval, as a plain sleep.
        if (timeoutMs < 0) timeoutMs = static_cast<int>(kQuitLookInterval.count());
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return !m_Done.load();
    }
    pollfd fds[2] = {{wake, POLLIN, 0}, {timer, POLLIN, 0}};
    const int n = poll(fds, 2, timeoutMs);
    if (n > 0) {
        if (fds[0].revents != 0) Drain(wake);
        if (fds[1].revents != 0) {
            Drain(timer);
            timerRanOut = true;
        }
    }
    return !m_Done.load();
}

void GxQuitWatchdog::Watch()
{
    // From its start the watchdog is awake: the start-up is busy until the loop first comes
    // round. Awake, it looks every interval; once the loop has come round since it woke and no
    // quit is in hand, it sleeps until a signal, its end, or a pass of the loop that runs long.
    bool awake = true;
    uint32_t turnsAtWake = GxGetMainLoopTurns();
    const bool doors = g_WakeFd.load() >= 0 && g_TurnTimerFd.load() >= 0;
    bool timerRanOut = false;
    while (!m_Done.load()) {
        if (!awake) {
            if (!Sleep(-1, timerRanOut)) return;
            awake = true;
            turnsAtWake = GxGetMainLoopTurns();
        } else if (timerRanOut) {
            // The loop stands still again since it last came round: awake until it comes round.
            turnsAtWake = GxGetMainLoopTurns();
        }
        GxQuitWatch::Look look;
        look.now = GxMonotonicMicros();
        look.turns = GxGetMainLoopTurns();
        look.steps = GxGetQuitSteps();
        look.signalled = GxIsTerminationRequested();
        look.writing = GxGetKeptWritesUnderWay() > 0;
        const GxQuitWatch::Verdict verdict = m_Watch.Decide(look);
        if (verdict == GxQuitWatch::Verdict::End) {
            TellWatchdogEnd(m_Watch.GetReason(), look.turns);
            // A write cut where it stood leaves the old file whole and no temporary file. Never
            // waited for: the end does not hang on a lock.
            if (g_KeptTempsMutex.try_lock()) {
                for (const std::string& temp : g_KeptTemps) unlink(temp.c_str());
                g_KeptTempsMutex.unlock();
            }
            GxEndWatchedMessageBoxes();
            _exit(0);
        }
        if (verdict == GxQuitWatch::Verdict::Ending) {
            g_Ending.store(true);
            if (!Sleep(static_cast<int>(kQuitEndingInterval.count()), timerRanOut)) return;
            continue;
        }
        if (doors && !look.signalled && m_Watch.IsQuiet() && look.turns != turnsAtWake) {
            awake = false;
            timerRanOut = false;
            continue;
        }
        if (!Sleep(static_cast<int>(kQuitLookInterval.count()), timerRanOut)) return;
    }
}

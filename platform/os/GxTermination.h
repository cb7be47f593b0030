// Ending the program on SIGTERM and SIGINT at any point. The handlers only set a flag (nothing
// else is safe inside a signal handler); the main loop and the wait of a message box watch it,
// and the program then ends through its ordinary quit path.
//
// The quit watchdog makes that hold whatever the main thread does: a thread of its own that ends
// the process when a quit is asked for and the main thread does not answer it within a second
// (a picture's decode or a load takes seconds and no charge of work can cut it). Every quit (a
// signal, the window's close the main loop has not read yet) is waited for by one rule: while the
// main thread takes steps (the main loop coming round, a stage of the shutdown, a save being made
// or written) it goes on, and only a second without one ends the program. What a quit keeps is
// safe all the same: kept files are replaced atomically, so one cut short leaves the old file
// whole, and a kept write already under way is let finish while it advances.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Installs the handlers of SIGTERM and SIGINT and keeps SDL from installing its own (SDL would
// turn them into a close request, which the game may answer with its quit dialog).
void GxInstallTerminationHandlers();
// True once SIGTERM or SIGINT has arrived, or GxRequestTermination was called.
bool GxIsTerminationRequested();
// What the handlers do; tests call it in place of a signal.
void GxRequestTermination();
// Forgets a request (tests).
void GxClearTerminationRequest();

// Watches for a termination request while the calling thread shows a message box. SDL shows a
// box from a process of its own and waits for that process whatever signal comes; on a request
// the watch kills every child process that was started after the watch began (the box's), so
// the box call returns. Children that existed before are left alone.
class GxMessageBoxWatch
{
public:
    GxMessageBoxWatch();
    ~GxMessageBoxWatch();
    GxMessageBoxWatch(const GxMessageBoxWatch&) = delete;
    GxMessageBoxWatch& operator=(const GxMessageBoxWatch&) = delete;

    // True when a termination request came while the watch lived.
    bool Ended() const { return m_Ended.load(); }
    // Ends the processes started since the watch began (the box's). Any thread.
    void EndBox();

private:
    void Watch();

    std::vector<int> m_ChildrenBefore;
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    bool m_Done = false;
    std::atomic<bool> m_Ended{false};
    std::thread m_Thread;
};

// The ids of the processes whose parent is the given process (from /proc), ascending.
std::vector<int> GxListChildProcesses(int parent);
// Ends the processes of every message box now shown (those GxMessageBoxWatch would end on a
// request): the watchdog's end leaves no box behind.
void GxEndWatchedMessageBoxes();

// --- The quit watchdog ---
// How long the main thread has to answer a quit (a signal, the window's close left unread) by its
// next step. Past it the watchdog ends the program.
constexpr uint64_t kGxQuitAnswerMicros = 1000000;
// The main loop comes round every frame and reads every message then: only once it has not come
// round for this long does the watchdog look for a close itself.
constexpr uint64_t kGxQuitCloseLookMicros = 100000;
// How long the watchdog's end waits for a step of a kept write already under way (none starts
// after it): one that advances is let finish.
constexpr uint64_t kGxQuitWriteWaitMicros = 500000;

// The main loop begins a pass (a step too); it sets the watchdog's timer, which runs out when
// the next pass has not begun within kGxQuitCloseLookMicros. Main thread.
void GxNoteMainLoopTurn();
// The main loop's frame wait, until wakeAt (monotonic micros; now is the time): a long one
// moves the watchdog's timer past its end, so that a wait is never taken for work.
void GxNoteMainLoopSleep(uint64_t wakeAt, uint64_t now);
// A step of the main thread towards the program's end: the main loop's end, a stage of the
// shutdown, a kept write begun or done.
void GxNoteQuitStep();
uint32_t GxGetMainLoopTurns();
uint64_t GxGetQuitSteps();

// A write that is not to be cut in the middle (the atomic writer's, from its temporary file to
// the rename). Once the watchdog is ending the program a write is not begun: the call waits for
// the end.
void GxBeginKeptWrite();
void GxEndKeptWrite();
// The temporary file (native path) of a kept write under way, made (made) or gone: a watchdog
// that cuts a write that stood still removes it before the end, so no temporary file is left.
void GxNoteKeptWriteTemp(const std::string& native, bool made);
int32_t GxGetKeptWritesUnderWay();

// The watchdog's decision, apart from its thread and its clock: each look hands it the time and
// what the main thread has done, and it says whether to go on, to begin ending (no new kept
// write from now on) or to end now.
class GxQuitWatch
{
public:
    enum class Verdict
    {
        GoOn,
        Ending,  // begin the end: no new kept write; the next look says when
        End,
    };
    enum class Reason
    {
        None,
        Signal,  // SIGTERM or SIGINT unanswered
        Close,   // the window's close unread
    };
    struct Look
    {
        uint64_t now = 0;  // microseconds on a monotonic clock
        uint32_t turns = 0;
        uint64_t steps = 0;
        bool signalled = false;
        bool writing = false;  // a kept write is under way
    };
    // closeUnread: whether the window's close waits unread; asked only while the main loop does
    // not come round, from the watchdog's thread.
    explicit GxQuitWatch(std::function<bool()> closeUnread) : m_CloseUnread(std::move(closeUnread)) {}

    Verdict Decide(const Look& look);
    Reason GetReason() const { return m_Reason; }
    // No quit in hand: no signal seen, no unread close counted, not ending.
    bool IsQuiet() const { return m_SignalSince == 0 && m_CloseSince == 0 && m_EndingSince == 0; }

private:
    std::function<bool()> m_CloseUnread;
    bool m_Seen = false;
    uint32_t m_Turns = 0;
    uint64_t m_TurnAt = 0;
    uint64_t m_Steps = 0;
    uint64_t m_StepAt = 0;
    uint64_t m_SignalSince = 0;  // 0: no signal seen
    uint64_t m_CloseSince = 0;   // 0: no unread close seen
    uint64_t m_EndingSince = 0;  // 0: not ending
    Reason m_Reason = Reason::None;
};

// The watchdog's thread, from construction (after the window services start, so that a close
// can be looked at) to destruction (before they go). It sleeps while nothing is asked of it: a
// signal wakes it (the handler posts to an eventfd), and so does a pass of the main loop that
// runs past kGxQuitCloseLookMicros (a timer each turn sets again); awake, it looks every 50 ms
// until the loop has come round and no quit is in hand. A loop that waits for its next frame
// is never looked at. Its end writes one line to stderr, ends the
// shown message boxes and exits with status 0, as a quit by SIGTERM does. It takes no lock the
// main thread may hold: the close is looked at by a second thread, whose last answer the watchdog
// reads, so that a look that waits (on a queue the main thread holds) never keeps it from a signal.
class GxQuitWatchdog
{
public:
    explicit GxQuitWatchdog(std::function<bool()> closeUnread);
    ~GxQuitWatchdog();
    GxQuitWatchdog(const GxQuitWatchdog&) = delete;
    GxQuitWatchdog& operator=(const GxQuitWatchdog&) = delete;

private:
    void Watch();
    // Until a post, the timer or timeoutMs (-1: no time limit); false once the watchdog ends.
    // timerRanOut: the loop's timer ran out meanwhile (the loop stands still).
    bool Sleep(int timeoutMs, bool& timerRanOut);
    void LookAtClose();
    // The answer of the look asked for last time (false when it has not come: a look that
    // waits tells nothing); asks for the next.
    bool LastCloseLook();

    std::function<bool()> m_CloseUnread;
    GxQuitWatch m_Watch;
    std::atomic<bool> m_Done{false};
    // The looker's side, under m_LookMutex.
    std::mutex m_LookMutex;
    std::condition_variable m_LookWake;
    uint64_t m_LookAsked = 0;     // looks asked for
    uint64_t m_LookAnswered = 0;  // the ask the last answer was looked for
    bool m_LookAnswer = false;
    bool m_LookDone = false;
    std::thread m_Looker;
    std::thread m_Thread;
};

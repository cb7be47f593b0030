// The frame's work: what statements, builtins and engine actions do (units compared or copied,
// cells scanned, folder entries read, bytes built), charged where it is done. The main play
// screen runs a frame's script while the work its statements charged stays within the frame's
// budget (moa/GxMoaRun.h); the work is counted down here so that the file layer and the tables,
// below the script runtime, charge it as they go.
//
// Every kGxBoundScriptWorkQuitCheck of work the quit request (SIGTERM, SIGINT) is looked at.
// While a statement runs (GxWorkStatement) a quit abandons it, and so does the statement's own
// work passing kGxBoundStatementWork: from then on GxChargeWork answers false until the next
// statement starts, so that a long loop stops at once and the quit goes its orderly way. Outside
// a statement a quit abandons nothing: what the program does at its quit (saving) is never cut
// short. Work no charge can cut (one decode) is the quit watchdog's (platform/os/GxTermination.h).
#pragma once

#include <atomic>
#include <cstdint>

#include "core/GxBounds.h"

namespace gxwork_detail {
// Charged from the main thread; a reader thread's charge (a file opened for a stream) counts
// too, and may be lost in a race, which only makes a frame a little longer.
extern std::atomic<uint64_t> g_Work;
extern std::atomic<uint64_t> g_WorkMark;
bool PassWorkMark(uint64_t work);
}  // namespace gxwork_detail

// Charges units of work; false once the running statement is abandoned.
inline bool GxChargeWork(uint64_t units)
{
    const uint64_t work = gxwork_detail::g_Work.load(std::memory_order_relaxed) + units;
    gxwork_detail::g_Work.store(work, std::memory_order_relaxed);
    if (work < gxwork_detail::g_WorkMark.load(std::memory_order_relaxed)) [[likely]]
        return true;
    return gxwork_detail::PassWorkMark(work);
}
// The work charged so far (it only grows): a frame compares it before and after a statement.
inline uint64_t GxGetWork() { return gxwork_detail::g_Work.load(std::memory_order_relaxed); }

// Charges work to the frame that its own bounds already keep small (a picture's decode, within
// the picture bounds and the texture budget): it counts in the frame's work but not against
// the running statement's bound, so that a statement that shows the largest picture allowed
// still runs. A statement is credited so up to kGxBoundStatementFrameWorkCredit (one picture at
// its bounds); past that the work counts against its bound like any, so that a statement that
// decodes many pictures is cut. It looks at a quit as any charge does.
bool GxChargeFrameWork(uint64_t units);

// Marks, while it lives, picture work whose caller paces it itself: a stand's parts composed a
// step at a time, the rest left for the next frame once the frame's share is done. Its
// GxChargeFrameWork then counts for the frame and never against the running statement's bound,
// whatever the statement was credited: the caller's pacing is its bound. Other charges (the
// script's own terms, copies, searches, look-ups) count against the bound as ever.
class GxWorkPaced
{
public:
    GxWorkPaced();
    ~GxWorkPaced();
    GxWorkPaced(const GxWorkPaced&) = delete;
    GxWorkPaced& operator=(const GxWorkPaced&) = delete;
};

// Closes the running statement's credit of frame work: its pictures were decoded ahead over
// frames, paced, so that any picture work left to its own run (a picture that was not, or one
// asked twice) counts against its bound and cuts it with its line rather than take whole decodes
// in one frame.
void GxCloseStatementFrameCredit();

// Which run of an outermost statement is running: a number that changes with each run (a
// statement run again in the next frame is a run of its own).
uint64_t GxGetStatementRun();

// What a statement keeps across its runs over frames (the pictures its commands decode ahead)
// is let go by the hook set here, which the script runtime calls once a statement of the given
// owner (its worker) is done: ended without asking to run again, failed or cut.
using GxStatementDoneHook = void (*)(const void* owner);
void GxSetStatementDoneHook(GxStatementDoneHook hook);
void GxStatementDone(const void* owner);

// Why the running statement was abandoned.
enum class GxWorkCut
{
    None,
    Quit,       // the program was asked to end
    Statement,  // its own work passed kGxBoundStatementWork
};
// True from a statement's abandonment until the next statement starts.
bool GxIsWorkAbandoned();
GxWorkCut GxGetWorkCut();
// The work the running (or the last abandoned) statement charged against its bound.
uint64_t GxGetStatementWork();
// How many statements were abandoned so far: the script runtime records each as its own refusal.
uint32_t GxGetWorkAbandonments();

// Marks a statement as running while it lives; the outermost one clears an abandonment.
class GxWorkStatement
{
public:
    GxWorkStatement();
    ~GxWorkStatement();
    GxWorkStatement(const GxWorkStatement&) = delete;
    GxWorkStatement& operator=(const GxWorkStatement&) = delete;
};

// A frame whose script was cut by its work budget and goes on in the next: counted for the
// frame report, which tells what the frames did whatever the machine's speed.
void GxNoteFrameWorkCut();
uint32_t GxGetFramesWorkCut();

#include "core/GxWork.h"

#include <algorithm>

#include "platform/os/GxTermination.h"

std::atomic<uint64_t> gxwork_detail::g_Work{0};
std::atomic<uint64_t> gxwork_detail::g_WorkMark{kGxBoundScriptWorkQuitCheck};

namespace {

std::atomic<int32_t> g_RunningStatements{0};
// Sticky until the next statement starts, so that the callers of the abandoned one can tell.
std::atomic<bool> g_Abandoned{false};
std::atomic<uint32_t> g_Abandonments{0};
std::atomic<uint32_t> g_FramesCut{0};
std::atomic<int32_t> g_Cut{static_cast<int32_t>(GxWorkCut::None)};
// The work counter when the outermost statement started, and what it charged since that its
// own bounds keep (GxChargeFrameWork, up to kGxBoundStatementFrameWorkCredit): the statement's
// work is the difference of the rest.
std::atomic<uint64_t> g_StatementStart{0};
std::atomic<uint64_t> g_StatementCredit{0};
std::atomic<uint64_t> g_CutStatementWork{0};
// Set by GxCloseStatementFrameCredit until the next statement starts.
std::atomic<bool> g_CreditClosed{false};
std::atomic<uint64_t> g_StatementRun{0};
std::atomic<GxStatementDoneHook> g_StatementDoneHook{nullptr};
// Picture work paced by its caller (GxWorkPaced), on this thread.
thread_local int32_t t_Paced = 0;

uint64_t StatementWork(uint64_t work)
{
    return work - g_StatementStart.load(std::memory_order_relaxed) - g_StatementCredit.load(std::memory_order_relaxed);
}

void Cut(GxWorkCut why, uint64_t work)
{
    g_CutStatementWork.store(StatementWork(work), std::memory_order_relaxed);
    g_Cut.store(static_cast<int32_t>(why), std::memory_order_relaxed);
    g_Abandoned.store(true, std::memory_order_relaxed);
    g_Abandonments.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

bool gxwork_detail::PassWorkMark(uint64_t work)
{
    uint64_t next = work + kGxBoundScriptWorkQuitCheck;
    if (g_RunningStatements.load(std::memory_order_relaxed) > 0) {
        if (!g_Abandoned.load(std::memory_order_relaxed)) {
            if (GxIsTerminationRequested()) Cut(GxWorkCut::Quit, work);
            else if (StatementWork(work) > kGxBoundStatementWork) Cut(GxWorkCut::Statement, work);
        }
        if (g_Abandoned.load(std::memory_order_relaxed)) {
            // Every later charge of the statement comes here and is refused too.
            g_WorkMark.store(0, std::memory_order_relaxed);
            return false;
        }
        // The charge that passes the statement's bound is the one that stops it.
        const uint64_t bound = work - StatementWork(work) + kGxBoundStatementWork + 1;
        if (bound < next) next = bound;
    }
    g_WorkMark.store(next, std::memory_order_relaxed);
    return true;
}

bool GxChargeFrameWork(uint64_t units)
{
    if (g_RunningStatements.load(std::memory_order_relaxed) > 0) {
        if (t_Paced > 0) {
            g_StatementCredit.fetch_add(units, std::memory_order_relaxed);
        } else if (!g_CreditClosed.load(std::memory_order_relaxed)) {
            // Credited up to one picture at its bounds; the rest is the statement's like any work.
            uint64_t credit = g_StatementCredit.load(std::memory_order_relaxed);
            while (credit < kGxBoundStatementFrameWorkCredit &&
                   !g_StatementCredit.compare_exchange_weak(credit,
                                                            credit + std::min(units, kGxBoundStatementFrameWorkCredit - credit),
                                                            std::memory_order_relaxed)) {
            }
        }
    }
    return GxChargeWork(units);
}

void GxCloseStatementFrameCredit() { g_CreditClosed.store(true, std::memory_order_relaxed); }

uint64_t GxGetStatementRun() { return g_StatementRun.load(std::memory_order_relaxed); }

void GxSetStatementDoneHook(GxStatementDoneHook hook) { g_StatementDoneHook.store(hook, std::memory_order_relaxed); }

void GxStatementDone(const void* owner)
{
    if (const GxStatementDoneHook hook = g_StatementDoneHook.load(std::memory_order_relaxed)) hook(owner);
}

GxWorkPaced::GxWorkPaced() { ++t_Paced; }
GxWorkPaced::~GxWorkPaced() { --t_Paced; }

bool GxIsWorkAbandoned() { return g_Abandoned.load(std::memory_order_relaxed); }
uint32_t GxGetWorkAbandonments() { return g_Abandonments.load(std::memory_order_relaxed); }
GxWorkCut GxGetWorkCut()
{
    return g_Abandoned.load(std::memory_order_relaxed) ? static_cast<GxWorkCut>(g_Cut.load(std::memory_order_relaxed))
                                                       : GxWorkCut::None;
}

uint64_t GxGetStatementWork()
{
    if (g_Abandoned.load(std::memory_order_relaxed)) return g_CutStatementWork.load(std::memory_order_relaxed);
    return StatementWork(GxGetWork());
}

GxWorkStatement::GxWorkStatement()
{
    if (g_RunningStatements.fetch_add(1, std::memory_order_relaxed) != 0) return;
    const uint64_t work = GxGetWork();
    g_StatementStart.store(work, std::memory_order_relaxed);
    g_StatementCredit.store(0, std::memory_order_relaxed);
    g_CreditClosed.store(false, std::memory_order_relaxed);
    g_StatementRun.fetch_add(1, std::memory_order_relaxed);
    g_Abandoned.store(false, std::memory_order_relaxed);
    g_Cut.store(static_cast<int32_t>(GxWorkCut::None), std::memory_order_relaxed);
    // The next look comes at the statement's bound at the latest.
    gxwork_detail::g_WorkMark.store(work + std::min<uint64_t>(kGxBoundScriptWorkQuitCheck, kGxBoundStatementWork + 1),
                                    std::memory_order_relaxed);
}

GxWorkStatement::~GxWorkStatement() { g_RunningStatements.fetch_sub(1, std::memory_order_relaxed); }

void GxNoteFrameWorkCut() { g_FramesCut.fetch_add(1, std::memory_order_relaxed); }
uint32_t GxGetFramesWorkCut() { return g_FramesCut.load(std::memory_order_relaxed); }

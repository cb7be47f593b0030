#include "core/GxWork.h"

#include "platform/os/GxTermination.h"

std::atomic<uint64_t> gxwork_detail::g_Work{0};
std::atomic<uint64_t> gxwork_detail::g_WorkMark{kGxBoundScriptWorkQuitCheck};

namespace {

std::atomic<int32_t> g_RunningStatements{0};
// Sticky until the next statement starts, so that the callers of the abandoned one can tell.
std::atomic<bool> g_Abandoned{false};
std::atomic<uint32_t> g_Abandonments{0};
std::atomic<uint32_t> g_FramesCut{0};

}  // namespace

bool gxwork_detail::PassWorkMark(uint64_t work)
{
    if (g_RunningStatements.load(std::memory_order_relaxed) > 0) {
        if (!g_Abandoned.load(std::memory_order_relaxed) && GxIsTerminationRequested()) {
            g_Abandoned.store(true, std::memory_order_relaxed);
            g_Abandonments.fetch_add(1, std::memory_order_relaxed);
        }
        if (g_Abandoned.load(std::memory_order_relaxed)) {
            // Every later charge of the statement comes here and is refused too.
            g_WorkMark.store(0, std::memory_order_relaxed);
            return false;
        }
    }
    g_WorkMark.store(work + kGxBoundScriptWorkQuitCheck, std::memory_order_relaxed);
    return true;
}

bool GxIsWorkAbandoned() { return g_Abandoned.load(std::memory_order_relaxed); }
uint32_t GxGetWorkAbandonments() { return g_Abandonments.load(std::memory_order_relaxed); }

GxWorkStatement::GxWorkStatement()
{
    if (g_RunningStatements.fetch_add(1, std::memory_order_relaxed) == 0 && g_Abandoned.load(std::memory_order_relaxed)) {
        g_Abandoned.store(false, std::memory_order_relaxed);
        gxwork_detail::g_WorkMark.store(GxGetWork() + kGxBoundScriptWorkQuitCheck, std::memory_order_relaxed);
    }
}

GxWorkStatement::~GxWorkStatement() { g_RunningStatements.fetch_sub(1, std::memory_order_relaxed); }

void GxNoteFrameWorkCut() { g_FramesCut.fetch_add(1, std::memory_order_relaxed); }
uint32_t GxGetFramesWorkCut() { return g_FramesCut.load(std::memory_order_relaxed); }

// The main loop: each pass turns to a newly asked screen, pumps the window messages, updates
// sound (every fourth pass) and movies, runs one frame and asks the test harness what to do.
#include <cstdio>
#include <string>
#include <vector>

#include "app/GxCore.h"
#include "task/GxCoreDevice.h"
#include "task/GxCoreTrace.h"
#include "task/GxTaskManage.h"
#include "core/GxString.h"
#include "core/GxWork.h"
#include "game/GxGameFrame.h"
#include "media/GxMovie.h"
#include "media/GxSound.h"
#include "media/GxSoundHarness.h"
#include "platform/harness/GxHeadless.h"
#include "platform/os/GxClock.h"
#include "platform/os/GxTermination.h"

namespace {

void WriteScreenshot(const std::string& path)
{
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    if (!GxCoreDeviceReadPresented(width, height, pixels) || !GxWritePngRgb(path, width, height, pixels))
        GxPrintErrorLog(u"Error/GxCore Screenshot Failed(%S)\n", path.c_str());
}

}  // namespace

bool GxCore::Run()
{
    GxWindowServices* ws = m_WindowServices;
    if (m_Harness && m_Harness->ShouldRequestQuit(0)) RequestQuit();
    if (m_Harness && m_Harness->GetOptions().checkFrames) SetFrameCheck(true);
    // The longest pass of the loop for the frame report, on the wall clock and in the main
    // thread's own processor time (what the frame itself did, however busy the machine is).
    const uint32_t timedFrom = m_Harness ? m_Harness->GetOptions().reportFramesFrom : 1;
    uint64_t longest = 0, longestCpu = 0;
    uint32_t longestFrame = 0, longestCpuFrame = 0;
    // The most work the engine charged to one frame, in its own units: what the frame did,
    // whatever the machine's speed.
    uint64_t mostWork = 0;
    uint32_t mostWorkFrame = 0;
    // Frames whose script the budget cut (the script went on in the next one), and the frame in
    // which a quit signal was seen: how soon a signal ends the run, counted in frames.
    uint32_t framesCut = 0, signalFrame = 0;
    while (!m_Quit) {
        const uint64_t passStart = GxMonotonicMicros();
        const uint64_t passCpuStart = GxThreadCpuMicros();
        const uint64_t passWorkStart = GxGetWork();
        const uint32_t passCutsStart = GxGetFramesWorkCut();
        // The quit watchdog sees the loop come round: a quit now is answered in this pass.
        GxNoteMainLoopTurn();
        // SIGTERM or SIGINT: the program's own quit, asked once, so the frame ends as any other.
        if (!m_TerminationSeen && GxIsTerminationRequested()) {
            m_TerminationSeen = true;
            signalFrame = m_FramesRun + 1;
            RequestQuit();
        }
        if (m_Harness) m_Harness->BeginFrame(m_FramesRun + 1, m_MainWindow);

        GxCoreTrace("ExecuteChangeSequence");
        m_TaskManage->ExecuteChangeSequence();

        GxCoreTrace("PumpMessages");
        while (ws->PeekMessage()) {
            GxWindowMessageRecord msg;
            if (!ws->GetMessage(msg)) m_Quit = true;
            ws->TranslateMessage(msg);
            ws->DispatchMessage(msg);
            if (m_Quit) break;
        }

        if (m_LoopCount % 4 == 0) {
            GxCoreTrace("GxSound::Update");
            GxSound::Update();
        }
        ++m_LoopCount;
        GxCoreTrace("GxMovie::Update");
        GxMovie::Update();

        // A frame whose picture is written is drawn, even when it shows nothing new.
        if (m_Harness && m_Harness->CapturesFrame(m_FramesRun + 1)) GxCoreDeviceForceFrame();
        if (m_Harness) m_Harness->HoldFrame(m_FramesRun + 1);
        GxRunGameFrame(this);
        GxSoundHarness::Frame();
        ++m_FramesRun;
        const uint64_t pass = GxMonotonicMicros() - passStart;
        const uint64_t passCpu = GxThreadCpuMicros() - passCpuStart;
        if (m_FramesRun >= timedFrom && pass > longest) {
            longest = pass;
            longestFrame = m_FramesRun;
        }
        const uint64_t passWork = GxGetWork() - passWorkStart;
        if (m_FramesRun >= timedFrom && passWork > mostWork) {
            mostWork = passWork;
            mostWorkFrame = m_FramesRun;
        }
        if (m_FramesRun >= timedFrom && GxGetFramesWorkCut() != passCutsStart) ++framesCut;
        if (m_FramesRun >= timedFrom && passCpu > longestCpu) {
            longestCpu = passCpu;
            longestCpuFrame = m_FramesRun;
        }
        if (m_Harness) {
            for (const std::string& path : m_Harness->ScreenshotsAfter(m_FramesRun)) WriteScreenshot(path);
            if (m_Harness->ShouldRequestQuit(m_FramesRun)) RequestQuit();
            if (m_Harness->AwaitsFirstFrame() &&
                m_Harness->OnFramePresented(GxWideToUtf8(m_TaskManage->GetCurrentSequenceName())))
                RequestQuit();
        }
    }

    GxNoteQuitStep();
    if (m_Harness && m_Harness->WantsScreenshot()) WriteScreenshot(m_Harness->GetOptions().screenshotPath);
    if (m_Harness && m_Harness->GetOptions().reportFrames)
        std::fprintf(stderr,
                     "frames: %u run, %u repeated, longest %llu ms (frame %u), %llu ms of the main thread (frame %u), "
                     "most work %llu units (frame %u) of a budget of %llu, %u frames cut, quit signal in frame %u\n",
                     m_FramesRun, m_FramesRepeated, static_cast<unsigned long long>((longest + 999) / 1000), longestFrame,
                     static_cast<unsigned long long>((longestCpu + 999) / 1000), longestCpuFrame,
                     static_cast<unsigned long long>(mostWork), mostWorkFrame,
                     static_cast<unsigned long long>(kGxBoundScriptWorkPerFrame), framesCut, signalFrame);
    if (GetFrameCheckFailures() != 0)
        std::fprintf(stderr, "gxplay: frame check: %u undrawn frames would have shown a stale picture\n",
                     GetFrameCheckFailures());
    return false;
}

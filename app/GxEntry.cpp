#include "app/GxEntry.h"

#include <cstdio>
#include <string>

#include "app/GxCore.h"
#include "graphics/GxGraphics.h"
#include "core/GxFile.h"
#include "core/GxFileCache.h"
#include "core/GxLog.h"
#include "core/GxPackFile.h"
#include "game/GxGameStartup.h"
#include "game/GxSystemConfig.h"
#include "media/GxSoundHarness.h"
#include "platform/harness/GxHeadless.h"
#include "platform/os/GxHeap.h"
#include "platform/os/GxLocale.h"
#include "platform/window/GxSdlWindow.h"
#include "platform/os/GxTermination.h"
#include "task/GxCoreTrace.h"

int GxEntryMain()
{
    GxTuneHeap();
    // First: from here on SIGTERM and SIGINT end the program through its own quit.
    GxInstallTerminationHandlers();
    // Before any message box: the window system draws its text in the locale's character set.
    if (GxUseUtf8CharacterType().empty())
        fprintf(stderr, "gxplay: no UTF-8 locale (C.UTF-8 is missing): message boxes show only ASCII\n");
    GxHarnessOptions options;
    std::string error;
    if (!GxReadHarnessOptions(options, error)) {
        fprintf(stderr, "gxplay: %s\n", error.c_str());
        return 2;
    }
    GxInstallSdlMessageBoxHandler(!options.headless, options.holdMessageBoxes);

    GxSdlWindowOptions windowOptions;
    windowOptions.headless = options.headless;
    GxSdlWindowServices windowServices(windowOptions);
    if (!windowServices.Initialize()) {
        fprintf(stderr, "gxplay: the window system cannot start: %s\n", windowServices.InitializeFailure().c_str());
        GxShowMessageBox(GxSystemConfigOrDefault(nullptr).m_AppTitle, u"ウインドウシステムを初期化できません。");
        return 1;
    }
    GxSetWindowServices(&windowServices);
    // From here to the end a quit the main thread does not answer within a second ends the
    // program all the same (platform/os/GxTermination.h). Made after the window services, it
    // stops looking at their queues before they go.
    const GxQuitWatchdog watchdog([&windowServices] { return windowServices.IsCloseUnread(); });

    GxHarness harness(options, &windowServices);
    if (!harness.Load(error)) {
        fprintf(stderr, "gxplay: %s\n", error.c_str());
        GxSetWindowServices(nullptr);
        return 2;
    }
    // The steps the core traces are the run's progress, for a harness that watches it.
    if (!options.progressPath.empty())
        GxSetCoreTraceSink([](const char* step, void* h) { static_cast<GxHarness*>(h)->NoteStep(step); }, &harness);

    // The game folder is untrusted data: no name from it may lead out of it (the save folder is
    // added when it is chosen).
    GxFileCacheSetMaxSize(0xB400000);
    GxFileCacheSetMaxFileSize(0x100000);
    GxOpenGameFolder({});

    GxSoundHarness::Begin(GxSoundHarness::FromEnvironment(options.headless, options.unpaced));
    int status = 1;
    GxCore* core = new GxCore(&windowServices);
    GxSetCore(core);
    core->GetFrameTimer().SetUnpaced(options.unpaced);
    core->SetHarness(&harness);
    if (core->Initialize(0)) {
        core->Run();
        core->Finalize();
        GxNoteQuitStep();
        // A frame check that found a stale picture fails the run.
        status = GxGraphics::IsDriverInternalError() || core->GetFrameCheckFailures() != 0 ? 1 : 0;
    } else if (core->IsStartCancelled()) {
        status = 0;
    }
    delete core;
    GxSetCore(nullptr);
    GxNoteQuitStep();
    // The logs are closed by now: a capture that cannot be written is told on stderr.
    if (!GxSoundHarness::End()) {
        fprintf(stderr, "gxplay: the sound capture could not be written\n");
        status = 1;
    }

    GxFileCacheClear();
    GxFileCloseAllPacks();
    GxFileEndConfinement();
    GxSetWindowServices(nullptr);
    GxSetCoreTraceSink(nullptr, nullptr);
    // Last: everything above may still log.
    GxCloseLogs();
    return status;
}

/*
 * Decides whether a developer setting may start a program and remembers which settings' refusals
 * were already logged, so each warns once until cleared.
 */
#include "moa/GxMoaDeveloperConsent.h"

#include <mutex>
#include <set>
#include <string>

#include "core/GxLog.h"
#include "platform/os/GxProcess.h"

namespace {

struct Refusals
{
    std::mutex lock;
    std::set<std::u16string, std::less<>> named;
};

Refusals& Refused()
{
    static Refusals refusals;
    return refusals;
}

}  // namespace

bool GxMayStartDeveloperProgram(std::u16string_view setting)
{
    if (GxDeveloperProgramsAllowed()) return true;
    Refusals& r = Refused();
    {
        std::lock_guard<std::mutex> guard(r.lock);
        // emplace yields false for a name already held, so a repeated refusal returns quietly; the
        // warning is written after the lock is released.
        if (!r.named.emplace(setting).second) return false;
    }
    GxPrintErrorLog(u"Warning/GxMayStartDeveloperProgram Ignored(%s): a game's settings start no program unless "
                    u"GX_DEVELOPER=1 is set where the engine is started\n",
                    setting);
    return false;
}

void GxForgetDeveloperProgramRefusals()
{
    Refusals& r = Refused();
    std::lock_guard<std::mutex> guard(r.lock);
    r.named.clear();
}

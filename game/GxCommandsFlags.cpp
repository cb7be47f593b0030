// The game's replay-flag and gallery-flag commands: the replay labels the player has passed and
// the gallery pictures the player has seen, both kept across plays.
#include "task/GxCoreServices.h"
#include "game/GxCommandNeeds.h"
#include "game/GxGameCommandHandlers.h"
#include "game/GxGameLookup.h"
#include "game/GxSystemConfig.h"
#include "game/GxUserDataPerman.h"

namespace {

GxUserDataPerman* Perman(GxGameCommandCall& call)
{
    GxCoreServices* core = call.core ? call.core : GxGetCore();
    GxUserDataPerman* perman = core ? core->GetUserDataPerman() : nullptr;
    if (!perman) call.Error(u"no data kept across plays");
    return perman;
}

}  // namespace

bool GxCmdRpSet(GxGameCommandCall& call)
{
    if (!call.RequiredArgGiven()) return false;
    GxUserDataPerman* perman = Perman(call);
    if (!perman) return false;
    const std::u16string label = call.ArgString(0);
    const GxCommandNameLookup found = GxLookUpCommandName(GxCommandNameKind::ReplayLabel, label, GxSystemConfigOrDefault(nullptr));
    if (!found.found) {
        call.Error(u"%s", found.message);
        return false;
    }
    const std::u16string refusal = perman->AddPassedReplayLabel(label);
    if (!refusal.empty()) {
        call.Error(u"%s", refusal);
        return false;
    }
    return true;
}

bool GxCmdRpUnset(GxGameCommandCall& call)
{
    if (!call.RequiredArgGiven()) return false;
    GxUserDataPerman* perman = Perman(call);
    if (!perman) return false;
    // No table check: a label the table no longer has can still be taken back.
    perman->RemovePassedReplayLabel(call.ArgString(0));
    return true;
}

bool GxCmdRpUnsetAll(GxGameCommandCall& call)
{
    GxUserDataPerman* perman = Perman(call);
    if (!perman) return false;
    perman->ClearPassedReplayLabels();
    return true;
}

bool GxCmdCgSet(GxGameCommandCall& call)
{
    if (!call.RequiredArgGiven()) return false;
    GxUserDataPerman* perman = Perman(call);
    if (!perman) return false;
    // The table is not consulted: a name may be recorded before the gallery lists it. What the
    // script names is bounded instead, before the kept data follows it.
    const std::u16string refusal = perman->SetShowedCG(call.ArgString(0));
    if (!refusal.empty()) {
        call.Error(u"%s", refusal);
        return false;
    }
    return true;
}

bool GxCmdCgSetGroup(GxGameCommandCall& call)
{
    if (!call.RequiredArgGiven()) return false;
    GxUserDataPerman* perman = Perman(call);
    if (!perman) return false;
    int32_t row = 0;
    int32_t entry = 0;
    std::u16string refusal;
    if (!GxFindCGByFileTitle(call.ArgString(0), &row, &entry) || !perman->SetShowedCGGroup(row, &refusal)) {
        if (refusal.empty()) call.Error(u"定義されていない画像名です");
        else call.Error(u"%s", refusal);
        return false;
    }
    return true;
}

bool GxCmdCgUnsetAll(GxGameCommandCall& call)
{
    GxUserDataPerman* perman = Perman(call);
    if (!perman) return false;
    perman->ClearShowedCG();
    return true;
}

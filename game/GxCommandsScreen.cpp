/*
 * Gives the command handlers shared access to the core's services through the call, each returning
 * null when the call carries no core, while the system config falls back to its default. Tasks and
 * layers are found by name through the task manager, arguments are read with defaults, and a wait
 * on one layer's actions is written into the game state.
 */
#include "game/GxCommandsScreen.h"

#include "task/GxCoreServices.h"
#include "task/GxTaskManage.h"
#include "game/GxSystemConfig.h"
#include "game/GxUserData.h"
#include "layer/GxTaskLayer.h"
#include "moa/GxMoaVariable.h"

GxTaskManage* GxCommandTaskManage(const GxGameCommandCall& call)
{
    return call.core ? call.core->GetTaskManage() : nullptr;
}

const GxSystemConfig& GxCommandSystemConfig(const GxGameCommandCall& call)
{
    return GxSystemConfigOrDefault(call.core ? call.core->GetSystemConfig() : nullptr);
}

GxUserData* GxCommandUserData(const GxGameCommandCall& call) { return call.core ? call.core->GetUserData() : nullptr; }

GxUserDataPerman* GxCommandUserDataPerman(const GxGameCommandCall& call)
{
    return call.core ? call.core->GetUserDataPerman() : nullptr;
}

GxTaskBase* GxCommandFindTask(const GxGameCommandCall& call, const char16_t* taskName)
{
    GxTaskManage* tm = GxCommandTaskManage(call);
    return tm ? tm->FindTaskByName(taskName) : nullptr;
}

GxTaskLayer* GxCommandFindLayer(const GxGameCommandCall& call, const char16_t* taskName)
{
    return dynamic_cast<GxTaskLayer*>(GxCommandFindTask(call, taskName));
}

// Like GxCommandFindLayer, but a missing layer or task manager is also reported through the call's
// error, naming the task; the caller still gets null.
GxTaskLayer* GxCommandRequireLayer(GxGameCommandCall& call, const char16_t* taskName)
{
    GxTaskLayer* layer = GxCommandFindLayer(call, taskName);
    if (!layer) call.Error(u"レイヤーが見つかりません[%s]", std::u16string(taskName));
    return layer;
}

// Absent gives opaque white; a given value keeps only its low 24 bits as RGB with alpha forced to
// 0xFF, so 0x12345678 becomes 0xFF345678.
uint32_t GxCommandColorArg(GxGameCommandCall& call, int32_t i)
{
    if (!call.ArgPresent(i)) return 0xFFFFFFFFu;
    const GxMoaVariable* v = call.Arg(i);
    return 0xFF000000u | (static_cast<uint32_t>(v->GetInt64()) & 0x00FFFFFFu);
}

int32_t GxCommandIntArg(GxGameCommandCall& call, int32_t i, int32_t defaultValue)
{
    return call.ArgPresent(i) ? call.ArgInt(i) : defaultValue;
}

bool GxCommandFlagArg(GxGameCommandCall& call, int32_t i)
{
    return call.ArgPresent(i) && call.Arg(i)->GetInt64() != 0;
}

// Absent gives 15; a given mask is ORed with 1 so the word is never 0, e.g. 0 gives 1 and 6 gives
// 7.
int32_t GxCommandWaitMaskArg(GxGameCommandCall& call, int32_t i)
{
    return call.ArgPresent(i) ? (call.ArgInt(i) | 1) : 15;
}

// Without game state nothing is recorded and no error is raised; the hide flag is only ever set
// here, never cleared.
void GxCommandWaitForLayer(const GxGameCommandCall& call, const std::u16string& layerName, int32_t mask,
                           bool hideWindow)
{
    GxUserData* data = GxCommandUserData(call);
    if (!data) return;
    if (hideWindow) data->m_HideWindowByCommandFlag = true;
    data->m_Hold_EndOfLayerActionSeparate = mask;
    data->m_Hold_EndOfLayerActionSeparate_LayerName = layerName;
}

/*
 * Finds the main play screen by its task name through the core's task manager.
 */
#include "game/GxMainScreen.h"

#include "task/GxCoreServices.h"
#include "task/GxTaskManage.h"

GxMainScreen* GxFindMainScreen(GxCoreServices* core)
{
    GxTaskManage* tm = core ? core->GetTaskManage() : nullptr;
    return tm ? dynamic_cast<GxMainScreen*>(tm->FindTaskByName(kGxMainScreenName)) : nullptr;
}

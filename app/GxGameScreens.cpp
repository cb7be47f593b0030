/*
 * Keeps the program's game screens as one fixed table of name and constructor pairs and hands it
 * out with its length; the table sits in an anonymous namespace, so GxGetGameScreenList is the
 * only way to reach it.
 */
#include "app/GxGameScreens.h"

#include "game/GxMainScreen.h"
#include "seq/SeqBGMMode.h"
#include "seq/SeqBmapSelect.h"
#include "seq/SeqBoot.h"
#include "seq/SeqCGMode.h"
#include "seq/SeqCGModeView.h"
#include "seq/SeqConfig.h"
#include "seq/SeqLoad.h"
#include "seq/SeqOpening.h"
#include "seq/SeqQuickLoad.h"
#include "seq/SeqRPMode.h"
#include "seq/SeqRukoLog.h"
#include "seq/SeqRukoMain.h"
#include "seq/SeqSave.h"
#include "seq/SeqSystem.h"
#include "seq/SeqTitle.h"

namespace {

// "SeqRukoMain" is built by a free function, where every other entry names its class's static
// Create.
const GxGameScreen kScreens[] = {
    // One screen per line, in creation order.
    {u"SeqSystem", &SeqSystem::Create},
    {u"SeqBoot", &SeqBoot::Create},
    {u"SeqTitle", &SeqTitle::Create},
    {u"SeqOpening", &SeqOpening::Create},
    {u"SeqRukoMain", SeqRukoMainCreate},
    {u"SeqRukoLog", &SeqRukoLog::Create},
    {u"SeqConfig", &SeqConfig::Create},
    {u"SeqSave", &SeqSave::Create},
    {u"SeqLoad", &SeqLoad::Create},
    {u"SeqQuickLoad", &SeqQuickLoad::Create},
    {u"SeqCGMode", &SeqCGMode::Create},
    {u"SeqCGModeView", &SeqCGModeView::Create},
    {u"SeqRPMode", &SeqRPMode::Create},
    {u"SeqBGMMode", &SeqBGMMode::Create},
    {u"SeqBmapSelect", &SeqBmapSelect::Create},
};

}  // namespace

const GxGameScreen* GxGetGameScreenList(size_t* count)
{
    // The count comes from the array's own size, so a line added to the table is counted with no
    // other change; a null count is skipped.
    if (count) *count = sizeof(kScreens) / sizeof(kScreens[0]);
    return kScreens;
}

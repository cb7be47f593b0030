// The game's text block and wait commands.
#include <string>
#include <vector>

#include "core/GxWork.h"
#include "task/GxCoreServices.h"
#include "game/GxCommandsSystem.h"
#include "game/GxGameCommandHandlers.h"
#include "game/GxGameFunctions.h"
#include "game/GxGameLookup.h"
#include "game/GxGameStatement.h"
#include "game/GxMainScreen.h"
#include "game/GxSystemConfig.h"
#include "game/GxUserData.h"
#include "game/GxUserDataPerman.h"
#include "moa/GxMoa.h"
#include "moa/GxMoaToken.h"
#include "moa/GxMoaVariable.h"
#include "moa/GxMoaVariableTable.h"

namespace {

constexpr int32_t kAllWaitKinds = 15;

GxUserData* UserData(GxGameCommandCall& call) { return call.core ? call.core->GetUserData() : nullptr; }

// Absent: every kind; given: bit 0 always on.
int32_t WaitKinds(GxGameCommandCall& call, int32_t i)
{
    if (!call.ArgPresent(i)) return kAllWaitKinds;
    return static_cast<int32_t>(call.Arg(i)->GetInt64()) | 1;
}

// A given, non-zero hide argument hides the message window; nothing clears it here.
void ApplyHide(GxGameCommandCall& call, GxUserData& data, int32_t i)
{
    if (call.ArgPresent(i) && static_cast<int32_t>(call.Arg(i)->GetInt64()) != 0) data.m_HideWindowByCommandFlag = true;
}

// The block's lines from the statement after "text" up to "endtext" or the end of the script.
// The block rests past the end of the "endtext" line, as a statement rests on its own line once
// it ran: a save made while the page waits stands on the block the player sees, so a change
// below "endtext" keeps it, and the next step walks on from there. A block without its end word
// leaves the position past the script's end. On a token that cannot stand in a block, false
// (reported) with the position left on the "text" statement: the error names its line.
bool ReadBlock(GxGameCommandCall& call, std::vector<std::u16string>& lines)
{
    GxMoaExecStackElement* top = GxMoaGetExecStackTop(call.execStack);
    GxMoaScriptEntity* entity = top ? top->m_Pos.m_pScriptEntity : nullptr;
    const GxMoaScript* script = entity ? entity->GetScript() : nullptr;
    if (!script) return true;  // nothing to read: an empty block
    GxMoaScriptPos& p = top->m_Pos;
    GxMoaRunPos at(p.m_Line, p.m_Pos);
    std::vector<GxStandPart> block;
    bool ended = false;
    if (const GxMoaToken* bad = GxReadScriptBlock(*script, at, u"endtext", block, &ended)) {
        call.Error(u"ENDTEXTに到達する前に処理できないトークンがあります[%s]", bad->GetDebugText());
        return false;
    }
    if (ended) {
        // The read left the start of the line after "endtext".
        p.m_Line = at.m_Line - 1;
        p.m_Pos = script->GetTokenCount(p.m_Line);
    } else {
        p.m_Line = at.m_Line;
        p.m_Pos = at.m_Pos;
    }
    for (GxStandPart& line : block) lines.push_back(std::move(line.name));
    return true;
}

}  // namespace

bool GxCmdText(GxGameCommandCall& call)
{
    const std::u16string name = call.ArgString(0);
    if (call.ArgPresent(1)) {
        std::u16string voice = call.ArgString(1);
        const int32_t charID = GxFindVoiceFile(voice);
        if (charID > 0) {
            GxPlayVoice(0, voice, charID);
        } else {
            const GxSystemConfig* sc = call.core ? call.core->GetSystemConfig() : nullptr;
            if (sc && sc->m_ErrorStopNotFound_VO) {
                call.Error(u"ボイスファイルが見つかりません[%s]", voice);
                return false;
            }
        }
    }

    // The statement's own line is the read key, taken before the block moves the position.
    const GxMessageKey key = GxCurrentMessageKey(call);
    std::vector<std::u16string> lines;
    if (!ReadBlock(call, lines)) return false;
    std::u16string message;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) message += u"%r";
        message += lines[i];
    }

    GxUserDataPerman* perman = call.core ? call.core->GetUserDataPerman() : nullptr;
    const bool read = perman && perman->GetReadedMessageFlag(key.script, key.bit);
    if (GxMainScreen* screen = GxFindMainScreen(call.core)) {
        screen->SetName(name, 3);
        if (!screen->SetMessage(message, read, true, true))
            GxWarnMessageOverflow(call.worker, key.script, key.bit - 1, message);
    }
    if (perman) perman->SetReadedMessageFlag(key.script, key.bit);
    if (GxUserData* data = UserData(call)) data->AppendMessageLog(name, message, true, true);
    return true;
}

bool GxCmdWaClick(GxGameCommandCall& call)
{
    GxUserData* data = UserData(call);
    if (!data) return true;
    const int32_t kinds = WaitKinds(call, 1);
    ApplyHide(call, *data, 0);
    data->m_Hold_WaitClick = kinds | 2;
    return true;
}

bool GxCmdWaTime(GxGameCommandCall& call)
{
    GxUserData* data = UserData(call);
    if (!data) return true;
    const int32_t kinds = WaitKinds(call, 2);
    ApplyHide(call, *data, 1);
    data->m_Hold_WaitTime = kinds;
    // Without a time the wait ends at the next frame.
    data->m_Hold_WaitTime_TimeLeft = call.ArgPresent(0) ? static_cast<int32_t>(call.Arg(0)->GetInt64()) : 0;
    return true;
}

bool GxCmdWaLayer(GxGameCommandCall& call)
{
    GxUserData* data = UserData(call);
    if (!data) return true;
    const int32_t kinds = WaitKinds(call, 1);
    ApplyHide(call, *data, 0);
    data->m_Hold_EndOfLayerActionAll = kinds;
    return true;
}

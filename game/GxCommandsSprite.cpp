// The game's character sprite commands: each character's stand picture is a layer registered
// under the character's name in the main play screen's stand folder.
#include <string>
#include <vector>

#include "task/GxTaskControl.h"
#include "task/GxTaskFolder.h"
#include "core/GxString.h"
#include "core/GxWork.h"
#include "game/DBRukoChar.h"
#include "game/GxCommandsScreen.h"
#include "game/GxGameCommandHandlers.h"
#include "game/GxGameLookup.h"
#include "game/GxMainScreen.h"
#include "game/GxSystemConfig.h"
#include "graphics/GxRenderState.h"
#include "layer/GxNcFactory.h"
#include "layer/GxTaskLayer.h"
#include "moa/GxMoa.h"
#include "moa/GxMoaToken.h"
#include "moa/GxMoaVariable.h"
#include "moa/GxMoaVariableTable.h"

namespace {

// Which text a missing layer reports: the commands that only restyle a layer name the
// character; those that load or move it also suspect the command itself.
enum class MissingLayerText
{
    Character,
    CommandOrCharacter,
};

GxTaskFolder* StandFolder(const GxGameCommandCall& call)
{
    return dynamic_cast<GxTaskFolder*>(GxCommandFindTask(call, kGxMainScreenStand));
}

// The stand layer named by argument 0, or an error report and null.
GxTaskLayer* FindStandLayer(GxGameCommandCall& call, MissingLayerText text, std::u16string* nameOut = nullptr)
{
    if (!call.RequiredArgGiven()) return nullptr;
    const std::u16string name = call.ArgString(0);
    GxTaskFolder* stand = StandFolder(call);
    auto* layer = stand ? dynamic_cast<GxTaskLayer*>(stand->FindTaskLocalByString(name, 0)) : nullptr;
    if (!layer) {
        if (text == MissingLayerText::Character)
            call.Error(u"レイヤーが見つかりません。キャラ名[%s]は未定義です", name);
        else
            call.Error(u"レイヤーが見つかりません。命令が間違っているかキャラ名[%s]は未定義です", name);
        return nullptr;
    }
    if (nameOut) *nameOut = name;
    return layer;
}

// The character table's row of the name, or an error report and null.
const DBRukoCharData* FindCharRow(GxGameCommandCall& call, const std::u16string& name)
{
    const int32_t id = GxFindCharID(name);
    if (id < 0) {
        call.Error(u"キャラ名[%s]は未定義です", name);
        return nullptr;
    }
    return GxGetDBRukoChar().GetRow(id);
}

// The character's picture path resolved through the picture extensions, or an error report
// naming the path tried. A statement cut by its work while it looks stops trying, its error
// the one line said.
bool ResolveStandPicture(GxGameCommandCall& call, const DBRukoCharData& row, const std::u16string& part,
                         std::u16string& file)
{
    const bool found = GxFindStandPicture(row, part, file);
    if (GxIsWorkAbandoned()) return false;
    if (found) return true;
    call.Error(u"画像ファイルが見つかりません[%s]", file);
    return false;
}

struct ContentSize
{
    float width = 0.0f;
    float height = 0.0f;
};

ContentSize CurrentContentSize(GxTaskLayer& layer)
{
    const GxLayerContent* c = layer.GetCurrentContent();
    return c ? ContentSize{static_cast<float>(c->m_Width), static_cast<float>(c->m_Height)} : ContentSize{};
}

// Puts the layer at (x, y) keeping its z: at once, or by a move over the move time when one is
// given; then the order and the cross-fade mode.
void PlaceLayer(GxGameCommandCall& call, GxTaskLayer& layer, float x, float y, int32_t moveArg, int32_t orderArg,
                int32_t modeArg)
{
    const GxVector3 target(x, y, layer.GetPos().z, 0.0f);
    const int32_t moveTime = GxCommandIntArg(call, moveArg, 0);
    if (moveTime != 0) {
        layer.m_ActionPause = false;
        layer.AddActionMoveTo(target, moveTime, ACTIONINTER_LINEAR);
    } else {
        layer.SetPos(target);
    }
    if (call.ArgPresent(orderArg)) layer.SetOrderZ(static_cast<float>(call.ArgFloat(orderArg)));
    layer.SetLocalTransitMode(GxCommandIntArg(call, modeArg, LOCALTRANSIT_SINE));
}

int32_t StandTime(GxGameCommandCall& call, int32_t i)
{
    return GxCommandIntArg(call, i, GxCommandSystemConfig(call).m_StandTransitionTime);
}

// The script the calling statement runs in, with its run position.
struct BlockCursor
{
    const GxMoaScript* script = nullptr;
    GxMoaScriptPos* pos = nullptr;
};

BlockCursor CallingScript(GxGameCommandCall& call)
{
    BlockCursor c;
    GxMoaExecStackElement* top = GxMoaGetExecStackTop(call.execStack);
    if (!top) return c;
    const GxMoaScriptEntity* entity = top->m_Pos.m_pScriptEntity ? top->m_Pos.m_pScriptEntity : call.entity;
    c.script = entity ? entity->GetScript() : nullptr;
    c.pos = &top->m_Pos;
    return c;
}

// A stand block's part names read from the script, past the statement, up to "endstand" or the
// end of the script, and where the script goes on after it. The run position moves there only
// once the stand is made, so that an error names the stand's own line.
struct StandBlock
{
    std::vector<std::u16string> parts;
    GxMoaScriptPos* pos = nullptr;
    GxMoaRunPos end;

    void GoPast() const
    {
        if (!pos) return;
        pos->m_Line = end.m_Line;
        pos->m_Pos = end.m_Pos;
    }
};

// False after an error report for a token a block cannot hold.
bool ReadStandBlock(GxGameCommandCall& call, StandBlock& block)
{
    const BlockCursor cursor = CallingScript(call);
    if (!cursor.script) return true;
    GxMoaRunPos p(cursor.pos->m_Line, cursor.pos->m_Pos);
    std::vector<GxStandPart> read;
    if (const GxMoaToken* bad = GxReadStandBlock(*cursor.script, p, read)) {
        call.Error(u"ENDSTANDに到達する前に処理できないトークンがあります[%s]", bad->GetDebugText());
        return false;
    }
    for (GxStandPart& part : read) block.parts.push_back(std::move(part.name));
    block.pos = cursor.pos;
    block.end = p;
    return true;
}

enum class Composed
{
    Shown,      // loaded (or failed as a load fails): the command goes on
    Later,      // the statement runs again in the next frame: the command returns true
    Abandoned,  // the statement was cut: the command returns false
};

// The pictures blended onto the layer: composed ahead over frames with the pictures of the
// statement's other commands (one frame's share for them all), the statement running again
// meanwhile with nothing changed, and shown once every one is.
Composed Compose(GxGameCommandCall& call, GxTaskLayer& layer, const std::vector<std::u16string>& files, int32_t time)
{
    GxPicturesAsk ask;
    ask.blends.push_back({&layer, files});
    const GxCommandPictures pictures = call.PicturesReady(ask);
    if (pictures != GxCommandPictures::Ready) return pictures == GxCommandPictures::Later ? Composed::Later : Composed::Abandoned;
    layer.ComposeMultiTextureFile(files, time);
    return GxIsWorkAbandoned() ? Composed::Abandoned : Composed::Shown;
}

}  // namespace

bool GxCmdSpColor(GxGameCommandCall& call)
{
    GxTaskLayer* layer = FindStandLayer(call, MissingLayerText::Character);
    if (!layer) return false;
    layer->SetColor0ARGB(GxCommandColorArg(call, 1));
    return true;
}

bool GxCmdSpAlpha(GxGameCommandCall& call)
{
    GxTaskLayer* layer = FindStandLayer(call, MissingLayerText::Character);
    if (!layer) return false;
    layer->SetAlpha(GxCommandIntArg(call, 1, 255));
    return true;
}

bool GxCmdSpBlend(GxGameCommandCall& call)
{
    GxTaskLayer* layer = FindStandLayer(call, MissingLayerText::Character);
    if (!layer) return false;
    layer->SetBlendMode(GxCommandIntArg(call, 1, BLENDMODE_ALPHA));
    return true;
}

bool GxCmdSpLcg(GxGameCommandCall& call)
{
    std::u16string name;
    GxTaskLayer* layer = FindStandLayer(call, MissingLayerText::CommandOrCharacter, &name);
    if (!layer) return false;
    const int32_t time = StandTime(call, 5);
    const DBRukoCharData* row = FindCharRow(call, name);
    if (!row) return false;
    ContentSize size = CurrentContentSize(*layer);
    const GxVector3 pos = layer->GetPos();
    if (call.ArgPresent(1)) {
        std::u16string file;
        if (!ResolveStandPicture(call, *row, call.ArgString(1), file)) return false;
        // The load itself cross-fades from the old picture over the time; a transit after it
        // would fade the new picture out again. The picture is composed ahead, as a stand's
        // parts are, the statement running again until it is shown.
        if (const Composed c = Compose(call, *layer, {file}, time); c != Composed::Shown) return c == Composed::Later;
        size = CurrentContentSize(*layer);
    } else {
        layer->StartLocalTransit(time);
    }
    const float x = GxCommandAlignX(call.Arg(2), pos.x, size.width);
    const float y = GxCommandAlignY(call.Arg(3), size.height);
    PlaceLayer(call, *layer, x, y, 6, 4, 7);
    return true;
}

bool GxCmdSpLnc(GxGameCommandCall& call)
{
    std::u16string name;
    GxTaskLayer* layer = FindStandLayer(call, MissingLayerText::CommandOrCharacter, &name);
    if (!layer) return false;
    const int32_t time = StandTime(call, 6);
    const DBRukoCharData* row = FindCharRow(call, name);
    if (!row) return false;
    if (call.ArgPresent(2)) {
        const GxSystemConfig& sc = GxCommandSystemConfig(call);
        std::u16string project = sc.m_AssetFolder[kGxFolderGnc] + row->NCProjFileName;
        if (!GxFindMotionFile(project)) {
            call.Error(u"NCProjファイルが見つかりません[%s]", project);
            return false;
        }
        // A project or a shown motion the budget of held motions refused was said once in the
        // log: the stand shows nothing and the story goes on.
        if (!layer->LoadMotion(project, sc.m_AssetFolder[kGxFolderGncGis], call.ArgString(1), call.ArgString(2), 0,
                               time) &&
            !layer->IsMotionRefusedByBudget()) {
            call.Error(u"モーショングループが存在しないか読み込みミスです");
            return false;
        }
    } else {
        layer->StartLocalTransit(time);
    }
    GxVector3 pos = layer->GetPos();
    if (call.ArgPresent(3)) pos.x = static_cast<float>(call.ArgFloat(3));
    if (call.ArgPresent(4)) pos.y = static_cast<float>(call.ArgFloat(4));
    PlaceLayer(call, *layer, pos.x, pos.y, 7, 5, 8);
    return true;
}

bool GxCmdSpWa(GxGameCommandCall& call)
{
    GxTaskLayer* layer = FindStandLayer(call, MissingLayerText::CommandOrCharacter);
    if (!layer) return false;
    const int32_t kinds = GxCommandIntArg(call, 2, 15);
    // The screen's hold check finds a name without "$" as a local name in the stand folder.
    const std::u16string& taskName = layer->GetTaskName();
    GxCommandWaitForLayer(call, taskName.empty() ? layer->GetTaskLocalName() : taskName, kinds,
                          GxCommandFlagArg(call, 1));
    return true;
}

bool GxCmdSpShake(GxGameCommandCall& call)
{
    GxTaskLayer* layer = FindStandLayer(call, MissingLayerText::CommandOrCharacter);
    if (!layer) return false;
    const int32_t time = GxCommandIntArg(call, 1, kGxDefaultShakeTime);
    const GxVector3 amplitude(static_cast<float>(call.ArgInt(2)), static_cast<float>(call.ArgInt(3)), 0.0f, 0.0f);
    layer->StartShake(amplitude, time);
    return true;
}

bool GxCmdSpShakeEnd(GxGameCommandCall& call)
{
    GxTaskLayer* layer = FindStandLayer(call, MissingLayerText::CommandOrCharacter);
    if (!layer) return false;
    layer->StopShake();
    return true;
}

bool GxCmdSpClearAll(GxGameCommandCall& call)
{
    const int32_t time = StandTime(call, 0);
    // The walk takes later siblings too: start at the folder's first layer, not the folder.
    if (GxTaskFolder* stand = StandFolder(call))
        GxTaskControl::ClearLayersWithTransit(stand->GetFirstChild(), time, 0);
    return true;
}

bool GxCmdStand(GxGameCommandCall& call)
{
    std::u16string name;
    GxTaskLayer* layer = FindStandLayer(call, MissingLayerText::Character, &name);
    if (!layer) return false;
    const int32_t time = StandTime(call, 4);
    const DBRukoCharData* row = FindCharRow(call, name);
    if (!row) return false;
    ContentSize size = CurrentContentSize(*layer);
    const GxVector3 pos = layer->GetPos();

    StandBlock block;
    if (!ReadStandBlock(call, block)) return false;
    if (block.parts.empty()) {
        layer->StartLocalTransit(time);
        block.GoPast();
        return true;
    }
    if (block.parts.size() > kGxBoundStandParts) {
        call.Error(u"パーツが多すぎるため表示できません[%d/上限%d]", static_cast<int32_t>(block.parts.size()),
                   static_cast<int32_t>(kGxBoundStandParts));
        return false;
    }
    std::vector<std::u16string> files(block.parts.size());
    for (size_t i = 0; i < block.parts.size(); ++i) {
        if (!ResolveStandPicture(call, *row, block.parts[i], files[i])) return false;
    }
    // The parts are composed ahead over frames: the statement runs again in the next frame and
    // goes on where this one stopped, the story waiting on its line.
    if (const Composed c = Compose(call, *layer, files, time); c != Composed::Shown) return c == Composed::Later;
    size = CurrentContentSize(*layer);
    const float x = GxCommandAlignX(call.Arg(1), pos.x, size.width);
    const float y = GxCommandAlignY(call.Arg(2), size.height);
    PlaceLayer(call, *layer, x, y, 5, 3, 6);
    block.GoPast();
    return true;
}

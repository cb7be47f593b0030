// The game's background and event-picture commands. Both pictures go to the main play
// screen's background layer; an event picture may bring a companion picture ("_w") for the
// layer above it.
#include <string>
#include <utility>
#include <vector>

#include "task/GxTaskControl.h"
#include "core/GxLog.h"
#include "core/GxString.h"
#include "core/GxWork.h"
#include "game/DBCGMode.h"
#include "game/GxCommandNeeds.h"
#include "game/GxCommandsScreen.h"
#include "game/GxGameCommandHandlers.h"
#include "game/GxGameLookup.h"
#include "game/GxMainScreen.h"
#include "game/GxSystemConfig.h"
#include "game/GxUserDataPerman.h"
#include "graphics/GxPicturesAhead.h"
#include "layer/GxTaskLayer.h"
#include "moa/GxMoaVariable.h"

namespace {

// What differs between a background and an event picture.
struct PictureKind
{
    GxAssetFolderIndex folder;
    GxCommandNameKind name;
    bool event;
};

constexpr PictureKind kBackground{kGxFolderCgBg, GxCommandNameKind::Background, false};
constexpr PictureKind kEvent{kGxFolderCgEv, GxCommandNameKind::EventPicture, true};

// An event picture counts as seen in the gallery when its file title names a gallery cell.
void MarkGalleryPictureSeen(GxGameCommandCall& call, const std::u16string& file)
{
    int32_t row = 0;
    int32_t entry = 0;
    if (!GxFindCGByFileTitle(file, &row, &entry)) return;
    GxUserDataPerman* perman = GxCommandUserDataPerman(call);
    if (!perman) return;
    // The picture is shown all the same: only the gallery does not learn of it.
    const std::u16string refusal = perman->SetShowedCG(GxGetDBCGMode().GetRow(row)->FileName[entry]);
    if (!refusal.empty()) GxPrintErrorLog(u"Error/GxUserDataPerman SetShowedCG: %s\n", refusal);
}

// The companion of an event picture: argument 7, or the picture's title with "_w", in the
// event folder; empty when no such picture exists.
std::u16string CompanionFile(GxGameCommandCall& call, const std::u16string& folder)
{
    std::u16string file = folder;
    if (call.ArgPresent(7)) file += GxGetFileTitle(call.ArgString(7));
    else file += GxGetFileTitle(call.ArgString(0)) + u"_w";
    return GxFindImageFile(file) ? file : std::u16string();
}

// The companion loaded at once when it exists (the layer was emptied before the picture).
void ShowCompanion(GxGameCommandCall& call, GxTaskLayer& companion, const std::u16string& folder)
{
    const std::u16string file = CompanionFile(call, folder);
    if (!file.empty()) companion.LoadImage(file, 0);
}

// The pictures the command is to show, as it will look them up: the picture, its transition
// mask and an event picture's companion, those that exist, and what the layers it replaces
// hold (the background, the companion and the stands it clears let go before the new pictures
// are made). They are decoded ahead, over frames when they are large, before the command
// changes anything.
GxPicturesAsk PicturesToShow(GxGameCommandCall& call, const PictureKind& kind, const GxSystemConfig& sc,
                             const GxTaskLayer& bg, const GxTaskLayer& companion)
{
    GxPicturesAsk ask;
    ask.leavingBytes = bg.HeldTextureBytes() + companion.HeldTextureBytes();
    GxTaskBase* stand = GxCommandFindTask(call, kGxMainScreenStand);
    if (stand && !GxCommandFlagArg(call, 6)) {
        GxTaskControl::Walk<GxTaskLayer>(stand->GetFirstChild(), GxTaskKind::Layer, [&ask](GxTaskLayer* layer) {
            ask.leavingBytes += layer->HeldTextureBytes();
            return false;
        });
    }
    const GxCommandNameLookup found = GxLookUpCommandName(kind.name, call.ArgString(0), sc);
    if (found.found) ask.pictures.push_back({found.file, GxPictureUse::Texture});
    if (call.ArgPresent(2)) {
        const GxCommandNameLookup mask = GxLookUpCommandName(GxCommandNameKind::Transition, call.ArgString(2), sc);
        if (mask.found) ask.pictures.push_back({mask.file, GxPictureUse::Surface});
    }
    if (kind.event) {
        std::u16string companionFile = CompanionFile(call, sc.m_AssetFolder[kind.folder]);
        if (!companionFile.empty()) ask.pictures.push_back({std::move(companionFile), GxPictureUse::Texture});
    }
    return ask;
}

bool ShowPicture(GxGameCommandCall& call, const PictureKind& kind)
{
    GxMainScreen* screen = GxFindMainScreen(call.core);
    if (!screen) {
        call.Error(u"メイン画面が見つかりません[%s]", std::u16string(kGxMainScreenName));
        return false;
    }
    GxTaskLayer* companion = GxCommandRequireLayer(call, kGxMainScreenBGWLayer);
    GxTaskLayer* bg = companion ? GxCommandRequireLayer(call, kGxMainScreenBGLayer) : nullptr;
    if (!bg) return false;
    const GxSystemConfig& sc = GxCommandSystemConfig(call);
    // Nothing changes until the pictures are decoded: the statement runs again meanwhile.
    if (call.ArgPresent(0)) {
        const GxCommandPictures pictures = call.PicturesReady(PicturesToShow(call, kind, sc, *bg, *companion));
        if (pictures != GxCommandPictures::Ready) return pictures == GxCommandPictures::Later;
    }
    if (!kind.event) companion->Clear();
    bg->FinishAction();

    if (!call.RequiredArgGiven()) return false;
    const std::u16string& folder = sc.m_AssetFolder[kind.folder];
    const GxCommandNameLookup found = GxLookUpCommandName(kind.name, call.ArgString(0), sc);
    // With the switch off a missing picture goes to the layer, which shows its error picture.
    if (!found.found && found.stops) {
        call.Error(u"%s", found.message);
        return false;
    }
    const std::u16string& picture = found.file;
    // The transition picture is checked before anything changes: a command refused for it has
    // neither marked the gallery nor touched the companion layer.
    std::u16string mask;
    if (call.ArgPresent(2)) {
        const GxCommandNameLookup m = GxLookUpCommandName(GxCommandNameKind::Transition, call.ArgString(2), sc);
        if (!m.found) {
            if (kind.event) call.Error(u"%s[%s]", m.message, m.file);
            else call.Error(u"%s", m.message);
            return false;
        }
        mask = m.file;
    }
    if (kind.event) {
        MarkGalleryPictureSeen(call, picture);
        // The old companion leaves before the picture asks the texture budget; the new one is
        // loaded after it.
        companion->Clear();
    }

    // An empty text is a given time of 0; only a missing argument takes the default.
    const GxMoaVariable* timeArg = call.Arg(1);
    const int32_t time = timeArg && !timeArg->IsNull() ? timeArg->GetInt() : sc.m_BgTransitionTime;

    if (time > 0) screen->CaptureScreen();
    GxVector3 pos = bg->GetPos();
    pos.x = static_cast<float>(call.ArgFloat(3));
    pos.y = static_cast<float>(call.ArgFloat(4));
    bg->SetPos(pos);
    const uint32_t color = GxCommandColorArg(call, 5);
    const bool clearStands = !GxCommandFlagArg(call, 6);

    if (time > 0) {
        screen->StartBGTransit(picture, mask, time, clearStands);
    } else {
        if (clearStands) {
            // The walk takes later siblings too: start at the folder's first layer.
            if (GxTaskBase* stand = GxCommandFindTask(call, kGxMainScreenStand))
                GxTaskControl::ClearLayers(stand->GetFirstChild(), 0);
        }
        bg->LoadImage(picture, 0);
    }
    // After the picture, so that the budget holds the picture first when it cannot hold both.
    if (kind.event) ShowCompanion(call, *companion, folder);
    bg->SetColor0ARGB(color);
    return true;
}

}  // namespace

bool GxCmdBg(GxGameCommandCall& call) { return ShowPicture(call, kBackground); }

bool GxCmdEv(GxGameCommandCall& call) { return ShowPicture(call, kEvent); }

bool GxCmdBgColor(GxGameCommandCall& call)
{
    GxTaskLayer* bg = GxCommandRequireLayer(call, kGxMainScreenBGLayer);
    if (!bg) return false;
    bg->SetColor0ARGB(GxCommandColorArg(call, 0));
    return true;
}

bool GxCmdBgActMove(GxGameCommandCall& call)
{
    GxTaskLayer* bg = GxCommandRequireLayer(call, kGxMainScreenBGLayer);
    if (!bg) return false;
    GxVector3 target = bg->GetPos();
    target.x = static_cast<float>(call.ArgFloat(0));
    target.y = static_cast<float>(call.ArgFloat(1));
    bg->m_ActionPause = false;
    // Queued behind earlier actions, which keep running.
    bg->AddActionMoveTo(target, GxCommandIntArg(call, 2, 0), ACTIONINTER_LINEAR);
    return true;
}

bool GxCmdBgWa(GxGameCommandCall& call)
{
    const int32_t mask = GxCommandWaitMaskArg(call, 1);
    GxCommandWaitForLayer(call, kGxMainScreenBGLayer, mask, GxCommandFlagArg(call, 0));
    return true;
}

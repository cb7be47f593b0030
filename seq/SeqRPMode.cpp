/*
 * Replay mode room built on the plate room base, with plates named btn_rpselect. Entering loads
 * the background and thumbnail set. It then builds one flag per DBRPMode row, marking a row
 * unlocked when its label is among the permanent passed replay labels. It shows the selected page,
 * resets the user data for a new game in replay mode and plays the room's music. The overlay draws
 * the unlocked share and each shown plate's thumbnail. A plate click starts the story at that
 * row's label on the main screen. The back button leaves replay mode for the title.
 */
#include "seq/SeqRPMode.h"

#include "task/GxCoreServices.h"
#include "task/GxTaskManage.h"
#include "core/GxFormat.h"
#include "core/GxLog.h"
#include "game/DBRPMode.h"
#include "game/GxGameFunctions.h"
#include "game/GxMainScreen.h"
#include "game/GxSystemConfig.h"
#include "game/GxUserData.h"
#include "game/GxUserDataPerman.h"
#include "layer/GxNcImageSet.h"
#include "moa/GxMoaScriptHost.h"
#include "moa/GxMoaWorker.h"
#include "ui/GxTaskUIBase.h"

namespace {

constexpr const char16_t* kThumbnailSetName = u"th_rpmode.gis";

}  // namespace

SeqRPMode::SeqRPMode(GxTaskBase* parent) : SeqPlateRoom(u"SeqRPMode", parent, u"btn_rpselect", kPlateCount, 13000.0f)
{
}

SeqRPMode::~SeqRPMode() = default;

GxTaskBase* SeqRPMode::Create(GxTaskBase* parent) { return new SeqRPMode(parent); }

bool SeqRPMode::IsUnlocked(int32_t row) const
{
    // Rows outside the table count as locked.
    return row >= 0 && row < static_cast<int32_t>(m_Entries.size()) &&
           (m_Entries[static_cast<size_t>(row)] & kUnlocked) != 0;
}

std::u16string SeqRPMode::GetPercentText() const
{
    // No labelled rows gives an empty text instead of a percentage.
    if (m_EntryCount <= 0) return std::u16string();
    return SeqPercentText(m_UnlockedCount, m_EntryCount);
}

void SeqRPMode::OnSequenceEnter()
{
    LoadImages(u"bg_rpmode.png", kThumbnailSetName);

    BuildEntries();
    // The room opens on the page the base reports as selected.
    m_CurrentPage = GetSelectedPage();
    ShowPage(m_CurrentPage);
    if (GxUserData* data = SeqUserData()) {
        // The room's music plays on through the reset; StartMusic decides about it.
        data->ResetForNewGame(false);
        data->m_ReplayMode = true;
    }
    StartMusic();
}

void SeqRPMode::StartMusic()
{
    const GxSystemConfig& sc = SeqSystemConfig();
    SeqPlayScreenMusic(sc.m_BgmNameRpMode, sc.m_BgmLoopRpMode);
}

void SeqRPMode::BuildEntries()
{
    // The page count is the largest Group of any row, including rows without a label.
    m_PageCount = 0;
    m_EntryCount = 0;
    m_UnlockedCount = 0;
    DBRPMode& table = GxGetDBRPMode();
    const int32_t rows = table.GetRowCapacity();
    m_Entries.assign(static_cast<size_t>(rows), 0);
    GxCoreServices* core = GxGetCore();
    const GxUserDataPerman* perman = core ? core->GetUserDataPerman() : nullptr;
    for (int32_t id = 0; id < rows; ++id) {
        const DBRPModeData& row = *table.GetRow(id);
        if (row.Group > m_PageCount) m_PageCount = row.Group;
        // Rows with an empty label are not entries. They are never counted or unlocked, though
        // their Group still counts toward the page count.
        if (row.Label.empty()) continue;
        ++m_EntryCount;
        // A missing thumbnail is only logged. The entry still counts and can still be unlocked.
        if (!m_ThumbnailSet || !m_ThumbnailSet->FindOriginImage(row.Thumbnail))
            GxPrintErrorLog(u"リプレイモードサムネイル %s (ID=%d)が見つかりません\n", row.Thumbnail, id);
        if (perman && perman->m_PassedReplayLabels.find(row.Label) != perman->m_PassedReplayLabels.end()) {
            m_Entries[static_cast<size_t>(id)] |= kUnlocked;
            ++m_UnlockedCount;
        }
    }
}

void SeqRPMode::ShowPage(int32_t page)
{
    m_PageRows.clear();
    DBRPMode& table = GxGetDBRPMode();
    for (int32_t id = 0; id < table.GetRowCapacity(); ++id) {
        // Rows are collected in id order, labelled or not. Locked rows are passed to FillPlates
        // along with the unlock test.
        if (table.GetRow(id)->Group == page) m_PageRows.push_back(id);
    }
    FillPlates(m_PageRows, [this](int32_t row) { return IsUnlocked(row); });
}

void SeqRPMode::DrawOverlay()
{
    DrawShare(GetPercentText());
    DBRPMode& table = GxGetDBRPMode();
    ForEachShownPlate([&](GxTaskUIBase* plate, int32_t row) {
        // Plates whose row lies outside the table are not drawn.
        if (row < 0 || row >= table.GetRowCapacity()) return;
        DrawPlate(plate, table.GetRow(row)->Thumbnail, u"tip_rpplate.png", IsUnlocked(row));
    });
}

int SeqRPMode::OnUIEventLeftDown(GxTaskUIBase* sender, GxUIEventParam* param)
{
    if (GxSeqTransitBase::OnUIEventLeftDown(sender, param) != 0) return 0;
    if (!sender) return 0;
    // Any button click plays system sound 0 before it is handled.
    if (sender->IsKindOf(GxTaskKind::Button)) GxPlaySystemSound(0);
    GxTaskManage* tm = GetManager();
    if (SeqNameIs(sender, u"btn_back")) {
        // Replay mode is switched off before the change, so the title runs as normal play.
        if (GxUserData* data = SeqUserData()) data->m_ReplayMode = false;
        if (tm) tm->ChangeSequenceByName(u"SeqTitle", 0);
        ClearUIEvents();
        return 1;
    }
    if (SeqNameIs(sender, u"btn_pageselect")) {
        m_CurrentPage = sender->GetTaskLocalIndex();
        ShowPage(m_CurrentPage);
        return 1;
    }
    if (TurnPage(sender, [this](int32_t page) { ShowPage(page); })) return 1;
    if (SeqNameIs(sender, u"btn_rpselect")) {
        const int32_t row = sender->GetValueInt();
        DBRPMode& table = GxGetDBRPMode();
        // A row value outside the table starts the story at an empty label.
        const std::u16string label = row >= 0 && row < table.GetRowCapacity() ? table.GetRow(row)->Label : u"";
        // The fade is started before the story label is set and before the change to the main
        // screen.
        GxStartGlobalFadeIn(tm, 200);
        GxStartStoryAtLabel(label);
        if (tm) tm->ChangeSequenceByName(kGxMainScreenName, 0);
        return 1;
    }
    return 0;
}

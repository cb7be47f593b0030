/*
 * Helpers shared by the menu screens, and SeqPlateRoom, a base screen of paged plate buttons.
 * SeqBuildScreenTree gives a screen a root folder holding a UI folder built from the layout
 * database and a background layer. The free functions find, select and press widgets in such a UI
 * folder, and open or close failure messages in the system screen's user dialog. SeqPlateRoom
 * builds that tree when constructed, fills its plates from a list of row values, turns pages with
 * wrap-around, holds two image sets between LoadImages and leaving, and draws its overlay in pass
 * 2 of Draw.
 */
#include "seq/SeqScreenCommon.h"

#include <cmath>

#include "task/GxCoreServices.h"
#include "screen/GxUIFactory.h"
#include "task/GxTaskControl.h"
#include "task/GxRenderLayer.h"
#include "core/GxFormat.h"
#include "game/GxGameFunctions.h"
#include "game/GxSystemConfig.h"
#include "graphics/GxFontGlobals.h"
#include "graphics/GxGraphics.h"
#include "graphics/GxRenderState.h"
#include "layer/GxNcFactory.h"
#include "layer/GxNcImageSet.h"
#include "layer/GxTaskLayer.h"
#include "seq/SeqSystem.h"
#include "ui/GxTaskUIBase.h"
#include "ui/GxTaskUIButton.h"

namespace {

// The set that holds the blank plate picture, added and released together with the thumbnail set.
constexpr const char16_t* kPlateSetName = u"ui_extra.gis";
constexpr int32_t kFontNum22 = 2;  // "FONT22NUM"

}  // namespace

SeqScreenTree SeqBuildScreenTree(GxSeqBase* screen, const std::u16string& name)
{
    // The root folder is a child of the screen, and the UI folder and background layer are
    // children of the root; their names join a prefix to the screen name, and the layout is later
    // built into the folder named "$UI:" plus that name.
    auto* root = new GxTaskFolder((u"$ROOT:" + name).c_str(), nullptr, 0, screen);
    SeqScreenTree tree{new GxTaskFolder((u"$UI:" + name).c_str(), nullptr, 0, root),
                       new GxTaskLayer((u"$BGLAYER:" + name).c_str(), nullptr, 0, root)};
    // The background layer is ordered at -10.
    tree.background->SetOrderZ(-10.0f);
    // This runs after the "$UI:" folder exists, since the layout is built into that folder by
    // name.
    GxTaskControl::CreateUIFromDBUILayout(screen, u"$UI:" + name);
    return tree;
}

const GxSystemConfig& SeqSystemConfig()
{
    GxCoreServices* core = GxGetCore();
    // Falls back to the default config when the core or its config is missing, so callers always
    // get a reference.
    return GxSystemConfigOrDefault(core ? core->GetSystemConfig() : nullptr);
}

GxUserData* SeqUserData()
{
    GxCoreServices* core = GxGetCore();
    return core ? core->GetUserData() : nullptr;
}

void SeqShowFailure(GxTaskBase* screen, const char16_t* key, const char16_t* text)
{
    constexpr int32_t kOkAlone = 1;
    SeqSystem::OpenUserDialog(screen, key, text, kOkAlone);
}

bool SeqCloseFailure(GxTaskBase* screen, const GxTaskUIBase* sender)
{
    const bool fromUserDialog = sender && sender->GetParent() && sender->GetParent()->GetTaskName() == u"dlg_user";
    // Only the OK button of the user dialog is taken here, and only while the dialog shows a save
    // or load error; other dialogs are left to the screen's own handlers.
    if (!fromUserDialog || sender->GetTaskLocalName() != u"btn_dlguser_ok") return false;
    const std::u16string& key = SeqSystem::GetUserDialogKey();
    if (key != u"SAVEERROR" && key != u"LOADERROR") return false;
    SeqSystem::CloseUserDialog(screen, true);
    return true;
}

bool SeqNameIs(const GxTaskBase* task, std::u16string_view name)
{
    // Matches on the local name or the task name alone, whatever the index.
    return task && (task->GetTaskLocalName() == name || task->GetTaskName() == name);
}

GxTaskUIBase* SeqFindWidget(GxTaskFolder* ui, const char16_t* localName, int32_t index)
{
    GxTaskBase* task = ui ? ui->FindTaskLocal(localName, index) : nullptr;
    // Anything found that is not a UI widget gives nullptr, as does a missing folder.
    return task && task->IsKindOf(GxTaskKind::UI) ? dynamic_cast<GxTaskUIBase*>(task) : nullptr;
}

void SeqSelectRadio(GxTaskFolder* ui, const char16_t* localName, int32_t index)
{
    if (!ui) return;
    // A missing task or one that is not a radio button makes the cast null, and nothing is
    // selected.
    if (auto* radio = dynamic_cast<GxTaskUIRadioButtonIs*>(ui->FindTaskLocal(localName, index))) radio->Select();
}

int32_t SeqSelectedIndex(GxTaskFolder* ui, std::u16string_view localName)
{
    // The first matching widget whose bool value is set gives its local index. Finding none also
    // returns 0, which a caller cannot tell apart from index 0.
    for (GxTaskBase* t = ui ? ui->GetFirstChild() : nullptr; t; t = t->GetNextSibling()) {
        if (!SeqNameIs(t, localName) || !t->IsKindOf(GxTaskKind::UI)) continue;
        auto* widget = dynamic_cast<GxTaskUIBase*>(t);
        if (widget && widget->GetValueBool()) return t->GetTaskLocalIndex();
    }
    return 0;
}

void SeqPressButton(GxSeqBase* seq, GxTaskUIBase* button)
{
    // Raised only when the screen accepts input for that button, so a right click or wheel turn
    // acts exactly as a left click on the button would.
    if (seq && button && seq->IsUIInputEnabled(button)) button->RaiseUIEvent(GxUIEventType::LeftDown);
}

void SeqPlayScreenMusic(const std::u16string& fileName, int32_t loopPos)
{
    // An empty file name stops the current music, with 1000 passed to GxStopBGM.
    if (fileName.empty()) {
        GxStopBGM(1000);
        return;
    }
    GxPlayBGM(SeqSystemConfig().m_AssetFolder[kGxFolderBgms] + fileName, 0, 0, 0, static_cast<uint32_t>(loopPos),
              true);
}

std::u16string SeqPercentText(int32_t part, int32_t whole)
{
    // The product is taken in 64 bits so that part * 100 cannot overflow. For example, part 3 of
    // whole 8 gives 300 / 8 = 37, shown as " 37"; a whole of 0 or less gives 0.
    const int32_t percent = whole > 0 ? static_cast<int32_t>(static_cast<int64_t>(part) * 100 / whole) : 0;
    return GxFormatString(u"%3d", percent);
}

SeqPlateRoom::SeqPlateRoom(const char16_t* name, GxTaskBase* parent, const char16_t* plateButton,
                           int32_t plateCount, float overlayZ)
    : GxSeqTransitBase(name, parent), m_PlateButton(plateButton), m_PlateCount(plateCount), m_OverlayZ(overlayZ)
{
    SetUIEventEnabled(true);
    const SeqScreenTree tree = SeqBuildScreenTree(this, name);
    m_UI = tree.ui;
    m_Background = tree.background;
}

GxTaskUIBase* SeqPlateRoom::FindWidget(const char16_t* localName, int32_t index)
{
    return SeqFindWidget(m_UI, localName, index);
}

int32_t SeqPlateRoom::GetSelectedPage() { return SeqSelectedIndex(m_UI, u"btn_pageselect"); }

void SeqPlateRoom::SelectPageButton(int32_t page) { SeqSelectRadio(m_UI, u"btn_pageselect", page); }

void SeqPlateRoom::FillPlates(const std::vector<int32_t>& rows, const std::function<bool(int32_t)>& open)
{
    // Plates past the end of rows are hidden and their value set to 0. With 5 rows and 8 plates,
    // plates 0..4 show rows 0..4 of the list, each enabled as open(row) says, and plates 5..7 are
    // hidden.
    for (int32_t k = 0; k < m_PlateCount; ++k) {
        GxTaskUIBase* plate = FindWidget(m_PlateButton, k);
        if (!plate) continue;
        if (k < static_cast<int32_t>(rows.size())) {
            const int32_t row = rows[static_cast<size_t>(k)];
            plate->Show();
            plate->SetValueInt(row);
            plate->SetEnabled(open(row));
        } else {
            plate->Hide();
            plate->SetValueInt(0);
        }
    }
}

bool SeqPlateRoom::TurnPage(GxTaskUIBase* sender, const std::function<void(int32_t)>& showPage)
{
    if (SeqNameIs(sender, u"btn_prev")) {
        // Pages run from 1 to m_PageCount: "prev" on page 1 goes to the last page, and "next" on
        // the last page goes to 1.
        if (--m_CurrentPage < 1) m_CurrentPage = m_PageCount;
    } else if (SeqNameIs(sender, u"btn_next")) {
        if (++m_CurrentPage > m_PageCount) m_CurrentPage = 1;
    } else {
        return false;
    }
    // The radio button's index is the 1-based page number itself.
    SelectPageButton(m_CurrentPage);
    showPage(m_CurrentPage);
    return true;
}

void SeqPlateRoom::LoadImages(const char16_t* background, const char16_t* thumbnailSetName)
{
    const GxSystemConfig& sc = SeqSystemConfig();
    m_Background->LoadImage(sc.m_AssetFolder[kGxFolderCgUi] + background, 0);
    const std::u16string sets = sc.m_AssetFolder[kGxFolderUiGis];
    m_ThumbnailSetName = thumbnailSetName;
    // The results of Add are kept so that only sets that were added get released; Find supplies
    // the pointers used for drawing.
    m_PlateHeld = GxNcImageSetPool::Add(sets + kPlateSetName);
    m_ThumbnailHeld = GxNcImageSetPool::Add(sets + thumbnailSetName);
    m_PlateSet = GxNcImageSetPool::Find(sets + kPlateSetName);
    m_ThumbnailSet = GxNcImageSetPool::Find(sets + thumbnailSetName);
}

void SeqPlateRoom::OnSequenceLeave()
{
    GxSeqTransitBase::OnSequenceLeave();
    ReleaseImages();
}

void SeqPlateRoom::ReleaseImages()
{
    m_Background->Clear();
    const std::u16string sets = SeqSystemConfig().m_AssetFolder[kGxFolderUiGis];
    if (m_PlateHeld) GxNcImageSetPool::Release(sets + kPlateSetName);
    // The name is checked too, since ReleaseImages can run when LoadImages never did.
    if (m_ThumbnailHeld && m_ThumbnailSetName) GxNcImageSetPool::Release(sets + m_ThumbnailSetName);
    m_PlateHeld = m_ThumbnailHeld = false;
    // The set pointers are cleared so that later drawing finds no released set.
    m_PlateSet = m_ThumbnailSet = nullptr;
}

void SeqPlateRoom::DrawPlate(const GxTaskUIBase* plate, const std::u16string& thumbnail, const char16_t* blankPlate,
                             bool open)
{
    const GxVector3 p = plate->GetPos();
    GxMatrix m;
    m.SetTranslation(p.x, p.y, 0.0f);
    const GxFColor white(1.0f, 1.0f, 1.0f, 1.0f);
    if (open) {
        GxFColor specular(0.0f, 0.0f, 0.0f, 0.0f);
        if (plate->GetHoverCount() != 0) {
            // A hovered plate pulses: |sin(count / 30)| * 0.25 gives a grey between 0 and 0.25,
            // repeating about every 94 updates (30 * pi). The count comes from IncUpdateCount in
            // Update.
            const float v = static_cast<float>(std::fabs(std::sin(GetUpdateCount() / 30.0)) * 0.25);
            specular = GxFColor(v, v, v, 1.0f);
        }
        const GxNcOriginImage* image = m_ThumbnailSet ? m_ThumbnailSet->FindOriginImage(thumbnail) : nullptr;
        GxDrawCrammedPattern(image, 0, m, white, specular, BLENDMODE_ALPHA);
    } else {
        const GxNcOriginImage* blank = m_PlateSet ? m_PlateSet->FindOriginImage(blankPlate) : nullptr;
        GxDrawCrammedPattern(blank, 0, m, white, GxFColor(0.0f, 0.0f, 0.0f, 0.0f), BLENDMODE_ALPHA);
    }
}

int SeqPlateRoom::Draw(int32_t param, int32_t layer)
{
    // Passes other than 2 go to the base class, which draws the clear and the transition.
    if (param != 2) return GxSeqTransitBase::Draw(param, layer);
    GxSeqServices& s = GxGetSeqServices();
    s.BeginScene();
    s.SetDefaultRenderState();
    DrawOverlay();
    s.EndScene();
    return 0;
}

void SeqPlateRoom::ForEachShownPlate(const std::function<void(GxTaskUIBase* plate, int32_t row)>& fn)
{
    for (int32_t k = 0; k < m_PlateCount; ++k) {
        GxTaskUIBase* plate = FindWidget(m_PlateButton, k);
        // Hidden plates are skipped; the row is the value FillPlates stored in the plate.
        if (plate && plate->IsVisible()) fn(plate, plate->GetValueInt());
    }
}

void SeqPlateRoom::DrawShare(const std::u16string& text)
{
    if (text.empty()) return;
    if (GxFontData* font = GxGetFontData(kFontNum22)) {
        // Drawn at a fixed screen position in font 2 ("FONT22NUM"), in white.
        GxGraphics::DrawTextFontData(font, text, 868.0f, 56.0f, GxVector2(1.0f, 1.0f), GxVector3(),
                                     GxVector2(0.0f, 0.0f), 0xFFFFFFFFu, 0, BLENDMODE_ALPHA);
    }
}

int SeqPlateRoom::Update(int32_t step, int64_t elapsed)
{
    IncUpdateCount();  // the clock of the hovered thumbnail's pulse
    return GxSeqTransitBase::Update(step, elapsed);
}

int SeqPlateRoom::Render(int32_t step, int64_t elapsed)
{
    GxSeqTransitBase::Render(step, elapsed);
    // Once more above the widgets, for the overlay.
    RegisterRenderLayer(GxRenderLayer::Main, GxRenderOrder::Ascending, m_OverlayZ, 2);
    return 0;
}

int SeqPlateRoom::OnMouseWheel(const GxMousePoint& pt, int32_t wheelDelta, uint32_t keyState)
{
    (void)pt; (void)keyState;
    // Whole notches only, and one page per wheel event however far it turned.
    const int32_t notches = wheelDelta / 120;
    if (notches > 0) SeqPressButton(this, FindWidget(u"btn_prev", 0));
    else if (notches < 0) SeqPressButton(this, FindWidget(u"btn_next", 0));
    return 0;
}

int SeqPlateRoom::OnMouseRightDown(const GxMousePoint& pt, uint32_t keyState, bool doubleClick)
{
    (void)pt; (void)keyState; (void)doubleClick;
    // A right click presses the back button, with the same checks as the wheel.
    SeqPressButton(this, FindWidget(u"btn_back", 0));
    return 0;
}

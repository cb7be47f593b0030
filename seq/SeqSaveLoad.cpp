#include "seq/SeqSaveLoad.h"

#include "task/GxCoreServices.h"
#include "task/GxRenderLayer.h"
#include "task/GxTaskManage.h"
#include "core/GxFile.h"
#include "core/GxFormat.h"
#include "core/GxLog.h"
#include "game/GxGameFunctions.h"
#include "game/GxSystemConfig.h"
#include "game/GxUserConfig.h"
#include "core/GxWork.h"
#include "graphics/GxFontGlobals.h"
#include "graphics/GxGDIFontMap.h"
#include "graphics/GxGlobalRenderTarget.h"
#include "graphics/GxGraphics.h"
#include "graphics/GxImageLoader.h"
#include "graphics/GxRenderState.h"
#include "graphics/GxTextLayout.h"
#include "graphics/GxTexture.h"
#include "layer/GxNcFactory.h"
#include "layer/GxTaskLayer.h"
#include "seq/SeqSystem.h"
#include "ui/GxTaskUIBase.h"
#include "ui/GxTaskUIButton.h"
#include "seq/SeqScreenCommon.h"

namespace {

constexpr const char16_t* kImageSetName = u"ui_saveload.gis";
constexpr int32_t kPlateFont = 1;  // "FONTSIZE_1"
constexpr GxColor kWhite = 0xFFFFFFFFu;
// The plate's lines start this far right of its left edge, and end a margin before its right
// edge; a plate without its widget is as wide as a column less the gap between columns.
constexpr int64_t kLineLeft = 152, kLineMargin = 8, kPlateWidth = 440;

// The pixels the text takes in the plates' font, laid out as it is drawn; 0 without the font.
int64_t TextWidthOf(std::u16string_view text)
{
    static std::vector<GxTextPlace> places;
    GxGDIFontMap* font = GxGetGDIFontMap(kPlateFont);
    if (!font) return 0;
    GxTextWalk walk;
    walk.fontSize = font->GetFontSize();
    walk.lineBreak = u'\n';
    GxChargeWork(kGxWorkPerLaidOutUnit * text.size());
    return GxLayoutText(places, text, walk).widest;
}

GxUserConfig* UserConfig()
{
    GxCoreServices* core = GxGetCore();
    return core ? core->GetUserConfig() : nullptr;
}

bool IsNamed(const GxTaskBase* task, std::u16string_view name, int32_t index)
{
    if (!task) return false;
    if (task->GetTaskLocalName() == name && task->GetTaskLocalIndex() == index) return true;
    // A widget made with index -1 carries its name as the task name.
    return index == 0 && task->GetTaskName() == name;
}

bool FromUserDialog(const GxTaskUIBase* sender)
{
    return sender && sender->GetParent() && sender->GetParent()->GetTaskName() == u"dlg_user";
}

}  // namespace

SeqSaveLoadBase::SeqSaveLoadBase(const Texts& texts, GxTaskBase* parent)
    : GxSeqTransitBase(texts.name, parent), m_Texts(texts)
{
    SetUIEventEnabled(true);
    const SeqScreenTree tree = SeqBuildScreenTree(this, texts.name);
    m_UI = tree.ui;
    m_Background = tree.background;
}

SeqSaveLoadBase::~SeqSaveLoadBase() = default;

GxCoreServices* SeqSaveLoadBase::Core() { return GxGetCore(); }

GxTaskUIBase* SeqSaveLoadBase::FindWidget(std::u16string_view localName, int32_t index)
{
    for (GxTaskBase* t = m_UI->GetFirstChild(); t; t = t->GetNextSibling()) {
        if (IsNamed(t, localName, index) && t->IsKindOf(GxTaskKind::UI)) return dynamic_cast<GxTaskUIBase*>(t);
    }
    return nullptr;
}

GxVector3 SeqSaveLoadBase::PlatePosition(int32_t plate)
{
    return GxVector3(static_cast<float>(plate / 4 * 484 + 52), static_cast<float>(plate % 4 * 131 + 150), 0.0f);
}

GxVector3 SeqSaveLoadBase::NewMarkPosition(int32_t plate)
{
    return GxVector3(static_cast<float>(plate / 4 * 484 + 446), static_cast<float>(plate % 4 * 131 + 151), 0.0f);
}

std::u16string SeqSaveLoadBase::GameDataPath(int32_t slot)
{
    GxCoreServices* core = Core();
    return (core ? core->GetSaveFolder() : std::u16string()) + GxFormatString(u"gamedata%03d.gd", slot);
}

std::u16string SeqSaveLoadBase::ThumbnailPath(int32_t slot)
{
    GxCoreServices* core = Core();
    return (core ? core->GetSaveFolder() : std::u16string()) + GxFormatString(u"thumb%03d.png", slot);
}

std::u16string SeqSaveLoadBase::PlateLine1(const GxGameDataHeader& header, int32_t slot)
{
    if (!header.valid) return GxFormatString(u"データがありません    No.%03d", slot);
    return GxFormatString(u"%s    No.%03d", header.m_SaveTime, slot);
}

std::u16string SeqSaveLoadBase::PlateLine2(const GxGameDataHeader& header, bool markChangedStory)
{
    if (!header.valid) return std::u16string();
    return markChangedStory && header.m_StoryChanged ? u"シナリオ変更のためロードできません" : header.m_GameDataTitle;
}

int32_t SeqSaveLoadBase::GetPlateSlot(int32_t plate) const
{
    const GxUserConfig* uc = UserConfig();
    const int32_t page = uc ? uc->m_GameDataPage : 0;
    return page * kPlateCount + Clamp(plate) + 1;
}

void SeqSaveLoadBase::OnSequenceEnter()
{
    const GxSystemConfig& sc = SeqSystemConfig();
    m_Background->LoadImage(sc.m_AssetFolder[kGxFolderCgUi] + m_Texts.background, 0);
    m_ImageSetAdded = GxNcImageSetPool::Add(sc.m_AssetFolder[kGxFolderUiGis] + kImageSetName);
    m_PendingSlot = -1;
    RefreshPlates();
}

void SeqSaveLoadBase::OnSequenceLeave()
{
    GxSeqTransitBase::OnSequenceLeave();
    m_Background->Clear();
    if (m_ImageSetAdded) GxNcImageSetPool::Release(SeqSystemConfig().m_AssetFolder[kGxFolderUiGis] + kImageSetName);
    m_ImageSetAdded = false;
    // A check left unfinished is made again when the screen is next entered.
    for (Plate& p : m_Plates) {
        p.records.reset();
        p.story.reset();
    }
}

void SeqSaveLoadBase::RefreshPlates()
{
    GxUserConfig* uc = UserConfig();
    // The page comes from "userconf.dat": a damaged value must not address slots beyond 80.
    if (uc && (uc->m_GameDataPage < 0 || uc->m_GameDataPage >= kPageCount)) uc->m_GameDataPage = 0;
    const int32_t page = uc ? uc->m_GameDataPage : 0;
    for (int32_t k = 1; k <= kPageCount; ++k) {
        if (GxTaskUIBase* b = FindWidget(GxFormatString(u"b%02d", k), 0)) b->SetValueBool(k - 1 == page);
    }
    for (int32_t i = 0; i < kPlateCount; ++i) {
        m_Plates[i] = Plate();
        // A plate offers its save once it is read and holds one.
        if (GxTaskUIBase* plate = FindWidget(u"btn_fileplate", i); plate && m_DisableEmptyPlates) plate->SetEnabled(false);
    }
    if (GxTaskUIBase* mark = FindWidget(u"tip_new", 0)) mark->Hide();
    AdvancePlates();
}

bool SeqSaveLoadBase::ArePlatesRead() const
{
    for (const Plate& p : m_Plates)
        if (!p.read || p.records) return false;
    return true;
}

int SeqSaveLoadBase::Update(int32_t step, int64_t elapsed)
{
    GxSeqTransitBase::Update(step, elapsed);
    AdvancePlates();
    return 0;
}

void SeqSaveLoadBase::AdvancePlates()
{
    // The heads first, so that every plate shows its lines before any story is checked; then
    // the checks. A slice starts at least one plate's step.
    const uint64_t start = GxGetWork();
    auto left = [&] {
        const uint64_t spent = GxGetWork() - start;
        return spent < kGxWorkSlicePerFrame ? kGxWorkSlicePerFrame - spent : 0;
    };
    for (int32_t i = 0; i < kPlateCount; ++i) {
        if (m_Plates[i].read) continue;
        if (GxGetWork() != start && left() == 0) return;
        ReadPlate(i);
    }
    for (int32_t i = 0; i < kPlateCount; ++i) {
        Plate& p = m_Plates[i];
        if (!p.records) continue;
        if (GxGetWork() != start && left() == 0) return;
        if (!p.records->Take(left())) return;
        p.header.m_StoryChanged = !GxSaveFitsStory(*p.story, false);
        p.records.reset();
        p.story.reset();
        if (p.header.m_StoryChanged) p.lines[1] = CutToWidth(PlateLine2(p.header, true), TextWidth(i));
    }
}

void SeqSaveLoadBase::ReadPlate(int32_t i)
{
    Plate& p = m_Plates[i];
    p.read = true;
    const int32_t slot = GetPlateSlot(i);
    const std::u16string data = GameDataPath(slot);
    GxSaveReader story;
    // A file whose header does not read shows as no data, and like an empty slot it offers
    // nothing to load and no picture.
    if (GxDiskFileExists(data) && GxUserData::ReadGameDataHead(data, p.header, story)) {
        GxTaskUIBase* plate = FindWidget(u"btn_fileplate", i);
        if (plate && m_DisableEmptyPlates) plate->SetEnabled(true);
        p.thumbnail = ReadThumbnail(slot);
        if (m_MarkChangedStory) {
            p.story = std::make_unique<GxSaveReader>(std::move(story));
            p.records = std::make_unique<GxSaveStoryRecords>(*p.story);
        }
    }
    // Each line laid out once, cut to the plate; the slot's number stays whatever the save time
    // holds.
    const int64_t width = TextWidth(i);
    GxGameDataHeader shown = p.header;
    shown.m_SaveTime.clear();
    const int64_t numberWidth = TextWidthOf(PlateLine1(shown, slot));
    shown.m_SaveTime = CutToWidth(p.header.m_SaveTime, width - numberWidth);
    p.lines[0] = PlateLine1(shown, slot);
    p.lines[1] = CutToWidth(PlateLine2(p.header), width);
    ShowNewMark(i);
}

std::unique_ptr<GxTexture> SeqSaveLoadBase::ReadThumbnail(int32_t slot) const
{
    const std::u16string thumb = ThumbnailPath(slot);
    if (!GxDiskFileExists(thumb)) return nullptr;
    // The save screen writes a picture of an eighth of the screen: a larger picture, or a
    // larger file, is nothing a plate reads whole and decodes.
    const GxGlobalRenderTargets& targets = GxGetGlobalRenderTargets();
    const uint32_t w = (targets.width ? targets.width : kGxLogicalScreenWidth) / 8;
    const uint32_t h = (targets.height ? targets.height : kGxLogicalScreenHeight) / 8;
    const uint64_t bytes = GxFileGetSize(thumb);
    if (bytes > kGxBoundThumbnailFileBytes) {
        GxPrintErrorLog(u"Error/%s thumbnail not shown: %I64u bytes, more than a thumbnail holds (%I64u)(%s)\n",
                        m_Texts.name, bytes, kGxBoundThumbnailFileBytes, thumb);
        return nullptr;
    }
    GxImageInfo info;
    if (!GetInfoFromFile(thumb, &info)) return nullptr;
    if (info.width > w || info.height > h) {
        GxPrintErrorLog(u"Error/%s thumbnail not shown: %u x %u, larger than a plate shows (%u x %u)(%s)\n", m_Texts.name,
                        info.width, info.height, w, h, thumb);
        return nullptr;
    }
    auto texture = std::make_unique<GxTexture>();
    if (!texture->CreateFromFile(thumb, GXFMT_UNKNOWN, 1, 0, false)) return nullptr;
    return texture;
}

int64_t SeqSaveLoadBase::TextWidth(int32_t plate)
{
    // From the lines' left to the plate's right edge, less a margin.
    const GxTaskUIBase* widget = FindWidget(u"btn_fileplate", plate);
    const int64_t plateWidth = widget && widget->GetWidth() > 0 ? widget->GetWidth() : kPlateWidth;
    return plateWidth - kLineLeft - kLineMargin;
}

std::u16string SeqSaveLoadBase::CutToWidth(std::u16string_view text, int64_t width)
{
    text = text.substr(0, text.find(u'\n'));
    GxGDIFontMap* font = GxGetGDIFontMap(kPlateFont);
    if (!font || TextWidthOf(text) <= width) return std::u16string(text);
    // The longest start that fits, a surrogate pair kept whole.
    size_t fits = 0, over = text.size();
    while (over - fits > 1) {
        const size_t mid = (fits + over) / 2;
        if (TextWidthOf(text.substr(0, mid)) <= width) fits = mid;
        else over = mid;
    }
    return std::u16string(GxCutText(text, fits));
}

void SeqSaveLoadBase::ShowNewMark(int32_t plate)
{
    GxTaskUIBase* mark = FindWidget(u"tip_new", 0);
    const GxUserConfig* uc = UserConfig();
    const int32_t last = uc ? uc->m_LastGameDataFileNum : 0;
    if (!mark || last != GetPlateSlot(plate) || !m_Plates[Clamp(plate)].header.valid) return;
    mark->SetPos(NewMarkPosition(plate));
    mark->Show();
}

int SeqSaveLoadBase::Render(int32_t step, int64_t elapsed)
{
    GxSeqTransitBase::Render(step, elapsed);
    // Above the widgets: the plates' pictures lie under the thumbnails and texts.
    RegisterRenderLayer(GxRenderLayer::Main, GxRenderOrder::Ascending, 10000.0f, 2);
    return 0;
}

int SeqSaveLoadBase::Draw(int32_t param, int32_t layer)
{
    switch (param) {
    case 0:
        GxGetSeqServices().Clear(GXCLEAR_TARGET | GXCLEAR_ZBUFFER | GXCLEAR_STENCIL, SeqSystemConfig().m_TransitionFillColor,
                                 1.0f, 0);
        break;
    case 1: DrawTransit(); break;
    case 2: DrawPlates(); break;
    default: break;
    }
    (void)layer;
    return 0;
}

void SeqSaveLoadBase::DrawPlates()
{
    GxSeqServices& s = GxGetSeqServices();
    s.BeginScene();
    s.SetDefaultRenderState();
    const GxSystemConfig& sc = SeqSystemConfig();
    const GxVector2 one(1.0f, 1.0f);
    const GxVector3 rotation;
    const GxVector2 pivot(0.0f, 0.0f);
    GxGDIFontMap* font = GxGetGDIFontMap(kPlateFont);
    for (int32_t i = 0; i < kPlateCount; ++i) {
        const Plate& plate = m_Plates[i];
        const GxVector3 p = PlatePosition(i);
        // The picture was captured at one eighth of the screen: it is drawn as it is.
        if (GxTexture* t = plate.thumbnail.get()) {
            const float w = static_cast<float>(t->GetImageWidth()), h = static_cast<float>(t->GetImageHeight());
            GxGraphics::DrawTexture(t, p.x, p.y, GxFRect(0.0f, 0.0f, w, h), one, rotation, pivot,
                                    GxVector2(0.0f, 0.0f), kWhite, 0, BLENDMODE_ALPHA);
        }
        if (!font || !plate.read) continue;
        for (int32_t n = 0; n < 2; ++n) {
            const float x = p.x + static_cast<float>(kLineLeft), y = p.y + (n == 0 ? 4.0f : 34.0f);
            GxGraphics::DrawTextGDIFontMap(font, plate.lines[n], x + 2.0f, y + 2.0f, one, sc.m_SystemShadowColor, 0,
                                           BLENDMODE_ALPHA);
            GxGraphics::DrawTextGDIFontMap(font, plate.lines[n], x, y, one, kWhite, 0, BLENDMODE_ALPHA);
        }
    }
    s.EndScene();
}

int SeqSaveLoadBase::OnMouseRightDown(const GxMousePoint& pt, uint32_t keyState, bool doubleClick)
{
    (void)pt; (void)keyState; (void)doubleClick;
    SeqPressButton(this, FindWidget(u"btn_back", 0));
    return 0;
}

void SeqSaveLoadBase::PlayPushSound(GxTaskUIBase* sender)
{
    if (dynamic_cast<GxTaskUIButtonIs*>(sender)) GxPlaySystemSound(0);
}

bool SeqSaveLoadBase::OnPageButton(GxTaskUIBase* sender)
{
    GxUserConfig* uc = UserConfig();
    for (int32_t k = 1; k <= kPageCount; ++k) {
        if (!IsNamed(sender, GxFormatString(u"b%02d", k), 0) || sender->GetParent() != m_UI) continue;
        if (uc) uc->m_GameDataPage = k - 1;
        RefreshPlates();
        return true;
    }
    return false;
}

bool SeqSaveLoadBase::OnPlate(GxTaskUIBase* sender)
{
    if (!sender || sender->GetTaskLocalName() != u"btn_fileplate" || sender->GetParent() != m_UI) return false;
    if (SeqSystem::IsUserDialogOpen(this)) return true;
    const int32_t plate = sender->GetTaskLocalIndex();
    if (plate < 0 || plate >= kPlateCount) return true;
    // A save whose story has changed is known not to load: said at once, not after a question.
    // The file is checked whole as a load would, so that the log names the changed script and
    // line, and a file replaced since the plate was read is judged as it is now.
    if (m_MarkChangedStory && m_Plates[plate].header.valid && m_Plates[plate].header.m_StoryChanged) {
        GxCoreServices* core = Core();
        GxUserData* data = core ? core->GetUserData() : nullptr;
        const GxLoadRefusal refusal =
            data ? data->CheckGameDataFile(GameDataPath(GetPlateSlot(plate))) : GxLoadRefusal::StoryChanged;
        if (refusal != GxLoadRefusal::None) {
            SeqShowFailure(this, u"LOADERROR", GxLoadRefusalText(refusal));
            return true;
        }
    }
    SeqSystem::OpenUserDialog(this, m_Texts.confirmKey, m_Texts.confirmText, SeqSystem::kDialogYesNo);
    m_PendingSlot = GetPlateSlot(plate);
    return true;
}

int32_t SeqSaveLoadBase::TakeConfirmation(GxTaskUIBase* sender, bool* taken)
{
    *taken = false;
    if (!FromUserDialog(sender) || SeqSystem::GetUserDialogKey() != m_Texts.confirmKey) return 0;
    const std::u16string& name = sender->GetTaskLocalName();
    if (name != u"btn_dlguser_yes" && name != u"btn_dlguser_no") return 0;
    *taken = true;
    SeqSystem::CloseUserDialog(this, true);
    const int32_t slot = m_PendingSlot;
    m_PendingSlot = -1;
    return name == u"btn_dlguser_yes" && slot >= 1 && slot <= kSlotCount ? slot : 0;
}

bool SeqSaveLoadBase::OnBackButton(GxTaskUIBase* sender)
{
    if (!IsNamed(sender, u"btn_back", 0)) return false;
    GxTaskManage* tm = GetManager();
    if (tm && tm->GetPreviousSequence()) tm->ChangeSequenceByNameStr(tm->GetPreviousSequenceName());
    ClearUIEvents();
    return true;
}

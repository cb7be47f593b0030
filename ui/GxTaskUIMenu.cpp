/*
 * Draws a vertical menu as a head picture, one body picture per item and a foot picture, each
 * m_Height tall, with item i in row i + 1. ApplyModule or LoadImageSet sets the image set path and
 * base image name, and LoadImages then finds the three pictures and fills any zero sizes from the
 * body picture. The mouse handlers turn a point into an item row through ItemAt and IsHit, then
 * set m_HoverIndex and m_SelectIndex, with -1 meaning none. Draw reads those two indices to place
 * the highlight bar and choose each item's text colour.
 */
#include "ui/GxTaskUIMenu.h"

#include <algorithm>
#include <cmath>

#include "ui/DBUIModuleData.h"
#include "core/GxLog.h"
#include "graphics/GxFontGlobals.h"
#include "graphics/GxGraphics.h"
#include "graphics/GxRenderState.h"
#include "layer/GxNcFactory.h"
#include "layer/GxNcImageSet.h"
#include "ui/GxMessageLayout.h"
#include "ui/GxUIText.h"
#include "ui/GxUIItemList.h"

namespace {

// Point sampling: frame pictures and text are drawn pixel for pixel.
constexpr uint32_t kPointFilter = 1;
// Shadow colour for item text; Draw scales it by the actor's alpha before use.
constexpr uint32_t kShadowColor = 0xD0000000u;

}  // namespace

GxTaskUIMenuIs::GxTaskUIMenuIs(GxTaskBase* parent, const char16_t* taskName, const char16_t* localName,
                               int32_t localIndex)
    : GxTaskUIBase(parent, taskName, localName, localIndex)
{
    SetTaskType(GxUIModuleType::MenuIs);
}

GxTaskUIMenuIs::~GxTaskUIMenuIs() = default;

// The height covers the head row, the foot row and one row per item: 3 items at a row height of 20
// give (3 + 2) * 20 = 100. The count is capped at INT32_MAX and the product is formed in 64 bits
// before GxMessageSaturate narrows it to int32_t.
int32_t GxTaskUIMenuIs::GetHeight() const
{
    return GxMessageSaturate((static_cast<int64_t>(std::min<size_t>(m_ItemArray.size(), INT32_MAX)) + 2) * m_Height);
}

void GxTaskUIMenuIs::ApplyModule(const DBUIModuleData& module)
{
    GxTaskUIBase::ApplyModule(module);
    // Only the path and image name are stored here; no picture is looked up until LoadImages runs.
    m_ImageSetPath = GxUIImageSetFolder() + module.ImageSetName + u".gis";
    m_ImageName = module.ImageName;
}

bool GxTaskUIMenuIs::LoadImageSet(const std::u16string& path)
{
    // Splits the path into the set path and the image name, and always returns true because
    // nothing is loaded here.
    GxUISplitImageSetPath(path, m_ImageSetPath, m_ImageName);
    return true;
}

bool GxTaskUIMenuIs::LoadImages()
{
    std::u16string debug;
    // Releasing first means a missing set leaves all three pointers null.
    ReleaseImages();
    GxNcCrammedImageSet* set = GxNcImageSetPool::Find(m_ImageSetPath);
    if (!set) {
        GetTaskDebugString(debug);
        GxPrintErrorLog(u"GxTaskUIMenuIs/ImageSet wasn't Loaded:%s [%s]\n", m_ImageSetPath, debug);
        return false;
    }
    const char16_t* const suffixes[3] = {u"_head.png", u"_body.png", u"_foot.png"};
    GxNcOriginImage** const slots[3] = {&m_pHeadImage, &m_pBodyImage, &m_pFootImage};
    // All three lookups run before any is checked, so the error names the first missing picture in
    // head, body, foot order, and the pictures found before it stay set.
    for (int i = 0; i < 3; ++i) *slots[i] = set->FindOriginImage(m_ImageName + suffixes[i]);
    for (int i = 0; i < 3; ++i) {
        if (*slots[i]) continue;
        GetTaskDebugString(debug);
        GxPrintErrorLog(u"GxTaskUIMenuIs/Image not found:%s [%s]\n", m_ImageName + suffixes[i], debug);
        return false;
    }
    // A width or height of 0 is taken from the body's first pattern, while nonzero values set by
    // the module are kept.
    if (!m_pBodyImage->m_PatternArray.empty()) {
        const GxNcCrammedPattern& first = m_pBodyImage->m_PatternArray.front();
        if (m_Width == 0) m_Width = first.m_Width;
        if (m_Height == 0) m_Height = first.m_Height;
    }
    // An unset client area is the size minus the margin on both sides: width 200 with m_ClientLeft
    // 8 gives 184. The arithmetic is done in 64 bits so large margins cannot overflow.
    if (m_ClientWidth == 0) m_ClientWidth = GxMessageSaturate(int64_t{m_Width} - 2 * int64_t{m_ClientLeft});
    if (m_ClientHeight == 0) m_ClientHeight = GxMessageSaturate(int64_t{m_Height} - 2 * int64_t{m_ClientTop});
    return true;
}

void GxTaskUIMenuIs::ReleaseImages()
{
    // Only the pointers are cleared; nothing is freed here.
    m_pHeadImage = m_pBodyImage = m_pFootImage = nullptr;
}

// The point is made relative to the client column and to the top of the first item row. Both tests
// are strict, so edges do not hit: at origin y 0 with row 20 and 3 items, only y in (20, 80)
// counts.
bool GxTaskUIMenuIs::IsHit(const GxVector3& origin, float x, float y) const
{
    const float dx = x - origin.x - static_cast<float>(m_ClientLeft);
    const float dy = y - origin.y - static_cast<float>(m_Height);
    const float rows = static_cast<float>(m_ItemArray.size()) * static_cast<float>(m_Height);
    return dx > 0.0f && dx < static_cast<float>(m_ClientWidth) && dy > 0.0f && dy < rows;
}

int32_t GxTaskUIMenuIs::ItemAt(float x, float y) const
{
    const GxVector3 origin = GetAbsolutePos();
    // A row height of 0 or less leaves no row to hit.
    if (m_Height <= 0 || !IsHit(origin, x, y)) return -1;
    const float dy = y - origin.y - static_cast<float>(m_Height);
    // dy is positive after IsHit, so truncation acts as floor: dy 45 with row 20 gives item 2. The
    // range check guards against float rounding at the last row's edge.
    const int64_t item = static_cast<int64_t>(dy / static_cast<float>(m_Height));
    return item >= 0 && item < static_cast<int64_t>(m_ItemArray.size()) ? static_cast<int32_t>(item) : -1;
}

void GxTaskUIMenuIs::ShowDescript(const std::u16string& text)
{
    // The call does nothing when no description target is set.
    if (m_DescriptTarget) m_DescriptTarget->SetText(text.c_str());
}

int GxTaskUIMenuIs::Update(int32_t step, int64_t elapsed)
{
    (void)step;
    // step is unused; the elapsed time goes to UpdateAction in milliseconds.
    UpdateAction(ElapsedToMilliseconds(elapsed));
    IncUpdateCount();
    return 0;
}

int GxTaskUIMenuIs::OnMouseMove(const GxMousePoint& pt, uint32_t keyState)
{
    (void)keyState;
    // Returns 1 only when the pointer is over an item and m_EventBlockFlag is set. Off the rows,
    // the hover and description are cleared and 0 is returned.
    if (!IsUIInputEnabled()) return 0;
    const int32_t item = ItemAt(pt.x, pt.y);
    if (item < 0) {
        m_HoverIndex = -1;
        ShowDescript(u"");
        return 0;
    }
    // A disabled item still shows what it is, but cannot be hovered.
    const GxUIMenuItem& it = m_ItemArray[static_cast<size_t>(item)];
    ShowDescript(it.Descript);
    m_HoverIndex = it.Enabled ? item : -1;
    return m_EventBlockFlag ? 1 : 0;
}

int GxTaskUIMenuIs::OnMouseLeftDown(const GxMousePoint& pt, uint32_t keyState, bool doubleClick)
{
    (void)keyState; (void)doubleClick;
    if (!IsUIInputEnabled()) return 0;
    const int32_t item = ItemAt(pt.x, pt.y);
    if (item < 0) return 0;
    // A click on a disabled item clears both the hover and the selection and sends no event.
    if (!m_ItemArray[static_cast<size_t>(item)].Enabled) {
        m_HoverIndex = m_SelectIndex = -1;
        return 0;
    }
    m_HoverIndex = m_SelectIndex = item;
    m_EventState = GxUIEventType::SelectChange;
    if (IsEventReportFlag(GxUIEventType::SelectChange)) {
        GxUIEventParam p(this, GxUIEventType::SelectChange, m_SelectIndex);
        // Values 0 and 1 carry the pointer and values 4 to 7 carry the menu's absolute origin.
        // Values 2 and 3 are not set here.
        p.m_Values[0] = pt.x;
        p.m_Values[1] = pt.y;
        const GxVector3 origin = GetAbsolutePos();
        p.m_Values[4] = origin.x;
        p.m_Values[5] = origin.y;
        p.m_Values[6] = origin.z;
        p.m_Values[7] = origin.w;
        SendUIEvent(p);
    }
    return m_EventBlockFlag ? 1 : 0;
}

GxUIMenuItem* GxTaskUIMenuIs::AddItem(const GxUIMenuItem& item)
{
    // The returned pointer is to the stored copy, not to the argument.
    m_ItemArray.push_back(item);
    return &m_ItemArray.back();
}

GxUIMenuItem* GxTaskUIMenuIs::AddItem(const std::u16string& text, const std::u16string& label, int32_t id,
                                      const std::u16string& descript)
{
    // Fields not given here keep GxUIMenuItem's defaults.
    GxUIMenuItem item;
    item.Text = text;
    item.Label = label;
    item.ID = id;
    item.Descript = descript;
    return AddItem(item);
}

void GxTaskUIMenuIs::ClearItems()
{
    m_ItemArray.clear();
    // The indices would name items that no longer exist.
    m_HoverIndex = m_SelectIndex = -1;
}

void GxTaskUIMenuIs::ClearSelect()
{
    // Unlike ClearItems, this also clears each item's Flagged mark, which Draw colours like a
    // selection, and it blanks the description.
    for (GxUIMenuItem& item : m_ItemArray) item.Flagged = false;
    m_HoverIndex = m_SelectIndex = -1;
    ShowDescript(u"");
}

GxUIMenuItem* GxTaskUIMenuIs::GetItem(uint32_t index) { return GxUIItemAt(m_ItemArray, index); }

int32_t& GxTaskUIMenuIs::GetColumn(uint32_t index) { return GxUIColumnAt(m_ColumnOffsetArray, index, m_NoColumn); }

const GxUIMenuItem* GxTaskUIMenuIs::SelectedItem() const { return GxUISelectedItem(m_ItemArray, m_SelectIndex); }

std::u16string GxTaskUIMenuIs::GetSelectLabel() const { return GxUISelectedLabel(m_ItemArray, m_SelectIndex); }

int32_t GxTaskUIMenuIs::GetSelectID() const { return GxUISelectedID(m_ItemArray, m_SelectIndex); }

int GxTaskUIMenuIs::Draw(int32_t param, int32_t layer)
{
    (void)param; (void)layer;
    if (!IsUIVisible()) return 0;
    const GxActorVisualParam& v = m_Visual;
    const GxVector3 pos = GetAbsolutePos();
    const float rowH = static_cast<float>(m_Height);
    const size_t count = m_ItemArray.size();
    // Diffuse alpha is m_Color0.a scaled by m_Alpha / 255, so an m_Alpha of 128 roughly halves it.
    const GxFColor diffuse(v.m_Color0.r, v.m_Color0.g, v.m_Color0.b,
                           v.m_Color0.a * static_cast<float>(v.m_Alpha) / 255.0f);
    GxGraphics::BeginScene();
    GxGraphics::SetDefaultRenderState();
    GxGraphics::SetTextureFilter(kPointFilter);

    // A null picture is skipped, so a menu whose LoadImages failed still draws the bar and the
    // text.
    auto drawFrame = [&](const GxNcOriginImage* image, float row) {
        if (!image) return;
        GxMatrix m;
        m.SetTranslation(pos.x, pos.y + row * rowH, 0.0f);
        GxDrawCrammedPattern(image, m_PatternIndex, m, diffuse, v.m_Color1, v.m_BlendMode);
    };
    drawFrame(m_pHeadImage, 0.0f);
    for (size_t i = 0; i < count; ++i) drawFrame(m_pBodyImage, static_cast<float>(i + 1));
    // The foot sits at row count + 1, matching the height GetHeight reports.
    drawFrame(m_pFootImage, static_cast<float>(count + 1));

    // The index is checked against the current count because the items may have changed since it
    // was set.
    if (m_HoverIndex >= 0 && static_cast<size_t>(m_HoverIndex) < count) {
        GxFRect bar;
        bar.left = pos.x + static_cast<float>(m_ClientLeft);
        bar.top = pos.y + static_cast<float>(m_HoverIndex + 1) * rowH;
        bar.right = bar.left + static_cast<float>(m_ClientWidth);
        bar.bottom = bar.top + rowH;
        const GxColor barColor = GxUIScaleColorAlpha(m_HoverRectColor, v.m_Alpha);
        const GxColor colors[5] = {barColor, barColor, barColor, barColor, barColor};
        const GxColor none[5] = {0, 0, 0, 0, 0};
        GxGraphics::DrawColorRect(bar, colors, none, BLENDMODE_LAST);
    }

    GxGDIFontMap* font = GxGetGDIFontMap(m_FontIndex);
    const GxVector2 one(1.0f, 1.0f);
    const GxColor shadow = GxUIScaleColorAlpha(kShadowColor, v.m_Alpha);
    // Draws four one-pixel diagonal shadow copies and then the text on top. It draws nothing
    // without a font or for empty text.
    auto drawText = [&](const std::u16string& text, float x, float y, GxColor textColor, GxColor specular) {
        if (!font || text.empty()) return;
        static const float kShadowOffsets[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
        for (const auto& o : kShadowOffsets)
            GxGraphics::DrawTextGDIFontMap(font, text, x + o[0], y + o[1], one, shadow, 0, BLENDMODE_LAST);
        GxGraphics::DrawTextGDIFontMap(font, text, x, y, one, textColor, specular, BLENDMODE_LAST);
    };
    for (size_t i = 0; i < count; ++i) {
        const GxUIMenuItem& item = m_ItemArray[i];
        const int32_t index = static_cast<int32_t>(i);
        // Colour priority is disabled, then flagged or selected, then hovered, then normal. Only
        // the selected and hovered colours carry a specular colour.
        uint32_t color = m_TextColor, specular = 0;
        if (!item.Enabled) {
            color = m_DisableTextColor;
        } else if (item.Flagged || index == m_SelectIndex) {
            color = m_SelectTextColor;
            specular = m_SelectSpecularColor;
        } else if (index == m_HoverIndex) {
            color = m_HoverTextColor;
            specular = m_HoverSpecularColor;
        }
        color = GxUIScaleColorAlpha(color, v.m_Alpha);
        const float rowY = pos.y + static_cast<float>(i + 1) * rowH;
        const float left = pos.x + static_cast<float>(m_ClientLeft);
        const float top = rowY + static_cast<float>(m_ClientTop);
        drawText(item.Text, left + item.OffsetX, top + item.OffsetY, color, specular);
        // Column offsets add up: with offsets {100, 60}, sub-items 0, 1 and 2 start at 100, 160
        // and 160. Sub-items past the offset array reuse the last sum.
        int64_t column = 0;
        for (size_t j = 0; j < item.SubItems.size(); ++j) {
            if (j < m_ColumnOffsetArray.size()) column += m_ColumnOffsetArray[j];
            const GxUIMenuItem& sub = item.SubItems[j];
            drawText(sub.Text, left + static_cast<float>(column) + sub.OffsetX, top + sub.OffsetY, color, specular);
        }
    }
    GxGraphics::EndScene();
    return 0;
}

/*
 * Draws a tool-tip balloon whose size SetText derives from its text. WalkText lays the text out
 * through GxLayoutText with the wrap width and padding; SetText calls it to size the balloon and
 * Draw calls it again every frame. LoadImages looks up the frame picture in the image-set pool,
 * from the names that ApplyModule or LoadImageSet store. DrawFrame tiles that picture in 16-pixel
 * cells, drawing only the cells that can reach the screen. ShowAt places the balloon beside a
 * pointer position and keeps it on the screen.
 */
#include "ui/GxTaskUITipHelp.h"

#include <algorithm>
#include <cmath>

#include "ui/DBUIModuleData.h"
#include "core/GxCharClass.h"
#include "core/GxContentReader.h"
#include "core/GxContentWriter.h"
#include "core/GxLog.h"
#include "graphics/GxGraphics.h"
#include "layer/GxNcFactory.h"
#include "layer/GxNcImageSet.h"
#include "platform/device/GxPresentRect.h"

namespace {

constexpr uint32_t kPointFilter = 1;
// The logical screen the balloon is kept on.
constexpr float kScreenWidth = static_cast<float>(kGxLogicalScreenWidth);
constexpr float kScreenHeight = static_cast<float>(kGxLogicalScreenHeight);
// The balloon's corner lies this far from the pointer.
constexpr float kPointerGap = 24.0f;

// Clamps a 64-bit result into int32 range, so 3000000000 becomes INT32_MAX.
int32_t ClampToInt32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Cell row (column) of tile i of n: first, last or inside.
int32_t FrameCell(int64_t i, int64_t n)
{
    // For n = 4, tiles 0 to 3 take cells 0, 1, 1, 3. A single tile takes cell 0, because the first
    // case is checked before the last. Cell 2 of the grid is never chosen.
    if (i == 0) return 0;
    return i == n - 1 ? 3 : 1;
}

// The tiles of [0, n) that can reach the screen [0, extent) from origin, one spare on each side;
// a stored size far beyond the screen must not make the frame loop for ever.
void VisibleTiles(float origin, int64_t n, float extent, int64_t& first, int64_t& end)
{
    // With origin -40 and extent 1024, first is floor(40 / 16) - 1 = 1 and end is ceil(1064 / 16)
    // + 1 = 68. Both are clamped into [0, n], with end at least first, so for n = 4 tiles 1 to 3
    // are drawn.
    const double cell = GxTaskUITipHelpIs::kCellSize;
    first = std::clamp<int64_t>(static_cast<int64_t>(std::floor(-origin / cell)) - 1, 0, n);
    end = std::clamp<int64_t>(static_cast<int64_t>(std::ceil((extent - origin) / cell)) + 1, first, n);
}

}  // namespace

// The font size starts from the default font, and the edge colour from the system setting.
GxTaskUITipHelpIs::GxTaskUITipHelpIs(GxTaskBase* parent, const char16_t* taskName, const char16_t* localName,
                                     int32_t localIndex)
    : GxTaskUIBase(parent, taskName, localName, localIndex),
      m_TextFontSize(GxUIFontSize(kDefaultFontIndex)),
      m_EdgeColor(GxUISystemEdgeColor())
{
    SetTaskType(GxUIModuleType::TipHelpIs);
    m_EventBlockFlag = false;
    m_ModalFlag = true;
}

// The frame picture is only pointed to; it is never deleted here.
GxTaskUITipHelpIs::~GxTaskUITipHelpIs() { m_pFrameImage = nullptr; }

int GxTaskUITipHelpIs::Update(int32_t step, int64_t elapsed)
{
    (void)step;
    // Only the actions advance, driven by the elapsed time in milliseconds; step is unused.
    UpdateAction(ElapsedToMilliseconds(elapsed));
    return 0;
}

void GxTaskUITipHelpIs::ApplyModule(const DBUIModuleData& module)
{
    GxTaskUIBase::ApplyModule(module);
    SetTextFontIndex(module.FontIndex);
    m_ImageSetName = GxUIImageSetFolder() + module.ImageSetName + u".gis";
    m_ImageName = module.ImageName;
}

bool GxTaskUITipHelpIs::LoadImageSet(const std::u16string& path)
{
    // Only the two names are stored and nothing is loaded until LoadImages, so this always
    // succeeds.
    GxUISplitImageSetPath(path, m_ImageSetName, m_ImageName);
    return true;
}

bool GxTaskUITipHelpIs::LoadImages()
{
    // The old pointer is dropped first, so a failed lookup leaves no frame rather than a stale
    // one.
    m_pFrameImage = nullptr;
    if (m_ImageName.empty()) return true;
    std::u16string debug;
    GxNcCrammedImageSet* set = GxNcImageSetPool::Find(m_ImageSetName);
    // The set must already be in the pool; it is not loaded here.
    if (!set) {
        GetTaskDebugString(debug);
        GxPrintErrorLog(u"GxTaskUITipHelpIs/ImageSet wasn't Loaded:%s [%s]\n", m_ImageSetName, debug);
        return false;
    }
    const std::u16string file = m_ImageName + u".png";
    m_pFrameImage = set->FindOriginImage(file);
    if (!m_pFrameImage) {
        GetTaskDebugString(debug);
        GxPrintErrorLog(u"GxTaskUITipHelpIs/Image not found:%s [%s]\n", file, debug);
        return false;
    }
    return true;
}

void GxTaskUITipHelpIs::ReleaseImages() { m_pFrameImage = nullptr; }

int32_t GxTaskUITipHelpIs::GetPatternCount() const { return m_pFrameImage ? m_pFrameImage->GetPatternCount() : 0; }

void GxTaskUITipHelpIs::SetTextFontIndex(int32_t index)
{
    if (!GxUIIsFontIndex(index)) {
        GxPrintErrorLogA("GxTaskUITipHelpIs/SetTextFontIndex: no system font %d, font %d taken\n", index,
                         kDefaultFontIndex);
        index = kDefaultFontIndex;
    }
    m_TextFontIndex = index;
    m_TextFontSize = GxUIFontSize(index);
}

int64_t GxTaskUITipHelpIs::WalkText(std::vector<GxUITextPlace>* places, int64_t* widest) const
{
    std::vector<GxUITextPlace> measured;
    // Without places, the walk writes into a local vector that is then thrown away.
    std::vector<GxUITextPlace>& out = places ? *places : measured;
    GxTextWalk walk;
    walk.fontSize = m_TextFontSize;
    walk.wrap = true;
    walk.wrapWidth = m_NewLineWidth;
    walk.lineBreak = GxUILineBreakChar();
    walk.lineBreak2 = u'\n';
    const GxTextLayoutEnd laid = GxLayoutText(out, m_Text, walk);
    for (GxUITextPlace& p : out) {
        p.x += m_Padding;
        p.y += m_Padding;
    }
    // widest stays 0 when nothing was placed; otherwise a widest extent of 100 with a 16-pixel
    // font gives 116.
    if (widest) *widest = laid.chars > 0 ? std::max<int64_t>(0, laid.widest + m_TextFontSize) : 0;
    // A text that ends with a break or a wrap has no last line of its own.
    return laid.x == 0 && laid.line > 0 ? laid.line - 1 : laid.line;
}

int32_t GxTaskUITipHelpIs::MeasureText(int32_t* widest)
{
    int64_t wide = 0;
    const int64_t last = WalkText(nullptr, &wide);
    if (widest) *widest = ClampToInt32(wide);
    return ClampToInt32(last);
}

void GxTaskUITipHelpIs::SetText(const char16_t* text)
{
    GxTaskUIBase::SetText(text);
    int64_t widest = 0;
    const int64_t last = WalkText(nullptr, &widest);
    const int64_t size = m_TextFontSize, padding = m_Padding;
    m_Width = ClampToInt32(kCellSize * std::max<int64_t>(2, (widest + size + 2 * padding - 1) / kCellSize));
    m_Height = ClampToInt32(kCellSize * std::max<int64_t>(2, ((last + 2) * size + 2 * padding - 1) / kCellSize));
    if (m_Text.empty()) Hide();
}

int GxTaskUITipHelpIs::ShowAt(const GxVector3& p)
{
    // The first SetPos serves to read the absolute position the parent gives. The flips test that
    // absolute position, while the final clamps test the position as set.
    GxVector3 pos(p.x - kPointerGap, p.y + kPointerGap, p.z + 0.0f, 0.0f);
    SetPos(pos);
    const GxVector3 a = GetAbsolutePos();
    const float w = static_cast<float>(m_Width), h = static_cast<float>(m_Height);
    // With the parent at the origin, width 144 and pointer x 1000 give x 976. Its right edge would
    // then reach 1120, so x becomes 976 - 144 + 48 = 880, and the right edge sits 24 right of the
    // pointer. Leaving at the bottom likewise puts the balloon's bottom 24 above the pointer.
    if (a.x + w > kScreenWidth) pos.x = pos.x - w + 2.0f * kPointerGap;
    if (a.y + h > kScreenHeight) pos.y = pos.y - h - 2.0f * kPointerGap;
    if (pos.x < 0.0f) pos.x = 0.0f;
    if (pos.y < 0.0f) pos.y = 0.0f;
    if (pos.x + w > kScreenWidth) pos.x = kScreenWidth - w;
    if (pos.y + h > kScreenHeight) pos.y = kScreenHeight - h;
    SetPos(pos);
    return 0;
}

int GxTaskUITipHelpIs::OnMouseMove(const GxMousePoint& pt, uint32_t keyState)
{
    (void)pt; (void)keyState;
    if (IsUIInputEnabled() && m_AutoHide && IsVisible()) Hide();
    return 0;
}

void GxTaskUITipHelpIs::DrawFrame(const GxVector3& o)
{
    // Nothing is drawn without a picture or at a non-finite origin.
    if (!m_pFrameImage || !std::isfinite(o.x) || !std::isfinite(o.y)) return;
    const GxActorVisualParam& v = m_Visual;
    // The actor's alpha scales the colour's own alpha, so 1.0 at alpha 128 becomes about 0.5.
    const GxFColor diffuse(v.m_Color0.r, v.m_Color0.g, v.m_Color0.b,
                           v.m_Color0.a * static_cast<float>(v.m_Alpha) / 255.0f);
    // Columns and rows count whole cells; any remainder of the width or height is not drawn.
    const int64_t columns = m_Width / kCellSize, rows = m_Height / kCellSize;
    int64_t rowFirst = 0, rowEnd = 0, columnFirst = 0, columnEnd = 0;
    VisibleTiles(o.y, rows, kScreenHeight, rowFirst, rowEnd);
    VisibleTiles(o.x, columns, kScreenWidth, columnFirst, columnEnd);
    for (int64_t r = rowFirst; r < rowEnd; ++r) {
        const int32_t cellRow = FrameCell(r, rows);
        for (int64_t c = columnFirst; c < columnEnd; ++c) {
            const int32_t cellColumn = FrameCell(c, columns);
            GxMatrix m;
            // Tiles step 16 pixels from the origin with no scale or rotation. The clip picks that
            // tile's cell from the 64 x 64 picture, so a last column takes x 48 to 64.
            m.SetTranslation(o.x + static_cast<float>(kCellSize * c), o.y + static_cast<float>(kCellSize * r), o.z);
            const GxRect clip{kCellSize * cellColumn, kCellSize * cellRow, kCellSize * cellColumn + kCellSize,
                              kCellSize * cellRow + kCellSize};
            GxDrawCrammedPatternClipped(m_pFrameImage, m_PatternIndex, m, diffuse, v.m_Color1, v.m_BlendMode, clip);
        }
    }
}

int GxTaskUITipHelpIs::Draw(int32_t param, int32_t layer)
{
    (void)param; (void)layer;
    if (!IsUIVisible()) return 0;
    const GxActorVisualParam& v = m_Visual;
    const GxVector3 o = GetAbsolutePos();
    GxGraphics::BeginScene();
    GxGraphics::SetDefaultRenderState();
    GxGraphics::SetTextureFilter(kPointFilter);
    DrawFrame(o);
    std::vector<GxUITextPlace> places;
    // The text is laid out again on every draw, so setters show at the next frame; the balloon's
    // size changes only in SetText.
    WalkText(&places, nullptr);
    GxUIDrawTextPlaces(places, m_TextFontIndex, o, v.m_Scale, GxUIScaleColorAlpha(m_TextColor, v.m_Alpha),
                       GxUIScaleColorAlpha(m_EdgeColor, v.m_Alpha), m_UseEdge, v.m_BlendMode);
    GxGraphics::EndScene();
    return 0;
}

bool GxTaskUITipHelpIs::WriteContent(GxContentWriterBase& w)
{
    GxTaskUIBase::WriteContent(w);
    w.WriteGxStringStdW("m_ImageName", m_ImageName);
    w.WriteGxStringStdW("m_ImageSetName", m_ImageSetName);
    w.WriteGxS32("m_PatternIndex", m_PatternIndex);
    w.WriteGxS32("m_TextFontIndex", m_TextFontIndex);
    w.WriteGxS32("m_TextFontSize", m_TextFontSize);
    w.WriteGxU32("m_TextColor", m_TextColor);
    w.WriteGxU32("m_EdgeColor", m_EdgeColor);
    w.WriteGxBool("m_UseEdge", m_UseEdge);
    w.WriteGxS32("m_NewLineWidth", m_NewLineWidth);
    w.WriteGxBool("m_AutoHide", m_AutoHide);
    w.WriteGxS32("m_Padding", m_Padding);
    return w.GetErrorCount() == 0;
}

bool GxTaskUITipHelpIs::ReadContent(GxContentReaderBase& r)
{
    // The keys match those WriteContent writes. The stored font size is kept as it is, and only
    // the index is checked.
    GxTaskUIBase::ReadContent(r);
    r.ReadGxStringStdW("m_ImageName", m_ImageName);
    r.ReadGxStringStdW("m_ImageSetName", m_ImageSetName);
    r.ReadGxS32("m_PatternIndex", m_PatternIndex);
    r.ReadGxS32("m_TextFontIndex", m_TextFontIndex);
    r.ReadGxS32("m_TextFontSize", m_TextFontSize);
    r.ReadGxU32("m_TextColor", m_TextColor);
    r.ReadGxU32("m_EdgeColor", m_EdgeColor);
    r.ReadGxBool("m_UseEdge", m_UseEdge);
    r.ReadGxS32("m_NewLineWidth", m_NewLineWidth);
    r.ReadGxBool("m_AutoHide", m_AutoHide);
    r.ReadGxS32("m_Padding", m_Padding);
    if (!GxUIIsFontIndex(m_TextFontIndex)) {
        GxPrintErrorLogA("GxTaskUITipHelpIs/ReadContent: no system font %d, font %d taken\n", m_TextFontIndex,
                         kDefaultFontIndex);
        m_TextFontIndex = kDefaultFontIndex;
    }
    // The picture pointer is dropped after reading, so a frame appears only once LoadImages runs
    // again.
    ReleaseImages();
    ResetEventState();
    return r.GetErrorCount() == 0;
}

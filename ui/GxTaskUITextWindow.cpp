/*
 * Keeps its own copy of the text, which m_Layout reads through a pointer, and lays it out whole.
 * SetMessage clears the old layout, cuts the text, resets the colour and steps the layout to its
 * end, and Bind refreshes the line pitch before every step. The layout's character and ruby
 * records then serve both the line queries and Draw. Draw turns the window of lines chosen by
 * SetShownLines into glyphs and shadows, cut at a bottom edge.
 */
#include "ui/GxTaskUITextWindow.h"

#include <algorithm>
#include <cmath>

#include "ui/DBUIModuleData.h"
#include "graphics/GxFontGlobals.h"
#include "graphics/GxGraphics.h"
#include "graphics/GxTextLayout.h"
#include "graphics/GxRenderState.h"
#include "ui/GxUISettings.h"

namespace {

constexpr uint32_t kPointFilter = 1;
constexpr int32_t kShadowBlend = BLENDMODE_ALPHA;

}  // namespace

// The layout is given m_WindowText by address; that member is declared before m_Layout, so it
// already exists when the layout is built. The line height is one pixel more than the text size,
// e.g. 25 for a 24-pixel font.
GxTaskUITextWindowFx::GxTaskUITextWindowFx(GxTaskBase* parent, const char16_t* taskName, const char16_t* localName,
                                           int32_t localIndex)
    : GxTaskUIPanelFx(parent, taskName, localName, localIndex), m_Layout(&m_WindowText, false)
{
    SetTaskType(GxUIModuleType::TextWindowFx);
    const GxUISettings& sc = GxMessageSystemConfig();
    m_Layout.m_TextFontSize = GxMessageFontSize(GxMessageLayout::kDefaultTextFont);
    m_Layout.m_RubyFontSize = GxMessageFontSize(GxMessageLayout::kDefaultRubyFont);
    m_Layout.m_LetterMarginWidth = 0;
    m_Layout.m_RubyMarginHeight = m_Layout.m_RubyFontSize;
    m_LineHeight = GxMessageSaturate(int64_t{m_Layout.m_TextFontSize} + 1);
    m_Layout.m_TextColor = sc.m_SystemTextColor0;
    m_ShadowColor = sc.m_SystemShadowColor;
}

GxTaskUITextWindowFx::~GxTaskUITextWindowFx() = default;

void GxTaskUITextWindowFx::Bind()
{
    // The line pitch adds the ruby font size only while ruby is on: a 25-pixel line height with a
    // 12-pixel ruby gives 37, and 25 without ruby. Bind runs before every layout step, so a ruby
    // flag changed between texts applies to the next layout.
    m_Layout.Bind(GxMessageSystemConfig().m_SystemTextColor0);
    m_Layout.m_TextTotalHeight = GxMessageSaturate(int64_t{m_LineHeight} + (m_RubyOn ? m_Layout.m_RubyFontSize : 0));
}

void GxTaskUITextWindowFx::ApplyModule(const DBUIModuleData& module)
{
    GxTaskUIPanelFx::ApplyModule(module);
    SetTextFont(module.FontIndex);
    SetTextRegion(module.ClientLeft, module.ClientTop, module.ClientWidth, module.ClientHeight);
}

void GxTaskUITextWindowFx::SetText(const char16_t* text)
{
    SetMessage(text ? std::u16string(text) : std::u16string(), false, false);
}

int32_t GxTaskUITextWindowFx::SetTextFont(int32_t index) { return m_Layout.SetTextFont(index, "GxTaskUITextWindowFx"); }

int32_t GxTaskUITextWindowFx::SetRubyFont(int32_t index) { return m_Layout.SetRubyFont(index, "GxTaskUITextWindowFx"); }

void GxTaskUITextWindowFx::SetTextRegion(int32_t left, int32_t top, int32_t width, int32_t height)
{
    m_Layout.SetTextRegion(left, top, width, height);
}

void GxTaskUITextWindowFx::ClearMessage()
{
    m_WindowText.clear();
    m_Layout.Restart();
    m_FirstLine = 0;
    m_ShownLines = -1;
}

void GxTaskUITextWindowFx::SetShownLines(int32_t first, int32_t count)
{
    // A negative first becomes 0, and any negative count becomes -1, which draws every line from
    // first.
    m_FirstLine = std::max(0, first);
    m_ShownLines = count < 0 ? -1 : count;
}

namespace {

// The line of a record laid out at pen y, on a page of the given pitch.
int64_t LineOf(float y, int32_t pitch) { return pitch > 0 ? static_cast<int64_t>(std::floor(y / static_cast<float>(pitch) + 0.5f)) : 0; }

}  // namespace

int32_t GxTaskUITextWindowFx::GetPageLineCount() const
{
    const int32_t pitch = m_Layout.m_TextTotalHeight;
    int64_t lines = 0;
    for (const GxMessageCharElement& e : m_Layout.m_ShowChars) lines = std::max(lines, LineOf(e.m_OffsetPos.y, pitch) + 1);
    for (const GxMessageRubyElement& r : m_Layout.m_Rubies) lines = std::max(lines, LineOf(r.m_OffsetPos.y, pitch) + 1);
    return GxMessageSaturate(lines);
}

int32_t GxTaskUITextWindowFx::GetLinesHeight(int32_t count) const
{
    // With ruby on, a ruby margin of 12, pitch 37 and a 24-pixel font, 2 lines take 12 + 37 + 24 +
    // 2 = 75 pixels.
    if (count <= 0) return 0;
    // A glyph is as tall as the size; its shadow lies 2 pixels lower.
    return GxMessageSaturate(int64_t{m_RubyOn ? m_Layout.m_RubyMarginHeight : 0} +
                             int64_t{count - 1} * m_Layout.m_TextTotalHeight + m_Layout.m_TextFontSize + 2);
}

void GxTaskUITextWindowFx::SetMessage(const std::u16string& text, bool ignoreKinsoku, bool disableAutoNewline)
{
    // Clearing first drops the old records and the shown-line window before the new text is laid
    // out.
    ClearMessage();
    m_Layout.m_IgnoreKinsoku = ignoreKinsoku;
    m_Layout.m_DisenableAutoNewline = disableAutoNewline;
    // A U+0000 would stop the layout short of the end and ProcessAllChars would never return.
    const size_t nul = text.find(u'\0');
    m_WindowText = nul == std::u16string::npos ? text : text.substr(0, nul);
    // The colour returns to the system colour, so a colour left by the previous text does not
    // carry over.
    m_Layout.m_TextColor = GxMessageSystemConfig().m_SystemTextColor0;
    ProcessAllChars();
}

bool GxTaskUITextWindowFx::ProcessAllChars()
{
    Bind();
    // The do-while takes one step even when nothing remains, then runs until the layout reports no
    // rest.
    do {
        m_Layout.ProcessNextChar();
    } while (m_Layout.GetRestCharCount() > 0);
    return false;
}

bool GxTaskUITextWindowFx::ProcessNextChar()
{
    Bind();
    return m_Layout.ProcessNextChar();
}

void GxTaskUITextWindowFx::NewLine()
{
    Bind();
    m_Layout.NewLine();
}

int GxTaskUITextWindowFx::Draw(int32_t param, int32_t layer)
{
    GxTaskUIPanelFx::Draw(param, layer);
    if (!m_VisibleText || !IsUIVisible()) return 0;
    GxGraphics::BeginScene();
    GxGraphics::SetDefaultRenderState();
    GxGraphics::SetTextureFilter(kPointFilter);
    const GxVector3 abs = GetAbsolutePos();
    const GxVector2 scale(m_Visual.m_Scale.x, m_Visual.m_Scale.y);
    const int32_t alpha = m_Visual.m_Alpha;
    const uint32_t shadowColor = GxMessageScaleAlpha(m_ShadowColor, alpha);
    // The lines shown, moved up to the region's top; the text keeps to them, or to its region
    // when it shows them all (a page taller than it is cut at the region's bottom), so that
    // windows stacked as rows never overlap.
    GxMessageLineWindow lines;
    // With first 2, count 1 and pitch 37, the window runs from y 74 to 111, and bottom is the
    // region top plus GetLinesHeight(1). Without a count, bottom is the region top plus its
    // height, where a negative height counts as 0.
    lines.top = int64_t{m_FirstLine} * m_Layout.m_TextTotalHeight;
    if (m_ShownLines >= 0) lines.end = lines.top + int64_t{m_ShownLines} * m_Layout.m_TextTotalHeight;
    const int64_t bottom = int64_t{m_Layout.m_TextRegionTop} +
                           (m_ShownLines >= 0 ? GetLinesHeight(m_ShownLines) : std::max(0, m_Layout.m_TextRegionHeight));
    if (m_RubyOn)
        GxMessageDrawRubies(m_Layout, GxMessageSaturate(int64_t{m_LineHeight} + m_Layout.m_RubyFontSize), abs, scale, m_UseShadow,
                            GxMessageScaleAlpha(m_Layout.m_TextColor, alpha), shadowColor, m_Visual.m_BlendMode, bottom,
                            lines);
    if (GxGDIFontMap* atlas = GxGetGDIFontMap(m_Layout.m_TextFontIndex)) {
        const float left = static_cast<float>(m_Layout.m_TextRegionLeft);
        const float top = static_cast<float>(m_Layout.m_TextRegionTop) +
                          static_cast<float>(m_RubyOn ? m_Layout.m_RubyMarginHeight : 0);
        // The records of the lines shown follow each other (a page is laid out line by line);
        // what the frame draws of them counts with every other text.
        const std::vector<GxMessageCharElement>& chars = m_Layout.m_ShowChars;
        // Records above the window are skipped, then those the window holds are counted.
        // GxTextFrameAllow(to - from) decides how many of them this frame draws, starting at from.
        size_t from = 0;
        while (from < chars.size() && chars[from].m_OffsetPos.y < static_cast<float>(lines.top)) ++from;
        size_t to = from;
        while (to < chars.size() && lines.Holds(chars[to].m_OffsetPos.y)) ++to;
        const size_t shown = from + GxTextFrameAllow(to - from);
        for (size_t i = from; i < shown; ++i) {
            const GxMessageCharElement& e = chars[i];
            const GxGlyphRecord glyph = atlas->GetGlyph(e.m_Char);
            // A character without a glyph texture draws neither itself nor a shadow.
            if (!glyph.texture) continue;
            // Subtracting the window's top puts the first shown line at the region's top.
            const float x = left + e.m_OffsetPos.x, y = top + e.m_OffsetPos.y - static_cast<float>(lines.top);
            // A stored position far off (or not a number) draws nothing anyway.
            const int64_t glyphTop = y > -1.0e9f && y < 1.0e9f ? static_cast<int64_t>(std::floor(y)) : 0;
            GxGlyphRecord shadow = glyph, cut = glyph;
            // The shadow is the same glyph 2 pixels right and lower. It is cut from its own top
            // against the same bottom, so it can lose rows the glyph keeps, and each copy is drawn
            // only when its cut returns true.
            if (m_UseShadow && GxCutGlyphBelow(shadow, glyphTop + 2, bottom))
                GxGraphics::DrawGlyph(shadow, (x + 2.0f) * scale.x + abs.x, (y + 2.0f) * scale.y + abs.y, scale,
                                      shadowColor, 0, kShadowBlend);
            if (GxCutGlyphBelow(cut, glyphTop, bottom))
                GxGraphics::DrawGlyph(cut, x * scale.x + abs.x, y * scale.y + abs.y, scale,
                                      GxMessageScaleAlpha(e.m_Color, alpha), 0, m_Visual.m_BlendMode);
        }
    }
    GxGraphics::EndScene();
    return 0;
}

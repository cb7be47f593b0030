/*
 * Shows a message over a panel by handing the text to m_Layout, which reveals it character by
 * character, pauses at click waits and records each shown character with its offset and colour.
 * SetMessage resets the layout, stores the text cut at its first U+0000 and, for already-read
 * text, may reveal a page at once. Update runs down the wait and advances characters, while
 * ProcessClick and FlushMessage answer player input. Each path that steps the layout calls Bind
 * first. Draw chooses a bitmap-font path or a glyph-atlas path, and WriteContent and ReadContent
 * store and restore the text, shown characters, rubies and layout fields in one shared order.
 */
#include "ui/GxTaskUIMessageWindow.h"

#include <algorithm>
#include <cmath>

#include "ui/DBUIModuleData.h"
#include "task/GxTaskManage.h"
#include "core/GxCharClass.h"
#include "core/GxContentReader.h"
#include "core/GxContentWriter.h"
#include "core/GxWork.h"
#include "graphics/GxFontGlobals.h"
#include "graphics/GxGraphics.h"
#include "graphics/GxTextLayout.h"
#include "graphics/GxRenderState.h"
#include "ui/GxUISettings.h"

namespace {

// Point sampling, so glyphs are drawn pixel for pixel.
constexpr uint32_t kPointFilter = 1;
// Shadows and outlines are always alpha-blended, whatever the actor's mode.
constexpr int32_t kShadowBlend = BLENDMODE_ALPHA;

// find returns npos when there is no U+0000, and substr then keeps the whole text. The work
// charged is the units searched plus the units copied: 10 units with a U+0000 at index 4 charge
// 14.
std::u16string CutAtNul(std::u16string_view text)
{
    // A U+0000 would stop the layout without ending the text: flushes and reveals would spin.
    const std::u16string_view kept = text.substr(0, text.find(u'\0'));
    GxChargeFrameWork(text.size() + kept.size());  // searched and copied
    return std::u16string(kept);
}

}  // namespace

GxTaskUIMessageWindowFx::GxTaskUIMessageWindowFx(GxTaskBase* parent, const char16_t* taskName,
                                                 const char16_t* localName, int32_t localIndex)
    : GxTaskUIPanelFx(parent, taskName, localName, localIndex), m_Layout(&m_Text, true)
{
    SetTaskType(GxUIModuleType::MessageWindowFx);
    const GxUISettings& sc = GxMessageSystemConfig();
    m_Layout.m_TextFontSize = GxMessageFontSize(GxMessageLayout::kDefaultTextFont);
    m_Layout.m_RubyFontSize = GxMessageFontSize(GxMessageLayout::kDefaultRubyFont);
    m_Layout.m_LetterMarginWidth = 4;
    // The ruby margin equals the ruby font size, and the line height is ruby plus text plus 1:
    // ruby 12 and text 24 give 37, saturated into int32_t.
    m_Layout.m_RubyMarginHeight = m_Layout.m_RubyFontSize;
    m_Layout.m_TextTotalHeight =
        GxMessageSaturate(int64_t{m_Layout.m_RubyFontSize} + m_Layout.m_TextFontSize + 1);
    m_Layout.m_TextColor = sc.m_MeswinTextColor0;
    m_ShadowColor = sc.m_MeswinShadowColor;
    m_EdgeColor = sc.m_MeswinEdgeColor;
}

GxTaskUIMessageWindowFx::~GxTaskUIMessageWindowFx() = default;

// The configured base text colour is passed to the layout each time before it steps.
void GxTaskUIMessageWindowFx::Bind() { m_Layout.Bind(GxMessageSystemConfig().m_MeswinTextColor0); }

void GxTaskUIMessageWindowFx::ApplyModule(const DBUIModuleData& module)
{
    GxTaskUIPanelFx::ApplyModule(module);
    SetTextFont(module.FontIndex);
    // The font and text region come from the module after the panel base has applied its part.
    SetTextRegion(module.ClientLeft, module.ClientTop, module.ClientWidth, module.ClientHeight);
}

void GxTaskUIMessageWindowFx::SetText(const char16_t* text)
{
    // A null text becomes an empty message, set with auto click waits on and marked unread, with
    // line-break rules and automatic newlines left on.
    SetMessage(text ? std::u16string(text) : std::u16string(), true, false, false, false);
}

int32_t GxTaskUIMessageWindowFx::SetTextFont(int32_t index) { return m_Layout.SetTextFont(index, "GxTaskUIMessageWindowFx"); }

int32_t GxTaskUIMessageWindowFx::SetRubyFont(int32_t index) { return m_Layout.SetRubyFont(index, "GxTaskUIMessageWindowFx"); }

void GxTaskUIMessageWindowFx::SetTextRegion(int32_t left, int32_t top, int32_t width, int32_t height)
{
    m_Layout.SetTextRegion(left, top, width, height);
}

void GxTaskUIMessageWindowFx::SetProcessPos(int32_t pos)
{
    // The stored position is clamped by the layout straight away.
    m_Layout.m_ProcessPos = pos;
    m_Layout.ClampProcessPos();
}

void GxTaskUIMessageWindowFx::ClearMessage()
{
    // m_ReadedFlag is left alone; SetMessage sets it itself.
    m_Text.clear();
    m_Layout.Restart();
    m_Layout.m_ChangeColor = false;
    m_Layout.m_EnableAutoClickWait = false;
    m_Layout.m_ClickWaiting = false;
}

void GxTaskUIMessageWindowFx::SetMessage(std::u16string_view text, bool enableAutoClickWait, bool readed,
                                         bool ignoreKinsoku, bool disableAutoNewline)
{
    // Clearing comes first so no flag or revealed character of the earlier message survives. The
    // text colour is then reset to the configured base.
    ClearMessage();
    m_Text = CutAtNul(text);
    m_Layout.m_EnableAutoClickWait = enableAutoClickWait;
    m_ReadedFlag = readed;
    m_Layout.m_IgnoreKinsoku = ignoreKinsoku;
    m_Layout.m_DisenableAutoNewline = disableAutoNewline;
    m_Layout.m_TextColor = GxMessageSystemConfig().m_MeswinTextColor0;
    ShowReadPage();
}

void GxTaskUIMessageWindowFx::ShowReadPage()
{
    // Runs only for read text when the user has fast display of read text turned on. It reveals
    // characters until none are left.
    if (!m_ReadedFlag || !GxMessageUserConfig().m_FastShowReadedText) return;
    m_Layout.m_WaitTimeLeft = 0;
    Bind();
    while (m_Layout.GetRestCharCount() > 0) {
        // When a step reports true, the loop ends only at a click wait whose text at m_ProcessPos
        // reads "%p". Any other stop is passed and revealing goes on.
        if (!m_Layout.ProcessNextChar()) continue;
        // A click wait the page turns after ("%c%p") holds the page until the player clicks.
        const size_t at = static_cast<size_t>(m_Layout.m_ProcessPos);
        if (m_Layout.m_ClickWaiting && at + 1 < m_Text.size() && m_Text[at] == u'%' && m_Text[at + 1] == u'p') return;
    }
}

bool GxTaskUIMessageWindowFx::ProcessNextChar()
{
    Bind();
    return m_Layout.ProcessNextChar();
}

// Returns true only when a click ends a click wait with nothing left to show. A wait with text
// remaining is released and, for a read page, revealed at once. Without a wait, the click flushes
// up to the next click wait.
bool GxTaskUIMessageWindowFx::ProcessClick()
{
    m_Layout.m_WaitTimeLeft = 0;
    if (m_Layout.m_ClickWaiting) {
        m_Layout.m_ClickWaiting = false;
        if (GetRestCharCount() == 0) return true;
        ShowReadPage();
        return false;
    }
    if (GetRestCharCount() > 0) FlushMessage(false, false);
    return false;
}

// With toEnd set, every character is revealed straight through click waits. Otherwise revealing
// stops at the first click wait and returns true. With onlyIfRead set, unread text is left as it
// is.
bool GxTaskUIMessageWindowFx::FlushMessage(bool toEnd, bool onlyIfRead)
{
    m_Layout.m_WaitTimeLeft = 0;
    if (onlyIfRead && !m_ReadedFlag) return false;
    if (!toEnd && m_Layout.m_ClickWaiting) return true;
    Bind();
    while (m_Layout.GetRestCharCount() > 0) {
        m_Layout.ProcessNextChar();
        if (!toEnd && m_Layout.m_ClickWaiting) return true;
    }
    return false;
}

int GxTaskUIMessageWindowFx::Update(int32_t step, int64_t elapsed)
{
    GxTaskUIPanelFx::Update(step, elapsed);
    Bind();
    // Catch-up steps pass 0, so the wait runs down once per frame.
    m_Layout.AddWait(-(elapsed / 1000));
    if (m_Layout.m_WaitTimeLeft <= 0) {
        while (m_Layout.GetRestCharCount() > 0 && !m_Layout.m_ClickWaiting) {
            // A step that reports true asks the manager to end this frame's catch-up steps and
            // stops revealing. A step that sets a new wait also stops the loop.
            if (m_Layout.ProcessNextChar()) {
                if (GxTaskManage* manager = GetManager()) manager->RequestEndUpdateSteps();
                break;
            }
            if (m_Layout.m_WaitTimeLeft > 0) break;
        }
    }
    // A negative remainder is dropped, so a long frame does not shorten the next wait.
    if (m_Layout.m_WaitTimeLeft < 0) m_Layout.m_WaitTimeLeft = 0;
    return 0;
}

// ---- Drawing ----

uint32_t GxTaskUIMessageWindowFx::CharColor(const GxMessageCharElement& e) const
{
    // A colour set on the character wins; otherwise read text uses the second configured colour if
    // the user asked for it, and the base colour otherwise. The result is scaled by the actor's
    // alpha.
    const GxUISettings& sc = GxMessageSystemConfig();
    uint32_t color = sc.m_MeswinTextColor0;
    if (e.m_ChangeColorFlag)
        color = e.m_Color;
    else if (m_ReadedFlag && GxMessageUserConfig().m_ChangeColorReadedText)
        color = sc.m_MeswinTextColor1;
    return GxMessageScaleAlpha(color, m_Visual.m_Alpha);
}

int GxTaskUIMessageWindowFx::Draw(int32_t param, int32_t layer)
{
    // The panel draws first, so the text lies over it, and rubies are drawn before the characters.
    GxTaskUIPanelFx::Draw(param, layer);
    if (!m_VisibleText || !IsUIVisible()) return 0;
    GxGraphics::BeginScene();
    GxGraphics::SetDefaultRenderState();
    GxGraphics::SetTextureFilter(kPointFilter);
    const GxVector3 abs = GetAbsolutePos();
    const GxVector2 scale(m_Visual.m_Scale.x, m_Visual.m_Scale.y);
    const uint32_t rubyColor = GxMessageScaleAlpha(m_Layout.m_TextColor, m_Visual.m_Alpha);
    const uint32_t shadowColor = GxMessageScaleAlpha(m_ShadowColor, m_Visual.m_Alpha);
    GxMessageDrawRubies(m_Layout, m_Layout.m_TextTotalHeight, abs, scale, m_UseShadow, rubyColor, shadowColor,
                        m_Visual.m_BlendMode);
    // A bitmap font named by the settings but not loaded would draw nothing: the atlas stands in.
    const GxFontData& bitmap = GxGetMessageWindowFontData();
    // The bitmap path runs only when the settings name a built-in font and its data has a positive
    // cell height.
    if (!GxMessageSystemConfig().m_MeswinTextBuiltinFontName.empty() && bitmap.GetCellHeight() > 0)
        DrawCharsBitmap(abs, scale, shadowColor);
    else
        DrawCharsAtlas(abs, scale, shadowColor);
    GxGraphics::EndScene();
    return 0;
}

void GxTaskUIMessageWindowFx::DrawCharsAtlas(const GxVector3& abs, const GxVector2& scale, uint32_t shadowColor)
{
    GxGDIFontMap* atlas = GxGetGDIFontMap(m_Layout.m_TextFontIndex);
    if (!atlas) return;
    // The shadow moves 3 pixels when an edge is drawn and 2 otherwise, so the shadow shows past
    // the edge.
    const float d = m_EdgeColor != 0 ? 3.0f : 2.0f;
    const float left = static_cast<float>(m_Layout.m_TextRegionLeft);
    const float top = static_cast<float>(m_Layout.m_TextRegionTop) + static_cast<float>(m_Layout.m_RubyMarginHeight);
    auto sx = [&](float x) { return x * scale.x + abs.x; };
    auto sy = [&](float y) { return y * scale.y + abs.y; };
    // The page is the window's own; what the frame draws of it counts with every other text.
    const size_t shown = GxTextFrameAllow(m_Layout.m_ShowChars.size());
    // Drawing order is shadow, edge, then glyph, so the glyph lands on top. Positions are in
    // window space, then scaled and moved to the window's absolute position by sx and sy.
    for (size_t i = 0; i < shown; ++i) {
        const GxMessageCharElement& e = m_Layout.m_ShowChars[i];
        const GxGlyphRecord glyph = atlas->GetGlyph(e.m_Char);
        if (!glyph.texture) continue;
        const float x = left + e.m_OffsetPos.x, y = top + e.m_OffsetPos.y;
        if (m_UseShadow) GxGraphics::DrawGlyph(glyph, sx(x + d), sy(y + d), scale, shadowColor, 0, kShadowBlend);
        if (m_EdgeColor != 0) GxGraphics::DrawGlyphEdge(glyph, sx(x), sy(y), 1.0f, scale, m_EdgeColor, 0, kShadowBlend);
        GxGraphics::DrawGlyph(glyph, sx(x), sy(y), scale, CharColor(e), 0, m_Visual.m_BlendMode);
    }
}

void GxTaskUIMessageWindowFx::DrawCharsBitmap(const GxVector3& abs, const GxVector2& scale, uint32_t shadowColor)
{
    GxFontData* font = &GxGetMessageWindowFontData();
    const float d = m_EdgeColor != 0 ? 3.0f : 2.0f;
    const float s = static_cast<float>(m_Layout.m_TextFontSize);
    // Each character is drawn as its own one-character string at a scaled, offset position.
    auto draw = [&](const std::u16string& one, float x, float y, uint32_t color, int32_t blend) {
        GxGraphics::DrawTextFontData(font, one, x * scale.x + abs.x, y * scale.y + abs.y, scale, GxVector3(),
                                     GxVector2(), color, 0, blend);
    };
    for (const GxMessageCharElement& e : m_Layout.m_ShowChars) {
        if (!font->HasGlyph(e.m_Char)) continue;
        std::u16string one;
        GxAppendCodePoint(one, e.m_Char);
        // Centred in the cell its width class gives it at the text size.
        const float cell = static_cast<float>(GxGetCharWidth(e.m_Char)) * s * 0.5f;
        const float glyphWidth = static_cast<float>(font->GetGlyphWidth(e.m_Char));
        const float x = std::trunc(static_cast<float>(m_Layout.m_TextRegionLeft) + e.m_OffsetPos.x +
                                   (cell - glyphWidth) * 0.5f);
        const float y = std::trunc(static_cast<float>(m_Layout.m_TextRegionTop) + e.m_OffsetPos.y +
                                   static_cast<float>(m_Layout.m_RubyMarginHeight));
        if (m_UseShadow) draw(one, x + d, y + d, shadowColor, kShadowBlend);
        // The edge is made from four diagonal one-pixel copies in the edge colour, drawn beneath
        // the character.
        if (m_EdgeColor != 0) {
            draw(one, x - 1.0f, y - 1.0f, m_EdgeColor, kShadowBlend);
            draw(one, x + 1.0f, y + 1.0f, m_EdgeColor, kShadowBlend);
            draw(one, x + 1.0f, y - 1.0f, m_EdgeColor, kShadowBlend);
            draw(one, x - 1.0f, y + 1.0f, m_EdgeColor, kShadowBlend);
        }
        draw(one, x, y, CharColor(e), m_Visual.m_BlendMode);
    }
}

// ---- Saved form ----

bool GxTaskUIMessageWindowFx::WriteContent(GxContentWriterBase& w)
{
    // Fields are written in the exact order ReadContent reads them, so a change to one needs the
    // same change to the other.
    GxTaskUIBase::WriteContent(w);
    const GxMessageLayout& l = m_Layout;
    // The text in the window may be a text line as long as a text: its encoding is charged.
    GxChargeFrameWork(kGxWorkPerRecordedUnit * m_Text.size());
    w.WriteGxStringStdW("m_Text", m_Text);
    // The stored form keeps UTF-16 units: a character above U+FFFF is two items of one place, its
    // surrogates, which the reader joins again.
    std::u16string units;
    // The list count is in UTF-16 units, so a character above U+FFFF counts twice. Its two items
    // carry the same offset, colour and flag.
    for (const GxMessageCharElement& e : l.m_ShowChars) GxAppendCodePoint(units, e.m_Char);
    w.WriteListBegin("m_ShowChars", "", static_cast<uint32_t>(units.size()));
    for (const GxMessageCharElement& e : l.m_ShowChars) {
        std::u16string one;
        GxAppendCodePoint(one, e.m_Char);
        for (char16_t unit : one) {
            w.WriteListItemBegin();
            w.WriteGxU16("m_Char", unit);
            w.WriteGxVector3("m_OffsetPos", e.m_OffsetPos);
            w.WriteGxU32("m_Color", e.m_Color);
            w.WriteGxBool("m_ChangeColorFlag", e.m_ChangeColorFlag);
            w.WriteListItemEnd();
        }
    }
    w.WriteListEnd();
    // Each ruby stores its text, the two character widths and its offset.
    w.WriteListBegin("m_Rubies", "", static_cast<uint32_t>(l.m_Rubies.size()));
    for (const GxMessageRubyElement& r : l.m_Rubies) {
        w.WriteListItemBegin();
        w.WriteGxStringStdW("m_Text", r.m_Text);
        w.WriteGxS32("m_RubyCharWidth", r.m_RubyCharWidth);
        w.WriteGxS32("m_RubyUnderCharWidth", r.m_RubyUnderCharWidth);
        w.WriteGxVector3("m_OffsetPos", r.m_OffsetPos);
        w.WriteListItemEnd();
    }
    w.WriteListEnd();
    w.WriteGxS32("m_TextRegionLeft", l.m_TextRegionLeft);
    w.WriteGxS32("m_TextRegionTop", l.m_TextRegionTop);
    w.WriteGxS32("m_TextRegionWidth", l.m_TextRegionWidth);
    w.WriteGxS32("m_TextRegionHeight", l.m_TextRegionHeight);
    w.WriteGxS32("m_TextFontIndex", l.m_TextFontIndex);
    w.WriteGxS32("m_RubyFontIndex", l.m_RubyFontIndex);
    w.WriteGxS32("m_TextFontSize", l.m_TextFontSize);
    w.WriteGxS32("m_RubyFontSize", l.m_RubyFontSize);
    w.WriteGxS32("m_LetterMarginWidth", l.m_LetterMarginWidth);
    w.WriteGxS32("m_RubyMarginHeight", l.m_RubyMarginHeight);
    w.WriteGxS32("m_TextTotalHeight", l.m_TextTotalHeight);
    w.WriteGxS32("m_ProcessPos", l.m_ProcessPos);
    w.WriteGxBool("m_RubyMode", l.m_RubyMode);
    w.WriteGxS32("m_CursorX", l.m_CursorX);
    w.WriteGxS32("m_CursorY", l.m_CursorY);
    w.WriteGxU32("m_TextColor", l.m_TextColor);
    w.WriteGxU32("m_ShadowColor", m_ShadowColor);
    w.WriteGxBool("m_ChangeColor", l.m_ChangeColor);
    w.WriteGxBool("m_VisibleText", m_VisibleText);
    w.WriteGxBool("m_UseShadow", m_UseShadow);
    w.WriteGxBool("m_EnableAutoClickWait", l.m_EnableAutoClickWait);
    w.WriteGxBool("m_ClickWaiting", l.m_ClickWaiting);
    w.WriteGxBool("m_ReadedFlag", m_ReadedFlag);
    w.WriteGxBool("m_IgnoreKinsoku", l.m_IgnoreKinsoku);
    w.WriteGxBool("m_DisenableAutoNewline", l.m_DisenableAutoNewline);
    w.WriteGxS32("m_WaitTimeLeft", l.m_WaitTimeLeft);
    // Returns true only when the writer, base fields included, recorded no error.
    return w.GetErrorCount() == 0;
}

bool GxTaskUIMessageWindowFx::ReadContent(GxContentReaderBase& r)
{
    // Clearing first means nothing of the earlier message is left when reading stops part-way.
    ClearMessage();
    GxTaskUIBase::ReadContent(r);
    GxMessageLayout& l = m_Layout;
    std::u16string text;
    r.ReadGxStringStdW("m_Text", text);
    // Read text is cut at a U+0000 just as SetMessage cuts it.
    m_Text = CutAtNul(text);

    // A stored count is outside data: items are read one by one and never allocated by it; past a
    // failed item the stream is out of step, so the list keeps only the items read whole.
    uint32_t count = 0;
    l.m_ShowChars.clear();
    bool highBefore = false;
    if (r.ReadListBegin("m_ShowChars", count)) {
        for (uint32_t i = 0; i < count; ++i) {
            const int errors = r.GetErrorCount();
            GxMessageCharElement e;
            uint16_t c = 0;
            r.ReadListItemBegin();
            r.ReadGxU16("m_Char", c);
            e.m_Char = static_cast<char16_t>(c);
            r.ReadGxVector3("m_OffsetPos", e.m_OffsetPos);
            r.ReadGxU32("m_Color", e.m_Color);
            r.ReadGxBool("m_ChangeColorFlag", e.m_ChangeColorFlag);
            r.ReadListItemEnd();
            if (r.GetErrorCount() != errors) break;
            // A low surrogate after a high one is the second half of its character.
            if (c >= 0xDC00 && c <= 0xDFFF && highBefore) {
                char32_t& first = l.m_ShowChars.back().m_Char;
                const char16_t pair[2] = {static_cast<char16_t>(first), static_cast<char16_t>(c)};
                size_t at = 0;
                first = GxNextCodePoint(std::u16string_view(pair, 2), at);
                highBefore = false;
                continue;
            }
            highBefore = false;
            // A save keeps no more of a page than the layout would; the rest is read past.
            if (l.m_ShowChars.size() < kGxBoundMessagePageChars) {
                l.m_ShowChars.push_back(e);
                highBefore = c >= 0xD800 && c <= 0xDBFF;
            }
        }
        r.ReadListEnd();
    }
    count = 0;
    size_t units = 0;
    l.m_Rubies.clear();
    if (r.ReadListBegin("m_Rubies", count)) {
        for (uint32_t i = 0; i < count; ++i) {
            const int errors = r.GetErrorCount();
            GxMessageRubyElement e;
            r.ReadListItemBegin();
            r.ReadGxStringStdW("m_Text", e.m_Text);
            r.ReadGxS32("m_RubyCharWidth", e.m_RubyCharWidth);
            r.ReadGxS32("m_RubyUnderCharWidth", e.m_RubyUnderCharWidth);
            r.ReadGxVector3("m_OffsetPos", e.m_OffsetPos);
            r.ReadListItemEnd();
            if (r.GetErrorCount() != errors) break;
            // Each ruby counts its text length, and at least 1. Once the running sum passes
            // kGxBoundMessagePageRubyUnits, this and every later ruby are dropped, since the sum
            // only grows.
            units += std::max<size_t>(1, e.m_Text.size());
            if (units <= kGxBoundMessagePageRubyUnits) l.m_Rubies.push_back(std::move(e));
        }
        r.ReadListEnd();
    }
    // The page is recounted only after both lists are in place.
    l.RecountPage();
    r.ReadGxS32("m_TextRegionLeft", l.m_TextRegionLeft);
    r.ReadGxS32("m_TextRegionTop", l.m_TextRegionTop);
    r.ReadGxS32("m_TextRegionWidth", l.m_TextRegionWidth);
    r.ReadGxS32("m_TextRegionHeight", l.m_TextRegionHeight);
    r.ReadGxS32("m_TextFontIndex", l.m_TextFontIndex);
    r.ReadGxS32("m_RubyFontIndex", l.m_RubyFontIndex);
    // Each stored font index goes through GxMessageCheckFontIndex with the layout's default font
    // index passed as well.
    l.m_TextFontIndex = GxMessageCheckFontIndex(l.m_TextFontIndex, GxMessageLayout::kDefaultTextFont,
                                                "GxTaskUIMessageWindowFx", "ReadContent");
    l.m_RubyFontIndex = GxMessageCheckFontIndex(l.m_RubyFontIndex, GxMessageLayout::kDefaultRubyFont,
                                                "GxTaskUIMessageWindowFx", "ReadContent");
    r.ReadGxS32("m_TextFontSize", l.m_TextFontSize);
    r.ReadGxS32("m_RubyFontSize", l.m_RubyFontSize);
    r.ReadGxS32("m_LetterMarginWidth", l.m_LetterMarginWidth);
    r.ReadGxS32("m_RubyMarginHeight", l.m_RubyMarginHeight);
    r.ReadGxS32("m_TextTotalHeight", l.m_TextTotalHeight);
    r.ReadGxS32("m_ProcessPos", l.m_ProcessPos);
    // The stored position is clamped before later fields are read.
    l.ClampProcessPos();
    r.ReadGxBool("m_RubyMode", l.m_RubyMode);
    r.ReadGxS32("m_CursorX", l.m_CursorX);
    r.ReadGxS32("m_CursorY", l.m_CursorY);
    r.ReadGxU32("m_TextColor", l.m_TextColor);
    r.ReadGxU32("m_ShadowColor", m_ShadowColor);
    r.ReadGxBool("m_ChangeColor", l.m_ChangeColor);
    r.ReadGxBool("m_VisibleText", m_VisibleText);
    r.ReadGxBool("m_UseShadow", m_UseShadow);
    r.ReadGxBool("m_EnableAutoClickWait", l.m_EnableAutoClickWait);
    r.ReadGxBool("m_ClickWaiting", l.m_ClickWaiting);
    r.ReadGxBool("m_ReadedFlag", m_ReadedFlag);
    r.ReadGxBool("m_IgnoreKinsoku", l.m_IgnoreKinsoku);
    r.ReadGxBool("m_DisenableAutoNewline", l.m_DisenableAutoNewline);
    r.ReadGxS32("m_WaitTimeLeft", l.m_WaitTimeLeft);
    // Returns true only when the reader, base fields included, recorded no error.
    return r.GetErrorCount() == 0;
}

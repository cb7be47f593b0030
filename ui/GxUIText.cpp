/*
 * Gives widget text its settings, layout, drawing and colour helpers. Config supplies the settings
 * in force through the core, or a static set of built-in defaults when there is none.
 * GxUILayoutTextBlock runs GxLayoutText with wrapping always on, then moves the places from layout
 * space into client pixels, centring single-line text when asked. GxUIDrawTextPlaces then draws
 * those places from a font atlas, and GxUIKinsoku points line-breaking rules at the same settings'
 * strings.
 */
#include "ui/GxUIText.h"

#include <algorithm>

#include "task/GxCoreServices.h"
#include "core/GxCharClass.h"
#include "graphics/GxFontGlobals.h"
#include "graphics/GxGraphics.h"
#include "ui/GxUISettings.h"

namespace {

const GxUISettings& Config()
{
    // Widgets built before (or without) the settings take the built-in defaults.
    static const GxUISettings defaults;
    // With no core or no settings, the function-local static is returned, so the reference stays
    // valid for the whole program.
    GxCoreServices* core = GxGetCore();
    const GxUISettings* sc = core ? core->GetUISettings() : nullptr;
    return sc ? *sc : defaults;
}

}  // namespace

bool GxUIIsFontIndex(int32_t index) { return index >= 0 && index < GxUISettings::kFontSizeCount; }

// An index outside 0..5 returns 0 without reading the settings.
int32_t GxUIFontSize(int32_t index) { return GxUIIsFontIndex(index) ? Config().m_FontSize[index] : 0; }

uint32_t GxUISystemEdgeColor() { return Config().m_SystemEdgeColor; }

char16_t GxUILineBreakChar() { return Config().m_TextControlChar4; }

std::vector<GxUITextPlace> GxUILayoutTextBlock(std::u16string_view text, int32_t fontSize, int32_t clientLeft,
                                              int32_t clientTop, int32_t clientWidth, int32_t autoAlign,
                                              char16_t lineBreak, int32_t lineSpacing, const GxKinsoku* kinsoku)
{
    std::vector<GxUITextPlace> places;
    GxUILayoutTextBlock(places, text, fontSize, clientLeft, clientTop, clientWidth, autoAlign, lineBreak, lineSpacing,
                        kinsoku);
    return places;
}

GxTextLayoutEnd GxUILayoutTextBlock(std::vector<GxUITextPlace>& places, std::u16string_view text, int32_t fontSize,
                                    int32_t clientLeft, int32_t clientTop, int32_t clientWidth, int32_t autoAlign,
                                    char16_t lineBreak, int32_t lineSpacing, const GxKinsoku* kinsoku)
{
    GxTextWalk walk;
    walk.fontSize = fontSize;
    walk.lineSpacing = lineSpacing;
    // Wrapping is always on here; with no kinsoku pointer, the plain width wrap applies.
    walk.wrap = true;
    walk.wrapWidth = clientWidth;
    walk.lineBreak = lineBreak;
    walk.kinsoku = kinsoku;
    const GxTextLayoutEnd laid = GxLayoutText(places, text, walk);
    // Widened to 64 bits so the width difference and the added left edge are computed without
    // int32 overflow.
    const int64_t cw = clientWidth;
    int64_t w = cw;
    // A text laid out only in part is longer than the client width: it starts at the left.
    if (autoAlign != 0 && !text.empty() && laid.breaks == 0 && !laid.cut) w = std::min(laid.advanced, cw);
    // Example: client width 200 and a one-line text advancing 120 give left = clientLeft + 40.
    // With breaks or a cut, w equals cw and the offset is 0.
    const int64_t left = clientLeft + (cw - w) / 2;
    // GxLayoutText places characters relative to 0,0; this shifts them to the client rectangle.
    for (GxUITextPlace& p : places) {
        p.x += left;
        p.y += clientTop;
    }
    return laid;
}

GxKinsoku GxUIKinsoku(bool keepPhrases)
{
    const GxUISettings& sc = Config();
    GxKinsoku rules;
    // The rules keep pointers into the object Config returned, not copies, so they follow that
    // object's lifetime.
    rules.lineStartForbidden = &sc.m_LineStartForbidden;
    rules.lineEndForbidden = &sc.m_LineEndForbidden;
    rules.keepPhrases = keepPhrases;
    return rules;
}

void GxUIDrawTextPlaces(const std::vector<GxUITextPlace>& places, int32_t fontIndex, const GxVector3& origin,
                        const GxVector3& scale, uint32_t textColor, uint32_t edgeColor, bool useEdge,
                        int32_t blendMode, float glyphShrink)
{
    GxGDIFontMap* font = GxGetGDIFontMap(fontIndex);
    if (!font) return;
    // Only the glyph size shrinks; positions use scale alone, because the places were already laid
    // out at the smaller size.
    const GxVector2 glyphScale(scale.x * glyphShrink, scale.y * glyphShrink);
    for (const GxUITextPlace& p : places) {
        const GxGlyphRecord glyph = font->GetGlyph(p.c);
        if (!glyph.texture) continue;
        const float x = origin.x + static_cast<float>(p.x) * scale.x;
        const float y = origin.y + static_cast<float>(p.y) * scale.y;
        // The outline is drawn first so each glyph covers it.
        if (useEdge) GxGraphics::DrawGlyphEdge(glyph, x, y, 1.0f, glyphScale, edgeColor, 0, blendMode);
        GxGraphics::DrawGlyph(glyph, x, y, glyphScale, textColor, 0, blendMode);
    }
}

uint32_t GxUIScaleColorAlpha(uint32_t argb, int32_t alpha)
{
    const GxFColor c = GxUnpackColorArgb(argb);
    // An alpha of 255 leaves the colour's alpha unchanged and 0 clears it; the RGB channels pass
    // through.
    return GxPackColorArgb(c.r, c.g, c.b, c.a * static_cast<float>(alpha) / 255.0f);
}

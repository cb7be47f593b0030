// What the widgets that draw text from the glyph atlases share: the settings they take their
// defaults from, the font index check and the layout of one block of widget text.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/GxMath.h"
#include "graphics/GxTextLayout.h"

// The six system fonts have the indices 0..5.
bool GxUIIsFontIndex(int32_t index);
// The settings' pixel size of a system font (FONTSIZE_0 .. FONTSIZE_5; the built-in defaults
// without settings); 0 for another index.
int32_t GxUIFontSize(int32_t index);
// The settings' outline colour of system text (SYSTEM_EDGE_COLOR).
uint32_t GxUISystemEdgeColor();
// The settings' line-break character of widget text ("|" by default).
char16_t GxUILineBreakChar();

// One character placed by a layout, widget-local pixels.
using GxUITextPlace = GxTextPlace;

// The block of a text button or text panel: the characters but the line breaks, in order, as
// far as GxLayoutText lays them out (one page of what can show). Advance (width class x size) /
// 2; a line breaks at the line-break character and once one more full cell would reach the
// client width, the next one size lower (and lineSpacing more, which only an owner that parts
// its lines itself gives). With autoAlign a text without line breaks is centred on its width (at
// most the client width); otherwise, and for a text longer than its page, it starts at the
// client left.
// With kinsoku, the lines wrap under those rules instead.
std::vector<GxUITextPlace> GxUILayoutTextBlock(std::u16string_view text, int32_t fontSize, int32_t clientLeft,
                                              int32_t clientTop, int32_t clientWidth, int32_t autoAlign,
                                              char16_t lineBreak, int32_t lineSpacing = 0,
                                              const GxKinsoku* kinsoku = nullptr);
// The same into places (emptied first), whose storage a widget drawing every frame keeps; what
// the layout read.
GxTextLayoutEnd GxUILayoutTextBlock(std::vector<GxUITextPlace>& places, std::u16string_view text, int32_t fontSize,
                                    int32_t clientLeft, int32_t clientTop, int32_t clientWidth, int32_t autoAlign,
                                    char16_t lineBreak, int32_t lineSpacing = 0, const GxKinsoku* kinsoku = nullptr);
// The line-breaking rules of the settings (those of story text), phrases kept or not.
GxKinsoku GxUIKinsoku(bool keepPhrases);

// A widget with one block of text that the system dialogs lay out as their questions: lines
// parted further than the one font size of their pitch, broken as story text is (kinsoku, and
// phrases kept whole), and a picture that grows with a question taller than its place.
class GxUIDialogText
{
public:
    virtual ~GxUIDialogText() = default;
    // Pixels added below every line of the block; 0 (the default) keeps the pitch of one size.
    virtual void SetTextLineSpacing(int32_t pixels) = 0;
    virtual int32_t GetTextLineSpacing() const = 0;
    virtual int32_t GetTextFontSize() const = 0;
    // The lines break under the settings' rules, phrases kept whole (off: the plain wrap).
    virtual void SetTextKinsoku(bool on) = 0;
    // Pixels from the client top to the last line's bottom, as the text is laid out now.
    virtual int32_t GetTextHeight() const = 0;
    // The picture under the text drawn this many times its height (1: as it is).
    virtual void SetPictureStretchY(float factor) = 0;
    // The text laid out and drawn at this size when it is below the font's own (its glyphs
    // scaled down); 0, the default, keeps the font's size.
    virtual void SetTextDrawnSize(int32_t pixels) = 0;
};

// Draws the placed characters of font fontIndex at origin + place x scale: when useEdge the
// outline (offset 1) and then each glyph, never rotated, its size scale x glyphShrink (places
// laid out at a smaller size than the font's). Characters without a glyph texture draw nothing;
// an index without an atlas draws nothing.
void GxUIDrawTextPlaces(const std::vector<GxUITextPlace>& places, int32_t fontIndex, const GxVector3& origin,
                        const GxVector3& scale, uint32_t textColor, uint32_t edgeColor, bool useEdge,
                        int32_t blendMode, float glyphShrink = 1.0f);

// An ARGB colour with its alpha scaled by alpha / 255.
uint32_t GxUIScaleColorAlpha(uint32_t argb, int32_t alpha);

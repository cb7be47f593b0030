// The one layout of a line block of text that every widget and text draw goes through: the
// captions of buttons and panels, choices, menus, list boxes, the tool tip, the text log, the
// strings of the glyph atlases and bitmap fonts. A text is someone else's data and may be a
// million characters long; the layout keeps what can show and reads no further:
// - one page: kGxBoundMessagePageChars characters placed, as the message window keeps, of at
//   most kGxBoundLaidOutTextUnits units read;
// - a character whose pen lies twice the logical screen or farther from the text's origin is
//   read but not placed, and once the lines have gone that far down nothing more is read;
// - while the frame is drawn (GxTextFramePass), all the texts of the frame together read at most
//   kGxBoundFrameTextUnits units, and the windows that keep their own pages draw from the same
//   total (GxTextFrameAllow): a table of many long labels costs a frame no more than a few pages.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/GxBounds.h"
#include "platform/device/GxPresentRect.h"

// One character placed (a code point: a surrogate pair is one), pixels from the text's origin.
struct GxTextPlace
{
    char32_t c = 0;
    int64_t x = 0;
    int64_t y = 0;

    bool operator==(const GxTextPlace&) const = default;
};

// How a text is walked.
struct GxTextWalk
{
    // The line pitch (with lineSpacing), and the unit of the advance: (width class x size) / 2.
    int32_t fontSize = 0;
    // Added to the pitch of every new line, by a break or a wrap.
    int32_t lineSpacing = 0;
    // Added to every character's advance.
    int32_t letterSpacing = 0;
    // With wrap: after a character's advance, a line ends once size + x reaches wrapWidth.
    bool wrap = false;
    int64_t wrapWidth = 0;
    // Characters that end a line (0: none); they are not placed.
    char16_t lineBreak = 0;
    char16_t lineBreak2 = 0;
    // A font of its own widths (a bitmap font): the advance of c in place of the width class.
    int64_t (*advance)(void* font, char32_t c) = nullptr;
    void* font = nullptr;
};

// What a layout read.
struct GxTextLayoutEnd
{
    size_t read = 0;       // units read
    size_t chars = 0;      // characters read that are not line breaks, placed or not (a pair is one)
    size_t breaks = 0;     // line-break characters read
    int64_t x = 0;         // the pen after the last character
    int64_t line = 0;      // lines begun after the first, by breaks and wraps
    int64_t advanced = 0;  // every advance added up, wraps and breaks ignored
    int64_t widest = 0;    // the largest pen x after a character (its wrap done)
    bool cut = false;      // stopped before the text's end
};

// What a pen position this far or farther from the origin is off the logical screen, for a text
// whose origin lies on it, drawn at half size or larger.
inline constexpr int64_t kGxTextShowLimitX = 2 * int64_t{kGxLogicalScreenWidth};
inline constexpr int64_t kGxTextShowLimitY = 2 * int64_t{kGxLogicalScreenHeight};

// Lays text out from (0, 0) into places (emptied first; a widget drawing every frame keeps their
// storage).
GxTextLayoutEnd GxLayoutText(std::vector<GxTextPlace>& places, std::u16string_view text, const GxTextWalk& walk);

// The total of one drawn frame: open while the render lists are drawn. Nested passes (a scene
// drawn into a texture inside a frame) share the outer one's total.
class GxTextFramePass
{
public:
    GxTextFramePass();
    ~GxTextFramePass();
    GxTextFramePass(const GxTextFramePass&) = delete;
    GxTextFramePass& operator=(const GxTextFramePass&) = delete;
};

// How many of n characters kept by a window's own layout may be drawn in this frame; they are
// taken from the frame's total. All n outside a pass.
size_t GxTextFrameAllow(size_t n);

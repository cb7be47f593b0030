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
#include <string>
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

// The Japanese line-breaking rules of story text, one set for the message window and the
// widgets that keep them (the system dialogs): a character of one list never begins a line (it
// hangs past the edge), one of the other never ends one (it goes to the next line).
struct GxKinsoku
{
    const std::u16string* lineStartForbidden = nullptr;
    const std::u16string* lineEndForbidden = nullptr;
    // A phrase (the characters after a punctuation mark, a space or a closing mark, up to the
    // next one) that a line's end would break is moved whole to the next line when it fits there.
    bool keepPhrases = false;
};

// Whether the character is one of the list's.
bool GxKinsokuInList(const std::u16string* list, char32_t c);

// The new lines after a character that left the pen at x, for a line of width w at size s with
// letter margin m, next the character that follows: an opening mark that would take the last
// full-size slot goes to the next line; the line ends once one more full cell would reach w,
// unless next may not begin a line (then it hangs past the edge; one at most). ignoreRules
// leaves only the wrap.
int GxKinsokuBreaks(int64_t x, int64_t s, int64_t m, int64_t w, char32_t next, const GxKinsoku& rules,
                    bool ignoreRules);

// With keepPhrases, after the character c that left the pen at x (not at a line's start): true
// when c ends a phrase and the phrase that follows in rest (up to a line-break character or a
// '%' command of story text) would be broken inside at this line's end but fits a line of its
// own, so that the line ends here. Reads at most a line's worth of rest.
bool GxKinsokuPhraseMovesOn(int64_t x, int64_t s, int64_t m, int64_t w, char32_t c, std::u16string_view rest,
                            char16_t lineBreak, const GxKinsoku& rules);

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
    // With wrap: the lines break under these rules (not with a font of its own widths).
    const GxKinsoku* kinsoku = nullptr;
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

// What a game command needs of its arguments before it acts, and how it finds the names it is
// given: the argument it refuses to run without, and for each argument that names a file or a
// row of a table, the kind of name. The handlers refuse a missing argument through this table
// (GxGameCommandCall::RequiredArgGiven) and look their names up through GxLookUpCommandName;
// the package writer checks what a script writes through the same table and the same look-up,
// so that the author's build and play agree on every name, and the command reference
// (docs/commands.md) says what it needs from here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class GxSystemConfig;

enum class GxCommandNameKind : uint8_t
{
    None,
    Background,    // cg/bg/ through the picture extensions
    EventPicture,  // cg/ev/
    Transition,    // cg/tr/: a transition mask
    Movie,         // movies/ through the movie extensions
    Music,         // bgms/ through the sound extensions
    Ambience,      // the ambience folder
    Sound,         // the sound-effect folder
    Voice,         // the characters' voice folders
    ReplayLabel,   // a Label of the replay table
    GalleryName,   // a picture of the gallery table
};

inline constexpr int32_t kGxCommandNamedArgs = 3;

struct GxCommandNeeds
{
    const char16_t* word;
    int32_t required;               // the argument the command stops without; -1 none
    const char16_t* missingMessage; // what play says then
    GxCommandNameKind names[kGxCommandNamedArgs];  // arguments 0, 1, 2
};

// The needs of a command word; null for a word that needs nothing of its arguments.
const GxCommandNeeds* GxFindCommandNeeds(std::u16string_view word);

// A name looked up as its command looks it up.
struct GxCommandNameLookup
{
    bool found = false;
    // Play stops the story on a name it does not find (always for masks, movies, replay labels
    // and gallery names; for the others as the developer switches of "setting.ini" say).
    bool stops = false;
    std::u16string file;     // the file found, or the path tried
    std::u16string message;  // play's words when the name is not found, else empty
};
GxCommandNameLookup GxLookUpCommandName(GxCommandNameKind kind, std::u16string_view name, const GxSystemConfig& sc);
// What the kind of name is called in an author's words ("background picture", "movie", ...).
const char* GxCommandNameKindText(GxCommandNameKind kind);

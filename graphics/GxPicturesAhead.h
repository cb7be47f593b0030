// Pictures a command decodes ahead of showing them, a frame's share at a time. A command that
// loads pictures (a background with its mask, an event picture with its companion, a sprite)
// names its files first: what is decoded in one frame is picture work charged to that frame and
// never against the running statement's bound (the pacing is its bound), and while files are
// left the command asks for its statement to run again in the next frame, changing nothing. Once
// all are decoded, the command runs as it would at once, and the texture and surface loads take
// the decoded pictures instead of reading and decoding their files again.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/device/GxDeviceTypes.h"

enum class GxPicturesAhead
{
    Ready,    // every file is decoded, or left to its load (missing, refused, broken)
    Pending,  // files are left for the next frame: the same list given again goes on
};

// Decodes the files' pictures for a frame's share of picture work (kGxBoundComposeWorkPerFrame:
// one picture's decode at least, the next left for the next frame when its pixels, read from its
// header, would pass the share; its file, read already, waits with it). A list other than the last drops what was decoded for it. A file that
// does not exist, that does not decode, or whose texture the budget refused or has no room for
// (beside the textures of the pictures kept) is left to its load, which says what it says of it:
// a picture the budget will refuse is never decoded ahead. Pending as well, with nothing kept, once the running statement
// is abandoned (GxIsWorkAbandoned).
GxPicturesAhead GxDecodePicturesAhead(const std::vector<std::u16string>& files);
// The picture of the file (named as it was given above) decoded ahead, moved to the caller;
// false when there is none.
bool GxTakePictureAhead(std::u16string_view file, GxPixelImage& picture);
// Drops whatever was decoded ahead and not taken.
void GxDropPicturesAhead();

// Drops what was decoded ahead when it goes: the command that made its list ready holds one
// while it loads, so that a picture it did not take (a load refused, a branch not taken) is not
// kept.
class GxPicturesAheadScope
{
public:
    GxPicturesAheadScope() = default;
    ~GxPicturesAheadScope() { GxDropPicturesAhead(); }
    GxPicturesAheadScope(const GxPicturesAheadScope&) = delete;
    GxPicturesAheadScope& operator=(const GxPicturesAheadScope&) = delete;
};

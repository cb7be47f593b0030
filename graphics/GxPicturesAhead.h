// Pictures the commands of a statement decode ahead of showing them, a frame's share at a time.
// A command that loads pictures (a background with its mask, an event picture with its
// companion, a stand's parts blended into one texture) names its files first; every picture
// command of the statement adds its own to the statement's one list, and what is decoded or
// blended in a frame is picture work charged to that frame and never against the running
// statement's bound (the pacing is its bound, one share a frame for the whole statement). While files are left,
// or on the statement's first run (which gathers the lists of all its commands), every command
// asks for its statement to run again in the next frame, changing nothing. Once all are decoded,
// the commands run as they would at once, and the texture and surface loads take the decoded
// pictures instead of reading and decoding their files again. What is decoded is kept until the
// statement is done (GxStatementDone: it ran, failed or was cut).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device/GxDeviceTypes.h"

class GxTexture;

enum class GxPicturesAhead
{
    Ready,    // every file of the statement is decoded, or left to its load (missing, refused, broken)
    Pending,  // files are left for the next frame, or the statement is still gathering its lists
    TooMany,  // the statement asks more pictures than kGxBoundStatementPictures: it cannot run
};

// What a picture decoded ahead is made into: a layer's tiled texture, or a surface (a transition
// mask, charged its pixels once).
enum class GxPictureUse
{
    Texture,
    Surface,
};

// A command's pictures as its loads will name them, and the texture bytes its loads let go
// before they make their own (the layer contents they replace at once): those count as leaving.
struct GxPicturesAsk
{
    struct Picture
    {
        std::u16string file;
        GxPictureUse use = GxPictureUse::Texture;
    };
    std::vector<Picture> pictures;
    // A stand's parts blended in list order into one texture for a layer (its identity, never
    // followed): one entry of the list, one picture of kGxBoundStatementPictures, however many
    // parts.
    struct Blend
    {
        const void* layer = nullptr;
        std::vector<std::u16string> files;
    };
    std::vector<Blend> blends;
    uint64_t leavingBytes = 0;
};

// Adds the command's files to its statement's list (owner: the statement's worker; another
// owner's list is dropped) and decodes the list for a frame's share of picture work
// (kGxBoundComposeWorkPerFrame, shared by the commands of a run: one picture's decode or blend
// step at least, the next left for the next frame when its pixels, read from its header, would
// pass the share; its file, read already, waits with it; a blend goes on a step at a time as a
// stand's composition does, the rest of the share given to the entries after it once it is done). A file that does not exist, that does not decode, or
// whose texture the budget refused or has no room for (beside the pictures kept, less what the
// commands let go) is left to its load, which says what it says of it: a picture the budget will
// refuse is never decoded ahead. Whether the statement is ready is decided at its run's first
// call, so that every command of a run does the same; a file a command brings to a ready run is
// left to its load. Once ready, the statement's credit of frame work is closed: a picture decoded
// inside it counts against its bound. Pending as well, with nothing kept, once the running
// statement is abandoned (GxIsWorkAbandoned).
GxPicturesAhead GxDecodePicturesAhead(const GxPicturesAsk& ask, const void* owner);
// The picture of the file (named as it was given above) decoded ahead, moved to the caller;
// false when there is none.
bool GxTakePictureAhead(std::u16string_view file, GxPixelImage& picture);
// The blend of the files composed ahead for the layer, moved to the caller (null when the blend
// failed, which said why); false when the statement composed none such.
bool GxTakeBlendAhead(const void* layer, const std::vector<std::u16string>& files, std::unique_ptr<GxTexture>& texture);
// Drops whatever was decoded ahead and not taken, and the statement's list.
void GxDropPicturesAhead();
// The same when owner's statement kept them: its statement is done (the statement-done hook of
// core/GxWork.h, filled by the wiring).
void GxDropPicturesAheadOf(const void* owner);

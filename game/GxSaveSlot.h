// A slot's save as one change of the save folder: its data ("gamedataNNN.gd", or the quick save)
// and its picture ("thumbNNN.png") judged whole before anything is written for it, then written
// from here, whichever screen asks. What the judgement refused stays refused for the whole
// change: a picture another program left under the slot's name is neither replaced nor removed
// (the save is written without it), and a data file another program left fails the save before
// anything is written.
#pragma once

#include <string>

#include "core/GxAtomicFile.h"

class GxUserData;

struct GxSlotSave
{
    bool saved = false;
    // The slot's picture is another's: it was left as it stood.
    bool pictureRefused = false;
    // What failed: the file's path, why, and the kind (what the player can do about it).
    std::u16string file;
    std::u16string reason;
    GxWriteFailureKind kind = GxWriteFailureKind::None;
};

// Saves the running game to path, with the captured thumbnail at thumb (empty: no picture, the
// quick save). The picture goes first, so that a save cut short between the two leaves the old
// game with the new picture, never the new game with the old one; a failed save puts the old
// picture back.
GxSlotSave GxSaveSlot(GxUserData& data, const std::u16string& path, const std::u16string& thumb);

// The player's words for a file that could not be written: the headline; the file's name and
// why; what to do (move the file, free the disk, choose another folder). Three lines parted by
// lineBreak (a dialog's own line-break character, or a message box's "\n").
std::u16string GxWriteFailureText(std::u16string_view headline, std::u16string_view file, GxWriteFailureKind kind,
                                  char16_t lineBreak);
// The save-failed dialog's words for a save that was not written.
std::u16string GxSaveFailureText(const GxSlotSave& failed, char16_t lineBreak);

// The save folder as the engine's own: which of its files the engine made, and the start-up's
// removal of what a killed run left.
//
// The engine changes in the save folder only files its record names (platform/os/
// GxPosixMadeFiles.h). A folder it makes gets its record at once. A folder without one (the
// player's "Photos" named as the save folder, a folder the game ships, or one that a version of
// the engine before the record made) is taken only when every regular file in it under the
// engine's names is the engine's: saves and the quick save, "userconf.dat" and "permanent.dat"
// by their tags; logs, dumps, thumbnails and "permanent.dat.bak" by their form, and only beside
// one of those (alone, a UTF-16 log or a picture tells nothing of who wrote it: the folder is then
// used and they are left as another's). Those files are then recorded as the engine's, and the
// others (other names, links, folders, temporary names) stay as they are, never touched.
#pragma once

#include <string>
#include <string_view>

enum class GxSaveFolderName
{
    Other,          // a name the engine does not write
    SavedGame,      // "gamedata%03d.gd", the quick save
    Thumbnail,      // "thumb%03d.png"
    ThumbnailPart,  // "thumb%03d.png.part": the thumbnail's picture before it is put in place
    Options,        // "userconf.dat"
    Permanent,      // "permanent.dat"
    PermanentAside, // "permanent.dat.bak": one that did not read, moved aside
    Log,            // "error.log", "debug.log", "device.log"
    Dump,           // "vardump.txt", "vardump_extern.txt"
    Temporary,      // a writer's "<file>.tmpXXXXXX"
};
// What a name of the save folder is to the engine, ASCII case ignored as the look-ups do.
GxSaveFolderName GxClassifySaveFolderName(std::string_view name, std::string_view quickSave);

struct GxSaveFolderTaken
{
    // The first file of the folder under one of the engine's names that is not the engine's;
    // empty when the folder was taken.
    std::u16string foreign;
    // The errno of a record that could not be written (a read-only folder, a full disk): the
    // folder is used, but nothing new can be made in it. 0 when it was written.
    int recordError = 0;
};
// Takes the folder (ending with "/", a root of the file layer) as the save folder: its record
// read, or made for a folder without one that the engine may take; from now on every change in
// it goes through the record's check.
GxSaveFolderTaken GxTakeSaveFolder(const std::u16string& folder, std::u16string_view quickSave);

// Removes what runs killed mid-write left in the save folder ("/"-ended): the temporary files
// and thumbnail pictures that the record says the engine made and that are still there; one
// line in "debug.log" with their count. Nothing of another's is removed, whatever its name.
void GxRemoveLeftoverTempFiles(const std::u16string& saveFolder);

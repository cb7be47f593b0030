// The save folder as the engine's own: which of its files the engine made, and the start-up's
// removal of what a killed run left.
//
// The engine changes in the save folder the files its record names (platform/os/
// GxPosixMadeFiles.h), and those that tell by what they hold that they are its own, recorded or
// not: a save or the quick save of its tag, "userconf.dat" and "permanent.dat" of theirs, a
// thumbnail of the engine's size beside a save of its slot (a save the player copied in loads and
// is saved over). A file that tells nothing by its content (a picture alone, a log, a temporary
// name, an empty file) is the engine's only when the record names it; a lost or damaged record is
// never made again from names. A folder the engine makes gets its record at once. A folder without
// one (the player's "Photos" named as the save folder, a folder the game ships, or one that a
// version of the engine before the record made) is taken unless a file in it under one of the
// engine's names cannot be the engine's (a save without its tag); its tagged files are recorded,
// and the others (other names, links, folders, temporary names, logs, pictures) stay as they are,
// never touched.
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
    // The record was the engine's but cut short or changed by another hand (CR LF, a bad line,
    // past its bound): its whole good lines were kept.
    bool recordDamaged = false;
    // The record does not read (no permission, not a file, not the engine's head): the folder is
    // used for the files that tell they are the engine's, and the record is left as it is.
    bool recordUnreadable = false;
};
// Takes the folder (ending with "/", a root of the file layer) as the save folder: its record
// read, or made for a folder without one that the engine may take; from now on every change in
// it goes through the record's check.
GxSaveFolderTaken GxTakeSaveFolder(const std::u16string& folder, std::u16string_view quickSave);

// Removes what runs killed mid-write left in the save folder ("/"-ended): the temporary files
// and thumbnail pictures that the record says the engine made and that are still there; one
// line in "debug.log" with their count. Nothing of another's is removed, whatever its name.
void GxRemoveLeftoverTempFiles(const std::u16string& saveFolder);
